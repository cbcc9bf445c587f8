// Calls of stored procedures and functions from anonymous blocks: IN, OUT
// and IN OUT parameters, defaults, named notation, overloads, functions,
// nested calls and the errors of invalid or mismatched calls.
#include "block_binds.h"
#include "code_fixture.h"
#include <algorithm>

using namespace vnsimtest;

namespace {

class CodeCallTest : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))");
        exec(*s_, "INSERT INTO emp VALUES (7369, 'SMITH', 800)");
        exec(*s_, "INSERT INTO emp VALUES (7499, 'ALLEN', 1600)");
        s_->commit();
        ASSERT_EQ(run("CREATE PROCEDURE raise_sal(p_empno IN NUMBER, p_pct IN OUT NUMBER, p_new OUT NUMBER) IS\n"
                      "  c NUMBER;\n"
                      "BEGIN\n"
                      "  UPDATE emp SET sal = sal * (1 + p_pct / 100) WHERE empno = p_empno;\n"
                      "  SELECT COUNT(*) INTO c FROM emp WHERE empno = p_empno;\n"
                      "  IF c = 0 THEN\n"
                      "    RAISE_APPLICATION_ERROR(-20001, 'no employee ' || p_empno);\n"
                      "  END IF;\n"
                      "  SELECT sal INTO p_new FROM emp WHERE empno = p_empno;\n"
                      "  p_pct := p_pct * 2;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE FUNCTION emp_count(p_min NUMBER DEFAULT 0) RETURN NUMBER IS\n"
                      "  n NUMBER;\n"
                      "BEGIN\n"
                      "  SELECT COUNT(*) INTO n FROM emp WHERE sal >= p_min;\n"
                      "  RETURN n;\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE PACKAGE pay AS\n"
                      "  label CONSTANT VARCHAR2(10) := 'n=';\n"
                      "  FUNCTION total RETURN NUMBER;\n"
                      "  FUNCTION total(p_min NUMBER) RETURN NUMBER;\n"
                      "  PROCEDURE report(p_line OUT VARCHAR2, p_prefix VARCHAR2 DEFAULT NULL);\n"
                      "END;"),
                  0);
        ASSERT_EQ(run("CREATE PACKAGE BODY pay AS\n"
                      "  FUNCTION total RETURN NUMBER IS\n"
                      "    t NUMBER;\n"
                      "  BEGIN\n"
                      "    SELECT SUM(sal) INTO t FROM emp;\n"
                      "    RETURN t;\n"
                      "  END;\n"
                      "  FUNCTION total(p_min NUMBER) RETURN NUMBER IS\n"
                      "    t NUMBER;\n"
                      "  BEGIN\n"
                      "    SELECT SUM(sal) INTO t FROM emp WHERE sal >= p_min;\n"
                      "    RETURN t;\n"
                      "  END;\n"
                      "  PROCEDURE report(p_line OUT VARCHAR2, p_prefix VARCHAR2 DEFAULT NULL) IS\n"
                      "    c NUMBER;\n"
                      "  BEGIN\n"
                      "    c := emp_count;\n"
                      "    p_line := NVL(p_prefix, label) || c;\n"
                      "  END;\n"
                      "END;"),
                  0);
    }
    // Runs a block with the given binds; their values afterwards.
    std::vector<std::string> block(const std::string &sql, std::vector<vnsim::Value> binds)
    {
        return blockBinds(*s_, sql, std::move(binds));
    }
};

TEST_F(CodeCallTest, ProcedureWithInOutAndOutParameters)
{
    EXPECT_EQ(block("BEGIN raise_sal(:e, :pct, :new); END;", {num("7369"), num("10"), vnsim::Value()}),
              (std::vector<std::string>{"7369", "20", "880"}));
    EXPECT_EQ(query(*s_, "SELECT sal FROM emp WHERE empno = 7369"), (Rows{{"880"}}));
    // Named notation, local variables as arguments.
    EXPECT_EQ(block("DECLARE p NUMBER := 50; n NUMBER; BEGIN raise_sal(p_new => n, p_pct => p, p_empno => 7499); "
                    ":out := p || '/' || n; END;",
                    {vnsim::Value()}),
              (std::vector<std::string>{"100/2400"}));
}

TEST_F(CodeCallTest, FunctionsPackagesOverloadsAndDefaults)
{
    EXPECT_EQ(block("BEGIN :a := emp_count; :b := emp_count(1000); :c := pay.total; :d := scott.pay.total(1000); "
                    "END;",
                    {vnsim::Value(), vnsim::Value(), vnsim::Value(), vnsim::Value()}),
              (std::vector<std::string>{"2", "1", "2400", "1600"}));
    // A package procedure calling a standalone function, with a default and a package constant.
    EXPECT_EQ(block("BEGIN pay.report(:l); END;", {vnsim::Value()}), (std::vector<std::string>{"n=2"}));
    EXPECT_EQ(block("BEGIN pay.report(:l, 'count '); END;", {vnsim::Value()}),
              (std::vector<std::string>{"count 2"}));
}

