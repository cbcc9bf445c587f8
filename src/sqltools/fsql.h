#pragma once

// The SQL window: SQL and PL/SQL typed or opened from files and run on one
// connection statement by statement at "/" lines, with bind variables, one
// result page per query, the rows processed by the others, the elapsed time,
// Oracle errors placed in the text, the plan instead of the results, the
// DBMS_OUTPUT lines, the SQL history, and a stop that breaks a running
// statement on the server.

#include "main/vnforms.h"
#include "sqltools/rdata.h"
#include "sqltools/rscriptfile.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace vn
{

namespace access
{
class TvnOraQuery;
}

class TfraExplan;
class TvnMemo;
class TvnStringGrid;
class TvnSQLDesigner;
struct TvnSQLBuildConnect;

// The cutting of the editor's text into statements, without a window.
namespace sqlwindow
{

// A line whose text, trimmed of blanks, is exactly "/".
bool IsSlashLine(const QString &line);
// Empty, or a REM / REMARK line (the word alone or followed by a blank, tab,
// CR or LF), whatever the case and the surrounding white space.
bool IsRemovableLine(const QString &line);
// Removable lines dropped at the start and the end (never in between).
// When the first or last remaining line starts with "select", the tabs
// outside string literals become blanks; those inside a literal are data.
QStringList CleanStatement(const QStringList &lines);
// The text a statement's lines send: each line followed by LF, as the editor
// holds them (CR LF is for files only).
QString StatementText(const QStringList &lines);
// A selection as lines: cut at every CR LF (and lone LF), the text after the
// last break is the last line, also when empty.
QStringList SelectionLines(const QString &text);
// Whether the statement's first word is BEGIN or DECLARE, whatever the
// case: a PL/SQL block, whose bind variables are not asked for as columns.
bool IsBlockText(const QString &text);
// The information box after a statement that is not a query.
QString RowsProcessedText(int rows);

} // namespace sqlwindow

class TfrmSQL : public TvnForm, public TfraDataHost
{
    Q_OBJECT
public:
    explicit TfrmSQL(TfrmObject *connection);
    ~TfrmSQL() override;

    // --- The result frame's host.
    TDataHostKind DataHostKind() const override { return TDataHostKind::SQLWindow; }
    QWidget *HostWidget() override { return this; }
    void ExecSQL(const QString &sql) override;
    void ExecuteAgain() override;

    // --- Actions and handlers.
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    void actOpenExecute();
    void actSaveExecute();
    void actExitExecute();
    // Breaks the statement that runs; nothing when none does.
    void actStopExecute();
    void btnExplanClick();
    void btnOutputClick();
    void cmbDBNameSelect();
    // The enabling of execute, save and stop.
    void UpdateActions();
    // Replaces the editor's text by the files, in the order of their names;
    // a save then keeps the first one's encoding and line ends.
    void LoadFiles(const QStringList &files);

    void DBChange() override;
    bool CloseQuery() override;
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;
    QString WindowKey() const override { return u"EXECSQL"_qs; }

    // A run is going on (its statements, the dialogs between them).
    bool Running() const { return m_running; }
    // A statement is on the server.
    bool StatementRunning() const { return m_statementRunning; }

    // --- State.
    int HistoryPosition = -1;
    QList<TfraData *> ResultFrames;
    int StatementCount = 0;
    bool ResultSeen = false;
    int ResultPageCount = 0;
    int StartLine = 0;
    int EndLine = 0;
    bool HideResultDialogs = false;
    bool ContinueOnError = false;
    // The builder pane's visibility and heights (window layout values).
    bool ShowBuild = false;
    int BuildHeight = 0;
    int DesignHeight = 0;

    // --- The builder pane above the editor (fsqlbuild.cpp).
    void btnShowDesignClick();
    void btnSQLTypeClick();
    // The type menu's items: 1 SELECT ... 5 CREATE VIEW.
    void mnuSQLTypeClick(int type);
    void actInsTableExecute();
    void actDelTableExecute();
    void btnInsColumnClick();
    void btnDelColumnClick();
    void btnUpColumnClick();
    void btnDownColumnClick();
    void SQLDesignConnectDblClick(TvnSQLBuildConnect *join);
    // Drags from the main window's workspace list and from a connection
    // window's object list; their tables and views become boxes.
    bool SQLDesignDragOver(QObject *source) const;
    void SQLDesignDragDrop(QObject *source);
    // The view name asked when switching to CREATE VIEW; tests stand in.
    // Answers false when the user cancels.
    using TViewNameInput = std::function<bool(QWidget *parent, QString &name)>;
    static TViewNameInput &ViewNameInput();
    // The table picker; tests stand in. Appends the chosen tables.
    using TTablePicker = std::function<bool(TfrmObject *connection, QStringList &tables)>;
    static TTablePicker &TablePicker();
    // The join dialog; tests stand in. True when the join was changed or
    // deleted.
    using TJoinDialog = std::function<bool(TfrmSQL *window, TvnSQLBuildConnect *join)>;
    static TJoinDialog &JoinDialog();

    QToolButton *btnShowDesign = nullptr;
    QSplitter *splBuild = nullptr;
    QWidget *pnlBuild = nullptr;
    QSplitter *splDesign = nullptr;
    QWidget *pnlDesign = nullptr;
    TvnSQLDesigner *SQLDesign = nullptr;
    QToolBar *tolDesign = nullptr;
    QToolButton *btnSQLType = nullptr, *btnInsTable = nullptr, *btnDelTable = nullptr;
    TvnStringGrid *grdColumn = nullptr;
    QToolBar *tolColumn = nullptr;
    QToolButton *btnInsColumn = nullptr, *btnDelColumn = nullptr, *btnUpColumn = nullptr,
                *btnDownColumn = nullptr;
    QMenu *popSQLType = nullptr, *popSQLDesign = nullptr;
    QAction *mnuSQLSelect = nullptr, *mnuSQLInsert = nullptr, *mnuSQLUpdate = nullptr,
            *mnuSQLDelete = nullptr, *mnuSQLCreate = nullptr;
    QAction *actInsTable = nullptr, *actDelTable = nullptr;

    // --- Components.
    QMenuBar *mnuTool = nullptr;
    QMenu *mnuSQL = nullptr;
    QToolBar *tolCmd = nullptr, *tolOption = nullptr;
    QToolButton *btnExec = nullptr, *btnStop = nullptr, *btnPrev = nullptr, *btnNext = nullptr,
                *btnLog = nullptr, *btnExit = nullptr, *btnOpen = nullptr, *btnSave = nullptr,
                *btnExplan = nullptr, *btnOutput = nullptr;
    QWidget *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    QSplitter *splSQL = nullptr;
    QWidget *pnlSQL = nullptr;
    QSplitter *splParam = nullptr;
    TvnMemo *txtSQL = nullptr;
    TvnStringGrid *grdParam = nullptr;
    QWidget *pnlResult = nullptr;
    QTabWidget *pagData = nullptr;
    QWidget *tabData = nullptr;
    TfraData *fraData = nullptr;
    QWidget *tabOutput = nullptr;
    QPlainTextEdit *txtOutput = nullptr;
    QTabWidget *pagExplan = nullptr;
    QWidget *tabExplan = nullptr;
    TfraExplan *fraExplan = nullptr;
    access::TvnOraQuery *qrySQL = nullptr;
    access::TvnOraQuery *qryOutput = nullptr;
    QAction *actExec = nullptr, *actStop = nullptr, *actPrev = nullptr, *actNext = nullptr,
            *actLog = nullptr, *actOpen = nullptr, *actSave = nullptr, *actExit = nullptr;

    // The open dialog; tests stand in for it. Answers the chosen files.
    using TOpenFilesDialog = std::function<QStringList(QWidget *parent, const QString &filter)>;
    static TOpenFilesDialog &OpenFilesDialog();
    static const QString FileFilter;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class RunScope;
    void createControls();
    // The pane and its splitter between the option bar's button and the
    // editor, which it takes into its splitter.
    void createBuildPane(QVBoxLayout *sqlLayout);
    void showBuildPane(bool on);
    // After new text in the editor: the shown designer reads it back.
    void reReadDesign();
    void updateDesignActions();
    void setDesignDatabase(TfrmObject *window);
    static void detachGrids(TfraData *frame);
    // Loads the local files a drop carries; false for other drops.
    bool dropFiles(QDropEvent *event);
    void fillConnections();
    // The editor's lines without their ends; `ends`, when given, receives
    // each ended line's own.
    QStringList editorLines(QList<TvnTextFormat::LineEnd> *ends = nullptr) const;
    // Empties the previous run's results; their frames and pages wait for
    // this run's queries.
    void clearResults();
    // Frees the previous run's pages this run did not fill.
    void dropUnusedResults();
    // The frame of a statement after the first query of the run: the one
    // the last statement left without a page, a page of the previous run,
    // the spare, or a new one.
    TfraData *resultFrame();
    // Puts the frame of a query on result page ResultPageCount + 1; a new
    // page waits for showPendingPages.
    void placeResultFrame(TfraData *frame);
    // Adds the new result pages to the tabs and puts the last statement's
    // time in the status bar: before the user can look, at a yield, a box or
    // the end of the run.
    void showPendingPages();
    // Returns true when the run must stop.
    bool runStatement(QStringList &statement, int lineOffset, int lastLine);
    void explainRun(const QStringList &lines);
    // Fills the bind-variable grid; binds the values, or ends the run
    // silently when the names changed.
    void bindParams(access::TvnOraQuery &query, bool plsql);
    void locateError(const QString &message, int firstLine, int lastLine);
    void showElapsed();
    void enableOutput();
    void execOutputCall(const QString &block);
    // Appends what DBMS_OUTPUT holds for the session to the output page.
    void readOutput();
    void setStatementRunning(bool on);
    // Whether closing the widget would take away what the running statement
    // needs: this window, its connection window, or a window holding them.
    bool neededByRun(const QObject *watched) const;
    void showRunningStatus();
    // Called by the connection between re-calls of a running statement.
    void yieldDuringStatement();
    void grdParamSelectCell(int col, int row);

    // Widgets are the dearest part of a result: a run takes the frames and
    // pages of the one before, in order, so a script run again makes none.
    QList<QWidget *> m_reusePages;
    QList<QWidget *> m_pendingPages;
    int m_nextReusePage = 0;
    TfraData *m_looseFrame = nullptr;
    std::unique_ptr<TfraData> m_spareFrame;
    QSet<QString> m_slotNames; // the names of the frames in ResultFrames

    sqlwindow::TScriptFormat m_scriptFormat;
    bool m_running = false;
    bool m_statementRunning = false;
    bool m_inYield = false;
    // A close of this window, its connection or the main window was refused
    // during this run: the status line says why until the run ends.
    bool m_closeRefused = false;
    bool m_shown = false;
    // The editor's height came from the saved layout.
    bool m_splitChosen = false;
    bool m_outputThisRun = false;
    QElapsedTimer m_start;
    // The last statement's time in milliseconds, not yet shown; -1 for none.
    qint64 m_pendingElapsed = -1;
    qint64 m_lastStatusUpdate = -1;
};

// Makes the SQL window known to the main window's and the connection
// windows' actions.
void RegisterSQLWindow();

} // namespace vn
