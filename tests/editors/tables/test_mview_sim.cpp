// The materialized view editor's statements on the server: a view made
// from the controls' values holds its query's rows, an ALTER of its
// schedule keeps it, a re-creation makes it again, and the refresh call
// refreshes the view of the owner shown, not the caller's namesake.
#include "../editorsim.h"

#include "editors/tables/vnmviewddl.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vn;

namespace
{

inline constexpr char AliasMView[] = "MVIEWED";

class MViewSimTest : public vntest::EditorSimSuite<AliasMView>
{
protected:
    void prepareSchema() override
    {
        execAs("SYS", "GRANT CREATE MATERIALIZED VIEW TO SCOTT");
        execAs("SYS", "CREATE USER ANN IDENTIFIED BY p");
        execAs("SYS", "GRANT CONNECT, RESOURCE, CREATE MATERIALIZED VIEW TO ANN");
        for (const char *user : {"SCOTT", "ANN"}) {
            execAs(user, "CREATE TABLE EMP (EMPNO NUMBER PRIMARY KEY, SAL NUMBER)");
            execAs(user, "INSERT INTO EMP VALUES (1, 100)");
            execAs(user, "INSERT INTO EMP VALUES (2, 3000)");
            execAs(user, "COMMIT");
        }
    }
    // One column of a query as a second session sees it.
    QStringList seen(const QString &sql, const QString &user = u"SCOTT"_qs,
                     const QString &password = u"tiger"_qs)
    {
        return column(sql, user, password);
    }
};

TEST_F(MViewSimTest, MadeAlteredRecreatedAndRefreshedByOwner)
{
    const QString date = u"yyyy/MM/dd"_qs, time = u"HH:mm:ss"_qs;
    TMViewValues v;
    v.OnCommit = false;
    v.OnDemand = true;
    v.StartDate = u"SYSDATE + 1"_qs;
    v.NextDate = u"SYSDATE + 2"_qs;
    v.Query = u"SELECT EMPNO, SAL FROM EMP\nWHERE SAL > 1000"_qs;
    run(MViewCreateLines(u"SCOTT.RICH"_qs, {}, v, date, time));
    EXPECT_EQ(seen(u"SELECT REFRESH_METHOD || ' ' || REFRESH_MODE FROM ALL_MVIEWS WHERE OWNER = "
                   "'SCOTT' AND MVIEW_NAME = 'RICH'"_qs),
              (QStringList{u"COMPLETE DEMAND"_qs}));
    EXPECT_EQ(seen(u"SELECT INTERVAL FROM ALL_REFRESH_CHILDREN WHERE OWNER = 'SCOTT' AND NAME = "
                   "'RICH'"_qs),
              (QStringList{u"SYSDATE + 2"_qs}));

    TMViewValues later = v;
    later.NextDate = u"SYSDATE + 7"_qs;
    ASSERT_FALSE(MViewNeedsRecreate(later, v));
    run(MViewAlterLines(u"SCOTT.RICH"_qs, {}, later, date, time, 10020004, TCompressChange::None));
    EXPECT_EQ(seen(u"SELECT INTERVAL FROM ALL_REFRESH_CHILDREN WHERE OWNER = 'SCOTT' AND NAME = "
                   "'RICH'"_qs),
              (QStringList{u"SYSDATE + 7"_qs}));

    // A new query cannot be altered: dropped and made again, with its rows.
    TMViewValues all = later;
    all.Query = u"SELECT EMPNO, SAL FROM EMP"_qs;
    ASSERT_TRUE(MViewNeedsRecreate(all, later));
    run(MViewDropLines(u"SCOTT"_qs, u"RICH"_qs) +
        MViewCreateLines(u"SCOTT.RICH"_qs, {}, all, date, time));
    EXPECT_EQ(
        seen(u"SELECT COUNT(*) FROM ALL_MVIEWS WHERE OWNER = 'SCOTT' AND MVIEW_NAME = 'RICH'"_qs),
        (QStringList{u"1"_qs}));

    // Both users have a view of one name; SCOTT refreshes ANN's.
    execAs("ANN", "CREATE MATERIALIZED VIEW RICH AS SELECT EMPNO, SAL FROM EMP");
    execAs("ANN", "INSERT INTO EMP VALUES (3, 5000)");
    execAs("ANN", "COMMIT");
    execAs("SCOTT", "INSERT INTO EMP VALUES (3, 5000)");
    execAs("SCOTT", "COMMIT");
    exec(MViewRefreshCall(u"ANN"_qs, u"RICH"_qs));
    EXPECT_EQ(seen(u"SELECT COUNT(*) FROM ANN.RICH"_qs, u"ANN"_qs, u"p"_qs),
              (QStringList{u"3"_qs}));
    EXPECT_EQ(seen(u"SELECT COUNT(*) FROM SCOTT.RICH"_qs), (QStringList{u"2"_qs}));
}

// The block that puts a view made again back in its group: it leaves the
// group of its own its schedule made, changes nothing when run again, and
// makes the group again as it was when it went with its last member.
TEST_F(MViewSimTest, GroupLinesPutTheViewBackOnce)
{
    execAs("SCOTT", "CREATE MATERIALIZED VIEW OTHER_MV AS SELECT EMPNO FROM EMP");
    execAs("SCOTT", "CREATE MATERIALIZED VIEW KMV REFRESH COMPLETE START WITH SYSDATE + 1 NEXT SYSDATE + 2 AS "
                    "SELECT EMPNO, SAL FROM EMP");
    TMViewGroup g;
    g.Owner = u"SCOTT"_qs;
    g.Name = u"KGRP"_qs;
    g.Values.NextDate = u"TO_DATE('2031-05-06 07:08:09', 'YYYY-MM-DD HH24:MI:SS')"_qs;
    g.Values.Interval = u"SYSDATE + 3"_qs;
    const QString groups = u"SELECT RNAME || '|' || IMPLICIT_DESTROY || '|' || TO_CHAR(NEXT_DATE, 'YYYY-MM-DD "
                           "HH24:MI:SS') || '|' || INTERVAL FROM ALL_REFRESH WHERE ROWNER = 'SCOTT' AND RNAME IN "
                           "('KGRP', 'KMV') ORDER BY 1"_qs;
    const QString members = u"SELECT NAME || ' ' || RNAME FROM ALL_REFRESH_CHILDREN WHERE OWNER = 'SCOTT' AND NAME IN "
                            "('KMV', 'OTHER_MV') ORDER BY 1"_qs;
    EXPECT_EQ(seen(members), (QStringList{u"KMV KMV"_qs}));
    // A group that stays with another member: the view joins it.
    exec(u"BEGIN DBMS_REFRESH.MAKE('SCOTT.KGRP', 'SCOTT.OTHER_MV', SYSDATE + 1, 'SYSDATE + 3'); END;"_qs);
    for (int twice = 0; twice < 2; ++twice)
        run(MViewGroupLines(u"SCOTT"_qs, u"KMV"_qs, g));
    EXPECT_EQ(seen(members), (QStringList{u"KMV KGRP"_qs, u"OTHER_MV KGRP"_qs}));
    EXPECT_EQ(seen(u"SELECT COUNT(*) FROM ALL_REFRESH WHERE ROWNER = 'SCOTT' AND RNAME = 'KMV'"_qs),
              (QStringList{u"0"_qs}));
    // A group gone with its last member comes back as it was.
    exec(u"BEGIN DBMS_REFRESH.DESTROY('SCOTT.KGRP'); END;"_qs);
    g.ImplicitDestroy = true;
    run(MViewGroupLines(u"SCOTT"_qs, u"KMV"_qs, g));
    EXPECT_EQ(seen(groups), (QStringList{u"KGRP|Y|2031-05-06 07:08:09|SYSDATE + 3"_qs}));
    EXPECT_EQ(seen(members), (QStringList{u"KMV KGRP"_qs}));
}

} // namespace
