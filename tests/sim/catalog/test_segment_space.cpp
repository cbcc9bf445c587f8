// Segments that grow with their rows: extents by the tablespace's rules,
// files that grow or refuse, free space that falls, the owner's quota, and
// figures in DBA_SEGMENTS, DBA_EXTENTS, DBA_FREE_SPACE, DBA_DATA_FILES and
// DBA_TS_QUOTAS that add up.
#include "sim_fixture.h"

#include "engine/instance/instance.h"

using namespace vnsimtest;

namespace
{

class SegmentSpaceTest : public SimTest
{
protected:
    int64_t number(vnsim::Session &s, const std::string &sql)
    {
        Rows r = query(s, sql);
        return r.empty() || r[0].empty() || r[0][0] == "<null>" ? -1 : std::stoll(r[0][0]);
    }
    // 100 rows of some 200 bytes each.
    static std::string hundredRows(const std::string &table)
    {
        return "INSERT INTO " + table +
               " SELECT level, rpad('x', 200, 'x') FROM dual CONNECT BY level <= 100";
    }
    // The tablespace's figures agree: each segment is the sum of its
    // extents, and the files hold the extents, the free space and their
    // headers.
    void expectAddsUp(vnsim::Session &s, const std::string &ts)
    {
        const std::string q = "'" + ts + "'";
        EXPECT_EQ(number(s, "SELECT count(*) FROM dba_segments g WHERE tablespace_name = " + q +
                                " AND bytes <> (SELECT sum(e.bytes) FROM dba_extents e WHERE "
                                "e.owner = g.owner AND e.segment_name = g.segment_name AND "
                                "e.segment_type = g.segment_type AND nvl(e.partition_name, ' ') = "
                                "nvl(g.partition_name, ' '))"),
                  0);
        const int64_t files =
            number(s, "SELECT sum(bytes) FROM dba_data_files WHERE tablespace_name = " + q);
        const int64_t count =
            number(s, "SELECT count(*) FROM dba_data_files WHERE tablespace_name = " + q);
        const int64_t segments = std::max<int64_t>(
            0, number(s, "SELECT sum(bytes) FROM dba_segments WHERE tablespace_name = " + q));
        const int64_t free = std::max<int64_t>(
            0, number(s, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = " + q));
        EXPECT_EQ(files, segments + free + count * 65536) << ts;
    }
};

// A table filled batch by batch until its tablespace is full: the segment
// grows and the free space falls by as much at every step; the batch that
// finds no room fails whole with ORA-01653 and leaves the figures as they
// were; a file added takes the next extent and the batch goes in.
TEST_F(SegmentSpaceTest, TableFillsItsTablespaceThenAnAddedFileTakesMore)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE small DATAFILE '/d/small01.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL "
             "UNIFORM SIZE 128K");
    exec(*d, "CREATE TABLE scott.fill (id NUMBER, pad VARCHAR2(200)) TABLESPACE small");
    auto s = scott();
    const int64_t freeAtStart =
        number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'SMALL'");
    int64_t lastSegment = number(*d, "SELECT bytes FROM dba_segments WHERE segment_name = 'FILL'");
    int batches = 0, error = 0;
    std::string message;
    while (batches < 100 && (error = errorOf(*s, hundredRows("fill"), &message)) == 0) {
        ++batches;
        const int64_t segment =
            number(*d, "SELECT bytes FROM dba_segments WHERE segment_name = 'FILL'");
        const int64_t free =
            std::max<int64_t>(0, number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE "
                                            "tablespace_name = 'SMALL'"));
        EXPECT_GE(segment, lastSegment);
        // What the segment took beyond its first extent left the free space.
        EXPECT_EQ(free, freeAtStart - (segment - 65536)) << "batch " << batches;
        EXPECT_EQ((segment - 65536) % 131072, 0) << "uniform extents after the first";
        expectAddsUp(*d, "SMALL");
        lastSegment = segment;
    }
    ASSERT_EQ(error, 1653) << message;
    EXPECT_NE(message.find("unable to extend table SCOTT.FILL by 16 in tablespace SMALL"),
              std::string::npos)
        << message;
    EXPECT_GT(batches, 2);
    EXPECT_EQ(number(*s, "SELECT count(*) FROM fill"), batches * 100);
    EXPECT_EQ(number(*d, "SELECT bytes FROM dba_segments WHERE segment_name = 'FILL'"),
              lastSegment);
    expectAddsUp(*d, "SMALL");

    exec(*d, "ALTER TABLESPACE small ADD DATAFILE '/d/small02.dbf' SIZE 1M");
    EXPECT_EQ(errorOf(*s, hundredRows("fill")), 0);
    EXPECT_EQ(number(*s, "SELECT count(*) FROM fill"), (batches + 1) * 100);
    EXPECT_GT(number(*d, "SELECT count(*) FROM dba_extents e, dba_data_files f WHERE "
                         "e.segment_name = 'FILL' AND e.file_id = f.file_id AND f.file_name = "
                         "'/d/small02.dbf'"),
              0);
    expectAddsUp(*d, "SMALL");
}

// A file that may grow does, by its increment up to its maximum; past it the
// insert fails.
TEST_F(SegmentSpaceTest, AutoextensibleFileGrowsToItsMaximum)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE grow DATAFILE '/d/grow01.dbf' SIZE 256K AUTOEXTEND ON NEXT 128K "
             "MAXSIZE 1M");
    exec(*d, "CREATE TABLE scott.g (id NUMBER, pad VARCHAR2(200)) TABLESPACE grow");
    auto s = scott();
    int error = 0, batches = 0;
    std::vector<int64_t> sizes;
    while (batches < 100 && (error = errorOf(*s, hundredRows("g"))) == 0) {
        ++batches;
        sizes.push_back(number(*d, "SELECT bytes FROM dba_data_files WHERE tablespace_name = 'GROW'"));
        expectAddsUp(*d, "GROW");
    }
    EXPECT_EQ(error, 1653);
    ASSERT_FALSE(sizes.empty());
    EXPECT_GT(sizes.back(), 262144);
    EXPECT_LE(sizes.back(), 1048576);
    for (int64_t bytes : sizes)
        EXPECT_EQ((bytes - 262144) % 131072, 0) << bytes;
}

