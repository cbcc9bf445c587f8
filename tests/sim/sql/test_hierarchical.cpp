// Hierarchical queries over every kind of row source: tables, DUAL as a row
// generator, inline views, views, joins and WITH queries; the operators and
// pseudo-columns of the walk, WHERE after the walk, aggregates, loops.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// One expected outcome per SQL text. When error is nonzero, the statement must fail with that code
// and rows is not looked at; otherwise the query must succeed and return exactly rows, in that
// order.
struct HierarchicalCase {
    const char *sql;
    Rows rows;
    int error = 0;
};

// Builds a two-department, seven-employee tree under KING (mgr NULL). KING manages JONES and
// BLAKE, JONES manages SCOTT, who manages ADAMS, and BLAKE manages WARD and ALLEN. The view
// renames empno and mgr to id and boss, so a walk over it must resolve the view's own column
// names. The final COMMIT makes this seed the state that a later rollback returns to.
void seedTree(vnsim::Session &s)
{
    for (const char *sql : {
             "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14))",
             "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10), mgr NUMBER(4), "
             "sal NUMBER(7,2), deptno NUMBER(2))",
             "INSERT INTO dept VALUES (10, 'ACCOUNTING')",
             "INSERT INTO dept VALUES (20, 'RESEARCH')",
             // Inserted out of tree order, so that the walk's order cannot come
             // from the rows' order alone.
             "INSERT INTO emp VALUES (7788, 'SCOTT', 7566, 3000, 20)",
             "INSERT INTO emp VALUES (7839, 'KING', NULL, 5000, 10)",
             "INSERT INTO emp VALUES (7521, 'WARD', 7698, 1250, 10)",
             "INSERT INTO emp VALUES (7566, 'JONES', 7839, 2975, 20)",
             "INSERT INTO emp VALUES (7499, 'ALLEN', 7698, 1600, 10)",
             "INSERT INTO emp VALUES (7698, 'BLAKE', 7839, 2850, 10)",
             "INSERT INTO emp VALUES (7876, 'ADAMS', 7788, 1100, 20)",
             "CREATE VIEW emp_v AS SELECT empno id, mgr boss, ename FROM emp",
             "COMMIT"})
        exec(s, sql);
}

class HierTest : public SimTest {
protected:
    // The base SetUp runs first so that scott() has a simulator to open a session on, and each
    // test then walks a freshly seeded tree.
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        seedTree(*s_);
    }
    void check(const std::vector<HierarchicalCase> &cases)
    {
        // Each case runs on its own. A thrown OraError is reported as a failure for that SQL and
        // the loop moves on, so one broken case does not hide the rest.
        for (const HierarchicalCase &c : cases) {
            SCOPED_TRACE(c.sql);
            std::string msg;
            if (c.error) {
                EXPECT_EQ(errorOf(*s_, c.sql, &msg), c.error) << msg;
                continue;
            }
            try {
                EXPECT_EQ(query(*s_, c.sql), c.rows);
            } catch (const vnsim::OraError &e) {
                ADD_FAILURE() << e.message;
            }
        }
    }
    std::unique_ptr<vnsim::Session> s_;
};

// KING's tree in Oracle's depth-first order, siblings as the rows come.
const Rows kWalk = {{"1", "KING"}, {"2", "JONES"}, {"3", "SCOTT"}, {"4", "ADAMS"},
                    {"2", "BLAKE"}, {"3", "WARD"},  {"3", "ALLEN"}};

} // namespace

