// The dictionary framework (families, release gates, access, visibility) and
// the ALL_/USER_/DBA_ views over the catalogue.
#include "engine/dictionary/dictionary.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/segment_space.h"

#include "engine/catalog/indexing.h"
#include "engine/catalog/passwords.h"
#include "engine/types/interval.h"
#include "engine/instance/instance.h"

#include <map>
#include <mutex>

namespace vnsim {

namespace {

ColType columnType(uint16_t type, uint32_t size, int8_t scale = 0)
{
    ColType t;
    t.type = type;
    t.size = size;
    t.scale = scale;
    return t;
}

} // namespace

ColType dictVarchar(uint32_t size) { return columnType(type::Varchar2, size); }
ColType dictChar(uint32_t size) { return columnType(type::Char, size); }
ColType dictNumber() { return columnType(type::Number, 22, -127); }
ColType dictDate() { return columnType(type::Date, 7); }
ColType dictRaw(uint32_t size) { return columnType(type::Raw, size); }
ColType dictLong() { return columnType(type::Long, 0); }

std::string dictTypeText(uint16_t type, int precision, int scale)
{
    switch (type) {
    case type::Number: return "NUMBER";
    case type::Date: return "DATE";
    case type::Char: return "CHAR";
    case type::Raw: return "RAW";
    case type::Long: return "LONG";
    case type::Clob: return "CLOB";
    case type::Blob: return "BLOB";
    case type::Timestamp: return "TIMESTAMP(" + std::to_string(scale) + ")";
    case type::TimestampTz: return "TIMESTAMP(" + std::to_string(scale) + ") WITH TIME ZONE";
    case type::TimestampLtz: return "TIMESTAMP(" + std::to_string(scale) + ") WITH LOCAL TIME ZONE";
    case type::BinaryFloat: return "BINARY_FLOAT";
    case type::BinaryDouble: return "BINARY_DOUBLE";
    case type::IntervalYM:
    case type::IntervalDS: return intervalTypeText(type == type::IntervalYM, precision, scale);
    default: return "VARCHAR2";
    }
}

std::string dictOldVerifier()
{
    return "CASE WHEN hash_upper IS NULL OR hash_upper = '' THEN NULL ELSE upper(hash_upper || salt) END";
}

DictView declareView(const std::string &name, const std::string &families)
{
    DictView v;
    v.name = name;
    v.families = families;
    return v;
}

bool DictSession::has(const std::string &priv) const
{
    return sysdba || user == "SYS" || hasRole("DBA") || privileges.count(priv) > 0;
}

namespace {

const std::vector<DictView> &allViews()
{
    static const std::vector<DictView> views = [] {
        std::vector<DictView> v;
        addCatalogViews(v);
        addExtentViews(v);
        addDynamicViews(v);
        addStoredCodeViews(v);
        addMoreCatalogViews(v);
        addStatisticsViews(v);
        addJavaViews(v);
        addJobViews(v);
        addOverviewViews(v);
        return v;
    }();
    return views;
}

struct Found {
    const DictView *view = nullptr;
    char family = 0; // 'A', 'U', 'D' or 0
};

Found find(const std::string &name)
{
    static const std::map<std::string, Found> index = [] {
        std::map<std::string, Found> m;
        for (const DictView &v : allViews()) {
            if (v.families.empty()) {
                m[v.name] = {&v, 0};
                // V$X is the public synonym of SYS.V_$X, the view grants name.
                if (v.name.rfind("V$", 0) == 0)
                    m["V_$" + v.name.substr(2)] = {&v, 0};
                continue;
            }
            for (char f : v.families) {
                std::string prefix = f == 'A' ? "ALL_" : f == 'U' ? "USER_" : "DBA_";
                m[prefix + v.name] = {&v, f};
            }
        }
        for (const auto &[shorthand, view] : dictionaryShorthands())
            if (m.count(view))
                m[shorthand] = m[view];
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? Found{} : it->second;
}

std::string literalList(const std::set<std::string> &items)
{
    std::string s;
    for (const std::string &i : items)
        s += (s.empty() ? "" : ", ") + sqlString(i);
    return s.empty() ? "NULL" : s;
}

// Kinds of object another schema's objects of which the session sees through
// its ANY privileges.
std::set<std::string> anyKinds(const DictSession &s)
{
    static const std::vector<std::pair<std::string, std::vector<std::string>>> map = {
        {"SELECT ANY TABLE", {"TABLE", "VIEW", "MATERIALIZED VIEW"}},
        {"INSERT ANY TABLE", {"TABLE", "VIEW"}},
        {"UPDATE ANY TABLE", {"TABLE", "VIEW"}},
        {"DELETE ANY TABLE", {"TABLE", "VIEW"}},
        {"LOCK ANY TABLE", {"TABLE", "VIEW"}},
        {"SELECT ANY SEQUENCE", {"SEQUENCE"}},
        {"ALTER ANY SEQUENCE", {"SEQUENCE"}},
        {"EXECUTE ANY PROCEDURE", {"PROCEDURE", "FUNCTION", "PACKAGE"}},
        {"CREATE ANY PROCEDURE",
         {"PROCEDURE", "FUNCTION", "PACKAGE", "PACKAGE BODY", "JAVA SOURCE", "JAVA CLASS",
          "JAVA RESOURCE"}},
        {"ALTER ANY PROCEDURE", {"PROCEDURE", "FUNCTION", "PACKAGE", "PACKAGE BODY"}},
        {"DROP ANY PROCEDURE", {"PROCEDURE", "FUNCTION", "PACKAGE", "PACKAGE BODY"}},
        {"EXECUTE ANY TYPE", {"TYPE"}},
        {"CREATE ANY TYPE", {"TYPE", "TYPE BODY"}},
        {"CREATE ANY TRIGGER", {"TRIGGER"}},
        {"CREATE ANY INDEX", {"INDEX"}},
        {"CREATE ANY CLUSTER", {"CLUSTER"}},
        {"CREATE ANY LIBRARY", {"LIBRARY"}},
        {"CREATE ANY DIMENSION", {"DIMENSION"}},
        {"ALTER ANY DIMENSION", {"DIMENSION"}},
        {"DROP ANY DIMENSION", {"DIMENSION"}},
        {"EXECUTE ANY LIBRARY", {"LIBRARY"}},
        {"CREATE ANY DIRECTORY", {"DIRECTORY"}},
        {"DROP ANY DIRECTORY", {"DIRECTORY"}},
        {"CREATE ANY SYNONYM", {"SYNONYM"}},
        {"DROP ANY SYNONYM", {"SYNONYM"}}};
    std::set<std::string> out;
    for (const auto &[priv, kinds] : map)
        if (s.privileges.count(priv))
            out.insert(kinds.begin(), kinds.end());
    return out;
}

bool everything(const DictSession &s)
{
    return s.sysdba || s.user == "SYS" || s.hasRole("DBA");
}

std::string expand(const std::string &filter, const DictSession &s)
{
    std::string out;
    size_t i = 0;
    while (i < filter.size()) {
        size_t open = filter.find('{', i);
        if (open == std::string::npos) {
            out += filter.substr(i);
            break;
        }
        out += filter.substr(i, open - i);
        size_t close = filter.find('}', open);
        std::string key = filter.substr(open + 1, close - open - 1);
        i = close + 1;
        if (key == "USER") {
            out += sqlString(s.user);
        } else if (key == "SCHEMA") {
            out += sqlString(s.schema);
        } else if (key == "GRANTEES") {
            out += literalList(s.grantees);
        } else if (key.rfind("DICT:", 0) == 0) {
            // One of the dictionary's own objects: seen as reading it is allowed.
            const std::string args = key.substr(5);
            const size_t c = args.find(',');
            out += dictionaryObjectVisible(s, "s." + args.substr(0, c), "s." + args.substr(c + 1));
        } else if (key.rfind("VISIBLE:", 0) == 0) {
            std::string args = key.substr(8);
            size_t c1 = args.find(','), c2 = args.find(',', c1 + 1);
            // Qualified: the grant lookup's own columns have the same names.
            auto col = [](const std::string &a) { return a[0] == '\'' ? a : "s." + a; };
            std::string o = col(args.substr(0, c1)), n = col(args.substr(c1 + 1, c2 - c1 - 1)),
                        k = col(args.substr(c2 + 1));
            if (everything(s)) {
                out += "1";
                continue;
            }
            out += "(" + o + " = " + sqlString(s.user) + " OR " + o + " = 'PUBLIC' OR " + k +
                   " IN (" + literalList(anyKinds(s)) +
                   ") OR EXISTS (SELECT 1 FROM \"vn$objgrants\" g WHERE g.owner = " + o +
                   " AND g.name = " + n + " AND g.grantee IN (" + literalList(s.grantees) + ")))";
        }
    }
    return out;
}

bool mayRead(const DictSession &s, const DictView &v, char family, const std::string &name)
{
    DictAccess a = family == 'D' ? DictAccess::Catalog : v.access;
    if (a == DictAccess::Public)
        return true;
    if (everything(s))
        return true;
    if (a != DictAccess::SysTable && s.hasRole("SELECT_CATALOG_ROLE"))
        return true;
    // SELECT ANY DICTIONARY exists from 9.0; before it SELECT ANY TABLE
    // reaches SYS's views (O7_DICTIONARY_ACCESSIBILITY defaults to TRUE).
    if (s.version >= 90000 ? s.privileges.count("SELECT ANY DICTIONARY") > 0
                           : s.privileges.count("SELECT ANY TABLE") > 0)
        return true;
    // SELECT granted on the object itself: a V$ view through its V_$ view,
    // one of SYS's tables (TS$ to whom may not read USER$) by its name.
    std::string base;
    if (a == DictAccess::Dynamic && (name.rfind("V$", 0) == 0 || name.rfind("V_$", 0) == 0))
        base = name.rfind("V_$", 0) == 0 ? name : "V_$" + name.substr(2);
    else if (a == DictAccess::SysTable)
        base = name;
    if (!base.empty()) {
        for (const std::string &g : s.grantees)
            if (!Db(s.db).rows("SELECT 1 FROM \"vn$objgrants\" WHERE owner = 'SYS' AND name = ?1 AND "
                               "grantee = ?2",
                               {base, g})
                     .empty())
                return true;
    }
    return false;
}

std::string wrap(const DictColumn &c)
{
    switch (c.type.type) {
    case type::Number:
        return "vn_n(" + c.expr + ")";
    case type::Date:
        return "vn_to_date(" + c.expr + ", 'YYYY-MM-DD HH24:MI:SS')";
    case type::Raw:
        return "vn_hextoraw(" + c.expr + ")";
    default:
        return "NULLIF(" + c.expr + ", '')";
    }
}

} // namespace

const std::vector<std::pair<std::string, std::string>> &dictionaryShorthands()
{
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"TABS", "USER_TABLES"},    {"COLS", "USER_TAB_COLUMNS"}, {"IND", "USER_INDEXES"},
        {"SEQ", "USER_SEQUENCES"},  {"SYN", "USER_SYNONYMS"},     {"OBJ", "USER_OBJECTS"},
        {"CLU", "USER_CLUSTERS"},   {"DICT", "DICTIONARY"},       {"CAT", "USER_CATALOG"}};
    return names;
}

const std::vector<DictView> &dictionaryViews()
{
    return allViews();
}

bool isDictionaryName(const std::string &name)
{
    return find(name).view != nullptr;
}

