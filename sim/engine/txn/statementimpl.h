#pragma once
// StatementImpl, the class behind engine.h's Statement: a statement of a
// SessionImpl, its prepared text, binds, streamed rows and trace.
#include "engine/txn/session.h"

#include <optional>

namespace vnsim {

class StatementImpl : public Statement {
public:
    StatementImpl(SessionImpl &s, std::string text) : sessionActivity_(s.activityPtr()), s_(s), text_(std::move(text))
    {
        try {
            toks_ = lex(text_, s.version() >= 100000);
        } catch (const OraError &e) {
            lexError_ = e;
            hasLexError_ = true;
            toks_.clear();
            Token end;
            toks_.push_back(end);
        }
        type_ = statementType(toks_);
        // A block's repeated name is one position; in SQL every occurrence is one.
        names_ = type_ == StmtBegin || type_ == StmtDeclare ? placeholderNames(toks_)
                                                            : placeholderOccurrences(toks_);
        // Stored code keeps its :NEW / :OLD references: they are not binds,
        // and a statement explained keeps its binds unbound.
        if ((toks_[0].kind == Token::Ident && toks_[0].text == "CREATE" && isCodeDdl(text_)) ||
            isKeyword(toks_[0], "EXPLAIN"))
            names_.clear();
    }

    int type() const override { return type_; }
    std::vector<std::string> placeholders() const override { return names_; }
    std::vector<int> returningPositions() const override
    {
        return translated_ ? tr_.intoBinds : std::vector<int>{};
    }
    // Every row the last DML execute's RETURNING gave, the first of which
    // went to the INTO binds: PL/SQL's RETURNING BULK COLLECT reads them all.
    const std::vector<std::vector<Value>> &returnedRows() const { return returned_; }

    ~StatementImpl() override
    {
        SessionCall between(*sessionActivity_);
        // A statement may outlive its session: then only its own parts go.
        if (!sessionActivity_->ended) {
            traceCursorEnd();
            closeCursorEntry();
            closeStream();
            flushSqlFigures();
        }
        closeStream();
        nested_.closeAll();
        sqlite3_finalize(dmlStmt_);
        sqlite3_finalize(keptQuery_);
        sqlite3_finalize(directStmt_);
        sqlite3_finalize(chunkStmt_);
        fetchCallHeld_.reset();
    }

    std::vector<ColumnInfo> describe() override
    {
        SessionCall between(*sessionActivity_, sessionActivity_->ended ? nullptr : &s_);
        s_.alive();
        if (hasLexError_)
            throw lexError_;
        if (type_ != StmtSelect)
            return {};
        s_.settleStreams(this, false);
        checkFresh();
        return translation().columns;
    }

    uint64_t execute(const std::vector<Value *> &binds) override;
    // A client's SQL statement: a text literal over 4000 bytes fails
    // ORA-01704 when it runs, as a longer concatenation fails ORA-01489
    // (PL/SQL's texts may be longer).
    void holdToSqlLimits();
    void executeArray(uint32_t from, uint32_t to, const ArrayInput &input, ArrayProgress &progress) override;

    bool fetch(std::vector<Value> &row) override
    {
        SessionCall between(*sessionActivity_);
        s_.alive();
        if (!open_)
            throw oraError(1002);
        const bool client = !recursive_ && s_.callDepth() == 0;
        if (pos_ < rows_.size()) {
            row = std::move(rows_[pos_++]);
            ++fetched_;
            if (client)
                ++sqlRows_;
            return true;
        }
        if (pending_) {
            // Inside a fetch call its time is taken around the call.
            FetchTiming timing(*this, !call_.open);
            SqlFetchWork work(*this, client && !call_.open);
            readRow(row);
            ++fetched_;
            advance();
            if (client)
                ++sqlRows_;
            return true;
        }
        addFetchCallTime();
        call_.open = false;
        traceCursorEnd();
        flushSqlFigures();
        open_ = false;
        rows_.clear();
        pos_ = 0;
        if (deferred_) {
            nested_.closeAll();
            OraError e = std::move(*deferred_);
            deferred_.reset();
            throw e;
        }
        return false;
    }

