// The call stack and the error being handled, as DBMS_UTILITY's FORMAT_
// functions show them. A call of PL/SQL runs on the thread that made it,
// whichever host runs each unit (a block, a stored unit, a function called
// from SQL, a trigger): the stacks are the thread's.
#include "engine/plsql/plsql_p.h"

#include <cstdio>

namespace vnsim
{

using namespace plsqlrun;

namespace
{

struct CallFrame {
    Interp *in;
    std::string unit;
    // Where the frame stood when it called the next one: its line is the
    // call's, not where its interpreter stands now (a local subprogram runs
    // in its caller's interpreter).
    size_t callAt;
};

thread_local std::vector<CallFrame> callFrames;
thread_local std::vector<const OraError *> handledErrors;

const size_t kLiveFrame = size_t(-1);

bool isBacktraceLine(const std::string &record)
{
    return record.rfind("ORA-06512: ", 0) == 0;
}

} // namespace

namespace plsqlrun
{

CallFrameScope::CallFrameScope(Interp &in, std::string unit)
{
    if (!callFrames.empty()) {
        callFrames.back().callAt = callFrames.back().in->statementAt;
        if (unit.empty())
            unit = callFrames.back().unit;
    }
    callFrames.push_back({&in, std::move(unit), kLiveFrame});
}

CallFrameScope::~CallFrameScope()
{
    callFrames.pop_back();
    if (!callFrames.empty())
        callFrames.back().callAt = kLiveFrame;
}

HandledErrorScope::HandledErrorScope(const OraError &e) { handledErrors.push_back(&e); }

HandledErrorScope::~HandledErrorScope() { handledErrors.pop_back(); }

} // namespace plsqlrun

std::optional<std::string> plsqlErrorStack()
{
    if (handledErrors.empty())
        return std::nullopt;
    const OraError &e = *handledErrors.back();
    std::string out = e.message + "\n";
    for (const std::string &r : e.extraRecords)
        if (!isBacktraceLine(r))
            out += r + "\n";
    return out;
}

std::optional<std::string> plsqlErrorBacktrace()
{
    if (handledErrors.empty())
        return std::nullopt;
    std::string out;
    for (const std::string &r : handledErrors.back()->extraRecords)
        if (isBacktraceLine(r))
            out += r + "\n";
    if (out.empty())
        return std::nullopt;
    return out;
}

std::string plsqlCallStack()
{
    std::string out = "----- PL/SQL Call Stack -----\n"
                      "  object      line  object\n"
                      "  handle    number  name\n";
    for (auto f = callFrames.rbegin(); f != callFrames.rend(); ++f) {
        const size_t at = f->callAt == kLiveFrame ? f->in->statementAt : f->callAt;
        // The handle stands for the unit's instantiation: one per unit
        // running, stable while it runs.
        char line[64];
        std::snprintf(line, sizeof line, "0x%08x%10u  ",
                      unsigned(std::hash<std::string>{}(f->unit) & 0x7fffffffu), f->in->lineOf(at));
        out += line + f->unit + "\n";
    }
    return out;
}

} // namespace vnsim
