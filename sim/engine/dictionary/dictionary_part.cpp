// The partition views: partitioned tables and indexes, their partitions and
// subpartitions with bounds and storage, and their key columns (the
// catalogue of catalog/partitions.h).
#include "engine/dictionary/dictionary.h"

namespace vnsim {

namespace {

// A partition's attribute, else the default of its object.
std::string partAttr(const std::string &key, const std::string &fallback = "NULL")
{
    // The fallback is pasted into the SQL as written, so string defaults must carry their own
    // quotes ('USERS'), and the default NULL yields SQL NULL. For example, partAttr("pct_free",
    // "10") reads the partition's own attrs first, then the object's oattrs, and only then the
    // literal 10.
    return "coalesce(json_extract(attrs, '$." + key + "'), json_extract(oattrs, '$." + key + "'), " + fallback + ")";
}

// Partitions (subs = false) or subpartitions of tables or indexes, with the
// names the views read.
std::string partRows(const std::string &kind, bool subs)
{
    // Index rows take their visibility from the indexed table (vis_name is o.table_name), and kind
    // is always 'TABLE', so an index partition is listed wherever its table is visible.
    const bool index = kind == "INDEX";
    // subcount counts rows whose parent is this row's name, but only when this row is top-level
    // (p.parent = ''), so it is 0 on subpartition rows. parent_position looks up the top-level
    // partition named by p.parent, which gives each subpartition its parent's position.
    return std::string("SELECT p.*, o.owner AS ") + (index ? "index_owner" : "table_owner") + ", o.name AS " +
           (index ? "index_name" : "table_name") + ", o.owner AS vis_owner, " +
           (index ? "o.table_name" : "o.name") +
           " AS vis_name, 'TABLE' AS kind, o.attrs AS oattrs, k.sub_method, k.locality, (SELECT count(*) FROM "
           "\"vn$partitions\" s WHERE s.object_id = p.object_id AND s.parent = p.name AND p.parent = '') AS "
           "subcount, (SELECT q.position FROM \"vn$partitions\" q WHERE q.object_id = p.object_id AND q.parent = '' "
           "AND q.name = p.parent) AS parent_position FROM \"vn$partitions\" p JOIN \"vn$partobjs\" k USING "
           "(object_id) JOIN \"vn$objects\" o USING (object_id) WHERE k.kind = '" +
           kind + "' AND p.parent " + (subs ? "<> ''" : "= ''");
}

// Appends the storage columns shared by the partition and subpartition views; index views drop
// PCT_USED and COMPRESSION and default INI_TRANS to 2 instead of 1.
void storage(std::vector<DictColumn> &c, bool index)
{
    // Each column falls back from the partition to its object and then to the fixed default shown,
    // so a partition with no attributes of its own still reports, for example, TABLESPACE_NAME
    // 'USERS' and PCT_FREE 10.
    c.push_back({"TABLESPACE_NAME", dictVarchar(30), partAttr("tablespace", "'USERS'")});
    c.push_back({"PCT_FREE", dictNumber(), partAttr("pct_free", "10")});
    if (!index)
        c.push_back({"PCT_USED", dictNumber(), partAttr("pct_used", "40")});
    c.push_back({"INI_TRANS", dictNumber(), partAttr("ini_trans", index ? "2" : "1")});
    c.push_back({"MAX_TRANS", dictNumber(), partAttr("max_trans", "255")});
    c.push_back({"INITIAL_EXTENT", dictNumber(), partAttr("initial", "65536")});
    c.push_back({"NEXT_EXTENT", dictNumber(), partAttr("next", "1048576")});
    c.push_back({"MIN_EXTENT", dictNumber(), partAttr("minextents", "1")});
    c.push_back({"MAX_EXTENT", dictNumber(), partAttr("maxextents", "2147483645")});
    c.push_back({"PCT_INCREASE", dictNumber(), partAttr("pctincrease")});
    c.push_back({"FREELISTS", dictNumber(), partAttr("freelists")});
    c.push_back({"FREELIST_GROUPS", dictNumber(), partAttr("freelist_groups")});
    c.push_back({"LOGGING", dictVarchar(7), partAttr("logging", "'YES'")});
    if (!index)
        c.push_back({"COMPRESSION", dictVarchar(8), partAttr("compression", "'DISABLED'"), 90200});
    // The statistics go through attrColumn rather than partAttr, so no object value or fixed
    // default is coalesced in here.
    c.push_back({"NUM_ROWS", dictNumber(), attrColumn("num_rows")});
    c.push_back({"SAMPLE_SIZE", dictNumber(), attrColumn("sample_size")});
    c.push_back({"LAST_ANALYZED", dictDate(), attrColumn("last_analyzed")});
    c.push_back({"BUFFER_POOL", dictVarchar(7), partAttr("buffer_pool", "'DEFAULT'")});
}

// One view of partitioned tables or indexes (PART_TABLES, PART_INDEXES).
DictView partObjects(bool index)
{
    DictView v = declareView(index ? "PART_INDEXES" : "PART_TABLES", "AUD");
    v.since = 80000;
    // partition_count counts only top-level partitions. def_subparts counts the subpartitions of
    // the first top-level partition by position (LIMIT 1), so it is 0 for a table that is not
    // composite or has no partitions.
    v.source = std::string("SELECT k.*, o.owner, o.name, ") + (index ? "o.table_name" : "o.name") +
               " AS vis_name, o.attrs AS oattrs, 'TABLE' AS kind, (SELECT count(*) FROM \"vn$partitions\" p WHERE "
               "p.object_id = k.object_id AND p.parent = '') AS partition_count, (SELECT count(*) FROM "
               "\"vn$partitions\" p WHERE p.object_id = k.object_id AND p.parent <> '' AND p.parent = (SELECT "
               "q.name FROM \"vn$partitions\" q WHERE q.object_id = k.object_id AND q.parent = '' ORDER BY "
               "q.position LIMIT 1)) AS def_subparts FROM \"vn$partobjs\" k JOIN \"vn$objects\" o USING "
               "(object_id) WHERE k.kind = '" +
               std::string(index ? "INDEX" : "TABLE") + "'";
    // Because kind is the constant 'TABLE' and vis_name is the table's name, a partitioned index
    // is visible under ALL_ exactly when its table is.
    v.allFilter = "{VISIBLE:owner,vis_name,kind}";
    // Counts the keys as commas plus one: "REGION,DAY" is 10 characters long and 9 without its
    // comma, so the count is 10 - 9 + 1 = 2.
    const std::string keyCount =
        "(length(keys) - length(replace(keys, ',', '')) + 1)";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {index ? "INDEX_NAME" : "TABLE_NAME", dictVarchar(30), "name"}};
    // In the index view TABLE_NAME follows INDEX_NAME, ahead of the partitioning columns.
    if (index)
        v.cols.push_back({"TABLE_NAME", dictVarchar(30), "vis_name"});
    std::vector<DictColumn> rest = {
        {"PARTITIONING_TYPE", dictVarchar(7), "method"},
        {"SUBPARTITIONING_TYPE", dictVarchar(7), "CASE WHEN coalesce(sub_method, '') = '' THEN 'NONE' ELSE "
                                                 "sub_method END",
         80100},
        {"PARTITION_COUNT", dictNumber(), "partition_count"},
        {"DEF_SUBPARTITION_COUNT", dictNumber(), "def_subparts", 80100},
        {"PARTITIONING_KEY_COUNT", dictNumber(), keyCount},
        {"SUBPARTITIONING_KEY_COUNT", dictNumber(),
         "CASE WHEN coalesce(sub_keys, '') = '' THEN 0 ELSE length(sub_keys) - length(replace(sub_keys, ',', '')) + "
         "1 END",
         80100}};
    v.cols.insert(v.cols.end(), rest.begin(), rest.end());
    if (index) {
        // The ALIGNMENT test takes the first partition key by cutting keys at its first comma;
        // appending ',' makes instr find one even for a single key, so "REGION,DAY" and "REGION"
        // both yield REGION. It is compared with column 0 of the stored index, and a global index
        // is always PREFIXED.
        v.cols.push_back({"LOCALITY", dictVarchar(6), "locality"});
        // A local index is prefixed when its first key column is the partition key's.
        v.cols.push_back({"ALIGNMENT", dictVarchar(12),
                          "CASE WHEN locality = 'GLOBAL' OR (SELECT x.name FROM pragma_index_info(vn_store_name(owner, "
                          "name)) x WHERE x.seqno = 0) = substr(keys || ',', 1, instr(keys || ',', ',') - 1) THEN "
                          "'PREFIXED' ELSE 'NON_PREFIXED' END"});
    }
    // What partitions added later take: the defaults set by MODIFY DEFAULT
    // ATTRIBUTES, else the attributes the object was created with.
    const auto def = [](const std::string &key) {
        // Defaults live under $.defaults in the partitioning record's attrs (pulled in through
        // k.*). This lambda has no fixed fallback, so its result is NULL when neither the defaults
        // nor the object sets the key.
        return "coalesce(json_extract(attrs, '$.defaults." + key + "'), json_extract(oattrs, '$." + key + "'))";
    };
    // Extent figures are in blocks, DEFAULT where none was given.
    const auto blocks = [&](const std::string &key) {
        // Bytes are divided by 8192 to get blocks, so an initial of 65536 shows as '8'. The cast
        // to TEXT lets numbers and 'DEFAULT' share one varchar column.
        return "coalesce(CAST(" + def(key) + " / 8192 AS TEXT), 'DEFAULT')";
    };
    const auto given = [&](const std::string &key) {
        // Like blocks but without the division, so minextents 1 shows as '1', and an unset key
        // shows as 'DEFAULT'.
        return "coalesce(CAST(" + def(key) + " AS TEXT), 'DEFAULT')";
    };
    // No fallback here, so DEF_TABLESPACE_NAME is NULL unless a default or the object names a
    // tablespace.
    v.cols.push_back({"DEF_TABLESPACE_NAME", dictVarchar(30), def("tablespace")});
    v.cols.push_back({"DEF_PCT_FREE", dictNumber(), "coalesce(" + def("pct_free") + ", 10)"});
    if (!index)
        v.cols.push_back({"DEF_PCT_USED", dictNumber(), "coalesce(" + def("pct_used") + ", 40)"});
    v.cols.push_back({"DEF_INI_TRANS", dictNumber(), "coalesce(" + def("ini_trans") + (index ? ", 2)" : ", 1)")});
    v.cols.push_back({"DEF_MAX_TRANS", dictNumber(), "coalesce(" + def("max_trans") + ", 255)"});
    v.cols.push_back({"DEF_INITIAL_EXTENT", dictVarchar(40), blocks("initial")});
    v.cols.push_back({"DEF_NEXT_EXTENT", dictVarchar(40), blocks("next")});
    v.cols.push_back({"DEF_MIN_EXTENTS", dictVarchar(40), given("minextents")});
    v.cols.push_back({"DEF_MAX_EXTENTS", dictVarchar(40), given("maxextents")});
    v.cols.push_back({"DEF_PCT_INCREASE", dictVarchar(40), given("pctincrease")});
    v.cols.push_back({"DEF_FREELISTS", dictNumber(), def("freelists")});
    v.cols.push_back({"DEF_FREELIST_GROUPS", dictNumber(), def("freelist_groups")});
    // An unset logging default shows 'NONE' here, whereas the partition views fall back to 'YES'.
    v.cols.push_back({"DEF_LOGGING", dictVarchar(7), "coalesce(" + def("logging") + ", 'NONE')"});
    if (!index)
        v.cols.push_back({"DEF_COMPRESSION", dictVarchar(8), "coalesce(" + def("compression") + ", 'NONE')", 90200});
    v.cols.push_back({"DEF_BUFFER_POOL", dictVarchar(7), "coalesce(" + def("buffer_pool") + ", 'DEFAULT')"});
    return v;
}

// Appends its view straight to out instead of returning it, unlike the other builders.
void keyColumns(std::vector<DictView> &out, bool sub)
{
    DictView v = declareView(sub ? "SUBPART_KEY_COLUMNS" : "PART_KEY_COLUMNS", "AUD");
    v.since = sub ? 80100 : 80000;
    // Turns the comma list into a JSON array by replacing each ',' with '","' and wrapping the
    // result in ["..."]; json_each then yields one row per key with a zero-based j.key. For
    // example "REGION,DAY" becomes ["REGION","DAY"], with positions 1 and 2. The WHERE clause
    // drops NULL or empty lists, so no row is produced for an object without such keys.
    v.source = std::string("SELECT o.owner, o.name, k.kind AS object_type, j.value AS column_name, j.key + 1 AS "
                           "position, 'TABLE' AS kind, CASE k.kind WHEN 'INDEX' THEN o.table_name ELSE o.name END AS "
                           "vis_name FROM \"vn$partobjs\" k JOIN \"vn$objects\" o USING (object_id), json_each('[\"' "
                           "|| replace(") +
               (sub ? "k.sub_keys" : "k.keys") + ", ',', '\",\"') || '\"]') j WHERE coalesce(" +
               (sub ? "k.sub_keys" : "k.keys") + ", '') <> ''";
    v.allFilter = "{VISIBLE:owner,vis_name,kind}";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"NAME", dictVarchar(30), "name"},
              {"OBJECT_TYPE", dictChar(5), "object_type"},
              {"COLUMN_NAME", dictVarchar(4000), "column_name"},
              {"COLUMN_POSITION", dictNumber(), "position"}};
    out.push_back(v);
}

