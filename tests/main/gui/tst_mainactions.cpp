// The main window's actions through its widgets: which are enabled for each
// server release and for each kind of focused control, the edit commands
// reaching memos, edit boxes, combo boxes, lists and grids, find and
// replace, line jump, formatting, case, macros, the definition of a
// selected name, the new-object buttons, and pictures of the menus.
#include "actionfixture.h"

#include "access/dblink.h"
#include "controls/vndbgrid.h"
#include "main/vnenable.h"
#include "sqltext/vnformat.h"
#include "sqltext/vnmemo.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// A window of the controls the edit commands serve.
struct Controls
{
    QWidget *form = nullptr;
    TvnMemo *memo = nullptr;
    QLineEdit *edit = nullptr;
    QComboBox *combo = nullptr;
    TvnListView *list = nullptr;
};

Controls makeControls(TfrmMain *m)
{
    Controls c;
    c.form = new QWidget;
    auto *layout = new QVBoxLayout(c.form);
    c.memo = new TvnMemo;
    c.memo->setObjectName(u"txtSQL"_qs);
    c.edit = new QLineEdit;
    c.combo = new QComboBox;
    c.combo->setEditable(true);
    c.list = new TvnListView;
    c.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.list->AddColumn(u"名前"_qs);
    c.list->AddColumn(u"所有者"_qs);
    c.list->AddItem(u"EMP"_qs, {u"SCOTT"_qs});
    c.list->AddItem(u"DEPT"_qs, {u"SCOTT"_qs});
    for (QWidget *w : {static_cast<QWidget *>(c.memo), static_cast<QWidget *>(c.edit),
                       static_cast<QWidget *>(c.combo), static_cast<QWidget *>(c.list)})
        layout->addWidget(w);
    m->AddChildForm(c.form, m, nullptr);
    c.form->parentWidget()->resize(500, 400);
    return c;
}

void focus(QWidget *w)
{
    w->activateWindow();
    w->setFocus();
    // A combo box's editor or a memo's viewport may hold the focus for it.
    QTRY_VERIFY(QApplication::focusWidget() &&
                (QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget())));
}

} // namespace

class TestMainActions : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { setUp(); }
    void cleanup();
    void enablingByConnectionAndRelease_data();
    void enablingByConnectionAndRelease();
    void editRulesByFocus_data();
    void editRulesByFocus();
    void editCommandsReachMemoEditAndCombo();
    void editCommandsReachListAndGrid();
    void findAndReplaceInAMemo();
    void lineJump_data();
    void lineJump();
    void formatAndCase();
    void macroCaptionFollowsTheRecording();
    void definitionFromTheSelection();
    void tablesAndColumnsFromTheFocus();
    void newObjectButtons();
    void screenshotMenus();

private:
    void registerEveryWindow();
    QAction *act(const char *name) const
    {
        return main->findChild<QAction *>(QString::fromLatin1(name));
    }
    QList<TvnWindowArgs> fieldArgs;
};

void TestMainActions::initTestCase()
{
    setUpCase();
    main->resize(1000, 700);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
}

void TestMainActions::cleanup()
{
    tearDown();
    for (const QString &cls : TvnWindowFactories::ClassNames())
        TvnWindowFactories::Unregister(cls);
    main->cmbDBNameChange();
}

void TestMainActions::registerEveryWindow()
{
    for (const char *action :
         {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate", "actViewComp",
          "actViewSQLCatch", "actViewSQLCRUD", "actToolIndexAdviser", "actToolDBTest",
          "actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminJob",
          "actAdminDatabase", "actAdminPerform", "actAdminExport", "actAdminImport",
          "actAdminLoad", "actAdminDustBox", "actAdminStatsPack", "actToolCommandSetup"}) {
        const QString cls = LauncherClass(QString::fromLatin1(action));
        TvnWindowFactories::Register({cls, {}, TvnWindowRule::Several,
                                      [](TfrmObject *, const TvnWindowArgs &) { return nullptr; }});
    }
    for (const TvnNewObjectButton &b : NewObjectButtons())
        if (!TvnWindowFactories::Has(EditorClassForKind(b.Kind)))
            TvnWindowFactories::Register(
                {EditorClassForKind(b.Kind), {}, TvnWindowRule::Several,
                 [](TfrmObject *, const TvnWindowArgs &) { return nullptr; }});
}

