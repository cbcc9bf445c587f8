// INTERVAL YEAR TO MONTH and INTERVAL DAY TO SECOND: literals, arithmetic
// with datetimes and numbers, the conversion functions, EXTRACT,
// comparisons, columns with their precisions, binds and the dictionary.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// One expression, run as SELECT expr FROM dual. With expected set, the single fetched value must
// equal it; with expected null, the statement must fail with error.
struct IntervalsExprCase {
    const char *expr;     // a SQL expression
    const char *expected; // its value as the fetch shows it; nullptr: the error below
    int error;
};

// Literals print at their own precisions, with YEAR defaulting to two digits and SECOND to six
// fraction digits. So '14' MONTH is 1 year 2 months, +01-02, and '120' HOUR(3) becomes five whole
// days. '30.12345' SECOND(2,4) is rounded to four fraction digits, 30.1235. A leading field longer
// than its precision fails with 1873, as in '400' DAY, whose default precision is two.
const IntervalsExprCase kLiterals[] = {
    {"INTERVAL '1-2' YEAR TO MONTH", "+01-02", 0},
    {"INTERVAL '-1-2' YEAR TO MONTH", "-01-02", 0},
    {"INTERVAL '123-2' YEAR(3) TO MONTH", "+123-02", 0},
    {"INTERVAL '14' MONTH", "+01-02", 0},
    {"INTERVAL '5' YEAR", "+05-00", 0},
    {"INTERVAL '4 5:12:10.222' DAY TO SECOND(3)", "+04 05:12:10.222", 0},
    {"INTERVAL '4 5:12' DAY TO MINUTE", "+04 05:12:00.000000", 0},
    {"INTERVAL '400 5' DAY(3) TO HOUR", "+400 05:00:00.000000", 0},
    {"INTERVAL '11:12:10.2222222' HOUR TO SECOND(7)", "+00 11:12:10.2222222", 0},
    {"INTERVAL '10:22' MINUTE TO SECOND", "+00 00:10:22.000000", 0},
    {"INTERVAL '30' MINUTE", "+00 00:30:00.000000", 0},
    {"INTERVAL '120' HOUR(3)", "+05 00:00:00.000000", 0},
    {"INTERVAL '30.12345' SECOND(2,4)", "+00 00:00:30.1235", 0},
    {"INTERVAL '-4' DAY", "-04 00:00:00.000000", 0},
    // leading field wider than its precision
    {"INTERVAL '123-2' YEAR TO MONTH", nullptr, 1873},
    {"INTERVAL '400' DAY", nullptr, 1873},
    {"INTERVAL '120' HOUR", nullptr, 1873},
    // trailing fields out of range
    {"INTERVAL '1-12' YEAR TO MONTH", nullptr, 1843},
    {"INTERVAL '4 24:00:00' DAY TO SECOND", nullptr, 1850},
    {"INTERVAL '4 5:60' DAY TO MINUTE", nullptr, 1851},
    {"INTERVAL '5:60' MINUTE TO SECOND", nullptr, 1852},
    // text that does not have the qualifier's fields
    {"INTERVAL '1 2' DAY TO SECOND", nullptr, 1867},
    {"INTERVAL 'x' DAY", nullptr, 1867},
    {"INTERVAL '1-2' DAY", nullptr, 1867},
    {"INTERVAL '1.5' MINUTE", nullptr, 1867},
    // qualifiers Oracle refuses
    {"INTERVAL '1' DAY(10)", nullptr, 30088},
    {"INTERVAL '1' MONTH TO YEAR", nullptr, 30089},
    {"INTERVAL '1' DAY TO MONTH", nullptr, 30089},
    {"INTERVAL '1' WEEK", nullptr, 30089},
};

