// Dictionary views of materialized views and their logs, refresh groups,
// clusters, libraries, profiles and rollback segments; SYSTEM_PRIVILEGE_MAP
// and DATABASE_PROPERTIES; SYS's own tables OBJ$, USER$, DEPENDENCY$, TS$, TSQ$ and
// FILEXT$ and the storage V$ views over the same catalogue.
#include "engine/dictionary/dictionary.h"

#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/passwords.h"
#include "engine/instance/instance.h"
#include "engine/instance/privileges.h"

namespace vnsim
{

namespace
{

// Objects of one kind from vn$objects, with the kind the visibility rule needs.
std::string objectsOf(const std::string &kind, const std::string &visKind)
{
    return "SELECT o.*, " + sqlString(visKind) +
           " AS kind FROM \"vn$objects\" o WHERE o.type = " + sqlString(kind);
}

void materializedViews(std::vector<DictView> &out)
{
    DictView m = declareView("MVIEWS", "AUD");
    m.since = 80100;
    m.source = objectsOf("MATERIALIZED VIEW", "MATERIALIZED VIEW");
    m.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"MVIEW_NAME", dictVarchar(30), "name"},
              {"CONTAINER_NAME", dictVarchar(30), "name"},
              {"QUERY", dictLong(), "view_text"},
              {"QUERY_LEN", dictNumber(), "length(view_text)"},
              {"UPDATABLE", dictVarchar(1), attrColumn("updatable", "'N'")},
              {"UPDATE_LOG", dictVarchar(30), attrColumn("update_log")},
              {"MASTER_ROLLBACK_SEG", dictVarchar(30), attrColumn("master_rollback_seg")},
              {"MASTER_LINK", dictVarchar(128), attrColumn("master_link")},
              {"REWRITE_ENABLED", dictVarchar(1), attrColumn("rewrite_enabled", "'N'")},
              {"REWRITE_CAPABILITY", dictVarchar(9), attrColumn("rewrite_capability", "'NONE'")},
              {"REFRESH_MODE", dictVarchar(6), attrColumn("refresh_mode", "'DEMAND'")},
              {"REFRESH_METHOD", dictVarchar(8), attrColumn("refresh_method", "'FORCE'")},
              {"BUILD_MODE", dictVarchar(9), attrColumn("build_mode", "'IMMEDIATE'")},
              {"FAST_REFRESHABLE", dictVarchar(18), attrColumn("fast_refreshable", "'NO'")},
              {"LAST_REFRESH_TYPE", dictVarchar(8), attrColumn("last_refresh_type", "'COMPLETE'")},
              {"LAST_REFRESH_DATE", dictDate(), attrColumn("last_refresh_date")},
              {"STALENESS", dictVarchar(19), attrColumn("staleness", "'UNKNOWN'")},
              {"AFTER_FAST_REFRESH", dictVarchar(19), attrColumn("after_fast_refresh", "'NA'")},
              {"UNKNOWN_PREBUILT", dictVarchar(1), "'N'", 90000},
              {"UNKNOWN_PLSQL_FUNC", dictVarchar(1), "'N'", 90000},
              {"UNKNOWN_EXTERNAL_TABLE", dictVarchar(1), "'N'", 90000},
              {"UNKNOWN_CONSIDER_FRESH", dictVarchar(1), "'N'", 90000},
              {"UNKNOWN_IMPORT", dictVarchar(1), "'N'", 90000},
              {"UNKNOWN_TRUSTED_FD", dictVarchar(1), "'N'", 100200},
              {"COMPILE_STATE", dictVarchar(19), attrColumn("compile_state", "'VALID'")},
              {"USE_NO_INDEX", dictVarchar(1), "'N'", 90000},
              {"STALE_SINCE", dictDate(), "NULL", 100000}};
    out.push_back(m);

    // Logs by their 8i name and by their Oracle7 one (a row per log here:
    // no registered snapshot is tracked).
    auto logs = [&](const char *name, int since, int keysSince) {
        DictView l = declareView(name, "AUD");
        l.since = since;
        l.source = "SELECT l.*, 'TABLE' AS kind FROM \"vn$mvlogs\" l";
        l.userFilter = "owner = {SCHEMA}";
        l.allFilter = "{VISIBLE:owner,master,kind}";
        l.cols = {{"LOG_OWNER", dictVarchar(30), "owner"},
                  {"MASTER", dictVarchar(30), "master"},
                  {"LOG_TABLE", dictVarchar(30), "log_table"},
                  {"LOG_TRIGGER", dictVarchar(30), "NULL"},
                  {"ROWIDS", dictVarchar(3), "rowids", keysSince},
                  {"PRIMARY_KEY", dictVarchar(3), "primary_key", keysSince},
                  {"OBJECT_ID", dictVarchar(3), "'NO'", 90000},
                  {"FILTER_COLUMNS", dictVarchar(3), "filter_columns", keysSince},
                  {"SEQUENCE", dictVarchar(3), "sequence", 90000},
                  {"INCLUDE_NEW_VALUES", dictVarchar(3), "include_new_values", 90000}};
        out.push_back(l);
    };
    logs("MVIEW_LOGS", 80100, 80100);
    logs("SNAPSHOT_LOGS", 0, 80000);