std::optional<TableDef> dictionaryView(const DictSession &s, const std::string &name)
{
    Found f = find(name);
    if (!f.view)
        return std::nullopt;
    const DictView &v = *f.view;
    if (s.version < v.since || (v.until && s.version >= v.until))
        return std::nullopt;
    if (!mayRead(s, v, f.family, name))
        return std::nullopt;
    TableDef t;
    t.owner = "SYS";
    t.name = name;
    t.kind = "SYSVIEW";
    std::string select;
    for (const DictColumn &c : v.cols) {
        if (s.version < c.since || (c.until && s.version >= c.until))
            continue;
        if (f.family && c.families.find(f.family) == std::string::npos)
            continue;
        ColDef d;
        d.name = c.name;
        d.t = c.type;
        t.cols.push_back(d);
        select += (select.empty() ? "" : ", ") + wrap(c) + " AS " + quoteIdent(c.name);
    }
    std::string source = v.sourceFn ? v.sourceFn(s) : v.source;
    // The dictionary's own objects are listed as the session's release has them.
    for (size_t at = source.find("{VERSION}"); at != std::string::npos; at = source.find("{VERSION}", at))
        source.replace(at, 9, std::to_string(s.version));
    std::string where;
    if (f.family == 'A' && !v.allFilter.empty())
        where = " WHERE " + expand(v.allFilter, s);
    else if (f.family == 'U' && !v.userFilter.empty())
        where = " WHERE " + expand(v.userFilter, s);
    t.viewText = "SELECT " + select + " FROM (" + source + ") AS s" + where;
    t.liveRows = bool(v.sourceFn);
    return t;
}

void ensureDictionarySchema(sqlite3 *db)
{
    Db d(db);
    ensureIndexSchema(db);
    auto hasColumn = [&](const std::string &table, const std::string &col) {
        return !d.rows("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, col}).empty();
    };
    auto addColumn = [&](const std::string &table, const std::string &col, const std::string &decl) {
        if (!hasColumn(table, col))
            d.exec("ALTER TABLE \"" + table + "\" ADD COLUMN " + col + " " + decl);
    };
    addColumn("vn$objgrants", "grantable", "INTEGER DEFAULT 0");
    // Accounts: the global user's external name, when the account was locked
    // and its password expired, and the failed logons since the last good one.
    for (const char *c : {"external_name", "lock_date", "expiry_date"})
        addColumn("vn$users", c, "TEXT");
    // When the password was last set, which its lifetime counts from; a
    // file of before takes the account's creation.
    if (!hasColumn("vn$users", "password_date")) {
        addColumn("vn$users", "password_date", "TEXT");
        d.exec("UPDATE \"vn$users\" SET password_date = created WHERE is_role = 0 AND hash_upper IS NOT NULL");
    }
    addColumn("vn$users", "failed_logins", "INTEGER DEFAULT 0");
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$default_roles"(grantee TEXT PRIMARY KEY, mode TEXT,
            roles TEXT);
        CREATE TABLE IF NOT EXISTS "vn$colgrants"(owner TEXT, name TEXT, column_name TEXT,
            grantee TEXT, privilege TEXT, grantor TEXT, grantable INTEGER DEFAULT 0);
        CREATE TABLE IF NOT EXISTS "vn$comments"(owner TEXT, table_name TEXT, column_name TEXT,
            comments TEXT, PRIMARY KEY(owner, table_name, column_name));
        CREATE TABLE IF NOT EXISTS "vn$recyclebin"(owner TEXT, object_name TEXT, original_name TEXT,
            operation TEXT, type TEXT, ts_name TEXT, createtime TEXT, droptime TEXT,
            partition_name TEXT, can_undrop TEXT, can_purge TEXT, related INTEGER,
            base_object INTEGER, purge_object INTEGER, space INTEGER);
    )");
    // Tablespaces and their files as the instance was created (the files are
    // never on disk); `since` hides those the release does not create.
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$tablespaces"(name TEXT PRIMARY KEY, block_size INTEGER,
            status TEXT, contents TEXT, logging TEXT, extent_management TEXT,
            allocation_type TEXT, segment_space TEXT, initial_extent INTEGER, next_extent INTEGER,
            since INTEGER);
        CREATE TABLE IF NOT EXISTS "vn$datafiles"(file_id INTEGER PRIMARY KEY, file_name TEXT,
            tablespace_name TEXT, bytes INTEGER, autoextensible TEXT, maxbytes INTEGER,
            increment_by INTEGER, status TEXT, temp INTEGER);
    )");
    if (d.rows("SELECT 1 FROM \"vn$tablespaces\" LIMIT 1").empty())
        d.exec(R"(
            INSERT INTO "vn$tablespaces" VALUES
                ('SYSTEM', 8192, 'ONLINE', 'PERMANENT', 'LOGGING', 'LOCAL', 'SYSTEM', 'MANUAL', 65536, NULL, 0),
                ('UNDOTBS1', 8192, 'ONLINE', 'UNDO', 'LOGGING', 'LOCAL', 'SYSTEM', 'MANUAL', 65536, NULL, 90000),
                ('SYSAUX', 8192, 'ONLINE', 'PERMANENT', 'LOGGING', 'LOCAL', 'SYSTEM', 'AUTO', 65536, NULL, 100000),
                ('TEMP', 8192, 'ONLINE', 'TEMPORARY', 'NOLOGGING', 'LOCAL', 'UNIFORM', 'MANUAL', 1048576,
                 1048576, 0),
                ('USERS', 8192, 'ONLINE', 'PERMANENT', 'LOGGING', 'LOCAL', 'SYSTEM', 'AUTO', 65536, NULL, 0),
                ('TOOLS', 8192, 'ONLINE', 'PERMANENT', 'LOGGING', 'LOCAL', 'SYSTEM', 'AUTO', 65536, NULL, 0);
            INSERT INTO "vn$datafiles" VALUES
                (1, '/u01/oradata/orcl/system01.dbf', 'SYSTEM', 524288000, 'YES', 34359721984, 1280, 'AVAILABLE', 0),
                (2, '/u01/oradata/orcl/undotbs01.dbf', 'UNDOTBS1', 209715200, 'YES', 34359721984, 640, 'AVAILABLE', 0),
                (3, '/u01/oradata/orcl/sysaux01.dbf', 'SYSAUX', 262144000, 'YES', 34359721984, 1280, 'AVAILABLE', 0),
                (4, '/u01/oradata/orcl/users01.dbf', 'USERS', 104857600, 'YES', 34359721984, 160, 'AVAILABLE', 0),
                (5, '/u01/oradata/orcl/tools01.dbf', 'TOOLS', 52428800, 'NO', 0, 0, 'AVAILABLE', 0),
                (1001, '/u01/oradata/orcl/temp01.dbf', 'TEMP', 104857600, 'YES', 34359721984, 80, 'AVAILABLE', 1);
        )");
    // Rollback segments of manual undo management: SYSTEM and four public
    // segments, all online.
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$rollsegs"(segment_id INTEGER PRIMARY KEY, segment_name TEXT,
            owner TEXT, tablespace_name TEXT, initial_extent INTEGER, next_extent INTEGER,
            min_extents INTEGER, max_extents INTEGER, pct_increase INTEGER, status TEXT,
            optsize INTEGER, shrinks INTEGER DEFAULT 0);
    )");
    if (d.rows("SELECT 1 FROM pragma_table_info('vn$rollsegs') WHERE name = 'optsize'").empty())
        d.exec("ALTER TABLE \"vn$rollsegs\" ADD COLUMN optsize INTEGER; ALTER TABLE \"vn$rollsegs\" "
               "ADD COLUMN shrinks INTEGER DEFAULT 0;");
    if (d.rows("SELECT 1 FROM \"vn$rollsegs\" LIMIT 1").empty())
        d.exec(R"(
            INSERT INTO "vn$rollsegs" VALUES
                (0, 'SYSTEM', 'SYS', 'SYSTEM', 57344, 57344, 2, 505, 50, 'ONLINE', NULL, 0),
                (1, 'RBS01', 'PUBLIC', 'SYSTEM', 524288, 524288, 2, 32765, 0, 'ONLINE', NULL, 0),
                (2, 'RBS02', 'PUBLIC', 'SYSTEM', 524288, 524288, 2, 32765, 0, 'ONLINE', NULL, 0),
                (3, 'RBS03', 'PUBLIC', 'SYSTEM', 524288, 524288, 2, 32765, 0, 'ONLINE', NULL, 0),
                (4, 'RBS04', 'PUBLIC', 'SYSTEM', 524288, 524288, 2, 32765, 0, 'ONLINE', NULL, 0);
        )");
    // The catalogue roles Oracle creates with the database (granted to DBA).
    if (!d.rows("SELECT 1 FROM \"vn$users\" WHERE name = 'DBA'").empty())
        for (const char *role : {"SELECT_CATALOG_ROLE", "EXP_FULL_DATABASE", "IMP_FULL_DATABASE"}) {
            if (!d.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1", {role}).empty())
                continue;
            d.rows("INSERT INTO \"vn$users\"(user_id, name, status, sysdba, sysoper, external, created, is_role) "
                   "SELECT coalesce(max(user_id), 0) + 1, ?1, 'OPEN', 0, 0, 0, (SELECT created FROM \"vn$users\" "
                   "WHERE name = 'SYS'), 1 FROM \"vn$users\"",
                   {role});
            d.rows("INSERT OR IGNORE INTO \"vn$grants\" VALUES ('DBA', ?1, 1)", {role});
        }
    // Granting DBA or RESOURCE to a user grants UNLIMITED TABLESPACE too;
    // a database written before that was kept gets those grants once.
    if (!d.rows("SELECT 1 FROM \"vn$users\" WHERE name = 'DBA'").empty() &&
        d.rows("SELECT 1 FROM \"vn$meta\" WHERE key = 'unlimited_granted'").empty())
        d.exec("INSERT OR IGNORE INTO \"vn$grants\" SELECT DISTINCT g.grantee, 'UNLIMITED TABLESPACE', 0 FROM "
               "\"vn$grants\" g JOIN \"vn$users\" u ON u.name = g.grantee AND u.is_role = 0 WHERE g.privilege IN "
               "('DBA', 'RESOURCE'); INSERT INTO \"vn$meta\" VALUES ('unlimited_granted', '1')");
    // Physical attributes recorded from the DDL (tablespace, storage,
    // logging ...) as a JSON object.
    addColumn("vn$objects", "attrs", "TEXT DEFAULT '{}'");
    // The index a key uses, whether the key made it, and an engine index
    // made only to enforce the key (see catalog/ddl_constraints.cpp).
    addColumn("vn$constraints", "index_name", "TEXT");
    addColumn("vn$constraints", "own_index", "INTEGER");
    addColumn("vn$constraints", "key_index", "TEXT");
    // Status and times of objects (shared with the stored-code compiler),
    // and constraint states.
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$status"(object_id INTEGER PRIMARY KEY, status TEXT,
            last_ddl TEXT, spec_time TEXT, spec_sig TEXT);
        CREATE TABLE IF NOT EXISTS "vn$consstate"(owner TEXT, name TEXT, status TEXT,
            validated TEXT, deferrability TEXT, deferment TEXT, generated TEXT, last_change TEXT,
            PRIMARY KEY(owner, name));
    )");
    addColumn("vn$consstate", "rely", "TEXT");
    ensureDictionaryObjects(db);
    // Every DDL and every dictionary question finds objects, columns and
    // constraints by owner and name, and the foreign keys of a parent's key;
    // without these each lookup reads the whole catalogue, so a DDL costs
    // what the database already holds. Each commit asks whether any
    // constraint is deferred; few are. Dropping an object drops its grants
    // by owner and name. The
    // segments' tablespaces are checked after each DDL through the last two;
    // their conditions are written without IN, which SQLite would evaluate
    // through a temporary table at every write of an object.
    d.exec(R"(
        CREATE INDEX IF NOT EXISTS "vn$objects_name" ON "vn$objects"(owner, name, type);
        CREATE INDEX IF NOT EXISTS "vn$objects_type" ON "vn$objects"(type);
        CREATE INDEX IF NOT EXISTS "vn$objects_table" ON "vn$objects"(owner, table_name);
        CREATE INDEX IF NOT EXISTS "vn$objects_indexes" ON "vn$objects"(table_name) WHERE type = 'INDEX';
        CREATE INDEX IF NOT EXISTS "vn$objects_segment_ts" ON "vn$objects"(json_extract(attrs, '$.tablespace'))
            WHERE (type = 'TABLE' OR type = 'INDEX' OR type = 'CLUSTER');
        CREATE INDEX IF NOT EXISTS "vn$objects_segment_nots" ON "vn$objects"(owner)
            WHERE (type = 'TABLE' OR type = 'INDEX' OR type = 'CLUSTER') AND json_extract(attrs, '$.tablespace') IS NULL;
        DROP INDEX IF EXISTS "vn$objects_tablespace";
        CREATE INDEX IF NOT EXISTS "vn$constraints_cname" ON "vn$constraints"(name);
        CREATE INDEX IF NOT EXISTS "vn$constraints_index" ON "vn$constraints"(owner, index_name);
        CREATE INDEX IF NOT EXISTS "vn$columns_table" ON "vn$columns"(owner, table_name, column_id);
        CREATE INDEX IF NOT EXISTS "vn$constraints_name" ON "vn$constraints"(owner, name);
        CREATE INDEX IF NOT EXISTS "vn$constraints_table" ON "vn$constraints"(table_owner, table_name);
        CREATE INDEX IF NOT EXISTS "vn$constraints_parent" ON "vn$constraints"(r_owner, r_name);
        CREATE INDEX IF NOT EXISTS "vn$consstate_deferred" ON "vn$consstate"(owner, name)
            WHERE deferment = 'DEFERRED';
        CREATE INDEX IF NOT EXISTS "vn$objgrants_object" ON "vn$objgrants"(owner, name);
        CREATE INDEX IF NOT EXISTS "vn$colgrants_object" ON "vn$colgrants"(owner, name);
    )");
}

