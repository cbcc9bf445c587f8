#pragma once

// The stored-program execution window: one procedure, function or package
// sub-program run with the argument values typed into its parameter tree,
// the values after the call and the DBMS_OUTPUT lines listed below. A debug
// run executes the same block on a worker thread while the debugger drives
// the session from the user-interface thread.

#include "main/vnforms.h"
#include "sqltools/vnexecproc.h"

#include <QPointer>
#include <QThread>

#include <exception>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vn
{

class TvnStrEdit;
class TtrdExec;

class TfrmExecProc : public TvnForm
{
    Q_OBJECT
public:
    // Opens the program of the kind (51 procedure, 52 function, 57 trigger
    // are stand-alone; the others hold sub-programs). Ends with the silent
    // abort when a window for the same program is open (it comes forward).
    TfrmExecProc(TfrmObject *objectWindow, const QString &owner, const QString &name, int kind);
    ~TfrmExecProc() override;

    static QString CaptionFor(TfrmObject *objectWindow, const QString &owner, const QString &name);

    // ProbeMajor + ProbeMinor / 10; 0 when the probe could not be read.
    double DebugProbeVersion() const { return ProbeMajor + ProbeMinor / 10.0; }
    void LoadSubPrograms();
    void LoadParameters();
    // Puts the block into qryExec and binds the typed values; an
    // unconvertible date ends it with the error before anything runs.
    void BuildBlock(bool debug);
    // Lists the values after the run and the DBMS_OUTPUT lines.
    void ShowResults();

    void btnExecClick();
    void cmbObjChange();
    void lstParamChange();

    // --- The debug run.
    // btnDebugClick prepares the session (debug information, DBMS_OUTPUT,
    // DBMS_DEBUG.INITIALIZE, DEBUG_ON), opens the debugger through the
    // factory below with the debug session's identifier and starts the
    // block on the worker. The main window stays disabled until the worker
    // has ended; its end runs ShowResults on the user-interface thread and
    // emits RunEnded. After a failed debug run the main connection is opened
    // again and the user is told that uncommitted work was rolled back.
    void btnDebugClick();
    // The debugger's window for a run: made by the debugger (nullptr when it
    // cannot), shown by it, closed by ShowResults when the run ends.
    using DebugWindowFactory =
        std::function<QWidget *(TfrmExecProc *window, const QString &debugSession)>;
    static void SetDebugWindowFactory(DebugWindowFactory factory);
    // Runs the block now in qryExec on the worker thread and returns at once.
    void StartWorker();
    bool Running() const { return m_worker != nullptr; }

    int Kind = 0;
    // 0 not finished, 1 succeeded, 2 failed.
    int RunStatus = 0;
    // What a failed debug run raised, kept by the worker for ShowResults.
    QString FailMessage;
    QPointer<QWidget> DebugWindow;
    int ProbeMajor = 0;
    int ProbeMinor = 0;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr, *btnDebug = nullptr, *btnExit = nullptr;
    QWidget *pnlName = nullptr;
    QLineEdit *cmbSchema = nullptr;
    QLineEdit *txtName = nullptr;
    QWidget *pnlObj = nullptr;
    QComboBox *cmbObj = nullptr;
    QWidget *pnlParam = nullptr;
    QTreeWidget *lstParam = nullptr;
    TvnStrEdit *txtParam = nullptr;
    QSplitter *spl1 = nullptr;
    QPlainTextEdit *txtOutput = nullptr;
    access::TvnOraQuery *qryExec = nullptr;
    access::TvnOraQuery *qryInitialize = nullptr;
    access::TvnOraQuery *qryProbeVersion = nullptr;
    access::TvnOraQuery *qryOutput = nullptr;
    access::TvnOraQuery *qryVarray = nullptr;

    const execproc::TExecParamTree &Tree() const { return m_tree; }
    // The node of a row of lstParam.
    execproc::TExecParamNode *NodeOf(QTreeWidgetItem *item) const;

    QString WindowKey() const override { return QStringLiteral("EXECPROC"); }
    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

signals:
    void RunEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void placeEditBox();
    void storeEditBox();
    void bindValues();
    void enableOutput();
    void workerEnded();
    void reopenConnection();
    QString loginUser() const;

    QString m_owner, m_name;
    execproc::TExecParamTree m_tree;
    QTreeWidgetItem *m_editItem = nullptr;
    std::exception_ptr m_failure;
    TtrdExec *m_worker = nullptr;
    bool m_shown = false;
    bool m_debugRun = false;
};

// The worker of a debug run: executes the query once and keeps how it
// ended. Its end reaches the window through QThread::finished, queued to
// the window's thread; it never waits on that thread.
class TtrdExec : public QThread
{
    Q_OBJECT
public:
    explicit TtrdExec(access::TvnOraQuery *query) : m_query(query) {}

    // Written by the worker before it ends, read after `finished`.
    int Status = 0;
    QString Message;
    std::exception_ptr Error;

protected:
    void run() override;

private:
    access::TvnOraQuery *m_query;
};

void RegisterExecProcWindow();

} // namespace vn
