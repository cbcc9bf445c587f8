// The locks SELECT FOR UPDATE and LOCK TABLE take hold against another
// process on the same database file (sim_txn_peer), as the rows a DML
// statement changed do: NOWAIT fails ORA-00054, WAIT n ORA-30006, SKIP
// LOCKED leaves the rows out, a writer waits until the holder's transaction
// ends, and a rollback to a savepoint gives back what was taken after it.
#include "peer_process.h"
#include "sim_fixture.h"

#include <chrono>
#include <future>

using namespace vnsimtest;

namespace {

// What the peer holds of ACCT while this process asks for row 1 FOR UPDATE.
struct PeerHoldCase {
    const char *what;
    const char *answer;  // the peer's answer to it
    bool wholeTable;     // the other rows are held too
};

TEST_F(TwoProcessTest, ForUpdateMeetsTheOtherProcessesLocks)
{
    const PeerHoldCase cases[] = {
        {"UPDATE acct SET bal = 7 WHERE id = 1", "ok 1", false},
        {"DELETE FROM acct WHERE id = 1", "ok 1", false},
        {"SELECT id FROM acct WHERE id = 1 FOR UPDATE", "ok 0", false},
        {"LOCK TABLE acct IN EXCLUSIVE MODE", "ok 0", true},
    };
    Peer peer(dir_, alias_);
    for (const PeerHoldCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(peer.ask(std::string("exec ") + c.what), c.answer);
        EXPECT_EQ(errorOf(*a_, "SELECT id, bal FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
        EXPECT_EQ(errorOf(*a_, "SELECT id, bal FROM acct WHERE id = 1 FOR UPDATE WAIT 1"), 30006);
        if (c.wholeTable) {
            EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), 54);
        } else {
            EXPECT_EQ(query(*a_, "SELECT id FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), (Rows{{"2"}}));
            EXPECT_EQ(query(*a_, "SELECT id FROM acct ORDER BY id FOR UPDATE SKIP LOCKED"), (Rows{{"2"}, {"3"}}));
            // What this process took is now its own against the peer.
            EXPECT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), "ORA-00054");
            EXPECT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 3 FOR UPDATE WAIT 1"), "ORA-30006");
        }
        a_->rollback();
        ASSERT_EQ(peer.ask("rollback"), "ok");
        // Gone with the peer's rollback.
        EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), (Rows{{"1", "100"}}));
        EXPECT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), "ORA-00054");
        a_->rollback();
        ASSERT_EQ(peer.ask("rollback"), "ok");
    }
    EXPECT_EQ(rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$undo\") + (SELECT COUNT(*) FROM \"vn$txnlock\")"),
              Rows{{"0"}});
}

// A row one process selected FOR UPDATE: the other's UPDATE of it waits
// until the holder's transaction ends, then changes the row as the holder
// left it.
TEST_F(TwoProcessTest, UpdateWaitsForTheOtherProcessesRowLockedForUpdate)
{
    struct WaitEnd {
        const char *how; // commit, rollback, kill
        const char *bal; // row 1 afterwards
    };
    for (const WaitEnd &end : {WaitEnd{"commit", "107"}, WaitEnd{"rollback", "200"}, WaitEnd{"kill", "200"}}) {
        SCOPED_TRACE(end.how);
        exec(*a_, "UPDATE acct SET bal = 100 WHERE id = 1");
        a_->commit();
        Peer peer(dir_, alias_);
        ASSERT_EQ(peer.ask("query SELECT id, bal FROM acct WHERE id = 1 FOR UPDATE"), "1,100;");
        auto waiting =
            std::async(std::launch::async, [&] { return exec(*a_, "UPDATE acct SET bal = bal + 100 WHERE id = 1"); });
        ASSERT_TRUE(awaitWaiter());
        // The holder changes its row meanwhile; the waiter is still waiting.
        EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 7 WHERE id = 1"), "ok 1");
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        if (std::string(end.how) == "kill")
            peer.kill9();
        else
            EXPECT_EQ(peer.ask(end.how), "ok");
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(waiting.get(), 1u);
        a_->commit();
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{end.bal}}));
    }
}

