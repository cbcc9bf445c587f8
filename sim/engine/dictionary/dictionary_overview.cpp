// Views that give an overview of the catalogue and the account: DICTIONARY
// and DICT_COLUMNS (the dictionary's views and their columns), the CATALOG
// family (tables, views, synonyms and sequences), column statistics apart
// from the columns, table modifications, GLOBAL_NAME and the limits of the
// user's profile.
#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"

namespace vnsim {

namespace {

// The dictionary's views by the public synonyms users name them with (V$X
// for SYS.V_$X); a synonym of another name says which view it stands for.
// Only those the session may read.
void dictionaryListing(std::vector<DictView> &out)
{
    // Public synonyms of the views, each with the view it names.
    const std::string named = "(" + dictionaryObjectRows() + ") s JOIN (" + dictionaryObjectRows() +
                              ") v ON v.owner = 'SYS' AND v.name = s.target_name AND v.type = 'VIEW'";
    // DICTIONARY has one row per public synonym whose target is a SYS view the session may read.
    // COMMENTS stays NULL when the synonym has its target's name or starts with V$. For example, a
    // synonym V$X on V_$X gets NULL, while a synonym FOO on BAR gets 'Synonym for BAR'. In LIKE
    // the '$' is literal, so 'V$%' matches any name beginning with V$.
    DictView d = declareView("DICTIONARY", "");
    // The lambda captures named by value, so it keeps its own copy of the join text after
    // dictionaryListing returns. Visibility is worked out per session each time the source is
    // built.
    d.sourceFn = [named](const DictSession &s) {
        return "SELECT s.name AS table_name, CASE WHEN s.name <> s.target_name AND s.name NOT LIKE 'V$%' THEN "
               "'Synonym for ' || s.target_name END AS comments FROM " + named + " WHERE s.owner = 'PUBLIC' AND "
               "s.type = 'SYNONYM' AND " + dictionaryObjectVisible(s, "v.name", "v.access");
    };
    d.cols = {{"TABLE_NAME", dictVarchar(30), "table_name"}, {"COMMENTS", dictVarchar(4000), "comments"}};
    out.push_back(d);

    // DICT_COLUMNS keeps only the synonyms whose DICTIONARY comment is NULL (same name as the
    // target, or a V$ name). So columns are listed under the name users query, not under a renamed
    // synonym.
    DictView c = declareView("DICT_COLUMNS", "");
    c.sourceFn = [named](const DictSession &s) {
        // A column is listed only for the running {VERSION} between its since and until. An until
        // of 0 means it never ends: since 80000 with until 0 shows the column at any VERSION of
        // 80000 or above.
        return "SELECT s.name AS table_name, k.name AS column_name FROM " + named + " JOIN \"vn$dict_columns\" k "
               "ON k.table_name = v.name AND k.since <= {VERSION} AND (k.until = 0 OR k.until > {VERSION}) WHERE "
               "s.owner = 'PUBLIC' AND s.type = 'SYNONYM' AND (s.name = s.target_name OR s.name LIKE 'V$%') AND " +
               dictionaryObjectVisible(s, "v.name", "v.access");
    };
    // COMMENTS is always NULL here, since no column comments are kept.
    c.cols = {{"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"},
              {"COMMENTS", dictVarchar(4000), "NULL"}};
    out.push_back(c);
}

// USER_, ALL_ and DBA_CATALOG: tables, views, synonyms and sequences.
void catalogs(std::vector<DictView> &out)
{
    // Two branches are joined: the objects users create, with dict_access NULL, and the
    // dictionary's own objects (never sequences), which carry their access value. The NULL is what
    // lets the filters below tell the two kinds of row apart.
    DictView v = declareView("CATALOG", "AUD");
    v.source = "SELECT o.owner, o.name, o.type, NULL AS dict_access FROM \"vn$objects\" o WHERE o.type IN "
               "('TABLE', 'VIEW', 'SYNONYM', 'SEQUENCE') UNION ALL SELECT d.owner, d.name, d.type, d.access FROM (" +
               dictionaryObjectRows() + ") d WHERE d.type IN ('TABLE', 'VIEW', 'SYNONYM')";
    // The USER_ form shows only the schema's own created objects, never dictionary rows, even when
    // owner matches.
    v.userFilter = "owner = {SCHEMA} AND dict_access IS NULL";
    // In the ALL_ form a created object shows when it is PUBLIC or visible to the session. A
    // dictionary row is decided by its name and access value instead.
    v.allFilter = "CASE WHEN dict_access IS NULL THEN (owner = 'PUBLIC' OR {VISIBLE:owner,name,type}) ELSE "
                  "{DICT:name,dict_access} END";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"TABLE_TYPE", dictVarchar(11), "type"}};
    out.push_back(v);
}

