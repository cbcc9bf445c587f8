#pragma once

// Helpers that touch widgets: the size edits, the focused control's pending
// edit and the Escape poll of long loops.

#include <QString>

class QComboBox;
class QLineEdit;

namespace vn
{

// Shows a byte count in its largest exact unit: the number in the edit and
// the unit ("MB", "KB", "B") selected in the combo box; a blank text clears
// the edit and selects nothing.
void ShowSizeWithUnit(const QString &byteCount, QLineEdit *number, QComboBox *unit);

// Controls that hold an edit in progress (a grid's in-place editor) take it
// over when asked; ExitActiveControl asks the focused widget or its nearest
// ancestor that implements this.
class ExitHandling
{
public:
    virtual ~ExitHandling() = default;
    virtual void exitActiveControl() = 0;
};

// Makes the focused control finish its edit before an action reads the
// controls: an ExitHandling control is asked directly; any other widget loses
// and regains the focus, so that its focus-out handling runs. Nothing happens
// when no widget has the focus.
void ExitActiveControl();

// True when the user pressed Escape in the active window since the last poll.
// Each call lets pending events run (painting, timers) but holds back the
// user's other input to the windows, so nothing else starts while a long loop
// runs. False when no window is active.
bool EscapePressed();

} // namespace vn
