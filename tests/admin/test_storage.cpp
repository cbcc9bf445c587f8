// What the storage overview shows and sends, without a window: sizes in
// each unit, the texts of a row of each page with its usage ratio, the list
// query of each release, and the statements of each page.
#include "admin/vnstorage.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

struct SizeCase
{
    double bytes;
    const char *unit;
    const char *expected;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.bytes << " " << c.unit;
}

class StorageSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(StorageSize, RightAlignedInNineWithSeparators)
{
    // The bytes are divided by 1024 for KB or 1048576 for MB and written with one decimal, or with
    // none for B. Thousands separators are added and the text is right-aligned in nine characters.
    // A longer result is not cut: 12884901888 / 1024 gives the twelve characters "12,582,912.0".
    EXPECT_EQ(StorageSizeText(GetParam().bytes, QString::fromLatin1(GetParam().unit)).toStdString(),
              GetParam().expected);
}

// 786432 bytes is 0.75 MB, which rounds to 0.8. Negative sizes keep their sign.
INSTANTIATE_TEST_SUITE_P(Cases, StorageSize,
                         ::testing::Values(SizeCase{1048576, "KB", "  1,024.0"},
                                           SizeCase{1048576, "B", "1,048,576"},
                                           SizeCase{1048576, "MB", "      1.0"},
                                           SizeCase{1536, "KB", "      1.5"},
                                           SizeCase{3 * 1048576 / 4, "MB", "      0.8"},
                                           SizeCase{0, "MB", "      0.0"},
                                           SizeCase{-65536, "KB", "    -64.0"},
                                           SizeCase{12884901888.0, "KB", "12,582,912.0"}));

struct RowCase
{
    const char *name;
    TvnStoragePage page;
    // fields are the values of one list row in query order, starting with the name. expected
    // leaves the name out.
    QStringList fields;
    const char *unit;
    QStringList expected;
};

void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageRow : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(StorageRow, TextsOfTheTableRows)
{
    const RowCase &c = GetParam();
    const QStringList texts = StorageRowTexts(c.page, c.fields, QString::fromLatin1(c.unit));
    EXPECT_EQ(texts.join(u'|').toStdString(), c.expected.join(u'|').toStdString());
    // There is one text fewer than column rows, because the first field, the name, is not among
    // the texts.
    EXPECT_EQ(texts.size(), StorageColumns(c.page).size() - 1);
}

QStringList tbsFields(const char *size, const char *max, const char *free)
{
    // Name, size, maximum and free bytes, followed by fourteen placeholder fields c4 to c17 that
    // the row passes through unchanged.
    QStringList f{u"APP"_qs, QString::fromLatin1(size), QString::fromLatin1(max), QString::fromLatin1(free)};
    for (int i = 4; i <= 17; ++i)
        f << u"c%1"_qs.arg(i);
    return f;
}

QStringList tbsRest()
{
    // The placeholders as they must come back, after the five computed texts.
    QStringList r;
    for (int i = 4; i <= 17; ++i)
        r << u"c%1"_qs.arg(i);
    return r;
}

