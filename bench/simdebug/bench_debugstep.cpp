// One debugger step against one plain round trip: CONTINUE with the
// next-line flag, which lets the target run one statement and waits for its
// next stop, compared with the execute of a trivial block on the same
// server. Both sides answer a result code of 0. Prints the fastest and the
// median of each and their ratio.
#include "benchtime.h"
#include "debugsessions.h"

#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <unistd.h>

namespace {

const char *const kContinue =
    "DECLARE\n  RUNTIME_INFO DBMS_DEBUG.RUNTIME_INFO;\n  RESULT BINARY_INTEGER;\nBEGIN\n"
    "  :RET := DBMS_DEBUG.CONTINUE(RUNTIME_INFO, :FLAG, DBMS_DEBUG.INFO_GETSTACKDEPTH + "
    "DBMS_DEBUG.INFO_GETBREAKPOINT + DBMS_DEBUG.INFO_GETLINEINFO);\n"
    "  :LINE := RUNTIME_INFO.LINE#;\n  :TERMINATED := RUNTIME_INFO.TERMINATED;\n"
    "  :BREAKPOINT := RUNTIME_INFO.BREAKPOINT;\n  :STACKDEPTH := RUNTIME_INFO.STACKDEPTH;\n"
    "  :INTDEPTH := RUNTIME_INFO.INTERPRETERDEPTH;\n  :REASON := RUNTIME_INFO.REASON;\n"
    "  :NAMESPACE := RUNTIME_INFO.PROGRAM.NAMESPACE;\n  :NAME := RUNTIME_INFO.PROGRAM.NAME;\n"
    "  :OWNER := RUNTIME_INFO.PROGRAM.OWNER;\n  :DBLINK := RUNTIME_INFO.PROGRAM.DBLINK;\nEND;";

void BM_DebugStep(benchmark::State &state)
{
    using benchdebug::runOn;
    benchdebug::DebugSessions d(
        "CREATE PROCEDURE spin IS\n  i NUMBER := 0;\nBEGIN\n  LOOP\n    i := i + 1;\n  END LOOP;\nEND;", "spin", 600,
        10);
    std::vector<vnsim::Value> none;
    auto running = std::async(std::launch::async, [&] {
        try {
            runOn(*d.target, "BEGIN spin; END;", none);
        } catch (const vnsim::OraError &) {
        }
    });
    std::vector<vnsim::Value> sync(1);
    runOn(*d.debugger, "DECLARE r DBMS_DEBUG.RUNTIME_INFO; BEGIN :RET := DBMS_DEBUG.SYNCHRONIZE(r, 14); END;", sync);

    std::vector<vnsim::Value> step(12), trivial(1);
    step[1] = vnsim::Value::number("32");
    auto stepOnce = [&] { runOn(*d.debugger, kContinue, step); };
    auto roundTrip = [&] { runOn(*d.plain, "BEGIN :RET := 0; END;", trivial); };
    // Into the procedure first: the steps then go round its loop.
    step[1] = vnsim::Value::number("12");
    stepOnce();
    step[1] = vnsim::Value::number("32");
    const auto t = benchsim::InTurns(state, roundTrip, stepOnce, [&] {
        if (step[0].text != "0" || trivial[0].text != "0" || step[3].text != "0")
            state.SkipWithError("a side did not answer 0");
    });
    std::printf("plain round trip: min %.3f ms, median %.3f ms; one step: min %.3f ms, median %.3f ms; "
                "ratio min %.2f, median %.2f\n",
                t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
    step[1] = vnsim::Value::number("8192");
    stepOnce();
    running.wait();
}

BENCHMARK(BM_DebugStep)->UseManualTime()->Iterations(300);

} // namespace


