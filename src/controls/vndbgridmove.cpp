// Moving through the grid and selecting in it: keys, the mouse, the
// current field and record, and the records selected.
#include "controls/vndbgrid.h"
#include "controls/vndbgrid_p.h"
#include "access/dbdataset.h"
#include "access/dberrors.h"
#include "access/dbfields.h"
#include "access/odoraDataSet.h"
#include "access/odoraNested.h"
#include "common/vnmsg.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace vn
{

using namespace dbgridparts;

void TvnCustomDBGrid::RunGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        ErrorHandler()(QString::fromUtf8(e.what()));
    }
}

namespace
{
// The modifiers of the input event being handled; keys passed on by the
// editor carry theirs.
Qt::KeyboardModifiers g_mods;
bool g_tab = false;
} // namespace

void TvnCustomDBGrid::MoveToField(int fieldPos, int direction)
{
    CommitEdit();
    const int last = FieldPosCount() - 1;
    if (last < m_indicatorOffset)
        return;
    fieldPos = std::clamp(fieldPos, m_indicatorOffset, last);
    if (direction != 0) {
        while (fieldPos >= m_indicatorOffset && fieldPos <= last &&
               FieldExtent(fieldPos - m_indicatorOffset) <= 0)
            fieldPos += direction;
        if (fieldPos < m_indicatorOffset || fieldPos > last)
            return;
    }
    if (fieldPos != m_fieldPos) {
        if (!m_inFieldExit) {
            m_inFieldExit = true;
            const int before = m_fieldPos;
            if (OnColExit)
                OnColExit();
            m_inFieldExit = false;
            if (m_fieldPos != before)
                return;
        }
        if (!(m_options & dgAlwaysShowEditor))
            HideEditor();
        m_fieldPos = fieldPos;
        // Bring the field into view.
        const int index = fieldPos - m_indicatorOffset;
        if (index < m_firstField)
            m_firstField = index;
        while (index >= m_firstField + VisibleFieldCount() && m_firstField < index)
            ++m_firstField;
        UpdateFieldScroll();
        if (m_editor)
            m_editor->UpdateContents();
        ApplyIme();
        if (OnColEnter)
            OnColEnter();
        RefreshEditor(true);
    }
    const bool shift = g_mods & Qt::ShiftModifier;
    const bool ctrl = g_mods & Qt::ControlModifier;
    if (!shift || g_tab)
        m_rangeStart = m_rangeEnd = m_fieldPos - 1;
    else
        m_rangeEnd = m_fieldPos - 1;
    WholeRecords() = ctrl;
    if (m_link->Active() && !m_link->DataSet()->IsEmpty() &&
        m_link->DataSet()->State() != db::dsInsert)
        m_bookmarks->SetCurrentRowSelected(!ctrl || m_transposed);
    PlaceEditor();
    viewport()->update();
}

void TvnCustomDBGrid::ClearSelection()
{
    m_selecting = false;
    m_bookmarks->Clear();
}

void TvnCustomDBGrid::MoveWithSelection(int direction, bool select)
{
    bool addAfter = false;
    if ((m_options & dgMultiSelect) && m_link->Active()) {
        if (select && (g_mods & Qt::ShiftModifier)) {
            if (!m_selecting) {
                m_anchor = m_bookmarks->CurrentRow();
                m_bookmarks->SetCurrentRowSelected(true);
                m_selecting = true;
                addAfter = true;
            } else {
                addAfter = m_bookmarks->Compare(m_bookmarks->CurrentRow(), m_anchor) != -direction;
                if (!addAfter)
                    m_bookmarks->SetCurrentRowSelected(false);
            }
        } else {
            ClearSelection();
        }
    }
    m_link->MoveBy(direction);
    if (addAfter)
        m_bookmarks->SetCurrentRowSelected(true);
}

void TvnCustomDBGrid::NextRecord(bool select)
{
    db::TDataSet *ds = m_link->DataSet();
    if (ds->State() == db::dsInsert && !ds->Modified() && !m_link->Modified()) {
        if (ds->Eof())
            return;
        ds->Cancel();
    } else {
        MoveWithSelection(1, select);
    }
    if (ds->Eof() && ds->CanModify() && !m_readOnly && (m_options & dgEditing))
        ds->Append();
}

