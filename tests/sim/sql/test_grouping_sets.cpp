// ROLLUP, CUBE, GROUPING SETS and the grouping functions: the rows of each
// level, told apart from real NULLs, and the errors of misplaced use.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// Runs the grouping tests against a small EMP/DEPT pair and compares each answer with literal
// rows, where "<null>" stands for NULL, or with an ORA error code. GroupingSetsTest builds the
// tables afresh in SetUp, and every TEST_F reads them through the one session s_. The
// release-parameterised suite opens its own session, creates only emp, and picks the expected code
// from the release string. Department 30 exists only in emp and has a NULL job, so it tests both
// join loss and the difference between a real NULL and a rolled-up one.
class GroupingSetsTest : public SimTest {
protected:
    // The inserts are never committed; this works because every test reads through s_, the session
    // that made them.
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        // dept holds no row for 30, so any join with dept drops department 30's employee.
        exec(*s_, "CREATE TABLE dept (deptno NUMBER, dname VARCHAR2(10))");
        exec(*s_, "CREATE TABLE emp (deptno NUMBER, job VARCHAR2(10), sal NUMBER)");
        exec(*s_, "INSERT INTO dept VALUES (10, 'ACCOUNTING')");
        exec(*s_, "INSERT INTO dept VALUES (20, 'RESEARCH')");
        // Department 30 has a row whose job is really NULL: only GROUPING
        // tells it from the department's subtotal.
        for (const char *row : {"10, 'CLERK', 100", "10, 'MGR', 200", "20, 'CLERK', 300", "20, 'CLERK', 400",
                                "30, NULL, 50"})
            exec(*s_, std::string("INSERT INTO emp VALUES (") + row + ")");
    }
    // The session shared by SetUp and each test body; the release suite has no such member and
    // calls scott() itself.
    std::unique_ptr<vnsim::Session> s_;
};

// Grand total 1050 = 100+200+300+400+50. Department 30 gives two rows with a NULL job: its detail
// row has GROUPING(job) 0 and its subtotal has 1, and ordering by GROUPING(job) puts the detail
// first.
TEST_F(GroupingSetsTest, RollupGivesSubtotalsAndGrandTotal)
{
    EXPECT_EQ(query(*s_, "SELECT deptno, job, SUM(sal), GROUPING(deptno), GROUPING(job) FROM emp "
                         "GROUP BY ROLLUP (deptno, job) ORDER BY deptno, job, GROUPING(job)"),
              (Rows{{"10", "CLERK", "100", "0", "0"},
                    {"10", "MGR", "200", "0", "0"},
                    {"10", "<null>", "300", "0", "1"},
                    {"20", "CLERK", "700", "0", "0"},
                    {"20", "<null>", "700", "0", "1"},
                    {"30", "<null>", "50", "0", "0"},
                    {"30", "<null>", "50", "0", "1"},
                    {"<null>", "<null>", "1050", "1", "1"}}));
    // Aggregates read the rows as they are, grouping columns included.
    EXPECT_EQ(query(*s_, "SELECT deptno, COUNT(deptno), MAX(deptno) FROM emp GROUP BY ROLLUP (deptno) "
                         "ORDER BY 1"),
              (Rows{{"10", "2", "10"}, {"20", "2", "20"}, {"30", "1", "30"}, {"<null>", "5", "30"}}));
}

// GROUPING_ID makes deptno the high bit and job the low one: 1 means job is rolled up, 2 means
// deptno is, 3 means both. The row 2/<null>/<null>/50 is the group of the real NULL job, not a
// total. The count is 4+3+3+1 = 11 rows.
TEST_F(GroupingSetsTest, CubeWithGroupingId)
{
    EXPECT_EQ(query(*s_, "SELECT GROUPING_ID(deptno, job) gid, deptno, job, SUM(sal) total FROM emp "
                         "GROUP BY CUBE (deptno, job) ORDER BY 1, 2, 3"),
              (Rows{{"0", "10", "CLERK", "100"},
                    {"0", "10", "MGR", "200"},
                    {"0", "20", "CLERK", "700"},
                    {"0", "30", "<null>", "50"},
                    {"1", "10", "<null>", "300"},
                    {"1", "20", "<null>", "700"},
                    {"1", "30", "<null>", "50"},
                    {"2", "<null>", "CLERK", "800"},
                    {"2", "<null>", "MGR", "200"},
                    {"2", "<null>", "<null>", "50"},
                    {"3", "<null>", "<null>", "1050"}}));
    // Describing without executing still reports the alias in upper case, GID, and reports
    // GROUPING_ID's result as a number.
    auto st = s_->prepare("SELECT GROUPING_ID(deptno, job) gid, deptno FROM emp GROUP BY CUBE (deptno, job)");
    auto cols = st->describe();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].name, "GID");
    EXPECT_EQ(cols[0].type, vnsim::type::Number);
}

