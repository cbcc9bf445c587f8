// DROP USER and the grants of users and roles: CASCADE takes the schema's
// objects as their own DROP statements would, what was granted to the user
// goes with him, and a role is granted on by whoever holds it WITH ADMIN
// OPTION; a role granted back to itself is refused.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DropUserTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        dba_ = dba();
    }
    // A user with a schema of every common kind of object, one of its
    // tables referenced from another schema.
    void makeSchema()
    {
        exec(*dba_, "CREATE USER hr IDENTIFIED BY p");
        exec(*dba_, "GRANT CONNECT, RESOURCE, CREATE VIEW, CREATE SYNONYM TO hr");
        auto hr = vnsim::Session::logon(inst_, "hr", "p");
        for (const char *sql : {"CREATE TABLE dept (deptno NUMBER PRIMARY KEY, dname VARCHAR2(10))",
                                "CREATE TABLE emp (empno NUMBER PRIMARY KEY, deptno NUMBER REFERENCES dept)",
                                "INSERT INTO dept VALUES (10, 'X')", "INSERT INTO emp VALUES (1, 10)",
                                "CREATE INDEX emp_dept ON emp (deptno)", "CREATE SEQUENCE emp_seq",
                                "CREATE VIEW emp_v AS SELECT empno FROM emp", "CREATE SYNONYM e FOR emp",
                                "CREATE PROCEDURE p IS BEGIN NULL; END;",
                                "CREATE PACKAGE pk IS x NUMBER; END;",
                                "CREATE TRIGGER emp_bi BEFORE INSERT ON emp FOR EACH ROW BEGIN NULL; END;",
                                "GRANT SELECT, REFERENCES ON dept TO scott", "COMMIT"})
            exec(*hr, sql);
        auto scott = this->scott();
        exec(*scott, "CREATE TABLE loc (id NUMBER, deptno NUMBER REFERENCES hr.dept)");
        exec(*scott, "CREATE VIEW hr_dept AS SELECT * FROM hr.dept");
    }
    std::unique_ptr<vnsim::Session> dba_;
};

TEST_F(DropUserTest, CascadeDropsTheSchemaAndWhatRefersToIt)
{
    makeSchema();
    EXPECT_EQ(errorOf(*dba_, "DROP USER hr"), 1922);
    ASSERT_EQ(errorOf(*dba_, "DROP USER hr CASCADE"), 0);
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_users WHERE username = 'HR'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_objects WHERE owner = 'HR'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_segments WHERE owner = 'HR'"), (Rows{{"0"}}));
    // Another schema's foreign key onto the dropped table is gone, its
    // table stays and takes any row; a view over the table is invalid.
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_constraints WHERE owner = 'SCOTT' AND constraint_type = 'R'"),
              (Rows{{"0"}}));
    auto scott = this->scott();
    EXPECT_EQ(exec(*scott, "INSERT INTO loc VALUES (1, 99)"), 1u);
    EXPECT_EQ(query(*dba_, "SELECT status FROM dba_objects WHERE owner = 'SCOTT' AND object_name = 'HR_DEPT'"),
              (Rows{{"INVALID"}}));
    // The name is free again, with nothing of the old schema.
    exec(*dba_, "CREATE USER hr IDENTIFIED BY p");
    exec(*dba_, "GRANT CREATE SESSION, CREATE TABLE, UNLIMITED TABLESPACE TO hr");
    auto hr = vnsim::Session::logon(inst_, "hr", "p");
    EXPECT_EQ(exec(*hr, "CREATE TABLE dept (deptno NUMBER)"), 0u);
    EXPECT_EQ(errorOf(*hr, "SELECT * FROM emp_v"), 942);
}

