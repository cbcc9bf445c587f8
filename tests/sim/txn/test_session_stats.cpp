// Session statistics: what a session's work adds to V$SESSTAT as another
// session reads it, V$MYSTAT for its own, and V$SYSSTAT's totals, which keep
// what ended sessions did.
#include "sim_fixture.h"

#include <functional>
#include <map>

using namespace vnsimtest;

namespace {

class StatsTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO scott");
        worker_ = scott();
        watcher_ = scott();
        exec(*worker_, "CREATE TABLE t (id NUMBER PRIMARY KEY, v VARCHAR2(20))");
        exec(*worker_, "INSERT INTO t SELECT LEVEL, 'row ' || LEVEL FROM dual CONNECT BY LEVEL <= 100");
        exec(*worker_, "COMMIT");
        sid_ = query(*worker_, "SELECT sid FROM v$mystat WHERE ROWNUM = 1")[0][0];
    }
    // The worker's figures, read by the other session.
    std::map<std::string, int64_t> figures()
    {
        std::map<std::string, int64_t> out;
        for (auto &r : query(*watcher_, "SELECT n.name, s.value FROM v$sesstat s, v$statname n WHERE s.statistic# = "
                                        "n.statistic# AND s.sid = " + sid_))
            out[r[0]] = std::stoll(r[1]);
        return out;
    }
    std::map<std::string, int64_t> after(const std::function<void()> &work)
    {
        auto before = figures();
        work();
        auto now = figures();
        for (auto &[k, v] : now)
            v -= before[k];
        return now;
    }
    std::unique_ptr<vnsim::Session> worker_, watcher_;
    std::string sid_;
};

TEST_F(StatsTest, ReadsSortsAndCallsRiseByTheWorkDone)
{
    auto d = after([&] { query(*worker_, "SELECT * FROM t"); });
    EXPECT_EQ(d["execute count"], 1);
    EXPECT_GE(d["consistent gets"], 100);
    EXPECT_GE(d["session logical reads"], d["consistent gets"]);
    EXPECT_EQ(d["sorts (memory)"], 0);
    EXPECT_EQ(d["db block changes"], 0);
    EXPECT_EQ(d["redo size"], 0);

    // A query that stops early reads what it touched, not the whole table.
    d = after([&] { query(*worker_, "SELECT * FROM t WHERE ROWNUM <= 5"); });
    EXPECT_GE(d["consistent gets"], 5);
    EXPECT_LT(d["consistent gets"], 20);

    d = after([&] { query(*worker_, "SELECT v FROM t ORDER BY v DESC"); });
    EXPECT_EQ(d["sorts (memory)"], 1);
    EXPECT_EQ(d["sorts (rows)"], 100);
    EXPECT_EQ(d["sorts (disk)"], 0);
}

TEST_F(StatsTest, ChangesCountRedoAndTransactionEndsWhichRollbackDoesNotTakeBack)
{
    auto d = after([&] {
        exec(*worker_, "UPDATE t SET v = 'changed' WHERE id <= 40");
        worker_->rollback();
    });
    EXPECT_EQ(d["db block changes"], 40);
    EXPECT_GE(d["db block gets"], 40);
    EXPECT_GE(d["redo size"], 40 * 100);
    EXPECT_EQ(d["user rollbacks"], 1);
    EXPECT_EQ(d["user commits"], 0);
    // Fewer rows, less redo; the commit is counted.
    auto small = after([&] {
        exec(*worker_, "DELETE FROM t WHERE id = 1");
        worker_->commit();
    });
    EXPECT_EQ(small["db block changes"], 1);
    EXPECT_LT(small["redo size"], d["redo size"]);
    EXPECT_GT(small["redo size"], 0);
    EXPECT_EQ(small["user commits"], 1);
}

TEST_F(StatsTest, SystemTotalsKeepWhatEndedSessionsDid)
{
    auto total = [&](const char *name) {
        return std::stoll(query(*watcher_, std::string("SELECT value FROM v$sysstat WHERE name = '") + name + "'")[0][0]);
    };
    const int64_t commits = total("user commits");
    exec(*worker_, "UPDATE t SET v = 'x' WHERE id = 2");
    worker_->commit();
    exec(*worker_, "UPDATE t SET v = 'y' WHERE id = 2");
    exec(*worker_, "COMMIT"); // the statement counts as the call does
    EXPECT_EQ(total("user commits"), commits + 2);
    EXPECT_EQ(total("logons current"), 2);
    worker_.reset();
    EXPECT_EQ(total("user commits"), commits + 2);
    EXPECT_EQ(total("logons current"), 1);
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$sesstat WHERE sid = " + sid_), (Rows{{"0"}}));
    // The statistic numbers are V$STATNAME's.
    EXPECT_EQ(query(*watcher_, "SELECT COUNT(*) FROM v$sysstat s, v$statname n WHERE s.statistic# = n.statistic# "
                               "AND s.name = n.name"),
              query(*watcher_, "SELECT COUNT(*) FROM v$statname"));
}

} // namespace