// And the other way round: this process holds the row FOR UPDATE.
TEST_F(TwoProcessTest, OtherProcessWaitsForThisProcessesRowLockedForUpdate)
{
    EXPECT_EQ(query(*a_, "SELECT id FROM acct WHERE id = 1 FOR UPDATE"), (Rows{{"1"}}));
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), "ORA-00054");
    // Readers never wait and see the committed row.
    EXPECT_EQ(peer.ask("query SELECT bal FROM acct WHERE id = 1"), "100;");
    peer.send("exec UPDATE acct SET bal = bal + 100 WHERE id = 1");
    ASSERT_TRUE(awaitWaiter());
    exec(*a_, "UPDATE acct SET bal = 7 WHERE id = 1");
    a_->commit();
    EXPECT_EQ(peer.answer(), "ok 1");
    EXPECT_EQ(peer.ask("commit"), "ok");
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"107"}}));
}

// LOCK TABLE in the peer, then in this process with NOWAIT: Oracle's
// compatibility of the modes.
TEST_F(TwoProcessTest, TableLockModesOfTwoProcessesFollowTheCompatibilityMatrix)
{
    const char *modes[] = {"ROW SHARE", "ROW EXCLUSIVE", "SHARE", "SHARE ROW EXCLUSIVE", "EXCLUSIVE"};
    // Rows: held; columns: asked for.
    const bool compatible[5][5] = {
        {true, true, true, true, false},     // RS
        {true, true, false, false, false},   // RX
        {true, false, true, false, false},   // S
        {true, false, false, false, false},  // SRX
        {false, false, false, false, false}, // X
    };
    Peer peer(dir_, alias_);
    for (int held = 0; held < 5; ++held)
        for (int wanted = 0; wanted < 5; ++wanted) {
            SCOPED_TRACE(std::string(modes[held]) + " held, " + modes[wanted] + " asked for");
            ASSERT_EQ(peer.ask(std::string("exec LOCK TABLE acct IN ") + modes[held] + " MODE"), "ok 0");
            EXPECT_EQ(errorOf(*a_, std::string("LOCK TABLE acct IN ") + modes[wanted] + " MODE NOWAIT"),
                      compatible[held][wanted] ? 0 : 54);
            a_->rollback();
            ASSERT_EQ(peer.ask("rollback"), "ok");
        }
    // An uncommitted change holds its table in row-exclusive mode.
    exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 3");
    EXPECT_EQ(peer.ask("exec LOCK TABLE acct IN SHARE MODE NOWAIT"), "ORA-00054");
    EXPECT_EQ(peer.ask("exec LOCK TABLE acct IN ROW EXCLUSIVE MODE NOWAIT"), "ok 0");
    EXPECT_EQ(peer.ask("exec LOCK TABLE acct IN EXCLUSIVE MODE WAIT 1"), "ORA-30006");
    a_->rollback();
    EXPECT_EQ(peer.ask("exec LOCK TABLE acct IN EXCLUSIVE MODE NOWAIT"), "ok 0");
    EXPECT_EQ(peer.ask("rollback"), "ok");
}

// DML waits for another process's share lock on its table; DDL fails at once.
TEST_F(TwoProcessTest, TableLockOfTheOtherProcessHoldsDmlAndDdlOff)
{
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec LOCK TABLE acct IN SHARE MODE"), "ok 0");
    EXPECT_EQ(errorOf(*a_, "ALTER TABLE acct ADD (note VARCHAR2(10))"), 54);
    EXPECT_EQ(errorOf(*a_, "DROP TABLE acct"), 54);
    auto b = vnsim::Session::logon(inst_, "scott", "tiger");
    auto waiting = std::async(std::launch::async, [&] { return exec(*b, "INSERT INTO acct VALUES (4, 400)"); });
    ASSERT_TRUE(awaitWaiter());
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM acct"), "3;");
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    EXPECT_EQ(peer.ask("commit"), "ok");
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 1u);
    b->commit();
    EXPECT_EQ(peer.ask("query SELECT COUNT(*) FROM acct"), "4;");
    // The DDL goes through once no one holds the table.
    EXPECT_EQ(errorOf(*a_, "ALTER TABLE acct ADD (note VARCHAR2(10))"), 0);
}