void TvnCustomDBGrid::PriorRecord(bool select)
{
    db::TDataSet *ds = m_link->DataSet();
    if (ds->State() == db::dsInsert && !ds->Modified() && ds->Eof() && !m_link->Modified())
        ds->Cancel();
    else
        MoveWithSelection(-1, select);
}

bool TvnCustomDBGrid::GotoLast()
{
    db::TDataSet *ds = m_link->DataSet();
    if (!ds || !ds->Active())
        return false;
    ds->CheckBrowseMode();
    // Steps of records with the poll between them, counted, not timed, so
    // that Escape ends the fetch where it is. The steps grow to a bound: a
    // small result costs few polls, a large one is polled every few thousand
    // records. The grid and the status bar catch up at every few steps only,
    // for a repaint costs as much as a step's fetch.
    // The current record is the last one fetched: its number is what the
    // dataset holds (a count could ask the server).
    const auto report = [this, ds](TFetchStage stage) {
        if (OnFetchProgress)
            OnFetchProgress(stage, std::max(ds->RecNo(), 0));
    };
    int step = kFirstFetchStep;
    bool reported = false;
    bool stopped = false;
    WaitCursor wait;
    {
        ControlsDisabled off(ds);
        for (int steps = 0;; ++steps) {
            ds->MoveBy(step);
            if (ds->Eof())
                break;
            if (steps % kStepsPerShow == 0) {
                // The controls take the records fetched; the poll's events
                // paint them.
                ds->EnableControls();
                ds->DisableControls();
                report(TFetchStage::Fetching);
                reported = true;
            }
            if (CancelPoll() && CancelPoll()()) {
                stopped = true;
                break;
            }
            step = std::min(step * 2, kFetchStepLimit);
        }
    }
    if (stopped) {
        report(TFetchStage::Stopped);
        return false;
    }
    ds->Last();
    // A fetch that said how far it was says where it ended.
    if (reported)
        report(TFetchStage::Done);
    return true;
}

void TvnCustomDBGrid::DeleteRecords()
{
    db::TDataSet *ds = m_link->DataSet();
    if (m_readOnly || ds->IsEmpty() || !ds->CanModify())
        return;
    if (m_options & dgConfirmDelete) {
        const QString question =
            QString::fromUtf8(m_bookmarks->Count() < 2 ? kDeleteOne : kDeleteAll);
        if (!ConfirmDelete || !ConfirmDelete(question))
            return;
    }
    if (m_bookmarks->Count() > 0)
        m_bookmarks->Delete();
    else
        ds->Delete();
}

