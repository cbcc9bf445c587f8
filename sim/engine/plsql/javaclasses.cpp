// Java classes of a Java source: declarations found by a scan of the text
// (comments, strings and character literals skipped), no compiler.
#include "engine/plsql/javaclasses.h"

#include "engine/instance/instance.h"
#include "engine/types/datetime.h"

#include <cctype>
#include <set>

namespace vnsim {

namespace {

// The words and one-character symbols of Java text.
std::vector<std::string> javaTokens(const std::string &s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            i = s.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i = s.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size() && s[i] != c) {
                if (s[i] == '\\')
                    ++i;
                ++i;
            }
            ++i;
            out.push_back(std::string(1, c));
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            size_t b = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$' ||
                                    s[i] == '.' || static_cast<unsigned char>(s[i]) >= 0x80))
                ++i;
            out.push_back(s.substr(b, i - b));
        } else if (c == '@' && i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
            // An annotation: @interface declares one, others are skipped.
            size_t b = ++i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            if (s.compare(b, i - b, "interface") == 0)
                out.push_back("interface");
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

std::string slashed(std::string n)
{
    for (char &c : n)
        if (c == '.')
            c = '/';
    return n;
}

} // namespace

std::vector<JavaClassInfo> javaClassesOf(const std::string &source)
{
    std::vector<std::string> t = javaTokens(source);
    std::string package;
    std::vector<JavaClassInfo> out;
    // Open classes: index in out and the brace depth of their body.
    std::vector<std::pair<size_t, int>> open;
    int depth = 0;
    std::set<std::string> modifiers;
    static const std::set<std::string> modifierWords = {"public", "protected", "private", "abstract",
                                                        "final",  "static",    "strictfp"};
    for (size_t i = 0; i < t.size(); ++i) {
        const std::string &w = t[i];
        if (w == "package" && depth == 0 && i + 1 < t.size()) {
            package = slashed(t[i + 1]) + "/";
            continue;
        }
        if (w == "{") {
            ++depth;
            continue;
        }
        if (w == "}") {
            --depth;
            while (!open.empty() && open.back().second > depth)
                open.pop_back();
            modifiers.clear();
            continue;
        }
        if (modifierWords.count(w)) {
            modifiers.insert(w);
            continue;
        }
        const bool declares = (w == "class" || w == "interface" || w == "enum") && i + 1 < t.size() &&
                              (i == 0 || t[i - 1] != ".") && !t[i + 1].empty() &&
                              (std::isalpha(static_cast<unsigned char>(t[i + 1][0])) || t[i + 1][0] == '_' ||
                               t[i + 1][0] == '$');
        if (!declares) {
            if (w == ";" || w == "(" || w == "=")
                modifiers.clear();
            continue;
        }
        JavaClassInfo c;
        c.kind = w == "interface" ? "INTERFACE" : "CLASS";
        const std::string simple = t[i + 1];
        if (!open.empty()) {
            c.outer = out[open.back().first].name;
            c.name = c.outer + "$" + simple;
        } else {
            c.name = package + simple;
        }
        c.accessibility = modifiers.count("public")      ? "PUBLIC"
                          : modifiers.count("protected") ? "PROTECTED"
                          : modifiers.count("private")   ? "PRIVATE"
                                                         : "";
        c.isAbstract = modifiers.count("abstract") > 0 || c.kind == "INTERFACE";
        c.isFinal = modifiers.count("final") > 0;
        c.isStatic = modifiers.count("static") > 0 || (!open.empty() && c.kind == "INTERFACE");
        c.super = w == "enum" ? "java/lang/Enum" : "java/lang/Object";
        modifiers.clear();
        // The header runs to the body's brace: EXTENDS names the super class.
        size_t k = i + 2;
        for (; k < t.size() && t[k] != "{"; ++k)
            if (t[k] == "extends" && k + 1 < t.size() && c.kind == "CLASS") {
                std::string s = t[k + 1];
                c.super = s.find('.') != std::string::npos ? slashed(s) : package + s;
            }
        out.push_back(c);
        if (k < t.size()) {
            ++depth;
            open.emplace_back(out.size() - 1, depth);
        }
        i = k;
    }
    // A class extending one the same source declares names it in full.
    for (JavaClassInfo &c : out)
        for (const JavaClassInfo &d : out)
            if (!d.outer.empty() && c.super == package + d.name.substr(d.name.rfind('$') + 1))
                c.super = d.name;
    return out;
}

void ensureJavaClassCatalogue(sqlite3 *db)
{
    Db(db).exec("CREATE TABLE IF NOT EXISTS \"vn$javaclasses\"(owner TEXT, name TEXT, source_name TEXT, kind TEXT, "
                "accessibility TEXT, is_inner TEXT, is_abstract TEXT, is_final TEXT, is_static TEXT, super TEXT, "
                "outer_name TEXT, PRIMARY KEY(owner, name))");
}

