// Serializable transactions under row locking. The snapshot is a commit
// number: "vn$snapshots" lists each open snapshot's (txn, scn). A
// transaction that commits while a snapshot of another is open takes the
// next number and keeps the first image of each row it changed (an insert
// as kind 'I', no image) in "vn$history" under it, in the same write that
// deletes its undo records; the rows then stand as the snapshot had them in
// the history (the earliest kept image after its number), in another
// transaction's undo records, or in the table. Kept rows go once no open
// snapshot is older than them. A serializable transaction that changes or
// locks a row with a kept image newer than its snapshot fails ORA-08177.
#include "engine/instance/undo.h"
#include "engine/txn/session.h"

#include <set>

namespace vnsim {

namespace {
// The latest commit number the file gave or a snapshot took.
int64_t latestScn(sqlite3 *db)
{
    int64_t scn = 0;
    runUndoSql(
        db,
        "SELECT max(coalesce((SELECT max(scn) FROM main.\"vn$history\"), 0), coalesce((SELECT max(scn) FROM "
        "main.\"vn$snapshots\"), 0))",
        [](sqlite3_stmt *) {}, [&](sqlite3_stmt *st) { scn = sqlite3_column_int64(st, 0); });
    return scn;
}

// Kept rows no open snapshot reads any more.
void pruneHistory(sqlite3 *db)
{
    runUndoSql(db,
               "DELETE FROM main.\"vn$history\" WHERE scn <= coalesce((SELECT min(scn) FROM main.\"vn$snapshots\"), "
               "9223372036854775807)",
               [](sqlite3_stmt *) {});
}

} // namespace

std::string SessionImpl::keptImagesSql(const std::string &tab)
{
    return "SELECT h.rid, h.img FROM main.\"vn$history\" h WHERE h.tab = " + tab +
           " AND h.scn > vn_snapscn() AND h.kind NOT IN ('I', 'X') AND h.scn = (SELECT min(x.scn) FROM "
           "main.\"vn$history\" x WHERE x.tab = h.tab AND x.rid = h.rid AND x.scn > vn_snapscn())";
}

std::string SessionImpl::targetRowsFilter(const TableDef &def)
{
    const std::string name = def.dataName();
    if (!rowMode_ || !serializable_ || def.kind != "TABLE" || name.rfind("vn$gtt.", 0) == 0)
        return {};
    // A row whose earliest kept entry after the snapshot is its insert was
    // not there for the snapshot.
    return "\"vn$t\".\"vn$rid\" NOT IN (SELECT h.rid FROM main.\"vn$history\" h WHERE h.tab = " + sqlString(name) +
           " AND h.kind = 'I' AND h.scn > vn_snapscn() AND NOT EXISTS (SELECT 1 FROM main.\"vn$history\" x WHERE "
           "x.tab = h.tab AND x.rid = h.rid AND x.scn > vn_snapscn() AND x.scn < h.scn))";
}

void SessionImpl::beginSerializable()
{
    if (!rowMode_) {
        // One writer at a time: holding the database from the first
        // statement on is serializable by itself.
        acquireWrite(inst_->lockWaitMs(), 4021);
        serializable_ = true;
        return;
    }
    acquireWrite(inst_->lockWaitMs(), 4021);
    // The number is taken under the write lock: every commit before it is
    // in the tables, every one after keeps what it changed.
    inFileWrite([&] {
        snapshotScn_ = latestScn(db_);
        runUndoSql(db_, "INSERT OR REPLACE INTO main.\"vn$snapshots\"(txn, scn) VALUES (?1, ?2)", [&](sqlite3_stmt *st) {
            sqlite3_bind_int64(st, 1, int64_t(txn_));
            sqlite3_bind_int64(st, 2, snapshotScn_);
        });
    });
    serializable_ = true;
}

void SessionImpl::endSerializable()
{
    if (!serializable_)
        return;
    serializable_ = false;
    if (!rowMode_)
        return;
    // A failure leaves the entry to the next commit's look at the open
    // snapshots, or to the recovery at open.
    try {
        inFileWrite([&] {
            runUndoSql(db_, "DELETE FROM main.\"vn$snapshots\" WHERE txn = ?1",
                       [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn_)); });
            pruneHistory(db_);
        });
    } catch (const OraError &) {
    }
}

