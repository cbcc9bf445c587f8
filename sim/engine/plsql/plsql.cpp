#include "engine/plsql/plsql.h"

#include "engine/types/number.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <set>

namespace vnsim {

namespace {

class RowsCursor : public Cursor {
public:
    RowsCursor(std::vector<ColumnInfo> cols, std::vector<std::vector<Value>> rows)
        : cols_(std::move(cols)), rows_(std::move(rows))
    {
    }
    std::vector<ColumnInfo> describe() override { return cols_; }
    bool fetch(std::vector<Value> &row) override
    {
        if (closed_)
            throw oraError(1002);
        if (pos_ >= rows_.size()) {
            closed_ = true;
            return false;
        }
        row = rows_[pos_++];
        return true;
    }
    void close() override { closed_ = true; }
    uint64_t rowCount() const override { return pos_; }

private:
    std::vector<ColumnInfo> cols_;
    std::vector<std::vector<Value>> rows_;
    size_t pos_ = 0;
    bool closed_ = false;
};

// Control flow out of loops and blocks.
struct ExitLoop {};
// RETURN in a stored subprogram: unwinds to runSubprogram.
struct ReturnSignal {
    Value value;
};

struct Interp : DebugUnit {
    Interp(PlsqlHost &h, const std::string &source, const std::vector<Token> &tokens,
           std::map<std::string, Value *> &bound)
        : host(h), text(source), t(tokens), binds(bound)
    {
    }
    // Under a debugger: the hook, the unit as it names it, and the names
    // SET_VALUE may not change.
    DebugHook *debug = nullptr;
    DebugProgram debugProgram;
    std::set<std::string> readOnly, packageVariables;
    std::vector<unsigned> lineStarts; // offsets after each line feed, built on first use
    PlsqlHost &host;
    const std::string &text;
    const std::vector<Token> &t;
    std::map<std::string, Value *> &binds;
    std::vector<std::map<std::string, Value>> scopes;
    size_t p = 0;
    bool skipping = false; // parsing without executing
    std::map<std::string, PlsqlTypePtr> types;    // TYPE x IS ... of the block
    std::map<std::string, PlsqlTypePtr> varTypes; // declared variables' types, by name
    std::string package;                          // the package whose types are in scope
    std::string packageOwner;
    // Names of the package's own subprograms, called without its name.
    std::map<std::string, bool> packageMembers;
    bool packageMember(const std::string &name)
    {
        if (package.empty())
            return false;
        auto it = packageMembers.find(name);
        if (it == packageMembers.end())
            it = packageMembers.emplace(name, host.packageDeclares(packageOwner, package, name)).first;
        return it->second;
    }
    bool returnsBoolean = false;                  // a stored function returning BOOLEAN
    // CURSOR c [(parameters)] IS query: the query's tokens and the
    // parameters' names and default-value tokens.
    struct DeclaredCursor {
        struct Param {
            std::string name;
            size_t defFrom = 0, defTo = 0; // no default when equal
        };
        std::vector<Param> params;
        size_t from = 0, to = 0;
    };
    std::map<std::string, DeclaredCursor> cursors;
    std::deque<Value> temps;          // element values bound into SQL texts

    const Token &cur() const { return t[std::min(p, t.size() - 1)]; }
    const Token &peek(size_t k) const { return t[std::min(p + k, t.size() - 1)]; }
    bool isKw(const char *w, size_t k = 0) const { return isKeyword(peek(k), w); }
    bool isOp(const char *o, size_t k = 0) const { return isOperator(peek(k), o); }
    bool acceptKw(const char *w) { return acceptIf(t, p, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t, p, isOperator, o); }
    // Moves p to the next `op` outside parentheses (or to the end).
    void skipBalancedTo(const char *op)
    {
        p = scanTokens(t, p, t.size(),
                       [&](const Token &k, int depth) { return depth == 0 && isOperator(k, op); });
    }
    unsigned lineOf(size_t tok)
    {
        if (lineStarts.empty()) {
            lineStarts.push_back(0);
            for (unsigned i = 0; i < text.size(); ++i)
                if (text[i] == '\n')
                    lineStarts.push_back(i + 1);
        }
        unsigned pos = t[std::min(tok, t.size() - 1)].pos;
        return unsigned(std::upper_bound(lineStarts.begin(), lineStarts.end(), pos) - lineStarts.begin());
    }
    unsigned columnOf(size_t tok) const
    {
        unsigned pos = t[std::min(tok, t.size() - 1)].pos;
        size_t nl = text.rfind('\n', pos ? pos - 1 : 0);
        return unsigned(nl == std::string::npos || pos == 0 ? pos + 1 : pos - nl);
    }
    [[noreturn]] void syntax(const std::string &found)
    {
        OraError e = OraError(6550, "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                                        std::to_string(columnOf(p)) + ":\nPLS-00103: Encountered the symbol \"" +
                                        found + "\"",
                              t[std::min(p, t.size() - 1)].pos);
        throw e;
    }
    void expectKw(const char *w)
    {
        if (!acceptKw(w))
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    }
    void expectOp(const char *o)
    {
        if (!acceptOp(o))
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    }

    Value *variable(const std::string &n)
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            auto f = it->find(n);
            if (f != it->end())
                return &f->second;
        }
        return nullptr;
    }

