// A block is compiled whole before any of it runs: a fault anywhere in it
// (a branch not taken, a handler, a loop never entered, a subprogram never
// called) stops it before its first statement, so nothing it would have
// changed or committed is changed; another session finds the data as it was.
#include "block_binds.h"

#include "engine/plsql/storedcode.h"

using namespace vnsimtest;

namespace {

class BlockCompileTest : public BlockRunTest {
protected:
    void SetUp() override
    {
        BlockRunTest::SetUp();
        exec(*s_, "CREATE TABLE keepme (n NUMBER)");
        exec(*s_, "INSERT INTO keepme VALUES (42)");
        exec(*s_, "CREATE OR REPLACE FUNCTION f3(a NUMBER, b NUMBER) RETURN NUMBER IS BEGIN RETURN a + b; END;");
        exec(*s_, "COMMIT");
        other_ = scott();
    }
    // KEEPME's rows as another session reads them.
    Rows kept() { return query(*other_, "SELECT n FROM keepme ORDER BY n"); }
    // The first record of the error: its place, then its text up to the
    // symbols expected.
    static std::string firstError(const std::string &message)
    {
        const size_t text = message.find('\n') + 1;
        const size_t end = std::min(message.find('\n', text), message.find(" when expecting", text));
        return message.substr(0, end);
    }
    std::unique_ptr<vnsim::Session> other_;
};

struct CompileCase {
    const char *what;
    const char *block;
    const char *error; // the first record: "ORA-06550: line l, column c:\n<text>"
};

void PrintTo(const CompileCase &c, std::ostream *os) { *os << c.what; }

} // namespace

