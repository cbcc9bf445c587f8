// The shown text of a template entry that includes a long chain of others:
// the chain of n entries against the same chain of 2n, taken in turns, so
// that the figures say how the work grows with the file (twice the entries
// should take about twice the time), and against the plainest form of the
// same output, every line of the file copied once.

#include "benchtime.h"
#include "options/rtemplate.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <cstdio>

namespace bench_template
{

// E0 … E(n-1), each naming the next and the first.
QStringList chain(int n)
{
    QStringList lines{QStringLiteral("%%%Chain")};
    for (int i = 0; i < n; ++i) {
        lines << QStringLiteral("【 E%1 】").arg(i);
        lines << QStringLiteral("SELECT %1 FROM DUAL -- <E%2> <E0>").arg(i).arg(i + 1);
    }
    return lines;
}

qsizetype shownLines(const vn::TvnTemplateFile &file)
{
    return file.EntryText(file.FindEntry(QStringLiteral("E0"))).size();
}

// Every line but the group's, copied: what the chain's text holds.
qsizetype copiedLines(const QStringList &lines)
{
    QStringList out;
    for (qsizetype i = 1; i < lines.size(); ++i)
        out << lines[i];
    return out.size();
}

void BM_TemplateChainDoubled(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QStringList small = chain(n), large = chain(2 * n);
    const vn::TvnTemplateFile smallFile(small), largeFile(large);
    qsizetype gotSmall = 0, gotLarge = 0;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { gotSmall = shownLines(smallFile); },
        [&] { gotLarge = shownLines(largeFile); },
        [&] {
            if (gotSmall != 2 * n || gotLarge != 4 * n)
                state.SkipWithError("a chain was not shown whole");
        });
    std::printf("template chain %d -> %d entries: min %.1f -> %.1f ms (x%.2f), "
                "median %.1f -> %.1f ms (x%.2f)\n",
                n, 2 * n, t.minA, t.minB, t.minRatio(), t.medianA, t.medianB, t.medianRatio());
}
BENCHMARK(BM_TemplateChainDoubled)->Arg(25000)->Arg(50000)->Iterations(8)->UseManualTime();

void BM_TemplateChainAgainstCopy(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QStringList lines = chain(n);
    const vn::TvnTemplateFile file(lines);
    qsizetype copied = 0, shown = 0;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { copied = copiedLines(lines); }, [&] { shown = shownLines(file); },
        [&] {
            if (copied != shown)
                state.SkipWithError("the chain's text is not every line");
        });
    std::printf("template chain of %d entries against copying its lines: min %.1f / %.1f ms "
                "(x%.2f), median %.1f / %.1f ms (x%.2f)\n",
                n, t.minA, t.minB, t.minRatio(), t.medianA, t.medianB, t.medianRatio());
}
BENCHMARK(BM_TemplateChainAgainstCopy)->Arg(70000)->Iterations(8)->UseManualTime();

} // namespace bench_template