TEST_F(CodeCallTest, ErrorsOfCalls)
{
    struct Case {
        const char *sql;
        int code;
        const char *text;
    } cases[] = {
        {"BEGIN raise_sal(1, 2); END;", 6550, "PLS-00306: wrong number or types of arguments in call to 'RAISE_SAL'"},
        {"DECLARE n NUMBER; BEGIN raise_sal(7369, 5 + 5, n); END;", 6550,
         "PLS-00363: expression 'P_PCT' cannot be used as an assignment target"},
        {"DECLARE n NUMBER; p NUMBER := 1; BEGIN raise_sal(1, p, n); END;", 20001, "ORA-20001: no employee 1"},
        {"BEGIN emp_count; END;", 6550, "PLS-00221: 'EMP_COUNT' is not a procedure or is undefined"},
        {"BEGIN no_such_proc(1); END;", 6550, "PLS-00201: identifier 'NO_SUCH_PROC' must be declared"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, c.sql, &msg), c.code);
        EXPECT_NE(msg.find(c.text), std::string::npos) << msg;
    }
    // An error inside a unit: the stack names the unit's line, then the caller's.
    try {
        s_->prepare("DECLARE n NUMBER; p NUMBER := 1;\nBEGIN\n  raise_sal(1, p, n);\nEND;")->execute({});
        ADD_FAILURE() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.message, "ORA-20001: no employee 1");
        EXPECT_EQ(e.extraRecords,
                  (std::vector<std::string>{"ORA-06512: at \"SCOTT.RAISE_SAL\", line 7", "ORA-06512: at line 3"}));
    }
    // An invalid unit: the call reports it where it stands.
    exec(*s_, "DROP TABLE emp");
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE n NUMBER;\nBEGIN\n  n := emp_count;\nEND;", &msg), 6550);
    EXPECT_EQ(msg, "ORA-06550: line 3, column 8:\nPLS-00905: object SCOTT.EMP_COUNT is invalid\nORA-06550: line 3, "
                   "column 3:\nPL/SQL: Statement ignored");
    EXPECT_EQ(errorOf(*s_, "DECLARE n NUMBER; BEGIN n := pay.total; END;", &msg), 4063);
    EXPECT_EQ(msg, "ORA-04063: package body \"SCOTT.PAY\" has errors");
    // A package without its body: its subprograms cannot run, its variables
    // can be read.
    ASSERT_EQ(run("CREATE PACKAGE nobody AS v NUMBER := 4; PROCEDURE p; FUNCTION f(a NUMBER) RETURN NUMBER; END;"),
              0);
    for (const char *call : {"BEGIN nobody.p; END;", "DECLARE n NUMBER; BEGIN n := nobody.f(1); END;"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(errorOf(*s_, call, &msg), 4067);
        EXPECT_EQ(msg, "ORA-04067: not executed, package body \"SCOTT.NOBODY\" does not exist");
    }
    EXPECT_EQ(block("BEGIN :v := nobody.v; END;", {vnsim::Value()}), std::vector<std::string>{"4"});
}

