#pragma once
// What the files of stored code share: the compile check (Checker, in
// storedcode_check.cpp), the DDL that stores, compiles and drops units
// (CodeDdl, in storedcode_ddl.cpp) and their helpers.
#include "engine/plsql/storedcode.h"
#include "engine/plsql/javaclasses.h"

#include <cctype>

#include "engine/types/datetime.h"
#include "engine/instance/instance.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace vnsim {

inline namespace stored_code {

inline std::atomic<uint64_t> compiledUnitCount{0};
inline std::atomic<uint64_t> compiledBlockCount{0};

inline const char *kCatalogue = R"(
    CREATE TABLE IF NOT EXISTS "vn$status"(object_id INTEGER PRIMARY KEY, status TEXT,
        last_ddl TEXT, spec_time TEXT, spec_sig TEXT);
    CREATE TABLE IF NOT EXISTS "vn$source"(owner TEXT, name TEXT, type TEXT, line INTEGER,
        text TEXT);
    CREATE INDEX IF NOT EXISTS "vn$source_i" ON "vn$source"(owner, name, type);
    CREATE TABLE IF NOT EXISTS "vn$errors"(owner TEXT, name TEXT, type TEXT, sequence INTEGER,
        line INTEGER, position INTEGER, text TEXT, attribute TEXT, message_number INTEGER);
    CREATE TABLE IF NOT EXISTS "vn$arguments"(owner TEXT, package_name TEXT, object_name TEXT,
        object_id INTEGER, overload TEXT, subprogram_id INTEGER, argument_name TEXT,
        position INTEGER, sequence INTEGER, data_level INTEGER, data_type TEXT,
        default_value TEXT, in_out TEXT, data_length INTEGER, data_precision INTEGER,
        data_scale INTEGER, type_owner TEXT, type_name TEXT, type_subname TEXT,
        char_used TEXT, pls_type TEXT);
    CREATE TABLE IF NOT EXISTS "vn$dependencies"(owner TEXT, name TEXT, type TEXT,
        referenced_owner TEXT, referenced_name TEXT, referenced_type TEXT, ref_sig TEXT);
    CREATE TABLE IF NOT EXISTS "vn$procedures"(owner TEXT, object_name TEXT,
        procedure_name TEXT, object_id INTEGER, object_type TEXT, subprogram_id INTEGER,
        overload TEXT, pipelined TEXT, deterministic TEXT, authid TEXT);
    CREATE TABLE IF NOT EXISTS "vn$triggers"(owner TEXT, trigger_name TEXT, trigger_type TEXT,
        triggering_event TEXT, table_owner TEXT, base_object_type TEXT, table_name TEXT,
        column_name TEXT, referencing_names TEXT, when_clause TEXT, status TEXT,
        description TEXT, action_type TEXT, trigger_body TEXT);
    CREATE TABLE IF NOT EXISTS "vn$coll_types"(owner TEXT, type_name TEXT, coll_type TEXT,
        upper_bound INTEGER, elem_type_owner TEXT, elem_type_name TEXT, length INTEGER,
        precision INTEGER, scale INTEGER, char_used TEXT);
    CREATE TABLE IF NOT EXISTS "vn$trigger_cols"(trigger_owner TEXT, trigger_name TEXT,
        table_owner TEXT, table_name TEXT, column_name TEXT, column_list TEXT, column_usage TEXT);
)";

// The signature of a referenced object: it changes whenever a dependant must
// be compiled again (dropped and re-created, columns changed, view text or
// synonym target changed, code header changed).
inline const char *kSignature =
    "(SELECT o.object_id || '|' || coalesce(o.view_text, '') || '|' || coalesce(o.target_owner, '') || "
    "'.' || coalesce(o.target_name, '') || '|' || coalesce((SELECT group_concat(x, ',') FROM (SELECT "
    "c.name || ':' || c.type || ':' || c.size || ':' || c.prec || ':' || c.scale || ':' || c.nullable "
    "AS x FROM \"vn$columns\" c WHERE c.owner = o.owner AND c.table_name = o.name ORDER BY "
    "c.column_id)), '') || '|' || coalesce((SELECT s.spec_sig FROM \"vn$status\" s WHERE "
    "s.object_id = o.object_id), '') FROM \"vn$objects\" o WHERE o.owner = %O AND o.name = %N AND "
    "o.type = %T)";