// Results of interval arithmetic print with nine leading digits (+000000001-02), while unary minus
// on a literal keeps the literal's form. 2024 is a leap year, so 2024-02-28 06:30:00.25 to
// 2024-03-01 12:00 is 2 days 5:29:59.75. 2024-01-01 to 2024-12-31 is 365 days, too wide for the
// default DAY(2) but fitting DAY(3). 99 days times 100000000 is 9900000000 days, ten digits, hence
// 1873. Times 1.5, one month keeps only the whole month.
const IntervalsExprCase kArithmetic[] = {
    {"DATE '2024-01-31' + INTERVAL '1' DAY", "2024-02-01 00:00:00", 0},
    {"DATE '2024-01-15' + INTERVAL '1-1' YEAR TO MONTH", "2025-02-15 00:00:00", 0},
    {"DATE '2024-03-15' - INTERVAL '2' MONTH", "2024-01-15 00:00:00", 0},
    {"INTERVAL '36' HOUR + DATE '2024-01-01'", "2024-01-02 12:00:00", 0},
    // unlike ADD_MONTHS, a day the month lacks is an error
    {"DATE '2024-01-31' + INTERVAL '1' MONTH", nullptr, 1839},
    {"TO_CHAR(TIMESTAMP '2024-03-01 00:00:00' - INTERVAL '0.5' SECOND, 'YYYY-MM-DD HH24:MI:SS.FF3')",
     "2024-02-29 23:59:59.500", 0},
    {"TIMESTAMP '2024-03-01 12:00:00' - TIMESTAMP '2024-02-28 06:30:00.25'",
     "+000000002 05:29:59.750000000", 0},
    {"TIMESTAMP '2024-01-01 00:00:00' - DATE '2024-01-02'", "-000000001 00:00:00.000000000", 0},
    {"DATE '2024-01-02' - DATE '2024-01-01'", "1", 0},
    {"INTERVAL '1' YEAR + INTERVAL '2' MONTH", "+000000001-02", 0},
    {"INTERVAL '20' DAY - INTERVAL '240' HOUR(3)", "+000000010 00:00:00.000000000", 0},
    {"INTERVAL '1' DAY * 1.5", "+000000001 12:00:00.000000000", 0},
    {"2 * INTERVAL '1-6' YEAR TO MONTH", "+000000003-00", 0},
    {"INTERVAL '3' DAY / 2", "+000000001 12:00:00.000000000", 0},
    {"INTERVAL '1' MONTH * 1.5", "+000000000-01", 0},
    {"-INTERVAL '1' DAY", "-01 00:00:00.000000", 0},
    {"-(INTERVAL '1' DAY - INTERVAL '2' DAY)", "+000000001 00:00:00.000000000", 0},
    {"INTERVAL '1' DAY + NULL", "<null>", 0},
    {"(DATE '2024-03-02' - DATE '2024-02-28') DAY TO SECOND", "+03 00:00:00.000000", 0},
    {"(TIMESTAMP '2024-01-01 00:00:01.5' - TIMESTAMP '2024-01-01 00:00:00') DAY(1) TO SECOND(1)",
     "+0 00:00:01.5", 0},
    {"(DATE '2024-12-31' - DATE '2024-01-01') DAY TO SECOND", nullptr, 1873},
    {"(DATE '2024-12-31' - DATE '2024-01-01') DAY(3) TO SECOND(0)", "+365 00:00:00", 0},
    {"(DATE '2024-12-31' - DATE '2024-01-01') DAY TO HOUR", nullptr, 30089},
    {"INTERVAL '1' DAY + 1", nullptr, 30081},
    {"INTERVAL '1' DAY + INTERVAL '1' MONTH", nullptr, 30081},
    {"INTERVAL '1' DAY - DATE '2024-01-01'", nullptr, 30081},
    {"1 / INTERVAL '1' DAY", nullptr, 30081},
    {"INTERVAL '1' DAY * INTERVAL '1' DAY", nullptr, 30081},
    {"INTERVAL '1' DAY / 0", nullptr, 1476},
    {"INTERVAL '99' DAY * 100000000", nullptr, 1873},
    {"DATE '9999-12-31' + INTERVAL '1' DAY", nullptr, 1841},
};

