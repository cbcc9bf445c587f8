// Stored code: source kept as typed, compile errors with line and position,
// status, invalidation of dependants and recompile, DROP of each kind.
#include "code_fixture.h"

#include "engine/plsql/storedcode.h"

using namespace vnsimtest;

namespace {

// Conditions with IN, NOT IN and BETWEEN compile in stored code as they run
// in an anonymous block: the operator words are no names to resolve.
TEST_F(CodeTest, OperatorWordsBeforeAParenthesisAreNoNames)
{
    // Each unit uses IN, NOT IN or BETWEEN right before a parenthesised list or a bound, and each
    // must come back with code 0 rather than 24344.
    const char *units[] = {
        "CREATE OR REPLACE PROCEDURE p_in(x VARCHAR2) IS BEGIN IF x IN ('A', 'B') THEN NULL; END IF; END;",
        "CREATE OR REPLACE PROCEDURE p_notin IS BEGIN IF 'A' NOT IN ('A', 'B') THEN NULL; END IF; END;",
        "CREATE OR REPLACE FUNCTION f_in(n NUMBER) RETURN BOOLEAN IS BEGIN RETURN n IN (1, 2) OR n BETWEEN 5 "
        "AND 9; END;",
    };
    // The unit text goes into the failure message, so a failing case names its unit.
    for (const char *u : units)
        EXPECT_EQ(run(u), 0) << u;
    // P_IN is checked by status and P_NOTIN by an empty error list; F_IN is covered only by its
    // run code.
    EXPECT_EQ(status("P_IN", "PROCEDURE"), "VALID");
    EXPECT_TRUE(errors("P_NOTIN", "PROCEDURE").empty());
    // An unknown function before a parenthesis is still reported.
    EXPECT_EQ(run("CREATE OR REPLACE PROCEDURE p_bad IS BEGIN IF no_such_fn('A') THEN NULL; END IF; END;"), 24344);
    // The unknown call yields two rows: a "Statement ignored" line and the identifier line, the
    // same pairing the compile-error cases below expect.
    EXPECT_EQ(errors("P_BAD", "PROCEDURE").size(), 2u);
}

// The stored source starts at the kind word: the lowercase "create or replace" and its two spaces
// are not kept, while the rest keeps its case, spacing and comment line.
TEST_F(CodeTest, SourceIsStoredFromTheKindWordLineByLine)
{
    // Five lines; the last has no trailing line feed, and the second is a comment that must
    // survive as typed.
    const std::string src = "PROCEDURE Raise_Sal(p_empno IN NUMBER, p_pct IN NUMBER DEFAULT 10) IS\n"
                            "  -- keeps its case and spacing\n"
                            "BEGIN\n"
                            "  UPDATE emp SET sal = sal * (1 + p_pct / 100) WHERE empno = p_empno;\n"
                            "END;";
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))");
    EXPECT_EQ(run("create or replace  " + src), 0);
    Rows lines = raw("SELECT line, text FROM \"vn$source\" WHERE owner = 'SCOTT' AND name = 'RAISE_SAL' AND "
                     "type = 'PROCEDURE' ORDER BY line");
    // One vn$source row for each line of src, so five rows.
    ASSERT_EQ(lines.size(), 5u);
    std::string back;
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_FALSE(lines[i][1].empty());
        // The text sent had no line feed after its last line.
        EXPECT_EQ(lines[i][1].back() == '\n', i + 1 < lines.size()) << lines[i][1];
        back += lines[i][1];
    }
    // The rows joined in line order must equal the text sent, byte for byte.
    EXPECT_EQ(back, src);
    EXPECT_EQ(status("RAISE_SAL", "PROCEDURE"), "VALID");
    EXPECT_TRUE(errors("RAISE_SAL", "PROCEDURE").empty());
    // Arguments: position order, mode, default, no function result.
    EXPECT_EQ(raw("SELECT argument_name, position, sequence, data_type, in_out, coalesce(default_value, '-') "
                  "FROM \"vn$arguments\" WHERE object_name = 'RAISE_SAL' ORDER BY sequence"),
              (Rows{{"P_EMPNO", "1", "1", "NUMBER", "IN", "-"}, {"P_PCT", "2", "2", "NUMBER", "IN", "10"}}));
    // The table it uses is a dependency.
    EXPECT_EQ(raw("SELECT referenced_owner, referenced_name, referenced_type FROM \"vn$dependencies\" WHERE "
                  "name = 'RAISE_SAL'"),
              (Rows{{"SCOTT", "EMP", "TABLE"}}));
    // Without OR REPLACE the name is taken.
    EXPECT_EQ(run("CREATE " + src), 955);
}

// One expected compile failure: a label for the trace, the statement, the name and type to look
// up, and the error lines in order as "line/position text".
struct ErrorCase {
    const char *what;
    const char *sql;
    const char *name;
    const char *type;
    std::vector<std::string> errors;
};

