// Stored code: storage, the compile check, invalidation and DROP.
//
// The compile check walks the unit's PL/SQL: declarations, statement
// structure, names (locals, parameters, package members, other units) and
// embedded SQL, which goes through the same translator as any statement so
// that its table and column errors are Oracle's. It finds the ordinary
// errors a developer makes; it is not a full PL/SQL type checker.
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

namespace {

std::atomic<uint64_t> compiledUnitCount{0};

const char *kCatalogue = R"(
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
)";

// The signature of a referenced object: it changes whenever a dependant must
// be compiled again (dropped and re-created, columns changed, view text or
// synonym target changed, code header changed).
const char *kSignature =
    "(SELECT o.object_id || '|' || coalesce(o.view_text, '') || '|' || coalesce(o.target_owner, '') || "
    "'.' || coalesce(o.target_name, '') || '|' || coalesce((SELECT group_concat(x, ',') FROM (SELECT "
    "c.name || ':' || c.type || ':' || c.size || ':' || c.prec || ':' || c.scale || ':' || c.nullable "
    "AS x FROM \"vn$columns\" c WHERE c.owner = o.owner AND c.table_name = o.name ORDER BY "
    "c.column_id)), '') || '|' || coalesce((SELECT s.spec_sig FROM \"vn$status\" s WHERE "
    "s.object_id = o.object_id), '') FROM \"vn$objects\" o WHERE o.owner = %O AND o.name = %N AND "
    "o.type = %T)";

std::string signatureSql(const std::string &o, const std::string &n, const std::string &t)
{
    std::string s = kSignature;
    for (auto [k, v] : {std::pair<std::string, std::string>{"%O", o}, {"%N", n}, {"%T", t}}) {
        size_t at = s.find(k);
        s.replace(at, 2, v);
    }
    return s;
}

std::string now()
{
    return formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
}

std::string trimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' ||
                          s.back() == '\t'))
        s.pop_back();
    return s;
}

bool isCodeKind(const std::string &k)
{
    return k == "PROCEDURE" || k == "FUNCTION" || k == "PACKAGE" || k == "PACKAGE BODY" ||
           k == "TYPE" || k == "TYPE BODY" || k == "TRIGGER" || k == "JAVA SOURCE";
}

// Words of the statement's head, upper case, without comments, up to n words.
std::vector<std::string> headWords(const std::string &text, size_t n)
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

OraError notExists(const std::string &owner, const std::string &name, bool trigger)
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

const std::set<std::string> &builtinFunctions()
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

const std::set<std::string> &expressionWords()
{
    static const std::set<std::string> w = {
        "AND", "OR", "NOT", "IS", "NULL", "LIKE", "IN", "BETWEEN", "CASE", "WHEN", "THEN",
        "ELSE", "END", "ESCAPE", "TRUE", "FALSE", "EXISTS", "MOD", "PRIOR", "DISTINCT", "ALL",
        "ANY", "SOME", "AS", "DATE", "TIMESTAMP", "INTERVAL", "DAY", "MONTH", "YEAR", "HOUR",
        "MINUTE", "SECOND", "TO", "FROM", "FOUND", "NOTFOUND", "ROWCOUNT", "ISOPEN", "SQL",
        "COUNT", "FIRST", "LAST", "NEXT", "EXISTS", "DELETE", "MULTISET", "MEMBER", "OF", "SUBMULTISET",
        // clause words of FETCH, EXECUTE IMMEDIATE and RETURNING
        "INTO", "BULK", "COLLECT", "LIMIT", "USING", "OUT", "RETURNING"};
    return w;
}

const std::set<std::string> &scalarTypes()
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

bool systemPackage(const std::string &n)
{
    return n.rfind("DBMS_", 0) == 0 || n.rfind("UTL_", 0) == 0 || n == "STANDARD" || n == "SYS" ||
           n == "OWA_UTIL" || n == "HTP" || n == "HTF";
}