void SessionImpl::keepForSnapshots(uint64_t txn)
{
    sqlite3_stmt *st = keptStatement(db_, snapshotsStmt_, "SELECT txn FROM main.\"vn$snapshots\" WHERE txn <> ?1");
    sqlite3_bind_int64(st, 1, int64_t(txn));
    std::vector<uint64_t> open;
    while (sqlite3_step(st) == SQLITE_ROW)
        open.push_back(uint64_t(sqlite3_column_int64(st, 0)));
    sqlite3_reset(st);
    if (open.empty())
        return;
    // A snapshot of a process that died, or of a transaction of this one
    // that ended without taking its entry, is read by no one.
    bool dead = false;
    for (uint64_t other : open)
        if (foreign(other) ? !inst_->processAlive(int64_t(other >> 32)) : !inst_->locks().active(other)) {
            runUndoSql(db_, "DELETE FROM main.\"vn$snapshots\" WHERE txn = ?1",
                       [&](sqlite3_stmt *d) { sqlite3_bind_int64(d, 1, int64_t(other)); });
            dead = true;
        }
    if (dead) {
        pruneHistory(db_);
        bool any = false;
        runUndoSql(
            db_, "SELECT 1 FROM main.\"vn$snapshots\" WHERE txn <> ?1 LIMIT 1",
            [&](sqlite3_stmt *q) { sqlite3_bind_int64(q, 1, int64_t(txn)); }, [&](sqlite3_stmt *) { any = true; });
        if (!any)
            return;
    }
    const int64_t scn = latestScn(db_) + 1;
    // Each row's first record in the transaction (rows of a run of inserts
    // one by one), as readers of its records take them: found by the row
    // and among the runs, a step each (see othersFirstImages).
    runUndoSql(
        db_,
        "WITH RECURSIVE \"vn$run\"(tab, rid, last) AS (SELECT tab, rid, img FROM main.\"vn$undo\" WHERE txn = ?1 AND " +
            undoRange("id", "?1") +
            " AND kind = 'I' AND img < '' UNION ALL SELECT tab, rid + 1, last FROM \"vn$run\" WHERE rid < last) "
            "INSERT INTO main.\"vn$history\"(scn, tab, rid, kind, img) SELECT ?2, tab, rid, 'I', NULL FROM "
            "\"vn$run\" UNION ALL SELECT ?2, u.tab, u.rid, u.kind, u.img FROM main.\"vn$undo\" u WHERE u.txn = ?1 "
            "AND " +
            undoRange("u.id", "?1") +
            " AND NOT (u.kind = "
        "'I' AND typeof(u.img) = 'integer') AND u.kind <> 'P' AND u.seq = (SELECT min(v.seq) FROM main.\"vn$undo\" v "
        "WHERE +v.txn = u.txn AND v.tab = u.tab AND v.rid = u.rid) AND coalesce((SELECT i.img >= u.rid AND i.txn = "
        "u.txn AND i.seq < u.seq FROM main.\"vn$undo\" i WHERE i.tab = u.tab AND i.rid <= u.rid AND i.kind = 'I' AND "
        "i.img < '' ORDER BY i.rid DESC LIMIT 1), 0) = 0 AND coalesce((SELECT vn_packlast(p.img, p.rid) >= u.rid AND "
        "p.txn = u.txn FROM main.\"vn$undo\" p WHERE p.tab = u.tab AND p.rid <= u.rid AND p.kind = 'P' ORDER BY "
        "p.rid DESC LIMIT 1), 0) = 0 UNION ALL SELECT ?2, u.tab, k.rid, 'U', k.img FROM main.\"vn$undo\" u, "
        "vn_pack(u.img, u.rid, u.tab, u.txn) k WHERE u.txn = ?1 AND " +
            undoRange("u.id", "?1") + " AND u.kind = 'P'",
        [&](sqlite3_stmt *q) {
            sqlite3_bind_int64(q, 1, int64_t(txn));
            sqlite3_bind_int64(q, 2, scn);
        });
}

void SessionImpl::keepChangesForSnapshots(uint64_t txn, const std::vector<Change> &changes)
{
    bool open = false;
    runUndoSql(
        db_, "SELECT 1 FROM main.\"vn$snapshots\" WHERE txn <> ?1 LIMIT 1",
        [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); }, [&](sqlite3_stmt *) { open = true; });
    if (!open)
        return;
    const int64_t scn = latestScn(db_) + 1;
    std::set<std::pair<std::string, int64_t>> kept;
    auto keep = [&](const std::string &table, int64_t row, char kind, const std::string *image) {
        if (!kept.insert({table, row}).second)
            return;
        runUndoSql(db_, "INSERT INTO main.\"vn$history\"(scn, tab, rid, kind, img) VALUES (?1, ?2, ?3, ?4, ?5)",
                   [&](sqlite3_stmt *st) {
                       sqlite3_bind_int64(st, 1, scn);
                       sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
                       sqlite3_bind_int64(st, 3, row);
                       sqlite3_bind_text(st, 4, &kind, 1, SQLITE_TRANSIENT);
                       if (image)
                           sqlite3_bind_blob(st, 5, image->data(), int(image->size()), SQLITE_TRANSIENT);
                       else
                           sqlite3_bind_null(st, 5);
                   });
    };
    // Each row's first change, in the order made, holds the row as it was.
    for (const Change &c : changes) {
        if (!c.first || c.schema != "main")
            continue;
        if (c.kind == 'I')
            for (int64_t r = c.row; r <= std::max(c.row, c.last); ++r)
                keep(c.table, r, 'I', nullptr);
        else
            keep(c.table, c.row, c.kind, &c.image);
    }
}

