// An aggregate over aggregates: the inner ones give a value per group, the
// outer one runs over the groups and gives one row; and the errors of
// nesting without groups, too deep, or beside per-group values.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class NestedAggregatesTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE emp (empno NUMBER, job VARCHAR2(9), sal NUMBER, deptno NUMBER)");
        // Sums 300 / 1000 / 500; averages 150 / 500 / 500; counts 2 / 2 / 2
        // but for department 40's one row.
        for (const char *row : {"1, 'CLERK', 100, 10", "2, 'MGR', 200, 10", "3, 'CLERK', 400, 20",
                                "4, 'MGR', 600, 20", "5, 'CLERK', 500, 30", "6, 'CLERK', NULL, 30",
                                "7, 'BOSS', 50, 40"})
            exec(*s_, std::string("INSERT INTO emp VALUES (") + row + ")");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(NestedAggregatesTest, OuterAggregateRunsOverTheGroups)
{
    const struct {
        const char *sql;
        Rows rows;
    } cases[] = {
        {"SELECT MAX(AVG(sal)) FROM emp GROUP BY deptno", {{"500"}}},
        {"SELECT MIN(SUM(sal)), MAX(SUM(sal)), AVG(SUM(sal)) FROM emp GROUP BY deptno", {{"50", "1000", "462.5"}}},
        // COUNT counts the groups; a NULL per-group value is not counted.
        {"SELECT COUNT(MAX(sal)), SUM(COUNT(*)), SUM(COUNT(sal)) FROM emp GROUP BY deptno", {{"4", "7", "6"}}},
        {"SELECT COUNT(DISTINCT MAX(deptno)) FROM emp GROUP BY job", {{"3"}}},
        // The outer argument may mix the inner aggregate with grouping columns.
        {"SELECT MAX(AVG(sal) + deptno) FROM emp GROUP BY deptno", {{"530"}}},
        // WHERE and HAVING choose the rows and groups the outer aggregate sees.
        {"SELECT SUM(MAX(sal)) FROM emp WHERE job = 'CLERK' GROUP BY deptno HAVING COUNT(*) = 1", {{"500"}}},
        // Constants may stand beside; no group leaves one row of NULLs.
        {"SELECT 'x', MAX(AVG(sal)) FROM emp WHERE deptno > 99 GROUP BY deptno", {{"x", "<null>"}}},
        {"SELECT MAX(SUM(sal)) m FROM emp GROUP BY deptno, job ORDER BY m", {{"600"}}},
        // In a subquery, as a report asks for the busiest department.
        {"SELECT DISTINCT deptno FROM emp WHERE deptno IN (SELECT deptno FROM emp GROUP BY deptno "
         "HAVING SUM(sal) = (SELECT MAX(SUM(sal)) FROM emp GROUP BY deptno))",
         {{"20"}}},
        // An analytic function over an aggregate keeps one row per group.
        {"SELECT deptno, MAX(SUM(sal)) OVER () FROM emp GROUP BY deptno ORDER BY deptno",
         {{"10", "1000"}, {"20", "1000"}, {"30", "1000"}, {"40", "1000"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(query(*s_, c.sql), c.rows) << c.sql;
}

TEST_F(NestedAggregatesTest, MisplacedNestingIsRefused)
{
    const struct {
        const char *sql;
        int code;
    } cases[] = {
        {"SELECT MAX(AVG(sal)) FROM emp", 978},
        {"SELECT MAX(MIN(AVG(sal))) FROM emp GROUP BY deptno", 935},
        {"SELECT AVG(MAX(sal)) FROM emp GROUP BY deptno HAVING AVG(MAX(sal)) > 3", 935},
        // One row comes out: a per-group value cannot stand beside.
        {"SELECT deptno, MAX(AVG(sal)) FROM emp GROUP BY deptno", 937},
        {"SELECT COUNT(*), MAX(AVG(sal)) FROM emp GROUP BY deptno", 937},
        {"SELECT MAX(AVG(sal) + empno) FROM emp GROUP BY deptno", 979},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(*s_, c.sql), c.code) << c.sql;
    std::string message;
    errorOf(*s_, "SELECT SUM(COUNT(*)) FROM emp", &message);
    EXPECT_EQ(message, "ORA-00978: nested group function without GROUP BY");
}

} // namespace
