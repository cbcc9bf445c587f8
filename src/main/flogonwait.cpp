#include "main/flogonwait.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "main/vnconnlist.h"
#include "main/vnicons.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vn
{

namespace
{

// What the open's thread and the interface thread share. The interface
// thread alone touches `wake`.
struct TvnLogonWaitState
{
    std::mutex lock;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr error;
    // The connection, once the interface has given it up.
    std::unique_ptr<access::TvnOraDatabase> orphan;
    std::function<void()> wake;
};

struct TvnAbandonedOpens
{
    std::mutex lock;
    std::vector<std::thread> threads;
    // A way out that did not wait for them (exit() on a failure) must not
    // end the program with a thread still joinable.
    ~TvnAbandonedOpens()
    {
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
    }
};

TvnAbandonedOpens &abandonedOpens()
{
    static TvnAbandonedOpens opens;
    return opens;
}

} // namespace

namespace
{
int &openingNow()
{
    static int opening = 0;
    return opening;
}
} // namespace

bool TfrmLogonWait::Opening()
{
    return openingNow() > 0;
}

int &TfrmLogonWait::ShowAfterMsec()
{
    static int msec = 400;
    return msec;
}

std::function<void()> &TfrmLogonWait::BeforeOpen()
{
    static std::function<void()> hook;
    return hook;
}

TfrmLogonWait::TfrmLogonWait(const QString &server, QWidget *parent)
    : TvnWaitWindow(server.isEmpty() ? u"データベースに接続しています。"_qs : server + u" に接続しています。"_qs,
                    u"キャンセル"_qs, "btnCancel", parent)
{
    setObjectName(u"frmLogonWait"_qs);
    setWindowTitle(u"データベースに接続中"_qs);
    setWindowIcon(ActionIcon(u"network-connect"_qs, 100));
    // The first start's connection goes to the demo database, which is made
    // at its first use: that wait is the longest a newcomer meets.
    lblNote = AddLine("lblNote", u"初めて接続するときは、デモデータベースを作成するため時間がかかります。"_qs, true);
    lblNote->setVisible(server.compare(QLatin1String(FirstStartServer), Qt::CaseInsensitive) == 0);
    btnCancel = Button();
    setMinimumWidth(fontMetrics().horizontalAdvance(lblNote->text()) / 2 + 40);
}

void TfrmLogonWait::Open(std::unique_ptr<access::TvnOraDatabase> &db, QWidget *parent)
{
    // Loading the client library may ask the user something, which only
    // this thread can do.
    access::InitOCI();
    struct Opening
    {
        Opening() { ++openingNow(); }
        ~Opening() { --openingNow(); }
    } opening;
    auto state = std::make_shared<TvnLogonWaitState>();
    QEventLoop loop;
    TfrmLogonWait *window = nullptr;
    bool finished = false;
    state->wake = [&] {
        finished = true;
        loop.quit();
        if (window)
            window->accept();
    };
    // The wake may be queued still when this call has returned.
    struct ForgetWake
    {
        TvnLogonWaitState &state;
        ~ForgetWake() { state.wake = nullptr; }
    } forget{*state};

    std::thread open([state, connection = db.get(), before = BeforeOpen()] {
        std::exception_ptr error;
        try {
            if (before)
                before();
            connection->Open();
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_ptr<access::TvnOraDatabase> orphan;
        {
            std::lock_guard guard(state->lock);
            state->done = true;
            state->error = error;
            orphan = std::move(state->orphan);
        }
        if (orphan) {
            try {
                orphan->Close();
            } catch (...) {
                // Nobody waits for this connection any more.
            }
            orphan.release()->deleteLater();
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [state] {
                if (state->wake)
                    state->wake();
            },
            Qt::QueuedConnection);
    });

    // Whatever leaves early, the open is waited for.
    struct JoinOnExit
    {
        std::thread &open;
        ~JoinOnExit()
        {
            if (open.joinable())
                open.join();
        }
    } join{open};

    QElapsedTimer clock;
    clock.start();
    QTimer showAfter;
    showAfter.setSingleShot(true);
    QObject::connect(&showAfter, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    showAfter.start(ShowAfterMsec());
    // Paints and timers go on; what the user types waits for the open, as
    // it did when the open held this thread.
    bool gaveUp = false;
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) == 1 && !finished) {
        TfrmLogonWait w(db->ServerName(), parent);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &w, [&] { w.ShowElapsed(clock.elapsed()); });
        tick.start(1000);
        w.ShowElapsed(clock.elapsed());
        window = &w;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        w.exec();
        QApplication::restoreOverrideCursor();
        window = nullptr;
        gaveUp = !finished;
    }
    if (gaveUp) {
        std::lock_guard guard(state->lock);
        if (!state->done) {
            state->orphan = std::move(db);
            db = std::make_unique<access::TvnOraDatabase>();
            std::lock_guard list(abandonedOpens().lock);
            abandonedOpens().threads.push_back(std::move(open));
            throw ELogonCancelled();
        }
    }
    open.join();
    if (gaveUp) {
        // The open ended as the user gave up: its connection goes all the same.
        try {
            db->Close();
        } catch (const std::exception &) {
        }
        throw ELogonCancelled();
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

void TfrmLogonWait::WaitForAbandoned()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(abandonedOpens().lock);
        threads.swap(abandonedOpens().threads);
    }
    for (std::thread &t : threads)
        t.join();
}

} // namespace vn
