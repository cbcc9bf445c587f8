#pragma once

// The interpreter of PL/SQL blocks and of stored subprograms' bodies. Its
// definitions stand in these files: plsql.cpp (names, values and expressions,
// which run as SQL), plsql_statements.cpp (declarations, statements, calls
// and DBMS_OUTPUT), plsql_loops.cpp (loops and labels), plsql_control.cpp
// (CASE, exceptions), plsql_scalars.cpp (scalar types' limits),
// plsql_subprograms.cpp (procedures and functions declared in a block) and
// plsql_cursors.cpp (cursors, their attributes,
// SELECT and DML with INTO, BULK COLLECT and RETURNING).

#include "engine/plsql/plsql.h"
#include "engine/types/number.h"
#include "engine/types/values.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

namespace vnsim::plsqlrun
{

// An expression the interpreter evaluated as SQL (plsql_native.cpp counts them).
void countSqlExpression();

// An error of the PL/SQL runtime with its text.
OraError runtimeError(int code);

// A fault of the unit's own text met while it runs (what the compile check
// let through): a compile error, which no handler of the unit catches. Out
// of the unit it is an error as any other (an enclosing block that ran it
// dynamically may handle it).
struct UnitCompileError : OraError {
    explicit UnitCompileError(OraError e) : OraError(std::move(e)) {}
};
inline bool isUnitCompileError(const OraError &e) { return dynamic_cast<const UnitCompileError *>(&e) != nullptr; }

// A token that can be a name (plain or quoted).
inline bool nameToken(const Token &k)
{
    return k.kind == Token::Ident || k.kind == Token::QIdent;
}

// Control flow out of loops and blocks.
struct ExitLoop {
    std::string label; // EXIT label: the loop so labelled; empty: the innermost
    bool next = false; // CONTINUE: that loop's next iteration instead
};
// GOTO label: unwinds to the sequence of statements the label stands in.
struct GotoSignal {
    std::string label;
    size_t at; // the GOTO's first token
};
// RETURN in a stored subprogram: unwinds to runSubprogram.
struct ReturnSignal {
    Value value;
};

// The rows of a cursor opened in PL/SQL (OPEN c, OPEN c FOR), computed at
// the open. A client reads it through fetch, which ends it after the last
// row; PL/SQL's FETCH reads through next, which past the end keeps
// answering no row until CLOSE.
class RowsCursor : public Cursor
{
public:
    RowsCursor(std::vector<ColumnInfo> cols, std::vector<std::vector<Value>> rows)
        : cols_(std::move(cols)), rows_(std::move(rows))
    {
    }
    std::vector<ColumnInfo> describe() override { return cols_; }
    bool fetch(std::vector<Value> &row) override
    {
        if (closed_)
            throw oraError(1002);
        if (!next(row)) {
            closed_ = true;
            return false;
        }
        return true;
    }
    void close() override { closed_ = true; }
    uint64_t rowCount() const override { return pos_; }

