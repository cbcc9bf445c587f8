// Handles, attributes, error records, unimplemented entry points, the client
// release, and the library variant without chosen symbols.
#include "ocitest.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace ocitest;

namespace {

struct Env {
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    Env()
    {
        EXPECT_EQ(OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr,
                               0, nullptr),
                  OCI_SUCCESS);
        EXPECT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr),
                  OCI_SUCCESS);
    }
    ~Env() { OCIHandleFree(env, OCI_HTYPE_ENV); }
};

} // namespace

TEST(OciHandles, FreedOrWrongTypeHandlesAnswerInvalidHandle)
{
    Env e;
    OCIStmt *st = nullptr;
    ASSERT_EQ(OCIHandleAlloc(e.env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr),
              OCI_SUCCESS);
    ub2 type = 0;
    // a statement handle passed as a service context
    EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_SVCCTX, &type, nullptr, OCI_ATTR_STMT_TYPE, e.err),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleFree(st, OCI_HTYPE_STMT), OCI_SUCCESS);
    // use after free
    EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, e.err),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleFree(st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    const char *sql = "SELECT 1 FROM DUAL";
    EXPECT_EQ(OCIStmtPrepare(st, e.err, reinterpret_cast<const OraText *>(sql), 18, 1, 0),
              OCI_INVALID_HANDLE);
    // garbage and null pointers
    int garbage[16] = {0};
    EXPECT_EQ(OCIHandleFree(garbage, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIHandleAlloc(nullptr, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr),
              OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIErrorGet(garbage, 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR),
              OCI_INVALID_HANDLE);
}

TEST(OciHandles, FreeingTheEnvironmentFreesItsChildren)
{
    OCIEnv *env = nullptr;
    ASSERT_EQ(OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              OCI_SUCCESS);
    OCIError *err = nullptr;
    OCIStmt *st = nullptr;
    OCILobLocator *lob = nullptr;
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr),
              OCI_SUCCESS);
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void **>(&lob), OCI_DTYPE_LOB, 0, nullptr),
              OCI_SUCCESS);
    std::string before = control("resources.read");
    EXPECT_NE(before.find("stmt="), std::string::npos) << before;
    EXPECT_NE(before.find("lob="), std::string::npos) << before;
    ASSERT_EQ(OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
    EXPECT_EQ(OCIHandleFree(st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIDescriptorFree(lob, OCI_DTYPE_LOB), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCIErrorGet(err, 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR),
              OCI_INVALID_HANDLE);
}

TEST(OciHandles, AttributesHaveTheirPublishedWidths)
{
    Env e;
    OCIStmt *st = nullptr;
    ASSERT_EQ(OCIHandleAlloc(e.env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr),
              OCI_SUCCESS);
    struct Case {
        const char *sql;
        ub2 type;
    } cases[] = {
        {"select * from dual", OCI_STMT_SELECT},
        {"  (SELECT 1 FROM DUAL)", OCI_STMT_SELECT},
        {"with q as (select 1 x from dual) select x from q", OCI_STMT_SELECT},
        {"/* c */ UPDATE T SET A = 1", OCI_STMT_UPDATE},
        {"delete from t", OCI_STMT_DELETE},
        {"-- c\ninsert into t values (1)", OCI_STMT_INSERT},
        {"CREATE TABLE T (A NUMBER)", OCI_STMT_CREATE},
        {"drop table t", OCI_STMT_DROP},
        {"alter session set nls_date_format = 'YYYY'", OCI_STMT_ALTER},
        {"begin null; end;", OCI_STMT_BEGIN},
        {"declare x number; begin null; end;", OCI_STMT_DECLARE},
        {"commit", 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(OCIStmtPrepare(st, e.err, reinterpret_cast<const OraText *>(c.sql),
                                 static_cast<ub4>(strlen(c.sql)), OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS);
        // a ub2 attribute read into a 32-bit variable leaves the high half alone
        ub4 type = 0xAAAA0000u;
        ub4 size = 0;
        ASSERT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &type, &size, OCI_ATTR_STMT_TYPE, e.err),
                  OCI_SUCCESS);
        EXPECT_EQ(type & 0xFFFF, c.type) << c.sql;
        EXPECT_EQ(type >> 16, 0xAAAAu) << c.sql;
        EXPECT_EQ(size, 2u);
    }
    ub4 rows = 0xFFFFFFFF;
    ASSERT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, e.err),
              OCI_SUCCESS);
    EXPECT_EQ(rows, 0u);
    ub4 dummy;
    EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &dummy, nullptr, 9999, e.err), OCI_ERROR);
    EXPECT_EQ(firstCode(e.err), 24315);
}

