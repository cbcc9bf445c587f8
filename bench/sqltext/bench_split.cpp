// Script splitter time on scripts with a line per statement and on the same
// statements written on one line.

#include "oneline.h"

#include "sqltext/vnsqlsplit.h"

#include <benchmark/benchmark.h>

namespace {

void splitEachRound(benchmark::State &state, const QString &script)
{
    qsizetype pieces = 0;
    for (auto _ : state) {
        const auto statements = vn::SplitSQLScript(script);
        pieces = statements.size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = double(pieces);
    state.SetBytesProcessed(state.iterations() * script.size());
}

void BM_SplitSQLScript_OneLine(benchmark::State &state)
{
    splitEachRound(state, bench::oneLineScript(state.range(0)));
}
BENCHMARK(BM_SplitSQLScript_OneLine)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_SplitSQLScript_LinePerStatement(benchmark::State &state)
{
    QString script = bench::oneLineScript(state.range(0));
    script.replace(QStringLiteral("; "), QStringLiteral(";\n"));
    splitEachRound(state, script);
}
BENCHMARK(BM_SplitSQLScript_LinePerStatement)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_SplitSQLScript_OneLineGrowth(benchmark::State &state)
{
    bench::reportOneLineGrowth(state, "SplitSQLScript", [](const QString &text) {
        const auto statements = vn::SplitSQLScript(text);
        benchmark::DoNotOptimize(statements.size());
    });
}
BENCHMARK(BM_SplitSQLScript_OneLineGrowth)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
