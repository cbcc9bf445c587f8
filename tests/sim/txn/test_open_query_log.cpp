// A query left open after its first row (as a result grid leaves one) while
// another session commits, in another process on the same database file or
// on a thread of this one: the database's log does not grow with the
// commits (the query puts its rest aside and lets go of the snapshot that
// kept the log from starting again), the query still reads every row as of
// its start, and once it is closed the log is back to its usual size. The
// folder is measured after each commit; what was committed is read back
// through a third session.
#include "session_peer.h"
#include "sim_fixture.h"

#include <filesystem>

using namespace vnsimtest;

namespace {

class OpenQueryLogTest : public PeerModeTest {
protected:
    // The database's files: the file itself, its log and the log's index.
    double folderMb() const
    {
        uintmax_t total = 0;
        for (const char *suffix : {"", "-wal", "-shm"}) {
            std::error_code ec;
            const uintmax_t n = std::filesystem::file_size(file_ + suffix, ec);
            total += ec ? 0 : n;
        }
        return double(total) / (1024.0 * 1024.0);
    }
    double logMb() const
    {
        std::error_code ec;
        const uintmax_t n = std::filesystem::file_size(file_ + "-wal", ec);
        return ec ? 0 : double(n) / (1024.0 * 1024.0);
    }
    // SHOWN: rows 1 .. rows, v the given expression of LEVEL, committed.
    void fill(int rows, const std::string &v)
    {
        exec(*a_, "CREATE TABLE shown (id NUMBER PRIMARY KEY, v NUMBER, s VARCHAR2(100))");
        exec(*a_, "INSERT INTO shown SELECT LEVEL, " + v + ", RPAD('x', 80, 'x') FROM dual CONNECT BY LEVEL <= " +
                      std::to_string(rows));
        a_->commit();
    }
};

TEST_P(OpenQueryLogTest, CommitsWhileAQueryStandsOpenDoNotGrowTheLog)
{
    const int rows = 2000, commits = 3000;
    fill(rows, "0");
    auto other = otherSession();
    ASSERT_EQ(other->ask("open SELECT id, v FROM scott.shown"), "1,0");
    const double start = folderMb();
    // Each commit writes some pages to the log (about nine): the log a held
    // snapshot keeps would pass 100 MB; the folder stays within a few
    // checkpoints' worth of it however many commits there are.
    auto update = a_->prepare("UPDATE shown SET v = v + 1 WHERE id = :i");
    double most = 0;
    for (int i = 0; i < commits; ++i) {
        vnsim::Value id = vnsim::Value::number(std::to_string(i % rows + 1));
        update->execute({&id});
        a_->commit();
        most = std::max(most, folderMb() - start);
    }
    EXPECT_LT(most, 24.0) << "the folder grew by " << most << " MB at most";
    // The query still reads its start: every row, none changed.
    std::string row;
    int fetched = 1, changed = 0;
    while ((row = other->ask("fetch")) != "none") {
        ++fetched;
        changed += row.substr(row.find(',') + 1) != "0";
    }
    EXPECT_EQ(fetched, rows);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(other->ask("close"), "ok");
    // Closed, the log is cut back at the next write that starts it again.
    for (int i = 0; i < 200; ++i) {
        vnsim::Value id = vnsim::Value::number(std::to_string(i + 1));
        update->execute({&id});
        a_->commit();
    }
    EXPECT_LE(logMb(), 4.0);
    EXPECT_EQ(readBack("SELECT SUM(v) FROM shown"), (Rows{{std::to_string(commits + 200)}}));
}

// A query that another session's commits made put its rows aside reads
// them in order to its end and fails nothing; one put aside while the
// session is in a transaction that changed rows reads as its statement
// began, and the session's own later changes do not show in it.
TEST_P(OpenQueryLogTest, AQueryPutAsideReadsItsRowsAsItsStartHadThem)
{
    const int rows = 3000, commits = 2000;
    fill(rows, "LEVEL");
    auto other = otherSession();
    ASSERT_EQ(other->ask("exec UPDATE scott.shown SET v = -v WHERE id > " + std::to_string(rows - 10)), "ok 10");
    ASSERT_EQ(other->ask("open SELECT id, v, LENGTH(s) FROM scott.shown WHERE MOD(id, 2) = 1"), "1,1,80");
    auto update = a_->prepare("UPDATE shown SET v = v + 1000000 WHERE id = :i");
    for (int i = 0; i < commits; ++i) {
        vnsim::Value id = vnsim::Value::number(std::to_string(i % (rows - 10) + 1));
        update->execute({&id});
        a_->commit();
    }
    // Its own change after the query began does not show in it either.
    ASSERT_EQ(other->ask("exec UPDATE scott.shown SET v = 0 WHERE id = 2999"), "ok 1");
    std::string row;
    int fetched = 1;
    bool right = true;
    while ((row = other->ask("fetch")) != "none") {
        const long id = std::atol(row.c_str());
        const long v = std::atol(row.c_str() + row.find(',') + 1);
        right = right && id == 2 * fetched + 1 && v == (id > rows - 10 ? -id : id);
        ++fetched;
    }
    EXPECT_EQ(fetched, rows / 2);
    EXPECT_TRUE(right) << "a row put aside is not the row as the query began";
    ASSERT_EQ(other->ask("commit"), "ok");
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM shown WHERE v = 0"), (Rows{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenQueryLogTest, ::testing::Values(PeerMode::Process, PeerMode::Thread),
                         peerModeName);

} // namespace
