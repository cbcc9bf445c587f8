/*
 * Draws a canvas of table boxes and the join lines between their columns, and keeps a design grid
 * and an SQL editor in step with one TvnSQLBuildModel. Mouse and key events on boxes, lists and
 * lines become model changes made through TvnSQLDesigner. A change to the rows reads the grid into
 * the model, edits the model, writes the rows back, and then regenerates the editor's text with
 * GenerateSQL. In the other direction, ParseSQL reads a changed editor text into the model and
 * rebuilds the boxes, recording the text in LastSQLText, or a refusal message when the model
 * cannot hold it. The SQLDesign flag, set by DesignScope during these rebuilds, and m_writingGrid
 * keep the grid's and the editor's signals from feeding back into the model. Box widgets hold raw
 * pointers to the model's tables, so they are deleted and rebuilt whenever the model's tables are
 * replaced.
 */
#include "sqltools/vnsqlbld.h"

#include "common/vnsubtext.h"
#include "controls/vngrid.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlparse.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdlib>

namespace vn
{

using namespace Qt::StringLiterals;

namespace
{

// Restores the designer's flag and the cursor however the work ends.
class DesignScope
{
public:
    // Sets the caller's flag and shows the wait cursor; the destructor undoes both even when an
    // exception leaves the scope, which is why the rebuilds take it as a local.
    explicit DesignScope(bool &flag) : m_flag(flag)
    {
        m_flag = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~DesignScope()
    {
        QApplication::restoreOverrideCursor();
        m_flag = false;
    }
    // Not copyable: a copy would restore the cursor and clear the flag a second time.
    DesignScope(const DesignScope &) = delete;
    DesignScope &operator=(const DesignScope &) = delete;

private:
    // Held by reference so that the destructor clears the caller's own variable, such as
    // TvnSQLDesigner::SQLDesign.
    bool &m_flag;
};

// Approximates the length of (dx, dy) without a square root, as the larger side plus half the
// smaller. For (3, 4) it gives 4 + 1 = 5, which is exact; for (10, 10) it gives 15, against about
// 14.1.
int approxLength(int dx, int dy)
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}

// Height of a box's bottom margin, and half the side of the square in its lower right corner where
// a press starts sizing.
constexpr int kSizeGrip = 8;

} // namespace

// --- TListBoxEx --------------------------------------------------------------

TListBoxEx::TListBoxEx(QWidget *parent) : QListWidget(parent)
{
    // Extended selection lets several columns be picked at once; a double-click, or a drop on the
    // grid, adds every selected column as a row.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
}

// --- TvnSQLBuildTable --------------------------------------------------------

TvnSQLBuildTable::TvnSQLBuildTable(TvnSQLDesigner *designer, TvnSQLBuildBox *box,
                                   QWidget *parent)
    : QFrame(parent), m_designer(designer), m_box(box)
{
    setObjectName(u"SQLBuildTable"_s);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    auto *layout = new QVBoxLayout(this);
    // The bottom margin keeps the strip below the list free, so a press there reaches the frame's
    // own mousePressEvent.
    layout->setContentsMargins(3, 3, 3, kSizeGrip);
    layout->setSpacing(1);
    m_title = new QLabel(this);
    m_title->setAutoFillBackground(true);
    // Presses on the title fall through to the frame, where mousePressEvent starts a move for any
    // press above the title's bottom edge.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setFixedHeight(fontMetrics().height() + 4);
    m_alias = new QLineEdit(this);
    m_alias->setObjectName(u"txtAlias"_s);
    m_list = new TListBoxEx(this);
    m_list->setObjectName(u"lstColumn"_s);
    layout->addWidget(m_title);
    layout->addWidget(m_alias);
    layout->addWidget(m_list, 1);
    // The filter watches focus on the alias edit, focus loss on the list, and presses, releases
    // and double-clicks on the list's viewport, where the list receives its mouse events.
    m_alias->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    connect(m_alias, &QLineEdit::textEdited, this, &TvnSQLBuildTable::aliasEdited);
    // Scrolling the list moves the column rows, so the join lines that end at them are redrawn.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, designer,
            &TvnSQLDesigner::RepaintLines);
    Reload();
    SetSelected(false);
    // Placed at the box's stored bounds; moveEvent and resizeEvent write any later change back
    // into Bounds.
    setGeometry(box->Bounds);
}

void TvnSQLBuildTable::Reload()
{
    // Shown as OWNER.TABLE only when an owner is set.
    m_title->setText(m_box->TableOwner.isEmpty() ? m_box->TableName
                                                 : m_box->TableOwner + u'.' + m_box->TableName);
    m_alias->setText(m_box->Alias);
    m_list->clear();
    // List rows follow Columns one for one and in the same order, which ColumnY relies on when it
    // uses IndexOfColumn as the list row.
    for (const TvnSQLBuildColumn &c : std::as_const(m_box->Columns)) {
        auto *item = new QListWidgetItem(c.Name, m_list);
        if (c.Key) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
    }
}

