// Storage and administration DDL (profiles, tablespaces and files, rollback
// segments, clusters, materialized views and logs, libraries): each
// statement with the dictionary rows it must produce or the error it must
// raise, the system privileges each needs, and the releases that have them.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace
{

// One row of the parameterized table: DDL run as BOSS, the ORA code it must give, and an optional
// dictionary query with the rows it must return. ProfileHasEveryResource shows how much one
// statement can write: a profile that names one limit yields 16 rows in dba_profiles. Its limit of
// 1/24 reads ".0416", which is cut off rather than rounded from 0.041666.
struct StorageCase {
    // Also serves as the gtest test name, through the generator given to INSTANTIATE_TEST_SUITE_P,
    // and as the printed value in PrintTo. It must therefore be unique in the table and use only
    // letters, digits and underscores.
    const char *name;
    // Run in the listed order on the same session that then runs the statement, so later entries
    // may rely on earlier ones. Objects land in BOSS's schema unless a name is qualified, as in
    // CREATE TABLE ann.t. Empty setups lean only on what the database already holds: the USERS,
    // TEMP and SYSTEM tablespaces and the DEFAULT profile.
    std::vector<const char *> setup; // run as the DBA user BOSS, each must succeed
    // Cases that test only what setup leaves behind put SELECT 1 FROM dual here, as
    // NewFileIsOneFreeExtent and HashClusterSegmentHoldsItsKeys do. The statement then changes
    // nothing, and the check runs against the setup's result alone.
    const char *statement;           // the statement under test, as BOSS
    // Compared with errorOf's result. For a nonzero code the check may still run, to show the
    // refusal left state untouched. DropAssignedProfile expects 2382 with ANN still on CLERK.
    // ResizeBelowUsed expects 3297 with the file still at 10485760 bytes, because a 2M segment
    // cannot fit in 1M.
    int error;                       // its ORA code (0: succeeds)
    // nullptr skips the query. Values come back as text, so numbers are compared in their printed
    // form. In UserDefaultTablespaceAndQuota the 64K quota reads 65536 bytes and 8 blocks of 8192,
    // and QUOTA UNLIMITED reads -1 in all three columns.
    const char *check;               // a query as BOSS after it
    // Checks that return several rows sort with ORDER BY so the expected order is fixed. Cluster
    // numbers: HASHKEYS 100 is stored as 101. SIZE 8192 HASHKEYS 200 gives a 1728512-byte segment,
    // which is 211 blocks of 8192, and 211 is the first prime above 200. MviewBuildDeferred shows
    // that a null reads "<null>", and IndexCluster shows CACHE as "    Y", padded to five
    // characters.
    Rows expected;
};

// A failing case names itself by its name.
void PrintTo(const StorageCase &c, std::ostream *os)
{
    *os << c.name;
}

// Runs every row of kDictStorageCases as its own test. BOSS gets DBA here, so the cases exercise
// the effects of the DDL rather than its privilege checks. Those checks are covered by
// StoragePrivilegeTest, which uses the non-DBA scott.
class StorageDdlTest : public SimTest, public ::testing::WithParamInterface<StorageCase>
{
protected:
    void SetUp() override
    {
        // The base fixture's setup runs before any statement is sent to inst_.
        SimTest::SetUp();
        // Created as SYS with the password the test body logs on with. The name is stored in
        // uppercase, which is why checks compare owners with 'BOSS'.
        inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
        // Together, CONNECT and DBA let BOSS log on and run every case's DDL, including statements
        // on other users' schemas such as CREATE TABLE ann.t and CREATE USER.
        inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    }
};

// Logs on, runs the setup, checks the statement's ORA code and then, when one is given, the check
// query. EXPECT is used rather than ASSERT, so a wrong code and a wrong check result are both
// reported in one run.
TEST_P(StorageDdlTest, StatementShowsInTheDictionary)
{
    const StorageCase &c = GetParam();
    // A new session per case, as BOSS. Setup, statement and check all share it, so the check sees
    // setup work that was never committed, such as the INSERT in DropIncludingContents.
    auto b = vnsim::Session::logon(inst_, "boss", "pw");
    // Order matters within a setup: kTs must have made APP before any CREATE TABLE ... TABLESPACE
    // app that follows it.
    for (const char *sql : c.setup)
        exec(*b, sql);
    // Filled by errorOf with the error text, so a failed expectation shows why the statement
    // failed and not only its code.
    std::string message;
    // 0 means success. A case that expects success but fails prints the statement next to the ORA
    // message, and an unexpected success prints it with an empty message.
    EXPECT_EQ(errorOf(*b, c.statement, &message), c.error) << c.statement << ": " << message;
    // The check runs whether or not the statement failed. This lets error cases such as
    // UserWithMissingProfile and FileAlreadyInDatabase prove that nothing was created.
    if (c.check) {
        // The whole result is compared, so an extra or a missing row fails as surely as a wrong
        // value. The check text is streamed to show which query did not match.
        EXPECT_EQ(query(*b, c.check), c.expected) << c.check;
    }
}

// Shared setup: a 10M tablespace APP in /d/app01.dbf, a file that later cases name directly. 10M
// is 10485760 bytes, or 1280 blocks of 8192. NewFileIsOneFreeExtent expects a single free extent
// of 10420224, which is 65536 less. SegmentTakesFreeSpace adds that 65536 back, so free bytes plus
// segment bytes equal the file size. AddDatafile adds 1M, for 11534336.
const char *kTs = "CREATE TABLESPACE app DATAFILE '/d/app01.dbf' SIZE 10M";
// The primary key matters. A materialized view log with no WITH clause needs one, and
// MviewLogNeedsPrimaryKey expects 12014 on a table without a key. MviewLogTable expects 7 columns
// in MLOG$_EMP. MviewLogNameShortened shows a log name built from MLOG$_ plus the first 20
// characters of the table name, 26 characters in all.
const char *kDictStorageEmp = "CREATE TABLE emp (empno NUMBER PRIMARY KEY, deptno NUMBER, sal NUMBER)";

// Cases are grouped by object kind. The rollback numbers show sizes rounded up to whole 8192-byte
// blocks. INITIAL 100K (102400) is 12.5 blocks and reads 106496, which is 13 blocks. MINEXTENTS 2
// makes the segment 212992, twice that. OPTIMAL 500K reads 516096, or 63 blocks, while NEXT 200K
// is exactly 25 blocks and stays 204800. Likewise, NEXT 1M in TablespaceWithFiles reads 128
// blocks, and MAXSIZE 20M with NEXT 512K in ResizeAndAutoextend reads 2560 and 64.
const StorageCase kDictStorageCases[] = {
    // ---- profiles
    {"ProfileUnsetResourcesAreDefault",
     {},
     "CREATE PROFILE clerk LIMIT SESSIONS_PER_USER 2 IDLE_TIME UNLIMITED PRIVATE_SGA 64K",
     0,
     "SELECT resource_name, resource_type, limit FROM dba_profiles WHERE profile = 'CLERK' AND "
     "resource_name IN ('SESSIONS_PER_USER', 'IDLE_TIME', 'PRIVATE_SGA', 'CPU_PER_CALL', "
     "'FAILED_LOGIN_ATTEMPTS') ORDER BY 1",
     {{"CPU_PER_CALL", "KERNEL", "DEFAULT"},
      {"FAILED_LOGIN_ATTEMPTS", "PASSWORD", "DEFAULT"},
      {"IDLE_TIME", "KERNEL", "UNLIMITED"},
      {"PRIVATE_SGA", "KERNEL", "65536"},
      {"SESSIONS_PER_USER", "KERNEL", "2"}}},
    {"ProfileHasEveryResource",
     {},
     "CREATE PROFILE clerk LIMIT PASSWORD_LIFE_TIME 1/24",
     0,
     "SELECT count(*), max(CASE resource_name WHEN 'PASSWORD_LIFE_TIME' THEN limit END) FROM "
     "dba_profiles WHERE profile = 'CLERK'",
     {{"16", ".0416"}}},
    {"ProfileTwice",
     {"CREATE PROFILE clerk LIMIT IDLE_TIME 5"},
     "CREATE PROFILE clerk LIMIT IDLE_TIME 6",
     2379,
     nullptr,
     {}},
    {"ProfileUnknownResource", {}, "CREATE PROFILE clerk LIMIT NAP_TIME 5", 2376, nullptr, {}},
    {"ProfileResourceTwice",
     {},
     "CREATE PROFILE clerk LIMIT IDLE_TIME 5 IDLE_TIME 6",
     2376,
     nullptr,
     {}},
    {"ProfileZeroLimit", {}, "CREATE PROFILE clerk LIMIT SESSIONS_PER_USER 0", 2377, nullptr, {}},
    {"AlterProfileChangesOneLimit",
     {"CREATE PROFILE clerk LIMIT IDLE_TIME 5 CONNECT_TIME 60"},
     "ALTER PROFILE clerk LIMIT IDLE_TIME DEFAULT",
     0,
     "SELECT resource_name, limit FROM dba_profiles WHERE profile = 'CLERK' AND resource_name IN "
     "('IDLE_TIME', 'CONNECT_TIME') ORDER BY 1",
     {{"CONNECT_TIME", "60"}, {"IDLE_TIME", "DEFAULT"}}},
    {"AlterDefaultProfile",
     {},
     "ALTER PROFILE default LIMIT FAILED_LOGIN_ATTEMPTS 3",
     0,
     "SELECT limit FROM dba_profiles WHERE profile = 'DEFAULT' AND resource_name = "
     "'FAILED_LOGIN_ATTEMPTS'",
     {{"3"}}},
    {"DefaultProfileCannotBeDefault",
     {},
     "ALTER PROFILE default LIMIT IDLE_TIME DEFAULT",
     2377,
     nullptr,
     {}},
    {"AlterMissingProfile", {}, "ALTER PROFILE nothere LIMIT IDLE_TIME 5", 2380, nullptr, {}},
    {"UserGetsProfile",
     {"CREATE PROFILE clerk LIMIT IDLE_TIME 5"},
     "CREATE USER ann IDENTIFIED BY pw PROFILE clerk",
     0,
     "SELECT profile FROM dba_users WHERE username = 'ANN'",
     {{"CLERK"}}},
    {"UserWithMissingProfile",
     {},
     "CREATE USER ann IDENTIFIED BY pw PROFILE nothere",
     2380,
     "SELECT count(*) FROM dba_users WHERE username = 'ANN'",
     {{"0"}}},
    {"AlterUserProfile",
     {"CREATE PROFILE clerk LIMIT IDLE_TIME 5", "CREATE USER ann IDENTIFIED BY pw"},
     "ALTER USER ann PROFILE clerk",
     0,
     "SELECT profile FROM dba_users WHERE username = 'ANN'",
     {{"CLERK"}}},
    {"DropAssignedProfile",
     {"CREATE PROFILE clerk LIMIT IDLE_TIME 5", "CREATE USER ann IDENTIFIED BY pw PROFILE clerk"},
     "DROP PROFILE clerk",
     2382,
     "SELECT profile FROM dba_users WHERE username = 'ANN'",
     {{"CLERK"}}},
    {"DropProfileCascade",
     {"CREATE PROFILE clerk LIMIT IDLE_TIME 5", "CREATE USER ann IDENTIFIED BY pw PROFILE clerk"},
     "DROP PROFILE clerk CASCADE",
     0,
     "SELECT (SELECT profile FROM dba_users WHERE username = 'ANN'), (SELECT count(*) FROM "
     "dba_profiles WHERE profile = 'CLERK') FROM dual",
     {{"DEFAULT", "0"}}},
    {"DropDefaultProfile", {}, "DROP PROFILE default", 2381, nullptr, {}},
    {"DropMissingProfile", {}, "DROP PROFILE nothere", 2380, nullptr, {}},

    // ---- tablespaces and files
    {"TablespaceWithFiles",
     {},
     "CREATE TABLESPACE app DATAFILE '/d/app01.dbf' SIZE 10M REUSE, '/d/app02.dbf' SIZE 2M "
     "AUTOEXTEND ON NEXT 1M MAXSIZE UNLIMITED EXTENT MANAGEMENT LOCAL UNIFORM SIZE 128K SEGMENT "
     "SPACE MANAGEMENT AUTO NOLOGGING",
     0,
     "SELECT t.status, t.contents, t.logging, t.extent_management, t.allocation_type, "
     "t.initial_extent, t.segment_space_management, f.file_name, f.bytes, f.blocks, "
     "f.autoextensible, f.maxblocks, f.increment_by FROM dba_tablespaces t, dba_data_files f WHERE "
     "f.tablespace_name = t.tablespace_name AND t.tablespace_name = 'APP' ORDER BY f.file_name",
     {{"ONLINE", "PERMANENT", "NOLOGGING", "LOCAL", "UNIFORM", "131072", "AUTO", "/d/app01.dbf",
       "10485760", "1280", "NO", "0", "0"},
      {"ONLINE", "PERMANENT", "NOLOGGING", "LOCAL", "UNIFORM", "131072", "AUTO", "/d/app02.dbf",
       "2097152", "256", "YES", "4194302", "128"}}},
    {"DictionaryManagedDefaultStorage",
     {},
     "CREATE TABLESPACE old DATAFILE '/d/old.dbf' SIZE 1M EXTENT MANAGEMENT DICTIONARY DEFAULT "
     "STORAGE (INITIAL 40K NEXT 80K PCTINCREASE 0) MINIMUM EXTENT 40K",
     0,
     "SELECT extent_management, allocation_type, initial_extent, next_extent, pct_increase, "
     "min_extlen, segment_space_management FROM dba_tablespaces WHERE tablespace_name = 'OLD'",
     {{"DICTIONARY", "USER", "40960", "81920", "0", "40960", "MANUAL"}}},
    {"NewFileIsOneFreeExtent",
     {kTs},
     "SELECT 1 FROM dual",
     0,
     "SELECT count(*), sum(bytes) FROM dba_free_space WHERE tablespace_name = 'APP'",
     {{"1", "10420224"}}},
    {"SegmentTakesFreeSpace",
     {kTs},
     "CREATE TABLE t (a NUMBER) TABLESPACE app STORAGE (INITIAL 1M)",
     0,
     "SELECT (SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'APP') + (SELECT "
     "sum(bytes) FROM dba_segments WHERE tablespace_name = 'APP') + 65536, (SELECT sum(bytes) FROM "
     "dba_data_files WHERE tablespace_name = 'APP') FROM dual",
     {{"10485760", "10485760"}}},
    {"TablespaceTwice",
     {kTs},
     "CREATE TABLESPACE app DATAFILE '/d/other.dbf' SIZE 1M",
     1543,
     nullptr,
     {}},
    {"FileAlreadyInDatabase",
     {kTs},
     "CREATE TABLESPACE b DATAFILE '/d/app01.dbf' SIZE 1M",
     1537,
     "SELECT count(*) FROM dba_tablespaces WHERE tablespace_name = 'B'",
     {{"0"}}},
    {"FileWithoutSize", {}, "CREATE TABLESPACE b DATAFILE '/d/b.dbf' REUSE", 1119, nullptr, {}},
    {"TablespaceWithoutFile", {}, "CREATE TABLESPACE b", 2199, nullptr, {}},
    {"TemporaryTablespace",
     {},
     "CREATE TEMPORARY TABLESPACE tmp2 TEMPFILE '/d/tmp2.dbf' SIZE 5M",
     0,
     "SELECT t.contents, t.allocation_type, f.file_name, f.bytes FROM dba_tablespaces t, "
     "dba_temp_files f WHERE t.tablespace_name = 'TMP2' AND f.tablespace_name = 'TMP2'",
     {{"TEMPORARY", "UNIFORM", "/d/tmp2.dbf", "5242880"}}},
    {"UndoTablespace",
     {},
     "CREATE UNDO TABLESPACE undo2 DATAFILE '/d/undo2.dbf' SIZE 5M",
     0,
     "SELECT contents, extent_management FROM dba_tablespaces WHERE tablespace_name = 'UNDO2'",
     {{"UNDO", "LOCAL"}}},
    {"AddDatafile",
     {kTs},
     "ALTER TABLESPACE app ADD DATAFILE '/d/app02.dbf' SIZE 1M",
     0,
     "SELECT count(*), sum(bytes) FROM dba_data_files WHERE tablespace_name = 'APP'",
     {{"2", "11534336"}}},
    {"AddDatafileToTemporary",
     {"CREATE TEMPORARY TABLESPACE tmp2 TEMPFILE '/d/tmp2.dbf' SIZE 5M"},
     "ALTER TABLESPACE tmp2 ADD DATAFILE '/d/x.dbf' SIZE 1M",
     3217,
     nullptr,
     {}},
    {"ReadOnly",
     {kTs},
     "ALTER TABLESPACE app READ ONLY",
     0,
     "SELECT status FROM dba_tablespaces WHERE tablespace_name = 'APP'",
     {{"READ ONLY"}}},
    {"OfflineAndFiles",
     {kTs},
     "ALTER TABLESPACE app OFFLINE NORMAL",
     0,
     "SELECT t.status, f.status, ts.online$ FROM dba_tablespaces t, v$datafile f, sys.ts$ ts WHERE "
     "t.tablespace_name = 'APP' AND f.name = '/d/app01.dbf' AND ts.name = 'APP'",
     {{"OFFLINE", "OFFLINE", "2"}}},
    {"SystemStaysOnline", {}, "ALTER TABLESPACE system OFFLINE", 1541, nullptr, {}},
    {"ReadOnlyRefusesDml",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app", "INSERT INTO t VALUES (1)", "COMMIT",
      "ALTER TABLESPACE app READ ONLY"},
     "UPDATE t SET a = 2",
     372,
     "SELECT a FROM t",
     {{"1"}}},
    {"OfflineRefusesDml",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app", "ALTER TABLESPACE app OFFLINE"},
     "INSERT INTO t VALUES (1)",
     376,
     nullptr,
     {}},
    {"NoNewSegmentInReadOnly",
     {kTs, "ALTER TABLESPACE app READ ONLY"},
     "CREATE TABLE t (a NUMBER) TABLESPACE app",
     1647,
     "SELECT count(*) FROM user_tables WHERE table_name = 'T'",
     {{"0"}}},
    {"NoNewSegmentOffline",
     {kTs, "ALTER TABLESPACE app OFFLINE"},
     "CREATE CLUSTER c (k NUMBER) TABLESPACE app",
     1542,
     nullptr,
     {}},
    {"NoPermanentSegmentInTemporary",
     {},
     "CREATE TABLE t (a NUMBER) TABLESPACE temp",
     2195,
     nullptr,
     {}},
    {"ReadWriteAllowsDmlAgain",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app", "ALTER TABLESPACE app READ ONLY",
      "ALTER TABLESPACE app READ WRITE"},
     "INSERT INTO t VALUES (1)",
     0,
     "SELECT count(*) FROM t",
     {{"1"}}},
    {"RenameTablespace",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app"},
     "ALTER TABLESPACE app RENAME TO app2",
     0,
     "SELECT (SELECT tablespace_name FROM dba_data_files WHERE file_name = '/d/app01.dbf'), "
     "(SELECT tablespace_name FROM user_tables WHERE table_name = 'T') FROM dual",
     {{"APP2", "APP2"}}},
    {"AlterMissingTablespace", {}, "ALTER TABLESPACE nothere READ ONLY", 959, nullptr, {}},
    {"ResizeAndAutoextend",
     {kTs},
     "ALTER DATABASE DATAFILE '/d/app01.dbf' AUTOEXTEND ON NEXT 512K MAXSIZE 20M",
     0,
     "SELECT f.autoextensible, f.maxbytes, f.increment_by, x.maxextend, x.inc FROM dba_data_files "
     "f, sys.filext$ x WHERE x.file# = f.file_id AND f.file_name = '/d/app01.dbf'",
     {{"YES", "20971520", "64", "2560", "64"}}},
    {"ResizeGrows",
     {kTs},
     "ALTER DATABASE DATAFILE '/d/app01.dbf' RESIZE 20M",
     0,
     "SELECT bytes FROM dba_data_files WHERE file_name = '/d/app01.dbf'",
     {{"20971520"}}},
    {"ResizeBelowUsed",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app STORAGE (INITIAL 2M)"},
     "ALTER DATABASE DATAFILE '/d/app01.dbf' RESIZE 1M",
     3297,
     "SELECT bytes FROM dba_data_files WHERE file_name = '/d/app01.dbf'",
     {{"10485760"}}},
    {"ResizeMissingFile",
     {},
     "ALTER DATABASE DATAFILE '/d/nothere.dbf' RESIZE 1M",
     1516,
     nullptr,
     {}},
    {"AutoextendOffLeavesFilext",
     {kTs, "ALTER DATABASE DATAFILE '/d/app01.dbf' AUTOEXTEND ON"},
     "ALTER DATABASE DATAFILE '/d/app01.dbf' AUTOEXTEND OFF",
     0,
     "SELECT count(*) FROM sys.filext$ x, dba_data_files f WHERE x.file# = f.file_id AND "
     "f.file_name = '/d/app01.dbf'",
     {{"0"}}},
    {"FileOfflineDrop",
     {kTs},
     "ALTER DATABASE DATAFILE '/d/app01.dbf' OFFLINE DROP",
     0,
     "SELECT status FROM v$datafile WHERE name = '/d/app01.dbf'",
     {{"RECOVER"}}},
    {"DropNonEmptyTablespace",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app"},
     "DROP TABLESPACE app",
     1549,
     "SELECT count(*) FROM dba_tablespaces WHERE tablespace_name = 'APP'",
     {{"1"}}},
    {"DropIncludingContents",
     {kTs, "CREATE TABLE t (a NUMBER) TABLESPACE app", "INSERT INTO t VALUES (1)"},
     "DROP TABLESPACE app INCLUDING CONTENTS AND DATAFILES",
     0,
     "SELECT (SELECT count(*) FROM user_tables WHERE table_name = 'T'), (SELECT count(*) FROM "
     "dba_data_files WHERE tablespace_name = 'APP'), (SELECT count(*) FROM sys.ts$ WHERE name = "
     "'APP') FROM dual",
     {{"0", "0", "0"}}},
    {"DropReferencedNeedsCascadeConstraints",
     {kTs, "CREATE TABLE p (k NUMBER PRIMARY KEY) TABLESPACE app",
      "CREATE TABLE c (k NUMBER REFERENCES p) TABLESPACE users"},
     "DROP TABLESPACE app INCLUDING CONTENTS",
     2449,
     nullptr,
     {}},
    {"DropWithCascadeConstraints",
     {kTs, "CREATE TABLE p (k NUMBER PRIMARY KEY) TABLESPACE app",
      "CREATE TABLE c (k NUMBER REFERENCES p) TABLESPACE users"},
     "DROP TABLESPACE app INCLUDING CONTENTS CASCADE CONSTRAINTS",
     0,
     "SELECT (SELECT count(*) FROM user_constraints WHERE table_name = 'C' AND constraint_type = "
     "'R'), (SELECT count(*) FROM user_tables) FROM dual",
     {{"0", "1"}}},
    {"DropSystemTablespace", {}, "DROP TABLESPACE system INCLUDING CONTENTS", 1550, nullptr, {}},
    {"DropDefaultTemporaryTablespace", {}, "DROP TABLESPACE temp", 12906, nullptr, {}},
    {"DropDefaultPermanentTablespace", {}, "DROP TABLESPACE users", 12919, nullptr, {}},
    {"DropMissingTablespace", {}, "DROP TABLESPACE nothere", 959, nullptr, {}},
    {"UserDefaultTablespaceAndQuota",
     {kTs},
     "CREATE USER ann IDENTIFIED BY pw DEFAULT TABLESPACE app TEMPORARY TABLESPACE temp QUOTA 64K "
     "ON app QUOTA UNLIMITED ON users",
     0,
     "SELECT u.default_tablespace, q.tablespace_name, q.max_bytes, q.max_blocks, t.maxblocks FROM "
     "dba_users u, dba_ts_quotas q, sys.tsq$ t, sys.ts$ s WHERE u.username = 'ANN' AND q.username "
     "= 'ANN' AND t.user# = u.user_id AND t.ts# = s.ts# AND s.name = q.tablespace_name ORDER BY 2",
     {{"APP", "APP", "65536", "8", "8"}, {"APP", "USERS", "-1", "-1", "-1"}}},
    {"UserDefaultTablespaceMustExist",
     {},
     "CREATE USER ann IDENTIFIED BY pw DEFAULT TABLESPACE nothere",
     959,
     "SELECT count(*) FROM dba_users WHERE username = 'ANN'",
     {{"0"}}},
    {"DefaultTablespaceNotTemporary",
     {},
     "CREATE USER ann IDENTIFIED BY pw DEFAULT TABLESPACE temp",
     12910,
     nullptr,
     {}},
    {"TemporaryTablespaceNotPermanent",
     {},
     "CREATE USER ann IDENTIFIED BY pw TEMPORARY TABLESPACE users",
     12911,
     nullptr,
     {}},
    {"QuotaZeroRemovesIt",
     {"CREATE USER ann IDENTIFIED BY pw QUOTA 1M ON users"},
     "ALTER USER ann QUOTA 0 ON users",
     0,
     "SELECT count(*) FROM dba_ts_quotas WHERE username = 'ANN'",
     {{"0"}}},
    {"NewSegmentInOwnersDefaultTablespace",
     {kTs, "CREATE USER ann IDENTIFIED BY pw DEFAULT TABLESPACE app QUOTA 1M ON app", "GRANT CONNECT TO ann"},
     "CREATE TABLE ann.t (a NUMBER)",
     0,
     "SELECT tablespace_name, segment_type FROM dba_segments WHERE owner = 'ANN'",
     {{"APP", "TABLE"}}},
    // Each owner's segments take that owner's default, the key's index too;
    // an owner without one stays in USERS and a TABLESPACE clause holds.
    {"SegmentsTakeTheirOwnersDefault",
     {kTs, "CREATE USER ann IDENTIFIED BY pw DEFAULT TABLESPACE app QUOTA 1M ON app QUOTA 1M ON users",
      "CREATE USER bob IDENTIFIED BY pw QUOTA 1M ON users",
      "GRANT CONNECT TO ann", "CREATE TABLE bob.u (a NUMBER PRIMARY KEY)", "CREATE TABLE ann.s (a NUMBER) TABLESPACE users"},
     "CREATE TABLE ann.t (a NUMBER PRIMARY KEY)",
     0,
     "SELECT owner, segment_type, tablespace_name FROM dba_segments WHERE owner IN ('ANN', 'BOB') ORDER BY 1, 2, 3",
     {{"ANN", "INDEX", "APP"}, {"ANN", "TABLE", "APP"}, {"ANN", "TABLE", "USERS"}, {"BOB", "INDEX", "USERS"},
      {"BOB", "TABLE", "USERS"}}},
    {"TableInMissingTablespace",
     {},
     "CREATE TABLE t (a NUMBER) TABLESPACE nothere",
     959,
     "SELECT count(*) FROM user_tables WHERE table_name = 'T'",
     {{"0"}}},

    // ---- rollback segments
    {"RollbackSegmentStartsOffline",
     {kTs},
     "CREATE PUBLIC ROLLBACK SEGMENT rbs9 TABLESPACE app STORAGE (INITIAL 100K NEXT 100K "
     "MINEXTENTS 2)",
     0,
     "SELECT r.owner, r.tablespace_name, r.status, r.initial_extent, s.segment_type, s.bytes, "
     "s.owner FROM dba_rollback_segs r, dba_segments s WHERE r.segment_name = 'RBS9' AND "
     "s.segment_name = 'RBS9'",
     {{"PUBLIC", "APP", "OFFLINE", "106496", "ROLLBACK", "212992", "SYS"}}},
    {"RollbackSegmentOnlineInRollstat",
     {kTs, "CREATE ROLLBACK SEGMENT rbs9 TABLESPACE app"},
     "ALTER ROLLBACK SEGMENT rbs9 ONLINE",
     0,
     "SELECT r.status, count(v.usn) FROM dba_rollback_segs r, v$rollstat v WHERE v.usn = "
     "r.segment_id AND r.segment_name = 'RBS9' GROUP BY r.status",
     {{"ONLINE", "1"}}},
    {"RollbackSegmentNeedsTwoExtents",
     {},
     "CREATE ROLLBACK SEGMENT rbs9 STORAGE (MINEXTENTS 1)",
     2220,
     nullptr,
     {}},
    {"RollbackSegmentNotInTemporary",
     {},
     "CREATE ROLLBACK SEGMENT rbs9 TABLESPACE temp",
     2195,
     nullptr,
     {}},
    {"RollbackSegmentTwice",
     {"CREATE ROLLBACK SEGMENT rbs9"},
     "CREATE ROLLBACK SEGMENT rbs9",
     1535,
     nullptr,
     {}},
    {"DropOnlineRollbackSegment",
     {"CREATE ROLLBACK SEGMENT rbs9", "ALTER ROLLBACK SEGMENT rbs9 ONLINE"},
     "DROP ROLLBACK SEGMENT rbs9",
     1545,
     nullptr,
     {}},
    {"DropOfflineRollbackSegment",
     {"CREATE ROLLBACK SEGMENT rbs9"},
     "DROP ROLLBACK SEGMENT rbs9",
     0,
     "SELECT count(*) FROM dba_rollback_segs WHERE segment_name = 'RBS9'",
     {{"0"}}},
    {"AlterMissingRollbackSegment", {}, "ALTER ROLLBACK SEGMENT nothere ONLINE", 1534, nullptr, {}},
    {"RollbackSegmentOptimalInRollstat",
     {kTs, "CREATE ROLLBACK SEGMENT rbs9 TABLESPACE app STORAGE (INITIAL 100K NEXT 100K OPTIMAL 1M)"},
     "ALTER ROLLBACK SEGMENT rbs9 ONLINE",
     0,
     "SELECT v.optsize, v.shrinks FROM v$rollstat v, dba_rollback_segs r WHERE v.usn = "
     "r.segment_id AND r.segment_name = 'RBS9'",
     {{"1048576", "0"}}},
    {"RollbackSegmentStorageAltered",
     {kTs, "CREATE ROLLBACK SEGMENT rbs9 TABLESPACE app STORAGE (INITIAL 100K NEXT 100K OPTIMAL 1M)",
      "ALTER ROLLBACK SEGMENT rbs9 ONLINE"},
     "ALTER ROLLBACK SEGMENT rbs9 STORAGE( NEXT 200K MAXEXTENTS 100 OPTIMAL 500K)",
     0,
     "SELECT r.initial_extent, r.next_extent, r.max_extents, v.optsize FROM dba_rollback_segs r, "
     "v$rollstat v WHERE r.segment_name = 'RBS9' AND r.segment_id = v.usn",
     {{"106496", "204800", "100", "516096"}}},
    {"RollbackSegmentOptimalCleared",
     {"CREATE ROLLBACK SEGMENT rbs9 STORAGE (OPTIMAL 1M)", "ALTER ROLLBACK SEGMENT rbs9 ONLINE"},
     "ALTER ROLLBACK SEGMENT rbs9 STORAGE(MAXEXTENTS 50 OPTIMAL NULL)",
     0,
     "SELECT nvl(v.optsize, 0), r.max_extents FROM dba_rollback_segs r, v$rollstat v WHERE "
     "r.segment_name = 'RBS9' AND r.segment_id = v.usn",
     {{"0", "50"}}},
    {"RollbackSegmentInitialIsFixed",
     {"CREATE ROLLBACK SEGMENT rbs9"},
     "ALTER ROLLBACK SEGMENT rbs9 STORAGE(INITIAL 1M NEXT 1M)",
     2203,
     "SELECT next_extent FROM dba_rollback_segs WHERE segment_name = 'RBS9'",
     {{"65536"}}},
    {"RollbackSegmentWithoutPctIncrease",
     {},
     "CREATE ROLLBACK SEGMENT rbs9 STORAGE (PCTINCREASE 10)",
     2192,
     "SELECT count(*) FROM dba_rollback_segs WHERE segment_name = 'RBS9'",
     {{"0"}}},
    {"RollbackSegmentNotInUndo",
     {"CREATE UNDO TABLESPACE undo9 DATAFILE '/d/undo9.dbf' SIZE 10M"},
     "CREATE ROLLBACK SEGMENT rbs9 TABLESPACE undo9",
     30022,
     nullptr,
     {}},
    {"ShrinkCountedInRollstat",
     {"CREATE ROLLBACK SEGMENT rbs9", "ALTER ROLLBACK SEGMENT rbs9 ONLINE"},
     "ALTER ROLLBACK SEGMENT rbs9 SHRINK TO 100K",
     0,
     "SELECT v.shrinks FROM v$rollstat v, dba_rollback_segs r WHERE v.usn = r.segment_id AND "
     "r.segment_name = 'RBS9'",
     {{"1"}}},
    {"ShrinkOfflineSegment",
     {"CREATE ROLLBACK SEGMENT rbs9"},
     "ALTER ROLLBACK SEGMENT rbs9 SHRINK",
     1598,
     nullptr,
     {}},
    {"OfflineSegmentLeavesRollstat",
     {"CREATE ROLLBACK SEGMENT rbs9", "ALTER ROLLBACK SEGMENT rbs9 ONLINE"},
     "ALTER ROLLBACK SEGMENT rbs9 OFFLINE",
     0,
     "SELECT r.status, count(v.usn) FROM dba_rollback_segs r, v$rollstat v WHERE r.segment_name = "
     "'RBS9' AND r.segment_id = v.usn(+) GROUP BY r.status",
     {{"OFFLINE", "0"}}},
    {"TransactionOnOfflineSegment",
     {"CREATE ROLLBACK SEGMENT rbs9"},
     "SET TRANSACTION USE ROLLBACK SEGMENT rbs9",
     1598,
     nullptr,
     {}},
    {"TransactionOnOnlineSegment",
     {"CREATE ROLLBACK SEGMENT rbs9", "ALTER ROLLBACK SEGMENT rbs9 ONLINE"},
     "SET TRANSACTION USE ROLLBACK SEGMENT rbs9",
     0,
     nullptr,
     {}},
    {"TransactionOnMissingSegment",
     {},
     "SET TRANSACTION USE ROLLBACK SEGMENT nothere",
     1534,
     nullptr,
     {}},
    {"RollbackSegmentMakesTablespaceNonEmpty",
     {kTs, "CREATE ROLLBACK SEGMENT rbs9 TABLESPACE app"},
     "DROP TABLESPACE app",
     1549,
     nullptr,
     {}},

    // ---- clusters
    {"IndexCluster",
     {},
     "CREATE CLUSTER emp_dept (deptno NUMBER(2)) SIZE 600 TABLESPACE users STORAGE (INITIAL 200K) "
     "CACHE",
     0,
     "SELECT cluster_name, cluster_type, key_size, hashkeys, cache, initial_extent FROM "
     "user_clusters",
     {{"EMP_DEPT", "INDEX", "600", "0", "    Y", "204800"}}},
    {"HashClusterKeysRoundToPrime",
     {},
     "CREATE CLUSTER acct (id NUMBER) SIZE 512 HASHKEYS 100 HASH IS MOD(id, 100)",
     0,
     "SELECT c.cluster_type, c.hashkeys, c.function, h.hash_expression FROM user_clusters c, "
     "all_cluster_hash_expressions h WHERE h.cluster_name = c.cluster_name",
     {{"HASH", "101", "HASH EXPRESSION", "MOD(id, 100)"}}},
    {"HashClusterSegmentHoldsItsKeys",
     {"CREATE CLUSTER acct (id NUMBER) SIZE 8192 HASHKEYS 200"},
     "SELECT 1 FROM dual",
     0,
     "SELECT segment_type, bytes FROM user_segments WHERE segment_name = 'ACCT'",
     {{"CLUSTER", "1728512"}}},
    {"ClusterTwice",
     {"CREATE CLUSTER c (k NUMBER)"},
     "CREATE CLUSTER c (k NUMBER)",
     955,
     nullptr,
     {}},
    {"HashIsWithoutHashkeys", {}, "CREATE CLUSTER c (k NUMBER) HASH IS k", 1772, nullptr, {}},
    {"HashIsOnAnotherColumn",
     {},
     "CREATE CLUSTER c (k NUMBER) HASHKEYS 10 HASH IS MOD(j, 10)",
     2467,
     nullptr,
     {}},
    {"HashAndIndex", {}, "CREATE CLUSTER c (k NUMBER) INDEX HASHKEYS 10", 2464, nullptr, {}},
    {"IndexOnHashCluster",
     {"CREATE CLUSTER c (k NUMBER) HASHKEYS 10"},
     "CREATE INDEX c_ix ON CLUSTER c",
     2464,
     nullptr,
     {}},
    {"ClusterKeyPrecisionMismatch",
     {"CREATE CLUSTER c (k NUMBER(4))"},
     "CREATE TABLE t (k NUMBER) CLUSTER c (k)",
     1753,
     nullptr,
     {}},
    {"TableInCluster",
     {"CREATE CLUSTER emp_dept (deptno NUMBER(2))", "CREATE INDEX emp_dept_ix ON CLUSTER emp_dept"},
     "CREATE TABLE dept (deptno NUMBER(2) PRIMARY KEY, dname VARCHAR2(14)) CLUSTER emp_dept "
     "(deptno)",
     0,
     "SELECT t.cluster_name, k.clu_column_name, k.tab_column_name, (SELECT count(*) FROM "
     "user_segments WHERE segment_name = 'DEPT') FROM user_tables t, user_clu_columns k WHERE "
     "t.table_name = 'DEPT' AND k.table_name = 'DEPT'",
     {{"EMP_DEPT", "DEPTNO", "DEPTNO", "0"}}},
    {"ClusterIndexInIndexViews",
     {"CREATE CLUSTER emp_dept (deptno NUMBER(2))"},
     "CREATE INDEX emp_dept_ix ON CLUSTER emp_dept",
     0,
     "SELECT o.object_type, i.table_name, i.table_type, i.index_type FROM user_objects o, "
     "user_indexes i WHERE o.object_name = 'EMP_DEPT_IX' AND i.index_name = o.object_name",
     {{"INDEX", "EMP_DEPT", "CLUSTER", "CLUSTER"}}},
    {"SecondClusterIndex",
     {"CREATE CLUSTER c (k NUMBER)", "CREATE INDEX c_ix ON CLUSTER c"},
     "CREATE INDEX c_ix2 ON CLUSTER c",
     2033,
     nullptr,
     {}},
    {"IndexOnMissingCluster", {}, "CREATE INDEX c_ix ON CLUSTER nothere", 943, nullptr, {}},
    {"ClusterKeyColumnsAreColumnsOfTheCluster",
     {},
     "CREATE CLUSTER c (k NUMBER(4), name VARCHAR2(10))",
     0,
     "SELECT column_name, data_type, column_id FROM user_tab_columns WHERE table_name = 'C' ORDER "
     "BY column_id",
     {{"K", "NUMBER", "1"}, {"NAME", "VARCHAR2", "2"}}},
    {"ClusterKeyTypeMismatch",
     {"CREATE CLUSTER c (k NUMBER)"},
     "CREATE TABLE t (k VARCHAR2(10)) CLUSTER c (k)",
     1753,
     "SELECT count(*) FROM user_tables WHERE table_name = 'T'",
     {{"0"}}},
    {"ClusterKeyCountMismatch",
     {"CREATE CLUSTER c (k NUMBER, j NUMBER)"},
     "CREATE TABLE t (k NUMBER) CLUSTER c (k)",
     944,
     nullptr,
     {}},
    {"ClusterColumnNotInTable",
     {"CREATE CLUSTER c (k NUMBER)"},
     "CREATE TABLE t (j NUMBER) CLUSTER c (k)",
     945,
     nullptr,
     {}},
    {"HashIsOverTwoKeys",
     {},
     "CREATE CLUSTER c (k NUMBER, j NUMBER) HASHKEYS 10 HASH IS k",
     2455,
     nullptr,
     {}},
    {"TableInMissingCluster",
     {},
     "CREATE TABLE t (k NUMBER) CLUSTER nothere (k)",
     943,
     nullptr,
     {}},
    {"InsertBeforeClusterIndex",
     {"CREATE CLUSTER c (k NUMBER)", "CREATE TABLE t (k NUMBER) CLUSTER c (k)"},
     "INSERT INTO t VALUES (1)",
     2032,
     nullptr,
     {}},
    {"ClusteredRowsAreStored",
     {"CREATE CLUSTER c (k NUMBER)", "CREATE INDEX c_ix ON CLUSTER c",
      "CREATE TABLE t (k NUMBER, v VARCHAR2(5)) CLUSTER c (k)", "INSERT INTO t VALUES (1, 'a')",
      "INSERT INTO t VALUES (2, 'b')"},
     "UPDATE t SET v = 'z' WHERE k = 2",
     0,
     "SELECT k, v FROM t ORDER BY k",
     {{"1", "a"}, {"2", "z"}}},
    {"DropClusterWithTables",
     {"CREATE CLUSTER c (k NUMBER)", "CREATE TABLE t (k NUMBER) CLUSTER c (k)"},
     "DROP CLUSTER c",
     951,
     "SELECT count(*) FROM user_clusters",
     {{"1"}}},
    {"DropClusterIncludingTables",
     {"CREATE CLUSTER c (k NUMBER)", "CREATE INDEX c_ix ON CLUSTER c",
      "CREATE TABLE t (k NUMBER) CLUSTER c (k)"},
     "DROP CLUSTER c INCLUDING TABLES",
     0,
     "SELECT (SELECT count(*) FROM user_objects), (SELECT count(*) FROM user_clu_columns) FROM "
     "dual",
     {{"0", "0"}}},
    {"DropMissingCluster", {}, "DROP CLUSTER nothere", 943, nullptr, {}},
    {"AlterClusterSize",
     {"CREATE CLUSTER c (k NUMBER) SIZE 512"},
     "ALTER CLUSTER c SIZE 1K PCTFREE 20",
     0,
     "SELECT key_size, pct_free FROM user_clusters",
     {{"1024", "20"}}},

    // ---- materialized views and logs
    {"MviewContainerHoldsTheRows",
     {kDictStorageEmp, "INSERT INTO emp VALUES (1, 10, 100)", "INSERT INTO emp VALUES (2, 20, 200)"},
     "CREATE MATERIALIZED VIEW emp_mv REFRESH COMPLETE ON DEMAND AS SELECT empno, sal FROM emp "
     "WHERE sal > 150",
     0,
     "SELECT (SELECT count(*) FROM emp_mv), (SELECT refresh_method || ' ' || refresh_mode || ' ' "
     "|| updatable FROM user_mviews), (SELECT count(*) FROM user_objects WHERE object_name = "
     "'EMP_MV'), (SELECT count(*) FROM user_snapshots WHERE name = 'EMP_MV') FROM dual",
     {{"1", "COMPLETE DEMAND N", "2", "1"}}},
    {"MviewDependsOnItsMasters",
     {kDictStorageEmp, "CREATE TABLE dept (deptno NUMBER PRIMARY KEY)"},
     "CREATE MATERIALIZED VIEW emp_mv AS SELECT e.empno, d.deptno FROM emp e, boss.dept d WHERE "
     "e.deptno = d.deptno",
     0,
     "SELECT d.referenced_name, d.referenced_type, s.master FROM user_dependencies d, "
     "user_snapshots s WHERE d.name = 'EMP_MV' AND d.type = 'MATERIALIZED VIEW' AND s.name = "
     "d.name ORDER BY 1",
     {{"DEPT", "TABLE", "EMP"}, {"EMP", "TABLE", "EMP"}}},
    {"MviewBuildDeferred",
     {kDictStorageEmp, "INSERT INTO emp VALUES (1, 10, 100)"},
     "CREATE MATERIALIZED VIEW emp_mv BUILD DEFERRED REFRESH FORCE FOR UPDATE AS SELECT * FROM emp",
     0,
     "SELECT (SELECT count(*) FROM emp_mv), updatable, build_mode, last_refresh_date FROM "
     "user_mviews",
     {{"0", "Y", "DEFERRED", "<null>"}}},
    {"MviewScheduleMakesRefreshGroup",
     {kDictStorageEmp},
     "CREATE MATERIALIZED VIEW emp_mv REFRESH COMPLETE START WITH SYSDATE NEXT SYSDATE + 1 AS "
     "SELECT * FROM emp",
     0,
     "SELECT r.rname, r.interval, r.implicit_destroy, c.name, c.type FROM user_refresh r, "
     "user_refresh_children c WHERE c.rname = r.rname",
     {{"EMP_MV", "SYSDATE + 1", "Y", "EMP_MV", "SNAPSHOT"}}},
    {"FastRefreshNeedsLog",
     {kDictStorageEmp},
     "CREATE MATERIALIZED VIEW emp_mv REFRESH FAST AS SELECT * FROM emp",
     23413,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP_MV'",
     {{"0"}}},
    {"FastRefreshWithLog",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW LOG ON emp"},
     "CREATE MATERIALIZED VIEW emp_mv REFRESH FAST AS SELECT * FROM emp",
     0,
     "SELECT refresh_method FROM user_mviews",
     {{"FAST"}}},
    {"MviewNameTaken",
     {kDictStorageEmp},
     "CREATE MATERIALIZED VIEW emp AS SELECT * FROM emp",
     955,
     nullptr,
     {}},
    {"MviewOverMissingTable",
     {},
     "CREATE MATERIALIZED VIEW m AS SELECT * FROM nothere",
     942,
     "SELECT count(*) FROM user_objects",
     {{"0"}}},
    {"DropMview",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW emp_mv REFRESH START WITH SYSDATE AS SELECT * FROM emp"},
     "DROP MATERIALIZED VIEW emp_mv",
     0,
     "SELECT (SELECT count(*) FROM user_objects WHERE object_name = 'EMP_MV'), (SELECT count(*) "
     "FROM user_refresh) FROM dual",
     {{"0", "0"}}},
    {"DropMissingMview", {}, "DROP MATERIALIZED VIEW nothere", 12003, nullptr, {}},
    {"ContainerGoesOnlyWithItsView",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW emp_mv AS SELECT * FROM emp"},
     "DROP TABLE emp_mv",
     12083,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP_MV'",
     {{"1"}}},
    {"AlterMviewRefresh",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW emp_mv AS SELECT * FROM emp"},
     "ALTER MATERIALIZED VIEW emp_mv REFRESH COMPLETE ON DEMAND NEXT SYSDATE + 7",
     0,
     "SELECT m.refresh_method, r.interval FROM user_mviews m, user_refresh r WHERE r.rname = "
     "m.mview_name",
     {{"COMPLETE", "SYSDATE + 7"}}},
    {"MviewLogTable",
     {kDictStorageEmp},
     "CREATE MATERIALIZED VIEW LOG ON emp WITH PRIMARY KEY, ROWID",
     0,
     "SELECT l.master, l.log_table, l.rowids, l.primary_key, (SELECT count(*) FROM "
     "user_tab_columns c WHERE c.table_name = l.log_table) FROM user_mview_logs l",
     {{"EMP", "MLOG$_EMP", "YES", "YES", "7"}}},
    {"MviewLogNameShortened",
     {"CREATE TABLE a_very_long_table_name_of_30_c (k NUMBER PRIMARY KEY)"},
     "CREATE MATERIALIZED VIEW LOG ON a_very_long_table_name_of_30_c",
     0,
     "SELECT log_table FROM user_mview_logs",
     {{"MLOG$_A_VERY_LONG_TABLE_NA"}}},
    {"MviewLogRowsFromDml",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW LOG ON emp", "INSERT INTO emp VALUES (1, 10, 100)",
      "UPDATE emp SET sal = 5 WHERE empno = 1"},
     "DELETE FROM emp",
     0,
     "SELECT empno, dmltype$$, TO_CHAR(snaptime$$, 'YYYY-MM-DD') FROM mlog$_emp ORDER BY ROWID",
     {{"1", "I", "4000-01-01"}, {"1", "U", "4000-01-01"}, {"1", "D", "4000-01-01"}}},
    {"MviewLogSurvivesTableRebuild",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW LOG ON emp WITH PRIMARY KEY, ROWID",
      "ALTER TABLE emp MODIFY (sal NUMBER(10, 2))"},
     "INSERT INTO emp VALUES (7, 1, 2)",
     0,
     "SELECT l.empno, l.dmltype$$, CASE WHEN l.m_row$$ = e.ROWID THEN 'same' END FROM mlog$_emp l, "
     "emp e WHERE e.empno = l.empno",
     {{"7", "I", "same"}}},
    {"MviewLogNeedsPrimaryKey",
     {"CREATE TABLE nokey (a NUMBER)"},
     "CREATE MATERIALIZED VIEW LOG ON nokey",
     12014,
     nullptr,
     {}},
    {"MviewLogWithRowidNeedsNoKey",
     {"CREATE TABLE nokey (a NUMBER)"},
     "CREATE MATERIALIZED VIEW LOG ON nokey WITH ROWID",
     0,
     "SELECT rowids, primary_key FROM user_mview_logs",
     {{"YES", "NO"}}},
    {"MviewLogTwice",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW LOG ON emp"},
     "CREATE MATERIALIZED VIEW LOG ON emp",
     12000,
     nullptr,
     {}},
    {"DropMviewLog",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW LOG ON emp"},
     "DROP MATERIALIZED VIEW LOG ON emp",
     0,
     "SELECT (SELECT count(*) FROM user_mview_logs), (SELECT count(*) FROM user_tables WHERE "
     "table_name = 'MLOG$_EMP') FROM dual",
     {{"0", "0"}}},
    {"DropMissingMviewLog", {kDictStorageEmp}, "DROP MATERIALIZED VIEW LOG ON emp", 12002, nullptr, {}},
    {"MasterDroppedTakesItsLog",
     {kDictStorageEmp, "CREATE MATERIALIZED VIEW LOG ON emp"},
     "DROP TABLE emp PURGE",
     0,
     "SELECT (SELECT count(*) FROM user_mview_logs), (SELECT count(*) FROM user_tables) FROM dual",
     {{"0", "0"}}},

    // ---- libraries
    {"Library",
     {},
     "CREATE LIBRARY extlib AS '/usr/lib/libext.so'",
     0,
     "SELECT l.library_name, l.file_spec, o.object_type, o.status FROM user_libraries l, "
     "user_objects o WHERE o.object_name = l.library_name",
     {{"EXTLIB", "/usr/lib/libext.so", "LIBRARY", "VALID"}}},
    {"ReplaceLibraryKeepsId",
     {"CREATE LIBRARY extlib AS '/a.so'"},
     "CREATE OR REPLACE LIBRARY extlib AS '/b.so'",
     0,
     "SELECT count(*), max(file_spec) FROM user_libraries",
     {{"1", "/b.so"}}},
    {"LibraryNameTaken", {kDictStorageEmp}, "CREATE LIBRARY emp AS '/a.so'", 955, nullptr, {}},
    {"LibraryWithoutReplace",
     {"CREATE LIBRARY extlib AS '/a.so'"},
     "CREATE LIBRARY extlib AS '/b.so'",
     955,
     nullptr,
     {}},
    {"DropLibrary",
     {"CREATE LIBRARY extlib AS '/a.so'"},
     "DROP LIBRARY extlib",
     0,
     "SELECT count(*) FROM user_objects",
     {{"0"}}},
    {"DropMissingLibrary", {}, "DROP LIBRARY nothere", 4043, nullptr, {}},
};