TEST_F(CodeTest, CompileErrorsCarryLineAndPosition)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))");
    const ErrorCase cases[] = {
        {"undeclared variable", "CREATE PROCEDURE p1 IS\nBEGIN\n  x := 1;\nEND;", "P1", "PROCEDURE",
         {"3/3 PL/SQL: Statement ignored", "3/3 PLS-00201: identifier 'X' must be declared"}},
        {"missing table", "CREATE PROCEDURE p2 IS\n  n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM nosuch;\nEND;",
         "P2", "PROCEDURE",
         {"4/3 PL/SQL: SQL Statement ignored", "4/31 PL/SQL: ORA-00942: table or view does not exist"}},
        {"missing column", "CREATE FUNCTION f3 RETURN NUMBER IS\n  n NUMBER;\nBEGIN\n  SELECT bonus INTO n FROM emp;\n"
                           "  RETURN n;\nEND;",
         "F3", "FUNCTION",
         {"4/3 PL/SQL: SQL Statement ignored", "4/10 PL/SQL: ORA-00904: \"BONUS\": invalid identifier"}},
        {"syntax", "CREATE PROCEDURE p4 IS\nBEGIN\n  NULL\nEND;", "P4", "PROCEDURE",
         {"4/1 PLS-00103: Encountered the symbol \"END\" when expecting one of the following:\n\n   ;"}},
        {"unknown type", "CREATE PROCEDURE p5 IS\n  v emp.nosuch%TYPE;\nBEGIN\n  NULL;\nEND;", "P5", "PROCEDURE",
         {"2/5 PL/SQL: Item ignored", "2/9 PLS-00302: component 'NOSUCH' must be declared"}},
        {"call of a missing procedure", "CREATE PROCEDURE p6 AS\nBEGIN\n  nothing_here(1);\nEND p6;", "P6",
         "PROCEDURE",
         {"3/3 PL/SQL: Statement ignored", "3/3 PLS-00201: identifier 'NOTHING_HERE' must be declared"}},
        {"trigger body: lines count from its DECLARE or BEGIN",
         "CREATE TRIGGER t7 BEFORE INSERT ON emp\nFOR EACH ROW\nDECLARE\n  n NUMBER;\nBEGIN\n  n := :new.sal + y;\nEND;",
         "T7", "TRIGGER",
         {"4/3 PL/SQL: Statement ignored", "4/19 PLS-00201: identifier 'Y' must be declared"}},
        {"a statement on the unit's first line", "CREATE PROCEDURE p8 AS BEGIN DELETE FROM nosuch; END;", "P8",
         "PROCEDURE",
         {"1/23 PL/SQL: SQL Statement ignored", "1/35 PL/SQL: ORA-00942: table or view does not exist"}},
        {"body without its package header", "CREATE PACKAGE BODY nopkg IS\nEND;", "NOPKG", "PACKAGE BODY",
         {"1/14 PLS-00304: cannot compile body of 'NOPKG' without its specification",
          "1/14 PL/SQL: Compilation unit analysis terminated"}},
    };
    // Each case must return 24344 (created with compilation errors), leave the unit INVALID and
    // record exactly the expected lines in that order.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.sql), 24344);
        EXPECT_EQ(status(c.name, c.type), "INVALID");
        EXPECT_EQ(errors(c.name, c.type), c.errors);
    }
    // Fixing the unit clears its errors.
    EXPECT_EQ(run("CREATE OR REPLACE PROCEDURE p1 IS\n  x NUMBER;\nBEGIN\n  x := 1;\nEND;"), 0);
    EXPECT_EQ(status("P1", "PROCEDURE"), "VALID");
    EXPECT_TRUE(errors("P1", "PROCEDURE").empty());
}

