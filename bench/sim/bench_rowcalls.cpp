// One session's statement-at-a-time work through OCI against SQLite doing
// the same in its plainest form, the two sides taken in turns in one process
// on databases on disk:
// - insert: single-row INSERTs with binds, committed every 100 rows;
// - fetch: a query of one row by its key, executed and fetched for every
//   key in turn;
// - update: single-row UPDATEs by key, committed every 100 rows.
// Each pair's ratio (processor and wall time) is reported, minimum and
// median. Both sides' tables are summed after each pair and must agree.
// VN_ROWCALLS_ROWS (default 2,000) and VN_ROWCALLS_TURNS (default 10)
// change the size and the number of pairs.
#include "benchtime.h"

#include "plainoci.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace
{

using plainoci::control;
using plainoci::Oci;

int rowCallsEnv(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
const int kRowCalls = rowCallsEnv("VN_ROWCALLS_ROWS", 2000);
const int kRowTurns = rowCallsEnv("VN_ROWCALLS_TURNS", 10);
constexpr int kCommitEvery = 100;

std::string rowCallsFolder()
{
    const std::string dir = std::string(VN_BUILD_DIR) + "/bench_sim_data";
    std::filesystem::create_directories(dir);
    return dir;
}

void removeRowCallsDb(const std::string &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
}

// The simulator's side: a session of BENCH on a database file of its own,
// table RC (ID key, V number, T text).
struct SimRows {
    Oci oci;
    OCIStmt *ins = nullptr, *sel = nullptr, *upd = nullptr;
    int id = 0, v = 0, outV = 0;
    char text[32] = {}, outText[32] = {};
    ub2 textLen = 0, outLen = 0;
    sb2 ind[2] = {};

    explicit SimRows(const std::string &file)
    {
        removeRowCallsDb(file);
        control("instance.create alias=BROWS profile=10.2.0.4 file=" + file + " seed=standard");
        control("exec alias=BROWS user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
        control("exec alias=BROWS user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
        oci.logon("BROWS");
        oci.run("CREATE TABLE RC (ID NUMBER PRIMARY KEY, V NUMBER, T VARCHAR2(30))");
        OCIBind *b = nullptr;
        OCIDefine *d = nullptr;
        ins = oci.prepare("INSERT INTO RC VALUES (:1, :2, :3)");
        OCIBindByPos(ins, &b, oci.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        OCIBindByPos(ins, &b, oci.err, 2, &v, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        OCIBindByPos(ins, &b, oci.err, 3, text, sizeof text, SQLT_CHR, nullptr, &textLen, nullptr, 0, nullptr, 0);
        sel = oci.prepare("SELECT V, T FROM RC WHERE ID = :1");
        OCIBindByPos(sel, &b, oci.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
        OCIDefineByPos(sel, &d, oci.err, 1, &outV, 4, SQLT_INT, &ind[0], nullptr, nullptr, 0);
        OCIDefineByPos(sel, &d, oci.err, 2, outText, sizeof outText, SQLT_CHR, &ind[1], &outLen, nullptr, 0);
        upd = oci.prepare("UPDATE RC SET V = V + 1 WHERE ID = :1");
        OCIBindByPos(upd, &b, oci.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
    ~SimRows()
    {
        for (OCIStmt *st : {ins, sel, upd})
            OCIHandleFree(st, OCI_HTYPE_STMT);
        oci.logoff();
        control("instance.drop");
    }
    void commit() { oci.check(OCITransCommit(oci.svc, oci.err, 0), "commit"); }
    void insert(int from)
    {
        for (int i = 0; i < kRowCalls; ++i) {
            id = from + i;
            v = i;
            textLen = ub2(std::snprintf(text, sizeof text, "row %d", id));
            oci.check(OCIStmtExecute(oci.svc, ins, oci.err, 1, 0, nullptr, nullptr, 0), "insert");
            if ((i + 1) % kCommitEvery == 0)
                commit();
        }
        commit();
    }
    long long fetch(int from)
    {
        long long sum = 0;
        for (int i = 0; i < kRowCalls; ++i) {
            id = from + i;
            oci.check(OCIStmtExecute(oci.svc, sel, oci.err, 1, 0, nullptr, nullptr, 0), "fetch");
            sum += outV + outLen;
        }
        return sum;
    }
    void update(int from)
    {
        for (int i = 0; i < kRowCalls; ++i) {
            id = from + i;
            oci.check(OCIStmtExecute(oci.svc, upd, oci.err, 1, 0, nullptr, nullptr, 0), "update");
            if ((i + 1) % kCommitEvery == 0)
                commit();
        }
        commit();
    }
    std::string total()
    {
        OCIStmt *st = oci.prepare("SELECT COUNT(*), SUM(V) FROM RC");
        OCIDefine *d = nullptr;
        char out[64] = {};
        ub2 len = 0;
        OCIDefineByPos(st, &d, oci.err, 1, out, 30, SQLT_CHR, nullptr, &len, nullptr, 0);
        char out2[32] = {};
        ub2 len2 = 0;
        OCIDefineByPos(st, &d, oci.err, 2, out2, sizeof out2, SQLT_CHR, nullptr, &len2, nullptr, 0);
        oci.check(OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, 0), "total");
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return std::string(out, len) + "/" + std::string(out2, len2);
    }
};

// SQLite's side: the same table and statements, prepared once, in a
// database file of WAL journal as the simulator's.
struct PlainRows {
    sqlite3 *db = nullptr;
    sqlite3_stmt *ins = nullptr, *sel = nullptr, *upd = nullptr;

    explicit PlainRows(const std::string &file)
    {
        removeRowCallsDb(file);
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
        for (int i = 0; i < kRowCalls; ++i) {
            const int id = from + i;
            const int len = std::snprintf(text, sizeof text, "row %d", id);
            sqlite3_bind_int(ins, 1, id);
            sqlite3_bind_int(ins, 2, i);
            sqlite3_bind_text(ins, 3, text, len, SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
            if ((i + 1) % kCommitEvery == 0)
                commit();
        }
        commit();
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
        for (int i = 0; i < kRowCalls; ++i) {
            sqlite3_bind_int(upd, 1, from + i);
            sqlite3_step(upd);
            sqlite3_reset(upd);
            if ((i + 1) % kCommitEvery == 0)
                commit();
        }
        commit();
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

void runRowCalls(benchmark::State &state, RowWork work, const char *title)
{
    const std::string dir = rowCallsFolder();
    SimRows sim(dir + "/browsim.db");
    PlainRows plain(dir + "/browplain.db");
    // Fetch and update work on rows already there.
    if (work != RowWork::Insert) {
        sim.insert(0);
        plain.insert(0);
    }
    int turn = 0;
    long long simSum = 0, plainSum = 0;
    bool same = true;
    benchsim::Pairs pairs;
    for (auto _ : state) {
        for (int i = 0; i < kRowTurns; ++i, ++turn) {
            // Each insert turn takes keys of its own.
            const int from = work == RowWork::Insert ? turn * kRowCalls : 0;
            benchsim::RunTime rs, rp;
            auto simulator = [&] {
                rs = benchsim::TimeRun([&] {
                    if (work == RowWork::Insert)
                        sim.insert(from);
                    else if (work == RowWork::Fetch)
                        simSum = sim.fetch(from);
                    else
                        sim.update(from);
                });
            };
            auto lite = [&] {
                rp = benchsim::TimeRun([&] {
                    if (work == RowWork::Insert)
                        plain.insert(from);
                    else if (work == RowWork::Fetch)
                        plainSum = plain.fetch(from);
                    else
                        plain.update(from);
                });
            };
            benchsim::InTurnOrder(turn, simulator, lite);
            pairs.add(rp, rs);
            same = same && simSum == plainSum && sim.total() == plain.total();
        }
        if (!same)
            state.SkipWithError("the two sides hold different rows");
        state.SetIterationTime(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)) / 1000.0);
    }
    pairs.report(state, std::string(title) + ", " + std::to_string(kRowCalls) + " rows", "SQLite, prepared",
                 "simulator through OCI", 0);
}

void BM_RowCallsInsert(benchmark::State &state)
{
    runRowCalls(state, RowWork::Insert, "Single-row INSERTs, committed every 100");
}
void BM_RowCallsFetch(benchmark::State &state)
{
    runRowCalls(state, RowWork::Fetch, "Queries of one row by key, executed and fetched");
}
void BM_RowCallsUpdate(benchmark::State &state)
{
    runRowCalls(state, RowWork::Update, "Single-row UPDATEs by key, committed every 100");
}

} // namespace

BENCHMARK(BM_RowCallsInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RowCallsFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_RowCallsUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
