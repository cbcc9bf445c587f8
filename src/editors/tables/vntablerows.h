#pragma once

// The dictionary rows the table editor writes a table's script from, shared
// with the object comparison, which reads the same rows over a whole owner
// at once: the select lists of the table row and the column rows, which
// check constraints a script writes, and the REFERENCES part of a foreign
// key.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vn
{

// One text for servers from a version on, another below it (the
// connection's SelectByVersion).
using TVersionSelect = std::function<QString(qint32 threshold, const QString &reached, const QString &below)>;

// The table row after its comment: CLUSTER_NAME ... COMPRESSION of ALL_TABLES A.
QString TableRowSelectList(const TVersionSelect &v);
// The column rows, with `comments` in the comment's place, of the view
// ColumnRowsView names.
QString ColumnRowSelectList(const TVersionSelect &v, const QString &comments);
// The view of the column rows, aliased A.
QString ColumnRowsView(const TVersionSelect &v);
// The condition that leaves out hidden columns, for servers that have them;
// empty before.
QString ColumnRowsVisible(const TVersionSelect &v);

// Whether a check constraint is written as a constraint: the NOT NULL checks
// the server made for NOT NULL columns are written with their columns.
bool CheckConstraintWritten(qint32 serverVersion, const QString &condition, const QString &generated);

// The owner, table and column rows of a constraint, bound by :OWNER and
// :NAME: what a foreign key references.
QString ReferencedColumnsQuery();

// "(columns) REFERENCES target (columns) ON DELETE ..." of a foreign key,
// from the referenced constraint's columns (owner, table, column rows) and
// its delete rule; `prefix` gives the owner prefix of the target's owner.
QString ForeignKeyParameter(const QString &columns, const QList<QStringList> &target,
                            const std::function<QString(const QString &owner)> &prefix,
                            const QString &deleteRule);

} // namespace vn
