// ANALYZE INDEX ... PARTITION (p) VALIDATE STRUCTURE: INDEX_STATS shows the
// one partition's entries (a local index's partition indexes its table
// partition's rows, a global one's the keys its bounds take), named in
// PARTITION_NAME; the whole index's row names none.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class IndexPartitionStatsTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        exec(*s_, "CREATE TABLE r (k NUMBER, v VARCHAR2(5)) PARTITION BY RANGE (k) (PARTITION p10 VALUES LESS "
                  "THAN (10), PARTITION p20 VALUES LESS THAN (20), PARTITION pmax VALUES LESS THAN (MAXVALUE))");
        // p10: 1..9 with one deleted later, p20: 10..19, pmax: empty.
        exec(*s_, "INSERT INTO r SELECT level, 'v' || MOD(level, 3) FROM dual CONNECT BY level < 20");
        exec(*s_, "COMMIT");
        exec(*s_, "CREATE INDEX r_k ON r (k) LOCAL");
        exec(*s_, "CREATE INDEX r_v ON r (v) GLOBAL PARTITION BY RANGE (v) (PARTITION vlow VALUES LESS THAN ('v1'), "
                  "PARTITION vhigh VALUES LESS THAN (MAXVALUE))");
    }
    Rows stats()
    {
        return query(*s_, "SELECT name, NVL(partition_name, '-'), lf_rows, distinct_keys FROM index_stats");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(IndexPartitionStatsTest, ValidateStructureOfAPartition)
{
    struct Case {
        const char *analyze;
        Rows row;
    };
    const Case cases[] = {
        {"ANALYZE INDEX r_k PARTITION (p10) VALIDATE STRUCTURE", {{"R_K", "P10", "9", "9"}}},
        {"ANALYZE INDEX r_k PARTITION (p20) VALIDATE STRUCTURE", {{"R_K", "P20", "10", "10"}}},
        {"ANALYZE INDEX r_k PARTITION (pmax) VALIDATE STRUCTURE", {{"R_K", "PMAX", "0", "0"}}},
        {"ANALYZE INDEX r_k VALIDATE STRUCTURE", {{"R_K", "-", "19", "19"}}},
        // v0 are below 'v1'; v1 and v2 above.
        {"ANALYZE INDEX r_v PARTITION (vlow) VALIDATE STRUCTURE", {{"R_V", "VLOW", "6", "1"}}},
        {"ANALYZE INDEX r_v PARTITION (vhigh) VALIDATE STRUCTURE", {{"R_V", "VHIGH", "13", "2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.analyze);
        exec(*s_, c.analyze);
        EXPECT_EQ(stats(), c.row);
    }
}

TEST_F(IndexPartitionStatsTest, PartitionsThatAreNotThere)
{
    exec(*s_, "CREATE INDEX r_plain ON r (v, k)");
    EXPECT_EQ(errorOf(*s_, "ANALYZE INDEX r_k PARTITION (nope) VALIDATE STRUCTURE"), 2149);
    EXPECT_EQ(errorOf(*s_, "ANALYZE INDEX r_plain PARTITION (p10) VALIDATE STRUCTURE"), 14501);
    EXPECT_EQ(stats(), Rows{});
}

} // namespace
