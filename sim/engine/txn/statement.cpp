// Statements: prepare, execute, streamed queries and their fetch, and the
// dispatch of what is neither a query nor DML.
#include "engine/txn/session.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/ddlrunner.h"
#include "engine/instance/sysstate.h"
#include "engine/txn/hosts.h"

namespace vnsim {

std::unique_ptr<Statement> SessionImpl::prepare(const std::string &sql)
{
    SessionCall call(*activity_, this);
    alive();
    inst_->checkFault("prepare", sql);
    inst_->record(sid_, "prepare", sql, 0);
    dictCount(inst_.get(), sid_, "parse count (total)");
    dictCount(inst_.get(), sid_, "user calls");
    if (inst_->system().parsed(sql, version()))
        dictCount(inst_.get(), sid_, "parse count (hard)");
    auto st = std::make_unique<StatementImpl>(*this, sql);
    st->holdToSqlLimits();
    st->openCursorEntry();
    return st;
}

namespace {
// A query of DUAL alone (an expression PL/SQL evaluates) reads no table.
bool readsDualAlone(const PlanBlock *b)
{
    if (!b || !b->branches.empty() || !b->filters.empty() || !b->scalars.empty())
        return false;
    for (const PlanSource &src : b->sources)
        if (src.sub || src.view || src.name != "DUAL")
            return false;
    return true;
}
} // namespace

void StatementImpl::holdToSqlLimits()
{
    if (hasLexError_ || type_ == StmtBegin || type_ == StmtDeclare || isCodeDdl(text_))
        return;
    clientSql_ = true;
    for (const Token &k : toks_)
        if (k.kind == Token::String && k.text.size() > 4000) {
            lexError_ = oraError(1704, {}, k.pos);
            hasLexError_ = true;
            return;
        }
}

uint64_t StatementImpl::execute(const std::vector<Value *> &binds)
{
    SessionCall between(*sessionActivity_, sessionActivity_->ended ? nullptr : &s_);
    s_.alive();
    if (!recursive_)
        s_.clearCancel();
    dictCount(s_.inst().get(), s_.sid(), "execute count");
    dictCount(s_.inst().get(), s_.sid(), recursive_ ? "recursive calls" : "user calls");
    s_.inst()->system().executed();
    s_.setWorkSegments({});
    // The values' storage is the statement's: the iterations of an array
    // call reuse it. A statement run again from within its own run (a
    // function it calls) gets its own.
    std::vector<Value> own;
    std::vector<Value> &vals = executing_ ? own : vals_;
    const bool outer = !executing_;
    executing_ = true;
    struct Leave {
        bool &flag;
        bool outer;
        ~Leave()
        {
            if (outer)
                flag = false;
        }
    } leave{executing_, outer};
    // A run from within its own run (a function it calls) keeps the outer
    // run's moment for the outer run's rows.
    std::optional<Date> outerClock = clock_;
    struct ClockBack {
        std::optional<Date> &clock, &saved;
        bool outer;
        ~ClockBack()
        {
            if (!outer)
                clock = std::move(saved);
        }
    } clockBack{clock_, outerClock, outer};
    if (!arrayClock_)
        clock_ = type_ == StmtBegin || type_ == StmtDeclare || (!toks_.empty() && isKeyword(toks_[0], "CALL"))
                     ? std::nullopt
                     : std::optional<Date>(currentTimestamp());
    SessionImpl::StatementTimeScope now(s_, clock_);
    CallScope call(*this);
    try {
        if (hasLexError_ && !isCodeDdl(text_))
            throw lexError_;
        closeCursor();
        s_.settleStreams(this, false);
        // What the session holds of LOBs reaches their rows before a
        // statement that may read or change them; a block's own SQL sees to
        // it, so that a block per piece costs the piece.
        if (s_.lobTailPending() && type_ != StmtBegin && type_ != StmtDeclare &&
            !(type_ == StmtSelect && (readsDualAlone(translation().plan.get()) ||
                                      s_.queryLeavesHeldLobs(translation(), toks_))))
            s_.flushLobTail();
        if (!recursive_)
            s_.inst()->checkFault("execute", text_);
        if (type_ == StmtSelect || type_ == StmtInsert || type_ == StmtUpdate || type_ == StmtDelete ||
            type_ == StmtBegin || type_ == StmtDeclare || isKeyword(toks_[0], "MERGE") || isKeyword(toks_[0], "CALL")) {
            // A query of dual alone (a PL/SQL expression's value among
            // them) reads no data: it takes no snapshot, nor begins the
            // transaction, which would leave an autonomous unit's RETURN
            // after its COMMIT with one open.
            if (!(type_ == StmtSelect && s_.statementBeginsTransaction() && readsDualAlone(translation().plan.get())))
                s_.beginStatementTransaction();
        }
        // A query of row locking sees to it in the snapshot it reads.
        if (type_ != StmtSelect || !s_.rowLocking())
            checkFresh();
        if (binds.size() < names_.size())
            throw oraError(1008);
        vals.resize(names_.size());
        // A block works on the binds themselves: a copy kept here would make
        // it copy a temporary LOB whole to change it.
        const bool block = type_ == StmtBegin || type_ == StmtDeclare;
        for (size_t i = 0; i < names_.size(); ++i) {
            if (!binds[i])
                throw oraError(1008);
            if (!block)
                vals[i] = *binds[i];
        }
        uint64_t n = dispatch(vals, binds);
        if (!recursive_)
            s_.journalExecute(&journalText(), n);
        call.done(n);
        return n;
    } catch (const OraError &e) {
        call.failed(e.code);
        if (!recursive_) {
            s_.failedCall(e);
            s_.flushArrayJournal();
            s_.inst()->record(s_.sid(), "execute", e.detail.empty() ? text_ : text_ + "\n-- " + e.detail,
                              e.code, 0);
        }
        throw;
    }
}

const std::string &StatementImpl::journalText()
{
    if (!journalText_)
        journalText_ = maskPasswords(text_);
    return *journalText_;
}

void SessionImpl::journalExecute(const std::string *maskedText, uint64_t rows)
{
    if (arrayCalls_ == 0) {
        inst_->recordMasked(sid_, "execute", *maskedText, 0, rows);
        return;
    }
    if (arrayJournalKey_ != maskedText) {
        flushArrayJournal();
        arrayJournalKey_ = maskedText;
        arrayJournalText_ = *maskedText;
    }
    arrayJournalRows_ += rows;
}

void SessionImpl::flushArrayJournal()
{
    if (!arrayJournalKey_)
        return;
    arrayJournalKey_ = nullptr;
    inst_->recordMasked(sid_, "execute", std::move(arrayJournalText_), 0, arrayJournalRows_);
    arrayJournalText_.clear();
    arrayJournalRows_ = 0;
}

// Every message of the client's protocol starts with a packet header and a
// call header, whatever it carries.
const int64_t kNetMessageHeaderBytes = 26;

void SessionImpl::countClientCall(uint64_t bytesReceived, uint64_t bytesSent)
{
    SessionCall call(*activity_);
    if (ended_)
        return;
    const InstanceImpl *inst = inst_.get();
    dictCount(inst, sid_, "SQL*Net roundtrips to/from client");
    dictCount(inst, sid_, "bytes received via SQL*Net from client",
              kNetMessageHeaderBytes + int64_t(bytesReceived));
    dictCount(inst, sid_, "bytes sent via SQL*Net to client",
              kNetMessageHeaderBytes + int64_t(bytesSent));
}

// A redo record's header and change vector, before the bytes it carries.
const int64_t kRedoRecordBytes = 200;

// Oracle counts blocks; here a row read stands for one get, as a row fetched
// by index does, so that the figures rise with the rows a statement touches.
// A changed row is a current-mode get and a block change, and its redo is
// the bytes written plus a change record's header.
ExecutionCost SessionImpl::countWork(sqlite3_stmt *st, uint64_t rows, uint64_t changed,
                                     uint64_t changedBytes)
{
    const int64_t scanned = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
    const int64_t sorts = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 0);
    const int64_t consistent = scanned + int64_t(rows) + 1;
    const InstanceImpl *inst = inst_.get();
    dictCount(inst, sid_, "consistent gets", consistent);
    dictCount(inst, sid_, "session logical reads", consistent + int64_t(changed));
    dictCount(inst, sid_, "table scan rows gotten", scanned);
    if (sorts > 0) {
        dictCount(inst, sid_, "sorts (memory)", sorts);
        dictCount(inst, sid_, "sorts (rows)", int64_t(rows));
    }
    const int64_t physical = inst_->system().segmentWork(workSegments_, consistent, int64_t(changed), version());
    if (physical > 0)
        dictCount(inst, sid_, "physical reads", physical);
    if (changed > 0) {
        const int64_t redo = int64_t(changed) * kRedoRecordBytes + int64_t(changedBytes);
        dictCount(inst, sid_, "db block gets", int64_t(changed));
        dictCount(inst, sid_, "db block changes", int64_t(changed));
        dictCount(inst, sid_, "redo size", redo);
        if (const int64_t retries = inst_->system().redoWritten(redo, version()))
            dictCount(inst, sid_, "redo buffer allocation retries", retries);
    }
    ExecutionCost cost;
    cost.gets = consistent + int64_t(changed);
    cost.reads = std::max<int64_t>(0, physical);
    return cost;
}

