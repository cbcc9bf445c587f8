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
};

// Runs sql after bind, calling row for each result row; ORA-00600 when
// SQLite fails.
void runUndoSql(sqlite3 *db, const std::string &sql, const std::function<void(sqlite3_stmt *)> &bind,
                const std::function<void(sqlite3_stmt *)> &row = {});
// Each record a "SELECT seq, tab, rid, kind, img ..." with integer
// parameters ?1, ?2 ... returns, as it is read (the record is reused).
void eachUndo(sqlite3 *db, const std::string &sql, const std::vector<int64_t> &ints,
              const std::function<void(const UndoRecord &)> &f);
// Writes a transaction's records back, newest first (the records stay).
void restoreTransaction(sqlite3 *db, uint64_t txn);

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

} // namespace vnsim
