// The rarer ways a transaction begins, goes on and ends, while another
// session works in another process on the same database file or on a thread
// of this one, and a third session reads what they left:
// - a READ ONLY transaction that locked a table ends at its COMMIT: later
//   statements read the latest commits and may write;
// - a failed statement, a PL/SQL block among them, rolls back only itself:
//   a READ ONLY or SERIALIZABLE transaction keeps its mode and snapshot;
// - a serializable transaction does not see rows inserted after its
//   snapshot, so its UPDATE and DELETE pass over them;
// - DDL commits the session's work before it asks for its table, so a DDL
//   refused with ORA-00054 leaves that work committed;
// - a session killed while it waits learns of it once; its next calls
//   find it gone (ORA-01012).
#include "session_peer.h"
#include "sim_fixture.h"

#include <chrono>
#include <future>

using namespace vnsimtest;

namespace
{

class TransactionModesTest : public PeerModeTest
{
protected:
    Rows balances(vnsim::Session &s) { return query(s, "SELECT id, bal FROM acct ORDER BY id"); }
    // The other session changes row 1 and commits.
    void otherCommitsRow1(PeerLink &other, const char *bal)
    {
        ASSERT_EQ(other.ask(std::string("exec UPDATE acct SET bal = ") + bal + " WHERE id = 1"),
                  "ok 1");
        ASSERT_EQ(other.ask("commit"), "ok");
    }
};

// How the READ ONLY transaction that locked the table goes before it ends.
struct ReadOnlyLockCase {
    const char *name;
    bool readFirst; // a query before the LOCK TABLE (its snapshot taken)
    const char *end;
};

TEST_P(TransactionModesTest, ReadOnlyTransactionThatLockedATableEndsAtItsCommit)
{
    const ReadOnlyLockCase cases[] = {
        {"lock, commit", false, "commit"},
        {"query, lock, commit", true, "commit"},
        {"lock, rollback", false, "rollback"},
    };
    int bal = 100;
    for (const ReadOnlyLockCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto other = otherSession();
        exec(*a_, "SET TRANSACTION READ ONLY");
        if (c.readFirst) {
            EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"),
                      (Rows{{std::to_string(bal)}}));
        }
        exec(*a_, "LOCK TABLE acct IN ROW SHARE MODE");
        // The lock holds against the other session as long as the transaction.
        EXPECT_EQ(other->ask("exec LOCK TABLE acct IN EXCLUSIVE MODE NOWAIT"), "ORA-00054");
        EXPECT_EQ(errorOf(*a_, "INSERT INTO acct VALUES (9, 9)"), 1456);
        if (std::string(c.end) == "commit")
            a_->commit();
        else
            a_->rollback();
        EXPECT_EQ(other->ask("exec LOCK TABLE acct IN EXCLUSIVE MODE NOWAIT"), "ok 0");
        ASSERT_EQ(other->ask("rollback"), "ok");
        // The transaction is over: the next statements read the latest
        // commits, again after each further commit, and write.
        bal += 10;
        otherCommitsRow1(*other, std::to_string(bal).c_str());
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{std::to_string(bal)}}));
        bal += 10;
        otherCommitsRow1(*other, std::to_string(bal).c_str());
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{std::to_string(bal)}}));
        auto update = std::async(std::launch::async, [&] {
            return errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
        });
        if (update.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the UPDATE never answered";
            a_->cancel();
        }
        EXPECT_EQ(update.get(), 0);
        a_->commit();
        ++bal;
        EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 1"), (Rows{{std::to_string(bal)}}));
    }
}

// A statement that fails inside a transaction of each mode.
struct FailingStatement {
    const char *sql;
    int error;
};

const FailingStatement kFailingInReadOnly[] = {
    {"BEGIN INSERT INTO acct VALUES (9, 9); END;", 1456},
    {"BEGIN RAISE_APPLICATION_ERROR(-20001, 'refused'); END;", 20001},
    {"DECLARE b NUMBER; BEGIN SELECT bal INTO b FROM acct WHERE id = 99; END;", 1403},
    {"INSERT INTO acct VALUES (9, 9)", 1456},
    {"SELECT bal / 0 FROM acct", 1476},
    {"SELECT nosuch FROM acct", 904},
};

