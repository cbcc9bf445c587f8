// The plan frame's statement texts, the shape of the plan tree and the
// copy's text.
#include "sqltools/rexplan.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vn;
using namespace vn::explantext;

namespace
{

QString u8Rexplantext(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(PlanTableSQLName, PlainNamesStayAsTypedAndAnythingElseIsOneQuotedName)
{
    const struct {
        const char *setting;
        const char *expected;
    } cases[] = {
        {"PLAN_TABLE", "PLAN_TABLE"},
        {"plan_table", "plan_table"},
        {"SCOTT.MY_PLAN$1", "SCOTT.MY_PLAN$1"},
        {"My Plan", "\"My Plan\""},
        {"PLAN_TABLE WHERE 1=1 --", "\"PLAN_TABLE WHERE 1=1 --\""},
        {"X; DROP TABLE EMP", "\"X; DROP TABLE EMP\""},
        {"A\"B", "\"A\"\"B\""},
        {"A.B.C", "\"A.B.C\""},
        {"1PLAN", "\"1PLAN\""},
        {"\"Quoted\"", "\"Quoted\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlanTableSQLName(u8Rexplantext(c.setting)), u8Rexplantext(c.expected)) << c.setting;
}

TEST(PlanStatements, TheTableAndTheIdGoInQuotedOrChecked)
{
    EXPECT_EQ(PlanDeleteSQL(u"PLAN_TABLE"_qs, u"VNX"_qs),
              u"DELETE FROM PLAN_TABLE WHERE STATEMENT_ID = 'VNX'"_qs);
    EXPECT_EQ(PlanDeleteSQL(u"a b"_qs, u"it's"_qs),
              u"DELETE FROM \"a b\" WHERE STATEMENT_ID = 'it''s'"_qs);
    EXPECT_EQ(ExplainSQL(u"PLAN_TABLE"_qs, u"VNX"_qs, u"SELECT * FROM EMP"_qs),
              u"EXPLAIN PLAN SET STATEMENT_ID = 'VNX' INTO PLAN_TABLE FOR SELECT * FROM EMP"_qs);
    EXPECT_EQ(PlanQuerySQL(u"PLAN_TABLE"_qs, u"VNX"_qs, PlanCostColumns(true)),
              u"SELECT LEVEL - 1, OPERATION, OPTIONS, OBJECT_OWNER, OBJECT_NAME, COST, BYTES, "
              "OPTIMIZER FROM PLAN_TABLE START WITH ID = 0 AND STATEMENT_ID = 'VNX' CONNECT BY "
              "PRIOR ID = PARENT_ID AND STATEMENT_ID = 'VNX' ORDER BY ID, PARENT_ID, POSITION"_qs);
    EXPECT_TRUE(PlanQuerySQL(u"P"_qs, u"'"_qs, PlanCostColumns(false))
                    .startsWith(u"SELECT LEVEL - 1, OPERATION, OPTIONS, OBJECT_OWNER, "
                                "OBJECT_NAME, ' ', ' ', OPTIMIZER FROM P START WITH ID = 0 AND "
                                "STATEMENT_ID = ''''"_qs));
    EXPECT_EQ(StatisticsSQL(42),
              u"SELECT B.NAME, A.VALUE FROM V$SESSTAT A, V$STATNAME B WHERE A.SID = 42 AND "
              "A.STATISTIC# = B.STATISTIC# AND B.NAME IN('recursive calls','db block gets', "
              "'consistent gets', 'physical reads', 'redo size', 'bytes sent via SQL*Net to "
              "client', 'bytes received via SQL*Net from client', 'SQL*Net roundtrips to/from "
              "client', 'sorts (memory)', 'sorts (disk)')"_qs);
}

TEST(PlanStatements, TheStatisticsQueryAsksForEveryCounterOfTheList)
{
    const QString sql = StatisticsSQL(1);
    ASSERT_EQ(StatisticNames().size(), 10);
    ASSERT_EQ(StatisticDescriptions().size(), 11);
    for (const QString &name : StatisticNames())
        EXPECT_TRUE(sql.contains(u'\'' + name + u'\'')) << name.toStdString();
}

TEST(PlanShape, RowsHangUnderTheRightParent)
{
    const struct {
        const char *name;
        QList<int> depths;
        QList<int> parents;
        QList<int> levels;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"one root", {0}, {-1}, {0}},
        {"a chain", {0, 1, 2}, {-1, 0, 1}, {0, 1, 2}},
        {"siblings", {0, 1, 1, 1}, {-1, 0, 0, 0}, {0, 1, 1, 1}},
        // The sibling after a deep branch goes back two levels.
        {"two levels back", {0, 1, 2, 3, 1}, {-1, 0, 1, 2, 0}, {0, 1, 2, 3, 1}},
        {"one level back then on", {0, 1, 2, 3, 2, 3}, {-1, 0, 1, 2, 1, 4}, {0, 1, 2, 3, 2, 3}},
        // A jump of two levels down hangs under the node before it.
        {"two levels down", {0, 2, 2}, {-1, 0, 0}, {0, 1, 1}},
        // Back to the root's depth: the search ends at the first node.
        {"a second root row", {0, 1, 0}, {-1, 0, 0}, {0, 1, 1}},
    };
    for (const auto &c : cases) {
        const TPlanShape shape = PlanShape(c.depths);
        EXPECT_EQ(shape.Parents, c.parents) << c.name;
        EXPECT_EQ(shape.Levels, c.levels) << c.name;
    }
}

TEST(PlanNodes, TextAndSubItems)
{
    TPlanRow root{0, u"SELECT STATEMENT"_qs, QString(), QString(), QString(), u"4"_qs,
                  u"120"_qs, u"ALL_ROWS"_qs};
    EXPECT_EQ(PlanNodeText(root), u"SELECT STATEMENT "_qs);
    EXPECT_EQ(PlanSubItems(root), (QStringList{u"OPTIMIZER_MODE = ALL_ROWS"_qs, u"4"_qs,
                                               u"120"_qs}));
    TPlanRow scan{1, u"TABLE ACCESS"_qs, u"FULL"_qs, u"SCOTT"_qs, u"EMP"_qs, u"3"_qs, u"80"_qs,
                  QString()};
    EXPECT_EQ(PlanNodeText(scan), u"TABLE ACCESS FULL"_qs);
    EXPECT_EQ(PlanSubItems(scan).value(0), u"SCOTT.EMP"_qs);
    TPlanRow view{2, u"VIEW"_qs, QString(), QString(), u"VW_X"_qs, {}, {}, {}};
    EXPECT_EQ(PlanSubItems(view).value(0), u"VW_X"_qs);
    TPlanRow join{1, u"HASH JOIN"_qs, QString(), QString(), QString(), {}, {}, {}};
    EXPECT_EQ(PlanSubItems(join).value(0), QString());

    EXPECT_EQ(PlanDepth(u"2"_qs), 2);
    EXPECT_EQ(PlanDepth(u" 3 "_qs), 3);
    EXPECT_EQ(PlanDepth(u"x"_qs), 0);
    EXPECT_EQ(PlanDepth(QString()), 0);
}

TEST(PlanCopy, LevelMarkAndFieldCleaning)
{
    EXPECT_EQ(PlanLevelPrefix(0), QString());
    EXPECT_EQ(PlanLevelPrefix(1), u8Rexplantext("  ┗"));
    EXPECT_EQ(PlanLevelPrefix(2), u8Rexplantext("    ┗"));
    EXPECT_EQ(PlanCopyField(u"a\tb\r\nc\nd"_qs), u"a b c\nd"_qs);
    EXPECT_EQ(PlanCopyField(u"\t\t"_qs), u"  "_qs);
    EXPECT_EQ(PlanCellText(u"a\tb\r\nc"_qs), u"a\tb c"_qs);
}

TEST(PlanObjects, OwnerAndNameOfTheObjectText)
{
    const TPlanObject a = PlanObjectOf(u"SCOTT.EMP"_qs);
    EXPECT_EQ(a.Owner, u"SCOTT"_qs);
    EXPECT_EQ(a.Name, u"EMP"_qs);
    const TPlanObject b = PlanObjectOf(u"EMP"_qs);
    EXPECT_TRUE(b.Owner.isEmpty());
    EXPECT_EQ(b.Name, u"EMP"_qs);
    // The first dot divides.
    const TPlanObject c = PlanObjectOf(u"A.B.C"_qs);
    EXPECT_EQ(c.Owner, u"A"_qs);
    EXPECT_EQ(c.Name, u"B.C"_qs);
    EXPECT_EQ(PlanObjectLookupSQL(true),
              u"SELECT OWNER, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = :NAME AND OWNER = "
              ":OWNER"_qs);
    EXPECT_EQ(PlanObjectLookupSQL(false),
              u"SELECT OWNER, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_NAME = :NAME AND (OWNER = "
              "'PUBLIC' OR OWNER = :OWNER)"_qs);
}

TEST(PlanStatistics, OnlyWhatTheRollbackUndoesIsMeasured)
{
    const struct {
        int type;
        const char *text;
        bool measured;
    } cases[] = {
        {1, "SELECT 1 FROM DUAL", true},
        {2, "UPDATE T SET A = 1", true},
        {3, "DELETE FROM T", true},
        {4, "INSERT INTO T VALUES (1)", true},
        {16, "MERGE INTO T USING S ON (T.A = S.A) WHEN MATCHED THEN UPDATE SET B = 1", true},
        {0, "\n  merge into t using s on (t.a = s.a) when matched then update set b = 1", true},
        {0, "COMMIT", false},
        {0, "TRUNCATE TABLE T", false},
        {0, "MERGED", false},
        {5, "CREATE TABLE T (A NUMBER)", false},
        {7, "ALTER TABLE T ADD B NUMBER", false},
        {8, "BEGIN INSERT INTO T VALUES (1); COMMIT; END;", false},
        {9, "DECLARE X NUMBER; BEGIN NULL; END;", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MeasurableStatement(c.type, QString::fromUtf8(c.text)), c.measured) << c.text;
}
