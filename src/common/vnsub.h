#pragma once

// Quoting for generated SQL, the object-kind codes, file-name helpers and the
// remembered WHERE conditions of a table.

#include "common/vnsubsettings.h"
#include "common/vnsubtext.h"

#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

namespace vn
{

// --- Quoting -----------------------------------------------------------------

// Every identifier of generated SQL (owners, object names, column names)
// passes here. A name stays bare only when it is a plain identifier (A-Z, then
// A-Z, 0-9, "_", "$", "#"), not a reserved word, and UserLowerName is off; a
// name that already is one well-formed quoted identifier is returned as given.
// Everything else is put in double quotes with inner double quotes doubled, so
// no name can change the statement around it.
QString QuoteIdentifier(const QString &name);
// The same with the settings given instead of read.
QString QuoteIdentifier(const QString &name, bool userLowerName,
                        const std::function<bool(const QString &)> &isReserved);

// owner.name, each through QuoteIdentifier.
QString QuoteQualified(const QString &owner, const QString &name);

// The text in single quotes with every single quote inside doubled.
QString QuoteSQLString(const QString &text);
// A date as the program shows it, given back as Oracle reads it: TO_DATE
// of the quoted text with the date format as mask, and with the time
// format in Oracle's form too when the text is longer than the date format.
QString ToDateExpression(const QString &text, const QString &dateFormat, const QString &timeFormat);

// --- Object kinds ------------------------------------------------------------

// The kind code is the kind's image index in the main window's image list.
using TvnObjectKind = int;

namespace ObjectKind
{
inline constexpr TvnObjectKind User = 2;
inline constexpr TvnObjectKind LogonUser = 3;
inline constexpr TvnObjectKind Table = 45;
inline constexpr TvnObjectKind Index = 46;
inline constexpr TvnObjectKind View = 47;
inline constexpr TvnObjectKind JavaSource = 48;
inline constexpr TvnObjectKind JavaClass = 49;
inline constexpr TvnObjectKind JavaResource = 50;
inline constexpr TvnObjectKind Procedure = 51;
inline constexpr TvnObjectKind Function = 52;
inline constexpr TvnObjectKind Package = 53;
inline constexpr TvnObjectKind PackageBody = 54;
inline constexpr TvnObjectKind Type = 55;
inline constexpr TvnObjectKind TypeBody = 56;
inline constexpr TvnObjectKind Trigger = 57;
inline constexpr TvnObjectKind Sequence = 58;
inline constexpr TvnObjectKind Cluster = 59;
inline constexpr TvnObjectKind Synonym = 60;
inline constexpr TvnObjectKind MaterializedView = 61;
inline constexpr TvnObjectKind MaterializedViewLog = 62;
inline constexpr TvnObjectKind RefreshGroup = 63;
inline constexpr TvnObjectKind DatabaseLink = 64;
inline constexpr TvnObjectKind Library = 65;
inline constexpr TvnObjectKind Constraint = 66;
inline constexpr TvnObjectKind Profile = 67;
inline constexpr TvnObjectKind Role = 68;
inline constexpr TvnObjectKind Tablespace = 69;
inline constexpr TvnObjectKind RollbackSegment = 70;
inline constexpr TvnObjectKind Directory = 72;
inline constexpr TvnObjectKind TablePartition = 73;
inline constexpr TvnObjectKind IndexPartition = 74;
inline constexpr TvnObjectKind Job = 97;
inline constexpr TvnObjectKind Unknown = 255;
} // namespace ObjectKind

// Type name (any case, upper-cased by ASCII rules, not trimmed) to kind code;
// 255 when the name is not in the table.
TvnObjectKind ObjectTypeToKind(const QString &typeName);
// Kind code to type name; empty for a code without one (71, 97, ...).
QString KindToObjectType(TvnObjectKind kind);

// --- Files -------------------------------------------------------------------

// The name itself when no such file exists, else the name with "01" ... "99"
// inserted before the extension, the first that does not exist; when all are
// taken, the name with "100" inserted.
QString UniqueFileName(const QString &fileName);
// The absolute form of an existing folder with a trailing "/"; empty when the
// folder does not exist. (There are no short names here: callers pass
// argument lists to programs instead of relying on blank-free paths.)
QString ShortPathWithSlash(const QString &folder);
// Removes "/", "*", "?", "\", ":", "<", ">", the double quote and "|".
QString RemoveInvalidFileNameChars(const QString &text);

// --- Remembered conditions ---------------------------------------------------

// The per-table memory file: tempDir + owner + "." + table + ".ini", cleaned.
QString TableMemoryFileName(const QString &tempDir, const QString &owner, const QString &table);

// Clears the list and, unless the table is empty, adds the non-empty values
// of keys "00" to "19" of section WHERE. Reads the work folder TempDir.
void LoadWhereHistory(const QString &owner, const QString &table, QStringList &items);
// Writes the first 20 lines under "00", "01", ...; later keys keep their
// values. Throws std::runtime_error when the file cannot be written.
void SaveWhereHistory(const QString &owner, const QString &table, const QStringList &items);
// Changes the lines as the file holds them now, under its lock (another copy
// of the program may have remembered lines meanwhile) and writes back the
// first 20 when `change` changed them (ChangeSettingsFile). Answers the lines
// as they now stand; throws as SaveWhereHistory, the file as it was.
QStringList ChangeWhereHistory(const QString &owner, const QString &table,
                               const std::function<void(QStringList &items)> &change);
// The same with the work folder given.
void LoadWhereHistory(const QString &tempDir, const QString &owner, const QString &table,
                      QStringList &items);
void SaveWhereHistory(const QString &tempDir, const QString &owner, const QString &table,
                      const QStringList &items);
QStringList ChangeWhereHistory(const QString &tempDir, const QString &owner, const QString &table,
                               const std::function<void(QStringList &items)> &change);

// Changes a settings file that two copies of the program may share (a
// table's remembered lines and column widths): under the lock the settings
// class's own writers take beside it, `change` sets and removes keys of the
// file as it is now, and the file is written whole through the checked
// writer, readable by its owner only; nothing is written when it is missing
// and gains no key. Throws std::runtime_error: the lock cannot be had, the
// file cannot be read or written (the reason as the system gives it).
void ChangeSettingsFile(const QString &path, const std::function<void(QSettings &file)> &change);

} // namespace vn
