// The workspace list through its widgets: registration by dropping objects
// of a connection window's list, what is shown for the open connections,
// opening and running from it, renaming, removing, the sides it can stand
// on, and the entries kept across a restart of the main window.
#include "actionfixture.h"

#include "common/vnreg.h"

#include <QMenu>
#include <QSplitter>

class TestWorkSpace : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { tearDown(); }
    void dropRegistersOncePerConnection();
    void listShowsOnlyOpenConnections();
    void openAndExecute();
    void openWithCountAsksPerItem();
    void renameKeepsTheNewTitle();
    void deleteRemovesOneEntryPerItem();
    void anotherCopysChangesStay_data();
    void anotherCopysChangesStay();
    void keptAcrossARestart();
    void popupStatesAndSides();
    void screenshotWorkSpace();

private:
    QTreeWidget *workSpace() const { return static_cast<QTreeWidget *>(main->lstWorkSpace); }
    QStringList shown() const;
    // Logs on and drops the named objects of SCOTT's list on the workspace.
    TfrmObject *dropFrom(const std::string &db, const QString &user, const QString &pw,
                         const QStringList &captions);
    std::string db;
};

void TestWorkSpace::initTestCase()
{
    setUpCase();
    main->resize(1000, 700);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    db = newDatabase();
    Exec(sim, db, "SCOTT", "CREATE TABLE EMP (ID NUMBER)");
    Exec(sim, db, "SCOTT", "CREATE TABLE DEPT (ID NUMBER)");
    Exec(sim, db, "SCOTT", "CREATE PROCEDURE P1 AS BEGIN NULL; END;");
    Exec(sim, db, "HR", "CREATE TABLE EMP (ID NUMBER)");
    Exec(sim, db, "SCOTT", "GRANT SELECT ON EMP TO hr");
}

void TestWorkSpace::init()
{
    setUp();
    WorkSpaceList().clear();
    SaveWorkSpace();
    main->RefreshWorkSpace();
}

QStringList TestWorkSpace::shown() const
{
    QStringList out;
    for (int i = 0; i < workSpace()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = workSpace()->topLevelItem(i);
        out << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2) + u'|' + item->text(3);
    }
    return out;
}

TfrmObject *TestWorkSpace::dropFrom(const std::string &alias, const QString &user,
                                    const QString &pw, const QStringList &captions)
{
    TfrmObject *w = logon(user, pw, alias);
    select(w, {u"SCOTT"_qs});
    pick(w, captions);
    // Only a connection window's object list is taken.
    if (!main->lstWorkSpaceDragOver(w->lstObject) || main->lstWorkSpaceDragOver(w->lstTree) ||
        main->lstWorkSpaceDragOver(nullptr))
        qWarning("the drag test of the workspace failed");
    main->lstWorkSpaceDragDrop(w->lstObject);
    return w;
}

void TestWorkSpace::dropRegistersOncePerConnection()
{
    QVERIFY(main->lstWorkSpaceDragOver(nullptr) == false);
    TfrmObject *w = dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"DEPT"_qs});
    QVERIFY(main->lstWorkSpaceDragOver(w->lstObject));
    QVERIFY(!main->lstWorkSpaceDragOver(w->lstTree));
    const QString key = u"SCOTT @ "_qs + QString::fromStdString(db);
    QCOMPARE(shown(), (QStringList{u"DEPT (SCOTT)|DEPT|SCOTT|"_qs + key,
                                   u"EMP (SCOTT)|EMP|SCOTT|"_qs + key}));
    // The same objects again add nothing.
    pick(w, {u"EMP"_qs, u"DEPT"_qs});
    main->lstWorkSpaceDragDrop(w->lstObject);
    QCOMPARE(WorkSpaceList().size(), 2);
    // From another user's connection they are entries of their own.
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs, db);
    select(hr, {u"SCOTT"_qs});
    pick(hr, {u"EMP"_qs});
    main->lstWorkSpaceDragDrop(hr->lstObject);
    QCOMPARE(WorkSpaceList().size(), 3);
    QCOMPARE(shown().size(), 3);
    QCOMPARE(LoadWorkSpace(SettingsRegistry()).size(), 3);
    const TvnWorkSpace last = WorkSpaceList().last();
    QCOMPARE(last.ObjectType, 45);
    QCOMPARE(last.Connect, u"HR @ "_qs + QString::fromStdString(db));
    QCOMPARE(last.Title, u"EMP (SCOTT)"_qs);
}

