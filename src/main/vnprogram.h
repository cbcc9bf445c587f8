#pragma once

// The program's start: the application object, the command line (read and
// wiped), the main window and the message loop.

#include <QString>

#include <functional>

class QApplication;

namespace vn
{

// Qt's own texts (its dialogs, placeholders, context menus) in the
// program's language, Japanese: Qt's translation catalogues from the
// "translations" folder beside the program, else from Qt's own. Answers the
// catalogue file installed, empty when none was found.
QString InstallQtTranslations();

// beforeLoop runs once the main window exists, before the message loop.
int ProgramMain(int argc, char **argv, const std::function<void(QApplication &)> &beforeLoop = {});

} // namespace vn
