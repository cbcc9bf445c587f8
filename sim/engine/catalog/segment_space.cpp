// Segment growth: extents taken as rows arrive, files that grow or refuse,
// and the owner's quota on the tablespace (see segment_space.h).
#include "engine/catalog/segment_space.h"
#include "engine/catalog/ddl_storage.h"

#include "engine/engine.h"
#include "engine/instance/instance.h"
#include "engine/sql/sql.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vnsim
{

namespace
{

const int64_t kFileHeader = 65536; // as the tablespace DDL reserves it

int64_t num(const std::string &s)
{
    return std::atoll(s.c_str());
}

int64_t roundUp(int64_t n, int64_t unit)
{
    return unit > 0 ? (n + unit - 1) / unit * unit : n;
}

// The table's rows as they are: how many, and the bytes of an average one
// (its values as stored plus a row header and a length byte per column), from
// a sample of its newest rows.
std::pair<int64_t, int64_t> measureRows(sqlite3 *db, const std::string &owner,
                                        const std::string &table)
{
    Db d(db);
    const std::string name = quoteIdent(storeName(owner, table));
    int64_t count = num(d.rows("SELECT count(*) FROM " + name)[0][0]);
    if (count == 0)
        return {0, 0};
    int64_t sampled = 0, bytes = 0;
    d.query("SELECT * FROM " + name + " ORDER BY rowid DESC LIMIT 32", {}, [&](sqlite3_stmt *st) {
        const int n = sqlite3_column_count(st);
        bytes += 3;
        for (int c = 0; c < n; ++c)
            bytes += 1 + sqlite3_column_bytes(st, c);
        ++sampled;
    });
    return {count, sampled ? (bytes + sampled - 1) / sampled : 0};
}

[[noreturn]] void refuse(int code, const std::string &text)
{
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", code);
    throw OraError(code, head + text);
}

// Whether the owner may take space anywhere without a quota: UNLIMITED
// TABLESPACE held directly, or through DBA or RESOURCE, which grant it to
// their grantee with themselves.
bool unlimitedOwner(Db &d, const std::string &owner)
{
    if (owner == "SYS" || owner == "SYSTEM")
        return true;
    std::vector<std::string> todo = {owner};
    std::set<std::string> seen;
    while (!todo.empty()) {
        std::string g = todo.back();
        todo.pop_back();
        if (!seen.insert(g).second)
            continue;
        for (auto &r : d.rows("SELECT privilege FROM \"vn$grants\" WHERE grantee = ?1", {g})) {
            if (r[0] == "UNLIMITED TABLESPACE" || r[0] == "DBA" || r[0] == "RESOURCE")
                return true;
            todo.push_back(r[0]);
        }
    }
    return false;
}

// One more extent for the segment `objectId` of `owner`.`table`, by the
// rules of its tablespace; returns its bytes. `firstBytes`: the bytes of the
// first extents whose segment header lies in each file.
int64_t takeExtent(Db &d, int64_t objectId, const std::string &owner, const std::string &table,
                   int64_t allocated, const std::unordered_map<std::string, int64_t> &firstBytes)
{
    auto seg = d.rows(
        "SELECT coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS'), json_extract(o.attrs, "
        "'$.next'), json_extract(o.attrs, '$.pctincrease'), coalesce(json_extract(o.attrs, "
        "'$.maxextents'), 2147483645), (SELECT count(*) FROM \"vn$extents\" e WHERE e.object_id = "
        "o.object_id) FROM \"vn$objects\" o WHERE o.object_id = ?1",
        {std::to_string(objectId)});
    const std::string ts = seg[0][0];
    auto t = d.rows("SELECT block_size, extent_management, allocation_type, next_extent, "
                    "pct_increase, coalesce(min_extlen, 0), status FROM \"vn$tablespaces\" WHERE "
                    "name = ?1",
                    {ts});
    if (t.empty())
        throw oraError(959, {ts});
    const int64_t block = num(t[0][0]);
    const int64_t extents = 1 + num(seg[0][4]);
    // MAXEXTENTS binds only where the segment's own extent sizes count.
    if (t[0][2] == "USER" && extents >= num(seg[0][3]))
        refuse(1631, "max # extents (" + seg[0][3] + ") reached in table " + owner + "." + table);
    int64_t size;
    if (t[0][2] == "UNIFORM") {
        size = num(t[0][3]);
    } else if (t[0][1] == "LOCAL") {
        // System allocation: small extents while the segment is small.
        size = allocated < (int64_t(1) << 20)   ? 65536
               : allocated < (int64_t(64) << 20) ? int64_t(1) << 20
               : allocated < (int64_t(1) << 30)  ? int64_t(8) << 20
                                                 : int64_t(64) << 20;
    } else {
        // NEXT, each later extent PCTINCREASE larger than the one before.
        double next = double(num(seg[0][1].empty() ? t[0][3] : seg[0][1]));
        double pct = double(num(seg[0][2].empty() ? t[0][4] : seg[0][2]));
        // Past five blocks an extent is a whole number of five blocks, and
        // never below the tablespace's MINIMUM EXTENT unit.
        size = int64_t(std::ceil(next * std::pow(1 + pct / 100, double(extents - 1))));
        size = roundUp(size, size > 5 * block ? 5 * block : block);
        size = roundUp(size, std::max<int64_t>(num(t[0][5]), block));
    }
    size = roundUp(std::max<int64_t>(size, block), block);
    if (t[0][6] != "ONLINE")
        refuse(t[0][6] == "OFFLINE" ? 1542 : 1647,
               "tablespace '" + ts + "' is " +
                   (t[0][6] == "OFFLINE" ? "offline" : "read-only") + ", cannot allocate space in it");
    if (!unlimitedOwner(d, owner)) {
        auto q = d.rows("SELECT max_bytes FROM \"vn$quotas\" WHERE username = ?1 AND "
                        "tablespace_name = ?2",
                        {owner, ts});
        if (q.empty())
            refuse(1950, "no privileges on tablespace '" + ts + "'");
        if (num(q[0][0]) >= 0) {
            auto used = d.rows("SELECT coalesce(sum(bytes), 0) FROM (" + extentRows() +
                                   ") WHERE owner = ?1 AND tablespace_name = ?2",
                               {owner, ts});
            if (num(used[0][0]) + size > num(q[0][0]))
                refuse(1536, "space quota exceeded for tablespace '" + ts + "'");
        }
    }
    // The first file with room, else the first that may grow enough. A
    // file holds the first extents of the segments headed there and the
    // extents taken later.
    auto files = d.rows(
        "SELECT f.file_id, f.bytes, f.autoextensible, f.maxbytes, f.increment_by, coalesce((SELECT "
        "sum(e.bytes) FROM \"vn$extents\" e JOIN \"vn$objects\" o ON o.object_id = e.object_id AND "
        "o.type = 'TABLE' WHERE e.file_id = f.file_id), 0) FROM \"vn$datafiles\" f WHERE "
        "f.tablespace_name = ?1 AND f.temp = 0 AND coalesce(f.online_status, 'ONLINE') IN "
        "('ONLINE', 'SYSTEM') ORDER BY f.file_id",
        {ts});
    for (auto &f : files) {
        auto first = firstBytes.find(f[0]);
        if (first != firstBytes.end())
            f[5] = std::to_string(num(f[5]) + first->second);
    }
    std::string fileId;
    int64_t used = 0;
    for (const auto &f : files)
        if (num(f[1]) - kFileHeader - num(f[5]) >= size) {
            fileId = f[0];
            used = num(f[5]);
            break;
        }
    for (size_t i = 0; fileId.empty() && i < files.size(); ++i) {
        const auto &f = files[i];
        if (f[2] != "YES")
            continue;
        const int64_t bytes = num(f[1]), short_ = size - (bytes - kFileHeader - num(f[5]));
        const int64_t step = std::max<int64_t>(1, num(f[4])) * block;
        const int64_t grown = std::min(bytes + roundUp(short_, step), num(f[3]));
        if (grown - kFileHeader - num(f[5]) < size)
            continue;
        d.rows("UPDATE \"vn$datafiles\" SET bytes = ?2 WHERE file_id = ?1",
               {f[0], std::to_string(grown)});
        fileId = f[0];
        used = num(f[5]);
    }
    if (fileId.empty())
        refuse(1653, "unable to extend table " + owner + "." + table + " by " +
                         std::to_string(size / block) + " in tablespace " + ts);
    d.rows("INSERT INTO \"vn$extents\" VALUES (?1, ?2, ?3, ?4, ?5)",
           {std::to_string(objectId), std::to_string(extents), fileId,
            std::to_string(kFileHeader / block + 1 + used / block), std::to_string(size)});
    return size;
}

} // namespace

void ensureSegmentSpaceSchema(sqlite3 *db)
{
    Db(db).exec("CREATE TABLE IF NOT EXISTS \"vn$extents\"(object_id INTEGER, extent_id INTEGER, "
                "file_id INTEGER, block_id INTEGER, bytes INTEGER, PRIMARY KEY(object_id, "
                "extent_id))");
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
           ") s) UNION ALL SELECT o.owner, o.name, NULL, 'TABLE', coalesce(json_extract(o.attrs, "
           "'$.tablespace'), 'USERS'), e.extent_id, e.file_id, e.block_id, e.bytes, e.object_id "
           "FROM \"vn$extents\" e JOIN \"vn$objects\" o ON o.object_id = e.object_id AND o.type = "
           "'TABLE'";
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
        "count(*) FROM \"vn$columns\" c WHERE c.owner = o.owner AND c.table_name = o.name) FROM "
        "\"vn$objects\" o JOIN \"vn$tablespaces\" t ON t.name = coalesce(json_extract(o.attrs, "
        "'$.tablespace'), 'USERS') WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'TABLE' AND "
        "coalesce(json_extract(o.attrs, '$.temporary'), 'N') <> 'Y' AND json_extract(o.attrs, "
        "'$.cluster') IS NULL AND coalesce(json_extract(o.attrs, '$.iot_type'), '') <> 'IOT' AND "
        "t.contents = 'PERMANENT' AND o.object_id NOT IN (SELECT object_id FROM \"vn$partobjs\")",
        {owner, table});
    if (r.empty())
        return e;
    e.objectId = num(r[0][0]);
    e.block = std::max<int64_t>(2048, num(r[0][2]));
    // Automatic segment space management keeps bitmap blocks besides the
    // segment header.
    e.headerBlocks = r[0][3] == "AUTO" ? 3 : 1;
    // What a block holds of rows: less its header and the PCTFREE reserve.
    e.capacity = std::max<int64_t>(1, (e.block - 90) * (100 - std::min<int64_t>(num(r[0][4]), 99)) / 100);
    e.allocated = num(r[0][1]) + num(r[0][5]);
    e.columns = num(r[0][6]);
    auto [count, average] = measureRows(db, owner, table);
    e.rowBytes = count * average;
    e.averageRow = average;
    return e;
}

