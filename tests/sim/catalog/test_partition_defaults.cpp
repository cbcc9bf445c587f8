// The default attributes of a partitioned table: what MODIFY DEFAULT
// ATTRIBUTES records in the DEF_ columns of the partitioned-table views, and
// that only partitions (and their subpartitions) added afterwards take them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class PartitionDefaultsTest : public SimTest {
protected:
    // The app tablespace is created by the DBA session before any test runs, because every MODIFY
    // DEFAULT ATTRIBUTES below names it and would otherwise refer to a tablespace that does not
    // exist.
    void SetUp() override
    {
        SimTest::SetUp();
        exec(*dba(), "CREATE TABLESPACE app DATAFILE '/d/app01.dbf' SIZE 10M");
        s_ = scott();
    }
    // The table name is spliced into the SQL as it stands, so callers pass it upper-case ("R"),
    // the way the catalogue rows record it. The column order here is the order of each expected
    // Rows entry.
    Rows defaults(const std::string &table)
    {
        return query(*s_, "SELECT def_tablespace_name, def_pct_free, def_pct_used, def_ini_trans, def_initial_extent, "
                          "def_min_extents, def_logging, def_compression, def_buffer_pool FROM user_part_tables WHERE "
                          "table_name = '" + table + "'");
    }
    Rows partitions(const std::string &table)
    {
        return query(*s_, "SELECT partition_name, tablespace_name, pct_free, logging, buffer_pool FROM "
                          "user_tab_partitions WHERE table_name = '" + table + "' ORDER BY partition_position");
    }
    // Every statement runs through this scott session except the tablespace creation in SetUp.
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(PartitionDefaultsTest, TableDefaultsAreRecordedAndTakenOnlyByPartitionsAddedLater)
{
    // Only PCTFREE is given at table level, and only p2 names a tablespace. This is why the first
    // defaults row has a null tablespace and a PCTFREE of 5.
    exec(*s_, "CREATE TABLE r (id NUMBER, note VARCHAR2(10)) PCTFREE 5 PARTITION BY RANGE (id) ("
              "PARTITION p1 VALUES LESS THAN (10), PARTITION p2 VALUES LESS THAN (20) TABLESPACE users)");
    // What the table was created with is the default until changed.
    EXPECT_EQ(defaults("R"), (Rows{{"<null>", "5", "40", "1", "DEFAULT", "DEFAULT", "NONE", "NONE", "DEFAULT"}}));

    exec(*s_, "ALTER TABLE r MODIFY DEFAULT ATTRIBUTES TABLESPACE app PCTFREE 20 NOLOGGING STORAGE (INITIAL 64K "
              "MINEXTENTS 2 BUFFER_POOL KEEP) COMPRESS");
    EXPECT_EQ(defaults("R"), (Rows{{"APP", "20", "40", "1", "8", "2", "NO", "ENABLED", "KEEP"}}));
    EXPECT_EQ(partitions("R"), (Rows{{"P1", "USERS", "5", "YES", "DEFAULT"}, {"P2", "USERS", "5", "YES", "DEFAULT"}}))
        << "the partitions there keep their attributes";

    // p3 names nothing and takes every default. p4 overrides the tablespace and PCTFREE but still
    // inherits NOLOGGING and KEEP, so defaults fill in only the attributes a partition leaves out.
    exec(*s_, "ALTER TABLE r ADD PARTITION p3 VALUES LESS THAN (30)");
    exec(*s_, "ALTER TABLE r ADD PARTITION p4 VALUES LESS THAN (40) TABLESPACE users PCTFREE 30");
    EXPECT_EQ(partitions("R"), (Rows{{"P1", "USERS", "5", "YES", "DEFAULT"},
                                     {"P2", "USERS", "5", "YES", "DEFAULT"},
                                     {"P3", "APP", "20", "NO", "KEEP"},
                                     {"P4", "USERS", "30", "NO", "KEEP"}}));
    EXPECT_EQ(query(*s_, "SELECT initial_extent, compression FROM user_tab_partitions WHERE table_name = 'R' AND "
                         "partition_name = 'P3'"),
              (Rows{{"65536", "ENABLED"}}));

    // A later change adds to the defaults; what it does not name stays.
    exec(*s_, "ALTER TABLE r MODIFY DEFAULT ATTRIBUTES PCTFREE 15 LOGGING");
    EXPECT_EQ(defaults("R"), (Rows{{"APP", "15", "40", "1", "8", "2", "YES", "ENABLED", "KEEP"}}));
    exec(*s_, "ALTER TABLE r ADD PARTITION p5 VALUES LESS THAN (MAXVALUE)");
    EXPECT_EQ(partitions("R").back(), (std::vector<std::string>{"P5", "APP", "15", "YES", "KEEP"}));

    // The rows still find their partitions.
    exec(*s_, "INSERT INTO r VALUES (25, 'x')");
    // 25 falls in p3 (20 up to 30). 99 is above every finite bound, so only the MAXVALUE partition
    // p5 can hold it.
    exec(*s_, "INSERT INTO r VALUES (99, 'y')");
    EXPECT_EQ(query(*s_, "SELECT id FROM r PARTITION (p3)"), (Rows{{"25"}}));
    EXPECT_EQ(query(*s_, "SELECT id FROM r PARTITION (p5)"), (Rows{{"99"}}));
}