// Type names as ALL_ARGUMENTS writes them.
std::string argumentDataType(const std::string &t)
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
            const std::vector<Token> &t)
        : db_(db), cat_(cat), owner_(std::move(owner)), text_(text), t_(t)
    {
    }

    struct Sym {
        std::string kind; // VAR, RECORD, CURSOR, TYPE, EXCEPTION, PROC, FUNC
        std::vector<const Subprogram *> subs;
    };

    std::vector<CompileError> errors;
    std::set<std::tuple<std::string, std::string, std::string>> deps;
    std::vector<Subprogram> subprograms; // in order of declaration (spec or unit)
    std::map<std::string, Sym> members;  // package-level names (spec)
    bool syntaxFailed = false;
    size_t p = 0;
    bool inTrigger = false;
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
    unsigned lineOf(unsigned pos) const
    {
        unsigned line = 1;
        for (unsigned i = 0; i < pos && i < text_.size(); ++i)
            line += text_[i] == '\n';
        return line;
    }
    unsigned columnOf(unsigned pos) const
    {
        size_t nl = pos ? text_.rfind('\n', pos - 1) : std::string::npos;
        return unsigned(nl == std::string::npos ? pos + 1 : pos - nl);
    }
    void error(size_t tok, const std::string &msg, int order = 1)
    {
        unsigned pos = at(tok).kind == Token::End ? unsigned(trimRight(text_).size()) : at(tok).pos;
        errors.push_back({lineOf(pos), columnOf(pos), msg, order});
    }
    [[noreturn]] void syntax(const std::string &expecting)
    {
        std::string found = cur().kind == Token::End ? "end-of-file"
                            : cur().kind == Token::String ? "'" + cur().text + "'"
                                                          : cur().text;
        std::string msg = "PLS-00103: Encountered the symbol \"" + found + "\" when expecting one of the following:";
        if (!expecting.empty())
            msg += "\n\n   " + expecting;
        error(p, msg);
        syntaxFailed = true;
        throw Syntax{};
    }
    void expectKw(const char *w)
    {
        if (!acceptKw(w))
            syntax(upperAscii(w) == w ? std::string(w) : w);
    }
    void expectOp(const char *o)
    {
        if (!acceptOp(o))
            syntax(o);
    }
    std::string ident()
    {
        if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
            syntax("<an identifier>");
        return t_[p++].text;
    }

    // ---- scopes
    std::vector<std::map<std::string, Sym>> scopes;
    const Sym *find(const std::string &n) const
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
            if (auto f = it->find(n); f != it->end())
                return &f->second;
        if (auto f = outer.find(n); f != outer.end())
            return &f->second;
        return nullptr;
    }
    void declare(const std::string &n, const std::string &kind)
    {
        if (!scopes.empty())
            scopes.back()[n].kind = kind;
    }

    // A schema object of a code kind (or a sequence / table) by name.
    std::optional<std::pair<std::string, std::string>> codeObject(const std::string &schema,
                                                                 const std::string &n)
    {
        for (const std::string &o : schema.empty() ? std::vector<std::string>{owner_, "PUBLIC"}
                                                   : std::vector<std::string>{schema}) {
            auto r = db_.rows("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 "
                              "AND name = ?2 AND type IN ('PROCEDURE','FUNCTION','PACKAGE','TYPE',"
                              "'SEQUENCE','SYNONYM','TABLE','VIEW') ORDER BY type",
                              {o, n});
            if (r.empty())
                continue;
            if (r[0][0] == "SYNONYM")
                return codeObject(r[0][1], r[0][2]);
            deps.insert({o, n, r[0][0]});
            return std::make_pair(o, r[0][0]);
        }
        return std::nullopt;
    }
    std::string statusOf(const std::string &o, const std::string &n, const std::string &type)
    {
        auto r = db_.rows("SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" b LEFT JOIN \"vn$status\" s "
                          "ON s.object_id = b.object_id WHERE b.owner = ?1 AND b.name = ?2 AND b.type = ?3",
                          {o, n, type});
        return r.empty() ? "" : r[0][0];
    }
    std::set<std::string> packageMembers(const std::string &o, const std::string &n)
    {
        std::set<std::string> m;
        for (auto &r : db_.rows("SELECT DISTINCT procedure_name FROM \"vn$procedures\" WHERE owner = ?1 AND "
                                "object_name = ?2 AND procedure_name IS NOT NULL",
                                {o, n}))
            m.insert(r[0]);
        for (auto &r : db_.rows("SELECT name FROM \"vn$pkgnames\" WHERE owner = ?1 AND package = ?2", {o, n}))
            m.insert(r[0]);
        return m;
    }
    void invalidUse(size_t tok, const std::string &o, const std::string &n)
    {
        error(tok, "PLS-00905: object " + o + "." + n + " is invalid");
        error(stmtStart_, "PL/SQL: Statement ignored", 0);
    }

    // Checks a dotted name used at token i (expression or call); returns the
    // token after the name.
    size_t checkName(size_t i, bool call)
    {
        std::vector<std::string> parts{t_[i].text};
        size_t j = i + 1;
        while (at(j).kind == Token::Op && at(j).text == "." &&
               (at(j + 1).kind == Token::Ident || at(j + 1).kind == Token::QIdent)) {
            parts.push_back(at(j + 1).text);
            j += 2;
        }
        const std::string &first = parts[0];
        if (find(first))
            return j;
        // Operator words take a parenthesis too: x IN (...), EXISTS (...).
        if (expressionWords().count(first) && parts.size() == 1)
            return j;
        if (!call && builtinFunctions().count(first))
            return j;
        if (call && builtinFunctions().count(first))
            return j;
        if (systemPackage(first))
            return j;
        // Another unit, a sequence (s.NEXTVAL), schema.unit[.member].
        auto obj = codeObject("", first);
        size_t memberAt = 1;
        std::string objOwner, objName = first;
        if (!obj && parts.size() > 1) {
            if (!db_.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1", {first}).empty()) {
                obj = codeObject(first, parts[1]);
                objName = parts[1];
                memberAt = 2;
            }
        }
        if (!obj) {
            std::string shown;
            for (size_t k = 0; k < std::min<size_t>(parts.size(), 2); ++k)
                shown += (k ? "." : "") + parts[k];
            if (parts.size() > 1 && builtinFunctions().count(first))
                return j;
            error(i, "PLS-00201: identifier '" + shown + "' must be declared");
            error(stmtStart_, "PL/SQL: Statement ignored", 0);
            return j;
        }
        objOwner = obj->first;
        const std::string &kind = obj->second;
        if ((kind == "PROCEDURE" || kind == "FUNCTION" || kind == "PACKAGE") &&
            statusOf(objOwner, objName, kind) == "INVALID" && !(recompile && recompile(objOwner, objName, kind))) {
            invalidUse(i, objOwner, objName);
            return j;
        }
        if (kind == "PACKAGE" && parts.size() > memberAt) {
            auto m = packageMembers(objOwner, objName);
            if (!m.count(parts[memberAt])) {
                error(i + 2 * memberAt, "PLS-00302: component '" + parts[memberAt] + "' must be declared");
                error(stmtStart_, "PL/SQL: Statement ignored", 0);
            }
        }
        return j;
    }

    // Names in an expression [from, to).
    void expression(size_t from, size_t to)
    {
        for (size_t i = from; i < to && at(i).kind != Token::End;) {
            const Token &k = at(i);
            bool afterDot = i > 0 && at(i - 1).kind == Token::Op && (at(i - 1).text == "." || at(i - 1).text == "%");
            if (k.kind == Token::Ident && !afterDot) {
                if (at(i + 1).kind == Token::Op && at(i + 1).text == "=>") {
                    i += 2;
                    continue;
                }
                if (k.text == "SELECT") { // scalar subquery: the SQL path checks it
                    i = scanTokens(t_, i, to, [](const Token &x, int depth) {
                        return depth == 0 && isOperator(x, ")");
                    });
                    continue;
                }
                bool call = at(i + 1).kind == Token::Op && at(i + 1).text == "(";
                i = checkName(i, call);
                continue;
            }
            ++i;
        }
    }

    size_t endOfStatement()
    {
        size_t i = scanTokens(t_, p, t_.size(), [](const Token &k, int depth) {
            return depth <= 0 && isOperator(k, ";");
        });
        if (isOperator(at(i), ";"))
            return i;
        p = t_.size() - 1;
        syntax(";");
    }
    // Tokens up to a keyword at depth 0 (or the statement end).
    size_t scanTo(const char *stop)
    {
        size_t i = scanTokens(t_, p, t_.size(), [&](const Token &k, int depth) {
            return depth == 0 && (isKeyword(k, stop) || isOperator(k, ";"));
        });
        if (isKeyword(at(i), stop))
            return i;
        p = std::min(i, t_.size() - 1);
        syntax(stop);
    }

    // ---- embedded SQL through the translator

    class Recording : public Catalog {
    public:
        Recording(Catalog &in, Checker &c) : in_(in), c_(c) {}
        std::string currentSchema() const override { return c_.owner_; }
        int version() const override { return in_.version(); }
        std::optional<ObjectRef> resolve(const std::string &schema, const std::string &name) override
        {
            std::optional<ObjectRef> r;
            if (schema.empty() && c_.owner_ != in_.currentSchema()) {
                r = in_.resolve(c_.owner_, name);
                if (!r)
                    r = in_.resolve("PUBLIC", name);
            } else {
                r = in_.resolve(schema, name);
            }
            if (r && r->owner != "SYS")
                c_.deps.insert({r->owner, r->name, r->type});
            return r;
        }
        std::optional<TableDef> table(const std::string &owner, const std::string &name) override
        {
            return in_.table(owner, name);
        }
        std::optional<SqlFunction> sqlFunction(const std::string &schema, const std::vector<std::string> &name) override
        {
            auto f = in_.sqlFunction(schema, name);
            if (f)
                c_.deps.insert({f->owner, f->unit, f->type});
            return f;
        }

    private:
        Catalog &in_;
        Checker &c_;
    };

    void sqlStatement(size_t from, size_t to)
    {
        std::string sql;
        std::vector<std::pair<size_t, unsigned>> map; // offset in sql → source position
        bool select = at(from).text == "SELECT" || at(from).text == "WITH";
        int depth = 0;
        const std::vector<bool> columns = columnTargets(t_, from, to);
        for (size_t i = from; i < to; ++i) {
            const Token &k = at(i);
            if (k.kind == Token::Op && k.text == "(")
                ++depth;
            if (k.kind == Token::Op && k.text == ")")
                --depth;
            // SELECT ... INTO targets FROM: the targets are PL/SQL's.
            if (depth == 0 && k.kind == Token::Ident && ((k.text == "INTO" && select) || k.text == "BULK")) {
                size_t e = i;
                while (e < to && !(at(e).kind == Token::Ident && at(e).text == "FROM"))
                    ++e;
                if (e > i + 1 && k.text == "INTO")
                    expression(i + 1, e);
                i = e - 1;
                continue;
            }
            if (depth == 0 && k.kind == Token::Ident && (k.text == "RETURNING" || k.text == "RETURN") && !select)
                break;
            bool afterDot = i > from && at(i - 1).kind == Token::Op && at(i - 1).text == ".";
            bool beforeDot = at(i + 1).kind == Token::Op && at(i + 1).text == ".";
            std::string piece = text_.substr(k.pos, k.len);
            if (k.kind == Token::Bind) {
                piece = ":\"vn$b" + std::to_string(i) + "\"";
                if (beforeDot) // :NEW.col
                    i += 2;
            } else if ((k.kind == Token::Ident || k.kind == Token::QIdent) && !afterDot &&
                       !(i - from < columns.size() && columns[i - from])) {
                const Sym *s = find(k.text);
                if (s && (s->kind == "VAR" || s->kind == "RECORD" || s->kind == "PARAM")) {
                    piece = ":\"vn$b" + std::to_string(i) + "\"";
                    if (beforeDot)
                        i += 2;
                } else if (beforeDot && !s && !builtinFunctions().count(k.text)) {
                    // pkg.var or a unit's member: a bind when it is code
                    if (codeObjectIsCode(k.text)) {
                        piece = ":\"vn$b" + std::to_string(i) + "\"";
                        i += 2;
                    }
                }
            }
            // Pieces join with one blank; the offset is the piece's own.
            if (!sql.empty())
                sql += ' ';
            map.push_back({sql.size(), k.pos});
            sql += piece;
        }
        std::vector<Token> toks;
        try {
            toks = lex(sql);
        } catch (const OraError &) {
            return;
        }
        Recording rec(cat_, *this);
        Translator tr(rec, toks, sql);
        try {
            const std::string &w = toks[0].text;
            if (w == "SELECT" || w == "WITH")
                tr.query(0);
            else if (w == "INSERT")
                tr.insert(0);
            else if (w == "UPDATE")
                tr.update(0);
            else if (w == "DELETE")
                tr.del(0);
            else if (w == "MERGE")
                tr.merge(0);
        } catch (const OraError &e) {
            if (e.code == 3001 || e.code == 600 || e.code == 1008)
                return;
            unsigned src = at(from).pos;
            for (auto &[o, s] : map)
                if (o <= e.parseOffset)
                    src = s;
            std::string msg = e.message;
            if (size_t nl = msg.find('\n'); nl != std::string::npos)
                msg = msg.substr(0, nl);
            errors.push_back({lineOf(src), columnOf(src), "PL/SQL: " + msg, 1});
            error(from, "PL/SQL: SQL Statement ignored", 0);
        }
    }
    bool codeObjectIsCode(const std::string &n)
    {
        auto r = db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner IN (?1, 'PUBLIC') AND name = ?2 AND type IN "
                          "('PACKAGE','FUNCTION','PROCEDURE','SEQUENCE')",
                          {owner_, n});
        return !r.empty() || systemPackage(n);
    }

    // ---- declarations

    // A type reference at p; declares nothing. Reports an unknown type.
    std::string typeRef()
    {
        size_t start = p;
        std::string first = ident();
        std::string full = first;
        while (acceptOp(".")) {
            full += "." + ident();
        }
        if (acceptOp("%")) {
            std::string attr = ident(); // TYPE, ROWTYPE
            auto dot = full.find('.');
            std::string head = dot == std::string::npos ? full : full.substr(0, dot);
            if (!find(head)) {
                std::string tname = head;
                std::string schema;
                if (attr == "TYPE" && std::count(full.begin(), full.end(), '.') == 2) {
                    schema = head;
                    tname = full.substr(dot + 1, full.find('.', dot + 1) - dot - 1);
                }
                std::optional<ObjectRef> r;
                try {
                    Recording rec(cat_, *this);
                    r = rec.resolve(schema, tname);
                } catch (const OraError &) {
                }
                if (!r || (r->type != "TABLE" && r->type != "VIEW")) {
                    error(start, "PLS-00201: identifier '" + (attr == "TYPE" ? full : full) + "' must be declared");
                    error(start, "PL/SQL: Item ignored", 0);
                } else if (attr == "TYPE") {
                    std::string col = full.substr(full.rfind('.') + 1);
                    auto def = cat_.table(r->owner, r->name);
                    bool found = false;
                    if (def)
                        for (auto &c : def->cols)
                            found = found || c.name == col;
                    if (!found) {
                        error(start + (schema.empty() ? 2 : 4), "PLS-00302: component '" + col + "' must be declared");
                        error(start, "PL/SQL: Item ignored", 0);
                    }
                }
            }
            return full + "%" + attr;
        }
        if (scalarTypes().count(first) && full == first) {
            if (first == "DOUBLE")
                acceptKw("PRECISION");
            if (first == "LONG")
                acceptKw("RAW");
            if (acceptOp("(")) {
                while (!isOp(")") && cur().kind != Token::End)
                    ++p;
                expectOp(")");
            }
            if (first == "TIMESTAMP" && acceptKw("WITH")) {
                acceptKw("LOCAL");
                expectKw("TIME");
                expectKw("ZONE");
            }
            if (first == "INTERVAL") {
                while (isKw("DAY") || isKw("YEAR") || isKw("TO") || isKw("SECOND") || isKw("MONTH"))
                    ++p;
            }
            acceptKw("CHARACTER") && acceptKw("SET") && (ident(), true);
            return first;
        }
        if (find(first) && find(first)->kind == "TYPE")
            return full;
        std::string schema, tname = first;
        if (full != first) {
            // pkg.type or schema.type
            if (codeObject("", first))
                return full;
            schema = first;
            tname = full.substr(full.find('.') + 1);
        }
        auto r = db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner IN (?1, 'PUBLIC') AND name = ?2 AND type "
                          "IN ('TYPE','SYNONYM')",
                          {schema.empty() ? owner_ : schema, tname});
        if (r.empty()) {
            error(start, "PLS-00201: identifier '" + full + "' must be declared");
            error(start, "PL/SQL: Item ignored", 0);
        } else {
            deps.insert({schema.empty() ? owner_ : schema, tname, "TYPE"});
        }
        return full;
    }

    std::vector<Param> params()
    {
        std::vector<Param> out;
        if (!acceptOp("("))
            return out;
        do {
            Param pr;
            pr.name = ident();
            if (acceptKw("IN")) {
                if (acceptKw("OUT"))
                    pr.mode = "IN/OUT";
            } else if (acceptKw("OUT")) {
                pr.mode = "OUT";
            }
            acceptKw("NOCOPY");
            size_t ts = p;
            pr.type = typeRef();
            pr.typeText = text_.substr(at(ts).pos, at(p - 1).pos + at(p - 1).len - at(ts).pos);
            if (acceptOp(":=") || acceptKw("DEFAULT")) {
                size_t s = p;
                skipListItem(t_, p);
                expression(s, p);
                pr.defaultValue = text_.substr(at(s).pos, at(p - 1).pos + at(p - 1).len - at(s).pos);
            }
            out.push_back(pr);
        } while (acceptOp(","));
        expectOp(")");
        return out;
    }

    // PROCEDURE/FUNCTION heading at p (the keyword already read).
    Subprogram heading(bool function)
    {
        Subprogram s;
        s.function = function;
        s.name = ident();
        if (acceptOp(".")) // schema.name
            s.name = ident();
        s.params = params();
        if (function) {
            expectKw("RETURN");
            s.returnType = typeRef();
            while (acceptKw("DETERMINISTIC") || acceptKw("PIPELINED") || acceptKw("PARALLEL_ENABLE") ||
                   acceptKw("RESULT_CACHE")) {
            }
        }
        if (acceptKw("AUTHID"))
            ident();
        return s;
    }

    // Declarations until BEGIN/END (or a stop). Subprogram bodies are checked.
    void declarations(bool spec)
    {
        while (cur().kind != Token::End && !isKw("BEGIN") && !isKw("END")) {
            stmtStart_ = p;
            if (acceptKw("PROCEDURE") || acceptKw("FUNCTION")) {
                bool fn = at(p - 1).text == "FUNCTION";
                Subprogram s = heading(fn);
                if (acceptKw("IS") || acceptKw("AS")) {
                    s.hasBody = true;
                    subprogramBody(s);
                } else {
                    expectOp(";");
                }
                subprograms.push_back(s);
                declare(s.name, fn ? "FUNC" : "PROC");
                continue;
            }
            if (acceptKw("PRAGMA")) {
                p = endOfStatement() + 1;
                continue;
            }
            if (acceptKw("CURSOR")) {
                std::string n = ident();
                scopes.emplace_back();
                for (auto &pr : params())
                    declare(pr.name, "VAR");
                if (acceptKw("RETURN"))
                    typeRef();
                if (acceptKw("IS")) {
                    size_t s = p, e = endOfStatement();
                    sqlStatement(s, e);
                    p = e;
                }
                scopes.pop_back();
                expectOp(";");
                declare(n, "CURSOR");
                continue;
            }
            if (acceptKw("TYPE") || acceptKw("SUBTYPE")) {
                std::string n = ident();
                if (acceptKw("IS") || acceptKw("AS")) {
                    if (acceptKw("RECORD")) {
                        expectOp("(");
                        do {
                            ident();
                            typeRef();
                            if (acceptKw("NOT"))
                                expectKw("NULL");
                            if (acceptOp(":=") || acceptKw("DEFAULT"))
                                while (!isOp(",") && !isOp(")") && cur().kind != Token::End)
                                    ++p;
                        } while (acceptOp(","));
                        expectOp(")");
                    } else if (acceptKw("TABLE") || acceptKw("VARRAY") || acceptKw("VARYING")) {
                        if (at(p - 1).text == "VARYING")
                            expectKw("ARRAY");
                        if (acceptOp("(")) {
                            p = p + 1;
                            expectOp(")");
                        }
                        expectKw("OF");
                        typeRef();
                        if (acceptKw("NOT"))
                            expectKw("NULL");
                        if (acceptKw("INDEX")) {
                            expectKw("BY");
                            typeRef();
                        }
                    } else if (acceptKw("REF")) {
                        expectKw("CURSOR");
                        if (acceptKw("RETURN"))
                            typeRef();
                    } else {
                        typeRef();
                        if (acceptKw("NOT"))
                            expectKw("NULL");
                    }
                }
                expectOp(";");
                declare(n, "TYPE");
                continue;
            }
            // name [CONSTANT] type [NOT NULL] [:= expr] ; | name EXCEPTION ;
            std::string n = ident();
            if (acceptKw("EXCEPTION")) {
                expectOp(";");
                declare(n, "EXCEPTION");
                continue;
            }
            acceptKw("CONSTANT");
            std::string ty = typeRef();
            if (acceptKw("NOT"))
                expectKw("NULL");
            if (acceptOp(":=") || acceptKw("DEFAULT")) {
                size_t s = p, e = endOfStatement();
                expression(s, e);
                p = e;
            }
            expectOp(";");
            declare(n, ty.find("%ROWTYPE") != std::string::npos || find(ty) ? "RECORD" : "VAR");
            (void)spec;
        }
    }

    void subprogramBody(const Subprogram &s)
    {
        scopes.emplace_back();
        for (auto &pr : s.params)
            declare(pr.name, "VAR");
        if (acceptKw("LANGUAGE") || acceptKw("EXTERNAL")) {
            p = endOfStatement() + 1;
            scopes.pop_back();
            return;
        }
        declarations(false);
        blockBody();
        scopes.pop_back();
    }

    // BEGIN stmts [EXCEPTION handlers] END [name] ;
    void blockBody()
    {
        expectKw("BEGIN");
        if (isKw("END") || isKw("EXCEPTION"))
            syntax("begin case declare exit for goto if loop null raise return select update while with <an identifier>");
        statements({"EXCEPTION", "END"});
        if (acceptKw("EXCEPTION")) {
            if (!isKw("WHEN"))
                syntax("when");
            while (acceptKw("WHEN")) {
                do {
                    size_t at0 = p;
                    std::string n = ident();
                    while (acceptOp("."))
                        n += "." + ident();
                    static const std::set<std::string> named = {
                        "OTHERS", "NO_DATA_FOUND", "TOO_MANY_ROWS", "DUP_VAL_ON_INDEX", "ZERO_DIVIDE",
                        "VALUE_ERROR", "INVALID_NUMBER", "INVALID_CURSOR", "CURSOR_ALREADY_OPEN",
                        "LOGIN_DENIED", "NOT_LOGGED_ON", "PROGRAM_ERROR", "STORAGE_ERROR", "TIMEOUT_ON_RESOURCE",
                        "ROWTYPE_MISMATCH", "COLLECTION_IS_NULL", "SUBSCRIPT_BEYOND_COUNT",
                        "SUBSCRIPT_OUTSIDE_LIMIT", "SYS_INVALID_ROWID", "ACCESS_INTO_NULL", "CASE_NOT_FOUND",
                        "SELF_IS_NULL"};
                    if (!named.count(n) && !find(n) && n.find('.') == std::string::npos) {
                        error(at0, "PLS-00201: identifier '" + n + "' must be declared");
                    }
                } while (acceptKw("OR"));
                expectKw("THEN");
                statements({"WHEN", "END"});
            }
        }
        expectKw("END");
        if (cur().kind == Token::Ident || cur().kind == Token::QIdent)
            ++p;
        expectOp(";");
    }

    void statements(const std::vector<const char *> &stops)
    {
        for (;;) {
            if (cur().kind == Token::End)
                syntax("end");
            for (const char *s : stops)
                if (isKw(s))
                    return;
            statement();
        }
    }

    void loopBody()
    {
        expectKw("LOOP");
        statements({"END"});
        expectKw("END");
        expectKw("LOOP");
        if (cur().kind == Token::Ident)
            ++p;
        expectOp(";");
    }

    void statement()
    {
        // <<label>> (the lexer may give "<<" or two "<")
        for (;;) {
            if (acceptOp("<<")) {
                ident();
                expectOp(">>");
            } else if (isOp("<") && isOp("<", 1)) {
                p += 2;
                ident();
                expectOp(">");
                expectOp(">");
            } else {
                break;
            }
        }
        stmtStart_ = p;
        if (isKw("BEGIN") || isKw("DECLARE")) {
            scopes.emplace_back();
            if (acceptKw("DECLARE"))
                declarations(false);
            blockBody();
            scopes.pop_back();
            return;
        }
        if (acceptKw("NULL")) {
            expectOp(";");
            return;
        }
        if (acceptKw("IF")) {
            for (;;) {
                size_t c = scanTo("THEN");
                expression(p, c);
                p = c + 1;
                statements({"ELSIF", "ELSE", "END"});
                if (acceptKw("ELSIF"))
                    continue;
                if (acceptKw("ELSE"))
                    statements({"END"});
                break;
            }
            expectKw("END");
            expectKw("IF");
            expectOp(";");
            return;
        }
        if (acceptKw("CASE")) {
            if (!isKw("WHEN")) {
                size_t c = scanTo("WHEN");
                expression(p, c);
                p = c;
            }
            while (acceptKw("WHEN")) {
                size_t c = scanTo("THEN");
                expression(p, c);
                p = c + 1;
                statements({"WHEN", "ELSE", "END"});
            }
            if (acceptKw("ELSE"))
                statements({"END"});
            expectKw("END");
            expectKw("CASE");
            expectOp(";");
            return;
        }
        if (isKw("LOOP")) {
            loopBody();
            return;
        }
        if (acceptKw("WHILE")) {
            size_t c = scanTo("LOOP");
            expression(p, c);
            p = c;
            loopBody();
            return;
        }
        if (acceptKw("FOR")) {
            std::string v = ident();
            expectKw("IN");
            acceptKw("REVERSE");
            scopes.emplace_back();
            if (isOp("(") && (isKw("SELECT", 1) || isKw("WITH", 1))) {
                ++p;
                int depth = 1;
                size_t s = p;
                while (cur().kind != Token::End && depth > 0) {
                    if (isOp("("))
                        ++depth;
                    if (isOp(")"))
                        --depth;
                    ++p;
                }
                sqlStatement(s, p - 1);
                declare(v, "RECORD");
            } else {
                size_t c = scanTo("LOOP");
                bool range = false;
                for (size_t i = p; i < c; ++i)
                    range = range || (at(i).kind == Token::Op && at(i).text == "..");
                expression(p, c);
                p = c;
                declare(v, range ? "VAR" : "RECORD");
            }
            loopBody();
            scopes.pop_back();
            return;
        }
        if (acceptKw("EXIT") || acceptKw("CONTINUE")) {
            if (cur().kind == Token::Ident && !isKw("WHEN"))
                ++p;
            if (acceptKw("WHEN")) {
                size_t e = endOfStatement();
                expression(p, e);
                p = e;
            }
            expectOp(";");
            return;
        }
        if (acceptKw("RETURN") || acceptKw("RAISE") || acceptKw("GOTO")) {
            size_t e = endOfStatement();
            expression(p, e);
            p = e + 1;
            return;
        }
        if (isKw("SELECT") || isKw("INSERT") || isKw("UPDATE") || isKw("DELETE") || isKw("MERGE") ||
            isKw("WITH")) {
            size_t e = endOfStatement();
            sqlStatement(p, e);
            p = e + 1;
            return;
        }
        if (acceptKw("COMMIT") || acceptKw("ROLLBACK") || acceptKw("SAVEPOINT") || acceptKw("LOCK") ||
            acceptKw("SET") || acceptKw("CLOSE") || acceptKw("PIPE")) {
            p = endOfStatement() + 1;
            return;
        }
        if (acceptKw("OPEN")) {
            size_t n = p;
            if (cur().kind == Token::Bind)
                ++p;
            else if (!find(ident()))
                error(n, "PLS-00201: identifier '" + at(n).text + "' must be declared");
            if (acceptKw("FOR")) {
                size_t e = endOfStatement();
                if (isKw("SELECT") || isKw("WITH"))
                    sqlStatement(p, e);
                else
                    expression(p, e);
                p = e;
            } else if (isOp("(")) {
                size_t e = endOfStatement();
                expression(p, e);
                p = e;
            }
            expectOp(";");
            return;
        }
        if (acceptKw("FETCH")) {
            size_t e = endOfStatement();
            expression(p, e);
            p = e + 1;
            return;
        }
        if (acceptKw("EXECUTE")) {
            expectKw("IMMEDIATE");
            size_t e = endOfStatement();
            expression(p, e);
            p = e + 1;
            return;
        }
        // assignment or call
        if (cur().kind == Token::Bind) {
            if (!inTrigger)
                syntax("<an identifier>");
            size_t e = endOfStatement();
            expression(p + 1, e);
            p = e + 1;
            return;
        }
        if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
            syntax("begin case declare end exit for goto if loop null raise return select while with <an identifier>");
        size_t e = endOfStatement();
        size_t assign = scanTokens(t_, p, e, [](const Token &k, int depth) {
            return depth == 0 && isOperator(k, ":=");
        });
        if (assign < e) {
            size_t before = errors.size();
            expression(p, assign);
            if (errors.size() == before) {
                // an assignment target must be a variable, not a function or a constant word
                const Sym *s = find(at(p).text);
                (void)s;
            }
            expression(assign + 1, e);
        } else {
            // A procedure call: check the name and, for stored ones, the argument count.
            size_t before = errors.size();
            size_t after = checkName(p, true);
            if (errors.size() == before)
                checkArity(p, after, e);
            expression(after, e);
        }
        p = e + 1;
    }

    // PLS-00306 for a call of a stored procedure with a wrong number of arguments.
    void checkArity(size_t nameAt, size_t after, size_t end)
    {
        std::vector<std::string> parts;
        for (size_t i = nameAt; i < after; i += 2)
            parts.push_back(at(i).text);
        if (find(parts[0]) || systemPackage(parts[0]) || builtinFunctions().count(parts[0]))
            return;
        std::string pkg, proc = parts.back();
        auto obj = codeObject("", parts[0]);
        if (!obj)
            return;
        if (obj->second == "PACKAGE" && parts.size() >= 2)
            pkg = parts[0];
        else if (obj->second != "PROCEDURE" && obj->second != "FUNCTION")
            return;
        int given = 0;
        if (at(after).kind == Token::Op && at(after).text == "(") {
            int depth = 0;
            bool any = false;
            for (size_t i = after + 1; i < end; ++i) {
                if (at(i).kind == Token::Op && at(i).text == "(")
                    ++depth;
                else if (at(i).kind == Token::Op && at(i).text == ")") {
                    if (depth-- == 0)
                        break;
                } else if (depth == 0 && at(i).kind == Token::Op && at(i).text == ",")
                    ++given;
                any = true;
            }
            given += any ? 1 : 0;
        }
        auto rows = db_.rows("SELECT coalesce(overload, ''), sum(CASE WHEN position > 0 AND data_level = 0 "
                             "AND argument_name IS NOT NULL THEN 1 ELSE 0 END), sum(CASE WHEN position > 0 AND "
                             "data_level = 0 AND argument_name IS NOT NULL AND default_value IS NULL THEN 1 ELSE "
                             "0 END) FROM \"vn$arguments\" WHERE owner = ?1 AND coalesce(package_name, '') = ?2 "
                             "AND object_name = ?3 GROUP BY coalesce(overload, '')",
                             {obj->first, pkg, proc});
        if (rows.empty())
            return;
        for (auto &r : rows)
            if (given <= std::atoi(r[1].c_str()) && given >= std::atoi(r[2].c_str()))
                return;
        error(nameAt, "PLS-00306: wrong number or types of arguments in call to '" + proc + "'");
        error(stmtStart_, "PL/SQL: Statement ignored", 0);
    }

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
void keepDirect(Db &d, std::set<std::tuple<std::string, std::string, std::string>> &deps)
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

    void run(const std::string &text)
    {
        auto w = headWords(text, 12);
        size_t i = 0;
        std::string verb = w.empty() ? "" : w[0];
        ++i;
        if (verb == "CREATE") {
            bool replace = false;
            if (i < w.size() && w[i] == "OR") {
                replace = true;
                i += 2;
            }
            // A Java source's classes are loaded INVALID unless it is compiled now.
            javaCompile_ = false;
            while (i < w.size() && (w[i] == "AND" || w[i] == "COMPILE" || w[i] == "RESOLVE" || w[i] == "NOFORCE" ||
                                    w[i] == "EDITIONABLE" || w[i] == "NONEDITIONABLE")) {
                javaCompile_ = javaCompile_ || w[i] == "COMPILE" || w[i] == "RESOLVE";
                ++i;
            }
            create(text, replace);
            return;
        }
        if (verb == "DROP")
            return drop(text);
        if (verb == "ALTER")
            return alter(text);
    }