TEST_F(CodeTest, CleanUnitsOfEachKindCompile)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))");
    const char *units[] = {
        "CREATE OR REPLACE PACKAGE pay AS\n  rate NUMBER := 1.1;\n  PROCEDURE raise(p_empno IN emp.empno%TYPE);\n"
        "  FUNCTION total RETURN NUMBER;\n  FUNCTION total(p_min NUMBER) RETURN NUMBER;\nEND pay;",
        "CREATE OR REPLACE PACKAGE BODY pay AS\n  PROCEDURE raise(p_empno IN emp.empno%TYPE) IS\n  BEGIN\n"
        "    UPDATE emp SET sal = sal * rate WHERE empno = p_empno;\n    IF SQL%ROWCOUNT = 0 THEN\n"
        "      RAISE_APPLICATION_ERROR(-20001, 'no employee ' || p_empno);\n    END IF;\n  END raise;\n"
        "  FUNCTION total RETURN NUMBER IS\n    t NUMBER;\n  BEGIN\n    SELECT SUM(sal) INTO t FROM emp;\n"
        "    RETURN NVL(t, 0);\n  END;\n  FUNCTION total(p_min NUMBER) RETURN NUMBER IS\n    t NUMBER := 0;\n"
        "  BEGIN\n    FOR r IN (SELECT sal FROM emp WHERE sal >= p_min) LOOP\n      t := t + r.sal;\n"
        "    END LOOP;\n    RETURN t;\n  END;\nEND pay;",
        "CREATE OR REPLACE PROCEDURE use_pay(p_out OUT NUMBER) IS\nBEGIN\n  pay.raise(7369);\n"
        "  p_out := pay.total;\nEXCEPTION\n  WHEN NO_DATA_FOUND THEN\n    p_out := -1;\nEND;",
        "CREATE OR REPLACE TRIGGER emp_bi BEFORE INSERT OR UPDATE OF sal ON emp\nFOR EACH ROW\n"
        "WHEN (new.sal < 0)\nBEGIN\n  :new.sal := 0;\nEND;",
        "CREATE OR REPLACE TYPE num_list AS TABLE OF NUMBER",
        "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"Hello\" AS public class Hello { "
        "public static String hi() { return \"hi\"; } }",
    };
    // errorOf fills msg, so a failing unit prints the engine's message and not only a code.
    for (const char *u : units) {
        SCOPED_TRACE(u);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, u, &msg), 0) << msg;
    }
    // Every vn$errors row fails the test and is printed, so no unit here may leave any error
    // behind.
    for (auto &r : raw("SELECT name, type, line, position, text FROM \"vn$errors\""))
        ADD_FAILURE() << r[0] << " " << r[1] << " " << r[2] << "/" << r[3] << " " << r[4];
    // An object without a vn$status row counts as VALID through the LEFT JOIN and coalesce. The
    // Java source must produce both a JAVA SOURCE and a JAVA CLASS object. TABLE and INDEX are
    // left out so only code objects are listed.
    EXPECT_EQ(raw("SELECT type, coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN \"vn$status\" s "
                  "USING (object_id) WHERE owner = 'SCOTT' AND type NOT IN ('TABLE', 'INDEX') ORDER BY type"),
              (Rows{{"JAVA CLASS", "VALID"}, {"JAVA SOURCE", "VALID"}, {"PACKAGE", "VALID"}, {"PACKAGE BODY", "VALID"},
                    {"PROCEDURE", "VALID"}, {"TRIGGER", "VALID"}, {"TYPE", "VALID"}}));
    // Overloads are numbered; a function's result is position 0.
    EXPECT_EQ(raw("SELECT object_name, coalesce(overload, '-'), position, coalesce(argument_name, '-'), data_type, "
                  "in_out FROM \"vn$arguments\" WHERE package_name = 'PAY' ORDER BY subprogram_id, sequence"),
              (Rows{{"RAISE", "-", "1", "P_EMPNO", "NUMBER", "IN"},
                    {"TOTAL", "1", "0", "-", "NUMBER", "OUT"},
                    {"TOTAL", "2", "0", "-", "NUMBER", "OUT"},
                    {"TOTAL", "2", "1", "P_MIN", "NUMBER", "IN"}}));
    // The trigger row keeps the WHEN condition without its parentheses. Its description runs from
    // the trigger name through FOR EACH ROW, and its body starts at BEGIN. The REFERENCING text is
    // the default NEW AS NEW OLD AS OLD because the unit gave none.
    EXPECT_EQ(raw("SELECT trigger_type, triggering_event, table_name, referencing_names, when_clause, "
                  "description, action_type, trigger_body FROM \"vn$triggers\" WHERE trigger_name = 'EMP_BI'"),
              (Rows{{"BEFORE EACH ROW", "INSERT OR UPDATE", "EMP", "REFERENCING NEW AS NEW OLD AS OLD",
                     "new.sal < 0", "emp_bi BEFORE INSERT OR UPDATE OF sal ON emp\nFOR EACH ROW\n",
                     "PL/SQL", "BEGIN\n  :new.sal := 0;\nEND;"}}));
    // The body depends on the table it updates and on its own header. USE_PAY depends only on the
    // PAY header, not on the body.
    EXPECT_EQ(raw("SELECT name, type, referenced_name, referenced_type FROM \"vn$dependencies\" WHERE name = "
                  "'USE_PAY' OR type = 'PACKAGE BODY' ORDER BY 1, 2, 3"),
              (Rows{{"PAY", "PACKAGE BODY", "EMP", "TABLE"},
                    {"PAY", "PACKAGE BODY", "PAY", "PACKAGE"},
                    {"USE_PAY", "PROCEDURE", "PAY", "PACKAGE"}}));
}

TEST_F(CodeTest, WrongComponentAndArgumentCount)
{
    // p has one defaulted parameter, so calls with one or two arguments are valid and three are
    // not.
    ASSERT_EQ(run("CREATE PACKAGE k AS\n  PROCEDURE p(a NUMBER, b NUMBER DEFAULT 0);\nEND;"), 0);
    // q is not in the header. The component error points at column 5, the name after "k.", while
    // "Statement ignored" points at the start of the call.
    EXPECT_EQ(run("CREATE PROCEDURE c1 IS\nBEGIN\n  k.q(1);\nEND;"), 24344);
    EXPECT_EQ(errors("C1", "PROCEDURE"),
              (std::vector<std::string>{"3/3 PL/SQL: Statement ignored", "3/5 PLS-00302: component 'Q' must be declared"}));
    // Three arguments exceed p's two, so the count error points at the call itself, 3/3.
    EXPECT_EQ(run("CREATE PROCEDURE c2 IS\nBEGIN\n  k.p(1, 2, 3);\nEND;"), 24344);
    EXPECT_EQ(errors("C2", "PROCEDURE"),
              (std::vector<std::string>{"3/3 PL/SQL: Statement ignored",
                                        "3/3 PLS-00306: wrong number or types of arguments in call to 'P'"}));
    // Both legal argument counts compile in one unit, with no error.
    EXPECT_EQ(run("CREATE PROCEDURE c3 IS\nBEGIN\n  k.p(1);\n  k.p(1, 2);\nEND;"), 0);
    // The body misses a subprogram its package header declares.
    EXPECT_EQ(run("CREATE PACKAGE BODY k AS\nEND;"), 24344);
    EXPECT_EQ(errors("K", "PACKAGE BODY"),
              (std::vector<std::string>{"1/1 PLS-00323: subprogram or cursor 'P' is declared in a package "
                                        "specification and must be defined in the package body"}));
}

