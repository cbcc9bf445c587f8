// SQL language features: each case is a statement with the rows it must
// return or the ORA code it must fail with, run against a small schema.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct Case {
    const char *sql;
    Rows rows;
    int error = 0;
};

class SqlTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        for (const char *sql : {
                 "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, "
                 "dname VARCHAR2(14), loc VARCHAR2(13))",
                 "CREATE TABLE emp (empno NUMBER(4) CONSTRAINT pk_emp PRIMARY KEY, "
                 "ename VARCHAR2(10) NOT NULL, job VARCHAR2(9), mgr NUMBER(4), hiredate DATE, "
                 "sal NUMBER(7,2), comm NUMBER(7,2), "
                 "deptno NUMBER(2) CONSTRAINT fk_deptno REFERENCES dept)",
                 "INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NEW YORK')",
                 "INSERT INTO dept VALUES (20, 'RESEARCH', 'DALLAS')",
                 "INSERT INTO dept VALUES (30, 'SALES', 'CHICAGO')",
                 "INSERT INTO dept VALUES (40, 'OPERATIONS', 'BOSTON')",
                 "INSERT INTO emp VALUES (7839, 'KING', 'PRESIDENT', NULL, "
                 "TO_DATE('1981-11-17', 'YYYY-MM-DD'), 5000, NULL, 10)",
                 "INSERT INTO emp VALUES (7566, 'JONES', 'MANAGER', 7839, "
                 "TO_DATE('1981-04-02', 'YYYY-MM-DD'), 2975, NULL, 20)",
                 "INSERT INTO emp VALUES (7698, 'BLAKE', 'MANAGER', 7839, "
                 "TO_DATE('1981-05-01', 'YYYY-MM-DD'), 2850, NULL, 30)",
                 "INSERT INTO emp VALUES (7788, 'SCOTT', 'ANALYST', 7566, "
                 "TO_DATE('1987-04-19', 'YYYY-MM-DD'), 3000, NULL, 20)",
                 "INSERT INTO emp VALUES (7499, 'ALLEN', 'SALESMAN', 7698, "
                 "TO_DATE('1981-02-20', 'YYYY-MM-DD'), 1600, 300, 30)",
                 "INSERT INTO emp VALUES (7521, 'WARD', 'SALESMAN', 7698, "
                 "TO_DATE('1981-02-22', 'YYYY-MM-DD'), 1250.5, 500, 30)",
                 "COMMIT"})
            exec(*s_, sql);
    }
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.sql);
            if (c.error) {
                std::string msg;
                EXPECT_EQ(errorOf(*s_, c.sql, &msg), c.error) << msg;
                continue;
            }
            try {
                EXPECT_EQ(query(*s_, c.sql), c.rows);
            } catch (const vnsim::OraError &e) {
                ADD_FAILURE() << e.message << (e.extraRecords.empty() ? "" : " " + e.extraRecords[0]);
            }
        }
    }
    std::unique_ptr<vnsim::Session> s_;
};

} // namespace

