#include "editors/tables/rstoragemodel.h"

#include "editors/tables/vnindexddl.h"

#include "common/vnsub.h"

#include <algorithm>

namespace vn
{

bool IsBlankValue(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

namespace
{

QString upperTrim(const QString &s)
{
    return AsciiUpper(TrimBlanks(s));
}

constexpr int Table = ObjectKind::Table;
constexpr int Index = ObjectKind::Index;
constexpr int Cluster = ObjectKind::Cluster;
constexpr int MView = ObjectKind::MaterializedView;
constexpr int MViewLog = ObjectKind::MaterializedViewLog;
constexpr int Constraint = ObjectKind::Constraint;

bool indexLike(int kind)
{
    return kind == Index || kind == Constraint;
}

// A grid's data rows from query rows, tagged by load position, with the
// trailing empty row.
QList<TGridRow> gridRows(const QList<QStringList> &rows, int colCount, bool tagged)
{
    QList<TGridRow> out;
    int tag = 0;
    for (const QStringList &r : rows) {
        TGridRow row;
        row.Tag = tagged ? ++tag : 0;
        for (int c = 0; c < colCount; ++c)
            row.Cells << r.value(c);
        out << row;
    }
    return out;
}

TGridRow emptyRow(int colCount)
{
    TGridRow row;
    for (int c = 0; c < colCount; ++c)
        row.Cells << QString();
    return row;
}

QString keyText(const QList<QStringList> &rows)
{
    QStringList names;
    for (const QStringList &r : rows)
        names << QuoteIdentifier(r.value(0));
    return names.join(u", "_qs);
}

int tagCount(const QList<TGridRow> &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), [](const TGridRow &r) { return r.Tag > 0; }));
}

// A grid needs the object re-created when loaded rows changed their order,
// changed one of the columns that only a re-creation changes, or went
// where the method has no DROP (`dropsByAlter` false: hash partitions).
bool gridNeedsRecreate(const QList<TGridRow> &now, const QList<TGridRow> &original,
                       std::initializer_list<int> fixedCols, bool dropsByAlter)
{
    if (now == original)
        return false;
    // The trailing row is never a loaded row, so it ends the walk.
    int k = 0;
    for (int i = 0; i + 1 < now.size(); ++i) {
        const TGridRow &row = now[i];
        if (row.Tag == 0)
            continue;
        if (dropsByAlter ? row.Tag <= k : row.Tag != k + 1)
            return true;
        k = row.Tag;
        const TGridRow *was = OriginalRow(original, row);
        for (int col : fixedCols)
            if (!was || row.Cell(col) != was->Cell(col))
                return true;
    }
    return !dropsByAlter && tagCount(now) < tagCount(original);
}

} // namespace

const QStringList &StorageTypeNames()
{
    static const QStringList names{
        u"標準"_qs,
        u"レンジパーティション"_qs,
        u"リストパーティション"_qs,
        u"ハッシュパーティション"_qs,
        u"レンジ・レンジパーティション"_qs,
        u"レンジ・リストパーティション"_qs,
        u"レンジ・ハッシュパーティション"_qs,
        u"リスト・レンジパーティション"_qs,
        u"リスト・リストパーティション"_qs,
        u"リスト・ハッシュパーティション"_qs,
        u"ローカルパーティション"_qs,
        u"クラスタ"_qs,
        u"一時表"_qs,
        u"索引構成表"_qs,
    };
    return names;
}

int StorageTypeCode(const QString &text)
{
    return std::max(0, int(StorageTypeNames().indexOf(text)));
}

bool IsRangeType(int code)
{
    return code == StorageType::Range || (code >= StorageType::RangeRange && code <= StorageType::RangeHash);
}

bool IsListType(int code)
{
    return code == StorageType::List || (code >= StorageType::ListRange && code <= StorageType::ListHash);
}

bool IsCompositeType(int code)
{
    return code >= StorageType::RangeRange && code <= StorageType::ListHash;
}

QString PartitionMethod(int code)
{
    if (IsRangeType(code))
        return u"RANGE"_qs;
    if (IsListType(code))
        return u"LIST"_qs;
    return code == StorageType::Hash ? u"HASH"_qs : QString();
}

