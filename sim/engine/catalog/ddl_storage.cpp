// Profiles, tablespaces and their files, rollback segments, clusters,
// materialized views and their logs, libraries: parsed, checked as Oracle
// checks them and recorded in the catalogue (see ddl_storage.h).
#include "engine/catalog/ddl_storage_p.h"
#include "engine/catalog/lobs.h"
#include "engine/catalog/segment_space.h"

namespace vnsim
{

bool Runner::kindWords(const char *a, const char *b, int since, int refused)
{
    if (!isKw(a) || (b && !isKw(b, 1)))
        return false;
    if (version_ < since)
        fail(refused);
    p_ += b ? 2 : 1;
    return true;
}

bool Runner::run()
{
    // MATERIALIZED VIEW from 8i; its Oracle7 name SNAPSHOT in every release.
    auto mview = [&](int refused) {
        return kindWords("MATERIALIZED", "VIEW", 80100, refused) ||
               kindWords("SNAPSHOT", nullptr, 0, refused);
    };
    if (acceptKw("CREATE")) {
        bool replace = false;
        if (acceptKw("OR")) {
            expectKw("REPLACE");
            replace = true;
        }
        if (acceptKw("PROFILE"))
            profile(true);
        else if (acceptKw("TABLESPACE"))
            createTablespace("PERMANENT");
        else if (kindWords("TEMPORARY", "TABLESPACE", 80100, 901))
            createTablespace("TEMPORARY");
        else if (kindWords("UNDO", "TABLESPACE", 90000, 901))
            createTablespace("UNDO");
        else if (kindWords("ROLLBACK", "SEGMENT", 0, 901))
            rollbackSegment(true, false);
        else if (kindWords("PUBLIC", "ROLLBACK", 0, 901)) {
            expectKw("SEGMENT");
            rollbackSegment(true, true);
        } else if (acceptKw("CLUSTER"))
            createCluster();
        else if (mview(901)) {
            if (acceptKw("LOG"))
                createMviewLog();
            else
                createMview();
        } else if (kindWords("LIBRARY", nullptr, 80000, 901))
            createLibrary(replace);
        else if (!replace && kindWords("DIMENSION", nullptr, 80100, 901))
            createDimension();
        else if (isKw("INDEX") || (isKw("UNIQUE") && isKw("INDEX", 1)) ||
                 (isKw("BITMAP") && isKw("INDEX", 1))) {
            // CREATE INDEX i ON CLUSTER c; an index on a table is not ours.
            size_t at = p_;
            if (!acceptKw("UNIQUE"))
                acceptKw("BITMAP");
            ++p_;
            size_t nameAt = p_;
            qname();
            if (!(acceptKw("ON") && acceptKw("CLUSTER"))) {
                p_ = at;
                return false;
            }
            if (t_[at].text != "INDEX")
                failAt(at, 922);
            clusterIndex(nameAt);
        } else
            return false;
        return true;
    }
    if (acceptKw("ALTER")) {
        if (acceptKw("PROFILE"))
            profile(false);
        else if (acceptKw("TABLESPACE"))
            alterTablespace();
        else if (kindWords("DATABASE", "DATAFILE", 0, 940))
            alterDatabaseFile(false);
        else if (kindWords("DATABASE", "TEMPFILE", 80100, 940))
            alterDatabaseFile(true);
        else if (kindWords("ROLLBACK", "SEGMENT", 0, 940))
            rollbackSegment(false, false);
        else if (acceptKw("CLUSTER"))
            alterCluster();
        else if (kindWords("DIMENSION", nullptr, 80100, 940))
            alterDimension();
        else if (mview(940)) {
            if (acceptKw("LOG"))
                alterMviewLog();
            else
                alterMview();
        } else
            return false;
        return true;
    }
    if (acceptKw("DROP")) {
        if (acceptKw("PROFILE"))
            dropProfile();
        else if (acceptKw("TABLESPACE"))
            dropTablespace();
        else if (kindWords("ROLLBACK", "SEGMENT", 0, 950))
            dropRollbackSegment();
        else if (acceptKw("CLUSTER"))
            dropCluster();
        else if (mview(950)) {
            if (acceptKw("LOG"))
                dropMviewLog();
            else
                dropMview();
        } else if (kindWords("LIBRARY", nullptr, 80000, 950))
            dropLibrary();
        else if (kindWords("DIMENSION", nullptr, 80100, 950))
            dropDimension();
        else if (acceptKw("INDEX"))
            return dropClusterIndex();
        else
            return false;
        return true;
    }
    return false;
}

int64_t parseSize(const std::vector<Token> &t, size_t &p)
{
    if (p >= t.size() || t[p].kind != Token::Number)
        throw oraError(2017, {}, p < t.size() ? t[p].pos : 0);
    auto d = Decimal::tryParse(t[p].text);
    if (!d || !d->isInteger() || d->isNegative())
        throw oraError(2017, {}, t[p].pos);
    int64_t v = d->toInt64();
    ++p;
    if (p < t.size() && t[p].kind == Token::Ident) {
        const std::string &u = t[p].text;
        int64_t k = u == "K"   ? 1024
                    : u == "M" ? 1024 * 1024
                    : u == "G" ? int64_t(1024) * 1024 * 1024
                    : u == "T" ? int64_t(1024) * 1024 * 1024 * 1024
                               : 0;
        if (k) {
            v *= k;
            ++p;
        }
    }
    return v;
}

bool runStorageDdl(StorageHost &host, const std::vector<Token> &t, const std::string &text)
{
    Runner r(host, t, text);
    return r.run();
}

void ensureStorageSchema(sqlite3 *db)
{
    ensurePartitionSchema(db);
    ensureLobSchema(db);
    ensureSegmentSpaceSchema(db);
    Db d(db);
    auto addColumn = [&](const std::string &table, const std::string &col,
                         const std::string &decl) {
        if (d.rows("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", {table, col}).empty())
            d.exec("ALTER TABLE \"" + table + "\" ADD COLUMN " + col + " " + decl);
    };
    for (const char *c : {"ts_num", "min_extents", "max_extents", "pct_increase", "min_extlen"})
        addColumn("vn$tablespaces", c, "INTEGER");
    d.exec("UPDATE \"vn$tablespaces\" SET ts_num = (SELECT count(*) FROM \"vn$tablespaces\" o "
           "WHERE o.rowid < "
           "\"vn$tablespaces\".rowid) WHERE ts_num IS NULL");
    addColumn("vn$datafiles", "online_status", "TEXT");
    for (const char *c : {"default_ts", "temp_ts", "profile"})
        addColumn("vn$users", c, "TEXT");
    d.exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$profiles"(profile TEXT, resource_name TEXT, lim TEXT,
            PRIMARY KEY(profile, resource_name));
        CREATE TABLE IF NOT EXISTS "vn$quotas"(username TEXT, tablespace_name TEXT,
            max_bytes INTEGER, PRIMARY KEY(username, tablespace_name));
        CREATE TABLE IF NOT EXISTS "vn$clucols"(owner TEXT, cluster_name TEXT, table_name TEXT,
            tab_column_name TEXT, clu_column_name TEXT, position INTEGER);
        CREATE TABLE IF NOT EXISTS "vn$mvlogs"(owner TEXT, master TEXT, log_table TEXT, rowids TEXT,
            primary_key TEXT, filter_columns TEXT, sequence TEXT, include_new_values TEXT,
            PRIMARY KEY(owner, master));
        CREATE TABLE IF NOT EXISTS "vn$refresh"(owner TEXT, name TEXT, refgroup INTEGER,
            implicit_destroy TEXT, push_deferred_rpc TEXT, refresh_after_errors TEXT,
            rollback_seg TEXT, job INTEGER, next_date TEXT, interval TEXT, broken TEXT,
            PRIMARY KEY(owner, name));
        CREATE TABLE IF NOT EXISTS "vn$refresh_children"(owner TEXT, name TEXT, type TEXT,
            rowner TEXT, rname TEXT);
        CREATE TABLE IF NOT EXISTS "vn$mvmasters"(owner TEXT, name TEXT, master_owner TEXT,
            master TEXT, position INTEGER);
    )");
}