TEST_F(CodeTest, DependantsTurnInvalidAndRecompile)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2))");
    ASSERT_EQ(run("CREATE FUNCTION emp_count RETURN NUMBER IS\n  n NUMBER;\nBEGIN\n"
                  "  SELECT COUNT(*) INTO n FROM emp;\n  RETURN n;\nEND;"),
              0);
    ASSERT_EQ(run("CREATE PROCEDURE report(p OUT NUMBER) IS\nBEGIN\n  p := emp_count;\nEND;"), 0);
    // A trigger on emp, so the later ALTER and DROP of the table reach it as well.
    ASSERT_EQ(run("CREATE TRIGGER emp_ai AFTER INSERT ON emp\nBEGIN\n  NULL;\nEND;"), 0);
    // A column added: the function and, through it, the procedure go INVALID.
    exec(*s_, "ALTER TABLE emp ADD (comm NUMBER)");
    EXPECT_EQ(status("EMP_COUNT", "FUNCTION"), "INVALID");
    EXPECT_EQ(status("REPORT", "PROCEDURE"), "INVALID");
    // The trigger is invalidated along with the code, since it depends on the same table.
    EXPECT_EQ(status("EMP_AI", "TRIGGER"), "INVALID");
    // Each unit is recompiled explicitly in dependency order and must succeed against the widened
    // table.
    EXPECT_EQ(run("ALTER FUNCTION emp_count COMPILE"), 0);
    EXPECT_EQ(run("ALTER PROCEDURE report COMPILE"), 0);
    EXPECT_EQ(run("ALTER TRIGGER emp_ai COMPILE"), 0);
    EXPECT_EQ(status("EMP_COUNT", "FUNCTION"), "VALID");
    EXPECT_EQ(status("REPORT", "PROCEDURE"), "VALID");
    // The table dropped: the function cannot compile, the caller reports it invalid.
    exec(*s_, "DROP TABLE emp");
    EXPECT_EQ(status("EMP_AI", "TRIGGER"), "<none>"); // gone with its table
    EXPECT_EQ(status("EMP_COUNT", "FUNCTION"), "INVALID");
    // The function keeps its text, so it reports the same missing-table lines as a fresh compile
    // against no table.
    EXPECT_EQ(run("ALTER FUNCTION emp_count COMPILE"), 24344);
    EXPECT_EQ(errors("EMP_COUNT", "FUNCTION"),
              (std::vector<std::string>{"4/3 PL/SQL: SQL Statement ignored",
                                        "4/31 PL/SQL: ORA-00942: table or view does not exist"}));
    // In "  p := emp_count;" the call sits at column 8, which is where the PLS-00905
    // invalid-object error points.
    EXPECT_EQ(run("ALTER PROCEDURE report COMPILE"), 24344);
    EXPECT_EQ(errors("REPORT", "PROCEDURE"),
              (std::vector<std::string>{"3/3 PL/SQL: Statement ignored",
                                        "3/8 PLS-00905: object SCOTT.EMP_COUNT is invalid"}));
    // A new table of the name: recompiling makes both valid again.
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4))");
    // Only REPORT is compiled here, yet EMP_COUNT ends VALID too: compiling a unit also recompiles
    // the invalid units it depends on. The new one-column emp is enough for COUNT(*).
    EXPECT_EQ(run("ALTER PROCEDURE report COMPILE"), 0);
    EXPECT_EQ(status("EMP_COUNT", "FUNCTION"), "VALID");
    EXPECT_EQ(status("REPORT", "PROCEDURE"), "VALID");
}