    bool next(std::vector<Value> &row)
    {
        if (pos_ >= rows_.size())
            return false;
        row = rows_[pos_++];
        return true;
    }
    bool isOpen() const { return !closed_; }
    size_t width() const { return cols_.size(); }
    // Whether PL/SQL's last FETCH gave a row; none before the first.
    std::optional<bool> found;
    // A cursor declared FOR UPDATE: the ROWID of each row, for WHERE
    // CURRENT OF. Null for any other cursor.
    std::optional<std::vector<Value>> rowids;
    // The ROWID of the row last fetched, which a fetch past the end leaves
    // in place; null before the first fetch.
    const Value *currentRowid() const
    {
        return rowids && pos_ > 0 && pos_ <= rowids->size() ? &(*rowids)[pos_ - 1] : nullptr;
    }

private:
    std::vector<ColumnInfo> cols_;
    std::vector<std::vector<Value>> rows_;
    size_t pos_ = 0;
    bool closed_ = false;
};

struct Interp : DebugUnit {
    Interp(PlsqlHost &h, const std::string &source, const std::vector<Token> &tokens,
           std::map<std::string, Value *> &bound)
        : host(h), text(source), t(tokens), binds(bound)
    {
    }
    // Under a debugger: the hook, the unit as it names it, and the names
    // SET_VALUE may not change.
    DebugHook *debug = nullptr;
    DebugProgram debugProgram;
    std::set<std::string> readOnly, packageVariables;
    // The package's variables shared by every call of it in the session;
    // looked up after the unit's own scopes.
    std::map<std::string, Value> *packageState = nullptr;
    // The package's exceptions, found after the unit's own.
    std::map<std::string, Value> packageExceptions;
    std::vector<unsigned> lineStarts; // offsets after each line feed, built on first use
    PlsqlHost &host;
    const std::string &text;
    const std::vector<Token> &t;
    std::map<std::string, Value *> &binds;
    std::vector<std::map<std::string, Value>> scopes;
    size_t p = 0;
    bool skipping = false;                        // parsing without executing
    std::map<std::string, PlsqlTypePtr> types;    // TYPE x IS ... of the block
    std::map<std::string, PlsqlTypePtr> varTypes; // declared variables' types, by name
    std::string package;                          // the package whose types are in scope
    std::string packageOwner;
    // Names of the package's own subprograms, called without its name.
    std::map<std::string, bool> packageMembers;
    bool packageMember(const std::string &name);
    bool returnsBoolean = false; // a stored function returning BOOLEAN
    // Blocks entered, the outermost 1: only its declarations may make the
    // unit autonomous, which its body then runs as.
    int blockDepth = 0;
    bool autonomous = false;
    // CURSOR c [(parameters)] IS query: the query's tokens and the
    // parameters' names and default-value tokens.
    struct DeclaredCursor {
        struct Param {
            std::string name;
            size_t defFrom = 0, defTo = 0; // no default when equal
        };
        std::vector<Param> params;
        size_t from = 0, to = 0;
    };
    std::map<std::string, DeclaredCursor> cursors;
    // Where a declared cursor's open rows live: a variable of the block
    // that declared it, named so that no identifier reaches it. Null while
    // the cursor is closed; the block's end takes it away, closing it.
    static std::string cursorSlot(const std::string &name) { return name + "%"; }
    // The implicit cursor SQL: the rows the last SELECT or DML statement
    // gave, none before the first. The host's when it keeps one for the
    // whole call, so that a caller sees its callee's last statement;
    // otherwise the unit's own.
    std::optional<uint64_t> ownRows;
    std::optional<uint64_t> &sqlRows = host.implicitCursorRows() ? *host.implicitCursorRows() : ownRows;
    // Inside FORALL after its first iteration: RETURNING BULK COLLECT adds
    // to the collections instead of replacing them.
    bool bulkAppend = false;
    // SQL%BULK_ROWCOUNT: the rows of each iteration of the last FORALL, by its index.
    std::map<int64_t, uint64_t> bulkRowCounts;
    // SQL%BULK_EXCEPTIONS: the iterations of the last FORALL ... SAVE
    // EXCEPTIONS that failed, by their number in the run, and their codes.
    std::vector<std::pair<int64_t, int>> bulkExceptions;
    // While FORALL binds an iteration: an element missing from a
    // collection is ORA-22160, not NO_DATA_FOUND.
    bool forallBinding = false;
    std::deque<Value> temps; // element values bound into SQL texts
    // Binds v into b for a SQL text under the next of the names vn$e1,
    // vn$e2 ... of that text: the same statement gets the same text at
    // every run, which the session keeps translated. Its name.
    std::string boundTemp(Value v, std::map<std::string, Value *> &b);
    // The element values bound while one lives go with it: what a statement
    // or an expression bound is needed until it has run.
    struct TempsScope {
        explicit TempsScope(Interp &in) : in_(in), mark_(in.temps.size()) {}
        ~TempsScope()
        {
            while (in_.temps.size() > mark_)
                in_.temps.pop_back();
        }
        TempsScope(const TempsScope &) = delete;
        TempsScope &operator=(const TempsScope &) = delete;