void TvnSQLBuildTable::SetSelected(bool on)
{
    // Only the title's palette changes; the highlight and button colours come from the box's own
    // palette.
    QPalette p = m_title->palette();
    p.setColor(QPalette::Window, palette().color(on ? QPalette::Highlight : QPalette::Button));
    p.setColor(QPalette::WindowText,
               on ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    m_title->setPalette(p);
}

int TvnSQLBuildTable::ColumnY(const QString &column) const
{
    const int i = m_box->IndexOfColumn(column);
    if (i < 0)
        return -1;
    // visualItemRect is in viewport coordinates and may lie outside the view when the list is
    // scrolled. Clamping to 0..h pins a hidden row's line to the list's edge: with h = 100, a rect
    // from 120 to 135 clamps to 100 and 100, so the line meets the bottom edge.
    QRect r = m_list->visualItemRect(m_list->item(i));
    const int h = m_list->viewport()->height();
    const int top = std::clamp(r.top(), 0, h);
    const int bottom = std::clamp(r.bottom(), 0, h);
    // The viewport's origin is mapped to the canvas, so the result uses the same coordinates as
    // the box's x() and y() in ConnectPoints.
    const QPoint origin = m_list->viewport()->mapTo(parentWidget(), QPoint(0, 0));
    return origin.y() + top + (bottom - top) / 2;
}

void TvnSQLBuildTable::mousePressEvent(QMouseEvent *event)
{
    // Any button selects the box and gives keyboard focus to the designer, so Delete and the arrow
    // keys act on it; only the left button starts a drag.
    m_designer->SetSelectedTable(this);
    m_designer->setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    // Raised so that the dragged box is drawn over its neighbours.
    raise();
    // Global coordinates are kept because moving the box shifts its local frame, which would make
    // local deltas drift.
    m_lastGlobal = event->globalPosition().toPoint();
    // The sizing corner is a 16-pixel square at the lower right; the move area is everything down
    // to the title's bottom edge. Other presses start no drag.
    if (p.x() >= width() - kSizeGrip * 2 && p.y() >= height() - kSizeGrip * 2)
        m_drag = Drag::Size;
    else if (p.y() <= m_title->geometry().bottom())
        m_drag = Drag::Move;
}

void TvnSQLBuildTable::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag == Drag::None)
        return;
    const QPoint g = event->globalPosition().toPoint();
    // Each event applies only the step since the previous one: going from (100, 50) to (104, 47)
    // moves or sizes by (4, -3).
    const QPoint d = g - m_lastGlobal;
    m_lastGlobal = g;
    // Moves stop at the canvas' top-left corner, and sizing stops at 80 by 60 pixels.
    if (m_drag == Drag::Move)
        move(std::max(0, x() + d.x()), std::max(0, y() + d.y()));
    else
        resize(std::max(80, width() + d.x()), std::max(60, height() + d.y()));
}

void TvnSQLBuildTable::mouseReleaseEvent(QMouseEvent *)
{
    // A release of any button ends the drag.
    m_drag = Drag::None;
}

void TvnSQLBuildTable::moveEvent(QMoveEvent *event)
{
    QFrame::moveEvent(event);
    // Bounds follows the widget so that a rebuild of the boxes puts them back in place; the canvas
    // may need to grow, and the lines follow the box.
    m_box->Bounds = geometry();
    m_designer->UpdateScrollRange();
    m_designer->RepaintLines();
}

void TvnSQLBuildTable::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_box->Bounds = geometry();
    m_designer->UpdateScrollRange();
    m_designer->RepaintLines();
}

void TvnSQLBuildTable::aliasEdited()
{
    m_box->Alias = m_alias->text();
    // GetAlias is compared with the alias recorded when the edit got focus, so a keystroke that
    // leaves it unchanged does nothing.
    const QString now = m_box->GetAlias();
    if (now == m_lastAlias)
        return;
    // Outside a rebuild, with a grid, and with an old alias recorded, the model's rows are renamed
    // from the old alias to the new one between readGrid and writeGrid, so grid edits not yet read
    // are kept.
    if (!m_designer->SQLDesign && m_designer->Grid() && !m_lastAlias.isEmpty()) {
        m_designer->readGrid();
        m_designer->m_model.RenameAlias(m_lastAlias, now);
        m_designer->writeGrid();
        m_lastAlias = now;
        m_designer->GenerateSQL();
    }
    // Recorded in every case, so each keystroke renames from the alias that the previous keystroke
    // left.
    m_lastAlias = now;
}