// The kinds of object that share one namespace in a schema with tables: a
// name found among them is not looked for among the public synonyms.
inline const char *kSchemaNamespace =
    "('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE', 'MATERIALIZED VIEW')";

inline std::string signatureSql(const std::string &o, const std::string &n, const std::string &t)
{
    std::string s = kSignature;
    for (auto [k, v] : {std::pair<std::string, std::string>{"%O", o}, {"%N", n}, {"%T", t}}) {
        size_t at = s.find(k);
        s.replace(at, 2, v);
    }
    return s;
}

inline std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' ||
                          s.back() == '\t'))
        s.pop_back();
    return s;
}

inline bool isCodeKind(const std::string &k)
{
    return k == "PROCEDURE" || k == "FUNCTION" || k == "PACKAGE" || k == "PACKAGE BODY" ||
           k == "TYPE" || k == "TYPE BODY" || k == "TRIGGER" || k == "JAVA SOURCE";
}

// Words of the statement's head, upper case, without comments, up to n words.
inline std::vector<std::string> headWords(const std::string &text, size_t n)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size() && out.size() < n) {
        char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t e = text.find("*/", i + 2);
            i = e == std::string::npos ? text.size() : e + 2;
        } else if (isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#') {
            size_t s = i;
            while (i < text.size() && (isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                                       text[i] == '$' || text[i] == '#'))
                ++i;
            out.push_back(upperAscii(text.substr(s, i - s)));
        } else if (c == '"') {
            size_t e = text.find('"', i + 1);
            out.push_back(text.substr(i + 1, (e == std::string::npos ? text.size() : e) - i - 1));
            i = e == std::string::npos ? text.size() : e + 1;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

inline OraError notExists(const std::string &owner, const std::string &name, bool trigger)
{
    if (trigger)
        return OraError(4080, "ORA-04080: trigger '" + name + "' does not exist");
    return OraError(4043, "ORA-04043: object " + owner + "." + name + " does not exist");
}

struct CompileError {
    unsigned line = 0, position = 0;
    std::string text;
    int order = 1; // companion rows (0) come first at one position
    bool operator<(const CompileError &o) const
    {
        if (line != o.line)
            return line < o.line;
        if (position != o.position)
            return position < o.position;
        return order < o.order;
    }
};

struct Param {
    std::string name, mode = "IN", type, typeText, defaultValue;
};

struct Subprogram {
    std::string name;
    bool function = false;
    std::string returnType;
    std::vector<Param> params;
    bool hasBody = false;
};

// ---- names the checker knows without declarations

inline const std::set<std::string> &builtinFunctions()
{
    static const std::set<std::string> f = {
        "ABS", "ACOS", "ADD_MONTHS", "ASCII", "ASIN", "ATAN", "ATAN2", "AVG", "BITAND", "CAST",
        "CEIL", "CHR", "COALESCE", "CONCAT", "COS", "COUNT", "DECODE", "DUMP", "EXP", "EXTRACT",
        "FLOOR", "GREATEST", "HEXTORAW", "INITCAP", "INSTR", "INSTRB", "LAST_DAY", "LEAST",
        "LENGTH", "LENGTHB", "LN", "LOG", "LOWER", "LPAD", "LTRIM", "MAX", "MIN", "MOD",
        "MONTHS_BETWEEN", "NEXT_DAY", "NULLIF", "NVL", "NVL2", "POWER", "RAWTOHEX", "REPLACE",
        "ROUND", "RPAD", "RTRIM", "SIGN", "SIN", "SQRT", "SUBSTR", "SUBSTRB", "SUM", "TAN",
        "TO_CHAR", "TO_DATE", "TO_NUMBER", "TO_TIMESTAMP", "TO_CLOB", "TRANSLATE", "TRIM", "TRUNC",
        "UPPER", "VSIZE", "SQLCODE", "SQLERRM", "RAISE_APPLICATION_ERROR", "SYS_CONTEXT",
        "USERENV", "UID", "USER", "SYSDATE", "SYSTIMESTAMP", "CURRENT_DATE", "LOCALTIMESTAMP",
        "CURRENT_TIMESTAMP", "ROWNUM", "LEVEL", "TRUE", "FALSE", "NULL", "REGEXP_LIKE",
        "REGEXP_SUBSTR", "REGEXP_REPLACE", "REGEXP_INSTR", "EMPTY_CLOB", "EMPTY_BLOB",
        "SYS_GUID", "NUMTODSINTERVAL", "NUMTOYMINTERVAL", "TO_MULTI_BYTE", "TO_SINGLE_BYTE",
        "LNNVL", "ROWIDTOCHAR", "CHARTOROWID", "SOUNDEX", "INSERTING", "UPDATING", "DELETING"};
    return f;
}

// The exceptions STANDARD declares.
inline const std::set<std::string> &predefinedExceptions()
{
    static const std::set<std::string> e = {
        "NO_DATA_FOUND", "TOO_MANY_ROWS", "DUP_VAL_ON_INDEX", "ZERO_DIVIDE", "VALUE_ERROR", "INVALID_NUMBER",
        "INVALID_CURSOR", "CURSOR_ALREADY_OPEN", "LOGIN_DENIED", "NOT_LOGGED_ON", "PROGRAM_ERROR", "STORAGE_ERROR",
        "TIMEOUT_ON_RESOURCE", "ROWTYPE_MISMATCH", "COLLECTION_IS_NULL", "SUBSCRIPT_BEYOND_COUNT",
        "SUBSCRIPT_OUTSIDE_LIMIT", "SYS_INVALID_ROWID", "ACCESS_INTO_NULL", "CASE_NOT_FOUND", "SELF_IS_NULL"};
    return e;
}

inline const std::set<std::string> &expressionWords()
{
    static const std::set<std::string> w = {
        "AND", "OR", "NOT", "IS", "NULL", "LIKE", "IN", "BETWEEN", "CASE", "WHEN", "THEN",
        "ELSE", "END", "ESCAPE", "TRUE", "FALSE", "EXISTS", "MOD", "PRIOR", "DISTINCT", "ALL",
        "ANY", "SOME", "AS", "DATE", "TIMESTAMP", "INTERVAL", "DAY", "MONTH", "YEAR", "HOUR",
        "MINUTE", "SECOND", "TO", "FROM", "FOUND", "NOTFOUND", "ROWCOUNT", "ISOPEN", "SQL",
        "COUNT", "FIRST", "LAST", "NEXT", "EXISTS", "DELETE", "MULTISET", "MEMBER", "OF", "SUBMULTISET",
        "UNION", "INTERSECT", "EXCEPT", "EMPTY", "NAN", "INFINITE",
        // TRIM's, and AT TIME ZONE's
        "LEADING", "TRAILING", "BOTH", "AT", "TIME", "ZONE", "LOCAL",
        // clause words of FETCH, EXECUTE IMMEDIATE and RETURNING
        "INTO", "BULK", "COLLECT", "LIMIT", "USING", "OUT", "RETURNING"};
    return w;
}

inline const std::set<std::string> &scalarTypes()
{
    static const std::set<std::string> t = {
        "NUMBER", "INTEGER", "INT", "SMALLINT", "DECIMAL", "DEC", "NUMERIC", "FLOAT", "REAL",
        "DOUBLE", "BINARY_INTEGER", "PLS_INTEGER", "NATURAL", "NATURALN", "POSITIVE",
        "POSITIVEN", "SIGNTYPE", "SIMPLE_INTEGER", "BINARY_FLOAT", "BINARY_DOUBLE", "VARCHAR2",
        "VARCHAR", "CHAR", "CHARACTER", "NCHAR", "NVARCHAR2", "STRING", "LONG", "RAW", "DATE",
        "TIMESTAMP", "INTERVAL", "BOOLEAN", "CLOB", "NCLOB", "BLOB", "BFILE", "ROWID", "UROWID",
        "SYS_REFCURSOR", "XMLTYPE", "ANYDATA"};
    return t;
}

inline bool systemPackage(const std::string &n)
{
    return n.rfind("DBMS_", 0) == 0 || n.rfind("UTL_", 0) == 0 || n == "STANDARD" || n == "SYS" ||
           n == "OWA_UTIL" || n == "HTP" || n == "HTF";
}

// Type names as ALL_ARGUMENTS writes them.
inline std::string argumentDataType(const std::string &t)
{
    if (t == "INTEGER" || t == "INT" || t == "SMALLINT" || t == "DECIMAL" || t == "DEC" ||
        t == "NUMERIC" || t == "NUMBER")
        return "NUMBER";
    if (t == "BOOLEAN")
        return "PL/SQL BOOLEAN";
    if (t == "PLS_INTEGER" || t == "BINARY_INTEGER" || t == "NATURAL" || t == "POSITIVE" ||
        t == "NATURALN" || t == "POSITIVEN" || t == "SIGNTYPE" || t == "SIMPLE_INTEGER")
        return "BINARY_INTEGER";
    if (t == "VARCHAR" || t == "STRING")
        return "VARCHAR2";
    if (t == "SYS_REFCURSOR")
        return "REF CURSOR";
    if (t == "CHARACTER")
        return "CHAR";
    return t;
}

// ---- the compile check

class Checker {
public:
    Checker(Db db, Catalog &cat, std::string owner, const std::string &text,
            const std::vector<Token> &t);

    struct Sym {
        std::string kind; // VAR, RECORD, CURSOR, TYPE, EXCEPTION, PROC, FUNC
        // A subprogram the unit declares: each of its headings (a forward
        // declaration and its body give one each).
        std::vector<Subprogram> subs;
        // A record (variable or type) or a cursor: how many fields its rows
        // have, when that is known; -1 otherwise.
        int fields = -1;
        // A constant, an IN parameter or a loop's index: no assignment's
        // target.
        bool readOnly = false;
    };

    std::vector<CompileError> errors;
    std::set<std::tuple<std::string, std::string, std::string>> deps;
    std::vector<Subprogram> subprograms; // in order of declaration (spec or unit)
    std::map<std::string, Sym> members;  // package-level names (spec)
    bool syntaxFailed = false;
    size_t p = 0;
    // Binds may stand where a name does: :NEW and :OLD in a trigger's body,
    // the caller's binds in an anonymous block.
    bool takesBinds = false;
    // Compiles an invalid unit this one uses (Oracle's automatic recompilation).
    std::function<bool(const std::string &, const std::string &, const std::string &)> recompile;
    // Names declared by the package header (bodies see them).
    std::map<std::string, Sym> outer;

    struct Syntax {};

    const Token &cur() const { return tokenAt(t_, p); }
    const Token &at(size_t i) const { return tokenAt(t_, i); }
    bool isKw(const char *w, size_t k = 0) const { return isKeyword(at(p + k), w); }
    bool isOp(const char *o, size_t k = 0) const { return isOperator(at(p + k), o); }
    bool acceptKw(const char *w) { return acceptIf(t_, p, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t_, p, isOperator, o); }
    unsigned lineOf(unsigned pos) const;
    unsigned columnOf(unsigned pos) const;
    void error(size_t tok, const std::string &msg, int order = 1);
    [[noreturn]] void syntax(const std::string &expecting);
    void expectKw(const char *w);
    void expectOp(const char *o);
    std::string ident();

    // ---- scopes
    std::vector<std::map<std::string, Sym>> scopes;
    const Sym *find(const std::string &n) const;
    void declare(const std::string &n, const std::string &kind);

    // A schema object of a code kind (or a sequence / table) by name, through
    // its synonyms: the object it names (owner, name, type). The unit
    // depends on the object and on each synonym on the way.
    std::optional<ObjectRef> codeObject(const std::string &schema, const std::string &n);
    // Whether the rights in force may use another schema's object: see a
    // table, view or sequence, execute stored code.
    bool usable(const ObjectRef &o);
    // The unit's AUTHID: DEFINER, or CURRENT_USER.
    std::string authid = "DEFINER";
    // LOCK TABLE up to the statement's end: the tables it names must be there.
    void lockTable(size_t end);
    // Notes the synonyms a name goes through to its object, from `schema`
    // or, without one, as the unit's owner finds names: the owner's own
    // objects, then the public synonyms. False when no object there has the
    // name.
    bool noteSynonyms(const std::string &schema, const std::string &n);
    std::string statusOf(const std::string &o, const std::string &n, const std::string &type);
    std::set<std::string> packageMembers(const std::string &o, const std::string &n);
    void invalidUse(size_t tok, const std::string &o, const std::string &n);

    // Checks a dotted name used at token i (expression or call); returns the
    // token after the name.
    size_t checkName(size_t i, bool call);

    // Whether SQL takes the name at token i, with its arguments if it has
    // some, as a function (or a pseudocolumn) of its own: PL/SQL's
    // expressions take what SQL's do.
    bool sqlKnows(size_t i);

    // Names in an expression [from, to).
    void expression(size_t from, size_t to);
    // PLS-00103 where tokens [from, to) break an expression's grammar (or,
    // pathOnly, a name's with its fields, calls and subscripts); closer: what
    // may stand at `to`.
    void grammar(size_t from, size_t to, const char *closer, bool pathOnly = false);
    // The ')' closing the '(' at token open.
    size_t closingOf(size_t open) const;
    // A FOR or FORALL's range: lo .. hi, or a cursor with its arguments.
    void bounds(size_t from, size_t to, const char *closer);

    size_t endOfStatement();
    // Tokens up to a keyword at depth 0 (or the statement end).
    size_t scanTo(const char *stop);

    // ---- embedded SQL through the translator

    class Recording : public Catalog {
    public:
        Recording(Catalog &in, Checker &c) : in_(in), c_(c) {}
        std::string currentSchema() const override { return c_.owner_; }
        int version() const override { return in_.version(); }
        std::optional<ObjectRef> resolve(const std::string &schema, const std::string &name) override
        {
            // Another user's unit (CREATE ANY PROCEDURE) is compiled as its
            // owner: names resolve in the owner's schema and only what the
            // owner may see is there.
            std::optional<ObjectRef> r;
            if (c_.owner_ == in_.currentSchema()) {
                r = in_.resolve(schema, name);
            } else if (!schema.empty()) {
                r = in_.resolveAsOwner(c_.owner_, schema, name);
            } else {
                r = in_.resolveAsOwner(c_.owner_, c_.owner_, name);
                if (!r)
                    r = in_.resolveAsOwner(c_.owner_, "PUBLIC", name);
            }
            if (r) {
                c_.noteSynonyms(schema, name);
                if (r->owner != "SYS")
                    c_.deps.insert({r->owner, r->name, r->type});
            }
            return r;
        }
        std::optional<TableDef> table(const std::string &owner, const std::string &name) override
        {
            return in_.table(owner, name);
        }
        std::optional<SqlFunction> sqlFunction(const std::string &schema, const std::vector<std::string> &name) override
        {
            auto f = in_.sqlFunction(schema, name);
            if (f) {
                c_.deps.insert({f->owner, f->unit, f->type});
                // [schema.]unit[.member] or package.member: the synonym, if
                // any, stands for the unit or the package.
                if (name.size() == 1)
                    c_.noteSynonyms("", name[0]);
                else if (!(name.size() == 2 && c_.noteSynonyms("", name[0])))
                    c_.noteSynonyms(name[0], name[1]);
            }
            return f;
        }
        void compileInvalidView(const std::string &owner, const std::string &name) override
        {
            in_.compileInvalidView(owner, name);
        }
        bool mayExecute(const ObjectRef &o) override { return in_.mayExecute(o); }

    private:
        Catalog &in_;
        Checker &c_;
    };

    // Checks the statement; a query's columns (-1: not a query, or it does
    // not translate).
    int sqlStatement(size_t from, size_t to);
    // How many columns the table or view named at token i ([schema.]name)
    // has; -1 when it names none.
    int columnsOf(size_t i);
    // How many fields a record variable of the type `type` (as typeRef
    // gives it, from token typeAt) has; -1 when not known.
    int recordFields(const std::string &type, size_t typeAt);
    // INSERT ... VALUES r or UPDATE ... SET ROW = r of the statement at
    // `from`, the record r at token `recordAt`: ORA-00947 or ORA-00913 when
    // its fields and the table's columns differ in number.
    void recordShape(size_t from, size_t recordAt);
    bool codeObjectIsCode(const std::string &n);
    // Whether schema.n is a package, or a synonym (through others) for one;
    // it is then recorded as a dependency, with the synonyms on the way.
    bool schemaPackage(const std::string &schema, const std::string &n);

    // ---- declarations

    // A type reference at p; declares nothing. Reports an unknown type.
    std::string typeRef();

    std::vector<Param> params();

    // PROCEDURE/FUNCTION heading at p (the keyword already read).
    Subprogram heading(bool function);

    // Declarations until BEGIN/END (or a stop). Subprogram bodies are checked.
    void declarations(bool spec);

    void subprogramBody(const Subprogram &s);

    // BEGIN stmts [EXCEPTION handlers] END [name] ;
    void blockBody();

    void statements(const std::vector<const char *> &stops);

    void loopBody();

    void statement();

    // The call of the name at tokens [nameAt, after), its arguments in the
    // parentheses at `after` if any, as a statement or in an expression:
    // PLS-00312 for a position after a name; for a subprogram the unit
    // declares, a stored or a supplied one, PLS-00306 when no overload
    // takes the arguments by their number and names; for one the unit
    // declares, PLS-00221 or PLS-00222 when it is called as what it is
    // not and PLS-00363 for an OUT argument that is no variable.
    void call(size_t nameAt, size_t after, bool statement);
    // The arguments in the parentheses at `open`: each one's name, empty
    // for one given by position; nullopt (PLS-00312 reported) for a
    // position after a name.
    std::optional<std::vector<std::string>> argumentNames(size_t open);
    // The argument spans in the parentheses at `open`.
    std::vector<std::pair<size_t, size_t>> argumentSpans(size_t open) const;
    // A subprogram the unit declares called with names `given`.
    void localCall(size_t nameAt, size_t after, bool statement, const Sym &sym,
                   const std::vector<std::string> &given);
    // PLS-00363 when the assignment's target, tokens [from, to), is a
    // constant, an IN parameter or a loop's index.
    void readOnlyTarget(size_t from, size_t to);
    // PLS-00306 for a call of a stored procedure or function whose
    // arguments (`given`, their names) fit none of its overloads.
    void checkArity(size_t nameAt, size_t after, const std::vector<std::string> &given);
    // A call of a supplied subprogram (or RAISE_APPLICATION_ERROR) at
    // nameAt whose arguments, some named, fit none of its overloads:
    // PLS-00306. `after` is the token after its name.
    void suppliedCall(size_t nameAt, size_t after, const std::vector<std::string> &given);

    size_t stmtStart_ = 0;

private:
    Db db_;
    Catalog &cat_;
    std::string owner_;
    const std::string &text_;
    const std::vector<Token> &t_;
};

// Only what the unit names itself: a view's own references come along when
// the translator expands it, and are the view's dependencies, not the unit's.
inline void keepDirect(Db &d, std::set<std::tuple<std::string, std::string, std::string>> &deps)
{
    std::set<std::tuple<std::string, std::string, std::string>> inner;
    for (auto &[o, n, t] : deps)
        if (t == "VIEW")
            for (auto &r : d.rows("SELECT referenced_owner, referenced_name, referenced_type FROM \"vn$dependencies\" "
                                  "WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'",
                                  {o, n}))
                inner.insert({r[0], r[1], r[2]});
    for (auto &i : inner)
        deps.erase(i);
}

// ---- the DDL

struct Unit {
    std::string owner, name, type;
    std::string source; // from the kind word on
    int64_t objectId = 0;
};

class CodeDdl {
public:
    CodeDdl(CodeHost &h) : h_(h), db_(h.codeDb()) {}

    void run(const std::string &text);

private:
    CodeHost &h_;
    Db db_;
    bool javaCompile_ = true;
    bool debugCompile_ = false; // ALTER ... COMPILE DEBUG: the unit it names keeps debug information
    // The units this compile has visited: true while one is being compiled
    // (a unit that uses it back takes it as it will be) or when it compiled
    // clean. Mutually dependent units are compiled once each, not once per
    // path between them.
    std::map<std::tuple<std::string, std::string, std::string>, bool> visited_;

    std::string user() { return h_.codeUser(); }

    // A unit this compile uses, compiled first when invalid: true when it is
    // usable.
    bool compileUsed(const std::string &owner, const std::string &name, const std::string &type, int depth);

    void requireCreate(const std::string &owner, const std::string &kind);

    // Token index of the kind word after CREATE [OR REPLACE] [AND COMPILE] ...
    static size_t kindToken(const std::vector<Token> &t);

    void create(const std::string &textIn, bool replace);

    void store(Unit &u, bool replace, const std::vector<Token> &);

    // Deletes what a compile derives (and the source when `source`).
    void clear(const Unit &u, bool source);

public:
    // Compiles the stored source; true when clean. Inside a DDL transaction.
    bool compileUnit(Unit &u, int depth);

private:
    void check(Unit &u, std::vector<CompileError> &errs,
               std::set<std::tuple<std::string, std::string, std::string>> &deps, int depth);

    static void skipName(Checker &c);
    static void trailing(Checker &c);

    void saveArguments(const Unit &u, const std::vector<Subprogram> &subs, const std::string &pkg);
    // The subprograms a compiled package header declares, as saveArguments
    // kept them: each heading's kind and its parameters' names, modes and
    // whether they have a default.
    std::vector<Subprogram> headerSubprograms(const std::string &owner, const std::string &package);
    // The fields of a [schema.]table%ROWTYPE type as seen from `schema`:
    // name, data type, length, precision, scale and CHAR_USED of each
    // column; none for another type or a table not found.
    std::vector<std::vector<std::string>> rowtypeColumns(const std::string &schema, const std::string &type);

    void trigger(const Unit &u, Checker &c);
    // A schema-level VARRAY or TABLE type: its ALL_COLL_TYPES row. c stands
    // after the type's name.
    void collectionType(const Unit &u, Checker &c);
    void objectAttributes(const Unit &u, Checker &c);
    // ALL_TRIGGER_COLS' rows: the UPDATE OF columns and those the WHEN
    // condition (tokens [whenFrom, whenTo)) and the body (from bodyAt) use.
    void triggerColumns(const Unit &u, const std::string &towner, const std::string &tname,
                        const std::string &listed, Checker &c, size_t whenFrom, size_t whenTo, size_t bodyAt,
                        const std::string &newN, const std::string &oldN);
    // A recompiled trigger keeps its status; a created one starts ENABLED
    // unless its text says DISABLE. Filled by clear(), by owner.name.
    std::map<std::string, std::string> keptTriggerStatus_;
    // And the table it fires on (owner, name), whatever its text says.
    std::map<std::string, std::pair<std::string, std::string>> keptTriggerTable_;

    std::pair<std::string, std::string> qname(const std::vector<std::string> &w, size_t &i);

    void drop(const std::string &text);

    void dropUnit(const std::string &owner, const std::string &n, const std::string &kind);

    void alter(const std::string &text);
};

} // namespace stored_code

} // namespace vnsim
