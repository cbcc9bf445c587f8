#pragma once

// The SQL builder's canvas: table boxes that the mouse moves and sizes, join
// lines drawn between their columns, and the design grid and SQL editor it
// keeps in step with its model (vnsqlbldmodel.h).

#include "controls/vngrid.h"
#include "sqltext/vnmemo.h"
#include "sqltools/vnsqlbldmodel.h"

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace vn
{

class TvnSQLDesigner;

// The column list of a table box; bold for key columns.
class TListBoxEx : public QListWidget
{
    Q_OBJECT
public:
    explicit TListBoxEx(QWidget *parent);
};

// One table box on the canvas.
class TvnSQLBuildTable : public QFrame
{
    Q_OBJECT
public:
    TvnSQLBuildTable(TvnSQLDesigner *designer, TvnSQLBuildBox *box, QWidget *parent);

    TvnSQLBuildBox *Box() const { return m_box; }
    QLabel *Title() const { return m_title; }
    QLineEdit *AliasEdit() const { return m_alias; }
    TListBoxEx *ColumnList() const { return m_list; }
    void SetSelected(bool on);
    // The item's vertical middle in canvas coordinates, clamped to the
    // visible part of the list; -1 when the column is not listed.
    int ColumnY(const QString &column) const;
    void Reload(); // title, alias and columns from the box

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aliasEdited();

    TvnSQLDesigner *m_designer;
    TvnSQLBuildBox *m_box;
    QLabel *m_title = nullptr;
    QLineEdit *m_alias = nullptr;
    TListBoxEx *m_list = nullptr;
    QString m_lastAlias;
    // Moving by the title, or sizing by the frame's lower right corner.
    enum class Drag { None, Move, Size } m_drag = Drag::None;
    QPoint m_lastGlobal;
};

// The surface the join lines are drawn on, under the boxes.
class TvnGraphicControl : public QWidget
{
    Q_OBJECT
public:
    explicit TvnGraphicControl(TvnSQLDesigner *designer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TvnSQLDesigner *m_designer;
};

class TvnSQLDesigner : public QScrollArea
{
    Q_OBJECT
public:
    explicit TvnSQLDesigner(QWidget *parent = nullptr);
    ~TvnSQLDesigner() override;

    TvnSQLBuildModel &Model() { return m_model; }
    void SetDatabase(const QString &databaseName, const QString &userName);
    // Any dictionary (tests); not owned.
    void SetDictionary(TvnSQLBuildDictionary *dictionary);
    TvnStringGrid *Grid() const { return m_grid; }
    void SetGrid(TvnStringGrid *grid);
    TvnMemo *SQLText() const { return m_sqlText; }
    void SetSQLText(TvnMemo *memo);

    int SQLType() const { return m_model.SQLType; }
    void SetSQLType(int type);
    QString ViewName() const { return m_model.ViewName; }
    void SetViewName(const QString &name) { m_model.ViewName = name; }
    // While true the builder is rebuilding itself; handlers that would
    // touch the grid or the text do nothing.
    bool SQLDesign = false;
    QString LastSQLText;

    TvnSQLBuildTable *AddTable(const QString &text);
    TvnSQLBuildTable *SelectedTable() const { return m_selected; }
    void SetSelectedTable(TvnSQLBuildTable *table);
    void DeleteTable(TvnSQLBuildTable *table);
    QList<TvnSQLBuildTable *> TableBoxes() const { return m_boxes; }
    TvnSQLBuildTable *BoxOf(const TvnSQLBuildBox *box) const;
    TvnSQLBuildConnect *SelectedConnect() const { return m_selectedConnect; }
    void DeleteConnect(TvnSQLBuildConnect *connect);

    // Writes the model's statement over the editor's text as one step the
    // editor can undo; nothing while the text is not the one the model
    // stands for (typed since, or refused) unless it is blank, since what
    // the user wrote is never replaced by another design.
    void GenerateSQL();
    void ParseSQL();
    // Before the host changes the model (rows, tables): the editor's text is
    // read back, and the answer is whether the model now stands for it. A
    // text the builder cannot show is refused again with its message; the
    // host then leaves the model and the text alone.
    bool ReadyToDesign();
    // Whether the model stands for the editor's text (a blank text counts).
    bool DesignMatchesText() const;
    // A change of the grid's rows made by the host (insert, delete, move):
    // done on the model's rows, then the grid and the text follow.
    void EditRows(const std::function<void(QList<QStringList> &rows)> &edit);
    // After a change made to the model directly: the grid, the lines and
    // the text follow.
    void ModelChanged();

    // Points of a join's line in canvas coordinates.
    QList<QPoint> ConnectPoints(const TvnSQLBuildConnect &connect) const;
    TvnSQLBuildConnect *ConnectAt(const QPoint &canvasPos) const;
    QWidget *Canvas() const;
    void UpdateScrollRange();
    void RepaintLines();

    // A double-click on a join line; the host opens the join dialog.
    std::function<void(TvnSQLBuildConnect *)> OnConnectDblClick;
    // After the text, the boxes or the selection changed.
    std::function<void()> OnChanged;
    // A statement the builder cannot show; tests stand in for the box.
    std::function<void(const QString &)> OnRefused;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TvnSQLBuildTable;
    friend class TvnGraphicControl;
    void rebuildBoxes();
    void readGrid();
    void writeGrid();
    void gridCellChanged(int row, int col);
    void setGridHeaders();
    // Cells that mean nothing for the kind are read-only.
    void applyCellRules();
    void drawCell(QPainter *painter, int col, int row, const QRect &rect);
    void updateEnabled();
    // A column of one box dropped on another box or on the grid.
    void columnPressed(TvnSQLBuildTable *table, QListWidgetItem *item);
    void columnReleased(const QPoint &globalPos);

    TvnSQLBuildModel m_model;
    std::unique_ptr<TvnSQLBuildDictionary> m_ownDictionary;
    QPointer<TvnStringGrid> m_grid;
    QPointer<TvnMemo> m_sqlText;
    TvnGraphicControl *m_canvas = nullptr;
    QList<TvnSQLBuildTable *> m_boxes;
    TvnSQLBuildTable *m_selected = nullptr;
    TvnSQLBuildConnect *m_selectedConnect = nullptr;
    bool m_writingGrid = false;
    // The text in LastSQLText was refused: the model is empty, not its
    // design. The message says why.
    bool m_refused = false;
    QString m_refusal;
    void showRefusal(const QString &message);
    // The editor's text replaced as one undoable step.
    void replaceText(const QString &text);
    // The column a press in a list picked up.
    TvnSQLBuildTable *m_dragTable = nullptr;
    QString m_dragColumn;
};

} // namespace vn
