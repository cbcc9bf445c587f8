#pragma once

// The statements of the table editor that need no window: whether the column
// grid's changes can be made by ALTER, the ALTER statements that make them,
// and the CREATE text of the table as the editor shows it. The editor
// gathers the grid rows, the loaded rows and its tree's constraints; the
// builders here write the texts, every name through the quoting helper.

#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

// One row of the column grid.
struct TTableColumn
{
    QString Name;
    // "VARCHAR2", "NUMBER", an owner-prefixed user type, or "VIRTUAL".
    QString Type;
    // "20", "10,2", "20 CHAR" or empty.
    QString Size;
    bool NotNull = false;
    // The default expression; a virtual column's expression.
    QString Default;
    QString Comment;
    // The row's position when the table was loaded (1, 2, ...); 0 for a
    // column typed or inserted since.
    int LoadPos = 0;
    bool operator==(const TTableColumn &) const = default;
};

// A constraint line of the CREATE text, as the tree shows it.
struct TTableConstraint
{
    QString Name;
    // "PRIMARY KEY", "UNIQUE", "CHECK" or "FOREIGN KEY".
    QString Type;
    // "(columns)", "(condition)" or "(columns) REFERENCES target options".
    QString Parameter;
    bool Disabled = false;
};

struct TTableDefinition
{
    QString Owner;
    QString Name;
    // The owner prefix names are written with ("SCOTT." or empty), as the
    // editor's script options ask for.
    QString OwnerPrefix;
    int ServerVersion = 0;
    bool Temporary = false;
    // The object type of an object table ("SCOTT.PERSON_T" as a quoted,
    // owner-prefixed name), empty for a relational table.
    QString OfType;
    QString Comment;
    // The grid's rows, the empty trailing row excluded.
    QList<TTableColumn> Columns;
    QList<TTableConstraint> Constraints;
};

// What the grid held when the table was loaded, by load position - 1, and
// the comment then.
struct TTableLoaded
{
    QList<TTableColumn> Columns;
    QString Comment;
};

// Whether the changes cannot be made by ALTER: a loaded column moved before
// another one, a new column standing before a loaded one, a rename before
// 9.0.2, a dropped column before 8.1. Adding columns after the last loaded
// one, dropping, renaming and changing type, size, default, NOT NULL and
// comment are ALTER changes.
bool TableNeedsRecreate(const TTableDefinition &now, const TTableLoaded &loaded);

// The ALTER TABLE, RENAME COLUMN and COMMENT ON statements for the changes,
// each followed by a "/" line; nothing when nothing changed. Dropped
// columns go first (a new column may take a dropped one's name), then the
// ADD and MODIFY clauses in grid order (MODIFY names the column as loaded),
// then the renames, then the comments.
QStringList TableAlterLines(const TTableDefinition &now, const TTableLoaded &loaded);

// The CREATE TABLE text up to the storage clauses; the caller appends
// `storage` lines (the storage frame's), then "/" and the comments follow.
QStringList TableCreateLines(const TTableDefinition &table, const QStringList &storage);

// A column's type as written in DDL: "NUMBER(10,2)", "VARCHAR2(20 CHAR)",
// "DATE".
QString ColumnTypeText(const TTableColumn &column);

// The size cell can be typed only for these types.
bool TypeTakesSize(const QString &type);

} // namespace vn