// Extent sizes by the tablespace's rules.
struct ExtentRule {
    const char *name;
    const char *tablespace; // the CREATE TABLESPACE statement of tablespace R
    const char *table;      // the CREATE TABLE statement of table R
    std::vector<int64_t> first; // the first extents' bytes
};

void PrintTo(const ExtentRule &c, std::ostream *os)
{
    *os << c.name;
}

class ExtentRuleTest : public SegmentSpaceTest, public ::testing::WithParamInterface<ExtentRule>
{
};

TEST_P(ExtentRuleTest, ExtentsFollowTheTablespaceRule)
{
    const ExtentRule &c = GetParam();
    auto d = dba();
    exec(*d, c.tablespace);
    exec(*d, c.table);
    for (int i = 0; i < 20; ++i)
        exec(*d, hundredRows("scott.r"));
    Rows got = query(*d, "SELECT bytes FROM dba_extents WHERE segment_name = 'R' ORDER BY extent_id");
    ASSERT_GE(got.size(), c.first.size());
    for (size_t i = 0; i < c.first.size(); ++i)
        EXPECT_EQ(got[i][0], std::to_string(c.first[i])) << "extent " << i;
    EXPECT_EQ(number(*d, "SELECT extents FROM dba_segments WHERE segment_name = 'R'"),
              int64_t(got.size()));
    expectAddsUp(*d, "R");
}

const ExtentRule kRules[] = {
    {"Uniform",
     "CREATE TABLESPACE r DATAFILE '/d/r.dbf' SIZE 10M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 256K",
     "CREATE TABLE scott.r (id NUMBER, pad VARCHAR2(200)) TABLESPACE r",
     {65536, 262144, 262144}},
    {"SystemAllocated",
     "CREATE TABLESPACE r DATAFILE '/d/r.dbf' SIZE 10M EXTENT MANAGEMENT LOCAL AUTOALLOCATE",
     "CREATE TABLE scott.r (id NUMBER, pad VARCHAR2(200)) TABLESPACE r",
     {65536, 65536, 65536, 65536}},
    {"DictionaryNextAndPctincrease",
     "CREATE TABLESPACE r DATAFILE '/d/r.dbf' SIZE 10M EXTENT MANAGEMENT DICTIONARY",
     "CREATE TABLE scott.r (id NUMBER, pad VARCHAR2(200)) TABLESPACE r STORAGE (INITIAL 64K NEXT "
     "64K PCTINCREASE 50)",
     // NEXT 64K, then 50% more each time, in whole numbers of five blocks.
     {65536, 81920, 122880, 163840}},
};

INSTANTIATE_TEST_SUITE_P(Rules, ExtentRuleTest, ::testing::ValuesIn(kRules),
                         [](const auto &info) { return std::string(info.param.name); });

// The owner's quota on the tablespace bounds the segments' growth.
struct QuotaCase {
    const char *name;
    const char *grant; // what the owner gets besides CREATE SESSION, CREATE TABLE
    int error;         // of making the table and filling it past 300K (0: it goes in)
};

void PrintTo(const QuotaCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuotaTest : public SegmentSpaceTest, public ::testing::WithParamInterface<QuotaCase>
{
};

TEST_P(QuotaTest, GrowthIsBoundByTheOwnersQuota)
{
    const QuotaCase &c = GetParam();
    auto d = dba();
    exec(*d, "CREATE TABLESPACE q DATAFILE '/d/q.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE "
             "64K");
    exec(*d, "CREATE USER owner_q IDENTIFIED BY p DEFAULT TABLESPACE q");
    exec(*d, "GRANT CREATE SESSION, CREATE TABLE TO owner_q");
    if (*c.grant)
        exec(*d, c.grant);
    auto o = vnsim::Session::logon(inst_, "owner_q", "p");
    // Without a quota the table's first extent is refused already.
    std::string message;
    int error = errorOf(*o, "CREATE TABLE t (id NUMBER, pad VARCHAR2(200))", &message);
    for (int i = 0; i < 20 && error == 0; ++i)
        error = errorOf(*o, hundredRows("t"), &message);
    EXPECT_EQ(error, c.error) << message;
    if (c.error == 1536) {
        EXPECT_NE(message.find("space quota exceeded for tablespace 'Q'"), std::string::npos);
        // The quota's figures: what the owner's segments hold, within it.
        EXPECT_EQ(query(*d, "SELECT bytes, max_bytes FROM dba_ts_quotas WHERE username = "
                            "'OWNER_Q'"),
                  query(*d, "SELECT to_char(sum(bytes)), '262144' FROM dba_segments WHERE owner "
                            "= 'OWNER_Q' AND tablespace_name = 'Q'"));
        EXPECT_LE(number(*d, "SELECT bytes FROM dba_ts_quotas WHERE username = 'OWNER_Q'"), 262144);
        // A larger quota lets the same insert through.
        exec(*d, "ALTER USER owner_q QUOTA 10M ON q");
        EXPECT_EQ(errorOf(*o, hundredRows("t")), 0);
    }
}

const QuotaCase kQuotas[] = {
    {"LimitedQuota", "ALTER USER owner_q QUOTA 256K ON q", 1536},
    {"NoQuota", "", 1950},
    {"UnlimitedQuota", "ALTER USER owner_q QUOTA UNLIMITED ON q", 0},
    {"UnlimitedTablespace", "GRANT UNLIMITED TABLESPACE TO owner_q", 0},
    {"QuotaElsewhere", "ALTER USER owner_q QUOTA UNLIMITED ON users", 1950},
};

INSTANTIATE_TEST_SUITE_P(Quotas, QuotaTest, ::testing::ValuesIn(kQuotas),
                         [](const auto &info) { return std::string(info.param.name); });

// An array insert stops at the row that finds no room: the rows before it
// stay, that one and those after are not written.
TEST_F(SegmentSpaceTest, ArrayInsertStopsAtTheRowWithoutRoom)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE tiny DATAFILE '/d/tiny.dbf' SIZE 320K EXTENT MANAGEMENT LOCAL "
             "UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLE scott.a (id NUMBER, pad VARCHAR2(1000)) TABLESPACE tiny");
    auto s = scott();
    const std::string pad(900, 'y');
    auto st = s->prepare("INSERT INTO a (id, pad) VALUES (:1, :2)");
    vnsim::ArrayProgress progress;
    s->beginArray();
    int code = 0;
    try {
        st->executeArray(0, 2000, [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
            cells.resize(2);
            cells[0].kind = vnsim::BindCell::Kind::Integer;
            cells[0].integer = it;
            cells[1].kind = vnsim::BindCell::Kind::Text;
            cells[1].text = pad.data();
            cells[1].size = pad.size();
        }, progress);
    } catch (const vnsim::OraError &e) {
        code = e.code;
    }
    s->endArray();
    EXPECT_EQ(code, 1653);
    EXPECT_GT(progress.done, 0u);
    EXPECT_LT(progress.done, 2000u);
    EXPECT_EQ(number(*s, "SELECT count(*) FROM a"), int64_t(progress.done));
    EXPECT_EQ(number(*s, "SELECT max(id) FROM a"), int64_t(progress.done) - 1);
    expectAddsUp(*d, "TINY");
}

