#pragma once

// Which connection-dependent controls of the main window are enabled (and
// visible) for the connections that are open: the rules of the
// current-connection change, with every launcher also needing the factory
// of the window it opens.

#include <QString>

#include <functional>
#include <vector>

namespace vn
{

struct TvnEnableContext
{
    // The connection box has at least one item.
    bool ConnectionsExist = false;
    // An item is selected (a current connection window).
    bool Current = false;
    // ServerVersion of the current connection window.
    qint32 Version = 0;
    // Whether a window class has a factory.
    std::function<bool(const QString &className)> HasFactory;
};

struct TvnControlState
{
    QString Name; // object name of the action or button
    bool Enabled = true;
    bool Visible = true;
};

// One state per connection-dependent control: the 22 new-object buttons,
// the file, view, tool and administration actions.
std::vector<TvnControlState> EnablingPass(const TvnEnableContext &context);

// The window class an action of the main window opens; empty for actions
// that open none (commit, rollback, logoff, ...).
QString LauncherClass(const QString &actionName);
// Whether the action opens its window only for a current connection.
bool LauncherNeedsConnection(const QString &actionName);

// The 22 new-object buttons in tool-bar order: object name, hint and kind.
struct TvnNewObjectButton
{
    const char *Name;
    const char *Hint;
    int Kind;
};
const std::vector<TvnNewObjectButton> &NewObjectButtons();

} // namespace vn
