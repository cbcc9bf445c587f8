// Transactions of other processes on the same database file. Their changes
// are in the tables, each with its undo record, as this process's are; the
// file also lists the tables each open transaction changed ("vn$txntab") and
// who waits for whom ("vn$txnwait"). A transaction number carries its
// process's number in its high half, and a process holds a lock on that byte
// of "<file>.lck" while it lives, so that a waiter can tell a transaction
// that will end from one whose process died.
// The processes also answer each other's questions about their sessions,
// locks and shared SQL, and kill a session of theirs another asks to.
#include "engine/dictionary/processes.h"
#include "engine/instance/undo.h"
#include "engine/txn/session.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <utility>
#include <thread>

namespace vnsim
{

sqlite3_stmt *keptStatement(sqlite3 *db, sqlite3_stmt *&st, const char *sql)
{
    if (!st && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-shared]");
        e.detail = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        st = nullptr;
        throw e;
    }
    return st;
}

namespace
{
void bindInts(sqlite3_stmt *st, std::initializer_list<int64_t> ints)
{
    int i = 0;
    for (int64_t v : ints)
        sqlite3_bind_int64(st, ++i, v);
}
} // namespace

bool SessionImpl::foreign(uint64_t txn) const
{
    return int64_t(txn >> 32) != inst_->txnBase();
}

std::vector<std::string> SessionImpl::changedByOthers()
{
    if (pinnedOthers_)
        return *pinnedOthers_;
    // While an array call holds SQLite's write lock no one else can commit,
    // so its iterations ask the file once.
    if (arrayOpen_ && othersCached_)
        return othersCache_;
    sqlite3_stmt *st =
        keptStatement(db_, othersStmt_,
             "SELECT DISTINCT tab FROM main.\"vn$txntab\" WHERE txn <> ?1 ORDER BY tab");
    bindInts(st, {int64_t(txn_)});
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_reset(st);
    othersCache_ = out;
    othersCached_ = arrayOpen_;
    return out;
}

void SessionImpl::pinSnapshot()
{
    // A pin inside a pin (a query of a function the outer query calls) is
    // in the outer one's snapshot already.
    if (pinDepth_++ > 0)
        return;
    // The list ends in a row of its own, which the statement stands on
    // without finishing: a statement not finished keeps its read snapshot.
    sqlite3_stmt *st = keptStatement(db_, snapshotStmt_,
                            "SELECT tab, 0 FROM (SELECT DISTINCT tab FROM main.\"vn$txntab\" WHERE txn <> ?1) "
                            "UNION ALL SELECT NULL, 1 ORDER BY 2, 1");
    bindInts(st, {int64_t(txn_)});
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_ROW) {
        // No snapshot held: each reading of the list stands alone, as before.
        sqlite3_reset(st);
        return;
    }
    pinnedOthers_ = std::move(out);
}

void SessionImpl::unpinSnapshot()
{
    if (--pinDepth_ > 0)
        return;
    if (snapshotStmt_)
        sqlite3_reset(snapshotStmt_);
    pinnedOthers_.reset();
}

SessionImpl::OthersScope::OthersScope(SessionImpl &s) : s_(s)
{
    if (!s_.rowMode_ || s_.pinnedOthers_)
        return;
    s_.pinnedOthers_ = s_.changedByOthers();
    set_ = true;
}

SessionImpl::OthersScope::~OthersScope()
{
    if (set_)
        s_.pinnedOthers_.reset();
}

void SessionImpl::loadForeignTables()
{
    othersCached_ = false;
    foreignTables_.clear();
    foreignLocks_.clear();
    runUndoSql(
        db_, "SELECT DISTINCT tab FROM main.\"vn$txntab\" WHERE (txn >> 32) <> ?1",
        [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, inst_->txnBase()); },
        [&](sqlite3_stmt *st) {
            foreignTables_.insert(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        });
    runUndoSql(
        db_, "SELECT tab, txn, mode FROM main.\"vn$txnlock\" WHERE (txn >> 32) <> ?1",
        [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, inst_->txnBase()); },
        [&](sqlite3_stmt *st) {
            std::string tab = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            foreignTables_.insert(tab);
            foreignLocks_[tab].push_back({uint64_t(sqlite3_column_int64(st, 1)), sqlite3_column_int(st, 2)});
        });
}

