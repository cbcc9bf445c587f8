// NTILE, PERCENT_RANK and CUME_DIST over windows, and the aggregates of the
// rows that rank first or last (KEEP (DENSE_RANK FIRST|LAST ORDER BY ...)),
// for a group and over a partition, through a session on a small EMP.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DistributionFunctions : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10), job VARCHAR2(9), "
                  "hiredate DATE, sal NUMBER(7,2), comm NUMBER(7,2), deptno NUMBER(2))");
        for (const char *e : {"7369, 'SMITH', 'CLERK', DATE '1980-12-17', 800, NULL, 20",
                              "7499, 'ALLEN', 'SALESMAN', DATE '1981-02-20', 1600, 300, 30",
                              "7521, 'WARD', 'SALESMAN', DATE '1981-02-22', 1250, 500, 30",
                              "7566, 'JONES', 'MANAGER', DATE '1981-04-02', 2975, NULL, 20",
                              "7654, 'MARTIN', 'SALESMAN', DATE '1981-09-28', 1250, 1400, 30",
                              "7698, 'BLAKE', 'MANAGER', DATE '1981-05-01', 2850, NULL, 30",
                              "7782, 'CLARK', 'MANAGER', DATE '1981-06-09', 2450, NULL, 10",
                              "7788, 'SCOTT', 'ANALYST', DATE '1987-04-19', 3000, NULL, 20",
                              "7839, 'KING', 'PRESIDENT', DATE '1981-11-17', 5000, NULL, 10",
                              "7844, 'TURNER', 'SALESMAN', DATE '1981-09-08', 1500, 0, 30",
                              "7876, 'ADAMS', 'CLERK', DATE '1987-05-23', 1100, NULL, 20",
                              "7900, 'JAMES', 'CLERK', DATE '1981-12-03', 950, NULL, 30",
                              "7902, 'FORD', 'ANALYST', DATE '1981-12-03', 3000, NULL, 20",
                              "7934, 'MILLER', 'CLERK', DATE '1982-01-23', 1300, NULL, 10"})
            exec(*s_, std::string("INSERT INTO emp VALUES (") + e + ")");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(DistributionFunctions, BucketsAndRelativeRanks)
{
    // Department 30: 950, 1250, 1250, 1500, 1600, 2850. Ties share a rank
    // and a cumulative share; six rows in four buckets fill the first two
    // with one more.
    EXPECT_EQ(query(*s_, "SELECT ename, NTILE(4) OVER (ORDER BY sal DESC, empno), "
                         "PERCENT_RANK() OVER (ORDER BY sal), CUME_DIST() OVER (ORDER BY sal), "
                         "CUME_DIST() OVER (ORDER BY sal DESC) FROM emp WHERE deptno = 30 ORDER BY sal, empno"),
              Rows({{"JAMES", "4", "0", ".1666666666666666666666666666666666666667", "1"},
                    {"WARD", "2", ".2", ".5", ".8333333333333333333333333333333333333333"},
                    {"MARTIN", "3", ".2", ".5", ".8333333333333333333333333333333333333333"},
                    {"TURNER", "2", ".6", ".6666666666666666666666666666666666666667", ".5"},
                    {"ALLEN", "1", ".8", ".8333333333333333333333333333333333333333", ".3333333333333333333333333333333333333333"},
                    {"BLAKE", "1", "1", "1", ".1666666666666666666666666666666666666667"}}));
    // Per partition; a partition of one row ranks 0; more buckets than rows
    // leave the last empty; a fraction of a bucket count is cut.
    EXPECT_EQ(query(*s_, "SELECT ename, PERCENT_RANK() OVER (PARTITION BY deptno ORDER BY sal), "
                         "CUME_DIST() OVER (PARTITION BY deptno ORDER BY sal), NTILE(5) OVER (PARTITION BY deptno "
                         "ORDER BY sal), NTILE(2.9) OVER (PARTITION BY deptno ORDER BY sal), "
                         "PERCENT_RANK() OVER (PARTITION BY empno ORDER BY sal) "
                         "FROM emp WHERE deptno = 10 ORDER BY sal"),
              Rows({{"MILLER", "0", ".3333333333333333333333333333333333333333", "1", "1", "0"},
                    {"CLARK", ".5", ".6666666666666666666666666666666666666667", "2", "1", "0"},
                    {"KING", "1", "1", "3", "2", "0"}}));
    EXPECT_EQ(query(*s_, "SELECT NTILE(NULL) OVER (ORDER BY empno) FROM emp WHERE empno = 7369"), Rows({{"<null>"}}));
}

