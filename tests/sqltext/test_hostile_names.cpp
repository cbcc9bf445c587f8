// Names and literals that hold line breaks, "/" lines, ";" and quotes: every
// path that cuts a script into statements or lines, and the formatter, keep
// them whole, so that no statement can hide in a name.
#include "sqltext/vnformat.h"
#include "sqltext/vnsqlsplit.h"

#include "../access/qtprint.h"

#include <gtest/gtest.h>

using namespace vn;

namespace {

// A table name a user may create: a "/" line and a whole statement inside.
const QString kHiddenName = QStringLiteral("\"N\n/\nCREATE TABLE I(X INT)\n/\nX\"");

QStringList lines(const char *text)
{
    return QString::fromUtf8(text).split(u'\n');
}

QList<bool> flags(std::initializer_list<int> ends, qsizetype count)
{
    QList<bool> out(count, false);
    for (int i : ends)
        out[i] = true;
    return out;
}

} // namespace

TEST(StatementEndLines, OnlyASlashLineInCodeEndsAStatement)
{
    struct Case
    {
        const char *text;
        std::initializer_list<int> ends;
    } cases[] = {
        {"SELECT 1 FROM DUAL\n/\nSELECT 2 FROM DUAL\n  / \r\n", {1, 3}},
        // A quoted name and a literal with "/" lines inside.
        {"DROP TABLE \"N\n/\nCREATE TABLE I(X INT)\n/\nX\"\n/", {5}},
        {"SELECT 'a\n/\nb' FROM DUAL\n/", {3}},
        {"SELECT q'[a\n/\n]' FROM DUAL\n/", {3}},
        {"SELECT nq'{\n/\n}' FROM DUAL\n/", {3}},
        // A block comment; a line comment ends at its line.
        {"SELECT 1 /* x\n/\n*/ FROM DUAL\n/", {3}},
        {"SELECT 1 -- it's\n/\nSELECT 2 FROM DUAL", {1}},
        // ";" and doubled quotes inside a name end nothing either.
        {"SELECT \"a;b\"\"\n/\" FROM T\n/", {2}},
        // A line "//" or "/ /" is no end; a literal left open runs on.
        {"//\n/ /\n/", {2}},
        {"SELECT 'open\n/\nSELECT 2", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QStringList l = lines(c.text);
        EXPECT_EQ(StatementEndLines(l), flags(c.ends, l.size()));
    }
}

TEST(StatementEndLines, ALineMayHoldLineBreaksOfItsOwn)
{
    // A builder's list: the name kept whole in one element.
    const QStringList list{u"ALTER TABLE "_qs + kHiddenName + u" ADD (C NUMBER)"_qs, u"/"_qs,
                           u"COMMENT ON TABLE "_qs + kHiddenName + u" IS 'x'"_qs, u"/"_qs};
    EXPECT_EQ(StatementEndLines(list), flags({1, 3}, 4));
    // The same list cut at every line break still ends only at 1 and 3 of
    // the elements that are real ends.
    const QStringList cut = list.join(u'\n').split(u'\n');
    QList<bool> expected(cut.size(), false);
    expected[5] = expected[11] = true;
    EXPECT_EQ(StatementEndLines(cut), expected);
}

TEST(StatementEndLines, AJavaSourceEndsAtItsFirstSlashLineWhateverItsQuotes)
{
    const QStringList l = lines("CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"Q\n/\" AS\n"
                                "public class Q { // don't\n"
                                "  String s = \"/*\";\n"
                                "}\n"
                                "/\n"
                                "GRANT EXECUTE ON \"Q\n/\" TO PUBLIC\n"
                                "/");
    EXPECT_EQ(StatementEndLines(l), flags({5, 8}, l.size()));
    // A Java class read from a file holds no Java text: its quotes count.
    const QStringList cls = lines("CREATE JAVA CLASS USING BFILE (D, 'a\n/\nb')\n/");
    EXPECT_EQ(StatementEndLines(cls), flags({3}, cls.size()));
}

// The script runner, the SQL window and the DDL paths read a Java source
// alike: its text is Java, whatever quotes or comment marks it holds, and the
// statement after its "/" line runs on its own.
TEST(SplitSQLScript, AJavaSourceIsJavaOnEveryPath)
{
    const QString script = u"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED \"SplitJ\" AS\n"
                           "public class SplitJ {\n"
                           "  // it's a comment\n"
                           "  static String s = \"/*\";\n"
                           "}\n"
                           "/\n"
                           "INSERT INTO T VALUES ('x');\n"_qs;
    const QList<TvnScriptStatement> got = SplitSQLScript(script);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].text, script.left(script.indexOf(u"\n/\n"_qs)));
    EXPECT_TRUE(got[0].plsql);
    EXPECT_EQ(got[1].text, u"INSERT INTO T VALUES ('x');"_qs);
    EXPECT_EQ(got[1].firstLine, 6);
    const QStringList l = script.split(u'\n');
    EXPECT_EQ(StatementEndLines(l), flags({5}, l.size()));
    // Every Java line is a line of its own.
    EXPECT_EQ(SplitCodeLines(script), l);

    // After a statement ended by ";" a Java source is read as Java too.
    const QString afterSemicolon = u"DELETE FROM T;\nCREATE JAVA SOURCE NAMED J AS class J { // don't\n}\n"
                                   "/\nCOMMIT"_qs;
    const QList<TvnScriptStatement> two = SplitSQLScript(afterSemicolon);
    ASSERT_EQ(two.size(), 3);
    EXPECT_EQ(two[1].text, u"CREATE JAVA SOURCE NAMED J AS class J { // don't\n}"_qs);
    EXPECT_EQ(two[2].text, u"COMMIT"_qs);
    EXPECT_EQ(StatementEndLines(afterSemicolon.split(u'\n')), flags({3}, 5));

    // Java read from a file or a LOB holds no Java text: its literals count.
    const QList<TvnScriptStatement> file =
        SplitSQLScript(u"CREATE JAVA SOURCE NAMED J USING BFILE (D, 'a\n/\nb')\n/\nCOMMIT"_qs);
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0].text, u"CREATE JAVA SOURCE NAMED J USING BFILE (D, 'a\n/\nb')"_qs);
    // A Java text without a "/" line runs to the end.
    const QList<TvnScriptStatement> open =
        SplitSQLScript(u"CREATE JAVA SOURCE NAMED J AS class J { String s = \"';\"; }\nCOMMIT;"_qs);
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0].text.endsWith(u"COMMIT;"_qs));
}

