// Segment growth: extents taken as rows arrive, files that grow or refuse,
// and the owner's quota on the tablespace (see segment_space.h).
#include "engine/catalog/segment_space.h"
#include "engine/catalog/ddl_storage.h"
#include "engine/catalog/lobs.h"
#include "engine/catalog/partitions.h"
#include "engine/dictionary/dictionary.h"

#include "engine/engine.h"
#include "engine/instance/instance.h"
#include "engine/sql/sql.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace vnsim
{

namespace
{

const int64_t kFileHeader = 65536; // as the tablespace DDL reserves it

int64_t parsedNumber(const std::string &s)
{
    return std::atoll(s.c_str());
}

int64_t roundUp(int64_t n, int64_t unit)
{
    return unit > 0 ? (n + unit - 1) / unit * unit : n;
}

// The bytes of an average row of the table (its values as stored plus a row
// header and a length byte per column), from a sample of its newest rows.
int64_t sampleRowBytes(sqlite3 *db, const std::string &owner, const std::string &table)
{
    Db d(db);
    const std::string name = quoteIdent(storeName(owner, table));
    int64_t sampled = 0, bytes = 0;
    d.query("SELECT * FROM " + name + " ORDER BY rowid DESC LIMIT 32", {}, [&](sqlite3_stmt *st) {
        const int n = sqlite3_column_count(st);
        bytes += 3;
        for (int c = 0; c < n; ++c)
            bytes += 1 + sqlite3_column_bytes(st, c);
        ++sampled;
    });
    return sampled ? (bytes + sampled - 1) / sampled : 0;
}

// The table's rows as they are: how many, and the bytes of an average one.
std::pair<int64_t, int64_t> measureRows(sqlite3 *db, const std::string &owner,
                                        const std::string &table)
{
    const int64_t count =
        parsedNumber(Db(db).rows("SELECT count(*) FROM " + quoteIdent(storeName(owner, table)))[0][0]);
    return {count, count == 0 ? 0 : sampleRowBytes(db, owner, table)};
}

[[noreturn]] void refuse(int code, const std::string &text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    throw OraError(code, head + text);
}

// Whether the owner may take space anywhere without a quota: UNLIMITED
// TABLESPACE granted to it (granting DBA or RESOURCE to a user grants it
// too, and it may be revoked apart). The privilege never goes to a role.
bool unlimitedOwner(Db &d, const std::string &owner)
{
    if (owner == "SYS" || owner == "SYSTEM")
        return true;
    return !d.rows("SELECT 1 FROM \"vn$grants\" WHERE grantee = ?1 AND privilege = 'UNLIMITED TABLESPACE'",
                   {owner})
                .empty();
}

// The owner's segments in the tablespace, first extents and later ones,
// as they are now, against its quota there.
void checkQuota(Db &d, const std::string &owner, const std::string &ts)
{
    if (unlimitedOwner(d, owner))
        return;
    auto q =
        d.rows("SELECT max_bytes FROM \"vn$quotas\" WHERE username = ?1 AND tablespace_name = ?2",
               {owner, ts});
    if (q.empty())
        throw oraError(1950, {ts});
    if (parsedNumber(q[0][0]) < 0)
        return;
    auto used =
        d.rows("SELECT coalesce(sum(bytes), 0) FROM (" + segmentRows() +
                   ") WHERE owner = ?1 AND tablespace_name = ?2 AND segment_type <> 'ROLLBACK'",
               {owner, ts});
    if (parsedNumber(used[0][0]) > parsedNumber(q[0][0]))
        throw oraError(1536, {ts});
}

std::string segmentText(const SegmentBook::Segment &s)
{
    return s.owner + "." + s.name + (s.partition.empty() ? std::string() : " partition " + s.partition);
}

// The bytes of the extents segments took beyond their first, by segment
// and file.
struct LaterExtents {
    int64_t objectId, fileId, bytes;
};
std::vector<LaterExtents> laterExtents(Db &d)
{
    std::vector<LaterExtents> out;
    d.query("SELECT object_id, file_id, sum(bytes) FROM \"vn$extents\" GROUP BY object_id, file_id", {},
            [&](sqlite3_stmt *st) {
                out.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)});
            });
    return out;
}

// One more extent for segment `s`, which holds `allocated` bytes, by the
// rules of its tablespace; returns its bytes. What the files and the
// owner's quota hold already is what `layout` gives of the first extents
// and the later extents of the segments it knows, as the extents' view
// counts them.
// The rules of tablespace ts a segment's extents follow: block_size,
// extent_management, allocation_type, next_extent, pct_increase,
// min_extlen, status; ORA-00959 for none.
std::vector<std::string> extentRules(Db &d, const std::string &ts)
{
    auto t = d.rows("SELECT block_size, extent_management, allocation_type, next_extent, "
                    "pct_increase, coalesce(min_extlen, 0), status FROM \"vn$tablespaces\" WHERE "
                    "name = ?1",
                    {ts});
    if (t.empty())
        throw oraError(959, {ts});
    return t[0];
}

// The extents segment `s` holds, the one it would take next among them.
int64_t extentNumber(Db &d, const SegmentBook::Segment &s)
{
    return 1 + parsedNumber(d.rows("SELECT count(*) FROM \"vn$extents\" WHERE object_id = ?1",
                                   {std::to_string(s.objectId)})[0][0]);
}

