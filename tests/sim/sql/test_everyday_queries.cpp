// Queries and DML of the kind developers write every day against a small
// EMP/DEPT pair: what they answer, and the errors Oracle gives for them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// A query's rows, or (error not 0) the ORA code it fails with.
struct QueryCase {
    const char *sql;
    int error;
    Rows rows;
};

void expectAnswer(vnsim::Session &s, const QueryCase &c)
{
    SCOPED_TRACE(c.sql);
    std::string message;
    EXPECT_EQ(errorOf(s, c.sql, &message), c.error) << message;
    if (!c.error) {
        EXPECT_EQ(query(s, c.sql), c.rows);
    }
}

class EverydayQueriesTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14), loc VARCHAR2(13))");
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4) PRIMARY KEY, ename VARCHAR2(10), sal NUMBER(7,2), "
                  "deptno NUMBER(2) REFERENCES dept)");
        for (const char *d : {"10, 'ACCOUNTING', 'NEW YORK'", "20, 'RESEARCH', 'DALLAS'", "30, 'SALES', 'CHICAGO'",
                              "40, 'OPERATIONS', 'BOSTON'"})
            exec(*s_, std::string("INSERT INTO dept VALUES (") + d + ")");
        for (const char *e : {"7782, 'CLARK', 2450, 10", "7839, 'KING', 5000, 10", "7934, 'MILLER', 1300, 10",
                              "7369, 'SMITH', 800, 20", "7788, 'SCOTT', 3000, 20", "7902, 'FORD', 3000, 20",
                              "7499, 'ALLEN', 1600, 30"})
            exec(*s_, std::string("INSERT INTO emp VALUES (") + e + ")");
        exec(*s_, "COMMIT");
    }
    std::unique_ptr<vnsim::Session> s_;
};

// A scalar subquery stands for one value: none is NULL, two are an error
// rather than whichever the scan met first.
TEST_F(EverydayQueriesTest, ScalarSubqueryFindsAtMostOneRow)
{
    const QueryCase cases[] = {
        {"SELECT ename FROM emp WHERE sal = (SELECT sal FROM emp WHERE deptno = 20)", 1427, {}},
        {"SELECT ename FROM emp WHERE sal = (SELECT sal FROM emp WHERE ename = 'KING')", 0, {{"KING"}}},
        {"SELECT (SELECT ename FROM emp WHERE deptno = 40) FROM dual", 0, {{"<null>"}}},
        {"SELECT ename, (SELECT dname FROM dept d WHERE d.deptno = e.deptno) FROM emp e WHERE empno = 7499", 0,
         {{"ALLEN", "SALES"}}},
        // Correlated: only the rows whose department holds one employee pass.
        {"SELECT (SELECT ename FROM emp x WHERE x.deptno = d.deptno) FROM dept d ORDER BY d.deptno", 1427, {}},
        {"SELECT (SELECT ename FROM emp x WHERE x.deptno = d.deptno) FROM dept d WHERE deptno >= 30 "
         "ORDER BY d.deptno",
         0,
         {{"ALLEN"}, {"<null>"}}},
        {"SELECT (SELECT ename, sal FROM emp WHERE empno = 7839) FROM dual", 913, {}},
        {"SELECT (SELECT MAX(sal) FROM emp) FROM dual", 0, {{"5000"}}},
        {"SELECT (SELECT deptno FROM emp GROUP BY deptno) FROM dual", 1427, {}},
        {"SELECT (SELECT deptno FROM emp GROUP BY deptno HAVING COUNT(*) = 1) FROM dual", 0, {{"30"}}},
        {"SELECT (SELECT ename FROM emp WHERE deptno = 10 AND ROWNUM = 1) FROM dual", 0, {{"CLARK"}}},
        {"SELECT (SELECT ename FROM emp WHERE deptno = 10 AND ROWNUM <= 2) FROM dual", 1427, {}},
        {"SELECT (SELECT LEVEL FROM dual CONNECT BY LEVEL <= 2) FROM dual", 1427, {}},
        {"SELECT (SELECT 1 FROM dual UNION ALL SELECT 2 FROM dual) FROM dual", 1427, {}},
        {"SELECT (SELECT (SELECT dname FROM dept WHERE deptno = 30) FROM dual) FROM dual", 0, {{"SALES"}}},
    };
    for (const QueryCase &c : cases)
        expectAnswer(*s_, c);
}