namespace {
void addPlanTables(const PlanBlock *b, std::vector<std::string> &out)
{
    if (!b)
        return;
    for (const PlanSource &src : b->sources) {
        if (!src.view && !src.name.empty()) {
            std::string seg = src.owner + "." + src.name;
            if (std::find(out.begin(), out.end(), seg) == out.end())
                out.push_back(seg);
        }
        addPlanTables(src.sub.get(), out);
    }
    for (const auto &group : {b->branches, b->filters, b->scalars})
        for (const auto &sub : group)
            addPlanTables(sub.get(), out);
}
} // namespace

std::vector<std::string> StatementImpl::workSegments()
{
    std::vector<std::string> out;
    const Translation &t = translation();
    if (!t.target.empty())
        out.push_back(t.target);
    addPlanTables(t.plan.get(), out);
    return out;
}

uint64_t StatementImpl::runQuery(std::vector<Value> &vals)
{
    closeStream();
    flushSqlFigures();
    rows_.clear();
    pos_ = 0;
    fetched_ = 0;
    deferred_.reset();
    if (s_.rowLocking()) {
        // Which tables others changed, the translation that follows from
        // it and the rows are all read in one snapshot. The translation is
        // made before it, where it may change the session's copies of
        // temporary tables (which SQLite refuses while a statement reads),
        // and made again when the snapshot finds it stale.
        if (translated_ && tr_.liveRows)
            translated_ = false;
        for (int attempt = 0;; ++attempt) {
            if (translation().forUpdate) {
                // Its rows are read where they are locked, in a write.
                openLocked(vals);
                return 0;
            }
            SessionImpl::SnapshotPin pin(s_);
            if (!(freshKey() == translatedFor_)) {
                checkFresh();
                if (attempt < 2)
                    continue;
                translation();
            }
            s_.checkSnapshotReadable(snapshotTables_);
            startQuery(vals);
            break;
        }
    } else {
        const Translation &t = translation();
        if (t.forUpdate) {
            int wait = t.nowait ? 0 : t.waitSeconds >= 0 ? t.waitSeconds * 1000 : s_.inst()->lockWaitMs();
            int code = t.nowait ? 54 : t.waitSeconds >= 0 ? 30006 : 4021;
            s_.acquireWrite(wait, code);
        }
        startQuery(vals);
    }
    if (deferred_) {
        OraError e = std::move(*deferred_);
        deferred_.reset();
        throw e;
    }
    open_ = true;
    return 0;
}

