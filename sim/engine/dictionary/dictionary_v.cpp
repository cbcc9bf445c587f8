// Dynamic performance views (V$) and the NLS views: rows from the instance's
// live sessions, its profile and the session's settings.
#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/processes.h"
#include "engine/catalog/indexing.h"

#include "engine/instance/activity.h"
#include "engine/instance/instance.h"
#include "engine/instance/sysstate.h"

#include <map>
#include <mutex>
#include <set>

namespace vnsim {

namespace {

struct ViewSessions {
    std::mutex mu;
    std::map<const InstanceImpl *, std::map<int, DictSessionInfo>> sessions;
    std::map<const InstanceImpl *, std::map<int, std::map<std::string, int64_t>>> counters;
};

// Never destroyed: a session may end from a static destructor or an atexit
// handler of the program, and instances still held at exit report their end,
// after this file's statics are gone.
ViewSessions &viewSessions()
{
    static ViewSessions &r = *new ViewSessions;
    return r;
}

// Statistic names and classes (1 user, 2 redo, 4 enqueue, 8 cache, 16 OS,
// 32 RAC, 64 SQL, 128 debug) in STATISTIC# order.
// Where the counters of ended sessions add up.
const int kEndedSessions = -1;

const std::vector<std::pair<std::string, int>> &statNames()
{
    static const std::vector<std::pair<std::string, int>> names = {
        {"logons cumulative", 1},
        {"logons current", 1},
        {"opened cursors cumulative", 1},
        {"opened cursors current", 1},
        {"user commits", 1},
        {"user rollbacks", 1},
        {"user calls", 1},
        {"recursive calls", 1},
        {"recursive cpu usage", 1},
        {"session logical reads", 1},
        {"CPU used by this session", 1},
        {"session pga memory", 1},
        {"db block gets", 8},
        {"consistent gets", 8},
        {"physical reads", 8},
        {"physical reads direct", 8},
        {"physical reads direct (lob)", 8},
        {"db block changes", 8},
        {"physical writes", 8},
        {"physical writes direct", 8},
        {"redo size", 2},
        {"redo buffer allocation retries", 2},
        {"sorts (memory)", 64},
        {"sorts (disk)", 64},
        {"sorts (rows)", 64},
        {"parse count (total)", 64},
        {"parse count (hard)", 64},
        {"execute count", 64},
        {"bytes sent via SQL*Net to client", 1},
        {"bytes received via SQL*Net from client", 1},
        {"SQL*Net roundtrips to/from client", 1},
        {"table scan rows gotten", 64}};
    return names;
}

std::string dbName(const DictSession &s)
{
    std::string a = s.inst ? upperAscii(s.inst->alias()) : std::string();
    return a.empty() ? "ORCL" : a.substr(0, 8);
}

std::string hex16(int64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
    return buf;
}

// V$SESSION.PADDR and V$PROCESS.ADDR: background and dedicated server
// processes apart, so that no two processes share an address.
const char *const kBackground[] = {"PMON", "PSP0", "MMAN", "DBW0", "LGWR", "CKPT", "SMON", "RECO"};

std::string backgroundProcessAddr(int n)
{
    return hex16(0x3A000000 + n * 0x100);
}

std::string userProcessAddr(int sid)
{
    return hex16(0x3B000000 + sid * 0x100);
}

// What a session waits for now, or (not WAITING) waited for last: its
// event with the event's parameters, as V$SESSION_WAIT shows it.
struct CurrentWait {
    std::string event, state = "WAITING";
    std::string p1text, p2text, p3text;
    int64_t p1 = 0, p2 = 0, p3 = 0;
    int64_t waitTime = 0, seconds = 0;
};

// The server's own processes sleep between their rounds.
CurrentWait backgroundWait(const std::string &process)
{
    if (process == "PMON")
        return {"pmon timer", "WAITING", "duration", "", "", 300};
    if (process == "SMON")
        return {"smon timer", "WAITING", "sleep time", "failed", "", 300};
    return {"rdbms ipc message", "WAITING", "timeout", "", "", 300};
}

// A user session: the lock it waits for (its enqueue's name and mode, and
// the transaction's or table's numbers); DBMS_LOCK.SLEEP (the hundredths
// of a second asked for); else the client: on a call, it has just sent to
// it; between calls, it waits for the next.
CurrentWait userWait(const DictSession &s, int sid, bool active, bool waits, const std::vector<LockRow> &locks,
                     int64_t sleeping)
{
    const bool v10 = s.version >= 100000;
    if (waits)
        for (const LockRow &l : locks) {
            if (l.sid != sid || !l.request)
                continue;
            const bool tx = l.type == "TX";
            CurrentWait w;
            w.event = tx ? rowLockEvent(s.version) : v10 ? "enq: TM - contention" : "enqueue";
            w.p1text = "name|mode";
            w.p1 = (int64_t(tx ? 0x5458 : 0x544D) << 16) | l.request;
            w.p2text = !v10 ? "id1" : tx ? "usn<<16 | slot" : "object #";
            w.p2 = l.id1;
            w.p3text = !v10 ? "id2" : tx ? "sequence" : "table/partition";
            w.p3 = l.id2;
            w.seconds = l.ctime;
            return w;
        }
    if (sleeping > 0)
        return {"PL/SQL lock timer", "WAITING", "duration", "", "", sleeping};
    const int64_t driver = 0x62657100; // 'beq'
    if (active)
        return {"SQL*Net message to client", "WAITED SHORT TIME", "driver id", "#bytes", "", driver, 1, 0, -1};
    return {"SQL*Net message from client", "WAITING", "driver id", "#bytes", "", driver, 1};
}

std::vector<std::string> currentWaitRow(int sid, int64_t seq, const CurrentWait &w)
{
    const std::vector<std::string> cls = dictWaitClass(w.event);
    return {std::to_string(sid), std::to_string(seq % 65536), w.event, w.p1text, std::to_string(w.p1), hex16(w.p1),
            w.p2text, std::to_string(w.p2), hex16(w.p2), w.p3text, std::to_string(w.p3), hex16(w.p3), cls[1],
            cls[2], cls[0], std::to_string(w.waitTime), std::to_string(w.seconds), w.state};
}

void sessionWaitView(std::vector<DictView> &out)
{
    DictView v = declareView("V$SESSION_WAIT", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        int sid = 0;
        for (const char *p : kBackground)
            rows.push_back(currentWaitRow(1000 + ++sid, 0, backgroundWait(p)));
        const InstanceState all = instanceState(s.inst, StateSessions | StateLocks);
        std::set<int> waiting;
        for (const SessionWait &w : all.waits)
            waiting.insert(w.sid);
        for (const SessionState &st : all.sessions) {
            const int id = st.info.sid;
            const bool waits = waiting.count(id) > 0;
            rows.push_back(currentWaitRow(id, dictWaitCount(s.inst, id),
                                          userWait(s, id, id == s.sid || waits || st.active, waits, all.locks,
                                                   st.sleeping)));
        }
        return rowsUnion(rows, {"sid", "seq", "event", "p1text", "p1", "p1raw", "p2text", "p2", "p2raw", "p3text",
                                "p3", "p3raw", "class_id", "class_no", "wait_class", "wait_time", "seconds",
                                "state"});
    };
    v.cols = {{"SID", dictNumber(), "sid"},
              {"SEQ#", dictNumber(), "seq"},
              {"EVENT", dictVarchar(64), "event"},
              {"P1TEXT", dictVarchar(64), "p1text"},
              {"P1", dictNumber(), "p1"},
              {"P1RAW", dictRaw(8), "p1raw"},
              {"P2TEXT", dictVarchar(64), "p2text"},
              {"P2", dictNumber(), "p2"},
              {"P2RAW", dictRaw(8), "p2raw"},
              {"P3TEXT", dictVarchar(64), "p3text"},
              {"P3", dictNumber(), "p3"},
              {"P3RAW", dictRaw(8), "p3raw"},
              {"WAIT_CLASS_ID", dictNumber(), "class_id", 100000},
              {"WAIT_CLASS#", dictNumber(), "class_no", 100000},
              {"WAIT_CLASS", dictVarchar(64), "wait_class", 100000},
              {"WAIT_TIME", dictNumber(), "wait_time"},
              {"SECONDS_IN_WAIT", dictNumber(), "seconds"},
              {"STATE", dictVarchar(19), "state"}};
    out.push_back(v);
}

void sessionViews(std::vector<DictView> &out)
{
    DictView v = declareView("V$SESSION", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        // Background processes first, as the instance starts them: in one
        // call since the instance started.
        const std::string sinceStartup = std::to_string(std::max<int64_t>(
            0, callClockSeconds() - clockSecondsOf(parseDate(s.inst->startupTime(), "YYYY-MM-DD HH24:MI:SS",
                                                             currentDate()))));
        int sid = 0;
        for (const char *p : kBackground) {
            ++sid;
            rows.push_back({hex16(0x3C000000 + sid * 0x1000), std::to_string(1000 + sid), "1",
                            backgroundProcessAddr(sid), "0", "", "0", "ACTIVE", "", "SYS", "oracle",
                            std::to_string(4000 + sid), "localhost", "UNKNOWN",
                            std::string("oracle@localhost (") + p + ")", "BACKGROUND", "", "", ""});
        }
        for (size_t b = 0; b < rows.size(); ++b) {
            const std::string event = backgroundWait(kBackground[b]).event;
            rows[b].insert(rows[b].end(), {"", "", "-1", "0", "00", "0", "", "DISABLED", "", event,
                                           dictWaitClass(event)[0], sinceStartup, ""});
        }
        // Every process's sessions, and who waits for whom among them.
        const InstanceState all = instanceState(s.inst, StateSessions | StateLocks);
        const int64_t now = callClockSeconds();
        // The transaction each session has begun, as V$TRANSACTION shows it.
        std::map<int, std::string> transactions;
        for (const LockRow &l : all.locks)
            if (l.type == "TX" && l.lmode)
                transactions[l.sid] = transactionAddress(l.id1);
        std::map<int, SessionWait> waiting;
        for (const SessionWait &w : all.waits)
            waiting[w.sid] = w;
        for (const SessionState &st : all.sessions) {
            const DictSessionInfo &info = st.info;
            const int id = info.sid, shown = id;
            bool me = id == s.sid;
            auto w = waiting.find(id);
            const bool waits = w != waiting.end();
            // What the session runs or ran last, as its activity says.
            const int command = st.hasActivity ? st.command : me ? 3 : 0;
            const bool active = st.active, killed = st.killed, traced = st.traced;
            const std::string &sqlText = st.sqlText;
            const uint64_t hash = sqlHash(sqlText);
            rows.push_back({hex16(0x3D000000 + shown * 0x1000), std::to_string(shown), std::to_string(info.serial),
                            userProcessAddr(shown), std::to_string(info.userId), info.user,
                            std::to_string(command),
                            killed ? "KILLED" : me || waits || active ? "ACTIVE" : "INACTIVE", "DEDICATED", info.schema,
                            "varnolt", std::to_string(10000 + id), "localhost", "localhost", "varnolt",
                            "USER", st.module, st.action, info.logonTime,
                            waits ? hex16(0x3E000000 + int64_t(w->second.txn) * 0x100) : "",
                            waits && w->second.blockingSid ? std::to_string(w->second.blockingSid) : "",
                            waits ? std::to_string(w->second.objectId) : "-1",
                            waits && w->second.row >= 0 ? std::to_string(w->second.row) : "0",
                            sqlText.empty() ? "00" : sqlAddress(hash),
                            sqlText.empty() ? "0" : std::to_string(hash & 0xffffffffu),
                            sqlText.empty() ? "" : sqlId(hash), traced ? "ENABLED" : "DISABLED", st.clientInfo});
            const std::string event = userWait(s, id, me || waits || active, waits, all.locks, st.sleeping).event;
            // Seconds since the session's call began (active) or ended.
            const std::string lastCall =
                st.hasActivity ? std::to_string(std::max<int64_t>(0, now - st.callChanged)) : "0";
            rows.back().insert(rows.back().end(), {event, dictWaitClass(event)[0], lastCall, transactions[id]});
        }
        return rowsUnion(rows, {"saddr", "sid", "serial", "paddr", "user_id", "username", "command", "status",
                                "server", "schemaname", "osuser", "process", "machine", "terminal", "program",
                                "type", "module", "action", "logon_time", "lockwait", "blocking", "wait_obj",
                                "wait_row", "sql_address", "sql_hash", "sql_id", "sql_trace", "client_info", "event",
                                "wait_class", "last_call_et", "taddr"});
    };
    v.cols = {{"SADDR", {type::Raw, 8}, "saddr"},
              {"SID", dictNumber(), "sid"},
              {"SERIAL#", dictNumber(), "serial"},
              {"AUDSID", dictNumber(), "CASE type WHEN 'USER' THEN sid ELSE 0 END"},
              {"PADDR", {type::Raw, 8}, "paddr"},
              {"USER#", dictNumber(), "user_id"},
              {"USERNAME", dictVarchar(30), "username"},
              {"COMMAND", dictNumber(), "command"},
              {"OWNERID", dictNumber(), "2147483644"},
              {"TADDR", dictVarchar(16), "taddr"},
              {"LOCKWAIT", dictVarchar(16), "lockwait"},
              {"STATUS", dictVarchar(8), "status"},
              {"SERVER", dictVarchar(9), "coalesce(server, 'DEDICATED')"},
              {"SCHEMA#", dictNumber(), "user_id"},
              {"SCHEMANAME", dictVarchar(30), "schemaname"},
              {"OSUSER", dictVarchar(30), "osuser"},
              {"PROCESS", dictVarchar(12), "process"},
              {"MACHINE", dictVarchar(64), "machine"},
              {"TERMINAL", dictVarchar(30), "terminal"},
              {"PROGRAM", dictVarchar(48), "program"},
              {"TYPE", dictVarchar(10), "type"},
              {"SQL_ADDRESS", {type::Raw, 8}, "sql_address"},
              {"SQL_HASH_VALUE", dictNumber(), "sql_hash"},
              {"PREV_SQL_ADDR", {type::Raw, 8}, "sql_address"},
              {"PREV_HASH_VALUE", dictNumber(), "sql_hash"},
              {"MODULE", dictVarchar(48), "module", 80000},
              {"ACTION", dictVarchar(32), "action", 80000},
              {"CLIENT_INFO", dictVarchar(64), "client_info", 80000},
              {"LOGON_TIME", dictDate(), "logon_time"},
              {"ROW_WAIT_OBJ#", dictNumber(), "wait_obj"},
              {"ROW_WAIT_FILE#", dictNumber(), "CASE wait_obj WHEN '-1' THEN '0' ELSE '4' END"},
              {"ROW_WAIT_BLOCK#", dictNumber(), "CASE wait_obj WHEN '-1' THEN '0' ELSE '100' END"},
              {"ROW_WAIT_ROW#", dictNumber(), "wait_row"},
              {"LAST_CALL_ET", dictNumber(), "last_call_et"},
              {"SQL_ID", dictVarchar(13), "sql_id", 100000},
              {"SQL_CHILD_NUMBER", dictNumber(), "CASE WHEN sql_id IS NULL THEN NULL ELSE 0 END", 100000},
              {"PREV_SQL_ID", dictVarchar(13), "sql_id", 100000},
              {"EVENT", dictVarchar(64), "event", 100000},
              {"WAIT_CLASS", dictVarchar(64), "wait_class", 100000},
              {"BLOCKING_SESSION", dictNumber(), "blocking", 100000},
              {"SQL_TRACE", dictVarchar(8), "sql_trace", 100000},
              {"SQL_TRACE_WAITS", dictVarchar(5), "'FALSE'", 100000},
              {"SQL_TRACE_BINDS", dictVarchar(5), "'FALSE'", 100000}};
    out.push_back(v);

    // Each live session's reads and changes, as its statistics count them,
    // whichever process it runs in.
    DictView io = declareView("V$SESS_IO", "");
    io.access = DictAccess::Dynamic;
    io.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const SessionIo &i : instanceState(s.inst, StateIo).io)
            rows.push_back({std::to_string(i.sid), std::to_string(i.blockGets), std::to_string(i.consistentGets),
                            std::to_string(i.physicalReads), std::to_string(i.blockChanges),
                            std::to_string(i.consistentChanges)});
        return rowsUnion(rows, {"sid", "gets", "consistent", "reads", "changes", "consistent_changes"});
    };
    io.cols = {{"SID", dictNumber(), "sid"},
               {"BLOCK_GETS", dictNumber(), "gets"},
               {"CONSISTENT_GETS", dictNumber(), "consistent"},
               {"PHYSICAL_READS", dictNumber(), "reads"},
               {"BLOCK_CHANGES", dictNumber(), "changes"},
               {"CONSISTENT_CHANGES", dictNumber(), "consistent_changes"}};
    out.push_back(io);

