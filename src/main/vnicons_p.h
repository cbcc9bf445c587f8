#pragma once

// What the program's start and the image tests need beyond vnicons.h.

#include <QList>

namespace vn
{

// Whether the index has a drawing of its own; one without shows a question
// mark.
bool HasDrawing(int index);
QList<int> DrawnImageIndexes();
// Where the platform names no icon theme (a bare X server), the first common
// theme installed is taken, as a desktop session would.
void UseInstalledIconTheme();

} // namespace vn
