// Optimizer statistics computed from the rows: ANALYZE, DBMS_STATS and the
// session-private INDEX_STATS view.
//
// The physical figures follow a simple model of Oracle's storage: rows take
// their Oracle byte length (a 3-byte header, a length byte per column,
// trailing NULLs free) plus a 2-byte slot, blocks keep PCTFREE free, index
// entries hold the key, a 6-byte rowid and a 2-byte header. Rows sit in
// blocks in the order they were inserted, which gives the clustering factor.
#include "engine/catalog/indexing.h"
#include "engine/catalog/partitions.h"

#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

namespace vnsim
{

namespace
{

constexpr int64_t kBlockHeader = 100; // block overhead the model keeps back

// Oracle's internal NUMBER bytes: a base-100 exponent byte and the
// base-100 digits, as LOW_VALUE and HIGH_VALUE show them.
std::string numberBytes(const Decimal &n)
{
    // Zero is a single byte. For other values the digit string is padded so that it splits into
    // base-100 pairs: an odd exponent gets a leading "0" and moves up by one, and an odd count of
    // digits gets a trailing "0". For example, digits "123" with exponent 3 become "0123" with
    // exponent 4, so e100 is 2 and the pairs are 01 and 23.
    if (n.isZero())
        return std::string(1, char(0x80));
    std::string digits = n.digits();
    int exp = n.exponent();
    if (exp % 2 != 0) {
        digits = "0" + digits;
        exp += 1;
    }
    if (digits.size() % 2)
        digits += "0";
    int e100 = exp / 2;
    std::string out;
    // Positives add the base-100 exponent to 0xC0 and store each pair plus one. For example, the
    // pairs 01 and 23 become bytes 2 and 24. Negatives subtract the exponent from 0x3F and store
    // 101 minus each pair.
    out += char(n.isNegative() ? 0x3F - e100 : 0xC0 + e100);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int d = (digits[i] - '0') * 10 + (digits[i + 1] - '0');
        out += char(n.isNegative() ? 101 - d : d + 1);
    }
    // A negative value gets one extra byte of 102 only while it is shorter than 21 bytes.
    if (n.isNegative() && out.size() < 21)
        out += char(102);
    return out;
}

// The value as Oracle stores it in a row.
std::string storedBytes(const V &v)
{
    // The encoded length of this result is what row lengths, key lengths and column lengths count.
    // The first 32 bytes also feed LOW_VALUE and HIGH_VALUE.
    switch (v.kind) {
    case ValueKind::Number:
        return numberBytes(v.num);
    case ValueKind::Date:
    case ValueKind::Timestamp: {
        const Date &d = v.date;
        std::string out;
        // Seven bytes: century and year of century each plus 100, month and day as they are, and
        // hour, minute and second each plus 1.
        for (int b : {d.year / 100 + 100, d.year % 100 + 100, d.month, d.day, d.hour + 1,
                      d.minute + 1, d.second + 1})
            out += char(b);
        // A timestamp adds the nanoseconds as four bytes, most significant first.
        if (v.kind == ValueKind::Timestamp)
            for (int shift : {24, 16, 8, 0})
                out += char((d.nanos >> shift) & 0xFF);
        return out;
    }
    // Any other kind counts the bytes of its string form.
    default:
        return v.str;
    }
}

// Quotes the SQLite table that stores owner.name, for splicing into generated SQL.
std::string q(const std::string &owner, const std::string &name)
{
    return quoteIdent(storeName(owner, name));
}

// Reads one JSON attribute of a catalogue object as an integer. A missing object or a NULL
// attribute gives `fallback`, and the text is read with atoll.
int64_t attrInt(Db &d, const std::string &owner, const std::string &name, const std::string &type,
                const std::string &key, int64_t fallback)
{
    auto r = d.rows("SELECT json_extract(attrs, '$." + key +
                        "') FROM \"vn$objects\" WHERE owner = ?1 AND "
                        "name = ?2 AND type = ?3",
                    {owner, name, type});
    return r.empty() || r[0][0].empty() ? fallback : std::atoll(r[0][0].c_str());
}

// Takes the block size of the object's tablespace. The tablespace comes from the `tablespace`
// attribute, or is USERS when that is absent. When no row matches, the size is 8192.
int64_t blockSize(Db &d, const std::string &owner, const std::string &name, const std::string &type)
{
    auto r =
        d.rows("SELECT t.block_size FROM \"vn$objects\" o JOIN \"vn$tablespaces\" t ON t.name = "
               "coalesce(json_extract(o.attrs, '$.tablespace'), 'USERS') WHERE o.owner = ?1 AND "
               "o.name = ?2 "
               "AND o.type = ?3",
               {owner, name, type});
    return r.empty() || r[0][0].empty() ? 8192 : std::atoll(r[0][0].c_str());
}

// Writes each figure as a JSON number and always sets last_analyzed (bound as ?3) in the same
// UPDATE. Only owner, name and the timestamp are bound; the keys and the type are spliced into the
// SQL text.
void setAttrs(Db &d, const std::string &owner, const std::string &name, const std::string &type,
              const std::vector<std::pair<std::string, int64_t>> &numbers,
              const std::string &analyzed)
{
    std::string set = "json_set(coalesce(attrs, '{}')";
    for (const auto &[k, v] : numbers)
        set += ", '$." + k + "', " + std::to_string(v);
    set += ", '$.last_analyzed', ?3)";
    d.rows("UPDATE \"vn$objects\" SET attrs = " + set +
               " WHERE owner = ?1 AND name = ?2 AND type = '" + type + "'",
           {owner, name, analyzed});
}

// Removes the listed keys and last_analyzed in one json_remove, so deleted statistics leave no
// analysis time behind.
void removeAttrs(Db &d, const std::string &owner, const std::string &name, const std::string &type,
                 const std::vector<const char *> &keys)
{
    std::string rm = "json_remove(coalesce(attrs, '{}')";
    for (const char *k : keys)
        rm += std::string(", '$.") + k + "'";
    d.rows("UPDATE \"vn$objects\" SET attrs = " + rm +
               ", '$.last_analyzed') WHERE owner = ?1 AND name = ?2 AND "
               "type = '" +
               type + "'",
           {owner, name});
}

// The keys deleteTableStats clears. They match the keys gatherTableStats writes.
const std::vector<const char *> kTableKeys = {
    "num_rows", "blocks", "empty_blocks", "avg_space", "chain_cnt", "avg_row_len", "sample_size", "global_stats",
    "user_stats"};
// The keys deleteIndexStats clears. They match the keys storeIndexStats writes.
const std::vector<const char *> kIndexKeys = {"blevel",
                                              "leaf_blocks",
                                              "distinct_keys",
                                              "avg_leaf_blocks_per_key",
                                              "avg_data_blocks_per_key",
                                              "clustering_factor",
                                              "num_rows",
                                              "sample_size",
                                              "global_stats",
                                              "user_stats"};

// The rows of a table with their Oracle lengths.
struct TableScan {
    // Rows read, and the sum of their modelled Oracle lengths.
    int64_t rows = 0;
    int64_t totalLength = 0;
    // Rows that fit in one block; this is at least 1 even for very long rows.
    int64_t rowsPerBlock = 1;
    int64_t blocks = 0;
    int64_t avgRowLen = 0;
    int64_t blockSize = 8192;
    // Maps each vn$rid to the modelled block number of its row, for the clustering factor.
    std::map<int64_t, int64_t> blockOfRid;
};

struct ColumnFigures {
    std::string name;
    // nonNull counts the non-NULL values. length adds each value's stored bytes plus one length
    // byte.
    int64_t nonNull = 0, length = 0;
    // Holds every distinct encoding, so memory grows with the number of distinct values in the
    // column.
    std::set<std::string> distinct;
    std::string low, high; // SQLite encodings (their order is the values')
    V lowV, highV;
};

// A percentage wins over a row count. It is rounded and capped at the row count, so 1000 rows at
// 15 percent give 150. A negative sampleRows with no percentage means every row.
int64_t sampleOf(int64_t rows, const StatsRequest &r)
{
    if (r.samplePercent > 0)
        return std::min<int64_t>(rows,
                                 int64_t(std::llround(double(rows) * r.samplePercent / 100.0)));
    if (r.sampleRows >= 0)
        return std::min(rows, r.sampleRows);
    return rows;
}

// Takes the column as blob bytes. SQLite hands back text and numbers in their text form this way.
// A NULL or zero-length value gives an empty string.
std::string rawBytes(sqlite3_stmt *st, int c)
{
    const void *p = sqlite3_column_blob(st, c);
    return p ? std::string(static_cast<const char *>(p), size_t(sqlite3_column_bytes(st, c)))
             : std::string();
}

// Reads every row in vn$rid order and fills the length model. When `figures` is given, it also
// builds per-column figures in the order of column_id.
TableScan scanTable(sqlite3 *db, const std::string &owner, const std::string &table,
                    std::vector<ColumnFigures> *figures)
{
    Db d(db);
    TableScan s;
    std::vector<std::string> cols;
    for (auto &r : d.rows("SELECT name FROM \"vn$columns\" WHERE owner = ?1 AND table_name = ?2 "
                          "ORDER BY column_id",
                          {owner, table}))
        cols.push_back(r[0]);
    if (figures) {
        figures->clear();
        for (const std::string &c : cols)
            figures->push_back({c, 0, 0, {}, {}, {}, {}, {}});
    }
    std::string sql = "SELECT \"vn$rid\"";
    for (const std::string &c : cols)
        sql += ", " + quoteIdent(c);
    sql += " FROM " + q(owner, table) + " ORDER BY \"vn$rid\"";
    std::vector<int64_t> rids;
    d.query(sql, {}, [&](sqlite3_stmt *st) {
        // Starts from the 3-byte row header. NULLs are held back in `trailing` and only charged
        // when a later non-NULL value follows, so trailing NULLs cost nothing. For example, (NULL,
        // "AB", NULL) gives 3 + 1 + 1 + 2 = 7.
        int64_t len = 3, trailing = 0;
        for (size_t i = 0; i < cols.size(); ++i) {
            int c = int(i + 1);
            if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                ++trailing;
                continue;
            }
            V v = columnV(st, c);
            int64_t n = int64_t(storedBytes(v).size());
            // Each value takes one length byte, plus 2 more when it is over 250 bytes, plus its
            // stored bytes.
            len += trailing + 1 + (n > 250 ? 2 : 0) + n;
            trailing = 0;
            if (figures) {
                ColumnFigures &f = (*figures)[i];
                std::string key = rawBytes(st, c);
                // An empty blob form falls back to the text form of the value.
                if (key.empty())
                    key = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                ++f.nonNull;
                f.length += n + 1;
                f.distinct.insert(key);
                // Low and high are kept by byte order of the SQLite encoding. The first non-NULL
                // value sets both.
                if (f.nonNull == 1 || key < f.low) {
                    f.low = key;
                    f.lowV = v;
                }
                if (f.nonNull == 1 || key > f.high) {
                    f.high = key;
                    f.highV = v;
                }
            }
        }
        ++s.rows;
        s.totalLength += len;
        // Collects the rids in scan order, so a row's block follows from its position.
        rids.push_back(sqlite3_column_int64(st, 0));
    });
    s.blockSize = blockSize(d, owner, table, "TABLE");
    int64_t pctFree = attrInt(d, owner, table, "TABLE", "pct_free", 10);
    // The average row length is rounded to nearest. For example, a total of 250 over 4 rows gives
    // (250 + 2) / 4 = 63.
    s.avgRowLen = s.rows ? (s.totalLength + s.rows / 2) / s.rows : 0;
    // With 8192-byte blocks and PCTFREE 10 this is (8192 - 100) * 90 / 100 = 7282 bytes. A 63-byte
    // row plus its 2-byte slot then gives 112 rows a block.
    int64_t usable = (s.blockSize - kBlockHeader) * (100 - pctFree) / 100;
    s.rowsPerBlock = std::max<int64_t>(1, usable / std::max<int64_t>(1, s.avgRowLen + 2));
    // Blocks are the rows over rows-per-block, rounded up. No rows gives 0 blocks.
    s.blocks = (s.rows + s.rowsPerBlock - 1) / s.rowsPerBlock;
    for (size_t i = 0; i < rids.size(); ++i)
        s.blockOfRid[rids[i]] = int64_t(i) / s.rowsPerBlock;
    return s;
}