namespace
{

// The LOB segment and the LOB index of every LOB column of a heap table
// that is neither temporary nor partitioned (their ids after the table's).
std::string lobSegmentRows()
{
    const std::string ts =
        "coalesce(json_extract(attrs, '$.tablespace'), json_extract(oattrs, '$.tablespace'), 'USERS')";
    const std::string from = " FROM (" + lobRows() +
                             ") WHERE coalesce(json_extract(oattrs, '$.temporary'), 'N') <> 'Y' AND object_id NOT IN "
                             "(SELECT object_id FROM \"vn$partobjs\")";
    return "SELECT owner, segment_name, object_id * 1000 + column_id * 2, 'LOBSEGMENT', " + ts +
           ", coalesce(json_extract(attrs, '$.initial'), 65536), attrs, NULL" + from +
           " UNION ALL SELECT owner, index_name, object_id * 1000 + column_id * 2 + 1, 'LOBINDEX', " + ts +
           ", 65536, '{}', NULL" + from;
}

} // namespace

std::string segmentRows()
{
    // Every table, index and cluster outside a cluster or a temporary table
    // has one segment of its initial extent (a hash cluster: its hash keys
    // times the key size, as Oracle allocates it at once), and every
    // rollback segment its minimum extents; the header lies in the first
    // file of the tablespace.
    const std::string ts = "coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS')";
    // A table's segment adds the extents it took as it grew.
    return "SELECT x.owner, x.name, x.object_id, x.segment_type, x.tablespace_name, x.bytes + "
           "coalesce(g.bytes, 0) AS bytes, x.attrs, x.partition_name, (SELECT min(f.file_id) FROM "
           "\"vn$datafiles\" f WHERE f.tablespace_name = x.tablespace_name) AS header_file, x.bytes "
           "AS first_bytes, coalesce(g.n, 0) AS grown FROM (SELECT o.owner, o.name, o.object_id, CASE "
           "o.type WHEN "
           "'INDEX' THEN 'INDEX' ELSE o.type END AS segment_type, " +
           ts +
           " AS tablespace_name, CASE WHEN "
           "o.type = 'CLUSTER' AND json_extract(o.attrs, '$.cluster_type') = 'HASH' THEN "
           "max(coalesce("
           "json_extract(o.attrs, '$.initial'), 65536), (json_extract(o.attrs, '$.hashkeys') * "
           "coalesce("
           "json_extract(o.attrs, '$.key_size'), 8192) + 8191) / 8192 * 8192) ELSE "
           "coalesce(json_extract("
           "o.attrs, '$.initial'), 65536) END AS bytes, o.attrs, NULL AS partition_name FROM \"vn$objects\" o "
           "WHERE o.type IN ('TABLE', "
           "'INDEX', 'CLUSTER') AND coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> 'Y' AND "
           "json_extract(o.attrs, '$.cluster') IS NULL AND coalesce(json_extract(o.attrs, "
           "'$.index_type'), '') "
           "<> 'CLUSTER' AND coalesce(json_extract(o.attrs, '$.iot_type'), '') <> 'IOT' AND "
           "coalesce(json_extract(o.attrs, '$.index_kind'), '') <> 'DOMAIN' AND o.object_id NOT IN "
           "(SELECT object_id FROM \"vn$partobjs\") UNION ALL " + partitionSegmentRows() + " UNION ALL " +
           lobSegmentRows() +
           " UNION ALL SELECT CASE r.owner WHEN 'PUBLIC' THEN 'SYS' ELSE r.owner END, "
           "r.segment_name, r.segment_id, 'ROLLBACK', r.tablespace_name, r.initial_extent * "
           "r.min_extents, "
           "json_object('initial', r.initial_extent, 'next', r.next_extent, 'minextents', "
           "r.min_extents, "
           "'maxextents', r.max_extents, 'pctincrease', r.pct_increase), NULL FROM \"vn$rollsegs\" r) x "
           "LEFT JOIN (SELECT object_id, sum(bytes) AS bytes, count(*) AS n FROM \"vn$extents\" GROUP "
           "BY object_id) g ON x.segment_type <> 'ROLLBACK' AND g.object_id = x.object_id";
}