TEST_P(TransactionModesTest, FailedStatementLeavesAReadOnlyTransactionAsItWas)
{
    auto other = otherSession();
    int bal = 100;
    for (const FailingStatement &f : kFailingInReadOnly) {
        SCOPED_TRACE(f.sql);
        exec(*a_, "SET TRANSACTION READ ONLY");
        const Rows seen = balances(*a_);
        bal += 10;
        otherCommitsRow1(*other, std::to_string(bal).c_str());
        EXPECT_EQ(errorOf(*a_, f.sql), f.error);
        // Still read only, still reading its snapshot.
        EXPECT_EQ(balances(*a_), seen);
        EXPECT_EQ(errorOf(*a_, "INSERT INTO acct VALUES (9, 9)"), 1456);
        EXPECT_EQ(errorOf(*a_, "SET TRANSACTION READ ONLY"), 1453);
        a_->commit();
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{std::to_string(bal)}}));
    }
    EXPECT_EQ(readBack("SELECT COUNT(*), SUM(bal) FROM acct"),
              (Rows{{"3", std::to_string(bal + 500)}}));
}

const FailingStatement kFailingInSerializable[] = {
    {"BEGIN UPDATE acct SET bal = 0 WHERE id = 3; RAISE_APPLICATION_ERROR(-20001, 'refused'); END;",
     20001},
    {"DECLARE b NUMBER; BEGIN UPDATE acct SET bal = 0 WHERE id = 3; SELECT bal INTO b FROM acct "
     "WHERE id = 99; "
     "END;",
     1403},
    {"BEGIN UPDATE acct SET bal = 0 WHERE id = 3; INSERT INTO acct VALUES (2, 0); END;", 1},
    {"INSERT INTO acct VALUES (2, 0)", 1},
    {"UPDATE acct SET bal = bal / 0 WHERE id = 3", 1476},
    {"SELECT bal / 0 FROM acct", 1476},
};

TEST_P(TransactionModesTest, FailedStatementLeavesASerializableTransactionAsItWas)
{
    auto other = otherSession();
    int bal = 100, mine = 200;
    for (const bool ownWork : {false, true}) {
        for (const FailingStatement &f : kFailingInSerializable) {
            SCOPED_TRACE(std::string(ownWork ? "after its own UPDATE: " : "after a query: ") + f.sql);
            exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
            const std::string before = std::to_string(bal);
            EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{before}}));
            bal += 10;
            otherCommitsRow1(*other, std::to_string(bal).c_str());
            // Work of its own before the failure stays.
            if (ownWork) {
                EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2"), 1u);
                ++mine;
            }
            EXPECT_EQ(errorOf(*a_, f.sql), f.error);
            EXPECT_EQ(balances(*a_), (Rows{{"1", before}, {"2", std::to_string(mine)}, {"3", "300"}}));
            // Still serializable: the row changed since its start is refused.
            EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE id = 1"), 8177);
            a_->commit();
            EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
                      (Rows{{"1", std::to_string(bal)}, {"2", std::to_string(mine)}, {"3", "300"}}));
        }
    }
}

// The same at the session's level: each transaction serializable from its
// first statement, a failing block the first one.
TEST_P(TransactionModesTest, FailedBlockLeavesTheSessionsSerializableTransactionAsItWas)
{
    auto other = otherSession();
    exec(*a_, "ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE");
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
    otherCommitsRow1(*other, "150");
    EXPECT_EQ(errorOf(*a_, "BEGIN UPDATE acct SET bal = 0 WHERE id = 3; "
                           "RAISE_APPLICATION_ERROR(-20001, 'x'); END;"),
              20001);
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE id = 1"), 8177);
    a_->commit();
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "150"}, {"2", "200"}, {"3", "300"}}));
}