TEST_F(DistributionFunctions, WrongFormsFail)
{
    const std::pair<const char *, int> cases[] = {
        {"SELECT NTILE(0) OVER (ORDER BY empno) FROM emp", 1428},
        {"SELECT NTILE(-2) OVER (ORDER BY empno) FROM emp", 1428},
        {"SELECT CUME_DIST() OVER (PARTITION BY deptno) FROM emp", 30485},
        {"SELECT NTILE(2) OVER () FROM emp", 30485},
        {"SELECT PERCENT_RANK() FROM emp", 936},
        {"SELECT MIN(sal) KEEP (DENSE_RANK FIRST ORDER BY hiredate) OVER (ORDER BY empno) FROM emp", 30487},
        {"SELECT MIN(sal) KEEP (FIRST ORDER BY hiredate) FROM emp", 905},
    };
    for (const auto &[sql, code] : cases) {
        std::string message;
        EXPECT_EQ(errorOf(*s_, sql, &message), code) << sql << ": " << message;
    }
}

TEST_F(DistributionFunctions, AggregatesOfTheFirstAndLastRows)
{
    // The first hired of each department, the last, the ties of a job
    // (ANALYST in 20: two rows) and NULLs placed first.
    EXPECT_EQ(query(*s_, "SELECT deptno, MIN(sal) KEEP (DENSE_RANK FIRST ORDER BY hiredate), "
                         "MAX(sal) KEEP (DENSE_RANK LAST ORDER BY hiredate), "
                         "SUM(sal) KEEP (DENSE_RANK FIRST ORDER BY job), "
                         "AVG(sal) KEEP (DENSE_RANK LAST ORDER BY job), "
                         "COUNT(*) KEEP (DENSE_RANK FIRST ORDER BY comm NULLS FIRST), "
                         "COUNT(comm) KEEP (DENSE_RANK LAST ORDER BY comm DESC, empno) "
                         "FROM emp GROUP BY deptno ORDER BY deptno"),
              Rows({{"10", "2450", "1300", "1300", "5000", "3", "0"},
                    {"20", "800", "1100", "6000", "2975", "5", "0"},
                    {"30", "1600", "950", "950", "1400", "2", "1"}}));
    // Rows tied on the key (SCOTT and ADAMS, hired in 1987) are kept together.
    EXPECT_EQ(query(*s_, "SELECT MAX(ename) KEEP (DENSE_RANK LAST ORDER BY hiredate), "
                         "MIN(ename) KEEP (DENSE_RANK LAST ORDER BY TO_CHAR(hiredate, 'YYYY')), "
                         "COUNT(*) KEEP (DENSE_RANK FIRST ORDER BY TO_CHAR(hiredate, 'YYYY') DESC) "
                         "FROM emp WHERE deptno IN (20, 30)"),
              Rows({{"ADAMS", "ADAMS", "2"}}));
    // No rows: NULL, and a count of 0.
    EXPECT_EQ(query(*s_, "SELECT MIN(sal) KEEP (DENSE_RANK FIRST ORDER BY hiredate), "
                         "COUNT(*) KEEP (DENSE_RANK FIRST ORDER BY hiredate) FROM emp WHERE 1 = 0"),
              Rows({{"<null>", "0"}}));
    // Over a partition.
    EXPECT_EQ(query(*s_, "SELECT ename, MIN(sal) KEEP (DENSE_RANK FIRST ORDER BY hiredate) OVER (PARTITION BY deptno), "
                         "MAX(ename) KEEP (DENSE_RANK LAST ORDER BY sal, empno DESC) OVER () "
                         "FROM emp WHERE deptno = 10 ORDER BY empno"),
              Rows({{"CLARK", "2450", "KING"}, {"KING", "2450", "KING"}, {"MILLER", "2450", "KING"}}));
}

