// The connection window's session against the simulator: the facts learned
// at logon on several releases, the services and what the server received,
// the close sequence and a connection the server dropped.
#include "mainfixture.h"

#include "main/fmain.h"
#include "main/fobject.h"
#include "platform/vnevents.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// An MDI child that counts the connection-change messages it receives and
// may refuse to close.
class ProbeForm : public QWidget, public TvnCloseQuery
{
public:
    // Counts the WM_DBCHANGE events delivered to this form; closeAsksOwnedWindowsAndFreesThem
    // expects 1 after one logon and 2 after the logoff that follows it.
    int dbChanges = 0;
    // Returned by CloseQuery; false makes the form refuse, which keeps the owning connection
    // window's subwindow open and its session connected.
    bool allowClose = true;
    bool CloseQuery() override { return allowClose; }

protected:
    // The connection-change event is accepted and returns true, so it is counted once and never
    // reaches QWidget::event; every other event takes the base path.
    bool event(QEvent *e) override
    {
        if (e->type() == platform::WM_DBCHANGE) {
            ++dbChanges;
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

// Every slot logs on through the shared main window and the simulator instances made once in
// initTestCase; cleanup closes every window between slots, but a table a slot creates on an
// instance stays there unless the slot drops it.
class TestFrmObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void sessionFacts_data();
    void sessionFacts();
    void forcedVersionReplacesBothNumbers();
    void userNameAsTheServerStoresIt();
    void connectionNamesCountFailedLogons();
    void sessionDateFormatSent();
    void listServicesSendTheirStatements();
    void execScriptAndErrors();
    void osAuthenticatedLogon();
    void closeAsksOwnedWindowsAndFreesThem();
    void droppedConnectionIsReportedAndTheWindowCloses();

private:
    // Takes user, password, server in that order and hands them to TfrmObject::Create as mode,
    // password, user, server; mode is 0 in every call here.
    TfrmObject *logon(const QString &user, const QString &pw, const QString &server, int mode = 0);
    // The simulator's control function from LoadSimulator; Control sends it commands
    // (journal.clear, exec, extauth.map, session.drop) and Journal reads back the statements an
    // instance received.
    ControlFn sim = nullptr;
    // Replaced in forcedVersionReplacesBothNumbers, so the slots after it run on the window built
    // there.
    std::unique_ptr<TfrmMain> main;
};

// The aliases created here are the server names that sessionFacts_data and the other slots log on
// to; a new release needs a row in both places.
void TestFrmObject::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    for (const auto &[alias, profile] : {std::pair{"R817", "8.1.7"}, {"R9201", "9.2.0.1"},
                                         {"R10204", "10.2.0.4"}, {"R11107", "11.1.0.7"}})
        CreateInstance(sim, alias, profile);
    main = maintest::QuietMain();
}

// A connection window's parent is its QMdiSubWindow, so deleting the parent removes frame and form
// together.
void TestFrmObject::cleanup()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    // Slots count the combo's items from zero (2 after two logons, 1 after one), so leftover items
    // would break them.
    main->cmbDBName->clear();
    // Undoes sessionDateFormatSent's setting, which later logons would otherwise send as a session
    // date format.
    Settings().Option.DefaultDateFormat = 0;
}

TfrmObject *TestFrmObject::logon(const QString &user, const QString &pw, const QString &server,
                                 int mode)
{
    return TfrmObject::Create(main.get(), mode, pw, user, server);
}

// Two rows per release, a DBA (systemx) and a plain user (scott); version and full are what the
// connection must report, e.g. R9201 gives 90200 and 9020001.
void TestFrmObject::sessionFacts_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("full");
    QTest::addColumn<bool>("dba");
    const struct
    {
        const char *server;
        int version, full;
    } releases[] = {{"R817", 80107, 8010704},
                    {"R9201", 90200, 9020001},
                    {"R10204", 100200, 10020004},
                    {"R11107", 110100, 11010007}};
    for (const auto &r : releases) {
        QTest::addRow("%s DBA", r.server) << r.server << "systemx" << "manager" << r.version
                                          << r.full << true;
        QTest::addRow("%s plain", r.server) << r.server << "scott" << "tiger" << r.version << r.full
                                            << false;
    }
}

