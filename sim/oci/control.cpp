// The test-control entry point (never bound by the access layer) and the
// fault rules it installs.
//
//   int SimControl(const char *command, char *reply, size_t replySize)
//   (also exported as vnsim_control): 0 on success, -1 with the reason in
//   reply (also when the reply does not fit). One command per call, "verb
//   key=value ...", values with blanks in double quotes (\" and \n escapes).
//
//   instance.create alias= [profile=10.2.0.4] [file=:memory:|path] [seed=]
//   instance.drop                       forget every open instance
//   profile.set alias= [server=9.2.0.1] [banner="..."]
//   client.set release=8.1.5.0.0        ("" = the library's file name again)
//   client.get
//   exec alias= [user=SYS] sql="..."    fixture SQL
//   journal.read alias= [since=n] [sid=n]   "seq TAB sid TAB kind TAB code TAB rows TAB text"
//   journal.clear alias= | journal.mark alias= label= | journal.dump alias= path=
//   fault.add [call=kind|any] [class=select|dml|ddl|plsql|commit|rollback|savepoint|
//             explain|altersystem|logon] [match=text] [sid=n]
//             (code=ORA [text="record"] | status=OCI status | delay=ms | drop=on |
//              kill=ms)  kill: the process dies by SIGKILL, at once before the
//              call (0) or that many ms after the call began, while it runs;
//              class takes one class or several joined by ","
//             [count=n|always] [after=n]
//   fault.clear
//   account.set alias= user= state=open|locked|expired|grace [days=n]
//   extauth.map alias= os= user=
//   locks.mode alias= wait|failfast | locks.waitlimit alias= ms=
//   session.end.commit alias= value=on|off   what OCISessionEnd does with open work
//   session.list | session.drop sid= (ORA-03114 next) | session.kill sid= (ORA-00028 once, ORA-01012 next)
//   clock.set time="yyyy-mm-dd hh24:mi:ss" | clock.advance seconds= | clock.real
//   resources.read | resources.check    live handles per type, open cursors, pending
//                                       piece transfers; check fails if any is left
#include "oci/ocisim.h"

#include "engine/types/datetime.h"
#include "engine/types/text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

using namespace vnsim;
using namespace vnsim::oci;

namespace {

// A rule of `fault.add`. Call kinds: attach, logon, describe, execute,
// fetch, cancel (a fetch of no rows), commit, rollback, transstart, transdetach, transprepare,
// transforget, lob (length, is-open), lobread, lobwrite, lobtrim, lobopen,
// lobclose; "any" matches them all.
struct FaultRule {
    std::string call = "any"; // call kind or "any"
    std::string match;        // case-insensitive substring of the statement text
    std::string cls;          // statement class: select, dml, ddl, plsql, commit, rollback
    int sid = 0;
    int code = 0;     // ORA code to raise
    std::string text; // or this record text
    int status = 0;   // OCI status to answer instead (1, 99, -2, -3123)
    int delayMs = 0;
    bool drop = false;
    // A crash of the client: -1 none, 0 before the call, n ms into it.
    int killMs = -1;
    int count = 1; // firings left; -1 always
    int after = 0; // matches to let pass first
};

std::mutex faultMutex;
// Never destroyed, as every process-wide state of the library: a program may
// end its sessions from a static destructor or an atexit handler.
std::vector<FaultRule> &rules = *new std::vector<FaultRule>;

std::string firstWord(const std::string &sql)
{
    size_t i = 0;
    while (i < sql.size() && (static_cast<unsigned char>(sql[i]) <= ' ' || sql[i] == '('))
        ++i;
    size_t b = i;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        ++i;
    return vnsim::upperAscii(sql.substr(b, i - b));
}

std::string classOf(const std::string &call, const std::string &text, int type)
{
    if (call == "logon")
        return "logon";
    if (call == "commit" || call == "rollback")
        return call;
    std::string w = firstWord(text);
    if (w == "COMMIT")
        return "commit";
    if (w == "ROLLBACK")
        return "rollback";
    if (w == "SAVEPOINT")
        return "savepoint";
    if (w == "EXPLAIN")
        return "explain";
    if (type == 1)
        return "select";
    if ((type >= 2 && type <= 4) || w == "MERGE")
        return "dml";
    if (type == 8 || type == 9)
        return "plsql";
    if (w == "ALTER" && vnsim::upperAscii(text).find("SYSTEM") != std::string::npos)
        return "altersystem";
    return "ddl";
}

bool matches(const FaultRule &r, const std::string &call, Conn *conn, const std::string &text,
             const std::string &cls)
{
    if (r.call != "any" && r.call != call)
        return false;
    if (!r.cls.empty() && ("," + r.cls + ",").find("," + cls + ",") == std::string::npos)
        return false;
    if (r.sid && (!conn || conn->sid() != r.sid))
        return false;
    if (!r.match.empty() && vnsim::upperAscii(text).find(vnsim::upperAscii(r.match)) == std::string::npos)
        return false;
    return true;
}

} // namespace

