#pragma once

// Code assistance for the windows. An SQL editor asks its form on F6
// ($8003); the form answers with ShowCodeAssist on its own connection. A form
// that installs InstallCodeAssist answers for every SQL editor it holds.

#include "sqltext/vnassist.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace vn
{

namespace access
{
class TvnOraQuery;
} // namespace access

class TvnMemo;

// A window showing the source of a stored program implements this, so that
// F6 offers the program's arguments with the names. A window of a program
// not yet stored answers kind 0.
class TvnCodeAssistProgramSource
{
public:
    virtual ~TvnCodeAssistProgramSource() = default;
    virtual TvnAssistProgram CodeAssistProgram() const = 0;
};

// Fills and shows the popup for the word before the editor's caret, asking
// the dictionary through query (its connection is the editor's). (x, y) is
// the caret in the editor's viewport as the request carries it. Nothing
// happens when code assistance is switched off or a popup is open.
// Dictionary errors reach the caller; no popup is left behind then.
void ShowCodeAssist(TvnMemo *editor, QWidget *form, access::TvnOraQuery &query,
                    const QString &userName, int serverVersion, bool isDBA, int x, int y);

// What a form tells code assistance about its connection at the moment of a
// request; no query: the form has no connection and F6 does nothing.
struct TvnCodeAssistConnection
{
    access::TvnOraQuery *query = nullptr;
    QString userName;
    int serverVersion = 0;
    bool isDBA = false;
};
using TvnCodeAssistSource = std::function<TvnCodeAssistConnection()>;

// Makes form answer the code-assist request of every TvnMemo it holds with
// ShowCodeAssist on the connection the source names; errors go to the
// program's error display. The form's reload message ($8002) also makes code
// assistance read the dictionary afresh. The returned handler is a child of
// the form; deleting it uninstalls.
QObject *InstallCodeAssist(QWidget *form, TvnCodeAssistSource source);

} // namespace vn
