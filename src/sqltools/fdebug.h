#pragma once

// The PL/SQL debugger window: drives a target session stopped inside a
// debug run over the connection window's background connection. Every
// debugging call runs on a thread of its own while the window waits with its
// input off and keeps repainting; the state it shows lives in TDebugger.

#include "sqltools/vndebug.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QSplitter;
class QToolBar;

namespace vn
{

class TfrmObject;
class TvnMemo;
class TvnStringGrid;

class TfrmDebug : public QWidget
{
    Q_OBJECT
public:
    // The window for a debug run of `sessionId`, owned by the execution
    // window; probeVersion is its DebugProbeVersion. Null (after the
    // warning) when the background connection cannot be opened. The window
    // is shown and attaches at once.
    static TfrmDebug *Create(QWidget *owner, TfrmObject *objectWindow, const QString &sessionId,
                             std::function<double()> probeVersion);
    // As Create, over any protocol (tests script one).
    TfrmDebug(QWidget *owner, std::unique_ptr<TDebugProtocol> protocol, const QString &sessionId,
              std::function<double()> probeVersion);
    ~TfrmDebug() override;

    TDebugger &Debugger() { return *m_debugger; }
    // A debugging call is under way (the window's input is off meanwhile).
    bool Busy() const { return m_busy; }

    void Continue(int flag);
    void actExecExecute() { Continue(debugcode::BreakContinue); }
    void actNextLineExecute() { Continue(debugcode::BreakNextLine); }
    void actAnyCallExecute() { Continue(debugcode::BreakAnyCall); }
    void actAnyReturnExecute() { Continue(debugcode::BreakAnyReturn); }
    void actAbortExecute();
    void actSetBreakPointExecute();
    void actDeleteBreakPointExecute();
    void txtSourceClick(int row);
    // The run ended: the execution window closes the debugger; a call still
    // under way finishes first.
    void CloseByOwner();
    void LoadWindowSettings();
    void SaveWindowSettings();

    QToolBar *tolCmd = nullptr, *tolBreakPoint = nullptr;
    QAction *actExec = nullptr, *actNextLine = nullptr, *actAnyCall = nullptr, *actAnyReturn = nullptr,
            *actAbort = nullptr, *actSetBreakPoint = nullptr, *actDeleteBreakPoint = nullptr;
    TvnMemo *txtSource = nullptr, *txtLog = nullptr;
    TvnStringGrid *grdVariable = nullptr;
    QSplitter *spl1 = nullptr, *spl2 = nullptr;
    QWidget *pnlBottom = nullptr, *pnlVariable = nullptr;

    // Line mark values of txtSource.
    static constexpr int CurrentMark = 2, BreakPointMark = 4;

signals:
    // A debugging call returned and the window shows its result.
    void CallDone();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    // Runs work on a thread of its own while the window waits, then shows
    // the state and the warnings work produced; errors reach the
    // application's exception display.
    void call(const std::function<void()> &work);
    void showState();
    void grdVariableSetEditText(int col, int row, const QString &value);
    void pnlVariableResize();

    std::unique_ptr<TDebugProtocol> m_protocol;
    std::unique_ptr<TDebugger> m_debugger;
    QStringList m_warnings;
    QString m_shownSource;
    bool m_busy = false, m_attached = false, m_closing = false, m_closePending = false;
};

} // namespace vn