TEST(OciHandles, ErrorRecordsEndWithNoData)
{
    Env e;
    // an unimplemented entry point answers ORA-03001 on the error handle
    ASSERT_EQ(OCILobErase(nullptr, e.err, nullptr, nullptr, 1), OCI_ERROR);
    sb4 code = 0;
    OraText buf[512];
    ASSERT_EQ(OCIErrorGet(e.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_SUCCESS);
    EXPECT_EQ(code, 3001);
    EXPECT_STREQ(reinterpret_cast<char *>(buf), "ORA-03001: unimplemented feature\n");
    EXPECT_EQ(OCIErrorGet(e.err, 2, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_NO_DATA);
    // a small buffer gets a terminated prefix
    OraText small[8];
    ASSERT_EQ(OCIErrorGet(e.err, 1, nullptr, &code, small, sizeof small, OCI_HTYPE_ERROR),
              OCI_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(small), "ORA-030");
    // every never-called entry point answers the same, none crashes
    EXPECT_EQ(OCIDirPathFinish(nullptr, e.err), OCI_ERROR);
    EXPECT_EQ(OCIDescribeAny(nullptr, e.err, nullptr, 0, 0, 0, 0, nullptr), OCI_ERROR);
    EXPECT_EQ(OCIResultSetToStmt(nullptr, e.err), OCI_ERROR);
    EXPECT_EQ(firstCode(e.err), 3001);
    // an entry point that works still takes no null service context
    EXPECT_EQ(OCIPasswordChange(nullptr, e.err, nullptr, 0, nullptr, 0, nullptr, 0, 0), OCI_INVALID_HANDLE);
    EXPECT_EQ(OCILobFlushBuffer(nullptr, nullptr, nullptr, 0), OCI_INVALID_HANDLE);
}

TEST(OciHandles, ClientVersionIsTheReleaseOfTheFileName)
{
    sword v[5] = {-1, -1, -1, -1, -1};
    OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
    // the test links libclntsh.so.<VNSIM_VERSION>
    std::string name = std::string(SIM_LIB_DIR) + "/libclntsh.so";
    char target[256] = {0};
    ASSERT_GT(readlink(name.c_str(), target, sizeof target - 1), 0);
    std::string release = std::string(target).substr(std::string("libclntsh.so.").size());
    std::string got = std::to_string(v[0]) + "." + std::to_string(v[1]);
    EXPECT_EQ(release.compare(0, got.size(), got), 0) << release << " vs " << got;
    EXPECT_EQ(v[4], 0);
}

namespace {

// Loads a copy of the library through a link named libclntsh.so.<release>
// in a fresh folder and asks it for its version.
std::string versionThroughLink(const std::string &release)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vnsim-link-" + std::to_string(getpid()) + "-" +
                                                release);
    fs::create_directories(dir);
    fs::path real = fs::canonical(fs::path(SIM_LIB_DIR) / "libclntsh.so");
    fs::copy_file(real, dir / real.filename(), fs::copy_options::overwrite_existing);
    fs::path link = dir / ("libclntsh.so." + release);
    fs::remove(link);
    fs::create_symlink(real.filename(), link);
    void *h = dlopen(link.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(h, nullptr) << dlerror();
    std::string out;
    if (h) {
        auto fn = reinterpret_cast<decltype(&OCIClientVersion)>(dlsym(h, "OCIClientVersion"));
        sword v[5] = {0};
        fn(&v[0], &v[1], &v[2], &v[3], &v[4]);
        for (int i = 0; i < 5; ++i)
            out += (i ? "." : "") + std::to_string(v[i]);
        dlclose(h);
    }
    fs::remove_all(dir);
    return out;
}

} // namespace

TEST(OciHandles, AVersionedLinkNamesTheClientRelease)
{
    EXPECT_EQ(versionThroughLink("8.0.6"), "8.0.6.0.0");
    EXPECT_EQ(versionThroughLink("10.2.0.4.0"), "10.2.0.4.0");
}

TEST(OciHandles, ControlOverridesTheClientRelease)
{
    control("client.set release=8.1.5.0.0");
    sword v[5] = {0};
    OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], 8);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 5);
    control("client.set release=");
    char reply[64];
    EXPECT_EQ(SimControl("client.set release=x.y", reply, sizeof reply), -1);
    EXPECT_EQ(SimControl("no.such.command", reply, sizeof reply), -1);
    EXPECT_NE(std::string(reply).find("unknown command"), std::string::npos);
}

