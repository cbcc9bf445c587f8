// The statements of the tablespace editor from plain values: CREATE in each
// type and release, ALTER in its order, the drop before a re-creation, and
// the file grid's rows.
#include "admin/vntbsddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QString joinedTbsddl(const QStringList &lines)
{
    return lines.join(u'\n');
}

TvnTbsDef permanent()
{
    TvnTbsDef d;
    d.Type = 0;
    d.ExtManagement = 1;
    d.SegManagement = 0;
    d.Files = {{u"/d/app01.dbf"_qs, u"10"_qs, u"0"_qs, u"0"_qs},
               {u"/d/app02.dbf"_qs, u"20"_qs, u"5"_qs, u"UNLIMITED"_qs},
               {}};
    return d;
}

struct TbsddlCreateCase
{
    const char *name;
    int version;
    TvnTbsDef def;
    TvnTbsScript script;
    const char *expected;
};

void PrintTo(const TbsddlCreateCase &c, std::ostream *os)
{
    *os << c.name;
}

class TbsCreate : public ::testing::TestWithParam<TbsddlCreateCase>
{
};

TEST_P(TbsCreate, WritesTheStatementOfTheTypeAndRelease)
{
    const TbsddlCreateCase &c = GetParam();
    QStringList lines;
    TbsCreateDDL(c.def, u"APP"_qs, c.version, c.script, lines);
    EXPECT_EQ(joinedTbsddl(lines).toStdString(), c.expected);
}

TvnTbsDef dictionaryManaged()
{
    TvnTbsDef d = permanent();
    d.ExtManagement = 0;
    d.SegManagement = 1;
    d.Init = {u"64"_qs, u"KB"_qs};
    d.Next = {u"1"_qs, u"MB"_qs};
    d.PctInc = u"0"_qs;
    d.Minimum = {u"64"_qs, u"KB"_qs};
    d.Logging = false;
    d.Files.resize(1);
    return d;
}

TvnTbsDef withType(int type, TvnTbsSize local = {})
{
    TvnTbsDef d = permanent();
    d.Type = type;
    d.LocalSize = local;
    d.Files = {{u"/d/t.dbf"_qs, u"8"_qs, u""_qs, u""_qs}, {}};
    return d;
}

TvnTbsDef uniformBlocks()
{
    TvnTbsDef d = permanent();
    d.LocalSize = {u"256"_qs, u"KB"_qs};
    d.BlockSize = {u"16"_qs, u"KB"_qs};
    d.Online = false;
    d.Files.resize(1);
    return d;
}

