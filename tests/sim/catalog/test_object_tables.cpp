// Object tables: CREATE TABLE ... OF an object type takes the type's
// attributes as its columns, shows in ALL_OBJECT_TABLES with its type and
// not in ALL_TABLES; the nested-table view exists from 8.0.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class ObjectTableTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TYPE person_t AS OBJECT (id NUMBER(6), name VARCHAR2(30), born DATE, "
                  "MEMBER FUNCTION age RETURN NUMBER)");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(ObjectTableTest, ColumnsComeFromTheTypesAttributes)
{
    exec(*s_, "CREATE TABLE people OF person_t (id PRIMARY KEY, name NOT NULL, born DEFAULT SYSDATE)");
    EXPECT_EQ(query(*s_, "SELECT column_name, data_type, data_precision, data_length, nullable, column_id "
                         "FROM user_tab_columns WHERE table_name = 'PEOPLE' ORDER BY column_id"),
              (Rows{{"ID", "NUMBER", "6", "22", "N", "1"},
                    {"NAME", "VARCHAR2", "<null>", "30", "N", "2"},
                    {"BORN", "DATE", "<null>", "7", "Y", "3"}}));
    EXPECT_EQ(query(*s_, "SELECT constraint_type FROM user_constraints WHERE table_name = 'PEOPLE' "
                         "AND constraint_type = 'P'"),
              (Rows{{"P"}}));
    exec(*s_, "INSERT INTO people (id, name) VALUES (1, 'Ann')");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM people WHERE born IS NOT NULL"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s_, "INSERT INTO people (id) VALUES (2)"), 1400);
}

TEST_F(ObjectTableTest, ListedAsObjectTableNotAsRelationalTable)
{
    exec(*s_, "CREATE TABLE people OF person_t");
    exec(*s_, "CREATE TABLE plain (a NUMBER)");
    EXPECT_EQ(query(*s_, "SELECT table_name, table_type_owner, table_type, object_id_type, tablespace_name "
                         "FROM user_object_tables"),
              (Rows{{"PEOPLE", "SCOTT", "PERSON_T", "SYSTEM GENERATED", "USERS"}}));
    EXPECT_EQ(query(*s_, "SELECT table_name FROM user_tables"), (Rows{{"PLAIN"}}));
    // Readers of the whole catalogue see it under its owner; the object list
    // sees a table.
    EXPECT_EQ(query(*dba(), "SELECT owner, table_type FROM dba_object_tables WHERE table_name = 'PEOPLE'"),
              (Rows{{"SCOTT", "PERSON_T"}}));
    EXPECT_EQ(query(*s_, "SELECT object_type FROM user_objects WHERE object_name = 'PEOPLE'"), (Rows{{"TABLE"}}));
    // Another user sees it only once granted.
    auto other = userWith("ann");
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM all_object_tables WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    exec(*s_, "GRANT SELECT ON people TO ann");
    EXPECT_EQ(query(*other, "SELECT table_name FROM all_object_tables WHERE owner = 'SCOTT'"), (Rows{{"PEOPLE"}}));
}

TEST_F(ObjectTableTest, Refusals)
{
    struct Case {
        const char *sql;
        int code;
    };
    exec(*s_, "CREATE TYPE names_t AS TABLE OF VARCHAR2(30)");
    const Case cases[] = {
        {"CREATE TABLE t OF no_such_type", 902},
        {"CREATE TABLE t OF names_t", 902},
        {"CREATE TABLE t OF person_t (missing NOT NULL)", 904},
        {"CREATE TABLE people OF", 921},
        {"CREATE TABLE t OF person_t (id PRIMARY KEY", 907},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf(*s_, c.sql), c.code);
    }
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_objects WHERE object_type = 'TABLE'"), (Rows{{"0"}}));
}

// The views by release: none before 8.0; the nested-table view's later
// columns follow their releases.
class ObjectTableReleaseTest : public ReleaseTest {};

TEST_P(ObjectTableReleaseTest, ViewsByRelease)
{
    auto s = scott();
    const int v = releaseVersion(GetParam());
    for (const char *view : {"user_object_tables", "all_object_tables", "user_nested_tables", "all_nested_tables"})
        EXPECT_EQ(errorOf(*s, std::string("SELECT * FROM ") + view), v < 80000 ? 942 : 0) << view;
    if (v < 80000)
        return;
    EXPECT_EQ(errorOf(*s, "SELECT storage_spec, return_type FROM all_nested_tables"), v < 80100 ? 904 : 0);
    EXPECT_EQ(errorOf(*s, "SELECT element_substitutable FROM all_nested_tables"), v < 90000 ? 904 : 0);
    EXPECT_EQ(errorOf(*s, "SELECT compression FROM user_object_tables"), v < 90200 ? 904 : 0);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_nested_tables WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, ObjectTableReleaseTest,
                         ::testing::Values("7.3.4", "8.0.6", "8.1.7", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
