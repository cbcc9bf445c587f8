// Oracle SQL to SQLite. Names are resolved here (so that errors carry
// Oracle's codes and offsets); values use the encodings of values.h and
// every operator goes through our functions.
#include "engine/types/number.h"
#include "engine/sql/sql.h"
#include "engine/sql/lobfunctions.h"
#include "engine/types/values.h"
#include "engine/types/interval.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace vnsim {

namespace {
// `v` between two `q`, each `q` inside doubled.
std::string enclosed(const std::string &v, char q)
{
    std::string s(1, q);
    for (char c : v) {
        if (c == q)
            s += q;
        s += c;
    }
    return s + q;
}

// A column of a subquery or view as its query describes it.
ColDef queryColumn(const ColumnInfo &c)
{
    ColDef d;
    d.name = c.name;
    d.t.type = c.type;
    d.t.size = c.size;
    d.t.precision = c.precision;
    d.t.scale = c.scale;
    return d;
}
} // namespace

std::string quoteIdent(const std::string &name) { return enclosed(name, '"'); }

std::string sqlString(const std::string &v) { return enclosed(v, '\''); }

std::string typeSpec(const ColType &t, const std::string &qualifiedName)
{
    uint32_t size = t.charUsed ? t.charLength : t.size;
    return std::to_string(t.type) + "|" + std::to_string(size) + "|" +
           std::to_string(t.precision) + "|" + std::to_string(t.scale) + "|" +
           (t.charUsed ? "1" : "0") + "|" + qualifiedName;
}

namespace {

ColType numberType()
{
    ColType t;
    t.type = type::Number;
    t.size = 22;
    t.precision = 0;
    t.scale = -127;
    return t;
}

ColType dateType()
{
    ColType t;
    t.type = type::Date;
    t.size = 7;
    return t;
}

ColType varcharType(uint32_t n = 4000)
{
    ColType t;
    t.type = type::Varchar2;
    t.size = n;
    return t;
}

bool isCharacter(uint16_t t)
{
    return t == type::Varchar2 || t == type::Char;
}

// Results that meet in one column (set operators, CASE, DECODE): character
// values take the longest of them, so no branch's value is longer than the
// column says; CHAR beside VARCHAR2 gives VARCHAR2.
template <class T>
void widenCharacter(T &into, const T &other)
{
    if (!isCharacter(into.type) || !isCharacter(other.type))
        return;
    if (into.type != other.type)
        into.type = type::Varchar2;
    into.size = std::max(into.size, other.size);
    into.charLength = std::max(into.charLength, other.charLength);
    into.charUsed = into.charUsed || other.charUsed;
}

bool isDateType(const ColType &t)
{
    return t.type == type::Date || t.type == type::Timestamp;
}

// The fields and precisions after an interval literal's text.
IntervalQualifier parseIntervalQualifier(const std::vector<Token> &t, size_t &p);

// DATE and the TIMESTAMP family: what interval arithmetic applies to.
bool isDatetime(const ColType &t)
{
    return isDateType(t) || t.type == type::TimestampTz || t.type == type::TimestampLtz;
}

ColType intervalType(bool yearToMonth, int lead = kIntervalWidest, int frac = kIntervalWidest)
{
    ColType t;
    t.type = yearToMonth ? type::IntervalYM : type::IntervalDS;
    t.size = yearToMonth ? 5 : 11;
    t.precision = int16_t(lead);
    t.scale = int8_t(yearToMonth ? 0 : frac);
    return t;
}

const std::set<std::string> &reserved()
{
    static const std::set<std::string> r = {
        "FROM",   "WHERE",     "GROUP",  "ORDER",   "HAVING",  "UNION",   "MINUS",  "INTERSECT",
        "CONNECT", "START",    "FOR",    "JOIN",    "INNER",   "LEFT",    "RIGHT",  "FULL",
        "CROSS",  "ON",        "USING",  "INTO",    "VALUES",  "SET",     "RETURNING",
        "RETURN", "AND",       "OR",     "NOT",     "WITH",    "SELECT",  "AS",     "IS",
        "IN",     "LIKE",      "BETWEEN", "NULL",   "BY",      "DISTINCT", "ALL",   "NATURAL",
        "OUTER",  "WHEN",      "THEN",   "ELSE",    "END",     "CASE",    "ASC",    "DESC",
        "NOWAIT", "WAIT",      "PRIOR",  "EXISTS",  "ANY",     "SOME",    "LOG",    "MODEL",
        "OFFSET", "FETCH",     "PARTITION", "OVER", "ESCAPE",  "UNIQUE",  "TABLE",  "VIEW",
        "DEFAULT", "CHECK",    "CONSTRAINT", "PRIMARY", "FOREIGN", "REFERENCES", "SIBLINGS"};
    return r;
}

struct Expr {
    std::string sql;
    ColType t = varcharType();
    bool known = false; // type inferred
    std::string name;   // describe name
    bool nullable = true;
    bool isRowid = false;
    std::string rowidSqlAlias;
    int64_t rowidObj = 0;
    std::string lobTable, lobColumn, lobRid; // a LOB column of a table
    bool isBool = false;                     // a condition, not a value
    LobKind lobKind = LobKind::Clob;
    // How the value reaches SQLite: a table's stored column or a literal, in
    // the encoding of its type (see nativeComparison).
    enum class Origin { Other, Stored, Literal, Bind } origin = Origin::Other;
};

struct STable {
    std::string alias;    // Oracle name for qualification
    std::string sqlAlias; // emitted qualifier ("" = unqualified)
    std::vector<ColDef> cols;
    int64_t objId = 0;
    bool base = false;
    std::string table;    // "OWNER.NAME" of a base table
    std::string sqlTable; // the base table as the SQLite text names it
};

struct Scope {
    std::vector<STable> tables;
    Scope *parent = nullptr;
    PlanBlock *plan = nullptr; // the block whose sources are `tables`
};

struct FromItem {
    std::string sql;
    std::string alias;
    std::vector<std::string> outerConds;
};

struct Conjunct {
    std::string sql;
    std::string outerAlias;
    size_t from = 0, to = 0; // its tokens
};

struct CteDef {
    std::string name;
    std::vector<ColDef> cols;
    std::shared_ptr<PlanBlock> plan;
};

// A hierarchical query block while it is translated. The walk is a
// recursive common table expression whose queue is ordered by level
// (deepest first) and by the sibling order, so that SQLite extracts the rows
// depth-first, in the order Oracle returns them; "vn$seq" numbers them so.
// Column references of the walked tables name the current row "cur"
// (a row of the source while the walk is built, of the walk afterwards) or,
// under PRIOR in CONNECT BY, the parent row "prior".
struct Hier {
    int id = 0;
    std::set<const STable *> tables;
    bool single = false; // one base table: the walk reads it directly
    enum Clause { Final, Start, Connect, Walk } clause = Final;
    bool nocycle = false;
    struct Key {
        std::string overPrior, overCur;
    };
    std::vector<Key> priorKeys;                             // PRIOR operands of CONNECT BY
    std::vector<std::string> priorValues;                   // PRIOR in the select list
    std::vector<std::pair<std::string, std::string>> paths; // SYS_CONNECT_BY_PATH value, separator
    std::vector<std::string> roots;                         // CONNECT_BY_ROOT operands
    struct Sibling {
        std::string sql;
        bool desc = false, nullsFirst = false;
    };
    std::vector<Sibling> siblings;
    bool rownumInConnect = false;
    std::string cur() const { return "vn$hc" + std::to_string(id); }
    std::string prior() const { return "vn$hp" + std::to_string(id); }
    std::string walkCte() const { return "vn$hw" + std::to_string(id); }
    std::string tree() const { return "vn$ht" + std::to_string(id); }
    std::string src() const { return "vn$hs" + std::to_string(id); }
};

// LEVEL inside what the walk computes (paths, roots, sibling keys): 1 for
// the roots, the parent's level + 1 below them.
const char *const kWalkLevel = "\x01LEVEL\x01";

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    if (from.empty())
        return s;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A walk deeper than this is taken for a CONNECT BY that never ends.
const int kMaxLevel = 1000000;

} // namespace

struct Translator::Impl {
    Translator &tr;
    Catalog &cat;
    const std::vector<Token> &t;
    const std::string &text;
    std::map<std::string, int> &ph;
    size_t p = 0;
    bool liveRows = false;
    std::set<std::string> *plus = nullptr;
    std::vector<std::vector<CteDef>> ctes;
    int aliasCounter = 0;
    std::set<std::string> advanced; // sequences whose NEXTVAL this statement has named
    bool wantLobs = false;          // the top-level select list reports LOB sources
    // SELECT ... FOR UPDATE: the outermost block also reports the row number
    // of each table's row, so that the session can lock them.
    bool wantLockRows = false;
    // CURSOR expressions may stand in the outermost select list of the
    // statement or of another CURSOR expression, nowhere else (ORA-22902).
    bool wantCursors = false;
    bool cursorQuery = false; // the next queryExpr is a CURSOR expression's
    std::string dmlVerb;            // INSERT, UPDATE, DELETE for the target's privilege check
    bool groupingSeen = false;      // aggregates or analytic functions in this select
    // Column references of the select item being parsed that lie outside
    // aggregates, for Oracle's GROUP BY rules (ORA-00937, ORA-00979).
    struct RefCollector {
        std::vector<std::string> refs;
        bool aggregate = false;
    };
    RefCollector *collect = nullptr;
    int aggDepth = 0;
    // Hierarchical queries: the block being translated (if it is one) and
    // every one open around it, whose tables its subqueries may name.
    Hier *hier = nullptr;
    std::vector<Hier *> hiers;
    bool inPrior = false;
    bool analyticSeen = false; // analytic functions in this select
    bool rownumSeen = false;   // ROWNUM read in this select
    // ROLLUP, CUBE and GROUPING SETS: the query block groups its rows once
    // per grouping set. Each row is paired with the number of every set (a
    // small table joined in), and a grouping expression outside the sets of
    // the row's number reads as NULL, so one GROUP BY makes all the levels.
    struct GroupingSets {
        std::vector<std::string> exprs;     // the distinct grouping expressions
        std::vector<std::vector<int>> sets; // each set: indexes into exprs, sorted
        std::string alias;                  // the joined table of set numbers
        std::string number() const { return quoteIdent(alias) + ".\"g\""; }
        bool inAll(int e) const
        {
            return std::all_of(sets.begin(), sets.end(),
                               [&](const std::vector<int> &v) { return std::binary_search(v.begin(), v.end(), e); });
        }
        // "IN (...)": the numbers of the sets that hold expression e.
        std::string holding(int e) const
        {
            std::string in;
            for (size_t i = 0; i < sets.size(); ++i)
                if (std::binary_search(sets[i].begin(), sets[i].end(), e))
                    in += (in.empty() ? "" : ", ") + std::to_string(i);
            return in.empty() ? "IN (-1)" : "IN (" + in + ")";
        }
        // Expression e as the rows of every set read it.
        std::string value(int e) const
        {
            if (inAll(e))
                return exprs[size_t(e)];
            return "(CASE WHEN " + number() + " " + holding(e) + " THEN " + exprs[size_t(e)] + " END)";
        }
        int find(const std::string &sql) const
        {
            auto it = std::find(exprs.begin(), exprs.end(), sql);
            return it == exprs.end() ? -1 : int(it - exprs.begin());
        }
    };
    // The block's grouping sets while its select list, HAVING and ORDER BY
    // are read (not its WHERE, which filters rows before they are grouped).
    GroupingSets *gsets = nullptr;
    bool gsetsActive = false;

    // For the planner: every column reference resolved (the scope and table
    // it was found in, at which token) and every comparison parsed, so that
    // each condition can be classified once its tokens are known.
    struct ColumnRef {
        const Scope *scope;
        size_t table;
        std::string column;
        size_t at;
    };
    std::vector<ColumnRef> refLog;
    struct Comparison {
        std::string op;
        size_t from, to, lFrom, lTo, rFrom, rTo;
        int inCount = 0;
        bool prefixLike = false;
    };
    std::vector<Comparison> cmpLog;
    // Where the plans of subqueries go: the block's condition or select-list
    // subqueries.
    std::vector<std::shared_ptr<PlanBlock>> *subSink = nullptr;
    std::shared_ptr<const std::vector<Token>> tokensShared;
    int instanceCounter = 0;

    Impl(Translator &tr_, Catalog &c, const std::vector<Token> &tk, const std::string &tx,
         std::map<std::string, int> &placeholders)
        : tr(tr_), cat(c), t(tk), text(tx), ph(placeholders)
    {
    }

    // ---- tokens
    const Token &cur() const { return t[std::min(p, t.size() - 1)]; }
    const Token &peek(size_t k = 1) const { return t[std::min(p + k, t.size() - 1)]; }
    bool atEnd() const { return cur().kind == Token::End; }
    bool isKw(const char *w, size_t k = 0) const { return isKeyword(peek(k), w); }
    bool isOp(const char *o, size_t k = 0) const { return isOperator(peek(k), o); }
    bool acceptKw(const char *w) { return acceptIf(t, p, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t, p, isOperator, o); }
    [[noreturn]] void fail(int code, const std::vector<std::string> &args = {})
    {
        tr.fail(code, p, args);
    }
    [[noreturn]] void failAt(size_t at, int code, const std::vector<std::string> &args = {})
    {
        p = at;
        fail(code, args);
    }
    void expectKw(const char *w, int code)
    {
        if (!acceptKw(w))
            fail(code);
    }
    void expectOp(const char *o)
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
    bool isName() const
    {
        return cur().kind == Token::QIdent ||
               (cur().kind == Token::Ident && !reserved().count(cur().text));
    }
    std::string name(int code = 936)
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

    // The placeholder at token k: SQL numbers every occurrence, so a name
    // used twice takes two positions (OCIBindByPos binds each).
    int bindIndex(size_t k)
    {
        int idx = 0;
        for (size_t i = 0; i < k; ++i)
            idx += t[i].kind == Token::Bind;
        ph.emplace(t[k].text, idx);
        return idx;
    }
    std::string bindSql(size_t k) { return "?" + std::to_string(bindIndex(k) + 1); }

    // A select item written as a plain dotted name (e.ename, scott.emp.sal) is
    // headed by the column's own name; anything else by its text.
    bool namePathOnly(size_t from, size_t to) const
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

