// Wait events: what sessions waited for (row locks, commits, sleeps), kept
// per session and for the instance, shown by V$EVENT_NAME, V$SYSTEM_EVENT
// and V$SESSION_EVENT in each release's names.
#include "engine/dictionary/dictionary.h"
#include "engine/types/numtext.h"

#include <map>
#include <mutex>

namespace vnsim {

namespace {

struct Waits {
    int64_t count = 0, timeouts = 0, micros = 0, maxMicros = 0;
};

struct EventRegistry {
    std::mutex mu;
    // instance -> sid (kEnded: sessions that have ended) -> event -> waits
    std::map<const InstanceImpl *, std::map<int, std::map<std::string, Waits>>> waits;
};

const int kEnded = -1;

EventRegistry &events()
{
    static EventRegistry &r = *new EventRegistry; // see the counters' registry
    return r;
}

struct EventName {
    const char *name;
    const char *p1, *p2, *p3;
    const char *waitClass; // 10g
    int since = 0, until = 0;
};

// The events the simulator waits on, and some every instance lists.
const std::vector<EventName> &eventNames()
{
    static const std::vector<EventName> names = {
        {"pmon timer", "duration", "", "", "Idle"},
        {"rdbms ipc message", "timeout", "", "", "Idle"},
        {"smon timer", "sleep time", "failed", "", "Idle"},
        {"enqueue", "name|mode", "id1", "id2", "Other", 0, 100000},
        {"enq: TX - row lock contention", "name|mode", "usn<<16 | slot", "sequence", "Application", 100000},
        {"enq: TM - contention", "name|mode", "object #", "table/partition", "Application", 100000},
        {"enq: PW - flush prewarm buffers", "name|mode", "0", "0", "Application", 100000},
        {"enq: RO - contention", "name|mode", "2", "0", "Application", 100000},
        {"enq: RO - fast object reuse", "name|mode", "2", "0", "Application", 100000},
        {"enq: KO - fast object checkpoint", "name|mode", "2", "0", "Application", 100000},
        {"latch free", "address", "number", "tries", "Other"},
        {"log file sync", "buffer#", "", "", "Commit"},
        {"log file parallel write", "files", "blocks", "requests", "System I/O"},
        {"db file sequential read", "file#", "block#", "blocks", "User I/O"},
        {"db file scattered read", "file#", "block#", "blocks", "User I/O"},
        {"direct path read", "file number", "first dba", "block cnt", "User I/O"},
        {"buffer busy waits", "file#", "block#", "class#", "Concurrency"},
        {"library cache lock", "handle address", "lock address", "100*mode+namespace", "Concurrency"},
        {"SQL*Net message to client", "driver id", "#bytes", "", "Network"},
        {"SQL*Net message from client", "driver id", "#bytes", "", "Idle"},
        {"PL/SQL lock timer", "duration", "", "", "Idle"},
    };
    return names;
}

bool inRelease(const EventName &e, int version)
{
    return version >= e.since && (e.until == 0 || version < e.until);
}

// Oracle's wait class numbers and ids, as V$EVENT_NAME shows them.
std::pair<std::string, std::string> waitClassIds(const std::string &cls)
{
    static const std::map<std::string, std::pair<std::string, std::string>> ids = {
        {"Other", {"1893977003", "0"}},       {"Application", {"4217450380", "1"}},
        {"Concurrency", {"3875070507", "4"}}, {"Commit", {"3386400367", "5"}},
        {"Idle", {"2723168908", "6"}},        {"Network", {"2000153315", "7"}},
        {"User I/O", {"1740759767", "8"}},    {"System I/O", {"4108307767", "9"}}};
    auto it = ids.find(cls);
    return it == ids.end() ? std::pair<std::string, std::string>{"", ""} : it->second;
}

// A stable id for an event, as EVENT_ID gives one.
std::string eventId(const std::string &name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return std::to_string(h);
}

// Centiseconds as TIME_WAITED counts them.
std::string centis(int64_t micros) { return std::to_string(micros / 10000); }

std::vector<std::string> waitRow(const std::string &event, const Waits &w)
{
    std::string waitClass = "Other";
    for (const EventName &e : eventNames())
        if (event == e.name)
            waitClass = e.waitClass;
    const auto [classId, classNo] = waitClassIds(waitClass);
    return {event,
            std::to_string(w.count),
            std::to_string(w.timeouts),
            centis(w.micros),
            w.count ? fixedText(double(w.micros) / 10000.0 / double(w.count), 6) : "0",
            std::to_string(w.micros),
            centis(w.maxMicros),
            eventId(event),
            classId,
            classNo,
            waitClass};
}

const std::vector<std::string> kWaitColumns = {"event",  "total_waits", "total_timeouts", "time_waited",
                                               "average_wait", "micro", "max_wait", "event_id",
                                               "class_id", "class_no", "wait_class"};

std::vector<DictColumn> waitColumns(bool session)
{
    std::vector<DictColumn> cols;
    if (session)
        cols.push_back({"SID", dictNumber(), "vn_n(sid)"});
    cols.insert(cols.end(),
                {{"EVENT", dictVarchar(64), "event"},
                 {"TOTAL_WAITS", dictNumber(), "vn_n(total_waits)"},
                 {"TOTAL_TIMEOUTS", dictNumber(), "vn_n(total_timeouts)"},
                 {"TIME_WAITED", dictNumber(), "vn_n(time_waited)"},
                 {"AVERAGE_WAIT", dictNumber(), "vn_n(average_wait)"}});
    if (session)
        cols.push_back({"MAX_WAIT", dictNumber(), "vn_n(max_wait)"});
    cols.insert(cols.end(), {{"TIME_WAITED_MICRO", dictNumber(), "vn_n(micro)", 90000},
                             {"EVENT_ID", dictNumber(), "vn_n(event_id)", 100000},
                             {"WAIT_CLASS_ID", dictNumber(), "vn_n(class_id)", 100000},
                             {"WAIT_CLASS#", dictNumber(), "vn_n(class_no)", 100000},
                             {"WAIT_CLASS", dictVarchar(64), "wait_class", 100000}});
    return cols;
}

} // namespace

void dictWait(const InstanceImpl *inst, int sid, const std::string &event, int64_t micros, bool timedOut)
{
    std::lock_guard<std::mutex> lock(events().mu);
    Waits &w = events().waits[inst][sid][event];
    ++w.count;
    w.timeouts += timedOut ? 1 : 0;
    w.micros += micros;
    w.maxMicros = std::max(w.maxMicros, micros);
}

void dictWaitsEnded(const InstanceImpl *inst, int sid)
{
    std::lock_guard<std::mutex> lock(events().mu);
    auto it = events().waits.find(inst);
    if (it == events().waits.end())
        return;
    auto ended = it->second.find(sid);
    if (ended == it->second.end())
        return;
    auto &past = it->second[kEnded];
    for (const auto &[event, w] : ended->second) {
        Waits &p = past[event];
        p.count += w.count;
        p.timeouts += w.timeouts;
        p.micros += w.micros;
        p.maxMicros = std::max(p.maxMicros, w.maxMicros);
    }
    it->second.erase(sid);
}

void dictWaitsClosed(const InstanceImpl *inst)
{
    std::lock_guard<std::mutex> lock(events().mu);
    events().waits.erase(inst);
}

void addEventViews(std::vector<DictView> &out)
{
    DictView names = declareView("V$EVENT_NAME", "");
    names.access = DictAccess::Dynamic;
    names.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        int n = 0;
        for (const EventName &e : eventNames()) {
            if (!inRelease(e, s.version))
                continue;
            const auto [classId, classNo] = waitClassIds(e.waitClass);
            rows.push_back({std::to_string(n++), eventId(e.name), e.name, e.p1, e.p2, e.p3, classId, classNo,
                            e.waitClass});
        }
        return rowsUnion(rows, {"num", "event_id", "name", "p1", "p2", "p3", "class_id", "class_no", "wait_class"});
    };
    names.cols = {{"EVENT#", dictNumber(), "vn_n(num)"},
                  {"EVENT_ID", dictNumber(), "vn_n(event_id)", 100000},
                  {"NAME", dictVarchar(64), "name"},
                  {"PARAMETER1", dictVarchar(64), "p1"},
                  {"PARAMETER2", dictVarchar(64), "p2"},
                  {"PARAMETER3", dictVarchar(64), "p3"},
                  {"WAIT_CLASS_ID", dictNumber(), "vn_n(class_id)", 100000},
                  {"WAIT_CLASS#", dictNumber(), "vn_n(class_no)", 100000},
                  {"WAIT_CLASS", dictVarchar(64), "wait_class", 100000}};
    out.push_back(names);

