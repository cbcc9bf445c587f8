#pragma once

// The program's images, addressed as the main image list addresses them (an
// object kind's code is its image index), and the hints of its actions. Each takes the desktop theme's
// icon of the matching Freedesktop name when the theme has one, else an
// image drawn here, so that menus and tool bars stay readable without any
// icon theme installed.

#include <QIcon>
#include <QString>

namespace vn
{

QIcon MainImage(int index);
// An action's icon: the theme's icon of that name, else the drawn image of
// the index.
QIcon ActionIcon(const QString &themeName, int fallbackIndex);
// The drawn image alone (what stands in when the theme has no icon).
QIcon DrawnImage(int index);

// A hint "short|long": the short part for the tool tip, the long one for
// the status bar; a hint without "|" is both.
QString ShortHint(const QString &hint);
QString LongHint(const QString &hint);
template <class T> void SetHint(T *actionOrWidget, const QString &hint)
{
    actionOrWidget->setToolTip(ShortHint(hint));
    actionOrWidget->setStatusTip(LongHint(hint));
}

} // namespace vn
