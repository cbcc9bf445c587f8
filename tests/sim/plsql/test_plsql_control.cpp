// The CASE statement, declared exceptions and SQLCODE / SQLERRM in blocks
// and stored code.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class PlsqlControlTest : public BlockRunTest {
};

} // namespace

// Simple and searched CASE statements: the first match runs, a selector is
// evaluated once, NULL never matches a WHEN, and with no ELSE an unmatched
// CASE raises CASE_NOT_FOUND.
TEST_F(PlsqlControlTest, CaseStatement)
{
    const BlockCase cases[] = {
        {"simple", "DECLARE x NUMBER := 2; BEGIN CASE x WHEN 1 THEN DBMS_OUTPUT.PUT_LINE('one'); "
                   "WHEN 2 THEN DBMS_OUTPUT.PUT_LINE('two'); WHEN 2 THEN DBMS_OUTPUT.PUT_LINE('again'); END CASE; END;",
         {"two"}},
        {"simple text with else", "DECLARE g CHAR(1) := 'C'; BEGIN CASE g WHEN 'A' THEN DBMS_OUTPUT.PUT_LINE('A'); "
                                  "ELSE DBMS_OUTPUT.PUT_LINE('other ' || g); END CASE; END;",
         {"other C"}},
        {"searched first true", "DECLARE s NUMBER := 1500; BEGIN CASE WHEN s > 2000 THEN DBMS_OUTPUT.PUT_LINE('high'); "
                                "WHEN s > 1000 THEN DBMS_OUTPUT.PUT_LINE('mid'); WHEN s > 0 THEN "
                                "DBMS_OUTPUT.PUT_LINE('low'); END CASE; END;",
         {"mid"}},
        {"null selector goes to else", "DECLARE x NUMBER; BEGIN CASE x WHEN NULL THEN DBMS_OUTPUT.PUT_LINE('null'); "
                                       "ELSE DBMS_OUTPUT.PUT_LINE('else'); END CASE; END;",
         {"else"}},
        {"boolean selector", "DECLARE b BOOLEAN := 5 > 3; BEGIN CASE TRUE WHEN 1 > 2 THEN DBMS_OUTPUT.PUT_LINE('no'); "
                             "WHEN b THEN DBMS_OUTPUT.PUT_LINE('b'); END CASE; END;",
         {"b"}},
        {"nested with case expression and label",
         "DECLARE x NUMBER := 1; BEGIN CASE x WHEN CASE WHEN x > 0 THEN 1 END THEN "
         "CASE WHEN x = 1 THEN DBMS_OUTPUT.PUT_LINE('inner'); END CASE; ELSE NULL; END CASE; "
         "DBMS_OUTPUT.PUT_LINE('after'); END;",
         {"inner", "after"}},
        {"in a loop", "BEGIN FOR i IN 1 .. 3 LOOP CASE MOD(i, 2) WHEN 0 THEN DBMS_OUTPUT.PUT_LINE(i || ' even'); "
                      "ELSE DBMS_OUTPUT.PUT_LINE(i || ' odd'); END CASE; END LOOP; END;",
         {"1 odd", "2 even", "3 odd"}},
        {"not found", "DECLARE x NUMBER := 3; BEGIN CASE x WHEN 1 THEN NULL; END CASE; "
                      "DBMS_OUTPUT.PUT_LINE('not here'); END;",
         {"error ORA-06592: CASE not found while executing CASE statement"}},
        {"not found handled", "DECLARE x NUMBER := 3; BEGIN CASE WHEN x < 0 THEN NULL; END CASE; "
                              "EXCEPTION WHEN CASE_NOT_FOUND THEN DBMS_OUTPUT.PUT_LINE(SQLCODE || ' ' || SQLERRM); END;",
         {"-6592 ORA-06592: CASE not found while executing CASE statement"}},
        // The handler section is found past the END CASE of a statement the error left.
        {"error after a case", "DECLARE x NUMBER := 1; BEGIN CASE x WHEN 1 THEN NULL; END CASE; x := 1 / 0; "
                               "EXCEPTION WHEN ZERO_DIVIDE THEN DBMS_OUTPUT.PUT_LINE('zero divide'); END;",
         {"zero divide"}},
    };
    expectPrinted(cases);
}

TEST_F(PlsqlControlTest, CaseStatementInStoredCodeNamesItsLine)
{
    exec(*s_, "CREATE OR REPLACE FUNCTION grade(s NUMBER) RETURN VARCHAR2 IS\n"
              "  g VARCHAR2(10);\n"
              "BEGIN\n"
              "  CASE\n"
              "    WHEN s >= 3000 THEN g := 'high';\n"
              "    WHEN s >= 1000 THEN g := 'mid';\n"
              "  END CASE;\n"
              "  RETURN g;\n"
              "END;");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_errors WHERE name = 'GRADE'"), (Rows{{"0"}}));
    EXPECT_EQ(run("BEGIN DBMS_OUTPUT.PUT_LINE(grade(3000) || ' ' || grade(1500)); END;"),
              (std::vector<std::string>{"high mid"}));
    try {
        s_->prepare("DECLARE g VARCHAR2(10); BEGIN g := grade(10); END;")->execute({});
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 6592);
        ASSERT_FALSE(e.extraRecords.empty());
        EXPECT_EQ(e.extraRecords[0], "ORA-06512: at \"SCOTT.GRADE\", line 4") << e.extraRecords[0];
    }
}

