// What the session views see of a session's calls (command, statement,
// open cursors, objects in use, killed), SQL trace lines in Oracle's trace
// file format, and the deadlock report.
#include "engine/plan/planner.h"
#include "engine/txn/session.h"

#include <cstdio>
#include <ctime>

namespace vnsim {

namespace {

int64_t threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Releases before 9i counted trace times in hundredths of a second.
int64_t traceTime(int version, int64_t micros)
{
    return version < 90000 ? micros / 10000 : micros;
}

// The optimizer goal of the calls: ALL_ROWS from 10g, CHOOSE before.
int optimizerGoal(int version)
{
    return version >= 100000 ? 1 : 4;
}

} // namespace

void SessionImpl::traceLine(const std::string &line)
{
    if (tracing())
        appendTrace(*inst_, *activity_, line + "\n");
}

void SessionImpl::traceTransactionEnd(bool rollback)
{
    if (!tracing())
        return;
    std::string line = std::string("XCTEND rlbk=") + (rollback ? "1" : "0") + ", rd_only=" + (writeLocked_ ? "0" : "1");
    if (version() >= 100000)
        line += ", tim=" + std::to_string(traceTim());
    traceLine(line);
}

void SessionImpl::killedSeenNow()
{
    goneAfterKill();
    throw oraError(28);
}

void SessionImpl::goneAfterKill()
{
    // The session is gone once it learns it was killed: its later calls
    // find it not logged on.
    if (rowMode_ && txn_)
        dropKilledTransaction();
    else
        doRollbackQuiet(); // what the killer could not reach: the connection's own transaction
    ended_ = true;
    dictSessionEnded(inst_.get(), sid_);
    activityEnded(inst_.get(), sid_);
}

void SessionImpl::failedCall(const OraError &e)
{
    // A wait the kill broke answered ORA-00028 already.
    if (e.code == 28 && activity_->killed.load() && !ended_)
        goneAfterKill();
}

void SessionImpl::deadlockReport(uint64_t holder, int64_t objectId, int64_t row) noexcept
try {
    const std::vector<LockRow> locks = inst_->locks().lockRows();
    const std::vector<SessionWait> waits = inst_->locks().waits();
    const int64_t holderId1 = (LockManager::usn(holder) << 16) | LockManager::slot(holder);
    const int64_t holderId2 = LockManager::sqn(holder);
    int holderSid = 0;
    for (const LockRow &r : locks)
        if (r.type == "TX" && r.lmode == LockExclusive && r.id1 == holderId1 && r.id2 == holderId2)
            holderSid = r.sid;
    std::vector<DeadlockEdge> cycle{{sid_, holderSid, holderId1, holderId2, objectId, row}};
    // Who the holder waits for, and so on round to this session.
    int at = holderSid;
    for (size_t guard = 0; at && at != sid_ && guard < waits.size(); ++guard) {
        const SessionWait *w = nullptr;
        for (const SessionWait &x : waits)
            if (x.sid == at)
                w = &x;
        if (!w)
            break;
        DeadlockEdge e{at, w->blockingSid, 0, 0, w->objectId, w->row};
        for (const LockRow &r : locks)
            if (r.sid == at && r.type == "TX" && r.request == LockExclusive)
                e.id1 = r.id1, e.id2 = r.id2;
        cycle.push_back(e);
        at = w->blockingSid;
    }
    reportDeadlock(*inst_, *activity_, cycle);
} catch (...) {
}

void StatementImpl::openCursorEntry()
{
    SessionActivity &a = s_.activity();
    std::lock_guard<std::mutex> lock(a.mu);
    int id = a.cursors.empty() ? 1 : a.cursors.rbegin()->first + 1;
    a.cursors[id] = OpenCursorInfo{text_, {}};
    cursorEntry_ = id;
}

void StatementImpl::closeCursorEntry()
{
    if (!cursorEntry_)
        return;
    SessionActivity &a = s_.activity();
    std::lock_guard<std::mutex> lock(a.mu);
    a.cursors.erase(cursorEntry_);
    cursorEntry_ = 0;
}

StatementImpl::CallMark StatementImpl::callMark() const
{
    CallMark m;
    m.at = std::chrono::steady_clock::now();
    m.cpu = threadCpuMicros();
    const InstanceImpl *inst = s_.inst().get();
    m.cr = dictCounter(inst, s_.sid(), "consistent gets");
    m.cu = dictCounter(inst, s_.sid(), "db block gets");
    m.p = dictCounter(inst, s_.sid(), "physical reads");
    return m;
}

std::string StatementImpl::callFigures(const CallMark &since, int64_t cpu, int64_t elapsed, int64_t rows,
                                       int mis) const
{
    const int version = s_.version();
    const CallMark now = callMark();
    char buf[256];
    std::snprintf(buf, sizeof buf, "c=%lld,e=%lld,p=%lld,cr=%lld,cu=%lld,mis=%d,r=%lld,dep=%d,og=%d,tim=%lld",
                  static_cast<long long>(traceTime(version, cpu)),
                  static_cast<long long>(traceTime(version, elapsed)), static_cast<long long>(now.p - since.p),
                  static_cast<long long>(now.cr - since.cr), static_cast<long long>(now.cu - since.cu), mis,
                  static_cast<long long>(rows), traceDepth_, optimizerGoal(version),
                  static_cast<long long>(version < 90000 ? traceTim() / 10000 : traceTim()));
    return buf;
}

StatementImpl::CallScope::CallScope(StatementImpl &st) : st_(st)
{
    SessionImpl &s = st.s_;
    const int depth = ++s.callDepth();
    st.traceDepth_ = depth - 1;
    outer_ = depth == 1 && !st.recursive_;
    const int command = commandCode(st.toks_);
    if (!st.parsedOnce_ && !st.recursive_) {
        st.hardParse_ = noteParse(s.inst().get(), st.text_, command, s.fnUid());
        st.parsedOnce_ = true;
    }
    SessionActivity &a = s.activity();
    if (outer_) {
        const CallMark m = st.callMark();
        startedAt_ = m.at;
        startCpu_ = m.cpu;
        startGets_ = m.cr + m.cu;
        startReads_ = m.p;
        a.command = command;
        a.active = true;
        std::lock_guard<std::mutex> lock(a.mu);
        a.sqlText = st.text_;
    }
    traced_ = !st.recursive_ && s.tracing();
    if (!traced_)
        return;
    const uint64_t switches = a.traceSwitches.load();
    if (st.tracedSwitch_ != switches) {
        st.tracedSwitch_ = switches;
        if (!st.traceCursor_)
            st.traceCursor_ = s.nextTraceCursor();
        const uint64_t hash = sqlHash(st.text_);
        char head[256];
        std::snprintf(head, sizeof head, "PARSING IN CURSOR #%d len=%zu dep=%d uid=%lld oct=%d lid=%lld tim=%lld hv=%u ad='%s'",
                      st.traceCursor_, st.text_.size(), st.traceDepth_, static_cast<long long>(s.fnUid()), command,
                      static_cast<long long>(s.fnUid()), static_cast<long long>(traceTim()), unsigned(hash & 0xffffffffu),
                      sqlAddress(hash).substr(8).c_str());
        std::string block = "=====================\n" + std::string(head);
        if (s.version() >= 110000)
            block += " sqlid='" + sqlId(hash) + "'";
        block += "\n" + st.text_ + "\nEND OF STMT\n";
        block += "PARSE #" + std::to_string(st.traceCursor_) + ":" +
                 st.callFigures(st.callMark(), 0, 0, 0, st.hardParse_ ? 1 : 0);
        s.traceLine(block);
    }
    st.fetchMark_ = st.callMark();
}

StatementImpl::CallScope::~CallScope()
{
    SessionImpl &s = st_.s_;
    --s.callDepth();
    if (outer_ && s.activity().runs.load() == 0)
        s.activity().active = false;
}

void StatementImpl::CallScope::done(uint64_t rows)
{
    SessionImpl &s = st_.s_;
    const bool query = st_.type_ == StmtSelect;
    if (outer_) {
        const CallMark m = st_.callMark();
        ExecutionCost cost;
        cost.cpu = m.cpu - startCpu_;
        cost.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(m.at - startedAt_).count();
        // A query's gets and reads are counted with its rows, when its
        // stream closes (flushSqlFigures), not here as well.
        cost.gets = query ? 0 : m.cr + m.cu - startGets_;
        cost.reads = query ? 0 : m.p - startReads_;
        noteExecution(s.inst().get(), st_.text_, query ? 0 : int64_t(rows), cost);
    }
    if (!traced_)
        return;
    const CallMark &m = st_.fetchMark_;
    const auto now = std::chrono::steady_clock::now();
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m.at).count();
    s.traceLine("EXEC #" + std::to_string(st_.traceCursor_) + ":" +
                st_.callFigures(m, threadCpuMicros() - m.cpu, elapsed, query ? 0 : int64_t(rows), 0));
    if (query) {
        st_.tracedRun_ = true;
        st_.fetchMarked_ = false;
        st_.fetchCpu_ = st_.fetchElapsed_ = 0;
        st_.tracedRows_ = 0;
        st_.fetchLineDue_ = true;
    } else {
        st_.traceStatLines(int64_t(rows));
    }
}

