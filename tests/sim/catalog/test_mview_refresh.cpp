// DBMS_MVIEW.REFRESH by method: a complete refresh refills the container, a
// fast one applies what the masters' logs recorded and leaves the rows it
// did not touch where they were; the methods a view cannot take fail.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

class MviewRefreshTest : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "GRANT CREATE MATERIALIZED VIEW TO scott");
        s_ = scott();
        exec(*s_, "CREATE TABLE dept (deptno NUMBER PRIMARY KEY, dname VARCHAR2(14))");
        exec(*s_, "CREATE TABLE emp (empno NUMBER PRIMARY KEY, ename VARCHAR2(10), sal NUMBER, "
                  "deptno NUMBER REFERENCES dept)");
        exec(*s_, "INSERT INTO dept VALUES (10, 'ACCOUNTING')");
        exec(*s_, "INSERT INTO dept VALUES (20, 'RESEARCH')");
        const char *emps[] = {"(7782, 'CLARK', 2450, 10)", "(7839, 'KING', 5000, 10)",
                              "(7369, 'SMITH', 800, 20)", "(7566, 'JONES', 2975, 20)",
                              "(7902, 'FORD', 3000, 20)"};
        for (const char *e : emps)
            exec(*s_, std::string("INSERT INTO emp VALUES ") + e);
        exec(*s_, "COMMIT");
    }
    // The rows the view holds and the rows its query gives, each way.
    void expectMatchesQuery(const std::string &view, const std::string &sql)
    {
        EXPECT_EQ(query(*s_, "SELECT count(*) FROM (SELECT * FROM " + view + " MINUS " + sql + ")"),
                  (Rows{{"0"}}));
        EXPECT_EQ(query(*s_, "SELECT count(*) FROM (" + sql + " MINUS SELECT * FROM " + view + ")"),
                  (Rows{{"0"}}));
        EXPECT_EQ(query(*s_, "SELECT count(*) FROM " + view),
                  query(*s_, "SELECT count(*) FROM (" + sql + ")"));
    }
    Rows lastRefresh(const std::string &view)
    {
        return query(*s_,
                     "SELECT last_refresh_type, staleness FROM user_mviews WHERE mview_name = '" +
                         view + "'");
    }
    std::unique_ptr<vnsim::Session> s_;
};

const char *const kJoin = "SELECT e.empno, e.ename, e.sal, d.dname FROM emp e, dept d WHERE "
                          "e.deptno = d.deptno AND e.sal > 1000";

TEST_F(MviewRefreshTest, FastRefreshAppliesTheLoggedChangesOfAJoin)
{
    exec(*s_, "CREATE MATERIALIZED VIEW LOG ON emp");
    exec(*s_, "CREATE MATERIALIZED VIEW LOG ON dept");
    exec(*s_, std::string("CREATE MATERIALIZED VIEW emp_dept REFRESH FAST AS ") + kJoin);
    expectMatchesQuery("emp_dept", kJoin);

    exec(*s_, "INSERT INTO emp VALUES (7499, 'ALLEN', 1600, 20)");
    exec(*s_, "UPDATE emp SET sal = 900 WHERE empno = 7566");  // leaves the view
    exec(*s_, "UPDATE emp SET sal = 1300 WHERE empno = 7369"); // comes into it
    exec(*s_, "DELETE FROM emp WHERE empno = 7902");
    exec(*s_, "UPDATE dept SET dname = 'FINANCE' WHERE deptno = 10");
    exec(*s_, "COMMIT");
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM emp_dept"), (Rows{{"4"}})); // not yet refreshed

    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('emp_dept', 'F'); END;");
    expectMatchesQuery("emp_dept", kJoin);
    EXPECT_EQ(lastRefresh("EMP_DEPT"), (Rows{{"FAST", "FRESH"}}));
    EXPECT_EQ(query(*s_, "SELECT (SELECT count(*) FROM mlog$_emp) + (SELECT count(*) FROM "
                         "mlog$_dept) FROM dual"),
              (Rows{{"0"}}));
    // The row a change touched moves; the one it left alone stays put.
    Rows kingBefore = query(*s_, "SELECT rowid FROM emp_dept WHERE empno = 7839");
    Rows allenBefore = query(*s_, "SELECT rowid FROM emp_dept WHERE empno = 7499");
    exec(*s_, "UPDATE emp SET sal = 5100 WHERE empno = 7839");
    exec(*s_, "COMMIT");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('emp_dept', 'F'); END;");
    EXPECT_EQ(query(*s_, "SELECT rowid FROM emp_dept WHERE empno = 7499"), allenBefore);
    EXPECT_NE(query(*s_, "SELECT rowid FROM emp_dept WHERE empno = 7839"), kingBefore);
    expectMatchesQuery("emp_dept", kJoin);

    // A complete refresh gives the same rows by another road.
    exec(*s_, "DELETE FROM emp WHERE deptno = 10");
    exec(*s_, "COMMIT");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH(list => 'emp_dept', method => 'C'); END;");
    expectMatchesQuery("emp_dept", kJoin);
    EXPECT_EQ(lastRefresh("EMP_DEPT"), (Rows{{"COMPLETE", "FRESH"}}));
}

