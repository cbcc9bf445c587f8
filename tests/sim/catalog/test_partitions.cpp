// Partitioned tables and indexes, index-organized tables and domain indexes:
// the catalogue rows they produce, rows routed to their partitions, the
// partition-extended names, and the partition maintenance statements.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class PartitionTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
    }
    // sales by range of date, with a MAXVALUE partition.
    void createSales()
    {
        // Each bound is exclusive. Rows 1 and 4 land in s2005, row 2 (the last day of 2006) in
        // s2006, and row 3 (2007-01-01) in smax.
        exec(*s_, "CREATE TABLE sales (id NUMBER, sold DATE, amount NUMBER) PARTITION BY RANGE (sold) ("
                  "PARTITION s2005 VALUES LESS THAN (TO_DATE('2006-01-01', 'YYYY-MM-DD')), "
                  "PARTITION s2006 VALUES LESS THAN (TO_DATE('2007-01-01', 'YYYY-MM-DD')) TABLESPACE users, "
                  "PARTITION smax VALUES LESS THAN (MAXVALUE))");
        exec(*s_, "INSERT INTO sales VALUES (1, DATE '2005-03-01', 10)");
        exec(*s_, "INSERT INTO sales VALUES (2, DATE '2006-12-31', 20)");
        exec(*s_, "INSERT INTO sales VALUES (3, DATE '2007-01-01', 30)");
        exec(*s_, "INSERT INTO sales VALUES (4, DATE '2005-12-31', 40)");
    }
    Rows partitions(const std::string &table)
    {
        return query(*s_, "SELECT partition_name, partition_position, high_value FROM user_tab_partitions WHERE "
                          "table_name = '" + table + "' ORDER BY partition_position");
    }
    // from is spliced in verbatim, so it may carry a PARTITION or SUBPARTITION clause. Ordering by
    // id keeps the comparisons deterministic.
    Rows ids(const std::string &from)
    {
        return query(*s_, "SELECT id FROM " + from + " ORDER BY id");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(PartitionTest, RangePartitionsAreRecordedAndRouteRows)
{
    createSales();
    // The date bounds come back in the catalogue's expanded TO_DATE form, not as typed in the
    // CREATE statement.
    EXPECT_EQ(partitions("SALES"),
              (Rows{{"S2005", "1", "TO_DATE(' 2006-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')"},
                    {"S2006", "2", "TO_DATE(' 2007-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')"},
                    {"SMAX", "3", "MAXVALUE"}}));
    EXPECT_EQ(query(*s_, "SELECT partitioned FROM user_tables WHERE table_name = 'SALES'"), (Rows{{"YES"}}));
    EXPECT_EQ(query(*s_, "SELECT partitioning_type, subpartitioning_type, partition_count, partitioning_key_count "
                         "FROM user_part_tables WHERE table_name = 'SALES'"),
              (Rows{{"RANGE", "NONE", "3", "1"}}));
    EXPECT_EQ(query(*s_, "SELECT column_name, column_position FROM user_part_key_columns WHERE name = 'SALES'"),
              (Rows{{"SOLD", "1"}}));
    EXPECT_EQ(query(*s_, "SELECT subobject_name, object_type FROM user_objects WHERE object_name = 'SALES' AND "
                         "subobject_name IS NOT NULL ORDER BY subobject_name"),
              (Rows{{"S2005", "TABLE PARTITION"}, {"S2006", "TABLE PARTITION"}, {"SMAX", "TABLE PARTITION"}}));
    // The bound is exclusive: the first day of 2006 is in S2006.
    EXPECT_EQ(ids("sales PARTITION (s2005)"), (Rows{{"1"}, {"4"}}));
    EXPECT_EQ(ids("sales PARTITION (s2006)"), (Rows{{"2"}}));
    EXPECT_EQ(ids("sales PARTITION (smax)"), (Rows{{"3"}}));
    // The alias follows the partition clause. 50 is the sum of row 1 (10) and row 4 (40).
    EXPECT_EQ(query(*s_, "SELECT SUM(s.amount) FROM sales PARTITION (s2005) s"), (Rows{{"50"}}));
    // Three different codes apply: an unknown partition gives 2149, an unknown table gives 942,
    // and a plain table gives 14501.
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM sales PARTITION (nope)"), 2149);
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM emp_plain PARTITION (p1)"), 942);
    exec(*s_, "CREATE TABLE plain (a NUMBER)");
    EXPECT_EQ(errorOf(*s_, "SELECT * FROM plain PARTITION (p1)"), 14501);
}

TEST_F(PartitionTest, RowsWithoutAPartitionAreRefused)
{
    exec(*s_, "CREATE TABLE r (k NUMBER, v VARCHAR2(5)) PARTITION BY RANGE (k) (PARTITION p10 VALUES LESS "
              "THAN (10), PARTITION p20 VALUES LESS THAN (20))");
    // 20 equals p20's exclusive bound, and with no MAXVALUE partition it has nowhere to go. A NULL
    // key is refused with the same code.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r VALUES (20, 'x')"), 14400);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r VALUES (NULL, 'x')"), 14400);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r VALUES (5, 'x')"), 0);
    // Moving a row to another partition needs ROW MOVEMENT.
    EXPECT_EQ(errorOf(*s_, "UPDATE r SET k = 15"), 14402);
    EXPECT_EQ(errorOf(*s_, "UPDATE r SET k = 9"), 0);
    exec(*s_, "ALTER TABLE r ENABLE ROW MOVEMENT");
    EXPECT_EQ(errorOf(*s_, "UPDATE r SET k = 15"), 0);
    EXPECT_EQ(query(*s_, "SELECT k FROM r PARTITION (p20)"), (Rows{{"15"}}));
    // Inserting through a partition's name checks the row belongs there.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r PARTITION (p10) VALUES (15, 'y')"), 14401);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r PARTITION (p10) VALUES (1, 'y')"), 0);
    // DML through a partition's name touches that partition's rows alone.
    EXPECT_EQ(exec(*s_, "UPDATE r PARTITION (p10) SET v = 'z'"), 1u);
    EXPECT_EQ(exec(*s_, "DELETE FROM r PARTITION (p20)"), 1u);
    EXPECT_EQ(query(*s_, "SELECT k, v FROM r"), (Rows{{"1", "z"}}));
}

// The routing triggers are kept up after each DDL only while some table is
// partitioned: the first partitioned table after the last one went, and a
// plain table made in between, must still be guarded.
TEST_F(PartitionTest, RoutingReturnsAfterTheLastPartitionedTableWent)
{
    // The only partition stops at 10, so inserting 10 is how each check sees whether routing is
    // enforced.
    const std::string ranged = " (k NUMBER) PARTITION BY RANGE (k) (PARTITION p10 VALUES LESS THAN (10))";
    exec(*s_, "CREATE TABLE r1" + ranged);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r1 VALUES (10)"), 14400);
    exec(*s_, "DROP TABLE r1 PURGE");
    exec(*s_, "CREATE TABLE plain (k NUMBER)");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO plain VALUES (10)"), 0);
    exec(*s_, "CREATE TABLE r2" + ranged);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r2 VALUES (10)"), 14400);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r2 VALUES (5)"), 0);
    // The added p20 lets 15 be inserted. Moving the existing row 5 into p20 is still refused,
    // because ROW MOVEMENT was never enabled.
    exec(*s_, "ALTER TABLE r2 ADD PARTITION p20 VALUES LESS THAN (20)");
    EXPECT_EQ(errorOf(*s_, "UPDATE r2 SET k = 15"), 14402);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO r2 VALUES (15)"), 0);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO plain VALUES (25)"), 0);
}