void StatementImpl::CallScope::failed(int code)
{
    if (!traced_)
        return;
    SessionImpl &s = st_.s_;
    const CallMark &m = st_.fetchMark_;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m.at).count();
    s.traceLine("EXEC #" + std::to_string(st_.traceCursor_) + ":" +
                st_.callFigures(m, threadCpuMicros() - m.cpu, elapsed, 0, 0) + "\nERROR #" +
                std::to_string(st_.traceCursor_) + ":err=" + std::to_string(code) + " tim=" +
                std::to_string(traceTim()));
}

StatementImpl::AccessCollector::AccessCollector(StatementImpl &st) : st_(st)
{
    if (st_.cursorEntry_)
        st_.s_.setAccessSink(&named_);
}

StatementImpl::AccessCollector::~AccessCollector()
{
    if (!st_.cursorEntry_)
        return;
    st_.s_.setAccessSink(nullptr);
    bool grew = false;
    for (const ObjectRef &o : named_) {
        bool known = false;
        for (const ObjectRef &k : st_.accessed_)
            known = known || (k.owner == o.owner && k.name == o.name && k.type == o.type);
        if (!known) {
            st_.accessed_.push_back(o);
            grew = true;
        }
    }
    if (!grew)
        return;
    SessionActivity &a = st_.s_.activity();
    std::lock_guard<std::mutex> lock(a.mu);
    auto it = a.cursors.find(st_.cursorEntry_);
    if (it != a.cursors.end())
        it->second.objects = st_.accessed_;
}

