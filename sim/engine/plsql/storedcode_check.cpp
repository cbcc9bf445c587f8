// The compile check of stored code: declarations, statement structure,
// names (locals, parameters, package members, other units) and embedded
// SQL, which goes through the same translator as any statement so that
// its table and column errors are Oracle's. It finds the ordinary errors a
// developer makes; it is not a full PL/SQL type checker.
#include "engine/plsql/storedcode_p.h"

namespace vnsim {

Checker::Checker(Db db, Catalog &cat, std::string owner, const std::string &text,
        const std::vector<Token> &t)
    : db_(db), cat_(cat), owner_(std::move(owner)), text_(text), t_(t)
{
}

unsigned Checker::lineOf(unsigned pos) const
{
    unsigned line = 1;
    for (unsigned i = 0; i < pos && i < text_.size(); ++i)
        line += text_[i] == '\n';
    return line;
}

unsigned Checker::columnOf(unsigned pos) const
{
    size_t nl = pos ? text_.rfind('\n', pos - 1) : std::string::npos;
    return unsigned(nl == std::string::npos ? pos + 1 : pos - nl);
}

void Checker::error(size_t tok, const std::string &msg, int order)
{
    unsigned pos = at(tok).kind == Token::End ? unsigned(trimRight(text_).size()) : at(tok).pos;
    errors.push_back({lineOf(pos), columnOf(pos), msg, order});
}

void Checker::syntax(const std::string &expecting)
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

void Checker::expectKw(const char *w)
{
    // The symbols expected are listed as Oracle lists keywords: in lower case.
    if (!acceptKw(w)) {
        std::string shown = w;
        for (char &c : shown)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        syntax(shown);
    }
}

void Checker::expectOp(const char *o)
{
    if (!acceptOp(o))
        syntax(o);
}

std::string Checker::ident()
{
    if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
        syntax("<an identifier>");
    return t_[p++].text;
}

const Checker::Sym *Checker::find(const std::string &n) const
{
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
        if (auto f = it->find(n); f != it->end())
            return &f->second;
    if (auto f = outer.find(n); f != outer.end())
        return &f->second;
    return nullptr;
}

void Checker::declare(const std::string &n, const std::string &kind)
{
    if (!scopes.empty())
        scopes.back()[n].kind = kind;
}

std::optional<ObjectRef> Checker::codeObject(const std::string &schema, const std::string &n)
{
    std::vector<std::string> owners = schema.empty() ? std::vector<std::string>{owner_, "PUBLIC"}
                                                     : std::vector<std::string>{schema};
    std::string name = n;
    for (int depth = 0; depth < 16; ++depth) {
        std::vector<std::vector<std::string>> r;
        std::string owner;
        for (const std::string &o : owners) {
            r = db_.rows("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 "
                         "AND type IN ('PROCEDURE','FUNCTION','PACKAGE','TYPE','SEQUENCE','SYNONYM','TABLE','VIEW') "
                         "ORDER BY type",
                         {o, name});
            if (!r.empty()) {
                owner = o;
                break;
            }
        }
        if (r.empty())
            return std::nullopt;
        deps.insert({owner, name, r[0][0]});
        if (r[0][0] != "SYNONYM") {
            // Another schema's object the owner may not use does not exist
            // for his code.
            ObjectRef o{owner, name, r[0][0]};
            if (owner != owner_ && owner != "SYS" && !usable(o))
                return std::nullopt;
            return o;
        }
        owners = {r[0][1]};
        name = r[0][2];
    }
    return std::nullopt;
}

bool Checker::usable(const ObjectRef &o)
{
    if (o.type == "TABLE" || o.type == "VIEW" || o.type == "SEQUENCE")
        return cat_.resolve(o.owner, o.name).has_value();
    return cat_.mayExecute(o);
}

bool Checker::noteSynonyms(const std::string &schema, const std::string &n)
{
    const std::string named = std::string("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = "
                                          "?1 AND name = ?2 AND type IN ") + kSchemaNamespace;
    std::string o = schema, name = n;
    if (o.empty())
        o = db_.rows(named, {owner_, name}).empty() ? "PUBLIC" : owner_;
    bool found = false;
    for (int depth = 0; depth < 16; ++depth) {
        auto r = db_.rows(named, {o, name});
        found = found || !r.empty();
        if (r.empty() || r[0][0] != "SYNONYM")
            break;
        deps.insert({o, name, "SYNONYM"});
        o = r[0][1];
        name = r[0][2];
    }
    return found;
}

std::string Checker::statusOf(const std::string &o, const std::string &n, const std::string &type)
{
    auto r = db_.rows("SELECT coalesce(s.status, 'VALID') FROM \"vn$objects\" b LEFT JOIN \"vn$status\" s "
                      "ON s.object_id = b.object_id WHERE b.owner = ?1 AND b.name = ?2 AND b.type = ?3",
                      {o, n, type});
    return r.empty() ? "" : r[0][0];
}

std::set<std::string> Checker::packageMembers(const std::string &o, const std::string &n)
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

void Checker::invalidUse(size_t tok, const std::string &o, const std::string &n)
{
    error(tok, "PLS-00905: object " + o + "." + n + " is invalid");
    error(stmtStart_, "PL/SQL: Statement ignored", 0);
}

size_t Checker::checkName(size_t i, bool call)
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
    if (!obj && parts.size() > 1) {
        if (!db_.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1", {first}).empty()) {
            obj = codeObject(first, parts[1]);
            memberAt = 2;
        }
    }
    if (!obj) {
        std::string shown;
        for (size_t k = 0; k < std::min<size_t>(parts.size(), 2); ++k)
            shown += (k ? "." : "") + parts[k];
        if (parts.size() > 1 && builtinFunctions().count(first))
            return j;
        if (parts.size() == 1 && sqlKnows(i))
            return j;
        error(i, "PLS-00201: identifier '" + shown + "' must be declared");
        error(stmtStart_, "PL/SQL: Statement ignored", 0);
        return j;
    }
    // A synonym's name stands for its object's.
    const std::string &objOwner = obj->owner, &objName = obj->name, &kind = obj->type;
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

bool Checker::sqlKnows(size_t i)
{
    // Its arguments as binds, in a query with no column of its own.
    std::string call = at(i).kind == Token::QIdent ? quoteIdent(at(i).text) : at(i).text;
    if (isOperator(at(i + 1), "(")) {
        const size_t close = closingOf(i + 1);
        call += "(";
        int n = 0;
        for (size_t k = i + 2; k < close;) {
            k = scanTokens(t_, k, close, [](const Token &x, int depth) { return depth == 0 && isOperator(x, ","); }) + 1;
            call += (n ? ", :a" : ":a") + std::to_string(n);
            ++n;
        }
        call += ")";
    }
    const std::string sql = "SELECT " + call + " FROM (SELECT 1 FROM DUAL)";
    try {
        const std::vector<Token> toks = lex(sql);
        Translator(cat_, toks, sql).query(0);
    } catch (const OraError &e) {
        return e.code != 904;
    }
    return true;
}

void Checker::expression(size_t from, size_t to)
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
            // CAST(x AS type), TREAT(x AS type): the type is no name of the expression.
            if (i > from && isKeyword(at(i - 1), "AS")) {
                i = isOperator(at(i + 1), "(") ? closingOf(i + 1) + 1 : i + 1;
                continue;
            }
            // x IS [NOT] A SET
            if (k.text == "A" && isKeyword(at(i + 1), "SET") &&
                (isKeyword(at(i - 1), "IS") || (isKeyword(at(i - 1), "NOT") && isKeyword(at(i - 2), "IS")))) {
                i += 2;
                continue;
            }
            const bool called = at(i + 1).kind == Token::Op && at(i + 1).text == "(";
            if (called && k.text == "DECODE" && !find(k.text)) {
                error(i, "PLS-00204: function or pseudo-column 'DECODE' may be used inside a SQL statement only");
                error(stmtStart_, "PL/SQL: Statement ignored", 0);
            }
            const size_t before = errors.size();
            const size_t after = checkName(i, called);
            if (errors.size() == before)
                call(i, after, false);
            i = after;
            continue;
        }
        ++i;
    }
}

