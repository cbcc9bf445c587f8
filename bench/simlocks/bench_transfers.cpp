// Transfer throughput under row-level locking: 1, 4 and 16 sessions on
// threads, each making two-row transfers between 100 accounts (the stress
// test's workload, without its pauses). Prints transactions per second.
#include "transfer_workload.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Times the transfer workload on a fresh in-memory instance with row locking, once per session
// count. Setup creates a user and 100 accounts, then runTransfers spreads 8,000 transfers over the
// sessions, and only that call is timed. The elapsed time, the committed count and the deadlock
// retries go to the benchmark's counters and to a printed line.
void BM_Transfers(benchmark::State &state)
{
    const int sessions = int(state.range(0));
    // A fixed total is split across the sessions: 1, 4 or 16 sessions give 8000, 2000 or 500
    // transfers each, and each of these divides evenly.
    const int perSession = 8000 / sessions;
    static int counter = 0;
    for (auto _ : state) {
        // The process id and a counter that rises each iteration give every instance made here its
        // own name.
        auto inst = vnsim::Instance::create("bench" + std::to_string(getpid()) + "_" + std::to_string(++counter),
                                            "10.2.0.4", ":memory:");
        inst->setRowLocking(true);
        inst->exec("SYS", "CREATE USER bench IDENTIFIED BY bench");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE TO bench");
        {
            auto s = vnsim::Session::logon(inst, "bench", "bench");
            vnsimtest::createAccounts(*s, 100);
            s->end();
        }
        vnsimtest::TransferStats stats;
        auto t0 = std::chrono::steady_clock::now();
        vnsimtest::runTransfers(inst, "bench", "bench", sessions, perSession, 100, stats, false);
        // This is the manual time, so user setup and account creation stay out of the measurement.
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        if (stats.failures > 0)
            state.SkipWithError(stats.firstFailure.c_str());
        // For example, 8000 commits in 2.0 s give 4000 transactions per second.
        const double tps = double(stats.committed.load()) / secs;
        state.counters["tx_per_s"] = tps;
        state.counters["deadlocks"] = double(stats.deadlocks.load());
        std::printf("%2d sessions: %lld transfers in %.2f s, %.0f transactions/s, %lld deadlock victims retried\n",
                    sessions, static_cast<long long>(stats.committed.load()), secs, tps,
                    static_cast<long long>(stats.deadlocks.load()));
        inst.reset();
        vnsim::Instance::closeAll();
    }
}

} // namespace

BENCHMARK(BM_Transfers)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