namespace vnsim::oci {

sword interruptibleDelay(Conn *conn, int ms, ErrorH *e)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (conn)
        conn->inDelay = true;
    sword status = OCI_SUCCESS;
    while (std::chrono::steady_clock::now() < end) {
        if (conn && conn->cancelled) {
            conn->cancelled = false;
            status = setErrorCode(e, 1013);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (conn)
        conn->inDelay = false;
    return status;
}

sword fault(const char *call, Conn *conn, ErrorH *e, const std::string &text, int stmtType)
{
    FaultRule fired;
    {
        std::lock_guard lock(faultMutex);
        if (rules.empty())
            return OCI_SUCCESS;
        std::string cls = classOf(call, text, stmtType);
        auto it = rules.begin();
        for (; it != rules.end(); ++it) {
            if (!matches(*it, call, conn, text, cls))
                continue;
            if (it->after > 0) {
                --it->after;
                continue;
            }
            break;
        }
        if (it == rules.end())
            return OCI_SUCCESS;
        fired = *it;
        if (it->count > 0 && --it->count == 0)
            rules.erase(it);
    }
    if (fired.killMs == 0)
        ::kill(::getpid(), SIGKILL);
    if (fired.killMs > 0)
        std::thread([ms = fired.killMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            ::kill(::getpid(), SIGKILL);
        }).detach();
    if (fired.delayMs > 0) {
        if (sword s = interruptibleDelay(conn, fired.delayMs, e); s != OCI_SUCCESS)
            return s;
    }
    if (fired.drop && conn) {
        conn->dropped = true;
        abandonConn(*conn);
        return setErrorCode(e, 3113);
    }
    if (fired.code) {
        OraError err = fired.text.empty() ? oraError(fired.code)
                                          : OraError(fired.code, fired.text);
        if (fired.status == OCI_SUCCESS_WITH_INFO) {
            addWarning(e, err);
            return OCI_SUCCESS_WITH_INFO;
        }
        return setOraError(e, err);
    }
    return static_cast<sword>(fired.status);
}

} // namespace vnsim::oci

namespace {

struct Command {
    std::string verb;
    std::map<std::string, std::string> kv;
    std::vector<std::string> words; // bare words after the verb

    bool has(const std::string &k) const { return kv.count(k) != 0; }
    std::string get(const std::string &k, const std::string &def = {}) const
    {
        auto it = kv.find(k);
        return it == kv.end() ? def : it->second;
    }
    int num(const std::string &k, int def = 0) const
    {
        auto it = kv.find(k);
        return it == kv.end() ? def : std::stoi(it->second);
    }
};

Command parse(const std::string &line)
{
    Command c;
    size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ')
            ++i;
    };
    auto value = [&]() {
        std::string v;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char n = line[i + 1];
                    v.push_back(n == 'n' ? '\n' : n);
                    i += 2;
                } else {
                    v.push_back(line[i++]);
                }
            }
            if (i < line.size())
                ++i;
        } else {
            while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ')
                v.push_back(line[i++]);
        }
        return v;
    };
    skip();
    while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ')
        c.verb.push_back(line[i++]);
    for (;;) {
        skip();
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            c.words.push_back(value());
            continue;
        }
        std::string key;
        while (i < line.size() && line[i] != '=' && static_cast<unsigned char>(line[i]) > ' ')
            key.push_back(line[i++]);
        if (i < line.size() && line[i] == '=') {
            ++i;
            c.kv[key] = value();
        } else {
            c.words.push_back(key);
        }
    }
    return c;
}