TEST_F(MviewRefreshTest, FastRefreshKeepsDuplicateRowsCounted)
{
    exec(*s_, "CREATE MATERIALIZED VIEW LOG ON emp");
    const char *sql = "SELECT deptno FROM emp";
    exec(*s_, std::string("CREATE MATERIALIZED VIEW depts REFRESH FAST AS ") + sql);
    exec(*s_, "DELETE FROM emp WHERE empno = 7369");
    exec(*s_, "INSERT INTO emp (empno, deptno) VALUES (1, 10)");
    exec(*s_, "INSERT INTO emp (empno, deptno) VALUES (2, NULL)");
    exec(*s_, "INSERT INTO emp (empno, deptno) VALUES (3, NULL)");
    exec(*s_, "COMMIT");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('depts'); END;");
    EXPECT_EQ(query(*s_, "SELECT deptno, count(*) FROM depts GROUP BY deptno ORDER BY deptno"),
              (Rows{{"10", "3"}, {"20", "2"}, {"<null>", "2"}}));
    EXPECT_EQ(lastRefresh("DEPTS"), (Rows{{"FAST", "FRESH"}}));
    exec(*s_, "DELETE FROM emp WHERE deptno IS NULL OR empno = 7782");
    exec(*s_, "COMMIT");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('depts', 'f'); END;");
    EXPECT_EQ(query(*s_, "SELECT deptno, count(*) FROM depts GROUP BY deptno ORDER BY deptno"),
              (Rows{{"10", "2"}, {"20", "2"}}));
}

TEST_F(MviewRefreshTest, LogKeepsRowsUntilEveryReaderHasRefreshed)
{
    exec(*s_, "CREATE MATERIALIZED VIEW LOG ON emp");
    exec(*s_, "CREATE MATERIALIZED VIEW a REFRESH FAST AS SELECT empno, sal FROM emp");
    exec(*s_, "CREATE MATERIALIZED VIEW b REFRESH FAST AS SELECT empno FROM emp WHERE sal > 2500");
    exec(*s_, "CREATE MATERIALIZED VIEW c REFRESH COMPLETE AS SELECT empno FROM emp");
    exec(*s_, "UPDATE emp SET sal = 2600 WHERE empno = 7782");
    exec(*s_, "COMMIT");
    auto logged = [&] { return query(*s_, "SELECT count(*) FROM mlog$_emp"); };
    EXPECT_EQ(logged(), (Rows{{"1"}}));
    // A view refreshed completely does not read the log.
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('c'); END;");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('a'); END;");
    EXPECT_EQ(logged(), (Rows{{"1"}}));
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM mlog$_emp WHERE snaptime$$ < DATE '3000-01-01'"),
              (Rows{{"1"}}));
    exec(*s_, "DELETE FROM emp WHERE empno = 7902");
    exec(*s_, "COMMIT");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('b'); END;");
    expectMatchesQuery("b", "SELECT empno FROM emp WHERE sal > 2500");
    EXPECT_EQ(logged(), (Rows{{"1"}})); // a has not read the delete
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('a'); END;");
    expectMatchesQuery("a", "SELECT empno, sal FROM emp");
    EXPECT_EQ(logged(), (Rows{{"0"}}));
    // Emptied, the log starts again; both readers see what comes next.
    exec(*s_, "INSERT INTO emp VALUES (1, 'NEW', 9000, 10)");
    exec(*s_, "COMMIT");
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('a, b', 'FF'); END;");
    expectMatchesQuery("a", "SELECT empno, sal FROM emp");
    expectMatchesQuery("b", "SELECT empno FROM emp WHERE sal > 2500");
    EXPECT_EQ(lastRefresh("B"), (Rows{{"FAST", "FRESH"}}));
}

