// PL/SQL's expressions evaluated without SQL give what the same expressions
// gave as SQL statements, value for value and error for error: a table of
// expressions and a seeded generator of many more over numbers at the ends
// of NUMBER's range, NULLs and text of several scripts, each run both ways
// in one session. The loops users write most take no SQL at all.
#include "block_binds.h"
#include "sim_fixture.h"

#include "engine/plsql/plsql.h"

#include <random>

using namespace vnsimtest;

namespace {

// The variables every expression may read.
const char *const kDeclarations =
    "  n1 NUMBER := 12.5;\n  n0 NUMBER := 0;\n  nneg NUMBER := -3;\n  nbig NUMBER := 9.99E125;\n"
    "  nsmall NUMBER := 1E-130;\n  nnull NUMBER;\n  nthird NUMBER := 1/3;\n  n7 NUMBER(5,2) := 7.25;\n"
    "  s1 VARCHAR2(200) := 'abc';\n  smb VARCHAR2(200) := 'äöü日本語';\n  snum VARCHAR2(20) := '42';\n"
    "  sdec VARCHAR2(20) := '1.5';\n  sbad VARCHAR2(20) := 'x1';\n  snull VARCHAR2(10);\n"
    "  sblank VARCHAR2(10) := 'ab  ';\n  d1 DATE := TO_DATE('2024-02-29', 'YYYY-MM-DD');\n  dnull DATE;\n"
    "  b1 BOOLEAN := TRUE;\n  b0 BOOLEAN := FALSE;\n  bnull BOOLEAN;\n  i PLS_INTEGER := 7;\n";

// What a run gave: the value shown, or the error's code and text.
struct Outcome {
    std::string text;
    bool operator==(const Outcome &) const = default;
};
void PrintTo(const Outcome &o, std::ostream *os) { *os << o.text; }

class NativeExpressionTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }

    Outcome runOnce(const std::string &block)
    {
        try {
            auto st = s_->prepare(block);
            vnsim::Value r;
            st->execute({&r});
            return {r.kind == vnsim::ValueKind::Date ? "date " + show(r) : show(r)};
        } catch (const vnsim::OraError &e) {
            return {"error " + e.message};
        }
    }

    // The block's outcome through SQL, then without it; the count of
    // expressions the second run still sent to SQL.
    std::pair<Outcome, Outcome> bothWays(const std::string &block, uint64_t *sqlLeft = nullptr)
    {
        Outcome viaSql;
        {
            const vnsim::SqlExpressionsOnly reference;
            viaSql = runOnce(block);
        }
        const uint64_t before = vnsim::plsqlExpressionCounts().sql;
        Outcome native = runOnce(block);
        if (sqlLeft)
            *sqlLeft = vnsim::plsqlExpressionCounts().sql - before;
        return {viaSql, native};
    }

    static std::string valueBlock(const std::string &expr)
    {
        return std::string("DECLARE\n") + kDeclarations + "BEGIN\n  :r := " + expr + ";\nEND;";
    }
    // A condition as IF takes it and as a BOOLEAN holds it.
    static std::string conditionBlock(const std::string &cond)
    {
        return std::string("DECLARE\n") + kDeclarations + "  b BOOLEAN;\n  r VARCHAR2(10);\nBEGIN\n  IF " + cond +
               " THEN\n    r := 'if';\n  ELSE\n    r := 'else';\n  END IF;\n  b := " + cond +
               ";\n  IF b IS NULL THEN\n    :r := r || ' null';\n  ELSIF b THEN\n    :r := r || ' true';\n"
               "  ELSE\n    :r := r || ' false';\n  END IF;\nEND;";
    }

    std::unique_ptr<vnsim::Session> s_;
};

struct ExpressionCase {
    const char *expr;
    bool condition;
};
void PrintTo(const ExpressionCase &c, std::ostream *os) { *os << c.expr; }

