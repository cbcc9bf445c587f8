// Serializable transactions (SET TRANSACTION ISOLATION LEVEL SERIALIZABLE,
// ALTER SESSION SET ISOLATION_LEVEL) while another session commits, in
// another process on the same database file or on a thread of this one:
// the transaction reads the data as of its start plus its own changes, and
// changing or locking a row another transaction changed and committed
// after that start fails ORA-08177 (the statement alone: the transaction
// goes on). What the sessions left is read back through a third session,
// and the file keeps nothing for a snapshot once it ends.
#include "session_peer.h"
#include "sim_fixture.h"

#include <future>

using namespace vnsimtest;

namespace {

class SerializableTest : public PeerModeTest {
protected:
    Rows accounts(vnsim::Session &s) { return query(s, "SELECT id, bal FROM acct ORDER BY id"); }
    // What the file holds for snapshots: open ones and rows kept for them.
    Rows snapshotState()
    {
        return rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$snapshots\"), (SELECT COUNT(*) FROM \"vn$history\")");
    }
};

TEST_P(SerializableTest, TransactionReadsItsStartAndRefusesRowsCommittedSince)
{
    auto other = otherSession();
    exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
    const Rows start{{"1", "100"}, {"2", "200"}, {"3", "300"}};
    EXPECT_EQ(accounts(*a_), start);
    ASSERT_EQ(other->ask("exec UPDATE acct SET bal = 111 WHERE id = 1"), "ok 1");
    ASSERT_EQ(other->ask("commit"), "ok");
    ASSERT_EQ(other->ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
    ASSERT_EQ(other->ask("exec DELETE FROM acct WHERE id = 3"), "ok 1");
    ASSERT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(accounts(*a_), start);
    EXPECT_EQ(query(*a_, "SELECT COUNT(*), SUM(bal) FROM acct"), (Rows{{"3", "600"}}));
    // Its own changes it sees; rows no one changed since it may change.
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2"), 1u);
    EXPECT_EQ(exec(*a_, "INSERT INTO acct VALUES (5, 500)"), 1u);
    EXPECT_EQ(accounts(*a_), (Rows{{"1", "100"}, {"2", "201"}, {"3", "300"}, {"5", "500"}}));
    EXPECT_EQ(errorOf(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), 1453);
    // A row changed since, and one deleted since that its snapshot still has.
    std::string message;
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1", &message), 8177);
    EXPECT_EQ(message, "ORA-08177: can't serialize access for this transaction");
    EXPECT_EQ(errorOf(*a_, "DELETE FROM acct WHERE id = 3"), 8177);
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE bal >= 100"), 8177);
    // The failed statements undid themselves alone.
    EXPECT_EQ(accounts(*a_), (Rows{{"1", "100"}, {"2", "201"}, {"3", "300"}, {"5", "500"}}));
    a_->commit();
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "111"}, {"2", "201"}, {"4", "400"}, {"5", "500"}}));
    EXPECT_EQ(snapshotState(), (Rows{{"0", "0"}}));
}

// How the other transaction, which changed the row before the serializable
// one began, ends while the serializable one waits for the row.
struct WaitEndCase {
    const char *how;
    int error;        // of the serializable transaction's UPDATE
    const char *bal;  // row 1 at the end
};

