// DBMS_DEBUG: one session (the target) runs PL/SQL under the control of
// another (the debugger). INITIALIZE gives the target a debug id, DEBUG_ON
// arms its next call; the debugger attaches to that id and drives the run
// with SYNCHRONIZE and CONTINUE, breakpoints, GET_VALUE and SET_VALUE.
//
// The two sessions meet in a channel per debug id. The target stops inside
// its execute, on its own thread, holding nothing but the channel's wait:
// the debugger's requests (continue, read or change a variable) are handed
// to it there and carried out in its own interpreter, so the target's
// frames are only ever touched by the thread that owns them.
#include "engine/txn/packages.h"

#include "engine/types/number.h"

#include <condition_variable>
#include <cstdlib>
#include <random>

namespace vnsim {

namespace {

// The package's codes.
enum : int {
    kSuccess = 0,
    kErrorBogusFrame = 1,
    kErrorNoDebugInfo = 2,
    kErrorNoSuchObject = 3,
    kErrorUnknownType = 4,
    kErrorIllegalValue = 5,
    kErrorValueMalformed = 7,
    kErrorOther = 8,
    kErrorNameIncomplete = 11,
    kErrorIllegalLine = 12,
    kErrorNoSuchBreakpoint = 13,
    kErrorBadHandle = 16,
    kErrorUnimplemented = 17,
    kErrorNullValue = 32,
    kErrorTimeout = 31,
};
enum : int {
    kReasonStarting = 2,
    kReasonBreakpoint = 3,
    kReasonEnter = 6,
    kReasonReturn = 7,
    kReasonLine = 9,
    kReasonTimeout = 17,
    kReasonAbort = 21,
    kReasonExit = 25,
};
enum : int {
    kBreakCall = 4,
    kBreakAnyCall = 12,
    kBreakReturn = 16,
    kBreakNextLine = 32,
    kBreakAnyReturn = 512,
    kAbortExecution = 8192,
};

// The package's constants, as blocks read them.
const std::map<std::string, Value> &constants()
{
    static const std::map<std::string, Value> c = [] {
        std::map<std::string, Value> m;
        auto n = [&](const char *name, int v) { m[name] = Value::number(std::to_string(v)); };
        n("SUCCESS", kSuccess), n("ERROR_BOGUS_FRAME", kErrorBogusFrame), n("ERROR_NO_DEBUG_INFO", kErrorNoDebugInfo);
        n("ERROR_NO_SUCH_OBJECT", kErrorNoSuchObject), n("ERROR_UNKNOWN_TYPE", kErrorUnknownType);
        n("ERROR_ILLEGAL_VALUE", kErrorIllegalValue), n("ERROR_ILLEGAL_NULL", 6);
        n("ERROR_VALUE_MALFORMED", kErrorValueMalformed), n("ERROR_OTHER", kErrorOther);
        n("ERROR_NAME_INCOMPLETE", kErrorNameIncomplete), n("ERROR_ILLEGAL_LINE", kErrorIllegalLine);
        n("ERROR_NO_SUCH_BREAKPT", kErrorNoSuchBreakpoint), n("ERROR_BAD_HANDLE", kErrorBadHandle);
        n("ERROR_UNIMPLEMENTED", kErrorUnimplemented), n("ERROR_TIMEOUT", kErrorTimeout);
        n("ERROR_NULLVALUE", kErrorNullValue);
        n("REASON_NONE", 0), n("REASON_INTERPRETER_STARTING", kReasonStarting);
        n("REASON_BREAKPOINT", kReasonBreakpoint), n("REASON_ENTER", kReasonEnter);
        n("REASON_RETURN", kReasonReturn), n("REASON_FINISH", 8), n("REASON_LINE", kReasonLine);
        n("REASON_TIMEOUT", kReasonTimeout), n("REASON_ABORT", kReasonAbort), n("REASON_EXIT", 15);
        n("REASON_KNL_EXIT", kReasonExit);
        n("BREAK_EXCEPTION", 2), n("BREAK_CALL", kBreakCall), n("BREAK_ANY_CALL", kBreakAnyCall);
        n("BREAK_RETURN", kBreakReturn), n("BREAK_NEXT_LINE", kBreakNextLine);
        n("BREAK_ANY_RETURN", kBreakAnyReturn), n("BREAK_HANDLER", 2048);
        n("ABORT_EXECUTION", kAbortExecution);
        n("INFO_GETSTACKDEPTH", 2), n("INFO_GETBREAKPOINT", 4), n("INFO_GETLINEINFO", 8);
        n("INFO_GETOERINFO", 32);
        n("NAMESPACE_CURSOR", 0), n("NAMESPACE_PKGSPEC_OR_TOPLEVEL", 1), n("NAMESPACE_PKG_BODY", 2);
        n("NAMESPACE_TRIGGER", 3), n("NAMESPACE_NONE", 255);
        return m;
    }();
    return c;
}

// Milliseconds of one timeout second: tests shorten the waits with
// VARNOLT_SIM_DEBUG_SECOND_MS.
std::chrono::milliseconds timeoutOf(const Value &seconds)
{
    int64_t s = seconds.isNull() ? 3600 : Decimal::parse(seconds.text).toInt64();
    int64_t unit = 1000;
    if (const char *e = std::getenv("VARNOLT_SIM_DEBUG_SECOND_MS"); e && *e)
        unit = std::max<int64_t>(1, std::atoll(e));
    return std::chrono::milliseconds(std::max<int64_t>(0, s) * unit);
}

PlsqlTypePtr scalarType(const char *name)
{
    auto t = std::make_shared<PlsqlType>();
    t->scalar = name;
    return t;
}

// A record type the package declares, empty of fields.
std::shared_ptr<PlsqlType> packageRecord(const char *subname)
{
    auto r = std::make_shared<PlsqlType>();
    r->kind = PlsqlType::Record;
    r->owner = "SYS", r->name = "DBMS_DEBUG", r->subname = subname;
    return r;
}

PlsqlTypePtr programInfoType()
{
    static const PlsqlTypePtr t = [] {
        auto r = packageRecord("PROGRAM_INFO");
        for (const char *f : {"NAMESPACE", "NAME", "OWNER", "DBLINK", "LINE#", "LIBUNITTYPE", "ENTRYPOINTNAME"})
            r->fields.emplace_back(f, scalarType(std::string(f) == "NAMESPACE" || std::string(f) == "LINE#" ||
                                                         std::string(f) == "LIBUNITTYPE"
                                                     ? "BINARY_INTEGER"
                                                     : "VARCHAR2"));
        return r;
    }();
    return t;
}

PlsqlTypePtr runtimeInfoType()
{
    static const PlsqlTypePtr t = [] {
        auto r = packageRecord("RUNTIME_INFO");
        for (const char *f : {"LINE#", "TERMINATED", "BREAKPOINT", "STACKDEPTH", "INTERPRETERDEPTH", "REASON"})
            r->fields.emplace_back(f, scalarType("BINARY_INTEGER"));
        r->fields.emplace_back("PROGRAM", programInfoType());
        r->fields.emplace_back("OER", scalarType("BINARY_INTEGER"));
        return r;
    }();
    return t;
}

Value *fieldOf(Value &record, const std::string &name)
{
    if (record.kind != ValueKind::Table || !record.fields)
        return nullptr;
    const auto &names = *record.fields;
    auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end())
        return nullptr;
    return &record.tableForWrite()[int64_t(at - names.begin()) + 1];
}

Value numberValue(int64_t n)
{
    return Value::number(std::to_string(n));
}

int intOf(const Value &v, int otherwise = 0)
{
    return v.isNull() ? otherwise : int(Decimal::parse(v.text).toInt64());
}

struct Breakpoint {
    DebugProgram program;
    int line = 0;
};

// What the last event said, as RUNTIME_INFO gives it.
struct RunInfo {
    int line = 0, depth = 0, reason = 0, breakpoint = 0;
    bool terminated = false;
    DebugProgram program;
};

// A request of the debugger, carried out by the stopped target.
struct Request {
    enum Kind { None, Continue, GetValue, SetValue } kind = None;
    int flags = 0;
    std::string name, statement;
    int frame = 0;
    bool byProgram = false;
    DebugProgram handle;
};

// The meeting place of one debug id.
struct Channel {
    std::mutex m;
    std::condition_variable cv;
    std::string id;
    bool stopped = false;  // the target waits at an event
    bool finished = false; // no run under way: the last one ended
    uint64_t events = 0;   // every stop and every end of a run counts one
    RunInfo info;
    std::vector<std::pair<DebugProgram, int>> stack; // bottom first, with lines
    Request request;
    uint64_t requests = 0, done = 0;
    int result = 0;
    std::string value;
    std::map<int, Breakpoint> breakpoints;
    bool attached = false; // a debugger is attached: the target stops for it
};

// Channels by instance and debug id; a channel lives as long as a session
// holds it.
std::mutex channelsMutex;
std::map<std::pair<const InstanceImpl *, std::string>, std::weak_ptr<Channel>> channels;

std::shared_ptr<Channel> channelFor(const InstanceImpl *inst, const std::string &id)
{
    std::lock_guard lock(channelsMutex);
    for (auto it = channels.begin(); it != channels.end();)
        it = it->second.expired() ? channels.erase(it) : std::next(it);
    auto &slot = channels[{inst, id}];
    auto c = slot.lock();
    if (!c) {
        c = std::make_shared<Channel>();
        c->id = id;
        c->finished = true;
        slot = c;
    }
    return c;
}

std::string newDebugId()
{
    static std::mutex m;
    static std::mt19937_64 gen{std::random_device{}()};
    std::lock_guard lock(m);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04X%04X0001", unsigned(gen() & 0xFFFF), unsigned(gen() & 0xFFFF));
    return buf;
}

bool sameProgram(const DebugProgram &a, const DebugProgram &b)
{
    return a.name == b.name && (a.owner.empty() || b.owner.empty() || a.owner == b.owner) &&
           (a.ns == b.ns || (a.ns <= 2 && b.ns <= 2 && a.ns >= 1 && b.ns >= 1));
}

// Lines of a unit's source where a statement starts: after BEGIN, THEN,
// ELSE, LOOP or a ';' inside a body.
std::set<int> executableLines(const std::string &text)
{
    std::set<int> lines;
    std::vector<Token> t;
    try {
        t = lex(text);
    } catch (const OraError &) {
        return lines;
    }
    auto lineAt = [&](unsigned pos) {
        return 1 + int(std::count(text.begin(), text.begin() + std::min<size_t>(pos, text.size()), '\n'));
    };
    int body = 0;
    bool start = false;
    for (size_t i = 0; i < t.size() && t[i].kind != Token::End; ++i) {
        const Token &k = t[i];
        const bool kw = k.kind == Token::Ident;
        if (kw && k.text == "END") {
            const Token &n = t[std::min(i + 1, t.size() - 1)];
            const bool closesBlock = !(n.kind == Token::Ident && (n.text == "IF" || n.text == "LOOP" || n.text == "CASE"));
            if (closesBlock && body > 0)
                --body;
            if (!closesBlock)
                ++i; // END IF, END LOOP, END CASE
            start = false;
            continue;
        }
        if (start && body > 0 && !(kw && (k.text == "EXCEPTION" || k.text == "WHEN" || k.text == "ELSIF" ||
                                          k.text == "ELSE")))
            lines.insert(lineAt(k.pos));
        start = false;
        if (kw && k.text == "BEGIN") {
            ++body;
            start = true;
        } else if (kw && (k.text == "THEN" || k.text == "ELSE" || k.text == "LOOP")) {
            start = true;
        } else if (k.kind == Token::Op && k.text == ";") {
            start = true;
        }
    }
    return lines;
}

} // namespace

