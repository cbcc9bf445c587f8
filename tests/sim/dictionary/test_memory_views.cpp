// The instance's memory and redo log views: figures that move with the
// work (segment statistics, buffer and library cache), ALTER SYSTEM SET by
// modifiability and scope, and the redo log groups kept by ALTER DATABASE.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class MemoryViewTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        d_ = dba();
        s_ = scott();
        exec(*s_, "CREATE TABLE items (id NUMBER PRIMARY KEY, name VARCHAR2(20))");
        exec(*s_, "INSERT INTO items SELECT level, 'item ' || level FROM dual CONNECT BY level <= 400");
        s_->commit();
    }
    void TearDown() override
    {
        s_.reset();
        d_.reset();
        SimTest::TearDown();
    }
    int64_t segmentStat(const std::string &table, const std::string &stat)
    {
        Rows r = query(*d_, "SELECT value FROM v$segment_statistics WHERE owner = 'SCOTT' AND object_name = '" +
                                table + "' AND statistic_name = '" + stat + "'");
        return r.empty() ? -1 : std::stoll(r[0][0]);
    }
    int64_t sysstat(const std::string &name)
    {
        return std::stoll(query(*d_, "SELECT value FROM v$sysstat WHERE name = '" + name + "'")[0][0]);
    }
    std::string one(const std::string &sql) { return query(*d_, sql).at(0).at(0); }

    std::unique_ptr<vnsim::Session> d_, s_;
};

TEST_F(MemoryViewTest, SegmentStatisticsRiseWithTheReadsAndChangesOfTheWork)
{
    // The rows inserted left their blocks changed and cached.
    EXPECT_EQ(segmentStat("ITEMS", "db block changes"), 400);
    const int64_t reads0 = segmentStat("ITEMS", "logical reads");
    const int64_t phys0 = segmentStat("ITEMS", "physical reads");
    EXPECT_EQ(query(*s_, "SELECT count(*) FROM items WHERE name LIKE 'item%'"), (Rows{{"400"}}));
    const int64_t reads1 = segmentStat("ITEMS", "logical reads");
    EXPECT_GE(reads1 - reads0, 400);
    EXPECT_LT(segmentStat("ITEMS", "physical reads") - phys0, 400 / 20);
    // Read again, every block is cached.
    const int64_t phys1 = segmentStat("ITEMS", "physical reads");
    query(*s_, "SELECT count(*) FROM items WHERE name LIKE 'item%'");
    EXPECT_EQ(segmentStat("ITEMS", "physical reads"), phys1);

    const int64_t changes0 = segmentStat("ITEMS", "db block changes");
    EXPECT_EQ(exec(*s_, "UPDATE items SET name = 'x' WHERE id <= 25"), 25u);
    s_->commit();
    EXPECT_EQ(segmentStat("ITEMS", "db block changes") - changes0, 25);
    EXPECT_GT(segmentStat("ITEMS", "logical reads"), reads1);
    EXPECT_EQ(segmentStat("ITEMS", "ITL waits"), 0);
}

TEST_F(MemoryViewTest, SmallerBufferCacheRereadsFromDisk)
{
    exec(*s_, "CREATE TABLE other (id NUMBER)");
    exec(*s_, "INSERT INTO other SELECT level FROM dual CONNECT BY level <= 2000");
    s_->commit();
    // One block of cache: reading the other table evicts ITEMS.
    exec(*d_, "ALTER SYSTEM SET db_cache_size = 8K SCOPE = MEMORY");
    query(*s_, "SELECT count(*) FROM items");
    const int64_t phys = segmentStat("ITEMS", "physical reads");
    const int64_t sysPhys = sysstat("physical reads"), otherPhys = segmentStat("OTHER", "physical reads");
    query(*s_, "SELECT count(*) FROM other");
    query(*s_, "SELECT count(*) FROM items");
    const int64_t reread = segmentStat("ITEMS", "physical reads") - phys;
    EXPECT_GT(reread, 0);
    // The instance counts what every segment read from disk.
    EXPECT_EQ(sysstat("physical reads") - sysPhys, reread + segmentStat("OTHER", "physical reads") - otherPhys);
    // The advice's current row is the measured figure at factor 1.
    Rows advice = query(*d_, "SELECT estd_physical_reads, estd_physical_read_factor FROM v$db_cache_advice "
                             "WHERE size_factor = 1");
    ASSERT_EQ(advice.size(), 1u);
    EXPECT_EQ(advice[0][0], std::to_string(sysstat("physical reads")));
    EXPECT_EQ(advice[0][1], "1");
}