private:
    CodeHost &h_;
    Db db_;
    bool javaCompile_ = true;
    // The units this compile has visited: true while one is being compiled
    // (a unit that uses it back takes it as it will be) or when it compiled
    // clean. Mutually dependent units are compiled once each, not once per
    // path between them.
    std::map<std::tuple<std::string, std::string, std::string>, bool> visited_;

    std::string user() { return h_.codeUser(); }

    // A unit this compile uses, compiled first when invalid: true when it is
    // usable.
    bool compileUsed(const std::string &owner, const std::string &name, const std::string &type, int depth)
    {
        if (auto it = visited_.find({owner, name, type}); it != visited_.end())
            return it->second;
        if (depth >= 8)
            return false;
        Unit r{owner, name, type, "", 0};
        return compileUnit(r, depth + 1);
    }

    void requireCreate(const std::string &owner, const std::string &kind)
    {
        std::string what = kind == "TRIGGER" ? "TRIGGER" : kind.rfind("TYPE", 0) == 0 ? "TYPE" : "PROCEDURE";
        if (!h_.codeHasPrivilege(owner == user() ? "CREATE " + what : "CREATE ANY " + what))
            throw oraError(1031);
    }

    // Token index of the kind word after CREATE [OR REPLACE] [AND COMPILE] ...
    static size_t kindToken(const std::vector<Token> &t)
    {
        size_t i = 1;
        while (i < t.size() && t[i].kind == Token::Ident &&
               (t[i].text == "OR" || t[i].text == "REPLACE" || t[i].text == "AND" || t[i].text == "COMPILE" ||
                t[i].text == "RESOLVE" || t[i].text == "NOFORCE" || t[i].text == "EDITIONABLE" ||
                t[i].text == "NONEDITIONABLE"))
            ++i;
        return i;
    }

    void create(const std::string &textIn, bool replace)
    {
        std::string text = trimRight(textIn);
        // The stored text ends with a line feed when the text sent did.
        const std::string lastLf = textIn.find('\n', text.size()) != std::string::npos ? "\n" : "";
        std::vector<Token> t;
        bool lexed = true;
        try {
            t = lex(text);
        } catch (const OraError &) {
            lexed = false;
        }
        Unit u;
        std::string srcText;
        if (!lexed) {
            // Java text need not lex as SQL: take the name from the words.
            auto w = headWords(text, 12);
            size_t k = 1;
            while (k < w.size() && w[k] != "JAVA")
                ++k;
            if (k + 3 >= w.size() || w[k + 1] != "SOURCE" || w[k + 2] != "NAMED")
                throw oraError(911);
            u.type = "JAVA SOURCE";
            u.name = w[k + 3];
            u.owner = h_.codeCatalog().currentSchema();
            if (k + 5 < w.size() && w[k + 4] == ".") {
                u.owner = w[k + 3];
                u.name = w[k + 5];
            }
            // The Java text starts after the word AS, whatever blank surrounds it.
            const std::string upper = upperAscii(text);
            size_t as = std::string::npos;
            for (size_t k = upper.find("AS"); k != std::string::npos; k = upper.find("AS", k + 1))
                if (k > 0 && std::isspace(static_cast<unsigned char>(upper[k - 1])) && k + 2 < upper.size() &&
                    std::isspace(static_cast<unsigned char>(upper[k + 2]))) {
                    as = k;
                    break;
                }
            u.source = as == std::string::npos ? "" : text.substr(as + 3) + lastLf;
            store(u, replace, {});
            return;
        }
        size_t k = kindToken(t);
        if (k >= t.size() || t[k].kind != Token::Ident)
            throw oraError(901);
        std::string kind = t[k].text;
        size_t nameAt = k + 1;
        if ((kind == "PACKAGE" || kind == "TYPE") && t[k + 1].kind == Token::Ident && t[k + 1].text == "BODY") {
            kind += " BODY";
            nameAt = k + 2;
        }
        if (kind == "JAVA") {
            if (t[k + 1].text != "SOURCE" || t[k + 2].text != "NAMED")
                throw oraError(3001);
            kind = "JAVA SOURCE";
            nameAt = k + 3;
        }
        if (!isCodeKind(kind))
            throw oraError(901);
        u.type = kind;
        u.owner = h_.codeCatalog().currentSchema();
        if (t[nameAt].kind != Token::Ident && t[nameAt].kind != Token::QIdent)
            throw OraError(4050, "ORA-04050: invalid or missing procedure, function, or package name",
                           t[nameAt].pos);
        u.name = t[nameAt].text;
        if (t[nameAt + 1].kind == Token::Op && t[nameAt + 1].text == ".") {
            u.owner = u.name;
            u.name = t[nameAt + 2].text;
        }
        if (kind == "JAVA SOURCE") {
            size_t as = nameAt;
            while (as < t.size() && !(t[as].kind == Token::Ident && t[as].text == "AS"))
                ++as;
            u.source = as + 1 < t.size() ? text.substr(t[as + 1].pos) : "";
        } else {
            u.source = text.substr(t[k].pos);
        }
        u.source += lastLf;
        store(u, replace, t);
    }

    void store(Unit &u, bool replace, const std::vector<Token> &)
    {
        requireCreate(u.owner, u.type);
        if (db_.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {u.owner}).empty())
            throw oraError(1435);
        bool errors = false;
        h_.codeDdl([&] {
            // One namespace for tables, views, sequences, synonyms and code; bodies
            // share their package header's name; triggers have their own.
            std::string ns = u.type == "TRIGGER" ? "type = 'TRIGGER'"
                             : u.type == "PACKAGE BODY" || u.type == "TYPE BODY"
                                 ? "type = '" + u.type + "'"
                                 : "type IN ('TABLE','VIEW','SEQUENCE','SYNONYM','PROCEDURE','FUNCTION',"
                                   "'PACKAGE','TYPE','JAVA SOURCE','MATERIALIZED VIEW')";
            auto r = db_.rows("SELECT object_id, type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND " + ns,
                              {u.owner, u.name});
            std::string created = now();
            if (!r.empty()) {
                if (!replace || r[0][1] != u.type)
                    throw oraError(955);
                u.objectId = std::atoll(r[0][0].c_str());
            } else {
                auto id = db_.rows("SELECT max(object_id) + 1 FROM \"vn$objects\"");
                u.objectId = std::atoll(id[0][0].c_str());
                db_.rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created) VALUES (?1, ?2, ?3, "
                         "?4, ?5)",
                         {std::to_string(u.objectId), u.owner, u.name, u.type, created});
            }
            clear(u, true);
            int line = 0;
            size_t s = 0;
            // Each line keeps its line feed; the last one has one only when
            // the text sent ended with it.
            while (s < u.source.size() || line == 0) {
                size_t e = u.source.find('\n', s);
                std::string l = u.source.substr(s, e == std::string::npos ? std::string::npos : e - s);
                if (!l.empty() && l.back() == '\r')
                    l.pop_back();
                db_.rows("INSERT INTO \"vn$source\" VALUES (?1, ?2, ?3, ?4, ?5)",
                         {u.owner, u.name, u.type, std::to_string(++line),
                          e == std::string::npos ? l : l + "\n"});
                if (e == std::string::npos)
                    break;
                s = e + 1;
            }
            // The header's signature: dependants compile again when it changes.
            std::string sig = u.type == "PACKAGE BODY" || u.type == "TYPE BODY" || u.type == "TRIGGER"
                                  ? ""
                                  : std::to_string(std::hash<std::string>{}(u.source));
            auto old = db_.rows("SELECT spec_sig, spec_time FROM \"vn$status\" WHERE object_id = ?1",
                                {std::to_string(u.objectId)});
            std::string specTime = !old.empty() && old[0][0] == sig ? old[0][1] : created;
            db_.rows("INSERT OR REPLACE INTO \"vn$status\" VALUES (?1, 'VALID', ?2, ?3, ?4)",
                     {std::to_string(u.objectId), created, specTime, sig});
            errors = !compileUnit(u, 0);
            // A new header: its body compiles again.
            if (u.type == "PACKAGE" || u.type == "TYPE")
                refreshCodeStatus(db_.handle());
        });
        if (errors)
            throw OraError(24344, "ORA-24344: success with compilation error");
    }

    // Deletes what a compile derives (and the source when `source`).
    void clear(const Unit &u, bool source)
    {
        std::vector<std::string> k{u.owner, u.name, u.type};
        if (source)
            db_.rows("DELETE FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3", k);
        db_.rows("DELETE FROM \"vn$errors\" WHERE owner = ?1 AND name = ?2 AND type = ?3", k);
        db_.rows("DELETE FROM \"vn$dependencies\" WHERE owner = ?1 AND name = ?2 AND type = ?3", k);
        if (u.type == "PROCEDURE" || u.type == "FUNCTION" || u.type == "PACKAGE") {
            db_.rows("DELETE FROM \"vn$arguments\" WHERE owner = ?1 AND (package_name = ?2 AND ?3 = 'PACKAGE' "
                     "OR package_name IS NULL AND object_name = ?2 AND ?3 <> 'PACKAGE')",
                     k);
            db_.rows("DELETE FROM \"vn$procedures\" WHERE owner = ?1 AND object_name = ?2", {u.owner, u.name});
            db_.rows("DELETE FROM \"vn$pkgnames\" WHERE owner = ?1 AND package = ?2", {u.owner, u.name});
        }
        if (u.type == "TRIGGER")
            db_.rows("DELETE FROM \"vn$triggers\" WHERE owner = ?1 AND trigger_name = ?2", {u.owner, u.name});
    }

