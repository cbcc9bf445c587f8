// One session's statement-at-a-time work through OCI, on a database on disk:
// - insert: single-row INSERTs with binds, committed every 100 rows;
// - fetch: a query of one row by its key, executed and fetched for every
//   key in turn;
// - update: single-row UPDATEs by key, committed every 100 rows.
// againstSqlite/*: the simulator against SQLite doing the same in its
// plainest form (prepared statements, a WAL database), the two in turns.
// againstBase/*: this build's client library against another
// build's (VN_BENCH_BASE_CLNTSH names its libclntsh.so, loaded beside this
// one), the same work in turns: how a change moved these paths.
// Each pair's ratio (processor and wall time) is reported, minimum and
// median. Both sides' tables are summed after each pair and must agree.
// VN_ROWCALLS_ROWS (default 2,000) and VN_ROWCALLS_TURNS (default 10)
// change the size and the number of pairs.
#include "benchtime.h"

#include "plainoci.h"

#include <sqlite3.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{

int rowCallsEnv(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
const int kRowCalls = rowCallsEnv("VN_ROWCALLS_ROWS", 2000);
const int kRowTurns = rowCallsEnv("VN_ROWCALLS_TURNS", 10);
constexpr int kCommitEvery = 100;

// Rows from..from+kRowCalls-1 through step(id, i), committed every
// kCommitEvery rows and at the end.
template <class Step, class Commit> void rowsCommittedInTurn(int from, Step &&step, Commit &&commit)
{
    for (int i = 0; i < kRowCalls; ++i) {
        step(from + i, i);
        if ((i + 1) % kCommitEvery == 0)
            commit();
    }
    commit();
}

// The entry points of one client library: the one linked in, or a copy of
// another build loaded beside it, each with its own instances.
struct OciApi {
    decltype(&OCIEnvCreate) envCreate = nullptr;
    decltype(&OCIHandleAlloc) handleAlloc = nullptr;
    decltype(&OCIHandleFree) handleFree = nullptr;
    decltype(&OCIAttrSet) attrSet = nullptr;
    decltype(&OCIErrorGet) errorGet = nullptr;
    decltype(&OCIServerAttach) serverAttach = nullptr;
    decltype(&OCIServerDetach) serverDetach = nullptr;
    decltype(&OCISessionBegin) sessionBegin = nullptr;
    decltype(&OCISessionEnd) sessionEnd = nullptr;
    decltype(&OCIStmtPrepare) stmtPrepare = nullptr;
    decltype(&OCIStmtExecute) stmtExecute = nullptr;
    decltype(&OCIBindByPos) bindByPos = nullptr;
    decltype(&OCIDefineByPos) defineByPos = nullptr;
    decltype(&OCITransCommit) transCommit = nullptr;
    decltype(&SimControl) simControl = nullptr;

    static OciApi linked()
    {
        return {&OCIEnvCreate,   &OCIHandleAlloc, &OCIHandleFree,  &OCIAttrSet,     &OCIErrorGet,
                &OCIServerAttach, &OCIServerDetach, &OCISessionBegin, &OCISessionEnd, &OCIStmtPrepare,
                &OCIStmtExecute, &OCIBindByPos,   &OCIDefineByPos, &OCITransCommit, &SimControl};
    }
    // Its own symbols first (RTLD_DEEPBIND): the copy never calls into the
    // library linked in.
    static OciApi load(const std::string &path)
    {
        void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!lib)
            throw std::runtime_error(path + ": " + dlerror());
        OciApi a;
        auto get = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn)
                throw std::runtime_error(path + " lacks " + name);
        };
        get(a.envCreate, "OCIEnvCreate");
        get(a.handleAlloc, "OCIHandleAlloc");
        get(a.handleFree, "OCIHandleFree");
        get(a.attrSet, "OCIAttrSet");
        get(a.errorGet, "OCIErrorGet");
        get(a.serverAttach, "OCIServerAttach");
        get(a.serverDetach, "OCIServerDetach");
        get(a.sessionBegin, "OCISessionBegin");
        get(a.sessionEnd, "OCISessionEnd");
        get(a.stmtPrepare, "OCIStmtPrepare");
        get(a.stmtExecute, "OCIStmtExecute");
        get(a.bindByPos, "OCIBindByPos");
        get(a.defineByPos, "OCIDefineByPos");
        get(a.transCommit, "OCITransCommit");
        get(a.simControl, "SimControl");
        return a;
    }
    void control(const std::string &cmd) const
    {
        char reply[4096];
        if (simControl(cmd.c_str(), reply, sizeof reply) != 0)
            throw std::runtime_error(cmd + ": " + reply);
    }
};

