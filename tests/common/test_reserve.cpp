/*
 * Checks the built-in reserved word table through its entry points. AddReservedWords appends the
 * table to a list. IsBuiltinReservedWord looks up one word without regard to case.
 * BuildReservedWordList merges user words into the table, and UserReservedWords picks the user's
 * words back out of such a merged list.
 */
#include "common/vnreg.h"
#include "common/vnreserve.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace vn;

TEST(ReservedWords, AppendsAllWordsInOrder)
{
    QStringList list;
    AddReservedWords(list);
    ASSERT_EQ(list.size(), 961);
    EXPECT_EQ(list.first(), "ABS");
    EXPECT_EQ(list.last(), "ZONE");
    // The table keeps ADD directly before ADD_MONTHS, with no word between them.
    EXPECT_EQ(list.indexOf("ADD_MONTHS"), list.indexOf("ADD") + 1);
}

TEST(ReservedWords, TwiceGivesEveryWordTwiceAndKeepsWhatWasThere)
{
    QStringList list{"MINE"};
    AddReservedWords(list);
    AddReservedWords(list);
    // Appending never removes duplicates. Two calls add 2 × 961 = 1922 words after the one entry
    // that was already there, and that entry stays first.
    EXPECT_EQ(list.size(), 1 + 1922);
    EXPECT_EQ(list.first(), "MINE");
    EXPECT_EQ(list.count("SELECT"), 2);
}

TEST(ReservedWords, UniqueUpperCaseIdentifiers)
{
    QSet<QString> seen;
    // Each word must start with an uppercase letter, followed only by uppercase letters, digits,
    // '_' or '$'.
    const QRegularExpression word("^[A-Z][A-Z0-9_$]*$");
    for (const char *w : BuiltinReservedWords()) {
        const QString s = QString::fromLatin1(w);
        EXPECT_TRUE(word.match(s).hasMatch()) << w;
        EXPECT_FALSE(seen.contains(s)) << w;
        seen.insert(s);
    }
    // Two words carry a "$".
    EXPECT_TRUE(seen.contains("SYS_OP_NTCIMG$"));
    EXPECT_TRUE(seen.contains("SYS_OP_ENFORCE_NOT_NULL$"));
}

TEST(ReservedWords, LookupIgnoresCase)
{
    struct Case
    {
        const char *word;
        bool builtin;
    };
    // Only ASCII case is ignored. A trailing space, the empty string and full-width letters all
    // fail, and the lookup and a case-insensitive contains() on the appended list must agree on
    // every case.
    const Case cases[] = {
        {"SYSDATE", true}, {"sysdate", true},   {"Decode", true},  {"varchar2", true},
        {"zone", true},    {"abs", true},       {"SCOTT", false},  {"", false},
        {"SYSDATE ", false}, {"sys_op_ntcimg$", true}, {"ＳＹＳＤＡＴＥ", false},
    };
    QStringList list;
    AddReservedWords(list);
    for (const Case &c : cases) {
        EXPECT_EQ(IsBuiltinReservedWord(QString::fromUtf8(c.word)), c.builtin) << c.word;
        EXPECT_EQ(list.contains(QString::fromUtf8(c.word), Qt::CaseInsensitive), c.builtin)
            << c.word;
    }
}

TEST(ReservedWordList, UserWordsAreKeptOnceAndSorted)
{
    const QStringList list = BuildReservedWordList({"my_fn", "MY_FN", "select", "AAA"});
    // my_fn and MY_FN count once, and select replaces the built-in SELECT, so only two entries
    // (my_fn and AAA) are added to the 961.
    EXPECT_EQ(list.size(), 961 + 2);
    EXPECT_EQ(list.first(), "AAA");
    EXPECT_TRUE(list.contains("my_fn"));
    EXPECT_FALSE(list.contains("MY_FN"));
    // The user's spelling of a built-in word is the one kept.
    EXPECT_TRUE(list.contains("select"));
    EXPECT_FALSE(list.contains("SELECT"));
    for (qsizetype i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].compare(list[i], Qt::CaseInsensitive), 0) << list[i].toStdString();
}

TEST(ReservedWordList, OnlyTheUsersWordsAreKept)
{
    QStringList all = BuildReservedWordList({"MY_FN"});
    all << "Other" << "other" << "";
    // Built-in words, the empty string and a second spelling of a word already kept ("other" after
    // "Other") are all dropped.
    EXPECT_EQ(UserReservedWords(all), (QStringList{"MY_FN", "Other"}));
}