// Names each instantiated test after its case, so a filter can select one, for example
// Storage/StorageDdlTest.StatementShowsInTheDictionary/ProfileTwice. gtest rejects names that are
// empty, repeated or not made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Storage, StorageDdlTest, ::testing::ValuesIn(kDictStorageCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- privileges: a user without the system privilege is refused with
// ORA-01031 and nothing changes.

struct Refusal {
    // Run as scott twice: once before the grant, when it must be refused, and once after, when it
    // must succeed.
    const char *statement;
    // Spliced after GRANT as it stands, so it must be a privilege name the simulator accepts.
    // Grants add up across the loop, so later statements are tried with every earlier privilege
    // still held.
    const char *grant; // the privilege that makes it succeed
};

// Each statement must be refused before its own grant, even though every earlier row has already
// been granted. No earlier privilege may therefore cover a later statement; for example, CREATE
// TABLESPACE granted earlier must not let DROP TABLESPACE tools through.
const Refusal kRefusals[] = {
    {"CREATE PROFILE p1 LIMIT IDLE_TIME 5", "CREATE PROFILE"},
    {"CREATE TABLESPACE t1 DATAFILE '/d/t1.dbf' SIZE 1M", "CREATE TABLESPACE"},
    {"CREATE ROLLBACK SEGMENT r1", "CREATE ROLLBACK SEGMENT"},
    {"CREATE MATERIALIZED VIEW m1 AS SELECT * FROM dual", "CREATE MATERIALIZED VIEW"},
    {"CREATE LIBRARY l1 AS '/x.so'", "CREATE LIBRARY"},
    {"ALTER DATABASE DATAFILE '/u01/oradata/orcl/users01.dbf' RESIZE 200M", "ALTER DATABASE"},
    {"DROP TABLESPACE tools", "DROP TABLESPACE"},
};