// TO_YMINTERVAL and TO_DSINTERVAL take both the SQL form and the P...T... duration form, so 'P18M'
// is 1-06 and 'PT36H' is one day twelve hours. NUMTODSINTERVAL(100, 'hour') splits into 4 days 4
// hours, and unit names match regardless of case and surrounding blanks. EXTRACT gives negative
// fields for a negative interval and refuses a field the interval's kind lacks with 30076.
const IntervalsExprCase kFunctions[] = {
    {"TO_YMINTERVAL('1-6')", "+000000001-06", 0},
    {"TO_YMINTERVAL(' -1-2 ')", "-000000001-02", 0},
    {"TO_YMINTERVAL('P1Y6M')", "+000000001-06", 0},
    {"TO_YMINTERVAL('P18M')", "+000000001-06", 0},
    {"TO_YMINTERVAL('1-12')", nullptr, 1843},
    {"TO_YMINTERVAL('abc')", nullptr, 1867},
    {"TO_YMINTERVAL('P1H')", nullptr, 1867},
    {"TO_YMINTERVAL(NULL)", "<null>", 0},
    {"TO_DSINTERVAL('100 00:00:00')", "+000000100 00:00:00.000000000", 0},
    {"TO_DSINTERVAL('-1 02:03:04.5')", "-000000001 02:03:04.500000000", 0},
    {"TO_DSINTERVAL('P4DT5H12M10.222S')", "+000000004 05:12:10.222000000", 0},
    {"TO_DSINTERVAL('PT36H')", "+000000001 12:00:00.000000000", 0},
    {"TO_DSINTERVAL('1 25:00:00')", nullptr, 1850},
    {"TO_DSINTERVAL('1 2')", nullptr, 1867},
    {"TO_DSINTERVAL('P1DT')", nullptr, 1867},
    {"NUMTOYMINTERVAL(18, 'month')", "+000000001-06", 0},
    {"NUMTOYMINTERVAL(1.5, ' YEAR ')", "+000000001-06", 0},
    {"NUMTOYMINTERVAL(1, 'DAY')", nullptr, 1760},
    {"NUMTODSINTERVAL(100, 'hour')", "+000000004 04:00:00.000000000", 0},
    {"NUMTODSINTERVAL(1.5, 'MINUTE')", "+000000000 00:01:30.000000000", 0},
    {"NUMTODSINTERVAL(-90, 'SECOND')", "-000000000 00:01:30.000000000", 0},
    {"NUMTODSINTERVAL(NULL, 'DAY')", "<null>", 0},
    {"NUMTODSINTERVAL(1, 'WEEK')", nullptr, 1760},
    {"NUMTODSINTERVAL('x', 'DAY')", nullptr, 1722},
    {"EXTRACT(DAY FROM INTERVAL '4 5:12:10.222' DAY TO SECOND(3))", "4", 0},
    {"EXTRACT(HOUR FROM INTERVAL '4 5:12:10.222' DAY TO SECOND(3))", "5", 0},
    {"EXTRACT(MINUTE FROM INTERVAL '4 5:12:10.222' DAY TO SECOND(3))", "12", 0},
    {"EXTRACT(SECOND FROM INTERVAL '4 5:12:10.222' DAY TO SECOND(3))", "10.222", 0},
    {"EXTRACT(HOUR FROM INTERVAL '-1 2:00:00' DAY TO SECOND)", "-2", 0},
    {"EXTRACT(YEAR FROM INTERVAL '-1-2' YEAR TO MONTH)", "-1", 0},
    {"EXTRACT(MONTH FROM INTERVAL '-1-2' YEAR TO MONTH)", "-2", 0},
    {"EXTRACT(HOUR FROM TIMESTAMP '2024-01-01 10:00:00' - TIMESTAMP '2024-01-01 07:30:00')", "2", 0},
    {"EXTRACT(YEAR FROM INTERVAL '1' DAY)", nullptr, 30076},
    {"EXTRACT(DAY FROM INTERVAL '1' YEAR)", nullptr, 30076},
    {"EXTRACT(YEAR FROM DATE '2024-05-06')", "2024", 0},
    {"TO_CHAR(INTERVAL '1-2' YEAR TO MONTH)", "+01-02", 0},
    {"'x' || INTERVAL '5' MINUTE", "x+00 00:05:00.000000", 0},
    {"CAST('1 2:3:4' AS INTERVAL DAY TO SECOND)", "+01 02:03:04.000000", 0},
    {"CAST(INTERVAL '4 5:12:10.2226' DAY TO SECOND(4) AS INTERVAL DAY(3) TO SECOND(2))",
     "+004 05:12:10.22", 0},
    {"CAST(INTERVAL '100' DAY(3) AS INTERVAL DAY TO SECOND)", nullptr, 1873},
    {"CAST(INTERVAL '1' DAY AS INTERVAL YEAR TO MONTH)", nullptr, 932},
    {"CAST(1 AS INTERVAL DAY TO SECOND)", nullptr, 932},
    {"CAST(INTERVAL '1' DAY AS INTERVAL DAY TO MINUTE)", nullptr, 905},
};

