// Attach, logon and logoff, version banner, break and reset, transactions.
#include "oci/ocisim.h"

#include <cstring>
#include <map>

using namespace vnsim;
using namespace vnsim::oci;

namespace vnsim::oci {

sword checkConn(Conn *conn, ErrorH *e)
{
    if (!conn)
        return setErrorCode(e, 1012);
    if (conn->dropped)
        return setErrorCode(e, 3114);
    if (conn->ended || !conn->session)
        return setErrorCode(e, 1012);
    if (sword s = checkNoPending(*conn, e); s != OCI_SUCCESS)
        return s;
    if (conn->killed.exchange(false)) {
        // a killed session answers ORA-00028 once, then is not logged on
        abandonConn(*conn);
        return setErrorCode(e, 28);
    }
    conn->cancelled = false;
    conn->session->clearCancel();
    return OCI_SUCCESS;
}

void abandonConn(Conn &c)
{
    settleAsync(c);
    std::lock_guard lock(c.m);
    if (c.ended || !c.session)
        return;
    try {
        c.session->abandon();
    } catch (...) {
    }
    c.ended = true;
}

namespace {

// The process-wide state here is never destroyed: a program may end its
// sessions from a static destructor or an atexit handler, after the statics
// of the library are gone. A global transaction still open then is left as
// a dead process leaves it, neither committed nor ended.
std::mutex connsMutex;
std::vector<std::weak_ptr<Conn>> &conns = *new std::vector<std::weak_ptr<Conn>>;

// Global transactions: the XIDs in use in this process.
struct GlobalTx {
    enum class State { Active, Detached, Prepared } state = State::Active;
    Conn *owner = nullptr;
    std::shared_ptr<Session> work; // the engine session holding the branch's work
};
std::mutex xidMutex;
std::map<std::string, GlobalTx> &xids = *new std::map<std::string, GlobalTx>;

std::string xidKey(const XID &x)
{
    std::string k = std::to_string(x.formatID) + ":";
    long n = std::max(0L, std::min(x.gtrid_length + x.bqual_length, (long)XIDDATASIZE));
    k.append(x.data, static_cast<size_t>(n));
    return k;
}

} // namespace

void trackConn(const std::shared_ptr<Conn> &c)
{
    std::lock_guard lock(connsMutex);
    std::erase_if(conns, [](const std::weak_ptr<Conn> &w) { return w.expired(); });
    conns.push_back(c);
}

std::vector<std::shared_ptr<Conn>> liveConns()
{
    std::lock_guard lock(connsMutex);
    std::vector<std::shared_ptr<Conn>> out;
    for (auto &w : conns)
        if (auto c = w.lock(); c && !c->ended)
            out.push_back(c);
    return out;
}

} // namespace vnsim::oci

namespace {

// Service context -> connection of its session (null when none).
std::shared_ptr<Conn> connOf(SvcCtx *svc)
{
    auto *s = as<SessionH>(svc->session, OCI_HTYPE_SESSION);
    return s ? s->conn : nullptr;
}

bool args(OCISvcCtx *svchp, OCIError *errhp, SvcCtx *&svc, ErrorH *&e)
{
    svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!svc || !e)
        return false;
    clearErrors(e);
    return true;
}

} // namespace

VNSIM_EXPORT sword OCIServerAttach(OCIServer *srvhp, OCIError *errhp, const OraText *dblink,
                                   sb4 dblink_len, ub4)
{
    auto *srv = as<ServerH>(srvhp, OCI_HTYPE_SERVER);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!srv || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    std::string alias;
    if (dblink && dblink_len > 0)
        alias.assign(reinterpret_cast<const char *>(dblink), static_cast<size_t>(dblink_len));
    return guarded(e, [&]() -> sword {
        if (srv->attached)
            return setErrorCode(e, 24309);
        if (sword f = fault("attach", nullptr, e, alias); f != OCI_SUCCESS)
            return f;
        srv->instance = Instance::open(alias);
        srv->alias = alias;
        srv->attached = true;
        srv->instance->record(0, "attach", alias, 0);
        return OCI_SUCCESS;
    });
}