TEST(SplitCodeLines, KeepsNamesAndLiteralsWholeAndCutsTheRest)
{
    struct Case
    {
        const char *text;
        QStringList expected;
    } cases[] = {
        {"A\r\nB\n", {u"A"_qs, u"B"_qs, QString()}},
        {"DROP TABLE \"N\r\n/\r\nX\"\r\n/", {u"DROP TABLE \"N\r\n/\r\nX\""_qs, u"/"_qs}},
        {"SELECT 'a\n\nb' FROM DUAL\n/\n", {u"SELECT 'a\n\nb' FROM DUAL"_qs, u"/"_qs, QString()}},
        {"/* a\n/\n*/\n/", {u"/* a\n/\n*/"_qs, u"/"_qs}},
        {"", {QString()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCodeLines(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(SplitSQLScript, HostileNamesStayInTheirStatement)
{
    const QString script = u"DROP TABLE "_qs + kHiddenName + u"\n/\nSELECT 'x;\n/\n' FROM \"A;B\"\n/\n"_qs;
    const QList<TvnScriptStatement> got = SplitSQLScript(script);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].text, u"DROP TABLE "_qs + kHiddenName);
    EXPECT_EQ(got[1].text, u"SELECT 'x;\n/\n' FROM \"A;B\""_qs);
}

TEST(FormatSQL, AHostileNameStaysOneToken)
{
    for (const QString &name : {kHiddenName, u"\"a;b\""_qs, u"\"x\r\n/\r\ny\""_qs, u"\"--\""_qs,
                                u"\"/*\""_qs, u"\"'\""_qs}) {
        SCOPED_TRACE(name.toStdString());
        const QString formatted = FormatSQL(u"select c from "_qs + name + u" where d=1"_qs);
        EXPECT_TRUE(formatted.contains(name)) << formatted.toStdString();
        // Cut again, the formatted text is still one statement.
        EXPECT_EQ(SplitSQLScript(formatted + u"\n/\n"_qs).size(), 1);
        EXPECT_EQ(StatementEndLines(formatted.split(u'\n')).count(true), 0);
    }
}