    // The Oracle7 name of the same views, with the snapshot's columns.
    DictView n = declareView("SNAPSHOTS", "AUD");
    n.source =
        "SELECT o.*, 'MATERIALIZED VIEW' AS kind, r.name AS rgroup, r.next_date, r.interval, "
        "m.master_owner, m.master FROM \"vn$objects\" o LEFT JOIN \"vn$refresh_children\" c ON "
        "c.owner = o.owner AND c.name = o.name LEFT JOIN \"vn$refresh\" r ON r.owner = c.rowner AND "
        "r.name = c.rname LEFT JOIN \"vn$mvmasters\" m ON m.owner = o.owner AND m.name = o.name AND "
        "m.position = 1 WHERE o.type = 'MATERIALIZED VIEW'";
    n.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"NAME", dictVarchar(30), "name"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"MASTER_VIEW", dictVarchar(30), "NULL"},
              {"MASTER_OWNER", dictVarchar(30), "master_owner"},
              {"MASTER", dictVarchar(30), "master"},
              {"MASTER_LINK", dictVarchar(128), "NULL"},
              {"CAN_USE_LOG", dictVarchar(3),
               "CASE WHEN " + attrColumn("refresh_method") +
                   " IN ('FAST', 'FORCE') "
                   "THEN 'YES' ELSE 'NO' END"},
              {"UPDATABLE", dictVarchar(3),
               "CASE " + attrColumn("updatable", "'N'") +
                   " WHEN 'Y' THEN 'YES' ELSE 'NO' "
                   "END"},
              {"REFRESH_METHOD", dictVarchar(11), attrColumn("refresh_by", "'PRIMARY KEY'"), 80000},
              {"LAST_REFRESH", dictDate(), attrColumn("last_refresh_date")},
              {"ERROR", dictNumber(), "0"},
              {"TYPE", dictVarchar(8), attrColumn("refresh_method", "'FORCE'")},
              {"NEXT", dictVarchar(200), attrColumn("next")},
              {"START_WITH", dictDate(), "next_date"},
              {"REFRESH_GROUP", dictNumber(), "NULL"},
              {"QUERY", dictLong(), "view_text"},
              {"STATUS", dictVarchar(7), "'VALID'", 80000},
              {"REFRESH_MODE", dictVarchar(8), attrColumn("refresh_mode", "'DEMAND'"), 80100}};
    out.push_back(n);
}

void clusters(std::vector<DictView> &out)
{
    DictView c = declareView("CLUSTERS", "AUD");
    c.source = objectsOf("CLUSTER", "CLUSTER");
    c.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"CLUSTER_NAME", dictVarchar(30), "name"},
              {"TABLESPACE_NAME", dictVarchar(30), attrColumn("tablespace", "'USERS'")},
              {"PCT_FREE", dictNumber(), attrColumn("pct_free", "10")},
              {"PCT_USED", dictNumber(), attrColumn("pct_used", "40")},
              {"KEY_SIZE", dictNumber(), attrColumn("key_size")},
              {"INI_TRANS", dictNumber(), attrColumn("ini_trans", "2")},
              {"MAX_TRANS", dictNumber(), attrColumn("max_trans", "255")},
              {"INITIAL_EXTENT", dictNumber(), attrColumn("initial", "65536")},
              {"NEXT_EXTENT", dictNumber(), attrColumn("next", "1048576")},
              {"MIN_EXTENTS", dictNumber(), attrColumn("minextents", "1")},
              {"MAX_EXTENTS", dictNumber(), attrColumn("maxextents", "2147483645")},
              {"PCT_INCREASE", dictNumber(), attrColumn("pctincrease")},
              {"FREELISTS", dictNumber(), attrColumn("freelists")},
              {"FREELIST_GROUPS", dictNumber(), attrColumn("freelist_groups"), 70200},
              {"AVG_BLOCKS_PER_KEY", dictNumber(), "NULL"},
              {"CLUSTER_TYPE", dictVarchar(5), attrColumn("cluster_type", "'INDEX'")},
              {"FUNCTION", dictVarchar(15), attrColumn("function")},
              {"HASHKEYS", dictNumber(), attrColumn("hashkeys", "0")},
              {"DEGREE", dictVarchar(10), "'         1'", 70100},
              {"INSTANCES", dictVarchar(10), "'         1'", 70100},
              {"CACHE", dictVarchar(5),
               "CASE " + attrColumn("cache", "'N'") + " WHEN 'Y' THEN '    Y' ELSE '    N' END", 70100},
              {"BUFFER_POOL", dictVarchar(7), attrColumn("buffer_pool", "'DEFAULT'"), 80000},
              {"SINGLE_TABLE", dictVarchar(5),
               "CASE " + attrColumn("single_table", "'N'") +
                   " WHEN 'Y' THEN '    Y' "
                   "ELSE '    N' END",
               80100},
              {"DEPENDENCIES", dictVarchar(8), "'DISABLED'", 100000}};
    out.push_back(c);

    // Member tables' key columns, for tables that still exist.
    DictView k = declareView("CLU_COLUMNS", "UD");
    k.source =
        "SELECT k.* FROM \"vn$clucols\" k WHERE EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
        "o.owner = "
        "k.owner AND o.name = k.table_name AND o.type = 'TABLE') ORDER BY k.table_name, k.position";
    k.cols = {{"OWNER", dictVarchar(30), "owner", 0, "D"},
              {"CLUSTER_NAME", dictVarchar(30), "cluster_name"},
              {"CLU_COLUMN_NAME", dictVarchar(30), "clu_column_name"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"TAB_COLUMN_NAME", dictVarchar(4000), "tab_column_name"}};
    out.push_back(k);

    DictView h = declareView("CLUSTER_HASH_EXPRESSIONS", "AUD");
    h.source = objectsOf("CLUSTER", "CLUSTER") +
               " AND json_extract(o.attrs, '$.hash_expression') IS NOT NULL";
    h.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"CLUSTER_NAME", dictVarchar(30), "name"},
              {"HASH_EXPRESSION", dictLong(), attrColumn("hash_expression")}};
    out.push_back(h);
}