// Tables created while another grows take their first extents from the
// same file: the growing one stops where the file is full with all of them.
TEST_F(SegmentSpaceTest, TablesCreatedMidGrowthKeepTheirRoom)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE shared DATAFILE '/d/shared.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL "
             "UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLE scott.grower (id NUMBER, pad VARCHAR2(200)) TABLESPACE shared");
    for (int i = 0; i < 5; ++i)
        exec(*d, hundredRows("scott.grower"));
    ASSERT_GT(number(*d, "SELECT bytes FROM dba_segments WHERE segment_name = 'GROWER'"), 65536);
    for (const char *t : {"late1", "late2", "late3"})
        exec(*d, std::string("CREATE TABLE scott.") + t + " (id NUMBER) TABLESPACE shared");
    int error = 0;
    for (int i = 0; i < 100 && error == 0; ++i)
        error = errorOf(*d, hundredRows("scott.grower"));
    EXPECT_EQ(error, 1653);
    EXPECT_LE(number(*d, "SELECT sum(bytes) FROM dba_segments WHERE tablespace_name = 'SHARED'") + 65536,
              number(*d, "SELECT bytes FROM dba_data_files WHERE tablespace_name = 'SHARED'"));
    EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_segments WHERE tablespace_name = 'SHARED'"), 4);
    expectAddsUp(*d, "SHARED");
}

// An index or LOB segment sharing a file with segments of other kinds,
// some made while it grows and growing themselves: it stops with its own
// error where the file is full with all of them.
struct SharedFileCase {
    const char *name;
    std::vector<std::string> create; // the grower's table in DATA_TS, its segment in SHARED
    const char *batch;  // rows that grow the segment
    const char *segment;
    int error;
    int segments; // in SHARED at the end
};

void PrintTo(const SharedFileCase &c, std::ostream *os)
{
    *os << c.name;
}

class SharedFileTest : public SegmentSpaceTest, public ::testing::WithParamInterface<SharedFileCase>
{
};

TEST_P(SharedFileTest, SegmentFillsASharedFileToItsEnd)
{
    const SharedFileCase &c = GetParam();
    auto d = dba();
    exec(*d, "CREATE TABLESPACE data_ts DATAFILE '/d/data.dbf' SIZE 20M EXTENT MANAGEMENT LOCAL");
    exec(*d, "CREATE TABLESPACE shared DATAFILE '/d/shared.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL "
             "UNIFORM SIZE 64K");
    for (const std::string &sql : c.create)
        exec(*d, sql);
    const std::string segment =
        std::string("SELECT bytes FROM dba_segments WHERE segment_name = '") + c.segment + "'";
    for (int i = 0; i < 3; ++i)
        exec(*d, c.batch);
    ASSERT_GT(number(*d, segment), 65536);
    // A table and its index made now, each taking extents of its own.
    exec(*d, "CREATE TABLE scott.late (id NUMBER, pad VARCHAR2(200)) TABLESPACE shared");
    exec(*d, "CREATE INDEX scott.late_ix ON scott.late (pad, id) TABLESPACE shared");
    for (int i = 0; i < 4; ++i)
        exec(*d, hundredRows("scott.late"));
    ASSERT_GT(number(*d, "SELECT bytes FROM dba_segments WHERE segment_name = 'LATE'"), 65536);
    ASSERT_GT(number(*d, "SELECT bytes FROM dba_segments WHERE segment_name = 'LATE_IX'"), 65536);
    int error = 0;
    std::string message;
    for (int i = 0; i < 100 && error == 0; ++i)
        error = errorOf(*d, c.batch, &message);
    EXPECT_EQ(error, c.error) << message;
    EXPECT_NE(message.find(std::string("SCOTT.") + c.segment), std::string::npos) << message;
    // The file holds them all with its header, and less is left than the
    // failed batch needed (two extents at most).
    const int64_t file = number(*d, "SELECT bytes FROM dba_data_files WHERE tablespace_name = 'SHARED'");
    const int64_t held = number(*d, "SELECT sum(bytes) FROM dba_segments WHERE tablespace_name = 'SHARED'");
    EXPECT_LE(held + 65536, file);
    EXPECT_GT(held + 65536 + 2 * 65536, file);
    EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_segments WHERE tablespace_name = 'SHARED'"), c.segments);
    expectAddsUp(*d, "SHARED");
}

