// Autonomous transactions (PRAGMA AUTONOMOUS_TRANSACTION): the unit's body
// runs as a transaction of the session's own while the caller's waits,
// suspended, with its uncommitted work, its locks and its savepoints.
// The autonomous transaction takes locks of its own, reads what others
// (its caller among them) committed, and must end before it returns.
//
// Where it runs depends on what the caller's connection holds:
// - nothing open (a block, a procedure called from one): the connection
//   itself, each statement a write of its own as the caller's are;
// - a write open (a trigger, a function a DML statement calls): inside that
//   write, whose rows it locks as another transaction, and whose commit
//   makes what it committed last; should the write be rolled back (the
//   statement failed or restarts), what it committed is written again;
// - a read open (a function a query calls while it is read): a second
//   connection of the session's, since SQLite cannot write beside a read
//   of the same connection that began before another's commit.
#include "engine/instance/scn.h"
#include "engine/instance/undo.h"
#include "engine/txn/session.h"

#include <set>
#include <tuple>

namespace vnsim {

struct SessionImpl::AutonomousFrame {
    enum class Where { SameConnection, InWrite, OwnConnection } where = Where::SameConnection;
    // The transaction's state: fresh while the caller's runs, the caller's
    // while the autonomous one runs.
    uint64_t txn = 0;
    bool inTxn = false, writeLocked = false, readOnly = false;
    std::vector<std::pair<std::string, std::string>> savepoints;
    int64_t undoSeq = 0;
    bool mainUndo = false;
    int64_t roomKept = 0;
    TableRowSets recorded;
    std::vector<Change> tempUndo, stmtChanges, pendingChanges;
    std::vector<TakenLock> lockLog;
    std::vector<std::function<void()>> atCommit;
    bool fileLocked = false;
    std::set<std::string> fileTables, foreignTables, transactionRows, serialTables;
    std::map<std::string, std::vector<std::pair<uint64_t, int>>> foreignLocks;
    uint64_t txnEnds = 0;
    std::vector<RowRun> stmtLocked, pendingLocked;
    size_t pendingCommits = 0;
    int64_t pendingSeq = 0;
    int arrayDepth = 0;
    bool arrayOpen = false, plainIteration = false;
    std::map<std::string, std::map<int64_t, int64_t>> lobLocks;
    uint64_t lobLocksEnds = 0;
    std::vector<HeldLob> heldLobs;
    std::vector<HeldLobStep> heldLobSteps;
    int heldLobMarks = 0;
    std::map<std::string, int> openLobs;
    std::multiset<std::string> mutating;
    std::vector<StatementImpl *> streams;
    int fnDepth = 0, queryFnDepth = 0, queryStepping = 0;
    // The caller's bases of fnDepth_ and queryFnDepth_.
    int fnBase = 0, queryBase = 0;
    // OwnConnection: which of the spare connections.
    size_t spare = 0;
    // InWrite: the caller's records written for the autonomous
    // transaction's reads, above this number, and the tables added to the
    // file's list for them.
    bool published = false;
    int64_t publishedAbove = 0;
    uint64_t publishedTxn = 0;
    std::vector<std::string> publishedTables;
    bool serializable = false;
    int64_t snapshotScn = 0;
    ConstraintTransaction constraints;
    // The caller's statement snapshot: the list of others' tables it read
    // leaves out the caller's own, which the unit reads as another's.
    std::optional<std::vector<std::string>> pinnedOthers;
    int pinDepth = 0;
    sqlite3_stmt *snapshotStmt = nullptr;
    ~AutonomousFrame() { sqlite3_finalize(snapshotStmt); }
};

namespace {
// While an autonomous transaction inside its caller's write changes rows
// for its own bookkeeping (an undo, ON COMMIT DELETE ROWS): the row
// triggers keep still, as for a BEFORE trigger's write back (turning
// SQLite's triggers off would stop the statement running around it), and
// nothing of it counts as a change of the transaction.
struct StillInWrite {
    int &fixups;
    bool &capturing;
    bool was;
    StillInWrite(int &f, bool &c) : fixups(f), capturing(c), was(c)
    {
        ++fixups;
        capturing = false;
    }
    ~StillInWrite()
    {
        --fixups;
        capturing = was;
    }
    StillInWrite(const StillInWrite &) = delete;
    StillInWrite &operator=(const StillInWrite &) = delete;
};

// The row (table, row number) as it stands, in the image form of undo
// records; false when there is none.
bool autonomousRowImage(sqlite3 *db, const std::string &schema, const std::string &table, int64_t row,
                        std::string &image)
{
    image.clear();
    bool present = false;
    runUndoSql(
        db, "SELECT * FROM " + quoteIdent(schema) + "." + quoteIdent(table) + " WHERE \"vn$rid\" = ?1",
        [&](sqlite3_stmt *st) { sqlite3_bind_int64(st, 1, row); },
        [&](sqlite3_stmt *st) {
            present = true;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                appendImageValue(image, sqlite3_column_value(st, i));
        });
    return present;
}
} // namespace

void SessionImpl::attachConnection(sqlite3 *db)
{
    registerConnectionFunctions(db, this);
    registerIdentifierFunction(db);
    registerTransactionFunctions(db);
    // Cancel through the progress handler rather than sqlite3_interrupt:
    // an interrupt stays pending while any statement of the connection
    // is open (an open query), and would fail the session's next calls.
    // It also stops a statement that met a row another transaction holds.
    sqlite3_progress_handler(
        db, 1000,
        [](void *self) {
            auto *s = static_cast<SessionImpl *>(self);
            // Within an array call a conflict lets the statement finish:
            // stopping it would take SQLite's whole transaction, the
            // earlier iterations with it.
            return s->cancel_.load() || (s->conflicted_ && !s->arrayOpen_) || s->hookFailure_ ? 1 : 0;
        },
        this);
    if (rowMode_)
        startRowLocking(db);
    // In place of SQLite's checkpoint after a write, which does the same
    // and notes what a reader's old snapshot keeps back.
    sqlite3_wal_hook(db, &SessionImpl::walWritten, this);
}

void SessionImpl::swapConnection(SpareConnection &c)
{
    using std::swap;
    swap(db_, c.db);
    swap(othersStmt_, c.othersStmt);
    swap(foreignRowStmt_, c.foreignRowStmt);
    swap(sequenceStmt_, c.sequenceStmt);
    swap(snapshotsStmt_, c.snapshotsStmt);
    swap(historyRowStmt_, c.historyRowStmt);
    swap(slotTakeStmt_, c.slotTakeStmt);
    swap(slotStmt_, c.slotStmt);
    swap(shadowsSeen_, c.shadowsSeen);
    swap(autonomousKept_, c.kept);
    swap(keyChecks_, c.keyChecks);
    carryConstraintMode(c.keyChecks.get());
}

void SessionImpl::writeBesideRead(const std::function<void()> &body)
{
    // The next spare connection no autonomous unit works on.
    size_t spare = 0;
    for (const AutonomousFrame *outer : autonomous_)
        spare += outer->where == AutonomousFrame::Where::OwnConnection ? 1 : 0;
    if (spare == spareConnections_.size()) {
        SpareConnection c;
        c.db = inst_->openSessionConnection();
        attachConnection(c.db);
        spareConnections_.push_back(std::move(c));
    }
    SpareConnection &c = spareConnections_[spare];
    swapConnection(c);
    try {
        body();
    } catch (...) {
        swapConnection(c);
        throw;
    }
    swapConnection(c);
}

void SessionImpl::swapTransactionState(AutonomousFrame &f)
{
    using std::swap;
    swap(txn_, f.txn);
    swap(inTxn_, f.inTxn);
    swap(writeLocked_, f.writeLocked);
    swap(readOnly_, f.readOnly);
    swap(savepoints_, f.savepoints);
    swap(undoSeq_, f.undoSeq);
    swap(mainUndo_, f.mainUndo);
    swap(roomKept_, f.roomKept);
    swap(recorded_, f.recorded);
    swap(tempUndo_, f.tempUndo);
    swap(stmtChanges_, f.stmtChanges);
    swap(pendingChanges_, f.pendingChanges);
    swap(lockLog_, f.lockLog);
    swap(atCommit_, f.atCommit);
    swap(fileLocked_, f.fileLocked);
    swap(fileTables_, f.fileTables);
    swap(serialTables_, f.serialTables);
    swap(transactionRows_, f.transactionRows);
    swap(txnEnds_, f.txnEnds);
    swap(stmtLocked_, f.stmtLocked);
    swap(pendingLocked_, f.pendingLocked);
    swap(pendingCommits_, f.pendingCommits);
    swap(pendingSeq_, f.pendingSeq);
    swap(arrayDepth_, f.arrayDepth);
    swap(arrayOpen_, f.arrayOpen);
    swap(plainIteration_, f.plainIteration);
    swap(lobLocks_, f.lobLocks);
    swap(lobLocksEnds_, f.lobLocksEnds);
    swap(heldLobs_, f.heldLobs);
    swap(heldLobSteps_, f.heldLobSteps);
    swap(heldLobMarks_, f.heldLobMarks);
    swap(openLobs_, f.openLobs);
    swap(mutating_, f.mutating);
    swap(streams_, f.streams);
    swap(serializable_, f.serializable);
    swap(snapshotScn_, f.snapshotScn);
    swapConstraintTransaction(f.constraints);
    swap(pinnedOthers_, f.pinnedOthers);
    swap(pinDepth_, f.pinDepth);
    swap(snapshotStmt_, f.snapshotStmt);
    // Inside the caller's write the tables other processes hold are those
    // the write found at its start; elsewhere each write reads them.
    if (f.where != AutonomousFrame::Where::InWrite) {
        swap(foreignTables_, f.foreignTables);
        swap(foreignLocks_, f.foreignLocks);
        // The unit is called from SQL no more than a block is.
        swap(fnDepth_, f.fnDepth);
        swap(queryFnDepth_, f.queryFnDepth);
        swap(queryStepping_, f.queryStepping);
    }
    othersCached_ = false;
}

bool SessionImpl::suspendedHere(uint64_t txn) const
{
    if (!txn)
        return false;
    for (const AutonomousFrame *f : autonomous_)
        if (f->txn == txn)
            return true;
    return false;
}

bool SessionImpl::suspendedTransactionRows(const std::string &shadow) const
{
    for (const AutonomousFrame *f : autonomous_)
        if (f->transactionRows.count(shadow))
            return true;
    return false;
}

void SessionImpl::suspendCallerFor(uint64_t txn)
{
    // The nearest caller with a transaction waits for this one (its own
    // callers wait for it in turn).
    for (auto f = autonomous_.rbegin(); f != autonomous_.rend(); ++f)
        if ((*f)->txn) {
            inst_->locks().suspend((*f)->txn, txn);
            return;
        }
}

bool SessionImpl::autonomousInWrite() const
{
    return !autonomous_.empty() && autonomous_.back()->where == AutonomousFrame::Where::InWrite;
}

bool SessionImpl::onSpareConnection() const
{
    for (const AutonomousFrame *f : autonomous_)
        if (f->where == AutonomousFrame::Where::OwnConnection)
            return true;
    return false;
}

void SessionImpl::runAutonomous(const std::function<void()> &body)
{
    if (version() < 80100)
        throw OraError(6550, "PLS-00127: Pragma AUTONOMOUS_TRANSACTION is not a supported pragma");
    using Where = AutonomousFrame::Where;
    AutonomousFrame f;
    if (!rowMode_) {
        // Serialised writers keep a session's transaction in one SQLite
        // transaction of its connection, beside which no other can be.
        if (inTxn_ || !sqlite3_get_autocommit(db_))
            throw unimplemented("an autonomous transaction beside an open transaction with serialised writers");
    } else if (!sqlite3_get_autocommit(db_)) {
        f.where = sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE ? Where::InWrite : Where::OwnConnection;
    } else {
        // The caller's open queries are read out before anything is
        // written; one being read right now (this call is inside it) keeps
        // its snapshot, which the connection could not write beside.
        if (queryStepping_ == 0 && fnDepth_ == 0)
            settleStreams(nullptr, true);
        f.where = sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE ? Where::SameConnection : Where::OwnConnection;
    }
    if (f.where == Where::OwnConnection) {
        for (const AutonomousFrame *outer : autonomous_)
            f.spare += outer->where == Where::OwnConnection ? 1 : 0;
        if (f.spare == spareConnections_.size()) {
            SpareConnection c;
            c.db = inst_->openSessionConnection();
            attachConnection(c.db);
            spareConnections_.push_back(std::move(c));
        }
    }
    if (f.where == Where::InWrite)
        publishCallerRecords(f);
    f.fnBase = autonomousFnBase_;
    f.queryBase = autonomousQueryBase_;
    swapTransactionState(f);
    if (f.where == Where::OwnConnection)
        swapConnection(spareConnections_[f.spare]);
    autonomousFnBase_ = fnDepth_;
    autonomousQueryBase_ = queryFnDepth_;
    autonomous_.push_back(&f);
    auto leave = [&] {
        autonomous_.pop_back();
        if (f.where == Where::OwnConnection)
            swapConnection(spareConnections_[f.spare]);
        swapTransactionState(f);
        autonomousFnBase_ = f.fnBase;
        autonomousQueryBase_ = f.queryBase;
        if (txn_)
            inst_->locks().suspend(txn_, 0);
        retractCallerRecords(f);
    };
    // An error the unit does not handle, or its end with the transaction
    // still open, rolls the autonomous transaction back.
    auto abandon = [&] {
        try {
            doRollback();
        } catch (...) {
            doRollbackQuiet();
        }
    };
    auto active = [&] { return txn_ != 0 || inTxn_; };
    try {
        body();
    } catch (const OraError &) {
        abandon();
        leave();
        throw;
    } catch (...) {
        // RETURN leaves a function this way.
        if (active()) {
            abandon();
            leave();
            throw oraError(6519);
        }
        leave();
        throw;
    }
    if (active()) {
        abandon();
        leave();
        throw oraError(6519);
    }
    leave();
}

void SessionImpl::publishCallerRecords(AutonomousFrame &f)
{
    if (!txn_)
        return;
    f.published = true;
    f.publishedTxn = txn_;
    f.publishedAbove = pendingSeq_;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT INTO main.\"vn$undo\"(txn, seq, tab, rid, kind, img, id) VALUES (?1, ?2, ?3, "
                                "?4, ?5, ?6, ?7)",
                           -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-undo]");
        e.detail = sqlite3_errmsg(db_);
        throw e;
    }
    int64_t rangeStart = -1;
    auto write = [&](const Change &c, int64_t seq, int64_t last) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, int64_t(txn_));
        sqlite3_bind_int64(st, 2, seq);
        sqlite3_bind_text(st, 3, c.table.data(), int(c.table.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 4, c.row);
        sqlite3_bind_text(st, 5, &c.kind, 1, SQLITE_STATIC);
        if (last > c.row)
            sqlite3_bind_int64(st, 6, last);
        else
            sqlite3_bind_blob(st, 6, c.image.data(), int(c.image.size()), SQLITE_STATIC);
        if (rangeStart < 0)
            rangeStart = recordRangeStart();
        sqlite3_bind_int64(st, 7, rangeStart + seq);
        sqlite3_step(st);
        if (!fileTables_.count(c.table) &&
            std::find(f.publishedTables.begin(), f.publishedTables.end(), c.table) == f.publishedTables.end())
            f.publishedTables.push_back(c.table);
    };
    // Accepted changes have their numbers; the statement's own take the
    // next ones, which its acceptance will give them again.
    for (const Change &c : pendingChanges_)
        if (c.schema == "main")
            write(c, c.seq, c.last);
    int64_t seq = undoSeq_;
    for (const Change &c : stmtChanges_) {
        if (!c.first)
            continue;
        const int64_t at = ++seq;
        seq += c.last > c.row ? c.last - c.row : 0;
        if (c.schema == "main")
            write(c, at, c.last);
    }
    sqlite3_finalize(st);
    for (const std::string &table : f.publishedTables)
        runUndoSql(db_, "INSERT OR IGNORE INTO main.\"vn$txntab\"(txn, tab) VALUES (?1, ?2)", [&](sqlite3_stmt *t) {
            sqlite3_bind_int64(t, 1, int64_t(txn_));
            sqlite3_bind_text(t, 2, table.c_str(), -1, SQLITE_TRANSIENT);
        });
}