QString SubpartitionMethod(int code)
{
    if (!IsCompositeType(code))
        return {};
    switch ((code - StorageType::RangeRange) % 3) {
    case 0: return u"RANGE"_qs;
    case 1: return u"LIST"_qs;
    default: return u"HASH"_qs;
    }
}

int PartitionTypeCode(const QString &partitioning, const QString &subpartitioning)
{
    const QString p = upperTrim(partitioning);
    const QString s = upperTrim(subpartitioning);
    const int sub = s == u"RANGE"_qs ? 0 : s == u"LIST"_qs ? 1 : s == u"HASH"_qs ? 2 : -1;
    if (p == u"RANGE"_qs)
        return sub < 0 ? StorageType::Range : StorageType::RangeRange + sub;
    if (p == u"LIST"_qs)
        return sub < 0 ? StorageType::List : StorageType::ListRange + sub;
    return p == u"HASH"_qs ? StorageType::Hash : StorageType::Default;
}

QStringList StorageTypeChoices(int kind, int serverVersion, int tablePartitionType)
{
    const QStringList &n = StorageTypeNames();
    QStringList out{n[StorageType::Default]};
    auto add = [&](int code, int since) {
        if (serverVersion >= since)
            out << n[code];
    };
    switch (kind) {
    case Table:
        add(StorageType::Range, 80000);
        add(StorageType::List, 90000);
        add(StorageType::Hash, 80100);
        add(StorageType::RangeRange, 110000);
        add(StorageType::RangeList, Release92);
        add(StorageType::RangeHash, Release92);
        add(StorageType::ListRange, 110000);
        add(StorageType::ListList, 110000);
        add(StorageType::ListHash, 110000);
        add(StorageType::Temporary, 80100);
        add(StorageType::Cluster, 0);
        add(StorageType::IndexOrganized, 80000);
        break;
    case Index:
    case Constraint:
        add(StorageType::Range, 80000);
        add(StorageType::Hash, 80100);
        if (tablePartitionType >= StorageType::Range && tablePartitionType <= StorageType::ListHash)
            out << n[StorageType::Local];
        break;
    case MView:
    case MViewLog:
        add(StorageType::Range, 80000);
        add(StorageType::Hash, 80100);
        add(StorageType::List, 90000);
        if (kind == MView)
            add(StorageType::Cluster, 0);
        break;
    default: break;
    }
    return out;
}

TStorageVisibility StorageVisibility(int kind, int serverVersion, int serverVersionFull, int code)
{
    TStorageVisibility v;
    const bool index = indexLike(kind);
    const bool mview = kind == MView || kind == MViewLog;
    v.StorageTypeStrip = kind != Cluster;
    v.DefaultPage = code == StorageType::Default || code == StorageType::IndexOrganized;
    v.PartitionPage = code >= StorageType::Range && code <= StorageType::Local;
    v.ClusterPage = code == StorageType::Cluster;
    v.TemporaryPage = code == StorageType::Temporary;
    v.Cache = v.StorageTypeStrip && !index && !(kind == Table && code == StorageType::IndexOrganized);
    v.Logging = v.StorageTypeStrip && v.DefaultPage && serverVersion >= 80000;
    // Row movement came with release 8.1.
    v.RowMovement = kind == Table && code != StorageType::IndexOrganized && serverVersion >= 80100;
    v.Compress = (kind == Table || kind == MView) && code == StorageType::Default &&
                 serverVersionFull >= 9020003;
    v.PctUsed = !index && code != StorageType::IndexOrganized;
    v.FreeLists = !mview && serverVersion >= 70200;
    v.BufferPool = !mview && serverVersion >= 80000;
    v.OverFlow = code == StorageType::IndexOrganized;
    v.Mapping = v.OverFlow && serverVersion >= 90000;
    v.Fragmentation = kind == Index;
    v.SubPartitions = IsCompositeType(code);
    return v;
}

