// Procedures and functions declared inside blocks, procedures and package
// bodies, and labelled blocks whose names qualify their variables.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

// Fixture for local subprograms, labelled blocks and name resolution; it adds a helper that turns
// a block's failure into the list of records the tests compare.
class LocalSubprogramTest : public BlockRunTest {
protected:
    // The error a block fails with: its message and its further records.
    std::vector<std::string> failure(const std::string &block)
    {
        // Only vnsim::OraError is caught here, so any other exception thrown while preparing or
        // running leaves the test.
        try {
            // The block runs with no bind values, so every case must be complete as written.
            s_->prepare(block)->execute({});
        } catch (const vnsim::OraError &e) {
            // The main message comes first, then each further record in the order the error holds
            // them. For a failure inside a local procedure, that gives "ORA-01476 ..." and then
            // one "ORA-06512: at line N" for each line passed through, innermost first.
            std::vector<std::string> out{e.message};
            out.insert(out.end(), e.extraRecords.begin(), e.extraRecords.end());
            return out;
        }
        // An empty vector means the block ran without error, and callers test for exactly that.
        return {};
    }
};

} // namespace

// Parameters IN, OUT and IN OUT with defaults and named notation, the
// enclosing block's variables, recursion, functions inside expressions and
// conditions, subprograms inside subprograms.
TEST_F(LocalSubprogramTest, CallsAndParameters)
{
    // Worked example for the first case. p(3, y, s) sets b = 3*2 + x(5) + d(100) = 111, appends
    // '!' and raises x to 6. The named call has a=1 and d=0, so b = 2 + 6 + 0 = 8, s becomes
    // 'hi!!' and x becomes 7. Other cases: f(5) = 120 and f(3) + f(2) = 6 + 2 = 8; next_n + next_n
    // = 1 + 2 = 3; add_squares(3) = 1 + 4 + 9 = 14.
    const BlockCase cases[] = {
        {"modes and enclosing variables",
         "DECLARE x NUMBER := 5; y NUMBER; s VARCHAR2(20) := 'hi';\n"
         "  PROCEDURE p(a IN NUMBER, b OUT NUMBER, c IN OUT VARCHAR2, d NUMBER DEFAULT 100) IS\n"
         "  BEGIN b := a * 2 + x + d; c := c || '!'; x := x + 1; END;\n"
         "BEGIN p(3, y, s); DBMS_OUTPUT.PUT_LINE(y || ' ' || s || ' ' || x);\n"
         "  p(c => s, b => y, a => 1, d => 0); DBMS_OUTPUT.PUT_LINE(y || ' ' || s || ' ' || x); END;",
         {"111 hi! 6", "8 hi!! 7"}},
        {"an OUT parameter starts null",
         "DECLARE v NUMBER := 9; PROCEDURE p(o OUT NUMBER) IS BEGIN DBMS_OUTPUT.PUT_LINE(NVL(TO_CHAR(o), 'null')); "
         "END; BEGIN p(v); DBMS_OUTPUT.PUT_LINE(NVL(TO_CHAR(v), 'null')); END;",
         {"null", "null"}},
        {"recursion inside an expression",
         "DECLARE FUNCTION f(n NUMBER) RETURN NUMBER IS BEGIN IF n <= 1 THEN RETURN 1; END IF; RETURN n * f(n - 1); "
         "END f; BEGIN DBMS_OUTPUT.PUT_LINE(f(5) || ' ' || (f(3) + f(2))); END;",
         {"120 8"}},
        {"mutual recursion through a forward declaration",
         "DECLARE FUNCTION is_even(n NUMBER) RETURN BOOLEAN;\n"
         "  FUNCTION is_odd(n NUMBER) RETURN BOOLEAN IS BEGIN IF n = 0 THEN RETURN FALSE; END IF; "
         "RETURN is_even(n - 1); END;\n"
         "  FUNCTION is_even(n NUMBER) RETURN BOOLEAN IS BEGIN IF n = 0 THEN RETURN TRUE; END IF; "
         "RETURN is_odd(n - 1); END;\n"
         "BEGIN IF is_even(10) THEN DBMS_OUTPUT.PUT_LINE('10 even'); END IF;\n"
         "  IF NOT is_odd(10) AND is_odd(7) THEN DBMS_OUTPUT.PUT_LINE('7 odd'); END IF; END;",
         {"10 even", "7 odd"}},
        {"overloads by parameter type",
         "DECLARE PROCEDURE show(n NUMBER) IS BEGIN DBMS_OUTPUT.PUT_LINE('number ' || n); END;\n"
         "  PROCEDURE show(s VARCHAR2) IS BEGIN DBMS_OUTPUT.PUT_LINE('text ' || s); END;\n"
         "  PROCEDURE show(d DATE) IS BEGIN DBMS_OUTPUT.PUT_LINE('date ' || TO_CHAR(d, 'YYYY')); END;\n"
         "  PROCEDURE show(b BOOLEAN) IS BEGIN IF b THEN DBMS_OUTPUT.PUT_LINE('true'); END IF; END;\n"
         "BEGIN show(1); show('a'); show(DATE '2001-01-01'); show(TRUE); END;",
         {"number 1", "text a", "date 2001", "true"}},
        {"a function without parentheses and a RETURN in a procedure",
         "DECLARE n NUMBER := 0; FUNCTION next_n RETURN NUMBER IS BEGIN n := n + 1; RETURN n; END;\n"
         "  PROCEDURE early IS BEGIN DBMS_OUTPUT.PUT_LINE('in'); RETURN; DBMS_OUTPUT.PUT_LINE('never'); END;\n"
         "BEGIN early; DBMS_OUTPUT.PUT_LINE(next_n + next_n); END;",
         {"in", "3"}},
        {"nested subprograms and the block's own names",
         "DECLARE total NUMBER := 0;\n"
         "  PROCEDURE add_squares(k NUMBER) IS\n"
         "    FUNCTION sq(m NUMBER) RETURN NUMBER IS BEGIN RETURN m * m; END;\n"
         "  BEGIN FOR i IN 1 .. k LOOP total := total + sq(i); END LOOP; END;\n"
         "BEGIN add_squares(3); DBMS_OUTPUT.PUT_LINE(total); END;",
         {"14"}},
        {"the caller's inner names stay its own",
         "DECLARE v NUMBER := 1; PROCEDURE show IS BEGIN DBMS_OUTPUT.PUT_LINE(v); END;\n"
         "BEGIN DECLARE v NUMBER := 2; BEGIN show; DBMS_OUTPUT.PUT_LINE(v); END; END;",
         {"1", "2"}},
        {"a local function in a query's loop body",
         "DECLARE FUNCTION dbl(n NUMBER) RETURN NUMBER IS BEGIN RETURN n * 2; END;\n"
         "BEGIN FOR r IN (SELECT LEVEL n FROM dual CONNECT BY LEVEL <= 2) LOOP DBMS_OUTPUT.PUT_LINE(dbl(r.n)); "
         "END LOOP; END;",
         {"2", "4"}},
        {"an exception raised inside is handled outside",
         "DECLARE e EXCEPTION; PROCEDURE boom IS BEGIN RAISE e; END;\n"
         "BEGIN boom; EXCEPTION WHEN e THEN DBMS_OUTPUT.PUT_LINE('caught'); END;",
         {"caught"}},
        {"OUT values are not copied when the call fails",
         "DECLARE v NUMBER := 1; PROCEDURE p(o OUT NUMBER) IS BEGIN o := 2; RAISE NO_DATA_FOUND; END;\n"
         "BEGIN p(v); EXCEPTION WHEN NO_DATA_FOUND THEN DBMS_OUTPUT.PUT_LINE(v); END;",
         {"1"}},
    };
    expectPrinted(cases);
}