// ---- the catalogue views

namespace {

// Expressions reused by several views.
const std::string kTimestamp = "replace(coalesce(spec_time, last_ddl, created), ' ', ':')";
const std::string kDataType =
    "CASE WHEN type_text LIKE 'TIMESTAMP%' OR type_text LIKE 'INTERVAL%' THEN type_text "
    "WHEN type = 2 AND type_text LIKE 'FLOAT%' THEN 'FLOAT' WHEN type = 2 THEN 'NUMBER' "
    "ELSE rtrim(substr(type_text, 1, instr(type_text || '(', '(') - 1)) END";
const std::string kCharType = "type IN (1, 96)";
// Intervals show their leading precision and (DAY TO SECOND) their decimals.
const std::string kTimestampType = "type IN (" + std::to_string(type::Timestamp) + ", " +
                                   std::to_string(type::TimestampTz) + ", " + std::to_string(type::TimestampLtz) + ")";
const std::string kIntervalType =
    "type IN (" + std::to_string(type::IntervalYM) + ", " + std::to_string(type::IntervalDS) + ")";

// Whether DBMS_STATS gathered an object's statistics (ANALYZE's are not global).
const std::string kGlobalStats = "CASE " + attrColumn("global_stats", "0") + " WHEN 1 THEN 'YES' ELSE 'NO' END";
// Whether the statistics were set by DBMS_STATS.SET_*_STATS, not gathered.
const std::string kUserStats = "CASE " + attrColumn("user_stats", "0") + " WHEN 1 THEN 'YES' ELSE 'NO' END";

// A partitioned table or index (its object_id in the source).
const std::string kPartitioned = "object_id IN (SELECT object_id FROM \"vn$partobjs\")";

// A table's physical attributes as ALL_TABLES and ALL_INDEXES show them.
void storageColumns(std::vector<DictColumn> &c, bool index)
{
    c.push_back({"TABLESPACE_NAME", dictVarchar(30), attrColumn("tablespace", "'USERS'")});
    if (!index)
        c.push_back({"CLUSTER_NAME", dictVarchar(30), attrColumn("cluster")});
    if (!index) {
        c.push_back({"IOT_NAME", dictVarchar(30), attrColumn("iot_name"), 80000});
        // A DROP TABLE that failed half way is not modelled: every table is whole.
        c.push_back({"STATUS", dictVarchar(8), "'VALID'", 100200});
    }
    if (!index) {
        c.push_back({"PCT_FREE", dictNumber(), attrColumn("pct_free", "10")});
        c.push_back({"PCT_USED", dictNumber(), attrColumn("pct_used", "40")});
    }
    c.push_back({"INI_TRANS", dictNumber(), attrColumn("ini_trans", index ? "2" : "1")});
    c.push_back({"MAX_TRANS", dictNumber(), attrColumn("max_trans", "255")});
    c.push_back({"INITIAL_EXTENT", dictNumber(), attrColumn("initial", "65536")});
    c.push_back({"NEXT_EXTENT", dictNumber(), attrColumn("next", "1048576")});
    c.push_back({"MIN_EXTENTS", dictNumber(), attrColumn("minextents", "1")});
    c.push_back({"MAX_EXTENTS", dictNumber(), attrColumn("maxextents", "2147483645")});
    c.push_back({"PCT_INCREASE", dictNumber(), attrColumn("pctincrease")});
    c.push_back({"FREELISTS", dictNumber(), attrColumn("freelists")});
    c.push_back({"FREELIST_GROUPS", dictNumber(), attrColumn("freelist_groups"), 70200});
}

void objects(std::vector<DictView> &out)
{
    DictView v = declareView("OBJECTS", "AUD");
    v.source = "SELECT o.object_id, o.owner, o.name, o.type, o.created, o.attrs, NULL AS subobject, st.status, "
               "st.last_ddl, st.spec_time, CASE o.type WHEN 'INDEX' THEN o.table_name WHEN 'SYNONYM' THEN "
               "o.target_name ELSE o.name END AS vis_name, CASE o.type WHEN 'SYNONYM' THEN "
               "o.target_owner WHEN 'INDEX' THEN " + indexTableOwnerSql("o") + " ELSE o.owner END AS vis_owner, "
               "CASE o.type WHEN 'INDEX' THEN 'TABLE' "
               "WHEN 'SYNONYM' THEN (SELECT t.type FROM \"vn$objects\" t WHERE t.owner = o.target_owner "
               "AND t.name = o.target_name AND t.type <> 'INDEX' LIMIT 1) ELSE o.type END AS vis_kind, "
               "NULL AS dict_access FROM \"vn$objects\" o LEFT JOIN \"vn$status\" st USING (object_id) WHERE o.type <> 'NONE'"
               // Partitions and subpartitions of tables and indexes.
               " UNION ALL SELECT p.part_id, o.owner, o.name, o.type || CASE WHEN p.parent <> '' THEN ' SUBPARTITION' "
               "ELSE ' PARTITION' END, o.created, p.attrs, p.name, NULL, NULL, NULL, CASE o.type WHEN 'INDEX' THEN "
               "o.table_name ELSE o.name END, o.owner, 'TABLE', NULL FROM \"vn$partitions\" p JOIN \"vn$objects\" o USING "
               "(object_id)"
               // The dictionary's views, tables and packages, made with the database.
               " UNION ALL SELECT d.object_id, d.owner, d.name, d.type, (SELECT u.created FROM \"vn$users\" u "
               "WHERE u.name = 'SYS'), '{}', NULL, 'VALID', NULL, NULL, d.name, d.owner, d.type, d.access FROM (" +
               dictionaryObjectRows() + ") d";
    v.allFilter = "CASE WHEN dict_access IS NULL THEN (owner = 'PUBLIC' OR {VISIBLE:vis_owner,vis_name,vis_kind}) "
                  "ELSE {DICT:name,dict_access} END";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"OBJECT_NAME", dictVarchar(128), "name"},
              {"SUBOBJECT_NAME", dictVarchar(30), "subobject", 80000},
              {"OBJECT_ID", dictNumber(), "object_id"},
              {"DATA_OBJECT_ID", dictNumber(),
               "CASE WHEN type IN ('TABLE', 'INDEX', 'CLUSTER', 'TABLE PARTITION', 'INDEX PARTITION', 'TABLE "
               "SUBPARTITION', 'INDEX SUBPARTITION') THEN object_id END",
               80000},
              {"OBJECT_TYPE", dictVarchar(19), "type"},
              {"CREATED", dictDate(), "created"},
              {"LAST_DDL_TIME", dictDate(), "coalesce(last_ddl, created)"},
              {"TIMESTAMP", dictVarchar(19), kTimestamp},
              {"STATUS", dictVarchar(7), "coalesce(status, 'VALID')"},
              {"TEMPORARY", dictVarchar(1),
               "CASE WHEN " + attrColumn("temporary", "'N'") + " = 'Y' THEN 'Y' ELSE 'N' END", 80100},
              {"GENERATED", dictVarchar(1), "CASE WHEN name LIKE 'SYS\\_%' ESCAPE '\\' THEN 'Y' ELSE 'N' END",
               80100},
              {"SECONDARY", dictVarchar(1), "'N'", 80100}};
    out.push_back(v);
}

