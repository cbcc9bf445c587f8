// The lock views: V$LOCK, V$LOCKED_OBJECT, DBA_BLOCKERS and DBA_WAITERS,
// from the lock tables (instance/locks.h) of every process of the database
// as they stand when the statement is parsed; V$TRANSACTION, the
// transactions holding their TX locks, with what their undo records hold.
#include "engine/dictionary/dictionary.h"
#include "engine/dictionary/processes.h"
#include "engine/instance/instance.h"
#include "engine/instance/undo.h"

namespace vnsim {

namespace {
std::string addr(int64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
    return buf;
}

const char *modeName(int mode)
{
    switch (mode) {
    case LockRowShare:
        return "Row-S (SS)";
    case LockRowExclusive:
        return "Row-X (SX)";
    case LockShare:
        return "Share";
    case LockShareRowExclusive:
        return "S/Row-X (SSX)";
    case LockExclusive:
        return "Exclusive";
    default:
        return "None";
    }
}

// Holder and waiter pairs: a waiter's request against each holder of the
// same resource in a mode that keeps it out. A transaction's TX lock is one
// resource for every process; a table's TM locks are each process's own.
struct WaitPair {
    int waiter, holder;
    const char *type;
    int held, requested;
    int64_t id1, id2;
};
std::vector<WaitPair> waitPairs(const std::vector<LockRow> &locks)
{
    std::vector<WaitPair> out;
    for (const LockRow &w : locks) {
        if (!w.request)
            continue;
        for (const LockRow &h : locks)
            if (h.lmode && h.sid != w.sid && h.type == w.type &&
                (w.type == "TX" ? h.txn == w.txn
                                : h.id1 == w.id1 && h.id2 == w.id2 && (h.txn >> 32) == (w.txn >> 32) &&
                                      !tableModesCompatible(h.lmode, w.request)))
                out.push_back({w.sid, h.sid, w.type == "TX" ? "Transaction" : "DML", h.lmode, w.request, w.id1, w.id2});
    }
    return out;
}

// A transaction's undo as its records hold it: a record for each row it
// changed (a pack of rows, or a run of rows it inserted, counts each row)
// and the blocks of 8 KiB their images fill.
std::pair<int64_t, int64_t> undoUse(const DictSession &s, uint64_t txn)
{
    auto r = Db(s.db).rows("SELECT coalesce(sum(CASE WHEN kind = 'P' THEN vn_packlast(img, rid) - rid + 1 WHEN "
                           "kind = 'I' AND typeof(img) = 'integer' THEN img - rid + 1 ELSE 1 END), 0), "
                           "coalesce(sum(length(img)), 0) FROM main.\"vn$undo\" WHERE txn = ?1 AND " +
                               undoRange("id", "?1"),
                           {std::to_string(txn)});
    const int64_t records = r.empty() ? 0 : std::atoll(r[0][0].c_str());
    const int64_t bytes = r.empty() ? 0 : std::atoll(r[0][1].c_str());
    return {records, records ? (bytes + 8191) / 8192 + 1 : 0};
}

// The transactions of every process that hold their TX lock: begun with
// their first change, ACTIVE until they end.
void transactionView(std::vector<DictView> &out)
{
    DictView v = declareView("V$TRANSACTION", "");
    v.access = DictAccess::Dynamic;
    v.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        for (const LockRow &l : instanceState(s.inst, StateLocks).locks) {
            if (l.type != "TX" || !l.lmode)
                continue;
            const auto [records, blocks] = undoUse(s, l.txn);
            rows.push_back({transactionAddress(l.id1), std::to_string(l.id1 >> 16), std::to_string(l.id1 & 0xFFFF),
                            std::to_string(l.id2), std::to_string(l.ctime), addr(0x3D000000 + int64_t(l.sid) * 0x1000),
                            std::to_string(blocks), std::to_string(records)});
        }
        // Begun as many seconds before now as its lock is held.
        return "SELECT *, datetime(" + sqlString(catalogNow()) + ", '-' || held || ' seconds') AS start_date FROM (" +
               rowsUnion(rows, {"addr", "usn", "slot", "sqn", "held", "ses_addr", "ublk", "urec"}) + ")";
    };
    v.cols = {{"ADDR", dictRaw(8), "addr"},
              {"XIDUSN", dictNumber(), "usn"},
              {"XIDSLOT", dictNumber(), "slot"},
              {"XIDSQN", dictNumber(), "sqn"},
              {"UBAFIL", dictNumber(), "NULL"},
              {"UBABLK", dictNumber(), "NULL"},
              {"UBASQN", dictNumber(), "NULL"},
              {"UBAREC", dictNumber(), "NULL"},
              {"STATUS", dictVarchar(16), "'ACTIVE'"},
              {"START_TIME", dictVarchar(20),
               "substr(start_date, 6, 2) || '/' || substr(start_date, 9, 2) || '/' || substr(start_date, 3, 2) || ' ' "
               "|| substr(start_date, 12)"},
              {"START_SCNB", dictNumber(), "NULL"},
              {"START_SCNW", dictNumber(), "NULL"},
              {"SES_ADDR", dictRaw(8), "ses_addr"},
              {"SPACE", dictVarchar(3), "'NO'"},
              {"RECURSIVE", dictVarchar(3), "'NO'"},
              {"NOUNDO", dictVarchar(3), "'NO'"},
              {"PTX", dictVarchar(3), "'NO'", 90000},
              {"USED_UBLK", dictNumber(), "ublk"},
              {"USED_UREC", dictNumber(), "urec"},
              {"START_DATE", dictDate(), "start_date", 90000},
              {"START_SCN", dictNumber(), "NULL", 100000}};
    out.push_back(v);
}

} // namespace