// Intervals compare only with intervals of the same kind, or with text that converts to one. A
// day-second against a year-month, or against a number, fails with 932.
const IntervalsExprCase kComparisons[] = {
    {"CASE WHEN INTERVAL '1' DAY > INTERVAL '23' HOUR THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN INTERVAL '1' DAY = NUMTODSINTERVAL(24, 'HOUR') THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN INTERVAL '-1' DAY < INTERVAL '0' SECOND THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN INTERVAL '1-2' YEAR TO MONTH = '1-2' THEN 'y' ELSE 'n' END", "y", 0},
    {"CASE WHEN INTERVAL '1' DAY BETWEEN INTERVAL '1' HOUR AND INTERVAL '2' DAY THEN 'y' END", "y", 0},
    {"GREATEST(INTERVAL '1' DAY, INTERVAL '30' HOUR)", "+01 06:00:00.000000", 0},
    {"NVL(NULL, INTERVAL '2' MONTH)", "+00-02", 0},
    {"CASE WHEN INTERVAL '1' DAY > INTERVAL '1' MONTH THEN 'y' END", nullptr, 932},
    {"CASE WHEN INTERVAL '1' DAY = 1 THEN 'y' END", nullptr, 932},
};

class IntervalTest : public SimTest {
protected:
    // One scott session serves the whole table of cases. An expected-value case that throws is
    // reported and skipped, so its empty r is never compared.
    void checkCases(const IntervalsExprCase *cases, size_t n)
    {
        auto s = scott();
        for (size_t i = 0; i < n; ++i) {
            const IntervalsExprCase &c = cases[i];
            const std::string sql = std::string("SELECT ") + c.expr + " FROM dual";
            SCOPED_TRACE(sql);
            if (c.expected) {
                Rows r;
                try {
                    r = query(*s, sql);
                } catch (const vnsim::OraError &e) {
                    ADD_FAILURE() << e.message;
                    continue;
                }
                EXPECT_EQ(r, (Rows{{c.expected}}));
            } else {
                std::string message;
                EXPECT_EQ(errorOf(*s, sql, &message), c.error) << message;
            }
        }
    }
};

TEST_F(IntervalTest, LiteralsTakeTheirQualifiersFieldsAndPrecisions)
{
    checkCases(kLiterals, std::size(kLiterals));
}

TEST_F(IntervalTest, ArithmeticWithDatetimesNumbersAndIntervals)
{
    checkCases(kArithmetic, std::size(kArithmetic));
}

TEST_F(IntervalTest, ConversionFunctionsExtractAndCast)
{
    checkCases(kFunctions, std::size(kFunctions));
}

TEST_F(IntervalTest, ComparisonsWithinOneKindOnly)
{
    checkCases(kComparisons, std::size(kComparisons));
}

TEST_F(IntervalTest, LiteralErrorPointsAtItsText)
{
    auto s = scott();
    try {
        query(*s, "SELECT INTERVAL '400' DAY FROM dual");
        FAIL() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1873);
        // 16 is the zero-based position of the quote opening '400', since "SELECT INTERVAL " is
        // sixteen characters long.
        EXPECT_EQ(e.parseOffset, 16u);
        EXPECT_EQ(e.message, "ORA-01873: the leading precision of the interval is too small");
    }
}

