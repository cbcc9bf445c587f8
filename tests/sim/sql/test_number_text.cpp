// NUMBER values and their text: up to 20 base-100 digits (40 decimal digits,
// or 39 when the first base-100 digit holds one), the range from 1E-130 up
// to but not including 1E126 (ORA-01426 above it, zero below), and the text
// TO_CHAR gives without a format, which a fetch as text gives too: fixed
// notation with no leading zero unless that takes more than 64 characters,
// then the scientific form with as few mantissa digits as needed.
#include "sim_fixture.h"

#include <string>

using namespace vnsimtest;

namespace {

struct NumberCase {
    const char *expr;     // a SQL expression of type NUMBER
    const char *expected; // its text; nullptr: the error below
    int error;
};

const std::string k63Zeros(63, '0');
const std::string k62Zeros(62, '0');

const NumberCase kNumberTextCases[] = {
    // Small values, negative values, no leading zero.
    {"0", "0", 0},
    {"-0", "0", 0},
    {"0.5", ".5", 0},
    {"-0.5", "-.5", 0},
    {"12.25", "12.25", 0},
    {"-12.250", "-12.25", 0},
    {"100", "100", 0},
    {"1.5e-70", "1.5E-70", 0},
    // Quotients: 40 digits, or 39 after a first base-100 digit of one digit.
    {"1/3", ".3333333333333333333333333333333333333333", 0},
    {"2/3", ".6666666666666666666666666666666666666667", 0},
    {"1/7", ".1428571428571428571428571428571428571429", 0},
    {"1/30", ".0333333333333333333333333333333333333333", 0},
    {"691/10845", ".0637159981558321807284462886122637159982", 0},
    {"2/3*1000", "666.666666666666666666666666666666666667", 0},
    {"-1/3*1e-20", "-.000000000000000000003333333333333333333333333333333333333333", 0},
    // Integers of 38 to 41 digits and beyond 2^63.
    {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678", 0},
    {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789", 0},
    {"1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890", 0},
    {"12345678901234567890123456789012345678951", "12345678901234567890123456789012345679000", 0},
    {"9223372036854775808", "9223372036854775808", 0},
    {"-9223372036854775809", "-9223372036854775809", 0},
    {"18446744073709551616 * 2", "36893488147419103232", 0},
    // 64 characters are still fixed notation, 65 are not; the sign counts.
    {"1e63", nullptr, 0}, // "1" and 63 zeros, filled in below
    {"1e64", "1E+64", 0},
    {"-1e63", "-1E+63", 0},
    {"1e-63", nullptr, 0}, // "." and 62 zeros and "1", filled in below
    {"1e-64", "1E-64", 0},
    {"-1e-63", "-1E-63", 0},
    {"-1e-62", nullptr, 0}, // "-." and 61 zeros and "1", filled in below
    // The ends of the range.
    {"1e-130", "1E-130", 0},
    {"-1e-130", "-1E-130", 0},
    {"9.999999999999999999999999999999999999999e125", "9.999999999999999999999999999999999999999E+125", 0},
    {"123.456e100", "1.23456E+102", 0},
    {"1e-131", "0", 0},
    {"1e126", nullptr, 1426},
    {"-1e126", nullptr, 1426},
    {"1e130", nullptr, 1426},
    {"1e125 * 10", nullptr, 1426},
    {"TO_NUMBER('1e200')", nullptr, 1426},
    {"TO_NUMBER('1e99999999')", nullptr, 1426},
    {"TO_NUMBER('1e-99999999')", "0", 0},
    {"TO_NUMBER('1x')", nullptr, 1722},
};

// The text-minimum format models name the same forms: TM and TM9 the one
// without a format, TME the scientific one (1 is "1E+00", 123 "1.23E+02").
const NumberCase kModels[] = {
    {"TO_CHAR(1/30, 'TM')", ".0333333333333333333333333333333333333333", 0},
    {"TO_CHAR(-1e64, 'tm9')", "-1E+64", 0},
    {"TO_CHAR(1, 'TME')", "1E+00", 0},
    {"TO_CHAR(12, 'TME')", "1.2E+01", 0},
    {"TO_CHAR(123, 'TME')", "1.23E+02", 0},
    {"TO_CHAR(-0.00125, 'TME')", "-1.25E-03", 0},
};

std::string expectedOf(const NumberCase &c)
{
    const std::string expr = c.expr;
    if (c.expected)
        return c.expected;
    if (expr == "1e63")
        return "1" + k63Zeros;
    if (expr == "1e-63")
        return "." + k62Zeros + "1";
    if (expr == "-1e-62")
        return "-." + std::string(61, '0') + "1";
    return {};
}

class NumberTextTest : public SimTest {};

TEST_F(NumberTextTest, NumbersHaveOraclesDigitsRangeAndText)
{
    auto s = scott();
    for (const NumberCase &c : kNumberTextCases) {
        const std::string sql = std::string("SELECT ") + c.expr + ", TO_CHAR(" + c.expr +
                                "), LENGTH(TO_CHAR(" + c.expr + ")) FROM dual";
        SCOPED_TRACE(sql);
        if (c.error) {
            std::string message;
            EXPECT_EQ(errorOf(*s, sql, &message), c.error) << message;
            continue;
        }
        const std::string want = expectedOf(c);
        try {
            EXPECT_EQ(query(*s, sql), (Rows{{want, want, std::to_string(want.size())}}));
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << e.message;
        }
    }
}

TEST_F(NumberTextTest, TextMinimumFormatModels)
{
    auto s = scott();
    for (const NumberCase &c : kModels) {
        const std::string sql = std::string("SELECT ") + c.expr + " FROM dual";
        SCOPED_TRACE(sql);
        EXPECT_EQ(query(*s, sql), (Rows{{c.expected}}));
    }
}

// A column keeps what the expression gave, and reads back as the same text.
TEST_F(NumberTextTest, StoredNumbersReadBackAsTheyWereComputed)
{
    auto s = scott();
    exec(*s, "CREATE TABLE n (k NUMBER, x NUMBER)");
    int k = 0;
    for (const NumberCase &c : kNumberTextCases)
        if (!c.error)
            exec(*s, "INSERT INTO n VALUES (" + std::to_string(++k) + ", " + c.expr + ")");
    const Rows rows = query(*s, "SELECT x, TO_CHAR(x) FROM n ORDER BY k");
    ASSERT_EQ(rows.size(), size_t(k));
    k = 0;
    for (const NumberCase &c : kNumberTextCases) {
        if (c.error)
            continue;
        SCOPED_TRACE(c.expr);
        const std::string want = expectedOf(c);
        EXPECT_EQ(rows[size_t(k)], (std::vector<std::string>{want, want}));
        ++k;
    }
    // The text reads back as the same number.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM n WHERE TO_NUMBER(TO_CHAR(x)) = x"),
              (Rows{{std::to_string(k)}}));
}

} // namespace