    DictView n = declareView("V$STATNAME", "");
    n.access = DictAccess::Dynamic;
    n.sourceFn = [](const DictSession &) {
        std::vector<std::vector<std::string>> rows;
        int i = 0;
        for (const auto &[name, cls] : statNames())
            rows.push_back({std::to_string(i++), name, std::to_string(cls)});
        return rowsUnion(rows, {"num", "name", "class"});
    };
    n.cols = {{"STATISTIC#", dictNumber(), "num"}, {"NAME", dictVarchar(64), "name"}, {"CLASS", dictNumber(), "class"}};
    out.push_back(n);

    auto statRows = [](const DictSession &s, bool mine) {
        std::vector<std::vector<std::string>> rows;
        std::lock_guard<std::mutex> lock(viewSessions().mu);
        auto &all = viewSessions().counters[s.inst];
        for (const auto &[id, info] : viewSessions().sessions[s.inst]) {
            if (mine && id != s.sid)
                continue;
            int i = 0;
            for (const auto &[name, cls] : statNames()) {
                (void)cls;
                int64_t value = 0;
                auto it = all[id].find(name);
                if (it != all[id].end())
                    value = it->second;
                if (name == "logons current" || name == "logons cumulative")
                    value = 1;
                rows.push_back({std::to_string(id), std::to_string(i++), std::to_string(value)});
            }
        }
        return rowsUnion(rows, {"sid", "num", "value"});
    };
    DictView sys = declareView("V$SYSSTAT", "");
    sys.access = DictAccess::Dynamic;
    sys.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        std::lock_guard<std::mutex> lock(viewSessions().mu);
        auto &all = viewSessions().counters[s.inst];
        int i = 0;
        for (const auto &[name, cls] : statNames()) {
            int64_t value = 0;
            for (const auto &[sid, counts] : all) {
                auto it = counts.find(name);
                if (it != counts.end())
                    value += it->second;
            }
            if (name == "logons current")
                value = int64_t(viewSessions().sessions[s.inst].size());
            rows.push_back({std::to_string(i++), name, std::to_string(cls), std::to_string(value)});
        }
        return rowsUnion(rows, {"num", "name", "class", "value"});
    };
    sys.cols = {{"STATISTIC#", dictNumber(), "num"},
                {"NAME", dictVarchar(64), "name"},
                {"CLASS", dictNumber(), "class"},
                {"VALUE", dictNumber(), "value"}};
    out.push_back(sys);

    DictView my = declareView("V$MYSTAT", "");
    my.access = DictAccess::Dynamic;
    my.sourceFn = [statRows](const DictSession &s) { return statRows(s, true); };
    my.cols = {{"SID", dictNumber(), "sid"}, {"STATISTIC#", dictNumber(), "num"}, {"VALUE", dictNumber(), "value"}};
    out.push_back(my);
    DictView st = my;
    st.name = "V$SESSTAT";
    st.sourceFn = [statRows](const DictSession &s) { return statRows(s, false); };
    out.push_back(st);
}