// A declared exception is its own: WHEN names it, SQLCODE is 1 and SQLERRM
// "User-Defined Exception"; EXCEPTION_INIT ties it to an Oracle error both
// ways; unhandled it is ORA-06510.
TEST_F(PlsqlControlTest, DeclaredExceptions)
{
    const BlockCase cases[] = {
        {"handled by name", "DECLARE e EXCEPTION; BEGIN RAISE e; EXCEPTION WHEN NO_DATA_FOUND THEN "
                            "DBMS_OUTPUT.PUT_LINE('wrong'); WHEN e THEN DBMS_OUTPUT.PUT_LINE(SQLCODE || ' ' || SQLERRM); END;",
         {"1 User-Defined Exception"}},
        {"in an OR list", "DECLARE e EXCEPTION; f EXCEPTION; BEGIN RAISE f; EXCEPTION WHEN e OR f THEN "
                          "DBMS_OUTPUT.PUT_LINE('e or f'); END;",
         {"e or f"}},
        {"another exception passes by", "DECLARE e EXCEPTION; f EXCEPTION; BEGIN BEGIN RAISE f; EXCEPTION WHEN e THEN "
                                        "DBMS_OUTPUT.PUT_LINE('e'); END; EXCEPTION WHEN f THEN DBMS_OUTPUT.PUT_LINE('f'); END;",
         {"f"}},
        {"a predefined error is not it", "DECLARE e EXCEPTION; x NUMBER; BEGIN x := 1 / 0; EXCEPTION WHEN e THEN "
                                         "DBMS_OUTPUT.PUT_LINE('e'); WHEN OTHERS THEN DBMS_OUTPUT.PUT_LINE(SQLCODE); END;",
         {"-1476"}},
        {"reraised to an outer block", "DECLARE e EXCEPTION; BEGIN BEGIN RAISE e; EXCEPTION WHEN OTHERS THEN "
                                       "DBMS_OUTPUT.PUT_LINE('inner ' || SQLCODE); RAISE; END; EXCEPTION WHEN e THEN "
                                       "DBMS_OUTPUT.PUT_LINE('outer'); END;",
         {"inner 1", "outer"}},
        {"unhandled", "DECLARE e EXCEPTION; BEGIN RAISE e; END;",
         {"error ORA-06510: PL/SQL: unhandled user-defined exception"}},
        {"init catches the server's error",
         "DECLARE fk EXCEPTION; PRAGMA EXCEPTION_INIT(fk, -1476); x NUMBER; BEGIN x := 1 / 0; EXCEPTION WHEN fk THEN "
         "DBMS_OUTPUT.PUT_LINE('caught ' || SQLCODE); END;",
         {"caught -1476"}},
        {"init raised is the server's error",
         "DECLARE d EXCEPTION; PRAGMA EXCEPTION_INIT(d, -1); BEGIN RAISE d; EXCEPTION WHEN DUP_VAL_ON_INDEX THEN "
         "DBMS_OUTPUT.PUT_LINE(SQLERRM); END;",
         {"ORA-00001: unique constraint (.) violated"}},
        {"init with an application code",
         "DECLARE a EXCEPTION; PRAGMA EXCEPTION_INIT(a, -20101); BEGIN RAISE_APPLICATION_ERROR(-20101, 'no stock'); "
         "EXCEPTION WHEN a THEN DBMS_OUTPUT.PUT_LINE(SQLCODE || ' ' || SQLERRM); END;",
         {"-20101 ORA-20101: no stock"}},
        {"predefined raised by name", "BEGIN RAISE SUBSCRIPT_BEYOND_COUNT; EXCEPTION WHEN SUBSCRIPT_BEYOND_COUNT THEN "
                                      "DBMS_OUTPUT.PUT_LINE(SQLERRM); END;",
         {"ORA-06533: Subscript beyond count"}},
        {"collection error by its name",
         "DECLARE TYPE t IS TABLE OF NUMBER; v t; BEGIN v.EXTEND; EXCEPTION WHEN COLLECTION_IS_NULL THEN "
         "DBMS_OUTPUT.PUT_LINE('null collection'); END;",
         {"null collection"}},
        {"undeclared name", "BEGIN RAISE no_such_thing; END;",
         {"error ORA-06550: line 1, column 13:"}},
    };
    expectPrinted(cases);
}

// A package's exceptions are one for its body and its callers.
TEST_F(PlsqlControlTest, PackageExceptions)
{
    exec(*s_, "CREATE OR REPLACE PACKAGE stock IS\n"
              "  out_of_stock EXCEPTION;\n"
              "  bad_qty EXCEPTION;\n"
              "  PRAGMA EXCEPTION_INIT(bad_qty, -20042);\n"
              "  PROCEDURE take(q NUMBER);\n"
              "END;");
    exec(*s_, "CREATE OR REPLACE PACKAGE BODY stock IS\n"
              "  PROCEDURE take(q NUMBER) IS\n"
              "  BEGIN\n"
              "    IF q > 10 THEN RAISE out_of_stock; END IF;\n"
              "    IF q <= 0 THEN RAISE_APPLICATION_ERROR(-20042, 'quantity ' || q); END IF;\n"
              "    DBMS_OUTPUT.PUT_LINE('took ' || q);\n"
              "  END;\n"
              "END;");
    EXPECT_EQ(run("BEGIN stock.take(20); EXCEPTION WHEN stock.bad_qty THEN DBMS_OUTPUT.PUT_LINE('bad'); "
                  "WHEN stock.out_of_stock THEN DBMS_OUTPUT.PUT_LINE('out ' || SQLCODE); END;"),
              (std::vector<std::string>{"out 1"}));
    EXPECT_EQ(run("BEGIN stock.take(0); EXCEPTION WHEN stock.out_of_stock THEN DBMS_OUTPUT.PUT_LINE('out'); "
                  "WHEN scott.stock.bad_qty THEN DBMS_OUTPUT.PUT_LINE(SQLERRM); END;"),
              (std::vector<std::string>{"ORA-20042: quantity 0"}));
    EXPECT_EQ(run("BEGIN RAISE stock.out_of_stock; EXCEPTION WHEN stock.out_of_stock THEN "
                  "DBMS_OUTPUT.PUT_LINE('raised outside'); END;"),
              (std::vector<std::string>{"raised outside"}));
    EXPECT_EQ(errorOf(*s_, "BEGIN stock.take(11); END;"), 6510);
}