void libraries(std::vector<DictView> &out)
{
    DictView l = declareView("LIBRARIES", "AUD");
    l.since = 80000;
    l.source = objectsOf("LIBRARY", "LIBRARY");
    l.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"LIBRARY_NAME", dictVarchar(30), "name"},
              {"FILE_SPEC", dictVarchar(2000), attrColumn("file_spec")},
              {"DYNAMIC", dictVarchar(1), "'Y'"},
              {"STATUS", dictVarchar(7), "'VALID'"}};
    out.push_back(l);
}

// Dimensions and their parts, from the JSON their DDL keeps.
void dimensions(std::vector<DictView> &out)
{
    const std::string dims = objectsOf("DIMENSION", "DIMENSION");
    auto part = [&](const std::string &key, const std::string &columns) {
        return "SELECT o.owner, o.name, o.kind, " + columns + " FROM (" + dims + ") o, json_each(o.attrs, '$." + key +
               "') j";
    };
    DictView d = declareView("DIMENSIONS", "AUD");
    d.since = 80100;
    d.source = dims;
    d.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIMENSION_NAME", dictVarchar(30), "name"},
              {"INVALID", dictVarchar(1), "'N'"},
              {"COMPILE_STATE", dictVarchar(13), "'VALID'"},
              {"REVISION", dictNumber(), "vn_n(" + attrColumn("revision", "1") + ")"}};
    out.push_back(d);

    DictView l = declareView("DIM_LEVELS", "AUD");
    l.since = 80100;
    l.source = part("levels", "json_extract(j.value, '$.name') AS level_name, json_array_length(j.value, "
                              "'$.columns') AS num_columns, json_extract(j.value, '$.owner') AS detail_owner, "
                              "json_extract(j.value, '$.table') AS detail_name, json_extract(j.value, '$.skip') AS "
                              "skip, j.key AS position");
    l.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIMENSION_NAME", dictVarchar(30), "name"},
              {"LEVEL_NAME", dictVarchar(30), "level_name"},
              {"NUM_COLUMNS", dictNumber(), "vn_n(num_columns)"},
              {"DETAILOBJ_OWNER", dictVarchar(30), "detail_owner"},
              {"DETAILOBJ_NAME", dictVarchar(30), "detail_name"},
              {"SKIP_WHEN_NULL", dictVarchar(1), "CASE WHEN skip THEN 'Y' ELSE 'N' END", 100000}};
    out.push_back(l);

    DictView k = declareView("DIM_LEVEL_KEY", "AUD");
    k.since = 80100;
    k.source = "SELECT o.owner, o.name, o.kind, json_extract(j.value, '$.name') AS level_name, c.key + 1 AS "
               "position, c.value AS column_name FROM (" +
               dims + ") o, json_each(o.attrs, '$.levels') j, json_each(j.value, '$.columns') c";
    k.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIMENSION_NAME", dictVarchar(30), "name"},
              {"LEVEL_NAME", dictVarchar(30), "level_name"},
              {"KEY_POSITION", dictNumber(), "vn_n(position)"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"}};
    out.push_back(k);

    DictView h = declareView("DIM_HIERARCHIES", "AUD");
    h.since = 80100;
    h.source = part("hierarchies", "json_extract(j.value, '$.name') AS hierarchy_name");
    h.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIMENSION_NAME", dictVarchar(30), "name"},
              {"HIERARCHY_NAME", dictVarchar(30), "hierarchy_name"}};
    out.push_back(h);

    // One row per child level of a hierarchy, numbered from the top.
    DictView c = declareView("DIM_CHILD_OF", "AUD");
    c.since = 80100;
    c.source = "SELECT o.owner, o.name, o.kind, json_extract(j.value, '$.name') AS hierarchy_name, "
               "json_array_length(j.value, '$.levels') - 1 - l.key AS position, l.value AS child, "
               "json_extract(j.value, '$.levels[' || (l.key + 1) || ']') AS parent, (SELECT min(k.key) + 1 FROM "
               "json_each(j.value, '$.joins') k WHERE json_extract(k.value, '$.parent') = json_extract(j.value, "
               "'$.levels[' || (l.key + 1) || ']')) AS join_key FROM (" +
               dims + ") o, json_each(o.attrs, '$.hierarchies') j, json_each(j.value, '$.levels') l WHERE l.key + 1 < "
               "json_array_length(j.value, '$.levels')";
    c.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIMENSION_NAME", dictVarchar(30), "name"},
              {"HIERARCHY_NAME", dictVarchar(30), "hierarchy_name"},
              {"POSITION", dictNumber(), "vn_n(position)"},
              {"CHILD_LEVEL_NAME", dictVarchar(30), "child"},
              {"JOIN_KEY_ID", dictVarchar(40), "CAST(join_key AS TEXT)"},
              {"PARENT_LEVEL_NAME", dictVarchar(30), "parent"}};
    out.push_back(c);

    DictView a = declareView("DIM_ATTRIBUTES", "AUD");
    a.since = 80100;
    a.source = "SELECT o.owner, o.name, o.kind, json_extract(j.value, '$.name') AS attribute_name, "
               "json_extract(j.value, '$.level') AS level_name, c.value AS column_name FROM (" +
               dims + ") o, json_each(o.attrs, '$.attributes') j, json_each(j.value, '$.columns') c";
    a.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"DIMENSION_NAME", dictVarchar(30), "name"},
              {"ATTRIBUTE_NAME", dictVarchar(30), "coalesce(nullif(attribute_name, ''), column_name)", 100000},
              {"LEVEL_NAME", dictVarchar(30), "level_name"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"},
              {"INFERRED", dictChar(1), "'N'"}};
    out.push_back(a);
}