    std::string exprName(size_t from, size_t to) const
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
            out += inQuote ? c : char(toupper(static_cast<unsigned char>(c)));
        }
        return out;
    }

    // ---- expressions
    Expr parseExpr(Scope &sc) { return parseOr(sc); }

    Expr boolExpr(std::string sql)
    {
        Expr e;
        e.sql = std::move(sql);
        e.t = numberType();
        e.isBool = true;
        return e;
    }

    // A condition where Oracle needs one (WHERE, ON, WHEN, AND/OR/NOT).
    Expr parseCondition(Scope &sc)
    {
        size_t at = p;
        Expr e = parseOr(sc);
        if (!e.isBool) {
            p = std::max(at, p);
            fail(920);
        }
        return e;
    }

    Expr needBool(Expr e)
    {
        if (!e.isBool)
            fail(920);
        return e;
    }

    Expr needValue(Expr e)
    {
        if (e.isBool)
            fail(e.sql.rfind("EXISTS", 0) == 0 ? 936 : 907);
        return e;
    }

    // Conditions joined by `op` (AND, OR), each read by `operand`.
    template <typename Operand>
    Expr parseJoined(const char *op, Operand operand)
    {
        Expr l = operand();
        while (acceptKw(op)) {
            needBool(l);
            Expr r = needBool(operand());
            l = boolExpr("(" + l.sql + " " + op + " " + r.sql + ")");
        }
        return l;
    }

    Expr parseOr(Scope &sc) { return parseJoined("OR", [&] { return parseAnd(sc); }); }
    Expr parseAnd(Scope &sc) { return parseJoined("AND", [&] { return parseNot(sc); }); }

    Expr parseNot(Scope &sc)
    {
        if (acceptKw("NOT")) {
            Expr e = needBool(parseNot(sc));
            return boolExpr("(NOT " + e.sql + ")");
        }
        return parseCond(sc);
    }

    Expr parseCond(Scope &sc)
    {
        if (isKw("EXISTS")) {
            ++p;
            expectOp("(");
            std::string q = subquery(sc).sql;
            expectOp(")");
            return boolExpr("EXISTS (" + q + ")");
        }
        size_t start = p;
        Expr l = parseAdd(sc);
        size_t lEnd = p;
        static const std::map<std::string, std::string> cmp = {
            {"=", "vn_eq"}, {"<>", "vn_ne"}, {"!=", "vn_ne"}, {"^=", "vn_ne"},
            {"<", "vn_lt"}, {"<=", "vn_le"}, {">", "vn_gt"},  {">=", "vn_ge"}};
        // A LONG value takes part in no comparison (IS [NOT] NULL aside).
        if (l.known && l.t.type == type::Long &&
            ((cur().kind == Token::Op && cmp.count(cur().text)) || isKw("LIKE") || isKw("BETWEEN") ||
             isKw("IN") || isKw("NOT"))) {
            p = start;
            fail(932, {"NUMBER", "LONG"});
        }
        if (cur().kind == Token::Op && cmp.count(cur().text)) {
            std::string fn = cmp.at(cur().text);
            std::string op = cur().text;
            ++p;
            if (isKw("ANY") || isKw("SOME") || isKw("ALL")) {
                bool all = t[p++].text == "ALL";
                expectOp("(");
                if (isKw("SELECT") || isKw("WITH")) {
                    Translation q = subquery(sc);
                    expectOp(")");
                    if (q.columns.size() != 1)
                        fail(913);
                    std::string cmpSql = fn + "(" + l.sql + ", \"vn$q\"." + quoteIdent(q.columns[0].name) + ")";
                    std::string from = " FROM (" + q.sql + ") AS \"vn$q\" WHERE ";
                    // Three-valued: a NULL comparison makes an undecided answer NULL.
                    if (all)
                        return boolExpr("(CASE WHEN EXISTS (SELECT 1" + from + cmpSql + " = 0) THEN 0 WHEN EXISTS "
                                        "(SELECT 1" + from + cmpSql + " IS NULL) THEN NULL ELSE 1 END)");
                    return boolExpr("(CASE WHEN EXISTS (SELECT 1" + from + cmpSql + " = 1) THEN 1 WHEN EXISTS "
                                    "(SELECT 1" + from + cmpSql + " IS NULL) THEN NULL ELSE 0 END)");
                }
                std::string list;
                do {
                    Expr v = parseAdd(sc);
                    list += (list.empty() ? "" : (all ? " AND " : " OR ")) + fn + "(" + l.sql + ", " + v.sql + ")";
                } while (acceptOp(","));
                expectOp(")");
                return boolExpr("(" + list + ")");
            }
            size_t rStart = p;
            Expr r = parseAdd(sc);
            cmpLog.push_back({op == "!=" || op == "^=" ? "<>" : op, start, p, start, lEnd, rStart, p});
            if (l.isRowid && op == "=" && !r.isRowid)
                return boolExpr(l.rowidSqlAlias + ".\"vn$rid\" = vn_rowid_row(" + r.sql + ", " +
                                std::to_string(l.rowidObj) + ")");
            if (r.isRowid && op == "=" && !l.isRowid)
                return boolExpr(r.rowidSqlAlias + ".\"vn$rid\" = vn_rowid_row(" + l.sql + ", " +
                                std::to_string(r.rowidObj) + ")");
            if (l.sql.front() == '(' && l.sql.find(',') != std::string::npos && !l.known)
                return boolExpr("(" + l.sql + " " + (op == "=" ? "=" : "<>") + " " + r.sql + ")");
            // CHAR columns compare blank-padded with CHAR values (literals,
            // other CHAR columns); VARCHAR2 and binds compare as they are.
            auto isCharCol = [](const Expr &x) { return x.known && x.t.type == type::Char && x.sql.front() == '"'; };
            auto isCharVal = [&](const Expr &x) {
                return x.known && x.t.type == type::Char && (x.sql.front() == '"' || x.sql.front() == '\'');
            };
            if ((isCharCol(l) && isCharVal(r)) || (isCharCol(r) && isCharVal(l)))
                return boolExpr(fn + "(vn_rtrim(" + l.sql + "), vn_rtrim(" + r.sql + "))");
            if (std::string native = nativeComparison(l, op, r); !native.empty())
                return boolExpr(native);
            auto isBind = [](const Expr &x) { return x.sql.front() == '?'; };
            if ((isCharCol(l) && isBind(r)) || (isCharCol(r) && isBind(l)))
                return boolExpr(fn + "c(" + l.sql + ", " + r.sql + ")");
            return boolExpr(fn + "(" + l.sql + ", " + r.sql + ")");
        }
        bool neg = false;
        if (isKw("NOT") && (isKw("LIKE", 1) || isKw("IN", 1) || isKw("BETWEEN", 1))) {
            neg = true;
            ++p;
        }
        auto wrap = [&](const std::string &s) { return boolExpr(neg ? "(NOT " + s + ")" : s); };
        if (acceptKw("LIKE")) {
            size_t rStart = p;
            Expr r = parseAdd(sc);
            if (!neg) {
                // A pattern with a fixed start reads a range of an index.
                const Token &pt = t[rStart];
                bool prefix = p == rStart + 1 && pt.kind == Token::String && !pt.text.empty() &&
                              pt.text[0] != '%' && pt.text[0] != '_';
                cmpLog.push_back({"LIKE", start, p, start, lEnd, rStart, p, 0, prefix});
            }
            std::string s = "vn_like(" + l.sql + ", " + r.sql;
            if (acceptKw("ESCAPE"))
                s += ", " + parseAdd(sc).sql;
            return wrap(s + ")");
        }
        if (acceptKw("BETWEEN")) {
            size_t rStart = p;
            Expr a = parseAdd(sc);
            expectKw("AND", 905);
            Expr b = parseAdd(sc);
            if (!neg)
                cmpLog.push_back({"BETWEEN", start, p, start, lEnd, rStart, p});
            std::string low = nativeComparison(l, ">=", a), high = nativeComparison(l, "<=", b);
            if (!low.empty() && !high.empty())
                return wrap("(" + low + " AND " + high + ")");
            return wrap("(vn_ge(" + l.sql + ", " + a.sql + ") AND vn_le(" + l.sql + ", " +
                        b.sql + "))");
        }
        if (acceptKw("IN")) {
            expectOp("(");
            if (isKw("SELECT") || isKw("WITH")) {
                std::string q = subquery(sc).sql;
                expectOp(")");
                return wrap("(" + l.sql + " IN (" + q + "))");
            }
            std::string s = "vn_in(" + l.sql;
            size_t rStart = p;
            int count = 0;
            do {
                s += ", " + parseAdd(sc).sql;
                ++count;
            } while (acceptOp(","));
            expectOp(")");
            if (!neg)
                cmpLog.push_back({"IN", start, p, start, lEnd, rStart, p - 1, count});
            return wrap(s + ")");
        }
        if (acceptKw("IS")) {
            bool n = acceptKw("NOT");
            expectKw("NULL", 908);
            if (!n)
                cmpLog.push_back({"IS NULL", start, p, start, lEnd, p, p});
            return boolExpr("(" + l.sql + (n ? " IS NOT NULL)" : " IS NULL)"));
        }
        (void)start;
        return l;
    }

    // A comparison SQLite can answer with its own operator, so that it
    // seeks the indexes of keys and indexed columns instead of reading every
    // row of a joined table: NUMBER, DATE, RAW, VARCHAR2 and CHAR values are
    // stored in encodings whose bytes compare as the values do (CHAR padded
    // to its length). Only a stored column against a stored column or a
    // literal of the same type qualifies (a NUMBER column also against a
    // bind, turned into a number once); computed values and dictionary views
    // may hold SQLite's own numbers and texts, which the encodings do not
    // compare with. Empty when the comparison needs Oracle's conversions.
    std::string nativeComparison(const Expr &l, const std::string &op, const Expr &r) const
    {
        static const std::map<std::string, std::string> ops = {
            {"=", "="}, {"<>", "<>"}, {"!=", "<>"}, {"^=", "<>"}, {"<", "<"}, {"<=", "<="}, {">", ">"}, {">=", ">="}};
        const auto o = ops.find(op);
        if (o == ops.end())
            return {};
        const auto encoded = [](uint16_t ty) {
            return ty == type::Number || ty == type::Date || ty == type::Raw || ty == type::Varchar2 ||
                   ty == type::Char;
        };
        const auto cmp = [&](const std::string &a, const std::string &b) {
            return "(" + a + " " + o->second + " " + b + ")";
        };
        const bool lStored = l.origin == Expr::Origin::Stored;
        const bool rStored = r.origin == Expr::Origin::Stored;
        if (lStored && rStored) {
            if (!l.known || !r.known || l.t.type != r.t.type || !encoded(l.t.type))
                return {};
            // Blank-padded comparison equals the bytes' only at one length.
            if (l.t.type == type::Char && (l.t.size != r.t.size || l.t.charUsed != r.t.charUsed))
                return {};
            return cmp(l.sql, r.sql);
        }
        if (!lStored && !rStored)
            return {};
        const Expr &col = lStored ? l : r;
        const Expr &other = lStored ? r : l;
        if (!col.known)
            return {};
        std::string value;
        if (other.origin == Expr::Origin::Literal && other.known) {
            // A text literal is CHAR: against VARCHAR2 both compare unpadded.
            const bool same = col.t.type == type::Number   ? other.t.type == type::Number
                              : col.t.type == type::Date     ? other.t.type == type::Date
                              : col.t.type == type::Varchar2 ? other.t.type == type::Char
                                                             : false;
            if (!same)
                return {};
            value = other.sql;
        } else if (other.origin == Expr::Origin::Bind && col.t.type == type::Number) {
            value = "vn_n(" + other.sql + ")";
        } else {
            return {};
        }
        return lStored ? cmp(col.sql, value) : cmp(value, col.sql);
    }

    Expr parseAdd(Scope &sc)
    {
        size_t start = p;
        const size_t mark = refMark();
        Expr l = parseMul(sc);
        while (isOp("+") || isOp("-") || isOp("||")) {
            std::string op = t[p++].text;
            Expr r = parseMul(sc);
            Expr e;
            if (op == "||") {
                e.sql = "vn_concat(" + l.sql + ", " + r.sql + ")";
                e.t = varcharType(std::min<uint32_t>(4000, l.t.size + r.t.size));
                e.known = true;
            } else if ((l.known && isIntervalType(l.t.type)) || (r.known && isIntervalType(r.t.type)) ||
                       (l.known && r.known && op == "-" && isDatetime(l.t) && isDatetime(r.t) &&
                        (l.t.type != type::Date || r.t.type != type::Date))) {
                e.sql = std::string(op == "+" ? "vn_add(" : "vn_sub(") + l.sql + ", " + r.sql + ")";
                e.t = additiveIntervalType(l, r);
                e.known = true;
            } else {
                if (op == "+" && l.known && r.known && isDateType(l.t) && isDateType(r.t))
                    throw OraError(975, "ORA-00975: date + date not allowed", t[p - 1].pos);
                e.sql = std::string(op == "+" ? "vn_add(" : "vn_sub(") + l.sql + ", " + r.sql + ")";
                e.known = true;
                if (isDateType(l.t) && l.known && !(op == "-" && isDateType(r.t) && r.known))
                    e.t = dateType();
                else if (op == "+" && isDateType(r.t) && r.known)
                    e.t = dateType();
                else
                    e.t = numberType();
            }
            l = e;
        }
        if (p - start > 1)
            l.name = exprName(start, p);
        return groupedValue(std::move(l), mark);
    }

    // The type of l + r or l - r where an interval takes part, or of the
    // difference of two datetimes of which one is a TIMESTAMP. Operands
    // Oracle refuses fail when the values meet (binds have no type here).
    static ColType additiveIntervalType(const Expr &l, const Expr &r)
    {
        const bool li = l.known && isIntervalType(l.t.type), ri = r.known && isIntervalType(r.t.type);
        if (ri && !li && l.known && isDatetime(l.t))
            return l.t;
        if (li && !ri && r.known && isDatetime(r.t))
            return r.t;
        if (!li && !ri)
            return intervalType(false);
        return intervalType((li ? l : r).t.type == type::IntervalYM);
    }

    size_t refMark() const { return collect ? collect->refs.size() : 0; }

    // A grouping expression read outside aggregates: NULL in the rows of the
    // sets that do not group by it. The columns it reads (collected since
    // `mark`) are then no loose columns of the grouped query.
    Expr groupedValue(Expr e, size_t mark)
    {
        if (!gsets || !gsetsActive || aggDepth > 0 || e.isBool)
            return e;
        int i = gsets->find(e.sql);
        if (i >= 0 && collect && collect->refs.size() > mark)
            collect->refs.resize(mark);
        if (i < 0 || gsets->inAll(i))
            return e;
        e.sql = gsets->value(i);
        e.nullable = true;
        return e;
    }

    Expr parseMul(Scope &sc)
    {
        const size_t mark = refMark();
        Expr l = groupedValue(parseUnary(sc), mark);
        while (isOp("*") || isOp("/")) {
            std::string op = t[p++].text;
            const size_t rmark = refMark();
            Expr r = groupedValue(parseUnary(sc), rmark);
            Expr e;
            e.sql = std::string(op == "*" ? "vn_mul(" : "vn_div(") + l.sql + ", " + r.sql + ")";
            e.t = numberType();
            e.known = true;
            // An interval scales by a number: interval * n, n * interval,
            // interval / n (the values refuse the rest).
            const bool li = l.known && isIntervalType(l.t.type), ri = r.known && isIntervalType(r.t.type);
            if (li || ri)
                e.t = intervalType((li ? l : r).t.type == type::IntervalYM);
            l = groupedValue(e, mark);
        }
        return l;
    }

    Expr parseUnary(Scope &sc)
    {
        if (acceptOp("-")) {
            Expr e = parseUnary(sc);
            e.sql = "vn_neg(" + e.sql + ")";
            if (!e.known || !isIntervalType(e.t.type))
                e.t = numberType();
            e.known = true;
            return e;
        }
        if (acceptOp("+"))
            return parseUnary(sc);
        if (isKw("PRIOR")) {
            if (!hier)
                fail(936);
            if (hier->clause == Hier::Start || hier->clause == Hier::Walk)
                fail(976);
            ++p;
            bool was = inPrior;
            inPrior = true;
            Expr e = parseUnary(sc);
            inPrior = was;
            if (hier->clause == Hier::Connect) {
                // What makes a row the same as one of its ancestors: the
                // values under PRIOR (none: no loop can be told).
                hier->priorKeys.push_back({e.sql, replaceAll(e.sql, quoteIdent(hier->prior()) + ".",
                                                             quoteIdent(hier->cur()) + ".")});
                return e;
            }
            // In the select list: the parent row's value, carried down the walk.
            hier->priorValues.push_back(e.sql);
            e.sql = quoteIdent(hier->cur()) + ".\"vn$pv" + std::to_string(hier->priorValues.size() - 1) + "\"";
            return e;
        }
        if (isKw("CONNECT_BY_ROOT") && cat.version() >= 100000 && peek().kind != Token::End &&
            !isOp(",", 1) && !isOp(")", 1) && !isKw("FROM", 1)) {
            size_t start = p;
            if (!hier || hier->clause != Hier::Final)
                fail(976);
            ++p;
            hier->clause = Hier::Walk;
            Expr e = parseUnary(sc);
            hier->clause = Hier::Final;
            hier->roots.push_back(e.sql);
            e.sql = quoteIdent(hier->cur()) + ".\"vn$r" + std::to_string(hier->roots.size() - 1) + "\"";
            e.name = exprName(start, p);
            return e;
        }
        return parsePrimary(sc);
    }

    Expr literalNumber(const std::string &s)
    {
        Expr e;
        e.sql = blobLiteral(encodeNumber(Decimal::parse(s)));
        e.t = numberType();
        e.known = true;
        e.name = s;
        e.origin = Expr::Origin::Literal;
        return e;
    }

    Expr parsePrimary(Scope &sc)
    {
        size_t start = p;
        const Token &k = cur();
        Expr e;
        switch (k.kind) {
        case Token::Number:
            ++p;
            return literalNumber(k.text);
        case Token::String:
            ++p;
            e.sql = k.text.empty() ? "NULL" : sqlString(k.text);
            e.t.type = k.text.empty() ? type::Varchar2 : type::Char;
            e.t.size = uint32_t(k.text.size());
            e.known = true;
            e.name = exprName(start, p);
            e.origin = Expr::Origin::Literal;
            return e;
        case Token::Bind:
            e.sql = bindSql(p++);
            e.name = ":" + k.text;
            e.origin = Expr::Origin::Bind;
            return e;
        case Token::Op:
            if (k.text == "(") {
                ++p;
                if (isKw("SELECT") || isKw("WITH")) {
                    Translation q = subquery(sc);
                    expectOp(")");
                    e.sql = "(" + q.sql + ")";
                    if (!q.columns.empty()) {
                        const ColumnInfo &c = q.columns[0];
                        e.t.type = c.type;
                        e.t.size = c.size;
                        e.t.precision = c.precision;
                        e.t.scale = c.scale;
                        e.known = true;
                    }
                    e.name = exprName(start, p);
                    return e;
                }
                Expr inner = parseExpr(sc);
                if (acceptOp(",")) {
                    // A row value: (a, b) IN (SELECT ...)
                    std::string s = "(" + inner.sql;
                    do {
                        s += ", " + parseExpr(sc).sql;
                    } while (acceptOp(","));
                    expectOp(")");
                    e.sql = s + ")";
                    return e;
                }
                expectOp(")");
                inner.sql = "(" + inner.sql + ")";
                if ((isKw("DAY") || isKw("YEAR")) && cat.version() >= 90000 &&
                    (isKw("TO", 1) || (isOp("(", 1) && isKw("TO", 4))))
                    return intervalExpression(inner, start);
                inner.name = exprName(start, p);
                inner.isRowid = false;
                return inner;
            }
            if (k.text == "*")
                fail(936);
            fail(936);
        case Token::End:
            fail(936);
        default:
            break;
        }
        if (k.kind == Token::Ident) {
            if (k.text == "NULL") {
                ++p;
                e.sql = "NULL";
                e.t = varcharType(0);
                e.known = true;
                e.name = "NULL";
                return e;
            }
            if (k.text == "CASE")
                return parseCase(sc);
            if (k.text == "INTERVAL" && peek().kind == Token::String && cat.version() >= 90000) {
                p += 2;
                const Token &text = t[p - 1];
                IntervalQualifier q = parseIntervalQualifier(t, p);
                V v;
                try {
                    v = intervalLiteral(text.text, q);
                } catch (OraError &err) {
                    err.parseOffset = text.pos;
                    throw;
                }
                e.sql = blobLiteral(encodeInterval(v));
                e.t = intervalType(q.yearToMonth(), v.lead, v.frac);
                e.known = true;
                e.nullable = false;
                e.name = exprName(start, p);
                e.origin = Expr::Origin::Literal;
                return e;
            }
            if ((k.text == "DATE" || k.text == "TIMESTAMP") && peek().kind == Token::String) {
                p += 2;
                bool ts = k.text == "TIMESTAMP";
                Date d = parseDate(t[p - 1].text, ts ? "YYYY-MM-DD HH24:MI:SS.FF" : "YYYY-MM-DD",
                                   currentDate());
                e.sql = blobLiteral(encodeDate(d, ts));
                e.t = dateType();
                if (ts) {
                    e.t.type = type::Timestamp;
                    e.t.size = 11;
                }
                e.known = true;
                e.name = exprName(start, p);
                e.origin = Expr::Origin::Literal;
                return e;
            }
        }
        if (k.kind == Token::Ident && k.text == "CURSOR" && isOp("(", 1))
            fail(22902);
        if (k.kind == Token::Ident && reserved().count(k.text) && k.text != "PRIOR")
            fail(936);
        return parseNameExpr(sc);
    }

    Expr parseCase(Scope &sc)
    {
        size_t start = p;
        ++p; // CASE
        std::string s = "CASE";
        Expr first;
        bool haveType = false;
        std::vector<ColType> results;
        // A simple CASE compares its subject with each WHEN; a searched one
        // tests conditions.
        std::optional<Expr> subject;
        if (!isKw("WHEN"))
            subject = parseExpr(sc);
        while (acceptKw("WHEN")) {
            Expr w = subject ? parseExpr(sc) : parseCondition(sc);
            expectKw("THEN", 905);
            Expr r = parseExpr(sc);
            if (!haveType && r.sql != "NULL") {
                first = r;
                haveType = true;
            }
            if (r.sql != "NULL")
                results.push_back(r.t);
            std::string when = subject ? "vn_eq(" + subject->sql + ", " + w.sql + ")" : w.sql;
            s += " WHEN " + when + " THEN " + r.sql;
        }
        if (acceptKw("ELSE")) {
            Expr r = parseExpr(sc);
            s += " ELSE " + r.sql;
            if (r.sql != "NULL")
                results.push_back(r.t);
        }
        expectKw("END", 905);
        Expr e;
        e.sql = s + " END";
        e.t = first.t;
        for (const ColType &r : results)
            widenCharacter(e.t, r);
        e.known = haveType && first.known;
        e.name = exprName(start, p);
        return e;
    }

    // Resolves a column of the scopes; nullptr when none has it.
    const ColDef *findColumn(Scope &sc, const std::string &qual, const std::string &col,
                             const STable **owner, size_t at)
    {
        for (Scope *s = &sc; s; s = s->parent) {
            const ColDef *found = nullptr;
            for (const STable &tb : s->tables) {
                if (!qual.empty() && tb.alias != qual)
                    continue;
                for (const ColDef &c : tb.cols)
                    if (c.name == col) {
                        if (found)
                            failAt(at, 918);
                        found = &c;
                        *owner = &tb;
                    }
            }
            if (found)
                return found;
        }
        return nullptr;
    }

    const STable *findTable(Scope &sc, const std::string &alias)
    {
        for (Scope *s = &sc; s; s = s->parent)
            for (const STable &tb : s->tables)
                if (tb.alias == alias)
                    return &tb;
        return nullptr;
    }

    std::string qualified(const STable &tb, const std::string &col)
    {
        for (const Hier *h : hiers)
            if (h->tables.count(&tb)) {
                std::string c = h->single ? col : tb.sqlAlias + "." + col;
                return quoteIdent(inPrior && h == hier ? h->prior() : h->cur()) + "." + quoteIdent(c);
            }
        return tb.sqlAlias.empty() ? quoteIdent(col) : quoteIdent(tb.sqlAlias) + "." + quoteIdent(col);
    }

    // LEVEL where it is read: the row's level, 1 in START WITH, the
    // candidate child's in CONNECT BY.
    std::string levelSql() const
    {
        switch (hier->clause) {
        case Hier::Final:
            return quoteIdent(hier->cur()) + ".\"vn$level\"";
        case Hier::Start:
            return "1";
        case Hier::Connect:
            return "(" + quoteIdent(hier->prior()) + ".\"vn$level\" + 1)";
        case Hier::Walk:
            break;
        }
        return kWalkLevel;
    }

    // The column references of the walked tables as the source of the walk
    // names them (its FROM and join conditions run before the walk).
    std::string sourceNames(const std::string &sql, const Hier &h, const Scope &sc) const
    {
        std::string out = sql;
        const std::string cur = quoteIdent(h.cur()) + ".";
        for (const STable &tb : sc.tables) {
            auto swap = [&](const std::string &col) {
                out = replaceAll(out, cur + quoteIdent(tb.sqlAlias + "." + col),
                                 quoteIdent(tb.sqlAlias) + "." + quoteIdent(col));
            };
            swap("vn$rid");
            for (const ColDef &c : tb.cols)
                swap(c.name);
        }
        return out;
    }

    // ---- planner records
    std::shared_ptr<const std::vector<Token>> tokenCopy()
    {
        if (!tokensShared)
            tokensShared = std::make_shared<const std::vector<Token>>(t);
        return tokensShared;
    }

    // A column of `tb` read at token `at`: logged for the conditions and
    // counted as read by the block that owns the table.
    void logRef(Scope &sc, const STable *tb, const std::string &col, size_t at)
    {
        for (Scope *s = &sc; s; s = s->parent) {
            if (s->tables.empty() || tb < &s->tables.front() || tb > &s->tables.back())
                continue;
            size_t idx = size_t(tb - &s->tables.front());
            refLog.push_back({s, idx, col, at});
            if (s->plan && idx < s->plan->sources.size())
                s->plan->sources[idx].columns.insert(col);
            return;
        }
    }

    // The sources of `sc` that tokens [from, to) read.
    std::vector<int> sourcesRead(const Scope &sc, size_t from, size_t to) const
    {
        std::set<int> out;
        for (const ColumnRef &r : refLog)
            if (r.scope == &sc && r.at >= from && r.at < to)
                out.insert(int(r.table));
        return {out.begin(), out.end()};
    }

    // Tokens [from, to) as a plain column reference (col, t.col, s.t.col).
    bool plainColumn(size_t from, size_t to) const { return to > from && namePathOnly(from, to); }

    // The conditions of tokens [from, to) joined by AND (a condition under
    // OR is one condition), classified for the planner.
    void recordConditions(const Scope &sc, size_t from, size_t to, std::vector<PlanCondition> &out)
    {
        // Strip parentheses around the whole.
        while (to > from + 1 && isOperator(t[from], "(") && isOperator(t[to - 1], ")") &&
               scanTokens(t, from + 1, to, [](const Token &k, int depth) {
                   return depth == 0 && isOperator(k, ")");
               }) == to - 1)
            ++from, --to;
        // Split at AND outside parentheses and outside BETWEEN ... AND.
        std::vector<std::pair<size_t, size_t>> parts;
        size_t start = from;
        int depth = 0;
        bool orSeen = false;
        for (size_t i = from; i < to; ++i) {
            if (isOperator(t[i], "("))
                ++depth;
            else if (isOperator(t[i], ")"))
                --depth;
            else if (depth == 0 && isKeyword(t[i], "OR"))
                orSeen = true;
            else if (depth == 0 && isKeyword(t[i], "AND")) {
                bool between = std::any_of(cmpLog.begin(), cmpLog.end(), [&](const Comparison &c) {
                    return c.op == "BETWEEN" && c.from < i && c.to > i;
                });
                if (!between) {
                    parts.push_back({start, i});
                    start = i + 1;
                }
            }
        }
        parts.push_back({start, to});
        if (orSeen)
            parts.assign(1, {from, to});
        if (parts.size() > 1) {
            for (auto [a, b] : parts)
                recordConditions(sc, a, b, out);
            return;
        }
        if (isKeyword(t[from], "ROWNUM"))
            return; // a row limit, not a condition on the rows
        PlanCondition c;
        c.from = from;
        c.to = to;
        c.sources = sourcesRead(sc, from, to);
        for (size_t i = from; i < to; ++i)
            c.subquery = c.subquery || isKeyword(t[i], "SELECT");
        for (Comparison m : cmpLog) {
            if (m.from != from || m.to != to)
                continue;
            // Under PRIOR a side is the parent row's: a value, as a bind is.
            auto side = [&](size_t a, size_t b) {
                return isKeyword(t[a], "PRIOR") ? std::vector<int>{} : sourcesRead(sc, a, b);
            };
            std::vector<int> l = side(m.lFrom, m.lTo), r = side(m.rFrom, m.rTo);
            auto lastName = [&](size_t end) { return t[end - 1].text; };
            if (l.size() == 1 && r.empty()) {
                c.keySource = l[0];
                c.op = m.op;
            } else if (r.size() == 1 && l.empty() && m.op != "BETWEEN" && m.op != "LIKE" && m.op != "IN" &&
                       m.op != "IS NULL") {
                static const std::map<std::string, std::string> mirror = {
                    {"<", ">"}, {">", "<"}, {"<=", ">="}, {">=", "<="}, {"=", "="}, {"<>", "<>"}};
                c.keySource = r[0];
                c.op = mirror.at(m.op);
                std::swap(m.lFrom, m.rFrom);
                std::swap(m.lTo, m.rTo);
            } else if (l.size() == 1 && r.size() == 1 && l[0] != r[0] && m.op == "=" &&
                       plainColumn(m.lFrom, m.lTo) && plainColumn(m.rFrom, m.rTo)) {
                c.keySource = l[0];
                c.op = "=";
                c.keyColumn = lastName(m.lTo);
                c.otherSource = r[0];
                c.otherColumn = lastName(m.rTo);
                break;
            } else {
                break;
            }
            if (plainColumn(m.lFrom, m.lTo))
                c.keyColumn = lastName(m.lTo);
            else {
                c.keyFrom = m.lFrom;
                c.keyTo = m.lTo;
            }
            c.inCount = m.inCount;
            c.prefixLike = m.prefixLike;
            break;
        }
        out.push_back(c);
    }

    void checkPlus(const STable &tb)
    {
        if (isOp("(") && isOp("+", 1) && isOp(")", 2)) {
            if (!plus)
                fail(936);
            plus->insert(tb.sqlAlias);
            p += 3;
        }
    }

    Expr rowidOf(const STable &tb)
    {
        Expr e;
        e.sql = "vn_rowid(" + std::to_string(tb.objId) + ", " + qualified(tb, "vn$rid") + ")";
        e.t.type = type::Rowid;
        e.t.size = 18;
        e.known = true;
        e.name = "ROWID";
        e.isRowid = true;
        e.rowidSqlAlias = tb.sqlAlias.empty() ? "" : quoteIdent(tb.sqlAlias);
        if (e.rowidSqlAlias.empty())
            e.rowidSqlAlias = "";
        e.rowidObj = tb.objId;
        return e;
    }

    Expr columnExpr(const STable &tb, const ColDef &c)
    {
        Expr e;
        e.sql = qualified(tb, c.name);
        e.t = c.t;
        e.known = true;
        e.name = c.name;
        e.nullable = c.nullable;
        if (tb.base)
            e.origin = Expr::Origin::Stored;
        if (tb.base && (c.t.type == type::Clob || c.t.type == type::Blob || c.t.type == type::BFile)) {
            e.lobTable = tb.table;
            e.lobColumn = c.name;
            e.lobRid = qualified(tb, "vn$rid");
            e.lobKind = c.t.type == type::Blob    ? LobKind::Blob
                        : c.t.type == type::BFile ? LobKind::BFile
                        : c.t.charUsed            ? LobKind::NClob
                                                  : LobKind::Clob;
        }
        return e;
    }

    Expr parseNameExpr(Scope &sc)
    {
        size_t start = p;
        std::vector<std::string> parts;
        std::vector<bool> quoted;
        quoted.push_back(cur().kind == Token::QIdent);
        parts.push_back(t[p++].text);
        while (isOp(".") && (peek().kind == Token::Ident || peek().kind == Token::QIdent)) {
            ++p;
            quoted.push_back(cur().kind == Token::QIdent);
            parts.push_back(t[p++].text);
        }
        if (isOp("(") && !(isOp("+", 1) && isOp(")", 2)))
            return parseFunction(sc, parts, start);
        Expr e;
        // Sequences: [schema.]seq.NEXTVAL / CURRVAL
        const std::string &last = parts.back();
        if (parts.size() >= 2 && !quoted.back() && (last == "NEXTVAL" || last == "CURRVAL")) {
            std::string schema = parts.size() == 3 ? parts[0] : "";
            auto ref = cat.resolve(schema, parts[parts.size() - 2]);
            if (!ref || ref->type != "SEQUENCE")
                failAt(start, 2289);
            // NEXTVAL advances once per row however often the row names it.
            std::string key = ref->owner + "." + ref->name;
            bool next = last == "NEXTVAL" && !advanced.count(key);
            if (last == "NEXTVAL")
                advanced.insert(key);
            e.sql = std::string(next ? "vn_nextval(" : "vn_currval(") + sqlString(key) + ")";
            e.t = numberType();
            e.known = true;
            e.name = last;
            return e;
        }
        std::string qual = parts.size() >= 2 ? parts[parts.size() - 2] : "";
        if (parts.size() > 3)
            failAt(start, 1747);
        const STable *owner = nullptr;
        const ColDef *c = findColumn(sc, qual, last, &owner, start);
        if (c) {
            logRef(sc, owner, c->name, start);
            e = columnExpr(*owner, *c);
            checkPlus(*owner);
            bool local = !sc.tables.empty() && owner >= &sc.tables.front() && owner <= &sc.tables.back();
            if (collect && aggDepth == 0 && local)
                collect->refs.push_back(e.sql);
            return e;
        }
        if (last == "ROWID") {
            const STable *tb = nullptr;
            if (!qual.empty())
                tb = findTable(sc, qual);
            else
                for (const STable &x : sc.tables)
                    if (x.base) {
                        if (tb)
                            failAt(start, 918);
                        tb = &x;
                    }
            if (tb && tb->base) {
                logRef(sc, tb, "ROWID", start);
                Expr r = rowidOf(*tb);
                checkPlus(*tb);
                return r;
            }
        }
        if (parts.size() == 1 && !quoted[0]) {
            if (last == "SYSDATE" || last == "SYSTIMESTAMP" || last == "USER" || last == "UID" ||
                last == "CURRENT_DATE" || last == "LOCALTIMESTAMP" || last == "CURRENT_TIMESTAMP") {
                e.name = last;
                e.known = true;
                if (last == "USER") {
                    e.sql = "vn_user()";
                    e.t = varcharType(30);
                } else if (last == "UID") {
                    e.sql = "vn_uid()";
                    e.t = numberType();
                } else if (last == "SYSDATE" || last == "CURRENT_DATE") {
                    e.sql = "vn_sysdate()";
                    e.t = dateType();
                } else {
                    e.sql = "vn_systimestamp()";
                    e.t = dateType();
                    e.t.type = type::TimestampTz;
                    e.t.size = 13;
                }
                return e;
            }
            if (last == "ROWNUM") {
                e.t = numberType();
                e.known = true;
                e.name = "ROWNUM";
                rownumSeen = true;
                if (!hier) {
                    e.sql = "vn_n(row_number() OVER ())";
                } else if (hier->clause == Hier::Connect) {
                    // Only the row generator (no PRIOR) is walked one row a
                    // level, where the row number is the level.
                    hier->rownumInConnect = true;
                    e.sql = levelSql();
                } else if (hier->clause == Hier::Final) {
                    e.sql = "vn_n(row_number() OVER (ORDER BY " + quoteIdent(hier->cur()) + ".\"vn$seq\"))";
                } else {
                    fail(976);
                }
                return e;
            }
            if (last == "LEVEL") {
                if (!hier)
                    fail(976);
                e.sql = levelSql();
                e.t = numberType();
                e.known = true;
                e.name = "LEVEL";
                return e;
            }
            if ((last == "CONNECT_BY_ISLEAF" || last == "CONNECT_BY_ISCYCLE") && cat.version() >= 100000) {
                if (!hier || hier->clause != Hier::Final)
                    fail(976);
                bool cycle = last == "CONNECT_BY_ISCYCLE";
                if (cycle && !hier->nocycle)
                    throw OraError(30930, "ORA-30930: NOCYCLE keyword is required with CONNECT_BY_ISCYCLE pseudocolumn",
                                   t[start].pos);
                // Whether the walk found children of the row (loops apart), or
                // a child that is one of its ancestors.
                std::string k = quoteIdent(hier->cur() + "k");
                e.sql = std::string("(CASE WHEN EXISTS (SELECT 1 FROM ") + quoteIdent(hier->tree()) + " AS " + k +
                        " WHERE " + k + ".\"vn$pid\" = " + quoteIdent(hier->cur()) + ".\"vn$id\" AND " + k +
                        ".\"vn$cyc\" = " + (cycle ? "1" : "0") + ") THEN " + (cycle ? "1 ELSE 0" : "0 ELSE 1") +
                        " END)";
                e.t = numberType();
                e.known = true;
                e.name = last;
                return e;
            }
        }
        // A stored function called without an argument list.
        p = start + 2 * parts.size() - 1;
        return storedFunction(sc, parts, start);
    }

    struct FnInfo {
        const char *sql; // vn_ name, or special
        int minArgs, maxArgs;
        int ret; // 0 number, 1 varchar, 2 date, 3 first arg, 4 raw, 5 second arg
    };

    const std::map<std::string, FnInfo> &functions()
    {
        static const std::map<std::string, FnInfo> f = {
            {"NVL", {"coalesce", 2, 2, 3}},
            {"NVL2", {"vn_nvl2", 3, 3, 5}},
            {"COALESCE", {"coalesce", 2, 255, 3}},
            {"NULLIF", {"vn_nullif", 2, 2, 3}},
            {"SUBSTR", {"vn_substr", 2, 3, 1}},
            {"SUBSTRB", {"vn_substr", 2, 3, 1}},
            {"INSTR", {"vn_instr", 2, 4, 0}},
            {"INSTRB", {"vn_instr", 2, 4, 0}},
            {"LENGTH", {"vn_length", 1, 1, 0}},
            {"LENGTHB", {"vn_lengthb", 1, 1, 0}},
            {"UPPER", {"vn_upper", 1, 1, 1}},
            {"LOWER", {"vn_lower", 1, 1, 1}},
            {"INITCAP", {"vn_initcap", 1, 1, 1}},
            {"LPAD", {"vn_lpad", 2, 3, 1}},
            {"RPAD", {"vn_rpad", 2, 3, 1}},
            {"LTRIM", {"vn_ltrim", 1, 2, 1}},
            {"RTRIM", {"vn_rtrim", 1, 2, 1}},
            {"REPLACE", {"vn_replace", 2, 3, 1}},
            {"TRANSLATE", {"vn_translate", 3, 3, 1}},
            {"CONCAT", {"vn_concat", 2, 2, 1}},
            {"TO_CHAR", {"vn_to_char", 1, 3, 1}},
            {"TO_DATE", {"vn_to_date", 1, 3, 2}},
            {"TO_TIMESTAMP", {"vn_to_timestamp", 1, 3, 2}},
            {"TO_NUMBER", {"vn_to_number", 1, 3, 0}},
            {"TRUNC", {"vn_trunc", 1, 2, 3}},
            {"ROUND", {"vn_round", 1, 2, 3}},
            {"MOD", {"vn_mod", 2, 2, 0}},
            {"REMAINDER", {"vn_remainder", 2, 2, 0}},
            {"ABS", {"vn_abs", 1, 1, 0}},
            {"CEIL", {"vn_ceil", 1, 1, 0}},
            {"FLOOR", {"vn_floor", 1, 1, 0}},
            {"SIGN", {"vn_sign", 1, 1, 0}},
            {"POWER", {"vn_power", 2, 2, 0}},
            {"SQRT", {"vn_sqrt", 1, 1, 0}},
            {"GREATEST", {"vn_greatest", 1, 255, 3}},
            {"LEAST", {"vn_least", 1, 255, 3}},
            {"ADD_MONTHS", {"vn_add_months", 2, 2, 2}},
            {"MONTHS_BETWEEN", {"vn_months_between", 2, 2, 0}},
            {"LAST_DAY", {"vn_last_day", 1, 1, 2}},
            {"NEXT_DAY", {"vn_next_day", 2, 2, 2}},
            {"CHR", {"vn_chr", 1, 1, 1}},
            {"ASCII", {"vn_ascii", 1, 1, 0}},
            {"RAWTOHEX", {"vn_rawtohex", 1, 1, 1}},
            {"UNISTR", {"vn_unistr", 1, 1, 1}},
            {"HEXTORAW", {"vn_hextoraw", 1, 1, 4}},
            {"USERENV", {"vn_userenv", 1, 1, 1}},
            {"SYS_CONTEXT", {"vn_sys_context", 2, 3, 1}},
            {"EMPTY_CLOB", {"X'4C'", 0, 0, 1}},
            {"EMPTY_BLOB", {"X'4D'", 0, 0, 4}},
        };
        return f;
    }

    std::string parseOver(Scope &sc)
    {
        expectOp("(");
        std::string s = " OVER (";
        if (acceptKw("PARTITION")) {
            expectKw("BY", 924);
            s += "PARTITION BY ";
            do {
                s += parseExpr(sc).sql;
                if (isOp(","))
                    s += ", ";
            } while (acceptOp(","));
            s += " ";
        }
        if (acceptKw("ORDER")) {
            expectKw("BY", 924);
            s += "ORDER BY " + orderItems(sc, nullptr) + " ";
        }
        // Window frames pass through (ROWS/RANGE BETWEEN ... AND ...).
        int depth = 0;
        while (!atEnd() && !(depth == 0 && isOp(")"))) {
            if (isOp("("))
                ++depth;
            if (isOp(")"))
                --depth;
            s += (cur().kind == Token::Op ? cur().text : cur().text) + " ";
            ++p;
        }
        expectOp(")");
        return s + ")";
    }

    Expr parseFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
    {
        std::string fname = parts.back();
        if (parts.size() > 1) {
            if (auto e = utlRawFunction(sc, parts, start))
                return *e;
            return storedFunction(sc, parts, start);
        }
        if ((fname == "GROUPING" && cat.version() >= 80100) ||
            ((fname == "GROUPING_ID" || fname == "GROUP_ID") && cat.version() >= 90000))
            return groupingFunction(sc, fname, start);
        if ((fname == "TO_YMINTERVAL" || fname == "TO_DSINTERVAL" || fname == "NUMTOYMINTERVAL" ||
             fname == "NUMTODSINTERVAL") &&
            cat.version() >= 90000)
            return intervalFunction(sc, fname, start);
        expectOp("(");
        Expr e;
        e.known = true;
        static const std::set<std::string> aggregates = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
        static const std::set<std::string> ranking = {"ROW_NUMBER", "RANK", "DENSE_RANK"};
        if (aggregates.count(fname)) {
            std::string inner;
            bool distinct = acceptKw("DISTINCT") || acceptKw("UNIQUE");
            acceptKw("ALL");
            Expr arg;
            ++aggDepth;
            if (fname == "COUNT" && acceptOp("*")) {
                inner = "*";
            } else {
                arg = parseExpr(sc);
                inner = (distinct ? "DISTINCT " : "") + arg.sql;
            }
            --aggDepth;
            expectOp(")");
            std::string over = isKw("OVER") ? (++p, parseOver(sc)) : "";
            groupingSeen = true;
            analyticSeen = analyticSeen || !over.empty();
            if (collect && over.empty() && aggDepth == 0)
                collect->aggregate = true;
            if (fname == "COUNT") {
                e.sql = "vn_n(count(" + inner + ")" + over + ")";
                e.t = numberType();
            } else if (fname == "SUM" || fname == "AVG") {
                e.sql = std::string(fname == "SUM" ? "vn_sum(" : "vn_avg(") + inner + ")" + over;
                e.t = numberType();
            } else {
                e.sql = std::string(fname == "MIN" ? "min(" : "max(") + inner + ")" + over;
                e.t = arg.t;
                e.known = arg.known;
            }
            e.name = exprName(start, p);
            return e;
        }
        if (ranking.count(fname)) {
            groupingSeen = true;
            analyticSeen = true;
            expectOp(")");
            if (!isKw("OVER"))
                fail(936);
            ++p;
            e.sql = "vn_n(" + std::string(fname == "ROW_NUMBER" ? "row_number()" : fname == "RANK" ? "rank()" : "dense_rank()") +
                    parseOver(sc) + ")";
            e.t = numberType();
            e.name = exprName(start, p);
            return e;
        }
        if (fname == "LAG" || fname == "LEAD" || fname == "FIRST_VALUE" || fname == "LAST_VALUE") {
            Expr a = parseExpr(sc);
            std::string s = (fname == "LAG" ? "lag(" : fname == "LEAD" ? "lead(" : fname == "FIRST_VALUE" ? "first_value(" : "last_value(") + a.sql;
            if (acceptOp(",")) {
                if (cur().kind != Token::Number)
                    fail(3001);
                s += ", " + t[p++].text;
                if (acceptOp(","))
                    s += ", " + parseExpr(sc).sql;
            }
            expectOp(")");
            if (!acceptKw("OVER"))
                fail(936);
            analyticSeen = true;
            e.sql = s + ")" + parseOver(sc);
            e.t = a.t;
            e.known = a.known;
            e.name = exprName(start, p);
            return e;
        }
        if (fname == "DECODE") {
            std::vector<Expr> args;
            do {
                args.push_back(parseExpr(sc));
            } while (acceptOp(","));
            expectOp(")");
            if (args.size() < 3)
                fail(938);
            std::string s = "CASE";
            size_t i = 1;
            for (; i + 1 < args.size(); i += 2)
                s += " WHEN vn_deq(" + args[0].sql + ", " + args[i].sql + ") THEN " + args[i + 1].sql;
            if (i < args.size())
                s += " ELSE " + args[i].sql;
            e.sql = s + " END";
            e.t = args[2].t;
            e.known = args[2].known;
            if (args[2].sql == "NULL" && args.size() > 4) {
                e.t = args[4].t;
                e.known = args[4].known;
            }
            if (e.t.type == type::Char)
                e.t.type = type::Varchar2;
            for (size_t r = 2; r < args.size(); r += 2)
                if (args[r].sql != "NULL")
                    widenCharacter(e.t, args[r].t);
            if (args.size() % 2 == 0 && args.back().sql != "NULL")
                widenCharacter(e.t, args.back().t);
            e.name = exprName(start, p);
            return e;
        }
        if (fname == "TRIM") {
            int mode = 0;
            std::string set = sqlString(" ");
            if (acceptKw("LEADING"))
                mode = 1;
            else if (acceptKw("TRAILING"))
                mode = 2;
            else
                acceptKw("BOTH");
            Expr first;
            bool haveFirst = false;
            if (!isKw("FROM")) {
                first = parseExpr(sc);
                haveFirst = true;
            }
            if (acceptKw("FROM")) {
                if (haveFirst)
                    set = first.sql;
                first = parseExpr(sc);
            } else if (mode != 0 || !haveFirst) {
                fail(936);
            }
            expectOp(")");
            e.sql = "vn_trim(" + blobLiteral(encodeNumber(Decimal::fromInt(mode))) + ", " + set + ", " + first.sql + ")";
            e.t = varcharType();
            e.name = exprName(start, p);
            return e;
        }
        if (fname == "SYS_CONNECT_BY_PATH" && cat.version() >= 90000) {
            if (!hier || hier->clause != Hier::Final)
                fail(976);
            hier->clause = Hier::Walk;
            Expr a = parseExpr(sc);
            expectOp(",");
            Expr sep = parseExpr(sc);
            expectOp(")");
            hier->clause = Hier::Final;
            hier->paths.emplace_back(a.sql, sep.sql);
            e.sql = quoteIdent(hier->cur()) + ".\"vn$p" + std::to_string(hier->paths.size() - 1) + "\"";
            e.t = varcharType();
            e.name = exprName(start, p);
            return e;
        }
        if (fname == "CAST") {
            Expr a = parseExpr(sc);
            expectKw("AS", 905);
            ColType ct = parseTypeName(t, p);
            expectOp(")");
            e.sql = "vn_col(" + a.sql + ", " + sqlString(typeSpec(ct, "CAST")) + ")";
            e.t = ct;
            e.name = exprName(start, p);
            return e;
        }
        if (fname == "EXTRACT") {
            std::string field = name();
            expectKw("FROM", 923);
            Expr a = parseExpr(sc);
            expectOp(")");
            static const std::map<std::string, std::string> fmt = {
                {"YEAR", "YYYY"}, {"MONTH", "MM"}, {"DAY", "DD"},
                {"HOUR", "HH24"}, {"MINUTE", "MI"}, {"SECOND", "SS"}};
            if (!fmt.count(field))
                fail(907);
            if (a.known && isIntervalType(a.t.type)) {
                // A field the interval's kind lacks.
                if ((a.t.type == type::IntervalYM) != (field == "YEAR" || field == "MONTH"))
                    failAt(start, 30076);
                e.sql = "vn_extract(" + sqlString(field) + ", " + a.sql + ")";
            } else
                e.sql = "vn_to_number(vn_to_char(" + a.sql + ", " + sqlString(fmt.at(field)) + "))";
            e.t = numberType();
            e.name = exprName(start, p);
            return e;
        }
        auto it = functions().find(fname);
        if (it == functions().end()) {
            p = start + 1;
            return storedFunction(sc, parts, start);
        }
        std::vector<Expr> args;
        if (!isOp(")")) {
            do {
                args.push_back(parseExpr(sc));
            } while (acceptOp(","));
        }
        expectOp(")");
        const FnInfo &f = it->second;
        if (int(args.size()) < f.minArgs || int(args.size()) > f.maxArgs)
            failAt(start, 909);
        std::string s = std::string(f.sql);
        if (s.rfind("X'", 0) == 0) {
            e.sql = s;
        } else {
            s += "(";
            for (size_t i = 0; i < args.size(); ++i)
                s += (i ? ", " : "") + args[i].sql;
            e.sql = s + ")";
        }
        switch (f.ret) {
        case 0:
            e.t = numberType();
            break;
        case 1:
            e.t = varcharType();
            if (fname == "EMPTY_CLOB") {
                e.t.type = type::Clob;
                e.t.size = 4000;
            }
            break;
        case 2:
            e.t = dateType();
            break;
        case 3:
            e.t = args.empty() ? varcharType() : args[0].t;
            e.known = !args.empty() && args[0].known;
            if ((fname == "TRUNC" || fname == "ROUND") && !isDateType(e.t))
                e.t = numberType();
            if (e.t.type == type::Char && fname != "NVL")
                e.t.type = type::Varchar2;
            break;
        case 4:
            e.t.type = fname == "EMPTY_BLOB" ? type::Blob : type::Raw;
            e.t.size = 2000;
            break;
        case 5:
            e.t = args[1].t;
            e.known = args[1].known;
            break;
        }
        // Case conversions keep the length of a character argument.
        if ((fname == "UPPER" || fname == "LOWER" || fname == "INITCAP") &&
            (args[0].t.type == type::Varchar2 || args[0].t.type == type::Char))
            e.t = args[0].t;
        e.name = exprName(start, p);
        return e;
    }

    // (datetime - datetime) DAY [(p)] TO SECOND [(s)]: the difference as an
    // interval of those precisions (ORA-01873 when it does not fit).
    Expr intervalExpression(const Expr &inner, size_t start)
    {
        const size_t at = p;
        IntervalQualifier q = parseIntervalQualifier(t, p);
        if (q.first == IntervalField::Year && q.last == IntervalField::Month)
            failAt(at, 3001);
        if (q.first != IntervalField::Day || q.last != IntervalField::Second)
            failAt(at, 30089);
        const ColType ct = intervalType(false, q.lead, q.frac);
        Expr e;
        e.sql = "vn_ds_span(" + inner.sql + ", " + sqlString(typeSpec(ct, "INTERVAL")) + ")";
        e.t = ct;
        e.known = true;
        e.name = exprName(start, p);
        return e;
    }

    // TO_YMINTERVAL(text), TO_DSINTERVAL(text), NUMTOYMINTERVAL(n, unit),
    // NUMTODSINTERVAL(n, unit).
    Expr intervalFunction(Scope &sc, const std::string &fname, size_t start)
    {
        expectOp("(");
        std::vector<std::string> args;
        if (!isOp(")")) {
            do
                args.push_back(parseExpr(sc).sql);
            while (acceptOp(","));
        }
        expectOp(")");
        const bool numeric = fname.rfind("NUM", 0) == 0;
        if (args.size() != (numeric ? 2u : 1u))
            failAt(start, 909);
        std::string lower = fname;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        Expr e;
        e.sql = "vn_" + lower + "(" + args[0] + (numeric ? ", " + args[1] : "") + ")";
        e.t = intervalType(fname.find("YM") != std::string::npos);
        e.known = true;
        e.name = exprName(start, p);
        return e;
    }

    // UTL_RAW.member(...) ([SYS.]UTL_RAW, unless a schema object of that
    // name stands in its place): nullopt for any other name.
    std::optional<Expr> utlRawFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
    {
        if (parts.size() > 3 || parts[parts.size() - 2] != "UTL_RAW" || (parts.size() == 3 && parts[0] != "SYS"))
            return std::nullopt;
        if (cat.version() < 70300 || cat.resolve(parts.size() == 3 ? "SYS" : "", "UTL_RAW") ||
            cat.sqlFunction(cat.currentSchema(), parts))
            return std::nullopt;
        auto m = utlRawMember(parts.back());
        if (!m)
            return std::nullopt;
        std::vector<std::string> args;
        if (acceptOp("(") && !acceptOp(")")) {
            do
                args.push_back(parseExpr(sc).sql);
            while (acceptOp(","));
            expectOp(")");
        }
        if (int(args.size()) < m->minArgs || int(args.size()) > m->maxArgs)
            failAt(start, 909);
        Expr e;
        e.sql = m->sqlName + "(";
        for (size_t i = 0; i < args.size(); ++i)
            e.sql += (i ? ", " : "") + args[i];
        e.sql += ")";
        e.t = m->ret == type::Number ? numberType() : varcharType();
        if (m->ret == type::Raw) {
            e.t.type = type::Raw;
            e.t.size = 2000;
        }
        e.known = true;
        e.name = exprName(start, p);
        return e;
    }

    // GROUPING(e), GROUPING_ID(e, ...) and GROUP_ID(): the level of the
    // row's grouping set, a constant per set.
    Expr groupingFunction(Scope &sc, const std::string &fname, size_t start)
    {
        expectOp("(");
        // In WHERE the rows are not grouped yet.
        if (gsets && !gsetsActive)
            failAt(start, 934);
        if (!gsets || aggDepth > 0)
            failAt(start, 30481);
        std::vector<int> args;
        if (fname != "GROUP_ID" || !isOp(")")) {
            if (fname == "GROUP_ID")
                fail(909);
            do {
                size_t at = p;
                bool was = gsetsActive;
                gsetsActive = false; // the argument names the expression itself
                Expr a = parseExpr(sc);
                gsetsActive = was;
                int i = gsets->find(a.sql);
                if (i < 0)
                    failAt(at, 979);
                args.push_back(i);
            } while (fname == "GROUPING_ID" && acceptOp(","));
        }
        expectOp(")");
        if (collect)
            collect->aggregate = true;
        std::string sql = "(CASE " + gsets->number();
        for (size_t set = 0; set < gsets->sets.size(); ++set) {
            const std::vector<int> &v = gsets->sets[set];
            int64_t value = 0;
            if (fname == "GROUP_ID") {
                // Repeats of an earlier set are numbered 1, 2 ...
                value = std::count(gsets->sets.begin(), gsets->sets.begin() + long(set), v);
            } else {
                for (int a : args)
                    value = value * 2 + (std::binary_search(v.begin(), v.end(), a) ? 0 : 1);
            }
            sql += " WHEN " + std::to_string(set) + " THEN " + literalNumber(std::to_string(value)).sql;
        }
        Expr e;
        e.sql = sql + " END)";
        e.t = numberType();
        e.known = true;
        e.nullable = false;
        e.name = exprName(start, p);
        return e;
    }

    // GROUP BY with ROLLUP, CUBE or GROUPING SETS (with plain expressions,
    // composite and concatenated groupings) from the BY: the grouping sets
    // in Oracle's order. Leaves p after the clause.
    void parseGroupingSets(Scope &sc, GroupingSets &g, std::vector<std::pair<int, std::string>> &keys)
    {
        const bool nine = cat.version() >= 90000;
        auto add = [&](size_t at) {
            RefCollector refs;
            collect = &refs;
            std::string sql = parseExpr(sc).sql;
            collect = nullptr;
            if (refs.aggregate)
                failAt(at, 934);
            if (plainColumn(at, p)) {
                std::vector<int> src = sourcesRead(sc, at, p);
                keys.push_back({src.empty() ? -1 : src[0], t[p - 1].text});
            } else {
                keys.push_back({-1, ""});
            }
            int i = g.find(sql);
            if (i < 0) {
                g.exprs.push_back(sql);
                i = int(g.exprs.size()) - 1;
            }
            return i;
        };
        auto merged = [](std::vector<int> a, const std::vector<int> &b) {
            a.insert(a.end(), b.begin(), b.end());
            std::sort(a.begin(), a.end());
            a.erase(std::unique(a.begin(), a.end()), a.end());
            return a;
        };
        auto limit = [&](size_t n) {
            if (n > 4096)
                fail(3001);
        };
        // One column or a bracketed list of them (a composite column, 9i);
        // () is the empty set where `empty` allows it.
        auto columns = [&](bool empty) {
            std::vector<int> v;
            if (isOp("(")) {
                // A bracket closed before the next grouping item holds a
                // list of columns; one followed by more of an expression is
                // part of that expression.
                size_t close = scanTokens(t, p + 1, t.size(), [](const Token &k, int depth) {
                    return depth == 0 && isOperator(k, ")");
                });
                const Token &after = tokenAt(t, close + 1);
                const size_t comma = scanTokens(t, p + 1, close, [](const Token &k, int depth) {
                    return depth == 0 && isOperator(k, ",");
                });
                // Before 9i a bracket around one column is only a bracket.
                bool composite = (after.kind != Token::Op || isOperator(after, ",") || isOperator(after, ")")) &&
                                 (nine || comma < close || isOp(")", 1));
                if (composite) {
                    if (!nine || (isOp(")", 1) && !empty))
                        fail(isOp(")", 1) ? 936 : 907);
                    ++p;
                    if (!acceptOp(")")) {
                        do
                            v.push_back(add(p));
                        while (acceptOp(","));
                        expectOp(")");
                    }
                    std::sort(v.begin(), v.end());
                    v.erase(std::unique(v.begin(), v.end()), v.end());
                    return v;
                }
            }
            v.push_back(add(p));
            return v;
        };
        std::function<std::vector<std::vector<int>>(bool)> element = [&](bool inSets) {
            std::vector<std::vector<int>> out;
            if ((isKw("ROLLUP") || isKw("CUBE")) && isOp("(", 1)) {
                bool cube = isKw("CUBE");
                p += 2;
                std::vector<std::vector<int>> items;
                do
                    items.push_back(columns(false));
                while (acceptOp(","));
                expectOp(")");
                if (cube) {
                    limit(size_t(1) << std::min<size_t>(items.size(), 31));
                    const size_t n = items.size();
                    for (size_t mask = (size_t(1) << n); mask-- > 0;) {
                        std::vector<int> v;
                        for (size_t i = 0; i < n; ++i)
                            if (mask & (size_t(1) << (n - 1 - i)))
                                v = merged(v, items[i]);
                        out.push_back(v);
                    }
                } else {
                    for (size_t k = items.size() + 1; k-- > 0;) {
                        std::vector<int> v;
                        for (size_t i = 0; i < k; ++i)
                            v = merged(v, items[i]);
                        out.push_back(v);
                    }
                }
                return out;
            }
            if (isKw("GROUPING") && isKw("SETS", 1) && nine && !inSets) {
                p += 2;
                expectOp("(");
                do {
                    auto more = element(true);
                    out.insert(out.end(), more.begin(), more.end());
                    limit(out.size());
                } while (acceptOp(","));
                expectOp(")");
                return out;
            }
            out.push_back(columns(nine));
            return out;
        };
        g.sets.assign(1, {});
        int lists = 0;
        do {
            // Before 9i a GROUP BY has one ROLLUP or CUBE at most.
            if ((isKw("ROLLUP") || isKw("CUBE")) && isOp("(", 1) && ++lists > 1 && !nine)
                fail(30489);
            std::vector<std::vector<int>> next;
            auto el = element(false);
            limit(g.sets.size() * el.size());
            for (const auto &a : g.sets)
                for (const auto &b : el)
                    next.push_back(merged(a, b));
            g.sets = std::move(next);
        } while (acceptOp(","));
    }

    // Whether the block's GROUP BY (from `from`, at depth 0) uses ROLLUP,
    // CUBE or GROUPING SETS, or its select list a grouping function: where
    // its BY is, else 0.
    size_t groupingSetsAhead(size_t itemsStart, size_t fromEnd) const
    {
        size_t by = 0;
        bool extended = false;
        scanTokens(t, fromEnd, t.size(), [&](const Token &k, int depth) {
            if (depth < 0 || (depth == 0 && (isKeyword(k, "UNION") || isKeyword(k, "INTERSECT") ||
                                              isKeyword(k, "MINUS") || isOperator(k, ")"))))
                return true;
            if (depth == 0 && isKeyword(k, "GROUP") && by == 0) {
                size_t i = size_t(&k - t.data());
                if (i + 1 < t.size() && isKeyword(t[i + 1], "BY"))
                    by = i + 2;
            }
            // Only a bracket makes ROLLUP, CUBE or a grouping function of a
            // name: columns may be called so.
            const size_t i = size_t(&k - t.data());
            const bool call = i + 1 < t.size() && isOperator(t[i + 1], "(");
            if (by && depth <= 1 && call && (isKeyword(k, "ROLLUP") || isKeyword(k, "CUBE")))
                extended = true;
            if (by && depth == 0 && isKeyword(k, "SETS"))
                extended = true;
            // The empty set () (9i).
            if (by && depth == 0 && isOperator(k, "(") && i + 1 < t.size() && isOperator(t[i + 1], ")"))
                extended = true;
            if (call && (isKeyword(k, "GROUPING") || isKeyword(k, "GROUPING_ID") || isKeyword(k, "GROUP_ID")))
                extended = true;
            return false;
        });
        if (!by)
            return 0;
        if (!extended) {
            size_t end = scanTokens(t, itemsStart, by, [&](const Token &k, int) {
                const size_t i = size_t(&k - t.data());
                return (isKeyword(k, "GROUPING") || isKeyword(k, "GROUPING_ID") || isKeyword(k, "GROUP_ID")) &&
                       i + 1 < t.size() && isOperator(t[i + 1], "(");
            });
            extended = end < by;
        }
        return extended ? by : 0;
    }

    // A stored function ([schema.][package.]name), with or without an
    // argument list; an unknown name is an invalid identifier.
    Expr storedFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
    {
        if (auto e = lobPackageFunction(sc, parts, start))
            return *e;
        auto f = cat.sqlFunction(cat.currentSchema(), parts);
        if (!f) {
            p = start;
            if (cat.version() < 90000)
                throw OraError(904, "ORA-00904: invalid column name", t[start].pos);
            std::string shown;
            for (size_t i = 0; i < parts.size(); ++i)
                shown += (i ? "." : "") + std::string("\"") + parts[i] + "\"";
            fail(904, {shown});
        }
        std::string sql = std::string(f->deterministic ? "vn_calld(" : "vn_call(") + sqlString(f->key);
        if (acceptOp("(") && !acceptOp(")")) {
            do {
                sql += ", " + parseExpr(sc).sql;
            } while (acceptOp(","));
            expectOp(")");
        }
        Expr e;
        e.sql = sql + ")";
        e.t = f->ret;
        e.known = true;
        e.name = exprName(start, p);
        return e;
    }

    // DBMS_LOB's functions and constants ([SYS.]DBMS_LOB.name), which SQL
    // reaches without a stored package behind them.
    std::optional<Expr> lobPackageFunction(Scope &sc, const std::vector<std::string> &parts, size_t start)
    {
        size_t n = parts.size();
        if (n < 2 || n > 3 || parts[n - 2] != "DBMS_LOB" || (n == 3 && parts[0] != "SYS"))
            return std::nullopt;
        auto f = lobSqlFunction(parts[n - 1]);
        if (!f)
            return std::nullopt;
        Expr e;
        e.known = true;
        if (f->sql.empty()) {
            e.sql = blobLiteral(encodeNumber(Decimal::parse(f->constant)));
            e.t = numberType();
            e.name = exprName(start, p);
            return e;
        }
        std::vector<Expr> args;
        if (acceptOp("(") && !acceptOp(")")) {
            do {
                args.push_back(parseExpr(sc));
            } while (acceptOp(","));
            expectOp(")");
        }
        if (int(args.size()) < f->minArgs || int(args.size()) > f->maxArgs)
            failAt(start, 909);
        e.sql = f->sql + "(";
        for (size_t i = 0; i < args.size(); ++i)
            e.sql += (i ? ", " : "") + args[i].sql;
        e.sql += ")";
        if (!f->text) {
            e.t = numberType();
        } else if (args[0].t.type == type::Blob || args[0].t.type == type::Raw) {
            e.t.type = type::Raw;
            e.t.size = 2000;
        } else {
            e.t = varcharType();
            e.t.size = 4000;
        }
        e.name = exprName(start, p);
        return e;
    }

    // ---- queries
    Translation subquery(Scope &sc)
    {
        auto *sink = subSink;
        Translation q = queryExpr(&sc, false);
        if (sink && q.plan)
            sink->push_back(q.plan);
        return q;
    }

    std::string orderItems(Scope &sc, const std::vector<std::pair<std::string, Expr>> *sel)
    {
        std::string s;
        do {
            if (!s.empty())
                s += ", ";
            std::string item;
            if (cur().kind == Token::Number &&
                (isOp(",", 1) || isKw("ASC", 1) || isKw("DESC", 1) || peek().kind == Token::End ||
                 isOp(")", 1) || isKw("FOR", 1) || isKw("NULLS", 1))) {
                int n = std::stoi(cur().text);
                if (!sel || n < 1 || n > int(sel->size()))
                    fail(1785);
                item = std::to_string(n);
                ++p;
            } else if (sel && (cur().kind == Token::Ident || cur().kind == Token::QIdent) &&
                       !isOp(".", 1) && !isOp("(", 1) &&
                       std::any_of(sel->begin(), sel->end(),
                                   [&](const auto &a) { return a.first == cur().text; }) &&
                       (isOp(",", 1) || isKw("ASC", 1) || isKw("DESC", 1) || isKw("NULLS", 1) ||
                        peek().kind == Token::End || isKw("FOR", 1) || isOp(")", 1))) {
                item = quoteIdent(t[p++].text);
            } else {
                item = parseExpr(sc).sql;
            }
            bool desc = false;
            if (acceptKw("DESC"))
                desc = true;
            else
                acceptKw("ASC");
            std::string nulls = desc ? " NULLS FIRST" : " NULLS LAST";
            if (acceptKw("NULLS")) {
                if (acceptKw("FIRST"))
                    nulls = " NULLS FIRST";
                else {
                    expectKw("LAST", 905);
                    nulls = " NULLS LAST";
                }
            }
            s += item + (desc ? " DESC" : "") + nulls;
        } while (acceptOp(","));
        return s;
    }

    // Finds the FROM of the select list at depth 0.
    size_t findFrom(size_t from)
    {
        int depth = 0;
        for (size_t i = from; i < t.size(); ++i) {
            const Token &k = t[i];
            if (k.kind == Token::End)
                break;
            if (k.kind == Token::Op && k.text == "(")
                ++depth;
            else if (k.kind == Token::Op && k.text == ")") {
                if (--depth < 0)
                    break;
            } else if (depth == 0 && k.kind == Token::Ident && k.text == "FROM")
                return i;
        }
        return size_t(-1);
    }

    void addTableToScope(Scope &sc, std::vector<FromItem> &items, std::string &sqlOut)
    {
        size_t start = p;
        if (acceptOp("(")) {
            if (!(isKw("SELECT") || isKw("WITH")))
                fail(903);
            Scope dummy;
            dummy.parent = sc.parent;
            Translation q = queryExpr(sc.parent, false);
            expectOp(")");
            STable tb;
            tb.alias = isName() ? name() : "";
            tb.sqlAlias = tb.alias.empty() ? "vn$v" + std::to_string(++aliasCounter) : tb.alias;
            for (const ColumnInfo &c : q.columns) {
                ColDef d = queryColumn(c);
                d.nullable = c.nullable;
                tb.cols.push_back(d);
            }
            sqlOut = "(" + q.sql + ") AS " + quoteIdent(tb.sqlAlias);
            items.push_back({sqlOut, tb.sqlAlias, {}});
            sc.tables.push_back(tb);
            addSource(sc, "", "", tb.alias, false, 0, q.plan);
            return;
        }
        std::string first = name(903), schema, objName = first;
        if (acceptOp(".")) {
            schema = first;
            objName = name(903);
        }
        if (isOp("@"))
            fail(3001);
        STable tb;
        // Common table expressions first.
        if (schema.empty()) {
            for (auto it = ctes.rbegin(); it != ctes.rend(); ++it)
                for (const CteDef &c : *it)
                    if (c.name == objName) {
                        tb.cols = c.cols;
                        tb.alias = objName;
                        if (isName() && !isKw("PARTITION"))
                            tb.alias = name();
                        tb.sqlAlias = tb.alias;
                        sqlOut = quoteIdent(c.name) + " AS " + quoteIdent(tb.sqlAlias);
                        items.push_back({sqlOut, tb.sqlAlias, {}});
                        sc.tables.push_back(tb);
                        addSource(sc, "", c.name, tb.alias, true, 0, c.plan);
                        return;
                    }
        }
        auto ref = cat.resolve(schema, objName);
        if (!ref || (ref->type != "TABLE" && ref->type != "VIEW"))
            failAt(start, 942);
        auto def = cat.table(ref->owner, ref->name);
        if (!def)
            failAt(start, 942);
        if (def->iotOverflow)
            failAt(start, 25191);
        // t PARTITION (p) / SUBPARTITION (s): the rows of that partition.
        std::string partCond;
        if ((isKw("PARTITION") || isKw("SUBPARTITION")) && isOp("(", 1)) {
            partCond = partitionExtension(*def);
        }
        tb.alias = objName;
        if (isName())
            tb.alias = name();
        tb.sqlAlias = tb.alias;
        tb.cols = def->cols;
        tb.objId = def->objectId;
        std::shared_ptr<PlanBlock> viewPlan;
        if (def->kind == "SYSVIEW") {
            liveRows = liveRows || def->liveRows;
            sqlOut = "(" + def->viewText + ") AS " + quoteIdent(tb.sqlAlias);
        } else if (def->kind == "VIEW") {
            Translation q = viewQuery(*def);
            tb.cols.clear();
            for (const ColumnInfo &c : q.columns)
                tb.cols.push_back(queryColumn(c));
            sqlOut = "(" + q.sql + ") AS " + quoteIdent(tb.sqlAlias);
            viewPlan = q.plan;
        } else {
            tb.base = true;
            tb.table = def->dataName();
            // Rows another transaction changed and has not committed are read
            // as they were before it.
            std::string rows = def->storage.empty() ? cat.rowSource(*def) : std::string();
            if (rows.empty())
                rows = def->dataSql();
            tb.sqlTable = partCond.empty() ? rows : "(SELECT * FROM " + rows + " WHERE " + partCond + ")";
            sqlOut = tb.sqlTable + " AS " + quoteIdent(tb.sqlAlias);
        }
        items.push_back({sqlOut, tb.sqlAlias, {}});
        sc.tables.push_back(tb);
        addSource(sc, def->owner, def->name, tb.alias, !tb.base, def->objectId, viewPlan);
    }

    void addSource(Scope &sc, const std::string &owner, const std::string &name, const std::string &alias,
                   bool view, int64_t objectId, std::shared_ptr<PlanBlock> sub)
    {
        if (!sc.plan)
            return;
        PlanSource ps;
        ps.owner = owner;
        ps.name = name;
        ps.alias = alias;
        ps.view = view;
        ps.objectId = objectId;
        ps.instance = ++instanceCounter;
        ps.sub = std::move(sub);
        sc.plan->sources.push_back(std::move(ps));
    }

    // PARTITION (p) or SUBPARTITION (s) after a table name: the condition its
    // rows meet, over the table's unqualified columns.
    std::string partitionExtension(const TableDef &def, const std::string &qualifier = {})
    {
        size_t at = p;
        bool sub = t[p++].text == "SUBPARTITION";
        expectOp("(");
        size_t nameAt = p;
        std::string part = name(14006);
        expectOp(")");
        if (def.kind != "TABLE")
            failAt(at, 14501);
        int error = 0;
        std::string cond = cat.partitionFilter(
            def.objectId, part, sub, [&](const std::string &c) { return qualifier + quoteIdent(c); }, error);
        if (error)
            failAt(error == 2149 ? nameAt : at, error);
        return cond;
    }

    // A view's query as its column list names the columns.
    Translation viewQuery(const TableDef &def)
    {
        std::vector<Token> vt = lex(def.viewText);
        Translator sub(cat, vt, def.viewText);
        Translation q = sub.query(0);
        liveRows = liveRows || q.liveRows;
        if (!q.cursors.empty())
            fail(22902);
        if (def.viewColumns.empty())
            return q;
        if (def.viewColumns.size() != q.columns.size())
            fail(1730);
        std::string names;
        for (size_t i = 0; i < q.columns.size(); ++i) {
            q.columns[i].name = def.viewColumns[i];
            names += (i ? ", " : "") + quoteIdent(def.viewColumns[i]);
        }
        q.sql = "WITH \"vn$vc\"(" + names + ") AS (" + q.sql + ") SELECT * FROM \"vn$vc\"";
        return q;
    }

    void parseFrom(Scope &sc, std::vector<FromItem> &items)
    {
        do {
            std::string sql;
            addTableToScope(sc, items, sql);
            // ANSI joins chain onto the last item.
            for (;;) {
                std::string kind;
                if (acceptKw("JOIN") || (isKw("INNER") && isKw("JOIN", 1) && (p += 2)))
                    kind = " JOIN ";
                else if ((isKw("LEFT") || isKw("RIGHT") || isKw("FULL"))) {
                    std::string k = t[p++].text;
                    acceptKw("OUTER");
                    expectKw("JOIN", 905);
                    kind = " " + k + " JOIN ";
                } else if (isKw("CROSS") && isKw("JOIN", 1)) {
                    p += 2;
                    kind = " CROSS JOIN ";
                } else
                    break;
                std::vector<FromItem> tmp;
                std::string right;
                size_t leftCount = sc.tables.size();
                addTableToScope(sc, tmp, right);
                if (sc.plan && kind != " JOIN " && kind != " CROSS JOIN ") {
                    // LEFT: the new table is optional; RIGHT: those before it; FULL: both.
                    auto &src = sc.plan->sources;
                    if (kind != " RIGHT JOIN ")
                        src.back().outer = true;
                    if (kind != " LEFT JOIN ")
                        for (size_t i = 0; i < leftCount && i < src.size(); ++i)
                            src[i].outer = true;
                }
                std::string on;
                if (acceptKw("ON")) {
                    size_t at = p;
                    on = " ON " + parseCondition(sc).sql;
                    if (sc.plan)
                        recordConditions(sc, at, p, sc.plan->where);
                }
                else if (acceptKw("USING")) {
                    expectOp("(");
                    on = " USING (";
                    do {
                        size_t at = p;
                        std::string col = name();
                        on += quoteIdent(col);
                        if (isOp(","))
                            on += ", ";
                        if (sc.plan)
                            recordUsing(sc, leftCount, col, at);
                    } while (acceptOp(","));
                    expectOp(")");
                    on += ")";
                } else if (kind != " CROSS JOIN ")
                    fail(905);
                items.back().sql += kind + right + on;
            }
        } while (acceptOp(","));
    }

    // JOIN ... USING (col): an equality of the new table's column with the
    // first earlier table that has it.
    void recordUsing(Scope &sc, size_t leftCount, const std::string &col, size_t at)
    {
        int right = int(sc.tables.size()) - 1;
        for (size_t i = 0; i < leftCount; ++i)
            for (const ColDef &c : sc.tables[i].cols)
                if (c.name == col) {
                    PlanCondition pc;
                    pc.sources = {int(i), right};
                    pc.keySource = right;
                    pc.keyColumn = col;
                    pc.op = "=";
                    pc.otherSource = int(i);
                    pc.otherColumn = col;
                    pc.from = pc.to = at;
                    sc.plan->where.push_back(pc);
                    sc.plan->sources[size_t(right)].columns.insert(col);
                    sc.plan->sources[i].columns.insert(col);
                    return;
                }
    }

    Translation selectCore(Scope *parent)
    {
        Translation out;
        auto blk = std::make_shared<PlanBlock>();
        blk->tokens = tokenCopy();
        out.plan = blk;
        bool collectLobs = wantLobs;
        wantLobs = false;
        bool lockRowsHere = wantLockRows;
        wantLockRows = false;
        bool cursorsHere = wantCursors;
        wantCursors = false;
        bool savedGrouping = groupingSeen, savedAnalytic = analyticSeen, savedRownum = rownumSeen;
        groupingSeen = analyticSeen = rownumSeen = false;
        RefCollector *savedCollect = collect;
        int savedAggDepth = aggDepth;
        collect = nullptr;
        aggDepth = 0;
        auto *savedSink = subSink;
        Hier *savedHier = hier;
        hier = nullptr;
        GroupingSets *savedGsets = gsets;
        bool savedGsetsActive = gsetsActive;
        gsets = nullptr;
        gsetsActive = false;
        struct ItemRefs {
            std::string sql;
            RefCollector refs;
            size_t at;
        };
        std::vector<ItemRefs> itemRefs;
        std::vector<std::string> lobRids;
        expectKw("SELECT", 928);
        bool distinct = acceptKw("DISTINCT") || acceptKw("UNIQUE");
        acceptKw("ALL");
        size_t itemsStart = p;
        size_t fromAt = findFrom(p);
        if (fromAt == size_t(-1)) {
            // Point at the end of the select list.
            int depth = 0;
            while (!atEnd()) {
                if (isOp("("))
                    ++depth;
                if (isOp(")") && --depth < 0)
                    break;
                ++p;
            }
            fail(923);
        }
        Scope sc;
        sc.parent = parent;
        sc.plan = blk.get();
        std::vector<FromItem> from;
        p = fromAt + 1;
        subSink = &blk->filters;
        parseFrom(sc, from);
        size_t fromEnd = p;
        static std::atomic<int> hierIds{0};
        Hier h;
        if (hierarchicalAhead(fromEnd)) {
            h.id = ++hierIds;
            for (const STable &tb : sc.tables)
                h.tables.insert(&tb);
            h.single = sc.tables.size() == 1 && sc.tables[0].base;
            h.nocycle = cat.version() >= 100000 && nocycleAhead(fromEnd);
            hier = &h;
            hiers.push_back(&h);
            blk->hierarchical = true;
        }
        // ROLLUP, CUBE and GROUPING SETS are read first: the select list
        // reads the grouping expressions as each set has them.
        GroupingSets gs;
        size_t groupBy = cat.version() >= 80100 ? groupingSetsAhead(itemsStart, fromEnd) : 0, groupEnd = 0;
        std::vector<std::pair<int, std::string>> gsKeys;
        if (groupBy) {
            p = groupBy;
            parseGroupingSets(sc, gs, gsKeys);
            groupEnd = p;
            gs.alias = "vn$gs" + std::to_string(++aliasCounter);
            gsets = &gs;
            gsetsActive = true;
        }
        p = itemsStart;
        subSink = &blk->scalars;
        std::vector<std::pair<std::string, Expr>> sel;
        std::string items;
        auto addItem = [&](const std::string &nm, Expr e) {
            if (!items.empty())
                items += ", ";
            items += e.sql + " AS " + quoteIdent(nm);
            ColumnInfo ci;
            ci.name = nm;
            ci.type = e.t.type;
            ci.size = e.t.size;
            ci.precision = e.t.precision;
            ci.scale = e.t.scale;
            ci.nullable = e.nullable;
            ci.charUsed = e.t.charUsed;
            ci.charLength = uint16_t(e.t.charLength);
            if (!e.known) {
                ci.type = type::Varchar2;
                ci.size = 4000;
            }
            if (collectLobs && !e.lobTable.empty()) {
                Translation::LobSource ls;
                ls.column = out.columns.size();
                ls.table = e.lobTable;
                ls.columnName = e.lobColumn;
                ls.kind = e.lobKind;
                out.lobs.push_back(ls);
                lobRids.push_back(e.lobRid);
            }
            out.columns.push_back(ci);
            sel.emplace_back(nm, e);
        };
        // Every column of a row source; a view or subquery whose columns
        // repeat a name cannot be expanded (Oracle: ORA-00918).
        auto expand = [&](const STable &tb, size_t at) {
            if (!tb.base) {
                std::set<std::string> names;
                for (const ColDef &c : tb.cols)
                    if (!names.insert(c.name).second)
                        failAt(at, 918);
            }
            for (const ColDef &c : tb.cols) {
                logRef(sc, &tb, c.name, at);
                Expr ce = groupedValue(columnExpr(tb, c), refMark());
                itemRefs.push_back({ce.sql, {{ce.sql}, false}, at});
                addItem(c.name, ce);
            }
        };
        do {
            if (isOp("*")) {
                size_t at = p++;
                for (const STable &tb : sc.tables)
                    expand(tb, at);
                continue;
            }
            if ((cur().kind == Token::Ident || cur().kind == Token::QIdent) && isOp(".", 1) &&
                isOp("*", 2)) {
                const STable *tb = findTable(sc, cur().text);
                if (!tb)
                    fail(904, {"\"" + cur().text + "\""});
                size_t at = p;
                p += 3;
                expand(*tb, at);
                continue;
            }
            size_t st = p;
            if (cursorsHere && isKw("CURSOR") && isOp("(", 1)) {
                Expr e = cursorItem(sc, out);
                std::string nm = exprName(st, p);
                if (acceptKw("AS"))
                    nm = name();
                else if (isName())
                    nm = name();
                addItem(nm, e);
                continue;
            }
            RefCollector rc;
            collect = &rc;
            Expr e = parseExpr(sc);
            collect = nullptr;
            itemRefs.push_back({e.sql, rc, st});
            if (e.isBool)
                fail(923);
            std::string nm = e.name.empty() ? exprName(st, p) : e.name;
            if (namePathOnly(st, p))
                nm = t[p - 1].text;
            else if (p - st > 1 && e.sql.rfind("\"", 0) != 0 && !e.isRowid)
                nm = exprName(st, p);
            if (acceptKw("AS"))
                nm = name();
            else if (isName())
                nm = name();
            addItem(nm, e);
        } while (acceptOp(","));
        if (p != fromAt)
            fail(923);
        for (size_t i = 0; i < lobRids.size(); ++i)
            items += ", " + lobRids[i] + " AS \"vn$lob" + std::to_string(i) + "\"";
        if (lockRowsHere)
            for (const STable &tb : sc.tables)
                if (tb.base) {
                    items += ", " + qualified(tb, "vn$rid") + " AS \"vn$lk" + std::to_string(out.lockSources.size()) + "\"";
                    out.lockSources.push_back({tb.table, tb.objId});
                }
        p = fromEnd;
        subSink = &blk->filters;
        gsetsActive = false;
        std::vector<Conjunct> where;
        std::string limit;
        if (acceptKw("WHERE")) {
            size_t whereAt = p;
            auto andChain = [&](std::vector<Conjunct> &out_) {
                do {
                    // ROWNUM <= n / < n / = 1 become a row limit.
                    if (rownumLimit(limit, &blk->stopkeyRows)) {
                        blk->stopkey = true;
                        continue;
                    }
                    std::set<std::string> marks;
                    plus = &marks;
                    size_t cs = p;
                    Expr c = needBool(parseNot(sc));
                    plus = nullptr;
                    if (marks.size() > 1)
                        fail(1468);
                    out_.push_back({c.sql, marks.empty() ? "" : *marks.begin(), cs, p});
                } while (acceptKw("AND"));
            };
            andChain(where);
            // OR binds looser than AND: the whole condition becomes one term.
            while (acceptKw("OR")) {
                std::vector<Conjunct> more;
                andChain(more);
                auto joinAll = [](const std::vector<Conjunct> &v) {
                    std::string s;
                    for (const Conjunct &c : v)
                        s += (s.empty() ? "" : " AND ") + c.sql;
                    return s.empty() ? std::string("1") : s;
                };
                Conjunct merged{"((" + joinAll(where) + ") OR (" + joinAll(more) + "))", "", whereAt, p};
                where.assign(1, merged);
            }
            recordConditions(sc, whereAt, p, blk->where);
            for (const Conjunct &c : where)
                if (!c.outerAlias.empty())
                    for (size_t i = 0; i < sc.tables.size() && i < blk->sources.size(); ++i)
                        if (sc.tables[i].sqlAlias == c.outerAlias)
                            blk->sources[i].outer = true;
        }
        std::string startSql, connectSql;
        while (hier && (isKw("START") || isKw("CONNECT"))) {
            if (acceptKw("START")) {
                expectKw("WITH", 905);
                h.clause = Hier::Start;
                size_t at = p;
                startSql = parseCondition(sc).sql;
                recordConditions(sc, at, p, blk->startWith);
            } else {
                ++p;
                expectKw("BY", 905);
                if (h.nocycle)
                    acceptKw("NOCYCLE");
                h.clause = Hier::Connect;
                size_t at = p;
                connectSql = parseCondition(sc).sql;
                recordConditions(sc, at, p, blk->connectBy);
                if (h.rownumInConnect && !h.priorKeys.empty()) {
                    p = at;
                    fail(3001);
                }
            }
            h.clause = Hier::Final;
        }
        std::string group, having, order;
        std::set<std::string> groupExprs;
        if (groupBy && acceptKw("GROUP")) {
            p = groupEnd;
            group = gs.number();
            for (size_t i = 0; i < gs.exprs.size(); ++i) {
                groupExprs.insert(gs.exprs[i]);
                groupExprs.insert(gs.value(int(i)));
                group += ", " + gs.value(int(i));
            }
            blk->groupKeys = gsKeys;
            blk->groupingSets = true;
            blk->rollup = scanTokens(t, groupBy, groupEnd, [](const Token &k, int) {
                              return isKeyword(k, "CUBE") || isKeyword(k, "SETS");
                          }) == groupEnd &&
                          scanTokens(t, groupBy, groupEnd, [](const Token &k, int) { return isKeyword(k, "ROLLUP"); }) <
                              groupEnd;
        } else if (acceptKw("GROUP")) {
            expectKw("BY", 924);
            do {
                if (!group.empty())
                    group += ", ";
                size_t at = p;
                std::string g = parseExpr(sc).sql;
                if (plainColumn(at, p)) {
                    std::vector<int> src = sourcesRead(sc, at, p);
                    blk->groupKeys.push_back({src.empty() ? -1 : src[0], t[p - 1].text});
                } else {
                    blk->groupKeys.push_back({-1, ""});
                }
                groupExprs.insert(g);
                group += g;
            } while (acceptOp(","));
        }
        gsetsActive = groupBy != 0;
        size_t havingAt = p;
        RefCollector havingRefs;
        if (acceptKw("HAVING")) {
            collect = &havingRefs;
            having = parseCondition(sc).sql;
            collect = nullptr;
        }
        bool grouped = false;
        {
            // Oracle's grouping rules: outside aggregates only GROUP BY
            // expressions (or what is built from them) may appear.
            grouped = !group.empty() || !having.empty() || havingRefs.aggregate;
            for (const ItemRefs &it : itemRefs)
                grouped = grouped || it.refs.aggregate;
            if (grouped) {
                itemRefs.push_back({having, havingRefs, havingAt});
                for (const ItemRefs &it : itemRefs) {
                    if (groupExprs.count(it.sql))
                        continue;
                    for (const std::string &r : it.refs.refs)
                        if (!groupExprs.count(r)) {
                            p = it.at;
                            fail(group.empty() ? 937 : 979);
                        }
                }
            }
        }
        if (isKw("ORDER") && isKw("SIBLINGS", 1)) {
            if (!hier || cat.version() < 90000) {
                ++p;
                fail(924);
            }
            p += 2;
            expectKw("BY", 924);
            h.clause = Hier::Walk;
            do {
                Hier::Sibling sib;
                sib.sql = parseExpr(sc).sql;
                if (acceptKw("DESC"))
                    sib.desc = true;
                else
                    acceptKw("ASC");
                sib.nullsFirst = sib.desc;
                if (acceptKw("NULLS")) {
                    if (acceptKw("FIRST"))
                        sib.nullsFirst = true;
                    else {
                        expectKw("LAST", 905);
                        sib.nullsFirst = false;
                    }
                }
                h.siblings.push_back(sib);
            } while (acceptOp(","));
            h.clause = Hier::Final;
        }
        if (isKw("ORDER") && isKw("BY", 1)) {
            p += 2;
            size_t orderAt = p;
            RefCollector orderRefs;
            collect = &orderRefs;
            order = orderItems(sc, &sel);
            collect = nullptr;
            // ORDER BY of a grouped or DISTINCT query sees only what the
            // select list (or the grouping) has.
            std::set<std::string> selected;
            for (const ItemRefs &it : itemRefs)
                selected.insert(it.sql);
            for (const std::string &r : orderRefs.refs) {
                bool ok = selected.count(r) || (grouped && !distinct && groupExprs.count(r)) ||
                          (!grouped && !distinct);
                if (!ok) {
                    p = orderAt;
                    fail(distinct ? 1791 : 979);
                }
            }
        }
        // The walk reads its source with the joins done: conditions that
        // relate two of the FROM items (or outer-join one) belong to the
        // source, the others filter the walked rows.
        std::vector<bool> joinTerm(where.size(), false);
        if (hier && !h.single)
            for (size_t i = 0; i < where.size(); ++i)
                joinTerm[i] = !where[i].outerAlias.empty() || sourcesRead(sc, where[i].from, where[i].to).size() > 1;
        auto sourceSql = [&](const std::string &sql) { return hier ? sourceNames(sql, h, sc) : sql; };
        // Assemble FROM with Oracle outer joins as LEFT JOINs.
        std::string fromSql, whereSql, joinSql;
        std::set<std::string> outer;
        for (const Conjunct &c : where)
            if (!c.outerAlias.empty())
                outer.insert(c.outerAlias);
        for (const FromItem &f : from)
            if (!outer.count(f.alias))
                fromSql += (fromSql.empty() ? "" : ", ") + f.sql;
        for (const FromItem &f : from)
            if (outer.count(f.alias)) {
                std::string on;
                for (const Conjunct &c : where)
                    if (c.outerAlias == f.alias)
                        on += (on.empty() ? "" : " AND ") + sourceSql(c.sql);
                if (fromSql.empty())
                    fail(1417);
                fromSql += " LEFT JOIN " + f.sql + " ON " + on;
            }
        for (size_t i = 0; i < where.size(); ++i) {
            if (!where[i].outerAlias.empty())
                continue;
            if (joinTerm[i])
                joinSql += (joinSql.empty() ? "" : " AND ") + sourceSql(where[i].sql);
            else
                whereSql += (whereSql.empty() ? "" : " AND ") + where[i].sql;
        }
        std::string with;
        bool walkOrder = false;
        if (hier) {
            if (connectSql.empty())
                fail(3001);
            with = walkSql(h, sc, fromSql, joinSql, startSql, connectSql);
            fromSql = quoteIdent(h.walkCte()) + " AS " + quoteIdent(h.cur());
            whereSql = quoteIdent(h.cur()) + ".\"vn$cyc\" = 0" + (whereSql.empty() ? "" : " AND " + whereSql);
            walkOrder = order.empty() && !grouped && !groupingSeen && !distinct;
        }
        blk->distinct = distinct;
        blk->grouped = !group.empty();
        blk->aggregate = grouped && group.empty();
        blk->having = !having.empty();
        blk->analytic = analyticSeen;
        blk->ordered = !order.empty();
        blk->rownum = rownumSeen;
        if (hier) {
            hiers.pop_back();
            hier = savedHier;
        }
        gsets = savedGsets;
        gsetsActive = savedGsetsActive;
        subSink = savedSink;
        bool grouping = groupingSeen;
        groupingSeen = savedGrouping;
        analyticSeen = savedAnalytic;
        rownumSeen = savedRownum;
        collect = savedCollect;
        aggDepth = savedAggDepth;
        // ROWNUM counts the rows that pass WHERE, before grouping, DISTINCT
        // and ORDER BY: the limit then applies to the source rows (in a
        // hierarchical query, to the walked rows in the walk's order).
        if (!limit.empty() && (grouping || distinct || !group.empty() || !order.empty())) {
            if (blk->hierarchical) {
                const std::string cur = quoteIdent(h.cur());
                fromSql = "(SELECT * FROM " + fromSql + " WHERE " + whereSql + " ORDER BY " + cur +
                          ".\"vn$seq\" LIMIT " + limit + ") AS " + cur;
            } else {
                if (from.size() != 1 || !outer.empty())
                    fail(3001);
                const std::string &alias = from[0].alias;
                std::string inner = "SELECT * FROM " + from[0].sql + (whereSql.empty() ? "" : " WHERE " + whereSql) +
                                    " LIMIT " + limit;
                fromSql = "(" + inner + ") AS " + quoteIdent(alias);
            }
            whereSql.clear();
            limit.clear();
        }
        if (walkOrder)
            order = quoteIdent(h.cur()) + ".\"vn$seq\"";
        if (groupBy) {
            // Every row once per grouping set.
            std::string numbers;
            for (size_t i = 0; i < gs.sets.size(); ++i)
                numbers += (i ? ", (" : "(") + std::to_string(i) + ")";
            fromSql += ", (SELECT column1 AS \"g\" FROM (VALUES " + numbers + ")) AS " + quoteIdent(gs.alias);
        }
        out.sql = with + std::string("SELECT ") + (distinct ? "DISTINCT " : "") + items + " FROM " + fromSql;
        if (!whereSql.empty())
            out.sql += " WHERE " + whereSql;
        if (!group.empty())
            out.sql += " GROUP BY " + group;
        if (!having.empty())
            out.sql += " HAVING " + having;
        if (!order.empty())
            out.sql += " ORDER BY " + order;
        if (!limit.empty())
            out.sql += " LIMIT " + limit;
        return out;
    }

    // The common table expressions of a hierarchical query: its source (the
    // FROM items joined, numbered), the walk and the walked rows numbered in
    // the walk's order.
    std::string walkSql(const Hier &h, const Scope &sc, const std::string &fromSql, const std::string &joinSql,
                        const std::string &startSql, const std::string &connectSql)
    {
        const std::string cur = quoteIdent(h.cur()), prior = quoteIdent(h.prior()), tree = quoteIdent(h.tree());
        std::vector<std::string> cols;
        std::string src, srcRef;
        if (h.single) {
            const STable &tb = sc.tables[0];
            cols.push_back("vn$rid");
            for (const ColDef &c : tb.cols)
                cols.push_back(c.name);
            srcRef = tb.sqlTable;
        } else {
            cols.push_back("vn$rn");
            std::string list = "row_number() OVER () AS \"vn$rn\"";
            for (const STable &tb : sc.tables) {
                auto add = [&](const std::string &c) {
                    cols.push_back(tb.sqlAlias + "." + c);
                    list += ", " + quoteIdent(tb.sqlAlias) + "." + quoteIdent(c) + " AS " +
                            quoteIdent(tb.sqlAlias + "." + c);
                };
                if (tb.base)
                    add("vn$rid");
                for (const ColDef &c : tb.cols)
                    add(c.name);
            }
            srcRef = quoteIdent(h.src());
            src = srcRef + " AS (SELECT " + list + " FROM " + fromSql + (joinSql.empty() ? "" : " WHERE " + joinSql) +
                  "), ";
        }
        std::string cteCols, curCols;
        for (const std::string &c : cols) {
            cteCols += (cteCols.empty() ? "" : ", ") + quoteIdent(c);
            curCols += (curCols.empty() ? "" : ", ") + cur + "." + quoteIdent(c);
        }
        const std::string childLevel = "(" + prior + ".\"vn$level\" + 1)";
        auto atRoot = [&](const std::string &sql) { return replaceAll(sql, kWalkLevel, "1"); };
        auto below = [&](const std::string &sql) { return replaceAll(sql, kWalkLevel, childLevel); };
        std::string cycle = "0";
        if (!h.priorKeys.empty()) {
            std::string pk, ck;
            for (const Hier::Key &k : h.priorKeys) {
                pk += (pk.empty() ? "" : " || ',' || ") + std::string("hex(quote(") + k.overPrior + "))";
                ck += (ck.empty() ? "" : " || ',' || ") + std::string("hex(quote(") + k.overCur + "))";
            }
            cycle = "vn_hcycle(" + std::to_string(h.id) + ", " + (h.nocycle ? "1" : "0") + ", " + prior +
                    ".\"vn$level\", " + pk + ", " + ck + ")";
        }
        cteCols += ", \"vn$level\", \"vn$id\", \"vn$pid\", \"vn$cyc\"";
        std::string anchor = "SELECT " + curCols + ", 1, vn_hid(), NULL, 0";
        std::string rec = "SELECT " + curCols + ", " + childLevel + ", vn_hid(), " + prior + ".\"vn$id\", " + cycle;
        const size_t levelAt = cols.size() + 1;
        std::string queue = std::to_string(levelAt) + " DESC";
        for (size_t i = 0; i < h.siblings.size(); ++i) {
            cteCols += ", \"vn$s" + std::to_string(i) + "\"";
            anchor += ", " + atRoot(h.siblings[i].sql);
            rec += ", " + below(h.siblings[i].sql);
            queue += ", " + std::to_string(levelAt + 4 + i) + (h.siblings[i].desc ? " DESC" : "") +
                     (h.siblings[i].nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        }
        queue += ", 1";
        for (size_t i = 0; i < h.paths.size(); ++i) {
            cteCols += ", \"vn$p" + std::to_string(i) + "\"";
            anchor += ", vn_cbpath(NULL, " + atRoot(h.paths[i].second) + ", " + atRoot(h.paths[i].first) + ")";
            rec += ", vn_cbpath(" + prior + ".\"vn$p" + std::to_string(i) + "\", " + below(h.paths[i].second) +
                   ", " + below(h.paths[i].first) + ")";
        }
        for (size_t i = 0; i < h.roots.size(); ++i) {
            cteCols += ", \"vn$r" + std::to_string(i) + "\"";
            anchor += ", " + atRoot(h.roots[i]);
            rec += ", " + prior + ".\"vn$r" + std::to_string(i) + "\"";
        }
        for (size_t i = 0; i < h.priorValues.size(); ++i) {
            cteCols += ", \"vn$pv" + std::to_string(i) + "\"";
            anchor += ", NULL";
            rec += ", " + h.priorValues[i];
        }
        anchor += " FROM " + srcRef + " AS " + cur + (startSql.empty() ? "" : " WHERE " + startSql);
        rec += " FROM " + srcRef + " AS " + cur + " JOIN " + tree + " AS " + prior + " ON " + prior +
               ".\"vn$cyc\" = 0 AND (" + prior + ".\"vn$level\" < " + std::to_string(kMaxLevel) +
               " OR vn_hcycle(0, 0, " + prior + ".\"vn$level\", NULL, NULL)) AND (" + connectSql + ")";
        return "WITH RECURSIVE " + src + tree + "(" + cteCols + ") AS (" + anchor + " UNION ALL " + rec +
               " ORDER BY " + queue + "), " + quoteIdent(h.walkCte()) + " AS (SELECT *, row_number() OVER () AS "
               "\"vn$seq\" FROM " + tree + ") ";
    }

    // ROWNUM <= n, < n, = n, > n, >= n at the current position: consumes it
    // and sets the LIMIT expression.
    bool rownumLimit(std::string &limit, int64_t *rows = nullptr)
    {
        if (!(isKw("ROWNUM") && cur().kind == Token::Ident &&
              (isOp("<=", 1) || isOp("<", 1) || isOp("=", 1) || isOp(">", 1) || isOp(">=", 1)) &&
              (peek(2).kind == Token::Number || peek(2).kind == Token::Bind)))
            return false;
        std::string op = peek(1).text;
        const Token &v = peek(2);
        std::string n = v.kind == Token::Number ? std::to_string(Decimal::parse(v.text).ceil().toInt64())
                                                : "vn_int(" + bindSql(p + 2) + ")";
        if (rows && v.kind == Token::Number) {
            int64_t k = Decimal::parse(v.text).ceil().toInt64();
            *rows = op == "<=" ? k : op == "<" ? k - 1 : op == "=" ? (k == 1 ? 1 : 0) : 0;
        }
        p += 3;
        if (op == "<=")
            limit = n;
        else if (op == "<")
            limit = "(" + n + " - 1)";
        else if (op == "=")
            limit = "(CASE WHEN " + n + " = 1 THEN 1 ELSE 0 END)";
        else if (op == ">")
            limit = "(CASE WHEN " + n + " < 1 THEN -1 ELSE 0 END)";
        else
            limit = "(CASE WHEN " + n + " <= 1 THEN -1 ELSE 0 END)";
        return true;
    }

    // A DML WHERE clause; ROWNUM limits become a row-number subquery.
    std::string dmlWhere(Scope &sc, const std::string &table)
    {
        // ROWNUM at this level, before any RETURNING.
        size_t i = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
            return depth == 0 && (isKeyword(k, "ROWNUM") || isKeyword(k, "RETURNING") ||
                                  isKeyword(k, "RETURN"));
        });
        bool rownum = isKeyword(tokenAt(t, i), "ROWNUM");
        if (!rownum)
            return parseCondition(sc).sql;
        std::string limit, conds;
        do {
            if (rownumLimit(limit))
                continue;
            conds += (conds.empty() ? "" : " AND ") + needBool(parseNot(sc)).sql;
        } while (acceptKw("AND"));
        if (isKw("OR") || limit.empty())
            fail(3001);
        return "\"vn$t\".\"vn$rid\" IN (SELECT \"vn$t\".\"vn$rid\" FROM " + table + " AS \"vn$t\"" +
               (conds.empty() ? "" : " WHERE " + conds) + " LIMIT " + limit + ")";
    }

    // START WITH / CONNECT BY after position `from`, at this query's level.
    bool hierarchicalAhead(size_t from) const
    {
        int depth = 0;
        for (size_t i = from; i < t.size() && t[i].kind != Token::End; ++i) {
            const Token &k = t[i];
            if (k.kind == Token::Op && k.text == "(")
                ++depth;
            else if (k.kind == Token::Op && k.text == ")") {
                if (--depth < 0)
                    return false;
            } else if (depth == 0 && k.kind == Token::Ident &&
                       (k.text == "UNION" || k.text == "MINUS" || k.text == "INTERSECT"))
                return false;
            else if (depth == 0 && k.kind == Token::Ident && i + 1 < t.size() &&
                     ((k.text == "CONNECT" && t[i + 1].text == "BY") ||
                      (k.text == "START" && t[i + 1].text == "WITH")))
                return true;
        }
        return false;
    }

    // CONNECT BY NOCYCLE after position `from`, at this query's level.
    bool nocycleAhead(size_t from) const
    {
        size_t i = scanTokens(t, from, t.size(), [&](const Token &k, int depth) {
            return depth < 0 || (depth == 0 && isKeyword(k, "CONNECT"));
        });
        return isKeyword(tokenAt(t, i), "CONNECT") && isKeyword(tokenAt(t, i + 1), "BY") &&
               isKeyword(tokenAt(t, i + 2), "NOCYCLE");
    }

    // LOB sources need one row per table row: not through set operators,
    // DISTINCT or grouping at the top level.
    bool distinctOrSetAhead() const
    {
        size_t i = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
            return depth == 0 && k.kind == Token::Ident &&
                   (k.text == "UNION" || k.text == "MINUS" || k.text == "INTERSECT" ||
                    k.text == "DISTINCT" || k.text == "UNIQUE" || k.text == "GROUP");
        });
        return tokenAt(t, i).kind != Token::End;
    }

    bool forUpdateAhead() const
    {
        size_t i = scanTokens(t, p, t.size(), [&](const Token &k, int depth) {
            return depth == 0 && k.kind == Token::Ident && k.text == "FOR";
        });
        return tokenAt(t, i).kind != Token::End && tokenAt(t, i + 1).kind == Token::Ident &&
               tokenAt(t, i + 1).text == "UPDATE";
    }

    Translation queryTerm(Scope *parent)
    {
        if (isOp("(")) {
            ++p;
            Translation q = queryExpr(parent, false);
            expectOp(")");
            q.sql = "SELECT * FROM (" + q.sql + ")";
            return q;
        }
        return selectCore(parent);
    }

    // CURSOR (query) as a select item: the column is the nested query's rows
    // for the current row, gathered by vn_cursor_rows into one value that the
    // session opens as a cursor (cursorexpr.h).
    Expr cursorItem(Scope &sc, Translation &out)
    {
        p += 2;
        if (!(isKw("SELECT") || isKw("WITH")))
            fail(928);
        size_t at = p;
        cursorQuery = true;
        Translation q = queryExpr(&sc, false);
        expectOp(")");
        std::set<std::string> seen;
        std::string args;
        for (const ColumnInfo &c : q.columns) {
            if (!seen.insert(c.name).second) {
                p = at;
                fail(3001); // rows are gathered by column name
            }
            args += (args.empty() ? "" : ", ") + std::string("\"vn$n\".") + quoteIdent(c.name);
        }
        out.cursors.push_back({out.columns.size(), q.columns, q.cursors});
        Expr e;
        e.sql = "(SELECT vn_cursor_rows(" + args + ") FROM (" + q.sql + ") AS \"vn$n\")";
        e.t.type = type::NestedCursor;
        e.t.size = 0;
        e.known = true;
        return e;
    }

    Translation queryExpr(Scope *parent, bool topLevel)
    {
        const bool cursorList = topLevel || cursorQuery;
        cursorQuery = false;
        std::string with;
        bool pushed = false;
        if (acceptKw("WITH")) {
            ctes.emplace_back();
            pushed = true;
            do {
                CteDef d;
                d.name = name();
                std::vector<std::string> colNames;
                if (acceptOp("(")) {
                    do {
                        colNames.push_back(name());
                    } while (acceptOp(","));
                    expectOp(")");
                }
                expectKw("AS", 905);
                expectOp("(");
                Translation q = queryExpr(parent, false);
                expectOp(")");
                for (size_t i = 0; i < q.columns.size(); ++i) {
                    ColDef c;
                    c.name = i < colNames.size() ? colNames[i] : q.columns[i].name;
                    c.t.type = q.columns[i].type;
                    c.t.size = q.columns[i].size;
                    c.t.precision = q.columns[i].precision;
                    c.t.scale = q.columns[i].scale;
                    d.cols.push_back(c);
                }
                std::string cols;
                for (const ColDef &c : d.cols)
                    cols += (cols.empty() ? "" : ", ") + quoteIdent(c.name);
                with += (with.empty() ? "WITH " : ", ") + quoteIdent(d.name) + "(" + cols + ") AS (" + q.sql + ")";
                d.plan = q.plan;
                ctes.back().push_back(d);
            } while (acceptOp(","));
            with += " ";
        }
        if (topLevel && !distinctOrSetAhead())
            wantLobs = true;
        if (topLevel && !distinctOrSetAhead())
            wantLockRows = forUpdateAhead();
        wantCursors = cursorList;
        Translation out = queryTerm(parent);
        wantLobs = false;
        wantCursors = false;
        // A hierarchical query brings its own WITH clause, which a compound
        // SELECT takes only inside a subquery.
        auto operand = [](const std::string &sql) {
            return sql.rfind("WITH", 0) == 0 ? "SELECT * FROM (" + sql + ")" : sql;
        };
        while (isKw("UNION") || isKw("MINUS") || isKw("INTERSECT") || isKw("EXCEPT")) {
            std::string op = t[p++].text;
            if (op == "UNION" && acceptKw("ALL"))
                op = "UNION ALL";
            if (op == "MINUS")
                op = "EXCEPT";
            Translation r = queryTerm(parent);
            if (r.columns.size() != out.columns.size())
                fail(1789);
            for (size_t i = 0; i < r.columns.size(); ++i) {
                widenCharacter(out.columns[i], r.columns[i]);
                out.columns[i].nullable = out.columns[i].nullable || r.columns[i].nullable;
            }
            out.sql = operand(out.sql) + " " + op + " " + operand(r.sql);
            auto node = std::make_shared<PlanBlock>();
            node->kind = op == "UNION ALL" ? PlanBlock::UnionAll
                         : op == "UNION"   ? PlanBlock::Union
                         : op == "EXCEPT"  ? PlanBlock::Minus
                                           : PlanBlock::Intersect;
            node->branches = {out.plan, r.plan};
            node->tokens = tokenCopy();
            out.plan = node;
        }
        if (topLevel && acceptKw("FOR")) {
            expectKw("UPDATE", 905);
            out.forUpdate = true;
            if (out.plan)
                out.plan->forUpdate = true;
            if (acceptKw("OF")) {
                do {
                    name();
                    if (acceptOp("."))
                        name();
                } while (acceptOp(","));
            }
            if (acceptKw("NOWAIT"))
                out.nowait = true;
            else if (acceptKw("WAIT")) {
                if (cur().kind != Token::Number)
                    fail(936);
                out.waitSeconds = int(Decimal::parse(t[p++].text).toInt64());
            } else if (acceptKw("SKIP")) {
                expectKw("LOCKED", 905);
                out.skipLocked = true;
            }
        }
        if (!with.empty() && out.sql.rfind("WITH RECURSIVE ", 0) == 0)
            out.sql = "WITH RECURSIVE " + with.substr(5, with.size() - 6) + ", " + out.sql.substr(15);
        else
            out.sql = with + out.sql;
        if (pushed)
            ctes.pop_back();
        return out;
    }

    // ---- DML
    struct Target {
        TableDef def;
        STable st;
        std::string partCond;  // PARTITION (p): over the columns of "vn$t"
        std::string partCheck; // the same over unqualified columns
    };
    // The WHERE of UPDATE and DELETE with the partition's rows alone.
    std::string targetWhere(Scope &sc, const Target &tg)
    {
        std::string w = acceptKw("WHERE") ? dmlWhereClause(sc, tg.def.dataSql()) : std::string();
        if (tg.partCond.empty())
            return w.empty() ? w : " WHERE " + w;
        return " WHERE " + tg.partCond + (w.empty() ? "" : " AND (" + w + ")");
    }

    // The table the statement changes, recorded in out.table.
    Target dmlTarget(Translation &out)
    {
        Target tg = dmlTarget(true);
        out.table = tg.def.dataName();
        out.target = tg.def.owner + "." + tg.def.name;
        return tg;
    }

    // The target's rows as UPDATE, DELETE and MERGE name them.
    static STable targetRows(const Target &tg)
    {
        STable st = tg.st;
        st.sqlAlias = "vn$t";
        return st;
    }

    Target dmlTarget(bool allowAlias)
    {
        size_t start = p;
        std::string first = name(903), schema, objName = first;
        if (acceptOp(".")) {
            schema = first;
            objName = name(903);
        }
        auto ref = cat.resolve(schema, objName);
        if (ref && ref->type == "VIEW") {
            // A read-only view takes no DML; others are not simulated.
            if (cat.readOnlyView(ref->owner, ref->name))
                failAt(start, dmlVerb == "DELETE" ? 1752 : 1733);
            fail(3001);
        }
        if (!ref || ref->type != "TABLE")
            failAt(start, 942);
        auto def = cat.table(ref->owner, ref->name);
        if (!def)
            failAt(start, 942);
        if (def->iotOverflow)
            failAt(start, 25191);
        cat.checkDml(*ref, dmlVerb);
        Target tg;
        if ((isKw("PARTITION") || isKw("SUBPARTITION")) && isOp("(", 1)) {
            size_t at = p;
            tg.partCond = partitionExtension(*def, "\"vn$t\".");
            p = at;
            tg.partCheck = partitionExtension(*def);
        }
        tg.def = *def;
        tg.st.alias = objName;
        tg.st.cols = def->cols;
        tg.st.objId = def->objectId;
        tg.st.base = true;
        tg.st.table = def->dataName();
        tg.st.sqlAlias = "";
        if (allowAlias && isName() && !isKw("SET") && !isKw("VALUES") && !isKw("WHERE"))
            tg.st.alias = name();
        return tg;
    }

    // The planner's view of the rows a DML statement changes: the target as
    // the one source of a block of its own.
    std::shared_ptr<PlanBlock> targetBlock(const Target &tg, Scope &sc)
    {
        auto blk = std::make_shared<PlanBlock>();
        blk->tokens = tokenCopy();
        sc.plan = blk.get();
        sc.tables.push_back(targetRows(tg));
        addSource(sc, tg.def.owner, tg.def.name, tg.st.alias, false, tg.def.objectId, nullptr);
        return blk;
    }

    // WHERE of UPDATE and DELETE, recorded for the planner.
    std::string dmlWhereClause(Scope &sc, const std::string &table)
    {
        size_t at = p;
        std::string sql = dmlWhere(sc, table);
        if (sc.plan) {
            recordConditions(sc, at, p, sc.plan->where);
            for (size_t i = at; i < p; ++i)
                sc.plan->stopkey = sc.plan->stopkey || isKeyword(t[i], "ROWNUM");
        }
        return sql;
    }

    std::string colName(const Target &tg, const ColDef &c)
    {
        return "\"" + tg.def.owner + "\".\"" + tg.def.name + "\".\"" + c.name + "\"";
    }

    const ColDef &targetColumn(const Target &tg, const std::string &n, size_t at)
    {
        for (const ColDef &c : tg.def.cols)
            if (c.name == n)
                return c;
        p = at;
        if (cat.version() < 90000)
            throw OraError(904, "ORA-00904: invalid column name", t[at].pos);
        fail(904, {"\"" + n + "\""});
    }

    // A column of the target, written `column` or `alias.column`.
    const ColDef &targetColumnRef(const Target &tg)
    {
        size_t at = p;
        std::string n = name();
        if (acceptOp("."))
            n = name();
        return targetColumn(tg, n, at);
    }

    void returning(Translation &out, Scope &sc)
    {
        if (!(acceptKw("RETURNING") || acceptKw("RETURN")))
            return;
        std::vector<std::string> exprs, lobRids;
        do {
            Expr e = parseExpr(sc);
            exprs.push_back(e.isRowid ? "vn_rowid(" + std::to_string(e.rowidObj) + ", \"vn$rid\")" : e.sql);
            ColumnInfo ci;
            ci.name = e.name;
            ci.type = e.t.type;
            ci.size = e.t.size;
            if (!e.lobTable.empty() && dmlVerb != "DELETE") {
                // the row's LOB itself, not a copy: a locator needs the row
                // number (a deleted row's value goes out as it was)
                out.lobs.push_back({out.columns.size(), e.lobTable, e.lobColumn, e.lobKind});
                lobRids.push_back(e.lobRid);
            }
            out.columns.push_back(ci);
        } while (acceptOp(","));
        expectKw("INTO", 925);
        do {
            if (cur().kind != Token::Bind)
                fail(936);
            out.intoBinds.push_back(bindIndex(p));
            ++p;
        } while (acceptOp(","));
        if (out.intoBinds.size() != exprs.size())
            fail(exprs.size() > out.intoBinds.size() ? 947 : 913);
        out.sql += " RETURNING ";
        for (size_t i = 0; i < exprs.size(); ++i)
            out.sql += (i ? ", " : "") + exprs[i];
        for (const std::string &rid : lobRids)
            out.sql += ", " + rid;
    }

    Translation insertStmt()
    {
        Translation out;
        out.isDml = true;
        expectKw("INSERT", 900);
        if (isKw("ALL") || isKw("FIRST"))
            fail(3001); // multi-table insert
        expectKw("INTO", 925);
        dmlVerb = "INSERT";
        Target tg = dmlTarget(out);
        std::vector<const ColDef *> cols;
        if (isOp("(") && !(isKw("SELECT", 1) || isKw("WITH", 1))) {
            ++p;
            do {
                size_t at = p;
                const ColDef &c = targetColumnRef(tg);
                if (std::find(cols.begin(), cols.end(), &c) != cols.end())
                    failAt(at, 957);
                cols.push_back(&c);
            } while (acceptOp(","));
            expectOp(")");
        } else {
            for (const ColDef &c : tg.def.cols)
                cols.push_back(&c);
        }
        std::vector<const ColDef *> defaults;
        for (const ColDef &c : tg.def.cols)
            if (!c.defaultSql.empty() && std::find(cols.begin(), cols.end(), &c) == cols.end())
                defaults.push_back(&c);
        std::string colList;
        for (const ColDef *c : cols)
            colList += (colList.empty() ? "" : ", ") + quoteIdent(c->name);
        for (const ColDef *c : defaults)
            colList += ", " + quoteIdent(c->name);
        Scope empty;
        std::string body;
        if (acceptKw("VALUES")) {
            out.isInsertValues = true;
            expectOp("(");
            std::vector<Expr> vals;
            do {
                vals.push_back(parseExpr(empty));
            } while (acceptOp(","));
            expectOp(")");
            if (vals.size() < cols.size())
                fail(947);
            if (vals.size() > cols.size())
                fail(913);
            body = " VALUES (";
            for (size_t i = 0; i < vals.size(); ++i)
                body += (i ? ", " : "") + std::string("vn_col(") + vals[i].sql + ", " +
                        sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")";
            for (const ColDef *c : defaults)
                body += ", vn_col((" + c->defaultSql + "), " + sqlString(typeSpec(c->t, colName(tg, *c))) + ")";
            body += ")";
        } else if (isKw("SELECT") || isKw("WITH") || isOp("(")) {
            bool paren = acceptOp("(");
            Translation q = queryExpr(nullptr, false);
            if (paren)
                expectOp(")");
            out.plan = q.plan;
            if (q.columns.size() < cols.size())
                fail(947);
            if (q.columns.size() > cols.size())
                fail(913);
            // Rename the query's columns so they can be converted one by one.
            body = " SELECT ";
            for (size_t i = 0; i < cols.size(); ++i)
                body += (i ? ", " : "") + std::string("vn_col(\"vn$q\".") + quoteIdent(q.columns[i].name) +
                        ", " + sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")";
            for (const ColDef *c : defaults)
                body += ", vn_col((" + c->defaultSql + "), " + sqlString(typeSpec(c->t, colName(tg, *c))) + ")";
            body += " FROM (" + q.sql + ") AS \"vn$q\" WHERE 1";
            // Duplicate names in the query would be ambiguous: number them.
            std::set<std::string> seen;
            for (const ColumnInfo &c : q.columns)
                if (!seen.insert(c.name).second)
                    fail(918);
        } else {
            fail(926);
        }
        out.sql = "INSERT INTO " + tg.def.dataSql() + " (" + colList + ")" + body;
        out.partitionCheck = tg.partCheck;
        Scope rs;
        rs.tables.push_back(tg.st);
        returning(out, rs);
        reportChangedRows(out, tg.def);
        return out;
    }

    Translation updateStmt()
    {
        Translation out;
        out.isDml = true;
        expectKw("UPDATE", 900);
        dmlVerb = "UPDATE";
        Target tg = dmlTarget(out);
        Scope sc;
        out.plan = targetBlock(tg, sc);
        subSink = &out.plan->scalars;
        expectKw("SET", 927);
        std::string sets;
        do {
            if (acceptOp("(")) {
                // (a, b) = (SELECT x, y ...): each column takes its value of the row.
                std::vector<const ColDef *> cols;
                do
                    cols.push_back(&targetColumnRef(tg));
                while (acceptOp(","));
                expectOp(")");
                if (!acceptOp("="))
                    fail(927);
                expectOp("(");
                if (!(isKw("SELECT") || isKw("WITH")))
                    fail(928);
                Translation q = subquery(sc);
                expectOp(")");
                if (q.columns.size() < cols.size())
                    fail(947);
                if (q.columns.size() > cols.size())
                    fail(913);
                for (size_t i = 0; i < cols.size(); ++i)
                    sets += (sets.empty() ? "" : ", ") + quoteIdent(cols[i]->name) + " = vn_col((SELECT \"vn$q\"." +
                            quoteIdent(q.columns[i].name) + " FROM (" + q.sql + ") AS \"vn$q\"), " +
                            sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")";
                continue;
            }
            const ColDef &c = targetColumnRef(tg);
            if (!acceptOp("="))
                fail(927);
            std::string v;
            if (acceptKw("DEFAULT"))
                v = c.defaultSql.empty() ? "NULL" : "(" + c.defaultSql + ")";
            else
                v = parseExpr(sc).sql;
            sets += (sets.empty() ? "" : ", ") + quoteIdent(c.name) + " = vn_col(" + v + ", " +
                    sqlString(typeSpec(c.t, colName(tg, c))) + ")";
        } while (acceptOp(","));
        out.sql = "UPDATE " + tg.def.dataSql() + " AS \"vn$t\" SET " + sets;
        subSink = &out.plan->filters;
        out.targetWhere = targetWhere(sc, tg);
        out.sql += out.targetWhere;
        subSink = nullptr;
        Scope rs;
        rs.tables.push_back(tg.st);
        returning(out, rs);
        reportChangedRows(out, tg.def);
        return out;
    }

    // INSERT and UPDATE of a table with LOB columns lock the rows they change
    // for the session's LOB writes: the result rows end in their numbers.
    void reportChangedRows(Translation &out, const TableDef &def)
    {
        if (std::none_of(def.cols.begin(), def.cols.end(), [](const ColDef &c) {
                return c.t.type == type::Clob || c.t.type == type::Blob;
            }))
            return;
        out.sql += out.intoBinds.empty() ? " RETURNING \"vn$rid\"" : ", \"vn$rid\"";
        out.lockedRowLast = true;
    }

    Translation mergeStmt()
    {
        Translation out;
        out.isDml = true;
        expectKw("MERGE", 900);
        expectKw("INTO", 925);
        dmlVerb = "UPDATE";
        Target tg = dmlTarget(out);
        STable target = targetRows(tg);
        expectKw("USING", 905);
        Scope sc;
        out.plan = std::make_shared<PlanBlock>();
        out.plan->tokens = tokenCopy();
        sc.plan = out.plan.get();
        std::vector<FromItem> src;
        std::string srcSql;
        addTableToScope(sc, src, srcSql);
        sc.tables.push_back(target);
        addSource(sc, tg.def.owner, tg.def.name, tg.st.alias, false, tg.def.objectId, nullptr);
        out.plan->sources.back().outer = true;
        expectKw("ON", 905);
        expectOp("(");
        size_t onAt = p;
        std::string on = parseCondition(sc).sql;
        recordConditions(sc, onAt, p, out.plan->where);
        expectOp(")");
        std::string sets, updWhere, insCols, insVals, insWhere;
        bool matched = false, notMatched = false;
        while (acceptKw("WHEN")) {
            if (acceptKw("MATCHED")) {
                expectKw("THEN", 905);
                expectKw("UPDATE", 905);
                expectKw("SET", 927);
                matched = true;
                do {
                    const ColDef &c = targetColumnRef(tg);
                    if (!acceptOp("="))
                        fail(927);
                    sets += (sets.empty() ? "" : ", ") + quoteIdent(c.name) + " = vn_col(" + parseExpr(sc).sql +
                            ", " + sqlString(typeSpec(c.t, colName(tg, c))) + ")";
                } while (acceptOp(","));
                if (acceptKw("WHERE"))
                    updWhere = " AND " + parseCondition(sc).sql;
                if (isKw("DELETE"))
                    fail(3001);
            } else {
                expectKw("NOT", 905);
                expectKw("MATCHED", 905);
                expectKw("THEN", 905);
                expectKw("INSERT", 905);
                notMatched = true;
                std::vector<const ColDef *> cols;
                if (acceptOp("(")) {
                    do
                        cols.push_back(&targetColumnRef(tg));
                    while (acceptOp(","));
                    expectOp(")");
                } else {
                    for (const ColDef &c : tg.def.cols)
                        cols.push_back(&c);
                }
                expectKw("VALUES", 926);
                expectOp("(");
                // The inserted values see the source row only.
                Scope srcOnly;
                srcOnly.tables.push_back(sc.tables[0]);
                std::vector<std::string> vals;
                do
                    vals.push_back(parseExpr(srcOnly).sql);
                while (acceptOp(","));
                expectOp(")");
                if (vals.size() < cols.size())
                    fail(947);
                if (vals.size() > cols.size())
                    fail(913);
                for (size_t i = 0; i < cols.size(); ++i) {
                    insCols += (i ? ", " : "") + quoteIdent(cols[i]->name);
                    insVals += (i ? ", " : "") + std::string("vn_col(") + vals[i] + ", " +
                               sqlString(typeSpec(cols[i]->t, colName(tg, *cols[i]))) + ")";
                }
                for (const ColDef &c : tg.def.cols)
                    if (!c.defaultSql.empty() && std::find(cols.begin(), cols.end(), &c) == cols.end()) {
                        insCols += ", " + quoteIdent(c.name);
                        insVals += ", vn_col((" + c.defaultSql + "), " + sqlString(typeSpec(c.t, colName(tg, c))) + ")";
                    }
                if (acceptKw("WHERE"))
                    insWhere = " AND " + parseCondition(srcOnly).sql;
            }
        }
        if (!matched && !notMatched)
            fail(905);
        if (matched)
            out.sql = "UPDATE " + tg.def.dataSql() + " AS \"vn$t\" SET " + sets + " FROM " + srcSql +
                      " WHERE " + on + updWhere;
        if (notMatched) {
            std::string ins = "INSERT INTO " + tg.def.dataSql() + " (" + insCols + ") SELECT " + insVals +
                              " FROM " + srcSql + " WHERE NOT EXISTS (SELECT 1 FROM " + tg.def.dataSql() +
                              " AS \"vn$t\" WHERE " + on + ")" + insWhere;
            if (out.sql.empty())
                out.sql = ins;
            else
                out.sql2 = ins;
        }
        return out;
    }

    Translation deleteStmt()
    {
        Translation out;
        out.isDml = true;
        expectKw("DELETE", 900);
        acceptKw("FROM");
        dmlVerb = "DELETE";
        Target tg = dmlTarget(out);
        Scope sc;
        out.plan = targetBlock(tg, sc);
        out.sql = "DELETE FROM " + tg.def.dataSql() + " AS \"vn$t\"";
        subSink = &out.plan->filters;
        out.targetWhere = targetWhere(sc, tg);
        out.sql += out.targetWhere;
        subSink = nullptr;
        Scope rs;
        rs.tables.push_back(tg.st);
        returning(out, rs);
        return out;
    }

    void expectEnd()
    {
        if (!atEnd()) {
            if (isOp(";"))
                fail(911);
            fail(933);
        }
    }
};

