#pragma once

// The statements of the table editor that need no window: whether the column
// grid's changes can be made by ALTER, the ALTER statements that make them,
// and the CREATE text of the table as the editor shows it. The editor
// gathers the grid rows, the loaded rows and its tree's constraints; the
// builders here write the texts, every name through the quoting helper.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vn
{

// owner.name and a list of names ("A, B"), each name through the quoting
// helper.
QString QuotedQualified(const QString &owner, const QString &name);
QString QuotedNameList(const QStringList &names);

// A constraint as the tree shows it and the dictionary holds it.
struct TTableConstraint
{
    QString Name;
    // "PRIMARY KEY", "UNIQUE", "CHECK", "FOREIGN KEY"; "NOT NULL" for a
    // column's own NOT NULL constraint.
    QString Type;
    // "(columns)", "(condition)" or "(columns) REFERENCES target options".
    QString Parameter;
    bool Disabled = false;
    // VALIDATED as the dictionary gives it; empty: what ENABLE or DISABLE
    // implies (VALIDATE and NOVALIDATE).
    QString Validated;
    bool Deferrable = false;
    bool InitiallyDeferred = false;
    bool Rely = false;
    // The server named it (SYS_C...): written without a name, as it was made.
    bool Generated = false;
    // A foreign key to its own table: the parameter's target is the table
    // itself, written as `RefTail` after whatever name the table has.
    bool SelfReference = false;
    // A foreign key's parameter in its parts: "(columns)", the target as
    // written, and what follows it (" (columns) ON DELETE ..."); a key's
    // "(columns)".
    QString KeyColumns;
    QString RefTarget;
    QString RefTail;
    // A key: the lines of its USING INDEX clause; the index it uses when
    // that is not one of its own making (another name, made before it).
    QStringList UsingIndex;
    QString IndexOwner;
    QString IndexName;
    bool operator==(const TTableConstraint &) const = default;
};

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
    // A loaded column's own NOT NULL constraint (Type "NOT NULL"; empty Type
    // when it has none), and whether it is mandatory only through its
    // primary key: then no NOT NULL is written, so that none is added.
    TTableConstraint NotNullKey;
    bool KeyMandatory = false;
    bool operator==(const TTableColumn &) const = default;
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
    // An index-organized table takes its primary key in the CREATE itself.
    bool IndexOrganized = false;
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

// A constraint's states as they are written after it: DEFERRABLE,
// INITIALLY DEFERRED, RELY (the head, before a USING INDEX clause), then
// DISABLE [VALIDATE] or ENABLE NOVALIDATE where they are not the default.
QString ConstraintStateHead(const TTableConstraint &k);
QString ConstraintStateTail(const TTableConstraint &k);

// The CREATE text of a table in three parts, so that whatever runs it can
// put rows and other tables between them: the CREATE TABLE (columns, NOT
// NULL where its constraint is validated, primary, unique and check
// constraints that are) with the storage clauses and the comments; what has
// to wait for the rows (constraints enabled without validation, which the
// rows may break); what has to wait for the other tables and indexes
// (foreign keys, keys on an index made apart), each an ALTER TABLE ... ADD
// CONSTRAINT.
struct TTableCreateText
{
    QStringList Create;
    QStringList AfterRows;
    QStringList AfterTables;
    QStringList All() const { return Create + AfterRows + AfterTables; }
};
TTableCreateText TableCreateText(const TTableDefinition &table, const QStringList &storage);
// The three parts one after the other.
QStringList TableCreateLines(const TTableDefinition &table, const QStringList &storage);

// The words, names, literals and signs of a SQL text, without blanks and
// comments; each knows where it stands.
struct TSqlToken
{
    enum Kind { Word, Quoted, Literal, Sign };
    Kind What = Sign;
    qsizetype Pos = 0;
    qsizetype Len = 0;
    // A word upper-cased, a quoted name or a literal without its quotes.
    QString Value;
};
QList<TSqlToken> SqlTokens(const QString &text);

// Column names in a text (a check's condition, an index's key list)
// renamed: bare and quoted names outside literals, not those of a function
// called; `renames` maps the names as the dictionary has them to the new
// ones, all at once (two names may trade places).
QString RenameColumnsIn(const QString &text, const QHash<QString, QString> &renames);

// The definition's problems a server would refuse, found before anything
// runs: a column name twice, a name too long or with a double quote. Empty
// when there is none; else the message and the grid row (0 based in
// `table.Columns`) it is about.
struct TColumnProblem
{
    QString Message;
    int Column = -1;
};
TColumnProblem CheckTableColumns(const TTableDefinition &table);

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

// A column's type as written in DDL: "NUMBER(10,2)", "VARCHAR2(20 CHAR)",
// "DATE".
QString ColumnTypeText(const TTableColumn &column);

// The size cell can be typed only for these types.
bool TypeTakesSize(const QString &type);

} // namespace vn