TEST_F(BlockCompileTest, ABlockThatDoesNotCompileRunsNothing)
{
    const CompileCase cases[] = {
        {"a DROP before an IF with no statement, the block's END missing",
         "BEGIN EXECUTE IMMEDIATE 'DROP TABLE keepme'; IF 1 = 1 THEN END;",
         "ORA-06550: line 1, column 60:\nPLS-00103: Encountered the symbol \"END\""},
        {"words that are no statement after a COMMIT", "BEGIN INSERT INTO keepme VALUES (7); COMMIT; x y z END;",
         "ORA-06550: line 1, column 48:\nPLS-00103: Encountered the symbol \"Y\""},
        {"END without its semicolon", "BEGIN INSERT INTO keepme VALUES (7); COMMIT; END",
         "ORA-06550: line 1, column 49:\nPLS-00103: Encountered the symbol \"end-of-file\""},
        {"an unknown name in a branch not taken",
         "BEGIN INSERT INTO keepme VALUES (7); COMMIT;\nIF 1 = 0 THEN nosuch := 1; END IF;\nEND;",
         "ORA-06550: line 2, column 15:\nPLS-00201: identifier 'NOSUCH' must be declared"},
        {"an unknown procedure in a handler",
         "BEGIN INSERT INTO keepme VALUES (7); COMMIT;\nEXCEPTION WHEN OTHERS THEN nosuch;\nEND;",
         "ORA-06550: line 2, column 28:\nPLS-00201: identifier 'NOSUCH' must be declared"},
        {"a malformed expression in a loop never entered",
         "DECLARE x NUMBER; BEGIN INSERT INTO keepme VALUES (7); COMMIT;\nFOR i IN 1 .. 0 LOOP x := 1 + ; END LOOP;\n"
         "END;",
         "ORA-06550: line 2, column 31:\nPLS-00103: Encountered the symbol \";\""},
        {"a fault in a nested block after the COMMIT",
         "BEGIN INSERT INTO keepme VALUES (7); COMMIT;\n  BEGIN NULL; nosuch(1); END;\nEND;",
         "ORA-06550: line 2, column 15:\nPLS-00201: identifier 'NOSUCH' must be declared"},
        {"a local procedure never called",
         "DECLARE\n  PROCEDURE p IS BEGIN nosuch; END;\nBEGIN INSERT INTO keepme VALUES (7); COMMIT; END;",
         "ORA-06550: line 2, column 24:\nPLS-00201: identifier 'NOSUCH' must be declared"},
        {"a wrong call of a local procedure in a branch not taken",
         "DECLARE PROCEDURE p(a NUMBER) IS BEGIN NULL; END;\nBEGIN INSERT INTO keepme VALUES (7); COMMIT;\n"
         "IF 1 = 0 THEN p(1, 2); END IF; END;",
         "ORA-06550: line 3, column 15:\nPLS-00306: wrong number or types of arguments in call to 'P'"},
        {"a wrong call of a stored function",
         "DECLARE v NUMBER; BEGIN INSERT INTO keepme VALUES (7); COMMIT;\nv := f3(1);\nEND;",
         "ORA-06550: line 2, column 6:\nPLS-00306: wrong number or types of arguments in call to 'F3'"},
        {"a table that is not there",
         "BEGIN INSERT INTO keepme VALUES (7); COMMIT;\nDELETE FROM nosuch_t;\nEND;",
         "ORA-06550: line 2, column 13:\nPL/SQL: ORA-00942: table or view does not exist"},
        {"a label at the end of a sequence", "BEGIN INSERT INTO keepme VALUES (7); COMMIT; GOTO e; NULL; <<e>> END;",
         "ORA-06550: line 1, column 66:\nPLS-00103: Encountered the symbol \"END\""},
        {"a forward declaration without its body",
         "DECLARE PROCEDURE p;\nBEGIN INSERT INTO keepme VALUES (7); COMMIT; END;",
         "ORA-06550: line 1, column 19:\nPLS-00328: A subprogram body must be defined for the forward declaration of "
         "P."},
        {"a supplied procedure given one argument too many, in a branch not taken",
         "BEGIN INSERT INTO keepme VALUES (7); COMMIT;\nIF 1 = 0 THEN DBMS_OUTPUT.PUT_LINE('a', 'b'); END IF; END;",
         "ORA-06550: line 2, column 15:\nPLS-00306: wrong number or types of arguments in call to 'PUT_LINE'"},
        {"a variable after a subprogram's body",
         "DECLARE PROCEDURE p IS BEGIN NULL; END;\n  n NUMBER;\nBEGIN INSERT INTO keepme VALUES (7); COMMIT; END;",
         "ORA-06550: line 2, column 3:\nPLS-00103: Encountered the symbol \"N\""},
    };
    for (const CompileCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_EQ(errorOf(*s_, c.block, &message), 6550);
        EXPECT_EQ(firstError(message), c.error) << message;
        EXPECT_EQ(kept(), (Rows{{"42"}}));
    }
}

// Every error is listed, each with its companion line, in the order met;
// the error's offset is the first one's.
TEST_F(BlockCompileTest, EveryErrorIsListedWithItsPlace)
{
    try {
        s_->prepare("BEGIN\n  nosuch := 1;\n  DELETE FROM nosuch_t;\nEND;")->execute({});
        FAIL() << "the block ran";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 6550);
        EXPECT_EQ(e.message, "ORA-06550: line 2, column 3:\nPLS-00201: identifier 'NOSUCH' must be declared\n"
                             "ORA-06550: line 2, column 3:\nPL/SQL: Statement ignored\n"
                             "ORA-06550: line 3, column 15:\nPL/SQL: ORA-00942: table or view does not exist\n"
                             "ORA-06550: line 3, column 3:\nPL/SQL: SQL Statement ignored");
        EXPECT_EQ(e.parseOffset, 8u);
    }
}

// A fault of the block's own text that only the run finds is no error its
// handlers may take: the block fails, and what it did is undone. An error
// of a block it ran dynamically is an error as any other.
TEST_F(BlockCompileTest, ACompileErrorPassesTheBlocksOwnHandlers)
{
    std::string message;
    EXPECT_EQ(errorOf(*s_,
                      "BEGIN INSERT INTO keepme VALUES (7); DBMS_RANDOM.NO_SUCH;\n"
                      "EXCEPTION WHEN OTHERS THEN COMMIT; END;",
                      &message),
              6550);
    EXPECT_EQ(firstError(message), "ORA-06550: line 1, column 38:\nPLS-00302: component 'NO_SUCH' must be declared");
    EXPECT_EQ(kept(), (Rows{{"42"}}));
    exec(*s_, "DECLARE c NUMBER; BEGIN EXECUTE IMMEDIATE 'BEGIN nosuch; END;'; EXCEPTION WHEN OTHERS THEN "
              "c := SQLCODE; INSERT INTO keepme VALUES (c); COMMIT; END;");
    EXPECT_EQ(kept(), (Rows{{"-6550"}, {"42"}}));
}

