#pragma once

// What the export and import front ends hand to Oracle's tools and read from
// their dumps, without a widget: the parameter-file lines, the candidate
// queries, the user mapping rows of the import window, and the scan of an
// export dump for the users and tables it holds.

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace vn
{

// What both tools take: the files, the buffer sizes and the kinds of
// objects that go with the data.
struct TExpImpParameters
{
    QString FileName;
    // Empty: no log.
    QString LogFile;
    // The number boxes' texts, read as numbers when the lines are written.
    QString BufSize;
    QString RecSize;
    bool Grants = true;
    bool Indexes = true;
    bool Rows = true;
    bool Constraints = true;
};

// The export window's choices as its controls hold them.
struct TExpParameters : TExpImpParameters
{
    bool Compress = true;
    int IncType = 0;    // 0 none, 1 complete, 2 cumulative, 3 incremental
    bool Record = true;
    bool Consistent = false;
    int Statistics = 0; // 0 none, 1 estimate, 2 compute
    int Mode = 0;       // 0 database, 1 users, 2 tables, 3 tablespaces
    // The chosen names in the order of the chosen list.
    QStringList Names;
};

// The lines of "EXP.PRM" (without the account, which the tool run adds).
QStringList ExpParameterLines(const TExpParameters &p);

// The import window's choices.
struct TImpParameters : TExpImpParameters
{
    int IncType = 0; // 0 none, 1 restore, 2 system
    QString IndexFile;
    bool Ignore = false;
    bool Commit = false;
    bool Destroy = false;
    int Mode = 2; // 0 database, 1 users, 2 tables
    // Rows made by ImpUserRow, and table names.
    QStringList UserRows;
    QStringList Tables;
};

// The lines of "Imp.PRM".
QStringList ImpParameterLines(const TImpParameters &p);

// A file in a parameter line: its whole path in double quotes (a bare name
// taken in the program's current folder, which the tool shares).
QString ToolFileValue(const QString &path);
// Whether the folder a file would be written into exists.
bool ToolFileFolderExists(const QString &path);
// One entry of a TABLES list: an upper-case "OWNER.TABLE" in plain double
// quotes; any other entry as owner and name each in backslash-escaped double
// quotes, so that the tool keeps their letter case.
QString ToolTableLine(const QString &entry);

// The query whose first column lists the export window's candidates for a
// mode; empty for the whole database.
QString ExpCandidateSQL(int mode, int serverVersion);

// A user mapping row of the import window: the source padded to 30 display
// columns (a full-width character takes two), " → " and the target (the
// source when the target is blank).
QString ImpUserRow(const QString &source, const QString &target);
// The source and the target user of such a row, trimmed.
QString ImpRowSource(const QString &row);
QString ImpRowTarget(const QString &row);

// The users and tables an export dump names, in the order first found and
// each once; tables as "USER.TABLE" under the user of the last user line
// before them.
struct TDumpScan
{
    QStringList Users;
    QStringList Tables;
    // Escape ended the scan; the lists hold what was found so far.
    bool Stopped = false;
};

// Reads the dump in blocks of 32768 bytes, never holding it whole; a line
// that a block boundary cuts is finished from the next block. `stop` is
// asked after each full block.
TDumpScan ScanExportDump(QIODevice &dump, const std::function<bool()> &stop = {});

} // namespace vn