// The keys of an index in SQLite form, in key order.
std::vector<std::string> indexKeys(Db &d, const std::string &owner, const std::string &index)
{
    // Takes key columns only (x.key = 1) in key order. A column key (cid >= 0) is quoted by name.
    // An expression key takes its SQL from vn$idxexprs at position seqno + 1.
    std::vector<std::string> keys;
    for (auto &r : d.rows("SELECT x.cid, x.name, e.key_sql FROM \"vn$objects\" o, "
                          "pragma_index_xinfo(vn_store_name(o.owner, "
                          "o.name)) x LEFT JOIN \"vn$idxexprs\" e ON e.object_id = o.object_id "
                          "AND e.position = "
                          "x.seqno + 1 WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'INDEX' AND "
                          "x.key = 1 ORDER "
                          "BY x.seqno",
                          {owner, index}))
        keys.push_back(std::atoi(r[0].c_str()) >= 0 ? quoteIdent(r[1]) : r[2]);
    return keys;
}

struct IndexFigures {
    int64_t entries = 0, distinct = 0, keyLength = 0, leafBlocks = 0, blevel = 0, branchBlocks = 0;
    int64_t clustering = 0, mostRepeated = 0, usable = 0, perLeaf = 1, fanout = 2, blockSize = 8192;
};

