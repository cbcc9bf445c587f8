#pragma once

// What the trace viewer hands to TKPROF and takes back from it, apart from
// any window: the sort-key items of its two lists, the tool's arguments, the
// name of its output file and the clean-up of that file before it is shown.

#include <QString>
#include <QStringList>

namespace vn
{

// One sort-key item: the label padded with blanks to 40 bytes in code page
// 932, then the key in six bytes (a five-letter key ends in a blank).
QString TkprofSortItem(const QString &label, const QString &key);
// The 23 items in the order the list of available keys starts with.
QStringList TkprofSortItems();
// The key of an item: its bytes 41 to 46 without trailing blanks.
QString TkprofSortKey(const QString &item);

// The options of one run, as the viewer's controls hold them.
struct TTkprofRun
{
    QString TraceFile;  // as typed
    QString OutputFile;
    bool Plan = true;
    // Unquoted: the connection's connect string or user "/" password "@"
    // server.
    QString Account;
    QString PlanTable;
    QString Print;
    bool Aggregate = true;
    bool Sys = false;
    QStringList SortItems; // in list order
};

// The plan table as TKPROF takes it: schema and name, each through the
// quoting rule of identifiers.
QString TkprofPlanTable(const QString &name);

// The arguments after the program: trace file, output file, then
// explain='account' (inner quotes doubled) and table= when a plan is asked
// for, print= when its number is above 0, Aggregate= and sys=, and sort= with
// the keys joined by "," without blanks when any is chosen. TKPROF takes the
// explain account on its command line only, so the password is visible in
// the process list while it runs; callers never write these arguments to a
// log.
QStringList TkprofArguments(const TTkprofRun &run);

// The output file: the temp folder with a trailing separator, then the trace
// file's name with the extension ".prf".
QString TkprofOutputFile(const QString &tempFolder, const QString &traceFile);

// Replaces every NUL byte of the file by a blank, in place, in blocks of 123
// bytes. False when the file cannot be opened or written.
bool ReplaceNulBytesInPlace(const QString &path);

} // namespace vn