void SetSizeWithUnit(const QString &byteCount, QString &number, int &unit)
{
    const SizeWithUnit s = SplitSizeWithUnit(byteCount);
    number = s.empty ? QString() : QString::number(s.number);
    unit = s.empty ? -1 : QStringList{u"MB"_qs, u"KB"_qs, u"B"_qs}.indexOf(s.unit);
}

int BufferPoolItem(const QString &text)
{
    return int(QStringList{u"KEEP"_qs, u"RECYCLE"_qs, u"DEFAULT"_qs}.indexOf(text));
}

QString BufferPoolName(int item)
{
    return QStringList{u"KEEP"_qs, u"RECYCLE"_qs, u"DEFAULT"_qs}.value(item);
}

TSegmentAttrs SegmentAttrsFromRow(const QStringList &row)
{
    TSegmentAttrs a;
    a.Tablespace = row.value(0);
    a.PctFree = row.value(1);
    a.PctUsed = row.value(2);
    a.TrnInit = row.value(3);
    a.TrnMax = row.value(4);
    SetSizeWithUnit(row.value(5), a.Init, a.InitUnit);
    SetSizeWithUnit(row.value(6), a.Next, a.NextUnit);
    a.Min = row.value(7);
    a.Max = row.value(8);
    a.PctInc = row.value(9);
    a.List = row.value(10);
    a.ListG = row.value(11);
    a.BufPool = BufferPoolItem(row.value(12));
    return a;
}

QString LobStorageQuery(bool dba)
{
    return u"SELECT A.COLUMN_NAME, A.SEGMENT_NAME, B.TABLESPACE_NAME,  A.IN_ROW, A.CHUNK, A.PCTVERSION, "
           "A.CACHE, A.LOGGING, B.INITIAL_EXTENT / 1024, B.NEXT_EXTENT / 1024, B.MIN_EXTENTS, "
           "B.MAX_EXTENTS, B.PCT_INCREASE, B.FREELISTS, B.FREELIST_GROUPS, B.BUFFER_POOL, A.INDEX_NAME "
           "FROM ALL_LOBS A, "_qs +
           (dba ? u"DBA_SEGMENTS B "_qs : u"USER_SEGMENTS B "_qs) +
           u"WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :NAME AND A.SEGMENT_NAME = B.SEGMENT_NAME AND "
           "B.SEGMENT_TYPE = 'LOBSEGMENT'"_qs +
           (dba ? u" AND A.OWNER = B.OWNER"_qs : QString());
}

QList<TLobStorage> LoadLobStorage(const QString &owner, const QString &table, bool dba,
                                  const TDictReader &read)
{
    QList<TLobStorage> out;
    for (const QStringList &r : read(LobStorageQuery(dba), {owner, table}))
        out << TLobStorage{r.value(0),  r.value(1),  r.value(2),  r.value(3),  r.value(4),  r.value(5),
                           r.value(6),  r.value(7),  r.value(8),  r.value(9),  r.value(10), r.value(11),
                           r.value(12), r.value(13), r.value(14), r.value(15), r.value(16)};
    return out;
}

