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
#include <QElapsedTimer>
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

bool TvnDBGridV::WholeRecordsV = false;
bool TvnDBGridH::WholeRecordsH = false;

using namespace dbgridparts;


void ApplyImeMode(QWidget *widget, TImeMode mode)
{
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable);
    Qt::InputMethodHints hints =
        widget->inputMethodHints() & ~(Qt::ImhPreferLatin | Qt::ImhLatinOnly);
    if (mode == imClose || mode == imSAlpha || mode == imAlpha)
        hints |= Qt::ImhPreferLatin;
    widget->setInputMethodHints(hints);
    if (widget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

std::function<bool()> &TvnCustomDBGrid::CancelPoll()
{
    static std::function<bool()> poll = [] { return EscapePressed(); };
    return poll;
}

std::function<void(const QString &)> &TvnCustomDBGrid::ErrorHandler()
{
    static std::function<void(const QString &)> handler = [](const QString &text) {
        ShowMessageBox(text, MB_ICONERROR);
    };
    return handler;
}

int TvnCustomDBGrid::ShownRecordCount() const
{
    if (!m_link->Active() || !m_link->DataSet())
        return 0;
    const int title = m_titleOffset ? TitleExtent() : 0;
    const int extent = std::max(1, RecordExtent());
    return std::clamp((LogicalSize().height() - title + extent - 1) / extent, 0,
                      m_link->RecordCount());
}

QString TvnCustomDBGrid::ShownCellText(int record, int field) const
{
    if (record < 0 || record >= ShownRecordCount() || field < 0 || field >= ShownFieldCount())
        return {};
    TDBGridItem *item = m_showing[size_t(field)];
    const int saved = m_link->ActiveRecord();
    m_link->SetActiveRecord(record);
    struct Restore {
        TGridDataLink *link;
        int record;
        ~Restore() { link->SetActiveRecord(record); }
    } restore{m_link.get(), saved};
    return !DefaultDrawing && OnCellText ? OnCellText(item) : CellText(item->Field());
}

QRect TvnCustomDBGrid::ShownCellRect(int record, int field) const
{
    const int fieldPos = field + m_indicatorOffset;
    const int recordPos = record + m_titleOffset;
    return m_transposed ? GetCellRect(recordPos, fieldPos) : GetCellRect(fieldPos, recordPos);
}

bool TvnCustomDBGrid::IsCurrentCell(int record, int field) const
{
    return m_link->Active() && record == m_link->ActiveRecord() &&
           field + m_indicatorOffset == m_fieldPos;
}

QString TvnCustomDBGrid::ShownTitle(int field) const
{
    if (field < 0 || field >= ShownFieldCount())
        return {};
    return m_showing[size_t(field)]->Title()->GetCaption();
}

QString TvnCustomDBGrid::CellText(const db::TField *field)
{
    if (!field)
        return {};
    if (IsBinary(field->DataType()))
        return field->IsNull() ? QStringLiteral("(blob)") : QStringLiteral("(BLOB)");
    QString text = field->AsString();
    qsizetype end = 0;
    while (end < text.size() && end < kCellTextLimit && text.at(end) != u'\r' &&
           text.at(end) != u'\n')
        ++end;
    text.truncate(end);
    // A tab would jump to the painter's tab stop, far past the cell.
    text.replace(u'\t', u' ');
    return text;
}

// ---- construction and layout ----------------------------------------------

TvnCustomDBGrid::TvnCustomDBGrid(bool transposed, QWidget *parent)
    : QAbstractScrollArea(parent), m_transposed(transposed),
      m_link(std::make_unique<TGridDataLink>(this)),
      m_bookmarks(std::make_unique<TBookmarkList>(this)),
      m_options(dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColumnResize |
                dgColLines | dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    m_titleFont = font();
    m_dragTimer.setInterval(60);
    connect(&m_dragTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { DragScroll(); }); });
    ConfirmDelete = [](const QString &text) {
        return ShowMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) != IDCANCEL;
    };
    connect(RecordScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        RunGuarded([&] {
            db::TDataSet *ds = m_link->DataSet();
            if (!m_link->Active() || !ds)
                return;
            const int visible = VisibleRecordCount();
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                m_link->MoveBy(-m_link->ActiveRecord() - 1);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                m_link->MoveBy(m_link->RecordCount() - m_link->ActiveRecord());
                break;
            case QAbstractSlider::SliderPageStepSub:
                m_link->MoveBy(-visible);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                m_link->MoveBy(visible);
                break;
            case QAbstractSlider::SliderToMinimum:
                ds->First();
                break;
            case QAbstractSlider::SliderToMaximum:
                GotoLast();
                break;
            case QAbstractSlider::SliderMove: {
                const int pos = RecordScrollBar()->sliderPosition();
                if (ds->IsSequenced() && ds->RecNo() > 0)
                    ds->MoveBy(pos - ds->RecNo());
                break;
            }
            default:
                break;
            }
        });
        // The bar shows the dataset, never the slider's own idea.
        QMetaObject::invokeMethod(
            this, [this] { UpdateScrollBar(); }, Qt::QueuedConnection);
    });
}

// The grids leave their data source in their own destructors, while the
// link's last notifications can still reach the whole grid.
TvnCustomDBGrid::~TvnCustomDBGrid() = default;

