#pragma once

// Definition sheets: the definition of one table or view written into a
// worksheet as an Excel definition document lays it out. Header items go
// into their cells; the body repeats one record per column (and, for a
// table, per constraint and index) in blocks of the template's records,
// each further block a copy of the first with its formats. Nothing here
// needs a window: the editors hand over what they show.

#include "datautil/vndefdoc.h"
#include "editors/tables/vntableddl.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace vn
{

namespace platform
{
class Worksheet;
}

struct TvnDocConstraint
{
    // The tree's kind image: constraint, index or invisible index.
    int Kind = 0;
    QString Name;
    QString Definition;
};

// What an editor shows of its object.
struct TvnDocSource
{
    // A view's records are all its grid rows, and it has no second body.
    bool View = false;
    // Header values by item row; items without a value are left alone.
    QHash<int, QVariant> Header;
    // A table's named columns, a view's grid rows.
    QList<TTableColumn> Columns;
    // Primary-key column names in key order.
    QStringList PrimaryKey;
    QList<TvnDocConstraint> Constraints;
};

// The layout one document gives a sheet.
struct TvnDocGeometry
{
    int BodyTop = 1;
    int BodyCount = 1;
    // The largest ROW of the body items, at least 1.
    int RecordHeight = 1;
    // The largest COL of all items, at least 1.
    int Width = 1;
};
TvnDocGeometry DocGeometry(const TvnDefDocument &doc);

// A definition document as the sheet output uses it: read as
// ReadDefinitionFile does, and refused as not understood (Malformed) when
// its "XLSDEF" lacks BODYTOP or BODYCOUNT or gives either below 1.
TvnDefDocument ReadSheetDefinition(const QString &file);

// The body records: one per column when the document has body items (a
// view's records are its rows whatever the items), then for a table with
// second-body items one blank record and each constraint, with a further
// blank record wherever the kind changes. `value(record, item)` gives a
// cell. No body item of any kind: no records.
struct TvnDocRecords
{
    int Columns = 0;
    int Total = 0;
};
TvnDocRecords DocRecords(const TvnDefDocument &doc, const TvnDocSource &source);

// Fills the sheet: copies the template block for every further block,
// writes the header cells and the body area in one array (cells of the body
// area without an item are emptied, formats stay), and selects A1.
void FillDocSheet(const TvnDefDocument &doc, const TvnDocSource &source, platform::Worksheet &sheet);

// Writes one workbook for the definition `definition` of `folder` (the
// definition folder in the program): the template it names (a bare name
// lies in that folder; the same name with
// the target's extension is preferred), else a new one-sheet workbook,
// filled by `source` (made once the document is read), saved as `target`
// after any earlier file of that name is removed. Throws EDocumentError
// for a document that cannot be used, before anything is written.
void WriteDocFile(const QString &folder, const QString &definition, const QString &target,
                  const std::function<TvnDocSource(const TvnDefDocument &)> &source);

// The text of a dependency tree as one cell: one line per entry, preceded
// by one full-width blank per level, joined by line feeds. `entries` are
// (level, text) in tree order.
QString DependencyText(const QList<std::pair<int, QString>> &entries);

} // namespace vn
