#pragma once

// The table unload of the loader window: for one table "OWNER.TABLE" a
// control file for the loader and a comma-separated data file that the
// control file reads back into the same columns.

#include "access/dbtypes.h"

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
};

// The column query of the release: from 11.1 ALL_TAB_COLS, which also
// tells virtual columns (hidden ones too), before it ALL_TAB_COLUMNS.
QString UnloadColumnSQL(qint32 serverVersion);
// "OWNER.TABLE" at its first full stop.
QPair<QString, QString> SplitUnloadEntry(const QString &entry);

// The mask of DATE fields: the date format, a blank and the time format in
// Oracle's form, in double quotes.
QString UnloadDateMask(const QString &dateFormat, const QString &oracleTimeFormat);

// The control file's lines. Owner and table are named in double quotes, as
// the row query names them, so that a mixed-case name loads into itself.
QStringList UnloadControlLines(const QString &entry, const QList<TUnloadColumn> &columns,
                               const QString &dateMask);

// How the data file writes a field of the access layer's type: numbers and
// dates bare; everything else in double quotes, binary data as hexadecimal
// digits; BLOBs cannot be written as text at all.
enum class TUnloadField { Number, Date, Text, Binary, Refused };
TUnloadField UnloadFieldKind(db::TFieldType type);

// A field's text with its enclosure, without the comma that follows it:
// empty for NULL; a text quoted with inner double quotes doubled, an empty
// text as a quoted blank.
QString UnloadFieldText(TUnloadField kind, bool isNull, const QString &text);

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
    QString DateFormat = QStringLiteral("yyyy/MM/dd"); // the program's display forms
    QString TimeFormat = QStringLiteral("HH:mm:ss");
    QString OracleTimeFormat = QStringLiteral("hh24:mi:ss");
};

// Writes the files of one table over any of the same names. `rowDone` is
// called after every row written with the count so far; false from it stops
// the data file there (and this returns false). Errors of the server and of
// the files propagate; a table with a BLOB column is refused before any of
// its files is written.
bool UnloadTable(TfrmObject *connection, const QString &entry, const TUnloadTarget &target,
                 const std::function<bool(qint64)> &rowDone = {});

} // namespace vn