const ExpressionCase kExpressions[] = {
    // NUMBER arithmetic: precision, rounding, the ends of the range.
    {"n1 + 1", false},
    {"n1 - 0.5 * 3", false},
    {"nthird * 3", false},
    {"1 / 3 + 2 / 3", false},
    {"n1 / nneg", false},
    {"nbig + nbig", false},
    {"nbig * 10", false},
    {"nsmall / 10", false},
    {"nsmall * nsmall", false},
    {"-nbig - nbig", false},
    {"n1 / n0", false},
    {"MOD(n1, n0)", false},
    {"nnull + 1", false},
    {"n7 * n7", false},
    {"i * 1000000 * 1000000", false},
    {"2 ** 10", false},
    {"-2 ** 2", false},
    {"2 ** -1", false},
    {"n1 ** 0.5", false},
    {"(n1 + 1) * (n1 - 1)", false},
    {"1E125 * 9.99", false},
    {"123456789012345678901234567890123456789 + 1", false},
    // Text: concatenation, NULL as no text, conversions.
    {"s1 || smb", false},
    {"s1 || snull || n1", false},
    {"snull || snull", false},
    {"snum + 1", false},
    {"sdec * 2", false},
    {"sbad + 1", false},
    {"s1 || d1", false},
    {"sblank || '|'", false},
    // The built-in functions.
    {"MOD(17, -5)", false},
    {"MOD(-17, 5)", false},
    {"MOD(n1, 4)", false},
    {"MOD(nbig, 7)", false},
    {"SUBSTR(smb, 2, 3)", false},
    {"SUBSTR(smb, -2)", false},
    {"SUBSTR(s1, 0)", false},
    {"SUBSTR(s1, 5)", false},
    {"INSTR(smb, '日')", false},
    {"INSTR('abcabc', 'b', -1, 2)", false},
    {"LENGTH(smb)", false},
    {"LENGTHB(smb)", false},
    {"LENGTH(snull)", false},
    {"NVL(nnull, 5)", false},
    {"NVL(snull, n1)", false},
    {"NVL(n1, 'x')", false},
    {"NVL(n1 + 1, 'x')", false},
    {"NVL2(nnull, 1, 2)", false},
    {"NULLIF(n1, 12.5)", false},
    {"COALESCE(nnull, snull, n1)", false},
    {"UPPER(smb)", false},
    {"LOWER('ÄÖÜ ABC')", false},
    {"INITCAP('hello wORLD')", false},
    {"TO_CHAR(n1)", false},
    {"TO_CHAR(nthird)", false},
    {"TO_CHAR(nbig)", false},
    {"TO_CHAR(n1, '999G990D00')", false},
    {"TO_CHAR(-1234.5, 'FM9,999.99')", false},
    {"TO_CHAR(d1, 'YYYY-MM-DD DAY')", false},
    {"TO_CHAR(d1)", false},
    {"TO_NUMBER('  12.50 ')", false},
    {"TO_NUMBER(sbad)", false},
    {"TO_NUMBER('1,234.5', '9G999D9')", false},
    {"ROUND(n1)", false},
    {"ROUND(-2.5)", false},
    {"ROUND(nthird, 5)", false},
    {"ROUND(1234.5678, -2)", false},
    {"TRUNC(-n7)", false},
    {"TRUNC(nthird, 3)", false},
    {"TRUNC(d1, 'MM')", false},
    {"ROUND(d1, 'YYYY')", false},
    {"ABS(nneg)", false},
    {"SIGN(nneg)", false},
    {"CEIL(n1)", false},
    {"FLOOR(-n1)", false},
    {"POWER(2, 100)", false},
    {"SQRT(2)", false},
    {"EXP(1)", false},
    {"LN(n0)", false},
    {"LPAD(s1, 6, '*')", false},
    {"RPAD(smb, 8, '-')", false},
    {"REPLACE(s1, 'b', 'XX')", false},
    {"TRANSLATE('abcabc', 'ab', 'x')", false},
    {"GREATEST(n1, 3, nneg)", false},
    {"LEAST('b', 'a', 'c')", false},
    {"GREATEST(n1, nnull)", false},
    {"CHR(65) || ASCII('a')", false},
    {"ADD_MONTHS(d1, 12)", false},
    {"LAST_DAY(d1)", false},
    {"MONTHS_BETWEEN(d1, ADD_MONTHS(d1, -3))", false},
    {"d1 + 1", false},
    {"d1 - 1.5", false},
    {"d1 - d1", false},
    {"BITAND(12, 10)", false},
    {"REMAINDER(17, 5)", false},
    // Conditions: three-valued, CHAR literals blank-padded, conversions.
    {"n1 > 10", true},
    {"n1 = 12.50", true},
    {"nnull = nnull", true},
    {"nnull IS NULL", true},
    {"snull IS NOT NULL", true},
    {"s1 <> 'abc'", true},
    {"'a ' = 'a'", true},
    {"sblank = 'ab'", true},
    {"snum > 9", true},
    {"'10' > '9'", true},
    {"sbad > 1", true},
    {"MOD(i, 7) = 0", true},
    {"n1 BETWEEN 10 AND 13", true},
    {"n1 NOT BETWEEN nnull AND 13", true},
    {"s1 IN ('x', 'abc', snull)", true},
    {"n1 NOT IN (1, nnull)", true},
    {"s1 LIKE 'a%'", true},
    {"'a_c' LIKE 'a\\_c' ESCAPE '\\'", true},
    {"NOT (n1 > 10)", true},
    {"NOT (nnull > 10)", true},
    {"n1 > 10 AND nnull > 1", true},
    {"n1 > 100 AND nnull > 1", true},
    {"n1 > 10 OR nnull > 1", true},
    {"n1 > 100 OR nnull > 1", true},
    {"b1", true},
    {"b0 OR bnull", true},
    {"NOT b1", true},
    {"bnull IS NULL", true},
    {"TRUE AND NOT FALSE", true},
    {"d1 > DATE '2024-01-01'", true},
    {"d1 < SYSDATE", true},
    {"UPPER(s1) = 'ABC'", true},
    {"LENGTH(smb) = 6 AND SUBSTR(smb, 4, 1) = '日'", true},
};