    void beginFetchCall() override;
    void endFetchCall() override;

    void closeCursor() override
    {
        SessionCall between(*sessionActivity_);
        traceCursorEnd();
        closeStream();
        flushSqlFigures();
        open_ = false;
        rows_.clear();
        pos_ = 0;
        closeStream();
        nested_.closeAll();
    }

    // The rest of the open query into memory (see SessionImpl::settleStreams).
    void bufferRest()
    {
        if (pos_ > 0) {
            rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(pos_));
            pos_ = 0;
        }
        while (pending_) {
            rows_.emplace_back();
            readRow(rows_.back());
            advance();
        }
        closeStream();
    }
    bool snapshotOlderThan(uint64_t generation) const { return streamGeneration_ != generation; }
    // The rest of the open query put aside (asked between the session's
    // calls): its rows go to a temporary database of the statement's own,
    // read from there from now on, and the query lets go of its snapshot,
    // which kept the database's log from starting again (statement.cpp).
    void keepRestAside();
    // The session ends: the statement is closed without a word to the session.
    void dropStream()
    {
        if (stream_)
            sqlite3_finalize(stream_);
        stream_ = nullptr;
        sqlite3_finalize(keptQuery_);
        keptQuery_ = nullptr;
        if (asideDb_)
            sqlite3_close(asideDb_);
        asideDb_ = nullptr;
        asideEnd_.reset();
        pending_ = false;
        open_ = false;
        rows_.clear();
        pos_ = 0;
        nested_.closeAll();
    }

    uint64_t rowCount() const override { return type_ == StmtSelect ? fetched_ : affected_; }

    // A cursor the client opened: V$OPEN_CURSOR lists it until it is freed.
    void openCursorEntry();

private:
    std::vector<std::vector<Value>> returned_;
    // What a translation depends on besides the text.
    struct FreshKey {
        uint64_t ddl = 0;
        int64_t storeSchema = 0; // SQLite's, which other processes' DDL moves
        uint64_t catalog = 0;    // names, grants and synonyms, as any process's DDL leaves them
        std::string schema, release, dateFormat, rows;
        bool operator==(const FreshKey &) const = default;
    };
    FreshKey freshKey() const
    {
        return FreshKey{s_.inst()->ddlGeneration(), s_.schemaVersion(), s_.catalogVersion(), s_.schema(),
                        s_.inst()->profile().release,
                        s_.nlsDateFormat() + '\n' + s_.nlsTimestampFormat(false) + '\n' +
                            s_.nlsTimestampFormat(true),
                        s_.rowSourceKey()};
    }
    // Parse again when objects, the schema or the profile changed.
    void checkFresh()
    {
        FreshKey key = freshKey();
        if (!(key == translatedFor_) || (translated_ && tr_.liveRows))
            translated_ = false;
        translatedFor_ = std::move(key);
    }

    Translation &translation()
    {
        if (!translated_) {
            // The catalogue read in one snapshot: another process's DDL
            // that commits meanwhile is seen whole or not at all.
            std::optional<SessionImpl::SnapshotPin> pin;
            if (s_.rowLocking())
                pin.emplace(s_);
            // Kept under what it was made for, the list of others' tables
            // it read among it.
            SessionImpl::OthersScope others(s_);
            translatedFor_ = freshKey();
            snapshotTables_.clear();
            struct Sink {
                SessionImpl &s;
                std::vector<std::string> *outer;
                ~Sink() { s.setSnapshotSink(outer); }
            } sink{s_, s_.snapshotSink()};
            s_.setSnapshotSink(&snapshotTables_);
            // The objects a client's cursor names are in use (V$ACCESS).
            AccessCollector collect(*this);
            ++statementTranslations;
            const uint64_t temporaryBefore = s_.temporaryTablesRead();
            Translator tr(s_, tokens_, text_);
            tr.sqlTextLimits = clientSql_;
            size_t start = 0;
            const std::string &w = toks_[0].text;
            if (w == "SELECT" || w == "WITH" || (toks_[0].kind == Token::Op && toks_[0].text == "("))
                tr_ = tr.query(start);
            else if (w == "INSERT")
                tr_ = tr.insert(start);
            else if (w == "UPDATE")
                tr_ = tr.update(start);
            else if (w == "DELETE")
                tr_ = tr.del(start);
            else if (w == "MERGE")
                tr_ = tr.merge(start);
            if (s_.temporaryTablesRead() != temporaryBefore)
                tr_.liveRows = true;
            translated_ = true;
        }
        return tr_;
    }

