#pragma once

// The storage frame's SQL: the storage, organization and partitioning
// clauses of a CREATE, the attribute clauses of an ALTER, and the partition
// maintenance statements. Built from the frame's values alone; nothing here
// asks the server.

#include "editors/tables/rstoragemodel.h"

namespace vn
{

// What decides which clauses are written: the owner's script mode, the
// general setting "ShowStorageSource" and the script output switches.
struct TStorageOutput
{
    bool ScriptMode = false;
    bool ShowStorageSource = true;
    bool Pct = true;
    bool Trn = true;
    bool Tablespace = true;
    bool Storage = true;
    bool CacheLog = true;
    // From the installed settings.
    static TStorageOutput FromSettings(bool scriptMode);
};

// The clauses of a CREATE statement, after the owner's body. The structure
// of the object (organization, partitions and their bounds, cluster,
// ON COMMIT) is always written, so that a CREATE never makes an object of
// another shape than the frame shows; the physical attributes only while
// the settings ask for them.
void GetStorageDDL(const TStorageContext &ctx, const TStorageValues &v, const TStorageOutput &out,
                   QStringList &lines);

// The attribute clauses that changed since the load, for the owner's ALTER.
void GetAlterStorageDDL(const TStorageContext &ctx, const TStorageValues &now,
                        const TStorageValues &original, const TStorageOutput &out,
                        QStringList &lines);

// "ALTER TABLE " (INDEX, MATERIALIZED VIEW, MATERIALIZED VIEW LOG ON) and the
// quoted owner "." name.
QString PartitionStatementHead(int kind, const QString &owner, const QString &name);

// The statements that rename, move, rebuild, modify and add partitions and
// subpartitions after grid edits, each followed by "/". Renames and added
// partitions are structure and always written; moves and attribute changes
// follow the settings.
void GetPartitionAlterDDL(const TStorageContext &ctx, const TStorageValues &now,
                          const TStorageValues &original, const TStorageOutput &out,
                          QStringList &lines);

// The LOB (c) STORE AS clause of each LOB column, after a table's column
// list; names quoted as any other.
void GetLobStorageDDL(const QList<TLobStorage> &lobs, QStringList &lines);

// Single partition maintenance statements on the head of
// PartitionStatementHead, each followed by "/"; `sub` names a subpartition.
namespace PartitionDDL
{
QStringList Drop(const QString &head, const QString &partition, bool sub = false);
QStringList Truncate(const QString &head, const QString &partition, bool sub = false);
QStringList Rename(const QString &head, const QString &from, const QString &to, bool sub = false);
QStringList Move(const QString &head, const QString &partition, const QString &tablespace,
                 bool sub = false);
// Range partitions split AT the bound, list partitions split by VALUES; the
// first new partition takes the lower bound or the values given. `sub`
// splits and merges subpartitions of one partition by their own method.
QStringList Split(const QString &head, const QString &method, const QString &partition,
                  const QString &bound, const QString &first, const QString &second,
                  const QString &tablespace = {}, bool sub = false);
QStringList Merge(const QString &head, const QString &a, const QString &b, const QString &into,
                  const QString &tablespace = {}, bool sub = false);
// What a composite partition's later subpartitions inherit.
QStringList ModifyDefaultAttributes(const QString &head, const QString &partition,
                                    const QString &tablespace);
QStringList Exchange(const QString &head, const QString &partition, const QString &tableOwner,
                     const QString &table, bool withValidation = true);
// The last hash partition's rows go to the others.
QStringList Coalesce(const QString &head);
// A list partition's values added or dropped.
QStringList ModifyValues(const QString &head, const QString &partition, bool add,
                         const QString &values);
} // namespace PartitionDDL

} // namespace vn