// A tablespace row shows size, maximum, used (size − free), ratio (used / size) and free. For
// example, 10 MB with 2 MB free gives 8.0 used and a ratio of 0.8. A maximum of 0 is shown as the
// size. A zero size gives ratio 0. Free above the size makes used "N/A" and the ratio 0. Ratios
// keep fifteen significant digits, so 2 of 3 bytes gives 0.666666666666667.
const RowCase kRows[] = {
    {"TablespaceFourFifthsUsed", TvnStoragePage::Tablespace, tbsFields("10485760", "20971520", "2097152"), "MB",
     QStringList{u"     10.0"_qs, u"     20.0"_qs, u"      8.0"_qs, u"0.8"_qs, u"      2.0"_qs} + tbsRest()},
    // The maximum of a file that does not grow is its size.
    {"MaximumBelowSize", TvnStoragePage::Tablespace, tbsFields("1048576", "0", "1048576"), "KB",
     QStringList{u"  1,024.0"_qs, u"  1,024.0"_qs, u"      0.0"_qs, u"0"_qs, u"  1,024.0"_qs} + tbsRest()},
    {"TablespaceWithoutFiles", TvnStoragePage::Tablespace, tbsFields("0", "0", "0"), "KB",
     QStringList{u"      0.0"_qs, u"      0.0"_qs, u"      0.0"_qs, u"0"_qs, u"      0.0"_qs} + tbsRest()},
    {"MoreFreeThanSize", TvnStoragePage::Tablespace, tbsFields("1048576", "0", "2097152"), "KB",
     QStringList{u"  1,024.0"_qs, u"  1,024.0"_qs, u"N/A"_qs, u"0"_qs, u"  2,048.0"_qs} + tbsRest()},
    {"RatioInFifteenDigits", TvnStoragePage::Tablespace, tbsFields("3", "0", "1"), "B",
     QStringList{u"        3"_qs, u"        3"_qs, u"        2"_qs, u"0.666666666666667"_qs, u"        1"_qs} +
         tbsRest()},
    {"RollbackSegmentHalfUsed", TvnStoragePage::RollbackSegment,
     {u"RBS1"_qs, u"PUBLIC"_qs, u"SYSTEM"_qs, u"1048576"_qs, u"524288"_qs, u"12"_qs, u"0"_qs, u"ONLINE"_qs,
      u"524288"_qs, u"524288"_qs, u"2"_qs, u"32765"_qs, u"0"_qs},
     "KB",
     {u"PUBLIC"_qs, u"SYSTEM"_qs, u"  1,024.0"_qs, u"    512.0"_qs, u"0.5"_qs, u"12"_qs, u"0"_qs, u"ONLINE"_qs,
      u"524288"_qs, u"524288"_qs, u"2"_qs, u"32765"_qs, u"0"_qs}},
    // Offline: no high-water mark; above the size: wholly used.
    {"RollbackSegmentOffline", TvnStoragePage::RollbackSegment,
     {u"RBS9"_qs, u"SYS"_qs, u"APP"_qs, u"131072"_qs, u"0"_qs, QString(), QString(), u"OFFLINE"_qs},
     "KB",
     {u"SYS"_qs, u"APP"_qs, u"    128.0"_qs, u"      0.0"_qs, u"0"_qs, QString(), QString(), u"OFFLINE"_qs,
      QString(), QString(), QString(), QString(), QString()}},
    {"HighWaterAboveSize", TvnStoragePage::RollbackSegment,
     {u"RBS9"_qs, u"SYS"_qs, u"APP"_qs, u"131072"_qs, u"262144"_qs},
     "KB",
     {u"SYS"_qs, u"APP"_qs, u"    128.0"_qs, u"    256.0"_qs, u"1"_qs, QString(), QString(), QString(),
      QString(), QString(), QString(), QString(), QString()}},
    {"DataFileQuarterUsed", TvnStoragePage::DataFile,
     {u"/d/a.dbf"_qs, u"APP"_qs, u"4194304"_qs, u"0"_qs, u"3145728"_qs, u"ONLINE"_qs},
     "MB",
     {u"APP"_qs, u"      4.0"_qs, u"      4.0"_qs, u"      1.0"_qs, u"0.25"_qs, u"      3.0"_qs, u"ONLINE"_qs}},
    {"Directory", TvnStoragePage::Directory, {u"DATA_DIR"_qs, u"/u01/data"_qs}, "KB", {u"/u01/data"_qs}},
};

// A rollback row inserts high water / size after the high-water mark (524288 of 1048576 gives 0.5)
// and pads missing fields with empty texts to thirteen. A data file row shows size, maximum, used,
// ratio and free: 1 MB used of 4 MB gives 0.25. A directory row shows only its path.
INSTANTIATE_TEST_SUITE_P(Cases, StorageRow, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StorageColumns, TablesOfFortyFourRowsWithTheirBars)
{
    int rows = 0;
    // Pages 0 to 3 together have 44 column rows.
    for (int i = 0; i < 4; ++i)
        rows += int(StorageColumns(StoragePageAt(i)).size());
    EXPECT_EQ(rows, 44);
    EXPECT_EQ(StorageColumns(TvnStoragePage::Tablespace)[StorageUsageRow(TvnStoragePage::Tablespace)].Caption,
              u"使用率"_qs);
    EXPECT_EQ(StorageColumns(TvnStoragePage::DataFile)[StorageUsageRow(TvnStoragePage::DataFile)].Caption,
              u"使用率"_qs);
    EXPECT_EQ(
        StorageColumns(TvnStoragePage::RollbackSegment)[StorageWaitsRow(TvnStoragePage::RollbackSegment)].Caption,
        u"待機回数"_qs);
    // The directory page has no usage bar, which is signalled by -1.
    EXPECT_EQ(StorageUsageRow(TvnStoragePage::Directory), -1);
}

struct QueryCase
{
    TvnStoragePage page;
    int version;
    // has must occur in the query text and hasNot must not.
    const char *has;
    const char *hasNot;
};

void PrintTo(const QueryCase &c, std::ostream *os)
{
    *os << int(c.page) << " at " << c.version;
}

