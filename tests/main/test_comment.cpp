#include "main/fcomment.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

// Lines of one source, numbered from 1, each with its LF as the dictionary
// gives it.
QList<QPair<QString, QString>> source(const QStringList &lines)
{
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < lines.size(); ++i)
        out.push_back({QString::number(i + 1), lines[i] + u'\n'});
    return out;
}

struct Listed
{
    QString line;
    int start;
    bool operator==(const Listed &o) const = default;
};

std::vector<Listed> listed(const QStringList &lines)
{
    std::vector<Listed> out;
    for (const TvnCommentRow &r : CommentRows(u"SCOTT"_qs, u"P"_qs, 51, u"PROCEDURE"_qs, source(lines)))
        out.push_back({r.Line, r.StartState});
    return out;
}

struct ScanCase
{
    const char *name;
    QStringList lines;
    std::vector<Listed> expected;
};

class CommentScan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(CommentScan, ListsTheCommentedLinesWithTheirStartState)
{
    EXPECT_EQ(listed(GetParam().lines), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommentScan,
    ::testing::Values(
        ScanCase{"blockOverThreeLines",
                 {u"BEGIN"_qs, u"  NULL;"_qs, u"  /* one"_qs, u"     two"_qs, u"  */ x := 1;"_qs,
                  u"END;"_qs},
                 {{u"3"_qs, 0}, {u"4"_qs, 1}, {u"5"_qs, 1}}},
        // No line listed: the object's one row says so.
        ScanCase{"dashesInsideALiteral", {u"x := 'a--b';"_qs, u"y := 1;"_qs}, {{u"-"_qs, 0}}},
        ScanCase{"blockMarkInsideDoubleQuotes", {u"SELECT \"/*\" FROM DUAL;"_qs}, {{u"-"_qs, 0}}},
        ScanCase{"lineCommentDoesNotCarry",
                 {u"x := 1; -- note /* not a block"_qs, u"y := 2;"_qs},
                 {{u"1"_qs, 0}}},
        ScanCase{"quoteInsideCommentIsNoLiteral",
                 {u"-- it's"_qs, u"z := '--';"_qs},
                 {{u"1"_qs, 0}}},
        ScanCase{"blockEndsAndLineCommentFollows",
                 {u"/* a */ b := 1; -- c"_qs, u"d;"_qs},
                 {{u"1"_qs, 0}}},
        ScanCase{"oneLineBlockThenPlain", {u"a /* b */ c"_qs, u"e"_qs}, {{u"1"_qs, 0}}},
        ScanCase{"unclosedLiteralCarries",
                 {u"x := 'abc"_qs, u"-- still literal'"_qs, u"-- now comment"_qs},
                 {{u"3"_qs, 0}}},
        // An apostrophe inside a q-quote does not end it, nor start a literal.
        ScanCase{"apostropheInQQuote",
                 {u"x := q'[it's]'; -- one"_qs, u"y := 1; -- two"_qs},
                 {{u"1"_qs, 0}, {u"2"_qs, 0}}},
        ScanCase{"qQuoteCarriesWithItsDelimiter",
                 {u"x := q'{a"_qs, u"-- in it ]' '"_qs, u"}'; -- after"_qs, u"/* b"_qs, u"*/"_qs},
                 {{u"3"_qs, 0}, {u"4"_qs, 0}, {u"5"_qs, 1}}},
        ScanCase{"quotedNameCarries",
                 {u"SELECT \"a"_qs, u"-- name\" FROM t"_qs, u"-- c"_qs},
                 {{u"3"_qs, 0}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommentRows, AnObjectWithoutCommentsGetsOneRow)
{
    const QList<TvnCommentRow> rows =
        CommentRows(u"SCOTT"_qs, u"P1"_qs, 51, u"PROCEDURE"_qs, source({u"BEGIN NULL; END;"_qs}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Program, u"P1"_qs);
    EXPECT_EQ(rows[0].Type, u"PROCEDURE"_qs);
    EXPECT_EQ(rows[0].Line, u"-"_qs);
    EXPECT_EQ(rows[0].Comment, u"（コメントはありません）"_qs);
}

TEST(CommentRows, NameAndTypeOnlyOnTheFirstRowTextWithoutItsLF)
{
    const QList<TvnCommentRow> rows = CommentRows(
        u"HR"_qs, u"PK"_qs, 54, u"PACKAGE BODY"_qs, source({u"-- a"_qs, u"x;"_qs, u"-- b"_qs}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Program, u"PK"_qs);
    EXPECT_EQ(rows[0].Comment, u"-- a"_qs);
    EXPECT_TRUE(rows[1].Program.isEmpty());
    EXPECT_TRUE(rows[1].Type.isEmpty());
    EXPECT_EQ(rows[1].Line, u"3"_qs);
    EXPECT_EQ(rows[1].Owner, u"HR"_qs);
    EXPECT_EQ(rows[1].Kind, 54);
}

TEST(CommentRuns, ColoursFollowTheScan)
{
    using R = QList<TvnCommentRun>;
    struct Case
    {
        QString text;
        int start;
        R runs;
    } cases[] = {
        {u"x := 1; -- note"_qs, 0, R{{u"x := 1; "_qs, false}, {u"-- note"_qs, true}}},
        // A line inside a block turns plain after "*/", which is still green.
        {u"  */ x := 1;"_qs, 1, R{{u"  */"_qs, true}, {u" x := 1;"_qs, false}}},
        {u"   two"_qs, 1, R{{u"   two"_qs, true}}},
        {u"a /* b */ c"_qs, 0, R{{u"a "_qs, false}, {u"/* b */"_qs, true}, {u" c"_qs, false}}},
        {u"s := 'a--b';"_qs, 0, R{{u"s := 'a--b';"_qs, false}}},
        {u"s := q'[it's]'; -- c"_qs, 0, R{{u"s := q'[it's]'; "_qs, false}, {u"-- c"_qs, true}}},
        // The cell shows the first line only.
        {u"-- a\r\nb"_qs, 0, R{{u"-- a"_qs, true}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommentRuns(c.text, c.start), c.runs) << c.text.toStdString();
}

TEST(CommentTabs, ExpandToTheNextStop)
{
    struct Case
    {
        QString text;
        int size;
        QString expanded;
    } cases[] = {
        {u"abc\tx"_qs, 8, u"abc     x"_qs},
        {u"漢\tx"_qs, 8, u"漢      x"_qs},
        {u"\tx"_qs, 4, u"    x"_qs},
        {u"abcd\t"_qs, 4, u"abcd    "_qs},
        {u"ｱ\t"_qs, 4, u"ｱ   "_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandCommentTabs(c.text, c.size), c.expanded) << c.text.toStdString();
}

} // namespace