// SQLERRM(code) and SQLCODE / SQLERRM outside a handler.
TEST_F(PlsqlControlTest, SqlerrmOfACode)
{
    EXPECT_EQ(run("BEGIN DBMS_OUTPUT.PUT_LINE(SQLCODE || ' ' || SQLERRM); DBMS_OUTPUT.PUT_LINE(SQLERRM(-1476)); "
                  "DBMS_OUTPUT.PUT_LINE(SQLERRM(100)); DBMS_OUTPUT.PUT_LINE(SQLERRM(0)); "
                  "DBMS_OUTPUT.PUT_LINE(SQLERRM(1)); DBMS_OUTPUT.PUT_LINE(SQLERRM(-6592)); END;"),
              (std::vector<std::string>{"0 ORA-0000: normal, successful completion", "ORA-01476: divisor is equal to zero",
                                        "ORA-01403: no data found", "ORA-0000: normal, successful completion",
                                        "User-Defined Exception",
                                        "ORA-06592: CASE not found while executing CASE statement"}));
    // In a handler SQLERRM(SQLCODE) is the error's own text.
    EXPECT_EQ(run("DECLARE x NUMBER; BEGIN SELECT 1 INTO x FROM dual WHERE 1 = 0; EXCEPTION WHEN OTHERS THEN "
                  "DBMS_OUTPUT.PUT_LINE(SQLERRM(SQLCODE)); END;"),
              (std::vector<std::string>{"ORA-01403: no data found"}));
}

