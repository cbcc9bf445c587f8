// The index fragmentation figure and its rebuilds: the statements, the
// figure from the statistics, and on the server the figure of an index
// before and after half its rows go and after its rebuild.
#include "../editorsim.h"

#include "editors/tables/vnfragment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vn;

TEST(Fragmentation, FractionAndHint)
{
    // The fraction is deleted entries over leaf entries. No leaf entries, or an empty deleted
    // count, gives 0, even with 5 deleted. The hint rounds to a whole percent: 1/3 shows 33% and
    // 2/3 shows 67%.
    const struct {
        const char *del, *lf;
        double fraction;
        const char *hint;
    } cases[] = {
        {"250", "1000", 0.25, "断片化の割合: 25%"}, {"0", "0", 0, "断片化の割合: 0%"},
        {"5", "0", 0, "断片化の割合: 0%"},          {"1", "3", 1.0 / 3, "断片化の割合: 33%"},
        {"2", "3", 2.0 / 3, "断片化の割合: 67%"},   {"", "10", 0, "断片化の割合: 0%"},
    };
    for (const auto &c : cases) {
        const double f =
            FragmentationFraction(QString::fromLatin1(c.del), QString::fromLatin1(c.lf));
        EXPECT_DOUBLE_EQ(f, c.fraction) << c.del << "/" << c.lf;
        EXPECT_EQ(FragmentationHint(f), QString::fromUtf8(c.hint)) << c.del << "/" << c.lf;
    }
}

TEST(Fragmentation, AnalyzeAndQuery)
{
    EXPECT_EQ(FragmentationAnalyze(u"SCOTT"_qs, u"I"_qs, {}, {}),
              u"ANALYZE INDEX SCOTT.I VALIDATE STRUCTURE"_qs);
    // A partition name is quoted when it is not a plain upper-case name, as "p 1" is. When both
    // names are given the partition is used. The subpartition is used only when the partition is
    // empty.
    EXPECT_EQ(FragmentationAnalyze(u"SCOTT"_qs, u"I"_qs, u"S1"_qs, u"p 1"_qs),
              u"ANALYZE INDEX SCOTT.I PARTITION (\"p 1\") VALIDATE STRUCTURE"_qs);
    EXPECT_EQ(FragmentationAnalyze(u"SCOTT"_qs, u"I"_qs, u"S1"_qs, {}),
              u"ANALYZE INDEX SCOTT.I SUBPARTITION (S1) VALIDATE STRUCTURE"_qs);
    // Only the partition form ends with the PARTNAME bind condition.
    EXPECT_TRUE(FragmentationQuery(true).endsWith(u" AND A.PARTITION_NAME = :PARTNAME"_qs));
    EXPECT_FALSE(FragmentationQuery(false).contains(u"PARTNAME"_qs));
}

TEST(Fragmentation, RebuildStatementsByStorageType)
{
    // The empty name gives no statement, and the lower-case name is quoted.
    const QStringList names{u"P1"_qs, u""_qs, u"p2"_qs};
    const struct {
        int type, subRows;
        bool online;
        TRebuildScope scope;
        QStringList statements;
    } cases[] = {
        {0, 0, false, TRebuildScope::Index, {u"ALTER INDEX SCOTT.I REBUILD "_qs}},
        {0, 0, true, TRebuildScope::Index, {u"ALTER INDEX SCOTT.I REBUILD  ONLINE"_qs}},
        {2,
         0,
         false,
         TRebuildScope::Partitions,
         {u"ALTER INDEX SCOTT.I REBUILD PARTITION P1"_qs,
          u"ALTER INDEX SCOTT.I REBUILD PARTITION \"p2\""_qs}},
        {7,
         5,
         true,
         TRebuildScope::Subpartitions,
         {u"ALTER INDEX SCOTT.I REBUILD SUBPARTITION P1 ONLINE"_qs,
          u"ALTER INDEX SCOTT.I REBUILD SUBPARTITION \"p2\" ONLINE"_qs}},
        {10,
         2,
         false,
         TRebuildScope::Partitions,
         {u"ALTER INDEX SCOTT.I REBUILD PARTITION P1"_qs,
          u"ALTER INDEX SCOTT.I REBUILD PARTITION \"p2\""_qs}},
        {10,
         3,
         false,
         TRebuildScope::Subpartitions,
         {u"ALTER INDEX SCOTT.I REBUILD SUBPARTITION P1"_qs,
          u"ALTER INDEX SCOTT.I REBUILD SUBPARTITION \"p2\""_qs}},
        {11, 0, false, TRebuildScope::Unknown, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RebuildScope(c.type, c.subRows), c.scope) << c.type;
        EXPECT_EQ(RebuildStatements(u"SCOTT"_qs, u"I"_qs, c.scope, names, c.online), c.statements)
            << c.type;
    }
}

namespace
{

inline constexpr char AliasFrag[] = "FRAGIDX";

class FragmentationSimTest : public vntest::EditorSimSuite<AliasFrag>
{
protected:
    void prepareSchema() override
    {
        // Table T gets 1000 rows with IDs from 1 to 1000, and T_ID indexes them, all made as
        // SCOTT.
        execAs("SCOTT", "CREATE TABLE T (ID NUMBER, V VARCHAR2(20))");
        execAs("SCOTT",
               "INSERT INTO T SELECT LEVEL, 'row ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 1000");
        execAs("SCOTT", "COMMIT");
        execAs("SCOTT", "CREATE INDEX T_ID ON T (ID)");
    }
    // The figure as the storage page measures it, in the editor's session.
    double figure()
    {
        exec(FragmentationAnalyze(u"SCOTT"_qs, u"T_ID"_qs, {}, {}));
        // The first two columns of the first row are the deleted and leaf entry counts. Returning
        // -1 when no row comes back makes a missing figure fail the checks below.
        const auto r = rows(FragmentationQuery(false), {u"SCOTT"_qs, u"T_ID"_qs});
        return r.isEmpty() ? -1 : FragmentationFraction(r[0][0], r[0][1]);
    }
};

TEST_F(FragmentationSimTest, HalfTheRowsDeletedThenRebuilt)
{
    EXPECT_DOUBLE_EQ(figure(), 0);
    // Deleted by another session: the entries stay in the index until it is
    // built again.
    execAs("SCOTT", "DELETE FROM T WHERE MOD(ID, 2) = 0");
    execAs("SCOTT", "COMMIT");
    // The even IDs from 2 to 1000 are deleted, 500 of 1000 entries, so the figure is 0.5.
    EXPECT_DOUBLE_EQ(figure(), 0.5);
    EXPECT_EQ(FragmentationHint(figure()), u"断片化の割合: 50%"_qs);
    // RebuildScope(0, 0) is the whole index, so the name list goes unused and one ONLINE rebuild
    // runs.
    for (const QString &sql :
         RebuildStatements(u"SCOTT"_qs, u"T_ID"_qs, RebuildScope(0, 0), {}, true))
        exec(sql);
    EXPECT_DOUBLE_EQ(figure(), 0);
}

} // namespace