const SharedFileCase kSharedFiles[] = {
    {"Index",
     {"CREATE TABLE scott.keyed (id NUMBER, code VARCHAR2(200)) TABLESPACE data_ts",
      "CREATE INDEX scott.keyed_ix ON scott.keyed (code, id) TABLESPACE shared"},
     "INSERT INTO scott.keyed SELECT level, rpad('k', 150, 'k') || level FROM dual CONNECT BY level <= 100",
     "KEYED_IX", 1654, 3},
    {"LobSegment",
     {"CREATE TABLE scott.notes (id NUMBER, body CLOB) TABLESPACE data_ts LOB (body) STORE AS notes_lob "
      "(TABLESPACE shared DISABLE STORAGE IN ROW CHUNK 8192)"},
     "INSERT INTO scott.notes SELECT level, rpad('n', 3000, 'n') FROM dual CONNECT BY level <= 10",
     "NOTES_LOB", 1691, 4},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SharedFileTest, ::testing::ValuesIn(kSharedFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// MAXEXTENTS stops a segment of a dictionary-managed tablespace at that
// many extents; a locally managed one ignores it.
TEST_F(SegmentSpaceTest, MaxextentsBindsOnlyDictionaryManagedSegments)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE dm DATAFILE '/d/dm.dbf' SIZE 10M EXTENT MANAGEMENT DICTIONARY");
    exec(*d, "CREATE TABLESPACE lm DATAFILE '/d/lm.dbf' SIZE 10M EXTENT MANAGEMENT LOCAL UNIFORM "
             "SIZE 64K");
    for (const char *ts : {"dm", "lm"}) {
        exec(*d, std::string("CREATE TABLE scott.m_") + ts +
                     " (id NUMBER, pad VARCHAR2(200)) TABLESPACE " + ts +
                     " STORAGE (INITIAL 64K NEXT 64K PCTINCREASE 0 MAXEXTENTS 3)");
        int error = 0;
        std::string message;
        for (int i = 0; i < 10 && error == 0; ++i)
            error = errorOf(*d, hundredRows(std::string("scott.m_") + ts), &message);
        const bool dictionary = std::string(ts) == "dm";
        EXPECT_EQ(error, dictionary ? 1631 : 0) << ts << ": " << message;
        const std::string segment = std::string("SELECT extents FROM dba_segments WHERE "
                                                "segment_name = 'M_") +
                                    (dictionary ? "DM'" : "LM'");
        if (dictionary)
            EXPECT_EQ(number(*d, segment), 3);
        else
            EXPECT_GT(number(*d, segment), 3);
    }
}

// Space stays with the segment when rows are deleted, goes back to the
// tablespace with TRUNCATE (not with REUSE STORAGE) and DROP.
TEST_F(SegmentSpaceTest, SpaceReturnsOnTruncateAndDropNotOnDelete)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE k DATAFILE '/d/k.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE "
             "64K");
    exec(*d, "CREATE TABLE scott.k (id NUMBER, pad VARCHAR2(200)) TABLESPACE k");
    const std::string free = "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'K'";
    const std::string segment = "SELECT bytes FROM dba_segments WHERE segment_name = 'K'";
    const int64_t empty = number(*d, free);
    for (int i = 0; i < 5; ++i)
        exec(*d, hundredRows("scott.k"));
    const int64_t full = number(*d, segment);
    ASSERT_GT(full, 65536);
    exec(*d, "DELETE FROM scott.k");
    exec(*d, "COMMIT");
    EXPECT_EQ(number(*d, segment), full);
    // Rows after the delete reuse the room the segment holds.
    exec(*d, hundredRows("scott.k"));
    EXPECT_EQ(number(*d, segment), full);
    exec(*d, "TRUNCATE TABLE scott.k REUSE STORAGE");
    EXPECT_EQ(number(*d, segment), full);
    exec(*d, "TRUNCATE TABLE scott.k");
    EXPECT_EQ(number(*d, segment), 65536);
    EXPECT_EQ(number(*d, free), empty);
    for (int i = 0; i < 5; ++i)
        exec(*d, hundredRows("scott.k"));
    EXPECT_EQ(number(*d, segment), full);
    exec(*d, "DROP TABLE scott.k PURGE");
    EXPECT_EQ(number(*d, free), empty + 65536);
    EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_extents WHERE tablespace_name = 'K'"), 0);
}

// What is dropped takes its extents with it, and only it: an index, a
// partition, a table with its LOB segment, beside a table and a partition
// that keep theirs; no extent outlives its segment.
TEST_F(SegmentSpaceTest, ExtentsGoWithWhatIsDroppedAndOnlyWithIt)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE g DATAFILE '/d/g.dbf' SIZE 8M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    const std::string free = "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'G'";
    const int64_t empty = number(*d, free);
    exec(*d, "CREATE TABLE scott.kept (id NUMBER, pad VARCHAR2(200)) TABLESPACE g");
    exec(*d, "CREATE TABLE scott.gone (id NUMBER, pad VARCHAR2(200), body CLOB) TABLESPACE g LOB (body) STORE AS "
             "gone_lob (TABLESPACE g DISABLE STORAGE IN ROW CHUNK 8192)");
    exec(*d, "CREATE INDEX scott.gone_i ON scott.gone (pad, id) TABLESPACE g");
    exec(*d, "CREATE TABLE scott.pt (id NUMBER, pad VARCHAR2(200)) PARTITION BY RANGE (id) (PARTITION p1 VALUES "
             "LESS THAN (1000) TABLESPACE g, PARTITION p2 VALUES LESS THAN (MAXVALUE) TABLESPACE g)");
    exec(*d, "INSERT INTO scott.gone SELECT level, rpad('x', 200, 'x'), rpad('c', 3000, 'c') FROM dual CONNECT BY "
             "level <= 100");
    for (int i = 0; i < 5; ++i) {
        exec(*d, hundredRows("scott.kept"));
        exec(*d, "INSERT INTO scott.gone SELECT level, rpad('x', 200, 'x'), NULL FROM dual CONNECT BY level <= 100");
        for (int base : {0, 1000})
            exec(*d, "INSERT INTO scott.pt SELECT level + " + std::to_string(base + i * 100) +
                         ", rpad('x', 200, 'x') FROM dual CONNECT BY level <= 100");
    }
    exec(*d, "COMMIT");
    auto extents = [&](const std::string &segment, const std::string &partition) {
        return number(*d, "SELECT count(*) FROM dba_extents WHERE tablespace_name = 'G' AND segment_name = '" +
                              segment + "'" + (partition.empty() ? "" : " AND partition_name = '" + partition + "'"));
    };
    const std::string file = std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file();
    auto everyExtentHasItsSegment = [&] {
        EXPECT_EQ(rawRows(file, "SELECT count(*) FROM \"vn$extents\"")[0][0],
                  std::to_string(number(*d, "SELECT count(*) FROM dba_extents WHERE extent_id > 0")));
    };
    for (const char *segment : {"KEPT", "GONE", "GONE_I", "GONE_LOB"})
        ASSERT_GT(extents(segment, ""), 1) << segment;
    ASSERT_GT(extents("PT", "P1"), 1);
    const int64_t kept = extents("KEPT", ""), p2 = extents("PT", "P2");
    ASSERT_GT(p2, 1);
    everyExtentHasItsSegment();
    struct Step {
        const char *sql;
        std::vector<std::pair<std::string, std::string>> gone;
    };
    const Step steps[] = {
        {"DROP INDEX scott.gone_i", {{"GONE_I", ""}}},
        {"ALTER TABLE scott.pt DROP PARTITION p1", {{"PT", "P1"}}},
        {"DROP TABLE scott.gone PURGE", {{"GONE", ""}, {"GONE_LOB", ""}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.sql);
        exec(*d, step.sql);
        for (const auto &[segment, partition] : step.gone)
            EXPECT_EQ(extents(segment, partition), 0) << segment << " " << partition;
        EXPECT_EQ(extents("KEPT", ""), kept);
        EXPECT_EQ(extents("PT", "P2"), p2);
        everyExtentHasItsSegment();
        expectAddsUp(*d, "G");
    }
    exec(*d, "DROP TABLE scott.kept PURGE");
    exec(*d, "DROP TABLE scott.pt PURGE");
    EXPECT_EQ(number(*d, free), empty);
    everyExtentHasItsSegment();
}