class StorageQueries : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P(StorageQueries, OfTheRelease)
{
    // The query depends on the release number. At 73400 the tablespace maximum is a literal 0 and
    // MAXBYTES is absent. From 80000 MAXBYTES is summed. At 80100 temporary extents are read and
    // block size is still absent. At 90000 segment space management and the real block size are
    // read. Data files come from V$DATAFILE at 73400 and from DBA_TEMP_FILES without V$DATAFILE at
    // 80100.
    const QString sql = StorageQuery(GetParam().page, GetParam().version);
    EXPECT_TRUE(sql.contains(QString::fromLatin1(GetParam().has))) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QString::fromLatin1(GetParam().hasNot))) << sql.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageQueries,
    ::testing::Values(QueryCase{TvnStoragePage::Tablespace, 73400, "NVL(A.BYTES, 0), 0, ", "MAXBYTES"},
                      QueryCase{TvnStoragePage::Tablespace, 80099, "SUM(MAXBYTES) MAXBYTES", "TEMP_FILES"},
                      QueryCase{TvnStoragePage::Tablespace, 80100, "V$TEMP_EXTENT_POOL GROUP BY", "D.BLOCK_SIZE"},
                      QueryCase{TvnStoragePage::Tablespace, 90000, "D.SEGMENT_SPACE_MANAGEMENT FROM", "NULL BLOCK_SIZE"},
                      QueryCase{TvnStoragePage::DataFile, 73400, "V$DATAFILE V", "MAXBYTES"},
                      QueryCase{TvnStoragePage::DataFile, 80000, "SELECT\tD.FILE_NAME", "TEMP_FILES"},
                      QueryCase{TvnStoragePage::DataFile, 80100, "DBA_TEMP_FILES D", "V$DATAFILE"},
                      QueryCase{TvnStoragePage::RollbackSegment, 100000, "B.SEGMENT_TYPE = 'ROLLBACK'", "TEMP"},
                      QueryCase{TvnStoragePage::Directory, 100000, "FROM DBA_DIRECTORIES", "OWNER"}));

TEST(StorageQueries, UnionTextsEndInABlank)
{
    // Queries of these releases end in a blank after their last clause. The 80000 tablespace query
    // does not.
    EXPECT_TRUE(StorageQuery(TvnStoragePage::Tablespace, 90000).endsWith(u"F.TABLESPACE_NAME(+) "_qs));
    EXPECT_TRUE(StorageQuery(TvnStoragePage::DataFile, 80100).endsWith(u"D.MAXBYTES "_qs));
    EXPECT_TRUE(StorageQuery(TvnStoragePage::Tablespace, 80000).endsWith(u"F.TABLESPACE_NAME(+)"_qs));
}

struct StorageStatementCase
{
    TvnStoragePage page;
    bool online;
    const char *state;
    bool contents, cascade;
    const char *drop;
};

void PrintTo(const StorageStatementCase &c, std::ostream *os)
{
    *os << c.drop;
}

class StorageStatements : public ::testing::TestWithParam<StorageStatementCase>
{
};

TEST_P(StorageStatements, OfThePage)
{
    const StorageStatementCase &c = GetParam();
    const QString caption =
        c.page == TvnStoragePage::DataFile ? u"/d/o'k.dbf"_qs : u"app ts"_qs;
    EXPECT_EQ(StorageStateStatement(c.page, caption, c.online).toStdString(), c.state);
    EXPECT_EQ(StorageDropStatement(c.page, caption, c.contents, c.cascade).toStdString(), c.drop);
}

// INCLUDING CONTENTS comes with contents, and CASCADE CONSTRAINTS only together with it: contents
// false with cascade true gives a plain drop. A rollback segment ignores both flags. A data file
// is dropped with ALTER DATABASE ... OFFLINE DROP. A directory has no online state, so its state
// statement is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageStatements,
    ::testing::Values(
        StorageStatementCase{TvnStoragePage::Tablespace, true, "ALTER TABLESPACE \"app ts\" ONLINE", false, true,
                      "DROP TABLESPACE \"app ts\""},
        StorageStatementCase{TvnStoragePage::Tablespace, false, "ALTER TABLESPACE \"app ts\" OFFLINE", true, false,
                      "DROP TABLESPACE \"app ts\" INCLUDING CONTENTS"},
        StorageStatementCase{TvnStoragePage::Tablespace, false, "ALTER TABLESPACE \"app ts\" OFFLINE", true, true,
                      "DROP TABLESPACE \"app ts\" INCLUDING CONTENTS CASCADE CONSTRAINTS"},
        StorageStatementCase{TvnStoragePage::RollbackSegment, false, "ALTER ROLLBACK SEGMENT \"app ts\" OFFLINE", true,
                      true, "DROP ROLLBACK SEGMENT \"app ts\""},
        StorageStatementCase{TvnStoragePage::DataFile, true, "ALTER DATABASE DATAFILE '/d/o''k.dbf' ONLINE", false,
                      false, "ALTER DATABASE DATAFILE '/d/o''k.dbf' OFFLINE DROP"},
        StorageStatementCase{TvnStoragePage::Directory, true, "", false, false, "DROP DIRECTORY \"app ts\""}));

} // namespace
