#pragma once

// The editor window base: an MDI child bound to one connection window, with
// its task-bar button, the new-object and changed flags, the close question
// for unsaved changes, the reactions to the reload and connection-change
// messages, and the operations every object editor and most tool windows
// fill in. Also the program's handler for errors that reach an event
// handler.
//
// The protocol of an editor class (see TvnWindowFactories for how the
// connection window reaches it):
// - its constructor takes the connection window and what the factory passes
//   (owner, name, start page, row limit ...), builds the caption and calls
//   BringForwardIfOpen first, builds its controls, calls CreateTaskButton,
//   SetImageIndex, loads the object (SetIsNew(true) for an empty name) and
//   ends with AfterConstruction();
// - in script mode (ScriptMode 1) it builds the same form without showing it
//   and without a task button, loads the object and writes its CREATE text
//   with WriteScript;
// - its Compile builds the statement list and hands it to
//   ExecuteStatements, which previews, backs up, executes, waits and, after
//   a run in which every statement was executed, runs the after-step, clears
//   IsNew when the object now exists and reloads;
// - a Compile that drops the object before creating it anew hands over the
//   statements that make the object as it stands (its script and grants,
//   read right before): when the run leaves the object missing, they run,
//   the user is told, and the editor keeps the text that failed.

#include "access/dberrors.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnrecovery.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QComboBox;
class QIODevice;
class QTabWidget;
class QToolButton;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

// The application's exception handler: shows the error with the error icon.
void HandleException(const std::exception &e);
// Runs an event handler's work: the silent abort ends it quietly, any other
// error goes to HandleException. Nothing leaves the handler.
template <class F>
void Guarded(F &&work)
{
    try {
        work();
    } catch (const db::EAbort &) {
    } catch (const std::exception &e) {
        HandleException(e);
    }
}

// The connection window a window works on; when there is none (its logon
// has ended while the window stayed open) the user is told so and the
// answer is nullptr, for the caller to stop.
TfrmObject *ConnectionOrMessage(TfrmObject *connection);

// Whether an event is the user's input: keys, shortcuts, the mouse's
// buttons and wheel, menus, drags, touch and pens.
bool IsInputEvent(QEvent::Type type);

// The SQL-wait cursor while database work runs, restored also on error.
class SQLWaitCursor
{
public:
    SQLWaitCursor();
    ~SQLWaitCursor();
    SQLWaitCursor(const SQLWaitCursor &) = delete;
    SQLWaitCursor &operator=(const SQLWaitCursor &) = delete;
};

// Statements of another schema's object resolve names as that schema does:
// the session's current schema is the owner's while the scope lives, and
// what it was before afterwards, also when the statements failed. Nothing
// changes for the session's own schema, PUBLIC, objects without an owner or
// servers before 8.1.
class TvnSchemaScope
{
public:
    TvnSchemaScope(TfrmObject *window, const QString &owner);
    ~TvnSchemaScope();
    TvnSchemaScope(const TvnSchemaScope &) = delete;
    TvnSchemaScope &operator=(const TvnSchemaScope &) = delete;

private:
    QPointer<TfrmObject> m_window;
    QString m_previous;
};

class TvnForm : public QWidget, public TvnCloseQuery
{
    Q_OBJECT
public:
    // The object window comes from the owner: a connection window is it, the
    // main window gives its current connection, another form its own.
    explicit TvnForm(QObject *owner);
    ~TvnForm() override;

    QObject *Owner() const { return m_owner; }
    TfrmObject *ObjectWindow() const { return m_objectWindow; }
    // Binds the form's queries to the window's main connection.
    void SetObjectWindow(TfrmObject *window);

    int ImageIndex() const { return m_imageIndex; }
    // The form's icon and its task button's image.
    void SetImageIndex(int kind);
    bool IsNew() const { return m_isNew; }
    // Stores the flag and always calls ChangedIsNew.
    void SetIsNew(bool value);
    bool Changed() const { return m_changed; }
    void SetChanged(bool value);

    // A copy of the setting taken at construction.
    bool UserLowerName = false;
    QToolButton *TaskButton = nullptr;
    QTabWidget *PageControl = nullptr;
    // 0 a shown window, 1 built to write a script.
    quint8 ScriptMode = 0;

    // --- The operations editors fill in (empty here).
    virtual void ChangedIsNew() {}
    virtual void Compile(QObject *sender) { Q_UNUSED(sender); }
    // A compile the user asked for (the close question's Yes): Compile, after
    // what an editor base checks first.
    virtual void RunCompile(QObject *sender) { Compile(sender); }
    virtual void Reload(QObject *sender) { Q_UNUSED(sender); }
    virtual void DBChange() {}
    // Size and own layout values under "GUI\" + WindowKey(); nothing without
    // a key. Subclasses extend both with their own values.
    virtual void LoadWindowSettings();
    virtual void SaveWindowSettings();
    virtual QString WindowKey() const { return {}; }

