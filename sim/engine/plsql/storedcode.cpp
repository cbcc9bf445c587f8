// Stored code: the catalogue, calls of stored units, invalidation.
#include "engine/plsql/storedcode_p.h"
#include "engine/plsql/plsql_p.h"
#include "engine/plsql/triggers.h"
#include "engine/types/number.h"
#include <list>

namespace vnsim {

void ensureCodeCatalogue(sqlite3 *db)
{
    Db(db).exec(kCatalogue);
    Db(db).exec("CREATE TABLE IF NOT EXISTS \"vn$pkgnames\"(owner TEXT, package TEXT, name TEXT, kind TEXT)");
    // Units compiled for debugging (ALTER ... COMPILE DEBUG) until their next compile.
    Db(db).exec("CREATE TABLE IF NOT EXISTS \"vn$probe\"(object_id INTEGER PRIMARY KEY)");
    // How often each package and package body was compiled: a session's
    // state of a package belongs to one compilation.
    Db(db).exec("CREATE TABLE IF NOT EXISTS \"vn$compiles\"(object_id INTEGER PRIMARY KEY, n INTEGER NOT NULL)");
    // A table's DML and its drop find its triggers by the table, a trigger's
    // DDL by its name, without reading the triggers of every table.
    Db(db).exec("CREATE INDEX IF NOT EXISTS \"vn$triggers_table\" ON \"vn$triggers\"(table_owner, table_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$triggers_name\" ON \"vn$triggers\"(owner, trigger_name)");
    ensureJavaClassCatalogue(db);
    // A DDL's check of the dependants, a unit's compile and a call read
    // what belongs to the objects they name by these, never a whole table
    // of the stored code's records.
    Db(db).exec("CREATE INDEX IF NOT EXISTS \"vn$dependencies_ref\" ON \"vn$dependencies\"(referenced_owner, "
                "referenced_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$dependencies_unit\" ON \"vn$dependencies\"(owner, name, type);"
                "CREATE INDEX IF NOT EXISTS \"vn$errors_unit\" ON \"vn$errors\"(owner, name, type);"
                "CREATE INDEX IF NOT EXISTS \"vn$arguments_object\" ON \"vn$arguments\"(object_id);"
                "CREATE INDEX IF NOT EXISTS \"vn$arguments_unit\" ON \"vn$arguments\"(owner, object_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$arguments_package\" ON \"vn$arguments\"(owner, package_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$procedures_object\" ON \"vn$procedures\"(object_id);"
                "CREATE INDEX IF NOT EXISTS \"vn$procedures_unit\" ON \"vn$procedures\"(owner, object_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$trigger_cols_trigger\" ON \"vn$trigger_cols\"(trigger_owner, "
                "trigger_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$coll_types_name\" ON \"vn$coll_types\"(owner, type_name);"
                "CREATE INDEX IF NOT EXISTS \"vn$pkgnames_package\" ON \"vn$pkgnames\"(owner, package)");
    // What the firing triggers of each table were made as last
    // (syncTriggerFiring): their names and a digest of their texts. A
    // record of before, which held no names, is started again: the first
    // sync reads every table then.
    if (Db(db).rows("SELECT 1 FROM pragma_table_info('vn$firing') WHERE name = 'names'").empty())
        Db(db).exec("SAVEPOINT \"vn$firing\"; DROP TABLE IF EXISTS \"vn$firing\"; CREATE TABLE \"vn$firing\"(store "
                    "TEXT PRIMARY KEY, digest TEXT, names TEXT) WITHOUT ROWID; DELETE FROM \"vn$meta\" WHERE key = "
                    "'firing_version'; RELEASE \"vn$firing\"");
    // The objects changed since their dependants were last checked (see
    // watchCodeSignatures). A database made before this record has changes
    // nobody noted: its first check reads every object.
    Db d(db);
    if (d.rows("SELECT 1 FROM pragma_table_info('vn$touched') LIMIT 1").empty())
        d.exec("SAVEPOINT \"vn$touched\";"
               "CREATE TABLE \"vn$touched\"(owner TEXT NOT NULL, name TEXT NOT NULL, object_id INTEGER NOT NULL, "
               "PRIMARY KEY(owner, name, object_id)) WITHOUT ROWID;"
               "INSERT OR REPLACE INTO \"vn$meta\" VALUES ('code_status_unnoted', 'Y');"
               "RELEASE \"vn$touched\"");
}

void watchCodeSignatures(sqlite3 *db)
{
    // Temporary triggers: they belong to the connection, so the database
    // file itself is as any other program left it. Each notes the rows
    // (o, n, i) its query gives for the changed row, ROW standing for NEW
    // or OLD.
    struct Watch {
        const char *table, *columns, *rows;
    };
    const Watch watched[] = {
        // What a signature reads of an object (kSignature) and what the
        // checks of refreshCodeStatus find it by.
        {"vn$objects", "object_id, owner, name, type, view_text, target_owner, target_name, table_name",
         "SELECT ROW.owner AS o, ROW.name AS n, ROW.object_id AS i"},
        // A header's signature: the object it belongs to.
        {"vn$status", "object_id, spec_sig",
         "SELECT x.owner AS o, x.name AS n, x.object_id AS i FROM \"vn$objects\" x WHERE x.object_id = "
         "ROW.object_id"},
        // What a table's firing triggers are made of (syncTriggerFiring):
        // its columns (any of their attributes), its row triggers and their
        // columns, its constraints and their state.
        {"vn$columns", "", "SELECT ROW.owner AS o, ROW.table_name AS n, 0 AS i"},
        {"vn$triggers", "", "SELECT ROW.table_owner AS o, ROW.table_name AS n, 0 AS i"},
        {"vn$trigger_cols", "", "SELECT ROW.table_owner AS o, ROW.table_name AS n, 0 AS i"},
        {"vn$constraints", "", "SELECT ROW.table_owner AS o, ROW.table_name AS n, 0 AS i"},
        {"vn$consstate", "",
         "SELECT DISTINCT c.table_owner AS o, c.table_name AS n, 0 AS i FROM \"vn$constraints\" c WHERE c.owner = "
         "ROW.owner AND c.name = ROW.name"},
    };
    auto note = [](std::string rows, const char *row) {
        for (size_t at; (at = rows.find("ROW.")) != std::string::npos;)
            rows.replace(at, 3, row);
        return "INSERT INTO \"vn$touched\" SELECT coalesce(o, ''), coalesce(n, ''), coalesce(i, 0) FROM (" + rows +
               ") WHERE NOT EXISTS (SELECT 1 FROM \"vn$touched\" t WHERE t.owner = coalesce(o, '') AND t.name = "
               "coalesce(n, '') AND t.object_id = coalesce(i, 0)); ";
    };
    std::string sql;
    for (const Watch &w : watched) {
        const std::string on = std::string(" ON \"") + w.table + "\" BEGIN ";
        const std::string head = std::string("CREATE TEMP TRIGGER IF NOT EXISTS \"vn$watch:") + w.table;
        sql += head + ":i\" AFTER INSERT" + on + note(w.rows, "NEW") + "END;";
        sql += head + ":d\" AFTER DELETE" + on + note(w.rows, "OLD") + "END;";
        sql += head + ":u\" AFTER UPDATE" + (*w.columns ? std::string(" OF ") + w.columns : std::string()) + on +
               note(w.rows, "OLD") + note(w.rows, "NEW") + "END;";
    }
    Db(db).exec(sql);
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
            return i + 1 < w.size() && (w[i + 1] == "SOURCE" || w[i + 1] == "CLASS" || w[i + 1] == "RESOURCE");
        return w[i] == "PROCEDURE" || w[i] == "FUNCTION" || w[i] == "PACKAGE" || w[i] == "TYPE" ||
               w[i] == "TRIGGER";
    }
    return false;
}

