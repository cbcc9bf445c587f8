// Views that give an overview: DICTIONARY and DICT_COLUMNS, the CATALOG
// family, column statistics and table modifications, GLOBAL_NAME, the limits
// of the user's profile, the release's components and the instance's NLS
// parameters.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

Rows column(const Rows &rows, size_t c)
{
    Rows out;
    for (const auto &r : rows)
        out.push_back({r[c]});
    return out;
}

// Every view DICTIONARY lists to a user, he may read; those he may not
// read it leaves out.
TEST_F(SimTest, DictionaryListsTheViewsTheUserMayRead)
{
    auto s = scott();
    const Rows listed = query(*s, "SELECT table_name, NVL(comments, '-') FROM dictionary ORDER BY 1");
    ASSERT_GT(listed.size(), 50u);
    for (const auto &r : listed)
        EXPECT_EQ(errorOf(*s, "SELECT COUNT(*) FROM " + r[0] + " WHERE 1 = 0"), 0) << r[0];
    auto has = [&](const char *name) {
        for (const auto &r : listed)
            if (r[0] == name)
                return r[1];
        return std::string("absent");
    };
    EXPECT_EQ(has("USER_TABLES"), "-");
    EXPECT_EQ(has("ALL_OBJECTS"), "-");
    EXPECT_EQ(has("GLOBAL_NAME"), "-");
    EXPECT_EQ(has("TABS"), "Synonym for USER_TABLES");
    EXPECT_EQ(has("CAT"), "Synonym for USER_CATALOG");
    EXPECT_EQ(has("DICT"), "Synonym for DICTIONARY");
    EXPECT_EQ(has("DBA_TABLES"), "absent");
    EXPECT_EQ(has("V$SESSION"), "absent");
    EXPECT_EQ(has("V_$SESSION"), "absent");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM dict"), (Rows{{std::to_string(listed.size())}}));

    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT table_name FROM dict WHERE table_name IN ('DBA_TABLES', 'V$SESSION') ORDER BY 1"),
              (Rows{{"DBA_TABLES"}, {"V$SESSION"}}));
    EXPECT_EQ(query(*s, "SELECT column_name FROM dict_columns WHERE table_name = 'USER_CATALOG' ORDER BY 1"),
              (Rows{{"TABLE_NAME"}, {"TABLE_TYPE"}}));
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM dict_columns WHERE table_name = 'V$SESSION' AND column_name = 'SID'"),
              (Rows{{"1"}}));
}

TEST_F(SimTest, CatalogListsTablesViewsSynonymsAndSequences)
{
    auto s = scott();
    for (const char *sql : {"CREATE TABLE t (n NUMBER PRIMARY KEY)", "CREATE VIEW v AS SELECT n FROM t",
                            "CREATE SEQUENCE sq", "CREATE SYNONYM sy FOR t", "CREATE INDEX ti ON t (n + 1)",
                            "CREATE PROCEDURE p IS BEGIN NULL; END;"})
        exec(*s, sql);
    const Rows own = {{"SQ", "SEQUENCE"}, {"SY", "SYNONYM"}, {"T", "TABLE"}, {"V", "VIEW"}};
    EXPECT_EQ(query(*s, "SELECT * FROM user_catalog ORDER BY 1"), own);
    EXPECT_EQ(query(*s, "SELECT * FROM cat ORDER BY 1"), own);
    EXPECT_EQ(query(*s, "SELECT table_name, table_type FROM all_catalog WHERE owner = 'SCOTT' ORDER BY 1"), own);

    // Another user's objects show in ALL_CATALOG once he may read them.
    auto other = userWith("other");
    const char *scotts = "SELECT table_name FROM all_catalog WHERE owner = 'SCOTT'";
    EXPECT_EQ(query(*other, scotts), Rows{});
    exec(*s, "GRANT SELECT ON v TO other");
    EXPECT_EQ(query(*other, scotts), (Rows{{"V"}}));
    EXPECT_EQ(query(*other, "SELECT table_type FROM all_catalog WHERE owner = 'SYS' AND table_name = 'ALL_TABLES'"),
              (Rows{{"VIEW"}}));
    EXPECT_EQ(errorOf(*other, "SELECT * FROM dba_catalog"), 942);
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT table_name, table_type FROM dba_catalog WHERE owner = 'SCOTT' ORDER BY 1"), own);
}