// What a declaration or a call gets wrong is answered as Oracle compiles
// it; what fails while running names each line it passed through.
TEST_F(LocalSubprogramTest, Errors)
{
    // Each case expects the block to fail at compile time, or at run time for the last one.
    struct Case {
        const char *name;
        const char *block;
        // This holds only a prefix, so the "when expecting ..." list and any text after it do not
        // have to match.
        const char *error; // the start of the message
    } const cases[] = {
        {"forward declaration without a body", "DECLARE PROCEDURE fwd(n NUMBER); BEGIN fwd(1); END;",
         "ORA-06550: line 1, column 19:\nPLS-00328: A subprogram body must be defined for the forward "
         "declaration of FWD."},
        {"too many arguments", "DECLARE PROCEDURE p(a NUMBER) IS BEGIN NULL; END; BEGIN\n  p(1, 2);\nEND;",
         "ORA-06550: line 2, column 3:\nPLS-00306: wrong number or types of arguments in call to 'P'"},
        {"unknown named parameter", "DECLARE PROCEDURE p(a NUMBER) IS BEGIN NULL; END; BEGIN p(b => 1); END;",
         "ORA-06550: line 1, column 57:\nPLS-00306: wrong number or types of arguments in call to 'P'"},
        {"a literal for an OUT parameter", "DECLARE PROCEDURE p(a OUT NUMBER) IS BEGIN a := 1; END; BEGIN p(5); END;",
         "ORA-06550: line 1, column 65:\nPLS-00363: expression '5' cannot be used as an assignment target"},
        {"a procedure called as a function",
         "DECLARE n NUMBER; PROCEDURE p IS BEGIN NULL; END; BEGIN n := p; END;",
         "ORA-06550: line 1, column 62:\nPLS-00222: no function with name 'P' exists in this scope"},
        {"a local function in SQL",
         "DECLARE n NUMBER; FUNCTION dbl(k NUMBER) RETURN NUMBER IS BEGIN RETURN k * 2; END;\n"
         "BEGIN SELECT dbl(1) INTO n FROM dual; END;",
         "ORA-06550: line 2, column 14:\nPLS-00231: function 'DBL' may not be used in SQL statement"},
        {"a variable after a subprogram's body",
         "DECLARE PROCEDURE p IS BEGIN NULL; END;\n  n NUMBER;\nBEGIN p; END;",
         "ORA-06550: line 2, column 3:\nPLS-00103: Encountered the symbol \"N\""},
        {"a function ending without RETURN",
         "DECLARE n NUMBER; FUNCTION f RETURN NUMBER IS BEGIN NULL; END; BEGIN n := f; END;",
         "ORA-06503: PL/SQL: Function returned without value"},
    };
    // Columns count from 1 on the line that holds the fault. In "DECLARE PROCEDURE fwd(...)",
    // 'DECLARE ' fills columns 1 to 8 and 'PROCEDURE ' fills 9 to 18, so column 19 is the name
    // fwd.
    for (const Case &c : cases) {
        const std::vector<std::string> got = failure(c.block);
        // The ASSERT stops the test when a block unexpectedly succeeds, because got[0] would
        // otherwise read past an empty vector.
        ASSERT_FALSE(got.empty()) << c.name;
        // The actual message is cut to the expected prefix's length before comparing, and the full
        // message is printed when they differ.
        EXPECT_EQ(got[0].substr(0, std::string(c.error).size()), c.error) << c.name << ": " << got[0];
    }
    // The line inside the subprogram, then the call's.
    EXPECT_EQ(failure("DECLARE\n  PROCEDURE boom IS\n    z NUMBER;\n  BEGIN\n    z := 1 / 0;\n  END;\n"
                      "BEGIN\n  boom;\nEND;"),
              (std::vector<std::string>{"ORA-01476: divisor is equal to zero", "ORA-06512: at line 5",
                                        "ORA-06512: at line 8"}));
}