QRect TvnCustomDBGrid::Physical(const QRect &l) const
{
    return m_transposed ? QRect(l.y(), l.x(), l.height(), l.width()) : l;
}

QPoint TvnCustomDBGrid::Logical(const QPoint &p) const
{
    return m_transposed ? QPoint(p.y(), p.x()) : p;
}

QSize TvnCustomDBGrid::LogicalSize() const
{
    const QSize s = viewport()->size();
    return m_transposed ? s.transposed() : s;
}

QScrollBar *TvnCustomDBGrid::RecordScrollBar() const
{
    return m_transposed ? horizontalScrollBar() : verticalScrollBar();
}

QScrollBar *TvnCustomDBGrid::FieldScrollBar() const
{
    return m_transposed ? verticalScrollBar() : horizontalScrollBar();
}

void TvnCustomDBGrid::SetDataSource(db::TDataSource *source)
{
    if (source == m_link->DataSource())
        return;
    m_bookmarks->Clear();
    m_link->SetDataSource(source);
    LayoutChanged();
}

void TvnCustomDBGrid::SetOptions(TDBGridOptions options)
{
    if (options & dgRowSelect)
        options &= ~(dgEditing | dgAlwaysShowEditor);
    const TDBGridOptions old = m_options;
    m_options = options;
    if ((old & dgMultiSelect) && !(options & dgMultiSelect))
        m_bookmarks->Clear();
    const TDBGridOptions layout = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator |
                                  dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection;
    if ((old ^ options) & layout)
        LayoutChanged();
}

void TvnCustomDBGrid::SetReadOnly(bool value)
{
    m_readOnly = value;
    LayoutChanged();
}

void TvnCustomDBGrid::SetTitleFont(const QFont &font)
{
    m_titleFont = font;
    if (m_options & dgTitles)
        LayoutChanged();
}

void TvnCustomDBGrid::EndLayout()
{
    if (--m_layoutLock == 0)
        LayoutChanged();
}

void TvnCustomDBGrid::LayoutChanged()
{
    if (m_layoutLock > 0)
        return;
    ++m_layoutLock;
    struct Release {
        int &lock;
        ~Release() { --lock; }
    } release{m_layoutLock};
    m_layoutPending = false;

    m_indicatorOffset = (m_options & dgIndicator) ? 1 : 0;
    m_link->ClearMapping();
    const bool customized = m_items->Customized();
    // Columns of one's own replace those the grid made for itself.
    if (customized)
        for (int i = m_items->Count() - 1; i >= 0; --i)
            if (!m_items->Item(i)->Stored())
                m_items->Remove(i);
    if (m_link->Active()) {
        db::TDataSet *ds = m_link->DataSet();
        if (customized) {
            m_link->SetSparseMap(true);
            for (int i = 0; i < m_items->Count(); ++i)
                m_link->AddMapping(m_items->Item(i)->FieldName());
        } else {
            for (int i = 0; i < ds->Fields().Count(); ++i)
                if (ds->Fields()[i]->Visible)
                    m_link->AddMapping(ds->Fields()[i]->FieldName);
        }
    }
    if (customized) {
        for (int i = 0; i < m_items->Count(); ++i)
            m_items->Item(i)->m_field = nullptr;
    } else if (m_link->Active()) {
        // Keep the items that still show a mapped field, in map order.
        for (int i = 0; i < m_link->MappedCount(); ++i) {
            db::TField *field = m_link->GetMappedField(i);
            int found = -1;
            for (int j = i; j < m_items->Count(); ++j)
                if (m_items->Item(j)->m_field == field) {
                    found = j;
                    break;
                }
            if (found < 0) {
                m_items->AddItem(false)->SetField(field);
                found = m_items->Count() - 1;
            }
            m_items->Move(found, i);
        }
        while (m_items->Count() > m_link->MappedCount())
            m_items->Remove(m_items->Count() - 1);
    } else {
        m_items->Clear();
    }
    m_showing.clear();
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Item(i)->Visible())
            m_showing.push_back(m_items->Item(i));

    m_titleOffset = (m_options & dgTitles) ? 1 : 0;
    const QFontMetrics fm(font());
    m_rowHeight = fm.height() + 3 + ((m_options & dgRowLines) ? 1 : 0);
    m_titleHeight = QFontMetrics(m_titleFont).height() + 4;
    ApplyItemAttributes();
    m_fieldPos =
        std::clamp(m_fieldPos, m_indicatorOffset, std::max(m_indicatorOffset, FieldPosCount() - 1));
    m_firstField = std::clamp(m_firstField, 0, std::max(0, int(m_showing.size()) - 1));
    UpdateRowCount();
    UpdateFieldScroll();
    if (m_editor)
        m_editor->UpdateContents();
    PlaceEditor();
    viewport()->update();
}

void TvnCustomDBGrid::PostDeferredLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_layoutPending)
                return; // a layout ran since
            m_layoutPending = false;
            if (m_layoutLock > 0)
                PostDeferredLayout();
            else
                LayoutChanged();
        },
        Qt::QueuedConnection);
}