// ALTER ... ADD makes the log record more from then on: the log table, its
// rows and its readers' places stay, and a fast refresh goes on.
TEST_F(MviewRefreshTest, LogRecordsMoreAfterAddAndKeepsItsRows)
{
    exec(*s_, "CREATE MATERIALIZED VIEW LOG ON emp WITH PRIMARY KEY");
    exec(*s_, "CREATE MATERIALIZED VIEW a REFRESH FAST AS SELECT empno, ename FROM emp");
    exec(*s_, "UPDATE emp SET ename = 'CLARKE' WHERE empno = 7782");
    exec(*s_, "COMMIT");
    const std::string id = "SELECT object_id FROM user_objects WHERE object_name = 'MLOG$_EMP'";
    const Rows before = query(*s_, id);
    exec(*s_, "ALTER MATERIALIZED VIEW LOG ON emp ADD ROWID, (sal) INCLUDING NEW VALUES");
    EXPECT_EQ(query(*s_, "SELECT rowids, primary_key, filter_columns, include_new_values FROM user_mview_logs "
                         "WHERE master = 'EMP'"),
              (Rows{{"YES", "YES", "YES", "YES"}}));
    EXPECT_EQ(query(*s_, id), before);
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM mlog$_emp"), (Rows{{"1"}}));
    exec(*s_, "INSERT INTO emp VALUES (1, 'NEW', 9000, 10)");
    exec(*s_, "COMMIT");
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM mlog$_emp WHERE m_row$$ IS NOT NULL AND sal = 9000"),
              (Rows{{"1"}}));
    // What it records already is kept as it is.
    exec(*s_, "ALTER MATERIALIZED VIEW LOG ON emp ADD PRIMARY KEY");
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM user_tab_columns WHERE table_name = 'MLOG$_EMP' AND "
                         "column_name = 'EMPNO'"),
              (Rows{{"1"}}));
    exec(*s_, "BEGIN DBMS_MVIEW.REFRESH('a', 'F'); END;");
    expectMatchesQuery("a", "SELECT empno, ename FROM emp");
    EXPECT_EQ(lastRefresh("A"), (Rows{{"FAST", "FRESH"}}));

    exec(*s_, "CREATE TABLE nokey (n NUMBER)");
    exec(*s_, "CREATE MATERIALIZED VIEW LOG ON nokey WITH ROWID");
    EXPECT_EQ(errorOf(*s_, "ALTER MATERIALIZED VIEW LOG ON nokey ADD PRIMARY KEY"), 12014);
    EXPECT_EQ(errorOf(*s_, "ALTER MATERIALIZED VIEW LOG ON nokey ADD (nothere)"), 904);
    EXPECT_EQ(errorOf(*s_, "ALTER MATERIALIZED VIEW LOG ON dept ADD ROWID"), 12002);
}

struct MethodCase {
    const char *name;
    std::vector<const char *> setup; // after the tables, each must succeed
    const char *call;
    int error;      // ORA code of the call (0: succeeds)
    Rows refreshed; // LAST_REFRESH_TYPE, STALENESS of MV after it
};