    private:
        Interp &in_;
        size_t mark_;
    };
    // The columns of the tables a SQL statement of the block names, by the
    // statement's first token, and of each table by its name as written:
    // read once a run.
    struct StatementNames {
        std::set<std::string> columns;
        size_t valuesFrom = 0, valuesTo = 0; // an INSERT's VALUES ( ... ), where none is in scope
    };
    std::map<size_t, StatementNames> statementColumnCache;
    std::map<std::string, std::set<std::string>> tableColumnCache;
    const StatementNames &statementColumns(size_t from);
    // Whether token i of the SQL statement whose tokens from `from` on the
    // block runs names a column of its tables, which a variable of the same
    // name does not replace.
    bool columnHidesVariable(size_t i, size_t from);

    const Token &cur() const { return t[std::min(p, t.size() - 1)]; }
    const Token &peek(size_t k) const { return t[std::min(p + k, t.size() - 1)]; }
    bool isKw(const char *w, size_t k = 0) const { return isKeyword(peek(k), w); }
    bool isOp(const char *o, size_t k = 0) const { return isOperator(peek(k), o); }
    bool acceptKw(const char *w) { return acceptIf(t, p, isKeyword, w); }
    bool acceptOp(const char *o) { return acceptIf(t, p, isOperator, o); }
    // Moves p to the next `op` outside parentheses (or to the end).
    void skipBalancedTo(const char *op);
    unsigned lineOf(size_t tok);
    unsigned columnOf(size_t tok) const;
    [[noreturn]] void syntax(const std::string &found);
    void expectKw(const char *w);
    void expectOp(const char *o);

    Value *variable(const std::string &n);
    // [SYS.]DBMS_LOB.GETLENGTH(v) at token i, v a variable holding a
    // temporary LOB: the token after its ")"; 0 for anything else.
    size_t temporaryLobLengthAt(size_t i, size_t to);

    // The index-by table token i names (a bind or a variable), if any.
    Value *tableAt(size_t i);
    // The token ranges of the comma-separated items inside the '(' at
    // token open and its ')'.
    std::vector<std::pair<size_t, size_t>> arguments(size_t open) const;
    // The ')' closing the '(' at token open.
    size_t closing(size_t open) const;
    // A table key: an integer; NULL is refused as Oracle does.
    int64_t keyOf(size_t from, size_t to);
    // A key of the table keyed by text: the text of tokens [from, to),
    // ORA-06502 when it is NULL or longer than the table's keys.
    std::string textKeyOf(size_t from, size_t to, const Value &table);
    // tableMethod of a table keyed by text.
    bool keyedMethod(size_t i, size_t to, const Value &tab, size_t &end, Value &out, bool &isCond);
    // tab.DELETE of a table keyed by text: all, one key or a range.
    void keyedDelete(Value &tab, const std::vector<std::pair<size_t, size_t>> &args);
    static Value keyValue(const std::map<int64_t, Value> &m,
                          std::map<int64_t, Value>::const_iterator it);
    // A table method at token i (the table's token): COUNT, FIRST, LAST,
    // EXISTS(k), NEXT(k), PRIOR(k). Sets *end past it and returns the SQL
    // text standing for its value.
    bool tableMethod(size_t i, size_t to, const Value &tab, size_t &end, Value &out, bool &isCond);

    // The value a path names for reading: from the record or collection at
    // token i through fields (.f) and elements ((k)); end is left after it.
    const Value *readPath(size_t i, size_t to, size_t &end);

    // SQL text of tokens [from, to) with local variables turned into binds.
    std::string sqlText(size_t from, size_t to, std::map<std::string, Value *> &b);
    // Lazy evaluation where a function the blocks declare stands in an
    // expression: whether one is called in tokens [from, to); the places of
    // `keyword` outside parentheses and CASE; a condition of AND or OR
    // evaluated operand by operand (1, 0 or NULL; nullopt: nothing lazy to
    // do); the end of the CASE at `at` (past its END; 0: none); the CASE's
    // value from its chosen branch alone; COALESCE's from its first
    // argument not NULL.
    bool callsLocalFunction(size_t from, size_t to);
    std::vector<size_t> topLevelKeywords(size_t from, size_t to, const char *keyword) const;
    std::optional<Value> lazyCondition(size_t from, size_t to);
    size_t caseEnd(size_t at, size_t to) const;
    Value caseValue(size_t at, size_t end);
    Value coalesceValue(size_t open);