// Invalid units that call each other: a compile visits each once, whatever
// the number of paths between them.
TEST_F(CodeTest, MutuallyDependentInvalidUnitsCompileOnceEach)
{
    exec(*s_, "CREATE TABLE t (n NUMBER)");
    // Six units each call the other five, so the call graph has 6 × 5 = 30 edges between them.
    const int units = 6;
    // Builds unit p<i>: under k > 0 it calls every other unit with k - 1, then inserts into t.
    // extra is placed just before END, so an error line can be slipped in.
    auto unit = [&](int i, const std::string &extra) {
        std::string calls;
        for (int j = 1; j <= units; ++j)
            if (j != i)
                calls += "    p" + std::to_string(j) + "(k - 1);\n";
        return "CREATE OR REPLACE PROCEDURE p" + std::to_string(i) + "(k NUMBER) AS\nBEGIN\n  IF k > 0 THEN\n" +
               calls + "  END IF;\n  INSERT INTO t (n) VALUES (k);\n" + extra + "END;";
    };
    // Return codes are not checked, because early units call ones not yet created. The ALTER TABLE
    // in each pass puts all six into INVALID either way, which is checked before compiling.
    for (int i = 1; i <= units; ++i)
        run(unit(i, ""));
    struct Case {
        const char *what;
        int broken; // the unit with an error of its own, 0 for none
    };
    // The two passes share the same units and table. The second starts from the state the first
    // left, with P4 replaced by its broken version.
    for (const Case c : {Case{"all clean", 0}, Case{"one with an error", 4}}) {
        SCOPED_TRACE(c.what);
        if (c.broken)
            run(unit(c.broken, "  nosuch_variable := 1;\n"));
        // A column added: every unit turns INVALID.
        exec(*s_, std::string("ALTER TABLE t ADD (c") + (c.broken ? "2" : "1") + " NUMBER)");
        for (int i = 1; i <= units; ++i)
            ASSERT_EQ(status("P" + std::to_string(i), "PROCEDURE"), "INVALID");
        // compiledUnits is a running counter, so only the difference across the one ALTER is
        // tested. It must be 6, one compile per unit, despite the 30 paths.
        const uint64_t before = vnsim::compiledUnits();
        // With P4 broken, compiling P1 returns 24344: the compile reaches P4 through P1's calls
        // and P4 fails.
        EXPECT_EQ(run("ALTER PROCEDURE p1 COMPILE"), c.broken ? 24344 : 0);
        EXPECT_EQ(vnsim::compiledUnits() - before, uint64_t(units));
        if (!c.broken) {
            for (int i = 1; i <= units; ++i)
                EXPECT_EQ(status("P" + std::to_string(i), "PROCEDURE"), "VALID") << i;
        } else {
            EXPECT_EQ(status("P4", "PROCEDURE"), "INVALID");
            // P1 stays INVALID because one of the units it calls stays INVALID.
            EXPECT_EQ(status("P1", "PROCEDURE"), "INVALID"); // it calls P4
        }
    }
}

TEST_F(CodeTest, PackageHeaderChangeInvalidatesItsBody)
{
    ASSERT_EQ(run("CREATE PACKAGE k AS\n  PROCEDURE p;\nEND;"), 0);
    ASSERT_EQ(run("CREATE PACKAGE BODY k AS\n  PROCEDURE p IS\n  BEGIN\n    NULL;\n  END;\nEND;"), 0);
    // The same text again changes nothing.
    ASSERT_EQ(run("CREATE OR REPLACE PACKAGE k AS\n  PROCEDURE p;\nEND;"), 0);
    EXPECT_EQ(status("K", "PACKAGE BODY"), "VALID");
    // Adding q to the header leaves the body without a definition of q, so the body turns INVALID.
    ASSERT_EQ(run("CREATE OR REPLACE PACKAGE k AS\n  PROCEDURE p;\n  PROCEDURE q;\nEND;"), 0);
    EXPECT_EQ(status("K", "PACKAGE BODY"), "INVALID");
    // The body still lacks q, so compiling it fails. Compiling the header alone succeeds but does
    // not revalidate the body.
    EXPECT_EQ(run("ALTER PACKAGE k COMPILE BODY"), 24344);
    EXPECT_EQ(run("ALTER PACKAGE k COMPILE SPECIFICATION"), 0);
    EXPECT_EQ(status("K", "PACKAGE"), "VALID");
    EXPECT_EQ(status("K", "PACKAGE BODY"), "INVALID");
}

TEST_F(CodeTest, DropOfEachKind)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4))");
    ASSERT_EQ(run("CREATE PACKAGE k AS\n  x NUMBER;\nEND;"), 0);
    ASSERT_EQ(run("CREATE PACKAGE BODY k AS\nBEGIN\n  x := 1;\nEND;"), 0);
    ASSERT_EQ(run("CREATE PROCEDURE p IS\nBEGIN\n  NULL;\nEND;"), 0);
    ASSERT_EQ(run("CREATE FUNCTION f RETURN NUMBER IS\nBEGIN\n  RETURN 1;\nEND;"), 0);
    ASSERT_EQ(run("CREATE TRIGGER t BEFORE DELETE ON emp\nBEGIN\n  NULL;\nEND;"), 0);
    // pts is a table of pt and uses_pt takes a pts, which gives the type drops below something
    // that depends on them.
    ASSERT_EQ(run("CREATE TYPE pt AS OBJECT (x NUMBER, y NUMBER)"), 0);
    ASSERT_EQ(run("CREATE TYPE pts AS TABLE OF pt"), 0);
    ASSERT_EQ(run("CREATE PROCEDURE uses_pt(a pts) IS\nBEGIN\n  NULL;\nEND;"), 0);
    struct Case {
        const char *sql;
        int code;
    } cases[] = {
        {"DROP PACKAGE BODY k", 0}, {"DROP PACKAGE BODY k", 4043}, {"DROP PACKAGE k", 0},
        {"DROP PACKAGE k", 4043},   {"DROP PROCEDURE p", 0},       {"DROP PROCEDURE p", 4043},
        {"DROP FUNCTION f", 0},     {"DROP FUNCTION p", 4043},     {"DROP TRIGGER t", 0},
        {"DROP TRIGGER t", 4080},   {"DROP TYPE pt", 2303},        {"DROP TYPE pt FORCE", 0},
        {"DROP JAVA SOURCE \"Nothing\"", 4043},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(run(c.sql), c.code);
    }
    // No source row is left for any dropped unit, including the package body removed before its
    // header.
    EXPECT_EQ(raw("SELECT count(*) FROM \"vn$source\" WHERE name IN ('K', 'P', 'F', 'T', 'PT')"), (Rows{{"0"}}));
    // Force-dropping pt leaves uses_pt, whose parameter type is built on pt, INVALID rather than
    // dropped.
    EXPECT_EQ(status("USES_PT", "PROCEDURE"), "INVALID");
}