// Where SQL can only mean a column (an INSERT's column list, a SET target), a
// parameter or variable of the same name must not take its place: Oracle
// inserts the parameter's value into the column of that name.
TEST_F(CodeCallTest, VariablesNamedLikeColumnsLeaveColumnListsAndSetTargetsAlone)
{
    const std::string insert = "INSERT INTO emp (empno, ename, sal) VALUES (empno, ename, sal);";
    const char *bodies[] = {
        "INSERT INTO emp (empno, ename, sal) VALUES (empno, ename, sal);",
        "INSERT INTO scott.emp x (empno, ename, sal) VALUES (empno, ename, sal);",
        "INSERT INTO emp (\"EMPNO\", ename, sal) SELECT empno, ename, sal FROM dual;",
        "INSERT INTO emp (empno) VALUES (empno); UPDATE emp SET ename = 'NEW', sal = 10 WHERE emp.empno = 9001;",
        "INSERT INTO emp (empno) VALUES (empno); UPDATE emp e SET e.ename = 'NEW', e.sal = 2 * 5 "
        "WHERE e.empno = 9001;",
        "INSERT INTO emp (empno) VALUES (empno); UPDATE emp SET (ename, sal) = (SELECT 'NEW', 10 FROM dual) "
        "WHERE emp.empno = 9001;",
        "MERGE INTO emp t USING dual ON (t.empno = 9001) WHEN MATCHED THEN UPDATE SET ename = 'OLD' "
        "WHEN NOT MATCHED THEN INSERT (empno, ename, sal) VALUES (empno, ename, sal);",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        ASSERT_EQ(run(std::string("CREATE OR REPLACE PROCEDURE put_emp(empno NUMBER, ename VARCHAR2, sal NUMBER) IS\n"
                                  "BEGIN\n  ") +
                      body + "\nEND;"),
                  0);
        EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'PUT_EMP'"), (Rows{{"VALID"}}));
        block("BEGIN put_emp(9001, 'NEW', 10); END;", {});
        EXPECT_EQ(query(*s_, "SELECT empno, ename, sal FROM emp ORDER BY empno"),
                  (Rows{{"7369", "SMITH", "800"}, {"7499", "ALLEN", "1600"}, {"9001", "NEW", "10"}}));
        s_->rollback();
    }
    // The same in an anonymous block, whose statements run without a compile.
    block("DECLARE empno NUMBER := 9002; ename VARCHAR2(10) := 'ANON'; sal NUMBER := 5;\nBEGIN\n  " + insert +
              "\n  UPDATE emp SET sal = 6 WHERE emp.empno = 9002;\nEND;",
          {});
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp WHERE empno = 9002"), (Rows{{"ANON", "6"}}));
}

TEST_F(CodeCallTest, PackageCallsItsOwnSubprogramsByTheirNameAlone)
{
    // A standalone function of the same name: inside the package its own
    // comes first. A column named like the package's function stays the column.
    ASSERT_EQ(run("CREATE FUNCTION twice(a NUMBER) RETURN NUMBER IS BEGIN RETURN -1; END;"), 0);
    exec(*s_, "CREATE TABLE nums (twice NUMBER)");
    exec(*s_, "INSERT INTO nums VALUES (7)");
    ASSERT_EQ(run("CREATE PACKAGE own AS\n"
                  "  FUNCTION twice(a NUMBER) RETURN NUMBER;\n"
                  "  PROCEDURE note(a NUMBER);\n"
                  "  PROCEDURE run(r OUT VARCHAR2);\n"
                  "END;"),
              0);
    ASSERT_EQ(run("CREATE PACKAGE BODY own AS\n"
                  "  FUNCTION twice(a NUMBER) RETURN NUMBER IS BEGIN RETURN a * 2; END;\n"
                  "  PROCEDURE note(a NUMBER) IS BEGIN UPDATE nums SET twice = a; END;\n"
                  "  PROCEDURE run(r OUT VARCHAR2) IS\n"
                  "    x NUMBER;\n"
                  "    c NUMBER;\n"
                  "  BEGIN\n"
                  "    x := twice(3) + NVL(twice(NULL), 100);\n"
                  "    note(x);\n"
                  "    SELECT twice INTO c FROM nums;\n"
                  "    r := x || '/' || c || '/' || twice(twice(1));\n"
                  "  END;\n"
                  "END;"),
              0);
    EXPECT_EQ(errors("OWN", "PACKAGE BODY"), std::vector<std::string>{});
    EXPECT_EQ(block("BEGIN own.run(:r); END;", {vnsim::Value()}), (std::vector<std::string>{"106/106/4"}));
    // Outside the package the name alone is the schema's function.
    EXPECT_EQ(block("BEGIN :r := twice(3); END;", {vnsim::Value()}), (std::vector<std::string>{"-1"}));
}

} // namespace

// A unit that calls itself runs as deep as its data asks; one that never
// stops gets PL/SQL's STORAGE_ERROR instead of taking the server down.
TEST_F(CodeCallTest, RecursionRunsDeepAndEndlessRecursionIsAStorageError)
{
    ASSERT_EQ(run("CREATE FUNCTION fact(n NUMBER) RETURN NUMBER IS\n"
                  "BEGIN\n"
                  "  IF n <= 1 THEN RETURN 1; END IF;\n"
                  "  RETURN n * fact(n - 1);\n"
                  "END;"),
              0);
    EXPECT_EQ(block("BEGIN :r := fact(20); END;", {vnsim::Value()}),
              (std::vector<std::string>{"2432902008176640000"}));
    ASSERT_EQ(run("CREATE PROCEDURE forever(n NUMBER) IS\n"
                  "BEGIN\n"
                  "  forever(n + 1);\n"
                  "END;"),
              0);
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "BEGIN forever(1); END;", &msg), 6500);
    EXPECT_NE(msg.find("ORA-06500: PL/SQL: storage error"), std::string::npos) << msg;
    // The session goes on, and so does a call of normal depth.
    EXPECT_EQ(block("BEGIN :r := fact(5); END;", {vnsim::Value()}), (std::vector<std::string>{"120"}));
}