    // Whether sqlText is making a PL/SQL expression (not a SQL statement).
    bool expression = false;
    struct ExpressionScope {
        explicit ExpressionScope(Interp &in) : in_(in), was_(in.expression) { in.expression = true; }
        ~ExpressionScope() { in_.expression = was_; }
        ExpressionScope(const ExpressionScope &) = delete;
        ExpressionScope &operator=(const ExpressionScope &) = delete;

    private:
        Interp &in_;
        bool was_;
    };
    // UPDATE's SET ROW = record: "SET col = :field, ..." over the columns
    // of the table or view named at tableAt, the fields bound into b.
    // ORA-00913 or ORA-00947 when the counts differ.
    std::string rowAssignments(size_t tableAt, const Value &record, std::map<std::string, Value *> &b);
    // Token i and the next make PL/SQL's exponent operator **.
    bool powerAt(size_t i) const;
    // Where the operand starting at token i ends: a literal, a bind, a
    // parenthesised expression, or a name with its calls, fields and
    // attributes; i when none starts there.
    size_t operandEnd(size_t i, size_t to) const;

    size_t findEndOfStatement();

    // Passes the rest of the statement and its ';'; returns where the ';' stands.
    size_t passStatement();

    Value evalExpr(size_t from, size_t to);

    bool evalCond(size_t from, size_t to);
    // An expression's error as PL/SQL's own statements raise it.
    static void procedural(const OraError &e);

    // Tokens up to (not including) one of the keywords at depth 0.
    size_t scanTo(const std::vector<const char *> &stops);

    // lo .. hi of a FOR or FORALL, the upper bound ending before one of
    // `stops`: where each bound's tokens start and end; p is left at the stop.
    struct Bounds {
        size_t lo, loEnd, hi, hiEnd;
    };
    Bounds bounds(const std::vector<const char *> &stops);

    // Tokens [i, ...) naming a supplied package's variable as
    // [SYS.]PACKAGE.NAME, not a local variable's field and not a call; end is
    // left after the name.
    Value *suppliedVariable(size_t i, size_t to, size_t &end, bool *constant);

    Value *target(const std::string &kind);
    // EXECUTE IMMEDIATE after its two keywords, up to and past its ";".
    void executeImmediate(bool exec);

    PlsqlTypeResolver resolver();
    [[noreturn]] void plsError(size_t tok, const std::string &msg);
    // The expression [from, to) named what nothing declares (e, ORA-00904
    // from its SQL): PLS-00201 for that name; otherwise nothing.
    void undeclared(size_t from, size_t to, const OraError &e);
    // The expression [from, to) whose SQL failed with e is no expression
    // PL/SQL's grammar takes: PLS-00103 at the token that breaks it;
    // otherwise nothing.
    void malformed(size_t from, size_t to, const OraError &e);
    PlsqlTypePtr typeOfVariable(const std::string &n) const;
    // Token i is a BOOLEAN variable standing alone (not a column or a field).
    bool booleanAt(size_t i);
    // Tokens [from, to) make a BOOLEAN: a comparison or another condition
    // outside parentheses, a BOOLEAN variable or literal alone, or such a
    // condition parenthesised whole.
    bool conditionAt(size_t from, size_t to);

    // The path at p for writing: a variable or bind, then fields (.f) and
    // elements ((k)); p is left after it. An index-by table's missing
    // element is made; a VARRAY's or nested table's must exist. type: the
    // path's declared type, when known.
    Value *writePath(PlsqlTypePtr &type);
    // The declared type of the path at tokens [i, end) (a variable, its
    // fields and elements), as writePath finds it; null when not known.
    PlsqlTypePtr pathType(size_t i, size_t end) const;

