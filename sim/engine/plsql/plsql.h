#pragma once
// The anonymous-block subset of PL/SQL the access layer needs: declarations,
// assignments, SELECT INTO, DML, OPEN :c FOR, IF, loops, RAISE and
// RAISE_APPLICATION_ERROR, COMMIT/ROLLBACK and exception handlers.

#include "engine/engine.h"
#include "engine/plsql/plsqltypes.h"
#include "engine/sql/sql.h"

#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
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

// A program unit as a debugger names it: namespace 0 for an anonymous
// block, 1 for a top-level unit or a package's declared part, 2 for a
// package body, 3 for a trigger.
struct DebugProgram {
    int ns = 0;
    std::string owner, name;
    bool debugInfo = true; // compiled for debugging (an anonymous block always is)
};

// A unit running under a debugger, as the debugger may see it while the
// unit is stopped. Called on the unit's own thread only.
class DebugUnit {
public:
    virtual ~DebugUnit() = default;
    virtual const DebugProgram &program() const = 0;
    // A variable visible where the unit stands (package: among the package's
    // own variables only); null when there is none. readOnly: a constant or
    // an IN parameter.
    virtual Value *findVariable(const std::string &name, bool package, bool *readOnly) = 0;
    // Whether the variable is a BOOLEAN (its value is 1 or 0).
    virtual bool isBoolean(const std::string &name) const = 0;
    // Runs "name := expression;" in the unit's scope; throws OraError.
    virtual void assign(const std::string &statement) = 0;
    // A scalar's text as TO_CHAR gives it.
    virtual std::string textOf(const Value &v) = 0;
};

// What the interpreter tells a debugger. enter and leave bracket each unit's
// run; line comes before each statement and may block, or throw to stop the
// run.
class DebugHook {
public:
    virtual ~DebugHook() = default;
    virtual void enter(DebugUnit &unit) = 0;
    virtual void leave(DebugUnit &unit) noexcept = 0;
    virtual void line(DebugUnit &unit, unsigned line) = 0;
};

struct FnHost;

// How this thread's PL/SQL expressions were evaluated so far: by the value
// code alone, or as SQL statements.
struct ExpressionCounts {
    uint64_t native = 0, sql = 0;
};
ExpressionCounts plsqlExpressionCounts();
// While one lives, this thread's PL/SQL evaluates every expression as a SQL
// statement: the reference the evaluation without SQL is held to.
class SqlExpressionsOnly {
public:
    SqlExpressionsOnly();
    ~SqlExpressionsOnly();
    SqlExpressionsOnly(const SqlExpressionsOnly &) = delete;
    SqlExpressionsOnly &operator=(const SqlExpressionsOnly &) = delete;
};