void Checker::grammar(size_t from, size_t to, const char *closer, bool pathOnly)
{
    if (auto broken = expressionBreak(t_, from, to, closer, pathOnly)) {
        p = broken->at;
        syntax(broken->expecting);
    }
}

void Checker::bounds(size_t from, size_t to, const char *closer)
{
    const size_t range = scanTokens(t_, from, to, [](const Token &k, int depth) {
        return depth == 0 && isOperator(k, "..");
    });
    if (range == to) {
        grammar(from, to, closer, true);
        return;
    }
    grammar(from, range, "..");
    grammar(range + 1, to, closer);
}

size_t Checker::closingOf(size_t open) const
{
    return scanTokens(t_, open + 1, t_.size(), [](const Token &k, int depth) { return depth == 0 && isOperator(k, ")"); });
}

size_t Checker::endOfStatement()
{
    size_t i = scanTokens(t_, p, t_.size(), [](const Token &k, int depth) {
        return depth <= 0 && isOperator(k, ";");
    });
    if (isOperator(at(i), ";"))
        return i;
    // A parenthesis left open: the parser meets the ';' where it wanted
    // the ')'.
    const size_t semi = scanTokens(t_, p, t_.size(), [](const Token &k, int) { return isOperator(k, ";"); });
    p = isOperator(at(semi), ";") ? semi : t_.size() - 1;
    syntax(p == semi ? operatorExpected(") ,") : ";");
}

size_t Checker::scanTo(const char *stop)
{
    // A CASE expression's own WHEN and THEN are not the statement's.
    int cases = 0;
    size_t i = scanTokens(t_, p, t_.size(), [&](const Token &k, int depth) {
        if (depth == 0 && isKeyword(k, "CASE"))
            ++cases;
        else if (depth == 0 && cases > 0 && isKeyword(k, "END"))
            --cases;
        return depth == 0 && cases == 0 && (isKeyword(k, stop) || isOperator(k, ";"));
    });
    if (isKeyword(at(i), stop))
        return i;
    p = std::min(i, t_.size() - 1);
    syntax(stop);
}

int Checker::columnsOf(size_t i)
{
    std::string name = text_.substr(at(i).pos, at(i).len);
    if (isOperator(at(i + 1), ".") && (at(i + 2).kind == Token::Ident || at(i + 2).kind == Token::QIdent))
        name += "." + text_.substr(at(i + 2).pos, at(i + 2).len);
    const std::string sql = "SELECT * FROM " + name;
    try {
        const std::vector<Token> toks = lex(sql);
        Recording rec(cat_, *this);
        return int(Translator(rec, toks, sql).query(0).columns.size());
    } catch (const OraError &) {
        return -1;
    }
}