    void declarations();

    // The value of tokens [from, to) for a target of `type` (null: not
    // known): a BOOLEAN condition, a collection or record constructor, a
    // whole record or collection copied, a stored function's result, or an
    // expression.
    Value valueOf(size_t from, size_t to, const PlsqlType *type);

    // Text assigned to a numeric variable becomes a number, as Oracle
    // converts it (ORA-06502 when it is none): the variable then takes part
    // in overload resolution and arithmetic as a number.
    Value typedScalar(Value v, const PlsqlType *type);
    // v as a variable of that scalar type holds it: rounded to a NUMBER's
    // scale or to an integer, ORA-06502 when it does not fit (ORA-01426
    // past PLS_INTEGER's range). (plsql_scalars.cpp)
    static Value constrained(Value v, const PlsqlType *type);
    // Token i of an expression [from, to) standing alone on one side of a
    // comparison whose sides are CHAR variables or text literals, one CHAR
    // variable at least: its value padded with blanks to the other side's
    // length, so that they compare as CHAR values do; nullopt otherwise.
    std::optional<Value> blankPaddedOperand(size_t i, size_t from, size_t to);
    // Tokens [from, to) as +, - and * over PLS_INTEGER variables and integer
    // literals, one variable at least: their value, computed as PLS_INTEGER
    // computes it (ORA-01426 when a step leaves its range); nullopt for any
    // other expression, or a NULL operand, which SQL computes.
    std::optional<Value> integerArithmetic(size_t from, size_t to);

    // name(args) where name is a VARRAY, nested table or object type: the
    // constructed value; nullopt when the tokens are no constructor.
    std::optional<Value> construct(size_t from, size_t to);

    // A BOOLEAN: 1, 0 or NULL.
    Value evalBool(size_t from, size_t to);

    // CURSOR name [(p [IN] type [:= | DEFAULT expr], ...)] [RETURN type] IS query;
    void cursorDeclaration();

    // Executes statements until one of the stop keywords.
    void statements(const std::vector<const char *> &stops, bool exec);

    // A block from its DECLARE (declared: from its first declaration, as a
    // subprogram's body starts) to its END.
    void block(bool exec, bool declared = false);
    // From BEGIN to the block's END, its handlers included; depth: the
    // scopes outside the block.
    void blockBody(bool exec, size_t depth);

    // The EXCEPTION (or END) that closes the block whose body starts at `from`.
    size_t handlerSection(size_t from) const;

    void skipTo(const std::vector<const char *> &stops);

    bool handle(const OraError &e);
    // The errors whose handlers are running, innermost last: what a RAISE
    // without a name raises again.
    std::vector<OraError> handling;

    void statement(bool exec);
    // Whether the statement at token `at` carries the label <<name>>.
    bool labelledAt(size_t at, const std::string &name) const;
    // A GOTO whose label is in no sequence it may reach: PLS-00375 when the
    // label stands elsewhere in the unit, PLS-00201 when nowhere.
    [[noreturn]] void unreachableLabel(const GotoSignal &g);
    // The statement running (its first token), whose line the call stack shows.
    size_t statementAt = 0;

    void statementBody(bool exec);

    // A call of a stored procedure or function when tokens [from, end) are
    // exactly "name[.name[.name]] [(arguments)]" and the host has the unit.
    bool storedCall(size_t from, size_t end, bool function, Value *result);

    // DBMS_OUTPUT.ENABLE / DISABLE / PUT / PUT_LINE / NEW_LINE / GET_LINE.
    void dbmsOutput(bool exec);

    // FORALL i IN lo .. hi | INDICES OF c [BETWEEN lo AND hi] | VALUES OF c
    // [SAVE EXCEPTIONS] <one DML statement>: the statement once per index.
    void forall(bool exec);
    // The indices a FORALL runs over; p stands after IN and is left at the
    // statement or SAVE.
    std::vector<int64_t> forallIndices(bool exec);