void TestFrmObject::sessionFacts()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, version);
    QFETCH(int, full);
    QFETCH(bool, dba);
    TfrmObject *form = logon(user, password, server);
    QCOMPARE(form->ServerVersion, version);
    QCOMPARE(form->ServerVersionFull, full);
    QCOMPARE(form->IsDBA, dba);
    if (dba)
        QVERIFY(form->OwnSID > 0);
    QCOMPARE(form->UserName(), user.toUpper());
    QCOMPARE(main->GetCurrentDB(), form);
    QCOMPARE(main->cmbDBName->currentText(), user.toUpper() + u" @ "_qs + server);
    // Only the main session connects at logon; the background and trace sessions exist
    // unconnected, named after the main one with BG and TRACE appended, and the trace one is set
    // for SYSDBA.
    QVERIFY(form->dbsMain()->Connected());
    QVERIFY(!form->dbsBG()->Connected());
    QVERIFY(!form->dbsTrace()->Connected());
    QCOMPARE(form->dbsTrace()->AuthentMode(), access::amSysDba);
    QCOMPARE(form->dbsBG()->DatabaseName(), form->dbsMain()->DatabaseName() + u"BG"_qs);
    QCOMPARE(form->dbsTrace()->DatabaseName(), form->dbsMain()->DatabaseName() + u"TRACE"_qs);
    // The version gates of the current connection reach the main window.
    QCOMPARE(main->findChild<QToolButton *>(u"btnNewJavaS"_qs)->isEnabled(), false);
    QStringList roles;
    form->GetRoleList(roles);
    QCOMPARE(roles.contains(u"DBA"_qs), dba);
}

void TestFrmObject::forcedVersionReplacesBothNumbers()
{
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    TvnCommandLine cl;
    cl.ForcedServerVersion = 90200;
    // The old main window is destroyed before the new one is built, so only one exists at a time.
    main.reset();
    main = std::make_unique<TfrmMain>(cl, o);
    // Emptying the journal first makes the check at the end see only this logon's statements.
    Control(sim, "journal.clear alias=R10204");
    TfrmObject *form = logon(u"scott"_qs, u"tiger"_qs, u"R10204"_qs);
    QCOMPARE(form->ServerVersion, 90200);
    QCOMPARE(form->ServerVersionFull, 90200);
    QCOMPARE(form->SelectByVersion(9020003, u"R"_qs, u"B"_qs), u"B"_qs);
    for (const QString &s : Journal(sim, "R10204"))
        QVERIFY2(!s.contains(u"PRODUCT_COMPONENT_VERSION"_qs), qPrintable(s));
    // Closes this slot's connection on the forced window itself, then replaces that window with
    // one built from the default command line and the same options, which later slots use.
    cleanup();
    main.reset();
    main = std::make_unique<TfrmMain>(TvnCommandLine{}, o);
}

// The title keeps the user as typed, lowercase, while UserName, the combo item and the task button
// carry the uppercase name the server reports; the button text has no spaces around @, and
// FindConnectionWindow matches the combo text case-sensitively, so the lowercase form finds
// nothing.
void TestFrmObject::userNameAsTheServerStoresIt()
{
    TfrmObject *form = logon(u"scott"_qs, u"tiger"_qs, u"R9201"_qs);
    QCOMPARE(form->windowTitle(), u"オブジェクトリスト - scott @ R9201"_qs);
    QCOMPARE(form->UserName(), u"SCOTT"_qs);
    QCOMPARE(main->cmbDBName->itemText(0), u"SCOTT @ R9201"_qs);
    QVERIFY(form->TaskButton);
    QCOMPARE(form->TaskButton->text(), u"SCOTT@R9201"_qs);
    QCOMPARE(form->TaskButton->toolTip(), form->windowTitle());
    QCOMPARE(main->FindConnectionWindow(u"SCOTT @ R9201"_qs), form);
    QCOMPARE(main->FindConnectionWindow(u"scott @ R9201"_qs), nullptr);
    QCOMPARE(main->StatusText(2), u"0個のオブジェクトがあります。"_qs);
}