// Column statistics: the columns that have them, as ALL_TAB_COLUMNS shows
// them.
void columnStatistics(std::vector<DictView> &out)
{
    // The inner joins keep only statistics whose column still exists on an existing TABLE object.
    // Statistics left behind by a dropped column or table never appear.
    DictView v = declareView("TAB_COL_STATISTICS", "AUD");
    v.since = 80000;
    // s.* passes every stored statistic through for the column expressions below. kind is the
    // constant 'TABLE' that the VISIBLE placeholder takes as its object type, and global comes
    // from the table's attrs JSON.
    v.source = "SELECT s.*, 'TABLE' AS kind, json_extract(o.attrs, '$.global_stats') AS global FROM \"vn$colstats\" s "
               "JOIN \"vn$columns\" c ON c.owner = s.owner AND c.table_name = s.table_name AND c.name = s.column_name "
               "JOIN \"vn$objects\" o ON o.owner = s.owner AND o.name = s.table_name AND o.type = 'TABLE'";
    v.userFilter = "owner = {SCHEMA}";
    v.allFilter = "{VISIBLE:owner,table_name,kind}";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(30), "column_name"},
              {"NUM_DISTINCT", dictNumber(), "num_distinct"},
              {"LOW_VALUE", dictRaw(32), "vn_hextoraw(low_value)"},
              {"HIGH_VALUE", dictRaw(32), "vn_hextoraw(high_value)"},
              {"DENSITY", dictNumber(), "density"},
              {"NUM_NULLS", dictNumber(), "num_nulls"},
              {"NUM_BUCKETS", dictNumber(), "num_buckets"},
              {"LAST_ANALYZED", dictDate(), "last_analyzed"},
              {"SAMPLE_SIZE", dictNumber(), "sample_size"},
              {"GLOBAL_STATS", dictVarchar(3), "CASE global WHEN 1 THEN 'YES' ELSE 'NO' END", 80100},
              {"USER_STATS", dictVarchar(3), "'NO'", 80100},
              {"AVG_COL_LEN", dictNumber(), "avg_col_len", 80100},
              {"HISTOGRAM", dictVarchar(15), "'NONE'", 100000}};
    out.push_back(v);

    // The simulator keeps no count of the rows DML changes since the last
    // statistics: no table has a row here, as none has before the counts
    // are first flushed on a server.
    DictView m = declareView("TAB_MODIFICATIONS", "AUD");
    m.since = 80100;
    // WHERE 0 returns no rows, but the owner, name and kind columns still exist, so the filters
    // and column expressions resolve.
    m.source = "SELECT NULL AS owner, NULL AS name, NULL AS kind WHERE 0";
    m.userFilter = "owner = {SCHEMA}";
    m.allFilter = "{VISIBLE:owner,name,kind}";
    m.cols = {{"TABLE_OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "name"},
              {"PARTITION_NAME", dictVarchar(30), "NULL"},
              {"SUBPARTITION_NAME", dictVarchar(30), "NULL"},
              {"INSERTS", dictNumber(), "NULL"},
              {"UPDATES", dictNumber(), "NULL"},
              {"DELETES", dictNumber(), "NULL"},
              {"TIMESTAMP", dictDate(), "NULL"},
              {"TRUNCATED", dictVarchar(3), "NULL", 90000},
              {"DROP_SEGMENTS", dictNumber(), "NULL", 100000}};
    out.push_back(m);
}

