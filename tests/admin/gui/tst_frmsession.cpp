// The session monitor against the simulator: other sessions listed with
// their commands, statements and objects; statistics that show their
// increase; a session killed from the window getting ORA-00028; trace
// switched on and off from the window writing the session's statements to
// the trace file the program names; and the retry on the SYSDBA trace
// connection for a user without the privilege.
#include "adminfixture.h"

#include "admin/fsession.h"
#include "admin/vnsessions.h"
#include "admin/vntoolform.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/vnsession.h"

#include <QFile>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// All session cases run against this simulator alias, except the release case, which makes its own
// instance.
const char *const FrmsessionAlias = "S10204";

QTreeWidgetItem *rowOf(QTreeWidget *list, const QString &caption)
{
    // Column 0 is compared after trimming because SIDs are right-aligned to width 8; the first
    // match wins, and null means no row.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed() == caption.trimmed())
            return list->topLevelItem(i);
    return nullptr;
}

QStringList captions(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// The ORA code a statement of the window fails with (0: none).
int codeOf(TfrmObject *w, const QString &sql)
{
    try {
        w->OpenQuery(sql)->Close();
        return 0;
    } catch (const access::EOCINativeError &e) {
        // Gives -1 when the native error holds no entry; exceptions of any other type pass through
        // to the test.
        return e.ErrorCount() ? e.GetErrors(0).ErrorCode : -1;
    }
}

} // namespace

class TestFrmSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsSessionsWithCommandsStatementsAndObjects();
    void statisticsShowTheirIncrease();
    void killedSessionGetsOra28();
    void traceSwitchWritesTheSessionsStatements();
    void userWithoutPrivilegeRetriesOnTheTraceConnection();
    void mainWindowActionsOpenTheMonitors();
    void joinedQueriesOfOtherReleases();
    void monitorsSayTheirSessionIsGone_data();
    void monitorsSayTheirSessionIsGone();
    void screenshot();