// A plain fixture. Its tests log on as scott, who lacks every privilege in kRefusals but, as one
// check shows, can create a cluster in his own schema.
class StoragePrivilegeTest : public SimTest
{
};

TEST_F(StoragePrivilegeTest, EachStatementNeedsItsSystemPrivilege)
{
    // The order of kRefusals matters, because grants accumulate and the objects created on each
    // success (profile p1, tablespace t1, rollback segment r1 and so on) remain for the rest of
    // the test.
    for (const Refusal &r : kRefusals) {
        // A new session per statement, opened before that statement's grant.
        auto s = scott();
        // Only the code is compared here, so no message is requested.
        EXPECT_EQ(errorOf(*s, r.statement), 1031) << r.statement;
        // Issued as SYS on the shared instance, so the grant lasts until the test ends.
        inst_->exec("SYS", std::string("GRANT ") + r.grant + " TO scott");
        // The retry uses a session opened after the grant rather than reusing the refused one.
        auto again = scott();
        std::string message;
        // Success shows the single named privilege is enough, given the grants already made.
        EXPECT_EQ(errorOf(*again, r.statement, &message), 0) << r.statement << ": " << message;
    }
}

// Rights in one's own schema do not reach another schema. scott may create his own cluster but is
// refused on ann's objects, on the DEFAULT profile and on tablespaces until a matching system
// privilege is granted. The grant is then checked for exactly what it covers.
TEST_F(StoragePrivilegeTest, OtherSchemasNeedTheAnyPrivilege)
{
    // ann only owns the objects scott is tested against. She never logs on, so she gets no
    // CONNECT.
    inst_->exec("SYS", "CREATE USER ann IDENTIFIED BY pw QUOTA UNLIMITED ON users");
    // Created by SYS in ann's schema, so scott is neither the owner nor the creator.
    inst_->exec("SYS", "CREATE CLUSTER ann.c (k NUMBER)");
    inst_->exec("SYS", "CREATE LIBRARY ann.l AS '/x.so'");
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "CREATE CLUSTER c (k NUMBER)"), 0); // RESOURCE holds CREATE CLUSTER
    // Refused with 1031 even though the same statement in his own schema succeeded just before.
    EXPECT_EQ(errorOf(*s, "CREATE CLUSTER ann.c2 (k NUMBER)"), 1031);
    EXPECT_EQ(errorOf(*s, "DROP CLUSTER ann.c"), 1031);
    EXPECT_EQ(errorOf(*s, "ALTER CLUSTER ann.c PCTFREE 5"), 1031);
    EXPECT_EQ(errorOf(*s, "DROP LIBRARY ann.l"), 1031);
    // Profiles and tablespaces belong to no schema, so these refusals depend only on system-wide
    // privileges.
    EXPECT_EQ(errorOf(*s, "ALTER PROFILE default LIMIT IDLE_TIME 5"), 1031);
    EXPECT_EQ(errorOf(*s, "ALTER TABLESPACE users READ ONLY"), 1031);
    // MANAGE TABLESPACE is granted on its own, to show what it does and does not cover.
    inst_->exec("SYS", "GRANT MANAGE TABLESPACE TO scott");
    // A new session, opened after the grant.
    auto m = scott();
    EXPECT_EQ(errorOf(*m, "ALTER TABLESPACE users READ ONLY"), 0);
    EXPECT_EQ(errorOf(*m, "ALTER TABLESPACE users NOLOGGING"),
              1031); // not a MANAGE TABLESPACE change
    // Every earlier DROP CLUSTER ann.c was refused, so the cluster still exists for this drop.
    inst_->exec("SYS", "GRANT DROP ANY CLUSTER TO scott");
    auto d = scott();
    EXPECT_EQ(errorOf(*d, "DROP CLUSTER ann.c"), 0);
}

