// Row-level locking between sessions on threads: what proceeds together,
// what waits and for how long, deadlocks, cancel, DDL and LOCK TABLE against
// open transactions, the lock views, KILL SESSION and a process killed with
// a transaction open.
#include "sim_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace vnsimtest;

namespace {

class RowLockTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->setRowLocking(true);
        inst_->exec("SYS", "GRANT DBA TO scott");
        a_ = scott();
        b_ = scott();
        c_ = scott();
        exec(*a_, "CREATE TABLE acct (id NUMBER PRIMARY KEY, bal NUMBER, flag VARCHAR2(1))");
        for (int i = 1; i <= 3; ++i)
            exec(*a_, "INSERT INTO acct (id, bal) VALUES (" + std::to_string(i) + ", " + std::to_string(i * 100) + ")");
        a_->commit();
    }
    void TearDown() override
    {
        a_.reset();
        b_.reset();
        c_.reset();
        SimTest::TearDown();
    }

    // Waits (on the condition, not a time) until session s waits for a lock,
    // as V$SESSION shows it to another session.
    void awaitBlocked(vnsim::Session &s)
    {
        const std::string sql = "SELECT COUNT(*) FROM v$session WHERE sid = " + std::to_string(s.sid()) +
                                " AND blocking_session IS NOT NULL";
        auto watcher = scott();
        try {
            for (int i = 0; i < 2000; ++i) {
                if (query(*watcher, sql) == Rows{{"1"}})
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (const vnsim::OraError &e) {
            ADD_FAILURE() << e.message << " " << e.detail;
        }
        // Whatever waits is let go, so that the test ends.
        s.cancel();
        FAIL() << "session " << s.sid() << " never waited";
    }

    // A statement on its own thread and its ORA code. A test that fails
    // before taking the code cancels the statement rather than wait for it.
    struct Pending {
        std::future<int> f;
        vnsim::Session *s = nullptr;
        int get() { return f.get(); }
        Pending(Pending &&) = default;
        Pending(std::future<int> fut, vnsim::Session *ses) : f(std::move(fut)), s(ses) {}
        ~Pending()
        {
            if (f.valid()) {
                s->cancel();
                f.wait();
            }
        }
    };
    Pending start(vnsim::Session &s, const std::string &sql)
    {
        return Pending(std::async(std::launch::async, [&s, sql] { return errorOf(s, sql); }), &s);
    }

    static bool ready(Pending &p)
    {
        return p.f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }

    Rows balances(vnsim::Session &s) { return query(s, "SELECT id, bal FROM acct ORDER BY id"); }

    std::unique_ptr<vnsim::Session> a_, b_, c_;
};

TEST_F(RowLockTest, DifferentRowsProceedTogether)
{
    exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 1");
    // Neither waits: the rows are not the ones A holds.
    EXPECT_EQ(exec(*b_, "UPDATE acct SET bal = 2 WHERE id = 2"), 1u);
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 3 FOR UPDATE NOWAIT"), 0);
    EXPECT_EQ(errorOf(*c_, "DELETE FROM acct WHERE id = 3 AND 1 = 0"), 0);
    a_->commit();
    b_->commit();
    EXPECT_EQ(balances(*c_), (Rows{{"1", "1"}, {"2", "2"}, {"3", "300"}}));
}

TEST_F(RowLockTest, ReadersSeeCommittedRowsAndTheirOwnChanges)
{
    exec(*a_, "UPDATE acct SET bal = 999 WHERE id = 1");
    exec(*a_, "DELETE FROM acct WHERE id = 2");
    exec(*a_, "INSERT INTO acct (id, bal) VALUES (4, 400)");
    const Rows committed{{"1", "100"}, {"2", "200"}, {"3", "300"}};
    const Rows mine{{"1", "999"}, {"3", "300"}, {"4", "400"}};
    EXPECT_EQ(balances(*b_), committed);
    EXPECT_EQ(balances(*a_), mine);
    EXPECT_EQ(query(*b_, "SELECT SUM(bal), COUNT(*) FROM acct"), (Rows{{"600", "3"}}));
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
    // A query opened before the commit keeps its snapshot.
    auto open = b_->prepare("SELECT id, bal FROM acct ORDER BY id");
    open->execute({});
    a_->commit();
    std::vector<vnsim::Value> row;
    Rows seen;
    while (open->fetch(row))
        seen.push_back({show(row[0]), show(row[1])});
    EXPECT_EQ(seen, committed);
    EXPECT_EQ(balances(*b_), mine);
}

TEST_F(RowLockTest, RollbackAndSavepointsRestoreRows)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    exec(*a_, "SAVEPOINT s1");
    exec(*a_, "DELETE FROM acct WHERE id = 2");
    exec(*a_, "INSERT INTO acct (id, bal) VALUES (5, 5)");
    exec(*a_, "UPDATE acct SET bal = -1 WHERE id = 1");
    exec(*a_, "ROLLBACK TO SAVEPOINT s1");
    EXPECT_EQ(balances(*a_), (Rows{{"1", "0"}, {"2", "200"}, {"3", "300"}}));
    a_->rollback();
    EXPECT_EQ(balances(*a_), (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}}));
    // Nothing of it is left for others, and no lock either.
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct FOR UPDATE NOWAIT"), 0);
}