public:
    // Compiles the stored source; true when clean. Inside a DDL transaction.
    bool compileUnit(Unit &u, int depth)
    {
        if (depth == 0)
            visited_.clear();
        ++compiledUnitCount;
        visited_[{u.owner, u.name, u.type}] = true;
        if (u.objectId == 0) {
            auto r = db_.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
                              {u.owner, u.name, u.type});
            if (r.empty())
                return false;
            u.objectId = std::atoll(r[0][0].c_str());
        }
        if (u.source.empty()) {
            for (auto &r : db_.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 "
                                    "ORDER BY line",
                                    {u.owner, u.name, u.type}))
                u.source += r[0];
            u.source = trimRight(u.source);
        }
        clear(u, false);
        std::vector<CompileError> errs;
        std::set<std::tuple<std::string, std::string, std::string>> deps;
        if (u.type != "JAVA SOURCE")
            check(u, errs, deps, depth);
        else
            syncJavaClasses(db_.handle(), u.owner, u.name, u.source, javaCompile_);
        std::sort(errs.begin(), errs.end());
        int seq = 0;
        for (auto &e : errs) {
            int number = std::atoi(e.text.c_str() + (e.text.rfind("PLS-", 0) == 0 ? 4 : 0));
            db_.rows("INSERT INTO \"vn$errors\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'ERROR', ?8)",
                     {u.owner, u.name, u.type, std::to_string(++seq), std::to_string(e.line),
                      std::to_string(e.position), e.text, std::to_string(number)});
        }
        keepDirect(db_, deps);
        for (auto &[o, n, ty] : deps) {
            if (o == u.owner && n == u.name && ty == u.type)
                continue;
            db_.rows("INSERT INTO \"vn$dependencies\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, " +
                         signatureSql("?4", "?5", "?6") + ")",
                     {u.owner, u.name, u.type, o, n, ty});
        }
        db_.rows("UPDATE \"vn$status\" SET status = ?2 WHERE object_id = ?1",
                 {std::to_string(u.objectId), errs.empty() ? "VALID" : "INVALID"});
        visited_[{u.owner, u.name, u.type}] = errs.empty();
        return errs.empty();
    }