void TestMainActions::enablingByConnectionAndRelease_data()
{
    QTest::addColumn<QString>("profile"); // empty: no connection
    // Enabled states of: STATSPACK, recycle bin, Java source, type,
    // table, commit, the job list's visibility, SQL window.
    QTest::addColumn<QList<bool>>("expected");
    QTest::newRow("none") << QString() << QList<bool>{false, false, false, false, false, false,
                                                      false, false};
    QTest::newRow("8.0.6") << u"8.0.6"_qs
                           << QList<bool>{false, false, false, true, true, true, true, true};
    QTest::newRow("8.1.6") << u"8.1.6"_qs
                           << QList<bool>{false, false, true, true, true, true, true, true};
    QTest::newRow("8.1.7") << u"8.1.7"_qs
                           << QList<bool>{true, false, true, true, true, true, true, true};
    QTest::newRow("10.2") << u"10.2.0.4"_qs
                          << QList<bool>{true, true, true, true, true, true, true, true};
}

void TestMainActions::enablingByConnectionAndRelease()
{
    QFETCH(QString, profile);
    QFETCH(QList<bool>, expected);
    registerEveryWindow();
    if (!profile.isEmpty()) {
        const std::string db = newDatabase(profile.toLatin1().constData());
        logon(u"scott"_qs, u"tiger"_qs, db);
    }
    main->cmbDBNameChange();
    auto button = [this](const char *name) {
        return main->findChild<QToolButton *>(QString::fromLatin1(name))->isEnabled();
    };
    const QList<bool> actual{act("actAdminStatsPack")->isEnabled(),
                             act("actAdminDustBox")->isEnabled(),
                             button("btnNewJavaS"),
                             button("btnNewType"),
                             button("btnNewTable"),
                             act("actDBCommit")->isEnabled(),
                             act("actAdminJob")->isVisible(),
                             act("actViewSQL")->isEnabled()};
    QCOMPARE(actual, expected);
    // Windows of subsystems not built here stay disabled.
    for (const QString &cls : TvnWindowFactories::ClassNames())
        TvnWindowFactories::Unregister(cls);
    main->cmbDBNameChange();
    for (const char *name : {"actViewSQL", "actAdminUser", "actAdminStatsPack"})
        QVERIFY2(!act(name)->isEnabled(), name);
    QVERIFY(!main->findChild<QToolButton *>(u"btnNewTable"_qs)->isEnabled());
}

void TestMainActions::editRulesByFocus_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("state");
    // Enabled: undo, cut, paste, delete, copy, select all, find, jump,
    // replace, format, comment, upper case, indent, box mode checked.
    QTest::addColumn<QList<bool>>("expected");
    const bool T = true, F = false;
    QTest::newRow("memo") << u"memo"_qs << u""_qs
                          << QList<bool>{T, T, T, T, T, T, T, T, T, T, T, F, F, F};
    QTest::newRow("memo selection") << u"memo"_qs << u"selection"_qs
                                    << QList<bool>{T, T, T, T, T, T, T, T, T, T, T, T, T, F};
    QTest::newRow("read-only memo") << u"memo"_qs << u"readonly"_qs
                                    << QList<bool>{F, F, F, F, T, T, T, T, F, F, T, F, F, F};
    QTest::newRow("box mode") << u"memo"_qs << u"box"_qs
                              << QList<bool>{T, T, T, T, T, T, T, T, T, F, F, F, F, T};
    QTest::newRow("empty memo") << u"memo"_qs << u"empty"_qs
                                << QList<bool>{T, T, T, T, T, T, T, T, T, F, T, F, F, F};
    QTest::newRow("edit box") << u"edit"_qs << u""_qs
                              << QList<bool>{T, T, T, T, T, T, F, F, F, F, F, T, T, F};
    QTest::newRow("combo box") << u"combo"_qs << u""_qs
                               << QList<bool>{T, T, T, T, T, T, F, F, F, F, F, T, T, F};
    QTest::newRow("list") << u"list"_qs << u""_qs
                          << QList<bool>{T, T, T, T, T, T, F, F, F, F, F, T, T, F};
}

