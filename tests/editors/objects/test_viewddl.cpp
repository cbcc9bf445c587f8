// The view editor's statements: the source form with its column list, FORCE
// and comments, the change form of comments, and the column query by
// server version.
#include "editors/objects/vnsourceddl.h"
#include "editors/objects/vnviewddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QString u8Viewddl(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(ViewDDL, SourceFormOfTheEmpVExample)
{
    const std::vector<TViewColumn> cols{{u8Viewddl("EMPNO"), {}, false}, {u8Viewddl("ENAME"), {}, false}};
    EXPECT_EQ(ViewSourceLines(u8Viewddl("SCOTT.EMP_V"), cols, true, false, u8Viewddl("SELECT EMPNO, ENAME\nFROM EMP\n"),
                              u8Viewddl("employees")),
              (QStringList{u8Viewddl("CREATE OR REPLACE VIEW SCOTT.EMP_V"), u8Viewddl("    (EMPNO,ENAME)"), u8Viewddl("AS"),
                           u8Viewddl("SELECT EMPNO, ENAME"), u8Viewddl("FROM EMP"), u8Viewddl("/"),
                           u8Viewddl("COMMENT ON TABLE SCOTT.EMP_V IS 'employees'"), u8Viewddl("/")}));
    // Without the column list, FORCE in front, comments of columns quoted.
    const std::vector<TViewColumn> noted{{u8Viewddl("EMPNO"), u8Viewddl("社員's 番号"), false}, {u8Viewddl("ename"), u8Viewddl(" "), false}};
    EXPECT_EQ(ViewSourceLines(u8Viewddl("EMP_V"), noted, false, true, u8Viewddl("SELECT 1 EMPNO, 2 \"ename\" FROM DUAL"), {}),
              (QStringList{u8Viewddl("CREATE OR REPLACE FORCE VIEW EMP_V AS"), u8Viewddl("SELECT 1 EMPNO, 2 \"ename\" FROM DUAL"),
                           u8Viewddl("/"), u8Viewddl("COMMENT ON COLUMN EMP_V.EMPNO IS '社員''s 番号'"), u8Viewddl("/")}));
}

TEST(ViewDDL, ColumnListWrapsAfterSeventyCharacters)
{
    std::vector<TViewColumn> cols;
    for (int i = 1; i <= 13; ++i)
        cols.push_back({u8Viewddl("COLUMN_NUMBER_%1").arg(i, 2, 10, QLatin1Char('0')), {}, false});
    const QStringList lines = ViewSourceLines(u8Viewddl("V"), cols, true, false, u8Viewddl("SELECT * FROM T"), {});
    // Each list line ends after the name that took it past 70 characters;
    // the last name closes the list on its own line.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[1], u8Viewddl("    (COLUMN_NUMBER_01,COLUMN_NUMBER_02,COLUMN_NUMBER_03,COLUMN_NUMBER_04,"));
    EXPECT_EQ(lines[2], u8Viewddl("    COLUMN_NUMBER_05,COLUMN_NUMBER_06,COLUMN_NUMBER_07,COLUMN_NUMBER_08,"));
    EXPECT_TRUE(lines[3].endsWith(u8Viewddl("COLUMN_NUMBER_12,")));
    EXPECT_EQ(lines[4], u8Viewddl("    COLUMN_NUMBER_13)"));
    EXPECT_EQ(lines[5], u8Viewddl("AS"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_GT(lines[i].size(), 70) << i;
}

TEST(ViewDDL, ChangeFormOfComments)
{
    const std::vector<TViewColumn> cols{
        {u8Viewddl("A"), u8Viewddl("changed"), true}, {u8Viewddl("B"), u8Viewddl("kept"), false}, {u8Viewddl("c d"), {}, true}, {{}, u8Viewddl("x"), true}};
    EXPECT_EQ(ViewChangeLines(u8Viewddl("SCOTT.V"), cols, false, u8Viewddl("whatever")),
              (QStringList{u8Viewddl("COMMENT ON COLUMN SCOTT.V.A IS 'changed'"), u8Viewddl("/"),
                           u8Viewddl("COMMENT ON COLUMN SCOTT.V.\"c d\" IS ''"), u8Viewddl("/")}));
    // An emptied view comment is written as ''.
    EXPECT_EQ(ViewChangeLines(u8Viewddl("SCOTT.V"), {}, true, {}),
              (QStringList{u8Viewddl("COMMENT ON TABLE SCOTT.V IS ''"), u8Viewddl("/")}));
    EXPECT_TRUE(ViewChangeLines(u8Viewddl("SCOTT.V"), {{u8Viewddl("A"), u8Viewddl("same"), false}}, false, {}).isEmpty());
}

TEST(ViewDDL, ColumnQueryByServerVersion)
{
    const QString v8 = ViewColumnQuery(80100), v9 = ViewColumnQuery(90200), v11 = ViewColumnQuery(110100);
    EXPECT_TRUE(ViewColumnQuery(73400).contains(u8Viewddl("' ' DATA_TYPE_OWNER, ")));
    EXPECT_TRUE(v8.contains(u8Viewddl("A.DATA_TYPE_OWNER, ")));
    EXPECT_TRUE(v8.contains(u8Viewddl("'B' CHAR_USED, 'NO' VIRTUAL_COLUMN FROM ALL_TAB_COLUMNS A, ")));
    EXPECT_TRUE(v9.contains(u8Viewddl("A.CHAR_LENGTH, A.CHAR_USED, 'NO' VIRTUAL_COLUMN FROM ALL_TAB_COLUMNS A, ")));
    EXPECT_TRUE(v11.contains(u8Viewddl("A.VIRTUAL_COLUMN FROM ALL_TAB_COLS A, ")));
    EXPECT_TRUE(v11.endsWith(u8Viewddl("AND A.HIDDEN_COLUMN = 'NO' ORDER BY A.COLUMN_ID")));
    EXPECT_FALSE(v9.contains(u8Viewddl("HIDDEN_COLUMN")));
}

// A script copy of stored code: the header and the closing label name the
// copy, labels of inner blocks stay.
TEST(SourceText, CopyNamesTheUnitAndItsEnd)
{
    const QStringList rows{u8Viewddl("procedure wr_proc is\n"), u8Viewddl("begin\n"), u8Viewddl("  <<inner>> begin null; end inner;\n"),
                           u8Viewddl("end wr_proc;")};
    EXPECT_EQ(SourceCreateLines(51, u8Viewddl("HR"), u8Viewddl("WR_PROC"), rows, true, u8Viewddl("HR."), u8Viewddl("WR_COPY")),
              (QStringList{u8Viewddl("CREATE OR REPLACE procedure HR.WR_COPY is"), u8Viewddl("begin"),
                           u8Viewddl("  <<inner>> begin null; end inner;"), u8Viewddl("end WR_COPY;"), u8Viewddl("/")}));
}

} // namespace