TStorageQueries StorageQueries(int kind, int serverVersion)
{
    TStorageQueries q;
    const bool index = indexLike(kind);
    if (index) {
        q.PartHeader = u"SELECT PARTITIONING_TYPE, SUBPARTITIONING_TYPE FROM ALL_PART_INDEXES WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs;
        q.Partition = u"SELECT PARTITION_NAME, HIGH_VALUE, PCT_FREE, ' ', INI_TRANS, MAX_TRANS, "
                      "TABLESPACE_NAME, INITIAL_EXTENT / 1024, NEXT_EXTENT / 1024, MIN_EXTENT, "
                      "MAX_EXTENT, PCT_INCREASE, FREELISTS, ' ', BUFFER_POOL, '' FROM "
                      "ALL_IND_PARTITIONS WHERE INDEX_OWNER = :OWNER AND INDEX_NAME = :NAME ORDER BY "
                      "PARTITION_POSITION"_qs;
        q.SubPartition = u"SELECT B.PARTITION_NAME, B.SUBPARTITION_NAME, B.HIGH_VALUE, B.TABLESPACE_NAME, "
                         "'' FROM ALL_IND_PARTITIONS A, ALL_IND_SUBPARTITIONS B WHERE A.INDEX_OWNER = "
                         ":OWNER AND A.INDEX_NAME = :NAME AND B.INDEX_OWNER = A.INDEX_OWNER AND "
                         "B.INDEX_NAME = A.INDEX_NAME AND B.PARTITION_NAME = A.PARTITION_NAME ORDER BY "
                         "A.PARTITION_POSITION, B.SUBPARTITION_POSITION"_qs;
    } else {
        q.PartHeader = u"SELECT PARTITIONING_TYPE, SUBPARTITIONING_TYPE FROM ALL_PART_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs;
        q.Partition = u"SELECT PARTITION_NAME, HIGH_VALUE, PCT_FREE, PCT_USED, INI_TRANS, MAX_TRANS, "
                      "TABLESPACE_NAME, INITIAL_EXTENT / 1024, NEXT_EXTENT / 1024, MIN_EXTENT, "
                      "MAX_EXTENT, PCT_INCREASE, FREELISTS, FREELIST_GROUPS, BUFFER_POOL FROM "
                      "ALL_TAB_PARTITIONS WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME ORDER BY "
                      "PARTITION_POSITION"_qs;
        q.SubPartition = u"SELECT B.PARTITION_NAME, B.SUBPARTITION_NAME, B.HIGH_VALUE, B.TABLESPACE_NAME "
                         "FROM ALL_TAB_PARTITIONS A, ALL_TAB_SUBPARTITIONS B WHERE A.TABLE_OWNER = "
                         ":OWNER AND A.TABLE_NAME = :NAME AND B.TABLE_OWNER = A.TABLE_OWNER AND "
                         "B.TABLE_NAME = A.TABLE_NAME AND B.PARTITION_NAME = A.PARTITION_NAME ORDER BY "
                         "A.PARTITION_POSITION, B.SUBPARTITION_POSITION"_qs;
    }
    q.PartItem = u"SELECT COLUMN_NAME FROM SYS.ALL_PART_KEY_COLUMNS WHERE OWNER = :OWNER AND NAME = :NAME ORDER BY COLUMN_POSITION"_qs;
    q.SubPartItem = u"SELECT COLUMN_NAME FROM SYS.ALL_SUBPART_KEY_COLUMNS WHERE OWNER = :OWNER AND NAME = :NAME ORDER BY COLUMN_POSITION"_qs;
    q.IdxPart = u"SELECT LOCALITY FROM ALL_PART_INDEXES WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs;
    q.Column = u"SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "_qs +
               (serverVersion >= 90000 ? u"CHAR_LENGTH, CHAR_USED "_qs : u"DATA_LENGTH, 'B' CHAR_USED "_qs) +
               u"FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :TABLENAME ORDER BY COLUMN_ID"_qs;
    q.IOTType = u"SELECT IOT_TYPE FROM ALL_TABLES WHERE OWNER = :OWNER AND IOT_NAME = :NAME"_qs;
    q.IOTOverFlowTBS = u"SELECT A.PCT_THRESHOLD, B.TABLESPACE_NAME, B.PCT_FREE, B.PCT_USED, B.INI_TRANS, "
                       "B.MAX_TRANS, B.INITIAL_EXTENT, B.NEXT_EXTENT, B.MIN_EXTENTS, B.MAX_EXTENTS, "
                       "B.PCT_INCREASE, B.FREELISTS, B.FREELIST_GROUPS, B.BUFFER_POOL FROM ALL_INDEXES "
                       "A, ALL_TABLES B WHERE A.TABLE_NAME = B.IOT_NAME AND A.TABLE_OWNER = B.OWNER "
                       "AND B.OWNER = :OWNER AND B.IOT_NAME = :NAME AND B.IOT_TYPE = 'IOT_OVERFLOW' "
                       "AND A.INDEX_TYPE = 'IOT - TOP'"_qs;
    q.IOTTop = u"SELECT TABLESPACE_NAME, PCT_FREE, NULL, INI_TRANS, MAX_TRANS, INITIAL_EXTENT, "
               "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE, FREELISTS, FREELIST_GROUPS, "
               "BUFFER_POOL, LOGGING, "_qs +
               (serverVersion >= 80100 ? u"COMPRESSION, PREFIX_LENGTH "_qs : u"NULL, NULL "_qs) +
               u"FROM ALL_INDEXES A WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :NAME AND A.INDEX_TYPE = 'IOT - TOP'"_qs;
    q.LocalPartitions = u"SELECT PARTITION_NAME, HIGH_VALUE FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER = "
                        ":OWNER AND TABLE_NAME = :NAME ORDER BY PARTITION_POSITION"_qs;
    q.LocalSubPartitions = u"SELECT B.PARTITION_NAME, B.SUBPARTITION_NAME, B.HIGH_VALUE FROM "
                           "ALL_TAB_PARTITIONS A, ALL_TAB_SUBPARTITIONS B WHERE A.TABLE_OWNER = :OWNER "
                           "AND A.TABLE_NAME = :NAME AND B.TABLE_OWNER = A.TABLE_OWNER AND B.TABLE_NAME = "
                           "A.TABLE_NAME AND B.PARTITION_NAME = A.PARTITION_NAME ORDER BY "
                           "A.PARTITION_POSITION, B.SUBPARTITION_POSITION"_qs;
    return q;
}

