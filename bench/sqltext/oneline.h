#pragma once

// Scripts written on one line, as minifiers and generators leave them, and
// the growth of a text service's time from 1 MB to 10 MB of such a script.

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench {

// SQL statements, PL/SQL blocks and block comments inside and behind them,
// repeated on one line up to `chars` characters.
inline QString oneLineScript(qsizetype chars)
{
    const QString unit = QStringLiteral(
        "select /*+ full(t) */ a, b||q'[x;y]' from t where x = 1e-5 /* c */ and y in (1, 2); "
        "/* behind */ begin if x then null; end if; /* inside */ end; "
        "insert into t (a, b) values ((1), 'a;b'); /* after */ "
        "update t set a = 1 where b = 2 /* c */; ");
    QString s;
    s.reserve(chars + unit.size());
    while (s.size() < chars)
        s += unit;
    return s;
}

// Runs `work` on the 1 MB and the 10 MB script in turn, five rounds, and
// reports the median times and their ratio; linear time gives about 10. The
// times are the thread's processor time and the rounds alternate, so that
// other work on a busy machine bends both sizes alike.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Work>
void reportOneLineGrowth(benchmark::State &state, const char *what, Work work)
{
    const QString small = oneLineScript(1 << 20);
    const QString large = oneLineScript(10 << 20);
    auto timed = [&](const QString &text) {
        const double start = threadSeconds();
        work(text);
        return threadSeconds() - start;
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (auto _ : state) {
        std::vector<double> small1, large10;
        for (int round = 0; round < 5; ++round) {
            small1.push_back(timed(small));
            large10.push_back(timed(large));
        }
        const double t1 = median(small1);
        const double t10 = median(large10);
        state.counters["1MB_ms"] = t1 * 1000;
        state.counters["10MB_ms"] = t10 * 1000;
        state.counters["ratio"] = t10 / t1;
        std::printf("%s, one-line script: 1 MB %.1f ms, 10 MB %.1f ms, ratio %.1f (aim 12 or "
                    "less)\n",
                    what, t1 * 1000, t10 * 1000, t10 / t1);
    }
}

} // namespace bench
