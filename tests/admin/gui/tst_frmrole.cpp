// The role editor against the simulator: roles made with each way of
// enabling them, a password role that keeps its password through a change
// that does not type one and then asks the new one of SET ROLE, grants to the role reaching its
// holders, lower-case and Japanese names, and the drop.
#include "adminfixture.h"

#include "admin/frole.h"
#include "sqltext/vnmemo.h"

#include <QRadioButton>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// All role cases run against this simulator alias.
const char *const FrmroleAlias = "R10204";

} // namespace

// The main window is shared, each case gets a fresh dba logon, and cleanup only closes windows, so
// each case drops the roles and users it makes itself.
class TestFrmRole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createThenSwitchToExternal_data();
    void createThenSwitchToExternal();
    void passwordRoleKeepsAnUneditedPassword();
    void grantedPrivilegeReachesTheHolder();

private:
    TfrmRole *open(TfrmObject *w, const QString &name)
    {
        // Opens the editor on the session w; an empty name opens it for a new role.
        return OpenAdmin<TfrmRole>(main.get(), u"TfrmRole"_qs, w, name);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmRole::initTestCase()
{
    main = StartAdminTest(sim, FrmroleAlias);
}

void TestFrmRole::init()
{
    dba = LogonDba(main.get(), FrmroleAlias);
}

void TestFrmRole::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmRole::createThenSwitchToExternal_data()
{
    // Columns: the name as typed, the UserLowerName option, the name the dictionary stores, and
    // the form it takes in the DDL. The lower-case name must be quoted to stay lower-case, and the
    // Japanese name is quoted even with the option off.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("lowerName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("upper") << u"clerks"_qs << false << u"CLERKS"_qs << u"CLERKS"_qs;
    QTest::newRow("lower case kept") << u"clerks"_qs << true << u"clerks"_qs << u"\"clerks\""_qs;
    QTest::newRow("japanese") << u"経理"_qs << false << u"経理"_qs << u"\"経理\""_qs;
}

void TestFrmRole::createThenSwitchToExternal()
{
    QFETCH(QString, typed);
    QFETCH(bool, lowerName);
    QFETCH(QString, stored);
    QFETCH(QString, quoted);
    // Set on every row, so one row's setting never carries into the next.
    Settings().Option.UserLowerName = lowerName;
    actiontest::Answers answers;
    TfrmRole *e = open(dba, QString());
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"ROLE - 新規"_qs);
    // A new role starts with no password, and the password box is disabled.
    QVERIFY(e->rdoPassNo->isChecked());
    QVERIFY(!e->txtPassword1->isEnabled());
    typeInto(e->txtName, typed);
    // Column 0 grants CREATE VIEW and column 1 adds the admin option, which gives WITH ADMIN
    // OPTION.
    clickBox(e->fraGrants->chkSys, u"CREATE VIEW"_qs, 0);
    clickBox(e->fraGrants->chkSys, u"CREATE VIEW"_qs, 1);
    Control(sim, std::string("journal.clear alias=") + FrmroleAlias);
    e->actCompile->trigger();
    QVERIFY2(answers.shown.isEmpty(), qPrintable(answers.texts().join(u'|')));
    QCOMPARE(ddlOf(Statements(sim, FrmroleAlias), stored),
             (QStringList{u"CREATE ROLE "_qs + quoted + u"\nNOT IDENTIFIED"_qs,
                          u"GRANT CREATE VIEW TO "_qs + quoted + u" WITH ADMIN OPTION"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT PASSWORD_REQUIRED FROM DBA_ROLES WHERE ROLE = :N"_qs, {stored}),
             QStringList{u"NO"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT PRIVILEGE, ADMIN_OPTION FROM DBA_SYS_PRIVS WHERE GRANTEE = :N"_qs, {stored}),
             QStringList{u"CREATE VIEW|YES"_qs});
    // The title now uses the stored name together with the alias.
    QCOMPARE(e->windowTitle(), u"ROLE - "_qs + stored + u" @ "_qs + QLatin1String(FrmroleAlias));
    // Switching to external sends one ALTER ROLE and nothing more; the grants have not changed, so
    // no GRANT or REVOKE is sent.
    e->rdoExternally->click();
    Control(sim, std::string("journal.clear alias=") + FrmroleAlias);
    e->actCompile->trigger();
    QCOMPARE(ddlOf(Statements(sim, FrmroleAlias), stored),
             QStringList{u"ALTER ROLE "_qs + quoted + u"\nIDENTIFIED EXTERNALLY"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT PASSWORD_REQUIRED FROM DBA_ROLES WHERE ROLE = :N"_qs, {stored}),
             QStringList{u"EXTERNAL"_qs});
    // The drop asks without CASCADE and closes the window.
    QPointer<TfrmRole> alive(e);
    e->actDelete->trigger();
    // The last question carries no check box captions, so no CASCADE choice is offered for a role.
    QVERIFY(answers.shown.last().checkCaptions.isEmpty());
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(rowsOf(dba, u"SELECT 1 FROM DBA_ROLES WHERE ROLE = :N"_qs, {stored}).isEmpty());
}

void TestFrmRole::passwordRoleKeepsAnUneditedPassword()
{
    // The role has a password and scott holds it, so SET ROLE can show which password is in force.
    dba->ExecSQL(u"CREATE ROLE guarded IDENTIFIED BY first"_qs);
    dba->ExecSQL(u"GRANT guarded TO scott"_qs);
    TfrmRole *e = open(dba, u"GUARDED"_qs);
    QVERIFY(e);
    QVERIFY(e->rdoPassYes->isChecked());
    QVERIFY(e->txtPassword1->isEnabled());
    // A privilege more, the password untouched: the grant alone runs.
    clickBox(e->fraGrants->chkSys, u"CREATE SYNONYM"_qs, 0);
    {
        actiontest::Answers answers;
        Control(sim, std::string("journal.clear alias=") + FrmroleAlias);
        e->actCompile->trigger();
        // No message: untouched password boxes are not required to be typed again.
        QCOMPARE(answers.texts(), QStringList());
        QCOMPARE(ddlOf(Statements(sim, FrmroleAlias), u"GUARDED"_qs),
                 QStringList{u"GRANT CREATE SYNONYM TO GUARDED"_qs});
    }
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmroleAlias));
    // SET ROLE with the first password still works, so the grant compile left the password alone.
    scott->ExecSQL(u"SET ROLE guarded IDENTIFIED BY first"_qs);
    // A password typed in one box only is refused; typed twice it is set.
    typeInto(e->txtPassword1, u"second"_qs);
    {
        actiontest::Answers answers;
        e->actCompile->trigger();
        QCOMPARE(answers.texts(), QStringList{u"パスワードを入力して下さい。"_qs});
    }
    typeInto(e->txtPassword2, u"second"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmroleAlias);
    e->actCompile->trigger();
    const QStringList ddl = ddlOf(Statements(sim, FrmroleAlias), u"GUARDED"_qs);
    QCOMPARE(ddl.size(), 1);
    // The statement carries IDENTIFIED BY but no SECOND, so the password is not upper-cased the
    // way names are; the SET ROLE with second below confirms it.
    QVERIFY2(ddl[0].startsWith(u"ALTER ROLE GUARDED\nIDENTIFIED BY "_qs), qPrintable(ddl[0]));
    QVERIFY2(!ddl[0].contains(u"SECOND"_qs), qPrintable(ddl[0]));
    // What a holder of the role now meets at SET ROLE.
    QVERIFY_THROWS_EXCEPTION(std::exception, scott->ExecSQL(u"SET ROLE guarded IDENTIFIED BY first"_qs));
    scott->ExecSQL(u"SET ROLE guarded IDENTIFIED BY second"_qs);
    // A role that takes a password now needs one typed.
    dba->ExecSQL(u"CREATE ROLE opened NOT IDENTIFIED"_qs);
    TfrmRole *o = open(dba, u"OPENED"_qs);
    QVERIFY(o);
    o->rdoPassYes->click();
    {
        actiontest::Answers answers;
        o->actCompile->trigger();
        QCOMPARE(answers.texts(), QStringList{u"パスワードを入力して下さい。"_qs});
    }
    // The refused edit is marked unchanged, so it does not count as pending when the window is
    // closed at cleanup.
    o->SetChanged(false);
    // The source page shows where the password goes, without it.
    e->pagObject->setCurrentWidget(e->tabSource);
    // The source page shows IDENTIFIED BY followed by blanks where the password would go.
    QVERIFY2(e->txtSource->text().startsWith(u"CREATE ROLE GUARDED\nIDENTIFIED BY           \n/"_qs),
             qPrintable(e->txtSource->text()));
    // Dropped here because cleanup drops nothing.
    dba->ExecSQL(u"DROP ROLE guarded"_qs);
    dba->ExecSQL(u"DROP ROLE opened"_qs);
}

void TestFrmRole::grantedPrivilegeReachesTheHolder()
{
    dba->ExecSQL(u"CREATE ROLE makers"_qs);
    dba->ExecSQL(u"CREATE USER maker IDENTIFIED BY m"_qs);
    dba->ExecSQL(u"GRANT CREATE SESSION, makers TO maker"_qs);
    // The quota makes a refused CREATE TABLE a matter of privilege only.
    dba->ExecSQL(u"ALTER USER maker QUOTA UNLIMITED ON USERS"_qs);
    // A return of 0 means the new user can log on.
    QCOMPARE(logonCode(main.get(), FrmroleAlias, u"maker"_qs, u"m"_qs), 0);
    TfrmObject *maker = TfrmObject::Create(main.get(), 0, u"m"_qs, u"maker"_qs, QString::fromLatin1(FrmroleAlias));
    // Before the role holds CREATE TABLE, maker's table is refused.
    QVERIFY_THROWS_EXCEPTION(std::exception, maker->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs));
    TfrmRole *e = open(dba, u"MAKERS"_qs);
    // Granted to the role in column 0; maker's open session can create the table straight away.
    clickBox(e->fraGrants->chkSys, u"CREATE TABLE"_qs, 0);
    e->actCompile->trigger();
    maker->ExecSQL(u"CREATE TABLE T1 (ID NUMBER)"_qs);
    // Revoked again, the next table is refused.
    clickBox(e->fraGrants->chkSys, u"CREATE TABLE"_qs, 0);
    e->actCompile->trigger();
    try {
        maker->ExecSQL(u"CREATE TABLE T2 (ID NUMBER)"_qs);
        QFAIL("the table was made");
    } catch (const std::exception &x) {
        // The failure must be ORA-01031, not some other error.
        QVERIFY2(QString::fromUtf8(x.what()).contains(u"ORA-01031"_qs), x.what());
    }
    // Maker's session window is removed through its parent frame first, because a user who is
    // still connected cannot be dropped.
    delete maker->parentWidget();
    dba->ExecSQL(u"DROP USER maker CASCADE"_qs);
    dba->ExecSQL(u"DROP ROLE makers"_qs);
}

QTEST_MAIN(TestFrmRole)
#include "tst_frmrole.moc"