// The bytes of the next extent of segment `s`, which holds `allocated`
// bytes and takes its `extents`th extent, by the tablespace's rules.
int64_t nextExtentBytes(const std::vector<std::string> &rules, const SegmentBook::Segment &s, int64_t allocated,
                        int64_t extents)
{
    const int64_t block = parsedNumber(rules[0]);
    int64_t size;
    if (rules[2] == "UNIFORM") {
        size = parsedNumber(rules[3]);
    } else if (rules[1] == "LOCAL") {
        // System allocation: small extents while the segment is small.
        size = allocated < (int64_t(1) << 20)   ? 65536
               : allocated < (int64_t(64) << 20) ? int64_t(1) << 20
               : allocated < (int64_t(1) << 30)  ? int64_t(8) << 20
                                                 : int64_t(64) << 20;
    } else {
        // NEXT, each later extent PCTINCREASE larger than the one before.
        double next = double(parsedNumber(s.next.empty() ? rules[3] : s.next));
        double pct = double(parsedNumber(s.pctIncrease.empty() ? rules[4] : s.pctIncrease));
        // Past five blocks an extent is a whole number of five blocks, and
        // never below the tablespace's MINIMUM EXTENT unit.
        size = int64_t(std::ceil(next * std::pow(1 + pct / 100, double(extents - 1))));
        size = roundUp(size, size > 5 * block ? 5 * block : block);
        size = roundUp(size, std::max<int64_t>(parsedNumber(rules[5]), block));
    }
    return roundUp(std::max<int64_t>(size, block), block);
}

// The oldest table of the recycle bin whose segment lies in tablespace
// `ts`, purged with its indexes, and its extents with it; false when the bin
// has none there.
bool purgeOldestDropped(Db &d, const std::string &ts)
{
    auto r = d.rows("SELECT r.owner, r.object_name FROM \"vn$recyclebin\" r JOIN \"vn$objects\" o ON o.owner = r.owner "
                    "AND o.name = r.object_name AND o.type = 'TABLE' WHERE r.type = 'TABLE' AND "
                    "coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') = ?1 ORDER BY r.droptime, r.rowid LIMIT 1",
                    {ts});
    if (r.empty())
        return false;
    purgeTable(d.handle(), r[0][0], r[0][1]);
    forgetDroppedSegments(d.handle());
    return true;
}

// One more extent for segment `s`, or 0 when no file of its tablespace has
// room for it and `mayGrow` is false (the caller first takes back what the
// recycle bin holds there).
int64_t takeExtent(Db &d, const SegmentBook::Segment &s, int64_t allocated, const SegmentBook::Layout &layout,
                   bool building, bool mayGrow)
{
    using Kind = SegmentBook::Segment::Kind;
    const std::string &ts = s.tablespace;
    const std::vector<std::string> rules = extentRules(d, ts);
    const int64_t block = parsedNumber(rules[0]);
    const int64_t extents = extentNumber(d, s);
    // MAXEXTENTS binds only where the segment's own extent sizes count.
    const std::string maxExtents = s.maxExtents.empty() ? "2147483645" : s.maxExtents;
    if (rules[2] == "USER" && extents >= parsedNumber(maxExtents) && (s.kind == Kind::Table || s.kind == Kind::Index))
        refuse(s.kind == Kind::Table ? 1631 : 1632,
               "max # extents (" + maxExtents + ") reached in " +
                   (s.kind == Kind::Table ? "table " : "index ") + segmentText(s));
    const int64_t size = nextExtentBytes(rules, s, allocated, extents);
    if (rules[6] != "ONLINE")
        refuse(rules[6] == "OFFLINE" ? 1542 : 1647,
               "tablespace '" + ts + "' is " +
                   (rules[6] == "OFFLINE" ? "offline" : "read-only") + ", cannot allocate space in it");
    if (!unlimitedOwner(d, s.owner)) {
        auto q = d.rows("SELECT max_bytes FROM \"vn$quotas\" WHERE username = ?1 AND "
                        "tablespace_name = ?2",
                        {s.owner, ts});
        if (q.empty())
            throw oraError(1950, {ts});
        if (parsedNumber(q[0][0]) >= 0) {
            const auto key = std::make_pair(s.owner, ts);
            auto first = layout.firstOfOwner.find(key);
            int64_t used = first == layout.firstOfOwner.end() ? 0 : first->second;
            for (const LaterExtents &x : laterExtents(d)) {
                auto [from, to] = layout.segments.equal_range(x.objectId);
                for (auto it = from; it != to; ++it)
                    used += it->second == key ? x.bytes : 0;
            }
            if (used + size > parsedNumber(q[0][0]))
                throw oraError(1536, {ts});
        }
    }
    // The first file with room, else the first that may grow enough.
    auto files = d.rows("SELECT f.file_id, f.bytes, f.autoextensible, f.maxbytes, f.increment_by, 0 FROM "
                        "\"vn$datafiles\" f WHERE f.tablespace_name = ?1 AND f.temp = 0 AND "
                        "coalesce(f.online_status, 'ONLINE') IN ('ONLINE', 'SYSTEM') ORDER BY f.file_id",
                        {ts});
    if (!files.empty()) {
        std::unordered_map<int64_t, int64_t> inFile;
        for (const LaterExtents &x : laterExtents(d))
            inFile[x.fileId] += x.bytes * int64_t(layout.segments.count(x.objectId));
        for (auto &f : files) {
            const int64_t id = parsedNumber(f[0]);
            auto first = layout.firstInFile.find(id);
            f[5] = std::to_string((first == layout.firstInFile.end() ? 0 : first->second) + inFile[id]);
        }
    }
    std::string fileId;
    int64_t used = 0;
    for (const auto &f : files)
        if (parsedNumber(f[1]) - kFileHeader - parsedNumber(f[5]) >= size) {
            fileId = f[0];
            used = parsedNumber(f[5]);
            break;
        }
    if (fileId.empty() && !mayGrow)
        return 0;
    for (size_t i = 0; fileId.empty() && i < files.size(); ++i) {
        const auto &f = files[i];
        if (f[2] != "YES")
            continue;
        const int64_t bytes = parsedNumber(f[1]), short_ = size - (bytes - kFileHeader - parsedNumber(f[5]));
        const int64_t step = std::max<int64_t>(1, parsedNumber(f[4])) * block;
        const int64_t grown = std::min(bytes + roundUp(short_, step), parsedNumber(f[3]));
        if (grown - kFileHeader - parsedNumber(f[5]) < size)
            continue;
        d.rows("UPDATE \"vn$datafiles\" SET bytes = ?2 WHERE file_id = ?1",
               {f[0], std::to_string(grown)});
        fileId = f[0];
        used = parsedNumber(f[5]);
    }
    if (fileId.empty()) {
        const std::string by = " by " + std::to_string(size / block) + " in tablespace " + ts;
        if (building)
            refuse(1652, "unable to extend temp segment" + by);
        switch (s.kind) {
        case Kind::Table: refuse(1653, "unable to extend table " + segmentText(s) + by);
        case Kind::Index: refuse(1654, "unable to extend index " + segmentText(s) + by);
        case Kind::Lob: refuse(1691, "unable to extend lob segment " + segmentText(s) + by);
        case Kind::Partition: refuse(1688, "unable to extend table " + segmentText(s) + by);
        }
    }
    d.rows("INSERT INTO \"vn$extents\" VALUES (?1, ?2, ?3, ?4, ?5)",
           {std::to_string(s.objectId), std::to_string(extents), fileId,
            std::to_string(kFileHeader / block + 1 + used / block), std::to_string(size)});
    return size;
}