// The partitions (subs = false) or subpartitions of tables or indexes:
// TAB_PARTITIONS, TAB_SUBPARTITIONS, IND_PARTITIONS, IND_SUBPARTITIONS.
DictView partitionView(bool index, bool subs)
{
    // kind is matched against vn$partobjs.kind and prefixes the column names; lower matches the
    // table_owner/index_owner and table_name/index_name aliases that partRows produces.
    const std::string kind = index ? "INDEX" : "TABLE", lower = index ? "index" : "table";
    DictView v = declareView(std::string(index ? "IND_" : "TAB_") + (subs ? "SUBPARTITIONS" : "PARTITIONS"), "AUD");
    v.since = subs ? 80100 : 80000;
    v.source = partRows(kind, subs);
    // The USER_ view filters on the object's own owner, while the ALL_ filter checks visibility
    // through vis_owner and vis_name, which for an index is the table.
    v.userFilter = lower + "_owner = {SCHEMA}";
    v.allFilter = "{VISIBLE:vis_owner,vis_name,kind}";
    v.cols = {{kind + "_OWNER", dictVarchar(30), lower + "_owner", 0, "AD"},
              {kind + "_NAME", dictVarchar(30), lower + "_name"}};
    std::vector<DictColumn> rest;
    // In subpartition rows the partition name is the parent column, and position is the row's own
    // position within that parent.
    if (subs)
        rest = {{"PARTITION_NAME", dictVarchar(30), "parent"},
                {"SUBPARTITION_NAME", dictVarchar(30), "name"},
                {"HIGH_VALUE", dictLong(), "high_value", 90200},
                {"HIGH_VALUE_LENGTH", dictNumber(), "length(high_value)", 90200},
                {"PARTITION_POSITION", dictNumber(), "parent_position", 100200},
                {"SUBPARTITION_POSITION", dictNumber(), "position"}};
    else
        rest = {{"COMPOSITE", dictVarchar(3), "CASE WHEN coalesce(sub_method, '') = '' THEN 'NO' ELSE 'YES' END",
                 80100},
                {"PARTITION_NAME", dictVarchar(30), "name"},
                {"SUBPARTITION_COUNT", dictNumber(), "subcount", 80100},
                {"HIGH_VALUE", dictLong(), "high_value"},
                {"HIGH_VALUE_LENGTH", dictNumber(), "length(high_value)"},
                {"PARTITION_POSITION", dictNumber(), "position"}};
    // The subpartition views have no subcount test, so their STATUS expression opens with a bare
    // CASE and the shared WHEN tail completes it in both forms.
    v.cols.insert(v.cols.end(), rest.begin(), rest.end());
    // A composite index partition is usable through its subpartitions.
    if (index)
        v.cols.push_back({"STATUS", dictVarchar(8),
                          std::string(subs ? "CASE" : "CASE WHEN subcount > 0 THEN 'N/A'") +
                              " WHEN json_extract(attrs, '$.unusable') = 'Y' THEN 'UNUSABLE' ELSE 'USABLE' END"});
    // Storage columns are appended last, after STATUS where there is one.
    storage(v.cols, index);
    return v;
}