    // The rows of a declared cursor; p stands after its name, before its
    // optional arguments, and is left after them.
    // A query FOR UPDATE also gives each row's ROWID into *rowids.
    void openDeclared(const DeclaredCursor &c, bool exec, std::vector<std::vector<Value>> &rows,
                      std::vector<ColumnInfo> &cols,
                      std::optional<std::vector<Value>> *rowids = nullptr);
    // WHERE CURRENT OF c at token i (CURRENT): the condition naming the row
    // c fetched last, in SQL, its ROWID bound into b.
    std::string currentOf(size_t i, std::map<std::string, Value *> &b);

    void loop(bool exec);
    // The label the statement at p carries (<<name>>), which it passes;
    // empty when none.
    std::string statementLabel();
    // Whether an EXIT leaves the loop labelled `label` (the innermost when
    // it names none).
    static bool exits(const ExitLoop &e, const std::string &label) { return e.label.empty() || e.label == label; }
    // A numeric FOR loop's bound.
    static int64_t loopBound(const Value &v);
    // END LOOP [label];
    void endLoop();
    // One iteration: the statements of the body from `body` (exec: run
    // them); a CONTINUE of this loop ends it early.
    void loopIteration(size_t body, const std::string &label, bool exec);
    // The label of the loop statement being run.
    std::string loopLabel;
    // The labels of the blocks being run, outermost first, each with the
    // scope of its declarations; and the label of the block statement about
    // to run.
    std::vector<std::pair<std::string, size_t>> blockLabels;
    std::string blockLabel;

    // ---- plsql_control.cpp
    // The defaults of a RECORD type's fields declared in the block, by the
    // type: each field's expression tokens (empty: none).
    std::map<const PlsqlType *, std::vector<std::pair<size_t, size_t>>> fieldDefaults;
    // Notes the field defaults of the type defined by tokens [from, to).
    void recordDefaults(const PlsqlTypePtr &type, size_t from, size_t to);
    // CASE [selector] WHEN ... THEN ... [ELSE ...] END CASE [label];
    void caseStatement(bool exec);
    // The `stop` keyword (or ';') at depth 0 from token from, CASE
    // expressions passed whole.
    size_t caseScan(size_t from, const char *stop) const;
    // Where a declared exception lives: a variable of the block that
    // declared it, named so that no identifier reaches it. Its value is the
    // ORA code EXCEPTION_INIT gave it (a number) or its identity (text).
    static std::string exceptionSlot(const std::string &name) { return name + "%exception"; }
    void declareException(const std::string &name, size_t at);
    // PRAGMA EXCEPTION_INIT (name, -code); at p.
    void exceptionInit();
    // The exception token i names (predefined or declared), end left after
    // its name; nullopt when it names none.
    std::optional<Value> exceptionNamed(size_t i, size_t &end);
    // The error RAISE of that exception throws.
    static OraError raisedBy(const Value &exception);
    static bool exceptionMatches(const Value &exception, const OraError &e);
    static bool isUserException(const OraError &e);
    // SQLCODE and SQLERRM while e is handled, and SQLERRM(code).
    static int sqlCodeOf(const OraError &e);
    static std::string sqlErrmOf(const OraError &e);
    static std::string sqlErrmFor(const Value &code);

