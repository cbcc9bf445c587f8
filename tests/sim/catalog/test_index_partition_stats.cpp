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

// A DELETE or an UPDATE of key columns leaves its entries behind in the
// partition that held them, counted there once committed, until the
// partition is built again.
TEST_F(IndexPartitionStatsTest, DeletedEntriesCountInTheirPartition)
{
    auto deleted = [&](const std::string &index, const std::string &partition) {
        exec(*s_, "ANALYZE INDEX " + index + " PARTITION (" + partition + ") VALIDATE STRUCTURE");
        return query(*s_, "SELECT lf_rows, del_lf_rows FROM index_stats");
    };
    // k 1 and 2 in p10 with v1, v2; k 15 in p20 with v0: the bound sets them apart.
    exec(*s_, "DELETE FROM r WHERE k IN (1, :b) OR k = 15", {num("2")});
    // k 3 keeps its k, its v0 entry goes from vlow.
    exec(*s_, "UPDATE r SET v = 'v9' WHERE k = 3");
    // Work rolled back leaves nothing behind.
    exec(*s_, "DELETE FROM r WHERE k BETWEEN 10 AND 14");
    exec(*s_, "ROLLBACK");
    EXPECT_EQ(deleted("r_k", "p10"), (Rows{{"9", "0"}}));
    exec(*s_, "DELETE FROM r WHERE k IN (1, :b) OR k = 15", {num("2")});
    exec(*s_, "UPDATE r SET v = 'v9' WHERE k = 3");
    exec(*s_, "COMMIT");
    struct Case {
        const char *index, *partition;
        Rows row;
    };
    const Case cases[] = {
        {"r_k", "p10", {{"9", "2"}}},
        {"r_k", "p20", {{"10", "1"}}},
        {"r_k", "pmax", {{"0", "0"}}},
        // v0: k 3 (updated) and 15; v1 and v2: k 1 and 2. k 3's new entry is in vhigh.
        {"r_v", "vlow", {{"6", "2"}}},
        {"r_v", "vhigh", {{"14", "2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.partition);
        EXPECT_EQ(deleted(c.index, c.partition), c.row);
    }
    exec(*s_, "ALTER INDEX r_k REBUILD PARTITION p10");
    EXPECT_EQ(deleted("r_k", "p10"), (Rows{{"7", "0"}}));
    EXPECT_EQ(deleted("r_k", "p20"), (Rows{{"10", "1"}}));
}

} // namespace
