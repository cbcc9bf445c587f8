#pragma once
// The classes behind engine.h's Session and Statement. The statement
// runners of txn/ and the DDL runners of catalog/ work through them.

#include "engine/dictionary/dictionary.h"
#include "engine/instance/activity.h"
#include "engine/instance/instance.h"
#include "engine/plsql/plsql.h"
#include "engine/plsql/storedcode.h"
#include "engine/sql/cursorexpr.h"
#include "engine/sql/lobfunctions.h"
#include "engine/txn/keychange.h"
#include "engine/txn/sessioncall.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <tuple>

namespace vnsim {

class SessionImpl;
class StatementImpl;
class DebugSession;
// ORA-03001 for what is valid Oracle but not simulated; detail goes to
// the journal only.
OraError unimplemented(const std::string &detail = {});
// The system privileges GRANT knows, and the DBA role holds.
const std::set<std::string> &systemPrivileges();
// LOB columns of a table answer a locator naming the row: the row numbers
// follow the `columns` values of row, one per LOB source; row keeps `columns`.
void lobLocators(std::vector<Value> &row, size_t columns,
                 const std::vector<Translation::LobSource> &lobs);

// How many statements were translated from Oracle's SQL in this process:
// what a statement kept and run again does not add to.
inline std::atomic<uint64_t> statementTranslations{0};

// In the transaction of a DDL: the file's count of DDL moves on, so that
// every session of every process finds the catalogue changed
// (SessionImpl::catalogVersion).
void noteCatalogChange(sqlite3 *db);

// A statement kept on a session's connection: prepared once (st is the
// session's slot for it), reset after each use so that it holds no read
// transaction.
sqlite3_stmt *keptStatement(sqlite3 *db, sqlite3_stmt *&st, const char *sql);

class SessionImpl : public Session, public FnHost, public Catalog {
public:
    SessionImpl(std::shared_ptr<InstanceImpl> inst, std::string user, std::string schema,
                int64_t uid)
        : inst_(std::move(inst)), user_(std::move(user)), schema_(std::move(schema)), uid_(uid)
    {
        db_ = inst_->openSessionConnection();
        rowMode_ = inst_->rowLocking();
        attachConnection(db_);
        sid_ = inst_->allocateSid();
        serial_ = 1 + (sid_ * 7919) % 30000;
        if (!inst_->inMemory() && !inst_->peers().serving())
            servePeers(inst_);
        dictSessionStarted(inst_.get(), {sid_, serial_, uid_, user_, schema_,
                                         formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS")});
        activity_ = activityStarted(inst_.get(), sid_, serial_);
        instActivity_ = instanceActivity(inst_.get());
        std::lock_guard<std::recursive_mutex> between(activity_->calls);
        activity_->letGo = [this] { letGoOfSnapshot(); };
    }

    ~SessionImpl() override
    {
        // The statements PL/SQL kept go first, while all they close stands.
        codeStatements_.reset();
        {
            // Another thread letting the session's queries go finishes first.
            std::lock_guard<std::recursive_mutex> between(activity_->calls);
            activity_->letGo = nullptr;
        }
        SessionCall call(*activity_);
        dictSessionEnded(inst_.get(), sid_);
        activityEnded(inst_.get(), sid_);
        activity_->ended = true;
        try {
            if (!ended_)
                end();
        } catch (...) {
        }
        if (jobQueueCounted_)
            inst_->jobs().sessionClosed();
        dropStreams();
        sqlite3_finalize(othersStmt_);
        sqlite3_finalize(snapshotStmt_);
        sqlite3_finalize(snapshotsStmt_);
        sqlite3_finalize(historyRowStmt_);
        sqlite3_finalize(foreignRowStmt_);
        sqlite3_finalize(sequenceStmt_);
        sqlite3_finalize(slotTakeStmt_);
        sqlite3_finalize(slotStmt_);
        keyChecks_.reset();
        for (SpareConnection &c : spareConnections_) {
            for (sqlite3_stmt *st : {c.othersStmt, c.foreignRowStmt, c.sequenceStmt, c.snapshotsStmt, c.historyRowStmt,
                                     c.slotTakeStmt, c.slotStmt})
                sqlite3_finalize(st);
            c.keyChecks.reset();
            inst_->closeSessionConnection(c.db);
        }
        // A statement still holding its prepared DML closes it later.
        inst_->closeSessionConnection(db_);
        inst_->releaseSid(sid_);
    }

    // ---- Session
    std::shared_ptr<Instance> instance() const override { return inst_; }
    int sid() const override { return sid_; }
    int serial() const override { return serial_; }
    std::string user() const override { return user_; }
    std::string schema() const override { return schema_; }
    std::unique_ptr<Statement> prepare(const std::string &sql) override;
    void commit() override
    {
        SessionCall call(*activity_, this);
        alive();
        traceTransactionEnd(false);
        inst_->checkFault("commit", "COMMIT");
        inst_->record(sid_, "commit", "", 0);
        dictCount(inst_.get(), sid_, "user commits");
        dictCount(inst_.get(), sid_, "user calls");
        doCommit();
    }
    void rollback() override
    {
        SessionCall call(*activity_, this);
        alive();
        traceTransactionEnd(true);
        inst_->checkFault("rollback", "ROLLBACK");
        inst_->record(sid_, "rollback", "", 0);
        dictCount(inst_.get(), sid_, "user rollbacks");
        dictCount(inst_.get(), sid_, "user calls");
        doRollback();
    }
    bool inTransaction() const override { return inTxn_; }
    void beginArray() override;
    void endArray() override;
    // A statement's execution for the journal: the iterations of an array
    // call make one entry, written when the call ends (or before an error).
    void journalExecute(const std::string *maskedText, uint64_t rows);
    void flushArrayJournal();
    void cancel() override
    {
        {
            std::lock_guard lock(cancelMutex_);
            cancel_ = true;
        }
        cancelWake_.notify_all();
    }
    void end() override
    {
        SessionCall call(*activity_);
        if (ended_)
            return;
        dropStreams();
        try {
            if (inst_->commitOnEnd())
                doCommit();
            else
                doRollback();
        } catch (...) {
            doRollbackQuiet();
            ended_ = true;
            dictSessionEnded(inst_.get(), sid_);
            throw;
        }
        inst_->record(sid_, "logoff", user_, 0);
        ended_ = true;
        // Gone from the views at the logoff, not when the last holder of
        // the session object lets go of it.
        dictSessionEnded(inst_.get(), sid_);
    }
    void abandon() override
    {
        SessionCall call(*activity_);
        if (ended_)
            return;
        dropStreams();
        doRollbackQuiet();
        inst_->record(sid_, "logoff", user_ + " (abandoned)", 0);
        ended_ = true;
        dead_ = true;
    }
    uint64_t lobLength(const LobRef &lob) override;
    std::string lobRead(const LobRef &lob, uint64_t offset, uint64_t amount) override;
    void lobWrite(const LobRef &lob, uint64_t offset, const std::string &data) override;
    void lobTrim(const LobRef &lob, uint64_t newLength) override;
    std::string nlsDateFormat() const override { return dateFormat_; }
    char nlsDecimalCharacter() const override { return nls.numeric.decimal; }
    std::string nlsTimestampFormat(bool zoned) const override
    {
        return zoned ? timestampTzFormat_ : timestampFormat_;
    }
    TimeZone timeZone() const override { return timeZone_; }
    void setTimeZone(const TimeZone &z) { timeZone_ = z; }
    void countClientCall(uint64_t bytesReceived, uint64_t bytesSent) override;
    void storeLob(const LobRef &lob, const std::string &content);
    // DBMS_LOB.WRITEAPPEND of a LOB in a row this transaction locked: the
    // piece joins the LOB's content held in the session (as the locator's
    // writes, trims and reads do), which goes to the row (flushLobTail)
    // before anything else can read or change it, so that each piece costs
    // its own length and not the LOB's.
    void lobAppend(const LobRef &lob, const std::string &piece);
    bool lobTailPending() const { return !heldLobs_.empty(); }
    bool queryLeavesHeldLobs(const Translation &t, const std::vector<Token> &toks) const;
    // Writes what the session holds ahead of the rows and forgets it all.
    void flushLobTail();
    // Forgets what the session holds unwritten (its rows went back).
    void dropLobTail();
    // Rows this transaction locked whose LOBs it may write (DML, FOR UPDATE),
    // kept by table as runs of row numbers: the rows of an INSERT ... SELECT
    // come in order and make one run, not an entry a row.
    void lockLobRow(const std::string &table, int64_t row)
    {
        if (lobLocksEnds_ != txnEnds_) {
            lobLocks_.clear();
            lobLocksEnds_ = txnEnds_;
        }
        auto &runs = lobLocks_[table];
        auto next = runs.upper_bound(row);
        if (next != runs.begin()) {
            auto prev = std::prev(next);
            if (row <= prev->second)
                return;
            if (row == prev->second + 1) {
                prev->second = row;
                if (next != runs.end() && next->first == row + 1) {
                    prev->second = next->second;
                    runs.erase(next);
                }
                return;
            }
        }
        if (next != runs.end() && next->first == row + 1) {
            const int64_t last = next->second;
            runs.erase(next);
            runs.emplace(row, last);
            return;
        }
        runs.emplace(row, row);
    }
    bool lobRowLocked(const LobRef &lob) const
    {
        if (!inTxn_ || !writeLocked_ || lobLocksEnds_ != txnEnds_)
            return false;
        const auto table = lobLocks_.find(lob.table);
        if (table == lobLocks_.end())
            return false;
        auto run = table->second.upper_bound(lob.row);
        return run != table->second.begin() && lob.row <= std::prev(run)->second;
    }
    DbmsOutput &dbmsOutput() { return output_; }
    // DBMS_DEBUG's state of the session (txn/dbms_debug.cpp), made on first use.
    std::shared_ptr<DebugSession> &debugState() { return debug_; }
    // LOBs DBMS_LOB.OPEN opened, by locator, with their open mode.
    std::map<std::string, int> &openLobs() { return openLobs_; }
    // The variables of the stored packages this session used, by
    // "OWNER.PACKAGE", with the version of the source they were made for.
    struct PackageState {
        bool ready = false;
        size_t version = 0;
        std::map<std::string, Value> variables;
    };
    std::map<std::string, PackageState> &packageStates() { return packageStates_; }

    // ---- FnHost
    std::string fnUser() const override { return user_; }
    int64_t fnUid() const override { return uid_; }
    std::string fnSchema() const override { return schema_; }
    std::string fnDateFormat() const override { return dateFormat_; }
    std::string fnTimestampFormat(bool zoned) const override { return nlsTimestampFormat(zoned); }
    int fnSid() const override { return sid_; }
    int fnVersion() const override { return inst_->profile().version(); }
    TimeZone fnTimeZone() const override { return timeZone_; }
    Date fnStatementTime() const override { return statementTime_ ? *statementTime_ : currentTimestamp(); }
    // The moment of the statement running or being stepped, for its life;
    // none for a block, whose expressions and SQL are statements of their
    // own, each with its own moment.
    class StatementTimeScope {
    public:
        StatementTimeScope(SessionImpl &s, const std::optional<Date> &at) : s_(s), saved_(std::move(s.statementTime_))
        {
            s_.statementTime_ = at;
        }
        ~StatementTimeScope() { s_.statementTime_ = std::move(saved_); }
        StatementTimeScope(const StatementTimeScope &) = delete;
        StatementTimeScope &operator=(const StatementTimeScope &) = delete;

    private:
        SessionImpl &s_;
        std::optional<Date> saved_;
    };
    V fnCallStored(const std::string &name, const std::vector<V> &args) override;
    V fnFireTrigger(const std::vector<V> &args) override;
    // The statement triggers of a DML statement's table ("OWNER.TABLE"),
    // BEFORE (with invalid triggers compiled first) or AFTER it.
    // An UPDATE names the columns it sets, which UPDATE OF triggers ask for.
    void fireStatementTriggers(const std::string &target, const std::string &verb, bool before,
                               const std::set<std::string> &setColumns = {});
    // DML on a view that INSTEAD OF triggers take: each row the statement
    // names goes to the triggers instead of being written. rowsSql reads
    // the rows: for UPDATE and DELETE the view's columns (an UPDATE's new
    // values after them), for INSERT the new values; columns are the view
    // columns an INSERT fills or an UPDATE sets, by position.
    struct InsteadOfDml {
        ObjectRef view;
        std::string verb, rowsSql;
        std::vector<size_t> columns;
    };
    uint64_t runInsteadOf(const InsteadOfDml &dml, std::map<std::string, Value *> &binds);
    // A view's columns, in order.
    std::vector<std::string> viewColumns(const ObjectRef &view);
    // A wait of this session for `event` since `since` (V$SESSION_EVENT,
    // V$SYSTEM_EVENT).
    void countWait(const std::string &event, std::chrono::steady_clock::time_point since, bool timedOut = false)
    {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - since).count();
        dictWait(inst_.get(), sid_, event, int64_t(micros), timedOut);
    }
    // The invalid enabled triggers of a table or view compiled again.
    void compileInvalidTriggers(const std::string &owner, const std::string &table);
    // A stored unit found INVALID when it is called compiles again first,
    // as its owner; one that still fails is reported by the call.
    void compileInvalidUnit(const std::string &owner, const std::string &unit);
    void compileInvalidView(const std::string &owner, const std::string &name) override;
    std::optional<SqlFunction> sqlFunction(const std::string &schema, const std::vector<std::string> &name) override;
    std::string partitionFilter(int64_t objectId, const std::string &name, bool sub,
                                const std::function<std::string(const std::string &)> &colRef, int &error) override;
    bool readOnlyView(const std::string &owner, const std::string &name) override;
    // How many rows BEFORE row triggers have written back in this session.
    uint64_t triggerRewrites() const { return triggerRewrites_; }
    bool checkOptionView(const std::string &owner, const std::string &name) override;
    std::optional<ObjectRef> resolveAsOwner(const std::string &owner, const std::string &schema,
                                            const std::string &name) override
    {
        DefinerScope as(*this, owner);
        return resolve(schema, name);
    }
    // Stored functions running inside SQL: how deep, and whether a query
    // (not DML) called them, where DML is refused (ORA-14551).
    int functionDepth() const { return fnDepth_; }
    // The tables (store names) the open transaction changed, where the
    // locking model keeps them (row locking); null where it does not.
    const std::set<std::string> *changedTables() const { return rowMode_ ? &fileTables_ : nullptr; }
    bool inQueryFunction() const { return queryFnDepth_ > autonomousQueryBase_; }
    // Inside a stored function or trigger that SQL called since the
    // transaction running began (an autonomous unit's begins its own):
    // COMMIT, ROLLBACK and DDL are refused there (ORA-14552).
    bool insideSqlCall() const { return fnDepth_ > autonomousFnBase_; }
    void stepQuery(bool entering) { queryStepping_ += entering ? 1 : -1; }
    // The full error (with its ORA-06512 stack) of a stored function whose
    // text SQLite passed on as msg.
    std::optional<OraError> takeFunctionError(const std::string &msg)
    {
        std::optional<OraError> e;
        if (fnError_ && fnError_->message == msg)
            e.swap(fnError_);
        return e;
    }
    std::string fnContext(const std::string &ns, const std::string &key) const override
    {
        if (ns != "USERENV")
            return {};
        if (key == "SESSION_USER" || key == "CURRENT_USER")
            return user_;
        if (key == "CURRENT_SCHEMA")
            return schema_;
        if (key == "SESSIONID" || key == "SID")
            return std::to_string(sid_);
        if (key == "DB_NAME" || key == "INSTANCE_NAME")
            return upperAscii(inst_->alias());
        if (key == "DB_DOMAIN")
            return {};
        if (key == "NLS_DATE_FORMAT")
            return dateFormat_;
        if (key == "NLS_TIMESTAMP_FORMAT")
            return timestampFormat_;
        if (key == "NLS_TIMESTAMP_TZ_FORMAT")
            return timestampTzFormat_;
        if (key == "ISDBA")
            return sysdba_ ? "TRUE" : "FALSE";
        if (key == "LANGUAGE")
            return "AMERICAN_AMERICA.AL32UTF8";
        if (key == "HOST" || key == "SERVER_HOST" || key == "TERMINAL")
            return "localhost";
        if (key == "OS_USER") {
            const char *u = std::getenv("USER");
            return u ? u : "unknown";
        }
        if (key == "AUTHENTICATION_TYPE")
            return external_ ? "OS" : "DATABASE";
        throw OraError(2003, "ORA-02003: invalid USERENV parameter");
    }
    Decimal fnNextval(const std::string &seq) override
    {
        size_t dot = seq.find('.');
        Decimal v = inst_->nextval(seq.substr(0, dot), seq.substr(dot + 1));
        currval_[seq] = v;
        return v;
    }
    Decimal fnCurrval(const std::string &seq) override
    {
        auto it = currval_.find(seq);
        if (it == currval_.end())
            throw oraError(8002, {seq.substr(seq.find('.') + 1)});
        return it->second;
    }

    // ---- Catalog
    std::string currentSchema() const override { return schema_; }
    int version() const override { return inst_->profile().version(); }
    std::optional<ObjectRef> lookup(const std::string &owner, const std::string &name);
    std::optional<ObjectRef> resolve(const std::string &schema, const std::string &name) override;
    std::string linkSchema(const std::string &link) override;
    // What a GRANT or REVOKE names: any object that carries object privileges
    // (stored code and libraries too), through synonyms to what they stand
    // for; an unqualified name is looked up in the current schema, then among
    // the public synonyms. Another schema's object the user cannot see does
    // not exist for him.
    std::optional<ObjectRef> grantTarget(const std::string &schema, const std::string &name, bool qualified);
    // The grantees whose object privileges the current user holds.
    const std::set<std::string> &grantees();
    bool objectGranted(const ObjectRef &o, const std::string &priv);
    // Another schema's object is visible with an object grant or an ANY
    // privilege; otherwise it does not exist for this user.
    bool visible(const ObjectRef &o);
    bool mayExecute(const ObjectRef &o) override
    {
        // What invoker's-rights code calls outside its SQL statements was
        // bound when it compiled, with its owner's rights.
        if (!invokerSchema_.empty()) {
            DefinerScope owner(*this, schema_);
            return mayExecute(o);
        }
        return o.owner == rights() || allPowerful() || hasPrivilege(o.type == "TYPE" ? "EXECUTE ANY TYPE"
                                                                                     : "EXECUTE ANY PROCEDURE") ||
               objectGranted(o, "EXECUTE");
    }
    void checkDml(const ObjectRef &o, const std::string &verb) override
    {
        if (o.owner == rights() || allPowerful())
            return;
        if (!hasPrivilege(verb + " ANY TABLE") && !objectGranted(o, verb))
            throw oraError(1031);
    }

    // What the dictionary views need to know of the session.
    DictSession dictSession();
    // Dictionary views computed from the catalogue: the SQLite query is in
    // viewText, kind "SYSVIEW".
    std::optional<TableDef> systemView(const std::string &name);
    std::optional<TableDef> table(const std::string &owner, const std::string &name) override;
    // The session's table of a global temporary table's rows (resolve.cpp).
    std::string temporaryRows(const std::string &owner, const std::string &name, bool perTransaction);
    // A DML statement on `table`: whether its copy (a temporary table's)
    // could not be brought in step when the statement named it, with a
    // statement running (SQLite makes no trigger then). Nested in a running
    // statement, that one is stopped to run again once the copy is in step
    // (true); outside any, the copy is brought in step now (false).
    bool copyOutOfStep(const std::string &table);
    void refreshStaleCopies();
    void clearTransactionRows();
    // The statistics of a statement's work: the rows it produced or
    // changed and what SQLite counted of its scans and sorts (statement.cpp);
    // returns the gets and physical reads it counted.
    ExecutionCost countWork(sqlite3_stmt *st, uint64_t rows, uint64_t changed,
                            uint64_t changedBytes = 0);
    // The segments ("OWNER.NAME", a DML target first) the next countWork
    // charges with its reads and changes.
    void setWorkSegments(std::vector<std::string> segments) { workSegments_ = std::move(segments); }

    // ---- internals used by statements
    // A client's call failed with e: a kill that broke its wait leaves the
    // session gone, as the next call would have found it.
    void failedCall(const OraError &e);
    void alive()
    {
        if (dead_)
            throw oraError(3114);
        if (ended_)
            throw oraError(1012);
        if (txn_)
            checkKilled();
        if (activity_->killed.load())
            killedSeenNow();
    }
    // ---- What the session views and SQL trace see of the session
    // (sessiontrace.cpp).
    // DBMS_RANDOM's sequence: from an unknown seed until SEED sets one.
    std::mt19937_64 &randomSequence()
    {
        if (!random_)
            random_.emplace(std::random_device{}());
        return *random_;
    }
    void seedRandom(const std::string &seed)
    {
        std::seed_seq seq(seed.begin(), seed.end());
        random_.emplace(seq);
    }
    SessionActivity &activity() { return *activity_; }
    const std::shared_ptr<SessionActivity> &activityPtr() const { return activity_; }
    bool tracing() const { return vnsim::tracing(*activity_, *instActivity_); }
    // A line of the session's trace file, when it is traced.
    void traceLine(const std::string &line);
    void traceTransactionEnd(bool rollback);
    // Cursor numbers of the trace file, one per statement traced.
    int nextTraceCursor() { return ++traceCursors_; }
    // Calls in progress: 1 for the client's, more for statements run inside.
    int &callDepth() { return callDepth_; }
    // The objects name resolution finds go to sink while it is set (V$ACCESS).
    void setAccessSink(std::vector<ObjectRef> *sink) { accessSink_ = sink; }
    void noteAccess(const ObjectRef &o)
    {
        if (accessSink_)
            accessSink_->push_back(o);
    }
    // ORA-00060 for this session's wait for holder: the deadlock graph goes
    // to its trace file and the alert log.
    // Never fails: the waiter gets its ORA-00060 whether or not the report
    // was written.
    void deadlockReport(uint64_t holder, int64_t objectId, int64_t row) noexcept;
    // ALTER SYSTEM SET SQL_TRACE = TRUE | FALSE: true when it was that.
    bool alterSystemTrace(const std::vector<Token> &toks);
    sqlite3 *db() const { return db_; }
    std::shared_ptr<InstanceImpl> inst() const { return inst_; }
    bool cancelled() const { return cancel_; }
    void clearCancel() override { cancel_ = false; }
    // Waits out the time unless a cancel comes first (ORA-01013).
    void sleepCancellable(std::chrono::milliseconds time);

    // Queries stream: their SQLite statement stays open and rows are read as
    // the client fetches. An open statement reads the snapshot it started
    // on, plus (same connection) whatever the session writes later, so
    // before the session writes, ends its transaction or starts a statement
    // that must see newer commits of others, the open queries read the rest
    // of their rows into memory and let the snapshot go.
    void addStream(StatementImpl *st) { streams_.push_back(st); }
    void removeStream(StatementImpl *st)
    {
        streams_.erase(std::remove(streams_.begin(), streams_.end(), st), streams_.end());
    }
    // writing: the session is about to change data or end its transaction;
    // otherwise only snapshots older than the last commit are given up
    // (outside a transaction, where each statement sees the latest commit).
    void settleStreams(const StatementImpl *except, bool writing);
    void dropStreams(); // session end: open queries are closed, not read

    void acquireWrite(int waitMs, int code);

    // ---- Row-level locking (rowlocks.cpp): a transaction's changes go to
    // the tables at once, one short SQLite write transaction per statement,
    // with undo records (locks.h) and row locks in the instance's lock table.
    bool rowLocking() const { return rowMode_; }

    // ---- Keys and foreign keys (keychecks.cpp). A key value, or a parent
    // key a child names, that another transaction has given or taken away
    // and not committed makes the statement that meets it wait for that
    // transaction, as a row it holds would. Deferrable constraints are the
    // engine's to check (SQLite knows nothing of them): when a statement
    // ends, or at the commit while they are deferred.
    // SET CONSTRAINTS: names (owner, name) or, none, ALL deferrable ones.
    // Going immediate checks what the transaction changed under them at
    // once; a broken one fails the statement and stays deferred.
    void setConstraints(const std::vector<std::pair<std::string, std::string>> &names, bool deferred);
    // ALTER SESSION SET CONSTRAINTS = IMMEDIATE | DEFERRED | DEFAULT: the
    // mode every transaction of the session starts with.
    void setSessionConstraints(const std::string &mode);
    // Around the rows of one statement (the outermost one): which changes to
    // watch, and afterwards the checks. finishStatementKeys notes a conflict
    // as the hook does, or throws a broken constraint's error.
    void startStatementKeys();
    void finishStatementKeys();
    // A key SQLite holds unique refused a row of a DML statement (the
    // outermost one). That may be another transaction's key, given and not
    // committed: the statement waits for it (a conflict is noted). Or, for
    // an UPDATE, its own rows on their way to new keys: it runs again
    // without the unique indexes it touches and checks them when it ends.
    // Else the error stands.
    struct KeyRefusal {
        std::string table, verb, sql, targetWhere;
        std::set<std::string> setColumns;
        const std::vector<Value> *vals = nullptr;
    };
    enum class KeyRefusalOutcome { Stands, Wait, Again };
    KeyRefusalOutcome keyRefusal(const KeyRefusal &refusal);
    // A run only to see which rows a statement changes: until endProbe the
    // session's hook notes them (no locks, no records), and endProbe hands
    // them over, what was watched before put back.
    std::vector<KeyChange> beginProbe();
    std::vector<KeyChange> endProbe(std::vector<KeyChange> outer);
    // The statement runs again at once (not as a conflict, which waits).
    void restartStatement() { keyRestart_ = true; }
    bool takeRestart() { return std::exchange(keyRestart_, false); }
    // A statement starts: nothing is asked of it by one before it that no
    // run again took up.
    void forgetRestart();
    bool conflictNoted() const { return conflicted_; }
    // The unique indexes (name, its SQL) a statement on `table` runs
    // without this time, asked for by keyRefusal.
    std::vector<std::pair<std::string, std::string>> takeKeySwap(const std::string &table);
    // After such a statement: its indexes made again. A duplicate key found
    // is a conflict when another transaction gave it (noted) or the key's
    // ORA-00001 (returned).
    std::optional<OraError> restoreKeySwap(const std::string &table,
                                           const std::vector<std::pair<std::string, std::string>> &indexes);
    // In the serialised model the rows of a statement are watched only
    // while a table of the database has constraints the engine checks.
    bool engineChecksKeys();
    void watchStatementKeys(bool on);
    // Whether another transaction has changed rows of the table (store name)
    // and not committed: a key it gave stands in the way of a row only the
    // statement's general path can wait for.
    bool changedByOthers(const std::string &table);
    uint64_t transactionId() const { return txn_; }
    // The transaction starts with its first change or lock.
    void ensureTransaction();
    // body as one SQLite write transaction whose changes are recorded and
    // whose rows are locked; when it meets a row another transaction holds,
    // its work is undone, it waits as w says and runs again on the committed
    // row. Inside another write it is part of that one.
    // plainInsert: body is one SQLite INSERT, which SQLite keeps atomic by
    // itself, so an array call needs no savepoint per iteration for it.
    // dml: the body is one DML statement's, which may take it as alone in
    // its write (takeStatementAlone) when it is no array call's iteration.
    void rowWrite(const std::function<void()> &body, const LockWait &w, bool plainInsert = false, bool dml = false);
    // Whether the write's body is a statement alone in its SQLite write,
    // whose failure takes the write back whole; asked once, first thing.
    bool takeStatementAlone() { return std::exchange(statementAlone_, false); }
    // True while an iteration of an array call runs without a savepoint of
    // its own: the statement must not open one either.
    bool plainIteration() const { return plainIteration_; }
    // The columns a running UPDATE statement sets (bit min(i, 63) for
    // column i of `table`), while it runs: all its own changes of a row
    // can change. Its SQLite statement's count of preparations again tells
    // whether they still stand (a schema changed since moves columns).
    struct SetColumns {
        sqlite3_stmt *statement = nullptr;
        int prepared = 0;
        std::string table;
        uint64_t mask = 0;
    };
    SetColumns swapSetColumns(SetColumns set)
    {
        std::swap(set, setColumns_);
        return set;
    }
    // An array call holds SQLite's write open between its iterations, so no
    // other transaction can change a table under them.
    bool arrayWriteOpen() const { return arrayOpen_; }
    // Before rows go into `store`: its high-water row brought to the front
    // of SQLite's list of them (see dml.cpp). False while the table has
    // none yet (its first row makes it).
    bool bringSequenceForward(const std::string &store);
    // Inside an array call (beginArray): its iterations share one write.
    bool inArray() const { return arrayDepth_ > 0; }
    // A table lock in mode; `shared` (LOCK TABLE, SELECT FOR UPDATE) also
    // holds it against other processes on the database file, as DML's
    // changed rows hold their tables there.
    void lockTable(const std::string &table, int mode, const LockWait &w, bool shared = false);
    // Locks the rows (table, row number) of SELECT FOR UPDATE that read
    // fills in: read runs in the same SQLite write that takes the locks, so
    // that no transaction ends between reading a row and locking it, and
    // the rows read are the rows as locked. False, with the rows of this
    // call released, after waiting for a holder: the caller reads again.
    bool lockRows(const std::function<void()> &read, const std::vector<std::pair<std::string, int64_t>> &rows,
                  const LockWait &w);
    // SKIP LOCKED: each result row's rows (ends as lockedRowEnds_) locked
    // unless another transaction holds one of them; whether each row was.
    // read runs first, in the same write, as for lockRows.
    // Catalogue bookkeeping of a change (an index's deleted entries): under
    // row locking it waits for the commit, as nothing but table rows have
    // undo records; otherwise it runs now, inside the transaction.
    void atCommit(std::function<void()> f);
    std::vector<bool> lockRowsSkipping(const std::function<void()> &read,
                                       const std::vector<std::pair<std::string, int64_t>> &rows,
                                       const std::vector<size_t> &ends);
    // A wait with no limit of its own takes the instance's, when one is set.
    LockWait lockWait(int waitMs, int timeoutCode) const
    {
        if (waitMs < 0 && inst_->rowWaitLimited())
            return LockWait{inst_->lockWaitMs(), 4021, &cancel_};
        return LockWait{waitMs, timeoutCode, &cancel_};
    }
    std::string rowSource(const TableDef &def) override;
    std::string targetRowsFilter(const TableDef &def) override;
    std::string snapshotChangedRows(const TableDef &def) override;
    // Which tables this session reads through undo records: statements parse
    // again when it changes.
    std::string rowSourceKey();
    // SQLite's schema version of the database file, which any process's
    // DDL moves: a statement parsed before another process dropped or
    // renamed its table parses again rather than run on a table that is
    // not there. Read again only when another connection has committed.
    int64_t schemaVersion();
    // The catalogue's version as this session finds it: a number that moves
    // whenever DDL of this or another process has changed a name, a grant,
    // a synonym or a definition since the session last looked. What was
    // resolved against the catalogue (a statement's translation, a block's
    // compile, a name looked up) is kept under it. (txn/catalogversion.cpp)
    uint64_t catalogVersion();
    // An answer about names (whether a stored unit of a name exists, what a
    // package declares) kept while the catalogue stands: `look` runs again
    // only after DDL moved the catalogue's version. (txn/catalogversion.cpp)
    bool catalogAnswer(const std::string &key, const std::function<bool()> &look);
    std::string catalogText(const std::string &key, const std::function<std::string()> &look);
    std::string keptAnswer(const std::string &key, const std::function<std::string()> &look) override
    {
        return catalogText(key, look);
    }
    // What a statement's names resolve by: the current schema, the rights
    // in force and how they count roles, the invoker's schema.
    std::string resolutionContext() const
    {
        return schema_ + '\n' + rights() + (direct_ ? "\nD\n" : "\n\n") + invokerSchema_;
    }
    // How many times a global temporary table was read for a statement: a
    // translation that read one holds for its run alone, its rows being the
    // transaction's (ORA-14450 where an autonomous one meets the caller's).
    uint64_t temporaryTablesRead() const { return temporaryTablesRead_; }
    // The SQL statements PL/SQL runs, kept for the session (txn/calls.cpp).
    class CodeStatements;
    CodeStatements &codeStatements();
    // rowSource and its key for what other transactions changed alone.
    std::string rowSourceOfOthersKey();
    std::string rowSourceOfOthers(const TableDef &def);
    // A query reads the tables others changed through their records: which
    // tables those are must be read in the very snapshot the query then
    // reads, or a transaction that began (or ended) in between is read half.
    // While a pin lives the connection holds one read snapshot of the file,
    // the list is read in it once, and a query started meanwhile reads the
    // same moment.
    class SnapshotPin {
    public:
        explicit SnapshotPin(SessionImpl &s) : s_(s) { s_.pinSnapshot(); }
        ~SnapshotPin() { s_.unpinSnapshot(); }
        SnapshotPin(const SnapshotPin &) = delete;
        SnapshotPin &operator=(const SnapshotPin &) = delete;

    private:
        SessionImpl &s_;
    };
    // A translation reads the list once, so that every table it names and
    // the key it is kept under agree, pinned or not.
    class OthersScope {
    public:
        explicit OthersScope(SessionImpl &s);
        ~OthersScope();
        OthersScope(const OthersScope &) = delete;
        OthersScope &operator=(const OthersScope &) = delete;

    private:
        SessionImpl &s_;
        bool set_ = false;
    };
    // LOCK TABLE, ALTER SYSTEM KILL SESSION and the exclusive lock DDL needs;
    // true when the statement was one of the first two.
    bool lockStatement(const std::vector<Token> &toks);
    int64_t objectIdOf(const std::string &table);
    // Write consistency: a row another transaction changed is chosen by its
    // committed version too; when that one meets the statement's WHERE the
    // statement waits for the transaction (a conflict, as the hook finds).
    bool committedMatches(const std::string &table, const std::string &where, const std::vector<Value> &vals);
    // The first row of sql, a query of row images under a DML statement's
    // WHERE, with the statement's binds, handed to row; false when there is
    // none or the WHERE cannot stand over the images.
    bool firstRowOverImages(const std::string &sql, const std::vector<Value> &vals,
                            const std::function<void(sqlite3_stmt *)> &row = {});
    // ALTER SYSTEM KILL SESSION: the session's transaction is rolled back
    // and its locks released; its next call fails ORA-00028.
    void killSession(int sid);
    // The kill of a session of this process, whoever asked for it.
    void killLocal(int sid);
    // Work of this process's sessions that ended without taking it back,
    // taken back now if there is room; also asked for by a waiter of
    // another process, for a process whose sessions make no more calls.
    void takeBackOrphans() noexcept;
    void upgradeToWrite(int, int) { throw oraError(1456); }

    bool writeLocked() const { return writeLocked_; }
    uint64_t transactionEnds() const { return txnEnds_; }

    // PRAGMA AUTONOMOUS_TRANSACTION (autonomous.cpp): body runs as a
    // transaction of its own while the caller's is suspended, and must end
    // it (ORA-06519 otherwise, its work rolled back).
    void runAutonomous(const std::function<void()> &body);
    // A transaction of this session suspended for an autonomous one: it
    // cannot end while the autonomous one waits for it.
    bool suspendedHere(uint64_t txn) const;
    // Whether the session's caller suspended for an autonomous transaction
    // holds rows of the ON COMMIT DELETE ROWS table's copy `shadow`.
    bool suspendedTransactionRows(const std::string &shadow) const;

    void doCommit();
    void doRollback();
    void doRollbackQuiet();

    void savepoint(const std::string &name);
    void rollbackTo(const std::string &name);
    // The engine's own savepoint (where a PL/SQL block starts, so that an
    // unhandled error undoes the block alone): a mark to go back to or let go.
    std::string markSavepoint(const std::string &name);
    void rollbackToMark(const std::string &name, const std::string &mark);
    void releaseMark(const std::string &name);
    // SET TRANSACTION: read only, read write, or at an isolation level.
    enum class TxnSetting { ReadOnly, ReadWrite, ReadCommitted, Serializable };
    void setTransaction(TxnSetting how);
    // ALTER SESSION SET ISOLATION_LEVEL: the level of the transactions the
    // session begins from now on (the one open keeps its own).
    void setSessionSerializable(bool on) { sessionSerializable_ = on; }
    // A statement that reads or changes data begins the transaction when
    // the session's transactions are serializable: the snapshot is taken
    // there, not at its first change.
    bool statementBeginsTransaction() const { return sessionSerializable_ && !inTxn_; }
    void beginStatementTransaction()
    {
        if (sessionSerializable_ && !inTxn_)
            beginSerializable();
    }
    bool serializable() const { return serializable_; }
    // The tables a translation reads as of the serializable snapshot go to
    // sink while it is set.
    void setSnapshotSink(std::vector<std::string> *sink) { snapshotSink_ = sink; }
    std::vector<std::string> *snapshotSink() const { return snapshotSink_; }
    // ORA-01466 when DDL changed one of the tables since the snapshot: its
    // kept rows are in the old form.
    void checkSnapshotReadable(const std::vector<std::string> &tables);
    // A serializable transaction's UPDATE or DELETE: true when a row another
    // transaction changed and committed since the snapshot met the WHERE as
    // the snapshot has it (ORA-08177 then, as for the rows it changes).
    bool changedSinceSnapshotMatches(const std::string &table, const std::string &where,
                                     const std::vector<Value> &vals);

    // DDL commits first, runs in its own transaction and commits.
    // rebuild: the body re-creates tables, so foreign keys are not enforced
    // while it runs (the pragma only takes effect outside a transaction).
    void ddl(const std::function<void()> &body, bool rebuild = false);

    bool hasPrivilege(const std::string &priv)
    {
        if (allPowerful())
            return true;
        // The closure holds the starting names too: they are no privileges.
        const std::set<std::string> &held = grantees();
        return held.count("DBA") || (priv != rights() && priv != "PUBLIC" && held.count(priv));
    }
    void requirePrivilege(const std::string &priv)
    {
        if (!hasPrivilege(priv))
            throw oraError(1031);
    }

    void setDateFormat(const std::string &f)
    {
        formatDate(currentDate(), f); // validates
        dateFormat_ = f;
    }
    // NLS_TIMESTAMP_FORMAT, or NLS_TIMESTAMP_TZ_FORMAT when zoned.
    void setTimestampFormat(const std::string &f, bool zoned)
    {
        formatDateAs(currentTimestamp(), f, zoned ? DateType::Zoned : DateType::Timestamp); // validates
        (zoned ? timestampTzFormat_ : timestampFormat_) = f;
    }
    void setSchema(const std::string &s) { schema_ = s; }
    // ALTER SESSION SET RECYCLEBIN: OFF drops tables for good.
    void setRecycleBin(bool on) { recycleBin_ = on; }
    bool recycleBin() const { return recycleBin_; }
    void markSysdba(bool b) { sysdba_ = b; }
    bool isSysdba() const { return sysdba_ || user_ == "SYS"; }
    // Whose privileges apply: the session user, or inside a stored unit
    // (definer's rights) its owner, whose schema also resolves names.
    const std::string &rights() const { return definer_.empty() ? user_ : definer_; }
    // Stored code and views act with what was granted to their owner
    // himself or to PUBLIC: his roles count for none of it, nor in a job.
    // Invoker's-rights code
    // keeps the rights of whoever called it, roles and all; its calls,
    // types and package variables are found in its owner's schema, the
    // names of its SQL statements in the current user's (the caller's
    // current schema, or the owner's of the definer's-rights code above).
    enum class Rights { Direct, Invoker };
    class DefinerScope {
    public:
        DefinerScope(SessionImpl &s, const std::string &owner, Rights mode = Rights::Direct)
            : s_(s), definer_(s.definer_), schema_(s.schema_), invokerSchema_(s.invokerSchema_), direct_(s.direct_)
        {
            s.schema_ = owner;
            if (mode == Rights::Invoker) {
                if (s.invokerSchema_.empty())
                    s.invokerSchema_ = schema_;
                return;
            }
            s.invokerSchema_.clear();
            s.definer_ = owner;
            s.direct_ = true;
        }
        ~DefinerScope()
        {
            s_.definer_ = definer_;
            s_.schema_ = schema_;
            s_.invokerSchema_ = invokerSchema_;
            s_.direct_ = direct_;
        }
        DefinerScope(const DefinerScope &) = delete;
        DefinerScope &operator=(const DefinerScope &) = delete;

    private:
        SessionImpl &s_;
        std::string definer_, schema_, invokerSchema_;
        bool direct_;
    };
    // Inside invoker's-rights code, for one of its SQL statements: names
    // resolve in the current user's schema, and what the statement calls
    // starts from there.
    class InvokerNames {
    public:
        explicit InvokerNames(SessionImpl &s) : s_(s), schema_(s.schema_), invokerSchema_(s.invokerSchema_)
        {
            if (invokerSchema_.empty())
                return;
            s.schema_ = invokerSchema_;
            s.invokerSchema_.clear();
        }
        ~InvokerNames()
        {
            s_.schema_ = schema_;
            s_.invokerSchema_ = invokerSchema_;
        }
        InvokerNames(const InvokerNames &) = delete;
        InvokerNames &operator=(const InvokerNames &) = delete;

    private:
        SessionImpl &s_;
        std::string schema_, invokerSchema_;
    };
    // Whether the rights in force hold every privilege: SYS's, or a SYSDBA
    // session's outside stored code.
    // How the stored unit owner.unit runs: Invoker for AUTHID CURRENT_USER.
    Rights unitRights(const std::string &owner, const std::string &unit);
    bool allPowerful() const { return definer_.empty() ? isSysdba() : definer_ == "SYS"; }
    void markExternal(bool b) { external_ = b; }
    // A client's session keeps the job queue running while it lives.
    void countForJobQueue()
    {
        jobQueueCounted_ = true;
        inst_->jobs().sessionOpened();
    }

private:
    friend class SessionCall;
    // Calls in progress (SessionCall), on the session's thread.
    int callNesting_ = 0;
    // Frames of the database's log that a reader's old snapshot kept from
    // being copied back (the last write's count), and the count when this
    // session last asked the readers to let go.
    int walKept_ = 0, walAskedAt_ = 0;
    static int walWritten(void *self, sqlite3 *db, const char *schema, int frames);
    // The outermost call ends: when the log grows because a reader keeps an
    // old snapshot, the readers (this process's sessions between calls, and
    // the other processes') are asked to let go of theirs.
    void afterOutermostCall() noexcept;
    // Asked by another thread, between this session's calls: its open
    // queries keep the rest of their rows aside and give up their snapshot.
    void letGoOfSnapshot();
    std::shared_ptr<DebugSession> debug_;
    std::vector<std::string> workSegments_;
    void startRowLocking(sqlite3 *db);
    static void preupdate(void *self, sqlite3 *db, int op, const char *schema, const char *table,
                          sqlite3_int64 oldKey, sqlite3_int64 newKey);
    void beginImmediate();
    // Waits for holder to end; for a table (mode > 0) only while holder
    // keeps a lock on it that mode cannot share.
    // A wait for a transaction of this process; one whose session ended
    // without taking its work back is taken back here.
    void waitForLocal(uint64_t holder, int64_t objectId, int64_t row, const LockWait &w);
    void takeBackOrphan(uint64_t holder);
    // Another transaction's work taken back from its records, in a write of
    // this session's connection; only if stillThere says so, asked inside
    // that write (another waiter may have taken it back first).
    void takeBackWork(uint64_t txn, const std::function<bool()> &stillThere = {});
    // The session holds no row transaction any more (its locks are ended
    // or left to others apart).
    void forgetRowTransaction();
    void waitForTransaction(uint64_t holder, int64_t objectId, int64_t row, const LockWait &w,
                            const std::string &table = {}, int mode = 0);
    void endRowTransaction(bool commit);
    void undoSince(int64_t seq);
    // Row locking's savepoints: the undo records and the locks taken so far;
    // going back undoes the later changes and lets the later locks go.
    std::string rowMark();
    void rollbackRowsTo(const std::string &mark);
    void noteLocks(const std::vector<std::pair<std::string, int64_t>> &rows);
    void noteLocks(const std::vector<RowRun> &runs);
    void checkKilled();
    // What is left of a transaction the killer rolled back.
    void dropKilledTransaction();
    // The session learns that it was killed (ORA-00028): it is gone.
    [[noreturn]] void killedSeenNow();
    void goneAfterKill();
    std::shared_ptr<SessionActivity> activity_;
    std::shared_ptr<InstanceActivity> instActivity_;
    int traceCursors_ = 0, callDepth_ = 0;
    std::vector<ObjectRef> *accessSink_ = nullptr;

    struct Change {
        std::string schema, table;
        int64_t row = 0;
        char kind = 'U';
        std::string image;
        int64_t seq = 0;
        bool first = true; // the row's first change since the last savepoint: it gets a record
        // An update of a row whose lock the statement took: the row's first
        // change in the transaction, which a pack of records may hold.
        bool fresh = false;
        // Of a fresh update, the columns it changed (bit min(i, 63) for
        // column i): all a pack keeps of the row.
        uint64_t changed = ~uint64_t(0);
        // Rows inserted one after another, numbered in a run with their
        // records, take one record: the run's last row and record number.
        int64_t last = 0, lastSeq = 0;
    };
    // A statement's changes past the first few thousand wait for their
    // records in a file of their own rather than in memory (undospill.cpp),
    // ahead of those still in stmtChanges_: a statement that changes a
    // million rows keeps a few megabytes.
    class ChangeSpill {
    public:
        ChangeSpill() = default;
        ChangeSpill(const ChangeSpill &) = delete;
        ChangeSpill &operator=(const ChangeSpill &) = delete;
        ~ChangeSpill() { clear(); }
        void add(const Change &c);
        // A row's first change since the last savepoint in a table of the
        // database, its image as the pre-update hook on db sees it; a fresh
        // update of the row after the last one's joins its pack.
        void addChanged(const char *table, int64_t row, char kind, bool fresh, uint64_t changed, sqlite3 *db);
        bool empty() const { return count_ == 0; }
        // The record numbers its changes take (a run's rows one each).
        int64_t seqs() const { return seqs_; }
        // Each change in the order added; f may take what it needs from it.
        void each(const std::function<void(Change &)> &f);
        void clear();
        void swap(ChangeSpill &o) noexcept;

    private:
        void reserve();
        void writeIfFull();
        // Ends the pack the buffer ends with: its last fields go after it.
        void closePack();
        std::FILE *file_ = nullptr;
        std::string buffer_; // what is not in the file yet
        size_t count_ = 0;
        int64_t seqs_ = 0;
        // Fresh updates of rows one after another go into one change of
        // kind 'P', as their records will: a row's change costs its image.
        bool packOpen_ = false;
        std::string packTable_;
        int64_t packLast_ = 0;
        size_t packImageAt_ = 0; // where the pack's length is in buffer_
        std::string part_;       // a row's part, before its length is known
    };
    // Moves all but the last change of stmtChanges_ to stmtSpill_ once they
    // are many (the last stays: an insert may extend its run).
    void spillChanges();
    // The pre-update hook's first change of a row of a table of the
    // database (not an insert), written straight to stmtSpill_ once the
    // statement's changes spill, without a Change of its own; false when
    // it takes the way of any change.
    bool spillChanged(const char *table, int64_t row, char kind, bool fresh, uint64_t changed, sqlite3 *db);
    // Each change of the statement that runs, the spilled ones first.
    void eachStatementChange(const std::function<void(const Change &)> &f);
    // Records of the open SQLite write, into "vn$undo": their tables marked
    // for the transaction before other sessions can see either. Many go in
    // fifty to one SQLite statement: a statement's start and end, not the
    // record, were most of what a record cost.
    class RecordInsert {
    public:
        explicit RecordInsert(SessionImpl &s) : s_(s) {}
        ~RecordInsert();
        RecordInsert(const RecordInsert &) = delete;
        RecordInsert &operator=(const RecordInsert &) = delete;
        // c's record; `lasting`: c stays as it is until finish().
        void put(const Change &c, bool lasting);
        // c's record, c left with what another record had.
        void take(Change &c);
        // Writes the records still waiting.
        void finish();
        // The tables put first marked for the transaction.
        const std::vector<std::string> &marked() const { return marked_; }

    private:
        void markTable(const Change &c);
        Change &spareCopy();
        // Into the open pack, when c can follow its rows; false when not.
        bool packed(const Change &c);
        void closePack();
        void wait(const Change *c);
        void writeWaiting();
        SessionImpl &s_;
        sqlite3_stmt *one_ = nullptr, *many_ = nullptr;
        std::vector<const Change *> waiting_;
        std::vector<Change> copies_; // of waiting changes that do not last
        size_t copiesUsed_ = 0;
        std::string lastName_;
        Change pack_; // the pack being filled, while packOpen_
        bool packOpen_ = false;
        std::string part_; // the part of a change's image the pack keeps

        std::vector<std::string> marked_;
        int64_t rangeStart_ = -1; // of the transaction's record ids
    };
    // A change's record number, the next after seq (which it moves on);
    // a run of inserted rows takes one for each row: the run's span.
    static int64_t numberChange(Change &c, int64_t &seq);
    // The statement that just ran met no row another transaction holds:
    // its records get their numbers, temporary tables' records stay here.
    void acceptStatement();
    // Writes the accepted records of the open SQLite write transaction and
    // commits it.
    void commitWrite();
    // The statement's changes and locks go (SQLite has undone the changes).
    void dropStatement(size_t commits);
    // The open SQLite write transaction was lost: what it held goes too.
    void dropPending();
    // Undoes the changes the statement made inside the open write.
    void revertStatement();
    void flushArray();
    // COMMIT of SQLite's transaction, synced to the disk.
    void commitSynced();

public:
    // A write of the rows of `table` (a store name) the disk refused
    // (write, a kDiskWriteError): the table unable to extend, over the
    // write's file I/O error and the system's reason.
    OraError noRoomFor(const std::string &table, const OraError &write);
    // The session user's temporary tablespace, which its sorts fill.
    std::string temporaryTablespace();
    // What the session holds of LOBs waits for the next statement that may
    // read it, so that a client's pieces cost each piece; where the disk
    // no longer has room to write it, it is written now, so that the call
    // that changed it fails with the write's error rather than a later one.
    void writeHeldLobsWithoutRoom();
    // A LOB write SQLite refused (rc), in Oracle's words; a refused write
    // of the disk (kDiskWriteError) as the LOB segment unable to extend.
    OraError lobWriteRefused(const LobRef &lob, int rc);
    OraError noRoomForLob(const LobRef &lob, const OraError &write);
    // The tablespace a segment the running DDL builds is to lie in
    // (CREATE TABLE ... AS SELECT, CREATE INDEX): until the DDL ends the
    // segment is a temporary one, and a write the disk refuses meanwhile is
    // that segment unable to extend there (ORA-01652).
    void buildsSegmentIn(const std::string &tablespace) { ddlBuildsIn_ = tablespace; }

private:

    // ---- Other processes on the same database (txn/shared.cpp): the
    // transactions of every process leave their undo records in the file;
    // the tables they changed and who waits for whom are there too.
    // The tables with records of transactions other than this one's.
    std::vector<std::string> changedByOthers();
    void pinSnapshot();
    void unpinSnapshot();

    // ---- Serializable transactions (txn/serializable.cpp): the snapshot
    // is a commit number in the file ("vn$snapshots"); a transaction that
    // commits while another's snapshot is open keeps the rows as they were
    // before it ("vn$history") under a new number, so that the snapshot
    // still reads them, and a serializable transaction that changes such a
    // row fails ORA-08177.
    void beginSerializable();
    // The snapshot's end: its entry leaves the file, and the kept rows no
    // open snapshot needs any more go.
    void endSerializable();
    // At commit, inside its write: txn's rows as they were before it, kept
    // when another transaction's snapshot is open.
    void keepForSnapshots(uint64_t txn);
    // The same for an autonomous transaction committed inside its caller's
    // write, whose changes are in memory rather than in records.
    void keepChangesForSnapshots(uint64_t txn, const std::vector<Change> &changes);
    // After a statement of a serializable transaction: ORA-08177 when it
    // changed a row another transaction changed and committed since the
    // snapshot.
    void checkSerializableRows();
    // The same for rows SELECT FOR UPDATE locked.
    void checkSerializableLocks(const std::vector<std::pair<std::string, int64_t>> &rows);
    // The earliest kept image (rid, img) of each row of the table (an SQL
    // string) newer than the snapshot, unless it was inserted after it.
    static std::string keptImagesSql(const std::string &tab);
    // Those rows of the named table as the snapshot had them: its columns
    // by name and "vn$rid".
    std::string keptRowsSql(const std::string &table);
    // DDL while a snapshot is open: the tables whose definition or rows it
    // changed are marked (kind X), so that an older snapshot refuses to read
    // them (ORA-01466) rather than read its kept rows in the old form.
    struct DdlMarks {
        bool on = false;
        std::set<std::string> touched;              // tables whose rows it changed
        std::map<std::string, std::string> before; // table -> its CREATE text
    } ddlMarks_;
    void startDdlMarks();
    void finishDdlMarks();
    bool sessionSerializable_ = false, serializable_ = false;
    std::vector<std::string> *snapshotSink_ = nullptr;
    int64_t snapshotScn_ = 0;
    sqlite3_stmt *snapshotsStmt_ = nullptr, *historyRowStmt_ = nullptr;
    // A row's LOB as committed when another transaction has changed the row
    // (row locking): its record of the row as it was; false when none has.
    bool committedLob(const LobRef &lob, std::string &content);
    // After a statement: a row it changed that another process's
    // transaction holds is a conflict, as the hook finds one in-process.
    void checkForeignRows();
    void loadForeignTables();
    // Waits for another process's transaction: until it ends or its
    // process dies (its work is then rolled back here).
    // blocked says whether the holder still stands in the way (by default:
    // its transaction is open).
    void waitForeign(uint64_t holder, const LockWait &w, const std::function<bool()> &blocked = {});
    // The rows of another process's transaction that holds (table, row): a
    // record of it, or a run of inserted rows it falls in; 0 for none.
    uint64_t foreignRowHolder(const std::string &table, int64_t row);
    // Another process's transaction (only that one, when given) holding a
    // lock on table that mode cannot share; 0 for none.
    uint64_t foreignTableBlocker(const std::string &table, int mode, uint64_t only = 0);
    // This transaction's table lock in the file, in the mode it now holds:
    // waits for other processes' locks that mode cannot share, then notes it.
    void lockTableInFile(const std::string &table, int mode, const LockWait &w);
    // Rows this transaction has just locked for SELECT FOR UPDATE get a
    // record each, their image as they stand: other processes' writers and
    // lockers meet them as a changed row's, and readers read the same row.
    // Inside a SQLite write transaction.
    void recordLockedRows(const std::vector<std::pair<std::string, int64_t>> &rows);
    // Table locks in the file back to the modes a savepoint had (0: gone),
    // or all of them gone at the transaction's end.
    void restoreFileTables(const std::vector<std::pair<std::string, int>> &modes);
    void releaseFileLocks();
    // Commits before a DDL of `table`, the transaction's lock on the table
    // passing to the DDL: no other session comes in between the lock and
    // the DDL.
    void commitHandingTableToDdl(const std::string &table);
public:
    // The lock the DDL took over goes (the DDL's statement has ended).
    void endDdlLock();
private:
    // body in one short SQLite write transaction: committed, or rolled back
    // when it throws.
    void inFileWrite(const std::function<void()> &body);
    // Other processes can open the database file (not a database in memory).
    bool sharedFile() const { return !inst_->inMemory(); }
    // Notes in the file that this transaction waits for holder, or
    // ORA-00060 when that closes a cycle; forgets it again.
    void noteWait(uint64_t holder);
    void forgetWait();
    // Deletes the transaction's records and what the file says of it.
    void dropRecords(uint64_t txn);
    // The first id of the transaction's records (undo.h), its slot taken if
    // it has none: inside the write that puts its records in.
    int64_t recordRangeStart();
    bool foreign(uint64_t txn) const;
    bool rowMode_ = false;
    struct SchemaSeen {
        bool known = false;
        unsigned dataVersion = 0;
        uint64_t ddl = 0;
        int64_t version = 0;
    } schemaSeen_;
    std::shared_ptr<CodeStatements> codeStatements_;
    uint64_t temporaryTablesRead_ = 0;
    struct CatalogAnswers {
        uint64_t version = 0;
        std::map<std::string, std::string> known;
    } catalogAnswers_;
    struct CatalogSeen {
        bool looked = false, inDdl = false;
        bool known = false; // the version holds while the file and the generation do
        unsigned dataVersion = 0;
        uint64_t ddl = 0;
        int64_t stored = 0; // the file's count of DDL
        uint64_t version = 0;
    } catalogSeen_;
    uint64_t txn_ = 0;
    int writeDepth_ = 0;
    bool capturing_ = false;
    std::atomic<bool> conflicted_{false};
    uint64_t conflictHolder_ = 0;
    std::string conflictTable_;
    int64_t conflictRow_ = -1;
    int conflictMode_ = 0; // a table lock's mode the conflict was with (0: a row)
    // The rows the statement changes, for the key checks when it ends: only
    // while watching_ (another transaction has changes, or the database has
    // constraints the engine checks). probing_: a statement run only to see
    // which rows its keys refuse, its changes noted here alone.
    bool watching_ = false, probing_ = false, keyRestart_ = false;
    std::vector<KeyChange> watched_;
    std::unique_ptr<KeyChecks, KeyChecksDelete> keyChecks_;
    KeyChecks &keyChecks();
    void watchChange(sqlite3 *db, int op, const char *schema, const char *table, int64_t oldKey, int64_t newKey);
    // The constraints deferred to the commit that the transaction changed
    // rows under: checked (ORA-02091 and the transaction rolled back when
    // one is broken; from SET CONSTRAINTS ... IMMEDIATE the error alone).
    void checkPendingConstraints(bool commit, const std::set<std::string> *only = nullptr);
    void endTransactionConstraints();
    // What SET CONSTRAINTS said and what waits for the commit belong to
    // one transaction: an autonomous one sets its caller's aside.
    struct ConstraintTransaction {
        int all = 0;
        std::map<std::string, bool> named;
        std::map<std::string, std::pair<std::string, std::string>> pending;
    };
    void swapConstraintTransaction(ConstraintTransaction &t);
    // The session's ALTER SESSION SET CONSTRAINTS goes with it from one
    // connection's checks to the other's.
    void carryConstraintMode(KeyChecks *from);
    std::vector<Change> stmtChanges_;
    ChangeSpill stmtSpill_;    // the statement's earlier changes, when they are many
    // What the pre-update hook could not do (a spill it could not write):
    // the running statement stops and fails with it.
    std::optional<OraError> hookFailure_;
    std::string ddlBuildsIn_; // buildsSegmentIn's, for the running DDL
    ChangeSpill pendingSpill_; // an accepted statement's, until its write commits
    int64_t pendingSpillSeq_ = 0; // the record number before pendingSpill_'s first
    bool spillable_ = false;      // the running statement's changes may spill
    // The array call in progress: its SQLite write transaction stays open
    // from one iteration to the next, with the records it has yet to write.
    int arrayDepth_ = 0;
    bool arrayOpen_ = false, plainIteration_ = false;
    SetColumns setColumns_;
    bool statementAlone_ = false;
    // The columns a fresh update of a row changes, as far as cheaply known.
    uint64_t freshChanged(sqlite3 *db, const char *table) const;
    int arrayCalls_ = 0;                          // array calls open, in either locking model
    const std::string *arrayJournalKey_ = nullptr; // the statement whose rows are counted
    std::string arrayJournalText_;
    uint64_t arrayJournalRows_ = 0;
    std::vector<Change> pendingChanges_;
    std::vector<RowRun> pendingLocked_;
    size_t pendingCommits_ = 0; // atCommit_ when the write began
    int64_t pendingSeq_ = 0;    // undoSeq_ when the write began
    std::set<std::string> fileTables_;    // tables the file lists for this transaction
    std::set<std::string> foreignTables_; // tables other processes' transactions changed or lock
    // Other processes' table locks in the file: table -> (transaction, mode).
    std::map<std::string, std::vector<std::pair<uint64_t, int>>> foreignLocks_;
    bool fileLocked_ = false; // this transaction has table locks in the file
    // The lock a DDL took over from the session's transaction on its table,
    // held until the DDL's statement ends (0: none).
    uint64_t ddlLockTxn_ = 0;
    std::vector<std::string> othersCache_;
    bool othersCached_ = false;
    // The list as a pin or a translation read it, while one is under way.
    std::optional<std::vector<std::string>> pinnedOthers_;
    int pinDepth_ = 0;
    sqlite3_stmt *othersStmt_ = nullptr, *foreignRowStmt_ = nullptr, *sequenceStmt_ = nullptr;
    sqlite3_stmt *snapshotStmt_ = nullptr; // holds a pin's snapshot
    sqlite3_stmt *slotTakeStmt_ = nullptr, *slotStmt_ = nullptr; // recordRangeStart()

    std::vector<RowRun> stmtLocked_; // rows this write locked first
    TableRowSets recorded_;      // since the last savepoint
    std::vector<Change> tempUndo_; // temporary tables' records: the session's alone
    int64_t undoSeq_ = 0;
    bool mainUndo_ = false; // records in "vn$undo"
    // What the open transaction keeps of the process's rollback room
    // (instance/rollbackroom.h): the log pages its writes took.
    int64_t roomKept_ = 0;
    // A write's commit that found no room for its rollback: short of undo
    // space (ORA-01650 before 9.0).
    OraError undoSpaceRanOut() const;
    void giveBackRollbackRoom();
    // After a write the disk refused: the log's frames past its last commit
    // go back to the disk, unless a reader still keeps the log.
    void shortenLog();
    // Serialised writers: the tables the open transaction changed (SQLite's
    // update hook), which its commit gives its number.
    std::set<std::string> serialTables_;
    // ORA_ROWSCN's value for this session: NULL for a table its open
    // transaction changed, else the table's committed number.
    bool changedInTransaction(const std::string &table) const;

public:
    // The database's change number now (V$DATABASE.CURRENT_SCN,
    // DBMS_FLASHBACK.GET_SYSTEM_CHANGE_NUMBER).
    int64_t currentScn() const;

private:
    // Locks in the order the transaction took them: rows row .. last
    // (row >= 0; an array call's rows come in runs) or a table's mode before
    // (row < 0, mode) so that a savepoint can give back what came after it.
    struct TakenLock {
        std::string table;
        int64_t row = -1;
        int mode = 0;
        int64_t last = -1;
    };
    std::vector<TakenLock> lockLog_;
    std::vector<std::function<void()>> atCommit_;
    bool killedSeen_ = false;
    std::map<std::string, int64_t> objectIds_;

    std::shared_ptr<InstanceImpl> inst_;
    sqlite3 *db_ = nullptr;
    std::string user_, schema_;
    std::string definer_; // owner of the stored unit running, if any
    // Inside invoker's-rights code: the schema its SQL's names resolve in.
    std::string invokerSchema_;
    bool direct_ = false;  // roles disabled: only direct and PUBLIC grants count
    int64_t uid_ = 0;
    int sid_ = 0, serial_ = 0;
    bool sysdba_ = false, external_ = false;
    bool jobQueueCounted_ = false;
    bool recycleBin_ = true;
    int ddlDepth_ = 0;
    // The grant closure of the rights in force, read again when DDL (GRANT
    // and REVOKE among it) ran in this process or anything was committed to
    // the database file since it was read (another process's grants too).
    struct GrantClosure {
        uint64_t ddl = 0;
        unsigned dataVersion = 0;
        std::string rights;
        bool read = false, privilegesRead = false;
        std::set<std::string> grantees, privileges; // privileges once the dictionary asks
    } grantClosure_[2];
    GrantClosure &grantClosure();
    // The columns of the tables PL/SQL's embedded statements name, by the
    // name as written and the schema it was read in: a stored unit called
    // again and again asks each time. Good while no DDL of this process and
    // no commit of another connection (a synonym made elsewhere) came
    // between.
    struct PlsqlColumns {
        uint64_t ddl = 0;
        unsigned dataVersion = 0;
        int64_t schemaVersion = -1;
        std::map<std::string, std::optional<std::vector<std::string>>> tables;
    } plsqlColumns_;

public:
    std::optional<std::vector<std::string>> plsqlTableColumns(const std::string &schema, const std::string &name);

private:
    std::string dateFormat_ = "DD-MON-RR";
    std::string timestampFormat_ = "DD-MON-RR HH.MI.SSXFF AM";
    std::string timestampTzFormat_ = "DD-MON-RR HH.MI.SSXFF AM TZR";
    TimeZone timeZone_ = clientTimeZone();
    bool inTxn_ = false, writeLocked_ = false, readOnly_ = false;
    std::vector<std::pair<std::string, std::string>> savepoints_;
    int spCounter_ = 0;
    std::map<std::string, Decimal> currval_;
    std::atomic<bool> cancel_{false};
    std::mutex cancelMutex_;
    std::condition_variable cancelWake_;
    bool ended_ = false, dead_ = false;
    uint64_t txnEnds_ = 0;
    // By table: the first row of each run to its last.
    std::map<std::string, std::map<int64_t, int64_t>> lobLocks_;
    // A row's LOB the session holds: its content as the session sees it,
    // ahead of the row (dirty) or as read from it at the database's data
    // version `version`. A few at a time, the least recently used first.
    struct HeldLob {
        LobRef ref;
        LobText text;
        bool dirty = false;
        int64_t version = 0;
    };
    std::vector<HeldLob> heldLobs_;
    // What the held LOBs went through since the oldest open mark (a block's
    // start), newest last, so that going back to a mark restores them.
    struct HeldLobStep {
        enum class Kind { Loaded, Dropped, Changed } kind;
        LobRef ref;
        std::optional<HeldLob> dropped;
        LobText::Change change;
    };
    std::vector<HeldLobStep> heldLobSteps_;
    int heldLobMarks_ = 0;
    // A client's change of a held LOB since `mark`: kept, or undone when
    // writeHeldLobsWithoutRoom fails.
    void keptOrUndone(const std::string &mark);
    std::string lobRowContent(const LobRef &lob);
    LobText heldLobText(const LobRef &lob);
    bool readLobStretches(const LobRef &lob, LobText &text);
    void writeLobValue(const LobRef &lob, const std::string &content);
    bool lobWrittenAlone(const LobRef &lob);
    void storeHeldLob(const LobRef &lob, const LobText &text);
    void fillLobValue(const LobRef &lob, const LobText &text);
    HeldLob *heldLob(const LobRef &lob, bool load);
    void dropHeldLob(size_t i, bool write = true);
    void changeHeldLob(HeldLob &h, LobText::Change change);
    std::string markHeldLobs();
    void backToHeldLobMark(const std::string &mark);
    void releaseHeldLobMark();
    void forgetHeldLobs();
    uint64_t lobLocksEnds_ = 0; // txnEnds_ when lobLocks_ was filled
    DbmsOutput output_;
    std::optional<std::mt19937_64> random_;
    std::map<std::string, PackageState> packageStates_;
    std::map<std::string, int> openLobs_;
    std::vector<StatementImpl *> streams_;
    int fnDepth_ = 0, queryFnDepth_ = 0, queryStepping_ = 0;
    std::optional<Date> statementTime_; // see StatementTimeScope
    std::optional<OraError> fnError_;
    int triggerFixups_ = 0; // writing back a BEFORE row trigger's :NEW values
    uint64_t triggerRewrites_ = 0; // rows BEFORE row triggers wrote back, ever
    // DML statements running: only their changes fire row triggers, not an
    // undo's or a rollback's.
    int dmlRunning_ = 0;
    // The innermost DML running is an INSERT ... VALUES of one row: its
    // table is not mutating for the row triggers it fires.
    bool singleRowInsert_ = false;

public:
    struct DmlRunning {
        DmlRunning(SessionImpl &s, bool singleRowInsert) : s_(s), was_(s.singleRowInsert_)
        {
            ++s_.dmlRunning_;
            s_.singleRowInsert_ = singleRowInsert;
        }
        ~DmlRunning()
        {
            --s_.dmlRunning_;
            s_.singleRowInsert_ = was_;
        }
        DmlRunning(const DmlRunning &) = delete;
        DmlRunning &operator=(const DmlRunning &) = delete;
        SessionImpl &s_;
        bool was_;
    };

private:
    // "OWNER.TABLE" of the tables whose row triggers run: DML on them from
    // inside a trigger is refused (ORA-04091).
    std::multiset<std::string> mutating_;
    // The row a BEFORE INSERT row trigger runs for: SQLite has stored it
    // already, but the trigger's queries read the table without it, as the
    // row is not there yet (store name and row number; empty name: none).
    std::pair<std::string, int64_t> beforeInsertRow_;
    // Triggers running inside triggers: a cascade deeper than the server's
    // recursive SQL levels fails (ORA-00036) instead of running forever.
    int triggerDepth_ = 0;
    struct TriggerLevel {
        explicit TriggerLevel(int &depth);
        ~TriggerLevel() { --depth_; }
        TriggerLevel(const TriggerLevel &) = delete;
        TriggerLevel &operator=(const TriggerLevel &) = delete;
        int &depth_;
    };
    std::set<std::string> recompiling_;
    std::set<std::string> transactionRows_; // ON COMMIT DELETE ROWS tables the session holds rows of
    // Autonomous transactions (autonomous.cpp): the callers' suspended
    // state, innermost last.
    struct AutonomousFrame;
    friend struct AutonomousFrame;
    std::vector<AutonomousFrame *> autonomous_;
    // fnDepth_ and queryFnDepth_ where the running autonomous unit began.
    int autonomousFnBase_ = 0, autonomousQueryBase_ = 0;
    // Rows an autonomous transaction committed inside an open write, as it
    // left them: a rollback of that write (a failed or restarted statement)
    // takes them back with it, and they are written again.
    struct KeptRow {
        std::string schema, table;
        int64_t row = 0;
        bool present = false;
        std::string image;
    };
    std::vector<KeptRow> autonomousKept_;
    // A connection of the session's besides its own, for an autonomous
    // unit called while a query of the connection is being read: what
    // belongs to a connection, kept while it rests.
    struct SpareConnection {
        sqlite3 *db = nullptr;
        sqlite3_stmt *othersStmt = nullptr, *foreignRowStmt = nullptr, *sequenceStmt = nullptr;
        sqlite3_stmt *snapshotsStmt = nullptr, *historyRowStmt = nullptr;
        sqlite3_stmt *slotTakeStmt = nullptr, *slotStmt = nullptr;
        std::map<std::string, std::pair<std::string, std::string>> shadowsSeen;
        std::vector<KeptRow> kept;
        // Its statements read what it writes, which the session's own
        // connection cannot see while its read is open.
        std::unique_ptr<KeyChecks, KeyChecksDelete> keyChecks;
    };
    std::vector<SpareConnection> spareConnections_;
    void attachConnection(sqlite3 *db);
    // The session's own SQL functions over its transaction (ORA_ROWSCN).
    void registerTransactionFunctions(sqlite3 *db);
    void swapConnection(SpareConnection &c);
    // body on a spare connection: what a READ ONLY transaction writes to
    // the file (a LOCK TABLE's mode), which its own connection cannot
    // write beside the snapshot it reads.
    void writeBesideRead(const std::function<void()> &body);
    // The SQLite read a READ ONLY transaction holds from SET TRANSACTION
    // on ends with the transaction.
    void endReadOnlyRead();
    void swapTransactionState(AutonomousFrame &f);
    // A transaction begun inside an autonomous unit: its caller's waits for it.
    void suspendCallerFor(uint64_t txn);
    // The autonomous unit running works inside its caller's open SQLite
    // write (a trigger, a function DML calls): its commit and rollback stay
    // inside it, from its changes kept in memory.
    bool autonomousInWrite() const;
    // An autonomous unit works on a connection of its own, whose
    // temporary schema holds none of the session's rows.
    bool onSpareConnection() const;
    void commitAutonomousInWrite();
    // Writes back the changes from the `from`th on, newest first, and the
    // rows the change before them gained past `lastBefore` (an insert's
    // run extended since).
    void undoAutonomousChanges(size_t from, int64_t lastBefore = 0);
    void endAutonomousInWrite();
    // The caller's changes of its open write, which have no records in the
    // file yet, get them for the autonomous transaction's reads, and lose
    // them again after.
    void publishCallerRecords(AutonomousFrame &f);
    void retractCallerRecords(AutonomousFrame &f);
    // Before the open write commits: rows taken back inside it are written
    // again (unless the session changed them since).
    void keepAutonomousRowsBeforeCommit();
    // After the open write was rolled back: every kept row written again,
    // in a write of its own.
    void keepAutonomousRowsAfterRollback();
    // Each global temporary table's copy as temporaryRows last made it sure:
    // the schema's version then and the copy's definition, indexes and
    // triggers.
    std::map<std::string, std::pair<std::string, std::string>> shadowsSeen_;
    // Copies found out of step while a statement ran: owner, table and
    // whether its rows are the transaction's.
    std::map<std::string, std::tuple<std::string, std::string, bool>> staleCopies_;
};

} // namespace vnsim

// The statement class stands in a header of its own for its size.
#include "engine/txn/statementimpl.h"