void TestMainActions::editRulesByFocus()
{
    QFETCH(QString, control);
    QFETCH(QString, state);
    QFETCH(QList<bool>, expected);
    QApplication::clipboard()->setText(u"x"_qs);
    Controls c = makeControls(main.get());
    c.memo->setText(state == u"empty"_qs ? u"  \n"_qs : u"select 1 from dual"_qs);
    if (state == u"selection"_qs || state == u"readonly"_qs)
        c.memo->setSelection(0, 0, 0, 6);
    c.memo->setReadOnly(state == u"readonly"_qs);
    c.memo->setBoxSelectionMode(state == u"box"_qs);
    QWidget *target = control == u"memo"_qs   ? static_cast<QWidget *>(c.memo)
                      : control == u"edit"_qs ? static_cast<QWidget *>(c.edit)
                      : control == u"combo"_qs ? static_cast<QWidget *>(c.combo)
                                               : static_cast<QWidget *>(c.list);
    focus(target);
    main->UpdateEditActions();
    QList<bool> actual;
    for (const char *name : {"actEditUndo", "actEditCut", "actEditPaste", "actEditDelete",
                             "actEditCopy", "actEditSelectAll", "actEditFind", "actEditJump",
                             "actEditReplace", "actEditFormat", "actEditComment",
                             "actEditUpperCase", "actEditIndentF"})
        actual << act(name)->isEnabled();
    actual << act("actEditSelectMode")->isChecked();
    QCOMPARE(actual, expected);
    // Without text on the clipboard there is nothing to paste.
    QApplication::clipboard()->clear();
    main->UpdateEditActions();
    QVERIFY(!act("actEditPaste")->isEnabled());
    delete c.form->parentWidget();
}

void TestMainActions::editCommandsReachMemoEditAndCombo()
{
    Controls c = makeControls(main.get());
    c.memo->setText(u"select 1 from dual"_qs);
    c.edit->setText(u"hello"_qs);
    c.combo->setEditText(u"combo text"_qs);

    focus(c.memo);
    c.memo->setSelection(0, 0, 0, 7);
    act("actEditCut")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"select "_qs);
    QCOMPARE(c.memo->text(), u"1 from dual"_qs);
    act("actEditUndo")->trigger();
    QCOMPARE(c.memo->text(), u"select 1 from dual"_qs);
    act("actEditRedo")->trigger();
    QCOMPARE(c.memo->text(), u"1 from dual"_qs);
    act("actEditSelectAll")->trigger();
    QCOMPARE(c.memo->selectedText(), u"1 from dual"_qs);
    act("actEditPaste")->trigger();
    QCOMPARE(c.memo->text(), u"select "_qs);
    act("actEditSelectAll")->trigger();
    act("actEditDelete")->trigger();
    QCOMPARE(c.memo->text(), QString());
    // The other controls were not touched.
    QCOMPARE(c.edit->text(), u"hello"_qs);
    QCOMPARE(c.combo->currentText(), u"combo text"_qs);

    focus(c.edit);
    act("actEditSelectAll")->trigger();
    QCOMPARE(c.edit->selectedText(), u"hello"_qs);
    act("actEditCopy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"hello"_qs);
    c.edit->setSelection(0, 2);
    act("actEditDelete")->trigger();
    QCOMPARE(c.edit->text(), u"llo"_qs);
    act("actEditUndo")->trigger();
    QCOMPARE(c.edit->text(), u"hello"_qs);
    c.edit->setSelection(0, 5);
    act("actEditPaste")->trigger();
    QCOMPARE(c.edit->text(), u"hello"_qs);

    focus(c.combo);
    c.combo->lineEdit()->setSelection(0, 5);
    act("actEditCut")->trigger();
    QCOMPARE(c.combo->currentText(), u" text"_qs);
    QCOMPARE(QApplication::clipboard()->text(), u"combo"_qs);
    act("actEditSelectAll")->trigger();
    QCOMPARE(c.combo->lineEdit()->selectedText(), u" text"_qs);
    QCOMPARE(c.memo->text(), QString());
    delete c.form->parentWidget();
}