// Rows another transaction inserted after the snapshot are not the
// serializable transaction's to change: its statements pass over them.
TEST_P(TransactionModesTest, SerializableTransactionPassesOverRowsInsertedSinceItsStart)
{
    struct Case {
        const char *sql;
        uint64_t rows;
    };
    const Case cases[] = {
        {"UPDATE acct SET bal = 0 WHERE id = 4", 0},
        {"DELETE FROM acct WHERE id = 4", 0},
        {"UPDATE acct SET bal = bal + 1 WHERE id >= 3", 1},
        {"MERGE INTO acct t USING (SELECT 4 AS id FROM dual) s ON (t.id = s.id) WHEN MATCHED THEN "
         "UPDATE SET bal = 0",
         0},
        {"BEGIN UPDATE acct SET bal = 0 WHERE id = 4; DELETE FROM acct WHERE id = 4; END;", 0},
    };
    auto other = otherSession();
    int next = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        exec(*a_, "DELETE FROM acct WHERE id >= 4");
        exec(*a_, "UPDATE acct SET bal = 300 WHERE id = 3");
        a_->commit();
        exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
        ASSERT_EQ(other->ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
        ASSERT_EQ(other->ask("commit"), "ok");
        if (std::string(c.sql).rfind("BEGIN", 0) == 0) {
            EXPECT_EQ(errorOf(*a_, c.sql), 0);
        } else {
            EXPECT_EQ(exec(*a_, c.sql), c.rows);
        }
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct WHERE id = 4"), (Rows{{"0"}}));
        // A row its snapshot has, changed since, is still refused.
        otherCommitsRow1(*other, std::to_string(100 + next++).c_str());
        EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE id = 1"), 8177);
        a_->commit();
        EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 4"), (Rows{{"400"}}));
        EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 3"), (Rows{{c.rows ? "301" : "300"}}));
    }
    EXPECT_EQ(rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$snapshots\") + (SELECT COUNT(*) "
                             "FROM \"vn$history\")"),
              (Rows{{"0"}}));
}

// A serializable MERGE matches its source against the snapshot, not
// against the rows as they stand: a row inserted since is not matched (the
// insert's key meets it), a row deleted since is matched (and changing it
// fails as an UPDATE of it would), and an insert-only MERGE leaves a row
// the snapshot has alone even though it is gone now.
TEST_P(TransactionModesTest, SerializableMergeMatchesAgainstItsSnapshot)
{
    struct Case {
        int sourceId;
        bool update; // WHEN MATCHED THEN UPDATE
        int error;
        uint64_t rows;
        Rows after;
    };
    const Case cases[] = {
        {4, true, 1, 0, {{"1", "100"}, {"2", "200"}, {"4", "400"}}},
        {3, true, 8177, 0, {{"1", "100"}, {"2", "200"}, {"4", "400"}}},
        {3, false, 0, 0, {{"1", "100"}, {"2", "200"}, {"4", "400"}}},
        {2, true, 0, 1, {{"1", "100"}, {"2", "-1"}, {"4", "400"}}},
        {5, true, 0, 1, {{"1", "100"}, {"2", "200"}, {"4", "400"}, {"5", "-2"}}},
    };
    auto other = otherSession();
    for (const Case &c : cases) {
        const std::string sql = "MERGE INTO acct t USING (SELECT " + std::to_string(c.sourceId) +
                                " AS id FROM dual) s ON (t.id = s.id) " +
                                (c.update ? "WHEN MATCHED THEN UPDATE SET bal = -1 " : "") +
                                "WHEN NOT MATCHED THEN INSERT VALUES (s.id, -2)";
        SCOPED_TRACE(sql);
        exec(*a_, "DELETE FROM acct");
        exec(*a_, "INSERT INTO acct SELECT level, level * 100 FROM dual CONNECT BY level <= 3");
        a_->commit();
        exec(*a_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
        ASSERT_EQ(other->ask("exec INSERT INTO acct VALUES (4, 400)"), "ok 1");
        ASSERT_EQ(other->ask("exec DELETE FROM acct WHERE id = 3"), "ok 1");
        ASSERT_EQ(other->ask("commit"), "ok");
        if (c.error) {
            EXPECT_EQ(errorOf(*a_, sql), c.error);
        } else {
            EXPECT_EQ(exec(*a_, sql), c.rows);
        }
        a_->commit();
        EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), c.after);
    }
}

