// DML through a view over one table: INSERT, UPDATE and DELETE reach the
// table's rows the view shows, a renamed column is its table column, an
// expression column cannot be written (ORA-01733), WITH CHECK OPTION keeps
// new rows inside the view (ORA-01402), and views Oracle will not change
// through (DISTINCT, grouping, aggregates, set operators) answer ORA-01732.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class ViewDmlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE emp (empno NUMBER PRIMARY KEY, ename VARCHAR2(10), sal NUMBER, deptno NUMBER)");
        exec(*s_, "INSERT INTO emp VALUES (1, 'KING', 5000, 10)");
        exec(*s_, "INSERT INTO emp VALUES (2, 'WARD', 1250, 30)");
        exec(*s_, "CREATE VIEW emp10 AS SELECT empno, ename name, sal * 12 annual, deptno FROM emp e WHERE "
                  "e.deptno = 10");
        exec(*s_, "CREATE VIEW emp_all AS SELECT * FROM emp");
        exec(*s_, "CREATE VIEW emp30 (no, nm, dept) AS SELECT empno, ename, deptno FROM emp WHERE deptno = 30 "
                  "WITH CHECK OPTION");
    }
    Rows emp() { return query(*s_, "SELECT empno, ename, sal, deptno FROM emp ORDER BY empno"); }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(ViewDmlTest, InsertUpdateAndDeleteReachTheTable)
{
    struct Step {
        const char *dml;
        uint64_t rows;
    };
    const Step steps[] = {
        {"INSERT INTO emp10 (empno, name, deptno) VALUES (3, 'CLARK', 10)", 1},
        {"INSERT INTO emp_all VALUES (4, 'SCOTT', 3000, 20)", 1},
        // Only the view's rows: WARD (dept 30) is not in EMP10.
        {"UPDATE emp10 SET name = LOWER(name) WHERE annual > 1000", 1},
        {"UPDATE emp10 v SET v.deptno = 40 WHERE v.name = 'CLARK'", 1},
        {"DELETE FROM emp10 WHERE name = 'WARD'", 0},
        {"INSERT INTO emp_all (empno, ename) SELECT empno + 10, name FROM emp10", 1},
        {"DELETE emp_all WHERE empno = 11", 1},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.dml);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, st.dml, &msg), 0) << msg;
    }
    EXPECT_EQ(emp(), (Rows{{"1", "king", "5000", "10"},
                           {"2", "WARD", "1250", "30"},
                           {"3", "CLARK", "<null>", "40"},
                           {"4", "SCOTT", "3000", "20"}}));
    EXPECT_EQ(exec(*s_, "DELETE FROM emp10"), 1u);
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM emp"), (Rows{{"3"}}));
}

TEST_F(ViewDmlTest, ReturningAndBindsGoThrough)
{
    vnsim::Value no = num("7"), name = txt("ADAMS"), got;
    auto st = s_->prepare("INSERT INTO emp10 (empno, name, deptno) VALUES (:1, :2, 10) RETURNING name INTO :3");
    st->execute({&no, &name, &got});
    EXPECT_EQ(show(got), "ADAMS");
    vnsim::Value key = num("1"), annual;
    auto up = s_->prepare("UPDATE emp10 SET name = 'X' WHERE empno = :k RETURNING annual INTO :a");
    up->execute({&key, &annual});
    EXPECT_EQ(show(annual), "60000");
}

TEST_F(ViewDmlTest, WhatTheViewCannotTake)
{
    exec(*s_, "CREATE VIEW depts AS SELECT DISTINCT deptno FROM emp");
    exec(*s_, "CREATE VIEW totals AS SELECT deptno, SUM(sal) total FROM emp GROUP BY deptno");
    exec(*s_, "CREATE VIEW both_ AS SELECT empno FROM emp UNION SELECT 99 FROM dual");
    exec(*s_, "CREATE VIEW ro AS SELECT * FROM emp WITH READ ONLY");
    struct Case {
        const char *dml;
        int error;
    };
    const Case cases[] = {
        {"INSERT INTO emp10 (empno, annual) VALUES (5, 100)", 1733},
        {"UPDATE emp10 SET annual = 0", 1733},
        {"INSERT INTO emp10 VALUES (5, 'X', 100, 10)", 1733},
        {"INSERT INTO emp10 (empno, nosuch) VALUES (5, 1)", 904},
        {"INSERT INTO depts VALUES (50)", 1732},
        {"UPDATE totals SET total = 0", 1732},
        {"DELETE FROM both_", 1732},
        {"DELETE FROM ro", 1752},
        {"INSERT INTO ro VALUES (9, 'A', 1, 1)", 1733},
        // CHECK OPTION: the new row must be one the view shows.
        {"INSERT INTO emp30 VALUES (6, 'BLAKE', 20)", 1402},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dml);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, c.dml, &msg), c.error) << msg;
    }
    EXPECT_EQ(exec(*s_, "INSERT INTO emp30 VALUES (6, 'BLAKE', 30)"), 1u);
    EXPECT_EQ(query(*s_, "SELECT nm FROM emp30 ORDER BY no"), (Rows{{"WARD"}, {"BLAKE"}}));
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM emp"), (Rows{{"3"}}));
}

// A user with grants on the view alone changes the table through it.
TEST_F(ViewDmlTest, TheViewsGrantIsEnough)
{
    inst_->exec("SYS", "CREATE USER clerk IDENTIFIED BY p");
    inst_->exec("SYS", "GRANT CREATE SESSION TO clerk");
    exec(*s_, "GRANT SELECT, INSERT, UPDATE ON emp10 TO clerk");
    auto clerk = vnsim::Session::logon(inst_, "clerk", "p");
    EXPECT_EQ(query(*clerk, "SELECT name FROM scott.emp10"), (Rows{{"KING"}}));
    EXPECT_EQ(exec(*clerk, "INSERT INTO scott.emp10 (empno, name, deptno) VALUES (8, 'FORD', 10)"), 1u);
    EXPECT_EQ(exec(*clerk, "UPDATE scott.emp10 SET name = 'F' WHERE empno = 8"), 1u);
    EXPECT_EQ(errorOf(*clerk, "DELETE FROM scott.emp10"), 1031);
    EXPECT_EQ(errorOf(*clerk, "INSERT INTO scott.emp VALUES (9, 'X', 1, 10)"), 942);
    exec(*clerk, "COMMIT");
    EXPECT_EQ(query(*s_, "SELECT ename FROM emp WHERE empno = 8"), (Rows{{"F"}}));
}

} // namespace
