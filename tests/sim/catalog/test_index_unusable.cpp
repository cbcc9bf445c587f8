// Indexes left UNUSABLE by partition maintenance and table moves, as the
// dictionary shows them to another session, and made usable again by
// ALTER INDEX ... REBUILD [PARTITION].
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// Two sessions from SimTest: s_ (scott) owns and changes the tables, while dba_ reads the DBA
// dictionary views, so every status checked is the one another session sees.
class IndexUnusableTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        s_ = scott();
        dba_ = dba();
    }
    // T: rows in P10 and P20, PMAX empty; a local index, a global one and a
    // global index partitioned on its own.
    void createPartitioned()
    {
        // The drop goes through errorOf so that the first call, made before any table exists, does
        // not fail the test; every call therefore rebuilds T from scratch with all three indexes
        // usable.
        errorOf(*s_, "DROP TABLE t PURGE");
        exec(*s_, "CREATE TABLE t (k NUMBER, v VARCHAR2(5)) PARTITION BY RANGE (k) (PARTITION p10 VALUES LESS "
                  "THAN (10), PARTITION p20 VALUES LESS THAN (20), PARTITION pmax VALUES LESS THAN (MAXVALUE))");
        // CONNECT BY level < 20 gives k = 1..19, so P10 holds 1..9, P20 holds 10..19 and PMAX
        // holds none. v is 'v0' for the six multiples of three and 'v1' or 'v2' for the other
        // thirteen, so G1 holds only v0 keys and G2 holds the rest.
        exec(*s_, "INSERT INTO t SELECT level, 'v' || MOD(level, 3) FROM dual CONNECT BY level < 20");
        exec(*s_, "COMMIT");
        exec(*s_, "CREATE INDEX t_loc ON t (k) LOCAL");
        // This index is unpartitioned, so its status sits on the index row itself (VALID or
        // UNUSABLE). The two partitioned indexes show N/A there and carry USABLE or UNUSABLE on
        // each partition.
        exec(*s_, "CREATE INDEX t_glob ON t (v, k)");
        exec(*s_, "CREATE INDEX t_gpart ON t (v) GLOBAL PARTITION BY RANGE (v) (PARTITION g1 VALUES LESS THAN "
                  "('v1'), PARTITION g2 VALUES LESS THAN (MAXVALUE))");
    }
    // Every index of the table and every index partition with its status,
    // read by the DBA.
    std::string statuses(const std::string &table)
    {
        std::string out;
        // Index rows carry '-' as their partition name, so they sort ahead of their own partitions
        // under ORDER BY 1, 2. Each row becomes NAME=STATUS or NAME.PARTITION=STATUS, joined by
        // single spaces; for example ('T_GPART', '-', 'N/A') then ('T_GPART', 'G1', 'USABLE') give
        // "T_GPART=N/A T_GPART.G1=USABLE", and a table with no indexes gives an empty string. The
        // table name is spliced into the SQL as a literal, so callers pass it upper-case.
        for (const auto &r : query(*dba_, "SELECT index_name, '-', status FROM dba_indexes WHERE table_owner = 'SCOTT' "
                                          "AND table_name = '" + table + "' UNION ALL SELECT p.index_name, "
                                          "p.partition_name, p.status FROM dba_ind_partitions p JOIN dba_indexes i ON "
                                          "i.owner = p.index_owner AND i.index_name = p.index_name WHERE i.table_owner "
                                          "= 'SCOTT' AND i.table_name = '" + table + "' ORDER BY 1, 2"))
            out += (out.empty() ? "" : " ") + r[0] + (r[1] == "-" ? "" : "." + r[1]) + "=" + r[2];
        return out;
    }
    std::unique_ptr<vnsim::Session> s_, dba_;
};