    void readRow(std::vector<Value> &row);
    // A row of the stream from its columns' values (those of the open
    // query, or of its rows put aside).
    // valueAt(i): the sqlite3_value of column i (statement.cpp).
    template <class ValueAt> void readRowOf(ValueAt &&valueAt, std::vector<Value> &row);
    // SELECT ... FOR UPDATE under row locking: every row read and locked.
    void openLocked(std::vector<Value> &vals);
    void advance();
    void closeStream()
    {
        if (asideDb_) {
            // The rows put aside: their query's work was counted then.
            sqlite3_finalize(stream_);
            stream_ = nullptr;
            sqlite3_close(asideDb_);
            asideDb_ = nullptr;
            asideEnd_.reset();
            pending_ = false;
            return;
        }
        if (!stream_)
            return;
        s_.setWorkSegments(workSegments());
        const ExecutionCost work = s_.countWork(stream_, streamRows_, 0);
        sqlCost_.gets += work.gets;
        sqlCost_.reads += work.reads;
        streamRows_ = 0;
        keepQuery(stream_);
        stream_ = nullptr;
        pending_ = false;
        s_.removeStream(this);
    }

    uint64_t dispatch(std::vector<Value> &vals, const std::vector<Value *> &binds);
    // The tables the statement reads or changes, its DML target first.
    std::vector<std::string> workSegments();
    uint64_t runQuery(std::vector<Value> &vals);
    void startQuery(std::vector<Value> &vals); // prepares, binds and reads the first row
    uint64_t runDml(std::vector<Value> &vals, const std::vector<Value *> &binds);
    // alone: the statement is its write's only work (SessionImpl::rowWrite).
    uint64_t runDmlBody(std::vector<Value> &vals, const std::vector<Value *> &binds, bool alone = false);
    // The kept statement for sql, prepared once for its executions.
    sqlite3_stmt *keptDml(const std::string &sql, int &rc);
    // A plain INSERT of an array call, its iterations run one after another
    // on the statement's one prepared SQLite INSERT.
    bool insertsArray();
    void insertArray(uint32_t from, uint32_t to, const ArrayInput &input, ArrayProgress &progress);
    void prepareChunk(const Translation &t);
    OraError mapError(const std::string &msg, int rc, bool update, bool del);
    // The foreign key a failed statement broke, when its table takes part in
    // more than one: "FOREIGN KEY constraint failed" does not say which.
    // rerun: the statement's rows are gone (SQLite took them back), so the
    // statement runs once more to leave them; else they are still there.
    std::optional<OraError> brokenForeignKey(std::vector<Value> &vals, const std::string *failedSql, bool rerun);
    bool beforeRowTriggers(const std::string &owner, const std::string &table, const std::string &verb);
    uint64_t other();
    // The block (text_ or, for CALL, the block it stands for) as one call.
    uint64_t runPlsql(const std::vector<Value *> &binds, const std::string *text = nullptr,
                      const std::vector<Token> *toks = nullptr);
    // CALL routine(args) [INTO :result [INDICATOR :ind]].
    uint64_t runCall(const std::vector<Value *> &binds);
    // DML whose target is a view with INSTEAD OF triggers for its verb
    // (insteadof.cpp); nothing when the target is anything else.
    std::optional<uint64_t> runInsteadOf(std::vector<Value> &vals);
    uint64_t runExplain(); // explain.cpp

    // ---- The session views and SQL trace (sessiontrace.cpp).
    // One client call of the statement: the session's command and
    // statement, the shared SQL area, the objects it names and, when the
    // session is traced, its PARSE and EXEC lines.
    // Gathers what name resolution finds while the statement is translated.
    class AccessCollector {
    public:
        explicit AccessCollector(StatementImpl &st);
        ~AccessCollector();
        AccessCollector(const AccessCollector &) = delete;
        AccessCollector &operator=(const AccessCollector &) = delete;

