#pragma once

#include "controls/vnedset.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>

#include <functional>
#include <stdexcept>

class QListWidget;

// The editable grid of the object editors: per column an edit style (plain,
// ellipsis button, pick list, drop-down list, check box, read-only check
// box), a snapshot of every row so that an editor can ask what the user
// changed, and three keyboard modes.
namespace vn
{

enum TvnGridEditStyle {
    geSimple = 0,
    geEllipsis = 1,
    gePickList = 2,
    geDropList = 3,
    geCheckBox = 4,
    geViewCheckBox = 5,
};

enum TvnGridEditorMode {
    geAccess = 0, // the editor stays shown; Enter moves to the next column
    geExcel = 1,  // Enter in a plain column ends the edit and moves down
    geNormal = 2, // Enter does nothing
};

// A row or column index outside the grid.
class EGridError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

class TvnStringGrid;

// The in-place editor: an edit box, with an ellipsis or drop-down button by
// the column's style, that completes pick-list entries while the user types.
class TvnInplaceEditor : public QLineEdit
{
    Q_OBJECT
public:
    TvnInplaceEditor(TvnStringGrid *grid, int col, int row, QWidget *parent);

    int Col() const { return m_col; }
    int Row() const { return m_row; }
    TvnGridEditStyle EditStyle() const { return m_style; }
    int DropDownRows() const { return 20; }
    // The pick list as last filled.
    QStringList PickList() const { return m_pickList; }
    QListWidget *ListBox() const { return m_list; }
    bool ListVisible() const;
    // Fills and opens the pick list; closes it, with the entry chosen or
    // without.
    void DropDown();
    void CloseUp(bool accept);
    // The ellipsis button.
    void EditButtonClick();
    // Takes the cell's text when it is new to the editor (on opening, or
    // when the cell was changed from outside), all selected; true when it
    // did.
    bool Refresh(const QString &cell);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isPickList() const { return m_style == gePickList || m_style == geDropList; }
    void fillPickList();
    // Writes the text to the cell (when it differs) and hands the key to
    // the grid.
    void toGrid(QKeyEvent *event);

    TvnStringGrid *m_grid;
    int m_col;
    int m_row;
    TvnGridEditStyle m_style;
    QStringList m_pickList;
    QListWidget *m_list = nullptr;
    bool m_loaded = false;
};

// Cells are addressed (column, row) from 0 as the user sees them: the fixed
// rows (at most one: the titles) and fixed columns (at most one) included.
class TvnStringGrid : public QTableWidget, public TvnEditorSettingsClient
{
    Q_OBJECT
public:
    using GetPickListItems = std::function<void(int col, int row, QStringList &items)>;

    explicit TvnStringGrid(QWidget *parent = nullptr);

    int ColCount() const { return m_fixedCols + columnCount(); }
    int RowCount() const { return m_fixedRows + rowCount(); }
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    int FixedRows() const { return m_fixedRows; }
    // 0 or 1 each.
    void SetFixedCols(int count);
    void SetFixedRows(int count);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);
    QVariant Objects(int col, int row) const;
    void SetObjects(int col, int row, const QVariant &object);
    QStringList Rows(int row) const;
    void SetRows(int row, const QStringList &texts);

    int Col() const;
    int Row() const;
    void SetCurrentCell(int col, int row);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    void SetDefaultRowHeight(int height);

    // The open in-place editor; none while no cell is edited.
    TvnInplaceEditor *InplaceEditor() const;
    bool EditorMode() const { return InplaceEditor() != nullptr; }
    void SetEditorMode(bool on);

    bool FlatCheckBox() const { return m_flatCheckBox; }
    void SetFlatCheckBox(bool on);
    TvnGridEditorMode GridMode() const { return m_gridMode; }
    // geAccess keeps the editor shown; the others do not.
    void SetGridMode(TvnGridEditorMode mode);

    TvnGridEditStyle ColumnStyle(int col) const;
    // Ignored for a column beyond the grid.
    void SetColumnStyle(int col, TvnGridEditStyle style);
    // A check-box column (geCheckBox or geViewCheckBox) whose cell is "1".
    bool IsChecked(int col, int row) const;
    // In a check-box column: "1" or empty, through SetEditText.
    void SetChecked(int col, int row, bool checked);

    // Empties every non-fixed cell, makes the first non-fixed cell current
    // and leaves one non-fixed row.
    void ClearCells();
    // The current row follows its content in each of these.
    void MoveRow(int from, int to);
    void InsertRow(int index);
    void DeleteRow(int row);
    void InsertColumn(int index);

    QStringList GetHeader() const { return Rows(0); }
    void SetHeader(const QStringList &texts) { SetRows(0, texts); }

    // Snapshot of every row and what changed since.
    void SaveOriginal();
    QString GetOriginal(int col, int row) const;
    bool IsChanged() const;
    bool CellChanged(int col, int row) const;
    bool IsCellEmpty(int col, int row) const;

    // The edit step of every user change of a cell: BeforeSetEditText, the
    // new text, then EditTextSet.
    void SetEditText(int col, int row, const QString &value);

    // The edit command: the current cell's text to the clipboard (the
    // editor copies for itself while a cell is edited).
    void Copy();

    void SetGetPickListItems(GetPickListItems handler) { m_getPickList = std::move(handler); }
    const GetPickListItems &getPickListItems() const { return m_getPickList; }

    void ApplyEditorSettings(const TvnSettings &settings) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Grid coordinates of a model index and back.
    int colOf(const QModelIndex &index) const { return index.column() + m_fixedCols; }
    int rowOf(const QModelIndex &index) const { return index.row() + m_fixedRows; }
    QModelIndex indexOf(int col, int row) const;

    // A key the editor hands over.
    void keyFromEditor(QKeyEvent *event);
    // The delegate's news of the editor's life.
    void editorOpened(TvnInplaceEditor *editor) { m_editor = editor; }
    void editorClosed() { m_editor = nullptr; }

signals:
    void ShowEditor(int col, vn::TvnInplaceEditor *editor, int row);
    void SelectListItems(int col, int index, int row);
    void EditButtonClick();
    void BeforeSetEditText(int col, int row, const QString &value);
    // After a user change reached the cell.
    void EditTextSet(int col, int row, const QString &value);
    // For the owner to raise; the grid never does.
    void DataChanged();
    // The focus arrived at the current cell.
    void SelectCell(int col, int row);
    // After a cell was drawn.
    void DrawCell(QPainter *painter, int col, int row, const QRect &rect, QStyle::State state);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void updateGeometries() override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    friend class TvnInplaceEditor;
    QTableWidgetItem *itemAt(int col, int row, bool create);
    const QTableWidgetItem *itemAt(int col, int row) const;
    void checkCell(int col, int row) const;
    void checkRow(int row) const;
    void toggle(int col, int row);
    void enterKey(Qt::KeyboardModifiers modifiers);
    void moveRowContent(int from, int to);
    void fillHeaderItems();

    int m_fixedRows = 1;
    int m_fixedCols = 1;
    QString m_corner;
    QList<TvnGridEditStyle> m_styles;
    bool m_flatCheckBox = false;
    TvnGridEditorMode m_gridMode = geNormal;
    QList<QStringList> m_snapshot;
    GetPickListItems m_getPickList;
    QPointer<TvnInplaceEditor> m_editor;
};

} // namespace vn
