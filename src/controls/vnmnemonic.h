#pragma once

// Alt and a letter press the button whose caption marks that letter
// ("次(&N)"), as the windows of the platform this program comes from do.
// Tool buttons made from actions show their caption without the mark and
// take no key of their own; an editor holding the focus would take the
// letter as text.

class QWidget;

namespace vn
{

// From now on, while the focus is inside the window, Alt and a letter or
// digit press the window's button marked with it: before the window's or
// the main window's menu bar offers the same letter, and without the key
// reaching the focused control. Only a button that shows its caption, is
// visible and enabled counts; a dialog opened from the window has its own
// buttons. Nothing else changes.
void InstallButtonMnemonics(QWidget *window);

} // namespace vn