// One session's part in debugging: as a target (its debug id, DEBUG_ON,
// the frames of the run) and as a debugger (the channel it attached to).
class DebugSession : public DebugHook {
public:
    explicit DebugSession(SessionImpl &s) : s_(s) {}
    ~DebugSession() override
    {
        detach();
        finishRun(kReasonExit);
    }

    Value defaultTimeout = numberValue(3600);

    bool armed() const { return armed_ || !frames_.empty(); }

    // ---- as the target
    std::string initialize(const std::string &wanted)
    {
        finishRun(kReasonExit);
        id_ = wanted.empty() ? newDebugId() : wanted;
        target_ = channelFor(s_.inst().get(), id_);
        return id_;
    }
    void debugOn()
    {
        if (!target_)
            throw OraError(20000, "ORA-20000: DBMS_DEBUG: the session was not initialised for debugging");
        armed_ = true;
    }
    void debugOff()
    {
        armed_ = false;
        finishRun(kReasonExit);
    }

    void enter(DebugUnit &unit) override
    {
        if (frames_.empty()) {
            // A new run: the target stops before its first statement.
            running_ = armed_ && target_;
            starting_ = running_;
            if (running_) {
                std::lock_guard lock(target_->m);
                target_->finished = false;
            }
        }
        frames_.push_back({&unit, 0});
    }
    void leave(DebugUnit &unit) noexcept override
    {
        if (!frames_.empty() && frames_.back().unit == &unit)
            frames_.pop_back();
        if (frames_.empty())
            finishRun(kReasonExit);
    }
    void line(DebugUnit &unit, unsigned at) override
    {
        if (!running_ || frames_.empty() || frames_.back().unit != &unit)
            return;
        frames_.back().line = int(at);
        const int depth = int(frames_.size());
        std::unique_lock lock(target_->m);
        int reason = 0, breakpoint = 0;
        for (const auto &[n, b] : target_->breakpoints)
            if (b.line == int(at) && sameProgram(b.program, unit.program()))
                breakpoint = n;
        if (!starting_ && !target_->attached)
            return; // its debugger left: the run goes on by itself
        if (starting_)
            reason = kReasonStarting;
        else if (breakpoint)
            reason = kReasonBreakpoint;
        else if ((flags_ & kBreakAnyCall) && depth > stepDepth_)
            reason = kReasonEnter;
        else if ((flags_ & (kBreakAnyCall | kBreakNextLine)) && depth <= stepDepth_)
            reason = kReasonLine;
        else if ((flags_ & (kBreakReturn | kBreakAnyReturn)) && depth < stepDepth_)
            reason = kReasonReturn;
        starting_ = false;
        if (reason)
            stop(lock, reason, breakpoint);
    }

