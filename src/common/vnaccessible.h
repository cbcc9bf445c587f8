#pragma once

// The names assistive technology reads out for the controls: what a sighted
// user reads on or beside each one.

#include <QString>

class QWidget;

namespace vn
{

// From now on every control is named as it is shown, in every window: a
// button without text of its own by its tool tip (or its action's text); an
// edit, combo box, spin box or check box without text of its own by its
// label, the one whose buddy it is, else the label beside it in its layout,
// which then becomes its buddy, so that the label's mnemonic reaches it too;
// the edit of a combo or spin box by that box. A name the code set itself
// stays, and a name made here follows a later change of the tool tip. Once
// per application; later calls do nothing.
void InstallAccessibleNames();

// The name that rule gives a control now, empty where nothing names it.
QString ReadableNameOf(QWidget *control);

} // namespace vn
