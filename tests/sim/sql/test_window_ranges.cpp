// Analytic functions over RANGE frames bounded by an offset, through a
// session: each frame holds exactly the rows whose key lies within the
// offsets of the current row's key, counted in the key's own arithmetic
// (decimal numbers, days and months of dates, fractions of a second), and a
// frame Oracle refuses is refused with its error.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct RangeCase {
    const char *name;
    const char *columns;            // the table's columns
    std::vector<std::string> rows;  // each row's values as SQL
    std::string sql;
    Rows expected;
    int error = 0;
    std::vector<vnsim::Value> binds = {};
};

class WindowRanges : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    void check(const std::vector<RangeCase> &cases)
    {
        for (const RangeCase &c : cases) {
            SCOPED_TRACE(c.name);
            exec(*s_, std::string("CREATE TABLE w (") + c.columns + ")");
            for (const std::string &row : c.rows)
                exec(*s_, "INSERT INTO w VALUES (" + row + ")");
            if (c.error) {
                std::string message;
                EXPECT_EQ(errorOf(*s_, c.sql, &message), c.error) << message;
            } else {
                try {
                    EXPECT_EQ(query(*s_, c.sql, c.binds), c.expected);
                } catch (const vnsim::OraError &e) {
                    ADD_FAILURE() << e.message;
                }
            }
            exec(*s_, "DROP TABLE w PURGE");
        }
    }
    std::unique_ptr<vnsim::Session> s_;
};

// Keys with fractions, one pair of them a whole 1 apart, one 1.1 apart.
const char *kNumberColumns = "k NUMBER, v NUMBER";
const std::vector<std::string> kNumberRows = {"1, 10", "1.5, 20", "2, 30", "3.1, 40", "10, 50"};

TEST_F(WindowRanges, NumberKeysFrameTheRowsWithinTheOffsets)
{
    check({
        {"one preceding",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM w ORDER BY k",
         {{"1", "10"}, {"1.5", "30"}, {"2", "60"}, {"3.1", "40"}, {"10", "50"}}},
        {"the short form is the same frame",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE 1 PRECEDING) FROM w ORDER BY k",
         {{"1", "10"}, {"1.5", "30"}, {"2", "60"}, {"3.1", "40"}, {"10", "50"}}},
        {"following reaches 3.1 from 2 exactly",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN CURRENT ROW AND 1.1 FOLLOWING) FROM w ORDER BY k",
         {{"1", "60"}, {"1.5", "50"}, {"2", "70"}, {"3.1", "40"}, {"10", "50"}}},
        {"descending: preceding keys are the larger ones",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k DESC RANGE BETWEEN 1 PRECEDING AND CURRENT ROW) FROM w ORDER BY k",
         {{"1", "60"}, {"1.5", "50"}, {"2", "30"}, {"3.1", "40"}, {"10", "50"}}},
        {"descending: following reaches 2 from 3.1 exactly",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k DESC RANGE BETWEEN CURRENT ROW AND 1.1 FOLLOWING) FROM w ORDER BY k",
         {{"1", "10"}, {"1.5", "30"}, {"2", "60"}, {"3.1", "70"}, {"10", "50"}}},
        {"1.1 - 0.1 is 1 exactly",
         kNumberColumns,
         {"1, 1", "1.1, 2", "1.2, 4"},
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN 0.1 PRECEDING AND CURRENT ROW) FROM w ORDER BY k",
         {{"1", "1"}, {"1.1", "3"}, {"1.2", "6"}}},
        {"keys of twenty-one digits one tenth apart",
         kNumberColumns,
         {"12345678901234567890.1, 1", "12345678901234567890.2, 2", "12345678901234567891.2, 4"},
         "SELECT v, COUNT(*) OVER (ORDER BY k RANGE 1.1 PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"4", "3"}}},
        {"offsets from binds",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN :lo PRECEDING AND :hi FOLLOWING) FROM w ORDER BY k",
         {{"1", "10"}, {"1.5", "30"}, {"2", "60"}, {"3.1", "40"}, {"10", "50"}},
         0,
         {num("1"), num("0")}},
        {"offsets of constant expressions",
         kNumberColumns,
         kNumberRows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN (3 - 2) PRECEDING AND 0.5 + 0.6 FOLLOWING) FROM w "
         "ORDER BY k",
         {{"1", "60"}, {"1.5", "60"}, {"2", "100"}, {"3.1", "40"}, {"10", "50"}}},
        {"an offset of the row's own",
         kNumberColumns,
         kNumberRows,
         "SELECT k, COUNT(*) OVER (ORDER BY k RANGE BETWEEN k / 2 PRECEDING AND CURRENT ROW), "
         "SUM(v) OVER (ORDER BY k RANGE BETWEEN CASE WHEN k = 3.1 THEN 10 ELSE 0 END PRECEDING AND CURRENT ROW) "
         "FROM w ORDER BY k",
         {{"1", "1", "10"}, {"1.5", "2", "20"}, {"2", "3", "30"}, {"3.1", "2", "100"}, {"10", "1", "50"}}},
        {"a huge value leaves the frame: the sum is of the rows left",
         kNumberColumns,
         {"1, 1E45", "2, 1", "3, 1"},
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE 1 PRECEDING) FROM w ORDER BY k",
         {{"1", "1" + std::string(45, '0')}, {"2", "1" + std::string(45, '0')}, {"3", "2"}}},
        {"BINARY_DOUBLE keys",
         "k BINARY_DOUBLE, v NUMBER",
         {"1.5, 1", "2, 2", "3.25, 3"},
         "SELECT v, COUNT(*) OVER (ORDER BY k RANGE 0.5 PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"3", "1"}}},
    });
}