    // ---- plsql_cursors.cpp
    // OPEN c [(args)] and OPEN v FOR query | text [USING args].
    void openStatement(bool exec);
    // FETCH c INTO targets | BULK COLLECT INTO collections [LIMIT n].
    void fetchStatement(bool exec);
    void closeStatement(bool exec);
    // SELECT ... [BULK COLLECT] INTO ... FROM ...
    void selectStatement(bool exec);
    // INSERT, UPDATE, DELETE and MERGE, with RETURNING [BULK COLLECT] INTO.
    void dmlStatement(bool exec);
    // name%FOUND, %NOTFOUND, %ROWCOUNT or %ISOPEN at token i, of SQL, a
    // declared cursor or a cursor variable: its value (a BOOLEAN as 1, 0 or
    // NULL), end left after it.
    bool cursorAttribute(size_t i, size_t to, Value &out, bool &boolean, size_t &end);
    // The open cursor named at token i; ORA-01001 when it is not open.
    RowsCursor &openCursor(size_t i);
    // Where the name [owner.]package.cursor starting at token i ends (i + 1
    // for a name standing alone).
    size_t dottedEnd(size_t i) const;
    // The slot of a package header's cursor named at token i as
    // [owner.]package.cursor; null when the name is none.
    Value *packageCursor(size_t i);
    // The items of an INTO list from p up to a stop keyword or ';' at depth
    // 0; p is left at the stop.
    std::vector<std::pair<size_t, size_t>> intoList(const std::vector<const char *> &stops);
    // The variable, field or element an INTO item names, for writing.
    Value *intoTarget(const std::pair<size_t, size_t> &item, PlsqlTypePtr &type);
    // One row into INTO targets: each its column, or one record all of them.
    void assignRow(const std::vector<std::pair<size_t, size_t>> &targets, const std::vector<Value> &row,
                   const std::vector<ColumnInfo> &cols, size_t statementAt);
    // Rows into BULK COLLECT targets: each collection a column (or one
    // collection of records), indexed from 1, or after its last element
    // when `append`.
    void bulkAssign(const std::vector<std::pair<size_t, size_t>> &targets,
                    const std::vector<std::vector<Value>> &rows, const std::vector<ColumnInfo> &cols,
                    bool append, size_t statementAt);
    // INTO targets that do not match the values: ORA-00913 or ORA-00947 for
    // a query, PLS-00394 for a FETCH.
    [[noreturn]] void wrongIntoCount(size_t statementAt, size_t targets, size_t values);
    // A declaration's type at typeAt being name%ROWTYPE of a table, view or
    // declared cursor: the record type of its columns (null when it is
    // none or cannot be described).
    PlsqlTypePtr rowtypeRecord(size_t typeAt);

    // ---- plsql_subprograms.cpp
    // A PROCEDURE or FUNCTION declared in a block, procedure or function:
    // its parameters, its result and where its body starts.
    struct LocalSubprogram {
        struct Param {
            std::string name;
            bool in = true, out = false;
            PlsqlTypePtr type;  // null: a type the block cannot describe
            std::string family; // the type's first word, for choosing among overloads
            size_t defFrom = 0, defTo = 0; // no default when equal
        };
        bool function = false;
        PlsqlTypePtr returnType;
        std::vector<Param> params;
        size_t at = 0;       // its name
        size_t bodyFrom = 0; // after IS / AS; 0 while only declared ahead
        // The scopes it sees: those of the blocks around its declaration.
        size_t scopeDepth = 0;
    };
    std::multimap<std::string, LocalSubprogram> localSubprograms;
    // PROCEDURE | FUNCTION name [(parameters)] [RETURN type] (; | IS body);
    // p stands at PROCEDURE or FUNCTION.
    void subprogramDeclaration(bool exec);
    // Passes declarations up to BEGIN without running them.
    void skipDeclarations();
    // Tokens [from, end) are exactly "name [(arguments)]" calling a
    // subprogram the blocks around declare: runs it and answers true.
    // boolean: whether the function called returns a BOOLEAN.
    bool localCall(size_t from, size_t end, bool function, Value *result, bool *boolean = nullptr);
    // Whether token i names a subprogram the blocks around declare.
    bool localSubprogramAt(size_t i);
    // The arguments of a call from the "(" at token i (or none) to exactly
    // `end`; false when the tokens are no argument list. booleans: which
    // argument is a BOOLEAN.
    bool callArguments(size_t i, size_t end, std::vector<PlsqlHost::CallArg> &args, std::vector<bool> *booleans);
    // Copies OUT and IN OUT values back to their actuals, each as its
    // declared type holds it; on ORA-06502 none is changed.
    static void copyBack(std::vector<std::pair<PlsqlHost::CallArg *, Value>> &outs);

