// TO_CHAR of numbers through the elements of a number format model: fill
// mode, currency, signs, scientific notation, hexadecimal, Roman numerals
// and the V multiplier.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

const FormatCase kNumberFormats[] = {
    // Fill mode drops what the fraction's 9s leave as trailing zeros, and
    // keeps those of 0s.
    {"12", "FM999.99", "12.", 0},
    {"12.5", "FM999.99", "12.5", 0},
    {"12.5", "FM999.00", "12.50", 0},
    {"-0.5", "FM990.99", "-0.5", 0},
    {"0.1", "FM99999.999", ".1", 0},
    {"0", "99999.999", "      .000", 0},
    // A zero that fill mode would leave without a digit keeps one.
    {"0", "FM99999.999", "0.", 0},
    {"0.0004", "FM999.99", "0.", 0},
    // A negative value that rounds to zero keeps its sign.
    {"-0.0004", "FM999.99", "-0.", 0},
    {"-0.04", "9.9", " -.0", 0},
    {"-0.04", "90.9", " -0.0", 0},
    {"-0.001", "0.00", "-0.00", 0},
    {"-0.001", "99D99", "  -.00", 0},
    {"-0.4", "9", "-0", 0},
    {"-0.4", "FM9", "-0", 0},
    {"-0.001", "S0.00", "-0.00", 0},
    {"-0.001", "0.00MI", "0.00-", 0},
    {"-0.001", "0.00PR", "<0.00>", 0},
    {"-0.001", "$0.00", "-$0.00", 0},
    {"-0.001", "0V00", "-000", 0},
    {"0.04", "9.9", "  .0", 0},
    {"12", "999.99", "  12.00", 0},
    {"12", "0,000", " 0,012", 0},
    {"1234567", "9,999", "######", 0},
    // The minus goes before the currency.
    {"-1", "$9", "-$1", 0},
    {"-10000.25", "FML99G999D99MI", "$10,000.25-", 0},
    {"1234.5", "C9999.99", " USD1234.50", 0},
    {"1234.5", "FMU9999.99", "$1234.5", 0},
    {"-12", "999PR", " <12>", 0},
    {"12", "999PR", "  12 ", 0},
    {"12", "FM999PR", "12", 0},
    {"-12", "999S", " 12-", 0},
    {"12", "999S", " 12+", 0},
    {"12", "S999", " +12", 0},
    {"-12", "9999MI", "  12-", 0},
    {"0", "B999", "    ", 0},
    {"0.5", "B9.99", "  .50", 0},
    {"1234", "9999V99", " 123400", 0},
    {"1.234", "9V99", " 123", 0},
    {"12345", "9.99EEEE", " 1.23E+04", 0},
    {"-0.000123", "9.9EEEE", "-1.2E-04", 0},
    {"1E100", "9EEEE", " 1E+100", 0},
    {"0", "9.9EEEE", " 0.0E+00", 0},
    {"255", "XX", " FF", 0},
    {"255", "xxxx", "   ff", 0},
    {"255", "0XXX", "00FF", 0},
    {"255", "FMXXXX", "FF", 0},
    {"254.6", "XX", " FF", 0},
    {"4096", "XX", "###", 0},
    {"-1", "XX", "###", 0},
    {"1999", "RN", "        MCMXCIX", 0},
    {"4", "FMrn", "iv", 0},
    {"4000", "RN", "###############", 0},
    {"1", "99.99.9", nullptr, 1481},
    {"1", "9A9", nullptr, 1481},
    {"1", ",99", nullptr, 1481},
    {"1", "9.9,9", nullptr, 1481},
    {"1", "$XX", nullptr, 1481},
};

class NumberFormatsTest : public SimTest {};

TEST_F(NumberFormatsTest, ElementsOfTheModelShapeTheText)
{
    auto s = scott();
    for (const FormatCase &c : kNumberFormats)
        checkFormatCase(*s, c);
}

// A column made from such a text is wide enough for it.
TEST_F(NumberFormatsTest, DescribedLengthHoldsTheText)
{
    auto s = scott();
    exec(*s, "CREATE TABLE money AS SELECT TO_CHAR(5000, 'L9999') l, TO_CHAR(5000, 'C9999') c, "
             "TO_CHAR(1E100, '9EEEE') e FROM dual");
    EXPECT_EQ(query(*s, "SELECT TRIM(l), c, TRIM(e) FROM money"), (Rows{{"$5000", " USD5000", "1E+100"}}));
}

// TO_NUMBER reads a text through a model only as far as it fits: no more
// digits than the model has places for, the sign and currency where the
// model has them.
TEST_F(NumberFormatsTest, ToNumberReadsTheTextAsTheModelHasIt)
{
    auto s = scott();
    const struct {
        const char *text, *model, *value; // value nullptr: ORA-01722
    } cases[] = {
        {"$1,234.50", "$9,999.99", "1234.5"},
        {"-$1,234.50", "$9,999.99", "-1234.5"},
        {"USD12", "C99", "12"},
        {"1234-", "9999MI", "-1234"},
        {"1234", "9999MI", "1234"},
        {"<123>", "999PR", "-123"},
        {"123", "999PR", "123"},
        {"5-", "9S", "-5"},
        {"+12.5", "S99.9", "12.5"},
        {"FF", "XX", "255"},
        {"0ff", "0XX", "255"},
        {"1.5E3", "9.9EEEE", "1500"},
        {" 12.50", "99.99", "12.5"},
        {"12.", "99.99", "12"},
        {"12345", "999", nullptr},
        {"12.345", "99.99", nullptr},
        {"1FF", "XX", nullptr},
        {"5", "S9", nullptr},
        {"1 2", "99", nullptr},
        {"<12", "99PR", nullptr},
        {"abc", "999", nullptr},
    };
    for (const auto &c : cases) {
        const std::string sql =
            std::string("SELECT TO_NUMBER('") + c.text + "', '" + c.model + "') FROM dual";
        if (c.value)
            EXPECT_EQ(query(*s, sql), (Rows{{c.value}})) << sql;
        else
            EXPECT_EQ(errorOf(*s, sql), 1722) << sql;
    }
}

} // namespace
