// What tools read to describe objects: a view's columns with their
// nullability, the dictionary's own views and the supplied packages as
// objects of SYS with their public synonyms.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// The columns a query describes, as a client sees them before fetching.
size_t describedColumns(vnsim::Session &s, const std::string &sql)
{
    auto st = s.prepare(sql);
    st->execute({});
    return st->describe().size();
}

struct ViewNullCase {
    const char *view;
    const char *column;
    const char *nullable;
};

// A view column is NOT NULL when it selects a NOT NULL column directly, from
// a table or through another view, and not from the optional side of an
// outer join; an expression, an aggregate or a literal may be NULL.
TEST_F(SimTest, ViewColumnsKeepTheNotNullOfWhatTheySelectDirectly)
{
    auto s = scott();
    exec(*s, "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, dname VARCHAR2(14) NOT NULL, "
             "loc VARCHAR2(13))");
    exec(*s, "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10) NOT NULL, sal NUMBER(7,2), "
             "deptno NUMBER(2) NOT NULL REFERENCES dept)");
    exec(*s, "CREATE VIEW plain AS SELECT empno, ename, sal, sal * 12 AS annual, upper(ename) AS up, "
             "1 AS one FROM emp");
    exec(*s, "CREATE VIEW listed (id, who) AS SELECT empno, ename || '' FROM emp");
    exec(*s, "CREATE VIEW ansi AS SELECT e.ename, d.dname, d.deptno FROM emp e LEFT JOIN dept d "
             "ON d.deptno = e.deptno");
    exec(*s, "CREATE VIEW oldstyle AS SELECT d.dname, e.ename FROM dept d, emp e WHERE e.deptno(+) = d.deptno");
    exec(*s, "CREATE VIEW rightj AS SELECT e.empno, d.dname FROM emp e RIGHT JOIN dept d ON d.deptno = e.deptno");
    exec(*s, "CREATE VIEW inner_j AS SELECT e.empno, d.dname FROM emp e JOIN dept d ON d.deptno = e.deptno");
    exec(*s, "CREATE VIEW onview AS SELECT id, who, annual FROM listed, plain WHERE id = empno");
    exec(*s, "CREATE VIEW outerview AS SELECT d.deptno, a.ename FROM dept d LEFT JOIN ansi a ON a.deptno = d.deptno");
    exec(*s, "CREATE VIEW grouped AS SELECT deptno, COUNT(*) AS n, MAX(ename) AS top FROM emp GROUP BY deptno");
    exec(*s, "CREATE VIEW nested AS SELECT x.empno, x.dname FROM (SELECT e.empno, d.dname FROM emp e "
             "LEFT JOIN dept d ON d.deptno = e.deptno) x");
    exec(*s, "CREATE VIEW selfj AS SELECT w.empno, m.empno AS boss FROM emp w LEFT JOIN emp m "
             "ON m.empno = w.sal");
    const ViewNullCase cases[] = {
        {"PLAIN", "EMPNO", "N"},    {"PLAIN", "ENAME", "N"},    {"PLAIN", "SAL", "Y"},
        {"PLAIN", "ANNUAL", "Y"},   {"PLAIN", "UP", "Y"},       {"PLAIN", "ONE", "Y"},
        {"LISTED", "ID", "N"},      {"LISTED", "WHO", "Y"},     {"ANSI", "ENAME", "N"},
        {"ANSI", "DNAME", "Y"},     {"ANSI", "DEPTNO", "Y"},    {"OLDSTYLE", "DNAME", "N"},
        {"OLDSTYLE", "ENAME", "Y"}, {"RIGHTJ", "EMPNO", "Y"},   {"RIGHTJ", "DNAME", "N"},
        {"INNER_J", "EMPNO", "N"},  {"INNER_J", "DNAME", "N"},  {"ONVIEW", "ID", "N"},
        {"ONVIEW", "WHO", "Y"},     {"ONVIEW", "ANNUAL", "Y"},  {"OUTERVIEW", "DEPTNO", "N"},
        {"OUTERVIEW", "ENAME", "Y"}, {"GROUPED", "DEPTNO", "N"}, {"GROUPED", "TOP", "Y"},
        {"NESTED", "DNAME", "Y"},   {"SELFJ", "EMPNO", "N"},    {"SELFJ", "BOSS", "Y"},
    };
    for (const ViewNullCase &c : cases) {
        for (const char *family : {"user_tab_columns", "all_tab_columns"})
            EXPECT_EQ(query(*s, std::string("SELECT nullable FROM ") + family + " WHERE table_name = '" + c.view +
                                    "' AND column_name = '" + c.column + "'"),
                      (Rows{{c.nullable}}))
                << family << " " << c.view << "." << c.column;
    }
    // Another user reading through a grant sees the view as its owner made it.
    inst_->exec("SYS", "CREATE USER other IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT TO other");
    exec(*s, "GRANT SELECT ON ansi TO other");
    auto o = vnsim::Session::logon(inst_, "other", "pw");
    EXPECT_EQ(query(*o, "SELECT column_name, nullable FROM all_tab_columns WHERE owner = 'SCOTT' AND "
                        "table_name = 'ANSI' ORDER BY column_id"),
              (Rows{{"ENAME", "N"}, {"DNAME", "Y"}, {"DEPTNO", "Y"}}));
}

