// Cursors in PL/SQL: declared cursors opened, fetched and closed, cursor
// variables, the attributes of both and of the implicit cursor SQL, and
// the statements that move rows into variables: SELECT INTO, FETCH and
// DML's RETURNING, one row at a time or BULK COLLECT into collections.
#include "engine/plsql/plsql_p.h"

namespace vnsim::plsqlrun
{

namespace
{

Value booleanValue(std::optional<bool> b)
{
    return b ? Value::number(*b ? "1" : "0") : Value();
}

// A record's field names from a row's columns.
std::shared_ptr<const std::vector<std::string>> fieldNames(const std::vector<ColumnInfo> &cols,
                                                           size_t width)
{
    auto names = std::make_shared<std::vector<std::string>>();
    for (size_t i = 0; i < width; ++i)
        names->push_back(i < cols.size() ? cols[i].name : "COLUMN" + std::to_string(i + 1));
    return names;
}

Value recordOf(const std::vector<Value> &row, std::shared_ptr<const std::vector<std::string>> names)
{
    std::map<int64_t, Value> el;
    for (size_t i = 0; i < row.size(); ++i)
        el[int64_t(i + 1)] = row[i];
    Value r = Value::table(std::move(el));
    r.fields = std::move(names);
    return r;
}

} // namespace

[[noreturn]] void Interp::wrongIntoCount(size_t statementAt, size_t targets, size_t values)
{
    // A query's INTO list is its SQL's: the values are too many or too few.
    if (isKeyword(tokenAt(t, statementAt), "SELECT") || isKeyword(tokenAt(t, statementAt), "WITH"))
        plsError(statementAt, targets > values ? "PL/SQL: ORA-00947: not enough values"
                                               : "PL/SQL: ORA-00913: too many values");
    plsError(statementAt,
             "PLS-00394: wrong number of values in the INTO list of a FETCH statement");
}

PlsqlTypePtr Interp::rowtypeRecord(size_t typeAt)
{
    std::vector<std::string> parts;
    std::string quoted;
    size_t i = typeAt;
    while (nameToken(tokenAt(t, i))) {
        parts.push_back(t[i].text);
        quoted += (quoted.empty() ? "" : ".") + quoteIdent(t[i].text);
        if (!isOperator(tokenAt(t, i + 1), "."))
            break;
        i += 2;
    }
    std::vector<std::vector<Value>> rows;
    std::vector<ColumnInfo> cols;
    try {
        std::map<std::string, Value *> b;
        auto declared = parts.size() == 1 ? cursors.find(parts[0]) : cursors.end();
        if (declared != cursors.end()) {
            // The cursor's query with its parameters NULL: only its columns count.
            std::map<std::string, Value> params;
            for (const auto &prm : declared->second.params)
                params[prm.name] = Value();
            scopes.push_back(std::move(params));
            try {
                host.runSql(sqlText(declared->second.from, declared->second.to, b), b, &rows,
                            &cols);
            } catch (...) {
                scopes.pop_back();
                throw;
            }
            scopes.pop_back();
        } else {
            host.runSql("SELECT * FROM " + quoted + " WHERE 1 = 0", b, &rows, &cols);
        }
    } catch (const OraError &) {
        return nullptr;
    }
    auto record = std::make_shared<PlsqlType>();
    record->kind = PlsqlType::Record;
    for (const ColumnInfo &c : cols) {
        auto field = std::make_shared<PlsqlType>();
        field->scalar = c.type == type::Number ? "NUMBER"
                        : c.type == type::Date ? "DATE"
                                               : "VARCHAR2";
        record->fields.emplace_back(c.name, field);
    }
    return record;
}

std::vector<std::pair<size_t, size_t>> Interp::intoList(const std::vector<const char *> &stops)
{
    std::vector<std::pair<size_t, size_t>> items;
    size_t from = p;
    for (;;) {
        size_t i = scanTokens(t, p, t.size(), [&](const Token &k, int depth) {
            if (depth != 0)
                return false;
            if (isOperator(k, ",") || isOperator(k, ";"))
                return true;
            for (const char *s : stops)
                if (isKeyword(k, s))
                    return true;
            return false;
        });
        p = std::min(i, t.size() - 1);
        if (p == from)
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
        items.emplace_back(from, p);
        if (!acceptOp(","))
            return items;
        from = p;
    }
}

Value *Interp::intoTarget(const std::pair<size_t, size_t> &item, PlsqlTypePtr &type)
{
    p = item.first;
    Value *dst = writePath(type);
    if (p != item.second)
        syntax(cur().text);
    return dst;
}

void Interp::assignRow(const std::vector<std::pair<size_t, size_t>> &targets,
                       const std::vector<Value> &row, const std::vector<ColumnInfo> &cols,
                       size_t statementAt)
{
    if (targets.size() > 1 && targets.size() != row.size())
        wrongIntoCount(statementAt, targets.size(), row.size());
    const size_t save = p;
    for (size_t i = 0; i < targets.size(); ++i) {
        PlsqlTypePtr type;
        Value *dst = intoTarget(targets[i], type);
        if (targets.size() > 1) {
            *dst = typedScalar(row[i], type.get());
        } else if (dst->kind == ValueKind::Table && dst->fields) {
            // A record takes the row field by field.
            if (dst->fields->size() != row.size())
                wrongIntoCount(statementAt, dst->fields->size(), row.size());
            auto &el = dst->tableForWrite();
            for (size_t k = 0; k < row.size(); ++k)
                el[int64_t(k + 1)] = row[k];
        } else if (type && type->rowtype) {
            *dst = recordOf(row, fieldNames(cols, row.size()));
        } else if (row.size() == 1) {
            *dst = typedScalar(row[0], type.get());
        } else {
            wrongIntoCount(statementAt, 1, row.size());
        }
    }
    p = save;
}

void Interp::bulkAssign(const std::vector<std::pair<size_t, size_t>> &targets,
                        const std::vector<std::vector<Value>> &rows,
                        const std::vector<ColumnInfo> &cols, bool append, size_t statementAt)
{
    const size_t width = !rows.empty() ? rows[0].size() : cols.size();
    if (targets.size() > 1 && width && targets.size() != width)
        wrongIntoCount(statementAt, targets.size(), width);
    const size_t save = p;
    for (size_t i = 0; i < targets.size(); ++i) {
        PlsqlTypePtr type;
        Value *dst = intoTarget(targets[i], type);
        const PlsqlTypePtr element = type && type->collection() ? type->element : nullptr;
        // Each row a record: one collection of records for the whole row.
        const bool recordElements =
            element && (element->kind == PlsqlType::Record || element->rowtype);
        const bool records = targets.size() == 1 && (recordElements || (!element && width > 1));
        if (targets.size() == 1 && width > 1 && !records)
            wrongIntoCount(statementAt, 1, width);
        if (type && !type->collection())
            plsError(targets[i].first,
                     "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list");
        int64_t bound = 0; // index-by
        if (dst->kind == ValueKind::Table && !dst->fields)
            bound = dst->collectionBound;
        else if (type)
            bound = type->kind == PlsqlType::Varray   ? type->limit
                    : type->kind == PlsqlType::Nested ? -1
                                                      : 0;
        std::map<int64_t, Value> el;
        if (append && dst->kind == ValueKind::Table && !dst->fields)
            el = dst->tableElements();
        int64_t next = el.empty() ? 1 : el.rbegin()->first + 1;
        std::shared_ptr<const std::vector<std::string>> names;
        for (const auto &row : rows) {
            if (!records) {
                el[next++] = row[i];
                continue;
            }
            if (element && element->kind == PlsqlType::Record) {
                Value r = initialValue(*element);
                if (r.fields->size() != row.size())
                    wrongIntoCount(statementAt, r.fields->size(), row.size());
                for (size_t k = 0; k < row.size(); ++k)
                    r.tableForWrite()[int64_t(k + 1)] = row[k];
                el[next++] = std::move(r);
            } else {
                if (!names)
                    names = fieldNames(cols, row.size());
                el[next++] = recordOf(row, names);
            }
        }
        if (bound > 0 && int64_t(el.size()) > bound)
            throw OraError(6532, "ORA-06532: Subscript outside of limit");
        Value v = Value::table(std::move(el));
        v.collectionBound = bound;
        *dst = std::move(v);
    }
    p = save;
}

size_t Interp::dottedEnd(size_t i) const
{
    size_t k = i;
    while (nameToken(tokenAt(t, k)) && isOperator(tokenAt(t, k + 1), ".") &&
           nameToken(tokenAt(t, k + 2)) && k < i + 4)
        k += 2;
    return k + 1;
}

Value *Interp::packageCursor(size_t i)
{
    const size_t end = dottedEnd(i);
    if (end == i + 1 || (i > 0 && isOperator(t[i - 1], ".")))
        return nullptr;
    std::vector<std::string> name;
    for (size_t k = i; k < end; k += 2)
        name.push_back(t[k].text);
    name.back() = cursorSlot(name.back());
    bool constant = false;
    return host.packageVariable(name, &constant);
}

RowsCursor &Interp::openCursor(size_t i)
{
    const Token &k = t[std::min(i, t.size() - 1)];
    Value *v = packageCursor(i);
    if (v) {
    } else if (k.kind == Token::Bind) {
        auto f = binds.find(k.text);
        if (f == binds.end())
            throw oraError(1008);
        v = f->second;
    } else if (nameToken(k)) {
        v = variable(cursorSlot(k.text));
        if (!v)
            v = variable(k.text);
    }
    if (!v)
        plsError(i, "PLS-00201: identifier '" + k.text + "' must be declared");
    if (v->kind != ValueKind::Cursor || !v->cursor)
        throw oraError(1001);
    auto *rows = dynamic_cast<RowsCursor *>(v->cursor.get());
    if (!rows) {
        // A cursor the server opened elsewhere: its remaining rows, read
        // now, serve PL/SQL from here on.
        std::vector<std::vector<Value>> rest;
        std::vector<Value> row;
        std::vector<ColumnInfo> cols = v->cursor->describe();
        while (v->cursor->fetch(row))
            rest.push_back(row);
        auto c = std::make_shared<RowsCursor>(std::move(cols), std::move(rest));
        rows = c.get();
        v->cursor = std::move(c);
    }
    if (!rows->isOpen())
        throw oraError(1001);
    return *rows;
}

bool Interp::cursorAttribute(size_t i, size_t to, Value &out, bool &boolean, size_t &end)
{
    const Token &k = t[std::min(i, t.size() - 1)];
    // A package header's cursor from outside: package.cursor%ATTRIBUTE.
    const size_t named = dottedEnd(i) - 1;
    if (named != i) {
        if (named + 2 >= to || !isOperator(t[named + 1], "%") ||
            t[named + 2].kind != Token::Ident || !packageCursor(i))
            return false;
        const std::string &attr = t[named + 2].text;
        if (attr != "FOUND" && attr != "NOTFOUND" && attr != "ROWCOUNT" && attr != "ISOPEN")
            return false;
        end = named + 3;
        boolean = attr != "ROWCOUNT";
        Value *slot = packageCursor(i);
        if (attr == "ISOPEN") {
            out = Value::number(slot->kind == ValueKind::Cursor ? "1" : "0");
            return true;
        }
        RowsCursor &c = openCursor(i);
        if (attr == "ROWCOUNT")
            out = Value::number(std::to_string(c.rowCount()));
        else
            out = c.found ? booleanValue(*c.found == (attr == "FOUND")) : Value();
        return true;
    }
    if (i + 2 >= to || !isOperator(t[i + 1], "%") || t[i + 2].kind != Token::Ident ||
        (i > 0 && isOperator(t[i - 1], ".")))
        return false;
    const std::string &attr = t[i + 2].text;
    if (attr == "BULK_ROWCOUNT" && isKeyword(k, "SQL") && !variable("SQL") && i + 3 < to &&
        isOperator(t[i + 3], "(")) {
        // Indexed as the last FORALL was; an index it did not run is no element.
        const size_t close = closing(i + 3);
        auto it = bulkRowCounts.find(keyOf(i + 4, close));
        if (it == bulkRowCounts.end())
            throw oraError(1403);
        out = Value::number(std::to_string(it->second));
        boolean = false;
        end = close + 1;
        return true;
    }
    if (attr == "BULK_EXCEPTIONS" && isKeyword(k, "SQL") && !variable("SQL")) {
        // A collection of records (ERROR_INDEX, ERROR_CODE) indexed from 1.
        const auto member = [&](size_t at) -> std::string {
            if (at + 1 >= to || !isOperator(t[at], ".") || t[at + 1].kind != Token::Ident)
                plsError(at, "PLS-00302: component must be declared");
            return t[at + 1].text;
        };
        const int64_t count = int64_t(bulkExceptions.size());
        boolean = false;
        if (i + 3 < to && isOperator(t[i + 3], "(")) {
            const size_t close = closing(i + 3);
            const int64_t n = keyOf(i + 4, close);
            const std::string field = member(close + 1);
            if (field != "ERROR_INDEX" && field != "ERROR_CODE")
                plsError(close + 2, "PLS-00302: component '" + field + "' must be declared");
            if (n < 1 || n > count)
                throw oraError(1403);
            const auto &[index, code] = bulkExceptions[size_t(n - 1)];
            out = Value::number(std::to_string(field == "ERROR_INDEX" ? index : code));
            end = close + 3;
            return true;
        }
        const std::string method = member(i + 3);
        if (method == "COUNT")
            out = Value::number(std::to_string(count));
        else if (method == "FIRST" || method == "LAST")
            out = count ? Value::number(method == "FIRST" ? "1" : std::to_string(count)) : Value();
        else
            plsError(i + 4, "PLS-00302: component '" + method + "' must be declared");
        end = i + 5;
        return true;
    }
    if (attr != "FOUND" && attr != "NOTFOUND" && attr != "ROWCOUNT" && attr != "ISOPEN")
        return false;
    if (k.kind != Token::Bind && !nameToken(k))
        return false;
    end = i + 3;
    boolean = attr != "ROWCOUNT";
    if (k.kind == Token::Ident && k.text == "SQL" && !variable("SQL")) {
        // The implicit cursor is closed as soon as its statement ends.
        if (attr == "ISOPEN")
            out = Value::number("0");
        else if (!sqlRows)
            out = Value();
        else if (attr == "ROWCOUNT")
            out = Value::number(std::to_string(*sqlRows));
        else
            out = booleanValue((*sqlRows > 0) == (attr == "FOUND"));
        return true;
    }
    if (attr == "ISOPEN") {
        try {
            openCursor(i);
            out = Value::number("1");
        } catch (const OraError &e) {
            if (e.code != 1001)
                throw;
            out = Value::number("0");
        }
        return true;
    }
    RowsCursor &c = openCursor(i);
    if (attr == "ROWCOUNT")
        out = Value::number(std::to_string(c.rowCount()));
    else if (!c.found)
        out = Value();
    else
        out = booleanValue(*c.found == (attr == "FOUND"));
    return true;
}

void Interp::openStatement(bool exec)
{
    ++p;
    const size_t nameAt = p;
    // OPEN v FOR ...: a cursor variable (a bind, or a variable).
    if (isKw("FOR", 1)) {
        Value *cursorTarget = exec ? target("cursor") : (++p, nullptr);
        expectKw("FOR");
        const bool query = isKw("SELECT") || isKw("WITH") || isOp("(");
        size_t from = p;
        size_t usingAt = 0;
        if (!query) {
            // A query in a text, its placeholders bound by position from USING.
            usingAt = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
                return depth == 0 && (isKeyword(k, "USING") || isOperator(k, ";"));
            });
            p = usingAt;
        }
        std::vector<std::pair<size_t, size_t>> args;
        if (!query && acceptKw("USING")) {
            acceptKw("IN");
            args = intoList({});
            for (auto &[a, z] : args)
                if (isKeyword(t[a], "IN"))
                    ++a;
        }
        size_t end = passStatement();
        if (!exec)
            return;
        std::map<std::string, Value *> b;
        std::string sql;
        if (query) {
            sql = sqlText(from, end, b);
        } else {
            const Value text = evalExpr(from, usingAt);
            if (text.isNull())
                throw OraError(6535, "ORA-06535: statement string in OPEN is NULL or 0 length");
            for (const auto &[a, z] : args)
                temps.push_back(evalExpr(a, z));
            const std::vector<Token> tokens = lex(text.text);
            size_t copied = 0, next = 0;
            for (const Token &k : tokens) {
                if (k.kind != Token::Bind)
                    continue;
                if (next >= args.size())
                    throw oraError(1008);
                const std::string name = "vn$u" + std::to_string(next + 1);
                sql += text.text.substr(copied, k.pos - copied) + ":\"" + name + "\"";
                copied = k.pos + k.len;
                b[name] = &temps[temps.size() - args.size() + next++];
            }
            if (next < args.size())
                throw oraError(1006);
            sql += text.text.substr(copied);
        }
        std::vector<std::vector<Value>> rows;
        std::vector<ColumnInfo> cols;
        host.runStatement(sql, b, &rows, &cols);
        Value v;
        v.kind = ValueKind::Cursor;
        v.cursor = makeCursor(cols, std::move(rows));
        *cursorTarget = v;
        return;
    }
    // OPEN c [(arguments)]: a declared cursor.
    if (!nameToken(cur()))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    if (const size_t named = dottedEnd(p); named > p + 1) {
        // A package header's cursor: the package opens it, with the
        // arguments evaluated here.
        std::vector<std::string> parts;
        for (size_t k = p; k < named; k += 2)
            parts.push_back(t[k].text);
        p = named;
        std::vector<std::pair<size_t, size_t>> args;
        if (isOp("(")) {
            args = arguments(p);
            p = closing(p) + 1;
        }
        expectOp(";");
        if (!exec)
            return;
        std::vector<Value> values;
        for (const auto &[a, z] : args)
            values.push_back(evalExpr(a, z));
        if (!host.openPackageCursor(parts, values))
            plsError(nameAt, "PLS-00201: identifier '" + parts.front() + "." + parts.back() +
                                 "' must be declared");
        return;
    }
    const std::string name = cur().text;
    ++p;
    Value *slot = exec ? variable(cursorSlot(name)) : nullptr;
    auto declared = cursors.find(name);
    if (exec && (!slot || declared == cursors.end()))
        plsError(nameAt, "PLS-00201: identifier '" + name + "' must be declared");
    if (!exec) {
        if (isOp("("))
            p = closing(p) + 1;
        expectOp(";");
        return;
    }
    if (slot->kind == ValueKind::Cursor)
        throw oraError(6511);
    std::vector<std::vector<Value>> rows;
    std::vector<ColumnInfo> cols;
    std::optional<std::vector<Value>> rowids;
    openDeclared(declared->second, true, rows, cols, &rowids);
    expectOp(";");
    auto open = std::make_shared<RowsCursor>(std::move(cols), std::move(rows));
    open->rowids = std::move(rowids);
    Value v;
    v.kind = ValueKind::Cursor;
    v.cursor = std::move(open);
    // The parameters' scope came and went meanwhile: find the slot again.
    *variable(cursorSlot(name)) = std::move(v);
}

