// DML through a view: a view over one table, without DISTINCT, grouping,
// aggregates or set operators, takes INSERT, UPDATE and DELETE as its
// table does. The statement is written again over the table: view columns
// become the table columns (or expressions) they stand for, and the view's
// WHERE joins an UPDATE's or DELETE's.
#include "engine/sql/translate_p.h"

namespace vnsim {

namespace {

bool isName(const Token &k)
{
    return k.kind == Token::Ident || k.kind == Token::QIdent;
}

// The text of tokens [from, to) of `text` as written.
std::string span(const std::vector<Token> &t, const std::string &text, size_t from, size_t to)
{
    if (from >= to)
        return {};
    return text.substr(t[from].pos, t[to - 1].pos + t[to - 1].len - t[from].pos);
}

// The index of the first token in [from, to) at parenthesis depth 0 for
// which `stop` holds, else `to`.
template <typename F>
size_t scanTop(const std::vector<Token> &t, size_t from, size_t to, F stop)
{
    return std::min(to, scanTokens(t, from, to, [&](const Token &k, int depth) { return depth == 0 && stop(k); }));
}

bool returningWord(const Token &k)
{
    return isKeyword(k, "RETURNING") || isKeyword(k, "RETURN");
}

// The text with every "qualifier." before a name written `to` instead
// (nothing, when `to` is empty).
std::string requalified(const std::string &text, const std::string &qualifier, const std::string &to)
{
    const std::vector<Token> t = lex(text);
    std::string out;
    size_t copied = 0;
    for (size_t x = 0; x + 1 < t.size(); ++x)
        if (isName(t[x]) && t[x].text == qualifier && isOperator(t[x + 1], ".")) {
            out += text.substr(copied, t[x].pos - copied) + to;
            copied = to.empty() ? t[x + 1].pos + t[x + 1].len : t[x].pos + t[x].len;
        }
    return out + text.substr(copied);
}

struct ViewColumn {
    std::string name;
    std::string base; // the table column it shows, else empty
    std::string expr; // otherwise: its expression over the table, as written
};

// A view DML can go through: its table, the name the view's query gives
// the table, its columns, its WHERE condition (as written) and whether it
// has CHECK OPTION.
struct SimpleView {
    ObjectRef table;
    std::string qualifier;
    std::vector<ViewColumn> cols;
    std::string where;
};

const std::set<std::string> &aggregateNames()
{
    static const std::set<std::string> names = {"AVG",      "COUNT",    "MAX",         "MIN",
                                                "SUM",      "STDDEV",   "VARIANCE",    "MEDIAN",
                                                "COLLECT",  "CORR",     "COVAR_POP",   "COVAR_SAMP",
                                                "VAR_POP",  "VAR_SAMP", "STDDEV_POP",  "STDDEV_SAMP",
                                                "GROUPING", "LISTAGG",  "PERCENTILE_CONT"};
    return names;
}

// The views the thread's translations are inside of, innermost last.
std::vector<std::pair<std::string, std::string>> &viewsInUse(ViewInUse::Chain chain)
{
    thread_local std::vector<std::pair<std::string, std::string>> queried, changed;
    return chain == ViewInUse::Chain::Query ? queried : changed;
}

} // namespace

ViewInUse::ViewInUse(const std::string &owner, const std::string &name, Chain chain) : chain_(chain)
{
    if (inside(owner, name, chain))
        throw oraError(1731);
    viewsInUse(chain).emplace_back(owner, name);
}

ViewInUse::~ViewInUse()
{
    viewsInUse(chain_).pop_back();
}

bool ViewInUse::inside(const std::string &owner, const std::string &name, Chain chain)
{
    const auto &views = viewsInUse(chain);
    return std::find(views.begin(), views.end(), std::pair(owner, name)) != views.end();
}

ViewInUse::Aside::Aside()
{
    queried_.swap(viewsInUse(Chain::Query));
    changed_.swap(viewsInUse(Chain::Dml));
}

ViewInUse::Aside::~Aside()
{
    queried_.swap(viewsInUse(Chain::Query));
    changed_.swap(viewsInUse(Chain::Dml));
}

std::optional<Translation> Translator::throughView(size_t start)
{
    const std::vector<Token> &t = toks_;
    auto at = [&](size_t i) -> const Token & { return t[std::min(i, t.size() - 1)]; };
    const std::string verb = at(start).text;
    size_t i = start + 1;
    if (verb == "INSERT" && !isKeyword(at(i++), "INTO"))
        return std::nullopt;
    if (verb == "DELETE" && isKeyword(at(i), "FROM"))
        ++i;
    const size_t targetAt = i;
    if (!isName(at(i)))
        return std::nullopt;
    std::string schema, name = at(i++).text;
    if (isOperator(at(i), ".") && isName(at(i + 1))) {
        schema = name;
        name = at(i + 1).text;
        i += 2;
    }
    if (isOperator(at(i), "@"))
        return std::nullopt;
    const size_t targetEnd = i;
    auto ref = viewOwner_.empty() ? cat_.resolve(schema, name) : cat_.resolveAsOwner(viewOwner_, schema, name);
    if (!ref || ref->type != "VIEW" || cat_.readOnlyView(ref->owner, ref->name))
        return std::nullopt;
    auto def = cat_.table(ref->owner, ref->name);
    if (!def)
        return std::nullopt;
    const ViewInUse through(ref->owner, ref->name, ViewInUse::Chain::Dml);
    // What the user may do through the view is checked on the view; the
    // view's owner answers for its table.
    if (viewOwner_.empty())
        cat_.checkDml(*ref, verb);
    // Used again, an INVALID view compiles first, as a query through it
    // would have it: VALID when it does, its errors recorded when not.
    if (def->invalid)
        cat_.compileInvalidView(ref->owner, ref->name);

    // The view's query, as its owner wrote it.
    const std::vector<Token> vt = lex(def->viewText);
    const std::string &vtext = def->viewText;
    const size_t vend = vt.size() - 1;
    auto notSimple = [&](int code) {
        if (code == 4063)
            throw OraError(4063, "ORA-04063: view \"" + ref->owner + "." + ref->name + "\" has errors",
                           t[targetAt].pos);
        fail(code, targetAt);
    };
    if (!isKeyword(vt[0], "SELECT"))
        notSimple(3001);
    if (isKeyword(vt[1], "DISTINCT") || isKeyword(vt[1], "UNIQUE"))
        notSimple(1732);
    const size_t from = scanTop(vt, 1, vend, [](const Token &k) { return isKeyword(k, "FROM"); });
    for (const char *w : {"GROUP", "HAVING", "CONNECT", "START", "UNION", "INTERSECT", "MINUS", "MODEL"})
        if (scanTop(vt, 1, vend, [&](const Token &k) { return isKeyword(k, w); }) < vend)
            notSimple(1732);
    // One table, under its own name or an alias: a join or an inline view
    // is more than this.
    size_t k = from + 1;
    if (!isName(vt[k]))
        notSimple(3001);
    std::string tschema, tname = vt[k++].text;
    if (isOperator(vt[k], ".") && isName(vt[k + 1])) {
        tschema = tname;
        tname = vt[k + 1].text;
        k += 2;
    }
    std::string qualifier = tname;
    if (isName(vt[k]) && !isKeyword(vt[k], "WHERE") && !isKeyword(vt[k], "ORDER"))
        qualifier = vt[k++].text;
    std::string where;
    if (isKeyword(vt[k], "WHERE")) {
        const size_t w = ++k;
        k = scanTop(vt, w, vend, [](const Token &x) { return isKeyword(x, "ORDER"); });
        where = span(vt, vtext, w, k);
    }
    if (isKeyword(vt[k], "ORDER"))
        k = vend;
    if (k != vend)
        notSimple(3001);
    // The table as the view's owner names it.
    SimpleView v;
    {
        auto base = cat_.resolveAsOwner(def->owner, tschema.empty() ? def->owner : tschema, tname);
        if (!base && tschema.empty())
            base = cat_.resolveAsOwner(def->owner, "PUBLIC", tname);
        if (!base || (base->type != "TABLE" && base->type != "VIEW"))
            notSimple(4063);
        v.table = *base;
    }
    auto table = cat_.table(v.table.owner, v.table.name);
    if (!table)
        notSimple(4063);
    v.qualifier = qualifier;
    v.where = where;

    // Its columns: table columns by name, or expressions over them.
    std::vector<std::string> baseNames;
    if (table->kind == "VIEW") {
        for (const std::string &c : table->viewColumns)
            baseNames.push_back(c);
    } else {
        for (const ColDef &c : table->cols)
            baseNames.push_back(c.name);
    }
    auto isBase = [&](const std::string &n) { return std::find(baseNames.begin(), baseNames.end(), n) != baseNames.end(); };
    size_t item = 1;
    while (item < from) {
        const size_t end = scanTop(vt, item, from, [](const Token &x) { return isOperator(x, ","); });
        // *, q.*: every column of the table.
        if ((end == item + 1 && isOperator(vt[item], "*")) ||
            (end == item + 3 && isOperator(vt[item + 1], ".") && isOperator(vt[item + 2], "*"))) {
            if (table->kind == "VIEW" && baseNames.empty())
                notSimple(3001);
            for (const std::string &n : baseNames)
                v.cols.push_back({n, n, ""});
        } else {
            size_t last = end;
            std::string alias;
            if (end - item >= 2 && isName(vt[end - 1]) && !isOperator(vt[end - 2], ".")) {
                alias = vt[end - 1].text;
                last = end - 1;
                if (isKeyword(vt[last - 1], "AS"))
                    --last;
            }
            size_t c = item;
            if (last - item == 3 && isName(vt[item]) && isOperator(vt[item + 1], ".") && vt[item].text == qualifier)
                c = item + 2;
            if (last - c == 1 && isName(vt[c]) && isBase(vt[c].text)) {
                v.cols.push_back({alias.empty() ? vt[c].text : alias, vt[c].text, ""});
            } else {
                // ROWNUM and aggregates make the whole view read only.
                for (size_t x = item; x < last; ++x)
                    if (isKeyword(vt[x], "ROWNUM") || isKeyword(vt[x], "OVER") ||
                        (vt[x].kind == Token::Ident && aggregateNames().count(vt[x].text) &&
                         isOperator(vt[x + 1], "(")))
                        notSimple(1732);
                v.cols.push_back({alias, "", span(vt, vtext, item, last)});
            }
        }
        item = end + 1;
    }
    // The names the view gives its columns.
    if (!def->viewColumns.empty()) {
        if (def->viewColumns.size() != v.cols.size())
            notSimple(3001);
        for (size_t c = 0; c < v.cols.size(); ++c)
            v.cols[c].name = def->viewColumns[c];
    }
    for (const ViewColumn &c : v.cols)
        if (c.name.empty())
            notSimple(3001);

    // The statement's own name for the target: its alias, else the view's name.
    std::string stmtAlias = name;
    size_t body = targetEnd;
    if (isName(at(body)) && !isKeyword(at(body), "SET") && !isKeyword(at(body), "VALUES") &&
        !isKeyword(at(body), "WHERE") && !isKeyword(at(body), "SELECT") && !isKeyword(at(body), "WITH") &&
        !isKeyword(at(body), "RETURNING") && !isKeyword(at(body), "RETURN"))
        stmtAlias = at(body++).text;
    const std::string q = quoteIdent(stmtAlias);
    auto column = [&](const std::string &n) -> const ViewColumn * {
        for (const ViewColumn &c : v.cols)
            if (c.name == n)
                return &c;
        return nullptr;
    };
    // A view column as the statement may read it: the table's column under
    // the statement's name, or the view's expression with the view's
    // qualifier turned into the statement's.
    auto readAs = [&](const ViewColumn &c) {
        return c.base.empty() ? "(" + requalified(c.expr, v.qualifier, q) + ")" : q + "." + quoteIdent(c.base);
    };
    // The text of the statement's tokens [a, b) with view columns read as
    // the table has them: a bare name, or one after the statement's name.
    auto rewrite = [&](size_t a, size_t b) {
        std::string out;
        if (a >= b)
            return out;
        size_t copied = t[a].pos;
        for (size_t x = a; x < b; ++x) {
            if (!isName(t[x]) || isOperator(at(x + 1), "(") || (x > a && isOperator(t[x - 1], ".")))
                continue;
            size_t first = x, name = x;
            if (isOperator(at(x + 1), ".") && isName(at(x + 2))) {
                if (t[x].text != stmtAlias || isOperator(at(x + 3), "(") || isOperator(at(x + 3), "."))
                    continue;
                name = x + 2;
            }
            const ViewColumn *c = column(t[name].text);
            if (!c || (c->base == c->name))
                continue;
            out += text_.substr(copied, t[first].pos - copied) + readAs(*c);
            copied = t[name].pos + t[name].len;
            x = name;
        }
        const size_t end = b < t.size() ? t[b].pos : text_.size();
        return out + text_.substr(copied, end > copied ? end - copied : 0);
    };
    // A column the statement writes: the table's own, never an expression.
    auto written = [&](size_t x) {
        size_t n = x;
        while (isName(at(n)) && isOperator(at(n + 1), ".") && isName(at(n + 2)))
            n += 2;
        const ViewColumn *c = isName(at(n)) ? column(at(n).text) : nullptr;
        if (!c)
            fail(904, n, {"\"" + at(n).text + "\""});
        if (c->base.empty())
            fail(1733, n);
        return quoteIdent(c->base);
    };
    const std::string target = quoteIdent(v.table.owner) + "." + quoteIdent(v.table.name) + " " + q;
    const std::string viewWhere = v.where.empty() ? "" : "(" + requalified(v.where, v.qualifier, q) + ")";
    const size_t stmtEnd = t.size() - 1;
    // An UPDATE's or DELETE's WHERE (at token `from`, if there) within the
    // view's, and what follows it.
    auto whereAndRest = [&](size_t from) {
        size_t rest = from;
        std::string cond = viewWhere;
        if (isKeyword(at(from), "WHERE")) {
            rest = scanTop(t, from + 1, stmtEnd, returningWord);
            cond += (cond.empty() ? "" : " AND ") + std::string("(") + rewrite(from + 1, rest) + ")";
        }
        return (cond.empty() ? "" : " WHERE " + cond) + " " + rewrite(rest, stmtEnd);
    };
    std::string sql;
    bool checkNewRows = false;
    if (verb == "INSERT") {
        std::string list;
        size_t rest = body;
        if (isOperator(at(body), "(") && !isKeyword(at(body + 1), "SELECT") && !isKeyword(at(body + 1), "WITH")) {
            size_t x = body + 1;
            for (;;) {
                list += (list.empty() ? "" : ", ") + written(x);
                while (!isOperator(at(x), ",") && !isOperator(at(x), ")") && at(x).kind != Token::End)
                    ++x;
                if (!isOperator(at(x), ","))
                    break;
                ++x;
            }
            rest = x + 1;
        } else {
            for (const ViewColumn &c : v.cols) {
                if (c.base.empty())
                    fail(1733, targetAt);
                list += (list.empty() ? "" : ", ") + quoteIdent(c.base);
            }
        }
        // The rows' values cannot read the target: only RETURNING is
        // written again.
        const size_t ret = scanTop(t, rest, stmtEnd, returningWord);
        sql = "INSERT INTO " + target + " (" + list + ") " + span(t, text_, rest, ret) + " " + rewrite(ret, stmtEnd);
        checkNewRows = true;
    } else if (verb == "UPDATE") {
        if (!isKeyword(at(body), "SET"))
            fail(971, body);
        const size_t whereAt =
            scanTop(t, body, stmtEnd, [](const Token &x) { return isKeyword(x, "WHERE") || returningWord(x); });
        std::string sets;
        size_t x = body + 1;
        while (x < whereAt) {
            const size_t next = scanTop(t, x, whereAt, [](const Token &y) { return isOperator(y, ","); });
            const size_t eq = scanTop(t, x, next, [](const Token &y) { return isOperator(y, "="); });
            std::string lhs;
            if (isOperator(at(x), "(")) {
                for (size_t y = x + 1; y < eq && !isOperator(at(y), ")"); ++y)
                    if (isName(at(y)) && !isOperator(at(y + 1), "."))
                        lhs += (lhs.empty() ? "" : ", ") + written(y);
                lhs = "(" + lhs + ")";
            } else {
                lhs = written(x);
            }
            sets += (sets.empty() ? "" : ", ") + lhs + " " + rewrite(eq, next);
            x = next + 1;
        }
        sql = "UPDATE " + target + " SET " + sets + whereAndRest(whereAt);
    } else {
        sql = "DELETE FROM " + target + whereAndRest(body);
    }

    // The statement over the table, translated as its own.
    const std::vector<Token> st = lex(sql);
    Translator over(cat_, st, sql);
    over.viewOwner_ = def->owner;
    Translation out = verb == "INSERT" ? over.insert(0) : verb == "UPDATE" ? over.update(0) : over.del(0);
    placeholders_ = over.placeholders_;
    // WITH CHECK OPTION: the rows an INSERT makes must be rows of the view.
    if (checkNewRows && !v.where.empty() && cat_.checkOptionView(ref->owner, ref->name)) {
        const std::string cond = requalified(v.where, v.qualifier, "");
        const std::vector<Token> ct = lex(cond);
        Translator check(cat_, ct, cond);
        size_t pos = 0;
        TableDef rows = *table;
        std::string sqlCond = check.expression(pos, &rows);
        out.partitionCheck = "(" + sqlCond + ")";
        out.partitionCheckError = 1402;
    }
    return out;
}

} // namespace vnsim