TEST_F(PartitionTest, ListHashAndCompositePartitions)
{
    exec(*s_, "CREATE TABLE l (region VARCHAR2(2), n NUMBER) PARTITION BY LIST (region) (PARTITION east VALUES "
              "('NY', 'NJ'), PARTITION west VALUES ('CA'), PARTITION other VALUES (DEFAULT))");
    exec(*s_, "INSERT INTO l VALUES ('NJ', 1)");
    exec(*s_, "INSERT INTO l VALUES ('TX', 2)");
    exec(*s_, "INSERT INTO l VALUES (NULL, 3)");
    EXPECT_EQ(query(*s_, "SELECT n FROM l PARTITION (east)"), (Rows{{"1"}}));
    EXPECT_EQ(query(*s_, "SELECT n FROM l PARTITION (other) ORDER BY n"), (Rows{{"2"}, {"3"}}));
    EXPECT_EQ(partitions("L"), (Rows{{"EAST", "1", "'NY', 'NJ'"}, {"WEST", "2", "'CA'"}, {"OTHER", "3", "DEFAULT"}}));
    // A list table given a range bound is refused with 14310.
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE l2 (a NUMBER) PARTITION BY LIST (a) (PARTITION p VALUES LESS THAN (1))"),
              14310);

    exec(*s_, "CREATE TABLE h (id NUMBER) PARTITION BY HASH (id) PARTITIONS 4");
    for (int i = 1; i <= 20; ++i)
        exec(*s_, "INSERT INTO h VALUES (" + std::to_string(i) + ")");
    auto names = query(*s_, "SELECT partition_name FROM user_tab_partitions WHERE table_name = 'H' ORDER BY "
                            "partition_position");
    // ASSERT rather than EXPECT, because the loop below counts rows per name and the total of 20
    // depends on visiting all four partitions.
    ASSERT_EQ(names.size(), 4u);
    // Every row is in exactly one partition.
    int total = 0;
    for (const auto &n : names) {
        int here = std::stoi(query(*s_, "SELECT COUNT(*) FROM h PARTITION (" + n[0] + ")")[0][0]);
        // This relies on the hash of the keys 1 to 20 putting at least one key in each of the four
        // partitions.
        EXPECT_GT(here, 0) << n[0]; // spread, not all in one
        total += here;
    }
    EXPECT_EQ(total, 20);

    // c1 takes the table-level count of two subpartitions. c2 lists three of its own, which
    // override that count.
    exec(*s_, "CREATE TABLE c (d NUMBER, k NUMBER) PARTITION BY RANGE (d) SUBPARTITION BY HASH (k) SUBPARTITIONS "
              "2 (PARTITION c1 VALUES LESS THAN (100), PARTITION c2 VALUES LESS THAN (200) (SUBPARTITION c2a, "
              "SUBPARTITION c2b, SUBPARTITION c2c))");
    EXPECT_EQ(query(*s_, "SELECT partition_name, subpartition_count FROM user_tab_partitions WHERE table_name = "
                         "'C' ORDER BY partition_position"),
              (Rows{{"C1", "2"}, {"C2", "3"}}));
    EXPECT_EQ(query(*s_, "SELECT subpartition_name, subpartition_position FROM user_tab_subpartitions WHERE "
                         "table_name = 'C' AND partition_name = 'C2' ORDER BY subpartition_position"),
              (Rows{{"C2A", "1"}, {"C2B", "2"}, {"C2C", "3"}}));
    // 150 falls in c2 (100 up to 200). The sum over c2's three subpartitions being 1 shows the row
    // landed in exactly one of them.
    exec(*s_, "INSERT INTO c VALUES (150, 7)");
    EXPECT_EQ(query(*s_, "SELECT (SELECT COUNT(*) FROM c SUBPARTITION (c2a)) + (SELECT COUNT(*) FROM c "
                         "SUBPARTITION (c2b)) + (SELECT COUNT(*) FROM c SUBPARTITION (c2c)) FROM dual"),
              (Rows{{"1"}}));
    EXPECT_EQ(query(*s_, "SELECT subpartitioning_type FROM user_part_tables WHERE table_name = 'C'"), (Rows{{"HASH"}}));
}

