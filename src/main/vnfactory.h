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
#include <optional>

class QIODevice;
class QWidget;

namespace vn
{

namespace platform
{
class Worksheet;
}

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
    // Editors: the page to start on (each editor maps the numbers it knows
    // and shows its definition page for others) and the row limit of a data
    // page (above 0 replaces the editor's own; 0 keeps it).
    int Page = 0;
    int RowLimit = 0;
    // Editors of indexes, constraints and triggers: the table (empty from
    // the object list).
    QString TableName;
    // The synonym editor: the object a new synonym stands for. Script mode of
    // every editor: the owner and name the CREATE text gives the copy (both
    // non-empty to take effect), with everything else of the definition
    // (UNIQUE, BITMAP, GLOBAL TEMPORARY, PUBLIC, the name after END) kept.
    QString TargetOwner;
    QString TargetName;
    QString TargetType;
    // Script mode of the table editor: the table's indexes follow it.
    bool IncludeIndexes = false;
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
    // Owned by the connection window and freed with it (editors), rather
    // than by the main window.
    bool OwnedByConnection = false;
    // The script mode of an editor class: loads the object without a window
    // and writes its CREATE text (lines ended by CR LF); writes nothing when
    // the object cannot be loaded. Empty for a class without one.
    std::function<void(TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out)>
        WriteScript;
    // The definition sheet of an object of the class (tables and views):
    // fills a worksheet as the report definition of that name lays it out.
    // Empty for a class without one.
    std::function<void(TfrmObject *connection, const QString &definition, const QString &owner,
                       const QString &name, platform::Worksheet &sheet)>
        CreateDocSheet;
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

    // The script output options asked right before a script run: the output
    // location (a folder, or the single file when all scripts go into one)
    // and the connection's script-name table; nothing after Cancel. Empty
    // while the options dialog is absent.
    struct ScriptTarget
    {
        QString Path;
        QString NameTable;
    };
    using ScriptOptionDialog = std::function<std::optional<ScriptTarget>(TfrmObject *connection)>;
    static void SetScriptOptionDialog(ScriptOptionDialog dialog);
    static const ScriptOptionDialog &ScriptOptions();
};

// The editor class that opens objects of a kind (2 and 3 users, 45 table ...
// 74 index partition, 97 job); empty for a kind without an editor.
QString EditorClassForKind(int kind);

// What the connection window passes to the editor of a kind: partitions
// open their table or index (the name given is that object's), the
// administration editors take no owner, only table, view and materialized
// view editors a row limit, the constraint editor no page. An empty name
// asks for a new object.
TvnWindowArgs EditorArgs(int kind, const QString &owner, const QString &name, int page,
                         int rowLimit);

// Whether the editor class of a kind can write scripts: every kind with an
// editor but Java classes and resources, materialized view logs, partitions
// and jobs.
bool KindHasScript(int kind);

} // namespace vn