// The second copy of the deptno set gets GROUP_ID 1. The () set appears only once, so its total
// keeps id 0, giving 3+3+1 = 7 rows.
TEST_F(GroupingSetsTest, GroupingSetsRepeatAndGroupId)
{
    EXPECT_EQ(query(*s_, "SELECT deptno, SUM(sal), GROUP_ID() FROM emp GROUP BY GROUPING SETS (deptno, deptno, ()) "
                         "ORDER BY 3, 1"),
              (Rows{{"10", "300", "0"},
                    {"20", "700", "0"},
                    {"30", "50", "0"},
                    {"<null>", "1050", "0"},
                    {"10", "300", "1"},
                    {"20", "700", "1"},
                    {"30", "50", "1"}}));
    // Filtering on GROUP_ID() = 0 drops the repeated set's three rows and leaves 4.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM (SELECT deptno FROM emp GROUP BY GROUPING SETS (deptno, deptno, ()) "
                         "HAVING GROUP_ID() = 0)"),
              (Rows{{"4"}}));
    // An empty grouping set over rows is one group, like an aggregate with no GROUP BY.
    EXPECT_EQ(query(*s_, "SELECT SUM(sal) FROM emp GROUP BY ()"), (Rows{{"1050"}}));
    // With a GROUP BY, no rows make no groups, the grand total's included
    // (without one an aggregate query answers one row).
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE deptno = 40 GROUP BY ROLLUP (deptno)"), Rows{});
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE deptno = 40 GROUP BY ()"), Rows{});
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE deptno = 40"), (Rows{{"0"}}));
}

TEST_F(GroupingSetsTest, ConcatenatedCompositeAndMixedGroupings)
{
    // The number of rows each grouping makes over the five rows.
    struct Case {
        const char *groupBy;
        const char *rows;
    };
    // Job takes three values here (CLERK, MGR, NULL) and deptno three, with four distinct (deptno,
    // job) pairs.
    const Case cases[] = {
        {"deptno, ROLLUP (job)", "7"},                  // (deptno, job) 4 + (deptno) 3
        {"ROLLUP ((deptno, job))", "5"},                // composite: (deptno, job) 4 + () 1
        {"ROLLUP (deptno), ROLLUP (job)", "11"},        // concatenated: the same sets as CUBE
        {"GROUPING SETS ((deptno, job), job)", "7"},    // 4 + 3
        {"GROUPING SETS (ROLLUP (deptno), CUBE (job))", "8"}, // 3 + 1 + 3 + 1
        {"deptno, GROUPING SETS (job, ())", "7"},       // (deptno, job) 4 + (deptno) 3
        {"CUBE (deptno, job, deptno)", "25"},           // 8 sets, repeats included
    };
    // Each grouping is wrapped in an outer COUNT(*), so only the number of groups it makes is
    // compared.
    for (const Case &c : cases)
        EXPECT_EQ(query(*s_, std::string("SELECT COUNT(*) FROM (SELECT SUM(sal) FROM emp GROUP BY ") + c.groupBy +
                                 ")"),
                  (Rows{{c.rows}}))
            << c.groupBy;
    // The column outside ROLLUP is never rolled up.
    EXPECT_EQ(query(*s_, "SELECT deptno, job, SUM(sal) FROM emp WHERE deptno = 10 GROUP BY deptno, ROLLUP (job) "
                         "ORDER BY 2"),
              (Rows{{"10", "CLERK", "100"}, {"10", "MGR", "200"}, {"10", "<null>", "300"}}));
}

// The join loses department 30, and sal > 100 drops 10/CLERK/100, so ACCOUNTING keeps only 200.
// deptno*2+1 gives 21 and 41, and the total is 200+700 = 900.
TEST_F(GroupingSetsTest, ExpressionsJoinsAndHaving)
{
    // A grouping expression reads as NULL in the rows that roll it up, also
    // inside a larger expression; WHERE still filters the rows themselves.
    EXPECT_EQ(query(*s_, "SELECT d.dname, e.deptno * 2 + 1, SUM(e.sal) FROM emp e, dept d WHERE e.deptno = "
                         "d.deptno AND e.sal > 100 GROUP BY ROLLUP (d.dname, e.deptno * 2) "
                         "HAVING SUM(e.sal) > 150 ORDER BY 1, 2"),
              (Rows{{"ACCOUNTING", "21", "200"},
                    {"ACCOUNTING", "<null>", "200"},
                    {"RESEARCH", "41", "700"},
                    {"RESEARCH", "<null>", "700"},
                    {"<null>", "<null>", "900"}}));
    // Only GROUPING separates the two NULL jobs: department 30's real NULL becomes NONE, and the
    // rollup row becomes ALL.
    EXPECT_EQ(query(*s_, "SELECT NVL(job, DECODE(GROUPING(job), 1, 'ALL', 'NONE')), SUM(sal) FROM emp "
                         "GROUP BY ROLLUP (job) ORDER BY 1"),
              (Rows{{"ALL", "1050"}, {"CLERK", "800"}, {"MGR", "200"}, {"NONE", "50"}}));
    // * names every column, each as its grouping sets have it.
    EXPECT_EQ(query(*s_, "SELECT * FROM dept GROUP BY ROLLUP (deptno, dname) ORDER BY 1, 2"),
              (Rows{{"10", "ACCOUNTING"}, {"10", "<null>"}, {"20", "RESEARCH"}, {"20", "<null>"}, {"<null>", "<null>"}}));
    // A plain GROUP BY is the one set that holds every expression.
    EXPECT_EQ(query(*s_, "SELECT deptno, GROUPING(deptno) FROM emp GROUP BY deptno ORDER BY 1"),
              (Rows{{"10", "0"}, {"20", "0"}, {"30", "0"}}));
    // The same filter comes through a bind value: 150 drops the 100 and 50 rows, leaving 200, 700
    // and a total of 900.
    EXPECT_EQ(query(*s_, "SELECT deptno, SUM(sal) FROM emp WHERE sal > :1 GROUP BY ROLLUP (deptno) ORDER BY 1",
                    {num("150")}),
              (Rows{{"10", "200"}, {"20", "700"}, {"<null>", "900"}}));
}

