// ANALYZE and DBMS_STATS: statistics computed from the rows, removed again,
// the statements' errors and the session-private INDEX_STATS.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

// Three rows whose Oracle lengths are known: 1 is C1 02, 100 is C2 02, so
// the rows take 3+3+2 = 8, 3+3+4 = 10 and 3+1+3 = 7 bytes (average 8).
const std::vector<const char *> kSetup = {
    "CREATE TABLE t (n NUMBER, s VARCHAR2(10))",
    "INSERT INTO t VALUES (1, 'a')",
    "INSERT INTO t VALUES (100, 'bbb')",
    "INSERT INTO t VALUES (NULL, 'cc')",
    "CREATE INDEX t_n ON t (n)",
    "COMMIT",
};

using StatsCase = StatementCase;

class StatsTest : public SimTest, public ::testing::WithParamInterface<StatsCase>
{
};

TEST_P(StatsTest, StatementLeavesStatistics)
{
    auto s = scott();
    for (const char *sql : kSetup)
        exec(*s, sql);
    checkStatementCase(*s, GetParam());
}

const char *kTableStats =
    "SELECT num_rows, blocks, empty_blocks, avg_space, chain_cnt, avg_row_len, sample_size, "
    "NVL2(last_analyzed, 'Y', 'N') FROM user_tables WHERE table_name = 'T'";
const char *kColumnStats =
    "SELECT column_name, num_distinct, RAWTOHEX(low_value), RAWTOHEX(high_value), "
    "density, num_nulls, "
    "num_buckets, sample_size, avg_col_len, NVL2(last_analyzed, 'Y', 'N') FROM "
    "user_tab_columns WHERE table_name = 'T' ORDER BY column_id";
const char *kIndexStats =
    "SELECT blevel, leaf_blocks, distinct_keys, avg_leaf_blocks_per_key, "
    "avg_data_blocks_per_key, clustering_factor, num_rows, sample_size, "
    "NVL2(last_analyzed, 'Y', 'N') FROM user_indexes WHERE index_name = 'T_N'";