class NativeExpressionTable : public NativeExpressionTest, public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(NativeExpressionTable, GivesWhatItsSqlGave)
{
    const ExpressionCase &c = GetParam();
    const auto [viaSql, native] = bothWays(c.condition ? conditionBlock(c.expr) : valueBlock(c.expr));
    EXPECT_EQ(native, viaSql);
}

INSTANTIATE_TEST_SUITE_P(Expressions, NativeExpressionTable, ::testing::ValuesIn(kExpressions));

// The same under a session whose decimal character is the comma: text read
// as numbers, and numbers shown, with the session's characters.
TEST_F(NativeExpressionTest, NumbersReadAndShownWithTheSessionsCharacters)
{
    exec(*s_, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
    for (const char *expr : {"TO_CHAR(n1)", "TO_CHAR(n1, '9G990D00')", "'1,5' + 1", "'1,5' + 1 + 1",
                             "TO_NUMBER('2,25') * 2", "n1 || ''", "'1.5' + 1"}) {
        SCOPED_TRACE(expr);
        const auto [viaSql, native] = bothWays(valueBlock(expr));
        EXPECT_EQ(native, viaSql);
    }
}

// Text given to a NUMBER or DATE variable converts as SQL's TO_NUMBER and
// TO_DATE converted it, failing as they did.
TEST_F(NativeExpressionTest, TextGivenToNumbersAndDatesConvertsAsSqlDid)
{
    const char *const blocks[] = {
        "DECLARE n NUMBER; BEGIN n := ' 12.50 '; :r := n; END;",
        "DECLARE n NUMBER; BEGIN n := 'x'; :r := n; END;",
        "DECLARE n NUMBER(3); BEGIN n := '1234'; :r := n; END;",
        "DECLARE n PLS_INTEGER; BEGIN n := '2.5'; :r := n; END;",
        "DECLARE d DATE; BEGIN d := '29-FEB-24'; :r := TO_CHAR(d, 'YYYY-MM-DD'); END;",
        "DECLARE d DATE; BEGIN d := '31-FEB-24'; :r := d; END;",
        "DECLARE d DATE; BEGIN d := 'garbage'; :r := d; END;",
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            exec(*s_, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
        for (const char *block : blocks) {
            SCOPED_TRACE(block);
            const auto [viaSql, native] = bothWays(block);
            EXPECT_EQ(native, viaSql);
        }
    }
}

// A generator of expressions over the values above and literals of every
// size, each one of the forms the evaluation without SQL takes.
class ExpressionGenerator
{
public:
    explicit ExpressionGenerator(unsigned seed) : rng_(seed) {}

    std::string number(int depth)
    {
        if (depth <= 0 || pick(10) < 3)
            return numberLeaf();
        switch (pick(12)) {
        case 0:
        case 1:
            return number(depth - 1) + " + " + number(depth - 1);
        case 2:
            return number(depth - 1) + " - " + number(depth - 1);
        case 3:
            return number(depth - 1) + " * " + number(depth - 1);
        case 4:
            return "(" + number(depth - 1) + ") / " + number(depth - 1);
        case 5:
            return "MOD(" + number(depth - 1) + ", " + number(depth - 1) + ")";
        case 6:
            return std::string(pick(2) ? "ROUND(" : "TRUNC(") + number(depth - 1) + ", " +
                   std::to_string(int(pick(11)) - 5) + ")";
        case 7:
            return "NVL(" + number(depth - 1) + ", " + number(depth - 1) + ")";
        case 8:
            return "LENGTH(" + text(depth - 1) + ")";
        case 9:
            return "-(" + number(depth - 1) + ")";
        case 10:
            return "ABS(" + number(depth - 1) + ") + SIGN(" + number(depth - 1) + ")";
        default:
            return "TO_NUMBER(" + text(depth - 1) + ")";
        }
    }

    std::string text(int depth)
    {
        if (depth <= 0 || pick(10) < 3)
            return textLeaf();
        switch (pick(7)) {
        case 0:
        case 1:
            return text(depth - 1) + " || " + text(depth - 1);
        case 2:
            return "SUBSTR(" + text(depth - 1) + ", " + std::to_string(int(pick(9)) - 4) + ", " +
                   std::to_string(pick(5)) + ")";
        case 3:
            return std::string(pick(2) ? "UPPER(" : "LOWER(") + text(depth - 1) + ")";
        case 4:
            return "TO_CHAR(" + number(depth - 1) + ")";
        case 5:
            return "LPAD(" + text(depth - 1) + ", " + std::to_string(pick(8)) + ", '*')";
        default:
            return "NVL(" + text(depth - 1) + ", " + text(depth - 1) + ")";
        }
    }

    // Operands of AND and OR compare plain values: no error can come of a
    // right operand that Oracle's short circuit and SQL's would each leave
    // unread at times.
    std::string condition(int depth)
    {
        if (depth > 0 && pick(3) == 0) {
            const std::string op = pick(2) ? " AND " : " OR ";
            return "(" + comparison(0) + op + comparison(0) + ")";
        }
        if (depth > 0 && pick(5) == 0)
            return "NOT (" + comparison(depth - 1) + ")";
        return comparison(depth);
    }

private:
    std::mt19937 rng_;

    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

    std::string comparison(int depth)
    {
        static const char *const ops[] = {"=", "<>", "<", "<=", ">", ">="};
        switch (pick(5)) {
        case 0:
            return text(depth) + " " + ops[pick(6)] + " " + text(depth);
        case 1:
            return number(depth) + " IS NULL";
        case 2:
            return number(depth) + " BETWEEN " + number(depth) + " AND " + number(depth);
        default:
            return number(depth) + " " + ops[pick(6)] + " " + number(depth);
        }
    }

    std::string numberLeaf()
    {
        static const char *const names[] = {"n1", "n0", "nneg", "nbig", "nsmall", "nnull", "nthird", "n7", "i",
                                            "NULL"};
        if (pick(3) == 0)
            return names[pick(10)];
        // Digits and an exponent across NUMBER's range.
        std::string digits;
        for (unsigned k = 1 + pick(pick(2) ? 4 : 40); k > 0; --k)
            digits += char('0' + pick(10));
        std::string literal = digits;
        if (pick(3) == 0)
            literal = "0." + digits;
        if (pick(4) == 0)
            literal += "E" + std::to_string(int(pick(250)) - 125);
        return pick(6) == 0 ? "(-" + literal + ")" : literal;
    }

    std::string textLeaf()
    {
        static const char *const names[] = {"s1", "smb", "snum", "sdec", "sbad", "snull", "sblank"};
        static const char *const literals[] = {"'x'", "'日本'", "'ÄÖ'", "'  padded  '", "'12'", "'-0.5'", "''",
                                               "'1E3'", "'€'"};
        return pick(2) ? names[pick(7)] : literals[pick(9)];
    }
};

TEST_F(NativeExpressionTest, GeneratedExpressionsGiveWhatTheirSqlGave)
{
    ExpressionGenerator gen(20240229);
    int compared = 0, withoutSql = 0;
    for (int k = 0; k < 240; ++k) {
        const bool condition = k % 3 == 2;
        const std::string expr = condition ? gen.condition(3) : k % 3 ? gen.text(3) : gen.number(3);
        SCOPED_TRACE(expr);
        uint64_t sqlLeft = 0;
        const auto [viaSql, native] = bothWays(condition ? conditionBlock(expr) : valueBlock(expr), &sqlLeft);
        EXPECT_EQ(native, viaSql);
        // Every form the generator writes is taken without SQL (the
        // declarations' and the result's own included), but for a call
        // over constants that fails: SQL computes those first, and tells
        // their error before any other, so SQL answers there.
        if (sqlLeft == 0)
            ++withoutSql;
        ++compared;
    }
    EXPECT_EQ(compared, 240);
    EXPECT_GT(withoutSql, 200);
}

// PL/SQL's short circuit: AND reads its right operand unless the left one
// is FALSE, OR unless it is TRUE; a NULL left operand decides nothing.
TEST_F(NativeExpressionTest, AndAndOrReadTheirRightOperandOnlyWhereTheLeftLeavesItOpen)
{
    struct Case {
        const char *cond;
        const char *outcome;
    } cases[] = {
        {"n1 > 100 AND 1 / n0 > 1", "else false"},
        {"n1 > 10 OR 1 / n0 > 1", "if true"},
        {"nnull > 1 AND 1 / n0 > 1", "error ORA-01476: divisor is equal to zero"},
        {"nnull > 1 OR 1 / n0 > 1", "error ORA-01476: divisor is equal to zero"},
        {"n1 > 10 AND 1 / n0 > 1", "error ORA-01476: divisor is equal to zero"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cond);
        EXPECT_EQ(runOnce(conditionBlock(c.cond)).text, c.outcome);
    }
}

// The loops users write most evaluate every expression without SQL: NUMBER
// arithmetic, MOD, comparisons, concatenation, the cursor's attributes and
// a record's fields, an element of a collection, a BOOLEAN.
TEST_F(NativeExpressionTest, CommonLoopBodiesNeedNoSql)
{
    exec(*s_, "CREATE TABLE emp (empno NUMBER, ename VARCHAR2(20), sal NUMBER)");
    exec(*s_, "INSERT INTO emp VALUES (1, 'SMITH', 800)");
    exec(*s_, "INSERT INTO emp VALUES (2, 'ALLEN', 1600)");
    s_->commit();
    struct Case {
        const char *name;
        const char *block;
        const char *answer;
    } cases[] = {
        {"NumberAddition",
         "DECLARE n NUMBER := 0; BEGIN FOR i IN 1..1000 LOOP n := n + 1; END LOOP; :r := n; END;", "1000"},
        {"ModInACondition",
         "DECLARE n NUMBER := 0; BEGIN FOR i IN 1..700 LOOP IF MOD(i, 7) = 3 THEN n := n + i; END IF; "
         "END LOOP; :r := n; END;",
         "34950"},
        {"TextBuiltPieceByPiece",
         "DECLARE s VARCHAR2(4000); BEGIN FOR i IN 1..50 LOOP s := s || TO_CHAR(MOD(i, 10)); END LOOP; "
         ":r := LENGTH(s) || SUBSTR(s, 9, 3); END;",
         "50901"},
        {"WhileWithBoolean",
         "DECLARE n NUMBER := 1; done BOOLEAN := FALSE; BEGIN WHILE NOT done LOOP n := n * 2; "
         "done := n > 1000 OR n IS NULL; END LOOP; :r := n; END;",
         "1024"},
        {"CollectionElements",
         "DECLARE TYPE t IS TABLE OF NUMBER INDEX BY PLS_INTEGER; a t; s NUMBER := 0; BEGIN "
         "FOR i IN 1..100 LOOP a(i) := i * 1.5; END LOOP; FOR i IN 1..a.COUNT LOOP s := s + a(i); END LOOP; "
         ":r := s; END;",
         "7575"},
        {"CursorRecordsAndAttributes",
         "DECLARE CURSOR c IS SELECT ename, sal FROM emp ORDER BY empno; r c%ROWTYPE; t NUMBER := 0; "
         "BEGIN OPEN c; LOOP FETCH c INTO r; EXIT WHEN c%NOTFOUND; t := t + r.sal * 2; END LOOP; "
         ":r := t || '/' || c%ROWCOUNT; CLOSE c; END;",
         "4800/2"},
        {"CursorForLoop",
         "DECLARE t VARCHAR2(100); BEGIN FOR r IN (SELECT ename, sal FROM emp ORDER BY empno) LOOP "
         "t := t || r.ename || ':' || (r.sal + 1) || ' '; END LOOP; :r := RTRIM(t); END;",
         "SMITH:801 ALLEN:1601"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t before = vnsim::plsqlExpressionCounts().sql;
        EXPECT_EQ(blockBinds(*s_, c.block, {vnsim::Value()}), std::vector<std::string>{c.answer});
        EXPECT_EQ(vnsim::plsqlExpressionCounts().sql - before, 0u);
    }
}

} // namespace
