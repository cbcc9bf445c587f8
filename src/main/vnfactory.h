#pragma once

// The registry of window factories: the windows that the main window and the
// connection windows open without knowing their classes (SQL tools,
// administration and tuning windows, tool front ends, option dialogs, object
// editors). A subsystem registers its windows when it is linked in; a window
// without a factory does not exist, and the actions that would open it stay
// disabled.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vn
{

class TfrmObject;

// What a caller passes to a window besides the connection.
struct TvnWindowArgs
{
    QString Owner;
    QString Name;
    int Kind = 0;
    // Free text: the selected text of an editor, a preset user, ...
    QString Text;
    // A new object rather than an existing one (editors).
    bool New = false;
};

enum class TvnWindowRule {
    // Several may be open on one connection; no open window is looked for.
    Several,
    // One per connection: captioned Title + user + " @ " + server; when one
    // with that caption is open it is brought forward instead.
    OnePerConnection,
};

struct TvnWindowClass
{
    QString ClassName; // "TfrmPerform"
    QString Title;     // "パフォーマンス情報 - " for OnePerConnection
    TvnWindowRule Rule = TvnWindowRule::Several;
    // Makes the window (not yet shown; the main window adopts it as an MDI
    // child) or runs a modal dialog and returns nullptr. May end with the
    // silent abort (db::EAbort) to refuse opening.
    std::function<QWidget *(TfrmObject *connection, const TvnWindowArgs &args)> Create;
};

class TvnWindowFactories
{
public:
    // Replaces a class registered under the same name.
    static void Register(const TvnWindowClass &windowClass);
    static void Unregister(const QString &className);
    // nullptr when the class has no factory.
    static const TvnWindowClass *Find(const QString &className);
    static bool Has(const QString &className) { return Find(className) != nullptr; }
    static QStringList ClassNames();

    // Offered for the current connection at logoff and exit: the automatic
    // save of performance statistics; it may end with the silent abort to
    // stop the logoff or the exit. Empty while the tuning tools are absent.
    using AutoSaveStatistics = std::function<void(TfrmObject *connection)>;
    static void SetAutoSaveStatistics(AutoSaveStatistics service);
    static const AutoSaveStatistics &AutoSave();
};

// The editor class that opens objects of a kind (45 table ... 66 constraint);
// empty for a kind without an editor.
QString EditorClassForKind(int kind);

} // namespace vn