bool sameTypeFamily(const Value &v, const std::string &paramType)
{
    static const std::set<std::string> numbers{"NUMBER", "INTEGER", "INT", "FLOAT", "DECIMAL", "DEC", "NUMERIC",
                                               "REAL", "SMALLINT", "BINARY_INTEGER", "PLS_INTEGER", "NATURAL",
                                               "NATURALN", "POSITIVE", "POSITIVEN", "SIGNTYPE", "SIMPLE_INTEGER",
                                               "BINARY_FLOAT", "BINARY_DOUBLE", "DOUBLE PRECISION"};
    static const std::set<std::string> texts{"VARCHAR2", "VARCHAR", "CHAR", "NCHAR", "NVARCHAR2", "STRING",
                                             "LONG", "CHARACTER"};
    std::string type = paramType.substr(0, paramType.find('('));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    switch (v.kind) {
    case ValueKind::Number:
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble: return numbers.count(type) > 0;
    case ValueKind::Text: return texts.count(type) > 0;
    case ValueKind::Date: return type == "DATE";
    case ValueKind::Timestamp: return type.rfind("TIMESTAMP", 0) == 0;
    case ValueKind::Raw: return type == "RAW";
    default: return false;
    }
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
        // A synonym stands for what it names, through other synonyms too.
        for (int depth = 0; depth < 16 && r[0][0] == "SYNONYM"; ++depth) {
            auto t = db.rows("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 AND name "
                             "= ?2 AND type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE', 'SYNONYM')",
                             {r[0][1], r[0][2]});
            if (t.empty())
                return std::nullopt;
            if (t[0][0] != "SYNONYM")
                return CallTarget{r[0][1], r[0][2], t[0][0], ""};
            r = t;
        }
        if (r[0][0] == "SYNONYM")
            return std::nullopt;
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
    d.rows("DELETE FROM \"vn$errors\" WHERE owner = ?1 AND name = ?2 AND type = 'VIEW'", {owner, name});
    try {
        const ViewInUse compiling(owner, name);
        t = lex(text);
        Checker::Recording rec(catalog, c);
        Translator tr(rec, t, text);
        tr.query(0);
    } catch (const OraError &e) {
        ok = false;
        // A view's error has no place in its text: line and position 0.
        d.rows("INSERT INTO \"vn$errors\" VALUES (?1, ?2, 'VIEW', 1, 0, 0, ?3, 'ERROR', ?4)",
               {owner, name, e.message, std::to_string(e.code)});
    }
    keepDirect(d, c.deps);
    for (auto &[o, n, ty] : c.deps)
        d.rows("INSERT INTO \"vn$dependencies\" VALUES (?1, ?2, 'VIEW', ?3, ?4, ?5, " +
                   signatureSql("?3", "?4", "?5") + ")",
               {owner, name, o, n, ty});
    return ok;
}

