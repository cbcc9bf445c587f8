// Array DML calls: the iterations of one call run one after another, each
// atomic on its own. A plain INSERT takes the whole call at once: what a call
// needs once (the statement's analysis, the table's lock, the journal, the
// counters) is done once, and every row binds the client's values straight
// into the one prepared SQLite INSERT.
#include "engine/plsql/triggers.h"
#include "engine/txn/session.h"

#include <charconv>

namespace vnsim {

namespace {
Value cellValue(BindCell &c)
{
    switch (c.kind) {
    case BindCell::Kind::Null:
        return Value();
    case BindCell::Kind::Integer: {
        // An integer's digits are its canonical text already.
        Value v;
        v.kind = ValueKind::Number;
        v.text = std::to_string(c.integer);
        return v;
    }
    case BindCell::Kind::Text:
        return Value::fromText(std::string(c.text, c.size));
    default:
        return std::move(c.value);
    }
}

// The bytes of an integer's digits, as its Value's text would have them.
size_t digitsOf(int64_t v)
{
    char buf[24];
    return size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
}
// The form a cell is bound in: SQLite's type and bytes, for the column
// conversion's judgement; false for a form it does not judge (a date...).
// Numbers are encoded into `number`, which the binding then uses.
bool boundForm(BindCell &c, std::string &number, int &type, const void *&data, int64_t &bytes)
{
    const Value *v = c.kind == BindCell::Kind::Value ? &c.value : nullptr;
    if (c.kind == BindCell::Kind::Null || (v && v->isNull()) || (c.kind == BindCell::Kind::Text && c.size == 0) ||
        (v && v->kind == ValueKind::Text && !v->blankPadded && v->text.empty())) {
        type = SQLITE_NULL;
        return true;
    }
    if (c.kind == BindCell::Kind::Integer || (v && v->kind == ValueKind::Number)) {
        if (v)
            number = encodeNumber(Decimal::parse(v->text));
        else
            encodeInteger(c.integer, number);
        type = SQLITE_BLOB;
        data = number.data();
        bytes = int64_t(number.size());
        return true;
    }
    if (c.kind == BindCell::Kind::Text || (v && v->kind == ValueKind::Text && !v->blankPadded)) {
        type = SQLITE_TEXT;
        data = v ? v->text.data() : c.text;
        bytes = int64_t(v ? v->text.size() : c.size);
        return true;
    }
    return false;
}
} // namespace

void Statement::executeArray(uint32_t from, uint32_t to, const ArrayInput &input, ArrayProgress &progress)
{
    std::vector<BindCell> cells;
    std::vector<Value> vals;
    std::vector<Value *> ptrs;
    for (uint32_t i = from; i < to; ++i) {
        input(i, cells);
        vals.resize(cells.size());
        ptrs.resize(cells.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            vals[k] = cellValue(cells[k]);
            ptrs[k] = &vals[k];
        }
        progress.rows += execute(ptrs);
        ++progress.done;
    }
}

void StatementImpl::executeArray(uint32_t from, uint32_t to, const ArrayInput &input, ArrayProgress &progress)
{
    SessionCall between(*sessionActivity_, sessionActivity_->ended ? nullptr : &s_);
    // One run of the statement, however many rows it carries.
    clock_ = currentTimestamp();
    arrayClock_ = true;
    struct OneClock {
        bool &flag;
        ~OneClock() { flag = false; }
    } oneClock{arrayClock_};
    SessionImpl::StatementTimeScope now(s_, clock_);
    if (insertsArray())
        insertArray(from, to, input, progress);
    else
        Statement::executeArray(from, to, input, progress);
}

bool StatementImpl::insertsArray()
{
    // Row triggers of the engine, LOB columns, partition checks and
    // RETURNING need the statement's general path, row by row; so does a
    // table another transaction has changed, whose keys may stand in the
    // way of a row.
    if (executing_ || recursive_ || hasLexError_ || type_ != StmtInsert || !s_.rowLocking() ||
        s_.functionDepth() > 0 || s_.plainIteration())
        return false;
    s_.alive();
    closeCursor();
    s_.settleStreams(this, false);
    checkFresh();
    try {
        const Translation &t = translation();
        if (!t.sql2.empty() || !t.partitionCheck.empty() || !t.intoBinds.empty() || t.lockedRowLast ||
            t.target.empty() || s_.changedByOthers(t.table))
            return false;
        // Triggers fire from the general path: it runs the statement ones
        // and lets the row ones see each row.
        const size_t dot = t.target.find('.');
        return dot != std::string::npos &&
               !hasEnabledTriggers(s_.db(), t.target.substr(0, dot), t.target.substr(dot + 1), "INSERT");
    } catch (const OraError &) {
        return false; // the general path reports it as the execution's error
    }
}

void StatementImpl::insertArray(uint32_t from, uint32_t to, const ArrayInput &input, ArrayProgress &progress)
{
    executing_ = true;
    struct Leave {
        bool &flag;
        ~Leave() { flag = false; }
    } leave{executing_};
    s_.clearCancel();
    s_.beginStatementTransaction();
    const InstanceImpl *inst = s_.inst().get();
    sqlite3 *db = s_.db();
    struct Form {
        bool known = false;
        int type = SQLITE_NULL;
        const void *data = nullptr;
        int64_t bytes = 0;
        std::string number; // an encoded NUMBER
    };
    // An iteration's binds as read, and the form each goes to SQLite in.
    struct Row {
        std::vector<BindCell> cells;
        std::vector<Form> forms;
        uint64_t bytes = 0; // the values' bytes, for the segment and the redo
    };
    uint32_t attempted = 0;
    // The work of the rows run on each SQLite statement (the converting
    // one, the direct one, the one of several rows), counted when it is
    // done with (a text parsed again mid-call brings others).
    struct Counted {
        sqlite3_stmt *st = nullptr;
        uint64_t rows = 0, bytes = 0;
    } counted[3];
    auto settleCounts = [&] {
        for (Counted &c : counted)
            if (c.st)
                s_.countWork(c.st, 0, c.rows, c.bytes);
        counted[0] = counted[1] = counted[2] = Counted{};
    };
    auto finish = [&] {
        settleCounts();
        dictCount(inst, s_.sid(), "execute count", attempted);
        dictCount(inst, s_.sid(), "user calls", attempted);
        if (progress.done > 0)
            s_.journalExecute(&journalText(), progress.rows);
    };
    auto clearBinds = [&] {
        // No pointer into the client's buffers is kept past the call.
        for (sqlite3_stmt *st : {dmlStmt_, directStmt_, chunkStmt_})
            if (st)
                sqlite3_clear_bindings(st);
    };
    // The statements of the current translation, prepared once for the call.
    auto prepared = [&]() -> bool {
        const Translation &t = translation();
        if (dmlStmt_ && counted[0].st == dmlStmt_ && dmlSql_ == t.sql && directSql_ == t.directSql)
            return directStmt_ != nullptr;
        settleCounts();
        int rc = SQLITE_OK;
        if (!keptDml(t.sql, rc))
            throw mapError(sqlite3_errmsg(db), rc, false, false);
        counted[0].st = dmlStmt_;
        sqlite3_finalize(directStmt_);
        directStmt_ = nullptr;
        directSql_ = t.directSql;
        directSpecs_.clear();
        if (t.directSql.empty() ||
            sqlite3_prepare_v2(db, t.directSql.c_str(), -1, &directStmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(directStmt_);
            directStmt_ = nullptr;
            prepareChunk(t);
            return false;
        }
        for (const std::string &spec : t.directSpecs) {
            try {
                directSpecs_.push_back(spec.empty() ? std::nullopt : parseColumnSpec(spec));
            } catch (const std::exception &) {
                directSpecs_.push_back(std::nullopt);
            }
            // A position whose type cannot be read never goes in directly.
            if (!spec.empty() && !directSpecs_.back()) {
                sqlite3_finalize(directStmt_);
                directStmt_ = nullptr;
                prepareChunk(t);
                return false;
            }
        }
        counted[1].st = directStmt_;
        prepareChunk(t);
        counted[2].st = chunkStmt_;
        return true;
    };
    // Whether each bind of the row fits its column as it stands.
    auto direct = [&](const Row &row) {
        for (size_t k = 0; k < directSpecs_.size(); ++k)
            if (directSpecs_[k]) {
                const Form *f = k < row.forms.size() ? &row.forms[k] : nullptr;
                if (!f || !f->known ||
                    (f->type != SQLITE_NULL && !storedAsIs(*directSpecs_[k], f->type, f->data, f->bytes)))
                    return false;
            }
        return true;
    };
    auto bindRow = [&](sqlite3_stmt *st, const Row &row, int first, int count) {
        for (int k = 0; k < count; ++k) {
            const int at = first + k + 1;
            if (size_t(k) >= row.cells.size()) {
                sqlite3_bind_null(st, at);
                continue;
            }
            // The client's buffers and the encoded numbers stay as they are
            // until the row is written.
            const Form &f = row.forms[size_t(k)];
            if (!f.known)
                bindValue(st, at, row.cells[size_t(k)].value);
            else if (f.type == SQLITE_NULL)
                sqlite3_bind_null(st, at);
            else if (f.type == SQLITE_BLOB)
                sqlite3_bind_blob(st, at, f.data, int(f.bytes), SQLITE_STATIC);
            else
                sqlite3_bind_text(st, at, static_cast<const char *>(f.data), int(f.bytes), SQLITE_STATIC);
        }
    };
    const bool growsSegment = translation().table.rfind("vn$gtt.", 0) != 0;
    const LockWait wait = s_.lockWait(-1, 54);
    // Runs `st` over the bound rows; a failure is the rows' own (SQLite has
    // undone the statement).
    auto step = [&](sqlite3_stmt *st, uint64_t rows, uint64_t bytes) -> uint64_t {
        // Room for the rows first: they must not go in when there is none.
        if (growsSegment)
            s_.inst()->segments().grow(db, s_.inst()->ddlGeneration(), translation().target, rows, bytes, false);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const std::string msg = sqlite3_errmsg(db);
            sqlite3_reset(st);
            throw mapError(msg, rc, false, false);
        }
        const uint64_t changed = uint64_t(sqlite3_changes64(db));
        sqlite3_reset(st);
        return changed;
    };
    // Reads iteration `it`: its binds and the form each goes in.
    auto read = [&](uint32_t it, Row &row) {
        s_.inst()->checkFault("execute", text_);
        input(it, row.cells);
        if (row.cells.size() < names_.size())
            throw oraError(1008);
        row.forms.resize(row.cells.size());
        row.bytes = 0;
        for (size_t k = 0; k < row.cells.size(); ++k) {
            Form &f = row.forms[k];
            BindCell &c = row.cells[k];
            f.known = boundForm(c, f.number, f.type, f.data, f.bytes);
            row.bytes += c.kind == BindCell::Kind::Integer ? digitsOf(c.integer)
                         : c.kind == BindCell::Kind::Text  ? c.size
                                                           : c.value.text.size();
        }
    };
    // The table's high-water row to the front before its rows (see
    // bringSequenceForward), looked for until the table has one.
    bool sequenceForward = false;
    auto forward = [&] {
        const std::string &table = translation().table;
        if (!sequenceForward && !table.empty() && table.rfind("vn$gtt.", 0) != 0)
            sequenceForward = s_.bringSequenceForward(table);
    };
    // Writes one iteration, atomic on its own.
    auto writeRow = [&](const Row &row) {
        ++attempted;
        // Between the iterations of the call the write stays open and no
        // one else can change the tables; after a wait they may have.
        const bool held = s_.arrayWriteOpen();
        bool again = false;
        uint64_t changed = 0;
        int used = 0;
        s_.rowWrite(
            [&] {
                if (!held || again)
                    checkFresh();
                again = true;
                // The row goes in without the column conversion when every
                // bind fits its column as it stands.
                forward();
                const bool asIs = prepared() && direct(row);
                used = asIs ? 1 : 0;
                sqlite3_stmt *st = asIs ? directStmt_ : dmlStmt_;
                bindRow(st, row, 0, sqlite3_bind_parameter_count(st));
                changed = step(st, 1, row.bytes);
            },
            wait, true);
        affected_ = changed;
        counted[used].rows += changed;
        counted[used].bytes += row.bytes * changed;
        progress.rows += changed;
        ++progress.done;
    };
    // Writes a run of iterations by one statement of several rows when the
    // translation has one and every bind fits its column as it stands;
    // false when it could not, the rows' own error included: nothing of
    // the run is in then, and the rows go one by one to find the one that
    // fails.
    auto writeRun = [&](const Row *rows, uint32_t n) -> bool {
        const bool held = s_.arrayWriteOpen();
        bool again = false, written = false, rowsFailed = false;
        uint64_t changed = 0, bytes = 0;
        try {
            s_.rowWrite(
                [&] {
                    if (!held || again)
                        checkFresh();
                    again = true;
                    written = false;
                    forward();
                    if (!prepared() || !chunkStmt_ || chunkRows_ != n)
                        return;
                    bytes = 0;
                    for (uint32_t j = 0; j < n; ++j) {
                        if (!direct(rows[j]))
                            return;
                        bytes += rows[j].bytes;
                    }
                    const int stride = sqlite3_bind_parameter_count(directStmt_);
                    for (uint32_t j = 0; j < n; ++j)
                        bindRow(chunkStmt_, rows[j], int(j) * stride, stride);
                    try {
                        changed = step(chunkStmt_, n, bytes);
                    } catch (const OraError &) {
                        rowsFailed = true;
                        throw;
                    }
                    written = true;
                },
                wait, true);
        } catch (const OraError &) {
            // A write SQLite lost whole (a cancel, a full disk) or an error
            // of the session's is the call's; a row's error is found again
            // row by row.
            if (!rowsFailed || !s_.arrayWriteOpen())
                throw;
            return false;
        }
        if (!written)
            return false;
        attempted += n;
        affected_ = changed ? 1 : 0;
        counted[2].rows += changed;
        counted[2].bytes += bytes;
        progress.rows += changed;
        progress.done += n;
        return true;
    };
    try {
        s_.acquireWrite(0, 4021);
        if (growsSegment)
            s_.lockTable(translation().table, LockRowExclusive, wait);
        std::vector<Row> rows(1);
        for (uint32_t it = from; it < to;) {
            // Runs of rows once the first row has prepared the statements.
            const uint32_t run = chunkStmt_ && s_.inArray() ? chunkRows_ : 1;
            if (run < 2 || to - it < run) {
                try {
                    read(it++, rows[0]);
                } catch (...) {
                    ++attempted; // the iteration that could not be read counts as tried
                    throw;
                }
                writeRow(rows[0]);
                continue;
            }
            // The run's binds are all read first; an iteration that cannot
            // be read ends the call after the ones before it are in.
            rows.resize(std::max<size_t>(rows.size(), run));
            uint32_t n = 0;
            std::exception_ptr unread;
            for (; n < run; ++n) {
                try {
                    read(it + n, rows[n]);
                } catch (...) {
                    unread = std::current_exception();
                    break;
                }
            }
            if (!unread && writeRun(rows.data(), n)) {
                it += n;
                continue;
            }
            for (uint32_t j = 0; j < n; ++j)
                writeRow(rows[j]);
            if (unread) {
                ++attempted;
                std::rethrow_exception(unread);
            }
            it += n;
        }
        clearBinds();
    } catch (const OraError &e) {
        clearBinds();
        finish();
        s_.flushArrayJournal();
        s_.inst()->record(s_.sid(), "execute", e.detail.empty() ? text_ : text_ + "\n-- " + e.detail, e.code, 0);
        throw;
    }
    finish();
}

void StatementImpl::prepareChunk(const Translation &t)
{
    // Several rows to a statement spare SQLite a statement's start and end
    // a row, which is most of what a row of an array call costs it.
    constexpr int kRunRows = 50;
    sqlite3 *db = s_.db();
    const int stride = directStmt_ ? sqlite3_bind_parameter_count(directStmt_) : 0;
    const int rows =
        stride < 1 ? 0 : std::min(kRunRows, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / stride);
    if (t.directBinds.empty() || rows < 2) {
        sqlite3_finalize(chunkStmt_);
        chunkStmt_ = nullptr;
        chunkSql_.clear();
        chunkRows_ = 0;
        return;
    }
    std::string sql = t.directSql.substr(0, t.directValues) + " VALUES ";
    for (int j = 0; j < rows; ++j) {
        sql += j ? ", (" : "(";
        for (size_t i = 0; i < t.directBinds.size(); ++i)
            sql += (i ? ", ?" : "?") + std::to_string(t.directBinds[i] + j * stride);
        sql += t.directRest + ")";
    }
    if (chunkStmt_ && sql == chunkSql_)
        return;
    sqlite3_finalize(chunkStmt_);
    chunkStmt_ = nullptr;
    chunkSql_.clear();
    chunkRows_ = 0;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &chunkStmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(chunkStmt_);
        chunkStmt_ = nullptr;
        return;
    }
    chunkSql_ = std::move(sql);
    chunkRows_ = uint32_t(rows);
}

} // namespace vnsim
