// DBMS_LOCK.SLEEP: the session waits, and a break ends the wait at once.
#include "engine/txn/packages.h"

#include "engine/types/number.h"

#include <cmath>

namespace vnsim
{

void SessionImpl::sleepCancellable(std::chrono::milliseconds time)
{
    const auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(cancelMutex_);
    const bool broken = cancelWake_.wait_for(lock, time, [this] { return cancel_.load(); });
    lock.unlock();
    countWait("PL/SQL lock timer", since, !broken);
    if (broken)
        throw oraError(1013);
}

bool isDbmsLockCall(const std::vector<std::string> &name)
{
    return name.size() == 2 && name[0] == "DBMS_LOCK" && name[1] == "SLEEP";
}

void callDbmsLock(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args,
                  bool function)
{
    if (function || args.size() != 1 || (!args[0].name.empty() && args[0].name != "SECONDS"))
        throw OraError(6550,
                       "PLS-00306: wrong number or types of arguments in call to '" + sub + "'");
    const Value &v = args[0].value;
    if (v.isNull())
        return;
    // The package counts in hundredths of a second.
    const double hundredths = std::round(Decimal::parse(v.text).toDouble() * 100.0);
    if (hundredths <= 0)
        return;
    // Shown as the session's wait meanwhile (V$SESSION_WAIT's P1).
    struct Shown {
        std::atomic<int64_t> &sleeping;
        ~Shown() { sleeping = 0; }
    } shown{s.activity().sleeping};
    shown.sleeping = static_cast<int64_t>(hundredths);
    s.sleepCancellable(std::chrono::milliseconds(static_cast<int64_t>(hundredths) * 10));
}

} // namespace vnsim