std::unordered_map<std::string, int64_t> SegmentBook::firstExtentBytes(Db &d, uint64_t generation)
{
    // Where the first extents lie changes only with DDL; reading it means
    // listing every segment of the database, too slow for each extent.
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (firstGeneration_ == generation)
            return firstBytes_;
    }
    std::unordered_map<std::string, int64_t> first;
    for (auto &r : d.rows("SELECT file_id, sum(bytes) FROM (" + extentRows() + ") WHERE extent_id = 0 GROUP BY file_id"))
        first[r[0]] = num(r[1]);
    std::lock_guard<std::mutex> lock(mu_);
    firstBytes_ = first;
    firstGeneration_ = generation;
    return first;
}

int64_t SegmentBook::Entry::needed() const
{
    return (headerBlocks + (rowBytes + capacity - 1) / capacity) * block;
}

void SegmentBook::Entry::add(uint64_t rows, uint64_t bytes)
{
    // Known bytes get the row header and a length byte per column; unknown
    // ones are as large as the row seen last.
    if (bytes)
        averageRow = int64_t(bytes / rows) + 3 + columns;
    rowBytes += bytes ? int64_t(bytes) + int64_t(rows) * (3 + columns) : int64_t(rows) * averageRow;
}

void SegmentBook::grow(sqlite3 *db, uint64_t generation, const std::string &target, uint64_t rows,
                       uint64_t bytes, bool inTable)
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
            if (held.objectId == 0)
                return;
            if (bytes || held.averageRow || !inTable) {
                held.add(rows, bytes);
                if (held.needed() <= held.allocated)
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
            e.averageRow = measureRows(db, owner, table).second;
            e.add(rows, bytes);
        }
    }
    auto store = [&] {
        std::lock_guard<std::mutex> lock(mu_);
        entries_[target] = e;
    };
    if (e.objectId == 0 || e.needed() <= e.allocated) {
        store();
        return;
    }
    Db d(db);
    try {
        const std::unordered_map<std::string, int64_t> first = firstExtentBytes(d, generation);
        while (e.needed() > e.allocated)
            e.allocated += takeExtent(d, e.objectId, owner, table, e.allocated, first);
    } catch (...) {
        // The statement's failure undoes its rows and the extents it took:
        // the next one reads again.
        std::lock_guard<std::mutex> lock(mu_);
        entries_.erase(target);
        throw;
    }
    store();
}

void SegmentBook::remove(const std::string &target, uint64_t generation, uint64_t rows)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = entries_.find(target);
    if (it != entries_.end() && it->second.generation == generation)
        it->second.rowBytes = std::max<int64_t>(0, it->second.rowBytes - int64_t(rows) * it->second.averageRow);
}

void releaseSegmentSpace(sqlite3 *db, int64_t objectId)
{
    Db(db).rows("DELETE FROM \"vn$extents\" WHERE object_id = ?1", {std::to_string(objectId)});
}

} // namespace vnsim
