// The grids' shared model: titles, columns and rows, the data link with its
// field map, and the record selection.
#include "controls/vndbgrid.h"

#include "access/dbdataset.h"
#include "access/dbfields.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

namespace vn
{

namespace
{

const char *const kGridLimit = "グリッドの 256 カラム数の限界を超えました";
const char *const kDataSetClosed = "データセットは閉じているため, この操作は実行できません";
constexpr int kMaxMapEntries = 0x0FFFFFFF;

// Characters a field shows when it has no display width of its own.
int DefaultDisplayWidth(const db::TField *field)
{
    switch (field->DataType()) {
    case db::ftString:
    case db::ftFixedChar:
    case db::ftWideString:
        return std::clamp(field->Size(), 1, 64);
    case db::ftSmallint:
    case db::ftWord:
        return 6;
    case db::ftDate:
        return 10;
    case db::ftTime:
        return 8;
    case db::ftDateTime:
        return 18;
    case db::ftBoolean:
        return 5;
    case db::ftBytes:
    case db::ftVarBytes:
        return std::clamp(field->Size() * 2, 4, 64);
    case db::ftMemo:
    case db::ftOraClob:
    case db::ftFmtMemo:
        return 30;
    default:
        return 10;
    }
}

} // namespace

// ---- titles ---------------------------------------------------------------

QString TColumnTitle::GetCaption() const
{
    if (m_caption)
        return *m_caption;
    if (const db::TField *f = m_item->Field())
        return f->DisplayName();
    return m_item->FieldName();
}

void TColumnTitle::SetCaption(const QString &caption)
{
    // A column the grid made for itself labels its field instead.
    TvnCustomDBGrid *grid = m_item->Grid();
    if (!m_item->Stored() && grid && grid->DataLink()->Active() && m_item->Field()) {
        m_item->Field()->DisplayLabel = caption;
        grid->LayoutChanged();
        return;
    }
    m_caption = caption;
    if (grid)
        grid->LayoutChanged();
}

QColor TColumnTitle::Color() const
{
    if (m_color)
        return *m_color;
    if (TvnCustomDBGrid *grid = m_item->Grid())
        return grid->palette().color(QPalette::Button);
    return QApplication::palette().color(QPalette::Button);
}

QFont TColumnTitle::Font() const
{
    if (m_font)
        return *m_font;
    if (TvnCustomDBGrid *grid = m_item->Grid())
        return grid->TitleFont();
    return m_item->Font();
}

void TColumnTitle::RestoreDefaults()
{
    m_caption.reset();
    m_alignment.reset();
    m_color.reset();
    m_font.reset();
}

// ---- items ----------------------------------------------------------------

TDBGridItem::TDBGridItem(TDBGridItems *owner, bool stored)
    : m_owner(owner), m_stored(stored), m_title(this)
{
}

TvnCustomDBGrid *TDBGridItem::Grid() const
{
    return m_owner ? m_owner->Grid() : nullptr;
}

int TDBGridItem::Index() const
{
    return m_owner ? m_owner->IndexOf(this) : -1;
}

db::TField *TDBGridItem::Field() const
{
    if (!m_field && !m_fieldName.isEmpty()) {
        TvnCustomDBGrid *grid = Grid();
        db::TDataSet *ds = grid ? grid->DataLink()->DataSet() : nullptr;
        if (ds && (ds->Active() || !ds->DefaultFields()))
            m_field = ds->FindField(m_fieldName);
    }
    return m_field;
}

void TDBGridItem::SetField(db::TField *field)
{
    if (m_field == field && (!field || m_fieldName == field->FieldName))
        return;
    m_field = field;
    if (field)
        m_fieldName = field->FieldName;
    else if (!m_stored)
        m_fieldName.clear();
    RestoreDefaults();
}

void TDBGridItem::SetFieldName(const QString &name)
{
    TvnCustomDBGrid *grid = Grid();
    db::TDataSet *ds = grid ? grid->DataLink()->DataSet() : nullptr;
    db::TField *field = ds && !name.isEmpty() ? ds->FindField(name) : nullptr;
    m_fieldName = name;
    m_field = field;
    Changed();
}

Qt::Alignment TDBGridItem::Alignment() const
{
    if (m_alignment)
        return *m_alignment;
    if (const db::TField *f = Field()) {
        switch (f->DataType()) {
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftFloat:
        case db::ftCurrency:
        case db::ftBCD:
        case db::ftLargeint:
        case db::ftAutoInc:
            return Qt::AlignRight;
        default:
            break;
        }
    }
    return Qt::AlignLeft;
}

void TDBGridItem::SetAlignment(Qt::Alignment a)
{
    m_alignment = a;
    Changed();
}

bool TDBGridItem::ReadOnly() const
{
    if (m_readOnly)
        return *m_readOnly;
    const TvnCustomDBGrid *grid = Grid();
    const db::TField *f = Field();
    return (grid && grid->ReadOnly()) || (f && f->ReadOnly);
}

void TDBGridItem::SetReadOnly(bool value)
{
    TvnCustomDBGrid *grid = Grid();
    if (!m_stored && grid && grid->DataLink()->Active() && Field())
        Field()->ReadOnly = value;
    else
        m_readOnly = value;
    Changed();
}

QColor TDBGridItem::Color() const
{
    if (m_color)
        return *m_color;
    if (const TvnCustomDBGrid *grid = Grid())
        return grid->palette().color(QPalette::Base);
    return QApplication::palette().color(QPalette::Base);
}

QFont TDBGridItem::Font() const
{
    if (m_font)
        return *m_font;
    if (const TvnCustomDBGrid *grid = Grid())
        return grid->font();
    return QApplication::font();
}

void TDBGridItem::SetVisible(bool value)
{
    if (m_visible == value)
        return;
    m_visible = value;
    if (TvnCustomDBGrid *grid = Grid())
        grid->LayoutChanged();
}

void TDBGridItem::SetButtonStyle(TColumnButtonStyle style)
{
    if (m_buttonStyle == style)
        return;
    m_buttonStyle = style;
    Changed();
}

TImeMode TDBGridItem::ImeMode() const
{
    if (m_imeMode)
        return *m_imeMode;
    const TvnCustomDBGrid *grid = Grid();
    return grid ? grid->ImeMode : imDontCare;
}

QString TDBGridItem::ImeName() const
{
    if (m_imeName)
        return *m_imeName;
    const TvnCustomDBGrid *grid = Grid();
    return grid ? grid->ImeName : QString();
}

void TDBGridItem::RestoreDefaults()
{
    m_imeMode.reset();
    m_imeName.reset();
    m_alignment.reset();
    m_readOnly.reset();
    m_color.reset();
    m_font.reset();
    m_title.RestoreDefaults();
    PickList.clear();
    m_buttonStyle = cbsAuto;
}

void TDBGridItem::Changed()
{
    if (TvnCustomDBGrid *grid = Grid())
        grid->viewport()->update();
}

int TColumn::DefaultWidth() const
{
    const TvnCustomDBGrid *grid = Grid();
    if (!grid)
        return 64;
    const db::TField *f = Field();
    if (!f)
        return 64;
    const int chars = f->DisplayWidth > 0 ? f->DisplayWidth : DefaultDisplayWidth(f);
    const QFontMetrics fm(Font());
    int width = chars * fm.horizontalAdvance(QLatin1Char('0')) + 4;
    if (grid->Options() & dgTitles) {
        const QFont titleFont = Title()->Font();
        const QString caption = Title()->GetCaption();
        if (m_captionWidth < 0 || caption != m_measuredCaption || titleFont != m_measuredFont) {
            m_captionWidth = QFontMetrics(titleFont).horizontalAdvance(caption);
            m_measuredCaption = caption;
            m_measuredFont = titleFont;
        }
        width = std::max(width, m_captionWidth + 4);
    }
    return width;
}

int TColumn::GetWidth() const
{
    if (!Visible())
        return -1;
    return m_width ? *m_width : DefaultWidth();
}

void TColumn::SetWidth(int width)
{
    if (width < 0)
        return;
    if (m_width || width != DefaultWidth())
        m_width = width;
    if (TvnCustomDBGrid *grid = Grid())
        grid->viewport()->update();
}

void TColumn::RestoreDefaults()
{
    TDBGridItem::RestoreDefaults();
    m_width.reset();
}

// ---- collections ----------------------------------------------------------

TDBGridItem *TDBGridItems::AddItem(bool stored)
{
    m_items.push_back(NewItem(stored));
    TDBGridItem *item = m_items.back().get();
    if (stored && m_grid)
        m_grid->LayoutChanged();
    return item;
}

void TDBGridItems::Clear()
{
    m_items.clear();
}

bool TDBGridItems::Customized() const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const auto &item) { return item->Stored(); });
}

