// What the administration editors must not lose, against the simulator and
// read back through a second session: users, roles and profiles compiled
// from their source page are changed where they stand (object privileges,
// holders, passwords and assigned users stay; a refused line drops
// nothing), a tablespace is re-created only when nothing is stored in it
// and keeps its users' quotas and its online state, a job's next date goes
// back in the form it is shown, and the recycle bin restores the chosen
// version and empties what it promised.
#include "adminfixture.h"

#include "../../editors/editorwindow.h"
#include "admin/fdustbox.h"
#include "admin/fjob.h"
#include "admin/fprofile.h"
#include "admin/frole.h"
#include "admin/ftbs.h"
#include "admin/fuser.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "sqltext/vnmemo.h"

#include <QTabWidget>
#include <QTreeWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;
using actiontest::qid;

namespace
{

const char *const AdminkeepAlias = "K10204";

} // namespace

class TestAdminKeep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void userFromItsSourceKeepsWhatItHolds_data();
    void userFromItsSourceKeepsWhatItHolds();
    void userSourceRefusedLosesNothing();
    void roleFromItsSourceKeepsItsHolders_data();
    void roleFromItsSourceKeepsItsHolders();
    void profileFromItsSourceIsAltered();
    void tablespaceHoldingATableIsNotRecreated();
    void tablespaceRecreatedKeepsQuotas();
    void tablespaceFailedRecreateComesBackOnline();
    void jobNextDateGoesBackAsShown();
    void recycleBinRestoresTheChosenVersion();
    void recycleBinEmptiedAsPromised();

private:
    template <class Window>
    Window *open(const QString &cls, const QString &name, int page = 0)
    {
        TvnWindowArgs args;
        args.Name = name;
        args.Page = page;
        return qobject_cast<Window *>(main->OpenWindow(cls, dba, args));
    }
    static QStringList compileYes(TvnObjectEditor *e) { return editortest::CompileEditor(e, IDYES); }
    // Compiles on the source page as it was loaded.
    QStringList compileSource(TvnObjectEditor *e)
    {
        e->pagObject->setCurrentWidget(e->tabSource);
        return editortest::CompileEditor(e);
    }
    // KEEP_TS, empty, with quotas of HR and SCOTT, on its source page.
    TfrmTBS *openEmptyTablespace();
    void quietly(const QString &sql)
    {
        try {
            dba->ExecSQL(sql);
        } catch (const std::exception &) {
        }
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    TfrmObject *other = nullptr;
};

void TestAdminKeep::initTestCase()
{
    main = StartAdminTest(sim, AdminkeepAlias);
}

void TestAdminKeep::init()
{
    dba = LogonDba(main.get(), AdminkeepAlias);
    other = LogonDba(main.get(), AdminkeepAlias);
}

void TestAdminKeep::cleanup()
{
    closeAllWindows(main.get());
    dba = LogonDba(main.get(), AdminkeepAlias);
    for (const char *sql : {"DROP USER KEEPER CASCADE", "DROP USER \"Keeper Mixed\" CASCADE",
                            "DROP USER 保管者 CASCADE", "DROP ROLE HOLDERS", "DROP ROLE \"Holders Mixed\"",
                            "DROP PROFILE KEEP_P", "DROP TABLESPACE KEEP_TS INCLUDING CONTENTS",
                            "DROP TABLESPACE KEEP_FULL INCLUDING CONTENTS", "DROP TABLE SCOTT.BIN_T PURGE",
                            "DROP TABLE HR.BIN_H PURGE", "PURGE DBA_RECYCLEBIN"})
        quietly(QString::fromUtf8(sql));
    try {
        Exec(sim, AdminkeepAlias, "SYS", "PURGE DBA_RECYCLEBIN");
    } catch (const std::exception &) {
    }
    closeAllWindows(main.get());
}

void TestAdminKeep::userFromItsSourceKeepsWhatItHolds_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("upper") << u"KEEPER"_qs;
    QTest::newRow("mixed and blank") << u"Keeper Mixed"_qs;
    QTest::newRow("japanese") << u"保管者"_qs;
}