TEST_F(MemoryViewTest, LibraryCacheCountsHitsAndReloadsOfAgedOutCursors)
{
    auto sqlArea = [&] {
        return query(*d_, "SELECT pins, pinhits, reloads FROM v$librarycache WHERE namespace = 'SQL AREA'")[0];
    };
    Rows before{sqlArea()};
    query(*s_, "SELECT name FROM items WHERE id = 1");
    query(*s_, "SELECT name FROM items WHERE id = 1");
    Rows after{sqlArea()};
    EXPECT_GE(std::stoll(after[0][0]) - std::stoll(before[0][0]), 4); // two parses, two executions
    EXPECT_EQ(after[0][2], before[0][2]);

    // A pool of 12 MB keeps a few hundred cursors: the first ages out and
    // its next parse is a reload.
    exec(*d_, "ALTER SYSTEM SET shared_pool_size = 12M SCOPE = MEMORY");
    for (int i = 0; i < 700; ++i)
        s_->prepare("SELECT name FROM items WHERE id = " + std::to_string(i));
    const int64_t reloads = std::stoll(sqlArea()[2]);
    s_->prepare("SELECT name FROM items WHERE id = 0");
    EXPECT_EQ(std::stoll(sqlArea()[2]), reloads + 1);
    // The pool is full: hardly any free memory is left.
    const int64_t freeBytes = std::stoll(
        one("SELECT bytes FROM v$sgastat WHERE pool = 'shared pool' AND name = 'free memory'"));
    EXPECT_LT(freeBytes, 64 * 1024);
}

TEST_F(MemoryViewTest, SgaSumsItsPartsFromTheParameters)
{
    exec(*d_, "ALTER SYSTEM SET shared_pool_size = 64M");
    EXPECT_EQ(one("SELECT value FROM v$sga WHERE name = 'Database Buffers'"), "100663296");
    EXPECT_EQ(one("SELECT value FROM v$sga WHERE name = 'Variable Size'"),
              std::to_string((64 + 16 + 16 + 4) * 1048576LL));
    EXPECT_EQ(one("SELECT sum(bytes) FROM v$sgastat WHERE pool = 'shared pool'"), "67108864");
    EXPECT_EQ(one("SELECT value FROM v$pgastat WHERE name = 'aggregate PGA target parameter'"), "104857600");
}

struct ParamCase {
    const char *name;
    const char *statement;
    int error;
    const char *check; // a query answering one value afterwards
    const char *expected;
};

void PrintTo(const ParamCase &c, std::ostream *os)
{
    *os << c.name;
}