TEST(OciHandles, TheMissingVariantLacksOnlyTheChosenSymbols)
{
    std::string path = std::string(VN_BUILD_DIR) + "/sim/lib-missing/libclntsh.so";
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    EXPECT_EQ(dlsym(h, "OCILobFlushBuffer"), nullptr);
    EXPECT_NE(dlsym(h, "OCILobRead"), nullptr);
    EXPECT_NE(dlsym(h, "OCIEnvCreate"), nullptr);
    EXPECT_NE(dlsym(h, "SimControl"), nullptr);
    dlclose(h);
}

TEST(OciHandles, OnlyOciNamesAndTheControlEntryAreExported)
{
    std::string path = std::string(SIM_LIB_DIR) + "/libclntsh.so";
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    for (const char *name : {"OCIEnvCreate", "OCIInitialize", "OCIEnvInit", "OCIStmtExecute",
                             "OCIStmtGetPieceInfo", "OCILobFileIsOpen", "OCIDirPathStreamToStream",
                             "OCIClientVersion", "OCILobFlushBuffer", "SimControl"})
        EXPECT_NE(dlsym(h, name), nullptr) << name;
    EXPECT_EQ(dlsym(h, "_ZN5vnsim3oci6lookupEPKvj"), nullptr); // internals stay hidden
    dlclose(h);
}

TEST(OciHandles, ExtraUserMemoryComesWithTheHandle)
{
    OCIEnv *env = nullptr;
    void *envMem = nullptr;
    ASSERT_EQ(OCIEnvCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 32, &envMem),
              OCI_SUCCESS);
    ASSERT_NE(envMem, nullptr);
    std::memset(envMem, 0xAB, 32);
    OCIStmt *st = nullptr;
    void *mem = reinterpret_cast<void *>(1);
    ASSERT_EQ(OCIHandleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 100, &mem),
              OCI_SUCCESS);
    ASSERT_NE(mem, nullptr);
    ASSERT_NE(mem, envMem);
    std::memset(mem, 0xCD, 100);
    void *none = reinterpret_cast<void *>(1);
    OCILobLocator *lob = nullptr;
    ASSERT_EQ(OCIDescriptorAlloc(env, reinterpret_cast<void **>(&lob), OCI_DTYPE_LOB, 0, &none),
              OCI_SUCCESS);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(envMem)[31], 0xAB);
    EXPECT_EQ(OCIHandleFree(env, OCI_HTYPE_ENV), OCI_SUCCESS);
}

