#pragma once

// The connection window: one per logon. It owns the session (the main,
// background and trace connections and their queries), the facts learned at
// logon and the services that editors and tools run their dictionary and DDL
// work through.

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "main/vnfactory.h"
#include "main/vnobjact.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QIODevice;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vn
{

class TfrmMain;
class TfrmObject;
class TvnComboBox;
class TvnListView;

// One entry of the process-wide copy list.
struct TCopyObjectList
{
    QString Owner;
    QString Name;
    int Kind = 0;
    // The window it was copied in: a paste in another window scripts it
    // there, not a same-named object of its own database.
    QPointer<TfrmObject> Source;
};

class TfrmObject : public QWidget
{
    Q_OBJECT
public:
    // Logs on and enters the window into the main window. Mode: 0 normal,
    // 1 SYSDBA, 2 SYSOPER. An empty user and password log on with the
    // operating system's credentials. Throws the access layer's error when
    // the main connection cannot be opened; the window then does not exist.
    // With `newPassword` the logon changes the password to it on its way
    // in, as after ORA-28001.
    static TfrmObject *Create(TfrmMain *owner, int mode, const QString &password,
                              const QString &user, const QString &server,
                              const QString &newPassword = QString());
    ~TfrmObject() override;

    // What the server warned of as the main connection logged on (the
    // password will expire within N days), as its message says it; empty
    // when nothing.
    QString LogonWarning() const { return m_logonWarning; }
    // Changes the session's password with the old one; the window's other
    // connections take the new one.
    void ChangePassword(const QString &oldPassword, const QString &newPassword);

    // Session facts, written once at logon.
    qint32 ServerVersion = 0;
    qint32 ServerVersionFull = 0;
    bool IsDBA = false;
    qint32 OwnSID = 0;
    int UserDisplayMode = 0;
    QString ColumnKeyPrefix;
    QToolButton *TaskButton = nullptr;

    access::TvnOraDatabase *dbsMain() const { return m_dbsMain.get(); }
    access::TvnOraDatabase *dbsBG() const { return m_dbsBG.get(); }
    access::TvnOraDatabase *dbsTrace() const { return m_dbsTrace.get(); }
    access::TvnOraQuery *qryExec() const { return m_qryExec.get(); }
    access::TvnOraQuery *qryObject() const { return m_qryObject.get(); }
    access::TvnOraQuery *qryExecBG() const { return m_qryExecBG.get(); }
    access::TvnOraQuery *qryExecTrace() const { return m_qryExecTrace.get(); }

    // The main connection's user name (as the server stores it after logon)
    // and server name, and the key user + " @ " + server.
    QString UserName() const;
    QString ServerName() const;
    QString ConnectionKey() const;

    // --- Services: all run on qryExec, so a result of OpenQuery or
    // OpenQueryParams is closed by the next call. Errors propagate.
    void ExecSQL(const QString &sql);
    void ExecScript(const QStringList &lines, bool ignoreErrors);
    access::TvnOraQuery *OpenQuery(const QString &sql);
    access::TvnOraQuery *OpenQueryParams(const QString &sql, const QStringList &values);
    void GetLoginUserName(QString &name);
    void GetUserList(QStringList &list, bool addPublic);
    void GetObjectNameList(QStringList &list, const QString &ownerPattern,
                           const QString &typePattern);
    void GetDBLinkList(QStringList &list);
    void GetTablespaceList(QStringList &list);
    void GetRollbackSegmentList(QStringList &list);
    void GetProfileList(QStringList &list);
    void GetDirectoryList(QStringList &list);
    void GetRoleList(QStringList &list);
    void GetDataTypeList(QStringList &list, int kind);
    QString SelectByVersion(qint32 threshold, const QString &reached, const QString &below) const;
    QString GetTraceFileName(const QString &sid, const QString &serial);

    // The process-wide counter of connection windows made (failed logons
    // included) and the copy list of the copy and paste actions.
    static int ConnectionCounter();
    static QList<TCopyObjectList> &CopyList();
    // Every connection window's object actions follow a changed copy list.
    static void CopyListChanged();

    // The window came to the front: its item becomes the connection box's
    // selection (without the change handler) and its task button is pressed.
    void FormActivate();

    // --- The object tree and the object list.
    QSplitter *spl1 = nullptr;
    QWidget *pnlTree = nullptr;
    QToolBar *pnlTool = nullptr;
    QToolButton *btnTree1 = nullptr, *btnTree2 = nullptr, *btnLevel0 = nullptr,
                *btnLevel1 = nullptr;
    QComboBox *cmbTree = nullptr;
    QTreeWidget *lstTree = nullptr;
    QWidget *pnlFind = nullptr;
    QToolButton *btnWhere = nullptr, *btnGrep = nullptr;
    TvnComboBox *cmbFind = nullptr;
    TvnListView *lstObject = nullptr;
    // The window menu (also the list's pop-up), its new-object sub-menu and
    // the tree's pop-up.
    QMenu *mnuObject = nullptr, *mnuNew = nullptr, *popTree = nullptr;

    // Rebuilds the tree (the list stays as it is).
    void BuildTree();
    // Refills the list for the selected node; ignoreFind leaves the find
    // text and its history alone.
    void RefreshList(bool ignoreFind);
    // The layout under "GUI\OBJECT".
    void LoadWindowState();
    void SaveWindowState();

    // The kind (its image), owner and type text of a list item.
    static int ItemKind(const QTreeWidgetItem *item);
    static QString ItemOwner(const QTreeWidgetItem *item);
    static QString ItemType(const QTreeWidgetItem *item);
    // The object's name as the dictionary gave it (a partition's table or
    // index), and the whole object; never read back from the caption.
    static QString ItemName(const QTreeWidgetItem *item);
    static TvnItemObject ItemObject(const QTreeWidgetItem *item);
    // Where a list item keeps its names.
    static constexpr int NameRole = Qt::UserRole + 1;
    static constexpr int PartitionRole = Qt::UserRole + 2;
    // The kind a new object of the selected tree node has, 0 when the node
    // is not a kind (or a user under a kind).
    int SelectedNodeKind() const;

    // The frame of the per-item actions: the selected items from the first
    // on, progress, Escape, each finished item deselected, the list's state
    // restored whatever happens.
    void ForSelectedItems(const std::function<void(QTreeWidgetItem *)> &work);

    // Handlers.
    void lstTreeChange();
    void btnTreeClick();
    void btnLevel0Click();
    void btnLevel1Click();
    void cmbTreeChange();
    void btnWhereClick();
    void cmbFindEnter();
    void lstObjectEnter();
    void lstObjectChange();
    bool lstObjectEditing(QTreeWidgetItem *item) const;
    // Renames the object; false (caption restored) when the server refused.
    bool lstObjectEdited(QTreeWidgetItem *item, const QString &oldName, QString newName);
    // F2 starts editing the selected caption.
    void lstObjectStartEdit();
    void mnuObjectClick();
    void popTreePopup();

    // --- Object actions: open and new.
    void actOpenExecute();
    void actOpenDefineExecute();
    void actOpenSourceExecute();
    void actOpenDataExecute();
    void actOpenDataTopExecute();
    // A new object of the kind, owned by the login user.
    void actNewExecute(int kind);

    // --- The other object actions; each works on the selected items (the
    // tree pop-up's on the node it was opened on).
    void actExecExecute();
    void actCompileExecute();
    void actScriptExecute();
    void actPrintExecute();
    // The print routine: the DDL of each selected object under its name.
    void PrintSelected();
    void actSynonymExecute();
    void actCrossExecute();
    void actMatrixExecute();
    void actGrantExecute();
    void actCommentExecute();
    void actAnalyzeExecute();
    void actAddWorkSpaceExecute();
    void actGrepExecute();
    void actExportExecute();
    void actLoadExecute();
    void actLogonExecute();
    void actUserExecute();
    void actStorageExecute();
    void actSessionExecute();
    void actLockExecute();
    void actJobExecute();
    void actDatabaseExecute();
    void actDBExportExecute();
    void actCopyExecute();
    void actPasteExecute();
    void actDeleteExecute();
    void actConstEnableExecute();
    void actConstDisableExecute();

    TfrmMain *MainForm() const { return m_main; }

    // --- User commands and report output.
    // The list menu's copies of the main window's command and report items.
    QMenu *mnuCommand = nullptr, *mnuReport = nullptr;
    void BuildCommandMenu();
    void BuildReportMenu();
    // The object-list actions take the main window's shortcuts.
    void SyncShortCuts();
    // Runs the command named by the item's caption: once, or once per
    // selected object when it holds a marker. Errors propagate.
    void ExecUserCommand(QAction *sender);
    // Writes the selected objects as the report named by the item's caption
    // and of the kind its data holds. Errors propagate.
    void OutputReport(QAction *sender);
    // The object-list workbook of the selected objects; its errors are shown
    // here.
    void WriteExcelDefinitionSheet(const QString &definition, const QString &outputFile);

    // --- Factories and scripts.
    // Opens the editor of an object (an empty name: a new one); nullptr when
    // nothing opened (no editor, already open, not loadable). Never throws.
    QWidget *OpenEditor(int kind, const QString &owner, const QString &name, int page,
                        bool follow, int rowLimit);
    // Has the kind's editor write the object's CREATE text; nothing for a
    // kind without script mode or an object that cannot be loaded. Never
    // throws: false when a kind with script mode wrote nothing or its
    // writer failed (an error, a definition that could not be read), so
    // that a missing text is not taken for an empty one.
    bool WriteObjectScript(int kind, const QString &owner, const QString &name, QIODevice &out,
                           const QString &targetOwner = {}, const QString &targetName = {});
    // The kind's editor's CREATE text as a statement list to run here: the
    // owner always named, no rows, the table's indexes when asked, written
    // for the target owner and name. Empty when nothing could be written.
    QStringList ScriptToRun(int kind, const QString &owner, const QString &name,
                            const QString &targetOwner, const QString &targetName,
                            bool withIndexes = false);
    // The object's GRANT statements; errors propagate.
    void WriteGrantScript(const QString &owner, const QString &name, QIODevice &out);
    // Copies of the object's DDL before and after a change, when the
    // settings ask for them; errors propagate.
    void SaveSourceBefore(const QString &owner, const QString &name, int kind);
    void SaveSourceAfter(const QString &owner, const QString &name, int kind);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmObject(TfrmMain *owner);
    void logon(int mode, const QString &password, const QString &user, const QString &server,
               const QString &newPassword);
    void probeSession();
    void addTaskButton();
    bool formCloseQuery();
    void formClose();
    void fillList(QStringList &list, const QString &sql);
    void prepareExec(const QString &sql, bool parseParams);
    void createControls();
    void createActions();
    void fillObjects(bool everyKind, bool nameFields);
    // Whether the dictionary still lists a list item's object.
    bool objectListed(const TvnItemObject &object, const QString &type);
    void saveColumnWidths();
    void openSelected(int page, int rowLimit);
    void saveSource(bool after, const QString &owner, const QString &name, int kind);
    QAction *objectAction(const char *name) const;
    void createObjectActions();
    // Opens a window of a registered class for this connection; nullptr as
    // OpenWindow gives it.
    QWidget *openTool(const QString &className, const TvnWindowArgs &args = {});
    // Whether an index is the one of a primary-key or unique constraint
    // (such indexes come with their table's script).
    bool isConstraintIndex(const QString &owner, const QString &name);
    void switchConstraints(bool enable);
    // The export and loader front ends get the selection as owner.name lines.
    void handOverSelection(const QString &className, int mode);

    // One run of a user command's statement, directly or in an SQL window.
    void runCommandText(const QString &sql, bool sqlWindow);
    void writeDocSheets(const QString &definition, int kind, const QString &target);
    void createCommandMenus();
    QPointer<TfrmMain> m_main;
    std::unique_ptr<access::TvnOraDatabase> m_dbsMain, m_dbsBG, m_dbsTrace;
    std::unique_ptr<access::TvnOraQuery> m_qryExec, m_qryObject, m_qryExecBG, m_qryExecTrace;
    QString m_userName;
    QString m_logonWarning;
    // The schema the tree opens on when the login user owns no objects.
    QString m_openUser;
    bool m_closed = false;
    QTimer *m_treeTimer = nullptr;
    // The change handlers of the tree and the list are attached.
    bool m_treeChangeOn = true;
    bool m_listChangeOn = true;
    // The caption being edited in place and its text before.
    QTreeWidgetItem *m_editItem = nullptr;
    QString m_editOldName;
};

} // namespace vn
