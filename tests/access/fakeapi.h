#pragma once

// A client library of our own making for the wrapper and LOB tests: entry
// points that record their calls in the FakeClient a test points g_fake at,
// and answer what the test sets.

#include "access/odora.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fakeapi
{

struct FakeClient {
    struct Record {
        sb4 code;
        std::string text;
    };
    std::vector<Record> records;
    int brokenAtRecord = 0; // OCIErrorGet answers OCI_ERROR from this record on
    int errorGetCalls = 0;
    int liveHandles = 0;
    std::vector<ub4> allocatedTypes;
    std::vector<std::pair<ub4, std::string>> attrSets; // attribute, value
    ub4 envMode = 0;
    int initializeCalls = 0, envInitCalls = 0, envCreateCalls = 0;
    sword envStatus = OCI_SUCCESS;
    sword callStatus = OCI_SUCCESS; // answer of transaction, session and detach calls
    ub4 lastCredentials = 0, lastSessionMode = 0, lastTransFlags = 0;
    uword lastTimeout = 0;
    void *svcTrans = nullptr;
    int transSets = 0;
};

inline FakeClient *g_fake = nullptr;

struct FakeHandle {
    ub4 type;
};
inline FakeHandle g_env{OCI_HTYPE_ENV};

inline sword fakeEnvCreate(OCIEnv **env, ub4 mode, void *, void *(*)(void *, size_t),
                           void *(*)(void *, void *, size_t), void (*)(void *, void *), size_t,
                           void **)
{
    ++g_fake->envCreateCalls;
    g_fake->envMode = mode;
    *env = reinterpret_cast<OCIEnv *>(&g_env);
    return g_fake->envStatus;
}

inline sword fakeInitialize(ub4 mode, void *, void *(*)(void *, size_t),
                            void *(*)(void *, void *, size_t), void (*)(void *, void *))
{
    ++g_fake->initializeCalls;
    g_fake->envMode = mode;
    return OCI_SUCCESS;
}

inline sword fakeEnvInit(OCIEnv **env, ub4, size_t, void **)
{
    ++g_fake->envInitCalls;
    *env = reinterpret_cast<OCIEnv *>(&g_env);
    return g_fake->envStatus;
}

inline sword fakeHandleAlloc(const void *, void **h, ub4 type, size_t, void **)
{
    *h = new FakeHandle{type};
    ++g_fake->liveHandles;
    g_fake->allocatedTypes.push_back(type);
    return OCI_SUCCESS;
}

inline sword fakeHandleFree(void *h, ub4 type)
{
    if (h == &g_env)
        return OCI_SUCCESS;
    auto *fh = static_cast<FakeHandle *>(h);
    if (fh->type != type)
        return OCI_INVALID_HANDLE;
    delete fh;
    --g_fake->liveHandles;
    return OCI_SUCCESS;
}

inline sword fakeErrorGet(void *, ub4 recordno, OraText *, sb4 *code, OraText *buf, ub4 size, ub4)
{
    ++g_fake->errorGetCalls;
    if (g_fake->brokenAtRecord && int(recordno) >= g_fake->brokenAtRecord)
        return OCI_ERROR;
    if (recordno < 1 || recordno > g_fake->records.size())
        return OCI_NO_DATA;
    const FakeClient::Record &r = g_fake->records[recordno - 1];
    *code = r.code;
    std::strncpy(reinterpret_cast<char *>(buf), r.text.c_str(), size - 1);
    buf[size - 1] = 0;
    return OCI_SUCCESS;
}

inline sword fakeAttrSet(void *, ub4, void *value, ub4 size, ub4 attr, OCIError *)
{
    if (attr == OCI_ATTR_TRANS) {
        g_fake->svcTrans = value;
        ++g_fake->transSets;
    }
    g_fake->attrSets.emplace_back(attr, size ? std::string(static_cast<char *>(value), size)
                                             : std::string());
    return OCI_SUCCESS;
}

inline sword fakeAttrGet(const void *, ub4, void *value, ub4 *, ub4 attr, OCIError *)
{
    if (attr == OCI_ATTR_TRANS)
        *static_cast<void **>(value) = g_fake->svcTrans;
    return OCI_SUCCESS;
}

inline sword fakeSessionBegin(OCISvcCtx *, OCIError *, OCISession *, ub4 cred, ub4 mode)
{
    g_fake->lastCredentials = cred;
    g_fake->lastSessionMode = mode;
    return g_fake->callStatus;
}

inline sword fakeSessionEnd(OCISvcCtx *, OCIError *, OCISession *, ub4)
{
    return g_fake->callStatus;
}

inline sword fakeServerAttach(OCIServer *, OCIError *, const OraText *, sb4, ub4)
{
    return OCI_SUCCESS;
}

inline sword fakeServerDetach(OCIServer *, OCIError *, ub4)
{
    return g_fake->callStatus;
}

inline sword fakeServerVersion(void *, OCIError *, OraText *, ub4, ub1)
{
    return OCI_ERROR;
}

inline sword fakeTransStart(OCISvcCtx *, OCIError *, uword timeout, ub4 flags)
{
    g_fake->lastTimeout = timeout;
    g_fake->lastTransFlags = flags;
    return g_fake->callStatus;
}

inline sword fakeTransCall(OCISvcCtx *, OCIError *, ub4 flags)
{
    g_fake->lastTransFlags = flags;
    return g_fake->callStatus;
}

// Every entry point the fakes serve; a test adds its own to the rest.
inline vn::access::OCIApi fakeApi(qint64 version = 1101000000)
{
    vn::access::OCIApi api;
    api.clientVersion = version;
    api.OCIEnvCreate = fakeEnvCreate;
    api.OCIInitialize = fakeInitialize;
    api.OCIEnvInit = fakeEnvInit;
    api.OCIHandleAlloc = fakeHandleAlloc;
    api.OCIHandleFree = fakeHandleFree;
    api.OCIErrorGet = fakeErrorGet;
    api.OCIAttrSet = fakeAttrSet;
    api.OCIAttrGet = fakeAttrGet;
    api.OCISessionBegin = fakeSessionBegin;
    api.OCISessionEnd = fakeSessionEnd;
    api.OCIServerAttach = fakeServerAttach;
    api.OCIServerDetach = fakeServerDetach;
    api.OCIServerVersion = fakeServerVersion;
    api.OCITransStart = fakeTransStart;
    api.OCITransCommit = fakeTransCall;
    api.OCITransRollback = fakeTransCall;
    api.OCITransDetach = fakeTransCall;
    api.OCITransPrepare = fakeTransCall;
    api.OCITransForget = fakeTransCall;
    return api;
}

} // namespace fakeapi
