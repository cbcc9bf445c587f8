// STATSPACK in the simulator's home: spcreate installs PERFSTAT's tables and
// package, snapshots are taken at their levels, and the report, purge and
// truncate scripts run through sqlplus with their answers on standard input,
// as the STATSPACK window feeds them.
#include "toolrun.h"

#include <ctime>
#include <regex>

using namespace tooltest;

namespace {

class StatspackTest : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        sys("GRANT DBA TO SCOTT");
    }
    // sqlplus -S as `logon` running the home's script with the answers.
    ToolRun admin(const std::string &logon, const std::string &script, const std::string &answers)
    {
        return run("sqlplus", {"-S", logon, "@" + std::string(TOOLS_ADMIN_DIR) + "/" + script}, answers, dir_);
    }
    ToolRun perfstat(const std::string &text)
    {
        writeFile(dir_ + "/p.sql", text + "\nexit\n");
        return run("sqlplus", {"-S", "perfstat/perf1@tools", "@p"}, {}, dir_);
    }
    void install()
    {
        ToolRun r = admin("scott/tiger@tools", "spcreate", "perf1\n");
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_NE(r.out.find("STATSPACK is installed"), std::string::npos) << r.out;
        // The password was asked for and never shown.
        EXPECT_EQ(r.out.find("perf1"), std::string::npos) << r.out;
    }
};

TEST_F(StatspackTest, SnapshotsAtTheirLevelsAndTheWindowsBlock)
{
    install();
    ToolRun r = perfstat("set serveroutput on\n"
                         "exec statspack.snap\n"
                         "exec statspack.snap(0)\n"
                         // The block the window runs on servers from 9.0.
                         "DECLARE\n    RET INTEGER;\nBEGIN\n    RET := statspack.snap(10);\n"
                         "    dbms_output.put_line('id ' || RET);\nEND;\n/\n"
                         "exec statspack.snap(3)\n");
    EXPECT_NE(r.out.find("id 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ORA-20100: Invalid snapshot level 3"), std::string::npos) << r.out;
    // The window's list query.
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$snapshot"), 3);
    EXPECT_EQ(count("SELECT SUM(snap_level) FROM perfstat.stats$snapshot"), 15);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT snap_id) FROM perfstat.stats$sysstat"), 3);
    EXPECT_GT(count("SELECT COUNT(*) FROM perfstat.stats$parameter WHERE snap_id = 1"), 0);
    // What the window asks of the owner before it opens.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dba_objects WHERE owner = 'PERFSTAT' AND ((object_name = 'STATSPACK' "
                    "AND object_type = 'PACKAGE') OR (object_name = 'STATS$SNAPSHOT' AND object_type = 'TABLE'))"),
              2);
}

TEST_F(StatspackTest, SnapshotsGrowTheTablesPastTheirFirstExtent)
{
    install();
    EXPECT_EQ(count("SELECT COUNT(*) FROM dba_sys_privs WHERE grantee = 'PERFSTAT' AND privilege = 'UNLIMITED TABLESPACE'"),
              1);
    ToolRun r = perfstat("begin\n  for i in 1 .. 40 loop\n    statspack.snap(10);\n  end loop;\nend;\n/\n");
    EXPECT_EQ(r.out.find("ORA-"), std::string::npos) << r.out;
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$snapshot"), 40);
    EXPECT_GT(count("SELECT SUM(bytes) FROM dba_segments WHERE owner = 'PERFSTAT' AND segment_name = 'STATS$SYSSTAT'"),
              65536);
}

