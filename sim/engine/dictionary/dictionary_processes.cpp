// The instance's sessions, locks and shared SQL over all the processes of
// the database (processes.h).
#include "engine/dictionary/processes.h"

#include "engine/instance/instance.h"
#include "engine/instance/peers.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace vnsim {

namespace {

std::string n(int64_t v) { return std::to_string(v); }
std::string u(uint64_t v) { return std::to_string(v); }
// strtoll gives 0 for text that is not a number and saturates on overflow; these helpers report no
// error either way.
int64_t toInt(const std::string &s) { return std::strtoll(s.c_str(), nullptr, 10); }
uint64_t toUnsigned(const std::string &s) { return std::strtoull(s.c_str(), nullptr, 10); }

// One record a line, its kind first.
std::string encode(const InstanceState &st)
{
    // Each kind's field order here must match the indexes and field counts that decodeInto checks:
    // 18 fields for S, 10 for L, 7 each for W, O and I, and 13 for Q, counting the kind itself.
    // Flags are written as "1" or "0".
    std::string out;
    auto line = [&](const std::vector<std::string> &fields) { out += joinFields(fields) + "\n"; };
    for (const SessionState &s : st.sessions)
        line({"S", n(s.info.sid), n(s.info.serial), n(s.info.userId), s.info.user, s.info.schema, s.info.logonTime,
              s.hasActivity ? "1" : "0", n(s.command), s.active ? "1" : "0", s.killed ? "1" : "0",
              s.traced ? "1" : "0", s.sqlText, s.module, s.action, s.clientInfo, n(s.callChanged),
              n(s.sleeping)});
    for (const LockRow &l : st.locks)
        line({"L", n(l.sid), l.type, n(l.id1), n(l.id2), n(l.lmode), n(l.request), l.block ? "1" : "0", n(l.ctime),
              u(l.txn)});
    for (const SessionWait &w : st.waits)
        line({"W", n(w.sid), n(w.objectId), n(w.row), n(w.blockingSid), u(w.txn), u(w.holder)});
    for (const LockedObject &o : st.objects)
        line({"O", n(o.sid), n(o.objectId), n(o.mode), n(o.usn), n(o.slot), n(o.sqn)});
    for (const SharedSql &q : st.sql)
        line({"Q", q.text, u(q.hash), n(q.command), n(q.parses), n(q.executions), n(q.rows), n(q.cpuTime),
              n(q.elapsedTime), n(q.bufferGets), n(q.diskReads), q.firstLoad, n(q.parsingUser)});
    for (const SessionIo &i : st.io)
        line({"I", n(i.sid), n(i.blockGets), n(i.consistentGets), n(i.physicalReads), n(i.blockChanges),
              n(i.consistentChanges)});
    return out;
}

// Appends to st rather than replacing its contents, so the replies of several processes accumulate
// on top of the local state.
void decodeInto(const std::string &text, InstanceState &st)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = splitFields(line);
        const std::string &kind = f[0];
        // A line whose kind is unknown, or whose field count does not match its kind, is skipped
        // without error. Any flag text other than "1" reads as false.
        if (kind == "S" && f.size() == 18) {
            SessionState s;
            s.info.sid = int(toInt(f[1]));
            s.info.serial = int(toInt(f[2]));
            s.info.userId = toInt(f[3]);
            s.info.user = f[4];
            s.info.schema = f[5];
            s.info.logonTime = f[6];
            s.hasActivity = f[7] == "1";
            s.command = int(toInt(f[8]));
            s.active = f[9] == "1";
            s.killed = f[10] == "1";
            s.traced = f[11] == "1";
            s.sqlText = f[12];
            s.module = f[13];
            s.action = f[14];
            s.clientInfo = f[15];
            s.callChanged = toInt(f[16]);
            s.sleeping = toInt(f[17]);
            st.sessions.push_back(std::move(s));
        } else if (kind == "L" && f.size() == 10) {
            // These braced initialisers are positional, so they depend on the member order of
            // LockRow, SessionWait, LockedObject and SessionIo matching the order in which encode
            // writes the fields.
            st.locks.push_back({int(toInt(f[1])), f[2], toInt(f[3]), toInt(f[4]), int(toInt(f[5])),
                                int(toInt(f[6])), f[7] == "1", toInt(f[8]), toUnsigned(f[9])});
        } else if (kind == "W" && f.size() == 7) {
            st.waits.push_back({int(toInt(f[1])), toInt(f[2]), toInt(f[3]), int(toInt(f[4])), toUnsigned(f[5]),
                                toUnsigned(f[6])});
        } else if (kind == "O" && f.size() == 7) {
            st.objects.push_back({int(toInt(f[1])), toInt(f[2]), int(toInt(f[3])), toInt(f[4]), toInt(f[5]),
                                  toInt(f[6])});
        } else if (kind == "Q" && f.size() == 13) {
            SharedSql q;
            q.text = f[1];
            q.hash = toUnsigned(f[2]);
            q.command = int(toInt(f[3]));
            q.parses = toInt(f[4]);
            q.executions = toInt(f[5]);
            q.rows = toInt(f[6]);
            q.cpuTime = toInt(f[7]);
            q.elapsedTime = toInt(f[8]);
            q.bufferGets = toInt(f[9]);
            q.diskReads = toInt(f[10]);
            q.firstLoad = f[11];
            q.parsingUser = toInt(f[12]);
            st.sql.push_back(std::move(q));
        } else if (kind == "I" && f.size() == 7) {
            st.io.push_back({int(toInt(f[1])), toInt(f[2]), toInt(f[3]), toInt(f[4]), toInt(f[5]), toInt(f[6])});
        }
    }
}