void TestMainActions::editCommandsReachListAndGrid()
{
    Controls c = makeControls(main.get());
    focus(c.list);
    act("actEditSelectAll")->trigger();
    QCOMPARE(c.list->selectedItems().size(), 2);
    act("actEditCopy")->trigger();
    QStringList captions = QApplication::clipboard()->text().split(u"\r\n"_qs);
    captions.sort();
    QCOMPARE(captions, (QStringList{u"DEPT"_qs, u"EMP"_qs}));
    delete c.form->parentWidget();

    // A grid over three rows of the server.
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE G (ID NUMBER, NAME VARCHAR2(10))"_qs);
    for (int i = 1; i <= 3; ++i)
        w->ExecSQL(u"INSERT INTO G VALUES (%1, 'n%1')"_qs.arg(i));
    w->ExecSQL(u"COMMIT"_qs);
    access::TvnOraQuery query;
    query.Name = u"qryGrid"_qs;
    query.SetDatabaseName(w->dbsMain()->DatabaseName());
    query.SetSQLText(u"SELECT ID, NAME FROM G ORDER BY ID"_qs);
    query.SetUnidirectional(false);
    db::TDataSource source(&query);
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    auto *grid = new TvnDBGridV;
    grid->SetOptions(grid->Options() | dgMultiSelect);
    grid->SetDataSource(&source);
    layout->addWidget(grid);
    main->AddChildForm(host, main.get(), nullptr);
    host->parentWidget()->resize(400, 300);
    query.Open();
    QApplication::processEvents();
    focus(grid);
    main->UpdateEditActions();
    // F3 finds nothing in a grid: the command is not offered there.
    QVERIFY(!act("actEditFindNext")->isEnabled());
    // A first select-all takes the in-place editor's text; once that is
    // all selected, the next one takes every record.
    act("actEditSelectAll")->trigger();
    act("actEditSelectAll")->trigger();
    QCOMPARE(grid->SelectedRows()->Count(), 3);
    act("actEditCopy")->trigger();
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.contains(u"n1"_qs) && copied.contains(u"n3"_qs), qPrintable(copied));
    delete host->parentWidget();
    query.Close();
}

void TestMainActions::findAndReplaceInAMemo()
{
    Answers answers;
    Controls c = makeControls(main.get());
    c.memo->setText(u"abc ABC abc"_qs);
    focus(c.memo);
    c.memo->setSelection(0, 0, 0, 3);
    act("actEditFind")->trigger();
    QVERIFY(main->dlgFind->isVisible());
    auto *text = main->dlgFind->findChild<QLineEdit *>(u"edtFindText"_qs);
    QCOMPARE(text->text(), u"abc"_qs);
    auto *matchCase = main->dlgFind->findChild<QCheckBox *>(u"chkMatchCase"_qs);
    matchCase->setChecked(true);
    // From the dialog, the search goes to the memo it was opened on.
    main->dlgFind->findChild<QPushButton *>(u"btnFindNext"_qs)->click();
    int l1, i1, l2, i2;
    c.memo->getSelection(&l1, &i1, &l2, &i2);
    QCOMPARE(i1, 8);
    main->dlgFind->close();
    focus(c.memo);
    act("actEditFindNext")->trigger();
    QCOMPARE(answers.texts(), QStringList{u"検索文字列 abc は見つかりませんでした。"_qs});
    matchCase->setChecked(false);
    act("actEditFindPrev")->trigger();
    c.memo->getSelection(&l1, &i1, &l2, &i2);
    QCOMPARE(i1, 4);

    // Replace all: a replacement holding the search text is not searched.
    c.memo->setSelection(0, 0, 0, 3);
    act("actEditReplace")->trigger();
    main->dlgReplace->findChild<QLineEdit *>(u"edtReplaceText"_qs)->setText(u"<abc>"_qs);
    main->dlgReplace->findChild<QPushButton *>(u"btnReplaceAll"_qs)->click();
    QCOMPARE(c.memo->text(), u"<abc> <abc> <abc>"_qs);
    QCOMPARE(answers.texts().last(), u"3個の置換を行いました。"_qs);
    main->dlgReplace->findChild<QLineEdit *>(u"edtFindText"_qs)->setText(u"zzz"_qs);
    main->dlgReplace->findChild<QPushButton *>(u"btnReplaceAll"_qs)->click();
    QCOMPARE(answers.texts().last(), u"0個の置換を行いました。"_qs);
    // One at a time: the selected hit is replaced, the next one selected.
    c.memo->setText(u"a-b a-b"_qs);
    c.memo->setSelection(0, 0, 0, 3);
    main->dlgReplace->findChild<QLineEdit *>(u"edtFindText"_qs)->setText(u"A-B"_qs);
    main->dlgReplace->findChild<QLineEdit *>(u"edtReplaceText"_qs)->setText(u"x"_qs);
    main->dlgReplace->findChild<QPushButton *>(u"btnReplace"_qs)->click();
    QCOMPARE(c.memo->text(), u"x a-b"_qs);
    QCOMPARE(c.memo->selectedText(), u"a-b"_qs);
    main->dlgReplace->findChild<QPushButton *>(u"btnReplace"_qs)->click();
    QCOMPARE(c.memo->text(), u"x x"_qs);
    QCOMPARE(answers.texts().last(), u"検索文字列A-Bは見つかりませんでした。"_qs);
    main->dlgReplace->close();
    delete c.form->parentWidget();
}