// A procedure and a function may share a name and parameter list: where the
// call stands picks one.
TEST_F(CodeCallTest, ProcedureAndFunctionOfOneName)
{
    ASSERT_EQ(run("CREATE PACKAGE twin AS\n"
                  "  PROCEDURE f(a NUMBER);\n"
                  "  FUNCTION f(a NUMBER) RETURN NUMBER;\n"
                  "  last NUMBER;\n"
                  "END;"),
              0);
    ASSERT_EQ(run("CREATE PACKAGE BODY twin AS\n"
                  "  PROCEDURE f(a NUMBER) IS BEGIN UPDATE emp SET sal = a WHERE empno = 7369; END;\n"
                  "  FUNCTION f(a NUMBER) RETURN NUMBER IS BEGIN RETURN a * 3; END;\n"
                  "END;"),
              0);
    EXPECT_EQ(errors("TWIN", "PACKAGE BODY"), std::vector<std::string>{});
    EXPECT_EQ(block("BEGIN twin.f(5); :b := twin.f(2); END;", {vnsim::Value()}),
              (std::vector<std::string>{"6"}));
    EXPECT_EQ(query(*s_, "SELECT sal FROM emp WHERE empno = 7369"), (Rows{{"5"}}));
    EXPECT_EQ(query(*s_, "SELECT object_name, overload FROM user_arguments WHERE package_name = 'TWIN' AND "
                         "data_level = 0 AND position = 1 ORDER BY overload"),
              (Rows{{"F", "1"}, {"F", "2"}}));
    // Only one of the kinds: the other place is an error.
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE n NUMBER; BEGIN n := pay.report; END;", &msg), 6550);
    EXPECT_EQ(errorOf(*s_, "BEGIN pay.total; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00221"), std::string::npos) << msg;
}

TEST_F(CodeCallTest, PackageSubprogramsCallEachOtherByTheirOwnName)
{
    ASSERT_EQ(run("CREATE PACKAGE logbook AS\n"
                  "  PROCEDURE note(n VARCHAR2, v VARCHAR2);\n"
                  "  PROCEDURE run(p NUMBER);\n"
                  "END;"),
              0);
    ASSERT_EQ(run("CREATE PACKAGE BODY logbook AS\n"
                  "  PROCEDURE hidden(p NUMBER) IS BEGIN UPDATE emp SET sal = p WHERE empno = 7499; END;\n"
                  "  PROCEDURE note(n VARCHAR2, v VARCHAR2) IS\n"
                  "  BEGIN\n"
                  "    UPDATE emp SET ename = n || v WHERE empno = 7369;\n"
                  "  END;\n"
                  "  PROCEDURE run(p NUMBER) IS\n"
                  "  BEGIN\n"
                  "    note('N', TO_CHAR(p));\n"
                  "    hidden(p * 2);\n"
                  "  END;\n"
                  "END;"),
              0);
    EXPECT_EQ(errors("LOGBOOK", "PACKAGE BODY"), std::vector<std::string>{});
    block("BEGIN logbook.run(7); END;", {});
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp ORDER BY empno"), (Rows{{"N7", "800"}, {"ALLEN", "14"}}));
}

TEST_F(CodeCallTest, OverloadsChosenByTheTypeOfBindsAndVariables)
{
    ASSERT_EQ(run("CREATE PACKAGE kinds AS\n"
                  "  FUNCTION f(a NUMBER) RETURN VARCHAR2;\n"
                  "  FUNCTION f(a VARCHAR2) RETURN VARCHAR2;\n"
                  "  FUNCTION f(a DATE) RETURN VARCHAR2;\n"
                  "END;"),
              0);
    ASSERT_EQ(run("CREATE PACKAGE BODY kinds AS\n"
                  "  FUNCTION f(a NUMBER) RETURN VARCHAR2 IS BEGIN RETURN 'number ' || a; END;\n"
                  "  FUNCTION f(a VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN 'text ' || a; END;\n"
                  "  FUNCTION f(a DATE) RETURN VARCHAR2 IS BEGIN RETURN 'date'; END;\n"
                  "END;"),
              0);
    // A text bind takes the VARCHAR2 overload even when it holds digits; a
    // NUMBER variable the NUMBER one.
    EXPECT_EQ(block("DECLARE n NUMBER := :v; BEGIN :a := kinds.f(:v); :b := kinds.f(n); :c := kinds.f(SYSDATE); "
                    ":d := kinds.f(7); :e := kinds.f('七'); END;",
                    {txt("7"), vnsim::Value(), vnsim::Value(), vnsim::Value(), vnsim::Value(),
                     vnsim::Value()}),
              (std::vector<std::string>{"7", "text 7", "number 7", "date", "number 7", "text 七"}));
}

