// Virtual columns: computed wherever they are read, refused where they would
// take a value, and shown in the dictionary as Oracle shows them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

// The column order matters to the cases that follow. SELECT * returns all six columns in declared
// order, and an INSERT without a column list must supply six values, the virtual ANNUAL and
// INITIAL included at positions 4 and 5. ANNUAL uses the long GENERATED ALWAYS ... VIRTUAL form;
// INITIAL uses the short "AS (expr)" form with no type.
const char *kVirtualColumnsEmp = "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10), sal NUMBER(7,2), "
                   "annual NUMBER GENERATED ALWAYS AS (sal * 12) VIRTUAL, initial AS (SUBSTR(ename, 1, 1)), "
                   "dept NUMBER(2))";
// The expected rows below derive from these salaries: 800, 1600 and 1100 give ANNUAL of 9600,
// 19200 and 13200, which sum to 42000. The initials are S, A and A.
const char *kRows[] = {"INSERT INTO emp (empno, ename, sal, dept) VALUES (1, 'SMITH', 800, 20)",
                       "INSERT INTO emp (empno, ename, sal, dept) VALUES (2, 'ALLEN', 1600, 30)",
                       "INSERT INTO emp (empno, ename, sal, dept) VALUES (3, 'ADAMS', 1100, 20)"};

class VirtualColumnTest : public SimTest, public ::testing::WithParamInterface<StatementCase>
{
protected:
    // Virtual columns need release 11 or later (see VirtualColumnReleaseTest), so every fixture
    // here pins an 11.1 profile.
    std::string profile() const override { return "11.1.0.7"; }
};

// Each case starts from EMP with the three rows already loaded. Its own setup statements and
// statement under test then run against that data.
TEST_P(VirtualColumnTest, Statement)
{
    auto s = scott();
    exec(*s, kVirtualColumnsEmp);
    for (const char *r : kRows)
        exec(*s, r);
    checkStatementCase(*s, GetParam());
}