// A position after a name is refused wherever a call stands, in stored
// code and in blocks, whatever is called.
TEST_F(BlockCompileTest, APositionAfterANameIsACompileError)
{
    const char *calls[] = {
        "v := f3(a => 1, 2);",
        "v := f3(1, b => 2) + f3(b => 1, 2);",
        "DBMS_OUTPUT.PUT_LINE(f3(a => 1, 2));",
        "v := local_f(x => 1, 2);",
        "local_p(x => 1, 2);",
    };
    const std::string locals = "  FUNCTION local_f(x NUMBER, y NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\n"
                               "  PROCEDURE local_p(x NUMBER, y NUMBER) IS BEGIN NULL; END;\n";
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE mixed IS\n  v NUMBER;\n" + locals + "BEGIN\n  " + call +
                                   "\nEND;"),
                  24344);
        EXPECT_EQ(query(*other_, "SELECT status FROM user_objects WHERE object_name = 'MIXED'"), (Rows{{"INVALID"}}));
        EXPECT_EQ(query(*other_, "SELECT COUNT(*) FROM user_errors WHERE name = 'MIXED' AND text = 'PLS-00312: a "
                                 "positional parameter association may not follow a named association'"),
                  (Rows{{"1"}}));
        std::string message;
        EXPECT_EQ(errorOf(*s_,
                          "DECLARE\n  v NUMBER;\n" + locals + "BEGIN\n  INSERT INTO keepme VALUES (7); COMMIT;\n  " +
                              call + "\nEND;",
                          &message),
                  6550);
        EXPECT_NE(message.find("\nPLS-00312: a positional parameter association may not follow a named association"),
                  std::string::npos)
            << message;
        EXPECT_EQ(kept(), (Rows{{"42"}}));
    }
    // Names after positions are the ordinary mixed notation.
    exec(*s_, "DECLARE v NUMBER; BEGIN v := f3(1, b => 2); INSERT INTO keepme VALUES (v); COMMIT; END;");
    EXPECT_EQ(kept(), (Rows{{"3"}, {"42"}}));
}

// A label stands before a statement; one at the end of a sequence is a
// syntax error at the END, in stored code and in blocks. Before NULL it
// is where a GOTO goes.
TEST_F(BlockCompileTest, ALabelStandsBeforeAStatement)
{
    std::string message;
    EXPECT_EQ(errorOf(*s_, "BEGIN GOTO e; NULL; <<e>> END;", &message), 6550);
    EXPECT_EQ(firstError(message), "ORA-06550: line 1, column 27:\nPLS-00103: Encountered the symbol \"END\"");
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE jumps IS\nBEGIN\n  GOTO e;\n  NULL;\n  <<e>>\nEND;"), 24344);
    const Rows errors = query(*other_, "SELECT line, position, SUBSTR(text, 1, 41) FROM user_errors WHERE name = "
                                       "'JUMPS' ORDER BY sequence");
    EXPECT_EQ(errors, (Rows{{"6", "1", "PLS-00103: Encountered the symbol \"END\" w"}}));
    exec(*s_, "BEGIN GOTO e; INSERT INTO keepme VALUES (1); <<e>> NULL; INSERT INTO keepme VALUES (2); COMMIT; END;");
    EXPECT_EQ(kept(), (Rows{{"2"}, {"42"}}));
}