std::string mviewDependencyRows()
{
    return "SELECT m.owner, m.name, 'MATERIALIZED VIEW', m.master_owner, m.master, (SELECT t.type "
           "FROM "
           "\"vn$objects\" t WHERE t.owner = m.master_owner AND t.name = m.master AND t.type IN "
           "('TABLE', 'VIEW', 'SYNONYM') LIMIT 1) FROM \"vn$mvmasters\" m WHERE EXISTS (SELECT 1 "
           "FROM "
           "\"vn$objects\" t WHERE t.owner = m.master_owner AND t.name = m.master AND t.type IN "
           "('TABLE', 'VIEW', 'SYNONYM'))";
}

void setUserStorage(sqlite3 *db, int version, const std::string &user, const std::string &defaultTs,
                    const std::string &tempTs, const std::string &profile,
                    const std::vector<std::pair<int64_t, std::string>> &quotas)
{
    Db d(db);
    auto tablespace = [&](const std::string &ts) {
        auto r = d.rows("SELECT contents FROM \"vn$tablespaces\" WHERE name = ?1", {ts});
        if (r.empty())
            throw oraError(959, {ts}, 0);
        return r[0][0];
    };
    if (!defaultTs.empty()) {
        if (tablespace(defaultTs) == "TEMPORARY")
            raise(12910, "cannot specify temporary tablespace as default tablespace");
        d.rows("UPDATE \"vn$users\" SET default_ts = ?2 WHERE name = ?1", {user, defaultTs});
    }
    if (!tempTs.empty()) {
        // From 9i a user's temporary tablespace must be a temporary one.
        if (tablespace(tempTs) != "TEMPORARY" && version >= 90000)
            raise(12911, "permanent tablespace cannot be temporary tablespace");
        d.rows("UPDATE \"vn$users\" SET temp_ts = ?2 WHERE name = ?1", {user, tempTs});
    }
    if (!profile.empty()) {
        if (profile != "DEFAULT" &&
            d.rows("SELECT 1 FROM \"vn$profiles\" WHERE profile = ?1", {profile}).empty())
            raise(2380, "profile " + profile + " does not exist");
        // DEFAULT is kept as no profile (NULL), which the views show as DEFAULT.
        d.rows("UPDATE \"vn$users\" SET profile = NULLIF(?2, '') WHERE name = ?1",
               {user, profile == "DEFAULT" ? std::string() : profile});
    }
    for (const auto &[bytes, ts] : quotas) {
        if (tablespace(ts) != "PERMANENT")
            raise(30041, "Cannot grant quota on the tablespace");
        // A quota set to nothing is kept: the user's segments there stay
        // charged to it, and no new extent fits.
        d.rows("INSERT OR REPLACE INTO \"vn$quotas\" VALUES (?1, ?2, ?3)",
               {user, ts, std::to_string(bytes)});
    }
}

