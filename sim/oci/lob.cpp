// LOB and file locators: length, polling read, write, trim, open and close.
// CLOB offsets and amounts are characters, BLOB ones bytes; a temporary LOB
// (no row behind it) is kept in the locator itself.
#include "oci/values.h"

#include "engine/sql/lobfunctions.h"

#include <cstring>

using namespace vnsim;
using namespace vnsim::oci;

namespace {

bool isClob(const LobRef &r) { return r.kind == LobKind::Clob || r.kind == LobKind::NClob; }
bool isTemp(const LobRef &r) { return r.row == 0 && r.kind != LobKind::BFile; }

LobLoc *locator(const void *p)
{
    auto *l = static_cast<LobLoc *>(lookup(p, 0));
    if (!l || (l->type != OCI_DTYPE_LOB && l->type != OCI_DTYPE_FILE))
        return nullptr;
    return l;
}

// The common frame of a LOB call on a service context.
template <class F>
sword lobCall(OCISvcCtx *svchp, OCIError *errhp, const void *locp, const char *call, F &&f)
{
    auto *svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    LobLoc *l = locator(locp);
    if (!svc || !e || !l)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    auto *sh = as<SessionH>(svc->session, OCI_HTYPE_SESSION);
    std::shared_ptr<Conn> conn = sh ? sh->conn : nullptr;
    if (sword c = checkConn(conn.get(), e); c != OCI_SUCCESS)
        return c;
    Busy busy(conn.get());
    std::lock_guard lock(conn->m);
    return guarded(e, [&]() -> sword {
        if (sword s = fault(call, conn.get(), e); s != OCI_SUCCESS)
            return s;
        return f(*l, conn, e);
    });
}

uint64_t lobLength(LobLoc &l, const std::shared_ptr<Conn> &c)
{
    if (isTemp(l.ref) || (l.ref.kind == LobKind::BFile && l.ref.row == 0))
        return uint64_t(l.ref.temporary.units());
    return c->session->lobLength(l.ref);
}

std::string lobRead(LobLoc &l, const std::shared_ptr<Conn> &c, uint64_t offset, uint64_t amount)
{
    if (isTemp(l.ref) || (l.ref.kind == LobKind::BFile && l.ref.row == 0))
        return l.ref.temporary.slice(int64_t(std::min<uint64_t>(offset, INT64_MAX)),
                                     int64_t(std::min<uint64_t>(amount, INT64_MAX)));
    return c->session->lobRead(l.ref, offset, amount);
}

void lobWrite(LobLoc &l, const std::shared_ptr<Conn> &c, uint64_t offset, const std::string &data)
{
    if (!isTemp(l.ref)) {
        c->session->lobWrite(l.ref, offset, data);
        return;
    }
    l.ref.temporary.overwrite(int64_t(std::min<uint64_t>(offset, INT64_MAX)), data, !isClob(l.ref));
}

} // namespace

