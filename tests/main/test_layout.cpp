/*
 * Tests the main window's layout helpers: the bar rectangle's byte form, the work-space size clamp
 * and the first-start placement.
 */
#include "main/fmain.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(MainLayout, BarRectIsFourLittleEndianIntegers)
{
    const QRect r(-3, 20, 150, 26);
    const QByteArray b = layout::EncodeBarRect(r);
    ASSERT_EQ(b.size(), 16);
    // Stored as left, top, left+width and top+height. For example, -3+150=147 gives 93 and
    // 20+26=46 gives 2e.
    EXPECT_EQ(b.toHex(), QByteArray("fdffffff1400000093000000" "2e000000"));
    EXPECT_EQ(layout::DecodeBarRect(b), r);
    // Anything but 16 bytes decodes to nothing.
    EXPECT_FALSE(layout::DecodeBarRect(QByteArray()).has_value());
    EXPECT_FALSE(layout::DecodeBarRect(QByteArray(15, '\0')).has_value());
}

TEST(MainLayout, WorkSpaceSizeClampedToHalfTheClientArea)
{
    const QSize client(801, 601);
    // Aligns 1 and 2 cap the size at half of 601, which is 300. Aligns 3 and 4 cap it at half of
    // 801, which is 400. Sizes below 1 become 1, and align 0 keeps 900.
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

TEST(MainLayout, FirstStartFillsMostOfTheScreenCentred)
{
    // Each side takes 85% but at least 1000x700, is cut to the screen, and is centred. For
    // example, 1920x1080 gives 1632x918 at 144,81.
    const struct
    {
        QRect available, expected;
    } cases[] = {
        // A common laptop: wider than designed, the designed height kept.
        {QRect(0, 0, 1280, 800), QRect(96, 50, 1088, 700)},
        {QRect(0, 0, 1920, 1080), QRect(144, 81, 1632, 918)},
        // Panels take the top; a second screen lies right of the first.
        {QRect(0, 32, 1920, 1048), QRect(144, 111, 1632, 890)},
        {QRect(1920, 0, 2560, 1440), QRect(2112, 108, 2176, 1224)},
        // A screen lower than designed: the designed width, the whole height.
        {QRect(0, 0, 1024, 600), QRect(12, 0, 1000, 600)},
    };
    for (const auto &c : cases) {
        const QRect got = layout::FirstStartGeometry(c.available);
        EXPECT_EQ(got, c.expected) << c.available.width() << "x" << c.available.height();
        EXPECT_TRUE(c.available.contains(got));
    }
}
