#pragma once

#include "common/vnsettings.h"

#include <QFont>
#include <QFontMetrics>

class QMenu;
class QWidget;

namespace vn
{

// A control that takes the editor settings in a way of its own (the typed
// string grid, the data grids); ApplyEditorSettings hands it the settings
// before any other rule applies.
class TvnEditorSettingsClient
{
public:
    virtual ~TvnEditorSettingsClient() = default;
    virtual void ApplyEditorSettings(const TvnSettings &settings) = 0;
};

// Gives a control the look and behaviour of the shared settings:
// - a plain multi-line text box: the editor font;
// - an SQL editor (TvnMemo): the whole editor property set, the main
//   window's editor popup menu and the shared macro list;
// - a TvnEditorSettingsClient: its own rule;
// - any other string grid (QTableWidget): the data font, fixed pitch.
// Other controls are left as they are.
void ApplyEditorSettings(QWidget *control);
// ApplyEditorSettings on every SQL editor of the application, so that a
// changed property set reaches the windows already open.
void ApplyEditorSettingsToOpenEditors();

// The data grids' font: DataFontName, DataFontSize, fixed pitch.
QFont DataFont(const TvnOption &option);

// The record-per-column grid's default column width: the width of
// DataColWidthH letters "A" in the grid's font.
int DataColumnWidthH(const QFontMetrics &metrics, const TvnOption &option);

// The main window's popup menu for SQL editors (none until it sets one).
void SetEditorPopupMenu(QMenu *menu);
QMenu *EditorPopupMenu();

} // namespace vn
