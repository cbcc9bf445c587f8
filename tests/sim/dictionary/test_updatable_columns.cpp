// Which columns of tables and views take INSERT, UPDATE and DELETE: the
// dictionary answers as the statements through the view behave.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct UpdatableCase {
    const char *view; // the CREATE VIEW's query, the view named V
    Rows columns;     // column, updatable, insertable, deletable
};

const UpdatableCase kUpdatableCases[] = {
    {"SELECT empno, ename AS \"Name\", sal * 12 AS annual FROM emp WHERE deptno = 10",
     {{"ANNUAL", "NO", "NO", "YES"}, {"EMPNO", "YES", "YES", "YES"}, {"Name", "YES", "YES", "YES"}}},
    {"SELECT * FROM emp", {{"DEPTNO", "YES", "YES", "YES"}, {"EMPNO", "YES", "YES", "YES"},
                           {"ENAME", "YES", "YES", "YES"}, {"SAL", "YES", "YES", "YES"}}},
    {"SELECT DISTINCT deptno FROM emp", {{"DEPTNO", "NO", "NO", "NO"}}},
    {"SELECT deptno, COUNT(*) AS n FROM emp GROUP BY deptno", {{"DEPTNO", "NO", "NO", "NO"}, {"N", "NO", "NO", "NO"}}},
    {"SELECT empno, ROWNUM AS r FROM emp", {{"EMPNO", "NO", "NO", "NO"}, {"R", "NO", "NO", "NO"}}},
    {"SELECT empno FROM emp WITH READ ONLY", {{"EMPNO", "NO", "NO", "NO"}}},
    {"SELECT empno FROM emp UNION SELECT deptno FROM emp", {{"EMPNO", "NO", "NO", "NO"}}},
};

class UpdatableColumnsTest : public SimTest, public ::testing::WithParamInterface<UpdatableCase> {};

TEST_P(UpdatableColumnsTest, AnswerAsTheStatementsThroughTheView)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (empno NUMBER PRIMARY KEY, ename VARCHAR2(10), sal NUMBER, deptno NUMBER)");
    exec(*s, std::string("CREATE VIEW v AS ") + GetParam().view);
    const std::string sql = "SELECT column_name, updatable, insertable, deletable FROM %s_updatable_columns WHERE "
                            "table_name = 'V' ORDER BY column_name";
    for (const char *family : {"user", "all"}) {
        char buf[256];
        std::snprintf(buf, sizeof buf, sql.c_str(), family);
        EXPECT_EQ(query(*s, buf), GetParam().columns) << family;
    }
    // What the view says of the first column is what DML through it does.
    const Rows &first = GetParam().columns;
    const std::string column = "\"" + first[0][0] + "\"";
    EXPECT_EQ(errorOf(*s, "UPDATE v SET " + column + " = NULL WHERE 1 = 0") == 0, first[0][1] == "YES");
    EXPECT_EQ(errorOf(*s, "DELETE FROM v WHERE 1 = 0") == 0, first[0][3] == "YES");
    // Tables: every column takes everything.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_updatable_columns WHERE table_name = 'EMP' AND updatable = "
                        "'YES' AND insertable = 'YES' AND deletable = 'YES'"),
              Rows{{"4"}});
}

INSTANTIATE_TEST_SUITE_P(Views, UpdatableColumnsTest, ::testing::ValuesIn(kUpdatableCases));

// A reader who may only query the view learns what it takes all the same;
// the DBA sees every schema's; an invalid view has no columns to show.
TEST_F(SimTest, UpdatableColumnsForOtherReaders)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b NUMBER)");
    exec(*s, "CREATE VIEW v AS SELECT a, a + b AS total FROM t");
    exec(*s, "CREATE VIEW broken AS SELECT a FROM t");
    auto r = userWith("reader");
    exec(*s, "GRANT SELECT ON v TO reader");
    const Rows expected = {{"A", "YES", "YES", "YES"}, {"TOTAL", "NO", "NO", "YES"}};
    EXPECT_EQ(query(*r, "SELECT column_name, updatable, insertable, deletable FROM all_updatable_columns WHERE "
                        "owner = 'SCOTT' AND table_name = 'V' ORDER BY 1"),
              expected);
    EXPECT_EQ(query(*r, "SELECT COUNT(*) FROM all_updatable_columns WHERE owner = 'SCOTT' AND table_name = 'T'"),
              Rows{{"0"}});
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT column_name, updatable, insertable, deletable FROM dba_updatable_columns WHERE "
                        "owner = 'SCOTT' AND table_name = 'V' ORDER BY 1"),
              expected);
    exec(*s, "ALTER TABLE t DROP COLUMN a");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_updatable_columns WHERE table_name = 'BROKEN'"), Rows{{"0"}});
    EXPECT_EQ(query(*s, "SELECT column_name FROM user_updatable_columns WHERE table_name = 'T'"), Rows{{"B"}});
}

} // namespace