void StatementImpl::startQuery(std::vector<Value> &vals)
{
    Translation &t = translation();
    sqlite3_stmt *st = nullptr;
    if (keptQuery_ && sqlite3_db_handle(keptQuery_) == s_.db() && t.sql == sqlite3_sql(keptQuery_)) {
        st = keptQuery_;
        keptQuery_ = nullptr;
        sqlite3_clear_bindings(st);
    } else if (sqlite3_prepare_v2(s_.db(), t.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(s_.db());
        int rc = sqlite3_errcode(s_.db());
        sqlite3_finalize(st);
        throw mapError(msg, rc, false, false);
    }
    for (size_t i = 0; i < vals.size(); ++i)
        bindValue(st, int(i + 1), vals[i]);
    stream_ = st;
    streamColumns_ = t.columns.size();
    streamLobs_ = t.lobs;
    streamCursors_ = t.cursors;
    streamGeneration_ = s_.inst()->commitGeneration();
    streamForUpdate_ = t.forUpdate;
    streamLocks_ = t.lockSources;
    lockedRows_.clear();
    lockedRowEnds_.clear();
    s_.addStream(this);
    // The first row is read now: the snapshot starts with the execute, and
    // an error of the first row is the execute's.
    advance();
}

void StatementImpl::openLocked(std::vector<Value> &vals)
{
    const Translation &t = translation();
    const LockWait w = s_.lockWait(t.nowait ? 0 : t.waitSeconds >= 0 && !t.skipLocked ? t.waitSeconds * 1000 : -1,
                                   t.nowait ? 54 : 30006);
    s_.acquireWrite(0, 54);
    for (const auto &src : t.lockSources)
        s_.lockTable(src.first, LockRowShare, w, true);
    // Oracle locks every row when the cursor opens; a row another
    // transaction holds is waited for, and the query runs again on what it
    // committed. Each reading happens with the locks it leads to, so that
    // the rows returned are the rows as locked.
    auto read = [&] {
        checkFresh();
        translation();
        s_.checkSnapshotReadable(snapshotTables_);
        startQuery(vals);
        if (!deferred_)
            bufferRest();
        if (deferred_) {
            OraError e = std::move(*deferred_);
            deferred_.reset();
            throw e;
        }
    };
    for (;;) {
        if (t.skipLocked) {
            // The rows another transaction holds are left out, not waited for.
            const std::vector<bool> keep = s_.lockRowsSkipping(read, lockedRows_, lockedRowEnds_);
            size_t kept = 0;
            for (size_t i = 0; i < rows_.size(); ++i)
                if ((i >= keep.size() || keep[i]) && kept++ != i)
                    rows_[kept - 1] = std::move(rows_[i]);
            rows_.resize(kept);
            break;
        }
        if (s_.lockRows(read, lockedRows_, w))
            break;
        rows_.clear();
        pos_ = 0;
    }
    open_ = true;
}

void lobLocators(std::vector<Value> &row, size_t columns,
                 const std::vector<Translation::LobSource> &lobs)
{
    for (size_t i = 0; i < lobs.size() && columns + i < row.size(); ++i) {
        Value &v = row[lobs[i].column];
        if (v.isNull())
            continue;
        v = Value();
        v.kind = ValueKind::Lob;
        v.lob.kind = lobs[i].kind;
        v.lob.table = lobs[i].table;
        v.lob.column = lobs[i].columnName;
        v.lob.row = std::stoll(row[columns + i].text);
    }
    row.resize(columns);
}

template <class ValueAt> void StatementImpl::readRowOf(ValueAt &&valueAt, std::vector<Value> &row)
{
    row.resize(streamColumns_ + streamLobs_.size());
    for (size_t c = 0; c < row.size(); ++c)
        readStoredValue(valueAt(int(c)), row[c]);
    for (size_t i = 0; i < streamLocks_.size(); ++i) {
        sqlite3_value *v = valueAt(int(row.size() + i));
        if (sqlite3_value_type(v) == SQLITE_INTEGER)
            lockedRows_.push_back({streamLocks_[i].first, sqlite3_value_int64(v)});
    }
    if (!streamLocks_.empty())
        lockedRowEnds_.push_back(lockedRows_.size());
    lobLocators(row, streamColumns_, streamLobs_);
    for (const Translation::CursorSource &c : streamCursors_)
        row[c.column] = nested_.open(valueAt(int(c.column)), c);
    if (streamForUpdate_)
        for (const auto &l : streamLobs_)
            if (row[l.column].kind == ValueKind::Lob)
                s_.lockLobRow(row[l.column].lob.table, row[l.column].lob.row);
}

void StatementImpl::readRow(std::vector<Value> &row)
{
    readRowOf([&](int c) { return sqlite3_column_value(stream_, c); }, row);
}

// Steps the open query to its next row; at the end (or on an error, kept
// for the fetch that would have returned the row) the statement is closed.
void StatementImpl::advance()
{
    SessionImpl::StatementTimeScope now(s_, clock_);
    s_.stepQuery(true);
    int rc = sqlite3_step(stream_);
    s_.stepQuery(false);
    if (rc == SQLITE_ROW) {
        ++streamRows_;
        pending_ = true;
        return;
    }
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(asideDb_ ? asideDb_ : s_.db());
        closeStream();
        deferred_ = mapError(msg, rc, false, false);
        return;
    }
    // The query's own end, met when its rows were put aside.
    std::optional<OraError> end = std::move(asideEnd_);
    closeStream();
    if (end)
        deferred_ = std::move(end);
}

