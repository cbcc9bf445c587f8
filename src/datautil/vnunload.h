#pragma once

// The table unload of the loader window: for one table "OWNER.TABLE" a
// control file for the loader and a comma-separated data file that the
// control file reads back into the same columns, value for value. Dates
// and times are written by masks of their own that keep the whole value
// (four-digit years, fractions, zones), whatever the display formats; the
// records end in a terminator no written text can hold, so that texts with
// line breaks load back too.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace vn
{

class TfrmObject;

struct TUnloadColumn
{
    QString Name;
    QString DataType;
    // A virtual column: the loader reads its field and puts it nowhere.
    bool Virtual = false;
    // DATA_LENGTH: bytes in the database.
    qint64 DataLength = 0;
};

// The column query of the release: from 11.1 ALL_TAB_COLS, which also
// tells virtual columns (hidden ones left out, as "SELECT *" leaves them),
// before it ALL_TAB_COLUMNS.
QString UnloadColumnSQL(qint32 serverVersion);
// "OWNER.TABLE" at its first full stop.
QPair<QString, QString> SplitUnloadEntry(const QString &entry);

// How a column travels, by its data type: numbers bare; each kind of date
// and time and interval by its mask; texts quoted; binary data as quoted
// hexadecimal digits; CLOBs and NCLOBs read whole through their locators;
// BLOBs and BFILEs cannot be written as text at all.
enum class TUnloadKind {
    Number,
    Date,
    Timestamp,
    Zoned,
    YearMonth,
    DaySecond,
    Text,
    Lob,
    Binary,
    Refused
};
TUnloadKind UnloadKindOf(const QString &dataType);

// The masks (Oracle's) of the data file.
extern const char *const UnloadDateMask;      // DATE
extern const char *const UnloadTimestampMask; // TIMESTAMP
extern const char *const UnloadZonedMask;     // TIMESTAMP WITH (LOCAL) TIME ZONE

// The record terminator of the data file: a bar, a double quote and CR LF.
// A lone double quote after a bar cannot stand in a written record (a quote
// of a text is doubled, a text's own quotes are next to commas), so no text,
// line breaks and all, ends a record early.
//
// A CLOB or NCLOB travels whole in the data file. The loader makes an empty
// LOB of a field of no length and a NULL one only through NULLIF, so each
// LOB column is preceded by a filler field that holds "N" when the value is
// NULL and nothing otherwise, and the column is NULLIF that field = 'N'.
extern const char *const UnloadRecordEnd;

// The row query: every column by name, in column order, the dates, times
// and intervals through their masks; a virtual column as NULL (it is a
// filler, computed again on load).
QString UnloadRowQuery(const QString &entry, const QList<TUnloadColumn> &columns);

// The longest field in bytes that a column's field may hold in the data
// file, from its definition; -1 for a column whose longest field only its
// data tells (LOBs, LONG and types of no fixed size).
qint64 UnloadFieldBound(const TUnloadColumn &column);

// The name the files of a table entry are made from: the entry with each
// character a file name cannot hold on Linux or Windows ("/", "\\", ":",
// "*", "?", the double quote, "<", ">", "|", control characters) and the
// percent sign written as "%" and two hexadecimal digits, so that no two
// entries share a name.
QString UnloadFileStem(const QString &entry);

// The control file's lines. `fieldBytes` is each column's longest field
// (UnloadFieldBound, or what the data held); a field that may be longer
// than the loader's default of 255 bytes is given its length. Owner and
// table are named in double quotes, as the row query names them, so that a
// mixed-case name loads into itself.
QStringList UnloadControlLines(const QString &entry, const QList<TUnloadColumn> &columns,
                               const QList<qint64> &fieldBytes);

// A field's text with its enclosure, without the comma that follows it:
// empty for NULL; a text quoted with inner double quotes doubled, an empty
// text as a quoted blank; an empty LOB as two double quotes (the loader
// makes an empty LOB of a field of no length).
QString UnloadFieldText(TUnloadKind kind, bool isNull, const QString &text);

// A table the unload cannot write (a BLOB column); what() is the message.
struct EUnloadRefused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct TUnloadTarget
{
    QString Folder; // ends in a separator
    bool ControlFile = true;
    bool DataFile = true;
};

// Writes the files of one table over any of the same names, whole or not
// at all: an old control file goes first, the data file is written under a
// temporary name and takes its own when it is complete, and only then is
// the control file written (its field lengths follow the data), also under
// a temporary name. So a run that is stopped, fails or is killed leaves no
// control file beside a cut data file. A control file alone still reads
// the rows when only they tell a length. `rowDone` is called after every
// row read with the count so far; false from it stops the rows there: this
// returns false and writes neither file. Errors of the server propagate;
// a file that cannot be written is reported with the table and the file;
// a table with a BLOB column is refused before any of its files is touched.
bool UnloadTable(TfrmObject *connection, const QString &entry, const TUnloadTarget &target,
                 const std::function<bool(qint64)> &rowDone = {});

} // namespace vn
