#pragma once
// Oracle SQL text: the lexer, and the translator from Oracle's dialect to
// SQLite over the encodings of values.h.

#include "engine/engine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace vnsim {

// A statement keeps one per word and sign (two bytes of "1=1 AND 1=1"
// each), so the small members sit together after the text: 48 bytes.
struct Token {
    enum Kind : uint8_t { End, Ident, QIdent, String, Number, Bind, Op };
    std::string text; // Ident: upper case; QIdent: as written; String: content; Bind: name
    unsigned pos = 0;
    unsigned len = 0;
    Kind kind = End;
    bool national = false; // N'...'
};

// Token tests shared by the parsers: token i (the last one, End, past the
// end), a keyword, an operator, and taking the token at p when it passes.
inline const Token &tokenAt(const std::vector<Token> &t, size_t i)
{
    return t[i < t.size() ? i : t.size() - 1];
}
inline bool isKeyword(const Token &k, const char *w) { return k.kind == Token::Ident && k.text == w; }
inline bool isOperator(const Token &k, const char *o) { return k.kind == Token::Op && k.text == o; }
inline bool acceptIf(const std::vector<Token> &t, size_t &p, bool (*test)(const Token &, const char *),
                     const char *what)
{
    if (!test(tokenAt(t, p), what))
        return false;
    ++p;
    return true;
}

// The first token from `from` (before `to` and the End token) that
// stop(token, depth) accepts, depth being how many parentheses are open
// around the token (a closing one still counts its own); `to` or the End
// token's index when there is none.
template <typename Stop>
size_t scanTokens(const std::vector<Token> &t, size_t from, size_t to, Stop stop)
{
    int depth = 0;
    size_t i = from;
    for (; i < to && i < t.size() && t[i].kind != Token::End; ++i) {
        if (stop(t[i], depth))
            return i;
        if (isOperator(t[i], "("))
            ++depth;
        else if (isOperator(t[i], ")"))
            --depth;
    }
    return i;
}

// Moves p past one item of a list: to the first `,` or `)` outside
// parentheses, or to the end.
inline void skipListItem(const std::vector<Token> &t, size_t &p)
{
    p = scanTokens(t, p, t.size(), [](const Token &k, int depth) {
        return depth == 0 && (isOperator(k, ",") || isOperator(k, ")"));
    });
}

// Throws ORA-01756 (open quote), ORA-00911 (invalid character). qQuotes:
// the alternative quoting of 10g (q'[...]'); before it, q is a name.
std::vector<Token> lex(const std::string &sql, bool qQuotes = true);
// The statement type from the first words (SELECT, WITH, INSERT ...).
int statementType(const std::vector<Token> &tokens);
// Placeholder names in order of first appearance: the positions of a PL/SQL
// block, where a repeated name is one position.
std::vector<std::string> placeholderNames(const std::vector<Token> &tokens);
// Every placeholder in text order: the positions of a SQL statement, where
// each occurrence of a name is a position of its own.
std::vector<std::string> placeholderOccurrences(const std::vector<Token> &tokens);

inline bool isIntervalType(uint16_t t) { return t == type::IntervalYM || t == type::IntervalDS; }

std::string quoteIdent(const std::string &name);
// The store's (SQLite's) name of the object owner.name (a table, index or
// trigger): Oracle's exact name, kept apart from names that differ only in
// case. Every name the store gives an object of a schema comes from here;
// SQL builds it with vn_store_name(owner, name) (registerStoreName).
std::string storeName(const std::string &owner, const std::string &name);
// That store name quoted for SQLite's statements.
inline std::string sqliteName(const std::string &owner, const std::string &name)
{
    return quoteIdent(storeName(owner, name));
}
// The owner and name of a store name made by storeName.
std::pair<std::string, std::string> oracleName(const std::string &stored);
// Whether the store writes the name otherwise than Oracle does (it holds
// lower-case letters or ^), as databases before this encoding did not.
bool needsStoreEncoding(const std::string &name);
void registerStoreName(sqlite3 *db);
// SQL for the owner of the table an index of vn$objects (named `alias`, or
// unqualified when empty) is on: the index's own owner unless it was made
// on another schema's table.
inline std::string indexTableOwnerSql(const std::string &alias = "")
{
    const std::string a = alias.empty() ? "" : alias + ".";
    return "coalesce(json_extract(" + a + "attrs, '$.table_owner'), " + a + "owner)";
}