void TvnCustomDBGrid::HandleKey(int key, Qt::KeyboardModifiers mods)
{
    if (OnKeyDown && OnKeyDown(key, mods))
        return;
    db::TDataSet *ds = m_link->DataSet();
    if (!m_link->Active() || !ds)
        return;
    g_mods = mods;
    g_tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    struct Reset {
        ~Reset() { g_tab = false; }
    } reset;
    if (isRightToLeft()) {
        if (key == Qt::Key_Left)
            key = Qt::Key_Right;
        else if (key == Qt::Key_Right)
            key = Qt::Key_Left;
    }
    // The record-per-column grid moves along records with Left and Right
    // and along fields with Up and Down.
    if (m_transposed) {
        switch (key) {
        case Qt::Key_Left:
            key = Qt::Key_Up;
            break;
        case Qt::Key_Right:
            key = Qt::Key_Down;
            break;
        case Qt::Key_Up:
            key = Qt::Key_Left;
            break;
        case Qt::Key_Down:
            key = Qt::Key_Right;
            break;
        default:
            break;
        }
    }
    const bool ctrl = mods & Qt::ControlModifier;
    const int firstField = m_indicatorOffset;
    const int lastField = FieldPosCount() - 1;
    if (ctrl) {
        if ((m_options & dgMultiSelect) &&
            (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
             key == Qt::Key_Home || key == (m_transposed ? Qt::Key_Left : Qt::Key_Up) ||
             key == (m_transposed ? Qt::Key_Right : Qt::Key_Down)))
            ClearSelection();
        switch (key) {
        case Qt::Key_Up:
            m_link->MoveBy(-m_link->ActiveRecord());
            break;
        case Qt::Key_PageUp:
            if (!m_transposed)
                m_link->MoveBy(-m_link->ActiveRecord());
            break;
        case Qt::Key_Down:
            m_link->MoveBy(m_link->RecordCount() - m_link->ActiveRecord() - 1);
            break;
        case Qt::Key_PageDown:
            if (!m_transposed)
                m_link->MoveBy(m_link->RecordCount() - m_link->ActiveRecord() - 1);
            break;
        case Qt::Key_Left:
            MoveToField(firstField, 1);
            break;
        case Qt::Key_Right:
            MoveToField(lastField, -1);
            break;
        case Qt::Key_Home:
            ds->First();
            break;
        case Qt::Key_End:
            GotoLast();
            break;
        case Qt::Key_Delete:
            DeleteRecords();
            break;
        default:
            break;
        }
        return;
    }
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (mods & Qt::AltModifier)
            break;
        const bool back = key == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        if (!back) {
            if (m_fieldPos < lastField) {
                MoveToField(m_fieldPos + 1, 1);
            } else {
                NextRecord(false);
                MoveToField(firstField, 1);
            }
        } else if (m_fieldPos > firstField) {
            MoveToField(m_fieldPos - 1, -1);
        } else {
            PriorRecord(false);
            MoveToField(lastField, -1);
        }
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Right:
        if (m_options & dgRowSelect)
            NextRecord(false);
        else
            MoveToField(m_fieldPos + 1, 1);
        break;
    case Qt::Key_Left:
        if (m_options & dgRowSelect)
            PriorRecord(false);
        else
            MoveToField(m_fieldPos - 1, -1);
        break;
    case Qt::Key_Up:
        PriorRecord(true);
        break;
    case Qt::Key_Down:
        NextRecord(true);
        break;
    case Qt::Key_PageUp:
        ClearSelection();
        m_link->MoveBy(-VisibleRecordCount());
        break;
    case Qt::Key_PageDown:
        ClearSelection();
        m_link->MoveBy(VisibleRecordCount());
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (m_showing.size() == 1 || (m_options & dgRowSelect)) {
            ClearSelection();
            if (key == Qt::Key_Home)
                ds->First();
            else
                GotoLast();
        } else {
            MoveToField(key == Qt::Key_Home ? firstField : lastField, key == Qt::Key_Home ? 1 : -1);
        }
        break;
    case Qt::Key_Insert:
        if (ds->CanModify() && !m_readOnly && (m_options & dgEditing)) {
            ClearSelection();
            ds->Insert();
        }
        break;
    case Qt::Key_Escape:
        m_link->Reset();
        ClearSelection();
        if (!(m_options & dgAlwaysShowEditor))
            HideEditor();
        break;
    case Qt::Key_F2:
        ShowEditor();
        break;
    default:
        break;
    }
}

void TvnCustomDBGrid::keyPressEvent(QKeyEvent *event)
{
    RunGuarded([&] { HandleKey(event->key(), event->modifiers()); });
    PlaceEditor();
    event->accept();
}

bool TvnCustomDBGrid::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (m_options & dgTabs)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TvnCustomDBGrid::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    RunGuarded([&] {
        for (int i = 0; i < std::abs(notches); ++i) {
            if (m_transposed) {
                // Field rows only, never another record.
                MoveToField(m_fieldPos + (notches < 0 ? 1 : -1), 0);
            } else {
                HandleKey(notches < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            }
        }
    });
    PlaceEditor();
    event->accept();
}

