// Which units a DDL turns INVALID: each kind of change to what they use,
// found from the objects the DDL changed, and from every object where the
// database holds changes nobody noted (a file of an older release).
#include "code_fixture.h"

#include "engine/plsql/triggers.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace vnsimtest {
namespace {

std::string unitText(const std::string &name, const std::string &body)
{
    return "CREATE OR REPLACE PROCEDURE " + name + " IS\n  n NUMBER;\nBEGIN\n  " + body + "\nEND;";
}

class CodeStatusTest : public CodeTest {
protected:
    std::string file() const { return std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file(); }
};

TEST_F(CodeStatusTest, EachChangeInvalidatesTheUnitsOfWhatItChanged)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10))");
    exec(*s_, "CREATE TABLE dept (deptno NUMBER(2))");
    exec(*s_, "CREATE VIEW emp_v AS SELECT empno, ename FROM emp");
    ASSERT_EQ(run("CREATE PACKAGE k AS\n  PROCEDURE p;\nEND;"), 0);
    const std::pair<const char *, const char *> units[] = {
        {"U_EMP", "SELECT COUNT(*) INTO n FROM emp;"},  {"U_DEPT", "SELECT COUNT(*) INTO n FROM dept;"},
        {"U_VIEW", "SELECT COUNT(*) INTO n FROM emp_v;"},
        {"U_K", "k.p;"},
    };
    for (const auto &[name, body] : units)
        ASSERT_EQ(run(unitText(name, body)), 0) << name;
    // A second session's DDL runs on a connection of its own.
    auto other = scott();
    struct Case {
        const char *what, *sql;
        bool otherSession;
        std::vector<std::string> invalid, valid;
    };
    const Case cases[] = {
        {"column added", "ALTER TABLE emp ADD (sal NUMBER)", false, {"U_EMP"}, {"U_DEPT", "U_K"}},
        {"column added by another session", "ALTER TABLE emp ADD (comm NUMBER)", true, {"U_EMP"}, {"U_DEPT"}},
        {"column widened", "ALTER TABLE emp MODIFY (ename VARCHAR2(20))", false, {"U_EMP"}, {"U_DEPT"}},
        {"view's query changed", "CREATE OR REPLACE VIEW emp_v AS SELECT empno, ename FROM emp WHERE empno > 0", false,
         {"U_VIEW"}, {"U_EMP", "U_DEPT"}},
        {"package header changed", "CREATE OR REPLACE PACKAGE k AS\n  PROCEDURE p;\n  PROCEDURE q;\nEND;", false,
         {"U_K"}, {"U_EMP"}},
        {"comment", "COMMENT ON TABLE emp IS 'staff'", false, {}, {"U_EMP", "U_VIEW"}},
        {"index made", "CREATE INDEX emp_i ON emp (ename)", true, {}, {"U_EMP"}},
        {"table dropped", "DROP TABLE dept", true, {"U_DEPT"}, {"U_EMP", "U_K"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherSession)
            exec(*other, c.sql);
        else
            exec(*s_, c.sql);
        for (const std::string &u : c.invalid)
            EXPECT_EQ(status(u, "PROCEDURE"), "INVALID") << u;
        for (const std::string &u : c.valid)
            EXPECT_EQ(status(u, "PROCEDURE"), "VALID") << u;
        for (const auto &[name, body] : units)
            run("ALTER PROCEDURE " + std::string(name) + " COMPILE");
    }
}