bool TvnSQLBuildTable::eventFilter(QObject *watched, QEvent *event)
{
    // Exceptions from model calls are shown here as parse errors, because they must not propagate
    // out of a Qt event handler.
    try {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The alias on entry is the starting point for the renames in aliasEdited.
            if (watched == m_alias)
                m_lastAlias = m_box->GetAlias();
            break;
        case QEvent::FocusOut:
            // Leaving the list drops its selection, so a later drop or double-click takes only
            // columns picked since then.
            if (watched == m_list)
                m_list->clearSelection();
            break;
        case QEvent::MouseButtonPress:
            // A press on any watched child selects the box. A press on the list's rows also
            // records the column under the cursor as a drag start, or clears it on empty space.
            m_designer->SetSelectedTable(this);
            if (watched == m_list->viewport()) {
                auto *me = static_cast<QMouseEvent *>(event);
                m_designer->columnPressed(this, m_list->itemAt(me->position().toPoint()));
            }
            break;
        case QEvent::MouseButtonRelease:
            // The release is passed on in global coordinates, since it may land on another box or
            // on the grid.
            if (watched == m_list->viewport())
                m_designer->columnReleased(
                    static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            break;
        case QEvent::MouseButtonDblClick:
            // A double-click adds every selected column as grid rows, in list order; returning
            // true keeps the list from also handling it.
            if (watched == m_list->viewport() && !m_designer->SQLDesign && m_designer->Grid()) {
                QStringList columns;
                for (int i = 0; i < m_list->count(); ++i)
                    if (m_list->item(i)->isSelected())
                        columns << m_list->item(i)->text();
                m_designer->readGrid();
                m_designer->m_model.AddColumnRows(m_box, columns);
                m_designer->writeGrid();
                m_designer->GenerateSQL();
                return true;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        ShowSQLParseError(ESQLParseError(QString::fromStdString(e.what())));
    }
    // Events not consumed above still reach the watched widgets.
    return QFrame::eventFilter(watched, event);
}

// --- TvnGraphicControl -------------------------------------------------------

TvnGraphicControl::TvnGraphicControl(TvnSQLDesigner *designer)
    : QWidget(nullptr), m_designer(designer)
{
    setObjectName(u"SQLDesignLines"_s);
    // Mouse tracking lets mouseMoveEvent change the cursor over lines without a button held down.
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void TvnGraphicControl::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Button));
    // Lines are drawn in the model's join order; the selected one is wider and uses the highlight
    // colour.
    for (const auto &c : m_designer->Model().Connects()) {
        const QList<QPoint> pts = m_designer->ConnectPoints(*c);
        const bool selected = c.get() == m_designer->SelectedConnect();
        p.setPen(QPen(selected ? palette().color(QPalette::Highlight) : QColor(Qt::black),
                      selected ? 2 : 1));
        // The four points are the two column ends and a 16-pixel stub beside each box.
        p.drawPolyline(pts.data(), int(pts.size()));
        // Read from left to right on the screen: a line drawn leftwards
        // turns the operator and the outer mark round.
        const bool leftwards = c->Table2->Bounds.left() < c->Table1->Bounds.left();
        // Both lists are indexed by Operator. Drawn leftwards, the comparisons are mirrored:
        // Operator 1 shows as > to the right and as < to the left. An Operator outside 0..5 gives
        // an empty string through value().
        static const QStringList right{u"="_s, u">"_s, u">="_s, u"<"_s, u"<="_s, u"!="_s};
        static const QStringList left{u"="_s, u"<"_s, u"<="_s, u">"_s, u">="_s, u"!="_s};
        const QString op = (leftwards ? left : right).value(c->Operator);
        QString a = u" "_s, b = u" "_s;
        // OuterSide 1 puts (+) after the operator when the line runs rightwards and before it when
        // it runs leftwards; 2 does the reverse; 0 marks neither side; any other value puts it
        // before.
        if ((c->OuterSide == 1 && !leftwards) || (c->OuterSide == 2 && leftwards))
            b = u"(+)"_s;
        else if (c->OuterSide != 0)
            a = u"(+)"_s;
        const QString label = a + op + b;
        // The label sits midway along the middle segment, between the two stubs.
        const QPoint mid((pts[1].x() + pts[2].x()) / 2, (pts[1].y() + pts[2].y()) / 2);
        const QFontMetrics fm(font());
        // On the canvas' colour, so that the line does not run through it.
        QRect box(0, 0, fm.horizontalAdvance(label) + 2, fm.height());
        box.moveCenter(mid);
        p.fillRect(box, palette().color(QPalette::Button));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, label);
    }
}

void TvnGraphicControl::mousePressEvent(QMouseEvent *event)
{
    m_designer->setFocus();
    // A press off every line sets the selection to nullptr. SetSelectedTable(nullptr) then clears
    // the box selection and leaves this line selection alone, since it clears that only for a
    // non-null table.
    m_designer->m_selectedConnect = m_designer->ConnectAt(event->position().toPoint());
    m_designer->SetSelectedTable(nullptr);
    update();
}