const Rows kNoTableStats = {
    {"<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "N"}};
const Rows kNoIndexStats = {
    {"<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "N"}};
const Rows kIndexComputed = {{"0", "1", "2", "1", "1", "1", "2", "2", "Y"}};

const StatsCase kStatisticsCases[] = {
    {"NothingBeforeAnalyze", {}, "SELECT 1 FROM dual", 0, kTableStats, kNoTableStats},
    {"ComputeTable",
     {},
     "ANALYZE TABLE t COMPUTE STATISTICS",
     0,
     kTableStats,
     {{"3", "1", "6", "8061", "0", "8", "3", "Y"}}},
    {"ComputeColumns",
     {},
     "ANALYZE TABLE scott.t COMPUTE STATISTICS",
     0,
     kColumnStats,
     {{"N", "2", "C102", "C202", ".5", "1", "1", "3", "2", "Y"},
      {"S", "3", "61", "6363", ".3333333333333333333333333333333333333333", "0", "1", "3", "3",
       "Y"}}},
    {"ComputeTableCoversIndexes",
     {},
     "ANALYZE TABLE t COMPUTE STATISTICS",
     0,
     kIndexStats,
     kIndexComputed},
    {"ComputeForTableOnly",
     {},
     "ANALYZE TABLE t COMPUTE STATISTICS FOR TABLE",
     0,
     "SELECT (SELECT num_rows FROM user_tables), (SELECT COUNT(num_distinct) FROM "
     "user_tab_columns), "
     "(SELECT num_rows FROM user_indexes) FROM dual",
     {{"3", "0", "<null>"}}},
    {"ComputeIndex", {}, "ANALYZE INDEX t_n COMPUTE STATISTICS", 0, kIndexStats, kIndexComputed},
    {"IndexLeavesTableAlone",
     {},
     "ANALYZE INDEX t_n COMPUTE STATISTICS",
     0,
     kTableStats,
     kNoTableStats},
    {"EstimateRows",
     {},
     "ANALYZE TABLE t ESTIMATE STATISTICS SAMPLE 2 ROWS",
     0,
     "SELECT num_rows, sample_size FROM user_tables",
     {{"3", "2"}}},
    {"EstimatePercent",
     {},
     "ANALYZE TABLE t ESTIMATE STATISTICS SAMPLE 50 PERCENT",
     0,
     "SELECT num_rows, sample_size FROM user_tables",
     {{"3", "2"}}},
    {"EstimateDefaultSample",
     {},
     "ANALYZE TABLE t ESTIMATE STATISTICS",
     0,
     "SELECT num_rows, sample_size FROM user_tables",
     {{"3", "3"}}},
    {"DeleteTable",
     {"ANALYZE TABLE t COMPUTE STATISTICS"},
     "ANALYZE TABLE t DELETE STATISTICS",
     0,
     "SELECT (SELECT num_rows FROM user_tables), (SELECT COUNT(num_distinct) + "
     "COUNT(last_analyzed) FROM "
     "user_tab_columns), (SELECT NVL(num_rows, leaf_blocks) FROM user_indexes) FROM dual",
     {{"<null>", "0", "<null>"}}},
    {"DeleteIndex",
     {"ANALYZE TABLE t COMPUTE STATISTICS"},
     "ANALYZE INDEX t_n DELETE STATISTICS",
     0,
     "SELECT (SELECT num_rows FROM user_tables), (SELECT num_rows FROM user_indexes) FROM dual",
     {{"3", "<null>"}}},
    {"CountsFollowTheRows",
     {"ANALYZE TABLE t COMPUTE STATISTICS", "DELETE FROM t WHERE n = 1"},
     "ANALYZE TABLE t COMPUTE STATISTICS",
     0,
     "SELECT t.num_rows, i.num_rows, i.distinct_keys FROM user_tables t, user_indexes i",
     {{"2", "1", "1"}}},
    {"EmptyTable",
     {"DELETE FROM t"},
     "ANALYZE TABLE t COMPUTE STATISTICS",
     0,
     "SELECT t.num_rows, t.blocks, t.avg_row_len, i.blevel, i.leaf_blocks, i.distinct_keys, "
     "i.num_rows FROM "
     "user_tables t, user_indexes i",
     {{"0", "0", "0", "0", "0", "0", "0"}}},
    {"MissingTable", {}, "ANALYZE TABLE nothere COMPUTE STATISTICS", 942, nullptr, {}},
    {"MissingIndex", {}, "ANALYZE INDEX nothere COMPUTE STATISTICS", 1418, nullptr, {}},
    {"MissingCluster", {}, "ANALYZE CLUSTER nothere COMPUTE STATISTICS", 943, nullptr, {}},
    {"ViewRefused",
     {"CREATE VIEW v AS SELECT * FROM t"},
     "ANALYZE TABLE v COMPUTE STATISTICS",
     1702,
     nullptr,
     {}},
    {"NoClause", {}, "ANALYZE TABLE t", 1490, nullptr, {}},
    {"NoKind", {}, "ANALYZE t COMPUTE STATISTICS", 1490, nullptr, {}},
    {"ZeroPercent",
     {},
     "ANALYZE TABLE t ESTIMATE STATISTICS SAMPLE 0 PERCENT",
     1493,
     kTableStats,
     kNoTableStats},
    {"TooManyPercent",
     {},
     "ANALYZE TABLE t ESTIMATE STATISTICS SAMPLE 101 PERCENT",
     1493,
     nullptr,
     {}},
    {"TrailingWords", {}, "ANALYZE TABLE t COMPUTE STATISTICS NOW", 933, nullptr, {}},
    {"PartitionOfPlainTable",
     {},
     "ANALYZE TABLE t PARTITION (p1) COMPUTE STATISTICS",
     14501,
     kTableStats,
     kNoTableStats},
    {"PartitionOfMissingTable",
     {},
     "ANALYZE TABLE nothere PARTITION (p1) COMPUTE STATISTICS",
     942,
     nullptr,
     {}},
    {"ValidateTable",
     {},
     "ANALYZE TABLE t VALIDATE STRUCTURE CASCADE",
     0,
     "SELECT COUNT(*) FROM index_stats",
     {{"0"}}},
    {"ValidateRefUpdate", {}, "ANALYZE TABLE t VALIDATE REF UPDATE", 0, nullptr, {}},
    {"ValidateIndex",
     {},
     "ANALYZE INDEX t_n VALIDATE STRUCTURE",
     0,
     "SELECT name, partition_name, lf_rows, del_lf_rows, distinct_keys, most_repeated_key, height "
     "FROM index_stats",
     {{"T_N", "<null>", "2", "0", "2", "1", "1"}}},
    {"ChainedRowsTableMissing", {}, "ANALYZE TABLE t LIST CHAINED ROWS", 1495, nullptr, {}},
    {"ChainedRowsNoneFound",
     {"CREATE TABLE chained_rows (owner_name VARCHAR2(30), table_name VARCHAR2(30), cluster_name "
      "VARCHAR2(30), "
      "partition_name VARCHAR2(30), subpartition_name VARCHAR2(30), head_rowid ROWID, "
      "analyze_timestamp DATE)"},
     "ANALYZE TABLE t LIST CHAINED ROWS",
     0,
     "SELECT COUNT(*) FROM chained_rows",
     {{"0"}}},
    {"ChainedRowsIntoMissing",
     {},
     "ANALYZE TABLE t LIST CHAINED ROWS INTO my_chains",
     1495,
     nullptr,
     {}},
    {"ChainedRowsOfMissingTable", {}, "ANALYZE TABLE nothere LIST CHAINED ROWS", 942, nullptr, {}},
    {"GatherTable",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;",
     0,
     kTableStats,
     {{"3", "1", "0", "0", "0", "8", "3", "Y"}}},
    {"GatherTableCascadesFrom10g",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 't'); END;",
     0,
     kIndexStats,
     kIndexComputed},
    {"GatherTableNoCascade",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname => 'scott', tabname => 'T', cascade => FALSE); "
     "END;",
     0,
     "SELECT (SELECT num_rows FROM user_tables), (SELECT num_rows FROM user_indexes) FROM dual",
     {{"3", "<null>"}}},
    {"GatherTableSample",
     {},
     "BEGIN SYS.DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T', estimate_percent => 50, method_opt => "
     "'FOR ALL COLUMNS SIZE 1'); END;",
     0,
     "SELECT num_rows, sample_size FROM user_tables",
     {{"3", "2"}}},
    {"GatherAutoSample",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T', estimate_percent => "
     "DBMS_STATS.AUTO_SAMPLE_SIZE); END;",
     0,
     "SELECT num_rows, sample_size FROM user_tables",
     {{"3", "3"}}},
    {"GatherBadPercent",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T', estimate_percent => 200); END;",
     20000,
     kTableStats,
     kNoTableStats},
    {"GatherMissingTable",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'NOTHERE'); END;",
     20000,
     nullptr,
     {}},
    {"GatherUnknownParameter",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T', nonsense => 1); END;",
     6550,
     nullptr,
     {}},
    {"GatherMissingTableName",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT'); END;",
     6550,
     nullptr,
     {}},
    {"GatherIndex",
     {},
     "BEGIN DBMS_STATS.GATHER_INDEX_STATS('SCOTT', 'T_N'); END;",
     0,
     kIndexStats,
     kIndexComputed},
    {"GatherSchema",
     {"CREATE TABLE u (x NUMBER)", "INSERT INTO u VALUES (1)"},
     "BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT'); END;",
     0,
     "SELECT table_name, num_rows FROM user_tables ORDER BY 1",
     {{"T", "3"}, {"U", "1"}}},
    {"DeleteTableStats",
     {"BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;"},
     "BEGIN DBMS_STATS.DELETE_TABLE_STATS('SCOTT', 'T'); END;",
     0,
     "SELECT (SELECT num_rows FROM user_tables), (SELECT COUNT(num_distinct) FROM "
     "user_tab_columns), "
     "(SELECT num_rows FROM user_indexes) FROM dual",
     {{"<null>", "0", "<null>"}}},
    {"DeleteTableKeepsIndexes",
     {"BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;"},
     "BEGIN DBMS_STATS.DELETE_TABLE_STATS('SCOTT', 'T', cascade_indexes => FALSE); END;",
     0,
     "SELECT (SELECT num_rows FROM user_tables), (SELECT num_rows FROM user_indexes) FROM dual",
     {{"<null>", "2"}}},
    {"DeleteIndexStats",
     {"BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;"},
     "BEGIN DBMS_STATS.DELETE_INDEX_STATS('SCOTT', 'T_N'); END;",
     0,
     kIndexStats,
     kNoIndexStats},
    {"DeleteSchemaStats",
     {"BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT'); END;"},
     "BEGIN DBMS_STATS.DELETE_SCHEMA_STATS('SCOTT'); END;",
     0,
     kTableStats,
     kNoTableStats},
    {"UnknownStatsProcedure",
     {},
     "BEGIN DBMS_STATS.GATHER_NOTHING('SCOTT'); END;",
     6550,
     nullptr,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatsTest, ::testing::ValuesIn(kStatisticsCases),
                         [](const auto &info) { return std::string(info.param.name); });

class StatsSessionTest : public SimTest
{
};

TEST_F(StatsSessionTest, ErrorTextsOfThePackage)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    try {
        exec(*s, "SELECT 1 FROM dual");
        s->prepare("BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'NOTHERE'); END;")->execute({});
        FAIL() << "no error";
    } catch (const vnsim::OraError &e) {
        EXPECT_EQ(
            e.message,
            "ORA-20000: Unable to analyze TABLE \"SCOTT\".\"NOTHERE\", insufficient privileges or "
            "does not exist");
        ASSERT_FALSE(e.extraRecords.empty());
        EXPECT_EQ(e.extraRecords[0].rfind("ORA-06512: at \"SYS.DBMS_STATS\"", 0), 0u);
    }
}

// A partition's figures count the rows its bounds take; the object's own
// and the other partitions' stay as they were.
TEST_F(StatsSessionTest, PartitionsAreAnalyzedOnTheirOwn)
{
    auto s = scott();
    for (const char *sql :
         {"CREATE TABLE pt (id NUMBER, grp NUMBER) PARTITION BY RANGE (id) (PARTITION \"p1\" VALUES "
          "LESS THAN (10), PARTITION p2 VALUES LESS THAN (MAXVALUE))",
          "INSERT INTO pt SELECT LEVEL, MOD(LEVEL, 3) FROM dual CONNECT BY LEVEL <= 25",
          "CREATE INDEX pg_ix ON pt (id) GLOBAL PARTITION BY RANGE (id) (PARTITION g1 VALUES LESS "
          "THAN (5), PARTITION gmax VALUES LESS THAN (MAXVALUE))",
          "CREATE TABLE plain (id NUMBER)", "COMMIT"})
        exec(*s, sql);
    const char *parts = "SELECT partition_name, num_rows, sample_size, NVL2(last_analyzed, 'Y', "
                        "'N') FROM user_tab_partitions ORDER BY partition_position";
    exec(*s, "ANALYZE TABLE pt PARTITION (\"p1\") COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, parts), (Rows{{"p1", "9", "9", "Y"}, {"P2", "<null>", "<null>", "N"}}));
    EXPECT_EQ(query(*s, "SELECT NVL(TO_CHAR(num_rows), '-') FROM user_tables WHERE table_name = 'PT'"),
              (Rows{{"-"}}));
    exec(*s, "ANALYZE TABLE pt PARTITION (p2) ESTIMATE STATISTICS SAMPLE 10 ROWS");
    EXPECT_EQ(query(*s, parts), (Rows{{"p1", "9", "9", "Y"}, {"P2", "16", "10", "Y"}}));
    exec(*s, "ANALYZE INDEX pg_ix PARTITION (g1) COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, "SELECT partition_name, NVL(TO_CHAR(num_rows), '-') FROM user_ind_partitions "
                        "ORDER BY partition_position"),
              (Rows{{"G1", "4"}, {"GMAX", "-"}}));
    exec(*s, "ANALYZE TABLE pt PARTITION (\"p1\") DELETE STATISTICS");
    EXPECT_EQ(query(*s, parts), (Rows{{"p1", "<null>", "<null>", "N"}, {"P2", "16", "10", "Y"}}));
    // The checks that change nothing still name the partition.
    exec(*s, "ANALYZE TABLE pt PARTITION (p2) VALIDATE STRUCTURE");
    EXPECT_EQ(errorOf(*s, "ANALYZE TABLE pt PARTITION (p1) COMPUTE STATISTICS"), 2149);
    EXPECT_EQ(errorOf(*s, "ANALYZE INDEX pg_ix PARTITION (p2) VALIDATE STRUCTURE"), 2149);
    EXPECT_EQ(errorOf(*s, "ANALYZE TABLE plain PARTITION (p1) COMPUTE STATISTICS"), 14501);
    EXPECT_EQ(errorOf(*s, "ANALYZE TABLE pt PARTITION (p2) LIST CHAINED ROWS"), 1495);
    EXPECT_EQ(errorOf(*s, "ANALYZE TABLE nothere PARTITION (p2) COMPUTE STATISTICS"), 942);
}

// DBMS_STATS over a composite-partitioned table: the levels its
// granularity names get figures, the others none. P1 holds ids 1-9 (three
// of them in S0), P2 ids 10-25 (five in S0).
const StatementCase kGranularityCases[] = {
    {"DefaultTakesTableAndPartitions",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'GT'); END;",
     0,
     nullptr,
     {{"25", "P1", "9"},
      {"25", "P1_S0", "-"},
      {"25", "P1_SX", "-"},
      {"25", "P2", "16"},
      {"25", "P2_S0", "-"},
      {"25", "P2_SX", "-"}}},
    {"All",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'GT', granularity => 'ALL'); END;",
     0,
     nullptr,
     {{"25", "P1", "9"},
      {"25", "P1_S0", "3"},
      {"25", "P1_SX", "6"},
      {"25", "P2", "16"},
      {"25", "P2_S0", "5"},
      {"25", "P2_SX", "11"}}},
    {"GlobalOnly",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'GT', granularity => 'global'); END;",
     0,
     nullptr,
     {{"25", "P1", "-"},
      {"25", "P1_S0", "-"},
      {"25", "P1_SX", "-"},
      {"25", "P2", "-"},
      {"25", "P2_S0", "-"},
      {"25", "P2_SX", "-"}}},
    {"PartitionsOnly",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'GT', granularity => 'PARTITION'); END;",
     0,
     nullptr,
     {{"-", "P1", "9"},
      {"-", "P1_S0", "-"},
      {"-", "P1_SX", "-"},
      {"-", "P2", "16"},
      {"-", "P2_S0", "-"},
      {"-", "P2_SX", "-"}}},
    {"SubpartitionsOnly",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'GT', granularity => 'SUBPARTITION'); END;",
     0,
     nullptr,
     {{"-", "P1", "-"},
      {"-", "P1_S0", "3"},
      {"-", "P1_SX", "6"},
      {"-", "P2", "-"},
      {"-", "P2_S0", "5"},
      {"-", "P2_SX", "11"}}},
    {"OnePartitionByName",
     {},
     "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'GT', partname => 'p2'); END;",
     0,
     nullptr,
     {{"25", "P1", "-"},
      {"25", "P1_S0", "-"},
      {"25", "P1_SX", "-"},
      {"25", "P2", "16"},
      {"25", "P2_S0", "-"},
      {"25", "P2_SX", "-"}}},
    {"SchemaLikeItsTables",
     {},
     "BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT', granularity => 'ALL', cascade => TRUE); END;",
     0,
     nullptr,
     {{"25", "P1", "9"},
      {"25", "P1_S0", "3"},
      {"25", "P1_SX", "6"},
      {"25", "P2", "16"},
      {"25", "P2_S0", "5"},
      {"25", "P2_SX", "11"}}},
    {"UnknownGranularity",
     {},
     "BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT', granularity => 'EVERYTHING'); END;",
     20001,
     nullptr,
     {{"-", "P1", "-"},
      {"-", "P1_S0", "-"},
      {"-", "P1_SX", "-"},
      {"-", "P2", "-"},
      {"-", "P2_S0", "-"},
      {"-", "P2_SX", "-"}}},
};