void TestWorkSpace::listShowsOnlyOpenConnections()
{
    TfrmObject *w = dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs});
    TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs, db);
    select(hr, {u"HR"_qs});
    pick(hr, {u"EMP"_qs});
    main->lstWorkSpaceDragDrop(hr->lstObject);
    QCOMPARE(shown().size(), 2);
    // Closing a connection hides its entries and keeps them stored.
    QVERIFY(hr->parentWidget()->close());
    QCOMPARE(shown(), QStringList{u"EMP (SCOTT)|EMP|SCOTT|SCOTT @ "_qs + QString::fromStdString(db)});
    QCOMPARE(LoadWorkSpace(SettingsRegistry()).size(), 2);
    // They come back with the connection.
    logon(u"hr"_qs, u"hr"_qs, db);
    QCOMPARE(shown().size(), 2);
    QVERIFY(w->parentWidget()->close());
    QCOMPARE(shown(), QStringList{u"EMP (HR)|EMP|HR|HR @ "_qs + QString::fromStdString(db)});
}

void TestWorkSpace::openAndExecute()
{
    QList<TvnWindowArgs> exec;
    TvnWindowFactories::Register({u"TfrmExecProc"_qs, {}, TvnWindowRule::Several,
                                  [&exec](TfrmObject *, const TvnWindowArgs &a) {
                                      exec << a;
                                      return nullptr;
                                  }});
    dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"P1"_qs});
    struct
    {
        void (TfrmMain::*command)();
        int page;
    } cases[] = {
        {&TfrmMain::mnuWorkSpaceOpenDefineClick, 0},
        {&TfrmMain::mnuWorkSpaceOpenSourceClick, 1},
        {&TfrmMain::mnuWorkSpaceOpenDataClick, 2},
    };
    for (const auto &c : cases) {
        factory->Opened.clear();
        for (QWidget *form : main->ChildForms())
            if (qobject_cast<TvnForm *>(form))
                delete form->parentWidget();
        workSpace()->selectAll();
        (main.get()->*c.command)();
        QCOMPARE(factory->Opened.size(), 2);
        QCOMPARE(factory->Opened[0].ClassName, u"TfrmTable"_qs);
        QCOMPARE(factory->Opened[0].Args.Owner, u"SCOTT"_qs);
        QCOMPARE(factory->Opened[0].Args.Name, u"EMP"_qs);
        QCOMPARE(factory->Opened[0].Args.Page, c.page);
        QCOMPARE(factory->Opened[1].ClassName, u"TfrmSource"_qs);
    }
    // Enter in the list opens as the double click does.
    for (QWidget *form : main->ChildForms())
        if (qobject_cast<TvnForm *>(form))
            delete form->parentWidget();
    factory->Opened.clear();
    Settings().Option.OpenMode = 1;
    workSpace()->clearSelection();
    workSpace()->topLevelItem(0)->setSelected(true);
    workSpace()->setFocus();
    QTest::keyClick(workSpace()->viewport(), Qt::Key_Return);
    QCOMPARE(factory->Opened.size(), 1);
    QCOMPARE(factory->Opened[0].Args.Page, 1);
    Settings().Option.OpenMode = 0;

    workSpace()->selectAll();
    main->mnuWorkSpaceExecClick();
    QCOMPARE(exec.size(), 2);
    QCOMPARE(exec[1].Name, u"P1"_qs);
    QCOMPARE(exec[1].Kind, 51);
    TvnWindowFactories::Unregister(u"TfrmExecProc"_qs);
}

