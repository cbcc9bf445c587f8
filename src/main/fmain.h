#pragma once

// The program's main window: the MDI workspace with the menus, the five tool
// bars, the connection box, the task bar of open windows and the status bar,
// the services that every other window calls, and the program's start and
// shut-down.

#include "main/vncmdline.h"
#include "main/vnfactory.h"

#include <QEvent>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QByteArray>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class QAbstractItemView;
class QActionGroup;
class QComboBox;
class QDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace vn
{

class TfrmObject;
class TvnPrintdata;
class TvnMemo;
class TvnRegistry;
class TvnStatusBar;
struct TvnEditTarget;

// The program's title: the application's name and the main window's caption.
inline constexpr const char *ApplicationTitle = "Varnolt for Oracle";

// A window that may refuse to close (an editor with pending changes asks
// whether to compile): asked before anything is closed.
class TvnCloseQuery
{
public:
    virtual ~TvnCloseQuery() = default;
    virtual bool CloseQuery() = 0;
};

// The layout rules of "GUI\MAIN" that need no window.
namespace layout
{
// 16 bytes: Left, Top, Right, Bottom as 32-bit signed little-endian.
QByteArray EncodeBarRect(const QRect &rect);
// Nothing unless the value has 16 bytes.
std::optional<QRect> DecodeBarRect(const QByteArray &value);
// The workspace list's size raised to at least 1 and cut to half the client
// height (align 1 top, 2 bottom) or width (3 left, 4 right).
int ClampWorkSpaceSize(int size, int align, const QSize &client);
// The main window at the first start on a screen whose free area is
// `available` (the desktop less its panels): most of it, centred, and never
// smaller than the designed 1000 x 700 where the screen holds that.
QRect FirstStartGeometry(const QRect &available);
} // namespace layout

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    struct Options
    {
        // The command line (and the logon) runs at the first paint.
        bool FirstPaintLogon = true;
        // Settings are loaded from and saved to the store.
        bool UseSettings = true;
    };
    explicit TfrmMain(const TvnCommandLine &commandLine);
    TfrmMain(const TvnCommandLine &commandLine, const Options &options);
    ~TfrmMain() override;

    // Process-wide values set from the command line and the settings.
    static int ForcedServerVersion();
    static bool DebugAlwaysEnabled();
    static QString ExcelFileFilter();
    // SQL scripts, text files, all files.
    static QString SQLFileFilter();
    static TfrmMain *Instance();

    // --- Services that other windows call.
    TfrmObject *GetCurrentDB() const;
    // The child window of the class with that caption; with a connection,
    // only one bound to that connection window (two logons of one user to
    // one server give their windows the same caption).
    QWidget *FindChildForm(const char *className, const QString &caption, bool show,
                           const TfrmObject *connection = nullptr) const;
    TfrmObject *FindConnectionWindow(const QString &key) const;
    void ShowObjectCount();
    void ShowProgress(int done, int total);
    void RefreshObjectWindows();
    // The shortcut settings onto the main window's actions, then onto the
    // connection windows' copies.
    void ApplyShortcutSettings();
    // The current-connection change: the enabling pass, then the current
    // connection window comes to the front.
    void cmbDBNameChange();

    // Opens a window of a registered class for a connection, owned by the
    // main window (or by the connection window for a class owned by it). A class without a factory, a one-per-connection window
    // already open (brought forward instead) or a window that refuses to open
    // give nullptr.
    QWidget *OpenWindow(const QString &className, TfrmObject *connection,
                        const TvnWindowArgs &args = {});
    // Adopts a form as an MDI child, owned by owner (the main window or a
    // connection window) and bound to a connection.
    QMdiSubWindow *AddChildForm(QWidget *form, QObject *owner, TfrmObject *connection);
    // The MDI children from the back-most to the front one (the order in
    // which the shut-down closes them).
    QList<QWidget *> ChildForms() const;
    QList<QWidget *> OwnedForms(const QObject *owner) const;
    QList<TfrmObject *> ConnectionWindows() const;
    void ShowChildForm(QWidget *form);
    void FreeChildForm(QWidget *form);
    static bool CanClose(QWidget *form);
    // Sends a private message synchronously to every MDI child.
    void SendToChildren(QEvent::Type type);

