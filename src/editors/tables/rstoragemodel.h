#pragma once

// What the storage and partition frame knows without a widget: the storage
// types a kind offers on a release, which attribute boxes apply, the
// dictionary queries and how their rows become the frame's values, the
// input checks, and whether a change needs the object dropped and created
// again. The frame shows these values; the clause builders read them.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vn
{

// Whether a storage value as typed is empty: nothing but blanks and control
// characters.
bool IsBlankValue(const QString &text);

// Storage type codes: the position of the chosen text in StorageTypeNames().
namespace StorageType
{
inline constexpr int Default = 0;
inline constexpr int Range = 1;
inline constexpr int List = 2;
inline constexpr int Hash = 3;
inline constexpr int RangeRange = 4;
inline constexpr int RangeList = 5;
inline constexpr int RangeHash = 6;
inline constexpr int ListRange = 7;
inline constexpr int ListList = 8;
inline constexpr int ListHash = 9;
inline constexpr int Local = 10;
inline constexpr int Cluster = 11;
inline constexpr int Temporary = 12;
inline constexpr int IndexOrganized = 13;
} // namespace StorageType

// Release 9.2.0 as the connection window numbers it (major * 10000 + minor *
// 100 + patch): the first with range-list partitions and the
// subpartition views the frame reads.
inline constexpr int Release92 = 90200;

const QStringList &StorageTypeNames();
// The code of a chosen text; 0 for a text that is no name.
int StorageTypeCode(const QString &text);
// Range (1, 4 to 6), list (2, 7 to 9) and composite (4 to 9) codes.
bool IsRangeType(int code);
bool IsListType(int code);
bool IsCompositeType(int code);
// "RANGE", "LIST" or "HASH": the partitioning and subpartitioning methods of
// a code; empty where it has none.
QString PartitionMethod(int code);
QString SubpartitionMethod(int code);
// The code of a dictionary row's PARTITIONING_TYPE and SUBPARTITIONING_TYPE
// (upper-cased and trimmed here): 1 to 9, or 0.
int PartitionTypeCode(const QString &partitioning, const QString &subpartitioning);

// The choices of the storage type box after "標準", by kind and release;
// `tablePartitionType` is the base table's code for an index or constraint.
QStringList StorageTypeChoices(int kind, int serverVersion, int tablePartitionType);

// Which controls of the frame apply to a kind on a release under a storage
// type; a control that does not apply is hidden and writes nothing.
struct TStorageVisibility
{
    bool StorageTypeStrip = true;
    bool Cache = false;
    bool Logging = false;
    bool RowMovement = false;
    bool Compress = false;
    bool PctUsed = false;
    bool FreeLists = false;
    bool BufferPool = false;
    bool Mapping = false;
    bool OverFlow = false; // the overflow box, its group and the threshold
    bool Fragmentation = false;
    bool SubPartitions = false;
    bool DefaultPage = false;
    bool PartitionPage = false;
    bool ClusterPage = false;
    bool TemporaryPage = false;
};
TStorageVisibility StorageVisibility(int kind, int serverVersion, int serverVersionFull, int code);

// The physical attributes of one segment as the boxes hold them. Units are
// the items of the unit boxes: 0 "MB", 1 "KB", 2 "B", -1 none; the buffer
// pool 0 KEEP, 1 RECYCLE, 2 DEFAULT, -1 none.
struct TSegmentAttrs
{
    QString Tablespace;
    QString Init;
    int InitUnit = -1;
    QString Next;
    int NextUnit = -1;
    QString PctInc;
    QString Min;
    QString Max;
    QString List;
    QString ListG;
    int BufPool = -1;
    QString PctFree;
    QString PctUsed;
    QString TrnInit;
    QString TrnMax;
    bool operator==(const TSegmentAttrs &) const = default;
};

// A size in bytes as number and unit item (largest exact unit).
void SetSizeWithUnit(const QString &byteCount, QString &number, int &unit);
// The item of a BUFFER_POOL text; -1 when it is none of the three.
int BufferPoolItem(const QString &text);
QString BufferPoolName(int item);

// Columns of the partition grid (the fragmentation column of an index
// follows the last) and of the subpartition grid.
namespace PartCol
{
inline constexpr int Name = 0;
inline constexpr int Bound = 1;
inline constexpr int PctFree = 2;
inline constexpr int PctUsed = 3;
inline constexpr int IniTrans = 4;
inline constexpr int MaxTrans = 5;
inline constexpr int Tablespace = 6;
inline constexpr int Initial = 7;
inline constexpr int Next = 8;
inline constexpr int MinExtents = 9;
inline constexpr int MaxExtents = 10;
inline constexpr int PctIncrease = 11;
inline constexpr int FreeLists = 12;
inline constexpr int FreeListGroups = 13;
inline constexpr int BufferPool = 14;
inline constexpr int Count = 15;
} // namespace PartCol
namespace SubCol
{
inline constexpr int Partition = 0;
inline constexpr int Name = 1;
inline constexpr int Bound = 2;
inline constexpr int Tablespace = 3;
inline constexpr int Count = 4;
} // namespace SubCol

// A data row of a partition grid. Tag is the row's 1-based load position,
// 0 for a row the user added or that was copied from a base table.
struct TGridRow
{
    int Tag = 0;
    QStringList Cells;
    QString Cell(int col) const { return Cells.value(col); }
    bool operator==(const TGridRow &) const = default;
};

// A cluster column as the cluster page lists it.
struct TClusterColumn
{
    QString Name;
    QString Type;
    QString Size;
    bool operator==(const TClusterColumn &) const = default;
};

// Everything the frame's tracking controls and grids hold. Each grid's list
// holds its data rows; a loaded grid ends with one empty trailing row.
struct TStorageValues
{
    QString StorageType; // the chosen text
    bool Cache = false;
    bool Logging = true;
    bool RowMovement = false;
    bool Compress = false;
    // An index's or an index-organized table's key compression as its
    // clause ("COMPRESS 2"); empty when its keys are not compressed. No box
    // shows it: it is kept as loaded.
    QString KeyCompress;
    TSegmentAttrs Attrs;
    bool Mapping = false;
    bool OverFlow = false;
    QString PctThreshold;
    TSegmentAttrs Overflow;
    QString PartItem;
    QString SubPartItem;
    QList<TGridRow> Partitions;
    QList<TGridRow> SubPartitions;
    QString Cluster;
    QList<TClusterColumn> ClusterColumns; // the columns of Cluster, as loaded
    // The two duration buttons; a new temporary table loses its rows at
    // commit, as the server's own default.
    bool OnCommitTransaction = true;
    bool OnCommitSession = false;
    bool operator==(const TStorageValues &) const = default;
};

// The object the frame stands for, fixed by the first load.
struct TStorageContext
{
    int ObjectKind = -1;
    int ServerVersion = 0;
    int ServerVersionFull = 0;
    QString OwnerName;
    QString ObjectName;
    bool IndexOrganized = false;
    int TablePartitionType = 0;
    // A partitioned table's compression as loaded: the default its
    // partitions take, and the partitions compressed.
    bool PartitionsCompress = false;
    QStringList CompressedPartitions;
    int code(const TStorageValues &v) const { return StorageTypeCode(v.StorageType); }
    TStorageVisibility visibility(const TStorageValues &v) const
    {
        return StorageVisibility(ObjectKind, ServerVersion, ServerVersionFull, code(v));
    }
    bool isIndex() const { return ObjectKind == 46 || ObjectKind == 66; }
};

// The dictionary queries of a kind (index and constraint read the index
// views); every query binds owner and name in this order.
struct TStorageQueries
{
    QString PartHeader;
    QString PartItem;
    QString Partition;
    QString SubPartItem;
    QString SubPartition;
    QString IdxPart;
    QString Column;
    QString IOTType;
    QString IOTOverFlowTBS;
    QString IOTTop;
    QString LocalPartitions;
    QString LocalSubPartitions;
};
TStorageQueries StorageQueries(int kind, int serverVersion);
// The partitioning of a table: one row of PARTITIONING_TYPE and
// SUBPARTITIONING_TYPE, bound to owner and table.
QString TablePartitionTypeQuery(int serverVersion);

// Runs a query with its string binds and returns the rows as texts (a NULL
// as an empty text). Errors propagate.
using TDictReader = std::function<QList<QStringList>(const QString &sql, const QStringList &binds)>;

// The physical attributes of an ALL_TABLES, ALL_INDEXES or ALL_CLUSTERS row
// whose columns are, in this order: TABLESPACE_NAME, PCT_FREE, PCT_USED,
// INI_TRANS, MAX_TRANS, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS,
// MAX_EXTENTS, PCT_INCREASE, FREELISTS, FREELIST_GROUPS, BUFFER_POOL.
TSegmentAttrs SegmentAttrsFromRow(const QStringList &row);

// The storage of one LOB column as the dictionary shows it (sizes in
// kilobytes; empty where the dictionary has NULL).
struct TLobStorage
{
    QString Column;
    QString Segment;
    QString Tablespace;
    QString InRow; // "YES" or "NO"
    QString Chunk;
    QString PctVersion;
    QString Cache; // "YES", "NO" or "CACHEREADS"
    QString Logging;
    QString Initial;
    QString Next;
    QString MinExtents;
    QString MaxExtents;
    QString PctIncrease;
    QString FreeLists;
    QString FreeListGroups;
    QString BufferPool;
    QString Index;
    bool operator==(const TLobStorage &) const = default;
};
// The LOB columns of a table with their segments, bound to owner and table;
// a DBA reads every owner's segments, anyone else his own.
QString LobStorageQuery(bool dba);
QList<TLobStorage> LoadLobStorage(const QString &owner, const QString &table, bool dba,
                                  const TDictReader &read);

// The model of one frame: its context, the values shown and the snapshot of
// the last load.
class TStorageModel
{
public:
    TStorageContext Context;
    TStorageValues Values;
    TStorageValues Original;
    QStringList Choices;
    TStorageQueries Queries;
    QString ClusterOfColumns; // the cluster whose columns are listed

    // The first call fixes kind, release, choices and queries (reading the
    // base table's partitioning for an index or constraint); later calls
    // only rename. `baseOwner`, `baseTable`: an index's or constraint's table.
    void LoadStorage(const QString &owner, const QString &name, int kind, int serverVersion,
                     int serverVersionFull, const QString &baseOwner, const QString &baseTable,
                     const TDictReader &read);
    // Partitioning, partitions, subpartitions, cluster columns and the index
    // organization from the dictionary; the attribute values must be filled
    // before. Chooses the storage type (no choice when the kind lacks it) and
    // returns the code found. `baseOwner`/`baseTable` as above.
    int LoadStorageDetails(const TDictReader &read, const QString &baseOwner = {},
                           const QString &baseTable = {});
    // For the local type only: the base table's keys and partitions,
    // untagged.
    void LoadLocalPartitions(const QString &baseOwner, const QString &baseTable,
                             const TDictReader &read);
    void LoadClusterColumns(const TDictReader &read);
    void SaveOriginal() { Original = Values; }

    // True while an index's or constraint's table is a temporary table: the
    // frame cannot be changed.
    bool Disabled = false;

    int code() const { return Context.code(Values); }
    TStorageVisibility visibility() const { return Context.visibility(Values); }

private:
    void loadIndexOrganization(const TDictReader &read);
};

// Where a failed check puts the focus.
enum class TStorageFocus { PartItem, PartitionCell, SubPartItem, SubPartitionCell, PartitionGrid, Cluster, PctThreshold };

struct TStorageCheck
{
    QString Message;
    TStorageFocus Focus;
    int Row = -1; // data row (0-based) of a cell focus
    int Col = -1;
};

// The first failed check of the page the storage type shows; nothing when
// the input is valid.
std::optional<TStorageCheck> CheckStorageInput(const TStorageContext &ctx, const TStorageValues &v);

// True when the change from `original` to `now` can only be made by
// dropping and creating the object again. Range and list partitions and
// subpartitions that went are dropped by ALTER instead.
bool StorageNeedsRecreate(const TStorageValues &now, const TStorageValues &original);
// The loaded partitions (or subpartitions) that are gone from the grid.
QStringList DroppedPartitions(const TStorageValues &now, const TStorageValues &original, bool sub);

// The loaded row of a tagged grid row (nullptr for an untagged one, or when
// the snapshot has no such row).
const TGridRow *OriginalRow(const QList<TGridRow> &original, const TGridRow &row);

// A cell typed into a grid: into the trailing row, a partition name fills an
// empty bound with MAXVALUE and either grid gains a new trailing row.
void SetGridCell(QList<TGridRow> &rows, int row, int col, const QString &text, bool partitionGrid,
                 int colCount);

} // namespace vn
