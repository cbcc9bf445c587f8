#pragma once

// What every object editor does, written once: construction with the
// bring-forward check, script mode, loading of the active page only, change
// tracking, compile (validate, build, preview, execute, reload), revert,
// delete, the compile question on a page change, window size and code
// assistance. An editor of a kind describes the kind, adds its definition
// controls and fills in the dictionary read and the DDL builders.

#include "main/vnforms.h"

#include <QPair>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QIODevice;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace vn
{

class TfraCross;
class TfraGrant;
class TvnComboBox;
class TvnMemo;
class TvnStrEdit;

// What sets one editor's kind apart from the others'.
struct TvnEditorKind
{
    // The class name FindChildForm compares ("vn::TfrmSeq").
    const char *ClassName = "";
    // The caption word ("SEQUENCE") and the object-kind code (58).
    QString Word;
    int Kind = 0;
    // The layout key below "GUI\".
    QString WindowKey;
    bool HasSource = true;
    bool HasGrant = false;
    bool HasCross = false;
    // Objects of a schema; users, roles and profiles have no owner (no
    // schema box, captions and statements of the name alone).
    bool HasOwner = true;
};

class TvnObjectEditor : public TvnForm
{
    Q_OBJECT
public:
    // The start pages of the factory, as the "OpenMode" setting numbers them.
    enum { pageDefine = 0, pageSource = 1, pageData = 2, pageCross = 3, pageGrant = 4 };

    QString OwnerName() const;
    QString ObjectName() const;
    const TvnEditorKind &Kind() const { return m_kind; }

    // --- The protocol.
    // Reads the object and fills the controls of the active page.
    void LoadDefinition();
    void Compile(QObject *sender) override;
    // A compile the user asked for: the check of the loaded state, then the
    // kind's Compile.
    void RunCompile(QObject *sender) override;
    // Reverts to the dictionary's state, asking first when something changed.
    void Reload(QObject *sender) override;
    void ChangedIsNew() override;
    QString WindowKey() const override { return m_kind.WindowKey; }

    // The caption of an existing object's window.
    static QString CaptionFor(const TvnEditorKind &kind, TfrmObject *objectWindow,
                              const QString &owner, const QString &name);

    // Handlers.
    void OnChange();
    void actDeleteExecute();
    void actExitExecute();
    void cmbSchemaDropDown();
    void FormShow();
    // The page is about to change from `from`; false keeps it.
    bool pagObjectChanging(int from);
    void pagObjectChange();

    // Action enabled rules.
    bool actCompileUpdate() const;
    bool actDeleteUpdate() const;
    bool IsPageActive(QWidget *page) const;
    // Before a reload over another session's change: every text typed
    // since the last load (a source, a trigger's body, a condition, on
    // whatever page) is the user's work and goes to the clipboard, one
    // text as it stands, several each under a line naming it. The sentence
    // that names them and says where they are, or none.
    QString CopyTypedSource();
    // What the user typed since the last load: each field's name as the
    // window shows it, and its text.
    QList<QPair<QString, QString>> TypedTexts() const;
    // Applies the enabled rules to the actions; runs after every load, edit
    // and page change, and while the window idles.
    virtual void UpdateActions();

    QTabWidget *pagObject = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;
    TvnMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;
    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    TvnComboBox *cmbSchema = nullptr;
    TvnStrEdit *txtName = nullptr;
    QMenuBar *mnuTool = nullptr;
    QMenu *mnuObject = nullptr;
    QAction *actCompile = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    access::TvnOraQuery *qrySQL = nullptr;

protected:
    // Builds the window of the kind: pages, tool bar, name panel, actions.
    // In script mode nothing is looked for and no task button is made.
    TvnObjectEditor(TfrmObject *objectWindow, const TvnEditorKind &kind, const QString &owner,
                    const QString &name, bool scriptMode);

    // The end of an interactive constructor, after the kind's controls exist:
    // the start page, the new flag and the first load.
    void Open(int startPage);
    // The end of a script-mode constructor: loads, writes the CREATE text
    // for the target owner and name (the object's own unless both are given)
    // and ends with the silent abort.
    void WriteCreateScript(QIODevice &out, const QString &targetOwner, const QString &targetName);
    // The object as a CREATE names it: the owner prefix the script options
    // ask for and the quoted name, the script's target in script mode.
    QString CreateName() const;
    // The name alone as a CREATE gives it (the script's target in script
    // mode), unquoted: for objects whose statements name no owner.
    QString CreateBareName() const;

    // Prints the object's CREATE text under its owner and name.
    void PrintCreateDDL();
    // The output button before `before` on the tool bar, its drop-down and
    // the menu holding print and save; the actions are the editor's.
    struct TOutputActions
    {
        QAction *Output = nullptr, *Print = nullptr, *Save = nullptr;
        QToolButton *Button = nullptr;
    };
    TOutputActions AddOutputActions(QAction *before);
    // The definition-sheet entries of the object menu and of `output`: one
    // per report definition of `type` (a row of the definition item table)
    // in the definition folder, captioned with its name, with the shortcut
    // of the main window's entry for it; the entries of an earlier build
    // go. The object menu's entry is off while the object is new; without
    // `click` (which receives the definition's name) all stay off.
    void BuildReportEntries(int type, QMenu *output, const std::function<void(const QString &)> &click);
    // Asks for a file (the setting "FileDir" + owner.name.sql proposed) and
    // writes the lines there, CR LF ended; the folder is kept for the next.
    void SaveLinesAs(const QStringList &lines);
    // Writes the lines, CR LF ended, through the checked writer: the old
    // file stays whole when the write fails. Throws ETextFileError naming
    // the file and why.
    static void WriteLinesTo(const QString &fileName, const QStringList &lines);
    // An action of the kind, added to the tool bar and, after a separator,
    // to the menu.
    QAction *AddKindAction(const char *name, const QString &text, const QString &hint,
                           int image);
    // Runs a dictionary query bound to owner and name; ends with the load
    // message and the silent abort when it has no row.
    access::TvnOraQuery &OpenDefinition(access::TvnOraQuery &query);

    // --- What a kind fills in.
    virtual void InitQueries() {}
    // Copies the object's row into the controls (only for an existing
    // object) and reads what else the kind shows.
    virtual void ReadDefinition() = 0;
    // Keeps the loaded values as the reference of IsChanged.
    virtual void SaveValues() {}
    virtual bool NeedsRecreate() const { return true; }
    virtual void GetCreateDDL(QStringList &lines) = 0;
    virtual void GetAlterDDL(QStringList &lines) { Q_UNUSED(lines); }
    virtual void GetDropDDL(QStringList &lines);
    // The DROP of the delete action, without "/".
    virtual QString DropStatement() const;
    // What makes the object again as the server holds it now, run when a
    // re-creation leaves it missing (its grants follow): the kind's script.
    virtual QStringList RestoreLines();
    // The script of an object of `kind` to make it again here: every
    // physical attribute written, whatever the script output options leave
    // out of scripts.
    QStringList WholeScriptToRun(int kind, const QString &owner, const QString &name);
    // What dropping the object takes along beside its grants, put back
    // after the re-creation's CREATE and after a restore.
    virtual QStringList KeptLines() { return {}; }
    // The object's grants with their grantors, as the dictionary holds them
    // now (none for a kind without grants).
    QList<TvnRecoveryGrant> KeptGrants();
    // Of those, the ones a GRANT by this session would not make as their
    // grantors made them, as the messages name them, each with the grantor
    // the dictionary will show after it ("→ SCOTT").
    QStringList GrantsChangingGrantor(const QList<TvnRecoveryGrant> &grants);
    // Asks whether to go on when a re-creation would make `changing` grants
    // again in another grantor's name; ends with the silent abort on No.
    void AskRegrant(const QStringList &changing);
    // What drops the object a re-creation makes under another name, when a
    // restore after a kill finds it ("/" after each statement).
    virtual QStringList MovedDropLines() const { return {}; }
    // What tells the object as loaded from one made anew, for the recovery
    // of a change cut short: a query bound to owner (:1) and name (:2);
    // the object id where the kind is a schema object.
    virtual QString IdentityQuery() const;
    // What the window's statements depend on of the object as loaded, bound
    // like IdentityQuery: read at each load and again before a compile,
    // which a change meanwhile stops. The identity by default; no row once
    // the object is gone.
    virtual QString StateQuery() const { return IdentityQuery(); }
    // What else a compile may rebuild or replace from the values loaded (the
    // code's text, a trigger's status, a tablespace's files), each read like
    // StateQuery at each load and again before a compile: every row and
    // column counts. The label names the part in the message that stops a
    // compile over a change made meanwhile.
    struct TvnStatePart
    {
        QString Label;
        QString Query;
    };
    virtual QList<TvnStatePart> StateParts() const { return {}; }
    // Whether the compile about to run rebuilds or replaces that part (by
    // its place in StateParts): a change made meanwhile to a part the
    // statements only add to or leave alone stops nothing.
    virtual bool StatePartCompared(int part) const
    {
        Q_UNUSED(part);
        return true;
    }
    // Stops a compile, says what changed and reads the object again, when
    // the server no longer holds it as it was loaded. Runs once per compile:
    // every compile the user asks for runs it before the kind's Compile.
    void CheckLoadedState();
    // Takes the server's state as the one loaded, after the window's own
    // statements changed the object without a load following.
    void KeepStateAsLoaded();
    // Runs a text as the code editors compile it (ExecScriptJournalled for
    // the object): what ran before a failure is the server's state now.
    void ExecScriptKeepingState(const QStringList &lines, const TvnRecoveryPlan &plan);
    // Said after a restore that had to make the object again, where a new
    // one is not the same as the old (a log holds none of its changes).
    virtual QString RemadeNote() const { return {}; }
    // What puts back the object's state when a change that does not drop
    // it is cut short between its statements (a REVOKE before its GRANT).
    virtual QStringList RepairLines() { return {}; }
    // What RepairLines cannot put back, said after a restore that ran them.
    virtual QString RepairNote() const { return {}; }
    // Whether a COUNT(*) query with these binds counts more than none.
    bool AnyRow(const QString &countQuery, const QStringList &binds);
    // Loads what the kind shows on pages of its own once the protocol's
    // pages are loaded; runs at the end of every load.
    virtual void LoadKindPage() {}
    // The kind's checks after name and owner; they end with the silent abort.
    virtual void CheckValues() {}
    // The protocol's first checks of a compile: a name and an owner.
    void CheckNameAndOwner();
    // The source page's text as a statement list, one element per line.
    QStringList SourceLines() const;
    // What a compile on the source page runs: the text as it stands.
    virtual QStringList SourceStatements() const { return SourceLines(); }
    // The kind's part of ChangedIsNew.
    virtual void KindChangedIsNew() {}
    // The kinds of other objects of the same owner and name that a compile
    // here may change with it (a package's body from its declared part's
    // text): a change of theirs cut short is answered at this open too.
    virtual QList<int> JournalledWith() const { return {}; }

    // A warning that focuses the control and ends with the silent abort.
    [[noreturn]] static void Refuse(const QString &text, QWidget *focus);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    // The compile's statements and, when they drop the object first, what
    // makes it again as the server holds it now.
    // `regranted` receives the grants the re-creation makes again in another
    // grantor's name.
    void buildStatements(QStringList &lines, TvnRecoveryPlan &plan, QStringList &regranted);

    TvnEditorKind m_kind;
    // The values of StateQuery and of each of StateParts now, in that order.
    QStringList stateNow();
    // The values at the last load.
    QStringList m_loadedState;
    // The text fields of the pages (a combo box's by its box), and their
    // texts at the last load.
    QList<QWidget *> textFields() const;
    QList<QPair<QPointer<QWidget>, QString>> m_loadedTexts;
    // Set while a compile the user asked for runs, once its check is done.
    bool m_stateChecked = false;
    QString m_scriptOwner;
    QString m_scriptName;
    int m_page = 0;
    bool m_shown = false;
    bool m_quietReload = false;
    bool m_pageGuard = false;
    bool m_reloadAfterCompile = false;
};

} // namespace vn