void TvnGraphicControl::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(m_designer->ConnectAt(event->position().toPoint()) ? Qt::PointingHandCursor
                                                                  : Qt::ArrowCursor);
}

void TvnGraphicControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    TvnSQLBuildConnect *c = m_designer->ConnectAt(event->position().toPoint());
    // Nothing happens unless the host has set the handler.
    if (c && m_designer->OnConnectDblClick)
        m_designer->OnConnectDblClick(c);
}

// --- TvnSQLDesigner ----------------------------------------------------------

TvnSQLDesigner::TvnSQLDesigner(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(u"SQLDesign"_s);
    setFocusPolicy(Qt::StrongFocus);
    // With the bars always shown, the viewport size used by UpdateScrollRange stays the same when
    // the canvas grows past it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    m_canvas = new TvnGraphicControl(this);
    m_canvas->resize(1024, 1024);
    setWidget(m_canvas);
    // The canvas keeps its own size instead of following the viewport, so it can be larger than
    // the viewport and scroll.
    setWidgetResizable(false);
}

TvnSQLDesigner::~TvnSQLDesigner()
{
    // The boxes point into the model; they go first.
    for (TvnSQLBuildTable *t : std::as_const(m_boxes))
        delete t;
    m_boxes.clear();
}

QWidget *TvnSQLDesigner::Canvas() const
{
    return m_canvas;
}

void TvnSQLDesigner::SetDatabase(const QString &databaseName, const QString &userName)
{
    // The designer owns the dictionary made from the database and user, and the model gets only
    // the raw pointer, so m_ownDictionary must stay alive as long as the model uses it.
    m_ownDictionary = CreateSQLBuildDictionary(databaseName, userName);
    m_model.SetDictionary(m_ownDictionary.get());
}

void TvnSQLDesigner::SetDictionary(TvnSQLBuildDictionary *dictionary)
{
    // The owned dictionary is freed; the caller keeps ownership of the new one.
    m_ownDictionary.reset();
    m_model.SetDictionary(dictionary);
}

void TvnSQLDesigner::setGridHeaders()
{
    if (!m_grid)
        return;
    // Select-like statements get an alias header and a plain check box for the show column; other
    // kinds get a value header and a view-only check box.
    const bool select = IsSelectLike(m_model.SQLType);
    m_grid->SetHeader({u"項目名/式"_s, select ? u"別名"_s : u"値"_s, u"表示"_s, u"ソート"_s,
                       u"ソート順序"_s, u"グルーピング"_s, u"抽出条件"_s});
    m_grid->SetColumnStyle(gcShow, select ? geCheckBox : geViewCheckBox);
    // A type change alters which cells apply, so editability is recomputed together with the
    // headers.
    applyCellRules();
}

void TvnSQLDesigner::applyCellRules()
{
    if (!m_grid)
        return;
    // m_writingGrid silences gridCellChanged while items are created and flags are set; the
    // earlier value is restored, so a call from inside writeGrid keeps that call's guard.
    const bool was = m_writingGrid;
    m_writingGrid = true;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < gcCount; ++c) {
            QTableWidgetItem *item = m_grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_grid->setItem(r, c, item);
            }
            // A cell is editable only if it applies to the statement kind; the show column is
            // never edited as text.
            const bool editable = SQLBuildCellApplies(m_model.SQLType, c) && c != gcShow;
            const Qt::ItemFlags flags = editable ? item->flags() | Qt::ItemIsEditable
                                                 : item->flags() & ~Qt::ItemIsEditable;
            // Flags are set only when they change, which avoids needless item-change
            // notifications.
            if (flags != item->flags())
                item->setFlags(flags);
        }
    m_writingGrid = was;
}

void TvnSQLDesigner::drawCell(QPainter *painter, int col, int row, const QRect &rect)
{
    // The header row, the show column and cells that apply are left to the grid's own drawing; the
    // rest are painted as inert, button-coloured text.
    if (row < 1 || col == gcShow || SQLBuildCellApplies(m_model.SQLType, col))
        return;
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop,
                      m_grid->Cells(col, row));
}

void TvnSQLDesigner::SetGrid(TvnStringGrid *grid)
{
    // Signals from a previous grid are cut so that it no longer drives this model.
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    if (!grid)
        return;
    // One header row and no fixed columns; writeGrid later sets the row count to the model's rows
    // plus one.
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetColCount(gcCount);
    grid->SetRowCount(2);
    grid->SetColumnStyle(gcExpr, gePickList);
    grid->SetColumnStyle(gcSort, geDropList);
    grid->SetColumnStyle(gcFunc, geDropList);
    setGridHeaders();
    // Pick lists are filled on demand: expressions from the model's columns, sort as blank,
    // ascending or descending, and functions from SQLBuildFunctions.
    grid->SetGetPickListItems([this](int col, int, QStringList &items) {
        if (col == gcExpr)
            items = m_model.ColumnEntries();
        else if (col == gcSort)
            items = {QString(), u"昇順"_s, u"降順"_s};
        else if (col == gcFunc)
            items = SQLBuildFunctions();
    });
    connect(grid, &QTableWidget::cellChanged, this, &TvnSQLDesigner::gridCellChanged);
    connect(grid, &TvnStringGrid::DrawCell, this,
            [this](QPainter *p, int col, int row, const QRect &rect, QStyle::State) {
                drawCell(p, col, row, rect);
            });
    // Focus on the grid reparses a changed text before the user edits, through eventFilter.
    grid->installEventFilter(this);
    writeGrid();
    grid->SaveOriginal();
}