// ---- refresh and the log

TEST_F(StoragePrivilegeTest, RefreshRefillsTheContainerAndPurgesTheLog)
{
    // scott lacks this privilege by default, as kRefusals shows. The log needs no extra grant
    // because it is on his own table.
    inst_->exec("SYS", "GRANT CREATE MATERIALIZED VIEW TO scott");
    auto s = scott();
    exec(*s, "CREATE TABLE emp (empno NUMBER PRIMARY KEY, sal NUMBER)");
    // The log must exist before a fast-refresh view. FastRefreshNeedsLog shows REFRESH FAST
    // without a log fails with 23413.
    exec(*s, "CREATE MATERIALIZED VIEW LOG ON emp");
    // Created while emp is empty, so the container starts with no rows.
    exec(*s, "CREATE MATERIALIZED VIEW rich REFRESH FAST AS SELECT empno FROM emp WHERE sal > 10");
    // Rows inserted after the view exists reach only emp and its log until a refresh.
    exec(*s, "INSERT INTO emp VALUES (1, 50)");
    exec(*s, "INSERT INTO emp VALUES (2, 5)");
    exec(*s, "COMMIT");
    // DML plus COMMIT leaves the container untouched.
    EXPECT_EQ(query(*s, "SELECT count(*) FROM rich"), (Rows{{"0"}}));
    // One log row per insert, including the row the view's WHERE clause will drop.
    EXPECT_EQ(query(*s, "SELECT count(*) FROM mlog$_emp"), (Rows{{"2"}}));
    // The refresh is called through an anonymous PL/SQL block.
    exec(*s, "BEGIN DBMS_MVIEW.REFRESH('rich'); END;");
    // Only empno 1 passes sal > 10. empno 2, with sal 5, was logged but is filtered out.
    EXPECT_EQ(query(*s, "SELECT empno FROM rich"), (Rows{{"1"}}));
    // Log rows are deleted once the refresh has applied them.
    EXPECT_EQ(query(*s, "SELECT count(*) FROM mlog$_emp"), (Rows{{"0"}}));
    // Only the refresh sets last_refresh_date; MviewBuildDeferred shows it null before one.
    EXPECT_EQ(query(*s, "SELECT count(*) FROM user_mviews WHERE last_refresh_date IS NOT NULL"),
              (Rows{{"1"}}));
    // An unknown view name is an error from the package, not a silent no-op.
    EXPECT_EQ(errorOf(*s, "BEGIN DBMS_MVIEW.REFRESH('nothere'); END;"), 23401);
}

