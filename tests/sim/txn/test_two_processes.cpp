// Two processes on one database file: the second is sim_txn_peer, a session
// of its own driven through a pipe. What one process has not committed the
// other neither sees nor overwrites; a write waits for the other process's
// transaction to commit, roll back or die; a cycle of waits through both
// processes fails one statement with ORA-00060.
#include "peer_process.h"
#include "sim_fixture.h"
#include "transfer_workload.h"

#include <chrono>
#include <future>
#include <thread>

using namespace vnsimtest;

namespace {

TEST_F(TwoProcessTest, UncommittedWorkOfTheOtherProcessIsNotSeen)
{
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 0 WHERE id = 1"), "ok 1");
    EXPECT_EQ(peer.ask("exec INSERT INTO acct VALUES (9, 900)"), "ok 1");
    EXPECT_EQ(peer.ask("exec DELETE FROM acct WHERE id = 2"), "ok 1");
    const Rows committed{{"1", "100"}, {"2", "200"}, {"3", "300"}};
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), committed);
    EXPECT_EQ(query(*a_, "SELECT COUNT(*), SUM(bal) FROM acct"), (Rows{{"3", "600"}}));
    // And this process's own uncommitted work is the peer's to miss.
    exec(*a_, "UPDATE acct SET bal = 333 WHERE id = 3");
    EXPECT_EQ(peer.ask("query SELECT id, bal FROM acct ORDER BY id"), "1,0;3,300;9,900;");
    a_->commit();
    EXPECT_EQ(peer.ask("commit"), "ok");
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "0"}, {"3", "333"}, {"9", "900"}}));
}

// A file whose index of inserted runs is of the former kind (its condition
// calls a function, so that every INSERT of several undo records kept a
// journal of its own) gets the present one when a process opens it, and
// runs of inserted rows are still found by the other process.
TEST_F(TwoProcessTest, FormerIndexOfInsertedRunsIsReplacedAtOpen)
{
    a_.reset();
    inst_.reset();
    vnsim::Instance::closeAll();
    rawWrite(file_, "DROP INDEX \"vn$undo_inserts\"; CREATE INDEX \"vn$undo_runs\" ON \"vn$undo\"(tab, rid) WHERE "
                    "kind = 'I' AND typeof(img) = 'integer'");
    Peer peer(dir_, alias_);
    EXPECT_EQ(rawRows(file_, "SELECT name FROM sqlite_master WHERE name LIKE 'vn$undo%' ORDER BY name"),
              (Rows{{"vn$undo"}, {"vn$undo_inserts"}, {"vn$undo_packs"}, {"vn$undo_row"}}));
    EXPECT_EQ(peer.ask("exec INSERT INTO acct SELECT LEVEL + 10, LEVEL FROM dual CONNECT BY LEVEL <= 50"), "ok 50");
    inst_ = vnsim::Instance::open(alias_);
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
    // A row of the run is the other process's until it commits.
    inst_->setLockWait(100);
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE id = 30"), 4021);
    EXPECT_EQ(peer.ask("commit"), "ok");
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 30"), uint64_t(1));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"53"}}));
}

// A role the other process grants or revokes counts for a session here at
// once, though the session had used its privileges before.
// A file a process of the former kind left records in when it died (its
// records numbered one after another, an index by transaction, no slots):
// the next process to open it writes them back, and the file gets the
// present form, in which the transactions of two processes keep their
// records apart.
TEST_F(TwoProcessTest, FormerRecordsOfADeadProcessAreRecoveredAtOpen)
{
    const Rows committed{{"1", "100"}, {"2", "200"}, {"3", "300"}};
    {
        Peer peer(dir_, alias_);
        EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 0 WHERE id = 1"), "ok 1");
        EXPECT_EQ(peer.ask("exec INSERT INTO acct VALUES (9, 900)"), "ok 1");
        EXPECT_EQ(peer.ask("exec DELETE FROM acct WHERE id = 2"), "ok 1");
        EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = 7 WHERE id = 1"), "ok 1");
        a_.reset();
        inst_.reset();
        vnsim::Instance::closeAll();
        peer.kill9();
    }
    // Row 1's second update has a record of its own: its first one kept
    // only the column it changed.
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), Rows{{"4"}});
    rawWrite(file_, "UPDATE \"vn$undo\" SET id = seq; DROP TABLE \"vn$txnslot\"; CREATE INDEX \"vn$undo_txn\" ON "
                    "\"vn$undo\"(txn, seq)");
    inst_ = vnsim::Instance::open(alias_);
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), committed);
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), Rows{{"0"}});
    EXPECT_EQ(rawRows(file_, "SELECT name FROM sqlite_master WHERE name LIKE 'vn$undo%' OR name = 'vn$txnslot' "
                             "ORDER BY name"),
              (Rows{{"vn$txnslot"}, {"vn$undo"}, {"vn$undo_inserts"}, {"vn$undo_packs"}, {"vn$undo_row"}}));
    // Two transactions' records at once: the one that ends first takes
    // only its own along, and the other's still read and roll back.
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = bal + 1"), "ok 3");
    EXPECT_EQ(exec(*a_, "INSERT INTO acct VALUES (4, 400)"), 1u);
    EXPECT_EQ(exec(*a_, "DELETE FROM acct WHERE id = 4"), 1u);
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(DISTINCT txn), COUNT(DISTINCT id >> 40) FROM \"vn$undo\""),
              (Rows{{"2", "2"}}));
    a_->rollback();
    EXPECT_EQ(exec(*a_, "INSERT INTO acct VALUES (5, 500)"), 1u);
    a_->commit();
    EXPECT_EQ(peer.ask("query SELECT id, bal FROM acct ORDER BY id"), "1,101;2,201;3,301;5,500;");
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}, {"5", "500"}}));
    EXPECT_EQ(peer.ask("rollback"), "ok");
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}, {"5", "500"}}));
    EXPECT_EQ(rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$undo\") + (SELECT COUNT(*) FROM \"vn$txnslot\")"),
              Rows{{"0"}});
}

