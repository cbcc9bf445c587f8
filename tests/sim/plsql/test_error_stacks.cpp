// DBMS_UTILITY's FORMAT_ERROR_STACK, FORMAT_ERROR_BACKTRACE and
// FORMAT_CALL_STACK: what exception handlers and tracing code log.
#include "block_binds.h"

#include <regex>

using namespace vnsimtest;

class ErrorStackTest : public BlockRunTest {
protected:
    void SetUp() override
    {
        BlockRunTest::SetUp();
        exec(*s_, "CREATE OR REPLACE PROCEDURE fail_low AS\nBEGIN\n  RAISE_APPLICATION_ERROR(-20001, 'boom');\nEND;");
        exec(*s_, "CREATE OR REPLACE PROCEDURE fail_mid AS\nBEGIN\n  NULL;\n  fail_low;\nEND;");
    }
};

namespace {

// Handles are addresses of the running units: only their sameness counts.
std::string withoutHandles(const std::string &stack, std::vector<std::string> *handles = nullptr)
{
    static const std::regex handle("\n(0x[0-9a-f]+) ");
    if (handles)
        for (std::sregex_iterator m(stack.begin(), stack.end(), handle), end; m != end; ++m)
            handles->push_back((*m)[1]);
    return std::regex_replace(stack, handle, "\nH ");
}

const char *const kHeader = "----- PL/SQL Call Stack -----\n"
                            "  object      line  object\n"
                            "  handle    number  name\n";

} // namespace

// The stack is the error and what it kept, the backtrace the lines it passed
// through, innermost first; outside a handler neither has anything to tell.
TEST_F(ErrorStackTest, ErrorStackAndBacktraceInAHandler)
{
    const BlockCase cases[] = {
        {"through two procedures",
         "BEGIN\n  fail_mid;\nEXCEPTION WHEN OTHERS THEN\n  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_STACK);\n"
         "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\nEND;",
         {"ORA-20001: boom\n",
          "ORA-06512: at \"SCOTT.FAIL_LOW\", line 3\nORA-06512: at \"SCOTT.FAIL_MID\", line 4\nORA-06512: at line 2\n"}},
        {"raised in the block itself",
         "DECLARE n NUMBER;\nBEGIN\n  SELECT 1 INTO n FROM dual WHERE 1 = 0;\nEXCEPTION WHEN NO_DATA_FOUND THEN\n"
         "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_STACK || DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\nEND;",
         {"ORA-01403: no data found\nORA-06512: at line 3\n"}},
        {"kept under a new error",
         "BEGIN\n  BEGIN\n    RAISE NO_DATA_FOUND;\n  EXCEPTION WHEN OTHERS THEN\n"
         "    RAISE_APPLICATION_ERROR(-20002, 'outer', TRUE);\n  END;\nEXCEPTION WHEN OTHERS THEN\n"
         "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_STACK);\nEND;",
         {"ORA-20002: outer\nORA-01403: no data found\n"}},
        {"a handler within a handler tells of its own error",
         "BEGIN\n  RAISE ZERO_DIVIDE;\nEXCEPTION WHEN OTHERS THEN\n  BEGIN\n    RAISE NO_DATA_FOUND;\n"
         "  EXCEPTION WHEN OTHERS THEN\n    DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_STACK);\n  END;\n"
         "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_STACK);\nEND;",
         {"ORA-01403: no data found\n", "ORA-01476: divisor is equal to zero\n"}},
        {"outside any handler",
         "BEGIN\n  BEGIN RAISE ZERO_DIVIDE; EXCEPTION WHEN OTHERS THEN NULL; END;\n"
         "  DBMS_OUTPUT.PUT_LINE(NVL(DBMS_UTILITY.FORMAT_ERROR_STACK, 'none') || ' ' ||\n"
         "                       NVL(DBMS_UTILITY.FORMAT_ERROR_BACKTRACE, 'none'));\nEND;",
         {"none none"}},
    };
    expectPrinted(cases);
    EXPECT_EQ(query(*s_, "SELECT NVL(DBMS_UTILITY.FORMAT_ERROR_STACK, 'none') FROM dual"), (Rows{{"none"}}));
}

// The common logging procedure: called from a handler, it reads the error
// its caller handles.
TEST_F(ErrorStackTest, ALoggingProcedureSeesItsCallersError)
{
    exec(*s_, "CREATE TABLE error_log (stack VARCHAR2(2000), trace VARCHAR2(2000))");
    exec(*s_, "CREATE OR REPLACE PROCEDURE log_error AS\nBEGIN\n"
              "  INSERT INTO error_log VALUES (DBMS_UTILITY.FORMAT_ERROR_STACK, DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\n"
              "END;");
    exec(*s_, "BEGIN\n  fail_mid;\nEXCEPTION WHEN OTHERS THEN\n  log_error;\nEND;");
    EXPECT_EQ(query(*s_, "SELECT stack, trace FROM error_log"),
              (Rows{{"ORA-20001: boom\n", "ORA-06512: at \"SCOTT.FAIL_LOW\", line 3\n"
                                          "ORA-06512: at \"SCOTT.FAIL_MID\", line 4\nORA-06512: at line 2\n"}}));
}

