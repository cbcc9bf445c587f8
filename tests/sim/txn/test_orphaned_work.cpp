// A session that ends while the disk refuses its rollback's writes: its
// transaction keeps its rows, others read them as they were, and a session
// that meets one of them takes the work back once there is room, then goes
// on; a third session reads the outcome.
#include "engine/instance/diskwrites.h"
#include "peer_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vnsimtest
{
namespace
{

class OrphanedWorkTest : public TwoProcessTest
{
protected:
    void TearDown() override
    {
        vnsim::refuseFileGrowth(false);
        TwoProcessTest::TearDown();
    }
    Rows readBack(const std::string &sql)
    {
        auto third = vnsim::Session::logon(inst_, "scott", "tiger");
        Rows out = query(*third, sql);
        third->end();
        return out;
    }
    // The log copied into the database and cut to nothing: "0|0|0" when
    // no reader kept it.
    std::string cutLog()
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        std::string out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c)
                out += (c ? "|" : "") + std::to_string(sqlite3_column_int(st, c));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // The holder's changes are made, then it can neither roll back nor end
    // as no write may grow a file: the log is cut back first, so that the
    // rollback must grow it.
    void endHolderWithoutRoom()
    {
        auto holder = vnsim::Session::logon(inst_, "scott", "tiger");
        exec(*holder, "UPDATE acct SET bal = 0");
        exec(*holder, "DELETE FROM acct WHERE id = 3");
        exec(*holder, "INSERT INTO acct VALUES (4, 400)");
        ASSERT_EQ(cutLog(), "0|0|0");
        vnsim::refuseFileGrowth(true);
        for (auto step : {&vnsim::Session::rollback, &vnsim::Session::end}) {
            std::string message;
            try {
                ((*holder).*step)();
            } catch (const vnsim::OraError &e) {
                message = e.message;
            }
            EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        }
        holder.reset();
    }
};

TEST_F(OrphanedWorkTest, WaiterTakesTheWorkBackOnceThereIsRoom)
{
    endHolderWithoutRoom();
    // Still no room: the rows stay held, a writer cannot have them and
    // hears why, and readers see them as they were before the holder.
    std::string refused;
    EXPECT_NE(errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2", &refused), 0);
    EXPECT_NE(refused.find("No space left on device"), std::string::npos) << refused;
    vnsim::refuseFileGrowth(false);
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}}));

    // With room, the writer takes the work back and goes on. The wait is
    // bounded only so that a fault fails rather than hangs.
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 2 FOR UPDATE WAIT 120"), (Rows{{"200"}}));
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2");
    a_->commit();
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "100"}, {"2", "201"}, {"3", "300"}}));
    EXPECT_EQ(rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$undo\") + (SELECT COUNT(*) FROM \"vn$txntab\") + "
                             "(SELECT COUNT(*) FROM \"vn$txnslot\")"),
              Rows{{"0"}});
    // The table is free of it too.
    exec(*a_, "ALTER TABLE acct ADD (note VARCHAR2(10))");
}

TEST_F(OrphanedWorkTest, NowaitMeetsTheRowsAsHeldUntilTheyAreTakenBack)
{
    endHolderWithoutRoom();
    vnsim::refuseFileGrowth(false);
    // Room again: a NOWAIT lock takes the work back rather than fail on it.
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct WHERE id >= 3 ORDER BY id FOR UPDATE NOWAIT"),
              (Rows{{"3", "300"}}));
    a_->rollback();
    EXPECT_EQ(readBack("SELECT COUNT(*), SUM(bal) FROM acct"), (Rows{{"3", "600"}}));
}

// A writer of another process cannot take the work back itself (its
// holder's process lives): the next call of any session here does, and
// the writer goes on. The bound on its wait only turns a fault into a
// failure rather than a hang.
TEST_F(OrphanedWorkTest, AnotherProcessWaitsUntilACallHereTakesTheWorkBack)
{
    endHolderWithoutRoom();
    vnsim::refuseFileGrowth(false);
    Peer other(dir_, alias_);
    other.send("query SELECT bal FROM acct WHERE id = 1 FOR UPDATE WAIT 120");
    ASSERT_TRUE(awaitWaiter());
    EXPECT_EQ(query(*a_, "SELECT 1 FROM dual"), (Rows{{"1"}}));
    EXPECT_EQ(other.answer(), "100;");
    EXPECT_EQ(other.ask("exec UPDATE acct SET bal = bal + 5 WHERE id = 1"), "ok 1");
    EXPECT_EQ(other.ask("commit"), "ok");
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "105"}, {"2", "200"}, {"3", "300"}}));
    exec(*a_, "ALTER TABLE acct ADD (note VARCHAR2(10))");
}

// The same with no further call here: the waiting process asks this one,
// whose answer takes the work back. Without the asking the writer would
// wait out its bound and fail.
TEST_F(OrphanedWorkTest, AnotherProcessHasTheWorkTakenBackWhenNoCallComesHere)
{
    endHolderWithoutRoom();
    vnsim::refuseFileGrowth(false);
    Peer other(dir_, alias_);
    ASSERT_EQ(other.ask("query SELECT bal FROM acct WHERE id = 1 FOR UPDATE WAIT 120"), "100;");
    EXPECT_EQ(other.ask("exec UPDATE acct SET bal = bal + 5 WHERE id = 1"), "ok 1");
    EXPECT_EQ(other.ask("commit"), "ok");
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "105"}, {"2", "200"}, {"3", "300"}}));
    EXPECT_EQ(rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$undo\") + (SELECT COUNT(*) FROM \"vn$txntab\") + "
                             "(SELECT COUNT(*) FROM \"vn$txnslot\")"),
              Rows{{"0"}});
}

} // namespace
} // namespace vnsimtest