TEST_F(SqlTest, SelectBasics)
{
    check({
        {"SELECT dummy FROM dual", {{"X"}}},
        {"select ename from emp where empno = 7839", {{"KING"}}},
        {"SELECT ENAME FROM SCOTT.EMP WHERE SAL > 2900 ORDER BY SAL DESC",
         {{"KING"}, {"SCOTT"}, {"JONES"}}},
        {"SELECT e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.deptno AND e.empno = 7788",
         {{"SCOTT", "RESEARCH"}}},
        {"SELECT \"ENAME\" FROM \"EMP\" WHERE \"EMPNO\"=7566", {{"JONES"}}},
        {"SELECT ename FROM emp WHERE comm IS NULL AND deptno = 30", {{"BLAKE"}}},
        {"SELECT COUNT(*), SUM(sal), MAX(ename), MIN(hiredate) FROM emp",
         {{"6", "16675.5", "WARD", "1981-02-20 00:00:00"}}},
        {"SELECT UPPER(job), COUNT(*) FROM emp WHERE deptno = 20 GROUP BY job ORDER BY 1", {{"ANALYST", "1"}, {"MANAGER", "1"}}},
        {"SELECT MOD(empno, 2), COUNT(*) FROM emp GROUP BY MOD(empno, 2) ORDER BY 1", {{"0", "3"}, {"1", "3"}}},
        {"SELECT d.dname, (SELECT COUNT(*) FROM emp e WHERE e.deptno = d.deptno) FROM dept d WHERE d.deptno = 10",
         {{"ACCOUNTING", "1"}}},
        {"SELECT deptno, COUNT(*) FROM emp GROUP BY deptno HAVING COUNT(*) > 1 ORDER BY 1",
         {{"20", "2"}, {"30", "3"}}},
        {"SELECT AVG(sal) FROM emp WHERE deptno = 20", {{"2987.5"}}},
        {"SELECT SUM(sal) FROM emp WHERE 1 = 0", {{"<null>"}}},
        {"SELECT COUNT(DISTINCT job) FROM emp", {{"4"}}},
        {"SELECT DISTINCT job FROM emp ORDER BY job", {{"ANALYST"}, {"MANAGER"}, {"PRESIDENT"}, {"SALESMAN"}}},
        {"SELECT ename FROM emp WHERE ename LIKE 'J%'", {{"JONES"}}},
        {"SELECT ename FROM emp WHERE deptno = 10 OR job = 'ANALYST' AND sal > 2000 ORDER BY 1",
         {{"KING"}, {"SCOTT"}}},
        {"SELECT ename FROM emp WHERE sal > 2900 AND (deptno = 10 OR deptno = 30) ORDER BY 1", {{"KING"}}},
        {"SELECT ename FROM emp WHERE NOT deptno = 30 AND comm IS NULL ORDER BY 1",
         {{"JONES"}, {"KING"}, {"SCOTT"}}},
        {"SELECT ename FROM emp WHERE ename LIKE 'j%'", {}},
        {"SELECT ename FROM emp WHERE sal BETWEEN 2900 AND 3000 ORDER BY ename", {{"JONES"}, {"SCOTT"}}},
        {"SELECT ename FROM emp WHERE deptno IN (10, 40)", {{"KING"}}},
        {"SELECT ename FROM emp WHERE sal > ALL (SELECT sal FROM emp WHERE deptno = 20)", {{"KING"}}},
        {"SELECT ename FROM emp WHERE sal >= ANY (SELECT sal FROM emp WHERE deptno = 20) ORDER BY 1",
         {{"JONES"}, {"KING"}, {"SCOTT"}}},
        {"SELECT ename FROM emp WHERE sal > ALL (SELECT comm FROM emp)", {}},
        {"SELECT ename FROM emp WHERE NOT (sal > ALL (SELECT comm FROM emp))", {}},
        {"SELECT ename FROM emp WHERE sal < ALL (SELECT sal FROM emp WHERE 1 = 0) AND deptno = 10", {{"KING"}}},
        {"SELECT ename FROM emp WHERE deptno = ANY (10, 20) AND sal > 2980 ORDER BY 1", {{"KING"}, {"SCOTT"}}},
        {"SELECT ename FROM emp WHERE deptno NOT IN (20, 30, NULL)", {}},
        {"SELECT dname FROM dept WHERE deptno NOT IN (SELECT deptno FROM emp) ", {{"OPERATIONS"}}},
        {"SELECT dname FROM dept d WHERE EXISTS (SELECT 1 FROM emp e WHERE e.deptno = d.deptno "
         "AND e.job = 'ANALYST')",
         {{"RESEARCH"}}},
        {"SELECT ename, (SELECT dname FROM dept d WHERE d.deptno = e.deptno) FROM emp e "
         "WHERE empno = 7839",
         {{"KING", "ACCOUNTING"}}},
        {"SELECT * FROM (SELECT ename, sal FROM emp ORDER BY sal DESC) WHERE ROWNUM <= 2",
         {{"KING", "5000"}, {"SCOTT", "3000"}}},
        {"SELECT COUNT(x) FROM (SELECT 1 x FROM emp)", {{"6"}}},
        {"SELECT ename FROM emp WHERE ROWNUM = 2", {}},
        {"SELECT COUNT(*) FROM emp WHERE ROWNUM <= 4", {{"4"}}},
        {"SELECT COUNT(*) FROM emp WHERE deptno = 30 AND ROWNUM < 3", {{"2"}}},
        {"SELECT ename FROM emp WHERE deptno = 20 AND ROWNUM <= 5 ORDER BY ename DESC", {{"SCOTT"}, {"JONES"}}},
        {"SELECT COUNT(*) FROM (SELECT ename FROM emp WHERE ROWNUM <= 3 ORDER BY ename)", {{"3"}}},
        {"WITH q AS (SELECT deptno, COUNT(*) n FROM emp GROUP BY deptno) "
         "SELECT d.dname, q.n FROM dept d, q WHERE d.deptno = q.deptno AND q.n = 3",
         {{"SALES", "3"}}},
        {"SELECT deptno FROM dept MINUS SELECT deptno FROM emp", {{"40"}}},
        {"SELECT deptno FROM dept INTERSECT SELECT deptno FROM emp WHERE job = 'PRESIDENT'", {{"10"}}},
        {"SELECT 'A' FROM dual UNION SELECT 'A' FROM dual", {{"A"}}},
        {"SELECT 'A' FROM dual UNION ALL SELECT 'A' FROM dual", {{"A"}, {"A"}}},
        {"SELECT d.dname, e.ename FROM dept d, emp e WHERE d.deptno = e.deptno(+) "
         "AND d.deptno = 40",
         {{"OPERATIONS", "<null>"}}},
        {"SELECT d.dname, e.ename FROM emp e, dept d WHERE e.deptno (+)= d.deptno AND d.deptno >= 40",
         {{"OPERATIONS", "<null>"}}},
        {"SELECT d.dname, e.ename FROM dept d LEFT OUTER JOIN emp e ON e.deptno = d.deptno "
         "WHERE d.deptno = 40",
         {{"OPERATIONS", "<null>"}}},
        {"SELECT e.ename FROM emp e INNER JOIN dept d ON d.deptno = e.deptno WHERE d.loc = 'DALLAS' "
         "ORDER BY e.ename",
         {{"JONES"}, {"SCOTT"}}},
        {"SELECT ename, RANK() OVER (ORDER BY sal DESC) FROM emp WHERE deptno = 30 ORDER BY 2",
         {{"BLAKE", "1"}, {"ALLEN", "2"}, {"WARD", "3"}}},
        {"SELECT ename, SUM(sal) OVER (PARTITION BY deptno) FROM emp WHERE deptno = 20 ORDER BY 1",
         {{"JONES", "5975"}, {"SCOTT", "5975"}}},
        {"SELECT ename, comm FROM emp WHERE deptno = 30 ORDER BY comm", {{"ALLEN", "300"}, {"WARD", "500"}, {"BLAKE", "<null>"}}},
        {"SELECT ename, comm FROM emp WHERE deptno = 30 ORDER BY comm DESC", {{"BLAKE", "<null>"}, {"WARD", "500"}, {"ALLEN", "300"}}},
        {"SELECT sal * 2 doubled FROM emp WHERE empno = 7521", {{"2501"}}},
        {"SELECT ename FROM emp WHERE sal = '5000'", {{"KING"}}},
        {"SELECT ename FROM emp WHERE hiredate = '17-NOV-81'", {{"KING"}}},
    });
}