void TestMainActions::lineJump_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("line"); // -1: refused
    QTest::newRow("first") << u"1"_qs << 0;
    QTest::newRow("last") << u"3"_qs << 2;
    QTest::newRow("beyond") << u"4"_qs << -1;
    QTest::newRow("zero") << u"0"_qs << -1;
    QTest::newRow("empty") << u""_qs << -1;
}

void TestMainActions::lineJump()
{
    QFETCH(QString, input);
    QFETCH(int, line);
    Answers answers;
    InputAnswers inputs;
    inputs.queue << InputAnswers::Answer{input, {}};
    Controls c = makeControls(main.get());
    c.memo->setText(u"a\nb\nc"_qs);
    focus(c.memo);
    c.memo->setCursorPosition(1, 0);
    act("actEditJump")->trigger();
    QCOMPARE(inputs.prompts, QStringList{u"指定行"_qs});
    int l = 0, i = 0;
    c.memo->getCursorPosition(&l, &i);
    if (line >= 0) {
        QCOMPARE(l, line);
        QVERIFY(answers.shown.isEmpty());
    } else {
        QCOMPARE(l, 1);
        QCOMPARE(answers.texts(), QStringList{u"指定行 "_qs + input + u" は見つかりませんでした。"_qs});
    }
    delete c.form->parentWidget();
}

void TestMainActions::formatAndCase()
{
    Answers answers;
    Controls c = makeControls(main.get());
    // A line over 1000 characters is never formatted.
    const QString longLine = u"select "_qs + QString(994, u'x');
    c.memo->setText(longLine);
    focus(c.memo);
    act("actEditFormat")->trigger();
    QCOMPARE(c.memo->text(), longLine);
    QCOMPARE(answers.texts(),
             QStringList{u"1行の文字数が1000文字を超えているため、整形できません。"_qs});

    // A selection from the middle of a line formats that whole line.
    const QString first = u"select a,b from t where x=1"_qs;
    c.memo->setText(first + u"\nselect 2 from dual"_qs);
    c.memo->setSelection(0, 9, 0, int(first.size()));
    act("actEditFormat")->trigger();
    const QString formatted = FormatSQL(first);
    QVERIFY(formatted != first);
    QCOMPARE(c.memo->text(), formatted + u"\nselect 2 from dual"_qs);

    c.memo->setText(u"select abc from dual"_qs);
    c.memo->setSelection(0, 7, 0, 10);
    main->UpdateEditActions();
    act("actEditUpperCase")->trigger();
    QCOMPARE(c.memo->text(), u"select ABC from dual"_qs);

    // Wide letters have their case too.
    c.edit->setText(u"Hello ｗｏｒｌｄ"_qs);
    focus(c.edit);
    c.edit->setSelection(6, 5);
    main->UpdateEditActions();
    act("actEditUpperCase")->trigger();
    QCOMPARE(c.edit->text(), u"Hello ＷＯＲＬＤ"_qs);
    // Indent and the comment command do nothing in an edit box.
    act("actEditIndentF")->trigger();
    QCOMPARE(c.edit->text(), u"Hello ＷＯＲＬＤ"_qs);
    QVERIFY(!act("actEditComment")->isEnabled());

    c.combo->setEditText(u"MiXed"_qs);
    focus(c.combo);
    c.combo->lineEdit()->selectAll();
    main->UpdateEditActions();
    act("actEditLowerCase")->trigger();
    QCOMPARE(c.combo->currentText(), u"mixed"_qs);

    // Indent and unindent of the memo's selected lines, one undo step each.
    c.memo->setText(u"a\nb\nc"_qs);
    focus(c.memo);
    c.memo->setSelection(0, 0, 1, 1);
    main->UpdateEditActions();
    act("actEditIndentF")->trigger();
    QVERIFY(c.memo->text(0).startsWith(u' ') || c.memo->text(0).startsWith(u'\t'));
    QVERIFY(c.memo->text(1).startsWith(u' ') || c.memo->text(1).startsWith(u'\t'));
    QCOMPARE(c.memo->text(2), u"c"_qs);
    main->UpdateEditActions();
    act("actEditIndentR")->trigger();
    QCOMPARE(c.memo->text(), u"a\nb\nc"_qs);
    delete c.form->parentWidget();
}