// Codes covered: 30481 for GROUPING without GROUP BY or inside a grouping, 934 for grouping or
// aggregate functions where they are not allowed, 979 for an ungrouped column, 909 for an argument
// to GROUP_ID, and 907/936 for malformed ROLLUP.
TEST_F(GroupingSetsTest, Errors)
{
    struct Case {
        const char *sql;
        int error;
    };
    const Case cases[] = {
        {"SELECT GROUPING(deptno) FROM emp", 30481},
        {"SELECT deptno FROM emp WHERE GROUPING(deptno) = 0 GROUP BY ROLLUP (deptno)", 934},
        {"SELECT GROUPING(sal) FROM emp GROUP BY ROLLUP (deptno)", 979},
        {"SELECT sal FROM emp GROUP BY ROLLUP (deptno)", 979},
        {"SELECT job, SUM(sal) FROM emp GROUP BY CUBE (deptno)", 979},
        {"SELECT GROUP_ID(deptno) FROM emp GROUP BY ROLLUP (deptno)", 909},
        {"SELECT SUM(sal) FROM emp GROUP BY ROLLUP (SUM(sal))", 934},
        {"SELECT SUM(sal) FROM emp GROUP BY ROLLUP (GROUPING(deptno))", 30481},
        {"SELECT deptno FROM emp GROUP BY ROLLUP (deptno", 907},
        {"SELECT deptno FROM emp GROUP BY ROLLUP ()", 936},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*s_, c.sql), c.error) << c.sql;
}

// Releases before 9i: ROLLUP and CUBE with GROUPING only (8.1), nothing
// before 8.1.
class GroupingSetsReleaseTest : public ReleaseTest {
};

// Each release opens its own session and table, since ReleaseTest provides no s_.
TEST_P(GroupingSetsReleaseTest, FeaturesFollowTheRelease)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (deptno NUMBER, job VARCHAR2(10), sal NUMBER)");
    exec(*s, "INSERT INTO emp VALUES (10, 'CLERK', 100)");
    const std::string release = GetParam();
    const bool eight1 = release.rfind("8.1", 0) == 0;
    const bool nine = !eight1 && release.rfind("8.0", 0) != 0;
    struct Case {
        const char *sql;
        int error8i, error9i, errorOlder;
    };
    const Case cases[] = {
        {"SELECT deptno, GROUPING(deptno), SUM(sal) FROM emp GROUP BY ROLLUP (deptno)", 0, 0, 904},
        {"SELECT deptno, SUM(sal) FROM emp GROUP BY CUBE (deptno, job)", 0, 0, 904},
        {"SELECT deptno, SUM(sal) FROM emp GROUP BY GROUPING SETS (deptno, ())", 904, 0, 904},
        {"SELECT GROUPING_ID(deptno) FROM emp GROUP BY ROLLUP (deptno)", 904, 0, 904},
        {"SELECT SUM(sal) FROM emp GROUP BY ROLLUP (deptno), ROLLUP (job)", 30489, 0, 904},
        {"SELECT SUM(sal) FROM emp GROUP BY ROLLUP ((deptno, job))", 907, 0, 904},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*s, c.sql), eight1 ? c.error8i : nine ? c.error9i : c.errorOlder) << c.sql;
}

// Three releases, one per branch of the choice above; releaseTestName gives each instance its
// name.
INSTANTIATE_TEST_SUITE_P(Releases, GroupingSetsReleaseTest, ::testing::Values("8.0.6", "8.1.7", "9.2.0.4"),
                         releaseTestName);

} // namespace
