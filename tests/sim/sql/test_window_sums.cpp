// SUM and AVG over windows whose frames move on, through a session: a row
// far larger (or smaller) than its neighbours leaves the frame, and the
// frames after it hold the sum of their own rows only, rounded as adding
// two numbers rounds. The aggregate, and a window no row leaves, keep
// adding row by row, rounding at each step.
#include "sim_fixture.h"

#include <algorithm>

using namespace vnsimtest;

namespace {

struct WindowCase {
    const char *name;
    // Rows of (p, k, v) as SQL expressions, inserted in this order.
    std::vector<std::string> rows;
    std::string sql;
    Rows expected;
    int error = 0;
};

class WindowSums : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    void load(const std::vector<std::string> &rows, const char *type)
    {
        exec(*s_, std::string("CREATE TABLE w (p NUMBER, k NUMBER, v ") + type + ")");
        for (const std::string &row : rows)
            exec(*s_, "INSERT INTO w VALUES (" + row + ")");
    }
    void check(const std::vector<WindowCase> &cases, const char *type = "NUMBER")
    {
        for (const WindowCase &c : cases) {
            SCOPED_TRACE(c.name);
            load(c.rows, type);
            if (c.error) {
                std::string message;
                EXPECT_EQ(errorOf(*s_, c.sql, &message), c.error) << message;
            } else {
                try {
                    EXPECT_EQ(query(*s_, c.sql), c.expected);
                } catch (const vnsim::OraError &e) {
                    ADD_FAILURE() << e.message;
                }
            }
            exec(*s_, "DROP TABLE w PURGE");
        }
    }
    std::unique_ptr<vnsim::Session> s_;
};

const std::string e40 = "1" + std::string(40, '0'); // 1E40 written out
const std::string e45 = "1" + std::string(45, '0');

TEST_F(WindowSums, FramesThatMoveOnHoldOnlyTheirOwnRows)
{
    check({
        {"a huge row leaves a frame of one preceding",
         {"1, 1, 1E45", "1, 2, 1", "1, 3, 1"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING), AVG(v) OVER (ORDER BY k ROWS 1 PRECEDING) "
         "FROM w ORDER BY k",
         {{"1", e45, e45}, {"2", e45, "5" + std::string(44, '0')}, {"3", "2", "1"}}},
        {"negative rows, huge and tiny",
         {"1, 1, -1E45", "1, 2, -1", "1, 3, -1E-100", "1, 4, -1E-100"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING), AVG(v) OVER (ORDER BY k ROWS 1 PRECEDING) "
         "FROM w ORDER BY k",
         {{"1", "-" + e45, "-" + e45},
          {"2", "-" + e45, "-5" + std::string(44, '0')},
          {"3", "-1", "-.5"},
          {"4", "-2E-100", "-1E-100"}}},
        {"the large row leaves the tiny ones behind",
         {"1, 1, 1", "1, 2, 1E-100", "1, 3, 1E-100"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING), AVG(v) OVER (ORDER BY k ROWS 1 PRECEDING) "
         "FROM w ORDER BY k",
         {{"1", "1", "1"}, {"2", "1", ".5"}, {"3", "2E-100", "1E-100"}}},
        {"a range frame: peers leave together",
         {"1, 1, 1E45", "1, 2, 1", "1, 2, 1", "1, 3, 1"},
         "SELECT k, SUM(v) OVER (ORDER BY k RANGE BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING) FROM w ORDER BY k",
         {{"1", e45}, {"2", "3"}, {"2", "3"}, {"3", "1"}}},
        {"a frame that shrinks to the end of the partition",
         {"1, 1, 1E45", "1, 2, 1", "1, 3, 1"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING), "
         "AVG(v) OVER (ORDER BY k ROWS BETWEEN CURRENT ROW AND UNBOUNDED FOLLOWING) FROM w ORDER BY k",
         {{"1", e45, std::string(39, '3') + "000000"}, {"2", "2", "1"}, {"3", "1", "1"}}},
        {"NULLs in the frame, and a frame of NULLs only",
         {"1, 1, 1E45", "1, 2, 1", "1, 3, NULL", "1, 4, NULL", "1, 5, 1E-100", "1, 6, 1"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING), AVG(v) OVER (ORDER BY k ROWS 1 PRECEDING) "
         "FROM w ORDER BY k",
         {{"1", e45, e45},
          {"2", e45, "5" + std::string(44, '0')},
          {"3", "1", "1"},
          {"4", "<null>", "<null>"},
          {"5", "1E-100", "1E-100"},
          {"6", "1", ".5"}}},
        {"each partition starts afresh",
         {"1, 1, 1E45", "1, 2, 1", "1, 3, 1", "2, 1, 7", "2, 2, 1E-100", "2, 3, 1E-100"},
         "SELECT p, k, SUM(v) OVER (PARTITION BY p ORDER BY k ROWS 1 PRECEDING) FROM w ORDER BY p, k",
         {{"1", "1", e45},
          {"1", "2", e45},
          {"1", "3", "2"},
          {"2", "1", "7"},
          {"2", "2", "7"},
          {"2", "3", "2E-100"}}},
        {"a frame of two rows sums them as one addition rounds",
         {"1, 1, " + e40, "1, 2, 50", "1, 3, 50"},
         "SELECT k, TO_CHAR(SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING)) FROM w ORDER BY k",
         {{"1", e40}, {"2", "1" + std::string(37, '0') + "100"}, {"3", "100"}}},
    });
}

