// The files the instance writes: SQL trace files in USER_DUMP_DEST, named as
// the client expects them, read back with the home's trace reader; the
// switches that turn tracing on and off; and a deadlock's entry in the
// alert log with the deadlock graph in the waiter's trace file.
#include "session_threads.h"

#include "tkprof/tkprof_trace.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vnsimtest;

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TraceFileTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->setRowLocking(true);
        inst_->exec("SYS", "CREATE TABLE scott.acct (id NUMBER PRIMARY KEY, bal NUMBER)");
        for (int i = 1; i <= 3; ++i)
            inst_->exec("SYS", "INSERT INTO scott.acct VALUES (" + std::to_string(i) + ", " + std::to_string(i * 100) + ")");
        inst_->exec("SYS", "ALTER USER sys IDENTIFIED BY change_on_install");
        sys_ = vnsim::Session::logon(inst_, "sys", "change_on_install", vnsim::LogonMode::SysDba);
    }
    void TearDown() override
    {
        sys_.reset();
        SimTest::TearDown();
    }
    // The trace file of session s as the client names it: the folder of
    // USER_DUMP_DEST, db_name and the server process's SPID.
    std::string traceFileOf(vnsim::Session &s)
    {
        const std::string dir = query(*sys_, "SELECT value FROM v$parameter WHERE name = 'user_dump_dest'")[0][0];
        const std::string db = query(*sys_, "SELECT value FROM v$parameter WHERE name = 'db_name'")[0][0];
        const std::string spid =
            query(*sys_, "SELECT p.spid FROM v$process p, v$session s WHERE p.addr = s.paddr AND s.sid = " +
                             std::to_string(s.sid()))[0][0];
        return dir + "/" + db + "_ora_" + spid + ".trc";
    }
    vnsim::tools::tkprof::Trace readTraceOf(vnsim::Session &s)
    {
        std::ifstream in(traceFileOf(s));
        return vnsim::tools::tkprof::readTrace(in);
    }
    static std::vector<std::string> texts(const vnsim::tools::tkprof::Trace &t)
    {
        std::vector<std::string> out;
        for (const auto &st : t.statements)
            out.push_back(st.text);
        return out;
    }
    std::unique_ptr<vnsim::Session> sys_;
};

