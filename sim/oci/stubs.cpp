// Entry points the access layer binds but never calls. They exist so that
// binding by name succeeds; calling one answers ORA-03001 on its error
// handle (never a crash).
#include "oci/ocisim.h"

using namespace vnsim;
using namespace vnsim::oci;

namespace {

sword unimplemented(OCIError *errhp)
{
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!e)
        return OCI_INVALID_HANDLE;
    return setErrorCode(e, 3001);
}

} // namespace

VNSIM_EXPORT sword OCIDefineArrayOfStruct(OCIDefine *defnp, OCIError *errhp, ub4 pvskip,
                                          ub4 indskip, ub4 rlskip, ub4 rcskip)
{
    auto *d = as<DefineH>(defnp, OCI_HTYPE_DEFINE);
    auto *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!d || !e)
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    std::lock_guard lock(d->stmt->m);
    d->s.valueSkip = pvskip;
    d->s.indSkip = indskip;
    d->s.lenSkip = rlskip;
    d->s.rcodeSkip = rcskip;
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCIResultSetToStmt(OCIResult *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIBindDynamic(OCIBind *, OCIError *errhp, void *, OCICallbackInBind, void *,
                                  OCICallbackOutBind)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDescribeAny(OCISvcCtx *, OCIError *errhp, void *, ub4, ub1, ub1, ub1,
                                  OCIDescribe *)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCILobAppend(OCISvcCtx *, OCIError *errhp, OCILobLocator *, OCILobLocator *)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCILobCopy(OCISvcCtx *, OCIError *errhp, OCILobLocator *, OCILobLocator *, ub4,
                              ub4, ub4)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCILobEnableBuffering(OCISvcCtx *, OCIError *errhp, OCILobLocator *)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCILobDisableBuffering(OCISvcCtx *, OCIError *errhp, OCILobLocator *)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCILobErase(OCISvcCtx *, OCIError *errhp, OCILobLocator *, ub4 *, ub4)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCILobFileExists(OCISvcCtx *, OCIError *errhp, OCILobLocator *, boolean *)
{
    return unimplemented(errhp);
}

#ifndef VNSIM_OMIT_LOBFLUSH
VNSIM_EXPORT sword OCILobFlushBuffer(OCISvcCtx *, OCIError *errhp, OCILobLocator *, ub4)
{
    return unimplemented(errhp);
}
#endif

VNSIM_EXPORT sword OCILobLoadFromFile(OCISvcCtx *, OCIError *errhp, OCILobLocator *,
                                      OCILobLocator *, ub4, ub4, ub4)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathAbort(OCIDirPathCtx *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathDataSave(OCIDirPathCtx *, OCIError *errhp, ub4)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathFinish(OCIDirPathCtx *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathFlushRow(OCIDirPathCtx *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathPrepare(OCIDirPathCtx *, OCISvcCtx *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathLoadStream(OCIDirPathCtx *, OCIDirPathStream *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathColArrayEntryGet(OCIDirPathColArray *, OCIError *errhp, ub4, ub2,
                                              ub1 **, ub4 *, ub1 *)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathColArrayEntrySet(OCIDirPathColArray *, OCIError *errhp, ub4, ub2,
                                              ub1 *, ub4, ub1)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathColArrayRowGet(OCIDirPathColArray *, OCIError *errhp, ub4, ub1 ***,
                                            ub4 **, ub1 **)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathColArrayReset(OCIDirPathColArray *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathColArrayToStream(OCIDirPathColArray *, const OCIDirPathCtx *,
                                              OCIDirPathStream *, OCIError *errhp, ub4, ub4)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathStreamReset(OCIDirPathStream *, OCIError *errhp)
{
    return unimplemented(errhp);
}

VNSIM_EXPORT sword OCIDirPathStreamToStream(OCIDirPathStream *, OCIDirPathStream *,
                                            OCIError *errhp)
{
    return unimplemented(errhp);
}