// A record given for a row has the table's columns in number: another
// shape is ORA-00947 or ORA-00913 at compile time, in stored code and in
// blocks, for SET ROW and for INSERT ... VALUES.
TEST_F(BlockCompileTest, ARecordOfAnotherShapeIsACompileError)
{
    exec(*s_, "CREATE TABLE pair (a NUMBER, b NUMBER)");
    struct Shape {
        const char *declaration;
        const char *statement;
        const char *error;
    } const shapes[] = {
        {"TYPE r_t IS RECORD (a NUMBER); r r_t;", "UPDATE pair SET ROW = r;", "ORA-00947: not enough values"},
        {"r keepme%ROWTYPE;", "UPDATE pair SET ROW = r WHERE a = 1;", "ORA-00947: not enough values"},
        {"TYPE r_t IS RECORD (a NUMBER, b NUMBER, c NUMBER); r r_t;", "UPDATE pair SET ROW = r;",
         "ORA-00913: too many values"},
        {"r keepme%ROWTYPE;", "INSERT INTO pair VALUES r;", "ORA-00947: not enough values"},
        {"CURSOR c IS SELECT 1, 2, 3 FROM dual; r c%ROWTYPE;", "INSERT INTO pair VALUES r;",
         "ORA-00913: too many values"},
    };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(std::string(s.declaration) + " " + s.statement);
        std::string message;
        EXPECT_EQ(errorOf(*s_,
                          std::string("DECLARE ") + s.declaration + " BEGIN INSERT INTO keepme VALUES (7); COMMIT; " +
                              s.statement + " END;",
                          &message),
                  6550);
        EXPECT_NE(message.find(std::string("\nPL/SQL: ") + s.error), std::string::npos) << message;
        EXPECT_EQ(kept(), (Rows{{"42"}}));
        EXPECT_EQ(errorOf(*s_, std::string("CREATE OR REPLACE PROCEDURE shaped IS ") + s.declaration + " BEGIN " +
                                   s.statement + " END;"),
                  24344);
        EXPECT_EQ(query(*other_, "SELECT COUNT(*) FROM user_errors WHERE name = 'SHAPED' AND text = 'PL/SQL: " +
                                     std::string(s.error) + "'"),
                  (Rows{{"1"}}));
    }
    // The table's own shape fits.
    exec(*s_, "DECLARE r pair%ROWTYPE; BEGIN r.a := 1; r.b := 2; INSERT INTO pair VALUES r; r.b := 3; "
              "UPDATE pair SET ROW = r; COMMIT; END;");
    EXPECT_EQ(query(*other_, "SELECT a, b FROM pair"), (Rows{{"1", "3"}}));
}

// A block is compiled once a run, whatever its loops do; a prepared block
// run again is not compiled again until an object changes.
TEST_F(BlockCompileTest, ABlockIsCompiledOnceNotOnceATurn)
{
    const std::string block = "DECLARE n NUMBER := 0;\n  PROCEDURE bump IS BEGIN n := n + 1; END;\nBEGIN\n"
                              "  FOR i IN 1 .. 200 LOOP bump; IF n < 0 THEN DELETE FROM keepme; END IF; END LOOP;\n"
                              "  INSERT INTO keepme (n) VALUES (n);\nEND;";
    uint64_t before = vnsim::compiledBlocks();
    exec(*s_, block);
    EXPECT_EQ(vnsim::compiledBlocks() - before, 1u);
    auto prepared = s_->prepare(block);
    before = vnsim::compiledBlocks();
    for (int run = 0; run < 3; ++run)
        prepared->execute({});
    EXPECT_EQ(vnsim::compiledBlocks() - before, 1u);
    // The table it names changed: compiled again, once.
    exec(*s_, "ALTER TABLE keepme ADD (note VARCHAR2(10))");
    before = vnsim::compiledBlocks();
    prepared->execute({});
    prepared->execute({});
    EXPECT_EQ(vnsim::compiledBlocks() - before, 1u);
    exec(*s_, "COMMIT");
    EXPECT_EQ(query(*other_, "SELECT COUNT(*), MIN(n), MAX(n) FROM keepme WHERE n <> 42"),
              (Rows{{"6", "200", "200"}}));
    // A table it names gone: the next run finds it at compile time.
    exec(*s_, "DROP TABLE keepme");
    std::string message;
    EXPECT_EQ(errorOf(*s_, block, &message), 6550);
    EXPECT_NE(message.find("PL/SQL: ORA-00942: table or view does not exist"), std::string::npos) << message;
    try {
        prepared->execute({});
        ADD_FAILURE() << "the prepared block ran without its table";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 6550) << e.message;
    }
}