struct ColType {
    uint16_t type = type::Varchar2;
    uint32_t size = 4000;
    int16_t precision = 0;
    int8_t scale = 0;
    bool charUsed = false;
    uint32_t charLength = 0;
    // NVARCHAR2 and NCHAR: text of the national character set (AL16UTF16),
    // whose 4000 bytes hold 2000 characters.
    bool national = false;
};

struct ColDef {
    std::string name;
    ColType t;
    bool nullable = true;
    std::string defaultSql; // translated default expression, empty if none
    // A virtual column holds no value: defaultSql is its expression over the
    // table's stored columns, computed wherever the column is read.
    bool virt = false;
};

struct TableDef {
    std::string owner, name;
    std::string kind; // TABLE, VIEW
    int64_t objectId = 0;
    std::vector<ColDef> cols;
    std::string viewText; // Oracle text of a view's query
    // A dictionary view whose rows are written into its text when it is read
    // (sequences, sessions): a statement over it is translated at each run.
    bool liveRows = false;
    // The SQLite table holding the rows the session sees, when it is not the
    // table itself (a global temporary table's rows are the session's own).
    std::string storage;
    std::vector<std::string> viewColumns; // a view's column list, when it has one
    // A view a change to what it reads left INVALID: compiled again when a
    // statement next reads it.
    bool invalid = false;
    // The overflow segment of an index-organized table: its rows belong to
    // the table, so no statement may name it (ORA-25191).
    bool iotOverflow = false;
    // A table whose tablespace is offline: the error a read of its rows
    // fails with (ORA-00376 and the file's ORA-01110), else empty.
    std::string unreadable;
    // A table a recovery could not write its changes back to: the error
    // every statement on it fails with (reads as they read, through
    // unreadable; writes as they are parsed), else empty.
    std::string damaged;
    std::string sqlName() const { return quoteIdent(storeName(owner, name)); }
    std::string dataName() const { return storage.empty() ? storeName(owner, name) : storage; }
    std::string dataSql() const { return "\"" + dataName() + "\""; }
};

struct ObjectRef {
    std::string owner, name, type; // TABLE, VIEW, SEQUENCE, SYNONYM...
};