void joinCluster(sqlite3 *db, const std::string &owner, const std::string &table,
                 const std::string &clusterOwner, const std::string &cluster,
                 const std::vector<std::string> &cols)
{
    Db d(db);
    auto c = d.rows(
        "SELECT json_extract(attrs, '$.cluster_type'), json_extract(attrs, '$.tablespace') FROM "
        "\"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'CLUSTER'",
        {clusterOwner, cluster});
    if (c.empty())
        raise(943, "cluster does not exist");
    auto keys =
        d.rows("SELECT name, type, size, prec, scale FROM \"vn$columns\" WHERE owner = ?1 AND "
               "table_name = ?2 ORDER BY column_id",
               {clusterOwner, cluster});
    if (cols.size() < keys.size())
        raise(944, "insufficient number of clustered columns");
    if (cols.size() > keys.size())
        raise(1753, "column definition incompatible with clustered column definition");
    for (size_t i = 0; i < cols.size(); ++i) {
        auto col = d.rows("SELECT type, size, prec, scale FROM \"vn$columns\" WHERE owner = ?1 AND "
                          "table_name = ?2 "
                          "AND name = ?3",
                          {owner, table, cols[i]});
        if (col.empty())
            raise(945, "specified clustered column does not exist");
        // The same type to the letter: NUMBER and NUMBER(38) differ.
        if (col[0] != std::vector<std::string>(keys[i].begin() + 1, keys[i].end()))
            raise(1753, "column definition incompatible with clustered column definition");
        d.rows("INSERT INTO \"vn$clucols\" VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               {clusterOwner, cluster, table, cols[i], keys[i][0], std::to_string(i + 1)});
    }
    // The table's rows live in the cluster's segment and tablespace.
    d.rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.cluster', ?3, "
           "'$.cluster_owner', ?4, '$.tablespace', coalesce(NULLIF(?5, ''), 'USERS')) WHERE owner "
           "= ?1 AND name = ?2 AND "
           "type = 'TABLE'",
           {owner, table, cluster, clusterOwner, c[0][1]});
    if (c[0][0] != "INDEX")
        return;
    // An index cluster takes rows only once its cluster index exists.
    d.exec("CREATE TRIGGER " + quoteIdent("vn$clu$" + storeName(owner, table)) + " BEFORE INSERT ON " +
           sqliteName(owner, table) +
           " WHEN NOT EXISTS (SELECT 1 FROM \"vn$objects\" WHERE type = 'INDEX' AND "
           "table_name = " +
           sqlString(cluster) +
           " AND json_extract(attrs, '$.index_type') = 'CLUSTER' AND "
           "json_extract(attrs, '$.table_owner') = " +
           sqlString(clusterOwner) +
           ") BEGIN SELECT RAISE(ABORT, "
           "'ORA-02032: clustered tables cannot be used before the cluster index is built'); END");
}

