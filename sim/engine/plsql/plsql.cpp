#include "engine/plsql/plsql_p.h"

namespace vnsim
{

using namespace plsqlrun;

namespace plsqlrun
{

bool Interp::packageMember(const std::string &name)
{
    if (package.empty())
        return false;
    auto it = packageMembers.find(name);
    if (it == packageMembers.end())
        it = packageMembers.emplace(name, host.packageDeclares(packageOwner, package, name)).first;
    return it->second;
}

void Interp::skipBalancedTo(const char *op)
{
    p = scanTokens(t, p, t.size(),
                   [&](const Token &k, int depth) { return depth == 0 && isOperator(k, op); });
}

unsigned Interp::lineOf(size_t tok)
{
    if (lineStarts.empty()) {
        lineStarts.push_back(0);
        for (unsigned i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                lineStarts.push_back(i + 1);
    }
    unsigned pos = t[std::min(tok, t.size() - 1)].pos;
    return unsigned(std::upper_bound(lineStarts.begin(), lineStarts.end(), pos) -
                    lineStarts.begin());
}

unsigned Interp::columnOf(size_t tok) const
{
    unsigned pos = t[std::min(tok, t.size() - 1)].pos;
    size_t nl = text.rfind('\n', pos ? pos - 1 : 0);
    return unsigned(nl == std::string::npos || pos == 0 ? pos + 1 : pos - nl);
}

[[noreturn]] void Interp::syntax(const std::string &found)
{
    OraError e = OraError(6550,
                          "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                              std::to_string(columnOf(p)) +
                              ":\nPLS-00103: Encountered the symbol \"" + found + "\"",
                          t[std::min(p, t.size() - 1)].pos);
    throw UnitCompileError(std::move(e));
}

void Interp::expectKw(const char *w)
{
    if (!acceptKw(w))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
}

void Interp::expectOp(const char *o)
{
    if (!acceptOp(o))
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
}

Value *Interp::variable(const std::string &n)
{
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        auto f = it->find(n);
        if (f != it->end())
            return &f->second;
    }
    if (packageState && packageVariables.count(n)) {
        auto f = packageState->find(n);
        if (f != packageState->end())
            return &f->second;
    }
    // label.name: a variable of the block so labelled.
    if (!blockLabels.empty())
        if (const size_t dot = n.find('.'); dot != std::string::npos)
            for (auto it = blockLabels.rbegin(); it != blockLabels.rend(); ++it)
                if (n.compare(0, dot, it->first) == 0 && dot == it->first.size() && it->second < scopes.size())
                    if (auto f = scopes[it->second].find(n.substr(dot + 1)); f != scopes[it->second].end())
                        return &f->second;
    return nullptr;
}

Value *Interp::tableAt(size_t i)
{
    const Token &k = t[std::min(i, t.size() - 1)];
    if (i > 0 && t[i - 1].kind == Token::Op && t[i - 1].text == ".")
        return nullptr;
    Value *v = nullptr;
    if (k.kind == Token::Bind) {
        auto f = binds.find(k.text);
        v = f == binds.end() ? nullptr : f->second;
    } else if (k.kind == Token::Ident || k.kind == Token::QIdent) {
        v = variable(k.text);
    }
    return v && v->kind == ValueKind::Table ? v : nullptr;
}

std::vector<std::pair<size_t, size_t>> Interp::arguments(size_t open) const
{
    std::vector<std::pair<size_t, size_t>> out;
    const size_t close = closing(open);
    int depth = 0;
    size_t from = open + 1;
    for (size_t k = open + 1; k < close; ++k) {
        if (isOperator(t[k], "("))
            ++depth;
        else if (isOperator(t[k], ")"))
            --depth;
        else if (depth == 0 && isOperator(t[k], ",")) {
            out.emplace_back(from, k);
            from = k + 1;
        }
    }
    if (close > open + 1)
        out.emplace_back(from, close);
    return out;
}

size_t Interp::closing(size_t open) const
{
    size_t i = scanTokens(t, open, t.size(), [](const Token &k, int depth) {
        return depth == 1 && isOperator(k, ")");
    });
    return std::min(i, t.size() - 1);
}

int64_t Interp::keyOf(size_t from, size_t to)
{
    // A literal or a variable (a loop index) needs no trip through SQL.
    if (to == from + 1 && t[from].kind == Token::Number)
        return Decimal::parse(t[from].text).round(0).toInt64();
    if (to == from + 1 && t[from].kind == Token::Ident)
        if (Value *x = variable(t[from].text); x && x->kind == ValueKind::Number)
            return Decimal::parse(x->text).round(0).toInt64();
    Value v = evalExpr(from, to);
    if (v.isNull())
        throw OraError(6502,
                       "ORA-06502: PL/SQL: numeric or value error: NULL index table key value");
    if (v.kind == ValueKind::Text && !Decimal::tryParse(v.text))
        throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: character to number conversion error");
    return Decimal::parse(v.text).round(0).toInt64();
}

std::string Interp::textKeyOf(size_t from, size_t to, const Value &table)
{
    Value v;
    if (to == from + 1 && t[from].kind == Token::String)
        v = Value::fromText(t[from].text);
    else if (Value *x = to == from + 1 && t[from].kind == Token::Ident ? variable(t[from].text) : nullptr;
             x && (x->kind == ValueKind::Text || x->kind == ValueKind::Number))
        v = *x;
    else
        v = evalExpr(from, to);
    if (v.isNull())
        throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: NULL index table key value");
    if (v.kind != ValueKind::Text && v.kind != ValueKind::Number)
        v = Value::fromText(textOf(v));
    if (table.keyed && table.keyed->keyLength > 0 && int64_t(v.text.size()) > table.keyed->keyLength)
        throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: character string buffer too small");
    return v.text;
}

Value Interp::keyValue(const std::map<int64_t, Value> &m,
                       std::map<int64_t, Value>::const_iterator it)
{
    return it == m.end() ? Value() : Value::number(std::to_string(it->first));
}

bool Interp::tableMethod(size_t i, size_t to, const Value &tab, size_t &end, Value &out,
                         bool &isCond)
{
    if (!(i + 2 < to && t[i + 1].kind == Token::Op && t[i + 1].text == "." &&
          t[i + 2].kind == Token::Ident))
        return false;
    const std::string &m = t[i + 2].text;
    isCond = false;
    if (tab.keyed)
        return keyedMethod(i, to, tab, end, out, isCond);
    const auto &el = tab.tableElements();
    if (m == "COUNT" || m == "FIRST" || m == "LAST" || m == "LIMIT") {
        end = i + 3;
        if (m == "COUNT")
            out = Value::number(std::to_string(el.size()));
        else if (m == "LIMIT") // a VARRAY's; other collections have none
            out = tab.collectionBound > 0 ? Value::number(std::to_string(tab.collectionBound)) : Value();
        else if (el.empty())
            out = Value();
        else
            out = Value::number(
                std::to_string(m == "FIRST" ? el.begin()->first : el.rbegin()->first));
        return true;
    }
    if ((m == "EXISTS" || m == "NEXT" || m == "PRIOR") && i + 3 < to &&
        t[i + 3].kind == Token::Op && t[i + 3].text == "(") {
        size_t close = closing(i + 3);
        int64_t k = keyOf(i + 4, close);
        end = close + 1;
        if (m == "EXISTS") {
            isCond = true;
            out = Value::number(el.count(k) ? "1" : "0");
        } else if (m == "NEXT") {
            out = keyValue(el, el.upper_bound(k));
        } else {
            auto it = el.lower_bound(k);
            out = it == el.begin() ? Value() : keyValue(el, std::prev(it));
        }
        return true;
    }
    return false;
}

const Value *Interp::readPath(size_t i, size_t to, size_t &end)
{
    static const Value none;
    const Value *v = tableAt(i);
    size_t k = i + 1;
    while (k < to && v->kind == ValueKind::Table) {
        if (v->fields && isOperator(t[k], ".") && k + 1 < to &&
            (t[k + 1].kind == Token::Ident || t[k + 1].kind == Token::QIdent)) {
            const auto &f = *v->fields;
            auto at = std::find(f.begin(), f.end(), t[k + 1].text);
            if (at == f.end())
                plsError(k + 1, "PLS-00302: component '" + t[k + 1].text + "' must be declared");
            auto e = v->tableElements().find(int64_t(at - f.begin()) + 1);
            v = e == v->tableElements().end() ? &none : &e->second;
            k += 2;
            continue;
        }
        if (v->keyed && isOperator(t[k], "(")) {
            const size_t close = closing(k);
            const std::string key = textKeyOf(k + 1, close, *v);
            auto e = v->keyed->elements.find(key);
            if (e == v->keyed->elements.end()) {
                if (forallBinding)
                    throw oraError(22160, {key});
                throw oraError(1403);
            }
            v = &e->second;
            k = close + 1;
            continue;
        }
        if (!v->fields && isOperator(t[k], "(")) {
            size_t close = closing(k);
            int64_t key = keyOf(k + 1, close);
            const auto &el = v->tableElements();
            auto e = el.find(key);
            if (e == el.end()) {
                if (forallBinding)
                    throw oraError(22160, {std::to_string(key)});
                // A VARRAY's or nested table's element: none below 1 or
                // past its limit, none past its end, and one deleted is
                // NO_DATA_FOUND as an index-by table's missing one is.
                if (v->collectionBound != 0 && (key < 1 || (v->collectionBound > 0 && key > v->collectionBound)))
                    throw runtimeError(6532);
                if (v->collectionBound != 0 && (el.empty() || key > el.rbegin()->first))
                    throw runtimeError(6533);
                throw oraError(1403);
            }
            v = &e->second;
            k = close + 1;
            continue;
        }
        break;
    }
    end = k;
    return v;
}

size_t Interp::temporaryLobLengthAt(size_t i, size_t to)
{
    if (i > 0 && isOperator(t[i - 1], "."))
        return 0;
    size_t k = i;
    if (isKeyword(t[k], "SYS") && isOperator(tokenAt(t, k + 1), "."))
        k += 2;
    if (!isKeyword(tokenAt(t, k), "DBMS_LOB") || !isOperator(tokenAt(t, k + 1), ".") ||
        !isKeyword(tokenAt(t, k + 2), "GETLENGTH") || !isOperator(tokenAt(t, k + 3), "(") ||
        tokenAt(t, k + 4).kind != Token::Ident || !isOperator(tokenAt(t, k + 5), ")") || k + 6 > to)
        return 0;
    const Value *v = variable(t[k + 4].text);
    if (!v || v->kind != ValueKind::Lob || v->lob.row != 0)
        return 0;
    return k + 6;
}

std::string Interp::boundTemp(Value v, std::map<std::string, Value *> &b)
{
    size_t taken = 0;
    for (auto it = b.lower_bound("vn$e"); it != b.end() && it->first.rfind("vn$e", 0) == 0; ++it)
        ++taken;
    temps.push_back(std::move(v));
    std::string name = "vn$e" + std::to_string(taken + 1);
    b[name] = &temps.back();
    return name;
}

std::string Interp::sqlText(size_t from, size_t to, std::map<std::string, Value *> &b)
{
    std::string s;
    // A value the text stands on, bound under a name of its own.
    auto boundValue = [&](Value v) {
        const std::string name = boundTemp(std::move(v), b);
        if (!s.empty())
            s += " ";
        s += ":\"" + name + "\"";
    };
    const std::vector<bool> columns = sqlOwnNames(t, from, to);
    // PL/SQL's exponent operator, which SQL statements lack.
    bool powers = false;
    for (size_t i = from; expression && i + 1 < to && !powers; ++i)
        powers = powerAt(i);
    // PL/SQL's named notation, which SQL statements lack.
    const bool named = expression && std::any_of(t.begin() + long(from), t.begin() + long(std::min(to, t.size())),
                                                  [](const Token &x) { return isOperator(x, "=>"); });
    for (size_t i = from; i < to && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (i - from < columns.size() && columns[i - from]) {
            if (!s.empty())
                s += " ";
            s += text.substr(k.pos, k.len);
            continue;
        }
        // a ** b: POWER(a, b), the operator binding tighter than any other.
        if (powers && !(i > from && isOperator(t[i - 1], "."))) {
            size_t left = operandEnd(i, to);
            if (left > i && left + 1 < to && powerAt(left)) {
                std::string power = sqlText(i, left, b);
                size_t at = left;
                while (at + 1 < to && powerAt(at)) {
                    size_t right = at + 2;
                    while (right < to && (isOperator(t[right], "-") || isOperator(t[right], "+")))
                        ++right;
                    const size_t end = operandEnd(right, to);
                    if (end <= right)
                        syntax(tokenAt(t, right).kind == Token::End ? "end-of-file" : tokenAt(t, right).text);
                    power = "POWER(" + power + ", " + sqlText(at + 2, end, b) + ")";
                    at = end;
                }
                if (!s.empty())
                    s += " ";
                s += power;
                i = at - 1;
                continue;
            }
        }
        // WHERE CURRENT OF c: the row c fetched last, by its ROWID.
        if (isKeyword(k, "CURRENT") && isKeyword(tokenAt(t, i + 1), "OF") && i > from &&
            isKeyword(t[i - 1], "WHERE") && i + 2 < to) {
            if (!s.empty())
                s += " ";
            s += currentOf(i, b);
            i += 2;
            continue;
        }
        // SQL%ROWCOUNT, c%NOTFOUND ...: SQL knows no cursor attributes, so
        // they come as values, BOOLEAN ones as conditions.
        if (isOperator(tokenAt(t, dottedEnd(i)), "%")) {
            Value val;
            bool boolean = false;
            size_t end = i;
            if (cursorAttribute(i, to, val, boolean, end)) {
                const std::string name = boundTemp(std::move(val), b);
                if (!s.empty())
                    s += " ";
                s += !boolean || isKeyword(tokenAt(t, end), "IS") ? ":\"" + name + "\""
                                                                  : "(:\"" + name + "\" = 1)";
                i = end - 1;
                continue;
            }
        }
        // INSERT ... VALUES r: the record's fields in their order; r may be
        // a collection's element, l(i) under FORALL.
        size_t recordEnd = i + 2;
        if (!expression && isKeyword(k, "VALUES") && i + 1 < to && nameToken(t[i + 1]) &&
            isOperator(tokenAt(t, i + 2), "(") && tableAt(i + 1))
            recordEnd = std::min(closing(i + 2) + 1, to);
        if (!expression && isKeyword(k, "VALUES") && i + 1 < to && nameToken(t[i + 1]) &&
            (recordEnd == to || isKeyword(t[recordEnd], "RETURNING") || isKeyword(t[recordEnd], "RETURN"))) {
            size_t end = recordEnd;
            const Value *record = recordEnd == i + 2 ? variable(t[i + 1].text) : readPath(i + 1, to, end);
            if (record && end == recordEnd && record->kind == ValueKind::Table && record->fields) {
                s += (s.empty() ? "" : " ") + std::string("VALUES (");
                const auto &fields = record->tableElements();
                for (size_t f = 0; f < record->fields->size(); ++f) {
                    auto field = fields.find(int64_t(f + 1));
                    const std::string name = boundTemp(field == fields.end() ? Value() : field->second, b);
                    s += (f ? ", :\"" : ":\"") + name + "\"";
                }
                s += ")";
                i = recordEnd - 1;
                continue;
            }
        }
        // UPDATE t SET ROW = r: each column of t, in its order, from the
        // record's field of the same place.
        if (!expression && isKeyword(k, "SET") && isKeyword(tokenAt(t, i + 1), "ROW") &&
            isOperator(tokenAt(t, i + 2), "=") && i + 3 < to && isKeyword(t[from], "UPDATE") && tableAt(i + 3)) {
            size_t end = i + 3;
            const Value *record = readPath(i + 3, to, end);
            if (record && record->kind == ValueKind::Table && record->fields) {
                s += (s.empty() ? "" : " ") + rowAssignments(from + 1, *record, b);
                i = end - 1;
                continue;
            }
        }
        // Records and collections: a field r.f, an element tab(k), any
        // path of them, or a method tab.COUNT ...
        if (tableAt(i)) {
            size_t end = i;
            const Value *leaf = readPath(i, to, end);
            Value val;
            bool cond = false;
            if (leaf->kind != ValueKind::Table) {
                val = *leaf;
            } else {
                size_t methodEnd = end;
                if (!tableMethod(end - 1, to, *leaf, methodEnd, val, cond))
                    // A whole table or record where SQL wants one value.
                    plsError(i, "PLS-00382: expression is of wrong type");
                end = methodEnd;
            }
            if (!s.empty())
                s += " ";
            if (cond) {
                s += val.text == "1" ? "(1 = 1)" : "(1 = 0)";
            } else {
                s += ":\"" + boundTemp(std::move(val), b) + "\"";
            }
            i = end - 1;
            continue;
        }
        // The length of a temporary LOB held in a variable is the LOB's own
        // count: its content need not go through SQL, which could not carry
        // one beyond SQLite's largest value.
        if (size_t end = temporaryLobLengthAt(i, to)) {
            boundValue(Value::number(std::to_string(variable(t[end - 2].text)->lob.temporary.units())));
            i = end - 1;
            continue;
        }
        // BOOLEAN variables and literals: SQL has neither, so they stand
        // as conditions on 1 and 0.
        if (booleanAt(i)) {
            std::string name = "vn$v_" + k.text;
            b[name] = variable(k.text);
            if (!s.empty())
                s += " ";
            s += isKeyword(tokenAt(t, i + 1), "IS") ? ":\"" + name + "\""
                                                    : "(:\"" + name + "\" = 1)";
            continue;
        }
        if ((isKeyword(k, "TRUE") || isKeyword(k, "FALSE")) && !variable(k.text) &&
            !(i > from && isOperator(t[i - 1], ".")) && !isOperator(tokenAt(t, i + 1), ".")) {
            if (!s.empty())
                s += " ";
            s += isKeyword(k, "TRUE") ? "(1 = 1)" : "(1 = 0)";
            continue;
        }
        // A record field: r.col of a cursor FOR loop.
        if ((k.kind == Token::Ident || k.kind == Token::QIdent) && i + 2 < to &&
            t[i + 1].kind == Token::Op && t[i + 1].text == "." &&
            (t[i + 2].kind == Token::Ident || t[i + 2].kind == Token::QIdent) &&
            !(i > from && t[i - 1].kind == Token::Op && t[i - 1].text == ".")) {
            if (Value *v = variable(k.text + "." + t[i + 2].text)) {
                std::string name = "vn$v_" + k.text + "_" + t[i + 2].text;
                b[name] = v;
                if (!s.empty())
                    s += " ";
                s += ":\"" + name + "\"";
                i += 2;
                continue;
            }
        }
        // A supplied package's variable or constant (DBMS_DEBUG.INFO_...).
        if (k.kind == Token::Ident && !(i > from && isOperator(t[i - 1], "."))) {
            size_t end = i;
            if (Value *v = suppliedVariable(i, to, end, nullptr)) {
                boundValue(*v);
                i = end - 1;
                continue;
            }
        }
        bool qualified = (i > from && t[i - 1].kind == Token::Op && t[i - 1].text == ".") ||
                         (i + 1 < to && t[i + 1].kind == Token::Op && t[i + 1].text == ".");
        // SQLERRM(code) is PL/SQL's own; outside a handler SQLCODE and
        // SQLERRM tell of no error.
        if (k.kind == Token::Ident && !qualified && (k.text == "SQLERRM" || k.text == "SQLCODE")) {
            if (k.text == "SQLERRM" && isOperator(tokenAt(t, i + 1), "(") && closing(i + 1) < to) {
                const size_t close = closing(i + 1);
                boundValue(Value::fromText(sqlErrmFor(evalExpr(i + 2, close))));
                i = close;
                continue;
            }
            if (!variable(k.text)) {
                boundValue(k.text == "SQLCODE" ? Value::number("0") : Value::fromText(sqlErrmFor(Value())));
                continue;
            }
        }
        // CHAR compared with CHAR or a literal: blank-padded, the shorter
        // side padded to the other's length.
        if (expression && (k.kind == Token::String || k.kind == Token::Ident))
            if (auto padded = blankPaddedOperand(i, from, to)) {
                boundValue(std::move(*padded));
                continue;
            }
        // DECODE is SQL's alone, but within a query the expression holds.
        if (expression && !qualified && isKeyword(k, "DECODE") && isOperator(tokenAt(t, i + 1), "(") &&
            !variable(k.text) && !localSubprogramAt(i) &&
            std::none_of(t.begin() + long(from), t.begin() + long(i), [](const Token &x) { return isKeyword(x, "SELECT"); }))
            plsError(i, "PLS-00204: function or pseudo-column 'DECODE' may be used inside a SQL statement only");
        // CASE and COALESCE around such a function: the branch or argument
        // needed alone is evaluated.
        if (expression && !qualified && isKeyword(k, "CASE")) {
            if (const size_t end = caseEnd(i, to); end && callsLocalFunction(i, end)) {
                boundValue(caseValue(i, end));
                i = end - 1;
                continue;
            }
        }
        if (expression && !qualified && isKeyword(k, "COALESCE") && isOperator(tokenAt(t, i + 1), "(") &&
            !variable(k.text) && callsLocalFunction(i, std::min(closing(i + 1) + 1, to))) {
            const size_t close = closing(i + 1);
            boundValue(coalesceValue(i + 1));
            i = close;
            continue;
        }
        // A function the blocks around declare: SQL cannot reach it, so a
        // PL/SQL expression has its value; a SQL statement may not call it.
        if (!qualified && localSubprogramAt(i)) {
            const size_t end = isOperator(tokenAt(t, i + 1), "(") ? std::min(closing(i + 1) + 1, to) : i + 1;
            if (!expression) {
                if (end > i + 1)
                    plsError(i, "PLS-00231: function '" + k.text + "' may not be used in SQL statement");
            } else {
                Value v;
                bool boolean = false;
                localCall(i, end, true, &v, &boolean);
                boundValue(std::move(v));
                // A BOOLEAN stands as a condition on 1, as its variables do.
                if (boolean && !isKeyword(tokenAt(t, end), "IS"))
                    s.insert(s.rfind(' ') + 1, "(") += " = 1)";
                i = end - 1;
                continue;
            }
        }
        // name => value: PL/SQL's notation, which the SQL an expression
        // runs as lacks.
        if (named && !(i > from && isOperator(t[i - 1], "."))) {
            if (const size_t end = namedCallSql(i, to, s, b)) {
                i = end - 1;
                continue;
            }
        }
        if (!s.empty())
            s += " ";
        if ((k.kind == Token::Ident || k.kind == Token::QIdent) && !qualified) {
            if (Value *v = variable(k.text); v && !columnHidesVariable(i, from)) {
                std::string name = "vn$v_" + k.text;
                b[name] = v;
                s += ":\"" + name + "\"";
                continue;
            }
            // A call of one of the package's own functions, by its name
            // alone: SQL reaches it by the whole name.
            if (isOperator(tokenAt(t, i + 1), "(") && packageMember(k.text))
                s += quoteIdent(packageOwner) + "." + quoteIdent(package) + ".";
        }
        if (k.kind == Token::Bind) {
            auto f = binds.find(k.text);
            if (f == binds.end())
                throw oraError(1008);
            b[k.text] = f->second;
        }
        s += text.substr(k.pos, k.len);
    }
    return s;
}

std::string Interp::rowAssignments(size_t tableAt, const Value &record, std::map<std::string, Value *> &b)
{
    std::vector<std::string> name;
    std::string quoted;
    for (size_t i = tableAt; nameToken(tokenAt(t, i)); i += 2) {
        name.push_back(t[i].text);
        quoted += (quoted.empty() ? "" : ".") + quoteIdent(t[i].text);
        if (!isOperator(tokenAt(t, i + 1), "."))
            break;
    }
    std::optional<std::vector<std::string>> columns =
        name.size() == 2 ? host.tableColumns(name[0], name[1]) : name.size() == 1 ? host.tableColumns("", name[0])
                                                                                  : std::nullopt;
    if (!columns) {
        // A view, or a table through a link: its columns as a query describes them.
        std::map<std::string, Value *> none;
        std::vector<std::vector<Value>> rows;
        std::vector<ColumnInfo> cols;
        host.runSql("SELECT * FROM " + quoted + " WHERE 1 = 0", none, &rows, &cols);
        columns.emplace();
        for (const ColumnInfo &c : cols)
            columns->push_back(c.name);
    }
    if (columns->size() != record.fields->size())
        throw oraError(columns->size() > record.fields->size() ? 947 : 913);
    std::string out = "SET ";
    const auto &fields = record.tableElements();
    for (size_t f = 0; f < columns->size(); ++f) {
        auto field = fields.find(int64_t(f + 1));
        const std::string bound = boundTemp(field == fields.end() ? Value() : field->second, b);
        out += (f ? ", " : "") + quoteIdent((*columns)[f]) + " = :\"" + bound + "\"";
    }
    return out;
}

bool Interp::powerAt(size_t i) const
{
    return isOperator(tokenAt(t, i), "*") && isOperator(tokenAt(t, i + 1), "*") && t[i].pos + 1 == t[i + 1].pos;
}

size_t Interp::operandEnd(size_t i, size_t to) const
{
    if (i >= to)
        return i;
    const Token &k = t[i];
    if (isOperator(k, "("))
        return std::min(closing(i) + 1, to);
    if (k.kind == Token::Number || k.kind == Token::String || k.kind == Token::Bind)
        return i + 1;
    if (k.kind != Token::Ident && k.kind != Token::QIdent)
        return i;
    // A name, dotted, with its arguments or subscripts and fields after them.
    size_t e = i + 1;
    for (;;) {
        if (e + 1 < to && isOperator(t[e], ".") &&
            (t[e + 1].kind == Token::Ident || t[e + 1].kind == Token::QIdent))
            e += 2;
        else if (e < to && isOperator(t[e], "("))
            e = std::min(closing(e) + 1, to);
        else if (e + 1 < to && isOperator(t[e], "%") && t[e + 1].kind == Token::Ident)
            e += 2;
        else
            return e;
    }
}

size_t Interp::findEndOfStatement()
{
    size_t i = scanTokens(
        t, p, t.size(), [](const Token &k, int depth) { return depth <= 0 && isOperator(k, ";"); });
    if (isOperator(tokenAt(t, i), ";"))
        return i;
    // A parenthesis left open: the parser meets the ';' where it wanted
    // the ')'.
    const size_t semi = scanTokens(t, p, t.size(), [](const Token &k, int) { return isOperator(k, ";"); });
    if (isOperator(tokenAt(t, semi), ";"))
        plsError(semi, "PLS-00103: Encountered the symbol \";\" when expecting one of the following:\n\n   " +
                           operatorExpected(") ,"));
    syntax("end-of-file");
}

size_t Interp::passStatement()
{
    size_t end = findEndOfStatement();
    p = end;
    expectOp(";");
    return end;
}

void Interp::undeclared(size_t from, size_t to, const OraError &e)
{
    // ORA-00904: "A"."B": invalid identifier. A name of an expression is a
    // PL/SQL identifier: one nothing declares (a variable, a function, a
    // package that is not there or not visible) is PLS-00201 at its place.
    // (An error with a stack of its own came from a call it made.)
    if (e.code != 904 || e.message.rfind("ORA-00904: \"", 0) != 0 || e.message.find('\n') != std::string::npos)
        return;
    std::vector<std::string> parts;
    size_t at = 11;
    while (at < e.message.size() && e.message[at] == '"') {
        const size_t close = e.message.find('"', at + 1);
        if (close == std::string::npos)
            return;
        parts.push_back(e.message.substr(at + 1, close - at - 1));
        at = close + 1;
        if (at >= e.message.size() || e.message[at] != '.')
            break;
        ++at;
    }
    if (parts.empty())
        return;
    std::string name;
    for (const std::string &part : parts)
        name += (name.empty() ? "" : ".") + part;
    size_t place = from;
    for (size_t i = from; i < to; ++i)
        if ((t[i].kind == Token::Ident || t[i].kind == Token::QIdent) && t[i].text == parts.front() &&
            !(i > from && isOperator(t[i - 1], "."))) {
            place = i;
            break;
        }
    plsError(place, "PLS-00201: identifier '" + name + "' must be declared");
}

void Interp::malformed(size_t from, size_t to, const OraError &e)
{
    // The SQL an expression runs as refused its shape: the compiler would
    // have refused the block, at the token that breaks the grammar.
    static const std::set<int> shapeErrors = {905, 907, 917, 920, 921, 923, 933, 936};
    if (!shapeErrors.count(e.code) || !e.extraRecords.empty())
        return;
    if (auto broken = expressionBreak(t, from, to, ";")) {
        const Token &k = t[std::min(broken->at, t.size() - 1)];
        const std::string found = k.kind == Token::End ? "end-of-file" : k.kind == Token::String ? "'" + k.text + "'" : k.text;
        plsError(broken->at, "PLS-00103: Encountered the symbol \"" + found +
                                 "\" when expecting one of the following:\n\n   " + broken->expecting);
    }
}

Value Interp::evalExpr(size_t from, size_t to)
{
    if (auto v = integerArithmetic(from, to))
        return *v;
    if (auto v = nativeValue(from, to))
        return *v;
    countSqlExpression();
    const ExpressionScope scope(*this);
    const TempsScope bound(*this);
    std::map<std::string, Value *> b;
    std::string sql = "SELECT " + sqlText(from, to, b) + " FROM dual";
    std::vector<std::vector<Value>> rows;
    try {
        host.runSql(sql, b, &rows, nullptr);
    } catch (const OraError &e) {
        malformed(from, to, e);
        undeclared(from, to, e);
        procedural(e);
        throw;
    }
    return rows.empty() ? Value() : rows[0][0];
}

void Interp::procedural(const OraError &e)
{
    // Text that is no number is VALUE_ERROR outside SQL statements; the
    // error of a function the expression called keeps its own stack.
    if (e.code == 1722 && e.extraRecords.empty())
        throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: character to number conversion error");
}

bool Interp::evalCond(size_t from, size_t to)
{
    if (auto v = evalNative(from, to, true))
        return !v->isNull() && !v->num.isZero();
    if (auto lazy = lazyCondition(from, to))
        return !lazy->isNull() && lazy->text == "1";
    countSqlExpression();
    const ExpressionScope scope(*this);
    const TempsScope bound(*this);
    std::map<std::string, Value *> b;
    std::string sql = "SELECT CASE WHEN " + sqlText(from, to, b) + " THEN 1 ELSE 0 END FROM dual";
    std::vector<std::vector<Value>> rows;
    try {
        host.runSql(sql, b, &rows, nullptr);
    } catch (const OraError &e) {
        malformed(from, to, e);
        undeclared(from, to, e);
        procedural(e);
        throw;
    }
    return !rows.empty() && rows[0][0].text == "1";
}

size_t Interp::scanTo(const std::vector<const char *> &stops)
{
    size_t i = scanTokens(t, p, t.size(), [&](const Token &k, int depth) {
        if (depth != 0)
            return false;
        for (const char *s : stops)
            if (isKeyword(k, s))
                return true;
        return isOperator(k, ";");
    });
    return std::min(i, t.size() - 1);
}

Interp::Bounds Interp::bounds(const std::vector<const char *> &stops)
{
    Bounds r;
    r.lo = p;
    while (!isOp("..") && cur().kind != Token::End)
        ++p;
    r.loEnd = p;
    expectOp("..");
    r.hi = p;
    r.hiEnd = scanTo(stops);
    p = r.hiEnd;
    return r;
}

Value *Interp::suppliedVariable(size_t i, size_t to, size_t &end, bool *constant)
{
    if (t[i].kind != Token::Ident || variable(t[i].text))
        return nullptr;
    std::vector<std::string> name{t[i].text};
    size_t k = i + 1;
    while (k + 1 < to && name.size() < 3 && isOperator(t[k], ".") &&
           t[k + 1].kind == Token::Ident) {
        name.push_back(t[k + 1].text);
        k += 2;
    }
    if (name.size() < 2 || isOperator(tokenAt(t, k), "("))
        return nullptr;
    bool dummy = false;
    Value *v = host.packageVariable(name, constant ? constant : &dummy);
    if (v)
        end = k;
    return v;
}

Value *Interp::target(const std::string &kind)
{
    {
        size_t end = p;
        bool constant = false;
        if (Value *v = suppliedVariable(p, t.size(), end, &constant)) {
            if (constant) {
                // Named as written: PACKAGE.NAME.
                std::string shown;
                for (size_t k = p; k < end; ++k)
                    shown += t[k].text;
                plsError(p, "PLS-00363: expression '" + shown + "' cannot be used as an assignment target");
            }
            p = end;
            return v;
        }
    }
    (void)kind;
    if (cur().kind == Token::Bind) {
        auto f = binds.find(cur().text);
        if (f == binds.end())
            throw oraError(1008);
        ++p;
        return f->second;
    }
    if (cur().kind == Token::Ident || cur().kind == Token::QIdent) {
        Value *v = variable(cur().text);
        if (!v && isOp(".", 1) && (peek(2).kind == Token::Ident || peek(2).kind == Token::QIdent))
            if ((v = variable(cur().text + "." + peek(2).text)))
                p += 2;
        if (!v) {
            plsError(p, "PLS-00201: identifier '" + cur().text +
                           "' must be declared");
        }
        ++p;
        return v;
    }
    syntax(cur().text);
}

PlsqlTypeResolver Interp::resolver()
{
    return [this](const std::vector<std::string> &n) -> PlsqlTypePtr {
        if (n.size() == 1)
            if (auto f = types.find(n[0]); f != types.end())
                return f->second;
        return host.namedType(n, package);
    };
}

[[noreturn]] void Interp::plsError(size_t tok, const std::string &msg)
{
    throw UnitCompileError(OraError(6550,
                                    "ORA-06550: line " + std::to_string(lineOf(tok)) + ", column " +
                                        std::to_string(columnOf(tok)) + ":\n" + msg,
                                    t[std::min(tok, t.size() - 1)].pos));
}

PlsqlTypePtr Interp::typeOfVariable(const std::string &n) const
{
    auto f = varTypes.find(n);
    return f == varTypes.end() ? nullptr : f->second;
}

bool Interp::booleanAt(size_t i)
{
    const Token &k = t[std::min(i, t.size() - 1)];
    if (k.kind != Token::Ident && k.kind != Token::QIdent)
        return false;
    if ((i > 0 && isOperator(t[i - 1], ".")) || isOperator(tokenAt(t, i + 1), "."))
        return false;
    auto ty = typeOfVariable(k.text);
    return ty && ty->kind == PlsqlType::Boolean && variable(k.text);
}

bool Interp::conditionAt(size_t from, size_t to)
{
    if (to == from + 1)
        return booleanAt(from) ||
               ((isKeyword(t[from], "TRUE") || isKeyword(t[from], "FALSE")) && !variable(t[from].text));
    // (condition), parenthesised whole
    if (to > from + 2 && isOperator(t[from], "(") && closing(from) + 1 == to)
        return conditionAt(from + 1, to - 1);
    static const std::set<std::string> relational = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    static const std::set<std::string> words = {"AND", "OR", "NOT", "IS", "LIKE", "LIKE2", "LIKE4", "LIKEC",
                                                "BETWEEN", "IN", "MEMBER", "SUBMULTISET", "EXISTS"};
    int cases = 0;
    const size_t at = scanTokens(t, from, to, [&](const Token &k, int depth) {
        if (depth != 0)
            return false;
        if (isKeyword(k, "CASE"))
            ++cases;
        else if (cases > 0 && isKeyword(k, "END"))
            --cases;
        else if (cases == 0)
            return (k.kind == Token::Op && relational.count(k.text)) || (k.kind == Token::Ident && words.count(k.text));
        return false;
    });
    return at < to;
}

PlsqlTypePtr Interp::pathType(size_t i, size_t end) const
{
    if (t[i].kind == Token::Bind)
        return nullptr;
    PlsqlTypePtr type = typeOfVariable(t[i].text);
    for (size_t k = i + 1; k < end && type;) {
        if (isOperator(t[k], ".") && k + 1 < end) {
            const std::string &f = t[k + 1].text;
            auto at = std::find_if(type->fields.begin(), type->fields.end(),
                                   [&](const auto &field) { return field.first == f; });
            type = type->kind == PlsqlType::Record && at != type->fields.end() ? at->second : nullptr;
            k += 2;
        } else if (isOperator(t[k], "(")) {
            type = type->collection() ? type->element : nullptr;
            k = closing(k) + 1;
        } else {
            return nullptr;
        }
    }
    return type;
}

Value *Interp::writePath(PlsqlTypePtr &type)
{
    size_t at = p;
    Value *v = target("assign");
    type = t[at].kind == Token::Bind ? nullptr : typeOfVariable(t[at].text);
    for (;;) {
        if (isOp(".") && (peek(1).kind == Token::Ident || peek(1).kind == Token::QIdent)) {
            const std::string &f = peek(1).text;
            if (v->kind != ValueKind::Table || !v->fields)
                plsError(p + 1, "PLS-00302: component '" + f + "' must be declared");
            const auto &names = *v->fields;
            auto idx = size_t(std::find(names.begin(), names.end(), f) - names.begin());
            if (idx == names.size())
                plsError(p + 1, "PLS-00302: component '" + f + "' must be declared");
            type = type && type->kind == PlsqlType::Record && idx < type->fields.size()
                       ? type->fields[idx].second
                       : nullptr;
            v = &v->tableForWrite()[int64_t(idx) + 1];
            p += 2;
            continue;
        }
        if (isOp("(") && (v->keyed || (type && type->textKeys))) {
            const size_t close = closing(p);
            PlsqlTypePtr elem = type && type->collection() ? type->element : nullptr;
            if (v->kind != ValueKind::Table || !v->keyed)
                *v = initialValue(*type);
            const std::string key = textKeyOf(p + 1, close, *v);
            auto &el = keyedForWrite(*v);
            auto f = el.find(key);
            if (f == el.end())
                f = el.emplace(key, elem ? initialValue(*elem) : Value()).first;
            v = &f->second;
            type = elem;
            p = close + 1;
            continue;
        }
        if (isOp("(")) {
            size_t close = closing(p);
            int64_t key = keyOf(p + 1, close);
            PlsqlTypePtr elem = type && type->collection() ? type->element : nullptr;
            if (v->kind != ValueKind::Table) {
                if (type && (type->kind == PlsqlType::Varray || type->kind == PlsqlType::Nested))
                    throw OraError(6531, "ORA-06531: Reference to uninitialized collection");
                *v = Value::table();
            }
            const int64_t bound = v->collectionBound;
            auto &el = v->tableForWrite();
            auto f = el.find(key);
            if (f == el.end()) {
                // A nested table's deleted element may be given a value again.
                if (bound != 0 && (key < 1 || (bound > 0 && key > bound)))
                    throw runtimeError(6532);
                if (bound != 0 && (bound > 0 || el.empty() || key > el.rbegin()->first))
                    throw runtimeError(6533);
                f = el.emplace(key, elem ? initialValue(*elem) : Value()).first;
            }
            v = &f->second;
            type = elem;
            p = close + 1;
            continue;
        }
        return v;
    }
}

Value Interp::valueOf(size_t from, size_t to, const PlsqlType *type)
{
    if (type && type->kind == PlsqlType::Boolean) {
        Value v;
        if (!storedCall(from, to, true, &v))
            v = evalBool(from, to);
        return constrained(std::move(v), type);
    }
    if (to == from + 1 && (t[from].kind == Token::Ident || t[from].kind == Token::QIdent ||
                           t[from].kind == Token::Bind)) {
        Value *src = nullptr;
        if (t[from].kind == Token::Bind) {
            auto f = binds.find(t[from].text);
            src = f == binds.end() ? nullptr : f->second;
        } else {
            src = variable(t[from].text);
        }
        if (src && src->kind == ValueKind::Table) {
            if (type && !type->composite())
                plsError(from, "PLS-00382: expression is of wrong type");
            return *src; // the elements are shared until written
        }
        // A cursor variable: the same cursor, open or not, under another name.
        if (src && src->kind == ValueKind::Cursor)
            return *src;
    }
    if (to == from + 1 && isKeyword(t[from], "NULL"))
        return constrained({}, type);
    // A number or text alone (a variable, a bind, a record's field) is
    // its own value: SQL would hand it back unchanged.
    {
        const Value *alone = nullptr;
        size_t end = from;
        if (tableAt(from))
            alone = readPath(from, to, end);
        else if (to == from + 1 && t[from].kind == Token::Bind)
            alone = (end = to, binds.count(t[from].text) ? binds.at(t[from].text) : nullptr);
        else if (to == from + 1 &&
                 (t[from].kind == Token::Ident || t[from].kind == Token::QIdent) &&
                 !booleanAt(from))
            alone = (end = to, variable(t[from].text));
        if (alone && end == to &&
            (alone->kind == ValueKind::Number || alone->kind == ValueKind::Text ||
             alone->kind == ValueKind::Null)) {
            Value v = *alone;
            v.blankPadded = false;
            return typedScalar(std::move(v), type);
        }
    }
    if (auto v = construct(from, to))
        return *v;
    Value v;
    if (!storedCall(from, to, true, &v)) {
        try {
            v = evalExpr(from, to);
        } catch (const OraError &e) {
            // A condition where a value of another type is wanted: the SQL
            // it ran as could take no condition there.
            if (e.extraRecords.empty() && e.code != 6550 && conditionAt(from, to))
                plsError(from, "PLS-00382: expression is of wrong type");
            throw;
        }
    }
    return typedScalar(std::move(v), type);
}

Value Interp::typedScalar(Value v, const PlsqlType *type)
{
    static const std::set<std::string> numeric{
        "NUMBER",      "INTEGER", "INT",      "FLOAT",         "DECIMAL",
        "DEC",         "NUMERIC", "REAL",     "SMALLINT",      "BINARY_INTEGER",
        "PLS_INTEGER", "NATURAL", "POSITIVE", "SIMPLE_INTEGER"};
    if (type && type->kind == PlsqlType::Scalar && v.kind == ValueKind::Text && type->scalar == "DATE") {
        // Text becomes a date through the session's NLS_DATE_FORMAT, failing
        // as TO_DATE does (ORA-01858, ORA-01861...) where it does not match.
        if (auto d = convertedNatively("vn_to_date", v))
            return constrained(std::move(*d), type);
        std::map<std::string, Value *> b{{"vn$d", &v}};
        std::vector<std::vector<Value>> rows;
        host.runSql("SELECT TO_DATE(:\"vn$d\") FROM dual", b, &rows, nullptr);
        return constrained(rows.empty() ? Value() : rows[0][0], type);
    }
    if (!type || type->kind != PlsqlType::Scalar || v.kind != ValueKind::Text ||
        !numeric.count(type->scalar))
        return constrained(std::move(v), type);
    std::map<std::string, Value *> b{{"vn$n", &v}};
    std::vector<std::vector<Value>> rows;
    std::optional<Value> n;
    try {
        n = convertedNatively("vn_to_number", v);
        if (!n)
            host.runSql("SELECT TO_NUMBER(:\"vn$n\") FROM dual", b, &rows, nullptr);
    } catch (const OraError &) {
        throw OraError(
            6502,
            "ORA-06502: PL/SQL: numeric or value error: character to number conversion error");
    }
    return constrained(n ? std::move(*n) : rows.empty() ? Value() : rows[0][0], type);
}

std::optional<Value> Interp::construct(size_t from, size_t to)
{
    if (t[from].kind != Token::Ident && t[from].kind != Token::QIdent)
        return std::nullopt;
    std::vector<std::string> name{t[from].text};
    size_t i = from + 1;
    while (i + 1 < to && isOperator(t[i], ".") &&
           (t[i + 1].kind == Token::Ident || t[i + 1].kind == Token::QIdent)) {
        name.push_back(t[i + 1].text);
        i += 2;
    }
    if (i >= to || !isOperator(t[i], "(") || closing(i) + 1 != to || variable(name[0]))
        return std::nullopt;
    PlsqlTypePtr type = resolver()(name);
    if (!type ||
        !(type->kind == PlsqlType::Varray || type->kind == PlsqlType::Nested || type->object))
        return std::nullopt;
    const auto args = arguments(i);
    if (type->object) {
        if (args.size() != type->fields.size())
            plsError(from, "PLS-00306: wrong number or types of arguments in call to '" +
                               name.back() + "'");
        Value r = initialValue(*type);
        for (size_t k = 0; k < args.size(); ++k)
            r.tableForWrite()[int64_t(k + 1)] =
                valueOf(args[k].first, args[k].second, type->fields[k].second.get());
        return r;
    }
    if (type->kind == PlsqlType::Varray && int64_t(args.size()) > type->limit)
        throw OraError(6532, "ORA-06532: Subscript outside of limit");
    std::map<int64_t, Value> el;
    for (size_t k = 0; k < args.size(); ++k)
        el[int64_t(k + 1)] = valueOf(args[k].first, args[k].second, type->element.get());
    Value r = Value::table(std::move(el));
    r.collectionBound = type->kind == PlsqlType::Varray ? type->limit : -1;
    return r;
}

Value Interp::evalBool(size_t from, size_t to)
{
    if (to == from + 1 && (isKeyword(t[from], "TRUE") || isKeyword(t[from], "FALSE")))
        return Value::number(isKeyword(t[from], "TRUE") ? "1" : "0");
    if (to == from + 1 && isKeyword(t[from], "NULL"))
        return {};
    if (auto v = evalNative(from, to, true))
        return v->isNull() ? Value() : Value::number(v->num.isZero() ? "0" : "1");
    if (auto lazy = lazyCondition(from, to))
        return *lazy;
    countSqlExpression();
    const ExpressionScope scope(*this);
    const TempsScope bound(*this);
    std::map<std::string, Value *> b;
    std::string c = sqlText(from, to, b);
    std::vector<std::vector<Value>> rows;
    host.runSql("SELECT CASE WHEN " + c + " THEN 1 WHEN NOT (" + c + ") THEN 0 END FROM dual", b,
                &rows, nullptr);
    return rows.empty() ? Value() : rows[0][0];
}

Value *Interp::findVariable(const std::string &n, bool package, bool *isReadOnly)
{
    if (isReadOnly)
        *isReadOnly = readOnly.count(n) > 0;
    if (package) {
        if (!packageVariables.count(n))
            return nullptr;
        std::map<std::string, Value> *where = packageState;
        if (!where && !scopes.empty())
            where = &scopes.front();
        if (!where)
            return nullptr;
        auto f = where->find(n);
        return f == where->end() ? nullptr : &f->second;
    }
    return variable(n);
}

bool Interp::isBoolean(const std::string &n) const
{
    auto ty = typeOfVariable(n);
    return ty && ty->kind == PlsqlType::Boolean;
}

void Interp::assign(const std::string &statementText)
{
    // The statement runs in a copy of the unit's scopes, whose values
    // come back when it succeeded.
    std::vector<Token> tokens = lex(statementText);
    std::map<std::string, Value *> none;
    Interp in(host, statementText, tokens, none);
    in.scopes = scopes;
    in.types = types;
    in.varTypes = varTypes;
    in.package = package;
    in.packageVariables = packageVariables;
    in.packageState = packageState;
    in.statement(true);
    if (in.cur().kind != Token::End)
        in.syntax(in.cur().text);
    scopes = std::move(in.scopes);
}

std::string Interp::textOf(const Value &v)
{
    if (v.kind == ValueKind::Number || v.kind == ValueKind::Text)
        return v.text;
    Value copy = v;
    std::map<std::string, Value *> b{{"V", &copy}};
    std::vector<std::vector<Value>> rows;
    host.runSql("SELECT TO_CHAR(:V) FROM dual", b, &rows, nullptr);
    return rows.empty() ? std::string() : rows[0][0].text;
}

} // namespace plsqlrun

namespace
{

// Tells the debugger, if any, that the unit runs, and that it ended however
// it ended.
class DebugScope
{
public:
    explicit DebugScope(Interp &in) : in_(in)
    {
        in_.debug = in_.host.debugHook();
        if (in_.debug)
            in_.debug->enter(in_);
    }
    ~DebugScope()
    {
        if (in_.debug)
            in_.debug->leave(in_);
    }
    DebugScope(const DebugScope &) = delete;
    DebugScope &operator=(const DebugScope &) = delete;

private:
    Interp &in_;
};

} // namespace

std::shared_ptr<Cursor> makeCursor(std::vector<ColumnInfo> cols,
                                   std::vector<std::vector<Value>> rows)
{
    return std::make_shared<RowsCursor>(std::move(cols), std::move(rows));
}

Value runSubprogram(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
                    size_t from, size_t end, std::map<std::string, Value> &params,
                    const SubprogramContext &context)
{
    // The body as a block: a DECLARE before its declarations.
    std::vector<Token> body;
    Token declare;
    declare.kind = Token::Ident;
    declare.text = "DECLARE";
    declare.pos = tokens[from].pos;
    body.push_back(declare);
    body.insert(body.end(), tokens.begin() + long(from), tokens.begin() + long(end));
    // The package's cursor declarations follow the body, past its end, in
    // a text that continues the unit's: declared before the body runs,
    // their queries' tokens are the unit's own.
    std::string all = text;
    std::vector<size_t> cursorsAt;
    for (const std::string &declaration : context.packageCursors) {
        all += "\n";
        const unsigned offset = unsigned(all.size());
        all += declaration;
        std::vector<Token> d = lex(declaration);
        d.pop_back();
        for (Token &k : d)
            k.pos += offset;
        cursorsAt.push_back(body.size() + 1); // the name after CURSOR
        body.insert(body.end(), d.begin(), d.end());
    }
    body.push_back(Token{});
    body.back().pos = unsigned(all.size());
    std::map<std::string, Value *> none;
    Interp in(host, all, body, none);
    in.package = context.package;
    in.packageOwner = context.owner;
    in.returnsBoolean = context.returnsBoolean;
    for (const auto &[name, typeText] : context.paramTypes) {
        try {
            std::vector<Token> tt = lex(typeText);
            size_t i = 0;
            if (PlsqlTypePtr type = parseTypeReference(tt, i, in.resolver())) {
                if (type->kind == PlsqlType::Scalar) {
                    auto formal = std::make_shared<PlsqlType>(*type);
                    formal->unsized = true;
                    type = formal;
                }
                in.varTypes[name] = type;
            }
        } catch (const OraError &) {
        }
    }
    in.scopes.push_back(params);
    // The subprogram's name qualifies its parameters and its declarations.
    if (!context.name.empty()) {
        in.blockLabels.emplace_back(context.name, 0);
        in.blockLabel = context.name;
    }
    in.debugProgram = context.program;
    in.readOnly = context.readOnly;
    in.packageVariables = context.packageVariables;
    in.packageState = context.packageState;
    in.packageExceptions = context.packageExceptions;
    for (size_t at : cursorsAt) {
        // Their open rows live in the package's state, not in a scope.
        in.p = at;
        in.scopes.emplace_back();
        in.cursorDeclaration();
        in.scopes.pop_back();
    }
    in.p = 0;
    DebugScope debugged(in);
    CallFrameScope frame(in, context.callStackName);
    Value result;
    try {
        try {
            try {
                in.block(true);
            } catch (const GotoSignal &g) {
                in.unreachableLabel(g);
            }
        } catch (const UnitCompileError &e) {
            throw OraError(e);
        }
        if (context.function) {
            // Past its last statement without a RETURN: at the END it reached.
            OraError e = oraError(6503);
            e.extraRecords.push_back("ORA-06512: at line " + std::to_string(in.lineOf(in.p > 0 ? in.p - 1 : 0)));
            throw e;
        }
    } catch (ReturnSignal &r) {
        result = r.value;
    }
    params = in.scopes.front();
    return result;
}

size_t nextStatementAt(const std::string &text, const std::vector<Token> &t, size_t from, size_t end)
{
    static const std::set<std::string> continuing{"AND", "OR", "NOT", "IS", "IN", "LIKE", "BETWEEN", "ESCAPE",
                                                  "WHEN", "THEN", "ELSE", "END", "MEMBER", "SUBMULTISET",
                                                  "MULTISET", "OF", "MOD", "REM"};
    int depth = 0;
    for (size_t k = from; k < end; ++k) {
        const Token &x = t[k];
        if (isOperator(x, "("))
            ++depth;
        else if (isOperator(x, ")"))
            --depth;
        if (depth != 0 || k == from || x.kind != Token::Ident || continuing.count(x.text))
            continue;
        const Token &before = t[k - 1];
        const bool operandEnds = before.kind == Token::Number || before.kind == Token::String ||
                                 before.kind == Token::QIdent || before.kind == Token::Bind ||
                                 isOperator(before, ")") ||
                                 (before.kind == Token::Ident && !continuing.count(before.text) &&
                                  before.text != "CASE" && before.text != "PRIOR");
        const size_t gap = before.pos + before.len;
        if (operandEnds && x.pos > gap && text.find('\n', gap) < x.pos)
            return k;
    }
    return end;
}

void runBlock(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
              std::map<std::string, Value *> &binds, const std::string &unit)
{
    if (unit == kAnonymousBlock)
        host.compileBlock(text, tokens);
    Interp in(host, text, tokens, binds);
    DebugScope debugged(in);
    CallFrameScope frame(in, unit);
    try {
        try {
            in.block(true);
        } catch (const GotoSignal &g) {
            in.unreachableLabel(g);
        }
        if (in.cur().kind != Token::End)
            in.syntax(in.cur().text);
    } catch (const UnitCompileError &e) {
        throw OraError(e);
    }
}

} // namespace vnsim