class Catalog {
public:
    virtual ~Catalog() = default;
    virtual std::string currentSchema() const = 0;
    virtual int version() const = 0;
    // schema empty: the current schema, then a public synonym. Synonyms are
    // followed. nullopt when nothing has the name.
    virtual std::optional<ObjectRef> resolve(const std::string &schema,
                                             const std::string &name) = 0;
    virtual std::optional<TableDef> table(const std::string &owner, const std::string &name) = 0;
    // resolve() with the rights and schema of `owner`: a view's names are
    // its owner's to see, whoever reads the view.
    virtual std::optional<ObjectRef> resolveAsOwner(const std::string &owner, const std::string &schema,
                                                    const std::string &name)
    {
        return resolve(schema.empty() ? owner : schema, name);
    }
    // ORA-01031 when the current user may see but not change the object
    // (verb INSERT, UPDATE or DELETE).
    virtual void checkDml(const ObjectRef &, const std::string &) {}
    // Whether the rights in force may call another schema's stored code
    // (procedure, function, package or type).
    virtual bool mayExecute(const ObjectRef &) { return true; }
    // An answer about the catalogue (what a name stands for, a unit's
    // status or text) kept while the catalogue stands: `look` runs again
    // only after DDL changed it. A catalogue that keeps nothing looks each
    // time.
    virtual std::string keptAnswer(const std::string &key, const std::function<std::string()> &look)
    {
        (void)key;
        return look();
    }
    // keptAnswer for a list of words (none of them holding a line feed).
    std::vector<std::string> keptWords(const std::string &key, const std::function<std::vector<std::string>()> &look)
    {
        const std::string joined = keptAnswer(key, [&] {
            std::string out;
            for (const std::string &word : look())
                out += word + '\n';
            return out;
        });
        std::vector<std::string> words;
        for (size_t at = 0, nl; (nl = joined.find('\n', at)) != std::string::npos; at = nl + 1)
            words.push_back(joined.substr(at, nl - at));
        return words;
    }
    // The key of an answer of that kind about a dotted name as `schema`
    // resolves it.
    static std::string answerKey(const char *kind, const std::string &schema, const std::vector<std::string> &name)
    {
        std::string key = std::string(kind) + '\n' + schema;
        for (const std::string &part : name)
            key += '\n' + part;
        return key;
    }
    // A stored function the user may call from SQL ([schema.][package.]name
    // as written, resolved from `schema`); nullopt when there is none.
    struct SqlFunction {
        std::string key;               // "OWNER.UNIT[.MEMBER]" for vn_call
        std::string owner, unit, type; // the unit it depends on
        ColType ret;
        bool deterministic = false;
    };
    virtual std::optional<SqlFunction> sqlFunction(const std::string &schema, const std::vector<std::string> &name)
    {
        (void)schema, (void)name;
        return std::nullopt;
    }
    // The rows of partition (or subpartition) `name` of table objectId as a
    // condition over its columns written by colRef; the ORA code when the
    // table is not partitioned (14501) or has no such partition (2149).
    virtual std::string partitionFilter(int64_t objectId, const std::string &name, bool sub,
                                        const std::function<std::string(const std::string &)> &colRef, int &error)
    {
        (void)objectId, (void)name, (void)sub, (void)colRef;
        error = 14501;
        return {};
    }
    // The rows of a table as this session reads them, when that is not the
    // table itself (empty): another transaction's uncommitted changes are
    // read as the rows were before them.
    virtual std::string rowSource(const TableDef &) { return {}; }
    // The rows of a DML statement's target (as "vn$t") it may change, when
    // the session does not see them all: a serializable transaction passes
    // over rows inserted after its snapshot. Empty: every row.
    virtual std::string targetRowsFilter(const TableDef &) { return {}; }
    // The rows a serializable transaction's snapshot has of the table that
    // another transaction changed or deleted since, as they were for the
    // snapshot: each of the table's columns by name, and "vn$rid". Empty:
    // none can be (not serializable).
    virtual std::string snapshotChangedRows(const TableDef &) { return {}; }
    // The schema names qualified by @link are read in: the user the link
    // connects as, on this same database. ORA-02019 when no link has the
    // name, ORA-12154 when no database answers to its service.
    virtual std::string linkSchema(const std::string &link)
    {
        (void)link;
        return {};
    }
    // Whether the view is WITH CHECK OPTION (rows it writes must be its own).
    virtual bool checkOptionView(const std::string &owner, const std::string &name)
    {
        (void)owner, (void)name;
        return false;
    }
    // Whether the view is WITH READ ONLY (DML through it fails).
    virtual bool readOnlyView(const std::string &owner, const std::string &name)
    {
        (void)owner, (void)name;
        return false;
    }
    // An INVALID view a statement has just read (its query translated or
    // failed): compiled again, as its owner, so that the dictionary holds
    // its status and dependencies as they now are. Nothing is reported:
    // where the compile cannot be written now, the view stays INVALID.
    virtual void compileInvalidView(const std::string &owner, const std::string &name)
    {
        (void)owner, (void)name;
    }
};

// What the planner needs of a statement, recorded while it is translated:
// its query blocks, their row sources and the conditions on them. Token
// ranges index the block's own tokens (a view's come from its text).
struct PlanBlock;

struct PlanSource {
    std::string owner, name;        // the table or view; both empty for an inline view
    std::string alias;
    bool view = false;              // a stored view, a WITH query or a dictionary view
    int64_t objectId = 0;
    int instance = 0;               // its place in the statement (OBJECT_INSTANCE)
    std::shared_ptr<PlanBlock> sub; // the query behind a view or inline view
    std::set<std::string> columns;  // columns the statement reads ("ROWID" too)
    bool outer = false;             // the optional side of an outer join
};