// rows: a condition over the table's columns that picks the rows of one
// index partition (empty: every row).
IndexFigures scanIndex(sqlite3 *db, const std::string &owner, const std::string &index,
                       std::string &table, const std::string &rows = {})
{
    // Walks the index's entries in key order, then rid order, to count entries, distinct keys, the
    // longest run of one key and the clustering factor, and derives leaf and branch blocks from
    // the average entry size.
    Db d(db);
    IndexFigures f;
    auto t = d.rows("SELECT table_name, coalesce(json_extract(attrs, '$.bitmap'), 'N'), " + indexTableOwnerSql() +
                        " FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'INDEX'",
                    {owner, index});
    // An unknown index raises ORA-01418.
    if (t.empty())
        throw oraError(1418);
    table = t[0][0];
    bool bitmap = t[0][1] == "Y";
    const std::string tableOwner = t[0][2];
    // The table is scanned only for its rid-to-block map; the clustering factor needs it.
    TableScan scan = scanTable(db, tableOwner, table, nullptr);
    std::vector<std::string> keys = indexKeys(d, owner, index);
    // An index with no key columns yields all-zero figures.
    if (keys.empty())
        return f;
    std::string list, allNull;
    for (const std::string &k : keys) {
        list += (list.empty() ? "" : ", ") + k;
        allNull += (allNull.empty() ? "" : " AND ") + k + " IS NULL";
    }
    // B-tree indexes leave out rows whose key is NULL throughout; bitmap
    // indexes keep them.
    std::string where = bitmap ? "" : "NOT (" + allNull + ")";
    if (!rows.empty())
        where += (where.empty() ? "" : " AND ") + rows;
    // Ordering by the full key and then vn$rid keeps equal keys next to each other, so a change of
    // key marks a new distinct value.
    std::string sql = "SELECT \"vn$rid\", " + list + " FROM " + q(tableOwner, table) +
                      (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + list + ", \"vn$rid\"";
    std::string previousKey;
    int64_t previousBlock = -1, run = 0;
    d.query(sql, {}, [&](sqlite3_stmt *st) {
        std::string key;
        int64_t len = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            int c = int(i + 1);
            std::string raw = rawBytes(st, c);
            // Text whose blob form is empty takes its text form. A NULL column stays empty.
            if (raw.empty() && sqlite3_column_type(st, c) == SQLITE_TEXT)
                raw = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            // Each column is prefixed with its length so that the joined key is unambiguous:
            // ("A","BC") gives "1:A2:BC" and ("AB","C") gives "2:AB1:C".
            key += std::to_string(raw.size()) + ":" + raw;
            // The key length is one length byte per column plus the stored bytes of non-NULL
            // values.
            len += 1 + (sqlite3_column_type(st, c) == SQLITE_NULL
                            ? 0
                            : int64_t(storedBytes(columnV(st, c)).size()));
        }
        if (f.entries == 0 || key != previousKey) {
            ++f.distinct;
            run = 0;
        }
        // `run` counts the entries of the current key, so mostRepeated ends as the longest run.
        f.mostRepeated = std::max(f.mostRepeated, ++run);
        previousKey = key;
        ++f.entries;
        f.keyLength += len;
        // The clustering factor counts each time the next entry's row lies in a different block
        // from the previous entry's. Rows of one key that share a block count once.
        int64_t block = scan.blockOfRid[sqlite3_column_int64(st, 0)];
        if (block != previousBlock)
            ++f.clustering;
        previousBlock = block;
    });
    f.blockSize = blockSize(d, owner, index, "INDEX");
    int64_t pctFree = attrInt(d, owner, index, "INDEX", "pct_free", 10);
    f.usable = (f.blockSize - kBlockHeader) * (100 - pctFree) / 100;
    // An entry is the average key length plus 8 (the rowid and entry header). With no entries it
    // is 8.
    int64_t entryLen = f.entries ? f.keyLength / f.entries + 8 : 8;
    f.perLeaf = std::max<int64_t>(1, f.usable / entryLen);
    f.leafBlocks = (f.entries + f.perLeaf - 1) / f.perLeaf;
    // Branch fanout uses the whole block less the header, with no PCTFREE, and 4 bytes over the
    // entry. It is at least 2.
    f.fanout = std::max<int64_t>(2, (f.blockSize - kBlockHeader) / (entryLen + 4));
    // Each pass up adds a level and the blocks of that level. For example, 250 leaves with fanout
    // 100 give 3 branch blocks, then 1, so blevel is 2 and branchBlocks is 4. One leaf or none
    // leaves blevel at 0.
    for (int64_t level = f.leafBlocks; level > 1; level = (level + f.fanout - 1) / f.fanout) {
        ++f.blevel;
        f.branchBlocks += (level + f.fanout - 1) / f.fanout;
    }
    return f;
}