// The key columns of an index as its signature names them ("A","B" DESC);
// an expression counts as a column of `expressionBytes`.
std::vector<std::string> keyColumns(const std::string &signature)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < signature.size()) {
        if (signature[at] == '"') {
            size_t close = signature.find('"', at + 1);
            if (close == std::string::npos)
                break;
            out.push_back(signature.substr(at + 1, close - at - 1));
            at = signature.find(',', close);
        } else {
            // An expression: up to the next comma outside parentheses.
            int depth = 0;
            size_t i = at;
            for (; i < signature.size() && (depth > 0 || signature[i] != ','); ++i)
                depth += signature[i] == '(' ? 1 : signature[i] == ')' ? -1 : 0;
            out.push_back(std::string());
            at = i < signature.size() ? i : std::string::npos;
        }
        if (at == std::string::npos)
            break;
        ++at;
    }
    return out;
}

const int64_t kExpressionBytes = 10;
const int64_t kInlineLob = 3964; // the longest LOB value kept in its row

} // namespace

void ensureSegmentSpaceSchema(sqlite3 *db)
{
    Db d(db);
    d.exec("CREATE TABLE IF NOT EXISTS \"vn$extents\"(object_id INTEGER, extent_id INTEGER, "
           "file_id INTEGER, block_id INTEGER, bytes INTEGER, PRIMARY KEY(object_id, "
           "extent_id))");
    // The segment keys gone since their extents were last let go (see
    // watchDroppedSegments). A database older than this record has
    // deletions nobody noted: the next DDL reads every extent.
    if (d.rows("SELECT 1 FROM pragma_table_info('vn$gone') LIMIT 1").empty())
        d.exec("SAVEPOINT \"vn$gone\";"
               "CREATE TABLE \"vn$gone\"(object_id INTEGER PRIMARY KEY);"
               "INSERT OR REPLACE INTO \"vn$meta\" VALUES ('segments_unnoted', 'Y');"
               "RELEASE \"vn$gone\"");
}

void watchDroppedSegments(sqlite3 *db)
{
    // Temporary triggers: they belong to the connection, so the database
    // file itself is as any other program left it.
    auto note = [](const char *name, const char *event, const char *table, const char *key) {
        return std::string("CREATE TEMP TRIGGER IF NOT EXISTS \"vn$watch:") + name + "\" AFTER " + event + " ON \"" +
               table + "\" BEGIN INSERT INTO \"vn$gone\" SELECT " + key + " WHERE NOT EXISTS (SELECT 1 FROM " +
               "\"vn$gone\" g WHERE g.object_id = " + key + "); END;";
    };
    Db(db).exec(note("vn$objects:gone", "DELETE", "vn$objects", "OLD.object_id") +
                note("vn$objects:moved", "UPDATE OF object_id, type", "vn$objects", "OLD.object_id") +
                note("vn$partitions:gone", "DELETE", "vn$partitions", "OLD.part_id") +
                note("vn$partitions:moved", "UPDATE OF part_id", "vn$partitions", "OLD.part_id"));
}