// A statement may hold a million: the members stand in order of size, so
// that none leaves padding after it.
struct PlanCondition {
    std::vector<int> sources;       // the block's sources it reads
    // A comparison of one source's key with what does not depend on that
    // source (a literal, a bind, an outer query's column, another source):
    std::string keyColumn;          // the key is a column ...
    size_t keyFrom = 0, keyTo = 0;  // ... or an expression (function-based keys)
    std::string op;                 // "=", "<", "<=", ">", ">=", "BETWEEN", "LIKE", "IN", "IS NULL"
    std::string otherColumn;        // an equality join: the other side's column
    size_t from = 0, to = 0;        // the whole condition
    int keySource = -1;
    int otherSource = -1;           // an equality join: the other side is a column
    int inCount = 0;                // values of an IN list
    bool prefixLike = false;        // LIKE with a fixed start: a range
    bool subquery = false;          // the condition runs a subquery
};

struct PlanBlock {
    enum Kind { Select, UnionAll, Union, Minus, Intersect };
    Kind kind = Select;
    std::vector<std::shared_ptr<PlanBlock>> branches; // set operators: the two operands
    std::shared_ptr<const std::vector<Token>> tokens;
    std::vector<PlanSource> sources;
    // WHERE and ON conditions; a WHERE condition that reads none of the
    // sources and runs no subquery only where the block is hierarchical
    std::vector<PlanCondition> where;
    std::vector<std::shared_ptr<PlanBlock>> filters; // subqueries of conditions
    std::vector<std::shared_ptr<PlanBlock>> scalars; // subqueries of the select list
    std::vector<std::pair<int, std::string>> groupKeys; // GROUP BY: a source's column, or -1 and ""
    // ORDER BY: per item a source's column and its direction, or -1 and ""
    // for an item an index cannot give (an expression, a position, an alias,
    // NULLS placed against the index's order).
    struct OrderKey {
        int source = -1;
        std::string column;
        bool desc = false;
    };
    std::vector<OrderKey> orderKeys;
    bool distinct = false, grouped = false, aggregate = false, analytic = false;
    bool having = false, ordered = false, forUpdate = false;
    bool rownum = false;        // ROWNUM is read
    // GROUP BY with ROLLUP, CUBE or GROUPING SETS: sorted, never hashed;
    // `rollup` when ROLLUP is the only extension used.
    bool groupingSets = false, rollup = false;
    bool stopkey = false;       // ROWNUM limits the rows
    int64_t stopkeyRows = -1;   // the limit when it is a literal
    bool hierarchical = false;
    std::vector<PlanCondition> startWith, connectBy;
};

