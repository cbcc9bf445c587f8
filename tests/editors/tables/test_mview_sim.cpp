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

} // namespace