StatementImpl::FetchTiming::FetchTiming(StatementImpl &st, bool timed) : st_(st), on(timed && st.tracedRun_)
{
    if (!on)
        return;
    st.fetchLineDue_ = true;
    if (!st.fetchMarked_) {
        st.fetchMark_ = st.callMark();
        st.fetchMarked_ = true;
    }
    at = std::chrono::steady_clock::now();
    cpu = threadCpuMicros();
}

StatementImpl::FetchTiming::~FetchTiming()
{
    if (!on)
        return;
    st_.fetchCpu_ += threadCpuMicros() - cpu;
    st_.fetchElapsed_ +=
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - at).count();
}

StatementImpl::SqlFetchWork::SqlFetchWork(StatementImpl &st, bool client) : st_(st), on(client)
{
    if (!on)
        return;
    at = std::chrono::steady_clock::now();
    cpu = threadCpuMicros();
}

StatementImpl::SqlFetchWork::~SqlFetchWork()
{
    if (!on)
        return;
    st_.sqlCost_.cpu += threadCpuMicros() - cpu;
    st_.sqlCost_.elapsed +=
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - at)
            .count();
}

void StatementImpl::beginFetchCall()
{
    // Held to the call's end: the rows it fetches are within it.
    fetchCallHeld_.reset();
    fetchCallHeld_.emplace(*sessionActivity_);
    call_ = FetchCall{};
    if (!open_)
        return; // the fetch fails out of sequence, without figures
    call_.client = !recursive_ && s_.callDepth() == 0;
    if (!call_.client && !tracedRun_)
        return;
    call_.open = true;
    if (tracedRun_) {
        fetchLineDue_ = true;
        if (!fetchMarked_) {
            fetchMark_ = callMark();
            fetchMarked_ = true;
            call_.at = fetchMark_.at;
            call_.cpu = fetchMark_.cpu;
            return;
        }
    }
    call_.at = std::chrono::steady_clock::now();
    call_.cpu = threadCpuMicros();
}

