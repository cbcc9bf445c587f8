#pragma once

// The plainest client of the simulator the benchmarks of this folder share:
// its control entry point and bare OCI calls, with nothing of the program's
// access layer between.

#include "platform/ocidecl.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

extern "C" int SimControl(const char *command, char *reply, size_t replySize);

namespace plainoci
{

// A positive whole number from the environment variable `name`, else
// fallback: the benchmarks' sizes and turns.
inline int envSetting(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The folder of the benchmarks' database files.
inline std::string dataFolder()
{
    const std::string dir = std::string(VN_BUILD_DIR) + "/bench_sim_data";
    std::filesystem::create_directories(dir);
    return dir;
}

// A database file and those SQLite and the simulator keep beside it.
inline void removeDatabase(const std::string &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
}

inline void control(const std::string &cmd)
{
    char reply[4096];
    if (SimControl(cmd.c_str(), reply, sizeof reply) != 0)
        throw std::runtime_error(cmd + ": " + reply);
}

struct Oci {
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    OCISvcCtx *svc = nullptr;
    OCIServer *srv = nullptr;
    OCISession *ses = nullptr;

    void check(sword rc, const char *what)
    {
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA)
            return;
        OraText buf[512] = {0};
        sb4 code = 0;
        OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char *>(buf));
    }

    void logon(const std::string &alias)
    {
        OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0,
                     nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        check(OCIServerAttach(srv, err, reinterpret_cast<const OraText *>(alias.data()),
                              static_cast<sb4>(alias.size()), 0),
              "attach");
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>("BENCH"), 5, OCI_ATTR_USERNAME, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>("bench1"), 6, OCI_ATTR_PASSWORD, err);
        check(OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, 0), "logon");
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    }

    void logoff()
    {
        OCISessionEnd(svc, err, ses, 0);
        OCIServerDetach(srv, err, 0);
        OCIHandleFree(env, OCI_HTYPE_ENV);
        env = nullptr;
    }

    OCIStmt *prepare(const std::string &sql)
    {
        OCIStmt *st = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
        check(OCIStmtPrepare(st, err, reinterpret_cast<const OraText *>(sql.data()),
                             static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, 0),
              "prepare");
        return st;
    }

    void run(const std::string &sql)
    {
        OCIStmt *st = prepare(sql);
        check(OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, 0), sql.c_str());
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }
};


} // namespace plainoci