namespace
{

// DML on a table whose tablespace is read only or offline fails as Oracle
// fails it (ORA-00372 / ORA-00376 naming the file): a guard trigger per
// such table, kept in step with the tablespaces after every DDL.
void guardTablespaceAccess(sqlite3 *db)
{
    Db d(db);
    // With every tablespace online and no guard left from before, there is
    // nothing to do: the objects and the schema's triggers, which both grow
    // with every table, are read only while guards are wanted or remain.
    const bool closed =
        !d.rows("SELECT 1 FROM \"vn$tablespaces\" WHERE status <> 'ONLINE' LIMIT 1").empty();
    const auto guards = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'tablespace_guards'");
    if (!closed && !guards.empty() && guards[0][0] == "0")
        return;
    const std::string prefix = "vn$ts$";
    std::set<std::string> want;
    std::vector<std::vector<std::string>> tables;
    if (closed)
        tables = d.rows(
            "SELECT o.owner, o.name, t.status, (SELECT f.file_id FROM \"vn$datafiles\" f WHERE "
            "f.tablespace_name = t.name ORDER BY f.file_id LIMIT 1), (SELECT f.file_name FROM \"vn$datafiles\" f "
            "WHERE f.tablespace_name = t.name ORDER BY f.file_id LIMIT 1) FROM \"vn$objects\" o JOIN "
            "\"vn$tablespaces\" t ON t.name = "
            "coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') WHERE o.type = 'TABLE' AND "
            "t.status <> 'ONLINE' AND coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> 'Y'");
    std::set<std::string> have;
    for (auto &r :
         d.rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND substr(name, 1, 6) = ?1",
                {prefix}))
        have.insert(r[0]);
    for (const auto &t : tables) {
        bool offline = t[2] == "OFFLINE";
        std::string error = (offline ? "ORA-00376: file " + t[3] + " cannot be read at this time"
                                     : "ORA-00372: file " + t[3] + " cannot be modified at this time") +
                            "\nORA-01110: data file " + t[3] + ": '" + t[4] + "'";
        for (const char *verb : {"INSERT", "UPDATE", "DELETE"}) {
            std::string name = prefix + t[2] + "$" + verb + "$" + storeName(t[0], t[1]);
            want.insert(name);
            if (have.count(name))
                continue;
            d.exec("CREATE TRIGGER " + quoteIdent(name) + " BEFORE " + verb + " ON " +
                   sqliteName(t[0], t[1]) + " BEGIN SELECT RAISE(ABORT, " + sqlString(error) +
                   "); END");
        }
    }
    for (const std::string &name : have)
        if (!want.count(name))
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent(name));
    d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('tablespace_guards', ?1)", {std::to_string(want.size())});
}

} // namespace

void placeNewSegments(sqlite3 *db)
{
    Db d(db);
    // Segments created without a TABLESPACE clause: the owner's default.
    // Found through the index of segments without one, owner by owner, so
    // that the segments of owners without a default are never read.
    const std::string segment = "(type = 'TABLE' OR type = 'INDEX' OR type = 'CLUSTER')";
    for (auto &r : d.rows("SELECT o.object_id, u.default_ts FROM \"vn$users\" u CROSS JOIN \"vn$objects\" o "
                          "INDEXED BY \"vn$objects_segment_nots\" WHERE u.default_ts IS NOT NULL AND o.owner = u.name "
                          "AND " + segment + " AND json_extract(o.attrs, '$.tablespace') IS NULL"))
        d.rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), '$.tablespace', ?2) WHERE "
               "object_id = ?1",
               r);
}

