// The refresh group editor's blocks: their text, and what they leave on the
// server. A change of an existing group goes through CHANGE, ADD and
// SUBTRACT, so a change the server refuses keeps the group and its members.
#include "../../access/errorof.h"
#include "../editorsim.h"

#include "editors/objects/vnrefreshddl.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vn;

namespace
{

TRefreshValues group(const QStringList &members, const QString &interval)
{
    TRefreshValues v;
    v.NextDate = u"SYSDATE + 1"_qs;
    v.Interval = interval;
    v.Members = members;
    return v;
}

} // namespace

TEST(RefreshBlocks, MakeLines)
{
    TRefreshValues v = group({u"SCOTT.A"_qs, u"SCOTT.B"_qs}, u"SYSDATE + 1/24"_qs);
    v.RollbackSeg = u"RBS1"_qs;
    v.RefreshAfterErrors = true;
    EXPECT_EQ(RefreshMakeLines(u"SCOTT.G"_qs, v),
              (QStringList{u"BEGIN"_qs, u"  SYS.DBMS_REFRESH.MAKE("_qs, u"    'SCOTT.G',"_qs,
                           u"    'SCOTT.A, SCOTT.B',"_qs, u"    SYSDATE + 1,"_qs,
                           u"    'SYSDATE + 1/24',"_qs, u"    FALSE,"_qs, u"    TRUE,"_qs,
                           u"    0,"_qs, u"    'RBS1',"_qs, u"    TRUE,"_qs, u"    TRUE"_qs,
                           u"  );"_qs, u"END;"_qs, u"/"_qs}));
    TRefreshValues empty;
    empty.PushDeferredRpc = false;
    const QStringList lines = RefreshMakeLines(u"G"_qs, empty);
    EXPECT_EQ(lines.mid(3, 3), (QStringList{u"    '',"_qs, u"    NULL,"_qs, u"    '',"_qs}));
    EXPECT_EQ(lines.mid(9, 3), (QStringList{u"    NULL,"_qs, u"    FALSE,"_qs, u"    FALSE"_qs}));
}

TEST(RefreshBlocks, ChangeAddsThenSubtracts)
{
    const TRefreshValues loaded = group({u"SCOTT.A"_qs, u"SCOTT.B"_qs}, u"SYSDATE + 1"_qs);
    TRefreshValues now = group({u"SCOTT.B"_qs, u"SCOTT.C"_qs, u"SCOTT.D"_qs}, {});
    now.NextDate.clear();
    const QStringList lines = RefreshChangeLines(u"SCOTT.G"_qs, loaded, now);
    EXPECT_EQ(
        lines.mid(0, 5),
        (QStringList{u"BEGIN"_qs, u"  SYS.DBMS_REFRESH.CHANGE("_qs, u"    name => 'SCOTT.G',"_qs,
                     u"    next_date => NULL,"_qs, u"    interval => 'null',"_qs}));
    EXPECT_EQ(lines.mid(lines.size() - 6),
              (QStringList{u"  SYS.DBMS_REFRESH.ADD('SCOTT.G', 'SCOTT.C, SCOTT.D');"_qs,
                           u"  SYS.DBMS_REFRESH.SUBTRACT('SCOTT.G', 'SCOTT.A');"_qs, u"END;"_qs,
                           u"/"_qs, u"COMMIT"_qs, u"/"_qs}));
    // The same members: neither ADD nor SUBTRACT.
    EXPECT_FALSE(
        RefreshChangeLines(u"SCOTT.G"_qs, loaded, loaded).join(u'\n').contains(u"ADD("_qs));
    EXPECT_FALSE(
        RefreshChangeLines(u"SCOTT.G"_qs, loaded, loaded).join(u'\n').contains(u"SUBTRACT("_qs));
}

TEST(RefreshBlocks, OwnerAndNameQuoted)
{
    EXPECT_EQ(
        RefreshDestroyLines(u"SCOTT"_qs, u"My Group"_qs),
        (QStringList{u"BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.\"My Group\"');END;"_qs, u"/"_qs}));
    EXPECT_EQ(RefreshDeleteBlock(u"SCOTT"_qs, u"G"_qs),
              u"BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.G');COMMIT;END;"_qs);
    EXPECT_EQ(RefreshRefreshBlock(u"SCOTT"_qs, u"G"_qs),
              u"BEGIN SYS.DBMS_REFRESH.REFRESH('SCOTT.G');COMMIT;END;"_qs);
}

namespace
{

inline constexpr char AliasRefresh[] = "REFGRP";

class RefreshSimTest : public vntest::EditorSimSuite<AliasRefresh>
{
protected:
    void prepareSchema() override
    {
        execAs("SYS", "GRANT CREATE MATERIALIZED VIEW TO SCOTT");
        execAs("SCOTT", "CREATE TABLE BASE (ID NUMBER PRIMARY KEY)");
        for (const char *m : {"MA", "MB", "MC"})
            execAs("SCOTT",
                   std::string("CREATE MATERIALIZED VIEW ") + m + " AS SELECT * FROM BASE");
    }
    // Seen from a second session: members and interval of the group.
    QStringList held(const QString &name)
    {
        QStringList out;
        for (const QStringList &r :
             rows(u"SELECT C.NAME, R.INTERVAL FROM ALL_REFRESH R, ALL_REFRESH_CHILDREN C WHERE "
                  "R.RNAME = :N AND C.RNAME = R.RNAME AND C.ROWNER = R.ROWNER ORDER BY C.NAME"_qs,
                  {name}, u"SCOTT"_qs, u"tiger"_qs))
            out << r[0] + u'@' + r[1];
        return out;
    }
};

TEST_F(RefreshSimTest, ARefusedChangeKeepsTheGroup)
{
    const TRefreshValues loaded = group({u"SCOTT.MA"_qs, u"SCOTT.MB"_qs}, u"SYSDATE + 1"_qs);
    run(RefreshMakeLines(u"SCOTT.G"_qs, loaded));
    EXPECT_EQ(held(u"G"_qs), (QStringList{u"MA@SYSDATE + 1"_qs, u"MB@SYSDATE + 1"_qs}));

    // An interval in the past: the server refuses before anything moved.
    TRefreshValues bad = group({u"SCOTT.MC"_qs}, u"SYSDATE - 1"_qs);
    EXPECT_TRUE(vntest::errorOf([&] {
                    run(RefreshChangeLines(u"SCOTT.G"_qs, loaded, bad));
                }).contains(u"ORA-23420"_qs));
    EXPECT_EQ(held(u"G"_qs), (QStringList{u"MA@SYSDATE + 1"_qs, u"MB@SYSDATE + 1"_qs}));

    TRefreshValues good = group({u"SCOTT.MB"_qs, u"SCOTT.MC"_qs}, u"SYSDATE + 7"_qs);
    run(RefreshChangeLines(u"SCOTT.G"_qs, loaded, good));
    EXPECT_EQ(held(u"G"_qs), (QStringList{u"MB@SYSDATE + 7"_qs, u"MC@SYSDATE + 7"_qs}));

    run({RefreshRefreshBlock(u"SCOTT"_qs, u"G"_qs), u"/"_qs});
    run({RefreshDeleteBlock(u"SCOTT"_qs, u"G"_qs), u"/"_qs});
    EXPECT_TRUE(held(u"G"_qs).isEmpty());
}

} // namespace