// The statistics of the columns that have them, as ALL_TAB_COLUMNS holds
// them.
TEST_F(SimTest, ColumnStatisticsFollowTheAnalyzedColumns)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER, c VARCHAR2(10))");
    exec(*s, "INSERT INTO t SELECT level, CASE WHEN level > 2 THEN 'x' || level END FROM dual CONNECT BY level <= 5");
    exec(*s, "COMMIT");
    const char *stats = "SELECT table_name, column_name, num_distinct, num_nulls, density, RAWTOHEX(low_value), "
                        "RAWTOHEX(high_value), num_buckets, sample_size, avg_col_len, TO_CHAR(last_analyzed, 'YYYY') "
                        "FROM ";
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_tab_col_statistics"), (Rows{{"0"}}));
    exec(*s, "ANALYZE TABLE t COMPUTE STATISTICS");
    const Rows fromColumns =
        query(*s, std::string(stats) + "user_tab_columns WHERE table_name = 'T' ORDER BY column_name");
    ASSERT_EQ(fromColumns.size(), 2u);
    EXPECT_EQ(fromColumns[1][2], "5");
    EXPECT_EQ(query(*s, std::string(stats) + "user_tab_col_statistics ORDER BY column_name"), fromColumns);
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT owner, column_name, num_nulls FROM dba_tab_col_statistics WHERE owner = 'SCOTT' "
                        "ORDER BY 2"),
              (Rows{{"SCOTT", "C", "2"}, {"SCOTT", "N", "0"}}));
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM all_tab_col_statistics WHERE owner = 'SCOTT'"), (Rows{{"2"}}));
    auto other = userWith("other");
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM all_tab_col_statistics WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
}

// Statistics DBMS_STATS gathers are global, ANALYZE's are not: the table's,
// its columns' and its indexes' alike.
TEST_F(SimTest, GlobalStatsTellDbmsStatsFromAnalyze)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER PRIMARY KEY, c VARCHAR2(5))");
    exec(*s, "INSERT INTO t VALUES (1, 'a')");
    exec(*s, "COMMIT");
    const char *global = "SELECT (SELECT global_stats FROM user_tables WHERE table_name = 'T'), (SELECT "
                         "MIN(global_stats) || MAX(global_stats) FROM user_tab_columns WHERE table_name = 'T'), "
                         "(SELECT MIN(global_stats) || MAX(global_stats) FROM user_tab_col_statistics WHERE "
                         "table_name = 'T'), (SELECT global_stats FROM user_indexes WHERE table_name = 'T') FROM dual";
    EXPECT_EQ(query(*s, global), (Rows{{"NO", "NONO", "<null>", "NO"}}));
    exec(*s, "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'T', cascade => TRUE); END;");
    EXPECT_EQ(query(*s, global), (Rows{{"YES", "YESYES", "YESYES", "YES"}}));
    exec(*s, "ANALYZE TABLE t COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, global), (Rows{{"NO", "NONO", "NONO", "NO"}}));
    exec(*s, "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'T', cascade => TRUE); END;");
    exec(*s, "BEGIN DBMS_STATS.DELETE_TABLE_STATS(USER, 'T'); END;");
    EXPECT_EQ(query(*s, global), (Rows{{"NO", "NONO", "<null>", "NO"}}));
}

// The statistics of each table and index and of each of their partitions,
// as the object views hold them.
TEST_F(SimTest, TableAndIndexStatisticsByObject)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER PRIMARY KEY)");
    exec(*s, "CREATE TABLE pt (n NUMBER) PARTITION BY RANGE (n) (PARTITION p1 VALUES LESS THAN (10), PARTITION p2 "
             "VALUES LESS THAN (MAXVALUE))");
    exec(*s, "CREATE INDEX pti ON pt (n) LOCAL");
    exec(*s, "INSERT INTO t SELECT level FROM dual CONNECT BY level <= 3");
    exec(*s, "INSERT INTO pt VALUES (1)");
    exec(*s, "COMMIT");
    exec(*s, "BEGIN DBMS_STATS.GATHER_TABLE_STATS(USER, 'T'); END;");
    exec(*s, "ANALYZE TABLE pt PARTITION (p1) COMPUTE STATISTICS");
    EXPECT_EQ(query(*s, "SELECT table_name, NVL(partition_name, '-'), NVL(TO_CHAR(partition_position), '-'), "
                        "object_type, NVL(TO_CHAR(num_rows), '-'), global_stats, NVL(stale_stats, '-') FROM "
                        "user_tab_statistics ORDER BY 1, 3"),
              (Rows{{"PT", "-", "-", "TABLE", "-", "NO", "-"},
                    {"PT", "P1", "1", "PARTITION", "1", "NO", "NO"},
                    {"PT", "P2", "2", "PARTITION", "-", "NO", "-"},
                    {"T", "-", "-", "TABLE", "3", "YES", "NO"}}));
    // The table's figures are ALL_TABLES' own.
    EXPECT_EQ(query(*s, "SELECT num_rows, blocks, avg_row_len, sample_size FROM user_tab_statistics WHERE "
                        "table_name = 'T'"),
              query(*s, "SELECT num_rows, blocks, avg_row_len, sample_size FROM user_tables WHERE table_name = 'T'"));
    EXPECT_EQ(query(*s, "SELECT table_name, NVL(partition_name, '-'), object_type, NVL(TO_CHAR(distinct_keys), '-'), "
                        "global_stats FROM user_ind_statistics ORDER BY 1, 2"),
              (Rows{{"PT", "-", "INDEX", "-", "NO"},
                    {"PT", "P1", "PARTITION", "-", "NO"},
                    {"PT", "P2", "PARTITION", "-", "NO"},
                    {"T", "-", "INDEX", "3", "YES"}}));
    auto other = userWith("other");
    EXPECT_EQ(query(*other, "SELECT COUNT(*) FROM all_tab_statistics WHERE owner = 'SCOTT'"), (Rows{{"0"}}));
    exec(*s, "GRANT SELECT ON t TO other");
    EXPECT_EQ(query(*other, "SELECT table_name FROM all_tab_statistics WHERE owner = 'SCOTT'"), (Rows{{"T"}}));
    EXPECT_EQ(query(*other, "SELECT owner, table_name FROM all_ind_statistics WHERE table_owner = 'SCOTT'"),
              (Rows{{"SCOTT", "T"}}));
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT value FROM database_compatible_level"),
              query(*d, "SELECT value FROM v$parameter WHERE name = 'compatible'"));
}

