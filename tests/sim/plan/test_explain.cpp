// EXPLAIN PLAN: the plan table per release, the plan's shape following the
// statement and the catalogue, and costs that answer to indexes and
// statistics.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// The steps as the classic plan report walks them.
const char *kPlanRows = "SELECT LPAD(' ', LEVEL - 1) || operation || NVL2(options, ' ' || options, '') || "
                        "NVL2(object_name, ' ' || object_name, '') FROM plan_table START WITH id = 0 "
                        "CONNECT BY PRIOR id = parent_id ORDER SIBLINGS BY position";

class ExplainTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        for (const char *sql : {
                 "CREATE TABLE dept (deptno NUMBER(4) CONSTRAINT dept_pk PRIMARY KEY, dname VARCHAR2(14))",
                 "CREATE TABLE emp (empno NUMBER(4) CONSTRAINT emp_pk PRIMARY KEY, ename VARCHAR2(10), "
                 "mgr NUMBER(4), sal NUMBER(7,2), deptno NUMBER(4) REFERENCES dept)",
                 "INSERT INTO dept SELECT LEVEL * 10, 'D' || LEVEL FROM dual CONNECT BY LEVEL <= 40",
                 "INSERT INTO emp SELECT LEVEL, 'E' || LEVEL, NULLIF(MOD(LEVEL, 50), 0), 1000 + MOD(LEVEL, 97) * 10, "
                 "MOD(LEVEL, 40) * 10 + 10 FROM dual CONNECT BY LEVEL <= 5000",
                 "COMMIT"})
            exec(*s_, sql);
    }
    Rows plan(const std::string &stmt)
    {
        exec(*s_, "DELETE FROM plan_table");
        exec(*s_, "EXPLAIN PLAN FOR " + stmt);
        return query(*s_, kPlanRows);
    }
    int64_t cost(const std::string &stmt)
    {
        exec(*s_, "DELETE FROM plan_table");
        exec(*s_, "EXPLAIN PLAN FOR " + stmt);
        return std::stoll(query(*s_, "SELECT cost FROM plan_table WHERE id = 0")[0][0]);
    }
    std::unique_ptr<vnsim::Session> s_;
};

struct Shape {
    const char *sql;
    Rows steps;
};