TEST_F(SqlTest, ParseAndNameErrors)
{
    check({
        {"SELECT * FROM nosuch", {}, 942},
        {"SELECT nosuch FROM emp", {}, 904},
        {"SELECT ename FROM emp WHERE", {}, 936},
        {"SELECT ename FROM emp emp2 extra", {}, 933},
        {"SELECT ename emp", {}, 923},
        {"SELECT ename FROM emp;", {}, 911},
        {"SELECT 'abc FROM dual", {}, 1756},
        {"SELECT deptno FROM emp e, dept d", {}, 918},
        {"SELEC 1 FROM dual", {}, 900},
        {"SELECT ename, COUNT(*) FROM emp", {}, 937},
        {"SELECT deptno, ename FROM emp GROUP BY deptno", {}, 979},
        {"SELECT deptno FROM emp GROUP BY deptno HAVING sal > 1", {}, 979},
        {"SELECT * FROM emp GROUP BY deptno", {}, 979},
        {"SELECT DISTINCT job FROM emp ORDER BY ename", {}, 1791},
        {"SELECT deptno, COUNT(*) FROM emp GROUP BY deptno ORDER BY sal", {}, 979},
        {"SELECT 1 / 0 FROM dual", {}, 1476},
        {"SELECT TO_NUMBER('12x') FROM dual", {}, 1722},
        {"SELECT ename FROM emp WHERE sal = 'abc'", {}, 1722},
        {"SELECT TO_DATE('2020-13-01', 'YYYY-MM-DD') FROM dual", {}, 1843},
        {"SELECT TO_DATE('2020-01-01 xx', 'YYYY-MM-DD') FROM dual", {}, 1830},
        {"SELECT TO_DATE('abcd-01-01', 'YYYY-MM-DD') FROM dual", {}, 1858},
        {"SELECT TO_DATE('2020-02-30', 'YYYY-MM-DD') FROM dual", {}, 1839},
        {"SELECT TO_DATE('2020x01', 'YYYY\"y\"MM') FROM dual", {}, 1861},
        {"SELECT TO_DATE('2020/01/05 25:00', 'YYYY/MM/DD HH24:MI') FROM dual", {}, 1850},
        {"SELECT nofunc(1) FROM dual", {}, 904},
        {"SELECT SUBSTR('a') FROM dual", {}, 909},
        {"SELECT nosuch_seq.NEXTVAL FROM dual", {}, 2289},
        {"MERGE INTO emp e USING dual ON (1 = 1) WHEN MATCHED THEN UPDATE SET e.nosuch = 1", {}, 904},
        {"ASSOCIATE STATISTICS WITH FUNCTIONS f USING s", {}, 3001},
        {"INSERT ALL INTO dept VALUES (50, 'X', 'Y') SELECT * FROM dual", {}, 3001},
        // A select-list alias in ORDER BY stands alone: a word after it is
        // not the statement's, an operator makes it an unknown name.
        {"SELECT ename x FROM emp ORDER BY x FETCH FIRST 2 ROWS ONLY", {}, 933},
        {"SELECT ename x FROM emp ORDER BY x extra", {}, 933},
        {"SELECT ename x FROM emp ORDER BY x || 'a'", {}, 904},
        {"SELECT ename x FROM emp WHERE deptno = 20 ORDER BY x DESC NULLS LAST", {{"SCOTT"}, {"JONES"}}},
    });
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "SELECT empno, enam FROM emp", &msg), 904);
    EXPECT_EQ(msg, "ORA-00904: \"ENAM\": invalid identifier");
    try {
        query(*s_, "SELECT empno,\n  enam FROM emp");
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.parseOffset, 16u);
    }
    try {
        query(*s_, "SELECT * FROM  nosuch");
        FAIL();
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.message, "ORA-00942: table or view does not exist");
        EXPECT_EQ(e.parseOffset, 15u);
    }
}

