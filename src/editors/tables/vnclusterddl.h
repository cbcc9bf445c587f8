#pragma once

// The cluster editor's statements without a window: CREATE from the key
// grid and the type, size and cache controls, ALTER of what can change in
// place, DROP, and the delete with its options.

#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

// One row of the key grid, as typed.
struct TClusterKey {
    QString Name;
    QString Type;   // written as typed: a type is no identifier
    QString Length; // empty: none
};

struct TClusterValues {
    QList<TClusterKey> Keys;
    bool Hash = false;
    QString HashKeys;
    QString HashIs;   // an expression, written as typed
    QString Size;     // empty: none
    int SizeUnit = 0; // 0 MB, 1 KB, 2 B
    bool Cache = false;
};

// "SIZE n" with the unit letter; empty without a size.
QString ClusterSizeClause(const TClusterValues &v);
// `name` is the cluster as it goes into the statement (prefix and quoted
// name); `storage` the storage frame's clauses; `writeCache` false leaves
// the CACHE line out (script mode without that option).
QStringList ClusterCreateLines(const QString &name, const TClusterValues &v,
                               const QStringList &storage, bool writeCache);
// Size, the frame's changed `clauses` and cache, in place; nothing when
// none changed.
QStringList ClusterAlterLines(const QString &owner, const QString &name, const TClusterValues &now,
                              const TClusterValues &loaded, const QStringList &clauses);
// A change of the keys, of the type and hash settings or of a hash
// cluster's size re-creates.
bool ClusterNeedsRecreate(const TClusterValues &now, const TClusterValues &loaded);
QStringList ClusterDropLines(const QString &owner, const QString &name);
// CASCADE CONSTRAINTS goes only with INCLUDING TABLES.
QString ClusterDeleteStatement(const QString &owner, const QString &name, bool includingTables,
                               bool cascadeConstraints);

} // namespace vn