// Stored procedures and package bodies compile with local subprograms and
// run them; an error inside names the unit's lines.
TEST_F(LocalSubprogramTest, InStoredCode)
{
    // sum_squares(3) adds sq(1), sq(2) and sq(3) to total through the local add procedure, giving
    // 1 + 4 + 9 = 14 in r.
    exec(*s_, "CREATE OR REPLACE PROCEDURE sum_squares(n IN NUMBER, r OUT NUMBER) IS\n"
              "  total NUMBER := 0;\n"
              "  PROCEDURE add(k NUMBER) IS BEGIN total := total + k; END;\n"
              "  FUNCTION sq(k NUMBER) RETURN NUMBER IS BEGIN RETURN k * k; END sq;\n"
              "BEGIN\n"
              "  FOR i IN 1 .. n LOOP add(sq(i)); END LOOP;\n"
              "  r := total;\n"
              "END;");
    // The specification declares only g, so helper and plus_one exist only inside the body.
    exec(*s_, "CREATE OR REPLACE PACKAGE pk IS FUNCTION g(n NUMBER) RETURN NUMBER; END;");
    // g(4) = helper(4) = plus_one(4) * 10 = 5 * 10 = 50.
    exec(*s_, "CREATE OR REPLACE PACKAGE BODY pk IS\n"
              "  FUNCTION helper(n NUMBER) RETURN NUMBER IS\n"
              "    FUNCTION plus_one(m NUMBER) RETURN NUMBER IS BEGIN RETURN m + 1; END;\n"
              "  BEGIN RETURN plus_one(n) * 10; END;\n"
              "  FUNCTION g(n NUMBER) RETURN NUMBER IS BEGIN RETURN helper(n); END;\n"
              "END;");
    exec(*s_, "CREATE OR REPLACE PROCEDURE fails IS\n"
              "  PROCEDURE boom IS BEGIN RAISE_APPLICATION_ERROR(-20001, 'bad'); END;\n"
              "BEGIN\n"
              "  boom;\n"
              "END;");
    // The package specification's own row is filtered out, so PK appears once, for its body. Rows
    // come back sorted by name, and all three units must be VALID.
    EXPECT_EQ(query(*s_, "SELECT object_name, status FROM user_objects WHERE object_type <> 'PACKAGE' "
                         "ORDER BY object_name"),
              (Rows{{"FAILS", "VALID"}, {"PK", "VALID"}, {"SUM_SQUARES", "VALID"}}));
    EXPECT_EQ(run("DECLARE r NUMBER; BEGIN sum_squares(3, r); DBMS_OUTPUT.PUT_LINE(r); END;"),
              (std::vector<std::string>{"14"}));
    // A packaged function can be called from SQL, unlike the block-local dbl in the Errors test.
    EXPECT_EQ(query(*s_, "SELECT pk.g(4) FROM dual"), (Rows{{"50"}}));
    EXPECT_EQ(failure("BEGIN fails; END;"),
              (std::vector<std::string>{"ORA-20001: bad", "ORA-06512: at \"SCOTT.FAILS\", line 2",
                                        "ORA-06512: at \"SCOTT.FAILS\", line 4", "ORA-06512: at line 1"}));
}