// A column read through an inline view is NOT NULL when it is so inside the
// inline view and the inline view is not the optional side of an outer
// join, whatever else the query joins outer.
TEST_F(SimTest, ViewColumnsThroughInlineViewsFollowTheirOwnSource)
{
    auto s = scott();
    exec(*s, "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, dname VARCHAR2(14), "
             "loc VARCHAR2(13))");
    exec(*s, "CREATE TABLE emp (empno NUMBER(4) CONSTRAINT pk_emp PRIMARY KEY, ename VARCHAR2(10) NOT NULL, "
             "sal NUMBER(7,2), deptno NUMBER(2))");
    const char *views[] = {
        "CREATE VIEW counted AS SELECT e.empno, x.n FROM emp e, (SELECT deptno, COUNT(*) n FROM emp GROUP BY "
        "deptno) x WHERE e.deptno = x.deptno(+)",
        "CREATE VIEW kept AS SELECT x.empno, x.ename, d.deptno FROM (SELECT empno, ename, deptno FROM emp) x, dept d "
        "WHERE x.deptno = d.deptno(+)",
        "CREATE VIEW optional AS SELECT x.empno, d.deptno FROM (SELECT empno, deptno FROM emp) x, dept d "
        "WHERE x.deptno(+) = d.deptno",
        "CREATE VIEW inside AS SELECT x.empno, x.ename, x.deptno FROM (SELECT e.empno, e.ename, d.deptno FROM emp e, "
        "dept d WHERE e.deptno = d.deptno(+)) x",
        "CREATE VIEW ansi_kept AS SELECT x.empno, ename FROM (SELECT empno, ename, deptno FROM emp) x LEFT JOIN dept d "
        "ON x.deptno = d.deptno",
        "CREATE VIEW ansi_optional AS SELECT x.empno FROM dept d LEFT JOIN (SELECT empno, deptno FROM emp) x "
        "ON x.deptno = d.deptno",
        "CREATE VIEW renamed AS SELECT \"x y\".no AS id, \"x y\".twice FROM (SELECT empno no, sal * 2 twice, deptno "
        "FROM emp) \"x y\", dept d WHERE \"x y\".deptno = d.deptno(+)",
        "CREATE VIEW twice_nested AS SELECT y.empno FROM (SELECT x.empno, x.deptno FROM (SELECT empno, deptno FROM emp) "
        "x) y, dept d WHERE y.deptno = d.deptno(+)",
    };
    for (const char *v : views)
        exec(*s, v);
    EXPECT_EQ(query(*s, "SELECT table_name, column_name, nullable FROM user_tab_columns WHERE table_name IN "
                        "('COUNTED', 'KEPT', 'OPTIONAL', 'INSIDE', 'ANSI_KEPT', 'ANSI_OPTIONAL', 'RENAMED', "
                        "'TWICE_NESTED') ORDER BY table_name, column_id"),
              (Rows{{"ANSI_KEPT", "EMPNO", "N"},
                    {"ANSI_KEPT", "ENAME", "N"},
                    {"ANSI_OPTIONAL", "EMPNO", "Y"},
                    {"COUNTED", "EMPNO", "N"},
                    {"COUNTED", "N", "Y"},
                    {"INSIDE", "EMPNO", "N"},
                    {"INSIDE", "ENAME", "N"},
                    {"INSIDE", "DEPTNO", "Y"},
                    {"KEPT", "EMPNO", "N"},
                    {"KEPT", "ENAME", "N"},
                    {"KEPT", "DEPTNO", "Y"},
                    {"OPTIONAL", "EMPNO", "Y"},
                    {"OPTIONAL", "DEPTNO", "N"},
                    {"RENAMED", "ID", "N"},
                    {"RENAMED", "TWICE", "Y"},
                    {"TWICE_NESTED", "EMPNO", "N"}}));
}