VNSIM_EXPORT sword OCILobAssign(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *src_locp,
                                OCILobLocator **dst_locpp)
{
    auto *env = as<Env>(envhp, OCI_HTYPE_ENV);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    LobLoc *src = locator(src_locp);
    if (!env || !e || !src || !dst_locpp)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    LobLoc *dst = nullptr;
    if (*dst_locpp) {
        dst = locator(*dst_locpp);
        if (!dst)
            return OCI_INVALID_HANDLE;
    } else {
        dst = new LobLoc(src->type, env);
        registerHandle(dst, env);
        *dst_locpp = reinterpret_cast<OCILobLocator *>(dst);
    }
    if (dst != src) {
        dst->init = src->init;
        dst->ref = src->ref;
        dst->dirAlias = src->dirAlias;
        dst->fileName = src->fileName;
        dst->open = false;
        dst->reading = false;
        dst->writing = false;
    }
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCILobLocatorIsInit(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *locp,
                                       boolean *is_initialized)
{
    auto *env = as<Env>(envhp, OCI_HTYPE_ENV);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    LobLoc *l = locator(locp);
    if (!env || !e || !l)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    if (!is_initialized)
        return setErrorCode(e, 1009);
    *is_initialized = l->init ? 1 : 0;
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCILobGetLength(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp,
                                   ub4 *lenp)
{
    return lobCall(svchp, errhp, locp, "lob", [&](LobLoc &l, auto &c, ErrorH *e) -> sword {
        if (!l.init)
            return setErrorCode(e, 22275);
        if (!lenp)
            return setErrorCode(e, 1009);
        *lenp = static_cast<ub4>(lobLength(l, c));
        return OCI_SUCCESS;
    });
}

VNSIM_EXPORT sword OCILobRead(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp,
                              ub4 offset, void *bufp, ub4 bufl, void *ctxp,
                              OCICallbackLobRead cbfp, ub2, ub1)
{
    return lobCall(svchp, errhp, locp, "lobread", [&](LobLoc &l, auto &c, ErrorH *e) -> sword {
        if (!l.init)
            return setErrorCode(e, 22275);
        if (!amtp || !bufp || bufl == 0)
            return setErrorCode(e, 24801);
        if (l.type == OCI_DTYPE_FILE && !l.open && l.ref.row != 0)
            return setErrorCode(e, 22289, {"FILEREAD"});
        if (l.reading && l.epoch != c->resetEpoch)
            l.reading = false; // OCIReset abandoned the read in progress
        if (!l.reading) {
            if (offset == 0)
                return setErrorCode(e, 24801);
            uint64_t len = lobLength(l, c);
            if (offset > len) {
                *amtp = 0;
                return OCI_NO_DATA;
            }
            uint64_t rest = len - offset + 1;
            uint64_t amount = *amtp == 0 ? rest : std::min<uint64_t>(*amtp, rest);
            l.pending = lobRead(l, c, offset, amount);
            if (isClob(l.ref) && convertsText(c))
                l.pending = toClientText(l.pending, c->clientCharset);
            l.pendingPos = 0;
            l.reading = true;
            l.epoch = c->resetEpoch;
        }
        const bool clob = isClob(l.ref);
        auto nextPiece = [&]() {
            std::string_view rest = std::string_view(l.pending).substr(l.pendingPos);
            size_t n = rest.size() <= bufl ? rest.size() : clob ? utf8Fit(rest, bufl) : bufl;
            if (n == 0)
                n = std::min<size_t>(bufl, rest.size()); // a character wider than the buffer
            std::memcpy(bufp, rest.data(), n);
            l.pendingPos += n;
            return n;
        };
        if (cbfp) {
            // callback mode: every piece goes to the callback, the last one too
            ub4 total = 0;
            for (;;) {
                size_t n = nextPiece();
                total += static_cast<ub4>(n);
                bool last = l.pendingPos >= l.pending.size();
                ub1 piece = last ? OCI_LAST_PIECE : total == n ? OCI_FIRST_PIECE : OCI_NEXT_PIECE;
                if (cbfp(ctxp, bufp, static_cast<ub4>(n), piece) != OCI_CONTINUE || last)
                    break;
            }
            l.reading = false;
            l.pending.clear();
            *amtp = total;
            return OCI_SUCCESS;
        }
        size_t n = nextPiece();
        *amtp = static_cast<ub4>(n);
        c->instance->record(c->sid(), "lobread",
                            "offset " + std::to_string(offset) + ", " + std::to_string(n) +
                                " bytes",
                            0);
        if (l.pendingPos < l.pending.size())
            return OCI_NEED_DATA;
        l.reading = false;
        l.pending.clear();
        return OCI_SUCCESS;
    });
}

namespace {

// OCILobWrite at `offset`, or OCILobWriteAppend at the LOB's end as it
// stands when the write's last piece comes.
sword writeLob(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp, ub4 offset, void *bufp,
               ub4 buflen, ub1 piece, bool append)
{
    return lobCall(svchp, errhp, locp, "lobwrite", [&](LobLoc &l, auto &c, ErrorH *e) -> sword {
        if (!l.init)
            return setErrorCode(e, 22275);
        if (l.type == OCI_DTYPE_FILE || l.ref.kind == LobKind::BFile)
            return setErrorCode(e, 3001); // files are read-only
        if (!amtp || (!bufp && buflen > 0))
            return setErrorCode(e, 24801);
        std::string data(static_cast<const char *>(bufp), buflen);
        if (!isClob(l.ref) && *amtp > 0 && *amtp < buflen && piece == OCI_ONE_PIECE)
            data.resize(*amtp);
        switch (piece) {
        case OCI_ONE_PIECE:
            break;
        case OCI_FIRST_PIECE:
            if (offset == 0 && !append)
                return setErrorCode(e, 24801);
            l.writing = true;
            l.epoch = c->resetEpoch;
            l.writeOffset = offset;
            l.writeBuf = data;
            return OCI_NEED_DATA;
        case OCI_NEXT_PIECE:
            if (l.writing && l.epoch != c->resetEpoch)
                l.writing = false;
            if (!l.writing)
                return setErrorCode(e, 1010);
            l.writeBuf += data;
            return OCI_NEED_DATA;
        case OCI_LAST_PIECE:
            if (l.writing && l.epoch != c->resetEpoch)
                l.writing = false;
            if (!l.writing)
                return setErrorCode(e, 1010);
            data = l.writeBuf + data;
            offset = l.writeOffset;
            l.writing = false;
            l.writeBuf.clear();
            break;
        default:
            return setErrorCode(e, 24801);
        }
        if (offset == 0 && !append)
            return setErrorCode(e, 24801);
        if (isClob(l.ref) && convertsText(c))
            data = fromClientText(data, c->clientCharset);
        const uint64_t at = append ? lobLength(l, c) + 1 : offset;
        lobWrite(l, c, at, data);
        *amtp = static_cast<ub4>(lobUnits(data, !isClob(l.ref)));
        c->instance->record(c->sid(), "lobwrite",
                            "offset " + std::to_string(at) + ", " + std::to_string(data.size()) + " bytes", 0);
        return OCI_SUCCESS;
    });
}

} // namespace

VNSIM_EXPORT sword OCILobWrite(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp,
                               ub4 offset, void *bufp, ub4 buflen, ub1 piece, void *,
                               OCICallbackLobWrite, ub2, ub1)
{
    return writeLob(svchp, errhp, locp, amtp, offset, bufp, buflen, piece, false);
}

VNSIM_EXPORT sword OCILobWriteAppend(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp, void *bufp,
                                     ub4 buflen, ub1 piece, void *, OCICallbackLobWrite, ub2, ub1)
{
    return writeLob(svchp, errhp, locp, amtp, 0, bufp, buflen, piece, true);
}

VNSIM_EXPORT sword OCILobTrim(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 newlen)
{
    return lobCall(svchp, errhp, locp, "lobtrim", [&](LobLoc &l, auto &c, ErrorH *e) -> sword {
        if (!l.init)
            return setErrorCode(e, 22275);
        if (l.type == OCI_DTYPE_FILE || l.ref.kind == LobKind::BFile)
            return setErrorCode(e, 3001);
        c->instance->record(c->sid(), "lobtrim", "length " + std::to_string(newlen), 0);
        if (!isTemp(l.ref)) {
            c->session->lobTrim(l.ref, newlen);
            return OCI_SUCCESS;
        }
        if (newlen > lobLength(l, c))
            return setErrorCode(e, 22926);
        l.ref.temporary.trim(newlen);
        return OCI_SUCCESS;
    });
}

namespace {

// Internal LOBs and files open, close and answer is-open alike; a file opens
// for reading only, and only an internal LOB refuses a second open.
sword openLob(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub1 mode, bool file)
{
    return lobCall(svchp, errhp, locp, "lobopen", [&](LobLoc &l, auto &, ErrorH *e) -> sword {
        if (!l.init)
            return setErrorCode(e, 22275);
        if (file ? mode != OCI_FILE_READONLY
                 : mode != OCI_LOB_READONLY && mode != OCI_LOB_READWRITE)
            return setErrorCode(e, 24801);
        if (l.open && !file)
            return setErrorCode(e, 22293);
        l.open = true;
        l.openMode = mode;
        return OCI_SUCCESS;
    });
}

sword closeLob(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, const char *what)
{
    return lobCall(svchp, errhp, locp, "lobclose", [&](LobLoc &l, auto &, ErrorH *e) -> sword {
        if (!l.open)
            return setErrorCode(e, 22289, {what});
        l.open = false;
        l.reading = false;
        l.pending.clear();
        return OCI_SUCCESS;
    });
}

sword lobIsOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, boolean *flag)
{
    return lobCall(svchp, errhp, locp, "lob", [&](LobLoc &l, auto &, ErrorH *e) -> sword {
        if (!flag)
            return setErrorCode(e, 1009);
        *flag = l.open ? 1 : 0;
        return OCI_SUCCESS;
    });
}

} // namespace

VNSIM_EXPORT sword OCILobOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub1 mode)
{
    return openLob(svchp, errhp, locp, mode, false);
}