void TestMainActions::macroCaptionFollowsTheRecording()
{
    Controls c = makeControls(main.get());
    TvnMacroList &macros = SharedTvnMacroList();
    macros.Clear();
    macros.setState(TvnMacroList::Idle);
    c.memo->setMacroList(&macros);
    // The edit menu's own play item (it carries Ctrl+M) is off with its
    // action from the start, before the action ever changed.
    QAction *play = main->findChild<QAction *>(u"mnuEditMacroExec"_qs);
    QVERIFY(play);
    QVERIFY(!act("actEditMacroExec")->isEnabled());
    QVERIFY(!play->isEnabled());
    focus(c.memo);
    main->UpdateEditActions();
    QCOMPARE(act("actEditMacroSave")->text(), u"マクロ記録開始"_qs);
    QVERIFY(act("actEditMacroSave")->isEnabled());
    QVERIFY(!act("actEditMacroExec")->isEnabled());
    QVERIFY(!play->isEnabled());
    act("actEditMacroSave")->trigger();
    QCOMPARE(macros.state(), TvnMacroList::Recording);
    QCOMPARE(act("actEditMacroSave")->text(), u"マクロ記録終了"_qs);
    QTest::keyClicks(c.memo, u"ab"_qs);
    act("actEditMacroSave")->trigger();
    QCOMPARE(macros.state(), TvnMacroList::Recorded);
    QCOMPARE(act("actEditMacroSave")->text(), u"マクロ記録開始"_qs);
    QVERIFY(act("actEditMacroExec")->isEnabled());
    QVERIFY(play->isEnabled());
    play->trigger();
    QCOMPARE(c.memo->text(), u"abab"_qs);
    // Elsewhere the command is off with the start caption.
    focus(c.edit);
    main->UpdateEditActions();
    QVERIFY(!act("actEditMacroSave")->isEnabled());
    QVERIFY(!act("actEditMacroExec")->isEnabled());
    QVERIFY(!play->isEnabled());
    macros.Clear();
    macros.setState(TvnMacroList::Idle);
    delete c.form->parentWidget();
}