uint64_t SessionImpl::foreignRowHolder(const std::string &table, int64_t row)
{
    static const std::string sql =
             "SELECT txn FROM main.\"vn$undo\" WHERE tab = ?1 AND rid = ?2 AND (txn >> 32) <> ?3 UNION ALL "
             "SELECT txn FROM (SELECT txn, img FROM main.\"vn$undo\" WHERE tab = ?1 AND rid < ?2 AND (txn >> 32) "
             "<> ?3 AND kind = 'I' AND img < '' ORDER BY rid DESC LIMIT 1) WHERE img >= ?2 UNION ALL SELECT txn FROM (" +
                 undoPackAtOrBelow("?1", "?2") + ") WHERE vn_packlast(img, rid) >= ?2 AND (txn >> 32) <> ?3 LIMIT 1";
    sqlite3_stmt *st = keptStatement(db_, foreignRowStmt_, sql.c_str());
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, row);
    sqlite3_bind_int64(st, 3, inst_->txnBase());
    const uint64_t holder = sqlite3_step(st) == SQLITE_ROW ? uint64_t(sqlite3_column_int64(st, 0)) : 0;
    sqlite3_reset(st);
    return holder;
}

void SessionImpl::checkForeignRows()
{
    if (foreignTables_.empty())
        return;
    std::string checked;
    bool met = false;
    eachStatementChange([&](const Change &c) {
        if (met || c.schema != "main" || !foreignTables_.count(c.table))
            return;
        // Changing a row takes its table in row-exclusive mode, which
        // another process's share or exclusive lock keeps out.
        if (checked != c.table) {
            checked = c.table;
            auto locks = foreignLocks_.find(c.table);
            if (locks != foreignLocks_.end())
                for (const auto &[holder, mode] : locks->second)
                    if (!tableModesCompatible(mode, LockRowExclusive)) {
                        conflictHolder_ = holder;
                        conflictTable_ = c.table;
                        conflictRow_ = -1;
                        conflictMode_ = LockRowExclusive;
                        conflicted_ = met = true;
                        return;
                    }
        }
        // A run of inserted rows is checked row by row.
        for (int64_t row = c.row; row <= std::max(c.row, c.last); ++row) {
            if (const uint64_t holder = foreignRowHolder(c.table, row)) {
                conflictHolder_ = holder;
                conflictTable_ = c.table;
                conflictRow_ = row;
                conflicted_ = met = true;
                return;
            }
        }
    });
}