void TvnSQLDesigner::SetSQLText(TvnMemo *memo)
{
    if (m_sqlText)
        disconnect(m_sqlText, nullptr, this, nullptr);
    m_sqlText = memo;
    if (memo)
        connect(memo, &QsciScintilla::textChanged, this, &TvnSQLDesigner::updateEnabled);
}

void TvnSQLDesigner::SetSQLType(int type)
{
    // The same type changes nothing, so headers and boxes are not rebuilt.
    if (type == m_model.SQLType)
        return;
    m_model.SetSQLType(type, SQLDesign);
    // Outside a rebuild, the boxes are remade from the model's tables and the editor is cleared,
    // and the empty LastSQLText matches the cleared text. The scope uses a throwaway flag, so
    // SQLDesign stays false and only the wait cursor shows.
    if (!SQLDesign) {
        bool flag = false;
        DesignScope scope(flag);
        rebuildBoxes();
        writeGrid();
        if (m_sqlText)
            replaceText(QString());
        LastSQLText.clear();
        m_refused = false;
    }
    setGridHeaders();
}

TvnSQLBuildTable *TvnSQLDesigner::BoxOf(const TvnSQLBuildBox *box) const
{
    // Linear search; nullptr when no box shows that table.
    for (TvnSQLBuildTable *t : m_boxes)
        if (t->Box() == box)
            return t;
    return nullptr;
}

TvnSQLBuildTable *TvnSQLDesigner::AddTable(const QString &text)
{
    m_model.CanvasWidth = viewport()->width();
    try {
        m_model.AddTable(text);
    } catch (...) {
        // The box stays with the columns read so far.
        rebuildBoxes();
        // The boxes now match whatever the model holds, and the error goes to the caller.
        throw;
    }
    // The new table is the model's last one, so its box is built from Tables().back().
    auto *t = new TvnSQLBuildTable(this, m_model.Tables().back().get(), m_canvas);
    m_boxes << t;
    t->show();
    UpdateScrollRange();
    return t;
}

void TvnSQLDesigner::SetSelectedTable(TvnSQLBuildTable *table)
{
    // Selecting a box clears the line selection; passing nullptr leaves the line selection as it
    // is.
    m_selected = table;
    if (table)
        m_selectedConnect = nullptr;
    for (TvnSQLBuildTable *t : std::as_const(m_boxes))
        t->SetSelected(t == table);
    m_canvas->update();
    if (OnChanged)
        OnChanged();
}

void TvnSQLDesigner::DeleteTable(TvnSQLBuildTable *table)
{
    if (!table)
        return;
    // Every pointer that may name this box is cleared before the widget is freed.
    if (m_selected == table)
        m_selected = nullptr;
    m_selectedConnect = nullptr;
    m_dragTable = nullptr;
    m_boxes.removeAll(table);
    // The model's box is taken before the delete, and the model's table is deleted only after the
    // widget that points into it.
    TvnSQLBuildBox *box = table->Box();
    delete table;
    // Rows are read first, so that grid edits not yet read are part of the rows the model then
    // updates.
    readGrid();
    m_model.DeleteTable(box);
    writeGrid();
    RepaintLines();
    GenerateSQL();
}

void TvnSQLDesigner::DeleteConnect(TvnSQLBuildConnect *connect)
{
    if (m_selectedConnect == connect)
        m_selectedConnect = nullptr;
    // The selection was cleared first, because the model frees the join here.
    m_model.DeleteConnect(connect);
    RepaintLines();
    GenerateSQL();
}

void TvnSQLDesigner::rebuildBoxes()
{
    // All pointers to box widgets and joins are dropped before the widgets go, since the model
    // tables they point into may have changed.
    m_selected = nullptr;
    m_selectedConnect = nullptr;
    m_dragTable = nullptr;
    for (TvnSQLBuildTable *t : std::as_const(m_boxes))
        delete t;
    m_boxes.clear();
    // One box per model table, in model order, each placed at its Bounds.
    for (const auto &b : m_model.Tables()) {
        auto *t = new TvnSQLBuildTable(this, b.get(), m_canvas);
        m_boxes << t;
        t->show();
    }
    UpdateScrollRange();
    RepaintLines();
}