void Interp::fetchStatement(bool exec)
{
    const size_t start = p;
    ++p;
    const size_t cursorAt = p;
    if (cur().kind != Token::Bind && !nameToken(cur()))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    p = cur().kind == Token::Bind ? p + 1 : dottedEnd(p);
    const bool bulk = acceptKw("BULK");
    if (bulk)
        expectKw("COLLECT");
    expectKw("INTO");
    const auto targets = intoList({"LIMIT"});
    size_t limitFrom = 0, limitTo = 0;
    if (bulk && acceptKw("LIMIT")) {
        limitFrom = p;
        limitTo = findEndOfStatement();
        p = limitTo;
    }
    expectOp(";");
    if (!exec)
        return;
    RowsCursor &c = openCursor(cursorAt);
    if (targets.size() > 1 && targets.size() != c.width())
        wrongIntoCount(start, targets.size(), c.width());
    const std::vector<ColumnInfo> cols = c.describe();
    std::vector<Value> row;
    if (!bulk) {
        // Past the last row the targets keep their values.
        c.found = c.next(row);
        if (*c.found)
            assignRow(targets, row, cols, start);
        return;
    }
    int64_t limit = -1;
    if (limitTo > limitFrom) {
        Value n = evalExpr(limitFrom, limitTo);
        if (n.isNull() || Decimal::parse(n.text).isNegative())
            throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
        limit = Decimal::parse(n.text).round(0).toInt64();
    }
    std::vector<std::vector<Value>> rows;
    bool ended = false;
    while (limit < 0 || int64_t(rows.size()) < limit) {
        if (!c.next(row)) {
            ended = true;
            break;
        }
        rows.push_back(row);
    }
    // A fetch that ran out before its LIMIT found the end: %NOTFOUND.
    c.found = !ended;
    bulkAssign(targets, rows, cols, false, start);
}