std::string extentRows()
{
    // First extents lie one after another in the header file, in the order
    // of their segments; later ones where they were placed.
    return "SELECT owner, name AS segment_name, partition_name, segment_type, tablespace_name, 0 "
           "AS extent_id, header_file AS file_id, (65536 + sum(first_bytes) OVER (PARTITION BY "
           "header_file ORDER BY segment_type, object_id ROWS UNBOUNDED PRECEDING) - first_bytes) / "
           "block + 1 AS block_id, first_bytes AS bytes, object_id FROM (SELECT s.*, "
           "coalesce((SELECT t.block_size FROM \"vn$tablespaces\" t WHERE t.name = "
           "s.tablespace_name), 8192) AS block FROM (" +
           segmentRows() +
           ") s) UNION ALL SELECT s.owner, s.name, s.partition_name, s.segment_type, "
           "s.tablespace_name, e.extent_id, e.file_id, e.block_id, e.bytes, e.object_id FROM "
           "\"vn$extents\" e JOIN (" +
           segmentRows() + ") s ON s.object_id = e.object_id AND s.segment_type <> 'ROLLBACK'";
}

SegmentBook::Entry SegmentBook::load(sqlite3 *db, uint64_t generation, const std::string &owner,
                                     const std::string &table)
{
    Db d(db);
    Entry e;
    e.generation = generation;
    // Heap tables of their own segment: not temporary, clustered,
    // index-organized or partitioned ones.
    auto r = d.rows(
        "SELECT o.object_id, coalesce(json_extract(o.attrs, '$.initial'), 65536), t.block_size, "
        "t.segment_space, coalesce(json_extract(o.attrs, '$.pct_free'), 10), (SELECT "
        "coalesce(sum(x.bytes), 0) FROM \"vn$extents\" x WHERE x.object_id = o.object_id), (SELECT "
        "count(*) FROM \"vn$columns\" c WHERE c.owner = o.owner AND c.table_name = o.name), t.name, "
        "coalesce(json_extract(o.attrs, '$.next'), ''), coalesce(json_extract(o.attrs, "
        "'$.pctincrease'), ''), coalesce(json_extract(o.attrs, '$.maxextents'), '') FROM "
        "\"vn$objects\" o JOIN \"vn$tablespaces\" t ON t.name = coalesce(json_extract(o.attrs, "
        "'$.tablespace'), 'USERS') WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'TABLE' AND "
        "coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> 'Y' AND json_extract(o.attrs, "
        "'$.cluster') IS NULL AND coalesce(json_extract(o.attrs, '$.iot_type'), '') <> 'IOT' AND "
        "t.contents = 'PERMANENT' AND o.object_id NOT IN (SELECT object_id FROM \"vn$partobjs\")",
        {owner, table});
    if (r.empty()) {
        // A partitioned heap table: its partitions are its segments.
        r = d.rows(
            "SELECT o.object_id, 0, t.block_size, t.segment_space, coalesce(json_extract(o.attrs, "
            "'$.pct_free'), 10), 0, (SELECT count(*) FROM \"vn$columns\" c WHERE c.owner = o.owner AND "
            "c.table_name = o.name), t.name, '', '', '' FROM \"vn$objects\" o JOIN \"vn$partobjs\" k ON "
            "k.object_id = o.object_id JOIN \"vn$tablespaces\" t ON t.name = coalesce(json_extract(o.attrs, "
            "'$.tablespace'), 'USERS') WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'TABLE' AND "
            "coalesce(k.sub_method, '') = '' AND coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> "
            "'Y' AND coalesce(json_extract(o.attrs, '$.iot_type'), '') <> 'IOT'",
            {owner, table});
        if (r.empty())
            return e;
        e.partitioned = true;
    }
    e.table = {Segment::Table, parsedNumber(r[0][0]), owner, table, r[0][7], r[0][8], r[0][9], r[0][10], ""};
    e.block = std::max<int64_t>(2048, parsedNumber(r[0][2]));
    // Automatic segment space management keeps bitmap blocks besides the
    // segment header.
    e.headerBlocks = r[0][3] == "AUTO" ? 3 : 1;
    // What a block holds of rows: less its header and the PCTFREE reserve.
    e.capacity = std::max<int64_t>(1, (e.block - 90) * (100 - std::min<int64_t>(parsedNumber(r[0][4]), 99)) / 100);
    e.allocated = parsedNumber(r[0][1]) + parsedNumber(r[0][5]);
    e.columns = parsedNumber(r[0][6]);
    auto [count, average] = measureRows(db, owner, table);
    e.rowBytes = count * average;
    e.averageRow = average;
    e.rows = count;

    // Its partitions, indexes of a segment of their own, and LOB segments.
    const std::string tableId = r[0][0];
    if (e.partitioned)
        for (auto &q : d.rows(
                 "SELECT p.part_id, p.name, p.position, t.name, t.block_size, t.segment_space, "
                 "coalesce(json_extract(p.attrs, '$.initial'), 65536) + (SELECT coalesce(sum(x.bytes), 0) "
                 "FROM \"vn$extents\" x WHERE x.object_id = p.part_id), coalesce(json_extract(p.attrs, "
                 "'$.next'), ''), coalesce(json_extract(p.attrs, '$.pctincrease'), ''), "
                 "coalesce(json_extract(p.attrs, '$.maxextents'), '') FROM \"vn$partitions\" p JOIN "
                 "\"vn$partobjs\" k USING (object_id) JOIN \"vn$objects\" o USING (object_id) JOIN "
                 "\"vn$tablespaces\" t ON t.name = coalesce(json_extract(p.attrs, '$.tablespace'), "
                 "json_extract(k.attrs, '$.tablespace'), json_extract(o.attrs, '$.tablespace'), 'USERS') "
                 "WHERE p.object_id = ?1 AND p.parent = '' ORDER BY p.position",
                 {tableId})) {
            Part p;
            p.segment = {Segment::Partition, parsedNumber(q[0]), owner, table, q[3], q[7], q[8], q[9], q[1]};
            p.position = parsedNumber(q[2]);
            p.block = std::max<int64_t>(2048, parsedNumber(q[4]));
            p.headerBlocks = q[5] == "AUTO" ? 3 : 1;
            p.capacity = std::max<int64_t>(1, (p.block - 90) * (100 - std::min<int64_t>(parsedNumber(r[0][4]), 99)) / 100);
            p.allocated = parsedNumber(q[6]);
            e.parts.push_back(p);
        }
    for (auto &i : d.rows(
             "SELECT o.object_id, o.owner, o.name, t.name, t.block_size, coalesce(json_extract(o.attrs, "
             "'$.pct_free'), 10), coalesce(json_extract(o.attrs, '$.initial'), 65536) + (SELECT "
             "coalesce(sum(x.bytes), 0) FROM \"vn$extents\" x WHERE x.object_id = o.object_id), "
             "coalesce(json_extract(o.attrs, '$.next'), ''), coalesce(json_extract(o.attrs, "
             "'$.pctincrease'), ''), coalesce(json_extract(o.attrs, '$.maxextents'), '') FROM "
             "\"vn$objects\" o JOIN \"vn$tablespaces\" t ON t.name = coalesce(json_extract(o.attrs, "
             "'$.tablespace'), 'USERS') WHERE o.type = 'INDEX' AND o.table_name = ?2 AND (o.owner = ?1 "
             "OR json_extract(o.attrs, '$.table_owner') = ?1) AND coalesce(json_extract(o.attrs, "
             "'$.index_type'), '') <> 'CLUSTER' AND coalesce(json_extract(o.attrs, '$.index_kind'), '') "
             "<> 'DOMAIN' AND t.contents = 'PERMANENT' AND o.object_id NOT IN (SELECT object_id FROM "
             "\"vn$partobjs\") ORDER BY o.object_id",
             {owner, table})) {
        Part p;
        p.segment = {Segment::Index, parsedNumber(i[0]), i[1], i[2], i[3], i[7], i[8], i[9], ""};
        p.block = std::max<int64_t>(2048, parsedNumber(i[4]));
        p.capacity = std::max<int64_t>(1, (p.block - 100) * (100 - std::min<int64_t>(parsedNumber(i[5]), 99)) / 100);
        p.allocated = parsedNumber(i[6]);
        e.parts.push_back(p);
    }
    // The table's own LOB segments (as the segments' view has them), read
    // by the table's id rather than picked out of every segment.
    for (auto &l : d.rows(
             "SELECT l.object_id * 1000 + l.column_id * 2 AS id, l.owner, l.segment_name, t.name, t.block_size, "
             "coalesce(json_extract(l.attrs, '$.initial'), 65536) + coalesce((SELECT sum(x.bytes) FROM "
             "\"vn$extents\" x WHERE x.object_id = l.object_id * 1000 + l.column_id * 2), 0) FROM (" +
                 lobRows() +
                 ") l JOIN \"vn$tablespaces\" t ON t.name = coalesce(json_extract(l.attrs, '$.tablespace'), "
                 "json_extract(l.oattrs, '$.tablespace'), 'USERS') WHERE l.object_id = CAST(?1 AS INTEGER) AND "
                 "coalesce(json_extract(l.oattrs, '$.temporary'), 'N') <> 'Y' AND l.object_id NOT IN (SELECT "
                 "object_id FROM \"vn$partobjs\") ORDER BY id",
             {tableId})) {
        Part p;
        p.segment = {Segment::Lob, parsedNumber(l[0]), l[1], l[2], l[3], "", "", "", ""};
        p.block = std::max<int64_t>(2048, parsedNumber(l[4]));
        p.allocated = parsedNumber(l[5]);
        e.parts.push_back(p);
    }
    e.partsMeasured = e.parts.empty();
    if (!e.parts.empty() && e.rows > 0)
        e.measureParts(db);
    e.settle();
    return e;
}