int Checker::recordFields(const std::string &type, size_t typeAt)
{
    const std::string suffix = "%ROWTYPE";
    if (type.size() > suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0) {
        if (const Sym *c = find(type.substr(0, type.size() - suffix.size())); c && c->kind == "CURSOR")
            return c->fields;
        return columnsOf(typeAt);
    }
    const Sym *t = find(type);
    return t && t->kind == "TYPE" ? t->fields : -1;
}

void Checker::recordShape(size_t from, size_t recordAt)
{
    const Sym *r = find(at(recordAt).text);
    if (!r || r->fields < 0 || isOperator(at(recordAt + 1), "."))
        return;
    const size_t tableAt = isKeyword(at(from), "INSERT") ? from + 2 : from + 1;
    const int columns = columnsOf(tableAt);
    if (columns < 0 || columns == r->fields)
        return;
    error(recordAt, columns > r->fields ? "PL/SQL: ORA-00947: not enough values" : "PL/SQL: ORA-00913: too many values");
    error(from, "PL/SQL: SQL Statement ignored", 0);
}

int Checker::sqlStatement(size_t from, size_t to)
{
    std::string sql;
    std::vector<std::pair<size_t, unsigned>> map; // offset in sql → source position
    bool select = at(from).text == "SELECT" || at(from).text == "WITH";
    int depth = 0;
    const std::vector<bool> columns = sqlOwnNames(t_, from, to);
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
        // INSERT ... VALUES r, UPDATE ... SET ROW = r: the record's fields
        // are checked as it runs.
        if (depth == 0 && isKeyword(k, "VALUES") && !isOperator(at(i + 1), "(")) {
            const Sym *s = find(at(i + 1).text);
            if (s && (s->kind == "VAR" || s->kind == "RECORD" || s->kind == "PARAM")) {
                recordShape(from, i + 1);
                return -1;
            }
        }
        if (depth == 0 && isKeyword(k, "SET") && isKeyword(at(i + 1), "ROW") && isOperator(at(i + 2), "=")) {
            const Sym *s = find(at(i + 3).text);
            if (s && (s->kind == "VAR" || s->kind == "RECORD" || s->kind == "PARAM")) {
                recordShape(from, i + 3);
                return -1;
            }
        }
        bool afterDot = i > from && at(i - 1).kind == Token::Op && at(i - 1).text == ".";
        bool beforeDot = at(i + 1).kind == Token::Op && at(i + 1).text == ".";
        std::string piece = text_.substr(k.pos, k.len);
        if (isKeyword(k, "CURRENT") && isKeyword(at(i + 1), "OF") && i > from && isKeyword(at(i - 1), "WHERE") &&
            i + 2 < to) {
            // WHERE CURRENT OF c: a row by its ROWID.
            piece = "ROWID = :\"vn$b" + std::to_string(i) + "\"";
            i += 2;
        } else if (k.kind == Token::Bind) {
            piece = ":\"vn$b" + std::to_string(i) + "\"";
            // A bound table's element, :t(i), is one value.
            if (isOperator(at(i + 1), "(")) {
                i = closingOf(i + 1);
                beforeDot = isOperator(at(i + 1), ".");
            }
            if (beforeDot) // :NEW.col
                i += 2;
        } else if ((k.kind == Token::Ident || k.kind == Token::QIdent) && !afterDot &&
                   !(i - from < columns.size() && columns[i - from])) {
            const Sym *s = find(k.text);
            if (s && (s->kind == "VAR" || s->kind == "RECORD" || s->kind == "PARAM")) {
                piece = ":\"vn$b" + std::to_string(i) + "\"";
                // A collection's element, l(i) or l(i).field, is one value too.
                if (isOperator(at(i + 1), "(")) {
                    i = scanTokens(t_, i + 1, to, [](const Token &x, int d) { return d == 1 && isOperator(x, ")"); });
                    beforeDot = isOperator(at(i + 1), ".");
                }
                if (beforeDot)
                    i += 2;
            } else if (s && s->kind == "FUNC" && !outer.count(k.text) && isOperator(at(i + 1), "(")) {
                // A function of the block or the body alone: SQL cannot call it.
                error(i, "PLS-00231: function '" + k.text + "' may not be used in SQL statement");
            } else if (beforeDot && !s && !builtinFunctions().count(k.text) && !isOperator(at(i + 3), "(") &&
                       !(isOperator(at(i + 3), ".") && isOperator(at(i + 5), "("))) {
                // pkg.var or a unit's member: a bind when it is code (a
                // package's function stays for SQL to call)
                if (codeObjectIsCode(k.text)) {
                    piece = ":\"vn$b" + std::to_string(i) + "\"";
                    i += 2;
                } else if (i + 4 < to && isOperator(at(i + 3), ".") && at(i + 2).kind == Token::Ident &&
                           at(i + 4).kind == Token::Ident && schemaPackage(k.text, at(i + 2).text)) {
                    // schema.pkg.var, the package under its name or a synonym's
                    piece = ":\"vn$b" + std::to_string(i) + "\"";
                    i += 4;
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
        return -1;
    }
    Recording rec(cat_, *this);
    Translator tr(rec, toks, sql);
    try {
        const std::string &w = toks[0].text;
        if (w == "SELECT" || w == "WITH")
            return int(tr.query(0).columns.size());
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
            return -1;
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
    return -1;
}

bool Checker::codeObjectIsCode(const std::string &n)
{
    auto r = db_.rows("SELECT owner, type FROM \"vn$objects\" WHERE owner IN (?1, 'PUBLIC') AND name = ?2 AND type IN "
                      "('PACKAGE','FUNCTION','PROCEDURE','SEQUENCE') ORDER BY owner = 'PUBLIC'",
                      {owner_, n});
    if (!r.empty()) {
        // The unit's member is read from its package: the unit depends on it.
        if (r[0][1] == "PACKAGE")
            deps.insert({r[0][0], n, "PACKAGE"});
        return true;
    }
    if (systemPackage(n))
        return true;
    // A synonym (private, else public; through others) for a package stands
    // for it: its members are the package's, as under the package's name.
    const std::string named = std::string("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type IN ") +
                              kSchemaNamespace;
    return schemaPackage(db_.rows(named, {owner_, n}).empty() ? "PUBLIC" : owner_, n);
}

bool Checker::schemaPackage(const std::string &schema, const std::string &n)
{
    const std::string named = std::string("SELECT type, target_owner, target_name FROM \"vn$objects\" WHERE owner = "
                                          "?1 AND name = ?2 AND type IN ") + kSchemaNamespace;
    std::string o = schema, name = n;
    std::vector<std::tuple<std::string, std::string, std::string>> way;
    for (int depth = 0; depth < 16; ++depth) {
        auto r = db_.rows(named, {o, name});
        if (r.empty())
            return false;
        if (r[0][0] == "PACKAGE") {
            // The unit reads the package, by way of the synonyms if any.
            deps.insert(way.begin(), way.end());
            deps.insert({o, name, "PACKAGE"});
            return true;
        }
        if (r[0][0] != "SYNONYM")
            return false;
        way.emplace_back(o, name, "SYNONYM");
        o = r[0][1];
        name = r[0][2];
    }
    return false;
}

std::string Checker::typeRef()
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
            // schema.table.column%TYPE, schema.table%ROWTYPE
            if (std::count(full.begin(), full.end(), '.') == (attr == "TYPE" ? 2 : 1)) {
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
    // SIMPLE_INTEGER came with 11g: before it the name is no type.
    if (first == "SIMPLE_INTEGER" && full == first && cat_.version() < 110000) {
        error(start, "PLS-00201: identifier '" + full + "' must be declared");
        error(start, "PL/SQL: Item ignored", 0);
        return full;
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
        // pkg.type (a supplied package's too) or schema.type
        if (systemPackage(first) || codeObject("", first))
            return full;
        schema = first;
        tname = full.substr(full.find('.') + 1);
    }
    auto type = codeObject(schema, tname);
    if (!type || type->type != "TYPE") {
        error(start, "PLS-00201: identifier '" + full + "' must be declared");
        error(start, "PL/SQL: Item ignored", 0);
    }
    return full;
}

std::vector<Param> Checker::params()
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
            grammar(s, p, ") ,");
            expression(s, p);
            pr.defaultValue = text_.substr(at(s).pos, at(p - 1).pos + at(p - 1).len - at(s).pos);
        }
        out.push_back(pr);
    } while (acceptOp(","));
    expectOp(")");
    return out;
}

