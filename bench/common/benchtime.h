#pragma once

// The timing every benchmark shares: one run in milliseconds, one side alone
// over the iterations, and two sides taken in turns.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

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

// The processor time of the whole process so far (every thread: a helper
// thread's work counts as the caller's), in milliseconds.
inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One run's wall and processor time (milliseconds).
struct RunTime {
    double wallMs = 0, cpuMs = 0;
};

template <class F> RunTime TimeRun(F &&f)
{
    const double c0 = ProcessCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    RunTime r;
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = ProcessCpuMs() - c0;
    return r;
}

// Two sides timed in pairs (the yardstick A and the work B), wall and
// processor time: each side's fastest and median run, and the ratio B / A
// of each pair, its minimum and median. A pair's ratio compares runs that
// met the same moment of a busy machine.
struct Pairs {
    std::vector<RunTime> a, b;

    void add(const RunTime &ra, const RunTime &rb)
    {
        a.push_back(ra);
        b.push_back(rb);
    }
    size_t size() const { return a.size(); }

    static double minOf(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    template <class M> std::vector<double> side(const std::vector<RunTime> &s, M m) const
    {
        std::vector<double> v;
        for (const RunTime &r : s)
            v.push_back(r.*m);
        return v;
    }
    template <class M> std::vector<double> ratios(M m) const
    {
        std::vector<double> v;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i].*m > 0)
                v.push_back(b[i].*m / (a[i].*m));
        return v;
    }
    double wallRatioMin() const { return minOf(ratios(&RunTime::wallMs)); }
    double wallRatioMedian() const { return Median(ratios(&RunTime::wallMs)); }
    double cpuRatioMin() const { return minOf(ratios(&RunTime::cpuMs)); }
    double cpuRatioMedian() const { return Median(ratios(&RunTime::cpuMs)); }

    // Prints both sides and the pairs' ratios under `title`, with the aim
    // (0: none) the median ratios are held to, and sets the counters.
    void report(benchmark::State &state, const std::string &title, const char *nameA, const char *nameB,
                double aim) const
    {
        auto line = [&](const char *name, const std::vector<RunTime> &s) {
            const auto w = side(s, &RunTime::wallMs), c = side(s, &RunTime::cpuMs);
            std::printf("  %s: wall min %.2f / median %.2f ms, processor min %.2f / median %.2f ms\n", name,
                        minOf(w), Median(w), minOf(c), Median(c));
        };
        std::printf("%s (%zu pairs, in turns):\n", title.c_str(), size());
        line(nameA, a);
        line(nameB, b);
        std::printf("  ratio of each pair: wall min %.2f / median %.2f, processor min %.2f / median %.2f", wallRatioMin(),
                    wallRatioMedian(), cpuRatioMin(), cpuRatioMedian());
        if (aim > 0)
            std::printf(" (aim <= %g: %s)", aim,
                        size() > 0 && wallRatioMedian() <= aim && cpuRatioMedian() <= aim ? "met" : "NOT met");
        std::printf("\n");
        std::fflush(stdout);
        state.counters["ratio_min"] = wallRatioMin();
        state.counters["ratio_median"] = wallRatioMedian();
        state.counters["cpu_ratio_min"] = cpuRatioMin();
        state.counters["cpu_ratio_median"] = cpuRatioMedian();
    }
};

// Pair `turn` of two sides: a then b on even turns, b then a on odd ones,
// so that neither always meets a warm or a cold machine.
template <class A, class B> void InTurnOrder(int turn, A &&a, B &&b)
{
    if (turn % 2 == 0) {
        a();
        b();
    } else {
        b();
        a();
    }
}

// Runs a and b `turns` times in pairs, the one that goes first changing each
// pair; `check` runs after each pair, outside the timing.
template <class A, class B, class C> Pairs TimePairs(int turns, A &&a, B &&b, C &&check)
{
    Pairs p;
    for (int i = 0; i < turns; ++i) {
        RunTime ra, rb;
        InTurnOrder(i, [&] { ra = TimeRun(a); }, [&] { rb = TimeRun(b); });
        check();
        p.add(ra, rb);
    }
    return p;
}

} // namespace benchsim