// The steps of each statement's plan: access paths chosen by the indexes
// there are, a join, sorts, ROWNUM, the walk, and the DML statements.
TEST_F(ExplainTest, PlanShapesFollowTheStatementAndTheIndexes)
{
    const std::vector<Shape> shapes = {
        {"SELECT * FROM emp", {{"SELECT STATEMENT"}, {" TABLE ACCESS FULL EMP"}}},
        {"SELECT * FROM emp WHERE empno = 7",
         {{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID EMP"}, {"  INDEX UNIQUE SCAN EMP_PK"}}},
        {"SELECT * FROM emp WHERE empno BETWEEN 7 AND 9",
         {{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID EMP"}, {"  INDEX RANGE SCAN EMP_PK"}}},
        {"SELECT * FROM emp WHERE ename = 'E7'", {{"SELECT STATEMENT"}, {" TABLE ACCESS FULL EMP"}}},
        {"SELECT e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.deptno",
         {{"SELECT STATEMENT"}, {" HASH JOIN"}, {"  TABLE ACCESS FULL DEPT"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT ename FROM emp ORDER BY ename", {{"SELECT STATEMENT"}, {" SORT ORDER BY"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT deptno, COUNT(*) FROM emp GROUP BY deptno",
         {{"SELECT STATEMENT"}, {" HASH GROUP BY"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT deptno, COUNT(*) FROM emp GROUP BY ROLLUP (deptno)",
         {{"SELECT STATEMENT"}, {" SORT GROUP BY ROLLUP"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT deptno, COUNT(*) FROM emp GROUP BY CUBE (deptno)",
         {{"SELECT STATEMENT"}, {" SORT GROUP BY"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT DISTINCT deptno FROM emp", {{"SELECT STATEMENT"}, {" HASH UNIQUE"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT * FROM emp WHERE ROWNUM <= 5", {{"SELECT STATEMENT"}, {" COUNT STOPKEY"}, {"  TABLE ACCESS FULL EMP"}}},
        {"SELECT * FROM (SELECT ename FROM emp ORDER BY sal DESC) WHERE ROWNUM <= 3",
         {{"SELECT STATEMENT"}, {" COUNT STOPKEY"}, {"  VIEW"}, {"   SORT ORDER BY STOPKEY"}, {"    TABLE ACCESS FULL EMP"}}},
        {"SELECT ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"SELECT STATEMENT"}, {" CONNECT BY WITH FILTERING"}, {"  TABLE ACCESS FULL EMP"}, {"  NESTED LOOPS"},
          {"   CONNECT BY PUMP"}, {"   TABLE ACCESS FULL EMP"}}},
        {"SELECT ename FROM emp UNION ALL SELECT dname FROM dept",
         {{"SELECT STATEMENT"}, {" UNION-ALL"}, {"  TABLE ACCESS FULL EMP"}, {"  TABLE ACCESS FULL DEPT"}}},
        {"SELECT * FROM emp WHERE deptno IN (SELECT deptno FROM dept WHERE dname = 'D1')",
         {{"SELECT STATEMENT"}, {" FILTER"}, {"  TABLE ACCESS FULL EMP"}, {"  TABLE ACCESS FULL DEPT"}}},
        {"UPDATE emp SET sal = sal + 1 WHERE empno = 3",
         {{"UPDATE STATEMENT"}, {" UPDATE EMP"}, {"  TABLE ACCESS BY INDEX ROWID EMP"}, {"   INDEX UNIQUE SCAN EMP_PK"}}},
        {"DELETE FROM emp WHERE deptno = 10", {{"DELETE STATEMENT"}, {" DELETE EMP"}, {"  TABLE ACCESS FULL EMP"}}},
        {"INSERT INTO dept SELECT deptno + 1000, dname FROM dept",
         {{"INSERT STATEMENT"}, {" TABLE ACCESS FULL DEPT"}}},
        {"CREATE TABLE emp2 AS SELECT * FROM emp WHERE empno = 1",
         {{"CREATE TABLE STATEMENT"}, {" LOAD AS SELECT EMP2"}, {"  TABLE ACCESS BY INDEX ROWID EMP"},
          {"   INDEX UNIQUE SCAN EMP_PK"}}},
    };
    for (const Shape &c : shapes) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(plan(c.sql), c.steps);
    }
    // Nothing explained ran.
    EXPECT_EQ(query(*s_, "SELECT sal FROM emp WHERE empno = 3"), (Rows{{"1030"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE deptno = 10"), (Rows{{"125"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM emp2"), 942);
}

// The access and filter predicates of the steps are the statement's
// conditions in Oracle's text, whether they come from the statement, from a
// view's text or from a subquery.
TEST_F(ExplainTest, ThePredicatesAreTheStatementsConditions)
{
    exec(*s_, "CREATE VIEW rich AS SELECT * FROM emp WHERE sal > 1900");
    exec(*s_, "CREATE INDEX emp_ename ON emp (ename)");
    struct Case {
        const char *sql;
        Rows predicates; // "access" or "filter" and the text, of every step
    };
    const std::vector<Case> cases = {
        {"SELECT * FROM emp WHERE empno = 7", {{"access", "\"EMPNO\"=7"}}},
        {"SELECT * FROM emp WHERE sal > :low AND mgr IS NULL", {{"filter", "\"SAL\">:LOW AND \"MGR\" IS NULL"}}},
        {"SELECT * FROM emp WHERE ename = 'E7' AND sal BETWEEN 1000 AND 2000",
         {{"access", "\"ENAME\"='E7'"}, {"filter", "\"SAL\" BETWEEN 1000 AND 2000"}}},
        {"SELECT e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.deptno AND d.dname LIKE 'D1%'",
         {{"access", "\"E\".\"DEPTNO\"=\"D\".\"DEPTNO\""}, {"filter", "\"D\".\"DNAME\" LIKE 'D1%'"}}},
        {"SELECT * FROM rich WHERE empno = 7", {{"filter", "\"EMPNO\"=7"}, {"filter", "\"SAL\">1900"}}},
        {"SELECT * FROM emp WHERE deptno IN (SELECT deptno FROM dept WHERE dname = 'D1')",
         {{"filter", "\"DEPTNO\" IN ( SELECT \"DEPTNO\" FROM \"DEPT\" WHERE \"DNAME\"='D1')"},
          {"filter", "\"DNAME\"='D1'"}}},
        {"SELECT ename FROM emp WHERE sal > 2000 START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"filter", "\"MGR\" IS NULL"}, {"filter", "\"SAL\">2000"}, {"filter", "PRIOR \"EMPNO\"=\"MGR\""}}},
        {"UPDATE emp SET sal = sal + 1 WHERE empno = 3 AND UPPER(ename) = 'E3'",
         {{"access", "\"EMPNO\"=3"}, {"filter", "UPPER(\"ENAME\")='E3'"}}},
        {"DELETE FROM emp WHERE deptno = 10 OR sal < 1005", {{"filter", "\"DEPTNO\"=10 OR \"SAL\"<1005"}}},
        // Conditions that read no row of the block's tables.
        {"SELECT * FROM emp WHERE 1 = 1 AND empno = 7 AND :b IS NULL", {{"access", "\"EMPNO\"=7"}}},
        {"SELECT * FROM emp e WHERE EXISTS (SELECT 1 FROM dept d WHERE e.deptno = 10 AND 2 > 1)",
         {{"filter", "EXISTS ( SELECT 1 FROM \"DEPT\" \"D\" WHERE \"E\".\"DEPTNO\"=10 AND 2>1)"}}},
        {"SELECT ename FROM emp WHERE 1 = 1 AND :b IS NULL START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"filter", "\"MGR\" IS NULL"}, {"filter", "1=1 AND :B IS NULL"}, {"filter", "PRIOR \"EMPNO\"=\"MGR\""}}},
    };
    const std::string predicates =
        "SELECT 'access', access_predicates FROM plan_table WHERE access_predicates IS NOT NULL UNION "
        "SELECT 'filter', filter_predicates FROM plan_table WHERE filter_predicates IS NOT NULL";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        exec(*s_, "DELETE FROM plan_table");
        exec(*s_, std::string("EXPLAIN PLAN FOR ") + c.sql);
        EXPECT_EQ(query(*s_, predicates), c.predicates);
    }
}

TEST_F(ExplainTest, AnIndexLowersTheCostOfAQueryThatCanUseIt)
{
    const std::string q = "SELECT * FROM emp WHERE ename = 'E7'";
    const int64_t full = cost(q);
    exec(*s_, "CREATE INDEX emp_ename ON emp (ename)");
    EXPECT_EQ(plan(q), (Rows{{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID EMP"}, {"  INDEX RANGE SCAN EMP_ENAME"}}));
    EXPECT_LT(cost(q), full);
    // A function-based index serves the expression it holds.
    const std::string upper = "SELECT * FROM emp WHERE UPPER(ename) = 'E7'";
    EXPECT_EQ(plan(upper), (Rows{{"SELECT STATEMENT"}, {" TABLE ACCESS FULL EMP"}}));
    exec(*s_, "CREATE INDEX emp_upper ON emp (UPPER(ename))");
    EXPECT_EQ(plan(upper),
              (Rows{{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID EMP"}, {"  INDEX RANGE SCAN EMP_UPPER"}}));
    // A join probing an indexed key loops over the few outer rows.
    EXPECT_EQ(plan("SELECT d.dname, e.ename FROM dept d, emp e WHERE d.deptno = e.deptno AND e.ename = 'E7'"),
              (Rows{{"SELECT STATEMENT"}, {" NESTED LOOPS"}, {"  TABLE ACCESS BY INDEX ROWID EMP"},
                    {"   INDEX RANGE SCAN EMP_ENAME"}, {"  TABLE ACCESS BY INDEX ROWID DEPT"}, {"   INDEX UNIQUE SCAN DEPT_PK"}}));
    // A cost grows with the table.
    const int64_t small = cost("SELECT * FROM dept");
    EXPECT_LT(small, cost("SELECT * FROM emp"));
}

// ORDER BY read from an index in key order needs no sort; anything the
// index's order cannot give still sorts.
TEST_F(ExplainTest, AnIndexInTheOrderAskedSparesTheSort)
{
    // Each customer's orders lie together, so its few rows are a cheap
    // index range.
    exec(*s_, "CREATE TABLE ord (id NUMBER NOT NULL, cust NUMBER, placed DATE, amount NUMBER)");
    exec(*s_, "INSERT INTO ord SELECT LEVEL, TRUNC((LEVEL - 1) / 20), DATE '2020-01-01' + MOD(LEVEL, 97), LEVEL * 3 "
              "FROM dual CONNECT BY LEVEL <= 6000");
    exec(*s_, "CREATE INDEX ord_cust_placed ON ord (cust, placed)");
    const Rows byCust = {{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID ORD"}, {"  INDEX RANGE SCAN ORD_CUST_PLACED"}};
    const Rows sortedByCust = {{"SELECT STATEMENT"}, {" SORT ORDER BY"}, {"  TABLE ACCESS BY INDEX ROWID ORD"},
                               {"   INDEX RANGE SCAN ORD_CUST_PLACED"}};
    const std::vector<Shape> shapes = {
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY placed", byCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY cust, placed", byCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY placed ASC NULLS LAST", byCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY placed DESC",
         {{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID ORD"}, {"  INDEX RANGE SCAN DESCENDING ORD_CUST_PLACED"}}},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY amount", sortedByCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY placed NULLS FIRST", sortedByCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY placed, amount", sortedByCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY TRUNC(placed)", sortedByCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY 3", byCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY 4", sortedByCust},
        {"SELECT amount * 2 AS placed FROM ord WHERE cust = 7 ORDER BY placed", sortedByCust},
        {"SELECT * FROM ord WHERE cust = 7 ORDER BY placed, cust DESC", sortedByCust},
        // The ranges of an IN list come one after the other, each in order.
        {"SELECT * FROM ord WHERE cust IN (3, 7) ORDER BY placed",
         {{"SELECT STATEMENT"}, {" SORT ORDER BY"}, {"  INLIST ITERATOR"}, {"   TABLE ACCESS BY INDEX ROWID ORD"},
          {"    INDEX RANGE SCAN ORD_CUST_PLACED"}}},
        // A key never NULL holds every row: a small table's whole index in
        // order costs less than reading the table and sorting it.
        {"SELECT deptno FROM dept ORDER BY deptno", {{"SELECT STATEMENT"}, {" INDEX FULL SCAN DEPT_PK"}}},
        {"SELECT deptno FROM dept ORDER BY deptno DESC",
         {{"SELECT STATEMENT"}, {" INDEX FULL SCAN DESCENDING DEPT_PK"}}},
        {"SELECT dname FROM dept ORDER BY dname", {{"SELECT STATEMENT"}, {" SORT ORDER BY"}, {"  TABLE ACCESS FULL DEPT"}}},
        // Rows of a join or a grouping still sort.
        {"SELECT cust, COUNT(*) FROM ord WHERE cust = 7 GROUP BY cust ORDER BY cust",
         {{"SELECT STATEMENT"}, {" SORT GROUP BY"}, {"  INDEX RANGE SCAN ORD_CUST_PLACED"}}},
    };
    for (const Shape &c : shapes) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(plan(c.sql), c.steps);
    }
    // Sparing the sort is what makes the index the cheaper way.
    const std::string q = "SELECT * FROM ord WHERE cust = 7 ORDER BY amount";
    const int64_t sorted = cost(q);
    exec(*s_, "CREATE INDEX ord_cust_amount ON ord (cust, amount)");
    EXPECT_EQ(plan(q),
              (Rows{{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID ORD"}, {"  INDEX RANGE SCAN ORD_CUST_AMOUNT"}}));
    EXPECT_LT(cost(q), sorted);
}

TEST_F(ExplainTest, StatisticsFeedCardinalityAndThePlanTableColumns)
{
    exec(*s_, "DELETE FROM plan_table");
    exec(*s_, "EXPLAIN PLAN SET STATEMENT_ID = 'q1' FOR SELECT * FROM emp WHERE deptno = 10");
    EXPECT_EQ(query(*s_, "SELECT statement_id, id, parent_id, position, operation, object_owner, optimizer FROM "
                         "plan_table ORDER BY id"),
              (Rows{{"q1", "0", "<null>", query(*s_, "SELECT TO_CHAR(cost) FROM plan_table WHERE id = 0")[0][0],
                     "SELECT STATEMENT", "<null>", "ALL_ROWS"},
                    {"q1", "1", "0", "1", "TABLE ACCESS", "SCOTT", "<null>"}}));
    exec(*s_, "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'EMP'); END;");
    exec(*s_, "DELETE FROM plan_table");
    exec(*s_, "EXPLAIN PLAN FOR SELECT * FROM emp WHERE deptno = 10");
    // 40 departments over 5000 rows: 125 each.
    EXPECT_EQ(query(*s_, "SELECT cardinality, optimizer FROM plan_table WHERE id = 1"), (Rows{{"125", "ANALYZED"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM plan_table WHERE cost IS NULL OR bytes IS NULL OR cpu_cost IS NULL"),
              (Rows{{"0"}}));
    // The rows are the session's own and stay until it removes them.
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM plan_table"), (Rows{{"0"}}));
    s_->commit();
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM plan_table"), (Rows{{"2"}}));
}

TEST_F(ExplainTest, ErrorsOfTheStatementAndOfThePlanTable)
{
    struct Case {
        const char *sql;
        int error;
    } cases[] = {
        {"EXPLAIN PLAN FOR SELECT * FROM nosuch", 942},
        {"EXPLAIN PLAN FOR SELECT nosuch FROM emp", 904},
        {"EXPLAIN PLAN INTO nosuch FOR SELECT * FROM emp", 2404},
        {"EXPLAIN PLAN INTO dept FOR SELECT * FROM emp", 2403},
        {"EXPLAIN PLAN SELECT * FROM emp", 905},
        {"EXPLAIN PLAN SET STATEMENT_ID = 1 FOR SELECT * FROM emp", 1780},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*s_, c.sql), c.error) << c.sql;
    // Binds of the statement explained stay unbound.
    exec(*s_, "DELETE FROM plan_table");
    exec(*s_, "EXPLAIN PLAN FOR SELECT * FROM emp WHERE empno = :id");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM plan_table"), (Rows{{"3"}}));
}

// The plan table comes and goes with the release the database runs as.
TEST_F(ExplainTest, ThePlanTableFollowsTheRelease)
{
    inst_->setProfile("9.2.0.1");
    auto old = scott();
    EXPECT_EQ(errorOf(*old, "EXPLAIN PLAN FOR SELECT * FROM dept"), 2402);
    inst_->setProfile("10.2.0.4");
    auto now = scott();
    exec(*now, "EXPLAIN PLAN FOR SELECT * FROM dept");
    EXPECT_EQ(query(*now, "SELECT operation FROM plan_table ORDER BY id"),
              (Rows{{"SELECT STATEMENT"}, {"TABLE ACCESS"}}));
}

// Before 10g a user has no plan table until the plan-table script made one;
// 9i sorts to group.
class ExplainOldTest : public ExplainTest {
protected:
    std::string profile() const override { return "9.2.0.1"; }
};

TEST_F(ExplainOldTest, APlanTableOfTheUsersOwnAndTheReleasesOperations)
{
    EXPECT_EQ(errorOf(*s_, "EXPLAIN PLAN FOR SELECT * FROM emp"), 2402);
    exec(*s_, "CREATE TABLE plan_table (statement_id VARCHAR2(30), timestamp DATE, remarks VARCHAR2(80), "
              "operation VARCHAR2(30), options VARCHAR2(255), object_node VARCHAR2(128), object_owner VARCHAR2(30), "
              "object_name VARCHAR2(30), object_instance NUMBER(38), object_type VARCHAR2(30), "
              "optimizer VARCHAR2(255), search_columns NUMBER, id NUMBER(38), parent_id NUMBER(38), "
              "position NUMBER(38), cost NUMBER(38), cardinality NUMBER(38), bytes NUMBER(38), "
              "other_tag VARCHAR2(255), partition_start VARCHAR2(255), partition_stop VARCHAR2(255), "
              "partition_id NUMBER(38), other LONG, distribution VARCHAR2(30), cpu_cost NUMBER(38), "
              "io_cost NUMBER(38), temp_space NUMBER(38), access_predicates VARCHAR2(4000), "
              "filter_predicates VARCHAR2(4000))");
    EXPECT_EQ(plan("SELECT deptno, COUNT(*) FROM emp GROUP BY deptno"),
              (Rows{{"SELECT STATEMENT"}, {" SORT GROUP BY"}, {"  TABLE ACCESS FULL EMP"}}));
    EXPECT_EQ(query(*s_, "SELECT optimizer FROM plan_table WHERE id = 0"), (Rows{{"CHOOSE"}}));
    // 9i weighs I/O alone.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM plan_table WHERE cpu_cost IS NOT NULL"), (Rows{{"0"}}));
    EXPECT_EQ(plan("SELECT 1 FROM dual"), (Rows{{"SELECT STATEMENT"}, {" TABLE ACCESS FULL DUAL"}}));
}

// An invisible index is kept up by DML but never planned with.
class ExplainElevenTest : public ExplainTest {
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_F(ExplainElevenTest, AnInvisibleIndexIsLeftOutOfThePlan)
{
    const std::string q = "SELECT * FROM emp WHERE ename = 'E7'";
    const Rows full = {{"SELECT STATEMENT"}, {" TABLE ACCESS FULL EMP"}};
    const Rows byIndex = {{"SELECT STATEMENT"}, {" TABLE ACCESS BY INDEX ROWID EMP"}, {"  INDEX RANGE SCAN EMP_ENAME"}};
    const int64_t before = cost(q);
    exec(*s_, "CREATE INDEX emp_ename ON emp (ename) INVISIBLE");
    EXPECT_EQ(plan(q), full);
    EXPECT_EQ(cost(q), before);
    exec(*s_, "ALTER INDEX emp_ename VISIBLE");
    EXPECT_EQ(plan(q), byIndex);
    EXPECT_LT(cost(q), before);
    exec(*s_, "ALTER INDEX emp_ename INVISIBLE");
    EXPECT_EQ(plan(q), full);
    // A unique key made invisible no longer gives the unique scan.
    exec(*s_, "ALTER INDEX emp_pk INVISIBLE");
    EXPECT_EQ(plan("SELECT * FROM emp WHERE empno = 7"), full);
}

} // namespace