// A labelled block is a statement; its label, and a subprogram's name,
// reach names an inner declaration hides, for reading and writing.
TEST_F(LocalSubprogramTest, LabelledBlocks)
{
    // In the second case, outer.v reads 1 past the inner v = 2, and the write outer.v := 10 is
    // what the outer block prints after the inner one ends. In the labelled loop, blk.v is i * 10
    // on each pass, giving 10 and then 20. The name p.n picks the parameter (7) rather than the
    // block's n (1).
    const BlockCase cases[] = {
        {"labelled nested blocks",
         "BEGIN\n  <<first>>\n  DECLARE v NUMBER := 1; BEGIN DBMS_OUTPUT.PUT_LINE(v); END first;\n"
         "  <<second>> BEGIN DBMS_OUTPUT.PUT_LINE('second'); END second;\nEND;",
         {"1", "second"}},
        {"an outer variable through its block's label",
         "BEGIN <<outer>> DECLARE v NUMBER := 1; BEGIN\n"
         "  DECLARE v NUMBER := 2; BEGIN DBMS_OUTPUT.PUT_LINE(v || ' ' || outer.v); outer.v := 10; END;\n"
         "  DBMS_OUTPUT.PUT_LINE(v); END outer; END;",
         {"2 1", "10"}},
        {"a label in a loop",
         "BEGIN FOR i IN 1 .. 2 LOOP <<blk>> DECLARE v NUMBER := i * 10; BEGIN DBMS_OUTPUT.PUT_LINE(blk.v); "
         "END blk; END LOOP; END;",
         {"10", "20"}},
        {"a subprogram's name qualifies its own",
         "DECLARE n NUMBER := 1; PROCEDURE p(n NUMBER) IS BEGIN DBMS_OUTPUT.PUT_LINE(p.n); END; BEGIN p(7); END;",
         {"7"}},
    };
    expectPrinted(cases);
    // Inside the procedure, inner.v starts at 1 and becomes 2, while shadows.v reaches the
    // procedure's own v = 5 that the inner declaration hides.
    exec(*s_, "CREATE OR REPLACE PROCEDURE shadows IS\n"
              "  v NUMBER := 5;\n"
              "BEGIN\n"
              "  <<inner>>\n"
              "  DECLARE\n"
              "    v NUMBER := 1;\n"
              "  BEGIN\n"
              "    inner.v := inner.v + 1;\n"
              "    DBMS_OUTPUT.PUT_LINE(inner.v || ' ' || shadows.v);\n"
              "  END inner;\n"
              "END shadows;");
    // The unit must compile VALID, which shows that writing through a label is accepted in stored
    // code.
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'SHADOWS'"), (Rows{{"VALID"}}));
    EXPECT_EQ(run("BEGIN shadows; END;"), (std::vector<std::string>{"2 5"}));
}

