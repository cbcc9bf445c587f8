// The home's tkprof run as a process over hand-written trace files: the
// report's layout, its counts against the file, the options, plans taken
// through the simulator, and damaged or missing input.
#include "toolrun.h"

#include <regex>

using namespace tooltest;

namespace {

// Fixture whose tests run tkprof in the per-test directory `dir_` on a copy of the shipped trace,
// so relative names such as "session.trc" and "out" resolve there.
class TkprofTest : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        std::filesystem::copy_file(std::string(TOOLS_DATA_DIR) + "/session.trc", dir_ + "/session.trc");
    }

    // Runs tkprof on the trace; the report with its dated banner line cut
    // to the release.
    std::string report(std::vector<std::string> options, const std::string &trace = "session.trc")
    {
        // The trace and the output name come first and the options follow; tkprof is given "out"
        // and the report is then read from out.prf.
        std::vector<std::string> args{trace, "out"};
        args.insert(args.end(), options.begin(), options.end());
        // Kept in `last_` so a test can inspect the tool's standard output after it has the report
        // text.
        last_ = run("tkprof", args, "", dir_);
        EXPECT_EQ(last_.code, 0) << last_.out;
        std::string text = readFile(dir_ + "/out.prf");
        // Everything after "TKPROF: Release" on that line is dropped, so reports from different
        // runs can be compared byte for byte.
        return std::regex_replace(text, std::regex("TKPROF: Release [^\n]*"), "TKPROF: Release");
    }

    // Resumes the search one character past each hit, so overlapping hits count: "aa" occurs twice
    // in "aaa".
    static size_t occurrences(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    ToolRun last_;
};

TEST_F(TkprofTest, ReportLayout)
{
    // The whole report, with its banner cut, must equal the expected session.prf.
    EXPECT_EQ(report({}), readFile(std::string(TOOLS_DATA_DIR) + "/session.prf"));
}

// The figures of the report against the file, counted here from its lines.
TEST_F(TkprofTest, CountsMatchTheTrace)
{
    std::string trace = readFile(dir_ + "/session.trc"), text = report({});
    size_t lines = occurrences(trace, "\n"), parsed = occurrences(trace, "PARSING IN CURSOR"),
           execs = occurrences(trace, "\nEXEC #"), fetches = occurrences(trace, "\nFETCH #");
    EXPECT_NE(text.find(std::to_string(parsed) + "  SQL statements in trace file."), std::string::npos);
    EXPECT_NE(text.find(std::to_string(lines) + "  lines in trace file."), std::string::npos);
    // Execute and fetch counts of both totals add up to the file's calls.
    std::regex row("\\n(Execute|Fetch) +([0-9]+) ");
    size_t e = 0, f = 0, k = 0;
    // Matching starts at OVERALL TOTALS, so the per-statement tables above it are left out.
    size_t totals = text.find("OVERALL TOTALS");
    for (auto it = std::sregex_iterator(text.begin() + static_cast<long>(totals), text.end(), row);
         it != std::sregex_iterator(); ++it, ++k)
        ((*it)[1] == "Execute" ? e : f) += std::stoul((*it)[2]);
    // Two totals tables, each with one Execute and one Fetch row, give four matches.
    EXPECT_EQ(k, 4u);
    EXPECT_EQ(e, execs);
    EXPECT_EQ(f, fetches);
}

struct OptionCase {
    const char *name;
    std::vector<std::string> args;
    const char *needle;
    size_t times; // occurrences of needle in the report
    // An empty `first` turns the order check off; see the test body.
    const char *first, *second; // first listed before second, when given
};

// Makes gtest print only the case name for a parameter instead of its raw bytes.
void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.name; }

class TkprofOptions : public TkprofTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(TkprofOptions, Report)
{
    const OptionCase &c = GetParam();
    std::string text = report(c.args);
    EXPECT_EQ(occurrences(text, c.needle), c.times) << text;
    // Order is checked by first occurrence only: `first` must appear before `second` in the
    // report.
    if (*c.first) {
        size_t a = text.find(c.first), b = text.find(c.second);
        ASSERT_NE(a, std::string::npos);
        ASSERT_NE(b, std::string::npos);
        EXPECT_LT(a, b) << text;
    }
}