// The SUBPARTITION TEMPLATE of composite tables, one row per subpartition.
DictView subpartitionTemplates()
{
    DictView v = declareView("SUBPARTITION_TEMPLATES", "AUD");
    v.since = 90200;
    // json_each walks the $.template array of each table's partitioning record, one row per entry;
    // its zero-based index plus one gives the position. Rows come only from partitioned tables,
    // never from indexes.
    v.source = "SELECT o.owner, o.name, 'TABLE' AS kind, j.key + 1 AS position, json_extract(j.value, '$.name') AS "
               "subpartition_name, json_extract(j.value, '$.attrs.tablespace') AS tablespace_name, "
               "json_extract(j.value, '$.high') AS high FROM \"vn$partobjs\" k JOIN \"vn$objects\" o USING "
               "(object_id), json_each(k.attrs, '$.template') j WHERE k.kind = 'TABLE'";
    // The owner is exposed under the column name USER_NAME.
    v.cols = {{"USER_NAME", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"SUBPARTITION_NAME", dictVarchar(30), "subpartition_name"},
              {"SUBPARTITION_POSITION", dictNumber(), "position"},
              {"TABLESPACE_NAME", dictVarchar(30), "tablespace_name"},
              {"HIGH_BOUND", dictLong(), "high"}};
    return v;
}

} // namespace

void addPartitionViews(std::vector<DictView> &out)
{
    // Views are appended in this order: the templates, PART_TABLES, PART_INDEXES, the two
    // key-column views, then the four partition views.
    out.push_back(subpartitionTemplates());
    out.push_back(partObjects(false));
    out.push_back(partObjects(true));
    keyColumns(out, false);
    keyColumns(out, true);
    // With the index loop outside, the last four views come in the order TAB_PARTITIONS,
    // TAB_SUBPARTITIONS, IND_PARTITIONS, IND_SUBPARTITIONS.
    for (bool index : {false, true})
        for (bool subs : {false, true})
            out.push_back(partitionView(index, subs));
}

} // namespace vnsim