class StatsGranularityTest : public SimTest, public ::testing::WithParamInterface<StatementCase>
{
};

TEST_P(StatsGranularityTest, LevelsGathered)
{
    auto s = scott();
    for (const char *sql :
         {"CREATE TABLE gt (id NUMBER, grp NUMBER) PARTITION BY RANGE (id) SUBPARTITION BY LIST "
          "(grp) "
          "SUBPARTITION TEMPLATE (SUBPARTITION s0 VALUES (0), SUBPARTITION sx VALUES (DEFAULT)) "
          "(PARTITION p1 VALUES LESS THAN (10), PARTITION p2 VALUES LESS THAN (MAXVALUE))",
          "INSERT INTO gt SELECT LEVEL, MOD(LEVEL, 3) FROM dual CONNECT BY LEVEL <= 25", "COMMIT"})
        exec(*s, sql);
    std::string message;
    EXPECT_EQ(errorOf(*s, GetParam().statement, &message), GetParam().error) << message;
    const char *table =
        "(SELECT NVL(TO_CHAR(num_rows), '-') FROM user_tables WHERE table_name = 'GT')";
    EXPECT_EQ(query(*s, std::string("SELECT ") + table +
                            ", partition_name, NVL(TO_CHAR(num_rows), '-') FROM user_tab_partitions "
                            "WHERE table_name = 'GT' UNION ALL SELECT " +
                            table +
                            ", subpartition_name, NVL(TO_CHAR(num_rows), '-') FROM user_tab_subpartitions "
                            "WHERE table_name = 'GT' ORDER BY 2"),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsGranularityTest, ::testing::ValuesIn(kGranularityCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatsSessionTest, ClusteringFactorFollowsRowOrder)
{
    auto s = scott();
    exec(*s, "CREATE TABLE big (id NUMBER, odd NUMBER, pad VARCHAR2(200))");
    exec(*s, "BEGIN FOR i IN 1 .. 1000 LOOP INSERT INTO big VALUES (i, MOD(i, 2), RPAD('x', 200, "
             "'x')); END LOOP; "
             "END;");
    exec(*s, "CREATE INDEX big_id ON big (id)");
    exec(*s, "CREATE INDEX big_odd ON big (odd)");
    exec(*s, "ANALYZE TABLE big COMPUTE STATISTICS");
    Rows t = query(*s, "SELECT num_rows, blocks FROM user_tables");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0][0], "1000");
    int blocks = std::stoi(t[0][1]);
    EXPECT_GT(blocks, 20);
    EXPECT_LT(blocks, 40);
    // Keys in insertion order visit each block once; two interleaved keys twice.
    EXPECT_EQ(query(*s, "SELECT clustering_factor, distinct_keys, num_rows FROM user_indexes WHERE "
                        "index_name = "
                        "'BIG_ID'"),
              (Rows{{std::to_string(blocks), "1000", "1000"}}));
    Rows odd = query(
        *s, "SELECT clustering_factor, distinct_keys, blevel FROM user_indexes WHERE index_name = "
            "'BIG_ODD'");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(std::stoi(odd[0][0]), 2 * blocks);
    EXPECT_EQ(odd[0][1], "2");
    EXPECT_EQ(query(*s, "SELECT blevel FROM user_indexes WHERE index_name = 'BIG_ID'"),
              (Rows{{"1"}}));
}

