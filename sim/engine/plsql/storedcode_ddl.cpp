// The DDL of stored code: CREATE stores and compiles a unit (its errors,
// arguments and dependencies recorded), ALTER ... COMPILE compiles it again,
// DROP removes it; units it uses are compiled first when invalid.
#include "engine/plsql/storedcode_p.h"

namespace vnsim {

void CodeDdl::run(const std::string &text)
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

bool CodeDdl::compileUsed(const std::string &owner, const std::string &name, const std::string &type, int depth)
{
    if (auto it = visited_.find({owner, name, type}); it != visited_.end())
        return it->second;
    if (depth >= 8)
        return false;
    Unit r{owner, name, type, "", 0};
    return compileUnit(r, depth + 1);
}

void CodeDdl::requireCreate(const std::string &owner, const std::string &kind)
{
    std::string what = kind == "TRIGGER" ? "TRIGGER" : kind.rfind("TYPE", 0) == 0 ? "TYPE" : "PROCEDURE";
    if (!h_.codeHasPrivilege(owner == user() ? "CREATE " + what : "CREATE ANY " + what))
        throw oraError(1031);
}

size_t CodeDdl::kindToken(const std::vector<Token> &t)
{
    size_t i = 1;
    while (i < t.size() && t[i].kind == Token::Ident &&
           (t[i].text == "OR" || t[i].text == "REPLACE" || t[i].text == "AND" || t[i].text == "COMPILE" ||
            t[i].text == "RESOLVE" || t[i].text == "NOFORCE" || t[i].text == "EDITIONABLE" ||
            t[i].text == "NONEDITIONABLE"))
        ++i;
    return i;
}

void CodeDdl::create(const std::string &textIn, bool replace)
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

void CodeDdl::store(Unit &u, bool replace, const std::vector<Token> &)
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
        std::string created = catalogNow();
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

void CodeDdl::clear(const Unit &u, bool source)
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
    if (u.type == "TYPE")
        db_.rows("DELETE FROM \"vn$coll_types\" WHERE owner = ?1 AND type_name = ?2", {u.owner, u.name});
    if (u.type == "TRIGGER") {
        const std::string key = u.owner + "." + u.name;
        auto st = db_.rows("SELECT status, table_owner, table_name FROM \"vn$triggers\" WHERE owner = ?1 AND "
                           "trigger_name = ?2",
                           {u.owner, u.name});
        if (source) {
            keptTriggerStatus_.erase(key);
            keptTriggerTable_.erase(key);
        } else if (!st.empty()) {
            keptTriggerStatus_[key] = st[0][0];
            keptTriggerTable_[key] = {st[0][1], st[0][2]};
        }
        db_.rows("DELETE FROM \"vn$triggers\" WHERE owner = ?1 AND trigger_name = ?2", {u.owner, u.name});
        db_.rows("DELETE FROM \"vn$trigger_cols\" WHERE trigger_owner = ?1 AND trigger_name = ?2",
                 {u.owner, u.name});
    }
}

bool CodeDdl::compileUnit(Unit &u, int depth)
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
    if (u.type == "PACKAGE" || u.type == "PACKAGE BODY")
        db_.rows("INSERT INTO \"vn$compiles\" VALUES (?1, 1) ON CONFLICT (object_id) DO UPDATE SET n = n + 1",
                 {std::to_string(u.objectId)});
    clear(u, false);
    std::vector<CompileError> errs;
    std::set<std::tuple<std::string, std::string, std::string>> deps;
    if (u.type != "JAVA SOURCE")
        h_.codeAsOwner(u.owner, [&] { check(u, errs, deps, depth); });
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
    db_.rows(debugCompile_ && depth == 0 ? "INSERT OR REPLACE INTO \"vn$probe\" VALUES (?1)"
                                         : "DELETE FROM \"vn$probe\" WHERE object_id = ?1",
             {std::to_string(u.objectId)});
    visited_[{u.owner, u.name, u.type}] = errs.empty();
    return errs.empty();
}

