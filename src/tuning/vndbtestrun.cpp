#include "tuning/vndbtestrun.h"

#include "access/dberrors.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnsubtext.h"
#include "tuning/vndbtest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace vn::dbtest
{

namespace
{

QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_qs;
    }
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // 0 means "not yet" to the run: the clock never reads it.
    return clock.elapsed() + 1;
}

// A break aimed at the command that just ended may still reach the
// rollback's call; the rollback is asked again then.
void rollBack(access::TvnOraDatabase &db)
{
    for (int attempt = 0;; ++attempt) {
        try {
            db.Rollback();
            return;
        } catch (...) {
            if (attempt >= 2)
                throw;
        }
    }
}

} // namespace

bool TRunShared::RecordError(const QString &text)
{
    std::lock_guard lock(m_errorLock);
    if (!m_firstError.isEmpty())
        return false;
    m_firstError = text;
    return true;
}

QString TRunShared::FirstError() const
{
    std::lock_guard lock(m_errorLock);
    return m_firstError;
}

// ---------------------------------------------------------------------------

TvnThread::TvnThread(std::shared_ptr<TRunShared> run, int index, QList<TCommand> commands, TLogon logon)
    : m_run(std::move(run)), m_index(index), m_commands(std::move(commands)), m_logon(std::move(logon))
{
}

TvnThread::~TvnThread()
{
    wait();
    (void)m_ended.load(std::memory_order_acquire);
}

QString TvnThread::SessionName() const
{
    std::lock_guard lock(m_dbLock);
    return m_name;
}

void TvnThread::Break()
{
    std::lock_guard lock(m_dbLock);
    if (m_db)
        m_db->BreakExecution();
}

void TvnThread::yieldInCommand(access::TvnOraDatabase &db)
{
    // Only a command's call is broken: the rollback of a cancelled run
    // must go through.
    if (m_inCommand && !m_selfBroken && m_run->Cancelled) {
        m_selfBroken = true;
        db.BreakExecution();
    }
    // A client that answers at once must not be polled in a tight loop.
    QThread::msleep(1);
}