void TestMainActions::definitionFromTheSelection()
{
    const std::string db = newDatabase();
    Exec(sim, db, "HR", "CREATE TABLE HR_EMP (ID NUMBER)");
    Exec(sim, db, "HR", "GRANT SELECT ON HR_EMP TO scott");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE EMP (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE PUBLIC SYNONYM EMP FOR SCOTT.EMP"_qs);
    Controls c = makeControls(main.get());
    struct
    {
        const char *text;
        QStringList opened; // class owner.name
    } cases[] = {
        {"emp", {u"TfrmSynonym PUBLIC.EMP"_qs, u"TfrmTable SCOTT.EMP"_qs}},
        {"hr.hr_emp", {u"TfrmTable HR.HR_EMP"_qs}},
        {"nothing_here", {}},
    };
    for (const auto &k : cases) {
        factory->Opened.clear();
        c.memo->setText(QString::fromLatin1(k.text));
        focus(c.memo);
        c.memo->selectAll();
        main->UpdateEditActions();
        act("actEditOpen")->trigger();
        QStringList opened;
        for (const RecordingFactory::Call &call : factory->Opened)
            opened << call.ClassName + u' ' + call.Args.Owner + u'.' + call.Args.Name;
        opened.sort();
        QCOMPARE(opened, k.opened);
    }
    QCOMPARE(w->ConnectionKey(), main->GetCurrentDB()->ConnectionKey());
    delete c.form->parentWidget();
}

void TestMainActions::tablesAndColumnsFromTheFocus()
{
    fieldArgs.clear();
    TvnWindowFactories::Register({u"TfrmField"_qs, {}, TvnWindowRule::Several,
                                  [this](TfrmObject *, const TvnWindowArgs &a) {
                                      fieldArgs << a;
                                      return nullptr;
                                  }});
    const std::string db = newDatabase();
    logon(u"scott"_qs, u"tiger"_qs, db);
    Controls c = makeControls(main.get());
    c.memo->setText(u"hr.emp x"_qs);
    focus(c.memo);
    c.memo->setSelection(0, 0, 0, 6);
    act("actViewField")->trigger();
    focus(c.list);
    c.list->setCurrentItem(c.list->topLevelItem(1));
    act("actViewField")->trigger();
    focus(c.edit);
    act("actViewField")->trigger();
    QCOMPARE(fieldArgs.size(), 3);
    QCOMPARE(fieldArgs[0].Owner + u'.' + fieldArgs[0].Name, u"HR.EMP"_qs);
    QCOMPARE(fieldArgs[1].Owner + u'.' + fieldArgs[1].Name, u"SCOTT.DEPT"_qs);
    QCOMPARE(fieldArgs[2].Owner + u'.' + fieldArgs[2].Name, u"SCOTT."_qs);
    delete c.form->parentWidget();
}

void TestMainActions::newObjectButtons()
{
    auto *table = main->findChild<QToolButton *>(u"btnNewTable"_qs);
    auto *view = main->findChild<QToolButton *>(u"btnNewView"_qs);
    // Without a connection nothing opens.
    table->click();
    QVERIFY(factory->Opened.isEmpty());
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    QVERIFY(table->isEnabled());
    table->click();
    view->click();
    QCOMPARE(factory->Opened.size(), 2);
    QCOMPARE(factory->Opened[0].ClassName, u"TfrmTable"_qs);
    QVERIFY(factory->Opened[0].Args.Name.isEmpty());
    QCOMPARE(factory->Opened[0].Connection, w);
    QCOMPARE(factory->Opened[1].ClassName, u"TfrmView"_qs);
    // A failing editor says nothing from these buttons.
    Answers answers;
    factory->Refuse = true;
    table->click();
    QVERIFY(answers.shown.isEmpty());
}

void TestMainActions::screenshotMenus()
{
    const std::string db = newDatabase();
    logon(u"scott"_qs, u"tiger"_qs, db);
    Controls c = makeControls(main.get());
    c.memo->setText(u"select * from emp"_qs);
    focus(c.memo);
    c.memo->setSelection(0, 14, 0, 17);
    main->UpdateEditActions();
    for (const char *name : {"mnuEdit", "mnuTool", "popEditor"}) {
        auto *menu = main->findChild<QMenu *>(QString::fromLatin1(name));
        QVERIFY2(menu, name);
        menu->popup(main->mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(menu->isVisible());
        if (QString::fromLatin1(name) == u"mnuTool"_qs)
            if (auto *sub = main->findChild<QMenu *>(u"mnuCommandMenu"_qs))
                QVERIFY(menu->actions().contains(sub->menuAction()));
        const QString path =
            QString::fromUtf8(TEST_BINARY_DIR) +
            QStringLiteral("/tst_mainactions_%1.png").arg(QString::fromLatin1(name));
        QVERIFY(menu->grab().toImage().save(path));
        menu->hide();
    }
    delete c.form->parentWidget();
}

QTEST_MAIN(TestMainActions)
#include "tst_mainactions.moc"