private:
    void check(Unit &u, std::vector<CompileError> &errs,
               std::set<std::tuple<std::string, std::string, std::string>> &deps, int depth)
    {
        std::string text = u.source;
        std::vector<Token> t;
        try {
            t = lex(text);
        } catch (const OraError &e) {
            unsigned pos = e.parseOffset;
            unsigned line = 1;
            size_t nl = std::string::npos;
            for (unsigned i = 0; i < pos && i < text.size(); ++i)
                if (text[i] == '\n') {
                    ++line;
                    nl = i;
                }
            errs.push_back({line, unsigned(nl == std::string::npos ? pos + 1 : pos - nl),
                            "PLS-00103: Encountered the symbol \"" + text.substr(pos, 1) +
                                "\" when expecting one of the following:",
                            1});
            return;
        }
        Checker c(db_, h_.codeCatalog(), u.owner, text, t);
        c.scopes.emplace_back();
        c.recompile = [&](const std::string &o, const std::string &n, const std::string &k) {
            return compileUsed(o, n, k, depth);
        };
        std::string kind = u.type;
        try {
            size_t nameEnd = 1 + (kind == "PACKAGE BODY" || kind == "TYPE BODY");
            c.p = nameEnd;
            if (kind == "PROCEDURE" || kind == "FUNCTION") {
                c.p = 1;
                Subprogram s = c.heading(kind == "FUNCTION");
                if (!c.acceptKw("IS"))
                    c.expectKw("AS");
                s.hasBody = true;
                c.subprogramBody(s);
                c.subprograms.push_back(s);
                trailing(c);
                saveArguments(u, c.subprograms, "");
                db_.rows("INSERT INTO \"vn$procedures\" VALUES (?1, ?2, NULL, ?3, ?4, 1, NULL, 'NO', 'NO', "
                         "'DEFINER')",
                         {u.owner, u.name, std::to_string(u.objectId), kind});
            } else if (kind == "PACKAGE") {
                skipName(c);
                if (c.acceptKw("AUTHID"))
                    c.ident();
                if (!c.acceptKw("IS"))
                    c.expectKw("AS");
                c.declarations(true);
                c.expectKw("END");
                if (c.cur().kind == Token::Ident || c.cur().kind == Token::QIdent)
                    ++c.p;
                c.expectOp(";");
                trailing(c);
                saveArguments(u, c.subprograms, u.name);
                db_.rows("INSERT INTO \"vn$procedures\" VALUES (?1, ?2, NULL, ?3, 'PACKAGE', 0, NULL, 'NO', 'NO', "
                         "'DEFINER')",
                         {u.owner, u.name, std::to_string(u.objectId)});
                std::map<std::string, int> count, seen;
                for (auto &s : c.subprograms)
                    ++count[s.name];
                int id = 0;
                for (auto &s : c.subprograms) {
                    std::string ov = count[s.name] > 1 ? std::to_string(++seen[s.name]) : "";
                    db_.rows("INSERT INTO \"vn$procedures\" VALUES (?1, ?2, ?3, ?4, 'PACKAGE', ?5, nullif(?6, ''), 'NO', 'NO', "
                             "'DEFINER')",
                             {u.owner, u.name, s.name, std::to_string(u.objectId), std::to_string(++id), ov});
                }
                for (auto &[n, sym] : c.scopes.front())
                    db_.rows("INSERT INTO \"vn$pkgnames\" VALUES (?1, ?2, ?3, ?4)", {u.owner, u.name, n, sym.kind});
            } else if (kind == "PACKAGE BODY") {
                auto spec = db_.rows("SELECT object_id, coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN "
                                     "\"vn$status\" s USING (object_id) WHERE owner = ?1 AND name = ?2 AND type = "
                                     "'PACKAGE'",
                                     {u.owner, u.name});
                if (spec.empty()) {
                    c.error(2, "PLS-00304: cannot compile body of '" + u.name + "' without its specification");
                    c.error(2, "PL/SQL: Compilation unit analysis terminated", 2);
                } else {
                    deps.insert({u.owner, u.name, "PACKAGE"});
                    if (spec[0][1] == "INVALID") {
                        compileUsed(u.owner, u.name, "PACKAGE", depth);
                        spec = db_.rows("SELECT coalesce(status, 'VALID') FROM \"vn$status\" WHERE object_id = ?1",
                                        {spec[0][0]});
                        if (!spec.empty() && spec[0][0] == "INVALID") {
                            c.error(1, "PLS-00905: object " + u.owner + "." + u.name + " is invalid");
                            c.error(1, "PL/SQL: Compilation unit analysis terminated", 2);
                        }
                    }
                    for (auto &r : db_.rows("SELECT name, kind FROM \"vn$pkgnames\" WHERE owner = ?1 AND package = ?2",
                                            {u.owner, u.name}))
                        c.outer[r[0]].kind = r[1];
                }
                if (c.errors.empty()) {
                    skipName(c);
                    if (!c.acceptKw("IS"))
                        c.expectKw("AS");
                    c.declarations(false);
                    if (c.acceptKw("BEGIN")) {
                        c.statements({"EXCEPTION", "END"});
                        if (c.isKw("EXCEPTION"))
                            c.syntax("end");
                        c.expectKw("END");
                        if (c.cur().kind == Token::Ident || c.cur().kind == Token::QIdent)
                            ++c.p;
                        c.expectOp(";");
                    } else {
                        c.expectKw("END");
                        if (c.cur().kind == Token::Ident || c.cur().kind == Token::QIdent)
                            ++c.p;
                        c.expectOp(";");
                    }
                    trailing(c);
                    // Every subprogram the header declares needs its body.
                    std::set<std::string> bodies;
                    for (auto &s : c.subprograms)
                        if (s.hasBody)
                            bodies.insert(s.name);
                    for (auto &r : db_.rows("SELECT procedure_name FROM \"vn$procedures\" WHERE owner = ?1 AND "
                                            "object_name = ?2 AND procedure_name IS NOT NULL",
                                            {u.owner, u.name}))
                        if (!bodies.count(r[0]))
                            c.error(0, "PLS-00323: subprogram or cursor '" + r[0] +
                                           "' is declared in a package specification and must be defined in the "
                                           "package body");
                }
            } else if (kind == "TRIGGER") {
                trigger(u, c);
            } else if (kind == "TYPE" || kind == "TYPE BODY") {
                // Object types: stored and checked for balanced structure only.
                skipName(c);
                int depthParen = 0;
                while (c.cur().kind != Token::End) {
                    if (c.isOp("("))
                        ++depthParen;
                    if (c.isOp(")"))
                        --depthParen;
                    // Types it is made of are what it depends on.
                    if ((c.cur().kind == Token::Ident || c.cur().kind == Token::QIdent) && c.cur().text != u.name &&
                        !scalarTypes().count(c.cur().text) &&
                        !db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TYPE'",
                                  {u.owner, c.cur().text}).empty())
                        c.deps.insert({u.owner, c.cur().text, "TYPE"});
                    ++c.p;
                }
                if (depthParen != 0)
                    c.syntax(")");
            }
        } catch (const Checker::Syntax &) {
        }
        errs = c.errors;
        deps = c.deps;
        if (kind == "PACKAGE BODY" && !errs.empty() && c.errors.size() && false)
            return;
        if (kind == "PACKAGE BODY")
            deps.insert({u.owner, u.name, "PACKAGE"});
    }

    static void skipName(Checker &c)
    {
        c.p = 1;
        if (c.isKw("BODY"))
            ++c.p;
        c.ident();
        if (c.acceptOp("."))
            c.ident();
    }
    static void trailing(Checker &c)
    {
        if (c.cur().kind != Token::End)
            c.syntax("end-of-file");
    }

    void saveArguments(const Unit &u, const std::vector<Subprogram> &subs, const std::string &pkg)
    {
        std::map<std::string, int> count, seen;
        for (auto &s : subs)
            ++count[s.name];
        int subId = 0;
        for (auto &s : subs) {
            ++subId;
            std::string ov = count[s.name] > 1 ? std::to_string(++seen[s.name]) : "";
            int seq = 0;
            auto add = [&](const std::string &name, int pos, const std::string &type, const std::string &mode,
                           const std::string &def) {
                std::string dt = type.empty() ? "" : argumentDataType(type);
                std::string typeOwner, typeName, typeSub;
                if (dt.find("%TYPE") != std::string::npos) {
                    // table.column%TYPE: the column's type
                    std::string ref = dt.substr(0, dt.find('%'));
                    size_t dot = ref.rfind('.');
                    std::string tab = dot == std::string::npos ? "" : ref.substr(0, dot);
                    std::string tabOwner = u.owner;
                    if (tab.find('.') != std::string::npos) {
                        tabOwner = tab.substr(0, tab.find('.'));
                        tab = tab.substr(tab.find('.') + 1);
                    }
                    auto c = db_.rows("SELECT type FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND "
                                      "name = ?3",
                                      {tabOwner, tab, ref.substr(dot + 1)});
                    static const std::map<int, std::string> names = {
                        {1, "VARCHAR2"}, {2, "NUMBER"}, {8, "LONG"}, {12, "DATE"}, {23, "RAW"}, {24, "LONG RAW"},
                        {96, "CHAR"}, {112, "CLOB"}, {113, "BLOB"}, {114, "BFILE"}, {187, "TIMESTAMP"}};
                    auto f = c.empty() ? names.end() : names.find(std::atoi(c[0][0].c_str()));
                    dt = f == names.end() ? "" : f->second;
                } else if (dt.find('%') != std::string::npos) {
                    dt = "PL/SQL RECORD";
                } else if (dt.find('.') != std::string::npos) {
                    typeName = dt;
                    dt = "";
                }
                if (!dt.empty() && !scalarTypes().count(type) && dt != "PL/SQL BOOLEAN" && dt != "BINARY_INTEGER" &&
                    dt != "REF CURSOR") {
                    auto k = db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TYPE'",
                                      {u.owner, dt});
                    if (!k.empty()) {
                        typeOwner = u.owner;
                        typeName = dt;
                        dt = "OBJECT";
                    }
                }
                db_.rows("INSERT INTO \"vn$arguments\"(owner, package_name, object_name, object_id, overload, "
                         "subprogram_id, argument_name, position, sequence, data_level, data_type, default_value, "
                         "in_out, type_owner, type_name, type_subname, pls_type) VALUES (?1, nullif(?2, ''), ?3, ?4, "
                         "nullif(?5, ''), ?6, nullif(?7, ''), ?8, ?9, 0, nullif(?10, ''), nullif(?11, ''), ?12, "
                         "nullif(?13, ''), nullif(?14, ''), nullif(?15, ''), nullif(?16, ''))",
                         {u.owner, pkg, s.name, std::to_string(u.objectId), ov, std::to_string(subId), name,
                          std::to_string(pos), std::to_string(seq++), dt, def, mode, typeOwner, typeName, typeSub,
                          type});
            };
            if (s.function) {
                seq = 1;
                add("", 0, s.returnType, "OUT", "");
            } else if (s.params.empty()) {
                add("", 1, "", "IN", "");
            }
            if (!s.function && s.params.empty())
                continue;
            if (!s.function)
                seq = 1;
            int pos = 0;
            for (auto &pr : s.params)
                add(pr.name, ++pos, pr.type, pr.mode, pr.defaultValue);
        }
    }

    void trigger(const Unit &u, Checker &c)
    {
        c.p = 1;
        c.ident();
        if (c.acceptOp("."))
            c.ident();
        size_t descFrom = 1;
        std::string timing;
        if (c.acceptKw("BEFORE"))
            timing = "BEFORE";
        else if (c.acceptKw("AFTER"))
            timing = "AFTER";
        else if (c.acceptKw("INSTEAD")) {
            c.expectKw("OF");
            timing = "INSTEAD OF";
        } else
            c.syntax("before after instead");
        std::string events, cols;
        do {
            if (c.acceptKw("INSERT") || c.acceptKw("DELETE") || c.acceptKw("UPDATE")) {
                std::string ev = c.at(c.p - 1).text;
                events += (events.empty() ? "" : " OR ") + ev;
                if (ev == "UPDATE" && c.acceptKw("OF")) {
                    do
                        cols += (cols.empty() ? "" : ",") + c.ident();
                    while (c.acceptOp(","));
                }
            } else
                c.syntax("delete insert update");
        } while (c.acceptKw("OR"));
        c.expectKw("ON");
        size_t tableAt = c.p;
        std::string towner = u.owner, tname = c.ident();
        if (c.acceptOp(".")) {
            towner = tname;
            tname = c.ident();
        }
        std::string refs = "REFERENCING NEW AS NEW OLD AS OLD";
        if (c.acceptKw("REFERENCING")) {
            std::string oldN = "OLD", newN = "NEW";
            while (c.isKw("OLD") || c.isKw("NEW") || c.isKw("PARENT")) {
                std::string which = c.ident();
                c.acceptKw("AS");
                std::string n = c.ident();
                (which == "OLD" ? oldN : newN) = n;
            }
            refs = "REFERENCING NEW AS " + newN + " OLD AS " + oldN;
        }
        bool row = false;
        if (c.acceptKw("FOR")) {
            c.expectKw("EACH");
            c.expectKw("ROW");
            row = true;
        }
        std::string when;
        size_t descEnd = c.p;
        if (c.acceptKw("WHEN")) {
            c.expectOp("(");
            size_t s = c.p;
            int depth = 1;
            while (c.cur().kind != Token::End && depth > 0) {
                if (c.isOp("("))
                    ++depth;
                if (c.isOp(")"))
                    --depth;
                ++c.p;
            }
            const std::string &src = u.source;
            when = src.substr(c.at(s).pos, c.at(c.p - 1).pos - c.at(s).pos);
            when = trimRight(when);
        }
        size_t bodyAt = c.p;
        std::string description = trimRight(u.source.substr(c.at(descFrom).pos, c.at(descEnd).pos - c.at(descFrom).pos));
        std::string type = timing == "INSTEAD OF" ? "INSTEAD OF" : timing + (row ? " EACH ROW" : " STATEMENT");
        std::string body = c.cur().kind == Token::End ? "" : u.source.substr(c.at(bodyAt).pos);
        std::string action = c.isKw("CALL") ? "CALL" : "PL/SQL";
        auto tab = db_.rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                            "('TABLE','VIEW')",
                            {towner, tname});
        if (tab.empty())
            throw oraError(942, {}, 0);
        if (timing == "INSTEAD OF" && tab[0][0] != "VIEW")
            throw OraError(25002, "ORA-25002: cannot create INSTEAD OF triggers on tables");
        if (timing != "INSTEAD OF" && tab[0][0] == "VIEW")
            throw OraError(4073, "ORA-04073: column list not valid for this trigger type");
        c.deps.insert({towner, tname, tab[0][0]});
        (void)tableAt;
        db_.rows("INSERT INTO \"vn$triggers\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, nullif(?8, ''), ?9, nullif(?10, ''), "
                 "'ENABLED', ?11, ?12, ?13)",
                 {u.owner, u.name, type, events, towner, tab[0][0], tname, cols, refs, when, description + "\n",
                  action, body});
        db_.rows("UPDATE \"vn$objects\" SET table_name = ?3, target_owner = ?4 WHERE owner = ?1 AND name = ?2 AND "
                 "type = 'TRIGGER'",
                 {u.owner, u.name, tname, towner});
        // The body: error lines count from its first line.
        if (action == "CALL")
            return;
        std::vector<Token> bt;
        try {
            bt = lex(body);
        } catch (const OraError &) {
            return;
        }
        Checker b(db_, h_.codeCatalog(), u.owner, body, bt);
        b.inTrigger = true;
        b.scopes.emplace_back();
        try {
            if (b.acceptKw("DECLARE"))
                b.declarations(false);
            b.blockBody();
            trailing(b);
        } catch (const Checker::Syntax &) {
        }
        c.errors.insert(c.errors.end(), b.errors.begin(), b.errors.end());
        c.deps.insert(b.deps.begin(), b.deps.end());
    }

    std::pair<std::string, std::string> qname(const std::vector<std::string> &w, size_t &i)
    {
        std::string owner = h_.codeCatalog().currentSchema(), n = i < w.size() ? w[i++] : "";
        if (i + 1 < w.size() && w[i] == ".") {
            owner = n;
            n = w[i + 1];
            i += 2;
        }
        return {owner, n};
    }

    void drop(const std::string &text)
    {
        auto w = headWords(text, 12);
        size_t i = 1;
        std::string kind = w[i++];
        if ((kind == "PACKAGE" || kind == "TYPE") && i < w.size() && w[i] == "BODY") {
            kind += " BODY";
            ++i;
        }
        if (kind == "JAVA") {
            kind = "JAVA " + w[i++];
        }
        std::string owner, n;
        std::tie(owner, n) = qname(w, i);
        bool force = i < w.size() && w[i] == "FORCE";
        h_.codeDdl([&] {
            auto r = db_.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
                              {owner, n, kind});
            if (r.empty())
                throw notExists(owner, n, kind == "TRIGGER");
            if (owner != user() && !h_.codeHasPrivilege(kind == "TRIGGER" ? "DROP ANY TRIGGER"
                                                        : kind.rfind("TYPE", 0) == 0 ? "DROP ANY TYPE"
                                                                                     : "DROP ANY PROCEDURE"))
                throw oraError(1031);
            if (kind == "JAVA CLASS") {
                ensureJavaClassCatalogue(db_.handle());
                if (!db_.rows("SELECT 1 FROM \"vn$javaclasses\" WHERE owner = ?1 AND name = ?2", {owner, n}).empty())
                    throw OraError(29537, "ORA-29537: class or resource cannot be created or dropped directly");
            }
            if (kind == "JAVA SOURCE")
                syncJavaClasses(db_.handle(), owner, n, "", false);
            if (kind == "TYPE" && !force &&
                !db_.rows("SELECT 1 FROM \"vn$dependencies\" WHERE referenced_owner = ?1 AND referenced_name = ?2 "
                          "AND referenced_type = 'TYPE' AND type <> 'TYPE BODY'",
                          {owner, n}).empty())
                throw OraError(2303, "ORA-02303: cannot drop or replace a type with type or table dependents");
            std::vector<std::string> kinds{kind};
            if (kind == "PACKAGE" || kind == "TYPE")
                kinds.push_back(kind + " BODY");
            for (const std::string &k : kinds)
                dropUnit(owner, n, k);
            refreshCodeStatus(db_.handle());
        });
    }

    void dropUnit(const std::string &owner, const std::string &n, const std::string &kind)
    {
        Unit u{owner, n, kind, "", 0};
        clear(u, true);
        db_.rows("DELETE FROM \"vn$status\" WHERE object_id IN (SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 "
                 "AND name = ?2 AND type = ?3)",
                 {owner, n, kind});
        db_.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3", {owner, n, kind});
    }

    void alter(const std::string &text)
    {
        auto w = headWords(text, 16);
        size_t i = 1;
        std::string kind = w[i++];
        if (kind == "JAVA")
            kind = "JAVA " + w[i++];
        std::string owner, n;
        std::tie(owner, n) = qname(w, i);
        std::string what = i < w.size() ? w[i++] : "";
        // Another user's unit needs the ALTER ANY privilege of its kind.
        auto mayAlter = [&] {
            const std::string any = kind == "TRIGGER"            ? "ALTER ANY TRIGGER"
                                    : kind.rfind("TYPE", 0) == 0 ? "ALTER ANY TYPE"
                                    : kind == "VIEW"             ? "ALTER ANY TABLE"
                                                                 : "ALTER ANY PROCEDURE";
            if (owner != user() && !h_.codeHasPrivilege(any) &&
                !(any == "ALTER ANY PROCEDURE" && h_.codeHasPrivilege("CREATE ANY PROCEDURE")))
                throw oraError(1031);
        };
        if (kind == "TRIGGER" && (what == "ENABLE" || what == "DISABLE")) {
            h_.codeDdl([&] {
                if (db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TRIGGER'",
                             {owner, n}).empty())
                    throw notExists(owner, n, true);
                mayAlter();
                db_.rows("UPDATE \"vn$triggers\" SET status = ?3 WHERE owner = ?1 AND trigger_name = ?2",
                         {owner, n, what == "ENABLE" ? "ENABLED" : "DISABLED"});
            });
            return;
        }
        if (kind.rfind("JAVA", 0) == 0 && what == "RESOLVE")
            what = "COMPILE";
        if (what != "COMPILE")
            throw oraError(3001);
        if (kind == "JAVA CLASS") {
            h_.codeDdl([&] {
                auto id = db_.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                                   "'JAVA CLASS'",
                                   {owner, n});
                if (id.empty())
                    throw notExists(owner, n, false);
                mayAlter();
                db_.rows("UPDATE \"vn$status\" SET status = 'VALID', last_ddl = ?2 WHERE object_id = ?1",
                         {id[0][0], now()});
            });
            return;
        }
        if (kind == "VIEW") {
            bool clean = true;
            h_.codeDdl([&] {
                auto id = db_.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                                   "'VIEW'",
                                   {owner, n});
                if (id.empty())
                    throw oraError(942);
                mayAlter();
                clean = recordViewDependencies(db_.handle(), h_.codeCatalog(), owner, n);
                db_.rows("INSERT OR REPLACE INTO \"vn$status\"(object_id, status, last_ddl, spec_time, spec_sig) "
                         "SELECT ?1, ?2, ?3, coalesce((SELECT spec_time FROM \"vn$status\" WHERE object_id = ?1), "
                         "?3), (SELECT spec_sig FROM \"vn$status\" WHERE object_id = ?1)",
                         {id[0][0], clean ? "VALID" : "INVALID", now()});
            });
            if (!clean)
                throw OraError(24344, "ORA-24344: success with compilation error");
            return;
        }
        if (i < w.size() && w[i] == "DEBUG")
            ++i;
        std::string part = i < w.size() ? w[i] : "";
        std::vector<std::string> kinds;
        if (kind == "PACKAGE" || kind == "TYPE") {
            if (part == "BODY")
                kinds = {kind + " BODY"};
            else if (part == "SPECIFICATION")
                kinds = {kind};
            else
                kinds = {kind, kind + " BODY"};
        } else {
            kinds = {kind};
        }
        bool clean = true;
        h_.codeDdl([&] {
            if (db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
                         {owner, n, kinds[0]}).empty())
                throw notExists(owner, n, kind == "TRIGGER");
            mayAlter();
            for (const std::string &k : kinds) {
                if (db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3",
                             {owner, n, k}).empty())
                    continue;
                Unit u{owner, n, k, "", 0};
                clean = compileUnit(u, 0) && clean;
                db_.rows("UPDATE \"vn$status\" SET last_ddl = ?2 WHERE object_id = ?1",
                         {std::to_string(u.objectId), now()});
            }
        });
        if (!clean)
            throw OraError(24344, "ORA-24344: success with compilation error");
    }
};

} // namespace