// ALL_TABLES shows the relational tables, ALL_OBJECT_TABLES the tables of
// an object type; both describe a table alike but for the type columns.
void tables(std::vector<DictView> &out, bool objectTables)
{
    DictView v = declareView(objectTables ? "OBJECT_TABLES" : "TABLES", "AUD");
    if (objectTables)
        v.since = 80000;
    v.source = "SELECT o.*, o.name AS vis_name, o.owner AS vis_owner, 'TABLE' AS kind FROM "
               "\"vn$objects\" o WHERE o.type = 'TABLE' AND json_extract(o.attrs, '$.table_type') IS " +
               std::string(objectTables ? "NOT NULL" : "NULL");
    v.allFilter = "{VISIBLE:owner,name,kind}";
    std::vector<DictColumn> c = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
                                 {"TABLE_NAME", dictVarchar(30), "name"}};
    std::vector<DictColumn> storage;
    storageColumns(storage, false);
    c.insert(c.end(), storage.begin(), storage.end());
    std::vector<DictColumn> rest = {
        {"LOGGING", dictVarchar(3), attrColumn("logging", "'YES'"), 80000},
        {"BACKED_UP", dictVarchar(1), "'N'"},
        {"NUM_ROWS", dictNumber(), attrColumn("num_rows")},
        {"BLOCKS", dictNumber(), attrColumn("blocks")},
        {"EMPTY_BLOCKS", dictNumber(), attrColumn("empty_blocks")},
        {"AVG_SPACE", dictNumber(), attrColumn("avg_space")},
        {"CHAIN_CNT", dictNumber(), attrColumn("chain_cnt")},
        {"AVG_ROW_LEN", dictNumber(), attrColumn("avg_row_len")},
        // Free lists are not modelled: ANALYZE finds none.
        {"AVG_SPACE_FREELIST_BLOCKS", dictNumber(), "CASE WHEN " + attrColumn("num_rows") + " IS NOT NULL THEN 0 END",
         80000},
        {"NUM_FREELIST_BLOCKS", dictNumber(), "CASE WHEN " + attrColumn("num_rows") + " IS NOT NULL THEN 0 END", 80000},
        {"DEGREE", dictVarchar(10), "printf('%10s', " + attrColumn("degree", "'1'") + ")"},
        {"INSTANCES", dictVarchar(10), "'         1'"},
        {"CACHE", dictVarchar(5), "CASE " + attrColumn("cache", "'N'") + " WHEN 'Y' THEN '    Y' ELSE '    N' END"},
        {"TABLE_LOCK", dictVarchar(8), "'ENABLED'", 70300},
        {"SAMPLE_SIZE", dictNumber(), attrColumn("sample_size"), 80000},
        {"LAST_ANALYZED", dictDate(), attrColumn("last_analyzed"), 80000},
        {"PARTITIONED", dictVarchar(3), "CASE WHEN " + kPartitioned + " THEN 'YES' ELSE 'NO' END", 80000},
        {"IOT_TYPE", dictVarchar(12), attrColumn("iot_type"), 80000}};
    if (objectTables)
        rest.insert(rest.end(), {{"OBJECT_ID_TYPE", dictVarchar(16), "'SYSTEM GENERATED'"},
                                 {"TABLE_TYPE_OWNER", dictVarchar(30), attrColumn("table_type_owner")},
                                 {"TABLE_TYPE", dictVarchar(30), attrColumn("table_type")}});
    const std::vector<DictColumn> tail = {
        {"TEMPORARY", dictVarchar(1), attrColumn("temporary", "'N'"), 80100},
        {"SECONDARY", dictVarchar(1), "'N'", 80100},
        {"NESTED", dictVarchar(3), "'NO'", 80000},
        {"BUFFER_POOL", dictVarchar(7), attrColumn("buffer_pool", "'DEFAULT'"), 80000},
        {"ROW_MOVEMENT", dictVarchar(8), attrColumn("row_movement", "'DISABLED'"), 80100},
        // Statistics DBMS_STATS gathered; ANALYZE's are not global.
        {"GLOBAL_STATS", dictVarchar(3), kGlobalStats, 80100},
        {"USER_STATS", dictVarchar(3), kUserStats, 80100},
        {"DURATION", dictVarchar(15), attrColumn("duration"), 80100},
        {"SKIP_CORRUPT", dictVarchar(8), "'DISABLED'", 80100},
        // From 10g every table but a temporary one is monitored, whatever
        // its DDL said.
        {"MONITORING", dictVarchar(3), attrColumn("monitoring", "'NO'"), 80100, "AUD", 100000},
        {"MONITORING", dictVarchar(3), "CASE " + attrColumn("temporary", "'N'") + " WHEN 'Y' THEN 'NO' ELSE 'YES' END",
         100000},
        {"CLUSTER_OWNER", dictVarchar(30), "NULL", 80100},
        {"DEPENDENCIES", dictVarchar(8), "'DISABLED'", 100000},
        {"COMPRESSION", dictVarchar(8), attrColumn("compression", "'DISABLED'"), 90200},
        {"DROPPED", dictVarchar(3), "CASE WHEN name LIKE 'BIN$%' THEN 'YES' ELSE 'NO' END", 100000}};
    rest.insert(rest.end(), tail.begin(), tail.end());
    c.insert(c.end(), rest.begin(), rest.end());
    // Temporary, partitioned and index-organized tables have no segment of
    // their own: Oracle shows their storage as NULL.
    for (DictColumn &col : c)
        if (col.name == "PCT_FREE" || col.name == "PCT_USED" || col.name == "INITIAL_EXTENT" ||
            col.name == "NEXT_EXTENT" || col.name == "MIN_EXTENTS" || col.name == "MAX_EXTENTS" ||
            col.name == "INI_TRANS" || col.name == "MAX_TRANS" || col.name == "TABLESPACE_NAME" ||
            col.name == "FREELISTS" || col.name == "FREELIST_GROUPS")
            col.expr = "CASE WHEN " + attrColumn("temporary", "'N'") + " = 'Y' OR " + attrColumn("iot_type", "''") +
                       " = 'IOT' OR " + kPartitioned + " THEN NULL ELSE " + col.expr + " END";
    v.cols = c;
    out.push_back(v);
}

// Nested-table columns are not modelled: no table records a storage table
// of a column (the parent's name under "nested_parent"), so none is listed.
void nestedTables(std::vector<DictView> &out)
{
    DictView v = declareView("NESTED_TABLES", "AUD");
    v.since = 80000;
    v.source = "SELECT o.*, json_extract(o.attrs, '$.nested_parent') AS parent, 'TABLE' AS kind FROM "
               "\"vn$objects\" o WHERE o.type = 'TABLE' AND json_extract(o.attrs, '$.nested_parent') IS NOT NULL";
    v.allFilter = "{VISIBLE:owner,parent,kind}";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"TABLE_TYPE_OWNER", dictVarchar(30), attrColumn("table_type_owner")},
              {"TABLE_TYPE_NAME", dictVarchar(30), attrColumn("table_type")},
              {"PARENT_TABLE_NAME", dictVarchar(30), "parent"},
              {"PARENT_TABLE_COLUMN", dictVarchar(4000), attrColumn("nested_column")},
              {"STORAGE_SPEC", dictVarchar(30), "'DEFAULT'", 80100},
              {"RETURN_TYPE", dictVarchar(20), "'VALUE'", 80100},
              {"ELEMENT_SUBSTITUTABLE", dictVarchar(25), "'N'", 90000}};
    out.push_back(v);
}

// Columns of tables and views: stored for tables; a view's are derived from
// its query as the engine resolves it now.
const std::string kStatColumns = "s.num_distinct, s.low_value, s.high_value, s.density, s.num_nulls, "
                                 "s.num_buckets, s.last_analyzed AS col_analyzed, s.sample_size AS "
                                 "col_sample, s.avg_col_len, CASE WHEN s.table_name IS NOT NULL THEN "
                                 "json_extract(o.attrs, '$.global_stats') END AS col_global";
const std::string kNoStats = ", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL";

std::string columnSource(const DictSession &s, bool dictionaryOwn = false)
{
    std::string sql =
        "SELECT c.owner, c.table_name, c.column_id, c.name, c.type, c.size, c.prec, c.scale, "
        "c.char_used, c.char_length, c.nullable, c.default_text, c.type_text, o.type AS kind, 0 AS hidden, "
        "c.column_id AS internal_id, " + kStatColumns + ", NULL AS dict_access FROM \"vn$columns\" c JOIN "
        "\"vn$objects\" o ON o.owner = c.owner AND o.name = c.table_name AND o.type IN ('TABLE', 'CLUSTER') LEFT "
        "JOIN \"vn$colstats\" s ON s.owner = c.owner AND s.table_name = c.table_name AND s.column_name = c.name";
    if (dictionaryOwn)
        sql += " UNION ALL " + dictionaryColumnRows();
    if (!s.catalog)
        return sql;
    auto views = Db(s.db).rows("SELECT owner, name FROM \"vn$objects\" WHERE type = 'VIEW'");
    for (const auto &vw : views) {
        std::optional<TableDef> def;
        try {
            int id = 0;
            for (const ColumnInfo &c : describeViewColumns(*s.catalog, vw[0], vw[1])) {
                const std::string typeText = dictTypeText(c.type, c.precision, c.scale);
                ++id;
                sql += " UNION ALL SELECT " + sqlString(vw[0]) + ", " + sqlString(vw[1]) + ", " +
                       std::to_string(id) + ", " + sqlString(c.name) + ", " + std::to_string(c.type) +
                       ", " + std::to_string(c.size) + ", " + std::to_string(c.precision) + ", " +
                       std::to_string(c.scale) + ", " + (c.charUsed ? "1" : "0") + ", " +
                       std::to_string(c.charLength) + ", " + (c.nullable ? "1" : "0") + ", NULL, " +
                       sqlString(typeText) + ", 'VIEW', 0, " + std::to_string(id) + kNoStats + ", NULL";
            }
        } catch (const OraError &) {
            // An invalid view has no columns until it compiles again.
        }
    }
    return sql;
}

void tabColumns(std::vector<DictView> &out)
{
    std::vector<DictColumn> c = {
        {"OWNER", dictVarchar(30), "owner", 0, "AD"},
        {"TABLE_NAME", dictVarchar(30), "table_name"},
        {"COLUMN_NAME", dictVarchar(30), "name"},
        {"DATA_TYPE", dictVarchar(106), kDataType},
        {"DATA_TYPE_MOD", dictVarchar(3), "NULL", 80000},
        {"DATA_TYPE_OWNER", dictVarchar(30), "NULL", 80000},
        {"DATA_LENGTH", dictNumber(), "CASE WHEN type = 2 THEN 22 WHEN type = 12 THEN 7 ELSE size END"},
        {"DATA_PRECISION", dictNumber(),
         "CASE WHEN type = 2 AND prec > 0 THEN prec WHEN " + kIntervalType + " THEN prec END"},
        // A datetime's scale is the digits of its fraction of a second.
        {"DATA_SCALE", dictNumber(),
         "CASE WHEN type = 2 AND prec > 0 AND scale > -127 THEN scale WHEN " + kIntervalType + " OR " +
             kTimestampType + " THEN scale END"},
        {"NULLABLE", dictVarchar(1), "CASE nullable WHEN 1 THEN 'Y' ELSE 'N' END"},
        {"COLUMN_ID", dictNumber(), "column_id"},
        {"DEFAULT_LENGTH", dictNumber(), "length(NULLIF(default_text, ''))"},
        {"DATA_DEFAULT", dictLong(), "default_text"},
        {"NUM_DISTINCT", dictNumber(), "num_distinct"},
        {"LOW_VALUE", dictRaw(32), "vn_hextoraw(low_value)"},
        {"HIGH_VALUE", dictRaw(32), "vn_hextoraw(high_value)"},
        {"DENSITY", dictNumber(), "density"},
        {"NUM_NULLS", dictNumber(), "num_nulls", 70300},
        {"NUM_BUCKETS", dictNumber(), "num_buckets", 70300},
        {"LAST_ANALYZED", dictDate(), "col_analyzed", 70300},
        {"SAMPLE_SIZE", dictNumber(), "col_sample", 70300},
        {"CHARACTER_SET_NAME", dictVarchar(44),
         "CASE WHEN type IN (1, 96, 112) THEN CASE WHEN type_text LIKE 'N%' THEN 'NCHAR_CS' ELSE "
         "'CHAR_CS' END END",
         80000},
        {"CHAR_COL_DECL_LENGTH", dictNumber(), "CASE WHEN " + kCharType + " THEN size END", 80000},
        {"GLOBAL_STATS", dictVarchar(3), "CASE col_global WHEN 1 THEN 'YES' ELSE 'NO' END", 80100},
        {"USER_STATS", dictVarchar(3), "'NO'", 80100},
        {"AVG_COL_LEN", dictNumber(), "avg_col_len", 80100},
        {"CHAR_LENGTH", dictNumber(),
         "CASE WHEN " + kCharType + " THEN CASE WHEN char_length > 0 THEN char_length ELSE size END "
         "ELSE 0 END",
         90000},
        {"CHAR_USED", dictVarchar(1),
         "CASE WHEN " + kCharType + " THEN CASE WHEN char_used = 1 THEN 'C' ELSE 'B' END END", 90000},
        {"V80_FMT_IMAGE", dictVarchar(3), "'NO'", 90000},
        {"DATA_UPGRADED", dictVarchar(3), "'YES'", 90000},
        {"HISTOGRAM", dictVarchar(15), "'NONE'", 100000}};
    DictView v = declareView("TAB_COLUMNS", "AUD");
    v.sourceFn = [](const DictSession &s) { return columnSource(s, true); };
    v.allFilter = "CASE WHEN dict_access IS NULL THEN {VISIBLE:owner,table_name,kind} ELSE "
                  "{DICT:table_name,dict_access} END";
    v.cols = c;
    out.push_back(v);
    // ALL_TAB_COLS adds the hidden virtual columns of function-based and
    // descending indexes: no COLUMN_ID, their expression as DATA_DEFAULT.
    DictView cols = v;
    cols.name = "TAB_COLS";
    cols.since = 90000;
    cols.sourceFn = [](const DictSession &s) {
        return columnSource(s, true) +
               " UNION ALL SELECT o.owner, o.table_name, NULL, e.column_name, e.type, e.size, e.prec, "
               "e.scale, 0, 0, 1, e.expr, e.type_text, 'TABLE', 1, e.internal_id" + kNoStats + ", NULL" +
               " FROM \"vn$idxexprs\" e JOIN \"vn$objects\" o ON o.object_id = e.object_id AND o.type = 'INDEX'";
    };
    cols.cols.push_back({"HIDDEN_COLUMN", dictVarchar(3), "CASE hidden WHEN 1 THEN 'YES' ELSE 'NO' END"});
    // A table's own virtual columns are named in its object's attributes.
    const std::string tableVirtual =
        "(kind = 'TABLE' AND hidden = 0 AND json_array(owner, table_name, name) IN (SELECT json_array(vo.owner, "
        "vo.name, vj.value) FROM \"vn$objects\" vo, json_each(vo.attrs, '$.virtual') vj WHERE vo.type = 'TABLE'))";
    cols.cols.push_back({"VIRTUAL_COLUMN", dictVarchar(3),
                         "CASE WHEN hidden = 1 OR " + tableVirtual + " THEN 'YES' ELSE 'NO' END", 110000});
    cols.cols.push_back({"SEGMENT_COLUMN_ID", dictNumber(),
                         "CASE WHEN kind = 'TABLE' AND hidden = 0 AND NOT " + tableVirtual + " THEN column_id END"});
    cols.cols.push_back({"INTERNAL_COLUMN_ID", dictNumber(), "internal_id"});
    cols.cols.push_back({"QUALIFIED_COL_NAME", dictVarchar(4000), "name"});
    out.push_back(cols);
}

