/*
 * Function-level tests for the filter evaluator over a two-row in-memory dataset with one text,
 * float, integer and date field. In the fixture's run, a blank record is inserted and the text is
 * parsed as a default expression aimed at one field. After evaluation the stored field value is
 * read back and the insert is cancelled. The results then reach the table comparison, the error
 * checks, or direct boolean evaluation on an existing record, plus a lookup of the function table.
 * The fixture sets a fixed clock and C locale before each test and clears the clock afterwards.
 */
#include "memdataset.h"
#include "test_filter_support.h"

#include "access/odoraFilter.h"
#include "access/odoraFilterValue.h"
#include "access/odoraFunc.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <vector>

using namespace vn::db;
using namespace vn::access;

namespace
{

using filtertest::dt;

// A record with one target field per result kind; a function's value is
// read back through a default expression that stores it into the field.
class FuncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The C locale makes number formatting deterministic, so TO_CHAR(1234.5, '#,##0.00') gives
        // "1,234.50" with a comma group separator and a point decimal.
        QLocale::setDefault(QLocale::c());
        // SYSDATE, GETDATE and TODAY() expectations in the table all rely on this fixed moment.
        SetOCIFilterClock(
            [] { return DateTimeFromQt(QDateTime(QDate(2024, 1, 31), QTime(13, 45))); });
        // One field per result kind; the stored value takes the field's type, which is why integer
        // cases expect qint64 and float cases expect double.
        ds = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
            {"S", ftString, 4000}, {"F", ftFloat}, {"I", ftLargeint}, {"D", ftDateTime}});
        ds->AddRow({QStringLiteral("first"), 1.0, qint64(1), dt(2024, 1, 1)});
        ds->AddRow({QStringLiteral("second"), 2.0, qint64(2), dt(2024, 1, 2)});
        ds->Open();
    }
    void TearDown() override { SetOCIFilterClock({}); }

    // An empty error means evaluation succeeded; value then holds what the field stored, invalid
    // when null.
    struct Result {
        QVariant value;
        QString error;
    };

    // Each call works in a new inserted record whose fields start empty, so a case cannot see an
    // earlier case's result.
    Result run(const char *field, const QString &text)
    {
        Result r;
        ds->Insert();
        try {
            TOCIExpressionParser parser;
            // Passing the field name with poDefaultExpr makes evaluation store its value into that
            // field.
            auto expr = parser.Parse(ds.get(), text, QString::fromLatin1(field),
                                     poExpressions | poDefaultExpr, 0);
            // The return value is ignored; reading the field applies its type, which is how
            // DECODE(3, 1, 'A', 2, 'B') yields the text "3" in S.
            expr->Evaluate();
            r.value = ds->FieldByName(QString::fromLatin1(field))->Value();
        } catch (const EDatabaseError &e) {
            r.error = e.message();
        }
        // Runs after success or a caught error, dropping the inserted record so the dataset keeps
        // its two rows.
        ds->Cancel();
        return r;
    }

    std::unique_ptr<MemDataSet> ds;
};

struct FCase {
    const char *field; // S text, F float, I integer, D date
    const char *text;
    // A default-constructed QVariant means the result must be null.
    QVariant expected; // invalid: null
};

// Two nulls are equal, and a null never equals a non-null. If either side is a double, the values
// must agree within 1e-9, which absorbs rounding in cases like ROUND(1.26, 1) against 1.3 or
// -16/31. Otherwise the values must compare equal and also print the same text.
bool same(const QVariant &a, const QVariant &b)
{
    if (vn::access::filter::IsNull(a) || vn::access::filter::IsNull(b))
        return vn::access::filter::IsNull(a) && vn::access::filter::IsNull(b);
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return std::fabs(VarToFloat(a) - VarToFloat(b)) < 1e-9;
    // An empty optional means the values are not comparable, which counts as unequal.
    const std::optional<int> c = vn::access::filter::Compare(a, b);
    return c && *c == 0 && a.toString() == b.toString();
}

} // namespace

