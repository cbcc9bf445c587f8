#pragma once
// Reading and writing undo records (locks.h): shared by the session's
// rollback and kill (txn/rowlocks.cpp) and the recovery at open.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vnsim {

struct UndoRecord {
    std::string table;
    int64_t row = 0;
    char kind = 'U';
    std::string image;
    int64_t seq = 0;
    int64_t id = 0; // where a query reads it as a sixth column
};

// Runs sql after bind, calling row for each result row; ORA-00600 when
// SQLite fails.
void runUndoSql(sqlite3 *db, const std::string &sql, const std::function<void(sqlite3_stmt *)> &bind,
                const std::function<void(sqlite3_stmt *)> &row = {});
// Each record a "SELECT seq, tab, rid, kind, img ..." with integer
// parameters ?1, ?2 ... returns, as it is read (the record is reused).
void eachUndo(sqlite3 *db, const std::string &sql, const std::vector<int64_t> &ints,
              const std::function<void(const UndoRecord &)> &f);
// A rollback, a kill's or the recovery's: how its writes begin, what it
// does with each record, newest first, and what its last write ends with
// (deleting the records it took and what goes with them); `undone` hears
// of a write that was taken back.
struct UndoPass {
    std::function<void()> begin;
    std::function<void(const UndoRecord &)> apply;
    std::function<void()> last;
    std::function<void()> undone;
    // Gives the room kept for rollbacks back to the disk (rollbackroom.h);
    // false when there was none.
    std::function<bool()> makeRoom;
};
// Writes back the records of "vn$undo" that `where` selects (a condition
// with the integer parameters ?1 ...), newest first, in one SQLite write.
// A rollback needs no room Oracle's would not: where the disk refuses that
// write, the room kept for rollbacks goes back to the disk and the write
// goes again; where it still refuses, the records go back a few at a time, each write deleting
// the records it wrote back, and between writes the log is copied into the
// file, so that the next write takes the log's own space again rather than
// grow it. Each write is whole, so readers, which take the rows a record
// still stands for from the record, find every row right after any of
// them, and a process that dies between them leaves the rest to the
// recovery. Only a write the disk refuses for a single record fails, with
// its error, the records not written back still in place.
void undoNewestFirst(sqlite3 *db, const std::string &where, const std::vector<int64_t> &ints, const UndoPass &pass);

// A transaction's records are numbered (their id) in a range of its own: its
// slot in "vn$txnslot", taken with its first records and given up with its
// last, shifted up, plus the record's seq. Reading, writing back and
// deleting them walks that range, with no index by transaction to keep up
// at every record. The queries still name the transaction: the range only
// finds its records sooner.
constexpr int kUndoSlotShift = 40;
// A condition that keeps a query of the records of the transaction bound as
// `txn` (e.g. "?1") to its range; `id` names the records' id column. A
// transaction without a slot has no bounds.
std::string undoRange(const std::string &id, const std::string &txn);

// Rows a transaction changed one after another, each for the first time in
// it (rows r, r+1, ... of a table, records seq, seq+1, ...), share one
// record of kind 'P': its rid the first row, its image the pack of their
// parts (locks.h: the columns each update changed, as they were), in turn.
// One record for many rows, and of each row only what changed, is what
// keeps a statement of a million rows from costing a record and a copy of
// each row. A row is packed only where the transaction took its lock, so no
// two packs share a row, and a pack is always its rows' first record in the
// transaction: the pack a row may be in is the nearest at or below it. A
// packed row's next change in the transaction always takes a record of its
// own: a part goes over the row as its change left it.
constexpr size_t kUndoPackBytes = 3800; // a pack and its record fit a page
void startUndoPack(std::string &pack);
void addToUndoPack(std::string &pack, const char *part, size_t size);
// For a pack written in place: a row (its length and its part), and the
// count a pack of `rows` rows starts with.
void appendUndoPackRow(std::string &out, const char *part, size_t size);
uint32_t undoPackHead(uint32_t rows);
int64_t undoPackRows(const std::string &pack);
// Each row of table `table`'s pack whose first row is `first`, whole:
// f(row, image, size). Its part goes over the row as transaction `txn`
// left it after the change (its next record of the row, else the row as it
// stands); txn 0 takes the row as it stands, as undo does once the
// transaction's later records are back.
void eachInUndoPack(sqlite3 *db, const std::string &table, int64_t txn, const std::string &pack, int64_t first,
                    const std::function<void(int64_t, const char *, size_t)> &f);
// vn_pack(img, rid[, tab, txn]), a table of (rid, img) for each row of a
// pack, img whole only given tab and txn; vn_packlast(img, rid), its last
// row; vn_packimg(img, rid, row, tab, txn), one row's image whole (NULL
// outside the pack).
void registerUndoPackFunctions(sqlite3 *db);
// A query of the pack of table `tab` that may hold row `row` (SQL
// expressions): the nearest at or below it, as (txn, img, rid). It holds
// the row when vn_packlast(img, rid) >= row.
std::string undoPackAtOrBelow(const std::string &tab, const std::string &row);

} // namespace vnsim
