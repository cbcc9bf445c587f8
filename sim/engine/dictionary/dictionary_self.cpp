// The dictionary's own objects as ALL_OBJECTS, ALL_VIEWS, ALL_SYNONYMS and
// ALL_TAB_COLUMNS list them, as tools describe a dictionary view or a
// supplied package: each view a view of SYS with a public synonym of its
// name (a V$ view is SYS.V_$name behind the synonym V$name), SYS's own
// tables (OBJ$ ...) without one, and each supplied package a package and
// body of SYS with its public synonym.
//
// They are the same for every database a build opens, so they are written
// once into two catalogue tables with the releases that have them; a view
// reads the rows of its session's release through the indexes, at no cost
// that grows with what else the database holds.
#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"
#include "engine/instance/privileges.h"

#include <map>
#include <set>

namespace vnsim {

namespace {

struct SelfObject {
    std::string owner, name, type, access, targetOwner, targetName;
    int since = 0, until = 0;
};

struct SelfColumn {
    std::string table;
    int position = 0;
    const DictColumn *col = nullptr;
    int since = 0, until = 0;
    bool table_ = false;
};

// The later of two first releases, the earlier of two last ones (0: none).
int selfLaterSince(int a, int b) { return a > b ? a : b; }
int selfEarlierUntil(int a, int b) { return a == 0 ? b : b == 0 ? a : (a < b ? a : b); }

struct SelfCatalogue {
    std::vector<SelfObject> objects;
    std::vector<SelfColumn> columns;
    std::string signature;
};

// SYS's tables that are no views of the catalogue but its own records,
// and the tables a public synonym names.
bool selfIsSysTable(const std::string &name)
{
    return name.back() == '$' || name == "SYSTEM_PRIVILEGE_MAP";
}

const char *selfAccessName(DictAccess a)
{
    switch (a) {
    case DictAccess::Public: return "PUBLIC";
    case DictAccess::Catalog: return "CATALOG";
    case DictAccess::Dynamic: return "DYNAMIC";
    case DictAccess::SysTable: return "SYSTABLE";
    }
    return "PUBLIC";
}

const SelfCatalogue &selfCatalogue()
{
    static const SelfCatalogue cat = [] {
        SelfCatalogue c;
        std::set<std::string> seen;
        auto addView = [&](const DictView &v, const std::string &name, char family) {
            if (!seen.insert(name + "/" + std::to_string(v.since) + "/" + std::to_string(v.until)).second)
                return;
            const DictAccess access = family == 'D' ? DictAccess::Catalog : v.access;
            const bool dynamic = name.rfind("V$", 0) == 0;
            const std::string object = dynamic ? "V_$" + name.substr(2) : name;
            const bool table = selfIsSysTable(name);
            c.objects.push_back({"SYS", object, table ? "TABLE" : "VIEW", selfAccessName(access), "", "", v.since, v.until});
            if (!table || name == "SYSTEM_PRIVILEGE_MAP")
                c.objects.push_back({"PUBLIC", name, "SYNONYM", "PUBLIC", "SYS", object, v.since, v.until});
            int position = 0;
            for (const DictColumn &col : v.cols) {
                if (family && col.families.find(family) == std::string::npos)
                    continue;
                c.columns.push_back({object, ++position, &col, selfLaterSince(v.since, col.since),
                                     selfEarlierUntil(v.until, col.until), table});
            }
        };
        for (const DictView &v : dictionaryViews()) {
            if (v.families.empty()) {
                addView(v, v.name, 0);
                continue;
            }
            for (char f : v.families)
                addView(v, (f == 'A' ? "ALL_" : f == 'U' ? "USER_" : "DBA_") + v.name, f);
        }
        for (const auto &[shorthand, view] : dictionaryShorthands())
            c.objects.push_back({"PUBLIC", shorthand, "SYNONYM", "PUBLIC", "SYS", view, 0, 0});
        // The view a session answers from its own state (dictionary.h
        // declares it not; txn/resolve.cpp computes its rows).
        static const std::vector<DictView> answered = [] {
            std::vector<DictView> v;
            DictView sr = declareView("SESSION_ROLES", "");
            sr.cols = {{"ROLE", dictVarchar(30), ""}};
            v.push_back(sr);
            return v;
        }();
        for (const DictView &v : answered)
            addView(v, v.name, 0);
        for (const auto &[name, since] : suppliedPackages()) {
            c.objects.push_back({"SYS", name, "PACKAGE", "PUBLIC", "", "", since, 0});
            c.objects.push_back({"SYS", name, "PACKAGE BODY", "PUBLIC", "", "", since, 0});
            c.objects.push_back({"PUBLIC", name, "SYNONYM", "PUBLIC", "SYS", name, since, 0});
        }
        std::string text;
        for (const SelfObject &o : c.objects)
            text += o.owner + "." + o.name + "." + o.type + "." + o.access + "." + o.targetName + "." +
                    std::to_string(o.since) + "." + std::to_string(o.until) + "\n";
        for (const SelfColumn &k : c.columns)
            text += k.table + "." + k.col->name + "." + std::to_string(k.col->type.type) + "." +
                    std::to_string(k.col->type.size) + "." + std::to_string(k.since) + "." +
                    std::to_string(k.until) + "\n";
        c.signature = std::to_string(c.objects.size()) + "-" + std::to_string(c.columns.size()) + "-" +
                      std::to_string(std::hash<std::string>{}(text));
        return c;
    }();
    return cat;
}

// Object numbers below those of the first objects a database makes.
constexpr int kFirstObjectId = 2000;

} // namespace

void dictBindText(sqlite3_stmt *st, int i, const std::string &v)
{
    if (v.empty())
        sqlite3_bind_null(st, i);
    else
        sqlite3_bind_text(st, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
}

void dictStep(sqlite3 *db, sqlite3_stmt *st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        throw OraError(600, std::string("ORA-00600: internal error code, arguments: [dictionary], [") +
                                sqlite3_errmsg(db) + "]");
    sqlite3_reset(st);
}

void ensureDictionaryObjects(sqlite3 *db)
{
    Db d(db);
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$dict_objects"(object_id INTEGER PRIMARY KEY, owner TEXT, name TEXT,
            type TEXT, access TEXT, target_owner TEXT, target_name TEXT, since INTEGER, until INTEGER);
        CREATE INDEX IF NOT EXISTS "vn$dict_objects_name" ON "vn$dict_objects"(name, owner);
        CREATE TABLE IF NOT EXISTS "vn$dict_columns"(table_name TEXT, position INTEGER, name TEXT,
            type INTEGER, size INTEGER, prec INTEGER, scale INTEGER, type_text TEXT, kind TEXT, access TEXT,
            since INTEGER, until INTEGER);
        CREATE INDEX IF NOT EXISTS "vn$dict_columns_table" ON "vn$dict_columns"(table_name, position);
    )");
    d.exec(suppliedSubprogramSchema());
    const SelfCatalogue &cat = selfCatalogue();
    const std::string signature = cat.signature + "/" + suppliedSubprogramSignature();
    auto kept = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'dict_objects'");
    if (!kept.empty() && kept[0][0] == signature)
        return;
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own)
        d.exec("BEGIN IMMEDIATE");
    sqlite3_stmt *obj = nullptr, *col = nullptr;
    try {
        d.exec("DELETE FROM \"vn$dict_objects\"; DELETE FROM \"vn$dict_columns\";");
        sqlite3_prepare_v2(db,
                           "INSERT INTO \"vn$dict_objects\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1,
                           &obj, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO \"vn$dict_columns\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                           "?11, ?12)",
                           -1, &col, nullptr);
        int id = kFirstObjectId;
        std::map<std::string, std::string> access;
        for (const SelfObject &o : cat.objects) {
            sqlite3_bind_int(obj, 1, id++);
            dictBindText(obj, 2, o.owner);
            dictBindText(obj, 3, o.name);
            dictBindText(obj, 4, o.type);
            dictBindText(obj, 5, o.access);
            dictBindText(obj, 6, o.targetOwner);
            dictBindText(obj, 7, o.targetName);
            sqlite3_bind_int(obj, 8, o.since);
            sqlite3_bind_int(obj, 9, o.until);
            dictStep(db, obj);
            if (o.owner == "SYS")
                access[o.name] = o.access;
        }
        for (const SelfColumn &k : cat.columns) {
            const ColType &t = k.col->type;
            dictBindText(col, 1, k.table);
            sqlite3_bind_int(col, 2, k.position);
            dictBindText(col, 3, k.col->name);
            sqlite3_bind_int(col, 4, t.type);
            sqlite3_bind_int64(col, 5, t.size);
            sqlite3_bind_int(col, 6, t.precision);
            sqlite3_bind_int(col, 7, t.scale);
            dictBindText(col, 8, dictTypeText(t.type, t.precision, t.scale));
            dictBindText(col, 9, k.table_ ? "TABLE" : "VIEW");
            dictBindText(col, 10, access[k.table]);
            sqlite3_bind_int(col, 11, k.since);
            sqlite3_bind_int(col, 12, k.until);
            dictStep(db, col);
        }
        sqlite3_finalize(obj);
        sqlite3_finalize(col);
        obj = col = nullptr;
        writeSuppliedSubprograms(db);
        d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('dict_objects', ?1)", {signature});
        if (own)
            d.exec("COMMIT");
    } catch (...) {
        sqlite3_finalize(obj);
        sqlite3_finalize(col);
        if (own)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::string dictionaryObjectRows()
{
    return "SELECT * FROM \"vn$dict_objects\" WHERE since <= {VERSION} AND (until = 0 OR until > {VERSION})";
}

std::string dictionaryColumnRows()
{
    return "SELECT 'SYS' AS owner, table_name, column_id, name, type, size, prec, scale, 0 AS char_used, "
           "0 AS char_length, 1 AS nullable, NULL AS default_text, type_text, kind, 0 AS hidden, column_id AS "
           "internal_id, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, access AS dict_access FROM (SELECT "
           "*, row_number() OVER (PARTITION BY table_name ORDER BY position) AS column_id FROM "
           "\"vn$dict_columns\" WHERE since <= {VERSION} AND (until = 0 OR until > {VERSION}))";
}

std::string dictionaryObjectVisible(const DictSession &s, const std::string &name, const std::string &access)
{
    if (s.sysdba || s.user == "SYS" || s.hasRole("DBA"))
        return "1";
    // SELECT ANY DICTIONARY exists from 9.0; before it SELECT ANY TABLE
    // reaches SYS's objects.
    const bool anyDictionary = s.version >= 90000 ? s.privileges.count("SELECT ANY DICTIONARY") > 0
                                                  : s.privileges.count("SELECT ANY TABLE") > 0;
    std::string readable = "'PUBLIC'";
    if (anyDictionary || s.hasRole("SELECT_CATALOG_ROLE"))
        readable += ", 'CATALOG', 'DYNAMIC'";
    if (anyDictionary)
        readable += ", 'SYSTABLE'";
    std::string grantees;
    for (const std::string &g : s.grantees)
        grantees += (grantees.empty() ? "" : ", ") + sqlString(g);
    return "(" + access + " IN (" + readable + ") OR (" + access + " IN ('DYNAMIC', 'SYSTABLE') AND EXISTS (SELECT 1 "
           "FROM \"vn$objgrants\" g WHERE g.owner = 'SYS' AND g.name = " + name + " AND g.grantee IN (" +
           (grantees.empty() ? "NULL" : grantees) + "))))";
}

} // namespace vnsim