// The check after a DDL reads the dependants of what it changed: a
// dependency left stale by a write nobody noted is found only once the
// database says that changes went unnoted, and then once.
TEST_F(CodeStatusTest, UnnotedChangesAreFoundWhenTheDatabaseSaysSo)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4))");
    exec(*s_, "CREATE TABLE dept (deptno NUMBER(2))");
    ASSERT_EQ(run(unitText("U_EMP", "SELECT COUNT(*) INTO n FROM emp;")), 0);
    rawWrite(file(), "UPDATE \"vn$dependencies\" SET ref_sig = 'stale' WHERE owner = 'SCOTT' AND name = 'U_EMP'");
    exec(*s_, "ALTER TABLE dept ADD (loc VARCHAR2(13))");
    EXPECT_EQ(status("U_EMP", "PROCEDURE"), "VALID");

    rawWrite(file(), "INSERT INTO \"vn$meta\" VALUES ('code_status_unnoted', 'Y')");
    exec(*s_, "ALTER TABLE dept ADD (dname VARCHAR2(14))");
    EXPECT_EQ(status("U_EMP", "PROCEDURE"), "INVALID");
    EXPECT_EQ(raw("SELECT count(*) FROM \"vn$meta\" WHERE key = 'code_status_unnoted'"), (Rows{{"0"}}));
    EXPECT_EQ(raw("SELECT count(*) FROM \"vn$touched\""), (Rows{{"0"}}));
}

// What a dropped unit or table leaves in the records of stored code goes
// with it, the table's triggers too.
TEST_F(CodeStatusTest, WhatBelongsToADroppedObjectGoes)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4))");
    ASSERT_EQ(run("CREATE TRIGGER emp_bi BEFORE INSERT ON emp FOR EACH ROW\nBEGIN\n  :new.empno := 1;\nEND;"), 0);
    ASSERT_EQ(run("CREATE PACKAGE k AS\n  PROCEDURE p(a NUMBER);\nEND;"), 0);
    ASSERT_EQ(run(unitText("U_EMP", "SELECT COUNT(*) INTO n FROM emp;")), 0);
    exec(*s_, "DROP TABLE emp PURGE");
    exec(*s_, "DROP PACKAGE k");
    for (const char *t : {"vn$source", "vn$errors", "vn$dependencies"})
        EXPECT_EQ(raw(std::string("SELECT count(*) FROM \"") + t + "\" WHERE owner = 'SCOTT' AND name IN ('EMP_BI', 'K')"),
                  (Rows{{"0"}}))
            << t;
    EXPECT_EQ(raw("SELECT count(*) FROM \"vn$triggers\" WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    EXPECT_EQ(raw("SELECT count(*) FROM \"vn$arguments\" WHERE owner = 'SCOTT' AND package_name = 'K'"), (Rows{{"0"}}));
    EXPECT_EQ(status("EMP_BI", "TRIGGER"), "<none>");
    EXPECT_EQ(status("U_EMP", "PROCEDURE"), "INVALID");
}

// Row triggers keep firing whatever DDL runs, on their own table or on
// another, and a table whose SQLite triggers went without the catalogue
// saying so (dropped by another program here) gets them back at the next
// DDL.
TEST_F(CodeStatusTest, RowTriggersKeepFiringThroughEveryDdl)
{
    for (const char *t : {"a", "b"}) {
        exec(*s_, std::string("CREATE TABLE ") + t + " (n NUMBER, c VARCHAR2(10), k NUMBER NOT NULL)");
        ASSERT_EQ(run(std::string("CREATE TRIGGER ") + t + "_bi BEFORE INSERT ON " + t +
                      " FOR EACH ROW\nBEGIN\n  :new.c := 'fired';\n  :new.k := 1;\nEND;"),
                  0);
    }
    int n = 0;
    auto fires = [&](const char *t) {
        ++n;
        exec(*s_, std::string("INSERT INTO ") + t + " (n) VALUES (" + std::to_string(n) + ")");
        return query(*s_, std::string("SELECT c, k FROM ") + t + " WHERE n = " + std::to_string(n));
    };
    const Rows fired{{"fired", "1"}};
    const std::pair<const char *, const char *> steps[] = {
        {"CREATE TABLE other (x NUMBER)", "b"},
        {"ALTER TABLE a ADD (d DATE)", "b"},
        {"ALTER TABLE a ADD CONSTRAINT a_ck CHECK (n > 0)", "b"},
        {"ALTER TABLE a DISABLE CONSTRAINT a_ck", "b"},
        {"ALTER TABLE a ENABLE CONSTRAINT a_ck", "b"},
        {"ALTER TABLE a MODIFY (c VARCHAR2(20))", "b"},
        {"CREATE INDEX a_i ON a (c)", "b"},
        {"DROP TABLE other PURGE", "b"},
    };
    for (const auto &[step, b] : steps) {
        SCOPED_TRACE(step);
        exec(*s_, step);
        EXPECT_EQ(fires("a"), fired);
        EXPECT_EQ(fires(b), fired);
    }
    s_->commit();
    // The SQLite triggers of b taken away behind the catalogue's back.
    for (auto &r : raw("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'SCOTT.B'"))
        rawWrite(file(), "DROP TRIGGER \"" + r[0] + "\"");
    exec(*s_, "CREATE TABLE another (x NUMBER)");
    EXPECT_EQ(fires("b"), fired);
    // A trigger disabled stops; enabled again, fires.
    ASSERT_EQ(run("ALTER TRIGGER b_bi DISABLE"), 0);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO b (n) VALUES (1000)"), 1400);
    ASSERT_EQ(run("ALTER TRIGGER b_bi ENABLE"), 0);
    EXPECT_EQ(fires("b"), fired);
}