// `kSelect` is wrapped in newlines so it matches the statement only as a whole line of its own;
// `kUpdate` is a prefix because the statement goes on past it.
const char *const kSelect = "\nselect empno, ename from emp\n";
const char *const kUpdate = "\nupdate emp set sal";

// The lambda turns each case's name into its test name. For example, aggregate=no lists the select
// once per parse, which gives 2 against the default 1, and sort=exeela moves the update ahead of
// the select.
INSTANTIATE_TEST_SUITE_P(
    Options, TkprofOptions,
    ::testing::Values(
        OptionCase{"default_order_and_aggregation", {}, kSelect, 1, kSelect, kUpdate},
        OptionCase{"sort_by_execute_elapsed", {"sort=exeela"}, "Sort options: exeela\n", 2, kUpdate, kSelect},
        OptionCase{"sort_keys_add_up", {"sort=(fchrow,prscnt)"}, "Sort options: fchrow  prscnt\n", 2,
                   kSelect, "\nselect obj#"},
        OptionCase{"aggregate_no_lists_each_parse", {"aggregate=no"}, kSelect, 2, "", ""},
        OptionCase{"sys_no_leaves_out_sys", {"sys=no"}, "obj$", 0, "", ""},
        OptionCase{"sys_no_still_counts_it", {"sys=no"}, "1  internal SQL statements in trace file.", 1, "", ""},
        OptionCase{"print_limits_the_list", {"print=2", "sort=prscnt"}, "\n\n\ncall     count", 2, kSelect, "obj$"},
        OptionCase{"waits_no", {"waits=no"}, "Elapsed times include", 0, "", ""},
        OptionCase{"waits_default", {}, "Elapsed times include", 2, "", ""},
        OptionCase{"case_of_keys_and_values", {"Aggregate=NO", "SYS=no"}, kSelect, 2, "", ""}),
    [](const ::testing::TestParamInfo<OptionCase> &i) { return std::string(i.param.name); });

struct ErrorCase {
    const char *name;
    std::vector<std::string> args;
    const char *says;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

class TkprofErrors : public TkprofTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(TkprofErrors, RefusedWithExitCodeOne)
{
    // Calls run directly, because report() expects exit code 0.
    ToolRun r = run("tkprof", GetParam().args, "", dir_);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
    // A refused run must leave no report file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.prf"));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, TkprofErrors,
    ::testing::Values(
        ErrorCase{"no_arguments", {}, "Usage: tkprof tracefile outputfile"},
        ErrorCase{"unknown_option", {"session.trc", "out", "colour=red"}, "Usage: tkprof"},
        ErrorCase{"option_without_value", {"session.trc", "out", "sort"}, "Usage: tkprof"},
        ErrorCase{"unknown_sort_key", {"session.trc", "out", "sort=prscnt,bogus"}, "Usage: tkprof"},
        ErrorCase{"yes_or_no", {"session.trc", "out", "sys=maybe"}, "Usage: tkprof"},
        ErrorCase{"print_not_a_number", {"session.trc", "out", "print=all"}, "Usage: tkprof"},
        ErrorCase{"plan_table_not_a_name", {"session.trc", "out", "explain=scott/tiger@tools", "table=x; drop table y"},
                  "Usage: tkprof"},
        ErrorCase{"missing_trace", {"nosuch", "out"}, "could not open trace file nosuch"}),
    [](const ::testing::TestParamInfo<ErrorCase> &i) { return std::string(i.param.name); });

TEST_F(TkprofTest, UnwritableOutput)
{
    ToolRun r = run("tkprof", {"session.trc", "/nonexistent/dir/out.prf"}, "", dir_);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("could not open output file /nonexistent/dir/out.prf"), std::string::npos);
    EXPECT_EQ(r.out.find("wrong"), std::string::npos);
}