TEST_F(StatsSessionTest, FunctionBasedIndexKeys)
{
    auto s = scott();
    exec(*s, "CREATE TABLE e (ename VARCHAR2(10))");
    for (const char *n : {"King", "KING", "ford", "Ford", "blake"})
        exec(*s, std::string("INSERT INTO e VALUES ('") + n + "')");
    exec(*s, "CREATE INDEX e_up ON e (UPPER(ename))");
    exec(*s, "ANALYZE INDEX e_up COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, "SELECT num_rows, distinct_keys FROM user_indexes"), (Rows{{"5", "3"}}));
}

TEST_F(StatsSessionTest, IndexStatsArePrivateToTheSession)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    exec(*s, "BEGIN FOR i IN 1 .. 10 LOOP INSERT INTO t VALUES (MOD(i, 3)); END LOOP; END;");
    exec(*s, "CREATE INDEX t_n ON t (n)");
    exec(*s, "ANALYZE INDEX t_n VALIDATE STRUCTURE");
    EXPECT_EQ(query(*s, "SELECT name, lf_rows, distinct_keys, most_repeated_key, rows_per_key FROM "
                        "index_stats"),
              (Rows{{"T_N", "10", "3", "4", "3"}}));
    auto other = scott();
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM index_stats"), (Rows{{"0"}}));
}

