// Calls in named and mixed notation of the supplied subprograms and stored
// functions, and conditions given as arguments: BOOLEAN parameters take
// them, others refuse them.
#include "block_binds.h"

using namespace vnsimtest;

namespace {

class PlsqlNamedTest : public BlockRunTest {
protected:
    void SetUp() override
    {
        BlockRunTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10))");
        exec(*s_, "INSERT INTO emp VALUES (7369, 'SMITH')");
        exec(*s_, "INSERT INTO emp VALUES (7499, 'ALLEN')");
        exec(*s_, "CREATE OR REPLACE FUNCTION scaled(a NUMBER, b NUMBER := 10) RETURN NUMBER IS BEGIN "
                  "RETURN a * 100 + b; END;");
    }
    // The first line of the error the block ends with, or "" when it runs.
    std::string failure(const std::string &block)
    {
        std::string message;
        if (errorOf(*s_, block, &message) == 0)
            return "";
        const size_t first = message.find('\n');
        // ORA-06550's position line, then the PLS error itself.
        return message.rfind("ORA-06550", 0) == 0 ? message.substr(first + 1, message.find('\n', first + 1) - first - 1)
                                                   : message.substr(0, first);
    }
};

} // namespace

// The documented parameter names of the supplied subprograms, in any order
// and after arguments by position; what is not named takes its default.
TEST_F(PlsqlNamedTest, SuppliedSubprogramsTakeTheirParametersByName)
{
    const BlockCase cases[] = {
        {"DBMS_OUTPUT by name", "BEGIN DBMS_OUTPUT.PUT(a => 'x'); DBMS_OUTPUT.PUT_LINE(a => 'y'); END;", {"xy"}},
        {"GET_LINE's OUT parameters in the other order",
         "DECLARE l VARCHAR2(100); s INTEGER; BEGIN DBMS_OUTPUT.PUT_LINE('one'); "
         "DBMS_OUTPUT.GET_LINE(status => s, line => l); DBMS_OUTPUT.PUT_LINE(l || ':' || s); END;",
         {"one:0"}},
        {"DBMS_LOB.SUBSTR all by name",
         "DECLARE c CLOB := 'hello world'; BEGIN "
         "DBMS_OUTPUT.PUT_LINE(DBMS_LOB.SUBSTR(lob_loc => c, amount => 5, offset => 7)); END;",
         {"world"}},
        {"DBMS_LOB.SUBSTR mixed, amount left to its default",
         "DECLARE c CLOB := 'hello world'; v VARCHAR2(20); BEGIN v := DBMS_LOB.SUBSTR(c, offset => 7); "
         "DBMS_OUTPUT.PUT_LINE(v); END;",
         {"world"}},
        {"DBMS_LOB.INSTR skipping a parameter, inside a larger expression",
         "DECLARE c CLOB := 'hello world'; BEGIN DBMS_OUTPUT.PUT_LINE('at ' || "
         "DBMS_LOB.INSTR(lob_loc => c, pattern => 'o', nth => 2) || ' of ' || DBMS_LOB.GETLENGTH(lob_loc => c)); END;",
         {"at 8 of 11"}},
        {"a stored function by name inside an expression",
         "BEGIN DBMS_OUTPUT.PUT_LINE(scaled(b => 2, a => 1) + 1); DBMS_OUTPUT.PUT_LINE(scaled(2, b => 5)); END;",
         {"103", "205"}},
        {"RAISE_APPLICATION_ERROR by name",
         "BEGIN RAISE_APPLICATION_ERROR(num => -20001, msg => 'named'); END;", {"error ORA-20001: named"}},
        {"RAISE_APPLICATION_ERROR keeping the stack by name",
         "BEGIN RAISE NO_DATA_FOUND; EXCEPTION WHEN OTHERS THEN "
         "RAISE_APPLICATION_ERROR(-20002, keeperrorstack => TRUE, msg => 'kept'); END;",
         {"error ORA-20002: kept"}},
        {"DBMS_STATS by name", "BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname => USER, tabname => 'EMP'); "
                               "DBMS_OUTPUT.PUT_LINE('gathered'); END;",
         {"gathered"}},
    };
    expectPrinted(cases);
    EXPECT_EQ(query(*s_, "SELECT num_rows FROM user_tables WHERE table_name = 'EMP'"), (Rows{{"2"}}));
    // The kept stack still holds the error handled.
    std::string stack;
    try {
        s_->prepare("BEGIN RAISE NO_DATA_FOUND; EXCEPTION WHEN OTHERS THEN "
                    "RAISE_APPLICATION_ERROR(-20002, keeperrorstack => TRUE, msg => 'kept'); END;")
            ->execute({});
    } catch (const vnsim::OraError &e) {
        for (const std::string &r : e.extraRecords)
            stack += r + "\n";
    }
    EXPECT_NE(stack.find("ORA-01403"), std::string::npos) << stack;
}

