// Handle and descriptor management, error records, attributes, and the
// client release answered by OCIClientVersion.
#include "oci/convert.h"
#include "oci/ocisim.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#ifndef VNSIM_VERSION
#define VNSIM_VERSION "11.1"
#endif

namespace vnsim::oci {

// --- registry ------------------------------------------------------------------

namespace {

struct Registry {
    std::mutex m;
    std::unordered_map<const void *, Handle *> live;
    std::deque<Handle *> tombstones;
};

Registry &registry()
{
    static Registry *r = new Registry; // outlives every static destructor
    return *r;
}

constexpr size_t kTombstones = 4096;

void collect(Handle *h, std::vector<Handle *> &out)
{
    for (Handle *c : h->children)
        collect(c, out);
    h->children.clear();
    out.push_back(h);
}

} // namespace

void registerHandle(Handle *h, Handle *parent)
{
    auto &r = registry();
    std::lock_guard lock(r.m);
    h->parent = parent;
    if (parent)
        parent->children.push_back(h);
    r.live[h] = h;
}

Handle *lookup(const void *p, ub4 type)
{
    if (!p)
        return nullptr;
    auto &r = registry();
    std::lock_guard lock(r.m);
    auto it = r.live.find(p);
    if (it == r.live.end())
        return nullptr;
    Handle *h = it->second;
    if (h->magic != kMagic || (type != 0 && h->type != type))
        return nullptr;
    return h;
}

void freeHandle(Handle *h)
{
    std::vector<Handle *> all;
    {
        auto &r = registry();
        std::lock_guard lock(r.m);
        if (h->parent) {
            auto &sib = h->parent->children;
            sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
        }
        collect(h, all);
        for (Handle *x : all)
            r.live.erase(x);
    }
    for (Handle *x : all) {
        try {
            x->release();
        } catch (...) {
        }
    }
    auto &r = registry();
    std::vector<Handle *> drop;
    {
        std::lock_guard lock(r.m);
        for (Handle *x : all) {
            x->magic = 0;
            r.tombstones.push_back(x);
        }
        while (r.tombstones.size() > kTombstones) {
            drop.push_back(r.tombstones.front());
            r.tombstones.pop_front();
        }
    }
    for (Handle *x : drop)
        delete x;
}

std::vector<std::pair<ub4, size_t>> liveCounts()
{
    std::map<ub4, size_t> n;
    auto &r = registry();
    std::lock_guard lock(r.m);
    for (auto &[p, h] : r.live)
        ++n[h->type];
    return {n.begin(), n.end()};
}

void discardPieces(const Conn *conn)
{
    std::vector<Stmt *> mine;
    {
        auto &r = registry();
        std::lock_guard lock(r.m);
        for (auto &[p, h] : r.live)
            if (h->type == OCI_HTYPE_STMT && static_cast<Stmt *>(h)->conn.get() == conn)
                mine.push_back(static_cast<Stmt *>(h));
    }
    for (Stmt *s : mine) {
        // a statement busy on another thread keeps its state until its next
        // call, which sees the new reset count and discards it then
        std::unique_lock lock(s->m, std::try_to_lock);
        if (!lock.owns_lock())
            continue;
        s->pend = Stmt::Pending{};
        s->piece = PieceState{};
    }
}

StatementCounts statementCounts()
{
    StatementCounts out;
    auto &r = registry();
    std::lock_guard lock(r.m);
    for (auto &[p, h] : r.live) {
        if (h->type != OCI_HTYPE_STMT)
            continue;
        auto *s = static_cast<Stmt *>(h);
        if (s->open)
            ++out.openCursors;
        if (s->piece.phase != PieceState::Phase::None)
            ++out.pendingPieces;
    }
    return out;
}

// --- errors --------------------------------------------------------------------

namespace {

ErrorRecord record(int code, std::string text)
{
    if (text.size() > 510)
        text.resize(510);
    if (text.empty() || text.back() != '\n')
        text.push_back('\n');
    return {code, std::move(text)};
}

} // namespace

void clearErrors(ErrorH *e)
{
    if (!e)
        return;
    std::lock_guard lock(e->m);
    e->records.clear();
    e->parseOffset = 0;
}

sword setError(ErrorH *e, int code, const std::string &text)
{
    if (e) {
        std::lock_guard lock(e->m);
        e->records.clear();
        e->records.push_back(record(code, text));
    }
    return OCI_ERROR;
}

sword setOraError(ErrorH *e, const OraError &err)
{
    if (e) {
        std::lock_guard lock(e->m);
        e->records.clear();
        e->records.push_back(record(err.code, err.message));
        for (const auto &x : err.extraRecords) {
            int code = 0;
            std::sscanf(x.c_str(), "ORA-%d", &code);
            e->records.push_back(record(code, x));
        }
        e->parseOffset = static_cast<ub2>(std::min<unsigned>(err.parseOffset, 65535));
    }
    return OCI_ERROR;
}

sword setErrorCode(ErrorH *e, int code, const std::vector<std::string> &args)
{
    return setOraError(e, oraError(code, args));
}

void addWarning(ErrorH *e, const OraError &err)
{
    if (!e)
        return;
    std::lock_guard lock(e->m);
    e->records.push_back(record(err.code, err.message));
}

// --- client release ------------------------------------------------------------

long ClientVersion::number() const
{
    return f[0] * 100000000L + f[1] * 1000000L + f[2] * 10000L + f[3] * 100L + f[4];
}

bool parseRelease(const std::string &text, ClientVersion &out)
{
    ClientVersion v;
    int n = 0;
    size_t i = 0;
    while (i < text.size() && n < 5) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        long x = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            x = x * 10 + (text[i++] - '0');
            if (x > 9999)
                return false;
        }
        v.f[n++] = static_cast<int>(x);
        if (i < text.size()) {
            if (text[i] != '.')
                return false;
            ++i;
        }
    }
    if (n == 0 || i != text.size())
        return false;
    out = v;
    return true;
}