TEST_F(SqlTest, Functions)
{
    check({
        {"SELECT NVL(NULL, 'x'), NVL2(1, 'a', 'b'), NVL2(NULL, 'a', 'b') FROM dual", {{"x", "a", "b"}}},
        {"SELECT DECODE(2, 1, 'one', 2, 'two', 'other'), DECODE(NULL, NULL, 'null', 'x'), "
         "DECODE(9, 1, 'one') FROM dual",
         {{"two", "null", "<null>"}}},
        {"SELECT CASE WHEN 1 = 2 THEN 'a' WHEN 2 = 2 THEN 'b' END, CASE 3 WHEN 3 THEN 'c' ELSE 'd' END "
         "FROM dual",
         {{"b", "c"}}},
        {"SELECT SUBSTR('abcdef', 2, 3), SUBSTR('abcdef', -2), SUBSTR('abc', 5), INSTR('abcabc', 'c', 1, 2) "
         "FROM dual",
         {{"bcd", "ef", "<null>", "6"}}},
        {"SELECT LENGTH('日本語'), LENGTHB('日本語'), LENGTH('') FROM dual", {{"3", "9", "<null>"}}},
        {"SELECT UPPER('aBc'), LOWER('AbC'), INITCAP('hello wORLD') FROM dual", {{"ABC", "abc", "Hello World"}}},
        {"SELECT LPAD('7', 3, '0'), RPAD('ab', 5, '*'), RPAD('abc', 2), LPAD('x', 3) FROM dual",
         {{"007", "ab***", "ab", "  x"}}},
        {"SELECT TRIM('  a  '), LTRIM('xxa', 'x'), RTRIM('a  '), TRIM(LEADING '0' FROM '007') FROM dual",
         {{"a", "a", "a", "7"}}},
        {"SELECT REPLACE('banana', 'an', 'AN'), REPLACE('abc', 'b'), TRANSLATE('abc', 'ab', 'x') FROM dual",
         {{"bANANa", "ac", "xc"}}},
        {"SELECT 'a' || NULL || 'b', CONCAT('x', 'y') FROM dual", {{"ab", "xy"}}},
        {"SELECT TO_CHAR(1234.5, '99999.99'), TO_CHAR(0.5), TO_CHAR(-0.5), TO_CHAR(7, 'FM000') FROM dual",
         {{"  1234.50", ".5", "-.5", "007"}}},
        {"SELECT TO_CHAR(TO_DATE('2024-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS'), "
         "'DD-MON-YYYY HH:MI:SS AM Dy') FROM dual",
         {{"05-MAR-2024 02:07:09 PM Tue"}}},
        {"SELECT TO_NUMBER('  42 '), TO_NUMBER('1,234.5', '9,999.9') FROM dual", {{"42", "1234.5"}}},
        {"SELECT TRUNC(15.79, 1), ROUND(15.75, 1), ROUND(-2.5), TRUNC(-2.5), ROUND(1234, -2) FROM dual",
         {{"15.7", "15.8", "-3", "-2", "1200"}}},
        {"SELECT MOD(11, 4), MOD(-11, 4), ABS(-3), CEIL(2.1), FLOOR(-2.1), SIGN(-7) FROM dual",
         {{"3", "-3", "3", "3", "-3", "-1"}}},
        {"SELECT POWER(2, 10), SQRT(16), POWER(2, -1) FROM dual", {{"1024", "4", ".5"}}},
        {"SELECT 1 / 3 FROM dual", {{".3333333333333333333333333333333333333333"}}},
        {"SELECT 0.1 + 0.2, 12345678901234567890123456789 + 1 FROM dual",
         {{".3", "12345678901234567890123456790"}}},
        {"SELECT GREATEST(1, 5, 3), LEAST('b', 'a'), GREATEST(1, NULL) FROM dual", {{"5", "a", "<null>"}}},
        {"SELECT ADD_MONTHS(TO_DATE('2024-01-31', 'YYYY-MM-DD'), 1), "
         "LAST_DAY(TO_DATE('2024-02-10', 'YYYY-MM-DD')) FROM dual",
         {{"2024-02-29 00:00:00", "2024-02-29 00:00:00"}}},
        {"SELECT MONTHS_BETWEEN(TO_DATE('2024-03-31', 'YYYY-MM-DD'), TO_DATE('2024-01-31', 'YYYY-MM-DD')) "
         "FROM dual",
         {{"2"}}},
        {"SELECT TO_DATE('2024-01-01', 'YYYY-MM-DD') + 1.5, "
         "TO_DATE('2024-01-03', 'YYYY-MM-DD') - TO_DATE('2024-01-01 12:00', 'YYYY-MM-DD HH24:MI') FROM dual",
         {{"2024-01-02 12:00:00", "1.5"}}},
        {"SELECT TRUNC(TO_DATE('2024-05-17 13:45', 'YYYY-MM-DD HH24:MI')), "
         "TRUNC(TO_DATE('2024-05-17', 'YYYY-MM-DD'), 'MM') FROM dual",
         {{"2024-05-17 00:00:00", "2024-05-01 00:00:00"}}},
        {"SELECT CHR(65), ASCII('A'), RAWTOHEX(HEXTORAW('0aff')), NULLIF(1, 1), NULLIF(1, 2), "
         "COALESCE(NULL, NULL, 3) FROM dual",
         {{"A", "65", "0AFF", "<null>", "1", "3"}}},
        {"SELECT USER, SIGN(UID) FROM dual", {{"SCOTT", "1"}}},
        {"SELECT SYS_CONTEXT('USERENV', 'SESSION_USER'), SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM dual",
         {{"SCOTT", "SCOTT"}}},
        {"SELECT COUNT(*) FROM dual WHERE SYSDATE > TO_DATE('2000-01-01', 'YYYY-MM-DD')", {{"1"}}},
        {"SELECT CASE WHEN '' IS NULL THEN 'null' ELSE 'not' END FROM dual", {{"null"}}},
    });
}

