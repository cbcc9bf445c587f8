#pragma once

// The timing every benchmark shares: one run in milliseconds, one side alone
// over the iterations, and two sides taken in turns.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace benchsim
{

template <class F> double TimeMs(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Times `run`, which answers the rows it read, over the benchmark's
// iterations, each checked against `rows`; answers the mean run.
template <class F> double TimeAlone(benchmark::State &state, long rows, F &&run)
{
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        long got = 0;
        const double ms = TimeMs([&] { got = run(); });
        totalMs += ms;
        ++runs;
        if (got != rows)
            state.SkipWithError("wrong row count");
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = double(rows);
    return runs ? totalMs / runs : 0;
}

// Takes the two sides in turns, so that the load of a shared machine falls on
// both alike, and answers the fastest run of each (milliseconds). `check`
// runs after each turn, outside the timing.
template <class A, class B, class C>
std::pair<double, double> FastestInTurns(benchmark::State &state, A &&a, B &&b, C &&check)
{
    double bestA = 0, bestB = 0;
    for (auto _ : state) {
        const double ta = TimeMs(a);
        const double tb = TimeMs(b);
        check();
        bestA = bestA == 0 ? ta : std::min(bestA, ta);
        bestB = bestB == 0 ? tb : std::min(bestB, tb);
        state.SetIterationTime((ta + tb) / 1000.0);
    }
    return {bestA, bestB};
}

} // namespace benchsim