    // The index-by table token i names (a bind or a variable), if any.
    Value *tableAt(size_t i)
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
    // The token ranges of the comma-separated items inside the '(' at
    // token open and its ')'.
    std::vector<std::pair<size_t, size_t>> arguments(size_t open) const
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
    // The ')' closing the '(' at token open.
    size_t closing(size_t open) const
    {
        size_t i = scanTokens(t, open, t.size(), [](const Token &k, int depth) {
            return depth == 1 && isOperator(k, ")");
        });
        return std::min(i, t.size() - 1);
    }
    // A table key: an integer; NULL is refused as Oracle does.
    int64_t keyOf(size_t from, size_t to)
    {
        // A literal or a variable (a loop index) needs no trip through SQL.
        if (to == from + 1 && t[from].kind == Token::Number)
            return Decimal::parse(t[from].text).round(0).toInt64();
        if (to == from + 1 && t[from].kind == Token::Ident)
            if (Value *x = variable(t[from].text); x && x->kind == ValueKind::Number)
                return Decimal::parse(x->text).round(0).toInt64();
        Value v = evalExpr(from, to);
        if (v.isNull())
            throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: NULL index table key value");
        return Decimal::parse(v.text).round(0).toInt64();
    }
    static Value keyValue(const std::map<int64_t, Value> &m, std::map<int64_t, Value>::const_iterator it)
    {
        return it == m.end() ? Value() : Value::number(std::to_string(it->first));
    }
    // A table method at token i (the table's token): COUNT, FIRST, LAST,
    // EXISTS(k), NEXT(k), PRIOR(k). Sets *end past it and returns the SQL
    // text standing for its value.
    bool tableMethod(size_t i, size_t to, const Value &tab, size_t &end, Value &out, bool &isCond)
    {
        if (!(i + 2 < to && t[i + 1].kind == Token::Op && t[i + 1].text == "." &&
              t[i + 2].kind == Token::Ident))
            return false;
        const std::string &m = t[i + 2].text;
        const auto &el = tab.tableElements();
        isCond = false;
        if (m == "COUNT" || m == "FIRST" || m == "LAST") {
            end = i + 3;
            if (m == "COUNT")
                out = Value::number(std::to_string(el.size()));
            else if (el.empty())
                out = Value();
            else
                out = Value::number(std::to_string(m == "FIRST" ? el.begin()->first : el.rbegin()->first));
            return true;
        }
        if ((m == "EXISTS" || m == "NEXT" || m == "PRIOR") && i + 3 < to && t[i + 3].kind == Token::Op &&
            t[i + 3].text == "(") {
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

    // The value a path names for reading: from the record or collection at
    // token i through fields (.f) and elements ((k)); end is left after it.
    const Value *readPath(size_t i, size_t to, size_t &end)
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
            if (!v->fields && isOperator(t[k], "(")) {
                size_t close = closing(k);
                int64_t key = keyOf(k + 1, close);
                const auto &el = v->tableElements();
                auto e = el.find(key);
                if (e == el.end()) {
                    if (v->collectionBound != 0)
                        throw OraError(6533, "ORA-06533: Subscript beyond count");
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

    // SQL text of tokens [from, to) with local variables turned into binds.
    std::string sqlText(size_t from, size_t to, std::map<std::string, Value *> &b)
    {
        std::string s;
        const std::vector<bool> columns = columnTargets(t, from, to);
        for (size_t i = from; i < to && t[i].kind != Token::End; ++i) {
            const Token &k = t[i];
            if (i - from < columns.size() && columns[i - from]) {
                if (!s.empty())
                    s += " ";
                s += text.substr(k.pos, k.len);
                continue;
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
                    temps.push_back(std::move(val));
                    std::string name = "vn$e" + std::to_string(temps.size());
                    b[name] = &temps.back();
                    s += ":\"" + name + "\"";
                }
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
                s += isKeyword(tokenAt(t, i + 1), "IS") ? ":\"" + name + "\"" : "(:\"" + name + "\" = 1)";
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
                    temps.push_back(*v);
                    std::string name = "vn$e" + std::to_string(temps.size());
                    b[name] = &temps.back();
                    if (!s.empty())
                        s += " ";
                    s += ":\"" + name + "\"";
                    i = end - 1;
                    continue;
                }
            }
            bool qualified = (i > from && t[i - 1].kind == Token::Op && t[i - 1].text == ".") ||
                             (i + 1 < to && t[i + 1].kind == Token::Op && t[i + 1].text == ".");
            if (!s.empty())
                s += " ";
            if ((k.kind == Token::Ident || k.kind == Token::QIdent) && !qualified) {
                if (Value *v = variable(k.text)) {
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

    size_t findEndOfStatement()
    {
        size_t i = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
            return depth <= 0 && isOperator(k, ";");
        });
        if (isOperator(tokenAt(t, i), ";"))
            return i;
        syntax("end-of-file");
    }

    // Passes the rest of the statement and its ';'; returns where the ';' stands.
    size_t passStatement()
    {
        size_t end = findEndOfStatement();
        p = end;
        expectOp(";");
        return end;
    }

    Value evalExpr(size_t from, size_t to)
    {
        std::map<std::string, Value *> b;
        std::string sql = "SELECT " + sqlText(from, to, b) + " FROM dual";
        std::vector<std::vector<Value>> rows;
        host.runSql(sql, b, &rows, nullptr);
        return rows.empty() ? Value() : rows[0][0];
    }

    bool evalCond(size_t from, size_t to)
    {
        std::map<std::string, Value *> b;
        std::string sql = "SELECT CASE WHEN " + sqlText(from, to, b) + " THEN 1 ELSE 0 END FROM dual";
        std::vector<std::vector<Value>> rows;
        host.runSql(sql, b, &rows, nullptr);
        return !rows.empty() && rows[0][0].text == "1";
    }

    // Tokens up to (not including) one of the keywords at depth 0.
    size_t scanTo(const std::vector<const char *> &stops)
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

    // lo .. hi of a FOR or FORALL, the upper bound ending before one of
    // `stops`: where each bound's tokens start and end; p is left at the stop.
    struct Bounds {
        size_t lo, loEnd, hi, hiEnd;
    };
    Bounds bounds(const std::vector<const char *> &stops)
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

    // Tokens [i, ...) naming a supplied package's variable as
    // [SYS.]PACKAGE.NAME, not a local variable's field and not a call; end is
    // left after the name.
    Value *suppliedVariable(size_t i, size_t to, size_t &end, bool *constant)
    {
        if (t[i].kind != Token::Ident || variable(t[i].text))
            return nullptr;
        std::vector<std::string> name{t[i].text};
        size_t k = i + 1;
        while (k + 1 < to && name.size() < 3 && isOperator(t[k], ".") && t[k + 1].kind == Token::Ident) {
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

    Value *target(const std::string &kind)
    {
        {
            size_t end = p;
            bool constant = false;
            if (Value *v = suppliedVariable(p, t.size(), end, &constant)) {
                if (constant)
                    plsError(p, "PLS-00363: expression '" + t[end - 1].text + "' cannot be used as an assignment target");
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
            if (!v) {
                OraError e(6550, "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                                     std::to_string(columnOf(p)) + ":\nPLS-00201: identifier '" + cur().text +
                                     "' must be declared",
                           cur().pos);
                throw e;
            }
            ++p;
            return v;
        }
        syntax(cur().text);
    }

    PlsqlTypeResolver resolver()
    {
        return [this](const std::vector<std::string> &n) -> PlsqlTypePtr {
            if (n.size() == 1)
                if (auto f = types.find(n[0]); f != types.end())
                    return f->second;
            return host.namedType(n, package);
        };
    }
    [[noreturn]] void plsError(size_t tok, const std::string &msg)
    {
        throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(tok)) + ", column " +
                                 std::to_string(columnOf(tok)) + ":\n" + msg,
                       t[std::min(tok, t.size() - 1)].pos);
    }
    PlsqlTypePtr typeOfVariable(const std::string &n) const
    {
        auto f = varTypes.find(n);
        return f == varTypes.end() ? nullptr : f->second;
    }
    // Token i is a BOOLEAN variable standing alone (not a column or a field).
    bool booleanAt(size_t i)
    {
        const Token &k = t[std::min(i, t.size() - 1)];
        if (k.kind != Token::Ident && k.kind != Token::QIdent)
            return false;
        if ((i > 0 && isOperator(t[i - 1], ".")) || isOperator(tokenAt(t, i + 1), "."))
            return false;
        auto ty = typeOfVariable(k.text);
        return ty && ty->kind == PlsqlType::Boolean && variable(k.text);
    }

    // The path at p for writing: a variable or bind, then fields (.f) and
    // elements ((k)); p is left after it. An index-by table's missing
    // element is made; a VARRAY's or nested table's must exist. type: the
    // path's declared type, when known.
    Value *writePath(PlsqlTypePtr &type)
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
                    if (bound != 0)
                        throw OraError(6533, "ORA-06533: Subscript beyond count");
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

    void declarations()
    {
        while (!isKw("BEGIN") && cur().kind != Token::End) {
            if (isKw("TYPE") || isKw("SUBTYPE")) {
                size_t at = p;
                ++p;
                std::string n = cur().text;
                ++p;
                if (!acceptKw("IS"))
                    expectKw("AS");
                size_t i = p;
                try {
                    types[n] = parseTypeDefinition(t, i, resolver());
                } catch (const OraError &e) {
                    if (e.message.rfind("PLS-", 0) == 0)
                        plsError(at, e.message);
                    throw;
                }
                p = i;
                p = findEndOfStatement(); // RANGE, NOT NULL of a subtype
                expectOp(";");
                continue;
            }
            if (acceptKw("CURSOR")) {
                cursorDeclaration();
                continue;
            }
            if (isKw("PROCEDURE") || isKw("FUNCTION") || isKw("PRAGMA"))
                throw oraError(3001);
            std::string n = cur().text;
            ++p;
            if (acceptKw("CONSTANT"))
                readOnly.insert(n);
            if (acceptKw("EXCEPTION")) {
                expectOp(";");
                continue;
            }
            // The type; one that is not found is taken as a scalar.
            size_t typeAt = p;
            PlsqlTypePtr type;
            {
                size_t i = p;
                try {
                    type = parseTypeReference(t, i, resolver());
                } catch (const OraError &) {
                }
            }
            // Then to ':=', DEFAULT or ';'.
            while (!isOp(":=") && !isKw("DEFAULT") && !isOp(";") && cur().kind != Token::End) {
                ++p;
            }
            // A LOB variable keeps its kind, which DBMS_LOB.CREATETEMPORARY
            // needs, and holds a temporary LOB when it starts with a value.
            const bool lob = p == typeAt + 1 && (isKeyword(t[typeAt], "BLOB") || isKeyword(t[typeAt], "CLOB") ||
                                                 isKeyword(t[typeAt], "NCLOB"));
            Value init = type ? initialValue(*type) : Value();
            if (acceptOp(":=") || acceptKw("DEFAULT")) {
                size_t from = p;
                size_t end = findEndOfStatement();
                init = valueOf(from, end, type.get());
                p = end;
            }
            if (lob) {
                LobKind kind = t[typeAt].text == "BLOB" ? LobKind::Blob
                               : t[typeAt].text == "NCLOB" ? LobKind::NClob
                                                          : LobKind::Clob;
                if (init.kind == ValueKind::Text || init.kind == ValueKind::Raw) {
                    Value v;
                    v.kind = ValueKind::Lob;
                    v.lob.temporary = init.text;
                    init = v;
                }
                if (init.kind == ValueKind::Null || (init.kind == ValueKind::Lob && init.lob.row == 0))
                    init.lob.kind = kind;
            }
            expectOp(";");
            scopes.back()[n] = init;
            if (type)
                varTypes[n] = type;
            else
                varTypes.erase(n);
        }
    }

    // The value of tokens [from, to) for a target of `type` (null: not
    // known): a BOOLEAN condition, a collection or record constructor, a
    // whole record or collection copied, a stored function's result, or an
    // expression.
    Value valueOf(size_t from, size_t to, const PlsqlType *type)
    {
        if (type && type->kind == PlsqlType::Boolean) {
            Value v;
            if (storedCall(from, to, true, &v))
                return v;
            return evalBool(from, to);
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
        }
        if (to == from + 1 && isKeyword(t[from], "NULL"))
            return {};
        // A number or text alone (a variable, a bind, a record's field) is
        // its own value: SQL would hand it back unchanged.
        {
            const Value *alone = nullptr;
            size_t end = from;
            if (tableAt(from))
                alone = readPath(from, to, end);
            else if (to == from + 1 && t[from].kind == Token::Bind)
                alone = (end = to, binds.count(t[from].text) ? binds.at(t[from].text) : nullptr);
            else if (to == from + 1 && (t[from].kind == Token::Ident || t[from].kind == Token::QIdent) &&
                     !booleanAt(from))
                alone = (end = to, variable(t[from].text));
            if (alone && end == to &&
                (alone->kind == ValueKind::Number || alone->kind == ValueKind::Text || alone->kind == ValueKind::Null)) {
                Value v = *alone;
                v.blankPadded = false;
                return typedScalar(std::move(v), type);
            }
        }
        if (auto v = construct(from, to))
            return *v;
        Value v;
        if (!storedCall(from, to, true, &v))
            v = evalExpr(from, to);
        return typedScalar(std::move(v), type);
    }

    // Text assigned to a numeric variable becomes a number, as Oracle
    // converts it (ORA-06502 when it is none): the variable then takes part
    // in overload resolution and arithmetic as a number.
    Value typedScalar(Value v, const PlsqlType *type)
    {
        static const std::set<std::string> numeric{"NUMBER", "INTEGER", "INT", "FLOAT", "DECIMAL", "DEC",
                                                   "NUMERIC", "REAL", "SMALLINT", "BINARY_INTEGER",
                                                   "PLS_INTEGER", "NATURAL", "POSITIVE", "SIMPLE_INTEGER"};
        if (!type || type->kind != PlsqlType::Scalar || v.kind != ValueKind::Text || !numeric.count(type->scalar))
            return v;
        std::map<std::string, Value *> b{{"vn$n", &v}};
        std::vector<std::vector<Value>> rows;
        try {
            host.runSql("SELECT TO_NUMBER(:\"vn$n\") FROM dual", b, &rows, nullptr);
        } catch (const OraError &) {
            throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error: character to number conversion error");
        }
        return rows.empty() ? Value() : rows[0][0];
    }

    // name(args) where name is a VARRAY, nested table or object type: the
    // constructed value; nullopt when the tokens are no constructor.
    std::optional<Value> construct(size_t from, size_t to)
    {
        if (t[from].kind != Token::Ident && t[from].kind != Token::QIdent)
            return std::nullopt;
        std::vector<std::string> name{t[from].text};
        size_t i = from + 1;
        while (i + 1 < to && isOperator(t[i], ".") && (t[i + 1].kind == Token::Ident || t[i + 1].kind == Token::QIdent)) {
            name.push_back(t[i + 1].text);
            i += 2;
        }
        if (i >= to || !isOperator(t[i], "(") || closing(i) + 1 != to || variable(name[0]))
            return std::nullopt;
        PlsqlTypePtr type = resolver()(name);
        if (!type || !(type->kind == PlsqlType::Varray || type->kind == PlsqlType::Nested || type->object))
            return std::nullopt;
        const auto args = arguments(i);
        if (type->object) {
            if (args.size() != type->fields.size())
                plsError(from, "PLS-00306: wrong number or types of arguments in call to '" + name.back() + "'");
            Value r = initialValue(*type);
            for (size_t k = 0; k < args.size(); ++k)
                r.tableForWrite()[int64_t(k + 1)] = valueOf(args[k].first, args[k].second, type->fields[k].second.get());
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

    // A BOOLEAN: 1, 0 or NULL.
    Value evalBool(size_t from, size_t to)
    {
        if (to == from + 1 && (isKeyword(t[from], "TRUE") || isKeyword(t[from], "FALSE")))
            return Value::number(isKeyword(t[from], "TRUE") ? "1" : "0");
        if (to == from + 1 && isKeyword(t[from], "NULL"))
            return {};
        std::map<std::string, Value *> b;
        std::string c = sqlText(from, to, b);
        std::vector<std::vector<Value>> rows;
        host.runSql("SELECT CASE WHEN " + c + " THEN 1 WHEN NOT (" + c + ") THEN 0 END FROM dual", b, &rows, nullptr);
        return rows.empty() ? Value() : rows[0][0];
    }

    // CURSOR name [(p [IN] type [:= | DEFAULT expr], ...)] [RETURN type] IS query;
    void cursorDeclaration()
    {
        std::string n = cur().text;
        ++p;
        DeclaredCursor c;
        if (acceptOp("(")) {
            do {
                DeclaredCursor::Param prm;
                prm.name = cur().text;
                ++p;
                while (!isOp(",") && !isOp(")") && !isOp(":=") && !isKw("DEFAULT") && cur().kind != Token::End)
                    ++p;
                if (acceptOp(":=") || acceptKw("DEFAULT")) {
                    prm.defFrom = p;
                    p = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
                        return depth == 0 && (isOperator(k, ",") || isOperator(k, ")"));
                    });
                    prm.defTo = p;
                }
                c.params.push_back(prm);
            } while (acceptOp(","));
            expectOp(")");
        }
        if (acceptKw("RETURN"))
            while (!isKw("IS") && cur().kind != Token::End)
                ++p;
        expectKw("IS");
        c.from = p;
        c.to = passStatement();
        cursors[n] = c;
    }

    // Executes statements until one of the stop keywords.
    void statements(const std::vector<const char *> &stops, bool exec)
    {
        while (cur().kind != Token::End) {
            for (const char *s : stops)
                if (isKw(s))
                    return;
            statement(exec);
        }
    }

    void block(bool exec)
    {
        scopes.emplace_back();
        if (acceptKw("DECLARE")) {
            if (exec)
                declarations();
            else
                while (!isKw("BEGIN") && cur().kind != Token::End)
                    ++p;
        }
        expectKw("BEGIN");
        size_t bodyStart = p;
        if (isKw("END") || isKw("EXCEPTION"))
            syntax(cur().text); // a block needs at least one statement
        (void)bodyStart;
        try {
            statements({"EXCEPTION", "END"}, exec);
        } catch (const OraError &e) {
            p = handlerSection(bodyStart);
            if (!acceptKw("EXCEPTION"))
                throw;
            if (!handle(e))
                throw;
            expectKw("END");
            if (cur().kind == Token::Ident)
                ++p;
            acceptOp(";");
            scopes.pop_back();
            return;
        }
        if (acceptKw("EXCEPTION")) {
            // No error: skip the handlers.
            while (acceptKw("WHEN")) {
                while (!isKw("THEN") && cur().kind != Token::End)
                    ++p;
                expectKw("THEN");
                statements({"WHEN", "END"}, false);
            }
        }
        expectKw("END");
        if (cur().kind == Token::Ident)
            ++p;
        acceptOp(";");
        scopes.pop_back();
    }

    // The EXCEPTION (or END) that closes the block whose body starts at `from`.
    size_t handlerSection(size_t from) const
    {
        int depth = 0;
        for (size_t i = from; i < t.size() && t[i].kind != Token::End; ++i) {
            if (t[i].kind != Token::Ident)
                continue;
            const std::string &w = t[i].text;
            if (w == "BEGIN" || w == "CASE")
                ++depth;
            else if (w == "END") {
                const Token &n = t[std::min(i + 1, t.size() - 1)];
                if (n.kind == Token::Ident && (n.text == "IF" || n.text == "LOOP")) {
                    ++i;
                    continue;
                }
                if (depth == 0)
                    return i;
                --depth;
            } else if (w == "EXCEPTION" && depth == 0)
                return i;
        }
        return t.size() - 1;
    }

    void skipTo(const std::vector<const char *> &stops)
    {
        // Skip statements without executing from the current position.
        statements(stops, false);
    }

    bool handle(const OraError &e)
    {
        // A run the debugger aborted ends whatever its handlers say.
        if (e.code == 6543)
            return false;
        static const std::map<std::string, int> named = {
            {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422}, {"DUP_VAL_ON_INDEX", 1},
            {"ZERO_DIVIDE", 1476},   {"VALUE_ERROR", 6502},   {"INVALID_NUMBER", 1722}};
        bool handled = false;
        while (acceptKw("WHEN")) {
            bool match = false;
            do {
                std::string n = cur().text;
                ++p;
                if (n == "OTHERS")
                    match = true;
                else if (named.count(n) && named.at(n) == e.code)
                    match = true;
            } while (acceptKw("OR"));
            expectKw("THEN");
            bool run = match && !handled;
            // SQLCODE and SQLERRM describe the error being handled.
            scopes.emplace_back();
            scopes.back()["SQLCODE"] = Value::number(std::to_string(e.code >= 20000 && e.code <= 20999 ? -e.code
                                                                      : e.code == 1403 ? 100 : -e.code));
            scopes.back()["SQLERRM"] = Value::fromText(e.message);
            statements({"WHEN", "END"}, run);
            scopes.pop_back();
            handled = handled || match;
        }
        return handled;
    }

    void statement(bool exec)
    {
        size_t start = p;
        if (exec && debug)
            debug->line(*this, lineOf(start));
        try {
            statementBody(exec);
        } catch (OraError &e) {
            // Errors raised while running PL/SQL name the line they came from.
            bool hasLine = false;
            for (const std::string &r : e.extraRecords)
                hasLine = hasLine || r.rfind("ORA-06512: at line", 0) == 0; // a stored unit's line adds ours
            if (exec && e.code != 6550 && !hasLine)
                e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(start)));
            throw;
        }
    }

    void statementBody(bool exec)
    {
        size_t start = p;
        if (isKw("BEGIN") || isKw("DECLARE")) {
            block(exec);
            return;
        }
        if (acceptKw("RETURN")) {
            size_t from = p;
            size_t end = passStatement();
            if (exec)
                throw ReturnSignal{end == from         ? Value()
                                   : returnsBoolean ? evalBool(from, end)
                                                    : valueOf(from, end, nullptr)};
            return;
        }
        if (acceptKw("NULL")) {
            expectOp(";");
            return;
        }
        if (acceptKw("IF")) {
            bool done = false;
            for (;;) {
                size_t condFrom = p;
                size_t condTo = scanTo({"THEN"});
                p = condTo;
                expectKw("THEN");
                bool take = exec && !done && evalCond(condFrom, condTo);
                statements({"ELSIF", "ELSE", "END"}, take);
                done = done || take;
                if (acceptKw("ELSIF"))
                    continue;
                if (acceptKw("ELSE"))
                    statements({"END"}, exec && !done);
                break;
            }
            expectKw("END");
            expectKw("IF");
            expectOp(";");
            return;
        }
        if (isKw("LOOP") || isKw("WHILE") || isKw("FOR")) {
            loop(exec);
            return;
        }
        if (acceptKw("EXIT")) {
            bool leave = true;
            if (acceptKw("WHEN")) {
                size_t from = p;
                size_t end = findEndOfStatement();
                leave = exec && evalCond(from, end);
                p = end;
            }
            expectOp(";");
            if (exec && leave)
                throw ExitLoop{};
            return;
        }
        if (acceptKw("RAISE")) {
            std::string n = cur().kind == Token::Ident ? cur().text : "";
            if (!n.empty())
                ++p;
            expectOp(";");
            if (!exec)
                return;
            static const std::map<std::string, int> named = {
                {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422}, {"DUP_VAL_ON_INDEX", 1},
                {"ZERO_DIVIDE", 1476},   {"VALUE_ERROR", 6502},   {"INVALID_NUMBER", 1722}};
            if (named.count(n))
                throw oraError(named.at(n));
            throw OraError(6510, "ORA-06510: PL/SQL: unhandled user-defined exception");
        }
        if ((isKw("DBMS_OUTPUT") && isOp(".", 1)) ||
            (isKw("SYS") && isOp(".", 1) && isKw("DBMS_OUTPUT", 2) && isOp(".", 3))) {
            if (isKw("SYS"))
                p += 2;
            dbmsOutput(exec);
            return;
        }
        if (isKw("RAISE_APPLICATION_ERROR")) {
            ++p;
            expectOp("(");
            size_t from = p;
            skipBalancedTo(",");
            size_t mid = p;
            expectOp(",");
            size_t mfrom = p;
            size_t end = passStatement();
            // The closing parenthesis belongs to the call.
            size_t mto = end - 1;
            if (!exec)
                return;
            Value code = evalExpr(from, mid);
            Value msg = evalExpr(mfrom, mto);
            int c = int(-Decimal::parse(code.text).toInt64());
            if (c < 20000 || c > 20999)
                throw OraError(21000, "ORA-21000: error number argument to raise_application_error of " +
                                          code.text + " is out of range");
            char buf[16];
            std::snprintf(buf, sizeof buf, "ORA-%05d: ", c);
            OraError e(c, buf + msg.text);
            e.extraRecords.push_back("ORA-06512: at line " + std::to_string(lineOf(start)));
            throw e;
        }
        if (isKw("OPEN")) {
            ++p;
            Value *cursorTarget = target("cursor");
            expectKw("FOR");
            size_t from = p;
            size_t end = passStatement();
            if (!exec)
                return;
            std::map<std::string, Value *> b;
            std::string sql = sqlText(from, end, b);
            std::vector<std::vector<Value>> rows;
            std::vector<ColumnInfo> cols;
            host.runSql(sql, b, &rows, &cols);
            Value v;
            v.kind = ValueKind::Cursor;
            v.cursor = makeCursor(cols, std::move(rows));
            *cursorTarget = v;
            return;
        }
        if (isKw("SELECT")) {
            size_t end = findEndOfStatement();
            size_t into = scanTokens(t, p, end, [](const Token &k, int depth) {
                return depth == 0 && isKeyword(k, "INTO");
            });
            if (into == end)
                throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(start)) +
                                         ", column " + std::to_string(columnOf(start)) +
                                         ":\nPLS-00428: an INTO clause is expected in this SELECT statement",
                               t[start].pos);
            p = into + 1;
            std::vector<Value *> targets;
            do
                targets.push_back(exec ? target("into") : (++p, nullptr));
            while (acceptOp(","));
            size_t rest = p;
            p = end;
            expectOp(";");
            if (!exec)
                return;
            std::map<std::string, Value *> b;
            std::string sql = sqlText(start, into, b) + " " + sqlText(rest, end, b);
            std::vector<std::vector<Value>> rows;
            host.runSql(sql, b, &rows, nullptr);
            if (rows.empty())
                throw oraError(1403);
            if (rows.size() > 1)
                throw oraError(1422);
            if (rows[0].size() != targets.size())
                throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(start)) +
                                         ":\nPLS-00394: wrong number of values in the INTO list of a FETCH statement");
            for (size_t i = 0; i < targets.size(); ++i)
                *targets[i] = rows[0][i];
            return;
        }
        if (isKw("INSERT") || isKw("UPDATE") || isKw("DELETE") || isKw("COMMIT") ||
            isKw("ROLLBACK") || isKw("SAVEPOINT") || isKw("MERGE")) {
            size_t end = passStatement();
            if (!exec)
                return;
            std::map<std::string, Value *> b;
            std::string sql = sqlText(start, end, b);
            host.runSql(sql, b, nullptr, nullptr);
            return;
        }
        const bool named = cur().kind == Token::Bind || cur().kind == Token::Ident || cur().kind == Token::QIdent;
        // Assignment: target[.field | (key)]... := expr;
        if (named) {
            size_t q = p + 1;
            for (;;) {
                if (isOperator(tokenAt(t, q), ".") &&
                    (tokenAt(t, q + 1).kind == Token::Ident || tokenAt(t, q + 1).kind == Token::QIdent))
                    q += 2;
                else if (isOperator(tokenAt(t, q), "("))
                    q = closing(q) + 1;
                else
                    break;
            }
            if (isOperator(tokenAt(t, q), ":=")) {
                if (!exec) {
                    p = q + 1;
                    passStatement();
                    return;
                }
                PlsqlTypePtr type;
                Value *dst = writePath(type);
                expectOp(":=");
                size_t from = p;
                size_t end = passStatement();
                Value v = valueOf(from, end, type.get());
                if (v.kind == ValueKind::Table && !type && dst->kind != ValueKind::Table)
                    plsError(start, "PLS-00382: expression is of wrong type");
                *dst = std::move(v);
                return;
            }
        }
        // coll.EXTEND [(n)], coll.TRIM [(n)] of a VARRAY or nested table.
        if (named && isOp(".", 1) && (isKw("EXTEND", 2) || isKw("TRIM", 2)) && !isOp(":=", 3) &&
            (cur().kind == Token::Bind || variable(cur().text))) {
            const bool extend = isKw("EXTEND", 2);
            PlsqlTypePtr type = cur().kind == Token::Bind ? nullptr : typeOfVariable(cur().text);
            Value *coll = exec ? target("extend") : (++p, nullptr);
            p = start + 3;
            size_t nFrom = 0, nTo = 0;
            if (isOp("(")) {
                nFrom = p + 1;
                nTo = closing(p);
                p = nTo + 1;
            }
            expectOp(";");
            if (!exec)
                return;
            if (coll->kind != ValueKind::Table)
                throw OraError(6531, "ORA-06531: Reference to uninitialized collection");
            int64_t n = nTo > nFrom ? keyOf(nFrom, nTo) : 1;
            const int64_t bound = coll->collectionBound;
            auto &el = coll->tableForWrite();
            if (extend) {
                if (bound > 0 && int64_t(el.size()) + n > bound)
                    throw OraError(6532, "ORA-06532: Subscript outside of limit");
                int64_t last = el.empty() ? 0 : el.rbegin()->first;
                for (int64_t k = 1; k <= n; ++k)
                    el[last + k] = type && type->element ? initialValue(*type->element) : Value();
            } else {
                if (n > int64_t(el.size()))
                    throw OraError(6533, "ORA-06533: Subscript beyond count");
                for (int64_t k = 0; k < n; ++k)
                    el.erase(std::prev(el.end()));
            }
            return;
        }
        // tab.DELETE, tab.DELETE(k), tab.DELETE(k1, k2)
        if (named && isOp(".", 1) && isKw("DELETE", 2)) {
            Value *tab = exec ? target("delete") : (++p, nullptr);
            p = start + 3;
            std::vector<std::pair<size_t, size_t>> args;
            if (isOp("(")) {
                size_t close = closing(p);
                size_t from = p + 1;
                int depth = 0;
                for (size_t i = from; i < close; ++i) {
                    if (t[i].kind == Token::Op && t[i].text == "(")
                        ++depth;
                    else if (t[i].kind == Token::Op && t[i].text == ")")
                        --depth;
                    else if (depth == 0 && t[i].kind == Token::Op && t[i].text == ",") {
                        args.emplace_back(from, i);
                        from = i + 1;
                    }
                }
                args.emplace_back(from, close);
                p = close + 1;
            }
            expectOp(";");
            if (!exec)
                return;
            if (tab->kind != ValueKind::Table)
                throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(start)) + ", column " +
                                         std::to_string(columnOf(start)) + ":\nPLS-00302: component 'DELETE' must be declared",
                               t[start].pos);
            auto &el = tab->tableForWrite();
            if (args.empty())
                el.clear();
            else if (args.size() == 1)
                el.erase(keyOf(args[0].first, args[0].second));
            else {
                int64_t a = keyOf(args[0].first, args[0].second), z = keyOf(args[1].first, args[1].second);
                if (a <= z)
                    el.erase(el.lower_bound(a), el.upper_bound(z));
            }
            return;
        }
        if (isKw("FORALL")) {
            forall(exec);
            return;
        }
        if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && exec) {
            size_t end = findEndOfStatement();
            if (storedCall(p, end, false, nullptr)) {
                p = end + 1;
                return;
            }
        }
        if (cur().kind == Token::Ident || cur().kind == Token::QIdent) {
            // A procedure call we do not have.
            OraError e(6550, "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                                 std::to_string(columnOf(p)) + ":\nPLS-00201: identifier '" + cur().text +
                                 "' must be declared",
                       cur().pos);
            if (!exec) {
                p = findEndOfStatement() + 1;
                return;
            }
            throw e;
        }
        syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
    }

    // A call of a stored procedure or function when tokens [from, end) are
    // exactly "name[.name[.name]] [(arguments)]" and the host has the unit.
    bool storedCall(size_t from, size_t end, bool function, Value *result)
    {
        auto isName = [&](size_t k) { return t[k].kind == Token::Ident || t[k].kind == Token::QIdent; };
        auto isOpAt = [&](size_t k, const char *o) { return t[k].kind == Token::Op && t[k].text == o; };
        size_t i = from;
        if (!isName(i) || variable(t[i].text))
            return false;
        std::vector<std::string> name{t[i++].text};
        while (i + 1 < end && isOpAt(i, ".") && isName(i + 1)) {
            name.push_back(t[i + 1].text);
            i += 2;
        }
        // Inside a package its own subprograms (the private ones too) come
        // before the schema's.
        if (!host.hasStored(name) && !(!package.empty() && name.size() == 1 && host.hasStored({package, name[0]})))
            return false;
        std::vector<PlsqlHost::CallArg> args;
        if (i < end && isOpAt(i, "(")) {
            int depth = 0;
            size_t argFrom = i + 1;
            for (size_t k = i; k < end; ++k) {
                if (isOpAt(k, "("))
                    ++depth;
                bool close = isOpAt(k, ")");
                if ((close || isOpAt(k, ",")) && depth == 1) {
                    if (k > argFrom) {
                        PlsqlHost::CallArg a;
                        size_t s = argFrom;
                        if (k - s > 2 && isName(s) && isOpAt(s + 1, "=>")) {
                            a.name = t[s].text;
                            s += 2;
                        }
                        if (k - s == 1 && t[s].kind == Token::Bind) {
                            auto f = binds.find(t[s].text);
                            a.target = f == binds.end() ? nullptr : f->second;
                        } else if (k - s == 1 && isName(s)) {
                            a.target = variable(t[s].text);
                        }
                        if (a.target)
                            a.value = *a.target;
                        else if (k - s == 1 && isName(s) && (t[s].text == "TRUE" || t[s].text == "FALSE"))
                            a.value = Value::number(t[s].text == "TRUE" ? "1" : "0");
                        else if (k - s == 3 && t[s].text == "DBMS_STATS" && t[s + 2].text.rfind("AUTO_", 0) == 0)
                            a.value = Value::fromText("AUTO"); // AUTO_SAMPLE_SIZE, AUTO_CASCADE ...
                        else
                            a.value = evalExpr(s, k);
                        args.push_back(std::move(a));
                    }
                    argFrom = k + 1;
                }
                if (close && --depth == 0) {
                    if (k + 1 != end)
                        return false;
                    i = end;
                }
            }
        }
        if (i != end)
            return false;
        try {
            // Inside a package a subprogram of the package is found by its
            // own name before any schema object of that name.
            if (!package.empty() && name.size() == 1 &&
                host.callStored({package, name[0]}, args, function, result))
                return true;
            return host.callStored(name, args, function, result);
        } catch (OraError &e) {
            // The unit's own compile state: reported at the call.
            if (e.code == 6550 && e.message.rfind("PLS-", 0) == 0)
                e.message = "ORA-06550: line " + std::to_string(lineOf(from)) + ", column " +
                            std::to_string(columnOf(from)) + ":\n" + e.message;
            throw;
        }
    }

    // DBMS_OUTPUT.ENABLE / DISABLE / PUT / PUT_LINE / NEW_LINE / GET_LINE.
    void dbmsOutput(bool exec)
    {
        size_t start = p;
        p += 2;
        std::string proc = cur().text;
        ++p;
        std::vector<std::pair<size_t, size_t>> args;
        if (acceptOp("(")) {
            int depth = 0;
            size_t from = p;
            while (cur().kind != Token::End) {
                if (isOp("("))
                    ++depth;
                else if (isOp(")")) {
                    if (depth-- == 0)
                        break;
                } else if (depth == 0 && isOp(",")) {
                    args.emplace_back(from, p);
                    from = p + 1;
                }
                ++p;
            }
            args.emplace_back(from, p);
            expectOp(")");
        }
        expectOp(";");
        if (!exec)
            return;
        DbmsOutput &out = host.output();
        auto argc = [&](size_t n) {
            if (args.size() != n) {
                OraError e(6550, "ORA-06550: line " + std::to_string(lineOf(start)) + ", column " +
                                     std::to_string(columnOf(start)) +
                                     ":\nPLS-00306: wrong number or types of arguments in call to '" + proc + "'",
                           t[start].pos);
                throw e;
            }
        };
        if (proc == "ENABLE") {
            out.enabled = true;
            // The size is kept between 2,000 and 1,000,000 bytes; NULL
            // means no limit.
            out.limit = 20000;
            if (!args.empty() && args[0].second > args[0].first) {
                Value n = evalExpr(args[0].first, args[0].second);
                out.limit = n.isNull() ? 0
                                       : size_t(std::clamp<int64_t>(Decimal::parse(n.text).round(0).toInt64(), 2000,
                                                                    1000000));
            }
        } else if (proc == "DISABLE") {
            out = DbmsOutput{};
        } else if (proc == "PUT_LINE" || proc == "PUT") {
            argc(1);
            Value v = evalExpr(args[0].first, args[0].second);
            if (!out.enabled)
                return;
            std::string text = v.kind == ValueKind::Date ? "" : v.text;
            if (v.kind == ValueKind::Date) {
                std::map<std::string, Value *> b;
                std::vector<std::vector<Value>> rows;
                Value d = v;
                b["vn$d"] = &d;
                host.runSql("SELECT TO_CHAR(:\"vn$d\") FROM dual", b, &rows, nullptr);
                text = rows.empty() ? "" : rows[0][0].text;
            }
            if (out.partial.size() + text.size() > 32767)
                throw OraError(20000, "ORA-20000: ORU-10028: line length overflow, limit of 32767 bytes per line");
            if (out.limit && out.used + text.size() > out.limit)
                throw OraError(20000, "ORA-20000: ORU-10027: buffer overflow, limit of " +
                                          std::to_string(out.limit) + " bytes");
            out.used += text.size();
            out.partial += text;
            if (proc == "PUT_LINE") {
                out.lines.push_back(out.partial);
                out.partial.clear();
            }
        } else if (proc == "NEW_LINE") {
            if (out.enabled) {
                out.lines.push_back(out.partial);
                out.partial.clear();
            }
        } else if (proc == "GET_LINE") {
            argc(2);
            size_t save = p;
            p = args[0].first;
            Value *line = target("line");
            p = args[1].first;
            Value *status = target("status");
            p = save;
            if (out.next < out.lines.size()) {
                out.used -= std::min(out.used, out.lines[out.next].size());
                *line = Value::fromText(out.lines[out.next++]);
                *status = Value::number("0");
            } else {
                *line = Value();
                *status = Value::number("1");
            }
            if (out.next >= out.lines.size()) {
                out.lines.clear();
                out.next = 0;
            }
        } else {
            OraError e(6550, "ORA-06550: line " + std::to_string(lineOf(start)) + ", column " +
                                 std::to_string(columnOf(start)) + ":\nPLS-00302: component '" + proc +
                                 "' must be declared",
                       t[start].pos);
            throw e;
        }
    }

    // FORALL i IN lo .. hi <one DML statement>: the statement once per index.
    void forall(bool exec)
    {
        ++p;
        std::string var = cur().text;
        ++p;
        expectKw("IN");
        Bounds r = bounds({"INSERT", "UPDATE", "DELETE", "MERGE"});
        if (!(isKw("INSERT") || isKw("UPDATE") || isKw("DELETE") || isKw("MERGE")))
            syntax(cur().kind == Token::End ? "end-of-file" : cur().text);
        size_t body = p;
        if (exec) {
            Value a = evalExpr(r.lo, r.loEnd), z = evalExpr(r.hi, r.hiEnd);
            if (a.isNull() || z.isNull())
                throw OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
            int64_t from = Decimal::parse(a.text).toInt64(), to = Decimal::parse(z.text).toInt64();
            scopes.emplace_back();
            try {
                for (int64_t i = from; i <= to; ++i) {
                    scopes.back()[var] = Value::number(std::to_string(i));
                    host.checkCancel();
                    p = body;
                    statement(true);
                }
            } catch (...) {
                scopes.pop_back();
                throw;
            }
            scopes.pop_back();
        }
        p = body;
        statement(false);
    }

    // The rows of a declared cursor; p stands after its name, before its
    // optional arguments, and is left after them.
    void openDeclared(const DeclaredCursor &c, bool exec, std::vector<std::vector<Value>> &rows,
                      std::vector<ColumnInfo> &cols)
    {
        std::vector<std::pair<size_t, size_t>> args;
        if (isOp("(")) {
            args = arguments(p);
            p = closing(p) + 1;
        }
        if (args.size() > c.params.size()) {
            throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                                     std::to_string(columnOf(p)) +
                                     ":\nPLS-00306: wrong number or types of arguments in call to cursor",
                           cur().pos);
        }
        if (!exec)
            return;
        // The parameters are the query's own variables, evaluated in the
        // caller's scope before the query's scope hides anything.
        std::map<std::string, Value> values;
        for (size_t i = 0; i < c.params.size(); ++i) {
            const auto &prm = c.params[i];
            if (i < args.size())
                values[prm.name] = evalExpr(args[i].first, args[i].second);
            else if (prm.defFrom != prm.defTo)
                values[prm.name] = evalExpr(prm.defFrom, prm.defTo);
            else
                throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                                         std::to_string(columnOf(p)) +
                                         ":\nPLS-00306: wrong number or types of arguments in call to cursor",
                               cur().pos);
        }
        scopes.push_back(std::move(values));
        try {
            std::map<std::string, Value *> b;
            host.runSql(sqlText(c.from, c.to, b), b, &rows, &cols);
        } catch (...) {
            scopes.pop_back();
            throw;
        }
        scopes.pop_back();
    }

    void loop(bool exec)
    {
        if (acceptKw("WHILE")) {
            size_t condFrom = p;
            size_t condTo = scanTo({"LOOP"});
            p = condTo;
            expectKw("LOOP");
            size_t body = p;
            for (;;) {
                p = body;
                if (exec)
                    host.checkCancel();
                bool run = exec && evalCond(condFrom, condTo);
                try {
                    statements({"END"}, run);
                } catch (const ExitLoop &) {
                    p = body;
                    statements({"END"}, false);
                    break;
                }
                if (!run)
                    break;
            }
            expectKw("END");
            expectKw("LOOP");
            expectOp(";");
            return;
        }
        if (acceptKw("FOR")) {
            std::string var = cur().text;
            ++p;
            expectKw("IN");
            const bool inlineQuery = isOp("(") && (isKw("SELECT", 1) || isKw("WITH", 1));
            const auto declared = cur().kind == Token::Ident ? cursors.find(cur().text) : cursors.end();
            // A cursor of a block being skipped was never declared.
            const bool cursorName = cur().kind == Token::Ident && (declared != cursors.end() || isKw("LOOP", 1));
            if (inlineQuery || cursorName) {
                // Cursor FOR loop over a query: the record's fields are r.column.
                std::vector<std::vector<Value>> rows;
                std::vector<ColumnInfo> cols;
                if (inlineQuery) {
                    ++p;
                    size_t qFrom = p;
                    skipBalancedTo(")");
                    size_t qTo = p;
                    expectOp(")");
                    if (exec) {
                        std::map<std::string, Value *> b;
                        host.runSql(sqlText(qFrom, qTo, b), b, &rows, &cols);
                    }
                } else if (declared == cursors.end()) {
                    if (exec)
                        throw OraError(6550, "ORA-06550: line " + std::to_string(lineOf(p)) + ", column " +
                                                 std::to_string(columnOf(p)) + ":\nPLS-00201: identifier '" +
                                                 cur().text + "' must be declared",
                                       cur().pos);
                    ++p;
                } else {
                    ++p;
                    openDeclared(declared->second, exec, rows, cols);
                }
                expectKw("LOOP");
                size_t body = p;
                scopes.emplace_back();
                try {
                    for (const auto &row : rows) {
                        for (size_t c = 0; c < cols.size() && c < row.size(); ++c)
                            scopes.back()[var + "." + cols[c].name] = row[c];
                        host.checkCancel();
                        p = body;
                        statements({"END"}, true);
                    }
                } catch (const ExitLoop &) {
                }
                scopes.pop_back();
                p = body;
                statements({"END"}, false);
                expectKw("END");
                expectKw("LOOP");
                expectOp(";");
                return;
            }
            bool reverse = acceptKw("REVERSE");
            Bounds r = bounds({"LOOP"});
            expectKw("LOOP");
            size_t body = p;
            int64_t a = 0, b = -1;
            if (exec) {
                a = Decimal::parse(evalExpr(r.lo, r.loEnd).text).toInt64();
                b = Decimal::parse(evalExpr(r.hi, r.hiEnd).text).toInt64();
            }
            scopes.emplace_back();
            bool ran = false;
            try {
                for (int64_t i = reverse ? b : a; reverse ? i >= a : i <= b; reverse ? --i : ++i) {
                    scopes.back()[var] = Value::number(std::to_string(i));
                    host.checkCancel();
                    p = body;
                    ran = true;
                    statements({"END"}, true);
                }
            } catch (const ExitLoop &) {
            }
            p = body;
            statements({"END"}, false);
            (void)ran;
            scopes.pop_back();
            expectKw("END");
            expectKw("LOOP");
            expectOp(";");
            return;
        }
        expectKw("LOOP");
        size_t body = p;
        if (exec) {
            try {
                for (;;) {
                    host.checkCancel();
                    p = body;
                    statements({"END"}, true);
                }
            } catch (const ExitLoop &) {
            }
        }
        p = body;
        statements({"END"}, false);
        expectKw("END");
        expectKw("LOOP");
        expectOp(";");
    }

    // ---- DebugUnit
    const DebugProgram &program() const override { return debugProgram; }
    Value *findVariable(const std::string &n, bool package, bool *isReadOnly) override
    {
        if (isReadOnly)
            *isReadOnly = readOnly.count(n) > 0;
        if (package) {
            if (!packageVariables.count(n) || scopes.empty())
                return nullptr;
            auto f = scopes.front().find(n);
            return f == scopes.front().end() ? nullptr : &f->second;
        }
        return variable(n);
    }
    bool isBoolean(const std::string &n) const override
    {
        auto ty = typeOfVariable(n);
        return ty && ty->kind == PlsqlType::Boolean;
    }
    void assign(const std::string &statementText) override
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
        in.statement(true);
        if (in.cur().kind != Token::End)
            in.syntax(in.cur().text);
        scopes = std::move(in.scopes);
    }
    std::string textOf(const Value &v) override
    {
        if (v.kind == ValueKind::Number || v.kind == ValueKind::Text)
            return v.text;
        Value copy = v;
        std::map<std::string, Value *> b{{"V", &copy}};
        std::vector<std::vector<Value>> rows;
        host.runSql("SELECT TO_CHAR(:V) FROM dual", b, &rows, nullptr);
        return rows.empty() ? std::string() : rows[0][0].text;
    }
};