void comments(std::vector<DictView> &out)
{
    DictView t = declareView("TAB_COMMENTS", "AUD");
    t.source = "SELECT o.owner, o.name, o.type AS kind, m.comments FROM \"vn$objects\" o LEFT JOIN "
               "\"vn$comments\" m ON m.owner = o.owner AND m.table_name = o.name AND m.column_name = '' "
               "WHERE o.type IN ('TABLE', 'VIEW')";
    t.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"TABLE_TYPE", dictVarchar(11), "kind"},
              {"COMMENTS", dictVarchar(4000), "comments"}};
    out.push_back(t);
    DictView c = declareView("COL_COMMENTS", "AUD");
    c.sourceFn = [](const DictSession &s) {
        return "SELECT k.owner, k.table_name, k.name, k.kind, m.comments FROM (" + columnSource(s) +
               ") k LEFT JOIN \"vn$comments\" m ON m.owner = k.owner AND m.table_name = k.table_name "
               "AND m.column_name = k.name WHERE k.kind <> 'CLUSTER'";
    };
    c.allFilter = "{VISIBLE:owner,table_name,kind}";
    c.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(30), "name"},
              {"COMMENTS", dictVarchar(4000), "comments"}};
    out.push_back(c);
}

// The index of a key: the one recorded, else (catalogues made before keys
// recorded it) the index bearing the key's name.
const std::string kKeyIndex = "coalesce(index_name, CASE WHEN own_index IS NULL THEN (SELECT i.name FROM "
                              "\"vn$objects\" i WHERE i.owner = s.owner AND i.name = s.name AND i.type = 'INDEX') "
                              "END)";

void constraints(std::vector<DictView> &out)
{
    DictView v = declareView("CONSTRAINTS", "AUD");
    v.source = "SELECT c.*, k.status, k.validated, k.deferrability, k.deferment, k.generated, k.rely, "
               "k.last_change, (SELECT o.type FROM \"vn$objects\" o WHERE o.owner = c.table_owner AND "
               "o.name = c.table_name AND o.type IN ('TABLE', 'VIEW')) AS kind FROM \"vn$constraints\" c "
               "LEFT JOIN \"vn$consstate\" k ON k.owner = c.owner AND k.name = c.name WHERE c.type <> 'X'";
    v.allFilter = "{VISIBLE:table_owner,table_name,kind}";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"CONSTRAINT_NAME", dictVarchar(30), "name"},
              {"CONSTRAINT_TYPE", dictVarchar(1), "type"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"SEARCH_CONDITION", dictLong(), "CASE WHEN type = 'C' THEN condition END"},
              {"R_OWNER", dictVarchar(30), "CASE WHEN type = 'R' THEN r_owner END"},
              {"R_CONSTRAINT_NAME", dictVarchar(30), "CASE WHEN type = 'R' THEN r_name END"},
              {"DELETE_RULE", dictVarchar(9), "CASE WHEN type = 'R' THEN coalesce(delete_rule, 'NO ACTION') END"},
              {"STATUS", dictVarchar(8), "coalesce(status, 'ENABLED')"},
              {"DEFERRABLE", dictVarchar(14), "coalesce(deferrability, 'NOT DEFERRABLE')", 80000},
              {"DEFERRED", dictVarchar(9), "coalesce(deferment, 'IMMEDIATE')", 80000},
              {"VALIDATED", dictVarchar(13), "coalesce(validated, 'VALIDATED')", 80000},
              {"GENERATED", dictVarchar(14), "coalesce(generated, 'USER NAME')", 80000},
              {"BAD", dictVarchar(3), "NULL", 80000},
              {"RELY", dictVarchar(4), "CASE WHEN rely = 'RELY' THEN 'RELY' END", 80100},
              {"LAST_CHANGE", dictDate(), "last_change", 80100},
              {"INDEX_OWNER", dictVarchar(30), "CASE WHEN type IN ('P', 'U') AND " + kKeyIndex + " IS NOT NULL THEN owner END",
               90000},
              {"INDEX_NAME", dictVarchar(30), "CASE WHEN type IN ('P', 'U') THEN " + kKeyIndex + " END", 90000},
              {"INVALID", dictVarchar(7), "NULL", 90000},
              {"VIEW_RELATED", dictVarchar(14), "NULL", 90000}};
    out.push_back(v);

    DictView cc = declareView("CONS_COLUMNS", "AUD");
    cc.source = "SELECT c.owner, c.name, c.table_owner, c.table_name, c.type, j.value AS column_name, "
                "j.key + 1 AS position, (SELECT o.type FROM \"vn$objects\" o WHERE o.owner = c.table_owner "
                "AND o.name = c.table_name AND o.type IN ('TABLE', 'VIEW')) AS kind FROM "
                "\"vn$constraints\" c, json_each('[\"' || replace(replace(c.columns, '\"', '\\\"'), ',', "
                "'\",\"') || '\"]') j WHERE c.type <> 'X' AND c.columns <> '' UNION ALL "
                // A check lists the columns its condition reads.
                "SELECT c.owner, c.name, c.table_owner, c.table_name, c.type, k.name, k.column_id, (SELECT o.type "
                "FROM \"vn$objects\" o WHERE o.owner = c.table_owner AND o.name = c.table_name AND o.type IN "
                "('TABLE', 'VIEW')) FROM \"vn$constraints\" c JOIN \"vn$columns\" k ON k.owner = c.table_owner AND "
                "k.table_name = c.table_name WHERE c.type = 'C' AND c.columns = '' AND "
                "vn_names_column(c.condition, k.name)";
    cc.allFilter = "{VISIBLE:table_owner,table_name,kind}";
    cc.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
               {"CONSTRAINT_NAME", dictVarchar(30), "name"},
               {"TABLE_NAME", dictVarchar(30), "table_name"},
               {"COLUMN_NAME", dictVarchar(4000), "column_name"},
               {"POSITION", dictNumber(), "CASE WHEN type = 'C' THEN NULL ELSE position END"}};
    out.push_back(cc);
}