void TestAdminKeep::userFromItsSourceKeepsWhatItHolds()
{
    QFETCH(QString, user);
    dba->ExecSQL(u"CREATE USER "_qs + qid(user) + u" IDENTIFIED BY \"Pw1\" DEFAULT TABLESPACE USERS"_qs);
    dba->ExecSQL(u"GRANT CREATE SESSION TO "_qs + qid(user));
    dba->ExecSQL(u"GRANT SELECT ON SCOTT.EMP TO "_qs + qid(user));
    auto *e = open<TfrmUser>(u"TfrmUser"_qs, user);
    QVERIFY(e);
    Control(sim, std::string("journal.clear alias=") + AdminkeepAlias);
    QCOMPARE(compileSource(e), QStringList{});
    const QStringList ran = Statements(sim, AdminkeepAlias);
    QVERIFY2(ran.filter(u"DROP USER"_qs).isEmpty(), qPrintable(ran.join(u"; "_qs)));
    QVERIFY2(!ran.filter(u"ALTER USER "_qs + qid(user)).isEmpty(), qPrintable(ran.join(u"; "_qs)));
    // The object privilege, the system privilege and the password stay.
    QCOMPARE(rowsOf(other, u"SELECT OWNER, TABLE_NAME, PRIVILEGE FROM DBA_TAB_PRIVS WHERE GRANTEE = :U"_qs, {user}),
             QStringList{u"SCOTT|EMP|SELECT"_qs});
    QCOMPARE(logonCode(main.get(), AdminkeepAlias, qid(user), u"Pw1"_qs), 0);
}

void TestAdminKeep::userSourceRefusedLosesNothing()
{
    dba->ExecSQL(u"CREATE USER KEEPER IDENTIFIED BY \"Pw1\""_qs);
    dba->ExecSQL(u"GRANT CREATE SESSION TO KEEPER"_qs);
    dba->ExecSQL(u"GRANT SELECT ON SCOTT.EMP TO KEEPER"_qs);
    auto *e = open<TfrmUser>(u"TfrmUser"_qs, u"KEEPER"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    // A new password and a line the server refuses.
    QString text = e->txtSource->text();
    text.replace(QRegularExpression(u"IDENTIFIED BY *"_qs), u"IDENTIFIED BY \"Pw2\""_qs);
    text.replace(QRegularExpression(u"DEFAULT TABLESPACE [A-Z]+"_qs), u"DEFAULT TABLESPACE NO_SUCH_TS"_qs);
    e->txtSource->setText(text);
    const QStringList shown = editortest::CompileEditor(e);
    QVERIFY2(shown.join(u'\n').contains(u"ORA-00959"_qs), qPrintable(shown.join(u'\n') + u"\n--\n"_qs + text));
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_USERS WHERE USERNAME = 'KEEPER'"_qs), QStringList{u"1"_qs});
    QCOMPARE(rowsOf(other, u"SELECT TABLE_NAME FROM DBA_TAB_PRIVS WHERE GRANTEE = 'KEEPER'"_qs),
             QStringList{u"EMP"_qs});
    QCOMPARE(logonCode(main.get(), AdminkeepAlias, u"KEEPER"_qs, u"Pw1"_qs), 0);
}

void TestAdminKeep::roleFromItsSourceKeepsItsHolders_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("upper") << u"HOLDERS"_qs;
    QTest::newRow("mixed and blank") << u"Holders Mixed"_qs;
}

void TestAdminKeep::roleFromItsSourceKeepsItsHolders()
{
    QFETCH(QString, role);
    dba->ExecSQL(u"CREATE ROLE "_qs + qid(role));
    dba->ExecSQL(u"GRANT CREATE VIEW TO "_qs + qid(role));
    dba->ExecSQL(u"GRANT SELECT ON SCOTT.DEPT TO "_qs + qid(role));
    dba->ExecSQL(u"GRANT "_qs + qid(role) + u" TO SCOTT"_qs);
    dba->ExecSQL(u"GRANT "_qs + qid(role) + u" TO HR WITH ADMIN OPTION"_qs);
    auto *e = open<TfrmRole>(u"TfrmRole"_qs, role);
    QVERIFY(e);
    QCOMPARE(compileSource(e), QStringList{});
    QCOMPARE(rowsOf(other, u"SELECT GRANTEE, ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTED_ROLE = :R AND "
                           "GRANTEE IN ('SCOTT', 'HR') ORDER BY GRANTEE"_qs,
                    {role}),
             (QStringList{u"HR|YES"_qs, u"SCOTT|NO"_qs}));
    QCOMPARE(rowsOf(other, u"SELECT TABLE_NAME FROM DBA_TAB_PRIVS WHERE GRANTEE = :R"_qs, {role}),
             QStringList{u"DEPT"_qs});
}