void TvnSQLDesigner::readGrid()
{
    if (!m_grid)
        return;
    // Grid row 0 is the header; grid row r becomes model row r - 1, with all gcCount cells as
    // text.
    m_model.Rows.clear();
    for (int r = 1; r < m_grid->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < gcCount; ++c)
            row << m_grid->Cells(c, r);
        m_model.Rows << row;
    }
    // A grid with no data rows makes the model reset its rows through ClearGrid.
    if (m_model.Rows.isEmpty())
        m_model.ClearGrid();
}

void TvnSQLDesigner::writeGrid()
{
    if (!m_grid)
        return;
    const bool was = m_writingGrid;
    m_writingGrid = true;
    // One grid row per model row, plus the header. Cells are written only when they differ, so
    // unchanged cells raise no cellChanged.
    m_grid->SetRowCount(int(m_model.Rows.size()) + 1);
    for (int r = 0; r < m_model.Rows.size(); ++r)
        for (int c = 0; c < gcCount; ++c)
            if (m_grid->Cells(c, r + 1) != m_model.Rows[r].value(c))
                m_grid->SetCells(c, r + 1, m_model.Rows[r].value(c));
    // New rows need their editability set as well.
    applyCellRules();
    m_writingGrid = was;
}

void TvnSQLDesigner::gridCellChanged(int row, int col)
{
    // Changes during a rebuild, during writeGrid, or without a grid are ignored.
    if (SQLDesign || m_writingGrid || !m_grid)
        return;
    const int r = row; // data row index into the model (the header is row 0 of the grid)
    readGrid();
    if (r < 0 || r >= m_model.Rows.size())
        return;
    QStringList &cells = m_model.Rows[r];
    // Sort and sort-order cells go together: blanking either one blanks the other.
    if (col == gcSort && cells[gcSort].trimmed().isEmpty())
        cells[gcOrder].clear();
    if (col == gcOrder && cells[gcOrder].trimmed().isEmpty())
        cells[gcSort].clear();
    // An expression or alias typed into the last row makes it a field. In select-like kinds it is
    // shown, unless the show cell itself was the one edited, and KeepEntryRow is asked to keep the
    // model's entry row.
    if (r == m_model.Rows.size() - 1
        && (!cells[gcExpr].trimmed().isEmpty() || !cells[gcAlias].trimmed().isEmpty())) {
        if (col != gcShow && IsSelectLike(m_model.SQLType))
            cells[gcShow] = u"1"_s;
        m_model.KeepEntryRow();
    }
    writeGrid();
    GenerateSQL();
}

bool TvnSQLDesigner::DesignMatchesText() const
{
    if (!m_sqlText)
        return true;
    const QString text = m_sqlText->text();
    // Without a refusal, the text matches only when it equals the last text written or parsed. A
    // refused text never matches, so a grid edit cannot overwrite it.
    return TrimBlanks(text).isEmpty() || (text == LastSQLText && !m_refused);
}

bool TvnSQLDesigner::ReadyToDesign()
{
    // During a rebuild the answer is no; with no editor it is yes.
    if (SQLDesign || !m_sqlText)
        return !SQLDesign;
    // A text changed since the last parse is parsed now, which also reports any refusal; for an
    // unchanged text, a standing refusal is shown again.
    if (m_sqlText->text() != LastSQLText) {
        ParseSQL(); // a refusal shows its message there
        return DesignMatchesText();
    }
    if (DesignMatchesText())
        return true;
    showRefusal(m_refusal);
    return false;
}

void TvnSQLDesigner::showRefusal(const QString &message)
{
    if (OnRefused)
        OnRefused(message);
    else
        ShowSQLParseError(ESQLParseError(message));
}

void TvnSQLDesigner::replaceText(const QString &text)
{
    // Wrapped in one undo action, so a single undo brings back the user's text.
    m_sqlText->beginUndoAction();
    m_sqlText->selectAll();
    m_sqlText->removeSelectedText();
    m_sqlText->insert(text);
    m_sqlText->endUndoAction();
}

void TvnSQLDesigner::GenerateSQL()
{
    if (SQLDesign || !m_grid || !m_sqlText)
        return;
    if (!DesignMatchesText()) {
        // A grid edit over a refused or newly typed text: the text stays.
        if (m_refused && m_sqlText->text() == LastSQLText)
            showRefusal(m_refusal);
        return;
    }
    {
        // SQLDesign is true for this block, so the cellChanged from writeGrid and any nested
        // GenerateSQL or ParseSQL return at once.
        DesignScope scope(SQLDesign);
        readGrid();
        const QString text = m_model.GenerateSQL();
        replaceText(text);
        // A generated text belongs to the model, so an earlier refusal no longer applies.
        m_refused = false;
        writeGrid();
        if (!text.isEmpty() && !m_sqlText->isModified())
            m_sqlText->setModified(true);
        m_sqlText->setCursorPosition(0, 0);
        // Read back from the editor instead of taken from text, so later comparisons see exactly
        // what the editor holds.
        LastSQLText = m_sqlText->text();
        m_grid->SaveOriginal();
    }
    // Runs after the scope, once SQLDesign is false again and the cursor is restored.
    RepaintLines();
    updateEnabled();
    if (OnChanged)
        OnChanged();
}