// The DEFAULT profile with the limits the release creates it with (ALTER
// PROFILE DEFAULT rows in vn$profiles override them) and every created
// profile (its unset resources 'DEFAULT').
void profiles(std::vector<DictView> &out)
{
    DictView p = declareView("PROFILES", "D");
    p.sourceFn = profileLimitRows;
    p.cols = {{"PROFILE", dictVarchar(30), "profile"},
              {"RESOURCE_NAME", dictVarchar(32), "resource_name"},
              {"RESOURCE_TYPE", dictVarchar(8), "resource_type", 80000},
              {"LIMIT", dictVarchar(40), "lim"}};
    out.push_back(p);
}

// The rollback segments the instance was created with (manual undo: the
// SYSTEM segment and four public ones), recorded in vn$rollsegs.
void rollbackSegments(std::vector<DictView> &out)
{
    DictView r = declareView("ROLLBACK_SEGS", "D");
    r.source = "SELECT * FROM \"vn$rollsegs\"";
    r.cols = {{"SEGMENT_NAME", dictVarchar(30), "segment_name"},
              {"OWNER", dictVarchar(6), "owner"},
              {"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
              {"SEGMENT_ID", dictNumber(), "segment_id"},
              {"FILE_ID", dictNumber(),
               "(SELECT min(f.file_id) FROM \"vn$datafiles\" f WHERE f.tablespace_name = "
               "s.tablespace_name)"},
              {"BLOCK_ID", dictNumber(), "9 + segment_id * 16"},
              {"INITIAL_EXTENT", dictNumber(), "initial_extent"},
              {"NEXT_EXTENT", dictNumber(), "next_extent"},
              {"MIN_EXTENTS", dictNumber(), "min_extents"},
              {"MAX_EXTENTS", dictNumber(), "max_extents"},
              {"PCT_INCREASE", dictNumber(), "pct_increase"},
              {"STATUS", dictVarchar(16), "status"},
              {"INSTANCE_NUM", dictVarchar(40), "NULL"},
              {"RELATIVE_FNO", dictNumber(),
               "(SELECT min(f.file_id) FROM \"vn$datafiles\" f WHERE "
               "f.tablespace_name = s.tablespace_name)",
               80000}};
    out.push_back(r);
}

// SYS's own tables as views over the catalogue, for the queries that join
// them by number (OBJ#, USER#). Database links are not objects there.
const char *const kTypeNumber =
    "CASE type WHEN 'INDEX' THEN 1 WHEN 'TABLE' THEN 2 WHEN 'CLUSTER' THEN 3 WHEN 'VIEW' THEN 4 "
    "WHEN 'SYNONYM' THEN 5 WHEN 'SEQUENCE' THEN 6 WHEN 'PROCEDURE' THEN 7 WHEN 'FUNCTION' THEN 8 "
    "WHEN 'PACKAGE' THEN 9 WHEN 'PACKAGE BODY' THEN 11 WHEN 'TRIGGER' THEN 12 WHEN 'TYPE' THEN 13 "
    "WHEN 'TYPE BODY' THEN 14 WHEN 'LIBRARY' THEN 22 WHEN 'DIRECTORY' THEN 23 WHEN 'JAVA SOURCE' "
    "THEN 28 "
    "WHEN 'JAVA CLASS' THEN 29 WHEN 'JAVA RESOURCE' THEN 30 WHEN 'MATERIALIZED VIEW' THEN 42 ELSE "
    "10 END";

const char *const kNamespace = "CASE type WHEN 'PACKAGE BODY' THEN 2 WHEN 'TYPE BODY' THEN 2 WHEN "
                               "'TRIGGER' THEN 3 WHEN 'INDEX' THEN 4 "
                               "WHEN 'CLUSTER' THEN 5 WHEN 'DIRECTORY' THEN 24 ELSE 1 END";

const char *const kObjects =
    "SELECT o.*, st.status AS code_status, st.last_ddl, st.spec_time, u.user_id AS owner_id FROM "
    "\"vn$objects\" o LEFT JOIN \"vn$status\" st USING (object_id) LEFT JOIN \"vn$users\" u ON "
    "u.name = o.owner "
    "WHERE o.type NOT IN ('NONE', 'DATABASE LINK')";

void sysTables(std::vector<DictView> &out)
{
    DictView o = declareView("OBJ$", "");
    o.access = DictAccess::SysTable;
    o.source = kObjects;
    o.cols = {{"OBJ#", dictNumber(), "object_id"},
              {"DATAOBJ#", dictNumber(),
               "CASE WHEN type IN ('TABLE', 'INDEX', 'CLUSTER') THEN object_id END", 80000},
              {"OWNER#", dictNumber(), "owner_id"},
              {"NAME", dictVarchar(30), "name"},
              {"NAMESPACE", dictNumber(), kNamespace},
              {"SUBNAME", dictVarchar(30), "NULL", 80000},
              {"TYPE#", dictNumber(), kTypeNumber},
              {"CTIME", dictDate(), "created"},
              {"MTIME", dictDate(), "coalesce(last_ddl, created)"},
              {"STIME", dictDate(), "coalesce(spec_time, last_ddl, created)"},
              {"STATUS", dictNumber(),
               "CASE coalesce(code_status, 'VALID') WHEN 'VALID' THEN 1 ELSE 5 END"}};
    out.push_back(o);

    DictView u = declareView("USER$", "");
    u.access = DictAccess::SysTable;
    u.source = "SELECT * FROM \"vn$users\"";
    u.cols = {
        {"USER#", dictNumber(), "user_id"},
        {"NAME", dictVarchar(30), "name"},
        {"TYPE#", dictNumber(), "CASE WHEN is_role = 1 OR name = 'PUBLIC' THEN 0 ELSE 1 END"},
        {"PASSWORD", dictVarchar(80), "CASE WHEN external = 1 THEN 'EXTERNAL' ELSE " + dictOldVerifier() + " END"},
        {"CTIME", dictDate(), "created"},
        {"SPARE4", dictVarchar(1000),
         "CASE WHEN hash IS NULL OR hash = '' THEN NULL ELSE 'S:' || upper(hash || salt) END", 110000}};
    out.push_back(u);

    DictView d = declareView("DEPENDENCY$", "");
    d.access = DictAccess::SysTable;
    d.source =
        "SELECT x.*, row_number() OVER (PARTITION BY x.d_obj ORDER BY x.p_obj) AS ord FROM (SELECT "
        "dd.object_id AS d_obj, pp.object_id AS p_obj, du.user_id AS d_owner, dd.created AS "
        "d_time, "
        "pp.created AS p_time FROM (" +
        dependencyRows() +
        ") r JOIN \"vn$objects\" dd ON dd.owner = r.owner AND dd.name = r.name AND dd.type = "
        "r.type "
        "JOIN \"vn$objects\" pp ON pp.owner = r.referenced_owner AND pp.name = r.referenced_name "
        "AND "
        "pp.type = r.referenced_type LEFT JOIN \"vn$users\" du ON du.name = r.owner) x";
    d.cols = {{"D_OBJ#", dictNumber(), "d_obj"},     {"D_TIMESTAMP", dictDate(), "d_time"},
              {"ORDER#", dictNumber(), "ord - 1"},   {"P_OBJ#", dictNumber(), "p_obj"},
              {"P_TIMESTAMP", dictDate(), "p_time"}, {"D_OWNER#", dictNumber(), "d_owner", 80000},
              {"PROPERTY", dictNumber(), "1", 80000}};
    out.push_back(d);
}

// User-defined types in creation order; a type declared as
// TABLE OF or VARRAY is a collection.
void types(std::vector<DictView> &out)
{
    DictView t = declareView("TYPES", "AUD");
    t.since = 80000;
    t.source =
        "SELECT o.*, 'TYPE' AS kind, CASE WHEN EXISTS (SELECT 1 FROM \"vn$source\" src WHERE "
        "src.owner = o.owner AND src.name = o.name AND src.type = 'TYPE' AND (upper(src.text) LIKE "
        "'%TABLE OF%' OR upper(src.text) LIKE '%VARRAY%' OR upper(src.text) LIKE '%VARYING "
        "ARRAY%')) "
        "THEN 'COLLECTION' ELSE 'OBJECT' END AS typecode, st.status AS code_status FROM "
        "\"vn$objects\" o "
        "LEFT JOIN \"vn$status\" st USING (object_id) WHERE o.type = 'TYPE' ORDER BY o.object_id";
    t.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TYPE_NAME", dictVarchar(30), "name"},
              {"TYPE_OID", {type::Raw, 16}, "printf('%032X', object_id)"},
              {"TYPECODE", dictVarchar(30), "typecode"},
              {"ATTRIBUTES", dictNumber(), "NULL"},
              {"METHODS", dictNumber(), "NULL"},
              {"PREDEFINED", dictVarchar(3), "'NO'"},
              {"INCOMPLETE", dictVarchar(3), "'NO'"},
              {"FINAL", dictVarchar(3), "'YES'", 90000},
              {"INSTANTIABLE", dictVarchar(3), "'YES'", 90000},
              {"SUPERTYPE_OWNER", dictVarchar(30), "NULL", 90000},
              {"SUPERTYPE_NAME", dictVarchar(30), "NULL", 90000},
              {"LOCAL_ATTRIBUTES", dictNumber(), "NULL", 90000},
              {"LOCAL_METHODS", dictNumber(), "NULL", 90000},
              {"TYPEID", {type::Raw, 16}, "NULL", 90000}};
    out.push_back(t);
}

