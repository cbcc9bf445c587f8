#pragma once

// The rows of a table as a script: the query that reads them in a form that
// goes back into SQL unchanged by the program's locale and display formats,
// and the INSERT statements made of each row. No window and no server here.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

// How a column's value is read and written back.
enum class TScriptValueKind {
    Text,
    Number,
    Date,
    Timestamp,
    // Read as the instant in UTC and the zone, written back as that instant
    // in that zone: the value loads back with its zone.
    TimestampTz,
    // Kept in the database's zone: read and written as the instant in UTC.
    TimestampLtz,
    IntervalYM,
    IntervalDS,
    BinaryFloat,
    BinaryDouble,
    Raw,
    Clob,
    Blob,
    // LONG, LONG RAW, BFILE, object and other columns no literal can carry.
    Unscriptable,
};

struct TScriptColumn
{
    QString Name;
    TScriptValueKind Kind = TScriptValueKind::Text;
};

// The kind of a dictionary data type ("VARCHAR2", "TIMESTAMP(6)", "CLOB" ...).
TScriptValueKind ScriptValueKind(const QString &dataType);

// The masks dates are read and written with: the date format as it stands
// and the date with the time format in Oracle's form (the script options
// "DateFormat" and "TimeFormat").
struct TScriptDateMasks
{
    QString Date = QStringLiteral("yyyy/MM/dd");
    QString DateTime = QStringLiteral("yyyy/MM/dd hh24:mi:ss");
};

// The mask with its year ("yyyy", any case) signed ("syyyy"): a year before
// Christ is written and read with its minus sign. A mask whose year is
// signed already, or that has none, is returned as it is.
QString SignedYearMask(const QString &mask);

// A text as a SQL literal that no line break splits: the pieces between its
// line breaks quoted and each CR and LF written as CHR(13) and CHR(10),
// joined by "||". A script runner ends a statement at a blank line or a
// line of "/" or "." and drops a CR before a line end; the text comes back
// byte for byte.
QString ScriptTextLiteral(const QString &text);

// The query of the rows, one select item per column in column order: dates
// as text by the masks (the date mask alone at midnight) with a signed
// year, timestamps with their fraction, zoned ones as the UTC instant and
// the zone, intervals and binary floating-point numbers as their exact
// text, RAW and short BLOB values in hex (a longer BLOB as "-"), short CLOB
// values as "V" and the text (a longer one as "L"), numbers as text.
QString ScriptSelect(const QString &quotedTable, const QList<TScriptColumn> &columns,
                     const TScriptDateMasks &masks);

// A BLOB longer than this many bytes, a CLOB longer than this many
// characters cannot be written as a literal: a literal, and the text the
// query joins to "V", hold 4000 bytes, which 1000 characters of any script
// stay below.
constexpr int ScriptBlobLimit = 2000;
constexpr int ScriptClobLimit = 1000;

// Whether masks lose nothing of a DATE: a four-digit year and, with the
// time, hours of the day, minutes and seconds.
bool ScriptMasksKeepDates(const TScriptDateMasks &masks);

// A LOB value longer than a literal, read whole: the text of a CLOB or the
// bytes of a BLOB of column `Column` (0 based).
struct TScriptLob
{
    int Column = 0;
    QString Text;
    QByteArray Bytes;
};
// Pieces a long LOB is written in: characters of a CLOB, bytes of a BLOB.
constexpr int ScriptClobPiece = 1000;
constexpr int ScriptBlobPiece = 1000;

// The statement of one row: "INSERT INTO " + target + " VALUES(" (with a
// column list when a column is left out), the values separated by ",", a
// new line started after a value that takes the line past 70 characters,
// ")" and a line "/". Texts are written by ScriptTextLiteral, dates and
// timestamps with signed years. A row with long LOBs (`lobs`) becomes a block that
// inserts it with empty LOBs, takes their locators back and appends the
// values in pieces. A value no statement can carry (a LONG, a BFILE) is
// written as null and named on a comment line before the statement.
QStringList ScriptInsertLines(const QString &target, const QList<TScriptColumn> &columns,
                              const QList<std::optional<QString>> &values, const TScriptDateMasks &masks,
                              const QList<TScriptLob> &lobs = {});

// Where the rows go for InsertMode 1 (a file per table) and 2 (one shared
// file): the path below the output folder, with "/" between folders.
QString ScriptDataFile(int insertMode, bool subDir, bool userFirst, const QString &path, const QString &owner,
                       const QString &table);

} // namespace vn
