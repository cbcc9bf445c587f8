#pragma once

// The editor that some logic tests of this executable place text in needs a
// QApplication: a suite that uses it starts one on set-up and ends it on
// tear-down, before static destruction, where the platform plug-in is gone.

#include <QApplication>

#include <memory>

namespace sqltexttest {

inline std::unique_ptr<QApplication> &widgetApp()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

// Starts the application unless one runs already.
inline void StartWidgetApp()
{
    if (qApp)
        return;
    static int argc = 1;
    static char arg0[] = "test_sqltext";
    static char *argv[] = {arg0, nullptr};
    widgetApp() = std::make_unique<QApplication>(argc, argv);
}

inline void EndWidgetApp()
{
    widgetApp().reset();
}

} // namespace sqltexttest