// The counter advances for the failed attempt too: a is DB(before+1), the failed logon used
// before+2, so b gets before+3.
void TestFrmObject::connectionNamesCountFailedLogons()
{
    RecordedMessages messages;
    const int before = TfrmObject::ConnectionCounter();
    TfrmObject *a = logon(u"scott"_qs, u"tiger"_qs, u"R9201"_qs);
    bool failed = false;
    try {
        logon(u"scott"_qs, u"wrong"_qs, u"R9201"_qs);
    } catch (const std::exception &e) {
        // ORA-01017 is the server's invalid username/password error.
        failed = QString::fromUtf8(e.what()).contains(u"ORA-01017"_qs);
    }
    QVERIFY(failed);
    TfrmObject *b = logon(u"scott"_qs, u"tiger"_qs, u"R9201"_qs);
    QCOMPARE(a->dbsMain()->DatabaseName(), u"DB"_qs + QString::number(before + 1));
    QCOMPARE(b->dbsMain()->DatabaseName(), u"DB"_qs + QString::number(before + 3));
    // The failed logon left no window and no item behind.
    QCOMPARE(main->ConnectionWindows().size(), 2);
    QCOMPARE(main->cmbDBName->count(), 2);
    QCOMPARE(main->StatusText(2), u"0個のオブジェクトがあります。"_qs);
}

// The options' Qt-style formats become server formats: yyyy/MM/dd with HH:mm:ss turns into
// 'yyyy/MM/dd hh24:mi:ss', HH mapping to hh24 and the minutes' mm to mi.
void TestFrmObject::sessionDateFormatSent()
{
    Settings().Option.DefaultDateFormat = 1;
    Settings().Option.DateFormat = u"yyyy/MM/dd"_qs;
    Settings().Option.TimeFormat = u"HH:mm:ss"_qs;
    // Each logon gets an empty journal so its statements are checked alone.
    Control(sim, "journal.clear alias=R11107");
    logon(u"scott"_qs, u"tiger"_qs, u"R11107"_qs);
    QVERIFY(Journal(sim, "R11107")
                .contains(u"ALTER SESSION SET NLS_DATE_FORMAT = 'yyyy/MM/dd hh24:mi:ss'"_qs));
    Settings().Option.DefaultDateFormat = 0;
    Control(sim, "journal.clear alias=R11107");
    logon(u"scott"_qs, u"tiger"_qs, u"R11107"_qs);
    // No date format then; the timestamps' formats are always sent, so that
    // a timestamp reaches the user whole in the options' format (its year
    // signed, for a year before Christ).
    const QStringList sent = Journal(sim, "R11107");
    for (const QString &s : sent)
        QVERIFY(!s.startsWith(u"ALTER SESSION SET NLS_DATE_FORMAT"_qs));
    QVERIFY(sent.contains(
        u"ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'SYYYY/MM/dd hh24:mi:ssXFF'"_qs));
    QVERIFY(sent.contains(
        u"ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'SYYYY/MM/dd hh24:mi:ssXFF TZR'"_qs));
}

