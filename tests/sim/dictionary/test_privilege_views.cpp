// The system privileges the dictionary lists (DBA_SYS_PRIVS, USER_SYS_PRIVS,
// ROLE_SYS_PRIVS, SESSION_PRIVS) are those the privilege checks grant: the
// DBA role's, the roles' as they stand, and UNLIMITED TABLESPACE where DBA
// or RESOURCE brings it.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DbaRolePrivilegesTest : public ReleaseTest {};

// Every privilege of the release but those no role may hold, each with the
// admin option.
TEST_P(DbaRolePrivilegesTest, DbaHoldsEveryPrivilegeARoleMayHold)
{
    auto d = dba();
    const char *expected = "SELECT name FROM system_privilege_map WHERE name NOT IN ('SYSDBA', 'SYSOPER', "
                           "'UNLIMITED TABLESPACE')";
    const char *listed = "SELECT privilege FROM dba_sys_privs WHERE grantee = 'DBA' AND admin_option = 'YES'";
    EXPECT_EQ(query(*d, std::string(expected) + " MINUS " + listed), Rows{});
    EXPECT_EQ(query(*d, std::string(listed) + " MINUS " + expected), Rows{});
    const Rows count = query(*d, "SELECT COUNT(*) FROM dba_sys_privs WHERE grantee = 'DBA'");
    EXPECT_GT(std::stoi(count[0][0]), 70);
    // The role as its holders see it.
    EXPECT_EQ(query(*d, std::string(expected) + " MINUS SELECT privilege FROM role_sys_privs WHERE role = 'DBA'"),
              Rows{});
}

INSTANTIATE_TEST_SUITE_P(Releases, DbaRolePrivilegesTest, ::testing::Values("7.3.4", "8.1.7", "9.2.0.4", "10.2.0.4",
                                                                             "11.1.0.7"),
                         releaseTestName);

// SESSION_PRIVS holds what the user and the roles reached were granted, as
// USER_SYS_PRIVS and ROLE_SYS_PRIVS list it, and nothing else.
struct SessionPrivilegesCase {
    const char *name;
    std::vector<const char *> grants; // by SYS to the user U1
    std::vector<const char *> held;   // privileges the session must hold
    std::vector<const char *> absent; // privileges it must not
};

void PrintTo(const SessionPrivilegesCase &c, std::ostream *os)
{
    *os << c.name;
}

const SessionPrivilegesCase kSessionPrivileges[] = {
    {"create session only", {"GRANT CREATE SESSION TO u1"}, {"CREATE SESSION"}, {"CREATE TABLE", "UNLIMITED TABLESPACE"}},
    {"connect and resource",
     {"GRANT CONNECT, RESOURCE TO u1"},
     {"CREATE SESSION", "CREATE PROCEDURE", "UNLIMITED TABLESPACE"},
     {"SELECT ANY TABLE"}},
    {"dba", {"GRANT DBA TO u1"}, {"CREATE ANY TABLE", "SELECT ANY DICTIONARY", "UNLIMITED TABLESPACE"},
     {"SYSDBA", "SYSOPER", "CREATE SNAPSHOT", "CREATE ANY EDITION"}},
    {"dba through another role",
     {"CREATE ROLE admins", "GRANT dba TO admins", "GRANT CREATE SESSION, admins TO u1"},
     {"CREATE ANY TABLE", "DROP USER"},
     {"UNLIMITED TABLESPACE", "SYSDBA"}},
};

class SessionPrivilegesTest : public SimTest, public ::testing::WithParamInterface<SessionPrivilegesCase> {};

TEST_P(SessionPrivilegesTest, AgreeWithTheGrantViews)
{
    const SessionPrivilegesCase &c = GetParam();
    inst_->exec("SYS", "CREATE USER u1 IDENTIFIED BY p");
    for (const char *g : c.grants)
        inst_->exec("SYS", g);
    auto s = vnsim::Session::logon(inst_, "u1", "p");
    const char *granted =
        "SELECT privilege FROM (SELECT privilege FROM user_sys_privs UNION SELECT privilege FROM role_sys_privs)";
    EXPECT_EQ(query(*s, std::string("SELECT privilege FROM session_privs MINUS ") + granted), Rows{});
    EXPECT_EQ(query(*s, std::string(granted) + " MINUS SELECT privilege FROM session_privs"), Rows{});
    for (const char *p : c.held)
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM session_privs WHERE privilege = :p", {txt(p)}), Rows{{"1"}}) << p;
    for (const char *p : c.absent)
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM session_privs WHERE privilege = :p", {txt(p)}), Rows{{"0"}}) << p;
}

