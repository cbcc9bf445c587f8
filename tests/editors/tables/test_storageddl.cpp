// The storage frame's statement texts without a server: the CREATE clauses
// per storage type, the switches that leave clauses out, the ALTER clauses
// of changed attributes and the partition maintenance statements, with
// lower-case, Japanese and reserved-word names.
#include "editors/tables/rstorageddl.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vn;

namespace
{


TGridRow row(int tag, QStringList cells, int count = PartCol::Count)
{
    while (cells.size() < count)
        cells << QString();
    return TGridRow{tag, cells};
}

TGridRow sub(int tag, const QString &parent, const QString &name, const QString &bound = {},
             const QString &ts = {})
{
    return TGridRow{tag, {parent, name, bound, ts}};
}

// A partition row with a tablespace (column 6).
TGridRow part(int tag, const QString &name, const QString &bound, const QString &ts = {})
{
    TGridRow r = row(tag, {name, bound});
    r.Cells[PartCol::Tablespace] = ts;
    return r;
}

TStorageContext context(int kind = 45, int version = 102000, int full = 10020004)
{
    TStorageContext c;
    c.ObjectKind = kind;
    c.ServerVersion = version;
    c.ServerVersionFull = full;
    c.OwnerName = u"SCOTT"_qs;
    c.ObjectName = u"T"_qs;
    return c;
}

TStorageOutput interactive(bool showStorage = true)
{
    TStorageOutput o;
    o.ShowStorageSource = showStorage;
    return o;
}

TStorageOutput script(std::initializer_list<const char *> off = {})
{
    TStorageOutput o;
    o.ScriptMode = true;
    o.ShowStorageSource = false;
    for (const char *name : off) {
        const std::string n = name;
        (n == "Pct" ? o.Pct : n == "Trn" ? o.Trn : n == "Tablespace" ? o.Tablespace
                                                  : n == "Storage"    ? o.Storage
                                                                      : o.CacheLog) = false;
    }
    return o;
}

TStorageValues rangeHash()
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[StorageType::RangeHash];
    v.PartItem = u"ID"_qs;
    v.SubPartItem = u"CODE"_qs;
    v.Partitions = {part(1, u"P1"_qs, u"100"_qs, u"TS1"_qs), part(2, u"P2"_qs, u"MAXVALUE"_qs), row(0, {})};
    v.SubPartitions = {sub(1, u"P1"_qs, u"S1"_qs), sub(2, u"P1"_qs, u"S2"_qs, {}, u"TS2"_qs),
                       row(0, {}, SubCol::Count)};
    return v;
}

TStorageValues fullHeap()
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[0];
    TSegmentAttrs &a = v.Attrs;
    a.PctFree = u"10"_qs;
    a.PctUsed = u"40"_qs;
    a.TrnInit = u"1"_qs;
    a.TrnMax = u"255"_qs;
    a.Tablespace = u"users_データ"_qs;
    a.Init = u"1"_qs;
    a.InitUnit = 0;
    a.Next = u"512"_qs;
    a.NextUnit = 1;
    a.Min = u"1"_qs;
    a.Max = u"100"_qs;
    a.PctInc = u"0"_qs;
    a.List = u"2"_qs;
    a.ListG = u"1"_qs;
    v.Cache = true;
    v.Logging = false;
    v.RowMovement = true;
    v.Compress = true;
    return v;
}

TStorageValues iot()
{
    TStorageValues v;
    v.StorageType = StorageTypeNames()[StorageType::IndexOrganized];
    v.Attrs.PctFree = u"10"_qs;
    v.Attrs.PctUsed = u"40"_qs;
    v.Attrs.TrnInit = u"2"_qs;
    v.Attrs.Tablespace = u"USERS"_qs;
    v.Mapping = true;
    v.OverFlow = true;
    v.PctThreshold = u"30"_qs;
    v.Overflow.Tablespace = u"USERS"_qs;
    v.Overflow.PctFree = u"5"_qs;
    v.Overflow.PctUsed = u"60"_qs;
    return v;
}

} // namespace

struct CreateCase
{
    const char *name;
    TStorageContext ctx;
    TStorageValues values;
    TStorageOutput out;
    QStringList expected;
};

