// Array DML calls: the iterations of one call run one after another, each
// atomic on its own. A plain INSERT takes the whole call at once: what a call
// needs once (the statement's analysis, the table's lock, the journal, the
// counters) is done once, and every row binds the client's values straight
// into the one prepared SQLite INSERT.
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
        return t.sql2.empty() && t.partitionCheck.empty() && t.intoBinds.empty() && !t.lockedRowLast &&
               !t.target.empty();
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
    std::vector<std::string> numbers(names_.size()); // encoded NUMBER binds of the row
    uint32_t attempted = 0;
    // The work of the rows run on one SQLite statement, counted when it is
    // done with (a text parsed again mid-call brings another).
    sqlite3_stmt *counted = nullptr;
    uint64_t countedRows = 0, countedBytes = 0;
    auto settleCounts = [&] {
        if (counted)
            s_.countWork(counted, 0, countedRows, countedBytes);
        counted = nullptr;
        countedRows = countedBytes = 0;
    };
    auto finish = [&] {
        settleCounts();
        dictCount(inst, s_.sid(), "execute count", attempted);
        dictCount(inst, s_.sid(), "user calls", attempted);
        if (progress.done > 0)
            s_.journalExecute(&journalText(), progress.rows);
    };
    try {
        s_.acquireWrite(0, 4021);
        const LockWait wait = s_.lockWait(-1, 54);
        if (translation().table.rfind("vn$gtt.", 0) != 0)
            s_.lockTable(translation().table, LockRowExclusive, wait);
        for (uint32_t it = from; it < to; ++it) {
            ++attempted;
            s_.inst()->checkFault("execute", text_);
            input(it, cells);
            if (cells.size() < names_.size())
                throw oraError(1008);
            // Between the iterations of the call the write stays open and no
            // one else can change the tables; after a wait they may have.
            const bool held = s_.arrayWriteOpen();
            bool again = false;
            uint64_t changed = 0, bytes = 0;
            s_.rowWrite(
                [&] {
                    if (!held || again)
                        checkFresh();
                    again = true;
                    const std::string &sql = translation().sql;
                    sqlite3_stmt *st = dmlStmt_;
                    if (!st || st != counted || dmlSql_ != sql) {
                        settleCounts();
                        int rc = SQLITE_OK;
                        st = keptDml(sql, rc);
                        if (!st)
                            throw mapError(sqlite3_errmsg(db), rc, false, false);
                        counted = st;
                    }
                    const int params = sqlite3_bind_parameter_count(st);
                    bytes = 0;
                    for (int k = 0; k < params; ++k) {
                        if (size_t(k) >= cells.size()) {
                            sqlite3_bind_null(st, k + 1);
                            continue;
                        }
                        // The client's buffers and the encoded numbers stay
                        // as they are until the row is written.
                        BindCell &c = cells[size_t(k)];
                        switch (c.kind) {
                        case BindCell::Kind::Null:
                            sqlite3_bind_null(st, k + 1);
                            break;
                        case BindCell::Kind::Integer:
                            numbers[size_t(k)] = encodeNumber(Decimal::fromInt(c.integer));
                            sqlite3_bind_blob(st, k + 1, numbers[size_t(k)].data(), int(numbers[size_t(k)].size()),
                                              SQLITE_STATIC);
                            bytes += digitsOf(c.integer);
                            break;
                        case BindCell::Kind::Text:
                            // '' is NULL, as Oracle has it.
                            if (c.size == 0)
                                sqlite3_bind_null(st, k + 1);
                            else
                                sqlite3_bind_text(st, k + 1, c.text, int(c.size), SQLITE_STATIC);
                            bytes += c.size;
                            break;
                        case BindCell::Kind::Value:
                            bindValue(st, k + 1, c.value);
                            bytes += c.value.text.size();
                            break;
                        }
                    }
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
            countedRows += changed;
            countedBytes += bytes * changed;
            progress.rows += changed;
            ++progress.done;
        }
        if (dmlStmt_)
            sqlite3_clear_bindings(dmlStmt_); // no pointer into the client's buffers is kept
    } catch (const OraError &e) {
        if (dmlStmt_)
            sqlite3_clear_bindings(dmlStmt_);
        finish();
        s_.flushArrayJournal();
        s_.inst()->record(s_.sid(), "execute", e.detail.empty() ? text_ : text_ + "\n-- " + e.detail, e.code, 0);
        throw;
    }
    finish();
}

} // namespace vnsim
