#pragma once
// A client's call into a session, and what the sessions of this process
// answer the other processes of the database.

#include "engine/instance/activity.h"
#include "engine/instance/instance.h"
#include "engine/types/datetime.h"

#include <memory>

namespace vnsim {

class SessionImpl;

// Answers the other processes of the database (instance/peers.h) from now
// on: their questions about this process's sessions, locks and shared SQL,
// and the kill of one of its sessions.
void servePeers(const std::shared_ptr<InstanceImpl> &inst);

// One call of the client into a session or one of its statements: it holds
// the session's `calls` (SessionActivity) for its length, so that another
// thread acts on the session only between its calls. The outermost call of
// a live session, as it ends, sees to what the session noted meanwhile
// (the log another's snapshot keeps from starting again: statement.cpp).
class SessionCall {
public:
    explicit SessionCall(SessionActivity &a, SessionImpl *s = nullptr);
    ~SessionCall();
    SessionCall(const SessionCall &) = delete;
    SessionCall &operator=(const SessionCall &) = delete;

private:
    SessionActivity &a_;
    SessionImpl *s_;
    bool locked_ = false; // took `calls` (not nested in a call of the session)
    DatabaseZoneScope clock_; // the call reads its database's clock
};
// The other sessions of this process let go of their open queries'
// snapshots, those between calls now (see SessionActivity::letGo); the
// process's answer to another's asking.
void letGoOfSnapshots(const InstanceImpl *inst, int exceptSid);

} // namespace vnsim