namespace {

std::mutex versionMutex;
bool versionOverride = false;
ClientVersion overrideVersion;

// The release in "libclntsh.so.<release>" (any folder), if the name has one.
bool releaseOfName(const std::string &path, ClientVersion &v)
{
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::string stem = "libclntsh.so.";
    if (base.compare(0, stem.size(), stem) != 0)
        return false;
    return parseRelease(base.substr(stem.size()), v);
}

ClientVersion fromLoadedName()
{
    ClientVersion v;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&fromLoadedName), &info) && info.dli_fname) {
        // The first name in the chain of links that carries a release.
        std::string name = info.dli_fname;
        for (int hop = 0; hop < 16; ++hop) {
            if (releaseOfName(name, v))
                return v;
            char buf[PATH_MAX];
            ssize_t n = readlink(name.c_str(), buf, sizeof buf - 1);
            if (n <= 0)
                break;
            std::string target(buf, static_cast<size_t>(n));
            if (target[0] != '/') {
                auto slash = name.rfind('/');
                target = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) +
                         target;
            }
            name = target;
        }
    }
    parseRelease(VNSIM_VERSION, v);
    return v;
}

} // namespace

ClientVersion clientVersion()
{
    std::lock_guard lock(versionMutex);
    if (versionOverride)
        return overrideVersion;
    static const ClientVersion loaded = fromLoadedName();
    return loaded;
}

void setClientVersion(const std::string &release)
{
    std::lock_guard lock(versionMutex);
    if (release.empty()) {
        versionOverride = false;
        return;
    }
    ClientVersion v;
    if (!parseRelease(release, v))
        throw OraError(3001, "bad release " + release);
    versionOverride = true;
    overrideVersion = v;
}

// --- handle entry points ---------------------------------------------------------

void SessionH::release()
{
    // freed without OCISessionEnd: the session is abandoned (rolled back)
    if (conn)
        abandonConn(*conn);
    conn.reset();
}

void Stmt::release()
{
    std::shared_ptr<Conn> ranOn;
    {
        std::lock_guard lock(asyncMutex);
        ranOn = std::move(asyncConn);
    }
    if (ranOn)
        settleAsync(*ranOn, this);
    if (!conn)
        return;
    std::lock_guard lock(conn->m);
    try {
        if (cursor)
            cursor->close();
        if (st)
            st->closeCursor();
    } catch (...) {
    }
    cursor.reset();
    st.reset();
    conn.reset();
}