void TestWorkSpace::openWithCountAsksPerItem()
{
    dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"DEPT"_qs});
    Settings().Option.DefTopRecord = 1000;
    workSpace()->selectAll();
    {
        // Cancel at the second question leaves the first editor open.
        InputAnswers inputs;
        inputs.queue << InputAnswers::Answer{u"25"_qs, {}} << InputAnswers::Answer{};
        main->mnuWorkSpaceOpenDataTopClick();
        QCOMPARE(inputs.prompts, (QStringList{u"レコード件数"_qs, u"レコード件数"_qs}));
        QCOMPARE(inputs.initial.first(), u"1000"_qs);
    }
    QCOMPARE(factory->Opened.size(), 1);
    QCOMPARE(factory->Opened[0].Args.Name, u"DEPT"_qs);
    QCOMPARE(factory->Opened[0].Args.Page, 2);
    QCOMPARE(factory->Opened[0].Args.RowLimit, 25);
    QCOMPARE(Settings().Option.DefTopRecord, 1000);
    // "既定値にする" keeps the number as the new default.
    for (QWidget *form : main->ChildForms())
        if (qobject_cast<TvnForm *>(form))
            delete form->parentWidget();
    factory->Opened.clear();
    workSpace()->clearSelection();
    workSpace()->topLevelItem(1)->setSelected(true);
    InputAnswers inputs;
    inputs.queue << InputAnswers::Answer{u"40"_qs, {true}};
    main->mnuWorkSpaceOpenDataTopClick();
    QCOMPARE(factory->Opened.size(), 1);
    QCOMPARE(factory->Opened[0].Args.RowLimit, 40);
    QCOMPARE(Settings().Option.DefTopRecord, 40);
    Settings().Option.DefTopRecord = 1000;
}

void TestWorkSpace::renameKeepsTheNewTitle()
{
    dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"DEPT"_qs});
    QTreeWidgetItem *dept = workSpace()->topLevelItem(0);
    QCOMPARE(dept->text(0), u"DEPT (SCOTT)"_qs);
    workSpace()->clearSelection();
    dept->setSelected(true);
    workSpace()->setCurrentItem(dept);
    main->mnuWorkSpaceRenameClick();
    auto *editor = workSpace()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(u"部署マスタ"_qs);
    // The edit ends as Enter ends it: the text is committed, the editor closed.
    emit workSpace()->itemDelegate()->commitData(editor);
    emit workSpace()->itemDelegate()->closeEditor(editor);
    QCOMPARE(dept->text(0), u"部署マスタ"_qs);
    QStringList stored;
    for (const TvnWorkSpace &w : LoadWorkSpace(SettingsRegistry()))
        stored << w.ObjectName + u'=' + w.Title;
    stored.sort();
    QCOMPARE(stored, (QStringList{u"DEPT=部署マスタ"_qs, u"EMP=EMP (SCOTT)"_qs}));
    // Renaming to the old text writes nothing.
    SettingsRegistry().deleteKey(SettingsKey(u"WORKSPACE"_qs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!workSpace()->findChild<QLineEdit *>());
    main->mnuWorkSpaceRenameClick();
    editor = workSpace()->findChild<QLineEdit *>();
    QVERIFY(editor);
    emit workSpace()->itemDelegate()->commitData(editor);
    emit workSpace()->itemDelegate()->closeEditor(editor);
    QCOMPARE(LoadWorkSpace(SettingsRegistry()).size(), 0);
}

void TestWorkSpace::deleteRemovesOneEntryPerItem()
{
    dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"DEPT"_qs, u"P1"_qs});
    // A second, stored copy of EMP's entry: one removal takes one.
    WorkSpaceList() << WorkSpaceList().first();
    SaveWorkSpace();
    main->RefreshWorkSpace();
    QCOMPARE(shown().size(), 4);
    workSpace()->clearSelection();
    for (int i = 0; i < workSpace()->topLevelItemCount(); ++i)
        if (workSpace()->topLevelItem(i)->text(1) != u"P1"_qs)
            workSpace()->topLevelItem(i)->setSelected(true);
    // One of the two EMP items stays unselected.
    for (int i = 0; i < workSpace()->topLevelItemCount(); ++i)
        if (workSpace()->topLevelItem(i)->text(1) == u"EMP"_qs) {
            workSpace()->topLevelItem(i)->setSelected(false);
            break;
        }
    workSpace()->setFocus();
    QTest::keyClick(workSpace()->viewport(), Qt::Key_Delete);
    QStringList left;
    for (const TvnWorkSpace &w : LoadWorkSpace(SettingsRegistry()))
        left << w.ObjectName;
    left.sort();
    QCOMPARE(left, (QStringList{u"EMP"_qs, u"P1"_qs}));
    QCOMPARE(shown().size(), 2);
}