void indexes(std::vector<DictView> &out)
{
    // The engine index is named "OWNER.INDEX"; SQLite knows its columns,
    // their order and uniqueness.
    const std::string src =
        "SELECT o.*, " + indexTableOwnerSql("o") + " AS table_owner, 'TABLE' AS kind, EXISTS (SELECT 1 FROM "
        "sqlite_master m "
        "WHERE m.type = 'index' AND m.name = vn_store_name(o.owner, o.name) AND m.sql LIKE 'CREATE UNIQUE%') "
        "AS is_unique, st.status FROM \"vn$objects\" o LEFT JOIN \"vn$status\" st USING (object_id) "
        "WHERE o.type = 'INDEX'";
    DictView v = declareView("INDEXES", "AUD");
    v.source = src;
    v.allFilter = "{VISIBLE:table_owner,table_name,kind}";
    std::vector<DictColumn> c = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
                                 {"INDEX_NAME", dictVarchar(30), "name"},
                                 {"INDEX_TYPE", dictVarchar(27),
                                  "CASE WHEN " + attrColumn("index_type", "''") + " = 'CLUSTER' THEN 'CLUSTER' "
                                  "WHEN " + attrColumn("index_kind") + " IS NOT NULL THEN " + attrColumn("index_kind") + " "
                                  "ELSE CASE WHEN EXISTS (SELECT 1 FROM \"vn$idxexprs\" e WHERE e.object_id = "
                                  "s.object_id) THEN 'FUNCTION-BASED ' ELSE '' END || CASE " +
                                      attrColumn("bitmap", "'N'") + " WHEN 'Y' THEN 'BITMAP' ELSE 'NORMAL' END || CASE " +
                                      attrColumn("reverse", "'N'") + " WHEN 'Y' THEN '/REV' ELSE '' END END",
                                  80000},
                                 {"TABLE_OWNER", dictVarchar(30), "table_owner"},
                                 {"TABLE_NAME", dictVarchar(30), "table_name"},
                                 {"TABLE_TYPE", dictVarchar(11), attrColumn("index_type", "'TABLE'")},
                                 {"UNIQUENESS", dictVarchar(9),
                                  "CASE is_unique WHEN 1 THEN 'UNIQUE' ELSE 'NONUNIQUE' END"},
                                 {"COMPRESSION", dictVarchar(8), attrColumn("compression", "'DISABLED'"), 80100},
                                 {"PREFIX_LENGTH", dictNumber(), attrColumn("prefix_length"), 80100}};
    std::vector<DictColumn> storage;
    storageColumns(storage, true);
    c.insert(c.end(), storage.begin(), storage.end());
    std::vector<DictColumn> rest = {
        {"PCT_THRESHOLD", dictNumber(), attrColumn("pct_threshold"), 80000},
        {"INCLUDE_COLUMN", dictNumber(), attrColumn("include_column"), 80000},
        {"PCT_FREE", dictNumber(), attrColumn("pct_free", "10")},
        {"LOGGING", dictVarchar(3), attrColumn("logging", "'YES'"), 80000},
        {"BLEVEL", dictNumber(), attrColumn("blevel")},
        {"LEAF_BLOCKS", dictNumber(), attrColumn("leaf_blocks")},
        {"DISTINCT_KEYS", dictNumber(), attrColumn("distinct_keys")},
        {"AVG_LEAF_BLOCKS_PER_KEY", dictNumber(), attrColumn("avg_leaf_blocks_per_key")},
        {"AVG_DATA_BLOCKS_PER_KEY", dictNumber(), attrColumn("avg_data_blocks_per_key")},
        {"CLUSTERING_FACTOR", dictNumber(), attrColumn("clustering_factor")},
        {"STATUS", dictVarchar(8),
         "CASE WHEN " + kPartitioned + " THEN 'N/A' WHEN " + attrColumn("unusable") +
             " = 'Y' THEN 'UNUSABLE' ELSE coalesce(status, 'VALID') END"},
        {"NUM_ROWS", dictNumber(), attrColumn("num_rows"), 80000},
        {"SAMPLE_SIZE", dictNumber(), attrColumn("sample_size"), 80000},
        {"LAST_ANALYZED", dictDate(), attrColumn("last_analyzed"), 80000},
        {"DEGREE", dictVarchar(40), attrColumn("degree", "'1'"), 80000},
        {"INSTANCES", dictVarchar(40), "'1'", 80000},
        {"PARTITIONED", dictVarchar(3), "CASE WHEN " + kPartitioned + " THEN 'YES' ELSE 'NO' END", 80000},
        {"TEMPORARY", dictVarchar(1), "'N'", 80000},
        {"GENERATED", dictVarchar(1), "CASE WHEN name LIKE 'SYS\\_%' ESCAPE '\\' THEN 'Y' ELSE 'N' END", 80000},
        {"SECONDARY", dictVarchar(1), "'N'", 80100},
        {"BUFFER_POOL", dictVarchar(7), attrColumn("buffer_pool", "'DEFAULT'"), 80000},
        {"USER_STATS", dictVarchar(3), kUserStats, 80100},
        {"DURATION", dictVarchar(15), "NULL", 80100},
        {"PCT_DIRECT_ACCESS", dictNumber(), "NULL", 80100},
        {"ITYP_OWNER", dictVarchar(30), attrColumn("ityp_owner"), 80100},
        {"ITYP_NAME", dictVarchar(30), attrColumn("ityp_name"), 80100},
        {"PARAMETERS", dictVarchar(1000), attrColumn("parameters"), 80100},
        {"GLOBAL_STATS", dictVarchar(3), kGlobalStats, 80100},
        {"DOMIDX_STATUS", dictVarchar(12), "CASE WHEN " + attrColumn("ityp_name") + " IS NOT NULL THEN 'VALID' END", 80100},
        {"DOMIDX_OPSTATUS", dictVarchar(6), "CASE WHEN " + attrColumn("ityp_name") + " IS NOT NULL THEN 'VALID' END",
         80100},
        {"FUNCIDX_STATUS", dictVarchar(8),
         "CASE WHEN EXISTS (SELECT 1 FROM \"vn$idxexprs\" e WHERE e.object_id = s.object_id AND e.expr NOT "
         "LIKE '\"%\"') THEN 'ENABLED' END",
         80100},
        {"JOIN_INDEX", dictVarchar(3), "'NO'", 90000},
        {"DROPPED", dictVarchar(3), "CASE WHEN name LIKE 'BIN$%' THEN 'YES' ELSE 'NO' END", 100000},
        {"VISIBILITY", dictVarchar(9), attrColumn("visibility", "'VISIBLE'"), 110000}};
    c.insert(c.end(), rest.begin(), rest.end());
    v.cols = c;
    out.push_back(v);

    DictView ic = declareView("IND_COLUMNS", "AUD");
    // Expression and descending keys show their hidden column, a key on a
    // virtual column the column.
    const std::string vkey = "json_extract(o.attrs, '$.vkeys[' || x.seqno || ']')";
    ic.source = "SELECT o.owner AS index_owner, o.name AS index_name, " + indexTableOwnerSql("o") +
                " AS table_owner, o.table_name, "
                "'TABLE' AS kind, coalesce(e.column_name, x.name, " + vkey + ") AS column_name, x.seqno + 1 AS "
                "position, x.\"desc\" AS descending, coalesce(e.size, c.size) AS size, coalesce(c.char_length, 0) "
                "AS char_length, coalesce(e.type, c.type) AS type FROM \"vn$objects\" o, pragma_index_xinfo("
                "vn_store_name(o.owner, o.name)) x LEFT JOIN \"vn$idxexprs\" e ON e.object_id = o.object_id AND e.position = "
                "x.seqno + 1 LEFT JOIN \"vn$columns\" c ON c.owner = " + indexTableOwnerSql("o") +
                " AND c.table_name = o.table_name AND "
                "c.name = coalesce(x.name, " + vkey + ") WHERE o.type = 'INDEX' AND x.key = 1 AND (x.cid >= 0 OR "
                "e.column_name IS NOT NULL OR " + vkey + " IS NOT NULL)";
    ic.userFilter = "index_owner = {SCHEMA}";
    ic.allFilter = "{VISIBLE:table_owner,table_name,kind}";
    ic.cols = {{"INDEX_OWNER", dictVarchar(30), "index_owner", 0, "AD"},
               {"INDEX_NAME", dictVarchar(30), "index_name"},
               {"TABLE_OWNER", dictVarchar(30), "table_owner"},
               {"TABLE_NAME", dictVarchar(30), "table_name"},
               {"COLUMN_NAME", dictVarchar(4000), "column_name"},
               {"COLUMN_POSITION", dictNumber(), "position"},
               {"COLUMN_LENGTH", dictNumber(), "CASE WHEN type = 2 THEN 22 WHEN type = 12 THEN 7 ELSE size END"},
               {"CHAR_LENGTH", dictNumber(),
                "CASE WHEN type IN (1, 96) THEN CASE WHEN char_length > 0 THEN char_length ELSE size END "
                "ELSE 0 END",
                90000},
               {"DESCEND", dictVarchar(4), "CASE descending WHEN 1 THEN 'DESC' ELSE 'ASC' END", 80100}};
    out.push_back(ic);

    DictView ie = declareView("IND_EXPRESSIONS", "AUD");
    ie.since = 80100;
    ie.source = "SELECT o.owner AS index_owner, o.name AS index_name, " + indexTableOwnerSql("o") +
                " AS table_owner, o.table_name, e.expr, "
                "e.position, 'TABLE' AS kind FROM \"vn$idxexprs\" e JOIN \"vn$objects\" o ON o.object_id = "
                "e.object_id AND o.type = 'INDEX'";
    ie.userFilter = "index_owner = {SCHEMA}";
    ie.allFilter = "{VISIBLE:table_owner,table_name,kind}";
    ie.cols = {{"INDEX_OWNER", dictVarchar(30), "index_owner", 0, "AD"},
               {"INDEX_NAME", dictVarchar(30), "index_name"},
               {"TABLE_OWNER", dictVarchar(30), "table_owner"},
               {"TABLE_NAME", dictVarchar(30), "table_name"},
               {"COLUMN_EXPRESSION", dictLong(), "expr"},
               {"COLUMN_POSITION", dictNumber(), "position"}};
    out.push_back(ie);
}

void viewsSequencesSynonyms(std::vector<DictView> &out)
{
    DictView v = declareView("VIEWS", "AUD");
    // The dictionary's own views have no text in Oracle's SQL here.
    v.source = "SELECT o.owner, o.name, o.view_text, 'VIEW' AS kind, NULL AS dict_access FROM \"vn$objects\" o "
               "WHERE o.type = 'VIEW' UNION ALL SELECT d.owner, d.name, NULL, 'VIEW', d.access FROM (" +
               dictionaryObjectRows() + ") d WHERE d.type = 'VIEW'";
    v.allFilter = "CASE WHEN dict_access IS NULL THEN {VISIBLE:owner,name,kind} ELSE {DICT:name,dict_access} END";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"VIEW_NAME", dictVarchar(30), "name"},
              {"TEXT_LENGTH", dictNumber(), "length(CAST(view_text AS BLOB))"},
              {"TEXT", dictLong(), "view_text"},
              {"TYPE_TEXT_LENGTH", dictNumber(), "NULL", 80000},
              {"TYPE_TEXT", dictVarchar(4000), "NULL", 80000},
              {"OID_TEXT_LENGTH", dictNumber(), "NULL", 80000},
              {"OID_TEXT", dictVarchar(4000), "NULL", 80000},
              {"VIEW_TYPE_OWNER", dictVarchar(30), "NULL", 80000},
              {"VIEW_TYPE", dictVarchar(30), "NULL", 80000},
              {"SUPERVIEW_NAME", dictVarchar(30), "NULL", 90000}};
    out.push_back(v);

    DictView q = declareView("SEQUENCES", "AUD");
    q.userFilter = "sequence_owner = {SCHEMA}";
    q.allFilter = "{VISIBLE:sequence_owner,sequence_name,kind}";
    q.sourceFn = [](const DictSession &s) {
        std::string sql =
            "SELECT NULL AS sequence_owner, NULL AS sequence_name, NULL AS min_value, NULL AS "
            "max_value, NULL AS increment_by, NULL AS cycle, NULL AS cache_size, NULL AS "
            "last_number, 'SEQUENCE' AS kind, NULL AS order_flag WHERE 0";
        if (!s.inst)
            return sql;
        for (const auto &r : s.inst->sequenceRows())
            sql += " UNION ALL SELECT " + sqlString(r[0]) + ", " + sqlString(r[1]) + ", " +
                   sqlString(r[2]) + ", " + sqlString(r[3]) + ", " + sqlString(r[4]) + ", " + r[5] +
                   ", " + r[6] + ", " + sqlString(r[7]) + ", 'SEQUENCE', " + r[8];
        return sql;
    };
    q.cols = {{"SEQUENCE_OWNER", dictVarchar(30), "sequence_owner", 0, "AD"},
              {"SEQUENCE_NAME", dictVarchar(30), "sequence_name"},
              {"MIN_VALUE", dictNumber(), "min_value"},
              {"MAX_VALUE", dictNumber(), "max_value"},
              {"INCREMENT_BY", dictNumber(), "increment_by"},
              {"CYCLE_FLAG", dictVarchar(1), "CASE cycle WHEN 1 THEN 'Y' ELSE 'N' END"},
              {"ORDER_FLAG", dictVarchar(1), "CASE order_flag WHEN 1 THEN 'Y' ELSE 'N' END"},
              {"CACHE_SIZE", dictNumber(), "cache_size"},
              {"LAST_NUMBER", dictNumber(), "last_number"}};
    out.push_back(q);

    // TAB: the current schema's tables (those in the recycle bin too),
    // clusters, views and synonyms; a clustered table's number in its
    // cluster as CLUSTERID.
    DictView tab = declareView("TAB", "");
    tab.sourceFn = [](const DictSession &s) {
        return "SELECT o.name, o.type, CASE WHEN json_extract(o.attrs, '$.cluster') IS NOT NULL THEN (SELECT "
               "count(*) FROM \"vn$objects\" c WHERE c.owner = o.owner AND c.type = 'TABLE' AND "
               "json_extract(c.attrs, '$.cluster') = json_extract(o.attrs, '$.cluster') AND c.object_id <= "
               "o.object_id) END AS clusterid FROM \"vn$objects\" o WHERE o.owner = " + sqlString(s.schema) +
               " AND o.type IN ('TABLE', 'CLUSTER', 'VIEW', 'SYNONYM')";
    };
    tab.cols = {{"TNAME", dictVarchar(30), "name"},
                {"TABTYPE", dictVarchar(7), "type"},
                {"CLUSTERID", dictNumber(), "clusterid"}};
    out.push_back(tab);

    DictView y = declareView("SYNONYMS", "AUD");
    y.source = "SELECT o.owner, o.name, o.target_owner, o.target_name, o.attrs, (SELECT t.type FROM \"vn$objects\" "
               "t WHERE t.owner = o.target_owner AND t.name = o.target_name AND t.type <> 'INDEX' LIMIT 1) AS kind "
               "FROM \"vn$objects\" o WHERE o.type = 'SYNONYM' UNION ALL SELECT d.owner, d.name, d.target_owner, "
               "d.target_name, NULL, NULL FROM (" + dictionaryObjectRows() + ") d WHERE d.type = 'SYNONYM'";
    y.allFilter = "(owner = 'PUBLIC' OR {VISIBLE:owner,name,'SYNONYM'} OR "
                  "{VISIBLE:target_owner,target_name,kind})";
    y.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"SYNONYM_NAME", dictVarchar(30), "name"},
              {"TABLE_OWNER", dictVarchar(30), "target_owner"},
              {"TABLE_NAME", dictVarchar(30), "target_name"},
              {"DB_LINK", dictVarchar(128), "json_extract(attrs, '$.db_link')"}};
    out.push_back(y);
}

