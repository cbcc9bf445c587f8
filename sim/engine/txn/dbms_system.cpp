// Switching SQL trace: SYS.DBMS_SYSTEM.SET_SQL_TRACE_IN_SESSION for any
// session, DBMS_SESSION.SET_SQL_TRACE for the caller's own, DBMS_MONITOR's
// session and database switches from 10g, and ALTER SYSTEM SET SQL_TRACE.
#include "engine/txn/packages.h"

#include "engine/types/number.h"

namespace vnsim {

namespace {

// The argument called name, or else the one at position; nullptr when the
// call has neither.
const Value *argument(const std::vector<PlsqlHost::CallArg> &args, const std::string &name, size_t position)
{
    for (const auto &a : args)
        if (a.name == name)
            return &a.value;
    if (position < args.size() && args[position].name.empty())
        return &args[position].value;
    return nullptr;
}

bool boolean(const Value *v, bool fallback)
{
    if (!v || v->isNull())
        return fallback;
    return v->text != "0";
}

// The session a switch names, by SID and (unless null) SERIAL#: ORA-00030
// when none has them.
std::shared_ptr<SessionActivity> namedSession(SessionImpl &s, const Value *sid, const Value *serial)
{
    if (!sid || sid->isNull())
        return activityOf(s.inst().get(), s.sid());
    const int id = int(Decimal::parse(sid->text).toDouble());
    auto a = activityOf(s.inst().get(), id);
    if (!a || a->killed || (serial && !serial->isNull() && int(Decimal::parse(serial->text).toDouble()) != a->serial))
        throw oraError(30);
    return a;
}

} // namespace

bool isTraceSwitchCall(const std::vector<std::string> &full)
{
    std::vector<std::string> name = withoutSysOwner(full);
    if (name.size() != 2)
        return false;
    return (name[0] == "DBMS_SYSTEM" && name[1] == "SET_SQL_TRACE_IN_SESSION") ||
           (name[0] == "DBMS_SESSION" && name[1] == "SET_SQL_TRACE") ||
           (name[0] == "DBMS_MONITOR" && (name[1] == "SESSION_TRACE_ENABLE" || name[1] == "SESSION_TRACE_DISABLE" ||
                                          name[1] == "DATABASE_TRACE_ENABLE" || name[1] == "DATABASE_TRACE_DISABLE"));
}

void callTraceSwitch(SessionImpl &s, const std::vector<std::string> &full, std::vector<PlsqlHost::CallArg> &args,
                     bool function)
{
    std::vector<std::string> name = withoutSysOwner(full);
    const std::string &pkg = name[0], &sub = name[1];
    if (function)
        throw OraError(6550, "PLS-00222: no function with name '" + sub + "' exists in this scope");
    if (pkg == "DBMS_SYSTEM") {
        // SYS's package, granted to nobody: for anyone else it is not there.
        if (!s.isSysdba())
            throw OraError(6550, "PLS-00201: identifier '" + (full.size() == 3 ? full[0] + "." : std::string()) +
                                     pkg + "' must be declared");
        if (args.size() != 3)
            wrongArguments(sub);
        const Value *on = argument(args, "SQL_TRACE", 2);
        if (!on)
            wrongArguments(sub);
        auto target = namedSession(s, argument(args, "SID", 0), argument(args, "SERIAL#", 1));
        setSessionTrace(*target, boolean(on, false));
        return;
    }
    if (pkg == "DBMS_SESSION") {
        if (args.size() != 1)
            wrongArguments(sub);
        setSessionTrace(s.activity(), boolean(argument(args, "SQL_TRACE", 0), false));
        return;
    }
    // DBMS_MONITOR came with 10g and is the DBA's.
    if (s.version() < 100000)
        throw OraError(6550, "PLS-00201: identifier '" + pkg + "." + sub + "' must be declared");
    if (!s.hasPrivilege("ALTER SYSTEM"))
        throw oraError(1031);
    if (sub == "SESSION_TRACE_ENABLE" || sub == "SESSION_TRACE_DISABLE") {
        auto target = namedSession(s, argument(args, "SESSION_ID", 0), argument(args, "SERIAL_NUM", 1));
        setSessionTrace(*target, sub == "SESSION_TRACE_ENABLE");
        return;
    }
    setInstanceTrace(s.inst().get(), sub == "DATABASE_TRACE_ENABLE");
}

bool SessionImpl::alterSystemTrace(const std::vector<Token> &t)
{
    auto kw = [&](size_t i, const char *w) { return i < t.size() && isKeyword(t[i], w); };
    if (!(kw(0, "ALTER") && kw(1, "SYSTEM") && kw(2, "SET") && kw(3, "SQL_TRACE")))
        return false;
    if (!(t.size() > 4 && t[4].kind == Token::Op && t[4].text == "="))
        throw oraError(922, {}, t.size() > 4 ? t[4].pos : 0);
    const Token &v = t.size() > 5 ? t[5] : t.back();
    const std::string value = v.kind == Token::String ? upperAscii(v.text) : v.text;
    if (value != "TRUE" && value != "FALSE")
        throw OraError(96, "ORA-00096: invalid value " + v.text + " for parameter sql_trace, must be from among FALSE, TRUE");
    // SCOPE = MEMORY | SPFILE | BOTH, SID = '...', COMMENT = '...' may follow.
    size_t p = 6;
    while (p < t.size() && t[p].kind != Token::End) {
        if ((kw(p, "SCOPE") || kw(p, "SID") || kw(p, "COMMENT")) && p + 2 < t.size() && t[p + 1].text == "=") {
            p += 3;
            continue;
        }
        throw oraError(933, {}, t[p].pos);
    }
    requirePrivilege("ALTER SYSTEM");
    setInstanceTrace(inst_.get(), value == "TRUE");
    return true;
}

} // namespace vnsim
