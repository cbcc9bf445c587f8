#pragma once
// The data dictionary and the dynamic performance views, declared once each.
//
// A view is one DictView: its name (a base name such as "TABLES" shown as
// ALL_TABLES, USER_TABLES and DBA_TABLES, or a full name such as "V$SESSION"),
// the release it appears in, who may read it, its columns (Oracle's name and
// type, the release each column appears in, the families that have it, and a
// SQLite expression over the view's source) and the source: a SQLite SELECT
// over the catalogue tables (vn$objects, vn$columns ...) computed when the
// statement is parsed, so that DDL shows at once.
//
// A view the session's release lacks does not exist (ORA-00942 at parse), a
// column the release lacks is not a column (ORA-00904), as on a real server.

#include "engine/sql/sql.h"
#include "engine/types/values.h"

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vnsim {

class InstanceImpl;

// What a dictionary view needs of the session reading it.
struct DictSession {
    sqlite3 *db = nullptr;
    InstanceImpl *inst = nullptr;
    Catalog *catalog = nullptr;
    std::string user, schema;
    bool sysdba = false;
    int version = 0; // V: 100200
    std::string release, banner;
    int sid = 0, serial = 0;
    std::set<std::string> grantees;   // the user, PUBLIC and every role reached
    std::set<std::string> privileges; // system privileges held (through roles too)
    std::string dateFormat;
    std::string timestampFormat = "DD-MON-RR HH.MI.SSXFF AM";
    std::string timestampTzFormat = "DD-MON-RR HH.MI.SSXFF AM TZR";
    SessionNls nls; // ALTER SESSION's language, territory, numeric characters, sort
    bool hasRole(const std::string &r) const { return grantees.count(r) > 0; }
    bool has(const std::string &priv) const;
};

// Who may read a view (Oracle's rules): everyone; the catalogue readers
// (DBA role, SELECT_CATALOG_ROLE, SELECT ANY DICTIONARY, SYSDBA); the same
// for V$ views plus a SELECT grant on SYS.V_$name; SYS's own tables (OBJ$,
// USER$ ...): the DBA role, SELECT ANY DICTIONARY from 9.0 (SELECT ANY TABLE
// before it) or SYSDBA, not SELECT_CATALOG_ROLE.
enum class DictAccess { Public, Catalog, Dynamic, SysTable };

struct DictColumn {
    std::string name;
    ColType type;
    // SQLite expression over the source's columns. Numbers are wrapped in
    // vn_n(), dates given as 'YYYY-MM-DD HH24:MI:SS' texts, '' becomes NULL.
    std::string expr;
    int since = 0;                 // V of the first release with the column
    std::string families = "AUD"; // families that show it (ALL_, USER_, DBA_)
    int until = 0;                 // V of the first release without it (0: still there)
};

struct DictView {
    std::string name;     // "TABLES" (with families) or "V$SESSION"
    std::string families; // "AUD" → ALL_, USER_, DBA_; "" → the name alone
    int since = 0;
    int until = 0; // first release without it (0: still present)
    DictAccess access = DictAccess::Public;
    std::vector<DictColumn> cols;
    // The rows: a SQLite SELECT whose result columns the expressions use.
    std::string source;
    // ... or computed per session (V$ views, rows outside SQLite).
    std::function<std::string(const DictSession &)> sourceFn;
    // Row filters. Placeholders: {USER}, {SCHEMA} (quoted literals),
    // {GRANTEES} (the user, PUBLIC and roles, a literal list) and
    // {VISIBLE:o,n,k} (an object of owner o, name n and kind k is visible
    // to the user: owned, public, granted or covered by an ANY privilege).
    std::string userFilter = "owner = {SCHEMA}";
    std::string allFilter = "{VISIBLE:owner,name,kind}";
};

// A view of that name shown in those families ("AUD", or "" for the name alone).
DictView declareView(const std::string &name, const std::string &families);

// Column types.
ColType dictVarchar(uint32_t size);
ColType dictChar(uint32_t size);
ColType dictNumber();
ColType dictDate();
ColType dictLong();
ColType dictRaw(uint32_t size);
// The type's name as DATA_TYPE starts it (TIMESTAMP and INTERVAL whole).
std::string dictTypeText(uint16_t type, int precision, int scale);

// The old (case-insensitive) password verifier of a vn$users row as USER$
// shows it and IDENTIFIED BY VALUES takes it: the hash of the upper-case
// form, then the salt, in 80 upper-case hex digits; NULL without one.
std::string dictOldVerifier();

// A SELECT of literal rows (empty strings are NULL) with those column names;
// no rows: a SELECT of nothing with those columns.
std::string rowsUnion(const std::vector<std::vector<std::string>> &rows,
                      const std::vector<std::string> &names);

// The SQL of a key of a catalogue row's JSON attributes (its attrs column),
// else the fallback expression.
std::string attrColumn(const std::string &key, const std::string &fallback = "NULL");

// The view `name` as the session sees it: nullopt when the release has no
// such view or the user may not read it (both ORA-00942 for the caller).
std::optional<TableDef> dictionaryView(const DictSession &s, const std::string &name);

// The columns of the view owner.name as ALL_TAB_COLUMNS describes them
// (dictionary_viewcols.cpp); OraError when the view does not compile.
std::vector<ColumnInfo> describeViewColumns(Catalog &catalog, const std::string &owner, const std::string &name);

// Whether `name` is a dictionary view of some release (name resolution).
bool isDictionaryName(const std::string &name);

// Every view declared, of every release.
const std::vector<DictView> &dictionaryViews();
// The public synonyms of a short name for a USER_ view (TABS for
// USER_TABLES ...), each with the view it names.
const std::vector<std::pair<std::string, std::string>> &dictionaryShorthands();

// The dictionary's own objects as the catalogue views list them
// (dictionary_self.cpp): SYS's views, tables and supplied packages, and
// their public synonyms, kept in vn$dict_objects and vn$dict_columns and
// written again when this build declares them otherwise.
void ensureDictionaryObjects(sqlite3 *db);
// SELECTs of those objects and of the views' columns of the release
// `{VERSION}` (replaced when a view is read), with a last column
// dict_access: what reading them takes.
std::string dictionaryObjectRows();
std::string dictionaryColumnRows();
// The SQL condition that the session may see such an object, its name and
// access given as columns of the source.
std::string dictionaryObjectVisible(const DictSession &s, const std::string &name, const std::string &access);

// The supplied packages' subprograms and their parameters
// (dictionary_supplied.cpp): the tables that hold them, the signature of
// what this build declares (written again when it differs), and SELECTs of
// the release `{VERSION}`'s rows in the columns of vn$procedures and
// vn$arguments, with kind and dict_access (what reading them takes).
const char *suppliedSubprogramSchema();
std::string suppliedSubprogramSignature();
void writeSuppliedSubprograms(sqlite3 *db);
std::string suppliedProcedureRows();
std::string suppliedArgumentRows();

// A text bound as the catalogue keeps it ('' as NULL), and a write's step
// (ORA-00600 when SQLite refuses it): for the tables written once per build.
void dictBindText(sqlite3_stmt *st, int i, const std::string &v);
void dictStep(sqlite3 *db, sqlite3_stmt *st);

// Catalogue tables the views read and the engine's DDL writes: created when
// a database is opened, added to databases made by older builds.
void ensureDictionarySchema(sqlite3 *db);

// The declarations, by subsystem (each in its own source file).
void addCatalogViews(std::vector<DictView> &out);  // dictionary.cpp
void addDynamicViews(std::vector<DictView> &out);  // dictionary_v.cpp
void addLockViews(std::vector<DictView> &out);     // dictionary_locks.cpp
void addEventViews(std::vector<DictView> &out);    // dictionary_events.cpp
void addStoredCodeViews(std::vector<DictView> &out); // dictionary_code.cpp
void addMoreCatalogViews(std::vector<DictView> &out); // dictionary_more.cpp
void addPartitionViews(std::vector<DictView> &out);   // dictionary_part.cpp
void addLobViews(std::vector<DictView> &out);         // dictionary_lobs.cpp
void addStatisticsViews(std::vector<DictView> &out);  // statistics.cpp
void addJavaViews(std::vector<DictView> &out);        // dictionary_java.cpp
// Parameters, SGA and PGA, caches and their advice, segment statistics, redo logs.
void addMemoryViews(std::vector<DictView> &out);      // dictionary_memory.cpp

// The database's name as V$DATABASE gives it ("ORCL" when the alias is empty).
std::string dictDbName(const DictSession &s);
// An initialization parameter's value as V$PARAMETER shows it to the session.
std::string dictParameter(const DictSession &s, const std::string &name);
// Its global name (GLOBAL_NAME, DATABASE_PROPERTIES' GLOBAL_DB_NAME).
std::string dictGlobalName(const DictSession &s);
// Every profile's limits as DBA_PROFILES lists them (profile, resource_name,
// resource_type, lim): DEFAULT's as the release creates it or ALTER PROFILE
// set it, a created profile's unset ones 'DEFAULT'.
std::string profileLimitRows(const DictSession &s);
void addOverviewViews(std::vector<DictView> &out); // dictionary_overview.cpp
void addSessionActivityViews(std::vector<DictView> &out); // dictionary_sessions.cpp
void addJobViews(std::vector<DictView> &out);         // dictionary_jobs.cpp
void addGrantViews(std::vector<DictView> &out);       // dictionary_grants.cpp
void addUpdatableColumnViews(std::vector<DictView> &out); // dictionary_updatable.cpp
// V$OPTION, V$RESERVED_WORDS, V$TIMEZONE_NAMES, V$CONTROLFILE.
void addInstanceMakeupViews(std::vector<DictView> &out); // dictionary_instance.cpp
void addExtentViews(std::vector<DictView> &out);      // dictionary_storage.cpp

// The system privileges of the release as SYSTEM_PRIVILEGE_MAP lists them
// (number, name).
std::vector<std::pair<int, std::string>> releasePrivileges(int version);
// Every system privilege grant as the session's release has them (grantee,
// privilege, admin): those GRANT made (UNLIMITED TABLESPACE among them for a
// user granted DBA or RESOURCE) and the DBA role's, which it holds by being
// DBA.
std::string systemGrantRows(const DictSession &s);

// The dependency facts behind ALL_DEPENDENCIES and SYS.DEPENDENCY$: a SELECT
// of owner, name, type, referenced_owner, referenced_name, referenced_type.
std::string dependencyRows();

} // namespace vnsim