struct ObjectCase {
    const char *query;
    Rows plainUser, catalogReader;
};

// The dictionary's views are views of SYS behind public synonyms of their
// names (a V$ view is SYS.V_$name); a user sees the views he may read and
// every public synonym, as tools list and describe them.
TEST_F(SimTest, DictionaryViewsAreObjectsOfSysWithPublicSynonyms)
{
    auto plain = scott();
    auto reader = userWith("reader", "CREATE SESSION, SELECT_CATALOG_ROLE");
    const ObjectCase cases[] = {
        {"SELECT owner, object_type, status FROM all_objects WHERE object_name = 'DBA_USERS' ORDER BY 1",
         {{"PUBLIC", "SYNONYM", "VALID"}},
         {{"PUBLIC", "SYNONYM", "VALID"}, {"SYS", "VIEW", "VALID"}}},
        {"SELECT owner, object_type FROM all_objects WHERE object_name = 'USER_TABLES' ORDER BY 1",
         {{"PUBLIC", "SYNONYM"}, {"SYS", "VIEW"}},
         {{"PUBLIC", "SYNONYM"}, {"SYS", "VIEW"}}},
        {"SELECT owner, object_name, object_type FROM all_objects WHERE object_name IN ('V$SESSION', "
         "'V_$SESSION') ORDER BY 1",
         {{"PUBLIC", "V$SESSION", "SYNONYM"}},
         {{"PUBLIC", "V$SESSION", "SYNONYM"}, {"SYS", "V_$SESSION", "VIEW"}}},
        {"SELECT owner, table_owner, table_name FROM all_synonyms WHERE synonym_name IN ('V$SESSION', "
         "'ALL_TABLES') ORDER BY 3",
         {{"PUBLIC", "SYS", "ALL_TABLES"}, {"PUBLIC", "SYS", "V_$SESSION"}},
         {{"PUBLIC", "SYS", "ALL_TABLES"}, {"PUBLIC", "SYS", "V_$SESSION"}}},
        {"SELECT owner, view_name FROM all_views WHERE view_name IN ('ALL_USERS', 'DBA_USERS') ORDER BY 2",
         {{"SYS", "ALL_USERS"}},
         {{"SYS", "ALL_USERS"}, {"SYS", "DBA_USERS"}}},
        {"SELECT column_id, column_name, data_type, data_length FROM all_tab_columns WHERE owner = 'SYS' AND "
         "table_name = 'ALL_USERS' ORDER BY column_id",
         {{"1", "USERNAME", "VARCHAR2", "30"}, {"2", "USER_ID", "NUMBER", "22"}, {"3", "CREATED", "DATE", "7"}},
         {{"1", "USERNAME", "VARCHAR2", "30"}, {"2", "USER_ID", "NUMBER", "22"}, {"3", "CREATED", "DATE", "7"}}},
        {"SELECT COUNT(*) FROM all_tab_columns WHERE owner = 'SYS' AND table_name = 'DBA_USERS' AND "
         "column_name IN ('USERNAME', 'ACCOUNT_STATUS', 'DEFAULT_TABLESPACE')",
         {{"0"}},
         {{"3"}}},
        // Each family shows its own columns: USER_TABLES has no OWNER.
        {"SELECT table_name, column_id FROM all_tab_columns WHERE owner = 'SYS' AND table_name IN "
         "('ALL_TABLES', 'USER_TABLES') AND column_name IN ('OWNER', 'TABLE_NAME') ORDER BY 1, 2",
         {{"ALL_TABLES", "1"}, {"ALL_TABLES", "2"}, {"USER_TABLES", "1"}},
         {{"ALL_TABLES", "1"}, {"ALL_TABLES", "2"}, {"USER_TABLES", "1"}}},
    };
    for (const ObjectCase &c : cases) {
        EXPECT_EQ(query(*plain, c.query), c.plainUser) << c.query;
        EXPECT_EQ(query(*reader, c.query), c.catalogReader) << c.query;
    }
    // What the view describes is what a query of it returns.
    EXPECT_EQ(query(*plain, "SELECT COUNT(*) FROM all_tab_columns WHERE owner = 'SYS' AND table_name = "
                            "'USER_OBJECTS'"),
              (Rows{{std::to_string(describedColumns(*plain, "SELECT * FROM user_objects"))}}));
    // A grant of the V_$ view opens it, as it opens V$SESSION.
    auto grantee = userWith("watcher");
    inst_->exec("SYS", "GRANT SELECT ON v_$session TO watcher");
    EXPECT_EQ(query(*grantee, "SELECT owner, object_type FROM all_objects WHERE object_name = 'V_$SESSION'"),
              (Rows{{"SYS", "VIEW"}}));
    // The database's own objects keep numbers of their own.
    auto sys = dba();
    EXPECT_EQ(query(*sys, "SELECT COUNT(*) FROM (SELECT object_id FROM dba_objects GROUP BY object_id "
                          "HAVING COUNT(*) > 1)"),
              (Rows{{"0"}}));
}