void SessionImpl::dropRecords(uint64_t txn)
{
    // Alone in the file (no other transaction's tables or records: one
    // that only locked rows has records and no tables), the records go as
    // a whole table, which SQLite empties page by page rather than row by
    // row (not while a pre-update hook is set: it would have to see each row).
    // Another transaction's records lie outside this one's range, and
    // another transaction with records has a slot.
    bool alone = true;
    const std::string slot = "(SELECT slot FROM main.\"vn$txnslot\" WHERE txn = ?1)";
    runUndoSql(
        db_,
        "SELECT 1 FROM main.\"vn$txntab\" WHERE txn <> ?1 UNION ALL SELECT 1 FROM main.\"vn$txnslot\" WHERE txn <> "
        "?1 UNION ALL SELECT 1 FROM main.\"vn$undo\" WHERE id < coalesce(" + slot + " << " +
            std::to_string(kUndoSlotShift) + ", 9223372036854775807) UNION ALL SELECT 1 FROM main.\"vn$undo\" WHERE "
            "id > coalesce((" + slot + " << " + std::to_string(kUndoSlotShift) + ") + " +
            std::to_string((int64_t(1) << kUndoSlotShift) - 1) + ", 9223372036854775807) LIMIT 1",
        [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); },
        [&](sqlite3_stmt *) { alone = false; });
    UndoPagesKept kept(db_);
    if (alone) {
        sqlite3_preupdate_hook(db_, nullptr, nullptr);
        const int rc = sqlite3_exec(db_, "DELETE FROM main.\"vn$undo\"", nullptr, nullptr, nullptr);
        if (rowMode_)
            sqlite3_preupdate_hook(db_, &SessionImpl::preupdate, this);
        if (rc != SQLITE_OK)
            Db(db_).exec("DELETE FROM main.\"vn$undo\"");
    } else {
        runUndoSql(db_, "DELETE FROM main.\"vn$undo\" WHERE txn = ?1 AND " + undoRange("id", "?1"),
                   [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); });
    }
    runUndoSql(db_, "DELETE FROM main.\"vn$txnslot\" WHERE txn = ?1",
               [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); });
    runUndoSql(db_, "DELETE FROM main.\"vn$txntab\" WHERE txn = ?1",
               [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); });
    runUndoSql(db_, "DELETE FROM main.\"vn$txnwait\" WHERE txn = ?1 OR holder = ?1",
               [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); });
    runUndoSql(db_, "DELETE FROM main.\"vn$txnlock\" WHERE txn = ?1",
               [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); });
    // A serializable transaction killed or dead: its snapshot goes too.
    runUndoSql(db_, "DELETE FROM main.\"vn$snapshots\" WHERE txn = ?1",
               [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn)); });
}

int64_t SessionImpl::recordRangeStart()
{
    // The lowest slot free: the slots in use are as many as the
    // transactions with records, whatever ran before.
    sqlite3_stmt *take = keptStatement(
        db_, slotTakeStmt_,
        "INSERT INTO main.\"vn$txnslot\"(slot, txn) SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM main.\"vn$txnslot\" "
        "WHERE slot = 1) THEN 1 ELSE (SELECT min(s.slot) + 1 FROM main.\"vn$txnslot\" s WHERE NOT EXISTS (SELECT 1 "
        "FROM main.\"vn$txnslot\" t WHERE t.slot = s.slot + 1)) END, ?1 WHERE NOT EXISTS (SELECT 1 FROM "
        "main.\"vn$txnslot\" WHERE txn = ?1)");
    sqlite3_stmt *find = keptStatement(db_, slotStmt_, "SELECT slot FROM main.\"vn$txnslot\" WHERE txn = ?1");
    auto failed = [&] {
        if (auto raised = raisedError(db_))
            return *raised;
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-undo-slot]");
        e.detail = sqlite3_errmsg(db_);
        return e;
    };
    sqlite3_bind_int64(find, 1, int64_t(txn_));
    int rc = sqlite3_step(find);
    int64_t slot = rc == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
    sqlite3_reset(find);
    if (rc != SQLITE_ROW) {
        sqlite3_bind_int64(take, 1, int64_t(txn_));
        rc = sqlite3_step(take);
        sqlite3_reset(take);
        if (rc != SQLITE_DONE) {
            OraError e = fileError(db_, rc).value_or(failed());
            e.detail = sqlite3_errmsg(db_);
            throw e;
        }
        rc = sqlite3_step(find);
        slot = rc == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
        sqlite3_reset(find);
    }
    if (slot <= 0 || slot >= (int64_t(1) << (63 - kUndoSlotShift)))
        throw failed();
    return slot << kUndoSlotShift;
}

uint64_t SessionImpl::foreignTableBlocker(const std::string &table, int mode, uint64_t only)
{
    // A table another process's transaction changed rows of is held in
    // row-exclusive mode.
    uint64_t holder = 0;
    runUndoSql(
        db_,
        "SELECT txn, mode FROM main.\"vn$txnlock\" WHERE tab = ?1 AND (txn >> 32) <> ?2 AND (?3 = 0 OR txn = ?3) "
        "UNION ALL SELECT txn, 3 FROM main.\"vn$txntab\" WHERE tab = ?1 AND (txn >> 32) <> ?2 AND (?3 = 0 OR txn = ?3)",
        [&](sqlite3_stmt *st) {
            sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, inst_->txnBase());
            sqlite3_bind_int64(st, 3, int64_t(only));
        },
        [&](sqlite3_stmt *st) {
            if (!holder && !tableModesCompatible(sqlite3_column_int(st, 1), mode))
                holder = uint64_t(sqlite3_column_int64(st, 0));
        });
    return holder;
}