namespace {

// A variable or constant the package's declared part or body declares,
// with its initial value.
struct PackageVariable {
    std::string name;
    std::string initial; // the expression after := or DEFAULT; empty: NULL
    bool constant = false;
    bool declaredPart = false; // visible outside the package
};

// The package's variables, and the token range of its body's initialisation
// section ("BEGIN ... END [name];"), when it has one.
struct PackageLayout {
    std::vector<PackageVariable> variables;
    std::string bodyText;
    std::vector<Token> bodyTokens;
    size_t initFrom = 0, initEnd = 0;
    // The compilation of the header (high half) and of the body (low half).
    size_t version = 0;
    // It declares variables, constants or cursors: a session holds them.
    bool stateful = false;
    // Its cursors with their queries ("CURSOR c ... IS query;", from the
    // header or the body), by name, and those the header declares.
    std::map<std::string, std::string> cursors;
    std::set<std::string> declaredCursors;
    // Its exceptions as a block holds them (the code EXCEPTION_INIT gave,
    // else the exception's identity), and those the header declares.
    std::map<std::string, Value> exceptions;
    std::set<std::string> declaredExceptions;
};

// The two halves of a package's version: whether its header changed.
bool sameHeader(size_t a, size_t b)
{
    return (a >> 32) == (b >> 32);
}

PackageLayout packageLayout(Db &d, Catalog &catalog, const CallTarget &c)
{
    PackageLayout out;
    for (const char *kind : {"PACKAGE", "PACKAGE BODY"}) {
        const bool body = std::string(kind) == "PACKAGE BODY";
        std::string text;
        for (auto &r : d.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY "
                              "line",
                              {c.owner, c.unit, kind}))
            text += r[0];
        // The unit as compiled: its text, and which compilation of which object.
        std::string compiled = text;
        for (auto &r : d.rows("SELECT o.object_id, coalesce(c.n, 0) FROM \"vn$objects\" o LEFT JOIN "
                              "\"vn$compiles\" c USING (object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3",
                              {c.owner, c.unit, kind}))
            compiled += '\0' + r[0] + '\0' + r[1];
        const size_t half = std::hash<std::string>{}(compiled) & 0xFFFFFFFFu;
        out.version |= body ? half : half << 32;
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
                if (ch.isKw("CURSOR")) {
                    out.stateful = true;
                    const size_t at = ch.p, end = ch.endOfStatement();
                    const std::string name = ch.at(at + 1).text;
                    if (!body)
                        out.declaredCursors.insert(name);
                    // A header's "CURSOR c RETURN type;" leaves the query to the body.
                    bool query = false;
                    for (size_t k = at; k < end && !query; ++k)
                        query = isKeyword(t[k], "IS");
                    if (query)
                        out.cursors[name] = text.substr(t[at].pos, t[end].pos + t[end].len - t[at].pos);
                }
                if (ch.isKw("EXCEPTION", 1)) {
                    const std::string name = ch.at(ch.p).text;
                    out.exceptions[name] = Value::fromText(c.owner + "." + c.unit + "." + name);
                    if (!body)
                        out.declaredExceptions.insert(name);
                }
                // PRAGMA EXCEPTION_INIT (name, -code);
                if (ch.isKw("PRAGMA") && ch.isKw("EXCEPTION_INIT", 1) && isOperator(ch.at(ch.p + 2), "(") &&
                    isOperator(ch.at(ch.p + 4), ",") && isOperator(ch.at(ch.p + 5), "-") &&
                    ch.at(ch.p + 6).kind == Token::Number && out.exceptions.count(ch.at(ch.p + 3).text)) {
                    const int64_t code = Decimal::parse(ch.at(ch.p + 6).text).round(0).toInt64();
                    out.exceptions[ch.at(ch.p + 3).text] = Value::number(std::to_string(code));
                }
                if (ch.isKw("CURSOR") || ch.isKw("TYPE") || ch.isKw("SUBTYPE") || ch.isKw("PRAGMA") ||
                    ch.isKw("EXCEPTION", 1)) {
                    ch.p = ch.endOfStatement() + 1;
                    continue;
                }
                PackageVariable v;
                v.name = ch.ident();
                v.declaredPart = !body;
                v.constant = ch.acceptKw("CONSTANT");
                ch.typeRef();
                if (ch.acceptKw("NOT"))
                    ch.expectKw("NULL");
                if (ch.acceptOp(":=") || ch.acceptKw("DEFAULT")) {
                    size_t s = ch.p, e = ch.endOfStatement();
                    v.initial = text.substr(t[s].pos, t[e - 1].pos + t[e - 1].len - t[s].pos);
                    ch.p = e;
                }
                ch.expectOp(";");
                out.variables.push_back(std::move(v));
            }
            if (body && ch.isKw("BEGIN")) {
                out.initFrom = ch.p;
                out.initEnd = t.size() - 1;
            }
        } catch (const Checker::Syntax &) {
        }
        if (body) {
            out.bodyText = std::move(text);
            out.bodyTokens = std::move(t);
        }
    }
    out.stateful = out.stateful || !out.variables.empty();
    return out;
}