// An index-organized table goes with its schema, its key index, overflow
// and mapping tables with it, whatever refers to it.
TEST_F(DropUserTest, CascadeDropsIndexOrganizedTables)
{
    const char *const kinds[] = {
        "CREATE TABLE t (id NUMBER PRIMARY KEY, n VARCHAR2(10)) ORGANIZATION INDEX",
        "CREATE TABLE t (id NUMBER PRIMARY KEY, n VARCHAR2(10), big VARCHAR2(100)) ORGANIZATION INDEX "
        "INCLUDING n OVERFLOW",
        "CREATE TABLE t (id NUMBER PRIMARY KEY, n VARCHAR2(10)) ORGANIZATION INDEX MAPPING TABLE",
    };
    for (const char *kind : kinds) {
        exec(*dba_, "CREATE USER iot IDENTIFIED BY p");
        exec(*dba_, "GRANT CONNECT, RESOURCE TO iot");
        {
            auto iot = vnsim::Session::logon(inst_, "iot", "p");
            exec(*iot, kind);
            exec(*iot, "CREATE TABLE child (id NUMBER, t_id NUMBER REFERENCES t)");
            exec(*iot, "INSERT INTO t (id, n) VALUES (1, 'x')");
            exec(*iot, "COMMIT");
        }
        ASSERT_EQ(errorOf(*dba_, "DROP USER iot CASCADE"), 0) << kind;
        EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_objects WHERE owner = 'IOT'"), (Rows{{"0"}})) << kind;
        EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_segments WHERE owner = 'IOT'"), (Rows{{"0"}})) << kind;
        EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_users WHERE username = 'IOT'"), (Rows{{"0"}})) << kind;
    }
}

// Tables whose keys refer to a dropped table are rebuilt without them while
// rows of a third table still refer to theirs.
TEST_F(DropUserTest, CascadeDropsTablesReferringToEachOther)
{
    exec(*dba_, "CREATE USER chain IDENTIFIED BY p");
    exec(*dba_, "GRANT CONNECT, RESOURCE TO chain");
    {
        auto chain = vnsim::Session::logon(inst_, "chain", "p");
        for (const char *sql : {"CREATE TABLE dept (id NUMBER PRIMARY KEY, mgr NUMBER)",
                                "CREATE TABLE emp (id NUMBER PRIMARY KEY, dept NUMBER REFERENCES dept, "
                                "boss NUMBER REFERENCES emp)",
                                "ALTER TABLE dept ADD CONSTRAINT dept_mgr FOREIGN KEY (mgr) REFERENCES emp",
                                "CREATE TABLE hist (emp NUMBER REFERENCES emp, since DATE)",
                                "ALTER TABLE dept DISABLE CONSTRAINT dept_mgr", "INSERT INTO dept VALUES (10, 1)",
                                "INSERT INTO emp VALUES (1, 10, NULL)", "INSERT INTO emp VALUES (2, 10, 1)",
                                "INSERT INTO hist VALUES (2, SYSDATE)", "ALTER TABLE dept ENABLE CONSTRAINT dept_mgr",
                                "COMMIT"})
            exec(*chain, sql);
    }
    ASSERT_EQ(errorOf(*dba_, "DROP USER chain CASCADE"), 0);
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_objects WHERE owner = 'CHAIN'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_users WHERE username = 'CHAIN'"), (Rows{{"0"}}));
}

// A user that does not exist is pointed at where the statement names him.
TEST_F(DropUserTest, AMissingUserIsPointedAt)
{
    const struct {
        const char *sql;
        unsigned offset;
    } cases[] = {
        {"DROP USER nobody CASCADE", 10},
        {"drop user  nobody", 11},
        {"ALTER USER nobody ACCOUNT LOCK", 11},
        {"ALTER USER \"nobody\" IDENTIFIED BY x", 11},
    };
    for (const auto &c : cases) {
        try {
            dba_->prepare(c.sql)->execute({});
            ADD_FAILURE() << c.sql << ": no error";
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, 1918) << c.sql;
            EXPECT_EQ(e.parseOffset, c.offset) << c.sql;
        }
    }
}