// A histogram's endpoint as ENDPOINT_VALUE gives it, from a column
// statistic's LOW_VALUE or HIGH_VALUE bytes: a number as it is, a date as
// its Julian day and fraction of the day, text or raw bytes as the number
// their first 15 bytes make (in base 256) to 15 significant digits; empty
// for a type whose endpoints it cannot tell.
std::string endpointValue(int type, const std::string &bytes)
{
    // Reads past the end give 0, so the text branch treats a short value as padded with zero
    // bytes. For example, "AB" becomes 0x41, 0x42 followed by 13 zero bytes.
    const auto byte = [&](size_t i) { return i < bytes.size() ? int(static_cast<unsigned char>(bytes[i])) : 0; };
    if (bytes.empty())
        return {};
    if (type == 2) {
        // A single 0x80 byte stands for zero, and no digit bytes follow it.
        if (bytes.size() == 1 && byte(0) == 0x80)
            return "0";
        // The first byte gives both the sign and the exponent in base-100 digits. For example,
        // 0xC2 gives a positive value with e100 = 2, and 0x3D gives a negative value with e100 =
        // 2.
        const bool negative = byte(0) < 0x80;
        const int e100 = negative ? 0x3F - byte(0) : byte(0) - 0xC0;
        std::string digits;
        for (size_t i = 1; i < bytes.size(); ++i) {
            // Each later byte is one base-100 digit, written out as two decimal characters.
            // Positive byte 0x02 gives d = 1 and adds "01"; negative byte 100 gives d = 1 as well.
            const int d = negative ? 101 - byte(i) : byte(i) - 1;
            // A byte of 102 ends a negative value's digits and adds nothing.
            if (negative && byte(i) == 102)
                break;
            // Any byte outside the digit range makes the whole value undecodable, so its histogram
            // rows are dropped.
            if (d < 0 || d > 99)
                return {};
            digits += char('0' + d / 10);
            digits += char('0' + d % 10);
        }
        bool rounded = false;
        // Whether fromDigits rounded is not used.
        return Decimal::fromDigits(negative, digits, 2 * e100, rounded).toString();
    }
    if (type == 12 || type == 180) {
        if (bytes.size() < 7)
            return {};
        Date d;
        // Century and year-of-century bytes are each offset by 100, so the year is (c - 100) * 100
        // + (y - 100).
        d.year = (byte(0) - 100) * 100 + (byte(1) - 100);
        d.month = byte(2);
        d.day = byte(3);
        // Hour, minute and second bytes are each offset by 1. For example, 13, 31, 1 gives 12*3600
        // + 30*60 + 0 = 45000 seconds, which adds 45000/86400 = 0.520833… of a day.
        const int seconds = (byte(4) - 1) * 3600 + (byte(5) - 1) * 60 + (byte(6) - 1);
        const Decimal day = Decimal::parse(formatDate(d, "J"));
        return (day + Decimal::fromInt(seconds) / Decimal::fromInt(86400)).toString();
    }
    if (type == 1 || type == 96 || type == 23) {
        Decimal v;
        // The first byte is the most significant. Exactly 15 bytes are always read, so longer
        // values are cut off and shorter ones are zero-padded.
        for (size_t i = 0; i < 15; ++i)
            v = v * Decimal::fromInt(256) + Decimal::fromInt(byte(i));
        return v.round(15 - v.exponent()).toString();
    }
    return {};
}