void TvnCustomDBGrid::mousePressEvent(QMouseEvent *event)
{
    RunGuarded([&] {
        const QPoint logical = Logical(event->position().toPoint());
        if (event->button() == Qt::RightButton && m_bookmarks->Count() > 0 &&
            logical.x() < m_indicatorOffset + (m_transposed ? 17 : 10))
            return;
        setFocus(Qt::MouseFocusReason);
        int border = -1;
        ResizeBorderAt(logical, border);
        if (m_transposed && (m_options & dgColumnResize) && event->button() == Qt::LeftButton &&
            m_link->Active() && m_indicatorOffset && logical.x() < IndicatorExtent()) {
            // All record columns share one width: any of their borders sets it.
            const int title = m_titleOffset ? TitleExtent() : 0;
            const int offset = logical.y() - title;
            if (offset > 2 && std::abs(offset - (offset + RecordExtent() / 2) / RecordExtent() *
                                                    RecordExtent()) <= 2) {
                CommitEdit();
                m_sizingRecords = true;
                const int records = (offset + RecordExtent() / 2) / RecordExtent();
                m_sizingOrigin = records;
                return;
            }
        }
        if (border >= 0 && event->button() == Qt::LeftButton) {
            CommitEdit();
            m_sizingField = border;
            m_sizingOrigin = logical.x() - FieldExtent(border);
            return;
        }
        int fieldPos = -1, recordPos = -1;
        CellAt(event->position().toPoint(), fieldPos, recordPos);
        m_mouseCell = QPoint(fieldPos, recordPos);
        if (fieldPos < 0 || recordPos < 0)
            return;
        if (recordPos < m_titleOffset && (m_options & dgColumnResize)) {
            CommitEdit();
            // Dragging a title moves its column (its row across).
            if (event->button() == Qt::LeftButton && fieldPos >= m_indicatorOffset) {
                m_movingFrom = fieldPos;
                m_pressAt = event->position().toPoint();
            }
            return;
        }
        if (!m_link->Active())
            return;
        g_mods = event->modifiers();
        ++m_updateLock;
        struct Unlock {
            int &lock;
            ~Unlock() { --lock; }
        } unlock{m_updateLock};
        CommitEdit();
        const bool wasCurrent =
            recordPos == CurrentRecordPos() && fieldPos == m_fieldPos && EditorMode();
        HideEditor();
        const int before = CurrentRecordPos();
        if (recordPos >= m_titleOffset && recordPos != before)
            m_link->MoveBy(recordPos - before);
        if (fieldPos >= m_indicatorOffset)
            MoveToField(fieldPos, 0);
        if ((m_options & dgMultiSelect) && m_link->Active()) {
            m_selecting = false;
            const bool inIndicator = fieldPos < m_indicatorOffset;
            if (g_mods & Qt::ControlModifier) {
                m_bookmarks->SetCurrentRowSelected(!m_bookmarks->CurrentRowSelected());
            } else {
                m_bookmarks->Clear();
                if (g_mods & Qt::ShiftModifier) {
                    db::TDataSet *ds = m_link->DataSet();
                    const db::TBookmark clicked = ds->Bookmark();
                    {
                        ControlsDisabled off(ds);
                        const int step = before < CurrentRecordPos() ? -1 : 1;
                        int walk = std::abs(CurrentRecordPos() - before);
                        m_bookmarks->SetCurrentRowSelected(true);
                        while (walk-- > 0 && ds->MoveBy(step) != 0)
                            m_bookmarks->SetCurrentRowSelected(true);
                        ds->GotoBookmark(clicked);
                    }
                    m_rangeEnd = m_fieldPos - 1;
                } else if (inIndicator) {
                    m_bookmarks->SetCurrentRowSelected(true);
                }
                WholeRecords() = inIndicator;
            }
        }
        if ((event->button() == Qt::LeftButton && wasCurrent) || (m_options & dgAlwaysShowEditor))
            ShowEditor();
        m_dragSelecting = event->button() == Qt::LeftButton && recordPos >= m_titleOffset;
    });
    PlaceEditor();
    viewport()->update();
}

void TvnCustomDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint logical = Logical(event->position().toPoint());
    if (m_movingFrom >= 0 && (event->buttons() & Qt::LeftButton)) {
        if (!m_moving && (event->position().toPoint() - m_pressAt).manhattanLength() >=
                             QApplication::startDragDistance()) {
            m_moving = true;
            viewport()->setCursor(Qt::DragMoveCursor);
        }
        return;
    }
    if (m_dragSelecting && (event->buttons() & Qt::LeftButton)) {
        // Past the records the grid keeps scrolling while the button is
        // held there.
        const int title = m_titleOffset ? TitleExtent() : 0;
        m_dragDirection = logical.y() < title ? -1 : logical.y() >= LogicalSize().height() ? 1 : 0;
        if (m_dragDirection == 0) {
            m_dragTimer.stop();
        } else if (!m_dragTimer.isActive()) {
            RunGuarded([this] { DragScroll(); });
            m_dragTimer.start();
        }
        return;
    }
    if (m_sizingRecords) {
        auto *h = static_cast<TvnDBGridH *>(this);
        const int title = m_titleOffset ? TitleExtent() : 0;
        h->SetDefaultColWidth(std::max(8, (logical.y() - title) / std::max(1, m_sizingOrigin)));
        return;
    }
    if (m_sizingField >= 0) {
        SetFieldExtent(m_sizingField, std::max(4, logical.x() - m_sizingOrigin));
        UpdateFieldScroll();
        PlaceEditor();
        viewport()->update();
        return;
    }
    int border = -1;
    ResizeBorderAt(logical, border);
    int fieldPos = -1, recordPos = -1;
    CellAt(event->position().toPoint(), fieldPos, recordPos);
    viewport()->setCursor(border >= 0 && recordPos == 0 && m_titleOffset ? Qt::SplitHCursor
                                                                         : Qt::ArrowCursor);
}

