// Wait events: row-lock waits, commits and sleeps counted per session and
// for the instance in V$SESSION_EVENT and V$SYSTEM_EVENT under each
// release's event names; V$EVENT_NAME listing them.
#include "sim_fixture.h"

#include <future>
#include <thread>

using namespace vnsimtest;

namespace {

class WaitEventTest : public ReleaseTest {
protected:
    void SetUp() override
    {
        ReleaseTest::SetUp();
        inst_->setRowLocking(true);
        inst_->exec("SYS", "GRANT DBA TO scott");
        a_ = scott();
        b_ = scott();
        exec(*a_, "CREATE TABLE acct (id NUMBER PRIMARY KEY, bal NUMBER)");
        exec(*a_, "INSERT INTO acct VALUES (1, 100)");
        a_->commit();
    }
    void TearDown() override
    {
        a_.reset();
        b_.reset();
        SimTest::TearDown();
    }
    int version() const { return releaseVersion(GetParam()); }
    std::string rowLock() const { return version() >= 100000 ? "enq: TX - row lock contention" : "enqueue"; }
    // waits|timeouts of a session's event ("-" when it has none).
    std::string sessionWaits(vnsim::Session &s, const std::string &event)
    {
        Rows r = query(*a_, "SELECT total_waits || '|' || total_timeouts FROM v$session_event WHERE sid = " +
                                std::to_string(s.sid()) + " AND event = '" + event + "'");
        return r.empty() ? "-" : r[0][0];
    }
    std::unique_ptr<vnsim::Session> a_, b_;
};

TEST_P(WaitEventTest, RowLockWaitsAreCountedWithTheirTimeouts)
{
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    // NOWAIT and WAIT n give up: counted as timed out.
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    if (version() >= 90000)
        EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE WAIT 1"), 30006);
    const int timedOut = version() >= 90000 ? 2 : 1;
    EXPECT_EQ(sessionWaits(*b_, rowLock()), std::to_string(timedOut) + "|" + std::to_string(timedOut));
    // A wait that ends with the holder's commit.
    auto waiter = std::async(std::launch::async, [this] { return exec(*b_, "UPDATE acct SET bal = 0 WHERE id = 1"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    a_->commit();
    EXPECT_EQ(waiter.get(), 1u);
    b_->commit();
    EXPECT_EQ(sessionWaits(*b_, rowLock()), std::to_string(timedOut + 1) + "|" + std::to_string(timedOut));
    Rows waited = query(*a_, "SELECT time_waited FROM v$session_event WHERE sid = " + std::to_string(b_->sid()) +
                                 " AND event = '" + rowLock() + "'");
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_GE(std::stoi(waited[0][0]), 15); // centiseconds, at least the 200 ms before the commit
    // Each session's commits of changes wait for their redo.
    EXPECT_EQ(sessionWaits(*a_, "log file sync"), "2|0");
    EXPECT_EQ(sessionWaits(*b_, "log file sync"), "1|0");
    // The instance keeps a session's waits after it has gone.
    const int sid = b_->sid();
    b_.reset();
    EXPECT_TRUE(query(*a_, "SELECT * FROM v$session_event WHERE sid = " + std::to_string(sid)).empty());
    EXPECT_EQ(query(*a_, "SELECT total_waits, total_timeouts FROM v$system_event WHERE event = '" + rowLock() + "'"),
              (Rows{{std::to_string(timedOut + 1), std::to_string(timedOut)}}));
}

TEST_P(WaitEventTest, SleepsAndTheEventNames)
{
    exec(*a_, "BEGIN DBMS_LOCK.SLEEP(0.05); END;");
    EXPECT_EQ(sessionWaits(*a_, "PL/SQL lock timer"), "1|1");
    const std::string classes = "SELECT wait_class FROM v$event_name WHERE name = '" + rowLock() + "'";
    if (version() >= 100000) {
        EXPECT_EQ(query(*a_, classes), (Rows{{"Application"}}));
        EXPECT_EQ(query(*a_, "SELECT wait_class FROM v$system_event WHERE event = 'PL/SQL lock timer'"),
                  (Rows{{"Idle"}}));
        EXPECT_TRUE(query(*a_, "SELECT * FROM v$event_name WHERE name = 'enqueue'").empty());
    } else {
        EXPECT_EQ(errorOf(*a_, classes), 904);
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM v$event_name WHERE name = 'enqueue'"), (Rows{{"1"}}));
    }
    // V$ views are for those who may read the catalogue.
    auto plain = userWith("adams");
    EXPECT_EQ(errorOf(*plain, "SELECT * FROM v$system_event"), 942);
}

// The enqueues a load test watches: named from 10g; a row-lock wait shows
// in their total through the join of the two views.
TEST_P(WaitEventTest, EnqueueNamesJoinTheSystemTotals)
{
    const std::string names = "('enq: PW - flush prewarm buffers', 'enq: RO - contention', "
                              "'enq: RO - fast object reuse', 'enq: KO - fast object checkpoint', "
                              "'enq: TM - contention', 'enq: TX - row lock contention')";
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM v$event_name WHERE name IN " + names),
              (Rows{{version() >= 100000 ? "6" : "0"}}));
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    auto waiter = std::async(std::launch::async, [this] { return exec(*b_, "UPDATE acct SET bal = 0 WHERE id = 1"); });
    // Once b waits for the row, its wait lasts the 300 ms at least, however
    // late its thread began.
    for (int i = 0; i < 60000 && query(*a_, "SELECT COUNT(*) FROM v$session WHERE lockwait IS NOT NULL") != Rows{{"1"}};
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a_->commit();
    EXPECT_EQ(waiter.get(), 1u);
    b_->commit();
    Rows total = query(*a_, "SELECT SUM(TOTAL_WAITS), SUM(TIME_WAITED) FROM V$SYSTEM_EVENT E, V$EVENT_NAME N "
                            "WHERE E.EVENT = N.NAME AND N.NAME IN " + names);
    ASSERT_EQ(total.size(), 1u);
    if (version() < 100000) {
        EXPECT_EQ(total[0], (std::vector<std::string>{"<null>", "<null>"}));
        return;
    }
    EXPECT_EQ(total[0][0], "1");
    EXPECT_GE(std::stoi(total[0][1]), 25); // centiseconds
}

// What each session waits for now: the lock a blocked one waits for (its
// enqueue's name and mode, the holder's transaction numbers), the next call
// of an idle one, the background processes' timers.
TEST_P(WaitEventTest, SessionWaitShowsWhatEachSessionWaitsFor)
{
    auto watcher = scott();
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    auto waiter = std::async(std::launch::async, [this] { return errorOf(*b_, "UPDATE acct SET bal = 0 WHERE id = 1"); });
    // However the test ends, the holder lets the waiter go before the
    // waiter's end is awaited.
    struct Release {
        vnsim::Session &holder;
        ~Release() { holder.rollback(); }
    } release{*a_};
    const std::string b = std::to_string(b_->sid());
    const std::string blocked =
        "SELECT COUNT(*) FROM v$session WHERE sid = " + b + " AND lockwait IS NOT NULL";
    bool seen = false;
    for (int i = 0; i < 2000 && !seen; ++i) {
        seen = query(*watcher, blocked) == Rows{{"1"}};
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(query(*watcher, "SELECT event, state FROM v$session_wait WHERE sid = " + b),
              (Rows{{rowLock(), "WAITING"}}));
    const bool v10 = version() >= 100000;
    // The holder's transaction, as its TX lock names it.
    const Rows tx = query(*watcher, "SELECT id1, id2 FROM v$lock WHERE type = 'TX' AND lmode = 6 AND sid = " +
                                        std::to_string(a_->sid()));
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(query(*watcher, "SELECT p1text, p1, RAWTOHEX(p1raw), p2text, p2, p3text, p3 FROM v$session_wait WHERE "
                              "sid = " + b),
              (Rows{{"name|mode", "1415053318", "0000000054580006", v10 ? "usn<<16 | slot" : "id1", tx[0][0],
                     v10 ? "sequence" : "id2", tx[0][1]}}));
    EXPECT_EQ(query(*watcher, "SELECT event, state, wait_time FROM v$session_wait WHERE sid IN (1001, 1007, " +
                                  std::to_string(a_->sid()) + ", " + std::to_string(watcher->sid()) + ") ORDER BY sid"),
              (Rows{{"SQL*Net message from client", "WAITING", "0"},
                    {"SQL*Net message to client", "WAITED SHORT TIME", "-1"},
                    {"pmon timer", "WAITING", "0"},
                    {"smon timer", "WAITING", "0"}}));
    if (v10) {
        EXPECT_EQ(query(*watcher, "SELECT wait_class FROM v$session_wait WHERE sid = " + b), (Rows{{"Application"}}));
        // V$SESSION says the same of every session.
        EXPECT_EQ(query(*watcher, "SELECT COUNT(*) FROM v$session s, v$session_wait w WHERE s.sid = w.sid AND "
                                  "(s.event <> w.event OR s.wait_class <> w.wait_class)"),
                  (Rows{{"0"}}));
    }
    a_->commit();
    EXPECT_EQ(waiter.get(), 0);
    b_->commit();
    EXPECT_EQ(query(*watcher, "SELECT event FROM v$session_wait WHERE sid = " + b),
              (Rows{{"SQL*Net message from client"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, WaitEventTest, ::testing::Values("8.1.7", "9.2.0.4", "10.2.0.4"),
                         releaseTestName);

} // namespace