TEST_F(IntervalTest, ColumnsStoreRoundAndCheckTheirPrecisions)
{
    auto s = scott();
    // ds is DAY(3) TO SECOND(2), so stored values are rounded to two fraction digits (10.226
    // becomes 10.23) and may span up to 999 days.
    exec(*s, "CREATE TABLE iv (id NUMBER, ym INTERVAL YEAR TO MONTH, ds INTERVAL DAY(3) TO SECOND(2))");
    exec(*s, "INSERT INTO iv VALUES (1, INTERVAL '1-2' YEAR TO MONTH, INTERVAL '4 5:12:10.226' DAY TO SECOND(3))");
    // Plain text converts to each column's interval kind on insert.
    exec(*s, "INSERT INTO iv VALUES (2, '-0-3', '100 00:00:00')");
    exec(*s, "INSERT INTO iv (id, ds) VALUES (3, NUMTODSINTERVAL(90, 'MINUTE'))");
    exec(*s, "INSERT INTO iv VALUES (4, :a, :b)", {txt("2-0"), txt("-0 00:00:01.5")});
    // A value fetched from one row binds back into another as it came.
    auto st = s->prepare("SELECT ym, ds FROM iv WHERE id = 1");
    st->execute({});
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(st->fetch(row));
    // Fetched values keep their interval kind, so binding them back makes row 5 equal row 1.
    EXPECT_EQ(row[0].kind, vnsim::ValueKind::IntervalYM);
    EXPECT_EQ(row[1].kind, vnsim::ValueKind::IntervalDS);
    exec(*s, "INSERT INTO iv VALUES (5, :a, :b)", {row[0], row[1]});

    // Sorting by ds gives -1.5 s, then 1:30, then the two 4-day rows by id, then 100 days.
    EXPECT_EQ(query(*s, "SELECT id, ym, ds FROM iv ORDER BY ds, id"),
              (Rows{{"4", "+02-00", "-000 00:00:01.50"},
                    {"3", "<null>", "+000 01:30:00.00"},
                    {"1", "+01-02", "+004 05:12:10.23"},
                    {"5", "+01-02", "+004 05:12:10.23"},
                    {"2", "-00-03", "+100 00:00:00.00"}}));
    EXPECT_EQ(query(*s, "SELECT id FROM iv WHERE ym > INTERVAL '1' YEAR ORDER BY id"),
              (Rows{{"1"}, {"4"}, {"5"}}));
    EXPECT_EQ(query(*s, "SELECT id FROM iv WHERE ds = :d", {txt("4 05:12:10.23")}), (Rows{{"1"}, {"5"}}));
    // Aggregates skip row 3's NULL ym. SUM(ym) is 14 - 3 + 24 + 14 = 49 months, shown as 4-01, and
    // AVG is 49 / 4 = 12.25 months, shown as 1-00. SUM(ds) is 2 x 4 05:12:10.23 + 100 days +
    // 1:30:00 - 1.5 s = 108 11:54:18.96. The two equal 4-day values leave four distinct ds.
    EXPECT_EQ(query(*s, "SELECT MIN(ds), MAX(ym), SUM(ym), SUM(ds), AVG(ym), COUNT(DISTINCT ds) FROM iv"),
              (Rows{{"-000 00:00:01.50", "+02-00", "+000000004-01", "+000000108 11:54:18.960000000",
                     "+000000001-00", "4"}}));
    EXPECT_EQ(query(*s, "SELECT id, ds + INTERVAL '1' DAY FROM iv WHERE id = 3"),
              (Rows{{"3", "+000000001 01:30:00.000000000"}}));

    // The leading precision of the column bounds what it takes.
    EXPECT_EQ(errorOf(*s, "INSERT INTO iv (id, ym) VALUES (6, INTERVAL '100' YEAR(3))"), 1873);
    EXPECT_EQ(errorOf(*s, "INSERT INTO iv (id, ds) VALUES (6, INTERVAL '1000' DAY(4))"), 1873);
    // Row 2 holds 100 days; times 1000 is 100000 days, beyond DAY(3).
    EXPECT_EQ(errorOf(*s, "UPDATE iv SET ds = ds * 1000 WHERE id = 2"), 1873);
    EXPECT_EQ(errorOf(*s, "INSERT INTO iv (id, ym) VALUES (6, INTERVAL '1' DAY)"), 932);
    EXPECT_EQ(errorOf(*s, "INSERT INTO iv (id, ym) VALUES (6, 5)"), 932);
    EXPECT_EQ(errorOf(*s, "INSERT INTO iv (id, ds) VALUES (6, 'soon')"), 1867);
    // None of the failed statements added a row, so only the five inserted remain.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM iv"), (Rows{{"5"}}));
}