namespace {
// Rows put aside a transaction at a time: a failure loses no more than
// the rows still held in memory beside it.
constexpr int kAsideRowsAtOnce = 1000;

// The values of one row, copied (SQLite's own copies, whatever their types).
struct RowCopy {
    std::vector<sqlite3_value *> values;
    RowCopy() = default;
    RowCopy(RowCopy &&o) noexcept : values(std::move(o.values)) {}
    RowCopy &operator=(RowCopy &&) = delete;
    ~RowCopy()
    {
        for (sqlite3_value *v : values)
            sqlite3_value_free(v);
    }
};
} // namespace

void StatementImpl::keepRestAside()
{
    // Only a query that reads the database itself, and once.
    if (!stream_ || !pending_ || asideDb_)
        return;
    SessionImpl::StatementTimeScope now(s_, clock_);
    sqlite3 *aside = nullptr;
    // A temporary database of its own: the file SQLite makes goes with it.
    if (sqlite3_open_v2("", &aside, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(aside);
        return; // the query keeps its snapshot: nothing is lost
    }
    const int n = sqlite3_column_count(stream_);
    std::string cols, marks;
    for (int i = 0; i < n; ++i) {
        cols += (i ? ", c" : "c") + std::to_string(i);
        marks += i ? ", ?" : "?";
    }
    sqlite3_stmt *put = nullptr;
    bool ok = sqlite3_exec(aside, ("CREATE TABLE r(" + cols + ")").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(aside, ("INSERT INTO r VALUES (" + marks + ")").c_str(), -1, &put, nullptr) ==
                  SQLITE_OK;
    // The rows read from the query since the last commit of the aside
    // database, kept until it holds them.
    std::vector<RowCopy> held;
    int rc = SQLITE_ROW;
    while (ok && rc == SQLITE_ROW) {
        ok = sqlite3_exec(aside, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int k = 0; ok && rc == SQLITE_ROW && k < kAsideRowsAtOnce; ++k) {
            RowCopy copy;
            for (int i = 0; i < n; ++i)
                copy.values.push_back(sqlite3_value_dup(sqlite3_column_value(stream_, i)));
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(put, i + 1, copy.values[size_t(i)]);
            ok = sqlite3_step(put) == SQLITE_DONE;
            sqlite3_reset(put);
            held.push_back(std::move(copy));
            s_.stepQuery(true);
            rc = sqlite3_step(stream_);
            s_.stepQuery(false);
            if (rc == SQLITE_ROW)
                ++streamRows_;
        }
        ok = ok && sqlite3_exec(aside, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok)
            held.clear();
    }
    sqlite3_finalize(put);
    std::optional<OraError> end;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        end = mapError(sqlite3_errmsg(s_.db()), rc, false, false);
    sqlite3_stmt *read = nullptr;
    ok = ok && sqlite3_prepare_v2(aside, "SELECT * FROM r ORDER BY rowid", -1, &read, nullptr) == SQLITE_OK;
    if (!ok) {
        // The aside database failed (its disk full): what it holds and the
        // rows read since come into memory, ahead of the query's rest.
        sqlite3_exec(aside, "ROLLBACK", nullptr, nullptr, nullptr);
        if (pos_ > 0) {
            rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(pos_));
            pos_ = 0;
        }
        if (read || sqlite3_prepare_v2(aside, "SELECT * FROM r ORDER BY rowid", -1, &read, nullptr) == SQLITE_OK)
            while (sqlite3_step(read) == SQLITE_ROW) {
                rows_.emplace_back();
                readRowOf([&](int c) { return sqlite3_column_value(read, c); }, rows_.back());
            }
        sqlite3_finalize(read);
        sqlite3_close(aside);
        for (const RowCopy &copy : held) {
            rows_.emplace_back();
            readRowOf([&](int c) { return copy.values[size_t(c)]; }, rows_.back());
        }
        if (rc != SQLITE_ROW) {
            closeStream();
            deferred_ = std::move(end);
        }
        return;
    }
    // The query's statement goes: its snapshot with it.
    closeStream();
    asideDb_ = aside;
    asideEnd_ = std::move(end);
    stream_ = read;
    advance();
}

void SessionImpl::settleStreams(const StatementImpl *except, bool writing)
{
    // Inside a stored function called from SQL the calling query is being
    // stepped: it must not be read ahead from within its own step.
    if (streams_.empty() || fnDepth_ > 0)
        return;
    const uint64_t generation = inst_->commitGeneration();
    std::vector<StatementImpl *> open = streams_;
    for (StatementImpl *st : open)
        if (st != except && (writing || ((!inTxn_ || (rowMode_ && !readOnly_)) && st->snapshotOlderThan(generation))))
            st->bufferRest();
}

namespace {
// The sessions whose calls this thread is in (a call of one may run one of
// another's: a job run from a block): none of them is acted on from here.
// Plain arrays, which nothing destroys: a session may end from an exit
// handler, after the thread's objects are gone.
struct CallsHere {
    const SessionActivity *session;
    int depth;
};
constexpr int kCallsHereMost = 32;
thread_local CallsHere callsHere[kCallsHereMost];
thread_local int callsHereCount = 0;

bool inCallHere(const SessionActivity *a)
{
    for (int i = 0; i < callsHereCount && i < kCallsHereMost; ++i)
        if (callsHere[i].session == a)
            return true;
    return false;
}

// Frames of the database's log past which a write asks the readers that
// keep an old snapshot to let go of it (4,000 pages: 16 MiB).
constexpr int kLetGoFrames = 4000;
// SQLite's own size for a checkpoint after a write (its autocheckpoint).
constexpr int kCheckpointFrames = 1000;
} // namespace

SessionCall::SessionCall(SessionActivity &a, SessionImpl *s)
    : a_(a), s_(s), clock_(s ? &s->inst_->timeZone() : nullptr)
{
    // A call inside one of the same session on this thread (a row fetched
    // within a fetch call, a block's statements) holds it already.
    if (callsHereCount > 0 && callsHereCount <= kCallsHereMost && callsHere[callsHereCount - 1].session == &a_) {
        ++callsHere[callsHereCount - 1].depth;
    } else {
        a_.calls.lock();
        locked_ = true;
        // Calls nested past the array's length are counted, not kept.
        if (callsHereCount < kCallsHereMost)
            callsHere[callsHereCount] = {&a_, 1};
        ++callsHereCount;
    }
    if (s_)
        ++s_->callNesting_;
}

SessionCall::~SessionCall()
{
    if (s_ && --s_->callNesting_ == 0)
        s_->afterOutermostCall();
    if (!locked_) {
        // Its entry, the newest of the session's (calls of one session
        // may end out of turn: a fetch call held across rows).
        for (int i = std::min(callsHereCount, kCallsHereMost); i-- > 0;)
            if (callsHere[i].session == &a_) {
                --callsHere[i].depth;
                break;
            }
        return;
    }
    if (callsHereCount > kCallsHereMost) {
        --callsHereCount;
    } else {
        for (int i = callsHereCount; i-- > 0;)
            if (callsHere[i].session == &a_) {
                // Entries after it (another session's call inside it) stay.
                for (int j = i; j + 1 < callsHereCount; ++j)
                    callsHere[j] = callsHere[j + 1];
                --callsHereCount;
                break;
            }
    }
    a_.calls.unlock();
}

void letGoOfSnapshots(const InstanceImpl *inst, int exceptSid)
{
    for (const auto &[sid, a] : activities(inst)) {
        if (sid == exceptSid || inCallHere(a.get()))
            continue;
        // A session in a call now is left alone: it is not waited for.
        std::unique_lock<std::recursive_mutex> between(a->calls, std::try_to_lock);
        if (between && a->letGo)
            a->letGo();
    }
}

void SessionImpl::letGoOfSnapshot()
{
    // A READ ONLY transaction reads as of its start for good; the
    // serialised writers' transactions hold the database itself.
    if (!rowMode_ || readOnly_ || fnDepth_ > 0 || ended_ || dead_)
        return;
    std::vector<StatementImpl *> open = streams_;
    for (StatementImpl *st : open)
        st->keepRestAside();
}

int SessionImpl::walWritten(void *self, sqlite3 *db, const char *schema, int frames)
{
    auto *s = static_cast<SessionImpl *>(self);
    if (frames < kCheckpointFrames)
        return SQLITE_OK;
    // As SQLite's own checkpoint after a write would; what a reader's old
    // snapshot keeps back is noted for the end of the call.
    int log = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK)
        s->walKept_ = log > copied ? log : 0;
    return SQLITE_OK;
}

