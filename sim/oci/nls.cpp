// The client's globalization calls: character sets by name and id, and a
// text converted from one set into another, as a loader converts a data
// file's text. A character the target set cannot hold, or bytes that name
// none in the source set, arrive as the replacement character '?'.

#include "oci/convert.h"
#include "oci/ocisim.h"

#include <cstring>

using namespace vnsim::oci;

VNSIM_EXPORT ub2 OCINlsCharSetNameToId(void *envhp, const OraText *name)
{
    if (!as<Env>(envhp, OCI_HTYPE_ENV) || !name)
        return 0;
    return charsetIdOf(reinterpret_cast<const char *>(name));
}

VNSIM_EXPORT sword OCINlsCharSetIdToName(void *envhp, OraText *buf, size_t buflen, ub2 id)
{
    if (!as<Env>(envhp, OCI_HTYPE_ENV) || !buf)
        return OCI_INVALID_HANDLE;
    const char *name = charsetNameOf(id);
    if (!name || std::strlen(name) >= buflen)
        return OCI_ERROR;
    std::memcpy(buf, name, std::strlen(name) + 1);
    return OCI_SUCCESS;
}

VNSIM_EXPORT sword OCINlsCharSetConvert(void *envhp, OCIError *errhp, ub2 dstid, void *dstp,
                                        size_t dstlen, ub2 srcid, const void *srcp,
                                        size_t srclen, size_t *rsize)
{
    ErrorH *e = as<ErrorH>(errhp, OCI_HTYPE_ERROR);
    if (!as<Env>(envhp, OCI_HTYPE_ENV) || !e || (!srcp && srclen))
        return OCI_INVALID_HANDLE;
    clearErrors(e);
    if (!convertibleCharset(dstid) || !convertibleCharset(srcid))
        return setError(e, 1482, "ORA-01482: unsupported character set");
    return guarded(e, [&]() -> sword {
        const std::string out = convertText(
            std::string_view(static_cast<const char *>(srcp), srclen), srcid, dstid);
        if (rsize)
            *rsize = out.size();
        // Whole or not at all: *rsize says what the text needs.
        if (out.size() > dstlen || (!dstp && !out.empty()))
            return setErrorCode(e, 1406);
        if (!out.empty())
            std::memcpy(dstp, out.data(), out.size());
        return OCI_SUCCESS;
    });
}