void afterStorageChange(sqlite3 *db)
{
    refreshPartitions(db);
    placeNewSegments(db);
    Db d(db);
    const std::string segment = "(type = 'TABLE' OR type = 'INDEX' OR type = 'CLUSTER')";
    // Each tablespace the segments name, from the index on it: a step per
    // tablespace instead of a read of every object.
    for (std::string after;;) {
        auto next = d.rows("SELECT json_extract(attrs, '$.tablespace') FROM \"vn$objects\" INDEXED BY "
                           "\"vn$objects_segment_ts\" WHERE " + segment + " AND json_extract(attrs, '$.tablespace') > "
                           "?1 ORDER BY json_extract(attrs, '$.tablespace') LIMIT 1",
                           {after});
        if (next.empty() || next[0][0].empty())
            break;
        after = next[0][0];
        if (d.rows("SELECT 1 FROM \"vn$tablespaces\" WHERE name = ?1", {after}).empty())
            throw oraError(959, {after}, 0);
    }
    // Segments made by this DDL (objects above the mark the last one left)
    // need a tablespace that takes them.
    auto mark = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'segment_mark'");
    if (!mark.empty()) {
        auto fresh =
            d.rows("SELECT t.name, t.status, t.contents FROM \"vn$objects\" o JOIN "
                   "\"vn$tablespaces\" t ON "
                   "t.name = coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') WHERE "
                   "o.object_id > ?1 "
                   "AND (o.type = 'TABLE' OR o.type = 'INDEX' OR o.type = 'CLUSTER') AND coalesce(json_extract(o.attrs, "
                   "'$.temporary'), 'N') <> 'Y' AND json_extract(o.attrs, '$.cluster') IS NULL AND "
                   "(t.status <> 'ONLINE' OR t.contents <> 'PERMANENT')",
                   {mark[0][0]});
        if (!fresh.empty()) {
            const auto &t = fresh[0];
            if (t[2] == "TEMPORARY")
                raise(2195, "Attempt to create PERMANENT object in a TEMPORARY tablespace");
            if (t[2] == "UNDO")
                raise(30022, "Cannot create segments in undo tablespace");
            if (t[1] == "OFFLINE")
                raise(1542, "tablespace '" + t[0] + "' is offline, cannot allocate space in it");
            raise(1647, "tablespace '" + t[0] + "' is read-only, cannot allocate space in it");
        }
    }
    // Their first extents, within their owners' quotas.
    chargeNewSegments(db);
    d.exec("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('segment_mark', (SELECT max(object_id) FROM "
           "\"vn$objects\"))");
    // What hangs on a table that went away goes with it: cluster membership,
    // a materialized view log and its table.
    d.exec("DELETE FROM \"vn$clucols\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
           "o.owner = "
           "\"vn$clucols\".owner AND o.name = \"vn$clucols\".table_name AND o.type = 'TABLE')");
    for (auto &r : d.rows(
             "SELECT owner, master, log_table FROM \"vn$mvlogs\" l WHERE NOT EXISTS (SELECT 1 FROM "
             "\"vn$objects\" o WHERE o.owner = l.owner AND o.name = l.master AND o.type = "
             "'TABLE')")) {
        purgeTable(db, r[0], r[2]);
        for (const char *k : {"$I", "$U", "$D"})
            d.exec("DROP TRIGGER IF EXISTS " + quoteIdent("vn$mlog$" + storeName(r[0], r[1]) + k));
        d.rows("DELETE FROM \"vn$mvlogs\" WHERE owner = ?1 AND master = ?2", {r[0], r[1]});
    }
    for (auto &r : d.rows("SELECT owner, master FROM \"vn$mvlogs\""))
        logTriggers(db, r[0], r[1]);
    d.exec("DELETE FROM \"vn$mvmasters\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
           "o.owner = \"vn$mvmasters\".owner AND o.name = \"vn$mvmasters\".name AND o.type = "
           "'MATERIALIZED VIEW')");
    d.exec("DELETE FROM \"vn$refresh_children\" WHERE NOT EXISTS (SELECT 1 FROM \"vn$objects\" o "
           "WHERE o.owner = "
           "\"vn$refresh_children\".owner AND o.name = \"vn$refresh_children\".name AND o.type = "
           "'MATERIALIZED "
           "VIEW')");
    d.exec("DELETE FROM \"vn$refresh\" WHERE implicit_destroy = 'Y' AND NOT EXISTS (SELECT 1 FROM "
           "\"vn$refresh_children\" c WHERE c.rowner = \"vn$refresh\".owner AND c.rname = "
           "\"vn$refresh\".name)");
    d.exec("DELETE FROM \"vn$quotas\" WHERE username NOT IN (SELECT name FROM \"vn$users\")");
    // The extents of segments that went.
    forgetDroppedSegments(db);
    // A container goes only with its materialized view.
    auto orphan = d.rows(
        "SELECT owner, name FROM \"vn$objects\" m WHERE type = 'MATERIALIZED VIEW' AND NOT "
        "EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.owner = m.owner AND o.name = m.name AND "
        "o.type = 'TABLE')");
    if (!orphan.empty())
        raise(12083, "must use DROP MATERIALIZED VIEW to drop " + dq(orphan[0][0], orphan[0][1]));
    guardTablespaceAccess(db);
}

void checkRollbackSegmentUsable(sqlite3 *db, const std::string &name)
{
    auto r = Db(db).rows("SELECT status FROM \"vn$rollsegs\" WHERE segment_name = ?1", {name});
    if (r.empty())
        raise(1534, "rollback segment '" + name + "' doesn't exist");
    if (r[0][0] != "ONLINE")
        raise(1598, "rollback segment '" + name + "' is not online");
}

bool isMviewRefresh(const std::vector<std::string> &name)
{
    size_t n = name.size();
    return n >= 2 && name[n - 2] == "DBMS_MVIEW" && name[n - 1] == "REFRESH" &&
           (n == 2 || (n == 3 && name[0] == "SYS"));
}

