// The connection window's actions that hand objects to other windows or to
// the printer, against the simulator: the stored-program execution window,
// the printed DDL of the selection read back from a PDF, and the launchers
// of the tree's pop-up with the windows present and absent.
#include "actionfixture.h"

#include "controls/vnprinter.h"
#include "main/flogon.h"

#include <QProcess>
#include <QStandardPaths>

class TestObjectLaunch : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void execOpensStoredPrograms();
    void execStopsAtAnOpenWindowAndOnErrors();
    void printSelectedWritesEachDefinition();
    void treePopupLaunchers_data();
    void treePopupLaunchers();
    void treePopupWithoutWindows();
    void logonFromAUserNode();
};

namespace
{

QAction *action(TfrmObject *w, const char *name)
{
    return w->findChild<QAction *>(QString::fromLatin1(name));
}

// The child windows that are not connection windows.
QList<QWidget *> toolWindows(TfrmMain *main)
{
    QList<QWidget *> out;
    for (QWidget *form : main->ChildForms())
        if (!qobject_cast<TfrmObject *>(form))
            out << form;
    return out;
}

} // namespace

void TestObjectLaunch::execOpensStoredPrograms()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE RUNS (N NUMBER)"_qs);
    w->ExecSQL(u"CREATE PROCEDURE P1 AS BEGIN INSERT INTO RUNS VALUES (1); END;"_qs);
    w->ExecSQL(u"CREATE FUNCTION F1 RETURN NUMBER AS BEGIN RETURN 1; END;"_qs);
    w->ExecSQL(u"CREATE PACKAGE PK AS PROCEDURE R; END;"_qs);
    w->ExecSQL(u"CREATE PACKAGE BODY PK AS PROCEDURE R IS BEGIN INSERT INTO RUNS VALUES (2); END; END;"_qs);
    w->ExecSQL(u"CREATE PROCEDURE \"run me\" AS BEGIN NULL; END;"_qs);
    w->ExecSQL(u"CREATE VIEW V1 AS SELECT N FROM RUNS"_qs);
    select(w, {u"SCOTT"_qs});

    // Without the execution window the action is off.
    pick(w, {u"P1"_qs});
    w->mnuObjectClick();
    QVERIFY(!action(w, "actExec")->isEnabled());

    RecordingFactory exec({u"TfrmExecProc"_qs});
    pick(w, {u"F1"_qs, u"P1"_qs, u"PK"_qs, u"RUNS"_qs, u"V1"_qs, u"run me"_qs});
    w->mnuObjectClick();
    QVERIFY(action(w, "actExec")->isEnabled());
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    action(w, "actExec")->trigger();
    QVERIFY(answers.shown.isEmpty());
    // One window per procedure, function and package, in list order; the
    // table and the view are passed over.
    QStringList opened;
    for (const RecordingFactory::Call &c : exec.Opened) {
        QCOMPARE(c.ClassName, u"TfrmExecProc"_qs);
        QCOMPARE(c.Connection, w);
        QCOMPARE(c.Args.Owner, u"SCOTT"_qs);
        opened << c.Args.Name + u':' + QString::number(c.Args.Kind);
    }
    QCOMPARE(opened, QStringList({u"F1:52"_qs, u"P1:51"_qs, u"PK:53"_qs, u"run me:51"_qs}));
    QVERIFY(w->lstObject->selectedItems().isEmpty());
    // A package body on its own: its window shares the package's caption,
    // so the package's is closed first.
    for (QWidget *form : toolWindows(main.get()))
        delete form->parentWidget();
    w->lstObject->clearSelection();
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        if (TfrmObject::ItemKind(w->lstObject->topLevelItem(i)) == 54)
            w->lstObject->topLevelItem(i)->setSelected(true);
    w->mnuObjectClick();
    action(w, "actExec")->trigger();
    QCOMPARE(exec.Opened.last().Args.Name + u':' + QString::number(exec.Opened.last().Args.Kind),
             u"PK:54"_qs);
    QCOMPARE(toolWindows(main.get()).size(), 1);
    // Opening the windows runs nothing: the programs' rows are not there.
    QCOMPARE(rows(w, u"SELECT COUNT(*) FROM RUNS"_qs), QStringList{u"0"_qs});
    for (const QString &s : Statements(sim, db))
        QVERIFY2(!s.contains(u"P1"_qs) && !s.contains(u"PK"_qs), qPrintable(s));
}

