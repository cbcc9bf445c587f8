#pragma once

// The execution window of DDL: runs a statement list one statement at a
// time on a connection window's main connection, logs each statement and
// its outcome, and stops at the first error when asked, so that the user can
// continue with the rest or give up. The main window is disabled while it
// is open.

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPushButton;

namespace vn
{

class TfrmObject;
class TvnMemo;

class TfrmDDLExec : public QWidget
{
    Q_OBJECT
public:
    // Opens an execution window and runs the list, which is consumed from
    // its head. Ends with the silent abort when a statement failed with
    // "stop at an error" checked: the rest stays in the list and "継続(&U)"
    // runs it. The list must outlive the window (WaitForAll).
    static void Execute(TfrmObject *objectWindow, QStringList &statements);
    // Processes events until no execution window is open any more.
    static void WaitForAll();
    // Statements of the last Execute that succeeded and that failed.
    static int SucceededCount();
    static int FailedCount();
    // Whether the last Execute ran to its end (also through "継続(&U)"),
    // rather than stopping at an error or being closed with statements
    // still waiting.
    static bool Completed();
    // The open execution windows.
    static QList<TfrmDDLExec *> Windows();
    // Takes the next statement off the head of a list: its lines up to a
    // line "/" (which goes too) or the list's end. A "/" line inside a
    // quoted name or a literal is part of the statement, however the list's
    // builder cut its text into lines.
    static QStringList TakeStatement(QStringList &statements);
    // Called with each statement's text right before it goes to the server
    // (the recovery journal records whose turn it is); empty: nothing.
    static std::function<void(const QString &)> &BeforeStatement();

    // Runs statements until the list is empty, a stop at an error (the
    // silent abort) or a close.
    void RunStatements();
    // The log's lines.
    QStringList LogLines() const;

    TvnMemo *txtLog = nullptr;
    QCheckBox *chkErrorStop = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPointer<TfrmObject> ObjectWindow;
    QStringList *Statements = nullptr;
    bool Finished = false;

signals:
    // The window agreed to close.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TfrmDDLExec();
    void log(const QStringList &lines);
    void formClose();

    bool m_running = false;
    bool m_closePending = false;
    // Since the log last let the window repaint and answer.
    QElapsedTimer m_sinceEvents;
    bool m_closed = false;
};

} // namespace vn
