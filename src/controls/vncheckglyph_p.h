#pragma once

// The system check-box glyph as the grids and lists of this folder draw it
// in their cells, and the in-place editors' button pictures. Internal to
// src/controls.

#include <QIcon>
#include <QRect>
#include <QSize>

class QEvent;
class QListWidget;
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

// The picture of an in-place editor's button: an ellipsis, or the drop-down
// arrow of a list.
QIcon EditButtonIcon(const QWidget *widget, bool ellipsis);

// A drop-down list of an in-place editor: a popup child of the editor (so
// that the view under it does not take the focus for the end of the edit)
// whose events the editor filters.
QListWidget *NewDropDownList(QWidget *editor, const QString &name);
// Opens the list under the editor: at most maxRows rows high, at least as
// wide as the editor.
void ShowDropDownList(QListWidget *list, const QWidget *editor, int maxRows);
// What an event on the list or its viewport asks for: 1 to close it with
// the current item taken (a click on an item, Enter), 0 to close it
// without (Escape, F4), -1 nothing of the kind.
int DropDownListAnswer(QListWidget *list, QEvent *event);

} // namespace vn::internal