    // ---- as the debugger
    void attach(const std::string &id)
    {
        detach();
        attached_ = channelFor(s_.inst().get(), id);
        std::lock_guard lock(attached_->m);
        attached_->attached = true;
        seen_ = attached_->finished ? attached_->events : 0;
    }
    void detach()
    {
        if (!attached_)
            return;
        {
            // A target left stopped runs on by itself.
            std::lock_guard lock(attached_->m);
            attached_->attached = false;
            attached_->breakpoints.clear();
            if (attached_->stopped) {
                attached_->request = {Request::Continue, 0, {}, {}, 0, false, {}};
                ++attached_->requests;
                attached_->cv.notify_all();
            }
        }
        attached_.reset();
    }
    Channel &channel()
    {
        if (!attached_)
            throw OraError(20000, "ORA-20000: DBMS_DEBUG: no debug session is attached");
        return *attached_;
    }

    // Waits for an event not yet seen; false on timeout.
    bool awaitEvent(std::unique_lock<std::mutex> &lock, Channel &c)
    {
        const auto limit = timeoutOf(defaultTimeout);
        bool got = c.cv.wait_for(lock, limit, [&] { return c.events > seen_ && (c.stopped || c.finished); });
        if (got)
            seen_ = c.events;
        return got;
    }
    int synchronize(RunInfo &out)
    {
        Channel &c = channel();
        std::unique_lock lock(c.m);
        if (!awaitEvent(lock, c))
            return kErrorTimeout;
        out = c.info;
        return kSuccess;
    }
    int cont(RunInfo &out, int flags)
    {
        Channel &c = channel();
        std::unique_lock lock(c.m);
        if (!c.stopped && !c.finished && !awaitEvent(lock, c))
            return kErrorTimeout;
        if (c.finished) {
            seen_ = c.events;
            out = c.info;
            return kSuccess;
        }
        c.request = {Request::Continue, flags, {}, {}, 0, false, {}};
        ++c.requests;
        c.stopped = false;
        c.cv.notify_all();
        if (!awaitEvent(lock, c))
            return kErrorTimeout;
        out = c.info;
        return kSuccess;
    }
    // Hands a request to the stopped target and waits for its answer.
    int ask(Request r, std::string *value)
    {
        Channel &c = channel();
        std::unique_lock lock(c.m);
        if (!c.stopped)
            return kErrorBogusFrame;
        c.request = std::move(r);
        const uint64_t mine = ++c.requests;
        c.cv.notify_all();
        if (!c.cv.wait_for(lock, timeoutOf(defaultTimeout), [&] { return c.done >= mine || !c.stopped; }))
            return kErrorTimeout;
        if (c.done < mine)
            return kErrorBogusFrame;
        if (value)
            *value = c.value;
        return c.result;
    }
    int setBreakpoint(DebugProgram program, int line, int &number)
    {
        Channel &c = channel();
        std::lock_guard lock(c.m);
        if (program.name.empty()) {
            if (!c.stopped || c.info.program.name.empty())
                return kErrorBadHandle;
            program = c.info.program;
        } else {
            if (program.owner.empty())
                program.owner = s_.schema();
        }
        const char *type = program.ns == 2 ? "PACKAGE BODY" : program.ns == 3 ? "TRIGGER" : nullptr;
        std::string text;
        Db d(s_.db());
        for (auto &r : d.rows(std::string("SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND ") +
                                  (type ? "type = ?3" : "type IN ('PROCEDURE', 'FUNCTION', ?3)") + " ORDER BY line",
                              {program.owner, program.name, type ? type : "PACKAGE"}))
            text += r[0];
        if (text.empty())
            return kErrorBadHandle;
        if (!executableLines(text).count(line))
            return kErrorIllegalLine;
        number = 1;
        while (c.breakpoints.count(number))
            ++number;
        c.breakpoints[number] = {program, line};
        return kSuccess;
    }
    int deleteBreakpoint(int number)
    {
        Channel &c = channel();
        std::lock_guard lock(c.m);
        return c.breakpoints.erase(number) ? kSuccess : kErrorNoSuchBreakpoint;
    }
    std::string backtrace()
    {
        Channel &c = channel();
        std::lock_guard lock(c.m);
        std::string out;
        for (size_t i = 0; i < c.stack.size(); ++i) {
            const auto &[p, l] = c.stack[i];
            out += (i ? "\n" : "") + std::to_string(i + 1) + ": " +
                   (p.name.empty() ? std::string("anonymous block") : p.owner + "." + p.name) + " (line " +
                   std::to_string(l) + ")";
        }
        return out;
    }

private:
    struct Frame {
        DebugUnit *unit;
        int line;
    };