void TestObjectLaunch::execStopsAtAnOpenWindowAndOnErrors()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE PROCEDURE P1 AS BEGIN NULL; END;"_qs);
    w->ExecSQL(u"CREATE PROCEDURE P2 AS BEGIN NULL; END;"_qs);
    w->ExecSQL(u"CREATE PROCEDURE P3 AS BEGIN NULL; END;"_qs);
    select(w, {u"SCOTT"_qs, u"PROCEDURE"_qs});
    RecordingFactory exec({u"TfrmExecProc"_qs});
    pick(w, {u"P2"_qs});
    w->mnuObjectClick();
    action(w, "actExec")->trigger();
    QCOMPARE(exec.Opened.size(), 1);

    // P2's window is open already: it comes forward and the action ends
    // quietly there, P3 still selected for another try.
    pick(w, {u"P1"_qs, u"P2"_qs, u"P3"_qs});
    Answers answers;
    w->mnuObjectClick();
    action(w, "actExec")->trigger();
    QVERIFY(answers.shown.isEmpty());
    QStringList names;
    for (const RecordingFactory::Call &c : exec.Opened)
        names << c.Args.Name;
    QCOMPARE(names, QStringList({u"P2"_qs, u"P1"_qs, u"P2"_qs}));
    QCOMPARE(toolWindows(main.get()).size(), 2);
    QVERIFY(!Item(w->lstObject, u"P1"_qs)->isSelected());
    QVERIFY(Item(w->lstObject, u"P3"_qs)->isSelected());

    // A window that fails to open shows the error and ends the action; the
    // list takes its changes again.
    exec.Refuse = true;
    pick(w, {u"P3"_qs, u"P1"_qs});
    w->mnuObjectClick();
    action(w, "actExec")->trigger();
    QCOMPARE(answers.shown.size(), 1);
    QVERIFY2(answers.texts().first().contains(u"ORA-00942"_qs), qPrintable(answers.texts().first()));
    QCOMPARE(exec.Opened.last().Args.Name, u"P1"_qs);
    QCOMPARE(exec.Opened.size(), 4);
    QVERIFY(Item(w->lstObject, u"P3"_qs)->isSelected());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestObjectLaunch::printSelectedWritesEachDefinition()
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_qs);
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    w->ExecSQL(u"CREATE TABLE PT (ID NUMBER CONSTRAINT PT_PK PRIMARY KEY, NAME VARCHAR2(20))"_qs);
    w->ExecSQL(u"CREATE INDEX PT_IX ON PT (NAME)"_qs);
    w->ExecSQL(u"CREATE VIEW PV AS SELECT ID, NAME FROM PT"_qs);
    w->ExecSQL(u"CREATE TABLE \"dept\" (ID NUMBER)"_qs);
    w->ExecSQL(u"CREATE TABLE \"社員\" (ID NUMBER)"_qs);
    select(w, {u"SCOTT"_qs});
    // A partition as the list shows one: never printed on its own.
    auto *part = new QTreeWidgetItem(QStringList{u"PT.P1"_qs, u"SCOTT"_qs, u"TABLE PARTITION"_qs});
    part->setData(0, Qt::UserRole, 73);
    w->lstObject->addTopLevelItem(part);
    pick(w, {u"PT"_qs, u"PT.P1"_qs, u"PT_IX"_qs, u"PT_PK"_qs, u"PV"_qs, u"dept"_qs, u"社員"_qs});

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"objects.pdf"_qs);
    TvnPrinter::Instance().SetOutputFileName(pdf);
    QStringList titles;
    whenModal([&](QDialog *print) {
        titles << print->windowTitle();
        print->findChild<QPushButton *>(u"btnOk"_qs)->click();
    });
    Answers answers;
    w->mnuObjectClick();
    QVERIFY(action(w, "actPrint")->isEnabled());
    action(w, "actPrint")->trigger();
    TvnPrinter::Instance().SetOutputFileName(QString());
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'\n')));
    QCOMPARE(titles.size(), 1);

    QProcess p;
    p.start(pdftotext, {u"-enc"_qs, u"UTF-8"_qs, pdf, u"-"_qs});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // Each object under its name, in list order (which sorts without regard
    // to case); the primary key's index comes with its table, the partition
    // not at all.
    QCOMPARE(Captions(w->lstObject).first(), u"dept"_qs);
    const QStringList expected{u"SCOTT.dept"_qs,
                               u"CREATE TABLE SCOTT.\"dept\" ("_qs,
                               u"SCOTT.PT"_qs,
                               u"CREATE TABLE SCOTT.PT ("_qs,
                               u"CONSTRAINT PK_PT PRIMARY KEY (ID))"_qs,
                               u"SCOTT.PT_IX"_qs,
                               u"CREATE UNIQUE INDEX SCOTT.PT_IX ON SCOTT.PT (ID, NAME)"_qs,
                               u"SCOTT.PV"_qs,
                               u"CREATE OR REPLACE VIEW SCOTT.PV AS SELECT ID, NAME FROM SCOTT.PT"_qs,
                               u"SCOTT.社員"_qs,
                               u"CREATE TABLE SCOTT.\"社員\" ("_qs};
    qsizetype at = -1;
    for (const QString &want : expected) {
        const qsizetype found = lines.indexOf(want, at + 1);
        QVERIFY2(found > at, qPrintable(want + u" not after line "_qs + QString::number(at) +
                                        u" in:\n"_qs + lines.join(u'\n')));
        at = found;
    }
    for (const QString &line : lines)
        QVERIFY2(!line.contains(u"PT_PK"_qs) && !line.contains(u"PT.P1"_qs), qPrintable(line));
    // The print leaves the selection as it was.
    QCOMPARE(w->lstObject->selectedItems().size(), 7);
}