// One text is one cursor of the instance, whichever processes parsed it.
void mergeSql(std::vector<SharedSql> &sql)
{
    // Entries are merged by hash alone: the first occurrence keeps its place, text and command,
    // and each later one adds its counters. For example, two entries with the same hash and 3 and
    // 5 executions become one entry with 8.
    std::vector<SharedSql> out;
    std::map<uint64_t, size_t> at;
    for (SharedSql &q : sql) {
        auto [it, fresh] = at.emplace(q.hash, out.size());
        if (fresh) {
            out.push_back(std::move(q));
            continue;
        }
        SharedSql &m = out[it->second];
        m.parses += q.parses;
        m.executions += q.executions;
        m.rows += q.rows;
        m.cpuTime += q.cpuTime;
        m.elapsedTime += q.elapsedTime;
        m.bufferGets += q.bufferGets;
        m.diskReads += q.diskReads;
        // The earliest non-empty firstLoad wins by string comparison, and its parsingUser comes
        // with it; an empty firstLoad never replaces a set one.
        if (!q.firstLoad.empty() && (m.firstLoad.empty() || q.firstLoad < m.firstLoad)) {
            m.firstLoad = q.firstLoad;
            m.parsingUser = q.parsingUser;
        }
    }
    sql = std::move(out);
}

} // namespace