    // The connection box, as the connection windows use it.
    void AddConnection(TfrmObject *form);
    void RemoveConnection(TfrmObject *form);
    void ForgetConnection(TfrmObject *form);
    void SelectConnectionItem(const TfrmObject *form);
    // A window closed because its connection went: listed in the one
    // message that ReportWindowsClosed shows once every window has heard.
    void NoteWindowClosed(const QString &caption);
    void ReportWindowsClosed(const QString &connectionKey);
    void AddTaskButton(QToolButton *button);
    // The room the MDI children have, once the bars changed since the last
    // layout (a new task button) have taken theirs.
    QRect WorkArea();

    // Status panels 0, 1 and 2.
    void SetStatusText(int panel, const QString &text);
    QString StatusText(int panel) const;

    // The list/details choice of the view menu that object lists follow.
    bool DetailsView() const;

    // The layout under "GUI\MAIN": the window's place and state, then its
    // bars and workspace list.
    void LoadLayout(TvnRegistry &registry);
    void SaveLayout(TvnRegistry &registry);

    // The first paint's work: the command line, then the logon.
    void FormPaint();
    // At the program's start the window is first only its frame (placed
    // where it was left) and the settings: the logon dialog shows before
    // the menus, bars, actions and workspace are built, which happens once
    // the dialog has painted. Builds them now if they are not yet; whatever
    // needs them calls this first (a window made without the first-paint
    // logon builds them at once).
    void EnsureCreated();
    bool Created() const { return m_created; }

    QComboBox *cmbDBName = nullptr;
    QMdiArea *mdiArea = nullptr;
    QToolBar *tolTask = nullptr;
    QToolBar *pnlDB = nullptr, *pnlEdit = nullptr, *pnlTool = nullptr, *pnlAdmin = nullptr,
             *pnlNewObj = nullptr;
    QAbstractItemView *lstWorkSpace = nullptr;
    QSplitter *splWorkSpace = nullptr;
    QMenu *mnuToolbar = nullptr;
    TvnStatusBar *stsMain = nullptr;
    // The print settings every window's printing shares.
    TvnPrintdata &prtData() const { return *m_prtData; }

    // File and window actions.
    void actDBLogonExecute();
    void actDBLogoffExecute();
    void actDBCommitExecute();
    void actDBRollbackExecute();
    void actWindowTileHExecute();
    void actWindowTileVExecute();
    void actWindowArrangeExecute();
    void mnuReloadClick();

    // The workspace list's side (1 top, 2 bottom, 3 left, 4 right) and size.
    void PlaceWorkSpace(int align);
    int WorkSpaceAlign() const { return m_workSpaceAlign; }
    QList<QToolBar *> ToolBars() const;

    // --- Edit commands on the focused control, find and replace.
    // The update handlers of the edit actions, run whenever the focus, the
    // clipboard or the focused editor's state may have changed.
    void UpdateEditActions();
    void actEditFindExecute();
    // The find and replace dialogs' find button passes the dialog.
    void actEditFindNextExecute(QWidget *sender = nullptr);
    void actEditFindPrevExecute();
    void actEditReplaceExecute();
    void dlgReplaceReplace(bool all);
    void actEditJumpExecute();
    void actEditFormatExecute();
    void actEditMacroSaveExecute();
    void actEditMacroExecExecute();
    void actEditOpenExecute();
    void actViewFieldExecute();
    void actViewTemplateExecute();
    QDialog *dlgFind = nullptr, *dlgReplace = nullptr;
    QMenu *popEditor = nullptr;

