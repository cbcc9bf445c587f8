// PL/SQL loops at the speed of their work, on a database on disk:
// - NumberAdditions: a loop of n := n + 1 on a NUMBER against the same loop
//   on a PLS_INTEGER (aim: within 5 times);
// - SelectInto: a loop of SELECT ... INTO from a one-row table against the
//   same query run from C through OCI with a prepared handle (aim: within 3
//   times), with SQLite's own cost of the same query, prepared, beside them;
// - DebuggerLoop: a procedure's loop run under DBMS_DEBUG, the debugger
//   attached and no breakpoint set, against the same run without a
//   debugger (aim: within 2 times).
// The sides alternate in one process; each pair's results must agree.
// Minimum and median of wall and processor time, and of each pair's ratio.
// VN_PLSQL_ADDS (default 1,000,000), VN_PLSQL_SELECTS (100,000),
// VN_PLSQL_DEBUG_LOOP (1,000,000) and VN_PLSQL_TURNS (6) change the sizes.
#include "benchtime.h"

#include "plainoci.h"

#include "engine/engine.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

namespace bench_plsqlloops
{

const int kAdds = plainoci::envSetting("VN_PLSQL_ADDS", 1000000);
const int kSelects = plainoci::envSetting("VN_PLSQL_SELECTS", 100000);
const int kDebugLoop = plainoci::envSetting("VN_PLSQL_DEBUG_LOOP", 1000000);
const int kTurns = plainoci::envSetting("VN_PLSQL_TURNS", 6);

std::string dataFolder()
{
    const std::string dir = std::string(VN_BUILD_DIR) + "/bench_sim_data";
    std::filesystem::create_directories(dir);
    return dir;
}

void removeDatabase(const std::string &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
}

// BENCH's session through the OCI entry points on a database file of its
// own, with the table ONE_ROW (ID 1, VAL 7).
struct OciSide {
    plainoci::Oci oci;
    const std::string alias;

    explicit OciSide(const std::string &aliasName) : alias(aliasName)
    {
        const std::string file = dataFolder() + "/" + alias + ".db";
        removeDatabase(file);
        plainoci::control("instance.create alias=" + alias + " profile=10.2.0.4 file=" + file + " seed=standard");
        plainoci::control("exec alias=" + alias + " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
        plainoci::control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
        oci.logon(alias);
        oci.run("CREATE TABLE ONE_ROW (ID NUMBER PRIMARY KEY, VAL NUMBER)");
        oci.run("INSERT INTO ONE_ROW VALUES (1, 7)");
        oci.check(OCITransCommit(oci.svc, oci.err, 0), "commit");
    }
    ~OciSide()
    {
        oci.logoff();
        plainoci::control("instance.drop");
    }

    // Runs a block whose :R is its answer.
    std::string block(const std::string &text)
    {
        OCIStmt *st = oci.prepare(text);
        char out[64] = {};
        ub2 len = 0;
        sb2 ind = 0;
        OCIBind *b = nullptr;
        OCIBindByPos(st, &b, oci.err, 1, out, sizeof out, SQLT_CHR, &ind, &len, nullptr, 0, nullptr, 0);
        oci.check(OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, 0), "block");
        OCIHandleFree(st, OCI_HTYPE_STMT);
        return ind < 0 ? std::string() : std::string(out, len);
    }
};

void NumberAdditions(benchmark::State &state)
{
    OciSide side("BPLSQLADD");
    const std::string n = std::to_string(kAdds);
    const auto loop = [&](const char *type) {
        return std::string("DECLARE n ") + type + " := 0; BEGIN FOR i IN 1.." + n + " LOOP n := n + 1; END LOOP; :R := n; END;";
    };
    std::string onInteger, onNumber;
    for (auto _ : state) {
        const benchsim::Pairs pairs = benchsim::TimePairs(
            kTurns, [&] { onInteger = side.block(loop("PLS_INTEGER")); }, [&] { onNumber = side.block(loop("NUMBER")); },
            [&] {
                if (onInteger != n || onNumber != n)
                    state.SkipWithError("a loop did not count to its end");
            });
        pairs.report(state, "A loop of " + n + " additions", "PLS_INTEGER", "NUMBER", 5);
        state.SetIterationTime(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)) / 1000.0);
    }
}