    private:
        StatementImpl &st_;
        std::vector<ObjectRef> named_;
    };
    class CallScope {
    public:
        explicit CallScope(StatementImpl &st);
        ~CallScope();
        void done(uint64_t rows);
        void failed(int code);
        CallScope(const CallScope &) = delete;
        CallScope &operator=(const CallScope &) = delete;

    private:
        StatementImpl &st_;
        bool outer_ = false, traced_ = false;
        // Where an outer call began, for what the shared SQL area adds up.
        std::chrono::steady_clock::time_point startedAt_{};
        int64_t startCpu_ = 0, startGets_ = 0, startReads_ = 0;
    };
    // Work counters at a moment: c, e, p, cr and cu of a trace line.
    struct CallMark {
        std::chrono::steady_clock::time_point at;
        int64_t cpu = 0, cr = 0, cu = 0, p = 0;
    };
    CallMark callMark() const;
    // "c=..,e=..,p=..,cr=..,cu=..,mis=..,r=..,dep=..,og=..,tim=.." since mark,
    // with elapsed and CPU time given when measured apart.
    std::string callFigures(const CallMark &since, int64_t cpu, int64_t elapsed, int64_t rows, int mis) const;
    // Times of the fetch calls that read from the open query.
    struct FetchTiming {
        FetchTiming(StatementImpl &st, bool on);
        ~FetchTiming();
        StatementImpl &st_;
        bool on = false;
        std::chrono::steady_clock::time_point at;
        int64_t cpu = 0;
    };
    // The client's fetch call in progress (beginFetchCall): where its time
    // was last taken, whose figures it adds to. The clocks are read at the
    // call's ends only: the thread's CPU clock is a system call, dear
    // beside reading one row.
    struct FetchCall {
        bool open = false;
        bool client = false; // the shared SQL area counts it
        std::chrono::steady_clock::time_point at;
        int64_t cpu = 0;
    };
    FetchCall call_;
    std::optional<SessionCall> fetchCallHeld_; // the session's calls, held from beginFetchCall to endFetchCall
    // The open call's time since it was last taken, into the shared SQL
    // area's figures and the trace's.
    void addFetchCallTime();
    // The FETCH line of the rows fetched since the last one.
    void traceFetchLine();
    bool fetchLineDue_ = false; // fetches or an execution not yet in a FETCH line
    int64_t tracedRows_ = 0;    // rows of the execution already in FETCH lines
    // The shared SQL area's figures of a query beyond its execute: the rows
    // the client fetched, the time its fetches took, and the gets and reads
    // of its rows (counted when the query's stream closes); added to the
    // area when the fetches end, the cursor closes or runs again.
    struct SqlFetchWork {
        SqlFetchWork(StatementImpl &st, bool client);
        ~SqlFetchWork();
        StatementImpl &st_;
        bool on = false;
        std::chrono::steady_clock::time_point at;
        int64_t cpu = 0;
    };
    void flushSqlFigures();
    int64_t sqlRows_ = 0;
    ExecutionCost sqlCost_;
    // The FETCH line of the rows fetched since the execution and the row
    // source (STAT) lines, when the execution was traced.
    void traceCursorEnd();
    void traceStatLines(int64_t rows);
    void closeCursorEntry();
    std::shared_ptr<SessionActivity> sessionActivity_;
    int cursorEntry_ = 0;        // its V$OPEN_CURSOR entry (0: none)
    bool parsedOnce_ = false;    // the shared SQL area has seen its parse
    bool hardParse_ = false;
    int traceCursor_ = 0;
    uint64_t tracedSwitch_ = ~uint64_t(0); // the session's trace switch its PARSING block belongs to
    bool tracedRun_ = false;     // the execution in progress is traced
    bool fetchMarked_ = false;
    CallMark fetchMark_;
    int64_t fetchCpu_ = 0, fetchElapsed_ = 0, fetchRows_ = 0;
    int traceDepth_ = 0;
    std::vector<ObjectRef> accessed_; // objects its translation named