// A DDL reads the extents of what went since the last one: an extent left
// behind by a write nobody noted goes only once the database says that
// deletions went unnoted.
TEST_F(SegmentSpaceTest, UnnotedDeletionsAreFoundWhenTheDatabaseSaysSo)
{
    auto d = dba();
    const std::string file = std::static_pointer_cast<vnsim::InstanceImpl>(inst_)->file();
    const std::string left = "SELECT count(*) FROM \"vn$extents\" WHERE object_id = 987654321";
    rawWrite(file, "INSERT INTO \"vn$extents\" VALUES (987654321, 1, 1, 9, 65536)");
    exec(*d, "CREATE TABLE scott.one (n NUMBER)");
    EXPECT_EQ(rawRows(file, left), (Rows{{"1"}}));
    rawWrite(file, "INSERT INTO \"vn$meta\" VALUES ('segments_unnoted', 'Y')");
    exec(*d, "CREATE TABLE scott.two (n NUMBER)");
    EXPECT_EQ(rawRows(file, left), (Rows{{"0"}}));
    EXPECT_EQ(rawRows(file, "SELECT count(*) FROM \"vn$meta\" WHERE key = 'segments_unnoted'"), (Rows{{"0"}}));
}

// An index in a tablespace of its own grows with its entries as the rows
// arrive, by the same rules: the figures add up at every step, the batch
// that finds no room fails whole with ORA-01654 naming the index, a file
// added lets it in, and a truncate gives the index's extents back.
TEST_F(SegmentSpaceTest, IndexFillsItsTablespaceThenAnAddedFileTakesMore)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE data_ts DATAFILE '/d/data.dbf' SIZE 20M EXTENT MANAGEMENT LOCAL");
    exec(*d, "CREATE TABLESPACE idx_ts DATAFILE '/d/idx01.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL "
             "UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLE scott.keyed (id NUMBER, code VARCHAR2(200)) TABLESPACE data_ts");
    exec(*d, "CREATE INDEX scott.keyed_ix ON scott.keyed (code, id) TABLESPACE idx_ts");
    auto s = scott();
    const std::string index = "SELECT bytes FROM dba_segments WHERE segment_name = 'KEYED_IX'";
    const std::string free = "SELECT nvl(sum(bytes), 0) FROM dba_free_space WHERE tablespace_name = 'IDX_TS'";
    const int64_t freeAtStart = number(*d, free);
    int64_t last = number(*d, index);
    EXPECT_EQ(last, 65536);
    int batches = 0, error = 0;
    std::string message;
    const std::string batch = "INSERT INTO keyed SELECT level, rpad('k', 150, 'k') || level FROM dual "
                              "CONNECT BY level <= 100";
    while (batches < 100 && (error = errorOf(*s, batch, &message)) == 0) {
        ++batches;
        const int64_t bytes = number(*d, index);
        EXPECT_GE(bytes, last);
        // Some 160 bytes an entry, in leaves 90% full.
        EXPECT_GE(bytes, batches * 100 * 160);
        EXPECT_EQ(number(*d, free), freeAtStart - (bytes - 65536)) << "batch " << batches;
        expectAddsUp(*d, "IDX_TS");
        last = bytes;
    }
    ASSERT_EQ(error, 1654) << message;
    EXPECT_NE(message.find("unable to extend index SCOTT.KEYED_IX by 8 in tablespace IDX_TS"), std::string::npos)
        << message;
    EXPECT_GT(batches, 3);
    EXPECT_EQ(number(*s, "SELECT count(*) FROM keyed"), batches * 100);
    EXPECT_EQ(number(*d, index), last);
    expectAddsUp(*d, "IDX_TS");
    expectAddsUp(*d, "DATA_TS");

    exec(*d, "ALTER TABLESPACE idx_ts ADD DATAFILE '/d/idx02.dbf' SIZE 1M");
    EXPECT_EQ(errorOf(*s, batch), 0);
    EXPECT_GT(number(*d, index), last);
    expectAddsUp(*d, "IDX_TS");

    exec(*s, "TRUNCATE TABLE keyed");
    EXPECT_EQ(number(*d, index), 65536);
    EXPECT_EQ(number(*d, free), freeAtStart + 1048576 - 65536);
}

// A LOB segment grows by whole chunks with the values kept out of the row;
// values kept in the row take nothing of it. Without room the insert fails
// with ORA-01691 naming the LOB segment.
TEST_F(SegmentSpaceTest, LobSegmentGrowsWithValuesOutOfTheRow)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE lob_ts DATAFILE '/d/lob01.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL "
             "UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLE scott.docs (id NUMBER, body CLOB) LOB (body) STORE AS docs_lob "
             "(TABLESPACE lob_ts ENABLE STORAGE IN ROW CHUNK 8192)");
    exec(*d, "CREATE TABLE scott.notes (id NUMBER, body CLOB) LOB (body) STORE AS notes_lob "
             "(TABLESPACE lob_ts DISABLE STORAGE IN ROW CHUNK 8192)");
    auto s = scott();
    const std::string docs = "SELECT bytes FROM dba_segments WHERE segment_name = 'DOCS_LOB'";
    const std::string notes = "SELECT bytes FROM dba_segments WHERE segment_name = 'NOTES_LOB'";
    // Short values stay in the row.
    exec(*s, "INSERT INTO docs SELECT level, rpad('d', 1000, 'd') FROM dual CONNECT BY level <= 200");
    EXPECT_EQ(number(*d, docs), 65536);
    // Stored out of the row, each takes a chunk.
    int batches = 0, error = 0;
    std::string message;
    const std::string batch =
        "INSERT INTO notes SELECT level, rpad('n', 3000, 'n') FROM dual CONNECT BY level <= 10";
    int64_t last = number(*d, notes);
    while (batches < 50 && (error = errorOf(*s, batch, &message)) == 0) {
        ++batches;
        const int64_t bytes = number(*d, notes);
        EXPECT_GE(bytes, 8192 + batches * 10 * 8192) << "batch " << batches;
        EXPECT_LE(bytes, 8192 + batches * 10 * 8192 + 65536) << "batch " << batches;
        expectAddsUp(*d, "LOB_TS");
        last = bytes;
    }
    ASSERT_EQ(error, 1691) << message;
    EXPECT_NE(message.find("unable to extend lob segment SCOTT.NOTES_LOB by 8 in tablespace LOB_TS"),
              std::string::npos)
        << message;
    EXPECT_EQ(number(*s, "SELECT count(*) FROM notes"), batches * 10);
    EXPECT_EQ(number(*d, notes), last);
    EXPECT_EQ(number(*d, docs), 65536);
    expectAddsUp(*d, "LOB_TS");
    // The segments go with their table.
    exec(*s, "COMMIT");
    exec(*d, "DROP TABLE scott.notes PURGE");
    EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_extents WHERE tablespace_name = 'LOB_TS' AND segment_name = "
                         "'NOTES_LOB'"),
              0);
    expectAddsUp(*d, "LOB_TS");
}

