#pragma once

// The dictionary rows the table editor writes a table's script from, shared
// with the object comparison, which reads the same rows over a whole owner
// at once: the select lists of the table, column and constraint rows, and
// how the constraint rows become the constraints a script writes.

#include "editors/tables/vntableddl.h"

#include <QHash>
#include <QList>
#include <QSet>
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
// The constraint rows of ALL_CONSTRAINTS: name, type, condition, the
// referenced owner and constraint, delete rule, status, then the states and
// the key's index (TConstraintRow's order).
QString ConstraintRowSelectList(const TVersionSelect &v);

// One constraint row, its texts trimmed but for the condition.
struct TConstraintRow
{
    QString Name, Type, Condition, ROwner, RName, DeleteRule, Status, Generated, Deferrable, Deferred,
        Validated, Rely, IndexOwner, IndexName;
};
// The row of a query's fields in ConstraintRowSelectList's order.
TConstraintRow ConstraintRowOf(const QStringList &fields);

// The owner, table and column rows of a constraint, bound by :OWNER and
// :NAME: what a foreign key references.
QString ReferencedColumnsQuery();

// What the table editor reads from a table's constraint rows: the
// constraints by name, the columns' own NOT NULL constraints by column, and
// the nodes of its constraint tree in the order added (a node marked First
// goes before the others).
struct TConstraintNode
{
    QString Name;
    QStringList SubItems; // type, parameter, status, owner
    bool First = false;
};
struct TTableConstraints
{
    QHash<QString, TTableConstraint> ByName;
    QHash<QString, TTableConstraint> NotNullKeys;
    QList<TConstraintNode> Nodes;
    QSet<QString> KeyNames;
};
struct TConstraintSource
{
    QString Owner;
    QString Table;
    qint32 ServerVersion = 0;
    // The loaded columns that are NOT NULL, by name as read.
    QSet<QString> Mandatory;
    // The quoted column list of a constraint of the table; `primary` for the
    // primary key.
    std::function<QString(const QString &constraint, bool primary)> KeyColumns;
    // The owner, table and column rows of the constraint a foreign key
    // references.
    std::function<QList<QStringList>(const QString &owner, const QString &constraint)> Referenced;
    // The owner prefix a referenced table is written with.
    std::function<QString(const QString &owner)> OwnerPrefix;
};
TTableConstraints ReadTableConstraints(const QList<TConstraintRow> &rows, const TConstraintSource &source);

} // namespace vn
