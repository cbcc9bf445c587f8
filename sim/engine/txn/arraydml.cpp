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
    if (insertsArray())
        insertArray(from, to, input, progress);
    else
        Statement::executeArray(from, to, input, progress);
}

bool StatementImpl::insertsArray()
{
    // Row triggers of the engine, LOB columns, partition checks and
    // RETURNING need the statement's general path, row by row.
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
            t.target.empty())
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
    const InstanceImpl *inst = s_.inst().get();
    sqlite3 *db = s_.db();
    std::vector<BindCell> cells;
    struct Form {
        bool known = false;
        int type = SQLITE_NULL;
        const void *data = nullptr;
        int64_t bytes = 0;
        std::string number; // an encoded NUMBER
    };
    std::vector<Form> forms;
    uint32_t attempted = 0;
    // The work of the rows run on each SQLite statement, counted when it is
    // done with (a text parsed again mid-call brings others).
    struct Counted {
        sqlite3_stmt *st = nullptr;
        uint64_t rows = 0, bytes = 0;
    } counted[2];
    auto settleCounts = [&] {
        for (Counted &c : counted)
            if (c.st)
                s_.countWork(c.st, 0, c.rows, c.bytes);
        counted[0] = counted[1] = Counted{};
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
        for (sqlite3_stmt *st : {dmlStmt_, directStmt_})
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
                return false;
            }
        }
        counted[1].st = directStmt_;
        return true;
    };
    try {
        s_.acquireWrite(0, 4021);
        const LockWait wait = s_.lockWait(-1, 54);
        const bool growsSegment = translation().table.rfind("vn$gtt.", 0) != 0;
        if (growsSegment)
            s_.lockTable(translation().table, LockRowExclusive, wait);
        for (uint32_t it = from; it < to; ++it) {
            ++attempted;
            s_.inst()->checkFault("execute", text_);
            input(it, cells);
            if (cells.size() < names_.size())
                throw oraError(1008);
            forms.resize(cells.size());
            for (size_t k = 0; k < cells.size(); ++k) {
                Form &f = forms[k];
                f.known = boundForm(cells[k], f.number, f.type, f.data, f.bytes);
            }
            // Between the iterations of the call the write stays open and no
            // one else can change the tables; after a wait they may have.
            const bool held = s_.arrayWriteOpen();
            bool again = false;
            uint64_t changed = 0, bytes = 0;
            int used = 0;
            s_.rowWrite(
                [&] {
                    if (!held || again)
                        checkFresh();
                    again = true;
                    // The row goes in without the column conversion when
                    // every bind fits its column as it stands.
                    bool direct = prepared();
                    for (size_t k = 0; direct && k < directSpecs_.size(); ++k)
                        if (directSpecs_[k])
                            direct = k < forms.size() && forms[k].known &&
                                     (forms[k].type == SQLITE_NULL ||
                                      storedAsIs(*directSpecs_[k], forms[k].type, forms[k].data, forms[k].bytes));
                    used = direct ? 1 : 0;
                    sqlite3_stmt *st = direct ? directStmt_ : dmlStmt_;
                    const int params = sqlite3_bind_parameter_count(st);
                    bytes = 0;
                    for (int k = 0; k < params; ++k) {
                        if (size_t(k) >= cells.size()) {
                            sqlite3_bind_null(st, k + 1);
                            continue;
                        }
                        // The client's buffers and the encoded numbers stay
                        // as they are until the row is written.
                        const Form &f = forms[size_t(k)];
                        const BindCell &c = cells[size_t(k)];
                        bytes += c.kind == BindCell::Kind::Integer ? digitsOf(c.integer)
                                 : c.kind == BindCell::Kind::Text  ? c.size
                                                                   : c.value.text.size();
                        if (!f.known)
                            bindValue(st, k + 1, c.value);
                        else if (f.type == SQLITE_NULL)
                            sqlite3_bind_null(st, k + 1);
                        else if (f.type == SQLITE_BLOB)
                            sqlite3_bind_blob(st, k + 1, f.data, int(f.bytes), SQLITE_STATIC);
                        else
                            sqlite3_bind_text(st, k + 1, static_cast<const char *>(f.data), int(f.bytes),
                                              SQLITE_STATIC);
                    }
                    // Room for the row first: it must not go in when there is none.
                    if (growsSegment)
                        s_.inst()->segments().grow(db, s_.inst()->ddlGeneration(), translation().target, 1, bytes,
                                                   false);
                    int rc;
                    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    }
                    if (rc != SQLITE_DONE) {
                        const std::string msg = sqlite3_errmsg(db);
                        sqlite3_reset(st);
                        throw mapError(msg, rc, false, false);
                    }
                    changed = uint64_t(sqlite3_changes64(db));
                    sqlite3_reset(st);
                },
                wait, true);
            affected_ = changed;
            counted[used].rows += changed;
            counted[used].bytes += bytes * changed;
            progress.rows += changed;
            ++progress.done;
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

} // namespace vnsim