// The partitions of a table grow with the rows each holds, in their own
// tablespaces: a full partition fails the rows bound for it with ORA-01688
// naming it, while the others still take theirs.
TEST_F(SegmentSpaceTest, PartitionFillsItsTablespaceWhileTheOthersGoOn)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE pt_a DATAFILE '/d/pt_a.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLESPACE pt_b DATAFILE '/d/pt_b.dbf' SIZE 8M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLE scott.pt (id NUMBER, pad VARCHAR2(200)) PARTITION BY RANGE (id) "
             "(PARTITION p1 VALUES LESS THAN (1000) TABLESPACE pt_a, PARTITION p2 VALUES LESS THAN "
             "(MAXVALUE) TABLESPACE pt_b)");
    auto s = scott();
    auto part = [&](const char *name) {
        return number(*d, std::string("SELECT bytes FROM dba_segments WHERE segment_name = 'PT' AND "
                                      "partition_name = '") + name + "'");
    };
    int batches = 0, error = 0;
    std::string message;
    int64_t last = part("P1");
    while (batches < 100 && (error = errorOf(*s, hundredRows("pt"), &message)) == 0) {
        ++batches;
        const int64_t bytes = part("P1");
        EXPECT_GE(bytes, last);
        // Some 210 bytes a row in blocks 90% full.
        EXPECT_GE(bytes, batches * 100 * 210) << "batch " << batches;
        expectAddsUp(*d, "PT_A");
        last = bytes;
    }
    ASSERT_EQ(error, 1688) << message;
    EXPECT_NE(message.find("unable to extend table SCOTT.PT partition P1 by 8 in tablespace PT_A"), std::string::npos)
        << message;
    EXPECT_EQ(number(*s, "SELECT count(*) FROM pt PARTITION (p1)"), batches * 100);
    EXPECT_EQ(part("P2"), 65536);
    // Rows of the other partition still go in, and it grows as they come.
    for (int i = 0; i < 5; ++i)
        exec(*s, "INSERT INTO pt SELECT 1000 + level, rpad('x', 200, 'x') FROM dual CONNECT BY level <= 100");
    EXPECT_GE(part("P2"), 500 * 210);
    expectAddsUp(*d, "PT_A");
    expectAddsUp(*d, "PT_B");
    exec(*s, "TRUNCATE TABLE pt");
    EXPECT_EQ(part("P1"), 65536);
    EXPECT_EQ(part("P2"), 65536);
}

// Statements about files and tablespaces the database refuses as Oracle
// does in its state (no archiving) and extent management.
struct RefusedCase {
    const char *name;
    const char *statement;
    int error;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedTest : public SegmentSpaceTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedTest, StatementAnswersAsOracle)
{
    const RefusedCase &c = GetParam();
    auto d = dba();
    exec(*d, "CREATE TABLESPACE lm DATAFILE '/d/lm.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL");
    exec(*d, "CREATE TABLESPACE dm DATAFILE '/d/dm.dbf' SIZE 1M EXTENT MANAGEMENT DICTIONARY");
    exec(*d, "CREATE TEMPORARY TABLESPACE tmp2 TEMPFILE '/d/tmp2.dbf' SIZE 1M");
    std::string message;
    EXPECT_EQ(errorOf(*d, c.statement, &message), c.error) << message;
}

const RefusedCase kRefused[] = {
    {"DatafileOfflineWithoutArchiving", "ALTER DATABASE DATAFILE '/d/lm.dbf' OFFLINE", 1145},
    {"DatafileOfflineDrop", "ALTER DATABASE DATAFILE '/d/lm.dbf' OFFLINE DROP", 0},
    {"TempfileOffline", "ALTER DATABASE TEMPFILE '/d/tmp2.dbf' OFFLINE", 0},
    {"MinimumExtentLocallyManaged", "ALTER TABLESPACE lm MINIMUM EXTENT 128K", 25143},
    {"MinimumExtentDictionaryManaged", "ALTER TABLESPACE dm MINIMUM EXTENT 128K", 0},
    {"TemporaryUniformWithoutExtentManagement",
     "CREATE TEMPORARY TABLESPACE t3 TEMPFILE '/d/t3.dbf' SIZE 1M UNIFORM SIZE 1M", 922},
    {"TemporaryUniform",
     "CREATE TEMPORARY TABLESPACE t3 TEMPFILE '/d/t3.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL UNIFORM "
     "SIZE 1M",
     0},
};