void TDBGridItems::SetCustomized(bool value)
{
    m_grid->BeginLayout();
    m_items.clear();
    if (value) {
        if (db::TDataSet *ds = m_grid->DataLink()->DataSet())
            for (int i = 0; i < ds->Fields().Count(); ++i) {
                m_items.push_back(NewItem(true));
                m_items.back()->SetField(ds->Fields()[i]);
            }
    }
    m_grid->EndLayout();
}

int TDBGridItems::IndexOf(const TDBGridItem *item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

void TDBGridItems::Move(int from, int to)
{
    if (from == to)
        return;
    auto item = std::move(m_items.at(size_t(from)));
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + std::clamp(to, 0, int(m_items.size())), std::move(item));
}

void TDBGridItems::Remove(int index)
{
    m_items.erase(m_items.begin() + index);
}

std::unique_ptr<TDBGridItem> TDBGridColumns::NewItem(bool stored)
{
    return std::make_unique<TColumn>(this, stored);
}

std::unique_ptr<TDBGridItem> TDBGridRows::NewItem(bool stored)
{
    return std::make_unique<TRow>(this, stored);
}

// ---- data link ------------------------------------------------------------

void TGridDataLink::AddMapping(const QString &fieldName)
{
    if (m_map.size() >= size_t(kMaxMapEntries))
        throw EInvalidGridOperation(QString::fromUtf8(kGridLimit));
    db::TDataSet *ds = DataSet();
    db::TField *field = nullptr;
    if (ds && !fieldName.isEmpty())
        field = m_sparse ? ds->FindField(fieldName) : ds->FieldByName(fieldName);
    m_map.push_back(field ? ds->Fields().IndexOf(field) : -1);
}