TEST_F(EverydayQueriesTest, UpdateFromSubqueryOfSeveralRowsChangesNothing)
{
    for (const char *sql : {"UPDATE emp SET sal = (SELECT sal FROM emp WHERE deptno = 10) WHERE empno = 7369",
                            "UPDATE emp SET (sal, ename) = (SELECT sal, ename FROM emp WHERE deptno = 20) "
                            "WHERE empno = 7369"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf(*s_, sql), 1427);
    }
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp WHERE empno = 7369"), (Rows{{"SMITH", "800"}}));
    exec(*s_, "UPDATE emp SET (sal, ename) = (SELECT sal, 'X' FROM emp WHERE empno = 7839) WHERE empno = 7369");
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp WHERE empno = 7369"), (Rows{{"X", "5000"}}));
}

// Every row's new value, and the choice of rows, come from the table as
// the statement found it, not as the rows it changed before left it.
TEST_F(EverydayQueriesTest, UpdateSubqueriesReadTheTableAsTheStatementFoundIt)
{
    exec(*s_, "UPDATE emp e SET sal = (SELECT AVG(sal) FROM emp x WHERE x.deptno = e.deptno) WHERE deptno = 10");
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp WHERE deptno = 10 ORDER BY ename"),
              (Rows{{"CLARK", "2916.67"}, {"KING", "2916.67"}, {"MILLER", "2916.67"}}));
    // SMITH alone is below his department's average until he is raised.
    EXPECT_EQ(exec(*s_, "UPDATE emp e SET sal = sal * 10 WHERE sal < (SELECT AVG(sal) FROM emp x WHERE x.deptno = "
                        "e.deptno) AND deptno = 20"),
              1u);
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp WHERE deptno = 20 ORDER BY ename"),
              (Rows{{"FORD", "3000"}, {"SCOTT", "3000"}, {"SMITH", "8000"}}));
    exec(*s_, "UPDATE emp e SET (sal, ename) = (SELECT MAX(sal) + e.sal, MIN(ename) FROM emp x WHERE x.deptno = "
              "e.deptno) WHERE deptno = 20");
    EXPECT_EQ(query(*s_, "SELECT ename, sal FROM emp WHERE deptno = 20 ORDER BY empno"),
              (Rows{{"FORD", "16000"}, {"FORD", "11000"}, {"FORD", "11000"}}));
    // A second session sees the change only once it is committed.
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT SUM(sal) FROM emp WHERE deptno = 20"), (Rows{{"6800"}}));
    exec(*s_, "COMMIT");
    EXPECT_EQ(query(*other, "SELECT SUM(sal) FROM emp WHERE deptno = 20"), (Rows{{"38000"}}));
}