TEST_F(CodeTest, CreatingCodeNeedsThePrivilege)
{
    // lim gets only CREATE SESSION, so it may log on but holds no privilege to create code.
    inst_->exec("SYS", "CREATE USER lim IDENTIFIED BY lim");
    inst_->exec("SYS", "GRANT CREATE SESSION TO lim");
    auto lim = vnsim::Session::logon(inst_, "lim", "lim");
    // 1031 is refused for lim's own schema and for SCOTT's alike.
    EXPECT_EQ(errorOf(*lim, "CREATE PROCEDURE p IS BEGIN NULL; END;"), 1031);
    EXPECT_EQ(errorOf(*lim, "CREATE PROCEDURE scott.p IS BEGIN NULL; END;"), 1031);
    // ALTER on a missing object in another schema reports the object as not found (4043), not a
    // privilege error.
    EXPECT_EQ(errorOf(*lim, "ALTER PROCEDURE scott.nothing COMPILE"), 4043);
}

// A unit another user creates for its owner compiles as the owner: its
// names resolve in the owner's schema, and a table only the creator may
// read is not there for it until the owner is granted it.
TEST_F(CodeTest, AUnitCreatedForAnotherUserCompilesAsItsOwner)
{
    exec(*s_, "CREATE TABLE secret (n NUMBER)");
    auto admin = dba();
    exec(*admin, "CREATE USER exb IDENTIFIED BY exb");
    exec(*admin, "GRANT CREATE SESSION, UNLIMITED TABLESPACE TO exb");
    // own_t exists both in EXB's schema and in the admin's, with different columns. PP's %ROWTYPE
    // and SELECT * must take EXB's own_t to compile.
    exec(*admin, "CREATE TABLE exb.own_t (n NUMBER)");
    exec(*admin, "CREATE TABLE own_t (n NUMBER, m NUMBER)");
    const std::string unitStatus = "SELECT status FROM dba_objects WHERE owner = 'EXB' AND object_name = ";
    EXPECT_EQ(errorOf(*admin, "CREATE PROCEDURE exb.pp IS r own_t%ROWTYPE; BEGIN SELECT * INTO r FROM own_t; END;"),
              0);
    // The admin may read scott.secret but EXB has no grant on it, so PQ, compiled as EXB, finds no
    // such table.
    EXPECT_EQ(errorOf(*admin, "CREATE PROCEDURE exb.pq IS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM scott.secret; "
                              "END;"),
              24344);
    // PR names a table in another schema that EXB was given no privilege on, so it fails to
    // compile too.
    EXPECT_EQ(errorOf(*admin, "CREATE PROCEDURE exb.pr IS BEGIN DELETE FROM system.own_t; END;"), 24344);
    auto reader = dba();
    EXPECT_EQ(query(*reader, unitStatus + "'PP'"), (Rows{{"VALID"}}));
    EXPECT_EQ(query(*reader, unitStatus + "'PQ'"), (Rows{{"INVALID"}}));
    // Positions count from PROCEDURE and include "exb." in the name. SELECT starts at column 37
    // and scott.secret at 65.
    EXPECT_EQ(query(*reader, "SELECT line, position, text FROM dba_errors WHERE owner = 'EXB' AND name = 'PQ' "
                             "ORDER BY line, position"),
              (Rows{{"1", "37", "PL/SQL: SQL Statement ignored"},
                    {"1", "65", "PL/SQL: ORA-00942: table or view does not exist"}}));
    EXPECT_EQ(query(*reader, unitStatus + "'PR'"), (Rows{{"INVALID"}}));
    // Granted to the owner, the table is there for the next compile.
    exec(*s_, "GRANT SELECT ON secret TO exb");
    // The recompile is run by the admin, but the grant given to EXB is what lets it succeed.
    exec(*admin, "ALTER PROCEDURE exb.pq COMPILE");
    EXPECT_EQ(query(*reader, unitStatus + "'PQ'"), (Rows{{"VALID"}}));
}

} // namespace