    // At an event: tells the debugger and carries out its requests until it
    // lets the target go on.
    void stop(std::unique_lock<std::mutex> &lock, int reason, int breakpoint)
    {
        Channel &c = *target_;
        const DebugUnit &top = *frames_.back().unit;
        c.info = {frames_.back().line, int(frames_.size()), reason, breakpoint, false, top.program()};
        c.stack.clear();
        for (const Frame &f : frames_)
            c.stack.emplace_back(f.unit->program(), f.line);
        c.stopped = true;
        ++c.events;
        uint64_t handled = c.requests;
        c.cv.notify_all();
        for (;;) {
            const auto limit = timeoutOf(defaultTimeout);
            if (!c.cv.wait_for(lock, limit, [&] { return c.requests > handled; })) {
                // Nobody came: the run goes on without a debugger.
                c.stopped = false;
                lock.unlock();
                finishRun(kReasonTimeout);
                return;
            }
            handled = c.requests;
            Request r = c.request;
            if (r.kind == Request::Continue) {
                c.stopped = false;
                flags_ = r.flags;
                stepDepth_ = int(frames_.size());
                if (r.flags & kAbortExecution) {
                    lock.unlock();
                    armed_ = false;
                    finishRun(kReasonAbort);
                    throw OraError(6543, "ORA-06543: PL/SQL: execution aborted");
                }
                return;
            }
            // The request runs in the target's own interpreter, outside
            // the channel's lock: it may run SQL.
            lock.unlock();
            std::string value;
            int result = r.kind == Request::GetValue ? getValue(r, value) : setValue(r);
            lock.lock();
            c.result = result;
            c.value = value;
            c.done = handled;
            c.cv.notify_all();
        }
    }