void SegmentBook::Entry::measureParts(sqlite3 *db)
{
    Db d(db);
    const std::string name = quoteIdent(storeName(table.owner, table.name));
    const std::string sample = "(SELECT * FROM " + name + " ORDER BY rowid DESC LIMIT 32)";
    auto bytesOf = [](const std::string &column) {
        return "coalesce(length(CAST(" + quoteIdent(column) + " AS BLOB)), 0)";
    };
    if (partitioned) {
        // The rows of each partition, as large as the newest rows.
        const int64_t average = sampleRowBytes(db, table.owner, table.name);
        std::map<int64_t, int64_t> counts;
        const std::string position = partitionPosition(
            db, table.objectId, false, [](const std::string &c) { return quoteIdent(c); });
        for (auto &c : d.rows("SELECT " + position + ", count(*) FROM " + name + " GROUP BY 1"))
            counts[parsedNumber(c[0])] = parsedNumber(c[1]);
        for (Part &p : parts)
            if (p.segment.kind == Segment::Partition) {
                p.perRow = average + 3 + columns;
                p.count = counts[p.position];
            }
    }
    for (Part &p : parts) {
        std::string sql;
        if (p.segment.kind == Segment::Partition)
            continue;
        if (p.segment.kind == Segment::Index) {
            auto keys = d.rows("SELECT json_extract(attrs, '$.keys') FROM \"vn$objects\" WHERE "
                               "object_id = ?1",
                               {std::to_string(p.segment.objectId)});
            std::vector<std::string> columns;
            if (!keys.empty() && !keys[0][0].empty()) {
                columns = keyColumns(keys[0][0]);
            } else {
                // A key's own index: the key's columns.
                auto key = d.rows("SELECT columns FROM \"vn$constraints\" WHERE owner = ?1 AND index_name = ?2 "
                                  "AND type IN ('P', 'U')",
                                  {p.segment.owner, p.segment.name});
                for (size_t at = 0; !key.empty() && at <= key[0][0].size();) {
                    const size_t comma = std::min(key[0][0].find(',', at), key[0][0].size());
                    columns.push_back(key[0][0].substr(at, comma - at));
                    at = comma + 1;
                }
            }
            // An entry: its key columns with their length bytes, the row's
            // address and the entry's header.
            sql = "8";
            for (const std::string &c : columns)
                sql += " + 1 + " + (c.empty() ? std::to_string(kExpressionBytes) : bytesOf(c));
        } else {
            auto l = d.rows("SELECT l.column_name, coalesce(json_extract(l.attrs, '$.chunk'), 8192), "
                            "coalesce(json_extract(l.attrs, '$.in_row'), 'YES') FROM (" +
                                lobRows() + ") l WHERE l.object_id = ?2 AND CAST(?1 AS INTEGER) = l.object_id * 1000 + "
                                "l.column_id * 2",
                            {std::to_string(p.segment.objectId), std::to_string(table.objectId)});
            if (l.empty())
                continue;
            const std::string length = bytesOf(l[0][0]), chunk = l[0][1];
            // Kept out of the row: whole chunks.
            sql = "CASE WHEN " + length + " > " + (l[0][2] == "NO" ? "0" : std::to_string(kInlineLob)) +
                  " THEN (" + length + " + " + chunk + " - 1) / " + chunk + " * " + chunk + " ELSE 0 END";
        }
        auto v = d.rows("SELECT coalesce(CAST(ceil(avg(" + sql + ")) AS INTEGER), 0) FROM " + sample);
        p.perRow = v.empty() ? 0 : parsedNumber(v[0][0]);
    }
    partsMeasured = true;
}