// A column a join names in USING, or that a NATURAL join finds on both
// sides, is one column: named without a qualifier, listed once by `*`; the
// side that keeps its rows gives its value.
TEST_F(EverydayQueriesTest, JoinsByUsingAndNaturalShareTheirColumns)
{
    exec(*s_, "INSERT INTO emp VALUES (7000, 'NODEPT', 100, NULL)");
    const QueryCase cases[] = {
        {"SELECT ename, dname, deptno FROM emp JOIN dept USING (deptno) WHERE deptno = 10 ORDER BY ename", 0,
         {{"CLARK", "ACCOUNTING", "10"}, {"KING", "ACCOUNTING", "10"}, {"MILLER", "ACCOUNTING", "10"}}},
        {"SELECT ename, dname FROM emp NATURAL JOIN dept WHERE deptno = 30", 0, {{"ALLEN", "SALES"}}},
        {"SELECT * FROM emp JOIN dept USING (deptno) WHERE empno = 7839", 0,
         {{"10", "7839", "KING", "5000", "ACCOUNTING", "NEW YORK"}}},
        {"SELECT * FROM dept NATURAL JOIN emp WHERE empno = 7839", 0,
         {{"10", "ACCOUNTING", "NEW YORK", "7839", "KING", "5000"}}},
        {"SELECT e.ename, d.loc FROM emp e INNER JOIN dept d USING (deptno) WHERE empno = 7499", 0,
         {{"ALLEN", "CHICAGO"}}},
        // The side that keeps all its rows gives the value; a FULL join either.
        {"SELECT deptno, COUNT(empno) FROM emp RIGHT JOIN dept USING (deptno) GROUP BY deptno ORDER BY deptno", 0,
         {{"10", "3"}, {"20", "3"}, {"30", "1"}, {"40", "0"}}},
        {"SELECT deptno, COUNT(empno) FROM emp LEFT OUTER JOIN dept USING (deptno) GROUP BY deptno ORDER BY deptno",
         0,
         {{"10", "3"}, {"20", "3"}, {"30", "1"}, {"<null>", "1"}}},
        {"SELECT deptno, ename FROM emp FULL OUTER JOIN dept USING (deptno) WHERE ename IS NULL OR deptno IS NULL "
         "ORDER BY deptno",
         0,
         {{"40", "<null>"}, {"<null>", "NODEPT"}}},
        {"SELECT deptno, dname FROM emp NATURAL RIGHT OUTER JOIN dept WHERE empno IS NULL", 0,
         {{"40", "OPERATIONS"}}},
        {"SELECT COUNT(*) FROM emp JOIN dept USING (dname)", 904, {}},
        {"SELECT COUNT(*) FROM emp NATURAL CROSS JOIN dept", 905, {}},
        // Columns apart from those named stay each table's own.
        {"SELECT COUNT(*) FROM emp e1 JOIN emp e2 USING (empno) WHERE e1.sal = e2.sal", 0, {{"8"}}},
        {"SELECT COUNT(*) FROM emp e1 JOIN emp e2 USING (empno) WHERE sal = 800", 918, {}},
    };
    for (const QueryCase &c : cases)
        expectAnswer(*s_, c);
}