    DebugUnit *unitFor(const Request &r)
    {
        if (r.byProgram) {
            for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
                if (sameProgram(r.handle, it->unit->program()))
                    return it->unit;
            return nullptr;
        }
        if (r.frame == 0)
            return frames_.back().unit;
        if (r.frame < 0 || r.frame > int(frames_.size()))
            return nullptr;
        return frames_[size_t(r.frame) - 1].unit;
    }

    static std::string nameOf(const std::string &written)
    {
        std::string n = written;
        while (!n.empty() && (n.back() == ' ' || n.back() == '\t'))
            n.pop_back();
        size_t b = n.find_first_not_of(" \t");
        n = b == std::string::npos ? std::string() : n.substr(b);
        if (n.size() >= 2 && n.front() == '"' && n.back() == '"')
            return n.substr(1, n.size() - 2);
        return upperAscii(n);
    }

    int getValue(const Request &r, std::string &value)
    {
        DebugUnit *u = unitFor(r);
        if (!u)
            return r.byProgram ? kErrorNoSuchObject : kErrorBogusFrame;
        if (!u->program().debugInfo)
            return kErrorNoDebugInfo;
        const std::string n = nameOf(r.name);
        Value *v = u->findVariable(n, r.byProgram, nullptr);
        if (!v)
            return kErrorNoSuchObject;
        if (v->kind == ValueKind::Table)
            return kErrorUnknownType;
        if (v->isNull())
            return kErrorNullValue;
        try {
            value = u->isBoolean(n) ? (v->text == "1" ? "TRUE" : "FALSE") : u->textOf(*v);
        } catch (const OraError &) {
            return kErrorUnknownType;
        }
        return kSuccess;
    }

