// Reading rows of an offline tablespace fails as writing them does
// (ORA-00376 with the file's ORA-01110) while the dictionary, views and
// plans still work; and ALTER TABLE MODIFY changes a column's type only
// while no row holds a value, but for the conversions Oracle makes.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class OfflineReadTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        dba_ = dba();
        exec(*dba_, "CREATE TABLESPACE app DATAFILE '/d/app01.dbf' SIZE 10M");
        exec(*dba_, "ALTER USER scott QUOTA UNLIMITED ON app");
        s_ = scott();
        exec(*s_, "CREATE TABLE t (a NUMBER) TABLESPACE app");
        exec(*s_, "CREATE TABLE u (a NUMBER)");
        exec(*s_, "INSERT INTO t VALUES (1)");
        exec(*s_, "INSERT INTO u VALUES (1)");
        exec(*s_, "COMMIT");
        exec(*s_, "CREATE VIEW tv AS SELECT a FROM t");
    }
    std::unique_ptr<vnsim::Session> dba_, s_;
};

TEST_F(OfflineReadTest, RowsOfAnOfflineTablespaceCannotBeRead)
{
    exec(*dba_, "ALTER TABLESPACE app OFFLINE");
    const std::string file =
        query(*dba_, "SELECT file_id FROM dba_data_files WHERE tablespace_name = 'APP'")[0][0];
    for (const char *sql : {"SELECT * FROM t", "SELECT count(*) FROM t", "SELECT * FROM tv",
                            "SELECT * FROM u WHERE a IN (SELECT a FROM t)", "UPDATE t SET a = 2",
                            "DELETE FROM u WHERE EXISTS (SELECT 1 FROM t)"}) {
        SCOPED_TRACE(sql);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, sql, &msg), 376);
        EXPECT_EQ(msg, "ORA-00376: file " + file + " cannot be read at this time\nORA-01110: data file " + file +
                           ": '/d/app01.dbf'");
    }
    // What does not read its rows goes on.
    EXPECT_EQ(query(*s_, "SELECT a FROM u"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s_, "SELECT table_name FROM user_tables WHERE tablespace_name = 'APP'"), (Rows{{"T"}}));
    EXPECT_EQ(errorOf(*s_, "EXPLAIN PLAN FOR SELECT * FROM t"), 0);
    EXPECT_EQ(errorOf(*s_, "CREATE VIEW tv2 AS SELECT a FROM t"), 0);
    // Online again, the rows are there.
    exec(*dba_, "ALTER TABLESPACE app ONLINE");
    EXPECT_EQ(query(*s_, "SELECT a FROM tv"), (Rows{{"1"}}));
    EXPECT_EQ(exec(*s_, "UPDATE t SET a = 2"), 1u);
}

// A read only tablespace's rows are read as ever.
TEST_F(OfflineReadTest, ReadOnlyRowsAreRead)
{
    exec(*dba_, "ALTER TABLESPACE app READ ONLY");
    EXPECT_EQ(query(*s_, "SELECT a FROM t"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s_, "UPDATE t SET a = 2"), 372);
}

// OFFLINE and ONLINE take a read only tablespace's files away and back; it
// stays read only. One dropped while offline leaves nothing to the next of
// its name.
TEST_F(OfflineReadTest, ReadOnlyStaysReadOnlyThroughOfflineAndOnline)
{
    const std::string status = "SELECT status FROM dba_tablespaces WHERE tablespace_name = 'APP'";
    exec(*dba_, "ALTER TABLESPACE app READ ONLY");
    exec(*dba_, "ALTER TABLESPACE app ONLINE");
    EXPECT_EQ(query(*dba_, status), (Rows{{"READ ONLY"}}));
    exec(*dba_, "ALTER TABLESPACE app OFFLINE");
    EXPECT_EQ(query(*dba_, status), (Rows{{"OFFLINE"}}));
    EXPECT_EQ(errorOf(*s_, "SELECT a FROM t"), 376);
    exec(*dba_, "ALTER TABLESPACE app ONLINE");
    EXPECT_EQ(query(*dba_, status), (Rows{{"READ ONLY"}}));
    EXPECT_EQ(query(*s_, "SELECT a FROM t"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s_, "UPDATE t SET a = 2"), 372);
    exec(*dba_, "ALTER TABLESPACE app READ WRITE");
    EXPECT_EQ(query(*dba_, status), (Rows{{"ONLINE"}}));

    exec(*dba_, "ALTER TABLESPACE app READ ONLY");
    exec(*dba_, "ALTER TABLESPACE app OFFLINE");
    exec(*dba_, "DROP TABLESPACE app INCLUDING CONTENTS");
    exec(*dba_, "CREATE TABLESPACE app DATAFILE '/d/app02.dbf' SIZE 10M");
    exec(*dba_, "ALTER TABLESPACE app OFFLINE");
    exec(*dba_, "ALTER TABLESPACE app ONLINE");
    EXPECT_EQ(query(*dba_, status), (Rows{{"ONLINE"}}));
}