TEST_F(EverydayQueriesTest, BitandOfIntegers)
{
    EXPECT_EQ(query(*s_, "SELECT BITAND(12, 10), BITAND(-1, 255), BITAND(5.9, 3), BITAND(NULL, 1), "
                         "BITAND(9223372036854775807, 4611686018427387905) FROM dual"),
              (Rows{{"8", "255", "1", "<null>", "4611686018427387905"}}));
    EXPECT_EQ(query(*s_, "SELECT ename FROM emp WHERE BITAND(empno, 7) = 7 ORDER BY ename"),
              (Rows{{"KING"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT BITAND(1E20, 1) FROM dual"), 1428);
    EXPECT_EQ(errorOf(*s_, "SELECT BITAND(9223372036854775808, 1) FROM dual"), 1428);
    EXPECT_EQ(query(*s_, "SELECT BITAND(-9223372036854775808, -1) FROM dual"), (Rows{{"-9223372036854775808"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT BITAND(1) FROM dual"), 909);
}

// Letters change case whatever their script; what has no case, Japanese
// among it, stays as it is.
TEST_F(EverydayQueriesTest, CaseOfLettersInAnyScript)
{
    const struct {
        const char *expr, *expected;
    } cases[] = {
        {"UPPER('àéî ÿ ñ')", "ÀÉÎ Ÿ Ñ"},
        {"LOWER('ÀÉÎ ΑΒΓ ДЖ')", "àéî αβγ дж"},
        {"UPPER('ａｂｃ日本語かな')", "ＡＢＣ日本語かな"},
        {"LOWER('ＡＢＣ')", "ａｂｃ"},
        {"INITCAP('élan VITAL ñandú')", "Élan Vital Ñandú"},
        {"INITCAP('hello WORLD foo_bar 2nd')", "Hello World Foo_Bar 2nd"},
        {"INITCAP('東京 ｔｏｋｙｏ')", "東京 Ｔｏｋｙｏ"},
        {"UPPER('abc')", "ABC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(query(*s_, std::string("SELECT ") + c.expr + " FROM dual"), (Rows{{c.expected}}));
    }
    exec(*s_, "INSERT INTO dept VALUES (50, 'Île-de-France', 'Pärnu')");
    EXPECT_EQ(query(*s_, "SELECT deptno FROM dept WHERE UPPER(dname) = 'ÎLE-DE-FRANCE' AND LOWER(loc) = 'pärnu'"),
              (Rows{{"50"}}));
}

// SUBSTRB and INSTRB count bytes where SUBSTR and INSTR count characters;
// a character SUBSTRB cuts leaves a blank for each of its bytes it takes.
TEST_F(EverydayQueriesTest, ByteFunctionsCountBytes)
{
    const struct {
        const char *expr, *expected;
    } cases[] = {
        {"SUBSTRB('あいう', 1, 3)", "あ"},
        {"SUBSTRB('あいう', 4)", "いう"},
        {"SUBSTRB('あいう', -3)", "う"},
        {"'[' || SUBSTRB('あいう', 2, 4) || ']'", "[    ]"},
        {"'[' || SUBSTRB('aあb', 1, 3) || ']'", "[a  ]"},
        {"SUBSTRB('abcdef', -3, 2)", "de"},
        {"SUBSTR('あいう', 2, 1)", "い"},
        {"TO_CHAR(INSTRB('あいうい', 'い'))", "4"},
        {"TO_CHAR(INSTRB('あいうい', 'い', -1))", "10"},
        {"TO_CHAR(INSTRB('あいうい', 'い', 5))", "10"},
        {"TO_CHAR(INSTR('あいうい', 'い', 1, 2))", "4"},
        {"TO_CHAR(LENGTHB(SUBSTRB('日本語', 1, 5)))", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(query(*s_, std::string("SELECT ") + c.expr + " FROM dual"), (Rows{{c.expected}}));
    }
    EXPECT_EQ(query(*s_, "SELECT SUBSTRB('あいう', 10) FROM dual"), (Rows{{"<null>"}}));
}

// EXTRACT takes the fields its source has, and the seconds whole.
TEST_F(EverydayQueriesTest, ExtractFieldsOfDatesAndTimestamps)
{
    const struct {
        const char *expr;
        int error;
        const char *expected;
    } cases[] = {
        {"EXTRACT(YEAR FROM DATE '2024-05-06')", 0, "2024"},
        {"EXTRACT(DAY FROM DATE '2024-05-06')", 0, "6"},
        {"EXTRACT(HOUR FROM DATE '2024-05-06')", 30076, nullptr},
        {"EXTRACT(MINUTE FROM SYSDATE)", 30076, nullptr},
        {"EXTRACT(SECOND FROM TO_DATE('2024-05-06 10:11:12', 'YYYY-MM-DD HH24:MI:SS'))", 30076, nullptr},
        {"EXTRACT(SECOND FROM TIMESTAMP '2024-05-06 10:11:12.5')", 0, "12.5"},
        {"EXTRACT(SECOND FROM TO_TIMESTAMP('07.25', 'SS.FF'))", 0, "7.25"},
        {"EXTRACT(SECOND FROM CAST(DATE '2024-01-01' AS TIMESTAMP))", 0, "0"},
        {"EXTRACT(HOUR FROM TIMESTAMP '2024-05-06 10:11:12.5')", 0, "10"},
        {"EXTRACT(SECOND FROM TIMESTAMP '2024-05-06 10:11:12.125 +02:00')", 0, "12.125"},
    };
    for (const auto &c : cases) {
        const std::string sql = std::string("SELECT ") + c.expr + " FROM dual";
        SCOPED_TRACE(sql);
        std::string message;
        EXPECT_EQ(errorOf(*s_, sql, &message), c.error) << message;
        if (c.expected) {
            EXPECT_EQ(query(*s_, sql), (Rows{{c.expected}}));
        }
    }
}

// Two CHAR values compare as if the shorter had blanks to the other's
// length, wherever a comparison is made; a VARCHAR2 on either side compares
// as it is.
TEST_F(EverydayQueriesTest, CharValuesCompareBlankPadded)
{
    exec(*s_, "CREATE TABLE codes (c CHAR(3), v VARCHAR2(3))");
    exec(*s_, "INSERT INTO codes VALUES ('a', 'a')");
    const struct {
        const char *where;
        bool holds;
    } cases[] = {
        {"'a ' = 'a'", true},
        {"CAST('a' AS CHAR(3)) = 'a'", true},
        {"c = 'a'", true},
        {"'a' = c", true},
        {"c IN ('a', 'b')", true},
        {"c NOT IN ('a', 'b')", false},
        {"c = ANY ('a', 'b')", true},
        {"c <> ALL ('a ', 'b')", false},
        {"c BETWEEN 'a' AND 'a'", true},
        {"NVL(c, 'x') = 'a'", true},
        {"(SELECT c FROM codes) = 'a'", true},
        {"c IN (SELECT 'a' FROM dual)", true},
        {"CASE c WHEN 'a' THEN 1 ELSE 0 END = 1", true},
        // A VARCHAR2 keeps its blanks, and the CHAR its own against it.
        {"c = v", false},
        {"c = RTRIM(v)", false},
        {"c IN (v, 'b')", false},
        {"v = 'a '", false},
        {"c LIKE 'a'", false},
        {"c > 'a'", false},
    };
    for (const auto &c : cases) {
        const std::string sql = std::string("SELECT COUNT(*) FROM codes WHERE ") + c.where;
        SCOPED_TRACE(sql);
        EXPECT_EQ(query(*s_, sql), (Rows{{c.holds ? "1" : "0"}}));
    }
}

// A row value against a list of rows: the subject is among them when each
// member equals its own; a NULL member leaves the answer undecided, which
// NOT IN keeps; every row of the list has as many values as the subject.
TEST_F(EverydayQueriesTest, RowValuesInListsOfRows)
{
    const QueryCase cases[] = {
        {"SELECT COUNT(*) FROM dual WHERE (1, 2) IN ((1, 2))", 0, {{"1"}}},
        {"SELECT COUNT(*) FROM dual WHERE (1, 2) IN ((2, 1), (3, 4))", 0, {{"0"}}},
        {"SELECT empno FROM emp WHERE (deptno, ename) IN ((10, 'KING'), (20, 'FORD'), (30, 'FORD')) "
         "ORDER BY empno",
         0,
         {{"7839"}, {"7902"}}},
        {"SELECT COUNT(*) FROM emp WHERE (deptno, sal) NOT IN ((10, 5000), (20, 3000))", 0, {{"4"}}},
        // (10, NULL) against (10, 5000) is undecided: NOT IN finds nothing.
        {"SELECT COUNT(*) FROM dual WHERE (10, NULL) NOT IN ((10, 5000))", 0, {{"0"}}},
        {"SELECT COUNT(*) FROM dual WHERE (10, NULL) NOT IN ((20, 5000))", 0, {{"1"}}},
        {"SELECT COUNT(*) FROM dual WHERE (CAST('a' AS CHAR(3)), 1) IN (('a', 1))", 0, {{"1"}}},
        {"SELECT COUNT(*) FROM emp WHERE (deptno, ename) IN ((10, 'KING'), 20)", 920, {}},
        {"SELECT COUNT(*) FROM emp WHERE (deptno, ename) IN ((10, 'KING', 1))", 913, {}},
        {"SELECT COUNT(*) FROM emp WHERE (deptno, ename, sal) IN ((10, 'KING'))", 947, {}},
    };
    for (const auto &c : cases)
        expectAnswer(*s_, c);
}

// ORDER BY after a set operator orders the whole compound query, by
// position or by the names the first query gives its columns.
TEST_F(EverydayQueriesTest, CompoundQueryOrderedByTheFirstQuerysNames)
{
    const QueryCase cases[] = {
        {"SELECT ename, sal FROM emp WHERE deptno = 10 UNION SELECT dname, deptno FROM dept WHERE deptno > 20 "
         "ORDER BY sal",
         0,
         {{"SALES", "30"}, {"OPERATIONS", "40"}, {"MILLER", "1300"}, {"CLARK", "2450"}, {"KING", "5000"}}},
        {"SELECT ename x FROM emp WHERE deptno = 10 UNION ALL SELECT dname FROM dept WHERE deptno < 30 "
         "ORDER BY x DESC",
         0,
         {{"RESEARCH"}, {"MILLER"}, {"KING"}, {"CLARK"}, {"ACCOUNTING"}}},
        {"SELECT deptno FROM emp UNION SELECT deptno FROM dept ORDER BY 1 DESC", 0, {{"40"}, {"30"}, {"20"}, {"10"}}},
        {"SELECT deptno, NULL FROM emp WHERE deptno = 10 UNION SELECT NULL, loc FROM dept WHERE deptno = 40 "
         "ORDER BY 2 NULLS FIRST, 1",
         0,
         {{"10", "<null>"}, {"<null>", "BOSTON"}}},
        {"SELECT * FROM (SELECT deptno d FROM emp INTERSECT SELECT deptno FROM dept ORDER BY d DESC) "
         "WHERE ROWNUM = 1",
         0,
         {{"30"}}},
        {"SELECT ename FROM emp WHERE deptno = 10 MINUS SELECT 'KING' FROM dual ORDER BY ename", 0,
         {{"CLARK"}, {"MILLER"}}},
        {"SELECT ename FROM emp WHERE deptno = 10 UNION SELECT dname FROM dept ORDER BY dname", 904, {}},
        {"SELECT ename FROM emp WHERE deptno = 10 UNION SELECT dname FROM dept ORDER BY UPPER(ename)", 1785, {}},
        {"SELECT ename FROM emp WHERE deptno = 10 UNION SELECT dname FROM dept ORDER BY 2", 1785, {}},
    };
    for (const QueryCase &c : cases)
        expectAnswer(*s_, c);
}

// ROWNUM numbers the rows as WHERE passes them, before ORDER BY, grouping
// and analytic functions see them.
TEST_F(EverydayQueriesTest, RownumLimitsRowsBeforeTheyAreOrdered)
{
    const struct {
        const char *sql;
        Rows rows;
    } cases[] = {
        {"SELECT ename FROM emp WHERE ROWNUM <= 3 ORDER BY ename DESC", {{"MILLER"}, {"KING"}, {"CLARK"}}},
        {"SELECT ename, ROW_NUMBER() OVER (ORDER BY ename DESC) FROM emp WHERE ROWNUM <= 2 ORDER BY 2",
         {{"KING", "1"}, {"CLARK", "2"}}},
        {"SELECT deptno, COUNT(*) FROM emp WHERE ROWNUM < 5 GROUP BY deptno ORDER BY deptno",
         {{"10", "3"}, {"20", "1"}}},
        {"SELECT DISTINCT deptno FROM emp WHERE ROWNUM <= 4 ORDER BY deptno DESC", {{"20"}, {"10"}}},
        // Ordered first, then numbered: the top of the order.
        {"SELECT ename FROM (SELECT ename FROM emp ORDER BY sal DESC, ename) WHERE ROWNUM <= 2",
         {{"KING"}, {"FORD"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query(*s_, c.sql), c.rows);
    }
}

// ROUND and TRUNC of dates to every unit of their format models: weeks of
// each kind, quarters, ISO years, centuries.
TEST_F(EverydayQueriesTest, DatesRoundAndTruncateToEveryUnit)
{
    const struct {
        const char *expr, *expected;
    } cases[] = {
        {"TRUNC(DATE '2024-07-18', 'DAY')", "2024-07-14"}, // a Thursday; weeks start on Sunday
        {"ROUND(DATE '2024-07-18', 'DAY')", "2024-07-21"},
        {"ROUND(DATE '2024-07-17', 'DAY')", "2024-07-14"},
        {"TRUNC(DATE '2024-07-18', 'IW')", "2024-07-15"},
        {"TRUNC(DATE '2024-07-18', 'WW')", "2024-07-15"}, // 2024 began on a Monday
        {"TRUNC(DATE '2023-07-18', 'WW')", "2023-07-16"}, // 2023 on a Sunday
        {"ROUND(DATE '2024-07-19', 'WW')", "2024-07-22"},
        {"TRUNC(DATE '2024-07-18', 'W')", "2024-07-15"},
        {"ROUND(DATE '2024-07-31', 'W')", "2024-07-29"},
        {"ROUND(DATE '2024-07-12', 'W')", "2024-07-15"},
        {"ROUND(DATE '2024-08-16', 'Q')", "2024-10-01"},
        {"ROUND(DATE '2024-08-15', 'Q')", "2024-07-01"},
        {"TRUNC(DATE '2024-09-30', 'Q')", "2024-07-01"},
        {"TRUNC(DATE '2024-12-30', 'IYYY')", "2024-12-30"},
        {"TRUNC(DATE '2021-01-02', 'IYYY')", "2019-12-30"},
        {"ROUND(DATE '2050-06-01', 'CC')", "2001-01-01"},
        {"ROUND(DATE '2051-01-01', 'CC')", "2101-01-01"},
        {"ROUND(DATE '2024-07-16', 'RM')", "2024-08-01"},
        {"TRUNC(DATE '2024-07-18', 'SYEAR')", "2024-01-01"},
    };
    for (const auto &c : cases) {
        const std::string sql = std::string("SELECT TO_CHAR(") + c.expr + ", 'YYYY-MM-DD') FROM dual";
        SCOPED_TRACE(sql);
        EXPECT_EQ(query(*s_, sql), (Rows{{c.expected}}));
    }
}

// DECODE gives every result the first one's type: text sorts as text,
// a number's text turns into a number.
TEST_F(EverydayQueriesTest, DecodeResultsTakeTheFirstResultsType)
{
    EXPECT_EQ(query(*s_, "SELECT DECODE(GROUPING(deptno), 1, 'ALL', deptno) d, SUM(sal) FROM emp "
                         "GROUP BY ROLLUP(deptno) ORDER BY 1"),
              (Rows{{"10", "8750"}, {"20", "6800"}, {"30", "1600"}, {"ALL", "17150"}}));
    EXPECT_EQ(query(*s_, "SELECT DECODE(1, 1, 10, '20') + 1, DECODE(2, 1, 10, '20') + 1, "
                         "LENGTH(DECODE(2, 1, 'a', 12.5)) FROM dual"),
              (Rows{{"11", "21", "4"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT DECODE(2, 1, 10, 'x') FROM dual"), 1722);
    EXPECT_EQ(query(*s_, "SELECT DECODE(2, 1, 10, 2, NULL, 'x') FROM dual"), (Rows{{"<null>"}}));
}

// NVL's second value is converted to the first one's type.
TEST_F(EverydayQueriesTest, NvlConvertsItsSecondValueToTheFirstsType)
{
    exec(*s_, "INSERT INTO emp VALUES (7000, NULL, NULL, NULL)");
    EXPECT_EQ(errorOf(*s_, "SELECT NVL(sal, 'none') FROM emp WHERE empno = 7000"), 1722);
    EXPECT_EQ(query(*s_, "SELECT NVL(sal, '5') + 1, NVL(ename, 5) || '!', NVL(TO_CHAR(sal), 'none') FROM emp "
                         "WHERE empno = 7000"),
              (Rows{{"6", "5!", "none"}}));
    EXPECT_EQ(query(*s_, "SELECT MAX(NVL(ename, 1)) FROM emp"), (Rows{{"SMITH"}}));
}

} // namespace