// global: DBMS_STATS gathered them (ANALYZE's are not global statistics).
void storeIndexStats(Db &d, const std::string &owner, const std::string &index,
                     const IndexFigures &f, int64_t sample, bool global)
{
    // Blocks per distinct key, rounded to nearest and at least 1; for example, 10 leaves over 4
    // keys give 3. With no distinct keys the result is 0.
    auto perKey = [&](int64_t blocks) {
        return f.distinct ? std::max<int64_t>(1, (blocks + f.distinct / 2) / f.distinct) : 0;
    };
    setAttrs(d, owner, index, "INDEX",
             {{"blevel", f.blevel},
              {"leaf_blocks", f.leafBlocks},
              {"distinct_keys", f.distinct},
              {"avg_leaf_blocks_per_key", perKey(f.leafBlocks)},
              {"avg_data_blocks_per_key", perKey(f.clustering)},
              {"clustering_factor", f.clustering},
              {"num_rows", f.entries},
              {"sample_size", sample},
              {"global_stats", global ? 1 : 0},
              {"user_stats", 0}},
             catalogNow());
}

// INDEX_STATS rows by (instance, SID). Never destroyed: a session may end
// from a static destructor or an atexit handler of the program.
std::mutex gIndexStatsMutex;
// Each session keeps only the row of its last VALIDATE; a new one replaces it whole.
auto &gIndexStats = *new std::map<std::pair<const InstanceImpl *, int>,
                                  std::vector<std::pair<std::string, std::string>>>;

} // namespace

// DBMS_STATS marks the figures global, ANALYZE does not. The sample is taken from the index's
// entries.
void gatherIndexStats(sqlite3 *db, const std::string &owner, const std::string &index,
                      const StatsRequest &r)
{
    Db d(db);
    std::string table;
    IndexFigures f = scanIndex(db, owner, index, table);
    storeIndexStats(d, owner, index, f, sampleOf(f.entries, r), !r.analyze);
}

void gatherTableStats(sqlite3 *db, const std::string &owner, const std::string &table,
                      const StatsRequest &r)
{
    Db d(db);
    std::vector<ColumnFigures> figures;
    TableScan s = scanTable(db, owner, table, &figures);
    int64_t sample = sampleOf(s.rows, r);
    std::string analyzed = catalogNow();
    // Allocated blocks are the table's blocks plus one header block, rounded up to a multiple of
    // 8, and never fewer than INITIAL over the block size. For example, 20 blocks give (21 + 7) /
    // 8 * 8 = 24, against 65536 / 8192 = 8.
    int64_t allocated =
        std::max<int64_t>(attrInt(d, owner, table, "TABLE", "initial", 65536) / s.blockSize,
                          (s.blocks + 1 + 7) / 8 * 8);
    // ANALYZE reports allocated less used less the header block, so 24 - 20 - 1 = 3. DBMS_STATS
    // reports 0.
    int64_t emptyBlocks = r.analyze ? allocated - s.blocks - 1 : 0;
    // The average free bytes per used block, after the rows' lengths and their 2-byte slots. This
    // is 0 for DBMS_STATS or an empty table.
    int64_t avgSpace = r.analyze && s.blocks
                           ? std::max<int64_t>(0, ((s.blockSize - kBlockHeader) * s.blocks -
                                                   s.totalLength - 2 * s.rows) /
                                                      s.blocks)
                           : 0;
    setAttrs(d, owner, table, "TABLE",
             {{"num_rows", s.rows},
              {"blocks", s.blocks},
              {"empty_blocks", emptyBlocks},
              {"avg_space", avgSpace},
              {"chain_cnt", 0},
              {"avg_row_len", s.avgRowLen},
              {"sample_size", sample},
              {"global_stats", r.analyze ? 0 : 1},
              {"user_stats", 0}},
             analyzed);
    if (r.columns) {
        // Column statistics are replaced whole: the old rows go before every column is written
        // again.
        d.rows("DELETE FROM \"vn$colstats\" WHERE owner = ?1 AND table_name = ?2", {owner, table});
        for (const ColumnFigures &f : figures) {
            int64_t distinct = int64_t(f.distinct.size());
            // The density is 1 / NDV as an exact decimal, and "0" when the column has no values.
            std::string density =
                distinct ? (Decimal::fromInt(1) / Decimal::fromInt(distinct)).toString()
                         : std::string("0");
            // LOW_VALUE and HIGH_VALUE are the hex of at most the first 32 stored bytes.
            auto value = [](const V &v) { return hexOf(storedBytes(v).substr(0, 32)); };
            // Values are bound by position, so they follow the column order of vn$colstats. The
            // bucket count is 1 when the column has any value and 0 when all are NULL. avg_col_len
            // is rounded over all rows, NULLs included.
            d.rows("INSERT INTO \"vn$colstats\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                   "?11, ?12)",
                   {owner, table, f.name, std::to_string(distinct), f.nonNull ? value(f.lowV) : "",
                    f.nonNull ? value(f.highV) : "", density, std::to_string(s.rows - f.nonNull),
                    std::to_string(f.nonNull ? 1 : 0), analyzed, std::to_string(sample),
                    std::to_string(s.rows ? (f.length + s.rows / 2) / s.rows : 0)});
        }
    }
    // Each index of the table is gathered with the same request, so its sample and global flag
    // follow the table's.
    if (r.indexes)
        for (auto &i : d.rows(
                 "SELECT owner, name FROM \"vn$objects\" WHERE type = 'INDEX' AND " + indexTableOwnerSql() +
                     " = ?1 AND table_name = ?2",
                 {owner, table}))
            gatherIndexStats(db, i[0], i[1], r);
}