const char *typeName(ub4 t)
{
    switch (t) {
    case OCI_HTYPE_ENV: return "env";
    case OCI_HTYPE_ERROR: return "error";
    case OCI_HTYPE_SVCCTX: return "svcctx";
    case OCI_HTYPE_STMT: return "stmt";
    case OCI_HTYPE_BIND: return "bind";
    case OCI_HTYPE_DEFINE: return "define";
    case OCI_HTYPE_SERVER: return "server";
    case OCI_HTYPE_SESSION: return "session";
    case OCI_HTYPE_TRANS: return "trans";
    case OCI_DTYPE_LOB: return "lob";
    case OCI_DTYPE_FILE: return "file";
    case OCI_DTYPE_PARAM: return "param";
    default: return "other";
    }
}

bool onOff(const std::string &v) { return v == "on" || v == "1" || v == "true"; }

std::string run(const Command &c)
{
    const std::string &v = c.verb;
    auto inst = [&]() { return Instance::open(c.get("alias")); };
    if (v == "instance.create") {
        Instance::create(c.get("alias"), c.get("profile", "10.2.0.4"), c.get("file"),
                         c.get("seed", "standard"));
        return {};
    }
    if (v == "instance.drop") {
        Instance::closeAll();
        return {};
    }
    if (v == "profile.set") {
        auto i = inst();
        if (c.has("server"))
            i->setProfile(c.get("server"));
        if (c.has("banner"))
            i->setBanner(c.get("banner"));
        return {};
    }
    if (v == "client.set") {
        setClientVersion(c.get("release"));
        return {};
    }
    if (v == "client.get") {
        ClientVersion cv = clientVersion();
        std::ostringstream o;
        o << cv.f[0] << '.' << cv.f[1] << '.' << cv.f[2] << '.' << cv.f[3] << '.' << cv.f[4];
        return o.str();
    }
    if (v == "exec") {
        inst()->exec(c.get("user", "SYS"), c.get("sql"));
        return {};
    }
    if (v == "journal.read") {
        std::ostringstream o;
        for (const auto &j : inst()->journal(static_cast<uint64_t>(c.num("since")), c.num("sid")))
            o << j.seq << '\t' << j.sid << '\t' << j.kind << '\t' << j.code << '\t' << j.rows
              << '\t' << j.text << '\n';
        return o.str();
    }
    if (v == "journal.clear") {
        inst()->clearJournal();
        return {};
    }
    if (v == "journal.mark") {
        inst()->record(0, "mark", c.get("label"), 0);
        return {};
    }
    if (v == "journal.dump") {
        std::ostringstream o;
        for (const auto &j : inst()->journal(0, 0))
            o << j.seq << '\t' << j.sid << '\t' << j.kind << '\t' << j.code << '\t' << j.rows
              << '\t' << j.text << '\n';
        // The statements are the users' work: only the owner reads them,
        // whatever the umask, and also when the file was there before.
        const std::string path = c.get("path");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        const std::string text = o.str();
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        const bool closed = ::close(fd) == 0;
        if (done < text.size() || !closed)
            throw std::runtime_error("cannot write " + path);
        return {};
    }
    if (v == "clock.set") {
        std::string when = c.get("time", c.words.empty() ? std::string() : c.words[0]);
        if (when.empty())
            throw std::invalid_argument("clock.set needs a time");
        setClock(when);
        return {};
    }
    if (v == "clock.advance") {
        clockAdvance(c.num("seconds"));
        return {};
    }
    if (v == "clock.real") {
        setClock("");
        return {};
    }
    if (v == "fault.add") {
        FaultRule r;
        r.call = c.get("call", "any");
        r.match = c.get("match");
        r.cls = c.get("class");
        r.sid = c.num("sid");
        r.code = c.num("code");
        r.text = c.get("text");
        r.status = c.num("status");
        r.delayMs = c.num("delay");
        r.drop = c.has("drop") && onOff(c.get("drop"));
        r.killMs = c.has("kill") ? c.num("kill") : -1;
        r.after = c.num("after");
        std::string count = c.get("count", "1");
        r.count = count == "always" ? -1 : std::stoi(count);
        if (r.count == 0)
            throw std::invalid_argument("count must not be 0");
        std::lock_guard lock(faultMutex);
        rules.push_back(r);
        return {};
    }
    if (v == "fault.clear") {
        std::lock_guard lock(faultMutex);
        rules.clear();
        return {};
    }
    if (v == "account.set") {
        inst()->setAccountState(c.get("user"), c.get("state", "open"), c.num("days", 7));
        return {};
    }
    if (v == "extauth.map") {
        inst()->mapExternalUser(c.get("os"), c.get("user"));
        return {};
    }
    if (v == "locks.waitlimit") {
        inst()->setLockWait(c.num("ms", 10000));
        return {};
    }
    if (v == "locks.mode") {
        if (!c.words.empty() && c.words[0] == "failfast")
            inst()->setLockWait(0);
        else
            inst()->setLockWait(c.num("ms", 10000));
        return {};
    }
    if (v == "session.end.commit") {
        inst()->setCommitOnSessionEnd(onOff(c.get("value", c.words.empty() ? "on" : c.words[0])));
        return {};
    }
    if (v == "session.list") {
        std::ostringstream o;
        for (auto &conn : liveConns())
            o << "sid=" << conn->sid() << " user=" << conn->user
              << (conn->dropped ? " dropped" : "") << '\n';
        return o.str();
    }
    if (v == "session.kill") {
        int sid = c.num("sid");
        for (auto &conn : liveConns())
            if (conn->sid() == sid) {
                conn->killed = true;
                return {};
            }
        throw std::invalid_argument("no session " + std::to_string(sid));
    }
    if (v == "session.drop") {
        int sid = c.num("sid");
        for (auto &conn : liveConns())
            if (conn->sid() == sid) {
                conn->dropped = true;
                abandonConn(*conn);
                return {};
            }
        throw std::invalid_argument("no session " + std::to_string(sid));
    }
    if (v == "resources.read" || v == "resources.check") {
        std::ostringstream o;
        size_t total = 0;
        for (auto [type, n] : liveCounts()) {
            o << typeName(type) << '=' << n << '\n';
            total += n;
        }
        StatementCounts sc = statementCounts();
        o << "cursors=" << sc.openCursors << '\n' << "pieces=" << sc.pendingPieces << '\n';
        total += sc.pendingPieces;
        if (v == "resources.check" && total > 0)
            throw std::runtime_error("live handles left:\n" + o.str());
        return o.str();
    }
    throw std::invalid_argument("unknown command: " + v);
}

int control(const char *command, char *reply, size_t replySize)
{
    std::string out;
    int rc = 0;
    try {
        out = run(parse(command ? command : ""));
    } catch (const OraError &e) {
        out = e.message;
        rc = -1;
    } catch (const std::exception &e) {
        out = e.what();
        rc = -1;
    } catch (...) {
        out = "unknown failure";
        rc = -1;
    }
    if (reply && replySize > 0) {
        size_t n = std::min(out.size(), replySize - 1);
        std::memcpy(reply, out.data(), n);
        reply[n] = 0;
        if (n < out.size() && rc == 0)
            rc = -1; // reply truncated: the caller needs a larger buffer
    }
    return rc;
}

} // namespace

// The control entry point of the test aids; not an OCI name.
VNSIM_EXPORT int SimControl(const char *command, char *reply, size_t replySize)
{
    return control(command, reply, replySize);
}

VNSIM_EXPORT int vnsim_control(const char *command, char *reply, size_t replySize)
{
    return control(command, reply, replySize);
}