// Makes the package's variables known to a call of it: in the session's
// state, set up on the package's first use in the session (declarations,
// then the body's initialisation section), or among `params` for this call
// alone where the host keeps no state. Returns the layout for its names.
PackageLayout preparePackage(PlsqlHost &host, Db &d, Catalog &catalog, const CallTarget &c,
                             std::map<std::string, Value> &params, SubprogramContext &context)
{
    PackageLayout layout = packageLayout(d, catalog, c);
    bool fresh = true;
    size_t held = 0;
    const std::string key = c.owner + "." + c.unit;
    std::map<std::string, Value> *state = host.packageState(key, layout.version, fresh, held);
    if (held != 0 && held != layout.version && layout.stateful) {
        // Compiled since the session set its state up: the session's package
        // states go, and this call fails; the next one starts afresh.
        host.forgetPackageState({});
        const std::string what = (sameHeader(held, layout.version) ? "package body \"" : "package \"") + key + "\"";
        OraError e = oraError(4068);
        e.extraRecords = {oraError(4061, {what}).message, oraError(4065, {what}).message,
                          oraError(6508, {key}).message};
        throw e;
    }
    context.packageExceptions = layout.exceptions;
    std::map<std::string, Value> local;
    std::map<std::string, Value> &vars = state ? *state : local;
    for (const PackageVariable &v : layout.variables)
        if (!params.count(v.name))
            context.packageVariables.insert(v.name);
    // An open package cursor is the session's: its rows stand in the state
    // under a name no identifier reaches, as a block's cursors do.
    for (const auto &[name, declaration] : layout.cursors) {
        context.packageCursors.push_back(declaration);
        context.packageVariables.insert(name + "%");
    }
    if (fresh) {
        for (const auto &[name, declaration] : layout.cursors)
            vars[name + "%"] = Value();
        for (const PackageVariable &v : layout.variables) {
            Value value;
            if (!v.initial.empty()) {
                std::vector<std::vector<Value>> rows;
                std::map<std::string, Value *> none;
                host.runSql("SELECT " + v.initial + " FROM dual", none, &rows, nullptr);
                if (!rows.empty())
                    value = rows[0][0];
            }
            vars[v.name] = value;
        }
        if (layout.initFrom > 0) {
            SubprogramContext init;
            init.package = c.unit;
            init.owner = c.owner;
            for (const PackageVariable &v : layout.variables)
                init.packageVariables.insert(v.name);
            init.packageCursors = context.packageCursors;
            for (const auto &[name, declaration] : layout.cursors)
                init.packageVariables.insert(name + "%");
            init.packageState = &vars;
            init.packageExceptions = layout.exceptions;
            std::map<std::string, Value> none;
            try {
                runSubprogram(host, layout.bodyText, layout.bodyTokens, layout.initFrom, layout.initEnd, none,
                              init);
            } catch (...) {
                // Not set up: the next use runs the initialisation again.
                if (state)
                    host.forgetPackageState(key);
                throw;
            }
        }
    }
    if (state) {
        context.packageState = state;
    } else {
        for (auto &[n, v] : local)
            params.emplace(n, std::move(v));
    }
    return layout;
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

Value *storedPackageVariable(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                             bool *constant)
{
    if (name.size() < 2)
        return nullptr;
    Db d(db);
    auto target = resolveCall(d, catalog.currentSchema(), name);
    if (!target || target->type != "PACKAGE" || target->member.empty())
        return nullptr;
    const PackageLayout probe = packageLayout(d, catalog, *target);
    // The member's place in the session's state of the package, which the
    // package's first use here makes.
    auto sessionSlot = [&](bool readOnly) -> Value * {
        std::map<std::string, Value> params;
        SubprogramContext context;
        preparePackage(host, d, catalog, *target, params, context);
        if (!context.packageState)
            return nullptr;
        if (constant)
            *constant = readOnly;
        return &(*context.packageState)[target->member];
    };
    if (target->member.back() == '%') {
        // A header's cursor, by the name its open rows stand under.
        const std::string cursor = target->member.substr(0, target->member.size() - 1);
        if (!probe.declaredCursors.count(cursor) || !probe.cursors.count(cursor))
            return nullptr;
        return sessionSlot(true);
    }
    auto declared = std::find_if(probe.variables.begin(), probe.variables.end(), [&](const PackageVariable &v) {
        return v.declaredPart && v.name == target->member;
    });
    if (declared == probe.variables.end())
        return nullptr;
    return sessionSlot(declared->constant);
}

std::optional<Value> storedPackageException(sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name)
{
    if (name.size() < 2)
        return std::nullopt;
    Db d(db);
    auto target = resolveCall(d, catalog.currentSchema(), name);
    if (!target || target->type != "PACKAGE" || target->member.empty())
        return std::nullopt;
    const PackageLayout layout = packageLayout(d, catalog, *target);
    if (!layout.declaredExceptions.count(target->member))
        return std::nullopt;
    return layout.exceptions.at(target->member);
}

bool openStoredPackageCursor(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                             const std::vector<Value> &args)
{
    if (name.size() < 2)
        return false;
    Db d(db);
    auto target = resolveCall(d, catalog.currentSchema(), name);
    if (!target || target->type != "PACKAGE" || target->member.empty())
        return false;
    const PackageLayout probe = packageLayout(d, catalog, *target);
    if (!probe.declaredCursors.count(target->member) || !probe.cursors.count(target->member))
        return false;
    std::map<std::string, Value> params;
    SubprogramContext context;
    preparePackage(host, d, catalog, *target, params, context);
    context.package = target->unit;
    context.owner = target->owner;
    // The arguments come in as variables of names no package can declare.
    std::string text = "BEGIN OPEN " + quoteIdent(target->member);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string arg = "VN$ARG" + std::to_string(i + 1);
        params[arg] = args[i];
        text += (i ? ", " : "(") + quoteIdent(arg);
    }
    text += args.empty() ? "; END;" : "); END;";
    const std::vector<Token> tokens = lex(text);
    runSubprogram(host, text, tokens, 0, tokens.size() - 1, params, context);
    return true;
}

bool storedUnitExists(sqlite3 *db, const std::string &schema, const std::vector<std::string> &name)
{
    Db d(db);
    return resolveCall(d, schema, name).has_value();
}