VNSIM_EXPORT sword OCIServerDetach(OCIServer *srvhp, OCIError *errhp, ub4)
{
    auto *srv = as<ServerH>(srvhp, OCI_HTYPE_SERVER);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!srv || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    if (!srv->attached)
        return setErrorCode(e, 24324);
    srv->attached = false;
    // sessions still begun over this attach lose their connection
    for (auto &w : srv->conns) {
        if (auto conn = w.lock()) {
            abandonConn(*conn);
            conn->dropped = true;
        }
    }
    srv->conns.clear();
    if (srv->instance)
        srv->instance->record(0, "detach", srv->alias, 0);
    srv->instance.reset();
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIServerVersion(void *hndlp, OCIError *errhp, OraText *bufp, ub4 bufsz,
                                    ub1 hndltype)
{
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (bufp && bufsz > 0)
        bufp[0] = 0; // the caller reads the text whatever the status
    if (!e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    ServerH *srv = nullptr;
    if (hndltype == OCI_HTYPE_SERVER) {
        srv = as<ServerH>(hndlp, OCI_HTYPE_SERVER);
    } else if (hndltype == OCI_HTYPE_SVCCTX) {
        if (auto *svc = as<SvcCtx>(hndlp, OCI_HTYPE_SVCCTX))
            srv = as<ServerH>(svc->server, OCI_HTYPE_SERVER);
    }
    if (!srv)
        return OCI_INVALID_HANDLE;
    if (!srv->attached || !srv->instance)
        return setErrorCode(e, 3114);
    return guarded(e, [&]() -> sword {
        std::string banner = srv->instance->banner();
        if (bufp && bufsz > 0) {
            size_t n = std::min<size_t>(banner.size(), bufsz - 1);
            std::memcpy(bufp, banner.data(), n);
            bufp[n] = 0;
        }
        return OCI_SUCCESS;
    });
}

namespace {

// A session begun on the service context's server for `usr`, with its user
// and password. Inside guarded().
sword beginSession(SvcCtx *svc, ServerH *srv, ErrorH *e, SessionH *usr, bool external, LogonMode lm)
{
    if (sword f = fault("logon", nullptr, e, usr->user); f != OCI_SUCCESS)
        return f;
    std::vector<OraError> warnings;
    auto session = Session::logon(srv->instance, external ? std::string() : usr->user,
                                  external ? std::string() : usr->password, lm, &warnings, external);
    auto conn = std::make_shared<Conn>();
    conn->instance = srv->instance;
    conn->session = std::shared_ptr<Session>(std::move(session));
    conn->user = conn->session->user();
    conn->clientCharset = svc->env ? svc->env->charset : conn->clientCharset;
    conn->nonBlocking = srv->nonBlocking;
    usr->conn = conn;
    trackConn(conn);
    srv->conns.push_back(conn);
    if (!svc->session)
        svc->session = usr;
    if (warnings.empty())
        return OCI_SUCCESS;
    for (const auto &w : warnings)
        addWarning(e, w);
    return OCI_SUCCESS_WITH_INFO;
}

LogonMode logonMode(ub4 mode)
{
    if (mode & OCI_SYSDBA)
        return LogonMode::SysDba;
    if (mode & OCI_SYSOPER)
        return LogonMode::SysOper;
    return LogonMode::Normal;
}

std::string ociText(const OraText *p, ub4 len)
{
    return p ? std::string(reinterpret_cast<const char *>(p), len) : std::string();
}

} // namespace

VNSIM_EXPORT sword OCISessionBegin(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4 credt,
                                   ub4 mode)
{
    SvcCtx *svc;
    ErrorH *e;
    if (!args(svchp, errhp, svc, e))
        return OCI_INVALID_HANDLE;
    auto *usr = as<SessionH>(usrhp, OCI_HTYPE_SESSION);
    if (!usr)
        return OCI_INVALID_HANDLE;
    auto *srv = as<ServerH>(svc->server, OCI_HTYPE_SERVER);
    if (!srv || !srv->attached)
        return setErrorCode(e, 24327);
    if (usr->conn)
        return setErrorCode(e, 24313);
    if (credt != OCI_CRED_RDBMS && credt != OCI_CRED_EXT)
        return setErrorCode(e, 24801);
    return guarded(e, [&]() -> sword {
        return beginSession(svc, srv, e, usr, credt == OCI_CRED_EXT, logonMode(mode));
    });
}

// The password changed with the old one, for a user whose password expired
// among others. With a session begun on the service context the change is
// all; without one, OCI_AUTH begins the session handle the service context
// holds with the new password, and the user stays logged on.
VNSIM_EXPORT sword OCIPasswordChange(OCISvcCtx *svchp, OCIError *errhp, const OraText *user_name,
                                     ub4 usernm_len, const OraText *opasswd, ub4 opasswd_len,
                                     const OraText *npasswd, ub4 npasswd_len, ub4 mode)
{
    SvcCtx *svc;
    ErrorH *e;
    if (!args(svchp, errhp, svc, e))
        return OCI_INVALID_HANDLE;
    auto *srv = as<ServerH>(svc->server, OCI_HTYPE_SERVER);
    if (!srv || !srv->attached)
        return setErrorCode(e, 24327);
    SessionH *usr = svc->session ? as<SessionH>(svc->session, OCI_HTYPE_SESSION) : nullptr;
    const bool begun = usr && usr->conn;
    if ((mode & OCI_AUTH) && !begun && !usr)
        return OCI_INVALID_HANDLE;
    const std::string user = ociText(user_name, usernm_len);
    const std::string oldPassword = ociText(opasswd, opasswd_len);
    const std::string newPassword = ociText(npasswd, npasswd_len);
    return guarded(e, [&]() -> sword {
        if (sword f = fault("logon", nullptr, e, user); f != OCI_SUCCESS)
            return f;
        Session::changePassword(srv->instance, user, oldPassword, newPassword);
        if (begun || !(mode & OCI_AUTH))
            return OCI_SUCCESS;
        usr->user = user;
        usr->password = newPassword;
        return beginSession(svc, srv, e, usr, false, logonMode(mode));
    });
}

VNSIM_EXPORT sword OCISessionEnd(OCISvcCtx *svchp, OCIError *errhp, OCISession *usrhp, ub4)
{
    SvcCtx *svc;
    ErrorH *e;
    if (!args(svchp, errhp, svc, e))
        return OCI_INVALID_HANDLE;
    SessionH *usr = usrhp ? as<SessionH>(usrhp, OCI_HTYPE_SESSION)
                          : as<SessionH>(svc->session, OCI_HTYPE_SESSION);
    if (!usr)
        return OCI_INVALID_HANDLE;
    auto conn = usr->conn;
    if (!conn)
        return setErrorCode(e, 1012);
    if (sword s = checkNoPending(*conn, e); s != OCI_SUCCESS)
        return s;
    return guarded(e, [&]() -> sword {
        std::lock_guard lock(conn->m);
        usr->conn.reset();
        if (conn->dropped)
            return setErrorCode(e, 3114);
        if (conn->ended)
            return setErrorCode(e, 1012);
        conn->ended = true;
        conn->session->end();
        return OCI_SUCCESS;
    });
}

namespace {

// OCIBreak and OCIReset take a service context or a server handle (nothing
// to do on the latter) and an optional error handle. The connection of the
// service context, if any; false for a handle that is neither.
bool breakTarget(void *hndlp, OCIError *errhp, std::shared_ptr<Conn> &conn)
{
    SvcCtx *svc = as<SvcCtx>(hndlp, OCI_HTYPE_SVCCTX);
    if (!svc && !as<ServerH>(hndlp, OCI_HTYPE_SERVER))
        return false;
    if (errhp && !as<ErrorH>(errhp, OCI_HTYPE_ERROR))
        return false;
    if (svc)
        conn = connOf(svc);
    return true;
}

} // namespace

VNSIM_EXPORT sword OCIBreak(void *hndlp, OCIError *errhp)
{
    std::shared_ptr<Conn> conn;
    if (!breakTarget(hndlp, errhp, conn))
        return OCI_INVALID_HANDLE;
    // Only a call in progress is interrupted: a break with nothing running
    // must not fail the next call.
    const bool pending = conn && breakAsync(*conn);
    if (conn && (conn->busy > 0 || pending)) {
        conn->cancelled = true;
        // A delay of this layer is interrupted by the flag alone; the
        // engine's cancel would otherwise hit the session's next call.
        if (conn->session && !conn->inDelay)
            conn->session->cancel();
    }
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIReset(void *hndlp, OCIError *errhp)
{
    std::shared_ptr<Conn> conn;
    if (!breakTarget(hndlp, errhp, conn))
        return OCI_INVALID_HANDLE;
    if (conn) {
        // A non-blocking call still running is given up: it is broken and
        // its answer dropped once it has ended.
        settleAsync(*conn);
        conn->needsReset = false;
        ++conn->resetEpoch; // pending piece state of every statement is void
        conn->cancelled = false;
        if (conn->session && !conn->ended)
            conn->session->clearCancel();
        discardPieces(conn.get());
    }
    return OCI_SUCCESS;
}

namespace {

// Runs a transaction-control text on the session (SET TRANSACTION ...).
void runText(Conn &c, const std::string &sql)
{
    auto st = c.session->prepare(sql);
    st->execute({});
}

template <class F> sword onConn(OCISvcCtx *svchp, OCIError *errhp, const char *call, F &&f)
{
    SvcCtx *svc;
    ErrorH *e;
    if (!args(svchp, errhp, svc, e))
        return OCI_INVALID_HANDLE;
    auto conn = connOf(svc);
    if (sword s = checkConn(conn.get(), e); s != OCI_SUCCESS)
        return s;
    Busy busy(conn.get());
    std::lock_guard lock(conn->m);
    return guarded(e, [&]() -> sword {
        if (sword s = fault(call, conn.get(), e); s != OCI_SUCCESS)
            return s;
        return f(*svc, *conn, e);
    });
}

TransH *transOf(SvcCtx &svc)
{
    return as<TransH>(svc.trans, OCI_HTYPE_TRANS);
}

// The engine keeps uncommitted work in the session that did it, so a branch
// resumed by another connection of the same user trades engine sessions with
// the connection holding the work: the resumer carries the branch on and the
// other goes on, free of the branch, in the resumer's former session.
void takeBranchWork(Conn &c, const std::shared_ptr<Session> &work)
{
    if (!work || work == c.session)
        return;
    for (const auto &other : liveConns()) {
        if (other.get() == &c || other->session != work || other->user != c.user)
            continue;
        std::lock_guard lock(other->m);
        std::swap(other->session, c.session);
        return;
    }
}

} // namespace

VNSIM_EXPORT sword OCITransStart(OCISvcCtx *svchp, OCIError *errhp, uword, ub4 flags)
{
    return onConn(svchp, errhp, "transstart", [&](SvcCtx &svc, Conn &c, ErrorH *e) -> sword {
        TransH *t = transOf(svc);
        bool global = (flags & (OCI_TRANS_NEW | OCI_TRANS_RESUME | OCI_TRANS_JOIN)) != 0;
        if (!global) {
            if (flags & OCI_TRANS_READONLY)
                runText(c, "SET TRANSACTION READ ONLY");
            else if (flags & OCI_TRANS_SERIALIZABLE)
                runText(c, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
            else if (flags & OCI_TRANS_READWRITE)
                runText(c, "SET TRANSACTION READ WRITE");
            c.instance->record(c.sid(), "transstart", "local " + std::to_string(flags), 0);
            return OCI_SUCCESS;
        }
        if (!t || !t->hasXid)
            return setErrorCode(e, 24756);
        std::string key = xidKey(t->xid);
        std::unique_lock lock(xidMutex);
        auto it = xids.find(key);
        if (flags & OCI_TRANS_NEW) {
            if (it != xids.end())
                return setErrorCode(e, 24757);
            xids[key] = GlobalTx{GlobalTx::State::Active, &c, c.session};
        } else {
            if (it == xids.end() || it->second.state != GlobalTx::State::Detached)
                return setErrorCode(e, 24756);
            it->second.state = GlobalTx::State::Active;
            it->second.owner = &c;
            const std::shared_ptr<Session> work = it->second.work;
            lock.unlock(); // the other connection's calls take this lock under their own
            takeBranchWork(c, work);
        }
        c.instance->record(c.sid(), "transstart", "global " + std::to_string(flags), 0);
        return OCI_SUCCESS;
    });
}

namespace {

// Ends the global transaction of svc's transaction handle, if any.
void endGlobal(SvcCtx &svc)
{
    TransH *t = transOf(svc);
    if (!t || !t->hasXid)
        return;
    std::lock_guard lock(xidMutex);
    xids.erase(xidKey(t->xid));
}

} // namespace

VNSIM_EXPORT sword OCITransCommit(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return onConn(svchp, errhp, "commit", [&](SvcCtx &svc, Conn &c, ErrorH *) -> sword {
        c.session->commit(); // journalled by the server
        endGlobal(svc);
        return OCI_SUCCESS;
    });
}

VNSIM_EXPORT sword OCITransRollback(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return onConn(svchp, errhp, "rollback", [&](SvcCtx &svc, Conn &c, ErrorH *) -> sword {
        c.session->rollback(); // journalled by the server
        endGlobal(svc);
        return OCI_SUCCESS;
    });
}

namespace {

// Runs f on the registry entry of the service context's XID, under the
// registry's lock; ORA-24756 when the transaction handle names none.
template <class F> sword onGlobal(SvcCtx &svc, ErrorH *e, F &&f)
{
    TransH *t = transOf(svc);
    if (!t || !t->hasXid)
        return setErrorCode(e, 24756);
    std::lock_guard lock(xidMutex);
    auto it = xids.find(xidKey(t->xid));
    if (it == xids.end())
        return setErrorCode(e, 24756);
    return f(it);
}

} // namespace

VNSIM_EXPORT sword OCITransDetach(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return onConn(svchp, errhp, "transdetach", [&](SvcCtx &svc, Conn &, ErrorH *e) -> sword {
        return onGlobal(svc, e, [&](auto it) -> sword {
            it->second.state = GlobalTx::State::Detached;
            it->second.owner = nullptr;
            return OCI_SUCCESS;
        });
    });
}

VNSIM_EXPORT sword OCITransPrepare(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return onConn(svchp, errhp, "transprepare", [&](SvcCtx &svc, Conn &c, ErrorH *e) -> sword {
        return onGlobal(svc, e, [&](auto it) -> sword {
            if (!c.session->inTransaction()) {
                xids.erase(it); // a read-only branch has nothing to commit
                addWarning(e, OraError(24767, "ORA-24767: transaction branch prepare returns "
                                              "read-only"));
                return OCI_SUCCESS_WITH_INFO;
            }
            it->second.state = GlobalTx::State::Prepared;
            return OCI_SUCCESS;
        });
    });
}

VNSIM_EXPORT sword OCITransForget(OCISvcCtx *svchp, OCIError *errhp, ub4)
{
    return onConn(svchp, errhp, "transforget", [&](SvcCtx &svc, Conn &, ErrorH *e) -> sword {
        return onGlobal(svc, e, [&](auto it) -> sword {
            xids.erase(it);
            return OCI_SUCCESS;
        });
    });
}