// Each entry holds a name, the statements run first, the statement under test, the ORA code it
// must answer (0 for success), and a query with its expected rows (nullptr for no query).
// WhereAndOrderBy keeps 19200 and 13200, giving 2 then 3. GroupBy sums A as 19200+13200=32400.
// UpdateWhereVirtual zeroes empno 2 and 3 while 1 keeps 9600. UniqueIndexOnVirtual inserts sal
// 800, whose annual 9600 repeats SMITH's, so it gets ORA-1.
const StatementCase kVirtualColumnsCases[] = {
    {"SelectList", {}, "SELECT empno, annual, initial FROM emp ORDER BY empno", 0, "SELECT empno, annual, initial FROM emp ORDER BY empno",
     {{"1", "9600", "S"}, {"2", "19200", "A"}, {"3", "13200", "A"}}},
    {"StarInColumnOrder", {}, "SELECT * FROM emp WHERE empno = 1", 0, "SELECT * FROM emp WHERE empno = 1",
     {{"1", "SMITH", "800", "9600", "S", "20"}}},
    {"WhereAndOrderBy", {}, "SELECT empno FROM emp WHERE annual > 10000 ORDER BY annual DESC", 0, "SELECT empno FROM emp WHERE annual > 10000 ORDER BY annual DESC",
     {{"2"}, {"3"}}},
    {"GroupBy", {}, "SELECT initial, SUM(annual) FROM emp GROUP BY initial ORDER BY initial", 0, "SELECT initial, SUM(annual) FROM emp GROUP BY initial ORDER BY initial",
     {{"A", "32400"}, {"S", "9600"}}},
    {"JoinOnVirtual",
     {"CREATE TABLE letters (l VARCHAR2(1), word VARCHAR2(10))", "INSERT INTO letters VALUES ('S', 'ess')"},
     "SELECT e.empno, l.word FROM emp e JOIN letters l ON l.l = e.initial", 0, "SELECT e.empno, l.word FROM emp e JOIN letters l ON l.l = e.initial",
     {{"1", "ess"}}},
    {"ViewOverTable", {"CREATE VIEW rich AS SELECT ename, annual FROM emp WHERE annual >= 13200"},
     "SELECT ename, annual FROM rich ORDER BY annual", 0, "SELECT ename, annual FROM rich ORDER BY annual", {{"ADAMS", "13200"}, {"ALLEN", "19200"}}},
    {"ComputedAfterUpdate", {}, "UPDATE emp SET sal = 1000 WHERE empno = 1", 0,
     "SELECT annual FROM emp WHERE empno = 1", {{"12000"}}},
    {"UpdateWhereVirtual", {}, "UPDATE emp SET sal = 0 WHERE annual > 13000", 0,
     "SELECT empno, annual FROM emp ORDER BY empno", {{"1", "9600"}, {"2", "0"}, {"3", "0"}}},
    {"DeleteWhereVirtual", {}, "DELETE FROM emp WHERE initial = 'A'", 0, "SELECT COUNT(*) FROM emp", {{"1"}}},
    {"InsertSelectFromIt", {"CREATE TABLE copy (n NUMBER, a NUMBER)"},
     "INSERT INTO copy SELECT empno, annual FROM emp", 0, "SELECT SUM(a) FROM copy", {{"42000"}}},
    {"CreateAsSelectFromIt", {}, "CREATE TABLE copy AS SELECT empno, annual, initial FROM emp", 0,
     "SELECT annual, initial FROM copy WHERE empno = 2", {{"19200", "A"}}},
    {"InsertWithoutListTakesDefault", {}, "INSERT INTO emp VALUES (4, 'KING', 5000, DEFAULT, DEFAULT, 10)", 0,
     "SELECT annual, initial FROM emp WHERE empno = 4", {{"60000", "K"}}},
    {"InsertNamingVirtual", {}, "INSERT INTO emp (empno, annual) VALUES (5, 1)", 54013,
     "SELECT COUNT(*) FROM emp", {{"3"}}},
    {"InsertWithoutListGivingValue", {}, "INSERT INTO emp VALUES (4, 'KING', 5000, 1, DEFAULT, 10)", 54013,
     nullptr, {}},
    {"InsertWithoutListShort", {}, "INSERT INTO emp VALUES (4, 'KING', 5000)", 947, nullptr, {}},
    {"InsertSelectIntoVirtual", {}, "INSERT INTO emp SELECT * FROM emp", 54013, nullptr, {}},
    {"UpdateOfVirtual", {}, "UPDATE emp SET annual = 1", 54017, "SELECT SUM(annual) FROM emp", {{"42000"}}},
    {"UpdateOfVirtualToDefault", {}, "UPDATE emp SET initial = DEFAULT", 54017, nullptr, {}},
    {"IndexColumnsNameVirtual", {}, "CREATE INDEX emp_annual ON emp (empno, annual)", 0,
     "SELECT column_name, column_position, column_length FROM user_ind_columns WHERE index_name = 'EMP_ANNUAL' "
     "ORDER BY column_position",
     {{"EMPNO", "1", "22"}, {"ANNUAL", "2", "22"}}},
    {"UniqueIndexOnVirtual", {"CREATE UNIQUE INDEX emp_initial ON emp (annual)"},
     "INSERT INTO emp (empno, ename, sal) VALUES (9, 'KING', 800)", 1, "SELECT COUNT(*) FROM emp", {{"3"}}},
};