TEST_F(TwoProcessTest, RoleGrantsOfTheOtherProcessCountAtOnce)
{
    inst_->exec("SYS", "CREATE USER viewer IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT CREATE SESSION TO viewer");
    inst_->exec("SYS", "CREATE ROLE reader");
    inst_->exec("SYS", "GRANT SELECT ON scott.acct TO reader");
    inst_->exec("SYS", "GRANT GRANT ANY ROLE TO scott");
    auto viewer = vnsim::Session::logon(inst_, "viewer", "p");
    const std::string check = "SELECT COUNT(*) FROM scott.acct";
    Peer peer(dir_, alias_);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(errorOf(*viewer, check), 942);
    EXPECT_EQ(peer.ask("exec GRANT reader TO viewer"), "ok 0");
    EXPECT_EQ(query(*viewer, check), (Rows{{"3"}}));
    EXPECT_EQ(peer.ask("exec REVOKE reader FROM viewer"), "ok 0");
    EXPECT_EQ(errorOf(*viewer, check), 942);
}

// How the peer's transaction ends while this process waits for its row.
enum class End { Commit, Rollback, Kill };
void PrintTo(End e, std::ostream *os) { *os << (e == End::Commit ? "Commit" : e == End::Rollback ? "Rollback" : "Kill"); }

class TwoProcessWaitTest : public TwoProcessTest, public ::testing::WithParamInterface<End> {};

TEST_P(TwoProcessWaitTest, WriteWaitsForTheOtherProcessUntilItsTransactionEnds)
{
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = bal + 5 WHERE id = 1"), "ok 1");
    auto b = vnsim::Session::logon(inst_, "scott", "tiger");
    auto waiting = std::async(std::launch::async, [&] { return exec(*b, "UPDATE acct SET bal = bal + 1 WHERE id = 1"); });
    ASSERT_TRUE(awaitWaiter());
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Other rows are free meanwhile.
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2"), 1u);
    switch (GetParam()) {
    case End::Commit:
        EXPECT_EQ(peer.ask("commit"), "ok");
        break;
    case End::Rollback:
        EXPECT_EQ(peer.ask("rollback"), "ok");
        break;
    case End::Kill:
        peer.kill9();
        break;
    }
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 1u);
    b->commit();
    a_->commit();
    const std::string one = GetParam() == End::Commit ? "106" : "101";
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", one}, {"2", "201"}, {"3", "300"}}));
    EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), Rows{{"0"}});
}

INSTANTIATE_TEST_SUITE_P(Ends, TwoProcessWaitTest, ::testing::Values(End::Commit, End::Rollback, End::Kill),
                         [](const ::testing::TestParamInfo<End> &i) {
                             return i.param == End::Commit ? "Commit" : i.param == End::Rollback ? "Rollback" : "Kill";
                         });

TEST_F(TwoProcessTest, CycleThroughBothProcessesFailsTheWaitThatClosesIt)
{
    Peer peer(dir_, alias_);
    EXPECT_EQ(peer.ask("exec UPDATE acct SET bal = bal + 1 WHERE id = 2"), "ok 1");
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    peer.send("exec UPDATE acct SET bal = bal + 1 WHERE id = 1"); // waits for this process
    ASSERT_TRUE(awaitWaiter());
    std::string message;
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2", &message), 60) << message;
    // The victim's transaction stays open with what it did; its rollback
    // lets the peer go on.
    a_->rollback();
    EXPECT_EQ(peer.answer(), "ok 1");
    EXPECT_EQ(peer.ask("commit"), "ok");
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "101"}, {"2", "201"}, {"3", "300"}}));
}

// Both processes make transfers between the same accounts at once: none
// hangs, no money is made or lost, and every commit of both is in the log.
TEST_F(TwoProcessTest, TransfersFromTwoProcessesKeepEveryInvariant)
{
    exec(*a_, "DROP TABLE acct PURGE");
    createAccounts(*a_, 20);
    Peer peer(dir_, alias_);
    const int sessions = 4, each = 60;
    peer.send("transfers " + std::to_string(sessions) + " " + std::to_string(each) + " 20");
    TransferStats stats;
    runTransfers(inst_, "scott", "tiger", sessions, each, 20, stats, false, 100);
    EXPECT_EQ(stats.failures.load(), 0) << stats.firstFailure;
    EXPECT_EQ(peer.answer(), "done " + std::to_string(sessions * each) + " 0");
    const std::string total = std::to_string(2 * sessions * each);
    EXPECT_EQ(query(*a_, "SELECT SUM(bal), COUNT(*) FROM acct"), (Rows{{"20000", "20"}}));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*), COUNT(DISTINCT sid || '/' || seq) FROM xfer_log"), (Rows{{total, total}}));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct a WHERE a.bal <> 1000 - "
                         "NVL((SELECT SUM(amt) FROM xfer_log WHERE src = a.id), 0) + "
                         "NVL((SELECT SUM(amt) FROM xfer_log WHERE dst = a.id), 0)"),
              (Rows{{"0"}}));
}

} // namespace