TEST_F(FuncTest, FunctionTable)
{
    const QVariant null;
    const std::vector<FCase> cases = {
        // texts
        {"S", "UPPER('abc')", "ABC"},
        {"S", "LOWER('ABC')", "abc"},
        {"S", "UPPER(NULL)", null},
        {"S", "SUBSTR('ABCDE', 2, 3)", "BCD"},
        {"S", "SUBSTR('ABCDE', -2)", "DE"},
        {"S", "SUBSTR('ABCDE', 2, 0)", null},
        {"S", "SUBSTRING('ABCDE', 4)", "DE"},
        {"S", "SUBSTR('ABCDE', 9)", null},
        {"S", "SUBSTR('ABCDE', -9)", null},
        {"S", "SUBSTR('ABCDE', 2, NULL)", null},
        {"S", "TRIM('  ab  ')", "ab"},
        {"S", "TRIM('   ')", null},
        {"S", "TRIM('xxabxx', 'x')", "ab"},
        {"S", "TRIM('ab', NULL)", null},
        {"S", "LTRIM('  ab ')", "ab "},
        {"S", "TRIMLEFT('xab', 'x')", "ab"},
        {"S", "RTRIM(' ab  ')", " ab"},
        {"S", "TRIMRIGHT('abyy', 'y')", "ab"},
        {"S", "CONCAT('A', NULL)", "A"},
        {"S", "CONCAT(NULL, 'B')", "B"},
        {"S", "CONCAT('A', 'B')", "AB"},
        {"S", "INITCAP('hello wORLD-x')", "Hello WORLD-X"},
        {"S", "LPAD('AB', 5, 'xy')", "xyxAB"},
        {"S", "RPAD('AB', 5)", "AB   "},
        {"S", "LPAD('ABCDEF', 3)", "ABCDEF"},
        {"S", "LPAD('AB', 5, NULL)", null},
        {"S", "REPLACE('ABCABC', 'B', 'xx')", "AxxCAxxC"},
        {"S", "REPLACE('AAA', 'A', 'AA')", "AAAAAA"},
        {"S", "REPLACE('ABAB', 'AB', 'ABAB')", "ABABABAB"},
        {"S", "REPLACE('ABC', 'B')", "AC"},
        {"S", "REPLACE('ABC', 'B', NULL)", "AC"},
        {"S", "REPLACE('ABC', NULL, 'x')", "ABC"},
        {"S", "REPLACE('B', 'B')", null},
        {"S", "SOUNDEX('Robert')", "R163"},
        {"S", "SOUNDEX('Rupert')", "R163"},
        {"S", "SOUNDEX('Tymczak')", "T522"},
        {"S", "SOUNDEX('Pfister')", "P236"},
        {"S", "SOUNDEX('  Lee  ')", "L000"},
        {"S", "SOUNDEX('   ')", null},
        {"S", "TRANSLATE('ABCD', 'ABC', 'xy')", "xyD"},
        {"S", "TRANSLATE('ABC', 'A', NULL)", null},
        {"S", "CHR(65)", "A"},
        {"I", "ASCII('A')", qint64(65)},
        {"I", "LENGTH('abc')", qint64(3)},
        {"I", "LENGTH('')", null},
        {"I", "INSTR('ABCABC', 'BC', 1, 2)", qint64(5)},
        {"I", "INSTR('ABCABC', 'BC')", qint64(2)},
        {"I", "INSTR('ABCABC', 'BC', 3)", qint64(5)},
        {"I", "INSTR('ABCABC', 'X')", qint64(0)},
        {"I", "INSTR('AAAA', 'AA', 1, 2)", qint64(3)},
        {"I", "INSTR('ABCABC', 'BC', -1)", qint64(5)},
        {"I", "INSTR('ABCABC', 'BC', -3)", qint64(2)},
        {"I", "INSTR('ABCABC', 'BC', -1, 2)", qint64(2)},
        {"I", "INSTR('ABCABC', 'BC', -1, 3)", qint64(0)},
        {"I", "INSTR('ABCABC', 'BC', 1, 0)", null},
        {"I", "INSTR('ABCABC', 'BC', NULL)", null},
        // numbers
        {"I", "MOD(7, 0)", qint64(7)},
        {"I", "MOD(7, 3)", qint64(1)},
        {"I", "MOD(-7, 3)", qint64(-1)},
        {"F", "ROUND(2.5)", 2.0},
        {"F", "ROUND(3.5)", 4.0},
        {"F", "ROUND(-2.5)", -2.0},
        {"F", "ROUND(1.26, 1)", 1.3},
        {"F", "ROUND(1234, -2)", 1200.0},
        {"F", "TRUNC(2.7)", 2.0},
        {"F", "TRUNC(-2.7)", -2.0},
        {"F", "TRUNC(2.789, 2)", 2.78},
        {"F", "ABS(-3)", 3.0},
        {"I", "CEIL(2.1)", qint64(3)},
        {"I", "FLOOR(-2.1)", qint64(-3)},
        {"I", "SIGN(-5)", qint64(-1)},
        {"I", "SIGN(0)", qint64(0)},
        {"F", "POWER(2, 10)", 1024.0},
        {"F", "POWER(1.1, 2)", 1.21},
        {"F", "SQRT(16)", 4.0},
        {"F", "LOG(10, 1000)", 3.0},
        {"F", "LN(1)", 0.0},
        {"F", "EXP(0)", 1.0},
        {"F", "COS(0) + SIN(0) + TAN(0) + COSH(0) + SINH(0) + TANH(0)", 2.0},
        {"F", "TO_NUMBER('12.5')", 12.5},
        {"F", "TO_NUMBER('12.5', NULL)", null},
        {"F", "ABS(NULL)", null},
        {"I", "ROWNUM", qint64(-1)},
        // dates
        {"D", "ADD_MONTHS('2024/01/31 23:00:00', 1)", dt(2024, 2, 29)},
        {"D", "ADD_MONTHS('2024/03/15 23:00:00', -1)", dt(2024, 2, 15)},
        {"D", "ADD_MONTHS('2024/01/15', 12)", dt(2025, 1, 15)},
        {"D", "ADD_MONTHS('2024/01/15', -13)", dt(2022, 12, 15)},
        {"D", "LAST_DAY('2024/02/10 08:30:00')", dt(2024, 2, 29, 8, 30)},
        {"D", "LAST_DAY('2100/02/01')", dt(2100, 2, 28)},
        {"D", "LAST_DAY('2000/02/01')", dt(2000, 2, 29)},
        {"D", "FIRST_DAY('2024/02/10 08:30:00')", dt(2024, 2, 1, 8, 30)},
        {"D", "NEXT_DAY('2024/01/31 07:00:00', 'mon')", dt(2024, 2, 5, 7)},
        {"D", "NEXT_DAY('2024/01/31', 'Wednesday')", dt(2024, 2, 7)},
        {"D", "NEXT_DAY('2024/01/31', 'xyz')", null},
        {"D", "TO_DATE('31/12/2023', 'DD/MM/YYYY')", dt(2023, 12, 31)},
        {"D", "TO_DATE('12-31-23 10:20', 'mm/dd/yy')", dt(2023, 12, 31, 10, 20)},
        {"D", "TO_DATE('2023-12-31')", dt(2023, 12, 31)},
        {"D", "DATE('2024/01/01 13:00:00')", dt(2024, 1, 1)},
        {"D", "SYSDATE", dt(2024, 1, 31, 13, 45)},
        {"D", "GETDATE + 1", dt(2024, 2, 1, 13, 45)},
        {"D", "TODAY()", dt(2024, 1, 31, 13, 45)},
        {"I", "YEAR('2024/02/29')", qint64(2024)},
        {"I", "MONTH('2024/02/29')", qint64(2)},
        {"I", "DAY('2024/02/29')", qint64(29)},
        {"I", "HOUR('2024/01/01 13:14:15')", qint64(13)},
        {"I", "MINUTE('2024/01/01 13:14:15')", qint64(14)},
        {"I", "SECOND('2024/01/01 13:14:15')", qint64(15)},
        {"F", "MONTHS_BETWEEN('2024/03/31', '2024/01/31')", 2.0},
        {"F", "MONTHS_BETWEEN('2024/01/15', '2024/01/31')", -16.0 / 31.0},
        {"S", "TO_CHAR(1234.5, '#,##0.00')", "1,234.50"},
        {"S", "TO_CHAR(0.5, '0.0')", "0.5"},
        {"S", "TO_CHAR(-3, '0')", "-3"},
        {"S", "TO_CHAR(7, '000')", "007"},
        {"S", "TO_CHAR(5)", "5"},
        {"S", "TO_CHAR(1, NULL)", null},
        {"S", "TO_CHAR(TO_DATE('2024/01/05 09:07:03'), 'yyyy/mm/dd hh:nn:ss')",
         "2024/01/05 09:07:03"},
        {"S", "TO_CHAR(TO_DATE('2024/01/05 09:07:03'), 'yy-m-d h:mm')", "24-1-5 9:07"},
        // choices
        {"S", "DECODE(1, 1, 'A', 'B')", "A"},
        {"S", "DECODE(3, 1, 'A', 2, 'B')", "3"},
        {"S", "DECODE(3, 1, 'A', 'B')", "B"},
        {"S", "DECODE(NULL, NULL, 'n', 'x')", "n"},
        {"S", "DECODE('b', 'a', 'A', 'b', 'B', 'Z')", "B"},
        {"S", "IIF(1 = 1, 'Y', 'N')", "Y"},
        {"S", "IF(1 = 2, 'Y', 'N')", "N"},
        {"S", "IIF(NULL = 1, 'Y', 'N')", null},
        {"S", "NVL('', 'X')", "X"},
        {"S", "NVL('A', 'X')", "A"},
        {"F", "GREATEST(1, 3, 2)", 3.0},
        {"F", "LEAST(3, 1, 2)", 1.0},
        {"F", "GREATEST(1, NULL)", null},
        {"S", "GREATEST('a', 'b')", "b"},
        {"S", "upper('x') || lower('Y')", "Xy"},
    };
    // Each case is checked for both a missing error and a matching value, so a case that raises
    // fails both expectations.
    for (const FCase &c : cases) {
        const Result r = run(c.field, QString::fromUtf8(c.text));
        EXPECT_TRUE(r.error.isEmpty()) << c.text << ": " << r.error.toStdString();
        // typeName is null for an invalid variant, hence the "null" fallback in the message.
        EXPECT_TRUE(same(r.value, c.expected))
            << c.text << " gave " << r.value.toString().toStdString() << " ("
            << (r.value.typeName() ? r.value.typeName() : "null") << "), expected "
            << c.expected.toString().toStdString();
    }
}

