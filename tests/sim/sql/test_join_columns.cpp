// Joins by USING and NATURAL: a name alone stands for the join's column
// (the left side's, the right side's for a RIGHT join, either for a FULL
// one), and * gives the join's columns once, first, then the other columns
// of each side in turn.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class JoinColumnsTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE d (deptno NUMBER, dname VARCHAR2(10))");
        exec(*s_, "CREATE TABLE e (empno NUMBER, ename VARCHAR2(10), deptno NUMBER)");
        exec(*s_, "CREATE TABLE l (deptno NUMBER, dname VARCHAR2(10), city VARCHAR2(10))");
        for (const char *row : {"INSERT INTO d VALUES (10, 'ACC')", "INSERT INTO d VALUES (40, 'OPS')",
                                "INSERT INTO e VALUES (1, 'KING', 10)", "INSERT INTO e VALUES (2, 'NONE', NULL)",
                                "INSERT INTO e VALUES (3, 'LOST', 50)", "INSERT INTO l VALUES (10, 'ACC', 'NY')",
                                "INSERT INTO l VALUES (10, 'OTHER', 'LA')"})
            exec(*s_, row);
    }
    std::unique_ptr<vnsim::Session> s_;
};

const struct {
    const char *sql;
    Rows rows;
} kJoins[] = {
    {"SELECT deptno, ename, dname FROM e JOIN d USING (deptno)", {{"10", "KING", "ACC"}}},
    {"SELECT deptno, ename, dname FROM e NATURAL JOIN d", {{"10", "KING", "ACC"}}},
    {"SELECT * FROM e NATURAL JOIN d", {{"10", "1", "KING", "ACC"}}},
    {"SELECT * FROM d JOIN e USING (deptno)", {{"10", "ACC", "1", "KING"}}},
    // The name alone is the left side's, which a LEFT join always has.
    {"SELECT deptno, ename, dname FROM e LEFT JOIN d USING (deptno) ORDER BY empno",
     {{"10", "KING", "ACC"}, {"<null>", "NONE", "<null>"}, {"50", "LOST", "<null>"}}},
    // The right side's for a RIGHT join, either side's for a FULL one.
    {"SELECT deptno, ename FROM e RIGHT JOIN d USING (deptno) ORDER BY deptno", {{"10", "KING"}, {"40", "<null>"}}},
    {"SELECT deptno, ename, dname FROM e FULL JOIN d USING (deptno) ORDER BY deptno, empno",
     {{"10", "KING", "ACC"}, {"40", "<null>", "OPS"}, {"50", "LOST", "<null>"}, {"<null>", "NONE", "<null>"}}},
    {"SELECT * FROM e NATURAL FULL OUTER JOIN d WHERE ename IS NULL", {{"40", "<null>", "<null>", "OPS"}}},
    {"SELECT COUNT(*) FROM e NATURAL LEFT OUTER JOIN d", {{"3"}}},
    // NATURAL joins on every common name: both here.
    {"SELECT deptno, dname, city FROM d NATURAL JOIN l", {{"10", "ACC", "NY"}}},
    {"SELECT * FROM d NATURAL JOIN l", {{"10", "ACC", "NY"}}},
    // A chain: the second join's column is the one the first left reachable.
    {"SELECT * FROM e JOIN d USING (deptno) JOIN l USING (deptno, dname)", {{"10", "ACC", "1", "KING", "NY"}}},
    // Qualified names and the other columns keep working.
    {"SELECT x.ename, y.dname FROM e x JOIN d y USING (deptno)", {{"KING", "ACC"}}},
    // A column of the same name that the join was not made on keeps its qualifier.
    {"SELECT d.dname, l.dname FROM d JOIN l USING (deptno) ORDER BY 2", {{"ACC", "ACC"}, {"ACC", "OTHER"}}},
    // A qualifier names the table's own column in a subquery of its own.
    {"SELECT deptno FROM e JOIN d USING (deptno) WHERE deptno IN (SELECT d.deptno FROM d)", {{"10"}}},
    // No column in common: every pair of rows.
    {"SELECT COUNT(*) FROM e NATURAL JOIN (SELECT 1 AS one FROM dual)", {{"3"}}},
};

TEST_F(JoinColumnsTest, UsingAndNaturalJoinsTheirColumnsOnce)
{
    for (const auto &c : kJoins) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query(*s_, c.sql), c.rows);
    }
}

TEST_F(JoinColumnsTest, RefusedJoins)
{
    const struct {
        const char *sql;
        int error;
    } refused[] = {
        {"SELECT * FROM e JOIN d USING (nosuch)", 904},
        {"SELECT * FROM e JOIN d USING (ename)", 904},
        {"SELECT * FROM e NATURAL JOIN d ON e.deptno = d.deptno", 933},
        {"SELECT * FROM e NATURAL CROSS JOIN d", 905},
        // Without USING the shared name is ambiguous.
        {"SELECT deptno FROM e JOIN d ON e.deptno = d.deptno", 918},
        // The join's column belongs to neither side: no qualifier names it,
        // wherever it stands.
        {"SELECT e.deptno FROM e JOIN d USING (deptno)", 25154},
        {"SELECT y.deptno FROM e x JOIN d y USING (deptno)", 25154},
        {"SELECT ename FROM e LEFT JOIN d USING (deptno) WHERE d.deptno IS NULL", 25154},
        {"SELECT ename FROM e JOIN d USING (deptno) ORDER BY e.deptno", 25154},
        {"SELECT COUNT(*) FROM e JOIN d USING (deptno) JOIN l ON l.deptno = d.deptno", 25154},
        {"SELECT ename FROM e JOIN d USING (deptno) WHERE EXISTS (SELECT 1 FROM l WHERE l.deptno = e.deptno)", 25154},
        {"SELECT e.deptno FROM e NATURAL JOIN d", 25155},
        {"SELECT city FROM d NATURAL JOIN l WHERE l.dname = 'ACC'", 25155},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.sql);
        std::string message;
        EXPECT_EQ(errorOf(*s_, r.sql, &message), r.error) << message;
    }
}

} // namespace
