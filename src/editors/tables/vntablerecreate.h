#pragma once

// A table made again with another shape, without ever standing without it:
// the new table is built beside the old one under a free name, gets the
// rows (counted against the old table's), its indexes and constraints under
// temporary names, the other tables' foreign keys and the grants; only then
// is the old table dropped, the new one renamed and the temporary names
// given back. What the swap still has to do is written to a journal on disk
// first, so that a program killed at any instant leaves either the old table
// whole or everything to finish the new one, and the next logon to the
// server or open of the table finishes it (or reports the copy it finds). No window here: the server is
// reached through TRecreateServer.

#include "editors/tables/vntableddl.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vn
{

// How the re-creation reaches the server.
class TRecreateServer
{
public:
    virtual ~TRecreateServer() = default;
    // Runs one statement; throws with the server's message when it fails.
    virtual void Exec(const QString &sql) = 0;
    // The rows of a query, fields as text (NULL as empty), binds by place.
    virtual QList<QStringList> Rows(const QString &sql, const QStringList &binds = {}) = 0;
};

// A name the new table's object carries until the swap gives it back.
struct TRecreateRename
{
    enum Kind { Index, Constraint };
    Kind What = Index;
    // The index's owner, or the owner of the table the constraint is on.
    QString Owner;
    // A constraint's table after the swap (empty for an index).
    QString Table;
    QString Temp;
    QString Real;
    bool operator==(const TRecreateRename &) const = default;
};

// Another table's foreign key to the table: made on the new table under a
// temporary name before the swap, dropped from the old one at the swap, and
// made on the old one again when the swap is given up.
struct TRecreateChildKey
{
    QString Owner;
    QString Table;
    QString Name;
    QString Temp;
    // ALTER TABLE ... ADD CONSTRAINT of the key as it stood, without "/".
    QString OnOld;
    bool operator==(const TRecreateChildKey &) const = default;
};

// What the new table gets after the swap: triggers (which fire for the
// table they were made on; their scripts replace them, so a finish runs
// them again), a materialized view log (a table with one cannot be
// renamed; skipped when it is there) and the old table's optimizer
// statistics (set on the objects under their own names, run again whole).
struct TRecreateAfter
{
    enum Kind { Trigger, MViewLog, Statistics };
    Kind What = Trigger;
    QString Owner;
    QString Name;
    // The statements, "/" after each.
    QStringList Lines;
    bool operator==(const TRecreateAfter &) const = default;
};

// One re-creation, as far as the swap and a later recovery need it.
struct TRecreateJob
{
    // The database (the connection's server name).
    QString Server;
    QString Owner;
    QString Name;
    QString NewName;
    // The object ids of the old and of the new table.
    QString OldId;
    QString NewId;
    // Whether the rows were copied, and how many the old table held.
    bool CopyRows = false;
    qint64 Rows = 0;
    bool Purge = false;
    // The server's release (ServerVersion): PURGE from 100000 on.
    int ServerVersion = 0;
    QList<TRecreateRename> Renames;
    QList<TRecreateChildKey> ChildKeys;
    QList<TRecreateAfter> After;
    // The table's comment, set last: until then the marker stands there.
    QString Comment;
    // A copy of the old rows kept after the swap (the source page's), marked
    // until the swap is done.
    QString Backup;
    // The new table is complete and the swap may run. Until then the
    // journal only names what a killed run may have left.
    bool Ready = false;
    bool operator==(const TRecreateJob &) const = default;
};

// The comment that marks the new table while it is built ("copy": the rows
// may not all be there; "ready": complete, waiting for the swap; "backup":
// a copy of the old rows made before), naming the table it replaces and
// carrying the other tables' foreign keys to it, so that they can be put
// back on it from the copy alone (where the journal is out of reach).
QString RecreateMarker(const QString &state, const QString &table,
                       const QList<TRecreateChildKey> &childKeys = {});
struct TRecreateMark
{
    QString State;
    QString Table;
    QList<TRecreateChildKey> ChildKeys;
};
std::optional<TRecreateMark> ParseRecreateMarker(const QString &comment);

// A name of at most 30 bytes: `base` cut to whole characters so that
// `suffix` fits after it.
QString RecreateNameWithin30(const QString &base, const QString &suffix);
// The new table's name: the table's first bytes, "$" and the time; the
// first one `taken` refuses not, counting the seconds on.
QString RecreateNewTableName(const QString &table, const QDateTime &now,
                             const std::function<bool(const QString &)> &taken);
// Temporary names of indexes and constraints: "VN$", the time and a number.
QString RecreateTempName(const QDateTime &now, int number);

// The journal: the job as text, and back.
QByteArray RecreateJournalText(const TRecreateJob &job);
std::optional<TRecreateJob> ParseRecreateJournal(const QByteArray &text);
// Where the journal of a table lives (the per-user data folder).
QString RecreateJournalPath(const QString &server, const QString &owner, const QString &table);
// Writes the journal so that it survives a crash; false when it cannot.
bool WriteRecreateJournal(const TRecreateJob &job);
std::optional<TRecreateJob> ReadRecreateJournal(const QString &server, const QString &owner,
                                                const QString &table);
void RemoveRecreateJournal(const TRecreateJob &job);
// The journals of one server's re-creations: one listing of the journal
// folder; its files are read only when there are any.
QList<TRecreateJob> RecreateJournalsOf(const QString &server);

// The object id of a table, empty when there is none.
QString RecreateTableId(TRecreateServer &server, const QString &owner, const QString &table);
qint64 RecreateRowCount(TRecreateServer &server, const QString &owner, const QString &table);

// How a swap ended.
enum class TRecreateOutcome {
    // The new table stands under the name with everything it takes.
    Done,
    // The old table's rows changed since they were copied: the swap was
    // given up, the old table stands as it was and the copy is gone.
    RowsChanged,
    // A foreign key the user cannot see references the old table (the
    // DROP without CASCADE CONSTRAINTS was refused): given up likewise.
    HiddenForeignKey,
    // Nothing has held the old table since its rows were copied (the run
    // that copied them is gone): other sessions may have changed it, so
    // the copy is given up likewise.
    NotHeld,
};

// Does, or finishes, the swap: from whatever state a run killed at any
// point left, each step runs only when the dictionary shows it still to do.
// Reports each step before it runs. An error passes on with the journal
// kept, so that the next open of the table finishes. `guard` is the session
// that has held the old table in exclusive mode since before its rows were
// copied: it drops the old table itself, so that no other session's change
// can come between. Without it an old table whose rows were kept is not
// dropped (NotHeld).
TRecreateOutcome FinishRecreate(TRecreateServer &server, TRecreateJob &job,
                                const std::function<void(const QString &)> &step = {},
                                TRecreateServer *guard = nullptr);
// Gives up before the swap: the other tables' keys to the old table made
// again where they are missing, the new table dropped (when it is the one
// the job made). The journal goes.
void AbandonRecreate(TRecreateServer &server, const TRecreateJob &job);
// While the old table stands: the other tables' foreign keys made again on
// it where they are missing, and those on the new table dropped (they serve
// nothing, and a cascading one would delete the other table's rows with the
// copy's). The statements that failed, with the server's message.
QStringList RestoreChildKeys(TRecreateServer &server, const TRecreateJob &job);

// The new table's statements before the swap, from the editor's definition
// of the table. Constraints and indexes cannot share the old table's names
// while it stands: named ones get temporary names, which the swap gives
// back (Renames).
struct TRecreateBuildInput
{
    TTableDefinition Table;
    QString NewName;
    // The storage frame's clauses.
    QStringList Storage;
    // Columns renamed: the name as loaded to the new one.
    QHash<QString, QString> ColumnRenames;
    // The temporary names of the table's indexes made apart, by real name.
    QHash<QString, QString> IndexTemps;
    // A free temporary name for a constraint.
    std::function<QString()> NextTemp;
    // The other tables' foreign keys, for the new table's marker.
    QList<TRecreateChildKey> ChildKeys;
};
struct TRecreateBuild
{
    // CREATE TABLE of the new table (its NOT NULL constraints), the
    // comments on its columns, and the marker as its comment.
    QStringList Create;
    // Keys that make their own index: added after the rows, before the
    // other indexes (which might otherwise serve them).
    QStringList OwnKeys;
    // Keys on an index made apart, checks, own foreign keys, and what waits
    // for the rows.
    QStringList Constraints;
    QList<TRecreateRename> Renames;
};
TRecreateBuild TableRecreateBuild(const TRecreateBuildInput &in);
// How a kept column's values go into its new type: the copy's source
// expression (a date or time turned into text keeps every field, its
// fraction and zone included), and, where the new type cannot hold every
// value as it is (a smaller scale or fraction, a zone or a time of day
// dropped), the condition of the rows whose value would change and what it
// would become, for the question asked first.
struct TColumnConversion
{
    QString Source;
    QString Changes;
    QString Becomes;
};
TColumnConversion RecreateColumnConversion(const TTableColumn &was, const TTableColumn &now,
                                           const QString &quotedSource);

// INSERT INTO the new table of the rows of the old one.
QString RecreateCopyStatement(const QString &owner, const QString &table, const QString &newName,
                              const TColumnCopy &copy);

// The source page's typed text made to build the new table: the table
// named `newName` wherever the statements name it as a table (after TABLE,
// ON, REFERENCES, and in COMMENT ON COLUMN), each named constraint under a
// temporary name (Renames); the comment a COMMENT ON TABLE gives comes back
// in `Comment`. `CreatesTable` tells whether a CREATE TABLE of the table
// was found.
struct TSourceRewrite
{
    QStringList Lines;
    QList<TRecreateRename> Renames;
    QString Comment;
    bool CreatesTable = false;
};
TSourceRewrite RewriteSourceForNewTable(const QStringList &lines, const QString &owner, const QString &table,
                                        const QString &newName, const std::function<QString()> &nextTemp);

// A trigger's script whose CREATE is followed by ALTER TRIGGER ... DISABLE
// made to create it disabled (the header's DISABLE, from 11.1): a run
// stopped between the two statements would leave it firing. Other scripts
// come back as they are.
QStringList TriggerMadeDisabled(const QStringList &lines);

// A table's optimizer statistics as the dictionary holds them, figures as
// text (empty: none).
struct TRecreateStatistics
{
    QString Rows, Blocks, AvgRowLen;
    struct Column
    {
        QString Name, Distinct, Density, Nulls, AvgLen;
    };
    QList<Column> Columns;
    struct Index
    {
        QString Owner, Name;
        // The index of a primary key of a system-generated name: the new
        // table's key has another, found when the statistics are set.
        bool GeneratedKey = false;
        QString Rows, LeafBlocks, Distinct, AvgLeafBlocks, AvgDataBlocks, Clustering, Level;
    };
    QList<Index> Indexes;
    // The statistics were locked.
    bool Locked = false;
    bool IsEmpty() const { return Rows.isEmpty() && Columns.isEmpty() && Indexes.isEmpty(); }
};
// The statistics of owner.table as it stands, read without the session's
// NLS coming between: none before 8.1 (no DBMS_STATS to set them with).
TRecreateStatistics ReadRecreateStatistics(TRecreateServer &server, const QString &owner, const QString &table,
                                           int serverVersion);
// The block that gives them to the table made again under owner.table
// (its columns and indexes as `statistics` names them, "/" after it): the
// lock lifted first and put back last, so that a run after a kill sets them
// again whole.
QStringList RecreateStatisticsLines(const QString &owner, const QString &table, const TRecreateStatistics &statistics);

// What the swap runs when nothing goes wrong, for the preview.
QStringList RecreateSwapLines(const TRecreateJob &job);

} // namespace vn