void security(std::vector<DictView> &out)
{
    const std::string created = "created";
    DictView u = declareView("USERS", "AUD");
    u.source = "SELECT * FROM \"vn$users\" WHERE is_role = 0 AND name <> 'PUBLIC'";
    u.allFilter.clear();
    u.userFilter = "name = {USER}";
    const std::string status = "CASE status WHEN 'GRACE' THEN 'EXPIRED(GRACE)' ELSE status END";
    u.cols = {{"USERNAME", dictVarchar(30), "name"},
              {"USER_ID", dictNumber(), "user_id"},
              // The old verifier until 11.1; from then on none is shown.
              {"PASSWORD", dictVarchar(80),
               "CASE external WHEN 1 THEN 'EXTERNAL' WHEN 2 THEN 'GLOBAL' ELSE " + dictOldVerifier() + " END", 0,
               "D", 110000},
              {"PASSWORD", dictVarchar(30), "CASE external WHEN 1 THEN 'EXTERNAL' WHEN 2 THEN 'GLOBAL' END", 110000,
               "D"},
              {"ACCOUNT_STATUS", dictVarchar(32), status, 80000, "UD"},
              {"LOCK_DATE", dictDate(), "nullif(lock_date, '')", 80000, "UD"},
              {"EXPIRY_DATE", dictDate(), passwordExpirySql(100200, "s"), 80000, "UD", 110000},
              {"EXPIRY_DATE", dictDate(), passwordExpirySql(110000, "s"), 110000, "UD"},
              {"DEFAULT_TABLESPACE", dictVarchar(30), "coalesce(default_ts, 'USERS')", 0, "UD"},
              {"TEMPORARY_TABLESPACE", dictVarchar(30), "coalesce(temp_ts, 'TEMP')", 0, "UD"},
              {"CREATED", dictDate(), created},
              {"PROFILE", dictVarchar(30), "coalesce(profile, 'DEFAULT')", 0, "D"},
              {"INITIAL_RSRC_CONSUMER_GROUP", dictVarchar(30), "'DEFAULT_CONSUMER_GROUP'", 80100, "UD"},
              {"EXTERNAL_NAME", dictVarchar(4000), "nullif(external_name, '')", 80000, "UD"}};
    out.push_back(u);

    // The password file: the users granted SYSDBA or SYSOPER.
    DictView pw = declareView("V$PWFILE_USERS", "");
    pw.access = DictAccess::Dynamic;
    pw.source = "SELECT * FROM \"vn$users\" WHERE is_role = 0 AND (sysdba = 1 OR sysoper = 1)";
    pw.cols = {{"USERNAME", dictVarchar(30), "name"},
               {"SYSDBA", dictVarchar(5), "CASE sysdba WHEN 1 THEN 'TRUE' ELSE 'FALSE' END"},
               {"SYSOPER", dictVarchar(5), "CASE sysoper WHEN 1 THEN 'TRUE' ELSE 'FALSE' END"},
               {"SYSASM", dictVarchar(5), "'FALSE'", 110000}};
    out.push_back(pw);

    DictView tp = declareView("TAB_PRIVS", "AUD");
    tp.source = "SELECT * FROM \"vn$objgrants\"";
    tp.userFilter = "(grantee = {USER} OR owner = {USER} OR grantor = {USER})";
    tp.allFilter = "(grantee IN ({GRANTEES}) OR owner = {USER} OR grantor = {USER})";
    tp.cols = {{"GRANTOR", dictVarchar(30), "grantor", 0, "A"},
               {"GRANTEE", dictVarchar(30), "grantee"},
               {"OWNER", dictVarchar(30), "owner", 0, "UD"},
               {"TABLE_SCHEMA", dictVarchar(30), "owner", 0, "A"},
               {"TABLE_NAME", dictVarchar(30), "name"},
               {"GRANTOR", dictVarchar(30), "grantor", 0, "UD"},
               {"PRIVILEGE", dictVarchar(40), "privilege"},
               {"GRANTABLE", dictVarchar(3), "CASE grantable WHEN 1 THEN 'YES' ELSE 'NO' END"},
               {"HIERARCHY", dictVarchar(3), "'NO'", 90000}};
    out.push_back(tp);

    // Column grants (INSERT, UPDATE, REFERENCES on some columns) show here
    // and not in TAB_PRIVS.
    DictView cp = tp;
    cp.name = "COL_PRIVS";
    cp.source = "SELECT * FROM \"vn$colgrants\"";
    cp.cols.insert(cp.cols.begin() + 5, {"COLUMN_NAME", dictVarchar(30), "column_name"});
    cp.cols.pop_back(); // no HIERARCHY
    out.push_back(cp);

    // The grants made: on the user's own objects, whoever made them (USER_),
    // and also those the user made on others' objects (ALL_).
    DictView tm = declareView("TAB_PRIVS_MADE", "AU");
    tm.source = tp.source;
    tm.userFilter = "owner = {USER}";
    tm.allFilter = "(owner = {USER} OR grantor = {USER})";
    tm.cols = {{"GRANTEE", dictVarchar(30), "grantee"},
               {"OWNER", dictVarchar(30), "owner", 0, "A"},
               {"TABLE_NAME", dictVarchar(30), "name"},
               {"GRANTOR", dictVarchar(30), "grantor"},
               {"PRIVILEGE", dictVarchar(40), "privilege"},
               {"GRANTABLE", dictVarchar(3), "CASE grantable WHEN 1 THEN 'YES' ELSE 'NO' END"},
               {"HIERARCHY", dictVarchar(3), "'NO'", 90000}};
    out.push_back(tm);

    DictView cm = tm;
    cm.name = "COL_PRIVS_MADE";
    cm.source = cp.source;
    cm.cols.insert(cm.cols.begin() + 3, {"COLUMN_NAME", dictVarchar(30), "column_name"});
    cm.cols.pop_back(); // no HIERARCHY
    out.push_back(cm);

    const std::string isRole = "EXISTS (SELECT 1 FROM \"vn$users\" r WHERE r.name = g.privilege AND r.is_role = 1)";
    DictView sp = declareView("SYS_PRIVS", "UD");
    sp.sourceFn = systemGrantRows;
    sp.userFilter = "grantee IN ({USER}, 'PUBLIC')";
    sp.cols = {{"USERNAME", dictVarchar(30), "grantee", 0, "U"},
               {"GRANTEE", dictVarchar(30), "grantee", 0, "D"},
               {"PRIVILEGE", dictVarchar(40), "privilege"},
               {"ADMIN_OPTION", dictVarchar(3), "CASE admin WHEN 1 THEN 'YES' ELSE 'NO' END"}};
    out.push_back(sp);

    DictView rp = declareView("ROLE_PRIVS", "UD");
    rp.source = "SELECT g.*, d.mode AS dr_mode, d.roles AS dr_roles FROM \"vn$grants\" g LEFT JOIN "
                "\"vn$default_roles\" d ON d.grantee = g.grantee WHERE " + isRole;
    rp.userFilter = "grantee IN ({USER}, 'PUBLIC')";
    rp.cols = {{"USERNAME", dictVarchar(30), "grantee", 0, "U"},
               {"GRANTEE", dictVarchar(30), "grantee", 0, "D"},
               {"GRANTED_ROLE", dictVarchar(30), "privilege"},
               {"ADMIN_OPTION", dictVarchar(3), "CASE admin WHEN 1 THEN 'YES' ELSE 'NO' END"},
               // ALTER USER ... DEFAULT ROLE: ALL (no row), NONE, a list, or
               // ALL EXCEPT a list (roles kept as ",R1,R2,").
               {"DEFAULT_ROLE", dictVarchar(3),
                "CASE WHEN dr_mode IS NULL THEN 'YES' WHEN dr_mode = 'NONE' THEN 'NO' "
                "WHEN (instr(dr_roles, ',' || privilege || ',') > 0) = (dr_mode = 'LIST') THEN 'YES' ELSE 'NO' END"},
               {"OS_GRANTED", dictVarchar(3), "'NO'", 0, "U"}};
    out.push_back(rp);

    DictView r = declareView("ROLES", "D");
    r.source = "SELECT * FROM \"vn$users\" WHERE is_role = 1 AND name <> 'PUBLIC'";
    r.cols = {{"ROLE", dictVarchar(30), "name"},
              {"PASSWORD_REQUIRED", dictVarchar(8),
               "CASE WHEN external = 1 THEN 'EXTERNAL' WHEN external = 2 THEN 'GLOBAL' WHEN salt IS NOT NULL "
               "AND salt <> '' THEN 'YES' ELSE 'NO' END"}};
    out.push_back(r);
}