TEST_F(PartitionTest, PartitioningFollowsTheRelease)
{
    struct Case {
        const char *release, *sql;
        int error;
    } cases[] = {
        {"7.3.4", "CREATE TABLE t (a NUMBER) PARTITION BY RANGE (a) (PARTITION p VALUES LESS THAN (1))", 922},
        {"8.0.6", "CREATE TABLE t (a NUMBER) PARTITION BY RANGE (a) (PARTITION p VALUES LESS THAN (1))", 0},
        {"8.0.6", "CREATE TABLE t (a NUMBER) PARTITION BY HASH (a) PARTITIONS 2", 922},
        {"8.1.7.4", "CREATE TABLE t (a NUMBER) PARTITION BY LIST (a) (PARTITION p VALUES (1))", 922},
        {"9.2.0.4", "CREATE TABLE t (a NUMBER) PARTITION BY LIST (a) (PARTITION p VALUES (1))", 0},
        {"9.0.1", "CREATE TABLE t (a NUMBER, b NUMBER) PARTITION BY RANGE (a) SUBPARTITION BY LIST (b) "
                  "(PARTITION p VALUES LESS THAN (1) (SUBPARTITION s VALUES (1)))", 922},
        {"10.2.0.4", "CREATE TABLE t (a NUMBER, b NUMBER) PARTITION BY RANGE (a) SUBPARTITION BY LIST (b) "
                     "(PARTITION p VALUES LESS THAN (1) (SUBPARTITION s VALUES (1)))", 0},
        {"10.2.0.4", "CREATE TABLE t (a NUMBER) PARTITION BY RANGE (a) INTERVAL (10) (PARTITION p VALUES LESS "
                     "THAN (1))", 3001},
        {"10.2.0.4", "CREATE TABLE t (a NUMBER) PARTITION BY RANGE (a) (PARTITION p VALUES LESS THAN (10), "
                     "PARTITION q VALUES LESS THAN (5))", 14037},
        {"10.2.0.4", "CREATE TABLE t (a NUMBER) PARTITION BY RANGE (a) (PARTITION p VALUES LESS THAN (1), "
                     "PARTITION p VALUES LESS THAN (5))", 14013},
    };
    // The profile is switched before each statement. Every successful CREATE is dropped so the
    // next case can reuse the name t. Refused cases leave nothing behind. The last two cases run
    // on a release that allows range partitioning, yet descending bounds and a repeated partition
    // name still get codes of their own.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.release) + ": " + c.sql);
        inst_->setProfile(c.release);
        EXPECT_EQ(errorOf(*s_, c.sql), c.error);
        if (c.error == 0)
            exec(*s_, "DROP TABLE t");
    }
}