struct RetypeCase {
    const char *name;
    const char *column;  // the column's type at CREATE
    const char *value;   // a value for it, or nullptr for a column of NULLs
    const char *modify;  // the new type
    int error;
};
void PrintTo(const RetypeCase &c, std::ostream *os) { *os << c.name; }

class RetypeTest : public SimTest, public ::testing::WithParamInterface<RetypeCase> {};

TEST_P(RetypeTest, TypeChangesNeedAnEmptyColumn)
{
    const RetypeCase &c = GetParam();
    auto s = scott();
    exec(*s, std::string("CREATE TABLE t (k NUMBER, c ") + c.column + ")");
    exec(*s, std::string("INSERT INTO t VALUES (1, ") + (c.value ? c.value : "NULL") + ")");
    std::string msg;
    EXPECT_EQ(errorOf(*s, std::string("ALTER TABLE t MODIFY c ") + c.modify, &msg), c.error) << msg;
    if (c.error == 1439) {
        EXPECT_EQ(msg, "ORA-01439: column to be modified must be empty to change datatype");
    }
    if (c.error == 1440) {
        EXPECT_EQ(msg, "ORA-01440: column to be modified must be empty to decrease precision or scale");
        EXPECT_EQ(query(*s, "SELECT c FROM t"), (Rows{{c.value}}));
    }
    // A refused change leaves the column as it was, its rows too.
    const std::string type = query(*s, "SELECT data_type FROM user_tab_columns WHERE column_name = 'C'")[0][0];
    if (c.error) {
        EXPECT_EQ(type, std::string(c.column).substr(0, std::string(c.column).find('(')));
    }
    EXPECT_EQ(query(*s, "SELECT count(*) FROM t"), (Rows{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetypeTest,
    ::testing::Values(RetypeCase{"NumberToVarchar2Filled", "NUMBER", "5", "VARCHAR2(10)", 1439},
                      RetypeCase{"NumberToVarchar2Empty", "NUMBER", nullptr, "VARCHAR2(10)", 0},
                      RetypeCase{"Varchar2ToNumberFilled", "VARCHAR2(10)", "'5'", "NUMBER", 1439},
                      RetypeCase{"DateToVarchar2Filled", "DATE", "SYSDATE", "VARCHAR2(20)", 1439},
                      RetypeCase{"Varchar2ToCharFilled", "VARCHAR2(10)", "'ab'", "CHAR(10)", 0},
                      RetypeCase{"CharToVarchar2Filled", "CHAR(5)", "'ab'", "VARCHAR2(10)", 0},
                      RetypeCase{"NumberPrecisionWiderFilled", "NUMBER(5)", "5", "NUMBER(10)", 0},
                      RetypeCase{"Varchar2LongerFilled", "VARCHAR2(5)", "'ab'", "VARCHAR2(10)", 0},
                      RetypeCase{"DateToTimestampFilled", "DATE", "SYSDATE", "TIMESTAMP", 0},
                      // Oracle rounds no stored number to a smaller scale or
                      // precision, even where the value would fit.
                      RetypeCase{"NumberScaleSmallerFilled", "NUMBER(9,2)", "1.25", "NUMBER(9,1)", 1440},
                      RetypeCase{"NumberScaleSmallerFitting", "NUMBER(9,2)", "1.5", "NUMBER(9,1)", 1440},
                      RetypeCase{"NumberPrecisionSmallerFilled", "NUMBER(9,2)", "1.25", "NUMBER(5,2)", 1440},
                      RetypeCase{"NumberToScaledFilled", "NUMBER", "1.25", "NUMBER(9,2)", 1440},
                      RetypeCase{"NumberScaleSmallerEmpty", "NUMBER(9,2)", nullptr, "NUMBER(9,1)", 0},
                      RetypeCase{"NumberScaleWiderFilled", "NUMBER(9,2)", "1.25", "NUMBER(10,3)", 0}),
    [](const ::testing::TestParamInfo<RetypeCase> &i) { return std::string(i.param.name); });

} // namespace