TEST_P(SerializableTest, ChangeOfARowTheOtherHeldFailsWhenItCommitsAndProceedsWhenItRollsBack)
{
    for (const WaitEndCase &c : {WaitEndCase{"commit", 8177, "7"}, WaitEndCase{"rollback", 0, "101"}}) {
        SCOPED_TRACE(c.how);
        exec(*a_, "UPDATE acct SET bal = 100 WHERE id = 1");
        a_->commit();
        auto other = otherSession();
        ASSERT_EQ(other->ask("exec UPDATE acct SET bal = 7 WHERE id = 1"), "ok 1");
        exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
        auto waiting = std::async(std::launch::async, [&] { return errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"); });
        ASSERT_TRUE(awaitWaiter());
        ASSERT_EQ(other->ask(c.how), "ok");
        EXPECT_EQ(waiting.get(), c.error);
        a_->commit();
        EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 1"), (Rows{{c.bal}}));
        EXPECT_EQ(snapshotState(), (Rows{{"0", "0"}}));
    }
}

TEST_P(SerializableTest, SessionLevelTakesEachTransactionsSnapshotAtItsFirstStatement)
{
    auto other = otherSession();
    auto otherSets = [&](const char *bal) {
        ASSERT_EQ(other->ask(std::string("exec UPDATE acct SET bal = ") + bal + " WHERE id = 1"), "ok 1");
        ASSERT_EQ(other->ask("commit"), "ok");
    };
    const std::string one = "SELECT bal FROM acct WHERE id = 1";
    exec(*a_, "ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE");
    EXPECT_EQ(query(*a_, one), (Rows{{"100"}}));
    otherSets("150");
    EXPECT_EQ(query(*a_, one), (Rows{{"100"}}));
    a_->commit();
    // The next transaction starts with the next statement.
    EXPECT_EQ(query(*a_, one), (Rows{{"150"}}));
    otherSets("160");
    EXPECT_EQ(query(*a_, one), (Rows{{"150"}}));
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"), 8177);
    // A query's INSERT reads the snapshot too, through PL/SQL as well.
    exec(*a_, "CREATE TABLE seen (bal NUMBER)");
    EXPECT_EQ(query(*a_, one), (Rows{{"160"}}));
    otherSets("165");
    exec(*a_, "BEGIN INSERT INTO seen SELECT bal FROM acct WHERE id = 1; END;");
    a_->commit();
    EXPECT_EQ(readBack("SELECT bal FROM seen"), (Rows{{"160"}}));
    // READ COMMITTED again: each statement reads the latest commits.
    exec(*a_, "ALTER SESSION SET ISOLATION_LEVEL = READ COMMITTED");
    EXPECT_EQ(query(*a_, one), (Rows{{"165"}}));
    otherSets("170");
    EXPECT_EQ(query(*a_, one), (Rows{{"170"}}));
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"), 1u);
    a_->commit();
    EXPECT_EQ(readBack(one), (Rows{{"171"}}));
    EXPECT_NE(errorOf(*a_, "ALTER SESSION SET ISOLATION_LEVEL = REPEATABLE"), 0);
    EXPECT_EQ(snapshotState(), (Rows{{"0", "0"}}));
}

TEST_P(SerializableTest, ForUpdateOfARowCommittedSinceFails)
{
    auto other = otherSession();
    exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
    ASSERT_EQ(other->ask("exec UPDATE acct SET bal = 222 WHERE id = 2"), "ok 1");
    ASSERT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct WHERE id = 1 FOR UPDATE"), (Rows{{"1", "100"}}));
    EXPECT_EQ(errorOf(*a_, "SELECT id, bal FROM acct WHERE id = 2 FOR UPDATE"), 8177);
    EXPECT_EQ(errorOf(*a_, "SELECT id FROM acct ORDER BY id FOR UPDATE SKIP LOCKED"), 8177);
    // Row 1 stays locked by it; the failed statements left no lock.
    EXPECT_EQ(other->ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), "ORA-00054");
    EXPECT_EQ(other->ask("exec SELECT id FROM acct WHERE id IN (2, 3) FOR UPDATE NOWAIT"), "ok 0");
    ASSERT_EQ(other->ask("rollback"), "ok");
    a_->rollback();
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "100"}, {"2", "222"}, {"3", "300"}}));
    EXPECT_EQ(snapshotState(), (Rows{{"0", "0"}}));
}

// A LOB read through its locator is the snapshot's too, every character.
TEST_P(SerializableTest, LobReadThroughItsLocatorIsTheSnapshots)
{
    exec(*a_, "CREATE TABLE doc (id NUMBER PRIMARY KEY, body CLOB)");
    exec(*a_, "INSERT INTO doc VALUES (1, '日本語の本文 v1')");
    a_->commit();
    auto other = otherSession();
    exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM doc"), (Rows{{"1"}}));
    ASSERT_EQ(other->ask("exec UPDATE doc SET body = 'changed since' WHERE id = 1"), "ok 1");
    ASSERT_EQ(other->ask("commit"), "ok");
    auto st = a_->prepare("SELECT body FROM doc WHERE id = 1");
    st->execute({});
    std::vector<vnsim::Value> row;
    ASSERT_TRUE(st->fetch(row));
    ASSERT_EQ(row[0].kind, vnsim::ValueKind::Lob);
    EXPECT_EQ(a_->lobRead(row[0].lob, 1, 100), "日本語の本文 v1");
    a_->commit();
    EXPECT_EQ(a_->lobRead(row[0].lob, 1, 100), "changed since");
}

