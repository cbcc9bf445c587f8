#include "controls/vnchklst.h"

#include "controls/vncheckglyph_p.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vn
{

namespace
{

enum Role {
    RoleLeft = Qt::UserRole + 40,
    RoleRight,
    RoleLeftDisabled,
    RoleRightDisabled,
    RoleUserData,
};

// Paints the two boxes in front of the item's text.
class TwoBoxDelegate : public QStyledItemDelegate
{
public:
    explicit TwoBoxDelegate(TvnCheckListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int box = m_list->boxWidth();
        const bool rtl = option.direction == Qt::RightToLeft;
        const bool enabled = option.state & QStyle::State_Enabled;
        const bool leftDisabled = index.data(RoleLeftDisabled).toBool();
        const bool rightDisabled = index.data(RoleRightDisabled).toBool();

        QStyleOptionViewItem text = option;
        if (rtl)
            text.rect.setRight(option.rect.right() - 2 * box);
        else
            text.rect.setLeft(option.rect.left() + 2 * box);
        if (leftDisabled)
            text.palette.setColor(QPalette::Text,
                                  option.palette.color(QPalette::Disabled, QPalette::Text));
        QStyledItemDelegate::paint(painter, text, index);

        for (int side = 0; side < 2; ++side) {
            // The left box comes first in reading order.
            const int x =
                rtl ? option.rect.right() + 1 - (side + 1) * box : option.rect.left() + side * box;
            const QRect cell(x, option.rect.top(), box, option.rect.height());
            const int state = index.data(side == 0 ? RoleLeft : RoleRight).toInt();
            const bool boxEnabled = enabled && !(side == 0 ? leftDisabled : rightDisabled);
            internal::DrawCheckGlyph(painter, m_list, cell, state, boxEnabled,
                                     m_list->Flat() ? internal::GlyphFrame::Clipped
                                                    : internal::GlyphFrame::Raised);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A pixel above and below the glyph keeps the boxes of two rows
        // from touching.
        const int glyph = internal::CheckGlyphSize(m_list).height() + 2;
        s.setHeight(qMax(qMax(s.height(), option.fontMetrics.boundingRect("Wg").height()), glyph));
        s.setWidth(s.width() + 2 * m_list->boxWidth());
        return s;
    }

private:
    TvnCheckListBox *m_list;
};

} // namespace

TvnCheckListBox::TvnCheckListBox(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new TwoBoxDelegate(this));
}

void TvnCheckListBox::setFlat(bool on)
{
    m_flat = on;
    viewport()->update();
}

int TvnCheckListBox::boxWidth() const
{
    return internal::CheckGlyphSize(this).width() + 2;
}

QListWidgetItem *TvnCheckListBox::at(int index) const
{
    QListWidgetItem *i = index >= 0 ? item(index) : nullptr;
    if (!i)
        throw EListError(index);
    return i;
}

TvnCheckListBox::TCheckBoxState TvnCheckListBox::GetStateL(int index) const
{
    return TCheckBoxState(at(index)->data(RoleLeft).toInt());
}

TvnCheckListBox::TCheckBoxState TvnCheckListBox::GetStateR(int index) const
{
    return TCheckBoxState(at(index)->data(RoleRight).toInt());
}

void TvnCheckListBox::SetStateL(int index, TCheckBoxState state)
{
    at(index)->setData(RoleLeft, int(state));
}

void TvnCheckListBox::SetStateR(int index, TCheckBoxState state)
{
    at(index)->setData(RoleRight, int(state));
}

bool TvnCheckListBox::GetEnabledL(int index) const
{
    return !at(index)->data(RoleLeftDisabled).toBool();
}

bool TvnCheckListBox::GetEnabledR(int index) const
{
    return !at(index)->data(RoleRightDisabled).toBool();
}

void TvnCheckListBox::SetEnabledL(int index, bool on)
{
    at(index)->setData(RoleLeftDisabled, !on);
}

void TvnCheckListBox::SetEnabledR(int index, bool on)
{
    at(index)->setData(RoleRightDisabled, !on);
}

qint32 TvnCheckListBox::ItemData(int index) const
{
    return at(index)->data(RoleUserData).toInt();
}

void TvnCheckListBox::SetItemData(int index, qint32 value)
{
    at(index)->setData(RoleUserData, value);
}

qint32 TvnCheckListBox::packed(int index) const
{
    return (qint32(GetStateL(index)) << 16) | qint32(GetStateR(index));
}

void TvnCheckListBox::SaveValue()
{
    m_snapshot.clear();
    for (int i = 0; i < count(); ++i)
        m_snapshot.append(packed(i));
}

bool TvnCheckListBox::IsChanged() const
{
    if (count() != m_snapshot.size())
        return true;
    for (int i = 0; i < count(); ++i)
        if (packed(i) != m_snapshot[i])
            return true;
    return false;
}

bool TvnCheckListBox::ItemChanged(int index) const
{
    if (index < 0 || index >= count() || index >= m_snapshot.size())
        return true;
    return packed(index) != m_snapshot[index];
}

TvnCheckListBox::TCheckBoxState TvnCheckListBox::next(TCheckBoxState state) const
{
    switch (state) {
    case cbUnchecked:
        return m_allowGrayed ? cbGrayed : cbChecked;
    case cbChecked:
        return cbUnchecked;
    default:
        return cbChecked;
    }
}

void TvnCheckListBox::toggleLeft(int index)
{
    if (index < 0 || index >= count() || !GetEnabledL(index))
        return;
    SetStateL(index, next(GetStateL(index)));
    emit ClickCheckL(this);
    // Without the grant there is no grant option.
    if (index < count() && GetStateL(index) == cbUnchecked && GetStateR(index) != cbUnchecked) {
        SetStateR(index, cbUnchecked);
        emit ClickCheckR(this);
    }
}

void TvnCheckListBox::toggleRight(int index)
{
    if (index < 0 || index >= count() || !GetEnabledR(index))
        return;
    SetStateR(index, next(GetStateR(index)));
    emit ClickCheckR(this);
    // The grant option needs the grant.
    if (index < count() && GetStateR(index) == cbChecked && GetStateL(index) != cbChecked) {
        SetStateL(index, cbChecked);
        emit ClickCheckL(this);
    }
}

void TvnCheckListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        const QModelIndex index = indexAt(p);
        if (index.isValid()) {
            const QRect r = visualRect(index);
            const int box = boxWidth();
            const int offset =
                layoutDirection() == Qt::RightToLeft ? r.right() - p.x() : p.x() - r.left();
            if (offset >= 0 && offset < box)
                toggleLeft(index.row());
            else if (offset >= box && offset < 2 * box)
                toggleRight(index.row());
        }
    }
    QListWidget::mousePressEvent(event);
}

void TvnCheckListBox::keyPressEvent(QKeyEvent *event)
{
    QListWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space && currentRow() >= 0)
        toggleLeft(currentRow());
}

void TvnCheckListBox::focusInEvent(QFocusEvent *event)
{
    if (m_autoSave && event->reason() != Qt::ActiveWindowFocusReason &&
        event->reason() != Qt::PopupFocusReason)
        SaveValue();
    QListWidget::focusInEvent(event);
}

void TvnCheckListBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        doItemsLayout();
    QListWidget::changeEvent(event);
}

} // namespace vn