// One process per V$SESSION row (the same ADDR as its PADDR) after the
// PSEUDO process; SPID is the server process's number, the one its trace
// file is named after.
void processView(std::vector<DictView> &out)
{
    DictView v = declareView("V$PROCESS", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        rows.push_back({hex16(0x3A000000), "1", "", "", "0", "", "PSEUDO", ""});
        int pid = 1, n = 0;
        for (const char *p : kBackground) {
            ++n;
            rows.push_back({backgroundProcessAddr(n), std::to_string(++pid), std::to_string(4000 + n), "oracle",
                            "1", "UNKNOWN", std::string("oracle@localhost (") + p + ")", "1"});
        }
        for (const SessionState &st : instanceState(s.inst, StateSessions).sessions)
            rows.push_back({userProcessAddr(st.info.sid), std::to_string(++pid), serverProcessId(st.info.sid), "oracle",
                            "1", "UNKNOWN", "oracle@localhost", ""});
        return rowsUnion(rows, {"addr", "pid", "spid", "username", "serial", "terminal", "program", "background"});
    };
    v.cols = {{"ADDR", {type::Raw, 8}, "addr"},
              {"PID", dictNumber(), "pid"},
              {"SPID", dictVarchar(12), "spid"},
              {"USERNAME", dictVarchar(15), "username"},
              {"SERIAL#", dictNumber(), "serial"},
              {"TERMINAL", dictVarchar(30), "terminal"},
              {"PROGRAM", dictVarchar(48), "program"},
              {"TRACEID", dictVarchar(255), "NULL", 80100},
              {"BACKGROUND", dictVarchar(1), "background"},
              {"LATCHWAIT", dictVarchar(8), "NULL"},
              {"LATCHSPIN", dictVarchar(8), "NULL"},
              {"PGA_USED_MEM", dictNumber(), "CASE background WHEN '1' THEN 3145728 ELSE 524288 END", 90000},
              {"PGA_ALLOC_MEM", dictNumber(), "CASE background WHEN '1' THEN 4194304 ELSE 1048576 END", 90000},
              {"PGA_FREEABLE_MEM", dictNumber(), "0", 90000},
              {"PGA_MAX_MEM", dictNumber(), "CASE background WHEN '1' THEN 4194304 ELSE 1048576 END", 90000}};
    out.push_back(v);
}

