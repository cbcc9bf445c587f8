#include "controls/vncheckglyph_p.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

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

} // namespace vn::internal