// A name the subprogram does not declare, one given twice, or a position
// after a name is refused, run or compiled.
TEST_F(PlsqlNamedTest, WrongNamesAreRefused)
{
    const std::pair<const char *, const char *> blocks[] = {
        {"BEGIN DBMS_OUTPUT.PUT_LINE(x => 'y'); END;",
         "PLS-00306: wrong number or types of arguments in call to 'PUT_LINE'"},
        {"DECLARE c CLOB := 'abc'; v VARCHAR2(10); BEGIN v := DBMS_LOB.SUBSTR(c, offst => 2); END;",
         "PLS-00306: wrong number or types of arguments in call to 'SUBSTR'"},
        {"DECLARE c CLOB := 'abc'; v VARCHAR2(10); BEGIN v := DBMS_LOB.SUBSTR(lob_loc => c, amount => 1, "
         "lob_loc => c); END;",
         "PLS-00306: wrong number or types of arguments in call to 'SUBSTR'"},
        {"DECLARE c CLOB := 'abc'; v VARCHAR2(10); BEGIN v := DBMS_LOB.SUBSTR(lob_loc => c, 2); END;",
         "PLS-00312: a positional parameter association may not follow a named association"},
        {"BEGIN RAISE_APPLICATION_ERROR(num => -20001, message => 'x'); END;",
         "PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'"},
        {"BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname => USER, tabnam => 'EMP'); END;",
         "PLS-00306: wrong number or types of arguments in call to 'GATHER_TABLE_STATS'"},
    };
    for (const auto &[block, error] : blocks)
        EXPECT_EQ(failure(block), error) << block;
    // Compiled: the unit is INVALID with the error at the call.
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE bad_names IS\n  c CLOB;\n  v VARCHAR2(10);\nBEGIN\n"
                           "  DBMS_OUTPUT.PUT_LINE(x => 'y');\n  v := DBMS_LOB.SUBSTR(lob_loc => c, offst => 3);\n"
                           "  RAISE_APPLICATION_ERROR(num => -20001, message => 'x');\nEND;"),
              24344);
    EXPECT_EQ(query(*s_, "SELECT line, position, text FROM user_errors WHERE name = 'BAD_NAMES' AND text LIKE 'PLS%' "
                         "ORDER BY line"),
              (Rows{{"5", "3", "PLS-00306: wrong number or types of arguments in call to 'PUT_LINE'"},
                    {"6", "8", "PLS-00306: wrong number or types of arguments in call to 'SUBSTR'"},
                    {"7", "3", "PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'"}}));
    EXPECT_EQ(errorOf(*s_, "CREATE OR REPLACE PROCEDURE good_names IS\n  c CLOB := 'abc';\nBEGIN\n"
                           "  DBMS_OUTPUT.PUT_LINE(a => DBMS_LOB.SUBSTR(lob_loc => c, offset => 2));\n"
                           "  RAISE_APPLICATION_ERROR(msg => 'x', num => -20001);\nEND;"),
              0);
    EXPECT_EQ(failure("BEGIN good_names; END;"), "ORA-20001: x");
    EXPECT_EQ(outputLines(), (std::vector<std::string>{"bc"}));
}

// A condition is a BOOLEAN: PUT_LINE and parameters of other types refuse it
// (PLS-00306), a variable of another type too (PLS-00382); a BOOLEAN
// parameter takes it.
TEST_F(PlsqlNamedTest, ConditionsAsArguments)
{
    exec(*s_, "CREATE OR REPLACE PROCEDURE takes_number(x NUMBER) IS BEGIN NULL; END;");
    exec(*s_, "CREATE OR REPLACE PROCEDURE takes_flag(x BOOLEAN) IS BEGIN "
              "DBMS_OUTPUT.PUT_LINE(CASE WHEN x THEN 'T' WHEN NOT x THEN 'F' ELSE 'N' END); END;");
    const std::pair<const char *, const char *> refused[] = {
        {"DECLARE a NUMBER := 1; b NUMBER := 2; BEGIN DBMS_OUTPUT.PUT_LINE(a > b); END;",
         "PLS-00306: wrong number or types of arguments in call to 'PUT_LINE'"},
        {"DECLARE a NUMBER; BEGIN DBMS_OUTPUT.PUT_LINE(a IS NULL); END;",
         "PLS-00306: wrong number or types of arguments in call to 'PUT_LINE'"},
        {"DECLARE a NUMBER := 1; BEGIN DBMS_OUTPUT.PUT(a = 1 OR a = 2); END;",
         "PLS-00306: wrong number or types of arguments in call to 'PUT'"},
        {"DECLARE a NUMBER := 1; b NUMBER := 2; n NUMBER; BEGIN n := a > b; END;",
         "PLS-00382: expression is of wrong type"},
        {"DECLARE a NUMBER := 1; PROCEDURE p(x NUMBER) IS BEGIN NULL; END; BEGIN p(a > 0); END;",
         "PLS-00306: wrong number or types of arguments in call to 'P'"},
        {"DECLARE a NUMBER := 1; BEGIN takes_number(a > 0); END;",
         "PLS-00306: wrong number or types of arguments in call to 'TAKES_NUMBER'"},
    };
    for (const auto &[block, error] : refused)
        EXPECT_EQ(failure(block), error) << block;
    const BlockCase taken[] = {
        {"local", "DECLARE a NUMBER := 1; PROCEDURE p(x BOOLEAN) IS BEGIN "
                  "DBMS_OUTPUT.PUT_LINE(CASE WHEN x THEN 'T' ELSE 'F' END); END; BEGIN p(a > 0); p(x => a BETWEEN 5 AND 6); END;",
         {"T", "F"}},
        {"stored", "DECLARE a NUMBER := 1; b NUMBER; BEGIN takes_flag(a IN (1, 2)); takes_flag(x => a > 1); "
                   "takes_flag(b > 1); END;",
         {"T", "F", "N"}},
        {"a CASE choosing text is no condition", "DECLARE a NUMBER := 1; BEGIN "
                                                 "DBMS_OUTPUT.PUT_LINE(CASE WHEN a > 0 THEN 'pos' END); END;",
         {"pos"}},
    };
    expectPrinted(taken);
}
