// Partitions in the catalogue: which rows belong to which partition, and
// the triggers that refuse a row belonging to none.
#include "engine/catalog/partitions.h"
#include "engine/instance/instance.h"
#include "engine/sql/sql.h"

#include <map>

namespace vnsim {

std::vector<std::string> splitList(const std::string &all)
{
    std::vector<std::string> out;
    size_t a = 0, k;
    while ((k = all.find(',', a)) != std::string::npos) {
        out.push_back(all.substr(a, k - a));
        a = k + 1;
    }
    if (!all.empty())
        out.push_back(all.substr(a));
    return out;
}

void ensurePartitionSchema(sqlite3 *db)
{
    Db(db).exec(R"(
        CREATE TABLE IF NOT EXISTS "vn$partobjs"(object_id INTEGER PRIMARY KEY, kind TEXT, method TEXT,
            keys TEXT, sub_method TEXT, sub_keys TEXT, locality TEXT, attrs TEXT DEFAULT '{}');
        CREATE TABLE IF NOT EXISTS "vn$partitions"(object_id INTEGER, part_id INTEGER, name TEXT,
            parent TEXT, position INTEGER, high_value TEXT, bound TEXT, attrs TEXT DEFAULT '{}',
            PRIMARY KEY(object_id, parent, name));
    )");
}

namespace {

// The bound values of a partition: one JSON string each.
std::vector<std::string> boundValues(Db &d, const std::string &json)
{
    std::vector<std::string> out;
    for (auto &r : d.rows("SELECT value FROM json_each(?1) ORDER BY key", {json}))
        out.push_back(r[0]);
    return out;
}

std::string literal(const std::string &v)
{
    if (v == "N")
        return "NULL";
    if (v[0] == 't')
        return sqlString(v.substr(1));
    return "X'" + v.substr(1) + "'";
}

// key < bound, Oracle's way: NULL above every value, MAXVALUE above NULL;
// never unknown.
std::string lessThan(const std::vector<std::string> &keys, const std::vector<std::string> &bounds, size_t i,
                     const std::function<std::string(const std::string &)> &col)
{
    if (i >= keys.size() || i >= bounds.size())
        return "0";
    const std::string k = col(keys[i]);
    if (bounds[i] == "M")
        return "1";
    std::string below = "(" + k + " IS NOT NULL AND " + k + " < " + literal(bounds[i]) + ")";
    std::string equal = "(" + k + " IS NOT NULL AND " + k + " = " + literal(bounds[i]) + ")";
    return "(" + below + " OR (" + equal + " AND " + lessThan(keys, bounds, i + 1, col) + "))";
}

std::string inList(const std::string &key, const std::vector<std::string> &values)
{
    std::string s;
    for (const std::string &v : values)
        s += (s.empty() ? "" : " OR ") + (v == "N" ? key + " IS NULL" : key + " = " + literal(v));
    return s.empty() ? "0" : "(" + s + ")";
}

// CASE over the rows of `parts` (position, bound) by method.
std::string positionOf(Db &d, const std::string &method, const std::vector<std::string> &keys,
                       const std::vector<std::vector<std::string>> &parts,
                       const std::function<std::string(const std::string &)> &col)
{
    if (parts.empty())
        return "NULL";
    if (method == "HASH") {
        std::string s = "vn_parthash(" + std::to_string(parts.size());
        for (const std::string &k : keys)
            s += ", " + col(k);
        return s + ")";
    }
    std::string s = "CASE", otherwise = "NULL";
    bool any = false;
    for (const auto &p : parts) {
        auto values = boundValues(d, p[1]);
        if (method == "LIST" && values.size() == 1 && values[0] == "D") {
            otherwise = p[0];
            continue;
        }
        s += " WHEN " + (method == "RANGE" ? lessThan(keys, values, 0, col) : inList(col(keys[0]), values)) +
             " THEN " + p[0];
        any = true;
    }
    // A list of nothing but the DEFAULT partition takes every row.
    return any ? s + " ELSE " + otherwise + " END" : otherwise;
}

struct Scheme {
    std::string method, keys, subMethod, subKeys;
};

std::optional<Scheme> schemeOf(Db &d, int64_t id)
{
    auto r = d.rows("SELECT method, keys, coalesce(sub_method, ''), coalesce(sub_keys, '') FROM \"vn$partobjs\" "
                    "WHERE object_id = ?1",
                    {std::to_string(id)});
    if (r.empty())
        return std::nullopt;
    return Scheme{r[0][0], r[0][1], r[0][2], r[0][3]};
}

} // namespace

std::string partitionPosition(sqlite3 *db, int64_t objectId, bool sub,
                              const std::function<std::string(const std::string &)> &colRef)
{
    Db d(db);
    auto sc = schemeOf(d, objectId);
    if (!sc)
        return "NULL";
    const std::string id = std::to_string(objectId);
    auto parts = d.rows("SELECT position, bound, name FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' "
                        "ORDER BY position",
                        {id});
    std::string part = positionOf(d, sc->method, splitList(sc->keys), parts, colRef);
    if (!sub)
        return part;
    if (sc->subMethod.empty())
        return "NULL";
    std::string s = "CASE " + part;
    for (const auto &p : parts) {
        auto subs = d.rows("SELECT position, bound FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = ?2 "
                           "ORDER BY position",
                           {id, p[2]});
        s += " WHEN " + p[0] + " THEN " + positionOf(d, sc->subMethod, splitList(sc->subKeys), subs, colRef);
    }
    return s + " END";
}

std::optional<std::string> partitionCondition(sqlite3 *db, int64_t objectId, const std::string &name, bool sub,
                                              const std::function<std::string(const std::string &)> &colRef)
{
    Db d(db);
    const std::string id = std::to_string(objectId);
    auto r = sub ? d.rows("SELECT s.position, p.position FROM \"vn$partitions\" s JOIN \"vn$partitions\" p ON "
                          "p.object_id = s.object_id AND p.parent = '' AND p.name = s.parent WHERE s.object_id = ?1 "
                          "AND s.parent <> '' AND s.name = ?2",
                          {id, name})
                 : d.rows("SELECT position FROM \"vn$partitions\" WHERE object_id = ?1 AND parent = '' AND name = ?2",
                          {id, name});
    if (r.empty())
        return std::nullopt;
    std::string cond = "coalesce(" + partitionPosition(db, objectId, false, colRef) + " = " + (sub ? r[0][1] : r[0][0]) +
                       ", 0)";
    if (sub)
        cond += " AND coalesce(" + partitionPosition(db, objectId, true, colRef) + " = " + r[0][0] + ", 0)";
    return "(" + cond + ")";
}

void refreshPartitions(sqlite3 *db)
{
    Db d(db);
    d.exec("DELETE FROM \"vn$partitions\" WHERE object_id NOT IN (SELECT object_id FROM \"vn$objects\")");
    d.exec("DELETE FROM \"vn$partobjs\" WHERE object_id NOT IN (SELECT object_id FROM \"vn$objects\")");
    // Object ids of partitions gone are free again.
    d.exec("DELETE FROM \"vn$objects\" WHERE type = 'NONE' AND owner = 'SYS' AND name = 'vn$partition' AND "
           "object_id NOT IN (SELECT part_id FROM \"vn$partitions\")");
    std::map<std::string, std::string> wanted;
    // From the partitioned tables to their objects, never the other way:
    // the objects grow with every table of the database.
    for (auto &t : d.rows("SELECT o.object_id, o.owner, o.name, coalesce(json_extract(o.attrs, '$.row_movement'), "
                          "'DISABLED') FROM \"vn$partobjs\" p CROSS JOIN \"vn$objects\" o USING (object_id) WHERE "
                          "p.kind = 'TABLE' AND o.type = 'TABLE'")) {
        int64_t id = std::atoll(t[0].c_str());
        const std::string table = quoteIdent(storeName(t[1], t[2]));
        auto newCol = [](const std::string &c) { return "NEW." + quoteIdent(c); };
        auto oldCol = [](const std::string &c) { return "OLD." + quoteIdent(c); };
        auto sc = schemeOf(d, id);
        std::string newPos = partitionPosition(db, id, false, newCol);
        std::string unmapped = "(" + newPos + ") IS NULL";
        if (!sc->subMethod.empty())
            unmapped += " OR (" + partitionPosition(db, id, true, newCol) + ") IS NULL";
        const std::string raise14400 =
            " BEGIN SELECT RAISE(ABORT, 'ORA-14400: inserted partition key does not map to any partition'); END";
        wanted["vn$part:" + storeName(t[1], t[2])] =
            "CREATE TRIGGER " + quoteIdent("vn$part:" + storeName(t[1], t[2])) + " BEFORE INSERT ON " + table +
            " WHEN " + unmapped + raise14400;
        wanted["vn$partu:" + storeName(t[1], t[2])] =
            "CREATE TRIGGER " + quoteIdent("vn$partu:" + storeName(t[1], t[2])) + " BEFORE UPDATE ON " + table +
            " WHEN " + unmapped + raise14400;
        if (t[3] != "ENABLED") {
            std::string moved = "(" + newPos + ") IS NOT (" + partitionPosition(db, id, false, oldCol) + ")";
            if (!sc->subMethod.empty())
                moved += " OR (" + partitionPosition(db, id, true, newCol) + ") IS NOT (" +
                         partitionPosition(db, id, true, oldCol) + ")";
            wanted["vn$partm:" + storeName(t[1], t[2])] =
                "CREATE TRIGGER " + quoteIdent("vn$partm:" + storeName(t[1], t[2])) + " BEFORE UPDATE ON " + table +
                " WHEN " + moved +
                " BEGIN SELECT RAISE(ABORT, 'ORA-14402: updating partition key column would cause a partition "
                "change'); END";
        }
    }
    // The schema holds every table and index of the database: it is read
    // only while routing triggers are wanted or some were left by the last
    // DDL.
    const auto made = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'partition_triggers'");
    if (wanted.empty() && !made.empty() && made[0][0] == "0")
        return;
    const size_t count = wanted.size();
    for (auto &t : d.rows("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND (name LIKE 'vn$part:%' OR "
                          "name LIKE 'vn$partu:%' OR name LIKE 'vn$partm:%')")) {
        auto it = wanted.find(t[0]);
        if (it != wanted.end() && it->second == t[1]) {
            wanted.erase(it);
            continue;
        }
        d.exec("DROP TRIGGER " + quoteIdent(t[0]));
    }
    for (const auto &[name, sql] : wanted)
        d.exec(sql);
    d.rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('partition_triggers', ?1)", {std::to_string(count)});
}

std::string partitionSegmentRows()
{
    // A partition of a composite table has no segment of its own: its
    // subpartitions have.
    return "SELECT o.owner, o.name, p.part_id AS object_id, CASE WHEN p.parent <> '' THEN o.type || ' "
           "SUBPARTITION' ELSE o.type || ' PARTITION' END AS segment_type, coalesce(json_extract(p.attrs, "
           "'$.tablespace'), json_extract(k.attrs, '$.tablespace'), json_extract(o.attrs, '$.tablespace'), "
           "'USERS') AS tablespace_name, coalesce(json_extract(p.attrs, '$.initial'), 65536) AS bytes, p.attrs, "
           "p.name AS partition_name FROM \"vn$partitions\" p JOIN \"vn$partobjs\" k USING (object_id) JOIN "
           "\"vn$objects\" o USING (object_id) WHERE p.parent <> '' OR coalesce(k.sub_method, '') = ''";
}

} // namespace vnsim
