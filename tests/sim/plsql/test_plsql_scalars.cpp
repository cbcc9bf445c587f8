// What scalar variables hold: CHAR blank-padded to its length, NOT NULL
// refusing NULL, PLS_INTEGER arithmetic within its range, and OUT values
// that must fit the variable they come back to.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class ScalarTest : public BlockRunTest {
};

} // namespace

TEST_F(ScalarTest, CharIsBlankPadded)
{
    exec(*s_, "CREATE TABLE ct (c CHAR(6), v VARCHAR2(6))");
    exec(*s_, "INSERT INTO ct VALUES ('ab', 'ab')");
    const BlockCase cases[] = {
        {"initial value", "DECLARE c CHAR(5) := 'ab'; BEGIN DBMS_OUTPUT.PUT_LINE('[' || c || ']' || LENGTH(c)); END;",
         {"[ab   ]5"}},
        {"assigned, a number too",
         "DECLARE c CHAR(4); BEGIN c := 'x'; DBMS_OUTPUT.PUT_LINE('[' || c || ']'); c := 12; "
         "DBMS_OUTPUT.PUT_LINE('[' || c || ']'); c := NULL; DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[x   ]", "[12  ]", "[]"}},
        {"CHAR without a length is one", "DECLARE c CHAR := 'y'; BEGIN DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[y]"}},
        {"in characters", "DECLARE c CHAR(3 CHAR) := 'é'; BEGIN DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[é  ]"}},
        {"selected into", "DECLARE c CHAR(4); BEGIN SELECT 'z' INTO c FROM dual; DBMS_OUTPUT.PUT_LINE('[' || c || ']'); "
                          "END;",
         {"[z   ]"}},
        {"too long", "DECLARE c CHAR(2); BEGIN c := 'abc'; END;",
         {"error ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
        {"compared with CHAR and VARCHAR2 columns",
         "DECLARE c CHAR(5) := 'ab'; n NUMBER; m NUMBER; BEGIN SELECT COUNT(*) INTO n FROM ct WHERE ct.c = c; "
         "SELECT COUNT(*) INTO m FROM ct WHERE ct.v = c; DBMS_OUTPUT.PUT_LINE(n || m); END;",
         {"10"}},
        {"compared with CHAR and literals",
         "DECLARE c CHAR(5) := 'ab'; d CHAR(3) := 'ab'; BEGIN IF c = d AND c = 'ab' AND 'ab' = d AND NOT d > 'ab' "
         "AND c < 'ab!' THEN DBMS_OUTPUT.PUT_LINE('padded'); END IF; END;",
         {"padded"}},
        {"compared with a VARCHAR2",
         "DECLARE c CHAR(5) := 'ab'; v VARCHAR2(5) := 'ab'; BEGIN IF c = v THEN DBMS_OUTPUT.PUT_LINE('equal'); "
         "ELSE DBMS_OUTPUT.PUT_LINE('different'); END IF; END;",
         {"different"}},
    };
    expectPrinted(cases);
}

