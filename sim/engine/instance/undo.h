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

} // namespace vnsim
