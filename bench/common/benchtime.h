#pragma once

// The timing every benchmark shares: one run in milliseconds, one side alone
// over the iterations, and two sides taken in turns.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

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

// The runs of two sides taken in turns: the fastest and the median of each
// (milliseconds), and the ratios of B to A.
struct TurnTimes {
    double minA = 0, medianA = 0, minB = 0, medianB = 0;
    double minRatio() const { return minA > 0 ? minB / minA : 0; }
    double medianRatio() const { return medianA > 0 ? medianB / medianA : 0; }
};

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The fastest and the median of each side's runs, with the ratios also as
// the benchmark's counters.
inline TurnTimes Summarise(benchmark::State &state, const std::vector<double> &ta,
                           const std::vector<double> &tb)
{
    TurnTimes t;
    if (!ta.empty() && !tb.empty()) {
        t.minA = *std::min_element(ta.begin(), ta.end());
        t.minB = *std::min_element(tb.begin(), tb.end());
        t.medianA = Median(ta);
        t.medianB = Median(tb);
    }
    state.counters["ratio_min"] = t.minRatio();
    state.counters["ratio_median"] = t.medianRatio();
    return t;
}

// Takes the two sides in turns, the one that goes first changing each
// iteration (A B, B A, ...), so that neither always meets a warm or a cold
// machine; `check` runs after each pair, outside the timing.
template <class A, class B, class C>
TurnTimes InTurns(benchmark::State &state, A &&a, B &&b, C &&check)
{
    std::vector<double> ta, tb;
    bool aFirst = true;
    for (auto _ : state) {
        double msA = 0, msB = 0;
        if (aFirst) {
            msA = TimeMs(a);
            msB = TimeMs(b);
        } else {
            msB = TimeMs(b);
            msA = TimeMs(a);
        }
        aFirst = !aFirst;
        check();
        ta.push_back(msA);
        tb.push_back(msB);
        state.SetIterationTime((msA + msB) / 1000.0);
    }
    return Summarise(state, ta, tb);
}

} // namespace benchsim