void instanceViews(std::vector<DictView> &out)
{
    DictView i = declareView("V$INSTANCE", "");
    i.access = DictAccess::Dynamic;
    i.sourceFn = [](const DictSession &s) {
        std::string name = dbName(s);
        std::string lower = name;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return rowsUnion({{lower, "localhost", s.release, s.inst ? s.inst->startupTime() : std::string()}},
                         {"instance_name", "host_name", "version", "startup_time"});
    };
    i.cols = {{"INSTANCE_NUMBER", dictNumber(), "1"},
              {"INSTANCE_NAME", dictVarchar(16), "instance_name"},
              {"HOST_NAME", dictVarchar(64), "host_name"},
              {"VERSION", dictVarchar(17), "version"},
              {"STARTUP_TIME", dictDate(), "startup_time"},
              {"STATUS", dictVarchar(12), "'OPEN'"},
              {"PARALLEL", dictVarchar(3), "'NO'"},
              {"THREAD#", dictNumber(), "1"},
              {"ARCHIVER", dictVarchar(7), "'STOPPED'"},
              {"LOG_SWITCH_WAIT", dictVarchar(15), "NULL"},
              {"LOGINS", dictVarchar(10), "'ALLOWED'"},
              {"SHUTDOWN_PENDING", dictVarchar(3), "'NO'"},
              {"DATABASE_STATUS", dictVarchar(17), "'ACTIVE'", 80100},
              {"INSTANCE_ROLE", dictVarchar(18), "'PRIMARY_INSTANCE'", 80100},
              {"ACTIVE_STATE", dictVarchar(9), "'NORMAL'", 90000},
              {"BLOCKED", dictVarchar(3), "'NO'", 100000}};
    out.push_back(i);

    DictView d = declareView("V$DATABASE", "");
    d.access = DictAccess::Dynamic;
    d.sourceFn = [](const DictSession &s) {
        uint32_t dbid = 2166136261u;
        for (char c : dbName(s))
            dbid = (dbid ^ static_cast<unsigned char>(c)) * 16777619u;
        return rowsUnion({{std::to_string(dbid % 4000000000u), dbName(s), "2000-01-01 00:00:00"}},
                         {"dbid", "name", "created"});
    };
    d.cols = {{"DBID", dictNumber(), "dbid", 80000},
              {"NAME", dictVarchar(9), "name"},
              {"CREATED", dictDate(), "created"},
              {"RESETLOGS_CHANGE#", dictNumber(), "1"},
              {"RESETLOGS_TIME", dictDate(), "created", 80000},
              {"PRIOR_RESETLOGS_CHANGE#", dictNumber(), "0", 80000},
              {"PRIOR_RESETLOGS_TIME", dictDate(), "NULL", 80000},
              {"LOG_MODE", dictVarchar(12), "'NOARCHIVELOG'"},
              {"CHECKPOINT_CHANGE#", dictNumber(), "1"},
              {"ARCHIVE_CHANGE#", dictNumber(), "0"},
              {"CONTROLFILE_TYPE", dictVarchar(7), "'CURRENT'", 80000},
              {"CONTROLFILE_CREATED", dictDate(), "created", 80000},
              {"CONTROLFILE_SEQUENCE#", dictNumber(), "1", 80000},
              {"CONTROLFILE_CHANGE#", dictNumber(), "1", 80000},
              {"CONTROLFILE_TIME", dictDate(), "created", 80000},
              {"OPEN_RESETLOGS", dictVarchar(11), "'NOT ALLOWED'", 80000},
              {"VERSION_TIME", dictDate(), "created", 80000},
              {"OPEN_MODE", dictVarchar(10), "'READ WRITE'", 80000},
              {"PROTECTION_MODE", dictVarchar(20), "'MAXIMUM PERFORMANCE'", 90000},
              {"PROTECTION_LEVEL", dictVarchar(20), "'UNPROTECTED'", 90000},
              {"REMOTE_ARCHIVE", dictVarchar(8), "'ENABLED'", 90000},
              {"ACTIVATION#", dictNumber(), "dbid", 80100},
              {"SWITCHOVER#", dictNumber(), "dbid", 100000},
              {"DATABASE_ROLE", dictVarchar(16), "'PRIMARY'", 90000},
              {"ARCHIVELOG_CHANGE#", dictNumber(), "0", 90000},
              {"ARCHIVELOG_COMPRESSION", dictVarchar(8), "'DISABLED'", 100200},
              {"SWITCHOVER_STATUS", dictVarchar(20), "'NOT ALLOWED'", 90000},
              {"DATAGUARD_BROKER", dictVarchar(8), "'DISABLED'", 90000},
              {"GUARD_STATUS", dictVarchar(7), "'NONE'", 90000},
              {"SUPPLEMENTAL_LOG_DATA_MIN", dictVarchar(8), "'NO'", 90000},
              {"SUPPLEMENTAL_LOG_DATA_PK", dictVarchar(3), "'NO'", 90000},
              {"SUPPLEMENTAL_LOG_DATA_UI", dictVarchar(3), "'NO'", 90000},
              {"FORCE_LOGGING", dictVarchar(3), "'NO'", 90200},
              {"PLATFORM_ID", dictNumber(), "13", 100000},
              {"PLATFORM_NAME", dictVarchar(101), "'Linux x86 64-bit'", 100000},
              {"RECOVERY_TARGET_INCARNATION#", dictNumber(), "1", 100000},
              {"LAST_OPEN_INCARNATION#", dictNumber(), "1", 100000},
              {"CURRENT_SCN", dictNumber(), "vn_current_scn()", 100000},
              {"FLASHBACK_ON", dictVarchar(18), "'NO'", 100000},
              {"SUPPLEMENTAL_LOG_DATA_FK", dictVarchar(3), "'NO'", 100000},
              {"SUPPLEMENTAL_LOG_DATA_ALL", dictVarchar(3), "'NO'", 100000},
              {"DB_UNIQUE_NAME", dictVarchar(30), "name", 100000},
              {"STANDBY_BECAME_PRIMARY_SCN", dictNumber(), "0", 100000},
              {"FS_FAILOVER_STATUS", dictVarchar(21), "'DISABLED'", 100200},
              {"FS_FAILOVER_CURRENT_TARGET", dictVarchar(30), "NULL", 100200},
              {"FS_FAILOVER_THRESHOLD", dictNumber(), "0", 100200},
              {"FS_FAILOVER_OBSERVER_PRESENT", dictVarchar(7), "NULL", 100200},
              {"FS_FAILOVER_OBSERVER_HOST", dictVarchar(512), "NULL", 100200}};
    out.push_back(d);
}