void SessionImpl::inFileWrite(const std::function<void()> &body)
{
    // An autonomous unit inside its caller's write writes in that write
    // (which ends with the caller's statement, and whose running statement
    // allows no savepoint).
    if (autonomousInWrite()) {
        body();
        return;
    }
    beginImmediate();
    try {
        body();
        Db(db_).exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SessionImpl::lockTableInFile(const std::string &table, int mode, const LockWait &w)
{
    for (;;) {
        uint64_t holder = 0;
        inFileWrite([&] {
            holder = foreignTableBlocker(table, mode);
            if (!holder)
                runUndoSql(db_, "INSERT OR REPLACE INTO main.\"vn$txnlock\"(txn, tab, mode) VALUES (?1, ?2, ?3)",
                           [&](sqlite3_stmt *st) {
                               sqlite3_bind_int64(st, 1, int64_t(txn_));
                               sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
                               sqlite3_bind_int(st, 3, mode);
                           });
        });
        if (!holder) {
            fileLocked_ = true;
            return;
        }
        waitForTransaction(holder, objectIdOf(table), -1, w, table, mode);
    }
}

void SessionImpl::recordLockedRows(const std::vector<std::pair<std::string, int64_t>> &rows)
{
    std::map<std::string, sqlite3_stmt *> reads;
    sqlite3_stmt *put = nullptr;
    struct Finalize {
        std::map<std::string, sqlite3_stmt *> &reads;
        sqlite3_stmt *&put;
        ~Finalize()
        {
            for (auto &r : reads)
                sqlite3_finalize(r.second);
            sqlite3_finalize(put);
        }
    } finalize{reads, put};
    auto failed = [&] {
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-lockrows]");
        e.detail = sqlite3_errmsg(db_);
        return e;
    };
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO main.\"vn$undo\"(txn, seq, tab, rid, kind, img, id) VALUES (?1, ?2, ?3, ?4, "
                           "'U', ?5, ?6)",
                           -1, &put, nullptr) != SQLITE_OK)
        throw failed();
    int64_t rangeStart = -1;
    for (const auto &[table, row] : rows) {
        auto read = reads.find(table);
        if (read == reads.end()) {
            // A row source that is no table of the file (a global temporary
            // table's rows are the session's) has nothing to hold there.
            sqlite3_stmt *st = nullptr;
            if (table.rfind("vn$gtt.", 0) != 0 &&
                sqlite3_prepare_v2(db_, ("SELECT * FROM main." + quoteIdent(table) + " WHERE \"vn$rid\" = ?1").c_str(),
                                   -1, &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                st = nullptr;
            }
            read = reads.emplace(table, st).first;
        }
        sqlite3_stmt *st = read->second;
        if (!st)
            continue;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, row);
        if (sqlite3_step(st) != SQLITE_ROW)
            continue; // gone meanwhile: nothing to hold
        std::string image;
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
            appendImageValue(image, sqlite3_column_value(st, i));
        sqlite3_reset(put);
        bindInts(put, {int64_t(txn_), ++undoSeq_});
        sqlite3_bind_text(put, 3, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(put, 4, row);
        sqlite3_bind_blob(put, 5, image.data(), int(image.size()), SQLITE_TRANSIENT);
        if (rangeStart < 0)
            rangeStart = recordRangeStart();
        sqlite3_bind_int64(put, 6, rangeStart + undoSeq_);
        if (sqlite3_step(put) != SQLITE_DONE)
            throw failed();
        mainUndo_ = true;
    }
}

