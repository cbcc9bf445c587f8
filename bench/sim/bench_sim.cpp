// Fetching 1,000,000 rows of 10 columns through the simulator's OCI array
// fetch, against the same query run on SQLite directly. Prints both and the
// ratio (target: at most 2).
#include "benchtime.h"

#include "platform/ocidecl.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int SimControl(const char *command, char *reply, size_t replySize);

namespace {

constexpr int kRows = 1000000;
constexpr ub4 kBlock = 1000;
constexpr int kCols = 10;

std::string text(int row, int col) { return "r" + std::to_string(row) + "c" + std::to_string(col); }

void control(const std::string &cmd)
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

    OCIStmt *prepare(const std::string &sql)
    {
        OCIStmt *st = nullptr;
        OCIHandleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
        check(OCIStmtPrepare(st, err, reinterpret_cast<const OraText *>(sql.data()),
                             static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, 0),
              "prepare");
        return st;
    }
};

const char *const kCreate = "CREATE TABLE BT (C1 NUMBER, C2 VARCHAR2(20), C3 NUMBER, "
                            "C4 VARCHAR2(20), C5 NUMBER, C6 VARCHAR2(20), C7 NUMBER, "
                            "C8 VARCHAR2(20), C9 NUMBER, C10 VARCHAR2(20))";
const char *const kSelect = "SELECT C1, C2, C3, C4, C5, C6, C7, C8, C9, C10 FROM BT";

struct Data {
    Oci oci;
    sqlite3 *db = nullptr;
    double sqliteMs = 0, ociMs = 0;

    Data()
    {
        control("instance.create alias=BENCH profile=10.2.0.4 file=:memory: seed=standard");
        control("exec alias=BENCH user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
        control("exec alias=BENCH user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
        oci.logon("BENCH");
        OCIStmt *st = oci.prepare(kCreate);
        oci.check(OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, 0), "create");
        OCIHandleFree(st, OCI_HTYPE_STMT);

        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE BT (C1, C2, C3, C4, C5, C6, C7, C8, C9, C10)", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BT VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);

        const ub4 batch = 5000;
        std::vector<int> nums(batch * 5);
        std::vector<char> texts(batch * 5 * 20);
        std::vector<ub2> lens(batch * 5);
        OCIStmt *oins = oci.prepare("INSERT INTO BT VALUES (:1, :2, :3, :4, :5, :6, :7, :8, "
                                    ":9, :10)");
        for (ub4 col = 0; col < kCols; ++col) {
            OCIBind *b = nullptr;
            ub4 k = col / 2;
            if (col % 2 == 0)
                OCIBindByPos(oins, &b, oci.err, col + 1, &nums[k * batch], 4, SQLT_INT, nullptr,
                             nullptr, nullptr, 0, nullptr, 0);
            else
                OCIBindByPos(oins, &b, oci.err, col + 1, &texts[k * batch * 20], 20, SQLT_CHR,
                             nullptr, &lens[k * batch], nullptr, 0, nullptr, 0);
        }
        for (int start = 0; start < kRows; start += batch) {
            for (ub4 i = 0; i < batch; ++i) {
                int row = start + static_cast<int>(i);
                sqlite3_reset(ins);
                for (int col = 0; col < kCols; ++col) {
                    ub4 k = static_cast<ub4>(col / 2);
                    if (col % 2 == 0) {
                        int v = row * (col + 1);
                        nums[k * batch + i] = v;
                        sqlite3_bind_int(ins, col + 1, v);
                    } else {
                        std::string t = text(row, col);
                        std::memcpy(&texts[(k * batch + i) * 20], t.data(), t.size());
                        lens[k * batch + i] = static_cast<ub2>(t.size());
                        sqlite3_bind_text(ins, col + 1, t.data(), static_cast<int>(t.size()),
                                          SQLITE_TRANSIENT);
                    }
                }
                sqlite3_step(ins);
            }
            oci.check(OCIStmtExecute(oci.svc, oins, oci.err, batch, 0, nullptr, nullptr, 0),
                      "insert");
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        OCIHandleFree(oins, OCI_HTYPE_STMT);
        oci.check(OCITransCommit(oci.svc, oci.err, 0), "commit");
    }
};

Data &data()
{
    static Data d;
    return d;
}

// Both sides deliver every value as text or integer into a row buffer.
struct RowBuffers {
    std::vector<int> nums = std::vector<int>(kBlock * 5);
    std::vector<char> texts = std::vector<char>(kBlock * 5 * 20);
    std::vector<ub2> lens = std::vector<ub2>(kBlock * 5);
    std::vector<sb2> inds = std::vector<sb2>(kBlock * kCols);
};

long fetchSqlite(sqlite3 *db, RowBuffers &b)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    long rows = 0;
    ub4 r = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col = 0; col < kCols; ++col) {
            ub4 k = static_cast<ub4>(col / 2);
            if (col % 2 == 0) {
                b.nums[k * kBlock + r] = sqlite3_column_int(st, col);
            } else {
                const unsigned char *t = sqlite3_column_text(st, col);
                int n = sqlite3_column_bytes(st, col);
                std::memcpy(&b.texts[(k * kBlock + r) * 20], t, static_cast<size_t>(n));
                b.lens[k * kBlock + r] = static_cast<ub2>(n);
            }
        }
        ++rows;
        r = (r + 1) % kBlock;
    }
    sqlite3_finalize(st);
    return rows;
}