void SessionImpl::retractCallerRecords(AutonomousFrame &f)
{
    // A write lost meanwhile took them along.
    if (!f.published || sqlite3_get_autocommit(db_))
        return;
    {
        UndoPagesKept kept(db_);
        runUndoSql(db_, "DELETE FROM main.\"vn$undo\" WHERE txn = ?1 AND seq > ?2 AND " + undoRange("id", "?1"),
                   [&](sqlite3_stmt *st) {
            sqlite3_bind_int64(st, 1, int64_t(f.publishedTxn));
            sqlite3_bind_int64(st, 2, f.publishedAbove);
        });
    }
    for (const std::string &table : f.publishedTables)
        runUndoSql(db_, "DELETE FROM main.\"vn$txntab\" WHERE txn = ?1 AND tab = ?2", [&](sqlite3_stmt *st) {
            sqlite3_bind_int64(st, 1, int64_t(f.publishedTxn));
            sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
        });
    othersCached_ = false;
}

void SessionImpl::commitAutonomousInWrite()
{
    if (txn_) {
        // The write it works in was lost (a conflict or a break stopped
        // it): nothing of it stands to commit, and the statement runs again
        // or fails.
        if (sqlite3_get_autocommit(db_))
            throw oraError(1013);
        // Its rows meet other processes' transactions as the write's own do.
        checkForeignRows();
        if (conflicted_)
            throw oraError(1013);
        // ON COMMIT DELETE ROWS first: the rows kept are those the commit
        // leaves.
        {
            StillInWrite still(triggerFixups_, capturing_);
            clearTransactionRows();
        }
        std::set<std::tuple<std::string, std::string, int64_t>> seen;
        for (const Change &c : stmtChanges_)
            for (int64_t r = c.row; r <= std::max(c.row, c.last); ++r) {
                if (!seen.insert({c.schema, c.table, r}).second)
                    continue;
                KeptRow k;
                k.schema = c.schema;
                k.table = c.table;
                k.row = r;
                k.present = autonomousRowImage(db_, c.schema, c.table, r, k.image);
                autonomousKept_.push_back(std::move(k));
            }
        // Snapshots open now read the rows as they were before it.
        keepChangesForSnapshots(txn_, stmtChanges_);
        std::set<std::string> tables;
        for (const Change &c : stmtChanges_)
            if (c.schema == "main")
                tables.insert(c.table);
        if (!tables.empty())
            takeCommitScn(db_, tables, false);
        for (const auto &f : atCommit_)
            f();
    }
    endAutonomousInWrite();
}

