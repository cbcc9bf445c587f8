#include "controls/vncomctrls.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

namespace
{

struct TextCase {
    const char *first;
    const char *second;
    bool rightAligned;
    int sign; // of the comparison
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << '"' << c.first << "\" vs \"" << c.second << '"'
        << (c.rightAligned ? " right-aligned" : " as text") << " -> " << c.sign;
}

class ListTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ListTexts, CompareByColumnAlignment)
{
    const TextCase c = GetParam();
    const int got = vn::CompareListTexts(QString::fromUtf8(c.first), QString::fromUtf8(c.second),
                                         c.rightAligned);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.first << " vs " << c.second;
    const int back = vn::CompareListTexts(QString::fromUtf8(c.second), QString::fromUtf8(c.first),
                                          c.rightAligned);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "reversed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListTexts,
    ::testing::Values(
        // Right-aligned columns are numbers, thousands separators removed.
        TextCase{"1,200", "900", true, 1}, TextCase{"-5", "3", true, -1},
        TextCase{"2.5", "2.50", true, 0},
        // A text that is not a number counts as 0.
        TextCase{"abc", "0", true, 0}, TextCase{"abc", "1", true, -1},
        TextCase{"", "-1", true, 1},
        // Large counts and near numbers keep their order.
        TextCase{"3,000,000,000", "2,999,999,999", true, 1},
        TextCase{"0.001", "0.002", true, -1},
        // Other columns compare as text.
        TextCase{"10", "9", false, -1}, TextCase{"EMP", "DEPT", false, 1},
        TextCase{"社員", "社員", false, 0}, TextCase{"A", "B", false, -1}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::to_string(info.index); });

TEST(DocItems, EveryRowIsFoundByCaptionAndKey)
{
    QSet<QString> captions, keys;
    for (int i = 0; i < vn::DocItemCount; ++i) {
        const QString caption = QString::fromUtf8(vn::DocItems()[i].Caption);
        const QString key = QString::fromUtf8(vn::DocItems()[i].Key);
        EXPECT_EQ(vn::FindDocItem(caption, 0), i) << i;
        EXPECT_EQ(vn::FindDocItem(key, 1), i) << i;
        captions << caption;
        keys << key;
    }
    // The lookups above only mean something when no two rows share a text.
    EXPECT_EQ(captions.size(), vn::DocItemCount);
    EXPECT_EQ(keys.size(), vn::DocItemCount);
}

TEST(DocItems, LookupsOfTheDocuments)
{
    EXPECT_EQ(vn::FindDocItem("TABLE", 1), 1);
    EXPECT_EQ(vn::FindDocItem(QString::fromUtf8("テーブル名"), 0), 11);
    EXPECT_EQ(vn::FindDocItem("CONSTVALUE", 1), 44);
    EXPECT_EQ(vn::FindDocItem("OBJECTTYPE", 1), 4);
    // The column decides: a caption is not a key.
    EXPECT_EQ(vn::FindDocItem(QString::fromUtf8("テーブル名"), 1), 0);
    EXPECT_EQ(vn::FindDocItem("TABLENAME", 0), 0);
    // Exact and case-sensitive; unknown gives 0.
    EXPECT_EQ(vn::FindDocItem("table", 1), 0);
    EXPECT_EQ(vn::FindDocItem("NOSUCHKEY", 1), 0);
    EXPECT_EQ(vn::FindDocItem("", 1), 0);
}

} // namespace