    // --- The workspace list.
    // Rebuilds the list from the stored entries of the open connections,
    // leaving out one that is closing.
    void RefreshWorkSpace(TfrmObject *leaveOut = nullptr);
    // A drag is accepted from the object list of a connection window.
    bool lstWorkSpaceDragOver(QObject *source) const;
    void lstWorkSpaceDragDrop(QObject *source);
    void lstWorkSpaceDblClick();
    void lstWorkSpaceEdited(QTreeWidgetItem *item);
    void popWorkSpacePopup();
    void mnuWorkSpaceOpenDefineClick();
    void mnuWorkSpaceOpenSourceClick();
    void mnuWorkSpaceOpenDataClick();
    void mnuWorkSpaceOpenDataTopClick();
    void mnuWorkSpaceExecClick();
    void mnuWorkSpaceRenameClick();
    void mnuWorkSpaceDeleteClick();
    // 1 top, 2 bottom, 3 left, 4 right; nothing while the list is hidden.
    void mnuWorkSpaceSideClick(int align);
    void mnuWorkSpaceIconClick();
    void mnuWorkSpaceListClick();
    QMenu *popWorkSpace = nullptr;

    // --- User commands and report output.
    void LoadUserCommands();
    void LoadReportMenu();
    void mnuUserCommandClick(QAction *item);
    void mnuReportClick(QAction *item);
    void actToolReportSetupUpdate();
    QMenu *mnuCommandMenu = nullptr, *mnuReportMenu = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    QMenu *createPopupMenu() override;

private:
    void formCreate();
    // LoadLayout's two halves: the frame's, and the built parts'.
    void loadPlacement(TvnRegistry &registry);
    void loadPartsLayout(TvnRegistry &registry);
    void createActions();
    void createMenus();
    void createToolBars();
    void wrapToolBarRows();
    void createTaskBar();
    void createStatusBar();
    void createWorkSpace();
    void applyShortcuts();
    void launch(const QString &actionName);
    void commitOrRollback(bool commit);
    // One above the other, each the full width, or side by side.
    void tileChildren(bool sideBySide);
    bool formCloseQuery();
    void formClose();
    void loadHistory();
    void taskBarMenu(const QPoint &pos);
    void restoreToolBars(TvnRegistry &registry);
    QAction *action(const char *name) const;
    void createEditCommands();
    // The connection window whose object list is the edit target.
    TfrmObject *objectListWindow(const TvnEditTarget &t) const;
    // Runs the object list's own action of that name when the list is the
    // target (nothing when the action is off); false when it is not.
    bool triggerListAction(const TvnEditTarget &t, const char *name);
    void buildEditMenus(QMenu *edit);
    TvnMemo *searchMemo(QWidget *sender) const;
    void setupWorkSpace();
    void openWorkSpaceItems(int page, bool askCount);
    void createCommandMenus(QMenu *tool);
    QPointer<TvnMemo> m_lastMemo;

    TvnCommandLine m_commandLine;
    Options m_options;
    bool m_painted = false;
    bool m_created = false;
    bool m_closing = false;
    int m_workSpaceAlign = 2;
    bool m_hintShown = false;
    QString m_message;
    QStringList m_closedWindows;
    bool m_exiting = false;
    std::unique_ptr<TvnPrintdata> m_prtData;
    QActionGroup *m_listStyle = nullptr;
};

// Windows with a connection box of their own: the main window's list copied
// into it (its signals held), and refilled after the main window's list has
// changed with the connection it showed selected again (false when that
// connection has gone, and the window should close). An entry is its
// connection window; the text is only its label, which two logons of one
// user to one server share.
void CopyConnectionList(QComboBox *box);
bool RefreshConnectionList(QComboBox *box);
// The entry of a box that holds the connection window; -1 when none does.
int ConnectionIndex(const QComboBox *box, const TfrmObject *connection);
// Makes that entry current with the box's signals held; false (the box
// without a current entry) when it holds no such entry.
bool SelectConnection(QComboBox *box, const TfrmObject *connection);
// The connection window of the box's current entry; nullptr for none.
TfrmObject *SelectedConnection(const QComboBox *box);
// Whether the connection window is still in the main window's list (always
// true without a main window, where nothing leaves the list).
bool ConnectionListed(const TfrmObject *connection);

} // namespace vn
