// ALTER TABLE with several column clauses in one statement: ADD and MODIFY
// clauses one after the other, each on the table as the one before left it.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class AlterClausesTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE t (a NUMBER(5) NOT NULL, b VARCHAR2(10) DEFAULT 'x')");
        exec(*s_, "INSERT INTO t VALUES (1, 'one')");
    }
    Rows columns()
    {
        return query(*s_, "SELECT column_name, data_type, data_length, nullable, data_default FROM user_tab_columns "
                          "WHERE table_name = 'T' ORDER BY column_id");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(AlterClausesTest, SeveralClausesInOneStatement)
{
    exec(*s_, "ALTER TABLE t\nMODIFY(a NUMBER(5) NULL)\nMODIFY(b VARCHAR2(30) DEFAULT NULL)\nADD(c DATE)");
    EXPECT_EQ(columns(), (Rows{{"A", "NUMBER", "22", "Y", "<null>"},
                               {"B", "VARCHAR2", "30", "Y", "NULL"},
                               {"C", "DATE", "7", "Y", "<null>"}}));
    // The existing row takes the new column's default before NOT NULL is checked.
    exec(*s_, "ALTER TABLE t ADD (d NUMBER DEFAULT 0) ADD (e NUMBER) MODIFY (d NOT NULL)");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO t (a, d) VALUES (2, NULL)"), 1400);
    EXPECT_EQ(query(*s_, "SELECT a, b, d FROM t"), (Rows{{"1", "one", "0"}}));
}

TEST_F(AlterClausesTest, ErrorsOfALaterClause)
{
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t ADD (c NUMBER) MODIFY (missing NUMBER)"), 904);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t MODIFY (a NULL) ADD (a NUMBER)"), 1430);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE t ADD (f NUMBER) RENAME COLUMN a TO z"), 933);
}

} // namespace