// Each unit running, innermost first, at the line it stands on: a local
// subprogram is a line of its unit's, a package's subprogram one of its body.
TEST_F(ErrorStackTest, CallStackNamesEachUnitAndLine)
{
    exec(*s_, "CREATE OR REPLACE PROCEDURE show_stack AS\nBEGIN\n"
              "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_CALL_STACK);\nEND;");
    exec(*s_, "CREATE OR REPLACE PACKAGE pk AS PROCEDURE a; END;");
    exec(*s_, "CREATE OR REPLACE PACKAGE BODY pk AS\nPROCEDURE a IS\nBEGIN\n  show_stack;\nEND;\nEND;");
    std::vector<std::string> printed =
        run("DECLARE\n  PROCEDURE loc IS\n  BEGIN\n    pk.a;\n  END;\nBEGIN\n  loc;\nEND;");
    ASSERT_EQ(printed.size(), 1u);
    std::vector<std::string> handles;
    EXPECT_EQ(withoutHandles(printed[0], &handles), std::string(kHeader) +
                                                       "H         3  procedure SCOTT.SHOW_STACK\n"
                                                       "H         4  package body SCOTT.PK\n"
                                                       "H         4  anonymous block\n"
                                                       "H         7  anonymous block\n");
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_EQ(handles[2], handles[3]);
    // Nothing runs once the block is over.
    EXPECT_EQ(query(*s_, "SELECT DBMS_UTILITY.FORMAT_CALL_STACK FROM dual"), (Rows{{kHeader}}));
}

TEST_F(ErrorStackTest, CallStackOfAFunctionInSqlAndOfATrigger)
{
    exec(*s_, "CREATE OR REPLACE FUNCTION stack_text RETURN VARCHAR2 AS\nBEGIN\n"
              "  RETURN DBMS_UTILITY.FORMAT_CALL_STACK;\nEND;");
    Rows got = query(*s_, "SELECT stack_text FROM dual");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(withoutHandles(got[0][0]), std::string(kHeader) + "H         3  function SCOTT.STACK_TEXT\n");

    exec(*s_, "CREATE TABLE t (a NUMBER)");
    exec(*s_, "CREATE OR REPLACE TRIGGER t_bi BEFORE INSERT ON t FOR EACH ROW\nBEGIN\n"
              "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_CALL_STACK);\nEND;");
    exec(*s_, "BEGIN\n  INSERT INTO t VALUES (1);\nEND;");
    std::vector<std::string> printed = outputLines();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(withoutHandles(printed[0]),
              std::string(kHeader) + "H         2  trigger SCOTT.T_BI\nH         2  anonymous block\n");
}

// A RAISE that passes the handled error on puts its own line before the
// lines the error came through: each re-raise's, then where it was raised,
// then the calls it left, as far as the handler that reads them.
TEST_F(ErrorStackTest, ReRaisesAddTheirLinesToTheBacktrace)
{
    exec(*s_, "CREATE OR REPLACE PROCEDURE reraise_low AS\n  n NUMBER;\nBEGIN\n  n := 1 / 0;\nEXCEPTION\n"
              "  WHEN OTHERS THEN\n    RAISE;\nEND;");
    exec(*s_, "CREATE OR REPLACE PROCEDURE reraise_mid AS\nBEGIN\n  reraise_low;\nEXCEPTION WHEN ZERO_DIVIDE THEN\n"
              "  RAISE;\nEND;");
    const BlockCase cases[] = {
        {"within one block",
         "BEGIN\n  BEGIN\n    RAISE NO_DATA_FOUND;\n  EXCEPTION WHEN OTHERS THEN\n    RAISE;\n  END;\n"
         "EXCEPTION WHEN OTHERS THEN\n  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\nEND;",
         {"ORA-06512: at line 5\nORA-06512: at line 3\n"}},
        {"re-raised twice in one block",
         "BEGIN\n  BEGIN\n    BEGIN\n      RAISE NO_DATA_FOUND;\n    EXCEPTION WHEN OTHERS THEN\n      RAISE;\n    END;\n"
         "  EXCEPTION WHEN NO_DATA_FOUND THEN\n    RAISE;\n  END;\n"
         "EXCEPTION WHEN OTHERS THEN\n  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\nEND;",
         {"ORA-06512: at line 9\nORA-06512: at line 6\nORA-06512: at line 4\n"}},
        {"through two procedures that each re-raise",
         "BEGIN\n  reraise_mid;\nEXCEPTION WHEN OTHERS THEN\n"
         "  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_STACK || DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\nEND;",
         {"ORA-01476: divisor is equal to zero\n"
          "ORA-06512: at \"SCOTT.RERAISE_MID\", line 5\nORA-06512: at \"SCOTT.RERAISE_LOW\", line 7\n"
          "ORA-06512: at \"SCOTT.RERAISE_LOW\", line 4\nORA-06512: at \"SCOTT.RERAISE_MID\", line 3\n"
          "ORA-06512: at line 2\n"}},
        {"raising a named exception starts afresh",
         "BEGIN\n  BEGIN\n    RAISE NO_DATA_FOUND;\n  EXCEPTION WHEN OTHERS THEN\n    RAISE ZERO_DIVIDE;\n  END;\n"
         "EXCEPTION WHEN OTHERS THEN\n  DBMS_OUTPUT.PUT_LINE(DBMS_UTILITY.FORMAT_ERROR_BACKTRACE);\nEND;",
         {"ORA-06512: at line 5\n"}},
    };
    expectPrinted(cases);
    // Unhandled, the client's error carries the same lines.
    try {
        s_->prepare("BEGIN\n  reraise_mid;\nEND;")->execute({});
        ADD_FAILURE() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 1476);
        EXPECT_EQ(e.extraRecords,
                  (std::vector<std::string>{"ORA-06512: at \"SCOTT.RERAISE_MID\", line 5",
                                            "ORA-06512: at \"SCOTT.RERAISE_LOW\", line 7",
                                            "ORA-06512: at \"SCOTT.RERAISE_LOW\", line 4",
                                            "ORA-06512: at \"SCOTT.RERAISE_MID\", line 3", "ORA-06512: at line 2"}));
    }
}