// A row changed more than once in a transaction, in every order of UPDATE,
// DELETE and INSERT: the rollback leaves the committed rows exactly.
TEST_F(RowLockTest, RollbackUndoesEveryOrderOfChanges)
{
    const std::vector<std::vector<const char *>> sequences{
        {"UPDATE acct SET bal = bal + 1 WHERE id > 1", "DELETE FROM acct WHERE id = 2"},
        {"UPDATE acct SET bal = bal + 1", "DELETE FROM acct WHERE id = 3"},
        {"UPDATE acct SET bal = bal + 1", "UPDATE acct SET bal = bal + 1 WHERE id = 2", "DELETE FROM acct"},
        {"DELETE FROM acct WHERE id = 1", "UPDATE acct SET bal = 7"},
        {"UPDATE acct SET bal = 7 WHERE id = 2", "SAVEPOINT p", "DELETE FROM acct WHERE id = 2"},
        {"INSERT INTO acct (id, bal) VALUES (4, 4)", "UPDATE acct SET bal = 0", "DELETE FROM acct WHERE id >= 3"},
        {"UPDATE acct SET id = id + 10", "DELETE FROM acct WHERE id = 12"},
    };
    const Rows committed{{"1", "100"}, {"2", "200"}, {"3", "300"}};
    for (const auto &sequence : sequences) {
        std::string steps;
        for (const char *sql : sequence) {
            exec(*a_, sql);
            steps += std::string(sql) + "; ";
        }
        a_->rollback();
        EXPECT_EQ(balances(*a_), committed) << steps;
        EXPECT_EQ(balances(*b_), committed) << steps;
    }
}

