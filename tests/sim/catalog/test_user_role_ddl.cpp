// Users and roles as the administration windows change them: how a user or
// role is identified, the account marks of DBA_USERS, the password file,
// SET ROLE against role passwords, and the statements a plain user or a
// DBA not connected AS SYSDBA is refused.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class UserRoleDdlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        dba_ = dba();
    }
    Rows user(const std::string &name)
    {
        return query(*dba_, "SELECT password, account_status, external_name, NVL2(lock_date, 'L', '-'), "
                            "NVL2(expiry_date, 'E', '-') FROM dba_users WHERE username = :1",
                     {txt(name)});
    }
    std::unique_ptr<vnsim::Session> dba_;
};

struct IdentifyCase {
    const char *statement;
    const char *role;     // the role or user to look at
    const char *required; // DBA_ROLES.PASSWORD_REQUIRED, or DBA_USERS.PASSWORD for users
};

void PrintTo(const IdentifyCase &c, std::ostream *os) { *os << c.statement; }

class RoleIdentification : public UserRoleDdlTest, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(RoleIdentification, IsKeptAsStated)
{
    const IdentifyCase &c = GetParam();
    exec(*dba_, "CREATE ROLE changing");
    exec(*dba_, c.statement);
    const std::string role = c.role;
    if (role == "G1" || role == "E1")
        EXPECT_EQ(query(*dba_, "SELECT password FROM dba_users WHERE username = :1", {txt(role)}),
                  (Rows{{c.required}}));
    else
        EXPECT_EQ(query(*dba_, "SELECT password_required FROM dba_roles WHERE role = :1", {txt(role)}),
                  (Rows{{c.required}}));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RoleIdentification,
    ::testing::Values(IdentifyCase{"CREATE ROLE r1", "R1", "NO"},
                      IdentifyCase{"CREATE ROLE r1 NOT IDENTIFIED", "R1", "NO"},
                      IdentifyCase{"CREATE ROLE r1 IDENTIFIED BY pw", "R1", "YES"},
                      IdentifyCase{"CREATE ROLE r1 IDENTIFIED EXTERNALLY", "R1", "EXTERNAL"},
                      IdentifyCase{"CREATE ROLE r1 IDENTIFIED GLOBALLY", "R1", "GLOBAL"},
                      IdentifyCase{"ALTER ROLE changing IDENTIFIED EXTERNALLY", "CHANGING", "EXTERNAL"},
                      IdentifyCase{"ALTER ROLE changing IDENTIFIED GLOBALLY", "CHANGING", "GLOBAL"},
                      IdentifyCase{"ALTER ROLE changing IDENTIFIED BY secret", "CHANGING", "YES"},
                      IdentifyCase{"ALTER ROLE changing NOT IDENTIFIED", "CHANGING", "NO"},
                      IdentifyCase{"CREATE USER g1 IDENTIFIED GLOBALLY AS 'CN=g1,O=example'", "G1", "GLOBAL"},
                      IdentifyCase{"CREATE USER e1 IDENTIFIED EXTERNALLY", "E1", "EXTERNAL"}),
    [](const ::testing::TestParamInfo<IdentifyCase> &info) { return "Case" + std::to_string(info.index); });

TEST_F(UserRoleDdlTest, GlobalUserKeepsItsExternalNameAndCannotLogOnWithAPassword)
{
    exec(*dba_, "CREATE USER g1 IDENTIFIED GLOBALLY AS 'CN=g1,O=example'");
    exec(*dba_, "GRANT CREATE SESSION TO g1");
    EXPECT_EQ(user("G1"), (Rows{{"GLOBAL", "OPEN", "CN=g1,O=example", "-", "-"}}));
    EXPECT_THROW(vnsim::Session::logon(inst_, "g1", ""), vnsim::OraError);
    // Back to a password: the external name goes and the password works.
    exec(*dba_, "ALTER USER g1 IDENTIFIED BY back");
    EXPECT_EQ(user("G1")[0][2], "<null>");
    EXPECT_NO_THROW(vnsim::Session::logon(inst_, "g1", "back"));
}

TEST_F(UserRoleDdlTest, AlterRoleOfAMissingRoleAndByAPlainUser)
{
    EXPECT_EQ(errorOf(*dba_, "ALTER ROLE nothing NOT IDENTIFIED"), 1919);
    exec(*dba_, "CREATE ROLE guarded");
    auto plain = userWith("plain");
    EXPECT_EQ(errorOf(*plain, "ALTER ROLE guarded IDENTIFIED BY x"), 1031);
    EXPECT_EQ(query(*dba_, "SELECT password_required FROM dba_roles WHERE role = 'GUARDED'"), (Rows{{"NO"}}));
    // The holder WITH ADMIN OPTION may.
    exec(*dba_, "GRANT guarded TO plain WITH ADMIN OPTION");
    EXPECT_EQ(errorOf(*plain, "ALTER ROLE guarded IDENTIFIED BY x"), 0);
}