void TvnCustomDBGrid::DragScroll()
{
    if (!m_link->Active() || !m_link->DataSet())
        return;
    if (m_dragDirection < 0)
        m_link->MoveBy(-m_link->ActiveRecord() - 1);
    else if (m_dragDirection > 0)
        m_link->MoveBy(m_link->RecordCount() - m_link->ActiveRecord());
    PlaceEditor();
}

void TvnCustomDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragSelecting = false;
    m_dragTimer.stop();
    if (m_movingFrom >= 0) {
        const int from = m_movingFrom - m_indicatorOffset;
        const bool moved = m_moving;
        m_movingFrom = -1;
        m_moving = false;
        viewport()->unsetCursor();
        if (moved) {
            int fieldPos = -1, recordPos = -1;
            CellAt(event->position().toPoint(), fieldPos, recordPos);
            const int last = int(m_showing.size()) - 1;
            int to = fieldPos - m_indicatorOffset;
            if (fieldPos < 0)
                to = Logical(event->position().toPoint()).x() <= 0 ? 0 : last;
            to = std::clamp(to, 0, std::max(0, last));
            RunGuarded([&] { MoveItem(from, to); });
            return;
        }
    }
    if (m_sizingRecords) {
        m_sizingRecords = false;
        if (m_options & dgAlwaysShowEditor) {
            HideEditor();
            ShowEditor();
        }
        return;
    }
    if (m_sizingField >= 0) {
        m_sizingField = -1;
        return;
    }
    int fieldPos = -1, recordPos = -1;
    CellAt(event->position().toPoint(), fieldPos, recordPos);
    if (fieldPos < m_indicatorOffset || recordPos < 0)
        return;
    TDBGridItem *item = m_showing[size_t(fieldPos - m_indicatorOffset)];
    if (event->button() == Qt::LeftButton) {
        if (recordPos < m_titleOffset) {
            if (OnTitleClick)
                OnTitleClick(item);
        } else if (OnCellClick && SelectedIndex() >= 0) {
            OnCellClick(m_showing[size_t(SelectedIndex())]);
        }
    } else if (event->button() == Qt::RightButton && item->PopupMenu) {
        item->PopupMenu->popup(event->globalPosition().toPoint());
    }
}

void TvnCustomDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    if (OnDblClick)
        RunGuarded(OnDblClick);
    event->accept();
}

void TvnCustomDBGrid::inputMethodEvent(QInputMethodEvent *event)
{
    // Composing text starts an edit of the current cell.
    if (!EditorMode())
        ShowEditor();
    if (EditorMode()) {
        m_editor->setFocus();
        QApplication::sendEvent(m_editor, event);
        return;
    }
    QAbstractScrollArea::inputMethodEvent(event);
}

void TvnCustomDBGrid::ApplyIme()
{
    const int index = SelectedIndex();
    const TImeMode mode = index >= 0 ? m_showing[size_t(index)]->ImeMode() : ImeMode;
    ApplyImeMode(this, mode);
    ApplyImeMode(m_editor, mode);
}

