#pragma once

// The load test's run: N workers, each on a thread and a connection of its
// own, run the same command list once; a session timer starts them one per
// interval, a progress timer charts finished sessions and the lock figure
// against the clock. The run's state machine lives here, apart from the
// window, on an injectable clock and with injectable timers and worker
// starts, so that its steps can be driven one by one.
//
// Threads: the runner lives on the user-interface thread and is the only
// one to change the finished count; workers read it (and the started count)
// whole, record the first error under one lock, and tell the runner of
// their errors and their end through queued calls. A cancel asks each
// worker's server to break the running call, and a worker whose call began
// after that looks breaks it itself; every worker rolls back its
// open work, then closes its own query and connection, and the run counts as
// stopped once the last of them has. The runner waits for its workers before
// it goes.

#include "access/odoraWrapper.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

namespace vn
{

namespace access
{
class TvnOraDatabase;
}

namespace dbtest
{

struct TLogon
{
    QString Server, User, Password;
    access::TOCIAuthMode Mode = access::amDefault;
};

struct TCommand
{
    int No = 0; // the grid's row number, for the error report
    QString Text;
};

// What the workers of one run share with the runner.
struct TRunShared
{
    std::atomic<int> Started{0};
    std::atomic<int> Finished{0};
    // Workers whose logon succeeded, and those of them that have ended: what
    // the log counts as connected and done.
    std::atomic<int> Connected{0};
    std::atomic<int> ConnectedEnded{0};
    std::atomic<bool> Cancelled{false};
    // Commands that ran without error, and those that failed.
    std::atomic<qint64> Succeeded{0}, Failed{0};

    // Tests only: called on a worker after its look at Cancelled and just
    // before the call of a command (the worker's index and the command's
    // number), to hold the worker there. Set before the first worker starts.
    std::function<void(int index, int commandNo)> BeforeCall;

    // True when `text` became the run's first error.
    bool RecordError(const QString &text);
    QString FirstError() const;

private:
    mutable std::mutex m_errorLock;
    QString m_firstError;
};

// One worker: opens its connection, runs the commands once, closes.
class TvnThread : public QThread
{
    Q_OBJECT
public:
    // Workers open on their own thread while fewer than this many run.
    static constexpr int OwnThreadOpens = 6;

    TvnThread(std::shared_ptr<TRunShared> run, int index, QList<TCommand> commands, TLogon logon);
    ~TvnThread() override;

    int Index() const { return m_index; }
    const std::shared_ptr<TRunShared> &Run() const { return m_run; }
    // Whether the connection was opened on the user-interface thread.
    bool OpenedOnUiThread() const { return m_openedOnUi.load(); }
    // The connection's name ("SESSION" + n); empty until named.
    QString SessionName() const;
    // Any thread: breaks the call the worker's connection runs, if any.
    void Break();

signals:
    void ErrorRecorded();
    void WorkDone(int index);

protected:
    void run() override;

private:
    void openConnection(access::TvnOraDatabase &db);
    // The yield hook of the worker's non-blocking calls.
    void yieldInCommand(access::TvnOraDatabase &db);

    std::shared_ptr<TRunShared> m_run;
    int m_index;
    QList<TCommand> m_commands;
    TLogon m_logon;
    std::atomic<bool> m_openedOnUi{false};
    // The worker's own: a command's call is running, and it broke it itself.
    bool m_inCommand = false, m_selfBroken = false;
    // Set last by the worker and read after waiting for it, so that its end
    // is ordered before the destruction for any checker of the program.
    std::atomic<bool> m_ended{false};
    mutable std::mutex m_dbLock; // guards m_db and m_name against Break
    access::TvnOraDatabase *m_db = nullptr;
    QString m_name;
};

// Stopping: cancelled, its workers still rolling back and logging off.
enum class TState { Idle, Creating, Running, Stopping, Done, Aborted };

struct TRunSettings
{
    int Sessions = 10;
    int IntervalSeconds = 0;
    bool IgnoreErrors = true;
    QList<TCommand> Commands;
    TLogon Logon;
};

class TDBTestRunner : public QObject
{
    Q_OBJECT
public:
    // Attempts to start one worker before it counts as failed.
    static constexpr int StartAttempts = 3;

    explicit TDBTestRunner(QObject *parent = nullptr);
    // Cancels a run and waits for its workers.
    ~TDBTestRunner() override;

    // Milliseconds of a monotonic clock; tests replace it.
    std::function<qint64()> Clock;
    // The lock figure's source (milliseconds waited so far); none reads 0.
    std::function<qint64()> ReadLockWaits;
    // Starts a worker and tells whether it runs; tests replace it. The
    // default starts a TvnThread.
    std::function<bool(int index)> StartWorker;
    // Whether the timers run by themselves; tests call the ticks.
    bool RealTimers = true;

    // Starts a run (the lock base read first); the session timer begins.
    void Start(const TRunSettings &settings);
    // The session timer's step: starts the next worker.
    void SessionTick();
    // The progress timer's step: a chart point, the lock figure, the end.
    void StatTick();
    // Stops the timers and breaks the workers' calls; Stopping until every
    // worker started has ended, then Aborted.
    void Cancel();
    // A worker of this run ended (user-interface thread).
    void WorkerFinished(int index);

    TState State() const { return m_state; }
    bool Active() const { return m_state == TState::Creating || m_state == TState::Running; }
    // Active or still stopping: no new run may start.
    bool Busy() const { return Active() || m_state == TState::Stopping; }
    bool SessionTimerOn() const { return m_sessionTimerOn; }
    bool StatTimerOn() const { return m_statTimerOn; }
    int Sessions() const { return m_settings.Sessions; }
    int StartedCount() const { return m_run ? m_run->Started.load() : 0; }
    int FinishedCount() const { return m_run ? m_run->Finished.load() : 0; }
    qint64 LockFigure() const { return m_lock; }
    qint64 ElapsedSeconds() const;
    QString FirstError() const { return m_run ? m_run->FirstError() : QString(); }
    const std::shared_ptr<TRunShared> &Run() const { return m_run; }
    // The workers of the current run.
    const std::vector<TvnThread *> &Workers() const { return m_current; }
    // The log: the state line and the figures; `dba` adds the lock line.
    QStringList LogLines(bool dba);
    // Percent of the sessions finished.
    int ProgressPercent() const;

signals:
    // A chart point: seconds, finished sessions, lock figure in seconds.
    void PointAdded(qint64 seconds, int finished, qint64 lockSeconds);
    void ProgressChanged();
    // The run completed (not cancelled).
    void Completed();
    // The first error, to show before the run is cancelled.
    void ErrorToShow(const QString &text);

private:
    qint64 now() const;
    bool startThread(int index);
    void workerError();
    void setSessionTimer(bool on);
    void setStatTimer(bool on);
    void waitForWorkers();
    // Stopping becomes Aborted once every worker started has ended.
    void settleStop();

    TRunSettings m_settings;
    std::shared_ptr<TRunShared> m_run;
    TState m_state = TState::Idle;
    qint64 m_start = 0, m_end = 0, m_lockBase = 0, m_lock = 0;
    int m_attempts = 0;
    bool m_sessionTimerOn = false, m_statTimerOn = false;
    QTimer *m_sessionTimer = nullptr, *m_statTimer = nullptr;
    std::vector<TvnThread *> m_current;
    // Every worker not yet ended, of this run and of cancelled ones.
    std::vector<std::unique_ptr<TvnThread>> m_threads;
};

} // namespace dbtest
} // namespace vn