TEST_F(UserRoleDdlTest, AccountMarksFollowLockExpireAndUnlock)
{
    struct Step {
        const char *statement;
        Rows expected; // status, lock date set, expiry date set
    };
    const Step steps[] = {
        {"CREATE USER acc IDENTIFIED BY a", {{"OPEN", "-", "-"}}},
        {"ALTER USER acc ACCOUNT LOCK", {{"LOCKED", "L", "-"}}},
        {"ALTER USER acc PASSWORD EXPIRE", {{"EXPIRED & LOCKED", "L", "E"}}},
        {"ALTER USER acc ACCOUNT UNLOCK", {{"EXPIRED", "-", "E"}}},
        {"ALTER USER acc IDENTIFIED BY b", {{"OPEN", "-", "-"}}},
        {"ALTER USER acc PASSWORD EXPIRE ACCOUNT LOCK", {{"EXPIRED & LOCKED", "L", "E"}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.statement);
        exec(*dba_, s.statement);
        EXPECT_EQ(query(*dba_, "SELECT account_status, NVL2(lock_date, 'L', '-'), NVL2(expiry_date, 'E', '-') "
                               "FROM dba_users WHERE username = 'ACC'"),
                  s.expected);
    }
    exec(*dba_, "CREATE USER born IDENTIFIED BY a PASSWORD EXPIRE ACCOUNT LOCK");
    EXPECT_EQ(user("BORN")[0][1], "EXPIRED & LOCKED");
}

TEST_F(UserRoleDdlTest, PasswordFileListsSysdbaAndSysoperGrantedAsSysdba)
{
    inst_->exec("SYS", "ALTER USER sys IDENTIFIED BY change_on_install");
    auto sys = vnsim::Session::logon(inst_, "sys", "change_on_install", vnsim::LogonMode::SysDba);
    exec(*sys, "GRANT SYSDBA TO scott");
    exec(*sys, "GRANT SYSOPER TO system");
    EXPECT_EQ(query(*dba_, "SELECT username, sysdba, sysoper FROM v$pwfile_users ORDER BY 1"),
              (Rows{{"SCOTT", "TRUE", "FALSE"}, {"SYS", "TRUE", "TRUE"}, {"SYSTEM", "FALSE", "TRUE"}}));
    exec(*sys, "REVOKE SYSDBA FROM scott");
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*) FROM v$pwfile_users WHERE username = 'SCOTT'"), (Rows{{"0"}}));
}

TEST_F(UserRoleDdlTest, SysdbaGrantNeedsASysdbaConnection)
{
    // SYSTEM holds DBA, but is not connected AS SYSDBA.
    EXPECT_EQ(errorOf(*dba_, "GRANT SYSDBA TO scott"), 1031);
    EXPECT_EQ(errorOf(*dba_, "GRANT SYSOPER TO scott"), 1031);
    EXPECT_EQ(query(*dba_, "SELECT COUNT(*) FROM v$pwfile_users WHERE username = 'SCOTT'"), (Rows{{"0"}}));
}

TEST_F(UserRoleDdlTest, PlainUserIsRefusedTheAdministrationStatements)
{
    exec(*dba_, "CREATE ROLE some_role");
    exec(*dba_, "CREATE PROFILE some_profile LIMIT IDLE_TIME 5");
    auto plain = userWith("plain");
    for (const char *sql :
         {"CREATE USER x1 IDENTIFIED BY a", "ALTER USER scott ACCOUNT LOCK", "DROP USER scott", "CREATE ROLE x2",
          "ALTER ROLE some_role IDENTIFIED BY q", "ALTER ROLE some_role NOT IDENTIFIED", "DROP ROLE some_role",
          "CREATE PROFILE x3 LIMIT IDLE_TIME 3", "ALTER PROFILE some_profile LIMIT IDLE_TIME 3",
          "DROP PROFILE some_profile", "GRANT DBA TO plain", "REVOKE DBA FROM system", "GRANT SYSDBA TO plain",
          "ALTER USER scott QUOTA 1M ON USERS"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf(*plain, sql), 1031);
    }
}

TEST_F(UserRoleDdlTest, SetRoleChecksGrantAndPassword)
{
    exec(*dba_, "CREATE ROLE locked_role IDENTIFIED BY opensesame");
    exec(*dba_, "CREATE ROLE open_role");
    exec(*dba_, "CREATE ROLE other_role");
    exec(*dba_, "GRANT locked_role, open_role TO scott");
    auto s = scott();
    struct Case {
        const char *statement;
        int error;
    };
    const Case cases[] = {
        {"SET ROLE open_role", 0},
        {"SET ROLE locked_role", 1979},
        {"SET ROLE locked_role IDENTIFIED BY wrong", 1979},
        {"SET ROLE locked_role IDENTIFIED BY opensesame", 0},
        {"SET ROLE open_role, locked_role IDENTIFIED BY opensesame", 0},
        {"SET ROLE other_role", 1924},
        {"SET ROLE no_such_role", 1924},
        {"SET ROLE ALL", 0},
        {"SET ROLE ALL EXCEPT locked_role", 0},
        {"SET ROLE NONE", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(errorOf(*s, c.statement), c.error);
    }
}

TEST_F(UserRoleDdlTest, CaseSensitiveRolePasswordFromRelease11)
{
    // Before 11g passwords compare without regard to case.
    exec(*dba_, "CREATE ROLE pr IDENTIFIED BY \"Mixed\"");
    exec(*dba_, "GRANT pr TO scott");
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SET ROLE pr IDENTIFIED BY mixed"), 0);
}

} // namespace