private:
    TfrmSession *open(TfrmObject *w)
    {
        // Null when OpenWindow gives no session monitor, as with a second open on the same
        // session.
        return qobject_cast<TfrmSession *>(main->OpenWindow(u"TfrmSession"_qs, w));
    }
    // SCOTT logged on, with the SID the server gave him (he may not read
    // V$MYSTAT himself).
    TfrmObject *scott(qint32 *sid)
    {
        TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmsessionAlias));
        *sid = rowsOf(dba, u"SELECT MAX(SID) FROM V$SESSION WHERE USERNAME = 'SCOTT'"_qs).value(0).toInt();
        return w;
    }
    void selectSession(TfrmSession *s, qint32 sid)
    {
        // When the SID is absent the check fails and shows the listed SIDs; the selection is
        // cleared first so only this row is selected.
        QTreeWidgetItem *row = rowOf(s->lstSession, QString::number(sid));
        QVERIFY2(row, qPrintable(captions(s->lstSession).join(u',')));
        s->lstSession->clearSelection();
        row->setSelected(true);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmSession::initTestCase()
{
    main = StartAdminTest(sim, FrmsessionAlias);
    // Registered once, before any window is opened by class name.
    RegisterSessionWindows();
    // Watcher can log on and read the catalog but holds no ALTER SYSTEM, so its kill and trace
    // statements are refused on the main connection; its SYSDBA lets the retry on the trace
    // connection run.
    Exec(sim, FrmsessionAlias, "SYS", "CREATE USER watcher IDENTIFIED BY w");
    Exec(sim, FrmsessionAlias, "SYS", "GRANT CREATE SESSION, SELECT_CATALOG_ROLE, SYSDBA TO watcher");
    // The DBA's trace connection logs on AS SYSDBA.
    Exec(sim, FrmsessionAlias, "SYS", "GRANT SYSDBA TO systemx");
}

void TestFrmSession::init()
{
    // A fresh dba logon for each case.
    dba = LogonDba(main.get(), FrmsessionAlias);
}

void TestFrmSession::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmSession::listsSessionsWithCommandsStatementsAndObjects()
{
    qint32 otherSid = 0;
    TfrmObject *other = scott(&otherSid);
    // The UPDATE leaves a transaction and a table lock on EMP open, and the unclosed query leaves
    // a cursor, so SELECT is scott's last command.
    other->ExecSQL(u"UPDATE EMP SET ENAME = ENAME WHERE EMPNO = 1"_qs);
    other->OpenQuery(u"SELECT ENAME FROM S1"_qs);
    TfrmSession *s = open(dba);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"セッション情報 - "_qs + dba->ConnectionKey());
    // A second monitor on the same session is refused.
    QVERIFY(!open(dba));
    // The own session runs the monitor's query; the other one waits.
    QTreeWidgetItem *own = rowOf(s->lstSession, QString::number(dba->OwnSID));
    QTreeWidgetItem *row = rowOf(s->lstSession, QString::number(otherSid));
    QVERIFY(own && row);
    // The SID column is right-aligned to width 8.
    QCOMPARE(row->text(0), QString::asprintf("%8d", otherSid));
    QCOMPARE(row->text(1), u"INACTIVE"_qs);
    QCOMPARE(row->text(2), u"SCOTT"_qs);
    QCOMPARE(row->text(8), u"SELECT"_qs);
    QCOMPARE(own->text(1), u"ACTIVE"_qs);
    // The own session's row is red in columns 0 and 1 and blue in column 2; other rows keep the
    // default brush.
    QCOMPARE(own->foreground(1).color(), QColor(Qt::red));
    QCOMPARE(own->foreground(0).color(), QColor(Qt::red));
    QCOMPARE(own->foreground(2).color(), QColor(Qt::blue));
    QCOMPARE(row->foreground(1).style(), Qt::NoBrush);
    // Only user sessions until the background button joins in.
    QVERIFY(!rowOf(s->lstSession, u"1001"_qs));
    s->btnBG->click();
    QVERIFY(rowOf(s->lstSession, u"1001"_qs));
    QVERIFY(rowOf(s->lstSession, QString::number(otherSid)));
    // With both buttons pressed, releasing User leaves only background sessions, so scott's row
    // disappears.
    s->btnUser->click();
    QVERIFY(!rowOf(s->lstSession, QString::number(otherSid)));
    // Releasing the last button presses it again.
    s->btnBG->click();
    QVERIFY(s->btnBG->isChecked());
    // Restores the user list for the steps that follow.
    s->btnUser->click();

    selectSession(s, otherSid);
    // Switching pages fills the cursor list for the selected session.
    s->pagSession->setCurrentWidget(s->tabCursor);
    QVERIFY2(captions(s->lstCursor).contains(u"SELECT ENAME FROM S1"_qs), qPrintable(captions(s->lstCursor).join(u'|')));
    s->pagSession->setCurrentWidget(s->tabAccess);
    QTreeWidgetItem *emp = rowOf(s->lstAccess, u"EMP"_qs);
    QVERIFY2(emp, qPrintable(captions(s->lstAccess).join(u'|')));
    QCOMPARE(emp->text(1), u"SCOTT"_qs);
    QVERIFY(emp->icon(1).isNull());
    // The table lock of the open UPDATE marks the table.
    s->btnLock->click();
    emp = rowOf(s->lstAccess, u"EMP"_qs);
    QCOMPARE(emp->data(1, Qt::UserRole).toInt(), 6);
    // A refresh keeps the session selected.
    s->actRefresh->trigger();
    QVERIFY(!s->lstSession->selectedItems().isEmpty());
    QCOMPARE(s->lstSession->selectedItems().first()->text(0).trimmed(), QString::number(otherSid));
    // Ends scott's open transaction and releases its lock.
    other->ExecSQL(u"ROLLBACK"_qs);
}