std::optional<JavaClassInfo> javaClassOfFile(const std::string &b)
{
    size_t at = 0;
    bool ok = true;
    auto u1 = [&]() -> unsigned {
        if (at >= b.size()) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned char>(b[at++]);
    };
    auto u2 = [&]() { unsigned hi = u1(); return (hi << 8) | u1(); };
    if (u2() != 0xCAFE || u2() != 0xBABE)
        return std::nullopt;
    u2(); // minor
    u2(); // major
    const unsigned count = u2();
    // Entry i: its tag and, for UTF-8 entries, the text; for class entries
    // the index of the name.
    std::vector<unsigned> tags(count, 0), refs(count, 0);
    std::vector<std::string> texts(count);
    for (unsigned i = 1; ok && i < count; ++i) {
        const unsigned tag = tags[i] = u1();
        switch (tag) {
        case 1: { // UTF-8
            const unsigned n = u2();
            if (at + n > b.size())
                return std::nullopt;
            texts[i] = b.substr(at, n);
            at += n;
            break;
        }
        case 7: // class
            refs[i] = u2();
            break;
        case 8: case 16: case 19: case 20: // string, method type, module, package
            at += 2;
            break;
        case 15: // method handle
            at += 3;
            break;
        case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18:
            at += 4;
            break;
        case 5: case 6: // long and double take two entries
            at += 8;
            ++i;
            break;
        default:
            return std::nullopt;
        }
    }
    const unsigned flags = u2();
    const unsigned self = u2();
    const unsigned super = u2();
    auto className = [&](unsigned k) -> std::optional<std::string> {
        if (k == 0 || k >= count || tags[k] != 7 || refs[k] >= count || tags[refs[k]] != 1)
            return std::nullopt;
        return texts[refs[k]];
    };
    auto name = className(self);
    if (!ok || !name || name->empty())
        return std::nullopt;
    JavaClassInfo c;
    c.name = *name;
    c.kind = flags & 0x0200 ? "INTERFACE" : "CLASS";
    c.accessibility = flags & 0x0001 ? "PUBLIC" : "";
    c.isAbstract = (flags & 0x0400) != 0;
    c.isFinal = (flags & 0x0010) != 0;
    const size_t dollar = c.name.rfind('$');
    if (dollar != std::string::npos)
        c.outer = c.name.substr(0, dollar);
    // Only java/lang/Object has no super class.
    c.super = super == 0 ? "" : className(super).value_or("");
    return c;
}

namespace {

void storeClass(Db &d, const std::string &owner, const JavaClassInfo &c, const std::string &sourceName, bool valid,
                const std::string &stamp)
{
    auto id = d.rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'JAVA CLASS'",
                     {owner, c.name});
    std::string objectId;
    if (id.empty()) {
        objectId = d.rows("SELECT max(object_id) + 1 FROM \"vn$objects\"")[0][0];
        d.rows("INSERT INTO \"vn$objects\"(object_id, owner, name, type, created) VALUES (?1, ?2, ?3, 'JAVA CLASS', "
               "?4)",
               {objectId, owner, c.name, stamp});
    } else {
        objectId = id[0][0];
    }
    d.rows("INSERT OR REPLACE INTO \"vn$status\"(object_id, status, last_ddl, spec_time, spec_sig) VALUES (?1, ?2, "
           "?3, ?3, NULL)",
           {objectId, valid ? "VALID" : "INVALID", stamp});
    auto yn = [](bool b) { return std::string(b ? "YES" : "NO"); };
    d.rows("INSERT OR REPLACE INTO \"vn$javaclasses\" VALUES (?1, ?2, NULLIF(?3, ''), ?4, NULLIF(?5, ''), ?6, ?7, "
           "?8, ?9, NULLIF(?10, ''), NULLIF(?11, ''))",
           {owner, c.name, sourceName, c.kind, c.accessibility, yn(!c.outer.empty()), yn(c.isAbstract),
            yn(c.isFinal), yn(c.isStatic), c.super, c.outer});
}

} // namespace

void storeLoadedJavaClass(sqlite3 *db, const std::string &owner, const JavaClassInfo &c, bool valid)
{
    ensureJavaClassCatalogue(db);
    Db d(db);
    storeClass(d, owner, c, "", valid, formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS"));
}

void syncJavaClasses(sqlite3 *db, const std::string &owner, const std::string &sourceName, const std::string &source,
                     bool valid)
{
    ensureJavaClassCatalogue(db);
    Db d(db);
    std::vector<JavaClassInfo> classes = source.empty() ? std::vector<JavaClassInfo>{} : javaClassesOf(source);
    std::set<std::string> keep;
    for (const JavaClassInfo &c : classes)
        keep.insert(c.name);
    for (auto &r : d.rows("SELECT name FROM \"vn$javaclasses\" WHERE owner = ?1 AND source_name = ?2",
                          {owner, sourceName}))
        if (!keep.count(r[0])) {
            d.rows("DELETE FROM \"vn$status\" WHERE object_id IN (SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 "
                   "AND name = ?2 AND type = 'JAVA CLASS')",
                   {owner, r[0]});
            d.rows("DELETE FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'JAVA CLASS'", {owner, r[0]});
            d.rows("DELETE FROM \"vn$javaclasses\" WHERE owner = ?1 AND name = ?2", {owner, r[0]});
        }
    const std::string stamp = formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
    for (const JavaClassInfo &c : classes)
        storeClass(d, owner, c, sourceName, valid, stamp);
}

} // namespace vnsim