// The banners of the release's components, as V$VERSION lists them.
std::vector<std::string> versionBanners(const DictSession &s)
{
    return {s.banner, "PL/SQL Release " + s.release + " - Production", "CORE\t" + s.release + "\tProduction",
            "TNS for Linux: Version " + s.release + " - Production", "NLSRTL Version " + s.release + " - Production"};
}

// V$VERSION, and PRODUCT_COMPONENT_VERSION read from its banners: each
// product named before its " Release " or " Version ", in the products'
// order; a banner of neither (CORE's) is no product of it.
void versionViews(std::vector<DictView> &out)
{
    DictView v = declareView("V$VERSION", "");
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string &b : versionBanners(s))
            rows.push_back({b});
        return rowsUnion(rows, {"banner"});
    };
    v.cols = {{"BANNER", dictVarchar(80), "banner"}};
    out.push_back(v);

    DictView p = declareView("PRODUCT_COMPONENT_VERSION", "");
    p.sourceFn = [](const DictSession &s) {
        std::map<std::string, std::vector<std::string>> products;
        for (const std::string &b : versionBanners(s)) {
            size_t word = b.find(" Release ");
            size_t skip = 9;
            const size_t version = b.find(" Version ");
            if (word == std::string::npos || (version != std::string::npos && version < word)) {
                word = version;
                skip = 9;
            }
            const size_t dash = b.find(" - ");
            if (word == std::string::npos || dash == std::string::npos || dash < word)
                continue;
            products[b.substr(0, word + 1)] = {b.substr(0, word + 1), b.substr(word + skip, dash - word - skip),
                                               b.substr(dash + 3)};
        }
        std::vector<std::vector<std::string>> rows;
        for (auto &[name, row] : products)
            rows.push_back(row);
        return rowsUnion(rows, {"product", "version", "status"});
    };
    p.cols = {{"PRODUCT", dictVarchar(64), "product"},
              {"VERSION", dictVarchar(64), "version"},
              {"STATUS", dictVarchar(64), "status"}};
    out.push_back(p);
}