// A function the block declares runs only where Oracle evaluates it: in the
// CASE branch taken, in the operand of AND or OR that is needed, in the
// arguments of COALESCE up to the first that is not NULL. Its output and
// its errors show it.
TEST_F(LocalSubprogramTest, OnlyTheOperandsNeededAreEvaluated)
{
    // Each case's statements are appended after this prefix. f and g print their argument, so each
    // printed letter shows a call that ran. bad raises ORA-20001, so any call to it shows up as an
    // error.
    const std::string f = "DECLARE x NUMBER; b BOOLEAN;\n"
                          "FUNCTION f(s VARCHAR2) RETURN NUMBER IS BEGIN DBMS_OUTPUT.PUT_LINE(s); RETURN 1; END;\n"
                          "FUNCTION g(s VARCHAR2) RETURN BOOLEAN IS BEGIN DBMS_OUTPUT.PUT_LINE(s); RETURN TRUE; END;\n"
                          "FUNCTION bad RETURN NUMBER IS BEGIN RAISE_APPLICATION_ERROR(-20001, 'evaluated'); END;\n"
                          "BEGIN\n";
    // In "simple case", f('w1') returns 1, which does not equal 2, so w1 is printed. The next WHEN
    // 2 matches, so only r2 runs and e never does. In "case inside an expression", the CASE is an
    // operand of *, so x = 10 + 5 * 2 = 20. The last case expects the raised error itself, in the
    // form run reports it.
    const BlockCase cases[] = {
        {"searched case", "x := CASE WHEN 1 = 1 THEN f('a') ELSE f('b') END; DBMS_OUTPUT.PUT_LINE(x);", {"a", "1"}},
        {"simple case", "x := CASE 2 WHEN f('w1') THEN f('r1') WHEN 2 THEN f('r2') ELSE f('e') END;",
         {"w1", "r2"}},
        {"simple case, NULL matches nothing", "x := CASE NULL WHEN NULL THEN f('null') ELSE f('else') END;",
         {"else"}},
        {"case falls to else", "x := CASE WHEN f('c') > 1 THEN bad ELSE 7 END; DBMS_OUTPUT.PUT_LINE(x);",
         {"c", "7"}},
        {"case without else", "x := CASE WHEN 1 = 0 THEN bad END; DBMS_OUTPUT.PUT_LINE(NVL(x, -1));", {"-1"}},
        {"case inside an expression", "x := 10 + CASE WHEN 1 = 1 THEN 5 ELSE bad END * 2; DBMS_OUTPUT.PUT_LINE(x);",
         {"20"}},
        {"and after false", "IF 1 = 0 AND f('and') = 1 THEN NULL; END IF;", {}},
        {"or after true", "IF 1 = 1 OR bad = 1 THEN DBMS_OUTPUT.PUT_LINE('taken'); END IF;", {"taken"}},
        {"null decides nothing", "IF NULL OR f('needed') = 1 THEN DBMS_OUTPUT.PUT_LINE('taken'); END IF;",
         {"needed", "taken"}},
        {"between keeps its and", "IF 2 BETWEEN 1 AND 3 AND f('second') = 1 THEN DBMS_OUTPUT.PUT_LINE('in'); END IF;",
         {"second", "in"}},
        {"booleans", "b := FALSE AND g('no'); b := TRUE OR g('no'); b := g('l') OR g('m'); "
                     "IF b THEN DBMS_OUTPUT.PUT_LINE('b'); END IF;",
         {"l", "b"}},
        {"in a when condition", "x := CASE WHEN 1 = 1 OR bad = 1 THEN 3 END; DBMS_OUTPUT.PUT_LINE(x);", {"3"}},
        {"coalesce", "x := COALESCE(NULL, f('first'), bad); DBMS_OUTPUT.PUT_LINE(x);", {"first", "1"}},
        // NVL is a function: both its arguments are evaluated.
        {"nvl", "x := NVL(1, f('nvl'));", {"nvl"}},
        {"the error of the branch taken", "x := CASE WHEN 1 = 1 THEN bad ELSE 0 END;",
         {"error ORA-20001: evaluated"}},
    };
    // Every block ends with "\nEND;", which closes the body that the prefix's BEGIN opens.
    for (const BlockCase &c : cases)
        EXPECT_EQ(run(f + c.block + "\nEND;"), c.printed) << c.name;
}