bool packageDeclares(sqlite3 *db, const std::string &owner, const std::string &package, const std::string &name)
{
    Db d(db);
    return !d.rows("SELECT 1 FROM \"vn$arguments\" WHERE owner = ?1 AND package_name = ?2 AND object_name = ?3 "
                   "LIMIT 1",
                   {owner, package, name})
                .empty();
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
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i].kind != Token::Ident || t[i].text != "FUNCTION")
                continue;
            // the heading may name the function with its owner
            size_t name = i + 1;
            if (name + 2 < t.size() && isOperator(t[name + 1], "."))
                name += 2;
            if (t[name].text == wanted)
                for (size_t k = name + 1; k < t.size() && t[k].text != ";" &&
                                       !(t[k].kind == Token::Ident && (t[k].text == "IS" || t[k].text == "AS"));
                     ++k)
                    f.deterministic = f.deterministic || (t[k].kind == Token::Ident && t[k].text == "DETERMINISTIC");
        }
    } catch (const OraError &) {
    }
    return f;
}

static DebugProgram debugProgramOf(Db &d, const std::string &owner, const std::string &name, const std::string &type)
{
    DebugProgram p;
    p.ns = type == "PACKAGE BODY" || type == "TYPE BODY" ? 2 : type == "TRIGGER" ? 3 : 1;
    p.owner = owner;
    p.name = name;
    p.debugInfo = !d.rows("SELECT 1 FROM \"vn$probe\" JOIN \"vn$objects\" USING (object_id) WHERE owner = ?1 "
                          "AND name = ?2 AND type = ?3",
                          {owner, name, type})
                       .empty();
    return p;
}

namespace {

// A unit's text read into its tokens, and the headings and bodies of its
// subprograms of a name: what every call of it needs besides its
// arguments, the same while the text stays. The texts read last are kept.
struct UnitReading {
    std::string text;
    std::vector<Token> tokens;
    struct Heading {
        Subprogram sp;
        bool function = false;
        size_t bodyFrom = 0, bodyEnd = 0;
    };
    std::map<std::string, std::vector<Heading>> byName;
};

std::shared_ptr<UnitReading> readingOf(std::string text)
{
    thread_local std::list<std::shared_ptr<UnitReading>> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if ((*it)->text == text) {
            kept.splice(kept.begin(), kept, it);
            return kept.front();
        }
    auto r = std::make_shared<UnitReading>();
    r->text = std::move(text);
    r->tokens = lex(r->text);
    kept.push_front(r);
    if (kept.size() > 32)
        kept.pop_back();
    return r;
}

// The subprograms of that name with a body, in the order they stand.
const std::vector<UnitReading::Heading> &headingsOf(UnitReading &u, Db &d, Catalog &catalog, const std::string &owner,
                                                    const std::string &wanted)
{
    if (auto found = u.byName.find(wanted); found != u.byName.end())
        return found->second;
    std::vector<UnitReading::Heading> &out = u.byName[wanted];
    const std::vector<Token> &t = u.tokens;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || (t[i].text != "PROCEDURE" && t[i].text != "FUNCTION"))
            continue;
        UnitReading::Heading h;
        h.function = t[i].text == "FUNCTION";
        Checker ch(d, catalog, owner, u.text, t);
        ch.scopes.emplace_back();
        ch.p = i + 1;
        try {
            h.sp = ch.heading(h.function);
            if (h.sp.name != wanted || !(ch.acceptKw("IS") || ch.acceptKw("AS")))
                continue;
            h.bodyFrom = ch.p;
            ch.subprogramBody(h.sp);
            h.bodyEnd = ch.p;
        } catch (const Checker::Syntax &) {
            continue;
        }
        out.push_back(std::move(h));
    }
    return out;
}

// resolveCall's answer, kept by the catalogue while it stands.
std::optional<CallTarget> knownCallTarget(Db &d, Catalog &catalog, const std::vector<std::string> &name)
{
    const std::string schema = catalog.currentSchema();
    const std::vector<std::string> found = catalog.keptWords(Catalog::answerKey("call", schema, name), [&] {
        const auto t = resolveCall(d, schema, name);
        return t ? std::vector<std::string>{t->owner, t->unit, t->type, t->member} : std::vector<std::string>{};
    });
    if (found.size() != 4)
        return std::nullopt;
    return CallTarget{found[0], found[1], found[2], found[3]};
}

} // namespace