void SessionImpl::undoAutonomousChanges(size_t from, int64_t lastBefore)
{
    from = std::min(from, stmtChanges_.size());
    Change *extended = from > 0 && stmtChanges_[from - 1].kind == 'I' && lastBefore > 0 &&
                               stmtChanges_[from - 1].last > lastBefore
                           ? &stmtChanges_[from - 1]
                           : nullptr;
    // A lost write took them along.
    if (!sqlite3_get_autocommit(db_)) {
        StillInWrite still(triggerFixups_, capturing_);
        for (size_t i = stmtChanges_.size(); i-- > from;) {
            const Change &c = stmtChanges_[i];
            applyUndo(db_, c.schema, c.table, c.row, c.kind, c.last > c.row ? std::to_string(c.last) : c.image);
        }
        if (extended)
            applyUndo(db_, extended->schema, extended->table, lastBefore + 1, 'I', std::to_string(extended->last));
    }
    if (extended)
        extended->last = lastBefore;
    stmtChanges_.resize(from);
    recorded_.clear();
}

void SessionImpl::keepAutonomousRowsBeforeCommit()
{
    if (autonomousKept_.empty() || sqlite3_get_autocommit(db_))
        return;
    std::vector<const KeptRow *> lost;
    for (const KeptRow &k : autonomousKept_) {
        // Changed since by the session's own transaction, which answers
        // for the row from then on.
        const bool changedSince = std::any_of(pendingChanges_.begin(), pendingChanges_.end(), [&](const Change &c) {
            return c.schema == k.schema && c.table == k.table && c.row <= k.row && k.row <= std::max(c.row, c.last);
        });
        std::string image;
        const bool present = autonomousRowImage(db_, k.schema, k.table, k.row, image);
        if (!changedSince && (present != k.present || image != k.image))
            lost.push_back(&k);
    }
    if (lost.empty())
        return;
    QuietTriggers quiet(db_);
    for (const KeptRow *k : lost)
        applyUndo(db_, k->schema, k->table, k->row, k->present ? 'U' : 'I', k->present ? k->image : std::string());
}

void SessionImpl::keepAutonomousRowsAfterRollback()
{
    if (autonomousKept_.empty())
        return;
    if (!sqlite3_get_autocommit(db_)) {
        keepAutonomousRowsBeforeCommit();
        return;
    }
    std::vector<KeptRow> kept;
    kept.swap(autonomousKept_);
    beginImmediate();
    try {
        QuietTriggers quiet(db_);
        for (const KeptRow &k : kept) {
            // A row another transaction took since the write let it go is
            // that transaction's now.
            if (k.schema == "main" && (inst_->locks().rowHolder(k.table, k.row) || foreignRowHolder(k.table, k.row)))
                continue;
            applyUndo(db_, k.schema, k.table, k.row, k.present ? 'U' : 'I', k.present ? k.image : std::string());
        }
        commitSynced();
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vnsim
