// How the SQL window cuts and cleans its statements.
#include "sqltools/fsql.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace vn;
using namespace vn::sqlwindow;

namespace
{

QStringList L(std::initializer_list<const char *> lines)
{
    QStringList out;
    for (const char *l : lines)
        out << QString::fromUtf8(l);
    return out;
}

} // namespace

TEST(SqlWindowText, SlashLines)
{
    struct Case {
        const char *line;
        bool ends;
    } cases[] = {
        {"/", true},       {"  /  ", true}, {"\t/", true},     {"//", false},
        {"/ /", false},    {"/*", false},   {"a /", false},    {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSlashLine(QString::fromUtf8(c.line)), c.ends) << c.line;
}

TEST(SqlWindowText, BlocksByTheirFirstWord)
{
    struct Case {
        const char *text;
        bool block;
    } cases[] = {
        {"BEGIN NULL; END;", true},
        {"  \r\n\tdeclare x NUMBER; BEGIN NULL; END;", true},
        {"Begin\r\n  NULL;\r\nEND;", true},
        {"BEGIN", true},
        {"BEGINNING", false},
        {"BEGIN_X := 1", false},
        {"SELECT 'BEGIN' FROM DUAL", false},
        {"CREATE PROCEDURE P IS BEGIN NULL; END;", false},
        {"/* c */ BEGIN NULL; END;", false},
        {"\xe3\x80\x80" "BEGIN NULL; END;", true}, // an ideographic space first
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsBlockText(QString::fromUtf8(c.text)), c.block) << c.text;
}

TEST(SqlWindowText, RemovableLines)
{
    struct Case {
        const char *line;
        bool removable;
    } cases[] = {
        {"", true},
        {"   \t ", true},
        {"REM", true},
        {"rem a note", true},
        {"  Rem\tnote", true},
        {"REMARK", true},
        {"remark: x", false},
        {"REMARK note", true},
        {"REMARKABLE", false},
        {"REMOVE", false},
        {"SELECT 1 FROM DUAL", false},
        {"-- a comment", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsRemovableLine(QString::fromUtf8(c.line)), c.removable) << c.line;
}

TEST(SqlWindowText, CleaningTrimsOnlyTheEnds)
{
    const QStringList in = L({"REM head", "", "UPDATE T SET A = 1", "REM kept inside", "WHERE B = 2",
                              "  ", "rem tail"});
    EXPECT_EQ(CleanStatement(in), L({"UPDATE T SET A = 1", "REM kept inside", "WHERE B = 2"}));
    EXPECT_TRUE(CleanStatement(L({"REM only", "", "REMARK too"})).isEmpty());
    EXPECT_EQ(CleanStatement(L({"REMARKABLE", "x"})), L({"REMARKABLE", "x"}));
}

TEST(SqlWindowText, TabsOfQueriesOutsideLiterals)
{
    // A query's tabs become blanks, but not inside a literal, which may run
    // over lines.
    EXPECT_EQ(CleanStatement(L({"  select\tA,\tB", "FROM T WHERE C = 'x\ty", "z\t' AND\tD = 1"})),
              L({"  select A, B", "FROM T WHERE C = 'x\ty", "z\t' AND D = 1"}));
    // The last line decides as well as the first.
    EXPECT_EQ(CleanStatement(L({"WITH\tQ AS (SELECT 1 X FROM DUAL)", "SELECT\tX FROM Q"})),
              L({"WITH Q AS (SELECT 1 X FROM DUAL)", "SELECT X FROM Q"}));
    // Other statements keep their tabs.
    EXPECT_EQ(CleanStatement(L({"BEGIN", "\tNULL;", "END;"})), L({"BEGIN", "\tNULL;", "END;"}));
    // "selection" is not the keyword but starts with it: the rule looks at
    // the first six characters only.
    EXPECT_EQ(CleanStatement(L({"SELECTED\tX"})), L({"SELECTED X"}));
}

TEST(SqlWindowText, TabsOfLiteralsAndQuotedNamesStayWhateverStandsBefore)
{
    // An apostrophe in a comment, a quoted name or a q-quote opens no
    // literal; a tab inside a quoted name is part of the name.
    const struct
    {
        std::initializer_list<const char *> in;
        std::initializer_list<const char *> out;
    } cases[] = {
        {{"SELECT -- the user's note", "'a\tb' FROM DUAL"},
         {"SELECT -- the user's note", "'a\tb' FROM DUAL"}},
        {{"SELECT /* don't */ 'a\tb'\tFROM DUAL"}, {"SELECT /* don't */ 'a\tb' FROM DUAL"}},
        {{"SELECT 1 \"it's\",\t'a\tb' FROM DUAL"}, {"SELECT 1 \"it's\", 'a\tb' FROM DUAL"}},
        {{"SELECT q'[it's]',\t'a\tb' FROM DUAL"}, {"SELECT q'[it's]', 'a\tb' FROM DUAL"}},
        {{"SELECT 'it''s\t', 'a\tb'\tFROM DUAL"}, {"SELECT 'it''s\t', 'a\tb' FROM DUAL"}},
        {{"SELECT 1 \"a\tb\"\tFROM DUAL"}, {"SELECT 1 \"a\tb\" FROM DUAL"}},
        {{"SELECT q'{x", "\t}'\tFROM DUAL"}, {"SELECT q'{x", "\t}' FROM DUAL"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*c.in.begin());
        EXPECT_EQ(CleanStatement(L(c.in)), L(c.out));
    }
}

TEST(SqlWindowText, SelectionLines)
{
    EXPECT_EQ(SelectionLines(u"a\r\nb"_qs), L({"a", "b"}));
    EXPECT_EQ(SelectionLines(u"a\r\nb\r\n"_qs), L({"a", "b", ""}));
    EXPECT_EQ(SelectionLines(u"one"_qs), L({"one"}));
    EXPECT_EQ(SelectionLines(u"a\nb"_qs), L({"a", "b"}));
}

TEST(SqlWindowText, RowsProcessedBox)
{
    EXPECT_EQ(RowsProcessedText(3), QString::fromUtf8(" SQLを実行しました。\r\n(対象：3 レコード )"));
}