std::string transactionAddress(int64_t id1)
{
    return addr(0x3E800000 + id1 * 0x100);
}

void addLockViews(std::vector<DictView> &out)
{
    transactionView(out);
    DictView l = declareView("V$LOCK", "");
    l.access = DictAccess::Dynamic;
    l.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        int n = 0;
        for (const LockRow &r : instanceState(s.inst, StateLocks).locks) {
            ++n;
            rows.push_back({addr(0x3F000000 + n * 0x40), addr(0x3F000000 + n * 0x40 + 0x18), std::to_string(r.sid),
                            r.type, std::to_string(r.id1), std::to_string(r.id2), std::to_string(r.lmode),
                            std::to_string(r.request), std::to_string(r.ctime), r.block ? "1" : "0"});
        }
        return rowsUnion(rows, {"addr", "kaddr", "sid", "type", "id1", "id2", "lmode", "request", "ctime", "block"});
    };
    l.cols = {{"ADDR", dictRaw(8), "addr"},        {"KADDR", dictRaw(8), "kaddr"},
              {"SID", dictNumber(), "sid"},        {"TYPE", dictVarchar(2), "type"},
              {"ID1", dictNumber(), "id1"},        {"ID2", dictNumber(), "id2"},
              {"LMODE", dictNumber(), "lmode"},    {"REQUEST", dictNumber(), "request"},
              {"CTIME", dictNumber(), "ctime"},    {"BLOCK", dictNumber(), "block"}};
    out.push_back(l);

    DictView o = declareView("V$LOCKED_OBJECT", "");
    o.since = 80000;
    o.access = DictAccess::Dynamic;
    o.sourceFn = [](const DictSession &s) {
        std::vector<std::vector<std::string>> rows;
        const InstanceState all = instanceState(s.inst, StateSessions | StateLocks);
        std::map<int, std::string> users;
        for (const SessionState &st : all.sessions)
            users[st.info.sid] = st.info.user;
        // A table locked by a session that has changed nothing yet (LOCK
        // TABLE alone) belongs to no transaction: its id shows as zeros.
        std::set<std::pair<int64_t, int64_t>> begun;
        for (const LockRow &l : all.locks)
            if (l.type == "TX" && l.lmode)
                begun.insert({l.id1, l.id2});
        for (const LockedObject &r : all.objects) {
            const bool inTransaction = begun.count({(r.usn << 16) | r.slot, r.sqn}) > 0;
            rows.push_back({std::to_string(inTransaction ? r.usn : 0), std::to_string(inTransaction ? r.slot : 0),
                            std::to_string(inTransaction ? r.sqn : 0), std::to_string(r.objectId),
                            std::to_string(r.sid), users[r.sid], std::to_string(r.mode)});
        }
        return rowsUnion(rows, {"usn", "slot", "sqn", "object_id", "session_id", "owner", "mode"});
    };
    o.cols = {{"XIDUSN", dictNumber(), "usn"},          {"XIDSLOT", dictNumber(), "slot"},
              {"XIDSQN", dictNumber(), "sqn"},          {"OBJECT_ID", dictNumber(), "object_id"},
              {"SESSION_ID", dictNumber(), "session_id"}, {"ORACLE_USERNAME", dictVarchar(30), "owner"},
              {"OS_USER_NAME", dictVarchar(30), "'varnolt'"}, {"PROCESS", dictVarchar(12), "NULL"},
              {"LOCKED_MODE", dictNumber(), "mode"}};
    out.push_back(o);

    auto pairs = [](const DictSession &s, bool waiters) {
        std::vector<std::vector<std::string>> rows;
        std::set<int> blockers;
        for (const WaitPair &p : waitPairs(instanceState(s.inst, StateLocks).locks)) {
            if (waiters)
                rows.push_back({std::to_string(p.waiter), std::to_string(p.holder), p.type, modeName(p.held),
                                modeName(p.requested), std::to_string(p.id1), std::to_string(p.id2)});
            else if (blockers.insert(p.holder).second)
                rows.push_back({"", std::to_string(p.holder), "", "", "", "", ""});
        }
        return rowsUnion(rows, {"w", "h", "t", "hm", "rm", "id1", "id2"});
    };
    DictView b = declareView("DBA_BLOCKERS", "");
    b.access = DictAccess::Catalog;
    b.sourceFn = [pairs](const DictSession &s) { return pairs(s, false); };
    b.cols = {{"HOLDING_SESSION", dictNumber(), "h"}};
    out.push_back(b);

    DictView w = declareView("DBA_WAITERS", "");
    w.access = DictAccess::Catalog;
    w.sourceFn = [pairs](const DictSession &s) { return pairs(s, true); };
    w.cols = {{"WAITING_SESSION", dictNumber(), "w"}, {"HOLDING_SESSION", dictNumber(), "h"},
              {"LOCK_TYPE", dictVarchar(26), "t"},     {"MODE_HELD", dictVarchar(40), "hm"},
              {"MODE_REQUESTED", dictVarchar(40), "rm"}, {"LOCK_ID1", dictNumber(), "id1"},
              {"LOCK_ID2", dictNumber(), "id2"}};
    out.push_back(w);
}

} // namespace vnsim