namespace vnsim {

// Live sessions of each instance for V$SESSION and their statistics for
// V$MYSTAT / V$SESSTAT (the session registers itself; counters are bumped by
// the code that does the work).
struct DictSessionInfo {
    int sid = 0, serial = 0;
    int64_t userId = 0;
    std::string user, schema, logonTime; // logonTime 'YYYY-MM-DD HH24:MI:SS'
};
void dictSessionStarted(const InstanceImpl *inst, const DictSessionInfo &info);
void dictSessionEnded(const InstanceImpl *inst, int sid);
// A live session's registration; nullopt when there is none.
std::optional<DictSessionInfo> dictSessionInfo(const InstanceImpl *inst, int sid);
void dictCount(const InstanceImpl *inst, int sid, const std::string &statistic, int64_t delta = 1);
// The instance's total of a statistic (V$SYSSTAT's VALUE) and its live sessions.
int64_t dictStatTotal(const InstanceImpl *inst, const std::string &statistic);
int dictSessionCount(const InstanceImpl *inst);
// The live sessions of one user (by the name he logged on with) in every
// process of the database.
int dictUserSessionCount(const InstanceImpl *inst, const std::string &user);
// A live session's statistic as V$SESSTAT shows it.
int64_t dictCounter(const InstanceImpl *inst, int sid, const std::string &statistic);
// A session's wait for an event (its name in the release: rowLockEvent ...)
// of `micros` microseconds; timedOut when the wait gave up at its limit.
void dictWait(const InstanceImpl *inst, int sid, const std::string &event, int64_t micros, bool timedOut = false);
void dictWaitsEnded(const InstanceImpl *inst, int sid);
void dictWaitsClosed(const InstanceImpl *inst);
// The event a wait for another transaction's row lock is counted under.
std::string rowLockEvent(int version);
// An event's wait class, its id and number, as V$EVENT_NAME gives them.
std::vector<std::string> dictWaitClass(const std::string &event);
// The waits a live session of this process has ended (V$SESSION_WAIT's SEQ#).
int64_t dictWaitCount(const InstanceImpl *inst, int sid);
// Forgets an instance's statistics (its totals outlive its sessions, not it).
void dictInstanceClosed(const InstanceImpl *inst);

} // namespace vnsim