// Schema-level VARRAY and nested-table types, as their CREATE TYPE declared
// them.
void collectionTypes(std::vector<DictView> &out)
{
    DictView v = declareView("COLL_TYPES", "AUD");
    v.since = 80000;
    v.source = "SELECT c.*, c.type_name AS name, 'TYPE' AS kind FROM \"vn$coll_types\" c";
    v.allFilter = "{VISIBLE:owner,name,kind}";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TYPE_NAME", dictVarchar(30), "type_name"},
              {"COLL_TYPE", dictVarchar(30), "coll_type"},
              {"UPPER_BOUND", dictNumber(), "upper_bound"},
              {"ELEM_TYPE_MOD", dictVarchar(7), "NULL"},
              {"ELEM_TYPE_OWNER", dictVarchar(30), "elem_type_owner"},
              {"ELEM_TYPE_NAME", dictVarchar(30), "elem_type_name"},
              {"LENGTH", dictNumber(), "length"},
              {"PRECISION", dictNumber(), "precision"},
              {"SCALE", dictNumber(), "scale"},
              {"CHARACTER_SET_NAME", dictVarchar(44),
               "CASE WHEN elem_type_name IN ('VARCHAR2', 'CHAR', 'CLOB') THEN 'CHAR_CS' END"},
              {"ELEM_STORAGE", dictVarchar(7), "NULL", 80100},
              {"NULLS_STORED", dictVarchar(3), "'YES'", 80100},
              {"CHAR_USED", dictVarchar(1), "char_used", 90000}};
    out.push_back(v);
}