bool callStoredUnit(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                    std::vector<PlsqlHost::CallArg> &args, bool function, Value *result)
{
    // A unit that calls itself without end runs out of memory on a server;
    // here it would run out of stack first, so the depth is bounded and
    // answered with PL/SQL's STORAGE_ERROR, which the code may handle.
    static thread_local int depth = 0;
    struct Nesting {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;
    if (depth > kMaxStoredCallDepth)
        throw OraError(6500, "ORA-06500: PL/SQL: storage error");
    Db d(db);
    auto target = knownCallTarget(d, catalog, name);
    if (!target)
        return false;
    const CallTarget &c = *target;
    std::string kind = c.member.empty() ? c.type : "PACKAGE BODY";
    std::string shown = c.owner + "." + c.unit;
    auto status = [&](const std::string &type) {
        return catalog.keptAnswer("status\n" + c.owner + '\n' + c.unit + '\n' + type, [&] {
            auto r = d.rows("SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" o LEFT JOIN \"vn$status\" s "
                            "USING (object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3",
                            {c.owner, c.unit, type});
            return r.empty() ? std::string() : r[0][0];
        });
    };
    if (status(c.type) == "INVALID")
        throw OraError(6550, "PLS-00905: object " + shown + " is invalid");
    if (!c.member.empty()) {
        std::string body = status("PACKAGE BODY");
        if (body.empty()) {
            // A variable of a package without a body is read elsewhere.
            if (!packageDeclares(db, c.owner, c.unit, c.member))
                return false;
            OraError e = oraError(4067, {"package body \"" + shown + "\""});
            e.extraRecords = {oraError(6508, {shown}).message};
            throw e;
        }
        if (body == "INVALID")
            throw OraError(4063, "ORA-04063: package body \"" + shown + "\" has errors");
    }
    const std::shared_ptr<UnitReading> reading = readingOf(catalog.keptAnswer(
        "source\n" + c.owner + '\n' + c.unit + '\n' + kind, [&] {
            std::string text;
            for (auto &r : d.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER "
                                  "BY line",
                                  {c.owner, c.unit, kind}))
                text += r[0];
            return trimRight(text);
        }));
    const std::string &text = reading->text;
    const std::vector<Token> &t = reading->tokens;
    std::string wanted = c.member.empty() ? c.unit : c.member;
    // The subprogram whose parameters take the arguments: among the
    // overloads that take them by count and name, the one whose parameter
    // types match most of the arguments' types (the first on a tie).
    struct Candidate {
        Subprogram sp;
        size_t bodyFrom = 0, bodyEnd = 0;
        std::vector<int> argOf;
        int score = -1;
    };
    std::optional<Candidate> best;
    bool kindMismatch = false;
    bool named = false;
    for (const UnitReading::Heading &h : headingsOf(*reading, d, catalog, c.owner, wanted)) {
        named = true;
        const Subprogram &sp = h.sp;
        const bool isFunction = h.function;
        const size_t bodyFrom = h.bodyFrom, bodyEnd = h.bodyEnd;
        // Arguments to parameters: positional first, then by name.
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
        // A condition goes to a BOOLEAN parameter alone.
        for (size_t q = 0; q < sp.params.size() && fits; ++q)
            fits = argOf[q] < 0 || !args[size_t(argOf[q])].boolean || sp.params[q].type == "BOOLEAN";
        if (!fits)
            continue;
        // A procedure and a function may share a name and parameters: the
        // call's place (statement or expression) chooses between them.
        if (function != isFunction) {
            kindMismatch = true;
            continue;
        }
        int score = 0;
        for (size_t q = 0; q < sp.params.size(); ++q)
            if (argOf[q] >= 0 && sameTypeFamily(args[size_t(argOf[q])].value, sp.params[q].type))
                ++score;
        if (!best || score > best->score)
            best = Candidate{sp, bodyFrom, bodyEnd, argOf, score};
    }
    if (best) {
        const Subprogram &sp = best->sp;
        const std::vector<int> &argOf = best->argOf;
        const bool isFunction = function;
        std::map<std::string, Value> params;
        for (size_t q = 0; q < sp.params.size(); ++q) {
            const Param &pr = sp.params[q];
            if (argOf[q] >= 0) {
                if (pr.mode != "IN" && !args[size_t(argOf[q])].target)
                    throw OraError(6550, "PLS-00363: expression '" + pr.name +
                                             "' cannot be used as an assignment target");
                // An OUT record or collection starts empty, in the shape of its actual.
                params[pr.name] = pr.mode == "OUT" ? emptyLike(args[size_t(argOf[q])].value)
                                                   : args[size_t(argOf[q])].value;
            } else {
                std::vector<std::vector<Value>> rows;
                std::map<std::string, Value *> none;
                host.runSql("SELECT " + pr.defaultValue + " FROM dual", none, &rows, nullptr);
                params[pr.name] = rows.empty() ? Value() : rows[0][0];
            }
        }
        SubprogramContext context;
        if (!c.member.empty())
            preparePackage(host, d, catalog, c, params, context);
        for (const Param &pr : sp.params)
            if (pr.mode == "IN")
                context.readOnly.insert(pr.name);
        if (host.debugHook())
            context.program = debugProgramOf(d, c.owner, c.unit, kind);
        context.package = c.member.empty() ? std::string() : c.unit;
        context.owner = c.member.empty() ? std::string() : c.owner;
        context.returnsBoolean = isFunction && sp.returnType == "BOOLEAN";
        context.function = isFunction;
        context.name = sp.name;
        for (const Param &pr : sp.params)
            context.paramTypes[pr.name] = pr.typeText.empty() ? pr.type : pr.typeText;
        context.callStackName = kind + " " + shown;
        std::transform(context.callStackName.begin(), context.callStackName.begin() + long(kind.size()),
                       context.callStackName.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        Value r;
        try {
            r = runSubprogram(host, text, t, best->bodyFrom, best->bodyEnd, params, context);
        } catch (OraError &e) {
            // Lines inside the unit name it, as Oracle's error stack does.
            for (std::string &rec : e.extraRecords)
                if (rec.rfind("ORA-06512: at line ", 0) == 0)
                    rec = "ORA-06512: at \"" + shown + "\", line " + rec.substr(19);
            throw;
        }
        std::vector<std::pair<PlsqlHost::CallArg *, Value>> outs;
        for (size_t q = 0; q < sp.params.size(); ++q)
            if (argOf[q] >= 0 && sp.params[q].mode != "IN")
                outs.emplace_back(&args[size_t(argOf[q])], params[sp.params[q].name]);
        plsqlrun::Interp::copyBack(outs);
        if (function && result)
            *result = r;
        return true;
    }
    // A package member of no such name: the caller looks further.
    if (!named && !c.member.empty())
        return false;
    if (kindMismatch)
        throw OraError(6550, function ? "PLS-00222: no function with name '" + wanted + "' exists in this scope"
                                      : "PLS-00221: '" + wanted + "' is not a procedure or is undefined");
    throw OraError(6550, "PLS-00306: wrong number or types of arguments in call to '" + wanted + "'");
}

namespace {

PlsqlTypePtr findStoredType(Db &d, const std::string &schema, const std::string &package,
                            const std::vector<std::string> &name, int depth)
{
    if (depth > 16 || name.empty() || name.size() > 3)
        return nullptr;
    auto source = [&](const std::string &o, const std::string &n, const char *type) {
        std::string text;
        for (auto &r : d.rows("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY "
                              "line",
                              {o, n, type}))
            text += r[0];
        return text;
    };
    struct Try {
        std::string owner, package, type;
    };
    std::vector<Try> tries;
    if (name.size() == 1) {
        if (!package.empty())
            tries.push_back({schema, package, name[0]});
        tries.push_back({schema, "", name[0]});
    } else if (name.size() == 2) {
        tries.push_back({schema, name[0], name[1]});
        tries.push_back({name[0], "", name[1]});
    } else {
        tries.push_back({name[0], name[1], name[2]});
    }
    for (const Try &x : tries) {
        // Names inside the declaration resolve where it stands.
        PlsqlTypeResolver inner = [&](const std::vector<std::string> &n) {
            return findStoredType(d, x.owner, x.package, n, depth + 1);
        };
        std::vector<const char *> kinds;
        if (x.package.empty())
            kinds = {"TYPE"};
        else if (x.package == package)
            kinds = {"PACKAGE", "PACKAGE BODY"};
        else
            kinds = {"PACKAGE"};
        for (const char *kind : kinds) {
            std::string text = source(x.owner, x.package.empty() ? x.type : x.package, kind);
            if (text.empty())
                continue;
            std::vector<Token> t;
            try {
                t = lex(text);
            } catch (const OraError &) {
                continue;
            }
            size_t at = t.size();
            if (x.package.empty()) {
                for (size_t i = 2; i < t.size() && at == t.size(); ++i)
                    if (isKeyword(t[i], "AS") || isKeyword(t[i], "IS"))
                        at = i + 1;
            } else {
                for (size_t i = 1; i + 2 < t.size() && at == t.size(); ++i)
                    if (isKeyword(t[i], "TYPE") && !isOperator(t[i - 1], "%") && t[i + 1].text == x.type &&
                        (isKeyword(t[i + 2], "IS") || isKeyword(t[i + 2], "AS")))
                        at = i + 3;
            }
            if (at >= t.size())
                continue;
            try {
                auto r = std::make_shared<PlsqlType>(*parseTypeDefinition(t, at, inner));
                r->owner = x.owner;
                r->name = x.package.empty() ? x.type : x.package;
                r->subname = x.package.empty() ? std::string() : x.type;
                return r;
            } catch (const OraError &) {
                continue;
            }
        }
    }
    return nullptr;
}

} // namespace

PlsqlTypePtr storedType(sqlite3 *db, const std::string &schema, const std::string &package,
                        const std::vector<std::string> &name)
{
    Db d(db);
    return findStoredType(d, schema, package, name, 0);
}

uint64_t compiledUnits()
{
    return compiledUnitCount.load();
}

uint64_t compiledBlocks()
{
    return compiledBlockCount.load();
}

void runCodeDdl(CodeHost &host, const std::string &text)
{
    CodeDdl(host).run(text);
}

// The objects (owner, name, type) and all that depends on them, however
// far, are INVALID.
static void invalidateWithDependants(Db &d, std::vector<std::vector<std::string>> todo);

void refreshCodeStatus(sqlite3 *db)
{
    Db d(db);
    // Only what belongs to the objects noted as changed is read, so that a
    // DDL costs the same in a schema of ten units and of ten thousand;
    // where changes went unnoted (a database older than the record), every
    // object is.
    const bool everything = !d.rows("SELECT 1 FROM \"vn$meta\" WHERE key = 'code_status_unnoted'").empty();
    if (!everything && d.rows("SELECT 1 FROM \"vn$touched\" LIMIT 1").empty()) {
        syncTriggerFiring(db, false);
        return;
    }
    // Rows of `t` whose (owner, name) is among the noted objects.
    auto noted = [&](const std::string &t, const char *owner, const char *name) {
        return everything ? std::string()
                          : " AND (\"" + t + "\"." + owner + ", \"" + t + "\"." + name +
                                ") IN (SELECT owner, name FROM \"vn$touched\")";
    };
    auto notedId = [&](const std::string &t) {
        return everything ? std::string()
                          : " AND \"" + t + "\".object_id IN (SELECT object_id FROM \"vn$touched\" WHERE object_id <> 0)";
    };
    // Triggers go with their tables.
    for (auto &r : d.rows("SELECT o.owner, o.name FROM \"vn$objects\" o WHERE o.type = 'TRIGGER' AND NOT EXISTS "
                          "(SELECT 1 FROM \"vn$objects\" t WHERE t.owner = o.target_owner AND t.name = "
                          "o.table_name AND t.type IN ('TABLE','VIEW'))" +
                          (everything ? std::string()
                                      : " AND (o.target_owner, o.table_name) IN (SELECT owner, name FROM "
                                        "\"vn$touched\")"))) {
        std::vector<std::string> k{r[0], r[1]};
        d.rows("DELETE FROM \"vn$status\" WHERE object_id IN (SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 "
               "AND name = ?2 AND type = 'TRIGGER')",
               k);
        d.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TRIGGER'", k);
        for (const char *t : {"vn$source", "vn$errors", "vn$dependencies"})
            d.rows(std::string("DELETE FROM \"") + t + "\" WHERE owner = ?1 AND name = ?2 AND type = 'TRIGGER'", k);
        d.rows("DELETE FROM \"vn$triggers\" WHERE owner = ?1 AND trigger_name = ?2", k);
    }
    // What belonged to units that are gone (DROP USER ... CASCADE). The
    // triggers just taken away were noted as they went.
    for (const char *t : {"vn$source", "vn$errors"})
        d.exec(std::string("DELETE FROM \"") + t + "\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
               "o.owner = \"" + t + "\".owner AND o.name = \"" + t + "\".name AND o.type = \"" + t + "\".type)" +
               noted(t, "owner", "name"));
    d.exec("DELETE FROM \"vn$javaclasses\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$javaclasses\".owner AND o.name = \"vn$javaclasses\".name AND o.type = 'JAVA CLASS')" +
           noted("vn$javaclasses", "owner", "name"));
    d.exec("DELETE FROM \"vn$arguments\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.object_id = "
           "\"vn$arguments\".object_id)" + notedId("vn$arguments"));
    d.exec("DELETE FROM \"vn$procedures\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.object_id = "
           "\"vn$procedures\".object_id)" + notedId("vn$procedures"));
    d.exec("DELETE FROM \"vn$triggers\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$triggers\".owner AND o.name = \"vn$triggers\".trigger_name AND o.type = 'TRIGGER')" +
           noted("vn$triggers", "owner", "trigger_name"));
    d.exec("DELETE FROM \"vn$trigger_cols\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$triggers\" t WHERE t.owner = "
           "\"vn$trigger_cols\".trigger_owner AND t.trigger_name = \"vn$trigger_cols\".trigger_name)" +
           noted("vn$trigger_cols", "trigger_owner", "trigger_name"));
    d.exec("DELETE FROM \"vn$coll_types\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$coll_types\".owner AND o.name = \"vn$coll_types\".type_name AND o.type = 'TYPE')" +
           noted("vn$coll_types", "owner", "type_name"));
    d.exec("DELETE FROM \"vn$pkgnames\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$pkgnames\".owner AND o.name = \"vn$pkgnames\".package AND o.type = 'PACKAGE')" +
           noted("vn$pkgnames", "owner", "package"));
    // Rows of dependants that are gone (dropped views and units).
    d.exec("DELETE FROM \"vn$dependencies\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = "
           "\"vn$dependencies\".owner AND o.name = \"vn$dependencies\".name AND o.type = \"vn$dependencies\".type)" +
           noted("vn$dependencies", "owner", "name"));
    // Dependants whose referenced object changed.
    const std::string differs = "coalesce(" + signatureSql("d.referenced_owner", "d.referenced_name",
                                                           "d.referenced_type") + ", '') <> coalesce(d.ref_sig, '')";
    auto changed = d.rows(everything ? "SELECT DISTINCT d.owner, d.name, d.type FROM \"vn$dependencies\" d WHERE " +
                                           differs
                                     : "SELECT DISTINCT d.owner, d.name, d.type FROM \"vn$touched\" t CROSS JOIN "
                                       "\"vn$dependencies\" d ON d.referenced_owner = t.owner AND d.referenced_name = "
                                       "t.name WHERE " + differs);
    // A name of the owner's own now stands where a unit found a public
    // synonym: the unit must resolve it again.
    const std::string dependants = everything ? "\"vn$dependencies\" d"
                                              : "\"vn$touched\" t CROSS JOIN \"vn$dependencies\" d ON d.owner = "
                                                "t.owner AND d.referenced_name = t.name";
    auto shadowed = d.rows("SELECT DISTINCT d.owner, d.name, d.type FROM " + dependants +
                           " WHERE d.referenced_owner = 'PUBLIC' AND d.referenced_type = 'SYNONYM' AND EXISTS (SELECT "
                           "1 FROM \"vn$objects\" o WHERE o.owner = d.owner AND o.name = d.referenced_name AND o.type "
                           "IN " + kSchemaNamespace + ")");
    changed.insert(changed.end(), shadowed.begin(), shadowed.end());
    invalidateWithDependants(d, changed);
    syncTriggerFiring(db, everything);
    // What the checks above changed themselves (a trigger taken away, a
    // status row) moves no signature they have not read, and the firing
    // triggers of its table were made again with it.
    d.exec("DELETE FROM \"vn$touched\"; DELETE FROM \"vn$meta\" WHERE key = 'code_status_unnoted'");
}

void invalidateRevoked(sqlite3 *db, const std::string &owner, const std::string &name, const std::string &grantee)
{
    Db d(db);
    // A role's grants count for no stored code or view.
    if (grantee != "PUBLIC" && !d.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 1", {grantee}).empty())
        return;
    invalidateWithDependants(d, d.rows("SELECT DISTINCT owner, name, type FROM \"vn$dependencies\" WHERE "
                                       "referenced_owner = ?1 AND referenced_name = ?2 AND owner <> ?1 AND (owner = ?3 "
                                       "OR ?3 = 'PUBLIC')",
                                       {owner, name, grantee}));
}

static void invalidateWithDependants(Db &d, std::vector<std::vector<std::string>> todo)
{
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
