// Database files' write-ahead logs: their appends are gathered before they
// reach the system, so a commit must still be whole on the disk the moment
// it returns (to a connection that reads it next, to a process that finds
// the file after the writer was killed), and a write the disk refuses must
// still be told and leave the database as it was.
#include "engine/instance/diskwrites.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// A connection as the server opens its files; SQLite's automatic
// checkpoint is off, so that what a commit wrote is in the log alone.
struct LogConnection {
    sqlite3 *db = nullptr;
    explicit LogConnection(const std::string &file, int cachePages = 2000)
    {
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vnsim::fileVfs()) !=
            SQLITE_OK)
            return;
        run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=" +
            std::to_string(cachePages));
    }
    ~LogConnection() { sqlite3_close(db); }
    int run(const std::string &sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    std::string one(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        std::string out = "<error: " + std::string(sqlite3_errmsg(db)) + ">";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
};

// Rows from..to-1 of t, each a text of 300 bytes made from its key and a
// round number, so that a row of another round or a torn page shows.
std::string fill(int from, int to, int round)
{
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(to - 1) + ") INSERT INTO t SELECT i, printf('%0290d-%08d', i, " + std::to_string(round) +
           ") FROM n";
}
std::string rewrite(int round)
{
    return "UPDATE t SET v = printf('%0290d-%08d', k, " + std::to_string(round) + ")";
}
// The rows whose text is not the round's, the rows in all, and SQLite's
// own check of the file.
std::string stateOf(LogConnection &c, int round)
{
    return c.one("SELECT sum(v <> printf('%0290d-%08d', k, " + std::to_string(round) + ")) || '/' || count(*) FROM t") +
           " " + c.one("PRAGMA integrity_check");
}

struct LogCase {
    const char *name;
    int cachePages; // few: the transaction's pages go to the log before its commit
    int rows;
    bool takenBackFirst; // a transaction of spilled pages rolled back before the one that commits
    bool rewritten;      // the committing transaction writes its rows twice (pages written again in place)
};
void PrintTo(const LogCase &c, std::ostream *os)
{
    *os << c.name;
}

class LogWritesTest : public ::testing::TestWithParam<LogCase>
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vn-log-writes-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "log.db").string();
        LogConnection c(file_);
        ASSERT_EQ(c.run("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)"), SQLITE_OK);
        ASSERT_EQ(c.run(fill(0, 100, 1)), SQLITE_OK);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The case's work, ending in a commit of round 2 over rows 0..rows-1.
    static int work(LogConnection &c, const LogCase &k)
    {
        if (k.takenBackFirst) {
            if (c.run("BEGIN; " + fill(100, k.rows + 5000, 9)) != SQLITE_OK || c.run("ROLLBACK") != SQLITE_OK)
                return 1;
        }
        int rc = c.run("BEGIN");
        if (rc == SQLITE_OK)
            rc = c.run(fill(100, k.rows, 2));
        if (rc == SQLITE_OK)
            rc = c.run(rewrite(k.rewritten ? 7 : 2));
        if (rc == SQLITE_OK && k.rewritten)
            rc = c.run(rewrite(2));
        if (rc == SQLITE_OK)
            rc = c.run("COMMIT");
        return rc;
    }
    fs::path dir_;
    std::string file_;
};

TEST_P(LogWritesTest, CommitIsReadWholeByAnotherConnectionAtOnce)
{
    const LogCase &k = GetParam();
    LogConnection writer(file_, k.cachePages);
    LogConnection reader(file_);
    ASSERT_EQ(reader.one("SELECT count(*) FROM t"), "100");
    ASSERT_EQ(work(writer, k), SQLITE_OK) << sqlite3_errmsg(writer.db);
    // The writer stays open and does nothing more.
    EXPECT_EQ(stateOf(reader, 2), "0/" + std::to_string(k.rows) + " ok");
}

TEST_P(LogWritesTest, CommitOutlivesItsProcessKilledAsItReturns)
{
    const LogCase &k = GetParam();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing of the test's own here: the commit, a word, and the end
        // without closing anything.
        ::close(ready[0]);
        LogConnection writer(file_, k.cachePages);
        const char done = work(writer, k) == SQLITE_OK ? 'c' : 'f';
        (void)!::write(ready[1], &done, 1);
        ::raise(SIGKILL);
        ::_exit(3);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(said, 'c');
    LogConnection after(file_);
    EXPECT_EQ(stateOf(after, 2), "0/" + std::to_string(k.rows) + " ok");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogWritesTest,
    ::testing::Values(LogCase{"SmallCommit", 2000, 120, false, false},
                      LogCase{"CommitOfManyFrames", 2000, 6000, false, false},
                      LogCase{"PagesSpilledBeforeTheCommit", 20, 6000, false, false},
                      LogCase{"SpilledPagesWrittenAgain", 20, 6000, false, true},
                      LogCase{"AfterASpilledTransactionTakenBack", 20, 6000, true, false}),
    [](const ::testing::TestParamInfo<LogCase> &i) { return std::string(i.param.name); });

// The disk refuses to grow the log while a transaction's frames gather:
// the refusal is told with the system's reason where the transaction
// fails, and the database is what it was before it.
TEST(LogWritesRefusedTest, RefusedGrowthFailsTheTransactionAndKeepsTheFile)
{
    const fs::path dir = fs::temp_directory_path() / ("vn-log-refused-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "log.db").string();
    {
        LogConnection c(file, 20);
        ASSERT_EQ(c.run("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)"), SQLITE_OK);
        ASSERT_EQ(c.run(fill(0, 100, 1)), SQLITE_OK);
        ASSERT_EQ(c.run("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        vnsim::refuseFileGrowth(true);
        int rc = c.run("BEGIN");
        if (rc == SQLITE_OK)
            rc = c.run(fill(100, 6000, 2));
        if (rc == SQLITE_OK)
            rc = c.run("COMMIT");
        const int extended = sqlite3_extended_errcode(c.db);
        vnsim::refuseFileGrowth(false);
        EXPECT_NE(rc, SQLITE_OK);
        const auto refused = vnsim::refusedWrite(c.db, extended);
        ASSERT_TRUE(refused.has_value()) << sqlite3_errmsg(c.db);
        EXPECT_EQ(refused->err, ENOSPC);
        c.run("ROLLBACK");
        EXPECT_EQ(stateOf(c, 1), "0/100 ok");
        // The same work goes through once there is room.
        ASSERT_EQ(c.run(fill(100, 6000, 1)), SQLITE_OK);
    }
    LogConnection after(file);
    EXPECT_EQ(stateOf(after, 1), "0/6000 ok");
    fs::remove_all(dir);
}

} // namespace