// The translation of one query or DML statement.
struct Translation {
    std::string sql;                   // SQLite text; binds are ?N (N = placeholder occurrence + 1)
    std::string sql2;                  // MERGE: the INSERT part, run after `sql`
    // MERGE ... WHEN MATCHED: a query that finds a row when some target row
    // meets more than one source row, run before `sql` (ORA-30926).
    std::string stableCheck;
    std::vector<ColumnInfo> columns;   // select list (queries, RETURNING)
    // Select-list columns that are a table's columns as stored, of the type
    // `columns` gives (a compound query's are not).
    std::vector<bool> storedColumns;
    // For each of those, the table's object id and the column's name (0 and
    // empty for the others).
    std::vector<std::pair<int64_t, std::string>> storedSources;
    // Select-list columns whose type is known, not guessed (a guess is
    // described as VARCHAR2(4000)).
    std::vector<bool> typedColumns;
    std::vector<int> intoBinds;        // RETURNING ... INTO / SELECT INTO targets
    bool forUpdate = false;
    bool nowait = false;
    int waitSeconds = -1;              // FOR UPDATE WAIT n
    bool skipLocked = false;           // FOR UPDATE SKIP LOCKED
    // FOR UPDATE: the tables whose row numbers end each result row, after
    // the LOB sources' (table "OWNER.NAME", object id).
    std::vector<std::pair<std::string, int64_t>> lockSources;
    bool isDml = false;
    bool isInsertValues = false;
    // INSERT ... VALUES: `sql` with the values that are binds written as
    // they are, and each such bind's column type (vn_col's spec text, by
    // bind position; empty for the other positions). A row whose binds all
    // fit their columns as they stand (storedAsIs) may run it instead.
    std::string directSql;
    std::vector<std::string> directSpecs;
    // When every value of such an INSERT is a bind: each value's bind
    // number, the text after them in the parentheses (the defaulted
    // columns) and where " VALUES (" starts in directSql, so that several
    // rows can go in by one statement. Empty otherwise.
    std::vector<int> directBinds;
    std::string directRest;
    size_t directValues = 0;
    std::string table;                 // DML target's rows: its TableDef::dataName()
    std::string target;                // DML target "OWNER.NAME"
    // UPDATE and DELETE: " WHERE ..." over the target's rows as "vn$t" (or
    // empty), which also picks rows from their committed versions.
    std::string targetWhere;
    // MERGE in a serializable transaction: a query that finds a row when a
    // source row matches a row the snapshot has but another transaction
    // has changed since (ORA-08177, as for UPDATE).
    std::string mergeChangedProbe;
    // INSERT INTO t PARTITION (p): the condition every new row must meet
    // (ORA-14401), over the target's unqualified columns; through a view
    // WITH CHECK OPTION, the view's (ORA-01402).
    std::string partitionCheck;
    int partitionCheckError = 14401;
    // INSERT / UPDATE of a table with LOB columns: each result row ends in
    // the changed row's number, so that the session may write its LOBs.
    bool lockedRowLast = false;
    // INSERT / UPDATE ... RETURNING: each result row ends (before the LOB
    // row number above) in the changed row's number, and returningSelect
    // reads the RETURNING values of row ?1 again, for the values BEFORE row
    // triggers gave the row after SQLite had returned the statement's.
    bool returnsRid = false;
    std::string returningSelect;
    // It reads a view whose rows are made when it is translated.
    bool liveRows = false;
    // Select-list columns that are LOB columns of a table: their row number
    // is the extra result column columns.size() + index.
    struct LobSource {
        size_t column = 0;
        std::string table, columnName;
        LobKind kind = LobKind::Clob;
    };
    std::vector<LobSource> lobs;
    // Select-list columns that are CURSOR expressions: the column carries the
    // nested query's rows for the current row (see cursorexpr.h).
    struct CursorSource {
        size_t column = 0;
        std::vector<ColumnInfo> columns;   // the nested query's select list
        std::vector<CursorSource> nested;  // its own CURSOR columns
    };
    std::vector<CursorSource> cursors;
    // For the planner: the query (of a SELECT, INSERT ... SELECT, CREATE
    // TABLE ... AS SELECT; MERGE's source joined with its target) and, for
    // UPDATE and DELETE, the target's rows with the WHERE conditions.
    std::shared_ptr<PlanBlock> plan;
};

// A view the calling thread is inside of, for the guard's life: one being
// expanded into a statement, or one a CREATE VIEW or a compile is defining.
// A view met again inside itself, however it was reached (through other
// views, through synonyms), is circular: ORA-01731, where expanding it again
// would recurse without end.
// DML written again over a view's table keeps a chain of its own: the
// statement may well query the view it changes.
class ViewInUse {
public:
    enum class Chain { Query, Dml };
    // Refuses (ORA-01731) a view the thread is already inside of.
    ViewInUse(const std::string &owner, const std::string &name, Chain chain = Chain::Query);
    ~ViewInUse();
    ViewInUse(const ViewInUse &) = delete;
    ViewInUse &operator=(const ViewInUse &) = delete;
    static bool inside(const std::string &owner, const std::string &name, Chain chain = Chain::Query);

    // A statement of its own run meanwhile (a unit or a view compiled at its
    // first use) starts outside every view, for the guard's life.
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside &) = delete;
        Aside &operator=(const Aside &) = delete;

    private:
        std::vector<std::pair<std::string, std::string>> queried_, changed_;
    };

private:
    Chain chain_;
};

// A built-in function of Oracle's SQL as the translator writes its call.
struct SqlBuiltin {
    const char *sql; // vn_ name, or special
    int minArgs, maxArgs;
    int ret; // 0 number, 1 varchar, 2 date, 3 first arg, 4 raw, 5 second arg,
             // 6 BINARY_FLOAT, 7 BINARY_DOUBLE, 8 TIMESTAMP WITH TIME ZONE,
             // 9 TIMESTAMP, 10 NUMBER or, for a binary argument,
             // BINARY_DOUBLE (SQRT: the argument's binary type)
};
// The built-in function of that (upper-case) name; null for a name the
// translator takes for a stored function or handles apart.
const SqlBuiltin *sqlBuiltin(const std::string &name);