void SessionImpl::afterOutermostCall() noexcept
{
    if (inst_->locks().anyOrphans())
        takeBackOrphans();
    if (walKept_ < walAskedAt_)
        walAskedAt_ = 0; // the log started again
    if (walKept_ < kLetGoFrames || walKept_ < walAskedAt_ + kLetGoFrames)
        return;
    walAskedAt_ = walKept_;
    try {
        letGoOfSnapshots(inst_.get(), sid_);
        if (!inst_->inMemory())
            inst_->peers().askOthers("let go");
        // What the readers let go of is copied back now: the next write
        // starts the log again, and cuts its file back (journal_size_limit).
        int log = 0, copied = 0;
        if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK &&
            copied >= log)
            walKept_ = walAskedAt_ = 0;
    } catch (...) {
        // Asking is a help, never a failure of the call.
    }
}

void SessionImpl::dropStreams()
{
    std::vector<StatementImpl *> open;
    open.swap(streams_);
    for (StatementImpl *st : open)
        st->dropStream();
}

uint64_t StatementImpl::dispatch(std::vector<Value> &vals, const std::vector<Value *> &binds)
{
    if ((hasLexError_ || toks_[0].text == "CREATE" || toks_[0].text == "ALTER" || toks_[0].text == "DROP") &&
        isCodeDdl(text_)) {
        SessionCodeHost host(s_);
        runCodeDdl(host, text_);
        return 0;
    }
    if (toks_.empty() || toks_[0].kind == Token::End)
        throw oraError(900);
    const Token &first = toks_[0];
    if (type_ == StmtSelect)
        return runQuery(vals);
    if (type_ == StmtInsert || type_ == StmtUpdate || type_ == StmtDelete ||
        (first.kind == Token::Ident && first.text == "MERGE")) {
        if (auto n = runInsteadOf(vals))
            return *n;
        s_.setWorkSegments(workSegments());
        return runDml(vals, binds);
    }
    if (type_ == StmtBegin || type_ == StmtDeclare)
        return runPlsql(binds);
    if (isKeyword(first, "EXPLAIN"))
        return runExplain();
    if (first.kind != Token::Ident)
        throw oraError(900, {}, first.pos);
    if (first.text == "CALL" && s_.version() >= 80100)
        return runCall(binds);
    return other();
}