    SessionImpl &s_;
    std::string text_;
    // Shared with the plans of its translations, which read their
    // conditions from them: a long statement's tokens are kept once.
    std::shared_ptr<std::vector<Token>> tokens_ = std::make_shared<std::vector<Token>>();
    std::vector<Token> &toks_ = *tokens_;
    bool hasLexError_ = false;
    bool clientSql_ = false; // prepared by the client, not run by PL/SQL
    OraError lexError_;
    int type_ = 0;
    std::vector<std::string> names_;
    Translation tr_;
    bool translated_ = false;
    std::vector<std::string> snapshotTables_; // read as of the serializable snapshot
    FreshKey translatedFor_;
    // A block: what it last compiled clean for; run again under the same,
    // it is not compiled again.
    std::optional<FreshKey> compiledFor_;
    std::vector<std::vector<Value>> rows_; // rows read ahead (settled query)
    size_t pos_ = 0;
    bool open_ = false;
    sqlite3_stmt *stream_ = nullptr; // the open query, or the reading of its rows put aside
    // The query's prepared statement once its run ended, reset (it holds no
    // snapshot), its counts of work started again: the next run of the
    // same translation on the same connection takes it instead of
    // preparing the text again, which is much of a small query's cost.
    sqlite3_stmt *keptQuery_ = nullptr;
    void keepQuery(sqlite3_stmt *st)
    {
        sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 1);
        if (sqlite3_reset(st) != SQLITE_OK || keptQuery_) {
            sqlite3_finalize(st);
            return;
        }
        keptQuery_ = st;
    }
    sqlite3 *asideDb_ = nullptr;     // where its rows were put aside
    std::optional<OraError> asideEnd_; // how the query ended, met putting its rows aside
    bool pending_ = false;           // stream_ stands on a row not yet fetched
    std::optional<OraError> deferred_; // the step after the last row failed
    uint64_t streamGeneration_ = 0;
    bool streamForUpdate_ = false; // its rows are locked: their LOBs writable
    size_t streamColumns_ = 0;
    std::vector<std::pair<std::string, int64_t>> streamLocks_; // FOR UPDATE: tables whose row numbers end a row
    std::vector<std::pair<std::string, int64_t>> lockedRows_;  // (table, row) read by a FOR UPDATE query
    std::vector<size_t> lockedRowEnds_; // where each result row's entries of lockedRows_ end
    std::vector<Translation::LobSource> streamLobs_;
    std::vector<Translation::CursorSource> streamCursors_;
    NestedCursors nested_; // opened by CURSOR columns of the rows read
    uint64_t fetched_ = 0, affected_ = 0;
    std::vector<Value> vals_; // the bind values of the run in progress
    bool executing_ = false;
    // The moment the run in progress reads for SYSDATE and its kin (none
    // for a block or CALL); an array run's iterations share one.
    std::optional<Date> clock_;
    bool arrayClock_ = false;
    sqlite3_stmt *dmlStmt_ = nullptr; // the DML's SQL, kept prepared
    std::string dmlSql_;
    // Of an UPDATE of a table by name, the columns its kept SQL sets, as
    // the session's hook takes them (SessionImpl::SetColumns); no statement
    // when they are not known.
    SessionImpl::SetColumns dmlSet_;
    SessionImpl::SetColumns updateSetColumns(sqlite3_stmt *st, const Translation &t);
    // An array INSERT's direct SQL (Translation::directSql), kept prepared,
    // with the column types of its binds.
    sqlite3_stmt *directStmt_ = nullptr;
    std::string directSql_;
    std::vector<std::optional<ColumnSpec>> directSpecs_;
    // The direct SQL for chunkRows_ rows at once, kept prepared.
    sqlite3_stmt *chunkStmt_ = nullptr;
    std::string chunkSql_;
    uint32_t chunkRows_ = 0;
    std::optional<std::string> journalText_; // the text with its passwords masked
    const std::string &journalText();
    uint64_t streamRows_ = 0; // rows the open query has produced
    // A statement the server runs for another (EXPLAIN PLAN's INSERT): a
    // recursive call, not the client's, and not journalled.
    bool recursive_ = false;

    friend class DdlRunner;
};

} // namespace vnsim