Translator::Translator(Catalog &catalog, const std::vector<Token> &tokens, const std::string &text)
    : cat_(catalog), toks_(tokens), text_(text)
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
    return statement(start, [](Impl &im) { return im.insertStmt(); });
}

Translation Translator::update(size_t start)
{
    return statement(start, [](Impl &im) { return im.updateStmt(); });
}

Translation Translator::merge(size_t start)
{
    return statement(start, [](Impl &im) { return im.mergeStmt(); });
}

Translation Translator::del(size_t start)
{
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

namespace {
IntervalQualifier parseIntervalQualifier(const std::vector<Token> &t, size_t &p)
{
    static const std::map<std::string, IntervalField> fields = {
        {"YEAR", IntervalField::Year}, {"MONTH", IntervalField::Month}, {"DAY", IntervalField::Day},
        {"HOUR", IntervalField::Hour}, {"MINUTE", IntervalField::Minute}, {"SECOND", IntervalField::Second}};
    auto field = [&]() {
        const Token &k = tokenAt(t, p);
        auto f = k.kind == Token::Ident ? fields.find(k.text) : fields.end();
        if (f == fields.end())
            throw oraError(30089, {}, k.pos);
        ++p;
        return f->second;
    };
    auto precision = [&]() {
        const Token &k = tokenAt(t, p);
        if (k.kind != Token::Number)
            throw oraError(30088, {}, k.pos);
        ++p;
        int64_t v = Decimal::parse(k.text).toInt64();
        if (v < 0 || v > kIntervalWidest || !Decimal::parse(k.text).isInteger())
            throw oraError(30088, {}, k.pos);
        return int(v);
    };
    auto close = [&]() {
        if (!acceptIf(t, p, isOperator, ")"))
            throw oraError(907, {}, tokenAt(t, p).pos);
    };
    IntervalQualifier q;
    q.first = q.last = field();
    if (acceptIf(t, p, isOperator, "(")) {
        q.lead = precision();
        if (q.first == IntervalField::Second && acceptIf(t, p, isOperator, ","))
            q.frac = precision();
        close();
    }
    if (acceptIf(t, p, isKeyword, "TO")) {
        const size_t at = p;
        q.last = field();
        // The trailing field comes after the leading one, within its kind.
        if (q.last <= q.first || q.first == IntervalField::Second ||
            (q.first <= IntervalField::Month) != (q.last <= IntervalField::Month))
            throw oraError(30089, {}, t[at].pos);
        if (q.last == IntervalField::Second && acceptIf(t, p, isOperator, "(")) {
            q.frac = precision();
            close();
        }
    }
    return q;
}
} // namespace

ColType parseTypeName(const std::vector<Token> &t, size_t &p, std::string *display)
{
    auto tok = [&](size_t k) -> const Token & { return t[std::min(p + k, t.size() - 1)]; };
    auto isOp = [&](const char *o) { return tok(0).kind == Token::Op && tok(0).text == o; };
    auto num = [&]() -> int64_t {
        if (tok(0).kind != Token::Number)
            throw oraError(902, {}, tok(0).pos);
        return Decimal::parse(t[p++].text).toInt64();
    };
    if (tok(0).kind != Token::Ident)
        throw oraError(902, {}, tok(0).pos);
    std::string n = t[p++].text;
    ColType c;
    std::string shown = n;
    auto lengthArg = [&](int64_t deflt, int64_t max, bool allowChar) {
        int64_t len = deflt;
        if (isOp("(")) {
            ++p;
            len = num();
            if (allowChar && tok(0).kind == Token::Ident && (tok(0).text == "CHAR" || tok(0).text == "BYTE")) {
                c.charUsed = tok(0).text == "CHAR";
                ++p;
            }
            if (!isOp(")"))
                throw oraError(907, {}, tok(0).pos);
            ++p;
        } else if (deflt < 0) {
            throw oraError(906, {}, tok(0).pos);
        }
        if (len < 1 || len > max)
            throw OraError(910, "ORA-00910: specified length too long for its datatype", tok(0).pos);
        return len;
    };
    if (n == "VARCHAR2" || n == "VARCHAR" || n == "NVARCHAR2") {
        c.type = type::Varchar2;
        int64_t len = lengthArg(-1, 4000, n != "NVARCHAR2");
        if (n == "NVARCHAR2")
            c.charUsed = true;
        c.charLength = uint32_t(c.charUsed ? len : 0);
        c.size = uint32_t(c.charUsed ? std::min<int64_t>(4000, len * 4) : len);
        shown = n + "(" + std::to_string(len) + (c.charUsed && n != "NVARCHAR2" ? " CHAR" : "") + ")";
    } else if (n == "CHAR" || n == "NCHAR" || n == "CHARACTER") {
        c.type = type::Char;
        int64_t len = lengthArg(1, 2000, n != "NCHAR");
        if (n == "NCHAR")
            c.charUsed = true;
        c.charLength = uint32_t(c.charUsed ? len : 0);
        c.size = uint32_t(c.charUsed ? std::min<int64_t>(2000, len * 4) : len);
        shown = (n == "CHARACTER" ? "CHAR" : n) + "(" + std::to_string(len) + ")";
    } else if (n == "NUMBER" || n == "NUMERIC" || n == "DECIMAL" || n == "DEC") {
        c.type = type::Number;
        c.size = 22;
        c.scale = -127;
        if (isOp("(")) {
            ++p;
            if (isOp("*")) {
                ++p;
                c.precision = 38;
            } else
                c.precision = int16_t(num());
            c.scale = 0;
            if (isOp(",")) {
                ++p;
                bool neg = false;
                if (isOp("-")) {
                    neg = true;
                    ++p;
                }
                int64_t s = num();
                c.scale = int8_t(neg ? -s : s);
            }
            if (!isOp(")"))
                throw oraError(907, {}, tok(0).pos);
            ++p;
            if (c.precision < 1 || c.precision > 38)
                throw oraError(1727, {}, tok(0).pos);
            shown = "NUMBER(" + std::to_string(c.precision) + (c.scale ? "," + std::to_string(c.scale) : "") + ")";
        } else if (n != "NUMBER") {
            c.precision = 38;
            c.scale = 0;
        }
    } else if (n == "INTEGER" || n == "INT" || n == "SMALLINT") {
        c.type = type::Number;
        c.size = 22;
        c.precision = 38;
        c.scale = 0;
        shown = "NUMBER(38)";
    } else if (n == "FLOAT") {
        c.type = type::Number;
        c.size = 22;
        c.precision = 126;
        c.scale = -127;
        if (isOp("(")) {
            ++p;
            c.precision = int16_t(num());
            if (!isOp(")"))
                throw oraError(907, {}, tok(0).pos);
            ++p;
        }
        shown = "FLOAT(" + std::to_string(c.precision) + ")";
    } else if (n == "DATE") {
        c = ColType{};
        c.type = type::Date;
        c.size = 7;
    } else if (n == "TIMESTAMP") {
        c.type = type::Timestamp;
        c.size = 11;
        int64_t frac = 6;
        if (isOp("(")) {
            ++p;
            frac = num();
            ++p;
        }
        c.scale = int8_t(frac);
        shown = "TIMESTAMP(" + std::to_string(frac) + ")";
        if (tok(0).kind == Token::Ident && tok(0).text == "WITH") {
            ++p;
            if (tok(0).text == "LOCAL") {
                ++p;
                c.type = type::TimestampLtz;
            } else {
                c.type = type::TimestampTz;
                c.size = 13;
            }
            p += 2; // TIME ZONE
        }
    } else if (n == "RAW") {
        c.type = type::Raw;
        c.size = uint32_t(lengthArg(-1, 2000, false));
        shown = "RAW(" + std::to_string(c.size) + ")";
    } else if (n == "LONG") {
        c.type = type::Long;
        c.size = 0;
        if (tok(0).kind == Token::Ident && tok(0).text == "RAW") {
            ++p;
            c.type = type::LongRaw;
            shown = "LONG RAW";
        }
    } else if (n == "CLOB" || n == "NCLOB") {
        c.type = type::Clob;
        c.size = 4000;
        c.charUsed = n == "NCLOB";
    } else if (n == "BLOB") {
        c.type = type::Blob;
        c.size = 4000;
    } else if (n == "BFILE") {
        c.type = type::BFile;
        c.size = 530;
    } else if (n == "ROWID" || n == "UROWID") {
        c.type = type::Varchar2;
        c.size = 18;
        if (n == "UROWID" && isOp("(")) {
            p += 3;
        }
    } else if (n == "INTERVAL") {
        // Columns hold the two kinds whole: YEAR TO MONTH, DAY TO SECOND.
        const size_t at = p;
        IntervalQualifier q = parseIntervalQualifier(t, p);
        const bool ym = q.first == IntervalField::Year && q.last == IntervalField::Month;
        if (!ym && !(q.first == IntervalField::Day && q.last == IntervalField::Second))
            throw oraError(905, {}, t[at].pos);
        c = intervalType(ym, q.lead, q.frac);
        shown = intervalTypeText(ym, q.lead, q.frac);
    } else if (n == "BINARY_FLOAT" || n == "BINARY_DOUBLE" || n == "MLSLABEL" ||
               n == "XMLTYPE" || n == "NATIONAL" || n == "SYS") {
        // Oracle types this simulator does not store yet.
        throw oraError(3001, {}, t[p - 1].pos);
    } else {
        throw oraError(902, {}, t[p - 1].pos);
    }
    if (display)
        *display = shown;
    return c;
}

} // namespace vnsim