namespace {
class SessionStorageHost : public StorageHost {
public:
    explicit SessionStorageHost(SessionImpl &s) : s_(s) {}
    sqlite3 *storageDb() override { return s_.db(); }
    Catalog &storageCatalog() override { return s_; }
    std::string storageUser() override { return s_.user(); }
    bool storageHasPrivilege(const std::string &priv) override { return s_.hasPrivilege(priv); }
    void storageDdl(const std::function<void()> &body) override { s_.ddl(body); }
    void storageNestedDdl(const std::string &text) override
    {
        std::vector<Token> toks = lex(text);
        if (runStorageDdl(*this, toks, text))
            return;
        DdlRunner r(s_, toks, text);
        r.run();
    }

private:
    SessionImpl &s_;
};
} // namespace

uint64_t StatementImpl::other()
{
    // The table lock a DDL took over from its session lasts for the DDL.
    struct DdlLockEnd
    {
        SessionImpl &s;
        ~DdlLockEnd() { s.endDdlLock(); }
    } ddlLockEnd{s_};
    if (s_.lockStatement(toks_) || s_.alterSystemTrace(toks_))
        return 0;
    if (runSystemStatement(*s_.inst(), toks_, s_.version(),
                           [this](const std::string &priv) { return s_.hasPrivilege(priv); }))
        return 0;
    SessionStorageHost host(s_);
    if (runStorageDdl(host, toks_, text_))
        return 0;
    DdlRunner r(s_, toks_, text_);
    return r.run();
}

} // namespace vnsim