// A package's variables belong to the session: they keep their values from
// call to call and block to block, every member sees the same ones (also a
// member that another member called), a failed call keeps what it changed,
// the body's initialisation runs once, another session has its own, and a
// new compilation starts them again.
TEST_F(CodeCallTest, PackageStateLivesInTheSession)
{
    ASSERT_EQ(run("CREATE PACKAGE counter AS\n"
                  "  total NUMBER := 10;\n"
                  "  limit CONSTANT NUMBER := 3;\n"
                  "  PROCEDURE bump(n NUMBER);\n"
                  "  PROCEDURE fail;\n"
                  "  FUNCTION calls RETURN NUMBER;\n"
                  "END;"),
              0);
    const std::string body = "CREATE OR REPLACE PACKAGE BODY counter AS\n"
                             "  n_calls NUMBER := 0;\n"
                             "  PROCEDURE add_one IS BEGIN total := total + 1; END;\n"
                             "  PROCEDURE bump(n NUMBER) IS\n"
                             "  BEGIN\n"
                             "    add_one;\n"
                             "    total := total + n;\n"
                             "    n_calls := n_calls + 1;\n"
                             "  END;\n"
                             "  PROCEDURE fail IS\n"
                             "  BEGIN\n"
                             "    total := total + 1000;\n"
                             "    RAISE_APPLICATION_ERROR(-20001, 'failed');\n"
                             "  END;\n"
                             "  FUNCTION calls RETURN NUMBER IS BEGIN n_calls := n_calls + 1; RETURN n_calls; END;\n"
                             "BEGIN\n"
                             "  INSERT INTO emp VALUES (1, 'INIT', 0);\n"
                             "END;";
    ASSERT_EQ(run(body), 0);
    EXPECT_EQ(errors("COUNTER", "PACKAGE BODY"), std::vector<std::string>{});

    EXPECT_EQ(block("BEGIN counter.bump(5); counter.bump(7); :t := counter.total; :c := counter.calls; END;",
                    {vnsim::Value(), vnsim::Value()}),
              (std::vector<std::string>{"24", "3"}));
    // The next block of the session finds them as they were left.
    EXPECT_EQ(block("BEGIN :c := counter.calls; :t := counter.total; END;", {vnsim::Value(), vnsim::Value()}),
              (std::vector<std::string>{"4", "24"}));
    // Written from outside the package; a failed call keeps its change.
    EXPECT_EQ(block("BEGIN counter.total := 1; BEGIN counter.fail; EXCEPTION WHEN OTHERS THEN NULL; END; "
                    ":t := counter.total; END;",
                    {vnsim::Value()}),
              (std::vector<std::string>{"1001"}));
    EXPECT_NE(errorOf(*s_, "BEGIN counter.limit := 4; END;"), 0);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE ename = 'INIT'"), (Rows{{"1"}}));

    // Another session has the package's own starting values.
    auto other = scott();
    {
        auto st = other->prepare("BEGIN :t := counter.total; :c := counter.calls; END;");
        vnsim::Value t, c;
        st->execute({&t, &c});
        EXPECT_EQ(show(t), "10");
        EXPECT_EQ(show(c), "1");
        other->rollback();
    }

    // Compiled again: the next call fails, the one after starts over,
    // initialisation included.
    ASSERT_EQ(run(body + "\n"), 0);
    EXPECT_EQ(errorOf(*s_, "BEGIN counter.bump(1); END;"), 4068);
    EXPECT_EQ(block("BEGIN :t := counter.total; :c := counter.calls; END;", {vnsim::Value(), vnsim::Value()}),
              (std::vector<std::string>{"10", "1"}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE ename = 'INIT'"), (Rows{{"2"}}));
}

// A package compiled again while a session holds its state: the session's
// next use of it fails with the error stack of discarded state, its package
// states are gone, and the use after that starts afresh. A package without
// state goes on quietly.
struct RecompileCase {
    const char *name;
    const char *spec; // the package STATE's header
    const char *body; // and its body (none when null)
    const char *change;
    bool bySelf; // the session holding the state compiles
    const char *unit; // what the stack names; null: no error
};

void PrintTo(const RecompileCase &c, std::ostream *os)
{
    *os << c.name;
}

const char *const kStateSpec = "CREATE OR REPLACE PACKAGE state AS\n"
                               "  n NUMBER := 1;\n"
                               "  PROCEDURE bump;\n"
                               "  FUNCTION get RETURN NUMBER;\n"
                               "END;";
const char *const kStateBody = "CREATE OR REPLACE PACKAGE BODY state AS\n"
                               "  PROCEDURE bump IS BEGIN n := n + 1; END;\n"
                               "  FUNCTION get RETURN NUMBER IS BEGIN RETURN n; END;\n"
                               "END;";
const char *const kCursorSpec = "CREATE OR REPLACE PACKAGE state AS\n"
                                "  CURSOR c IS SELECT ename FROM emp;\n"
                                "  PROCEDURE bump;\n"
                                "  FUNCTION get RETURN NUMBER;\n"
                                "END;";
const char *const kCursorBody = "CREATE OR REPLACE PACKAGE BODY state AS\n"
                                "  PROCEDURE bump IS BEGIN NULL; END;\n"
                                "  FUNCTION get RETURN NUMBER IS BEGIN RETURN 1; END;\n"
                                "END;";
const char *const kStatelessBody = "CREATE OR REPLACE PACKAGE BODY state AS\n"
                                   "  PROCEDURE bump IS x NUMBER; BEGIN x := 1; END;\n"
                                   "  FUNCTION get RETURN NUMBER IS x NUMBER := 1; BEGIN RETURN x; END;\n"
                                   "END;";
const char *const kStatelessSpec = "CREATE OR REPLACE PACKAGE state AS\n"
                                   "  PROCEDURE bump;\n"
                                   "  FUNCTION get RETURN NUMBER;\n"
                                   "END;";

const RecompileCase kRecompiles[] = {
    {"BodyReplacedByAnother", kStateSpec, kStateBody, kStateBody, false, "package body \"SCOTT.STATE\""},
    {"BodyCompiledByAnother", kStateSpec, kStateBody, "ALTER PACKAGE state COMPILE BODY", false,
     "package body \"SCOTT.STATE\""},
    {"BodyCompiledBySelf", kStateSpec, kStateBody, "ALTER PACKAGE state COMPILE BODY", true,
     "package body \"SCOTT.STATE\""},
    {"HeaderReplacedByAnother", kStateSpec, kStateBody, kStateSpec, false, "package \"SCOTT.STATE\""},
    {"PackageCompiledBySelf", kStateSpec, kStateBody, "ALTER PACKAGE state COMPILE", true,
     "package \"SCOTT.STATE\""},
    {"CursorOnly", kCursorSpec, kCursorBody, "ALTER PACKAGE state COMPILE BODY", false,
     "package body \"SCOTT.STATE\""},
    {"Stateless", kStatelessSpec, kStatelessBody, "ALTER PACKAGE state COMPILE", false, nullptr},
};

class PackageRecompileTest : public CodeCallTest, public ::testing::WithParamInterface<RecompileCase> {
};

TEST_P(PackageRecompileTest, NextCallFindsItsStateDiscarded)
{
    const RecompileCase &c = GetParam();
    ASSERT_EQ(run(c.spec), 0);
    ASSERT_EQ(run(c.body), 0);
    ASSERT_EQ(run("CREATE PACKAGE other AS m NUMBER := 5; END;"), 0);
    EXPECT_EQ(block("BEGIN state.bump; state.bump; other.m := 6; :n := state.get; END;", {vnsim::Value()}),
              (std::vector<std::string>{c.spec == kStateSpec ? "3" : "1"}));
    auto another = scott();
    exec(c.bySelf ? *s_ : *another, c.change);

    if (c.unit) {
        try {
            block("BEGIN\n  state.bump;\nEND;", {});
            ADD_FAILURE() << "no error";
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, 4068);
            EXPECT_EQ(e.message, "ORA-04068: existing state of packages has been discarded");
            EXPECT_EQ(e.extraRecords,
                      (std::vector<std::string>{
                          std::string("ORA-04061: existing state of ") + c.unit + " has been invalidated",
                          std::string("ORA-04065: not executed, altered or dropped ") + c.unit,
                          "ORA-06508: PL/SQL: could not find program unit being called: \"SCOTT.STATE\"",
                          "ORA-06512: at line 2"}));
        }
            // The session's other package starts over too.
        EXPECT_EQ(block("BEGIN :m := other.m; END;", {vnsim::Value()}), std::vector<std::string>{"5"});
    }
    // Afresh (a stateless package's call above simply ran).
    EXPECT_EQ(block("BEGIN state.bump; :n := state.get; END;", {vnsim::Value()}),
              (std::vector<std::string>{c.spec == kStateSpec ? "2" : "1"}));
    if (!c.unit) {
        EXPECT_EQ(block("BEGIN :m := other.m; END;", {vnsim::Value()}), std::vector<std::string>{"6"});
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, PackageRecompileTest, ::testing::ValuesIn(kRecompiles),
                         [](const ::testing::TestParamInfo<RecompileCase> &info) { return info.param.name; });

namespace {

// An invalid unit of another schema, called from SQL or from a block,
// compiles again before it runs, as its owner resolves names: its own
// table, not the caller's of that name.
TEST_F(CodeTest, AnInvalidUnitCompilesAgainAsItsOwnerWhenCalled)
{
    exec(*s_, "CREATE TABLE tags (t VARCHAR2(10))");
    exec(*s_, "INSERT INTO tags VALUES ('scott')");
    ASSERT_EQ(run("CREATE OR REPLACE FUNCTION tag RETURN VARCHAR2 IS\n  v VARCHAR2(10);\nBEGIN\n"
                  "  SELECT t INTO v FROM tags;\n  RETURN v;\nEND;"),
              0);
    auto blake = userWith("blake", "CREATE SESSION, CREATE TABLE, UNLIMITED TABLESPACE");
    ASSERT_EQ(run("CREATE OR REPLACE PROCEDURE check_tag IS\n  v VARCHAR2(10);\nBEGIN\n"
                  "  SELECT t INTO v FROM tags;\n  IF v <> 'scott' THEN\n    RAISE_APPLICATION_ERROR(-20001, v);\n"
                  "  END IF;\nEND;"),
              0);
    ASSERT_EQ(run("CREATE OR REPLACE PACKAGE tags_pkg AS\n  FUNCTION get RETURN VARCHAR2;\nEND;"), 0);
    ASSERT_EQ(run("CREATE OR REPLACE PACKAGE BODY tags_pkg AS\n  FUNCTION get RETURN VARCHAR2 IS\n"
                  "    v VARCHAR2(10);\n  BEGIN\n    SELECT t INTO v FROM tags;\n    RETURN v;\n  END;\nEND;"),
              0);
    exec(*s_, "GRANT EXECUTE ON tag TO blake");
    exec(*s_, "GRANT EXECUTE ON check_tag TO blake");
    exec(*s_, "GRANT EXECUTE ON tags_pkg TO blake");
    s_->commit();
    exec(*blake, "CREATE TABLE tags (t VARCHAR2(10), n NUMBER)");
    exec(*blake, "INSERT INTO tags VALUES ('blake', 1)");
    blake->commit();
    EXPECT_EQ(query(*blake, "SELECT scott.tag FROM dual"), (Rows{{"scott"}}));
    exec(*s_, "ALTER TABLE tags ADD (n NUMBER)");
    EXPECT_EQ(status("TAG", "FUNCTION"), "INVALID");
    EXPECT_EQ(query(*blake, "SELECT scott.tag FROM dual"), (Rows{{"scott"}}));
    EXPECT_EQ(status("TAG", "FUNCTION"), "VALID");
    EXPECT_EQ(status("CHECK_TAG", "PROCEDURE"), "INVALID");
    std::string msg;
    EXPECT_EQ(errorOf(*blake, "BEGIN scott.check_tag; END;", &msg), 0) << msg;
    EXPECT_EQ(status("CHECK_TAG", "PROCEDURE"), "VALID");
    EXPECT_EQ(status("TAGS_PKG", "PACKAGE BODY"), "INVALID");
    EXPECT_EQ(errorOf(*blake, "BEGIN IF scott.tags_pkg.get <> 'scott' THEN RAISE_APPLICATION_ERROR(-20002, 'x'); "
                              "END IF; END;",
                      &msg),
              0)
        << msg;
    EXPECT_EQ(status("TAGS_PKG", "PACKAGE BODY"), "VALID");
    // One that cannot compile still says so where it is called.
    exec(*s_, "DROP TABLE tags PURGE");
    EXPECT_EQ(errorOf(*blake, "BEGIN scott.check_tag; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00905: object SCOTT.CHECK_TAG is invalid"), std::string::npos) << msg;
    EXPECT_EQ(query(*s_, "SELECT referenced_owner FROM user_dependencies WHERE name = 'TAG' AND referenced_name = "
                         "'TAGS'"),
              (Rows{{"SCOTT"}}));
}

} // namespace

namespace {

// How a call in a package body finds its subprogram: the package's scope
// holds every overload its header declares, those the body defines further
// down among them; a call in an expression takes a function, a call
// statement a procedure; a subprogram declared nearer hides the package's
// of its name, and a scope with the name but no overload that fits the
// arguments is an error there. What compiles runs the overload the
// compile chose.
struct OverloadCase {
    const char *name;
    const char *body;   // the body's subprograms between the variable and RUN
    const char *run;    // RUN's statements, which leave its answer in O
    const char *answer; // RUN's answer; nullptr: the body does not compile
    const char *error;  // the body's error when it does not compile
};

void PrintTo(const OverloadCase &c, std::ostream *os) { *os << c.name; }

const OverloadCase kOverloadCases[] = {
    {"ProcedureCallsTheFunctionDefinedAfterIt",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n  BEGIN\n    g := snap(i_snap_level);\n  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN i_snap_level * 10;\n  END;\n",
     "    snap(4);\n    o := g;\n", "40", nullptr},
    {"FunctionCallsTheProcedureDefinedAfterIt",
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    snap(i_snap_level + 1);\n"
     "    RETURN g;\n  END;\n"
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n  BEGIN\n    g := i_snap_level * 7;\n  END;\n",
     "    o := snap(1);\n", "14", nullptr},
    {"NamedNotationChoosesAmongThePackagesOverloads",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n  BEGIN\n    g := snap(i_snap_level => i_snap_level + 1);\n"
     "  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN i_snap_level;\n  END;\n",
     "    snap(i_snap_level => 2);\n    o := g;\n", "3", nullptr},
    {"ANestedFunctionThatFitsIsCalledBeforeThePackages",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n"
     "    FUNCTION snap(a NUMBER, b NUMBER) RETURN INTEGER IS\n    BEGIN\n      RETURN a + b;\n    END;\n"
     "  BEGIN\n    g := snap(i_snap_level, 100);\n  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN 0;\n  END;\n",
     "    snap(5);\n    o := g;\n", "105", nullptr},
    {"ANestedFunctionHidesThePackagesOfItsName",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n"
     "    FUNCTION snap RETURN INTEGER IS\n    BEGIN\n      RETURN 1;\n    END;\n"
     "  BEGIN\n    g := snap(i_snap_level);\n  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN 0;\n  END;\n",
     "    o := 0;\n", nullptr, "PLS-00306: wrong number or types of arguments in call to 'SNAP'"},
    {"ANestedProcedureHidesThePackagesFunction",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n"
     "    PROCEDURE snap(x NUMBER) IS\n    BEGIN\n      NULL;\n    END;\n"
     "  BEGIN\n    g := snap(i_snap_level);\n  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN 0;\n  END;\n",
     "    o := 0;\n", nullptr, "PLS-00222: no function with name 'SNAP' exists in this scope"},
    {"NoOverloadTakesTheArguments",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n  BEGIN\n    g := snap(i_snap_level, 2);\n  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN 0;\n  END;\n",
     "    o := 0;\n", nullptr, "PLS-00306: wrong number or types of arguments in call to 'SNAP'"},
    {"ACallStatementWantsAProcedure",
     "  PROCEDURE snap(i_snap_level IN NUMBER) IS\n"
     "    FUNCTION snap(x NUMBER) RETURN INTEGER IS\n    BEGIN\n      RETURN x;\n    END;\n"
     "  BEGIN\n    snap(i_snap_level);\n  END;\n"
     "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER IS\n  BEGIN\n    RETURN 0;\n  END;\n",
     "    o := 0;\n", nullptr, "PLS-00221: 'SNAP' is not a procedure or is undefined"},
};

class OverloadResolutionTest : public CodeTest, public ::testing::WithParamInterface<OverloadCase> {};

TEST_P(OverloadResolutionTest, APackageBodyCallsTheOverloadOfTheNearestScope)
{
    const OverloadCase &c = GetParam();
    ASSERT_EQ(run("CREATE PACKAGE sp AS\n  PROCEDURE snap(i_snap_level IN NUMBER);\n"
                  "  FUNCTION snap(i_snap_level IN NUMBER) RETURN INTEGER;\n  PROCEDURE run(o OUT NUMBER);\nEND;"),
              0);
    const int code = run(std::string("CREATE PACKAGE BODY sp AS\n  g NUMBER;\n") + c.body +
                         "  PROCEDURE run(o OUT NUMBER) IS\n  BEGIN\n" + c.run + "  END;\nEND;");
    if (!c.answer) {
        EXPECT_EQ(code, 24344);
        const auto found = errors("SP", "PACKAGE BODY");
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string &e) { return e.find(c.error) != std::string::npos; }))
            << ::testing::PrintToString(found);
        EXPECT_EQ(errorOf(*s_, "DECLARE o NUMBER; BEGIN sp.run(o); END;"), 4063);
        return;
    }
    EXPECT_EQ(code, 0) << ::testing::PrintToString(errors("SP", "PACKAGE BODY"));
    EXPECT_EQ(status("SP", "PACKAGE BODY"), "VALID");
    EXPECT_EQ(blockBinds(*s_, "BEGIN sp.run(:o); END;", {vnsim::Value()}), std::vector<std::string>{c.answer});
}

INSTANTIATE_TEST_SUITE_P(Calls, OverloadResolutionTest, ::testing::ValuesIn(kOverloadCases),
                         [](const ::testing::TestParamInfo<OverloadCase> &info) { return info.param.name; });

} // namespace