void Interp::closeStatement(bool exec)
{
    ++p;
    const size_t cursorAt = p;
    if (cur().kind != Token::Bind && !nameToken(cur()))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    p = cur().kind == Token::Bind ? p + 1 : dottedEnd(p);
    expectOp(";");
    if (!exec)
        return;
    RowsCursor &c = openCursor(cursorAt);
    c.close();
    // A declared cursor's slot empties, so that it may be opened again.
    if (Value *slot = packageCursor(cursorAt))
        *slot = Value();
    else if (t[cursorAt].kind != Token::Bind)
        if (Value *slot = variable(cursorSlot(t[cursorAt].text)))
            *slot = Value();
}

void Interp::selectStatement(bool exec)
{
    const size_t start = p;
    const size_t end = findEndOfStatement();
    const size_t into = scanTokens(
        t, p, end, [](const Token &k, int depth) { return depth == 0 && isKeyword(k, "INTO"); });
    if (into == end)
        plsError(start, "PLS-00428: an INTO clause is expected in this SELECT statement");
    const bool bulk =
        into >= start + 3 && isKeyword(t[into - 1], "COLLECT") && isKeyword(t[into - 2], "BULK");
    const size_t listEnd = bulk ? into - 2 : into;
    p = into + 1;
    const auto targets = intoList({"FROM"});
    const size_t rest = p;
    p = end;
    expectOp(";");
    if (!exec)
        return;
    std::map<std::string, Value *> b;
    std::string sql = sqlText(start, listEnd, b) + " " + sqlText(rest, end, b);
    std::vector<std::vector<Value>> rows;
    std::vector<ColumnInfo> cols;
    host.runStatement(sql, b, &rows, &cols);
    if (bulk) {
        // No row is no error: the collections come back empty.
        sqlRows = rows.size();
        bulkAssign(targets, rows, cols, false, start);
        p = end + 1;
        return;
    }
    // TOO_MANY_ROWS counts the one row it could take.
    sqlRows = std::min<uint64_t>(rows.size(), 1);
    if (rows.empty())
        throw oraError(1403);
    if (rows.size() > 1)
        throw oraError(1422);
    assignRow(targets, rows[0], cols, start);
    p = end + 1;
}