void ensureCodeCatalogue(sqlite3 *db)
{
    Db(db).exec(kCatalogue);
    Db(db).exec("CREATE TABLE IF NOT EXISTS \"vn$pkgnames\"(owner TEXT, package TEXT, name TEXT, kind TEXT)");
    ensureJavaClassCatalogue(db);
}

bool isCodeDdl(const std::string &text)
{
    auto w = headWords(text, 8);
    if (w.size() < 2)
        return false;
    size_t i = 1;
    if (w[0] == "CREATE") {
        while (i < w.size() && (w[i] == "OR" || w[i] == "REPLACE" || w[i] == "AND" || w[i] == "COMPILE" ||
                                w[i] == "RESOLVE" || w[i] == "NOFORCE" || w[i] == "EDITIONABLE" ||
                                w[i] == "NONEDITIONABLE"))
            ++i;
        if (i >= w.size())
            return false;
        if (w[i] == "JAVA")
            return i + 1 < w.size() && w[i + 1] == "SOURCE";
        return w[i] == "PROCEDURE" || w[i] == "FUNCTION" || w[i] == "PACKAGE" || w[i] == "TYPE" ||
               w[i] == "TRIGGER";
    }
    if (w[0] == "ALTER" && w[i] == "VIEW") {
        for (size_t k = i + 1; k < w.size(); ++k)
            if (w[k] == "COMPILE")
                return true;
        return false;
    }
    if (w[0] == "DROP" || w[0] == "ALTER") {
        if (w[i] == "JAVA")
            return i + 1 < w.size() && (w[i + 1] == "SOURCE" || w[i + 1] == "CLASS");
        return w[i] == "PROCEDURE" || w[i] == "FUNCTION" || w[i] == "PACKAGE" || w[i] == "TYPE" ||
               w[i] == "TRIGGER";
    }
    return false;
}