TEST_F(HierTest, EveryRowSourceIsWalked)
{
    // Without START WITH, each of the seven rows starts its own walk, so the count is the sum of
    // subtree sizes: KING 7, JONES 3, SCOTT 2, BLAKE 3, and ADAMS, WARD and ALLEN 1 each, 18 in
    // all. The DUAL generators stop at the first level whose LEVEL or ROWNUM passes the bound. The
    // 20000-row case checks that the generator keeps going to great depth.
    check({
        {"SELECT LEVEL, ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr", kWalk},
        // PRIOR on the other side walks up.
        {"SELECT ename FROM emp START WITH ename = 'ADAMS' CONNECT BY empno = PRIOR mgr",
         {{"ADAMS"}, {"SCOTT"}, {"JONES"}, {"KING"}}},
        {"SELECT LEVEL, ename FROM (SELECT empno, mgr, ename FROM emp) START WITH mgr IS NULL "
         "CONNECT BY PRIOR empno = mgr",
         kWalk},
        {"SELECT LEVEL, ename FROM emp_v START WITH boss IS NULL CONNECT BY PRIOR id = boss", kWalk},
        {"WITH t AS (SELECT empno, mgr, ename FROM emp) SELECT LEVEL, ename FROM t START WITH mgr IS NULL "
         "CONNECT BY PRIOR empno = mgr",
         kWalk},
        // A join is done before the walk, with either join syntax.
        {"SELECT e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.deptno START WITH e.mgr IS NULL "
         "CONNECT BY PRIOR e.empno = e.mgr",
         {{"KING", "ACCOUNTING"}, {"JONES", "RESEARCH"}, {"SCOTT", "RESEARCH"}, {"ADAMS", "RESEARCH"},
          {"BLAKE", "ACCOUNTING"}, {"WARD", "ACCOUNTING"}, {"ALLEN", "ACCOUNTING"}}},
        {"SELECT e.ename FROM emp e JOIN dept d ON d.deptno = e.deptno WHERE d.dname = 'RESEARCH' "
         "START WITH e.mgr IS NULL CONNECT BY PRIOR e.empno = e.mgr",
         {{"JONES"}, {"SCOTT"}, {"ADAMS"}}},
        // DUAL as a row generator, also counted by ROWNUM.
        {"SELECT LEVEL FROM dual CONNECT BY LEVEL <= 4", {{"1"}, {"2"}, {"3"}, {"4"}}},
        {"SELECT ROWNUM, LEVEL FROM dual CONNECT BY LEVEL <= 3", {{"1", "1"}, {"2", "2"}, {"3", "3"}}},
        {"SELECT ROWNUM FROM dual CONNECT BY ROWNUM <= 3", {{"1"}, {"2"}, {"3"}}},
        {"SELECT COUNT(*), MAX(LEVEL) FROM dual CONNECT BY LEVEL <= 20000", {{"20000", "20000"}}},
        {"SELECT SUM(n) FROM (SELECT LEVEL n FROM dual CONNECT BY LEVEL <= 10)", {{"55"}}},
        // Every row is a root without START WITH.
        {"SELECT COUNT(*) FROM emp CONNECT BY PRIOR empno = mgr", {{"18"}}},
        // As a branch of a set operator and as an inline view.
        {"SELECT LEVEL FROM dual CONNECT BY LEVEL <= 2 UNION ALL SELECT 9 FROM dual", {{"1"}, {"2"}, {"9"}}},
    });
}