void PrintTo(const CreateCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageCreate : public ::testing::TestWithParam<CreateCase>
{
};

TEST_P(StorageCreate, Clauses)
{
    const CreateCase &c = GetParam();
    QStringList lines{u"(before)"_qs};
    GetStorageDDL(c.ctx, c.values, c.out, lines);
    EXPECT_EQ(lines, QStringList{u"(before)"_qs} + c.expected) << lines.join(u'\n').toStdString();
}

namespace
{

TStorageValues with(TStorageValues v, const std::function<void(TStorageValues &)> &f)
{
    f(v);
    return v;
}

TStorageContext withTable(TStorageContext c, int tableType)
{
    c.TablePartitionType = tableType;
    return c;
}

const QStringList rangeHashLines{u"PARTITION BY RANGE(ID)"_qs,
                                 u"SUBPARTITION BY HASH(CODE)"_qs,
                                 u"("_qs,
                                 u"    PARTITION P1 VALUES LESS THAN (100)"_qs,
                                 u"        TABLESPACE TS1"_qs,
                                 u"        ("_qs,
                                 u"            SUBPARTITION S1,"_qs,
                                 u"            SUBPARTITION S2 TABLESPACE TS2"_qs,
                                 u"        ),"_qs,
                                 u"    PARTITION P2 VALUES LESS THAN (MAXVALUE)"_qs,
                                 u")"_qs};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Types, StorageCreate,
    ::testing::Values(
        CreateCase{"range_hash_example", context(), rangeHash(), interactive(),
                   QStringList{u"NOCACHE"_qs} + rangeHashLines},
        CreateCase{"heap_every_attribute",
                   context(),
                   fullHeap(),
                   interactive(),
                   {u"PCTFREE 10"_qs, u"PCTUSED 40"_qs, u"MAXTRANS 255"_qs, u"TABLESPACE \"users_データ\""_qs,
                    u"STORAGE(INITIAL 1M NEXT 512K MINEXTENTS 1 MAXEXTENTS 100 PCTINCREASE 0 FREELISTS 2 "
                    "FREELIST GROUPS 1)"_qs,
                    u"CACHE"_qs, u"NOLOGGING"_qs, u"ENABLE ROW MOVEMENT"_qs, u"COMPRESS"_qs}},
        // Without an initial extent the clause starts with a blank; "B" writes the bare number.
        CreateCase{"storage_without_initial",
                   context(),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[0];
                            v.Attrs.Next = u"1000"_qs;
                            v.Attrs.NextUnit = 2;
                            v.Attrs.BufPool = 1;
                            v.Attrs.TrnInit = u"3"_qs;
                        }),
                   interactive(),
                   {u"INITRANS 3"_qs, u"STORAGE( NEXT 1000 BUFFER_POOL RECYCLE)"_qs, u"NOCACHE"_qs,
                    u"LOGGING"_qs}},
        // A release before 8.0: no buffer pool and no logging; before 8.1 no row movement.
        CreateCase{"heap_on_7_3",
                   context(45, 70300, 7030400),
                   with(fullHeap(), [](TStorageValues &v) { v.Attrs.BufPool = 0; }),
                   interactive(),
                   {u"PCTFREE 10"_qs, u"PCTUSED 40"_qs, u"MAXTRANS 255"_qs, u"TABLESPACE \"users_データ\""_qs,
                    u"STORAGE(INITIAL 1M NEXT 512K MINEXTENTS 1 MAXEXTENTS 100 PCTINCREASE 0 FREELISTS 2 "
                    "FREELIST GROUPS 1)"_qs,
                    u"CACHE"_qs}},
        CreateCase{"materialized_view_without_free_lists",
                   context(61),
                   with(fullHeap(), [](TStorageValues &v) { v.Attrs.BufPool = 2; }),
                   interactive(),
                   {u"PCTFREE 10"_qs, u"PCTUSED 40"_qs, u"MAXTRANS 255"_qs, u"TABLESPACE \"users_データ\""_qs,
                    u"STORAGE(INITIAL 1M NEXT 512K MINEXTENTS 1 MAXEXTENTS 100 PCTINCREASE 0)"_qs, u"CACHE"_qs,
                    u"NOLOGGING"_qs, u"COMPRESS"_qs}},
        CreateCase{"cluster_segment",
                   context(59),
                   fullHeap(),
                   interactive(),
                   {u"PCTFREE 10"_qs, u"PCTUSED 40"_qs, u"MAXTRANS 255"_qs, u"TABLESPACE \"users_データ\""_qs,
                    u"STORAGE(INITIAL 1M NEXT 512K MINEXTENTS 1 MAXEXTENTS 100 PCTINCREASE 0 FREELISTS 2 "
                    "FREELIST GROUPS 1)"_qs}},
        // Hidden physical attributes still keep what the table does.
        CreateCase{"heap_without_show_storage", context(), fullHeap(), interactive(false),
                   {u"ENABLE ROW MOVEMENT"_qs, u"COMPRESS"_qs}},
        CreateCase{"heap_script_defaults",
                   context(),
                   fullHeap(),
                   script(),
                   {u"PCTFREE 10"_qs, u"PCTUSED 40"_qs, u"MAXTRANS 255"_qs, u"TABLESPACE \"users_データ\""_qs,
                    u"STORAGE(INITIAL 1M NEXT 512K MINEXTENTS 1 MAXEXTENTS 100 PCTINCREASE 0 FREELISTS 2 "
                    "FREELIST GROUPS 1)"_qs,
                    u"CACHE"_qs, u"NOLOGGING"_qs, u"ENABLE ROW MOVEMENT"_qs, u"COMPRESS"_qs}},
        CreateCase{"heap_script_switches_off",
                   context(),
                   fullHeap(),
                   script({"Pct", "Trn", "Storage", "CacheLog"}),
                   {u"TABLESPACE \"users_データ\""_qs}},
        CreateCase{"heap_script_tablespace_off",
                   context(),
                   fullHeap(),
                   script({"Tablespace", "Storage"}),
                   {u"PCTFREE 10"_qs, u"PCTUSED 40"_qs, u"MAXTRANS 255"_qs, u"CACHE"_qs, u"NOLOGGING"_qs,
                    u"ENABLE ROW MOVEMENT"_qs, u"COMPRESS"_qs}},
        CreateCase{"iot_interactive",
                   context(),
                   iot(),
                   interactive(),
                   {u"ORGANIZATION INDEX"_qs, u"PCTFREE 10"_qs, u"INITRANS 2"_qs, u"TABLESPACE USERS"_qs,
                    u"LOGGING"_qs, u"MAPPING TABLE"_qs, u"PCTTHRESHOLD 30"_qs, u"OVERFLOW"_qs, u"PCTFREE 5"_qs,
                    u"PCTUSED 60"_qs, u"TABLESPACE USERS"_qs}},
        CreateCase{"iot_script",
                   context(),
                   iot(),
                   script(),
                   {u"ORGANIZATION INDEX"_qs, u"PCTFREE 10"_qs, u"INITRANS 2"_qs, u"TABLESPACE USERS"_qs,
                    u"LOGGING"_qs}},
        // The organization is the table's shape, not an attribute: no switch drops it.
        CreateCase{"iot_script_pct_off",
                   context(),
                   iot(),
                   script({"Pct"}),
                   {u"ORGANIZATION INDEX"_qs, u"INITRANS 2"_qs, u"TABLESPACE USERS"_qs, u"LOGGING"_qs}},
        // How the keys are stored is the table's too, whatever is left out.
        CreateCase{"iot_key_compression_script_off",
                   context(),
                   with(iot(), [](TStorageValues &v) { v.KeyCompress = u"COMPRESS 1"_qs; }),
                   script({"Pct", "Trn", "Tablespace", "Storage", "CacheLog"}),
                   {u"ORGANIZATION INDEX"_qs, u"COMPRESS 1"_qs}},
        CreateCase{"iot_key_compression_interactive",
                   context(),
                   with(iot(), [](TStorageValues &v) { v.KeyCompress = u"COMPRESS 1"_qs; }),
                   interactive(false),
                   {u"ORGANIZATION INDEX"_qs, u"COMPRESS 1"_qs, u"MAPPING TABLE"_qs, u"OVERFLOW"_qs}},
        CreateCase{"iot_without_show_storage",
                   context(),
                   iot(),
                   interactive(false),
                   {u"ORGANIZATION INDEX"_qs, u"MAPPING TABLE"_qs, u"OVERFLOW"_qs}},
        CreateCase{"iot_threshold_0_left_out",
                   context(45, 81700, 8010700),
                   with(iot(), [](TStorageValues &v) { v.PctThreshold = u"0"_qs; }),
                   interactive(),
                   {u"ORGANIZATION INDEX"_qs, u"PCTFREE 10"_qs, u"INITRANS 2"_qs, u"TABLESPACE USERS"_qs,
                    u"LOGGING"_qs, u"OVERFLOW"_qs, u"PCTFREE 5"_qs, u"PCTUSED 60"_qs, u"TABLESPACE USERS"_qs}},
        // A partitioned object carries no object-level attributes, and
        // without the storage setting its partitions keep their structure.
        CreateCase{"range_hash_without_show_storage",
                   context(),
                   with(rangeHash(), [](TStorageValues &v) { v.Attrs = fullHeap().Attrs; }),
                   interactive(false),
                   {u"PARTITION BY RANGE(ID)"_qs, u"SUBPARTITION BY HASH(CODE)"_qs, u"("_qs,
                    u"    PARTITION P1 VALUES LESS THAN (100)"_qs, u"        ("_qs, u"            SUBPARTITION S1,"_qs,
                    u"            SUBPARTITION S2"_qs, u"        ),"_qs,
                    u"    PARTITION P2 VALUES LESS THAN (MAXVALUE)"_qs, u")"_qs}},
        CreateCase{"range_hash_script_storage_off",
                   context(),
                   rangeHash(),
                   script({"Storage"}),
                   {u"NOCACHE"_qs, u"PARTITION BY RANGE(ID)"_qs, u"SUBPARTITION BY HASH(CODE)"_qs, u"("_qs,
                    u"    PARTITION P1 VALUES LESS THAN (100)"_qs, u"        TABLESPACE TS1"_qs, u"        ("_qs,
                    u"            SUBPARTITION S1,"_qs, u"            SUBPARTITION S2"_qs, u"        ),"_qs,
                    u"    PARTITION P2 VALUES LESS THAN (MAXVALUE)"_qs, u")"_qs}},
        CreateCase{"range_list_with_attributes",
                   context(),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::RangeList];
                            v.RowMovement = true;
                            v.Cache = true;
                            v.PartItem = u"\"売上日\""_qs;
                            v.SubPartItem = u"REGION"_qs;
                            TGridRow p = row(0, {u"p_2024"_qs, u"DATE '2025-01-01'"_qs, u"5"_qs, u"60"_qs, u"2"_qs,
                                                 u"100"_qs, u"ORDER"_qs, u"64"_qs, u"128"_qs, u"1"_qs, u"10"_qs,
                                                 u"0"_qs, u"1"_qs, u"1"_qs, u"KEEP"_qs});
                            v.Partitions = {p, row(0, {})};
                            v.SubPartitions = {sub(0, u"p_2024"_qs, u"東"_qs, u"'EAST'"_qs),
                                               sub(0, u"p_2024"_qs, u"WEST"_qs, u"DEFAULT"_qs, u"USERS"_qs)};
                        }),
                   interactive(),
                   {u"CACHE"_qs, u"ENABLE ROW MOVEMENT"_qs, u"PARTITION BY RANGE(\"売上日\")"_qs,
                    u"SUBPARTITION BY LIST(REGION)"_qs, u"("_qs,
                    u"    PARTITION \"p_2024\" VALUES LESS THAN (DATE '2025-01-01')"_qs, u"        PCTFREE 5"_qs,
                    u"        PCTUSED 60"_qs, u"        INITRANS 2"_qs, u"        MAXTRANS 100"_qs,
                    u"        TABLESPACE \"ORDER\""_qs,
                    u"        STORAGE(INITIAL 64K NEXT 128K MINEXTENTS 1 MAXEXTENTS 10 PCTINCREASE 0 FREELISTS 1 "
                    "FREELIST GROUPS 1 BUFFER_POOL KEEP)"_qs,
                    u"        ("_qs, u"            SUBPARTITION \"東\" VALUES ('EAST'),"_qs,
                    u"            SUBPARTITION WEST VALUES (DEFAULT) TABLESPACE USERS"_qs, u"        )"_qs,
                    u")"_qs}},
        CreateCase{"hash",
                   context(),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::Hash];
                            v.PartItem = u"ID"_qs;
                            v.Partitions = {part(0, u"H1"_qs, {}, u"USERS"_qs), part(0, u"h2"_qs, {}),
                                            row(0, {})};
                        }),
                   interactive(),
                   {u"NOCACHE"_qs, u"PARTITION BY HASH(ID)"_qs, u"("_qs, u"    PARTITION H1 TABLESPACE USERS,"_qs,
                    u"    PARTITION \"h2\""_qs, u")"_qs}},
        CreateCase{"list_materialized_view",
                   context(61),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::List];
                            v.PartItem = u"REGION"_qs;
                            v.Partitions = {part(0, u"PE"_qs, u"'EAST', 'NORTH'"_qs), row(0, {})};
                        }),
                   interactive(),
                   {u"NOCACHE"_qs, u"PARTITION BY LIST(REGION)"_qs, u"("_qs,
                    u"    PARTITION PE VALUES ('EAST', 'NORTH')"_qs, u")"_qs}},
        CreateCase{"global_range_index",
                   context(46),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::Range];
                            v.PartItem = u"ID"_qs;
                            v.Partitions = {part(0, u"P1"_qs, u"100"_qs), part(0, u"P2"_qs, u"MAXVALUE"_qs)};
                        }),
                   interactive(),
                   {u"GLOBAL PARTITION BY RANGE(ID)"_qs, u"("_qs, u"    PARTITION P1 VALUES LESS THAN (100),"_qs,
                    u"    PARTITION P2 VALUES LESS THAN (MAXVALUE)"_qs, u")"_qs}},
        CreateCase{"local_index_of_range_table",
                   withTable(context(46), StorageType::Range),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::Local];
                            v.Partitions = {part(0, u"P1"_qs, u"100"_qs, u"USERS"_qs),
                                            part(0, u"P2"_qs, u"MAXVALUE"_qs)};
                        }),
                   interactive(),
                   {u"LOCAL ("_qs, u"    PARTITION P1"_qs, u"        TABLESPACE USERS,"_qs, u"    PARTITION P2"_qs,
                    u")"_qs}},
        CreateCase{"local_index_of_hash_table",
                   withTable(context(46), StorageType::Hash),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::Local];
                            v.Partitions = {part(0, u"H1"_qs, {}, u"USERS"_qs), part(0, u"H2"_qs, {})};
                        }),
                   interactive(),
                   {u"LOCAL ("_qs, u"    PARTITION H1,"_qs, u"    PARTITION H2"_qs, u")"_qs}},
        CreateCase{"local_index_of_composite_table",
                   withTable(context(66), StorageType::RangeHash),
                   with(rangeHash(), [](TStorageValues &v) { v.StorageType = StorageTypeNames()[StorageType::Local]; }),
                   interactive(),
                   {u"LOCAL ("_qs, u"    PARTITION P1"_qs, u"        TABLESPACE TS1"_qs, u"        ("_qs,
                    u"            SUBPARTITION S1,"_qs, u"            SUBPARTITION S2 TABLESPACE TS2"_qs,
                    u"        ),"_qs, u"    PARTITION P2"_qs, u")"_qs}},
        CreateCase{"cluster",
                   context(),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::Cluster];
                            v.Cluster = u"emp_dept"_qs;
                            v.ClusterColumns = {{u"DEPTNO"_qs, u"NUMBER"_qs, u"2"_qs}, {u"区分"_qs, u"CHAR"_qs, u"1"_qs}};
                            v.RowMovement = true;
                        }),
                   script({"CacheLog"}),
                   {u"CLUSTER \"emp_dept\" (DEPTNO, \"区分\")"_qs, u"ENABLE ROW MOVEMENT"_qs}},
        CreateCase{"temporary_session",
                   context(),
                   with(TStorageValues{},
                        [](TStorageValues &v) {
                            v.StorageType = StorageTypeNames()[StorageType::Temporary];
                            v.OnCommitTransaction = false;
                            v.OnCommitSession = true;
                        }),
                   interactive(),
                   {u"ON COMMIT PRESERVE ROWS"_qs, u"NOCACHE"_qs, u"DISABLE ROW MOVEMENT"_qs}},
        // A new temporary table starts with the server's own default.
        CreateCase{"temporary_by_default_without_show_storage",
                   context(),
                   with(TStorageValues{},
                        [](TStorageValues &v) { v.StorageType = StorageTypeNames()[StorageType::Temporary]; }),
                   interactive(false),
                   {u"ON COMMIT DELETE ROWS"_qs}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- ALTER clauses ------------------------------------------------------------------

struct AlterCase
{
    const char *name;
    int kind;
    std::function<void(TStorageValues &)> change;
    TStorageOutput out;
    QStringList expected;
};

void PrintTo(const AlterCase &c, std::ostream *os)
{
    *os << c.name;
}

class StorageAlter : public ::testing::TestWithParam<AlterCase>
{
};

TEST_P(StorageAlter, ChangedClausesOnly)
{
    const AlterCase &c = GetParam();
    TStorageValues original = fullHeap();
    original.Attrs.TrnInit = u"2"_qs;
    original.Attrs.BufPool = 0;
    TStorageValues now = original;
    c.change(now);
    QStringList lines;
    GetAlterStorageDDL(context(c.kind), now, original, c.out, lines);
    EXPECT_EQ(lines, c.expected) << lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StorageAlter,
    ::testing::Values(
        AlterCase{"nothing", 45, [](TStorageValues &) {}, interactive(), {}},
        AlterCase{"initrans_to_1", 45, [](TStorageValues &v) { v.Attrs.TrnInit = u"1"_qs; }, interactive(),
                  {u"INITRANS 1"_qs}},
        AlterCase{"emptied_box_writes_nothing", 45, [](TStorageValues &v) { v.Attrs.PctFree.clear(); },
                  interactive(), {}},
        AlterCase{"buffer_pool_to_none", 45, [](TStorageValues &v) { v.Attrs.BufPool = -1; }, interactive(), {}},
        AlterCase{"buffer_pool_default", 45, [](TStorageValues &v) { v.Attrs.BufPool = 2; }, interactive(),
                  {u"STORAGE( BUFFER_POOL DEFAULT)"_qs}},
        AlterCase{"next_unit_b",
                  45,
                  [](TStorageValues &v) { v.Attrs.NextUnit = 2; },
                  interactive(),
                  {u"STORAGE( NEXT 512)"_qs}},
        AlterCase{"every_attribute",
                  45,
                  [](TStorageValues &v) {
                      v.Attrs.PctFree = u"20"_qs;
                      v.Attrs.PctUsed = u"30"_qs;
                      v.Attrs.TrnMax = u"100"_qs;
                      v.Attrs.Max = u"200"_qs;
                      v.Attrs.PctInc = u"50"_qs;
                      v.Attrs.List = u"4"_qs;
                      v.Attrs.ListG = u"2"_qs;
                      v.Cache = false;
                      v.Logging = true;
                      v.RowMovement = false;
                      v.Compress = false;
                  },
                  script({"Pct", "Trn", "Storage", "CacheLog"}),
                  {u"PCTFREE 20"_qs, u"PCTUSED 30"_qs, u"MAXTRANS 100"_qs,
                   u"STORAGE( MAXEXTENTS 200 PCTINCREASE 50 FREELISTS 4 FREELIST GROUPS 2)"_qs, u"NOCACHE"_qs,
                   u"LOGGING"_qs, u"DISABLE ROW MOVEMENT"_qs, u"NOCOMPRESS"_qs}},
        AlterCase{"without_show_storage", 45, [](TStorageValues &v) { v.Attrs.PctFree = u"20"_qs; },
                  interactive(false), {}},
        // Away from the default page only the flags are altered.
        AlterCase{"partitioned_flags_only",
                  45,
                  [](TStorageValues &v) {
                      v.StorageType = StorageTypeNames()[1];
                      v.Attrs.PctFree = u"20"_qs;
                      v.Cache = false;
                  },
                  interactive(),
                  {u"NOCACHE"_qs}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Partition statements ---------------------------------------------------------------

struct PartitionAlterCase
{
    const char *name;
    int kind;
    int type;
    std::function<void(TStorageValues &)> change;
    TStorageOutput out;
    QStringList expected;
};

void PrintTo(const PartitionAlterCase &c, std::ostream *os)
{
    *os << c.name;
}

class StoragePartitionAlter : public ::testing::TestWithParam<PartitionAlterCase>
{
};

TEST_P(StoragePartitionAlter, Statements)
{
    const PartitionAlterCase &c = GetParam();
    TStorageContext ctx = context(c.kind);
    // Local index partitions follow a range-hash table.
    if (c.type == StorageType::Local)
        ctx.TablePartitionType = StorageType::RangeHash;
    ctx.OwnerName = u"scott_小"_qs;
    ctx.ObjectName = u"ORDER"_qs;
    TStorageValues original;
    original.StorageType = StorageTypeNames()[c.type];
    original.PartItem = u"ID"_qs;
    original.Partitions = {part(1, u"P1"_qs, u"100"_qs, u"USERS"_qs), part(2, u"P2"_qs, u"200"_qs, u"USERS"_qs),
                           row(0, {})};
    original.SubPartItem = u"CODE"_qs;
    original.SubPartitions = {sub(1, u"P1"_qs, u"S1"_qs, {}, u"USERS"_qs), sub(2, u"P2"_qs, u"S2"_qs),
                              row(0, {}, SubCol::Count)};
    TStorageValues now = original;
    c.change(now);
    QStringList lines;
    GetPartitionAlterDDL(ctx, now, original, c.out, lines);
    EXPECT_EQ(lines, c.expected) << lines.join(u'\n').toStdString();
}

namespace
{
const QString H = u"ALTER TABLE \"scott_小\".\"ORDER\""_qs;
const QString HI = u"ALTER INDEX \"scott_小\".\"ORDER\""_qs;
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Grids, StoragePartitionAlter,
    ::testing::Values(
        PartitionAlterCase{"nothing", 45, 1, [](TStorageValues &) {}, interactive(), {}},
        // A partition deleted from the grid goes by DROP, with its rows,
        // before a new one may take its name.
        PartitionAlterCase{"dropped_partition_first",
                           45,
                           1,
                           [](TStorageValues &v) {
                               v.Partitions.removeAt(0);
                               v.Partitions.insert(1, part(0, u"P1"_qs, u"300"_qs, u"USERS"_qs));
                           },
                           interactive(),
                           {H + u" DROP PARTITION P1 UPDATE GLOBAL INDEXES"_qs, u"/"_qs, H + u" ADD PARTITION P1 VALUES LESS THAN (300)"_qs,
                            u"        TABLESPACE USERS"_qs, u"/"_qs}},
        PartitionAlterCase{"dropped_list_subpartition",
                           45,
                           5,
                           [](TStorageValues &v) { v.SubPartitions.removeAt(1); },
                           interactive(),
                           {H + u" DROP SUBPARTITION S2 UPDATE GLOBAL INDEXES"_qs, u"/"_qs}},
        PartitionAlterCase{"rename_then_move",
                           45,
                           1,
                           [](TStorageValues &v) {
                               v.Partitions[0].Cells[PartCol::Name] = u"P9"_qs;
                               v.Partitions[0].Cells[PartCol::Tablespace] = u"ts_二"_qs;
                           },
                           interactive(),
                           {H + u" RENAME PARTITION P1 TO P9"_qs, u"/"_qs,
                            H + u" MOVE PARTITION P9 TABLESPACE \"ts_二\" UPDATE INDEXES"_qs, u"/"_qs}},
        PartitionAlterCase{"rename_then_rebuild_index",
                           46,
                           1,
                           [](TStorageValues &v) {
                               v.Partitions[0].Cells[PartCol::Name] = u"p9"_qs;
                               v.Partitions[0].Cells[PartCol::Tablespace] = u"TS2"_qs;
                           },
                           interactive(),
                           {HI + u" RENAME PARTITION P1 TO \"p9\""_qs, u"/"_qs,
                            HI + u" REBUILD PARTITION \"p9\" TABLESPACE TS2"_qs, u"/"_qs}},
        PartitionAlterCase{"free_lists_and_attributes",
                           45,
                           1,
                           [](TStorageValues &v) {
                               TGridRow &r = v.Partitions[1];
                               r.Cells[PartCol::FreeLists] = u"3"_qs;
                               r.Cells[PartCol::PctFree] = u"20"_qs;
                               r.Cells[PartCol::MaxTrans] = u"100"_qs;
                               r.Cells[PartCol::Next] = u"128"_qs;
                               r.Cells[PartCol::BufferPool] = u"KEEP"_qs;
                           },
                           interactive(),
                           {H + u" MOVE PARTITION P2 STORAGE(FREELISTS 3) UPDATE INDEXES"_qs, u"/"_qs,
                            H + u" MODIFY PARTITION P2"_qs, u"        PCTFREE 20"_qs, u"        MAXTRANS 100"_qs,
                            u"        STORAGE( NEXT 128K BUFFER_POOL KEEP)"_qs, u"/"_qs}},
        PartitionAlterCase{"added_range_partition",
                           45,
                           1,
                           [](TStorageValues &v) {
                               SetGridCell(v.Partitions, 2, PartCol::Name, u"売上_2025"_qs, true, PartCol::Count);
                               v.Partitions[2].Cells[PartCol::Tablespace] = u"USERS"_qs;
                               v.Partitions[2].Cells[PartCol::PctFree] = u"5"_qs;
                           },
                           interactive(),
                           {H + u" ADD PARTITION \"売上_2025\" VALUES LESS THAN (MAXVALUE)"_qs,
                            u"        PCTFREE 5"_qs, u"        TABLESPACE USERS"_qs, u"/"_qs}},
        PartitionAlterCase{"added_list_partition",
                           45,
                           2,
                           [](TStorageValues &v) { v.Partitions[2] = part(0, u"PD"_qs, u"DEFAULT"_qs); },
                           interactive(),
                           {H + u" ADD PARTITION PD VALUES (DEFAULT)"_qs, u"/"_qs}},
        PartitionAlterCase{"added_hash_partition",
                           45,
                           3,
                           [](TStorageValues &v) {
                               v.Partitions.insert(2, part(0, u"H3"_qs, {}, u"USERS"_qs));
                               v.Partitions[2].Cells[PartCol::PctFree] = u"5"_qs;
                           },
                           interactive(),
                           {H + u" ADD PARTITION H3"_qs, u"        TABLESPACE USERS"_qs, u"/"_qs}},
        PartitionAlterCase{"added_composite_partition",
                           45,
                           5,
                           [](TStorageValues &v) {
                               v.Partitions.insert(2, part(0, u"P3"_qs, u"300"_qs));
                               v.SubPartitions.insert(2, sub(0, u"P3"_qs, u"S3"_qs, u"'X'"_qs, u"USERS"_qs));
                           },
                           interactive(),
                           {H + u" ADD PARTITION P3 VALUES LESS THAN (300)"_qs, u"        ("_qs,
                            u"            SUBPARTITION S3 VALUES ('X') TABLESPACE USERS"_qs, u"        )"_qs,
                            u"/"_qs}},
        PartitionAlterCase{"subpartition_rename_and_move",
                           45,
                           6,
                           [](TStorageValues &v) {
                               v.SubPartitions[0].Cells[SubCol::Name] = u"S9"_qs;
                               v.SubPartitions[0].Cells[SubCol::Tablespace] = u"TS2"_qs;
                           },
                           interactive(),
                           {H + u" RENAME SUBPARTITION S1 TO S9"_qs, u"/"_qs,
                            H + u" MOVE SUBPARTITION S9 TABLESPACE TS2 UPDATE INDEXES"_qs, u"/"_qs}},
        // A composite partition has no segment: its defaults change and its
        // subpartitions move, by their loaded names.
        PartitionAlterCase{"composite_partition_to_another_tablespace",
                           45,
                           6,
                           [](TStorageValues &v) {
                               v.Partitions[0].Cells[PartCol::Name] = u"P9"_qs;
                               v.Partitions[0].Cells[PartCol::Tablespace] = u"TS2"_qs;
                               v.Partitions[0].Cells[PartCol::FreeLists] = u"2"_qs;
                               v.SubPartitions[0].Cells[SubCol::Name] = u"S9"_qs;
                           },
                           interactive(),
                           {H + u" RENAME PARTITION P1 TO P9"_qs, u"/"_qs,
                            H + u" MODIFY DEFAULT ATTRIBUTES FOR PARTITION P9 TABLESPACE TS2 STORAGE(FREELISTS 2)"_qs,
                            u"/"_qs, H + u" MOVE SUBPARTITION S1 TABLESPACE TS2 UPDATE INDEXES"_qs, u"/"_qs,
                            H + u" RENAME SUBPARTITION S1 TO S9"_qs, u"/"_qs}},
        PartitionAlterCase{"composite_subpartition_keeps_its_own_tablespace",
                           45,
                           5,
                           [](TStorageValues &v) {
                               v.Partitions[0].Cells[PartCol::Tablespace] = u"TS2"_qs;
                               v.SubPartitions[0].Cells[SubCol::Tablespace] = u"TS3"_qs;
                           },
                           interactive(),
                           {H + u" MODIFY DEFAULT ATTRIBUTES FOR PARTITION P1 TABLESPACE TS2"_qs, u"/"_qs,
                            H + u" MOVE SUBPARTITION S1 TABLESPACE TS3 UPDATE INDEXES"_qs, u"/"_qs}},
        PartitionAlterCase{"local_composite_index_partition_to_another_tablespace",
                           46,
                           10,
                           [](TStorageValues &v) { v.Partitions[0].Cells[PartCol::Tablespace] = u"TS2"_qs; },
                           interactive(),
                           {HI + u" MODIFY DEFAULT ATTRIBUTES FOR PARTITION P1 TABLESPACE TS2"_qs, u"/"_qs,
                            HI + u" REBUILD SUBPARTITION S1 TABLESPACE TS2"_qs, u"/"_qs}},
        PartitionAlterCase{"renamed_partition_keeps_its_subpartitions",
                           45,
                           6,
                           [](TStorageValues &v) {
                               v.Partitions[0].Cells[PartCol::Name] = u"P9"_qs;
                               v.SubPartitions[0].Cells[SubCol::Name] = u"S9"_qs;
                               v.SubPartitions.insert(1, sub(0, u"P9"_qs, u"S10"_qs));
                           },
                           interactive(),
                           {H + u" RENAME PARTITION P1 TO P9"_qs, u"/"_qs, H + u" RENAME SUBPARTITION S1 TO S9"_qs,
                            u"/"_qs, H + u" MODIFY PARTITION P9 ADD SUBPARTITION S10"_qs, u"/"_qs}},
        PartitionAlterCase{"added_subpartitions_to_loaded_partitions",
                           45,
                           5,
                           [](TStorageValues &v) {
                               v.SubPartitions.insert(1, sub(0, u"P1"_qs, u"s_x"_qs, u"'X', 'Y'"_qs, u"ts_二"_qs));
                               v.SubPartitions.insert(2, sub(0, u"P2"_qs, u"S3"_qs, u"DEFAULT"_qs));
                           },
                           interactive(),
                           {H + u" MODIFY PARTITION P1 ADD SUBPARTITION \"s_x\" VALUES ('X', 'Y') TABLESPACE \"ts_二\""_qs,
                            u"/"_qs, H + u" MODIFY PARTITION P2 ADD SUBPARTITION S3 VALUES (DEFAULT)"_qs, u"/"_qs}},
        // Without the storage setting the shape still changes; moves wait.
        PartitionAlterCase{"without_show_storage",
                           45,
                           1,
                           [](TStorageValues &v) {
                               v.Partitions[0].Cells[PartCol::Name] = u"P9"_qs;
                               v.Partitions[0].Cells[PartCol::Tablespace] = u"TS2"_qs;
                               v.Partitions[1].Cells[PartCol::PctFree] = u"20"_qs;
                               SetGridCell(v.Partitions, 2, PartCol::Name, u"P3"_qs, true, PartCol::Count);
                               v.Partitions[2].Cells[PartCol::PctFree] = u"5"_qs;
                           },
                           interactive(false),
                           {H + u" RENAME PARTITION P1 TO P9"_qs, u"/"_qs,
                            H + u" ADD PARTITION P3 VALUES LESS THAN (MAXVALUE)"_qs, u"/"_qs}},
        PartitionAlterCase{"local_rows_get_no_statement",
                           46,
                           10,
                           [](TStorageValues &v) { v.Partitions[2] = part(0, u"P3"_qs, u"300"_qs); },
                           interactive(),
                           {}},
        PartitionAlterCase{"not_on_the_partition_page",
                           45,
                           0,
                           [](TStorageValues &v) { v.Partitions[0].Cells[PartCol::Name] = u"P9"_qs; },
                           interactive(),
                           {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PartitionStatementHead, KindsAndQuoting)
{
    EXPECT_EQ(PartitionStatementHead(45, u"SCOTT"_qs, u"T"_qs), u"ALTER TABLE SCOTT.T"_qs);
    EXPECT_EQ(PartitionStatementHead(46, u"scott"_qs, u"索引"_qs), u"ALTER INDEX \"scott\".\"索引\""_qs);
    EXPECT_EQ(PartitionStatementHead(61, u"SCOTT"_qs, u"SELECT"_qs),
              u"ALTER MATERIALIZED VIEW SCOTT.\"SELECT\""_qs);
    EXPECT_EQ(PartitionStatementHead(62, u"SCOTT"_qs, u"T\"x"_qs),
              u"ALTER MATERIALIZED VIEW LOG ON SCOTT.\"T\"\"x\""_qs);
}

TEST(PartitionMaintenance, Statements)
{
    const QString h = u"ALTER TABLE \"s\".\"t\""_qs;
    const struct
    {
        QStringList lines;
        QString text;
    } cases[] = {
        {PartitionDDL::Drop(h, u"p1"_qs), h + u" DROP PARTITION \"p1\""_qs},
        {PartitionDDL::Drop(h, u"S1"_qs, true), h + u" DROP SUBPARTITION S1"_qs},
        {PartitionDDL::Truncate(h, u"売上"_qs), h + u" TRUNCATE PARTITION \"売上\""_qs},
        {PartitionDDL::Rename(h, u"P1"_qs, u"GROUP"_qs), h + u" RENAME PARTITION P1 TO \"GROUP\""_qs},
        {PartitionDDL::Move(h, u"P1"_qs, u"users"_qs, true), h + u" MOVE SUBPARTITION P1 TABLESPACE \"users\""_qs},
        {PartitionDDL::Split(h, u"RANGE"_qs, u"P1"_qs, u"50"_qs, u"P1A"_qs, u"p1b"_qs),
         h + u" SPLIT PARTITION P1 AT (50)\n    INTO (PARTITION P1A, PARTITION \"p1b\")"_qs},
        {PartitionDDL::Split(h, u"LIST"_qs, u"P1"_qs, u"'A', 'B'"_qs, u"PA"_qs, u"PB"_qs, u"USERS"_qs),
         h + u" SPLIT PARTITION P1 VALUES ('A', 'B')\n    INTO (PARTITION PA TABLESPACE USERS, PARTITION PB "
             "TABLESPACE USERS)"_qs},
        {PartitionDDL::Merge(h, u"P1"_qs, u"P2"_qs, u"p12"_qs),
         h + u" MERGE PARTITIONS P1, P2\n    INTO PARTITION \"p12\""_qs},
        {PartitionDDL::Split(h, u"LIST"_qs, u"S1"_qs, u"'E'"_qs, u"s_e"_qs, u"S_REST"_qs, {}, true),
         h + u" SPLIT SUBPARTITION S1 VALUES ('E')\n    INTO (SUBPARTITION \"s_e\", SUBPARTITION S_REST)"_qs},
        {PartitionDDL::Merge(h, u"S1"_qs, u"S2"_qs, u"S12"_qs, u"ts_二"_qs, true),
         h + u" MERGE SUBPARTITIONS S1, S2\n    INTO SUBPARTITION S12 TABLESPACE \"ts_二\""_qs},
        {PartitionDDL::ModifyDefaultAttributes(h, u"p1"_qs, u"TS2"_qs),
         h + u" MODIFY DEFAULT ATTRIBUTES FOR PARTITION \"p1\" TABLESPACE TS2"_qs},
        {PartitionDDL::Exchange(h, u"P1"_qs, u"s"_qs, u"交換"_qs),
         h + u" EXCHANGE PARTITION P1 WITH TABLE \"s\".\"交換\" WITH VALIDATION"_qs},
        {PartitionDDL::Exchange(h, u"P1"_qs, u"S"_qs, u"X"_qs, false),
         h + u" EXCHANGE PARTITION P1 WITH TABLE S.X WITHOUT VALIDATION"_qs},
        {PartitionDDL::Coalesce(h), h + u" COALESCE PARTITION"_qs},
        {PartitionDDL::ModifyValues(h, u"P1"_qs, true, u"'C'"_qs), h + u" MODIFY PARTITION P1 ADD VALUES ('C')"_qs},
        {PartitionDDL::ModifyValues(h, u"P1"_qs, false, u"'C'"_qs),
         h + u" MODIFY PARTITION P1 DROP VALUES ('C')"_qs},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.lines.isEmpty());
        EXPECT_EQ(c.lines.last(), u"/"_qs);
        EXPECT_EQ(c.lines.mid(0, c.lines.size() - 1).join(u'\n'), c.text);
    }
}

// --- LOB storage ------------------------------------------------------------------------

TEST(LobStorageDDL, ClauseOfEachColumn)
{
    const TLobStorage full{u"本文"_qs, u"SYS_LOB0000051234C00002$$"_qs, u"ts_二"_qs, u"NO"_qs, u"16384"_qs,
                           u"20"_qs, u"CACHEREADS"_qs, u"NO"_qs, u"128"_qs, u"256"_qs, u"1"_qs,
                           u"2147483645"_qs, u""_qs, u"1"_qs, u"1"_qs, u"KEEP"_qs, u"SYS_IL0000051234C00002$$"_qs};
    const TLobStorage bare{u"BODY"_qs, u"DOC_BODY"_qs, u"USERS"_qs, u"YES"_qs, u""_qs, u""_qs, u"YES"_qs,
                           u"YES"_qs, {}, {}, {}, {}, {}, {}, {}, {}, u"DOC_BODY_IX"_qs};
    QStringList lines;
    GetLobStorageDDL({full, bare}, lines);
    EXPECT_EQ(lines,
              // The system's segment and index names are the server's to give.
              (QStringList{u"LOB (\"本文\") STORE AS"_qs, u"("_qs,
                           u"    TABLESPACE \"ts_二\""_qs, u"    DISABLE STORAGE IN ROW"_qs, u"    CHUNK 16384"_qs,
                           u"    PCTVERSION 20"_qs, u"    CACHE READS"_qs, u"    NOLOGGING"_qs,
                           u"    STORAGE( INITIAL 128K NEXT 256K MINEXTENTS 1 MAXEXTENTS 2147483645 FREELISTS 1 "
                           "FREELIST GROUPS 1 BUFFER_POOL KEEP )"_qs,
                           u")"_qs,
                           u"LOB (BODY) STORE AS DOC_BODY"_qs, u"("_qs, u"    TABLESPACE USERS"_qs,
                           u"    ENABLE STORAGE IN ROW"_qs, u"    CACHE"_qs, u"    LOGGING"_qs,
                           u"    INDEX DOC_BODY_IX"_qs, u")"_qs}))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(LobStorageQuery(false).contains(u"USER_SEGMENTS B WHERE"_qs));
    EXPECT_TRUE(LobStorageQuery(true).endsWith(u" AND A.OWNER = B.OWNER"_qs));
}