TEST_F(StatspackTest, ReportBetweenTwoSnapshotsIsSpooledWithItsSections)
{
    install();
    // The instance's figures are those of the process that takes the
    // snapshots (the program's, for the window): work and snapshots share one.
    perfstat("create table work (n number);\n"
             "exec statspack.snap\n"
             "insert into work values (1);\ncommit;\n"
             "insert into work values (2);\ncommit;\n"
             "insert into work values (3);\ncommit;\n"
             "exec statspack.snap(7)");
    const std::string file = dir_ + "/report.lst";
    // The window's answers: begin, end, the report file, EXIT.
    ToolRun r = admin("perfstat/perf1@tools", "spreport", "1\n2\n" + file + "\nEXIT\n");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string report = readFile(file);
    size_t at = 0;
    for (const char *title : {"STATSPACK report for", "Database", "Host Name", "Snapshot", "Begin Snap:",
                              "End Snap:", "Load Profile", "Top 5 Timed Events", "Wait Events",
                              "SQL ordered by Executions", "Instance Activity Stats", "init.ora Parameters",
                              "End of Report"}) {
        const size_t found = report.find(title, at);
        ASSERT_NE(found, std::string::npos) << title << " after " << at << ":\n" << report;
        at = found;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex("\nuser commits +([0-9]+) "))) << report;
    EXPECT_GE(std::stoi(m[1]), 3) << report;
    // Snapshots given the wrong way round are refused.
    r = perfstat("exec statspack.report(2, 1)");
    EXPECT_NE(r.out.find("ORA-20200"), std::string::npos) << r.out;
}

// A statement run seven times between two snapshots: its figures are in
// STATS$SQL_SUMMARY and the report lists it first by executions; the
// instance's startup time is its own, not a fixed date.
TEST_F(StatspackTest, StatementsBetweenTwoSnapshotsAreListedByExecutions)
{
    install();
    std::string work = "create table work (n number);\nexec statspack.snap\n";
    for (int i = 0; i < 7; ++i)
        work += "insert into work values (7);\n";
    work += "commit;\nexec statspack.snap\n";
    ToolRun r = perfstat(work);
    EXPECT_EQ(r.out.find("ORA-"), std::string::npos) << r.out;
    const std::string insert = "insert into work values (7)";
    EXPECT_EQ(count("SELECT executions FROM perfstat.stats$sql_summary WHERE snap_id = 2 AND sql_text = '" + insert +
                    "'"),
              7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$sql_summary WHERE snap_id = 1 AND sql_text = '" + insert +
                    "'"),
              0);
    EXPECT_EQ(count("SELECT rows_processed FROM perfstat.stats$sql_summary WHERE snap_id = 2 AND sql_text = '" +
                    insert + "'"),
              7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$sql_summary WHERE cpu_time IS NULL OR elapsed_time IS NULL "
                    "OR buffer_gets IS NULL"),
              0);
    EXPECT_GT(count("SELECT SUM(elapsed_time) FROM perfstat.stats$sql_summary WHERE snap_id = 2"), 0);

    const std::string file = dir_ + "/report.lst";
    r = admin("perfstat/perf1@tools", "spreport", "1\n2\n" + file + "\nEXIT\n");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string report = readFile(file);
    const size_t section = report.find("SQL ordered by Executions");
    ASSERT_NE(section, std::string::npos) << report;
    // The first line under the section's rule is the insert, seven times.
    std::smatch m;
    const std::string rest = report.substr(section);
    ASSERT_TRUE(std::regex_search(rest, m, std::regex("-{40}\n +([0-9]+) +([0-9]+) +[0-9]+ +[0-9]+ ([^\n]*)\n")))
        << rest;
    EXPECT_EQ(m[1], "7");
    EXPECT_EQ(m[2], "7");
    EXPECT_EQ(m[3], insert);
    // The database line's startup time: this instance's, today.
    const std::time_t now = std::time(nullptr);
    char day[8], year[8];
    std::strftime(day, sizeof day, "%d", std::localtime(&now));
    std::strftime(year, sizeof year, "%y", std::localtime(&now));
    ASSERT_TRUE(std::regex_search(
        report, m, std::regex("~~~~~~~~ -+ -+ -+ -+ -+ ---\n[^\n]* ([0-9]{2})-[A-Za-z]{3}-([0-9]{2}) [0-9]{2}:[0-9]{2} ")))
        << report;
    EXPECT_EQ(m[1], day) << report;
    EXPECT_EQ(m[2], year) << report;
    EXPECT_EQ(report.find("01-Jan-00"), std::string::npos) << report;
}