TEST_F(WindowRanges, EveryFunctionSeesTheFrame)
{
    // Around the current row; and before it, empty for some rows.
    const std::string f = "(ORDER BY k RANGE BETWEEN 0.5 PRECEDING AND 1.1 FOLLOWING)";
    const std::string g = "(ORDER BY k RANGE BETWEEN 2 PRECEDING AND 1 PRECEDING)";
    check({
        {"a frame around the current row",
         kNumberColumns,
         kNumberRows,
         "SELECT k, MIN(v) OVER " + f + ", MAX(v) OVER " + f + ", COUNT(v) OVER " + f + ", AVG(v) OVER " + f +
             ", FIRST_VALUE(v) OVER " + f + ", LAST_VALUE(v) OVER " + f + " FROM w ORDER BY k",
         {{"1", "10", "30", "3", "20", "10", "30"},
          {"1.5", "10", "30", "3", "20", "10", "30"},
          {"2", "20", "40", "3", "30", "20", "40"},
          {"3.1", "40", "40", "1", "40", "40", "40"},
          {"10", "50", "50", "1", "50", "50", "50"}}},
        {"frames before the current row, some empty",
         kNumberColumns,
         kNumberRows,
         "SELECT k, COUNT(*) OVER " + g + ", SUM(v) OVER " + g + ", MIN(v) OVER " + g + ", FIRST_VALUE(v) OVER " + g +
             ", LAST_VALUE(v) OVER " + g + " FROM w ORDER BY k",
         {{"1", "0", "<null>", "<null>", "<null>", "<null>"},
          {"1.5", "0", "<null>", "<null>", "<null>", "<null>"},
          {"2", "1", "10", "10", "10", "10"},
          {"3.1", "2", "50", "20", "20", "30"},
          {"10", "0", "<null>", "<null>", "<null>", "<null>"}}},
        {"NULL values are not counted",
         kNumberColumns,
         {"1, 5", "2, NULL", "3, 7"},
         "SELECT k, COUNT(v) OVER (ORDER BY k RANGE 1 PRECEDING), COUNT(*) OVER (ORDER BY k RANGE 1 PRECEDING), "
         "MAX(v) OVER (ORDER BY k RANGE 1 PRECEDING) FROM w ORDER BY k",
         {{"1", "1", "1", "5"}, {"2", "1", "2", "5"}, {"3", "1", "2", "7"}}},
    });
}

TEST_F(WindowRanges, NullKeysFrameOnlyWithEachOther)
{
    const std::vector<std::string> rows = {"1, 10", "1.5, 20", "2, 30", "3.1, 40", "10, 50", "NULL, 100", "NULL, 200"};
    check({
        {"offsets on both sides",
         kNumberColumns,
         rows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN 1 PRECEDING AND 1 FOLLOWING) FROM w ORDER BY k, v",
         {{"1", "60"}, {"1.5", "60"}, {"2", "60"}, {"3.1", "40"}, {"10", "50"}, {"<null>", "300"}, {"<null>", "300"}}},
        {"NULLS FIRST: the partition's start takes them in",
         kNumberColumns,
         rows,
         "SELECT k, SUM(v) OVER (ORDER BY k NULLS FIRST RANGE BETWEEN UNBOUNDED PRECEDING AND 1 FOLLOWING) FROM w "
         "ORDER BY k, v",
         {{"1", "360"}, {"1.5", "360"}, {"2", "360"}, {"3.1", "400"}, {"10", "450"}, {"<null>", "300"}, {"<null>", "300"}}},
        {"NULLS LAST: a NULL key's frame runs from the start",
         kNumberColumns,
         rows,
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN UNBOUNDED PRECEDING AND 1 FOLLOWING) FROM w ORDER BY k, v",
         {{"1", "60"}, {"1.5", "60"}, {"2", "60"}, {"3.1", "100"}, {"10", "150"}, {"<null>", "450"}, {"<null>", "450"}}},
        {"descending, NULLs first by default",
         kNumberColumns,
         rows,
         "SELECT k, SUM(v) OVER (ORDER BY k DESC RANGE BETWEEN 1 PRECEDING AND UNBOUNDED FOLLOWING) FROM w "
         "ORDER BY k, v",
         {{"1", "60"}, {"1.5", "60"}, {"2", "60"}, {"3.1", "100"}, {"10", "150"}, {"<null>", "450"}, {"<null>", "450"}}},
    });
}