TEST_F(StatsSessionTest, DeletedEntriesCountUntilRebuilt)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER, m NUMBER, x NUMBER)");
    exec(*s, "BEGIN FOR i IN 1 .. 10 LOOP INSERT INTO t VALUES (i, i, i); END LOOP; END;");
    exec(*s, "CREATE INDEX t_n ON t (n)");
    exec(*s, "CREATE INDEX t_m ON t (m DESC)");
    exec(*s, "DELETE FROM t WHERE n <= 2");
    exec(*s, "UPDATE t SET x = 0 WHERE n = 3"); // no key of either index
    exec(*s, "UPDATE t SET (m, x) = (SELECT 1, 2 FROM dual) WHERE n > 8");
    exec(*s, "UPDATE t SET n = n + 100, x = 1 WHERE n = 5");
    exec(*s, "COMMIT");
    const char *stats = "SELECT name, lf_rows, del_lf_rows FROM index_stats";
    exec(*s, "ANALYZE INDEX t_n VALIDATE STRUCTURE");
    EXPECT_EQ(query(*s, stats), (Rows{{"T_N", "11", "3"}}));
    exec(*s, "ANALYZE INDEX t_m VALIDATE STRUCTURE");
    EXPECT_EQ(query(*s, stats), (Rows{{"T_M", "12", "4"}}));
    // A rolled-back delete leaves no trace.
    exec(*s, "DELETE FROM t");
    exec(*s, "ROLLBACK");
    exec(*s, "ANALYZE INDEX t_n VALIDATE STRUCTURE");
    EXPECT_EQ(query(*s, stats), (Rows{{"T_N", "11", "3"}}));
    // Built again, the index holds only the rows' entries.
    for (const char *rebuild : {"ALTER INDEX t_n REBUILD", "ALTER INDEX t_m REBUILD ONLINE"})
        exec(*s, rebuild);
    exec(*s, "ANALYZE INDEX t_n VALIDATE STRUCTURE");
    EXPECT_EQ(query(*s, stats), (Rows{{"T_N", "8", "0"}}));
    exec(*s, "ANALYZE INDEX t_m VALIDATE STRUCTURE");
    EXPECT_EQ(query(*s, stats), (Rows{{"T_M", "8", "0"}}));
}