class PlsqlHost {
public:
    virtual ~PlsqlHost() = default;
    virtual DbmsOutput &output() = 0;
    // What SQL's functions run with (the session's NLS settings...): the
    // interpreter evaluates expressions that need no table with them, and
    // through SQL where there is none.
    virtual FnHost *functionHost() { return nullptr; }
    // Runs one SQL statement; named binds by placeholder name. Queries fill
    // rows and cols.
    virtual uint64_t runSql(const std::string &text, std::map<std::string, Value *> &binds,
                            std::vector<std::vector<Value>> *rows,
                            std::vector<ColumnInfo> *cols) = 0;
    // Runs one of the code's own SQL statements, static or dynamic (what
    // runSql otherwise runs is the code's expressions and declarations):
    // in invoker's-rights code its names are the current user's.
    virtual uint64_t runStatement(const std::string &text, std::map<std::string, Value *> &binds,
                                  std::vector<std::vector<Value>> *rows, std::vector<ColumnInfo> *cols)
    {
        return runSql(text, binds, rows, cols);
    }
    // One argument of a call: its value, and where an OUT value goes when the
    // argument is a variable or a bind (null otherwise). name: named notation.
    struct CallArg {
        std::string name;
        Value value;
        Value *target = nullptr;
        // The target's declared type, which an OUT value must fit; null
        // when not known.
        PlsqlTypePtr targetType;
        // The value is a BOOLEAN's (1, 0 or NULL), which only a BOOLEAN
        // parameter takes; false also where that is not known.
        bool boolean = false;
    };
    // Runs `body`, which runs SQL, as one statement: when it throws, what
    // it changed is undone and the rest of the transaction stays.
    virtual void asOneStatement(const std::function<void()> &body) { body(); }
    // Runs an autonomous unit's body as a transaction of its own, the
    // caller's suspended meanwhile (PRAGMA AUTONOMOUS_TRANSACTION). A host
    // without transactions of its own cannot.
    virtual void autonomous(const std::function<void()> &body)
    {
        (void)body;
        throw oraError(3001);
    }
    // The columns of the table `name` of `schema` (empty: as the session
    // resolves a name alone) as the session sees it; nullopt when the name is
    // no table the host can read the columns of cheaply.
    virtual std::optional<std::vector<std::string>> tableColumns(const std::string &schema, const std::string &name)
    {
        (void)schema, (void)name;
        return std::nullopt;
    }
    // The release the server stands for, as 100204 for 10.2.0.4.
    virtual int version() const { return 100204; }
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
    // The debugger of a run under DBMS_DEBUG; null otherwise (the common
    // case, which costs one test per statement).
    virtual DebugHook *debugHook() { return nullptr; }
    // A supplied package's variable or constant ([SYS.]DBMS_X.NAME); null
    // when the name is none.
    virtual Value *packageVariable(const std::vector<std::string> &name, bool *constant)
    {
        (void)name, (void)constant;
        return nullptr;
    }
    // The variables of a stored package ("OWNER.PACKAGE") in this session,
    // kept from call to call; null where the host keeps none. `version`
    // names the package's compiled form: state made for another version
    // (the package was compiled since) is emptied. `fresh` tells the caller
    // that the state is empty and its declarations and initialisation must
    // run; `held` is the version of the state the session held (0: none).
    virtual std::map<std::string, Value> *packageState(const std::string &key, size_t version, bool &fresh,
                                                       size_t &held)
    {
        (void)key, (void)version;
        fresh = true;
        held = 0;
        return nullptr;
    }
    // Empties the state of the package `key`, or of every package when it
    // is empty: the next use sets it up again.
    virtual void forgetPackageState(const std::string &key) { (void)key; }
    // The implicit cursor SQL of the call running: the rows of its most
    // recent SELECT or DML statement, whichever unit ran it; null where
    // each unit keeps its own.
    virtual std::optional<uint64_t> *implicitCursorRows() { return nullptr; }
    // OPEN of a package header's cursor from outside the package
    // ([owner.]package.cursor), its arguments by position; false when the
    // name is no such cursor.
    virtual bool openPackageCursor(const std::vector<std::string> &name, const std::vector<Value> &args)
    {
        (void)name, (void)args;
        return false;
    }
    // A package header's exception named from outside the package
    // ([owner.]package.name): the ORA code it stands for (a number) or its
    // identity (text); nullopt when the name is none.
    virtual std::optional<Value> packageException(const std::vector<std::string> &name)
    {
        (void)name;
        return std::nullopt;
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
    // A parameter of a supplied subprogram as its package declares it, and
    // the text of its default value, if it has one.
    struct Parameter {
        std::string name;
        std::optional<std::string> defaultText;
    };
    // The parameters of the supplied subprogram [SYS.]PACKAGE.NAME, one list
    // per overload; none when the host knows no such subprogram.
    virtual std::vector<std::vector<Parameter>> suppliedParameters(const std::vector<std::string> &name)
    {
        (void)name;
        return {};
    }
    // Compiles an anonymous block whole before any of it runs; throws
    // ORA-06550 with every error found.
    virtual void compileBlock(const std::string &text, const std::vector<Token> &tokens) = 0;
    // Calls a stored procedure (function: its value into *result). false when
    // nothing of that name exists, so that the caller reports PLS-00201.
    virtual bool callStored(const std::vector<std::string> &name, std::vector<CallArg> &args,
                            bool function, Value *result)
    {
        (void)name, (void)args, (void)function, (void)result;
        return false;
    }
};

// For arguments given by position ("") then by name, in the order written:
// for each parameter the index of the argument given for it (-1: left to its
// default). nullopt when they do not fit: a name unknown or given twice, too
// many, one without a default missing.
std::optional<std::vector<int>> parameterOrder(const std::vector<std::string> &names,
                                               const std::vector<PlsqlHost::Parameter> &params);

// The parameters of the supplied subprogram PACKAGE.NAME in the release,
// one list per overload, as the catalogue lists them; none when it has no
// such subprogram.
std::vector<std::vector<PlsqlHost::Parameter>> suppliedParameterLists(sqlite3 *db, const std::vector<std::string> &name,
                                                                      int version);

// Whether a value is of the family of a parameter's declared type: the
// overload taking it without a conversion.
bool sameTypeFamily(const Value &v, const std::string &paramType);

// Where the target of the ':=' at token `assign` starts (a name, its
// fields and subscripts), not before token `from`.
size_t assignmentTarget(const std::vector<Token> &tokens, size_t from, size_t assign);

// A cursor whose rows are already computed (OPEN :c FOR ...).
std::shared_ptr<Cursor> makeCursor(std::vector<ColumnInfo> cols,
                                   std::vector<std::vector<Value>> rows);

// In the value of an assignment, tokens [from, end) of text: a name that
// starts a line after a whole operand, where another statement begins for
// want of a ';'; end when none does.
size_t nextStatementAt(const std::string &text, const std::vector<Token> &t, size_t from, size_t end);

// Where tokens [from, to) stop being one PL/SQL expression (pathOnly: one
// name with its fields, calls and subscripts, as a call statement or an
// assignment's target): the token the compiler could not take and the
// symbols it expected there, `closer` among them for the place of the token
// at `to`. nullopt when the tokens are whole.
struct ExpressionBreak {
    size_t at;
    std::string expecting;
};
std::optional<ExpressionBreak> expressionBreak(const std::vector<Token> &t, size_t from, size_t to,
                                               const char *closer, bool pathOnly = false);
// The symbols the compiler lists as expected after a whole operand, `closers`
// among them.
std::string operatorExpected(const std::string &closers);

// For tokens [from, to) of embedded SQL: which name a column by its place
// alone (an INSERT's column list, a SET clause's targets) or a table, so
// that no PL/SQL variable of the same name replaces it. Indexed from `from`.
std::vector<bool> sqlOwnNames(const std::vector<Token> &tokens, size_t from, size_t to);

// How DBMS_UTILITY's call stack names a block sent by a client.
inline constexpr const char *kAnonymousBlock = "anonymous block";

// `unit` names the block in DBMS_UTILITY's call stack (a trigger's "trigger
// OWNER.NAME"). An anonymous block is compiled whole first (the host's
// compileBlock); a trigger's body was compiled with the trigger.
void runBlock(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
              std::map<std::string, Value *> &binds, const std::string &unit = kAnonymousBlock);

// DBMS_UTILITY.FORMAT_ERROR_STACK and FORMAT_ERROR_BACKTRACE: the error whose
// handler runs innermost on this thread (nullopt: none); FORMAT_CALL_STACK:
// the PL/SQL units running on it, innermost first.
std::optional<std::string> plsqlErrorStack();
std::optional<std::string> plsqlErrorBacktrace();
std::string plsqlCallStack();

// What a stored subprogram's body knows besides its tokens: the package it
// belongs to (its types are in scope), its parameters' declared types and
// whether it returns a BOOLEAN.
struct SubprogramContext {
    std::string name; // the subprogram's own, which qualifies its names
    std::string package;
    std::string owner; // the package's owner
    DebugProgram program;                    // the unit as a debugger names it
    std::set<std::string> readOnly;          // IN parameters and the package's constants
    std::set<std::string> packageVariables;  // names of the package's own variables
    // Where the package's variables live between calls (the session's
    // state); null: they are among the parameters, for this call alone.
    std::map<std::string, Value> *packageState = nullptr;
    // The package's cursors, each its declaration "CURSOR c ... IS query;".
    std::vector<std::string> packageCursors;
    // The package's exceptions, as a block holds them.
    std::map<std::string, Value> packageExceptions;
    std::map<std::string, std::string> paramTypes; // name: the type as written
    bool returnsBoolean = false;
    // A function: its body must end by RETURN (ORA-06503).
    bool function = false;
    // The unit as DBMS_UTILITY's call stack names it ("procedure SCOTT.P").
    std::string callStackName = kAnonymousBlock;
};

// Runs a stored subprogram's body: tokens [from, end) are its "[declarations]
// BEGIN ... END [name];", params its parameters as local variables (their
// final values are left there for OUT copies). Returns the RETURN value.
Value runSubprogram(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
                    size_t from, size_t end, std::map<std::string, Value> &params,
                    const SubprogramContext &context = {});

// The identifiers a unit's source declares (parameters, variables and
// constants), in their order, each once.
std::vector<std::string> declaredIdentifiers(const std::string &text);
// vn_idl_identifiers(owner, name, type) in SQL: those of a stored unit, each
// closed by a double quote (the dictionary's identifier list).
void registerIdentifierFunction(sqlite3 *db);

} // namespace vnsim