// DECODE is SQL's alone: a PL/SQL expression may not call it, a query in
// the block may.
TEST_F(LocalSubprogramTest, DecodeOnlyInSql)
{
    std::string message;
    // 6550 is ORA-06550, which an anonymous block fails with when it does not compile. errorOf
    // also fills message with the full text.
    EXPECT_EQ(errorOf(*s_, "DECLARE x NUMBER; BEGIN x := DECODE(1, 1, 2, 3); END;", &message), 6550);
    // The PLS text is searched anywhere in the message, because the message starts with the
    // ORA-06550 line and column.
    EXPECT_NE(message.find("PLS-00204: function or pseudo-column 'DECODE' may be used inside a SQL statement only"),
              std::string::npos)
        << message;
    // Inside a query, DECODE(1, 1, 2, 3) finds 1 equal to its first search value and yields 2.
    EXPECT_EQ(run("DECLARE x NUMBER; BEGIN SELECT DECODE(1, 1, 2, 3) INTO x FROM dual; DBMS_OUTPUT.PUT_LINE(x); END;"),
              std::vector<std::string>{"2"});
    // 24344 means the CREATE ran but the unit has compilation errors, so its errors can be read
    // from user_errors.
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE uses_decode(n NUMBER) AS x NUMBER; BEGIN "
                           "x := DECODE(n, 1, 2, 3); END;"),
              24344);
    // Both records sit at the same statement, in sequence order: the statement is first reported
    // as ignored, then the PLS-00204 cause.
    EXPECT_EQ(query(*s_, "SELECT text FROM user_errors WHERE name = 'USES_DECODE' ORDER BY sequence"),
              (Rows{{"PL/SQL: Statement ignored"},
                    {"PLS-00204: function or pseudo-column 'DECODE' may be used inside a SQL statement only"}}));
}

