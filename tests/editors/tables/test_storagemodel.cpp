// The storage frame's model without a window: the storage types a kind
// offers on a release, which boxes apply, dictionary rows turned into the
// frame's values per kind and release, the input checks, and which changes
// need the object created again.
#include "editors/tables/rstoragemodel.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;

namespace
{


// A dictionary that answers by the first needle its query contains, and
// keeps the queries it was asked.
struct FakeDictionary
{
    QList<QPair<QString, QList<QStringList>>> answers;
    QStringList asked;
    TDictReader reader()
    {
        return [this](const QString &sql, const QStringList &binds) {
            asked << sql + u" <- "_qs + binds.join(u',');
            for (const auto &a : answers)
                if (sql.contains(a.first))
                    return a.second;
            return QList<QStringList>{};
        };
    }
    bool wasAsked(const QString &needle) const
    {
        return std::any_of(asked.begin(), asked.end(), [&](const QString &s) { return s.contains(needle); });
    }
};

QStringList partitionNames(const QList<TGridRow> &rows)
{
    QStringList out;
    for (const TGridRow &r : rows)
        out << QString::number(r.Tag) + u':' + r.Cell(0) + u'=' + r.Cell(1);
    return out;
}

TGridRow rowStoragemodel(int tag, QStringList cells, int count = PartCol::Count)
{
    while (cells.size() < count)
        cells << QString();
    return TGridRow{tag, cells};
}

} // namespace

// --- Choices ------------------------------------------------------------------

struct ChoiceCase
{
    const char *name;
    int kind;
    int version;
    int tableType;
    QStringList expected;
};

