// A parameter name used twice in one statement, through the program's query:
// bound by name, one value serves every occurrence; bound by number, each
// occurrence of a SQL statement is a position of its own and takes its own
// value, while a PL/SQL block's repeated name stays one position.

#include "empsim.h"

#include <gtest/gtest.h>

using namespace vn::access;

namespace
{

constexpr char kQueryRepeatAlias[] = "VNREPEAT";
constexpr char kQueryRepeatDbNameText[] = "REPEATDB";
using QueryRepeatSim = empsim::EmpSimTest<kQueryRepeatAlias, kQueryRepeatDbNameText>;

QStringList names(TvnOraQuery &q)
{
    QStringList out;
    for (q.Open(); !q.Eof(); q.Next())
        out << q.FieldByName("NAME")->AsString();
    q.Close();
    return out;
}

TEST_F(QueryRepeatSim, ByNameOneValueServesEveryOccurrence)
{
    auto q = query("select NAME from EMP where ID = :N or AMT = :N * 10 + 10 order by ID");
    ASSERT_EQ(q->Params().Count(), 1);
    q->ParamByName("N")->SetAsInteger(1);
    EXPECT_EQ(names(*q), (QStringList{"Ann", "Ben"}));
    q->ParamByName("N")->SetAsInteger(2);
    EXPECT_EQ(names(*q), (QStringList{"Ben", "Cid"}));
}

TEST_F(QueryRepeatSim, ByNumberEachOccurrenceTakesItsOwnValue)
{
    auto q = query("select NAME from EMP where ID = :N or AMT = :N * 10 + 10 order by ID");
    q->SetParamBindMode(pbByNumber);
    ASSERT_EQ(q->Params().Count(), 2);
    q->Params().Items(0)->SetAsInteger(3);
    q->Params().Items(1)->SetAsInteger(1);
    EXPECT_EQ(names(*q), (QStringList{"Ben", "Cid"}));

    auto upd = query("update EMP set AMT = :V where ID = :V");
    upd->SetParamBindMode(pbByNumber);
    ASSERT_EQ(upd->Params().Count(), 2);
    upd->Params().Items(0)->SetAsInteger(99);
    upd->Params().Items(1)->SetAsInteger(2);
    EXPECT_TRUE(upd->ExecSQL());
    EXPECT_EQ(upd->RowsProcessed, 1);
    auto check = query("select NAME from EMP where AMT = 99");
    EXPECT_EQ(names(*check), (QStringList{"Ben"}));
}

TEST_F(QueryRepeatSim, BlockByNameSetsTheOnePosition)
{
    auto q = query("begin update EMP set AMT = :V * 100 where ID = :V; end;");
    ASSERT_EQ(q->Params().Count(), 1);
    q->ParamByName("V")->SetAsInteger(3);
    EXPECT_TRUE(q->ExecSQL());
    auto check = query("select NAME from EMP where AMT = 300");
    EXPECT_EQ(names(*check), (QStringList{"Cid"}));
}

} // namespace