QString TablePartitionTypeQuery(int serverVersion)
{
    return u"SELECT PARTITIONING_TYPE,"_qs +
           (serverVersion >= Release92 ? u"SUBPARTITIONING_TYPE"_qs : u"' ' SUBPARTITIONING_TYPE"_qs) +
           u" FROM ALL_PART_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs;
}

void TStorageModel::LoadStorage(const QString &owner, const QString &name, int kind, int serverVersion,
                                int serverVersionFull, const QString &baseOwner,
                                const QString &baseTable, const TDictReader &read)
{
    Context.OwnerName = owner;
    Context.ObjectName = name;
    if (Context.ObjectKind != -1)
        return;
    Context.ObjectKind = kind;
    Context.ServerVersion = serverVersion;
    Context.ServerVersionFull = serverVersionFull;
    if (indexLike(kind) && !baseOwner.isEmpty() && !baseTable.isEmpty()) {
        const QList<QStringList> rows = read(TablePartitionTypeQuery(serverVersion), {baseOwner, baseTable});
        Context.TablePartitionType = rows.isEmpty() ? 0 : PartitionTypeCode(rows[0].value(0), rows[0].value(1));
    }
    Choices = StorageTypeChoices(kind, serverVersion, Context.TablePartitionType);
    Queries = StorageQueries(kind, serverVersion);
    Values.StorageType = Choices.value(0);
}