// SQLite's side: the same one-row table and query, prepared once, in a
// database file of WAL journal as the simulator's.
struct SqliteSide {
    sqlite3 *db = nullptr;
    sqlite3_stmt *sel = nullptr;

    SqliteSide()
    {
        const std::string file = dataFolder() + "/bplsqlplain.db";
        removeDatabase(file);
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE ONE_ROW (ID INTEGER PRIMARY KEY, VAL); "
                         "INSERT INTO ONE_ROW VALUES (1, 7)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT VAL FROM ONE_ROW", -1, &sel, nullptr);
    }
    ~SqliteSide()
    {
        sqlite3_finalize(sel);
        sqlite3_close(db);
    }
    long long sum(int times)
    {
        long long s = 0;
        for (int i = 0; i < times; ++i) {
            if (sqlite3_step(sel) == SQLITE_ROW)
                s += sqlite3_column_int(sel, 0);
            sqlite3_reset(sel);
        }
        return s;
    }
};

void SelectInto(benchmark::State &state)
{
    OciSide side("BPLSQLSEL");
    SqliteSide plain;
    OCIStmt *sel = side.oci.prepare("SELECT VAL FROM ONE_ROW");
    int val = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(sel, &d, side.oci.err, 1, &val, sizeof val, SQLT_INT, nullptr, nullptr, nullptr, 0);
    const auto viaOci = [&] {
        long long s = 0;
        for (int i = 0; i < kSelects; ++i) {
            side.oci.check(OCIStmtExecute(side.oci.svc, sel, side.oci.err, 1, 0, nullptr, nullptr, 0), "select");
            s += val;
        }
        return s;
    };
    const std::string block = "DECLARE v NUMBER; s NUMBER := 0; BEGIN FOR i IN 1.." + std::to_string(kSelects) +
                              " LOOP SELECT val INTO v FROM one_row; s := s + v; END LOOP; :R := s; END;";
    const long long expected = 7LL * kSelects;
    for (auto _ : state) {
        long long ociSum = 0, plainSum = 0;
        std::string plsqlSum;
        std::vector<benchsim::RunTime> sqlite;
        benchsim::Pairs pairs;
        for (int turn = 0; turn < kTurns; ++turn) {
            benchsim::RunTime ra, rb;
            const auto ociRun = [&] { ra = benchsim::TimeRun([&] { ociSum = viaOci(); }); };
            const auto plsqlRun = [&] { rb = benchsim::TimeRun([&] { plsqlSum = side.block(block); }); };
            sqlite.push_back(benchsim::TimeRun([&] { plainSum = plain.sum(kSelects); }));
            benchsim::InTurnOrder(turn, ociRun, plsqlRun);
            pairs.add(ra, rb);
            if (ociSum != expected || plainSum != expected || plsqlSum != std::to_string(expected))
                state.SkipWithError("the sides summed different values");
        }
        const auto wall = pairs.side(sqlite, &benchsim::RunTime::wallMs);
        const auto cpu = pairs.side(sqlite, &benchsim::RunTime::cpuMs);
        std::printf("SQLite's own cost of the same %d queries, prepared: wall min %.2f / median %.2f ms, processor "
                    "min %.2f / median %.2f ms\n",
                    kSelects, benchsim::Pairs::minOf(wall), benchsim::Median(wall), benchsim::Pairs::minOf(cpu),
                    benchsim::Median(cpu));
        pairs.report(state, "A loop of " + std::to_string(kSelects) + " SELECT ... INTO from a one-row table",
                     "OCI, prepared handle", "PL/SQL", 3);
        state.SetIterationTime(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)) / 1000.0);
    }
    OCIHandleFree(sel, OCI_HTYPE_STMT);
}