void Interp::dmlStatement(bool exec)
{
    const size_t start = p;
    const size_t end = passStatement();
    // RETURNING exprs [BULK COLLECT] INTO targets at the statement's level.
    const size_t returning = scanTokens(t, start, end, [](const Token &k, int depth) {
        return depth == 0 && (isKeyword(k, "RETURNING") || isKeyword(k, "RETURN"));
    });
    size_t into = end, exprEnd = end;
    bool bulk = false;
    std::vector<std::pair<size_t, size_t>> targets;
    size_t width = 0;
    if (returning < end) {
        into = scanTokens(t, returning, end, [](const Token &k, int depth) {
            return depth == 0 && isKeyword(k, "INTO");
        });
        if (into == end)
            plsError(returning, "PLS-00103: Encountered the symbol \";\" when expecting one of the "
                                "following:\n\n   into");
        bulk = into >= returning + 3 && isKeyword(t[into - 1], "COLLECT") &&
               isKeyword(t[into - 2], "BULK");
        exprEnd = bulk ? into - 2 : into;
        const size_t save = p;
        p = into + 1;
        targets = intoList({});
        p = save;
        width = 1;
        scanTokens(t, returning + 1, exprEnd, [&](const Token &k, int depth) {
            width += depth == 0 && isOperator(k, ",");
            return false;
        });
    }
    if (!exec)
        return;
    std::map<std::string, Value *> b;
    if (returning == end) {
        sqlRows = host.runStatement(sqlText(start, end, b), b, nullptr, nullptr);
        return;
    }
    // The values come back through placeholders of our own, then go to the
    // targets, which may be record fields or elements.
    std::vector<Value> outs(width);
    std::vector<ColumnInfo> cols(width);
    std::string sql = sqlText(start, exprEnd, b) + " INTO ";
    for (size_t i = 0; i < width; ++i) {
        const std::string name = "vn$ret" + std::to_string(i + 1);
        sql += (i ? ", :\"" : ":\"") + name + "\"";
        b[name] = &outs[i];
    }
    size_t at = returning + 1;
    for (ColumnInfo &c : cols) {
        c.name = t[at].text;
        at =
            scanTokens(t, at, exprEnd,
                       [](const Token &k, int depth) { return depth == 0 && isOperator(k, ","); }) +
            1;
    }
    if (bulk) {
        std::vector<std::vector<Value>> rows;
        sqlRows = host.runStatement(sql, b, &rows, nullptr);
        bulkAssign(targets, rows, cols, bulkAppend, start);
        return;
    }
    // INTO single values takes one row: a statement that changed more
    // fails, its changes undone. No row leaves the targets NULL.
    host.asOneStatement([&] {
        sqlRows = host.runStatement(sql, b, nullptr, nullptr);
        if (*sqlRows > 1)
            throw oraError(1422);
    });
    assignRow(targets, outs, cols, start);
}

std::string Interp::currentOf(size_t i, std::map<std::string, Value *> &b)
{
    const size_t nameAt = i + 2;
    RowsCursor &c = openCursor(nameAt);
    if (!c.rowids)
        plsError(nameAt, "PLS-00404: cursor '" + t[nameAt].text +
                             "' must be declared with FOR UPDATE to use with CURRENT OF");
    const Value *rowid = c.currentRowid();
    if (!rowid)
        throw oraError(1410);
    return "ROWID = :\"" + boundTemp(*rowid, b) + "\"";
}

} // namespace vnsim::plsqlrun