namespace {

// A session of a copy of the library loaded after the program registered
// its exit handler, so that the library's own statics are gone when the
// handler ends the session: the order a program meets when it loads the
// client library at run time and ends its sessions late.
struct LateSession {
    decltype(&OCISessionEnd) sessionEnd = nullptr;
    decltype(&OCIServerDetach) serverDetach = nullptr;
    decltype(&OCIHandleFree) handleFree = nullptr;
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    OCISvcCtx *svc = nullptr;
    OCIServer *srv = nullptr;
    OCISession *ses = nullptr;
};
LateSession late;

void endLateSession()
{
    if (!late.sessionEnd)
        return;
    late.sessionEnd(late.svc, late.err, late.ses, OCI_DEFAULT);
    late.serverDetach(late.srv, late.err, OCI_DEFAULT);
    late.handleFree(late.env, OCI_HTYPE_ENV);
}

template <class F>
F symbol(void *lib, const char *name)
{
    auto f = reinterpret_cast<F>(dlsym(lib, name));
    if (!f)
        _exit(3);
    return f;
}

// In the child: a session with an uncommitted row, left for the handler.
void openLateSession(const std::string &file)
{
    std::atexit(endLateSession);
    void *lib = dlopen((std::string(VN_BUILD_DIR) + "/sim/lib-missing/libclntsh.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        _exit(2);
    auto simControl = symbol<decltype(&SimControl)>(lib, "SimControl");
    char reply[512];
    for (const std::string &cmd :
         {"instance.create alias=late profile=10.2.0.4 seed=standard file=" + file,
          std::string("exec alias=late user=SYS sql=\"CREATE USER late IDENTIFIED BY Late1\""),
          std::string("exec alias=late user=SYS sql=\"GRANT CONNECT, RESOURCE TO late\""),
          std::string("exec alias=late user=LATE sql=\"CREATE TABLE t (n NUMBER)\"")})
        if (simControl(cmd.c_str(), reply, sizeof reply) != 0)
            _exit(4);
    auto envCreate = symbol<decltype(&OCIEnvCreate)>(lib, "OCIEnvCreate");
    auto handleAlloc = symbol<decltype(&OCIHandleAlloc)>(lib, "OCIHandleAlloc");
    auto attrSet = symbol<decltype(&OCIAttrSet)>(lib, "OCIAttrSet");
    auto serverAttach = symbol<decltype(&OCIServerAttach)>(lib, "OCIServerAttach");
    auto sessionBegin = symbol<decltype(&OCISessionBegin)>(lib, "OCISessionBegin");
    auto stmtPrepare = symbol<decltype(&OCIStmtPrepare)>(lib, "OCIStmtPrepare");
    auto stmtExecute = symbol<decltype(&OCIStmtExecute)>(lib, "OCIStmtExecute");
    late.sessionEnd = symbol<decltype(&OCISessionEnd)>(lib, "OCISessionEnd");
    late.serverDetach = symbol<decltype(&OCIServerDetach)>(lib, "OCIServerDetach");
    late.handleFree = symbol<decltype(&OCIHandleFree)>(lib, "OCIHandleFree");
    auto alloc = [&](auto **h, ub4 type) { return handleAlloc(late.env, reinterpret_cast<void **>(h), type, 0, nullptr); };
    OCIStmt *st = nullptr;
    const std::string user = "late", password = "Late1", sql = "INSERT INTO t VALUES (7)";
    bool ok = envCreate(&late.env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr) == OCI_SUCCESS &&
              alloc(&late.err, OCI_HTYPE_ERROR) == OCI_SUCCESS && alloc(&late.svc, OCI_HTYPE_SVCCTX) == OCI_SUCCESS &&
              alloc(&late.srv, OCI_HTYPE_SERVER) == OCI_SUCCESS && alloc(&late.ses, OCI_HTYPE_SESSION) == OCI_SUCCESS &&
              alloc(&st, OCI_HTYPE_STMT) == OCI_SUCCESS &&
              serverAttach(late.srv, late.err, reinterpret_cast<const OraText *>("late"), 4, OCI_DEFAULT) ==
                  OCI_SUCCESS &&
              attrSet(late.svc, OCI_HTYPE_SVCCTX, late.srv, 0, OCI_ATTR_SERVER, late.err) == OCI_SUCCESS &&
              attrSet(late.ses, OCI_HTYPE_SESSION, const_cast<char *>(user.data()), ub4(user.size()),
                      OCI_ATTR_USERNAME, late.err) == OCI_SUCCESS &&
              attrSet(late.ses, OCI_HTYPE_SESSION, const_cast<char *>(password.data()), ub4(password.size()),
                      OCI_ATTR_PASSWORD, late.err) == OCI_SUCCESS &&
              sessionBegin(late.svc, late.err, late.ses, OCI_CRED_RDBMS, OCI_DEFAULT) == OCI_SUCCESS &&
              attrSet(late.svc, OCI_HTYPE_SVCCTX, late.ses, 0, OCI_ATTR_SESSION, late.err) == OCI_SUCCESS &&
              stmtPrepare(st, late.err, reinterpret_cast<const OraText *>(sql.data()), ub4(sql.size()),
                          OCI_NTV_SYNTAX, OCI_DEFAULT) == OCI_SUCCESS &&
              stmtExecute(late.svc, st, late.err, 1, 0, nullptr, nullptr, OCI_DEFAULT) == OCI_SUCCESS;
    if (!ok)
        _exit(5);
}

} // namespace

TEST(OciHandles, ASessionEndedAfterTheLibrarysStaticsAreGoneEndsCleanly)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    const std::string file = std::string(TEST_BINARY_DIR) + "/late-oci.db";
    for (const char *suffix : {"", "-wal", "-shm", ".seq"})
        std::filesystem::remove(file + suffix);
    EXPECT_EXIT(
        {
            openLateSession(file);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The late end committed the open transaction, as any session end does.
    control("instance.create alias=lateread profile=10.2.0.4 seed=standard file=" + file);
    Connection c;
    ASSERT_EQ(c.logon("lateread", "late", "Late1"), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t WHERE n = 7"), 1);
}