TEST_F(RowLockTest, RollbackToSavepointReleasesTheLaterLocks)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    exec(*a_, "SAVEPOINT s1");
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 2");
    exec(*a_, "SELECT * FROM acct WHERE id = 3 FOR UPDATE");
    exec(*a_, "LOCK TABLE acct IN EXCLUSIVE MODE");
    EXPECT_EQ(errorOf(*c_, "LOCK TABLE acct IN ROW SHARE MODE NOWAIT"), 54);
    exec(*a_, "ROLLBACK TO SAVEPOINT s1");
    // What A locked after the savepoint is free for others while A's
    // transaction goes on.
    EXPECT_EQ(errorOf(*c_, "SELECT * FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), 0);
    EXPECT_EQ(errorOf(*c_, "SELECT * FROM acct WHERE id = 3 FOR UPDATE NOWAIT"), 0);
    // The row changed before the savepoint stays A's, and so does the table
    // in row-exclusive mode (not exclusive).
    EXPECT_EQ(errorOf(*c_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    EXPECT_EQ(errorOf(*c_, "LOCK TABLE acct IN SHARE MODE NOWAIT"), 54);
    const std::string aSid = std::to_string(a_->sid());
    EXPECT_EQ(query(*b_, "SELECT type, lmode FROM v$lock WHERE sid = " + aSid + " ORDER BY type"),
              (Rows{{"TM", "3"}, {"TX", "6"}}));
    EXPECT_EQ(exec(*c_, "UPDATE acct SET bal = 2 WHERE id = 2"), 1u);
    c_->commit();
    a_->commit();
    EXPECT_EQ(balances(*b_), (Rows{{"1", "0"}, {"2", "2"}, {"3", "300"}}));
}

TEST_F(RowLockTest, SkipLockedLeavesOutRowsOthersHold)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    exec(*c_, "SELECT * FROM acct WHERE id = 3 FOR UPDATE");
    // A queue reader takes what no one holds, at once and without waiting.
    EXPECT_EQ(query(*b_, "SELECT id, bal FROM acct ORDER BY id FOR UPDATE SKIP LOCKED"), (Rows{{"2", "200"}}));
    EXPECT_EQ(errorOf(*c_, "SELECT * FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), 54);
    // Its own locks are no reason to skip a row.
    EXPECT_EQ(query(*b_, "SELECT id FROM acct WHERE id <= 2 FOR UPDATE SKIP LOCKED"), (Rows{{"2"}}));
    a_->commit();
    EXPECT_EQ(query(*b_, "SELECT id, bal FROM acct ORDER BY id FOR UPDATE SKIP LOCKED"),
              (Rows{{"1", "0"}, {"2", "200"}}));
    // A join skips a result row when any of its rows is held.
    exec(*a_, "CREATE TABLE note (id NUMBER, txt VARCHAR2(10))");
    exec(*a_, "INSERT INTO note VALUES (2, 'two')");
    exec(*a_, "INSERT INTO note VALUES (3, 'three')");
    a_->commit();
    b_->commit();
    EXPECT_EQ(query(*b_, "SELECT n.txt FROM acct a, note n WHERE a.id = n.id ORDER BY n.id FOR UPDATE SKIP LOCKED"),
              (Rows{{"two"}}));
    EXPECT_EQ(errorOf(*a_, "SELECT * FROM note WHERE id = 3 FOR UPDATE NOWAIT"), 0);
}

TEST_F(RowLockTest, AFailingBlockUndoesItsOwnChangesAndKeepsTheTransaction)
{
    exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 1");
    EXPECT_EQ(errorOf(*a_, "BEGIN UPDATE acct SET bal = 2 WHERE id = 2; "
                           "INSERT INTO acct (id, bal) VALUES (1, 0); END;"),
              1);
    EXPECT_EQ(balances(*a_), (Rows{{"1", "1"}, {"2", "200"}, {"3", "300"}}));
    // Row 2 went back to what it was, and its lock with it.
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 22 WHERE id = 2"), 0);
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    a_->commit();
    b_->commit();
    EXPECT_EQ(balances(*c_), (Rows{{"1", "1"}, {"2", "22"}, {"3", "300"}}));
}

TEST_F(RowLockTest, SameRowWaitsThenProceedsOnTheCommittedValue)
{
    exec(*a_, "UPDATE acct SET bal = bal + 10 WHERE id = 1");
    auto b = start(*b_, "UPDATE acct SET bal = bal * 2 WHERE id = 1");
    awaitBlocked(*b_);
    EXPECT_FALSE(ready(b));
    const std::string aSid = std::to_string(a_->sid()), bSid = std::to_string(b_->sid());
    // B asks for A's transaction lock; A's blocks; both hold the table in
    // row-exclusive mode.
    EXPECT_EQ(query(*c_, "SELECT w.request, h.lmode, h.block FROM v$lock w, v$lock h WHERE w.sid = " + bSid +
                             " AND h.sid = " + aSid + " AND w.type = 'TX' AND h.type = 'TX' AND w.id1 = h.id1 "
                             "AND w.id2 = h.id2 AND w.request > 0"),
              (Rows{{"6", "6", "1"}}));
    EXPECT_EQ(query(*c_, "SELECT COUNT(*) FROM v$lock l, user_objects o WHERE l.type = 'TM' AND l.id1 = "
                         "o.object_id AND o.object_name = 'ACCT' AND l.lmode = 3"),
              (Rows{{"2"}}));
    EXPECT_EQ(query(*c_, "SELECT s.blocking_session, o.object_name, CASE WHEN s.lockwait IS NULL THEN 'N' ELSE 'Y' END "
                         "FROM v$session s, "
                         "user_objects o WHERE s.sid = " + bSid + " AND o.object_id = s.row_wait_obj#"),
              (Rows{{aSid, "ACCT", "Y"}}));
    EXPECT_EQ(query(*c_, "SELECT waiting_session, holding_session, lock_type FROM dba_waiters"),
              (Rows{{bSid, aSid, "Transaction"}}));
    EXPECT_EQ(query(*c_, "SELECT holding_session FROM dba_blockers"), (Rows{{aSid}}));
    EXPECT_EQ(query(*c_, "SELECT COUNT(*) FROM v$locked_object WHERE session_id IN (" + aSid + ", " + bSid + ")"),
              (Rows{{"2"}}));
    a_->commit();
    EXPECT_EQ(b.get(), 0);
    b_->commit();
    EXPECT_EQ(query(*c_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"220"}}));
    EXPECT_EQ(query(*c_, "SELECT COUNT(*) FROM v$lock WHERE sid IN (" + aSid + ", " + bSid + ")"), (Rows{{"0"}}));
}

TEST_F(RowLockTest, WriteConsistencyEvaluatesTheWhereOnTheCommittedRow)
{
    struct Case {
        bool commit;
        Rows changed; // rows B's update sets, by id
    };
    for (const Case &c : {Case{true, {{"2"}, {"3"}}}, Case{false, {{"1"}, {"2"}, {"3"}}}}) {
        SCOPED_TRACE(c.commit ? "commit" : "rollback");
        exec(*a_, "UPDATE acct SET flag = NULL, bal = id * 100");
        a_->commit();
        exec(*a_, "UPDATE acct SET flag = 'A' WHERE id = 1");
        // Row 1 meets B's condition as committed, not as A changed it: B
        // waits for A and then decides on what A left.
        auto b = start(*b_, "UPDATE acct SET bal = 0 WHERE flag IS NULL");
        awaitBlocked(*b_);
        if (c.commit)
            a_->commit();
        else
            a_->rollback();
        EXPECT_EQ(b.get(), 0);
        EXPECT_EQ(query(*b_, "SELECT id FROM acct WHERE bal = 0 ORDER BY id"), c.changed);
        b_->commit();
    }
}

TEST_F(RowLockTest, NowaitAndWaitLimits)
{
    exec(*a_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE");
    std::string msg;
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE NOWAIT", &msg), 54);
    EXPECT_EQ(msg, "ORA-00054: resource busy and acquire with NOWAIT specified");
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE WAIT 1", &msg), 30006);
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct FOR UPDATE NOWAIT"), 54);
    // The failed attempts kept no lock: A still reaches every row.
    EXPECT_EQ(errorOf(*a_, "SELECT * FROM acct FOR UPDATE NOWAIT"), 0);
    a_->commit();
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), (Rows{{"100"}}));
    // A row locked but not changed is read by others as it is.
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE id = 1 AND 1 = 0"), 0);
}

TEST_F(RowLockTest, ALockWaitLimitEndsRowWaitsWhenSet)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    inst_->setLockWait(100);
    std::string msg;
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 1 WHERE id = 1", &msg), 4021);
    EXPECT_EQ(msg, "ORA-04021: timeout occurred while waiting to lock object (row lock held by another session)");
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE"), 4021);
    // NOWAIT keeps its own answer, and other rows do not wait at all.
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 2 WHERE id = 2"), 0);
    a_->commit();
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 1 WHERE id = 1"), 0);
    b_->commit();
    EXPECT_EQ(balances(*c_), (Rows{{"1", "1"}, {"2", "2"}, {"3", "300"}}));
}