TEST_F(SqlTest, DescribeSelectList)
{
    auto st = s_->prepare("SELECT empno, ename, hiredate, sal, 'AB' lit, COUNT(*) OVER () n, "
                          "ROWID, sal + 1 FROM emp");
    EXPECT_EQ(st->type(), vnsim::StmtSelect);
    auto cols = st->describe();
    ASSERT_EQ(cols.size(), 8u);
    EXPECT_EQ(cols[0].name, "EMPNO");
    EXPECT_EQ(cols[0].type, vnsim::type::Number);
    EXPECT_EQ(cols[0].precision, 4);
    EXPECT_EQ(cols[0].scale, 0);
    EXPECT_FALSE(cols[0].nullable);
    EXPECT_EQ(cols[1].type, vnsim::type::Varchar2);
    EXPECT_EQ(cols[1].size, 10u);
    EXPECT_FALSE(cols[1].nullable);
    EXPECT_EQ(cols[2].type, vnsim::type::Date);
    EXPECT_EQ(cols[2].size, 7u);
    EXPECT_EQ(cols[3].precision, 7);
    EXPECT_EQ(cols[3].scale, 2);
    EXPECT_TRUE(cols[3].nullable);
    EXPECT_EQ(cols[4].name, "LIT");
    EXPECT_EQ(cols[4].type, vnsim::type::Char);
    EXPECT_EQ(cols[4].size, 2u);
    EXPECT_EQ(cols[5].name, "N");
    EXPECT_EQ(cols[5].type, vnsim::type::Number);
    EXPECT_EQ(cols[6].name, "ROWID");
    EXPECT_EQ(cols[6].type, vnsim::type::Rowid);
    EXPECT_EQ(cols[7].name, "SAL+1");
    EXPECT_EQ(cols[7].scale, -127);
}

// A qualified column is headed by its own name, as Oracle heads it; only an
// expression keeps its text.
TEST_F(SqlTest, QualifiedColumnsAreHeadedByTheirNames)
{
    struct T {
        const char *sql;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT e.empno, E.ename, scott.emp.sal FROM emp e, scott.emp WHERE 1 = 0",
         {"EMPNO", "ENAME", "SAL"}},
        {"SELECT e.\"ENAME\", e.sal + 1, d.dname FROM emp e JOIN dept d ON d.deptno = e.deptno",
         {"ENAME", "E.SAL+1", "DNAME"}},
        {"SELECT x.* FROM (SELECT e.empno FROM emp e) x", {"EMPNO"}},
    };
    for (const T &c : cases) {
        SCOPED_TRACE(c.sql);
        auto st = s_->prepare(c.sql);
        auto cols = st->describe();
        std::vector<std::string> got;
        for (const auto &col : cols)
            got.push_back(col.name);
        EXPECT_EQ(got, c.names);
    }
}

// One column fed by several branches is as long as its longest character
// value, so a client that sizes its buffers by the describe loses nothing.
TEST_F(SqlTest, BranchesMeetingInOneColumnTakeTheLongestCharacterType)
{
    struct T {
        const char *sql;
        uint16_t type;
        uint32_t size;
        const char *value; // of the last row
    } cases[] = {
        {"SELECT 'a' FROM dual UNION ALL SELECT 'abcd' FROM dual", vnsim::type::Char, 4, "abcd"},
        {"SELECT 'abcd' FROM dual UNION SELECT 'a' FROM dual ORDER BY 1", vnsim::type::Char, 4, "abcd"},
        {"SELECT NULL FROM dual UNION ALL SELECT 'abc' FROM dual", vnsim::type::Varchar2, 3, "abc"},
        {"SELECT ename FROM emp WHERE 1 = 0 UNION ALL SELECT 'a much longer text' FROM dual",
         vnsim::type::Varchar2, 18, "a much longer text"},
        {"SELECT CASE WHEN 1 = 0 THEN 'a' ELSE 'abcde' END FROM dual", vnsim::type::Char, 5, "abcde"},
        {"SELECT CASE 1 WHEN 2 THEN 'x' WHEN 1 THEN 'xyz' END FROM dual", vnsim::type::Char, 3, "xyz"},
        {"SELECT DECODE(1, 2, 'x', 3, 'xy', 'xyz!') FROM dual", vnsim::type::Varchar2, 4, "xyz!"},
        {"SELECT DECODE(1, 2, 'x', 1, 'abcdef') FROM dual", vnsim::type::Varchar2, 6, "abcdef"},
    };
    for (const T &c : cases) {
        SCOPED_TRACE(c.sql);
        auto st = s_->prepare(c.sql);
        auto cols = st->describe();
        ASSERT_EQ(cols.size(), 1u);
        EXPECT_EQ(cols[0].type, c.type);
        EXPECT_EQ(cols[0].size, c.size);
        Rows r = query(*s_, c.sql);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back()[0], c.value);
    }
}

TEST_F(SqlTest, StatementTypesAndPlaceholders)
{
    struct T {
        const char *sql;
        int type;
    };
    for (T t : {T{"SELECT 1 FROM dual", 1}, T{"with q as (select 1 from dual) select * from q", 1},
                T{"UPDATE emp SET sal = 1", 2}, T{"DELETE emp", 3}, T{"INSERT INTO emp VALUES (1)", 4},
                T{"CREATE TABLE x (a NUMBER)", 5}, T{"DROP TABLE x", 6},
                T{"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY'", 7}, T{"BEGIN NULL; END;", 8},
                T{"DECLARE x NUMBER; BEGIN NULL; END;", 9}, T{"COMMIT", 0}}) {
        EXPECT_EQ(s_->prepare(t.sql)->type(), t.type) << t.sql;
    }
    // SQL: every occurrence is a position; PL/SQL: a repeated name is one.
    auto st = s_->prepare("SELECT :a, :\"New_Rowid\", :a, :12, x := 1 FROM dual");
    EXPECT_EQ(st->placeholders(), (std::vector<std::string>{"A", "New_Rowid", "A", "12"}));
    auto block = s_->prepare("BEGIN :a := :b + :a; :\"c\" := :1 || :1; END;");
    EXPECT_EQ(block->placeholders(), (std::vector<std::string>{"A", "B", "c", "1"}));
}

