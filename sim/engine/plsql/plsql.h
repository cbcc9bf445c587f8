#pragma once
// The anonymous-block subset of PL/SQL the access layer needs: declarations,
// assignments, SELECT INTO, DML, OPEN :c FOR, IF, loops, RAISE and
// RAISE_APPLICATION_ERROR, COMMIT/ROLLBACK and exception handlers.

#include "engine/engine.h"
#include "engine/plsql/plsqltypes.h"
#include "engine/sql/sql.h"

#include <map>
#include <string>
#include <vector>

namespace vnsim {

// The session's DBMS_OUTPUT buffer.
struct DbmsOutput {
    bool enabled = false;
    std::vector<std::string> lines;
    size_t next = 0;     // first line not yet read by GET_LINE
    std::string partial; // PUT without NEW_LINE
    // ENABLE's buffer size in bytes (0: unlimited, ENABLE(NULL)) and the
    // bytes the unread lines and the partial line hold.
    size_t limit = 20000;
    size_t used = 0;
};

class PlsqlHost {
public:
    virtual ~PlsqlHost() = default;
    virtual DbmsOutput &output() = 0;
    // Runs one SQL statement; named binds by placeholder name. Queries fill
    // rows and cols.
    virtual uint64_t runSql(const std::string &text, std::map<std::string, Value *> &binds,
                            std::vector<std::vector<Value>> *rows,
                            std::vector<ColumnInfo> *cols) = 0;
    // One argument of a call: its value, and where an OUT value goes when the
    // argument is a variable or a bind (null otherwise). name: named notation.
    struct CallArg {
        std::string name;
        Value value;
        Value *target = nullptr;
    };
    // Throws ORA-01013 when a break came for the call running. A loop asks
    // at each turn: a loop that runs no SQL never meets SQLite's progress
    // handler, which stops the calls that do.
    virtual void checkCancel() {}
    // A type declared outside the block: a package's (name [owner.]pkg.type,
    // or type alone inside the package `package`) or a schema type. Null
    // when there is none.
    virtual PlsqlTypePtr namedType(const std::vector<std::string> &name, const std::string &package)
    {
        (void)name, (void)package;
        return nullptr;
    }
    // Whether a stored procedure or function of that name exists.
    virtual bool hasStored(const std::vector<std::string> &name)
    {
        (void)name;
        return false;
    }
    // Whether the package declares a subprogram of that name.
    virtual bool packageDeclares(const std::string &owner, const std::string &package, const std::string &name)
    {
        (void)owner, (void)package, (void)name;
        return false;
    }
    // Calls a stored procedure (function: its value into *result). false when
    // nothing of that name exists, so that the caller reports PLS-00201.
    virtual bool callStored(const std::vector<std::string> &name, std::vector<CallArg> &args,
                            bool function, Value *result)
    {
        (void)name, (void)args, (void)function, (void)result;
        return false;
    }
};

// A cursor whose rows are already computed (OPEN :c FOR ...).
std::shared_ptr<Cursor> makeCursor(std::vector<ColumnInfo> cols,
                                   std::vector<std::vector<Value>> rows);

// For tokens [from, to) of embedded SQL: which name a column by its place
// alone (an INSERT's column list, a SET clause's targets), so that no PL/SQL
// variable of the same name replaces it. Indexed from `from`.
std::vector<bool> columnTargets(const std::vector<Token> &tokens, size_t from, size_t to);

void runBlock(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
              std::map<std::string, Value *> &binds);

// What a stored subprogram's body knows besides its tokens: the package it
// belongs to (its types are in scope), its parameters' declared types and
// whether it returns a BOOLEAN.
struct SubprogramContext {
    std::string package;
    std::string owner; // the package's owner
    std::map<std::string, std::string> paramTypes; // name: the type as written
    bool returnsBoolean = false;
};

// Runs a stored subprogram's body: tokens [from, end) are its "[declarations]
// BEGIN ... END [name];", params its parameters as local variables (their
// final values are left there for OUT copies). Returns the RETURN value.
Value runSubprogram(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
                    size_t from, size_t end, std::map<std::string, Value> &params,
                    const SubprogramContext &context = {});

} // namespace vnsim