namespace {

struct CallTarget {
    std::string owner, unit, type, member; // member: the package's subprogram
};

std::optional<CallTarget> resolveCall(Db &db, const std::string &schema, const std::vector<std::string> &name)
{
    auto unit = [&](const std::string &o, const std::string &n) -> std::optional<CallTarget> {
        auto r = db.rows("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 "
                         "AND type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE', 'SYNONYM')",
                         {o, n});
        if (r.empty())
            return std::nullopt;
        if (r[0][0] == "SYNONYM") {
            auto t = db.rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN "
                             "('PROCEDURE', 'FUNCTION', 'PACKAGE')",
                             {r[0][1], r[0][2]});
            if (t.empty())
                return std::nullopt;
            return CallTarget{r[0][1], r[0][2], t[0][0], ""};
        }
        return CallTarget{o, n, r[0][0], ""};
    };
    auto local = [&](const std::string &n) {
        auto t = unit(schema, n);
        return t ? t : unit("PUBLIC", n);
    };
    std::optional<CallTarget> t;
    if (name.size() == 1) {
        t = local(name[0]);
        if (t && t->type == "PACKAGE")
            return std::nullopt;
    } else if (name.size() == 2) {
        t = local(name[0]);
        if (t && t->type == "PACKAGE")
            t->member = name[1];
        else if (!(t = unit(name[0], name[1])) || t->type == "PACKAGE")
            return std::nullopt;
    } else if (name.size() == 3) {
        t = unit(name[0], name[1]);
        if (!t || t->type != "PACKAGE")
            return std::nullopt;
        t->member = name[2];
    }
    return t;
}

} // namespace

bool recordViewDependencies(sqlite3 *db, Catalog &catalog, const std::string &owner, const std::string &name)
{
    Db d(db);
    auto r = d.rows("SELECT view_text FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'",
                    {owner, name});
    if (r.empty())
        return false;
    const std::string text = r[0][0];
    d.rows("DELETE FROM \"vn$dependencies\" WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'", {owner, name});
    std::vector<Token> t;
    std::vector<Token> none;
    Checker c(d, catalog, owner, text, none);
    bool ok = true;
    try {
        t = lex(text);
        Checker::Recording rec(catalog, c);
        Translator tr(rec, t, text);
        tr.query(0);
    } catch (const OraError &) {
        ok = false;
    }
    keepDirect(d, c.deps);
    for (auto &[o, n, ty] : c.deps)
        d.rows("INSERT INTO \"vn$dependencies\" VALUES (?1, ?2, 'VIEW', ?3, ?4, ?5, " +
                   signatureSql("?3", "?4", "?5") + ")",
               {owner, name, o, n, ty});
    return ok;
}

namespace {

// The package's variables and constants (header, then body) with
// their initial values, for a call of one of its subprograms. Package state
// is not kept between calls: each call starts from these values.
void packageVariables(PlsqlHost &host, Db &d, Catalog &catalog, const CallTarget &c,
                      std::map<std::string, Value> &vars)
{
    for (const char *kind : {"PACKAGE", "PACKAGE BODY"}) {
        std::string text;
        for (auto &r : d.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY "
                              "line",
                              {c.owner, c.unit, kind}))
            text += r[0];
        std::vector<Token> t;
        try {
            t = lex(text);
        } catch (const OraError &) {
            continue;
        }
        Checker ch(d, catalog, c.owner, text, t);
        ch.scopes.emplace_back();
        try {
            ch.p = 1;
            if (ch.isKw("BODY"))
                ++ch.p;
            ch.ident();
            if (ch.acceptOp("."))
                ch.ident();
            if (ch.acceptKw("AUTHID"))
                ch.ident();
            if (!ch.acceptKw("IS"))
                ch.expectKw("AS");
            while (ch.cur().kind != Token::End && !ch.isKw("BEGIN") && !ch.isKw("END")) {
                if (ch.acceptKw("PROCEDURE") || ch.acceptKw("FUNCTION")) {
                    Subprogram sp = ch.heading(ch.at(ch.p - 1).text == "FUNCTION");
                    if (ch.acceptKw("IS") || ch.acceptKw("AS"))
                        ch.subprogramBody(sp);
                    else
                        ch.expectOp(";");
                    continue;
                }
                if (ch.isKw("CURSOR") || ch.isKw("TYPE") || ch.isKw("SUBTYPE") || ch.isKw("PRAGMA") ||
                    ch.isKw("EXCEPTION", 1)) {
                    ch.p = ch.endOfStatement() + 1;
                    continue;
                }
                std::string n = ch.ident();
                ch.acceptKw("CONSTANT");
                ch.typeRef();
                if (ch.acceptKw("NOT"))
                    ch.expectKw("NULL");
                Value v;
                if (ch.acceptOp(":=") || ch.acceptKw("DEFAULT")) {
                    size_t s = ch.p, e = ch.endOfStatement();
                    std::string expr = text.substr(t[s].pos, t[e - 1].pos + t[e - 1].len - t[s].pos);
                    std::vector<std::vector<Value>> rows;
                    std::map<std::string, Value *> none;
                    host.runSql("SELECT " + expr + " FROM dual", none, &rows, nullptr);
                    if (!rows.empty())
                        v = rows[0][0];
                    ch.p = e;
                }
                ch.expectOp(";");
                vars[n] = v;
            }
        } catch (const Checker::Syntax &) {
        }
    }
}

} // namespace