// Refresh groups: those materialized views scheduled with START WITH /
// NEXT get and those DBMS_REFRESH makes, and their members.
void refreshGroups(std::vector<DictView> &out)
{
    DictView r = declareView("REFRESH", "AUD");
    r.source = "SELECT g.*, 'REFRESH GROUP' AS kind FROM \"vn$refresh\" g";
    r.allFilter = "{VISIBLE:owner,name,'MATERIALIZED VIEW'}";
    // The group's columns, in both views.
    const std::vector<DictColumn> group = {
        {"REFGROUP", dictNumber(), "refgroup"},
        {"IMPLICIT_DESTROY", dictVarchar(1), "implicit_destroy"},
        {"PUSH_DEFERRED_RPC", dictVarchar(1), "push_deferred_rpc"},
        {"REFRESH_AFTER_ERRORS", dictVarchar(1), "refresh_after_errors", 70200},
        {"ROLLBACK_SEG", dictVarchar(30), "rollback_seg"},
        {"JOB", dictNumber(), "job"},
        {"NEXT_DATE", dictDate(), "next_date"},
        {"INTERVAL", dictVarchar(200), "interval"},
        {"BROKEN", dictVarchar(1), "broken"}};
    r.cols = {{"ROWNER", dictVarchar(30), "owner"}, {"RNAME", dictVarchar(30), "name"}};
    r.cols.insert(r.cols.end(), group.begin(), group.end());
    r.cols.push_back({"PURGE_OPTION", dictNumber(), "NULL", 80000});
    r.cols.push_back({"PARALLELISM", dictNumber(), "NULL", 80000});
    r.cols.push_back({"HEAP_SIZE", dictNumber(), "NULL", 80000});
    out.push_back(r);

    DictView c = declareView("REFRESH_CHILDREN", "AUD");
    c.source =
        "SELECT c.*, g.refgroup, g.implicit_destroy, g.push_deferred_rpc, g.refresh_after_errors, "
        "g.rollback_seg, g.job, g.next_date, g.interval, g.broken FROM \"vn$refresh_children\" c "
        "JOIN "
        "\"vn$refresh\" g ON g.owner = c.rowner AND g.name = c.rname";
    c.allFilter = "{VISIBLE:owner,name,'MATERIALIZED VIEW'}";
    c.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"NAME", dictVarchar(30), "name"},
              {"TYPE", dictVarchar(30), "type"},
              {"ROWNER", dictVarchar(30), "rowner"},
              {"RNAME", dictVarchar(30), "rname"}};
    c.cols.insert(c.cols.end(), group.begin(), group.end());
    out.push_back(c);
}