void TestFrmObject::listServicesSendTheirStatements()
{
    TfrmObject *plain = logon(u"scott"_qs, u"tiger"_qs, u"R10204"_qs);
    TfrmObject *dba = logon(u"systemx"_qs, u"manager"_qs, u"R10204"_qs);
    TfrmObject *old = logon(u"scott"_qs, u"tiger"_qs, u"R9201"_qs);
    // Created before the journals are emptied, so its CREATE is not in them, and dropped at the
    // end since the instance outlives this slot.
    plain->ExecSQL(u"CREATE TABLE T1 (A NUMBER)"_qs);
    Control(sim, "journal.clear alias=R10204");
    Control(sim, "journal.clear alias=R9201");
    QStringList list;
    plain->GetObjectNameList(list, u" "_qs, u"TABLE"_qs);
    QVERIFY(list.contains(u"T1"_qs));
    // list already holds T1 from the previous call and still equals exactly {T1} after this one,
    // so each Get...List call replaces the list's contents rather than appending.
    dba->GetObjectNameList(list, u"SCOTT"_qs, QString());
    QCOMPARE(list, QStringList{u"T1"_qs});
    old->GetObjectNameList(list, u"SCOTT"_qs, u"%"_qs);
    // A plain user gets an empty rollback segment list, and the loop below shows no
    // DBA_ROLLBACK_SEGS query was sent for it.
    plain->GetRollbackSegmentList(list);
    QVERIFY(list.isEmpty());
    plain->GetTablespaceList(list);
    dba->GetTablespaceList(list);
    QVERIFY(!list.isEmpty());
    dba->GetUserList(list, true);
    QVERIFY(list.contains(u"SCOTT"_qs));
    QCOMPARE(list.last(), u"PUBLIC"_qs);
    plain->GetDBLinkList(list);
    dba->GetDBLinkList(list);
    dba->GetDataTypeList(list, 55);
    QCOMPARE(list.first(), u"CHAR"_qs);
    QVERIFY(list.contains(u"BINARY_DOUBLE"_qs));
    const QStringList sent = Journal(sim, "R10204");
    const QString base =
        u"SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OWNER LIKE :OWNER AND OBJECT_TYPE LIKE :TYPENAME"_qs;
    QVERIFY(sent.contains(base + u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN) ORDER BY 1"_qs));
    QVERIFY(sent.contains(base + u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM DBA_RECYCLEBIN) ORDER BY 1"_qs));
    QVERIFY(sent.contains(u"SELECT TABLESPACE_NAME FROM USER_TABLESPACES ORDER BY 1"_qs));
    QVERIFY(sent.contains(u"SELECT TABLESPACE_NAME FROM DBA_TABLESPACES ORDER BY 1"_qs));
    QVERIFY(sent.contains(u"SELECT DB_LINK FROM ALL_DB_LINKS ORDER BY 1"_qs));
    QVERIFY(sent.contains(u"SELECT DB_LINK FROM DBA_DB_LINKS ORDER BY 1"_qs));
    QVERIFY(sent.contains(u"SELECT OWNER, TYPE_NAME FROM ALL_TYPES WHERE PREDEFINED='NO'"_qs));
    for (const QString &s : sent)
        QVERIFY2(!s.contains(u"DBA_ROLLBACK_SEGS"_qs), qPrintable(s));
    QVERIFY(Journal(sim, "R9201").contains(base + u" ORDER BY 1"_qs));
    plain->ExecSQL(u"DROP TABLE T1"_qs);
}

// A line holding only / (spaces around it allowed) ends a statement, a second / with nothing
// between runs nothing more, and the last statement runs without one: the count of 2 shows rows 1
// and 2 inserted once each.
void TestFrmObject::execScriptAndErrors()
{
    TfrmObject *form = logon(u"scott"_qs, u"tiger"_qs, u"R10204"_qs);
    form->ExecScript({u"CREATE TABLE S1 (A NUMBER)"_qs, u"  /  "_qs,
                      u"INSERT INTO S1 VALUES (1)"_qs, u"/"_qs, u"/"_qs,
                      u"INSERT INTO S1 VALUES (2)"_qs},
                     false);
    auto *q = form->OpenQuery(u"SELECT COUNT(*) FROM S1"_qs);
    QCOMPARE(q->Fields()[0]->AsString(), u"2"_qs);
    bool thrown = false;
    // With false the first error, ORA-00942 (table or view does not exist), is thrown and stops
    // the script, so the insert of 3 never runs.
    try {
        form->ExecScript({u"INSERT INTO NOPE VALUES (1)"_qs, u"/"_qs, u"INSERT INTO S1 VALUES (3)"_qs},
                         false);
    } catch (const std::exception &e) {
        thrown = QString::fromUtf8(e.what()).contains(u"ORA-00942"_qs);
    }
    QVERIFY(thrown);
    // With true the same error is passed over and the script goes on to insert 4.
    form->ExecScript({u"INSERT INTO NOPE VALUES (1)"_qs, u"/"_qs, u"INSERT INTO S1 VALUES (4)"_qs},
                     true);
    q = form->OpenQueryParams(u"SELECT COUNT(*) FROM S1 WHERE A > :A"_qs, {u"1"_qs});
    QCOMPARE(q->Fields()[0]->AsString(), u"2"_qs); // 2 and 4; 3 never ran
    form->ExecSQL(u"DROP TABLE S1"_qs);
}

// Empty user and password log on as the operating-system user, which the simulator maps to the
// externally identified OSTEST; the title then shows the server's name since none was typed.
void TestFrmObject::osAuthenticatedLogon()
{
    const std::string os = OsUserName();
    Control(sim, "exec alias=R10204 user=SYS sql=\"CREATE USER ostest IDENTIFIED EXTERNALLY\"");
    Control(sim, "exec alias=R10204 user=SYS sql=\"GRANT CONNECT TO ostest\"");
    Control(sim, "extauth.map alias=R10204 os=" + os + " user=OSTEST");
    TfrmObject *form = logon(QString(), QString(), u"R10204"_qs);
    QCOMPARE(form->UserName(), u"OSTEST"_qs);
    QCOMPARE(form->windowTitle(), u"オブジェクトリスト - OSTEST @ R10204"_qs);
    QCOMPARE(main->cmbDBName->currentText(), u"OSTEST @ R10204"_qs);
}

void TestFrmObject::closeAsksOwnedWindowsAndFreesThem()
{
    auto *probe = new ProbeForm; // owned by the main window
    // probe is registered with nullptr as the last argument and only hears the connection changes;
    // owned, below, is registered with the connection window in both places and is asked, then
    // freed, when that window closes.
    main->AddChildForm(probe, main.get(), nullptr);
    TfrmObject *form = logon(u"scott"_qs, u"tiger"_qs, u"R9201"_qs);
    QCOMPARE(probe->dbChanges, 1);
    auto *owned = new ProbeForm;
    main->AddChildForm(owned, form, form);
    QPointer<ProbeForm> ownedAlive(owned);
    TfrmObject::CopyList().append({u"SCOTT"_qs, u"EMP"_qs, 45});
    owned->allowClose = false;
    auto *sw = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    // While owned refuses, closing the subwindow fails and the connection, its combo item and its
    // session remain.
    QVERIFY(!sw->close());
    QCOMPARE(main->cmbDBName->count(), 1);
    QVERIFY(form->dbsMain()->Connected());
    owned->allowClose = true;
    // The logoff names the window that went with it.
    RecordedMessages messages;
    owned->setWindowTitle(u"probe - SCOTT @ R9201"_qs);
    QVERIFY(sw->close());
    QVERIFY(ownedAlive.isNull());
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.first().endsWith(u"\n\nprobe - SCOTT @ R9201"_qs), qPrintable(messages.texts.first()));
    // Afterwards no combo item is selected, the copy list is emptied, the logoff action is
    // disabled and the tree's Disp value for the server is stored as 0; value_or(-1) makes a
    // missing value fail the comparison.
    QCOMPARE(main->cmbDBName->count(), 0);
    QCOMPARE(main->cmbDBName->currentIndex(), -1);
    QVERIFY(TfrmObject::CopyList().isEmpty());
    QCOMPARE(probe->dbChanges, 2);
    QVERIFY(!main->findChild<QAction *>(u"actDBLogoff"_qs)->isEnabled());
    QCOMPARE(SettingsRegistry().readInteger(SettingsKey(u"OBJECTTREE\\R9201"_qs), u"Disp"_qs).value_or(-1), qint64(0));
}

void TestFrmObject::droppedConnectionIsReportedAndTheWindowCloses()
{
    // A DBA logon, the case in which sessionFacts checks OwnSID is set; after the simulator drops
    // that session the next statement fails with ORA-03114 (not connected), and closing the window
    // must still succeed and remove its combo item.
    TfrmObject *form = logon(u"systemx"_qs, u"manager"_qs, u"R10204"_qs);
    QVERIFY(form->OwnSID > 0);
    Control(sim, "session.drop sid=" + std::to_string(form->OwnSID));
    bool lost = false;
    try {
        form->ExecSQL(u"COMMIT"_qs);
    } catch (const std::exception &e) {
        lost = QString::fromUtf8(e.what()).contains(u"ORA-03114"_qs);
    }
    QVERIFY(lost);
    // QPointer because closing may delete the subwindow under it.
    QPointer<QWidget> sw(form->parentWidget());
    QVERIFY(qobject_cast<QMdiSubWindow *>(sw.data())->close());
    QCOMPARE(main->cmbDBName->count(), 0);
    QVERIFY(main->ConnectionWindows().isEmpty());
}

QTEST_MAIN(TestFrmObject)
#include "tst_frmobject.moc"