// Calls of the supplied packages in the forms the program sends them, by
// position, compile: each stands in a branch not taken, so only the
// compile speaks.
TEST_F(BlockCompileTest, SuppliedCallsByPositionCompile)
{
    auto admin = dba();
    const char *calls[] = {
        "ret := DBMS_DEBUG.SYNCHRONIZE(info, 14);",
        "ret := DBMS_DEBUG.CONTINUE(info, 0, DBMS_DEBUG.INFO_GETSTACKDEPTH + DBMS_DEBUG.INFO_GETBREAKPOINT + "
        "DBMS_DEBUG.INFO_GETLINEINFO);",
        "ret := DBMS_DEBUG.SET_BREAKPOINT(prog, 3, b);",
        "ret := DBMS_DEBUG.DELETE_BREAKPOINT(b);",
        "ret := DBMS_DEBUG.GET_VALUE('X', prog, v);",
        "ret := DBMS_DEBUG.GET_VALUE('X', 0, v);",
        "ret := DBMS_DEBUG.SET_VALUE(prog, 'x := 1;');",
        "ret := DBMS_DEBUG.SET_VALUE(0, 'x := 1;');",
        "DBMS_DEBUG.ATTACH_SESSION('abc');",
        "DBMS_DEBUG.PROBE_VERSION(b, b);",
        "DBMS_JOB.SUBMIT(job, 'NULL;', SYSDATE, 'SYSDATE + 1', FALSE);",
        "DBMS_JOB.SUBMIT(job, 'NULL;', NULL, NULL, TRUE);",
        "DBMS_JOB.BROKEN(1, TRUE);",
        "DBMS_JOB.NEXT_DATE(1, SYSDATE);",
        "DBMS_JOB.INTERVAL(1, 'SYSDATE + 1');",
        "DBMS_JOB.WHAT(1, 'NULL;');",
        "SYS.DBMS_REFRESH.MAKE('G', 'A, B', NULL, 'SYSDATE + 1', FALSE, TRUE, 0, NULL, FALSE, FALSE);",
        "SYS.DBMS_REFRESH.ADD('G', 'A');",
        "SYS.DBMS_REFRESH.SUBTRACT('G', 'A');",
        "SYS.DBMS_REFRESH.DESTROY('G');",
        "SYS.DBMS_REFRESH.REFRESH('G');",
        "DBMS_MVIEW.REFRESH('X');",
        "DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(1, 2, TRUE);",
        "DBMS_OUTPUT.PUT_LINE(job);",
        "DBMS_OUTPUT.ENABLE(1000);",
        "DBMS_OUTPUT.ENABLE(NULL);",
        "DBMS_OUTPUT.GET_LINE(v, b);",
        "DBMS_LOB.WRITEAPPEND(l, 3, 'abc');",
        "DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'KEEPME');",
        "DBMS_LOCK.SLEEP(1);",
        "RAISE_APPLICATION_ERROR(-20001, 'x');",
        "RAISE_APPLICATION_ERROR(-20001, 'x', TRUE);",
    };
    for (const char *call : calls) {
        const std::string block = std::string("DECLARE ret BINARY_INTEGER; b BINARY_INTEGER; v VARCHAR2(100); "
                                              "job BINARY_INTEGER; l CLOB; info DBMS_DEBUG.RUNTIME_INFO; "
                                              "prog DBMS_DEBUG.PROGRAM_INFO;\nBEGIN IF 1 = 0 THEN ") +
                                  call + " END IF; END;";
        std::string message;
        EXPECT_EQ(errorOf(*admin, block, &message), 0) << call << "\n" << message;
    }
}