TEST_F(RowLockTest, TwoWayDeadlockFailsOneWaiterAndKeepsItsTransaction)
{
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    exec(*b_, "UPDATE acct SET bal = bal + 1 WHERE id = 2");
    auto a = start(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2");
    awaitBlocked(*a_);
    std::string msg;
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = bal + 1 WHERE id = 1", &msg), 60);
    EXPECT_EQ(msg, "ORA-00060: deadlock detected while waiting for resource");
    // B's first change stands and still holds A back.
    EXPECT_TRUE(b_->inTransaction());
    EXPECT_FALSE(ready(a));
    EXPECT_EQ(query(*b_, "SELECT bal FROM acct WHERE id = 2"), (Rows{{"201"}}));
    b_->rollback();
    EXPECT_EQ(a.get(), 0);
    a_->commit();
    EXPECT_EQ(balances(*c_), (Rows{{"1", "101"}, {"2", "201"}, {"3", "300"}}));
}

TEST_F(RowLockTest, ThreeWayDeadlock)
{
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    exec(*b_, "UPDATE acct SET bal = bal + 1 WHERE id = 2");
    exec(*c_, "UPDATE acct SET bal = bal + 1 WHERE id = 3");
    auto a = start(*a_, "UPDATE acct SET bal = bal + 10 WHERE id = 2");
    awaitBlocked(*a_);
    auto b = start(*b_, "UPDATE acct SET bal = bal + 10 WHERE id = 3");
    awaitBlocked(*b_);
    EXPECT_EQ(errorOf(*c_, "UPDATE acct SET bal = bal + 10 WHERE id = 1"), 60);
    EXPECT_FALSE(ready(a));
    EXPECT_FALSE(ready(b));
    c_->commit();
    EXPECT_EQ(b.get(), 0);
    b_->commit();
    EXPECT_EQ(a.get(), 0);
    a_->commit();
    EXPECT_EQ(balances(*c_), (Rows{{"1", "101"}, {"2", "211"}, {"3", "311"}}));
}

TEST_F(RowLockTest, CancelEndsAWait)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    auto b = start(*b_, "UPDATE acct SET bal = 5 WHERE id = 1");
    awaitBlocked(*b_);
    b_->cancel();
    EXPECT_EQ(b.get(), 1013);
    // The session goes on, and the row is A's still.
    EXPECT_EQ(errorOf(*b_, "UPDATE acct SET bal = 5 WHERE id = 1 AND 1 = 0"), 0);
    EXPECT_EQ(errorOf(*b_, "SELECT * FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    a_->commit();
    EXPECT_EQ(exec(*b_, "UPDATE acct SET bal = 5 WHERE id = 1"), 1u);
    b_->commit();
    EXPECT_EQ(query(*c_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"5"}}));
}

