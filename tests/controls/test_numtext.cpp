#include "controls/vninput.h"
#include "controls/vnstdctl.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <ostream>

namespace
{

struct FilterCase {
    const char *text;
    bool allowMinus;
    const char *expected;
};

// A failing case names its input and expectation.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << '"' << c.text << "\"" << (c.allowMinus ? " with minus" : "") << " -> \"" << c.expected
        << '"';
}

class NumberFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(NumberFilter, KeepsDigitsAndTheLastDot)
{
    const FilterCase c = GetParam();
    EXPECT_EQ(vn::FilterNumberText(QString::fromUtf8(c.text), c.allowMinus),
              QString::fromUtf8(c.expected))
        << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberFilter,
    ::testing::Values(FilterCase{"1a2.3.4", false, "123.4"}, FilterCase{"1.2.", false, "12."},
                      FilterCase{"1-2", true, "-12"}, FilterCase{"1-2", false, "12"},
                      FilterCase{"--5", true, "-5"}, FilterCase{"-", true, "-"},
                      FilterCase{"", false, ""}, FilterCase{"abc", false, ""},
                      FilterCase{"１２3", false, "3"}, FilterCase{" 4 5 ", false, "45"},
                      FilterCase{"...", false, "."}, FilterCase{"1e5", false, "15"}));

TEST(TextToFloatDef, NumbersAndDefaults)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("1.5", 0), 1.5);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef(" -2.25 ", 0), -2.25);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("", 7), 7);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("12a", 7), 7);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("inf", 7), 7);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("nan", 7), 7);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("1e400", 7), 7);
    // A locale with a decimal comma still reads what the number edit keeps.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("1,5", 0), 1.5);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("1.5", 0), 1.5);
    // Its point is never taken for the locale's group separator.
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("0.125", 0), 0.125);
    EXPECT_DOUBLE_EQ(vn::TextToFloatDef("1.234", 0), 1.234);
    QLocale::setDefault(QLocale::c());
}

TEST(MulDiv, RoundsToNearest)
{
    EXPECT_EQ(vn::MulDiv(180, 7, 4), 315);
    EXPECT_EQ(vn::MulDiv(8, 15, 8), 15);
    EXPECT_EQ(vn::MulDiv(14, 13, 8), 23); // 22.75
    EXPECT_EQ(vn::MulDiv(50, 5, 4), 63);  // 62.5 rounds up
    EXPECT_EQ(vn::MulDiv(1, 1, 0), -1);
}

} // namespace