void deleteIndexStats(sqlite3 *db, const std::string &owner, const std::string &index)
{
    Db d(db);
    removeAttrs(d, owner, index, "INDEX", kIndexKeys);
}

void setObjectStats(sqlite3 *db, const std::string &owner, const std::string &name, const std::string &type,
                    const std::vector<std::pair<std::string, std::optional<int64_t>>> &figures)
{
    // Writes only the figures that are present. user_stats is set to 1 and last_analyzed to now.
    // The type is bound here, not spliced.
    Db d(db);
    std::string set = "json_set(coalesce(attrs, '{}')";
    for (const auto &[k, v] : figures)
        if (v)
            set += ", '$." + k + "', " + std::to_string(*v);
    set += ", '$.user_stats', 1, '$.last_analyzed', ?3)";
    d.rows("UPDATE \"vn$objects\" SET attrs = " + set + " WHERE owner = ?1 AND name = ?2 AND type = ?4",
           {owner, name, catalogNow(), type});
}

void setColumnStats(sqlite3 *db, const std::string &owner, const std::string &table, const std::string &column,
                    const std::optional<int64_t> &distinct, const std::optional<std::string> &density,
                    const std::optional<int64_t> &nulls, const std::optional<int64_t> &avgLength)
{
    Db d(db);
    // Creates the column's row with one bucket if it is missing; an existing row is left alone.
    d.rows("INSERT OR IGNORE INTO \"vn$colstats\" (owner, table_name, column_name, num_buckets) VALUES (?1, ?2, "
           "?3, 1)",
           {owner, table, column});
    auto number = [](const std::optional<int64_t> &v) { return v ? std::to_string(*v) : std::string(); };
    // An absent figure is bound as an empty string, and nullif/coalesce keep the stored value for
    // it. last_analyzed is refreshed in every case.
    d.rows("UPDATE \"vn$colstats\" SET num_distinct = coalesce(nullif(?4, ''), num_distinct), density = "
           "coalesce(nullif(?5, ''), density), num_nulls = coalesce(nullif(?6, ''), num_nulls), avg_col_len = "
           "coalesce(nullif(?7, ''), avg_col_len), last_analyzed = ?8 WHERE owner = ?1 AND table_name = ?2 AND "
           "column_name = ?3",
           {owner, table, column, number(distinct), density.value_or(std::string()), number(nulls),
            number(avgLength), catalogNow()});
}

void lockTableStats(sqlite3 *db, const std::string &owner, const std::string &table, bool lock)
{
    Db d(db);
    // Locking stores 'ALL' under stats_locked; unlocking removes the key.
    d.rows(std::string("UPDATE \"vn$objects\" SET attrs = ") +
               (lock ? "json_set(coalesce(attrs, '{}'), '$.stats_locked', 'ALL')"
                     : "json_remove(coalesce(attrs, '{}'), '$.stats_locked')") +
               " WHERE owner = ?1 AND name = ?2 AND type = 'TABLE'",
           {owner, table});
}

bool tableStatsLocked(sqlite3 *db, const std::string &owner, const std::string &table)
{
    Db d(db);
    // Any non-NULL stats_locked value counts as locked.
    return !d.rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = 'TABLE' AND "
                   "json_extract(attrs, '$.stats_locked') IS NOT NULL",
                   {owner, table})
                .empty();
}

void gatherPartitionStats(sqlite3 *db, int64_t objectId, const std::string &owner,
                          const std::string &table, const std::string &partition, bool sub,
                          const StatsRequest &r)
{
    Db d(db);
    // Builds the predicate over the table's quoted columns that picks one partition's or
    // subpartition's rows. If there is none, the call raises ORA-02149.
    auto cond = partitionCondition(db, objectId, partition, sub,
                                   [](const std::string &col) { return quoteIdent(col); });
    if (!cond)
        throw oraError(2149);
    auto count = d.rows("SELECT count(*) FROM " + q(owner, table) + " WHERE " + *cond);
    const int64_t rows = count.empty() ? 0 : std::atoll(count[0][0].c_str());
    // Only num_rows, sample_size and last_analyzed are stored for a partition. An empty parent
    // marks a partition, and any other parent a subpartition.
    d.rows("UPDATE \"vn$partitions\" SET attrs = json_set(coalesce(attrs, '{}'), '$.num_rows', " +
               std::to_string(rows) + ", '$.sample_size', " + std::to_string(sampleOf(rows, r)) +
               ", '$.last_analyzed', ?3) WHERE object_id = ?1 AND name = ?2 AND parent " +
               (sub ? "<> ''" : "= ''"),
           {std::to_string(objectId), partition, catalogNow()});
}