// A DDL in step with the schema makes again the firing triggers of the
// tables it changed and reads no other table's: through a table made again
// in SQLite (with rows and without), a trigger's table renamed into the bin
// and back under another name, and DDL from another session. A change to
// SQLite's schema from outside puts the next DDL out of step: it reads
// every table once and mends what it finds.
TEST_F(CodeStatusTest, DdlsInStepReadOnlyTheTablesTheyChanged)
{
    for (const char *t : {"a", "e", "x"}) {
        exec(*s_, std::string("CREATE TABLE ") + t + " (n NUMBER, c VARCHAR2(10), k NUMBER NOT NULL)");
        ASSERT_EQ(run(std::string("CREATE TRIGGER ") + t + "_bi BEFORE INSERT ON " + t +
                      " FOR EACH ROW\nBEGIN\n  :new.c := 'fired';\n  :new.k := 1;\nEND;"),
                  0);
    }
    int n = 0;
    auto fires = [&](const std::string &t) {
        ++n;
        exec(*s_, "INSERT INTO " + t + " (n) VALUES (" + std::to_string(n) + ")");
        Rows r = query(*s_, "SELECT c, k FROM " + t + " WHERE n = " + std::to_string(n));
        exec(*s_, "DELETE FROM " + t + " WHERE n = " + std::to_string(n) + " AND '" + t + "' = 'e'");
        return r;
    };
    const Rows fired{{"fired", "1"}};
    EXPECT_EQ(fires("a"), fired);
    exec(*s_, "CREATE TABLE start (x NUMBER)");
    const uint64_t whole = vnsim::firingWholeReads();
    auto other = scott();
    // Each step, then the tables whose triggers must fire after it; "e" is
    // kept empty, so that SQLite's table is dropped and made again bare.
    const std::pair<const char *, std::vector<std::string>> steps[] = {
        {"ALTER TABLE a MODIFY (c VARCHAR2(20))", {"a", "x"}},
        {"ALTER TABLE e MODIFY (c VARCHAR2(20))", {"e", "a", "x"}},
        {"ALTER TABLE e ADD (d DATE)", {"e"}},
        {"ALTER TABLE a ADD CONSTRAINT a_ck CHECK (n > 0)", {"a"}},
        {"DROP TABLE x", {"a", "e"}},
        {"CREATE TABLE x (n NUMBER, c VARCHAR2(10), k NUMBER)", {"a"}},
        {"FLASHBACK TABLE \"BIN$\" TO BEFORE DROP RENAME TO \"X Old\"", {"\"X Old\"", "a", "e"}},
        {"DROP TABLE x PURGE", {"\"X Old\"", "a"}},
        {"ALTER TRIGGER a_bi DISABLE", {"e"}},
        {"ALTER TRIGGER a_bi ENABLE", {"a", "e", "\"X Old\""}},
    };
    for (const auto &[step, firing] : steps) {
        SCOPED_TRACE(step);
        std::string sql = step;
        if (sql.find("\"BIN$\"") != std::string::npos)
            sql.replace(sql.find("\"BIN$\""), 6,
                        "\"" + query(*s_, "SELECT object_name FROM user_recyclebin WHERE original_name = 'X'")[0][0] +
                            "\"");
        exec(*s_, sql);
        for (const std::string &t : firing)
            EXPECT_EQ(fires(t), fired) << t;
        EXPECT_EQ(vnsim::firingWholeReads(), whole);
    }
    s_->commit();
    exec(*other, "CREATE TABLE from_other (x NUMBER)");
    exec(*other, "ALTER TABLE a ADD (z NUMBER)");
    EXPECT_EQ(fires("a"), fired);
    EXPECT_EQ(vnsim::firingWholeReads(), whole);
    s_->commit();
    // Behind the catalogue's back: the next DDL reads every table, once.
    for (auto &r : raw("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'SCOTT.E'"))
        rawWrite(file(), "DROP TRIGGER \"" + r[0] + "\"");
    exec(*s_, "CREATE TABLE another (x NUMBER)");
    EXPECT_EQ(vnsim::firingWholeReads(), whole + 1);
    EXPECT_EQ(fires("e"), fired);
    exec(*s_, "DROP TABLE another PURGE");
    EXPECT_EQ(vnsim::firingWholeReads(), whole + 1);
    EXPECT_EQ(fires("e"), fired);
}