    int setValue(const Request &r)
    {
        DebugUnit *u = unitFor(r);
        if (!u)
            return r.byProgram ? kErrorNoSuchObject : kErrorBogusFrame;
        if (!u->program().debugInfo)
            return kErrorNoDebugInfo;
        const size_t assign = r.statement.find(":=");
        if (assign == std::string::npos)
            return kErrorValueMalformed;
        const std::string n = nameOf(r.statement.substr(0, assign));
        bool readOnly = false;
        Value *v = u->findVariable(n, r.byProgram, &readOnly);
        if (!v)
            return kErrorNoSuchObject;
        if (readOnly)
            return kErrorUnimplemented;
        if (v->kind == ValueKind::Table)
            return kErrorNameIncomplete;
        try {
            u->assign(r.statement);
        } catch (const OraError &e) {
            if (e.code == 6502 || e.code == 1722 || e.code == 1858 || e.code == 1861 || e.code == 1840 ||
                e.code == 1841 || e.code == 1843 || e.code == 1847)
                return kErrorIllegalValue;
            if (e.code == 6550 || e.code == 904 || e.code == 936)
                return kErrorValueMalformed;
            return kErrorOther;
        }
        return kSuccess;
    }

    void finishRun(int reason) noexcept
    {
        if (!running_ || !target_)
            return;
        running_ = false;
        starting_ = false;
        flags_ = 0;
        stepDepth_ = 0;
        std::lock_guard lock(target_->m);
        target_->stopped = false;
        target_->finished = true;
        target_->info = RunInfo{};
        target_->info.terminated = true;
        target_->info.reason = reason;
        target_->stack.clear();
        ++target_->events;
        target_->cv.notify_all();
    }

    SessionImpl &s_;
    std::string id_;
    std::shared_ptr<Channel> target_;   // as the target
    std::shared_ptr<Channel> attached_; // as the debugger
    uint64_t seen_ = 0;                 // the debugger's last event seen
    bool armed_ = false;                // DEBUG_ON: the next call runs under the debugger
    bool running_ = false, starting_ = false;
    int flags_ = 0, stepDepth_ = 0;
    std::vector<Frame> frames_;
};

namespace {

DebugSession &stateOf(SessionImpl &s)
{
    auto &d = s.debugState();
    if (!d)
        d = std::make_shared<DebugSession>(s);
    return *d;
}

// The argument of position `at` or name `name`; null when absent.
PlsqlHost::CallArg *argument(std::vector<PlsqlHost::CallArg> &args, size_t at, const char *name)
{
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].name.empty() ? i == at : args[i].name == name)
            return &args[i];
    return nullptr;
}