    // --- Services for the editors.
    // Ends construction with the silent abort when a window of the class with
    // that caption is open on that connection window; that window comes
    // forward.
    static void BringForwardIfOpen(const char *className, const QString &caption,
                                   const TfrmObject *connection);
    // The bound connection window, through ConnectionOrMessage.
    TfrmObject *ObjectWindowOrMessage() const { return ConnectionOrMessage(m_objectWindow); }
    // For DBChange: when the connection window is no longer in the main
    // window's list, the window closes and the main window names it in its
    // one message about that logoff (a window the connection window owns is
    // left to go with it). True when the connection has gone.
    bool CloseWhenConnectionGone(const TfrmObject *connection);
    // DBChange of a window with a connection box: the box refilled with its
    // entry kept, the window closed when its own connection has gone.
    void FollowConnectionList(QComboBox *box);
    // The end of every constructor: the shared control settings and the
    // stored layout. Runs once.
    void AfterConstruction();
    void CreateTaskButton();
    // The caption cut to its first 12 characters and "…" when longer.
    void SetTaskCaption(const QString &text);
    static QString TaskCaptionOf(const QString &text);
    // The owner prefix of names in generated DDL (with ".") or empty.
    QString QualifiedOwner(const QString &owner) const;
    QString QualifiedOwnerIf(const QString &owner, const QString &compareName) const;

    // A query owned by the form, on the object window's main connection.
    access::TvnOraQuery *CreateQuery(const QString &name);
    // A query of a frame on the form: bound, closed and unprepared with the
    // form's own.
    void AddQuery(access::TvnOraQuery *query);
    // Closes the form's MDI frame, which frees the form, or the form itself
    // when it stands alone; false when the form refused to close.
    bool CloseForm();
    // Code assistance for every SQL editor on the form, answered through the
    // given query on the bound connection with its user, version and rights.
    void InstallFormCodeAssist(access::TvnOraQuery *query);

    // The compile sequence. Returns false when the preview was cancelled;
    // ends with the silent abort when the execution stopped with statements
    // left unrun (the after-step and the reload are skipped then), and when
    // `restore` had to make the object again because the run left it
    // missing.
    // A plan that can restore the object is written to the recovery journal
    // before the first statement runs, with each statement's turn; the
    // journal goes when the run ends in this process with the object
    // standing, as it was or as changed. A program killed on the way, a run
    // that leaves the object missing and a session the server no longer
    // answers leave it, for RecoverAtLogon and RecoverInterrupted.
    bool ExecuteStatements(QStringList &statements, const QString &owner, const QString &name,
                           const TvnRecoveryPlan &plan = {});
    // Runs the statements of `lines` as the connection window's script
    // service splits them, on the bound connection with names resolved as
    // `owner` does, and throws at the first that fails (no preview, no
    // execution window: the code editors list the compilation errors
    // themselves). A change of an existing object in more than one
    // statement is journalled with its plan as ExecuteStatements journals
    // it, each statement's turn recorded before it runs.
    void ExecScriptJournalled(const QStringList &lines, const QString &owner, const QString &name,
                              const TvnRecoveryPlan &plan);
    // At the open of an existing object: when a change of it was cut short
    // by the program's end, says what the server holds and, as the user
    // answers, finishes the change (Yes) or restores the object as it was
    // (No). The journal stays when the object is left missing. `kind`: the
    // journal of an object of another kind by that name (a package's body
    // changed from its declared part's window); -1 the form's own.
    void RecoverInterrupted(const QString &owner, const QString &name, const QString &word, int kind = -1);
    // Whether the object now exists, asked after a complete run to clear
    // IsNew: the dictionary for schema objects, else whether the run had no
    // error. Editors of other objects answer themselves.
    virtual bool ObjectExists(const QString &owner, const QString &name);
    // Writes the form's CREATE text (script mode): lines with CR LF, empty
    // lines removed when the script option NullLine is on.
    static void WriteScript(QIODevice &out, QStringList lines);

    // The close question; also run by the main window before it closes.
    bool CloseQuery() override;
    // The form came to the front.
    void FormActivate();
    // Ctrl+PageUp / Ctrl+PageDown: the page to the left or right.
    void MovePage(int step);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void applyControlSettings();
    // Makes the object again from the plan's Restore, with its grants as
    // their grantors made them, when it is missing; tells the user how that
    // went and ends with the silent abort; nothing when the object exists.
    // Where the object stays missing, or the server cannot be asked, the
    // user hears that the journal `job` of the run stays for the next
    // logon.
    void restoreObject(const QString &owner, const QString &name, const TvnRecoveryPlan &plan,
                       const TvnRecoveryJob *job);
    // Writes the journal of a run about to start (none for a new object or
    // an empty plan) and marks it live; ends with the silent abort when it
    // cannot be written, or when the user will not run without a password
    // kept.
    void openJournal(std::optional<TvnRecoveryJob> &job, std::optional<TvnRecoveryLiveMark> &live,
                     TfrmObject *window, const QStringList &statements, const QString &owner,
                     const QString &name, const TvnRecoveryPlan &plan);
    // The value of a recovery identity query for owner and name.
    QString formRecoveryValue(const QString &query, const QString &owner, const QString &name);
    void rebindQueries();
    void updateIcon();

    QPointer<QObject> m_owner;
    QPointer<TfrmObject> m_objectWindow;
    int m_imageIndex = -1;
    bool m_isNew = false;
    bool m_changed = false;
    bool m_constructed = false;
    // The user agreed to close without compiling; asked again after an edit.
    bool m_closeAgreed = false;
    std::vector<std::unique_ptr<access::TvnOraQuery>> m_ownQueries;
    QList<access::TvnOraQuery *> m_queries;
};

} // namespace vn
