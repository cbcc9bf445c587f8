#pragma once
// What each session is doing, as the session views show it: the command and
// statement it runs, whether it is in a call, its open cursors and the
// objects they use, whether it was killed and whether it is traced; the
// instance's shared SQL area (V$SQL, V$SQLTEXT); and the files the instance
// writes: SQL trace files in USER_DUMP_DEST and the alert log in
// BACKGROUND_DUMP_DEST.

#include "engine/sql/sql.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vnsim {

class InstanceImpl;

struct OpenCursorInfo {
    std::string text;
    std::vector<ObjectRef> objects; // what its statement names
};

// The clock's seconds (since 0001-01-01, the simulated clock when set), and
// those of a time's fields.
int64_t callClockSeconds();
int64_t clockSecondsOf(const Date &d);

// Whether a session is inside a call, and the second that last changed:
// V$SESSION's LAST_CALL_ET counts from it (from the logon before any call).
class CallFlag {
public:
    CallFlag &operator=(bool on)
    {
        if (on_.exchange(on) != on)
            changedAt_ = callClockSeconds();
        return *this;
    }
    bool load() const { return on_.load(); }
    operator bool() const { return on_.load(); }
    int64_t changedAt() const { return changedAt_.load(); }

private:
    std::atomic<bool> on_{false};
    std::atomic<int64_t> changedAt_{callClockSeconds()};
};

// One session's state; the session and the registry share it.
struct SessionActivity {
    int sid = 0, serial = 0;
    std::atomic<int> command{0};  // Oracle's command code of the last statement
    CallFlag active; // inside a call
    // A job's run: its session is active from the moment it is shown
    // running until the run ends, between its own calls too.
    std::atomic<int> runs{0};
    std::atomic<bool> killed{false};
    std::atomic<bool> ended{false}; // the session object is gone (its statements may live on)
    // DBMS_LOCK.SLEEP's duration in hundredths of a second while it sleeps,
    // else 0.
    std::atomic<int64_t> sleeping{0};
    // ALTER SESSION SET SQL_TRACE or a switch from another session: -1 none,
    // 0 off, 1 on; without one the instance's setting applies.
    std::atomic<int> trace{-1};
    std::atomic<uint64_t> traceSwitches{0}; // bumped whenever tracing changes
    mutable std::mutex mu;
    std::string sqlText; // the statement in progress or the last one
    // What DBMS_APPLICATION_INFO set, shown in V$SESSION.
    std::string module = "varnolt", action, clientInfo;
    std::map<int, OpenCursorInfo> cursors;
    bool traceHeaderWritten = false; // its SESSION ID line in its trace file
    // Held by the session's calls (they nest on its thread): another thread
    // of the process takes it, never waiting, to act on the session between
    // its calls.
    std::recursive_mutex calls;
    // Asked of the session between its calls (set and cleared under
    // `calls`): its open queries give up the snapshot they read (their rest
    // kept aside), so that the database's log can start again.
    std::function<void()> letGo;
};

// The instance's side: its SQL_TRACE setting.
struct InstanceActivity {
    std::atomic<bool> trace{false};
};

std::shared_ptr<SessionActivity> activityStarted(const InstanceImpl *inst, int sid, int serial);
void activityEnded(const InstanceImpl *inst, int sid);
std::shared_ptr<SessionActivity> activityOf(const InstanceImpl *inst, int sid);
std::shared_ptr<InstanceActivity> instanceActivity(const InstanceImpl *inst);
// Every live session's activity, by SID.
std::map<int, std::shared_ptr<SessionActivity>> activities(const InstanceImpl *inst);
void instanceActivityClosed(const InstanceImpl *inst);

// Whether the session's statements are traced now.
bool tracing(const SessionActivity &a, const InstanceActivity &i);
// ALTER SYSTEM SET SQL_TRACE: the instance's setting, which every session
// takes from now on.
void setInstanceTrace(const InstanceImpl *inst, bool on);
void setSessionTrace(SessionActivity &a, bool on);

// The shared SQL area: one entry per distinct text.
struct SharedSql {
    std::string text;
    uint64_t hash = 0; // 64 bits: SQL_ID; the low 32 are HASH_VALUE
    int command = 0;
    int64_t parses = 0, executions = 0, rows = 0;
    // Summed over the executions: microseconds on the CPU and on the clock,
    // blocks got from the buffer cache and read from disk.
    int64_t cpuTime = 0, elapsedTime = 0, bufferGets = 0, diskReads = 0;
    std::string firstLoad; // 'YYYY-MM-DD/HH24:MI:SS'
    int64_t parsingUser = 0;
};
// Notes a parse of text; true when the text was new to the area (a hard
// parse).
bool noteParse(const InstanceImpl *inst, const std::string &text, int command, int64_t userId);
// What one execution took.
struct ExecutionCost {
    int64_t cpu = 0, elapsed = 0, gets = 0, reads = 0;
};
// An execution's figures; with `execution` false the work of its fetches,
// added without counting another execution.
void noteExecution(const InstanceImpl *inst, const std::string &text, int64_t rows,
                   const ExecutionCost &cost, bool execution = true);
std::vector<SharedSql> sharedSql(const InstanceImpl *inst);
uint64_t sqlHash(const std::string &text);
std::string sqlAddress(uint64_t hash); // V$SQL.ADDRESS as hex
std::string sqlId(uint64_t hash);      // 13 characters of Oracle's alphabet

// Oracle's command code of a statement (V$SESSION.COMMAND, V$SQL.COMMAND_TYPE).
int commandCode(const std::vector<Token> &toks);

// The dump folders, made on first use.
std::string userDumpDest(const InstanceImpl &inst);
std::string backgroundDumpDest(const InstanceImpl &inst);
// V$PROCESS.SPID of a session's dedicated server process.
std::string serverProcessId(int sid);
// The path of a session's trace file, named as the release names them.
std::string traceFilePath(const InstanceImpl &inst, int sid);
// Appends to the session's trace file: the file's header when it is new, the
// session's identification when the session first writes to it.
void appendTrace(const InstanceImpl &inst, SessionActivity &a, const std::string &text);
// The trace files' time stamp line ("*** 2026-12-14 10:00:00.123").
std::string traceTimestampLine(int version);
// Microseconds since the epoch (tim=).
int64_t traceTim();
void appendAlert(const InstanceImpl &inst, const std::string &text);

// A deadlock the session that waits gets ORA-00060 for: who waits for whom
// in the cycle, from that session on.
struct DeadlockEdge {
    int waiterSid = 0, holderSid = 0;
    int64_t id1 = 0, id2 = 0; // the TX resource the waiter wants
    int64_t objectId = -1, row = -1;
};
void reportDeadlock(const InstanceImpl &inst, SessionActivity &victim, const std::vector<DeadlockEdge> &cycle);

} // namespace vnsim
