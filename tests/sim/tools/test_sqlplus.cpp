// The home's sqlplus run as a process: scripts with arguments and answers on
// standard input, the query and feedback layout, exit codes, the errors of
// its own commands, and passwords kept out of its output.
#include "toolrun.h"

#include <regex>

using namespace tooltest;

namespace {

class SqlPlusTest : public ToolFixture {
protected:
    // Runs sqlplus -S as SCOTT with the script and the answers.
    ToolRun script(const std::string &text, const std::string &answers = {},
               std::vector<std::string> extra = {})
    {
        writeFile(dir_ + "/s.sql", text);
        std::vector<std::string> args{"-S", "scott/tiger@tools", "@s"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run("sqlplus", args, answers, dir_);
    }
};

TEST_F(SqlPlusTest, ScriptTakesArgumentsAndAnswersAndChangesTheServer)
{
    scott("CREATE TABLE people (id NUMBER, name VARCHAR2(12))");
    ToolRun r = script("set verify off\n"
                   "accept who char prompt 'Name? '\n"
                   "define greeting = 'Hello'\n"
                   "prompt &greeting, &who (&1)\n"
                   "insert into people values (&1, '&who');\n"
                   "insert into people values (&2 + 1, '&&again');\n"
                   "select id, name from people where name = '&again';\n"
                   "exit\n",
                   "Alice\nBob\n", {"41", "99"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "Name? Hello, Alice (41)\n"
                     "\n1 row created.\n\n"
                     "Enter value for again: \n1 row created.\n\n"
                     "\n        ID NAME\n"
                     "---------- ------------\n"
                     "       100 Bob\n\n");
    // EXIT commits: another session sees both rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM people WHERE id = 41 AND name = 'Alice'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM people WHERE id = 100 AND name = 'Bob'"), 1);
}

TEST_F(SqlPlusTest, VerifyShowsLinesBeforeAndAfterSubstitution)
{
    ToolRun r = script("define n = 3\nselect &n + 1 as x\n  from dual;\n");
    EXPECT_EQ(r.out, "old   1: select &n + 1 as x\n"
                     "new   1: select 3 + 1 as x\n"
                     "\n         X\n----------\n         4\n\n");
}

struct LayoutCase {
    const char *name;
    const char *settings;
    const char *expected;
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class SqlPlusLayout : public SqlPlusTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SqlPlusLayout, QueryOutput)
{
    scott("CREATE TABLE nums (n NUMBER, label VARCHAR2(5))");
    for (int i = 1; i <= 7; ++i)
        scott("INSERT INTO nums VALUES (" + std::to_string(i * 111) + ", 'r" + std::to_string(i) + "')");
    ToolRun r = script(std::string(GetParam().settings) + "\nselect n, label from nums order by n;\n");
    EXPECT_EQ(r.out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SqlPlusLayout,
    ::testing::Values(
        LayoutCase{"defaults_feedback_from_six_rows", "",
                   "\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n"
                   "       333 r3\n       444 r4\n       555 r5\n       666 r6\n       777 r7\n"
                   "\n7 rows selected.\n\n"},
        LayoutCase{"pages_repeat_the_heading", "set pagesize 6 feedback off",
                   "\n         N LABEL\n---------- -----\n       111 r1\n       222 r2\n"
                   "       333 r3\n"
                   "\n         N LABEL\n---------- -----\n       444 r4\n       555 r5\n"
                   "       666 r6\n"
                   "\n         N LABEL\n---------- -----\n       777 r7\n\n"},
        LayoutCase{"pagesize_zero_prints_bare_rows", "set pagesize 0 feedback off",
                   "       111 r1\n       222 r2\n       333 r3\n       444 r4\n       555 r5\n"
                   "       666 r6\n       777 r7\n"},
        LayoutCase{"narrow_line_puts_a_column_below", "set linesize 12 heading on feedback 8 pagesize 9",
                   "\n         N\n----------\nLABEL\n-----\n       111\nr1\n       222\nr2\n"
                   "\n         N\n----------\nLABEL\n-----\n       333\nr3\n       444\nr4\n"
                   "\n         N\n----------\nLABEL\n-----\n       555\nr5\n       666\nr6\n"
                   "\n         N\n----------\nLABEL\n-----\n       777\nr7\n\n"},
        LayoutCase{"column_format_and_heading", "column label format a8 heading 'Tag'\nset feedback on pagesize 20 numwidth 4",
                   "\n   N Tag\n---- --------\n 111 r1\n 222 r2\n 333 r3\n 444 r4\n 555 r5\n"
                   " 666 r6\n 777 r7\n\n7 rows selected.\n\n"}),
    [](const ::testing::TestParamInfo<LayoutCase> &i) { return std::string(i.param.name); });

// DESCRIBE lists a table's or a synonym's columns in SQL*Plus's
// layout: name, NOT NULL where the column may not be null, the type with its
// length, precision and scale; an unknown object is ORA-04043.
TEST_F(SqlPlusTest, DescribeListsTheColumns)
{
    scott("CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14) NOT NULL, loc CHAR(13), "
          "budget NUMBER(9,2), head INTEGER, opened DATE, code VARCHAR2(5 CHAR))");
    sys("CREATE PUBLIC SYNONYM depts FOR scott.dept");
    const std::string table = " Name                                      Null?    Type\n"
                              " ----------------------------------------- -------- ----------------------------\n"
                              " DEPTNO                                    NOT NULL NUMBER(2)\n"
                              " DNAME                                     NOT NULL VARCHAR2(14)\n"
                              " LOC                                                CHAR(13)\n"
                              " BUDGET                                             NUMBER(9,2)\n"
                              " HEAD                                               NUMBER(38)\n"
                              " OPENED                                             DATE\n"
                              " CODE                                               VARCHAR2(5 CHAR)\n\n";
    struct Case {
        const char *command, *expected;
    } cases[] = {
        {"desc dept", table.c_str()},
        {"DESCRIBE scott.DEPT", table.c_str()},
        {"describe depts", table.c_str()},
        {"desc nosuch", "ERROR:\nORA-04043: object nosuch does not exist\n\n"},
    };
    for (const Case &c : cases) {
        ToolRun r = script(std::string(c.command) + "\nexit\n");
        EXPECT_EQ(r.out, c.expected) << c.command;
        EXPECT_EQ(r.code, 0) << c.command;
    }
}

// DESCRIBE of stored code lists its subprograms and their arguments; of a
// dictionary view, the columns its query gives.
TEST_F(SqlPlusTest, DescribeListsCodeArgumentsAndDictionaryViews)
{
    scott("CREATE OR REPLACE FUNCTION addn(a NUMBER, b IN VARCHAR2 DEFAULT 'x') RETURN NUMBER IS BEGIN "
          "RETURN a; END;");
    scott("CREATE OR REPLACE PROCEDURE p0 IS BEGIN NULL; END;");
    scott("CREATE OR REPLACE PACKAGE pk IS PROCEDURE a(x IN OUT NUMBER); FUNCTION b RETURN DATE; END;");
    const std::string head = " Argument Name                  Type                    In/Out Default?\n"
                             " ------------------------------ ----------------------- ------ --------\n";
    struct Case {
        std::string command, expected;
    } cases[] = {
        {"desc addn", "FUNCTION addn RETURNS NUMBER\n" + head +
                          " A                              NUMBER                  IN\n"
                          " B                              VARCHAR2                IN     DEFAULT\n"},
        {"desc p0", "PROCEDURE p0\n"},
        {"describe pk", "PROCEDURE A\n" + head + " X                              NUMBER                  IN/OUT\n\n"
                        "FUNCTION B RETURNS DATE\n\n"},
    };
    for (const Case &c : cases) {
        ToolRun r = script(c.command + "\nexit\n");
        EXPECT_EQ(r.out, c.expected) << c.command;
    }
    ToolRun r = script("desc user_sequences\nexit\n");
    EXPECT_NE(r.out.find(" SEQUENCE_NAME                                      VARCHAR2(30)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" LAST_NUMBER                                        NUMBER\n"), std::string::npos) << r.out;
}

// COLUMN ... NEW_VALUE hands the last fetched row's value to a substitution
// variable; "@?" is the Oracle home.
TEST_F(SqlPlusTest, NewValueColumnsAndTheHomeInScriptNames)
{
    scott("CREATE TABLE t (n NUMBER, s VARCHAR2(5))");
    scott("INSERT INTO t VALUES (1, 'one')");
    scott("INSERT INTO t VALUES (2, 'two')");
    ToolRun r = script("set verify off\nset feedback off\ncolumn s new_value last_s noprint\n"
                       "col n new_v last_n\nselect n, s from t order by n;\nprompt &last_s &last_n\n"
                       "select n, s from t where 1 = 0;\nprompt still &last_s\nexit\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "\n         N\n----------\n         1\n         2\n\ntwo 2\nstill two\n");

    // The home's own script, named through "?".
    const std::string home = std::filesystem::path(TOOLS_BIN_DIR).parent_path().string();
    std::filesystem::create_directories(dir_ + "/home/rdbms/admin");
    writeFile(dir_ + "/home/rdbms/admin/hello.sql", "prompt hello from the home\n");
    setenv("ORACLE_HOME", (dir_ + "/home/").c_str(), 1);
    r = script("@?/rdbms/admin/hello\n@?/rdbms/admin/missing\nexit\n");
    unsetenv("ORACLE_HOME");
    EXPECT_EQ(r.out, "hello from the home\nSP2-0310: unable to open file \"" + dir_ +
                         "/home/rdbms/admin/missing.sql\"\n");
    // Without ORACLE_HOME, the home the program runs from.
    ASSERT_TRUE(std::filesystem::exists(home + "/rdbms/admin/spreport.sql"));
    r = script("@?/rdbms/admin/nosuch\nexit\n");
    EXPECT_EQ(r.out, "SP2-0310: unable to open file \"" + home + "/rdbms/admin/nosuch.sql\"\n");
}

// Headings of expressions as the server names them (a literal's in upper
// case, cut to the column's width) and TO_CHAR columns as wide as their
// format can make them.
TEST_F(SqlPlusTest, ExpressionHeadingsAndToCharWidths)
{
    ToolRun r = script("select 'abc' from dual;\n"
                       "select 'Hello' || 'x' from dual;\n"
                       "select to_char(to_date('2024-05-06', 'YYYY-MM-DD'), 'YYYY-MM-DD') d, "
                       "to_char(12.5, '9990.99') n, to_char(7) x from dual;\nexit\n");
    EXPECT_EQ(r.out, "\n'AB\n---\nabc\n\n"
                     "\n'HELLO\n------\nHellox\n\n"
                     "\nD          N        X\n---------- -------- ----------------------------------------\n"
                     "2024-05-06    12.50 7\n\n");
}

TEST_F(SqlPlusTest, FeedbackOfStatementsAndBlocks)
{
    ToolRun r = script("set serveroutput on\n"
                   "create table t (a number primary key);\n"
                   "insert into t select level from dual connect by level <= 3;\n"
                   "update t set a = a + 10 where a > 1;\n"
                   "delete from t where a = 99;\n"
                   "begin\n  dbms_output.put_line('line one');\n  dbms_output.put_line('line two');\nend;\n/\n"
                   "select * from t where a = 0;\n"
                   "commit;\n"
                   "create materialized view log on t with rowid, sequence (a) including new values;\n"
                   "drop materialized view log on t;\n"
                   "drop table t;\n");
    EXPECT_EQ(r.out, "\nTable created.\n\n"
                     "\n3 rows created.\n\n"
                     "\n2 rows updated.\n\n"
                     "\n0 rows deleted.\n\n"
                     "line one\nline two\n\nPL/SQL procedure successfully completed.\n\n"
                     "\nno rows selected\n\n"
                     "\nCommit complete.\n\n"
                     "\nMaterialized view log created.\n\n"
                     "\nMaterialized view log dropped.\n\n"
                     "\nTable dropped.\n\n");
}

TEST_F(SqlPlusTest, StoredCodeWithErrorsAndShowErrors)
{
    ToolRun r = script("create or replace procedure bad_p as\nbegin\n  x := 1;\nend;\n/\nshow errors\n"
                       "create or replace procedure good_p as\nbegin\n  null;\nend;\n/\nshow errors\n");
    EXPECT_EQ(r.out, "\nWarning: Procedure created with compilation errors.\n\n"
                     "Errors for PROCEDURE BAD_P:\n\n"
                     "LINE/COL ERROR\n"
                     "-------- -----------------------------------------------------------------\n"
                     "3/3      PL/SQL: Statement ignored\n"
                     "3/3      PLS-00201: identifier 'X' must be declared\n"
                     "\nProcedure created.\n\n"
                     "No errors.\n");
}

// SHOW ERRORS names the unit it lists: the last one created, with its owner
// and its quoted name as the statement gave them, or the type and
// [schema.]name it is given; anything else is its usage.
TEST_F(SqlPlusTest, ShowErrorsOfANamedUnit)
{
    sys("GRANT CREATE ANY PROCEDURE TO scott");
    sys("CREATE USER other IDENTIFIED BY other");
    auto listing = [](const char *at) {
        return std::string("LINE/COL ERROR\n"
                           "-------- -----------------------------------------------------------------\n") +
               at + "     PL/SQL: Statement ignored\n" + at + "     PLS-00201: identifier 'X' must be declared\n";
    };
    const std::string usage = "Usage: SHOW ERRORS [{ FUNCTION | PROCEDURE | PACKAGE |\n"
                              "PACKAGE BODY | TRIGGER | VIEW\n"
                              "| TYPE | TYPE BODY | DIMENSION\n"
                              "| JAVA SOURCE | JAVA CLASS } [schema.]name]\n";
    ToolRun r = script("set feedback off\n"
                       "create procedure \"Mixed\" as begin null; x; end;\n/\nshow errors\n"
                       "create procedure other.op as begin null; x; end;\n/\nshow errors\n"
                       "create procedure fine as begin null; end;\n/\n"
                       "show errors procedure \"Mixed\"\nshow err procedure OTHER.op\n"
                       "show errors procedure fine\nshow errors procedure mixed\n"
                       "show errors mixed\nshow errors procedure\n");
    EXPECT_EQ(r.out, "\nWarning: Procedure created with compilation errors.\n\n"
                     "Errors for PROCEDURE Mixed:\n\n" + listing("1/34") +
                     "\nWarning: Procedure created with compilation errors.\n\n"
                     "Errors for PROCEDURE OTHER.OP:\n\n" + listing("1/35") +
                     "Errors for PROCEDURE Mixed:\n\n" + listing("1/34") +
                     "Errors for PROCEDURE OTHER.OP:\n\n" + listing("1/35") +
                     "No errors.\nNo errors.\n" + usage + usage);
}

// The SET options that change how input is read and what is printed act
// as they say: the SQL and block terminators, the concatenation character,
// a script's default extension, AUTOPRINT after a block, FLUSH and MARKUP
// HTML OFF taken; PAUSE shows its text and waits for a line.
TEST_F(SqlPlusTest, SetOptionsForInputAndAutoprint)
{
    writeFile(dir_ + "/inc.lis", "prompt in inc.lis\n");
    const struct {
        const char *name, *script, *shown;
    } cases[] = {
        {"sqlterminator_character", "set sqlterminator '!'\nselect 1 a from dual!\n",
         "\n         A\n----------\n         1\n\n"},
        {"sqlterminator_off_sends_the_semicolon", "set sqlterminator off\nselect 2 b from dual;\n/\n",
         "select 2 b from dual;\n                    *\nERROR at line 1:\nORA-00911: invalid character\n\n\n"},
        {"blockterminator_ends_the_buffer_unrun",
         "set blockterminator '#'\nselect 3 c from dual\n#\nprompt between\n/\n",
         "between\n\n         C\n----------\n         3\n\n"},
        {"concat_character", "define v = abc\nset concat +\nprompt &v+def &v.x\nset concat off\nprompt &v.x\n",
         "abcdef abc.x\nabc.x\n"},
        {"suffix_names_the_extension", "set suffix lis\n@inc\n", "in inc.lis\n"},
        {"autoprint_after_blocks",
         "set autoprint on\nvariable n number\nexec :n := 7\nbegin :n := :n + 1; end;\n/\n"
         "set autoprint off\nexec :n := 9\n",
         "\n         N\n----------\n         7\n\n\n         N\n----------\n         8\n\n"},
        {"show_tells_them",
         "set sqlterminator '!' concat off suffix lis autoprint on\nshow sqlterminator\nshow concat\n"
         "show blockterminator\nshow suffix\nshow autoprint\n",
         "sqlterminator \"!\" (hex 21)\nconcat OFF\nblockterminator \".\" (hex 2e)\nsuffix \"lis\"\n"
         "autoprint ON\n"},
        {"flush_and_markup_off_taken_pause_waits",
         "set flush off\nset markup html off\npause Hit return\nprompt &answer\n", "Hit return\nEnter value for answer: later\n"},
    };
    for (const auto &c : cases) {
        ToolRun r = script(std::string("set feedback off\n") + c.script + "exit\n", "first\nlater\n");
        EXPECT_EQ(r.out, c.shown) << c.name;
    }
}

// A line that begins with a comment closed on it is read by what follows
// the comment: a statement (sent with its comment), a block or a command;
// a comment of several lines is passed over up to its end.
TEST_F(SqlPlusTest, StatementsAfterACommentOnTheirLine)
{
    const struct {
        const char *name, *script, *shown;
    } cases[] = {
        {"query", "/* c */ select 1 a from dual;\n", "\n         A\n----------\n         1\n\n"},
        {"error_shows_the_line_as_typed", "/* c */ select x from dual;\n",
         "/* c */ select x from dual\n               *\nERROR at line 1:\nORA-00904: \"X\": invalid identifier\n\n\n"},
        {"after_a_comment_of_lines", "/*\n  c\n*/ select 2 b from dual;\n", "\n         B\n----------\n         2\n\n"},
        {"command", "/* c */ set pagesize 0\nselect 3 c from dual;\n", "         3\n"},
        {"block", "variable v number\n/* c */ begin\n  :v := 5;\nend;\n/\nprint v\n",
         "\n         V\n----------\n         5\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(script(std::string("set feedback off\n") + c.script + "exit\n").out, c.shown) << c.name;
}

// CREATE LIBRARY is entered as PL/SQL is: its own line ends with ";" and a
// "/" runs it. A Java source is "Java" to the feedback, however it is made.
TEST_F(SqlPlusTest, LibraryAndJavaFeedback)
{
    sys("GRANT CREATE LIBRARY TO scott");
    ToolRun r = script("create or replace library ext_lib as '/usr/lib/libext.so';\n/\n"
                       "create or replace and compile java source named \"Hello\" as\n"
                       "public class Hello { public static String hi() { return \"hi\"; } }\n/\n"
                       "create java source named \"Bye\" as\npublic class Bye { }\n/\n"
                       "drop java source \"Bye\";\n"
                       "drop library ext_lib;\n");
    EXPECT_EQ(r.out, "\nLibrary created.\n\n"
                     "\nJava created.\n\n"
                     "\nJava created.\n\n"
                     "\nJava dropped.\n\n"
                     "\nLibrary dropped.\n\n");
}

TEST_F(SqlPlusTest, ServerErrorsPointAtTheirPosition)
{
    ToolRun r = script("select dummy,\n  nosuch\n  from dual;\ninsert into missing values (1);\n");
    EXPECT_EQ(r.out, "select dummy,\n  nosuch\n  *\nERROR at line 2:\n"
                     "ORA-00904: \"NOSUCH\": invalid identifier\n\n\n"
                     "insert into missing values (1)\n            *\nERROR at line 1:\n"
                     "ORA-00942: table or view does not exist\n\n\n");
}

struct ExitCase {
    const char *name;
    const char *script;
    int code;
    int rowsKept; // rows of table K another session sees afterwards
    const char *notShown;
};

void PrintTo(const ExitCase &c, std::ostream *os) { *os << c.name; }

class SqlPlusExit : public SqlPlusTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(SqlPlusExit, CodeAndTransaction)
{
    scott("CREATE TABLE k (a NUMBER)");
    ToolRun r = script(std::string("insert into k values (1);\n") + GetParam().script);
    EXPECT_EQ(r.code, GetParam().code) << r.out;
    EXPECT_EQ(count("SELECT COUNT(*) FROM k"), GetParam().rowsKept);
    if (*GetParam().notShown) {
        EXPECT_EQ(r.out.find(GetParam().notShown), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exits, SqlPlusExit,
    ::testing::Values(
        ExitCase{"end_of_input_commits", "", 0, 1, ""},
        ExitCase{"number", "exit 7\nprompt after", 7, 1, "after"},
        ExitCase{"rollback", "exit 3 rollback", 3, 0, ""},
        ExitCase{"failure", "exit failure", 1, 1, ""},
        ExitCase{"warning", "exit warning", 2, 1, ""},
        ExitCase{"sqlcode_of_the_last_error", "select * from nosuch;\nexit sql.sqlcode", 942 % 256, 1, ""},
        ExitCase{"substitution_variable", "define rc = 12\nexit rc", 12, 1, ""},
        ExitCase{"whenever_sqlerror_stops_the_script",
                 "whenever sqlerror exit sql.sqlcode rollback\nselect * from nosuch;\nprompt after",
                 942 % 256, 0, "after"},
        ExitCase{"whenever_sqlerror_continue",
                 "whenever sqlerror exit 5\nwhenever sqlerror continue\nselect * from nosuch;\nexit 4", 4, 1,
                 ""},
        ExitCase{"sqlplus_errors_do_not_trigger_whenever",
                 "whenever sqlerror exit 5\nnonsense command\nexit 4", 4, 1, ""},
        ExitCase{"commands_with_a_final_semicolon",
                 "whenever sqlerror exit sql.sqlcode rollback;\nselect * from nosuch;\nprompt after",
                 942 % 256, 0, "after"},
        ExitCase{"exit_with_a_semicolon_in_the_middle", "exit 6;\ninsert into k values (2);", 6, 1, ""},
        ExitCase{"continue_rolling_back_with_a_semicolon",
                 "whenever sqlerror continue rollback;\nselect * from nosuch;\nexit", 0, 0, ""},
        ExitCase{"exitcommit_off_rolls_back", "set exitcommit off;\nexit", 0, 0, ""},
        ExitCase{"exitcommit_off_and_whenever", "set exitc off\nwhenever sqlerror exit 3\nselect * from nosuch;",
                 3, 0, ""},
        ExitCase{"autocommit_before_an_exit_rolling_back",
                 "set autocommit on\ninsert into k values (2);\nexit rollback", 0, 2, ""},
        ExitCase{"autocommit_every_second",
                 "set autocommit 2;\ninsert into k values (2);\ninsert into k values (3);\n"
                 "insert into k values (4);\nexit rollback",
                 0, 3, ""},
        ExitCase{"oserror_continue_rolling_back", "whenever oserror continue rollback\n@nosuch_script\nexit", 0, 0,
                 ""},
        ExitCase{"exec_goes_on_after_a_hyphen",
                 "exec execute immediate 'insert into k ' || -\n  'values (2)'\nexit", 0, 2, ""}),
    [](const ::testing::TestParamInfo<ExitCase> &i) { return std::string(i.param.name); });

TEST_F(SqlPlusTest, OwnCommandErrors)
{
    ToolRun r = script("frobnicate the widgets\nset nosuchoption on\nset pagesize lots\n"
                   "set linesize 0\n@missing\nshow user\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "SP2-0734: unknown command beginning \"frobnicate...\" - rest of line ignored.\n"
                     "SP2-0158: unknown SET option \"nosuchoption\"\n"
                     "SP2-0268: pagesize option not a valid number\n"
                     "SP2-0267: linesize option 0 out of range (1 through 32767)\n"
                     "SP2-0310: unable to open file \"missing.sql\"\n"
                     "USER is \"SCOTT\"\n");
}

// Commands this SQL*Plus does not carry out say so as a restricted one
// does; a title switched off needs nothing.
TEST_F(SqlPlusTest, HostAndEditAreRestrictedAndTitlesOffAreTaken)
{
    ToolRun r = script("host touch made.txt\n!touch made.txt\nedit s\nttitle off\nbtitle off\nprompt end\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "SP2-0738: Restricted command \"HOST\" not available\n"
                     "SP2-0738: Restricted command \"!\" not available\n"
                     "SP2-0738: Restricted command \"EDIT\" not available\n"
                     "end\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/made.txt"));
}

TEST_F(SqlPlusTest, ScriptsCallScriptsBesideThem)
{
    std::filesystem::create_directories(dir_ + "/sub");
    writeFile(dir_ + "/sub/outer.sql", "prompt outer &1\n@@inner two\nprompt back\n");
    writeFile(dir_ + "/sub/inner.sql", "prompt inner &1\n");
    writeFile(dir_ + "/self.sql", "@self\n");
    ToolRun r = run("sqlplus", {"-S", "/nolog", "@sub/outer", "one"}, "", dir_);
    EXPECT_EQ(r.out, "outer one\ninner two\nback\n");
    // A script that calls itself stops at the nesting limit instead of
    // running out of files or stack.
    r = run("sqlplus", {"-S", "/nolog", "@self"}, "", dir_);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("SP2-0309"), std::string::npos) << r.out;
}

TEST_F(SqlPlusTest, ConnectFromStandardInputAndPasswordsNeverShown)
{
    // The form the STATSPACK window uses: no logon on the command line,
    // CONNECT, the script and its answers on standard input.
    writeFile(dir_ + "/ask.sql", "set echo on\naccept v prompt 'Value: '\nprompt got &v\n"
                                 "connect scott/tiger@tools\nselect user from dual;\n");
    ToolRun r = run("sqlplus", {"-S", "/nolog"}, "connect scott/tiger@tools\r\n@ask\r\n42\r\nshow user\r\n", dir_);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("got 42"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("connect scott@tools"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("USER is \"SCOTT\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tiger"), std::string::npos) << r.out;

    // A password asked for is read from standard input and not echoed.
    r = run("sqlplus", {"-S", "scott@tools"}, "tiger\nshow user\n", dir_);
    EXPECT_EQ(r.out, "Enter password: USER is \"SCOTT\"\n");

    // Not connected, and a refused logon.
    r = run("sqlplus", {"-S", "/nolog"}, "select * from dual;\nconnect scott/wrong@tools\nshow user\n", dir_);
    EXPECT_EQ(r.out, "SP2-0640: Not connected\nERROR:\n"
                     "ORA-01017: invalid username/password; logon denied\n\n\nUSER is \"\"\n");
    EXPECT_EQ(r.out.find("wrong"), std::string::npos);
    r = run("sqlplus", {"-S", "-L", "scott/wrong@tools"}, "", dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("SP2-0751"), std::string::npos) << r.out;
}

TEST_F(SqlPlusTest, SpoolKeepsTheOutput)
{
    ToolRun r = script("set trimspool on\nspool result\nprompt first\nselect 'x' as c from dual;\nspool off\n"
                   "prompt not spooled\n");
    EXPECT_EQ(readFile(dir_ + "/result.lst"), "first\n\nC\n-\nx\n\n");
    r = script("spool /nonexistent/dir/f.lst\n");
    EXPECT_EQ(r.out, "SP2-0606: Cannot create SPOOL file \"/nonexistent/dir/f.lst\"\n");
}

TEST_F(SqlPlusTest, BindVariablesInAndOut)
{
    ToolRun r = script("variable v number\nvariable s varchar2(5)\nexec :v := 42; :s := 'ab'\n"
                       "print v s\nselect :v * 2 as d from dual where :s = 'ab';\nexit :v\n");
    EXPECT_EQ(r.code, 42) << r.out;
    EXPECT_EQ(r.out, "\nPL/SQL procedure successfully completed.\n\n"
                     "\n         V\n----------\n        42\n\n"
                     "\nS\n-----\nab\n\n"
                     "\n         D\n----------\n        84\n\n");
}

// A REFCURSOR variable takes the cursor a block opens; PRINT shows its
// rows as a query's, once. A variable is bound where its placeholder
// stands, whole: one named like the start of another, or in a literal,
// is not bound beside it.
TEST_F(SqlPlusTest, RefCursorVariablesAndPlaceholdersByTheirWholeName)
{
    scott("CREATE TABLE depts (id NUMBER(2), name VARCHAR2(10))");
    scott("INSERT INTO depts VALUES (10, 'ACCOUNTING')");
    scott("INSERT INTO depts VALUES (20, 'RESEARCH')");
    ToolRun r = script("set feedback off\nvariable rc refcursor\nvariable rc2 refcursor\n"
                       "exec open :rc for select id, name from depts order by id\n"
                       "print rc\nprint rc\n"
                       "begin open :rc2 for select name from depts where id = 20; end;\n/\nprint rc2\n"
                       "variable n number\nvariable nm number\nexec :nm := 7\n"
                       "select ':n' lit, :nm + 0 v from dual;\nexit\n");
    EXPECT_EQ(r.out, "\n        ID NAME\n---------- ----------\n        10 ACCOUNTING\n        20 RESEARCH\n\n"
                     "ERROR:\nORA-24338: statement handle not executed\n\n"
                     "SP2-0625: Error printing variable \"RC\"\n"
                     "\nNAME\n----------\nRESEARCH\n\n"
                     "\nLI          V\n-- ----------\n:n          7\n\n");
}

// VARIABLE alone lists every variable with its type as declared, with a
// name the one; a type it does not know is its usage.
TEST_F(SqlPlusTest, VariableListsTheDeclaredTypes)
{
    ToolRun r = script("variable n number\nvariable s varchar2(20 char)\nvariable c clob\n"
                       "variable r refcursor\nvariable d binary_double\nvariable x nchar\n"
                       "variable\nvariable s\nvariable bad number(5)\nvariable w varchar2\nexit\n");
    const std::string usage = "Usage: VAR[IABLE] [ <variable> [ NUMBER | CHAR | CHAR (n [CHAR|BYTE]) |\n"
                              "                    VARCHAR2 (n [CHAR|BYTE]) | NCHAR | NCHAR (n) |\n"
                              "                    NVARCHAR2 (n) | CLOB | NCLOB | REFCURSOR |\n"
                              "                    BINARY_FLOAT | BINARY_DOUBLE ] ]\n";
    EXPECT_EQ(r.out, "\nvariable   C\ndatatype   CLOB\n"
                     "\nvariable   D\ndatatype   BINARY_DOUBLE\n"
                     "\nvariable   N\ndatatype   NUMBER\n"
                     "\nvariable   R\ndatatype   REFCURSOR\n"
                     "\nvariable   S\ndatatype   VARCHAR2(20 CHAR)\n"
                     "\nvariable   X\ndatatype   NCHAR(1)\n"
                     "\nvariable   S\ndatatype   VARCHAR2(20 CHAR)\n" +
                         usage + usage);
}

// The buffer's commands work on the last statement entered and its
// current line: LIST and its ranges, RUN listing then running, DEL, INPUT,
// APPEND and CHANGE editing it, SAVE and GET through a file.
TEST_F(SqlPlusTest, BufferCommandsEditListSaveAndRun)
{
    const std::string entered = "select 1 a\nfrom dual\n.\n";
    const struct {
        const char *name, *script, *shown;
    } cases[] = {
        {"list_marks_the_current_line", "list\nl1\nlist 2 last\nlist 3\n",
         "  1  select 1 a\n  2* from dual\n  1* select 1 a\n  2* from dual\n"
         "SP2-0226: Invalid line number\n"},
        {"run_lists_then_runs", "run\n", "  1  select 1 a\n  2* from dual\n\n         A\n----------\n         1\n\n"},
        {"change_and_append_edit_the_current_line", "c/1 a/2 b/\nl1\nc/1 a/2 b/\na  , 3 c\n/\n",
         "SP2-0023: String not found.\n  1* select 1 a\n  1* select 2 b\n  1* select 2 b , 3 c\n"
         "\n         B          C\n---------- ----------\n         2          3\n\n"},
        {"del_input_and_change", "del\ninput from dual d\nc /l d/l x/\nlist\n/\n",
         "  2* from dual x\n  1  select 1 a\n  2* from dual x\n\n         A\n----------\n         1\n\n"},
        // A line number alone lists and picks the line; with text, the text
        // replaces it, goes first (0) or last (past the end).
        {"line_number_picks_the_line", "1\nc/1 a/7 a/\n3\n",
         "  1* select 1 a\n  1* select 7 a\nSP2-0226: Invalid line number\n"},
        {"line_number_with_text_replaces_inserts_and_appends",
         "1 2 b\n0 select 1 a,\n9 where 1 = 1\nlist\n/\n",
         "  1  select 1 a,\n  2  2 b\n  3  from dual\n  4* where 1 = 1\n"
         "\n         A          B\n---------- ----------\n         1          2\n\n"},
        {"save_then_get_back", "save q\nsave q\ndel 1 2\nlist\nget q\n/\n",
         "Created file q.sql\nSP2-0540: File \"q.sql\" already exists.\nUse \"SAVE filename[.ext] REPLACE\".\n"
         "SP2-0223: No lines in SQL buffer.\n  1  select 1 a\n  2* from dual\n\n         A\n----------\n         1\n\n"},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(dir_ + "/q.sql");
        EXPECT_EQ(script(std::string("set feedback off\n") + entered + c.script + "exit\n").out, c.shown) << c.name;
    }
    EXPECT_EQ(readFile(dir_ + "/q.sql"), "select 1 a\nfrom dual\n/\n");
}

// COLUMN's FOLD_AFTER and NEWLINE end a row's line at the column, LIKE
// copies another column's settings the command does not make itself, and
// ALIAS names the column for COLUMN, BREAK and COMPUTE.
TEST_F(SqlPlusTest, ColumnFoldLikeAndAlias)
{
    scott("CREATE TABLE staff (id NUMBER(4), name VARCHAR2(6), pay NUMBER(7,2), bonus NUMBER(7,2))");
    scott("INSERT INTO staff VALUES (1, 'KING', 5000, 300)");
    scott("INSERT INTO staff VALUES (1, 'FORD', 3000, NULL)");
    const std::string query = "\nselect id, name, pay, bonus from staff order by pay;\n";
    const struct {
        const char *name, *script, *shown;
    } cases[] = {
        {"fold_after", "column name fold_after\ncolumn bonus noprint",
         "\n        ID NAME\n---------- ------\n       PAY\n----------\n"
         "         1 FORD\n      3000\n         1 KING\n      5000\n\n"},
        {"newline", "column pay newline\ncolumn id noprint",
         "\nNAME\n------\n       PAY      BONUS\n---------- ----------\n"
         "FORD\n      3000\nKING\n      5000        300\n\n"},
        {"like_keeps_what_the_command_sets", "column pay format 9,999.00 heading 'Pay'\n"
         "column bonus like pay heading 'Bonus'\ncolumn id noprint\ncolumn name noprint",
         "\n      Pay     Bonus\n--------- ---------\n 3,000.00\n 5,000.00    300.00\n\n"},
        {"alias_for_column_break_and_compute", "column id alias i\ncolumn i format 099\n"
         "break on i\ncompute sum of pay on i\ncolumn name noprint\ncolumn bonus noprint",
         "\n  ID        PAY\n---- ----------\n 001       3000\n           5000\n**** ----------\n"
         "sum        8000\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(script(std::string("set feedback off\n") + c.script + query + "exit\n").out, c.shown) << c.name;
}

// A NUMBER variable is bound as a number: what a block gives it comes back
// whole (sign, fraction, exponent, NULL) and text that is no number is
// refused by the block rather than kept.
TEST_F(SqlPlusTest, NumberVariablesAreBoundAsNumbers)
{
    const struct {
        const char *value, *shown;
    } cases[] = {
        {"42", "42"},
        {"-0.5", "-.5"},
        {"-12345678901234567890123.25", "-12345678901234567890123.25"},
        {"1e-30", ".000000000000000000000000000001"},
        {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789"},
        {"null", "~"},
    };
    for (const auto &c : cases) {
        ToolRun r = script(std::string("set feedback off\nvariable n number\nexec :n := ") + c.value +
                           "\nselect nvl(to_char(:n), '~') t from dual;\nexit\n");
        EXPECT_NE(r.out.find(std::string("\n") + c.shown + "\n"), std::string::npos) << c.value << r.out;
    }
    ToolRun bad = script("set feedback off\nvariable n number\nexec :n := 7\nexec :n := 'abc'\nexit :n\n");
    EXPECT_NE(bad.out.find("ERROR at line 1:"), std::string::npos) << bad.out;
    EXPECT_EQ(bad.code, 7) << bad.out;
}

// ACCEPT holds an answer to its FORMAT (a text's length in characters, a
// number model's digits) and a DATE to its format or the session's, asking
// again until one fits.
TEST_F(SqlPlusTest, AcceptHoldsAnswersToTheirFormat)
{
    const struct {
        const char *name, *accept, *answers, *shown;
    } cases[] = {
        {"text_length", "accept v char format 'A3' prompt 'V: '", "abcd\n日本語\n",
         "V: SP2-0598: \"abcd\" does not match input format \"A3\"\nV: [日本語]\n"},
        {"number_model", "accept v number format '999' prompt 'V: '", "1234\nx\n12\n",
         "V: SP2-0598: \"1234\" does not match input format \"999\"\nV: SP2-0425: \"x\" is not a valid NUMBER\n"
         "V: [12]\n"},
        {"date_format", "accept v date format 'YYYY-MM-DD' prompt 'V: '", "2020-02-30\n2020-02-29\n",
         "V: SP2-0685: The date \"2020-02-30\" is invalid or format mismatched \"YYYY-MM-DD\"\nV: [2020-02-29]\n"},
        {"date_in_the_session_format", "accept v date prompt 'V: '", "2020-02-29\n29-FEB-20\n",
         "V: SP2-0685: The date \"2020-02-29\" is invalid or format mismatched \"DD-MON-RR\"\nV: [29-FEB-20]\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(script(std::string(c.accept) + "\nprompt [&v]\nexit\n", c.answers).out, c.shown) << c.name;
}

// TIMING's timers nest: SHOW and STOP name the last one started, STOP
// ends it and the one before is current again; TIMING alone counts them.
TEST_F(SqlPlusTest, TimingTimersNest)
{
    ToolRun r = script("timing\ntiming stop\ntiming start outer\ntiming start inner one\ntiming\n"
                       "timing show\ntiming stop\ntiming stop\ntiming\nexit\n");
    const std::string elapsed = "Elapsed: [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2}\n";
    const std::regex shown("no timing elements in use\nSP2-0325: no timing elements to stop\n"
                           "2 timing elements in use\n"
                           "timing for: inner one\n" + elapsed + "timing for: inner one\n" + elapsed +
                           "timing for: outer\n" + elapsed + "no timing elements in use\n");
    EXPECT_TRUE(std::regex_match(r.out, shown)) << r.out;
}

TEST_F(SqlPlusTest, TermoutOffStillSpoolsAndTimingFollowsStatements)
{
    ToolRun r = script("set termout off trimspool on\nspool quiet\nprompt hidden\nset termout on\n"
                       "prompt shown\nspool off\nset timing on\nselect 1 as n from dual;\n");
    EXPECT_EQ(readFile(dir_ + "/quiet.lst"), "hidden\nshown\n");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("shown\n\n         N\n----------\n         1\n\n"
                                                   "Elapsed: 00:00:0[0-9]\\.[0-9][0-9]\n")))
        << r.out;
}

TEST_F(SqlPlusTest, CommandLineOptions)
{
    ToolRun r = run("sqlplus", {"-Z"}, "", dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.rfind("SP2-0306: Invalid option.\n", 0), 0u) << r.out;
    r = run("sqlplus", {"-V"}, "", dir_);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("SQL*Plus: Release"), std::string::npos);
    // Without -S: the banner, the prompts and the server's banner.
    r = run("sqlplus", {"scott/tiger@tools"}, "select 1 from dual;\n", dir_);
    EXPECT_NE(r.out.find("Connected to:\nOracle Database 10g"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SQL> \n         1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SQL> Disconnected from Oracle"), std::string::npos) << r.out;
}

// A statement's line ending in "-" goes on on the next line, as Oracle's
// data scripts write long values; a remark's line and a hyphen inside an
// open string stay as they are.
TEST_F(SqlPlusTest, StatementLinesEndingInAHyphenGoOn)
{
    scott("CREATE TABLE pieces (id NUMBER, txt VARCHAR2(20))");
    ToolRun r = script("set define off feedback off\n"
                       "insert into pieces values(1-\n"
                       ",'JA'-\n"
                       ");\n"
                       "insert into pieces values (2, 'x'||-\n"
                       "'y'||-\n"
                       "'z'-\n"
                       ");\n"
                       "insert into pieces\n"
                       "-- -----------\n"
                       "-- a remark-\n"
                       "values (3, 'dashes');\n"
                       "insert into pieces values (4, 'open -\n"
                       "string');\n"
                       "insert into pieces values (5 -\n"
                       "1, 'minus');\n"
                       "commit;\n"
                       "exit\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("ORA-"), std::string::npos) << r.out; // "5 1" is no value
    EXPECT_EQ(count("SELECT COUNT(*) FROM pieces"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pieces WHERE id = 1 AND txt = 'JA'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pieces WHERE id = 2 AND txt = 'xyz'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pieces WHERE id = 3 AND txt = 'dashes'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pieces WHERE id = 4 AND txt = 'open -' || CHR(10) || 'string'"), 1);
}

// CONNECT is taken with or without a final ";", as Oracle's install
// scripts write it ("CONNECT sys/pw@db AS SYSDBA;").
TEST_F(SqlPlusTest, ConnectTakesAFinalSemicolon)
{
    sys("CREATE USER opr IDENTIFIED BY opr");
    sys("GRANT CREATE SESSION, SYSDBA TO opr");
    const struct {
        const char *command;
        const char *user;
    } cases[] = {
        {"connect opr/opr@tools as sysdba;", "SYS"},
        {"CONN opr/opr@tools AS SYSDBA ;", "SYS"},
        {"connect scott/tiger@tools;", "SCOTT"},
        {"connect scott/tiger@tools", "SCOTT"},
    };
    for (const auto &c : cases) {
        ToolRun r = run("sqlplus", {"-S", "/nolog"}, std::string(c.command) + "\nshow user\nexit\n", dir_);
        EXPECT_EQ(r.out, "USER is \"" + std::string(c.user) + "\"\n") << c.command;
    }
}

// The predefined variables follow the connection: its user, the connect
// identifier as typed and its privilege; _DATE is today in the session's
// date format until DEFINE fixes it; DISCONNECT empties the connection's.
TEST_F(SqlPlusTest, PredefinedVariablesFollowTheConnection)
{
    sys("CREATE USER opr IDENTIFIED BY opr");
    sys("GRANT CREATE SESSION, SYSDBA TO opr");
    ToolRun r = script("set feedback off\nprompt [&_USER] [&_CONNECT_IDENTIFIER] [&_PRIVILEGE] [&_O_RELEASE] [&_EDITOR]\n"
                       "alter session set nls_date_format = 'YYYY/MM/DD';\n"
                       "prompt [&_DATE]\n"
                       "connect opr/opr@tools as sysdba\n"
                       "prompt [&_USER] [&_PRIVILEGE]\nshow user\n"
                       "disconnect\n"
                       "prompt [&_USER] [&_CONNECT_IDENTIFIER] [&_O_VERSION]\n"
                       "define _DATE = 'fixed'\n"
                       "prompt [&_DATE]\n"
                       "define\n"
                       "exit\n");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::regex shown("\\[SCOTT\\] \\[tools\\] \\[\\] \\[1002000400\\] \\[ed\\]\n"
                           "\\[2[0-9]{3}/[0-9]{2}/[0-9]{2}\\]\n"
                           "\\[SYS\\] \\[AS SYSDBA\\]\nUSER is \"SYS\"\n"
                           "\\[\\] \\[\\] \\[\\]\n"
                           "\\[fixed\\]\n"
                           "DEFINE _DATE           = \"fixed\" \\(CHAR\\)\n"
                           "DEFINE _CONNECT_IDENTIFIER = \"\" \\(CHAR\\)\n"
                           "DEFINE _USER           = \"\" \\(CHAR\\)\n"
                           "DEFINE _PRIVILEGE      = \"\" \\(CHAR\\)\n"
                           "DEFINE _SQLPLUS_RELEASE = \"[0-9]{10}\" \\(CHAR\\)\n"
                           "DEFINE _EDITOR         = \"ed\" \\(CHAR\\)\n"
                           "DEFINE _O_VERSION      = \"\" \\(CHAR\\)\n"
                           "DEFINE _O_RELEASE      = \"\" \\(CHAR\\)\n");
    EXPECT_TRUE(std::regex_match(r.out, shown)) << r.out;
}

} // namespace

namespace {

// The verifier SYS.USER$ shows, as one sqlplus process prints it.
std::string printedVerifier(const ToolRun &r)
{
    static const std::regex line("(^|\n)([0-9A-F]{80})\n");
    std::smatch m;
    return std::regex_search(r.out, m, line) ? m[2].str() : std::string();
}

} // namespace

// A password put back from its verifier across processes: one reads it,
// another sets a new password, a third gives the old one back by IDENTIFIED
// BY VALUES; the old password logs on again from yet another process, the
// new one is refused, and a malformed verifier changes nothing.
TEST_F(SqlPlusTest, APasswordComesBackFromItsVerifierInAnotherProcess)
{
    sys("CREATE USER admx IDENTIFIED BY admx");
    sys("GRANT CONNECT, DBA TO admx");
    sys("CREATE USER pv IDENTIFIED BY oldpw1");
    sys("GRANT CREATE SESSION TO pv");
    auto asAdmin = [this](const std::string &text) {
        writeFile(dir_ + "/a.sql", text + "\nexit\n");
        return run("sqlplus", {"-S", "admx/admx@tools", "@a"}, "", dir_);
    };
    auto logsOn = [this](const std::string &password) {
        const ToolRun r = run("sqlplus", {"-S", "-L", "pv/" + password + "@tools"}, "show user\n", dir_);
        return r.code == 0 && r.out.find("USER is \"PV\"") != std::string::npos;
    };
    const std::string query = "set heading off feedback off pagesize 0 linesize 200\n"
                              "select password from sys.user$ where name = 'PV';";
    const std::string verifier = printedVerifier(asAdmin(query));
    ASSERT_EQ(verifier.size(), 80u);

    ToolRun r = asAdmin("alter user pv identified by newer2;");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(logsOn("oldpw1"));
    EXPECT_TRUE(logsOn("newer2"));
    EXPECT_NE(printedVerifier(asAdmin(query)), verifier);

    r = asAdmin("alter user pv identified by values '" + verifier + "';");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(printedVerifier(asAdmin(query)), verifier);
    EXPECT_TRUE(logsOn("oldpw1"));
    EXPECT_FALSE(logsOn("newer2"));

    r = asAdmin("alter user pv identified by values '" + verifier.substr(1) + "';");
    EXPECT_NE(r.out.find("ORA-02153"), std::string::npos) << r.out;
    EXPECT_EQ(printedVerifier(asAdmin(query)), verifier);
    EXPECT_TRUE(logsOn("oldpw1"));
}

// A block sent whole by sqlplus is compiled whole by the server before it
// runs: one that does not compile changes and commits nothing, whatever its
// statements before the fault; another process finds the data as it was.
TEST_F(SqlPlusTest, ABlockThatDoesNotCompileRunsNothing)
{
    scott("CREATE TABLE keepme (n NUMBER)");
    scott("INSERT INTO keepme VALUES (42)");
    scott("CREATE TABLE pair (a NUMBER, b NUMBER)");
    scott("CREATE OR REPLACE FUNCTION f3(a NUMBER, b NUMBER) RETURN NUMBER IS BEGIN RETURN a + b; END;");
    ToolRun r = script("begin\n  execute immediate 'drop table keepme';\n  if 1 = 1 then\n  end;\n/\n"
                       "begin\n  insert into keepme values (7);\n  commit;\n  x y z\nend;\n/\n"
                       "begin\n  insert into keepme values (8);\n  commit;\nend\n/\n"
                       "declare\n  v number;\nbegin\n  insert into keepme values (9);\n  commit;\n"
                       "  v := f3(a => 1, 2);\nend;\n/\n"
                       "begin\n  insert into keepme values (10);\n  commit;\n  goto e;\n  null;\n  <<e>>\nend;\n/\n"
                       "declare\n  r keepme%rowtype;\nbegin\n  insert into keepme values (11);\n  commit;\n"
                       "  update pair set row = r;\nend;\n/\n"
                       "exit\n");
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char *error : {"ORA-06550: line 4, column 3:\nPLS-00103: Encountered the symbol \"END\"",
                              "ORA-06550: line 4, column 5:\nPLS-00103: Encountered the symbol \"Y\"",
                              "ORA-06550: line 4, column 4:\nPLS-00103: Encountered the symbol \"end-of-file\"",
                              "ORA-06550: line 6, column 19:\nPLS-00312: a positional parameter association may not "
                              "follow a named association",
                              "ORA-06550: line 7, column 1:\nPLS-00103: Encountered the symbol \"END\"",
                              "ORA-06550: line 6, column 25:\nPL/SQL: ORA-00947: not enough values"})
        EXPECT_NE(r.out.find(error), std::string::npos) << error << "\n" << r.out;
    EXPECT_EQ(r.out.find("PL/SQL procedure successfully completed."), std::string::npos) << r.out;
    EXPECT_EQ(count("SELECT COUNT(*) FROM keepme WHERE n = 42"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keepme"), 1);
}