TEST_F(PartitionDefaultsTest, HashTableDefaultsNameOnlyATablespace)
{
    exec(*s_, "CREATE TABLE h (id NUMBER) PARTITION BY HASH (id) PARTITIONS 2");
    exec(*s_, "INSERT INTO h SELECT LEVEL FROM dual CONNECT BY LEVEL <= 10");
    for (const char *refused : {"ALTER TABLE h MODIFY DEFAULT ATTRIBUTES PCTFREE 20",
                                "ALTER TABLE h MODIFY DEFAULT ATTRIBUTES TABLESPACE app NOLOGGING"})
        EXPECT_EQ(errorOf(*s_, refused), 14176) << refused;
    EXPECT_EQ(query(*s_, "SELECT def_tablespace_name, def_pct_free FROM user_part_tables WHERE table_name = 'H'"),
              (Rows{{"<null>", "10"}}));

    exec(*s_, "ALTER TABLE h MODIFY DEFAULT ATTRIBUTES TABLESPACE app");
    EXPECT_EQ(query(*s_, "SELECT def_tablespace_name FROM user_part_tables WHERE table_name = 'H'"),
              (Rows{{"APP"}}));
    // A hash ADD PARTITION names no bound. The new partition takes position 3 and the APP default
    // tablespace.
    exec(*s_, "ALTER TABLE h ADD PARTITION h3");
    EXPECT_EQ(query(*s_, "SELECT partition_name, tablespace_name FROM user_tab_partitions WHERE table_name = 'H' AND "
                         "partition_position = 3"),
              (Rows{{"H3", "APP"}}));
    // Adding a hash partition keeps all ten rows.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM h"), (Rows{{"10"}}));
}

TEST_F(PartitionDefaultsTest, CompositeDefaultsReachTheSubpartitionsOfAnAddedPartition)
{
    // The template gives each partition one subpartition per template entry, named
    // partition_subpartition, e.g. P1_A and P1_O.
    exec(*s_, "CREATE TABLE c (id NUMBER, r VARCHAR2(1)) PARTITION BY RANGE (id) SUBPARTITION BY LIST (r) "
              "SUBPARTITION TEMPLATE (SUBPARTITION a VALUES ('A'), SUBPARTITION o VALUES ('O')) "
              "(PARTITION p1 VALUES LESS THAN (10))");
    exec(*s_, "ALTER TABLE c MODIFY DEFAULT ATTRIBUTES TABLESPACE app PCTFREE 25");
    exec(*s_, "ALTER TABLE c ADD PARTITION p2 VALUES LESS THAN (20)");
    // P1's subpartitions existed before the change and keep USERS and 10. P2 is added afterwards,
    // so both of its subpartitions take APP and 25.
    EXPECT_EQ(query(*s_, "SELECT subpartition_name, tablespace_name, pct_free FROM user_tab_subpartitions WHERE "
                         "table_name = 'C' ORDER BY 1"),
              (Rows{{"P1_A", "USERS", "10"}, {"P1_O", "USERS", "10"}, {"P2_A", "APP", "25"}, {"P2_O", "APP", "25"}}));

    // A partition's own defaults go to its later subpartitions only.
    exec(*s_, "ALTER TABLE c MODIFY DEFAULT ATTRIBUTES FOR PARTITION p1 TABLESPACE app");
    // p1_b names no tablespace and takes APP from p1's own defaults. P1_A and P1_O stay in USERS,
    // and ORDER BY 1 sorts P1_B between them.
    exec(*s_, "ALTER TABLE c MODIFY PARTITION p1 ADD SUBPARTITION p1_b VALUES ('B')");
    EXPECT_EQ(query(*s_, "SELECT subpartition_name, tablespace_name FROM user_tab_subpartitions WHERE table_name = "
                         "'C' AND partition_name = 'P1' ORDER BY 1"),
              (Rows{{"P1_A", "USERS"}, {"P1_B", "APP"}, {"P1_O", "USERS"}}));
}

TEST_F(PartitionDefaultsTest, RefusedWithoutPartitions)
{
    exec(*s_, "CREATE TABLE plain (id NUMBER)");
    // A table that exists but is not partitioned is refused with 14501. A name no table has gives
    // 942 instead.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE plain MODIFY DEFAULT ATTRIBUTES TABLESPACE app"), 14501);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE nosuch MODIFY DEFAULT ATTRIBUTES TABLESPACE app"), 942);
}

} // namespace
