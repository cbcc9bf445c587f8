// sqlplus SET options that report on themselves or on the statements run:
// SHOWMODE's old and new values, AUTOTRACE's statistics.
#include "toolrun.h"

#include <map>
#include <regex>

using namespace tooltest;

namespace {

class SqlPlusSettings : public ToolFixture {
protected:
    ToolRun script(const std::string &text)
    {
        writeFile(dir_ + "/s.sql", text + "exit\n");
        return run("sqlplus", {"-S", "scott/tiger@tools", "@s"}, "", dir_);
    }
    // The role that lets a session read its statistics, as Oracle's
    // plustrce.sql makes it.
    void grantPlustrace()
    {
        sys("CREATE ROLE plustrace");
        for (const char *view : {"v_$sesstat", "v_$statname", "v_$mystat"})
            sys(std::string("GRANT SELECT ON ") + view + " TO plustrace");
        sys("GRANT plustrace TO SCOTT");
    }
};

TEST_F(SqlPlusSettings, ShowModeListsEachSettingAsItWasAndBecame)
{
    struct Case {
        const char *commands, *expected;
    } cases[] = {
        {"set showmode on\n", "new: showmode BOTH\n"},
        {"set showmode on\nset pagesize 30 linesize 100\n",
         "new: showmode BOTH\nold: pagesize 14\nnew: pagesize 30\nold: linesize 80\nnew: linesize 100\n"},
        {"set showmode on\nset feedback off\nshow showmode\n",
         "new: showmode BOTH\nold: FEEDBACK ON for 6 or more rows\nnew: feedback OFF\nshowmode BOTH\n"},
        // Turned off, it lists only the side it was on; then nothing.
        {"set showmode on\nset showmode off\nset pagesize 5\nshow showmode\n",
         "new: showmode BOTH\nold: showmode BOTH\nshowmode OFF\n"},
        {"set pagesize 5\n", ""},
    };
    for (const Case &c : cases) {
        ToolRun r = script(c.commands);
        EXPECT_EQ(r.out, c.expected) << c.commands;
    }
}

// The statistics block after each query or DML statement, one per line
// in its order; `at` picks the n-th block of the output.
std::map<std::string, long long> statisticsBlock(const std::string &out, int at)
{
    size_t pos = 0;
    for (int i = 0; i <= at; ++i) {
        pos = out.find("\nStatistics\n----------------------------------------------------------\n", pos);
        if (pos == std::string::npos)
            return {};
        pos += 70;
    }
    std::map<std::string, long long> values;
    const std::regex line("^ {0,10}(\\d+)  (.+)$");
    std::smatch m;
    size_t end = out.find("\n\n", pos);
    std::string block = out.substr(pos, end - pos);
    std::istringstream in(block);
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, m, line) && l.size() > 13 && l[11] == ' ')
            values[m[2]] = std::stoll(m[1]);
    return values;
}

