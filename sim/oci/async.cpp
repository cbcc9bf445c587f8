// Non-blocking mode: execute and fetch run on a worker thread while the
// client polls; break, reset and freeing meet the call wherever it is.
#include "oci/ocisim.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vnsim::oci
{

namespace
{

// How long a call waits for the worker before it answers
// OCI_STILL_EXECUTING: a short statement answers at once, and a client
// polling in a loop does not spin.
constexpr auto kSlice = std::chrono::milliseconds(10);
// How long the caller and an idle worker look for each other before they
// sleep. Most statements of a script take some hundred microseconds, and a
// client does little between two calls; a sleeper's wake-up costs tens of
// microseconds on a loaded machine, on each side of every such call.
constexpr auto kSpin = std::chrono::microseconds(1000);
constexpr auto kWorkerSpin = std::chrono::microseconds(1000);

// Waits until ready() or for `limit`, whichever comes first; answers
// ready(). Between looks the thread pauses on its processor for about a
// microsecond and only then gives it up: giving it up at every look costs a
// system call each, and never giving it up starves the thread it waits for
// when both share one processor.
template <class Ready> bool spinFor(std::chrono::steady_clock::duration limit, Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 8; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
}

// The threads non-blocking calls run on. A thread per call made every
// short call pay for a thread's start; these wait for the next call
// instead. Each call finds a thread of its own at once: a call that waits
// for a lock held by another session's call must never queue behind it.
class Workers
{
public:
    // False when no thread could be started for the job.
    bool run(std::function<void()> job)
    {
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_pending = m_jobs.size();
        if (m_jobs.size() <= m_idle) {
            lock.unlock();
            m_wake.notify_one();
            return true;
        }
        try {
            std::thread([this] { loop(); }).detach();
        } catch (const std::system_error &) {
            m_jobs.pop_back();
            m_pending = m_jobs.size();
            return false;
        }
        return true;
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            if (m_jobs.empty()) {
                lock.unlock();
                spinFor(kWorkerSpin,
                        [this] { return m_pending.load(std::memory_order_acquire) != 0; });
                lock.lock();
            }
            m_wake.wait(lock, [this] { return !m_jobs.empty(); });
            --m_idle;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_pending = m_jobs.size();
            lock.unlock();
            job();
            job = nullptr; // what it holds goes before the thread waits
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    size_t m_idle = 0;
    std::atomic<size_t> m_pending{0}; // m_jobs.size(), read without the lock
};

Workers &workers()
{
    static auto *w = new Workers; // its threads outlive every static
    return *w;
}

void copyRecords(ErrorH &from, ErrorH *to)
{
    if (!to)
        return;
    std::scoped_lock lock(from.m, to->m);
    to->records = from.records;
    to->parseOffset = from.parseOffset;
}

// A break that came before the engine began the call is lost there (the
// engine clears it at the start of a statement): say it again.
void repeatBreak(Conn &c)
{
    if (c.session && !c.inDelay)
        c.session->cancel();
}

void forget(Conn &c, const std::shared_ptr<AsyncCall> &a)
{
    std::lock_guard lock(c.asyncMutex);
    if (c.async == a)
        c.async.reset();
}

// `fresh`: the call has just started. One the client polls again has run
// for a slice already: looking for its end again would only burn the
// processor the client waits on.
sword answer(Conn &c, const std::shared_ptr<AsyncCall> &a, ErrorH *e, bool fresh)
{
    // Most calls end within a millisecond; sleeping on the condition would
    // add the scheduler's wake-up to each of them.
    if (fresh)
        spinFor(kSpin, [&] { return a->done.load(std::memory_order_acquire); });
    std::unique_lock lock(a->m);
    if (!a->ended.wait_for(lock, kSlice, [&] { return a->done.load(); })) {
        if (a->breakSent)
            repeatBreak(c);
        return OCI_STILL_EXECUTING;
    }
    const bool broken = a->breakSent;
    const sword status = a->status;
    lock.unlock();
    copyRecords(a->errors, e);
    if (broken)
        c.needsReset = true;
    forget(c, a);
    return status;
}

std::shared_ptr<AsyncCall> pendingOf(Conn &c)
{
    std::lock_guard lock(c.asyncMutex);
    return c.async;
}

} // namespace

bool nonBlocking(const Conn &c)
{
    return c.nonBlocking && c.nonBlocking->load();
}

sword resumeAsync(Conn &c, AsyncCall::Kind kind, const void *stmt, ErrorH *e, bool &pending)
{
    auto a = pendingOf(c);
    pending = a != nullptr;
    if (!a)
        return OCI_SUCCESS;
    if (a->kind != kind || a->stmt != stmt)
        return setErrorCode(e, 3127);
    return answer(c, a, e, false);
}

bool pendingFor(Conn &c, const void *stmt)
{
    auto a = pendingOf(c);
    return a && a->stmt == stmt;
}

sword checkNoPending(Conn &c, ErrorH *e)
{
    if (pendingOf(c) || c.needsReset)
        return setErrorCode(e, 3127);
    return OCI_SUCCESS;
}

sword startAsync(const std::shared_ptr<Conn> &c, AsyncCall::Kind kind, const void *stmt, ErrorH *e,
                 std::function<sword(ErrorH *)> work)
{
    auto a = std::make_shared<AsyncCall>(kind, stmt);
    {
        std::lock_guard lock(c->asyncMutex);
        c->async = a;
    }
    // Counted from here, not from when the worker starts: a break sent at
    // once must find the call running.
    ++c->busy;
    const bool started = workers().run([c, a, work = std::move(work)]() {
        const sword status = work(&a->errors);
        endCall(c.get());
        {
            std::lock_guard lock(a->m);
            a->status = status;
            a->done = true;
        }
        a->ended.notify_all();
    });
    if (!started) {
        --c->busy;
        forget(*c, a);
        return setErrorCode(e, 4030); // no thread to run it on
    }
    return answer(*c, a, e, true);
}

bool breakAsync(Conn &c)
{
    auto a = pendingOf(c);
    if (!a)
        return false;
    std::lock_guard lock(a->m);
    if (a->done)
        return false;
    a->breakSent = true;
    return true;
}

void settleAsync(Conn &c, const void *stmt)
{
    auto a = pendingOf(c);
    if (!a || (stmt && a->stmt != stmt))
        return;
    std::unique_lock lock(a->m);
    if (!a->done) {
        c.cancelled = true;
        repeatBreak(c);
        while (!a->ended.wait_for(lock, kSlice, [&] { return a->done.load(); }))
            repeatBreak(c);
    }
    lock.unlock();
    forget(c, a);
}

} // namespace vnsim::oci
