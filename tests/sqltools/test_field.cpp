// The table and column viewer's texts: column types, column entries with
// aliases, and the SELECT, INSERT and UPDATE skeletons, names quoted so that
// none can change the statement.
#include "sqltools/rfield.h"

#include <gtest/gtest.h>

using namespace vn::field;

namespace
{

TEST(FieldViewer, ColumnTypesShowTheirSize)
{
    struct Case
    {
        const char *what;
        QString type, length, precision, scale, charLength, charUsed;
        bool isVirtual;
        QString expected;
    } cases[] = {
        {"number with scale", u"NUMBER"_qs, u"22"_qs, u"10"_qs, u"2"_qs, u"0"_qs, {}, false, u"NUMBER(10,2)"_qs},
        {"date has no size", u"DATE"_qs, u"7"_qs, {}, {}, u"0"_qs, {}, false, u"DATE"_qs},
        {"virtual column", u"NUMBER"_qs, u"22"_qs, {}, {}, u"0"_qs, {}, true, u"VIRTUAL"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColumnTypeText(c.type, c.length, c.precision, c.scale, c.charLength, c.charUsed, c.isVirtual),
                  c.expected);
    }
}

TEST(FieldViewer, ColumnEntriesUseTheTablesAlias)
{
    const QMap<QString, QString> aliases = {{u"EMP"_qs, u"E"_qs}, {u"DEPT"_qs, QString()}};
    EXPECT_EQ(ColumnEntry(u"EMP.ENAME"_qs, aliases), u"E.ENAME"_qs);
    EXPECT_EQ(ColumnEntry(u"DEPT.DNAME"_qs, aliases), u"DNAME"_qs);
    EXPECT_EQ(ColumnEntry(u"EMP.Mixed Case"_qs, aliases), u"E.\"Mixed Case\""_qs);
    EXPECT_EQ(ColumnEntry(u"SAL"_qs, aliases), u"SAL"_qs);
    EXPECT_EQ(ColumnEntry(u"BONUS.X"_qs, aliases), u"\"BONUS.X\""_qs);
}

TEST(FieldViewer, SkeletonsQuoteNamesAndPrefixOtherOwners)
{
    EXPECT_EQ(OwnerPrefix(u"SCOTT"_qs, u"SCOTT"_qs), QString());
    EXPECT_EQ(OwnerPrefix(u"hr x"_qs, u"SCOTT"_qs), u"\"hr x\"."_qs);
    EXPECT_EQ(SelectSkeleton(QString(), {{u"EMP"_qs, {}}}, {}), u"SELECT * FROM EMP"_qs);
    EXPECT_EQ(SelectSkeleton(u"HR."_qs, {{u"EMP"_qs, u"E"_qs}, {u"Dept"_qs, u"D"_qs}}, {u"E.ENAME"_qs, u"D.DNAME"_qs}),
              u"SELECT E.ENAME,D.DNAME FROM HR.EMP E,HR.\"Dept\" D"_qs);
    EXPECT_EQ(InsertSkeleton(QString(), u"EMP"_qs, {u"EMPNO"_qs, u"e\"x"_qs}),
              u"INSERT INTO EMP (EMPNO,\"e\"\"x\") VALUES()"_qs);
    EXPECT_EQ(InsertSkeleton(QString(), u"EMP"_qs, {}), u"INSERT INTO EMP VALUES()"_qs);
    EXPECT_EQ(UpdateSkeleton(u"HR."_qs, u"EMP"_qs, {u"ENAME"_qs, u"SAL"_qs}),
              u"UPDATE HR.EMP SET\r\nENAME= ,\r\nSAL= "_qs);
}

TEST(FieldViewer, TableListAsksForTheChosenKindsOnly)
{
    EXPECT_TRUE(TableListSQL(false, false, false).isEmpty());
    const QString views = TableListSQL(false, true, false);
    EXPECT_TRUE(views.contains(u"IN ('VIEW')"_qs) && !views.contains(u"SYNONYM"_qs));
    const QString all = TableListSQL(true, true, true);
    EXPECT_TRUE(all.contains(u"IN ('TABLE','VIEW')"_qs) && all.contains(u" UNION "_qs));
    EXPECT_FALSE(TableListSQL(false, false, true).contains(u"UNION"_qs));
}

TEST(FieldViewer, ColumnQueryFollowsTheServerVersion)
{
    EXPECT_TRUE(ColumnSQL(80107).contains(u"'B' CHAR_USED"_qs));
    EXPECT_TRUE(ColumnSQL(90200).contains(u"A.CHAR_USED"_qs));
    EXPECT_FALSE(ColumnSQL(102040).contains(u"HIDDEN_COLUMN"_qs));
    EXPECT_TRUE(ColumnSQL(110106).contains(u"ALL_TAB_COLS A"_qs));
    EXPECT_TRUE(ColumnSQL(110106).contains(u"HIDDEN_COLUMN = 'NO'"_qs));
}

} // namespace
