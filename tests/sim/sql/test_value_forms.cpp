// A number is a number wherever it came from: the pseudo-columns of a walk,
// ROWNUM, analytic and aggregate results, functions and literals compare,
// sort and are stored as the same value typed by hand, through CREATE TABLE
// AS SELECT, INSERT ... SELECT, IN and NOT IN, UNION ALL, inline views,
// views and temporary tables.
#include "sim_fixture.h"

#include <algorithm>
#include <map>

using namespace vnsimtest;

namespace {

struct SourceCase {
    const char *name;
    const char *query; // one column V
    std::vector<int> values;
};

void PrintTo(const SourceCase &c, std::ostream *os)
{
    *os << c.name;
}

// T is a tree (1 above 2 above 3, and 4 beside 2); L a loop (5 and 6 each
// the other's parent), so CONNECT_BY_ISCYCLE has something to find.
const SourceCase kSources[] = {
    {"Level", "SELECT LEVEL v FROM dual CONNECT BY LEVEL <= 3", {1, 2, 3}},
    {"LevelOfATable", "SELECT LEVEL v FROM t START WITH p IS NULL CONNECT BY PRIOR id = p", {1, 2, 2, 3}},
    {"Leaf", "SELECT CONNECT_BY_ISLEAF v FROM t START WITH p IS NULL CONNECT BY PRIOR id = p", {0, 0, 1, 1}},
    {"Cycle", "SELECT CONNECT_BY_ISCYCLE v FROM l START WITH id = 5 CONNECT BY NOCYCLE PRIOR id = p", {0, 1}},
    {"MaxLevel", "SELECT MAX(LEVEL) v FROM dual CONNECT BY LEVEL <= 3", {3}},
    {"SumOfLevels", "SELECT SUM(LEVEL) v FROM dual CONNECT BY LEVEL <= 2", {3}},
    {"NvlOfLevel", "SELECT NVL(LEVEL, 0) v FROM dual CONNECT BY LEVEL <= 2", {1, 2}},
    {"CaseOfLevel", "SELECT CASE WHEN LEVEL > 1 THEN LEVEL ELSE 0 END v FROM dual CONNECT BY LEVEL <= 2", {0, 2}},
    {"DecodeOfLevel", "SELECT DECODE(LEVEL, 1, LEVEL, 4) v FROM dual CONNECT BY LEVEL <= 2", {1, 4}},
    {"LevelInAnInlineView", "SELECT v FROM (SELECT LEVEL v FROM dual CONNECT BY LEVEL <= 2)", {1, 2}},
    {"LevelUnionAll", "SELECT LEVEL v FROM dual CONNECT BY LEVEL <= 2 UNION ALL SELECT 3 FROM dual", {1, 2, 3}},
    {"LevelInSiblingOrder",
     "SELECT LEVEL v FROM t START WITH p IS NULL CONNECT BY PRIOR id = p ORDER SIBLINGS BY id", {1, 2, 2, 3}},
    {"RownumOfAWalk", "SELECT ROWNUM v FROM dual CONNECT BY ROWNUM <= 2", {1, 2}},
    {"Rownum", "SELECT ROWNUM v FROM t", {1, 2, 3, 4}},
    {"RowNumber", "SELECT ROW_NUMBER() OVER (ORDER BY id) v FROM t", {1, 2, 3, 4}},
    {"Rank", "SELECT RANK() OVER (ORDER BY p) v FROM t", {1, 1, 3, 4}},
    {"DenseRank", "SELECT DENSE_RANK() OVER (ORDER BY p) v FROM t", {1, 1, 2, 3}},
    {"Ntile", "SELECT NTILE(2) OVER (ORDER BY id) v FROM t", {1, 1, 2, 2}},
    {"CountOver", "SELECT COUNT(*) OVER () v FROM l", {2, 2}},
    {"Count", "SELECT COUNT(*) v FROM t", {4}},
    {"Grouping", "SELECT GROUPING(p) v FROM t GROUP BY ROLLUP (p)", {0, 0, 0, 1}},
    {"Length", "SELECT LENGTH('abc') v FROM dual", {3}},
    {"Instr", "SELECT INSTR('abc', 'c') v FROM dual", {3}},
    {"Extract", "SELECT EXTRACT(MONTH FROM DATE '2020-03-01') v FROM dual", {3}},
    {"Arithmetic", "SELECT 1 + 2 v FROM dual", {3}},
};

class ValueFormTest : public SimTest, public ::testing::WithParamInterface<SourceCase> {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        for (const char *sql : {"CREATE TABLE t (id NUMBER, p NUMBER)", "INSERT INTO t VALUES (1, NULL)",
                                "INSERT INTO t VALUES (2, 1)", "INSERT INTO t VALUES (3, 2)",
                                "INSERT INTO t VALUES (4, 1)", "CREATE TABLE l (id NUMBER, p NUMBER)",
                                "INSERT INTO l VALUES (5, 6)", "INSERT INTO l VALUES (6, 5)", "COMMIT"})
            exec(*s_, sql);
    }
    // How often each value is where `from` reads V, asked as a literal.
    void expectValues(const std::string &from)
    {
        SCOPED_TRACE(from);
        std::map<int, int> counts;
        for (int v : GetParam().values)
            ++counts[v];
        for (const auto &[v, n] : counts)
            EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM " + from + " WHERE v = " + std::to_string(v)),
                      (Rows{{std::to_string(n)}}))
                << "v = " << v;
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_P(ValueFormTest, ComparesAsTheNumberTypedByHand)
{
    const SourceCase &c = GetParam();
    expectValues(std::string("(") + c.query + ")");
    exec(*s_, std::string("CREATE VIEW src AS ") + c.query);
    expectValues("src");
}

TEST_P(ValueFormTest, IsStoredAsTheNumberTypedByHand)
{
    const SourceCase &c = GetParam();
    exec(*s_, std::string("CREATE TABLE copy AS ") + c.query);
    expectValues("copy");
    exec(*s_, std::string("CREATE GLOBAL TEMPORARY TABLE gtt ON COMMIT PRESERVE ROWS AS ") + c.query);
    expectValues("gtt");
    exec(*s_, "CREATE TABLE filled (v NUMBER)");
    exec(*s_, std::string("INSERT INTO filled ") + c.query);
    expectValues("filled");
    // A value typed by hand sorts among the copied ones.
    exec(*s_, "INSERT INTO copy VALUES (3)");
    std::vector<int> sorted = c.values;
    sorted.push_back(3);
    std::sort(sorted.begin(), sorted.end());
    Rows expected;
    for (int v : sorted)
        expected.push_back({std::to_string(v)});
    EXPECT_EQ(query(*s_, "SELECT v FROM copy ORDER BY v"), expected);
}

// NOT IN over the source keeps exactly the rows whose number it gives; IN
// finds them.
TEST_P(ValueFormTest, InAndNotInMatchTheNumbers)
{
    const SourceCase &c = GetParam();
    exec(*s_, "CREATE TABLE nums (x NUMBER)");
    for (int x = 0; x <= 6; ++x)
        exec(*s_, "INSERT INTO nums VALUES (" + std::to_string(x) + ")");
    std::vector<int> kept = c.values;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    EXPECT_EQ(exec(*s_, std::string("UPDATE nums SET x = x WHERE x IN (") + c.query + ")"), kept.size());
    EXPECT_EQ(exec(*s_, std::string("DELETE FROM nums WHERE x NOT IN (") + c.query + ")"), 7 - kept.size());
    Rows expected;
    for (int v : kept)
        expected.push_back({std::to_string(v)});
    EXPECT_EQ(query(*s_, "SELECT x FROM nums ORDER BY x"), expected);
}

INSTANTIATE_TEST_SUITE_P(Sources, ValueFormTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase> &info) { return info.param.name; });

} // namespace
