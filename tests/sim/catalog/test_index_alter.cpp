// ALTER INDEX on a whole index: rebuilds, attributes changed in place,
// visibility; index kinds as the catalogue shows them; RELY on constraints.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

const char *const kIndexAlterEmp = "CREATE TABLE emp (empno NUMBER, ename VARCHAR2(20), deptno NUMBER)";

class IndexAlterTest : public ReleaseTest {
protected:
    void SetUp() override
    {
        ReleaseTest::SetUp();
        s_ = scott();
        exec(*s_, kIndexAlterEmp);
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

// A global range index splits a partition at a bound between its
// neighbours' (new names given or made, attributes kept unless named); a
// global hash index gives up its last partition; a local one takes
// neither.
TEST_P(IndexAlterTest, GlobalIndexPartitionsSplitAndCoalesce)
{
    if (version() < 80000)
        return;
    exec(*s_, "CREATE INDEX emp_g ON emp (empno) GLOBAL PARTITION BY RANGE (empno) (PARTITION p1 VALUES LESS THAN "
              "(100) TABLESPACE system, PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    auto parts = [this](const std::string &index) {
        return query(*s_, "SELECT partition_name, high_value, partition_position, tablespace_name FROM "
                          "user_ind_partitions WHERE index_name = '" +
                              index + "' ORDER BY partition_position");
    };
    struct Step {
        const char *sql;
        int error;
    };
    const Step refused[] = {
        {"ALTER INDEX emp_g SPLIT PARTITION p1 AT (100)", 14080},  // not below its own bound
        {"ALTER INDEX emp_g SPLIT PARTITION p2 AT (50)", 14080},   // not above the one before
        {"ALTER INDEX emp_g SPLIT PARTITION nosuch AT (150)", 2149},
        {"ALTER INDEX emp_g SPLIT PARTITION p2 AT (150) INTO (PARTITION p1, PARTITION p3)", 14013},
        {"ALTER INDEX emp_g SPLIT PARTITION p2 AT (150) INTO (PARTITION p3)", 14080},
        {"ALTER INDEX emp_g COALESCE PARTITION", 14259},
    };
    for (const Step &st : refused) {
        SCOPED_TRACE(st.sql);
        EXPECT_EQ(errorOf(*s_, st.sql), st.error);
    }
    EXPECT_EQ(parts("EMP_G"), (Rows{{"P1", "100", "1", "SYSTEM"}, {"P2", "MAXVALUE", "2", "USERS"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_g SPLIT PARTITION p1 AT (50) INTO (PARTITION p0, PARTITION p1b "
                           "TABLESPACE users) PARALLEL 2"),
              0);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_g SPLIT PARTITION p2 AT (1000)"), 0);
    Rows now = parts("EMP_G");
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[0], (std::vector<std::string>{"P0", "50", "1", "SYSTEM"}));
    EXPECT_EQ(now[1], (std::vector<std::string>{"P1B", "100", "2", "USERS"}));
    // Without INTO both halves get names of the system's.
    EXPECT_EQ(now[2][1], "1000");
    EXPECT_EQ(now[3][1], "MAXVALUE");
    for (size_t i : {2u, 3u})
        EXPECT_EQ(now[i][0].rfind("SYS_P", 0), 0u) << now[i][0];
    EXPECT_NE(now[2][0], now[3][0]);
    // The index still answers for its rows.
    exec(*s_, "INSERT INTO emp VALUES (70, 'KING', 10)");
    EXPECT_EQ(query(*s_, "SELECT ename FROM emp WHERE empno = 70"), (Rows{{"KING"}}));
    // Coalescing a plain index changes nothing one can see.
    exec(*s_, "CREATE INDEX emp_name ON emp (ename)");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name COALESCE"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name COALESCE PARTITION"), 14501);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_name SPLIT PARTITION p1 AT (5)"), 14501);
    if (version() >= 80100) {
        exec(*s_, "CREATE TABLE sales (id NUMBER, region NUMBER) PARTITION BY RANGE (id) (PARTITION s1 VALUES LESS "
                  "THAN (10), PARTITION s2 VALUES LESS THAN (MAXVALUE))");
        exec(*s_, "CREATE INDEX sales_l ON sales (id) LOCAL");
        EXPECT_EQ(errorOf(*s_, "ALTER INDEX sales_l SPLIT PARTITION s1 AT (5)"), 14076);
        EXPECT_EQ(errorOf(*s_, "ALTER INDEX sales_l COALESCE PARTITION"), 14076);
    }
    if (version() < 100000)
        return;
    exec(*s_, "CREATE INDEX emp_h ON emp (deptno) GLOBAL PARTITION BY HASH (deptno) PARTITIONS 3");
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_h SPLIT PARTITION x AT (5)"), 14255);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_h COALESCE PARTITION"), 0);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_h COALESCE PARTITION PARALLEL"), 0);
    EXPECT_EQ(parts("EMP_H").size(), 1u);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX emp_h COALESCE PARTITION"), 14083);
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
