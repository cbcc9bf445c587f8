#pragma once

// The statements of the table editor that need no window: whether the column
// grid's changes can be made by ALTER, the ALTER statements that make them,
// and the CREATE text of the table as the editor shows it. The editor
// gathers the grid rows, the loaded rows and its tree's constraints; the
// builders here write the texts, every name through the quoting helper.

#include <QDateTime>
#include <QList>
#include <QPair>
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
// 9.0.2, a dropped column before 8.1, a stored column made virtual or a
// virtual one stored. Adding columns after the last loaded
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

// The DROP of a re-creation, followed by "/"; PURGE only where the caller
// found the setting on and the server at 10.0 or later.
QStringList TableDropLines(const QString &owner, const QString &name, bool cascade, bool purge);

// The ALTER TABLE of the storage frame's changed attribute clauses. A change
// of compression from 9.2.0.3 on moves the rows, so that the rows already
// there are (un)compressed too: MOVE NOCOMPRESS before the attribute
// statement, MOVE COMPRESS after it; the attribute clause itself is left out.
QStringList TableStorageAlterLines(const QString &owner, const QString &name, QStringList clauses,
                                   qint32 serverVersionFull);

// The name of the copy that holds a re-created table's rows: the table's
// first 19 bytes (fewer when a character would be split), "_" and the time
// as MMddhhmmss; at most 30 bytes.
QString BackupTableName(const QString &table, const QDateTime &now);

// Which loaded column's rows a column of the re-created table takes: the
// dictionary's columns (name, COLUMN_ID) in their order, matched with the
// grid row of that load position and a name; deleted and new columns take
// no part, nor a virtual one (a column that was virtual and is stored now
// takes the values it computed). Quoted target and source names, pairwise.
struct TColumnCopy
{
    QStringList Targets;
    QStringList Sources;
};
TColumnCopy TableCopyColumns(const QList<QPair<QString, int>> &dictionary,
                             const QList<TTableColumn> &grid);

// One privilege on the table as the dictionary lists it.
struct TTableGrant
{
    QString Grantee;
    QString Privilege;
    bool Grantable = false;
    // The grantee is a role: Oracle refuses a grant option to roles
    // (ORA-01926), so a role's grant goes back without it.
    bool Role = false;
    // A column privilege: the column it is on.
    QString Column;
};
// The GRANT statements that give the privileges back, each followed by "/";
// `withoutOption` gets the grantees whose grant option was left out.
QStringList TableGrantLines(const QString &owner, const QString &name, const QList<TTableGrant> &grants,
                            QStringList *withoutOption = nullptr);

// What a re-creation runs, in three parts, each run only when the one before
// left the server as it should (so that no failure can cost a row):
//   1 the backup: CREATE TABLE backup AS SELECT * FROM table; the caller
//     then counts the rows of both;
//   2 DROP TABLE table and 3 the CREATE text; the caller then checks that a
//     new table stands there;
//   4 INSERT INTO table (targets) SELECT sources FROM backup; COMMIT, and
//   5 the dependents (indexes, triggers, other tables' foreign keys) and the
//     grants.
// Without a backup (the user agreed to lose the rows, or they cannot be
// copied) steps 1 and 4 are left out. The backup itself is dropped by the
// caller after it has counted the rows again.
struct TRecreatePlan
{
    QString Owner;
    QString Name;
    QString Backup;
    bool Cascade = false;
    bool Purge = false;
    QStringList Create;
    TColumnCopy Copy;
    QStringList Dependents;
    QStringList Grants;
};
QStringList TableBackupLines(const TRecreatePlan &plan);
QStringList TableReplaceLines(const TRecreatePlan &plan);
QStringList TableRestoreLines(const TRecreatePlan &plan);
// The statement that gives the table the backup's rows (no "/").
QString TableCopyBackStatement(const TRecreatePlan &plan);

// A column's type as written in DDL: "NUMBER(10,2)", "VARCHAR2(20 CHAR)",
// "DATE".
QString ColumnTypeText(const TTableColumn &column);

// The size cell can be typed only for these types.
bool TypeTakesSize(const QString &type);

} // namespace vn