// SYS's storage tables and the V$ views of files and rollback segments.
void storageTables(std::vector<DictView> &out)
{
    DictView t = declareView("TS$", "");
    t.access = DictAccess::SysTable;
    t.sourceFn = [](const DictSession &s) {
        return "SELECT * FROM \"vn$tablespaces\" WHERE since <= " + std::to_string(s.version);
    };
    t.cols = {{"TS#", dictNumber(), "ts_num"},
              {"NAME", dictVarchar(30), "name"},
              {"ONLINE$", dictNumber(), "CASE status WHEN 'OFFLINE' THEN 2 ELSE 1 END"},
              {"CONTENTS$", dictNumber(), "CASE contents WHEN 'TEMPORARY' THEN 1 ELSE 0 END"},
              {"BLOCKSIZE", dictNumber(), "block_size"},
              {"DFLMINEXT", dictNumber(), "coalesce(min_extents, 1)"},
              {"DFLINIT", dictNumber(), "initial_extent / block_size"},
              {"DFLINCR", dictNumber(), "next_extent / block_size"}};
    out.push_back(t);

    DictView q = declareView("TSQ$", "");
    q.access = DictAccess::SysTable;
    q.source = "SELECT q.*, t.ts_num, coalesce(t.block_size, 8192) AS block, u.user_id FROM "
               "\"vn$quotas\" q JOIN "
               "\"vn$tablespaces\" t ON t.name = q.tablespace_name JOIN \"vn$users\" u ON u.name = "
               "q.username";
    q.cols = {
        {"TS#", dictNumber(), "ts_num"},
        {"USER#", dictNumber(), "user_id"},
        {"GRANTOR#", dictNumber(), "0"},
        {"BLOCKS", dictNumber(),
         "(SELECT coalesce(sum(s.bytes), 0) FROM (" + segmentRows() +
             ") s WHERE s.owner = username AND s.tablespace_name = tablespace_name) / "
             "block"},
        {"MAXBLOCKS", dictNumber(), "CASE WHEN max_bytes < 0 THEN -1 ELSE max_bytes / block END"}};
    out.push_back(q);

    DictView x = declareView("FILEXT$", "");
    x.since = 70200;
    x.access = DictAccess::SysTable;
    x.source =
        "SELECT f.*, coalesce(t.block_size, 8192) AS block FROM \"vn$datafiles\" f LEFT JOIN "
        "\"vn$tablespaces\" t ON t.name = f.tablespace_name WHERE f.temp = 0 AND f.autoextensible "
        "= 'YES'";
    x.cols = {{"FILE#", dictNumber(), "file_id"},
              {"MAXEXTEND", dictNumber(), "maxbytes / block"},
              {"INC", dictNumber(), "increment_by"}};
    out.push_back(x);

    auto files = [](bool temp) {
        DictView v = declareView(temp ? "V$TEMPFILE" : "V$DATAFILE", "");
        v.since = temp ? 80100 : 0;
        v.access = DictAccess::Dynamic;
        v.source =
            std::string(
                "SELECT f.*, coalesce(t.block_size, 8192) AS block, t.ts_num FROM \"vn$datafiles\" "
                "f LEFT JOIN \"vn$tablespaces\" t ON t.name = f.tablespace_name WHERE f.temp = ") +
            (temp ? "1" : "0");
        v.cols = {{"FILE#", dictNumber(), temp ? "file_id - 1000" : "file_id"},
                  {"CREATION_TIME", dictDate(), "NULL"},
                  {"TS#", dictNumber(), "ts_num"},
                  {"RFILE#", dictNumber(), temp ? "file_id - 1000" : "file_id"},
                  {"STATUS", dictVarchar(7),
                   "CASE WHEN coalesce(online_status, 'ONLINE') = 'ONLINE' AND tablespace_name = "
                   "'SYSTEM' THEN "
                   "'SYSTEM' ELSE coalesce(online_status, 'ONLINE') END"},
                  {"ENABLED", dictVarchar(10), "'READ WRITE'"},
                  {"BYTES", dictNumber(), "bytes"},
                  {"BLOCKS", dictNumber(), "bytes / block"},
                  {"CREATE_BYTES", dictNumber(), "bytes"},
                  {"BLOCK_SIZE", dictNumber(), "block"},
                  {"NAME", dictVarchar(513), "file_name"}};
        return v;
    };
    out.push_back(files(false));
    out.push_back(files(true));

    // The sort extents cached in each tempfile: none are ever used.
    DictView e = declareView("V$TEMP_EXTENT_POOL", "");
    e.since = 80100;
    e.access = DictAccess::Dynamic;
    e.source = "SELECT * FROM \"vn$datafiles\" WHERE temp = 1";
    e.cols = {{"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
              {"FILE_ID", dictNumber(), "file_id - 1000"},
              {"EXTENTS_CACHED", dictNumber(), "0"},
              {"EXTENTS_USED", dictNumber(), "0"},
              {"BLOCKS_CACHED", dictNumber(), "0"},
              {"BLOCKS_USED", dictNumber(), "0"},
              {"BYTES_CACHED", dictNumber(), "0"},
              {"BYTES_USED", dictNumber(), "0"},
              {"RELATIVE_FNO", dictNumber(), "file_id - 1000"}};
    out.push_back(e);

    DictView r = declareView("V$ROLLSTAT", "");
    r.access = DictAccess::Dynamic;
    r.source = "SELECT * FROM \"vn$rollsegs\" WHERE status = 'ONLINE'";
    r.cols = {{"USN", dictNumber(), "segment_id"},
              {"LATCH", dictNumber(), "0"},
              {"EXTENTS", dictNumber(), "min_extents"},
              {"RSSIZE", dictNumber(), "initial_extent * min_extents"},
              {"WRITES", dictNumber(), "0"},
              {"XACTS", dictNumber(), "0"},
              {"GETS", dictNumber(), "0"},
              {"WAITS", dictNumber(), "0"},
              {"OPTSIZE", dictNumber(), "nullif(optsize, 0)"},
              {"HWMSIZE", dictNumber(), "initial_extent * min_extents"},
              {"SHRINKS", dictNumber(), "coalesce(shrinks, 0)"},
              {"WRAPS", dictNumber(), "0"},
              {"EXTENDS", dictNumber(), "0"},
              {"AVESHRINK", dictNumber(), "0"},
              {"AVEACTIVE", dictNumber(), "0"},
              {"STATUS", dictVarchar(15), "'ONLINE'"}};
    out.push_back(r);

    // The online rollback segments by number, as V$ROLLSTAT numbers them.
    DictView rn = declareView("V$ROLLNAME", "");
    rn.access = DictAccess::Dynamic;
    rn.source = r.source;
    rn.cols = {{"USN", dictNumber(), "segment_id"}, {"NAME", dictVarchar(30), "segment_name"}};
    out.push_back(rn);

    DictView ts = declareView("V$TABLESPACE", "");
    ts.access = DictAccess::Dynamic;
    ts.sourceFn = t.sourceFn;
    ts.cols = {{"TS#", dictNumber(), "ts_num"},
               {"NAME", dictVarchar(30), "name"},
               {"INCLUDED_IN_DATABASE_BACKUP", dictVarchar(3), "'YES'", 90000},
               {"BIGFILE", dictVarchar(3), "'NO'", 100000},
               {"FLASHBACK_ON", dictVarchar(3), "'YES'", 100000}};
    out.push_back(ts);
}

// The database's NLS settings, as DATABASE_PROPERTIES and
// NLS_DATABASE_PARAMETERS show them.
const std::vector<std::pair<const char *, const char *>> &databaseNls()
{
    static const std::vector<std::pair<const char *, const char *>> nls = {
        {"NLS_LANGUAGE", "AMERICAN"}, {"NLS_TERRITORY", "AMERICA"}, {"NLS_CURRENCY", "$"},
        {"NLS_ISO_CURRENCY", "AMERICA"}, {"NLS_NUMERIC_CHARACTERS", ".,"},
        {"NLS_CHARACTERSET", "AL32UTF8"}, {"NLS_CALENDAR", "GREGORIAN"},
        {"NLS_DATE_FORMAT", "DD-MON-RR"}, {"NLS_DATE_LANGUAGE", "AMERICAN"},
        {"NLS_SORT", "BINARY"}, {"NLS_TIME_FORMAT", "HH.MI.SSXFF AM"},
        {"NLS_TIMESTAMP_FORMAT", "DD-MON-RR HH.MI.SSXFF AM"},
        {"NLS_TIME_TZ_FORMAT", "HH.MI.SSXFF AM TZR"},
        {"NLS_TIMESTAMP_TZ_FORMAT", "DD-MON-RR HH.MI.SSXFF AM TZR"},
        {"NLS_DUAL_CURRENCY", "$"}, {"NLS_COMP", "BINARY"}, {"NLS_LENGTH_SEMANTICS", "BYTE"},
        {"NLS_NCHAR_CONV_EXCP", "FALSE"}, {"NLS_NCHAR_CHARACTERSET", "AL16UTF16"}};
    return nls;
}

// SYSTEM_PRIVILEGE_MAP: the privileges GRANT knows in the session's release.
// DATABASE_PROPERTIES: the database's permanent settings.
void privilegeMapProperties(std::vector<DictView> &out)
{
    DictView m = declareView("SYSTEM_PRIVILEGE_MAP", "");
    m.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const auto &[number, name] : releasePrivileges(s.version))
            rows.push_back({std::to_string(number), name});
        return rowsUnion(rows, {"privilege", "name"});
    };
    m.cols = {{"PRIVILEGE", dictNumber(), "privilege"},
              {"NAME", dictVarchar(40), "name"},
              {"PROPERTY", dictNumber(), "0", 100000}};
    out.push_back(m);

    DictView d = declareView("DATABASE_PROPERTIES", "");
    d.since = 90000;
    d.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows = {
            {"DICT.BASE", "2", "dictionary base tables version #"}};
        if (s.version >= 100000)
            rows.push_back({"DEFAULT_PERMANENT_TABLESPACE", "USERS", "Name of default permanent tablespace"});
        rows.push_back({"DEFAULT_TEMP_TABLESPACE", "TEMP", "Name of default temporary tablespace"});
        rows.push_back({"DBTIMEZONE", timeZoneText(s.inst ? s.inst->timeZone() : databaseTimeZone()), "DB time zone"});
        if (s.version >= 100000)
            rows.push_back({"DEFAULT_TBS_TYPE", "SMALLFILE", "Default tablespace type"});
        for (const auto &[k, v] : databaseNls())
            rows.push_back({k, v, std::string(k) == "NLS_CHARACTERSET" || std::string(k) == "NLS_NCHAR_CHARACTERSET"
                                      ? "Character set"
                                      : std::string("")});
        rows.push_back({"NLS_RDBMS_VERSION", s.release, "RDBMS version for NLS parameters"});
        rows.push_back({"GLOBAL_DB_NAME", dictGlobalName(s), "Global database name"});
        rows.push_back({"EXPORT_VIEWS_VERSION", "8", "Export views revision #"});
        return rowsUnion(rows, {"property_name", "property_value", "description"});
    };
    d.cols = {{"PROPERTY_NAME", dictVarchar(30), "property_name"},
              {"PROPERTY_VALUE", dictVarchar(4000), "property_value"},
              {"DESCRIPTION", dictVarchar(4000), "description"}};
    out.push_back(d);

    // Readable by every user, in every release.
    DictView n = declareView("NLS_DATABASE_PARAMETERS", "");
    n.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const auto &[k, v] : databaseNls())
            rows.push_back({k, v});
        rows.push_back({"NLS_RDBMS_VERSION", s.release});
        return rowsUnion(rows, {"parameter", "value"});
    };
    n.cols = {{"PARAMETER", dictVarchar(30), "parameter"}, {"VALUE", dictVarchar(40), "value"}};
    out.push_back(n);
}

} // namespace