void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageChoices : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(StorageChoices, FollowKindAndRelease)
{
    const ChoiceCase &c = GetParam();
    EXPECT_EQ(StorageTypeChoices(c.kind, c.version, c.tableType), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StorageChoices,
    ::testing::Values(
        ChoiceCase{"table_8_0", 45, 80000, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[11], StorageTypeNames()[13]}},
        ChoiceCase{"table_8_1", 45, 80100, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[3], StorageTypeNames()[12], StorageTypeNames()[11], StorageTypeNames()[13]}},
        ChoiceCase{"table_9_0", 45, 90000, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[2], StorageTypeNames()[3], StorageTypeNames()[12], StorageTypeNames()[11], StorageTypeNames()[13]}},
        ChoiceCase{"table_9_0_1", 45, 90001, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[2], StorageTypeNames()[3], StorageTypeNames()[12], StorageTypeNames()[11], StorageTypeNames()[13]}},
        // 9.2.0 as the connection window reads PRODUCT_COMPONENT_VERSION.
        ChoiceCase{"table_9_2", 45, 90200, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[2], StorageTypeNames()[3], StorageTypeNames()[5], StorageTypeNames()[6], StorageTypeNames()[12], StorageTypeNames()[11], StorageTypeNames()[13]}},
        ChoiceCase{"table_11_0",
                   45,
                   110000,
                   0,
                   {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[2], StorageTypeNames()[3], StorageTypeNames()[4], StorageTypeNames()[5], StorageTypeNames()[6], StorageTypeNames()[7], StorageTypeNames()[8], StorageTypeNames()[9], StorageTypeNames()[12], StorageTypeNames()[11], StorageTypeNames()[13]}},
        ChoiceCase{"table_7_3", 45, 70300, 0, {StorageTypeNames()[0], StorageTypeNames()[11]}},
        ChoiceCase{"index_plain_table", 46, 102000, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[3]}},
        ChoiceCase{"index_range_table", 46, 102000, 1, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[3], StorageTypeNames()[10]}},
        ChoiceCase{"constraint_composite_table", 66, 90200, 6, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[3], StorageTypeNames()[10]}},
        ChoiceCase{"index_8_0_hash_later", 46, 80000, 3, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[10]}},
        ChoiceCase{"mview_9_0", 61, 90000, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[3], StorageTypeNames()[2], StorageTypeNames()[11]}},
        ChoiceCase{"mview_log_9_0", 62, 90000, 0, {StorageTypeNames()[0], StorageTypeNames()[1], StorageTypeNames()[3], StorageTypeNames()[2]}},
        ChoiceCase{"cluster", 59, 102000, 0, {StorageTypeNames()[0]}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StorageTypes, CodesAndMethods)
{
    EXPECT_EQ(StorageTypeCode(u"レンジ・ハッシュパーティション"_qs), 6);
    EXPECT_EQ(StorageTypeCode(u"no such"_qs), 0);
    EXPECT_EQ(StorageTypeCode({}), 0);
    const struct
    {
        QString part, sub;
        int code;
    } cases[] = {{u"RANGE"_qs, u"NONE"_qs, 1},  {u"range "_qs, u" hash"_qs, 6}, {u"RANGE"_qs, u"RANGE"_qs, 4},
                 {u"RANGE"_qs, u"LIST"_qs, 5},  {u"LIST"_qs, u""_qs, 2},        {u"LIST"_qs, u"RANGE"_qs, 7},
                 {u"LIST"_qs, u"LIST"_qs, 8},   {u"LIST"_qs, u"HASH"_qs, 9},    {u"HASH"_qs, u"NONE"_qs, 3},
                 {u"SYSTEM"_qs, u"NONE"_qs, 0}, {u""_qs, u""_qs, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(PartitionTypeCode(c.part, c.sub), c.code) << c.part.toStdString() << "/" << c.sub.toStdString();
    for (int code = 0; code <= 13; ++code) {
        const QString m = PartitionMethod(code), s = SubpartitionMethod(code);
        EXPECT_EQ(PartitionTypeCode(m, s), code >= 1 && code <= 9 ? code : 0) << code;
    }
}

// --- Visibility -----------------------------------------------------------------

TEST(StorageVisibility, KindReleaseAndType)
{
    // A cluster has no storage type strip and so neither cache nor logging.
    const TStorageVisibility cluster = StorageVisibility(59, 102000, 10020004, 0);
    EXPECT_FALSE(cluster.StorageTypeStrip);
    EXPECT_FALSE(cluster.Cache);
    EXPECT_FALSE(cluster.Logging);
    EXPECT_TRUE(cluster.PctUsed);

    // A materialized view shows no free lists, buffer pool or row movement.
    const TStorageVisibility mview = StorageVisibility(61, 102000, 10020004, 0);
    EXPECT_FALSE(mview.FreeLists);
    EXPECT_FALSE(mview.BufferPool);
    EXPECT_FALSE(mview.RowMovement);
    EXPECT_TRUE(mview.Cache);
    EXPECT_TRUE(mview.Compress);

    // An index-organized table loses PCTUSED, cache and row movement, and
    // gets the overflow group; back on the default type they return.
    const TStorageVisibility iot = StorageVisibility(45, 90200, 9020004, 13);
    EXPECT_FALSE(iot.PctUsed);
    EXPECT_FALSE(iot.Cache);
    EXPECT_FALSE(iot.RowMovement);
    EXPECT_TRUE(iot.OverFlow);
    EXPECT_TRUE(iot.Mapping);
    EXPECT_TRUE(iot.DefaultPage);
    const TStorageVisibility heap = StorageVisibility(45, 90200, 9020004, 0);
    EXPECT_TRUE(heap.PctUsed && heap.Cache && heap.RowMovement);
    EXPECT_FALSE(heap.OverFlow || heap.Mapping);
    EXPECT_FALSE(StorageVisibility(45, 81700, 8010700, 13).Mapping);

    // Compression from 9.2.0.3, on the default type only.
    EXPECT_FALSE(StorageVisibility(45, 90200, 9020002, 0).Compress);
    EXPECT_TRUE(StorageVisibility(45, 90200, 9020003, 0).Compress);
    EXPECT_FALSE(StorageVisibility(45, 90200, 9020003, 1).Compress);

    // Old servers: no buffer pool or logging before 8.0, no free lists before 7.2.
    const TStorageVisibility v73 = StorageVisibility(45, 70300, 7030400, 0);
    EXPECT_FALSE(v73.BufferPool);
    EXPECT_FALSE(v73.Logging);
    EXPECT_TRUE(v73.FreeLists);
    EXPECT_FALSE(v73.RowMovement);
    EXPECT_FALSE(StorageVisibility(45, 70100, 7010600, 0).FreeLists);

    // An index never shows PCTUSED or the cache box; logging only on the default page.
    const TStorageVisibility index = StorageVisibility(46, 102000, 10020004, 1);
    EXPECT_FALSE(index.PctUsed || index.Cache || index.RowMovement || index.Logging);
    EXPECT_TRUE(index.PartitionPage);
    EXPECT_TRUE(StorageVisibility(46, 102000, 10020004, 6).SubPartitions);
}

// --- Loads ------------------------------------------------------------------------

struct LoadCase
{
    const char *name;
    int kind;
    int version;
    QString tablespace; // filled by the owner before the details
    QString cluster;
    bool indexOrganized;
    QList<QPair<QString, QList<QStringList>>> dictionary;
    int code;              // found
    QString chosen;        // the text chosen ("" when the kind lacks it)
    QString partItem;
    QStringList partitions; // tag:name=bound, the trailing row included
    QStringList subpartitions;
    QStringList notAsked; // queries the release must not run
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageLoad : public ::testing::TestWithParam<LoadCase>
{
};

const QList<QStringList> rangeParts{
    {u"P1"_qs, u"100"_qs, u"10"_qs, u"40"_qs, u"1"_qs, u"255"_qs, u"USERS"_qs, u"64"_qs, u"1024"_qs, u"1"_qs,
     u"2147483645"_qs, u""_qs, u"1"_qs, u"1"_qs, u"DEFAULT"_qs},
    {u"P2"_qs, u"MAXVALUE"_qs, u"10"_qs, u"40"_qs, u"1"_qs, u"255"_qs, u"USERS"_qs, u"64"_qs, u"1024"_qs, u"1"_qs,
     u"2147483645"_qs, u""_qs, u"1"_qs, u"1"_qs, u"DEFAULT"_qs}};

TEST_P(StorageLoad, DictionaryRowsBecomeValues)
{
    const LoadCase &c = GetParam();
    FakeDictionary dict;
    dict.answers = c.dictionary;
    TStorageModel m;
    m.Context.IndexOrganized = c.indexOrganized;
    m.LoadStorage(u"SCOTT"_qs, u"T"_qs, c.kind, c.version, c.version * 100, u"SCOTT"_qs, u"BASE"_qs,
                  dict.reader());
    m.Values.Attrs.Tablespace = c.tablespace;
    m.Values.Cluster = c.cluster;
    EXPECT_EQ(m.LoadStorageDetails(dict.reader(), u"SCOTT"_qs, u"BASE"_qs), c.code);
    EXPECT_EQ(m.Values.StorageType, c.chosen);
    EXPECT_EQ(m.Values.PartItem, c.partItem);
    EXPECT_EQ(partitionNames(m.Values.Partitions), c.partitions);
    EXPECT_EQ(partitionNames(m.Values.SubPartitions), c.subpartitions);
    for (const QString &q : c.notAsked)
        EXPECT_FALSE(dict.wasAsked(q)) << q.toStdString();
    // A loaded object passes its own checks.
    m.SaveOriginal();
    EXPECT_FALSE(CheckStorageInput(m.Context, m.Values).has_value());
    EXPECT_FALSE(StorageNeedsRecreate(m.Values, m.Original));
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndReleases, StorageLoad,
    ::testing::Values(
        // No header row: nothing of partitions is read.
        LoadCase{"heap_table",
                 45, 102000, u"USERS"_qs, {}, false, {}, 0, StorageTypeNames()[0], {}, {u"0:="_qs}, {u"0:="_qs},
                 {u"ALL_PART_KEY_COLUMNS"_qs, u"ALL_SUBPART_KEY_COLUMNS"_qs, u"FROM ALL_TAB_PARTITIONS"_qs,
                  u"ALL_TAB_SUBPARTITIONS"_qs}},
        LoadCase{"heap_index",
                 46, 102000, u"USERS"_qs, {}, false, {}, 0, StorageTypeNames()[0], {}, {u"0:="_qs}, {u"0:="_qs},
                 {u"ALL_PART_KEY_COLUMNS"_qs, u"ALL_SUBPART_KEY_COLUMNS"_qs, u"FROM ALL_IND_PARTITIONS"_qs,
                  u"ALL_IND_SUBPARTITIONS"_qs}},
        LoadCase{"range_table_10_2",
                 45,
                 102000,
                 {},
                 {},
                 false,
                 {{u"FROM ALL_PART_TABLES"_qs, {{u"RANGE"_qs, u"NONE"_qs}}},
                  {u"ALL_PART_KEY_COLUMNS"_qs, {{u"ID"_qs}, {u"order"_qs}}},
                  {u"PCT_USED, INI_TRANS"_qs, rangeParts}},
                 1,
                 StorageTypeNames()[1],
                 u"ID, \"order\""_qs,
                 {u"1:P1=100"_qs, u"2:P2=MAXVALUE"_qs, u"0:="_qs},
                 {u"0:="_qs},
                 {}},
        // 8.0 has no partitioning header: the key columns alone say range.
        LoadCase{"range_table_8_0",
                 45,
                 80000,
                 {},
                 {},
                 false,
                 {{u"ALL_PART_KEY_COLUMNS"_qs, {{u"ID"_qs}}}, {u"PCT_USED, INI_TRANS"_qs, rangeParts}},
                 1,
                 StorageTypeNames()[1],
                 u"ID"_qs,
                 {u"1:P1=100"_qs, u"2:P2=MAXVALUE"_qs, u"0:="_qs},
                 {},
                 {u"PARTITIONING_TYPE"_qs, u"SUBPART_KEY"_qs, u"SUBPARTITIONS"_qs}},
        // Subpartitions are read from 9.2.
        LoadCase{"range_hash_9_2",
                 45,
                 90200,
                 {},
                 {},
                 false,
                 {{u"FROM ALL_PART_TABLES"_qs, {{u"RANGE"_qs, u"HASH"_qs}}},
                  {u"ALL_SUBPART_KEY_COLUMNS"_qs, {{u"CODE"_qs}}},
                  {u"ALL_PART_KEY_COLUMNS"_qs, {{u"ID"_qs}}},
                  {u"ALL_TAB_SUBPARTITIONS"_qs,
                   {{u"P1"_qs, u"S1"_qs, u""_qs, u"USERS"_qs}, {u"P1"_qs, u"S2"_qs, u""_qs, u"TS2"_qs}}},
                  {u"PCT_USED, INI_TRANS"_qs, rangeParts}},
                 6,
                 StorageTypeNames()[6],
                 u"ID"_qs,
                 {u"1:P1=100"_qs, u"2:P2=MAXVALUE"_qs, u"0:="_qs},
                 {u"1:P1=S1"_qs, u"2:P1=S2"_qs, u"0:="_qs},
                 {}},
        LoadCase{"range_hash_9_0_no_subpartitions",
                 45,
                 90000,
                 {},
                 {},
                 false,
                 {{u"FROM ALL_PART_TABLES"_qs, {{u"RANGE"_qs, u"HASH"_qs}}},
                  {u"ALL_PART_KEY_COLUMNS"_qs, {{u"ID"_qs}}},
                  {u"PCT_USED, INI_TRANS"_qs, rangeParts}},
                 6,
                 {},
                 u"ID"_qs,
                 {u"1:P1=100"_qs, u"2:P2=MAXVALUE"_qs, u"0:="_qs},
                 {},
                 {u"SUBPART_KEY"_qs, u"SUBPARTITIONS"_qs}},
        LoadCase{"list_mview",
                 61,
                 102000,
                 {},
                 {},
                 false,
                 {{u"FROM ALL_PART_TABLES"_qs, {{u"LIST"_qs, u"NONE"_qs}}},
                  {u"ALL_PART_KEY_COLUMNS"_qs, {{u"REGION"_qs}}},
                  {u"PCT_USED, INI_TRANS"_qs, {{u"PE"_qs, u"'EAST'"_qs}, {u"PW"_qs, u"'WEST', 'NORTH'"_qs}}}},
                 2,
                 StorageTypeNames()[2],
                 u"REGION"_qs,
                 {u"1:PE='EAST'"_qs, u"2:PW='WEST', 'NORTH'"_qs, u"0:="_qs},
                 {u"0:="_qs},
                 {}},
        // A local index copies the table's partitions when it has none listed.
        LoadCase{"local_index",
                 46,
                 102000,
                 {},
                 {},
                 false,
                 {{u"FROM ALL_PART_TABLES"_qs, {{u"RANGE"_qs, u"NONE"_qs}}},
                  {u"SUBPARTITIONING_TYPE FROM ALL_PART_INDEXES"_qs,
                   {{u"RANGE"_qs, u"NONE"_qs}}},
                  {u"LOCALITY"_qs, {{u"LOCAL"_qs}}},
                  {u"ALL_PART_KEY_COLUMNS"_qs, {{u"ID"_qs}}},
                  {u"SELECT PARTITION_NAME, HIGH_VALUE FROM ALL_TAB_PARTITIONS"_qs,
                   {{u"P1"_qs, u"100"_qs}, {u"P2"_qs, u"MAXVALUE"_qs}}}},
                 10,
                 StorageTypeNames()[10],
                 u"ID"_qs,
                 {u"0:P1=100"_qs, u"0:P2=MAXVALUE"_qs},
                 {u"0:="_qs},
                 {}},
        LoadCase{"cluster_table",
                 45,
                 102000,
                 u"USERS"_qs,
                 u"EMP_DEPT"_qs,
                 false,
                 {{u"ALL_TAB_COLUMNS"_qs, {{u"DEPTNO"_qs, u"NUMBER"_qs, u"22"_qs, u"2"_qs, u"0"_qs, u""_qs, u""_qs}}}},
                 11,
                 StorageTypeNames()[11],
                 {},
                 {u"0:="_qs},
                 {u"0:="_qs},
                 {}},
        LoadCase{"index_organized",
                 45,
                 102000,
                 {},
                 {},
                 true,
                 {{u"SELECT IOT_TYPE"_qs, {{u"IOT_OVERFLOW"_qs}}},
                  {u"PCT_THRESHOLD"_qs,
                   {{u"30"_qs, u"TS_OVER"_qs, u"5"_qs, u"60"_qs, u"1"_qs, u"255"_qs, u"1048576"_qs, u"8192"_qs,
                     u"1"_qs, u"100"_qs, u"0"_qs, u"1"_qs, u"1"_qs, u"KEEP"_qs}}},
                  {u"LOGGING FROM ALL_INDEXES"_qs,
                   {{u"TS_TOP"_qs, u"7"_qs, u""_qs, u"2"_qs, u"255"_qs, u"65536"_qs, u"1048576"_qs, u"1"_qs,
                     u"2147483645"_qs, u""_qs, u"1"_qs, u"1"_qs, u"DEFAULT"_qs, u"NO"_qs}}}},
                 13,
                 StorageTypeNames()[13],
                 {},
                 {u"0:="_qs},
                 {u"0:="_qs},
                 {}},
        // No tablespace and no partitions: a temporary table from 8.1.
        LoadCase{"temporary_table", 45, 80100, {}, {}, false, {}, 12, StorageTypeNames()[12], {}, {u"0:="_qs}, {}, {}},
        LoadCase{"no_tablespace_8_0", 45, 80000, {}, {}, false, {}, 0, StorageTypeNames()[0], {}, {u"0:="_qs}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StorageLoad, IndexOrganizedDetails)
{
    FakeDictionary dict;
    dict.answers = {{u"SELECT IOT_TYPE"_qs, {{u"IOT_MAPPING"_qs}, {u"IOT_OVERFLOW"_qs}}},
                    {u"PCT_THRESHOLD"_qs,
                     {{u"30"_qs, u"TS_OVER"_qs, u"5"_qs, u"60"_qs, u"1"_qs, u"255"_qs, u"1048576"_qs, u"8192"_qs,
                       u"1"_qs, u"100"_qs, u"0"_qs, u"1"_qs, u"1"_qs, u"KEEP"_qs}}},
                    {u"PREFIX_LENGTH FROM ALL_INDEXES"_qs,
                     {{u"TS_TOP"_qs, u"7"_qs, u""_qs, u"2"_qs, u"255"_qs, u"65536"_qs, u"1048577"_qs, u"1"_qs,
                       u"2147483645"_qs, u""_qs, u"1"_qs, u"1"_qs, u"RECYCLE"_qs, u"NO"_qs, u"ENABLED"_qs,
                       u"2"_qs}}}};
    TStorageModel m;
    m.Context.IndexOrganized = true;
    m.LoadStorage(u"SCOTT"_qs, u"IOT"_qs, 45, 102000, 10020004, {}, {}, dict.reader());
    m.Values.Attrs.PctUsed = u"40"_qs;
    m.LoadStorageDetails(dict.reader());
    EXPECT_TRUE(m.Values.Mapping);
    EXPECT_TRUE(m.Values.OverFlow);
    EXPECT_EQ(m.Values.PctThreshold, u"30"_qs);
    EXPECT_EQ(m.Values.Overflow.Tablespace, u"TS_OVER"_qs);
    EXPECT_EQ(m.Values.Overflow.Init, u"1"_qs);
    EXPECT_EQ(m.Values.Overflow.InitUnit, 0);
    EXPECT_EQ(m.Values.Overflow.Next, u"8"_qs);
    EXPECT_EQ(m.Values.Overflow.NextUnit, 1);
    EXPECT_EQ(m.Values.Overflow.BufPool, 0);
    // The key segment supplies the table's own attributes.
    EXPECT_EQ(m.Values.Attrs.Tablespace, u"TS_TOP"_qs);
    EXPECT_EQ(m.Values.Attrs.PctFree, u"7"_qs);
    EXPECT_EQ(m.Values.Attrs.PctUsed, u"40"_qs);
    EXPECT_EQ(m.Values.Attrs.Next, u"1048577"_qs);
    EXPECT_EQ(m.Values.Attrs.NextUnit, 2);
    EXPECT_EQ(m.Values.Attrs.BufPool, 1);
    EXPECT_FALSE(m.Values.Logging);
    // And how its keys are stored.
    EXPECT_EQ(m.Values.KeyCompress, u"COMPRESS 2"_qs);
}

TEST(StorageLoad, IndexOfATemporaryTableIsDisabled)
{
    FakeDictionary dict;
    TStorageModel m;
    m.LoadStorage(u"SCOTT"_qs, u"GTT_IX"_qs, 46, 102000, 10020004, u"SCOTT"_qs, u"GTT"_qs, dict.reader());
    EXPECT_EQ(m.LoadStorageDetails(dict.reader()), 12);
    EXPECT_TRUE(m.Disabled);
    EXPECT_EQ(m.Values.StorageType, StorageTypeNames()[12]);
    EXPECT_TRUE(m.Choices.contains(StorageTypeNames()[12]));
}

TEST(StorageLoad, SecondLoadOnlyRenames)
{
    FakeDictionary dict;
    dict.answers = {{u"FROM ALL_PART_TABLES"_qs, {{u"RANGE"_qs, u"NONE"_qs}}}};
    TStorageModel m;
    m.LoadStorage(u"SCOTT"_qs, u"IX"_qs, 46, 102000, 10020004, u"SCOTT"_qs, u"T"_qs, dict.reader());
    EXPECT_EQ(m.Context.TablePartitionType, 1);
    dict.asked.clear();
    m.LoadStorage(u"HR"_qs, u"IX2"_qs, 45, 80000, 0, u"HR"_qs, u"T2"_qs, dict.reader());
    EXPECT_TRUE(dict.asked.isEmpty());
    EXPECT_EQ(m.Context.ObjectKind, 46);
    EXPECT_EQ(m.Context.OwnerName, u"HR"_qs);
    EXPECT_EQ(m.Context.ObjectName, u"IX2"_qs);
    // An index loaded before its table was chosen never offers local partitions.
    TStorageModel fresh;
    fresh.LoadStorage(u"SCOTT"_qs, u"IX"_qs, 46, 102000, 10020004, {}, {}, dict.reader());
    fresh.LoadStorage(u"SCOTT"_qs, u"IX"_qs, 46, 102000, 10020004, u"SCOTT"_qs, u"T"_qs, dict.reader());
    EXPECT_FALSE(fresh.Choices.contains(StorageTypeNames()[10]));
}

TEST(StorageLoad, OwnerAndNameAreBound)
{
    FakeDictionary dict;
    TStorageModel m;
    m.LoadStorage(u"Scott"_qs, u"表1"_qs, 45, 102000, 10020004, {}, {}, dict.reader());
    m.LoadStorageDetails(dict.reader());
    ASSERT_FALSE(dict.asked.isEmpty());
    for (const QString &q : dict.asked)
        EXPECT_TRUE(q.endsWith(u" <- Scott,表1"_qs)) << q.toStdString();
}

// --- Checks -------------------------------------------------------------------------

struct CheckCase
{
    const char *name;
    QString type;
    QString partItem;
    QList<TGridRow> partitions;
    QString subPartItem;
    QList<TGridRow> subs;
    QString cluster;
    QString threshold;
    QString message; // "" passes
    TStorageFocus focus;
    int row;
    int col;
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(StorageCheck, FirstFailureAndFocus)
{
    const CheckCase &c = GetParam();
    TStorageContext ctx;
    ctx.ObjectKind = 45;
    ctx.ServerVersion = 110000;
    ctx.ServerVersionFull = 11010006;
    TStorageValues v;
    v.StorageType = c.type;
    v.PartItem = c.partItem;
    v.Partitions = c.partitions;
    v.SubPartItem = c.subPartItem;
    v.SubPartitions = c.subs;
    v.Cluster = c.cluster;
    v.PctThreshold = c.threshold;
    const auto r = CheckStorageInput(ctx, v);
    if (c.message.isEmpty()) {
        EXPECT_FALSE(r.has_value()) << r->Message.toStdString();
        return;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Message, c.message);
    EXPECT_EQ(r->Focus, c.focus);
    EXPECT_EQ(r->Row, c.row);
    EXPECT_EQ(r->Col, c.col);
}

const QList<TGridRow> twoRanges{rowStoragemodel(1, {u"P1"_qs, u"100"_qs}), rowStoragemodel(2, {u"P2"_qs, u"MAXVALUE"_qs}), rowStoragemodel(0, {})};

INSTANTIATE_TEST_SUITE_P(
    Messages, StorageCheck,
    ::testing::Values(
        CheckCase{"no_key", StorageTypeNames()[1], u" "_qs, twoRanges, {}, {}, {}, {}, u"パーティション列名を指定して下さい。"_qs,
                  TStorageFocus::PartItem, -1, -1},
        CheckCase{"bound_without_name", StorageTypeNames()[1], u"ID"_qs, {rowStoragemodel(1, {u"P1"_qs, u"100"_qs}), rowStoragemodel(0, {u""_qs, u"200"_qs})},
                  {}, {}, {}, {}, u"パーティション名を指定して下さい。"_qs, TStorageFocus::PartitionCell, 1, 0},
        CheckCase{"empty_row_passes", StorageTypeNames()[1], u"ID"_qs, {rowStoragemodel(0, {}), rowStoragemodel(1, {u"P1"_qs, u"100"_qs}), rowStoragemodel(0, {})}, {},
                  {}, {}, {}, {}, TStorageFocus::PartItem, -1, -1},
        CheckCase{"range_without_bound", StorageTypeNames()[1], u"ID"_qs, {rowStoragemodel(1, {u"P1"_qs, u"100"_qs}), rowStoragemodel(0, {u"P2"_qs})}, {}, {},
                  {}, {}, u"上限値を指定して下さい。"_qs, TStorageFocus::PartitionCell, 1, 1},
        CheckCase{"list_without_values", StorageTypeNames()[2], u"ID"_qs, {rowStoragemodel(0, {u"P1"_qs})}, {}, {}, {}, {},
                  u"値リストを指定して下さい。"_qs, TStorageFocus::PartitionCell, 0, 1},
        CheckCase{"hash_needs_no_bound", StorageTypeNames()[3], u"ID"_qs, {rowStoragemodel(0, {u"P1"_qs}), rowStoragemodel(0, {})}, {}, {}, {}, {}, {},
                  TStorageFocus::PartItem, -1, -1},
        CheckCase{"no_partition", StorageTypeNames()[3], u"ID"_qs, {rowStoragemodel(0, {})}, {}, {}, {}, {},
                  u"パーティションを１つ以上指定して下さい。"_qs, TStorageFocus::PartitionGrid, -1, -1},
        CheckCase{"composite_without_subkey", StorageTypeNames()[6], u"ID"_qs, twoRanges, {}, {}, {}, {},
                  u"サブパーティション列名を指定して下さい。"_qs, TStorageFocus::SubPartItem, -1, -1},
        CheckCase{"sub_without_parent", StorageTypeNames()[6], u"ID"_qs, twoRanges, u"CODE"_qs,
                  {rowStoragemodel(0, {u""_qs, u"S1"_qs}, SubCol::Count)}, {}, {}, u"パーティション名を指定して下さい。"_qs,
                  TStorageFocus::SubPartitionCell, 0, 0},
        CheckCase{"sub_without_name", StorageTypeNames()[6], u"ID"_qs, twoRanges, u"CODE"_qs,
                  {rowStoragemodel(0, {u"P1"_qs, u""_qs, u""_qs, u"USERS"_qs}, SubCol::Count)}, {}, {},
                  u"サブパーティション名を指定して下さい。"_qs, TStorageFocus::SubPartitionCell, 0, 1},
        CheckCase{"range_sub_without_bound", StorageTypeNames()[4], u"ID"_qs, twoRanges, u"CODE"_qs,
                  {rowStoragemodel(0, {u"P1"_qs, u"S1"_qs}, SubCol::Count)}, {}, {}, u"上限値を指定して下さい。"_qs,
                  TStorageFocus::SubPartitionCell, 0, 2},
        CheckCase{"list_sub_without_values", StorageTypeNames()[8], u"ID"_qs,
                  {rowStoragemodel(1, {u"P1"_qs, u"1"_qs}), rowStoragemodel(0, {})}, u"CODE"_qs,
                  {rowStoragemodel(0, {u"P1"_qs, u"S1"_qs}, SubCol::Count)}, {}, {}, u"値リストを指定して下さい。"_qs,
                  TStorageFocus::SubPartitionCell, 0, 2},
        CheckCase{"hash_sub_needs_no_bound", StorageTypeNames()[6], u"ID"_qs, twoRanges, u"CODE"_qs,
                  {rowStoragemodel(0, {u"P1"_qs, u"S1"_qs}, SubCol::Count)}, {}, {}, {}, TStorageFocus::PartItem, -1, -1},
        CheckCase{"no_cluster", StorageTypeNames()[11], {}, {}, {}, {}, u" "_qs, {}, u"クラスタを指定して下さい。"_qs,
                  TStorageFocus::Cluster, -1, -1},
        CheckCase{"threshold_0", StorageTypeNames()[13], {}, {}, {}, {}, {}, u"0"_qs, u"しきい値は1～50%の範囲で指定して下さい。"_qs,
                  TStorageFocus::PctThreshold, -1, -1},
        CheckCase{"threshold_51", StorageTypeNames()[13], {}, {}, {}, {}, {}, u"51"_qs,
                  u"しきい値は1～50%の範囲で指定して下さい。"_qs, TStorageFocus::PctThreshold, -1, -1},
        CheckCase{"threshold_50", StorageTypeNames()[13], {}, {}, {}, {}, {}, u"50"_qs, {}, TStorageFocus::PartItem, -1, -1},
        CheckCase{"threshold_empty", StorageTypeNames()[13], {}, {}, {}, {}, {}, u""_qs, {}, TStorageFocus::PartItem, -1, -1},
        // The threshold is only checked for an index-organized table.
        CheckCase{"threshold_on_heap", StorageTypeNames()[0], {}, {}, {}, {}, {}, u"99"_qs, {}, TStorageFocus::PartItem, -1, -1}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Re-creation ------------------------------------------------------------------------

struct RecreateCase
{
    const char *name;
    std::function<void(TStorageValues &)> change;
    bool recreate;
};

void PrintTo(const RecreateCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageRecreate : public ::testing::TestWithParam<RecreateCase>
{
};

TStorageValues loadedComposite()
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[6];
    v.Attrs.Tablespace = u"USERS"_qs;
    v.Attrs.Init = u"64"_qs;
    v.Attrs.InitUnit = 1;
    v.PartItem = u"ID"_qs;
    v.SubPartItem = u"CODE"_qs;
    v.Partitions = {rowStoragemodel(1, {u"P1"_qs, u"100"_qs, u"10"_qs}), rowStoragemodel(2, {u"P2"_qs, u"200"_qs, u"10"_qs}),
                    rowStoragemodel(3, {u"P3"_qs, u"MAXVALUE"_qs, u"10"_qs}), rowStoragemodel(0, {})};
    v.SubPartitions = {rowStoragemodel(1, {u"P1"_qs, u"S1"_qs, u""_qs, u"USERS"_qs}, SubCol::Count),
                       rowStoragemodel(2, {u"P2"_qs, u"S2"_qs, u""_qs, u"USERS"_qs}, SubCol::Count), rowStoragemodel(0, {}, SubCol::Count)};
    return v;
}

TEST(StorageRecreateHash, AHashPartitionHasNoDrop)
{
    TStorageValues original = loadedComposite();
    original.StorageType = StorageTypeNames()[3];
    original.SubPartitions.clear();
    TStorageValues now = original;
    now.Partitions.removeAt(1);
    EXPECT_TRUE(StorageNeedsRecreate(now, original));
    EXPECT_EQ(DroppedPartitions(now, original, false), QStringList{u"P2"_qs});
}

TEST_P(StorageRecreate, AlterOrRecreate)
{
    const RecreateCase &c = GetParam();
    const TStorageValues original = loadedComposite();
    TStorageValues now = original;
    c.change(now);
    EXPECT_EQ(StorageNeedsRecreate(now, original), c.recreate);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StorageRecreate,
    ::testing::Values(
        RecreateCase{"nothing", [](TStorageValues &) {}, false},
        RecreateCase{"initial_unit", [](TStorageValues &v) { v.Attrs.InitUnit = 0; }, true},
        RecreateCase{"initial", [](TStorageValues &v) { v.Attrs.Init = u"128"_qs; }, true},
        RecreateCase{"tablespace", [](TStorageValues &v) { v.Attrs.Tablespace = u"TS2"_qs; }, true},
        RecreateCase{"minextents", [](TStorageValues &v) { v.Attrs.Min = u"2"_qs; }, true},
        RecreateCase{"freelists", [](TStorageValues &v) { v.Attrs.List = u"2"_qs; }, true},
        RecreateCase{"storage_type", [](TStorageValues &v) { v.StorageType = StorageTypeNames()[1]; }, true},
        RecreateCase{"key", [](TStorageValues &v) { v.PartItem = u"ID, CODE"_qs; }, true},
        RecreateCase{"subkey", [](TStorageValues &v) { v.SubPartItem = u"ID"_qs; }, true},
        RecreateCase{"cluster", [](TStorageValues &v) { v.Cluster = u"C"_qs; }, true},
        RecreateCase{"duration", [](TStorageValues &v) { v.OnCommitSession = true; }, true},
        RecreateCase{"overflow_attr", [](TStorageValues &v) { v.Overflow.PctFree = u"5"_qs; }, true},
        RecreateCase{"threshold", [](TStorageValues &v) { v.PctThreshold = u"20"_qs; }, true},
        RecreateCase{"next_extent", [](TStorageValues &v) { v.Attrs.Next = u"1"_qs; }, false},
        RecreateCase{"pctfree_pctused_trans",
                     [](TStorageValues &v) {
                         v.Attrs.PctFree = u"5"_qs;
                         v.Attrs.PctUsed = u"50"_qs;
                         v.Attrs.TrnInit = u"2"_qs;
                         v.Attrs.TrnMax = u"100"_qs;
                         v.Attrs.Max = u"99"_qs;
                         v.Attrs.PctInc = u"0"_qs;
                         v.Attrs.BufPool = 0;
                     },
                     false},
        RecreateCase{"flags",
                     [](TStorageValues &v) {
                         v.Cache = true;
                         v.Logging = false;
                         v.RowMovement = true;
                         v.Compress = true;
                     },
                     false},
        // A range partition goes by ALTER TABLE ... DROP PARTITION.
        RecreateCase{"deleted_partition", [](TStorageValues &v) { v.Partitions.removeAt(1); }, false},
        RecreateCase{"deleted_last_partition", [](TStorageValues &v) { v.Partitions.removeAt(2); }, false},
        RecreateCase{"deleted_hash_subpartition", [](TStorageValues &v) { v.SubPartitions.removeAt(1); }, true},
        RecreateCase{"changed_bound", [](TStorageValues &v) { v.Partitions[1].Cells[1] = u"250"_qs; }, true},
        RecreateCase{"moved_partition", [](TStorageValues &v) { v.Partitions.move(0, 1); }, true},
        RecreateCase{"renamed_partition", [](TStorageValues &v) { v.Partitions[0].Cells[0] = u"P9"_qs; }, false},
        RecreateCase{"partition_attrs",
                     [](TStorageValues &v) {
                         v.Partitions[0].Cells[PartCol::Tablespace] = u"TS2"_qs;
                         v.Partitions[0].Cells[PartCol::PctFree] = u"20"_qs;
                     },
                     false},
        RecreateCase{"appended_partition",
                     [](TStorageValues &v) {
                         SetGridCell(v.Partitions, 3, 0, u"P4"_qs, true, PartCol::Count);
                     },
                     false},
        // Rows inserted above loaded ones shift them: they are still the same partitions.
        RecreateCase{"inserted_partition_at_top",
                     [](TStorageValues &v) { v.Partitions.insert(0, rowStoragemodel(0, {u"P0"_qs, u"50"_qs})); }, false},
        RecreateCase{"inserted_partition_between",
                     [](TStorageValues &v) { v.Partitions.insert(2, rowStoragemodel(0, {u"P15"_qs, u"150"_qs})); }, false},
        RecreateCase{"deleted_subpartition", [](TStorageValues &v) { v.SubPartitions.removeAt(0); }, true},
        RecreateCase{"subpartition_moved_to_other_parent",
                     [](TStorageValues &v) { v.SubPartitions[0].Cells[0] = u"P2"_qs; }, true},
        RecreateCase{"subpartition_bound", [](TStorageValues &v) { v.SubPartitions[0].Cells[2] = u"5"_qs; }, true},
        RecreateCase{"renamed_subpartition_and_tablespace",
                     [](TStorageValues &v) {
                         v.SubPartitions[0].Cells[1] = u"S9"_qs;
                         v.SubPartitions[0].Cells[3] = u"TS2"_qs;
                     },
                     false},
        RecreateCase{"added_subpartition",
                     [](TStorageValues &v) {
                         SetGridCell(v.SubPartitions, 2, 0, u"P3"_qs, false, SubCol::Count);
                     },
                     false}),
    [](const auto &info) { return std::string(info.param.name); });

// A local index's rows are copies of the table's, untagged: unchanged, it
// is no re-creation.
TEST(StorageRecreate, UntaggedLocalRowsStay)
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[10];
    v.Partitions = {rowStoragemodel(0, {u"P1"_qs, u"100"_qs}), rowStoragemodel(0, {u"P2"_qs, u"MAXVALUE"_qs})};
    EXPECT_FALSE(StorageNeedsRecreate(v, v));
}

TEST(StorageGrid, TypingIntoTheTrailingRow)
{
    QList<TGridRow> rows{rowStoragemodel(1, {u"P1"_qs, u"100"_qs}), rowStoragemodel(0, {})};
    SetGridCell(rows, 0, 2, u"5"_qs, true, PartCol::Count);
    EXPECT_EQ(rows.size(), 2) << "typing into a loaded row appends nothing";
    SetGridCell(rows, 1, 0, u"P2"_qs, true, PartCol::Count);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].Cell(1), u"MAXVALUE"_qs);
    EXPECT_EQ(rows[2], rowStoragemodel(0, {}));
    // A bound typed first is kept; the subpartition grid gets no MAXVALUE.
    SetGridCell(rows, 2, 1, u"300"_qs, true, PartCol::Count);
    EXPECT_EQ(rows[2].Cell(1), u"300"_qs);
    QList<TGridRow> subs{rowStoragemodel(0, {}, SubCol::Count)};
    SetGridCell(subs, 0, 1, u"S1"_qs, false, SubCol::Count);
    EXPECT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[0].Cell(2), QString());
    // Clearing a cell of the trailing row appends nothing.
    SetGridCell(subs, 1, 1, QString(), false, SubCol::Count);
    EXPECT_EQ(subs.size(), 2);
}

TEST(StorageSizes, LargestExactUnit)
{
    const struct
    {
        QString bytes, number;
        int unit;
    } cases[] = {{u"1048576"_qs, u"1"_qs, 0}, {u"65536"_qs, u"64"_qs, 1}, {u"1000"_qs, u"1000"_qs, 2},
                 {u""_qs, u""_qs, -1},          {u"0"_qs, u"0"_qs, 0}};
    for (const auto &c : cases) {
        QString n;
        int u = 5;
        SetSizeWithUnit(c.bytes, n, u);
        EXPECT_EQ(n, c.number) << c.bytes.toStdString();
        EXPECT_EQ(u, c.unit) << c.bytes.toStdString();
    }
}