TEST_F(RowLockTest, DdlFailsWhileATransactionHoldsTheTable)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    for (const char *ddl : {"ALTER TABLE acct ADD (note VARCHAR2(10))", "DROP TABLE acct", "TRUNCATE TABLE acct",
                            "CREATE INDEX acct_bal ON acct (bal)", "LOCK TABLE acct IN EXCLUSIVE MODE NOWAIT",
                            "LOCK TABLE acct IN SHARE MODE NOWAIT"})
        EXPECT_EQ(errorOf(*b_, ddl), 54) << ddl;
    a_->commit();
    EXPECT_EQ(errorOf(*b_, "ALTER TABLE acct ADD (note VARCHAR2(10))"), 0);
    EXPECT_EQ(balances(*c_), (Rows{{"1", "0"}, {"2", "200"}, {"3", "300"}}));
}

TEST_F(RowLockTest, LockTableModes)
{
    struct Case {
        const char *held, *wanted;
        int error;
    };
    const Case cases[] = {
        {"ROW SHARE", "EXCLUSIVE", 54},          {"ROW SHARE", "SHARE ROW EXCLUSIVE", 0},
        {"ROW EXCLUSIVE", "ROW EXCLUSIVE", 0},   {"ROW EXCLUSIVE", "SHARE", 54},
        {"SHARE", "SHARE", 0},                   {"SHARE", "ROW EXCLUSIVE", 54},
        {"SHARE ROW EXCLUSIVE", "ROW SHARE", 0}, {"SHARE ROW EXCLUSIVE", "SHARE", 54},
        {"EXCLUSIVE", "ROW SHARE", 54},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.held) + " / " + c.wanted);
        exec(*a_, std::string("LOCK TABLE acct IN ") + c.held + " MODE");
        EXPECT_EQ(errorOf(*b_, std::string("LOCK TABLE acct IN ") + c.wanted + " MODE NOWAIT"), c.error);
        a_->rollback();
        b_->rollback();
    }
    // A share lock holds writers back until it goes.
    exec(*a_, "LOCK TABLE acct IN SHARE MODE");
    auto b = start(*b_, "UPDATE acct SET bal = 1 WHERE id = 3");
    awaitBlocked(*b_);
    a_->commit();
    EXPECT_EQ(b.get(), 0);
    b_->commit();
    EXPECT_EQ(errorOf(*b_, "LOCK TABLE acct IN SOME MODE"), 1737);
    EXPECT_EQ(errorOf(*b_, "LOCK TABLE nosuch IN SHARE MODE"), 942);
}