// ---- releases

class StorageReleaseTest : public SimTest
{
protected:
    // Builds another instance on the given release profile, named from alias_ plus the profile so
    // that two in one test get different names, and held in memory. It then creates BOSS with
    // CONNECT and DBA, as StorageDdlTest's setup does, and returns a session logged on as BOSS.
    std::unique_ptr<vnsim::Session> dbaOn(const char *profile)
    {
        auto inst = vnsim::Instance::create(alias_ + profile, profile, ":memory:");
        // The fixture keeps a shared owner of each instance for the rest of the test, alongside
        // the returned session.
        others_.push_back(inst);
        inst->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
        inst->exec("SYS", "GRANT CONNECT, DBA TO boss");
        return vnsim::Session::logon(inst, "boss", "pw");
    }
    // One entry per dbaOn call. The entries are only held, never read.
    std::vector<std::shared_ptr<vnsim::Instance>> others_;
};

// Oracle8 has neither locally managed tablespaces nor tempfiles nor
// materialized views (snapshots only); 8i has all three.
TEST_F(StorageReleaseTest, TablespacesAndSnapshotsFollowTheRelease)
{
    auto v8 = dbaOn("8.0.6");
    auto v81 = dbaOn("8.1.7.4");
    const char *temp = "CREATE TEMPORARY TABLESPACE tmp2 TEMPFILE '/d/t.dbf' SIZE 1M";
    const char *local = "CREATE TABLESPACE loc DATAFILE '/d/l.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL";
    // For 8.0.6 any nonzero code passes, whereas the LOCAL clause must give exactly 922.
    EXPECT_NE(errorOf(*v8, temp), 0);
    EXPECT_EQ(errorOf(*v8, local), 922);
    EXPECT_EQ(errorOf(*v81, temp), 0);
    EXPECT_EQ(errorOf(*v81, local), 0);
    // On 8.0.6, dba_tablespaces exists but lacks the column, which gives 904. The two views that
    // are absent altogether give 942.
    EXPECT_EQ(errorOf(*v8, "SELECT extent_management FROM dba_tablespaces"), 904);
    EXPECT_EQ(errorOf(*v8, "SELECT file_name FROM dba_temp_files"), 942);
    EXPECT_EQ(errorOf(*v8, "SELECT file_id FROM v$temp_extent_pool"), 942);
    // The tempfile of TMP2 takes file_id 2 on the 8i instance, and none of it is in use yet.
    EXPECT_EQ(query(*v81,
                    "SELECT p.file_id, p.bytes_used FROM v$temp_extent_pool p, dba_temp_files f "
                    "WHERE f.file_id = p.file_id AND f.tablespace_name = 'TMP2'"),
              (Rows{{"2", "0"}}));
    // LOCAL without UNIFORM allocates SYSTEM extents. In the main suite, TablespaceWithFiles adds
    // UNIFORM SIZE 128K and reads UNIFORM with an initial extent of 131072.
    EXPECT_EQ(
        query(
            *v81,
            "SELECT extent_management, allocation_type FROM dba_tablespaces WHERE tablespace_name "
            "= 'LOC'"),
        (Rows{{"LOCAL", "SYSTEM"}}));
    // A dictionary-managed default below 9.2.
    exec(*v81, "CREATE TABLESPACE dict DATAFILE '/d/d.dbf' SIZE 1M");
    // Same release as loc, with the extent management clause left out.
    EXPECT_EQ(
        query(*v81, "SELECT extent_management FROM dba_tablespaces WHERE tablespace_name = 'DICT'"),
        (Rows{{"DICTIONARY"}}));

    // Both instances need emp with a primary key, because the 8i log defaults to recording the
    // key.
    for (auto *s : {v8.get(), v81.get()})
        exec(*s, "CREATE TABLE emp (empno NUMBER PRIMARY KEY)");
    // On 8.0.6 the view is made with CREATE SNAPSHOT, and the MATERIALIZED VIEW spelling is
    // refused with 901.
    exec(*v8, "CREATE SNAPSHOT emp_s AS SELECT * FROM emp");
    EXPECT_EQ(errorOf(*v8, "CREATE MATERIALIZED VIEW emp_m AS SELECT * FROM emp"), 901);
    // Snapshots are listed through all_snapshots. all_mviews does not exist on 8.0.6.
    EXPECT_EQ(query(*v8, "SELECT name FROM all_snapshots WHERE owner = 'BOSS'"), (Rows{{"EMP_S"}}));
    EXPECT_EQ(errorOf(*v8, "SELECT mview_name FROM all_mviews"), 942);
    exec(*v81, "CREATE MATERIALIZED VIEW emp_m AS SELECT * FROM emp");
    EXPECT_EQ(query(*v81, "SELECT mview_name FROM all_mviews WHERE owner = 'BOSS'"),
              (Rows{{"EMP_M"}}));
    // An Oracle8 log records ROWIDs unless told otherwise; from 8i the key.
    exec(*v8, "CREATE SNAPSHOT LOG ON emp");
    exec(*v81, "CREATE MATERIALIZED VIEW LOG ON emp");
    // The 8.0.6 log is only checked for its table name, through user_snapshot_logs.
    EXPECT_EQ(query(*v8, "SELECT log_table FROM user_snapshot_logs"), (Rows{{"MLOG$_EMP"}}));
    // The 8i default records the key and not ROWIDs. MviewLogWithRowidNeedsNoKey asks for ROWID
    // explicitly.
    EXPECT_EQ(query(*v81, "SELECT rowids, primary_key FROM user_mview_logs"),
              (Rows{{"NO", "YES"}}));
}