TEST_F(HierTest, OperatorsAndPseudoColumns)
{
    // ORDER SIBLINGS BY sal DESC puts JONES (2975) before BLAKE (2850) and ALLEN (1600) before
    // WARD (1250), while each child stays under its parent. Adding PRIOR deptno = deptno drops
    // JONES, of dept 20, and everyone under him from KING's dept-10 walk. The 'O' separator fails
    // with 30004 because it occurs in names such as JONES and SCOTT. LEVEL without CONNECT BY, and
    // LEVEL or CONNECT_BY_ROOT in the walk's own clauses, give 976.
    check({
        {"SELECT SYS_CONNECT_BY_PATH(ename, '/'), CONNECT_BY_ROOT ename, CONNECT_BY_ISLEAF FROM emp "
         "START WITH empno IN (7566, 7698) CONNECT BY PRIOR empno = mgr",
         {{"/JONES", "JONES", "0"},
          {"/JONES/SCOTT", "JONES", "0"},
          {"/JONES/SCOTT/ADAMS", "JONES", "1"},
          {"/BLAKE", "BLAKE", "0"},
          {"/BLAKE/WARD", "BLAKE", "1"},
          {"/BLAKE/ALLEN", "BLAKE", "1"}}},
        {"SELECT ename, PRIOR ename, LEVEL FROM emp START WITH ename = 'JONES' CONNECT BY PRIOR empno = mgr",
         {{"JONES", "<null>", "1"}, {"SCOTT", "JONES", "2"}, {"ADAMS", "SCOTT", "3"}}},
        {"SELECT SYS_CONNECT_BY_PATH(LEVEL, '.') FROM dual CONNECT BY LEVEL <= 3", {{".1"}, {".1.2"}, {".1.2.3"}}},
        {"SELECT LEVEL, ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr ORDER SIBLINGS BY ename",
         {{"1", "KING"}, {"2", "BLAKE"}, {"3", "ALLEN"}, {"3", "WARD"}, {"2", "JONES"}, {"3", "SCOTT"},
          {"4", "ADAMS"}}},
        {"SELECT ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr ORDER SIBLINGS BY sal DESC",
         {{"KING"}, {"JONES"}, {"SCOTT"}, {"ADAMS"}, {"BLAKE"}, {"ALLEN"}, {"WARD"}}},
        // Two conditions with PRIOR.
        {"SELECT ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr AND PRIOR deptno = deptno",
         {{"KING"}, {"BLAKE"}, {"WARD"}, {"ALLEN"}}},
        {"SELECT ename FROM emp WHERE CONNECT_BY_ROOT ename = 'BLAKE' START WITH mgr = 7839 "
         "CONNECT BY PRIOR empno = mgr",
         {{"BLAKE"}, {"WARD"}, {"ALLEN"}}},
        {"SELECT SYS_CONNECT_BY_PATH(ename, 'O') FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr", {},
         30004},
        {"SELECT LEVEL FROM emp", {}, 976},
        {"SELECT ename FROM emp START WITH LEVEL = 1 CONNECT BY PRIOR empno = mgr AND CONNECT_BY_ROOT ename = 'X'",
         {}, 976},
    });
}

