// Function-based and descending indexes: hidden columns, the index views and
// uniqueness over expressions.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

const char *kIndexExprEmp =
    "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10), sal NUMBER(7,2), "
    "hiredate DATE)";

using IndexCase = StatementCase;

class IndexExprTest : public SimTest, public ::testing::WithParamInterface<IndexCase>
{
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_P(IndexExprTest, StatementShowsInTheDictionary)
{
    auto s = scott();
    exec(*s, kIndexExprEmp);
    checkStatementCase(*s, GetParam());
}

const IndexCase kIndexExprCases[] = {
    // Key compression shows with its prefix's number of columns.
    {"KeyCompression",
     {},
     "CREATE INDEX ix ON emp (ename, sal) COMPRESS 1",
     0,
     "SELECT compression, prefix_length FROM user_indexes WHERE index_name = 'IX'",
     {{"ENABLED", "1"}}},
    {"NoKeyCompression",
     {},
     "CREATE INDEX ix ON emp (ename, sal) NOCOMPRESS",
     0,
     "SELECT compression, prefix_length FROM user_indexes WHERE index_name = 'IX'",
     {{"DISABLED", "<null>"}}},
    {"UpperIsFunctionBased",
     {},
     "CREATE INDEX ix ON emp (UPPER(ename))",
     0,
     "SELECT index_type, uniqueness, funcidx_status FROM user_indexes WHERE index_name = 'IX'",
     {{"FUNCTION-BASED NORMAL", "NONUNIQUE", "ENABLED"}}},
    {"ExpressionNormalised",
     {},
     "CREATE INDEX ix ON emp (upper(ename), sal * 12 + nvl(empno, 0))",
     0,
     "SELECT column_position, column_expression FROM user_ind_expressions ORDER BY 1",
     {{"1", "UPPER(\"ENAME\")"}, {"2", "\"SAL\"*12+NVL(\"EMPNO\",0)"}}},
    {"QualifiedColumnAndLiteral",
     {},
     "CREATE INDEX ix ON emp (SUBSTR(emp.ename, 1, 3) || 'x''y')",
     0,
     "SELECT column_expression FROM user_ind_expressions",
     {{"SUBSTR(\"ENAME\",1,3)||'x''y'"}}},
    {"HiddenColumnInTabCols",
     {},
     "CREATE INDEX ix ON emp (UPPER(ename))",
     0,
     "SELECT column_name, data_type, data_length, hidden_column, virtual_column, column_id, "
     "internal_column_id FROM user_tab_cols WHERE table_name = 'EMP' AND hidden_column = 'YES'",
     {{"SYS_NC00005$", "VARCHAR2", "10", "YES", "YES", "<null>", "5"}}},
    {"HiddenColumnNotInTabColumns",
     {},
     "CREATE INDEX ix ON emp (UPPER(ename))",
     0,
     "SELECT COUNT(*) FROM user_tab_columns WHERE table_name = 'EMP'",
     {{"4"}}},
    {"IndColumnsNameHiddenColumn",
     {},
     "CREATE INDEX ix ON emp (empno, UPPER(ename) DESC)",
     0,
     "SELECT column_position, column_name, descend FROM user_ind_columns WHERE index_name = 'IX' "
     "ORDER BY 1",
     {{"1", "EMPNO", "ASC"}, {"2", "SYS_NC00005$", "DESC"}}},
    {"DescColumnIsFunctionBased",
     {},
     "CREATE INDEX ix ON emp (sal DESC)",
     0,
     "SELECT i.index_type, c.column_name, c.descend, e.column_expression FROM user_indexes i, "
     "user_ind_columns c, user_ind_expressions e WHERE c.index_name = i.index_name AND "
     "e.index_name = "
     "i.index_name",
     {{"FUNCTION-BASED NORMAL", "SYS_NC00005$", "DESC", "\"SAL\""}}},
    {"DescColumnHiddenRaw",
     {},
     "CREATE INDEX ix ON emp (ename DESC)",
     0,
     "SELECT data_type, data_length FROM user_tab_cols WHERE column_name LIKE 'SYS_NC%'",
     {{"RAW", "11"}}},
    {"SecondIndexNumbersOn",
     {"CREATE INDEX i1 ON emp (UPPER(ename))"},
     "CREATE INDEX i2 ON emp (LOWER(ename))",
     0,
     "SELECT column_name FROM user_tab_cols WHERE hidden_column = 'YES' ORDER BY 1",
     {{"SYS_NC00005$"}, {"SYS_NC00006$"}}},
    {"BitmapFunctionBased",
     {},
     "CREATE BITMAP INDEX ix ON emp (UPPER(ename))",
     0,
     "SELECT index_type FROM user_indexes",
     {{"FUNCTION-BASED BITMAP"}}},
    {"PlainBitmap",
     {},
     "CREATE BITMAP INDEX ix ON emp (ename)",
     0,
     "SELECT index_type FROM user_indexes",
     {{"BITMAP"}}},
    {"PlainStaysNormal",
     {},
     "CREATE INDEX ix ON emp (ename ASC)",
     0,
     "SELECT index_type, (SELECT COUNT(*) FROM user_ind_expressions) FROM user_indexes",
     {{"NORMAL", "0"}}},
    {"DropTakesHiddenColumns",
     {"CREATE INDEX ix ON emp (UPPER(ename))"},
     "DROP INDEX ix",
     0,
     "SELECT (SELECT COUNT(*) FROM user_tab_cols WHERE hidden_column = 'YES'), "
     "(SELECT COUNT(*) FROM user_ind_expressions) FROM dual",
     {{"0", "0"}}},
    {"DropTableTakesThem",
     {"CREATE INDEX ix ON emp (UPPER(ename))"},
     "DROP TABLE emp PURGE",
     0,
     "SELECT COUNT(*) FROM user_ind_expressions",
     {{"0"}}},
    {"SysdateIsNotPure",
     {},
     "CREATE INDEX ix ON emp (hiredate - SYSDATE)",
     1743,
     "SELECT COUNT(*) FROM user_indexes",
     {{"0"}}},
    {"UserIsNotPure", {}, "CREATE INDEX ix ON emp (NVL(ename, USER))", 1743, nullptr, {}},
    {"AggregateRefused", {}, "CREATE INDEX ix ON emp (MAX(sal))", 934, nullptr, {}},
    {"UnknownColumnInExpression",
     {},
     "CREATE INDEX ix ON emp (UPPER(nothere))",
     904,
     "SELECT COUNT(*) FROM user_objects WHERE object_type = 'INDEX'",
     {{"0"}}},
    {"UnknownPlainColumn", {}, "CREATE INDEX ix ON emp (nothere DESC)", 904, nullptr, {}},
    {"UnknownFunction", {}, "CREATE INDEX ix ON emp (NOSUCHFN(ename))", 904, nullptr, {}},
    {"SameExpressionsTwice",
     {"CREATE INDEX i1 ON emp (UPPER(ename))"},
     "CREATE INDEX i2 ON emp (upper( ename ))",
     1408,
     nullptr,
     {}},
    {"UniqueOverDuplicates",
     {"INSERT INTO emp (empno, ename) VALUES (1, 'King')",
      "INSERT INTO emp (empno, ename) VALUES (2, 'KING')"},
     "CREATE UNIQUE INDEX ux ON emp (UPPER(ename))",
     1452,
     "SELECT COUNT(*) FROM user_indexes",
     {{"0"}}},
    {"ToCharWithMask",
     {},
     "CREATE INDEX ix ON emp (TO_CHAR(hiredate, 'YYYY'))",
     0,
     "SELECT column_expression FROM user_ind_expressions",
     {{"TO_CHAR(\"HIREDATE\",'YYYY')"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, IndexExprTest, ::testing::ValuesIn(kIndexExprCases),
                         [](const auto &info) { return std::string(info.param.name); });

class IndexUniqueTest : public SimTest
{
};

TEST_F(IndexUniqueTest, UniqueExpressionIsEnforced)
{
    auto s = scott();
    exec(*s, kIndexExprEmp);
    exec(*s, "CREATE UNIQUE INDEX ux ON emp (UPPER(ename))");
    exec(*s, "INSERT INTO emp (empno, ename) VALUES (1, 'King')");
    std::string message;
    EXPECT_EQ(errorOf(*s, "INSERT INTO emp (empno, ename) VALUES (2, 'KING')", &message), 1);
    EXPECT_EQ(message, "ORA-00001: unique constraint (SCOTT.UX) violated");
    EXPECT_EQ(errorOf(*s, "UPDATE emp SET ename = 'kinG' WHERE empno = 1"), 0);
    exec(*s, "INSERT INTO emp (empno, ename) VALUES (3, 'Queen')");
    EXPECT_EQ(errorOf(*s, "UPDATE emp SET ename = 'KING' WHERE empno = 3"), 1);
    // NULL keys do not collide.
    exec(*s, "INSERT INTO emp (empno) VALUES (4)");
    exec(*s, "INSERT INTO emp (empno) VALUES (5)");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM emp"), (Rows{{"4"}}));
    EXPECT_EQ(query(*s, "SELECT uniqueness, index_type FROM user_indexes"),
              (Rows{{"UNIQUE", "FUNCTION-BASED NORMAL"}}));
}

TEST_F(IndexUniqueTest, UniqueDescendingColumnIsEnforced)
{
    auto s = scott();
    exec(*s, kIndexExprEmp);
    exec(*s, "CREATE UNIQUE INDEX ux ON emp (empno DESC, ename)");
    exec(*s, "INSERT INTO emp (empno, ename) VALUES (1, 'A')");
    exec(*s, "INSERT INTO emp (empno, ename) VALUES (1, 'B')");
    EXPECT_EQ(errorOf(*s, "INSERT INTO emp (empno, ename) VALUES (1, 'A')"), 1);
}

TEST_F(IndexUniqueTest, SurvivesTableChanges)
{
    auto s = scott();
    exec(*s, kIndexExprEmp);
    exec(*s, "CREATE UNIQUE INDEX ux ON emp (UPPER(ename))");
    exec(*s, "ALTER TABLE emp ADD (job VARCHAR2(9))");
    exec(*s, "INSERT INTO emp (empno, ename) VALUES (1, 'King')");
    EXPECT_EQ(errorOf(*s, "INSERT INTO emp (empno, ename) VALUES (2, 'KING')"), 1);
    exec(*s, "RENAME emp TO staff");
    EXPECT_EQ(
        query(*s, "SELECT table_name, column_name FROM user_tab_cols WHERE hidden_column = 'YES'"),
        (Rows{{"STAFF", "SYS_NC00005$"}}));
    EXPECT_EQ(query(*s, "SELECT table_name, column_expression FROM user_ind_expressions"),
              (Rows{{"STAFF", "UPPER(\"ENAME\")"}}));
    EXPECT_EQ(errorOf(*s, "INSERT INTO staff (empno, ename) VALUES (2, 'KING')"), 1);
    std::string message;
    EXPECT_EQ(errorOf(*s, "ALTER TABLE staff DROP COLUMN ename", &message), 0) << message;
    EXPECT_EQ(
        query(
            *s,
            "SELECT (SELECT COUNT(*) FROM user_indexes), (SELECT COUNT(*) FROM user_tab_cols WHERE "
            "hidden_column = 'YES') FROM dual"),
        (Rows{{"0", "0"}}));
}

TEST_F(IndexUniqueTest, ComesBackFromTheRecycleBin)
{
    auto s = scott();
    exec(*s, kIndexExprEmp);
    exec(*s, "CREATE UNIQUE INDEX ux ON emp (UPPER(ename))");
    exec(*s, "INSERT INTO emp (empno, ename) VALUES (1, 'King')");
    exec(*s, "DROP TABLE emp");
    exec(*s, "FLASHBACK TABLE emp TO BEFORE DROP");
    EXPECT_EQ(errorOf(*s, "INSERT INTO emp (empno, ename) VALUES (2, 'KING')"), 1);
    EXPECT_EQ(query(*s, "SELECT table_name, column_expression FROM user_ind_expressions"),
              (Rows{{"EMP", "UPPER(\"ENAME\")"}}));
    exec(*s, "DROP TABLE emp PURGE");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_tab_cols WHERE hidden_column = 'YES'"), (Rows{{"0"}}));
}

// The releases differ: before 8.1 there are no function-based indexes; 9.2
// shows the hidden column in ALL_TAB_COLS without VIRTUAL_COLUMN.
class IndexReleaseTest : public ReleaseTest
{
};

TEST_P(IndexReleaseTest, ColumnsFollowTheRelease)
{
    auto s = scott();
    exec(*s, kIndexExprEmp);
    std::string release = GetParam();
    if (release == "8.0.6") {
        EXPECT_EQ(errorOf(*s, "CREATE INDEX ix ON emp (UPPER(ename))"), 3001);
        EXPECT_EQ(errorOf(*s, "SELECT * FROM user_ind_expressions"), 942);
        return;
    }
    exec(*s, "CREATE INDEX ix ON emp (UPPER(ename))");
    EXPECT_EQ(query(*s, "SELECT column_expression FROM user_ind_expressions"),
              (Rows{{"UPPER(\"ENAME\")"}}));
    if (release == "8.1.7") {
        EXPECT_EQ(errorOf(*s, "SELECT * FROM user_tab_cols"), 942);
        return;
    }
    EXPECT_EQ(
        query(*s,
              "SELECT column_name, hidden_column FROM user_tab_cols WHERE hidden_column = 'YES'"),
        (Rows{{"SYS_NC00005$", "YES"}}));
    EXPECT_EQ(errorOf(*s, "SELECT virtual_column FROM user_tab_cols"),
              release == "9.2.0.4" ? 904 : 0);
}

INSTANTIATE_TEST_SUITE_P(Releases, IndexReleaseTest,
                         ::testing::Values("8.0.6", "8.1.7", "9.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace

namespace
{

// A table dropped with PURGE takes its function-based index and the index's
// hidden column along: the same table and index can be made again at once,
// as often as wanted.
TEST_F(SimTest, FunctionIndexOfAPurgedTableCanBeMadeAgain)
{
    auto s = scott();
    for (int round = 0; round < 3; ++round) {
        exec(*s, "CREATE TABLE z2 (a NUMBER, b VARCHAR2(10))");
        exec(*s, "CREATE INDEX z2_ix ON z2 (UPPER(b))");
        exec(*s, "INSERT INTO z2 VALUES (1, 'x')");
        EXPECT_EQ(query(*s, "SELECT a FROM z2 WHERE UPPER(b) = 'X'"), (Rows{{"1"}})) << round;
        EXPECT_EQ(query(*s, "SELECT column_expression FROM user_ind_expressions WHERE index_name = 'Z2_IX'"),
                  (Rows{{"UPPER(\"B\")"}}))
            << round;
        exec(*s, "DROP TABLE z2 PURGE");
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_indexes WHERE index_name = 'Z2_IX'"), (Rows{{"0"}})) << round;
    }
}

} // namespace