// Each text must raise a database error rather than yield a value, covering bad conversions, math
// domain errors, an impossible date, date overflow past the largest year, a negative character
// code, an oversized pad and an aggregate.
TEST_F(FuncTest, ConversionAndDomainErrorsRaise)
{
    for (const char *text :
         {"TO_NUMBER('abc')", "SQRT(-1)", "LN(0)", "1 / 0", "TO_DATE('31/02/2023', 'DD/MM/YYYY')",
          "ADD_MONTHS('9999/12/01', 1)", "CHR(-1)", "LPAD('x', 2000000)", "SUM(F)"}) {
        // The target field follows the name prefix. TO_DATE and ADD_ go to D, CHR and LPAD go to
        // S, and the rest go to F; for example, "LPAD('x', 2000000)" runs against S.
        const Result r = run(strncmp(text, "TO_DATE", 7) == 0 || strncmp(text, "ADD_", 4) == 0 ? "D"
                             : strncmp(text, "CHR", 3) == 0 || strncmp(text, "LPAD", 4) == 0   ? "S"
                                                                                             : "F",
                             QString::fromLatin1(text));
        // The message must be non-empty; the printed value helps when a text unexpectedly
        // succeeds.
        EXPECT_FALSE(r.error.isEmpty()) << text << " gave " << r.value.toString().toStdString();
    }
}