TEST_F(SqlPlusSettings, AutotraceStatisticsFollowEachQueryAndDml)
{
    scott("CREATE TABLE marks (n NUMBER, s VARCHAR2(10))");
    for (int i = 1; i <= 8; ++i)
        scott("INSERT INTO marks VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) + "')");
    grantPlustrace();
    ToolRun r = script("set autotrace on statistics\nselect n from marks where n <= 2;\n"
                       "select n from marks where n <= 2;\nupdate marks set s = 'w' where n > 5;\n"
                       "show autotrace\ncreate table other (x number);\n");
    // The rows first, then the block, in SQL*Plus's layout.
    EXPECT_NE(r.out.find("         1\n         2\n\n\nStatistics\n"
                         "----------------------------------------------------------\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n3 rows updated.\n\n\nStatistics\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nautotrace ON STATISTICS\n"), std::string::npos) << r.out;
    auto first = statisticsBlock(r.out, 0), second = statisticsBlock(r.out, 1);
    const auto update = statisticsBlock(r.out, 2);
    ASSERT_EQ(first.size(), 11u) << r.out;
    EXPECT_EQ(first.at("rows processed"), 2);
    EXPECT_EQ(update.at("rows processed"), 3);
    // The figures are the statement's own: the same query twice costs the
    // same (but the reads from disk the first made for both).
    first.erase("physical reads");
    second.erase("physical reads");
    EXPECT_EQ(first, second) << r.out;
    EXPECT_GT(first.at("consistent gets"), 0);
    EXPECT_GT(first.at("SQL*Net roundtrips to/from client"), 0);
    EXPECT_EQ(first.at("redo size"), 0);
    EXPECT_EQ(update.at("db block gets"), 3);
    EXPECT_GT(update.at("redo size"), 0);
    // DDL has none.
    EXPECT_EQ(statisticsBlock(r.out, 3).size(), 0u) << r.out;
}

TEST_F(SqlPlusSettings, AutotraceTraceOnlyFetchesWithoutShowingAndOffEndsIt)
{
    scott("CREATE TABLE marks (n NUMBER)");
    for (int i = 1; i <= 7; ++i)
        scott("INSERT INTO marks VALUES (" + std::to_string(i) + ")");
    grantPlustrace();
    ToolRun r = script("set autotrace traceonly statistics\nselect n from marks;\nset autotrace off\n"
                       "show autotrace\nselect count(*) from marks;\n");
    EXPECT_EQ(r.out.find("         1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\n7 rows selected.\n\n\nStatistics\n"), 0u) << r.out;
    EXPECT_EQ(statisticsBlock(r.out, 0).at("rows processed"), 7);
    EXPECT_NE(r.out.find("\nautotrace OFF\n\n  COUNT(*)\n----------\n         7\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(statisticsBlock(r.out, 1).size(), 0u);
}

// The plan's report needs the server's DBMS_XPLAN: asked for, it is refused
// as SQL*Plus refuses it, and AUTOTRACE stays as it was.
TEST_F(SqlPlusSettings, AutotraceRefusedChangesNothing)
{
    for (const char *mode : {"on", "traceonly", "on explain", "traceonly explain statistics"}) {
        ToolRun r = script(std::string("set autotrace ") + mode + "\nshow autotrace\nselect 1 from dual;\n");
        EXPECT_EQ(r.out, "SP2-0613: Unable to verify PLAN_TABLE format or existence\n"
                         "SP2-0609: Error enabling EXPLAIN report\nautotrace OFF\n\n         1\n----------\n         1\n\n")
            << mode;
    }
    // Without the role the statistics are refused, as SQL*Plus refuses them.
    ToolRun none = script("set autotrace traceonly statistics\nshow autotrace\n");
    EXPECT_EQ(none.out, "SP2-0618: Cannot find the Session Identifier.  Check PLUSTRACE role is enabled\n"
                        "SP2-0611: Error enabling STATISTICS report\nautotrace OFF\n");
    ToolRun r = script("set autotrace sometimes\n");
    EXPECT_EQ(r.out, "Usage: SET AUTOT[RACE] {OFF | ON | TRACE[ONLY]} [EXP[LAIN]] [STAT[ISTICS]]\n");
}

// An option whose effect this SQL*Plus does not have is refused by name,
// never taken and ignored; turned OFF it is how output already is.
TEST_F(SqlPlusSettings, OptionsItCannotActOnAreRefused)
{
    struct Case {
        const char *command, *expected;
    } cases[] = {
        {"set embedded on", "SP2-0382: The SET EMBEDDED command is not available\n"},
        {"set emb on", "SP2-0382: The SET EMBEDDED command is not available\n"},
        {"set markup html on", "SP2-0382: The SET MARKUP command is not available\n"},
        {"set markup html on spool on", "SP2-0382: The SET MARKUP command is not available\n"},
        {"set pause on", "SP2-0382: The SET PAUSE command is not available\n"},
        {"set embedded off", ""},
        {"set markup html off", ""},
    };
    for (const Case &c : cases) {
        ToolRun r = script(std::string(c.command) + "\nselect 1 from dual;\n");
        EXPECT_EQ(r.out, std::string(c.expected) + "\n         1\n----------\n         1\n\n") << c.command;
    }
}

} // namespace