void TestWorkSpace::anotherCopysChangesStay_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("drop") << u"drop"_qs
                          << QStringList{u"EMP=EMP (SCOTT)"_qs, u"P1=P1 (SCOTT)"_qs, u"X=X (SCOTT)"_qs};
    QTest::newRow("rename") << u"rename"_qs << QStringList{u"EMP=社員"_qs, u"X=X (SCOTT)"_qs};
    QTest::newRow("delete") << u"delete"_qs << QStringList{u"X=X (SCOTT)"_qs};
}

void TestWorkSpace::anotherCopysChangesStay()
{
    QFETCH(QString, change);
    QFETCH(QStringList, stored);
    TfrmObject *w = dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"DEPT"_qs});
    const QString key = u"SCOTT @ "_qs + QString::fromStdString(db);
    // Another copy of the program, sharing the store, forgets DEPT and adds
    // X meanwhile; this copy's list still shows what it read.
    {
        TvnRegistry other;
        QList<TvnWorkSpace> list = LoadWorkSpace(other);
        list.removeIf([](const TvnWorkSpace &e) { return e.ObjectName == u"DEPT"_qs; });
        list << TvnWorkSpace{45, u"X (SCOTT)"_qs, u"SCOTT"_qs, u"X"_qs, key};
        SaveWorkSpace(other, list);
    }
    QCOMPARE(shown().size(), 2);
    QTreeWidgetItem *emp = nullptr;
    for (int i = 0; i < workSpace()->topLevelItemCount(); ++i)
        if (workSpace()->topLevelItem(i)->text(1) == u"EMP"_qs)
            emp = workSpace()->topLevelItem(i);
    QVERIFY(emp);
    workSpace()->clearSelection();
    emp->setSelected(true);
    workSpace()->setCurrentItem(emp);
    if (change == u"drop") {
        pick(w, {u"P1"_qs});
        main->lstWorkSpaceDragDrop(w->lstObject);
    } else if (change == u"rename") {
        main->mnuWorkSpaceRenameClick();
        auto *editor = workSpace()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(u"社員"_qs);
        emit workSpace()->itemDelegate()->commitData(editor);
        emit workSpace()->itemDelegate()->closeEditor(editor);
    } else {
        workSpace()->setFocus();
        QTest::keyClick(workSpace()->viewport(), Qt::Key_Delete);
    }
    QStringList back;
    for (const TvnWorkSpace &e : LoadWorkSpace(SettingsRegistry()))
        back << e.ObjectName + u'=' + e.Title;
    back.sort();
    QCOMPARE(back, stored);
    QStringList own;
    for (const TvnWorkSpace &e : WorkSpaceList())
        own << e.ObjectName + u'=' + e.Title;
    own.sort();
    QCOMPARE(own, stored);
}

void TestWorkSpace::keptAcrossARestart()
{
    dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs});
    tearDown();
    main.reset();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    WorkSpaceList().clear();
    setUp();
    // Nothing shows until the connection is open again.
    QCOMPARE(shown().size(), 0);
    logon(u"scott"_qs, u"tiger"_qs, db);
    QCOMPARE(shown(), QStringList{u"EMP (SCOTT)|EMP|SCOTT|SCOTT @ "_qs + QString::fromStdString(db)});
    QCOMPARE(workSpace()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 45);
}