std::shared_ptr<const SegmentBook::Layout> SegmentBook::layout(sqlite3 *db, uint64_t generation)
{
    Db d(db);
    // Another process's DDL does not move this one's generation; the
    // tables it makes or drops change the schema's version.
    const int64_t version = parsedNumber(d.rows("PRAGMA schema_version")[0][0]);
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (layout_ && layout_->generation == generation && layout_->schemaVersion == version)
            return layout_;
    }
    auto l = std::make_shared<Layout>();
    l->generation = generation;
    l->schemaVersion = version;
    // The first extents lie in their tablespace's first file; a rollback
    // segment's extents are all counted in its first.
    d.query("SELECT object_id, owner, tablespace_name, segment_type, header_file, first_bytes FROM (" +
                segmentRows() + ")",
            {}, [&](sqlite3_stmt *st) {
                auto text = [&](int c) {
                    const unsigned char *t = sqlite3_column_text(st, c);
                    return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
                };
                const int64_t first = sqlite3_column_int64(st, 5);
                std::pair<std::string, std::string> key{text(1), text(2)};
                if (sqlite3_column_type(st, 4) != SQLITE_NULL)
                    l->firstInFile[sqlite3_column_int64(st, 4)] += first;
                l->firstOfOwner[key] += first;
                if (text(3) != "ROLLBACK")
                    l->segments.emplace(sqlite3_column_int64(st, 0), std::move(key));
            });
    std::lock_guard<std::mutex> lock(mu_);
    layout_ = l;
    return l;
}

int64_t SegmentBook::Part::needed(int64_t rows) const
{
    if (segment.kind == Segment::Partition)
        return (headerBlocks + (rows * perRow + capacity - 1) / capacity) * block;
    if (segment.kind == Segment::Lob)
        return block + rows * perRow;
    // A header block, the leaves and a branch level above them.
    const int64_t leaves = (rows * perRow + capacity - 1) / capacity;
    return (1 + leaves + (leaves > 1 ? 1 + leaves / 250 : 0)) * block;
}

void SegmentBook::Entry::settle()
{
    // Rows the parts hold as they are; parts not seen yet are looked at
    // again after a few rows.
    partsHold = partsMeasured ? std::numeric_limits<int64_t>::max() : rows + 32;
    for (const Part &p : parts) {
        if (p.perRow <= 0)
            continue;
        int64_t lo = 0, hi = int64_t(1) << 40;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (p.needed(mid) <= p.allocated)
                lo = mid;
            else
                hi = mid - 1;
        }
        // A partition holds what it has room for beyond its rows, and any
        // row to come may be its.
        partsHold = std::min(partsHold, p.segment.kind == Segment::Partition ? rows + std::max<int64_t>(0, lo - p.count) : lo);
    }
}

int64_t SegmentBook::Entry::needed() const
{
    if (partitioned)
        return 0;
    return (headerBlocks + (rowBytes + capacity - 1) / capacity) * block;
}

void SegmentBook::Entry::add(uint64_t n, uint64_t bytes)
{
    // Known bytes get the row header and a length byte per column; unknown
    // ones are as large as the row seen last.
    if (bytes)
        averageRow = int64_t(bytes / n) + 3 + columns;
    rowBytes += bytes ? int64_t(bytes) + int64_t(n) * (3 + columns) : int64_t(n) * averageRow;
    rows += int64_t(n);
}