TEST_F(IntervalTest, DescribeAndDictionaryShowTheTypesAndPrecisions)
{
    auto s = scott();
    exec(*s, "CREATE TABLE iv (ym INTERVAL YEAR TO MONTH, ym4 INTERVAL YEAR(4) TO MONTH, "
             "ds INTERVAL DAY TO SECOND, ds30 INTERVAL DAY(3) TO SECOND(0))");
    exec(*s, "ALTER TABLE iv ADD (dflt INTERVAL DAY(9) TO SECOND(9) DEFAULT INTERVAL '1' HOUR NOT NULL)");
    exec(*s, "CREATE VIEW ivv AS SELECT ds30, ym4 + INTERVAL '1' MONTH next_ym FROM iv");
    // The dictionary shows the default precisions YEAR(2) and DAY(2) TO SECOND(6), and a
    // data_length of 5 for year-month and 11 for day-second. A view column computed by arithmetic
    // is reported with precision 9.
    EXPECT_EQ(query(*s, "SELECT table_name, column_name, data_type, data_length, data_precision, data_scale "
                        "FROM user_tab_columns ORDER BY table_name, column_id"),
              (Rows{{"IV", "YM", "INTERVAL YEAR(2) TO MONTH", "5", "2", "0"},
                    {"IV", "YM4", "INTERVAL YEAR(4) TO MONTH", "5", "4", "0"},
                    {"IV", "DS", "INTERVAL DAY(2) TO SECOND(6)", "11", "2", "6"},
                    {"IV", "DS30", "INTERVAL DAY(3) TO SECOND(0)", "11", "3", "0"},
                    {"IV", "DFLT", "INTERVAL DAY(9) TO SECOND(9)", "11", "9", "9"},
                    {"IVV", "DS30", "INTERVAL DAY(3) TO SECOND(0)", "11", "3", "0"},
                    {"IVV", "NEXT_YM", "INTERVAL YEAR(9) TO MONTH", "5", "9", "0"}}));
    // ds30 has SECOND(0), so 4.6 seconds round up to 02:03:05. dflt, left out, takes its DEFAULT
    // of one hour.
    exec(*s, "INSERT INTO iv (ds30) VALUES (INTERVAL '1 2:3:4.6' DAY TO SECOND)");
    EXPECT_EQ(query(*s, "SELECT ds30, dflt FROM iv"), (Rows{{"+001 02:03:05", "+000000000 01:00:00.000000000"}}));

    // The MINUTE literal is described as DAY(2) TO SECOND(6), and the difference of two timestamps
    // as DAY(9) TO SECOND(9).
    auto st = s->prepare("SELECT ym, ds, ds30, INTERVAL '30' MINUTE, SYSTIMESTAMP - SYSTIMESTAMP FROM iv");
    const std::vector<vnsim::ColumnInfo> cols = st->describe();
    ASSERT_EQ(cols.size(), 5u);
    struct Want {
        uint16_t type;
        uint32_t size;
        int precision, scale;
    };
    const Want want[] = {{vnsim::type::IntervalYM, 5, 2, 0},
                         {vnsim::type::IntervalDS, 11, 2, 6},
                         {vnsim::type::IntervalDS, 11, 3, 0},
                         {vnsim::type::IntervalDS, 11, 2, 6},
                         {vnsim::type::IntervalDS, 11, 9, 9}};
    for (size_t i = 0; i < cols.size(); ++i) {
        SCOPED_TRACE(cols[i].name);
        EXPECT_EQ(cols[i].type, want[i].type);
        EXPECT_EQ(cols[i].size, want[i].size);
        EXPECT_EQ(cols[i].precision, want[i].precision);
        EXPECT_EQ(cols[i].scale, want[i].scale);
    }
    // The describe reports these fixed type codes, 189 and 190.
    EXPECT_EQ(vnsim::type::IntervalYM, 189);
    EXPECT_EQ(vnsim::type::IntervalDS, 190);

    struct Bad {
        const char *ddl;
        int error;
    };
    const Bad bad[] = {{"CREATE TABLE b1 (x INTERVAL DAY TO HOUR)", 905},
                       {"CREATE TABLE b1 (x INTERVAL YEAR(10) TO MONTH)", 30088},
                       {"CREATE TABLE b1 (x INTERVAL DAY TO SECOND(10))", 30088},
                       {"CREATE TABLE b1 (x INTERVAL)", 30089}};
    for (const Bad &b : bad)
        EXPECT_EQ(errorOf(*s, b.ddl), b.error) << b.ddl;
}