TEST_F(WindowRanges, PartitionsFrameApart)
{
    check({
        {"two partitions with equal keys",
         "p NUMBER, k NUMBER, v NUMBER",
         {"1, 1, 1", "1, 2, 2", "1, 3, 4", "2, 1, 8", "2, 1.5, 16", "2, 5, 32"},
         "SELECT p, k, SUM(v) OVER (PARTITION BY p ORDER BY k RANGE 1 PRECEDING) FROM w ORDER BY p, k",
         {{"1", "1", "1"}, {"1", "2", "3"}, {"1", "3", "6"}, {"2", "1", "8"}, {"2", "1.5", "24"}, {"2", "5", "32"}}},
    });
}

TEST_F(WindowRanges, DateKeysCountDaysAndMonths)
{
    const std::vector<std::string> rows = {"DATE '2020-01-01', 10", "DATE '2020-01-02', 20", "DATE '2020-01-05', 30",
                                           "DATE '2020-02-10', 40", "DATE '2020-03-01', 50"};
    check({
        {"days over a grouped query",
         "d DATE, v NUMBER",
         {"DATE '2020-01-01', 4", "DATE '2020-01-01', 6", "DATE '2020-01-02', 20", "DATE '2020-01-05', 30"},
         "SELECT TO_CHAR(d, 'MM-DD'), SUM(SUM(v)) OVER (ORDER BY d RANGE 3 PRECEDING) FROM w GROUP BY d ORDER BY d",
         {{"01-01", "10"}, {"01-02", "30"}, {"01-05", "50"}}},
        {"days",
         "d DATE, v NUMBER",
         rows,
         "SELECT TO_CHAR(d, 'MM-DD'), SUM(v) OVER (ORDER BY d RANGE BETWEEN 3 PRECEDING AND CURRENT ROW) FROM w "
         "ORDER BY d",
         {{"01-01", "10"}, {"01-02", "30"}, {"01-05", "50"}, {"02-10", "40"}, {"03-01", "50"}}},
        {"an interval of days",
         "d DATE, v NUMBER",
         rows,
         "SELECT TO_CHAR(d, 'MM-DD'), COUNT(*) OVER (ORDER BY d RANGE BETWEEN INTERVAL '40' DAY PRECEDING AND "
         "CURRENT ROW) FROM w ORDER BY d",
         {{"01-01", "1"}, {"01-02", "2"}, {"01-05", "3"}, {"02-10", "4"}, {"03-01", "2"}}},
        {"an interval of hours from NUMTODSINTERVAL, descending",
         "d DATE, v NUMBER",
         rows,
         "SELECT TO_CHAR(d, 'MM-DD'), COUNT(*) OVER (ORDER BY d DESC RANGE BETWEEN CURRENT ROW AND "
         "NUMTODSINTERVAL(96, 'HOUR') FOLLOWING) FROM w ORDER BY d",
         {{"01-01", "1"}, {"01-02", "2"}, {"01-05", "3"}, {"02-10", "1"}, {"03-01", "1"}}},
        {"a fraction of a day is its hours",
         "d DATE, v NUMBER",
         {"TO_DATE('2020-01-01 00:00', 'YYYY-MM-DD HH24:MI'), 1", "TO_DATE('2020-01-01 01:00', 'YYYY-MM-DD HH24:MI'), 2",
          "TO_DATE('2020-01-01 02:30', 'YYYY-MM-DD HH24:MI'), 3", "TO_DATE('2020-01-01 03:00', 'YYYY-MM-DD HH24:MI'), 4"},
         "SELECT v, COUNT(*) OVER (ORDER BY d RANGE 1/24 PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"3", "1"}, {"4", "2"}}},
        {"a month back from month ends",
         "d DATE, v NUMBER",
         {"DATE '2020-01-29', 1", "DATE '2020-02-28', 2", "DATE '2020-02-29', 3", "DATE '2020-03-29', 4"},
         "SELECT v, COUNT(*) OVER (ORDER BY d RANGE INTERVAL '1' MONTH PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "2"}}},
        {"a month back from March 31 is no date",
         "d DATE, v NUMBER",
         {"DATE '2020-01-31', 1", "DATE '2020-03-31', 2"},
         "SELECT v, COUNT(*) OVER (ORDER BY d RANGE INTERVAL '1' MONTH PRECEDING) FROM w",
         {},
         1839},
    });
}

TEST_F(WindowRanges, TimestampKeysKeepTheirFractions)
{
    const std::vector<std::string> rows = {
        "TIMESTAMP '2020-01-01 00:00:00.5', 1", "TIMESTAMP '2020-01-01 00:00:01', 2",
        "TIMESTAMP '2020-01-01 00:00:01.6', 3", "TIMESTAMP '2020-01-01 00:00:02.1', 4"};
    check({
        {"an interval of half a second",
         "t TIMESTAMP(6), v NUMBER",
         rows,
         "SELECT v, COUNT(*) OVER (ORDER BY t RANGE INTERVAL '0.5' SECOND PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"3", "1"}, {"4", "2"}}},
        {"a second as a fraction of a day",
         "t TIMESTAMP(6), v NUMBER",
         rows,
         "SELECT v, COUNT(*) OVER (ORDER BY t RANGE 1/86400 PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"3", "2"}, {"4", "2"}}},
        {"zoned keys by their instants",
         "t TIMESTAMP WITH TIME ZONE, v NUMBER",
         {"TIMESTAMP '2020-01-01 09:00:00 +09:00', 1", "TIMESTAMP '2020-01-01 01:00:00 +00:00', 2",
          "TIMESTAMP '2020-01-01 03:30:00 +02:00', 3"},
         "SELECT v, COUNT(*) OVER (ORDER BY t RANGE INTERVAL '1' HOUR PRECEDING) FROM w ORDER BY v",
         {{"1", "1"}, {"2", "2"}, {"3", "2"}}},
    });
}

TEST_F(WindowRanges, FramesOracleRefuses)
{
    check({
        {"two keys", kNumberColumns, kNumberRows,
         "SELECT SUM(v) OVER (ORDER BY k, v RANGE 1 PRECEDING) FROM w", {}, 30486},
        {"no key", kNumberColumns, kNumberRows, "SELECT SUM(v) OVER (RANGE 1 PRECEDING) FROM w", {}, 30485},
        {"from the current row back", kNumberColumns, kNumberRows,
         "SELECT SUM(v) OVER (ORDER BY k RANGE BETWEEN CURRENT ROW AND 1 PRECEDING) FROM w", {}, 30486},
        {"from following back to the current row", kNumberColumns, kNumberRows,
         "SELECT SUM(v) OVER (ORDER BY k RANGE BETWEEN 1 FOLLOWING AND CURRENT ROW) FROM w", {}, 30486},
        {"a character key", "c VARCHAR2(5), v NUMBER", {"'a', 1"},
         "SELECT SUM(v) OVER (ORDER BY c RANGE 1 PRECEDING) FROM w", {}, 932},
        {"an interval over a number", kNumberColumns, kNumberRows,
         "SELECT SUM(v) OVER (ORDER BY k RANGE INTERVAL '1' DAY PRECEDING) FROM w", {}, 932},
        {"a negative offset", kNumberColumns, kNumberRows,
         "SELECT SUM(v) OVER (ORDER BY k RANGE BETWEEN 1 PRECEDING AND -1 FOLLOWING) FROM w", {}, 1428},
        {"a negative interval", "d DATE, v NUMBER", {"DATE '2020-01-01', 1"},
         "SELECT SUM(v) OVER (ORDER BY d RANGE INTERVAL '-1' DAY PRECEDING) FROM w", {}, 1428},
        {"DISTINCT", kNumberColumns, kNumberRows,
         "SELECT COUNT(DISTINCT v) OVER (ORDER BY k RANGE 1 PRECEDING) FROM w", {}, 30487},
    });
}

TEST_F(WindowRanges, OtherFramesKeepSQLitesOwn)
{
    check({
        {"peers, rows and whole partitions",
         kNumberColumns,
         {"1, 1", "1, 2", "2, 4", "3, 8"},
         "SELECT k, v, SUM(v) OVER (ORDER BY k RANGE BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW), "
         "SUM(v) OVER (ORDER BY k, v ROWS 1 PRECEDING), COUNT(*) OVER (ORDER BY k RANGE CURRENT ROW), "
         "MAX(v) OVER () FROM w ORDER BY k, v",
         {{"1", "1", "3", "1", "2", "8"},
          {"1", "2", "3", "3", "2", "8"},
          {"2", "4", "7", "6", "1", "8"},
          {"3", "8", "15", "12", "1", "8"}}},
    });
}

} // namespace
