// The view editor's statements: the source form with its column list, FORCE
// and comments, the change form of comments, and the column query by
// server version.
#include "editors/objects/vnsourceddl.h"
#include "editors/objects/vnviewddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(ViewDDL, SourceFormOfTheEmpVExample)
{
    const std::vector<TViewColumn> cols{{u8("EMPNO"), {}, false}, {u8("ENAME"), {}, false}};
    EXPECT_EQ(ViewSourceLines(u8("SCOTT.EMP_V"), cols, true, false, u8("SELECT EMPNO, ENAME\nFROM EMP\n"),
                              u8("employees")),
              (QStringList{u8("CREATE OR REPLACE VIEW SCOTT.EMP_V"), u8("    (EMPNO,ENAME)"), u8("AS"),
                           u8("SELECT EMPNO, ENAME"), u8("FROM EMP"), u8("/"),
                           u8("COMMENT ON TABLE SCOTT.EMP_V IS 'employees'"), u8("/")}));
    // Without the column list, FORCE in front, comments of columns quoted.
    const std::vector<TViewColumn> noted{{u8("EMPNO"), u8("社員's 番号"), false}, {u8("ename"), u8(" "), false}};
    EXPECT_EQ(ViewSourceLines(u8("EMP_V"), noted, false, true, u8("SELECT 1 EMPNO, 2 \"ename\" FROM DUAL"), {}),
              (QStringList{u8("CREATE OR REPLACE FORCE VIEW EMP_V AS"), u8("SELECT 1 EMPNO, 2 \"ename\" FROM DUAL"),
                           u8("/"), u8("COMMENT ON COLUMN EMP_V.EMPNO IS '社員''s 番号'"), u8("/")}));
}

TEST(ViewDDL, ColumnListWrapsAfterSeventyCharacters)
{
    std::vector<TViewColumn> cols;
    for (int i = 1; i <= 13; ++i)
        cols.push_back({u8("COLUMN_NUMBER_%1").arg(i, 2, 10, QLatin1Char('0')), {}, false});
    const QStringList lines = ViewSourceLines(u8("V"), cols, true, false, u8("SELECT * FROM T"), {});
    // Each list line ends after the name that took it past 70 characters;
    // the last name closes the list on its own line.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], u8("    (COLUMN_NUMBER_01,COLUMN_NUMBER_02,COLUMN_NUMBER_03,COLUMN_NUMBER_04,"));
    EXPECT_EQ(lines[2], u8("    COLUMN_NUMBER_05,COLUMN_NUMBER_06,COLUMN_NUMBER_07,COLUMN_NUMBER_08,"));
    EXPECT_TRUE(lines[3].endsWith(u8("COLUMN_NUMBER_12,")));
    EXPECT_EQ(lines[4], u8("    COLUMN_NUMBER_13)"));
    EXPECT_EQ(lines[5], u8("AS"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(lines[i].size(), 70) << i;
}

TEST(ViewDDL, ChangeFormOfComments)
{
    const std::vector<TViewColumn> cols{
        {u8("A"), u8("changed"), true}, {u8("B"), u8("kept"), false}, {u8("c d"), {}, true}, {{}, u8("x"), true}};
    EXPECT_EQ(ViewChangeLines(u8("SCOTT.V"), cols, false, u8("whatever")),
              (QStringList{u8("COMMENT ON COLUMN SCOTT.V.A IS 'changed'"), u8("/"),
                           u8("COMMENT ON COLUMN SCOTT.V.\"c d\" IS ''"), u8("/")}));
    // An emptied view comment is written as ''.
    EXPECT_EQ(ViewChangeLines(u8("SCOTT.V"), {}, true, {}),
              (QStringList{u8("COMMENT ON TABLE SCOTT.V IS ''"), u8("/")}));
    EXPECT_TRUE(ViewChangeLines(u8("SCOTT.V"), {{u8("A"), u8("same"), false}}, false, {}).isEmpty());
}

TEST(ViewDDL, ColumnQueryByServerVersion)
{
    const QString v8 = ViewColumnQuery(80100), v9 = ViewColumnQuery(90200), v11 = ViewColumnQuery(110100);
    EXPECT_TRUE(ViewColumnQuery(73400).contains(u8("' ' DATA_TYPE_OWNER, ")));
    EXPECT_TRUE(v8.contains(u8("A.DATA_TYPE_OWNER, ")));
    EXPECT_TRUE(v8.contains(u8("'B' CHAR_USED, 'NO' VIRTUAL_COLUMN FROM ALL_TAB_COLUMNS A, ")));
    EXPECT_TRUE(v9.contains(u8("A.CHAR_LENGTH, A.CHAR_USED, 'NO' VIRTUAL_COLUMN FROM ALL_TAB_COLUMNS A, ")));
    EXPECT_TRUE(v11.contains(u8("A.VIRTUAL_COLUMN FROM ALL_TAB_COLS A, ")));
    EXPECT_TRUE(v11.endsWith(u8("AND A.HIDDEN_COLUMN = 'NO' ORDER BY A.COLUMN_ID")));
    EXPECT_FALSE(v9.contains(u8("HIDDEN_COLUMN")));
}

// A script copy of stored code: the header and the closing label name the
// copy, labels of inner blocks stay.
TEST(SourceText, CopyNamesTheUnitAndItsEnd)
{
    const QStringList rows{u8("procedure wr_proc is\n"), u8("begin\n"), u8("  <<inner>> begin null; end inner;\n"),
                           u8("end wr_proc;")};
    EXPECT_EQ(SourceCreateLines(51, u8("HR"), u8("WR_PROC"), rows, true, u8("HR."), u8("WR_COPY")),
              (QStringList{u8("CREATE OR REPLACE procedure HR.WR_COPY is"), u8("begin"),
                           u8("  <<inner>> begin null; end inner;"), u8("end WR_COPY;"), u8("/")}));
}

} // namespace