// What was granted to a dropped user, and what he granted, goes with him:
// a new user of the name inherits nothing.
TEST_F(DropUserTest, PrivilegesOfADroppedUserAreNotInherited)
{
    auto scott = this->scott();
    exec(*scott, "CREATE TABLE t (a NUMBER)");
    exec(*dba_, "CREATE USER clerk IDENTIFIED BY p");
    exec(*dba_, "GRANT CREATE SESSION TO clerk");
    exec(*dba_, "CREATE USER helper IDENTIFIED BY p");
    exec(*scott, "GRANT SELECT ON t TO clerk WITH GRANT OPTION");
    exec(*scott, "GRANT UPDATE (a) ON t TO clerk");
    {
        auto clerk = vnsim::Session::logon(inst_, "clerk", "p");
        exec(*clerk, "GRANT SELECT ON scott.t TO helper");
    }
    EXPECT_EQ(query(*dba_, "SELECT grantee, privilege FROM dba_tab_privs WHERE owner = 'SCOTT' ORDER BY 1, 2"),
              (Rows{{"CLERK", "SELECT"}, {"HELPER", "SELECT"}}));
    exec(*dba_, "DROP USER clerk");
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_tab_privs WHERE grantee = 'CLERK' OR grantor = 'CLERK'"),
              (Rows{{"0"}}));
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_col_privs WHERE grantee = 'CLERK'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*dba_, "SELECT count(*) FROM dba_sys_privs WHERE grantee = 'CLERK'"), (Rows{{"0"}}));
    exec(*dba_, "CREATE USER clerk IDENTIFIED BY p");
    exec(*dba_, "GRANT CREATE SESSION TO clerk");
    auto clerk = vnsim::Session::logon(inst_, "clerk", "p");
    EXPECT_EQ(errorOf(*clerk, "SELECT * FROM scott.t"), 942);
}

TEST_F(DropUserTest, AConnectedUserIsNotDropped)
{
    auto scott = this->scott();
    EXPECT_EQ(errorOf(*dba_, "DROP USER scott CASCADE"), 1940);
    scott.reset();
    EXPECT_EQ(errorOf(*dba_, "DROP USER scott CASCADE"), 0);
    EXPECT_EQ(errorOf(*dba_, "DROP USER scott"), 1918);
}

// A role's holder WITH ADMIN OPTION grants and revokes it; one without
// needs GRANT ANY ROLE. Likewise a system privilege and GRANT ANY PRIVILEGE.
TEST_F(DropUserTest, AdminOptionLetsTheHolderGrantOn)
{
    exec(*dba_, "CREATE ROLE clerks");
    exec(*dba_, "CREATE USER boss IDENTIFIED BY p");
    exec(*dba_, "CREATE USER worker IDENTIFIED BY p");
    exec(*dba_, "GRANT CREATE SESSION TO boss");
    exec(*dba_, "GRANT clerks TO boss WITH ADMIN OPTION");
    exec(*dba_, "GRANT CREATE TABLE TO boss WITH ADMIN OPTION");
    exec(*dba_, "GRANT CREATE VIEW TO boss");
    exec(*dba_, "CREATE ROLE other");
    auto boss = vnsim::Session::logon(inst_, "boss", "p");
    struct Case {
        const char *sql;
        int error;
    };
    const Case cases[] = {{"GRANT clerks TO worker", 0},
                          {"GRANT CREATE TABLE TO worker", 0},
                          {"REVOKE clerks FROM worker", 0},
                          {"GRANT other TO worker", 1031},
                          {"GRANT CREATE VIEW TO worker", 1031},
                          {"GRANT \"CLERKS\" TO worker WITH ADMIN OPTION", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        std::string msg;
        EXPECT_EQ(errorOf(*boss, c.sql, &msg), c.error) << msg;
    }
    EXPECT_EQ(query(*dba_, "SELECT granted_role, admin_option FROM dba_role_privs WHERE grantee = 'WORKER'"),
              (Rows{{"CLERKS", "YES"}}));
}

TEST_F(DropUserTest, CircularRoleGrantsAreRefused)
{
    exec(*dba_, "CREATE ROLE r1");
    exec(*dba_, "CREATE ROLE r2");
    exec(*dba_, "CREATE ROLE r3");
    exec(*dba_, "GRANT r1 TO r2");
    exec(*dba_, "GRANT r2 TO r3");
    for (const char *sql : {"GRANT \"R1\" TO \"R1\"", "GRANT r1 TO r1", "GRANT r2 TO r1", "GRANT r3 TO r1"}) {
        SCOPED_TRACE(sql);
        std::string msg;
        EXPECT_EQ(errorOf(*dba_, sql, &msg), 1934) << msg;
        EXPECT_EQ(msg, "ORA-01934: circular role grant detected");
    }
    EXPECT_EQ(errorOf(*dba_, "GRANT r1 TO r3"), 0);
}

} // namespace