void TvnCustomDBGrid::FieldRemoved(db::TField *field)
{
    for (NestedPopup *popup : NestedPopups(this))
        if (popup->Field == field)
            delete popup;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Item(i)->m_field == field)
            m_items->Item(i)->m_field = nullptr;
    if (!m_link->Active())
        return;
    // Inside a run of changes the dataset makes with its controls off, the
    // layout waits until the run is over.
    db::TDataSet *ds = m_link->DataSet();
    if (ds && ds->ControlsDisabled())
        PostDeferredLayout();
    else
        LayoutChanged();
}

void TvnCustomDBGrid::LayoutChangedFromLink()
{
    LayoutChanged();
}

int TvnCustomDBGrid::VisibleRecordCount() const
{
    const int room = LogicalSize().height() - (m_titleOffset ? TitleExtent() : 0);
    return std::max(1, room / std::max(1, RecordExtent()));
}

int TvnCustomDBGrid::VisibleFieldCount() const
{
    int room = LogicalSize().width() - (m_indicatorOffset ? IndicatorExtent() : 0);
    int n = 0;
    for (int i = m_firstField; i < int(m_showing.size()); ++i) {
        room -= FieldExtent(i);
        if (room < 0)
            break;
        ++n;
    }
    return std::max(1, n);
}

void TvnCustomDBGrid::UpdateRowCount()
{
    if (m_link->Active() && m_link->DataSet()) {
        if (m_updateLock == 0)
            m_link->SetBufferCount(VisibleRecordCount());
    }
    UpdateScrollBar();
}

// Only the value is set with the bar's signals blocked: the scroll area
// shows or hides a bar when it hears its range change, and a grid whose data
// opens while it is on screen is not resized to tell it otherwise.
namespace
{
void setBarValue(QScrollBar *bar, int value)
{
    const QSignalBlocker block(bar);
    bar->setValue(value);
}
} // namespace

void TvnCustomDBGrid::UpdateScrollBar()
{
    QScrollBar *bar = RecordScrollBar();
    db::TDataSet *ds = m_link->DataSet();
    if (!m_link->Active() || !ds) {
        bar->setRange(0, 0);
        return;
    }
    if (ds->IsSequenced()) {
        const int page = VisibleRecordCount();
        const int count = std::max(1, ds->RecordCount());
        bar->setRange(1, std::max(1, count));
        bar->setPageStep(page);
        bar->setSingleStep(1);
        if (ds->State() != db::dsInsert)
            setBarValue(bar, std::max(1, ds->RecNo()));
    } else {
        bar->setRange(0, 4);
        bar->setPageStep(1);
        setBarValue(bar, ds->Bof() ? 0 : ds->Eof() ? 4 : 2);
    }
}