void deletePartitionStats(sqlite3 *db, int64_t objectId, const std::string &partition, bool sub)
{
    Db d(db);
    // Removes exactly the three keys that gatherPartitionStats writes.
    d.rows("UPDATE \"vn$partitions\" SET attrs = json_remove(coalesce(attrs, '{}'), '$.num_rows', "
           "'$.sample_size', '$.last_analyzed') WHERE object_id = ?1 AND name = ?2 AND parent " +
               std::string(sub ? "<> ''" : "= ''"),
           {std::to_string(objectId), partition});
}

void deleteTableStats(sqlite3 *db, const std::string &owner, const std::string &table, bool columns,
                      bool indexes)
{
    Db d(db);
    removeAttrs(d, owner, table, "TABLE", kTableKeys);
    if (columns)
        d.rows("DELETE FROM \"vn$colstats\" WHERE owner = ?1 AND table_name = ?2", {owner, table});
    if (indexes)
        for (auto &i : d.rows(
                 "SELECT owner, name FROM \"vn$objects\" WHERE type = 'INDEX' AND " + indexTableOwnerSql() +
                     " = ?1 AND table_name = ?2",
                 {owner, table}))
            deleteIndexStats(db, i[0], i[1]);
}

namespace
{
// The rows of the table that index partition `partition` holds entries
// for: a local index's partition indexes its table partition's rows, a
// global one's the rows its bounds take. ORA-02149 when there is none.
std::string indexPartitionRows(sqlite3 *db, const std::string &owner, const std::string &index,
                               const std::string &partition, bool sub)
{
    Db d(db);
    // The index must appear in vn$partobjs; if it does not, the call raises ORA-14501. table_id in
    // its attrs names the table whose partition bounds a local index follows.
    auto ix = d.rows("SELECT o.object_id, k.locality, json_extract(k.attrs, '$.table_id') FROM \"vn$objects\" o "
                     "JOIN \"vn$partobjs\" k USING (object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'INDEX'",
                     {owner, index});
    if (ix.empty())
        throw oraError(14501);
    auto column = [](const std::string &c) { return quoteIdent(c); };
    std::optional<std::string> rows;
    if (ix[0][1] == "LOCAL") {
        // A local index partition points at its table partition through table_part. The comparison
        // with ?3 keeps either partitions or subpartitions, depending on `sub`.
        auto part = d.rows("SELECT t.name, t.parent FROM \"vn$partitions\" i JOIN \"vn$partitions\" t ON t.part_id = "
                           "json_extract(i.attrs, '$.table_part') WHERE i.object_id = ?1 AND i.name = ?2 AND "
                           "(i.parent <> '') = CAST(?3 AS INTEGER)",
                           {ix[0][0], partition, sub ? "1" : "0"});
        // When the table partition is not found, `rows` stays empty and ORA-02149 follows.
        if (!part.empty())
            rows = partitionCondition(db, std::atoll(ix[0][2].c_str()), part[0][0], sub, column);
    } else {
        // A global index partition's rows come from its own bounds, keyed by the index's object
        // id.
        rows = partitionCondition(db, std::atoll(ix[0][0].c_str()), partition, sub, column);
    }
    if (!rows)
        throw oraError(2149);
    return *rows;
}
} // namespace

void validateIndexStructure(sqlite3 *db, const InstanceImpl *inst, int sid,
                            const std::string &owner, const std::string &index,
                            const std::string &partition, bool sub)
{
    std::string table;
    // A named partition limits the index scan to that partition's rows; with no partition, the
    // whole index is measured.
    IndexFigures f = scanIndex(db, owner, index, table,
                               partition.empty() ? std::string() : indexPartitionRows(db, owner, index, partition, sub));
    Db d(db);
    int64_t deleted = 0;
    if (partition.empty()) {
        // Deleted leaf rows are the running del_lf_rows count that DML kept on the index or, for a
        // partition, on that partition.
        deleted = attrInt(d, owner, index, "INDEX", "del_lf_rows", 0);
    } else {
        auto r = d.rows("SELECT coalesce(json_extract(p.attrs, '$.del_lf_rows'), 0) FROM \"vn$partitions\" p JOIN "
                        "\"vn$objects\" o USING (object_id) WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'INDEX' "
                        "AND p.name = ?4 AND " + kPartOrSub,
                        {owner, index, sub ? "S" : "P", partition});
        deleted = r.empty() ? 0 : std::atoll(r[0][0].c_str());
    }
    // Leaf row bytes are the keys plus 8 bytes per entry.
    int64_t lfRowsLen = f.keyLength + 8 * f.entries;
    // Every block except the root has one branch entry above it. For example, 250 leaves and 4
    // branch blocks give 253 branch rows. A single leaf has none.
    int64_t brRows = f.leafBlocks > 1 ? f.leafBlocks + f.branchBlocks - 1 : 0;
    int64_t brBlkLen = f.blockSize - kBlockHeader;
    // Leaf space is counted at the PCTFREE-limited size and branch space at the full block less
    // the header.
    int64_t btree = f.leafBlocks * f.usable + f.branchBlocks * brBlkLen;
    int64_t brRowsLen = brRows * (f.entries ? f.keyLength / f.entries + 4 : 4);
    int64_t used = lfRowsLen + brRowsLen;
    // The block count adds a segment header block to the leaf and branch blocks, rounds up to a
    // multiple of 8, and is at least 8.
    int64_t blocks = std::max<int64_t>(8, (f.leafBlocks + f.branchBlocks + 1 + 7) / 8 * 8);
    auto n = [](int64_t v) { return std::to_string(v); };
    // The order here must match the column list in indexStatsView, which reads the values by
    // position.
    std::vector<std::pair<std::string, std::string>> row = {
        {"HEIGHT", n(f.blevel + 1)},
        {"BLOCKS", n(blocks)},
        {"NAME", index},
        {"PARTITION_NAME", partition},
        {"LF_ROWS", n(f.entries + deleted)},
        {"LF_BLKS", n(std::max<int64_t>(1, f.leafBlocks))},
        {"LF_ROWS_LEN", n(lfRowsLen)},
        {"LF_BLK_LEN", n(f.usable)},
        {"BR_ROWS", n(brRows)},
        {"BR_BLKS", n(f.branchBlocks)},
        {"BR_ROWS_LEN", n(brRowsLen)},
        {"BR_BLK_LEN", n(brBlkLen)},
        {"DEL_LF_ROWS", n(deleted)},
        {"DEL_LF_ROWS_LEN", n(f.entries ? deleted * (lfRowsLen / f.entries) : 0)},
        {"DISTINCT_KEYS", n(f.distinct)},
        {"MOST_REPEATED_KEY", n(f.mostRepeated)},
        {"BTREE_SPACE", n(std::max<int64_t>(btree, f.usable))},
        {"USED_SPACE", n(used)},
        {"PCT_USED", n(btree ? (used * 100 + btree - 1) / btree : 0)},
        {"ROWS_PER_KEY", n(f.distinct ? f.entries / f.distinct : 0)},
        {"BLKS_GETS_PER_ACCESS",
         n(f.blevel + 1 + (f.distinct ? (f.entries / f.distinct + 1) / 2 : 0))}};
    std::lock_guard<std::mutex> lock(gIndexStatsMutex);
    gIndexStats[{inst, sid}] = row;
}