// DDL on a table the other session holds: refused with ORA-00054, after
// committing what the session did before it.
TEST_P(TransactionModesTest, DdlRefusedForABusyTableHasCommittedTheWorkBeforeIt)
{
    exec(*a_, "CREATE TABLE busy_t (n NUMBER)");
    exec(*a_, "CREATE TABLE done_t (n NUMBER)");
    exec(*a_, "CREATE INDEX busy_n ON busy_t (n)");
    const char *ddls[] = {
        "DROP TABLE busy_t",
        "ALTER TABLE busy_t ADD (note VARCHAR2(10))",
        "TRUNCATE TABLE busy_t",
        "CREATE INDEX busy_i ON busy_t (n)",
        "DROP INDEX busy_n",
        "ALTER INDEX busy_n REBUILD",
    };
    auto other = otherSession();
    int n = 0;
    for (const char *ddl : ddls) {
        SCOPED_TRACE(ddl);
        ASSERT_EQ(other->ask("exec INSERT INTO busy_t VALUES (1)"), "ok 1");
        EXPECT_EQ(exec(*a_, "INSERT INTO done_t VALUES (" + std::to_string(++n) + ")"), 1u);
        EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1"), 1u);
        EXPECT_EQ(errorOf(*a_, ddl), 54);
        EXPECT_FALSE(a_->inTransaction());
        a_->rollback();
        EXPECT_EQ(readBack("SELECT COUNT(*), MAX(n) FROM done_t"),
                  (Rows{{std::to_string(n), std::to_string(n)}}));
        EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 1"), (Rows{{std::to_string(100 + n)}}));
        // The row the committed UPDATE changed is free for the other session.
        EXPECT_EQ(other->ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), "ok 0");
        ASSERT_EQ(other->ask("rollback"), "ok");
    }
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM busy_t"), (Rows{{"0"}}));
    // An online rebuild lets the writers go on: it is not refused.
    ASSERT_EQ(other->ask("exec INSERT INTO busy_t VALUES (1)"), "ok 1");
    exec(*a_, "ALTER INDEX busy_n REBUILD ONLINE");
    ASSERT_EQ(other->ask("rollback"), "ok");
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM user_indexes WHERE index_name = 'BUSY_N'"), (Rows{{"1"}}));
}

// A session killed while it waits for a row: the waiting statement fails
// ORA-00028, and each later call finds the session gone.
TEST_P(TransactionModesTest, SessionKilledWhileItWaitsLearnsOfItOnce)
{
    inst_->exec("SYS", "CREATE USER dba1 IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT DBA TO dba1");
    auto killer = vnsim::Session::logon(inst_, "dba1", "p");
    auto other = otherSession();
    // This session waits for the other's row, and the other way round.
    {
        ASSERT_EQ(other->ask("exec UPDATE acct SET bal = 7 WHERE id = 1"), "ok 1");
        EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 3"), 1u);
        auto waiting = std::async(std::launch::async, [&] {
            return errorOf(*a_, "UPDATE acct SET bal = 8 WHERE id = 1");
        });
        ASSERT_TRUE(awaitWaiter());
        exec(*killer, "ALTER SYSTEM KILL SESSION '" + std::to_string(a_->sid()) + "," +
                          std::to_string(a_->serial()) + "'");
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(waiting.get(), 28);
        for (const char *next : {"SELECT 1 FROM dual", "UPDATE acct SET bal = 9 WHERE id = 2"})
            EXPECT_EQ(errorOf(*a_, next), 1012) << next;
        EXPECT_THROW(a_->commit(), vnsim::OraError);
        ASSERT_EQ(other->ask("commit"), "ok");
    }
    a_ = vnsim::Session::logon(inst_, "scott", "tiger");
    {
        const std::string sid = other->ask("sid");
        EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = 5 WHERE id = 2"), 1u);
        other->send("exec UPDATE acct SET bal = 6 WHERE id = 2");
        ASSERT_TRUE(awaitWaiter());
        exec(*killer, "ALTER SYSTEM KILL SESSION '" + sid + "'");
        EXPECT_EQ(other->answer(), "ORA-00028");
        EXPECT_EQ(other->ask("query SELECT 1 FROM dual"), "ORA-01012");
        EXPECT_EQ(other->ask("commit"), "ORA-01012");
        a_->commit();
    }
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "7"}, {"2", "5"}, {"3", "300"}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, TransactionModesTest,
                         ::testing::Values(PeerMode::Process, PeerMode::Thread), peerModeName);

} // namespace