// The test name comes from each case's name field, so names must stay unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualColumnTest, ::testing::ValuesIn(kVirtualColumnsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What the CREATE TABLE of a virtual column refuses.
class VirtualColumnDdlTest : public SimTest, public ::testing::WithParamInterface<StatementCase>
{
protected:
    // Same 11.1 profile as the other fixtures; no EMP is created, because every DDL case builds
    // its own table T.
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_P(VirtualColumnDdlTest, Create)
{
    auto s = scott();
    checkStatementCase(*s, GetParam());
}

// OtherVirtualColumn and ItselfNamed are refused because an expression may not read a virtual
// column, itself included. In MandatoryBeforeStored, a NOT NULL virtual B declared before stored C
// still computes 1+1=2 from the inserted A. LaterColumnNamed shows that an expression may read a
// column declared after it, and that COLUMN_ID keeps declaration order.
const StatementCase kDdlCases[] = {
    {"OtherVirtualColumn", {}, "CREATE TABLE t (a NUMBER, b AS (a + 1), c AS (b * 2))", 54012, nullptr, {}},
    {"ItselfNamed", {}, "CREATE TABLE t (a NUMBER, b AS (a + b))", 54012, nullptr, {}},
    {"NotPure", {}, "CREATE TABLE t (a DATE, b AS (SYSDATE - a))", 54002, nullptr, {}},
    {"LobType", {}, "CREATE TABLE t (a VARCHAR2(10), b CLOB AS (a))", 54003, nullptr, {}},
    {"UnknownColumn", {}, "CREATE TABLE t (a NUMBER, b AS (z + 1))", 904, nullptr, {}},
    {"MandatoryBeforeStored", {"CREATE TABLE t (a NUMBER, b AS (a + 1) NOT NULL, c VARCHAR2(3))"},
     "INSERT INTO t (a, c) VALUES (1, 'x')", 0, "SELECT b, c FROM t", {{"2", "x"}}},
    {"LaterColumnNamed", {}, "CREATE TABLE t (b AS (a + 1), a NUMBER)", 0,
     "SELECT column_name, column_id, virtual_column FROM user_tab_cols WHERE table_name = 'T' ORDER BY column_id",
     {{"B", "1", "YES"}, {"A", "2", "NO"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, VirtualColumnDdlTest, ::testing::ValuesIn(kDdlCases),
                         [](const auto &info) { return std::string(info.param.name); });

class VirtualColumnDictionaryTest : public SimTest
{
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

// The dictionary stores the expression with quoted upper-case names and no spaces ("SAL"*12). A
// virtual column has no SEGMENT_COLUMN_ID. DEPT keeps 6, the same as its COLUMN_ID, even though it
// is only the fourth stored column.
TEST_F(VirtualColumnDictionaryTest, ColumnsViews)
{
    auto s = scott();
    exec(*s, kVirtualColumnsEmp);
    EXPECT_EQ(query(*s, "SELECT column_name, data_type, column_id, data_default, virtual_column, hidden_column, "
                        "segment_column_id FROM user_tab_cols WHERE table_name = 'EMP' ORDER BY column_id"),
              (Rows{{"EMPNO", "NUMBER", "1", "<null>", "NO", "NO", "1"},
                    {"ENAME", "VARCHAR2", "2", "<null>", "NO", "NO", "2"},
                    {"SAL", "NUMBER", "3", "<null>", "NO", "NO", "3"},
                    {"ANNUAL", "NUMBER", "4", "\"SAL\"*12", "YES", "NO", "<null>"},
                    {"INITIAL", "VARCHAR2", "5", "SUBSTR(\"ENAME\",1,1)", "YES", "NO", "<null>"},
                    {"DEPT", "NUMBER", "6", "<null>", "NO", "NO", "6"}}));
    // ALL_TAB_COLUMNS shows the same normalised expression text as USER_TAB_COLS.
    EXPECT_EQ(query(*s, "SELECT column_name, data_default FROM all_tab_columns WHERE owner = 'SCOTT' AND "
                        "table_name = 'EMP' AND column_id = 4"),
              (Rows{{"ANNUAL", "\"SAL\"*12"}}));
}

// Before 11.1 the clause is not SQL: AS stands where a type or the end of
// the column belongs.
class VirtualColumnReleaseTest : public ReleaseTest
{
};

TEST_P(VirtualColumnReleaseTest, RefusedBeforeEleven)
{
    auto s = scott();
    const bool has = std::string(GetParam()) >= "11";
    EXPECT_EQ(errorOf(*s, "CREATE TABLE t1 (a NUMBER, b AS (a + 1))"), has ? 0 : 902);
    EXPECT_EQ(errorOf(*s, "CREATE TABLE t2 (a NUMBER, b NUMBER GENERATED ALWAYS AS (a + 1))"), has ? 0 : 907);
}

// Only the two releases on either side of the feature are run.
INSTANTIATE_TEST_SUITE_P(Releases, VirtualColumnReleaseTest, ::testing::Values("10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace

namespace
{

// ALTER TABLE: a virtual column added to a table with rows, dropped, and the
// stored column it computes from kept while it stays.
class VirtualColumnAlterTest : public SimTest, public ::testing::WithParamInterface<StatementCase>
{
protected:
    // Each ALTER case runs against T (a NUMBER, b VARCHAR2(5)) holding the single row (2, 'x').
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_P(VirtualColumnAlterTest, Alter)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(5))");
    exec(*s, "INSERT INTO t VALUES (2, 'x')");
    checkStatementCase(*s, GetParam());
}

// AddOverRows computes C for the existing row as 2*10=20 at once, while the added stored D is
// null. AddThenInsert yields 3 for the old row and 6 for the new one. DropStoredItUses is refused
// with 54031 and leaves the row and C unchanged. Dropping A and C together succeeds and leaves
// only B. CheckAddedOnVirtual keeps the CHECK text as written (lower case, spaced), unlike the
// normalised expression.
const StatementCase kAlterCases[] = {
    {"AddOverRows", {}, "ALTER TABLE t ADD (c AS (a * 10), d VARCHAR2(3))", 0,
     "SELECT a, b, c, d FROM t", {{"2", "x", "20", "<null>"}}},
    {"AddThenInsert", {"ALTER TABLE t ADD c NUMBER AS (a + 1) VIRTUAL"}, "INSERT INTO t (a, b) VALUES (5, 'y')", 0,
     "SELECT c FROM t ORDER BY a", {{"3"}, {"6"}}},
    {"AddShownInDictionary", {}, "ALTER TABLE t ADD c AS (UPPER(b))", 0,
     "SELECT column_id, virtual_column, data_default FROM user_tab_cols WHERE table_name = 'T' AND "
     "column_name = 'C'",
     {{"3", "YES", "UPPER(\"B\")"}}},
    {"DropVirtual", {"ALTER TABLE t ADD c AS (a * 10)"}, "ALTER TABLE t DROP COLUMN c", 0, "SELECT * FROM t",
     {{"2", "x"}}},
    {"DropStoredItUses", {"ALTER TABLE t ADD c AS (a * 10)"}, "ALTER TABLE t DROP COLUMN a", 54031,
     "SELECT * FROM t", {{"2", "x", "20"}}},
    {"DropBothTogether", {"ALTER TABLE t ADD c AS (a * 10)"}, "ALTER TABLE t DROP (a, c)", 0, "SELECT * FROM t",
     {{"x"}}},
    {"AddNamingVirtual", {"ALTER TABLE t ADD c AS (a * 10)"}, "ALTER TABLE t ADD d AS (c + 1)", 54012, nullptr,
     {}},
    {"CheckAddedOnVirtual", {"ALTER TABLE t ADD c AS (a * 10)"},
     "ALTER TABLE t ADD CONSTRAINT t_c CHECK (c < 100)", 0, "SELECT constraint_type, search_condition FROM "
     "user_constraints WHERE constraint_name = 'T_C'", {{"C", "c < 100"}}},
};

// Names the ALTER cases by their name fields, like the other suites.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualColumnAlterTest, ::testing::ValuesIn(kAlterCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace
{

class VirtualKeyTest : public SimTest
{
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_F(VirtualKeyTest, PrimaryKeyOnVirtualColumnRefusesDuplicates)
{
    // UPPER maps 'ab' and 'AB' to the same key 'AB', so the second insert breaks the primary key
    // (ORA-1). Only the first row is left.
    auto s = scott();
    exec(*s, "CREATE TABLE k (a VARCHAR2(5), code AS (UPPER(a)) CONSTRAINT k_pk PRIMARY KEY)");
    exec(*s, "INSERT INTO k (a) VALUES ('ab')");
    EXPECT_EQ(errorOf(*s, "INSERT INTO k (a) VALUES ('AB')"), 1);
    EXPECT_EQ(query(*s, "SELECT code FROM k"), (Rows{{"AB"}}));
}

} // namespace

namespace
{

// CHECK constraints over a virtual column: written inline and out of line at
// CREATE TABLE or added later, they hold for the value the row computes.
class VirtualCheckTest : public SimTest, public ::testing::WithParamInterface<StatementCase>
{
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_P(VirtualCheckTest, Statement)
{
    // Row 1 computes NET = 100-10 = 90. That value lies inside both the inline check (NET >= 0)
    // and the out-of-line one (NET <= 1000), so every case starts from a valid row.
    auto s = scott();
    exec(*s, "CREATE TABLE acct (id NUMBER, bal NUMBER, fee NUMBER, net AS (bal - fee) CONSTRAINT acct_net "
             "CHECK (net >= 0), CONSTRAINT acct_cap CHECK (net <= 1000))");
    exec(*s, "INSERT INTO acct (id, bal, fee) VALUES (1, 100, 10)");
    checkStatementCase(*s, GetParam());
}

// Shared check query: after a refused statement it must still return only row 1 with 90.
const char *kAcct = "SELECT id, net FROM acct ORDER BY id";

// Worked values: 50-50=0 passes at the boundary, 10-20=-10 breaks the inline check, and 2000-0
// breaks the cap. A null BAL makes NET null, and unknown passes a CHECK. InsertSelectBreaks swaps
// BAL and FEE into 10-100=-90 and rolls the whole statement back. Adding NET > 100 fails on 90
// (2293), but with ENABLE NOVALIDATE only the new rows are checked. DisabledThenEnabledBroken
// leaves NET at 100-200=-100 while disabled, so enabling fails.
const StatementCase kCheckCases[] = {
    {"InsertWithinBoth", {}, "INSERT INTO acct (id, bal, fee) VALUES (2, 50, 50)", 0, kAcct,
     {{"1", "90"}, {"2", "0"}}},
    {"InsertBreaksInline", {}, "INSERT INTO acct (id, bal, fee) VALUES (2, 10, 20)", 2290, kAcct, {{"1", "90"}}},
    {"InsertBreaksOutOfLine", {}, "INSERT INTO acct (id, bal, fee) VALUES (2, 2000, 0)", 2290, kAcct,
     {{"1", "90"}}},
    {"InsertUnknownPasses", {}, "INSERT INTO acct (id) VALUES (2)", 0, kAcct, {{"1", "90"}, {"2", "<null>"}}},
    {"UpdateStoredBreaks", {}, "UPDATE acct SET fee = 200", 2290, kAcct, {{"1", "90"}}},
    {"UpdateStoredWithin", {}, "UPDATE acct SET fee = 100", 0, kAcct, {{"1", "0"}}},
    {"InsertSelectBreaks", {}, "INSERT INTO acct (id, bal, fee) SELECT id + 1, fee, bal FROM acct", 2290, kAcct,
     {{"1", "90"}}},
    {"AddBrokenByRow", {}, "ALTER TABLE acct ADD CONSTRAINT acct_min CHECK (net > 100)", 2293,
     "SELECT COUNT(*) FROM user_constraints WHERE table_name = 'ACCT'", {{"2"}}},
    {"AddHeldByRows", {}, "ALTER TABLE acct ADD CONSTRAINT acct_min CHECK (net > 50)", 0,
     "SELECT search_condition FROM user_constraints WHERE constraint_name = 'ACCT_MIN'", {{"net > 50"}}},
    {"AddedThenInsertBreaks", {"ALTER TABLE acct ADD CONSTRAINT acct_min CHECK (net > 50)"},
     "INSERT INTO acct (id, bal, fee) VALUES (2, 50, 10)", 2290, kAcct, {{"1", "90"}}},
    {"AddedThenUpdateBreaks", {"ALTER TABLE acct ADD CHECK (net > 50)"}, "UPDATE acct SET bal = 20", 2290, kAcct,
     {{"1", "90"}}},
    {"AddedNovalidateKeepsRow", {"ALTER TABLE acct ADD CONSTRAINT acct_min CHECK (net > 100) ENABLE NOVALIDATE"},
     "INSERT INTO acct (id, bal, fee) VALUES (2, 300, 10)", 0, kAcct, {{"1", "90"}, {"2", "290"}}},
    {"AddedWithColumn", {}, "ALTER TABLE acct ADD (twice AS (bal * 2), CONSTRAINT acct_twice CHECK (twice < 500))",
     0, "SELECT twice FROM acct", {{"200"}}},
    {"AddedWithColumnBroken", {}, "ALTER TABLE acct ADD (twice AS (bal * 2), CHECK (twice < 100))", 2293,
     "SELECT COUNT(*) FROM user_tab_cols WHERE table_name = 'ACCT'", {{"4"}}},
    {"DisabledThenEnabledBroken",
     {"ALTER TABLE acct DISABLE CONSTRAINT acct_net", "UPDATE acct SET fee = 200"},
     "ALTER TABLE acct ENABLE CONSTRAINT acct_net", 2293, kAcct, {{"1", "-100"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, VirtualCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Reuses the 11.1 dictionary fixture. The insert computes NET = 1-2 = -1, and the error message
// must name the constraint as owner.name.
TEST_F(VirtualColumnDictionaryTest, BrokenCheckNamesItsConstraint)
{
    auto s = scott();
    exec(*s, "CREATE TABLE acct (bal NUMBER, fee NUMBER, net AS (bal - fee))");
    exec(*s, "ALTER TABLE acct ADD CONSTRAINT acct_net CHECK (net >= 0)");
    std::string message;
    EXPECT_EQ(errorOf(*s, "INSERT INTO acct (bal, fee) VALUES (1, 2)", &message), 2290);
    EXPECT_NE(message.find("SCOTT.ACCT_NET"), std::string::npos) << message;
}

} // namespace

namespace
{

// MODIFY and DROP of a virtual column, and of the stored column it reads:
// the expression may change while nothing is built on it; a stored column
// does not become virtual, nor a virtual one take a default or a type of
// its own.
class VirtualModifyTest : public SimTest, public ::testing::WithParamInterface<StatementCase>
{
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_P(VirtualModifyTest, Modify)
{
    // Each MODIFY case starts from T with C = A*10, whose single row (2, 'x') computes C = 20.
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(5), c AS (a * 10))");
    exec(*s, "INSERT INTO t (a, b) VALUES (2, 'x')");
    checkStatementCase(*s, GetParam());
}

// Reads C's type, expression, virtual flag and nullability, so each case can show which of them a
// MODIFY changed or left alone.
const char *kColumnC = "SELECT data_type, data_default, virtual_column, nullable FROM user_tab_cols WHERE "
                       "table_name = 'T' AND column_name = 'C'";

// A new expression is accepted only while no index, key or check is built on C. The refusals
// (54022, 54023) leave C at 20. ExpressionDerivesType turns C from NUMBER into VARCHAR2.
// ExpressionWithType gives 'x'||'y'='xy' with length 8. A stored column cannot take an expression
// (54026), and a virtual one takes neither a default (54025) nor its own type (54027). NOT NULL is
// refused (2296) if any row computes null, as a row with null A does.
const StatementCase kModifyCases[] = {
    {"Expression", {}, "ALTER TABLE t MODIFY (c AS (a * 100))", 0, "SELECT a, c FROM t", {{"2", "200"}}},
    {"ExpressionInDictionary", {}, "ALTER TABLE t MODIFY c AS (a * 100)", 0, kColumnC,
     {{"NUMBER", "\"A\"*100", "YES", "Y"}}},
    {"ExpressionThenInsert", {"ALTER TABLE t MODIFY (c AS (a + 1) VIRTUAL)"},
     "INSERT INTO t (a) VALUES (7)", 0, "SELECT c FROM t ORDER BY a", {{"3"}, {"8"}}},
    {"ExpressionDerivesType", {}, "ALTER TABLE t MODIFY (c AS (UPPER(b)))", 0, kColumnC,
     {{"VARCHAR2", "UPPER(\"B\")", "YES", "Y"}}},
    {"ExpressionWithType", {}, "ALTER TABLE t MODIFY (c VARCHAR2(8) GENERATED ALWAYS AS (b || 'y'))", 0,
     "SELECT c, (SELECT data_length FROM user_tab_cols WHERE table_name = 'T' AND column_name = 'C') FROM t",
     {{"xy", "8"}}},
    {"ExpressionNamingVirtual", {"ALTER TABLE t ADD d AS (a + 1)"}, "ALTER TABLE t MODIFY (c AS (d * 2))",
     54012, "SELECT c FROM t", {{"20"}}},
    {"ExpressionNamingItself", {}, "ALTER TABLE t MODIFY (c AS (c + 1))", 54012, nullptr, {}},
    {"ExpressionNotPure", {}, "ALTER TABLE t MODIFY (c AS (a + TO_NUMBER(TO_CHAR(SYSDATE, 'J'))))", 54002,
     "SELECT c FROM t", {{"20"}}},
    {"ExpressionOfIndexed", {"CREATE INDEX t_c ON t (c)"}, "ALTER TABLE t MODIFY (c AS (a + 1))", 54022,
     "SELECT c FROM t WHERE c = 20", {{"20"}}},
    {"ExpressionUnderFunctionIndex", {"CREATE INDEX t_c1 ON t (c + 1)"}, "ALTER TABLE t MODIFY (c AS (a + 1))",
     54022, nullptr, {}},
    {"ExpressionOfChecked", {"ALTER TABLE t ADD CONSTRAINT t_cc CHECK (c < 100)"},
     "ALTER TABLE t MODIFY (c AS (a * 100))", 54023, "SELECT c FROM t", {{"20"}}},
    {"ExpressionOfKey", {"ALTER TABLE t ADD CONSTRAINT t_uk UNIQUE (b, c)"}, "ALTER TABLE t MODIFY (c AS (a + 1))",
     54022, nullptr, {}},
    {"ExpressionOfMandatory", {"ALTER TABLE t MODIFY (c NOT NULL)"}, "ALTER TABLE t MODIFY (c AS (a + 1))", 54023,
     nullptr, {}},
    {"ExpressionOnStored", {}, "ALTER TABLE t MODIFY (a AS (LENGTH(b)))", 54026, "SELECT a FROM t", {{"2"}}},
    {"DefaultOnVirtual", {}, "ALTER TABLE t MODIFY (c DEFAULT 5)", 54025, kColumnC,
     {{"NUMBER", "\"A\"*10", "YES", "Y"}}},
    {"TypeOnVirtual", {}, "ALTER TABLE t MODIFY (c NUMBER(3))", 54027, nullptr, {}},
    {"NotNullOnVirtual", {}, "ALTER TABLE t MODIFY (c NOT NULL)", 0, kColumnC,
     {{"NUMBER", "\"A\"*10", "YES", "N"}}},
    {"NotNullOnIndexedChecked",
     {"ALTER TABLE t ADD d DATE", "CREATE INDEX t_c ON t (c)", "ALTER TABLE t ADD CONSTRAINT t_cc CHECK (c < 100)"},
     "ALTER TABLE t MODIFY (c NOT NULL)", 0, kColumnC, {{"NUMBER", "\"A\"*10", "YES", "N"}}},
    {"NotNullOnVirtualOfNullRow", {"INSERT INTO t (b) VALUES ('z')"}, "ALTER TABLE t MODIFY (c NOT NULL)", 2296,
     kColumnC, {{"NUMBER", "\"A\"*10", "YES", "Y"}}},
    {"TypeOfStoredItReads", {}, "ALTER TABLE t MODIFY (a NUMBER(5))", 54031, nullptr, {}},
    {"DefaultOfStoredItReads", {}, "ALTER TABLE t MODIFY (a DEFAULT 1)", 0, "SELECT c FROM t", {{"20"}}},
    {"TypeOfStoredItDoesNotRead", {}, "ALTER TABLE t MODIFY (b VARCHAR2(9))", 0, "SELECT b, c FROM t",
     {{"x", "20"}}},
    {"DropIndexed", {"CREATE INDEX t_c ON t (c)"}, "ALTER TABLE t DROP COLUMN c", 0,
     "SELECT COUNT(*) FROM user_indexes WHERE table_name = 'T'", {{"0"}}},
    {"DropChecked", {"ALTER TABLE t ADD CONSTRAINT t_cc CHECK (c < 100)"}, "ALTER TABLE t DROP COLUMN c", 0,
     "SELECT COUNT(*) FROM user_constraints WHERE table_name = 'T'", {{"0"}}},
    {"DropReadByTwoColumnCheck", {"ALTER TABLE t ADD CONSTRAINT t_cb CHECK (c < 100 OR b IS NULL)"},
     "ALTER TABLE t DROP COLUMN c", 12991, "SELECT COUNT(*) FROM user_constraints WHERE table_name = 'T'", {{"1"}}},
    {"DropReadByTwoColumnCheckCascading", {"ALTER TABLE t ADD CONSTRAINT t_cb CHECK (c < 100 OR b IS NULL)"},
     "ALTER TABLE t DROP COLUMN c CASCADE CONSTRAINTS", 0,
     "SELECT COUNT(*) FROM user_constraints WHERE table_name = 'T'", {{"0"}}},
    {"DropThenInsert", {"ALTER TABLE t DROP COLUMN c"}, "INSERT INTO t VALUES (3, 'y')", 0,
     "SELECT COUNT(*) FROM t", {{"2"}}},
};

// Names the MODIFY cases by their name fields.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualModifyTest, ::testing::ValuesIn(kModifyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace
{

// A client sizes and converts a virtual column's values by its described
// type, which is the column's, declared or derived from the expression.
TEST_F(VirtualKeyTest, DescribedByTheColumnsType)
{
    auto s = scott();
    // TEN has no declared type and must be described as the NUMBER its expression yields. UP and
    // TYPED must be described by their declared VARCHAR2(5) and NUMBER(6).
    exec(*s, "CREATE TABLE d (n NUMBER(10,2), s VARCHAR2(5), ten AS (n * 10), up VARCHAR2(5) AS (UPPER(s)), "
             "typed NUMBER(6) AS (n + 1))");
    auto st = s->prepare("SELECT * FROM d");
    auto cols = st->describe();
    // Asserted rather than expected, because the checks below index up to cols[4].
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[2].name, "TEN");
    EXPECT_EQ(cols[2].type, vnsim::type::Number);
    EXPECT_EQ(cols[3].type, vnsim::type::Varchar2);
    EXPECT_EQ(cols[3].size, 5u);
    EXPECT_EQ(cols[4].type, vnsim::type::Number);
    EXPECT_EQ(cols[4].precision, 6);
}

} // namespace

namespace
{

// A row trigger sees a virtual column in :OLD and :NEW as the row computes
// it, and a BEFORE trigger that changes a stored column changes it too.
TEST_F(VirtualKeyTest, RowTriggersSeeTheComputedValue)
{
    auto s = scott();
    // Trace: id 1 with sal 10 computes 120. Id 2 arrives without sal, so the BEFORE trigger sets
    // sal to 5 and annual to 60. The update raises id 1 to 20*12=240, and the delete of id 2 logs
    // an old value of 60.
    exec(*s, "CREATE TABLE tv (id NUMBER, sal NUMBER, annual AS (sal * 12))");
    exec(*s, "CREATE TABLE tv_log (event VARCHAR2(6), old_annual NUMBER, new_annual NUMBER)");
    exec(*s, "CREATE TRIGGER tv_au AFTER INSERT OR UPDATE OR DELETE ON tv FOR EACH ROW DECLARE e VARCHAR2(6) := "
             "'DEL'; BEGIN IF INSERTING THEN e := 'INS'; ELSIF UPDATING THEN e := 'UPD'; END IF; INSERT INTO "
             "tv_log VALUES (e, :OLD.annual, :NEW.annual); END;");
    // This BEFORE trigger fires ahead of the AFTER trigger tv_au. As the INS row with 60 shows,
    // :NEW.annual in tv_au is computed from the sal set here, not from the null that was inserted.
    exec(*s, "CREATE TRIGGER tv_bi BEFORE INSERT ON tv FOR EACH ROW BEGIN :NEW.sal := NVL(:NEW.sal, 5); END;");
    exec(*s, "INSERT INTO tv (id, sal) VALUES (1, 10)");
    exec(*s, "INSERT INTO tv (id) VALUES (2)");
    exec(*s, "UPDATE tv SET sal = 20 WHERE id = 1");
    exec(*s, "DELETE FROM tv WHERE id = 2");
    EXPECT_EQ(query(*s, "SELECT id, annual FROM tv"), (Rows{{"1", "240"}}));
    // Ordering by event then new_annual puts DEL first, then the two inserts by value (null sorts
    // last within each event), then UPD.
    EXPECT_EQ(query(*s, "SELECT event, old_annual, new_annual FROM tv_log ORDER BY event, new_annual"),
              (Rows{{"DEL", "60", "<null>"}, {"INS", "<null>", "60"}, {"INS", "<null>", "120"},
                    {"UPD", "120", "240"}}));
}

} // namespace