TEST_F(StatsSessionTest, OtherSchemasNeedAnalyzeAny)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    inst_->exec("SYS", "CREATE USER other IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CREATE SESSION TO other");
    auto o = vnsim::Session::logon(inst_, "other", "pw");
    EXPECT_EQ(errorOf(*o, "ANALYZE TABLE scott.t COMPUTE STATISTICS"), 942);
    exec(*s, "GRANT SELECT ON t TO other");
    EXPECT_EQ(errorOf(*o, "ANALYZE TABLE scott.t COMPUTE STATISTICS"), 1031);
    EXPECT_EQ(errorOf(*o, "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;"), 20000);
    EXPECT_EQ(errorOf(*o, "BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT'); END;"), 20000);
    inst_->exec("SYS", "GRANT ANALYZE ANY TO other");
    EXPECT_EQ(errorOf(*o, "ANALYZE TABLE scott.t COMPUTE STATISTICS"), 0);
    EXPECT_EQ(errorOf(*o, "BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT'); END;"), 0);
    EXPECT_EQ(query(*s, "SELECT num_rows FROM user_tables"), (Rows{{"0"}}));
}

TEST_F(StatsSessionTest, AnalyzeCommitsLikeDdl)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    exec(*s, "INSERT INTO t VALUES (1)");
    exec(*s, "ANALYZE TABLE t COMPUTE STATISTICS");
    exec(*s, "ROLLBACK");
    EXPECT_EQ(query(*s, "SELECT (SELECT COUNT(*) FROM t), num_rows FROM user_tables"),
              (Rows{{"1", "1"}}));
}