// A scalar variable holds what its declared type holds: NUMBER(p, s) and
// INTEGER round, text past a VARCHAR2's length and numbers past the
// precision are ORA-06502, PLS_INTEGER past its range ORA-01426; the same
// when the value comes from a query.
TEST_F(PlsqlControlTest, ScalarVariablesKeepToTheirDeclaredTypes)
{
    const BlockCase cases[] = {
        {"number scale rounds", "DECLARE n NUMBER(5, 2) := 3.14159; BEGIN DBMS_OUTPUT.PUT_LINE(n); END;", {"3.14"}},
        {"number without scale is whole", "DECLARE n NUMBER(3); BEGIN n := 998.5; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"999"}},
        {"negative scale", "DECLARE n NUMBER(6, -2) := 12351; BEGIN DBMS_OUTPUT.PUT_LINE(n); END;", {"12400"}},
        {"integer rounds", "DECLARE n INTEGER := 3.5; m INTEGER := -3.5; BEGIN DBMS_OUTPUT.PUT_LINE(n || ' ' || m); END;",
         {"4 -4"}},
        {"text to a number rounds", "DECLARE n NUMBER(4, 2); BEGIN n := '12.345'; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"12.35"}},
        {"precision too large", "DECLARE n NUMBER(3); BEGIN n := 999.4; DBMS_OUTPUT.PUT_LINE(n); n := -999.5; END;",
         {"999", "error ORA-06502: PL/SQL: numeric or value error: number precision too large"}},
        {"in a declaration", "DECLARE n NUMBER(2, 1) := 10; BEGIN NULL; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: number precision too large"}},
        {"unconstrained number keeps all",
         "DECLARE n NUMBER := 12345678901234567890.123; BEGIN DBMS_OUTPUT.PUT_LINE(n); END;",
         {"12345678901234567890.123"}},
        {"varchar2 fits exactly", "DECLARE v VARCHAR2(3) := 'abc'; BEGIN DBMS_OUTPUT.PUT_LINE(v); END;", {"abc"}},
        {"varchar2 too small", "DECLARE v VARCHAR2(3); BEGIN v := 'abcd'; EXCEPTION WHEN VALUE_ERROR THEN "
                               "DBMS_OUTPUT.PUT_LINE(SQLERRM); END;",
         {"ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"bytes by default", "DECLARE v VARCHAR2(3); BEGIN v := 'あ' || 'い'; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"characters when asked", "DECLARE v VARCHAR2(3 CHAR) := 'あいう'; BEGIN DBMS_OUTPUT.PUT_LINE(v); END;",
         {"あいう"}},
        {"a number's digits", "DECLARE v VARCHAR2(5); BEGIN v := 12345; DBMS_OUTPUT.PUT_LINE(v); v := 123456; END;",
         {"12345", "error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"record field", "DECLARE TYPE r IS RECORD (code VARCHAR2(2)); x r; BEGIN x.code := 'abc'; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"select into", "DECLARE s VARCHAR2(5); BEGIN SELECT 'toolong' INTO s FROM dual; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"select into rounds", "DECLARE a NUMBER(4, 1); b VARCHAR2(2); BEGIN SELECT 1.25, 'ok' INTO a, b FROM dual; "
                               "DBMS_OUTPUT.PUT_LINE(a || b); END;",
         {"1.3ok"}},
        {"pls_integer overflow", "DECLARE i PLS_INTEGER := 2147483647; BEGIN i := i - 1; i := i + 2; END;",
         {"error ORA-01426: numeric overflow"}},
        {"pls_integer rounds", "DECLARE i PLS_INTEGER := 7.5; BEGIN DBMS_OUTPUT.PUT_LINE(i); END;", {"8"}},
        {"natural", "DECLARE n NATURAL := 0; BEGIN n := n - 1; END;", {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"positive", "DECLARE n POSITIVE := 1; BEGIN DBMS_OUTPUT.PUT_LINE(n); n := 0; END;",
         {"1", "error ORA-06502: PL/SQL: numeric or value error"}},
    };
    expectPrinted(cases);
}

// A formal parameter has no size of its own: CHAR is not CHAR(1), nor is a
// NUMBER parameter rounded; the actual argument's size is what holds.
TEST_F(PlsqlControlTest, FormalParametersTakeNoSizeOfTheirOwn)
{
    exec(*s_, "CREATE PROCEDURE put_ch(p_ch OUT CHAR, p_n IN OUT NUMBER, p_i IN OUT PLS_INTEGER) IS BEGIN "
              "p_ch := 'AB'; p_n := p_n + 0.125; p_i := p_i + 1; END;");
    exec(*s_, "CREATE PACKAGE pk IS PROCEDURE put(p OUT CHAR, t IN OUT VARCHAR2); END;");
    exec(*s_, "CREATE PACKAGE BODY pk IS PROCEDURE put(p OUT CHAR, t IN OUT VARCHAR2) IS BEGIN p := 'XYZ'; "
              "t := t || '様'; END; END;");
    const BlockCase cases[] = {
        {"char out", "DECLARE c CHAR(10); n NUMBER := 1; i PLS_INTEGER := 1; BEGIN put_ch(c, n, i); "
                     "DBMS_OUTPUT.PUT_LINE('[' || RTRIM(c) || '] ' || n || ' ' || i); END;",
         {"[AB] 1.125 2"}},
        {"package member", "DECLARE c CHAR(5); t VARCHAR2(20) := 'a'; BEGIN pk.put(c, t); "
                           "DBMS_OUTPUT.PUT_LINE('[' || RTRIM(c) || '] ' || t); END;",
         {"[XYZ] a様"}},
        {"the range of PLS_INTEGER still holds",
         "DECLARE c CHAR(2); n NUMBER := 0; i PLS_INTEGER := 2147483647; BEGIN put_ch(c, n, i); END;",
         {"error ORA-01426: numeric overflow"}},
    };
    expectPrinted(cases);
}

// Labels name blocks and loops; EXIT label leaves the loop so named and
// every loop inside it.
TEST_F(PlsqlControlTest, LabelledLoopsAndBlocks)
{
    const BlockCase cases[] = {
        {"labelled block", "BEGIN <<inner>> BEGIN DBMS_OUTPUT.PUT_LINE('in'); END inner; END;", {"in"}},
        {"exit the labelled loop", "DECLARE i NUMBER := 0; BEGIN <<outer>> LOOP i := i + 1; EXIT outer WHEN i > 3; "
                                   "END LOOP outer; DBMS_OUTPUT.PUT_LINE(i); END;",
         {"4"}},
        {"exit an outer for loop",
         "BEGIN <<o>> FOR i IN 1 .. 3 LOOP FOR j IN 1 .. 3 LOOP DBMS_OUTPUT.PUT_LINE(i || j); "
         "EXIT o WHEN i = 2 AND j = 2; EXIT WHEN j = 2; END LOOP; END LOOP o; DBMS_OUTPUT.PUT_LINE('done'); END;",
         {"11", "12", "21", "22", "done"}},
        {"exit a while loop from a cursor loop",
         "DECLARE n NUMBER := 0; BEGIN <<w>> WHILE n < 10 LOOP FOR r IN (SELECT level l FROM dual CONNECT BY level <= 3) "
         "LOOP n := n + r.l; EXIT w WHEN n > 4; END LOOP; END LOOP w; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"6"}},
        {"the loop's index is gone after an exit to an outer label",
         "DECLARE i NUMBER := 7; BEGIN <<o>> LOOP FOR i IN 1 .. 5 LOOP EXIT o WHEN i = 2; END LOOP; END LOOP; "
         "DBMS_OUTPUT.PUT_LINE(i); END;",
         {"7"}},
        // The whole statement may be a labelled block, its label naming its variables.
        {"labelled anonymous block", "<<main>> DECLARE x NUMBER := 5; BEGIN DECLARE x NUMBER := 6; BEGIN "
                                     "DBMS_OUTPUT.PUT_LINE(main.x || ' ' || x); END; END main;",
         {"5 6"}},
        {"two labels on the block", "<<a>>\n<<b>>\nBEGIN DBMS_OUTPUT.PUT_LINE('two'); END;", {"two"}},
        {"label written with spaces", "< < spaced > > BEGIN DBMS_OUTPUT.PUT_LINE('spaced'); END spaced;", {"spaced"}},
    };
    expectPrinted(cases);
    EXPECT_EQ(s_->prepare("<<main>> BEGIN NULL; END;")->type(), vnsim::StmtBegin);
    EXPECT_EQ(s_->prepare("<<main>> DECLARE x NUMBER; BEGIN NULL; END;")->type(), vnsim::StmtDeclare);
    // A label makes no other statement a block.
    EXPECT_EQ(errorOf(*s_, "<<main>> SELECT 1 FROM dual"), 900);
}

class ElevenControlTest : public BlockRunTest {
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

// CONTINUE (11g) ends the iteration of the innermost loop or of the one its
// label names, at once or WHEN its condition holds, in every kind of loop.
TEST_F(ElevenControlTest, ContinueGoesToTheNextIteration)
{
    const BlockCase cases[] = {
        {"while", "DECLARE i NUMBER := 0; BEGIN WHILE i < 4 LOOP i := i + 1; CONTINUE WHEN i = 2; "
                  "DBMS_OUTPUT.PUT_LINE(i); END LOOP; END;",
         {"1", "3", "4"}},
        {"numeric for, in an if", "BEGIN FOR j IN 1 .. 3 LOOP IF j = 2 THEN CONTINUE; END IF; "
                                  "DBMS_OUTPUT.PUT_LINE(j); END LOOP; END;",
         {"1", "3"}},
        {"cursor for", "BEGIN FOR r IN (SELECT level l FROM dual CONNECT BY level <= 4) LOOP "
                       "CONTINUE WHEN MOD(r.l, 2) = 0; DBMS_OUTPUT.PUT_LINE(r.l); END LOOP; END;",
         {"1", "3"}},
        {"basic loop, from an inner block", "DECLARE k NUMBER := 0; BEGIN LOOP k := k + 1; EXIT WHEN k > 3; "
                                            "BEGIN IF k = 2 THEN CONTINUE; END IF; END; DBMS_OUTPUT.PUT_LINE(k); "
                                            "END LOOP; END;",
         {"1", "3"}},
        {"an outer loop by its label", "BEGIN <<outer>> FOR i IN 1 .. 2 LOOP FOR j IN 1 .. 3 LOOP "
                                       "CONTINUE outer WHEN j = 2; DBMS_OUTPUT.PUT_LINE(i || j); END LOOP; "
                                       "DBMS_OUTPUT.PUT_LINE('not reached'); END LOOP outer; END;",
         {"11", "21"}},
    };
    expectPrinted(cases);
}

// Before 11g CONTINUE is no statement.
TEST_F(PlsqlControlTest, ContinueIsNoStatementBeforeEleven)
{
    std::string message;
    EXPECT_EQ(errorOf(*s_, "BEGIN FOR i IN 1 .. 2 LOOP CONTINUE; END LOOP; END;", &message), 6550);
    EXPECT_NE(message.find("PLS-00201: identifier 'CONTINUE' must be declared"), std::string::npos) << message;
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE skips AS BEGIN FOR i IN 1 .. 2 LOOP CONTINUE; END LOOP; END;"),
              24344);
}

// Outside SQL statements text that is no number is VALUE_ERROR; a FOR
// loop's bounds round and may not be NULL.
TEST_F(PlsqlControlTest, ProceduralConversionsAndLoopBounds)
{
    const BlockCase cases[] = {
        {"assignment", "DECLARE n NUMBER; BEGIN n := TO_NUMBER('abc'); EXCEPTION WHEN INVALID_NUMBER THEN "
                       "DBMS_OUTPUT.PUT_LINE('invalid'); WHEN VALUE_ERROR THEN DBMS_OUTPUT.PUT_LINE(SQLERRM); END;",
         {"ORA-06502: PL/SQL: numeric or value error: character to number conversion error"}},
        {"condition", "BEGIN IF 'x1' + 1 > 0 THEN NULL; END IF; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character to number conversion error"}},
        {"a SQL statement stays INVALID_NUMBER",
         "DECLARE n NUMBER; BEGIN SELECT TO_NUMBER('abc') INTO n FROM dual; EXCEPTION WHEN INVALID_NUMBER THEN "
         "DBMS_OUTPUT.PUT_LINE(SQLCODE); END;",
         {"-1722"}},
        {"bounds round", "BEGIN FOR i IN 1.4 .. 2.5 LOOP DBMS_OUTPUT.PUT_LINE(i); END LOOP; END;", {"1", "2", "3"}},
        {"null bound", "DECLARE n NUMBER; BEGIN FOR i IN 1 .. n LOOP NULL; END LOOP; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"bound past pls_integer", "BEGIN FOR i IN 2147483647 .. 2147483648 LOOP NULL; END LOOP; END;",
         {"error ORA-01426: numeric overflow"}},
    };
    expectPrinted(cases);
}

// Text given to a DATE becomes a date through NLS_DATE_FORMAT wherever a
// DATE takes it, and fails as TO_DATE would where it does not match.
TEST_F(PlsqlControlTest, TextBecomesADateThroughTheSessionsFormat)
{
    const char *show = "DBMS_OUTPUT.PUT_LINE(TO_CHAR(d, 'YYYY-MM-DD'));";
    const std::string cases[][2] = {
        {std::string("DECLARE d DATE := '01-JAN-26'; BEGIN ") + show + " END;", "2026-01-01"},
        {std::string("DECLARE d DATE; BEGIN d := '15-MAR-99'; ") + show + " END;", "1999-03-15"},
        {std::string("DECLARE d DATE; BEGIN SELECT '02-FEB-26' INTO d FROM dual; ") + show + " END;", "2026-02-02"},
        {std::string("DECLARE d DATE; PROCEDURE p(x DATE) IS BEGIN d := x; END; BEGIN p('05-MAR-26'); ") + show +
             " END;",
         "2026-03-05"},
        {std::string("DECLARE d DATE; FUNCTION f RETURN DATE IS BEGIN RETURN '06-MAR-26'; END; BEGIN d := f; ") +
             show + " END;",
         "2026-03-06"},
        {"DECLARE d DATE := ''; BEGIN DBMS_OUTPUT.PUT_LINE(NVL(TO_CHAR(d), 'null')); END;", "null"},
        {"DECLARE d DATE; BEGIN d := 'garbage'; END;",
         "error ORA-01858: a non-numeric character was found where a numeric was expected"},
        {"DECLARE d DATE; BEGIN d := '31-FEB-26'; END;", "error ORA-01839: date not valid for month specified"},
        {"DECLARE d DATE; BEGIN d := '01-JAN-26 10:00'; END;",
         "error ORA-01830: date format picture ends before converting entire input string"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c[0]), std::vector<std::string>{c[1]}) << c[0];
    exec(*s_, "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD'");
    EXPECT_EQ(run(std::string("DECLARE d DATE := '2026/12/25'; BEGIN ") + show + " END;"),
              std::vector<std::string>{"2026-12-25"});
    EXPECT_EQ(run("DECLARE d DATE := '2026/13/01'; BEGIN NULL; END;"),
              std::vector<std::string>{"error ORA-01843: not a valid month"});
}

// A function whose run reaches its END without RETURN fails with ORA-06503
// at that line, called from PL/SQL or from SQL.
TEST_F(PlsqlControlTest, FunctionEndingWithoutReturn)
{
    exec(*s_, "CREATE OR REPLACE FUNCTION sign_of(n NUMBER) RETURN VARCHAR2 IS\n"
              "BEGIN\n"
              "  IF n > 0 THEN\n"
              "    RETURN 'plus';\n"
              "  END IF;\n"
              "END;");
    EXPECT_EQ(query(*s_, "SELECT sign_of(5) FROM dual"), (Rows{{"plus"}}));
    try {
        s_->prepare("DECLARE s VARCHAR2(10); BEGIN s := sign_of(-5); END;")->execute({});
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.message, "ORA-06503: PL/SQL: Function returned without value");
        ASSERT_FALSE(e.extraRecords.empty());
        EXPECT_EQ(e.extraRecords[0], "ORA-06512: at \"SCOTT.SIGN_OF\", line 6");
    }
    EXPECT_EQ(errorOf(*s_, "SELECT sign_of(-5) FROM dual"), 6503);
    // A procedure needs no RETURN.
    exec(*s_, "CREATE OR REPLACE PROCEDURE noop(n NUMBER) IS BEGIN IF n > 0 THEN RETURN; END IF; END;");
    EXPECT_EQ(run("BEGIN noop(-1); noop(1); DBMS_OUTPUT.PUT_LINE('ok'); END;"), (std::vector<std::string>{"ok"}));
}

// Collection elements: LIMIT, a deleted element (NO_DATA_FOUND, and it may
// be given a value again), past the end (SUBSCRIPT_BEYOND_COUNT), below 1
// or past a VARRAY's limit (SUBSCRIPT_OUTSIDE_LIMIT); a text key of a table
// indexed by integers is no number, one of a table indexed by text is a key.
TEST_F(PlsqlControlTest, CollectionElementsAndLimits)
{
    const BlockCase cases[] = {
        {"limit", "DECLARE TYPE va IS VARRAY(3) OF NUMBER; TYPE nt IS TABLE OF NUMBER; v va := va(1); n nt := nt(1); "
                  "BEGIN DBMS_OUTPUT.PUT_LINE(v.LIMIT || ' [' || n.LIMIT || ']'); END;",
         {"3 []"}},
        {"deleted element", "DECLARE TYPE nt IS TABLE OF NUMBER; v nt := nt(1, 2, 3); BEGIN v.DELETE(2); "
                            "DBMS_OUTPUT.PUT_LINE(v(2)); EXCEPTION WHEN NO_DATA_FOUND THEN DBMS_OUTPUT.PUT_LINE('ndf'); END;",
         {"ndf"}},
        {"deleted element written again", "DECLARE TYPE nt IS TABLE OF NUMBER; v nt := nt(1, 2, 3); BEGIN v.DELETE(2); "
                                          "v(2) := 20; DBMS_OUTPUT.PUT_LINE(v.COUNT || ' ' || v(2)); END;",
         {"3 20"}},
        {"past the end", "DECLARE TYPE nt IS TABLE OF NUMBER; v nt := nt(1, 2); BEGIN DBMS_OUTPUT.PUT_LINE(v(3)); END;",
         {"error ORA-06533: Subscript beyond count"}},
        {"write past the end", "DECLARE TYPE nt IS TABLE OF NUMBER; v nt := nt(1, 2); BEGIN v(3) := 3; END;",
         {"error ORA-06533: Subscript beyond count"}},
        {"below one", "DECLARE TYPE nt IS TABLE OF NUMBER; v nt := nt(1, 2); BEGIN DBMS_OUTPUT.PUT_LINE(v(0)); END;",
         {"error ORA-06532: Subscript outside of limit"}},
        {"past a varray's limit", "DECLARE TYPE va IS VARRAY(2) OF NUMBER; v va := va(1, 2); BEGIN v(3) := 3; END;",
         {"error ORA-06532: Subscript outside of limit"}},
        {"index-by table's missing element", "DECLARE TYPE ib IS TABLE OF NUMBER INDEX BY PLS_INTEGER; v ib; BEGIN "
                                             "v(5) := 5; DBMS_OUTPUT.PUT_LINE(v(4)); END;",
         {"error ORA-01403: no data found"}},
        {"text keys", "DECLARE TYPE ib IS TABLE OF NUMBER INDEX BY VARCHAR2(10); v ib; BEGIN v('b') := 2; "
                      "DBMS_OUTPUT.PUT_LINE(v('b')); END;",
         {"2"}},
        {"a text key of an integer index", "DECLARE TYPE ib IS TABLE OF NUMBER INDEX BY PLS_INTEGER; v ib; BEGIN "
                                           "v('b') := 2; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character to number conversion error"}},
    };
    expectPrinted(cases);
}

// GET_LINES reads up to the lines asked for and tells how many it read;
// PUT_LINE takes no BOOLEAN.
TEST_F(PlsqlControlTest, DbmsOutputGetLinesAndArguments)
{
    exec(*s_, "BEGIN DBMS_OUTPUT.PUT_LINE('one'); DBMS_OUTPUT.PUT_LINE('two'); DBMS_OUTPUT.PUT_LINE('three'); END;");
    vnsim::Value first, count, rest;
    s_->prepare("DECLARE l DBMS_OUTPUT.CHARARR; n INTEGER := 2; BEGIN DBMS_OUTPUT.GET_LINES(l, n); "
                ":first := l(1) || ',' || l(2); :count := n; n := 5; DBMS_OUTPUT.GET_LINES(l, n); "
                ":rest := n || ':' || l(1) || ':' || l.COUNT; END;")
        ->execute({&first, &count, &rest});
    EXPECT_EQ(first.text, "one,two");
    EXPECT_EQ(count.text, "2");
    EXPECT_EQ(rest.text, "1:three:1");
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE b BOOLEAN := TRUE; BEGIN DBMS_OUTPUT.PUT_LINE(b); END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00306: wrong number or types of arguments in call to 'PUT_LINE'"), std::string::npos)
        << msg;
    EXPECT_EQ(errorOf(*s_, "BEGIN DBMS_OUTPUT.PUT_LINE(TRUE); END;"), 6550);
}

// PL/SQL's exponent operator binds tighter than unary minus and the other
// operators; SQL statements inside the block do not know it.
TEST_F(PlsqlControlTest, ExponentOperator)
{
    const BlockCase cases[] = {
        {"variable", "DECLARE x NUMBER := 2; BEGIN DBMS_OUTPUT.PUT_LINE(x ** 3); END;", {"8"}},
        {"before unary minus", "BEGIN DBMS_OUTPUT.PUT_LINE(-2 ** 2); END;", {"-4"}},
        {"before other operators", "DECLARE x NUMBER := 2; BEGIN DBMS_OUTPUT.PUT_LINE((x + 1) ** 2 + ABS(-3) ** x * 2); END;",
         {"27"}},
        {"negative exponent", "BEGIN DBMS_OUTPUT.PUT_LINE(10 ** -2); END;", {".01"}},
        {"in a condition and an assignment",
         "DECLARE x NUMBER := 2; BEGIN IF x ** 2 = 4 THEN x := x ** 10; END IF; DBMS_OUTPUT.PUT_LINE(x); END;", {"1024"}},
    };
    expectPrinted(cases);
    // Not in SQL: the block does not compile.
    std::string message;
    EXPECT_EQ(errorOf(*s_, "DECLARE n NUMBER; BEGIN SELECT 2 ** 2 INTO n FROM dual; END;", &message), 6550);
    EXPECT_EQ(message, "ORA-06550: line 1, column 35:\nPL/SQL: ORA-00936: missing expression\n"
                       "ORA-06550: line 1, column 25:\nPL/SQL: SQL Statement ignored");
}

// RAISE_APPLICATION_ERROR's third argument keeps the handled error under
// the new one; FALSE (the default) replaces it.
TEST_F(PlsqlControlTest, RaiseApplicationErrorKeepsTheErrorStack)
{
    const char *block = "DECLARE x NUMBER; BEGIN SELECT 1 INTO x FROM dual WHERE 1 = 0; EXCEPTION WHEN NO_DATA_FOUND THEN\n"
                        "RAISE_APPLICATION_ERROR(-20005, 'lookup failed', %s); END;";
    for (const char *keep : {"TRUE", "FALSE"}) {
        char text[512];
        std::snprintf(text, sizeof text, block, keep);
        try {
            s_->prepare(text)->execute({});
            FAIL() << keep;
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, 20005);
            EXPECT_EQ(e.message, "ORA-20005: lookup failed");
            std::vector<std::string> stack{"ORA-06512: at line 2"};
            if (std::string(keep) == "TRUE")
                stack.push_back("ORA-01403: no data found");
            EXPECT_EQ(e.extraRecords, stack) << keep;
        }
    }
    EXPECT_EQ(run("BEGIN RAISE_APPLICATION_ERROR(-20006, 'two', TRUE); EXCEPTION WHEN OTHERS THEN "
                  "DBMS_OUTPUT.PUT_LINE(SQLERRM); END;"),
              (std::vector<std::string>{"ORA-20006: two"}));
    EXPECT_EQ(errorOf(*s_, "BEGIN RAISE_APPLICATION_ERROR(-20007); END;"), 6550);
}

// A constant, an IN parameter or a loop's index cannot be assigned: the
// unit does not compile, even where the assignment is never reached.
TEST_F(PlsqlControlTest, ConstantsAndInParametersAreNoTargets)
{
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE c CONSTANT NUMBER := 1; BEGIN c := 2; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00363: expression 'C' cannot be used as an assignment target"), std::string::npos) << msg;
    EXPECT_EQ(errorOf(*s_, "BEGIN FOR i IN 1 .. 3 LOOP IF i > 5 THEN i := 1; END IF; END LOOP; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00363: expression 'I' cannot be used as an assignment target"), std::string::npos) << msg;
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE bump(n IN NUMBER) IS BEGIN IF n > 0 THEN n := n + 1; END IF; "
                           "END;"),
              24344);
    EXPECT_EQ(query(*s_, "SELECT text FROM user_errors WHERE name = 'BUMP' AND text LIKE 'PLS-%'"),
              (Rows{{"PLS-00363: expression 'N' cannot be used as an assignment target"}}));
    EXPECT_EQ(errorOf(*s_, "BEGIN bump(1); END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00905: object SCOTT.BUMP is invalid"), std::string::npos) << msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE c CONSTANT NUMBER := 1; PROCEDURE twice(n IN OUT NUMBER) IS BEGIN n := n * 2; "
                           "END; BEGIN twice(c); END;",
                      &msg),
              6550);
    EXPECT_NE(msg.find("PLS-00363: expression 'C' cannot be used as an assignment target"), std::string::npos) << msg;
    EXPECT_EQ(run("DECLARE c CONSTANT NUMBER := 1; v NUMBER; BEGIN v := c + 1; DBMS_OUTPUT.PUT_LINE(v); END;"),
              (std::vector<std::string>{"2"}));
    // A package's constant from outside, named as written.
    exec(*s_, "CREATE OR REPLACE PACKAGE limits AS c_max CONSTANT PLS_INTEGER := 3; END;");
    EXPECT_EQ(errorOf(*s_, "BEGIN limits.c_max := 5; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00363: expression 'LIMITS.C_MAX' cannot be used as an assignment target"),
              std::string::npos)
        << msg;
}