// Objects the engine records in vn$objects under their kind: database links
// (USERNAME in target_owner, the USING string in view_text) and directories
// (owner SYS, the path in view_text).
void linksDirectoriesBin(std::vector<DictView> &out)
{
    DictView l = declareView("DB_LINKS", "AUD");
    l.source = "SELECT * FROM \"vn$objects\" WHERE type = 'DATABASE LINK'";
    l.allFilter = "owner IN ({USER}, 'PUBLIC')";
    l.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"DB_LINK", dictVarchar(128), "name"},
              {"USERNAME", dictVarchar(30), "target_owner"},
              {"HOST", dictVarchar(2000), "view_text"},
              {"CREATED", dictDate(), "created"}};
    out.push_back(l);

    DictView d = declareView("DIRECTORIES", "AD");
    d.since = 80000;
    d.source = "SELECT *, 'DIRECTORY' AS kind FROM \"vn$objects\" WHERE type = 'DIRECTORY'";
    d.allFilter = "{VISIBLE:owner,name,kind}";
    d.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIRECTORY_NAME", dictVarchar(30), "name"},
              {"DIRECTORY_PATH", dictVarchar(4000), "view_text"}};
    out.push_back(d);

    DictView b = declareView("RECYCLEBIN", "UD");
    b.since = 100000;
    b.source = "SELECT * FROM \"vn$recyclebin\"";
    b.cols = {{"OWNER", dictVarchar(30), "owner", 0, "D"},
              {"OBJECT_NAME", dictVarchar(30), "object_name"},
              {"ORIGINAL_NAME", dictVarchar(32), "original_name"},
              {"OPERATION", dictVarchar(9), "operation"},
              {"TYPE", dictVarchar(25), "type"},
              {"TS_NAME", dictVarchar(30), "ts_name"},
              {"CREATETIME", dictVarchar(19), "createtime"},
              {"DROPTIME", dictVarchar(19), "droptime"},
              {"DROPSCN", dictNumber(), "NULL"},
              {"PARTITION_NAME", dictVarchar(32), "partition_name"},
              {"CAN_UNDROP", dictVarchar(3), "can_undrop"},
              {"CAN_PURGE", dictVarchar(3), "can_purge"},
              {"RELATED", dictNumber(), "related"},
              {"BASE_OBJECT", dictNumber(), "base_object"},
              {"PURGE_OBJECT", dictNumber(), "purge_object"},
              {"SPACE", dictNumber(), "space"}};
    out.push_back(b);
}

// Tablespaces, files, segments and free space as recorded: the segments of
// the storage model (segmentRows) take their bytes from the first file of
// their tablespace; the rest of every file but its header is free.
void storage(std::vector<DictView> &out)
{
    const std::string segments = segmentRows();
    DictView t = declareView("TABLESPACES", "UD");
    t.sourceFn = [](const DictSession &s) {
        return "SELECT * FROM \"vn$tablespaces\" WHERE since <= " + std::to_string(s.version);
    };
    t.userFilter.clear();
    t.cols = {
        {"TABLESPACE_NAME", dictVarchar(30), "name"},
        {"BLOCK_SIZE", dictNumber(), "block_size", 90000},
        {"INITIAL_EXTENT", dictNumber(), "initial_extent"},
        {"NEXT_EXTENT", dictNumber(), "next_extent"},
        {"MIN_EXTENTS", dictNumber(), "coalesce(min_extents, 1)"},
        {"MAX_EXTENTS", dictNumber(),
         "CASE WHEN contents = 'TEMPORARY' THEN NULL ELSE coalesce(max_extents, 2147483645) END"},
        {"PCT_INCREASE", dictNumber(),
         "CASE WHEN allocation_type = 'UNIFORM' THEN 0 ELSE pct_increase END"},
        {"MIN_EXTLEN", dictNumber(), "coalesce(min_extlen, initial_extent)", 80000},
        {"STATUS", dictVarchar(9), "status"},
        {"CONTENTS", dictVarchar(9), "contents", 70300},
        {"LOGGING", dictVarchar(9), "logging", 80000},
        {"FORCE_LOGGING", dictVarchar(3), "'NO'", 90200},
        {"EXTENT_MANAGEMENT", dictVarchar(10), "extent_management", 80100},
        {"ALLOCATION_TYPE", dictVarchar(9), "allocation_type", 80100},
        {"PLUGGED_IN", dictVarchar(3), "'NO'", 80100},
        {"SEGMENT_SPACE_MANAGEMENT", dictVarchar(6), "segment_space", 90000},
        {"DEF_TAB_COMPRESSION", dictVarchar(8), "'DISABLED'", 90200},
        {"RETENTION", dictVarchar(11),
         "CASE contents WHEN 'UNDO' THEN 'NOGUARANTEE' ELSE 'NOT APPLY' END", 100000},
        {"BIGFILE", dictVarchar(3), "'NO'", 100000}};
    out.push_back(t);

    auto files = [](bool temp) {
        DictView f = declareView(temp ? "TEMP_FILES" : "DATA_FILES", "D");
        f.since = temp ? 80100 : 0;
        f.source =
            std::string(
                "SELECT f.*, coalesce(t.block_size, 8192) AS block FROM \"vn$datafiles\" f LEFT "
                "JOIN \"vn$tablespaces\" t ON t.name = f.tablespace_name WHERE f.temp = ") +
            (temp ? "1" : "0");
        const std::string id = "CASE WHEN file_id > 1000 THEN file_id - 1000 ELSE file_id END";
        f.cols = {{"FILE_NAME", dictVarchar(513), "file_name"},
                  {"FILE_ID", dictNumber(), id},
                  {"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
                  {"BYTES", dictNumber(), "bytes"},
                  {"BLOCKS", dictNumber(), "bytes / block"},
                  {"STATUS", dictVarchar(9), temp ? "'ONLINE'" : "status"},
                  {"RELATIVE_FNO", dictNumber(), id},
                  {"AUTOEXTENSIBLE", dictVarchar(3), "autoextensible", 80000},
                  {"MAXBYTES", dictNumber(), "maxbytes", 80000},
                  {"MAXBLOCKS", dictNumber(), "maxbytes / block", 80000},
                  {"INCREMENT_BY", dictNumber(), "increment_by", 80000},
                  {"USER_BYTES", dictNumber(), "bytes - 65536", 80100},
                  {"USER_BLOCKS", dictNumber(), "(bytes - 65536) / block", 80100}};
        if (!temp)
            f.cols.push_back({"ONLINE_STATUS", dictVarchar(7),
                              "CASE WHEN coalesce(online_status, 'ONLINE') = 'ONLINE' AND "
                              "tablespace_name = 'SYSTEM' "
                              "THEN 'SYSTEM' ELSE coalesce(online_status, 'ONLINE') END",
                              100000});
        return f;
    };
    out.push_back(files(false));
    out.push_back(files(true));

    const std::string block =
        "coalesce((SELECT t.block_size FROM \"vn$tablespaces\" t WHERE t.name = "
        "s.tablespace_name), 8192)";
    DictView g = declareView("SEGMENTS", "UD");
    // The header lies in the first extent: its first block, after the two
    // space bitmap blocks where the tablespace manages segment space itself.
    g.source = "SELECT s.*, e.block_id + CASE WHEN s.segment_type <> 'ROLLBACK' AND (SELECT t.segment_space FROM "
               "\"vn$tablespaces\" t WHERE t.name = s.tablespace_name) = 'AUTO' THEN 2 ELSE 0 END AS header_block "
               "FROM (" + segments + ") s LEFT JOIN (SELECT object_id, segment_type, block_id FROM (" + extentRows() +
               ") WHERE extent_id = 0) e ON e.object_id = s.object_id AND e.segment_type = s.segment_type";
    g.cols = {
        {"OWNER", dictVarchar(30), "owner", 0, "D"},
        {"SEGMENT_NAME", dictVarchar(81), "name"},
        {"PARTITION_NAME", dictVarchar(30), "partition_name", 80000},
        {"SEGMENT_TYPE", dictVarchar(18), "segment_type"},
        {"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
        {"HEADER_FILE", dictNumber(), "header_file", 0, "D"},
        {"HEADER_BLOCK", dictNumber(), "header_block", 0, "D"},
        {"BYTES", dictNumber(), "bytes"},
        {"BLOCKS", dictNumber(), "bytes / " + block},
        {"EXTENTS", dictNumber(), "coalesce(json_extract(attrs, '$.minextents'), 1) + grown"},
        {"INITIAL_EXTENT", dictNumber(), "coalesce(json_extract(attrs, '$.initial'), bytes)"},
        {"NEXT_EXTENT", dictNumber(), "coalesce(json_extract(attrs, '$.next'), 1048576)"},
        {"MIN_EXTENTS", dictNumber(), "coalesce(json_extract(attrs, '$.minextents'), 1)"},
        {"MAX_EXTENTS", dictNumber(), "coalesce(json_extract(attrs, '$.maxextents'), 2147483645)"},
        {"PCT_INCREASE", dictNumber(), "json_extract(attrs, '$.pctincrease')"},
        {"FREELISTS", dictNumber(), "json_extract(attrs, '$.freelists')"},
        {"FREELIST_GROUPS", dictNumber(), "json_extract(attrs, '$.freelist_groups')"},
        {"BUFFER_POOL", dictVarchar(7), "coalesce(json_extract(attrs, '$.buffer_pool'), 'DEFAULT')",
         80000}};
    out.push_back(g);

    // What no extent holds of each data file, as one piece after the last.
    DictView fs = declareView("FREE_SPACE", "UD");
    fs.source = "SELECT * FROM (SELECT f.tablespace_name, f.file_id, coalesce(t.block_size, 8192) AS "
                "block, f.bytes - 65536 - coalesce(u.bytes, 0) AS free, (65536 + coalesce(u.bytes, "
                "0)) / coalesce(t.block_size, 8192) + 1 AS block_id FROM \"vn$datafiles\" f LEFT "
                "JOIN \"vn$tablespaces\" t ON t.name = f.tablespace_name LEFT JOIN (SELECT file_id, "
                "sum(bytes) AS bytes FROM (" +
                extentRows() + ") GROUP BY file_id) u ON u.file_id = f.file_id WHERE f.temp = 0) "
                               "WHERE free > 0";
    fs.userFilter.clear();
    fs.cols = {{"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
               {"FILE_ID", dictNumber(), "file_id"},
               {"BLOCK_ID", dictNumber(), "block_id"},
               {"BYTES", dictNumber(), "free"},
               {"BLOCKS", dictNumber(), "free / block"},
               {"RELATIVE_FNO", dictNumber(), "file_id", 80000}};
    out.push_back(fs);

    DictView q = declareView("TS_QUOTAS", "U");
    q.source = "SELECT q.*, coalesce(t.block_size, 8192) AS block, (SELECT coalesce(sum(s.bytes), "
               "0) FROM (" +
               segments +
               ") s WHERE s.owner = q.username AND s.tablespace_name = q.tablespace_name) AS used "
               "FROM \"vn$quotas\" q LEFT JOIN \"vn$tablespaces\" t ON t.name = q.tablespace_name";
    q.userFilter = "username = {USER}";
    q.cols = {{"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
              {"USERNAME", dictVarchar(30), "username", 0, "D"},
              {"BYTES", dictNumber(), "used"},
              {"MAX_BYTES", dictNumber(), "max_bytes"},
              {"BLOCKS", dictNumber(), "used / block"},
              {"MAX_BLOCKS", dictNumber(),
               "CASE WHEN max_bytes < 0 THEN -1 ELSE (max_bytes + block - 1) / block END"},
              {"DROPPED", dictVarchar(3), "'NO'", 100000}};
    out.push_back(q);
    // A quota set to nothing stays, binding the user, but the DBA's view
    // leaves it out.
    DictView qd = q;
    qd.families = "D";
    qd.source = "SELECT * FROM (" + q.source + ") WHERE max_bytes <> 0";
    out.push_back(qd);
}

} // namespace

void addCatalogViews(std::vector<DictView> &out)
{
    storage(out);
    objects(out);
    tables(out, false);
    tables(out, true);
    nestedTables(out);
    tabColumns(out);
    comments(out);
    constraints(out);
    indexes(out);
    viewsSequencesSynonyms(out);
    security(out);
    addGrantViews(out);
    addUpdatableColumnViews(out);
    linksDirectoriesBin(out);
}

std::string attrColumn(const std::string &key, const std::string &fallback)
{
    return "coalesce(json_extract(attrs, '$." + key + "'), " + fallback + ")";
}

} // namespace vnsim