// The exact sum of numbers as decimal digits scaled by 10^200, the plain
// way: magnitudes of each sign added up, the smaller taken from the larger.
std::string scaledDigits(const vnsim::Decimal &d)
{
    return d.digits() + std::string(size_t(d.exponent() - int(d.digits().size()) + 200), '0');
}

std::string addDigits(const std::string &a, const std::string &b)
{
    std::string r;
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int s = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
                      (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        r.insert(r.begin(), char('0' + s % 10));
        carry = s / 10;
    }
    return r;
}

std::string subtractDigits(std::string a, const std::string &b) // a >= b
{
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int s = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = s < 0;
        a[a.size() - 1 - i] = char('0' + (s < 0 ? s + 10 : s));
    }
    return a;
}

std::string exactSumText(const std::vector<std::string> &values)
{
    std::string plus = "0", minus = "0";
    for (const std::string &v : values) {
        const vnsim::Decimal d = vnsim::Decimal::parse(v);
        if (!d.isZero())
            (d.isNegative() ? minus : plus) = addDigits(d.isNegative() ? minus : plus, scaledDigits(d));
    }
    const size_t width = std::max(plus.size(), minus.size());
    plus.insert(0, width - plus.size(), '0');
    minus.insert(0, width - minus.size(), '0');
    // Rounded as the text of a number is.
    const std::string text = plus >= minus ? subtractDigits(plus, minus) : "-" + subtractDigits(minus, plus);
    return vnsim::Decimal::parse(text + "E-200").toString();
}

// Frames of three over numbers whose digits reach both ends of NUMBER's
// range, with carries across every place: each frame's sum is its rows'
// exact sum rounded once.
TEST_F(WindowSums, FramesOfDigitsAtBothEndsOfTheRange)
{
    const std::vector<std::string> values = {
        "9999999999999999999999999999999999999999E-169",
        "-1234567890123456789012345678901234567891E86",
        "1",
        "9999999999999999999999999999999999999999E85",
        ".1234567890123456789012345678901234567891",
        "-5E-130",
        "99999999999999999999.99999999999999999999",
        "123456789012345678E18",
        "-999999999999999999",
        "1E125",
        "-1",
        "5E-130",
        "-9999999999999999999999999999999999999999E85",
        "-.1234567890123456789012345678901234567891",
        "1E-129",
        "-1E125",
        "7",
        "3",
        "-3",
        "2E-125",
    };
    std::vector<std::string> rows;
    Rows expected;
    for (size_t i = 0; i < values.size(); ++i) {
        rows.push_back("1, " + std::to_string(i) + ", " + values[i]);
        const size_t from = i < 2 ? 0 : i - 2;
        expected.push_back(
            {std::to_string(i), exactSumText({values.begin() + long(from), values.begin() + long(i) + 1})});
    }
    check({{"frames of three", rows, "SELECT k, SUM(v) OVER (ORDER BY k ROWS 2 PRECEDING) FROM w ORDER BY k",
            expected}});
}