INSTANTIATE_TEST_SUITE_P(Grants, SessionPrivilegesTest, ::testing::ValuesIn(kSessionPrivileges));

// What the DBA role lists, a holder may do: another user's table made,
// read and dropped, a user created.
TEST_F(SimTest, DbaRolePrivilegesAct)
{
    auto owner = scott();
    exec(*owner, "CREATE TABLE t (n NUMBER)");
    inst_->exec("SYS", "CREATE ROLE admins");
    inst_->exec("SYS", "GRANT dba TO admins");
    auto s = userWith("boss", "CREATE SESSION, admins");
    for (const char *p : {"CREATE ANY TABLE", "SELECT ANY TABLE", "DROP ANY TABLE", "CREATE USER"})
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM role_sys_privs WHERE role = 'DBA' AND privilege = :p", {txt(p)}),
                  Rows{{"1"}})
            << p;
    EXPECT_EQ(errorOf(*s, "CREATE TABLE scott.made_by_boss (n NUMBER)"), 0);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM scott.t"), Rows{{"0"}});
    EXPECT_EQ(errorOf(*s, "DROP TABLE scott.made_by_boss"), 0);
    EXPECT_EQ(errorOf(*s, "CREATE USER someone IDENTIFIED BY x"), 0);
}

// The roles' rows are what the roles hold now: a privilege revoked from
// CONNECT leaves its rows and its holders alike; one granted to DBA again
// is not listed twice.
TEST_F(SimTest, RoleRowsFollowRevokes)
{
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT privilege, admin_option FROM dba_sys_privs WHERE grantee = 'RESOURCE' ORDER BY 1"),
              (Rows{{"CREATE CLUSTER", "NO"},
                    {"CREATE PROCEDURE", "NO"},
                    {"CREATE SEQUENCE", "NO"},
                    {"CREATE TABLE", "NO"},
                    {"CREATE TRIGGER", "NO"},
                    {"CREATE TYPE", "NO"}}));
    exec(*d, "REVOKE CREATE VIEW FROM connect");
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM dba_sys_privs WHERE grantee = 'CONNECT' AND privilege = 'CREATE VIEW'"),
              Rows{{"0"}});
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "CREATE VIEW v AS SELECT * FROM dual"), 1031);
    exec(*d, "GRANT CREATE TABLE TO dba");
    EXPECT_EQ(query(*d, "SELECT admin_option FROM dba_sys_privs WHERE grantee = 'DBA' AND privilege = 'CREATE TABLE'"),
              Rows{{"YES"}});
}

// UNLIMITED TABLESPACE comes with DBA or RESOURCE granted to the user
// himself, and only then may he take space without a quota.
TEST_F(SimTest, UnlimitedTablespaceListedWhereItActs)
{
    inst_->exec("SYS", "CREATE ROLE builders");
    inst_->exec("SYS", "GRANT resource TO builders");
    auto direct = userWith("direct", "CREATE SESSION, RESOURCE");
    auto indirect = userWith("indirect", "CREATE SESSION, builders");
    auto granted = userWith("granted", "CREATE SESSION, CREATE TABLE, UNLIMITED TABLESPACE");
    for (auto *s : {direct.get(), granted.get()}) {
        EXPECT_EQ(query(*s, "SELECT privilege, admin_option FROM user_sys_privs WHERE privilege LIKE 'UNLIMITED%'"),
                  (Rows{{"UNLIMITED TABLESPACE", "NO"}}));
        EXPECT_EQ(errorOf(*s, "CREATE TABLE t (n NUMBER)"), 0);
    }
    EXPECT_EQ(query(*indirect, "SELECT COUNT(*) FROM user_sys_privs WHERE privilege LIKE 'UNLIMITED%'"), Rows{{"0"}});
    EXPECT_EQ(errorOf(*indirect, "CREATE TABLE t (n NUMBER)"), 1950);
}

} // namespace
