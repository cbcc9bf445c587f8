#pragma once

// The rules of a connection window's session that need no server: version
// numbers, version-dependent choices, trace-file names, script cutting, the
// data-type list and the captions.

#include <QString>
#include <QStringList>

namespace vn
{

// The version numbers of a server product version text such as "9.2.0.1.0".
struct TvnServerVersion
{
    qint32 Version = 0;     // 90200
    qint32 VersionFull = 0; // 9020001
};

// Five dot-separated decimal parts are needed; anything else gives 999999 and
// 99999999.
TvnServerVersion ParseServerVersion(const QString &text);

// A threshold of seven or more digits is compared with the four-part number,
// a shorter one with the three-part number.
QString SelectByVersion(qint32 threshold, qint32 version, qint32 versionFull,
                        const QString &reached, const QString &below);

// "ALTER SESSION SET NLS_DATE_FORMAT = '...'" for the setting
// DefaultDateFormat (1 date and time, 2 date alone); empty for 0 or another
// value.
QString SessionDateFormatSQL(int defaultDateFormat, const QString &dateFormat,
                             const QString &timeFormat);

// The two "ALTER SESSION SET NLS_TIMESTAMP_FORMAT / NLS_TIMESTAMP_TZ_FORMAT"
// statements that make the session write timestamps in the options' date
// and time format, its four-digit year signed (SYYYY), extended by the
// fraction after the seconds and, for the zoned types, by the zone.
QStringList SessionTimestampFormatSQL(const QString &dateFormat, const QString &timeFormat);

// The trace folder of a server in the "server=folder" lines of the TRACE
// setting; empty when none names it (server names compare without regard to
// case).
QString TraceFolderFor(const QStringList &pathLines, const QString &server);
// Makes `folder` the one folder of the server in such lines (any other line
// of that server goes); an empty folder leaves the server without one.
void SetFolderFor(QStringList &pathLines, const QString &server, const QString &folder);
// A folder as typed or stored, without its trailing separator (either kind).
QString WithoutTrailingSeparator(QString folder);

// A server process's trace file: from 9.0 dbName + "_ora_" + spid; below
// 8.1 "ora" + the spid read as hexadecimal, low 16 bits, five digits; in
// between "ora" + the spid read as decimal, five digits. Without a process
// row (spid null) the name part is empty.
QString TraceFileName(const QString &folder, const QString &dbName, const QString *spid,
                      qint32 serverVersion);

// Cuts script lines into statements at lines that are "/" once blanks, tabs,
// CR and LF are trimmed from both ends and that stand in code: a "/" line
// inside a literal, a quoted name or a block comment belongs to its
// statement. The lines of a statement are joined with LF; statements that
// are blank are left out; text after the last "/" line is one more
// statement.
QStringList SplitScriptAtSlashLines(const QStringList &lines);

// The data types offered for a column of an object of the kind (45 table,
// 55 type, others) on a server of the version; userTypes ("OWNER.NAME")
// close the list of a table or type from 8.0.
QStringList DataTypeList(qint32 serverVersion, int kind, const QStringList &userTypes);
// Whether DataTypeList reads the user's types for this kind and version.
bool DataTypeListReadsTypes(qint32 serverVersion, int kind);

// The task-bar caption of a connection: user + "@" + server, cut to its
// first 10 characters and "…" when longer than 12.
QString ConnectionTaskCaption(const QString &user, const QString &server);

// The key of a connection in the connection box: user + " @ " + server.
QString ConnectionKey(const QString &user, const QString &server);

} // namespace vn