void TvnSQLDesigner::EditRows(const std::function<void(QList<QStringList> &rows)> &edit)
{
    if (!m_grid || SQLDesign)
        return;
    m_grid->SetEditorMode(false);
    readGrid();
    edit(m_model.Rows);
    m_model.KeepEntryRow();
    writeGrid();
    GenerateSQL();
}

void TvnSQLDesigner::ModelChanged()
{
    writeGrid();
    RepaintLines();
    GenerateSQL();
}

void TvnSQLDesigner::ParseSQL()
{
    // Nothing to do during a rebuild, without a grid or an editor, or when the text is the one
    // last generated or parsed.
    if (SQLDesign || !m_grid || !m_sqlText || m_sqlText->text() == LastSQLText)
        return;
    QString refusal;
    {
        DesignScope scope(SQLDesign);
        const QString text = m_sqlText->text();
        // Declared after the scope, so its destructor runs first, while SQLDesign is still true,
        // whether the parse succeeds, is refused or throws. Boxes, headers and grid then follow
        // whatever the model holds, and LastSQLText records this text even when it was refused.
        struct Final
        {
            TvnSQLDesigner *d;
            QString text;
            ~Final()
            {
                d->rebuildBoxes();
                d->setGridHeaders();
                d->writeGrid();
                d->LastSQLText = text;
                d->m_grid->SaveOriginal();
            }
        } final{this, text};
        // Cleared before parsing, so a success leaves no old refusal behind.
        m_refused = false;
        m_refusal.clear();
        try {
            m_model.ParseSQL(text);
        } catch (const ESQLParseError &e) {
            refusal = e.message();
            m_refused = true;
            m_refusal = refusal;
        }
    }
    updateEnabled();
    if (OnChanged)
        OnChanged();
    // The message is shown after the cursor is restored and observers are told.
    if (!refusal.isEmpty())
        showRefusal(refusal);
}

void TvnSQLDesigner::updateEnabled()
{
    // Boxes are usable only while the text is the one the model stands for; with no editor they
    // are disabled.
    const bool inStep = m_sqlText && m_sqlText->text() == LastSQLText;
    QWidget *focus = QApplication::focusWidget();
    // The box holding focus is skipped, so disabling cannot pull focus away from an alias being
    // typed.
    for (TvnSQLBuildTable *t : std::as_const(m_boxes))
        if (!(focus && t->isAncestorOf(focus)))
            t->setEnabled(inStep);
}

QList<QPoint> TvnSQLDesigner::ConnectPoints(const TvnSQLBuildConnect &c) const
{
    const TvnSQLBuildTable *t1 = BoxOf(c.Table1);
    const TvnSQLBuildTable *t2 = BoxOf(c.Table2);
    // An empty list when either table has no box.
    if (!t1 || !t2)
        return {};
    int y1 = t1->ColumnY(c.Column1);
    int y2 = t2->ColumnY(c.Column2);
    // A column that is not listed ends at the box's top edge.
    if (y1 < 0)
        y1 = t1->y();
    if (y2 < 0)
        y2 = t2->y();
    int x1, x2, b1, b2;
    // When Table2 lies left of Table1, the line leaves Table1's left side and enters Table2's
    // right side; otherwise it runs from right side to left side, with stubs reaching 16 pixels
    // out. Table1 at x 10 with width 100 and Table2 at x 200 give x1 110, b1 126, b2 184 and x2
    // 200.
    if (t2->x() < t1->x()) {
        x1 = t1->x();
        x2 = t2->x() + t2->width();
        b1 = x1 - 16;
        b2 = x2 + 16;
    } else {
        x1 = t1->x() + t1->width();
        x2 = t2->x();
        b1 = x1 + 16;
        b2 = x2 - 16;
    }
    return {QPoint(x1, y1), QPoint(b1, y1), QPoint(b2, y2), QPoint(x2, y2)};
}

TvnSQLBuildConnect *TvnSQLDesigner::ConnectAt(const QPoint &pos) const
{
    for (const auto &c : m_model.Connects()) {
        const QList<QPoint> pts = ConnectPoints(*c);
        // Each segment is tested, and the first join found in model order wins.
        for (int i = 0; i + 1 < pts.size(); ++i) {
            const QPoint a = pts[i], b = pts[i + 1];
            const int dx = b.x() - a.x(), dy = b.y() - a.y();
            // Near the segment itself: the distance to its line, within its
            // bounding box widened by a few pixels.
            const QRect box = QRect(a, b).normalized().adjusted(-3, -3, 3, 3);
            // cross is the area spanned by the segment and the point, so cross divided by the
            // length is the distance to the line, and the test means a distance under about 3
            // pixels. From (0,0) to (10,0) with pos (5,2): cross 20 < 30, a hit. A zero-length
            // segment never hits.
            const int cross = std::abs(dy * (a.x() - pos.x()) - (a.y() - pos.y()) * dx);
            if (box.contains(pos) && cross < 3 * approxLength(dx, dy))
                return c.get();
        }
    }
    return nullptr;
}