void TestWorkSpace::popupStatesAndSides()
{
    dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"P1"_qs});
    auto state = [this](const char *name) {
        return main->popWorkSpace->findChild<QAction *>(QString::fromLatin1(name))->isEnabled();
    };
    struct
    {
        const char *select; // nullptr: none
        QList<bool> expected; // define, source, data, data top, exec, rename, delete
    } cases[] = {
        {nullptr, {false, false, false, true, false, false, false}},
        {"EMP", {true, true, true, true, false, true, true}},
        {"P1", {true, true, false, true, true, true, true}},
    };
    for (const auto &c : cases) {
        workSpace()->clearSelection();
        for (int i = 0; i < workSpace()->topLevelItemCount(); ++i)
            if (c.select && workSpace()->topLevelItem(i)->text(1) == QLatin1String(c.select))
                workSpace()->topLevelItem(i)->setSelected(true);
        main->popWorkSpacePopup();
        const QList<bool> actual{state("mnuWorkSpaceOpenDefine"), state("mnuWorkSpaceOpenSource"),
                                 state("mnuWorkSpaceOpenData"),   state("mnuWorkSpaceOpenDataTop"),
                                 state("mnuWorkSpaceExec"),       state("mnuWorkSpaceRename"),
                                 state("mnuWorkSpaceDelete")};
        QCOMPARE(actual, c.expected);
    }
    // Sides: the list and its splitter follow; the current side is checked.
    struct
    {
        int align;
        Qt::Orientation orientation;
        int index;
    } sides[] = {{3, Qt::Horizontal, 0}, {4, Qt::Horizontal, 1}, {1, Qt::Vertical, 0},
                 {2, Qt::Vertical, 1}};
    for (const auto &s : sides) {
        main->mnuWorkSpaceSideClick(s.align);
        QCOMPARE(main->WorkSpaceAlign(), s.align);
        QCOMPARE(main->splWorkSpace->orientation(), s.orientation);
        QCOMPARE(main->splWorkSpace->widget(s.index), main->lstWorkSpace);
        main->popWorkSpacePopup();
        int checked = 0;
        for (QAction *a : main->popWorkSpace->findChild<QMenu *>(u"mnuWorkSpaceAlign"_qs)->actions())
            if (a->isChecked())
                checked = a->data().toInt();
        QCOMPARE(checked, s.align);
    }
    // While hidden, the side commands do nothing.
    main->lstWorkSpace->hide();
    main->mnuWorkSpaceSideClick(3);
    QCOMPARE(main->WorkSpaceAlign(), 2);
    main->lstWorkSpace->show();
    // Icons show the titles only; the list style shows every column.
    main->mnuWorkSpaceIconClick();
    QVERIFY(workSpace()->isColumnHidden(1));
    QCOMPARE(main->lstWorkSpace->property("vnViewStyle").toInt(), 0);
    main->mnuWorkSpaceListClick();
    QVERIFY(!workSpace()->isColumnHidden(1));
    QCOMPARE(main->lstWorkSpace->property("vnViewStyle").toInt(), 3);
}

void TestWorkSpace::screenshotWorkSpace()
{
    TfrmObject *w = dropFrom(db, u"scott"_qs, u"tiger"_qs, {u"EMP"_qs, u"DEPT"_qs, u"P1"_qs});
    main->mnuWorkSpaceListClick();
    main->mnuWorkSpaceSideClick(3);
    main->splWorkSpace->setSizes({340, 660});
    w->parentWidget()->resize(600, 400);
    workSpace()->clearSelection();
    workSpace()->topLevelItem(0)->setSelected(true);
    QTest::qWait(50);
    QVERIFY(main->grab().toImage().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                        QStringLiteral("/tst_workspace.png")));
    main->popWorkSpacePopup();
    main->popWorkSpace->popup(main->mapToGlobal(QPoint(60, 120)));
    QTRY_VERIFY(main->popWorkSpace->isVisible());
    QVERIFY(main->popWorkSpace->grab().toImage().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                                      QStringLiteral("/tst_workspace_popup.png")));
    main->popWorkSpace->hide();
    main->mnuWorkSpaceSideClick(2);
}

QTEST_MAIN(TestWorkSpace)
#include "tst_workspace.moc"
