#pragma once
// The instance as the views of sessions, locks and shared SQL show it: this
// process's part and that of every other process of the database, asked
// over their link (instance/peers.h), as an Oracle instance keeps them in
// the shared memory all its server processes see.

#include "engine/dictionary/dictionary.h"
#include "engine/instance/activity.h"
#include "engine/instance/locks.h"

#include <map>
#include <string>
#include <vector>

namespace vnsim {

struct SessionState {
    DictSessionInfo info;
    bool hasActivity = false; // what follows is known
    int command = 0;
    bool active = false, killed = false, traced = false;
    int64_t callChanged = 0; // callClockSeconds() when its last call began or ended
    int64_t sleeping = 0; // the hundredths of a second DBMS_LOCK.SLEEP was asked for while it sleeps
    std::string sqlText;
    std::string module = "varnolt", action, clientInfo;
};

// A session's reads and changes, as V$SESS_IO counts them.
struct SessionIo {
    int sid = 0;
    int64_t blockGets = 0, consistentGets = 0, physicalReads = 0, blockChanges = 0, consistentChanges = 0;
};

// What one process holds, or (merged) the whole instance.
struct InstanceState {
    std::vector<SessionState> sessions; // by SID
    std::vector<LockRow> locks;
    std::vector<SessionWait> waits;
    std::vector<LockedObject> objects;
    std::vector<SharedSql> sql;
    std::vector<SessionIo> io; // by SID
};

// What a view needs: sessions (with their waits), locks, shared SQL, the
// sessions' reads and changes.
enum StatePart { StateSessions = 1, StateLocks = 2, StateSql = 4, StateIo = 8 };

// This process's part.
InstanceState processState(const InstanceImpl *inst, int parts);
// The whole instance: this process's part and the others'. A wait for
// another process's transaction gets its holder's SID, and a TX lock its
// BLOCK from the waiters of every process; shared SQL of one text is one
// entry with the figures of all.
InstanceState instanceState(InstanceImpl *inst, int parts);

// Another process's question "state <parts>" answered from this process's
// part; empty for any other.
std::string answerStateRequest(const InstanceImpl *inst, const std::string &request);

// V$TRANSACTION.ADDR (and V$SESSION.TADDR) of the transaction whose TX lock
// has that ID1 (its undo segment and slot).
std::string transactionAddress(int64_t id1);

// Every live session of this process, by SID.
std::map<int, DictSessionInfo> dictSessions(const InstanceImpl *inst);

} // namespace vnsim
