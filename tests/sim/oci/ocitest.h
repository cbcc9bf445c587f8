#pragma once
// A small fixture over the OCI entry points of the simulator: one connection
// made by the access layer's logon sequence, and helpers that turn statuses
// into readable test failures.

#include "platform/ocidecl.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" int SimControl(const char *command, char *reply, size_t replySize);

namespace ocitest {

// Runs a control command; fails the test when it fails.
inline std::string control(const std::string &cmd)
{
    std::vector<char> reply(1 << 20);
    int rc = SimControl(cmd.c_str(), reply.data(), reply.size());
    EXPECT_EQ(rc, 0) << cmd << ": " << reply.data();
    return reply.data();
}

// NLS_LANG for one scope, restored afterwards.
class ScopedNlsLang {
public:
    explicit ScopedNlsLang(const char *value)
    {
        if (const char *old = std::getenv("NLS_LANG"))
            old_ = old;
        if (value)
            setenv("NLS_LANG", value, 1);
        else
            unsetenv("NLS_LANG");
    }
    ~ScopedNlsLang()
    {
        if (old_)
            setenv("NLS_LANG", old_->c_str(), 1);
        else
            unsetenv("NLS_LANG");
    }
    ScopedNlsLang(const ScopedNlsLang &) = delete;
    ScopedNlsLang &operator=(const ScopedNlsLang &) = delete;

private:
    std::optional<std::string> old_;
};

// What the system's converter makes of a text, whole or not at all.
inline std::optional<std::string> byConverter(const char *to, const char *from, const std::string &in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(in.size() * 4 + 8, '\0');
    char *inp = const_cast<char *>(in.data());
    size_t inLeft = in.size();
    char *outp = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// All error records of the handle, "code:text" joined by "|".
inline std::string records(OCIError *err)
{
    std::string out;
    for (ub4 i = 1;; ++i) {
        sb4 code = 0;
        OraText buf[512] = {0};
        sword rc = OCIErrorGet(err, i, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        if (rc != OCI_SUCCESS)
            break;
        if (!out.empty())
            out += "|";
        out += reinterpret_cast<char *>(buf);
    }
    return out;
}

inline sb4 firstCode(OCIError *err)
{
    sb4 code = 0;
    OraText buf[512];
    if (OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS)
        return 0;
    return code;
}

struct Connection {
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    OCISvcCtx *svc = nullptr;
    OCIServer *srv = nullptr;
    OCISession *ses = nullptr;
    OCITrans *trans = nullptr;
    bool loggedOn = false;
    // The character set logon asks for, as the layer does; -1: none, so that
    // the library takes NLS_LANG's (OCIEnvCreate).
    int charset = OCI_AL32UTF8_ID;

    // The layer's logon sequence; returns the OCISessionBegin status.
    sword logon(const std::string &alias, const std::string &user, const std::string &password,
                ub4 mode = OCI_DEFAULT)
    {
        if (charset < 0)
            EXPECT_EQ(OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr),
                      OCI_SUCCESS);
        else
            EXPECT_EQ(OCIEnvNlsCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr,
                                      nullptr, 0, nullptr, ub2(charset), ub2(charset)),
                      OCI_SUCCESS);
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, nullptr, 0, OCI_ATTR_NONBLOCKING_MODE, err),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&srv), OCI_HTYPE_SERVER, 0, nullptr),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&ses), OCI_HTYPE_SESSION, 0,
                                 nullptr),
                  OCI_SUCCESS);
        sword rc = OCIServerAttach(srv, err, reinterpret_cast<const OraText *>(alias.data()),
                                   static_cast<sb4>(alias.size()), OCI_DEFAULT);
        if (rc != OCI_SUCCESS)
            return rc;
        EXPECT_EQ(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err), OCI_SUCCESS);
        bool ext = user.empty() && password.empty();
        if (!ext) {
            OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>(user.data()),
                       static_cast<ub4>(user.size()), OCI_ATTR_USERNAME, err);
            OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>(password.data()),
                       static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, err);
        }
        rc = OCISessionBegin(svc, err, ses, ext ? OCI_CRED_EXT : OCI_CRED_RDBMS, mode);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
            return rc;
        loggedOn = true;
        EXPECT_EQ(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err), OCI_SUCCESS);
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&trans), OCI_HTYPE_TRANS, 0,
                                 nullptr),
                  OCI_SUCCESS);
        void *cur = nullptr;
        EXPECT_EQ(OCIAttrGet(svc, OCI_HTYPE_SVCCTX, &cur, nullptr, OCI_ATTR_TRANS, err),
                  OCI_SUCCESS);
        if (cur != trans) {
            EXPECT_EQ(OCIAttrSet(svc, OCI_HTYPE_SVCCTX, trans, 0, OCI_ATTR_TRANS, err),
                      OCI_SUCCESS);
        }
        return rc;
    }

    void logoff()
    {
        if (!env)
            return;
        if (loggedOn) {
            OCIHandleFree(trans, OCI_HTYPE_TRANS);
            OCISessionEnd(svc, err, ses, OCI_DEFAULT);
        }
        OCIHandleFree(ses, OCI_HTYPE_SESSION);
        OCIServerDetach(srv, err, OCI_DEFAULT);
        OCIHandleFree(srv, OCI_HTYPE_SERVER);
        OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
        OCIHandleFree(err, OCI_HTYPE_ERROR);
        OCIHandleFree(env, OCI_HTYPE_ENV);
        env = nullptr;
        loggedOn = false;
    }

    ~Connection() { logoff(); }

    OCIStmt *prepare(const std::string &sql)
    {
        OCIStmt *st = nullptr;
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtPrepare(st, err, reinterpret_cast<const OraText *>(sql.data()),
                                 static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS)
            << records(err);
        return st;
    }

    // Prepares and executes a statement without binds or defines (a query
    // is only opened); returns the status.
    sword exec(const std::string &sql)
    {
        OCIStmt *st = prepare(sql);
        sword rc = OCIStmtExecute(svc, st, err, iters(st), 0, nullptr, nullptr, OCI_DEFAULT);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return rc;
    }

    ub4 iters(OCIStmt *st)
    {
        ub2 type = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err);
        return type == OCI_STMT_SELECT ? 0 : 1;
    }

    void ok(const std::string &sql)
    {
        OCIStmt *st = prepare(sql);
        sword rc = OCIStmtExecute(svc, st, err, iters(st), 0, nullptr, nullptr, OCI_DEFAULT);
        EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << sql << ": " << records(err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
    }

    void commit() { EXPECT_EQ(OCITransCommit(svc, err, 0), OCI_SUCCESS) << records(err); }

    // The first column of a one-row query as text, "<null>" for NULL; bind,
    // when given, binds the statement first.
    template <class Bind = void (*)(OCIStmt *)>
    std::string text(const std::string &sql, Bind &&bind = [](OCIStmt *) {})
    {
        OCIStmt *st = prepare(sql);
        bind(st);
        char buf[400] = {};
        ub2 len = 0;
        sb2 ind = 0;
        OCIDefine *d = nullptr;
        EXPECT_EQ(OCIDefineByPos(st, &d, err, 1, buf, sizeof buf, SQLT_CHR, &ind, &len, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << sql << ": " << records(err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return ind == -1 ? "<null>" : std::string(buf, len);
    }

    // The integer a one-row query answers (-1 when it fails); bind, when
    // given, binds the statement first.
    template <class Bind = void (*)(OCIStmt *)>
    int scalar(const std::string &sql, Bind &&bind = [](OCIStmt *) {})
    {
        OCIStmt *st = prepare(sql);
        bind(st);
        int n = -1;
        OCIDefine *d = nullptr;
        OCIDefineByPos(st, &d, err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
            << sql << ": " << records(err);
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return n;
    }
};

// A LOB locator of a connection, freed with it.
struct LobLocator {
    Connection &c;
    OCILobLocator *loc = nullptr;
    explicit LobLocator(Connection &conn) : c(conn)
    {
        EXPECT_EQ(OCIDescriptorAlloc(c.env, reinterpret_cast<void **>(&loc), OCI_DTYPE_LOB, 0, nullptr),
                  OCI_SUCCESS);
    }
    ~LobLocator() { OCIDescriptorFree(loc, OCI_DTYPE_LOB); }
    LobLocator(const LobLocator &) = delete;
    LobLocator &operator=(const LobLocator &) = delete;

    ub4 length()
    {
        ub4 n = 0;
        EXPECT_EQ(OCILobGetLength(c.svc, c.err, loc, &n), OCI_SUCCESS) << records(c.err);
        return n;
    }
    // The layer's polling read of the whole LOB through a buffer of bufSize.
    std::string readAll(ub4 bufSize)
    {
        std::string out;
        std::vector<char> buf(bufSize);
        ub4 amount = length();
        if (amount == 0)
            return out;
        sword rc;
        do {
            ub4 amt = amount;
            rc = OCILobRead(c.svc, c.err, loc, &amt, 1, buf.data(), bufSize, nullptr, nullptr, 0, SQLCS_IMPLICIT);
            EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NEED_DATA) << records(c.err);
            EXPECT_LE(amt, bufSize);
            out.append(buf.data(), amt);
        } while (rc == OCI_NEED_DATA);
        return out;
    }
    // amount units (characters of a CLOB) from offset, in one read.
    std::string read(ub4 offset, ub4 amount)
    {
        std::vector<char> buf(size_t(amount) * 4 + 4);
        ub4 amt = amount;
        EXPECT_EQ(OCILobRead(c.svc, c.err, loc, &amt, offset, buf.data(), ub4(buf.size()), nullptr, nullptr, 0,
                             SQLCS_IMPLICIT),
                  OCI_SUCCESS)
            << records(c.err);
        return std::string(buf.data(), amt);
    }
    sword write(const std::string &data, ub4 offset, ub4 *amtOut = nullptr)
    {
        ub4 amt = static_cast<ub4>(data.size());
        sword rc = OCILobWrite(c.svc, c.err, loc, &amt, offset, const_cast<char *>(data.data()),
                               static_cast<ub4>(data.size()), OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT);
        if (amtOut)
            *amtOut = amt;
        return rc;
    }
};

// What OCIStmtGetPieceInfo answers after OCI_NEED_DATA; iter and idx start
// at 9 so that a value the call leaves unwritten shows.
struct PieceInfo {
    void *handle = nullptr;
    ub4 type = 0, iter = 9, idx = 9;
    ub1 inout = 0, piece = 0;
};

inline sword getPieceInfo(OCIStmt *st, OCIError *err, PieceInfo &p)
{
    return OCIStmtGetPieceInfo(st, err, &p.handle, &p.type, &p.inout, &p.iter, &p.idx, &p.piece);
}

// The handle, its type and the direction the piece must name.
inline void expectPiece(const PieceInfo &p, const void *handle, ub4 type, ub1 inout)
{
    EXPECT_EQ(p.handle, handle);
    EXPECT_EQ(p.type, type);
    EXPECT_EQ(p.inout, inout);
}

// The account the tests log on with; each fresh instance creates it.
inline const char *const kUser = "OCIUSER";
inline const char *const kPassword = "secret1";

// A fresh in-memory database per test under an alias of its own, with the
// test account.
inline std::string freshInstance(const std::string &prefix)
{
    static int serial = 0;
    std::string alias = prefix + std::to_string(++serial);
    control("instance.create alias=" + alias + " profile=10.2.0.4 file=:memory: seed=standard");
    control("exec alias=" + alias + " user=SYS sql=\"CREATE USER " + kUser + " IDENTIFIED BY " +
            kPassword + "\"");
    control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO " + kUser +
            "\"");
    return alias;
}

} // namespace ocitest