void TestFrmSession::statisticsShowTheirIncrease()
{
    qint32 otherSid = 0;
    TfrmObject *other = scott(&otherSid);
    TfrmSession *s = open(dba);
    selectSession(s, otherSid);
    // Columns 3 and 4 of the parse count row, or an empty list when that row is missing.
    auto parses = [s]() -> QStringList {
        for (int i = 0; i < s->lstStat->topLevelItemCount(); ++i)
            if (s->lstStat->topLevelItem(i)->text(2) == u"parse count (total)"_qs)
                return {s->lstStat->topLevelItem(i)->text(3), s->lstStat->topLevelItem(i)->text(4)};
        return {};
    };
    const QStringList first = parses();
    QCOMPARE(first.size(), 2);
    // On the first load the increase column equals the value. After a refresh it holds the
    // difference: for example, 10 then 14 shows 4, which must be at least the three parses run.
    QCOMPARE(first[0], first[1]);
    for (int i = 0; i < 3; ++i)
        other->OpenQuery(u"SELECT COUNT(*) FROM EMP"_qs)->Close();
    s->actRefresh->trigger();
    const QStringList second = parses();
    QCOMPARE(second[1].toLongLong(), second[0].toLongLong() - first[0].toLongLong());
    QVERIFY(second[1].toLongLong() >= 3);
    // A filter keeps the names that hold it and starts from full values.
    s->txtFind->setText(u"PARSE"_qs);
    s->btnFind->click();
    QVERIFY(s->lstStat->topLevelItemCount() >= 2);
    for (int i = 0; i < s->lstStat->topLevelItemCount(); ++i) {
        QVERIFY(s->lstStat->topLevelItem(i)->text(2).toUpper().contains(u"PARSE"_qs));
        QCOMPARE(s->lstStat->topLevelItem(i)->text(3), s->lstStat->topLevelItem(i)->text(4));
    }
}

void TestFrmSession::killedSessionGetsOra28()
{
    qint32 otherSid = 0;
    TfrmObject *other = scott(&otherSid);
    TfrmSession *s = open(dba);
    selectSession(s, otherSid);
    // The serial number is read from column 7 of the selected row.
    const QString serial = s->lstSession->selectedItems().first()->text(7);
    Control(sim, std::string("journal.clear alias=") + FrmsessionAlias);
    RecordedMessages messages;
    // With No, the question appears and scott's session keeps working.
    messages.button = IDNO;
    s->actKill->trigger();
    QCOMPARE(messages.texts, QStringList{u"指定したセッションを切断しますか？"_qs});
    QCOMPARE(codeOf(other, u"SELECT 1 FROM DUAL"_qs), 0);
    messages.button = IDYES;
    s->actKill->trigger();
    // The kill statement carries SID,SERIAL# and IMMEDIATE.
    QVERIFY(Journal(sim, FrmsessionAlias).contains(u"ALTER SYSTEM KILL SESSION '"_qs + QString::number(otherSid) +
                                         u","_qs + serial + u"' IMMEDIATE"_qs));
    const QStringList status = rowsOf(dba, u"SELECT STATUS FROM V$SESSION WHERE SID = :SID"_qs,
                                      {QString::number(otherSid)});
    // The server first marks the session KILLED and the list shows the same. The session's next
    // statement gets code 28, and after that its V$SESSION row is gone.
    QCOMPARE(status, QStringList{u"KILLED"_qs});
    QCOMPARE(rowOf(s->lstSession, QString::number(otherSid))->text(1), u"KILLED"_qs);
    QCOMPARE(codeOf(other, u"SELECT 1 FROM DUAL"_qs), 28);
    QVERIFY(rowsOf(dba, u"SELECT STATUS FROM V$SESSION WHERE SID = :SID"_qs, {QString::number(otherSid)})
                .isEmpty());
    // A session that is gone is not killed a second time on the trace
    // connection: its ORA-00030 is the answer.
    Control(sim, std::string("journal.clear alias=") + FrmsessionAlias);
    messages.texts.clear();
    s->actKill->trigger();
    // Still only one kill statement was sent, the second of the two messages carries ORA-00030,
    // and the trace connection is not left open.
    QCOMPARE(Journal(sim, FrmsessionAlias).filter(u"ALTER SYSTEM KILL SESSION"_qs).size(), 1);
    QCOMPARE(messages.texts.size(), 2);
    QVERIFY(messages.texts[1].contains(u"ORA-00030"_qs));
    QVERIFY(!dba->dbsTrace()->Connected());
}

