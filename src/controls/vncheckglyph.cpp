#include "controls/vncheckglyph_p.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace vn::internal
{

QSize CheckGlyphSize(const QWidget *widget)
{
    const QStyle *style = widget->style();
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
            style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget)};
}

void DrawCheckGlyph(QPainter *painter, const QWidget *widget, const QRect &cell, int state,
                    bool enabled, GlyphFrame frame)
{
    const QSize size = CheckGlyphSize(widget);
    const QRect glyph(cell.center() - QPoint(size.width() / 2, size.height() / 2), size);

    QStyleOptionButton option;
    option.initFrom(widget);
    option.rect = glyph;
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= state == 1   ? QStyle::State_On
                    : state == 2 ? QStyle::State_NoChange
                                 : QStyle::State_Off;
    // The style takes its colours from the palette's current group, so an
    // inactive glyph needs the disabled group, not only the state flag.
    if (!enabled || !widget->isEnabled()) {
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    const QColor shadow = option.palette.color(QPalette::Dark);

    painter->save();
    if (frame == GlyphFrame::Clipped)
        painter->setClipRect(glyph.adjusted(2, 2, -2, -2), Qt::IntersectClip);
    widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, widget);
    painter->restore();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    switch (frame) {
    case GlyphFrame::Raised:
        break;
    case GlyphFrame::Clipped:
        painter->setPen(shadow);
        painter->drawRect(glyph.adjusted(1, 1, -2, -2));
        break;
    case GlyphFrame::Framed:
        painter->setPen(option.palette.color(QPalette::Base));
        painter->drawRect(glyph.adjusted(1, 1, -2, -2));
        painter->setPen(shadow);
        painter->drawRect(glyph.adjusted(0, 0, -1, -1));
        break;
    }
    painter->restore();
}

QIcon EditButtonIcon(const QWidget *widget, bool ellipsis)
{
    const int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (ellipsis) {
        p.setPen(widget->palette().color(QPalette::ButtonText));
        p.drawText(pixmap.rect(), Qt::AlignCenter, QString(QChar(0x2026)));
    } else {
        QStyleOption option;
        option.initFrom(widget);
        option.rect = pixmap.rect().adjusted(3, 4, -3, -4);
        widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &p, widget);
    }
    return QIcon(pixmap);
}

QListWidget *NewDropDownList(QWidget *editor, const QString &name)
{
    auto *list = new QListWidget(editor);
    list->setObjectName(name);
    list->setWindowFlags(Qt::Popup);
    list->setFocusPolicy(Qt::NoFocus);
    list->installEventFilter(editor);
    list->viewport()->installEventFilter(editor);
    return list;
}

void ShowDropDownList(QListWidget *list, const QWidget *editor, int maxRows)
{
    const int rows = std::clamp(list->count(), 1, std::max(1, maxRows));
    const int rowHeight = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0)
                                                      : editor->fontMetrics().height() + 2;
    const int frame = 2 * list->frameWidth();
    const int width = std::max(editor->width(), list->sizeHintForColumn(0) + frame +
                                                    list->verticalScrollBar()->sizeHint().width());
    list->setGeometry(QRect(editor->mapToGlobal(QPoint(0, editor->height())),
                            QSize(width, rows * rowHeight + frame)));
    list->show();
}

int DropDownListAnswer(QListWidget *list, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QListWidgetItem *item = list->itemAt(mouse->position().toPoint());
        if (!item)
            return -1;
        list->setCurrentItem(item);
        return 1;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return 1;
        if (key == Qt::Key_Escape || key == Qt::Key_F4)
            return 0;
    }
    return -1;
}

} // namespace vn::internal