void TvnSQLDesigner::UpdateScrollRange()
{
    // The canvas is at least the viewport and reaches 16 pixels past the farthest box edge, so it
    // never shrinks below the viewport.
    int w = viewport()->width(), h = viewport()->height();
    for (const TvnSQLBuildTable *t : std::as_const(m_boxes)) {
        w = std::max(w, t->geometry().right() + 16);
        h = std::max(h, t->geometry().bottom() + 16);
    }
    if (m_canvas->size() != QSize(w, h))
        m_canvas->resize(w, h);
}

void TvnSQLDesigner::RepaintLines()
{
    m_canvas->update();
}

void TvnSQLDesigner::columnPressed(TvnSQLBuildTable *table, QListWidgetItem *item)
{
    // A press on empty list space clears the drag source.
    m_dragTable = item ? table : nullptr;
    m_dragColumn = item ? item->text() : QString();
}

void TvnSQLDesigner::columnReleased(const QPoint &globalPos)
{
    TvnSQLBuildTable *source = m_dragTable;
    const QString column = m_dragColumn;
    // The drag ends whatever the release lands on.
    m_dragTable = nullptr;
    if (!source || SQLDesign)
        return;
    // The first other visible box whose list lies under the release decides the outcome: a row
    // there adds a join from the dragged column to that row's column, while empty space adds
    // nothing. In both cases the grid is not tried.
    for (TvnSQLBuildTable *t : std::as_const(m_boxes)) {
        QWidget *vp = t->ColumnList()->viewport();
        const QPoint local = vp->mapFromGlobal(globalPos);
        if (t == source || !vp->rect().contains(local) || !t->isVisible())
            continue;
        QListWidgetItem *target = t->ColumnList()->itemAt(local);
        if (target
            && m_model.AddConnect(source->Box(), column, t->Box(), target->text())) {
            RepaintLines();
            GenerateSQL();
        }
        return;
    }
    // Otherwise, a release over the grid adds the source list's selected columns, not only the
    // dragged one; nothing happens when none is selected.
    if (m_grid && m_grid->isVisible()
        && m_grid->viewport()->rect().contains(m_grid->viewport()->mapFromGlobal(globalPos))) {
        QStringList columns;
        for (QListWidgetItem *i : source->ColumnList()->selectedItems())
            columns << i->text();
        if (columns.isEmpty())
            return;
        readGrid();
        m_model.AddColumnRows(source->Box(), columns);
        writeGrid();
        GenerateSQL();
    }
}

void TvnSQLDesigner::keyPressEvent(QKeyEvent *event)
{
    try {
        // Delete removes the selected join before a selected box.
        if (event->key() == Qt::Key_Delete) {
            if (m_selectedConnect)
                DeleteConnect(m_selectedConnect);
            else if (m_selected)
                DeleteTable(m_selected);
            return;
        }
        // Arrow keys move the selected box by 8 pixels, kept at non-negative coordinates;
        // moveEvent updates Bounds and the lines, and the view scrolls to keep the box visible.
        if (m_selected) {
            const int step = 8;
            QPoint d;
            switch (event->key()) {
            case Qt::Key_Left: d = {-step, 0}; break;
            case Qt::Key_Right: d = {step, 0}; break;
            case Qt::Key_Up: d = {0, -step}; break;
            case Qt::Key_Down: d = {0, step}; break;
            default: break;
            }
            if (!d.isNull()) {
                m_selected->move(std::max(0, m_selected->x() + d.x()),
                                 std::max(0, m_selected->y() + d.y()));
                ensureWidgetVisible(m_selected);
                return;
            }
        }
        // Other keys scroll the area as usual.
        QScrollArea::keyPressEvent(event);
    } catch (const std::exception &e) {
        ShowSQLParseError(ESQLParseError(QString::fromStdString(e.what())));
    }
}

void TvnSQLDesigner::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    try {
        // Entering the designer reads back any text typed in the editor, so the boxes match it
        // before use.
        ParseSQL();
    } catch (const std::exception &e) {
        ShowSQLParseError(ESQLParseError(QString::fromStdString(e.what())));
    }
}

bool TvnSQLDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // Focus on the grid does the same, so cell edits start from the parsed text.
    if (watched == m_grid && event->type() == QEvent::FocusIn) {
        try {
            ParseSQL();
        } catch (const std::exception &e) {
            ShowSQLParseError(ESQLParseError(QString::fromStdString(e.what())));
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace vn
