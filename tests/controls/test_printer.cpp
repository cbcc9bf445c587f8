#include "controls/vnprinter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{

// A sheet of 2000 x 3000 pixels at 300 by 600 dpi with unprintable edges of
// 50 (left), 60 (top), 40 (right) and 70 (bottom) pixels.
vn::TvnPrinterMetrics device()
{
    vn::TvnPrinterMetrics m;
    m.DpiX = 300;
    m.DpiY = 600;
    m.PhysicalWidth = 2000;
    m.PhysicalHeight = 3000;
    m.OffsetLeft = 50;
    m.OffsetTop = 60;
    m.PrintableWidth = 2000 - 50 - 40;
    m.PrintableHeight = 3000 - 60 - 70;
    return m;
}

TEST(PrinterMetrics, UnprintableRightAndBottom)
{
    EXPECT_EQ(device().OffsetRight(), 40);
    EXPECT_EQ(device().OffsetBottom(), 70);
}

TEST(PrinterMetrics, MillimetresToPixelsRoundHalvesToEven)
{
    const vn::TvnPrinterMetrics m = device();
    EXPECT_EQ(m.MMToPixelsX(25.4), 300);
    EXPECT_EQ(m.MMToPixelsY(25.4), 600);
    EXPECT_EQ(m.MMToPixelsX(10), 118); // 118.11
    // 0.254 mm at 300 dpi is exactly 3 pixels; 0.211666.. mm is 2.5 pixels.
    EXPECT_EQ(m.MMToPixelsX(25.4 * 2.5 / 300), 2);
    EXPECT_EQ(m.MMToPixelsX(25.4 * 3.5 / 300), 4);
    EXPECT_DOUBLE_EQ(m.PixelsToMMX(300), 25.4);
    EXPECT_DOUBLE_EQ(m.PixelsToMMY(300), 12.7);
}

struct AreaCase {
    double a, b;     // left and right (or top and bottom) margins in mm
    int width;       // printable width for them
    int height;      // printable height for the same margins as top/bottom
};

void PrintTo(const AreaCase &c, std::ostream *os)
{
    *os << "margins " << c.a << " and " << c.b << " mm -> " << c.width << " x " << c.height;
}

class PrintableArea : public ::testing::TestWithParam<AreaCase>
{
};

TEST_P(PrintableArea, MarginsNeverReachIntoTheUnprintableEdges)
{
    const AreaCase c = GetParam();
    EXPECT_EQ(device().PrintableWidthFor(c.a, c.b), c.width);
    EXPECT_EQ(device().PrintableHeightFor(c.a, c.b), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintableArea,
    ::testing::Values(
        // 0 mm prints at the unprintable offsets, not beyond them.
        AreaCase{0, 0, 2000 - 50 - 40, 3000 - 60 - 70},
        // 10 mm is 118 px across and 236 px down: larger than the offsets.
        AreaCase{10, 10, 2000 - 118 - 118, 3000 - 236 - 236},
        // 2 mm is 24 px across (less than both offsets), 47 px down (less
        // than the top offset, 60, and the bottom one, 70).
        AreaCase{2, 2, 2000 - 50 - 40, 3000 - 60 - 70},
        AreaCase{5, 0, 2000 - 59 - 40, 3000 - 118 - 70}),
    [](const ::testing::TestParamInfo<AreaCase> &info) { return std::to_string(info.index); });

struct RepeatCase {
    const char *name;
    int copies;
    bool collate, canCollate, canCopy;
    int documents, pages;
};

class Repetitions : public ::testing::TestWithParam<RepeatCase>
{
};

TEST_P(Repetitions, WhoMakesTheCopies)
{
    const RepeatCase c = GetParam();
    const vn::TvnPrintRepeat r = vn::PrintRepetitions(c.copies, c.collate, c.canCollate, c.canCopy);
    EXPECT_EQ(r.Documents, c.documents);
    EXPECT_EQ(r.Pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Repetitions,
    ::testing::Values(
        RepeatCase{"CollateWithoutDriverCollation", 2, true, false, false, 2, 1},
        RepeatCase{"CollateWithoutDriverCollationButCopies", 3, true, false, true, 3, 1},
        RepeatCase{"NoCollateDriverCannotCopy", 2, false, false, false, 1, 2},
        RepeatCase{"NoCollateDriverCopies", 2, false, false, true, 1, 1},
        RepeatCase{"DriverCollates", 4, true, true, true, 1, 1},
        RepeatCase{"OneCopy", 1, true, false, false, 1, 1},
        RepeatCase{"ZeroCopiesAreOne", 0, false, false, false, 1, 1}),
    [](const ::testing::TestParamInfo<RepeatCase> &info) { return std::string(info.param.name); });

TEST(PrintPageOrder, RangesAndRepetitions)
{
    using Order = QList<int>;
    EXPECT_EQ(vn::PrintPageOrder(4, 0, 0, {}), (Order{0, 1, 2, 3}));
    // From 2 to 0 prints from page 2 to the end.
    EXPECT_EQ(vn::PrintPageOrder(4, 2, 0, {}), (Order{1, 2, 3}));
    EXPECT_EQ(vn::PrintPageOrder(4, 0, 2, {}), (Order{0, 1}));
    EXPECT_EQ(vn::PrintPageOrder(4, 2, 3, {}), (Order{1, 2}));
    EXPECT_EQ(vn::PrintPageOrder(4, 5, 0, {}), Order{});
    // The whole document twice, or each page twice in a row.
    EXPECT_EQ(vn::PrintPageOrder(3, 0, 0, {2, 1}), (Order{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(vn::PrintPageOrder(3, 2, 0, {1, 2}), (Order{1, 1, 2, 2}));
}

} // namespace