TEST_F(RowLockTest, KillSessionRollsBackAndReleasesItsWaiters)
{
    exec(*a_, "UPDATE acct SET bal = 999 WHERE id = 1");
    exec(*a_, "INSERT INTO acct (id, bal) VALUES (9, 9)");
    auto b = start(*b_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    awaitBlocked(*b_);
    const std::string who = std::to_string(a_->sid()) + "," + std::to_string(a_->serial());
    EXPECT_EQ(errorOf(*c_, "ALTER SYSTEM KILL SESSION '" + std::to_string(a_->sid()) + ",1'"), 30);
    EXPECT_EQ(errorOf(*c_, "ALTER SYSTEM KILL SESSION '" + std::to_string(c_->sid()) + "," +
                               std::to_string(c_->serial()) + "'"),
              27);
    EXPECT_EQ(errorOf(*c_, "ALTER SYSTEM KILL SESSION '" + who + "'"), 0);
    EXPECT_EQ(b.get(), 0);
    b_->commit();
    EXPECT_EQ(balances(*c_), (Rows{{"1", "101"}, {"2", "200"}, {"3", "300"}}));
    const std::string status = "SELECT status FROM v$session WHERE sid = " + std::to_string(a_->sid());
    EXPECT_EQ(query(*c_, status), (Rows{{"KILLED"}}));
    EXPECT_EQ(errorOf(*a_, "SELECT 1 FROM dual"), 28);
    // Its transaction lost, the session is gone once it learns of the kill.
    EXPECT_EQ(query(*c_, status), Rows{});
}

TEST_F(RowLockTest, TemporaryTablesNeverWaitForEachOther)
{
    exec(*a_, "CREATE GLOBAL TEMPORARY TABLE scratch (n NUMBER) ON COMMIT PRESERVE ROWS");
    exec(*a_, "INSERT INTO scratch VALUES (1)");
    exec(*b_, "INSERT INTO scratch VALUES (2)");
    exec(*b_, "UPDATE scratch SET n = n + 10");
    EXPECT_EQ(query(*a_, "SELECT n FROM scratch"), (Rows{{"1"}}));
    EXPECT_EQ(query(*b_, "SELECT n FROM scratch"), (Rows{{"12"}}));
    b_->rollback();
    a_->commit();
    EXPECT_EQ(query(*b_, "SELECT n FROM scratch"), Rows{});
    EXPECT_EQ(query(*a_, "SELECT n FROM scratch"), (Rows{{"1"}}));
}

// A process killed with a transaction open: the next process to open the
// database finds the committed work and nothing of the rest.
TEST_F(RowLockTest, KilledProcessLeavesOnlyCommittedWork)
{
    const std::string alias = alias_ + "c", file = dir_ + "/" + alias + ".db";
    std::filesystem::create_directories(dir_);
    for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
    {
        auto inst = vnsim::Instance::create(alias, "10.2.0.4");
        inst->setRowLocking(true);
        inst->exec("SYS", "CREATE USER crash IDENTIFIED BY x");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO crash");
        auto s = vnsim::Session::logon(inst, "crash", "x");
        exec(*s, "CREATE TABLE t (id NUMBER, v VARCHAR2(10))");
        exec(*s, "INSERT INTO t VALUES (1, 'kept')");
        s->commit();
        s->end();
    }
    vnsim::Instance::closeAll();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto inst = vnsim::Instance::open(alias);
        inst->setRowLocking(true);
        auto s = vnsim::Session::logon(inst, "crash", "x");
        auto st = s->prepare("INSERT INTO t VALUES (2, 'committed')");
        st->execute({});
        // Array calls long enough to put their rows in several at a time:
        // the first committed, the second still open at the kill.
        auto arrayInsert = [&](int64_t first) {
            auto ins = s->prepare("INSERT INTO t VALUES (:1, :2)");
            vnsim::ArrayProgress progress;
            s->beginArray();
            ins->executeArray(0, 120, [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
                cells.resize(2);
                cells[0].kind = vnsim::BindCell::Kind::Integer;
                cells[0].integer = first + it;
                cells[1].kind = vnsim::BindCell::Kind::Text;
                cells[1].text = "run";
                cells[1].size = 3;
            }, progress);
            s->endArray();
        };
        arrayInsert(100);
        s->commit();
        arrayInsert(300);
        for (const char *sql : {"UPDATE t SET v = 'lost' WHERE id = 1", "DELETE FROM t WHERE id = 2",
                                "INSERT INTO t VALUES (3, 'lost')", "DELETE FROM t WHERE id = 1"})
            s->prepare(sql)->execute({});
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto inst = vnsim::Instance::open(alias);
    auto s = vnsim::Session::logon(inst, "crash", "x");
    EXPECT_EQ(query(*s, "SELECT id, v FROM t WHERE id < 100 ORDER BY id"), (Rows{{"1", "kept"}, {"2", "committed"}}));
    EXPECT_EQ(query(*s, "SELECT count(*), min(id), max(id), min(v), max(v) FROM t WHERE id >= 100"),
              (Rows{{"120", "100", "219", "run", "run"}}));
    s->end();
    s.reset();
    inst.reset();
    vnsim::Instance::closeAll();
    for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
}

} // namespace