// Units and views that reach an object through synonyms, private or
// public: what each depends on, the synonyms on the way included.
class SynonymDependencyTest : public CodeStatusTest {
protected:
    void SetUp() override
    {
        CodeStatusTest::SetUp();
        inst_->exec("SYS", "GRANT CREATE SYNONYM, CREATE PUBLIC SYNONYM, DROP PUBLIC SYNONYM TO scott");
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4))");
        exec(*s_, "CREATE TABLE emp2 (empno NUMBER(4))");
        exec(*s_, "INSERT INTO emp VALUES (1)");
        exec(*s_, "INSERT INTO emp2 SELECT ROWNUM FROM all_objects WHERE ROWNUM <= 3");
        s_->commit();
        ASSERT_EQ(run("CREATE PROCEDURE work(a NUMBER) IS\nBEGIN\n  NULL;\nEND;"), 0);
        ASSERT_EQ(run("CREATE FUNCTION f(a NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN a + 1;\nEND;"), 0);
        ASSERT_EQ(run("CREATE PACKAGE k AS\n  PROCEDURE p(a NUMBER);\nEND;"), 0);
        ASSERT_EQ(run("CREATE PACKAGE BODY k AS\n  PROCEDURE p(a NUMBER) IS\n  BEGIN\n    NULL;\n  END;\nEND;"), 0);
        for (const char *sql : {"CREATE SYNONYM s_emp FOR emp", "CREATE SYNONYM s_emp_2 FOR s_emp",
                                "CREATE PUBLIC SYNONYM p_emp FOR scott.emp", "CREATE SYNONYM s_work FOR work",
                                "CREATE SYNONYM s_f FOR f", "CREATE PUBLIC SYNONYM p_k FOR scott.k"})
            exec(*s_, sql);
    }
    Rows dependencies(const std::string &name)
    {
        return query(*s_, "SELECT referenced_owner, referenced_name, referenced_type FROM user_dependencies WHERE "
                          "name = '" + name + "' ORDER BY 1, 2");
    }
    static std::string function(const std::string &name, const std::string &from)
    {
        return "CREATE OR REPLACE FUNCTION " + name + " RETURN NUMBER IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) "
               "INTO n FROM " + from + ";\n  RETURN n;\nEND;";
    }
};