void SessionImpl::restoreFileTables(const std::vector<std::pair<std::string, int>> &modes)
{
    if (!fileLocked_ || modes.empty())
        return;
    inFileWrite([&] {
        // Plain names, not a structured binding: the lambda below captures them.
        for (const auto &entry : modes) {
            const std::string &table = entry.first;
            const int mode = entry.second;
            runUndoSql(db_,
                       mode == LockNone ? "DELETE FROM main.\"vn$txnlock\" WHERE txn = ?1 AND tab = ?2"
                                        : "UPDATE main.\"vn$txnlock\" SET mode = ?3 WHERE txn = ?1 AND tab = ?2",
                       [&](sqlite3_stmt *st) {
                           sqlite3_bind_int64(st, 1, int64_t(txn_));
                           sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
                           if (mode != LockNone)
                               sqlite3_bind_int(st, 3, mode);
                       });
        }
    });
}

void SessionImpl::releaseFileLocks()
{
    if (!fileLocked_)
        return;
    fileLocked_ = false;
    inFileWrite([&] {
        runUndoSql(db_, "DELETE FROM main.\"vn$txnlock\" WHERE txn = ?1",
                   [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn_)); });
    });
}

void SessionImpl::commitHandingTableToDdl(const std::string &table)
{
    // Oracle's DDL holds its table as it works; a session that held the
    // table before it (LOCK TABLE ... IN EXCLUSIVE MODE) hands that hold to
    // the DDL, so that a writer waiting for it waits on, through the DDL,
    // rather than slip in between the implicit commit and the DDL.
    if (rowMode_ && txn_ && !ddlLockTxn_) {
        const uint64_t bridge = inst_->locks().begin(sid_);
        const int mode = inst_->locks().adoptTable(txn_, bridge, table);
        if (mode == LockNone) {
            inst_->locks().end(bridge);
        } else {
            ddlLockTxn_ = bridge;
            // The other processes see it before the transaction's own goes.
            if (sharedFile() && fileLocked_)
                inFileWrite([&] {
                    runUndoSql(db_,
                               "INSERT OR REPLACE INTO main.\"vn$txnlock\"(txn, tab, mode) SELECT ?1, tab, mode FROM "
                               "main.\"vn$txnlock\" WHERE txn = ?2 AND tab = ?3",
                               [&](sqlite3_stmt *st) {
                                   bindInts(st, {int64_t(bridge), int64_t(txn_)});
                                   sqlite3_bind_text(st, 3, table.c_str(), -1, SQLITE_TRANSIENT);
                               });
                });
        }
    }
    doCommit();
}

void SessionImpl::endDdlLock()
{
    const uint64_t bridge = std::exchange(ddlLockTxn_, 0);
    if (!bridge)
        return;
    try {
        if (sharedFile())
            inFileWrite([&] {
                runUndoSql(db_, "DELETE FROM main.\"vn$txnlock\" WHERE txn = ?1",
                           [&](sqlite3_stmt *st) { bindInts(st, {int64_t(bridge)}); });
            });
    } catch (...) {
        // Left in the file, it goes with this process as a dead one's does.
    }
    inst_->locks().end(bridge);
}

void SessionImpl::noteWait(uint64_t holder)
{
    beginImmediate();
    bool cycle = false;
    try {
        runUndoSql(db_, "INSERT OR REPLACE INTO main.\"vn$txnwait\"(txn, holder) VALUES (?1, ?2)",
                   [&](sqlite3_stmt *st) {
                       bindInts(st, {int64_t(txn_), int64_t(holder)});
                   });
        // Follow who waits for whom from the holder; coming back here closes
        // a cycle, and this wait is the one that fails.
        std::set<uint64_t> seen;
        for (uint64_t at = holder; at && !cycle && seen.insert(at).second;) {
            // A transaction this session suspended waits for this one.
            cycle = at == txn_ || suspendedHere(at);
            uint64_t next = 0;
            runUndoSql(
                db_, "SELECT holder FROM main.\"vn$txnwait\" WHERE txn = ?1",
                [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(at)); },
                [&](sqlite3_stmt *st) { next = uint64_t(sqlite3_column_int64(st, 0)); });
            at = next;
        }
        if (cycle)
            runUndoSql(db_, "DELETE FROM main.\"vn$txnwait\" WHERE txn = ?1",
                       [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(txn_)); });
        Db(db_).exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (cycle)
        throw oraError(60);
}