// Figures set by hand stand as the user's; one not given stays as it was.
TEST_F(StatsSessionTest, SetFiguresStandAsGiven)
{
    auto s = scott();
    for (const char *sql : kSetup)
        exec(*s, sql);
    exec(*s, "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'T', NUMROWS => 61, NUMBLKS => 5, AVGRLEN => 23); END;");
    exec(*s, "BEGIN DBMS_STATS.SET_COLUMN_STATS(OWNNAME => 'SCOTT', TABNAME => 'T', COLNAME => 'N', DISTCNT => 40, "
             "DENSITY => .025, NULLCNT => 3, AVGCLEN => 4); END;");
    exec(*s, "BEGIN DBMS_STATS.SET_INDEX_STATS('SCOTT', 'T_N', NUMROWS => 58, NUMLBLKS => 2, NUMDIST => 40, "
             "AVGLBLK => 1, AVGDBLK => 1, CLSTFCT => 7, INDLEVEL => 1); END;");
    EXPECT_EQ(query(*s, "SELECT num_rows, blocks, avg_row_len, user_stats FROM user_tables"),
              (Rows{{"61", "5", "23", "YES"}}));
    EXPECT_EQ(query(*s, "SELECT num_distinct, density, num_nulls, avg_col_len, low_value FROM "
                        "user_tab_col_statistics WHERE column_name = 'N'"),
              (Rows{{"40", ".025", "3", "4", "<null>"}}));
    EXPECT_EQ(query(*s, "SELECT num_rows, leaf_blocks, distinct_keys, avg_leaf_blocks_per_key, "
                        "avg_data_blocks_per_key, clustering_factor, blevel, user_stats FROM user_indexes"),
              (Rows{{"58", "2", "40", "1", "1", "7", "1", "YES"}}));
    exec(*s, "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'T', NUMROWS => 62); END;");
    EXPECT_EQ(query(*s, "SELECT num_rows, blocks, avg_row_len FROM user_tables"), (Rows{{"62", "5", "23"}}));
    // Gathered again, they are the server's.
    exec(*s, "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T', CASCADE => TRUE); END;");
    EXPECT_EQ(query(*s, "SELECT num_rows, user_stats FROM user_tables"), (Rows{{"3", "NO"}}));
    EXPECT_EQ(query(*s, "SELECT user_stats FROM user_indexes"), (Rows{{"NO"}}));
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'T', NUMROWS => -1); END;"), 20001);
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.SET_COLUMN_STATS('SCOTT', 'T', 'NONE', DISTCNT => 1); END;"), 20000);
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'NOTHERE', NUMROWS => 1); END;"), 20000);
}

// Locked statistics refuse every change but a forced one, from DBMS_STATS
// and ANALYZE alike; a schema's gathering passes the table over.
TEST_F(StatsSessionTest, LockedStatisticsStay)
{
    auto s = scott();
    for (const char *sql : kSetup)
        exec(*s, sql);
    exec(*s, "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'T', NUMROWS => 61); END;");
    exec(*s, "BEGIN DBMS_STATS.LOCK_TABLE_STATS('SCOTT', 'T'); END;");
    EXPECT_EQ(query(*s, "SELECT stattype_locked FROM user_tab_statistics"), (Rows{{"ALL"}}));
    EXPECT_EQ(query(*s, "SELECT stattype_locked FROM user_ind_statistics"), (Rows{{"ALL"}}));
    for (const char *sql : {"BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;",
                            "BEGIN DBMS_STATS.DELETE_TABLE_STATS('SCOTT', 'T'); END;",
                            "BEGIN DBMS_STATS.GATHER_INDEX_STATS('SCOTT', 'T_N'); END;",
                            "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'T', NUMROWS => 1); END;",
                            "BEGIN DBMS_STATS.SET_INDEX_STATS('SCOTT', 'T_N', NUMROWS => 1); END;",
                            "BEGIN DBMS_STATS.SET_COLUMN_STATS('SCOTT', 'T', 'N', DISTCNT => 1); END;"})
        EXPECT_EQ(errorOf(*s, sql), 20005) << sql;
    EXPECT_EQ(errorOf(*s, "ANALYZE TABLE t COMPUTE STATISTICS"), 38029);
    EXPECT_EQ(errorOf(*s, "ANALYZE INDEX t_n COMPUTE STATISTICS"), 38029);
    exec(*s, "BEGIN DBMS_STATS.GATHER_SCHEMA_STATS('SCOTT'); END;");
    EXPECT_EQ(query(*s, "SELECT num_rows FROM user_tables"), (Rows{{"61"}}));
    exec(*s, "BEGIN DBMS_STATS.SET_TABLE_STATS('SCOTT', 'T', NUMROWS => 64, FORCE => TRUE); END;");
    EXPECT_EQ(query(*s, "SELECT num_rows FROM user_tables"), (Rows{{"64"}}));
    exec(*s, "BEGIN DBMS_STATS.UNLOCK_TABLE_STATS('SCOTT', 'T'); END;");
    EXPECT_EQ(query(*s, "SELECT stattype_locked FROM user_tab_statistics"), (Rows{{"<null>"}}));
    exec(*s, "ANALYZE TABLE t COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, "SELECT num_rows FROM user_tables"), (Rows{{"3"}}));
}

// The releases differ in the columns the views carry and in DBMS_STATS.
class StatsReleaseTest : public ReleaseTest
{
};

TEST_P(StatsReleaseTest, ColumnsFollowTheRelease)
{
    auto s = scott();
    for (const char *sql : kSetup)
        exec(*s, sql);
    exec(*s, "ANALYZE TABLE t COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, "SELECT num_rows, avg_row_len FROM user_tables"), (Rows{{"3", "8"}}));
    EXPECT_EQ(
        query(*s, "SELECT num_distinct, num_nulls FROM user_tab_columns WHERE column_name = 'N'"),
        (Rows{{"2", "1"}}));
    bool old = std::string(GetParam()) == "8.0.6";
    EXPECT_EQ(errorOf(*s, "SELECT avg_col_len FROM user_tab_columns"), old ? 904 : 0);
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.GATHER_TABLE_STATS('SCOTT', 'T'); END;"),
              old ? 6550 : 0);
    EXPECT_EQ(query(*s, "SELECT sample_size FROM user_tables"), (Rows{{"3"}}));
    // Statistics are locked from 10g on.
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.LOCK_TABLE_STATS('SCOTT', 'T'); END;"),
              std::string(GetParam()) == "10.2.0.4" ? 0 : 6550);
}