// A record type's field defaults start each variable of the type.
TEST_F(PlsqlControlTest, RecordFieldDefaults)
{
    EXPECT_EQ(run("DECLARE TYPE r_t IS RECORD (a NUMBER := 5, b VARCHAR2(5) DEFAULT 'x' || 'y', c DATE, "
                  "d NUMBER NOT NULL := 2 * 3); r r_t; s r_t; BEGIN r.a := r.a + 1; "
                  "DBMS_OUTPUT.PUT_LINE(r.a || r.b || NVL(TO_CHAR(r.c), '-') || r.d); DBMS_OUTPUT.PUT_LINE(s.a); END;"),
              (std::vector<std::string>{"6xy-6", "5"}));
}

// A missing ';' between two assignments is a syntax error at the second
// target, compiled or run.
TEST_F(PlsqlControlTest, MissingSemicolonBetweenAssignments)
{
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE two_steps IS\n"
                           "  v NUMBER;\n"
                           "  TYPE r_t IS RECORD (n NUMBER);\n"
                           "  r r_t;\n"
                           "BEGIN\n"
                           "  v := 1\n"
                           "  r.n := 2;\n"
                           "END;"),
              24344);
    const Rows errors = query(*s_, "SELECT line, position, SUBSTR(text, 1, 40) FROM user_errors WHERE name = 'TWO_STEPS'");
    EXPECT_EQ(errors, (Rows{{"7", "3", "PLS-00103: Encountered the symbol \"R\" wh"}}));
    EXPECT_EQ(query(*s_, "SELECT status FROM user_objects WHERE object_name = 'TWO_STEPS'"), (Rows{{"INVALID"}}));
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE v NUMBER; TYPE t IS TABLE OF NUMBER INDEX BY PLS_INTEGER; a t; BEGIN\n"
                           "  v := 1\n  a(1) := 2;\nEND;",
                      &msg),
              6550);
    EXPECT_EQ(msg.substr(0, msg.find('\n', msg.find('\n') + 1)),
              "ORA-06550: line 3, column 3:\nPLS-00103: Encountered the symbol \"A\" when expecting one of the following:");
    // ':=' inside parentheses belongs to no statement of its own.
    EXPECT_EQ(run("DECLARE v NUMBER; BEGIN v := 1; v := v + 1; DBMS_OUTPUT.PUT_LINE(v); END;"),
              (std::vector<std::string>{"2"}));
}