namespace vnsim {

// Physical attribute clauses of CREATE TABLE / INDEX (TABLESPACE, PCTFREE,
// PCTUSED, INITRANS, MAXTRANS, STORAGE (...), LOGGING, CACHE, COMPRESS, ROW
// MOVEMENT, PARALLEL, MONITORING) from t[p]: consumed, checked as Oracle
// checks them (ORA-02211, 02207, 02209, 02226, 02143 ...) and merged into the
// JSON object `attrs`. Stops at the first token that is not such a clause.
void parsePhysicalAttributes(const std::vector<Token> &t, size_t &p, std::string &attrs);

} // namespace vnsim

namespace vnsim {

// Catalogue moves shared by RENAME, DROP TABLE and the recycle bin. All run
// inside the caller's DDL transaction on the session's connection.
// Renames a table with its columns, constraints' table, indexes' table,
// comments and grants (indexes and constraints keep their names).
void renameTable(sqlite3 *db, const std::string &owner, const std::string &from, const std::string &to);
// ALTER INDEX ... RENAME TO: the index under its new name; a key that uses
// it keeps using it.
void renameIndex(sqlite3 *db, const std::string &owner, const std::string &from, const std::string &to);
// Removes a table and everything hanging on it (DROP ... PURGE).
void purgeTable(sqlite3 *db, const std::string &owner, const std::string &table);
// DROP TABLE from 10g: the table, its indexes and constraints take BIN$
// names and are listed in the recycle bin.
void moveTableToBin(sqlite3 *db, const std::string &owner, const std::string &table);
// The recycle-bin name of the table to restore or purge: `name` itself when
// it is a BIN$ name in the bin, else the most recently dropped table of that
// original name; empty when none (ORA-38305 for the caller).
std::string binTable(sqlite3 *db, const std::string &owner, const std::string &name);
// FLASHBACK TABLE ... TO BEFORE DROP [RENAME TO n]: ORA-38312 when the name is
// taken; dependent indexes and constraints keep their BIN$ names.
void restoreFromBin(sqlite3 *db, const std::string &owner, const std::string &binName,
                    const std::string &newName);
// PURGE TABLE/INDEX of a BIN$ object, PURGE RECYCLEBIN (owner) or
// PURGE DBA_RECYCLEBIN (owner empty).
void purgeBinObject(sqlite3 *db, const std::string &owner, const std::string &binName);
void purgeBin(sqlite3 *db, const std::string &owner);
// A DDL change of an object: LAST_DDL_TIME and TIMESTAMP move to now.
void touchObject(sqlite3 *db, const std::string &owner, const std::string &name, const std::string &type);

} // namespace vnsim