TEST_F(DistributionFunctions, DistinctValuesOverAPartition)
{
    // Department 30's commissions: 300, 500, 1400, 0 and two NULLs, which
    // are not values; department 10 has none at all.
    EXPECT_EQ(query(*s_, "SELECT deptno, COUNT(DISTINCT job) OVER (PARTITION BY deptno), "
                         "COUNT(DISTINCT comm) OVER (PARTITION BY deptno), COUNT(DISTINCT comm) OVER (), "
                         "MAX(DISTINCT sal) OVER (PARTITION BY deptno) "
                         "FROM emp WHERE empno IN (7782, 7499, 7698, 7369) ORDER BY empno"),
              Rows({{"20", "1", "0", "1", "800"},
                    {"30", "2", "1", "1", "2850"},
                    {"30", "2", "1", "1", "2850"},
                    {"10", "1", "0", "1", "2450"}}));
    EXPECT_EQ(query(*s_, "SELECT DISTINCT deptno, COUNT(DISTINCT comm) OVER (PARTITION BY deptno), "
                         "COUNT(DISTINCT job) OVER () FROM emp ORDER BY deptno"),
              Rows({{"10", "0", "5"}, {"20", "0", "5"}, {"30", "4", "5"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s_, "SELECT COUNT(DISTINCT job) OVER (PARTITION BY deptno ORDER BY sal) FROM emp", &message),
              30487)
        << message;
}

TEST_F(DistributionFunctions, PercentilesAndMedian)
{
    // All salaries: 800 950 1100 1250 1250 1300 1500 1600 2450 2850 2975
    // 3000 3000 5000. The continuous form interpolates between the rows at
    // 1 + p (n - 1); the discrete one takes the first row whose cumulative
    // share reaches p.
    EXPECT_EQ(query(*s_, "SELECT MEDIAN(sal), PERCENTILE_CONT(0.5) WITHIN GROUP (ORDER BY sal), "
                         "PERCENTILE_DISC(0.5) WITHIN GROUP (ORDER BY sal), "
                         "PERCENTILE_CONT(0.25) WITHIN GROUP (ORDER BY sal DESC), "
                         "PERCENTILE_DISC(0) WITHIN GROUP (ORDER BY sal), PERCENTILE_DISC(1) WITHIN GROUP (ORDER BY sal), "
                         "MEDIAN(comm) FROM emp"),
              Rows({{"1550", "1550", "1500", "2943.75", "800", "5000", "400"}}));
    EXPECT_EQ(query(*s_, "SELECT deptno, MEDIAN(sal), PERCENTILE_CONT(0.3) WITHIN GROUP (ORDER BY sal), "
                         "PERCENTILE_DISC(0.3) WITHIN GROUP (ORDER BY ename DESC) FROM emp GROUP BY deptno "
                         "ORDER BY deptno"),
              Rows({{"10", "2450", "1990", "MILLER"}, {"20", "2975", "1475", "SCOTT"}, {"30", "1375", "1250", "TURNER"}}));
    EXPECT_EQ(query(*s_, "SELECT ename, MEDIAN(sal) OVER (PARTITION BY deptno), "
                         "PERCENTILE_DISC(0.9) WITHIN GROUP (ORDER BY sal) OVER (PARTITION BY deptno) "
                         "FROM emp WHERE deptno = 10 ORDER BY ename"),
              Rows({{"CLARK", "2450", "5000"}, {"KING", "2450", "5000"}, {"MILLER", "2450", "5000"}}));
    EXPECT_EQ(query(*s_, "SELECT MEDIAN(sal), PERCENTILE_DISC(0.5) WITHIN GROUP (ORDER BY sal) FROM emp WHERE 1 = 0"),
              Rows({{"<null>", "<null>"}}));
    const std::pair<const char *, int> errors[] = {
        {"SELECT PERCENTILE_CONT(1.5) WITHIN GROUP (ORDER BY sal) FROM emp", 30493},
        {"SELECT PERCENTILE_DISC(-0.1) WITHIN GROUP (ORDER BY sal) FROM emp", 30493},
        {"SELECT MEDIAN(sal) OVER (ORDER BY sal) FROM emp", 30487},
    };
    for (const auto &[sql, code] : errors) {
        std::string message;
        EXPECT_EQ(errorOf(*s_, sql, &message), code) << sql << ": " << message;
    }
}

TEST_F(DistributionFunctions, RatioToReport)
{
    // Of the four rows, the commissions add up to 1700, the salaries to
    // 7200; a NULL has no share, and
    // a partition whose values add up to zero gives none either.
    EXPECT_EQ(query(*s_, "SELECT ename, RATIO_TO_REPORT(comm) OVER (PARTITION BY deptno), "
                         "RATIO_TO_REPORT(sal) OVER (), RATIO_TO_REPORT(sal - sal) OVER () FROM emp "
                         "WHERE empno IN (7499, 7654, 7698, 7844) ORDER BY empno"),
              Rows({{"ALLEN", ".1764705882352941176470588235294117647059", ".2222222222222222222222222222222222222222",
                     "<null>"},
                    {"MARTIN", ".8235294117647058823529411764705882352941", ".1736111111111111111111111111111111111111",
                     "<null>"},
                    {"BLAKE", "<null>", ".3958333333333333333333333333333333333333", "<null>"},
                    {"TURNER", "0", ".2083333333333333333333333333333333333333", "<null>"}}));
    EXPECT_EQ(query(*s_, "SELECT deptno, RATIO_TO_REPORT(SUM(sal)) OVER () FROM emp GROUP BY deptno ORDER BY deptno"),
              Rows({{"10", ".3014642549526270456503014642549526270457"},
                    {"20", ".3746770025839793281653746770025839793282"},
                    {"30", ".3238587424633936261843238587424633936262"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s_, "SELECT RATIO_TO_REPORT(sal) OVER (ORDER BY sal) FROM emp", &message), 30487) << message;
}

TEST_F(DistributionFunctions, RankOfAHypotheticalRow)
{
    // Where a salary of 1500 would stand among the fourteen: six below it,
    // one its peer; ties ahead count once for DENSE_RANK.
    EXPECT_EQ(query(*s_, "SELECT RANK(1500) WITHIN GROUP (ORDER BY sal), DENSE_RANK(1250) WITHIN GROUP (ORDER BY sal), "
                         "PERCENT_RANK(1500) WITHIN GROUP (ORDER BY sal), CUME_DIST(1500) WITHIN GROUP (ORDER BY sal), "
                         "RANK(3000) WITHIN GROUP (ORDER BY sal DESC), "
                         "DENSE_RANK(3000, 'FORD') WITHIN GROUP (ORDER BY sal DESC, ename) FROM emp"),
              Rows({{"7", "4", ".4285714285714285714285714285714285714286", ".5333333333333333333333333333333333333333",
                     "2", "2"}}));
    // Per group, a NULL placed as the order places it; an empty group.
    EXPECT_EQ(query(*s_, "SELECT deptno, RANK(2000) WITHIN GROUP (ORDER BY sal), "
                         "CUME_DIST(NULL) WITHIN GROUP (ORDER BY comm NULLS FIRST) FROM emp GROUP BY deptno "
                         "ORDER BY deptno"),
              Rows({{"10", "2", "1"}, {"20", "3", "1"}, {"30", "6", ".4285714285714285714285714285714285714286"}}));
    EXPECT_EQ(query(*s_, "SELECT RANK(1) WITHIN GROUP (ORDER BY sal), PERCENT_RANK(1) WITHIN GROUP (ORDER BY sal), "
                         "CUME_DIST(1) WITHIN GROUP (ORDER BY sal) FROM emp WHERE 1 = 0"),
              Rows({{"1", "0", "1"}}));
    std::string message;
    EXPECT_EQ(errorOf(*s_, "SELECT RANK(1, 2) WITHIN GROUP (ORDER BY sal) FROM emp", &message), 909) << message;
}

TEST_F(DistributionFunctions, AnalyticArgumentsOfAGroupedQueryAreGroupingExpressions)
{
    // Over the groups an analytic function reads the groups' values: a
    // column that is not one of them is refused, as in the select list.
    const std::pair<const char *, int> cases[] = {
        {"SELECT SUM(sal), SUM(comm) OVER () FROM emp", 937},
        {"SELECT deptno, STDDEV(sal) OVER (PARTITION BY deptno) FROM emp GROUP BY deptno", 979},
        {"SELECT deptno, MIN(sal) KEEP (DENSE_RANK FIRST ORDER BY hiredate) OVER (PARTITION BY deptno) FROM emp "
         "GROUP BY deptno",
         979},
        {"SELECT deptno, SUM(SUM(sal)) OVER (), SUM(deptno) OVER () FROM emp GROUP BY deptno", 0},
        {"SELECT SUM(sal) OVER (), COUNT(*) OVER (PARTITION BY deptno) FROM emp", 0},
    };
    for (const auto &[sql, code] : cases) {
        std::string message;
        EXPECT_EQ(errorOf(*s_, sql, &message), code) << sql << ": " << message;
    }
    EXPECT_EQ(query(*s_, "SELECT deptno, SUM(SUM(sal)) OVER (), RATIO_TO_REPORT(SUM(sal)) OVER () FROM emp "
                         "WHERE deptno <> 20 GROUP BY deptno ORDER BY deptno"),
              Rows({{"10", "18150", ".482093663911845730027548209366391184573"},
                    {"30", "18150", ".517906336088154269972451790633608815427"}}));
}

} // namespace