// In a SQL statement a column of the statement's tables wins over a
// variable or parameter of the same name; the VALUES of an INSERT and a
// query over other tables take the variable.
TEST_F(LocalSubprogramTest, ColumnsWinOverVariablesOfTheirName)
{
    // dept 10 holds sal 1000 and 3000, and dept 20 holds 5000. Two salaries exceed 2000, and the
    // maximum is 5000.
    exec(*s_, "CREATE TABLE pay (id NUMBER, dept NUMBER, sal NUMBER)");
    exec(*s_, "INSERT INTO pay VALUES (1, 10, 1000)");
    exec(*s_, "INSERT INTO pay VALUES (2, 10, 3000)");
    exec(*s_, "INSERT INTO pay VALUES (3, 20, 5000)");
    // note shares the column name sal with the variables in the VALUES and INSERT ... SELECT
    // cases.
    exec(*s_, "CREATE TABLE note (sal NUMBER)");
    // In "dept = dept", both names resolve to the column, so every row is updated and the
    // procedure prints 3, not 2.
    exec(*s_, "CREATE OR REPLACE PROCEDURE bump(dept NUMBER) AS BEGIN UPDATE pay SET sal = sal + 1 WHERE dept = dept; "
              "DBMS_OUTPUT.PUT_LINE(SQL%ROWCOUNT); END;");
    // The cursor case counts 3 for c(20) for the same reason: its parameter is hidden by the
    // column. The lim case has no such column, so lim is the variable, and 2 rows exceed 2000. In
    // the VALUES case, sal is the variable (7). In the last case, dual has no sal column, so
    // SELECT sal takes the variable (8). The cases that change data end with ROLLBACK, which keeps
    // later cases on the original rows.
    const BlockCase cases[] = {
        {"where", "DECLARE sal NUMBER := 0; n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM pay WHERE sal > 2000; "
                  "DBMS_OUTPUT.PUT_LINE(n); END;",
         {"2"}},
        {"select list", "DECLARE sal NUMBER := 0; n NUMBER; BEGIN SELECT MAX(sal) INTO n FROM pay; "
                        "DBMS_OUTPUT.PUT_LINE(n); END;",
         {"5000"}},
        {"beside a qualified column", "DECLARE dept NUMBER := 10; n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM pay p "
                                      "WHERE p.dept = dept; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"3"}},
        {"a parameter in an update", "BEGIN bump(10); ROLLBACK; END;", {"3"}},
        {"a cursor's parameter", "DECLARE CURSOR c(dept NUMBER) IS SELECT COUNT(*) FROM pay WHERE dept = dept; "
                                 "n NUMBER; BEGIN OPEN c(20); FETCH c INTO n; CLOSE c; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"3"}},
        {"a name no column has", "DECLARE lim NUMBER := 2000; n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM pay "
                                 "WHERE sal > lim; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"2"}},
        {"values", "DECLARE sal NUMBER := 7; n NUMBER; BEGIN INSERT INTO note (sal) VALUES (sal); "
                   "SELECT MAX(sal) INTO n FROM note; DBMS_OUTPUT.PUT_LINE(n); ROLLBACK; END;",
         {"7"}},
        {"an insert's query over another table", "DECLARE sal NUMBER := 8; n NUMBER; BEGIN INSERT INTO note "
                                                 "SELECT sal FROM dual; SELECT MAX(sal) INTO n FROM note; "
                                                 "DBMS_OUTPUT.PUT_LINE(n); ROLLBACK; END;",
         {"8"}},
    };
    expectPrinted(cases);
}

// A stored unit called again and again still sees a column another session
// adds, or takes away, between its calls.
TEST_F(LocalSubprogramTest, AColumnAddedOrDroppedBetweenCallsCounts)
{
    // Caps are 5 and 50, so a floor of 10 leaves one row above it.
    exec(*s_, "CREATE TABLE lim (id NUMBER, cap NUMBER)");
    exec(*s_, "INSERT INTO lim VALUES (1, 5)");
    exec(*s_, "INSERT INTO lim VALUES (2, 50)");
    // The rows are committed before a second session alters the table.
    s_->commit();
    // As written, floor names the parameter, since lim has no column of that name yet.
    exec(*s_, "CREATE OR REPLACE PROCEDURE over(floor NUMBER) AS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM lim "
              "WHERE cap > floor; DBMS_OUTPUT.PUT_LINE(n); END;");
    const std::string call = "BEGIN over(10); END;";
    EXPECT_EQ(run(call), std::vector<std::string>{"1"}) << "the parameter";
    // A repeated call must give the same count.
    EXPECT_EQ(run(call), std::vector<std::string>{"1"}) << "again";
    // The other session makes the DDL changes, so this session's procedure must notice them
    // between calls.
    auto other = scott();
    // Existing rows take the default of 100, and cap > floor now compares against the column: 5 >
    // 100 and 50 > 100 are both false, so the count is 0.
    exec(*other, "ALTER TABLE lim ADD (floor NUMBER DEFAULT 100)");
    EXPECT_EQ(run(call), std::vector<std::string>{"0"}) << "the column added elsewhere";
    // Once the column is gone, floor resolves to the parameter again and the count returns to 1.
    exec(*other, "ALTER TABLE lim DROP COLUMN floor");
    EXPECT_EQ(run(call), std::vector<std::string>{"1"}) << "the parameter once more";
}