TEST_F(SqlTest, HierarchicalQueries)
{
    check({
        {"SELECT LEVEL, ename FROM emp START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr "
         "ORDER SIBLINGS BY ename",
         {{"1", "KING"}, {"2", "BLAKE"}, {"3", "ALLEN"}, {"3", "WARD"}, {"2", "JONES"}, {"3", "SCOTT"}}},
        {"SELECT LPAD(' ', 2 * (LEVEL - 1)) || ename FROM emp CONNECT BY mgr = PRIOR empno "
         "START WITH ename = 'JONES'",
         {{"JONES"}, {"  SCOTT"}}},
        {"SELECT SYS_CONNECT_BY_PATH(ename, '/') FROM emp WHERE job = 'ANALYST' "
         "START WITH mgr IS NULL CONNECT BY PRIOR empno = mgr",
         {{"/KING/JONES/SCOTT"}}},
        {"SELECT MAX(LEVEL) FROM emp START WITH empno = 7839 CONNECT BY PRIOR empno = mgr", {{"3"}}},
        {"SELECT ename FROM emp START WITH empno = 7788 CONNECT BY empno = PRIOR mgr ORDER BY LEVEL DESC",
         {{"KING"}, {"JONES"}, {"SCOTT"}}},
        {"SELECT LEVEL FROM dual", {}, 976},
    });
    // A cycle in the data is Oracle's ORA-01436; NOCYCLE walks around it.
    exec(*s_, "UPDATE emp SET mgr = 7788 WHERE empno = 7839");
    EXPECT_EQ(errorOf(*s_, "SELECT COUNT(*) FROM emp START WITH empno = 7839 CONNECT BY PRIOR empno = mgr"), 1436);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp START WITH empno = 7839 CONNECT BY NOCYCLE PRIOR empno = mgr"),
              (Rows{{"6"}}));
    s_->rollback();
}

TEST_F(SqlTest, MergeUpdatesMatchedAndInsertsTheRest)
{
    exec(*s_, "CREATE TABLE bonus (empno NUMBER(4) PRIMARY KEY, amount NUMBER)");
    exec(*s_, "INSERT INTO bonus VALUES (7839, 10)");
    EXPECT_EQ(exec(*s_, "MERGE INTO bonus b USING (SELECT empno, sal FROM emp WHERE deptno = 10 OR empno = 7566) e "
                        "ON (b.empno = e.empno) "
                        "WHEN MATCHED THEN UPDATE SET b.amount = b.amount + e.sal / 100 "
                        "WHEN NOT MATCHED THEN INSERT (empno, amount) VALUES (e.empno, e.sal / 10)"),
              2u);
    EXPECT_EQ(query(*s_, "SELECT empno, amount FROM bonus ORDER BY empno"),
              (Rows{{"7566", "297.5"}, {"7839", "60"}}));
    EXPECT_EQ(exec(*s_, "MERGE INTO bonus b USING emp e ON (b.empno = e.empno) "
                        "WHEN MATCHED THEN UPDATE SET amount = 0 WHERE e.sal > 4000"),
              1u);
    EXPECT_EQ(query(*s_, "SELECT amount FROM bonus WHERE empno = 7839"), (Rows{{"0"}}));
}

TEST_F(SqlTest, MergeRefusesATargetRowMetByTwoSourceRows)
{
    exec(*s_, "CREATE TABLE bonus (empno NUMBER(4) PRIMARY KEY, amount NUMBER)");
    exec(*s_, "INSERT INTO bonus VALUES (7839, 10)");
    exec(*s_, "COMMIT");
    struct MergeCase {
        const char *sql;
        int error;
        uint64_t rows;
    } cases[] = {
        // Department 30 meets three employees.
        {"MERGE INTO dept d USING emp e ON (d.deptno = e.deptno) WHEN MATCHED THEN UPDATE SET d.loc = e.ename",
         30926, 0},
        // The rows that would go in are not made either.
        {"MERGE INTO bonus b USING (SELECT 7839 empno, 1 amount FROM dual UNION ALL SELECT 7839, 2 FROM dual "
         "UNION ALL SELECT 7566, 3 FROM dual) s ON (b.empno = s.empno) "
         "WHEN MATCHED THEN UPDATE SET b.amount = s.amount "
         "WHEN NOT MATCHED THEN INSERT VALUES (s.empno, s.amount)",
         30926, 0},
        // Even when both would write the same value.
        {"MERGE INTO bonus b USING (SELECT 7839 empno FROM emp WHERE deptno = 20) s ON (b.empno = s.empno) "
         "WHEN MATCHED THEN UPDATE SET b.amount = 0",
         30926, 0},
        // A source row the update's WHERE leaves out does not count.
        {"MERGE INTO dept d USING emp e ON (d.deptno = e.deptno) "
         "WHEN MATCHED THEN UPDATE SET d.loc = e.ename WHERE e.job = 'ANALYST'",
         0, 1},
        // Source rows meeting no target row are each inserted.
        {"MERGE INTO bonus b USING (SELECT empno, sal FROM emp WHERE deptno = 30) s ON (b.empno = s.empno) "
         "WHEN MATCHED THEN UPDATE SET b.amount = s.sal WHEN NOT MATCHED THEN INSERT VALUES (s.empno, s.sal)",
         0, 3},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.sql);
        const Rows dept = query(*s_, "SELECT * FROM dept ORDER BY deptno");
        const Rows bonus = query(*s_, "SELECT * FROM bonus ORDER BY empno");
        if (c.error) {
            EXPECT_EQ(errorOf(*s_, c.sql), c.error);
            EXPECT_EQ(query(*s_, "SELECT * FROM dept ORDER BY deptno"), dept);
            EXPECT_EQ(query(*s_, "SELECT * FROM bonus ORDER BY empno"), bonus);
        } else {
            EXPECT_EQ(exec(*s_, c.sql), c.rows);
        }
        s_->rollback();
    }
    // A bind in the source is read by the check as by the statement.
    std::vector<vnsim::Value> binds = {num("20")};
    auto st = s_->prepare("MERGE INTO dept d USING (SELECT deptno, ename FROM emp WHERE deptno = :d) e "
                          "ON (d.deptno = e.deptno) WHEN MATCHED THEN UPDATE SET d.loc = e.ename");
    std::vector<vnsim::Value *> ptrs = {&binds[0]};
    try {
        st->execute(ptrs);
        ADD_FAILURE() << "two employees of department 20 updated it";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(e.code, 30926);
    }
    binds[0] = num("10");
    EXPECT_EQ(st->execute(ptrs), 1u);
    EXPECT_EQ(query(*s_, "SELECT loc FROM dept WHERE deptno = 10"), (Rows{{"KING"}}));
}