// 7.3.4 knows neither password limits nor libraries; 8.0.6 has both, and its profiles carry seven
// more resource rows.
TEST_F(StorageReleaseTest, PasswordLimitsAndLibrariesFromOracle8)
{
    auto v7 = dbaOn("7.3.4");
    auto v8 = dbaOn("8.0.6");
    // 7.3.4 gives the same code ProfileUnknownResource expects for a made-up resource.
    EXPECT_EQ(errorOf(*v7, "CREATE PROFILE p LIMIT FAILED_LOGIN_ATTEMPTS 3"), 2376);
    EXPECT_EQ(errorOf(*v8, "CREATE PROFILE p LIMIT FAILED_LOGIN_ATTEMPTS 3"), 0);
    exec(*v7, "CREATE PROFILE p LIMIT IDLE_TIME 3");
    // A profile naming one limit expands to 9 rows on 7.3.4, against 16 on 8.0.6 and in the main
    // suite.
    EXPECT_EQ(query(*v7, "SELECT count(*) FROM dba_profiles WHERE profile = 'P'"), (Rows{{"9"}}));
    EXPECT_EQ(query(*v8, "SELECT count(*) FROM dba_profiles WHERE profile = 'P'"), (Rows{{"16"}}));
    // On 7.3.4, CREATE LIBRARY is refused with 901, the same code 8.0.6 gives for CREATE
    // MATERIALIZED VIEW.
    EXPECT_EQ(errorOf(*v7, "CREATE LIBRARY l AS '/x.so'"), 901);
    EXPECT_EQ(errorOf(*v8, "CREATE LIBRARY l AS '/x.so'"), 0);
}

} // namespace