void CodeDdl::check(Unit &u, std::vector<CompileError> &errs,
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
            db_.rows("INSERT INTO \"vn$procedures\" VALUES (?1, ?2, NULL, ?3, ?4, 1, NULL, 'NO', 'NO', ?5)",
                     {u.owner, u.name, std::to_string(u.objectId), kind, c.authid});
        } else if (kind == "PACKAGE") {
            skipName(c);
            if (c.acceptKw("AUTHID"))
                c.authid = c.ident();
            if (!c.acceptKw("IS"))
                c.expectKw("AS");
            c.declarations(true);
            c.expectKw("END");
            if (c.cur().kind == Token::Ident || c.cur().kind == Token::QIdent)
                ++c.p;
            c.expectOp(";");
            trailing(c);
            saveArguments(u, c.subprograms, u.name);
            db_.rows("INSERT INTO \"vn$procedures\" VALUES (?1, ?2, NULL, ?3, 'PACKAGE', 0, NULL, 'NO', 'NO', ?4)",
                     {u.owner, u.name, std::to_string(u.objectId), c.authid});
            std::map<std::string, int> count, seen;
            for (auto &s : c.subprograms)
                ++count[s.name];
            int id = 0;
            for (auto &s : c.subprograms) {
                std::string ov = count[s.name] > 1 ? std::to_string(++seen[s.name]) : "";
                db_.rows("INSERT INTO \"vn$procedures\" VALUES (?1, ?2, ?3, ?4, 'PACKAGE', ?5, nullif(?6, ''), 'NO', 'NO', "
                         "?7)",
                         {u.owner, u.name, s.name, std::to_string(u.objectId), std::to_string(++id), ov, c.authid});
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
                // The header's subprograms and the body's are one scope: a
                // body's call chooses among every overload the header
                // declares, those the body defines further down among them.
                for (Subprogram &s : headerSubprograms(u.owner, u.name)) {
                    Checker::Sym &sym = c.scopes.front()[s.name];
                    sym.kind = s.function ? "FUNC" : "PROC";
                    sym.subs.push_back(std::move(s));
                }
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
            if (kind == "TYPE") {
                const size_t afterName = c.p;
                collectionType(u, c);
                c.p = afterName;
                objectAttributes(u, c);
                c.p = afterName;
            }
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

void CodeDdl::objectAttributes(const Unit &u, Checker &c)
{
    // AS OBJECT ( name type, ..., MEMBER ... ): each attribute's type must
    // be a scalar or a type the owner has; methods are checked with the body.
    while (c.cur().kind != Token::End && !(c.isKw("OBJECT") && c.at(c.p + 1).kind == Token::Op &&
                                           c.at(c.p + 1).text == "("))
        ++c.p;
    if (c.cur().kind == Token::End)
        return;
    c.p += 2;
    static const std::set<std::string> methodWords{"MEMBER", "STATIC", "MAP", "ORDER", "CONSTRUCTOR",
                                                   "FINAL", "INSTANTIABLE", "NOT", "OVERRIDING"};
    int depth = 1;
    bool segmentStart = true;
    while (c.cur().kind != Token::End && depth > 0) {
        const Token &k = c.cur();
        if (k.kind == Token::Op && k.text == "(") {
            ++depth;
        } else if (k.kind == Token::Op && k.text == ")") {
            --depth;
        } else if (k.kind == Token::Op && k.text == "," && depth == 1) {
            segmentStart = true;
            ++c.p;
            continue;
        } else if (segmentStart && depth == 1) {
            segmentStart = false;
            const Token &type = c.at(c.p + 1);
            const bool qualified = c.at(c.p + 2).kind == Token::Op && c.at(c.p + 2).text == ".";
            if (k.kind == Token::Ident && !methodWords.count(k.text) &&
                (type.kind == Token::Ident || type.kind == Token::QIdent) && !qualified &&
                !scalarTypes().count(type.text) && type.text != "REF" &&
                db_.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TYPE'",
                         {u.owner, type.text})
                    .empty())
                c.error(c.p + 1, "PLS-00201: identifier '" + type.text + "' must be declared");
        }
        ++c.p;
    }
}

void CodeDdl::collectionType(const Unit &u, Checker &c)
{
    c.acceptKw("FORCE");
    if (c.acceptKw("AUTHID"))
        ++c.p;
    if (!c.acceptKw("AS") && !c.acceptKw("IS"))
        return;
    std::string collType;
    std::string upper;
    if (c.acceptKw("VARRAY") || (c.acceptKw("VARYING") && c.acceptKw("ARRAY"))) {
        collType = "VARYING ARRAY";
        if (!c.acceptOp("(") || c.cur().kind != Token::Number)
            return;
        upper = c.cur().text;
        ++c.p;
        if (!c.acceptOp(")"))
            return;
    } else if (c.acceptKw("TABLE")) {
        collType = "TABLE";
    } else {
        return;
    }
    if (!c.acceptKw("OF"))
        return;
    std::string elemOwner, elemName = c.cur().text;
    ++c.p;
    if (c.acceptOp(".")) {
        elemOwner = elemName;
        elemName = c.cur().text;
        ++c.p;
    }
    std::string length, precision, scale, charUsed;
    if (c.acceptOp("(")) {
        std::string first = c.cur().text;
        ++c.p;
        std::string second;
        if (c.acceptOp(",")) {
            second = c.cur().text;
            ++c.p;
        }
        if (c.acceptKw("CHAR"))
            charUsed = "C";
        else if (c.acceptKw("BYTE"))
            charUsed = "B";
        c.acceptOp(")");
        if (elemName == "NUMBER" || elemName == "FLOAT") {
            precision = first;
            scale = second;
        } else {
            length = first;
        }
    }
    if (elemOwner.empty() && !scalarTypes().count(elemName))
        elemOwner = u.owner; // a type of the owner's own
    if (elemOwner.empty()) {
        if (elemName == "VARCHAR2" || elemName == "CHAR")
            charUsed = charUsed.empty() ? "B" : charUsed;
        if (elemName == "INTEGER" || elemName == "INT" || elemName == "SMALLINT") {
            elemName = "NUMBER";
            scale = "0";
        }
    }
    db_.rows("INSERT INTO \"vn$coll_types\" VALUES (?1, ?2, ?3, nullif(?4, ''), nullif(?5, ''), ?6, "
             "nullif(?7, ''), nullif(?8, ''), nullif(?9, ''), nullif(?10, ''))",
             {u.owner, u.name, collType, upper, elemOwner, elemName, length, precision, scale, charUsed});
}

void CodeDdl::skipName(Checker &c)
{
    c.p = 1;
    if (c.isKw("BODY"))
        ++c.p;
    c.ident();
    if (c.acceptOp("."))
        c.ident();
}

void CodeDdl::trailing(Checker &c)
{
    if (c.cur().kind != Token::End)
        c.syntax("end-of-file");
}

std::vector<std::vector<std::string>> CodeDdl::rowtypeColumns(const std::string &schema, const std::string &type)
{
    const std::string suffix = "%ROWTYPE";
    if (type.size() <= suffix.size() || type.compare(type.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    std::string owner = schema, table = type.substr(0, type.size() - suffix.size());
    if (const size_t dot = table.find('.'); dot != std::string::npos) {
        owner = table.substr(0, dot);
        table = table.substr(dot + 1);
    }
    // The table itself, else what a synonym of the schema or a public one
    // stands for.
    auto target = db_.rows("SELECT owner, name FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE' "
                           "UNION ALL SELECT target_owner, target_name FROM \"vn$objects\" WHERE owner IN (?1, "
                           "'PUBLIC') AND name = ?2 AND type = 'SYNONYM' AND ?3 = '0'",
                           {owner, table, type.find('.') == std::string::npos ? "0" : "1"});
    if (target.empty())
        return {};
    // name, data type, length, precision, scale, CHAR_USED
    std::vector<std::vector<std::string>> out;
    for (auto &c : db_.rows("SELECT name, type, size, prec, scale, char_used FROM \"vn$columns\" WHERE owner = ?1 AND "
                            "table_name = ?2 ORDER BY column_id",
                            {target[0][0], target[0][1]})) {
        static const std::map<int, std::string> names = {
            {1, "VARCHAR2"}, {2, "NUMBER"}, {8, "LONG"}, {12, "DATE"}, {23, "RAW"}, {24, "LONG RAW"},
            {96, "CHAR"}, {112, "CLOB"}, {113, "BLOB"}, {114, "BFILE"}, {180, "TIMESTAMP"}, {187, "TIMESTAMP"}};
        const int code = std::atoi(c[1].c_str());
        auto n = names.find(code);
        const bool number = code == 2, text = code == 1 || code == 96;
        const bool precise = number && std::atoi(c[3].c_str()) > 0;
        out.push_back({c[0], n == names.end() ? "" : n->second, number ? "22" : code == 12 ? "7" : c[2],
                       precise ? c[3] : "", precise ? c[4] : "", text ? (c[5] == "1" ? "C" : "B") : ""});
    }
    return out;
}

void CodeDdl::saveArguments(const Unit &u, const std::vector<Subprogram> &subs, const std::string &pkg)
{
    std::map<std::string, int> count, seen;
    for (auto &s : subs)
        ++count[s.name];
    int subId = 0;
    for (auto &s : subs) {
        ++subId;
        std::string ov = count[s.name] > 1 ? std::to_string(++seen[s.name]) : "";
        int seq = 0;
        // A record's fields and a collection's element, one level deeper
        // each, as Oracle lists them after their argument.
        std::function<void(const PlsqlType &, int, const std::string &)> expand =
            [&](const PlsqlType &ty, int level, const std::string &mode) {
                auto row = [&](const std::string &name, int pos, const PlsqlType &x) {
                    std::string dt = x.kind == PlsqlType::Record && !x.object ? "PL/SQL RECORD"
                                     : x.kind == PlsqlType::Record          ? "OBJECT"
                                     : x.kind == PlsqlType::IndexBy         ? "PL/SQL TABLE"
                                     : x.kind == PlsqlType::Nested          ? "TABLE"
                                     : x.kind == PlsqlType::Varray          ? "VARRAY"
                                                                            : argumentDataType(x.scalar);
                    db_.rows("INSERT INTO \"vn$arguments\"(owner, package_name, object_name, object_id, overload, "
                             "subprogram_id, argument_name, position, sequence, data_level, data_type, in_out, "
                             "data_length, data_precision, data_scale, type_owner, type_name, type_subname, "
                             "char_used, pls_type) VALUES (?1, nullif(?2, ''), ?3, ?4, nullif(?5, ''), ?6, "
                             "nullif(?7, ''), ?8, ?9, ?10, ?11, ?12, nullif(?13, ''), nullif(?14, ''), "
                             "nullif(?15, ''), nullif(?16, ''), nullif(?17, ''), nullif(?18, ''), nullif(?19, ''), "
                             "nullif(?20, ''))",
                             {u.owner, pkg, s.name, std::to_string(u.objectId), ov, std::to_string(subId), name,
                              std::to_string(pos), std::to_string(seq++), std::to_string(level), dt, mode, x.length,
                              x.precision, x.scale, x.owner, x.name, x.subname,
                              x.charUsed ? "C" : x.length.empty() ? "" : "B", x.composite() ? "" : x.scalar});
                    if (x.composite() && !x.object)
                        expand(x, level + 1, mode);
                };
                if (ty.kind == PlsqlType::Record) {
                    int pos = 0;
                    for (const auto &[n, f] : ty.fields)
                        row(n, ++pos, *f);
                } else if (ty.element) {
                    row("", 1, *ty.element);
                }
            };
        auto add = [&](const std::string &name, int pos, const std::string &type, const std::string &mode,
                       const std::string &def) {
            // A record or collection type: its row, then its parts.
            if (!type.empty() && !scalarTypes().count(type) && type.find('%') == std::string::npos) {
                std::vector<std::string> parts;
                for (size_t a = 0, b; a <= type.size(); a = b + 1) {
                    b = std::min(type.find('.', a), type.size());
                    parts.push_back(type.substr(a, b - a));
                }
                PlsqlTypePtr composite = storedType(db_.handle(), u.owner, pkg, parts);
                if (composite && composite->composite() && !composite->object) {
                    const std::string dt = composite->kind == PlsqlType::Record ? "PL/SQL RECORD"
                                           : composite->kind == PlsqlType::IndexBy ? "PL/SQL TABLE"
                                           : composite->kind == PlsqlType::Nested  ? "TABLE"
                                                                                   : "VARRAY";
                    db_.rows("INSERT INTO \"vn$arguments\"(owner, package_name, object_name, object_id, overload, "
                             "subprogram_id, argument_name, position, sequence, data_level, data_type, "
                             "default_value, in_out, type_owner, type_name, type_subname) VALUES (?1, nullif(?2, ''), "
                             "?3, ?4, nullif(?5, ''), ?6, nullif(?7, ''), ?8, ?9, 0, ?10, nullif(?11, ''), ?12, ?13, "
                             "?14, nullif(?15, ''))",
                             {u.owner, pkg, s.name, std::to_string(u.objectId), ov, std::to_string(subId), name,
                              std::to_string(pos), std::to_string(seq++), dt, def, mode, composite->owner,
                              composite->name, composite->subname});
                    expand(*composite, 1, mode);
                    return;
                }
            }
            // table%ROWTYPE: a record whose fields are the table's columns,
            // each listed one level down as a record's field is.
            if (auto fields = rowtypeColumns(u.owner, type); !fields.empty()) {
                db_.rows("INSERT INTO \"vn$arguments\"(owner, package_name, object_name, object_id, overload, "
                         "subprogram_id, argument_name, position, sequence, data_level, data_type, default_value, "
                         "in_out) VALUES (?1, nullif(?2, ''), ?3, ?4, nullif(?5, ''), ?6, nullif(?7, ''), ?8, ?9, 0, "
                         "'PL/SQL RECORD', nullif(?10, ''), ?11)",
                         {u.owner, pkg, s.name, std::to_string(u.objectId), ov, std::to_string(subId), name,
                          std::to_string(pos), std::to_string(seq++), def, mode});
                int field = 0;
                for (const auto &f : fields)
                    db_.rows("INSERT INTO \"vn$arguments\"(owner, package_name, object_name, object_id, overload, "
                             "subprogram_id, argument_name, position, sequence, data_level, data_type, in_out, "
                             "data_length, data_precision, data_scale, char_used) VALUES (?1, nullif(?2, ''), ?3, ?4, "
                             "nullif(?5, ''), ?6, ?7, ?8, ?9, 1, ?10, ?11, nullif(?12, ''), nullif(?13, ''), "
                             "nullif(?14, ''), nullif(?15, ''))",
                             {u.owner, pkg, s.name, std::to_string(u.objectId), ov, std::to_string(subId), f[0],
                              std::to_string(++field), std::to_string(seq++), f[1], mode, f[2], f[3], f[4], f[5]});
                return;
            }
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

std::vector<Subprogram> CodeDdl::headerSubprograms(const std::string &owner, const std::string &package)
{
    std::vector<Subprogram> out;
    std::string id;
    for (auto &r : db_.rows("SELECT subprogram_id, object_name, coalesce(argument_name, ''), position, in_out, "
                            "default_value IS NOT NULL, coalesce(default_value, '') FROM \"vn$arguments\" WHERE "
                            "owner = ?1 AND package_name = ?2 AND data_level = 0 ORDER BY subprogram_id, sequence",
                            {owner, package})) {
        if (r[0] != id) {
            id = r[0];
            out.push_back({});
            out.back().name = r[1];
        }
        Subprogram &s = out.back();
        // Position 0 is a function's result; a row without a name stands
        // for no parameter at all.
        if (r[3] == "0") {
            s.function = true;
            continue;
        }
        if (r[2].empty())
            continue;
        Param pr;
        pr.name = r[2];
        pr.mode = r[4];
        if (r[5] == "1")
            pr.defaultValue = r[6].empty() ? "NULL" : r[6];
        s.params.push_back(std::move(pr));
    }
    return out;
}

void CodeDdl::trigger(const Unit &u, Checker &c)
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
    std::string towner = u.owner, tname = c.ident();
    if (c.acceptOp(".")) {
        towner = tname;
        tname = c.ident();
    }
    // A trigger belongs to its table, not to the name its text gives it: one
    // compiled again keeps the table it was made on, renamed since or not,
    // while its text stays as it was written.
    if (auto kept = keptTriggerTable_.find(u.owner + "." + u.name); kept != keptTriggerTable_.end())
        std::tie(towner, tname) = kept->second;
    std::string refs = "REFERENCING NEW AS NEW OLD AS OLD";
    std::string oldN = "OLD", newN = "NEW";
    if (c.acceptKw("REFERENCING")) {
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
    size_t descEnd = c.p;
    // ENABLE | DISABLE in the header came with 11.1.
    std::string status;
    if (h_.codeCatalog().version() >= 110000 && (c.isKw("ENABLE") || c.isKw("DISABLE")))
        status = c.ident() == "ENABLE" ? "ENABLED" : "DISABLED";
    else if (auto kept = keptTriggerStatus_.find(u.owner + "." + u.name); kept != keptTriggerStatus_.end())
        status = kept->second;
    else
        status = "ENABLED";
    std::string when;
    size_t whenFrom = c.p, whenTo = c.p;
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
        whenFrom = s;
        whenTo = c.p - 1;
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
    db_.rows("INSERT INTO \"vn$triggers\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, nullif(?8, ''), ?9, nullif(?10, ''), "
             "?14, ?11, ?12, ?13)",
             {u.owner, u.name, type, events, towner, tab[0][0], tname, cols, refs, when, description + "\n",
              action, body, status});
    triggerColumns(u, towner, tname, cols, c, whenFrom, whenTo, bodyAt, newN, oldN);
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
    b.takesBinds = true;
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

void CodeDdl::triggerColumns(const Unit &u, const std::string &towner, const std::string &tname,
                             const std::string &listed, Checker &c, size_t whenFrom, size_t whenTo,
                             size_t bodyAt, const std::string &newN, const std::string &oldN)
{
    // How each column is used: read (IN) or assigned (OUT) through the new
    // row, read through the old one. The WHEN condition names the rows
    // without colons, the body with them.
    struct Use {
        bool newIn = false, newOut = false, oldIn = false;
    };
    std::map<std::string, Use> uses;
    auto note = [&](size_t i, bool bind) {
        const Token &row = c.at(i);
        if ((bind ? row.kind != Token::Bind : row.kind != Token::Ident) ||
            c.at(i + 1).kind != Token::Op || c.at(i + 1).text != "." ||
            (c.at(i + 2).kind != Token::Ident && c.at(i + 2).kind != Token::QIdent))
            return;
        Use &use = uses[c.at(i + 2).text];
        if (row.text == oldN)
            use.oldIn = true;
        else if (row.text == newN && bind && c.at(i + 3).kind == Token::Op && c.at(i + 3).text == ":=")
            use.newOut = true;
        else if (row.text == newN)
            use.newIn = true;
    };
    for (size_t i = whenFrom; i < whenTo; ++i)
        note(i, false);
    for (size_t i = bodyAt; c.at(i).kind != Token::End; ++i)
        note(i, true);
    std::set<std::string> inList;
    for (size_t at = 0; at < listed.size();) {
        size_t comma = listed.find(',', at);
        inList.insert(listed.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    for (auto &r : db_.rows("SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 ORDER BY "
                            "column_id",
                            {towner, tname})) {
        auto use = uses.find(r[0]);
        const bool listedHere = inList.count(r[0]) > 0;
        if (use == uses.end() && !listedHere)
            continue;
        std::string usage;
        if (use != uses.end()) {
            const Use &x = use->second;
            if (x.newIn || x.newOut)
                usage = std::string("NEW") + (x.newIn ? " IN" : "") + (x.newOut ? " OUT" : "");
            if (x.oldIn)
                usage += std::string(usage.empty() ? "" : " ") + "OLD IN";
        }
        db_.rows("INSERT INTO \"vn$trigger_cols\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, nullif(?7, ''))",
                 {u.owner, u.name, towner, tname, r[0], listedHere ? "YES" : "NO", usage});
    }
}

std::pair<std::string, std::string> CodeDdl::qname(const std::vector<std::string> &w, size_t &i)
{
    std::string owner = h_.codeCatalog().currentSchema(), n = i < w.size() ? w[i++] : "";
    if (i + 1 < w.size() && w[i] == ".") {
        owner = n;
        n = w[i + 1];
        i += 2;
    }
    return {owner, n};
}

void CodeDdl::drop(const std::string &text)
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
            // A class of a source goes with its source; one loaded from a
            // class file is dropped on its own.
            if (!db_.rows("SELECT 1 FROM \"vn$javaclasses\" WHERE owner = ?1 AND name = ?2 AND source_name IS NOT "
                          "NULL",
                          {owner, n}).empty())
                throw OraError(29537, "ORA-29537: class or resource cannot be created or dropped directly");
            db_.rows("DELETE FROM \"vn$javaclasses\" WHERE owner = ?1 AND name = ?2", {owner, n});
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

void CodeDdl::dropUnit(const std::string &owner, const std::string &n, const std::string &kind)
{
    Unit u{owner, n, kind, "", 0};
    clear(u, true);
    for (const char *table : {"vn$status", "vn$compiles"})
        db_.rows("DELETE FROM \"" + std::string(table) + "\" WHERE object_id IN (SELECT object_id FROM "
                 "\"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
                 {owner, n, kind});
    db_.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = ?3", {owner, n, kind});
}

void CodeDdl::alter(const std::string &text)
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
                     {id[0][0], catalogNow()});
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
            h_.codeAsOwner(owner, [&] { clean = recordViewDependencies(db_.handle(), h_.codeCatalog(), owner, n); });
            db_.rows("INSERT OR REPLACE INTO \"vn$status\"(object_id, status, last_ddl, spec_time, spec_sig) "
                     "SELECT ?1, ?2, ?3, coalesce((SELECT spec_time FROM \"vn$status\" WHERE object_id = ?1), "
                     "?3), (SELECT spec_sig FROM \"vn$status\" WHERE object_id = ?1)",
                     {id[0][0], clean ? "VALID" : "INVALID", catalogNow()});
        });
        if (!clean)
            throw OraError(24344, "ORA-24344: success with compilation error");
        return;
    }
    if (i < w.size() && w[i] == "DEBUG") {
        debugCompile_ = true;
        ++i;
    }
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
                     {std::to_string(u.objectId), catalogNow()});
        }
    });
    if (!clean)
        throw OraError(24344, "ORA-24344: success with compilation error");
}

} // namespace vnsim