// Partition drops and truncates that take rows, and every partition move, leave the global index
// and both global partitions UNUSABLE unless an UPDATE clause is given. Dropping or truncating the
// empty PMAX leaves everything usable.
TEST_F(IndexUnusableTest, PartitionMaintenanceWithoutUpdateIndexes)
{
    struct Case {
        const char *alter;
        const char *after;
    };
    const Case cases[] = {
        // Rows dropped: the global indexes go stale, the local partition goes.
        {"ALTER TABLE t DROP PARTITION p10",
         "T_GLOB=UNUSABLE T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=UNUSABLE T_LOC=N/A T_LOC.P20=USABLE "
         "T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t DROP PARTITION p10 UPDATE GLOBAL INDEXES",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P20=USABLE T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t DROP PARTITION p10 UPDATE INDEXES",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P20=USABLE T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t DROP PARTITION p10 INVALIDATE GLOBAL INDEXES",
         "T_GLOB=UNUSABLE T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=UNUSABLE T_LOC=N/A T_LOC.P20=USABLE "
         "T_LOC.PMAX=USABLE"},
        // An empty partition takes no index entries with it.
        {"ALTER TABLE t DROP PARTITION pmax",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE T_LOC.P20=USABLE"},
        {"ALTER TABLE t TRUNCATE PARTITION p20",
         "T_GLOB=UNUSABLE T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=UNUSABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=USABLE T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t TRUNCATE PARTITION p20 DROP STORAGE UPDATE GLOBAL INDEXES",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE T_LOC.P20=USABLE "
         "T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t TRUNCATE PARTITION pmax",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE T_LOC.P20=USABLE "
         "T_LOC.PMAX=USABLE"},
        // A move readdresses its rows: its local partition and the global
        // indexes go stale, even for an empty partition.
        {"ALTER TABLE t MOVE PARTITION p20",
         "T_GLOB=UNUSABLE T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=UNUSABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=UNUSABLE T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t MOVE PARTITION pmax TABLESPACE users",
         "T_GLOB=UNUSABLE T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=UNUSABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=USABLE T_LOC.PMAX=UNUSABLE"},
        {"ALTER TABLE t MOVE PARTITION p20 UPDATE INDEXES",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE T_LOC.P20=USABLE "
         "T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t MODIFY PARTITION p20 UNUSABLE LOCAL INDEXES",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=UNUSABLE T_LOC.PMAX=USABLE"},
        // Attributes changed in place move nothing.
        {"ALTER TABLE t MODIFY PARTITION p20 NOLOGGING",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE T_LOC.P20=USABLE "
         "T_LOC.PMAX=USABLE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alter);
        // Rebuilding the table before each case keeps the cases independent; otherwise a partition
        // dropped or moved by one case would change the next case's starting statuses.
        createPartitioned();
        exec(*s_, c.alter);
        EXPECT_EQ(statuses("T"), c.after);
    }
}

// The steps run in order on one table, and each repairs one index or partition, so each expected
// string is the previous one with exactly one status changed.
TEST_F(IndexUnusableTest, RebuildMakesIndexesUsableAgain)
{
    createPartitioned();
    // This is the starting state: moving P20, which holds rows 10..19, leaves T_GLOB, both T_GPART
    // partitions and T_LOC.P20 unusable.
    exec(*s_, "ALTER TABLE t MOVE PARTITION p20");
    struct Step {
        const char *sql;
        const char *after;
    };
    const Step steps[] = {
        {"ALTER INDEX t_glob REBUILD",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=UNUSABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=UNUSABLE T_LOC.PMAX=USABLE"},
        {"ALTER INDEX t_gpart REBUILD PARTITION g2",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=UNUSABLE T_LOC.PMAX=USABLE"},
        {"ALTER TABLE t MODIFY PARTITION p20 REBUILD UNUSABLE LOCAL INDEXES",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=UNUSABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=USABLE T_LOC.PMAX=USABLE"},
        {"ALTER INDEX t_gpart REBUILD PARTITION g1",
         "T_GLOB=VALID T_GPART=N/A T_GPART.G1=USABLE T_GPART.G2=USABLE T_LOC=N/A T_LOC.P10=USABLE "
         "T_LOC.P20=USABLE T_LOC.PMAX=USABLE"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.sql);
        exec(*s_, step.sql);
        EXPECT_EQ(statuses("T"), step.after);
    }
    // A local partition can also be made unusable and then rebuilt through ALTER INDEX ... REBUILD
    // PARTITION; afterwards the statuses match the all-usable state reached by the last step.
    exec(*s_, "ALTER TABLE t MODIFY PARTITION p10 UNUSABLE LOCAL INDEXES");
    exec(*s_, "ALTER INDEX t_loc REBUILD PARTITION p10");
    EXPECT_EQ(statuses("T"), steps[3].after);
    // A partitioned index is rebuilt a partition at a time.
    EXPECT_EQ(errorOf(*s_, "ALTER INDEX t_gpart REBUILD"), 14086);
}

// Each case rebuilds table N with one row and two non-unique indexes, then moves it; only ONLINE
// and UPDATE INDEXES keep the indexes VALID.
TEST_F(IndexUnusableTest, MovingATableLeavesItsIndexesUnusable)
{
    struct Case {
        const char *move;
        const char *after;
    };
    const Case cases[] = {
        {"ALTER TABLE n MOVE", "N_A=UNUSABLE N_B=UNUSABLE"},
        {"ALTER TABLE n MOVE TABLESPACE users PCTFREE 20", "N_A=UNUSABLE N_B=UNUSABLE"},
        {"ALTER TABLE n MOVE ONLINE", "N_A=VALID N_B=VALID"},
        {"ALTER TABLE n MOVE UPDATE INDEXES", "N_A=VALID N_B=VALID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.move);
        // This drop fails harmlessly on the first pass, when N does not exist yet.
        errorOf(*s_, "DROP TABLE n PURGE");
        exec(*s_, "CREATE TABLE n (a NUMBER, b VARCHAR2(5))");
        exec(*s_, "INSERT INTO n VALUES (1, 'x')");
        exec(*s_, "COMMIT");
        exec(*s_, "CREATE INDEX n_a ON n (a)");
        exec(*s_, "CREATE INDEX n_b ON n (b)");
        exec(*s_, c.move);
        EXPECT_EQ(statuses("N"), c.after);
    }
    // The last case left them valid; moved again, they are not. DML goes on
    // past the unusable non-unique indexes and queries still answer.
    exec(*s_, "ALTER TABLE n MOVE");
    // The DBA reads this parameter because the DML below relies on unusable indexes being skipped
    // rather than refused.
    EXPECT_EQ(query(*dba_, "SELECT value FROM v$parameter WHERE name = 'skip_unusable_indexes'"), (Rows{{"TRUE"}}));
    exec(*s_, "INSERT INTO n VALUES (2, 'y')");
    exec(*s_, "UPDATE n SET b = 'z' WHERE a = 1");
    exec(*s_, "COMMIT");
    // The query filters on b while N_B is unusable, and it still finds both the inserted row and
    // the updated row.
    EXPECT_EQ(query(*s_, "SELECT a, b FROM n WHERE b IN ('y', 'z') ORDER BY a"), (Rows{{"1", "z"}, {"2", "y"}}));
    exec(*s_, "ALTER INDEX n_a REBUILD");
    // Rebuilding one index leaves the other one unusable, because a rebuild touches only the index
    // it names.
    EXPECT_EQ(statuses("N"), "N_A=VALID N_B=UNUSABLE");
    // An index-organized table's indexes reach rows by key: a move keeps them.
    exec(*s_, "CREATE TABLE iot (k NUMBER PRIMARY KEY, v VARCHAR2(5)) ORGANIZATION INDEX");
    exec(*s_, "CREATE INDEX iot_v ON iot (v)");
    exec(*s_, "ALTER TABLE iot MOVE");
    EXPECT_EQ(query(*dba_, "SELECT DISTINCT status FROM dba_indexes WHERE table_owner = 'SCOTT' AND table_name = "
                           "'IOT'"),
              (Rows{{"VALID"}}));
}

} // namespace
