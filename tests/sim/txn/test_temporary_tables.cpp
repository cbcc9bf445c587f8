// Global temporary tables: each session sees only its own rows; ON COMMIT
// DELETE ROWS keeps them to the transaction's end, PRESERVE ROWS to the
// session's; keys are each session's own.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class TempTableTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        a_ = scott();
        b_ = scott();
        exec(*a_, "CREATE GLOBAL TEMPORARY TABLE per_txn (id NUMBER PRIMARY KEY, v VARCHAR2(10)) "
                  "ON COMMIT DELETE ROWS");
        exec(*a_, "CREATE GLOBAL TEMPORARY TABLE per_session (id NUMBER PRIMARY KEY, v VARCHAR2(10)) "
                  "ON COMMIT PRESERVE ROWS");
    }
    std::unique_ptr<vnsim::Session> a_, b_;
};

// Writers take turns in the simulator (one write transaction per database),
// so each session writes in a transaction of its own.
TEST_F(TempTableTest, RowsAreTheSessionsOwnForTheirDuration)
{
    exec(*a_, "INSERT INTO per_txn VALUES (1, 'a')");
    exec(*a_, "INSERT INTO per_session VALUES (1, 'a')");
    EXPECT_EQ(errorOf(*a_, "INSERT INTO per_session VALUES (1, 'again')"), 1);
    EXPECT_EQ(query(*a_, "SELECT v FROM per_txn"), (Rows{{"a"}}));
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM per_txn"), (Rows{{"0"}}));
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
    a_->commit();
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_txn"), (Rows{{"0"}}));
    EXPECT_EQ(query(*a_, "SELECT v FROM per_session"), (Rows{{"a"}}));
    // The same key in another session is no conflict, and its changes stay its own.
    exec(*b_, "INSERT INTO per_session VALUES (1, 'b')");
    exec(*b_, "UPDATE per_session SET v = 'b2'");
    b_->commit();
    EXPECT_EQ(query(*a_, "SELECT v FROM per_session"), (Rows{{"a"}}));
    EXPECT_EQ(query(*b_, "SELECT v FROM per_session"), (Rows{{"b2"}}));
    // A rollback takes back the transaction's rows.
    exec(*a_, "INSERT INTO per_session VALUES (2, 'gone')");
    a_->rollback();
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_session"), (Rows{{"1"}}));
    // A new session starts empty.
    auto c = scott();
    EXPECT_EQ(query(*c, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
}

TEST_F(TempTableTest, AColumnAddedReachesTheSessionsRows)
{
    exec(*a_, "ALTER TABLE per_session ADD (w NUMBER)");
    exec(*b_, "INSERT INTO per_session (id, w) VALUES (5, 7)");
    EXPECT_EQ(query(*b_, "SELECT id, w FROM per_session"), (Rows{{"5", "7"}}));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
}

// A session that used the table before meets another session's later
// DDL on it at its next statement: a unique index made there holds in its
// copy, a column added is there.
TEST_F(TempTableTest, LaterDdlReachesASessionThatUsedTheTable)
{
    exec(*b_, "INSERT INTO per_session VALUES (1, 'x')");
    b_->commit();
    exec(*a_, "CREATE UNIQUE INDEX per_session_v ON per_session (v)");
    EXPECT_EQ(errorOf(*b_, "INSERT INTO per_session VALUES (2, 'x')"), 1);
    exec(*a_, "ALTER TABLE per_session ADD (w NUMBER)");
    exec(*b_, "INSERT INTO per_session (id, v, w) VALUES (3, 'y', 9)");
    EXPECT_EQ(query(*b_, "SELECT id, v, NVL(TO_CHAR(w), '-') FROM per_session ORDER BY id"),
              (Rows{{"3", "y", "9"}}));
}

// The session's first use of a table inside a transaction that rolls back:
// whether its copy stayed or went with the rollback, the next statements
// find it whole, its key included.
TEST_F(TempTableTest, FirstUseInARolledBackTransactionLeavesTheTableUsable)
{
    exec(*a_, "CREATE GLOBAL TEMPORARY TABLE first_use (id NUMBER PRIMARY KEY) ON COMMIT PRESERVE ROWS");
    exec(*b_, "INSERT INTO per_session VALUES (1, 'x')");
    exec(*b_, "INSERT INTO first_use VALUES (1)");
    b_->rollback();
    exec(*b_, "INSERT INTO first_use VALUES (1)");
    EXPECT_EQ(errorOf(*b_, "INSERT INTO first_use VALUES (1)"), 1);
    b_->commit();
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM first_use"), (Rows{{"1"}}));
}

} // namespace