// Tells the debugger, if any, that the unit runs, and that it ended however
// it ended.
class DebugScope {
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

std::shared_ptr<Cursor> makeCursor(std::vector<ColumnInfo> cols, std::vector<std::vector<Value>> rows)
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
    body.push_back(Token{});
    body.back().pos = unsigned(text.size());
    std::map<std::string, Value *> none;
    Interp in(host, text, body, none);
    in.package = context.package;
    in.packageOwner = context.owner;
    in.returnsBoolean = context.returnsBoolean;
    for (const auto &[name, typeText] : context.paramTypes) {
        try {
            std::vector<Token> tt = lex(typeText);
            size_t i = 0;
            if (PlsqlTypePtr type = parseTypeReference(tt, i, in.resolver()))
                in.varTypes[name] = type;
        } catch (const OraError &) {
        }
    }
    in.scopes.push_back(params);
    in.debugProgram = context.program;
    in.readOnly = context.readOnly;
    in.packageVariables = context.packageVariables;
    DebugScope debugged(in);
    Value result;
    try {
        in.block(true);
    } catch (ReturnSignal &r) {
        result = r.value;
    }
    params = in.scopes.front();
    return result;
}

void runBlock(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
              std::map<std::string, Value *> &binds)
{
    Interp in(host, text, tokens, binds);
    DebugScope debugged(in);
    in.block(true);
    if (in.cur().kind != Token::End)
        in.syntax(in.cur().text);
}

} // namespace vnsim