// A table DDL changed since the start is refused (ORA-01466) rather than
// read as it was; other tables read on.
TEST_P(SerializableTest, TableChangedByDdlSinceItsStartIsRefused)
{
    exec(*a_, "CREATE TABLE kept (id NUMBER)");
    exec(*a_, "INSERT INTO kept VALUES (1)");
    a_->commit();
    auto other = otherSession();
    for (const char *ddl : {"ALTER TABLE acct ADD (note VARCHAR2(10))", "TRUNCATE TABLE acct"}) {
        SCOPED_TRACE(ddl);
        exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
        ASSERT_EQ(other->ask(std::string("exec ") + ddl), "ok 0");
        std::string message;
        EXPECT_EQ(errorOf(*a_, "SELECT COUNT(*) FROM acct", &message), 1466);
        EXPECT_EQ(message, "ORA-01466: unable to read data - table definition has changed");
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM kept"), (Rows{{"1"}}));
        a_->commit();
    }
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"0"}}));
    EXPECT_EQ(snapshotState(), (Rows{{"0", "0"}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, SerializableTest, ::testing::Values(PeerMode::Process, PeerMode::Thread),
                         peerModeName);

// Under serialised writers a serializable transaction holds the database
// from its first statement: no one else writes until it ends.
TEST_F(SimTest, SerialisedWritersHoldTheDatabaseFromTheSerializableStart)
{
    inst_->setRowLocking(false);
    inst_->setLockWait(200);
    auto a = scott(), b = scott();
    exec(*a, "CREATE TABLE acct (id NUMBER PRIMARY KEY, bal NUMBER)");
    exec(*a, "INSERT INTO acct VALUES (1, 100)");
    a->commit();
    for (const char *begin : {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE"}) {
        SCOPED_TRACE(begin);
        exec(*a, begin);
        EXPECT_EQ(query(*a, "SELECT bal FROM acct"), (Rows{{"100"}}));
        EXPECT_EQ(errorOf(*b, "UPDATE acct SET bal = 5 WHERE id = 1"), 4021);
        a->commit();
        EXPECT_EQ(exec(*b, "UPDATE acct SET bal = 100 WHERE id = 1"), 1u);
        b->commit();
    }
}

// Rows are kept for another process's snapshot while it is open, and go
// with its end, whether it commits or its process dies.
TEST_F(TwoProcessTest, RowsKeptForAnotherProcessesSnapshotGoWhenItEnds)
{
    auto keptRows = [&] { return rawRows(file_, "SELECT COUNT(*) FROM \"vn$history\""); };
    for (const char *end : {"commit", "kill"}) {
        SCOPED_TRACE(end);
        Peer peer(dir_, alias_);
        ASSERT_EQ(peer.ask("exec SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), "ok 0");
        ASSERT_EQ(peer.ask("query SELECT SUM(bal) FROM acct"), "600;");
        exec(*a_, "UPDATE acct SET bal = bal + 1");
        a_->commit();
        EXPECT_EQ(keptRows(), (Rows{{"3"}}));
        EXPECT_EQ(peer.ask("query SELECT SUM(bal) FROM acct"), "600;");
        if (std::string(end) == "commit")
            ASSERT_EQ(peer.ask("commit"), "ok");
        else
            peer.kill9();
        // The next commit finds no one to keep rows for.
        exec(*a_, "UPDATE acct SET bal = bal - 1");
        a_->commit();
        EXPECT_EQ(keptRows(), (Rows{{"0"}}));
        EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$snapshots\""), (Rows{{"0"}}));
    }
    EXPECT_EQ(query(*a_, "SELECT SUM(bal) FROM acct"), (Rows{{"600"}}));
}

// A commit that keeps the rows it changed for another process's snapshot
// does so row by row once: its work grows with the rows (four times the
// rows, about four times the pages read; a look through all the
// transaction's records for each row made it sixteen). The snapshot still
// reads its start, and a third session reads the commits.
TEST_F(TwoProcessTest, CommitKeepingRowsForASnapshotGrowsWithTheRows)
{
    const int rows = 1000;
    exec(*a_, "CREATE TABLE sc (id NUMBER PRIMARY KEY, v NUMBER)");
    exec(*a_, "INSERT INTO sc SELECT LEVEL, 0 FROM dual CONNECT BY LEVEL <= " + std::to_string(4 * rows));
    a_->commit();
    Peer peer(dir_, alias_);
    ASSERT_EQ(peer.ask("exec SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), "ok 0");
    ASSERT_EQ(peer.ask("query SELECT SUM(v) FROM sc"), "0;");
    // Every row kept once already: each measured commit then puts its rows
    // among kept ones, not at the end of an empty index, where the first
    // would go faster than any later one.
    exec(*a_, "UPDATE sc SET v = v");
    a_->commit();
    std::vector<int> pages;
    for (int n : {rows, 4 * rows}) {
        EXPECT_EQ(exec(*a_, "UPDATE sc SET v = v + 1 WHERE id <= " + std::to_string(n)), uint64_t(n));
        pages.push_back(pagesRead(*a_, [&] { a_->commit(); }));
    }
    EXPECT_LT(pages[1], 8 * pages[0]) << pages[0] << " pages for " << rows << " rows, " << pages[1] << " for "
                                      << 4 * rows;
    EXPECT_EQ(peer.ask("query SELECT SUM(v) FROM sc"), "0;");
    auto third = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*third, "SELECT SUM(v) FROM sc"), (Rows{{std::to_string(5 * rows)}}));
    third->end();
    ASSERT_EQ(peer.ask("commit"), "ok");
}

} // namespace