std::vector<std::string> qualifiedUnitName(sqlite3 *db, const std::string &schema,
                                           const std::vector<std::string> &name)
{
    Db d(db);
    auto t = resolveCall(d, schema, name);
    if (!t)
        return {};
    std::vector<std::string> q{t->owner, t->unit};
    if (!t->member.empty())
        q.push_back(t->member);
    return q;
}

bool storedUnitExists(sqlite3 *db, const std::string &schema, const std::vector<std::string> &name)
{
    Db d(db);
    return resolveCall(d, schema, name).has_value();
}

std::optional<StoredFunctionInfo> resolveStoredFunction(sqlite3 *db, const std::string &schema,
                                                        const std::vector<std::string> &name)
{
    Db d(db);
    auto target = resolveCall(d, schema, name);
    if (!target || (target->member.empty() && target->type != "FUNCTION"))
        return std::nullopt;
    StoredFunctionInfo f;
    f.owner = target->owner;
    f.unit = target->unit;
    f.type = target->type;
    f.member = target->member;
    auto status = [&](const std::string &type) {
        auto r = d.rows("SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN \"vn$status\" s USING "
                        "(object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3",
                        {f.owner, f.unit, type});
        return r.empty() ? std::string() : r[0][0];
    };
    f.invalid = status(f.type) == "INVALID" || (!f.member.empty() && status("PACKAGE BODY") != "VALID");
    std::string wanted = f.member.empty() ? f.unit : f.member;
    auto result = d.rows("SELECT data_type FROM \"vn$arguments\" WHERE owner = ?1 AND coalesce(package_name, '') = ?2 "
                         "AND object_name = ?3 AND position = 0 AND data_level = 0",
                         {f.owner, f.member.empty() ? "" : f.unit, wanted});
    if (result.empty() && !f.member.empty() && !f.invalid)
        return std::nullopt; // a procedure of the package, or no such member
    if (!result.empty())
        f.returnType = result[0][0];
    // DETERMINISTIC stands in the function's heading, before IS / AS.
    std::string text;
    for (auto &r : d.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY line",
                          {f.owner, f.unit, f.type}))
        text += r[0];
    try {
        std::vector<Token> t = lex(text);
        for (size_t i = 0; i + 1 < t.size(); ++i)
            if (t[i].kind == Token::Ident && t[i].text == "FUNCTION" && t[i + 1].text == wanted)
                for (size_t k = i + 2; k < t.size() && t[k].text != ";" &&
                                       !(t[k].kind == Token::Ident && (t[k].text == "IS" || t[k].text == "AS"));
                     ++k)
                    f.deterministic = f.deterministic || (t[k].kind == Token::Ident && t[k].text == "DETERMINISTIC");
    } catch (const OraError &) {
    }
    return f;
}

bool callStoredUnit(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                    std::vector<PlsqlHost::CallArg> &args, bool function, Value *result)
{
    Db d(db);
    auto target = resolveCall(d, catalog.currentSchema(), name);
    if (!target)
        return false;
    const CallTarget &c = *target;
    std::string kind = c.member.empty() ? c.type : "PACKAGE BODY";
    std::string shown = c.owner + "." + c.unit;
    auto status = [&](const std::string &type) {
        auto r = d.rows("SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN \"vn$status\" s USING "
                        "(object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3",
                        {c.owner, c.unit, type});
        return r.empty() ? std::string() : r[0][0];
    };
    if (status(c.type) == "INVALID")
        throw OraError(6550, "PLS-00905: object " + shown + " is invalid");
    if (!c.member.empty()) {
        std::string body = status("PACKAGE BODY");
        if (body.empty())
            throw OraError(4068, "ORA-04068: existing state of packages has been discarded");
        if (body == "INVALID")
            throw OraError(4063, "ORA-04063: package body \"" + shown + "\" has errors");
    }
    std::string text;
    for (auto &r : d.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY line",
                          {c.owner, c.unit, kind}))
        text += r[0];
    text = trimRight(text);
    std::vector<Token> t = lex(text);
    std::string wanted = c.member.empty() ? c.unit : c.member;
    // The subprogram whose parameters take the arguments (overloads by count).
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || (t[i].text != "PROCEDURE" && t[i].text != "FUNCTION"))
            continue;
        bool isFunction = t[i].text == "FUNCTION";
        Checker ch(d, catalog, c.owner, text, t);
        ch.scopes.emplace_back();
        ch.p = i + 1;
        Subprogram sp;
        size_t bodyFrom = 0, bodyEnd = 0;
        try {
            sp = ch.heading(isFunction);
            if (sp.name != wanted || !(ch.acceptKw("IS") || ch.acceptKw("AS")))
                continue;
            bodyFrom = ch.p;
            ch.subprogramBody(sp);
            bodyEnd = ch.p;
        } catch (const Checker::Syntax &) {
            continue;
        }
        // Arguments to parameters: positional first, then by name.
        std::map<std::string, Value> params;
        std::vector<int> argOf(sp.params.size(), -1);
        bool fits = args.size() <= sp.params.size();
        for (size_t a = 0; a < args.size() && fits; ++a) {
            size_t k = a;
            if (!args[a].name.empty()) {
                k = sp.params.size();
                for (size_t q = 0; q < sp.params.size(); ++q)
                    if (sp.params[q].name == args[a].name)
                        k = q;
            }
            fits = k < sp.params.size() && argOf[k] < 0;
            if (fits)
                argOf[k] = int(a);
        }
        for (size_t q = 0; q < sp.params.size() && fits; ++q)
            fits = argOf[q] >= 0 || !sp.params[q].defaultValue.empty();
        if (!fits)
            continue;
        if (function != isFunction)
            throw OraError(6550, function ? "PLS-00222: no function with name '" + wanted + "' exists in this scope"
                                          : "PLS-00221: '" + wanted + "' is not a procedure or is undefined");
        for (size_t q = 0; q < sp.params.size(); ++q) {
            const Param &pr = sp.params[q];
            if (argOf[q] >= 0) {
                if (pr.mode != "IN" && !args[size_t(argOf[q])].target)
                    throw OraError(6550, "PLS-00363: expression '" + pr.name +
                                             "' cannot be used as an assignment target");
                params[pr.name] = pr.mode == "OUT" ? Value() : args[size_t(argOf[q])].value;
            } else {
                std::vector<std::vector<Value>> rows;
                std::map<std::string, Value *> none;
                host.runSql("SELECT " + pr.defaultValue + " FROM dual", none, &rows, nullptr);
                params[pr.name] = rows.empty() ? Value() : rows[0][0];
            }
        }
        if (!c.member.empty())
            packageVariables(host, d, catalog, c, params);
        Value r;
        try {
            r = runSubprogram(host, text, t, bodyFrom, bodyEnd, params);
        } catch (OraError &e) {
            // Lines inside the unit name it, as Oracle's error stack does.
            for (std::string &rec : e.extraRecords)
                if (rec.rfind("ORA-06512: at line ", 0) == 0)
                    rec = "ORA-06512: at \"" + shown + "\", line " + rec.substr(19);
            throw;
        }
        for (size_t q = 0; q < sp.params.size(); ++q)
            if (argOf[q] >= 0 && sp.params[q].mode != "IN")
                *args[size_t(argOf[q])].target = params[sp.params[q].name];
        if (function && result)
            *result = r;
        return true;
    }
    throw OraError(6550, "PLS-00306: wrong number or types of arguments in call to '" + wanted + "'");
}

uint64_t compiledUnits()
{
    return compiledUnitCount.load();
}

void runCodeDdl(CodeHost &host, const std::string &text)
{
    CodeDdl(host).run(text);
}

void refreshCodeStatus(sqlite3 *db)
{
    Db d(db);
    // Triggers go with their tables.
    for (auto &r : d.rows("SELECT o.owner, o.name FROM \"vn$objects\" o WHERE o.type = 'TRIGGER' AND NOT EXISTS "
                          "(SELECT 1 FROM \"vn$objects\" t WHERE t.owner = o.target_owner AND t.name = "
                          "o.table_name AND t.type IN ('TABLE','VIEW'))")) {
        std::vector<std::string> k{r[0], r[1]};
        d.rows("DELETE FROM \"vn$status\" WHERE object_id IN (SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 "
               "AND name = ?2 AND type = 'TRIGGER')",
               k);
        d.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TRIGGER'", k);
        for (const char *t : {"vn$source", "vn$errors", "vn$dependencies"})
            d.rows(std::string("DELETE FROM \"") + t + "\" WHERE owner = ?1 AND name = ?2 AND type = 'TRIGGER'", k);
        d.rows("DELETE FROM \"vn$triggers\" WHERE owner = ?1 AND trigger_name = ?2", k);
    }
    // What belonged to units that are gone (DROP USER ... CASCADE).
    for (const char *t : {"vn$source", "vn$errors"})
        d.exec(std::string("DELETE FROM \"") + t + "\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
               "o.owner = \"" + t + "\".owner AND o.name = \"" + t + "\".name AND o.type = \"" + t + "\".type)");
    d.exec("DELETE FROM \"vn$javaclasses\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$javaclasses\".owner AND o.name = \"vn$javaclasses\".name AND o.type = 'JAVA CLASS')");
    d.exec("DELETE FROM \"vn$arguments\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.object_id = "
           "\"vn$arguments\".object_id)");
    d.exec("DELETE FROM \"vn$procedures\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.object_id = "
           "\"vn$procedures\".object_id)");
    d.exec("DELETE FROM \"vn$triggers\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$triggers\".owner AND o.name = \"vn$triggers\".trigger_name AND o.type = 'TRIGGER')");
    d.exec("DELETE FROM \"vn$pkgnames\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$pkgnames\".owner AND o.name = \"vn$pkgnames\".package AND o.type = 'PACKAGE')");
    // Rows of dependants that are gone (dropped views and units).
    d.exec("DELETE FROM \"vn$dependencies\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$dependencies\".owner AND o.name = \"vn$dependencies\".name AND o.type = \"vn$dependencies\".type)");
    // Dependants whose referenced object changed.
    auto changed = d.rows("SELECT DISTINCT d.owner, d.name, d.type FROM \"vn$dependencies\" d WHERE "
                          "coalesce(" + signatureSql("d.referenced_owner", "d.referenced_name", "d.referenced_type") +
                          ", '') <> coalesce(d.ref_sig, '')");
    std::vector<std::vector<std::string>> todo = changed;
    std::set<std::vector<std::string>> done;
    while (!todo.empty()) {
        auto k = todo.back();
        todo.pop_back();
        if (!done.insert(k).second)
            continue;
        d.rows("INSERT OR IGNORE INTO \"vn$status\"(object_id) SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 "
               "AND name = ?2 AND type = ?3",
               k);
        d.rows("UPDATE \"vn$status\" SET status = 'INVALID' WHERE object_id IN (SELECT object_id FROM \"vn$objects\" "
               "WHERE owner = ?1 AND name = ?2 AND type = ?3)",
               k);
        // Keep the new signature so that the change counts once.
        d.rows("UPDATE \"vn$dependencies\" SET ref_sig = " +
                   signatureSql("referenced_owner", "referenced_name", "referenced_type") +
                   " WHERE owner = ?1 AND name = ?2 AND type = ?3",
               k);
        for (auto &r : d.rows("SELECT owner, name, type FROM \"vn$dependencies\" WHERE referenced_owner = ?1 AND "
                              "referenced_name = ?2 AND referenced_type = ?3",
                              k))
            todo.push_back(r);
    }
}

} // namespace vnsim