namespace {

TEST_F(CodeTest, DropUserCascadeTakesTheCodeAndItsRows)
{
    inst_->exec("SYS", "CREATE USER tmp IDENTIFIED BY tmp");
    inst_->exec("SYS", "GRANT CONNECT, RESOURCE TO tmp");
    auto t = vnsim::Session::logon(inst_, "tmp", "tmp");
    // One clean unit with an argument row and one failing unit with error rows, so each catalog
    // table holds TMP rows before the drop.
    ASSERT_EQ(errorOf(*t, "CREATE PACKAGE k AS\n  PROCEDURE p(a NUMBER);\nEND;"), 0);
    ASSERT_EQ(errorOf(*t, "CREATE PROCEDURE bad IS\nBEGIN\n  x := 1;\nEND;"), 24344);
    // TMP's session is closed before the user is dropped.
    t.reset();
    inst_->exec("SYS", "DROP USER tmp CASCADE");
    // Every catalog table that held rows for TMP's code must have none left after the cascade.
    for (const char *table : {"vn$source", "vn$errors", "vn$arguments", "vn$procedures", "vn$dependencies"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(raw(std::string("SELECT count(*) FROM \"") + table + "\" WHERE owner = 'TMP'"), (Rows{{"0"}}));
    }
}

} // namespace

namespace {

// Under 11g, whose CONTINUE the units use.
class ElevenCodeTest : public CodeTest {
protected:
    // Selects the version profile this fixture runs under, as the class comment says the units
    // need for CONTINUE.
    std::string profile() const override { return "11.1.0.7"; }
};

// Ordinary code the compile check must accept without a word.
TEST_F(ElevenCodeTest, CommonConstructsCompileClean)
{
    // The hired column serves the trigger's :new.hired and the UPDATE's SYSDATE assignment.
    // emp_seq serves emp_seq.NEXTVAL.
    exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2), hired DATE)");
    exec(*s_, "CREATE SEQUENCE emp_seq");
    const char *units[] = {
        "CREATE OR REPLACE FUNCTION f(p1 IN NUMBER, p2 OUT VARCHAR2, p3 IN BOOLEAN DEFAULT TRUE) RETURN NUMBER IS\n"
        "  v_flag BOOLEAN := p3;\n"
        "  v_text VARCHAR2(100);\n"
        "BEGIN\n"
        "  IF v_flag AND p1 IS NOT NULL AND p1 BETWEEN 1 AND 10 THEN\n"
        "    p2 := TO_CHAR(SYSDATE, 'YYYY') || ' ' || UPPER(USER);\n"
        "  ELSIF NOT v_flag THEN\n"
        "    p2 := CASE WHEN p1 > 5 THEN 'big' ELSE 'small' END;\n"
        "  ELSE\n"
        "    p2 := NULL;\n"
        "  END IF;\n"
        "  RETURN NVL(p1, 0) * 2;\n"
        "END f;",
        "CREATE OR REPLACE PROCEDURE cursors IS\n"
        "  CURSOR c(p_min NUMBER) IS SELECT empno, ename, sal FROM emp WHERE sal > p_min ORDER BY sal;\n"
        "  r c%ROWTYPE;\n"
        "  e emp%ROWTYPE;\n"
        "  TYPE num_tab IS TABLE OF NUMBER INDEX BY BINARY_INTEGER;\n"
        "  nums num_tab;\n"
        "  n PLS_INTEGER := 0;\n"
        "  v emp.ename%TYPE;\n"
        "  rc SYS_REFCURSOR;\n"
        "  busy EXCEPTION;\n"
        "  PRAGMA EXCEPTION_INIT(busy, -54);\n"
        "BEGIN\n"
        "  OPEN c(100);\n"
        "  LOOP\n"
        "    FETCH c INTO r;\n"
        "    EXIT WHEN c%NOTFOUND;\n"
        "    n := n + 1;\n"
        "    nums(n) := r.sal;\n"
        "  END LOOP;\n"
        "  CLOSE c;\n"
        "  FOR i IN 1 .. nums.COUNT LOOP\n"
        "    DBMS_OUTPUT.PUT_LINE(i || ': ' || nums(i));\n"
        "  END LOOP;\n"
        "  FOR x IN c(0) LOOP\n"
        "    v := x.ename;\n"
        "  END LOOP;\n"
        "  SELECT * INTO e FROM emp WHERE empno = 1 FOR UPDATE NOWAIT;\n"
        "  e.sal := e.sal + 1;\n"
        "  UPDATE emp SET sal = e.sal, hired = SYSDATE WHERE empno = e.empno RETURNING ename INTO v;\n"
        "  INSERT INTO emp (empno, ename) VALUES (emp_seq.NEXTVAL, v);\n"
        "  n := SQL%ROWCOUNT;\n"
        "  OPEN rc FOR SELECT ename FROM emp;\n"
        "  EXECUTE IMMEDIATE 'DELETE FROM emp WHERE empno = :1' USING n;\n"
        "  <<outer>>\n"
        "  WHILE n > 0 LOOP\n"
        "    n := n - 1;\n"
        "    CONTINUE WHEN MOD(n, 2) = 0;\n"
        "  END LOOP outer;\n"
        "  COMMIT;\n"
        "EXCEPTION\n"
        "  WHEN busy THEN\n"
        "    ROLLBACK;\n"
        "  WHEN NO_DATA_FOUND OR TOO_MANY_ROWS THEN\n"
        "    RAISE;\n"
        "  WHEN OTHERS THEN\n"
        "    RAISE_APPLICATION_ERROR(-20000, SQLERRM || ' ' || SQLCODE);\n"
        "END;",
        "CREATE OR REPLACE PROCEDURE nested(p IN NUMBER) AS\n"
        "  total NUMBER := 0;\n"
        "  PROCEDURE add(x NUMBER) IS\n"
        "  BEGIN\n"
        "    total := total + x;\n"
        "  END add;\n"
        "  FUNCTION twice(x NUMBER) RETURN NUMBER IS\n"
        "  BEGIN\n"
        "    RETURN x * 2;\n"
        "  END;\n"
        "BEGIN\n"
        "  add(twice(p));\n"
        "  nested.total := 0;\n"
        "END nested;",
        "CREATE OR REPLACE TRIGGER emp_biu BEFORE INSERT OR UPDATE ON emp FOR EACH ROW\n"
        "DECLARE\n"
        "  old_sal NUMBER;\n"
        "BEGIN\n"
        "  IF INSERTING THEN\n"
        "    :new.hired := SYSDATE;\n"
        "  ELSIF UPDATING('SAL') THEN\n"
        "    old_sal := :old.sal;\n"
        "    IF :new.sal < old_sal THEN\n"
        "      RAISE_APPLICATION_ERROR(-20010, 'no cuts');\n"
        "    END IF;\n"
        "  END IF;\n"
        "END;",
        "CREATE OR REPLACE TYPE point_t AS OBJECT (\n"
        "  x NUMBER,\n"
        "  y NUMBER,\n"
        "  MEMBER FUNCTION dist RETURN NUMBER\n"
        ");",
        "CREATE OR REPLACE TYPE BODY point_t AS\n"
        "  MEMBER FUNCTION dist RETURN NUMBER IS\n"
        "  BEGIN\n"
        "    RETURN SQRT(x * x + y * y);\n"
        "  END;\n"
        "END;",
    };
    // Every unit must return 0, not 24344; a construct the check rejects would show up here.
    for (const char *u : units) {
        SCOPED_TRACE(u);
        EXPECT_EQ(run(u), 0);
    }
    // Every row left in vn$errors fails the test, so even a warning-like entry counts as a
    // failure.
    for (auto &r : raw("SELECT name, line, position, text FROM \"vn$errors\""))
        ADD_FAILURE() << r[0] << " " << r[1] << "/" << r[2] << " " << r[3];
}

} // namespace