namespace {

Env *newEnv(ub4 mode, ub2 charset, ub2 ncharset)
{
    Env *env = new Env;
    env->mode = mode;
    env->charset = charset;
    env->ncharset = ncharset;
    registerHandle(env, nullptr);
    return env;
}


// The error handle argument: null is allowed by some calls, an invalid one
// never.
bool errArg(OCIError *errhp, ErrorH *&out)
{
    out = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    return out != nullptr;
}

sword writeAttr(void *dst, ub4 *sizep, const void *src, ub4 size)
{
    if (!dst)
        return OCI_ERROR;
    std::memcpy(dst, src, size);
    if (sizep)
        *sizep = size;
    return OCI_SUCCESS;
}

template <class T> sword put(void *dst, ub4 *sizep, T v)
{
    return writeAttr(dst, sizep, &v, sizeof v);
}

sword putText(void *dst, ub4 *sizep, const std::string &s)
{
    if (!dst)
        return OCI_ERROR;
    const OraText *p = reinterpret_cast<const OraText *>(s.c_str());
    std::memcpy(dst, &p, sizeof p);
    if (sizep)
        *sizep = static_cast<ub4>(s.size());
    return OCI_SUCCESS;
}

std::string textArg(const void *p, ub4 size)
{
    if (!p)
        return {};
    const char *s = static_cast<const char *>(p);
    if (size == 0)
        return {};
    return std::string(s, size);
}

ub2 dispSize(const ColumnInfo &c)
{
    switch (c.type) {
    case type::Number:
        if (c.precision > 0 && c.scale != -127)
            return static_cast<ub2>(c.precision + (c.scale > 0 ? 2 : 1));
        return 40;
    case type::Date:
        return 9;
    case type::Raw:
        return static_cast<ub2>(std::min<uint32_t>(c.size * 2, 65535));
    default:
        return static_cast<ub2>(std::min<uint32_t>(c.size, 65535));
    }
}

// The caller's extra memory of xtramem_sz bytes, owned by the handle.
void giveUserMemory(Handle *h, size_t size, void **usrmempp)
{
    if (!usrmempp)
        return;
    if (size == 0) {
        *usrmempp = nullptr;
        return;
    }
    h->userMemory = std::make_unique<char[]>(size);
    *usrmempp = h->userMemory.get();
}

sword unknownAttr(ErrorH *e, ub4 attr)
{
    return setError(e, 24315,
                    "ORA-24315: illegal attribute type (" + std::to_string(attr) + ")");
}

} // namespace

} // namespace vnsim::oci

using namespace vnsim;
using namespace vnsim::oci;

namespace {

// OCIEnvCreate and OCIEnvNlsCreate: an id of 0 takes NLS_LANG's character
// set (US7ASCII when it names none); an unknown one fails as Oracle's client
// does (ORA-12705), with no environment made.
sword makeEnv(OCIEnv **envhpp, ub4 mode, size_t xtramem_sz, void **usrmempp, ub2 charset,
              ub2 ncharset)
{
    if (!envhpp)
        return OCI_INVALID_HANDLE;
    *envhpp = nullptr;
    const std::optional<ub2> fromLang = nlsLangCharset();
    if ((charset == 0 || ncharset == 0) && !fromLang)
        return OCI_ERROR;
    if (charset == 0)
        charset = *fromLang;
    if (ncharset == 0)
        ncharset = charset;
    if (!knownCharset(charset) || !knownCharset(ncharset))
        return OCI_ERROR;
    try {
        Env *env = newEnv(mode, charset, ncharset);
        giveUserMemory(env, xtramem_sz, usrmempp);
        *envhpp = reinterpret_cast<OCIEnv *>(env);
    } catch (...) {
        *envhpp = nullptr;
        return OCI_ERROR;
    }
    return OCI_SUCCESS;
}

} // namespace

VNSIM_EXPORT sword OCIEnvCreate(OCIEnv **envhpp, ub4 mode, void *, void *(*)(void *, size_t),
                                void *(*)(void *, void *, size_t), void (*)(void *, void *),
                                size_t xtramem_sz, void **usrmempp)
{
    return makeEnv(envhpp, mode, xtramem_sz, usrmempp, 0, 0);
}

VNSIM_EXPORT sword OCIEnvNlsCreate(OCIEnv **envhpp, ub4 mode, void *, void *(*)(void *, size_t),
                                   void *(*)(void *, void *, size_t), void (*)(void *, void *),
                                   size_t xtramem_sz, void **usrmempp, ub2 charset, ub2 ncharset)
{
    return makeEnv(envhpp, mode, xtramem_sz, usrmempp, charset, ncharset);
}