void nlsViews(std::vector<DictView> &out)
{
    auto nls = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows = {
            {"NLS_LANGUAGE", s.nls.language},
            {"NLS_TERRITORY", s.nls.territory},
            {"NLS_CURRENCY", "$"},
            {"NLS_ISO_CURRENCY", s.nls.territory},
            {"NLS_NUMERIC_CHARACTERS", std::string{s.nls.numeric.decimal, s.nls.numeric.group}},
            {"NLS_CALENDAR", "GREGORIAN"},
            {"NLS_DATE_FORMAT", s.dateFormat},
            {"NLS_DATE_LANGUAGE", s.nls.dateLanguage},
            {"NLS_SORT", s.nls.sort}};
        if (s.version >= 90000) {
            rows.push_back({"NLS_TIME_FORMAT", "HH.MI.SSXFF AM"});
            rows.push_back({"NLS_TIMESTAMP_FORMAT", s.timestampFormat});
            rows.push_back({"NLS_TIME_TZ_FORMAT", "HH.MI.SSXFF AM TZR"});
            rows.push_back({"NLS_TIMESTAMP_TZ_FORMAT", s.timestampTzFormat});
            rows.push_back({"NLS_DUAL_CURRENCY", "$"});
        }
        rows.push_back({"NLS_COMP", s.nls.comp});
        if (s.version >= 90000)
            rows.push_back({"NLS_LENGTH_SEMANTICS", "BYTE"});
        if (s.version >= 90000)
            rows.push_back({"NLS_NCHAR_CONV_EXCP", "FALSE"});
        return rows;
    };
    DictView n = declareView("V$NLS_PARAMETERS", "");
    n.access = DictAccess::Dynamic;
    n.sourceFn = [nls](const DictSession &s) {
        auto rows = nls(s);
        rows.push_back({"NLS_CHARACTERSET", "AL32UTF8"});
        rows.push_back({"NLS_NCHAR_CHARACTERSET", "AL16UTF16"});
        return rowsUnion(rows, {"parameter", "value"});
    };
    n.cols = {{"PARAMETER", dictVarchar(64), "parameter"}, {"VALUE", dictVarchar(64), "value"}};
    out.push_back(n);
    DictView ns = n;
    ns.name = "NLS_SESSION_PARAMETERS";
    ns.access = DictAccess::Public;
    ns.sourceFn = [nls](const DictSession &s) { return rowsUnion(nls(s), {"parameter", "value"}); };
    ns.cols = {{"PARAMETER", dictVarchar(30), "parameter"}, {"VALUE", dictVarchar(40), "value"}};
    out.push_back(ns);

    // The instance's parameters: those its parameter file or ALTER SYSTEM
    // set, NULL for the others.
    DictView ni = ns;
    ni.name = "NLS_INSTANCE_PARAMETERS";
    ni.sourceFn = [nls](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const auto &row : nls(s)) {
            std::string lower = row[0];
            for (char &c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            std::optional<std::string> set = s.inst ? s.inst->system().memoryValue(lower) : std::nullopt;
            std::string value = set ? *set : "";
            if (!set && row[0] == "NLS_LANGUAGE")
                value = "AMERICAN";
            else if (!set && row[0] == "NLS_TERRITORY")
                value = "AMERICA";
            else if (!set && (row[0] == "NLS_LENGTH_SEMANTICS" || row[0] == "NLS_NCHAR_CONV_EXCP"))
                value = row[1];
            rows.push_back({row[0], value});
        }
        return rowsUnion(rows, {"parameter", "value"});
    };
    out.push_back(ni);
}

} // namespace