namespace {

// Every prefix of stored-code DDL ends in an answer: done, done with
// compilation errors, or an Oracle error; never a crash or a hang.
TEST_F(CodeTest, EveryPrefixOfCodeDdlAnswers)
{
    const std::string texts[] = {
        "CREATE OR REPLACE PACKAGE BODY k AS\n  PROCEDURE p(a IN NUMBER, b OUT VARCHAR2) IS\n    n NUMBER;\n"
        "  BEGIN\n    SELECT COUNT(*) INTO n FROM dual WHERE 1 = a;\n    b := 'x' || n;\n  END;\nEND k;",
        "CREATE OR REPLACE TRIGGER t BEFORE UPDATE OF x ON tab REFERENCING NEW AS n FOR EACH ROW WHEN (n.x > 0)\n"
        "BEGIN\n  :n.x := 0;\nEND;",
        "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"J\" AS class J { }",
        "ALTER PACKAGE k COMPILE DEBUG BODY",
        "DROP TYPE BODY k",
    };
    // Every prefix, from the first character to the whole text, is sent as its own statement. A
    // text of length L gives L statements.
    for (const std::string &text : texts)
        for (size_t n = 1; n <= text.size(); ++n) {
            std::string sql = text.substr(0, n);
            int code = errorOf(*s_, sql);
            // Accepted codes are 0, 24344, or any positive code below 65536. A negative or larger
            // code, a crash or a hang fails the test.
            EXPECT_TRUE(code == 0 || code == 24344 || (code > 0 && code < 65536)) << sql;
        }
}

} // namespace

TEST_F(CodeTest, ObjectTypeAttributesOfUnknownTypes)
{
    // t_point is the owner's type that t_shape's origin and link attributes refer to.
    ASSERT_EQ(run("CREATE TYPE t_point AS OBJECT (x NUMBER, y NUMBER)"), 0);
    // Attributes of scalars, of the owner's types and of REF are fine; an
    // unknown one is named where it stands, and the type is invalid.
    EXPECT_EQ(run("CREATE TYPE t_shape AS OBJECT (\n  name VARCHAR2(30),\n  origin t_point,\n"
                  "  link REF t_point,\n  fill no_such_type,\n  MEMBER FUNCTION area RETURN NUMBER\n)"),
              24344);
    // Only one error line, at 5/8 where no_such_type starts in "  fill no_such_type,", with no
    // "Item ignored" line before it.
    EXPECT_EQ(errors("T_SHAPE", "TYPE"),
              std::vector<std::string>{"5/8 PLS-00201: identifier 'NO_SUCH_TYPE' must be declared"});
    EXPECT_EQ(status("T_SHAPE", "TYPE"), "INVALID");
    // Replacing the type without the unknown attribute clears its errors and makes it VALID.
    EXPECT_EQ(run("CREATE OR REPLACE TYPE t_shape AS OBJECT (name VARCHAR2(30), origin t_point)"), 0);
    EXPECT_TRUE(errors("T_SHAPE", "TYPE").empty());
    EXPECT_EQ(status("T_SHAPE", "TYPE"), "VALID");
}