TEST_F(HierTest, WhereFiltersAfterTheWalkAndAggregatesSeeTheWalk)
{
    // SUM(sal) over the walk is 5000+2975+3000+1100+2850+1250+1600 = 17775. Grouping by LEVEL
    // counts KING, then JONES and BLAKE, then SCOTT, WARD and ALLEN, then ADAMS. With ROWNUM <= 3
    // the first three walked rows, KING, JONES and SCOTT, are kept and only then sorted by name.
    check({
        // JONES is filtered out, his subordinates are still walked.
        {"SELECT ename FROM emp WHERE ename <> 'JONES' START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"KING"}, {"SCOTT"}, {"ADAMS"}, {"BLAKE"}, {"WARD"}, {"ALLEN"}}},
        {"SELECT ename FROM emp WHERE LEVEL = 3 START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"SCOTT"}, {"WARD"}, {"ALLEN"}}},
        {"SELECT MAX(LEVEL), COUNT(*), SUM(sal) FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"4", "7", "17775"}}},
        {"SELECT LEVEL, COUNT(*) FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr GROUP BY LEVEL "
         "ORDER BY LEVEL",
         {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "1"}}},
        // ROWNUM counts walked rows in the walk's order, before ORDER BY.
        {"SELECT ename FROM emp WHERE ROWNUM <= 3 START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"KING"}, {"JONES"}, {"SCOTT"}}},
        {"SELECT ename FROM emp WHERE ROWNUM <= 3 START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr "
         "ORDER BY ename",
         {{"JONES"}, {"KING"}, {"SCOTT"}}},
        {"SELECT ROWNUM, ename FROM emp WHERE deptno = 20 START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"1", "JONES"}, {"2", "SCOTT"}, {"3", "ADAMS"}}},
        {"SELECT ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr ORDER BY LEVEL DESC, ename",
         {{"ADAMS"}, {"ALLEN"}, {"SCOTT"}, {"WARD"}, {"BLAKE"}, {"JONES"}, {"KING"}}},
    });
}

TEST_F(HierTest, LoopsNeedNocycle)
{
    exec(*s_, "UPDATE emp SET mgr = 7876 WHERE empno = 7839"); // ADAMS manages KING
    // After the update, KING, JONES, SCOTT and ADAMS form a loop, and a plain walk from KING fails
    // with 1436. With NOCYCLE, a walk from JONES reaches KING and marks him with
    // CONNECT_BY_ISCYCLE 1, since his child JONES is already on the path; it then goes on through
    // BLAKE, WARD and ALLEN. CONNECT_BY_ISCYCLE without NOCYCLE is 30930.
    check({
        {"SELECT ename FROM emp START WITH empno = 7839 CONNECT BY PRIOR empno = mgr", {}, 1436},
        {"SELECT ename, CONNECT_BY_ISCYCLE, CONNECT_BY_ISLEAF FROM emp START WITH empno = 7566 "
         "CONNECT BY NOCYCLE PRIOR empno = mgr",
         {{"JONES", "0", "0"}, {"SCOTT", "0", "0"}, {"ADAMS", "0", "0"}, {"KING", "1", "0"}, {"BLAKE", "0", "0"},
          {"WARD", "0", "1"}, {"ALLEN", "0", "1"}}},
        {"SELECT ename, CONNECT_BY_ISCYCLE FROM emp START WITH empno = 7566 CONNECT BY PRIOR empno = mgr", {}, 30930},
        // A loop the walk never reaches is no error.
        {"SELECT ename FROM emp START WITH empno = 7698 CONNECT BY PRIOR empno = mgr",
         {{"BLAKE"}, {"WARD"}, {"ALLEN"}}},
    });
    // A row that is its own parent.
    exec(*s_, "UPDATE emp SET mgr = empno WHERE empno = 7521");
    // WARD is now his own child, so the plain walk loops at once, while NOCYCLE returns just WARD.
    EXPECT_EQ(errorOf(*s_, "SELECT ename FROM emp START WITH empno = 7521 CONNECT BY PRIOR empno = mgr"), 1436);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp START WITH empno = 7521 CONNECT BY NOCYCLE PRIOR empno = mgr"),
              (Rows{{"1"}}));
    // A generator whose condition never ends stops with Oracle's error.
    EXPECT_EQ(errorOf(*s_, "SELECT COUNT(*) FROM dual CONNECT BY 1 = 1"), 30009);
    // Discards both updates, returning emp to the committed seed.
    s_->rollback();
}

// The walk's operators appear with the releases that brought them.
class HierReleaseTest : public ReleaseTest {};

// Each gated statement must succeed when the profile's version is at least since, and fail with
// before otherwise. The plain walk at the end must count seven rows on every listed release.
TEST_P(HierReleaseTest, OperatorsFollowTheRelease)
{
    auto s = scott();
    seedTree(*s);
    const int v = vnsim::profileFor(GetParam()).version();
    struct Gate {
        const char *sql;
        int since; // first release with it
        int before; // the error below it
    };
    for (const Gate &g : std::vector<Gate>{
             {"SELECT SYS_CONNECT_BY_PATH(ename, '/') FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
              90000, 904},
             {"SELECT ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr ORDER SIBLINGS BY ename",
              90000, 924},
             {"SELECT CONNECT_BY_ISLEAF FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr", 100000, 904},
             {"SELECT CONNECT_BY_ROOT ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr", 100000,
              904},
             {"SELECT ename FROM emp START WITH mgr IS NULL CONNECT BY NOCYCLE PRIOR empno = mgr", 100000, 904},
         }) {
        SCOPED_TRACE(g.sql);
        std::string msg;
        EXPECT_EQ(errorOf(*s, g.sql, &msg), v >= g.since ? 0 : g.before) << msg;
    }
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr"),
              (Rows{{"7"}}));
}

// Runs the release test once per listed profile, each named by releaseTestName.
INSTANTIATE_TEST_SUITE_P(Releases, HierReleaseTest, ::testing::Values("8.1.7", "9.2.0.1", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);