// A session of BENCH through one library, on a database file of its own,
// table RC (ID key, V number, T text), its statements prepared once.
struct SimRows {
    const OciApi &api;
    const std::string alias;
    OCIEnv *env = nullptr;
    OCIError *err = nullptr;
    OCISvcCtx *svc = nullptr;
    OCIServer *srv = nullptr;
    OCISession *ses = nullptr;
    OCIStmt *ins = nullptr, *sel = nullptr, *upd = nullptr;
    int id = 0, v = 0, outV = 0;
    char text[32] = {}, outText[32] = {};
    ub2 textLen = 0, outLen = 0;
    sb2 ind[2] = {};

    SimRows(const OciApi &a, const std::string &aliasName, const std::string &file) : api(a), alias(aliasName)
    {
        plainoci::removeDatabase(file);
        api.control("instance.create alias=" + alias + " profile=10.2.0.4 file=" + file + " seed=standard");
        api.control("exec alias=" + alias + " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
        api.control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
        api.envCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        api.handleAlloc(env, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0, nullptr);
        api.handleAlloc(env, reinterpret_cast<void **>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
        api.handleAlloc(env, reinterpret_cast<void **>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
        api.handleAlloc(env, reinterpret_cast<void **>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
        check(api.serverAttach(srv, err, reinterpret_cast<const OraText *>(alias.data()), sb4(alias.size()), 0),
              "attach");
        api.attrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
        api.attrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>("BENCH"), 5, OCI_ATTR_USERNAME, err);
        api.attrSet(ses, OCI_HTYPE_SESSION, const_cast<char *>("bench1"), 6, OCI_ATTR_PASSWORD, err);
        check(api.sessionBegin(svc, err, ses, OCI_CRED_RDBMS, 0), "logon");
        api.attrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
        OCIStmt *create = prepare("CREATE TABLE RC (ID NUMBER PRIMARY KEY, V NUMBER, T VARCHAR2(30))");
        check(api.stmtExecute(svc, create, err, 1, 0, nullptr, nullptr, 0), "create");
        api.handleFree(create, OCI_HTYPE_STMT);
        OCIBind *b = nullptr;
        OCIDefine *d = nullptr;
        ins = prepare("INSERT INTO RC VALUES (:1, :2, :3)");
        api.bindByPos(ins, &b, err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api.bindByPos(ins, &b, err, 2, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api.bindByPos(ins, &b, err, 3, text, sizeof text, SQLT_CHR, nullptr, &textLen, nullptr, 0, nullptr, 0);
        sel = prepare("SELECT V, T FROM RC WHERE ID = :1");
        api.bindByPos(sel, &b, err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        api.defineByPos(sel, &d, err, 1, &outV, 4, SQLT_INT, &ind[0], nullptr, nullptr, 0);
        api.defineByPos(sel, &d, err, 2, outText, sizeof outText, SQLT_CHR, &ind[1], &outLen, nullptr, 0);
        upd = prepare("UPDATE RC SET V = V + 1 WHERE ID = :1");
        api.bindByPos(upd, &b, err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
    ~SimRows()
    {
        for (OCIStmt *st : {ins, sel, upd})
            api.handleFree(st, OCI_HTYPE_STMT);
        api.sessionEnd(svc, err, ses, 0);
        api.serverDetach(srv, err, 0);
        api.handleFree(env, OCI_HTYPE_ENV);
        api.control("instance.drop");
    }
    void check(sword rc, const char *what)
    {
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA)
            return;
        OraText buf[512] = {0};
        sb4 code = 0;
        api.errorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char *>(buf));
    }
    OCIStmt *prepare(const std::string &sql)
    {
        OCIStmt *st = nullptr;
        api.handleAlloc(env, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
        check(api.stmtPrepare(st, err, reinterpret_cast<const OraText *>(sql.data()), ub4(sql.size()),
                              OCI_NTV_SYNTAX, 0),
              "prepare");
        return st;
    }
    void commit() { check(api.transCommit(svc, err, 0), "commit"); }
    void insert(int from)
    {
        rowsCommittedInTurn(
            from,
            [&](int key, int i) {
                id = key;
                v = i;
                textLen = ub2(std::snprintf(text, sizeof text, "row %d", id));
                check(api.stmtExecute(svc, ins, err, 1, 0, nullptr, nullptr, 0), "insert");
            },
            [&] { commit(); });
    }
    long long fetch(int from)
    {
        long long sum = 0;
        for (int i = 0; i < kRowCalls; ++i) {
            id = from + i;
            check(api.stmtExecute(svc, sel, err, 1, 0, nullptr, nullptr, 0), "fetch");
            sum += outV + outLen;
        }
        return sum;
    }
    void update(int from)
    {
        rowsCommittedInTurn(
            from,
            [&](int key, int) {
                id = key;
                check(api.stmtExecute(svc, upd, err, 1, 0, nullptr, nullptr, 0), "update");
            },
            [&] { commit(); });
    }
    std::string total()
    {
        OCIStmt *st = prepare("SELECT COUNT(*), SUM(V) FROM RC");
        OCIDefine *d = nullptr;
        char count[32] = {}, sum[32] = {};
        ub2 countLen = 0, sumLen = 0;
        api.defineByPos(st, &d, err, 1, count, sizeof count, SQLT_CHR, nullptr, &countLen, nullptr, 0);
        api.defineByPos(st, &d, err, 2, sum, sizeof sum, SQLT_CHR, nullptr, &sumLen, nullptr, 0);
        check(api.stmtExecute(svc, st, err, 1, 0, nullptr, nullptr, 0), "total");
        api.handleFree(st, OCI_HTYPE_STMT);
        return std::string(count, countLen) + "/" + std::string(sum, sumLen);
    }
};

// SQLite's side: the same table and statements, prepared once, in a
// database file of WAL journal as the simulator's.
struct PlainRows {
    sqlite3 *db = nullptr;
    sqlite3_stmt *ins = nullptr, *sel = nullptr, *upd = nullptr;

    explicit PlainRows(const std::string &file)
    {
        plainoci::removeDatabase(file);
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE RC (ID INTEGER PRIMARY KEY, V, T)", nullptr, nullptr,
                     nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO RC VALUES (?1, ?2, ?3)", -1, &ins, nullptr);
        sqlite3_prepare_v2(db, "SELECT V, T FROM RC WHERE ID = ?1", -1, &sel, nullptr);
        sqlite3_prepare_v2(db, "UPDATE RC SET V = V + 1 WHERE ID = ?1", -1, &upd, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~PlainRows()
    {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        for (sqlite3_stmt *st : {ins, sel, upd})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
    void commit() { sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr); }
    void insert(int from)
    {
        char text[32];
        rowsCommittedInTurn(
            from,
            [&](int id, int i) {
                const int len = std::snprintf(text, sizeof text, "row %d", id);
                sqlite3_bind_int(ins, 1, id);
                sqlite3_bind_int(ins, 2, i);
                sqlite3_bind_text(ins, 3, text, len, SQLITE_STATIC);
                sqlite3_step(ins);
                sqlite3_reset(ins);
            },
            [&] { commit(); });
    }
    long long fetch(int from)
    {
        long long sum = 0;
        for (int i = 0; i < kRowCalls; ++i) {
            sqlite3_bind_int(sel, 1, from + i);
            if (sqlite3_step(sel) == SQLITE_ROW)
                sum += sqlite3_column_int(sel, 0) + sqlite3_column_bytes(sel, 1);
            sqlite3_reset(sel);
        }
        return sum;
    }
    void update(int from)
    {
        rowsCommittedInTurn(
            from,
            [&](int id, int) {
                sqlite3_bind_int(upd, 1, id);
                sqlite3_step(upd);
                sqlite3_reset(upd);
            },
            [&] { commit(); });
    }
    std::string total()
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*), SUM(V) FROM RC", -1, &st, nullptr);
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = std::to_string(sqlite3_column_int64(st, 0)) + "/" + std::to_string(sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        return out;
    }
};

enum class RowWork { Insert, Fetch, Update };

// One side's turn of `work`: the fetch's sum, 0 for the others.
template <class Side> long long rowCallsTurn(Side &side, RowWork work, int from)
{
    if (work == RowWork::Insert)
        side.insert(from);
    else if (work == RowWork::Fetch)
        return side.fetch(from);
    else
        side.update(from);
    return 0;
}

// The two sides (yardstick a, work b) in turns over the same work.
template <class A, class B>
void runRowCalls(benchmark::State &state, A &a, B &b, RowWork work, const std::string &title, const char *nameA,
                 const char *nameB, double aim)
{
    // Fetch and update work on rows already there.
    if (work != RowWork::Insert) {
        a.insert(0);
        b.insert(0);
    }
    int turn = 0;
    bool same = true;
    benchsim::Pairs pairs;
    for (auto _ : state) {
        for (int i = 0; i < kRowTurns; ++i, ++turn) {
            // Each insert turn takes keys of its own.
            const int from = work == RowWork::Insert ? (turn + 1) * kRowCalls : 0;
            benchsim::RunTime ra, rb;
            long long sumA = 0, sumB = 0;
            benchsim::InTurnOrder(
                turn, [&] { ra = benchsim::TimeRun([&] { sumA = rowCallsTurn(a, work, from); }); },
                [&] { rb = benchsim::TimeRun([&] { sumB = rowCallsTurn(b, work, from); }); });
            pairs.add(ra, rb);
            same = same && sumA == sumB && a.total() == b.total();
        }
        if (!same)
            state.SkipWithError("the two sides hold different rows");
        state.SetIterationTime(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)) / 1000.0);
    }
    pairs.report(state, title + ", " + std::to_string(kRowCalls) + " rows", nameA, nameB, aim);
}

const char *rowWorkTitle(RowWork work)
{
    return work == RowWork::Insert  ? "Single-row INSERTs, committed every 100"
           : work == RowWork::Fetch ? "Queries of one row by key, executed and fetched"
                                    : "Single-row UPDATEs by key, committed every 100";
}

void againstSqlite(benchmark::State &state, RowWork work)
{
    const std::string dir = plainoci::dataFolder();
    const OciApi api = OciApi::linked();
    PlainRows plain(dir + "/browplain.db");
    SimRows sim(api, "BROWS", dir + "/browsim.db");
    runRowCalls(state, plain, sim, work, rowWorkTitle(work), "SQLite, prepared", "simulator through OCI", 0);
}

void againstBase(benchmark::State &state, RowWork work)
{
    const char *basePath = std::getenv("VN_BENCH_BASE_CLNTSH");
    if (!basePath || !*basePath) {
        state.SkipWithError("VN_BENCH_BASE_CLNTSH names no earlier build's libclntsh.so");
        for (auto _ : state) {
        }
        return;
    }
    // Loaded once: a library's instances live as long as the process.
    static const OciApi base = OciApi::load(basePath);
    const std::string dir = plainoci::dataFolder();
    const OciApi api = OciApi::linked();
    SimRows earlier(base, "BROWSB", dir + "/browbase.db");
    SimRows now(api, "BROWS", dir + "/browsim.db");
    runRowCalls(state, earlier, now, work, std::string(rowWorkTitle(work)) + ", this build against the earlier one",
                "earlier build", "this build", 1.1);
}

} // namespace

BENCHMARK_CAPTURE(againstSqlite, Insert, RowWork::Insert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(againstSqlite, Fetch, RowWork::Fetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(againstSqlite, Update, RowWork::Update)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(againstBase, Insert, RowWork::Insert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(againstBase, Fetch, RowWork::Fetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(againstBase, Update, RowWork::Update)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
