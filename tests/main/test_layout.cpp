#include "main/fmain.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(MainLayout, BarRectIsFourLittleEndianIntegers)
{
    const QRect r(-3, 20, 150, 26);
    const QByteArray b = layout::EncodeBarRect(r);
    ASSERT_EQ(b.size(), 16);
    EXPECT_EQ(b.toHex(), QByteArray("fdffffff1400000093000000" "2e000000"));
    EXPECT_EQ(layout::DecodeBarRect(b), r);
    EXPECT_FALSE(layout::DecodeBarRect(QByteArray()).has_value());
    EXPECT_FALSE(layout::DecodeBarRect(QByteArray(15, '\0')).has_value());
}

TEST(MainLayout, WorkSpaceSizeClampedToHalfTheClientArea)
{
    const QSize client(801, 601);
    const struct
    {
        int size, align, expected;
    } cases[] = {
        {0, 2, 1}, {-5, 1, 1}, {120, 2, 120}, {400, 2, 300}, {400, 1, 300},
        {500, 3, 400}, {401, 4, 400}, {300, 4, 300}, {900, 0, 900},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layout::ClampWorkSpaceSize(c.size, c.align, client), c.expected)
            << c.size << " align " << c.align;
}