namespace
{

// Rows numbered within each group of equal rows, so that a row and its
// duplicates pair off one by one; `cols` are "expr AS name" items over the
// source, `group` the source's own columns.
std::string numbered(const std::string &source, const std::string &cols, const std::string &group)
{
    return "SELECT " + cols + ", row_number() OVER (PARTITION BY " + group + ") AS \"vn$k\" FROM " +
           source;
}

// A fast refresh: only the rows the masters' changes touched move. Rows
// of the container that the query no longer gives go, rows it gives that
// the container lacks come; the rest keep their place (and their ROWID).
void applyChanges(Db &d, const std::string &container, const std::vector<std::string> &names,
                  const std::string &querySql)
{
    std::string cols, qcols, aliased, same;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string c = quoteIdent(names[i]), q = quoteIdent("vn$c" + std::to_string(i));
        cols += (i ? ", " : "") + c;
        qcols += (i ? ", " : "") + q;
        aliased += ", " + c + " AS " + q;
        same += "a." + q + " IS b." + q + " AND ";
    }
    // Both sides under the same positional names: the query's own column
    // names need not be the container's.
    std::string query = "WITH \"vn$q\"(" + qcols + ") AS (SELECT * FROM (" + querySql + ")) ";
    std::string held = "(" + numbered(container, "rowid AS \"vn$rid\"" + aliased, cols) + ")";
    std::string given = "(" + numbered("\"vn$q\"", qcols, qcols) + ")";
    d.exec(query + "DELETE FROM " + container + " WHERE rowid IN (SELECT a.\"vn$rid\" FROM " +
           held + " a WHERE NOT EXISTS (SELECT 1 FROM " + given + " b WHERE " + same +
           "a.\"vn$k\" = b.\"vn$k\"))");
    d.exec("INSERT INTO " + container + " (" + cols + ") " + query + "SELECT " + qcols + " FROM " +
           given + " a WHERE NOT EXISTS (SELECT 1 FROM " + held + " b WHERE " + same +
           "a.\"vn$k\" = b.\"vn$k\")");
}

} // namespace

std::string mviewMasterLogs()
{
    return "SELECT m.master_owner, m.master, l.owner, l.log_table, coalesce((SELECT "
           "json_extract(t.attrs, '$.mvlog_made') FROM \"vn$objects\" t WHERE t.owner = l.owner AND t.name = "
           "l.log_table AND t.type = 'TABLE'), '') FROM \"vn$mvmasters\" m LEFT JOIN \"vn$mvlogs\" l ON "
           "l.owner = m.master_owner AND l.master = m.master WHERE m.owner = ?1 AND m.name = ?2";
}

std::string mviewLogPath(const char *what, const std::vector<std::string> &log)
{
    std::string key = log[2] + "." + log[3];
    std::string quoted;
    for (char ch : key)
        quoted += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    return std::string("$.") + what + ".\"" + quoted + "\"";
}

std::string mviewLogMadeAtRefresh(sqlite3 *db, const std::string &owner, const std::string &name,
                                  const std::vector<std::string> &log)
{
    return Db(db).rows("SELECT coalesce(json_extract(attrs, ?3), '') FROM \"vn$objects\" WHERE owner = ?1 AND name = "
                  "?2 AND type = 'MATERIALIZED VIEW'",
                  {owner, name, mviewLogPath("log_made", log)})[0][0];
}