void runOn(vnsim::Session &s, const std::string &sql, std::vector<vnsim::Value> &binds)
{
    auto st = s.prepare(sql);
    std::vector<vnsim::Value *> ptrs;
    for (auto &b : binds)
        ptrs.push_back(&b);
    st->execute(ptrs);
}

void DebuggerLoop(benchmark::State &state)
{
    setenv("VARNOLT_SIM_DEBUG_SECOND_MS", "1000", 1);
    auto inst = vnsim::Instance::create("bplsqldbg" + std::to_string(getpid()), "10.2.0.4", ":memory:");
    inst->exec("SYS", "CREATE USER bench IDENTIFIED BY bench");
    inst->exec("SYS", "GRANT CONNECT, RESOURCE TO bench");
    auto target = vnsim::Session::logon(inst, "bench", "bench");
    auto debugger = vnsim::Session::logon(inst, "bench", "bench");
    auto plain = vnsim::Session::logon(inst, "bench", "bench");
    std::vector<vnsim::Value> none;
    runOn(*target,
          "CREATE PROCEDURE spin(n NUMBER, r OUT NUMBER) IS\n  i NUMBER := 0;\nBEGIN\n  WHILE i < n LOOP\n"
          "    i := i + 1;\n  END LOOP;\n  r := i;\nEND;",
          none);
    runOn(*target, "ALTER PROCEDURE spin COMPILE DEBUG", none);
    std::vector<vnsim::Value> id(1);
    runOn(*target, "BEGIN :ID := DBMS_DEBUG.INITIALIZE; END;", id);
    runOn(*target, "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 3600; END;", none);
    runOn(*debugger, "BEGIN DBMS_DEBUG.DEFAULT_TIMEOUT := 3600; END;", none);
    runOn(*debugger, "BEGIN DBMS_DEBUG.ATTACH_SESSION('" + id[0].text + "'); END;", none);
    const std::string call = "BEGIN spin(" + std::to_string(kDebugLoop) + ", :R); END;";
    std::vector<vnsim::Value> plainOut(1), debugOut(1), sync(1), cont(2);
    const auto alone = [&] { runOn(*plain, call, plainOut); };
    // Each of the target's runs (DEBUG_ON holds for them all) stops before
    // its first line; the debugger lets it go on with no break wanted, and
    // CONTINUE answers when the run has ended.
    runOn(*target, "BEGIN DBMS_DEBUG.DEBUG_ON; END;", none);
    std::future<void> running;
    const auto start = [&] {
        running = std::async(std::launch::async, [&] { runOn(*target, call, debugOut); });
        runOn(*debugger, "DECLARE r DBMS_DEBUG.RUNTIME_INFO; BEGIN :RET := DBMS_DEBUG.SYNCHRONIZE(r, 0); END;", sync);
    };
    const auto underDebugger = [&] {
        runOn(*debugger,
              "DECLARE r DBMS_DEBUG.RUNTIME_INFO; BEGIN :RET := DBMS_DEBUG.CONTINUE(r, 0, 0); "
              ":TERMINATED := r.TERMINATED; END;",
              cont);
        running.get();
    };
    const std::string n = std::to_string(kDebugLoop);
    for (auto _ : state) {
        benchsim::Pairs pairs;
        for (int turn = 0; turn < kTurns; ++turn) {
            benchsim::RunTime ra, rb;
            start();
            benchsim::InTurnOrder(turn, [&] { ra = benchsim::TimeRun(alone); },
                                  [&] { rb = benchsim::TimeRun(underDebugger); });
            pairs.add(ra, rb);
            if (plainOut[0].text != n || debugOut[0].text != n || sync[0].text != "0" || cont[0].text != "0")
                state.SkipWithError("a run did not reach its loop's end");
        }
        pairs.report(state, "A procedure's loop of " + n + " iterations", "no debugger",
                     "under DBMS_DEBUG, no breakpoint", 2);
        state.SetIterationTime(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)) / 1000.0);
    }
    runOn(*debugger, "BEGIN DBMS_DEBUG.DETACH_SESSION; END;", none);
}

BENCHMARK(NumberAdditions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(SelectInto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(DebuggerLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_plsqlloops
