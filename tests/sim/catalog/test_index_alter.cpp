// ALTER INDEX on a whole index: rebuilds, attributes changed in place,
// visibility; index kinds as the catalogue shows them; RELY on constraints.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

const char *const kEmp = "CREATE TABLE emp (empno NUMBER, ename VARCHAR2(20), deptno NUMBER)";

class IndexAlterTest : public ReleaseTest {
protected:
    void SetUp() override
    {
        ReleaseTest::SetUp();
        s_ = scott();
        exec(*s_, kEmp);
    }
    int version() const { return releaseVersion(GetParam()); }
    Rows indexRow(const std::string &name)
    {
        return query(*s_, "SELECT index_type, tablespace_name, ini_trans, pct_free, logging, "
                          "NVL(TO_CHAR(next_extent), '-') FROM user_indexes WHERE index_name = '" +
                              name + "'");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_P(IndexAlterTest, RebuildMovesAndChangesAttributes)
{
    exec(*s_, "CREATE INDEX emp_name ON emp (ename) TABLESPACE users PCTFREE 10");
    exec(*s_, "INSERT INTO emp VALUES (1, 'KING', 10)");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name REBUILD TABLESPACE system PCTFREE 30 INITRANS 4 NOLOGGING"), 0);
    EXPECT_EQ(indexRow("EMP_NAME"), (Rows{{"NORMAL", "SYSTEM", "4", "30", "NO", "1048576"}}));
    // ONLINE came with 8i; REVERSE turns the key bytes round.
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name REBUILD ONLINE REVERSE"), version() < 80100 ? 2243 : 0);
    if (version() >= 80100)
        EXPECT_EQ(indexRow("EMP_NAME")[0][0], "NORMAL/REV");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name REBUILD NOREVERSE"), 0);
    EXPECT_EQ(indexRow("EMP_NAME")[0][0], "NORMAL");
    // The index still finds its rows.
    EXPECT_EQ(query(*s_, "SELECT empno FROM emp WHERE ename = 'KING'"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX no_such REBUILD"), 1418);
}

TEST_P(IndexAlterTest, InPlaceAttributesAndWhatNeedsARebuild)
{
    exec(*s_, "CREATE INDEX emp_name ON emp (ename)");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name INITRANS 3 STORAGE(NEXT 64K MAXEXTENTS 100) NOLOGGING"), 0);
    EXPECT_EQ(indexRow("EMP_NAME"), (Rows{{"NORMAL", "USERS", "3", "10", "NO", "65536"}}));
    struct Case {
        const char *clause;
        int error;
    } cases[] = {
        {"PCTFREE 20", 14070},
        {"TABLESPACE system", 14070},
        {"STORAGE(INITIAL 1M)", 14070},
        {"STORAGE(FREELISTS 2)", 14070},
        {"PCTUSED 40", 2243},
        {"LOGGING", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(errorOf(*s_, std::string("ALTER INDEX emp_name ") + c.clause), c.error);
    }
    EXPECT_EQ(indexRow("EMP_NAME"), (Rows{{"NORMAL", "USERS", "3", "10", "YES", "65536"}}));
}

TEST_P(IndexAlterTest, VisibilityFrom11g)
{
    const bool has = version() >= 110000;
    exec(*s_, "CREATE UNIQUE INDEX emp_no ON emp (empno)");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_no INVISIBLE"), has ? 0 : 2243);
    EXPECT_EQ(errorOf(*s_, "CREATE INDEX emp_dept ON emp (deptno) INVISIBLE") == 0, has);
    if (!has) {
        EXPECT_EQ(errorOf(*s_, "SELECT visibility FROM user_indexes"), 904);
        return;
    }
    EXPECT_EQ(query(*s_, "SELECT index_name, visibility FROM user_indexes ORDER BY 1"),
              (Rows{{"EMP_DEPT", "INVISIBLE"}, {"EMP_NO", "INVISIBLE"}}));
    // An invisible unique index still refuses duplicates.
    exec(*s_, "INSERT INTO emp VALUES (1, 'KING', 10)");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO emp VALUES (1, 'SMITH', 20)"), 1);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_no VISIBLE"), 0);
    EXPECT_EQ(query(*s_, "SELECT visibility FROM user_indexes WHERE index_name = 'EMP_NO'"), (Rows{{"VISIBLE"}}));
}

TEST_P(IndexAlterTest, PartitionedIndexIsRebuiltByPartition)
{
    if (version() < 80000)
        return;
    exec(*s_, "CREATE INDEX emp_g ON emp (empno) GLOBAL PARTITION BY RANGE (empno) (PARTITION p1 VALUES LESS THAN "
              "(100), PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_g REBUILD"), 14086);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_g REBUILD PARTITION p1 TABLESPACE system"), 0);
    EXPECT_EQ(query(*s_, "SELECT partition_name, tablespace_name FROM user_ind_partitions ORDER BY 1"),
              (Rows{{"P1", "SYSTEM"}, {"P2", "USERS"}}));
    // A partitioned index takes the attributes as its partitions' defaults.
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_g PCTFREE 20"), 0);
}

TEST_P(IndexAlterTest, KindsShowInTheCatalogue)
{
    exec(*s_, "CREATE INDEX emp_rev ON emp (deptno) REVERSE");
    exec(*s_, "CREATE BITMAP INDEX emp_bm ON emp (ename)");
    Rows want{{"EMP_BM", "BITMAP"}, {"EMP_REV", "NORMAL/REV"}};
    if (version() >= 80100) {
        exec(*s_, "CREATE INDEX emp_fn ON emp (UPPER(ename), empno DESC)");
        want.insert(want.begin() + 1, {"EMP_FN", "FUNCTION-BASED NORMAL"});
        EXPECT_EQ(query(*s_, "SELECT column_position, column_expression FROM user_ind_expressions WHERE "
                             "index_name = 'EMP_FN' ORDER BY 1"),
                  (Rows{{"1", "UPPER(\"ENAME\")"}, {"2", "\"EMPNO\""}}));
    }
    if (version() >= 80000)
        EXPECT_EQ(query(*s_, "SELECT index_name, index_type FROM user_indexes ORDER BY 1"), want);
}

TEST_P(IndexAlterTest, RelyIsShownAndKept)
{
    exec(*s_, "CREATE TABLE dept (deptno NUMBER CONSTRAINT dept_pk PRIMARY KEY)");
    const int error = version() < 80100 ? 922 : 0;
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE emp ADD CONSTRAINT emp_fk FOREIGN KEY (deptno) REFERENCES dept RELY "
                           "DISABLE NOVALIDATE"),
              error);
    if (error)
        return;
    auto rely = [this] {
        return query(*s_, "SELECT constraint_name, NVL(rely, '-'), status FROM user_constraints WHERE table_name "
                          "IN ('EMP', 'DEPT') ORDER BY 1");
    };
    EXPECT_EQ(rely(), (Rows{{"DEPT_PK", "-", "ENABLED"}, {"EMP_FK", "RELY", "DISABLED"}}));
    // A disabled foreign key lets an orphan in; VALIDATE then refuses it.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO emp VALUES (1, 'KING', 99)"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE emp ENABLE VALIDATE CONSTRAINT emp_fk"), 2298);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE emp MODIFY CONSTRAINT emp_fk NORELY"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE dept MODIFY CONSTRAINT dept_pk RELY"), 0);
    EXPECT_EQ(rely(), (Rows{{"DEPT_PK", "RELY", "ENABLED"}, {"EMP_FK", "-", "DISABLED"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, IndexAlterTest, ::testing::Values("8.0.6", "8.1.7", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
