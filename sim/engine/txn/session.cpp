// A session's transactions: the write lock, commit, rollback, savepoints
// and the DDL bracket.
#include "engine/txn/session.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/ddlrunner.h"
#include "engine/instance/scn.h"
#include "engine/plsql/storedcode.h"
#include "engine/plsql/triggers.h"

#include <chrono>
#include <thread>

namespace vnsim {

OraError unimplemented(const std::string &detail)
{
    OraError e = oraError(3001);
    if (!detail.empty())
        e.detail = detail;
    return e;
}

void SessionImpl::acquireWrite(int waitMs, int code)
{
    settleStreams(nullptr, true);
    if (inTxn_) {
        if (readOnly_)
            throw oraError(1456);
        if (!writeLocked_)
            upgradeToWrite(waitMs, code);
        return;
    }
    if (rowMode_) {
        ensureTransaction();
        return;
    }
    sqlite3_busy_timeout(db_, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            break;
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
            sqlite3_busy_timeout(db_, 5000);
            OraError e(600, "ORA-00600: internal error code, arguments: [vnsim-begin]");
            e.detail = sqlite3_errmsg(db_);
            throw e;
        }
        if (cancel_) {
            sqlite3_busy_timeout(db_, 5000);
            throw oraError(1013);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            sqlite3_busy_timeout(db_, 5000);
            if (code == 54 && version() < 110000)
                throw OraError(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
            if (code == 4021)
                throw oraError(4021, {"(row lock held by another session)"});
            if (code == 30006)
                throw OraError(30006, "ORA-30006: resource busy; acquire with WAIT timeout expired");
            throw oraError(code);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sqlite3_busy_timeout(db_, 5000);
    inTxn_ = true;
    writeLocked_ = true;
}

void SessionImpl::doCommit()
{
    flushLobTail();
    forgetHeldLobs();
    if ((rowMode_ && txn_) || inTxn_)
        checkPendingConstraints(true);
    if (autonomousInWrite()) {
        commitAutonomousInWrite();
        savepoints_.clear();
        return;
    }
    // A commit that writes waits for its redo: "log file sync".
    const auto since = std::chrono::steady_clock::now();
    if (rowMode_ && txn_) {
        ++txnEnds_;
        settleStreams(nullptr, true);
        endRowTransaction(true);
        clearTransactionRows();
        savepoints_.clear();
        endTransactionConstraints();
        countWait("log file sync", since);
        return;
    }
    ++txnEnds_;
    if (inTxn_) {
        settleStreams(nullptr, true);
        if (writeLocked_)
            takeCommitScn(db_, serialTables_, false);
        Db(db_).exec("COMMIT");
        serialTables_.clear();
        if (writeLocked_) {
            inst_->bumpCommitGeneration();
            countWait("log file sync", since);
        }
        inTxn_ = false;
        writeLocked_ = false;
        readOnly_ = false;
        serializable_ = false;
        clearTransactionRows();
    }
    savepoints_.clear();
    endTransactionConstraints();
}

void SessionImpl::doRollback()
{
    forgetHeldLobs();
    if (autonomousInWrite()) {
        undoAutonomousChanges(0);
        endAutonomousInWrite();
        return;
    }
    if (rowMode_ && txn_) {
        ++txnEnds_;
        settleStreams(nullptr, true);
        endRowTransaction(false);
        savepoints_.clear();
        endTransactionConstraints();
        return;
    }
    ++txnEnds_;
    if (inTxn_) {
        settleStreams(nullptr, true);
        Db(db_).exec("ROLLBACK");
        serialTables_.clear();
        inTxn_ = false;
        writeLocked_ = false;
        readOnly_ = false;
        serializable_ = false;
    }
    savepoints_.clear();
    endTransactionConstraints();
}

void SessionImpl::doRollbackQuiet()
{
    forgetHeldLobs();
    if (autonomousInWrite()) {
        try {
            undoAutonomousChanges(0);
        } catch (...) {
            // the write goes back whole, or the statement fails with it
        }
        endAutonomousInWrite();
        return;
    }
    if (rowMode_ && txn_) {
        dropStreams();
        try {
            endRowTransaction(false);
        } catch (...) {
            // The records stay in the file. The transaction keeps its locks,
            // no longer this session's: a waiter of this process takes it
            // back, or the next process to open the file does.
            if (inst_->locks().active(txn_))
                inst_->locks().orphan(txn_);
            forgetRowTransaction();
            fileLocked_ = false;
        }
    }
    if (inTxn_) {
        dropStreams();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    serialTables_.clear();
    inTxn_ = writeLocked_ = readOnly_ = serializable_ = false;
    savepoints_.clear();
    endTransactionConstraints();
}

void SessionImpl::savepoint(const std::string &name)
{
    acquireWrite(inst_->lockWaitMs(), 4021);
    // Going back to the savepoint keeps what the LOBs held before it.
    flushLobTail();
    std::string internal = "vn$sp" + std::to_string(++spCounter_);
    if (rowMode_) {
        internal = rowMark();
    } else {
        Db(db_).exec("SAVEPOINT \"" + internal + "\"");
    }
    // A re-used name moves to the new position.
    for (auto it = savepoints_.begin(); it != savepoints_.end(); ++it)
        if (it->first == name) {
            savepoints_.erase(it);
            break;
        }
    savepoints_.emplace_back(name, internal);
}

void SessionImpl::rollbackTo(const std::string &name)
{
    size_t i = 0;
    for (; i < savepoints_.size(); ++i)
        if (savepoints_[i].first == name)
            break;
    if (!inTxn_ || i == savepoints_.size())
        throw oraError(1086, {name});
    settleStreams(nullptr, true);
    if (rowMode_)
        rollbackRowsTo(savepoints_[i].second);
    else
        Db(db_).exec("ROLLBACK TO \"" + savepoints_[i].second + "\"");
    dropLobTail();
    savepoints_.resize(i + 1);
}

std::string SessionImpl::markSavepoint(const std::string &name)
{
    // Under row locking SQLite holds no transaction between statements, and
    // a savepoint of its own would open one that every later write meets.
    if (rowMode_)
        return rowMark() + markHeldLobs();
    Db(db_).exec("SAVEPOINT " + quoteIdent(name));
    return name + markHeldLobs();
}

void SessionImpl::rollbackToMark(const std::string &name, const std::string &mark)
{
    backToHeldLobMark(mark);
    if (rowMode_) {
        if (txn_)
            rollbackRowsTo(mark.substr(0, mark.rfind('#')));
        return;
    }
    const std::string q = quoteIdent(name);
    sqlite3_exec(db_, ("ROLLBACK TO " + q + "; RELEASE " + q).c_str(), nullptr, nullptr, nullptr);
}

void SessionImpl::releaseMark(const std::string &name)
{
    releaseHeldLobMark();
    if (!rowMode_)
        sqlite3_exec(db_, ("RELEASE " + quoteIdent(name)).c_str(), nullptr, nullptr, nullptr);
}

void SessionImpl::setTransaction(TxnSetting how)
{
    if (inTxn_)
        throw oraError(1453);
    if (how == TxnSetting::ReadOnly) {
        settleStreams(nullptr, true);
        Db(db_).exec("BEGIN");
        inTxn_ = true;
        readOnly_ = true;
    } else if (how == TxnSetting::Serializable || (how == TxnSetting::ReadWrite && sessionSerializable_)) {
        beginSerializable();
    } else {
        acquireWrite(inst_->lockWaitMs(), 4021);
    }
}

void SessionImpl::ddl(const std::function<void()> &body, bool rebuild)
{
    // A statement run by another DDL (a materialized view's container)
    // is part of that DDL's transaction.
    if (ddlDepth_ > 0) {
        body();
        return;
    }
    // DDL commits and writes on its own, which an autonomous transaction
    // working inside its caller's write cannot.
    if (autonomousInWrite())
        throw unimplemented("DDL in an autonomous transaction inside a DML statement");
    doCommit();
    if (rebuild)
        sqlite3_exec(db_, "PRAGMA foreign_keys=OFF", nullptr, nullptr, nullptr);
    try {
        if (rowMode_) {
            // Open reads of the connection would keep SQLite from changing
            // the tables they read.
            settleStreams(nullptr, true);
            beginImmediate();
            inTxn_ = writeLocked_ = true;
        } else {
            acquireWrite(inst_->lockWaitMs(), 4021);
        }
    } catch (...) {
        if (rebuild)
            sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        throw;
    }
    inst_->bumpDdlGeneration();
    ddlBuildsIn_.clear();
    try {
        ++ddlDepth_;
        struct Depth {
            int &d;
            ~Depth() { --d; }
        } depth{ddlDepth_};
        FiringScope firing(db_);
        startDdlMarks();
        body();
        noteCatalogChange(db_);
        // DDL does not tell which tables' rows it wrote: every table's
        // ORA_ROWSCN is at least its number.
        takeCommitScn(db_, {}, true);
        finishDdlMarks();
        afterStorageChange(db_);
        refreshCodeStatus(db_); // dependants of what the DDL changed
        keepAutonomousRowsBeforeCommit();
        commitSynced();
        autonomousKept_.clear();
        serialTables_.clear();
        inst_->bumpDdlGeneration();
        inst_->bumpCommitGeneration();
    } catch (...) {
        ddlMarks_ = {};
        serialTables_.clear();
        inst_->bumpDdlGeneration();
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTxn_ = writeLocked_ = false;
        try {
            keepAutonomousRowsAfterRollback();
        } catch (...) {
        }
        if (rebuild)
            sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        // A segment the DDL was building is a temporary one until the DDL
        // ends: the disk refusing its growth is that segment unable to
        // extend, in the tablespace it was to lie in.
        try {
            throw;
        } catch (const OraError &e) {
            if (e.code != kDiskWriteError)
                throw;
            shortenLog();
            if (ddlBuildsIn_.empty())
                throw;
            throw diskWriteErrorAs(oraError(1652, {"128", std::exchange(ddlBuildsIn_, {})}), e);
        }
    }
    inTxn_ = writeLocked_ = false;
    if (rebuild)
        sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
}

} // namespace vnsim
