#pragma once
// What the files of the translator share: the parse state (Translator::Impl),
// whose parts live one concern a file (translate_expressions.cpp,
// translate_functions.cpp, translate_grouping.cpp, translate_hierarchical.cpp,
// translate_queries.cpp, translate_dml.cpp, translate_plan.cpp), and the
// expression and scope records they pass around.
#include "engine/types/number.h"
#include "engine/sql/sql.h"
#include "engine/sql/lobfunctions.h"
#include "engine/sql/nesting.h"
#include "engine/types/values.h"
#include "engine/types/interval.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>

namespace vnsim {

inline namespace translate_detail {

// `v` between two `q`, each `q` inside doubled.
inline std::string enclosed(const std::string &v, char q)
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
inline ColDef queryColumn(const ColumnInfo &c)
{
    ColDef d;
    d.name = c.name;
    d.t.type = c.type;
    d.t.size = c.size;
    d.t.precision = c.precision;
    d.t.scale = c.scale;
    d.t.national = c.national;
    return d;
}

inline ColType numberType()
{
    ColType t;
    t.type = type::Number;
    t.size = 22;
    t.precision = 0;
    t.scale = -127;
    return t;
}

inline ColType binaryType(bool single)
{
    ColType t;
    t.type = single ? type::BinaryFloat : type::BinaryDouble;
    t.size = single ? 4 : 8;
    return t;
}

inline bool isBinaryType(const ColType &t)
{
    return t.type == type::BinaryFloat || t.type == type::BinaryDouble;
}

inline ColType dateType()
{
    ColType t;
    t.type = type::Date;
    t.size = 7;
    return t;
}

// TIMESTAMP(scale), WITH TIME ZONE (13 bytes) or WITH LOCAL TIME ZONE.
inline ColType timestampType(uint16_t type, int scale = 6)
{
    ColType t;
    t.type = type;
    t.size = type == type::TimestampTz ? 13 : 11;
    t.scale = int8_t(scale);
    return t;
}

inline ColType varcharType(uint32_t n = 4000)
{
    ColType t;
    t.type = type::Varchar2;
    t.size = n;
    return t;
}

// The characters a national value holds: 4000 bytes of AL16UTF16.
constexpr uint32_t kNationalChars = 2000;

// NVARCHAR2(chars).
inline ColType nationalType(uint32_t chars = kNationalChars)
{
    ColType t = varcharType(2 * chars);
    t.charUsed = t.national = true;
    t.charLength = chars;
    return t;
}

inline bool isCharacter(uint16_t t)
{
    return t == type::Varchar2 || t == type::Char;
}

// Results that meet in one column (set operators, CASE, DECODE): character
// values take the longest of them, so no branch's value is longer than the
// column says; CHAR beside VARCHAR2 gives VARCHAR2.
template <class T>
inline void widenCharacter(T &into, const T &other)
{
    if (!isCharacter(into.type) || !isCharacter(other.type))
        return;
    if (into.type != other.type)
        into.type = type::Varchar2;
    into.size = std::max(into.size, other.size);
    into.charLength = std::max(into.charLength, other.charLength);
    into.charUsed = into.charUsed || other.charUsed;
    into.national = into.national || other.national;
}

inline bool isDateType(const ColType &t)
{
    return t.type == type::Date || t.type == type::Timestamp;
}

// The fields and precisions after an interval literal's text.
IntervalQualifier parseIntervalQualifier(const std::vector<Token> &t, size_t &p);

// DATE and the TIMESTAMP family: what interval arithmetic applies to.
inline bool isDatetime(const ColType &t)
{
    return isDateType(t) || t.type == type::TimestampTz || t.type == type::TimestampLtz;
}

inline ColType intervalType(bool yearToMonth, int lead = kIntervalWidest, int frac = kIntervalWidest)
{
    ColType t;
    t.type = yearToMonth ? type::IntervalYM : type::IntervalDS;
    t.size = yearToMonth ? 5 : 11;
    t.precision = int16_t(lead);
    t.scale = int8_t(yearToMonth ? 0 : frac);
    return t;
}

inline const std::set<std::string> &reserved()
{
    static const std::set<std::string> r = {
        "FROM",   "WHERE",     "GROUP",  "ORDER",   "HAVING",  "UNION",   "MINUS",  "INTERSECT",
        "CONNECT", "START",    "FOR",    "JOIN",    "INNER",   "LEFT",    "RIGHT",  "FULL",
        "CROSS",  "ON",        "USING",  "INTO",    "VALUES",  "SET",     "RETURNING",
        "RETURN", "AND",       "OR",     "NOT",     "WITH",    "SELECT",  "AS",     "IS",
        "IN",     "LIKE",      "BETWEEN", "NULL",   "BY",      "DISTINCT", "ALL",   "NATURAL",
        "OUTER",  "WHEN",      "THEN",   "ELSE",    "END",     "CASE",    "ASC",    "DESC",
        "NOWAIT", "WAIT",      "PRIOR",  "EXISTS",  "ANY",     "SOME",    "MODEL",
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
    // The SQL of a table's column read as it lies in the table (not a
    // virtual one); an expression over it has other SQL.
    std::string storedRef;
    // That column: its table's object id and its name.
    int64_t storedObj = 0;
    std::string storedColumn;
    // A row value's members, (a, b): its SQL is SQLite's row value of them.
    std::vector<Expr> members;
};

struct STable {
    std::string alias;    // Oracle name for qualification
    std::string sqlAlias; // emitted qualifier ("" = unqualified)
    std::vector<ColDef> cols;
    int64_t objId = 0;
    bool base = false;
    std::string table;    // "OWNER.NAME" of a base table
    std::string sqlTable; // the base table as the SQLite text names it
    // The row source carries the virtual columns' values (a query's FROM);
    // otherwise (a DML target) each is computed from the row where it is named.
    bool virtualsComputed = false;
    // Joined by USING or NATURAL: the columns it was joined on and how, and
    // which of its columns a name alone does not reach (the join's column
    // is the other side's), or reaches together with another's (FULL).
    std::vector<std::string> joinedOn;
    std::string joinKind;
    std::set<std::string> usingHidden;
    std::map<std::string, std::string> usingCoalesce;
    // The columns of this table a USING (false) or NATURAL (true) join was
    // made on: the join's column, which no qualifier may name.
    std::map<std::string, bool> joinColumns;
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

inline std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    if (from.empty())
        return s;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A walk deeper than this is taken for a CONNECT BY that never ends.
const int kMaxLevel = 1000000;

} // namespace translate_detail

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
    // The next select block is an operand of a set operator after the first:
    // an ORDER BY after it orders the whole compound query.
    bool setOperand = false;
    // ORDER BY of a compound query: positions, or the first query's names.
    std::string compoundOrder(const Translation &q);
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
    // The aggregate depth whose column references `collect` takes: 1 while
    // an aggregate's argument is read, to learn whether it is a per-group
    // value when it turns out to hold an aggregate of its own.
    int collectDepth = 0;
    // An aggregate over aggregates (MAX(AVG(sal)) with GROUP BY) runs over
    // the groups: each outer aggregate's argument becomes a column of the
    // grouped query, which the outer aggregates read as one derived table.
    struct NestedArg {
        std::string sql;
        RefCollector refs; // outside the inner aggregates: grouping expressions only
        size_t at;
    };
    std::vector<NestedArg> *nestSink = nullptr; // set while the select list is read
    bool innerAggregateSeen = false;
    bool havingNow = false;
    // Hierarchical queries: the block being translated (if it is one) and
    // every one open around it, whose tables its subqueries may name.
    Hier *hier = nullptr;
    std::vector<Hier *> hiers;
    bool inPrior = false;
    bool analyticSeen = false; // analytic functions in this select
    // Analytic functions stand in a query's select list and ORDER BY only
    // (ORA-30483 elsewhere, and inside an aggregate's argument).
    bool windowsAllowed = false;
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

    // For the planner: every column reference resolved (per scope it was
    // found in: at which token, of which table) and every comparison
    // parsed, so that each condition can be classified once its tokens are
    // known. A statement may hold a million references: each is a pair in
    // its scope's array, kept in token order as lookups need it (the
    // parser reads a select list after its FROM, so appends may go back).
    struct ScopeRefs {
        std::vector<std::pair<size_t, size_t>> byToken; // token -> table
        size_t ordered = 0;                             // a prefix in token order
    };
    mutable std::map<const Scope *, ScopeRefs> refsAt;
    // One per comparison of a statement, which may hold a million: the
    // operator is one of the parser's literal texts, named rather than copied.
    struct Comparison {
        std::string_view op;
        size_t from, to, lFrom, lTo, rFrom, rTo;
        int inCount = 0;
        bool prefixLike = false;
    };
    std::vector<Comparison> cmpLog;
    // Token positions of the AND of a BETWEEN (1), which joins no conditions.
    std::vector<char> betweenAnd;
    // The comparison log looked up by position, caught up as it grows, so
    // that a condition of thousands of terms costs each term its own
    // length. By the token a comparison starts at: the first one logged
    // there and, per comparison, the next that starts at the same token
    // (1-based, 0: none), so that a lookup costs no search of the whole log.
    mutable std::vector<uint32_t> cmpFirstAt, cmpNextAt;
    mutable size_t cmpIndexed = 0;
    void indexLogs() const;
    // The first comparison logged over tokens [from, to); null when none.
    const Comparison *comparisonAt(size_t from, size_t to) const;
    // Where the plans of subqueries go: the block's condition or select-list
    // subqueries.
    std::vector<std::shared_ptr<PlanBlock>> *subSink = nullptr;
    std::shared_ptr<const std::vector<Token>> tokensShared;
    int instanceCounter = 0;

    Impl(Translator &tr_, Catalog &c, const std::vector<Token> &tk, const std::string &tx,
         std::map<std::string, int> &placeholders);

    // ---- tokens
    const Token &cur() const { return t[std::min(p, t.size() - 1)]; }
    const Token &peek(size_t k = 1) const { return t[std::min(p + k, t.size() - 1)]; }
    bool atEnd() const { return cur().kind == Token::End; }
    bool isKw(const char *w, size_t k = 0) const { return isKeyword(peek(k), w); }
    bool isOp(const char *o, size_t k = 0) const { return isOperator(peek(k), o); }
    bool acceptKw(const char *w) { return acceptIf(t, p, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t, p, isOperator, o); }
    [[noreturn]] void fail(int code, const std::vector<std::string> &args = {});
    [[noreturn]] void failAt(size_t at, int code, const std::vector<std::string> &args = {});
    void expectKw(const char *w, int code);
    void expectOp(const char *o);
    bool isName() const;
    std::string name(int code = 936);

    // The placeholder at token k: SQL numbers every occurrence, so a name
    // used twice takes two positions (OCIBindByPos binds each).
    int bindIndex(size_t k);
    std::string bindSql(size_t k) { return "?" + std::to_string(bindIndex(k) + 1); }

    // A select item written as a plain dotted name (e.ename, scott.emp.sal) is
    // headed by the column's own name; anything else by its text.
    bool namePathOnly(size_t from, size_t to) const;

    std::string exprName(size_t from, size_t to) const;

    // ---- expressions
    Expr parseExpr(Scope &sc) { return parseOr(sc); }

    Expr boolExpr(std::string sql);

    // A condition where Oracle needs one (WHERE, ON, WHEN, AND/OR/NOT).
    Expr parseCondition(Scope &sc);

    Expr needBool(Expr e);

    Expr needValue(Expr e);

    // Conditions joined by `op` (AND, OR), each read by `operand`.
    template <typename Operand>
    Expr parseJoined(const char *op, Operand operand)
    {
        Expr l = operand();
        if (!acceptKw(op))
            return l;
        needBool(l);
        std::vector<std::string> terms{std::move(l.sql)};
        do
            terms.push_back(needBool(operand()).sql);
        while (acceptKw(op));
        return boolExpr(joinBalanced(terms, op));
    }

    // Takes one level of nesting for the caller's scope, or refuses the
    // statement (ORA-03095) before the recursion can exhaust the stack.
    void nest(NestingLevel &level)
    {
        if (!level.enter())
            fail(3095, {std::to_string(kMaxNesting)});
    }

    Expr parseOr(Scope &sc)
    {
        NestingLevel level;
        nest(level);
        return parseJoined("OR", [&] { return parseAnd(sc); });
    }
    Expr parseAnd(Scope &sc) { return parseJoined("AND", [&] { return parseNot(sc); }); }

    Expr parseNot(Scope &sc);

    Expr parseCond(Scope &sc);

    // A comparison SQLite can answer with its own operator, so that it
    // seeks the indexes of keys and indexed columns instead of reading every
    // row of a joined table: NUMBER, DATE, RAW, VARCHAR2 and CHAR values are
    // stored in encodings whose bytes compare as the values do (CHAR padded
    // to its length). Only a stored column against a stored column or a
    // literal of the same type qualifies (a NUMBER column also against a
    // bind, turned into a number once); computed values and dictionary views
    // may hold SQLite's own numbers and texts, which the encodings do not
    // compare with. Empty when the comparison needs Oracle's conversions.
    std::string nativeComparison(const Expr &l, const std::string &op, const Expr &r) const;
    // Two CHAR values (columns, text literals, CAST AS CHAR, NVL of them)
    // compare blank-padded: as if the shorter had blanks to the other's
    // length, which is their comparison without trailing blanks.
    static bool blankPadded(const Expr &l, const Expr &r)
    {
        return l.known && r.known && l.t.type == type::Char && r.t.type == type::Char;
    }
    // x without its trailing blanks: a literal's text at once.
    static std::string unpadded(const Expr &x);

    Expr parseAdd(Scope &sc);

    // The type of l + r or l - r where an interval takes part, or of the
    // difference of two datetimes of which one is a TIMESTAMP. Operands
    // Oracle refuses fail when the values meet (binds have no type here).
    static ColType additiveIntervalType(const Expr &l, const Expr &r);
    static ColType arithmeticType(const Expr &l, const Expr &r);

    size_t refMark() const { return collect ? collect->refs.size() : 0; }

    // A grouping expression read outside aggregates: NULL in the rows of the
    // sets that do not group by it. The columns it reads (collected since
    // `mark`) are then no loose columns of the grouped query.
    Expr groupedValue(Expr e, size_t mark);

    Expr parseMul(Scope &sc);

    Expr parseUnary(Scope &sc);

    Expr literalNumber(const std::string &s);

    Expr parsePrimary(Scope &sc);

    Expr parseCase(Scope &sc);

    // Resolves a column of the scopes; nullptr when none has it.
    const ColDef *findColumn(Scope &sc, const std::string &qual, const std::string &col,
                             const STable **owner, size_t at);

    const STable *findTable(Scope &sc, const std::string &alias);

    std::string qualified(const STable &tb, const std::string &col);

    // LEVEL where it is read: the row's level, 1 in START WITH, the
    // candidate child's in CONNECT BY.
    std::string levelSql() const;

    // The column references of the walked tables as the source of the walk
    // names them (its FROM and join conditions run before the walk).
    std::string sourceNames(const std::string &sql, const Hier &h, const Scope &sc) const;

    // ---- planner records
    std::shared_ptr<const std::vector<Token>> tokenCopy();

    // A column of `tb` read at token `at`: logged for the conditions and
    // counted as read by the block that owns the table.
    void logRef(Scope &sc, const STable *tb, const std::string &col, size_t at);

    // The sources of `sc` that tokens [from, to) read.
    std::vector<int> sourcesRead(const Scope &sc, size_t from, size_t to) const;

    // Tokens [from, to) as a plain column reference (col, t.col, s.t.col).
    bool plainColumn(size_t from, size_t to) const { return to > from && namePathOnly(from, to); }

    // The conditions of tokens [from, to) joined by AND (a condition under
    // OR is one condition), classified for the planner. keepUnread: also
    // those that read none of the block's rows and run no subquery, which
    // only the filter after a hierarchical walk shows.
    void recordConditions(const Scope &sc, size_t from, size_t to, std::vector<PlanCondition> &out,
                          bool keepUnread = true);

    // The items of ORDER BY tokens [from, to) as the planner matches them
    // against an index's key order; a name of the select list stands for
    // the column that item reads.
    void recordOrder(const Scope &sc, size_t from, size_t to, PlanBlock &blk,
                     const std::vector<std::pair<std::string, Expr>> &sel);

    void checkPlus(const STable &tb);

    Expr rowidOf(const STable &tb);

    Expr columnExpr(const STable &tb, const ColDef &c);

    Expr parseNameExpr(Scope &sc);

    using FnInfo = SqlBuiltin;

    static const std::map<std::string, FnInfo> &functions();

    std::string parseOver(Scope &sc);
    // An analytic clause as SQLite takes it after the function; for a RANGE
    // frame bounded by an offset, which SQLite cannot frame over our values,
    // what vn_range_frame takes instead.
    struct OverClause {
        std::string sql;
        bool rangeOffset = false;
        std::string window;      // "PARTITION BY ... ORDER BY ..." without the frame
        std::string partition;   // "PARTITION BY ... " alone
        bool ordered = false;    // the clause has an ORDER BY
        std::string key;         // the one ORDER BY key
        std::string low, high;   // the offsets of the frame's start and end ("NULL": none)
        int flags = 0;           // the bounds' kinds and the order, as vn_range_frame reads them
    };
    // framed: the function takes a frame (an aggregate, FIRST_VALUE, LAST_VALUE).
    // framed: a RANGE frame bounded by an offset is computed here;
    // windowing: a windowing clause may follow ORDER BY at all.
    OverClause parseOverClause(Scope &sc, bool framed, bool windowing = true);
    // KEEP's (DENSE_RANK FIRST|LAST ORDER BY ...) as vn_keep's arguments
    // after the value: each key and its flags (1 descending, 2 nulls first).
    std::string keepKeys(Scope &sc, bool &last);
    // ASC or DESC and NULLS FIRST or LAST after an order key, as flags:
    // 1 descending, 2 nulls first.
    int orderKeyFlags();
    // RANK(x, ...) WITHIN GROUP (ORDER BY ...) and its kin, after "(".
    Expr hypotheticalRank(Scope &sc, const std::string &fname, size_t start);
    // fn(value) OVER a RANGE frame bounded by an offset.
    static std::string rangeFrameCall(const OverClause &o, const char *fn, const std::string &value);
    // The frame after ORDER BY: RANGE with an offset parsed into o, anything
    // else passed through.
    void parseRangeFrame(Scope &sc, OverClause &o, const std::vector<std::pair<Expr, bool>> &keys);

    Expr parseFunction(Scope &sc, const std::vector<std::string> &parts, size_t start);

    // (datetime - datetime) DAY [(p)] TO SECOND [(s)]: the difference as an
    // interval of those precisions (ORA-01873 when it does not fit).
    Expr clockWithPrecision(const std::string &fname, size_t start);
    Expr intervalExpression(const Expr &inner, size_t start);

    // TO_YMINTERVAL(text), TO_DSINTERVAL(text), NUMTOYMINTERVAL(n, unit),
    // NUMTODSINTERVAL(n, unit).
    Expr intervalFunction(Scope &sc, const std::string &fname, size_t start);

    // UTL_RAW.member(...) ([SYS.]UTL_RAW, unless a schema object of that
    // name stands in its place): nullopt for any other name.
    std::optional<Expr> utlRawFunction(Scope &sc, const std::vector<std::string> &parts, size_t start);

    // GROUPING(e), GROUPING_ID(e, ...) and GROUP_ID(): the level of the
    // row's grouping set, a constant per set.
    Expr groupingFunction(Scope &sc, const std::string &fname, size_t start);

    // GROUP BY with ROLLUP, CUBE or GROUPING SETS (with plain expressions,
    // composite and concatenated groupings) from the BY: the grouping sets
    // in Oracle's order. Leaves p after the clause.
    void parseGroupingSets(Scope &sc, GroupingSets &g, std::vector<std::pair<int, std::string>> &keys);

    // Whether the block's GROUP BY (from `from`, at depth 0) uses ROLLUP,
    // CUBE or GROUPING SETS, or its select list a grouping function: where
    // its BY is, else 0.
    size_t groupingSetsAhead(size_t itemsStart, size_t fromEnd) const;

    // A stored function ([schema.][package.]name), with or without an
    // argument list; an unknown name is an invalid identifier.
    Expr storedFunction(Scope &sc, const std::vector<std::string> &parts, size_t start);

    // DBMS_LOB's functions and constants ([SYS.]DBMS_LOB.name), which SQL
    // reaches without a stored package behind them.
    std::optional<Expr> lobPackageFunction(Scope &sc, const std::vector<std::string> &parts, size_t start);

    // ---- queries
    Translation subquery(Scope &sc);
    // The value of column `column` of a subquery that must find at most one
    // row (ORA-01427 when it finds more), NULL when it finds none.
    static std::string singleRowSql(const Translation &q, size_t column);

    // keys: each item's expression and whether it sorts descending.
    std::string orderItems(Scope &sc, const std::vector<std::pair<std::string, Expr>> *sel,
                           std::vector<std::pair<Expr, bool>> *keys = nullptr);

    // Finds the FROM of the select list at depth 0.
    size_t findFrom(size_t from);

    void addTableToScope(Scope &sc, std::vector<FromItem> &items, std::string &sqlOut);

    void addSource(Scope &sc, const std::string &owner, const std::string &name, const std::string &alias,
                   bool view, int64_t objectId, std::shared_ptr<PlanBlock> sub);

    // PARTITION (p) or SUBPARTITION (s) after a table name: the condition its
    // rows meet, over the table's unqualified columns.
    std::string partitionExtension(const TableDef &def, const std::string &qualifier = {});

    // A view's query as its column list names the columns.
    Translation viewQuery(const TableDef &def);

    void parseFrom(Scope &sc, std::vector<FromItem> &items);

    // JOIN ... USING (col): an equality of the new table's column with the
    // first earlier table that has it.
    void recordUsing(Scope &sc, size_t leftCount, const std::string &col, size_t at);
    // The left table a join by USING or NATURAL takes col from, if any.
    STable *leftJoinColumn(Scope &sc, size_t leftCount, const std::string &col);
    // The ON condition of a join on cols (NATURAL: the columns both sides
    // name); marks which side a name alone then reaches.
    std::string joinOnColumns(Scope &sc, size_t leftCount, const std::string &kind,
                              const std::vector<std::string> &cols, size_t at, bool natural);

    Translation selectCore(Scope *parent);

    // The common table expressions of a hierarchical query: its source (the
    // FROM items joined, numbered), the walk and the walked rows numbered in
    // the walk's order.
    std::string walkSql(const Hier &h, const Scope &sc, const std::string &fromSql, const std::string &joinSql,
                        const std::string &startSql, const std::string &connectSql);

    // ROWNUM <= n, < n, = n, > n, >= n at the current position: consumes it
    // and sets the LIMIT expression.
    bool rownumLimit(std::string &limit, int64_t *rows = nullptr);

    // A DML WHERE clause; ROWNUM limits become a row-number subquery.
    std::string dmlWhere(Scope &sc, const std::string &table);

    // START WITH / CONNECT BY after position `from`, at this query's level.
    bool hierarchicalAhead(size_t from) const;

    // CONNECT BY NOCYCLE after position `from`, at this query's level.
    bool nocycleAhead(size_t from) const;

    // LOB sources need one row per table row: not through set operators,
    // DISTINCT or grouping at the top level.
    bool distinctOrSetAhead() const;

    bool forUpdateAhead() const;

    Translation queryTerm(Scope *parent);

    // CURSOR (query) as a select item: the column is the nested query's rows
    // for the current row, gathered by vn_cursor_rows into one value that the
    // session opens as a cursor (cursorexpr.h).
    Expr cursorItem(Scope &sc, Translation &out);

    Translation queryExpr(Scope *parent, bool topLevel);

    // ---- DML
    struct Target {
        TableDef def;
        STable st;
        std::string partCond;  // PARTITION (p): over the columns of "vn$t"
        std::string partCheck; // the same over unqualified columns
    };
    // The WHERE of UPDATE and DELETE with the partition's rows alone.
    std::string targetWhere(Scope &sc, const Target &tg);

    // The table the statement changes, recorded in out.table.
    Target dmlTarget(Translation &out);

    // The target's rows as UPDATE, DELETE and MERGE name them.
    static STable targetRows(const Target &tg);

    Target dmlTarget(bool allowAlias);

    // The planner's view of the rows a DML statement changes: the target as
    // the one source of a block of its own.
    std::shared_ptr<PlanBlock> targetBlock(const Target &tg, Scope &sc);

    // WHERE of UPDATE and DELETE, recorded for the planner.
    std::string dmlWhereClause(Scope &sc, const std::string &table);

    std::string colName(const Target &tg, const ColDef &c);

    const ColDef &targetColumn(const Target &tg, const std::string &n, size_t at);

    // A column of the target, written `column` or `alias.column`.
    const ColDef &targetColumnRef(const Target &tg);

    void returning(Translation &out, Scope &sc);

    Translation insertStmt();

    Translation updateStmt();

    // INSERT and UPDATE of a table with LOB columns lock the rows they change
    // for the session's LOB writes: the result rows end in their numbers.
    void reportChangedRows(Translation &out, const TableDef &def);

    Translation mergeStmt();

    Translation deleteStmt();

    void expectEnd();
};

} // namespace vnsim
