#pragma once
// Stored code: CREATE [OR REPLACE] PROCEDURE, FUNCTION, PACKAGE [BODY], TYPE
// [BODY], TRIGGER and JAVA SOURCE; ALTER ... COMPILE; DROP of each kind.
//
// Catalogue tables (created with the database, read by the dictionary views):
//   vn$objects     one row per unit (type 'PROCEDURE', 'PACKAGE BODY', ...;
//                  a trigger's table in table_name, its owner in target_owner)
//   vn$status      object_id, status ('VALID'/'INVALID'), last_ddl, spec_time
//                  ('YYYY-MM-DD HH24:MI:SS'): a code object without a row is
//                  VALID; ALL_OBJECTS reads STATUS, LAST_DDL_TIME and
//                  TIMESTAMP from here (coalesce(status, 'VALID'))
//   vn$source      owner, name, type, line, text (each line ends with LF)
//   vn$errors      owner, name, type, sequence, line, position, text
//   vn$arguments   ALL_ARGUMENTS' columns, one row per argument
//   vn$dependencies owner, name, type, referenced_owner/_name/_type, ref_sig
//   vn$procedures  owner, object_name, procedure_name, object_type,
//                  subprogram_id, overload
//   vn$triggers    ALL_TRIGGERS' columns
//
// A compile with errors stores everything, marks the unit INVALID and throws
// ORA-24344 after the DDL committed (the OCI side answers
// OCI_SUCCESS_WITH_INFO).

#include "engine/plsql/plsql.h"
#include "engine/sql/sql.h"

#include <sqlite3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vnsim {

// What the stored-code DDL needs of the session.
class CodeHost {
public:
    virtual ~CodeHost() = default;
    virtual sqlite3 *codeDb() = 0;
    virtual Catalog &codeCatalog() = 0;
    virtual std::string codeUser() = 0;
    virtual bool codeHasPrivilege(const std::string &priv) = 0;
    // Runs body as one DDL transaction (implicit commits around it).
    virtual void codeDdl(const std::function<void()> &body) = 0;
    // Runs body with what `owner` was granted himself or through PUBLIC
    // (never his roles), as named code compiles and runs.
    virtual void codeAsOwner(const std::string &owner, const std::function<void()> &body)
    {
        (void)owner;
        body();
    }
};

// Creates the catalogue tables when missing.
void ensureCodeCatalogue(sqlite3 *db);

// True when the text is stored-code DDL (CREATE/ALTER/DROP of a code kind,
// ALTER TRIGGER, CREATE JAVA SOURCE even when the Java text does not lex).
bool isCodeDdl(const std::string &text);

// Runs it; throws OraError (ORA-24344 after a compile with errors).
void runCodeDdl(CodeHost &host, const std::string &text);

// How many unit compiles the process has run: one compile visits each unit
// it uses at most once.
uint64_t compiledUnits();
// How many anonymous blocks the process has compiled: a block is compiled
// once a run, not once a statement or a loop's turn, and a prepared block
// run again under the same objects not at all.
uint64_t compiledBlocks();

// After any DDL, inside its transaction: units whose referenced objects
// changed or went away turn INVALID (and their dependants with them);
// triggers of dropped tables go. Only the objects noted since the last
// refresh are read (see watchCodeSignatures).
void refreshCodeStatus(sqlite3 *db);

// Makes the connection note, in the database and in the changing
// transaction, every object whose rows a dependant's signature is read from
// change; on every connection that may change the catalogue, before it does.
void watchCodeSignatures(sqlite3 *db);

// A privilege on owner.name taken from `grantee` (a user, or PUBLIC: every
// other schema): the grantee's views and stored code that use the object,
// and what depends on them, are INVALID until compiled again.
void invalidateRevoked(sqlite3 *db, const std::string &owner, const std::string &name, const std::string &grantee);

// A view's references (inside the CREATE VIEW transaction): dependency rows
// for ALL_DEPENDENCIES and the invalidation of its dependants. Returns
// false when the query no longer translates.
bool recordViewDependencies(sqlite3 *db, Catalog &catalog, const std::string &owner, const std::string &name);

// Compiles an anonymous block whole before any of it runs, its names as
// `schema` finds them, with the stored-code compile check: throws ORA-06550
// naming each error in the order the compiler met it (with its companion
// "Statement ignored" line), at the first one's offset. `recompile`
// compiles again an invalid unit (owner, name) the block names, as a call
// of it would.
void compileAnonymousBlock(sqlite3 *db, Catalog &catalog, const std::string &schema, const std::string &text,
                           const std::vector<Token> &tokens,
                           const std::function<void(const std::string &, const std::string &)> &recompile);

// Calls of stored procedures and functions from PL/SQL (name as written:
// [schema.][package.]name), run by the block interpreter in the caller's
// session. A package's variables live in the session from its first use
// until the package is compiled again.
bool storedUnitExists(sqlite3 *db, const std::string &schema, const std::vector<std::string> &name);
// A variable or constant of a package's declared part named from outside it
// ([schema.]package.name); null when there is none or the host keeps no
// package state. The package is set up in the session first, as a call of it
// would be.
Value *storedPackageVariable(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                             bool *constant);
// The exception a package's header declares, named from outside it
// ([schema.]package.name): as a block holds it; nullopt when it is none.
std::optional<Value> storedPackageException(sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name);
// OPEN of a package header's cursor named from outside it
// ([schema.]package.cursor) with its arguments by position, run as the
// package's own code would; false when there is no such cursor.
bool openStoredPackageCursor(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                             const std::vector<Value> &args);
// Whether the package declares a procedure or function of that name.
bool packageDeclares(sqlite3 *db, const std::string &owner, const std::string &package, const std::string &name);
// The unit a call names, fully qualified: {owner, unit[, member]}; empty when
// nothing of that name exists.
std::vector<std::string> qualifiedUnitName(sqlite3 *db, const std::string &schema,
                                           const std::vector<std::string> &name);

// A type a block names that it does not declare: `name` as written (one to
// three parts), looked up in `package` (a package's own types, its body's
// too), then as a package's type, then as a schema-level type.
PlsqlTypePtr storedType(sqlite3 *db, const std::string &schema, const std::string &package,
                        const std::vector<std::string> &name);

// A stored function as SQL names it ([schema.][package.]name): nullopt when
// nothing of that name is a function.
struct StoredFunctionInfo {
    std::string owner, unit, type, member; // type FUNCTION or PACKAGE
    bool invalid = false;                  // the unit (or the package body) does not compile
    bool deterministic = false;
    std::string returnType;                // ALL_ARGUMENTS' DATA_TYPE of the result
    std::string key() const { return owner + "." + unit + (member.empty() ? "" : "." + member); }
};
std::optional<StoredFunctionInfo> resolveStoredFunction(sqlite3 *db, const std::string &schema,
                                                        const std::vector<std::string> &name);
// How deep stored units may call each other before STORAGE_ERROR.
inline constexpr int kMaxStoredCallDepth = 200;
bool callStoredUnit(PlsqlHost &host, sqlite3 *db, Catalog &catalog, const std::vector<std::string> &name,
                    std::vector<PlsqlHost::CallArg> &args, bool function, Value *result);

} // namespace vnsim