void TestAdminKeep::profileFromItsSourceIsAltered()
{
    dba->ExecSQL(u"CREATE PROFILE KEEP_P LIMIT SESSIONS_PER_USER 3"_qs);
    dba->ExecSQL(u"CREATE USER KEEPER IDENTIFIED BY \"Pw1\" PROFILE KEEP_P"_qs);
    auto *e = open<TfrmProfile>(u"TfrmProfile"_qs, u"KEEP_P"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QString text = e->txtSource->text();
    QVERIFY2(text.contains(u"SESSIONS_PER_USER 3"_qs), qPrintable(text));
    e->txtSource->setText(text.replace(u"SESSIONS_PER_USER 3"_qs, u"SESSIONS_PER_USER 5"_qs));
    QCOMPARE(editortest::CompileEditor(e), QStringList{});
    QCOMPARE(rowsOf(other, u"SELECT LIMIT FROM DBA_PROFILES WHERE PROFILE = 'KEEP_P' AND RESOURCE_NAME = "
                           "'SESSIONS_PER_USER'"_qs),
             QStringList{u"5"_qs});
    QCOMPARE(rowsOf(other, u"SELECT PROFILE FROM DBA_USERS WHERE USERNAME = 'KEEPER'"_qs), QStringList{u"KEEP_P"_qs});
}

void TestAdminKeep::tablespaceHoldingATableIsNotRecreated()
{
    dba->ExecSQL(u"CREATE TABLESPACE KEEP_FULL DATAFILE 'keep_full.dbf' SIZE 10M"_qs);
    dba->ExecSQL(u"CREATE TABLE SCOTT.IN_FULL (ID NUMBER) TABLESPACE KEEP_FULL"_qs);
    dba->ExecSQL(u"INSERT INTO SCOTT.IN_FULL VALUES (7)"_qs);
    dba->ExecSQL(u"COMMIT"_qs);
    auto *e = open<TfrmTBS>(u"TfrmTBS"_qs, u"KEEP_FULL"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QCOMPARE(editortest::CompileEditor(e),
             QStringList{u"表領域にオブジェクトが格納されているため、作り直すことができません。"_qs});
    QCOMPARE(rowsOf(other, u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'KEEP_FULL'"_qs),
             QStringList{u"ONLINE"_qs});
    QCOMPARE(rowsOf(other, u"SELECT ID FROM SCOTT.IN_FULL"_qs), QStringList{u"7"_qs});
}

TfrmTBS *TestAdminKeep::openEmptyTablespace()
{
    dba->ExecSQL(u"CREATE TABLESPACE KEEP_TS DATAFILE 'keep_ts.dbf' SIZE 10M"_qs);
    dba->ExecSQL(u"ALTER USER HR QUOTA 1M ON KEEP_TS"_qs);
    dba->ExecSQL(u"ALTER USER SCOTT QUOTA UNLIMITED ON KEEP_TS"_qs);
    return open<TfrmTBS>(u"TfrmTBS"_qs, u"KEEP_TS"_qs, TvnObjectEditor::pageSource);
}

void TestAdminKeep::tablespaceRecreatedKeepsQuotas()
{
    TfrmTBS *e = openEmptyTablespace();
    QVERIFY(e);
    QCOMPARE(compileYes(e), QStringList{u"表領域を削除して作り直します。よろしいですか？"_qs});
    QCOMPARE(rowsOf(other, u"SELECT USERNAME, MAX_BYTES FROM DBA_TS_QUOTAS WHERE TABLESPACE_NAME = 'KEEP_TS' "
                           "ORDER BY USERNAME"_qs),
             (QStringList{u"HR|1048576"_qs, u"SCOTT|-1"_qs}));
    QCOMPARE(rowsOf(other, u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'KEEP_TS'"_qs),
             QStringList{u"ONLINE"_qs});
}

void TestAdminKeep::tablespaceFailedRecreateComesBackOnline()
{
    TfrmTBS *e = openEmptyTablespace();
    QVERIFY(e);
    // A text the server refuses after the drop: the tablespace is made
    // again as it was.
    e->txtSource->setText(e->txtSource->text().replace(u"DATAFILE"_qs, u"DATAFILES"_qs));
    const QStringList shown = compileYes(e);
    QVERIFY2(shown.contains(u"オブジェクトを作成できなかったため、変更前の定義で作成し直しました。"_qs),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(rowsOf(other, u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = 'KEEP_TS'"_qs),
             QStringList{u"ONLINE"_qs});
    QCOMPARE(rowsOf(other, u"SELECT USERNAME FROM DBA_TS_QUOTAS WHERE TABLESPACE_NAME = 'KEEP_TS' ORDER BY 1"_qs),
             (QStringList{u"HR"_qs, u"SCOTT"_qs}));
}

void TestAdminKeep::jobNextDateGoesBackAsShown()
{
    dba->ExecSQL(u"DECLARE J BINARY_INTEGER; BEGIN DBMS_JOB.SUBMIT(J, 'NULL;', "
                 "TO_DATE('2030/12/16 19:19:12', 'YYYY/MM/DD HH24:MI:SS'), NULL); END;"_qs);
    dba->ExecSQL(u"COMMIT"_qs);
    const QString job = rowsOf(other, u"SELECT JOB FROM DBA_JOBS"_qs).value(0);
    TvnWindowArgs args;
    args.Name = job;
    auto *j = qobject_cast<TfrmJob *>(main->OpenWindow(u"TfrmJob"_qs, dba, args));
    QVERIFY(j);
    QCOMPARE(j->txtNextDate->text(), u"2030/12/16 19:19:12"_qs);
    j->txtNextDate->setText(u"2031/01/02 03:04:05"_qs);
    {
        actiontest::Answers answers;
        j->actCompile->trigger();
        QCOMPARE(answers.texts(), QStringList{u"コンパイルが終了しました。"_qs});
    }
    dba->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(rowsOf(other, u"SELECT TO_CHAR(NEXT_DATE, 'YYYY-MM-DD HH24:MI:SS') FROM DBA_JOBS WHERE JOB = "_qs + job),
             QStringList{u"2031-01-02 03:04:05"_qs});
    QCOMPARE(j->txtNextDate->text(), u"2031/01/02 03:04:05"_qs);
    dba->ExecSQL(u"BEGIN DBMS_JOB.REMOVE("_qs + job + u"); END;"_qs);
    dba->ExecSQL(u"COMMIT"_qs);
}

void TestAdminKeep::recycleBinRestoresTheChosenVersion()
{
    // Two dropped versions of one table; the older is chosen.
    for (const char *row : {"'older'", "'newer'"}) {
        Exec(sim, AdminkeepAlias, "SCOTT", "CREATE TABLE BIN_T (V VARCHAR2(10))");
        Exec(sim, AdminkeepAlias, "SCOTT", std::string("INSERT INTO BIN_T VALUES (") + row + ")");
        Exec(sim, AdminkeepAlias, "SCOTT", "COMMIT");
        Exec(sim, AdminkeepAlias, "SCOTT", "DROP TABLE BIN_T");
        // The drop times tell the versions apart.
        QTest::qWait(1100);
    }
    const QString older = rowsOf(other, u"SELECT OBJECT_NAME FROM DBA_RECYCLEBIN WHERE ORIGINAL_NAME = 'BIN_T' "
                                         "ORDER BY DROPTIME, OBJECT_NAME"_qs)
                              .value(0);
    auto *b = qobject_cast<TfrmDustBox *>(main->OpenWindow(u"TfrmDustBox"_qs, dba));
    QVERIFY(b);
    QTreeWidgetItem *chosen = nullptr;
    for (int i = 0; i < b->lstDustBox->topLevelItemCount(); ++i)
        if (b->lstDustBox->topLevelItem(i)->text(2) == older)
            chosen = b->lstDustBox->topLevelItem(i);
    QVERIFY(chosen);
    b->lstDustBox->clearSelection();
    chosen->setSelected(true);
    {
        actiontest::Answers answers;
        b->actFlashBack->trigger();
        QCOMPARE(answers.texts().last(), u"オブジェクトが復元されました。"_qs);
    }
    QCOMPARE(rowsOf(other, u"SELECT V FROM SCOTT.BIN_T"_qs), QStringList{u"older"_qs});
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_RECYCLEBIN WHERE ORIGINAL_NAME = 'BIN_T'"_qs),
             QStringList{u"1"_qs});
}

void TestAdminKeep::recycleBinEmptiedAsPromised()
{
    Exec(sim, AdminkeepAlias, "SCOTT", "CREATE TABLE BIN_T (V VARCHAR2(10))");
    Exec(sim, AdminkeepAlias, "SCOTT", "CREATE INDEX BIN_T_V ON BIN_T (V)");
    Exec(sim, AdminkeepAlias, "SCOTT", "DROP TABLE BIN_T");
    Exec(sim, AdminkeepAlias, "HR", "CREATE TABLE BIN_H (V VARCHAR2(10))");
    Exec(sim, AdminkeepAlias, "HR", "DROP TABLE BIN_H");
    auto *b = qobject_cast<TfrmDustBox *>(main->OpenWindow(u"TfrmDustBox"_qs, dba));
    QVERIFY(b);
    QVERIFY(b->lstDustBox->topLevelItemCount() >= 3);
    {
        actiontest::Answers answers;
        b->actAllPurge->trigger();
        QCOMPARE(answers.texts(), (QStringList{u"ごみ箱にあるオブジェクトをすべて削除します。よろしいですか？"_qs,
                                               u"オブジェクトが削除されました。"_qs}));
    }
    QCOMPARE(b->lstDustBox->topLevelItemCount(), 0);
    QCOMPARE(rowsOf(other, u"SELECT COUNT(*) FROM DBA_RECYCLEBIN"_qs), QStringList{u"0"_qs});
}

QTEST_MAIN(TestAdminKeep)
#include "tst_adminkeep.moc"