db::TField *TGridDataLink::GetMappedField(int index) const
{
    if (index < 0 || index >= int(m_map.size()) || m_map[size_t(index)] < 0)
        return nullptr;
    const db::TDataSet *ds = DataSet();
    if (!ds || m_map[size_t(index)] >= ds->Fields().Count())
        return nullptr;
    return ds->Fields()[m_map[size_t(index)]];
}

void TGridDataLink::Reset()
{
    if (m_modified)
        RecordChanged(nullptr);
    else if (DataSet())
        DataSet()->Cancel();
}

void TGridDataLink::UpdateData()
{
    m_inUpdateData = true;
    struct Done {
        TGridDataLink *l;
        ~Done() { l->m_inUpdateData = false; }
    } done{this};
    if (m_modified) {
        if (db::TField *field = m_grid->SelectedField()) {
            // A text longer than the column stays in the editor, unsaved.
            TvnCustomDBGrid::CheckRoom(field, m_grid->m_editText);
            field->SetAsString(m_grid->m_editText);
        }
        m_modified = false;
    }
}

void TGridDataLink::ActiveChanged()
{
    m_grid->LinkActive(Active());
    m_modified = false;
}

void TGridDataLink::DataSetChanged()
{
    m_grid->DataChanged();
    m_modified = false;
}

void TGridDataLink::DataSetScrolled(int)
{
    m_grid->DataChanged();
}

void TGridDataLink::LayoutChanged()
{
    m_grid->LayoutChangedFromLink();
    db::TDataLink::LayoutChanged();
}

void TGridDataLink::RecordChanged(db::TField *field)
{
    m_grid->RecordChanged(field);
    m_modified = false;
}

void TGridDataLink::EditingChanged()
{
    m_grid->EditingChanged();
}

void TGridDataLink::FocusControl(db::TField **field)
{
    m_grid->FocusField(field);
}

void TGridDataLink::FieldRemoved(db::TField *field)
{
    m_grid->FieldRemoved(field);
}

// ---- record selection -----------------------------------------------------

db::TBookmark TBookmarkList::CurrentRow() const
{
    if (!m_linkActive)
        throw EInvalidGridOperation(QString::fromUtf8(kDataSetClosed));
    return m_grid->DataLink()->DataSet()->Bookmark();
}

int TBookmarkList::Compare(const db::TBookmark &a, const db::TBookmark &b) const
{
    const int c = m_grid->DataLink()->DataSet()->CompareBookmarks(a, b);
    return (c > 0) - (c < 0);
}

bool TBookmarkList::Find(const db::TBookmark &bookmark, int &index) const
{
    if (m_cacheIndex >= 0 && bookmark == m_cacheKey) {
        index = m_cacheIndex;
        return m_cacheFound;
    }
    ++m_searches;
    int low = 0;
    int high = int(m_list.size()) - 1;
    bool found = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int c = Compare(m_list[size_t(middle)], bookmark);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                low = middle;
            }
        }
    }
    index = low;
    m_cacheKey = bookmark;
    m_cacheIndex = low;
    m_cacheFound = found;
    return found;
}

bool TBookmarkList::CurrentRowSelected() const
{
    const db::TBookmark current = CurrentRow();
    int index = 0;
    return !current.isEmpty() && Find(current, index);
}

void TBookmarkList::SetCurrentRowSelected(bool value)
{
    const db::TBookmark current = CurrentRow();
    if (current.isEmpty())
        return;
    int index = 0;
    if (Find(current, index) == value)
        return;
    if (value)
        m_list.insert(m_list.begin() + index, current);
    else
        m_list.erase(m_list.begin() + index);
    m_cacheIndex = -1;
    m_grid->viewport()->update();
}

void TBookmarkList::Clear()
{
    if (m_list.empty())
        return;
    m_list.clear();
    m_cacheIndex = -1;
    m_grid->viewport()->update();
}

void TBookmarkList::Delete()
{
    db::TDataSet *ds = m_grid->DataLink()->DataSet();
    ds->DisableControls();
    struct Enable {
        db::TDataSet *ds;
        ~Enable() { ds->EnableControls(); }
    } enable{ds};
    // One save: a failure leaves every record of the selection where it was.
    try {
        ds->WriteBatch([&] {
            while (!m_list.empty()) {
                ds->GotoBookmark(m_list.back());
                ds->Delete();
                m_list.pop_back();
                m_cacheIndex = -1;
            }
        });
    } catch (...) {
        // The rows were read again: what stays selected names nothing.
        Clear();
        throw;
    }
}

void TBookmarkList::SetLinkActive(bool value)
{
    Clear();
    m_linkActive = value;
}

} // namespace vn
