#pragma once

// The system check-box glyph as the grids and lists of this folder draw it
// in their cells. Internal to src/controls.

#include <QRect>
#include <QSize>

class QPainter;
class QWidget;

namespace vn::internal
{

enum class GlyphFrame {
    Raised, // the style's own box
    // The box clipped 2 pixels inside (its border hidden) and a shadow
    // rectangle 1 pixel inside the glyph: the check-box list's flat look.
    Clipped,
    // The style's box with a shadow rectangle on its edge and one in the
    // background colour 1 pixel inside: the string grid's flat look.
    Framed,
};

// One glyph as the style measures it.
QSize CheckGlyphSize(const QWidget *widget);

// Draws the glyph centred in `cell`: state 1 checked, 2 checked in the
// three-state look, anything else unchecked; inactive (disabled colours)
// unless `enabled`.
void DrawCheckGlyph(QPainter *painter, const QWidget *widget, const QRect &cell, int state,
                    bool enabled, GlyphFrame frame);

} // namespace vn::internal