void SegmentBook::grow(sqlite3 *db, uint64_t generation, const std::string &target, uint64_t rows,
                       uint64_t bytes, bool inTable)
{
    extend(db, generation, target, rows, bytes, inTable, false);
}

void SegmentBook::fill(sqlite3 *db, uint64_t generation, const std::string &target)
{
    // Read afresh, the table's rows are counted as they are; any count
    // above zero makes the book look.
    {
        std::lock_guard<std::mutex> lock(mu_);
        entries_.erase(target);
    }
    extend(db, generation, target, 1, 0, true, true);
}

void SegmentBook::extend(sqlite3 *db, uint64_t generation, const std::string &target, uint64_t rows,
                         uint64_t bytes, bool inTable, bool building)
{
    if (rows == 0)
        return;
    Entry e;
    bool fresh = true;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(target);
        if (it != entries_.end() && it->second.generation == generation) {
            Entry &held = it->second;
            if (held.table.objectId == 0)
                return;
            if (bytes || held.averageRow || !inTable) {
                held.add(rows, bytes);
                if (held.fits())
                    return;
                e = held;
                fresh = false;
            }
        }
    }
    const size_t dot = target.find('.');
    if (dot == std::string::npos)
        return;
    const std::string owner = target.substr(0, dot), table = target.substr(dot + 1);
    if (fresh) {
        // A table read afresh counts the rows already in it.
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mu_);
            auto it = entries_.find(target);
            known = it != entries_.end() && it->second.generation == generation;
            if (known)
                e = it->second;
        }
        if (!known) {
            e = load(db, generation, owner, table);
            if (!inTable)
                e.add(rows, bytes);
        } else {
            e.averageRow = sampleRowBytes(db, owner, table);
            e.add(rows, bytes);
            // Read before its first rows: what they add to its indexes and
            // LOB segments is seen now that they are there.
            if (!e.partsMeasured && inTable) {
                e.measureParts(db);
                e.settle();
            }
        }
    }
    auto store = [&] {
        std::lock_guard<std::mutex> lock(mu_);
        entries_[target] = e;
    };
    if (e.table.objectId == 0 || e.fits()) {
        store();
        return;
    }
    Db d(db);
    try {
        std::shared_ptr<const Layout> where;
        auto extent = [&](const Segment &s, int64_t allocated) {
            // Oracle takes back the space of what the recycle bin holds in
            // the tablespace, the oldest first, before it grows a file of
            // it or finds it full: a table dropped and loaded again keeps
            // its files the size of one load. (Rows counted after their
            // statement, as INSERT ... SELECT's are, took their pages
            // already; the space taken back serves the next rows.)
            for (;;) {
                if (!where)
                    where = layout(db, generation);
                if (const int64_t size = takeExtent(d, s, allocated, *where, building, false))
                    return size;
                if (!purgeOldestDropped(d, s.tablespace))
                    return takeExtent(d, s, allocated, *where, building, true);
                where = layout(db, generation); // the schema changed: read afresh
                if (purged_)
                    purged_();
            }
        };
        // Partitions are counted again each time; an array insert's row
        // is not in the table yet and counts with the next.
        if ((!e.partsMeasured || e.partitioned) && e.rows > (inTable ? 0 : int64_t(rows)))
            e.measureParts(db);
        while (e.needed() > e.allocated)
            e.allocated += extent(e.table, e.allocated);
        for (Part &p : e.parts) {
            const int64_t n = p.segment.kind == Segment::Partition ? p.count : e.rows;
            while (p.needed(n) > p.allocated)
                p.allocated += extent(p.segment, p.allocated);
        }
        e.settle();
    } catch (...) {
        // The statement's failure undoes its rows and the extents it took:
        // the next one reads again.
        std::lock_guard<std::mutex> lock(mu_);
        entries_.erase(target);
        throw;
    }
    store();
}

void SegmentBook::know(sqlite3 *db, uint64_t generation, const std::string &target)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(target);
        if (it != entries_.end() && it->second.generation == generation)
            return;
    }
    const size_t dot = target.find('.');
    if (dot == std::string::npos)
        return;
    Entry e = load(db, generation, target.substr(0, dot), target.substr(dot + 1));
    std::lock_guard<std::mutex> lock(mu_);
    entries_[target] = std::move(e);
}

std::optional<OraError> SegmentBook::unableToExtend(sqlite3 *db, uint64_t generation, const std::string &target,
                                                    const std::string &lobColumn)
{
    const size_t dot = target.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::optional<Entry> held;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = entries_.find(target);
        if (it != entries_.end() && it->second.generation == generation)
            held = it->second;
    }
    const Entry e = held ? *held : load(db, generation, target.substr(0, dot), target.substr(dot + 1));
    if (e.table.objectId == 0)
        return std::nullopt;
    Db d(db);
    const Segment *segment = &e.table;
    int64_t allocated = e.allocated;
    if (!lobColumn.empty()) {
        // A LOB segment is keyed by its table and its column's number.
        auto column = d.rows("SELECT column_id FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 AND name = ?3",
                             {e.table.owner, e.table.name, lobColumn});
        const auto part = std::find_if(e.parts.begin(), e.parts.end(), [&](const Part &p) {
            return p.segment.kind == Segment::Lob && !column.empty() &&
                   p.segment.objectId == e.table.objectId * 1000 + parsedNumber(column[0][0]) * 2;
        });
        if (part == e.parts.end())
            return std::nullopt;
        segment = &part->segment;
        allocated = part->allocated;
    }
    const std::vector<std::string> rules = extentRules(d, segment->tablespace);
    const std::string by = " by " + std::to_string(nextExtentBytes(rules, *segment, allocated, extentNumber(d, *segment)) /
                                                   parsedNumber(rules[0])) +
                           " in tablespace " + segment->tablespace;
    return segment->kind == Segment::Lob ? oraError(1691, {segmentText(*segment) + by})
                                         : oraError(1653, {segmentText(*segment) + by});
}

