// Non-blocking mode: execute and fetch run on a worker thread while the
// client polls; break, reset and freeing meet the call wherever it is.
#include "oci/ocisim.h"

#include <chrono>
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

sword answer(Conn &c, const std::shared_ptr<AsyncCall> &a, ErrorH *e)
{
    std::unique_lock lock(a->m);
    if (!a->ended.wait_for(lock, kSlice, [&] { return a->done; })) {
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
    return answer(c, a, e);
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
    try {
        std::thread([c, a, work]() {
            const sword status = work(&a->errors);
            endCall(c.get());
            {
                std::lock_guard lock(a->m);
                a->status = status;
                a->done = true;
            }
            a->ended.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        --c->busy;
        forget(*c, a);
        return setErrorCode(e, 4030); // no thread to run it on
    }
    return answer(*c, a, e);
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
        while (!a->ended.wait_for(lock, kSlice, [&] { return a->done; }))
            repeatBreak(c);
    }
    lock.unlock();
    forget(c, a);
}

} // namespace vnsim::oci