    // The instance's totals: live and ended sessions together; only events
    // waited on appear.
    DictView sys = declareView("V$SYSTEM_EVENT", "");
    sys.access = DictAccess::Dynamic;
    sys.sourceFn = [](const DictSession &s) {
        std::map<std::string, Waits> total;
        {
            std::lock_guard<std::mutex> lock(events().mu);
            for (const auto &[sid, byEvent] : events().waits[s.inst])
                for (const auto &[event, w] : byEvent) {
                    Waits &t = total[event];
                    t.count += w.count;
                    t.timeouts += w.timeouts;
                    t.micros += w.micros;
                    t.maxMicros = std::max(t.maxMicros, w.maxMicros);
                }
        }
        std::vector<std::vector<std::string>> rows;
        for (const auto &[event, w] : total)
            rows.push_back(waitRow(event, w));
        return rowsUnion(rows, kWaitColumns);
    };
    sys.cols = waitColumns(false);
    out.push_back(sys);

    DictView ses = declareView("V$SESSION_EVENT", "");
    ses.access = DictAccess::Dynamic;
    ses.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        std::lock_guard<std::mutex> lock(events().mu);
        for (const auto &[sid, byEvent] : events().waits[s.inst]) {
            if (sid == kEnded)
                continue;
            for (const auto &[event, w] : byEvent) {
                std::vector<std::string> r = waitRow(event, w);
                r.insert(r.begin(), std::to_string(sid));
                rows.push_back(r);
            }
        }
        std::vector<std::string> names = kWaitColumns;
        names.insert(names.begin(), "sid");
        return rowsUnion(rows, names);
    };
    ses.cols = waitColumns(true);
    out.push_back(ses);
}

std::vector<std::string> dictWaitClass(const std::string &event)
{
    std::string waitClass = "Other";
    for (const EventName &e : eventNames())
        if (event == e.name)
            waitClass = e.waitClass;
    const auto [classId, classNo] = waitClassIds(waitClass);
    return {waitClass, classId, classNo};
}

int64_t dictWaitCount(const InstanceImpl *inst, int sid)
{
    std::lock_guard<std::mutex> lock(events().mu);
    int64_t n = 0;
    auto it = events().waits.find(inst);
    if (it != events().waits.end())
        if (auto s = it->second.find(sid); s != it->second.end())
            for (const auto &[event, w] : s->second)
                n += w.count;
    return n;
}

std::string rowLockEvent(int version)
{
    return version >= 100000 ? "enq: TX - row lock contention" : "enqueue";
}

} // namespace vnsim
