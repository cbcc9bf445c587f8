#pragma once

// The index editor's rules that need no window: the index type a catalogue
// row shows, the expression line of a function-based index column, and the
// CREATE and ALTER texts built from the values of the editor's controls.

#include "editors/tables/rstoragemodel.h"

#include <QString>
#include <QStringList>

namespace vn
{

// The items of the index type box.
enum TIndexType { itTable = 0, itCluster = 1, itFunction = 2 };

// The definition controls' values, as chosen.
struct TIndexValues
{
    int Type = itTable;
    bool Unique = false;
    bool Bitmap = false;
    bool Reverse = false;
    bool Visible = true;
    // The table, or the cluster of a cluster index.
    QString TableOwner;
    QString TableName;
    // The index columns (table type) and the expression lines (function type).
    QStringList Columns;
    QString Expressions;
    // A domain index: its indextype as it goes into the statement (prefix
    // and quoted name) and its parameter string.
    QString IndexType;
    QString Parameters;
};

// TABLE_TYPE "CLUSTER" is a cluster index; INDEX_TYPE naming a
// function-based or domain index the function type; anything else a table
// index.
int IndexTypeOfRow(const QString &tableType, const QString &indexType);
// One line of the expression box for an index column: a plain column in
// double quotes, a hidden expression column as its expression (with " DESC"
// when descending); empty when an expression column has no expression.
QString IndexExpressionLine(const QString &columnName, const QString &expression,
                            const QString &descend);
// The expression lines joined as the key list: blank lines skipped, ", "
// between expressions unless the text so far ends with a comma.
QString IndexExpressionList(const QString &expressions);

// The CREATE, one clause per line, ended by "/". `name` and `table` are the
// index and its table (or cluster) as they go into the statement (prefix
// and quoted name); `storage` the storage frame's clauses; `visibility`
// whether the server knows VISIBLE and INVISIBLE. A domain index names its
// indextype and parameters and takes no storage clause (its storage is the
// indextype's).
QStringList IndexCreateLines(const QString &name, const QString &table, const TIndexValues &v,
                             const QStringList &storage, bool visibility);
// The ALTER INDEX of the attribute clauses (none when there is no clause)
// and, where the server knows it, the ALTER INDEX of the visibility, each
// ended by "/". `name` is quoted owner "." name.
QStringList IndexAlterLines(const QString &name, const QStringList &clauses, bool visibility,
                            bool visible);

// The segment columns of an index row (PCT_FREE, INI_TRANS, MAX_TRANS,
// TABLESPACE_NAME, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS,
// PCT_INCREASE, FREELISTS, FREELIST_GROUPS, BUFFER_POOL, LOGGING, DURATION,
// COMPRESSION, PREFIX_LENGTH from `first` on) into the storage frame's
// values.
void IndexRowToStorage(const QStringList &row, int first, TStorageValues &v);
// The key compression clause of COMPRESSION and PREFIX_LENGTH as the
// dictionary gives them: "COMPRESS n", "COMPRESS" without a prefix length,
// empty when the keys are not compressed.
QString IndexKeyCompression(const QString &compression, const QString &prefixLength);

} // namespace vn