// The histograms of analyzed columns: the statistics keep a column's lowest
// and highest values, one bucket, which Oracle shows as the endpoints 0 and 1.
void histograms(std::vector<DictView> &out)
{
    // The rows are built in C++ because the endpoint decoding is done by endpointValue, not in
    // SQL. The statistics are read again each time the source is built for a session.
    DictView v = declareView("TAB_HISTOGRAMS", "AUD");
    v.since = 80000;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        // Only columns with at least one bucket on an existing TABLE object are read.
        for (const auto &r : Db(s.db).rows(
                 "SELECT s.owner, s.table_name, s.column_name, c.type, s.low_value, s.high_value FROM "
                 "\"vn$colstats\" s JOIN \"vn$columns\" c ON c.owner = s.owner AND c.table_name = s.table_name AND "
                 "c.name = s.column_name WHERE s.num_buckets > 0 AND EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
                 "o.owner = s.owner AND o.name = s.table_name AND o.type = 'TABLE')")) {
            // A type that is not a number parses as 0, which endpointValue does not decode, so the
            // column is skipped.
            const int type = std::atoi(r[3].c_str());
            const std::string low = endpointValue(type, rawFromHex(r[4]).str),
                              high = endpointValue(type, rawFromHex(r[5]).str);
            // Both endpoints must decode, so a column never shows only one of its two rows.
            if (low.empty() || high.empty())
                continue;
            rows.push_back({r[0], r[1], r[2], "0", low});
            rows.push_back({r[0], r[1], r[2], "1", high});
        }
        return "SELECT *, 'TABLE' AS kind FROM (" +
               rowsUnion(rows, {"owner", "table_name", "column_name", "endpoint", "value"}) + ")";
    };
    v.userFilter = "owner = {SCHEMA}";
    v.allFilter = "{VISIBLE:owner,table_name,kind}";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(4000), "column_name"},
              {"ENDPOINT_NUMBER", dictNumber(), "endpoint"},
              {"ENDPOINT_VALUE", dictNumber(), "value"},
              {"ENDPOINT_ACTUAL_VALUE", dictVarchar(1000), "NULL", 80100}};
    out.push_back(v);
}

// TAB_STATISTICS and IND_STATISTICS: the optimizer statistics of each
// table and index, and of each partition and subpartition, as ALL_TABLES,
// ALL_INDEXES and the partition views hold them, with the lock of the
// table's (an index's are its table's). The simulator counts no changes:
// an analyzed object's are never stale.
std::string statisticsRows(const std::string &kind)
{
    // The first branch gives one row per table or index with every partition column NULL. The
    // second gives one row per partition or subpartition of an object of the same kind. kind is
    // pasted into the SQL as text, and the callers pass only "TABLE" or "INDEX".
    const bool index = kind == "INDEX";
    const std::string tableOf = index ? "o.table_name" : "o.name";
    const std::string tableOwner = index ? indexTableOwnerSql("o") : std::string("o.owner");
    // An index's lock is read from its table's attrs, located through the index's table owner and
    // table name.
    const std::string locked = index ? "(SELECT json_extract(t.attrs, '$.stats_locked') FROM \"vn$objects\" t WHERE "
                                       "t.owner = " + tableOwner + " AND t.name = o.table_name AND t.type = 'TABLE')"
                                     : std::string("json_extract(o.attrs, '$.stats_locked')");
    // A partition row has an empty parent. A subpartition's partition name is its parent, and its
    // partition position is looked up from the parent's row in the same object. For example,
    // subpartition SP1 at position 3 under partition P2 gets partition_name P2, P2's position,
    // SP1, 3 and 'SUBPARTITION'.
    return "SELECT o.owner, o.name, " + tableOwner + " AS table_owner, " + tableOf + " AS table_name, NULL AS "
           "partition_name, NULL AS partition_position, NULL AS subpartition_name, NULL AS subpartition_position, '" +
           (index ? "INDEX" : "TABLE") + "' AS object_type, o.attrs, " + locked + " AS locked, 'TABLE' AS kind FROM "
           "\"vn$objects\" o WHERE o.type = '" + kind + "' UNION ALL SELECT o.owner, o.name, " + tableOwner + ", " +
           tableOf + ", CASE WHEN "
           "p.parent = '' THEN p.name ELSE p.parent END, CASE WHEN p.parent = '' THEN p.position ELSE (SELECT "
           "q.position FROM \"vn$partitions\" q WHERE q.object_id = p.object_id AND q.parent = '' AND q.name = "
           "p.parent) END, CASE WHEN p.parent <> '' THEN p.name END, CASE WHEN p.parent <> '' THEN p.position END, "
           "CASE WHEN p.parent = '' THEN 'PARTITION' ELSE 'SUBPARTITION' END, p.attrs, " + locked + ", 'TABLE' FROM "
           "\"vn$partitions\" p JOIN \"vn$partobjs\" k USING (object_id) JOIN \"vn$objects\" o USING "
           "(object_id) WHERE k.kind = '" + kind + "'";
}

