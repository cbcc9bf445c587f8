// An UPDATE of rows one after another keeps their images in a few records
// of many rows each rather than a record a row. Another process reads the
// rows as committed through them, meets them as held rows, and a
// serializable snapshot keeps reading them as they were; a savepoint, a
// rollback and the recovery after a killed process put back what they hold.
#include "peer_process.h"
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct PackCase {
    const char *name;
    int rows;
    const char *where; // which rows the update takes
    int updated;
};

// A few rows go in the records as they are written; past a few thousand,
// the statement's changes wait in a file first, where they are packed too.
// A gap (every hundredth row left alone) ends a pack and starts the next.
const PackCase kPackCases[] = {
    {"few", 12, "", 12},
    {"past the spill", 9000, "", 9000},
    {"with gaps", 9000, " WHERE MOD(id, 100) <> 0", 8910},
};

std::string sumOf(int rows, int64_t plus)
{
    return std::to_string(int64_t(rows) * (rows + 1) / 2 + plus);
}

TEST_F(TwoProcessTest, UpdatesOfManyRowsReadAsCommittedUntilTheyEnd)
{
    for (const PackCase &c : kPackCases) {
        SCOPED_TRACE(c.name);
        const int n = c.rows;
        exec(*a_, "CREATE TABLE pk (id NUMBER PRIMARY KEY, v NUMBER, k NUMBER UNIQUE)");
        exec(*a_, "INSERT INTO pk SELECT LEVEL, LEVEL, LEVEL FROM dual CONNECT BY LEVEL <= " + std::to_string(n));
        a_->commit();
        const Rows committed{{std::to_string(n), sumOf(n, 0), sumOf(n, 0)}};
        const std::string sums = "SELECT COUNT(*), SUM(v), SUM(k) FROM pk";
        auto serial = serializableSession();
        EXPECT_EQ(query(*serial, sums), committed);
        for (const char *end : {"rollback", "kill", "commit"}) {
            SCOPED_TRACE(end);
            auto peer = std::make_unique<Peer>(dir_, alias_);
            EXPECT_EQ(peer->ask(std::string("exec UPDATE pk SET v = v + 1, k = k + 1000000") + c.where),
                      "ok " + std::to_string(c.updated));
            const Rows records = rawRows(file_, "SELECT COUNT(*), SUM(kind = 'P') FROM \"vn$undo\"");
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0][0], records[0][1]) << "every record a pack";
            EXPECT_LE(std::stoi(records[0][0]), c.updated / 20 + 100) << "rows share records";
            // Read here as committed: whole, one row, and through the key.
            EXPECT_EQ(query(*a_, sums), committed);
            EXPECT_EQ(query(*a_, "SELECT v FROM pk WHERE id = 5"), (Rows{{"5"}}));
            EXPECT_EQ(query(*a_, "SELECT id FROM pk WHERE k = 7"), (Rows{{"7"}}));
            // Each updated row is held, the last one of a pack too; a row
            // the update left alone is not.
            EXPECT_EQ(errorOf(*a_, "SELECT v FROM pk WHERE id = " + std::to_string(n - 1) + " FOR UPDATE NOWAIT"), 54);
            EXPECT_EQ(errorOf(*a_, "SELECT v FROM pk WHERE id = 2 FOR UPDATE NOWAIT"), 54);
            // A key the update took from a row inside a pack is still the
            // row's until it ends, and so is the row a condition found by
            // its committed value: both wait (here, until the wait runs out).
            inst_->setLockWait(50);
            EXPECT_EQ(errorOf(*a_, "INSERT INTO pk VALUES (" + std::to_string(n + 1) + ", 0, 7)"), 4021);
            EXPECT_EQ(errorOf(*a_, "UPDATE pk SET v = 0 WHERE k = 8"), 4021);
            EXPECT_EQ(errorOf(*a_, "INSERT INTO pk VALUES (" + std::to_string(n + 1) + ", 0, -7)"), 0) << "a free key";
            a_->rollback();
            if (c.updated < n) {
                EXPECT_EQ(errorOf(*a_, "SELECT v FROM pk WHERE id = 100 FOR UPDATE NOWAIT"), 0);
                a_->rollback();
            }
            // A change after a savepoint takes records of its own: the rows
            // are still read from the pack, and go back to it.
            EXPECT_EQ(peer->ask("exec SAVEPOINT s"), "ok 0");
            EXPECT_EQ(peer->ask("exec UPDATE pk SET v = -1 WHERE id <= 4"), "ok 4");
            EXPECT_EQ(query(*a_, sums), committed);
            EXPECT_EQ(query(*a_, "SELECT v FROM pk WHERE id = 2"), (Rows{{"2"}}));
            EXPECT_EQ(peer->ask("exec ROLLBACK TO s"), "ok 0");
            EXPECT_EQ(peer->ask("query SELECT SUM(v) FROM pk"), sumOf(n, c.updated) + ";");
            const std::string end_(end);
            if (end_ == "rollback") {
                EXPECT_EQ(peer->ask("rollback"), "ok");
            } else if (end_ == "kill") {
                // The next process to open the file alone puts the rows back.
                reopenAfterKilling(peer, serial);
                serial = serializableSession();
                EXPECT_EQ(query(*serial, sums), committed);
            } else {
                EXPECT_EQ(peer->ask("commit"), "ok");
                // The snapshot reads the rows as they were at its start.
                EXPECT_EQ(query(*serial, sums), committed);
                EXPECT_EQ(query(*serial, "SELECT k FROM pk WHERE id = 2"), (Rows{{"2"}}));
                EXPECT_EQ(query(*a_, sums), (Rows{{std::to_string(n), sumOf(n, c.updated),
                                                   sumOf(n, int64_t(1000000) * c.updated)}}));
                break;
            }
            EXPECT_EQ(query(*a_, sums), committed);
            EXPECT_EQ(rawRows(file_, "SELECT COUNT(*) FROM \"vn$undo\""), Rows{{"0"}});
        }
        serial->commit();
        exec(*a_, "DROP TABLE pk");
    }
}

} // namespace