TEST_F(SqlTest, CompoundQueriesKeepEachColumnInOneDatatypeGroup)
{
    check({
        {"SELECT 1 FROM dual UNION SELECT 'a' FROM dual", {}, 1790},
        {"SELECT 'a' FROM dual UNION ALL SELECT 1 FROM dual", {}, 1790},
        {"SELECT hiredate FROM emp INTERSECT SELECT sal FROM emp", {}, 1790},
        {"SELECT ename FROM emp MINUS SELECT hiredate FROM emp", {}, 1790},
        {"SELECT empno, ename FROM emp UNION SELECT ename, empno FROM emp", {}, 1790},
        {"SELECT CAST(NULL AS NUMBER) FROM dual UNION SELECT 'a' FROM dual", {}, 1790},
        {"SELECT TO_CHAR(sal) FROM emp UNION SELECT sal FROM emp", {}, 1790},
        // A mismatch past the first pair of branches, or inside a subquery.
        {"SELECT 1 FROM dual UNION SELECT 2 FROM dual UNION SELECT SYSDATE FROM dual", {}, 1790},
        {"SELECT COUNT(*) FROM (SELECT deptno FROM dept UNION SELECT dname FROM dept)", {}, 1790},
        // Within a group lengths, precisions and CHAR against VARCHAR2 differ freely; NULL meets anything.
        {"SELECT ename FROM emp WHERE empno = 7839 UNION SELECT dname FROM dept WHERE deptno = 10 "
         "UNION SELECT CAST('X' AS CHAR(3)) FROM dual",
         {{"ACCOUNTING"}, {"KING"}, {"X  "}}},
        {"SELECT sal FROM emp WHERE empno = 7839 UNION SELECT deptno FROM dept WHERE deptno = 10 ORDER BY 1",
         {{"10"}, {"5000"}}},
        {"SELECT NULL, ename FROM emp WHERE empno = 7839 UNION ALL SELECT deptno, NULL FROM dept WHERE deptno = 10",
         {{"<null>", "KING"}, {"10", "<null>"}}},
        {"SELECT TO_CHAR(hiredate, 'YYYY') FROM emp WHERE empno = 7788 UNION SELECT '' FROM dual ORDER BY 1",
         {{"1987"}, {"<null>"}}},
        {"SELECT hiredate FROM emp WHERE empno = 7839 UNION SELECT TO_DATE('2001-01-01', 'YYYY-MM-DD') FROM dual "
         "ORDER BY 1",
         {{"1981-11-17 00:00:00"}, {"2001-01-01 00:00:00"}}},
        {"SELECT hiredate FROM emp WHERE empno = 7839 UNION ALL SELECT TIMESTAMP '2001-01-01 10:00:00' FROM dual",
         {{"1981-11-17 00:00:00"}, {"2001-01-01 10:00:00"}}},
    });
}

TEST_F(SqlTest, GreatestAndLeastCompareAsTheirFirstValueIsTyped)
{
    check({
        // After text, every value is compared as text.
        {"SELECT GREATEST('10', 9) FROM dual", {{"9"}}},
        {"SELECT LEAST('10', 9) FROM dual", {{"10"}}},
        {"SELECT GREATEST('a', 1) FROM dual", {{"a"}}},
        {"SELECT GREATEST(ename, deptno) FROM emp WHERE empno = 7839", {{"KING"}}},
        // After a number, text is read as a number, and a number comes back.
        {"SELECT GREATEST(9, '10') + 1 FROM dual", {{"11"}}},
        {"SELECT LEAST(2, '10') FROM dual", {{"2"}}},
        {"SELECT LEAST(1, 'x') FROM dual", {}, 1722},
        {"SELECT GREATEST(sal, comm) FROM emp WHERE empno = 7499", {{"1600"}}},
        {"SELECT LEAST(hiredate, TO_DATE('1981-03-01', 'YYYY-MM-DD')) FROM emp WHERE empno = 7839",
         {{"1981-03-01 00:00:00"}}},
        // One NULL makes the answer NULL.
        {"SELECT GREATEST(1, NULL, 3) FROM dual", {{"<null>"}}},
        {"SELECT LEAST('a', NULL) FROM dual", {{"<null>"}}},
    });
}