INSTANTIATE_TEST_SUITE_P(Statements, RefusedTest, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

// CREATE TABLE ... AS SELECT into tablespace C: the copy's segments take
// the extents the same rows inserted would; without room or quota it fails
// and leaves neither a table nor extents nor less free space.
struct CopyCase {
    const char *name;
    const char *tablespace; // the CREATE TABLESPACE statement of tablespace C
    const char *quota;      // the owner's quota on C
    const char *key;        // a constraint clause of the tables, or ""
    int rows;               // of some 200 bytes each, none alike
    int error;
    const char *message; // a part of the error's text
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.name;
}

class CopyTest : public SegmentSpaceTest, public ::testing::WithParamInterface<CopyCase>
{
protected:
    static std::string rowsOf(int n)
    {
        return "SELECT level id, rpad(level, 200, 'x') pad FROM dual CONNECT BY level <= " + std::to_string(n);
    }
};

TEST_P(CopyTest, CopyTakesItsExtents)
{
    const CopyCase &c = GetParam();
    auto d = dba();
    exec(*d, c.tablespace);
    exec(*d, "CREATE USER owner_c IDENTIFIED BY p DEFAULT TABLESPACE c");
    exec(*d, "GRANT CREATE SESSION, CREATE TABLE TO owner_c");
    exec(*d, std::string("ALTER USER owner_c QUOTA ") + c.quota + " ON c");
    auto o = vnsim::Session::logon(inst_, "owner_c", "p");
    const std::string key = *c.key ? std::string(", ") + c.key : std::string();
    Rows inserted;
    auto segments = [&](const std::string &table) {
        return query(*d, "SELECT segment_type, bytes, extents FROM dba_segments s WHERE owner = 'OWNER_C' AND "
                         "(segment_name = '" + table + "' OR segment_name IN (SELECT index_name FROM "
                         "dba_indexes WHERE table_name = '" + table + "')) ORDER BY 1");
    };
    if (c.error == 0) {
        // The twin: the same rows inserted into a table of the same shape.
        exec(*o, "CREATE TABLE twin (id NUMBER, pad VARCHAR2(200)" +
                     (*c.key ? ", CONSTRAINT twin_k " + std::string(c.key) : std::string()) + ")");
        exec(*o, "INSERT INTO twin " + rowsOf(c.rows));
        inserted = segments("TWIN");
        ASSERT_FALSE(inserted.empty());
    }
    auto files = [&] { return number(*d, "SELECT sum(bytes) FROM dba_data_files WHERE tablespace_name = 'C'"); };
    const int64_t free = number(*d, "SELECT nvl(sum(bytes), 0) FROM dba_free_space WHERE tablespace_name = 'C'");
    const int64_t filesBefore = files();
    std::string message;
    EXPECT_EQ(errorOf(*o, "CREATE TABLE copy (id, pad" + (*c.key ? ", CONSTRAINT copy_k " + std::string(c.key) : std::string()) +
                          ") AS " + rowsOf(c.rows),
                      &message),
              c.error)
        << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    const Rows copied = segments("COPY");
    const int64_t copiedBytes = number(*d, "SELECT nvl(sum(bytes), 0) FROM dba_segments WHERE owner = 'OWNER_C' "
                                           "AND segment_name <> 'TWIN' AND segment_name NOT LIKE 'TWIN%'");
    if (c.error == 0) {
        EXPECT_EQ(copied, inserted);
        EXPECT_GT(std::stoll(copied[0][2]), 1) << "more than the first extent";
        // What the copy took left the free space, or grew the file.
        EXPECT_EQ(number(*d, "SELECT nvl(sum(bytes), 0) FROM dba_free_space WHERE tablespace_name = 'C'"),
                  free + (files() - filesBefore) - copiedBytes);
        EXPECT_EQ(number(*o, "SELECT count(*) FROM copy"), c.rows);
    } else {
        EXPECT_TRUE(copied.empty()) << ::testing::PrintToString(copied);
        EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_tables WHERE owner = 'OWNER_C'"), 0);
        EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_extents WHERE owner = 'OWNER_C'"), 0);
        EXPECT_EQ(number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'C'"), free);
        EXPECT_EQ(files(), filesBefore);
        EXPECT_EQ(errorOf(*o, "SELECT count(*) FROM copy"), 942);
    }
    expectAddsUp(*d, "C");
}

const CopyCase kCopies[] = {
    {"UniformExtents",
     "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K", "UNLIMITED",
     "", 3000, 0, ""},
    {"SystemAllocatedWithKey", "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 16M EXTENT MANAGEMENT LOCAL",
     "UNLIMITED", "PRIMARY KEY (pad)", 6000, 0, ""},
    {"FileGrowsForTheCopy",
     "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 256K AUTOEXTEND ON NEXT 128K MAXSIZE 8M EXTENT "
     "MANAGEMENT LOCAL UNIFORM SIZE 128K",
     "UNLIMITED", "", 3000, 0, ""},
    {"TablespaceFull",
     "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 128K", "UNLIMITED",
     "", 10000, 1652, "ORA-01652: unable to extend temp segment by 16 in tablespace C"},
    // The rows alone fit; their key's entries, as wide, do not.
    {"TablespaceFullForTheKey",
     "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 1M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K", "UNLIMITED",
     "UNIQUE (pad)", 2200, 1652, "unable to extend temp segment by 8 in tablespace C"},
    {"FileReachesItsMaximum",
     "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 256K AUTOEXTEND ON NEXT 128K MAXSIZE 1M", "UNLIMITED", "",
     10000, 1652, "unable to extend temp segment"},
    {"PastTheQuota",
     "CREATE TABLESPACE c DATAFILE '/d/c.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K", "256K", "",
     3000, 1536, "ORA-01536: space quota exceeded for tablespace 'C'"},
};

INSTANTIATE_TEST_SUITE_P(Copies, CopyTest, ::testing::ValuesIn(kCopies),
                         [](const auto &info) { return std::string(info.param.name); });

// ALTER TABLE ... MOVE builds the table's segment anew where it now lies:
// its extents leave the old tablespace's files for the new one's, and a
// tablespace without room refuses the move and keeps the table as it was.
TEST_F(SegmentSpaceTest, MoveTakesExtentsWhereTheTableGoes)
{
    auto d = dba();
    exec(*d, "CREATE TABLESPACE a DATAFILE '/d/a.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLESPACE b DATAFILE '/d/b.dbf' SIZE 4M EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLESPACE tiny DATAFILE '/d/tiny.dbf' SIZE 256K EXTENT MANAGEMENT LOCAL UNIFORM SIZE 64K");
    exec(*d, "CREATE TABLE scott.m (id NUMBER, pad VARCHAR2(200)) TABLESPACE a");
    auto s = scott();
    exec(*s, "INSERT INTO m SELECT level, rpad('x', 200, 'x') FROM dual CONNECT BY level <= 3000");
    const Rows before = query(*d, "SELECT bytes, extents FROM dba_segments WHERE segment_name = 'M'");
    const int64_t freeA = number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'A'");
    const int64_t freeB = number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'B'");
    const int64_t bytes = std::stoll(before.at(0).at(0));
    ASSERT_GT(bytes, 65536);

    std::string message;
    EXPECT_EQ(errorOf(*s, "ALTER TABLE m MOVE TABLESPACE tiny", &message), 1652) << message;
    EXPECT_NE(message.find("unable to extend temp segment by 8 in tablespace TINY"), std::string::npos)
        << message;
    EXPECT_EQ(query(*d, "SELECT tablespace_name, bytes, extents FROM dba_segments WHERE segment_name = 'M'"),
              (Rows{{"A", before[0][0], before[0][1]}}));
    EXPECT_EQ(number(*s, "SELECT count(*) FROM m"), 3000);

    exec(*s, "ALTER TABLE m MOVE TABLESPACE b");
    EXPECT_EQ(query(*d, "SELECT tablespace_name, bytes, extents FROM dba_segments WHERE segment_name = 'M'"),
              (Rows{{"B", before[0][0], before[0][1]}}));
    EXPECT_EQ(number(*d, "SELECT count(*) FROM dba_extents e JOIN dba_data_files f ON f.file_id = e.file_id "
                         "WHERE e.segment_name = 'M' AND f.tablespace_name <> 'B'"),
              0);
    EXPECT_EQ(number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'A'"), freeA + bytes);
    EXPECT_EQ(number(*d, "SELECT sum(bytes) FROM dba_free_space WHERE tablespace_name = 'B'"), freeB - bytes);
    for (const char *ts : {"A", "B", "TINY"})
        expectAddsUp(*d, ts);
    EXPECT_EQ(number(*s, "SELECT count(*) FROM m"), 3000);
}

} // namespace

namespace
{

// The CREATE statements the tablespace editor writes, run on the release
// they are written for, and what the dictionary then shows.
struct EditorForm {
    const char *name;
    const char *release;
    const char *statement;
    const char *check; // a query of the new tablespace
    Rows expected;
};

void PrintTo(const EditorForm &c, std::ostream *os)
{
    *os << c.name;
}

class EditorFormTest : public SimTest, public ::testing::WithParamInterface<EditorForm>
{
protected:
    std::string profile() const override { return GetParam().release; }
};

TEST_P(EditorFormTest, CreateShowsInTheDictionary)
{
    const EditorForm &c = GetParam();
    auto d = dba();
    std::string message;
    ASSERT_EQ(errorOf(*d, c.statement, &message), 0) << message;
    EXPECT_EQ(query(*d, c.check), c.expected);
}

const EditorForm kForms[] = {
    {"PermanentLocalAuto10g", "10.2.0.4",
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE ,\n         '/d/app02.dbf' "
     "SIZE 20M REUSE AUTOEXTEND ON NEXT 5M MAXSIZE UNLIMITED\nLOGGING\nONLINE\nEXTENT "
     "MANAGEMENT LOCAL AUTOALLOCATE\nSEGMENT SPACE MANAGEMENT AUTO",
     "SELECT t.status, t.extent_management, t.allocation_type, t.segment_space_management, "
     "f.file_name, f.bytes, f.autoextensible, f.increment_by FROM dba_tablespaces t, "
     "dba_data_files f WHERE t.tablespace_name = 'APP' AND f.tablespace_name = 'APP' ORDER BY "
     "f.file_name",
     {{"ONLINE", "LOCAL", "SYSTEM", "AUTO", "/d/app01.dbf", "10485760", "NO", "0"},
      {"ONLINE", "LOCAL", "SYSTEM", "AUTO", "/d/app02.dbf", "20971520", "YES", "640"}}},
    {"PermanentUniformBlockSizeOffline9i", "9.2.0.1",
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \nLOGGING\nOFFLINE\n"
     "BLOCKSIZE 16K\nEXTENT MANAGEMENT LOCAL UNIFORM SIZE 256K\nSEGMENT SPACE MANAGEMENT AUTO",
     "SELECT status, block_size, allocation_type, next_extent FROM dba_tablespaces WHERE "
     "tablespace_name = 'APP'",
     {{"OFFLINE", "16384", "UNIFORM", "262144"}}},
    {"DictionaryManaged8i", "8.1.7",
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \nDEFAULT STORAGE(INITIAL "
     "64K NEXT 1M PCTINCREASE 0)\nMINIMUM EXTENT 64K\nNOLOGGING\nONLINE\nEXTENT MANAGEMENT "
     "DICTIONARY",
     "SELECT logging, extent_management, initial_extent, next_extent, pct_increase, min_extlen "
     "FROM dba_tablespaces WHERE tablespace_name = 'APP'",
     {{"NOLOGGING", "DICTIONARY", "65536", "1048576", "0", "65536"}}},
    {"Oracle7", "7.3.4",
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \nDEFAULT STORAGE(INITIAL "
     "64K NEXT 1M PCTINCREASE 0)\nONLINE",
     "SELECT status, initial_extent, next_extent FROM dba_tablespaces WHERE tablespace_name = "
     "'APP'",
     {{"ONLINE", "65536", "1048576"}}},
    {"TemporaryUniform9i", "9.2.0.1",
     "CREATE TEMPORARY TABLESPACE APP\nTEMPFILE '/d/t.dbf' SIZE 8M REUSE \nEXTENT MANAGEMENT "
     "LOCAL UNIFORM SIZE 2M",
     "SELECT t.contents, t.allocation_type, t.next_extent, f.bytes FROM dba_tablespaces t, "
     "dba_temp_files f WHERE t.tablespace_name = 'APP' AND f.tablespace_name = 'APP'",
     {{"TEMPORARY", "UNIFORM", "2097152", "8388608"}}},
    {"Undo9i", "9.2.0.1",
     "CREATE UNDO TABLESPACE APP\nDATAFILE '/d/t.dbf' SIZE 8M REUSE \nEXTENT MANAGEMENT LOCAL "
     "AUTOALLOCATE",
     "SELECT contents, extent_management FROM dba_tablespaces WHERE tablespace_name = 'APP'",
     {{"UNDO", "LOCAL"}}},
};

INSTANTIATE_TEST_SUITE_P(Forms, EditorFormTest, ::testing::ValuesIn(kForms),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
