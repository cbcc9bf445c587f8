// The few entry points of the stand-in client library that do something:
// environment and handle allocation, error records and the release query.
#include "platform/ocidecl.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

// Every handle and environment this library hands out is one of these, allocated with new; the
// recorded type is all it keeps.
struct Handle {
    ub4 type;
};

} // namespace

extern "C" {

#ifndef VN_FAKE_NO_CLIENT_VERSION
// Answers the release in VN_FAKECLNT_VERSION ("major.minor.update.patch.port").
void OCIClientVersion(sword *major, sword *minor, sword *update, sword *patch, sword *port)
{
    // Defaults to release 19.3.0.0.0; sscanf fills fields in order and stops at the first that
    // fails, so "21.1" gives 21,1,0,0,0 and unparsable text keeps every default.
    int v[5] = {19, 3, 0, 0, 0};
    if (const char *text = std::getenv("VN_FAKECLNT_VERSION"))
        std::sscanf(text, "%d.%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3], &v[4]);
    *major = v[0];
    *minor = v[1];
    *update = v[2];
    *patch = v[3];
    *port = v[4];
}
#endif

sword OCIEnvCreate(OCIEnv **env, ub4, void *, void *(*)(void *, size_t),
                   void *(*)(void *, void *, size_t), void (*)(void *, void *), size_t, void **)
{
    *env = reinterpret_cast<OCIEnv *>(new Handle{OCI_HTYPE_ENV});
    return OCI_SUCCESS;
}

sword OCIInitialize(ub4, void *, void *(*)(void *, size_t), void *(*)(void *, void *, size_t),
                    void (*)(void *, void *))
{
    return OCI_SUCCESS;
}

sword OCIEnvInit(OCIEnv **env, ub4, size_t, void **)
{
    *env = reinterpret_cast<OCIEnv *>(new Handle{OCI_HTYPE_ENV});
    return OCI_SUCCESS;
}

sword OCIHandleAlloc(const void *, void **h, ub4 type, size_t, void **)
{
    *h = new Handle{type};
    return OCI_SUCCESS;
}

sword OCIHandleFree(void *h, ub4 type)
{
    auto *handle = static_cast<Handle *>(h);
    // A free succeeds only for a non-null handle whose recorded type matches, so freeing an
    // environment needs OCI_HTYPE_ENV, the type both environment creators stamp.
    if (!handle || handle->type != type)
        return OCI_INVALID_HANDLE;
    delete handle;
    return OCI_SUCCESS;
}

sword OCIErrorGet(void *, ub4, OraText *, sb4 *, OraText *, ub4, ub4)
{
    // There is never an error record to give, and nothing is written into the caller's buffers.
    return OCI_NO_DATA;
}

} // extern "C"