// A missing ';' before a call on the next line is a syntax error at the
// call, run or compiled; an expression going on over lines is one value.
TEST_F(PlsqlControlTest, MissingSemicolonBeforeACall)
{
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE x NUMBER; PROCEDURE p(a NUMBER) IS BEGIN NULL; END;\nBEGIN\n  x := 1\n  p(x);\nEND;",
                      &msg),
              6550);
    EXPECT_EQ(msg.substr(0, msg.find('\n', msg.find('\n') + 1)),
              "ORA-06550: line 4, column 3:\nPLS-00103: Encountered the symbol \"P\" when expecting one of the following:");
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE no_semi IS\n  x NUMBER;\nBEGIN\n  x := 1\n"
                           "  DBMS_OUTPUT.PUT_LINE(x);\nEND;"),
              24344);
    EXPECT_EQ(query(*s_, "SELECT line, position, SUBSTR(text, 1, 47) FROM user_errors WHERE name = 'NO_SEMI'"),
              (Rows{{"5", "3", "PLS-00103: Encountered the symbol \"DBMS_OUTPUT\""}}));
    EXPECT_EQ(run("DECLARE x VARCHAR2(20); y NUMBER := 2; BEGIN x := CASE y\n  WHEN 1 THEN 'one'\n  ELSE 'other'\n"
                  "  END; DBMS_OUTPUT.PUT_LINE(x);\n  x := y\n    + 1; DBMS_OUTPUT.PUT_LINE(x);\n  x := TO_CHAR(y)\n"
                  "    || 'z'; DBMS_OUTPUT.PUT_LINE(x);\n  x := y\n    * y; DBMS_OUTPUT.PUT_LINE(x);\nEND;"),
              (std::vector<std::string>{"other", "3", "2z", "4"}));
}

