// The functions every connection of a database carries, and the instance as
// they see it on a connection no session owns (the recovery at open, the
// job queue's and the logon's own connections): SYS with the database's
// defaults.
#include "engine/instance/fileformat.h"
#include "engine/instance/instance.h"
#include "engine/sql/cursorexpr.h"
#include "engine/sql/lobfunctions.h"

namespace vnsim {

namespace {

class InstanceFunctionHost final : public FnHost {
public:
    explicit InstanceFunctionHost(InstanceImpl &inst) : inst_(inst) {}
    std::string fnUser() const override { return "SYS"; }
    int64_t fnUid() const override { return 0; }
    std::string fnSchema() const override { return "SYS"; }
    std::string fnDateFormat() const override { return "DD-MON-RR"; }
    int fnSid() const override { return 0; }
    std::string fnContext(const std::string &, const std::string &) const override { return {}; }
    // No index, check or virtual column may read a sequence.
    Decimal fnNextval(const std::string &) override { throw oraError(2287); }
    Decimal fnCurrval(const std::string &) override { throw oraError(2287); }
    int fnVersion() const override { return inst_.profile().version(); }
    TimeZone fnTimeZone() const override { return inst_.timeZone(); }
    // A function-based index or a virtual column may call a stored function
    // declared DETERMINISTIC: it runs in a session of SYS, kept while a
    // caller (the recovery) writes many rows, else made for the call.
    V fnCallStored(const std::string &name, const std::vector<V> &args) override
    {
        std::unique_lock<std::mutex> lock(mu_);
        if (keep_) {
            if (!kept_)
                kept_ = internalSession(inst_.shared_from_this(), "SYS");
            return dynamic_cast<FnHost &>(*kept_).fnCallStored(name, args);
        }
        lock.unlock();
        auto once = internalSession(inst_.shared_from_this(), "SYS");
        return dynamic_cast<FnHost &>(*once).fnCallStored(name, args);
    }
    void keepCaller(bool on)
    {
        std::unique_ptr<Session> gone;
        std::lock_guard<std::mutex> lock(mu_);
        keep_ = on;
        if (!on)
            gone = std::move(kept_);
    }

private:
    InstanceImpl &inst_;
    std::mutex mu_;
    bool keep_ = false;
    // Holds the instance while it lives: dropped by keepCaller(false).
    std::unique_ptr<Session> kept_;
};

} // namespace

void registerConnectionFunctions(sqlite3 *db, FnHost *host)
{
    registerFunctions(db, host);
    registerCursorRows(db);
    registerLobFunctions(db);
    registerFormatCheck(db);
}

std::unique_ptr<FnHost> instanceFunctionHost(InstanceImpl &inst)
{
    return std::make_unique<InstanceFunctionHost>(inst);
}

StoredCallerKept::StoredCallerKept(InstanceImpl &inst) : inst_(inst)
{
    static_cast<InstanceFunctionHost &>(inst_.functionHost()).keepCaller(true);
}

StoredCallerKept::~StoredCallerKept()
{
    static_cast<InstanceFunctionHost &>(inst_.functionHost()).keepCaller(false);
}

} // namespace vnsim
