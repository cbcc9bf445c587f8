// A procedure's loop of 1,000,000 iterations under DBMS_DEBUG, the debugger
// attached and no breakpoint set, against the same call with no debugger:
// what the stepping hooks cost a run that never stops (aim: within 2
// times). The two alternate; each run must count to its loop's end.
// Minimum and median of wall and processor time, and of each pair's ratio.
// VN_DEBUG_LOOP (default 1,000,000) and VN_DEBUG_TURNS (6) change the size.
#include "benchtime.h"
#include "debugsessions.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace bench_debugloop
{

int loopSetting(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

void DebuggerLoop(benchmark::State &state)
{
    using benchdebug::runOn;
    const int iterations = loopSetting("VN_DEBUG_LOOP", 1000000);
    const int turns = loopSetting("VN_DEBUG_TURNS", 6);
    benchdebug::DebugSessions d("CREATE PROCEDURE spin(n NUMBER, r OUT NUMBER) IS\n  i NUMBER := 0;\nBEGIN\n"
                                "  WHILE i < n LOOP\n    i := i + 1;\n  END LOOP;\n  r := i;\nEND;",
                                "spin", 3600, 1000);
    const std::string n = std::to_string(iterations);
    const std::string call = "BEGIN spin(" + n + ", :R); END;";
    std::vector<vnsim::Value> plainOut(1), debugOut(1), sync(1), cont(2);
    // On a thread of its own, as the target's run is.
    const auto alone = [&] { std::async(std::launch::async, [&] { runOn(*d.plain, call, plainOut); }).get(); };
    // Each of the target's runs stops before its first line; the debugger
    // lets it go on with no break wanted, and CONTINUE answers when the run
    // has ended.
    std::future<void> running;
    const auto start = [&] {
        running = std::async(std::launch::async, [&] { runOn(*d.target, call, debugOut); });
        runOn(*d.debugger, "DECLARE r DBMS_DEBUG.RUNTIME_INFO; BEGIN :RET := DBMS_DEBUG.SYNCHRONIZE(r, 0); END;",
              sync);
    };
    const auto underDebugger = [&] {
        runOn(*d.debugger,
              "DECLARE r DBMS_DEBUG.RUNTIME_INFO; BEGIN :RET := DBMS_DEBUG.CONTINUE(r, 0, 0); "
              ":TERMINATED := r.TERMINATED; END;",
              cont);
        running.get();
    };
    for (auto _ : state) {
        benchsim::Pairs pairs;
        for (int turn = 0; turn < turns; ++turn) {
            benchsim::RunTime ra, rb;
            // The plain run never meets a target waiting at its start.
            benchsim::InTurnOrder(turn, [&] { ra = benchsim::TimeRun(alone); },
                                  [&] {
                                      start();
                                      rb = benchsim::TimeRun(underDebugger);
                                  });
            pairs.add(ra, rb);
            if (plainOut[0].text != n || debugOut[0].text != n || sync[0].text != "0" || cont[0].text != "0")
                state.SkipWithError("a run did not reach its loop's end");
        }
        pairs.report(state, "A procedure's loop of " + n + " iterations", "no debugger",
                     "under DBMS_DEBUG, no breakpoint", 2);
        state.SetIterationTime(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)) / 1000.0);
    }
    std::vector<vnsim::Value> none;
    runOn(*d.debugger, "BEGIN DBMS_DEBUG.DETACH_SESSION; END;", none);
}

BENCHMARK(DebuggerLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_debugloop