void PrintTo(const MethodCase &c, std::ostream *os)
{
    *os << c.name;
}

class MviewMethodTest : public MviewRefreshTest, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P(MviewMethodTest, MethodDecidesHowTheViewIsRefreshed)
{
    const MethodCase &c = GetParam();
    for (const char *sql : c.setup)
        exec(*s_, sql);
    std::string message;
    EXPECT_EQ(errorOf(*s_, c.call, &message), c.error) << message;
    EXPECT_EQ(lastRefresh("MV"), c.refreshed);
    if (c.error == 0)
        expectMatchesQuery("mv", "SELECT empno, sal FROM emp");
}

const char *const kLog = "CREATE MATERIALIZED VIEW LOG ON emp";
const char *const kChange = "UPDATE emp SET sal = sal + 1";

const MethodCase kMethods[] = {
    {"fast without a log",
     {"CREATE MATERIALIZED VIEW mv AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH('mv', 'F'); END;",
     12004,
     {{"COMPLETE", "UNKNOWN"}}},
    {"force without a log refreshes completely",
     {"CREATE MATERIALIZED VIEW mv AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH('mv'); END;",
     0,
     {{"COMPLETE", "FRESH"}}},
    {"force with a log refreshes fast",
     {kLog, "CREATE MATERIALIZED VIEW mv REFRESH FORCE AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH('mv', '?'); END;",
     0,
     {{"FAST", "FRESH"}}},
    {"complete asked of a fast view",
     {kLog, "CREATE MATERIALIZED VIEW mv REFRESH FAST AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH('mv', 'c'); END;",
     0,
     {{"COMPLETE", "FRESH"}}},
    {"a complete view by its own method",
     {kLog, "CREATE MATERIALIZED VIEW mv REFRESH COMPLETE AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH('mv', NULL); END;",
     0,
     {{"COMPLETE", "FRESH"}}},
    {"fast before the first build",
     {kLog,
      "CREATE MATERIALIZED VIEW mv BUILD DEFERRED REFRESH FAST AS SELECT empno, sal FROM emp"},
     "BEGIN DBMS_MVIEW.REFRESH('mv', 'F'); END;",
     12004,
     {{"NA", "UNUSABLE"}}},
    {"force before the first build builds it",
     {kLog,
      "CREATE MATERIALIZED VIEW mv BUILD DEFERRED REFRESH FORCE AS SELECT empno, sal FROM emp"},
     "BEGIN DBMS_MVIEW.REFRESH('mv', '?'); END;",
     0,
     {{"COMPLETE", "FRESH"}}},
    {"never refresh",
     {"CREATE MATERIALIZED VIEW mv NEVER REFRESH AS SELECT empno, sal FROM emp"},
     "BEGIN DBMS_MVIEW.REFRESH('mv'); END;",
     23538,
     {{"COMPLETE", "UNKNOWN"}}},
    {"the second letter goes to the second view",
     {kLog, "CREATE MATERIALIZED VIEW mv REFRESH FAST AS SELECT empno, sal FROM emp",
      "CREATE MATERIALIZED VIEW other AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH('other, mv', 'CF'); END;",
     0,
     {{"FAST", "FRESH"}}},
    {"options after the method",
     {kLog, "CREATE MATERIALIZED VIEW mv REFRESH FAST AS SELECT empno, sal FROM emp", kChange},
     "BEGIN DBMS_MVIEW.REFRESH(list => 'mv', method => 'F', atomic_refresh => FALSE); END;",
     0,
     {{"FAST", "FRESH"}}},
    {"an unknown parameter",
     {"CREATE MATERIALIZED VIEW mv AS SELECT empno, sal FROM emp"},
     "BEGIN DBMS_MVIEW.REFRESH(list => 'mv', speed => 'F'); END;",
     6550,
     {{"COMPLETE", "UNKNOWN"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MviewMethodTest, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<MethodCase> &i) {
                             std::string n;
                             for (const char *p = i.param.name; *p; ++p)
                                 n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

} // namespace
