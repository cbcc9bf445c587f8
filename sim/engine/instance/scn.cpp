#include "engine/instance/scn.h"

#include "engine/instance/diskwrites.h"
#include "engine/instance/instance.h"
#include "engine/sql/sql.h"

#include <algorithm>
#include <optional>

namespace vnsim {

namespace {

const char *const kCreate = "CREATE TABLE IF NOT EXISTS main.\"vn$scn\"(tab TEXT PRIMARY KEY, scn INTEGER) WITHOUT ROWID";

// A database number found gone or damaged is made again this far above the
// highest number the table still holds: numbers read since the last commit
// that changed a table were never written down anywhere.
constexpr int64_t kRebuildGap = 1000;
const std::string kRebuilt = "(SELECT max(coalesce(max(scn) + " + std::to_string(kRebuildGap) + ", 0), " +
                             std::to_string(kFirstScn) +
                             ") FROM main.\"vn$scn\" WHERE typeof(scn) = 'integer')";

[[noreturn]] void failed(sqlite3 *db, int rc)
{
    if (auto e = fileError(db, rc))
        throw *e;
    OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-scn]");
    e.detail = sqlite3_errmsg(db);
    throw e;
}

struct Stmt {
    sqlite3 *db;
    sqlite3_stmt *st = nullptr;
    Stmt(sqlite3 *d, const std::string &sql) : db(d)
    {
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK)
            failed(db, rc);
    }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    // One step; true with a row.
    bool step()
    {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            failed(db, rc);
        return false;
    }
};

// The database's number where it stands whole; `table` says whether the
// table is there at all.
std::optional<int64_t> keptScn(sqlite3 *db, bool *table = nullptr)
{
    sqlite3_stmt *st = nullptr;
    const int prepared = sqlite3_prepare_v2(db, "SELECT scn FROM main.\"vn$scn\" WHERE tab = '' AND typeof(scn) = "
                                            "'integer'", -1, &st, nullptr);
    const bool there = prepared == SQLITE_OK;
    if (table)
        *table = there;
    // Only a table that is not there is made again; a schema that cannot be
    // read is the file's fault.
    if (!there && std::string(sqlite3_errmsg(db)).rfind("no such table", 0) != 0)
        failed(db, prepared);
    if (!there)
        return std::nullopt;
    const int rc = sqlite3_step(st);
    std::optional<int64_t> scn;
    if (rc == SQLITE_ROW)
        scn = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failed(db, rc);
    return scn;
}

int64_t rebuiltScn(sqlite3 *db)
{
    Stmt q(db, "SELECT " + kRebuilt);
    return q.step() ? sqlite3_column_int64(q.st, 0) : kFirstScn;
}

void put(Stmt &up, const std::string &tab, int64_t scn)
{
    sqlite3_bind_text(up.st, 1, tab.c_str(), int(tab.size()), SQLITE_STATIC);
    sqlite3_bind_int64(up.st, 2, scn);
    up.step();
    sqlite3_reset(up.st);
}

const char *const kPut = "INSERT INTO main.\"vn$scn\"(tab, scn) VALUES (?1, ?2) ON CONFLICT(tab) DO UPDATE SET "
                         "scn = excluded.scn";

// Inside a write: the table and its two keys, the database's number as the
// table proves it.
void makeWhole(sqlite3 *db)
{
    if (sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK)
        failed(db, sqlite3_errcode(db));
    if (keptScn(db))
        return;
    const int64_t scn = rebuiltScn(db);
    Stmt up(db, kPut);
    put(up, "", scn);
    Stmt floor(db, "INSERT OR IGNORE INTO main.\"vn$scn\"(tab, scn) VALUES ('*', ?1)");
    sqlite3_bind_int64(floor.st, 1, scn);
    floor.step();
}

} // namespace

void ensureScnTable(sqlite3 *db)
{
    // Opening writes nothing where all stands, so that a database on a full
    // disk still opens.
    if (keptScn(db))
        return;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    try {
        makeWhole(db);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
    } catch (const OraError &) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

int64_t databaseScn(sqlite3 *db)
{
    bool table = false;
    if (auto scn = keptScn(db, &table))
        return *scn;
    return table ? rebuiltScn(db) : kFirstScn;
}

int64_t takeCommitScn(sqlite3 *db, const std::set<std::string> &tables, bool everyTable)
{
    std::optional<int64_t> top = keptScn(db);
    if (!top) {
        makeWhole(db);
        top = keptScn(db);
    }
    int64_t scn = top.value_or(kFirstScn);
    // A table's own number counts too: its ORA_ROWSCN never goes back.
    {
        Stmt q(db, "SELECT scn FROM main.\"vn$scn\" WHERE tab = ?1 AND typeof(scn) = 'integer'");
        auto atLeast = [&](const std::string &tab) {
            sqlite3_bind_text(q.st, 1, tab.c_str(), int(tab.size()), SQLITE_STATIC);
            if (q.step())
                scn = std::max<int64_t>(scn, sqlite3_column_int64(q.st, 0));
            sqlite3_reset(q.st);
        };
        atLeast("*");
        for (const std::string &t : tables)
            atLeast(t);
    }
    ++scn;
    Stmt up(db, kPut);
    put(up, "", scn);
    if (everyTable)
        put(up, "*", scn);
    for (const std::string &t : tables)
        put(up, t, scn);
    return scn;
}

int64_t tableScn(sqlite3 *db, const std::string &table)
{
    sqlite3_stmt *st = nullptr;
    // A store not made yet: every table is as old as the database.
    if (sqlite3_prepare_v2(db, "SELECT max(scn) FROM main.\"vn$scn\" WHERE tab IN (?1, '*') AND typeof(scn) = "
                           "'integer'", -1, &st, nullptr) != SQLITE_OK)
        return databaseScn(db);
    sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    const bool found = rc == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_INTEGER;
    const int64_t scn = found ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        failed(db, rc);
    return found ? scn : databaseScn(db);
}

int64_t InstanceImpl::currentScn()
{
    sqlite3 *db = openConnection();
    try {
        const int64_t scn = databaseScn(db);
        closeConnection(db);
        return scn;
    } catch (...) {
        closeConnection(db);
        throw;
    }
}

} // namespace vnsim