void SessionImpl::forgetWait()
{
    try {
        beginImmediate();
    } catch (const OraError &) {
        return; // a cancel: the edge goes with the transaction
    }
    sqlite3_exec(
        db_,
        ("DELETE FROM main.\"vn$txnwait\" WHERE txn = " + std::to_string(txn_) + "; COMMIT")
            .c_str(),
        nullptr, nullptr, nullptr);
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SessionImpl::waitForeign(uint64_t holder, const LockWait &w, const std::function<bool()> &blocked)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(w.waitMs < 0 ? 0 : w.waitMs);
    // A transaction that only locked rows or tables has records or table
    // locks, not changed tables.
    auto open = [&] {
        bool found = false;
        runUndoSql(
            db_,
            "SELECT 1 FROM main.\"vn$txntab\" WHERE txn = ?1 UNION ALL SELECT 1 FROM main.\"vn$txnlock\" WHERE "
            "txn = ?1 UNION ALL SELECT 1 FROM main.\"vn$undo\" WHERE txn = ?1 AND " +
                undoRange("id", "?1") + " LIMIT 1",
            [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, int64_t(holder)); },
            [&](sqlite3_stmt *) { found = true; });
        return found && (!blocked || blocked());
    };
    // The holder may be work its process's session could not take back,
    // and that process may make no call that would: it is asked now and
    // then, as long as the wait lasts.
    auto nextAsk = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    for (;;) {
        if (inst_->locks().killed(txn_) || !inst_->locks().active(txn_))
            throw oraError(28);
        if (!open())
            return;
        if (!inst_->inMemory() && std::chrono::steady_clock::now() >= nextAsk) {
            inst_->peers().askOthers("take back", 500);
            nextAsk = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            if (!open())
                return;
        }
        if (!inst_->processAlive(int64_t(holder >> 32))) {
            // Its process died: the work goes back as the recovery at open
            // would take it, by whichever waiter gets there first.
            takeBackWork(holder, open);
            inst_->bumpCommitGeneration();
            return;
        }
        if (w.cancel && w.cancel->load())
            throw oraError(1013);
        if (w.waitMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            throw oraError(w.timeoutCode);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

namespace
{
// "kill <sid> <serial#>" from another process: "ok" when the session is
// this process's, "none" when it is not (or no longer has that serial#).
std::string killForPeer(const std::shared_ptr<InstanceImpl> &inst, const std::string &request)
{
    int sid = 0, serial = 0;
    if (std::sscanf(request.c_str(), "kill %d %d", &sid, &serial) != 2)
        return "none";
    auto victim = dictSessionInfo(inst.get(), sid);
    if (!victim || victim->serial != serial)
        return "none";
    auto killer = internalSession(inst, "SYS");
    static_cast<SessionImpl &>(*killer).killLocal(sid);
    return "ok";
}
} // namespace

void servePeers(const std::shared_ptr<InstanceImpl> &inst)
{
    // Found by the others from now on, sessions with or without a
    // transaction alike.
    inst->markAlive();
    std::weak_ptr<InstanceImpl> weak = inst;
    inst->peers().serve([weak](const std::string &request) -> std::string {
        auto held = weak.lock();
        if (!held)
            return {};
        if (request.rfind("kill ", 0) == 0)
            return killForPeer(held, request);
        if (request == "let go") {
            letGoOfSnapshots(held.get(), 0);
            return "ok";
        }
        if (request == "take back") {
            if (held->locks().anyOrphans()) {
                auto taker = internalSession(held, "SYS");
                static_cast<SessionImpl &>(*taker).takeBackOrphans();
            }
            return "ok";
        }
        return answerStateRequest(held.get(), request);
    });
}

} // namespace vnsim
