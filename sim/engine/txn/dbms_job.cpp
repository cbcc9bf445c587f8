// DBMS_JOB over SYS.JOB$, the table Oracle keeps its queue in. The package
// writes a job's row in the caller's transaction, as Oracle's does: a job
// submitted and rolled back never runs, and the queue's thread only sees it
// once committed. A job runs as the block Oracle wraps its WHAT in, in a
// session of its own (the queue) or in the caller's (RUN).
#include "engine/txn/packages.h"

#include "engine/instance/instance.h"
#include "engine/types/datetime.h"
#include "engine/types/text.h"
#include "engine/types/values.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

namespace vnsim {

namespace {

using CallArg = PlsqlHost::CallArg;

// After this many failures in a row the queue marks a job broken.
constexpr int brokenAfterFailures = 16;
// A broken job's next date.
const char *const neverDate = "TO_DATE('4000-01-01', 'YYYY-MM-DD')";

// Statements on the queue run with SYS's rights, whoever calls.
class QueueSql {
public:
    explicit QueueSql(SessionImpl &s) : s_(s) {}
    std::vector<std::vector<Value>> rows(const std::string &sql, std::vector<Value> binds = {})
    {
        SessionImpl::DefinerScope sys(s_, "SYS");
        auto st = s_.prepare(sql);
        std::vector<Value *> ptrs;
        for (Value &b : binds)
            ptrs.push_back(&b);
        st->execute(ptrs);
        std::vector<std::vector<Value>> out;
        std::vector<Value> row;
        while (st->fetch(row))
            out.push_back(row);
        return out;
    }
    uint64_t run(const std::string &sql, std::vector<Value> binds = {})
    {
        s_.inst()->jobs().noteQueueChange();
        SessionImpl::DefinerScope sys(s_, "SYS");
        auto st = s_.prepare(sql);
        std::vector<Value *> ptrs;
        for (Value &b : binds)
            ptrs.push_back(&b);
        return st->execute(ptrs);
    }

private:
    SessionImpl &s_;
};

// An interval that asks for no further run: NULL, empty or the text 'null'.
bool noInterval(const Value *v)
{
    if (!v || v->isNull())
        return true;
    std::string t = trimSpace(v->text);
    return t.empty() || upperAscii(t) == "NULL";
}

// The date the interval gives now; NULL when it asks for none.
Value evalInterval(SessionImpl &s, const std::string &interval)
{
    Value text = Value::fromText(interval);
    if (noInterval(&text))
        return Value::null();
    auto st = s.prepare("SELECT " + interval + " FROM dual");
    st->execute({});
    std::vector<Value> row;
    if (!st->fetch(row) || row.empty())
        return Value::null();
    return row[0];
}

// The block Oracle runs for a job: JOB, NEXT_DATE and BROKEN are there for
// the job's code to read and change.
std::string jobBlock(const std::string &what)
{
    return "DECLARE job BINARY_INTEGER := :job; next_date DATE := :mydate; broken BOOLEAN := FALSE; BEGIN " +
           what + "\n:mydate := next_date; IF broken THEN :b := 1; ELSE :b := 0; END IF; END;";
}

struct Job {
    Value number;
    std::string logUser, privUser, schemaUser, what, interval;
    Value nextDate;
    int failures = 0;
};

std::optional<Job> loadJob(QueueSql &q, const Value &number)
{
    auto r = q.rows("SELECT JOB, LOWNER, POWNER, COWNER, WHAT, INTERVAL#, NEXT_DATE, FAILURES FROM SYS.JOB$ "
                    "WHERE JOB = :1",
                    {number});
    if (r.empty())
        return std::nullopt;
    Job j;
    j.number = r[0][0];
    j.logUser = r[0][1].text;
    j.privUser = r[0][2].text;
    j.schemaUser = r[0][3].text;
    j.what = r[0][4].text;
    j.interval = r[0][5].text;
    j.nextDate = r[0][6];
    j.failures = r[0][7].isNull() ? 0 : std::atoi(r[0][7].text.c_str());
    return j;
}

// A failed job is tried again a minute later, then after two, four ...
// minutes, never later than its interval says (`next`); after the
// sixteenth failure in a row it is broken.
void recordFailure(QueueSql &q, const Job &j, const Value &next, const Value &seconds)
{
    // Counted from the row as the update finds it, not as the job was read
    // before it ran: the queue's run and a run by hand may both have failed
    // in the meantime, and each failure counts.
    const std::string failures = "(NVL(FAILURES, 0) + 1)";
    const std::string broken = failures + " >= " + std::to_string(brokenAfterFailures);
    const std::string minutes = "POWER(2, LEAST(NVL(FAILURES, 0), 20))";
    q.run("UPDATE SYS.JOB$ SET THIS_DATE = NULL, THIS_SID = NULL, FAILURES = " + failures +
              ", TOTAL = NVL(TOTAL, 0) + :1, BROKEN = CASE WHEN " + broken +
              " THEN 'Y' ELSE BROKEN END, NEXT_DATE = CASE WHEN " + broken + " THEN " + neverDate +
              " ELSE LEAST(NVL(:2, SYSDATE + " + minutes + " / 1440), SYSDATE + " + minutes +
              " / 1440) END WHERE JOB = :3",
          {seconds, next, j.number});
}

// Runs the job's code in `s` and writes what came of it into its row; the
// caller's session commits both. Returns the error the code failed with.
std::optional<OraError> executeJob(SessionImpl &s, const Job &j, bool byHand)
{
    QueueSql q(s);
    const auto started = std::chrono::steady_clock::now();
    Value startDate = q.rows("SELECT SYSDATE FROM dual")[0][0];
    std::optional<OraError> failure;
    Value next, brokenFlag;
    try {
        // The interval is evaluated just before the job runs; the date it
        // gives becomes the next date when the run succeeds.
        next = evalInterval(s, j.interval);
        Value job = j.number;
        Value mydate = next;
        Value b = Value::number("0");
        auto st = s.prepare(jobBlock(j.what));
        std::vector<Value *> binds;
        for (const std::string &n : st->placeholders())
            binds.push_back(n == "JOB" ? &job : n == "MYDATE" ? &mydate : &b);
        st->execute(binds);
        next = mydate;
        brokenFlag = b;
        s.commit();
    } catch (const OraError &e) {
        failure = e;
        s.rollback();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Value total = Value::number(std::to_string(std::max<int64_t>(0, int64_t(seconds + 0.5))));
    if (!failure) {
        if (next.isNull() && brokenFlag.text != "1") {
            q.run("DELETE FROM SYS.JOB$ WHERE JOB = :1", {j.number});
            return std::nullopt;
        }
        // The job's code may break it; RUN mends a broken job; a BROKEN call
        // that came while the queue ran it stands.
        Value codeBroke = Value::number(brokenFlag.text == "1" ? "1" : "0");
        Value hand = Value::number(byHand ? "1" : "0");
        const std::string brokenNow = "CASE WHEN :1 = 1 THEN 'Y' WHEN :2 = 1 THEN 'N' ELSE BROKEN END";
        q.run("UPDATE SYS.JOB$ SET LAST_DATE = :3, THIS_DATE = NULL, THIS_SID = NULL, TOTAL = NVL(TOTAL, 0) + :4, "
              "FAILURES = 0, BROKEN = " + brokenNow + ", NEXT_DATE = CASE WHEN " + brokenNow + " = 'Y' THEN " +
                  neverDate + " ELSE :5 END WHERE JOB = :6",
              {startDate, total, codeBroke, hand, codeBroke, hand, next, j.number});
        return std::nullopt;
    }
    recordFailure(q, j, next, total);
    return failure;
}

class DbmsJob {
public:
    DbmsJob(SessionImpl &s, const std::string &sub, std::vector<CallArg> &args)
        : s_(s), q_(s), sub_(sub), args_(args)
    {
    }

    void run()
    {
        static const std::map<std::string, std::pair<std::vector<const char *>, size_t>> params = {
            {"SUBMIT", {{"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "NO_PARSE", "INSTANCE", "FORCE"}, 2}},
            {"ISUBMIT", {{"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "NO_PARSE"}, 3}},
            {"CHANGE", {{"JOB", "WHAT", "NEXT_DATE", "INTERVAL", "INSTANCE", "FORCE"}, 4}},
            {"WHAT", {{"JOB", "WHAT"}, 2}},
            {"NEXT_DATE", {{"JOB", "NEXT_DATE"}, 2}},
            {"INTERVAL", {{"JOB", "INTERVAL"}, 2}},
            {"BROKEN", {{"JOB", "BROKEN", "NEXT_DATE"}, 2}},
            {"RUN", {{"JOB", "FORCE"}, 1}},
            {"REMOVE", {{"JOB"}, 1}},
            {"INSTANCE", {{"JOB", "INSTANCE", "FORCE"}, 2}}};
        auto it = params.find(sub_);
        if (it == params.end())
            throw OraError(6550, "PLS-00302: component '" + sub_ + "' must be declared");
        bind(it->second.first, it->second.second);
        if (sub_ == "SUBMIT" || sub_ == "ISUBMIT")
            submit();
        else if (sub_ == "RUN")
            runNow();
        else
            change();
    }

private:
    void bind(const std::vector<const char *> &names, size_t required)
    {
        byName_ = packageArguments(sub_, args_, names, required);
    }
    const Value *slot(const std::string &n) const
    {
        auto f = byName_.find(n);
        return f == byName_.end() ? nullptr : &f->second->value;
    }
    bool given(const std::string &n) const
    {
        const Value *v = slot(n);
        return v && !v->isNull();
    }
    bool flag(const std::string &n) const { return given(n) && slot(n)->text != "0"; }

    // The job's row, which must be one the caller submitted.
    Job ownJob()
    {
        const Value *n = slot("JOB");
        std::optional<Job> j;
        if (n && !n->isNull())
            j = loadJob(q_, *n);
        if (!j || j->logUser != s_.user())
            throw oraError(23421, {n && !n->isNull() ? trimSpace(n->text) : ""});
        return *j;
    }

    // What a job runs must be a statement, or a sequence of them, ending in
    // ';'; without NO_PARSE it is compiled now.
    void checkWhat(const Value *what, bool parse)
    {
        if (!what || what->isNull() || trimSpace(what->text).empty())
            throw OraError(6550, "PLS-00103: Encountered the symbol \"END\"");
        if (!parse)
            return;
        auto st = s_.prepare(jobBlock(what->text));
        (void)st;
    }

    // The interval must give a time after now, or nothing.
    void checkInterval(const Value *interval)
    {
        if (noInterval(interval))
            return;
        auto r = q_.rows("SELECT CASE WHEN (" + interval->text + ") > SYSDATE THEN 1 ELSE 0 END FROM dual");
        if (r.empty() || r[0][0].text != "1")
            throw oraError(23420);
    }

    std::string intervalText(const Value *interval) const
    {
        return noInterval(interval) ? "null" : interval->text;
    }

    void submit()
    {
        const Value *what = slot("WHAT");
        checkWhat(what, !flag("NO_PARSE"));
        const Value *interval = slot("INTERVAL");
        checkInterval(interval);
        Value number;
        if (sub_ == "ISUBMIT") {
            number = *slot("JOB");
            if (number.isNull())
                wrongArguments(sub_);
            if (!q_.rows("SELECT 1 FROM SYS.JOB$ WHERE JOB = :1", {number}).empty())
                throw oraError(1, {"SYS.I_JOB_JOB"});
        } else {
            // Numbers come from SYS.JOBSEQ; one taken by ISUBMIT is passed over.
            do
                number = q_.rows("SELECT SYS.JOBSEQ.NEXTVAL FROM dual")[0][0];
            while (!q_.rows("SELECT 1 FROM SYS.JOB$ WHERE JOB = :1", {number}).empty());
        }
        // A next date left out (or NULL) is now.
        Value next = given("NEXT_DATE") ? *slot("NEXT_DATE") : Value::null();
        Value user = Value::fromText(s_.user());
        q_.run("INSERT INTO SYS.JOB$ (JOB, LOWNER, POWNER, COWNER, NEXT_DATE, TOTAL, INTERVAL#, FAILURES, BROKEN, "
               "WHAT, NLSENV) VALUES (:1, :2, :3, :4, NVL(:5, SYSDATE), 0, :6, 0, 'N', :7, :8)",
               {number, user, user, Value::fromText(s_.schema()), next, Value::fromText(intervalText(interval)),
                *what, Value::fromText("NLS_DATE_FORMAT='" + s_.nlsDateFormat() + "'")});
        CallArg &job = *byName_.at("JOB");
        if (sub_ == "SUBMIT" && job.target)
            *job.target = number;
    }

    void change()
    {
        Job j = ownJob();
        if (sub_ == "INSTANCE")
            return; // one instance: every job runs on it
        if (sub_ == "REMOVE") {
            // A running job goes from the queue too; its run is not
            // interrupted and finishes.
            q_.run("DELETE FROM SYS.JOB$ WHERE JOB = :1", {j.number});
            return;
        }
        if (sub_ == "BROKEN") {
            if (flag("BROKEN")) {
                q_.run(std::string("UPDATE SYS.JOB$ SET BROKEN = 'Y', NEXT_DATE = ") + neverDate + " WHERE JOB = :1",
                       {j.number});
                return;
            }
            Value next = given("NEXT_DATE") ? *slot("NEXT_DATE") : Value::null();
            q_.run("UPDATE SYS.JOB$ SET BROKEN = 'N', NEXT_DATE = NVL(:1, SYSDATE) WHERE JOB = :2", {next, j.number});
            return;
        }
        // CHANGE leaves what is NULL as it is; the single setters need a value.
        const bool changeAll = sub_ == "CHANGE";
        if (changeAll ? given("WHAT") : sub_ == "WHAT") {
            checkWhat(slot("WHAT"), true);
            q_.run("UPDATE SYS.JOB$ SET WHAT = :1 WHERE JOB = :2", {*slot("WHAT"), j.number});
        }
        if (changeAll ? given("NEXT_DATE") : sub_ == "NEXT_DATE") {
            Value next = *slot("NEXT_DATE");
            q_.run("UPDATE SYS.JOB$ SET NEXT_DATE = NVL(:1, SYSDATE) WHERE JOB = :2", {next, j.number});
        }
        if (changeAll ? given("INTERVAL") : sub_ == "INTERVAL") {
            const Value *interval = slot("INTERVAL");
            checkInterval(interval);
            q_.run("UPDATE SYS.JOB$ SET INTERVAL# = :1 WHERE JOB = :2",
                   {Value::fromText(intervalText(interval)), j.number});
        }
    }

    // RUN: the job at once in this session, broken or not; what it did and
    // its new dates are committed, and a failure is ORA-12011.
    void runNow()
    {
        Job j = ownJob();
        s_.commit();
        // A job runs with what was granted to its user himself, by hand as
        // from the queue: his roles are off in it.
        SessionImpl::DefinerScope schema(s_, j.privUser);
        std::optional<OraError> failure = executeJob(s_, j, true);
        s_.commit();
        if (failure) {
            OraError e = oraError(12011, {"1"});
            e.message += "\n" + failure->message;
            throw e;
        }
    }

    SessionImpl &s_;
    QueueSql q_;
    std::string sub_;
    std::vector<CallArg> &args_;
    std::map<std::string, CallArg *> byName_;
};

} // namespace

void callDbmsJob(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args)
{
    DbmsJob(s, sub, args).run();
}

void ensureJobQueueObjects(InstanceImpl &inst)
{
    bool present = false;
    {
        sqlite3 *db = inst.openConnection();
        try {
            present = !Db(db).rows("SELECT 1 FROM \"vn$objects\" WHERE owner = 'SYS' AND name = 'JOB$' AND "
                                   "type = 'TABLE'")
                           .empty();
        } catch (...) {
            inst.closeConnection(db);
            throw;
        }
        inst.closeConnection(db);
    }
    if (present)
        return;
    inst.exec("SYS", "CREATE TABLE JOB$ (JOB NUMBER NOT NULL, LOWNER VARCHAR2(30) NOT NULL, "
                     "POWNER VARCHAR2(30) NOT NULL, COWNER VARCHAR2(30) NOT NULL, LAST_DATE DATE, "
                     "THIS_DATE DATE, NEXT_DATE DATE NOT NULL, TOTAL NUMBER, INTERVAL# VARCHAR2(200) NOT NULL, "
                     "FAILURES NUMBER, BROKEN VARCHAR2(1), WHAT VARCHAR2(4000), NLSENV VARCHAR2(4000), "
                     "THIS_SID NUMBER, CONSTRAINT I_JOB_JOB UNIQUE (JOB))");
    inst.exec("SYS", "CREATE SEQUENCE JOBSEQ START WITH 1 NOCACHE");
}

namespace {

int64_t jobNumber(const Value &v)
{
    return std::strtoll(trimSpace(v.text).c_str(), nullptr, 10);
}

// Whether the queue has work: a job due, or one marked running whose lock
// no process holds (its process died). A look at the table first: a
// session is opened only for work.
bool queueHasWork(InstanceImpl &inst)
{
    // A table read after another connection changed the schema reads the
    // whole schema first, which costs what the schema holds. While nothing
    // says the queue has work (no change of it here, no job due or running
    // when it was last read), a changed schema waits for a look at the
    // table up to kQueueRereadAfter, so that a run of DDL pays one reading
    // of the schema there, not one a turn.
    constexpr auto kQueueRereadAfter = std::chrono::seconds(30);
    JobQueue::Seen &seen = inst.jobs().seen();
    const auto now = std::chrono::steady_clock::now();
    const std::string today = encodeDate(currentDate());
    sqlite3 *db = inst.openConnection();
    bool work = false;
    try {
        const int64_t version = std::atoll(Db(db).rows("PRAGMA schema_version")[0][0].c_str());
        if (version != seen.schemaVersion && now - seen.at < kQueueRereadAfter &&
            inst.jobs().changedAt() < seen.at - std::chrono::seconds(5) && !seen.running &&
            (seen.earliestDue.empty() || today < seen.earliestDue)) {
            inst.closeConnection(db);
            return false;
        }
        // A look counts from when it begins, also one that fails: a look
        // that cannot finish while DDL goes on is not taken again each turn.
        seen.schemaVersion = version;
        seen.at = now;
        // One snapshot for the schema and the table: outside a transaction
        // each DDL of another connection while the schema is read would
        // have SQLite read it all again, up to its retry limit.
        Db(db).exec("BEGIN");
        const std::string table = quoteIdent(storeName("SYS", "JOB$"));
        work = !Db(db).rows("SELECT 1 FROM " + table +
                                " WHERE BROKEN = 'N' AND THIS_DATE IS NULL AND CAST(NEXT_DATE AS TEXT) <= ?1 LIMIT 1",
                            {today})
                    .empty();
        std::set<int64_t> running;
        bool asked = false, marked = false;
        Db(db).query("SELECT JOB FROM " + table + " WHERE THIS_DATE IS NOT NULL", {}, [&](sqlite3_stmt *st) {
            marked = true;
            if (work)
                return;
            if (!asked) {
                running = inst.jobs().lockedJobs();
                asked = true;
            }
            if (!running.count(columnV(st, 0).num.toInt64()))
                work = true;
        });
        auto due = Db(db).rows("SELECT coalesce(min(CAST(NEXT_DATE AS TEXT)), '') FROM " + table +
                               " WHERE BROKEN = 'N' AND THIS_DATE IS NULL");
        Db(db).exec("COMMIT");
        seen.earliestDue = due.empty() ? std::string() : due[0][0];
        seen.running = marked;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        inst.closeConnection(db);
        throw;
    }
    inst.closeConnection(db);
    return work;
}

// A job left marked running by a process that died: that run failed, and
// the job is tried again as after any failure.
void freeAbandonedJob(const std::shared_ptr<InstanceImpl> &inst, SessionImpl &sys, const Value &number)
{
    QueueSql q(sys);
    auto lock = inst->jobs().lockJob(jobNumber(number));
    if (!lock)
        return; // it runs
    auto held = q.rows("SELECT ROUND((SYSDATE - THIS_DATE) * 86400) FROM SYS.JOB$ WHERE JOB = :1 AND "
                       "THIS_DATE IS NOT NULL",
                       {number});
    auto j = loadJob(q, number);
    if (held.empty() || !j)
        return;
    // The date its interval gives, as the run would have asked just before
    // it began.
    Value next;
    try {
        auto owner = internalSession(inst, j->privUser);
        auto &o = static_cast<SessionImpl &>(*owner);
        o.setSchema(j->schemaUser);
        next = evalInterval(o, j->interval);
    } catch (const OraError &) {
    }
    recordFailure(q, *j, next, held[0][0]);
    sys.commit();
}

} // namespace

void runDueJobs(const std::shared_ptr<InstanceImpl> &inst, const std::function<bool()> &stopping)
{
    if (!queueHasWork(*inst))
        return;
    auto coordinator = internalSession(inst, "SYS");
    auto &sys = static_cast<SessionImpl &>(*coordinator);
    QueueSql q(sys);
    for (auto &n : q.rows("SELECT JOB FROM SYS.JOB$ WHERE THIS_DATE IS NOT NULL"))
        freeAbandonedJob(inst, sys, n[0]);
    auto numbers = q.rows("SELECT JOB FROM SYS.JOB$ WHERE BROKEN = 'N' AND THIS_DATE IS NULL AND "
                          "NEXT_DATE <= SYSDATE ORDER BY NEXT_DATE, JOB");
    for (auto &n : numbers) {
        if (stopping())
            return;
        // The job's lock first: a job another process's queue runs is
        // left to it, and the lock is held until the run's end is written.
        auto lock = inst->jobs().lockJob(jobNumber(n[0]));
        if (!lock)
            continue;
        auto j = loadJob(q, n[0]);
        if (!j)
            continue;
        auto session = internalSession(inst, j->privUser);
        auto &s = static_cast<SessionImpl &>(*session);
        s.setSchema(j->schemaUser);
        // Registered before anything runs, so that a stop from now on
        // interrupts the job's session.
        inst->jobs().setRunningSession(&s);
        struct Unregister {
            JobQueue &q;
            ~Unregister() { q.setRunningSession(nullptr); }
        } unregister{inst->jobs()};
        if (stopping())
            return;
        // Active before anyone can see it running, until its end is written.
        struct RunActive {
            SessionActivity &a;
            explicit RunActive(SessionActivity &act) : a(act)
            {
                ++a.runs;
                a.active = true;
            }
            ~RunActive()
            {
                if (--a.runs == 0)
                    a.active = false;
            }
        } runActive{s.activity()};
        Value sid = Value::number(std::to_string(s.sid()));
        // Taking the job marks it running (DBA_JOBS_RUNNING) for everyone,
        // if it is still due: another process may have run it since the
        // list was read.
        if (q.run("UPDATE SYS.JOB$ SET THIS_DATE = SYSDATE, THIS_SID = :1 WHERE JOB = :2 AND THIS_DATE IS NULL AND "
                  "BROKEN = 'N' AND NEXT_DATE <= SYSDATE",
                  {sid, j->number}) == 0) {
            sys.rollback();
            continue;
        }
        sys.commit();
        inst->jobs().noteTaken(jobNumber(n[0]));
        // A REMOVE since the mark leaves the run to go on as it was loaded:
        // the job was shown running, so its run must happen.
        if (auto marked = loadJob(q, n[0]))
            j = std::move(marked);
        std::optional<OraError> failure;
        try {
            SessionImpl::DefinerScope rights(s, j->privUser);
            s.setSchema(j->schemaUser);
            failure = executeJob(s, *j, false);
            s.commit();
        } catch (const OraError &e) {
            failure = e;
            s.rollback();
        }
        // Interrupted by the queue's stop: the job is due again, not failed.
        if (failure && failure->code == 1013)
            q.run("UPDATE SYS.JOB$ SET FAILURES = :1, NEXT_DATE = :2 WHERE JOB = :3",
                  {Value::number(std::to_string(j->failures)), j->nextDate, j->number});
        q.run("UPDATE SYS.JOB$ SET THIS_DATE = NULL, THIS_SID = NULL WHERE JOB = :1 AND THIS_SID = :2",
              {j->number, sid});
        sys.commit();
        session->end();
    }
}

} // namespace vnsim