void SessionImpl::startDdlMarks()
{
    ddlMarks_ = {};
    if (!rowMode_)
        return;
    bool open = false;
    runUndoSql(
        db_, "SELECT 1 FROM main.\"vn$snapshots\" LIMIT 1", [](sqlite3_stmt *) {},
        [&](sqlite3_stmt *) { open = true; });
    if (!open)
        return;
    ddlMarks_.on = true;
    runUndoSql(
        db_, "SELECT name, sql FROM main.sqlite_master WHERE type = 'table'", [](sqlite3_stmt *) {},
        [&](sqlite3_stmt *st) {
            const unsigned char *sql = sqlite3_column_text(st, 1);
            ddlMarks_.before[reinterpret_cast<const char *>(sqlite3_column_text(st, 0))] =
                sql ? reinterpret_cast<const char *>(sql) : "";
        });
}

void SessionImpl::finishDdlMarks()
{
    if (!ddlMarks_.on)
        return;
    DdlMarks marks = std::move(ddlMarks_);
    ddlMarks_ = {};
    std::set<std::string> changed = std::move(marks.touched);
    runUndoSql(
        db_, "SELECT name, sql FROM main.sqlite_master WHERE type = 'table'", [](sqlite3_stmt *) {},
        [&](sqlite3_stmt *st) {
            const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            const unsigned char *sql = sqlite3_column_text(st, 1);
            auto was = marks.before.find(name);
            if (was != marks.before.end() && was->second != (sql ? reinterpret_cast<const char *>(sql) : ""))
                changed.insert(name);
            if (was != marks.before.end())
                marks.before.erase(was);
        });
    // Tables gone (dropped, renamed) are changed too.
    for (const auto &gone : marks.before)
        changed.insert(gone.first);
    if (changed.empty())
        return;
    const int64_t scn = latestScn(db_) + 1;
    for (const std::string &table : changed)
        runUndoSql(db_, "INSERT INTO main.\"vn$history\"(scn, tab, rid, kind, img) VALUES (?1, ?2, NULL, 'X', NULL)",
                   [&](sqlite3_stmt *st) {
                       sqlite3_bind_int64(st, 1, scn);
                       sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
                   });
}

void SessionImpl::checkSnapshotReadable(const std::vector<std::string> &tables)
{
    if (!serializable_ || !rowMode_)
        return;
    for (const std::string &table : tables) {
        bool changed = false;
        runUndoSql(
            db_, "SELECT 1 FROM main.\"vn$history\" WHERE tab = ?1 AND kind = 'X' AND scn > ?2 LIMIT 1",
            [&](sqlite3_stmt *st) {
                sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(st, 2, snapshotScn_);
            },
            [&](sqlite3_stmt *) { changed = true; });
        if (changed)
            throw oraError(1466);
    }
}

void SessionImpl::checkSerializableLocks(const std::vector<std::pair<std::string, int64_t>> &rows)
{
    sqlite3_stmt *st = keptStatement(
        db_, historyRowStmt_, "SELECT 1 FROM main.\"vn$history\" WHERE tab = ?1 AND rid = ?2 AND scn > ?3 LIMIT 1");
    for (const auto &[table, row] : rows) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, row);
        sqlite3_bind_int64(st, 3, snapshotScn_);
        const bool changed = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_reset(st);
        if (changed)
            throw oraError(8177);
    }
}

void SessionImpl::checkSerializableRows()
{
    // A thousand rows at a time: a statement of many rows keeps no list of
    // them all.
    std::vector<std::pair<std::string, int64_t>> rows;
    eachStatementChange([&](const Change &c) {
        if (c.schema != "main" || c.kind == 'I')
            return;
        for (int64_t r = c.row; r <= (c.kind == 'P' ? c.last : c.row); ++r) {
            rows.push_back({c.table, r});
            if (rows.size() >= 1000) {
                checkSerializableLocks(rows);
                rows.clear();
            }
        }
    });
    checkSerializableLocks(rows);
}

bool SessionImpl::changedSinceSnapshotMatches(const std::string &table, const std::string &where,
                                              const std::vector<Value> &vals)
{
    if (!serializable_ || !rowMode_ || table.rfind("vn$gtt.", 0) == 0)
        return false;
    // A condition that cannot stand over the kept rows (it names the table
    // itself) finds nothing: the rows the statement changes are checked still.
    return firstRowOverImages("SELECT 1 FROM (" + keptRowsSql(table) + ") AS \"vn$t\"" + where + " LIMIT 1", vals);
}

std::string SessionImpl::keptRowsSql(const std::string &table)
{
    std::string cols;
    int i = 0;
    for (const std::string &c : tableColumns(db_, "main", table)) {
        if (c != "vn$rid")
            cols += "vn_img(k.img, " + std::to_string(i) + ") AS " + quoteIdent(c) + ", ";
        ++i;
    }
    return "SELECT " + cols + "k.rid AS \"vn$rid\" FROM (" + keptImagesSql(sqlString(table)) + ") AS k";
}

std::string SessionImpl::snapshotChangedRows(const TableDef &def)
{
    const std::string name = def.dataName();
    if (!rowMode_ || !serializable_ || def.kind != "TABLE" || name.rfind("vn$gtt.", 0) == 0)
        return {};
    return keptRowsSql(name);
}

} // namespace vnsim