    // ---- plsql_named.cpp
    // Whether the argument's tokens start "name =>".
    bool namedAt(const std::pair<size_t, size_t> &arg) const;
    // Arguments given by position, then by name, put in the order of the
    // parameters: each parameter's value tokens, empty when it is left to
    // its default. nullopt when they do not fit (a name unknown or given
    // twice, too many, one without a default missing); PLS-00312 for a
    // position after a name.
    std::optional<std::vector<std::pair<size_t, size_t>>>
    byParameter(const std::vector<std::pair<size_t, size_t>> &args, const std::vector<PlsqlHost::Parameter> &params);
    // The arguments inside the '(' at `open` of a call of the supplied
    // subprogram `name` (at token callAt) in its parameters' order, when one
    // at least is named and the host knows the subprogram; those left to
    // their defaults at the end are dropped. PLS-00306 when no overload
    // takes them.
    std::optional<std::vector<std::pair<size_t, size_t>>> suppliedArguments(const std::vector<std::string> &name,
                                                                            size_t open, size_t callAt);
    // In an expression at token i, a call with named arguments: appended to
    // s as SQL runs it (a supplied function by position, a stored one by
    // its value); the token after it, or 0 when there is none at i.
    size_t namedCallSql(size_t i, size_t to, std::string &s, std::map<std::string, Value *> &b);
    // The arguments of a call of `callee`, which the interpreter runs
    // itself, in the order of its parameters `params`.
    std::vector<std::pair<size_t, size_t>> namedInOrder(const std::vector<std::pair<size_t, size_t>> &args,
                                                        const std::vector<PlsqlHost::Parameter> &params,
                                                        const std::string &callee, size_t callAt);

    // ---- plsql_native.cpp
    // Expressions of values evaluated without SQL: the form tokens [from,
    // to) are read into once a run (null: they need SQL), as a value or a
    // condition; its value, nullopt where it needs SQL after all (an
    // operand of a kind SQL's text carries otherwise), found before any of
    // it ran. A condition's value is 1, 0 or NULL.
    struct NativeLeaf;
    struct NativeNode;
    struct NativeExpr;
    std::unordered_map<uint64_t, std::shared_ptr<const NativeExpr>> nativeExprs;
    std::shared_ptr<const NativeExpr> nativeExpression(size_t from, size_t to, bool condition);
    V gatherLeaf(const NativeLeaf &leaf, size_t to);
    static V computeNative(const NativeNode &n, std::vector<V> &leaves, FnHost &fn);
    std::optional<V> evalNative(size_t from, size_t to, bool condition);
    std::optional<Value> nativeValue(size_t from, size_t to);
    // The built-in SQL function `fn` (a vn_ name) of one value, as SQL's
    // call of it answers; nullopt where expressions go to SQL.
    std::optional<Value> convertedNatively(const char *fn, const Value &v);

    // ---- DebugUnit
    const DebugProgram &program() const override { return debugProgram; }
    Value *findVariable(const std::string &n, bool package, bool *isReadOnly) override;
    bool isBoolean(const std::string &n) const override;
    void assign(const std::string &statementText) override;
    std::string textOf(const Value &v) override;
};

// A unit running, from its start to its end, for DBMS_UTILITY's call stack;
// `unit` as the stack names it ("anonymous block", "procedure SCOTT.P"; empty:
// a subprogram the running unit declares, named as the unit is).
class CallFrameScope
{
public:
    CallFrameScope(Interp &in, std::string unit);
    ~CallFrameScope();
    CallFrameScope(const CallFrameScope &) = delete;
    CallFrameScope &operator=(const CallFrameScope &) = delete;
};

// An error whose handler runs, for DBMS_UTILITY's error stack and backtrace.
class HandledErrorScope
{
public:
    explicit HandledErrorScope(const OraError &e);
    ~HandledErrorScope();
    HandledErrorScope(const HandledErrorScope &) = delete;
    HandledErrorScope &operator=(const HandledErrorScope &) = delete;
};

} // namespace vnsim::plsqlrun