// ROLLBACK TO SAVEPOINT gives back the row and table locks taken after it
// while the transaction goes on holding the earlier ones.
TEST_F(TwoProcessTest, RollbackToSavepointGivesTheOtherProcessTheLaterLocks)
{
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE"), "ok 0");
    ASSERT_EQ(peer.ask("exec SAVEPOINT s1"), "ok 0");
    ASSERT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 2 FOR UPDATE"), "ok 0");
    ASSERT_EQ(peer.ask("exec LOCK TABLE acct IN SHARE MODE"), "ok 0");
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), 54);
    EXPECT_EQ(errorOf(*a_, "LOCK TABLE acct IN ROW EXCLUSIVE MODE NOWAIT"), 54);
    ASSERT_EQ(peer.ask("exec ROLLBACK TO SAVEPOINT s1"), "ok 0");
    EXPECT_EQ(query(*a_, "SELECT id FROM acct WHERE id = 2 FOR UPDATE NOWAIT"), (Rows{{"2"}}));
    EXPECT_EQ(errorOf(*a_, "LOCK TABLE acct IN ROW EXCLUSIVE MODE NOWAIT"), 0);
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), 54);
    a_->rollback();
    EXPECT_EQ(peer.ask("rollback"), "ok");
}

// Two processes each holding a row FOR UPDATE and asking for the other's:
// the wait that closes the cycle fails ORA-00060, and its rollback lets
// the other go on.
TEST_F(TwoProcessTest, ForUpdateCycleThroughBothProcessesFailsOneWait)
{
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 2 FOR UPDATE"), "ok 0");
    EXPECT_EQ(query(*a_, "SELECT id FROM acct WHERE id = 1 FOR UPDATE"), (Rows{{"1"}}));
    peer.send("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE");
    ASSERT_TRUE(awaitWaiter());
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct WHERE id = 2 FOR UPDATE"), 60);
    a_->rollback();
    EXPECT_EQ(peer.answer(), "ok 0");
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 0 WHERE id IN (1, 2)"), "ok 2");
    EXPECT_EQ(peer.ask("commit"), "ok");
    EXPECT_EQ(query(*a_, "SELECT SUM(bal) FROM acct"), (Rows{{"300"}}));
}

// A table held in exclusive mode (a re-creation's guard) and then dropped
// by its holder, its copy renamed into its place: the other process's
// writer, waiting for the holder, waits through the drop, never slipping in
// between the holder's implicit commit and its DROP. It then writes the
// copy, or finds the name gone while the copy is still on its way; what it
// commits is never in the dropped table, and the DROP never meets it.
TEST_F(TwoProcessTest, AWriterWaitingForAHeldTableNeverWritesTheOneItsHolderDrops)
{
    Peer peer(dir_, alias_);
    exec(*a_, "ALTER SESSION SET RECYCLEBIN = OFF");
    int wroteTheCopy = 0;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        auto holder = vnsim::Session::logon(inst_, "scott", "tiger");
        exec(*holder, "LOCK TABLE acct IN EXCLUSIVE MODE NOWAIT");
        exec(*a_, "CREATE TABLE acct2 (id NUMBER PRIMARY KEY, bal NUMBER)");
        // Its update and commit in one go: a writer that slipped in would
        // commit before the DROP could meet it.
        peer.send("loop 1 UPDATE acct SET bal = 7 WHERE id = 1");
        ASSERT_TRUE(awaitWaiter());
        exec(*a_, "INSERT INTO acct2 SELECT * FROM acct");
        a_->commit();
        EXPECT_EQ(errorOf(*holder, "DROP TABLE acct PURGE"), 0);
        EXPECT_EQ(errorOf(*a_, "ALTER TABLE acct2 RENAME TO acct"), 0);
        const std::string wrote = peer.answer();
        const Rows now = query(*a_, "SELECT bal FROM acct WHERE id = 1");
        if (wrote == "done 1") {
            EXPECT_EQ(now, (Rows{{"7"}}));
            ++wroteTheCopy;
        } else {
            EXPECT_EQ(wrote.substr(0, 9), "ORA-00942") << wrote;
            EXPECT_EQ(now, (Rows{{"100"}}));
        }
        exec(*a_, "UPDATE acct SET bal = 100 WHERE id = 1");
        a_->commit();
    }
    RecordProperty("wrote the copy", wroteTheCopy);
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$txnlock\""), Rows{{"0"}});
}

// A process that dies holding locks leaves none behind.
TEST_F(TwoProcessTest, LocksOfAProcessThatDiedAreGone)
{
    {
        Peer peer(dir_, alias_);
        ASSERT_EQ(peer.ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE"), "ok 0");
        ASSERT_EQ(peer.ask("exec LOCK TABLE acct IN EXCLUSIVE MODE"), "ok 0");
        peer.kill9();
    }
    EXPECT_EQ(errorOf(*a_, "LOCK TABLE acct IN EXCLUSIVE MODE NOWAIT"), 0);
    EXPECT_EQ(query(*a_, "SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), (Rows{{"1"}}));
    a_->rollback();
}

} // namespace