INSTANTIATE_TEST_SUITE_P(Releases, StatsReleaseTest,
                         ::testing::Values("8.0.6", "9.2.0.4", "10.2.0.4"), releaseTestName);

} // namespace

namespace
{

// DBMS_STATS.GATHER_SYSTEM_STATS and SYS.AUX_STATS$ (a DBA's workload run).
class SystemStatsTest : public SimTest
{
protected:
    Rows info(vnsim::Session &s)
    {
        return query(
            s, "SELECT pname, pval1, pval2 FROM sys.aux_stats$ WHERE sname = 'SYSSTATS_INFO' AND "
               "pname IN ('STATUS', 'FLAGS') ORDER BY pname");
    }
};

TEST_F(SystemStatsTest, StartAndStopFillTheMainFigures)
{
    inst_->exec("SYS", "GRANT DBA TO scott");
    auto s = scott();
    EXPECT_EQ(
        query(*s, "SELECT pname, pval1 FROM sys.aux_stats$ WHERE sname = 'SYSSTATS_MAIN' AND "
                  "pval1 IS NOT NULL ORDER BY pname"),
        (Rows{{"CPUSPEEDNW", "484.974958263773"}, {"IOSEEKTIM", "10"}, {"IOTFRSPEED", "4096"}}));
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'STOP'); END;"),
              20003);
    exec(*s, "BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'START'); END;");
    EXPECT_EQ(info(*s), (Rows{{"FLAGS", "1", "<null>"}, {"STATUS", "<null>", "MANUALGATHERING"}}));
    exec(*s, "CREATE TABLE w (n NUMBER)");
    exec(*s, "INSERT INTO w VALUES (1)");
    query(*s, "SELECT * FROM w");
    exec(*s, "BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'STOP'); END;");
    EXPECT_EQ(info(*s), (Rows{{"FLAGS", "1", "<null>"}, {"STATUS", "<null>", "COMPLETED"}}));
    Rows main = query(
        *s, "SELECT PNAME, PVAL1, PVAL2 FROM SYS.AUX_STATS$ WHERE SNAME = 'SYSSTATS_MAIN' ORDER BY "
            "PNAME ");
    ASSERT_EQ(main.size(), 9u);
    EXPECT_EQ(main[0][0], "CPUSPEED");
    EXPECT_GT(std::stoi(main[0][1]), 1000);
    EXPECT_EQ(main[8], (Rows::value_type{"SREADTIM", "5", "<null>"}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM sys.aux_stats$ WHERE sname = 'SYSSTATS_TEMP'"),
              (Rows{{"0"}}));
    EXPECT_EQ(
        errorOf(*s, "BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'SOMETIME'); END;"),
        20001);
}

TEST_F(SystemStatsTest, NeedsTheDbaRole)
{
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'START'); END;"),
              1031);
    EXPECT_EQ(errorOf(*s, "SELECT * FROM sys.aux_stats$"), 942);
}

class SystemStats8iTest : public SimTest
{
protected:
    std::string profile() const override { return "8.1.7"; }
};

TEST_F(SystemStats8iTest, NotBefore9i)
{
    inst_->exec("SYS", "GRANT DBA TO scott");
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.GATHER_SYSTEM_STATS(GATHERING_MODE => 'START'); END;"),
              6550);
    EXPECT_EQ(errorOf(*s, "SELECT * FROM sys.aux_stats$"), 942);
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'NOTHERE'); END;"), 20000);
}

} // namespace
