#pragma once
// DML triggers firing: each row trigger of a table is a SQLite trigger that
// calls vn_fire with the row's old and new values; the trigger's body then
// runs as a block whose :NEW and :OLD columns are binds. Statement triggers
// fire around the DML statement itself.

#include "engine/plsql/plsql.h"

#include <sqlite3.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vnsim
{

struct TriggerDef {
    std::string owner, name, tableOwner, table;
    std::string timing; // BEFORE, AFTER, INSTEAD OF
    bool row = false;
    std::string events; // "INSERT OR UPDATE"
    std::string newName = "NEW", oldName = "OLD";
    std::string when, body, action;
    bool enabled = true, valid = true;
};

std::optional<TriggerDef> loadTrigger(sqlite3 *db, const std::string &owner,
                                      const std::string &name);

// The enabled statement triggers of a table for one event ("INSERT",
// "UPDATE", "DELETE") and timing, in the order they fire.
// An UPDATE OF trigger fires for an UPDATE that sets one of its columns.
std::vector<TriggerDef> statementTriggers(sqlite3 *db, const std::string &owner,
                                          const std::string &table, const std::string &event,
                                          const std::string &timing,
                                          const std::set<std::string> &setColumns);

// The enabled INSTEAD OF triggers of a view for one event, in the order
// they fire.
std::vector<TriggerDef> insteadOfTriggers(sqlite3 *db, const std::string &owner,
                                          const std::string &view, const std::string &event);

// Whether any enabled trigger (row or statement) of the table fires on
// `event`.
bool hasEnabledTriggers(sqlite3 *db, const std::string &owner, const std::string &table,
                        const std::string &event);

// The invalid enabled triggers of a table: DML compiles them first.
std::vector<std::pair<std::string, std::string>>
invalidTriggers(sqlite3 *db, const std::string &owner, const std::string &table);

// Runs one trigger for one row: oldValues and newValues hold one value per
// column of the table (in column order; empty for a statement trigger).
// Returns true when a BEFORE trigger left :NEW other than it was. A view's trigger
// is given the view's columns (a table's are read from the catalogue).
bool runTrigger(PlsqlHost &host, sqlite3 *db, const TriggerDef &t, const std::string &event,
                std::vector<Value> &oldValues, std::vector<Value> &newValues,
                const std::vector<std::string> *columns = nullptr);

// The table's columns, in column order.
std::vector<std::string> triggerTableColumns(sqlite3 *db, const std::string &owner,
                                             const std::string &table);
// The table's virtual columns and their expressions over the stored
// columns: they have no engine column to read or write.
std::map<std::string, std::string> triggerVirtualColumns(sqlite3 *db, const std::string &owner,
                                                         const std::string &table);

// Makes the SQLite triggers match the enabled row triggers (after any DDL).
// Within a FiringScope whose schema is as the last sync left it, only the
// tables noted as changed since (the session's record of objects, see
// watchCodeSignatures, and tableMadeAgain); otherwise, or when
// `everything`, every table, against what SQLite's schema holds.
void syncTriggerFiring(sqlite3 *db, bool everything);

// Held by a DDL from the moment it holds the write lock: the version of
// SQLite's schema it began at. A sync finding that version recorded as the
// one the last sync left knows that nobody changed the schema in between,
// and reads only what the DDL noted; any other change to SQLite's schema
// (another program, a database of before) makes it read the whole.
class FiringScope {
public:
    explicit FiringScope(sqlite3 *db);
    ~FiringScope();
    FiringScope(const FiringScope &) = delete;
    FiringScope &operator=(const FiringScope &) = delete;

private:
    sqlite3 *db_;
    bool outer_ = false;
};

// A table whose SQLite table is dropped and made again has lost its
// triggers: its firing triggers are made again at the next sync.
void tableMadeAgain(sqlite3 *db, const std::string &owner, const std::string &table);

// How many syncs have read every table's triggers: a DDL of ours in step
// with the schema never does.
uint64_t firingWholeReads();

// A table with a BEFORE row trigger keeps its NOT NULL columns and named
// checks out of SQLite's text (a trigger of ours checks them after every
// other): takes them out of `text`, a table's SQLite definition, and
// answers the checks taken out (name, condition as SQLite reads it).
std::vector<std::pair<std::string, std::string>> takeOutRowChecks(std::string &text,
                                                                  const std::vector<std::string> &notNull);

// How many tables had their definition rewritten in SQLite's schema to
// take their checks out (each makes every connection read the whole schema
// again): a table made again by DDL is made without them.
uint64_t rowCheckSchemaRewrites();

} // namespace vnsim