void TvnCustomDBGrid::MoveItem(int from, int to)
{
    const int count = int(m_showing.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    CommitEdit();
    TDBGridItem *item = m_showing[size_t(from)];
    TDBGridItem *target = m_showing[size_t(to)];
    TDBGridItem *current = SelectedIndex() >= 0 ? m_showing[size_t(SelectedIndex())] : nullptr;
    BeginLayout();
    {
        struct End {
            TvnCustomDBGrid *grid;
            ~End() { grid->EndLayout(); }
        } end{this};
        // A column the grid made for its field is the field's place in the
        // dataset, which the next layout follows.
        db::TField *field = item->Field();
        db::TField *targetField = target->Field();
        if (!item->Stored() && m_link->Active() && field && targetField)
            field->SetIndex(targetField->Index());
        m_items->Move(item->Index(), target->Index());
    }
    // The current cell stays with its column.
    for (size_t i = 0; current && i < m_showing.size(); ++i)
        if (m_showing[i] == current)
            m_fieldPos = int(i) + m_indicatorOffset;
    PlaceEditor();
    viewport()->update();
    if (OnColumnMoved)
        OnColumnMoved(from, to);
}

void TvnCustomDBGrid::EditButtonClick()
{
    RunGuarded([this] {
        if (OnEditButtonClick)
            OnEditButtonClick();
        else if (SelectedIndex() >= 0)
            ShowPopupEditor(m_showing[size_t(SelectedIndex())]);
    });
}

QWidget *TvnCustomDBGrid::ShowPopupEditor(TDBGridItem *item, std::optional<QPoint> at)
{
    auto *field = dynamic_cast<db::TDataSetField *>(item ? item->Field() : nullptr);
    if (!field)
        return nullptr;
    for (NestedPopup *popup : NestedPopups(this))
        if (popup->Field == field && popup->Grid->isEnabled()) {
            popup->show();
            popup->raise();
            popup->Grid->setFocus();
            return popup;
        }
    auto popup = std::make_unique<NestedPopup>(this, field);
    db::TDataSet *nested = field->NestedDataSet;
    if (!nested) {
        auto own = std::make_unique<access::TOCINestedDataSet>();
        own->SetDataSetField(field);
        nested = own.get();
        popup->Owned = std::move(own);
    }
    popup->Source = std::make_unique<db::TDataSource>(nested);
    popup->Source->AutoEdit = false;
    TvnCustomDBGrid *grid = m_transposed ? static_cast<TvnCustomDBGrid *>(new TvnDBGridH(popup.get()))
                                         : new TvnDBGridV(popup.get());
    popup->Grid = grid;
    grid->setPalette(palette());
    grid->setFont(font());
    grid->setCursor(cursor());
    grid->setEnabled(isEnabled());
    grid->SetTitleFont(m_titleFont);
    grid->ImeMode = ImeMode;
    grid->ImeName = ImeName;
    grid->SetOptions(m_options);
    grid->setContextMenuPolicy(contextMenuPolicy());
    grid->SetDataSource(popup->Source.get());
    if (!nested->Active())
        nested->Open();
    grid->resize(size());
    auto *layout = new QVBoxLayout(popup.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())
                             ->availableGeometry();
    // As wide as the new grid's columns, unless that is half the screen.
    int width = grid->m_indicatorOffset ? grid->IndicatorExtent() : 0;
    for (size_t i = 0; i < grid->m_showing.size(); ++i)
        width += std::max(0, grid->FieldExtent(int(i)));
    if (m_transposed || width >= screen.width() / 2)
        width = screen.width() / 4;
    QPoint origin;
    if (at) {
        origin = *at;
    } else {
        const QRect cell = GetCellRect(m_transposed ? CurrentRecordPos() : m_fieldPos,
                                       m_transposed ? m_fieldPos : CurrentRecordPos());
        origin = viewport()->mapToGlobal(cell.bottomRight());
    }
    popup->setGeometry(QRect(origin, QSize(width + 2 * grid->frameWidth(), screen.height() / 4)));
    popup->show();
    grid->setFocus();
    return popup.release();
}

void TvnCustomDBGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    ApplyIme();
    if (EditorMode() && event->reason() != Qt::PopupFocusReason)
        m_editor->setFocus();
    viewport()->update();
}

void TvnCustomDBGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    QWidget *to = QApplication::focusWidget();
    if (to != this && to != m_editor) {
        // The next control starts with the input method as the user has it.
        ApplyImeMode(this, imDontCare);
        ApplyImeMode(m_editor, imDontCare);
    }
    if (to && to != this && to != m_editor && event->reason() != Qt::PopupFocusReason)
        exitActiveControl();
    viewport()->update();
}

void TvnCustomDBGrid::exitActiveControl()
{
    RunGuarded([this] {
        db::TDataSet *ds = m_link->DataSet();
        if (!m_link->Active() || !ds)
            return;
        if ((m_options & dgCancelOnExit) && ds->State() == db::dsInsert && !ds->Modified() &&
            !m_link->Modified())
            ds->Cancel();
        else
            CommitEdit();
    });
}

} // namespace vn