TEST_F(ScalarTest, NotNull)
{
    const BlockCase cases[] = {
        {"without a value", "DECLARE n NUMBER NOT NULL; BEGIN NULL; END;", {"error ORA-06550: line 1, column 9:"}},
        {"a NOT NULL subtype without a value", "DECLARE n NATURALN; BEGIN NULL; END;",
         {"error ORA-06550: line 1, column 9:"}},
        {"assigned NULL", "DECLARE n NUMBER NOT NULL := 1; BEGIN n := 2; DBMS_OUTPUT.PUT_LINE(n); n := NULL; END;",
         {"2", "error ORA-06502: PL/SQL: numeric or value error"}},
        {"assigned a NULL variable", "DECLARE n VARCHAR2(3) NOT NULL DEFAULT 'x'; m VARCHAR2(3); BEGIN n := m; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"selected NULL", "DECLARE n NUMBER NOT NULL := 1; BEGIN SELECT NULL INTO n FROM dual; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"a value is taken", "DECLARE n NATURALN := 0; BEGIN n := n + 1; DBMS_OUTPUT.PUT_LINE(n); END;", {"1"}},
        {"a BOOLEAN assigned NULL", "DECLARE b BOOLEAN NOT NULL := TRUE; BEGIN b := NULL; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
    };
    expectPrinted(cases);
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DECLARE n NUMBER NOT NULL; BEGIN NULL; END;", &msg), 6550);
    EXPECT_NE(msg.find("PLS-00218: a variable declared NOT NULL must have an initialization assignment"),
              std::string::npos)
        << msg;
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE nn IS\n  n NUMBER NOT NULL;\nBEGIN\n  NULL;\nEND;"), 24344);
    EXPECT_EQ(query(*s_, "SELECT line, position, text FROM user_errors WHERE name = 'NN'"),
              (Rows{{"2", "3", "PLS-00218: a variable declared NOT NULL must have an initialization assignment"}}));
}

// Arithmetic of PLS_INTEGER values is PLS_INTEGER's: a step past its range
// overflows, whatever the result is assigned to; an INTEGER or a decimal
// takes it to NUMBER.
TEST_F(ScalarTest, PlsIntegerArithmeticOverflows)
{
    const char *overflow = "error ORA-01426: numeric overflow";
    const BlockCase cases[] = {
        {"two PLS_INTEGERs into a NUMBER",
         "DECLARE p1 PLS_INTEGER := 2147483647; p2 PLS_INTEGER := 1; n NUMBER; BEGIN n := p1 + p2; END;", {overflow}},
        {"an intermediate step", "DECLARE p1 PLS_INTEGER := 2147483647; n NUMBER; BEGIN n := p1 + 1 - 1; END;",
         {overflow}},
        {"a product in an argument", "DECLARE b BINARY_INTEGER := 65536; BEGIN DBMS_OUTPUT.PUT_LINE(b * b); END;",
         {overflow}},
        {"negation of the lowest",
         "DECLARE p PLS_INTEGER := -2147483647; BEGIN p := p - 1; DBMS_OUTPUT.PUT_LINE(p); p := -p; END;",
         {"-2147483648", overflow}},
        {"an INTEGER operand",
         "DECLARE p1 PLS_INTEGER := 2147483647; p2 INTEGER := 1; n NUMBER; BEGIN n := p1 + p2; "
         "DBMS_OUTPUT.PUT_LINE(n); END;",
         {"2147483648"}},
        {"division and decimals",
         "DECLARE p1 PLS_INTEGER := 7; p2 PLS_INTEGER := 2; BEGIN DBMS_OUTPUT.PUT_LINE(p1 / p2 || ' ' || "
         "(p1 * 3 - p2) || ' ' || (p1 + 2.5)); END;",
         {"3.5 19 9.5"}},
        {"a NULL operand", "DECLARE p PLS_INTEGER; n NUMBER; BEGIN n := p + 1; DBMS_OUTPUT.PUT_LINE(NVL(TO_CHAR(n), "
                           "'null')); END;",
         {"null"}},
        {"a literal past the range",
         "DECLARE p PLS_INTEGER := 2000000000; n NUMBER; BEGIN n := p + 3000000000; DBMS_OUTPUT.PUT_LINE(n); END;",
         {"5000000000"}},
    };
    expectPrinted(cases);
}

class NineScalarTest : public BlockRunTest {
protected:
    std::string profile() const override { return "9.2.0.4"; }
};

// Integer literals are PLS_INTEGERs from 10g on: their arithmetic overflows
// at its bounds even when a NUMBER takes the result; a decimal literal, SQL,
// or a release before 10g computes it as NUMBER.
const char *const kLiteralArithmetic[][2] = {
    {"DECLARE x NUMBER; BEGIN x := 1000000 * 1000000; DBMS_OUTPUT.PUT_LINE(x); END;", "1000000000000"},
    {"DECLARE x NUMBER := 1024 * 1024 * 1024 * 2; BEGIN DBMS_OUTPUT.PUT_LINE(x); END;", "2147483648"},
    {"BEGIN DBMS_OUTPUT.PUT_LINE(2147483647 + 1); END;", "2147483648"},
};

TEST_F(ScalarTest, IntegerLiteralArithmeticOverflows)
{
    for (const auto &c : kLiteralArithmetic)
        EXPECT_EQ(run(c[0]), std::vector<std::string>{"error ORA-01426: numeric overflow"}) << c[0];
    const BlockCase cases[] = {
        {"a decimal literal", "DECLARE x NUMBER; BEGIN x := 654321.0 * -123456; DBMS_OUTPUT.PUT_LINE(x); END;",
         {"-80779853376"}},
        {"a literal past the range", "BEGIN DBMS_OUTPUT.PUT_LINE(3000000000 + 1); END;", {"3000000001"}},
        {"in SQL", "DECLARE x NUMBER; BEGIN SELECT 1024 * 1024 * 1024 * 5 INTO x FROM dual; "
                   "DBMS_OUTPUT.PUT_LINE(x); END;",
         {"5368709120"}},
        {"within the range", "BEGIN DBMS_OUTPUT.PUT_LINE(24 * 60 * 60 * 1000); END;", {"86400000"}},
    };
    expectPrinted(cases);
}

TEST_F(NineScalarTest, IntegerLiteralArithmeticIsNumberBeforeTen)
{
    for (const auto &c : kLiteralArithmetic)
        EXPECT_EQ(run(c[0]), std::vector<std::string>{c[1]}) << c[0];
    EXPECT_EQ(run("DECLARE p PLS_INTEGER := 2147483647; n NUMBER; BEGIN n := p + 1; END;"),
              std::vector<std::string>{"error ORA-01426: numeric overflow"});
}

class ElevenScalarTest : public BlockRunTest {
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

// SIMPLE_INTEGER (11g) wraps around in 32 bits where PLS_INTEGER overflows,
// and is NOT NULL.
TEST_F(ElevenScalarTest, SimpleIntegerWrapsAndIsNotNull)
{
    const BlockCase cases[] = {
        {"past the highest", "DECLARE x SIMPLE_INTEGER := 2147483647; BEGIN x := x + 1; DBMS_OUTPUT.PUT_LINE(x); END;",
         {"-2147483648"}},
        {"below the lowest", "DECLARE x SIMPLE_INTEGER := -2147483648; BEGIN x := x - 1; DBMS_OUTPUT.PUT_LINE(x); END;",
         {"2147483647"}},
        {"a product far past", "DECLARE x SIMPLE_INTEGER := 100000; BEGIN x := x * x; DBMS_OUTPUT.PUT_LINE(x); "
                               "x := x * x * 3; DBMS_OUTPUT.PUT_LINE(x); END;",
         {"1410065408", "691011584"}},
        {"within the range", "DECLARE x SIMPLE_INTEGER := 5; BEGIN x := x * 3 - 20; DBMS_OUTPUT.PUT_LINE(x); END;",
         {"-5"}},
        {"no NULL", "DECLARE x SIMPLE_INTEGER := 0; n NUMBER; BEGIN x := n; END;",
         {"error ORA-06502: PL/SQL: numeric or value error"}},
        {"PLS_INTEGER still overflows", "DECLARE x PLS_INTEGER := 2147483647; BEGIN x := x + 1; END;",
         {"error ORA-01426: numeric overflow"}},
    };
    expectPrinted(cases);
    std::string message;
    EXPECT_EQ(errorOf(*s_, "DECLARE x SIMPLE_INTEGER; BEGIN NULL; END;", &message), 6550);
    EXPECT_NE(message.find("PLS-00218"), std::string::npos) << message;
}

// Before 11g there is no such type, in a block or in stored code.
TEST_F(ScalarTest, SimpleIntegerIsNoTypeBeforeEleven)
{
    std::string message;
    EXPECT_EQ(errorOf(*s_, "DECLARE x SIMPLE_INTEGER := 1; BEGIN NULL; END;", &message), 6550);
    EXPECT_NE(message.find("PLS-00201: identifier 'SIMPLE_INTEGER' must be declared"), std::string::npos) << message;
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE uses_simple AS x SIMPLE_INTEGER := 1; BEGIN NULL; END;"), 24344);
    EXPECT_EQ(query(*s_, "SELECT text FROM user_errors WHERE name = 'USES_SIMPLE' ORDER BY sequence"),
              (Rows{{"PL/SQL: Item ignored"}, {"PLS-00201: identifier 'SIMPLE_INTEGER' must be declared"}}));
}

// An OUT or IN OUT value must fit the variable it comes back to: else
// ORA-06502 at the call, and the variables keep their values.
TEST_F(ScalarTest, OutValuesMustFitTheirActuals)
{
    exec(*s_, "CREATE OR REPLACE PROCEDURE give(s OUT VARCHAR2, n OUT NUMBER) IS BEGIN n := 5; s := 'abcdef'; END;");
    const BlockCase cases[] = {
        {"stored, too long",
         "DECLARE s VARCHAR2(3) := 'old'; n NUMBER := 1; BEGIN give(s, n); EXCEPTION WHEN VALUE_ERROR THEN "
         "DBMS_OUTPUT.PUT_LINE(SQLERRM || ' / ' || s || ' ' || n); END;",
         {"ORA-06502: PL/SQL: numeric or value error: character string buffer too small / old 1"}},
        {"stored, fits", "DECLARE s VARCHAR2(6); n NUMBER; BEGIN give(s, n); DBMS_OUTPUT.PUT_LINE(s || ' ' || n); END;",
         {"abcdef 5"}},
        {"local IN OUT",
         "DECLARE s VARCHAR2(3) := 'old'; PROCEDURE loc(x IN OUT VARCHAR2) IS BEGIN x := x || 'xyz'; END; BEGIN "
         "loc(s); EXCEPTION WHEN VALUE_ERROR THEN DBMS_OUTPUT.PUT_LINE(s); END;",
         {"old"}},
        {"local, a NUMBER's precision",
         "DECLARE n NUMBER(2) := 1; PROCEDURE loc(x OUT NUMBER) IS BEGIN x := 123; END; BEGIN loc(n); END;",
         {"error ORA-06502: PL/SQL: numeric or value error: number precision too large"}},
        {"into a CHAR, padded",
         "DECLARE c CHAR(4); PROCEDURE loc(x OUT VARCHAR2) IS BEGIN x := 'ab'; END; BEGIN loc(c); "
         "DBMS_OUTPUT.PUT_LINE('[' || c || ']'); END;",
         {"[ab  ]"}},
    };
    expectPrinted(cases);
}