void SegmentBook::remove(const std::string &target, uint64_t generation, uint64_t rows)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(target);
    if (it != entries_.end() && it->second.generation == generation) {
        Entry &e = it->second;
        e.rowBytes = std::max<int64_t>(0, e.rowBytes - int64_t(rows) * e.averageRow);
        e.rows = std::max<int64_t>(0, e.rows - int64_t(rows));
    }
}

void releaseSegmentSpace(sqlite3 *db, int64_t objectId)
{
    const std::string id = std::to_string(objectId);
    Db(db).rows("DELETE FROM \"vn$extents\" WHERE object_id = ?1 OR object_id BETWEEN ?1 * 1000 AND "
                "?1 * 1000 + 999 OR object_id IN (SELECT part_id FROM \"vn$partitions\" WHERE object_id "
                "= ?1) OR object_id IN (SELECT i.object_id FROM \"vn$objects\" i JOIN "
                "\"vn$objects\" t ON t.object_id = ?1 AND i.type = 'INDEX' AND i.table_name = t.name AND "
                "(i.owner = t.owner OR json_extract(i.attrs, '$.table_owner') = t.owner))",
                {id});
}

void chargeNewSegments(sqlite3 *db)
{
    Db d(db);
    auto mark = d.rows("SELECT value FROM \"vn$meta\" WHERE key = 'segment_mark'");
    const std::string after = mark.empty() ? "0" : mark[0][0];
    // Most DDL is by owners free of quotas: their new objects, and the
    // tables of new partitions, are found by object id alone.
    bool bound = false;
    for (auto &o : d.rows(
             "SELECT owner FROM \"vn$objects\" WHERE object_id > CAST(?1 AS INTEGER) UNION SELECT "
             "o.owner FROM \"vn$partitions\" p JOIN \"vn$objects\" o USING (object_id) WHERE "
             "p.part_id > CAST(?1 AS INTEGER)",
             {after}))
        bound = bound || !unlimitedOwner(d, o[0]);
    if (!bound)
        return;
    // A LOB segment is numbered after its table; partitions take object
    // ids of their own. Refused in the order the segments were made.
    for (auto &r : d.rows(
             "SELECT owner, tablespace_name, min(object_id) AS first FROM (" + segmentRows() +
                 ") WHERE segment_type <> 'ROLLBACK' AND CASE WHEN segment_type IN ('LOBSEGMENT', "
                 "'LOBINDEX') THEN object_id / 1000 ELSE object_id END > CAST(?1 AS INTEGER) GROUP "
                 "BY "
                 "owner, tablespace_name ORDER BY first",
             {after}))
        checkQuota(d, r[0], r[1]);
}

void chargeRebuiltSegment(sqlite3 *db, int64_t objectId)
{
    Db d(db);
    for (auto &r :
         d.rows("SELECT owner, tablespace_name FROM (" + segmentRows() + ") WHERE object_id = ?1",
                {std::to_string(objectId)}))
        checkQuota(d, r[0], r[1]);
}

void forgetDroppedSegments(sqlite3 *db)
{
    Db d(db);
    // A table's or index's extents go with it, a LOB segment's with its
    // table, a partition's with the partition.
    const std::string gone = "NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE o.object_id = \"vn$extents\".object_id "
                             "AND o.type IN ('TABLE', 'INDEX')) AND NOT EXISTS (SELECT 1 FROM \"vn$objects\" o WHERE "
                             "o.object_id = \"vn$extents\".object_id / 1000 AND o.type = 'TABLE') AND object_id NOT "
                             "IN (SELECT part_id FROM \"vn$partitions\")";
    if (!d.rows("SELECT 1 FROM \"vn$meta\" WHERE key = 'segments_unnoted'").empty()) {
        d.exec("DELETE FROM \"vn$extents\" WHERE " + gone +
               "; DELETE FROM \"vn$gone\"; DELETE FROM \"vn$meta\" WHERE key = 'segments_unnoted'");
        return;
    }
    // Only the extents of what went since the last DDL, so that a DDL
    // costs the same whatever the database holds: a key noted gone, and
    // the LOB segments of a table (its id times 1000 and up).
    if (d.rows("SELECT 1 FROM \"vn$gone\" LIMIT 1").empty())
        return;
    d.exec("DELETE FROM \"vn$extents\" WHERE rowid IN (SELECT e.rowid FROM \"vn$gone\" g CROSS JOIN \"vn$extents\" e "
           "ON e.object_id = g.object_id UNION ALL SELECT e.rowid FROM \"vn$gone\" g CROSS JOIN \"vn$extents\" e ON "
           "e.object_id BETWEEN g.object_id * 1000 AND g.object_id * 1000 + 999) AND " + gone +
           "; DELETE FROM \"vn$gone\"");
}

} // namespace vnsim