void TvnThread::openConnection(access::TvnOraDatabase &db)
{
    if (m_run->Started.load() - m_run->Finished.load() < OwnThreadOpens) {
        db.Open();
        return;
    }
    // From the sixth running worker on, logons go one at a time through
    // the user-interface thread.
    std::exception_ptr error;
    m_openedOnUi = true;
    QMetaObject::invokeMethod(
        this,
        [&db, &error] {
            try {
                db.Open();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void TvnThread::run()
{
    auto db = std::make_unique<access::TvnOraDatabase>();
    std::unique_ptr<access::TOCIQuery> query;
    try {
        db->LoginPrompt = false;
        db->SilentMode = true;
        // The next free name from the worker's index on; another worker
        // may take a name between the look and the naming.
        for (int n = m_index;; ++n) {
            try {
                db->SetDatabaseName(u"SESSION"_qs + QString::number(n));
                break;
            } catch (const access::EStringListError &) {
            }
        }
        db->SetServerName(m_logon.Server);
        db->SetAuthentMode(m_logon.Mode);
        // An empty password logs on with the operating system's credentials.
        db->SetUserName(m_logon.Password.isEmpty() ? QString() : m_logon.User);
        db->SetPassword(m_logon.Password);
        {
            std::lock_guard lock(m_dbLock);
            m_db = db.get();
            m_name = db->DatabaseName();
        }
        if (!m_run->Cancelled) {
            openConnection(*db);
            if (db->Connected())
                ++m_run->Connected;
        }
        // A cancel that comes between the worker's look at Cancelled and its
        // call finds nothing running to break, and the call would then run
        // its course. The commands therefore run non-blocking: once the
        // server has the call, the worker looks again between its polls and
        // breaks the call itself; a later cancel finds the call running.
        if (db->Connected()) {
            db->SetNonBlockingMode(true);
            db->OnYield = [this, raw = db.get()](QObject *) { yieldInCommand(*raw); };
        }
        // The plain query sends a command as typed: a final ";" stays.
        query = std::make_unique<access::TOCIQuery>();
        query->ParamCheck = false;
        query->SetDatabaseName(db->DatabaseName());
    } catch (...) {
        // A logon that fails is the run's first error too, so that it is shown.
        if (m_run->RecordError(messageOf(std::current_exception())))
            emit ErrorRecorded();
        query.reset();
    }
    const bool connected = query && db->Connected();
    if (connected) {
        for (const TCommand &command : m_commands) {
            if (m_run->Cancelled)
                break;
            if (TrimBlanks(command.Text).isEmpty())
                continue;
            try {
                query->Close();
                query->SetSQLText(CommandText(command.Text));
                query->Prepare();
                if (m_run->BeforeCall)
                    m_run->BeforeCall(m_index, command.No);
                m_inCommand = true;
                m_selfBroken = false;
                const auto endCommand = qScopeGuard([this] { m_inCommand = false; });
                if (query->GetStatementType() == 1)
                    query->Open();
                else
                    query->ExecSQL();
                ++m_run->Succeeded;
            } catch (...) {
                ++m_run->Failed;
                if (m_run->RecordError(u"コマンドNO:"_qs + QString::number(command.No) + u"\r\n"_qs +
                                       messageOf(std::current_exception())))
                    emit ErrorRecorded();
            }
        }
    }
    // The worker closes what it made; a cancel only breaks its calls. The
    // logoff would commit what a cancelled run left open: it is rolled back
    // first.
    try {
        if (query)
            query->Close();
        query.reset();
        if (m_run->Cancelled && db->Connected())
            rollBack(*db);
        {
            std::lock_guard lock(m_dbLock);
            m_db = nullptr;
        }
        db->Close();
    } catch (...) {
    }
    db.reset();
    if (connected)
        ++m_run->ConnectedEnded;
    emit WorkDone(m_index);
    m_ended.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------

TDBTestRunner::TDBTestRunner(QObject *parent) : QObject(parent)
{
    Clock = monotonicMs;
    m_sessionTimer = new QTimer(this);
    m_sessionTimer->setObjectName(u"TimerSession"_qs);
    m_statTimer = new QTimer(this);
    m_statTimer->setObjectName(u"TimerStat"_qs);
    m_statTimer->setInterval(1000);
    connect(m_sessionTimer, &QTimer::timeout, this, &TDBTestRunner::SessionTick);
    connect(m_statTimer, &QTimer::timeout, this, &TDBTestRunner::StatTick);
    StartWorker = [this](int index) { return startThread(index); };
}

TDBTestRunner::~TDBTestRunner()
{
    if (m_run)
        m_run->Cancelled = true;
    for (auto &t : m_threads)
        t->Break();
    waitForWorkers();
}

void TDBTestRunner::waitForWorkers()
{
    for (auto &t : m_threads) {
        // A worker may be waiting for its logon on this thread.
        while (!t->wait(20))
            QCoreApplication::sendPostedEvents(t.get(), QEvent::MetaCall);
    }
    m_threads.clear();
}

qint64 TDBTestRunner::now() const
{
    return Clock();
}

void TDBTestRunner::setSessionTimer(bool on)
{
    m_sessionTimerOn = on;
    if (RealTimers && on)
        m_sessionTimer->start();
    else
        m_sessionTimer->stop();
}

void TDBTestRunner::setStatTimer(bool on)
{
    m_statTimerOn = on;
    if (RealTimers && on)
        m_statTimer->start();
    else
        m_statTimer->stop();
}

void TDBTestRunner::Start(const TRunSettings &settings)
{
    const qint64 base = ReadLockWaits ? ReadLockWaits() : 0;
    m_settings = settings;
    m_run = std::make_shared<TRunShared>();
    m_current.clear();
    // Workers of earlier runs that have ended go; cancelled ones still
    // running stay until they end.
    std::erase_if(m_threads, [](const auto &t) { return t->isFinished(); });
    m_lockBase = base;
    m_lock = 0;
    m_start = m_end = 0;
    m_attempts = 0;
    m_state = TState::Creating;
    emit PointAdded(0, 0, 0);
    m_sessionTimer->setInterval(std::max(1, settings.IntervalSeconds * 1000));
    setSessionTimer(true);
    emit ProgressChanged();
}

bool TDBTestRunner::startThread(int index)
{
    auto thread = std::make_unique<TvnThread>(m_run, index, m_settings.Commands, m_settings.Logon);
    TvnThread *t = thread.get();
    const std::weak_ptr<TRunShared> run = m_run;
    connect(t, &TvnThread::ErrorRecorded, this, [this, run] {
        if (run.lock() == m_run)
            workerError();
    });
    connect(t, &TvnThread::WorkDone, this, [this, run](int i) {
        if (run.lock() == m_run)
            WorkerFinished(i);
    });
    t->start();
    if (!t->isRunning() && !t->isFinished())
        return false;
    m_current.push_back(t);
    m_threads.push_back(std::move(thread));
    return true;
}

void TDBTestRunner::SessionTick()
{
    if (!Active() || !m_sessionTimerOn)
        return;
    const int n = m_settings.Sessions;
    if (m_run->Started < n) {
        const int index = m_run->Started;
        if (StartWorker(index)) {
            ++m_run->Started;
            m_attempts = 0;
        } else if (++m_attempts >= StartAttempts) {
            // A worker that cannot be started counts as failed and finished.
            m_attempts = 0;
            ++m_run->Started;
            ++m_run->Finished;
            if (m_run->RecordError(u"セッション"_qs + QString::number(index + 1) + u"を開始できませんでした。"_qs))
                workerError();
            if (!Active())
                return;
        }
        if (m_settings.IntervalSeconds > 0 && m_start == 0 && m_run->Started == 1) {
            m_start = now();
            m_state = TState::Running;
            setStatTimer(true);
        }
    }
    if (m_run->Started >= n) {
        if (m_start == 0)
            m_start = now();
        m_state = TState::Running;
        setStatTimer(true);
        setSessionTimer(false);
    }
}

void TDBTestRunner::StatTick()
{
    if (!m_statTimerOn || !m_run)
        return;
    if (Active())
        m_end = now();
    emit PointAdded(ElapsedSeconds(), m_run->Finished, m_lock / 1000);
    m_lock = (ReadLockWaits ? ReadLockWaits() : 0) - m_lockBase;
    emit ProgressChanged();
    if (m_run->Finished >= m_settings.Sessions && Active()) {
        setStatTimer(false);
        m_state = TState::Done;
        emit ProgressChanged();
        emit Completed();
    }
}

void TDBTestRunner::Cancel()
{
    setSessionTimer(false);
    setStatTimer(false);
    if (m_run)
        m_run->Cancelled = true;
    for (TvnThread *t : m_current)
        t->Break();
    if (Active()) {
        // The clock stops at the cancel, also before the first progress tick.
        if (m_start != 0)
            m_end = now();
        m_state = TState::Stopping;
        settleStop();
    }
    emit ProgressChanged();
}

void TDBTestRunner::settleStop()
{
    if (m_state == TState::Stopping && m_run->Finished >= m_run->Started)
        m_state = TState::Aborted;
}

void TDBTestRunner::WorkerFinished(int)
{
    ++m_run->Finished;
    if (m_state == TState::Stopping) {
        settleStop();
        if (m_state == TState::Aborted)
            emit ProgressChanged();
    }
}

void TDBTestRunner::workerError()
{
    if (m_settings.IgnoreErrors || !Active())
        return;
    const QString text = m_run->FirstError();
    if (text.isEmpty())
        return;
    emit ErrorToShow(text);
    Cancel();
}

qint64 TDBTestRunner::ElapsedSeconds() const
{
    return m_start == 0 || m_end < m_start ? 0 : (m_end - m_start) / 1000;
}

int TDBTestRunner::ProgressPercent() const
{
    return m_settings.Sessions > 0 ? FinishedCount() * 100 / m_settings.Sessions : 0;
}

QStringList TDBTestRunner::LogLines(bool dba)
{
    QStringList lines;
    if (m_state == TState::Done || m_state == TState::Aborted) {
        lines << (m_state == TState::Aborted ? u"負荷テストを中断しました。"_qs : u"負荷テストが完了しました。"_qs);
    } else if (m_state == TState::Stopping) {
        lines << u"負荷テストを中止しています..."_qs;
    } else if (!m_statTimerOn) {
        return {u"セッション作成中…"_qs};
    } else {
        lines << u"負荷テスト実行中..."_qs;
        m_end = now();
    }
    const qint64 elapsed = ElapsedSeconds();
    lines << u"----------------------------"_qs
          << u"経過時間         : "_qs + QString::number(elapsed) + u"秒"_qs
          // The sessions that logged on, and of them those that have ended:
          // a session that could not log on is in neither.
          << u"接続セッション数 : "_qs + QString::number(m_run ? m_run->Connected.load() : 0)
          << u"  うち処理完了数 : "_qs + QString::number(m_run ? m_run->ConnectedEnded.load() : 0);
    if (dba)
        lines << u"ロック待ち時間 : "_qs + QString::number(m_lock) + u"ミリ秒"_qs;
    lines << u"----------------------------"_qs;
    return lines;
}

} // namespace vn::dbtest