const TbsddlCreateCase kCreates[] = {
    {"PermanentLocalAuto", 100000, permanent(), {},
     "CREATE TABLESPACE APP\n"
     "DATAFILE '/d/app01.dbf' SIZE 10M REUSE ,\n"
     "         '/d/app02.dbf' SIZE 20M REUSE AUTOEXTEND ON NEXT 5M MAXSIZE UNLIMITED\n"
     "LOGGING\nONLINE\nEXTENT MANAGEMENT LOCAL AUTOALLOCATE\nSEGMENT SPACE MANAGEMENT AUTO\n/"},
    {"PermanentUniformBlockSizeOffline", 92000, uniformBlocks(), {},
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \nLOGGING\nOFFLINE\n"
     "BLOCKSIZE 16K\nEXTENT MANAGEMENT LOCAL UNIFORM SIZE 256K\nSEGMENT SPACE MANAGEMENT AUTO\n/"},
    {"DictionaryManagedStorage", 81700, dictionaryManaged(), {},
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \n"
     "DEFAULT STORAGE(INITIAL 64K NEXT 1M PCTINCREASE 0)\nMINIMUM EXTENT 64K\nNOLOGGING\nONLINE\n"
     "EXTENT MANAGEMENT DICTIONARY\n/"},
    {"ScriptWithoutStorageAndLogging", 100000, dictionaryManaged(), {true, false, false},
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \nONLINE\n"
     "EXTENT MANAGEMENT DICTIONARY\nSEGMENT SPACE MANAGEMENT MANUAL\n/"},
    {"Oracle8NoExtentOrLoggingBefore80", 73400, dictionaryManaged(), {},
     "CREATE TABLESPACE APP\nDATAFILE '/d/app01.dbf' SIZE 10M REUSE \n"
     "DEFAULT STORAGE(INITIAL 64K NEXT 1M PCTINCREASE 0)\nONLINE\n/"},
    {"TemporaryUniformInExtentManagement", 90200, withType(1, {u"2"_qs, u"MB"_qs}), {},
     "CREATE TEMPORARY TABLESPACE APP\nTEMPFILE '/d/t.dbf' SIZE 8M REUSE \n"
     "EXTENT MANAGEMENT LOCAL UNIFORM SIZE 2M\n/"},
    {"TemporaryDefaultUniform", 90200, withType(1), {},
     "CREATE TEMPORARY TABLESPACE APP\nTEMPFILE '/d/t.dbf' SIZE 8M REUSE \n/"},
    {"UndoWithoutSegmentSpace", 92000, withType(2), {},
     "CREATE UNDO TABLESPACE APP\nDATAFILE '/d/t.dbf' SIZE 8M REUSE \n"
     "EXTENT MANAGEMENT LOCAL AUTOALLOCATE\n/"},
    {"SegmentSpaceOnlyFrom90", 81700, permanent(), {},
     "CREATE TABLESPACE APP\n"
     "DATAFILE '/d/app01.dbf' SIZE 10M REUSE ,\n"
     "         '/d/app02.dbf' SIZE 20M REUSE AUTOEXTEND ON NEXT 5M MAXSIZE UNLIMITED\n"
     "LOGGING\nONLINE\nEXTENT MANAGEMENT LOCAL AUTOALLOCATE\n/"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TbsCreate, ::testing::ValuesIn(kCreates),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TbsAlter, WritesChangesInTheEditorsOrder)
{
    TvnTbsDef loaded = permanent();
    loaded.ExtManagement = 0;
    loaded.Init = {u"64"_qs, u"KB"_qs};
    TvnTbsDef now = loaded;
    now.Files[0].Size = u"15"_qs;
    now.Files[1].Increment = u"0"_qs;
    now.Files[1].Maximum = u"0"_qs;
    now.Files[2] = {u"/d/app03.dbf"_qs, u"5"_qs, u"1"_qs, u"50"_qs};
    now.Files << TvnTbsFile{u"/d/app04.dbf"_qs, u"5"_qs, u""_qs, u"UNLIMITED"_qs} << TvnTbsFile{};
    now.Logging = false;
    now.Init = {u"128"_qs, u"KB"_qs};
    now.PctInc = u"0"_qs;
    now.Minimum = {u"1"_qs, u"MB"_qs};
    now.Online = false;
    now.ReadOnly = true;
    QStringList lines;
    TbsAlterDDL(loaded, now, u"APP"_qs, 100000, lines);
    EXPECT_EQ(joinedTbsddl(lines).toStdString(),
              "ALTER TABLESPACE APP ADD DATAFILE '/d/app03.dbf' SIZE 5M AUTOEXTEND ON NEXT 1M "
              "MAXSIZE 50M\n/\n"
              "ALTER TABLESPACE APP ADD DATAFILE '/d/app04.dbf' SIZE 5M AUTOEXTEND ON  MAXSIZE "
              "UNLIMITED\n/\n"
              "ALTER TABLESPACE APP NOLOGGING\n/\n"
              "ALTER TABLESPACE APP DEFAULT STORAGE(INITIAL 128K PCTINCREASE 0)\n/\n"
              "ALTER TABLESPACE APP MINIMUM EXTENT 1M\n/\n"
              "ALTER TABLESPACE APP OFFLINE\n/\n"
              "ALTER TABLESPACE APP READ ONLY\n/\n"
              "ALTER DATABASE DATAFILE '/d/app01.dbf' RESIZE 15M\n/\n"
              "ALTER DATABASE DATAFILE '/d/app02.dbf' AUTOEXTEND OFF\n/");
}

TEST(TbsAlter, TemporaryFilesAndReadWriteAndNothingChanged)
{
    TvnTbsDef loaded = withType(1);
    loaded.ReadOnly = true;
    QStringList lines;
    TbsAlterDDL(loaded, loaded, u"T"_qs, 100000, lines);
    EXPECT_TRUE(lines.isEmpty());
    TvnTbsDef now = loaded;
    now.ReadOnly = false;
    now.Files[0].Maximum = u"UNLIMITED"_qs;
    now.Files[1] = {u"/d/t2.dbf"_qs, u"4"_qs, u""_qs, u""_qs};
    TbsAlterDDL(loaded, now, u"T"_qs, 100000, lines);
    EXPECT_EQ(joinedTbsddl(lines).toStdString(),
              "ALTER TABLESPACE T ADD TEMPFILE '/d/t2.dbf' SIZE 4M \n/\n"
              "ALTER TABLESPACE T READ WRITE\n/\n"
              "ALTER DATABASE TEMPFILE '/d/t.dbf' AUTOEXTEND ON  MAXSIZE UNLIMITED\n/");
}

TEST(TbsRecreate, TypeBlockExtentUniformAndSegmentSpaceNeedIt)
{
    const TvnTbsDef loaded = permanent();
    std::vector<std::pair<const char *, TvnTbsDef>> changes;
    auto with = [&](const char *what, auto change) {
        TvnTbsDef d = loaded;
        change(d);
        changes.push_back({what, d});
    };
    with("type", [](TvnTbsDef &d) { d.Type = 1; });
    with("block size", [](TvnTbsDef &d) { d.BlockSize = {u"4"_qs, u"KB"_qs}; });
    with("block unit", [](TvnTbsDef &d) { d.BlockSize.Unit = u"B"_qs; });
    with("extent management", [](TvnTbsDef &d) { d.ExtManagement = 0; });
    with("uniform size", [](TvnTbsDef &d) { d.LocalSize = {u"1"_qs, u"MB"_qs}; });
    with("segment space", [](TvnTbsDef &d) { d.SegManagement = 1; });
    for (const auto &[what, d] : changes)
        EXPECT_TRUE(TbsTypeChanged(loaded, d)) << what;
    TvnTbsDef other = loaded;
    other.Online = false;
    other.Files[0].Size = u"99"_qs;
    other.Init = {u"1"_qs, u"MB"_qs};
    EXPECT_FALSE(TbsTypeChanged(loaded, other));
    QStringList lines;
    TbsDropDDL(u"app"_qs, lines);
    EXPECT_EQ(joinedTbsddl(lines).toStdString(),
              "ALTER TABLESPACE \"app\" OFFLINE\n/\nDROP TABLESPACE \"app\"\n/");
}

TEST(TbsRecreate, SizesWrittenExactlyAndEachTypeDroppedAsOracleAllows)
{
    TvnTbsDef d = permanent();
    d.Files = {{u"/d/k.dbf"_qs, u"1500K"_qs, u"640K"_qs, u"5000K"_qs}, {}};
    d.ReadOnly = true;
    QStringList lines;
    TbsCreateDDL(d, u"KTS"_qs, 100000, {}, lines);
    const QString text = joinedTbsddl(lines);
    EXPECT_TRUE(text.contains(u"DATAFILE '/d/k.dbf' SIZE 1500K REUSE AUTOEXTEND ON NEXT 640K MAXSIZE 5000K"_qs))
        << text.toStdString();
    // A read-only tablespace is made read-only again after its CREATE.
    EXPECT_TRUE(text.endsWith(u"\n/\nALTER TABLESPACE KTS READ ONLY\n/"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nONLINE\n"_qs)) << text.toStdString();
    // A resize and a new file keep their units; a whole number is MB.
    TvnTbsDef loaded = permanent();
    TvnTbsDef now = loaded;
    now.Files[0].Size = u"10240K"_qs;
    now.Files[2] = {u"/d/new.dbf"_qs, u"700K"_qs, u"64K"_qs, u"2"_qs};
    lines.clear();
    TbsAlterDDL(loaded, now, u"APP"_qs, 100000, lines);
    EXPECT_EQ(joinedTbsddl(lines).toStdString(),
              "ALTER TABLESPACE APP ADD DATAFILE '/d/new.dbf' SIZE 700K AUTOEXTEND ON NEXT 64K MAXSIZE 2M\n/\n"
              "ALTER DATABASE DATAFILE '/d/app01.dbf' RESIZE 10240K\n/");
    struct
    {
        int type;
        const char *expected;
    } drops[] = {
        {0, "ALTER TABLESPACE T OFFLINE\n/\nDROP TABLESPACE T\n/"},
        {-1, "ALTER TABLESPACE T OFFLINE\n/\nDROP TABLESPACE T\n/"},
        // ORA-03217 for OFFLINE of a temporary or undo tablespace.
        {1, "DROP TABLESPACE T\n/"},
        {2, "DROP TABLESPACE T\n/"},
    };
    for (const auto &c : drops) {
        lines.clear();
        TbsDropDDL(u"T"_qs, lines, c.type);
        EXPECT_EQ(joinedTbsddl(lines).toStdString(), c.expected) << c.type;
    }
}

struct TbsddlRowCase
{
    const char *name;
    qint64 blockSize;
    QStringList columns;
    QStringList cells;
};

void PrintTo(const TbsddlRowCase &c, std::ostream *os)
{
    *os << c.name;
}

class TbsFileRowTest : public ::testing::TestWithParam<TbsddlRowCase>
{
};

TEST_P(TbsFileRowTest, CellsFromTheFileQuery)
{
    EXPECT_EQ(TbsFileRow(GetParam().columns, GetParam().blockSize), GetParam().cells);
}

const TbsddlRowCase kTbsddlRows[] = {
    {"HalfUsedAutoextend", 8192,
     {u"/d/a.dbf"_qs, u"5120"_qs, u"10240"_qs, u"AVAILABLE"_qs, u"1024"_qs, u"0"_qs, u"102400"_qs,
      u"YES"_qs},
     {u"/d/a.dbf"_qs, u"10"_qs, u"1"_qs, u"100"_qs, u"5"_qs, u"500"_qs, u"5"_qs, u"AVAILABLE"_qs}},
    {"NotAutoextensibleShowsNoIncrement", 8192,
     {u"/d/b.dbf"_qs, u"0"_qs, u"2048"_qs, u"ONLINE"_qs, u"1024"_qs, u"0"_qs, u"0"_qs, u"NO"_qs},
     {u"/d/b.dbf"_qs, u"2"_qs, u"0"_qs, u"0"_qs, u"2"_qs, u"1000"_qs, u"0"_qs, u"ONLINE"_qs}},
    // MAXSIZE UNLIMITED at 8K blocks.
    {"UnlimitedFromTheMaximumOn", 8192,
     {u"/d/c.dbf"_qs, u"1024"_qs, u"1024"_qs, u"ONLINE"_qs, u"8"_qs, u"0"_qs, u"33554416"_qs,
      u"YES"_qs},
     // An increment of one block is written back as it is, not as 0 MB.
     {u"/d/c.dbf"_qs, u"1"_qs, u"8K"_qs, u"UNLIMITED"_qs, u"0"_qs, u"0"_qs, u"1"_qs, u"ONLINE"_qs}},
    // Sizes a statement writes back are shown whole, in KB when they are
    // no whole number of MB.
    {"SizeZeroAndKilobytesKeptWhole", 8192,
     {u"/d/d.dbf"_qs, u""_qs, u"0"_qs, u"ONLINE"_qs, u"2560"_qs, u"0"_qs, u"1536"_qs, u"YES"_qs},
     {u"/d/d.dbf"_qs, u"0"_qs, u"2560K"_qs, u"1536K"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"ONLINE"_qs}},
    {"UsedAndFreeHalvesToEven", 8192,
     {u"/d/h.dbf"_qs, u"2560"_qs, u"5120"_qs, u"ONLINE"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"NO"_qs},
     {u"/d/h.dbf"_qs, u"5"_qs, u"0"_qs, u"0"_qs, u"2"_qs, u"500"_qs, u"2"_qs, u"ONLINE"_qs}},
    {"OddKilobyteSizes", 8192,
     {u"/d/i.dbf"_qs, u"0"_qs, u"1500"_qs, u"ONLINE"_qs, u"640"_qs, u"0"_qs, u"5000"_qs, u"YES"_qs},
     {u"/d/i.dbf"_qs, u"1500K"_qs, u"640K"_qs, u"5000K"_qs, u"1"_qs, u"1000"_qs, u"0"_qs, u"ONLINE"_qs}},
    {"FractionIsNoNumber", 8192,
     {u"/d/e.dbf"_qs, u"10.5"_qs, u"3072"_qs, u"ONLINE"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"NO"_qs},
     {u"/d/e.dbf"_qs, u"3"_qs, u"0"_qs, u"0"_qs, u"3"_qs, u"1000"_qs, u"0"_qs, u"ONLINE"_qs}},
    // A 5 GB limit is a limit, not UNLIMITED, though its KB pass the
    // unlimited block count.
    {"FiveGigabytesStayLimited", 8192,
     {u"/d/f.dbf"_qs, u"0"_qs, u"1024"_qs, u"ONLINE"_qs, u"1024"_qs, u"0"_qs, u"5242880"_qs,
      u"YES"_qs},
     {u"/d/f.dbf"_qs, u"1"_qs, u"1"_qs, u"5120"_qs, u"1"_qs, u"1000"_qs, u"0"_qs, u"ONLINE"_qs}},
    {"BlockSizeUnknownComparesKilobytes", 0,
     {u"/d/g.dbf"_qs, u"0"_qs, u"1024"_qs, u"ONLINE"_qs, u"1024"_qs, u"0"_qs, u"4194302"_qs,
      u"YES"_qs},
     {u"/d/g.dbf"_qs, u"1"_qs, u"1"_qs, u"UNLIMITED"_qs, u"1"_qs, u"1000"_qs, u"0"_qs, u"ONLINE"_qs}},
};

INSTANTIATE_TEST_SUITE_P(Rows, TbsFileRowTest, ::testing::ValuesIn(kTbsddlRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TbsQueries, EachReleaseReadsWhatItHas)
{
    EXPECT_TRUE(TbsQuery(100000).contains(u"SEGMENT_SPACE_MANAGEMENT"_qs));
    EXPECT_FALSE(TbsQuery(81700).contains(u"BLOCK_SIZE"_qs));
    EXPECT_TRUE(TbsQuery(81700).contains(u"EXTENT_MANAGEMENT"_qs));
    EXPECT_FALSE(TbsQuery(80000).contains(u"EXTENT_MANAGEMENT"_qs));
    EXPECT_FALSE(TbsQuery(73400).contains(u"LOGGING"_qs));
    EXPECT_TRUE(TbsFileQuery(100000).contains(u"DBA_TEMP_FILES D, DBA_TABLESPACES T"_qs));
    EXPECT_TRUE(TbsFileQuery(92000).contains(u"V$TEMP_EXTENT_POOL"_qs));
    EXPECT_FALSE(TbsFileQuery(80000).contains(u"DBA_TEMP_FILES"_qs));
    EXPECT_TRUE(TbsFileQuery(73400).contains(u"F.INC * 2"_qs));
    EXPECT_FALSE(TbsFileQuery(70100).contains(u"FILEXT$"_qs));
    // A constant column's name is nothing a GROUP BY can name.
    for (const int release : {70100, 73400})
        EXPECT_FALSE(TbsFileQuery(release).endsWith(u"AUTOEXTENSIBLE"_qs)) << release;
    // What tells a tablespace made anew, and what a re-creation writes of
    // its files: each release's columns.
    EXPECT_EQ(TbsIdentityQuery(100000),
              u"SELECT CONTENTS || ' ' || EXTENT_MANAGEMENT || ' ' || ALLOCATION_TYPE || ' ' || TO_CHAR(NEXT_EXTENT) "
              "|| ' ' || TO_CHAR(BLOCK_SIZE) || ' ' || SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES WHERE "
              "TABLESPACE_NAME = :2"_qs);
    EXPECT_FALSE(TbsIdentityQuery(81700).contains(u"BLOCK_SIZE"_qs));
    EXPECT_TRUE(TbsIdentityQuery(81700).contains(u"ALLOCATION_TYPE"_qs));
    EXPECT_FALSE(TbsIdentityQuery(80000).contains(u"EXTENT_MANAGEMENT"_qs));
    EXPECT_FALSE(TbsIdentityQuery(73400).contains(u"CONTENTS"_qs));
    EXPECT_TRUE(TbsFileStateQuery(100000).contains(u"DBA_TEMP_FILES"_qs));
    EXPECT_FALSE(TbsFileStateQuery(80000).contains(u"DBA_TEMP_FILES"_qs));
    EXPECT_TRUE(TbsFileStateQuery(80000).contains(u"AUTOEXTENSIBLE"_qs));
    EXPECT_FALSE(TbsFileStateQuery(73400).contains(u"AUTOEXTENSIBLE"_qs));
    EXPECT_EQ(TbsFileSizeText({u"f"_qs, u"10"_qs, u"0"_qs, u"0"_qs}), u"SIZE 10M"_qs);
    EXPECT_EQ(TbsFileSizeText({u"f"_qs, u"512K"_qs, u"1"_qs, u"UNLIMITED"_qs}),
              u"SIZE 512K AUTOEXTEND ON NEXT 1M MAXSIZE UNLIMITED"_qs);
}

} // namespace