void refreshMaterializedViews(sqlite3 *db, const std::string &schema, const std::string &list,
                              const std::string &methods)
{
    Db d(db);
    size_t a = 0, index = 0;
    while (a <= list.size()) {
        size_t c = list.find(',', a);
        std::string item = list.substr(a, c == std::string::npos ? std::string::npos : c - a);
        a = c == std::string::npos ? list.size() + 1 : c + 1;
        std::vector<Token> t = lex(item);
        std::string owner = schema, name;
        if (t.size() >= 4 && t[1].kind == Token::Op && t[1].text == ".") {
            owner = t[0].text;
            name = t[2].text;
        } else if (!t.empty() && t[0].kind != Token::End) {
            name = t[0].text;
        }
        if (name.empty())
            continue;
        // The method of the n-th view is the n-th letter; a view without one
        // takes the method it was made with.
        char method = index < methods.size()
                          ? static_cast<char>(toupper(static_cast<unsigned char>(methods[index])))
                          : 0;
        ++index;
        auto r = d.rows(
            "SELECT json_extract(attrs, '$.refresh_sql'), json_extract(attrs, '$.refresh_method'), "
            "json_extract(attrs, '$.last_refresh_date') FROM \"vn$objects\" WHERE owner = ?1 AND "
            "name = ?2 AND type = 'MATERIALIZED VIEW'",
            {owner, name});
        if (r.empty())
            raise(23401, "materialized view " + dq(owner, name) + " does not exist");
        const std::string made = r[0][1].empty() ? "FORCE" : r[0][1];
        if (method != 'C' && method != 'A' && method != 'F' && method != '?') {
            if (made == "NEVER")
                raise(23538, "cannot explicitly refresh a NEVER REFRESH materialized view (\"" +
                                 name + "\")");
            method = made == "FAST" ? 'F' : made == "COMPLETE" ? 'C' : '?';
        }
        auto logs = d.rows(mviewMasterLogs(), {owner, name});
        // A fast refresh needs a log on every master and a first complete
        // refresh (a view built deferred has none).
        bool canFast = !logs.empty() && !r[0][2].empty();
        for (auto &l : logs)
            canFast = canFast && !l[3].empty();
        if (method == 'F' && !canFast)
            raise(12004, "REFRESH FAST cannot be used for materialized view " + dq(owner, name));
        // A log made after the view's last refresh lacks the changes made
        // before it came: only a complete refresh brings the view up to date.
        for (auto &l : logs)
            if (canFast && !l[3].empty() && l[4] != mviewLogMadeAtRefresh(db, owner, name, l)) {
                if (method == 'F')
                    raise(12034, "materialized view log on " + dq(l[0], l[1]) + " younger than last refresh");
                canFast = false;
            }
        bool fast = (method == 'F' || method == '?') && canFast;
        std::vector<std::string> names;
        std::string cols;
        for (auto &col :
             d.rows("SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 ORDER BY "
                    "column_id",
                    {owner, name})) {
            names.push_back(col[0]);
            cols += (cols.empty() ? "" : ", ") + quoteIdent(col[0]);
        }
        // How far into each log the view has read: the log rows' ROWIDs only
        // grow while the log holds rows, and every reader starts again from 0
        // when it is emptied.
        auto seenPath = [](const std::vector<std::string> &l) { return mviewLogPath("log_seen", l); };
        auto madePath = [](const std::vector<std::string> &l) { return mviewLogPath("log_made", l); };
        if (fast) {
            bool changed = false;
            for (auto &l : logs)
                changed = changed ||
                          !d.rows("SELECT 1 FROM " + sqliteName(l[2], l[3]) +
                                      " WHERE rowid > coalesce((SELECT json_extract(attrs, ?3) FROM "
                                      "\"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                                      "'MATERIALIZED VIEW'), 0) LIMIT 1",
                                  {owner, name, seenPath(l)})
                               .empty();
            if (changed)
                applyChanges(d, sqliteName(owner, name), names, r[0][0]);
        } else {
            d.exec("DELETE FROM " + sqliteName(owner, name));
            d.exec("INSERT INTO " + sqliteName(owner, name) + " (" + cols + ") SELECT * FROM (" +
                   r[0][0] + ")");
        }
        d.rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, '$.last_refresh_date', ?3, "
               "'$.last_refresh_type', ?4, '$.staleness', 'FRESH') WHERE owner = ?1 AND "
               "name = ?2 AND type = 'MATERIALIZED VIEW'",
               {owner, name, catalogNow(), fast ? "FAST" : "COMPLETE"});
        // The log rows this refresh met get its time; the rows every view
        // that reads the log has read go.
        const std::string stamp = catalogNow();
        for (auto &l : logs) {
            if (l[3].empty())
                continue;
            const std::string log = sqliteName(l[2], l[3]);
            d.rows("UPDATE " + log +
                       " SET \"SNAPTIME$$\" = vn_to_date(?1, 'YYYY-MM-DD HH24:MI:SS') WHERE "
                       "\"SNAPTIME$$\" = vn_to_date('4000-01-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS')",
                   {stamp});
            d.rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, ?3, (SELECT coalesce(max(rowid), "
                   "0) FROM " +
                       log + "), ?4, ?5) WHERE owner = ?1 AND name = ?2 AND type = 'MATERIALIZED VIEW'",
                   {owner, name, seenPath(l), madePath(l), l[4]});
            // The views that read this log as it is now: one refreshed only
            // before the log was made waits for its complete refresh.
            const std::string readers =
                "FROM \"vn$objects\" o WHERE o.type = 'MATERIALIZED VIEW' AND EXISTS (SELECT 1 FROM "
                "\"vn$mvmasters\" m WHERE m.owner = o.owner AND m.name = o.name AND m.master_owner = "
                "?1 AND m.master = ?2) AND coalesce(json_extract(o.attrs, '$.refresh_method'), "
                "'FORCE') IN ('FAST', 'FORCE') AND json_extract(o.attrs, '$.last_refresh_date') IS "
                "NOT NULL AND coalesce(json_extract(o.attrs, ?4), '') = ?5";
            d.rows("DELETE FROM " + log +
                       " WHERE rowid <= (SELECT coalesce(min(coalesce(json_extract(o.attrs, ?3), 0)), "
                       "(SELECT max(rowid) FROM " +
                       log + ")) " + readers + ")",
                   {l[0], l[1], seenPath(l), madePath(l), l[4]});
            if (d.rows("SELECT 1 FROM " + log + " LIMIT 1").empty())
                d.rows("UPDATE \"vn$objects\" SET attrs = json_set(attrs, ?3, 0) WHERE object_id IN "
                       "(SELECT o.object_id " +
                           readers + ")",
                       {l[0], l[1], seenPath(l), madePath(l), l[4]});
        }
    }
}

} // namespace vnsim