class AlterSystemTest : public SimTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(AlterSystemTest, ChangesOrRefusesByModifiabilityAndScope)
{
    const ParamCase &c = GetParam();
    auto d = dba();
    std::string message;
    EXPECT_EQ(errorOf(*d, c.statement, &message), c.error) << message;
    if (c.check) {
        EXPECT_EQ(query(*d, c.check), (Rows{{c.expected}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlterSystemTest,
    ::testing::Values(
        ParamCase{"ImmediateSize", "ALTER SYSTEM SET shared_pool_size = 64M", 0,
                  "SELECT value || ' ' || ismodified FROM v$parameter WHERE name = 'shared_pool_size'",
                  "67108864 SYSTEM_MOD"},
        ParamCase{"ImmediateSizeInSpfileToo", "ALTER SYSTEM SET large_pool_size = 8M SCOPE = BOTH", 0,
                  "SELECT value FROM v$spparameter WHERE name = 'large_pool_size'", "8388608"},
        ParamCase{"SpfileOnlyLeavesMemory", "ALTER SYSTEM SET processes = 200 SCOPE = SPFILE", 0,
                  "SELECT p.value || '/' || s.value FROM v$parameter p, v$spparameter s WHERE p.name = "
                  "'processes' AND s.name = 'processes'",
                  "150/200"},
        ParamCase{"StaticRefused", "ALTER SYSTEM SET processes = 200", 2095,
                  "SELECT value FROM v$spparameter WHERE name = 'processes'", "150"},
        ParamCase{"StaticRefusedInMemory", "ALTER SYSTEM SET processes = 200 SCOPE = MEMORY", 2095, nullptr, nullptr},
        ParamCase{"DeferredNeedsTheWord", "ALTER SYSTEM SET sort_area_size = 131072", 2096, nullptr, nullptr},
        ParamCase{"Deferred", "ALTER SYSTEM SET sort_area_size = 131072 DEFERRED", 0,
                  "SELECT value FROM v$system_parameter WHERE name = 'sort_area_size'", "131072"},
        ParamCase{"UnknownName", "ALTER SYSTEM SET no_such_parameter = 1", 2065, nullptr, nullptr},
        ParamCase{"BooleanChecked", "ALTER SYSTEM SET timed_statistics = maybe", 96, nullptr, nullptr},
        ParamCase{"Boolean", "ALTER SYSTEM SET timed_statistics = false", 0,
                  "SELECT value FROM v$parameter WHERE name = 'timed_statistics'", "FALSE"},
        ParamCase{"ListedString", "ALTER SYSTEM SET db_cache_advice = off", 0,
                  "SELECT value FROM v$parameter WHERE name = 'db_cache_advice'", "OFF"},
        ParamCase{"ListedStringChecked", "ALTER SYSTEM SET db_cache_advice = 'sometimes'", 96, nullptr, nullptr},
        ParamCase{"IntegerChecked", "ALTER SYSTEM SET open_cursors = 'many'", 2017, nullptr, nullptr},
        ParamCase{"GrowthBeyondSgaMaxSize", "ALTER SYSTEM SET db_cache_size = 2G", 2097,
                  "SELECT value FROM v$parameter WHERE name = 'db_cache_size'", "100663296"},
        ParamCase{"BadScope", "ALTER SYSTEM SET open_cursors = 500 SCOPE = DISK", 2065, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<ParamCase> &i) { return std::string(i.param.name); });

TEST_F(MemoryViewTest, AlterSystemNeedsThePrivilegeAndReleaseForScope)
{
    EXPECT_EQ(errorOf(*s_, "ALTER SYSTEM SET open_cursors = 400"), 1031);
    std::string message;
    EXPECT_EQ(errorOf(*d_, "ALTER SYSTEM SET db_cache_size = 2G", &message), 2097);
    EXPECT_EQ(errorOf(*d_, "ALTER SYSTEM SET shared_pool_size = 2G"), 2097);
    try {
        d_->prepare("ALTER SYSTEM SET db_cache_size = 2G")->execute({});
        FAIL();
    } catch (const vnsim::OraError &e) {
        ASSERT_EQ(e.extraRecords.size(), 1u);
        EXPECT_EQ(e.extraRecords[0], "ORA-00384: Insufficient memory to grow cache");
    }
}

class OldReleaseTest : public SimTest {
    std::string profile() const override { return "8.1.7"; }
};

TEST_F(OldReleaseTest, ScopeAndSpfileDoNotExistBeforeRelease9)
{
    auto d = dba();
    EXPECT_EQ(errorOf(*d, "ALTER SYSTEM SET open_cursors = 400 SCOPE = MEMORY"), 2065);
    EXPECT_EQ(errorOf(*d, "ALTER SYSTEM SET open_cursors = 400"), 0);
    EXPECT_EQ(errorOf(*d, "SELECT * FROM v$spparameter"), 942);
    EXPECT_EQ(errorOf(*d, "SELECT * FROM v$pgastat"), 942);
    EXPECT_EQ(query(*d, "SELECT value FROM v$sga WHERE name = 'Database Buffers'"), (Rows{{"100663296"}}));
}

TEST_F(MemoryViewTest, RedoLogGroupsAddedSwitchedAndDropped)
{
    auto logs = [&] {
        return query(*d_, "SELECT group# || ' ' || sequence# || ' ' || members || ' ' || status || ' ' || bytes "
                          "FROM v$log ORDER BY group#");
    };
    EXPECT_EQ(logs(), (Rows{{"1 1 1 INACTIVE 52428800"}, {"2 2 1 INACTIVE 52428800"}, {"3 3 1 CURRENT 52428800"}}));
    exec(*d_, "ALTER DATABASE ADD LOGFILE GROUP 4 ('/u02/redo04a.log', '/u02/redo04b.log') SIZE 10M");
    exec(*d_, "ALTER DATABASE ADD LOGFILE MEMBER '/u02/redo01b.log' TO GROUP 1");
    EXPECT_EQ(query(*d_, "SELECT nvl(status, '-') FROM v$logfile WHERE member = '/u02/redo01b.log'"),
              (Rows{{"INVALID"}}));
    EXPECT_EQ(logs()[3], (std::vector<std::string>{"4 0 2 UNUSED 10485760"}));

    exec(*d_, "ALTER SYSTEM SWITCH LOGFILE");
    EXPECT_EQ(logs(), (Rows{{"1 1 2 INACTIVE 52428800"},
                            {"2 2 1 INACTIVE 52428800"},
                            {"3 3 1 ACTIVE 52428800"},
                            {"4 4 2 CURRENT 10485760"}}));
    std::string message;
    EXPECT_EQ(errorOf(*d_, "ALTER DATABASE DROP LOGFILE GROUP 4", &message), 1623);
    EXPECT_EQ(message.rfind("ORA-01623: log 4 is current log for instance ", 0), 0u) << message;
    EXPECT_NE(message.find(" (thread 1) - cannot drop"), std::string::npos) << message;
    EXPECT_EQ(errorOf(*d_, "ALTER DATABASE DROP LOGFILE GROUP 3"), 1624);
    EXPECT_EQ(errorOf(*d_, "ALTER DATABASE DROP LOGFILE MEMBER '/u02/redo04a.log'"), 1609);
    EXPECT_EQ(errorOf(*d_, "ALTER DATABASE DROP LOGFILE MEMBER '/u01/oradata/redo02.log'"), 361);
    EXPECT_EQ(errorOf(*d_, "ALTER DATABASE DROP LOGFILE MEMBER '/nowhere.log'"), 1516);
    exec(*d_, "ALTER DATABASE DROP LOGFILE MEMBER '/u02/redo01b.log'");
    exec(*d_, "ALTER DATABASE DROP LOGFILE GROUP 2");
    exec(*d_, "ALTER SYSTEM CHECKPOINT");
    exec(*d_, "ALTER DATABASE DROP LOGFILE GROUP 3");
    EXPECT_EQ(errorOf(*d_, "ALTER DATABASE DROP LOGFILE GROUP 1"), 1567);
    EXPECT_EQ(logs(), (Rows{{"1 1 1 INACTIVE 52428800"}, {"4 4 2 CURRENT 10485760"}}));
}

struct LogCase {
    const char *name;
    const char *statement;
    int error;
};

void PrintTo(const LogCase &c, std::ostream *os)
{
    *os << c.name;
}

class AddLogfileTest : public SimTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(AddLogfileTest, RefusedAsOracleRefuses)
{
    auto d = dba();
    std::string message;
    EXPECT_EQ(errorOf(*d, GetParam().statement, &message), GetParam().error) << message;
    if (GetParam().error) {
        EXPECT_EQ(query(*d, "SELECT count(*) FROM v$logfile"), (Rows{{"3"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddLogfileTest,
    ::testing::Values(LogCase{"GroupTaken", "ALTER DATABASE ADD LOGFILE GROUP 2 '/u02/x.log' SIZE 10M", 1184},
                      LogCase{"GroupBeyondMaxLogFiles", "ALTER DATABASE ADD LOGFILE GROUP 17 '/u02/x.log' SIZE 10M", 1185},
                      LogCase{"FileInUse", "ALTER DATABASE ADD LOGFILE '/u01/oradata/redo01.log' SIZE 10M REUSE", 1577},
                      LogCase{"NoSize", "ALTER DATABASE ADD LOGFILE '/u02/x.log'", 301},
                      LogCase{"TooSmall", "ALTER DATABASE ADD LOGFILE '/u02/x.log' SIZE 100K", 336},
                      LogCase{"MemberOfMissingGroup", "ALTER DATABASE ADD LOGFILE MEMBER '/u02/x.log' TO GROUP 9", 359},
                      LogCase{"DropMissingGroup", "ALTER DATABASE DROP LOGFILE GROUP 9", 359},
                      LogCase{"NextFreeGroupWithThread",
                              "ALTER DATABASE ADD LOGFILE THREAD 1 '/u02/o''brien.log' SIZE 4M REUSE", 0}),
    [](const ::testing::TestParamInfo<LogCase> &i) { return std::string(i.param.name); });

TEST_F(MemoryViewTest, RedoLogsNeedAlterDatabase)
{
    EXPECT_EQ(errorOf(*s_, "ALTER SYSTEM SWITCH LOGFILE"), 1031);
    EXPECT_EQ(errorOf(*s_, "ALTER DATABASE ADD LOGFILE '/u02/x.log' SIZE 10M"), 1031);
    EXPECT_EQ(query(*d_, "SELECT member FROM v$logfile WHERE group# = 3"), (Rows{{"/u01/oradata/redo03.log"}}));
}

TEST_F(MemoryViewTest, AdviceRowsMarkTheCurrentSize)
{
    EXPECT_EQ(one("SELECT count(*) FROM v$shared_pool_advice WHERE shared_pool_size_factor = 1 AND "
                  "shared_pool_size_for_estimate = 80 AND estd_lc_time_saved_factor = 1"),
              "1");
    EXPECT_EQ(one("SELECT count(*) FROM v$pga_target_advice WHERE pga_target_factor = 1 AND "
                  "pga_target_for_estimate = 104857600"),
              "1");
    exec(*d_, "ALTER SYSTEM SET db_cache_advice = OFF");
    EXPECT_EQ(one("SELECT count(*) || ' ' || count(estd_physical_reads) || ' ' || min(advice_status) "
                  "FROM v$db_cache_advice"),
              "20 0 OFF");
}

} // namespace