void writeRuntimeInfo(PlsqlHost::CallArg *a, const RunInfo &r)
{
    if (!a || !a->target)
        return;
    Value info = initialValue(*runtimeInfoType());
    *fieldOf(info, "LINE#") = numberValue(r.line);
    *fieldOf(info, "TERMINATED") = numberValue(r.terminated ? 1 : 0);
    *fieldOf(info, "BREAKPOINT") = numberValue(r.breakpoint);
    *fieldOf(info, "STACKDEPTH") = numberValue(r.depth);
    *fieldOf(info, "INTERPRETERDEPTH") = numberValue(r.terminated ? 0 : 1);
    *fieldOf(info, "REASON") = numberValue(r.reason);
    Value &program = *fieldOf(info, "PROGRAM");
    if (!r.terminated) {
        *fieldOf(program, "NAMESPACE") = numberValue(r.program.ns);
        *fieldOf(program, "NAME") = Value::fromText(r.program.name);
        *fieldOf(program, "OWNER") = Value::fromText(r.program.owner);
        *fieldOf(program, "LINE#") = numberValue(r.line);
    }
    *a->target = info;
}

DebugProgram programOf(Value handle)
{
    DebugProgram p;
    p.ns = fieldOf(handle, "NAMESPACE") ? intOf(*fieldOf(handle, "NAMESPACE"), 1) : 1;
    if (Value *n = fieldOf(handle, "NAME"))
        p.name = n->text;
    if (Value *o = fieldOf(handle, "OWNER"))
        p.owner = o->text;
    return p;
}

} // namespace

bool isDbmsDebugCall(const std::vector<std::string> &name)
{
    static const std::set<std::string> subs = {
        "INITIALIZE", "DEBUG_ON",  "DEBUG_OFF",       "ATTACH_SESSION",  "DETACH_SESSION",
        "SYNCHRONIZE", "CONTINUE", "SET_BREAKPOINT",  "DELETE_BREAKPOINT", "GET_VALUE",
        "SET_VALUE",  "PROBE_VERSION", "PRINT_BACKTRACE"};
    return name.size() == 2 && name[0] == "DBMS_DEBUG" && subs.count(name[1]);
}