class DictionaryObjectsOldTest : public SimTest {
protected:
    std::string profile() const override { return "8.1.7"; }
};

// A release lists the views it has, with the columns it has.
TEST_F(DictionaryObjectsOldTest, ViewsAndColumnsOfTheRelease)
{
    auto s = scott();
    EXPECT_EQ(query(*s, "SELECT object_name FROM all_objects WHERE object_name IN ('USER_RECYCLEBIN', "
                        "'USER_TABLES') AND owner = 'SYS'"),
              (Rows{{"USER_TABLES"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_tab_columns WHERE owner = 'SYS' AND table_name = 'USER_TABLES' "
                        "AND column_name IN ('DROPPED', 'COMPRESSION')"),
              (Rows{{"0"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_tab_columns WHERE owner = 'SYS' AND table_name = 'USER_TABLES'"),
              (Rows{{std::to_string(describedColumns(*s, "SELECT * FROM user_tables"))}}));
}

// The supplied packages are packages of SYS with their bodies and public
// synonyms, valid, in the releases that have them.
TEST_F(SimTest, SuppliedPackagesAreObjectsOfSys)
{
    auto s = scott();
    for (const char *pkg : {"DBMS_OUTPUT", "DBMS_LOB", "DBMS_SQL", "DBMS_JOB", "UTL_FILE"})
        EXPECT_EQ(query(*s, std::string("SELECT owner, object_type, status FROM all_objects WHERE object_name = '") +
                                pkg + "' ORDER BY 1, 2"),
                  (Rows{{"PUBLIC", "SYNONYM", "VALID"},
                        {"SYS", "PACKAGE", "VALID"},
                        {"SYS", "PACKAGE BODY", "VALID"}}))
            << pkg;
    EXPECT_EQ(query(*s, "SELECT table_owner, table_name FROM all_synonyms WHERE synonym_name = 'DBMS_OUTPUT'"),
              (Rows{{"SYS", "DBMS_OUTPUT"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_objects WHERE object_name = 'DBMS_SCHEDULER'"), (Rows{{"3"}}));
}

TEST_F(DictionaryObjectsOldTest, PackagesOfLaterReleasesAreAbsent)
{
    auto s = scott();
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_objects WHERE object_name = 'DBMS_SCHEDULER'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_objects WHERE object_name = 'DBMS_OUTPUT'"), (Rows{{"3"}}));
}

// What a user received, directly, through PUBLIC or through a role, and
// what the roles he has hold; another user's roles stay out of sight.
TEST_F(SimTest, GrantsReceivedAndWhatTheRolesHold)
{
    auto owner = scott();
    exec(*owner, "CREATE TABLE t (a NUMBER, b NUMBER)");
    inst_->exec("SYS", "CREATE ROLE clerk");
    inst_->exec("SYS", "CREATE ROLE hidden");
    inst_->exec("SYS", "GRANT CREATE VIEW TO clerk WITH ADMIN OPTION");
    inst_->exec("SYS", "GRANT CREATE SYNONYM TO hidden");
    inst_->exec("SYS", "GRANT hidden TO clerk");
    exec(*owner, "GRANT SELECT ON t TO clerk");
    exec(*owner, "GRANT UPDATE (b) ON t TO clerk");
    auto reader = userWith("reader", "CREATE SESSION, clerk");
    exec(*owner, "GRANT INSERT ON t TO reader WITH GRANT OPTION");
    exec(*owner, "GRANT DELETE ON t TO PUBLIC");
    const std::pair<const char *, Rows> cases[] = {
        {"SELECT owner, table_name, grantor, privilege, grantable, hierarchy FROM user_tab_privs_recd",
         {{"SCOTT", "T", "SCOTT", "INSERT", "YES", "NO"}}},
        {"SELECT grantee, privilege FROM all_tab_privs_recd WHERE table_name = 'T' ORDER BY 2",
         {{"PUBLIC", "DELETE"}, {"READER", "INSERT"}, {"CLERK", "SELECT"}}},
        {"SELECT grantee, owner, table_name, column_name, privilege FROM all_col_privs_recd",
         {{"CLERK", "SCOTT", "T", "B", "UPDATE"}}},
        {"SELECT COUNT(*) FROM user_col_privs_recd", {{"0"}}},
        {"SELECT role, privilege, admin_option FROM role_sys_privs ORDER BY 1, 2",
         {{"CLERK", "CREATE VIEW", "YES"}, {"HIDDEN", "CREATE SYNONYM", "NO"}}},
        {"SELECT role, granted_role, admin_option FROM role_role_privs", {{"CLERK", "HIDDEN", "NO"}}},
        {"SELECT role, owner, table_name, column_name, privilege, grantable FROM role_tab_privs ORDER BY 5",
         {{"CLERK", "SCOTT", "T", "<null>", "SELECT", "NO"}, {"CLERK", "SCOTT", "T", "B", "UPDATE", "NO"}}},
    };
    for (const auto &[sql, rows] : cases)
        EXPECT_EQ(query(*reader, sql), rows) << sql;
    EXPECT_EQ(query(*owner, "SELECT role FROM role_sys_privs WHERE role IN ('CLERK', 'HIDDEN')"), Rows{});
}

// TAB lists the schema's tables (dropped ones too), clusters, views and
// synonyms, a clustered table with its number in the cluster; the short
// public synonyms name the USER_ views.
TEST_F(SimTest, TabAndTheShortNamesOfTheUserViews)
{
    auto s = scott();
    exec(*s, "CREATE CLUSTER cl (k NUMBER)");
    exec(*s, "CREATE TABLE c1 (k NUMBER, a NUMBER) CLUSTER cl (k)");
    exec(*s, "CREATE TABLE c2 (k NUMBER, b NUMBER) CLUSTER cl (k)");
    exec(*s, "CREATE TABLE gone (x NUMBER)");
    exec(*s, "CREATE VIEW v AS SELECT * FROM c1");
    exec(*s, "CREATE SYNONYM syn1 FOR c2");
    exec(*s, "CREATE SEQUENCE sq");
    exec(*s, "DROP TABLE gone");
    EXPECT_EQ(query(*s, "SELECT tname, tabtype, clusterid FROM tab WHERE tname NOT LIKE 'BIN$%' ORDER BY 1"),
              (Rows{{"C1", "TABLE", "1"},
                    {"C2", "TABLE", "2"},
                    {"CL", "CLUSTER", "<null>"},
                    {"SYN1", "SYNONYM", "<null>"},
                    {"V", "VIEW", "<null>"}}));
    EXPECT_EQ(query(*s, "SELECT tabtype FROM tab WHERE tname = (SELECT object_name FROM user_recyclebin)"),
              (Rows{{"TABLE"}}));
    const std::pair<const char *, const char *> shorthands[] = {
        {"TABS", "USER_TABLES"},  {"COLS", "USER_TAB_COLUMNS"}, {"IND", "USER_INDEXES"},
        {"SEQ", "USER_SEQUENCES"}, {"SYN", "USER_SYNONYMS"},    {"OBJ", "USER_OBJECTS"},
        {"CLU", "USER_CLUSTERS"}};
    for (const auto &[shorthand, view] : shorthands) {
        EXPECT_EQ(query(*s, std::string("SELECT * FROM ") + shorthand),
                  query(*s, std::string("SELECT * FROM ") + view))
            << shorthand;
        EXPECT_EQ(query(*s, std::string("SELECT owner, table_owner, table_name FROM all_synonyms WHERE "
                                        "synonym_name = '") + shorthand + "'"),
                  (Rows{{"PUBLIC", "SYS", view}}))
            << shorthand;
    }
    // The views a session answers itself are listed and described too.
    EXPECT_EQ(query(*s, "SELECT owner, object_type FROM all_objects WHERE object_name IN ('TAB', "
                        "'SESSION_ROLES', 'V$VERSION', 'V_$VERSION') ORDER BY 1, 2"),
              (Rows{{"PUBLIC", "SYNONYM"},
                    {"PUBLIC", "SYNONYM"},
                    {"PUBLIC", "SYNONYM"},
                    {"SYS", "VIEW"},
                    {"SYS", "VIEW"},
                    {"SYS", "VIEW"}}));
    EXPECT_EQ(query(*s, "SELECT column_name, data_type, data_length FROM all_tab_columns WHERE owner = 'SYS' AND "
                        "table_name = 'SESSION_ROLES'"),
              (Rows{{"ROLE", "VARCHAR2", "30"}}));
    auto roles = s->prepare("SELECT * FROM session_roles");
    roles->execute({});
    ASSERT_EQ(roles->describe().size(), 1u);
    EXPECT_EQ(roles->describe()[0].size, 30u);
}

// A column's default is shown as typed with its length; a column without
// one has neither.
TEST_F(SimTest, DefaultLengthOnlyWithADefault)
{
    auto s = scott();
    exec(*s, "CREATE TABLE d (a NUMBER, b DATE DEFAULT SYSDATE, c VARCHAR2(5) DEFAULT 'x' NOT NULL)");
    exec(*s, "ALTER TABLE d ADD (e NUMBER DEFAULT 10)");
    for (const char *view : {"user_tab_columns", "user_tab_cols"})
        EXPECT_EQ(query(*s, std::string("SELECT column_name, data_default, default_length FROM ") + view +
                                " WHERE table_name = 'D' ORDER BY column_id"),
                  (Rows{{"A", "<null>", "<null>"}, {"B", "SYSDATE", "7"}, {"C", "'x'", "3"}, {"E", "10", "2"}}))
            << view;
}

} // namespace