namespace
{
// The indexes of table "OWNER.NAME" whose entries a DELETE or UPDATE
// (tokens t) deletes or changes: every one for a DELETE, those with an
// assigned column in their key for an UPDATE. Each as its name, object id
// and owner; `partitionedOnly` keeps the partitioned ones.
std::vector<std::vector<std::string>> indexesLosingEntries(Db &d, const std::string &table,
                                                           const std::vector<Token> &t, bool partitionedOnly)
{
    // Any statement that is not a DELETE or UPDATE loses no entries. The table name is split at
    // its first dot into owner and name.
    if (t.empty() || t[0].kind != Token::Ident || (t[0].text != "DELETE" && t[0].text != "UPDATE"))
        return {};
    size_t dot = table.find('.');
    std::string owner = table.substr(0, dot), name = table.substr(dot + 1);
    auto indexes = d.rows("SELECT o.name, o.object_id, o.owner FROM \"vn$objects\" o WHERE o.type = 'INDEX' AND " +
                              indexTableOwnerSql() + " = ?1 AND o.table_name = ?2" +
                              (partitionedOnly ? " AND EXISTS (SELECT 1 FROM \"vn$partobjs\" k WHERE k.object_id "
                                                 "= o.object_id)"
                                               : ""),
                          {owner, name});
    // A DELETE loses entries in every index, so no further check is needed.
    if (indexes.empty() || t[0].text == "DELETE")
        return indexes;
    // The columns an UPDATE assigns: names before "=" at the top level of
    // its SET list, or in a parenthesised list before "=".
    std::set<std::string> assigned;
    size_t i = 0;
    // Skips to SET, so that names in the UPDATE target are never collected.
    while (i < t.size() && !isKeyword(t[i], "SET"))
        ++i;
    int depth = 0;
    std::vector<std::string> group;
    for (++i; i < t.size() && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        if (depth == 0 && isKeyword(k, "WHERE"))
            break;
        if (isOperator(k, "("))
            ++depth;
        else if (isOperator(k, ")"))
            --depth;
        bool name = k.kind == Token::Ident || k.kind == Token::QIdent;
        // Collects a name at depth 0 or 1 when it is followed by "=", "," or ")". This covers "A =
        // ..." and "(A, B) = ...".
        if (name && depth <= 1 && i + 1 < t.size() &&
            (isOperator(t[i + 1], "=") || isOperator(t[i + 1], ",") || isOperator(t[i + 1], ")")))
            group.push_back(k.text);
        // A top-level "=" commits the collected names. A top-level "," clears them, dropping names
        // picked up inside a value's subquery. For example, "(A, B) = (SELECT X, Y ...), C = 1"
        // assigns A, B and C only.
        if (isOperator(k, "=") && depth == 0) {
            assigned.insert(group.begin(), group.end());
            group.clear();
        } else if (depth == 0 && isOperator(k, ",")) {
            group.clear();
        }
    }
    std::vector<std::vector<std::string>> changed;
    for (auto &ix : indexes) {
        bool keyAssigned = false;
        // An index counts when a key column has an assigned name, or a key expression contains the
        // name in double quotes.
        for (auto &k : d.rows("SELECT x.name, e.expr FROM pragma_index_xinfo(?1) x LEFT JOIN \"vn$idxexprs\" e "
                              "ON e.object_id = ?2 AND e.position = x.seqno + 1 WHERE x.key = 1",
                              {storeName(ix[2], ix[0]), ix[1]}))
            for (const std::string &c : assigned)
                keyAssigned = keyAssigned || k[0] == c || k[1].find("\"" + c + "\"") != std::string::npos;
        if (keyAssigned)
            changed.push_back(ix);
    }
    return changed;
}
} // namespace

void countDeletedEntries(sqlite3 *db, const std::string &table, const std::vector<Token> &t,
                         uint64_t rows)
{
    // No rows means nothing to count.
    if (rows == 0)
        return;
    Db d(db);
    // Every index that loses entries is charged the statement's full row count in del_lf_rows.
    for (auto &i : indexesLosingEntries(d, table, t, false))
        d.rows("UPDATE \"vn$objects\" SET attrs = json_set(coalesce(attrs, '{}'), "
               "'$.del_lf_rows', "
               "coalesce(json_extract(attrs, '$.del_lf_rows'), 0) + ?2) WHERE object_id = ?1",
               {i[1], std::to_string(rows)});
}

