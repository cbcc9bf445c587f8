// Oracle SQL to SQLite. Names are resolved here (so that errors carry
// Oracle's codes and offsets); values use the encodings of values.h and
// every operator goes through our functions.
#include "engine/sql/translate_p.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace vnsim {

std::string quoteIdent(const std::string &name) { return enclosed(name, '"'); }

std::string sqlString(const std::string &v)
{
    // SQLite reads its statements as C strings: a null character goes in
    // as the bytes of a blob, read as text.
    if (v.find('\0') == std::string::npos)
        return enclosed(v, '\'');
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "CAST(X'";
    for (unsigned char c : v) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "' AS TEXT)";
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // JSON admits no raw control character inside a string.
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

namespace {
void appendJoined(std::string &out, const std::vector<const std::string *> &terms, size_t from, size_t to,
                  const std::string &op)
{
    if (to - from == 1) {
        out += *terms[from];
        return;
    }
    const size_t mid = from + (to - from) / 2;
    out += '(';
    appendJoined(out, terms, from, mid, op);
    out += op;
    appendJoined(out, terms, mid, to, op);
    out += ')';
}
} // namespace

std::string joinBalanced(std::vector<const std::string *> terms, const char *op)
{
    const bool conjunction = std::string_view(op) == "AND";
    // A condition answered true at translation ("1", as 1=1 becomes) is
    // the identity of AND, NULLs included: it leaves the conjunction as it
    // is, and SQLite need not read it. Generated SQL opens its WHERE with
    // 1=1, and may repeat it by the thousand.
    if (conjunction)
        terms.erase(std::remove_if(terms.begin(), terms.end(), [](const std::string *t) { return *t == "1"; }),
                    terms.end());
    if (terms.empty())
        return "1";
    size_t size = 0;
    for (const std::string *t : terms)
        size += t->size() + 8;
    std::string out;
    out.reserve(size + 8);
    const std::string joiner = std::string(" ") + op + " ";
    // SQLite's planner takes each term of a WHERE's AND chain apart and
    // lowers its row estimate once per term; tens of thousands of terms on
    // one column run the estimate past its range and the statement fails
    // ("no query solution"). Terms past the first few hundred go to it as
    // one term: a unary plus keeps the planner from taking it apart and
    // leaves its value, NULL included, as it was.
    constexpr size_t kPlannedTerms = 500;
    if (conjunction && terms.size() > kPlannedTerms) {
        out += '(';
        appendJoined(out, terms, 0, kPlannedTerms, joiner);
        out += joiner + "+(";
        appendJoined(out, terms, kPlannedTerms, terms.size(), joiner);
        out += "))";
        return out;
    }
    appendJoined(out, terms, 0, terms.size(), joiner);
    return out;
}

std::string joinBalanced(const std::vector<std::string> &terms, const char *op)
{
    std::vector<const std::string *> each;
    each.reserve(terms.size());
    for (const std::string &t : terms)
        each.push_back(&t);
    return joinBalanced(std::move(each), op);
}

std::string foldChain(const std::string &ops, const std::vector<std::string> &terms)
{
    if (terms.size() != ops.size() + 1 || terms.size() < 2)
        throw std::logic_error("an operator chain of " + std::to_string(terms.size()) + " terms and " +
                               std::to_string(ops.size()) + " operators");
    if (terms.size() == 2) {
        const char *fn = ops[0] == foldop::add             ? "vn_add("
                         : ops[0] == foldop::subtract      ? "vn_sub("
                         : ops[0] == foldop::multiply      ? "vn_mul("
                         : ops[0] == foldop::divide        ? "vn_div("
                         : ops[0] == foldop::concatLimited ? "vn_concat_sql("
                         : ops[0] == foldop::concatNational ? "vn_nconcat_sql("
                                                           : "vn_concat(";
        return fn + terms[0] + ", " + terms[1] + ")";
    }
    // Well within what SQLite lets one call take (127 arguments unless
    // built otherwise).
    constexpr size_t kFoldArgs = 100;
    const auto call = [](const char *fn, const std::string *first, const std::string *from, const std::string *to) {
        size_t size = std::strlen(fn) + 2 + (first ? first->size() + 2 : 0);
        for (const std::string *x = from; x != to; ++x)
            size += x->size() + 2;
        std::string out;
        out.reserve(size);
        out += fn;
        out += '(';
        if (first)
            out += *first;
        for (const std::string *x = from; x != to; ++x) {
            if (x != from || first)
                out += ", ";
            out += *x;
        }
        out += ')';
        return out;
    };
    const std::string opsSql = sqlString(ops);
    if (terms.size() < kFoldArgs)
        return call("vn_fold", &opsSql, terms.data(), terms.data() + terms.size());
    std::vector<std::string> level;
    for (size_t i = 0; i < terms.size(); i += kFoldArgs)
        level.push_back(call("vn_fold_list", nullptr, terms.data() + i,
                             terms.data() + std::min(terms.size(), i + kFoldArgs)));
    while (level.size() >= kFoldArgs) {
        std::vector<std::string> up;
        for (size_t i = 0; i < level.size(); i += kFoldArgs)
            up.push_back(call("vn_fold_lists", nullptr, level.data() + i,
                              level.data() + std::min(level.size(), i + kFoldArgs)));
        level = std::move(up);
    }
    return call("vn_fold_over", &opsSql, level.data(), level.data() + level.size());
}

std::string typeSpec(const ColType &t, const std::string &qualifiedName)
{
    uint32_t size = t.charUsed ? t.charLength : t.size;
    return std::to_string(t.type) + "|" + std::to_string(size) + "|" +
           std::to_string(t.precision) + "|" + std::to_string(t.scale) + "|" +
           (t.charUsed ? "1" : "0") + "|" + qualifiedName;
}

Translator::Impl::Impl(Translator &tr_, Catalog &c, const std::vector<Token> &tk, const std::string &tx,
     std::map<std::string, int> &placeholders)
    : tr(tr_), cat(c), t(tk), text(tx), ph(placeholders)
{
}

void Translator::Impl::fail(int code, const std::vector<std::string> &args)
{
    tr.fail(code, p, args);
}

void Translator::Impl::failAt(size_t at, int code, const std::vector<std::string> &args)
{
    p = at;
    fail(code, args);
}

void Translator::Impl::expectKw(const char *w, int code)
{
    if (!acceptKw(w))
        fail(code);
}

void Translator::Impl::expectOp(const char *o)
{
    if (acceptOp(o))
        return;
    if (std::string(o) == ")")
        fail(907);
    if (std::string(o) == "(")
        fail(906);
    if (std::string(o) == ",")
        fail(917);
    fail(936);
}

bool Translator::Impl::isName() const
{
    return cur().kind == Token::QIdent ||
           (cur().kind == Token::Ident && !reserved().count(cur().text));
}

std::string Translator::Impl::name(int code)
{
    if (cur().kind == Token::QIdent || cur().kind == Token::Ident) {
        if (cur().kind == Token::Ident && reserved().count(cur().text))
            fail(code);
        if (cur().text.size() > 30)
            fail(972);
        return t[p++].text;
    }
    fail(code);
}

int Translator::Impl::bindIndex(size_t k)
{
    int idx = 0;
    for (size_t i = 0; i < k; ++i)
        idx += t[i].kind == Token::Bind;
    ph.emplace(t[k].text, idx);
    return idx;
}

bool Translator::Impl::namePathOnly(size_t from, size_t to) const
{
    if ((to - from) % 2 == 0)
        return false;
    for (size_t k = from; k < to; ++k) {
        bool name = t[k].kind == Token::Ident || t[k].kind == Token::QIdent;
        if ((k - from) % 2 == 0 ? !name : !(t[k].kind == Token::Op && t[k].text == "."))
            return false;
    }
    return true;
}

std::string Translator::Impl::exprName(size_t from, size_t to) const
{
    if (to <= from)
        return {};
    std::string s = text.substr(t[from].pos, t[to - 1].pos + t[to - 1].len - t[from].pos);
    std::string out;
    bool inQuote = false;
    for (char c : s) {
        if (c == '\'')
            inQuote = !inQuote;
        if (!inQuote && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
            continue;
        // The server names an expression by its text in upper case, a
        // literal's characters included ('abc' heads its column 'ABC').
        out += char(toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

Translator::Translator(Catalog &catalog, const std::vector<Token> &tokens, const std::string &text)
    : cat_(catalog), toks_(tokens), text_(text)
{
}

Translator::Translator(Catalog &catalog, std::shared_ptr<const std::vector<Token>> tokens, const std::string &text)
    : cat_(catalog), shared_(std::move(tokens)), toks_(*shared_), text_(text)
{
}

void Translator::fail(int code, size_t at, const std::vector<std::string> &args)
{
    unsigned off = toks_[std::min(at, toks_.size() - 1)].pos;
    throw oraError(code, args, off);
}

// One statement from token `start` to the end of the text.
Translation Translator::statement(size_t start, const std::function<Translation(Impl &)> &body)
{
    Impl im(*this, cat_, toks_, text_, placeholders_);
    im.tokensShared = shared_;
    // Room for the comparisons at once (each takes three tokens or more),
    // as the lexer takes room for the tokens: a log grown by doubling is
    // copied, and its memory touched, twice over.
    im.cmpLog.reserve((toks_.size() - std::min(start, toks_.size())) / 3);
    im.p = start;
    Translation q = body(im);
    im.expectEnd();
    q.liveRows = q.liveRows || im.liveRows;
    return q;
}

Translation Translator::query(size_t start)
{
    return statement(start, [](Impl &im) { return im.queryExpr(nullptr, true); });
}

Translation Translator::insert(size_t start)
{
    if (auto v = throughView(start))
        return *v;
    return statement(start, [](Impl &im) { return im.insertStmt(); });
}

Translation Translator::update(size_t start)
{
    if (auto v = throughView(start))
        return *v;
    return statement(start, [](Impl &im) { return im.updateStmt(); });
}

Translation Translator::merge(size_t start)
{
    return statement(start, [](Impl &im) { return im.mergeStmt(); });
}

Translation Translator::del(size_t start)
{
    if (auto v = throughView(start))
        return *v;
    return statement(start, [](Impl &im) { return im.deleteStmt(); });
}

std::string Translator::expression(size_t &pos, const TableDef *table, ColType *ct)
{
    Impl im(*this, cat_, toks_, text_, placeholders_);
    im.p = pos;
    Scope sc;
    if (table) {
        STable st;
        st.alias = table->name;
        st.cols = table->cols;
        st.sqlAlias = "";
        sc.tables.push_back(st);
    }
    Expr e = im.parseExpr(sc);
    pos = im.p;
    if (ct)
        *ct = e.t;
    return e.sql;
}

} // namespace vnsim
