#pragma once

// The dependency matrix: the objects selected in a connection window's list
// against the objects they refer to, the objects that refer to them, or (for
// tables and indexes) their columns. Written to a workbook laid out in pages
// or copied to the clipboard.

#include "main/vnforms.h"

#include <QList>
#include <QStringList>
#include <QTableWidget>

class QAction;
class QMenu;
class QTabBar;
class QToolBar;
class QToolButton;

namespace vn
{

namespace platform
{
class Worksheet;
}

// The matrix's cells: row and column 0 and 1 are the header area (the
// selected objects on one side, the related objects or columns on the
// other), the data from (2, 2) on. Cells are addressed (column, row).
class TvnMatrixCells
{
public:
    TvnMatrixCells() { Clear(); }
    // An empty 2 × 2 header area.
    void Clear();
    int RowCount() const { return int(m_cells.size()); }
    int ColCount() const { return m_cols; }
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    // The kind icon of a header row or column; -1 for none.
    int RowKind(int row) const { return m_rowKinds.value(row, -1); }
    int ColKind(int col) const { return m_colKinds.value(col, -1); }
    void SetRowKind(int row, int kind);
    void SetColKind(int col, int kind);

    // Object pages: the next row for a selected object.
    int AddObjectRow(const QString &owner, const QString &name, int kind);
    // The column of a related object: one of the same owner, name and kind
    // is reused, a new one keeps the columns in order of owner, tab, name.
    int RelatedColumn(const QString &owner, const QString &name, int kind);
    // Column page: the next column for a selected table or index.
    int AddObjectColumn(const QString &owner, const QString &name, int kind);
    // The row of a table column: the same name and type text is reused, a
    // new one keeps the rows in order of name, tab, type text.
    int ColumnRow(const QString &column, const QString &typeText);
    // Raises both counts to at least 3.
    void Finish();

    // The grid as clipboard text: each row's cells joined by the separator,
    // every row ended by CR LF.
    QString Text(QChar separator) const;

private:
    void insertColumn(int col);
    void insertRow(int row);

    QList<QStringList> m_cells; // [row][col]
    int m_cols = 2;
    QList<int> m_rowKinds, m_colKinds;
};

// Lays out the template's page blocks on the sheet for a grid of dataRows ×
// dataCols data cells, pages of rows × cols: the first block of rows (3 to
// rows + 2) repeated downwards, then the first block of columns (3 to
// cols + 2, every row of the pages) repeated to the right.
void LayOutMatrixPages(platform::Worksheet &sheet, int dataRows, int dataCols, int rows, int cols);

// The grid of the matrix: two fixed rows (owner and name, drawn upright
// with the kind icon) and two fixed columns (name with icon, owner) as
// headers that stay in place when the data scroll.
class TvnMatrixGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TvnMatrixGrid(QWidget *parent = nullptr);
    // Shows the cells; the fixed areas only grow.
    void Show(const TvnMatrixCells &cells);
    const TvnMatrixCells &Cells() const { return m_cells; }
    // Sizes of the fixed rows and columns in pixels.
    int FixedRowHeight(int row) const { return m_rowSize[row]; }
    int FixedColWidth(int col) const { return m_colSize[col]; }

private:
    friend class TvnMatrixHeader;
    TvnMatrixCells m_cells;
    int m_rowSize[2] = {18, 18};
    int m_colSize[2] = {18, 18};
};

class TfrmMatrix : public TvnForm
{
    Q_OBJECT
public:
    enum Page { pageReferrers = 0, pageReferences = 1, pageColumns = 2 };

    // Builds the window for the selection of the connection window's object
    // list and loads at once.
    explicit TfrmMatrix(TfrmObject *connection);

    // Rebuilds the grid of the active page from the current selection of the
    // connection window's object list. Errors propagate after the cursor,
    // painting and progress are restored.
    void Reload(QObject *sender = nullptr) override;
    // Writes the grid to a workbook file the user chooses.
    void actExcelExecute();
    // Copies the grid to the clipboard.
    void actCopyExecute();

    QTabBar *tabPages = nullptr;
    TvnMatrixGrid *grdMatrix = nullptr;
    QToolBar *tolMatrix = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actRefresh = nullptr, *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr,
            *actExit = nullptr;
    QMenu *mnuMatrix = nullptr;

    QString WindowKey() const override { return u"MATRIX"_qs; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadObjectPage(TvnMatrixCells &cells, bool references);
    void loadColumnPage(TvnMatrixCells &cells);
    bool m_shown = false;
};

// Makes the matrix window known to the connection windows' actions.
void RegisterMatrixWindow();

} // namespace vn
