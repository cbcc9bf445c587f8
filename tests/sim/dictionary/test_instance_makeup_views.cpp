// What the instance says it is made of agrees with what it does: the
// options it lists as there work, the words it reserves are refused as
// names, the time zone names it lists are taken as zones, and its control
// files are those of its parameter.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class InstanceMakeupReleaseTest : public SimTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string profile() const override { return GetParam(); }
};

TEST_P(InstanceMakeupReleaseTest, OptionsOfTheRelease)
{
    auto s = scott();
    const int v = releaseVersion(GetParam());
    const Rows options = query(*s, "SELECT parameter, value FROM v$option WHERE parameter IN ('Partitioning', "
                                   "'Parallel Server', 'Real Application Clusters', 'Java') ORDER BY 1");
    Rows expected;
    if (v >= 80100)
        expected.push_back({"Java", "TRUE"});
    if (v < 90000)
        expected.push_back({"Parallel Server", "FALSE"});
    if (v >= 80000)
        expected.push_back({"Partitioning", "TRUE"});
    if (v >= 90000)
        expected.push_back({"Real Application Clusters", "FALSE"});
    EXPECT_EQ(options, expected);
    // An option listed as there works.
    if (v >= 80000)
        EXPECT_EQ(errorOf(*s, "CREATE TABLE p (n NUMBER) PARTITION BY RANGE (n) (PARTITION p1 VALUES LESS THAN "
                              "(10), PARTITION p2 VALUES LESS THAN (MAXVALUE))"),
                  0);
}

INSTANTIATE_TEST_SUITE_P(Releases, InstanceMakeupReleaseTest,
                         ::testing::Values("7.3.4", "8.0.6", "8.1.7", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

TEST_F(SimTest, ReservedWordsAreRefusedAsNames)
{
    auto d = dba();
    const Rows words = query(*d, "SELECT keyword, length, reserved, res_type, res_attr, res_semi, duplicate FROM "
                                 "v$reserved_words ORDER BY keyword");
    ASSERT_GT(words.size(), 20u);
    for (const auto &w : words) {
        SCOPED_TRACE(w[0]);
        EXPECT_EQ(w[1], std::to_string(w[0].size()));
        EXPECT_EQ(w[2] + w[3] + w[4] + w[5] + w[6], "YNNNN");
        EXPECT_NE(errorOf(*d, "SELECT n " + w[0] + " FROM (SELECT 1 n FROM dual) WHERE 1 = 0"), 0);
        EXPECT_EQ(errorOf(*d, "SELECT n \"" + w[0] + "\" FROM (SELECT 1 n FROM dual)"), 0);
    }
    for (const char *word : {"SELECT", "FROM", "WHERE", "NULL", "DISTINCT"})
        EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM v$reserved_words WHERE keyword = :k", {txt(word)}), Rows{{"1"}})
            << word;
    // A word the parser takes for a name is not listed.
    EXPECT_EQ(errorOf(*d, "SELECT n ename FROM (SELECT 1 n FROM dual)"), 0);
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM v$reserved_words WHERE keyword = 'ENAME'"), Rows{{"0"}});
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SELECT * FROM v$reserved_words"), 942);
}

TEST_F(SimTest, TimeZoneNamesAreTheZonesTheEngineTakes)
{
    auto s = scott();
    const Rows regions = query(*s, "SELECT DISTINCT tzname FROM v$timezone_names ORDER BY 1");
    ASSERT_GT(regions.size(), 100u);
    for (const auto &r : regions)
        EXPECT_EQ(errorOf(*s, "SELECT FROM_TZ(TIMESTAMP '2000-01-01 00:00:00', '" + r[0] + "') FROM dual"), 0)
            << r[0];
    EXPECT_EQ(query(*s, "SELECT tzabbrev FROM v$timezone_names WHERE tzname = 'Asia/Tokyo' AND tzabbrev IN "
                        "('JST', 'LMT') ORDER BY 1"),
              (Rows{{"JST"}, {"LMT"}}));
    // The abbreviation each region shows at an instant is among its listed ones.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM v$timezone_names WHERE tzname = 'America/New_York' AND tzabbrev = "
                        "TO_CHAR(FROM_TZ(TIMESTAMP '2024-07-01 12:00:00', 'America/New_York'), 'TZD')"),
              Rows{{"1"}});
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM v$timezone_names WHERE tzname IN ('posix/Asia/Tokyo', "
                        "'right/Asia/Tokyo', 'zone.tab')"),
              Rows{{"0"}});
}

TEST_F(SimTest, ControlFilesAreThoseOfTheParameter)
{
    auto d = dba();
    const Rows files = query(*d, "SELECT name, NVL(status, '-'), is_recovery_dest_file FROM v$controlfile");
    const Rows parameter = query(*d, "SELECT value FROM v$parameter WHERE name = 'control_files'");
    ASSERT_EQ(parameter.size(), 1u);
    EXPECT_EQ(files, (Rows{{parameter[0][0], "-", "NO"}}));
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SELECT * FROM v$controlfile"), 942);
}

// V$TABLESPACE and V$ROLLNAME number what the other views number alike;
// V$SESS_IO gives each session's statistics of reads and changes.
TEST_F(SimTest, TablespacesRollbackSegmentsAndSessionIoAgreeWithTheirViews)
{
    auto d = dba();
    EXPECT_EQ(query(*d, "SELECT name FROM v$tablespace MINUS SELECT tablespace_name FROM dba_tablespaces"), Rows{});
    EXPECT_EQ(query(*d, "SELECT tablespace_name FROM dba_tablespaces MINUS SELECT name FROM v$tablespace"), Rows{});
    EXPECT_EQ(query(*d, "SELECT COUNT(*) FROM v$datafile f, dba_data_files a, v$tablespace t WHERE f.file# = "
                        "a.file_id AND t.ts# = f.ts# AND t.name <> a.tablespace_name"),
              Rows{{"0"}});
    EXPECT_EQ(query(*d, "SELECT n.name FROM v$rollname n, v$rollstat s WHERE n.usn = s.usn ORDER BY n.usn"),
              query(*d, "SELECT segment_name FROM dba_rollback_segs WHERE status = 'ONLINE' ORDER BY segment_id"));
    auto s = scott();
    exec(*s, "CREATE TABLE t (n NUMBER)");
    exec(*s, "INSERT INTO t VALUES (1)");
    query(*s, "SELECT * FROM t");
    const std::string sid = std::to_string(s->sid());
    const Rows stats = query(*d, "SELECT SUM(DECODE(n.name, 'db block gets', m.value)), SUM(DECODE(n.name, "
                                 "'consistent gets', m.value)), SUM(DECODE(n.name, 'physical reads', m.value)), "
                                 "SUM(DECODE(n.name, 'db block changes', m.value)) FROM v$sesstat m, v$statname n "
                                 "WHERE m.statistic# = n.statistic# AND m.sid = " + sid);
    EXPECT_EQ(query(*d, "SELECT block_gets, consistent_gets, physical_reads, block_changes FROM v$sess_io WHERE "
                        "sid = " + sid),
              stats);
    EXPECT_NE(stats[0][1], "0");
    EXPECT_EQ(errorOf(*s, "SELECT * FROM v$sess_io"), 942);
}

} // namespace