TEST_F(TraceFileTest, SessionTraceWritesItsStatementsInTheTraceFormat)
{
    auto s = scott();
    exec(*s, "ALTER SESSION SET SQL_TRACE = TRUE");
    EXPECT_EQ(query(*s, "SELECT id FROM acct WHERE bal > 100 ORDER BY id"), (Rows{{"2"}, {"3"}}));
    exec(*s, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    s->commit();
    exec(*s, "ALTER SESSION SET SQL_TRACE = FALSE");
    query(*s, "SELECT COUNT(*) FROM acct");

    const std::string path = traceFileOf(*s);
    const std::string text = readFile(path);
    ASSERT_FALSE(text.empty()) << path;
    // The first line names the file; the session is identified by SID and serial.
    EXPECT_EQ(text.substr(0, text.find('\n')), path);
    EXPECT_NE(text.find("*** SESSION ID:(" + std::to_string(s->sid()) + "." + std::to_string(s->serial()) + ") "),
              std::string::npos);
    EXPECT_NE(text.find("\nXCTEND rlbk=0, rd_only=0"), std::string::npos);

    auto trace = readTraceOf(*s);
    EXPECT_EQ(trace.unreadLines, 0);
    EXPECT_EQ(trace.sessions, 1);
    EXPECT_FALSE(trace.centiseconds);
    ASSERT_EQ(texts(trace), (std::vector<std::string>{"SELECT id FROM acct WHERE bal > 100 ORDER BY id",
                                                      "UPDATE acct SET bal = bal + 1 WHERE id = 1",
                                                      "ALTER SESSION SET SQL_TRACE = FALSE"}));
    const auto &select = trace.statements[0];
    EXPECT_TRUE(select.complete);
    EXPECT_EQ(select.parse.count, 1);
    EXPECT_EQ(select.parse.misses, 1);
    EXPECT_EQ(select.execute.count, 1);
    EXPECT_EQ(select.fetch.rows, 2);
    EXPECT_GT(select.fetch.query, 0);
    EXPECT_EQ(select.goal, 1);
    ASSERT_FALSE(select.rowSources.empty());
    EXPECT_EQ(select.rowSources.front().id, 1);
    EXPECT_EQ(select.rowSources.front().count, 2);
    EXPECT_NE(select.rowSources.front().operation.find("ACCT"), std::string::npos);
    const auto &update = trace.statements[1];
    EXPECT_EQ(update.execute.rows, 1);
    EXPECT_EQ(update.fetch.count, 0);
}

TEST_F(TraceFileTest, SysSwitchesAnotherSessionsTraceByItsSidAndSerial)
{
    auto s = scott();
    auto bind = [](int v) { return num(std::to_string(v)); };
    const std::string block = "BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, TRUE); END;";
    EXPECT_EQ(exec(*sys_, block, {bind(s->sid()), bind(s->serial())}), 1u);
    query(*s, "SELECT bal FROM acct WHERE id = 2");
    exec(*sys_, "BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, FALSE); END;",
         {bind(s->sid()), bind(s->serial())});
    query(*s, "SELECT bal FROM acct WHERE id = 3");
    EXPECT_EQ(texts(readTraceOf(*s)), (std::vector<std::string>{"SELECT bal FROM acct WHERE id = 2"}));
    // Its own switch does not trace the caller.
    EXPECT_FALSE(std::filesystem::exists(traceFileOf(*sys_)));
}

// V$SESSION.SQL_TRACE follows the switches of the session, from another
// session and of the instance.
TEST_F(TraceFileTest, SessionViewTellsWhetherTheSessionIsTraced)
{
    auto s = scott();
    auto traced = [&] {
        return query(*sys_, "SELECT sql_trace, sql_trace_waits, sql_trace_binds FROM v$session WHERE sid = " +
                                std::to_string(s->sid()))[0][0];
    };
    EXPECT_EQ(traced(), "DISABLED");
    exec(*s, "ALTER SESSION SET SQL_TRACE = TRUE");
    EXPECT_EQ(traced(), "ENABLED");
    auto bind = [](int v) { return num(std::to_string(v)); };
    exec(*sys_, "BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(:SID, :SERIAL, FALSE); END;",
         {bind(s->sid()), bind(s->serial())});
    EXPECT_EQ(traced(), "DISABLED");
    auto other = scott();
    exec(*sys_, "ALTER SYSTEM SET SQL_TRACE = TRUE");
    EXPECT_EQ(query(*sys_, "SELECT sql_trace FROM v$session WHERE sid = " + std::to_string(other->sid())),
              (Rows{{"ENABLED"}}));
    exec(*sys_, "ALTER SYSTEM SET SQL_TRACE = FALSE");
    EXPECT_EQ(query(*sys_, "SELECT COUNT(*) FROM v$session WHERE sql_trace = 'ENABLED'"), (Rows{{"0"}}));
}

struct SwitchError {
    const char *who; // "scott" or "sys"
    const char *sql;
    int code;
};
void PrintTo(const SwitchError &c, std::ostream *os)
{
    *os << c.who << ": " << c.sql;
}

class TraceSwitchErrorTest : public TraceFileTest, public ::testing::WithParamInterface<SwitchError> {};

TEST_P(TraceSwitchErrorTest, Fails)
{
    auto s = scott();
    const SwitchError &c = GetParam();
    vnsim::Session &caller = std::string(c.who) == "sys" ? *sys_ : *s;
    std::string msg;
    EXPECT_EQ(errorOf(caller, c.sql, &msg), c.code) << msg;
    EXPECT_EQ(query(*sys_, "SELECT value FROM v$parameter WHERE name = 'sql_trace'"), (Rows{{"FALSE"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, TraceSwitchErrorTest,
    ::testing::Values(SwitchError{"scott", "BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(1, 1, TRUE); END;", 6550},
                      SwitchError{"sys", "BEGIN SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION(9999, 1, TRUE); END;", 30},
                      SwitchError{"scott", "ALTER SYSTEM SET SQL_TRACE = TRUE", 1031},
                      SwitchError{"sys", "ALTER SYSTEM SET SQL_TRACE = MAYBE", 96},
                      SwitchError{"scott", "ALTER SESSION SET SQL_TRACE = MAYBE", 96},
                      SwitchError{"scott", "BEGIN DBMS_MONITOR.SESSION_TRACE_ENABLE; END;", 1031}),
    [](const ::testing::TestParamInfo<SwitchError> &info) { return "Case" + std::to_string(info.index); });

TEST_F(TraceFileTest, InstanceWideTraceReachesEverySessionAndShowsInParameters)
{
    auto a = scott();
    auto b = scott();
    exec(*sys_, "ALTER SYSTEM SET SQL_TRACE = TRUE SCOPE = MEMORY");
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM acct"), (Rows{{"3"}}));
    EXPECT_EQ(query(*sys_, "SELECT value FROM v$parameter WHERE name = 'sql_trace'"), (Rows{{"TRUE"}}));
    query(*a, "SELECT id FROM acct WHERE id = 1");
    exec(*sys_, "ALTER SYSTEM SET SQL_TRACE = FALSE");
    query(*a, "SELECT id FROM acct WHERE id = 2");
    EXPECT_EQ(texts(readTraceOf(*a)), (std::vector<std::string>{"SELECT id FROM acct WHERE id = 1"}));
    EXPECT_EQ(texts(readTraceOf(*b)), (std::vector<std::string>{"SELECT COUNT(*) FROM acct"}));
}

TEST_F(TraceFileTest, OwnSessionSwitchesOfTheSuppliedPackages)
{
    auto s = scott();
    exec(*s, "BEGIN DBMS_SESSION.SET_SQL_TRACE(TRUE); END;");
    query(*s, "SELECT 1 FROM dual");
    exec(*s, "BEGIN DBMS_SESSION.SET_SQL_TRACE(FALSE); END;");
    exec(*sys_, "BEGIN DBMS_MONITOR.SESSION_TRACE_ENABLE(session_id => :SID, serial_num => NULL); END;",
         {num(std::to_string(s->sid()))});
    query(*s, "SELECT 2 FROM dual");
    EXPECT_EQ(texts(readTraceOf(*s)),
              (std::vector<std::string>{"SELECT 1 FROM dual", "BEGIN DBMS_SESSION.SET_SQL_TRACE(FALSE); END;",
                                        "SELECT 2 FROM dual"}));
}

struct NameCase {
    const char *profile;
    const char *pattern; // the file name with %s for the SPID's digits
};
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.profile;
}

class TraceFileNameTest : public SimTest, public ::testing::WithParamInterface<NameCase> {
protected:
    std::string profile() const override { return GetParam().profile; }
};

TEST_P(TraceFileNameTest, FileIsNamedAsTheReleaseNamesIt)
{
    inst_->exec("SYS", "ALTER USER system IDENTIFIED BY manager");
    auto s = vnsim::Session::logon(inst_, "system", "manager");
    exec(*s, "ALTER SESSION SET SQL_TRACE = TRUE");
    query(*s, "SELECT 1 FROM dual");
    const std::string dir = query(*s, "SELECT value FROM v$parameter WHERE name = 'user_dump_dest'")[0][0];
    const std::string db = query(*s, "SELECT value FROM v$parameter WHERE name = 'db_name'")[0][0];
    const std::string spid = query(*s, "SELECT p.spid FROM v$process p, v$session s WHERE p.addr = s.paddr AND "
                                       "s.sid = " + std::to_string(s->sid()))[0][0];
    std::string name = GetParam().pattern;
    if (name.find("%d") != std::string::npos)
        name.replace(name.find("%d"), 2, db);
    char digits[16];
    const bool hex = releaseVersion(GetParam().profile) < 80100;
    std::snprintf(digits, sizeof digits, "%05lu",
                  hex ? std::strtoul(spid.c_str(), nullptr, 16) & 0xFFFF : std::strtoul(spid.c_str(), nullptr, 10));
    name.replace(name.find("%s"), 2, name.rfind("ora", 0) == 0 ? digits : spid);
    const std::string path = dir + "/" + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    std::ifstream in(path);
    auto trace = vnsim::tools::tkprof::readTrace(in);
    ASSERT_FALSE(trace.statements.empty());
    EXPECT_EQ(trace.statements.front().text, "SELECT 1 FROM dual");
    EXPECT_EQ(trace.centiseconds, releaseVersion(GetParam().profile) < 90000);
}

INSTANTIATE_TEST_SUITE_P(Releases, TraceFileNameTest,
                         ::testing::Values(NameCase{"8.0.6", "ora%s.trc"}, NameCase{"8.1.7", "ora%s.trc"},
                                           NameCase{"9.2.0.4", "%d_ora_%s.trc"},
                                           NameCase{"11.1.0.7", "%d_ora_%s.trc"}),
                         [](const ::testing::TestParamInfo<NameCase> &info) {
                             std::string n = info.param.profile;
                             for (char &c : n)
                                 if (c == '.')
                                     c = '_';
                             return "R" + n;
                         });

TEST_F(TraceFileTest, DeadlockGoesToTheAlertLogWithTheWaitersTraceFile)
{
    auto a = scott();
    auto b = scott();
    auto watcher = scott();
    exec(*a, "UPDATE acct SET bal = 0 WHERE id = 1");
    exec(*b, "UPDATE acct SET bal = 0 WHERE id = 2");
    auto first = startStatement(*a, "UPDATE acct SET bal = 1 WHERE id = 2");
    ASSERT_TRUE(awaitLockWait(*sys_, *a));
    EXPECT_EQ(errorOf(*b, "UPDATE acct SET bal = 1 WHERE id = 1"), 60);
    b->rollback();
    EXPECT_EQ(first.get(), 0);
    a->commit();

    const std::string bdump = query(*sys_, "SELECT value FROM v$parameter WHERE name = 'background_dump_dest'")[0][0];
    std::vector<std::string> logs;
    for (const auto &e : std::filesystem::directory_iterator(bdump))
        if (e.path().extension() == ".log")
            logs.push_back(e.path().string());
    ASSERT_EQ(logs.size(), 1u);
    std::istringstream alert(readFile(logs[0]));
    std::string line, previous, traceFile;
    int reports = 0;
    while (std::getline(alert, line)) {
        const std::string marker = "ORA-00060: Deadlock detected. More info in file ";
        if (line.rfind(marker, 0) == 0) {
            ++reports;
            traceFile = line.substr(marker.size());
            EXPECT_EQ(previous.size(), 24u) << previous; // "Mon Dec 14 10:00:00 2026"
        }
        previous = line;
    }
    ASSERT_EQ(reports, 1);
    ASSERT_GE(traceFile.size(), 5u);
    EXPECT_EQ(traceFile.substr(traceFile.size() - 5), ".trc.");
    traceFile.pop_back();
    EXPECT_EQ(traceFile, traceFileOf(*b));
    const std::string graph = readFile(traceFile);
    EXPECT_NE(graph.find("DEADLOCK DETECTED ( ORA-00060 )"), std::string::npos);
    EXPECT_NE(graph.find("Deadlock graph:"), std::string::npos);
    // Both sessions are in the graph, and the waiter's statement is named.
    EXPECT_NE(graph.find(" " + std::to_string(a->sid()) + " "), std::string::npos);
    EXPECT_NE(graph.find(" " + std::to_string(b->sid()) + " "), std::string::npos);
    EXPECT_NE(graph.find("Current SQL statement for this session:\nUPDATE acct SET bal = 1 WHERE id = 1"),
              std::string::npos);
}

} // namespace
