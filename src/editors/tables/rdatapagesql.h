#pragma once

// The logic of the data page that needs no widget: the condition rows kept
// across loads, the quoting of typed values on load, the chosen columns
// pruned to the object's columns, and the one-line SELECT with its bind
// values built from the chosen columns, the conditions, the free condition
// and the sort cells.
//
// Condition values never become statement text: each is bound. A cell that
// holds a whole string literal binds the literal's content (so the quoting
// on load changes what the cell shows, not what is compared); a cell that
// holds one bind variable (":X") stays that bind variable, for the
// bind-variable grid to fill.

#include "sqltools/rdata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace vn
{

// What one editor's data page does differently from the others'.
struct TDataPageKind {
    TDataHostKind HostKind = TDataHostKind::Other;
    // ", ROWID" after the chosen columns.
    bool RowId = false;
    // TIMESTAMP columns (and CLOB and NCLOB with the CLOB_TO_CHAR setting)
    // shown through TO_CHAR.
    bool TextColumns = false;
    // Values of character and date columns quoted on load (with the
    // WhereAutoQuote setting).
    bool AutoQuote = false;
    // The type the editor shows for virtual columns counts as character.
    bool VirtualIsChar = false;
    // The condition rows come from the container table's dictionary
    // columns, not from the editor's column grid.
    bool ColumnsFromDictionary = false;
    // Row 1, column 1 of the condition grid current after every showing.
    bool ResetCurrentCell = false;

    static TDataPageKind Table();
    static TDataPageKind View();
    static TDataPageKind MView();
};

// The grid columns of a condition row.
enum TConditionColumn {
    ccName = 0,
    ccEqual = 1,
    ccNotEqual = 2,
    ccLower = 3,
    ccUpper = 4,
    ccLike = 5,
    ccSort = 6,
    ccCount = 7
};

// One row of the condition grid: the object's column, its type and the
// cells of grid columns 1 to 6 (index 0 is column 1).
struct TConditionRow {
    QString Column;
    QString Type;
    std::array<QString, 6> Cells;

    QString Cell(int gridColumn) const { return Cells[gridColumn - 1]; }
    void SetCell(int gridColumn, const QString &text) { Cells[gridColumn - 1] = text; }
};

// The rows for the object's columns: the cells typed before for a column
// that still exists kept (matched by name), new columns empty, then with
// `autoQuote` the values of character and date columns quoted as the kind
// says.
QList<TConditionRow> RebuildConditionRows(const TDataPageKind &kind,
                                          const QList<TConditionRow> &previous,
                                          const QStringList &columns, const QStringList &types,
                                          bool autoQuote);

// A typed value as the quoting on load leaves it for a column of the type
// in that grid column.
QString AutoQuotedValue(const TDataPageKind &kind, const QString &type, int gridColumn,
                        const QString &value);

// The chosen columns that are still columns of the object (compared without
// regard to case); all columns when none remains.
QStringList PrunedChosenColumns(const QStringList &chosen, const QStringList &columns);

// A record limit the page accepts: empty (no limit) or a whole number above
// zero.
bool RecordLimitAccepted(const QString &text);

// The remembered free conditions after one more use of `text`: an equal
// entry (without regard to case) removed, the text first.
QStringList RememberedConditions(const QStringList &items, const QString &text);

// The value a condition cell binds: a whole string literal gives its
// content, anything else the cell as typed.
QString BoundConditionValue(const QString &cell);
// Whether a cell names one bind variable of the user's (":X").
bool IsBindVariableCell(const QString &cell);

struct TDataQuery {
    QString SQL;
    // The condition values, each under its own name (without the colon),
    // in the order they occur in the text.
    QStringList BindNames;
    QStringList BindValues;
    // The TIMESTAMP columns shown through TO_CHAR, by name, true for WITH
    // TIME ZONE (the session writes those by its zoned format).
    QHash<QString, bool> TimeStampTexts;
};

struct TDataQueryInput {
    QString Owner;
    QString Name;
    QStringList ChosenColumns;
    // Column name -> type, for the TO_CHAR columns; upper-case keys.
    QHash<QString, QString> Types;
    bool ClobToChar = false;
    QString FreeCondition;
};

// The SELECT of the data page. The sort cells of `rows` are rewritten to
// the positions they took in the ORDER BY (" DESC" after a descending one);
// sort cells without digits or DESC are emptied.
TDataQuery BuildDataQuery(const TDataPageKind &kind, const TDataQueryInput &input,
                          QList<TConditionRow> &rows);

} // namespace vn
