// Formatter throughput on scripts of mixed SQL and PL/SQL built from the
// test fixtures, its growth from 100 KB to 10 MB, the same on a script
// written on one line, and a comparison with the Debian python3-sqlparse
// formatter on the same 1 MB script.

#include "oneline.h"

#include "sqltext/vnformat.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// The fixtures repeated until the script reaches `bytes` UTF-8 bytes; lines
// end with CR LF as the editor gives them.
QString buildScript(qsizetype bytes)
{
    QString corpus;
    const QDir dir(QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/format"));
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            corpus += QString::fromUtf8(f.readAll()) + QStringLiteral("\n");
    }
    corpus.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    corpus.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const qsizetype corpusBytes = corpus.toUtf8().size();
    QString script;
    if (corpusBytes == 0)
        return script;
    script.reserve(corpus.size() * (bytes / corpusBytes + 1));
    for (qsizetype have = 0; have < bytes; have += corpusBytes)
        script += corpus;
    return script;
}

void BM_FormatSQL(benchmark::State &state)
{
    const QString script = buildScript(state.range(0));
    if (script.isEmpty()) {
        state.SkipWithError("no fixtures");
        return;
    }
    const vn::TFormatOption option;
    const qint64 bytes = script.toUtf8().size();
    for (auto _ : state) {
        QString out = vn::FormatSQL(script, option);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(bytes);
}
BENCHMARK(BM_FormatSQL)
    ->Arg(100 << 10)
    ->Arg(316 << 10)
    ->Arg(1 << 20)
    ->Arg(3 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_FormatSQL_OneLine(benchmark::State &state)
{
    const QString script = bench::oneLineScript(state.range(0));
    const vn::TFormatOption option;
    qsizetype outSize = 0;
    for (auto _ : state) {
        QString out = vn::FormatSQL(script, option);
        outSize = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["growth"] = double(outSize) / double(script.size());
    state.SetBytesProcessed(state.iterations() * script.size());
}
BENCHMARK(BM_FormatSQL_OneLine)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_FormatSQL_OneLineGrowth(benchmark::State &state)
{
    const vn::TFormatOption option;
    bench::reportOneLineGrowth(state, "FormatSQL", [&](const QString &text) {
        QString out = vn::FormatSQL(text, option);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_FormatSQL_OneLineGrowth)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of sqlparse's command line (reindent, upper-case keywords and
// names) against our best of five on the same 1 MB file.
void BM_CompareWithSqlparse_1MB(benchmark::State &state)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"),
                                                          {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        state.SkipWithError("/usr/bin/python3 not found");
        return;
    }
    QTemporaryDir tmp;
    const QString input = tmp.filePath(QStringLiteral("script.sql"));
    const QString output = tmp.filePath(QStringLiteral("formatted.sql"));
    const QString script = buildScript(1 << 20);
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0) {
            state.SkipWithError("cannot write the script");
            return;
        }
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.start(python, {QStringLiteral("-m"), QStringLiteral("sqlparse"), QStringLiteral("-r"),
                         QStringLiteral("-k"), QStringLiteral("upper"), QStringLiteral("-i"),
                         QStringLiteral("upper"), QStringLiteral("-o"), output, input});
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit
            || p.exitCode() != 0) {
            state.SkipWithError("python3 -m sqlparse failed (is python3-sqlparse installed?)");
            return;
        }
        const double theirs = secondsSince(start);

        const vn::TFormatOption option;
        double ours = 1e9;
        for (int k = 0; k < 5; ++k) {
            const auto s = std::chrono::steady_clock::now();
            QString out = vn::FormatSQL(script, option);
            benchmark::DoNotOptimize(out);
            ours = std::min(ours, secondsSince(s));
        }
        state.counters["ours_ms"] = ours * 1000;
        state.counters["sqlparse_ms"] = theirs * 1000;
        state.counters["ratio"] = theirs / ours;
        std::printf("1 MB script: FormatSQL %.1f ms, sqlparse %.1f ms, ratio %.0fx\n",
                    ours * 1000, theirs * 1000, theirs / ours);
    }
}
BENCHMARK(BM_CompareWithSqlparse_1MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