// An object's statistics columns: its own name's columns first, where it
// lies among partitions, its figures, then what every object has.
std::vector<DictColumn> statisticsColumns(std::vector<DictColumn> cols, const std::vector<DictColumn> &figures)
{
    // This one expression feeds LAST_ANALYZED, GLOBAL_STATS and STALE_STATS, so the three always
    // agree on whether the object was analyzed.
    const std::string analyzed = attrColumn("last_analyzed");
    cols.insert(cols.end(), {{"PARTITION_NAME", dictVarchar(30), "partition_name"},
                             {"PARTITION_POSITION", dictNumber(), "partition_position"},
                             {"SUBPARTITION_NAME", dictVarchar(30), "subpartition_name"},
                             {"SUBPARTITION_POSITION", dictNumber(), "subpartition_position"},
                             {"OBJECT_TYPE", dictVarchar(12), "object_type"}});
    cols.insert(cols.end(), figures.begin(), figures.end());
    // GLOBAL_STATS is 'NO' for an object never analyzed, even when its global_stats attribute is
    // 1. STALE_STATS is NULL for an unanalyzed object and 'NO' otherwise.
    cols.insert(cols.end(),
                {{"AVG_CACHED_BLOCKS", dictNumber(), "NULL"},
                 {"AVG_CACHE_HIT_RATIO", dictNumber(), "NULL"},
                 {"SAMPLE_SIZE", dictNumber(), attrColumn("sample_size")},
                 {"LAST_ANALYZED", dictDate(), analyzed},
                 {"GLOBAL_STATS", dictVarchar(3),
                  "CASE WHEN " + analyzed + " IS NULL THEN 'NO' WHEN " + attrColumn("global_stats", "0") +
                      " = 1 THEN 'YES' ELSE 'NO' END"},
                 {"USER_STATS", dictVarchar(3), "CASE WHEN " + attrColumn("user_stats", "0") + " = 1 THEN 'YES' ELSE 'NO' END"},
                 {"STATTYPE_LOCKED", dictVarchar(5), "locked"},
                 {"STALE_STATS", dictVarchar(3), "CASE WHEN " + analyzed + " IS NOT NULL THEN 'NO' END", 100200}});
    return cols;
}

// Both views share statisticsRows for their rows and statisticsColumns for the common column
// order; each adds only its own name columns and figures.
void objectStatistics(std::vector<DictView> &out)
{
    // Both free-list columns are 0 once a block count is recorded, and NULL before.
    const std::string freeLists = "CASE WHEN " + attrColumn("blocks") + " IS NOT NULL THEN 0 END";
    DictView t = declareView("TAB_STATISTICS", "AUD");
    t.since = 100000;
    t.source = statisticsRows("TABLE");
    t.userFilter = "owner = {SCHEMA}";
    t.allFilter = "{VISIBLE:owner,table_name,kind}";
    t.cols = statisticsColumns({{"OWNER", dictVarchar(30), "owner", 0, "AD"},
                                {"TABLE_NAME", dictVarchar(30), "table_name"}},
                               {{"NUM_ROWS", dictNumber(), attrColumn("num_rows")},
                                {"BLOCKS", dictNumber(), attrColumn("blocks")},
                                {"EMPTY_BLOCKS", dictNumber(), attrColumn("empty_blocks")},
                                {"AVG_SPACE", dictNumber(), attrColumn("avg_space")},
                                {"CHAIN_CNT", dictNumber(), attrColumn("chain_cnt")},
                                {"AVG_ROW_LEN", dictNumber(), attrColumn("avg_row_len")},
                                {"AVG_SPACE_FREELIST_BLOCKS", dictNumber(), freeLists},
                                {"NUM_FREELIST_BLOCKS", dictNumber(), freeLists}});
    out.push_back(t);

    DictView i = declareView("IND_STATISTICS", "AUD");
    i.since = 100000;
    i.source = statisticsRows("INDEX");
    i.userFilter = "owner = {SCHEMA}";
    // The ALL_ form tests the index's table, so an index is seen whenever its table is. The USER_
    // form still goes by the index's own owner.
    i.allFilter = "{VISIBLE:table_owner,table_name,kind}";
    i.cols = statisticsColumns({{"OWNER", dictVarchar(30), "owner", 0, "AD"},
                                {"INDEX_NAME", dictVarchar(30), "name"},
                                {"TABLE_OWNER", dictVarchar(30), "table_owner"},
                                {"TABLE_NAME", dictVarchar(30), "table_name"}},
                               {{"BLEVEL", dictNumber(), attrColumn("blevel")},
                                {"LEAF_BLOCKS", dictNumber(), attrColumn("leaf_blocks")},
                                {"DISTINCT_KEYS", dictNumber(), attrColumn("distinct_keys")},
                                {"AVG_LEAF_BLOCKS_PER_KEY", dictNumber(), attrColumn("avg_leaf_blocks_per_key")},
                                {"AVG_DATA_BLOCKS_PER_KEY", dictNumber(), attrColumn("avg_data_blocks_per_key")},
                                {"CLUSTERING_FACTOR", dictNumber(), attrColumn("clustering_factor")},
                                {"NUM_ROWS", dictNumber(), attrColumn("num_rows")}});
    out.push_back(i);
}

