#pragma once
// CURSOR expressions in a select list. The translator turns CURSOR (query)
// into a scalar subquery over vn_cursor_rows, an aggregate that gathers the
// nested query's rows for the outer row into one blob; the session opens
// that blob as a cursor when it reads the row. The rows are taken with the
// outer row, so they belong to the outer query's snapshot as Oracle's do.

#include "engine/sql/sql.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace vnsim {

// Registers the aggregate vn_cursor_rows(column, ...) on a connection.
void registerCursorRows(sqlite3 *db);

// The nested cursors a parent statement opened: Oracle closes them when the
// parent is re-executed, closed or cancelled, or its fetch fails.
class NestedCursors {
public:
    // The cursor of a vn_cursor_rows value (null for a NULL value).
    Value open(sqlite3_value *rows, const Translation::CursorSource &src);
    void closeAll();

private:
    std::vector<std::weak_ptr<Cursor>> open_;
    size_t sweepAt_ = 64;
};

} // namespace vnsim
