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

// Qt's system locale, which its file dialogs write sizes and dates in, as
// Japanese whatever the environment says. Called before the application
// object exists; the environment is left as it was.
void UseJapaneseSystemLocale();

// Where the desktop session has no D-Bus session bus, makes sure none is
// started for this process, so that nothing it starts outlives it: the
// session bus address names none. Called before the application object.
void StartNoSessionBus();

// beforeLoop runs once the main window exists, before the message loop.
int ProgramMain(int argc, char **argv, const std::function<void(QApplication &)> &beforeLoop = {});

} // namespace vn