namespace {

bool logsOn(const std::shared_ptr<vnsim::Instance> &inst, const std::string &user, const std::string &password)
{
    try {
        vnsim::Session::logon(inst, user, password);
        return true;
    } catch (const vnsim::OraError &) {
        return false;
    }
}

// GRANT ... TO user IDENTIFIED BY makes a user that does not exist, with the
// grants, or gives one that does the password; in one piece with the grant.
TEST_F(UserRoleDdlTest, GrantIdentifiedByMakesOrRepasswordsTheUser)
{
    exec(*dba_, "GRANT CONNECT, RESOURCE, UNLIMITED TABLESPACE TO made IDENTIFIED BY first");
    EXPECT_TRUE(logsOn(inst_, "made", "first"));
    EXPECT_EQ(query(*dba_, "SELECT granted_role FROM dba_role_privs WHERE grantee = 'MADE' ORDER BY 1"),
              (Rows{{"CONNECT"}, {"RESOURCE"}}));
    EXPECT_EQ(query(*dba_, "SELECT privilege FROM dba_sys_privs WHERE grantee = 'MADE'"),
              (Rows{{"UNLIMITED TABLESPACE"}}));
    exec(*dba_, "CREATE USER plainly IDENTIFIED BY x");
    EXPECT_EQ(query(*dba_, "SELECT a.default_tablespace, a.temporary_tablespace, a.profile, a.account_status "
                           "FROM dba_users a WHERE a.username = 'MADE' MINUS SELECT b.default_tablespace, "
                           "b.temporary_tablespace, b.profile, b.account_status FROM dba_users b WHERE "
                           "b.username = 'PLAINLY'"),
              Rows{});

    // An existing user gets the new password; an expired one is open again.
    exec(*dba_, "ALTER USER made PASSWORD EXPIRE");
    exec(*dba_, "GRANT CREATE VIEW TO made IDENTIFIED BY second");
    EXPECT_FALSE(logsOn(inst_, "made", "first"));
    EXPECT_TRUE(logsOn(inst_, "made", "second"));
    EXPECT_EQ(user("MADE")[0][1], "OPEN");
    // Object privileges take the clause as well.
    exec(*dba_, "CREATE TABLE system.shown (a NUMBER)");
    exec(*dba_, "GRANT SELECT ON system.shown TO reader IDENTIFIED BY r");
    EXPECT_EQ(query(*dba_, "SELECT privilege FROM dba_tab_privs WHERE grantee = 'READER'"), (Rows{{"SELECT"}}));
    // Without CREATE SESSION the new user is refused as any such user is.
    EXPECT_FALSE(logsOn(inst_, "reader", "r"));
    exec(*dba_, "GRANT CREATE SESSION TO reader");
    EXPECT_TRUE(logsOn(inst_, "reader", "r"));
}

TEST_F(UserRoleDdlTest, GrantIdentifiedByIsRefusedWhereItCannotAct)
{
    exec(*dba_, "CREATE ROLE granted_role");
    // A grantor who may grant but not make or change users.
    auto granter = userWith("granter", "CREATE SESSION");
    exec(*dba_, "GRANT CONNECT TO granter WITH ADMIN OPTION");
    userWith("other");
    struct Refusal {
        vnsim::Session *by;
        const char *statement;
        int error;
    };
    const Refusal refusals[] = {
        {granter.get(), "GRANT CONNECT TO fresh IDENTIFIED BY f", 1031},
        {granter.get(), "GRANT CONNECT TO other IDENTIFIED BY changed", 1031},
        {dba_.get(), "GRANT CONNECT TO granted_role IDENTIFIED BY x", 987},
        {dba_.get(), "GRANT CONNECT TO PUBLIC IDENTIFIED BY x", 987},
        {dba_.get(), "GRANT CONNECT TO fresh IDENTIFIED EXTERNALLY", 988},
        // The user goes with the grant that fails after him.
        {dba_.get(), "GRANT CONNECT, no_such_role TO fresh IDENTIFIED BY f", 1919},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.statement);
        std::string message;
        EXPECT_EQ(errorOf(*r.by, r.statement, &message), r.error) << message;
    }
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_users WHERE username = 'FRESH'"), (Rows{{"0"}}));
    EXPECT_TRUE(logsOn(inst_, "other", "p"));
    // Granting himself a password with what he may grant is his own affair.
    exec(*granter, "GRANT CONNECT TO granter IDENTIFIED BY mine");
    EXPECT_TRUE(logsOn(inst_, "granter", "mine"));
}

} // namespace