TEST_F(FuncTest, TimeRowNumAndReservedNames)
{
    ds->First();
    ds->Next();
    struct B {
        const char *text;
        bool expected;
    };
    for (const B &b : std::vector<B>{{"TIME('2024/01/01 12:00:00') = 0.5", true},
                                     {"ROWNUM = 2", true},
                                     {"DECODE(I, 1, 'one', 2, 'two') = 'two'", true},
                                     {"LENGTH(S) = 6", true}}) {
        TOCIExpressionParser parser;
        // Without a target field or poDefaultExpr, the result is taken straight from Evaluate as a
        // boolean.
        auto e = parser.Parse(ds.get(), QString::fromLatin1(b.text), QString(), poExpressions, 0);
        EXPECT_EQ(e->Evaluate().toBool(), b.expected) << b.text;
    }
    // The table is sorted and names are found without regard to case.
    EXPECT_GE(OCIFindFilterFunction(QStringLiteral("substr")), 0);
    // An unknown name yields -1.
    EXPECT_EQ(OCIFindFilterFunction(QStringLiteral("NOSUCH")), -1);
    // Strictly increasing neighbours prove the names are sorted with no duplicates.
    for (int i = 1; i < OCIFilterFunctionCount(); ++i)
        EXPECT_LT(OCIFilterFunctionName(i - 1), OCIFilterFunctionName(i));
    // DECODE needs at least three arguments, and its MaxArgs is kOCIFuncNoLimit, matching the
    // five- and six-argument DECODE cases in the table.
    const TOCIFuncDesc &decode = OCIFilterFunction(OCIFindFilterFunction(QStringLiteral("DECODE")));
    EXPECT_EQ(decode.MinArgs, 3);
    EXPECT_EQ(decode.MaxArgs, kOCIFuncNoLimit);
}