void TestFrmSession::traceSwitchWritesTheSessionsStatements()
{
    qint32 otherSid = 0;
    TfrmObject *other = scott(&otherSid);
    // The trace path is mapped from the alias to the server's user_dump_dest with a trailing
    // slash, so GetTraceFileName can build the full file name from it.
    const QString udump = rowsOf(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'user_dump_dest'"_qs).value(0);
    Settings().TrcOption.Path = {QString::fromLatin1(FrmsessionAlias) + u"="_qs + udump + u"/"_qs};
    TfrmSession *s = open(dba);
    selectSession(s, otherSid);
    const QString serial = s->lstSession->selectedItems().first()->text(7);
    RecordedMessages messages;
    s->actTraceOn->trigger();
    other->OpenQuery(u"SELECT EMPNO FROM EMP WHERE EMPNO > 0"_qs)->Close();
    s->actTraceOff->trigger();
    other->OpenQuery(u"SELECT DNAME FROM DEPT"_qs)->Close();
    // Each switch announces itself in one message.
    QCOMPARE(messages.texts, (QStringList{u"トレースを開始しました。"_qs, u"トレースを終了しました。"_qs}));
    // The file the program names for the session is the one the server wrote.
    const QString path = dba->GetTraceFileName(QString::number(otherSid), serial);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QString text = QString::fromUtf8(file.readAll());
    // The file must hold the SID.SERIAL# header and the query run while tracing was on, and must
    // not hold the DEPT query run after tracing was off.
    QVERIFY(text.contains(u"*** SESSION ID:("_qs + QString::number(otherSid) + u"."_qs + serial + u")"_qs));
    QVERIFY(text.contains(u"PARSING IN CURSOR"_qs));
    QVERIFY(text.contains(u"\nSELECT EMPNO FROM EMP WHERE EMPNO > 0\nEND OF STMT\n"_qs));
    QVERIFY(!text.contains(u"DEPT"_qs));
}

void TestFrmSession::userWithoutPrivilegeRetriesOnTheTraceConnection()
{
    TfrmObject *watcher = TfrmObject::Create(main.get(), 0, u"w"_qs, u"watcher"_qs, QString::fromLatin1(FrmsessionAlias));
    qint32 otherSid = 0;
    TfrmObject *other = scott(&otherSid);
    TfrmSession *s = open(watcher);
    selectSession(s, otherSid);
    Control(sim, std::string("journal.clear alias=") + FrmsessionAlias);
    RecordedMessages messages;
    // Answers Yes to the kill question.
    messages.button = IDYES;
    s->actTraceOn->trigger();
    QCOMPARE(messages.texts, QStringList{u"トレースを開始しました。"_qs});
    s->actKill->trigger();
    QCOMPARE(codeOf(other, u"SELECT 1 FROM DUAL"_qs), 28);
    // Each statement went twice: refused on the main connection, then run
    // as SYSDBA; the trace connection is closed again.
    const QStringList journal = Journal(sim, FrmsessionAlias);
    // Each statement appears twice: once refused on the main connection and once run on the trace
    // connection.
    QCOMPARE(journal.filter(u"SET_SQL_TRACE_IN_SESSION"_qs).size(), 2);
    QCOMPARE(journal.filter(u"ALTER SYSTEM KILL SESSION"_qs).size(), 2);
    QVERIFY(!watcher->dbsTrace()->Connected());
}

void TestFrmSession::joinedQueriesOfOtherReleases()
{
    // 11g reads the pages through joins, 9i and 10g one view at a time.
    const char *const alias = "S11107";
    CreateInstance(sim, alias, "11.1.0.7");
    Exec(sim, alias, "SCOTT", "CREATE TABLE EMP (EMPNO NUMBER, ENAME VARCHAR2(20))");
    TfrmObject *dba11 = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(alias));
    TfrmObject *other = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(alias));
    other->OpenQuery(u"SELECT ENAME FROM EMP WHERE EMPNO = 1"_qs);
    const qint32 otherSid =
        rowsOf(dba11, u"SELECT MAX(SID) FROM V$SESSION WHERE USERNAME = 'SCOTT'"_qs).value(0).toInt();
    Control(sim, std::string("journal.clear alias=") + alias);
    TfrmSession *s = open(dba11);
    selectSession(s, otherSid);
    // A statistic row with number 0 shows that the statistics page loaded.
    QVERIFY(rowOf(s->lstStat, u"   0"_qs));
    s->pagSession->setCurrentWidget(s->tabCursor);
    QVERIFY(captions(s->lstCursor).contains(u"SELECT ENAME FROM EMP WHERE EMPNO = 1"_qs));
    s->pagSession->setCurrentWidget(s->tabAccess);
    QVERIFY(rowOf(s->lstAccess, u"EMP"_qs));
    const QStringList journal = Journal(sim, alias);
    // Statistics come from one join that names each statistic, with no lookup per statistic, and
    // cursors and accessed objects each come from one joined query.
    QVERIFY(journal.contains(u"SELECT A.STATISTIC#, B.CLASS, B.NAME, A.VALUE FROM V$SESSTAT A, V$STATNAME B WHERE "
                             "A.SID = :SID AND A.STATISTIC# = B.STATISTIC#"_qs));
    QVERIFY(journal.filter(u"FROM V$OPEN_CURSOR A, V$SQLTEXT B"_qs).size() == 1);
    QVERIFY(journal.filter(u"V$STATNAME WHERE STATISTIC# = :STATISTIC#"_qs).isEmpty());
    QVERIFY(journal.filter(u"FROM V$ACCESS A, ALL_OBJECTS B"_qs).size() == 1);
}