TEST_F(SynonymDependencyTest, DependenciesNameTheSynonymsOnTheWay)
{
    struct Case {
        const char *name, *create;
        Rows dependencies;
    };
    const Case cases[] = {
        {"U_PRIV", "CREATE PROCEDURE u_priv IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM s_emp;\nEND;",
         {{"SCOTT", "EMP", "TABLE"}, {"SCOTT", "S_EMP", "SYNONYM"}}},
        {"U_CHAIN", "CREATE PROCEDURE u_chain IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM s_emp_2;\nEND;",
         {{"SCOTT", "EMP", "TABLE"}, {"SCOTT", "S_EMP", "SYNONYM"}, {"SCOTT", "S_EMP_2", "SYNONYM"}}},
        {"U_PUB", "CREATE PROCEDURE u_pub IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM p_emp;\nEND;",
         {{"PUBLIC", "P_EMP", "SYNONYM"}, {"SCOTT", "EMP", "TABLE"}}},
        {"U_ROW", "CREATE PROCEDURE u_row IS\n  r s_emp%ROWTYPE;\nBEGIN\n  NULL;\nEND;",
         {{"SCOTT", "EMP", "TABLE"}, {"SCOTT", "S_EMP", "SYNONYM"}}},
        {"U_PROC", "CREATE PROCEDURE u_proc IS\nBEGIN\n  s_work(1);\nEND;",
         {{"SCOTT", "S_WORK", "SYNONYM"}, {"SCOTT", "WORK", "PROCEDURE"}}},
        {"U_PKG", "CREATE PROCEDURE u_pkg IS\nBEGIN\n  p_k.p(1);\nEND;",
         {{"PUBLIC", "P_K", "SYNONYM"}, {"SCOTT", "K", "PACKAGE"}}},
        {"U_FUN", "CREATE PROCEDURE u_fun IS\n  n NUMBER;\nBEGIN\n  SELECT s_f(1) INTO n FROM dual;\n  n := s_f(n);\nEND;",
         {{"PUBLIC", "DUAL", "SYNONYM"}, {"SCOTT", "F", "FUNCTION"}, {"SCOTT", "S_F", "SYNONYM"}}},
        {"V_SYN", "CREATE VIEW v_syn AS SELECT empno FROM s_emp",
         {{"SCOTT", "EMP", "TABLE"}, {"SCOTT", "S_EMP", "SYNONYM"}}},
        // A view's own synonyms are the view's: the unit depends on the view.
        {"U_VIEW", "CREATE PROCEDURE u_view IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM v_syn;\nEND;",
         {{"SCOTT", "V_SYN", "VIEW"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.create), 0);
        EXPECT_EQ(dependencies(c.name), c.dependencies);
    }
    // Calls through a synonym are checked against the unit it names.
    struct Wrong {
        const char *create, *error;
    };
    const Wrong wrong[] = {
        {"CREATE PROCEDURE u_wrong IS\nBEGIN\n  s_work(1, 2);\nEND;",
         "3/3 PLS-00306: wrong number or types of arguments in call to 'WORK'"},
        {"CREATE PROCEDURE u_wrong IS\nBEGIN\n  p_k.nosuch(1);\nEND;",
         "3/7 PLS-00302: component 'NOSUCH' must be declared"},
    };
    for (const Wrong &w : wrong) {
        SCOPED_TRACE(w.create);
        EXPECT_EQ(run(w.create), 24344);
        EXPECT_EQ(errors("U_WRONG", "PROCEDURE"),
                  (std::vector<std::string>{"3/3 PL/SQL: Statement ignored", w.error}));
        exec(*s_, "DROP PROCEDURE u_wrong");
    }
}

// A synonym replaced or dropped turns what depends on it INVALID, and
// nothing else; compiled again, a unit reads the synonym's new object, or
// reports that the name is gone.
TEST_F(SynonymDependencyTest, ReplacedOrDroppedSynonymsInvalidateTheirDependants)
{
    ASSERT_EQ(run(function("U_PRIV", "s_emp")), 0);
    ASSERT_EQ(run(function("U_PUB", "p_emp")), 0);
    ASSERT_EQ(run(function("U_DIRECT", "emp")), 0);
    ASSERT_EQ(run("CREATE PROCEDURE u_proc IS\nBEGIN\n  s_work(1);\nEND;"), 0);
    ASSERT_EQ(run("CREATE PROCEDURE u_pkg IS\nBEGIN\n  p_k.p(1);\nEND;"), 0);
    ASSERT_EQ(run("CREATE PROCEDURE u_fun IS\n  n NUMBER;\nBEGIN\n  SELECT s_f(1) INTO n FROM dual;\nEND;"), 0);
    exec(*s_, "CREATE VIEW v_syn AS SELECT empno FROM s_emp");
    using Unit = std::pair<const char *, const char *>; // name, type
    const std::vector<Unit> all{{"U_PRIV", "FUNCTION"},   {"U_PUB", "FUNCTION"},   {"U_DIRECT", "FUNCTION"},
                                {"U_PROC", "PROCEDURE"},  {"U_PKG", "PROCEDURE"},  {"U_FUN", "PROCEDURE"},
                                {"V_SYN", "VIEW"}};
    // Another session's DDL is noted as well as this one's.
    auto other = scott();
    struct Step {
        const char *sql;
        bool otherSession;
        std::vector<std::string> invalid;
        int compiled;                   // what compiling the invalid ones again answers
        std::vector<std::string> errors; // and the errors of the first one
        const char *check;              // then a query and its rows
        Rows rows;
    };
    const Step steps[] = {
        {"CREATE OR REPLACE SYNONYM s_emp FOR emp2", false, {"U_PRIV", "V_SYN"}, 0, {},
         "SELECT u_priv, (SELECT COUNT(*) FROM v_syn) FROM dual", {{"3", "3"}}},
        {"CREATE OR REPLACE PUBLIC SYNONYM p_emp FOR scott.emp2", true, {"U_PUB"}, 0, {}, "SELECT u_pub FROM dual",
         {{"3"}}},
        // A view of Scott's own takes the name the public synonym gave.
        {"CREATE VIEW p_emp AS SELECT 7 AS empno FROM dual", false, {"U_PUB"}, 0, {}, "SELECT u_pub FROM dual",
         {{"1"}}},
        // A synonym nobody uses comes and goes.
        {"CREATE SYNONYM s_unused FOR emp", false, {}, 0, {}, nullptr, {}},
        {"DROP SYNONYM s_unused", false, {}, 0, {}, nullptr, {}},
        {"DROP SYNONYM s_work", true, {"U_PROC"}, 24344,
         {"3/3 PL/SQL: Statement ignored", "3/3 PLS-00201: identifier 'S_WORK' must be declared"}, nullptr, {}},
        {"DROP PUBLIC SYNONYM p_k", false, {"U_PKG"}, 24344,
         {"3/3 PL/SQL: Statement ignored", "3/3 PLS-00201: identifier 'P_K.P' must be declared"}, nullptr, {}},
        {"DROP SYNONYM s_f", false, {"U_FUN"}, 24344,
         {"4/3 PL/SQL: SQL Statement ignored", "4/10 PL/SQL: ORA-00904: \"S_F\": invalid identifier"}, nullptr, {}},
        {"DROP SYNONYM s_emp", false, {"U_PRIV", "V_SYN"}, 24344,
         {"4/3 PL/SQL: SQL Statement ignored", "4/31 PL/SQL: ORA-00942: table or view does not exist"}, nullptr,
         {}},
    };
    std::set<std::string> broken; // failed to compile: INVALID from then on
    for (const Step &st : steps) {
        SCOPED_TRACE(st.sql);
        exec(st.otherSession ? *other : *s_, st.sql);
        for (const auto &[name, type] : all) {
            const bool invalid =
                broken.count(name) || std::find(st.invalid.begin(), st.invalid.end(), name) != st.invalid.end();
            EXPECT_EQ(status(name, type), invalid ? "INVALID" : "VALID") << name;
        }
        for (const std::string &name : st.invalid) {
            const std::string type =
                std::find_if(all.begin(), all.end(), [&](const Unit &u) { return u.first == name; })->second;
            EXPECT_EQ(run("ALTER " + type + " " + name + " COMPILE"), st.compiled) << name;
            EXPECT_EQ(status(name, type), st.compiled ? "INVALID" : "VALID") << name;
            if (st.compiled)
                broken.insert(name);
            if (!st.errors.empty() && name == st.invalid[0]) {
                EXPECT_EQ(errors(name, type), st.errors);
            }
        }
        if (st.check) {
            EXPECT_EQ(query(*s_, st.check), st.rows);
        }
    }
}

// A database file of an older release, which noted nothing: at its next
// opening the first DDL reads every object.
TEST(CodeStatusFile, ADatabaseOfAnOlderReleaseIsReadWholeOnce)
{
    const std::string dir = std::string(TEST_BINARY_DIR) + "/simdata-codestatus";
    std::filesystem::remove_all(dir);
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    {
        auto inst = vnsim::Instance::create("OLDCODE", "10.2.0.4");
        inst->exec("SYS", "CREATE USER u1 IDENTIFIED BY p");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO u1");
        inst->exec("U1", "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10))");
        inst->exec("U1", unitText("U_EMP", "SELECT COUNT(*) INTO n FROM emp;"));
    }
    vnsim::Instance::closeAll();
    const std::string file = dir + "/oldcode.db";
    rawWrite(file, "DROP TABLE \"vn$touched\"; DELETE FROM \"vn$meta\" WHERE key = 'code_status_unnoted'; "
                   "UPDATE \"vn$columns\" SET size = 30 WHERE owner = 'U1' AND table_name = 'EMP' AND name = 'ENAME'");
    auto statusOfUnit = [&] {
        return rawRows(file, "SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN \"vn$status\" s "
                             "USING (object_id) WHERE o.owner = 'U1' AND o.name = 'U_EMP'");
    };
    ASSERT_EQ(statusOfUnit(), (Rows{{"VALID"}}));
    {
        auto inst = vnsim::Instance::open("OLDCODE");
        inst->exec("U1", "CREATE TABLE other (n NUMBER)");
    }
    vnsim::Instance::closeAll();
    EXPECT_EQ(statusOfUnit(), (Rows{{"INVALID"}}));
    std::filesystem::remove_all(dir);
}

// A database file whose record of firing triggers held no names: it is
// started again at the opening, and the first DDL takes over the triggers
// SQLite has, each row trigger firing once, before and after its table
// changes.
TEST(CodeStatusFile, FiringTriggersOfAnOlderReleaseAreTakenOver)
{
    const std::string dir = std::string(TEST_BINARY_DIR) + "/simdata-firing";
    std::filesystem::remove_all(dir);
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    {
        auto inst = vnsim::Instance::create("OLDFIRING", "10.2.0.4");
        inst->exec("SYS", "CREATE USER u1 IDENTIFIED BY p");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO u1");
        inst->exec("U1", "CREATE TABLE t (n NUMBER)");
        inst->exec("U1", "CREATE TABLE tlog (n NUMBER)");
        inst->exec("U1", "CREATE TRIGGER t_ai AFTER INSERT ON t FOR EACH ROW\nBEGIN\n  INSERT INTO tlog VALUES "
                         "(:new.n);\nEND;");
    }
    vnsim::Instance::closeAll();
    const std::string file = dir + "/oldfiring.db";
    rawWrite(file, "DROP TABLE \"vn$firing\"; CREATE TABLE \"vn$firing\"(store TEXT PRIMARY KEY, digest TEXT) "
                   "WITHOUT ROWID; INSERT INTO \"vn$firing\" VALUES ('U1.T', '0123456789abcdef'); DELETE FROM "
                   "\"vn$meta\" WHERE key = 'firing_version'");
    {
        auto inst = vnsim::Instance::open("OLDFIRING");
        inst->exec("U1", "INSERT INTO t VALUES (1)");
        inst->exec("U1", "CREATE TABLE other (n NUMBER)");
        inst->exec("U1", "INSERT INTO t VALUES (2)");
        inst->exec("U1", "ALTER TABLE t ADD (d DATE)");
        inst->exec("U1", "INSERT INTO t (n) VALUES (3)");
        inst->exec("U1", "COMMIT");
    }
    vnsim::Instance::closeAll();
    EXPECT_EQ(rawRows(file, "SELECT count(*) FROM \"U1.TLOG\""), (Rows{{"3"}}));
    EXPECT_EQ(rawRows(file, "SELECT store, json_array_length(names) FROM \"vn$firing\""), (Rows{{"U1.T", "1"}}));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vnsimtest
