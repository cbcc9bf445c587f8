#pragma once

// The statements of the tablespace editor, built from plain values without
// a window: the CREATE statement in each type, the ALTER statements of what
// changed in the editor's order, the drop before a re-creation, the test of
// whether a change needs one, and the file grid's row from the file query.
// Every statement is followed by a "/" line.

#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

// One row of the file grid as typed: name, size (MB), increment (MB),
// maximum (MB or "UNLIMITED").
struct TvnTbsFile
{
    QString Name, Size, Increment, Maximum;
    bool operator==(const TvnTbsFile &) const = default;
};

// A size box and its unit box ("MB", "KB", "B" or empty).
struct TvnTbsSize
{
    QString Number, Unit;
    bool operator==(const TvnTbsSize &) const = default;
    // The number with "M", "K" or nothing after it.
    QString Text() const;
    bool IsEmpty() const { return Number.trimmed().isEmpty(); }
};

struct TvnTbsDef
{
    // 0 permanent, 1 temporary, 2 undo; -1 no choice (permanent).
    int Type = 0;
    TvnTbsSize Init, Next, Minimum, BlockSize, LocalSize;
    QString Min, Max, PctInc;
    // 0 dictionary, 1 local; -1 no choice.
    int ExtManagement = -1;
    // 0 AUTO, 1 MANUAL; -1 no choice.
    int SegManagement = -1;
    bool Online = true, Logging = true, ReadOnly = false;
    // The grid's rows from row 1 on, the empty last row included.
    QList<TvnTbsFile> Files;
    bool operator==(const TvnTbsDef &) const = default;
};

// What the script of a CREATE leaves out: the default storage and minimum
// extent ("Storage" off) and the LOGGING line ("CacheLog" off).
struct TvnTbsScript
{
    bool ScriptMode = false;
    bool Storage = true;
    bool CacheLog = true;
};

void TbsCreateDDL(const TvnTbsDef &def, const QString &name, int serverVersion,
                  const TvnTbsScript &script, QStringList &lines);
// The changes from `loaded` to `now`, existing files first added, then
// logging, default storage, minimum extent, online, read only and the
// changed files. `loaded.Files` ends with the empty row new files are typed
// from.
void TbsAlterDDL(const TvnTbsDef &loaded, const TvnTbsDef &now, const QString &name,
                 int serverVersion, QStringList &lines);
// A file's size and autoextension as a CREATE gives them ("SIZE 10M
// AUTOEXTEND ON NEXT 1M MAXSIZE UNLIMITED").
QString TbsFileSizeText(const TvnTbsFile &file);
// Offline (a permanent tablespace, type 0 or no choice) and drop, before a
// re-creation.
void TbsDropDDL(const QString &name, QStringList &lines, int type = 0);
// Whether the change from `loaded` to `now` makes the tablespace anew: its
// type, block size, extent management, uniform size or segment space
// management changed.
bool TbsTypeChanged(const TvnTbsDef &loaded, const TvnTbsDef &now);

// One file grid row (8 cells) from the file query's columns: name, free KB,
// size KB, status, increment KB, autoextend maximum KB, maximum KB,
// AUTOEXTENSIBLE. A maximum is "UNLIMITED" from Oracle's unlimited block
// count on, in blocks of `blockSize` (not known: 0, compared in KB).
QStringList TbsFileRow(const QStringList &columns, qint64 blockSize);
// The rounding of the grid: to the nearest integer, halves to even.
qint64 TbsRound(double value);

// The file query of the server version (:NAME bound to the tablespace).
QString TbsFileQuery(int serverVersion);
// The files of a tablespace as a CREATE writes them (name, size and
// autoextension; :NAME bound to the tablespace), by name: what a
// re-creation makes anew, without what use changes.
QString TbsFileStateQuery(int serverVersion);
// What a re-creation changes of a tablespace, as one value (:2 bound to
// its name): each release's columns of what tells one made anew.
QString TbsIdentityQuery(int serverVersion);
// The tablespace query (13 columns by position).
QString TbsQuery(int serverVersion);

} // namespace vn