#include "transfer_workload.h"

namespace {

// 16 sessions making transfers between 100 accounts: no money is made or
// lost, every commit is in the log, and every balance is what the log says
// it moved. The suite runs 250 transfers a session to stay quick;
// VN_STRESS_TRANSFERS=2000 runs the full load (about 40 s).
TEST_F(RowLockTest, SixteenSessionTransferStress)
{
    const char *env = std::getenv("VN_STRESS_TRANSFERS");
    const int perSession = env ? std::atoi(env) : 250;
    exec(*a_, "DROP TABLE acct PURGE");
    createAccounts(*a_, 100);
    TransferStats stats;
    runTransfers(inst_, "scott", "tiger", 16, perSession, 100, stats);
    EXPECT_EQ(stats.failures.load(), 0) << stats.firstFailure;
    EXPECT_EQ(stats.committed.load(), 16 * perSession);
    EXPECT_EQ(query(*c_, "SELECT SUM(bal), COUNT(*) FROM acct"), (Rows{{"100000", "100"}}));
    const std::string total = std::to_string(16 * perSession);
    EXPECT_EQ(query(*c_, "SELECT COUNT(*), COUNT(DISTINCT sid || '/' || seq) FROM xfer_log"),
              (Rows{{total, total}}));
    EXPECT_EQ(query(*c_, "SELECT COUNT(*) FROM acct a WHERE a.bal <> 1000 - "
                         "NVL((SELECT SUM(amt) FROM xfer_log WHERE src = a.id), 0) + "
                         "NVL((SELECT SUM(amt) FROM xfer_log WHERE dst = a.id), 0)"),
              (Rows{{"0"}}));
}

} // namespace
