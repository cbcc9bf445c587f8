// Files of in-memory instances: a database several megabytes large keeps
// every byte as it grows, shrinks and grows again, for every connection.
#include "engine/instance/memvfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace
{

struct Connection {
    sqlite3 *db = nullptr;
    explicit Connection(const std::string &name)
    {
        EXPECT_EQ(sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  vnsim::memoryVfs()),
                  SQLITE_OK);
    }
    ~Connection() { sqlite3_close(db); }
    void exec(const std::string &sql)
    {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db);
    }
    std::string one(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        std::string out = "<error>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    // Rows from..to-1, each a text that names its row, 1000 bytes long.
    void fill(int from, int to)
    {
        exec("WITH RECURSIVE n(i) AS (SELECT " + std::to_string(from) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(to - 1) + ") INSERT INTO t SELECT i, printf('%0999d', i) || 'x' FROM n");
    }
    // Rows whose text is not the one made for them, and the rows in all.
    std::string check() { return one("SELECT sum(v <> printf('%0999d', k) || 'x') || '/' || count(*) FROM t"); }
};

TEST(MemoryFilesTest, LargeDatabaseKeepsItsBytesThroughGrowthAndTruncation)
{
    const std::string name = "memory-files-test.db";
    Connection a(name);
    a.exec("PRAGMA journal_mode=WAL");
    a.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT)");
    // Some 6 MB: the file spans several of the store's pieces.
    a.fill(0, 6000);
    a.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(a.check(), "0/6000");
    EXPECT_GT(std::stoll(a.one("PRAGMA page_count")) * 4096, 5 << 20);

    // Most rows go and the file shrinks to what is left ...
    a.exec("DELETE FROM t WHERE k >= 1500");
    a.exec("VACUUM");
    a.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_LT(std::stoll(a.one("PRAGMA page_count")) * 4096, 2 << 20);
    // ... and grows again over the bytes it gave back.
    a.fill(1500, 7000);
    a.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(a.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(a.check(), "0/7000");

    // Another connection reads the same file.
    Connection b(name);
    EXPECT_EQ(b.check(), "0/7000");
    EXPECT_EQ(b.one("PRAGMA integrity_check"), "ok");
}

} // namespace
