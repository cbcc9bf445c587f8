// Row-level locking: a transaction writes the tables at once, one short
// SQLite write transaction per statement, and keeps the rows as they were in
// undo records until it ends. Other sessions read those rows from the
// records, a writer that meets a row another transaction changed waits for
// it, and a rollback writes the records back.
#include "engine/txn/session.h"
#include "engine/instance/scn.h"
#include "engine/instance/undo.h"
#include "engine/types/numtext.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vnsim {

namespace {
// ORA-00054 as the release words it.
OraError resourceBusy(int version)
{
    if (version < 110000)
        return OraError(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
    return oraError(54);
}

// A wait that ran out, as the release words it.
OraError waitFailed(const OraError &e, int version)
{
    if (e.code == 54)
        return resourceBusy(version);
    if (e.code == 4021)
        return oraError(4021, {"(row lock held by another session)"});
    return e;
}

// Runs sql with integer parameters ?1, ?2 ....
void runInts(sqlite3 *db, const std::string &sql, std::initializer_list<int64_t> ints)
{
    runUndoSql(db, sql, [&](sqlite3_stmt *st) {
        int i = 0;
        for (int64_t v : ints)
            sqlite3_bind_int64(st, ++i, v);
    });
}

bool userTable(const char *schema, const char *table)
{
    const std::string_view t = table;
    if (std::strcmp(schema, "temp") == 0)
        return t.rfind("vn$gtt.", 0) == 0;
    return std::strcmp(schema, "main") == 0 && t.find('.') != std::string::npos && t.rfind("vn$", 0) != 0 &&
           t.rfind("sqlite_", 0) != 0;
}
} // namespace

// While this process has a transaction open in a database file it holds
// "<file>.lck" shared: the recovery at open (instance.cpp) restores undo
// records only when no process does, so it never takes live transactions
// for a crash's.
// Never destroyed: a session may end from another static's destructor, after
// this file's statics would be gone.
struct HeldDatabases {
    std::mutex mu;
    std::map<std::string, std::pair<int, int>> files; // file -> descriptor, open transactions
};
static HeldDatabases &heldDatabases()
{
    static HeldDatabases &held = *new HeldDatabases;
    return held;
}

static void holdDatabase(const std::string &file)
{
    HeldDatabases &held = heldDatabases();
    std::lock_guard<std::mutex> lk(held.mu);
    auto &entry = held.files[file];
    if (entry.second++ > 0)
        return;
    entry.first = ::open((file + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (entry.first >= 0)
        ::flock(entry.first, LOCK_SH);
}

static void releaseDatabase(const std::string &file)
{
    HeldDatabases &held = heldDatabases();
    std::lock_guard<std::mutex> lk(held.mu);
    auto it = held.files.find(file);
    if (it == held.files.end() || --it->second.second > 0)
        return;
    if (it->second.first >= 0)
        ::close(it->second.first);
    held.files.erase(it);
}

void SessionImpl::startRowLocking(sqlite3 *db)
{
    // Every statement commits to the file, so a sync per commit would cost
    // more than the work; a WAL file synced at checkpoints still keeps every
    // commit through the end of the process, which is what a killed server
    // must leave behind.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    registerUndoFunctions(db);
    sqlite3_create_function_v2(
        db, "vn_txn", 0, SQLITE_UTF8, this,
        [](sqlite3_context *ctx, int, sqlite3_value **) {
            auto *s = static_cast<SessionImpl *>(sqlite3_user_data(ctx));
            sqlite3_result_int64(ctx, int64_t(s->txn_));
        },
        nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "vn_snapscn", 0, SQLITE_UTF8, this,
        [](sqlite3_context *ctx, int, sqlite3_value **) {
            auto *s = static_cast<SessionImpl *>(sqlite3_user_data(ctx));
            sqlite3_result_int64(ctx, s->snapshotScn_);
        },
        nullptr, nullptr, nullptr);
    sqlite3_preupdate_hook(db, &SessionImpl::preupdate, this);
}

namespace {
// Rows locked one after another in one table extend the last run.
void addRow(std::vector<RowRun> &runs, const std::string &table, int64_t row)
{
    if (!runs.empty() && runs.back().last + 1 == row && runs.back().table == table)
        runs.back().last = row;
    else
        runs.push_back({table, row, row});
}
} // namespace

void SessionImpl::preupdate(void *self, sqlite3 *db, int op, const char *schema, const char *table,
                            sqlite3_int64 oldKey, sqlite3_int64 newKey)
{
    auto *s = static_cast<SessionImpl *>(self);
    if (s->ddlMarks_.on && std::strcmp(schema, "main") == 0 && userTable(schema, table))
        s->ddlMarks_.touched.insert(table);
    // A watched statement's changes are noted for the checks of keys when
    // it ends; a probe's are only noted.
    if ((s->probing_ || s->watching_) && userTable(schema, table)) {
        s->watchChange(db, op, schema, table, oldKey, newKey);
        if (s->probing_)
            return;
    }
    // An iteration without a savepoint keeps every change, the conflicting
    // ones too, so that it can be undone from them.
    const bool keepAll = s->plainIteration_;
    if (!s->capturing_ || (s->conflicted_ && !keepAll) || s->hookFailure_ || !userTable(schema, table))
        return;
    const bool temp = std::strcmp(schema, "temp") == 0;
    const int64_t row = op == SQLITE_INSERT ? newKey : oldKey;
    auto key = std::make_pair(std::string(table), row);
    bool insertedFresh = false; // a new row under a number the transaction never held
    bool lockedNow = false;     // the row's lock taken by this change
    // The row (and, for a row that moves to another number, the new one)
    // locked for the transaction; false after noting the holder.
    auto lock = [&](int64_t r) {
        bool newly = false;
        // A row just inserted is locked as part of the run of rows the
        // transaction inserted: one entry for an array call, not one a row.
        uint64_t holder = op == SQLITE_INSERT ? s->inst_->locks().tryInsertedRow(s->txn_, key.first, r, &newly)
                                              : s->inst_->locks().tryRow(s->txn_, key.first, 0, r, &newly);
        if (holder) {
            s->conflictHolder_ = holder;
            s->conflictTable_ = key.first;
            s->conflictRow_ = r;
            s->conflicted_ = true;
            return false;
        }
        if (newly)
            addRow(s->stmtLocked_, key.first, r);
        insertedFresh = op == SQLITE_INSERT && newly;
        if (r == row)
            lockedNow = newly;
        return true;
    };
    if (!temp && !s->conflicted_ && (!lock(row) || (op == SQLITE_UPDATE && newKey != oldKey && !lock(newKey))) &&
        !keepAll)
        return;
    const char kind = op == SQLITE_INSERT ? 'I' : op == SQLITE_DELETE ? 'D' : 'U';
    // An update that took the row's lock is the row's first change in the
    // transaction: a pack keeps of it only the columns it changed.
    const bool fresh = kind == 'U' && newKey == oldKey && lockedNow && !temp;
    // The first change of a row since the last savepoint keeps what the row
    // was; later ones add nothing to undo. A freshly inserted row is first
    // by its lock and is not remembered: a later change of it in the same
    // transaction takes a record of its own, as after a savepoint, which
    // costs a record but not a set entry for every row an insert adds. A
    // fresh update is not remembered either: the row's next change takes a
    // record of its own, the row whole, which the packed columns go over.
    const bool first = insertedFresh || fresh || s->recorded_.insert(key.first, key.second);
    if (!first && !keepAll)
        return;
    // Rows an INSERT ... SELECT adds one after another extend the previous
    // change into a run, as the records will hold them, rather than taking
    // a change each.
    const bool runs = insertedFresh && !temp;
    if (runs && !s->stmtChanges_.empty()) {
        Change &p = s->stmtChanges_.back();
        if (p.kind == 'I' && p.first && p.last > 0 && p.last + 1 == row && p.table == key.first &&
            p.schema == schema) {
            p.last = row;
            return;
        }
    }
    const uint64_t changed = fresh ? s->freshChanged(db, table) : ~uint64_t(0);
    // Nothing may leave the hook but through SQLite: a spill that cannot
    // be written stops the statement, which then fails with its error.
    try {
        if (kind != 'I' && !temp && first && s->spillChanged(table, row, kind, fresh, changed, db))
            return;
    } catch (const OraError &e) {
        s->hookFailure_ = e;
        return;
    }
    Change c;
    c.schema = schema;
    c.table = std::move(key.first);
    c.row = row;
    c.first = first;
    c.kind = kind;
    c.fresh = fresh;
    if (runs)
        c.last = row;
    if (op != SQLITE_INSERT)
        appendPreupdateImage(c.image, db);
    c.changed = changed;
    s->stmtChanges_.push_back(std::move(c));
    try {
        s->spillChanges();
    } catch (const OraError &e) {
        s->hookFailure_ = e;
    }
}

uint64_t SessionImpl::freshChanged(sqlite3 *db, const char *table) const
{
    // The running UPDATE's own change of a row of its table (not one of a
    // trigger's, nor of a statement nested in it) changes only what it sets.
    const SetColumns &set = setColumns_;
    if (set.statement && sqlite3_preupdate_depth(db) == 0 && set.table == table &&
        sqlite3_stmt_status(set.statement, SQLITE_STMTSTATUS_REPREPARE, 0) == set.prepared)
        return set.mask;
    return preupdateChangedColumns(db);
}

void SessionImpl::ensureTransaction()
{
    if (!txn_) {
        inst_->markAlive();
        if (!inst_->inMemory())
            holdDatabase(inst_->file());
        txn_ = inst_->locks().begin(sid_);
        if (!autonomous_.empty())
            suspendCallerFor(txn_);
        undoSeq_ = 0;
        mainUndo_ = false;
        recorded_.clear();
        tempUndo_.clear();
        lockLog_.clear();
        atCommit_.clear();
        fileLocked_ = false;
    }
    inTxn_ = true;
    writeLocked_ = true;
}

void SessionImpl::checkKilled()
{
    if (!rowMode_ || (inst_->locks().active(txn_) && !inst_->locks().killed(txn_)))
        return;
    dropKilledTransaction();
    killedSeenNow();
}

void SessionImpl::dropKilledTransaction()
{
    // Another session killed this one: its work is gone (the killer rolled
    // it back) and so is the session.
    giveBackRollbackRoom();
    if (!inst_->inMemory())
        releaseDatabase(inst_->file());
    endReadOnlyRead();
    txn_ = 0;
    inTxn_ = writeLocked_ = readOnly_ = serializable_ = false;
    savepoints_.clear();
    tempUndo_.clear();
    lockLog_.clear();
    atCommit_.clear();
    fileLocked_ = false;
}

void SessionImpl::beginImmediate()
{
    // Writers hold SQLite's lock only for one statement, so this wait is short.
    for (;;) {
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-begin]");
            e.detail = sqlite3_errmsg(db_);
            throw e;
        }
        if (cancel_)
            throw oraError(1013);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int64_t SessionImpl::objectIdOf(const std::string &table)
{
    auto it = objectIds_.find(table);
    if (it != objectIds_.end())
        return it->second;
    std::string name = table.rfind("vn$gtt.", 0) == 0 ? table.substr(7) : table;
    int64_t id = 0;
    if (name.find('.') != std::string::npos) {
        const auto [owner, oracle] = oracleName(name);
        auto r = Db(db_).rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'",
                              {owner, oracle});
        if (!r.empty())
            id = std::atoll(r[0][0].c_str());
    }
    if (id)
        objectIds_[table] = id;
    return id;
}

void SessionImpl::rowWrite(const std::function<void()> &body, const LockWait &w, bool plainInsert, bool dml)
{
    if (writeDepth_ > 0 || ddlDepth_ > 0) {
        body();
        return;
    }
    settleStreams(nullptr, true);
    ensureTransaction();
    forgetRestart();
    // An array call keeps one SQLite write open over its iterations; each
    // iteration is undone alone by a savepoint, or (a plain INSERT, which
    // SQLite keeps atomic itself) from the changes the hook kept.
    const bool array = arrayDepth_ > 0;
    const bool savepoint = array && !plainInsert;
    for (;;) {
        if (!arrayOpen_) {
            beginImmediate();
            pendingCommits_ = atCommit_.size();
            pendingSeq_ = undoSeq_;
            arrayOpen_ = array;
            try {
                loadForeignTables();
            } catch (...) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                arrayOpen_ = false;
                throw;
            }
        }
        if (savepoint)
            Db(db_).exec("SAVEPOINT \"vn$it\"");
        ++writeDepth_;
        capturing_ = true;
        conflicted_ = false;
        conflictMode_ = 0;
        plainIteration_ = array && plainInsert;
        // An array call's iterations keep their changes together until
        // the call's write commits: in memory.
        spillable_ = !array;
        stmtChanges_.clear();
        stmtSpill_.clear();
        stmtLocked_.clear();
        const size_t commits = atCommit_.size();
        std::exception_ptr failure;
        bool keysBroken = false;
        hookFailure_.reset();
        try {
            startStatementKeys();
            statementAlone_ = dml && !array;
            body();
            statementAlone_ = false;
            if (!conflicted_)
                checkForeignRows();
            if (!conflicted_ && serializable_)
                checkSerializableRows();
            if (!conflicted_) {
                keysBroken = true;
                finishStatementKeys();
                keysBroken = false;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // What stopped the statement from inside its hook is its error.
        if (hookFailure_) {
            OraError e = *std::exchange(hookFailure_, std::nullopt);
            if (e.code == 1652) {
                std::string detail = std::move(e.detail);
                e = oraError(1652, {"128", temporaryTablespace()});
                e.detail = std::move(detail);
            }
            failure = std::make_exception_ptr(e);
        }
        statementAlone_ = false;
        watching_ = false;
        capturing_ = false;
        plainIteration_ = false;
        spillable_ = false;
        --writeDepth_;
        // An interrupt (a conflict outside an array, a cancel) or a full
        // disk takes SQLite's whole transaction.
        const bool lost = sqlite3_get_autocommit(db_) != 0;
        if (!failure && !conflicted_ && !lost) {
            if (savepoint)
                Db(db_).exec("RELEASE \"vn$it\"");
            acceptStatement();
            if (!array)
                commitWrite();
            return;
        }
        if (!lost) {
            if (!array)
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            else if (savepoint)
                sqlite3_exec(db_, "ROLLBACK TO \"vn$it\"; RELEASE \"vn$it\"", nullptr, nullptr, nullptr);
            else if (!failure || keysBroken)
                revertStatement(); // a failed statement SQLite has undone itself
        }
        dropStatement(commits);
        if (lost || !array)
            dropPending();
        // What autonomous transactions committed inside the write stands.
        try {
            keepAutonomousRowsAfterRollback();
        } catch (const OraError &) {
            if (!failure)
                throw;
        }
        if (!conflicted_) {
            if (keyRestart_) {
                keyRestart_ = false;
                continue;
            }
            if (failure)
                std::rethrow_exception(failure);
            throw OraError(600, "ORA-00600: internal error code, arguments: [vnsim-write]");
        }
        conflicted_ = false;
        // The earlier iterations reach the file before the wait, so that
        // SQLite's lock is not held through it.
        flushArray();
        // No holder: a temporary table's copy the statement met out of step
        // is brought in step now that no statement runs, and it runs again.
        if (!conflictHolder_) {
            refreshStaleCopies();
            continue;
        }
        waitForTransaction(conflictHolder_, objectIdOf(conflictTable_), conflictRow_, w,
                           conflictMode_ ? conflictTable_ : std::string(), conflictMode_);
    }
}

int64_t SessionImpl::numberChange(Change &c, int64_t &seq)
{
    c.seq = ++seq;
    // A run's rows have a record number each, the first one its own.
    const int64_t span = c.last > c.row ? c.last - c.row : 0;
    seq += span;
    return span;
}

void SessionImpl::acceptStatement()
{
    // Spilled changes (never an array call's: nothing is pending before
    // them) take their record numbers first and go in when the write does.
    if (!stmtSpill_.empty()) {
        pendingSpillSeq_ = undoSeq_;
        undoSeq_ += stmtSpill_.seqs();
        pendingSpill_.swap(stmtSpill_);
        stmtSpill_.clear();
    }
    for (Change &c : stmtChanges_) {
        if (!c.first)
            continue;
        const int64_t span = numberChange(c, undoSeq_);
        if (c.schema == "temp") {
            tempUndo_.push_back(std::move(c));
            continue;
        }
        Change *run = pendingChanges_.empty() ? nullptr : &pendingChanges_.back();
        if (c.kind == 'I' && run && run->kind == 'I' && run->last + 1 == c.row && run->lastSeq + 1 == c.seq &&
            run->table == c.table) {
            run->last = c.row + span;
            run->lastSeq = c.seq + span;
            continue;
        }
        c.last = c.row + span;
        c.lastSeq = c.seq + span;
        pendingChanges_.push_back(std::move(c));
    }
    for (RowRun &r : stmtLocked_) {
        if (!pendingLocked_.empty() && pendingLocked_.back().last + 1 == r.row && pendingLocked_.back().table == r.table)
            pendingLocked_.back().last = r.last;
        else
            pendingLocked_.push_back(std::move(r));
    }
    stmtChanges_.clear();
    stmtLocked_.clear();
}

void SessionImpl::commitWrite()
{
    // The records go in with the changes, and the tables are marked before
    // other sessions can see either.
    RecordInsert records(*this);
    try {
        if (!pendingSpill_.empty()) {
            int64_t seq = pendingSpillSeq_;
            pendingSpill_.each([&](Change &c) {
                if (!c.first)
                    return;
                const int64_t span = numberChange(c, seq);
                if (c.schema == "temp") {
                    tempUndo_.push_back(std::move(c));
                    return;
                }
                c.last = c.row + span;
                c.lastSeq = c.seq + span;
                records.take(c);
            });
        }
        for (const Change &c : pendingChanges_)
            records.put(c, true);
        records.finish();
        keepAutonomousRowsBeforeCommit();
        RollbackRoomForCommit room(inst_->rollbackRoom());
        try {
            Db(db_).exec("COMMIT");
        } catch (const OraError &) {
            if (room.refused())
                throw undoSpaceRanOut();
            throw;
        }
        roomKept_ += room.taken();
        autonomousKept_.clear();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // A disk without room for the rows: their table could not extend.
        std::string table;
        for (const Change &c : pendingChanges_)
            if (table.empty() && c.schema == "main")
                table = c.table;
        for (const std::string &marked : records.marked())
            fileTables_.erase(marked);
        dropPending();
        shortenLog();
        try {
            throw;
        } catch (const OraError &e) {
            if (e.code == kDiskWriteError && !table.empty())
                throw noRoomFor(table, e);
            throw;
        }
    }
    arrayOpen_ = false;
    noteLocks(pendingLocked_);
    pendingChanges_.clear();
    pendingSpill_.clear();
    pendingLocked_.clear();
}

OraError SessionImpl::undoSpaceRanOut() const
{
    return version() >= 90000 ? oraError(30036, {"8", "UNDOTBS1"}) : oraError(1650, {"RBS01", "8", "SYSTEM"});
}

void SessionImpl::shortenLog()
{
    // Without waiting: a reader or writer of another session keeps it.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, 5000);
}

void SessionImpl::giveBackRollbackRoom()
{
    inst_->rollbackRoom().giveBack(std::exchange(roomKept_, 0));
}

void SessionImpl::dropStatement(size_t commits)
{
    atCommit_.resize(std::min(atCommit_.size(), commits));
    inst_->locks().releaseRows(txn_, stmtLocked_);
    eachStatementChange([&](const Change &c) {
        if (c.first)
            for (int64_t r = c.row; r <= (c.kind == 'P' ? c.last : c.row); ++r)
                recorded_.erase(c.table, r);
    });
    stmtLocked_.clear();
    stmtChanges_.clear();
    stmtSpill_.clear();
}

void SessionImpl::dropPending()
{
    atCommit_.resize(std::min(atCommit_.size(), pendingCommits_));
    inst_->locks().releaseRows(txn_, pendingLocked_);
    auto forget = [&](const Change &c) {
        for (int64_t r = c.row; r <= std::max(c.row, c.last); ++r)
            recorded_.erase(c.table, r);
    };
    for (const Change &c : pendingChanges_)
        forget(c);
    pendingSpill_.each([&](Change &c) {
        if (c.first)
            forget(c);
    });
    pendingSpill_.clear();
    auto lostTemp =
        std::remove_if(tempUndo_.begin(), tempUndo_.end(), [&](const Change &c) { return c.seq > pendingSeq_; });
    for (auto it = lostTemp; it != tempUndo_.end(); ++it)
        recorded_.erase(it->table, it->row);
    tempUndo_.erase(lostTemp, tempUndo_.end());
    pendingChanges_.clear();
    pendingLocked_.clear();
    arrayOpen_ = false;
}

void SessionImpl::revertStatement()
{
    QuietTriggers quiet(db_);
    for (auto it = stmtChanges_.rbegin(); it != stmtChanges_.rend(); ++it)
        applyUndo(db_, it->schema, it->table, it->row, it->kind,
                  it->last > it->row ? std::to_string(it->last) : it->image);
}

void SessionImpl::flushArray()
{
    if (arrayOpen_)
        commitWrite();
}

void SessionImpl::commitSynced()
{
    // The commit is on the disk when the call returns; the statements
    // before it were not synced one by one.
    if (rowMode_)
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    const std::string msg = sqlite3_errmsg(db_);
    if (rowMode_)
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        OraError e =
            fileError(db_, rc).value_or(OraError(600, "ORA-00600: internal error code, arguments: [vnsim-commit]"));
        e.detail = msg;
        throw e;
    }
}

void SessionImpl::beginArray()
{
    SessionCall call(*activity_, this);
    ++arrayCalls_;
    if (rowMode_)
        ++arrayDepth_;
}

void SessionImpl::endArray()
{
    SessionCall call(*activity_, this);
    if (arrayCalls_ > 0 && --arrayCalls_ == 0)
        flushArrayJournal();
    if (arrayDepth_ > 0 && --arrayDepth_ == 0)
        flushArray();
}

void SessionImpl::undoSince(int64_t seq)
{
    flushArray();
    // The records after seq, newest first, temporary and permanent together:
    // the file's read as they are written back, so that a statement of a
    // million rows goes back without a list of them.
    std::vector<const Change *> temps;
    for (const Change &c : tempUndo_)
        if (c.seq > seq)
            temps.push_back(&c);
    std::sort(temps.begin(), temps.end(), [](const Change *a, const Change *b) { return a->seq > b->seq; });
    bool any = !temps.empty();
    if (!any && mainUndo_)
        runUndoSql(
            db_, "SELECT 1 FROM main.\"vn$undo\" WHERE txn = ?1 AND seq > ?2 AND " + undoRange("id", "?1") + " LIMIT 1",
            [&](sqlite3_stmt *st) {
                sqlite3_bind_int64(st, 1, int64_t(txn_));
                sqlite3_bind_int64(st, 2, seq);
            },
            [&](sqlite3_stmt *) { any = true; });
    if (!any)
        return;
    // The temporary records go back in the write of the permanent ones
    // around them; those of a write taken back go again in the next.
    size_t t = 0, tWritten = 0;
    auto tempsAbove = [&](int64_t above) {
        for (; t < temps.size() && temps[t]->seq > above; ++t)
            applyUndo(db_, temps[t]->schema, temps[t]->table, temps[t]->row, temps[t]->kind, temps[t]->image);
    };
    UndoPass pass;
    pass.begin = [&] {
        tWritten = t;
        beginImmediate();
    };
    pass.apply = [&](const UndoRecord &r) {
        tempsAbove(r.seq);
        applyUndo(db_, "main", r.table, r.row, r.kind, r.image);
    };
    pass.last = [&] {
        tempsAbove(seq);
        if (mainUndo_ && seq == 0) {
            dropRecords(txn_);
        } else if (mainUndo_) {
            UndoPagesKept kept(db_);
            runInts(db_, "DELETE FROM main.\"vn$undo\" WHERE txn = ?1 AND seq > ?2 AND " + undoRange("id", "?1"),
                    {int64_t(txn_), seq});
        }
    };
    pass.undone = [&] { t = tWritten; };
    pass.makeRoom = [&] { return inst_->rollbackRoom().release(); };
    auto forgetWritten = [&] {
        std::set<const Change *> written(temps.begin(), temps.begin() + long(t));
        tempUndo_.erase(std::remove_if(tempUndo_.begin(), tempUndo_.end(),
                                       [&](const Change &c) { return written.count(&c) > 0; }),
                        tempUndo_.end());
    };
    try {
        undoNewestFirst(db_, "txn = ?1 AND seq > ?2 AND " + undoRange("id", "?1"), {int64_t(txn_), seq}, pass);
    } catch (...) {
        // Written back in part, for want of room: the rows written back are
        // no longer recorded, so their next change records them again.
        forgetWritten();
        recorded_.clear();
        throw;
    }
    forgetWritten();
}

void SessionImpl::endReadOnlyRead()
{
    if (readOnly_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

void SessionImpl::endRowTransaction(bool commit)
{
    endReadOnlyRead();
    const uint64_t txn = txn_;
    if (!inst_->locks().active(txn)) {
        // Killed: the killer rolled the work back.
        dropPending();
        giveBackRollbackRoom();
        if (!inst_->inMemory())
            releaseDatabase(inst_->file());
        txn_ = 0;
        inTxn_ = writeLocked_ = readOnly_ = serializable_ = false;
        tempUndo_.clear();
        lockLog_.clear();
        atCommit_.clear();
        fileTables_.clear();
        fileLocked_ = false;
        return;
    }
    flushArray();
    if (commit) {
        if (mainUndo_ || fileLocked_ || !atCommit_.empty()) {
            beginImmediate();
            try {
                if (mainUndo_) {
                    takeCommitScn(db_, fileTables_, false);
                    keepForSnapshots(txn);
                }
                if (mainUndo_ || fileLocked_)
                    dropRecords(txn);
                for (const auto &f : atCommit_)
                    f();
                commitSynced();
            } catch (...) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            inst_->bumpCommitGeneration();
        }
        fileLocked_ = false;
    } else {
        undoSince(0);
        releaseFileLocks();
    }
    endSerializable();
    forgetRowTransaction();
    giveBackRollbackRoom();
    inst_->locks().end(txn);
    if (!inst_->inMemory())
        releaseDatabase(inst_->file());
}

void SessionImpl::forgetRowTransaction()
{
    tempUndo_.clear();
    recorded_.clear();
    lockLog_.clear();
    atCommit_.clear();
    fileTables_.clear();
    mainUndo_ = false;
    txn_ = 0;
    inTxn_ = writeLocked_ = readOnly_ = false;
}

void SessionImpl::takeBackWork(uint64_t txn, const std::function<bool()> &stillThere)
{
    // Another may have taken it back meanwhile: then nothing is left of it
    // but what the last write clears.
    if (stillThere) {
        beginImmediate();
        bool there = false;
        try {
            there = stillThere();
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!there)
            return;
    }
    UndoPass pass;
    pass.begin = [&] { beginImmediate(); };
    pass.apply = [&](const UndoRecord &r) { applyUndo(db_, "main", r.table, r.row, r.kind, r.image); };
    pass.last = [&] { dropRecords(txn); };
    pass.makeRoom = [&] { return inst_->rollbackRoom().release(); };
    undoNewestFirst(db_, "txn = ?1 AND " + undoRange("id", "?1"), {int64_t(txn)}, pass);
}

void SessionImpl::endAutonomousInWrite()
{
    endSerializable();
    const uint64_t txn = txn_;
    ++txnEnds_;
    stmtChanges_.clear();
    stmtLocked_.clear();
    recorded_.clear();
    tempUndo_.clear();
    lockLog_.clear();
    atCommit_.clear();
    savepoints_.clear();
    fileTables_.clear();
    fileLocked_ = false;
    mainUndo_ = false;
    txn_ = 0;
    inTxn_ = writeLocked_ = readOnly_ = false;
    giveBackRollbackRoom();
    if (!txn)
        return;
    inst_->locks().end(txn);
    if (!inst_->inMemory())
        releaseDatabase(inst_->file());
}

void SessionImpl::waitForLocal(uint64_t holder, int64_t objectId, int64_t row, const LockWait &w)
{
    // WAIT n counts from the start of the wait, however often it is taken up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(w.waitMs, 0));
    auto left = [&] {
        LockWait l = w;
        if (w.waitMs > 0)
            l.waitMs = int(std::max<int64_t>(
                1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count()));
        return l;
    };
    for (;;) {
        inst_->locks().waitFor(txn_, holder, objectId, row, left());
        if (!inst_->locks().active(holder))
            return;
        // Another waiter may be taking it back: this one waits on.
        if (!inst_->locks().claimOrphan(holder))
            continue;
        takeBackOrphan(holder);
        return;
    }
}

void SessionImpl::takeBackOrphans() noexcept
{
    // Only with nothing of this connection's running: a write begun under
    // an open query's old snapshot would never get the file.
    if (!rowMode_ || ended_ || dead_ || writeDepth_ > 0 || arrayOpen_ || !sqlite3_get_autocommit(db_))
        return;
    for (sqlite3_stmt *st = sqlite3_next_stmt(db_, nullptr); st; st = sqlite3_next_stmt(db_, st))
        if (sqlite3_stmt_busy(st))
            return;
    for (uint64_t orphan : inst_->locks().orphans()) {
        if (!inst_->locks().claimOrphan(orphan))
            continue;
        try {
            takeBackOrphan(orphan);
        } catch (...) {
            return; // still no room: a later call tries again
        }
    }
}

void SessionImpl::takeBackOrphan(uint64_t holder)
{
    // As a kill takes a victim's work back: from its records, in a write
    // of this session's connection. Still no room for the writes: the
    // statement fails with the disk's error, the rows stay held for the
    // next that meets them.
    try {
        takeBackWork(holder);
    } catch (...) {
        inst_->locks().orphan(holder);
        throw;
    }
    inst_->locks().end(holder);
    inst_->bumpCommitGeneration();
    if (!inst_->inMemory())
        releaseDatabase(inst_->file());
}

void SessionImpl::waitForTransaction(uint64_t holder, int64_t objectId, int64_t row, const LockWait &w,
                                     const std::string &table, int mode)
{
    // A transaction this session suspended for an autonomous one ends only
    // after the autonomous one does.
    if (suspendedHere(holder)) {
        deadlockReport(holder, objectId, row);
        throw oraError(60);
    }
    flushArray();
    // Who waits for whom is in the file, so that a cycle through another
    // process is found as one within this process is.
    try {
        noteWait(holder);
    } catch (const OraError &e) {
        if (e.code == 60)
            deadlockReport(holder, objectId, row);
        throw;
    }
    const auto since = std::chrono::steady_clock::now();
    try {
        if (foreign(holder)) {
            inst_->locks().beginForeignWait(txn_, holder, objectId, row);
            struct Shown {
                LockManager &locks;
                uint64_t txn;
                ~Shown() { locks.endForeignWait(txn); }
            } shown{inst_->locks(), txn_};
            if (mode > 0)
                waitForeign(holder, w, [&] { return foreignTableBlocker(table, mode, holder) != 0; });
            else
                waitForeign(holder, w);
        } else {
            waitForLocal(holder, objectId, row, w);
        }
    } catch (const OraError &e) {
        forgetWait();
        countWait(rowLockEvent(version()), since, e.code == 54 || e.code == 30006);
        if (e.code == 60)
            deadlockReport(holder, objectId, row);
        throw waitFailed(e, version());
    } catch (...) {
        forgetWait();
        throw;
    }
    forgetWait();
    countWait(rowLockEvent(version()), since);
}

void SessionImpl::lockTable(const std::string &table, int mode, const LockWait &w, bool shared)
{
    ensureTransaction();
    // A global temporary table's rows are the session's own.
    if (shared && sharedFile() && table.rfind("vn$gtt.", 0) != 0) {
        flushArray();
        int before = -1;
        try {
            before = inst_->locks().lockTable(txn_, table, objectIdOf(table), mode, w);
        } catch (const OraError &e) {
            throw waitFailed(e, version());
        }
        if (before < 0)
            return;
        // Other processes' locks are in the file; this one goes there too.
        try {
            if (sqlite3_get_autocommit(db_))
                lockTableInFile(table, tableModeWith(before, mode), w);
            else if (readOnly_)
                writeBesideRead([&] { lockTableInFile(table, tableModeWith(before, mode), w); });
        } catch (...) {
            inst_->locks().restoreTable(txn_, table, before);
            throw;
        }
        lockLog_.push_back({table, -1, before});
        return;
    }
    if (arrayOpen_) {
        // An array call holds SQLite's lock between iterations: what it did
        // goes to the file before the table lock can be waited for.
        try {
            const int before = inst_->locks().lockTable(txn_, table, objectIdOf(table), mode, {0, 54, &cancel_});
            if (before >= 0)
                lockLog_.push_back({table, -1, before});
            return;
        } catch (const OraError &) {
            flushArray();
        }
    }
    try {
        const int before = inst_->locks().lockTable(txn_, table, objectIdOf(table), mode, w);
        if (before >= 0)
            lockLog_.push_back({table, -1, before});
    } catch (const OraError &e) {
        throw waitFailed(e, version());
    }
}

namespace {
using RowRef = std::pair<std::string, int64_t>;

// Locks rows [from, to) for txn, adding those it did not hold to taken.
// Meeting a row another transaction holds, it lets this call's rows go and
// answers the holder (the row's index in *met); 0 when all are held.
uint64_t tryRows(LockManager &locks, uint64_t txn, const std::vector<RowRef> &rows, size_t from, size_t to,
                 std::vector<RowRef> &taken, size_t *met = nullptr)
{
    const size_t before = taken.size();
    for (size_t i = from; i < to; ++i) {
        bool newly = false;
        if (uint64_t holder = locks.tryRow(txn, rows[i].first, 0, rows[i].second, &newly)) {
            locks.releaseRows(txn, std::vector<RowRef>(taken.begin() + std::ptrdiff_t(before), taken.end()));
            taken.resize(before);
            if (met)
                *met = i;
            return holder;
        }
        if (newly)
            taken.push_back(rows[i]);
    }
    return 0;
}
} // namespace

// Runs read and take in one SQLite write, so that no transaction can end
// between them (unless a write is open around them already, which holds
// the file the same): committed when take answers true, else rolled back.
// file: the rows' records go to the file (a write of this call's own in a
// database file).
template <class Take> static bool readAndLockInOneWrite(sqlite3 *db, const std::function<void()> &read, Take &&take,
                                                 const std::function<void()> &begin, bool shared)
{
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own)
        begin();
    bool keep = false;
    try {
        read();
        keep = take(own && shared);
    } catch (...) {
        if (own)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (own)
        Db(db).exec(keep ? "COMMIT" : "ROLLBACK");
    return keep;
}

bool SessionImpl::lockRows(const std::function<void()> &read, const std::vector<std::pair<std::string, int64_t>> &rows,
                           const LockWait &w)
{
    ensureTransaction();
    flushArray();
    std::vector<RowRef> mine;
    uint64_t holder = 0;
    RowRef met;
    try {
        readAndLockInOneWrite(
            db_, read,
            [&](bool file) {
                size_t at = 0;
                if ((holder = tryRows(inst_->locks(), txn_, rows, 0, rows.size(), mine, &at))) {
                    met = rows[at];
                    return false;
                }
                // Another process's transaction may hold them: that is in the file.
                for (size_t i = 0; file && !holder && i < mine.size(); ++i)
                    if ((holder = foreignRowHolder(mine[i].first, mine[i].second)))
                        met = mine[i];
                if (holder) {
                    inst_->locks().releaseRows(txn_, mine);
                    mine.clear();
                    return false;
                }
                if (serializable_)
                    checkSerializableLocks(rows);
                if (file)
                    recordLockedRows(mine);
                return true;
            },
            [&] { beginImmediate(); }, sharedFile());
    } catch (...) {
        inst_->locks().releaseRows(txn_, mine);
        throw;
    }
    if (holder) {
        waitForTransaction(holder, objectIdOf(met.first), met.second, w);
        return false;
    }
    noteLocks(mine);
    return true;
}

std::vector<bool> SessionImpl::lockRowsSkipping(const std::function<void()> &read,
                                                const std::vector<std::pair<std::string, int64_t>> &rows,
                                                const std::vector<size_t> &ends)
{
    ensureTransaction();
    flushArray();
    std::vector<bool> keep;
    std::vector<RowRef> taken;
    auto take = [&](bool file) {
        size_t from = 0;
        for (size_t end : ends) {
            end = std::min(end, rows.size());
            const size_t before = taken.size();
            bool free = tryRows(inst_->locks(), txn_, rows, from, end, taken) == 0;
            // A row another process's transaction holds leaves its result row out too.
            for (size_t i = before; file && free && i < taken.size(); ++i)
                free = foreignRowHolder(taken[i].first, taken[i].second) == 0;
            if (!free && taken.size() > before) {
                inst_->locks().releaseRows(txn_, std::vector<RowRef>(taken.begin() + std::ptrdiff_t(before), taken.end()));
                taken.resize(before);
            }
            keep.push_back(free);
            from = end;
        }
        if (serializable_)
            checkSerializableLocks(taken);
        if (file)
            recordLockedRows(taken);
        return true;
    };
    try {
        readAndLockInOneWrite(db_, read, take, [&] { beginImmediate(); }, sharedFile());
    } catch (...) {
        inst_->locks().releaseRows(txn_, taken);
        throw;
    }
    noteLocks(taken);
    return keep;
}

void SessionImpl::atCommit(std::function<void()> f)
{
    if (rowMode_ && txn_ && ddlDepth_ == 0)
        atCommit_.push_back(std::move(f));
    else
        f();
}

void SessionImpl::noteLocks(const std::vector<std::pair<std::string, int64_t>> &rows)
{
    std::vector<RowRun> runs;
    for (const auto &r : rows)
        addRow(runs, r.first, r.second);
    noteLocks(runs);
}

void SessionImpl::noteLocks(const std::vector<RowRun> &runs)
{
    // Runs form within one call only: a savepoint's mark may follow the
    // entries already there.
    const size_t from = lockLog_.size();
    for (const RowRun &r : runs) {
        TakenLock *back = lockLog_.size() > from ? &lockLog_.back() : nullptr;
        if (back && back->row >= 0 && back->last + 1 == r.row && back->table == r.table)
            back->last = r.last;
        else
            lockLog_.push_back({r.table, r.row, 0, r.last});
    }
}

std::string SessionImpl::rowMark()
{
    // Changes after the mark record the row again, so that going back to it
    // restores the row as it stood here.
    recorded_.clear();
    // Inside an open write an autonomous transaction's changes are in
    // memory: the mark is a place among them.
    // Inserted rows a later insert would extend keep their run's end there.
    if (autonomousInWrite())
        return "w" + std::to_string(stmtChanges_.size()) + "/" +
               std::to_string(stmtChanges_.empty() ? 0 : stmtChanges_.back().last);
    return std::to_string(undoSeq_) + "/" + std::to_string(lockLog_.size()) + "/" + std::to_string(atCommit_.size());
}

void SessionImpl::rollbackRowsTo(const std::string &mark)
{
    if (!mark.empty() && mark[0] == 'w') {
        const size_t slash = mark.find('/');
        undoAutonomousChanges(size_t(std::atoll(mark.c_str() + 1)),
                              slash == std::string::npos ? 0 : std::atoll(mark.c_str() + slash + 1));
        return;
    }
    flushArray();
    const size_t slash = mark.find('/'), slash2 = mark.find('/', slash + 1);
    const int64_t seq = std::atoll(mark.c_str());
    const size_t locks = slash == std::string::npos ? lockLog_.size() : size_t(std::atoll(mark.c_str() + slash + 1));
    if (slash2 != std::string::npos)
        atCommit_.resize(std::min(atCommit_.size(), size_t(std::atoll(mark.c_str() + slash2 + 1))));
    undoSince(seq);
    recorded_.clear();
    if (!txn_ || locks >= lockLog_.size())
        return;
    // The rows are as they were, so the locks taken since go too (newest
    // first, a table back to the mode it had), and whoever waits for them
    // proceeds while this transaction goes on.
    std::vector<std::pair<std::string, int64_t>> rows;
    std::vector<std::pair<std::string, int>> tables;
    for (size_t i = lockLog_.size(); i-- > locks;) {
        const TakenLock &l = lockLog_[i];
        if (l.row >= 0)
            for (int64_t r = l.last; r >= l.row; --r)
                rows.push_back({l.table, r});
        else {
            inst_->locks().restoreTable(txn_, l.table, l.mode);
            tables.push_back({l.table, l.mode});
        }
    }
    inst_->locks().releaseRows(txn_, rows);
    lockLog_.resize(locks);
    restoreFileTables(tables);
}

} // namespace vnsim

namespace vnsim {

namespace {
// ALTER INDEX ... REBUILD without ONLINE: the table's writers are shut out
// while it runs.
bool rebuildsOffline(const std::vector<Token> &t)
{
    bool rebuild = false;
    for (const Token &k : t) {
        if (isKeyword(k, "ONLINE"))
            return false;
        rebuild = rebuild || isKeyword(k, "REBUILD");
    }
    return rebuild;
}
} // namespace

bool SessionImpl::lockStatement(const std::vector<Token> &t)
{
    auto kw = [&](size_t i, const char *w) { return i < t.size() && isKeyword(t[i], w); };
    auto at = [&](size_t i) -> const Token & { return t[std::min(i, t.size() - 1)]; };
    size_t p = 0;
    // [schema.]name of a table this user may see; ORA-00942 otherwise.
    auto tableName = [&]() -> std::string {
        const Token &a = at(p);
        if (a.kind != Token::Ident && a.kind != Token::QIdent)
            throw oraError(903, {}, a.pos);
        std::string schema, name = a.text;
        ++p;
        if (at(p).kind == Token::Op && at(p).text == "." &&
            (at(p + 1).kind == Token::Ident || at(p + 1).kind == Token::QIdent)) {
            schema = name;
            name = at(p + 1).text;
            p += 2;
        }
        auto o = resolve(schema, name);
        if (!o || o->type != "TABLE" || !visible(*o))
            throw oraError(942, {}, a.pos);
        return storeName(o->owner, o->name);
    };
    // The table of the index [schema.]name, empty when there is no such
    // index (the DDL reports it).
    auto indexTable = [&]() -> std::string {
        const Token &a = at(p);
        if (a.kind != Token::Ident && a.kind != Token::QIdent)
            return {};
        std::string schema = currentSchema(), name = a.text;
        if (at(p + 1).kind == Token::Op && at(p + 1).text == "." &&
            (at(p + 2).kind == Token::Ident || at(p + 2).kind == Token::QIdent)) {
            schema = name;
            name = at(p + 2).text;
        }
        auto r = Db(db_).rows("SELECT coalesce(json_extract(attrs, '$.table_owner'), owner), table_name FROM "
                              "\"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                              {schema, name});
        if (r.empty() || r[0][1].empty())
            return {};
        return storeName(r[0][0], r[0][1]);
    };
    if (kw(0, "LOCK") && kw(1, "TABLE")) {
        p = 2;
        std::vector<std::string> tables;
        do {
            tables.push_back(tableName());
        } while (at(p).kind == Token::Op && at(p).text == "," && ++p);
        if (!kw(p++, "IN"))
            throw oraError(905, {}, at(p - 1).pos);
        int mode = 0;
        if (kw(p, "ROW") && kw(p + 1, "SHARE"))
            mode = LockRowShare, p += 2;
        else if (kw(p, "ROW") && kw(p + 1, "EXCLUSIVE"))
            mode = LockRowExclusive, p += 2;
        else if (kw(p, "SHARE") && kw(p + 1, "UPDATE"))
            mode = LockRowShare, p += 2;
        else if (kw(p, "SHARE") && kw(p + 1, "ROW") && kw(p + 2, "EXCLUSIVE"))
            mode = LockShareRowExclusive, p += 3;
        else if (kw(p, "SHARE"))
            mode = LockShare, ++p;
        else if (kw(p, "EXCLUSIVE"))
            mode = LockExclusive, ++p;
        else
            throw oraError(1737, {}, at(p).pos);
        if (!kw(p++, "MODE"))
            throw oraError(1737, {}, at(p - 1).pos);
        int waitMs = -1, code = 54;
        if (kw(p, "NOWAIT")) {
            waitMs = 0;
            ++p;
        } else if (kw(p, "WAIT") && at(p + 1).kind == Token::Number) {
            waitMs = int(parseDouble(at(p + 1).text).value_or(0) * 1000);
            code = 30006;
            p += 2;
        }
        if (at(p).kind != Token::End)
            throw oraError(933, {}, at(p).pos);
        if (!rowMode_) {
            // One writer at a time: the table lock is the database's.
            acquireWrite(waitMs < 0 ? inst_->lockWaitMs() : waitMs, waitMs < 0 ? 4021 : code);
            return true;
        }
        for (const std::string &table : tables)
            lockTable(table, mode, lockWait(waitMs, code), true);
        return true;
    }
    if (kw(0, "ALTER") && kw(1, "SYSTEM") && kw(2, "KILL") && kw(3, "SESSION")) {
        if (at(4).kind != Token::String)
            throw oraError(26, {}, at(4).pos);
        p = 5;
        if (kw(p, "IMMEDIATE"))
            ++p;
        if (at(p).kind != Token::End)
            throw oraError(933, {}, at(p).pos);
        requirePrivilege("ALTER SYSTEM");
        const std::string &spec = at(4).text;
        size_t comma = spec.find(',');
        if (comma == std::string::npos)
            throw oraError(26);
        const int sid = std::atoi(spec.c_str()), serial = std::atoi(spec.c_str() + comma + 1);
        if (sid == sid_)
            throw oraError(27);
        auto victim = dictSessionInfo(inst_.get(), sid);
        if (!victim) {
            // Another process's session is killed by its own process.
            const std::string ask = "kill " + std::to_string(sid) + " " + std::to_string(serial);
            for (const std::string &reply : inst_->peers().askOthers(ask, 30000))
                if (reply == "ok")
                    return true;
            throw oraError(30);
        }
        if (victim->serial != serial)
            throw oraError(30);
        killLocal(sid);
        return true;
    }
    if (!rowMode_)
        return false;
    // DDL needs the table in exclusive mode and does not wait for it.
    std::string table;
    try {
        if ((kw(0, "ALTER") || kw(0, "DROP") || kw(0, "TRUNCATE")) && kw(1, "TABLE")) {
            p = 2;
            table = tableName();
        } else if (kw(0, "CREATE") && (kw(1, "INDEX") || ((kw(1, "UNIQUE") || kw(1, "BITMAP")) && kw(2, "INDEX")))) {
            p = kw(1, "INDEX") ? 2 : 3;
            while (at(p).kind != Token::End && !kw(p, "ON"))
                ++p;
            ++p;
            table = tableName();
        } else if (kw(1, "INDEX") && (kw(0, "DROP") || (kw(0, "ALTER") && rebuildsOffline(t)))) {
            // Dropping or rebuilding an index rewrites what the table's
            // writers keep up to date: it needs the table as its own DDL does.
            p = 2;
            table = indexTable();
        }
    } catch (const OraError &) {
        return false; // the DDL reports it
    }
    if (table.empty())
        return false;
    // DDL commits the transaction before it asks for its table: refused, it
    // has committed the work before it all the same.
    if (ddlDepth_ == 0 && !autonomousInWrite())
        commitHandingTableToDdl(table);
    if (inst_->locks().tableBusy(ddlLockTxn_ ? ddlLockTxn_ : txn_, table))
        throw resourceBusy(version());
    if (sharedFile() && sqlite3_get_autocommit(db_)) {
        const uint64_t holder = foreignTableBlocker(table, LockExclusive);
        if (holder && inst_->processAlive(int64_t(holder >> 32)))
            throw resourceBusy(version());
    }
    return false;
}

void SessionImpl::killLocal(int sid)
{
    // The victim learns of it at its next call, whether or not it has a
    // transaction to lose.
    if (auto a = activityOf(inst_.get(), sid))
        a->killed = true;
    if (rowMode_)
        killSession(sid);
}

void SessionImpl::killSession(int sid)
{
    flushArray();
    uint64_t victim = inst_->locks().kill(sid);
    if (!victim)
        return;
    // The victim's work goes back as a rollback would take it; its waiters
    // then proceed. Rows of its temporary tables are its own and go with it.
    takeBackWork(victim);
    inst_->locks().end(victim);
}

} // namespace vnsim