int TStorageModel::LoadStorageDetails(const TDictReader &read, const QString &baseOwner,
                                      const QString &baseTable)
{
    int t = StorageType::Default;
    const int kind = Context.ObjectKind;
    const int version = Context.ServerVersion;
    const QStringList binds{Context.OwnerName, Context.ObjectName};
    const int partCols = PartCol::Count + (kind == Index ? 1 : 0);
    const int subCols = SubCol::Count + (kind == Index ? 1 : 0);
    bool toDetails = false;
    if (kind != Cluster) {
        if (version >= 80000) {
            // From 8.1 every partitioned object has its row in the header
            // view: without one there are no keys or partitions to read.
            bool partitioned = true;
            if (version >= 80100) {
                const QList<QStringList> head = read(Queries.PartHeader, binds);
                if (!head.isEmpty())
                    t = PartitionTypeCode(head[0].value(0), head[0].value(1));
                partitioned = !head.isEmpty();
            }
            const auto partRead = [&](const QString &sql) {
                return partitioned ? read(sql, binds) : QList<QStringList>();
            };
            const QList<QStringList> keys = partRead(Queries.PartItem);
            if (!keys.isEmpty() && t == StorageType::Default)
                t = StorageType::Range;
            Values.PartItem = keyText(keys);
            const QList<QStringList> parts = partRead(Queries.Partition);
            if (!parts.isEmpty() && t == StorageType::Default)
                t = StorageType::Range;
            Values.Partitions = gridRows(parts, partCols, true);
            Values.Partitions << emptyRow(partCols);
            if (version >= Release92) {
                Values.SubPartItem = keyText(partRead(Queries.SubPartItem));
                Values.SubPartitions = gridRows(partRead(Queries.SubPartition), subCols, true);
                Values.SubPartitions << emptyRow(subCols);
            }
            Context.PartitionsCompress = false;
            Context.CompressedPartitions.clear();
            if (kind == Table && t != StorageType::Default && Context.ServerVersionFull >= 9020003) {
                const QList<QStringList> def = read(u"SELECT DEF_COMPRESSION FROM ALL_PART_TABLES WHERE OWNER = "
                                                    ":OWNER AND TABLE_NAME = :NAME"_qs,
                                                    binds);
                Context.PartitionsCompress = !def.isEmpty() && upperTrim(def[0].value(0)) == u"ENABLED"_qs;
                for (const QStringList &r : read(u"SELECT PARTITION_NAME FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER "
                                                 "= :OWNER AND TABLE_NAME = :NAME AND COMPRESSION = 'ENABLED'"_qs,
                                                 binds))
                    Context.CompressedPartitions << r.value(0);
            }
            if (t >= StorageType::Range && t <= StorageType::ListHash) {
                const QList<QStringList> loc = read(Queries.IdxPart, binds);
                if (!loc.isEmpty() && upperTrim(loc[0].value(0)) == u"LOCAL"_qs) {
                    t = StorageType::Local;
                    if (Values.Partitions.value(0).Cell(PartCol::Name).isEmpty()) {
                        Values.StorageType = StorageTypeNames()[t];
                        LoadLocalPartitions(baseOwner, baseTable, read);
                    }
                }
            }
        }
        if (!IsBlankValue(Values.Cluster)) {
            t = StorageType::Cluster;
            LoadClusterColumns(read);
        }
        toDetails = !IsBlankValue(Values.Attrs.Tablespace) || (t >= StorageType::Range && t <= StorageType::Local);
        if (!toDetails) {
            if (Context.IndexOrganized) {
                t = StorageType::IndexOrganized;
                loadIndexOrganization(read);
            } else if (version >= 80100) {
                t = StorageType::Temporary;
                if (indexLike(kind)) {
                    // The table of this index is temporary: its storage is the table's.
                    Choices << StorageTypeNames()[t];
                    Disabled = true;
                }
            }
        }
    }
    const QString text = StorageTypeNames()[t];
    Values.StorageType = Choices.contains(text) ? text : QString();
    return t;
}

void TStorageModel::loadIndexOrganization(const TDictReader &read)
{
    const QStringList binds{Context.OwnerName, Context.ObjectName};
    for (const QStringList &r : read(Queries.IOTType, binds)) {
        const QString type = upperTrim(r.value(0));
        if (type == u"IOT_MAPPING"_qs)
            Values.Mapping = true;
        if (type != u"IOT_OVERFLOW"_qs)
            continue;
        Values.OverFlow = true;
        const QList<QStringList> over = read(Queries.IOTOverFlowTBS, binds);
        if (over.isEmpty())
            continue;
        Values.PctThreshold = over[0].value(0);
        Values.Overflow = SegmentAttrsFromRow(over[0].mid(1));
    }
    const QList<QStringList> top = read(Queries.IOTTop, binds);
    if (top.isEmpty())
        return;
    // The key segment has no PCTUSED: the table's box keeps its value.
    const QString pctUsed = Values.Attrs.PctUsed;
    Values.Attrs = SegmentAttrsFromRow(top[0]);
    Values.Attrs.PctUsed = pctUsed;
    Values.Logging = top[0].value(13) == u"YES"_qs;
    // The keys' compression is the table's: made again without it, the
    // table would hold its keys whole.
    Values.KeyCompress = IndexKeyCompression(top[0].value(14), top[0].value(15));
}