class Translator {
public:
    Translator(Catalog &catalog, const std::vector<Token> &tokens, const std::string &text);
    // Tokens the plans of its translations may share instead of copying
    // them: a statement's, which a plan may outlive.
    Translator(Catalog &catalog, std::shared_ptr<const std::vector<Token>> tokens, const std::string &text);
    // A query (SELECT / WITH) from token `start`; the whole rest must be used.
    Translation query(size_t start = 0);
    Translation insert(size_t start = 0);
    Translation update(size_t start = 0);
    Translation del(size_t start = 0);
    Translation merge(size_t start = 0);
    // A standalone expression in the current schema's scope (defaults,
    // check constraints of `table`).
    std::string expression(size_t &pos, const TableDef *table, ColType *t = nullptr);
    std::map<std::string, int> &placeholders() { return placeholders_; }
    // A client's SQL statement: a concatenation of character values longer
    // than 4000 bytes fails ORA-01489 (PL/SQL's expressions, which the
    // blocks evaluate through SQL, hold up to 32767).
    bool sqlTextLimits = false;

    // Token access for the DDL parsers.
    const std::vector<Token> &tokens() const { return toks_; }
    [[noreturn]] void fail(int code, size_t at, const std::vector<std::string> &args = {});

    struct Impl;

private:
    Translation statement(size_t start, const std::function<Translation(Impl &)> &body);
    // INSERT, UPDATE or DELETE (from token `start`) of a view over one
    // table, translated as the same statement over the table; nullopt when
    // the target is no view that takes DML.
    std::optional<Translation> throughView(size_t start);

    Catalog &cat_;
    std::shared_ptr<const std::vector<Token>> shared_; // null: toks_ is the caller's alone
    const std::vector<Token> &toks_;
    const std::string &text_;
    std::map<std::string, int> placeholders_;
    // A statement written over a view's table: the user's rights were
    // checked on the view; the table is the view owner's to name and change.
    std::string viewOwner_;
};

// A member of UTL_RAW as a SQL function: its vn_ name, how many arguments
// it takes and its result type; nullopt for a name the package lacks.
struct UtlRawMember {
    std::string sqlName;
    int minArgs, maxArgs;
    uint16_t ret;
};
std::optional<UtlRawMember> utlRawMember(const std::string &name);

std::string quoteIdent(const std::string &name);
std::string sqlString(const std::string &s);
// A JSON string of the text (for json() and json_each()).
std::string jsonString(const std::string &text);
// SQL conditions joined by op (AND, OR) as a balanced tree of parenthesised
// pairs: SQLite's parser and the walks over its trees recurse as deep as the
// tree, which a chain of thousands of terms makes as deep as it is long
// (beyond SQLite's limit of 1000). One term stands as it is; none is "1".
// Terms of AND that are "1" (true) are left out. The terms may be named
// where they stand, which a list of a million spares copying.
std::string joinBalanced(const std::vector<std::string> &terms, const char *op);
std::string joinBalanced(std::vector<const std::string *> terms, const char *op);

// The operators of a chain folded left to right (foldChain, vn_fold): one
// character per operator, after the term it follows.
namespace foldop {
constexpr char add = '+', subtract = '-', multiply = '*', divide = '/';
constexpr char concat = '|';        // vn_concat
constexpr char concatLimited = '!'; // vn_concat_sql: 4000 bytes unless a LOB takes part
constexpr char concatNational = '~'; // vn_nconcat_sql: 4000 bytes of AL16UTF16 unless a LOB takes part
} // namespace foldop

// terms[0] ops[0] terms[1] ops[1] ... evaluated left to right, each step as
// its binary function (vn_add ...) answers it. Two terms are that function's
// call; more are one call over all of them (or, past what one call takes,
// over lists of them built a hundred at a time), so that a chain of any
// length nests a few levels deep in SQLite's parser and expression tree.
std::string foldChain(const std::string &ops, const std::vector<std::string> &terms);

// "NUMBER(10,2)", "VARCHAR2(20 CHAR)" ... to a column type; throws ORA-00902.
ColType parseTypeName(const std::vector<Token> &t, size_t &pos, std::string *display = nullptr);
std::string typeSpec(const ColType &t, const std::string &qualifiedName);

} // namespace vnsim