std::string dictDbName(const DictSession &s)
{
    return dbName(s);
}

std::string dictGlobalName(const DictSession &s)
{
    return dbName(s) + ".WORLD";
}

std::string rowsUnion(const std::vector<std::vector<std::string>> &rows,
                      const std::vector<std::string> &names)
{
    // One VALUES list, which takes any number of rows (a compound SELECT
    // takes only so many terms, fewer than a busy instance's statements).
    std::string sql;
    for (const auto &r : rows) {
        sql += sql.empty() ? "(" : ", (";
        for (size_t i = 0; i < r.size(); ++i)
            sql += (i ? ", " : "") + (r[i].empty() ? std::string("NULL") : sqlString(r[i]));
        sql += ")";
    }
    if (!sql.empty()) {
        std::string select;
        for (size_t i = 0; i < names.size(); ++i)
            select += (i ? ", " : "") + std::string("column") + std::to_string(i + 1) + " AS " + quoteIdent(names[i]);
        return "SELECT " + select + " FROM (VALUES " + sql + ")";
    }
    if (sql.empty()) {
        sql = "SELECT ";
        for (size_t i = 0; i < names.size(); ++i)
            sql += (i ? ", " : "") + std::string("NULL AS ") + quoteIdent(names[i]);
        sql += " WHERE 0";
    }
    return sql;
}