void TStorageModel::LoadLocalPartitions(const QString &baseOwner, const QString &baseTable,
                                        const TDictReader &read)
{
    if (code() != StorageType::Local)
        return;
    const QStringList binds{baseOwner, baseTable};
    const int partCols = PartCol::Count + (Context.ObjectKind == Index ? 1 : 0);
    const int subCols = SubCol::Count + (Context.ObjectKind == Index ? 1 : 0);
    Values.PartItem = keyText(read(Queries.PartItem, binds));
    Values.Partitions = gridRows(read(Queries.LocalPartitions, binds), partCols, false);
    if (Values.Partitions.isEmpty())
        Values.Partitions << emptyRow(partCols);
    Values.SubPartItem = keyText(read(Queries.SubPartItem, binds));
    if (IsCompositeType(Context.TablePartitionType)) {
        Values.SubPartitions = gridRows(read(Queries.LocalSubPartitions, binds), subCols, false);
        if (Values.SubPartitions.isEmpty())
            Values.SubPartitions << emptyRow(subCols);
    }
}

void TStorageModel::LoadClusterColumns(const TDictReader &read)
{
    Values.ClusterColumns.clear();
    for (const QStringList &r : read(Queries.Column, {Context.OwnerName, Values.Cluster}))
        Values.ClusterColumns << TClusterColumn{r.value(0), r.value(1),
                                         FormatColumnSize(r.value(1), r.value(2), r.value(3), r.value(4),
                                                          r.value(5), r.value(6))};
    ClusterOfColumns = Values.Cluster;
}

std::optional<TStorageCheck> CheckStorageInput(const TStorageContext &ctx, const TStorageValues &v)
{
    const int code = ctx.code(v);
    const TStorageVisibility vis = ctx.visibility(v);
    if (vis.PartitionPage) {
        if (IsBlankValue(v.PartItem))
            return TStorageCheck{u"パーティション列名を指定して下さい。"_qs, TStorageFocus::PartItem};
        bool named = false;
        for (int r = 0; r < v.Partitions.size(); ++r) {
            const TGridRow &row = v.Partitions[r];
            if (IsBlankValue(row.Cell(PartCol::Name))) {
                for (int c = 1; c < row.Cells.size(); ++c)
                    if (!IsBlankValue(row.Cell(c)))
                        return TStorageCheck{u"パーティション名を指定して下さい。"_qs,
                                             TStorageFocus::PartitionCell, r, PartCol::Name};
                continue;
            }
            named = true;
            if ((code == StorageType::Range || code == StorageType::List) && IsBlankValue(row.Cell(PartCol::Bound)))
                return TStorageCheck{code == StorageType::Range ? u"上限値を指定して下さい。"_qs
                                                                : u"値リストを指定して下さい。"_qs,
                                     TStorageFocus::PartitionCell, r, PartCol::Bound};
        }
        if (!named)
            return TStorageCheck{u"パーティションを１つ以上指定して下さい。"_qs, TStorageFocus::PartitionGrid};
        if (IsCompositeType(code)) {
            if (IsBlankValue(v.SubPartItem))
                return TStorageCheck{u"サブパーティション列名を指定して下さい。"_qs, TStorageFocus::SubPartItem};
            const QString sub = SubpartitionMethod(code);
            for (int r = 0; r < v.SubPartitions.size(); ++r) {
                const TGridRow &row = v.SubPartitions[r];
                auto anyFrom = [&row](int from) {
                    for (int c = from; c < row.Cells.size(); ++c)
                        if (!IsBlankValue(row.Cell(c)))
                            return true;
                    return false;
                };
                if (IsBlankValue(row.Cell(SubCol::Partition)) && anyFrom(1))
                    return TStorageCheck{u"パーティション名を指定して下さい。"_qs,
                                         TStorageFocus::SubPartitionCell, r, SubCol::Partition};
                if (IsBlankValue(row.Cell(SubCol::Name))) {
                    if (anyFrom(SubCol::Name + 1))
                        return TStorageCheck{u"サブパーティション名を指定して下さい。"_qs,
                                             TStorageFocus::SubPartitionCell, r, SubCol::Name};
                    continue;
                }
                if (sub != u"HASH"_qs && IsBlankValue(row.Cell(SubCol::Bound)))
                    return TStorageCheck{sub == u"RANGE"_qs ? u"上限値を指定して下さい。"_qs
                                                            : u"値リストを指定して下さい。"_qs,
                                         TStorageFocus::SubPartitionCell, r, SubCol::Bound};
            }
        }
    }
    if (vis.ClusterPage && IsBlankValue(v.Cluster))
        return TStorageCheck{u"クラスタを指定して下さい。"_qs, TStorageFocus::Cluster};
    if (code == StorageType::IndexOrganized && vis.OverFlow && !IsBlankValue(v.PctThreshold)) {
        bool ok = false;
        const int n = v.PctThreshold.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > 50)
            return TStorageCheck{u"しきい値は1～50%の範囲で指定して下さい。"_qs, TStorageFocus::PctThreshold};
    }
    return std::nullopt;
}