// Values of main's build before frames kept their own sums: rounding at
// each row, 1E40 + 50 going up to 1E40 + 100 and again to 1E40 + 200.
TEST_F(WindowSums, AggregatesAndGrowingFramesRoundRowByRowAsBefore)
{
    const std::string plus100 = "1" + std::string(37, '0') + "100";
    const std::string plus200 = "1" + std::string(37, '0') + "200";
    check({
        {"the aggregate",
         {"1, 1, " + e40, "1, 2, 50", "1, 3, 50"},
         "SELECT TO_CHAR(SUM(v)), TO_CHAR(AVG(v)) FROM w",
         {{plus200, "3333333333333333333333333333333333333400"}}},
        {"the aggregate by group",
         {"1, 1, " + e40, "1, 2, 50", "1, 3, 50", "2, 1, 1"},
         "SELECT p, TO_CHAR(SUM(v)) FROM w GROUP BY p ORDER BY p",
         {{"1", plus200}, {"2", "1"}}},
        {"a frame from the partition's start",
         {"1, 1, " + e40, "1, 2, 50", "1, 3, 50"},
         "SELECT k, TO_CHAR(SUM(v) OVER (ORDER BY k ROWS UNBOUNDED PRECEDING)) FROM w ORDER BY k",
         {{"1", e40}, {"2", plus100}, {"3", plus200}}},
    });
}

TEST_F(WindowSums, OverflowIsStillAnError)
{
    check({
        {"the aggregate", {"1, 1, 9E125", "1, 2, 1E125"}, "SELECT SUM(v) FROM w", {}, 1426},
        {"a frame whose own rows overflow",
         {"1, 1, 1", "1, 2, 9E125", "1, 3, 1E125"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING) FROM w",
         {},
         1426},
        {"a frame that grows past the range",
         {"1, 1, 9E125", "1, 2, -1", "1, 3, 1E125"},
         "SELECT k, SUM(v) OVER (ORDER BY k) FROM w",
         {},
         1426},
        {"a frame past the range after a row has left",
         {"1, 1, 1", "1, 2, 9E125", "1, 3, 5", "1, 4, 1E125"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS 2 PRECEDING) FROM w",
         {},
         1426},
    });
}

// Between one frame and the next, the rows left after one is taken away
// need not make a frame: here b and c alone would overflow.
TEST_F(WindowSums, FramesWhoseRowsStayInRangeDoNotOverflow)
{
    check({
        {"frames of three whose middle two overflow alone",
         {"1, 1, -9E125", "1, 2, 9E125", "1, 3, 9E125", "1, 4, -9E125"},
         "SELECT k, SUM(v) OVER (ORDER BY k ROWS BETWEEN 1 PRECEDING AND 1 FOLLOWING) FROM w ORDER BY k",
         {{"1", "0"}, {"2", "9E+125"}, {"3", "9E+125"}, {"4", "0"}}},
    });
}

// Intervals hold at most 23 digits, so no sum of them loses any: the
// moving frame of a long and a tiny interval is exact either way.
TEST_F(WindowSums, IntervalsOverAMovingFrame)
{
    check(
        {
            {"day to second",
             {"1, 1, INTERVAL '99999999 23:59:59.999999999' DAY(9) TO SECOND(9)",
              "1, 2, INTERVAL '0 00:00:00.000000001' DAY(9) TO SECOND(9)",
              "1, 3, INTERVAL '0 00:00:00.000000002' DAY(9) TO SECOND(9)"},
             "SELECT k, SUM(v) OVER (ORDER BY k ROWS 1 PRECEDING) FROM w ORDER BY k",
             {{"1", "+099999999 23:59:59.999999999"},
              {"2", "+100000000 00:00:00.000000000"},
              {"3", "+000000000 00:00:00.000000003"}}},
        },
        "INTERVAL DAY(9) TO SECOND(9)");
}

} // namespace