void TvnCustomDBGrid::UpdateFieldScroll()
{
    QScrollBar *bar = FieldScrollBar();
    const int n = int(m_showing.size());
    const int visible = VisibleFieldCount();
    bar->setRange(0, std::max(0, n - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
    setBarValue(bar, m_firstField);
}

void TvnCustomDBGrid::scrollContentsBy(int, int)
{
    m_firstField = FieldScrollBar()->value();
    PlaceEditor();
    viewport()->update();
}

void TvnCustomDBGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    RunGuarded([this] { UpdateRowCount(); });
    UpdateFieldScroll();
    PlaceEditor();
}

// ---- reactions of the data link -------------------------------------------

void TvnCustomDBGrid::LinkActive(bool active)
{
    if (!active)
        HideEditor();
    m_bookmarks->SetLinkActive(active);
    qDeleteAll(NestedPopups(this));
    LayoutChanged();
    UpdateScrollBar();
    if (active && (m_options & dgAlwaysShowEditor))
        ShowEditor();
}

void TvnCustomDBGrid::DataChanged()
{
    UpdateRowCount();
    if (!m_link->Modified())
        RefreshEditor(true);
    PlaceEditor();
    viewport()->update();
}

void TvnCustomDBGrid::RecordChanged(db::TField *field)
{
    viewport()->update();
    const db::TField *selected = SelectedField();
    if (m_editor && (!field || field == selected) && selected) {
        const QString before = m_editText;
        if (GetEditText() != m_editor->text() || before != m_editText)
            RefreshEditor(false);
    }
}

void TvnCustomDBGrid::RefreshEditor(bool selectAll)
{
    if (!m_editor || !m_link->Active())
        return;
    const QString text = GetEditText();
    if (m_editor->text() != text)
        m_editor->setText(text);
    // selectAll() lays the text out once more for the same selection; this
    // runs on every record move, where that second layout was most of the
    // editor's cost.
    if (selectAll)
        m_editor->setSelection(0, int(m_editor->text().size()));
    else
        m_editor->deselect();
}

void TvnCustomDBGrid::EditingChanged()
{
    viewport()->update();
}

void TvnCustomDBGrid::FocusField(db::TField **field)
{
    if (!field || !*field)
        return;
    for (size_t i = 0; i < m_showing.size(); ++i)
        if (m_showing[i]->Field() == *field) {
            MoveToField(int(i) + m_indicatorOffset, 0);
            if (isEnabled() && isVisible()) {
                ShowEditor();
                *field = nullptr;
            }
            return;
        }
}

// ---- fields and cells -----------------------------------------------------

int TvnCustomDBGrid::SelectedIndex() const
{
    const int index = m_fieldPos - m_indicatorOffset;
    return index >= 0 && index < int(m_showing.size()) ? index : -1;
}

db::TField *TvnCustomDBGrid::SelectedField() const
{
    const int index = SelectedIndex();
    return index < 0 ? nullptr : m_showing[size_t(index)]->Field();
}

void TvnCustomDBGrid::SetSelectedIndex(int index)
{
    MoveToField(index + m_indicatorOffset, 0);
}

int TvnCustomDBGrid::CurrentRecordPos() const
{
    return m_link->ActiveRecord() + m_titleOffset;
}

int TvnCustomDBGrid::FieldPosStart(int fieldPos) const
{
    if (fieldPos < m_indicatorOffset)
        return 0;
    int x = m_indicatorOffset ? IndicatorExtent() : 0;
    const int index = fieldPos - m_indicatorOffset;
    if (index < m_firstField)
        return -1;
    for (int i = m_firstField; i < index; ++i)
        x += FieldExtent(i);
    return x;
}

int TvnCustomDBGrid::RecordPosStart(int recordPos) const
{
    if (recordPos < m_titleOffset)
        return 0;
    return (m_titleOffset ? TitleExtent() : 0) + (recordPos - m_titleOffset) * RecordExtent();
}

QRect TvnCustomDBGrid::GetCellRect(int col, int row) const
{
    const int fieldPos = m_transposed ? row : col;
    const int recordPos = m_transposed ? col : row;
    // Past the last field there is no cell, only the grid's empty rest.
    if (fieldPos < 0 || fieldPos >= FieldPosCount() || recordPos < 0)
        return {};
    const int x = FieldPosStart(fieldPos);
    if (x < 0)
        return {};
    const int w = fieldPos < m_indicatorOffset ? IndicatorExtent()
                                               : FieldExtent(fieldPos - m_indicatorOffset);
    const int h = recordPos < m_titleOffset ? TitleExtent() : RecordExtent();
    return Physical(QRect(x, RecordPosStart(recordPos), w, h));
}

void TvnCustomDBGrid::CellAt(const QPoint &physical, int &fieldPos, int &recordPos) const
{
    const QPoint p = Logical(physical);
    fieldPos = -1;
    recordPos = -1;
    int x = 0;
    if (m_indicatorOffset) {
        if (p.x() < IndicatorExtent())
            fieldPos = 0;
        x = IndicatorExtent();
    }
    for (int i = m_firstField; fieldPos < 0 && i < int(m_showing.size()); ++i) {
        const int w = FieldExtent(i);
        if (p.x() >= x && p.x() < x + w)
            fieldPos = i + m_indicatorOffset;
        x += w;
    }
    const int title = m_titleOffset ? TitleExtent() : 0;
    if (m_titleOffset && p.y() < title) {
        recordPos = 0;
    } else if (p.y() >= title) {
        const int slot = (p.y() - title) / std::max(1, RecordExtent());
        if (slot < std::max(1, m_link->RecordCount()))
            recordPos = slot + m_titleOffset;
    }
}

void TvnCustomDBGrid::ResizeBorderAt(const QPoint &logical, int &fieldPos) const
{
    fieldPos = -1;
    if (!(m_options & dgColumnResize) || m_transposed)
        return;
    int x = m_indicatorOffset ? IndicatorExtent() : 0;
    for (int i = m_firstField; i < int(m_showing.size()); ++i) {
        x += FieldExtent(i);
        if (std::abs(logical.x() - x) <= 2) {
            fieldPos = i;
            return;
        }
    }
}

// ---- painting -------------------------------------------------------------

int TvnCustomDBGrid::IndicatorGlyph(int record) const
{
    db::TDataSet *ds = m_link->DataSet();
    if (!m_link->Active() || !ds)
        return -1;
    const int active = m_activeWhilePainting >= 0 ? m_activeWhilePainting : m_link->ActiveRecord();
    const bool current = record == active;
    bool selected = false;
    if (m_bookmarks->Count() > 0 && !(current && ds->State() == db::dsInsert)) {
        const int saved = m_link->ActiveRecord();
        m_link->SetActiveRecord(record);
        selected = m_bookmarks->CurrentRowSelected();
        m_link->SetActiveRecord(saved);
    }
    if (current) {
        if (ds->State() == db::dsEdit)
            return 1;
        if (ds->State() == db::dsInsert)
            return 2;
        return selected ? 4 : 0;
    }
    return selected ? 3 : -1;
}

void TvnCustomDBGrid::PaintIndicator(QPainter &p, const QRect &r, int glyph) const
{
    if (glyph < 0)
        return;
    // Drawn in a 6 x 11 box (11 x 6 across), at the cell's far side from
    // the data, centred the other way.
    const QSize box = m_transposed ? QSize(11, 6) : QSize(6, 11);
    const QPoint origin =
        m_transposed ? QPoint(r.left() + 2, r.center().y() - box.height() / 2)
                     : QPoint(r.right() - box.width() - 1, r.center().y() - box.height() / 2);
    QRect g(origin, box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(palette().color(QPalette::ButtonText));
    p.setBrush(palette().color(QPalette::ButtonText));
    auto arrow = [&](const QRect &a) {
        QPolygon poly;
        if (m_transposed)
            poly << a.topLeft() << a.topRight() << QPoint(a.center().x(), a.bottom());
        else
            poly << a.topLeft() << a.bottomLeft() << QPoint(a.right(), a.center().y());
        p.drawPolygon(poly);
    };
    switch (glyph) {
    case 0:
        arrow(g.adjusted(1, 1, -1, -1));
        break;
    case 1: { // I-beam
        const QPoint c = g.center();
        if (m_transposed) {
            p.drawLine(g.left() + 1, c.y(), g.right() - 1, c.y());
            p.drawLine(g.left() + 1, g.top(), g.left() + 1, g.bottom());
            p.drawLine(g.right() - 1, g.top(), g.right() - 1, g.bottom());
        } else {
            p.drawLine(c.x(), g.top() + 1, c.x(), g.bottom() - 1);
            p.drawLine(g.left(), g.top() + 1, g.right(), g.top() + 1);
            p.drawLine(g.left(), g.bottom() - 1, g.right(), g.bottom() - 1);
        }
        break;
    }
    case 2: { // star
        const QPoint c = g.center();
        p.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
        p.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
        p.drawLine(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2);
        p.drawLine(c.x() - 2, c.y() + 2, c.x() + 2, c.y() - 2);
        break;
    }
    case 3:
        p.drawEllipse(QRect(g.center() - QPoint(1, 1), QSize(3, 3)));
        break;
    case 4:
        arrow(m_transposed ? QRect(g.left(), g.top(), 6, 6) : QRect(g.left(), g.top(), 6, 6));
        p.drawEllipse(QRect(m_transposed ? QPoint(g.right() - 3, g.top() + 1)
                                         : QPoint(g.left() + 1, g.bottom() - 3),
                            QSize(3, 3)));
        break;
    default:
        break;
    }
    p.restore();
}

bool TvnCustomDBGrid::IsHighlighted(int fieldIndex, int record) const
{
    bool highlighted = false;
    if ((m_options & dgMultiSelect) && m_link->Active() && m_bookmarks->Count() > 0)
        highlighted = m_bookmarks->CurrentRowSelected();
    const int active = m_activeWhilePainting >= 0 ? m_activeWhilePainting : m_link->ActiveRecord();
    if (!highlighted && record == active && fieldIndex + m_indicatorOffset == m_fieldPos &&
        ((m_options & dgAlwaysShowSelection) || hasFocus() || (m_editor && m_editor->hasFocus())) &&
        (m_updateLock == 0 || (m_options & dgRowSelect)))
        highlighted = true;
    if (!highlighted)
        return false;
    const int low = std::min(m_rangeStart, m_rangeEnd);
    const int high = std::max(m_rangeStart, m_rangeEnd);
    return WholeRecords() || (fieldIndex >= low && fieldIndex <= high);
}

void TvnCustomDBGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QPalette pal = palette();
    const QSize size = LogicalSize();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    const QColor fixed = pal.color(QPalette::Button);
    const QColor lines = pal.color(QPalette::Mid);
    const bool colLines = m_options & dgColLines;
    const bool rowLines = m_options & dgRowLines;
    const int title = m_titleOffset ? TitleExtent() : 0;
    const int indicator = m_indicatorOffset ? IndicatorExtent() : 0;

    // Field-axis positions of the showing fields.
    struct Span {
        int index, start, extent;
    };
    std::vector<Span> spans;
    for (int i = m_firstField, x = indicator; i < int(m_showing.size()) && x < size.width(); ++i) {
        const int w = FieldExtent(i);
        if (w > 0)
            spans.push_back({i, x, w});
        x += std::max(0, w);
    }

    // One line at a computed point, in a cell clipped by its caller: a grid
    // draws many cells, and laying each text out as a paragraph costs
    // several times more.
    auto drawText = [&](const QRect &cell, const QString &text, Qt::Alignment align) {
        if (text.isEmpty())
            return;
        const QRect inner = cell.adjusted(2, 0, -3, 0);
        const QFontMetrics fm = p.fontMetrics();
        int x = inner.left();
        if (align & (Qt::AlignRight | Qt::AlignHCenter)) {
            const int width = fm.horizontalAdvance(text);
            x = (align & Qt::AlignRight) ? inner.right() + 1 - width
                                         : inner.left() + (inner.width() - width) / 2;
        }
        const int y = inner.top() + (inner.height() - fm.height()) / 2 + fm.ascent();
        p.drawText(x, y, text);
    };
    auto fixedCell = [&](const QRect &cell) {
        p.fillRect(cell, fixed);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(cell.topLeft(), cell.topRight());
        p.drawLine(cell.topLeft(), cell.bottomLeft());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        p.drawLine(cell.topRight(), cell.bottomRight());
    };

    // Titles and the corner.
    if (m_titleOffset) {
        if (indicator)
            fixedCell(Physical(QRect(0, 0, indicator, title)));
        for (const Span &s : spans) {
            const QRect cell = Physical(QRect(s.start, 0, s.extent, title));
            fixedCell(cell);
            const TColumnTitle *t = m_showing[size_t(s.index)]->Title();
            p.setFont(t->Font());
            p.setPen(pal.color(QPalette::ButtonText));
            p.setClipRect(cell.adjusted(2, 0, -3, 0));
            drawText(cell, t->GetCaption(), t->Alignment());
            p.setClipping(false);
        }
    }

    db::TDataSet *ds = m_link->DataSet();
    if (!m_link->Active() || !ds) {
        return;
    }
    const int saved = m_link->ActiveRecord();
    m_activeWhilePainting = saved;
    struct Done {
        int &active;
        ~Done() { active = -1; }
    } done{m_activeWhilePainting};
    const QColor highlight = pal.color(QPalette::Highlight);
    const QColor highlightText = pal.color(QPalette::HighlightedText);
    const QColor text =
        isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
    const int extent = RecordExtent();
    const int shown = ShownRecordCount();
    if (indicator)
        for (int r = 0; r < shown; ++r) {
            m_link->SetActiveRecord(r);
            const QRect cell = Physical(QRect(0, title + r * extent, indicator, extent));
            fixedCell(cell);
            PaintIndicator(p, cell, IndicatorGlyph(r));
        }
    // Column by column: one font, colour and clip for all the column's cells;
    // the lines come after, one per row and column.
    std::vector<bool> selected(size_t(std::max(0, shown)), false);
    if ((m_options & dgMultiSelect) && m_bookmarks->Count() > 0)
        for (int r = 0; r < shown; ++r) {
            m_link->SetActiveRecord(r);
            selected[size_t(r)] = m_bookmarks->CurrentRowSelected();
        }
    const bool whole = WholeRecords();
    const int low = std::min(m_rangeStart, m_rangeEnd);
    const int high = std::max(m_rangeStart, m_rangeEnd);
    const bool showsCurrent =
        (m_options & dgAlwaysShowSelection) || hasFocus() || (m_editor && m_editor->hasFocus());
    const bool dataCellEvent = OnDrawDataCell && !m_items->Customized();
    for (const Span &s : spans) {
        TDBGridItem *item = m_showing[size_t(s.index)];
        const QColor colour = item->Color();
        const Qt::Alignment align = item->Alignment();
        const db::TField *field = item->Field();
        const bool inRange = whole || (s.index >= low && s.index <= high);
        std::vector<bool> hi(size_t(std::max(0, shown)), false);
        for (int r = 0; r < shown; ++r) {
            const bool current = r == saved && s.index + m_indicatorOffset == m_fieldPos &&
                                 showsCurrent && (m_updateLock == 0 || (m_options & dgRowSelect));
            hi[size_t(r)] = inRange && (selected[size_t(r)] || current);
            p.fillRect(Physical(QRect(s.start, title + r * extent, s.extent, extent)),
                       hi[size_t(r)] ? highlight : colour);
        }
        p.setFont(item->Font());
        const QRect clip =
            Physical(QRect(s.start + 2, title, std::max(0, s.extent - 5), shown * extent));
        p.setClipRect(clip);
        for (int r = 0; r < shown; ++r) {
            m_link->SetActiveRecord(r);
            const QRect cell = Physical(QRect(s.start, title + r * extent, s.extent, extent));
            if (DefaultDrawing) {
                p.setPen(hi[size_t(r)] ? highlightText : text);
                drawText(cell, CellText(field), align);
            }
            if (dataCellEvent || OnDrawColumnCell) {
                // The host draws on the whole cell with a painter of its own
                // making; the next cell gets the column's again.
                p.save();
                p.setClipping(false);
                if (dataCellEvent)
                    OnDrawDataCell(p, cell, item->Field(), hi[size_t(r)]);
                if (OnDrawColumnCell)
                    OnDrawColumnCell(p, cell, s.index, item, hi[size_t(r)]);
                p.restore();
            }
        }
        p.setClipping(false);
    }
    if (colLines || rowLines) {
        p.setPen(lines);
        const int end = spans.empty() ? indicator : spans.back().start + spans.back().extent;
        const int bottom = title + shown * extent;
        if (rowLines)
            for (int r = 1; r <= shown; ++r)
                p.drawLine(Physical(QRect(indicator, title + r * extent - 1, end - indicator, 1))
                               .topLeft(),
                           Physical(QRect(end - 1, title + r * extent - 1, 1, 1)).topLeft());
        if (colLines)
            for (const Span &s : spans)
                p.drawLine(Physical(QRect(s.start + s.extent - 1, title, 1, 1)).topLeft(),
                           Physical(QRect(s.start + s.extent - 1, bottom - 1, 1, 1)).topLeft());
    }
    m_link->SetActiveRecord(saved);
    // The focus frame on the current cell when no editor covers it.
    if (DefaultDrawing && hasFocus() && !(m_options & dgRowSelect) && !EditorMode()) {
        const QRect cell = GetCellRect(m_transposed ? CurrentRecordPos() : m_fieldPos,
                                       m_transposed ? m_fieldPos : CurrentRecordPos());
        if (cell.isValid()) {
            p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

// ---- the editor -----------------------------------------------------------

bool TvnCustomDBGrid::EditorMode() const
{
    return m_editor && !m_editor->isHidden();
}

void TvnCustomDBGrid::ShowEditor()
{
    if (m_layoutLock > 0 || !(m_options & dgEditing) || !m_link->Active() || !SelectedField())
        return;
    if (!m_editor)
        m_editor = new TDBGridInplaceEdit(this);
    m_editor->UpdateContents();
    if (m_editor->isHidden() || !m_link->Modified())
        RefreshEditor(true);
    m_editor->show();
    PlaceEditor();
    if (hasFocus())
        m_editor->setFocus();
}

void TvnCustomDBGrid::HideEditor()
{
    if (!m_editor || m_editor->isHidden())
        return;
    const bool focused = m_editor->hasFocus();
    m_editor->CloseUp(false);
    m_editor->hide();
    if (focused)
        setFocus();
}

void TvnCustomDBGrid::PlaceEditor()
{
    if (!m_editor)
        return;
    if (!m_link->Active() || !SelectedField()) {
        HideEditor();
        return;
    }
    const QRect cell = GetCellRect(m_transposed ? CurrentRecordPos() : m_fieldPos,
                                   m_transposed ? m_fieldPos : CurrentRecordPos());
    if (!cell.isValid()) {
        m_editor->setGeometry(-1000, -1000, 10, 10);
        return;
    }
    m_editor->setGeometry(cell.adjusted(0, 0, -1, -1));
    // The editor reads as the title of the field it edits.
    const QString title = ShownTitle(SelectedIndex());
    if (m_editor->accessibleName() != title)
        m_editor->setAccessibleName(title);
    if (m_options & dgAlwaysShowEditor && m_editor->isHidden())
        ShowEditor();
}

QString TvnCustomDBGrid::GetEditText()
{
    QString text;
    db::TField *field = SelectedField();
    if (m_link->Active() && field && !field->IsNull()) {
        if (field->DataType() == db::ftBlob)
            text = QString::fromLatin1(field->AsBytes().left(100).toHex().toUpper());
        else
            text = field->AsString();
    }
    m_editText = text;
    return text;
}

void TvnCustomDBGrid::SetEditText(const QString &text)
{
    m_editText = text;
    m_link->SetModified();
    viewport()->update();
}

bool TvnCustomDBGrid::CanEditModify()
{
    if (m_readOnly || !m_link->Active() || m_link->ReadOnly() || SelectedIndex() < 0)
        return false;
    const TDBGridItem *item = m_showing[size_t(SelectedIndex())];
    db::TField *field = item->Field();
    db::TDataSet *ds = m_link->DataSet();
    // A lookup cell changes the field its key comes from.
    db::TField *target = field && field->FieldKind == db::fkLookup
                             ? ds->FindField(field->KeyFields)
                             : field;
    if (item->ReadOnly() || !target || target->ReadOnly || target->Calculated() ||
        !ds->CanModify() || (target == field && IsNonText(field->DataType())))
        return false;
    m_link->Edit();
    return m_link->Editing();
}

void TvnCustomDBGrid::CommitEdit()
{
    if (m_link->Active() && m_link->Modified())
        m_link->UpdateData();
}

namespace
{

// The room of a text field's column: as the server described it where it
// did, else the field's size in the UTF-8 bytes the client sends.
TTextRoom FieldTextRoom(const db::TField *f)
{
    if (!f || (f->DataType() != db::ftString && f->DataType() != db::ftWideString &&
               f->DataType() != db::ftFixedChar))
        return {};
    if (auto *ds = dynamic_cast<access::TOCIDataSet *>(f->DataSet()))
        if (const access::TOCIFieldDef *column = ds->FieldDefOf(f))
            return ColumnTextRoom(*column, column->CharLength > 0 || !ds->Database()
                                               ? TDbCharset()
                                               : TDbCharset::Of(*ds->Database()));
    TTextRoom room;
    if (f->Size() > 0) {
        room.unit = TTextRoom::Bytes;
        room.Limit = f->Size();
    }
    return room;
}

} // namespace

TTextRoom TvnCustomDBGrid::EditRoom() const
{
    return FieldTextRoom(SelectedField());
}

void TvnCustomDBGrid::CheckRoom(const db::TField *field, const QString &text)
{
    const TTextRoom room = FieldTextRoom(field);
    if (!room.Holds(text))
        throw db::EDatabaseError(RoomRefusal(field, room, room.LengthOf(text)));
}

QString TvnCustomDBGrid::RoomRefusal(const db::TField *field, const TTextRoom &room, qint64 length)
{
    return QCoreApplication::translate("vndbgrid",
                                       "%1 に入力できるのは %2までです。%3の値は入力できません。")
        .arg(field ? field->DisplayName() : QString(), room.Amount(room.Limit), room.Amount(length));
}

TEditStyle TvnCustomDBGrid::EditStyle() const
{
    if (m_editor)
        m_editor->UseLookupList = false;
    if (SelectedIndex() < 0)
        return esSimple;
    const TDBGridItem *item = m_showing[size_t(SelectedIndex())];
    switch (item->ButtonStyle()) {
    case cbsEllipsis:
        return esEllipsis;
    case cbsNone:
        return esSimple;
    case cbsAuto:
        break;
    }
    const db::TField *field = item->Field();
    if (field && field->FieldKind == db::fkLookup) {
        const db::TDataSet *ds = m_link->DataSet();
        const db::TField *key = ds ? ds->FindField(field->KeyFields) : nullptr;
        if (key && !key->ReadOnly && !key->Calculated() && !item->m_readOnly.value_or(false) &&
            m_link->Active() && !m_link->ReadOnly()) {
            if (m_editor)
                m_editor->UseLookupList = true;
            return esPickList;
        }
    }
    if (!item->PickList.isEmpty() && !item->ReadOnly())
        return esPickList;
    if (const db::TField *f = item->Field())
        if (f->DataType() == db::ftDataSet || f->DataType() == db::ftReference)
            return esEllipsis;
    return esSimple;
}

// ---- copy -----------------------------------------------------------------

QString TvnCustomDBGrid::SelectionText()
{
    if (m_bookmarks->Count() == 0) {
        const db::TField *field = SelectedField();
        return field ? field->AsString() : QString();
    }
    WaitCursor wait;
    db::TDataSet *ds = m_link->DataSet();
    ControlsDisabled off(ds);
    const db::TBookmark back = ds->Bookmark();
    struct Return {
        db::TDataSet *ds;
        const db::TBookmark &bookmark;
        ~Return()
        {
            if (!bookmark.isEmpty())
                ds->GotoBookmark(bookmark);
        }
    } ret{ds, back};
    const bool whole = WholeRecords();
    const int low = std::min(m_rangeStart, m_rangeEnd);
    const int high = std::max(m_rangeStart, m_rangeEnd);
    const bool lines = m_bookmarks->Count() > 1;
    QString text;
    for (int b = 0; b < m_bookmarks->Count(); ++b) {
        ds->GotoBookmark(m_bookmarks->Items(b));
        for (int i = 0; i < ds->Fields().Count(); ++i) {
            const db::TField *field = ds->Fields()[i];
            if (!field->Visible || !(whole || (i >= low && i <= high)))
                continue;
            if (whole ? i > 0 : i > low)
                text += u'\t';
            if (field->DataType() != db::ftOraBlob && field->DataType() != db::ftOraClob)
                text += QuoteTabularValue(field->AsString());
        }
        if (lines)
            text += QLatin1String("\r\n");
    }
    return text;
}

void TvnCustomDBGrid::CopyToClipboard()
{
    RunGuarded([this] {
        if (!m_link->Active())
            return;
        const QString text = SelectionText();
        if (m_bookmarks->Count() > 0 || SelectedField())
            QGuiApplication::clipboard()->setText(text);
    });
}

void TvnCustomDBGrid::SelectAll()
{
    RunGuarded([this] {
        db::TDataSet *ds = m_link->DataSet();
        if (!m_link->Active() || !ds || ds->IsEmpty())
            return;
        if (m_editor && !m_editor->isHidden() && m_editor->selectedText() != m_editor->text()) {
            m_editor->selectAll();
            return;
        }
        ds->CheckBrowseMode();
        ControlsDisabled off(ds);
        const db::TBookmark back = ds->Bookmark();
        for (ds->First(); !ds->Eof(); ds->Next())
            m_bookmarks->SetCurrentRowSelected(true);
        ds->GotoBookmark(back);
        m_rangeStart = 0;
        m_rangeEnd = int(m_showing.size());
    });
    viewport()->update();
}

// ---- record per row -------------------------------------------------------

TvnDBGridV::TvnDBGridV(QWidget *parent) : TvnCustomDBGrid(false, parent)
{
    m_items = std::make_unique<TDBGridColumns>(this);
    LayoutChanged();
}

TvnDBGridV::~TvnDBGridV()
{
    m_link->SetDataSource(nullptr);
}

bool &TvnDBGridV::WholeRecords() const
{
    return WholeRecordsV;
}

int TvnDBGridV::FieldExtent(int field) const
{
    return static_cast<TColumn *>(m_showing[size_t(field)])->GetWidth();
}

void TvnDBGridV::SetFieldExtent(int field, int extent)
{
    static_cast<TColumn *>(m_showing[size_t(field)])->SetWidth(extent);
}

void TvnDBGridV::ApplyItemAttributes()
{
    for (TDBGridItem *item : m_showing) {
        db::TField *f = item->Field();
        if (f && f->DataType() == db::ftDateTime && f->DisplayWidth == 18)
            // The short date and time formats: "yyyy/MM/dd" and "HH:mm:ss".
            f->DisplayWidth = 10 + 1 + 8;
    }
}

// ---- record per column ----------------------------------------------------

TvnDBGridH::TvnDBGridH(QWidget *parent) : TvnCustomDBGrid(true, parent)
{
    m_items = std::make_unique<TDBGridRows>(this);
    LayoutChanged();
}

TvnDBGridH::~TvnDBGridH()
{
    m_link->SetDataSource(nullptr);
}

bool &TvnDBGridH::WholeRecords() const
{
    return WholeRecordsH;
}

void TvnDBGridH::SetDefaultColWidth(int width)
{
    m_defaultColWidth = std::max(1, width);
    LayoutChanged();
}

int TvnDBGridH::GetColWidth(int i) const
{
    return i < m_titleOffset ? m_titleColWidth : m_defaultColWidth;
}

void TvnDBGridH::ApplyItemAttributes()
{
    m_titleColWidth = 64;
    if (m_titleOffset) {
        const QFontMetrics fm(font());
        for (const TDBGridItem *item : m_showing)
            m_titleColWidth =
                std::max(m_titleColWidth, fm.horizontalAdvance(item->Title()->GetCaption()) + 4);
    }
}

} // namespace vn