void TestObjectLaunch::treePopupLaunchers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("node");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("users") << u"actUser"_qs << QStringList() << u"TfrmUserList"_qs << 0 << QString();
    QTest::newRow("storage") << u"actStorage"_qs << QStringList() << u"TfrmStorage"_qs << 0 << QString();
    QTest::newRow("sessions") << u"actSession"_qs << QStringList() << u"TfrmSession"_qs << 0 << QString();
    QTest::newRow("locks") << u"actLock"_qs << QStringList() << u"TfrmLock"_qs << 0 << QString();
    QTest::newRow("jobs") << u"actJob"_qs << QStringList() << u"TfrmJobList"_qs << 0 << QString();
    QTest::newRow("database") << u"actDatabase"_qs << QStringList() << u"TfrmDB"_qs << 0 << QString();
    QTest::newRow("export of the database")
        << u"actDBExport"_qs << QStringList() << u"TfrmExp"_qs << 0 << QString();
    QTest::newRow("export of a user")
        << u"actDBExport"_qs << QStringList{u"HR"_qs} << u"TfrmExp"_qs << 1 << u"HR\r\n"_qs;
}

void TestObjectLaunch::treePopupLaunchers()
{
    QFETCH(QString, action);
    QFETCH(QStringList, node);
    QFETCH(QString, cls);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const QStringList launched{u"TfrmUserList"_qs, u"TfrmStorage"_qs, u"TfrmSession"_qs,
                               u"TfrmLock"_qs,     u"TfrmJobList"_qs, u"TfrmDB"_qs,
                               u"TfrmExp"_qs};
    RecordingFactory tools(launched);
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, node);
    w->popTreePopup();
    QAction *a = w->findChild<QAction *>(action);
    QVERIFY(a);
    QVERIFY(a->isVisible());
    QVERIFY(a->isEnabled());
    Answers answers;
    a->trigger();
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'\n')));
    QCOMPARE(tools.Opened.size(), 1);
    QCOMPARE(tools.Opened[0].ClassName, cls);
    QCOMPARE(tools.Opened[0].Connection, w);
    QCOMPARE(tools.Opened[0].Args.Kind, kind);
    QCOMPARE(tools.Opened[0].Args.Text, text);
    QCOMPARE(toolWindows(main.get()).size(), 1);
    // The window belongs to the connection window it was opened from.
    QCOMPARE(toolWindows(main.get()).first()->property("vnConnection").value<QObject *>(),
             static_cast<QObject *>(w));
}