TEST_F(SqlTest, CastToAShorterCharacterTypeKeepsWhatFits)
{
    check({
        {"SELECT CAST('ROAD-1234' AS VARCHAR2(8)) FROM dual", {{"ROAD-123"}}},
        {"SELECT CAST(ename AS CHAR(3)) || '|' FROM emp WHERE empno = 7839", {{"KIN|"}}},
        {"SELECT CAST('ab' AS CHAR(4)) || '|' FROM dual", {{"ab  |"}}},
        // Whole characters only: bytes, or characters when the length says so.
        {"SELECT CAST('\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e' AS VARCHAR2(7)) FROM dual", {{"\xe6\x97\xa5\xe6\x9c\xac"}}},
        {"SELECT CAST('\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e' AS VARCHAR2(2 CHAR)) FROM dual",
         {{"\xe6\x97\xa5\xe6\x9c\xac"}}},
        {"SELECT LENGTHB(CAST('\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e' AS VARCHAR2(2))) FROM dual", {{"<null>"}}},
        // A column does not cut what goes into it.
        {"INSERT INTO dept VALUES (50, 'ABCDEFGHIJKLMNOP', 'X')", {}, 12899},
        {"SELECT CAST(123456 AS NUMBER(3)) FROM dual", {}, 1438},
    });
}

TEST_F(SqlTest, DmlTakesDefaultAndSetsAColumnOnce)
{
    exec(*s_, "CREATE TABLE dflt (id NUMBER, a NUMBER DEFAULT 7, b VARCHAR2(5) DEFAULT 'x', c DATE)");
    exec(*s_, "INSERT INTO dflt VALUES (1, DEFAULT, DEFAULT, DEFAULT)");
    exec(*s_, "INSERT INTO dflt (b, id, a) VALUES ('y', 2, DEFAULT)");
    exec(*s_, "INSERT INTO dflt (id, c) VALUES (3, DEFAULT)");
    exec(*s_, "UPDATE dflt SET a = 1 WHERE id = 3");
    exec(*s_, "UPDATE dflt SET a = DEFAULT, b = 'r' WHERE id = 3");
    check({
        {"SELECT id, a, b, c FROM dflt ORDER BY id",
         {{"1", "7", "x", "<null>"}, {"2", "7", "y", "<null>"}, {"3", "7", "r", "<null>"}}},
        // DEFAULT is a value of its own, never part of an expression.
        {"INSERT INTO dflt VALUES (4, DEFAULT + 1, 'z', NULL)", {}, 936},
        {"UPDATE dflt SET a = 1, a = 2", {}, 957},
        {"UPDATE dflt SET (a, b) = (SELECT 1, 'q' FROM dual), b = 'r'", {}, 957},
    });
}

// A part of a character value, or the value trimmed, is described with the
// value's length; the copy holds every character, a CHAR's included.
TEST_F(SqlTest, PartsAndTrimsAreDescribedWithTheirArgumentsLength)
{
    exec(*s_, "CREATE TABLE pc (c CHAR(6), v VARCHAR2(8))");
    exec(*s_, "INSERT INTO pc VALUES ('ab', ' éé x ')");
    exec(*s_, "CREATE TABLE pt AS SELECT SUBSTR(v, 2) a, SUBSTR(v, 1, 3) b, SUBSTRB(c, 2) c, TRIM(v) d, "
              "TRIM(LEADING ' ' FROM c) e, LTRIM(v, ' é') f, RTRIM(c) g, SUBSTR(v, LENGTH(c)) h, "
              "TRIM(v || c) i FROM pc");
    check({
        {"SELECT column_name, data_type, data_length FROM user_tab_columns WHERE table_name = 'PT' ORDER BY column_id",
         {{"A", "VARCHAR2", "8"},
          {"B", "VARCHAR2", "8"},
          {"C", "VARCHAR2", "6"},
          {"D", "VARCHAR2", "8"},
          {"E", "VARCHAR2", "6"},
          {"F", "VARCHAR2", "8"},
          {"G", "VARCHAR2", "6"},
          {"H", "VARCHAR2", "8"},
          {"I", "VARCHAR2", "14"}}},
        {"SELECT a || '|', b || '|', c || '|', d || '|', e || '|', f || '|', g || '|', h || '|' FROM pt",
         {{"éé x |", " éé|", "b    |", "éé x|", "ab    |", "x |", "ab|", " |"}}},
    });
}

// A NULL branch takes its column's type from the other branches.
TEST_F(SqlTest, NullInACompoundQueryTakesTheOtherBranchsType)
{
    exec(*s_, "CREATE TABLE u1 AS SELECT NULL a, 1 b, NULL c, NULL d FROM dual UNION ALL "
              "SELECT 2, NULL, hiredate, ename FROM emp WHERE empno = 7839");
    check({
        {"SELECT column_name, data_type, data_length FROM user_tab_columns WHERE table_name = 'U1' ORDER BY column_id",
         {{"A", "NUMBER", "22"}, {"B", "NUMBER", "22"}, {"C", "DATE", "7"}, {"D", "VARCHAR2", "10"}}},
        {"SELECT a + 1, b, c, d FROM u1 ORDER BY 1",
         {{"3", "<null>", "1981-11-17 00:00:00", "KING"}, {"<null>", "1", "<null>", "<null>"}}},
    });
}
