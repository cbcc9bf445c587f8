#include "engine/instance/scn.h"

#include "engine/instance/diskwrites.h"
#include "engine/instance/instance.h"
#include "engine/sql/sql.h"

#include "engine/types/datetime.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace vnsim {

namespace {

const char *const kCreate = "CREATE TABLE IF NOT EXISTS main.\"vn$scn\"(tab TEXT PRIMARY KEY, scn INTEGER) WITHOUT ROWID";

// A database number found gone or damaged is made again this far above the
// highest number the file still proves: numbers read since the last commit
// that changed a table were never written down anywhere.
constexpr int64_t kRebuildGap = 1000;
// Oracle holds a database's numbers below 16384 a second since a fixed
// time, so that no number it gives runs ahead of the clock; read the other
// way, it is the most a process can have given out since the database was
// made.
constexpr int64_t kScnPerSecond = 16384;

[[noreturn]] void failed(sqlite3 *db, int rc)
{
    if (auto e = fileError(db, rc))
        throw *e;
    if (auto e = raisedError(db))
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

// The integer of the query's one row; 0 for none, or for a table that is
// not there.
int64_t scnQueryInteger(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    int64_t top = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_type(st, 0) == SQLITE_INTEGER)
        top = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return top;
}

// When the database was made, in seconds since 1970: its first user's
// creation, a time of the database's zone (a file that keeps none: the
// process's); 0 when the file does not tell.
int64_t databaseMadeAt(sqlite3 *db)
{
    const int64_t local = scnQueryInteger(db, "SELECT CAST(strftime('%s', min(created)) AS INTEGER) FROM "
                                              "main.\"vn$users\" WHERE created IS NOT NULL");
    if (local <= 0)
        return 0;
    TimeZone zone = processTimeZone();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM main.\"vn$meta\" WHERE key = 'time_zone'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        try {
            zone = parseTimeZone(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        } catch (const OraError &) {
            // a region this machine's zone database lacks: the process's
        }
    }
    sqlite3_finalize(st);
    return local - int64_t(offsetAtInstant(zone, local)) * 60;
}

int64_t rebuiltScn(sqlite3 *db)
{
    return scnProvenBy(db, int64_t(std::time(nullptr)));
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
void makeWhole(sqlite3 *db, bool fresh = false)
{
    if (sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK)
        failed(db, sqlite3_errcode(db));
    if (keptScn(db))
        return;
    const int64_t scn = fresh ? kFirstScn : rebuiltScn(db);
    Stmt up(db, kPut);
    put(up, "", scn);
    Stmt floor(db, "INSERT OR IGNORE INTO main.\"vn$scn\"(tab, scn) VALUES ('*', ?1)");
    sqlite3_bind_int64(floor.st, 1, scn);
    floor.step();
}

} // namespace

int64_t scnProvenBy(sqlite3 *db, int64_t now)
{
    int64_t top = kFirstScn;
    for (const char *sql : {"SELECT max(scn) FROM main.\"vn$scn\" WHERE typeof(scn) = 'integer'",
                            "SELECT max(scn) FROM main.\"vn$history\" WHERE typeof(scn) = 'integer'",
                            "SELECT max(scn) FROM main.\"vn$snapshots\" WHERE typeof(scn) = 'integer'"})
        top = std::max(top, scnQueryInteger(db, sql));
    if (const int64_t made = databaseMadeAt(db); made > 0 && now > made)
        top = std::max(top, kFirstScn + (now - made) * kScnPerSecond);
    return top + kRebuildGap;
}

void ensureScnTable(sqlite3 *db, bool fresh)
{
    // Opening writes nothing where all stands, so that a database on a full
    // disk still opens.
    if (keptScn(db))
        return;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    try {
        makeWhole(db, fresh);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
    } catch (const OraError &) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

int64_t databaseScn(sqlite3 *db)
{
    if (auto scn = keptScn(db))
        return *scn;
    return rebuiltScn(db);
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