// parts is a bit mask selecting which sections to fill, and a null instance yields an empty state.
// Sessions that have no activity entry keep their default fields, with hasActivity false.
InstanceState processState(const InstanceImpl *inst, int parts)
{
    InstanceState st;
    if (!inst)
        return st;
    if (parts & StateSessions) {
        const auto acts = activities(inst);
        const auto instTrace = instanceActivity(inst);
        for (const auto &[sid, info] : dictSessions(inst)) {
            SessionState s;
            s.info = info;
            if (auto a = acts.find(sid); a != acts.end()) {
                s.hasActivity = true;
                // The atomic fields are read without the lock; only the string fields are copied
                // under the activity's mutex.
                s.command = a->second->command.load();
                s.active = a->second->active.load();
                s.callChanged = a->second->active.changedAt();
                s.killed = a->second->killed.load();
                s.sleeping = a->second->sleeping.load();
                s.traced = instTrace && tracing(*a->second, *instTrace);
                std::lock_guard<std::mutex> lock(a->second->mu);
                s.sqlText = a->second->sqlText;
                s.module = a->second->module;
                s.action = a->second->action;
                s.clientInfo = a->second->clientInfo;
            }
            st.sessions.push_back(std::move(s));
        }
    }
    // The lock table is fetched through a const_cast, and this happens even when StateLocks is not
    // requested.
    auto &locks = const_cast<InstanceImpl *>(inst)->locks();
    if (parts & StateLocks) {
        st.locks = locks.lockRows();
        st.waits = locks.waits();
        st.objects = locks.lockedObjects();
    }
    if (parts & StateSql)
        st.sql = sharedSql(inst);
    if (parts & StateIo)
        for (const auto &[sid, info] : dictSessions(inst)) {
            (void)info;
            // Gives one I/O row per session, reading five counters by statistic name.
            st.io.push_back({sid, dictCounter(inst, sid, "db block gets"), dictCounter(inst, sid, "consistent gets"),
                             dictCounter(inst, sid, "physical reads"), dictCounter(inst, sid, "db block changes"),
                             dictCounter(inst, sid, "consistent changes")});
        }
    return st;
}

InstanceState instanceState(InstanceImpl *inst, int parts)
{
    // The local process's state comes first. An in-memory instance has no other processes, so it
    // returns at this point.
    InstanceState all = processState(inst, parts);
    if (!inst || inst->inMemory())
        return all;
    // Each peer answers through answerStateRequest with the same parts mask, and its encoded reply
    // is appended after the local rows.
    for (const std::string &reply : inst->peers().askOthers("state " + std::to_string(parts)))
        decodeInto(reply, all);
    // A stable sort by sid keeps rows with equal sids in arrival order, local rows first. Lock and
    // wait rows are left unsorted.
    std::stable_sort(all.sessions.begin(), all.sessions.end(),
                     [](const SessionState &a, const SessionState &b) { return a.info.sid < b.info.sid; });
    std::stable_sort(all.io.begin(), all.io.end(), [](const SessionIo &a, const SessionIo &b) { return a.sid < b.sid; });
    // Who holds each transaction's TX lock, and which are waited for, in
    // any process.
    std::map<uint64_t, int> holders;
    std::set<uint64_t> waitedFor;
    // A TX row with a held mode records its session as the holder of that transaction, and a later
    // holder overwrites an earlier one. For example, if session 12 in one process holds txn 900
    // and session 30 in another requests it, then holders[900] = 12 and 900 is waited for.
    for (const LockRow &l : all.locks)
        if (l.type == "TX" && l.lmode)
            holders[l.txn] = l.sid;
        else if (l.type == "TX" && l.request)
            waitedFor.insert(l.txn);
    // Blocking is only known once all processes' rows are together, since the holder and the
    // waiter may be in different processes.
    for (LockRow &l : all.locks)
        if (l.type == "TX" && l.lmode && waitedFor.count(l.txn))
            l.block = true;
    // In the example, session 30's wait with holder 900 and no blocking sid gets blockingSid 12. A
    // wait whose holder is not found keeps 0.
    for (SessionWait &w : all.waits)
        if (!w.blockingSid && w.holder)
            if (auto h = holders.find(w.holder); h != holders.end())
                w.blockingSid = h->second;
    if (parts & StateSql)
        mergeSql(all.sql);
    return all;
}

std::string answerStateRequest(const InstanceImpl *inst, const std::string &request)
{
    // The rfind at position 0 is a prefix test, and any other request gets an empty answer.
    if (request.rfind("state ", 0) != 0)
        return {};
    // Text after the prefix that is not a number gives a mask of 0, so the reply is empty.
    return encode(processState(inst, int(toInt(request.substr(6)))));
}

} // namespace vnsim