TEST_F(TkprofTest, ExplainTakesPlansThroughTheServer)
{
    // EMP must exist in SCOTT's schema, or the EXPLAIN PLAN statements fail as in
    // ExplainErrorsAreReported.
    scott("CREATE TABLE emp (empno NUMBER, ename VARCHAR2(10), sal NUMBER, deptno NUMBER)");
    std::string text = report({"explain='scott/tiger@tools'"});
    // A plan for each user statement; none for the recursive SYS one. Rows
    // of each step come from the statement's row source lines.
    EXPECT_EQ(occurrences(text, "Rows     Execution Plan"), 3u) << text;
    // The 0 and 14 in the Rows column come from the trace's STAT lines, not from the server.
    EXPECT_NE(text.find("      0  SELECT STATEMENT   MODE: ALL_ROWS\n     14   TABLE ACCESS (FULL) OF 'EMP' (TABLE)\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find("      0   UPDATE OF 'EMP' (TABLE)\n      3    TABLE ACCESS (FULL)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("    3  statements EXPLAINed in this session."), std::string::npos);
    EXPECT_NE(text.find("       3  SQL statements EXPLAINed using schema:\n"
                        "           SCOTT.prof$plan_table\n"
                        "             Default table was used.\n"
                        "             Table was created.\n"
                        "             Table was dropped.\n"),
              std::string::npos)
        << text;
    // The password from explain= must not be copied into the report.
    EXPECT_EQ(text.find("tiger"), std::string::npos);
    // The default plan table is created for the run and dropped afterwards, so none is left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_tables WHERE table_name = 'PROF$PLAN_TABLE'"), 0);

    // A table of the user's own is used and left as it was.
    scott("CREATE TABLE myplan (statement_id VARCHAR2(30), timestamp DATE, operation VARCHAR2(30), "
          "options VARCHAR2(255), object_owner VARCHAR2(30), object_name VARCHAR2(30), "
          "id NUMBER, parent_id NUMBER, position NUMBER)");
    // With table= the named table is used instead of creating one.
    text = report({"explain=scott/tiger@tools", "table=scott.myplan"});
    EXPECT_NE(text.find("           scott.myplan\n             Specified table was used.\n      "),
              std::string::npos)
        << text;
    // Rows tkprof inserted into SCOTT's own table are gone, so the table is left empty, as it was
    // before.
    EXPECT_EQ(count("SELECT COUNT(*) FROM myplan"), 0);
}

// An explain account that cannot log on: the error is told, EXPLAIN is
// left out and the report is written all the same, as without explain=.
TEST_F(TkprofTest, WrongExplainAccountStillWritesTheReport)
{
    // The plain report is the baseline; out.prf is removed so each later run has to write it
    // again.
    const std::string plain = report({});
    std::filesystem::remove(dir_ + "/out.prf");
    for (const char *account : {"explain='scott/wrong@tools'", "explain=nobody/x@tools"}) {
        SCOPED_TRACE(account);
        // report() asserts exit code 0, so a failed logon must not change the exit code.
        std::string text = report({account});
        EXPECT_NE(last_.out.find("\nORA-01017: "), std::string::npos) << last_.out;
        EXPECT_NE(last_.out.find("error connecting to database using: "), std::string::npos) << last_.out;
        EXPECT_NE(last_.out.find("\n\nEXPLAIN PLAN option disabled.\n"), std::string::npos) << last_.out;
        // "wrong" is the password of the first account; neither it nor the rest of the logon
        // string may appear in the output.
        EXPECT_EQ(last_.out.find("wrong"), std::string::npos) << "the password stays out of the output";
        EXPECT_EQ(text, plain);
        EXPECT_EQ(occurrences(text, "Execution Plan"), 0u);
    }
    // After the loop `last_` holds the run for nobody/x; the message names user@service without
    // the password.
    EXPECT_NE(last_.out.find("error connecting to database using: nobody@tools\nORA-01017"), std::string::npos)
        << last_.out;
}

TEST_F(TkprofTest, ExplainErrorsAreReported)
{
    // No EMP in this schema: the statements cannot be explained.
    std::string text = report({"explain=scott/tiger@tools"});
    // The message carries the server's error text and then a parse error offset.
    EXPECT_NE(text.find("error during execute of EXPLAIN PLAN statement\n"
                        "ORA-00942: table or view does not exist\n\nparse error offset: "),
              std::string::npos)
        << text;
}

// A damaged or odd trace, and text its report must still contain.
struct DamagedCase {
    const char *name;
    std::string trace;
    const char *needle; // in the report
};

void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }

class TkprofDamaged : public TkprofTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(TkprofDamaged, StillReports)
{
    writeFile(dir_ + "/bad.trc", GetParam().trace);
    // Sort keys are given so that sorting also has to cope with damaged figures.
    std::string text = report({"sort=prscnt,fchrow"}, "bad.trc");
    EXPECT_NE(text.find(GetParam().needle), std::string::npos) << text;
    // Each report must still carry its line count, whatever the input was.
    EXPECT_NE(text.find("lines in trace file."), std::string::npos);
}

// The separator line and a cursor header at depth 0; the cases append the statement text and,
// where wanted, END OF STMT.
const std::string kHead = "=====================\nPARSING IN CURSOR #1 len=8 dep=0 uid=5 oct=3 lid=5 tim=1 hv=1 ad='1'\n";

// "not_a_trace" is built with an explicit length so its embedded NUL bytes stay in the string. In
// "unreadable_counters", cr=1x still yields 1 in the query column and the other bad figures read
// as 0. FETCH without a colon adds no fetch, so Fetch shows 0. In "figures_at_the_limits", two
// executions at the 64-bit limits must still be listed as "Execute      2". In
// "row_sources_in_a_cycle", two STAT lines name each other as parent, and the row source section
// must still be printed.
INSTANTIATE_TEST_SUITE_P(
    Damaged, TkprofDamaged,
    ::testing::Values(
        DamagedCase{"not_a_trace", std::string("\x7f" "ELF\0\0\x01\x02garbage\n\xff\xfe", 20),
                    "       0  SQL statements in trace file."},
        DamagedCase{"empty", "", "       0  lines in trace file."},
        DamagedCase{"block_without_end", kHead + "select 1\nfrom dual\n", "\nselect 1\nfrom dual\n\n\ncall"},
        DamagedCase{"unreadable_counters",
                    kHead + "select 1\nEND OF STMT\nPARSE #1:c=abc,e=,p=-,cr=1x,mis\nEXEC #1:\nFETCH #1\n",
                    "Parse        1      0.00       0.00          0          1          0           0\n"
                    "Execute      1      0.00       0.00          0          0          0           0\n"
                    "Fetch        0"},
        DamagedCase{"calls_of_unknown_cursors", "EXEC #7:c=1,e=1\nSTAT #7 id=1 op='X'\nWAIT #7: nam='w' ela= 5\n",
                    "       0  SQL statements in trace file."},
        DamagedCase{"figures_at_the_limits",
                    kHead + "select 1\nEND OF STMT\nEXEC #1:c=9223372036854775807,e=9223372036854775807,r=9223372036854775807\n"
                            "EXEC #1:c=9223372036854775807,r=9223372036854775807,tim=-9223372036854775808\n",
                    "Execute      2"},
        DamagedCase{"row_sources_in_a_cycle",
                    kHead + "select 1\nEND OF STMT\nSTAT #1 id=1 cnt=1 pid=2 pos=1 obj=0 op='A'\n"
                            "STAT #1 id=2 cnt=1 pid=1 pos=1 obj=0 op='B'\n",
                    "Rows     Row Source Operation"}),
    [](const ::testing::TestParamInfo<DamagedCase> &i) { return std::string(i.param.name); });

// record= writes the user statements in trace order, each ending in " ;". The select appears twice
// because it is parsed twice, the recursive obj# query is left out, and non-ASCII text is written
// unchanged.
TEST_F(TkprofTest, RecordWritesTheUserStatements)
{
    report({"record=rec.sql"});
    EXPECT_EQ(readFile(dir_ + "/rec.sql"),
              "select empno, ename from emp ;\nupdate emp set sal = sal * 1.1\n where deptno = :b1 ;\n"
              "select empno, ename from emp ;\nselect 'ユーザー' from dual ;\n");
}

} // namespace
