// PL/SQL loops at the speed of their work, on a database on disk:
// - NumberAdditions: a loop of n := n + 1 on a NUMBER against the same loop
//   on a PLS_INTEGER (aim: within 5 times);
// - SelectInto: a loop of SELECT ... INTO from a one-row table against the
//   same query run from C through OCI with a prepared handle (aim: within 3
//   times), with SQLite's own cost of the same query, prepared, beside them;
// (The debugger's loop stands in bench/simdebug/bench_debugloop.cpp.)
// The sides alternate in one process; each pair's results must agree.
// Minimum and median of wall and processor time, and of each pair's ratio.
// VN_PLSQL_ADDS (default 1,000,000), VN_PLSQL_SELECTS (100,000) and
// VN_PLSQL_TURNS (6) change the sizes.
#include "benchtime.h"

#include "plainoci.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench_plsqlloops
{

const int kAdds = plainoci::envSetting("VN_PLSQL_ADDS", 1000000);
const int kSelects = plainoci::envSetting("VN_PLSQL_SELECTS", 100000);
const int kTurns = plainoci::envSetting("VN_PLSQL_TURNS", 6);

// BENCH's session through the OCI entry points on a database file of its
// own, with the table ONE_ROW (ID 1, VAL 7).
struct OciSide {
    plainoci::Oci oci;
    const std::string alias;

    explicit OciSide(const std::string &aliasName) : alias(aliasName)
    {
        const std::string file = plainoci::dataFolder() + "/" + alias + ".db";
        plainoci::removeDatabase(file);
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
        const std::string file = plainoci::dataFolder() + "/bplsqlplain.db";
        plainoci::removeDatabase(file);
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

BENCHMARK(NumberAdditions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(SelectInto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_plsqlloops