VNSIM_EXPORT sword OCILobClose(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp)
{
    return closeLob(svchp, errhp, locp, "CLOSE");
}

VNSIM_EXPORT sword OCILobIsOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp,
                                boolean *flag)
{
    return lobIsOpen(svchp, errhp, locp, flag);
}

VNSIM_EXPORT sword OCILobFileOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep,
                                  ub1 mode)
{
    return openLob(svchp, errhp, filep, mode, true);
}

VNSIM_EXPORT sword OCILobFileClose(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep)
{
    return closeLob(svchp, errhp, filep, "FILECLOSE");
}

VNSIM_EXPORT sword OCILobFileIsOpen(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *filep,
                                    boolean *flag)
{
    return lobIsOpen(svchp, errhp, filep, flag);
}

VNSIM_EXPORT sword OCILobFileSetName(OCIEnv *envhp, OCIError *errhp, OCILobLocator **filepp,
                                     const OraText *dir_alias, ub2 d_length,
                                     const OraText *filename, ub2 f_length)
{
    auto *env = as<Env>(envhp, OCI_HTYPE_ENV);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!env || !e || !filepp)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    LobLoc *l = nullptr;
    if (*filepp) {
        l = locator(*filepp);
        if (!l || l->type != OCI_DTYPE_FILE)
            return OCI_INVALID_HANDLE;
    } else {
        l = new LobLoc(OCI_DTYPE_FILE, env);
        registerHandle(l, env);
        *filepp = reinterpret_cast<OCILobLocator *>(l);
    }
    l->dirAlias.assign(reinterpret_cast<const char *>(dir_alias), dir_alias ? d_length : 0);
    l->fileName.assign(reinterpret_cast<const char *>(filename), filename ? f_length : 0);
    l->ref = LobRef{};
    l->ref.kind = LobKind::BFile;
    l->init = true;
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCILobFileGetName(OCIEnv *envhp, OCIError *errhp, const OCILobLocator *filep,
                                     OraText *dir_alias, ub2 *d_length, OraText *filename,
                                     ub2 *f_length)
{
    auto *env = as<Env>(envhp, OCI_HTYPE_ENV);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    LobLoc *l = locator(filep);
    if (!env || !e || !l || l->type != OCI_DTYPE_FILE)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    auto put = [](OraText *dst, ub2 *len, const std::string &s) {
        if (!len)
            return;
        size_t n = std::min<size_t>(s.size(), *len);
        if (dst)
            std::memcpy(dst, s.data(), n);
        *len = static_cast<ub2>(n);
    };
    put(dir_alias, d_length, l->dirAlias);
    put(filename, f_length, l->fileName);
    return OCI_SUCCESS;
}