std::string profileLimitRows(const DictSession &s)
{
    std::vector<std::vector<std::string>> rows;
    for (const char *k : {"COMPOSITE_LIMIT", "SESSIONS_PER_USER", "CPU_PER_SESSION",
                          "CPU_PER_CALL", "LOGICAL_READS_PER_SESSION", "LOGICAL_READS_PER_CALL",
                          "IDLE_TIME", "CONNECT_TIME", "PRIVATE_SGA"})
        rows.push_back({"DEFAULT", k, "KERNEL", "UNLIMITED"});
    if (s.version >= 80000)
        for (const char *k : {"FAILED_LOGIN_ATTEMPTS", "PASSWORD_LIFE_TIME", "PASSWORD_REUSE_TIME",
                              "PASSWORD_REUSE_MAX", "PASSWORD_VERIFY_FUNCTION", "PASSWORD_LOCK_TIME",
                              "PASSWORD_GRACE_TIME"})
            rows.push_back({"DEFAULT", k, "PASSWORD", releaseProfileLimit(s.version, k)});
    const std::string defaults =
        rowsUnion(rows, {"profile", "resource_name", "resource_type", "lim"});
    return "SELECT d.profile, d.resource_name, d.resource_type, coalesce(o.lim, d.lim) AS lim "
           "FROM (" +
           defaults +
           ") d LEFT JOIN \"vn$profiles\" o ON o.profile = 'DEFAULT' AND o.resource_name = "
           "d.resource_name UNION ALL SELECT p.profile, p.resource_name, d.resource_type, "
           "p.lim FROM "
           "\"vn$profiles\" p JOIN (" +
           defaults +
           ") d ON d.resource_name = p.resource_name WHERE p.profile "
           "<> 'DEFAULT'";
}

std::vector<std::pair<int, std::string>> releasePrivileges(int version)
{
    // The snapshot names gave their numbers to materialized views in 8.1.
    std::vector<std::pair<int, std::string>> out;
    for (const SystemPrivilege &p : systemPrivilegeMap()) {
        bool snapshot = std::string(p.name).find("SNAPSHOT") != std::string::npos;
        if (version >= p.since && !(snapshot && version >= 80100))
            out.emplace_back(p.number, p.name);
    }
    return out;
}

void addMoreCatalogViews(std::vector<DictView> &out)
{
    privilegeMapProperties(out);
    materializedViews(out);
    clusters(out);
    addPartitionViews(out);
    addLobViews(out);
    profiles(out);
    rollbackSegments(out);
    sysTables(out);
    types(out);
    collectionTypes(out);
    refreshGroups(out);
    libraries(out);
    dimensions(out);
    storageTables(out);
}

} // namespace vnsim