Subprogram Checker::heading(bool function)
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
        authid = ident();
    return s;
}

void Checker::declarations(bool spec)
{
    // Variables, types and cursors come before the subprograms' bodies.
    bool bodySeen = false;
    std::map<std::string, size_t> ahead; // declared ahead, by name: where
    while (cur().kind != Token::End && !isKw("BEGIN") && !isKw("END")) {
        stmtStart_ = p;
        if (acceptKw("PROCEDURE") || acceptKw("FUNCTION")) {
            bool fn = at(p - 1).text == "FUNCTION";
            const size_t nameAt = p;
            Subprogram s = heading(fn);
            // Its own body may call it.
            declare(s.name, fn ? "FUNC" : "PROC");
            if (!scopes.empty())
                scopes.back()[s.name].subs.push_back(s);
            if (acceptKw("IS") || acceptKw("AS")) {
                s.hasBody = true;
                bodySeen = true;
                ahead.erase(s.name);
                subprogramBody(s);
            } else {
                expectOp(";");
                ahead.emplace(s.name, nameAt);
            }
            subprograms.push_back(s);
            declare(s.name, fn ? "FUNC" : "PROC");
            continue;
        }
        if (acceptKw("PRAGMA")) {
            p = endOfStatement() + 1;
            continue;
        }
        if (bodySeen && !spec)
            syntax("begin function pragma procedure");
        if (acceptKw("CURSOR")) {
            std::string n = ident();
            scopes.emplace_back();
            for (auto &pr : params())
                declare(pr.name, "VAR");
            if (acceptKw("RETURN"))
                typeRef();
            int fields = -1;
            if (acceptKw("IS")) {
                size_t s = p, e = endOfStatement();
                fields = sqlStatement(s, e);
                p = e;
            }
            scopes.pop_back();
            expectOp(";");
            declare(n, "CURSOR");
            if (!scopes.empty())
                scopes.back()[n].fields = fields;
            continue;
        }
        if (acceptKw("TYPE") || acceptKw("SUBTYPE")) {
            std::string n = ident();
            int fields = -1;
            if (acceptKw("IS") || acceptKw("AS")) {
                if (acceptKw("RECORD")) {
                    expectOp("(");
                    fields = 0;
                    do {
                        ++fields;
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
                    const size_t typeAt = p;
                    fields = recordFields(typeRef(), typeAt);
                    if (acceptKw("NOT"))
                        expectKw("NULL");
                }
            }
            expectOp(";");
            declare(n, "TYPE");
            if (!scopes.empty())
                scopes.back()[n].fields = fields;
            continue;
        }
        // name [CONSTANT] type [NOT NULL] [:= expr] ; | name EXCEPTION ;
        std::string n = ident();
        if (acceptKw("EXCEPTION")) {
            expectOp(";");
            declare(n, "EXCEPTION");
            continue;
        }
        const size_t nameAt = p - 1;
        const bool constant = acceptKw("CONSTANT");
        const size_t typeAt = p;
        std::string ty = typeRef();
        bool notNull = ty == "NATURALN" || ty == "POSITIVEN" || ty == "SIMPLE_INTEGER";
        if (acceptKw("NOT")) {
            expectKw("NULL");
            notNull = true;
        }
        if (notNull && !isOp(":=") && !isKw("DEFAULT"))
            error(nameAt, "PLS-00218: a variable declared NOT NULL must have an initialization assignment");
        if (acceptOp(":=") || acceptKw("DEFAULT")) {
            size_t s = p, e = endOfStatement();
            grammar(s, e, ";");
            expression(s, e);
            p = e;
        }
        expectOp(";");
        const bool record = ty.find("%ROWTYPE") != std::string::npos || find(ty);
        declare(n, record ? "RECORD" : "VAR");
        if (!scopes.empty()) {
            scopes.back()[n].readOnly = constant;
            if (record)
                scopes.back()[n].fields = recordFields(ty, typeAt);
        }
    }
    // A block or a body defines what it declared ahead; a package's header
    // leaves that to its body.
    if (!spec)
        for (const auto &[name, at] : ahead)
            error(at, "PLS-00328: A subprogram body must be defined for the forward declaration of " + name + ".");
}

void Checker::subprogramBody(const Subprogram &s)
{
    scopes.emplace_back();
    for (auto &pr : s.params) {
        declare(pr.name, "VAR");
        scopes.back()[pr.name].readOnly = pr.mode == "IN";
    }
    if (acceptKw("LANGUAGE") || acceptKw("EXTERNAL")) {
        p = endOfStatement() + 1;
        scopes.pop_back();
        return;
    }
    declarations(false);
    blockBody();
    scopes.pop_back();
}

void Checker::blockBody()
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
                if (n != "OTHERS" && !predefinedExceptions().count(n) && !find(n) && n.find('.') == std::string::npos) {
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

void Checker::statements(const std::vector<const char *> &stops)
{
    // A sequence holds one statement at least: NULL; says "nothing".
    for (const char *s : stops)
        if (isKw(s))
            syntax("begin case declare exit for goto if loop null raise return select update while with <an identifier>");
    for (;;) {
        if (cur().kind == Token::End)
            syntax("end");
        for (const char *s : stops)
            if (isKw(s))
                return;
        statement();
    }
}

void Checker::loopBody()
{
    expectKw("LOOP");
    statements({"END"});
    expectKw("END");
    expectKw("LOOP");
    if (cur().kind == Token::Ident)
        ++p;
    expectOp(";");
}

void Checker::statement()
{
    // <<label>> (the lexer may give "<<" or two "<"): label.name reaches
    // the names of the block or loop so labelled.
    bool labelled = false;
    for (;; labelled = true) {
        if (acceptOp("<<")) {
            declare(ident(), "LABEL");
            expectOp(">>");
        } else if (isOp("<") && isOp("<", 1)) {
            p += 2;
            declare(ident(), "LABEL");
            expectOp(">");
            expectOp(">");
        } else {
            break;
        }
    }
    // A label stands before a statement: not at a sequence's end.
    if (labelled && (cur().kind == Token::End || isKw("END") || isKw("EXCEPTION") || isKw("WHEN") ||
                     isKw("ELSE") || isKw("ELSIF")))
        syntax("begin case declare exit for goto if loop mod null raise return select update while with\n   "
               "<an identifier> <a double-quoted delimited-identifier>\n   <a bind variable> << close current "
               "delete fetch lock insert open\n   rollback savepoint set sql execute commit forall merge pipe");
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
            grammar(p, c, "then");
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
            grammar(p, c, "when");
            expression(p, c);
            p = c;
        }
        while (acceptKw("WHEN")) {
            size_t c = scanTo("THEN");
            grammar(p, c, "then");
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
        grammar(p, c, "loop");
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
            bounds(p, c, "loop");
            expression(p, c);
            p = c;
            declare(v, range ? "VAR" : "RECORD");
            scopes.back()[v].readOnly = range;
        }
        loopBody();
        scopes.pop_back();
        return;
    }
    if (acceptKw("FORALL")) {
        // FORALL i IN lo .. hi [SAVE EXCEPTIONS] dml: the index is the
        // statement's own variable.
        std::string v = ident();
        expectKw("IN");
        size_t c = scanTokens(t_, p, t_.size(), [](const Token &k, int depth) {
            return depth == 0 && (isKeyword(k, "INSERT") || isKeyword(k, "UPDATE") || isKeyword(k, "DELETE") ||
                                  isKeyword(k, "MERGE") || isKeyword(k, "SAVE") || isOperator(k, ";"));
        });
        if (acceptKw("INDICES") || acceptKw("VALUES")) {
            // INDICES OF c [BETWEEN lo AND hi] | VALUES OF c
            expectKw("OF");
            const size_t between = scanTokens(t_, p, c, [](const Token &k, int depth) {
                return depth == 0 && isKeyword(k, "BETWEEN");
            });
            expression(p, between);
            p = between;
            if (acceptKw("BETWEEN")) {
                const size_t a = scanTokens(t_, p, c, [](const Token &k, int depth) {
                    return depth == 0 && isKeyword(k, "AND");
                });
                expression(p, a);
                p = a;
                expectKw("AND");
                expression(p, c);
            }
        } else {
            bounds(p, c, "insert update delete merge save");
            expression(p, c);
        }
        p = c;
        if (acceptKw("SAVE"))
            expectKw("EXCEPTIONS");
        scopes.emplace_back();
        declare(v, "VAR");
        scopes.back()[v].readOnly = true;
        statement();
        scopes.pop_back();
        return;
    }
    if (acceptKw("EXIT") || (cat_.version() >= 110000 && acceptKw("CONTINUE"))) {
        if (cur().kind == Token::Ident && !isKw("WHEN"))
            ++p;
        if (acceptKw("WHEN")) {
            size_t e = endOfStatement();
            grammar(p, e, ";");
            expression(p, e);
            p = e;
        }
        expectOp(";");
        return;
    }
    if (acceptKw("GOTO")) {
        // The label may come later: any <<label>> of the unit will do here,
        // the run finds whether the GOTO may reach it.
        const size_t nameAt = p;
        const std::string label = ident();
        bool found = false;
        for (size_t i = 0; i + 1 < t_.size() && !found; ++i)
            found = (isOperator(at(i), "<<") || (isOperator(at(i), "<") && i > 0 && isOperator(at(i - 1), "<"))) &&
                    at(i + 1).text == label && (at(i + 1).kind == Token::Ident || at(i + 1).kind == Token::QIdent);
        if (!found) {
            error(nameAt, "PLS-00201: identifier '" + label + "' must be declared");
            error(stmtStart_, "PL/SQL: Statement ignored", 0);
        }
        expectOp(";");
        return;
    }
    if (acceptKw("RAISE")) {
        // RAISE [exception]: a predefined one, one declared, or a package's.
        if (!isOp(";")) {
            const size_t nameAt = p;
            std::string n = ident();
            const bool dotted = isOp(".");
            while (acceptOp("."))
                n += "." + ident();
            if (dotted)
                checkName(nameAt, false);
            else if (!predefinedExceptions().count(n) && !find(n)) {
                error(nameAt, "PLS-00201: identifier '" + n + "' must be declared");
                error(stmtStart_, "PL/SQL: Statement ignored", 0);
            }
        }
        expectOp(";");
        return;
    }
    if (acceptKw("RETURN")) {
        size_t e = endOfStatement();
        if (p < e)
            grammar(p, e, ";");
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
    if (isKw("LOCK") && isKw("TABLE", 1)) {
        lockTable(endOfStatement());
        return;
    }
    if (acceptKw("COMMIT") || acceptKw("ROLLBACK") || acceptKw("SAVEPOINT") || acceptKw("LOCK") ||
        acceptKw("SET") || acceptKw("CLOSE") || acceptKw("PIPE")) {
        p = endOfStatement() + 1;
        return;
    }
    if (acceptKw("OPEN")) {
        size_t n = p;
        if (cur().kind == Token::Bind) {
            ++p;
        } else if (isOperator(at(p + 1), ".")) {
            // A package's cursor: [owner.]package.cursor.
            if (!codeObjectIsCode(at(n).text) && !isOperator(at(n + 3), "."))
                error(n, "PLS-00201: identifier '" + at(n).text + "' must be declared");
            ident();
            while (acceptOp("."))
                ident();
        } else if (!find(ident()))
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
        // The text, then the INTO targets, the USING arguments (each after
        // its mode) and the RETURNING INTO targets.
        for (size_t from = p; from < e;) {
            if (isKeyword(at(from), "INTO") || isKeyword(at(from), "RETURNING") || isKeyword(at(from), "RETURN")) {
                ++from;
                continue;
            }
            size_t to = scanTokens(t_, from, e, [](const Token &k, int depth) {
                return depth == 0 && (isOperator(k, ",") || isKeyword(k, "INTO") || isKeyword(k, "USING") ||
                                      isKeyword(k, "RETURNING") || isKeyword(k, "RETURN"));
            });
            size_t s = from;
            while (s < to && (isKeyword(at(s), "IN") || isKeyword(at(s), "OUT")))
                ++s;
            expression(s, to);
            from = to + 1;
        }
        p = e + 1;
        return;
    }
    // assignment or call
    if (cur().kind == Token::Bind) {
        if (!takesBinds)
            syntax("<an identifier>");
        size_t e = endOfStatement();
        const size_t assign = scanTokens(t_, p, e, [](const Token &k, int depth) {
            return depth == 0 && isOperator(k, ":=");
        });
        if (assign < e)
            grammar(assign + 1, e, ";");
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
        expression(p, assign);
        // A second assignment in the same statement: the ';' before its
        // target is missing, and the target is what the parser meets.
        const size_t again = scanTokens(t_, assign + 1, e, [](const Token &k, int depth) {
            return depth == 0 && isOperator(k, ":=");
        });
        if (again < e) {
            p = assignmentTarget(t_, assign + 1, again);
            syntax(". ( * @ % & = - + ; < / > at in is mod remainder not rem\n   <an exponent (**)> <> or != or ~= >= <= <> and or like like2\n   "
                   "like4 likec between || multiset member submultiset");
        }
        if (const size_t next = nextStatementAt(text_, t_, assign + 1, e); next < e) {
            p = next;
            syntax(". ( * @ % & = - + ; < / > at in is mod remainder not rem\n   <an exponent (**)> <> or != or ~= >= <= <> and or like like2\n   "
                   "like4 likec between || multiset member submultiset");
        }
        grammar(p, assign, ":=", true);
        grammar(assign + 1, e, ";");
        readOnlyTarget(p, assign);
        expression(assign + 1, e);
    } else {
        // A procedure call: the name, then the arguments against its parameters.
        grammar(p, e, ";", true);
        size_t before = errors.size();
        size_t after = checkName(p, true);
        if (errors.size() == before)
            call(p, after, true);
        expression(after, e);
    }
    p = e + 1;
}

void Checker::lockTable(size_t end)
{
    // LOCK TABLE [schema.]name [PARTITION (...)] [, ...] IN mode MODE: each
    // table is looked up as the statement's own SQL would.
    const size_t from = p;
    p += 2;
    while (p < end && (cur().kind == Token::Ident || cur().kind == Token::QIdent) && !isKw("IN")) {
        const size_t nameAt = p;
        std::string schema, name = ident();
        if (acceptOp(".")) {
            schema = name;
            name = ident();
        }
        if (acceptOp("@"))
            ident();
        else if (!Recording(cat_, *this).resolve(schema, name)) {
            const unsigned pos = at(nameAt).pos;
            errors.push_back({lineOf(pos), columnOf(pos), "PL/SQL: " + oraError(942).message, 1});
            error(from, "PL/SQL: SQL Statement ignored", 0);
        }
        if (isKw("PARTITION") || isKw("SUBPARTITION")) {
            ++p;
            if (isOp("("))
                p = closingOf(p) + 1;
        }
        if (!acceptOp(","))
            break;
    }
    p = end + 1;
}

std::vector<std::pair<size_t, size_t>> Checker::argumentSpans(size_t open) const
{
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t close = closingOf(open);
    if (close == open + 1)
        return spans; // f(): no argument at all
    for (size_t from = open + 1; from <= close;) {
        const size_t to = scanTokens(t_, from, close, [](const Token &k, int depth) {
            return depth == 0 && isOperator(k, ",");
        });
        spans.emplace_back(from, to);
        from = to + 1;
    }
    return spans;
}

std::optional<std::vector<std::string>> Checker::argumentNames(size_t open)
{
    std::vector<std::string> names;
    if (!isOperator(at(open), "("))
        return names;
    for (const auto &[from, to] : argumentSpans(open)) {
        const bool named = (at(from).kind == Token::Ident || at(from).kind == Token::QIdent) &&
                           isOperator(at(from + 1), "=>");
        if (!named && !names.empty() && !names.back().empty()) {
            error(from, "PLS-00312: a positional parameter association may not follow a named association");
            error(stmtStart_, "PL/SQL: Statement ignored", 0);
            return std::nullopt;
        }
        names.push_back(named ? at(from).text : std::string());
    }
    return names;
}

void Checker::call(size_t nameAt, size_t after, bool statement)
{
    const auto given = argumentNames(after);
    if (!given)
        return;
    if (after == nameAt + 1)
        if (const Sym *s = find(at(nameAt).text); s && !s->subs.empty()) {
            localCall(nameAt, after, statement, *s, *given);
            return;
        }
    suppliedCall(nameAt, after, *given);
    checkArity(nameAt, after, *given);
}

void Checker::localCall(size_t nameAt, size_t after, bool statement, const Sym &sym,
                        const std::vector<std::string> &given)
{
    const std::string &name = at(nameAt).text;
    auto refuse = [&](const std::string &message, size_t where) {
        error(where, message);
        error(stmtStart_, "PL/SQL: Statement ignored", 0);
    };
    std::vector<const Subprogram *> kind;
    for (const Subprogram &s : sym.subs)
        if (s.function != statement)
            kind.push_back(&s);
    if (kind.empty()) {
        refuse(statement ? "PLS-00221: '" + name + "' is not a procedure or is undefined"
                         : "PLS-00222: no function with name '" + name + "' exists in this scope",
               nameAt);
        return;
    }
    const auto spans = isOperator(at(after), "(") ? argumentSpans(after) : std::vector<std::pair<size_t, size_t>>{};
    for (const Subprogram *s : kind) {
        std::vector<PlsqlHost::Parameter> params;
        for (const Param &pr : s->params)
            params.push_back({pr.name, pr.defaultValue.empty() ? std::nullopt : std::optional(pr.defaultValue)});
        const auto order = parameterOrder(given, params);
        if (!order)
            continue;
        // What an OUT parameter is given must be able to take a value.
        for (size_t k = 0; k < params.size(); ++k) {
            if ((*order)[k] < 0 || s->params[k].mode == "IN")
                continue;
            auto [from, to] = spans[size_t((*order)[k])];
            if (!given[size_t((*order)[k])].empty())
                from += 2;
            const Sym *actual = from < to ? find(at(from).text) : nullptr;
            const bool assignable = from < to && (at(from).kind == Token::Bind || at(from).kind == Token::Ident ||
                                                  at(from).kind == Token::QIdent) &&
                                    !expressionBreak(t_, from, to, ",", true) &&
                                    !(at(from).kind != Token::Bind && actual && actual->readOnly);
            if (!assignable) {
                const std::string shown = to == from + 1 && at(from).kind == Token::Ident
                                              ? at(from).text
                                              : text_.substr(at(from).pos, at(to - 1).pos + at(to - 1).len - at(from).pos);
                refuse("PLS-00363: expression '" + shown + "' cannot be used as an assignment target", from);
                return;
            }
        }
        return;
    }
    refuse("PLS-00306: wrong number or types of arguments in call to '" + name + "'", nameAt);
}

void Checker::readOnlyTarget(size_t from, size_t to)
{
    const Sym *s = at(from).kind == Token::Bind ? nullptr : find(at(from).text);
    if (!s || !s->readOnly)
        return;
    std::string shown;
    for (size_t i = from; i < to; ++i)
        shown += at(i).text;
    error(from, "PLS-00363: expression '" + shown + "' cannot be used as an assignment target");
    error(stmtStart_, "PL/SQL: Statement ignored", 0);
}

void Checker::suppliedCall(size_t nameAt, size_t after, const std::vector<std::string> &given)
{
    if (!isOperator(at(after), "("))
        return;
    std::vector<std::string> name;
    for (size_t i = nameAt; i < after; i += 2)
        name.push_back(at(i).text);
    if (name.size() == 3 && name[0] == "SYS")
        name.erase(name.begin());
    std::vector<std::vector<PlsqlHost::Parameter>> overloads;
    if (name.size() == 1 && name[0] == "RAISE_APPLICATION_ERROR" && !find(name[0]))
        overloads = {{{"NUM", {}}, {"MSG", {}}, {"KEEPERRORSTACK", "FALSE"}}};
    else if (name.size() == 2 && systemPackage(name[0]) && !find(name[0]))
        overloads = suppliedParameterLists(db_.handle(), name, cat_.version());
    if (overloads.empty())
        return;
    for (const auto &params : overloads)
        if (parameterOrder(given, params))
            return;
    error(nameAt, "PLS-00306: wrong number or types of arguments in call to '" + name.back() + "'");
    error(stmtStart_, "PL/SQL: Statement ignored", 0);
}

void Checker::checkArity(size_t nameAt, size_t after, const std::vector<std::string> &given)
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
    if (obj->type == "PACKAGE" && parts.size() == 2)
        pkg = obj->name;
    else if ((obj->type == "PROCEDURE" || obj->type == "FUNCTION") && parts.size() == 1)
        proc = obj->name;
    else
        return;
    // Each overload's parameters by position, with whether each has a default.
    std::map<std::string, std::vector<PlsqlHost::Parameter>> overloads;
    for (auto &r : db_.rows("SELECT coalesce(overload, ''), argument_name, default_value IS NOT NULL FROM "
                            "\"vn$arguments\" WHERE owner = ?1 AND coalesce(package_name, '') = ?2 AND object_name = ?3 "
                            "AND data_level = 0 ORDER BY coalesce(overload, ''), position",
                            {obj->owner, pkg, proc})) {
        auto &params = overloads[r[0]];
        // A row without a name is a function's result, or stands for no
        // parameter at all.
        if (!r[1].empty())
            params.push_back({r[1], r[2] == "1" ? std::optional<std::string>("") : std::nullopt});
    }
    if (overloads.empty())
        return;
    for (const auto &[overload, params] : overloads)
        if (parameterOrder(given, params))
            return;
    error(nameAt, "PLS-00306: wrong number or types of arguments in call to '" + proc + "'");
    error(stmtStart_, "PL/SQL: Statement ignored", 0);
}