std::vector<PartitionEntries> partitionEntriesToDelete(
    sqlite3 *db, const std::string &table, const std::vector<Token> &t,
    const std::function<std::vector<int64_t>(const std::vector<std::string> &)> &countRows)
{
    Db d(db);
    std::vector<PartitionEntries> out;
    std::vector<std::string> conditions;
    // conditions[i] belongs to out[i]. A partition whose condition cannot be built is skipped in
    // both lists, so they stay aligned.
    for (auto &ix : indexesLosingEntries(d, table, t, true))
        for (auto &p : d.rows("SELECT name, parent <> '' FROM \"vn$partitions\" WHERE object_id = ?1", {ix[1]})) {
            const bool sub = p[1] == "1";
            try {
                conditions.push_back(indexPartitionRows(db, ix[2], ix[0], p[0], sub));
            } catch (const OraError &) {
                continue; // a local partition whose table partition is gone holds nothing
            }
            out.push_back({std::atoll(ix[1].c_str()), p[0], sub, 0});
        }
    if (out.empty())
        return out;
    // `countRows` is called once with every condition. It must return the counts in the same
    // order.
    std::vector<int64_t> counts = countRows(conditions);
    for (size_t i = 0; i < out.size() && i < counts.size(); ++i)
        out[i].rows = counts[i];
    // Partitions that lose no rows are dropped, so the caller updates only those that changed.
    std::erase_if(out, [](const PartitionEntries &e) { return e.rows == 0; });
    return out;
}

void countDeletedPartitionEntries(sqlite3 *db, const std::vector<PartitionEntries> &entries)
{
    Db d(db);
    // ?3 selects a partition ("P") or subpartition ("S") through kPartOrSub, and ?4 is added to
    // the running count.
    for (const PartitionEntries &e : entries)
        d.rows("UPDATE \"vn$partitions\" SET attrs = json_set(coalesce(attrs, '{}'), '$.del_lf_rows', "
               "coalesce(json_extract(attrs, '$.del_lf_rows'), 0) + ?4) WHERE object_id = ?1 AND name = ?2 AND " +
                   kPartOrSub,
               {std::to_string(e.indexId), e.partition, e.sub ? "S" : "P", std::to_string(e.rows)});
}

void forgetIndexStats(const InstanceImpl *inst, int sid)
{
    // Called at session end; the session's INDEX_STATS row goes with it.
    std::lock_guard<std::mutex> lock(gIndexStatsMutex);
    gIndexStats.erase({inst, sid});
}

namespace
{

void indexStatsView(std::vector<DictView> &out)
{
    // The view is not filtered by owner; each session sees only its own row.
    DictView v = declareView("INDEX_STATS", "");
    v.userFilter.clear();
    v.allFilter.clear();
    static const std::vector<std::string> names = {"HEIGHT",
                                                   "BLOCKS",
                                                   "NAME",
                                                   "PARTITION_NAME",
                                                   "LF_ROWS",
                                                   "LF_BLKS",
                                                   "LF_ROWS_LEN",
                                                   "LF_BLK_LEN",
                                                   "BR_ROWS",
                                                   "BR_BLKS",
                                                   "BR_ROWS_LEN",
                                                   "BR_BLK_LEN",
                                                   "DEL_LF_ROWS",
                                                   "DEL_LF_ROWS_LEN",
                                                   "DISTINCT_KEYS",
                                                   "MOST_REPEATED_KEY",
                                                   "BTREE_SPACE",
                                                   "USED_SPACE",
                                                   "PCT_USED",
                                                   "ROWS_PER_KEY",
                                                   "BLKS_GETS_PER_ACCESS"};
    for (const std::string &n : names) {
        bool text = n == "NAME" || n == "PARTITION_NAME";
        // NAME and PARTITION_NAME are text and every other column is a number. Each column is
        // selected under the alias c_<name>.
        v.cols.push_back({n, text ? dictVarchar(30) : dictNumber(), "c_" + n});
    }
    // Copies the session's row under the lock, then builds one literal SELECT from it. Empty
    // values, such as PARTITION_NAME for a whole index, become NULL.
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::pair<std::string, std::string>> row;
        {
            std::lock_guard<std::mutex> lock(gIndexStatsMutex);
            auto it = gIndexStats.find({s.inst, s.sid});
            if (it != gIndexStats.end())
                row = it->second;
        }
        std::string sql = "SELECT ";
        for (size_t i = 0; i < names.size(); ++i) {
            std::string value =
                row.empty() || row[i].second.empty() ? "NULL" : sqlString(row[i].second);
            sql += (i ? ", " : "") + value + " AS c_" + names[i];
        }
        // With no VALIDATE on record, "WHERE 0" gives the same columns and no rows.
        return row.empty() ? sql + " WHERE 0" : sql;
    };
    out.push_back(v);
}

} // namespace

void addStatisticsViews(std::vector<DictView> &out)
{
    indexStatsView(out);
    // System statistics (DBMS_STATS.GATHER_SYSTEM_STATS), SYS's own table.
    DictView a = declareView("AUX_STATS$", "");
    // The view exists from this version number onward, and is reached as a SYS table over
    // vn$auxstats.
    a.since = 90000;
    a.access = DictAccess::SysTable;
    a.source = "SELECT * FROM \"vn$auxstats\"";
    a.cols = {{"SNAME", dictVarchar(30), "sname"},
              {"PNAME", dictVarchar(30), "pname"},
              {"PVAL1", dictNumber(), "pval1"},
              {"PVAL2", dictVarchar(255), "pval2"}};
    out.push_back(a);
}

} // namespace vnsim
