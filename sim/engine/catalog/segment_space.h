#pragma once
// Segments that grow with their rows: a heap table's segment takes extents
// in its tablespace as rows arrive, by the tablespace's extent rules
// (uniform, system-allocated, or the segment's NEXT and PCTINCREASE when
// the tablespace is dictionary managed), from the first file with room, a
// file growing by its increment when it may, as the owner's quota allows.
//
//   vn$extents  the extents a segment took beyond its first (object_id,
//               extent_id from 1, file_id, block_id, bytes); a segment's
//               first extent is the one the storage model gives it
//               (segmentRows), laid in the first file of its tablespace.
//
// Space once taken stays with the segment until it is truncated or dropped,
// as Oracle keeps it: deleting rows leaves room for later rows, not free
// space in the tablespace.

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vnsim
{

class Db;

void ensureSegmentSpaceSchema(sqlite3 *db);

// Every extent of the storage model: owner, segment_name, partition_name,
// segment_type, tablespace_name, extent_id, file_id, block_id, bytes,
// object_id. The first extent of a segment is its whole recorded size.
std::string extentRows();

// What the growth of each table is known to need, kept between statements
// so that a row costs a sum, not a look into the catalogue: the rows' bytes
// are counted as they arrive, and the catalogue is read and written only
// when the count passes the space the segment holds (or DDL moved on).
class SegmentBook
{
public:
    // Makes room in table `target` ("OWNER.TABLE", as DML names its
    // target) for `rows` rows of `bytes` data bytes in all (0: not known,
    // judged from the table's rows). `inTable`: the rows are in the table
    // already (their statement undoes them when this fails). Raises
    // ORA-01653 when the tablespace has no room and no file may grow,
    // ORA-01536 / ORA-01950 when the owner's quota does not allow the
    // extent, ORA-01631 at MAXEXTENTS.
    void grow(sqlite3 *db, uint64_t generation, const std::string &target, uint64_t rows,
              uint64_t bytes, bool inTable);
    // Rows deleted from `target`: later rows take their room.
    void remove(const std::string &target, uint64_t generation, uint64_t rows);

private:
    struct Entry {
        uint64_t generation = 0;
        int64_t objectId = 0; // 0: a table whose segment does not grow here
        int64_t block = 8192, headerBlocks = 1, capacity = 1, columns = 0;
        int64_t allocated = 0;  // bytes of the segment's extents
        int64_t rowBytes = 0;   // bytes of its rows, as counted
        int64_t averageRow = 0; // bytes of a row, 0 before any was seen
        int64_t needed() const; // bytes the rows need of the segment
        void add(uint64_t rows, uint64_t bytes);
    };
    // The table's segment and rows as the catalogue has them.
    Entry load(sqlite3 *db, uint64_t generation, const std::string &owner,
               const std::string &table);

    // The bytes of the first extents in each file, as of DDL generation
    // `firstGeneration_`.
    std::unordered_map<std::string, int64_t> firstExtentBytes(Db &d, uint64_t generation);

    std::mutex mu_;
    std::unordered_map<std::string, Entry> entries_;
    uint64_t firstGeneration_ = UINT64_MAX;
    std::unordered_map<std::string, int64_t> firstBytes_;
};

// TRUNCATE without REUSE STORAGE: the segment keeps only its first extent.
void releaseSegmentSpace(sqlite3 *db, int64_t objectId);

} // namespace vnsim