void compileAnonymousBlock(sqlite3 *db, Catalog &catalog, const std::string &schema, const std::string &text,
                           const std::vector<Token> &tokens,
                           const std::function<void(const std::string &, const std::string &)> &recompile)
{
    ++compiledBlockCount;
    Checker c(Db(db), catalog, schema, text, tokens);
    c.takesBinds = true;
    c.recompile = [&](const std::string &owner, const std::string &name, const std::string &kind) {
        recompile(owner, name);
        return c.statusOf(owner, name, kind) != "INVALID";
    };
    c.scopes.emplace_back();
    try {
        // [<<label>>] [DECLARE ...] BEGIN ... END [label]; and nothing after.
        size_t at = c.p;
        while (c.isOp("<<") || (c.isOp("<") && c.isOp("<", 1)))
            c.p = c.isOp("<<") ? c.p + 3 : c.p + 5;
        if (!c.isKw("BEGIN") && !c.isKw("DECLARE"))
            c.syntax("begin declare");
        c.p = at;
        c.statement();
        if (c.cur().kind != Token::End)
            c.syntax("end-of-file");
    } catch (const Checker::Syntax &) {
    }
    if (c.errors.empty())
        return;
    // One record of lines, as the server sends it: each error's place, then
    // its text.
    std::string message;
    unsigned offset = 0;
    for (const CompileError &e : c.errors) {
        if (!message.empty())
            message += '\n';
        message += "ORA-06550: line " + std::to_string(e.line) + ", column " + std::to_string(e.position) + ":\n" +
                   e.text;
    }
    const CompileError &first = c.errors.front();
    for (unsigned line = 1; line < first.line && offset < text.size(); ++offset)
        line += text[offset] == '\n';
    throw OraError(6550, message, offset + first.position - 1);
}

} // namespace vnsim