void TestObjectLaunch::treePopupWithoutWindows()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    struct Case
    {
        QStringList node;
        // Visible and enabled per launcher; the rest must be hidden.
        QStringList shown;
        QStringList enabled;
    };
    const QStringList tools{u"actUser"_qs, u"actStorage"_qs, u"actSession"_qs, u"actLock"_qs,
                            u"actJob"_qs,  u"actDatabase"_qs, u"actDBExport"_qs};
    const Case cases[] = {
        // The root: every tool, none of them there; logging on needs a user.
        {{}, tools, {}},
        // A user: logging on as that user and the export of the user.
        {{u"HR"_qs}, {u"actLogon"_qs, u"actDBExport"_qs}, {u"actLogon"_qs}},
        // A kind under a user: nothing of the pop-up's own.
        {{u"HR"_qs, u"TABLE"_qs}, {}, {}},
    };
    const QStringList all = QStringList(tools) << u"actLogon"_qs;
    for (const Case &c : cases) {
        select(w, c.node);
        w->popTreePopup();
        for (const QString &name : all) {
            QAction *a = w->findChild<QAction *>(name);
            QVERIFY(a);
            QCOMPARE(a->isVisible(), c.shown.contains(name));
            if (a->isVisible())
                QCOMPARE(a->isEnabled(), c.enabled.contains(name));
        }
    }
    // Run anyway, a launcher without its window opens nothing.
    select(w, {});
    Answers answers;
    for (const QString &name : tools)
        w->findChild<QAction *>(name)->trigger();
    w->actUserExecute();
    w->actDBExportExecute();
    QVERIFY(toolWindows(main.get()).isEmpty());
    QVERIFY(answers.shown.isEmpty());
}

void TestObjectLaunch::logonFromAUserNode()
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"systemx"_qs, u"manager"_qs, db);
    select(w, {u"HR"_qs});
    w->popTreePopup();
    QVERIFY(action(w, "actLogon")->isVisible());
    QStringList seen;
    whenModal([&](QDialog *d) {
        auto *dlg = static_cast<TfrmLogon *>(d);
        seen << dlg->txtUserID->text() << dlg->cmbDatabase->currentText();
        dlg->txtPassword->setText(u"hr"_qs);
        dlg->actOk->trigger();
    });
    const int before = int(main->ConnectionWindows().size());
    action(w, "actLogon")->trigger();
    // The dialog is given the node's user on the window's server.
    QCOMPARE(seen, QStringList({u"HR"_qs, QString::fromStdString(db)}));
    QCOMPARE(int(main->ConnectionWindows().size()), before + 1);
    TfrmObject *hr = main->ConnectionWindows().last();
    QCOMPARE(hr->UserName(), u"HR"_qs);
    QCOMPARE(hr->ServerName(), w->ServerName());
    QCOMPARE(rows(hr, u"SELECT USER FROM DUAL"_qs), QStringList{u"HR"_qs});
}

QTEST_MAIN(TestObjectLaunch)
#include "tst_objectlaunch.moc"