void TestFrmSession::monitorsSayTheirSessionIsGone_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("session monitor") << u"TfrmSession"_qs;
    QTest::newRow("lock monitor") << u"TfrmLock"_qs;
}

void TestFrmSession::monitorsSayTheirSessionIsGone()
{
    QFETCH(QString, window);
    // The monitor's own logon, killed by another session while it is open.
    TfrmObject *own = LogonDba(main.get(), FrmsessionAlias);
    const QString sid = QString::number(own->OwnSID);
    const QString serial = rowsOf(dba, u"SELECT SERIAL# FROM V$SESSION WHERE SID = :S"_qs, {sid}).value(0);
    QVERIFY(!serial.isEmpty());
    // Both monitor windows are reached as TvnToolForm for Reload.
    auto *monitor = qobject_cast<TvnToolForm *>(main->OpenWindow(window, own));
    QVERIFY(monitor);
    // The kill is issued straight through the simulator as SYSTEMX, outside any window.
    Exec(sim, FrmsessionAlias, "SYSTEMX", ("ALTER SYSTEM KILL SESSION '" + sid + "," + serial + "'").toStdString());
    // Told once a reload, as gone and with the server's words: first that it
    // was killed, then that it is not logged on. No word of privileges.
    QString said;
    for (const QString &code : {u"ORA-00028"_qs, u"ORA-01012"_qs}) {
        RecordedMessages messages;
        monitor->Reload(nullptr);
        // Each reload gives exactly one message: the first carries ORA-00028 and the second
        // ORA-01012.
        QCOMPARE(messages.texts.size(), 1);
        said = messages.texts.first();
        QVERIFY2(said.startsWith(u"データベースとの接続が切れている為、情報を表示する事が出来ません。"_qs), qPrintable(said));
        QVERIFY2(said.contains(code), qPrintable(said));
    }
    // The message box is pictured for the session monitor row only.
    if (window == u"TfrmSession"_qs)
        QVERIFY(ShootMessageBox(said, MB_OK | MB_ICONWARNING, "tst_frmsession_gone.png"));
}

void TestFrmSession::mainWindowActionsOpenTheMonitors()
{
    main->cmbDBNameChange();
    const std::tuple<const char *, const char *, QString> cases[] = {
        {"actAdminSession", "vn::TfrmSession", u"セッション情報 - "_qs},
        {"actAdminLock", "vn::TfrmLock", u"ロック情報 - "_qs}};
    for (const auto &[action, cls, title] : cases) {
        QAction *act = main->findChild<QAction *>(QString::fromLatin1(action));
        QVERIFY(act);
        QVERIFY(act->isEnabled());
        act->trigger();
        // Each action opens its window, which is then found by class name and by a title that ends
        // with the connection key.
        QVERIFY(main->FindChildForm(cls, title + dba->ConnectionKey(), false));
    }
}

void TestFrmSession::screenshot()
{
    qint32 otherSid = 0;
    TfrmObject *other = scott(&otherSid);
    // Japanese data and an open transaction give the picture content in every page.
    other->ExecSQL(u"UPDATE EMP SET ENAME = '経理担当' WHERE EMPNO = 1"_qs);
    other->OpenQuery(u"SELECT ENAME, '受注明細' FROM EMP"_qs);
    main->resize(1100, 760);
    TfrmSession *s = open(dba);
    s->btnBG->click();
    selectSession(s, otherSid);
    s->pagSession->setCurrentWidget(s->tabCursor);
    QWidget *frame = s->parentWidget() ? s->parentWidget() : s;
    frame->resize(1000, 560);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmsession.png"_qs;
    QVERIFY(s->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
    // Ends scott's open transaction.
    other->ExecSQL(u"ROLLBACK"_qs);
}

QTEST_MAIN(TestFrmSession)
#include "tst_frmsession.moc"