TEST_F(PartitionTest, MaintenanceStatements)
{
    createSales();
    // ADD after the last bound only; MAXVALUE is last.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales ADD PARTITION s2008 VALUES LESS THAN (DATE '2009-01-01')"), 14074);
    // SPLIT the MAXVALUE partition at 2008: rows follow their bound.
    exec(*s_, "INSERT INTO sales VALUES (5, DATE '2008-06-01', 50)");
    // Row 3 (2007-01-01) falls below the split point and goes to the new s2007. Row 5 stays in the
    // upper half, which reuses the name smax.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales SPLIT PARTITION smax AT (DATE '2008-01-01') INTO (PARTITION s2007, "
                           "PARTITION smax)"),
              0);
    EXPECT_EQ(ids("sales PARTITION (s2007)"), (Rows{{"3"}}));
    EXPECT_EQ(ids("sales PARTITION (smax)"), (Rows{{"5"}}));
    // MERGE two adjacent partitions into one.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales MERGE PARTITIONS s2005, s2007 INTO PARTITION sx"), 14274);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales MERGE PARTITIONS s2005, s2006 INTO PARTITION s0506"), 0);
    // s0506 holds rows 1 and 4 from s2005 and row 2 from s2006.
    EXPECT_EQ(ids("sales PARTITION (s0506)"), (Rows{{"1"}, {"2"}, {"4"}}));
    // TRUNCATE and DROP take the partition's rows.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales TRUNCATE PARTITION s2007"), 0);
    EXPECT_EQ(ids("sales"), (Rows{{"1"}, {"2"}, {"4"}, {"5"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales DROP PARTITION s0506"), 0);
    EXPECT_EQ(ids("sales"), (Rows{{"5"}}));
    // After the drop, the remaining partitions are renumbered from 1.
    EXPECT_EQ(query(*s_, "SELECT partition_name, partition_position FROM user_tab_partitions WHERE table_name = "
                         "'SALES' ORDER BY 2"),
              (Rows{{"S2007", "1"}, {"SMAX", "2"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales DROP PARTITION nope"), 2149);
    // MOVE keeps the rows and records the new tablespace.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales MOVE PARTITION smax TABLESPACE system"), 0);
    EXPECT_EQ(query(*s_, "SELECT tablespace_name FROM user_tab_partitions WHERE partition_name = 'SMAX'"),
              (Rows{{"SYSTEM"}}));
    EXPECT_EQ(ids("sales PARTITION (smax)"), (Rows{{"5"}}));
    // The only partition left cannot be dropped.
    exec(*s_, "ALTER TABLE sales DROP PARTITION s2007");
    // smax is now the table's only partition.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE sales DROP PARTITION smax"), 14083);
    // Partition maintenance of a table that is not partitioned.
    exec(*s_, "CREATE TABLE plain (a NUMBER)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE plain DROP PARTITION p"), 14501);
}

TEST_F(PartitionTest, ExchangePartitionSwapsRows)
{
    exec(*s_, "CREATE TABLE r (k NUMBER) PARTITION BY RANGE (k) (PARTITION p10 VALUES LESS THAN (10), PARTITION "
              "p20 VALUES LESS THAN (20))");
    exec(*s_, "INSERT INTO r VALUES (1)");
    exec(*s_, "CREATE TABLE x (k NUMBER)");
    exec(*s_, "INSERT INTO x VALUES (12)");
    exec(*s_, "INSERT INTO x VALUES (13)");
    // x holds 12 and 13, which belong to p20 and not to p10, so exchanging with p10 is refused
    // with 14099.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE r EXCHANGE PARTITION p10 WITH TABLE x"), 14099);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE r EXCHANGE PARTITION p20 WITH TABLE x"), 0);
    // p20 was empty, so the swap moves x's two rows into r and leaves x empty.
    EXPECT_EQ(query(*s_, "SELECT k FROM r ORDER BY k"), (Rows{{"1"}, {"12"}, {"13"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM x"), (Rows{{"0"}}));
    exec(*s_, "CREATE TABLE y (k NUMBER, extra NUMBER)");
    // y has an extra column, so its shape does not match r and the exchange is refused with 14096.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE r EXCHANGE PARTITION p10 WITH TABLE y"), 14096);
}

TEST_F(PartitionTest, LocalIndexFollowsTheTablesPartitions)
{
    createSales();
    exec(*s_, "CREATE INDEX sales_sold ON sales (sold) LOCAL");
    EXPECT_EQ(query(*s_, "SELECT locality, partitioning_type, partition_count FROM user_part_indexes WHERE "
                         "index_name = 'SALES_SOLD'"),
              (Rows{{"LOCAL", "RANGE", "3"}}));
    // A local index gets one partition per table partition, named like it, in the same order.
    EXPECT_EQ(query(*s_, "SELECT partition_name FROM user_ind_partitions WHERE index_name = 'SALES_SOLD' ORDER BY "
                         "partition_position"),
              (Rows{{"S2005"}, {"S2006"}, {"SMAX"}}));
    // Dropping a table partition drops the matching index partition with it.
    exec(*s_, "ALTER TABLE sales DROP PARTITION s2006");
    EXPECT_EQ(query(*s_, "SELECT partition_name FROM user_ind_partitions WHERE index_name = 'SALES_SOLD' ORDER BY "
                         "partition_position"),
              (Rows{{"S2005"}, {"SMAX"}}));
    exec(*s_, "CREATE TABLE plain (a NUMBER)");
    EXPECT_EQ(errorOf(*s_, "CREATE INDEX plain_a ON plain (a) LOCAL"), 14016);
}

// List partitions split, merged, given and stripped of values and renamed:
// the bounds each keeps, the rows that follow them, and a local index's
// partitions renamed on their own.
TEST_F(PartitionTest, ListPartitionMaintenance)
{
    exec(*s_, "CREATE TABLE regions (id NUMBER, code VARCHAR2(2)) PARTITION BY LIST (code) ("
              "PARTITION east VALUES ('NY', 'NJ', 'PA'), PARTITION west VALUES ('CA', 'OR'))");
    for (const char *row : {"1, 'NY'", "2, 'NJ'", "3, 'PA'", "4, 'CA'"})
        exec(*s_, std::string("INSERT INTO regions VALUES (") + row + ")");
    exec(*s_, "CREATE INDEX regions_code ON regions (code) LOCAL");
    // The cases run in order on one session, and each sees the state the previous cases left. The
    // "split rows" case runs a statement that changes nothing, so only its query is checked.
    const StatementCase cases[] = {
        {"split", {}, "ALTER TABLE regions SPLIT PARTITION east VALUES ('NY') INTO (PARTITION ny, PARTITION rest)",
         0, "SELECT partition_name, partition_position, high_value FROM user_tab_partitions ORDER BY 2",
         {{"NY", "1", "'NY'"}, {"REST", "2", "'NJ', 'PA'"}, {"WEST", "3", "'CA', 'OR'"}}},
        {"split rows", {}, "SELECT 1 FROM dual", 0, "SELECT id FROM regions PARTITION (rest) ORDER BY id",
         {{"2"}, {"3"}}},
        {"split a value it lacks", {}, "ALTER TABLE regions SPLIT PARTITION west VALUES ('TX')", 14313, nullptr, {}},
        {"split every value", {}, "ALTER TABLE regions SPLIT PARTITION west VALUES ('CA', 'OR')", 14080, nullptr, {}},
        {"add values", {}, "ALTER TABLE regions MODIFY PARTITION west ADD VALUES ('WA')", 0,
         "SELECT high_value FROM user_tab_partitions WHERE partition_name = 'WEST'", {{"'CA', 'OR', 'WA'"}}},
        {"drop values", {}, "ALTER TABLE regions MODIFY PARTITION west DROP VALUES ('OR')", 0,
         "SELECT high_value FROM user_tab_partitions WHERE partition_name = 'WEST'", {{"'CA', 'WA'"}}},
        {"drop a value it lacks", {}, "ALTER TABLE regions MODIFY PARTITION west DROP VALUES ('XX')", 14313, nullptr,
         {}},
        {"drop every value", {}, "ALTER TABLE regions MODIFY PARTITION west DROP VALUES ('CA', 'WA')", 14083,
         nullptr, {}},
        {"merge", {}, "ALTER TABLE regions MERGE PARTITIONS ny, rest INTO PARTITION east2", 0,
         "SELECT partition_name, partition_position, high_value FROM user_tab_partitions ORDER BY 2",
         {{"EAST2", "1", "'NY', 'NJ', 'PA'"}, {"WEST", "2", "'CA', 'WA'"}}},
        {"rename", {}, "ALTER TABLE regions RENAME PARTITION east2 TO east", 0,
         "SELECT id FROM regions PARTITION (east) ORDER BY id", {{"1"}, {"2"}, {"3"}}},
        {"rename to a name in use", {}, "ALTER TABLE regions RENAME PARTITION east TO west", 14082, nullptr, {}},
        {"rename what is not there", {}, "ALTER TABLE regions RENAME PARTITION nowhere TO x", 2149, nullptr, {}},
        // A local index's partitions keep their names when the table's change.
        {"rename an index partition", {}, "ALTER INDEX regions_code RENAME PARTITION west TO w1", 0,
         "SELECT partition_name FROM user_ind_partitions WHERE index_name = 'REGIONS_CODE' ORDER BY 1",
         {{"EAST2"}, {"W1"}}},
        {"index partition name in use", {}, "ALTER INDEX regions_code RENAME PARTITION w1 TO east2", 14082, nullptr,
         {}},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkStatementCase(*s_, c);
    }
}

// A composite partition split or merged: each new partition has
// subpartitions of its own, as many as the partition it came from.
TEST_F(PartitionTest, CompositePartitionsKeepTheirSubpartitions)
{
    // Every partition gets two hash subpartitions. p2 has no upper bound, so it can be split at
    // 20.
    exec(*s_, "CREATE TABLE r (id NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY HASH (id) SUBPARTITIONS 2 ("
              "PARTITION p1 VALUES LESS THAN (10), PARTITION p2 VALUES LESS THAN (MAXVALUE))");
    exec(*s_, "ALTER TABLE r SPLIT PARTITION p2 AT (20) INTO (PARTITION p2a, PARTITION p2b)");
    const char *subs = "SELECT partition_name, COUNT(*), COUNT(DISTINCT subpartition_name) FROM user_tab_subpartitions "
                       "GROUP BY partition_name ORDER BY 1";
    // For each partition, COUNT(*) and COUNT(DISTINCT) must both be 2, so the new partitions have
    // two subpartitions each and none share a name.
    EXPECT_EQ(query(*s_, subs), (Rows{{"P1", "2", "2"}, {"P2A", "2", "2"}, {"P2B", "2", "2"}}));
    exec(*s_, "ALTER TABLE r MERGE PARTITIONS p2a, p2b INTO PARTITION p2");
    EXPECT_EQ(query(*s_, subs), (Rows{{"P1", "2", "2"}, {"P2", "2", "2"}}));
    // 4 is P1's two subpartitions plus P2's two. This shows the merge replaced P2A's and P2B's
    // subpartitions rather than keeping all four.
    EXPECT_EQ(query(*s_, "SELECT COUNT(DISTINCT subpartition_name), COUNT(*) FROM user_tab_subpartitions"),
              (Rows{{"4", "4"}}));
}

TEST_F(PartitionTest, SubpartitionMaintenance)
{
    // p1 lists only 'E' and 'W' and has no DEFAULT subpartition. p2 has a single DEFAULT
    // subpartition.
    exec(*s_, "CREATE TABLE rl (id NUMBER, region VARCHAR2(5)) PARTITION BY RANGE (id) SUBPARTITION BY LIST (region) ("
              "PARTITION p1 VALUES LESS THAN (10) (SUBPARTITION p1_e VALUES ('E'), SUBPARTITION p1_w VALUES ('W')), "
              "PARTITION p2 VALUES LESS THAN (MAXVALUE) (SUBPARTITION p2_all VALUES (DEFAULT)))");
    exec(*s_, "INSERT INTO rl VALUES (1, 'E')");
    exec(*s_, "INSERT INTO rl VALUES (2, 'W')");
    exec(*s_, "INSERT INTO rl VALUES (20, 'N')");
    // A value no subpartition of p1 takes is refused until one is added.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO rl VALUES (3, 'N')"), 14400);
    exec(*s_, "ALTER TABLE rl MODIFY PARTITION p1 ADD SUBPARTITION p1_n VALUES ('N', 'S') TABLESPACE users");
    exec(*s_, "INSERT INTO rl VALUES (3, 'N')");
    // The added subpartition takes the next position, 3, after the two already there.
    EXPECT_EQ(query(*s_, "SELECT subpartition_name, subpartition_position, high_value, tablespace_name FROM "
                         "user_tab_subpartitions WHERE partition_name = 'P1' ORDER BY 2"),
              (Rows{{"P1_E", "1", "'E'", "USERS"}, {"P1_W", "2", "'W'", "USERS"}, {"P1_N", "3", "'N', 'S'", "USERS"}}));
    EXPECT_EQ(ids("rl SUBPARTITION (p1_n)"), (Rows{{"3"}}));
    // 'E' is already held by p1_e, so adding it again is refused with 14312. p2 already has a
    // DEFAULT subpartition, so adding any value to it is refused with 14621.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rl MODIFY PARTITION p1 ADD SUBPARTITION p1_x VALUES ('E')"), 14312);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rl MODIFY PARTITION p2 ADD SUBPARTITION p2_x VALUES ('X')"), 14621);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rl MODIFY PARTITION nope ADD SUBPARTITION p9 VALUES ('X')"), 2149);

    // Dropping a subpartition takes its rows; the others move up.
    exec(*s_, "ALTER TABLE rl DROP SUBPARTITION p1_w");
    EXPECT_EQ(ids("rl"), (Rows{{"1"}, {"3"}, {"20"}}));
    EXPECT_EQ(query(*s_, "SELECT subpartition_name, subpartition_position FROM user_tab_subpartitions WHERE "
                         "partition_name = 'P1' ORDER BY 2"),
              (Rows{{"P1_E", "1"}, {"P1_N", "2"}}));
    // p2_all is p2's only subpartition, so dropping it is refused with 14629. Coalescing a list
    // subpartition is refused with 14259.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rl DROP SUBPARTITION p2_all"), 14629);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rl DROP SUBPARTITION nope"), 2149);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rl MODIFY PARTITION p1 COALESCE SUBPARTITION"), 14259);

    // Hash subpartitions are added and coalesced; their rows stay in the table.
    exec(*s_, "CREATE TABLE rh (id NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY HASH (id) SUBPARTITIONS 2 ("
              "PARTITION p1 VALUES LESS THAN (MAXVALUE))");
    exec(*s_, "INSERT INTO rh SELECT LEVEL FROM dual CONNECT BY LEVEL <= 20");
    exec(*s_, "ALTER TABLE rh MODIFY PARTITION p1 ADD SUBPARTITION p1_h3");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_tab_subpartitions WHERE table_name = 'RH'"), (Rows{{"3"}}));
    // This relies on at least one of the keys 1 to 20 hashing to the third subpartition.
    Rows spread = query(*s_, "SELECT COUNT(*) FROM rh SUBPARTITION (p1_h3)");
    EXPECT_NE(spread, (Rows{{"0"}})) << "rows hash into the new subpartition";
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rh DROP SUBPARTITION p1_h3"), 14206);
    // Two coalesces take the partition from 3 subpartitions to 1. The third coalesce, with one
    // left, is refused with 14286.
    exec(*s_, "ALTER TABLE rh MODIFY PARTITION p1 COALESCE SUBPARTITION");
    exec(*s_, "ALTER TABLE rh MODIFY PARTITION p1 COALESCE SUBPARTITION");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rh MODIFY PARTITION p1 COALESCE SUBPARTITION"), 14286);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM rh"), (Rows{{"20"}}));
    // The name of the one remaining subpartition is read from the catalogue. That subpartition
    // holds all 20 rows.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM rh SUBPARTITION (" +
                             query(*s_, "SELECT subpartition_name FROM user_tab_subpartitions WHERE table_name = "
                                        "'RH'")[0][0] +
                             ")"),
              (Rows{{"20"}}));
    // A table without subpartitions has none to add.
    exec(*s_, "CREATE TABLE rp (id NUMBER) PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS THAN (MAXVALUE))");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rp MODIFY PARTITION p1 ADD SUBPARTITION s1"), 14253);
}

// A composite partition is only defaults: it moves through its
// subpartitions, and what it inherits changes for the subpartitions to come.
TEST_F(PartitionTest, CompositePartitionMovesThroughItsSubpartitions)
{
    exec(*dba(), "CREATE TABLESPACE app DATAFILE '/d/app01.dbf' SIZE 10M");
    // p1 names no tablespace, so p1_a ends up in USERS. p2 names APP, so p2_a inherits it.
    exec(*s_, "CREATE TABLE rh (id NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY HASH (id) ("
              "PARTITION p1 VALUES LESS THAN (10) (SUBPARTITION p1_a, SUBPARTITION p1_b TABLESPACE app), "
              "PARTITION p2 VALUES LESS THAN (MAXVALUE) TABLESPACE app (SUBPARTITION p2_a))");
    exec(*s_, "CREATE INDEX rh_i ON rh (id) LOCAL");
    exec(*s_, "INSERT INTO rh SELECT LEVEL FROM dual CONNECT BY LEVEL <= 12");
    const char *where = "SELECT subpartition_name, tablespace_name FROM user_tab_subpartitions WHERE table_name = "
                        "'RH' ORDER BY 1";
    // A subpartition without a tablespace of its own is in its partition's.
    EXPECT_EQ(query(*s_, where), (Rows{{"P1_A", "USERS"}, {"P1_B", "APP"}, {"P2_A", "APP"}}));

    // A composite partition cannot be moved as a whole (14257), and its local index partition
    // cannot be rebuilt (14287).
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rh MOVE PARTITION p1 TABLESPACE app"), 14257);
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX rh_i REBUILD PARTITION p1 TABLESPACE app"), 14287);
    exec(*s_, "ALTER TABLE rh MODIFY DEFAULT ATTRIBUTES FOR PARTITION p1 TABLESPACE app");
    EXPECT_EQ(query(*s_, "SELECT partition_name, tablespace_name FROM user_tab_partitions WHERE table_name = 'RH' "
                         "ORDER BY 1"),
              (Rows{{"P1", "APP"}, {"P2", "APP"}}));
    EXPECT_EQ(query(*s_, where), (Rows{{"P1_A", "USERS"}, {"P1_B", "APP"}, {"P2_A", "APP"}}))
        << "the subpartitions there stay";
    exec(*s_, "ALTER TABLE rh MOVE SUBPARTITION p1_a TABLESPACE app");
    // p1_c names no tablespace and takes APP from p1's new default.
    exec(*s_, "ALTER TABLE rh MODIFY PARTITION p1 ADD SUBPARTITION p1_c");
    EXPECT_EQ(query(*s_, where), (Rows{{"P1_A", "APP"}, {"P1_B", "APP"}, {"P1_C", "APP"}, {"P2_A", "APP"}}));
    // p1 holds the keys 1 to 9, and adding a hash subpartition keeps all nine.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM rh PARTITION (p1)"), (Rows{{"9"}}));

    // The local index follows the same pattern: set the partition default, then rebuild the
    // subpartition, after which P1's index partition reports APP.
    exec(*s_, "ALTER INDEX rh_i MODIFY DEFAULT ATTRIBUTES FOR PARTITION p1 TABLESPACE app");
    exec(*s_, "ALTER INDEX rh_i REBUILD SUBPARTITION p1_a TABLESPACE app");
    EXPECT_EQ(query(*s_, "SELECT tablespace_name FROM user_ind_partitions WHERE index_name = 'RH_I' AND "
                         "partition_name = 'P1'"),
              (Rows{{"APP"}}));

    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rh MODIFY DEFAULT ATTRIBUTES FOR PARTITION nope TABLESPACE app"), 2149);
    exec(*s_, "CREATE TABLE rp (id NUMBER) PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS THAN (MAXVALUE))");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rp MODIFY DEFAULT ATTRIBUTES FOR PARTITION p1 TABLESPACE app"), 14253);
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rp MOVE PARTITION p1 TABLESPACE app"), 0);
    exec(*s_, "CREATE TABLE plain (id NUMBER)");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE plain MODIFY DEFAULT ATTRIBUTES FOR PARTITION p1 TABLESPACE app"), 14501);
}

// A template (or a count of hash subpartitions) shapes every partition
// written without subpartitions of its own, also those added later.
TEST_F(PartitionTest, SubpartitionTemplateShapesLaterPartitions)
{
    // p1 is written without subpartitions and takes the template. p2 lists its own single DEFAULT
    // subpartition.
    exec(*s_, "CREATE TABLE rt (id NUMBER, region VARCHAR2(5)) PARTITION BY RANGE (id) SUBPARTITION BY LIST "
              "(region) SUBPARTITION TEMPLATE (SUBPARTITION e VALUES ('E', 'N'), SUBPARTITION d VALUES (DEFAULT) "
              "TABLESPACE users) (PARTITION p1 VALUES LESS THAN (10), PARTITION p2 VALUES LESS THAN (20) "
              "(SUBPARTITION p2_all VALUES (DEFAULT)))");
    const char *templ = "SELECT subpartition_name, subpartition_position, tablespace_name, high_bound FROM "
                        "user_subpartition_templates WHERE table_name = 'RT' ORDER BY 2";
    // Template entry E names no tablespace, so its row shows null. Entry D names USERS.
    EXPECT_EQ(query(*s_, templ), (Rows{{"E", "1", "<null>", "'E', 'N'"}, {"D", "2", "USERS", "DEFAULT"}}));
    const char *subs = "SELECT partition_name, subpartition_name, high_value FROM user_tab_subpartitions WHERE "
                       "table_name = 'RT' ORDER BY partition_name, subpartition_position";
    exec(*s_, "ALTER TABLE rt ADD PARTITION p3 VALUES LESS THAN (30)");
    EXPECT_EQ(query(*s_, subs), (Rows{{"P1", "P1_E", "'E', 'N'"},
                                      {"P1", "P1_D", "DEFAULT"},
                                      {"P2", "P2_ALL", "DEFAULT"},
                                      {"P3", "P3_E", "'E', 'N'"},
                                      {"P3", "P3_D", "DEFAULT"}}));
    // The new template affects only partitions added from now on. P1 and P3 keep their E and D
    // subpartitions.
    exec(*s_, "ALTER TABLE rt SET SUBPARTITION TEMPLATE (SUBPARTITION w VALUES ('W'), SUBPARTITION o VALUES "
              "(DEFAULT))");
    exec(*s_, "ALTER TABLE rt ADD PARTITION p4 VALUES LESS THAN (40)");
    exec(*s_, "INSERT INTO rt VALUES (35, 'W')");
    EXPECT_EQ(query(*s_, "SELECT id FROM rt SUBPARTITION (p4_w)"), (Rows{{"35"}}));
    // An empty template clears the template rows. The partition added next then gets a single
    // DEFAULT subpartition, and MIN simply reads that one row.
    exec(*s_, "ALTER TABLE rt SET SUBPARTITION TEMPLATE ()");
    EXPECT_EQ(query(*s_, templ), Rows{});
    exec(*s_, "ALTER TABLE rt ADD PARTITION p5 VALUES LESS THAN (50)");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*), MIN(high_value) FROM user_tab_subpartitions WHERE partition_name = 'P5'"),
              (Rows{{"1", "DEFAULT"}}));

    // A count of hash subpartitions holds for added partitions too.
    exec(*s_, "CREATE TABLE rh (id NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY HASH (id) SUBPARTITIONS 3 "
              "(PARTITION p1 VALUES LESS THAN (10))");
    // The table-level count of 3 also shapes p2, which is added later.
    exec(*s_, "ALTER TABLE rh ADD PARTITION p2 VALUES LESS THAN (20)");
    EXPECT_EQ(query(*s_, "SELECT partition_name, COUNT(*) FROM user_tab_subpartitions WHERE table_name = 'RH' "
                         "GROUP BY partition_name ORDER BY 1"),
              (Rows{{"P1", "3"}, {"P2", "3"}}));

    exec(*s_, "CREATE TABLE rp (id NUMBER) PARTITION BY RANGE (id) (PARTITION p1 VALUES LESS THAN (MAXVALUE))");
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rp SET SUBPARTITION TEMPLATE (SUBPARTITION a)"), 14253);
}

// Subpartitions split and merged within their partition; the rows follow
// the new bounds.
TEST_F(PartitionTest, SubpartitionsSplitAndMerge)
{
    // Rows 1 (E) and 2 (W) start in p1_ew, rows 3 (N) and 4 (S) in p1_d, and row 20 in p2_d.
    exec(*s_, "CREATE TABLE rl (id NUMBER, region VARCHAR2(5)) PARTITION BY RANGE (id) SUBPARTITION BY LIST (region) ("
              "PARTITION p1 VALUES LESS THAN (10) (SUBPARTITION p1_ew VALUES ('E', 'W'), SUBPARTITION p1_d VALUES "
              "(DEFAULT)), PARTITION p2 VALUES LESS THAN (MAXVALUE) (SUBPARTITION p2_d VALUES (DEFAULT)))");
    exec(*s_, "CREATE INDEX rl_i ON rl (id) LOCAL");
    for (const char *r : {"1, 'E'", "2, 'W'", "3, 'N'", "4, 'S'", "20, 'E'"})
        exec(*s_, std::string("INSERT INTO rl VALUES (") + r + ")");
    const char *subs = "SELECT subpartition_name, subpartition_position, high_value FROM user_tab_subpartitions "
                       "WHERE partition_name = 'P1' ORDER BY 2";
    // p1_e takes the listed 'E', and p1_w takes what remains of p1_ew, i.e. 'W'.
    exec(*s_, "ALTER TABLE rl SPLIT SUBPARTITION p1_ew VALUES ('E') INTO (SUBPARTITION p1_e, SUBPARTITION p1_w)");
    EXPECT_EQ(query(*s_, subs), (Rows{{"P1_E", "1", "'E'"}, {"P1_W", "2", "'W'"}, {"P1_D", "3", "DEFAULT"}}));
    EXPECT_EQ(ids("rl SUBPARTITION (p1_w)"), (Rows{{"2"}}));
    // A DEFAULT subpartition gives values and stays DEFAULT.
    exec(*s_, "ALTER TABLE rl SPLIT SUBPARTITION p1_d VALUES ('N') INTO (SUBPARTITION p1_n, SUBPARTITION p1_d)");
    EXPECT_EQ(ids("rl SUBPARTITION (p1_n)"), (Rows{{"3"}}));
    EXPECT_EQ(ids("rl SUBPARTITION (p1_d)"), (Rows{{"4"}}));
    // 5 is p1_e, p1_w, p1_n and p1_d plus p2_d: the local index follows each subpartition split.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_ind_subpartitions WHERE index_name = 'RL_I'"), (Rows{{"5"}}));
    exec(*s_, "ALTER TABLE rl MERGE SUBPARTITIONS p1_e, p1_w INTO SUBPARTITION p1_ew");
    EXPECT_EQ(query(*s_, subs), (Rows{{"P1_EW", "1", "'E', 'W'"}, {"P1_N", "2", "'N'"}, {"P1_D", "3", "DEFAULT"}}));
    EXPECT_EQ(ids("rl SUBPARTITION (p1_ew)"), (Rows{{"1"}, {"2"}}));

    // p1_n holds only 'N', so splitting off 'N' would leave the other half empty, which gives
    // 14080. The last case also checks that P1 still has three subpartitions after the refused
    // merge.
    const StatementCase refused[] = {
        {"ValueNotThere", {}, "ALTER TABLE rl SPLIT SUBPARTITION p1_n VALUES ('X') INTO (SUBPARTITION a, SUBPARTITION b)",
         14313, nullptr, {}},
        {"AllValuesTaken", {}, "ALTER TABLE rl SPLIT SUBPARTITION p1_n VALUES ('N') INTO (SUBPARTITION a, SUBPARTITION b)",
         14080, nullptr, {}},
        {"NoSuchSubpartition", {}, "ALTER TABLE rl SPLIT SUBPARTITION nope VALUES ('N')", 2149, nullptr, {}},
        {"DifferentPartitions", {}, "ALTER TABLE rl MERGE SUBPARTITIONS p1_n, p2_d INTO SUBPARTITION x", 14274,
         nullptr, {}},
        {"ExistingName", {}, "ALTER TABLE rl MERGE SUBPARTITIONS p1_ew, p1_n INTO SUBPARTITION p2_d", 14159,
         "SELECT COUNT(*) FROM user_tab_subpartitions WHERE partition_name = 'P1'", {{"3"}}},
    };
    for (const StatementCase &c : refused) {
        SCOPED_TRACE(c.name);
        checkStatementCase(*s_, c);
    }
    exec(*s_, "CREATE TABLE rh (id NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY HASH (id) SUBPARTITIONS 2 ("
              "PARTITION p1 VALUES LESS THAN (MAXVALUE))");
    // Hash subpartitions cannot be split (14206), whatever name or point is given.
    EXPECT_EQ(errorOf(*s_, "ALTER TABLE rh SPLIT SUBPARTITION x AT (5)"), 14206);
}

TEST_F(PartitionTest, IndexOrganizedTable)
{
    // An index-organized table without a primary key is refused with 25175.
    EXPECT_EQ(errorOf(*s_, "CREATE TABLE iot0 (a NUMBER) ORGANIZATION INDEX"), 25175);
    exec(*s_, "CREATE TABLE iot1 (a NUMBER, b VARCHAR2(100), CONSTRAINT iot1_pk PRIMARY KEY (a)) ORGANIZATION INDEX "
              "PCTTHRESHOLD 20 INCLUDING a OVERFLOW TABLESPACE users");
    // NVL turns the null tablespace into '-' so the row can be compared.
    EXPECT_EQ(query(*s_, "SELECT iot_type, NVL(tablespace_name, '-') FROM user_tables WHERE table_name = 'IOT1'"),
              (Rows{{"IOT", "-"}}));
    EXPECT_EQ(query(*s_, "SELECT index_name, index_type, pct_threshold FROM user_indexes WHERE table_name = 'IOT1'"),
              (Rows{{"IOT1_PK", "IOT - TOP", "20"}}));
    auto overflow = query(*s_, "SELECT table_name, iot_type, iot_name FROM user_tables WHERE iot_name = 'IOT1'");
    ASSERT_EQ(overflow.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks that the overflow table's
    // name begins with SYS_IOT_OVER_.
    EXPECT_EQ(overflow[0][0].rfind("SYS_IOT_OVER_", 0), 0u);
    EXPECT_EQ(overflow[0][1], "IOT_OVERFLOW");
    // The overflow segment holds the table's rows: no statement names it.
    const std::string over = overflow[0][0];
    // Each form is refused with 25191: plain, schema-qualified with an alias, as a DML target, and
    // inside a subquery.
    for (const std::string &sql :
         {"SELECT * FROM " + over, "SELECT COUNT(*) FROM scott." + over + " o", "INSERT INTO " + over + " VALUES (1)",
          "UPDATE " + over + " SET a = 1", "DELETE FROM " + over,
          "SELECT a FROM iot1 WHERE a IN (SELECT 1 FROM " + over + ")"})
        EXPECT_EQ(errorOf(*s_, sql), 25191) << sql;
    exec(*s_, "INSERT INTO iot1 VALUES (1, 'x')");
    // A duplicate primary key value is refused with error 1.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO iot1 VALUES (1, 'y')"), 1);
    exec(*s_, "DROP TABLE iot1");
    // Dropping the index-organized table drops its overflow table too.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM user_tables WHERE table_name LIKE 'SYS_IOT%'"), (Rows{{"0"}}));
}

TEST_F(PartitionTest, DomainIndexIsRecordedAsDomain)
{
    exec(*s_, "CREATE TABLE docs (id NUMBER, body VARCHAR2(200))");
    EXPECT_EQ(errorOf(*s_, "CREATE INDEX docs_body ON docs (body) INDEXTYPE IS no_such.indextype"), 29833);
    EXPECT_EQ(errorOf(*s_, "CREATE INDEX docs_body ON docs (body) INDEXTYPE IS ctxsys.context"), 0);
    EXPECT_EQ(query(*s_, "SELECT index_type, ityp_owner, ityp_name FROM user_indexes WHERE index_name = "
                         "'DOCS_BODY'"),
              (Rows{{"DOMAIN", "CTXSYS", "CONTEXT"}}));
    EXPECT_EQ(errorOf(*s_, "CREATE INDEX docs_two ON docs (id, body) INDEXTYPE IS ctxsys.context"), 29851);
}

// A small schema as public sample scripts build it: keys added afterwards, a
// view with a column list and a partitioned table, loaded and checked.
TEST_F(PartitionTest, SampleSchemaScript)
{
    const char *script[] = {
        "CREATE TABLE regions (region_id NUMBER NOT NULL, region_name VARCHAR2(25))",
        "ALTER TABLE regions ADD ( CONSTRAINT reg_id_pk PRIMARY KEY (region_id) )",
        "CREATE TABLE countries (country_id CHAR(2) NOT NULL, country_name VARCHAR2(40), region_id NUMBER)",
        "CREATE UNIQUE INDEX country_c_id_pk ON countries (country_id)",
        "ALTER TABLE countries ADD ( CONSTRAINT country_c_id_pk PRIMARY KEY (country_id), CONSTRAINT "
        "countr_reg_fk FOREIGN KEY (region_id) REFERENCES regions (region_id) )",
        "CREATE TABLE orders (order_id NUMBER, country_id CHAR(2), order_date DATE) PARTITION BY RANGE "
        "(order_date) (PARTITION q1 VALUES LESS THAN (DATE '2000-04-01'), PARTITION q2 VALUES LESS THAN "
        "(DATE '2000-07-01'))",
        "ALTER TABLE orders ADD CONSTRAINT orders_pk PRIMARY KEY (order_id)",
        "ALTER TABLE orders ADD CONSTRAINT orders_country_fk FOREIGN KEY (country_id) REFERENCES countries",
        "CREATE VIEW country_orders (country, orders) AS SELECT c.country_name, COUNT(o.order_id) FROM "
        "countries c, orders o WHERE o.country_id = c.country_id GROUP BY c.country_name",
        "INSERT INTO regions VALUES (1, 'Europe')",
        "INSERT INTO countries VALUES ('IT', 'Italy', 1)",
        "INSERT INTO countries VALUES ('FR', 'France', 1)",
        "INSERT INTO orders VALUES (1, 'IT', DATE '2000-01-15')",
        "INSERT INTO orders VALUES (2, 'IT', DATE '2000-05-15')",
        "INSERT INTO orders VALUES (3, 'FR', DATE '2000-06-30')",
    };
    for (const char *sql : script)
        exec(*s_, sql);
    // Region 9 and country 'XX' have no parent row, so both inserts are refused with 2291.
    // 2000-07-01 equals q2's exclusive bound and no partition lies above it, so that insert gives
    // 14400.
    EXPECT_EQ(errorOf(*s_, "INSERT INTO countries VALUES ('XX', 'Nowhere', 9)"), 2291);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO orders VALUES (4, 'XX', DATE '2000-02-01')"), 2291);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO orders VALUES (4, 'IT', DATE '2000-07-01')"), 14400);
    // Countries still reference region 1, so deleting regions is refused with 2292.
    EXPECT_EQ(errorOf(*s_, "DELETE FROM regions"), 2292);
    // q2 covers April to June 2000, i.e. orders 2 (May 15) and 3 (June 30).
    EXPECT_EQ(query(*s_, "SELECT order_id FROM orders PARTITION (q2) ORDER BY 1"), (Rows{{"2"}, {"3"}}));
    // The view's column list renames the two expressions to country and orders. France has one
    // order and Italy two.
    EXPECT_EQ(query(*s_, "SELECT country, orders FROM country_orders ORDER BY country"),
              (Rows{{"France", "1"}, {"Italy", "2"}}));
    EXPECT_EQ(query(*s_, "SELECT constraint_name, index_name FROM user_constraints WHERE constraint_type = 'P' "
                         "ORDER BY 1"),
              (Rows{{"COUNTRY_C_ID_PK", "COUNTRY_C_ID_PK"}, {"ORDERS_PK", "ORDERS_PK"}, {"REG_ID_PK", "REG_ID_PK"}}));
}

} // namespace