double executeMs = 0; // the first call: the server runs the query and fills block 1

long fetchOci(Oci &oci, RowBuffers &b)
{
    OCIStmt *st = oci.prepare(kSelect);
    for (ub4 col = 0; col < kCols; ++col) {
        OCIDefine *d = nullptr;
        ub4 k = col / 2;
        if (col % 2 == 0)
            OCIDefineByPos(st, &d, oci.err, col + 1, &b.nums[k * kBlock], 4, SQLT_INT,
                           &b.inds[col * kBlock], nullptr, nullptr, 0);
        else
            OCIDefineByPos(st, &d, oci.err, col + 1, &b.texts[k * kBlock * 20], 20, SQLT_CHR,
                           &b.inds[col * kBlock], &b.lens[k * kBlock], nullptr, 0);
    }
    sword rc = OCI_SUCCESS;
    executeMs = benchsim::TimeMs(
        [&] { rc = OCIStmtExecute(oci.svc, st, oci.err, kBlock, 0, nullptr, nullptr, 0); });
    oci.check(rc, "execute");
    while (rc == OCI_SUCCESS)
        oci.check(rc = OCIStmtFetch(st, oci.err, kBlock, OCI_FETCH_NEXT, 0), "fetch");
    ub4 rows = 0;
    OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, oci.err);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return rows;
}

void BM_SqliteDirect(benchmark::State &state)
{
    Data &d = data();
    RowBuffers b;
    d.sqliteMs = benchsim::TimeAlone(state, kRows, [&] { return fetchSqlite(d.db, b); });
}

void BM_OciArrayFetch(benchmark::State &state)
{
    Data &d = data();
    RowBuffers b;
    d.ociMs = benchsim::TimeAlone(state, kRows, [&] { return fetchOci(d.oci, b); });
    double ratio = d.sqliteMs > 0 ? d.ociMs / d.sqliteMs : 0;
    state.counters["ratio_to_sqlite"] = ratio;
    std::printf("1,000,000 rows x 10 columns (mean of the runs): SQLite direct %.0f ms, OCI "
                "array fetch %.0f ms (of which the last execute call %.0f ms), ratio %.2f "
                "(target <= 2)\n",
                d.sqliteMs, d.ociMs, executeMs, ratio);
}

} // namespace

BENCHMARK(BM_SqliteDirect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OciArrayFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