void StatementImpl::addFetchCallTime()
{
    if (!call_.open)
        return;
    const auto now = std::chrono::steady_clock::now();
    const int64_t cpu = threadCpuMicros() - call_.cpu;
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - call_.at).count();
    if (call_.client) {
        sqlCost_.cpu += cpu;
        sqlCost_.elapsed += elapsed;
    }
    if (tracedRun_) {
        fetchCpu_ += cpu;
        fetchElapsed_ += elapsed;
    }
    call_.at = now;
    call_.cpu += cpu;
}

void StatementImpl::endFetchCall()
{
    struct Release {
        std::optional<SessionCall> &held;
        ~Release() { held.reset(); }
    } release{fetchCallHeld_};
    SessionCall between(*sessionActivity_);
    if (!call_.open)
        return;
    addFetchCallTime();
    call_.open = false;
    // Oracle writes a FETCH line for every fetch call, and its shared SQL
    // area shows a long fetch's time and rows while the client still reads.
    if (tracedRun_ && fetchLineDue_)
        traceFetchLine();
    if (call_.client)
        flushSqlFigures();
}

void StatementImpl::flushSqlFigures()
{
    if (sqlRows_ == 0 && sqlCost_.cpu == 0 && sqlCost_.elapsed == 0 && sqlCost_.gets == 0 &&
        sqlCost_.reads == 0)
        return;
    if (!recursive_)
        noteExecution(s_.inst().get(), text_, sqlRows_, sqlCost_, false);
    sqlRows_ = 0;
    sqlCost_ = ExecutionCost();
}

void StatementImpl::traceCursorEnd()
{
    if (!tracedRun_)
        return;
    if (fetchLineDue_)
        traceFetchLine();
    tracedRun_ = false;
    traceStatLines(int64_t(fetched_));
}

void StatementImpl::traceFetchLine()
{
    if (!fetchMarked_)
        fetchMark_ = callMark();
    s_.traceLine("FETCH #" + std::to_string(traceCursor_) + ":" +
                 callFigures(fetchMark_, fetchCpu_, fetchElapsed_, int64_t(fetched_) - tracedRows_, 0));
    tracedRows_ = int64_t(fetched_);
    fetchMarked_ = false;
    fetchCpu_ = fetchElapsed_ = 0;
    fetchLineDue_ = false;
}

void StatementImpl::traceStatLines(int64_t rows)
{
    if (!translated_ || !tr_.plan)
        return;
    PlanRequest req;
    req.version = s_.version();
    req.plan = tr_.plan;
    const std::string verb = toks_.empty() ? std::string() : toks_[0].text;
    req.kind = verb == "INSERT"   ? PlanStatement::Insert
               : verb == "UPDATE" ? PlanStatement::Update
               : verb == "DELETE" ? PlanStatement::Delete
               : verb == "MERGE"  ? PlanStatement::Merge
                                  : PlanStatement::Select;
    if (size_t dot = tr_.target.find('.'); dot != std::string::npos) {
        req.targetOwner = tr_.target.substr(0, dot);
        req.targetName = tr_.target.substr(dot + 1);
    }
    std::vector<PlanRow> plan;
    try {
        plan = explainPlan(s_.db(), req);
    } catch (...) {
        return; // the rows of the statement stand without their plan
    }
    const int version = s_.version();
    std::string out;
    for (const PlanRow &r : plan) {
        if (r.id == 0)
            continue;
        int64_t obj = 0;
        if (!r.objectName.empty()) {
            auto ids = Db(s_.db()).rows("SELECT object_id FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2",
                                        {r.objectOwner, r.objectName});
            if (!ids.empty())
                obj = std::atoll(ids[0][0].c_str());
        }
        std::string op = r.operation;
        if (!r.options.empty())
            op += " " + r.options;
        if (!r.objectName.empty())
            op += " " + r.objectName;
        // Row counts of the inner steps are not measured: every step shows
        // the rows the statement gave.
        if (version >= 100000)
            op += " (cr=0 pr=0 pw=0 time=0 us)";
        else if (version >= 90200)
            op += " (cr=0 r=0 w=0 time=0 us)";
        char buf[512];
        std::snprintf(buf, sizeof buf, "STAT #%d id=%d cnt=%lld pid=%d pos=%d obj=%lld op='%s'\n", traceCursor_, r.id,
                      static_cast<long long>(rows), r.parentId < 0 ? 0 : r.parentId, r.position,
                      static_cast<long long>(obj), op.c_str());
        out += buf;
    }
    if (!out.empty()) {
        out.pop_back();
        s_.traceLine(out);
    }
}

} // namespace vnsim
