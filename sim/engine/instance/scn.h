#pragma once
// The database's system change number, kept in its file ("vn$scn") so that
// every process and session on it shares one: a commit that changed
// something takes the next number inside its own write, under the file's
// write lock, and so always one above any commit before it, whichever
// process made that one. Reading it costs one look-up and writes nothing.
//
// The table holds the database's number (key ""), the number every table
// is at least at (key "*": raised by DDL and by the commits of sessions
// that serialise their writers, which do not tell which tables they
// changed), and for each table the number of the last commit that changed
// its rows under row locking. A table's ORA_ROWSCN is the larger of its own
// and "*": a conservative bound for all its rows together, never below the
// commit that last changed any of them, as Oracle's is for a block.

#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>

namespace vnsim {

// A new database's first number.
constexpr int64_t kFirstScn = 1004000;

// At open: the table is made where missing, and a database number that is
// gone or not a number (a file of a build from before the number was kept,
// or one damaged) is made again above what the file proves (scnProvenBy).
// A new database starts at kFirstScn. A write the disk refuses is left to
// the first commit.
void ensureScnTable(sqlite3 *db, bool fresh);

// The lowest number a file without its database number may start at: above
// every number it still holds (a table's ORA_ROWSCN, the snapshots and the
// rows kept for them, which builds from before the kept number stamped with
// numbers of their own) and above what the time since the database was made
// allows any process to have given out, at Oracle's bound of 16384 numbers a
// second; `now` in seconds since 1970.
int64_t scnProvenBy(sqlite3 *db, int64_t now);

// The newest commit's number as the connection's snapshot has it.
int64_t databaseScn(sqlite3 *db);

// Inside a commit's write: the commit's number, above the database's and
// every number the tables it changed had; the tables (SQLite names) take it,
// and with everyTable so does "*".
int64_t takeCommitScn(sqlite3 *db, const std::set<std::string> &tables, bool everyTable);

// The table's committed ORA_ROWSCN (its SQLite name) as the connection's
// snapshot has it.
int64_t tableScn(sqlite3 *db, const std::string &table);

} // namespace vnsim