void callDbmsDebug(SessionImpl &s, const std::string &sub, std::vector<PlsqlHost::CallArg> &args,
                   bool function, Value *result)
{
    DebugSession &d = stateOf(s);
    auto give = [&](int code) {
        if (!function)
            wrongArguments(sub);
        if (result)
            *result = numberValue(code);
    };
    if (sub == "INITIALIZE") {
        if (!function)
            wrongArguments(sub);
        auto *id = argument(args, 0, "DEBUG_SESSION_ID");
        std::string wanted = id && !id->value.isNull() ? id->value.text : std::string();
        std::string got = d.initialize(wanted);
        if (result)
            *result = Value::fromText(got);
        return;
    }
    if (sub == "PROBE_VERSION") {
        auto *major = argument(args, 0, "MAJOR");
        auto *minor = argument(args, 1, "MINOR");
        if (function || !major || !minor || !major->target || !minor->target)
            wrongArguments(sub);
        // VARNOLT_SIM_PROBE_VERSION ("2.1") stands for an older server.
        int a = 2, b = 4;
        if (const char *e = std::getenv("VARNOLT_SIM_PROBE_VERSION"); e && *e)
            std::sscanf(e, "%d.%d", &a, &b);
        *major->target = numberValue(a);
        *minor->target = numberValue(b);
        return;
    }
    if (sub == "DEBUG_ON" || sub == "DEBUG_OFF" || sub == "DETACH_SESSION") {
        if (function)
            wrongArguments(sub);
        if (sub == "DEBUG_ON")
            d.debugOn();
        else if (sub == "DEBUG_OFF")
            d.debugOff();
        else
            d.detach();
        return;
    }
    if (sub == "ATTACH_SESSION") {
        auto *id = argument(args, 0, "DEBUG_SESSION_ID");
        if (function || !id || id->value.isNull())
            wrongArguments(sub);
        d.attach(id->value.text);
        return;
    }
    if (sub == "PRINT_BACKTRACE") {
        auto *listing = argument(args, 0, "LISTING");
        if (function || !listing || !listing->target)
            wrongArguments(sub);
        *listing->target = Value::fromText(d.backtrace());
        return;
    }
    if (sub == "SYNCHRONIZE") {
        auto *info = argument(args, 0, "RUN_INFO");
        if (!info || !info->target)
            wrongArguments(sub);
        RunInfo r;
        int code = d.synchronize(r);
        if (code == kSuccess)
            writeRuntimeInfo(info, r);
        give(code);
        return;
    }
    if (sub == "CONTINUE") {
        auto *info = argument(args, 0, "RUN_INFO");
        auto *flags = argument(args, 1, "BREAKFLAGS");
        if (!info || !info->target || !flags)
            wrongArguments(sub);
        RunInfo r;
        int code = d.cont(r, intOf(flags->value));
        if (code == kSuccess)
            writeRuntimeInfo(info, r);
        give(code);
        return;
    }
    if (sub == "SET_BREAKPOINT") {
        auto *program = argument(args, 0, "PROGRAM");
        auto *line = argument(args, 1, "LINE#");
        auto *number = argument(args, 2, "BREAKPOINT#");
        if (!program || !line || !number || !number->target)
            wrongArguments(sub);
        int n = 0;
        int code = d.setBreakpoint(programOf(program->value), intOf(line->value), n);
        if (code == kSuccess)
            *number->target = numberValue(n);
        give(code);
        return;
    }
    if (sub == "DELETE_BREAKPOINT") {
        auto *number = argument(args, 0, "BREAKPOINT");
        if (!number)
            wrongArguments(sub);
        give(d.deleteBreakpoint(intOf(number->value)));
        return;
    }
    if (sub == "GET_VALUE") {
        // (name, frame# | handle, value OUT [, format])
        auto *name = argument(args, 0, "VARIABLE_NAME");
        auto *where = argument(args, 1, "FRAME#");
        if (!where)
            where = argument(args, 1, "HANDLE");
        auto *value = argument(args, 2, "SCALAR_VALUE");
        if (!name || !where || !value || !value->target)
            wrongArguments(sub);
        Request r;
        r.kind = Request::GetValue;
        r.name = name->value.text;
        r.byProgram = where->value.kind == ValueKind::Table;
        if (r.byProgram)
            r.handle = programOf(where->value);
        else
            r.frame = intOf(where->value);
        std::string text;
        int code = d.ask(r, &text);
        *value->target = code == kSuccess ? Value::fromText(text) : Value();
        give(code);
        return;
    }
    if (sub == "SET_VALUE") {
        // (frame# | handle, assignment_statement)
        auto *where = argument(args, 0, "FRAME#");
        if (!where)
            where = argument(args, 0, "HANDLE");
        auto *statement = argument(args, 1, "ASSIGNMENT_STATEMENT");
        if (!where || !statement)
            wrongArguments(sub);
        Request r;
        r.kind = Request::SetValue;
        r.statement = statement->value.text;
        r.byProgram = where->value.kind == ValueKind::Table;
        if (r.byProgram)
            r.handle = programOf(where->value);
        else
            r.frame = intOf(where->value);
        give(d.ask(r, nullptr));
        return;
    }
    wrongArguments(sub);
}

PlsqlTypePtr dbmsDebugType(const std::vector<std::string> &full)
{
    std::vector<std::string> name = withoutSysOwner(full);
    if (name.size() != 2 || name[0] != "DBMS_DEBUG")
        return nullptr;
    if (name[1] == "RUNTIME_INFO")
        return runtimeInfoType();
    if (name[1] == "PROGRAM_INFO")
        return programInfoType();
    return nullptr;
}

Value *dbmsDebugVariable(SessionImpl &s, const std::vector<std::string> &full, bool *constant)
{
    if (full.empty() || (full[0] != "DBMS_DEBUG" && full[0] != "SYS"))
        return nullptr;
    std::vector<std::string> name = withoutSysOwner(full);
    if (name.size() != 2 || name[0] != "DBMS_DEBUG")
        return nullptr;
    if (name[1] == "DEFAULT_TIMEOUT") {
        *constant = false;
        return &stateOf(s).defaultTimeout;
    }
    auto f = constants().find(name[1]);
    if (f == constants().end())
        return nullptr;
    *constant = true;
    return const_cast<Value *>(&f->second);
}

DebugHook *dbmsDebugHook(SessionImpl &s)
{
    auto &d = s.debugState();
    return d && d->armed() ? d.get() : nullptr;
}

} // namespace vnsim
