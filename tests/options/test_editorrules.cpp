// The rules of the editor options that need no window: the reserved-word
// clean-up on OK and the colour grid's list.
#include "options/feditoroption.h"

#include <gtest/gtest.h>

using namespace vn;

TEST(ReservedWords, CleanedOnOk)
{
    const std::pair<const char *, const char *> cases[] = {
        {"  SELECT \nFROM", "SELECT\nFROM"},
        {"\n\n  \nSELECT", "SELECT"},
        {"A\n\nB", "A\nB"},
        // One pass: three breaks in a row leave two.
        {"A\n\n\nB", "A\n\nB"},
        {"A\n\n\n\nB", "A\n\nB"},
        {"A\r\n\r\nB", "A\nB"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        const std::optional<QString> got = CleanReservedWords(QString::fromLatin1(in), nullptr);
        ASSERT_TRUE(got) << in;
        EXPECT_EQ(*got, QString::fromLatin1(out)) << in;
    }
}

TEST(ReservedWords, ALineWithABlankIsRefused)
{
    QString bad;
    EXPECT_FALSE(CleanReservedWords(u"SELECT\n  GROUP BY  \nFROM"_qs, &bad));
    EXPECT_EQ(bad, u"GROUP BY"_qs);
    EXPECT_FALSE(CleanReservedWords(u"A\u3000B"_qs, &bad));
}

TEST(ColorList, FollowsTheGridWithNoneLast)
{
    const auto &list = EditorColorList();
    EXPECT_EQ(list[0], 0x000000u);
    EXPECT_EQ(list[7], clSilver);
    EXPECT_EQ(list[8], 0x808080u);
    EXPECT_EQ(list[12], clBlue);
    EXPECT_EQ(list[15], 0xFFFFFFu);
    EXPECT_EQ(list[16], clNone);
    EXPECT_EQ(EditorColorIndex(clTeal), 6);
    EXPECT_EQ(EditorColorIndex(clNone), 16);
    EXPECT_EQ(EditorColorIndex(clWindow), 16);
}
