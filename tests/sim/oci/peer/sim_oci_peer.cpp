// The OCI tests' other client: a process of its own that reaches the
// database only through the home's libclntsh, as any Oracle client does.
// Arguments: alias, user, password. It answers "ready" once logged on (or the
// logon's "ORA-nnnnn"), then one line for each command line it reads:
//   exec <sql>          "ok <rows>" or "ORA-nnnnn" (the statement's rows
//                       processed; a query is opened and its rows counted)
//   query <sql>         the rows, values joined by ',' and rows by ';'
//                       ("<null>" for NULL), or "ORA-nnnnn"
//   keep <sql>          as exec, its statement handle kept
//   again               the kept handle executed again, as exec answers
//   commit | rollback   "ok" or "ORA-nnnnn"
//   quit
#include "platform/ocidecl.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Client {
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    OCISvcCtx *svc = nullptr;
    OCIServer *srv = nullptr;
    OCISession *ses = nullptr;

    // "ORA-nnnnn" of the last error.
    std::string error() const
    {
        sb4 code = 0;
        OraText text[2048] = {};
        OCIErrorGet(err, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        char out[16];
        std::snprintf(out, sizeof out, "ORA-%05d", code);
        return out;
    }

    bool logon(const std::string &alias, const std::string &user, const std::string &password)
    {
        OCIEnvNlsCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                        OCI_AL32UTF8_ID, OCI_AL32UTF8_ID);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(env, reinterpret_cast<void **>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        if (OCIServerAttach(srv, err, reinterpret_cast<const OraText *>(alias.data()), sb4(alias.size()),
                            OCI_DEFAULT) != OCI_SUCCESS)
            return false;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>(user.data()), ub4(user.size()), OCI_ATTR_USERNAME,
                   err);
        OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>(password.data()), ub4(password.size()),
                   OCI_ATTR_PASSWORD, err);
        const sword rc = OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
            return false;
        OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        return true;
    }

    // The statement run: "ok <rows>", a query's rows as the protocol writes
    // them when wantRows, or the error.
    std::string run(const std::string &sql, bool wantRows)
    {
        OCIStmt *st = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
        std::string out = runOn(st, sql, wantRows);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return out;
    }

    std::string runOn(OCIStmt *st, const std::string &sql, bool wantRows)
    {
        if (OCIStmtPrepare(st, err, reinterpret_cast<const OraText *>(sql.data()), ub4(sql.size()), OCI_NTV_SYNTAX,
                           OCI_DEFAULT) != OCI_SUCCESS)
            return error();
        return executed(st, wantRows);
    }

    std::string executed(OCIStmt *st, bool wantRows)
    {
        ub2 type = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err);
        const bool query = type == OCI_STMT_SELECT;
        const sword rc = OCIStmtExecute(svc, st, err, query ? 0 : 1, 0, nullptr, nullptr, OCI_DEFAULT);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO && rc != OCI_NO_DATA)
            return error();
        if (!query) {
            ub4 rows = 0;
            OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, err);
            return wantRows ? std::string() : "ok " + std::to_string(rows);
        }
        ub4 columns = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT, err);
        constexpr size_t kWidth = 32768;
        std::vector<std::vector<char>> values(columns, std::vector<char>(kWidth));
        std::vector<sb2> nulls(columns);
        for (ub4 c = 0; c < columns; ++c) {
            OCIDefine *d = nullptr;
            OCIDefineByPos(st, &d, err, c + 1, values[c].data(), sb4(kWidth), SQLT_STR, &nulls[c], nullptr, nullptr,
                           OCI_DEFAULT);
        }
        std::string rows;
        size_t count = 0;
        sword f;
        while ((f = OCIStmtFetch(st, err, 1, OCI_FETCH_NEXT, OCI_DEFAULT)) == OCI_SUCCESS) {
            rows += count++ ? ";" : "";
            for (ub4 c = 0; c < columns; ++c)
                rows += (c ? "," : "") + (nulls[c] == -1 ? std::string("<null>") : std::string(values[c].data()));
        }
        if (f != OCI_NO_DATA)
            return error();
        return wantRows ? rows : "ok " + std::to_string(count);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sim_oci_peer alias user password\n");
        return 2;
    }
    Client c;
    OCIStmt *kept = nullptr;
    if (!c.logon(argv[1], argv[2], argv[3])) {
        std::cout << c.error() << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line) && line != "quit";) {
        const size_t blank = line.find(' ');
        const std::string verb = line.substr(0, blank), rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        std::string answer;
        if (verb == "exec" || verb == "query") {
            answer = c.run(rest, verb == "query");
        } else if (verb == "keep") {
            if (kept)
                OCIHandleFree(kept, OCI_HTYPE_STMT);
            OCIHandleAlloc(c.env, reinterpret_cast<void **>(&kept), OCI_HTYPE_STMT, 0, nullptr);
            answer = c.runOn(kept, rest, false);
        } else if (verb == "again") {
            answer = kept ? c.executed(kept, false) : "nothing kept";
        } else if (verb == "commit") {
            answer = OCITransCommit(c.svc, c.err, OCI_DEFAULT) == OCI_SUCCESS ? "ok" : c.error();
        } else if (verb == "rollback") {
            answer = OCITransRollback(c.svc, c.err, OCI_DEFAULT) == OCI_SUCCESS ? "ok" : c.error();
        } else {
            answer = "unknown command " + verb;
        }
        std::cout << answer << std::endl;
    }
    OCISessionEnd(c.svc, c.err, c.ses, OCI_DEFAULT);
    OCIServerDetach(c.srv, c.err, OCI_DEFAULT);
    OCIHandleFree(c.env, OCI_HTYPE_ENV);
    return 0;
}