// A query run nine times between two snapshots: V$SQL counts the rows its
// fetches returned and the gets, CPU and elapsed time of its executions and
// fetches, and the report lists it by gets, CPU and elapsed time as well as
// by executions; its reads section stands too.
TEST_F(StatspackTest, QueriesCarryTheirRowsGetsAndTimesIntoTheReport)
{
    install();
    std::string work = "create table work (n number);\n";
    for (int i = 0; i < 50; ++i)
        work += "insert into work values (" + std::to_string(i) + ");\n";
    work += "commit;\nexec statspack.snap\n";
    for (int i = 0; i < 9; ++i)
        work += "select count(*) from work where n >= 0;\n";
    work += "select n from work where n < 5;\nexec statspack.snap\n";
    ToolRun r = perfstat(work);
    EXPECT_EQ(r.out.find("ORA-"), std::string::npos) << r.out;
    const std::string counted = "select count(*) from work where n >= 0";
    const auto figure = [&](const std::string &column, const std::string &text) {
        return count("SELECT " + column +
                     " FROM perfstat.stats$sql_summary WHERE snap_id = 2 AND sql_text = '" + text +
                     "'");
    };
    EXPECT_EQ(figure("executions", counted), 9);
    EXPECT_EQ(figure("rows_processed", counted), 9);
    EXPECT_GE(figure("buffer_gets", counted), 9 * 50);
    EXPECT_GT(figure("elapsed_time", counted), 0);
    EXPECT_GE(figure("elapsed_time", counted), figure("cpu_time", counted) / 2);
    EXPECT_EQ(figure("rows_processed", "select n from work where n < 5"), 5);

    const std::string file = dir_ + "/report.lst";
    r = admin("perfstat/perf1@tools", "spreport", "1\n2\n" + file + "\nEXIT\n");
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string report = readFile(file);
    size_t at = 0;
    for (const char *title :
         {"SQL ordered by CPU", "SQL ordered by Elapsed time for DB", "SQL ordered by Gets",
          "SQL ordered by Reads", "SQL ordered by Executions"}) {
        const size_t found = report.find(title, at);
        ASSERT_NE(found, std::string::npos) << title << ":\n" << report;
        at = found;
    }
    // By gets: the counting query, with its nine executions.
    std::smatch m;
    const std::string gets = report.substr(report.find("SQL ordered by Gets"));
    ASSERT_TRUE(std::regex_search(
        gets, m, std::regex("-{40}\n +([0-9]+) +([0-9]+) +[0-9.,]+ +[0-9]+ ([^\n]*)\n")))
        << gets;
    EXPECT_GE(std::stol(m[1]), 450);
    EXPECT_EQ(m[2], "9");
    EXPECT_EQ(m[3], counted.substr(0, 31));
    // By executions: nine, and nine rows processed.
    const std::string execs = report.substr(report.find("SQL ordered by Executions"));
    ASSERT_TRUE(std::regex_search(execs, m, std::regex("\n +9 +9 +[0-9]+ +[0-9]+ select count")))
        << execs;
}

TEST_F(StatspackTest, PurgeTakesOneSnapshotWithItsRowsAndTruncateTakesAll)
{
    install();
    perfstat("exec statspack.snap\nexec statspack.snap\nexec statspack.snap");
    // The window purges each selected snapshot as a range of one.
    ToolRun r = admin("perfstat/perf1@tools", "sppurge", "2\n2\nEXIT\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$snapshot"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$snapshot WHERE snap_id = 2"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$sysstat WHERE snap_id = 2"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM perfstat.stats$sysstat WHERE snap_id = 3"), 0);
    r = admin("perfstat/perf1@tools", "sptrunc", "\nEXIT\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$snapshot"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM perfstat.stats$sysstat"), 0);
    r = admin("scott/tiger@tools", "spdrop", "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM dba_users WHERE username = 'PERFSTAT'"), 0) << r.out;
}

} // namespace
