// sqlplus bind variables held to their declared types: a block that leaves
// one a value too long, or a NUMBER text that is no number, fails with the
// assignment's error, its work undone and the variable as it was.
#include "toolrun.h"

using namespace tooltest;

namespace {

struct BindCase {
    const char *name;
    const char *declare;    // VARIABLE x ...
    const char *good;       // a value that fits, as the block assigns it
    const char *bad;        // one that does not
    const char *error;      // the ORA-06502's reason
    const char *shown;      // PRINT's value line after the failed block
};

void PrintTo(const BindCase &c, std::ostream *os) { *os << c.name; }

class SqlPlusBindBounds : public ToolFixture, public ::testing::WithParamInterface<BindCase> {};

TEST_P(SqlPlusBindBounds, BlockFailsAndKeepsTheOldValue)
{
    const BindCase &c = GetParam();
    scott("CREATE TABLE marks (n NUMBER)");
    writeFile(dir_ + "/s.sql", std::string("set feedback off\nvariable x ") + c.declare +
                                   "\nexec :x := " + c.good +
                                   "\nbegin\n  insert into marks values (1);\n  :x := " + c.bad +
                                   ";\n  insert into marks values (2);\nend;\n/\nprint x\nexit\n");
    ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
    EXPECT_NE(r.out.find(std::string("ORA-06502: PL/SQL: numeric or value error: ") + c.error +
                         "\nORA-06512: at line 3\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string("\n") + c.shown + "\n"), std::string::npos) << r.out;
    // The block's insert before the assignment is undone with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM marks"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Types, SqlPlusBindBounds,
    ::testing::Values(
        BindCase{"varchar2_bytes", "varchar2(5)", "'abcde'", "'abcdef'", "character string buffer too small", "abcde"},
        // Three characters of three bytes each: nine bytes, too many for five.
        BindCase{"varchar2_bytes_multibyte", "varchar2(5)", "'ab'", "'あいう'", "character string buffer too small", "ab"},
        BindCase{"varchar2_chars", "varchar2(2 char)", "'あい'", "'あいう'", "character string buffer too small", "あい"},
        BindCase{"nvarchar2_chars", "nvarchar2(3)", "'xyz'", "'wxyz'", "character string buffer too small", "xyz"},
        BindCase{"char", "char(3)", "'abc'", "'abcd'", "character string buffer too small", "abc"},
        BindCase{"number", "number", "42", "'4x2'", "character to number conversion error", "        42"}),
    [](const ::testing::TestParamInfo<BindCase> &i) { return std::string(i.param.name); });

TEST_F(ToolFixture, SqlPlusExecuteOfATooLongValueFailsOnItsLine)
{
    writeFile(dir_ + "/s.sql", "variable v varchar2(5)\nexec :v := 'abcdefgh'\n"
                               "begin\n  select 'abcd' into :v from dual;\nend;\n/\nprint v\nexit\n");
    ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
    EXPECT_EQ(r.out, "BEGIN :v := 'abcdefgh'; END;\n*\nERROR at line 1:\n"
                     "ORA-06502: PL/SQL: numeric or value error: character string buffer too small\n"
                     "ORA-06512: at line 1\n\n\n"
                     "\nPL/SQL procedure successfully completed.\n\n"
                     "\nV\n-----\nabcd\n\n");
}

// The failed block's work is undone and nothing else: work done before it
// in the same transaction stays; and checking a block opens no transaction
// of its own, so SET TRANSACTION may still follow one, or come first.
TEST_F(ToolFixture, SqlPlusBindChecksUndoTheBlockAlone)
{
    scott("CREATE TABLE marks (n NUMBER)");
    struct Case {
        const char *name, *script, *error;
        int rows;
    } cases[] = {
        {"work_before_stays",
         "insert into marks values (1);\nbegin insert into marks values (2); :v := 'toolong'; end;\n/\n", "ORA-06502",
         1},
        {"after_a_commit",
         "insert into marks values (1);\ncommit;\nbegin insert into marks values (2); :v := 'toolong'; end;\n/\n",
         "ORA-06502", 1},
        {"set_transaction_after_a_block", "exec :v := 'ok'\nset transaction read only;\n", "Transaction set.", 0},
        {"block_in_a_read_only_transaction", "set transaction read only;\nexec :v := 'ok'\n",
         "PL/SQL procedure successfully completed.", 0},
    };
    for (const Case &c : cases) {
        scott("DELETE FROM marks");
        writeFile(dir_ + "/s.sql", std::string("variable v varchar2(3)\n") + c.script + "exit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
        EXPECT_NE(r.out.find(c.error), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("ORA-01453"), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("ORA-01456"), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(count("SELECT COUNT(*) FROM marks"), c.rows) << c.name << "\n" << r.out;
    }
}

// PRINT shows a CLOB variable as a query shows a CLOB column: cut at SET
// LONG, as wide as LONG or LONGCHUNKSIZE, the smaller (a wrapped value
// followed by the record separator's blank line).
TEST_F(ToolFixture, SqlPlusPrintsClobVariablesUpToLong)
{
    struct Case {
        const char *settings, *expected;
    } cases[] = {
        {"set long 12", "\nC\n------------\nabcdefghijkl\n\n"},
        {"set long 30 longchunksize 10", "\nC\n----------\nabcdefghij\nklmnopqrst\nuvwxyzabcd\n\n\n"},
    };
    for (const Case &c : cases) {
        writeFile(dir_ + "/s.sql", std::string("set feedback off\nvariable c clob\n"
                                               "exec :c := rpad('abcdefghijklmnopqrstuvwxyz', 60, 'abcdefghijklmnopqrstuvwxyz')\n") +
                                       c.settings + "\nprint c\nexit\n");
        ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
        EXPECT_EQ(r.out, c.expected) << c.settings;
    }
}

// A CLOB variable holds its whole value, past what a text buffer holds,
// from the block that made it to the statement that stores it; NULL stays
// NULL.
TEST_F(ToolFixture, SqlPlusClobVariablesKeepTheirWholeValue)
{
    scott("CREATE TABLE docs (id NUMBER, body CLOB)");
    writeFile(dir_ + "/s.sql",
              "set feedback off\nvariable c clob\ninsert into docs values (0, :c);\n"
              "begin :c := to_clob(rpad('x', 32767, 'x')) || rpad('y', 32767, 'y') || 'z'; end;\n/\n"
              "insert into docs values (1, :c);\nexit\n");
    ToolRun r = run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
    EXPECT_EQ(r.out, "") << r.out;
    EXPECT_EQ(count("SELECT DBMS_LOB.GETLENGTH(body) FROM docs WHERE id = 1"), 65535);
    EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE id = 1 AND DBMS_LOB.SUBSTR(body, 2, 32767) = 'xy' "
                    "AND DBMS_LOB.SUBSTR(body, 1, 65535) = 'z'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM docs WHERE id = 0 AND body IS NULL"), 1);
}

} // namespace