TEST_F(IntervalTest, BoundOperandsMeetIntervalsWhenTheStatementRuns)
{
    auto s = scott();
    vnsim::Date d;
    // 2024-02-29 12:00 plus twelve hours is 2024-03-01 00:00, and minus one month is 2024-01-29
    // 12:00.
    d.year = 2024, d.month = 2, d.day = 29, d.hour = 12;
    const vnsim::Value date = vnsim::Value::fromDate(d);
    vnsim::Value ym;
    ym.kind = vnsim::ValueKind::IntervalYM;
    // An interval bind carries its value as text in the same form a fetch shows.
    ym.text = "+01-00";
    EXPECT_EQ(query(*s, "SELECT :d + INTERVAL '12' HOUR, :d - INTERVAL '1' MONTH FROM dual", {date, date}),
              (Rows{{"2024-03-01 00:00:00", "2024-01-29 12:00:00"}}));
    EXPECT_EQ(query(*s, "SELECT :i * 2, -:i FROM dual", {ym, ym}), (Rows{{"+000000002-00", "-01-00"}}));
    // Leap day plus a year lands on a day February lacks.
    EXPECT_EQ(errorOf(*s, "SELECT DATE '2024-02-29' + TO_YMINTERVAL('1-0') FROM dual"), 1839);
    // Prepare accepts a number bind next to an interval; the type clash 30081 appears only on
    // execute, once the bound value's type is known.
    for (const char *sql : {"SELECT :n + INTERVAL '1' DAY FROM dual", "SELECT INTERVAL '1' DAY - :n FROM dual"}) {
        auto st = s->prepare(sql);
        vnsim::Value n = num("1");
        try {
            st->execute({&n});
            ADD_FAILURE() << sql << ": no error";
        } catch (const vnsim::OraError &e) {
            EXPECT_EQ(e.code, 30081) << sql;
        }
    }
}

TEST_F(IntervalTest, PlsqlVariablesHoldIntervals)
{
    auto s = scott();
    vnsim::Value out;
    // d becomes 2 days, then gains 3 hours. The out bind comes back as a day-second value printed
    // with nine-digit precisions.
    auto st = s->prepare("DECLARE d INTERVAL DAY TO SECOND := INTERVAL '1' DAY; "
                         "BEGIN d := d * 2 + NUMTODSINTERVAL(3, 'HOUR'); :o := d; END;");
    st->execute({&out});
    EXPECT_EQ(out.kind, vnsim::ValueKind::IntervalDS);
    EXPECT_EQ(out.text, "+000000002 03:00:00.000000000");
}

class OldIntervalTest : public SimTest {
protected:
    // Makes every session in this fixture behave as release 8.1.7.
    std::string profile() const override { return "8.1.7"; }
};

TEST_F(OldIntervalTest, ReleasesBeforeNineHaveNoIntervals)
{
    auto s = scott();
    // The DDL refuses the interval type with 902, and the conversion function call fails with 904.
    EXPECT_EQ(errorOf(*s, "CREATE TABLE iv (x INTERVAL DAY TO SECOND)"), 902);
    EXPECT_EQ(errorOf(*s, "SELECT TO_DSINTERVAL('1 00:00:00') FROM dual"), 904);
}

} // namespace