// GLOBAL_NAME, and the limits of the session user's profile: those of
// the DEFAULT profile where his says DEFAULT.
void accountViews(std::vector<DictView> &out)
{
    // The view returns one row holding the instance's compatible parameter as text.
    DictView c = declareView("DATABASE_COMPATIBLE_LEVEL", "");
    c.sourceFn = [](const DictSession &s) {
        return "SELECT " + sqlString(dictParameter(s, "compatible")) + " AS value";
    };
    c.cols = {{"VALUE", dictVarchar(4000), "value"},
              {"DESCRIPTION", dictVarchar(4000), "'Database will be compatible with this software version'"}};
    out.push_back(c);

    DictView g = declareView("GLOBAL_NAME", "");
    g.sourceFn = [](const DictSession &s) { return "SELECT " + sqlString(dictGlobalName(s)) + " AS global_name"; };
    g.cols = {{"GLOBAL_NAME", dictVarchar(4000), "global_name"}};
    out.push_back(g);

    // The two limit views differ only in resource type and since value, so one loop body builds
    // both.
    for (const bool password : {false, true}) {
        DictView l = declareView(password ? "USER_PASSWORD_LIMITS" : "USER_RESOURCE_LIMITS", "");
        l.since = password ? 80000 : 0;
        // password is captured by value, so each view keeps its own flag after the loop moves on.
        l.sourceFn = [password](const DictSession &s) {
            const std::string rows = profileLimitRows(s);
            // Each limit row is joined to the DEFAULT profile's row for the same resource, and a
            // DEFAULT limit is replaced by that row's value. A user with no profile is treated as
            // DEFAULT. For example, SESSIONS_PER_USER set to DEFAULT in profile P, where DEFAULT
            // has UNLIMITED, shows UNLIMITED. A resource that the DEFAULT profile lacks drops out
            // of the inner join.
            return "SELECT p.resource_name, CASE WHEN p.lim = 'DEFAULT' THEN d.lim ELSE p.lim END AS lim FROM (" +
                   rows + ") p JOIN (" + rows + ") d ON d.profile = 'DEFAULT' AND d.resource_name = p.resource_name "
                   "WHERE p.resource_type = " + (password ? "'PASSWORD'" : "'KERNEL'") + " AND p.profile = "
                   "(SELECT coalesce(u.profile, 'DEFAULT') FROM \"vn$users\" u WHERE u.name = " + sqlString(s.user) + ")";
        };
        l.cols = {{"RESOURCE_NAME", dictVarchar(32), "resource_name"}, {"LIMIT", dictVarchar(40), "lim"}};
        out.push_back(l);
    }
}

} // namespace

// The calls run in this order, so the views are appended to out in this order.
void addOverviewViews(std::vector<DictView> &out)
{
    dictionaryListing(out);
    catalogs(out);
    columnStatistics(out);
    histograms(out);
    objectStatistics(out);
    accountViews(out);
}

} // namespace vnsim
