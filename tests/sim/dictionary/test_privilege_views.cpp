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

// The UNLIMITED TABLESPACE that DBA or RESOURCE granted to a user brings is
// a grant of its own: revoked apart, the user keeps the role and needs a
// quota; revoking the role takes it too.
TEST_F(SimTest, UnlimitedTablespaceFromARoleIsRevokedApart)
{
    auto d = dba();
    auto s = userWith("builder", "CREATE SESSION, RESOURCE");
    const std::string unlimited =
        "SELECT COUNT(*) FROM dba_sys_privs WHERE grantee = 'BUILDER' AND privilege = 'UNLIMITED TABLESPACE'";
    EXPECT_EQ(errorOf(*d, "REVOKE UNLIMITED TABLESPACE FROM builder"), 0);
    EXPECT_EQ(query(*d, unlimited), Rows{{"0"}});
    EXPECT_EQ(query(*d, "SELECT granted_role FROM dba_role_privs WHERE grantee = 'BUILDER'"), Rows{{"RESOURCE"}});
    EXPECT_EQ(errorOf(*s, "CREATE TABLE t (n NUMBER)"), 1950);
    EXPECT_EQ(errorOf(*d, "REVOKE UNLIMITED TABLESPACE FROM builder"), 1952);
    // Granted again with the role, and gone with it.
    exec(*d, "GRANT dba TO builder");
    EXPECT_EQ(query(*d, unlimited), Rows{{"1"}});
    EXPECT_EQ(errorOf(*s, "CREATE TABLE t (n NUMBER)"), 0);
    exec(*d, "REVOKE dba FROM builder");
    EXPECT_EQ(query(*d, unlimited), Rows{{"0"}});
}

// A user may not grant or revoke an object privilege to or from himself,
// whatever he holds.
TEST_F(SimTest, NoObjectGrantToOneself)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    auto d = dba();
    exec(*d, "CREATE TABLE system.own (n NUMBER)");
    struct Case {
        vnsim::Session *session;
        const char *sql;
    } cases[] = {{s.get(), "GRANT SELECT ON t TO scott"},
                 {s.get(), "GRANT UPDATE (n) ON scott.t TO scott"},
                 {s.get(), "REVOKE SELECT ON t FROM scott"},
                 {s.get(), "GRANT SELECT ON t TO public, scott"},
                 {d.get(), "GRANT ALL ON own TO system"},
                 {d.get(), "GRANT SELECT ON scott.t TO system"}};
    for (const Case &c : cases) {
        std::string message;
        EXPECT_EQ(errorOf(*c.session, c.sql, &message), 1749) << c.sql;
        EXPECT_EQ(message, "ORA-01749: you may not GRANT/REVOKE privileges to/from yourself") << c.sql;
    }
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM dba_tab_privs WHERE table_name IN ('T', 'OWN')"), Rows{{"0"}});
}

// The grants of one grantee, object and grantor in one row with a flag per
// privilege: Y, G with the grant option; UPDATE and REFERENCES A on the whole
// object, S on some of its columns; each column's grants in COLUMN_PRIVILEGES.
TEST_F(SimTest, PrivilegeFlagViewsFoldTheGrants)
{
    auto s = scott();
    exec(*s, "CREATE TABLE \"Emp\" (empno NUMBER PRIMARY KEY, ename VARCHAR2(10), \"Sal\" NUMBER)");
    auto other = userWith("clerk");
    exec(*s, "GRANT SELECT, INSERT ON \"Emp\" TO clerk WITH GRANT OPTION");
    exec(*s, "GRANT UPDATE (ename, \"Sal\"), REFERENCES (empno) ON \"Emp\" TO clerk");
    exec(*s, "GRANT DELETE, UPDATE ON \"Emp\" TO public");
    exec(*s, "GRANT ALTER, INDEX, REFERENCES ON \"Emp\" TO clerk");
    const std::string flags = "SELECT grantee, grantor, select_priv, insert_priv, delete_priv, update_priv, "
                              "references_priv, alter_priv, index_priv, NVL(created, '-') FROM table_privileges "
                              "WHERE owner = 'SCOTT' AND table_name = 'Emp' ORDER BY grantee";
    const Rows expected = {{"CLERK", "SCOTT", "G", "G", "N", "S", "A", "Y", "Y", "-"},
                           {"PUBLIC", "SCOTT", "N", "N", "Y", "A", "N", "N", "N", "-"}};
    EXPECT_EQ(query(*s, flags), expected);
    // The grantee sees his own and PUBLIC's; another user neither.
    EXPECT_EQ(query(*other, flags), expected);
    auto stranger = userWith("stranger");
    EXPECT_EQ(query(*stranger, flags), (Rows{{"PUBLIC", "SCOTT", "N", "N", "Y", "A", "N", "N", "N", "-"}}));
    const std::string columns = "SELECT grantee, column_name, insert_priv, update_priv, references_priv FROM "
                                "column_privileges WHERE table_name = 'Emp' ORDER BY column_name";
    EXPECT_EQ(query(*other, columns),
              (Rows{{"CLERK", "EMPNO", "N", "N", "Y"}, {"CLERK", "ENAME", "N", "Y", "N"},
                    {"CLERK", "Sal", "N", "Y", "N"}}));
    EXPECT_EQ(query(*stranger, columns), Rows{});
    // A column grant passed on with the grant option is the passer's.
    exec(*s, "GRANT UPDATE (ename) ON \"Emp\" TO stranger WITH GRANT OPTION");
    EXPECT_EQ(query(*stranger, columns), (Rows{{"STRANGER", "ENAME", "N", "G", "N"}}));
}

} // namespace
