#pragma once

// Workbooks of spreadsheet cells, read from and written to .xlsx packages by
// this layer itself. A workbook opened from a template keeps every part it
// does not change as it was (styles, themes, drawings, other sheets), and a
// changed sheet keeps its formatting, merged cells and column widths: only
// the cells, widths and merges the program touched are written anew. A new
// workbook starts from a blank package built in.
//
// Rows and columns count from 1 as the user sees them.

#include <QDate>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vn::platform {

// Any failure of the layer: a file that is not a workbook, a damaged
// package, a name or size the format does not allow, a failed save. The
// message says which file or name and what is wrong.
class WorkbookError : public std::runtime_error
{
public:
    explicit WorkbookError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The format's limits.
inline constexpr int MaxRows = 1048576;
inline constexpr int MaxColumns = 16384;
inline constexpr int MaxCellText = 32767;
inline constexpr int MaxSheetName = 31;

// The bounds on a part the layer reads from a file: at most MaxPartSize
// bytes unpacked, and, past its first PartRatioGrace bytes, at most
// MaxPartRatio times its stored size. A package asking more is refused
// before its memory is spent.
inline constexpr qint64 MaxPartSize = qint64(512) << 20;
inline constexpr int MaxPartRatio = 250;
inline constexpr qint64 PartRatioGrace = qint64(1) << 20;

// The extension of the workbooks the program writes. A stored ".XLS" from an
// older setting reads as ".XLSX": the older format is never written.
QString ExcelExt(const QString &stored = {});

// Column letters ("A", "AB") of a column from 1, and back (0 when not a
// column); a cell's A1 reference and back (false when not one).
QString ColumnName(int column);
int ColumnNumber(const QString &letters);
QString CellReference(int row, int column);
bool ParseCellReference(const QString &ref, int &row, int &column);

// Checks a sheet name: 1 to 31 characters, none of : \ / ? * [ ], not
// starting or ending with an apostrophe, not "History". Throws
// WorkbookError naming the name.
void CheckSheetName(const QString &name);

// Opens a saved file in the desktop's program for its type; false when the
// desktop has none.
bool OpenInSpreadsheetProgram(const QString &file);

class Workbook;
class Worksheet;

// A block of cells of one sheet.
class CellRange
{
public:
    CellRange(Worksheet *sheet, int row, int column, int lastRow, int lastColumn);

    Worksheet *Sheet() const { return m_sheet; }
    int Row() const { return m_row; }
    int Column() const { return m_column; }
    int LastRow() const { return m_lastRow; }
    int LastColumn() const { return m_lastColumn; }
    int RowCount() const { return m_lastRow - m_row + 1; }
    int ColumnCount() const { return m_lastColumn - m_column + 1; }
    QString Address() const;

    // The top-left cell's value.
    QVariant Value() const;
    // One value into every cell of the block.
    void SetValue(const QVariant &value);
    // A two-dimensional array from the top-left cell; only the part that
    // falls inside the block is written.
    void SetValues(const QList<QVariantList> &rows);
    // Values, cell formats and the merged areas inside the block to the
    // block of the same size at `destination`'s top-left cell (on any sheet
    // of the same workbook). A block from the first column to a block from
    // the first column takes its rows' heights and row formats along.
    void Copy(const CellRange &destination) const;
    // Tab-separated lines (CR LF or LF) from the top-left cell: a field
    // that starts with a double quote runs to the closing quote, doubled
    // quotes inside standing for one; plain decimal numbers of at most 15
    // significant digits (which a cell holds exactly) become numbers,
    // everything else stays text.
    void PasteText(const QString &text);
    // Makes the block the sheet's selection, its top-left cell active.
    void Select();
    void Activate();

private:
    Worksheet *m_sheet;
    int m_row, m_column, m_lastRow, m_lastColumn;
};

class Worksheet
{
public:
    ~Worksheet();
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    Workbook *Parent() const { return m_book; }
    // 1 for the first sheet.
    int Index() const;
    QString Name() const;
    // Checked by CheckSheetName and unique among the sheets without regard
    // to case.
    void SetName(const QString &name);
    bool Visible() const;

    void Activate();
    // A copy placed before this sheet; the copy becomes the active sheet.
    Worksheet *Copy();
    // The last sheet cannot go.
    void Delete();

    QVariant Value(int row, int column) const;
    // Text, numbers, Booleans, dates and date-times; a null value empties
    // the cell. A cell keeps its format; a date goes into a date format when
    // the cell has none.
    void SetValue(int row, int column, const QVariant &value);
    CellRange Cells(int row, int column);
    CellRange Range(int row, int column, int lastRow, int lastColumn);
    // "B2" or "B2:D9".
    CellRange Range(const QString &address);
    // Width in characters of the default font; the sheet's default when
    // the column has none of its own.
    double ColumnWidth(int column) const;
    void SetColumnWidth(int column, double width);
    // The merged areas, as ranges.
    QList<CellRange> MergedCells();
    // The last row and column holding a cell (0 when none).
    int LastRow() const;
    int LastColumn() const;
    // The selection's address ("A1" by default) and active cell.
    QString Selection() const;
    QString ActiveCell() const;

private:
    friend class Workbook;
    friend class CellRange;
    struct Data;
    Worksheet(Workbook *book, std::unique_ptr<Data> data);
    Data &data() const;

    Workbook *m_book;
    std::unique_ptr<Data> m_data;
};

class Workbook
{
public:
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // A workbook of `sheets` empty sheets named "Sheet1", "Sheet2" ...
    static std::unique_ptr<Workbook> New(int sheets = 1);
    // A workbook read from an .xlsx file. An .xls file, a damaged package
    // or one that is not a workbook is refused with its name. Only the
    // parts the layer uses are unpacked, within the bounds above.
    static std::unique_ptr<Workbook> Open(const QString &file);

    // The file it was opened from or last saved as.
    QString FileName() const;
    int Count() const;
    // From 1; nullptr outside.
    Worksheet *Sheet(int index) const;
    // Without regard to case; nullptr when there is none.
    Worksheet *FindSheet(const QString &name) const;
    // As FindSheet, but a missing sheet raises WorkbookError.
    Worksheet *Sheets(const QString &name) const;
    Worksheet *ActiveSheet() const;
    // A new empty sheet before the active one, named "SheetN" with the
    // lowest free N; it becomes the active sheet.
    Worksheet *Add();

    // Writes the package to a file next to `file` and puts it in place only
    // when complete, so a failed save leaves any earlier file as it was.
    void SaveAs(const QString &file);

private:
    friend class Worksheet;
    friend class CellRange;
    struct Data;
    Workbook();
    Data &data() const;
    // Reads the parts after they are in place; `file` names the source in
    // messages.
    void load(const QString &file);
    QByteArray workbookXml() const;
    std::unique_ptr<Data> m_data;
};

} // namespace vn::platform
