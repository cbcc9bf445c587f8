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
    if (sqlite3_prepare_v2(s_.db(), t.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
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

void StatementImpl::readRow(std::vector<Value> &row)
{
    row.resize(streamColumns_ + streamLobs_.size());
    for (size_t c = 0; c < row.size(); ++c)
        readColumn(stream_, int(c), row[c]);
    for (size_t i = 0; i < streamLocks_.size(); ++i) {
        const int c = int(row.size() + i);
        if (sqlite3_column_type(stream_, c) == SQLITE_INTEGER)
            lockedRows_.push_back({streamLocks_[i].first, sqlite3_column_int64(stream_, c)});
    }
    if (!streamLocks_.empty())
        lockedRowEnds_.push_back(lockedRows_.size());
    lobLocators(row, streamColumns_, streamLobs_);
    for (const Translation::CursorSource &c : streamCursors_)
        row[c.column] = nested_.open(sqlite3_column_value(stream_, int(c.column)), c);
    if (streamForUpdate_)
        for (const auto &l : streamLobs_)
            if (row[l.column].kind == ValueKind::Lob)
                s_.lockLobRow(row[l.column].lob.table, row[l.column].lob.row);
}

// Steps the open query to its next row; at the end (or on an error, kept
// for the fetch that would have returned the row) the statement is closed.
void StatementImpl::advance()
{
    s_.stepQuery(true);
    int rc = sqlite3_step(stream_);
    s_.stepQuery(false);
    if (rc == SQLITE_ROW) {
        ++streamRows_;
        pending_ = true;
        return;
    }
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(s_.db());
        closeStream();
        deferred_ = mapError(msg, rc, false, false);
        return;
    }
    closeStream();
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