void dictSessionStarted(const InstanceImpl *inst, const DictSessionInfo &info)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    viewSessions().sessions[inst][info.sid] = info;
    viewSessions().counters[inst][info.sid]["logons cumulative"] = 1;
}

void dictInstanceClosed(const InstanceImpl *inst)
{
    dictWaitsClosed(inst);
    instanceActivityClosed(inst);
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    viewSessions().counters.erase(inst);
    viewSessions().sessions.erase(inst);
}

std::map<int, DictSessionInfo> dictSessions(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    auto it = viewSessions().sessions.find(inst);
    return it == viewSessions().sessions.end() ? std::map<int, DictSessionInfo>{} : it->second;
}

std::optional<DictSessionInfo> dictSessionInfo(const InstanceImpl *inst, int sid)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    auto &live = viewSessions().sessions[inst];
    auto it = live.find(sid);
    if (it == live.end())
        return std::nullopt;
    return it->second;
}

void dictSessionEnded(const InstanceImpl *inst, int sid)
{
    forgetIndexStats(inst, sid);
    dictWaitsEnded(inst, sid);
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    auto it = viewSessions().sessions.find(inst);
    if (it != viewSessions().sessions.end()) {
        it->second.erase(sid);
        if (it->second.empty())
            viewSessions().sessions.erase(it);
    }
    // The instance's totals keep what its ended sessions did.
    auto c = viewSessions().counters.find(inst);
    if (c != viewSessions().counters.end()) {
        auto ended = c->second.find(sid);
        if (ended != c->second.end()) {
            auto &past = c->second[kEndedSessions];
            for (const auto &[name, value] : ended->second)
                past[name] += value;
            c->second.erase(sid);
        }
    }
}

int64_t dictStatTotal(const InstanceImpl *inst, const std::string &statistic)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    int64_t value = 0;
    for (const auto &[sid, counts] : viewSessions().counters[inst]) {
        auto it = counts.find(statistic);
        if (it != counts.end())
            value += it->second;
    }
    return value;
}

int dictSessionCount(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    return int(viewSessions().sessions[inst].size());
}

int dictUserSessionCount(const InstanceImpl *inst, const std::string &user)
{
    // Another process's sessions are the instance's too.
    int n = 0;
    for (const SessionState &st : instanceState(const_cast<InstanceImpl *>(inst), StateSessions).sessions)
        n += st.info.user == user;
    return n;
}

void dictCount(const InstanceImpl *inst, int sid, const std::string &statistic, int64_t delta)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    viewSessions().counters[inst][sid][statistic] += delta;
}

int64_t dictCounter(const InstanceImpl *inst, int sid, const std::string &statistic)
{
    std::lock_guard<std::mutex> lock(viewSessions().mu);
    auto i = viewSessions().counters.find(inst);
    if (i == viewSessions().counters.end())
        return 0;
    auto s = i->second.find(sid);
    if (s == i->second.end())
        return 0;
    auto v = s->second.find(statistic);
    return v == s->second.end() ? 0 : v->second;
}

void addDynamicViews(std::vector<DictView> &out)
{
    sessionViews(out);
    sessionWaitView(out);
    addSessionActivityViews(out);
    addLockViews(out);
    addEventViews(out);
    processView(out);
    instanceViews(out);
    versionViews(out);
    nlsViews(out);
    addMemoryViews(out);
    addInstanceMakeupViews(out);
}

} // namespace vnsim