const TGridRow *OriginalRow(const QList<TGridRow> &original, const TGridRow &row)
{
    if (row.Tag <= 0)
        return nullptr;
    for (const TGridRow &r : original)
        if (r.Tag == row.Tag)
            return &r;
    return nullptr;
}

QStringList DroppedPartitions(const TStorageValues &now, const TStorageValues &original, bool sub)
{
    const QList<TGridRow> &rows = sub ? now.SubPartitions : now.Partitions;
    const QList<TGridRow> &was = sub ? original.SubPartitions : original.Partitions;
    QStringList out;
    for (const TGridRow &w : was) {
        if (w.Tag == 0)
            continue;
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const TGridRow &r) { return r.Tag == w.Tag; });
        if (!kept)
            out << w.Cell(sub ? SubCol::Name : PartCol::Name);
    }
    return out;
}

bool StorageNeedsRecreate(const TStorageValues &now, const TStorageValues &original)
{
    const TSegmentAttrs &a = now.Attrs, &b = original.Attrs;
    if (now.StorageType != original.StorageType || a.Tablespace != b.Tablespace || a.Init != b.Init ||
        a.InitUnit != b.InitUnit || a.Min != b.Min || a.List != b.List || a.ListG != b.ListG ||
        now.PartItem != original.PartItem || now.Cluster != original.Cluster ||
        now.SubPartItem != original.SubPartItem ||
        now.OnCommitTransaction != original.OnCommitTransaction ||
        now.OnCommitSession != original.OnCommitSession || now.Mapping != original.Mapping ||
        now.OverFlow != original.OverFlow || now.PctThreshold != original.PctThreshold ||
        now.Overflow != original.Overflow)
        return true;
    // Range and list partitions (and subpartitions) go by ALTER ... DROP.
    const int code = StorageTypeCode(now.StorageType);
    const QString method = code == StorageType::Local ? QString() : PartitionMethod(code);
    const QString subMethod = code == StorageType::Local ? QString() : SubpartitionMethod(code);
    return gridNeedsRecreate(now.Partitions, original.Partitions, {PartCol::Bound},
                             method == u"RANGE"_qs || method == u"LIST"_qs) ||
           gridNeedsRecreate(now.SubPartitions, original.SubPartitions, {SubCol::Partition, SubCol::Bound},
                             subMethod == u"RANGE"_qs || subMethod == u"LIST"_qs);
}

void SetGridCell(QList<TGridRow> &rows, int row, int col, const QString &text, bool partitionGrid,
                 int colCount)
{
    if (row < 0 || col < 0 || col >= colCount)
        return;
    while (rows.size() <= row)
        rows << emptyRow(colCount);
    TGridRow &r = rows[row];
    while (r.Cells.size() < colCount)
        r.Cells << QString();
    r.Cells[col] = text;
    if (row != rows.size() - 1 || text.isEmpty())
        return;
    if (partitionGrid && r.Cell(PartCol::Bound).isEmpty())
        r.Cells[PartCol::Bound] = u"MAXVALUE"_qs;
    rows << emptyRow(colCount);
}

} // namespace vn
