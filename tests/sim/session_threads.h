#pragma once
// Sessions on threads: a statement running on its own thread, and a wait
// (on the condition, with a bound) until a session waits for a lock.

#include "sim_fixture.h"

#include <chrono>
#include <future>
#include <thread>

namespace vnsimtest {

// A statement on its own thread and its ORA code. A test that fails before
// taking the code cancels the statement rather than wait for it.
struct PendingStatement {
    std::future<int> f;
    vnsim::Session *s = nullptr;
    int get() { return f.get(); }
    PendingStatement(PendingStatement &&) = default;
    PendingStatement(std::future<int> fut, vnsim::Session *ses) : f(std::move(fut)), s(ses) {}
    ~PendingStatement()
    {
        if (f.valid()) {
            s->cancel();
            f.wait();
        }
    }
    bool ready() { return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }
};

inline PendingStatement startStatement(vnsim::Session &s, const std::string &sql)
{
    return PendingStatement(std::async(std::launch::async, [&s, sql] { return errorOf(s, sql); }), &s);
}

// Until V$SESSION, read by watcher, shows s waiting for a lock; false (and s
// cancelled) when it never does within about ten seconds.
inline bool awaitLockWait(vnsim::Session &watcher, vnsim::Session &s)
{
    const std::string sql = "SELECT COUNT(*) FROM v$session WHERE sid = " + std::to_string(s.sid()) +
                            " AND lockwait IS NOT NULL";
    for (int i = 0; i < 2000; ++i) {
        if (query(watcher, sql) == Rows{{"1"}})
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.cancel();
    return false;
}

} // namespace vnsimtest
