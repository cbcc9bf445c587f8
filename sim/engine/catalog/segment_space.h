#pragma once
// Segments that grow with their rows: a heap table's segment takes extents
// in its tablespace as rows arrive, by the tablespace's extent rules
// (uniform, system-allocated, or the segment's NEXT and PCTINCREASE when
// the tablespace is dictionary managed), from the first file with room, a
// file growing by its increment when it may, as the owner's quota allows.
// The table's indexes grow by the same rules with their entries, and its
// LOB segments with the values kept out of the row (longer than 3964 bytes,
// or every value when storage in row is disabled), a chunk at a time. The
// partitions of a partitioned table (not composite) grow with the rows
// they hold, counted again whenever the rows since the last count could
// have filled the fullest one; an array insert's row is counted with the
// next, so a partition can take one row past its room.
//
//   vn$extents  the extents a segment took beyond its first (object_id as
//               the storage model keys the segment: a table's or index's
//               object id, a LOB segment's table id * 1000 + column id * 2,
//               a partition's part_id;
//               extent_id from 1, file_id, block_id, bytes); a segment's
//               first extent is the one the storage model gives it
//               (segmentRows), laid in the first file of its tablespace.
//
// Space once taken stays with the segment until it is truncated or dropped,
// as Oracle keeps it: deleting rows leaves room for later rows, not free
// space in the tablespace.

#include "engine/engine.h"

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vnsim
{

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
    // target) and its indexes and LOB segments for `rows` rows of `bytes`
    // data bytes in all (0: not known, judged from the table's rows).
    // `inTable`: the rows are in the table already (their statement undoes
    // them when this fails). Raises ORA-01653 (table), ORA-01654 (index) or
    // ORA-01691 (LOB segment) or ORA-01688 (table partition) when the
    // tablespace has no room and no file
    // may grow, ORA-01536 / ORA-01950 when the owner's quota does not allow
    // the extent, ORA-01631 / ORA-01632 at MAXEXTENTS.
    void grow(sqlite3 *db, uint64_t generation, const std::string &target, uint64_t rows,
              uint64_t bytes, bool inTable);
    // Takes what the rows DDL put in `target` need, in one count after
    // they are all there (CREATE TABLE ... AS SELECT, ALTER TABLE ... MOVE).
    // Such a segment is built as a temporary one until the DDL ends, so a
    // tablespace without room raises ORA-01652 whatever the segment;
    // quotas and MAXEXTENTS answer as for grow().
    void fill(sqlite3 *db, uint64_t generation, const std::string &target);
    // Told when growth took back space of the recycle bin (objects went).
    void onPurge(std::function<void()> f) { purged_ = std::move(f); }
    // Reads `target`'s segments and rows now, before a statement adds rows:
    // counting a table's rows after an INSERT ... SELECT filled it would
    // read them all again.
    void know(sqlite3 *db, uint64_t generation, const std::string &target);
    // Rows deleted from `target`: later rows take their room.
    void remove(const std::string &target, uint64_t generation, uint64_t rows);
    // A statement's rows of `target` met a disk without room: the table
    // could not take its next extent (ORA-01653), or, given `lobColumn`,
    // that column's LOB segment (ORA-01691). Nothing for a table whose
    // segment does not grow here (temporary, clustered, index-organized,
    // partitioned).
    std::optional<OraError> unableToExtend(sqlite3 *db, uint64_t generation, const std::string &target,
                                           const std::string &lobColumn = {});

    // A segment and what its errors name.
    struct Segment {
        enum Kind { Table, Index, Lob, Partition } kind = Table;
        int64_t objectId = 0;
        std::string owner, name, tablespace;
        // Its own storage clause's values (empty: the tablespace's).
        std::string next, pctIncrease, maxExtents;
        std::string partition;
    };

    // Where the segments lie, as of one DDL generation: only DDL makes,
    // moves or drops segments, and listing them all is too slow to repeat
    // at every extent a growing segment takes.
    struct Layout {
        uint64_t generation = 0;
        int64_t schemaVersion = -1;
        // The first extents' bytes in each file (by file_id), and per
        // owner and tablespace.
        std::unordered_map<int64_t, int64_t> firstInFile;
        std::map<std::pair<std::string, std::string>, int64_t> firstOfOwner;
        // The owner and tablespace of every segment that takes extents, by
        // the object id its extents carry.
        std::unordered_multimap<int64_t, std::pair<std::string, std::string>> segments;
    };

private:
    // An index or LOB segment of the table, or one of its partitions:
    // what one row adds to it.
    struct Part {
        Segment segment;
        int64_t block = 8192, capacity = 1, allocated = 0, headerBlocks = 1;
        // Bytes of an index entry, of a row's LOB chunks, of a partition's
        // row.
        int64_t perRow = 0;
        int64_t position = 0, count = 0; // a partition's, and its rows as counted
        int64_t needed(int64_t rows) const;
    };
    struct Entry {
        uint64_t generation = 0;
        Segment table; // objectId 0: a table whose segment does not grow here
        int64_t block = 8192, headerBlocks = 1, capacity = 1, columns = 0;
        int64_t allocated = 0;  // bytes of the segment's extents
        int64_t rowBytes = 0;   // bytes of its rows, as counted
        int64_t averageRow = 0; // bytes of a row, 0 before any was seen
        int64_t rows = 0;       // rows in the table, as counted
        std::vector<Part> parts;
        bool partsMeasured = true; // the parts' bytes a row were seen
        bool partitioned = false;  // the rows are in the partitions' segments
        int64_t partsHold = 0;     // rows the parts' extents hold
        int64_t needed() const;    // bytes the rows need of the segment
        bool fits() const { return needed() <= allocated && rows <= partsHold; }
        void add(uint64_t rows, uint64_t bytes);
        void measureParts(sqlite3 *db);
        void settle();
    };
    // The table's segments and rows as the catalogue has them.
    Entry load(sqlite3 *db, uint64_t generation, const std::string &owner,
               const std::string &table);

    std::shared_ptr<const Layout> layout(sqlite3 *db, uint64_t generation);
    // grow(); `building`: the segments are still temporary ones.
    void extend(sqlite3 *db, uint64_t generation, const std::string &target, uint64_t rows,
                uint64_t bytes, bool inTable, bool building);

    std::mutex mu_;
    std::function<void()> purged_;
    std::unordered_map<std::string, Entry> entries_;
    std::shared_ptr<const Layout> layout_;
};

// TRUNCATE without REUSE STORAGE: the table's segment, its indexes' and its
// LOB segments keep only their first extents.
void releaseSegmentSpace(sqlite3 *db, int64_t objectId);

// A segment's first extent answers to its owner's quota as a later one
// does: ORA-01950 without a quota on the tablespace (or UNLIMITED
// TABLESPACE), ORA-01536 when the owner's segments there, the new one
// counted, pass it. The segments are in the catalogue already, and the
// refusal undoes the statement that made them.
// The segments the running DDL made: objects, partitions and LOB segments
// numbered above the highest object id the last DDL left.
void chargeNewSegments(sqlite3 *db);
// A segment made again, perhaps elsewhere (a table moved, an index rebuilt).
void chargeRebuiltSegment(sqlite3 *db, int64_t objectId);

// Deletes the extents of segments that are gone (after DDL).
// Makes the connection note, in the database and in the changing
// transaction, every segment key that goes (an object, a partition), so
// that forgetDroppedSegments reads their extents alone; on every
// connection that may change the catalogue.
void watchDroppedSegments(sqlite3 *db);
void forgetDroppedSegments(sqlite3 *db);

} // namespace vnsim