// GOTO goes to a label of its own sequence or of one around it, forward or
// back, out of blocks and loops; never into an IF, a loop or a block it is
// not in (PLS-00375), nor to a label nowhere (PLS-00201).
TEST_F(PlsqlControlTest, GotoReachesLabelsAroundIt)
{
    const BlockCase cases[] = {
        {"backward, as a loop", "DECLARE n NUMBER := 0; BEGIN\n  <<again>>\n  n := n + 1;\n"
                                "  IF n < 3 THEN GOTO again; END IF;\n  DBMS_OUTPUT.PUT_LINE(n);\nEND;",
         {"3"}},
        {"forward out of a nested block, passing what stands between",
         "BEGIN\n  BEGIN\n    GOTO done;\n    DBMS_OUTPUT.PUT_LINE('skipped');\n  END;\n"
         "  DBMS_OUTPUT.PUT_LINE('skipped too');\n  <<done>>\n  DBMS_OUTPUT.PUT_LINE('done');\nEND;",
         {"done"}},
        {"to the next iteration's end and out of nested loops",
         "BEGIN\n  FOR i IN 1 .. 3 LOOP\n    FOR j IN 1 .. 3 LOOP\n      IF i * j = 4 THEN GOTO finished; END IF;\n"
         "      IF j = 2 THEN GOTO skip; END IF;\n      DBMS_OUTPUT.PUT_LINE(i || j);\n      <<skip>>\n      NULL;\n"
         "    END LOOP;\n  END LOOP;\n  <<finished>>\n  DBMS_OUTPUT.PUT_LINE('out');\nEND;",
         {"11", "13", "21", "out"}},
        {"into an IF", "BEGIN\n  GOTO inside;\n  IF 1 = 1 THEN\n    <<inside>>\n    NULL;\n  END IF;\nEND;",
         {"error ORA-06550: line 2, column 3:"}},
        {"to no label", "BEGIN\n  GOTO nowhere;\nEND;", {"error ORA-06550: line 2, column 8:"}},
    };
    expectPrinted(cases);
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "BEGIN\n  GOTO inside;\n  IF 1 = 1 THEN\n    <<inside>>\n    NULL;\n  END IF;\nEND;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00375: illegal GOTO statement; this GOTO cannot branch to label 'INSIDE'"), std::string::npos)
        << msg;
    // Stored code with a label further on compiles clean and runs the same.
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE goto_forward IS\nBEGIN\n  GOTO done;\n"
                           "  DBMS_OUTPUT.PUT_LINE('skipped');\n  <<done>>\n  DBMS_OUTPUT.PUT_LINE('done');\nEND;"),
              0);
    EXPECT_EQ(run("BEGIN goto_forward; END;"), (std::vector<std::string>{"done"}));
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE goto_nowhere IS\nBEGIN\n  GOTO nowhere;\nEND;"), 24344);
    EXPECT_EQ(query(*s_, "SELECT line, position, text FROM user_errors WHERE name = 'GOTO_NOWHERE' AND text LIKE 'PLS%'"),
              (Rows{{"3", "8", "PLS-00201: identifier 'NOWHERE' must be declared"}}));
}
