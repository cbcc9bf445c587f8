// What the server counts of a client's fetch calls: V$SQL shows a long
// fetch's rows and time growing call by call, and SQL trace writes one
// FETCH line for each fetch call with that call's rows and times.
#include "ocitest.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

using namespace ocitest;

namespace {

class OciFetchFigures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance's trace folder is named after its alias: one of its
        // own for this process, as tests run side by side.
        alias_ = freshInstance("OCIFF" + std::to_string(getpid()) + "X");
        control("exec alias=" + alias_ + " user=SYS sql=\"GRANT SELECT ANY DICTIONARY TO " + kUser + "\"");
        control("exec alias=" + alias_ + " user=SYS sql=\"GRANT ALTER SESSION TO " + kUser + "\"");
        ASSERT_EQ(worker.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(worker.err);
        ASSERT_EQ(watcher.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(watcher.err);
        worker.ok("CREATE TABLE T (ID NUMBER, NAME VARCHAR2(200))");
        worker.ok("INSERT INTO T SELECT LEVEL, 'name ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 3000");
        worker.commit();
    }

    // The first column of every row of a query, as text.
    static std::vector<std::string> texts(Connection &c, const std::string &sql)
    {
        OCIStmt *st = c.prepare(sql);
        char buf[4001] = {0};
        sb2 ind = 0;
        OCIDefine *d = nullptr;
        EXPECT_EQ(OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_STR, &ind, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << sql << ": " << records(c.err);
        std::vector<std::string> out;
        while (OCIStmtFetch(st, c.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT) == OCI_SUCCESS)
            out.push_back(ind == -1 ? std::string() : std::string(buf));
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return out;
    }

    // A query opened with `iters` rows fetched by its execute, its defines
    // room for `block` rows.
    struct Open {
        OCIStmt *st = nullptr;
        std::vector<char> names;
        std::vector<sb2> ind;
    };
    void open(Open &q, const std::string &sql, ub4 iters, ub4 block)
    {
        q.st = worker.prepare(sql);
        q.names.assign(size_t(block) * 201, 0);
        q.ind.assign(block, 0);
        OCIDefine *d = nullptr;
        ASSERT_EQ(OCIDefineByPos(q.st, &d, worker.err, 1, q.names.data(), 201, SQLT_STR, q.ind.data(), nullptr,
                                 nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        const sword rc = OCIStmtExecute(worker.svc, q.st, worker.err, iters, 0, nullptr, nullptr, OCI_DEFAULT);
        ASSERT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << records(worker.err);
    }
    sword fetch(Open &q, ub4 rows) { return OCIStmtFetch(q.st, worker.err, rows, OCI_FETCH_NEXT, OCI_DEFAULT); }

    struct Figures {
        long long rows = -1, cpu = -1, elapsed = -1;
    };
    Figures sharedArea(const std::string &sql)
    {
        auto one = [&](const char *column) {
            const auto v = texts(watcher, std::string("SELECT ") + column + " FROM V$SQL WHERE SQL_TEXT = '" + sql + "'");
            return v.size() == 1 ? std::stoll(v[0]) : -1;
        };
        return {one("ROWS_PROCESSED"), one("CPU_TIME"), one("ELAPSED_TIME")};
    }

    // The worker's trace file as the client names it, from byte `from`.
    std::string traceText(std::streamoff from = 0)
    {
        const std::string dir = texts(watcher, "SELECT VALUE FROM V$PARAMETER WHERE NAME = 'user_dump_dest'").at(0);
        const std::string db = texts(watcher, "SELECT VALUE FROM V$PARAMETER WHERE NAME = 'db_name'").at(0);
        const std::string spid = texts(worker, "SELECT P.SPID FROM V$PROCESS P, V$SESSION S WHERE P.ADDR = S.PADDR "
                                               "AND S.SID = (SELECT SID FROM V$MYSTAT WHERE ROWNUM = 1)")
                                     .at(0);
        std::ifstream in(dir + "/" + db + "_ora_" + spid + ".trc", std::ios::binary);
        in.seekg(from);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string alias_;
    Connection worker, watcher;
};

// A slow query read 1,000 rows a call: after every call another session
// sees its rows, CPU and elapsed time grown by that call, not only once the
// fetch ends.
TEST_F(OciFetchFigures, SharedAreaGrowsWithEveryFetchCall)
{
    const std::string sql = "SELECT RPAD(NAME, 200, NAME) FROM T ORDER BY ID";
    Open q;
    open(q, sql, 0, 1000);
    Figures last = sharedArea(sql);
    ASSERT_EQ(last.rows, 0);
    for (int call = 1; call <= 3; ++call) {
        ASSERT_EQ(fetch(q, 1000), OCI_SUCCESS) << records(worker.err);
        const Figures now = sharedArea(sql);
        EXPECT_EQ(now.rows, 1000LL * call) << "after call " << call;
        EXPECT_GT(now.cpu, last.cpu) << "after call " << call;
        EXPECT_GT(now.elapsed, last.elapsed) << "after call " << call;
        last = now;
    }
    EXPECT_EQ(std::string(q.names.data()).substr(0, 10), "name 2001n");
    EXPECT_EQ(fetch(q, 1000), OCI_NO_DATA);
    EXPECT_EQ(sharedArea(sql).rows, 3000);
    OCIHandleFree(q.st, OCI_HTYPE_STMT);
}

struct TraceCase {
    const char *name;
    ub4 iters;                  // rows the execute fetches
    std::vector<ub4> calls;     // rows each later fetch call asks for
    bool toTheEnd;              // the last call reaches the end of the rows
    std::vector<long long> lines; // r= of the FETCH lines, in order
};

void PrintTo(const TraceCase &c, std::ostream *os) { *os << c.name; }

class OciFetchTrace : public OciFetchFigures, public ::testing::WithParamInterface<TraceCase> {};

// Oracle's trace has a FETCH line for each fetch call (the rows an execute
// fetches are a call of their own), each with its own CPU and elapsed
// time, and the row source lines after the last.
TEST_P(OciFetchTrace, OneFetchLinePerCall)
{
    const TraceCase &c = GetParam();
    const std::string sql = "SELECT NAME FROM T WHERE ID <= 25 ORDER BY ID";
    // What an earlier run left in the file is not this test's.
    const std::streamoff before = std::streamoff(traceText().size());
    worker.ok("ALTER SESSION SET SQL_TRACE = TRUE");
    Open q;
    open(q, sql, c.iters, 25);
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const sword rc = fetch(q, c.calls[i]);
        EXPECT_EQ(rc, c.toTheEnd && i + 1 == c.calls.size() ? OCI_NO_DATA : OCI_SUCCESS) << records(worker.err);
    }
    OCIHandleFree(q.st, OCI_HTYPE_STMT);
    worker.ok("ALTER SESSION SET SQL_TRACE = FALSE");

    const std::string text = traceText(before);
    const size_t parsing = text.find("\n" + sql + "\nEND OF STMT");
    ASSERT_NE(parsing, std::string::npos) << text;
    std::smatch m;
    const std::string head = text.substr(0, parsing);
    ASSERT_TRUE(std::regex_search(head.begin() + long(head.rfind("PARSING IN CURSOR #")), head.end(), m,
                                  std::regex("#([0-9]+)")));
    const std::string cursor = "#" + m[1].str() + ":";
    std::vector<long long> rows;
    size_t lastFetch = 0, firstStat = std::string::npos;
    std::istringstream lines(text.substr(parsing));
    size_t at = parsing;
    for (std::string line; std::getline(lines, line); at += line.size() + 1) {
        if (line.rfind("FETCH " + cursor, 0) == 0) {
            EXPECT_TRUE(std::regex_search(line, std::regex(":c=[0-9]+,e=[0-9]+,"))) << line;
            ASSERT_TRUE(std::regex_search(line, m, std::regex(",r=([0-9]+),")));
            rows.push_back(std::stoll(m[1].str()));
            lastFetch = at;
        } else if (line.rfind("STAT " + cursor.substr(0, cursor.size() - 1) + " ", 0) == 0 &&
                   firstStat == std::string::npos) {
            firstStat = at;
        }
    }
    EXPECT_EQ(rows, c.lines) << text.substr(parsing);
    ASSERT_NE(firstStat, std::string::npos) << text.substr(parsing);
    EXPECT_LT(lastFetch, firstStat);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OciFetchTrace,
    ::testing::Values(TraceCase{"ThreeCallsToTheEnd", 0, {10, 10, 10}, true, {10, 10, 5}},
                      TraceCase{"ExecuteFetchesTheFirstRows", 10, {20}, true, {10, 15}},
                      TraceCase{"AllInOneCall", 0, {25}, false, {25}},
                      TraceCase{"ClosedBeforeTheEnd", 0, {10, 1}, false, {10, 1}}),
    [](const ::testing::TestParamInfo<TraceCase> &i) { return std::string(i.param.name); });

} // namespace