namespace {
std::atomic<bool> initialized{false};
std::atomic<ub4> initMode{0};
} // namespace

VNSIM_EXPORT sword OCIInitialize(ub4 mode, void *, void *(*)(void *, size_t),
                                 void *(*)(void *, void *, size_t), void (*)(void *, void *))
{
    initMode = mode;
    initialized = true;
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIEnvInit(OCIEnv **envp, ub4, size_t xtramem_sz, void **usrmempp)
{
    if (!envp)
        return OCI_INVALID_HANDLE;
    if (!initialized) {
        *envp = nullptr;
        return OCI_ERROR; // OCIInitialize must come first
    }
    const std::optional<ub2> fromLang = nlsLangCharset();
    if (!fromLang) {
        *envp = nullptr;
        return OCI_ERROR;
    }
    try {
        Env *env = newEnv(initMode, *fromLang, *fromLang);
        giveUserMemory(env, xtramem_sz, usrmempp);
        *envp = reinterpret_cast<OCIEnv *>(env);
    } catch (...) {
        return OCI_ERROR;
    }
    return OCI_SUCCESS;
}

namespace {

// Allocation under the environment: make answers the new handle, or null for
// a type this call does not allocate (ORA-24801 on the environment).
template <class Make>
sword allocUnder(const void *parenth, void **out, size_t xtramem_sz, void **usrmempp, Make &&make)
{
    Env *env = as<Env>(parenth, OCI_HTYPE_ENV);
    if (!env || !out)
        return OCI_INVALID_HANDLE;
    try {
        Handle *h = make(env);
        if (!h) {
            *out = nullptr;
            setErrorCode(&env->envErrors, 24801, {});
            return OCI_ERROR;
        }
        giveUserMemory(h, xtramem_sz, usrmempp);
        registerHandle(h, env);
        *out = h;
    } catch (...) {
        return OCI_ERROR;
    }
    return OCI_SUCCESS;
}

} // namespace

VNSIM_EXPORT sword OCIHandleAlloc(const void *parenth, void **hndlpp, ub4 type, size_t xtramem_sz,
                                  void **usrmempp)
{
    return allocUnder(parenth, hndlpp, xtramem_sz, usrmempp, [type](Env *env) -> Handle * {
        switch (type) {
        case OCI_HTYPE_ERROR: return new ErrorH(env);
        case OCI_HTYPE_SVCCTX: return new SvcCtx(env);
        case OCI_HTYPE_STMT: return new Stmt(env);
        case OCI_HTYPE_SERVER: return new ServerH(env);
        case OCI_HTYPE_SESSION: return new SessionH(env);
        case OCI_HTYPE_TRANS: return new TransH(env);
        default: return nullptr;
        }
    });
}

VNSIM_EXPORT sword OCIHandleFree(void *hndlp, ub4 type)
{
    if (type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE)
        return OCI_INVALID_HANDLE; // freed with their statement
    Handle *h = lookup(hndlp, type);
    if (!h)
        return OCI_INVALID_HANDLE;
    freeHandle(h);
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIDescriptorAlloc(const void *parenth, void **descpp, ub4 type,
                                      size_t xtramem_sz, void **usrmempp)
{
    return allocUnder(parenth, descpp, xtramem_sz, usrmempp, [type](Env *env) -> Handle * {
        switch (type) {
        case OCI_DTYPE_LOB:
        case OCI_DTYPE_FILE: return new LobLoc(type, env);
        case OCI_DTYPE_PARAM: return new ParamH(env);
        default: return nullptr;
        }
    });
}

VNSIM_EXPORT sword OCIDescriptorFree(void *descp, ub4 type)
{
    Handle *h = lookup(descp, type);
    if (!h || (type != OCI_DTYPE_LOB && type != OCI_DTYPE_FILE && type != OCI_DTYPE_PARAM))
        return OCI_INVALID_HANDLE;
    freeHandle(h);
    return OCI_SUCCESS;
}

// sqlstate is not supported since release 8 and stays untouched.
VNSIM_EXPORT sword OCIErrorGet(void *hndlp, ub4 recordno, OraText *, sb4 *errcodep,
                               OraText *bufp, ub4 bufsiz, ub4 type)
{
    ErrorH *e = nullptr;
    if (type == OCI_HTYPE_ERROR) {
        e = as<ErrorH>(hndlp, OCI_HTYPE_ERROR);
    } else if (type == OCI_HTYPE_ENV) {
        Env *env = as<Env>(hndlp, OCI_HTYPE_ENV);
        e = env ? &env->envErrors : nullptr;
    }
    if (!e || recordno == 0)
        return OCI_INVALID_HANDLE;
    std::lock_guard lock(e->m);
    if (recordno > e->records.size())
        return OCI_NO_DATA;
    const ErrorRecord &r = e->records[recordno - 1];
    if (errcodep)
        *errcodep = r.code;
    if (bufp && bufsiz > 0) {
        size_t n = std::min<size_t>(r.text.size(), bufsiz - 1);
        std::memcpy(bufp, r.text.data(), n);
        bufp[n] = 0;
    }
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIAttrSet(void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 size,
                              ub4 attrtype, OCIError *errhp)
{
    Handle *h = lookup(trgthndlp, trghndltyp);
    ErrorH *e = nullptr;
    if (!h || !errArg(errhp, e))
        return OCI_INVALID_HANDLE;
    // Attribute calls leave the records of the last failing call alone: the
    // caller reads the parse error offset after the failure.
    switch (trghndltyp) {
    case OCI_HTYPE_SVCCTX: {
        auto *svc = static_cast<SvcCtx *>(h);
        switch (attrtype) {
        case OCI_ATTR_SERVER: {
            if (attributep && !lookup(attributep, OCI_HTYPE_SERVER))
                return OCI_INVALID_HANDLE;
            svc->server = static_cast<ServerH *>(attributep);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_SESSION: {
            if (attributep && !lookup(attributep, OCI_HTYPE_SESSION))
                return OCI_INVALID_HANDLE;
            svc->session = static_cast<SessionH *>(attributep);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_TRANS: {
            if (attributep && !lookup(attributep, OCI_HTYPE_TRANS))
                return OCI_INVALID_HANDLE;
            svc->trans = static_cast<TransH *>(attributep);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_NONBLOCKING_MODE:
            // The mode is the server connection's; before a server is set
            // in the context there is none to switch.
            if (auto *srv = as<ServerH>(svc->server, OCI_HTYPE_SERVER))
                *srv->nonBlocking = !srv->nonBlocking->load();
            return OCI_SUCCESS;
        }
        break;
    }
    case OCI_HTYPE_SERVER:
        if (attrtype == OCI_ATTR_NONBLOCKING_MODE) {
            // Each set switches the mode, whatever the value.
            auto *srv = static_cast<ServerH *>(h);
            *srv->nonBlocking = !srv->nonBlocking->load();
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_INTERNAL_NAME || attrtype == OCI_ATTR_EXTERNAL_NAME)
            return OCI_SUCCESS;
        break;
    case OCI_HTYPE_SESSION: {
        auto *s = static_cast<SessionH *>(h);
        if (attrtype == OCI_ATTR_USERNAME) {
            s->user = textArg(attributep, size);
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_PASSWORD) {
            s->password = textArg(attributep, size);
            return OCI_SUCCESS;
        }
        break;
    }
    case OCI_HTYPE_TRANS: {
        auto *t = static_cast<TransH *>(h);
        if (attrtype == OCI_ATTR_XID) {
            if (!attributep)
                return setErrorCode(e, 1009);
            std::memcpy(&t->xid, attributep, sizeof(XID));
            if (t->xid.gtrid_length < 0 || t->xid.gtrid_length > 64 || t->xid.bqual_length < 0 ||
                t->xid.bqual_length > 64)
                return setErrorCode(e, 24801);
            t->hasXid = true;
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_TRANS_NAME) {
            std::string n = textArg(attributep, size);
            if (n.size() > 64)
                return setErrorCode(e, 24801);
            t->name = n;
            return OCI_SUCCESS;
        }
        break;
    }
    default:
        break;
    }
    return unknownAttr(e, attrtype);
}

VNSIM_EXPORT sword OCIAttrGet(const void *trgthndlp, ub4 trghndltyp, void *attributep, ub4 *sizep,
                              ub4 attrtype, OCIError *errhp)
{
    Handle *h = lookup(trgthndlp, trghndltyp);
    ErrorH *e = nullptr;
    if (!h || !errArg(errhp, e))
        return OCI_INVALID_HANDLE;
    if (!attributep)
        return setErrorCode(e, 1009);
    switch (trghndltyp) {
    case OCI_HTYPE_ENV:
        if (attrtype == OCI_ATTR_ENV_CHARSET_ID)
            return put<ub2>(attributep, sizep, static_cast<Env *>(h)->charset);
        if (attrtype == OCI_ATTR_ENV_NCHARSET_ID)
            return put<ub2>(attributep, sizep, static_cast<Env *>(h)->ncharset);
        break;
    case OCI_HTYPE_SVCCTX: {
        auto *svc = static_cast<SvcCtx *>(h);
        switch (attrtype) {
        case OCI_ATTR_SERVER: return put<void *>(attributep, sizep, svc->server);
        case OCI_ATTR_SESSION: return put<void *>(attributep, sizep, svc->session);
        case OCI_ATTR_TRANS: return put<void *>(attributep, sizep, svc->trans);
        case OCI_ATTR_NONBLOCKING_MODE: {
            auto *srv = as<ServerH>(svc->server, OCI_HTYPE_SERVER);
            return put<ub1>(attributep, sizep, srv && srv->nonBlocking->load() ? 1 : 0);
        }
        }
        break;
    }
    case OCI_HTYPE_SERVER:
        if (attrtype == OCI_ATTR_NONBLOCKING_MODE)
            return put<ub1>(attributep, sizep,
                            static_cast<ServerH *>(h)->nonBlocking->load() ? 1 : 0);
        break;
    case OCI_HTYPE_SESSION:
        if (attrtype == OCI_ATTR_USERNAME)
            return putText(attributep, sizep, static_cast<SessionH *>(h)->user);
        break;
    case OCI_HTYPE_ERROR:
        if (attrtype == OCI_ATTR_PARSE_ERROR_OFFSET) {
            auto *eh = static_cast<ErrorH *>(h);
            std::lock_guard lock(eh->m);
            return put<ub2>(attributep, sizep, eh->parseOffset);
        }
        break;
    case OCI_HTYPE_STMT: {
        auto *s = static_cast<Stmt *>(h);
        std::lock_guard lock(s->m);
        switch (attrtype) {
        case OCI_ATTR_ROW_COUNT: return put<ub4>(attributep, sizep, s->rowCount);
        case OCI_ATTR_PARAM_COUNT:
            return put<ub4>(attributep, sizep, static_cast<ub4>(s->cols.size()));
        case OCI_ATTR_STMT_TYPE:
            return put<ub2>(attributep, sizep, static_cast<ub2>(s->type));
        case OCI_ATTR_PARSE_ERROR_OFFSET: {
            std::lock_guard lock2(e->m);
            return put<ub2>(attributep, sizep, e->parseOffset);
        }
        }
        break;
    }
    case OCI_DTYPE_PARAM: {
        const ColumnInfo &c = static_cast<ParamH *>(h)->col;
        switch (attrtype) {
        case OCI_ATTR_DATA_SIZE:
            return put<ub2>(attributep, sizep, static_cast<ub2>(std::min<uint32_t>(c.size, 65535)));
        case OCI_ATTR_DATA_TYPE: return put<ub2>(attributep, sizep, c.type);
        case OCI_ATTR_DISP_SIZE: return put<ub2>(attributep, sizep, dispSize(c));
        case OCI_ATTR_NAME: return putText(attributep, sizep, c.name);
        case OCI_ATTR_PRECISION: return put<sb2>(attributep, sizep, c.precision);
        case OCI_ATTR_SCALE: return put<sb1>(attributep, sizep, c.scale);
        case OCI_ATTR_IS_NULL: return put<ub1>(attributep, sizep, c.nullable ? 1 : 0);
        case OCI_ATTR_CHAR_USED: return put<ub1>(attributep, sizep, c.charUsed ? 1 : 0);
        case OCI_ATTR_CHAR_SIZE: return put<ub2>(attributep, sizep, c.charLength);
        }
        break;
    }
    default:
        break;
    }
    return unknownAttr(e, attrtype);
}

VNSIM_EXPORT void OCIClientVersion(sword *major_version, sword *minor_version, sword *update_num,
                                   sword *patch_num, sword *port_update_num)
{
    ClientVersion v = clientVersion();
    if (major_version)
        *major_version = v.f[0];
    if (minor_version)
        *minor_version = v.f[1];
    if (update_num)
        *update_num = v.f[2];
    if (patch_num)
        *patch_num = v.f[3];
    if (port_update_num)
        *port_update_num = v.f[4];
}