TEST_F(SimTest, GlobalNameAndProfileLimits)
{
    auto s = scott();
    const Rows global = query(*s, "SELECT global_name FROM global_name");
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT property_value FROM database_properties WHERE property_name = 'GLOBAL_DB_NAME'"),
              global);

    exec(*d, "CREATE PROFILE tight LIMIT SESSIONS_PER_USER 2 FAILED_LOGIN_ATTEMPTS 3");
    exec(*d, "ALTER PROFILE DEFAULT LIMIT CONNECT_TIME 60");
    const char *resource = "SELECT resource_name, limit FROM user_resource_limits WHERE resource_name IN "
                           "('SESSIONS_PER_USER', 'CONNECT_TIME', 'IDLE_TIME') ORDER BY 1";
    const char *password = "SELECT resource_name, limit FROM user_password_limits WHERE resource_name IN "
                           "('FAILED_LOGIN_ATTEMPTS', 'PASSWORD_LIFE_TIME') ORDER BY 1";
    EXPECT_EQ(query(*s, resource),
              (Rows{{"CONNECT_TIME", "60"}, {"IDLE_TIME", "UNLIMITED"}, {"SESSIONS_PER_USER", "UNLIMITED"}}));
    EXPECT_EQ(query(*s, password), (Rows{{"FAILED_LOGIN_ATTEMPTS", "10"}, {"PASSWORD_LIFE_TIME", "UNLIMITED"}}));
    exec(*d, "ALTER USER scott PROFILE tight");
    // Where his profile says DEFAULT, the DEFAULT profile's limit holds.
    EXPECT_EQ(query(*s, resource),
              (Rows{{"CONNECT_TIME", "60"}, {"IDLE_TIME", "UNLIMITED"}, {"SESSIONS_PER_USER", "2"}}));
    EXPECT_EQ(query(*s, password), (Rows{{"FAILED_LOGIN_ATTEMPTS", "3"}, {"PASSWORD_LIFE_TIME", "UNLIMITED"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_resource_limits"), (Rows{{"9"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_password_limits"), (Rows{{"7"}}));
}

// An analyzed column's one bucket shows as its two endpoints: the lowest
// value at 0 and the highest at 1, each as the number Oracle compares:
// numbers as they are, dates as Julian days, text by its first bytes. A
// column of NULLs only has none; the reader sees the tables he may read.
TEST_F(SimTest, HistogramEndpointsOfTheAnalyzedColumns)
{
    auto s = scott();
    exec(*s, "CREATE TABLE h (n NUMBER, d DATE, s VARCHAR2(20), nothing NUMBER, neg NUMBER)");
    exec(*s, "INSERT INTO h VALUES (-12.5, TO_DATE('2000-01-01 12:00', 'YYYY-MM-DD HH24:MI'), 'A', NULL, -0.001)");
    exec(*s, "INSERT INTO h VALUES (1234567.89, TO_DATE('2024-05-06', 'YYYY-MM-DD'), 'B', NULL, -99999)");
    const std::string sql = "SELECT column_name, endpoint_number, TO_CHAR(endpoint_value), "
                            "NVL(endpoint_actual_value, '-') FROM %s WHERE table_name = 'H' ORDER BY 1, 2";
    auto of = [&](const char *view) {
        char buf[512];
        std::snprintf(buf, sizeof buf, sql.c_str(), view);
        return std::string(buf);
    };
    EXPECT_EQ(query(*s, of("user_tab_histograms")), Rows{});
    exec(*s, "ANALYZE TABLE h COMPUTE STATISTICS");
    const Rows expected = {{"D", "0", "2451545.5", "-"},
                           {"D", "1", "2460437", "-"},
                           {"N", "0", "-12.5", "-"},
                           {"N", "1", "1234567.89", "-"},
                           {"NEG", "0", "-99999", "-"},
                           {"NEG", "1", "-.001", "-"},
                           {"S", "0", "337499295804764000000000000000000000", "-"},
                           {"S", "1", "342691592663299000000000000000000000", "-"}};
    EXPECT_EQ(query(*s, of("user_tab_histograms")), expected);
    auto other = userWith("other");
    EXPECT_EQ(query(*other, of("all_tab_histograms")), Rows{});
    exec(*s, "GRANT SELECT ON h TO other");
    EXPECT_EQ(query(*other, of("all_tab_histograms")), expected);
    exec(*s, "ALTER TABLE h DROP COLUMN n");
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_tab_histograms WHERE column_name = 'N'"), Rows{{"0"}});
}

class OverviewReleaseTest : public ReleaseTest {};

// What each release has: the views and their columns.
TEST_P(OverviewReleaseTest, ViewsAndColumnsOfTheRelease)
{
    const int v = releaseVersion(GetParam());
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SELECT table_name, num_distinct FROM user_tab_col_statistics"), v >= 80000 ? 0 : 942);
    EXPECT_EQ(errorOf(*s, "SELECT table_name, inserts, updates, deletes, timestamp FROM user_tab_modifications"),
              v >= 80100 ? 0 : 942);
    if (v >= 80100) {
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_tab_modifications"), (Rows{{"0"}}));
        EXPECT_EQ(errorOf(*s, "SELECT drop_segments FROM user_tab_modifications"), v >= 100000 ? 0 : 904);
    }
    EXPECT_EQ(errorOf(*s, "SELECT * FROM user_password_limits"), v >= 80000 ? 0 : 942);
    EXPECT_EQ(errorOf(*s, "SELECT * FROM user_resource_limits"), 0);
    EXPECT_EQ(errorOf(*s, "SELECT num_rows, global_stats FROM user_tab_statistics"), v >= 100000 ? 0 : 942);
    EXPECT_EQ(errorOf(*s, "SELECT stale_stats FROM user_ind_statistics"), v >= 100200 ? 0 : v >= 100000 ? 904 : 942);

    // The components of the release; CORE's banner names none.
    const Rows components = query(*s, "SELECT product, version, status FROM product_component_version");
    ASSERT_EQ(components.size(), 4u);
    EXPECT_EQ(column(components, 0), (Rows{{"NLSRTL "}, {components[1][0]}, {"PL/SQL "}, {"TNS for Linux: "}}));
    auto d = dba();
    const Rows release = query(*d, "SELECT version FROM v$instance");
    for (const auto &r : components) {
        EXPECT_EQ(r[1], release[0][0]);
        EXPECT_EQ(r[2], "Production");
    }
    const Rows banners = query(*s, "SELECT banner FROM v$version");
    ASSERT_EQ(banners.size(), 5u);
    EXPECT_EQ(banners[0][0].rfind(components[1][0] + "Release " + components[1][1] + " - ", 0), 0u);

    const Rows nls = query(*d, "SELECT parameter, NVL(value, '-') FROM nls_instance_parameters WHERE parameter IN "
                               "('NLS_LANGUAGE', 'NLS_DATE_FORMAT') ORDER BY 1");
    EXPECT_EQ(nls, (Rows{{"NLS_DATE_FORMAT", "-"}, {"NLS_LANGUAGE", "AMERICAN"}}));
    EXPECT_EQ(errorOf(*d, "SELECT dbid, name, resetlogs_time, archive_change#, controlfile_sequence#, "
                          "version_time FROM v$database"),
              v >= 80000 ? 0 : 904);
    EXPECT_EQ(errorOf(*d, "SELECT protection_mode, switchover_status, supplemental_log_data_min FROM v$database"),
              v >= 90000 ? 0 : 904);
    EXPECT_EQ(errorOf(*d, "SELECT current_scn, db_unique_name, platform_id FROM v$database"), v >= 100000 ? 0 : 904);
    EXPECT_EQ(errorOf(*d, "SELECT fs_failover_status FROM v$database"), v >= 100200 ? 0 : 904);
}

INSTANTIATE_TEST_SUITE_P(Releases, OverviewReleaseTest,
                         ::testing::Values("7.3.4", "8.0.6", "8.1.7", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
