// Writing one sheet of numbers, dates and Japanese text through the workbook
// layer: time and heap per row at three sizes, and rounds alternating with
// python3-openpyxl writing the same cells in its write-only mode.

#include "platform/workbook.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

using vn::platform::Workbook;

namespace {

const char *const kDepartments[] = {"営業部", "開発部", "総務部", "経理部",
                                    "人事部", "品質保証部", "購買部"};

// The same cells as openpyxl_write.py.
std::vector<QVariantList> makeCells(int rows)
{
    const QDate base(2000, 1, 1);
    const QDateTime stamp(QDate(2020, 1, 1), QTime(0, 0));
    QList<QString> departments;
    for (const char *d : kDepartments)
        departments << QString::fromUtf8(d);
    const QString employee = QString::fromUtf8("社員%1 山田太郎");
    const QString note = QString::fromUtf8("備考：第%1行の説明文です。");
    std::vector<QVariantList> cells;
    cells.reserve(size_t(rows));
    for (int r = 1; r <= rows; ++r)
        cells.push_back({r, r * 1.25, base.addDays(r % 9000), stamp.addSecs(qint64(r) * 37),
                         employee.arg(r, 6, 10, QChar(u'0')), departments[r % departments.size()],
                         (r % 1000) / 7.0, r * 3, note.arg(r), base.addDays(r % 365)});
    return cells;
}

std::unique_ptr<Workbook> fillSheet(const std::vector<QVariantList> &cells)
{
    auto book = Workbook::New();
    auto *sheet = book->ActiveSheet();
    sheet->SetName(QString::fromUtf8("データ"));
    int r = 0;
    for (const QVariantList &row : cells) {
        ++r;
        for (int c = 0; c < row.size(); ++c)
            sheet->SetValue(r, c + 1, row[c]);
    }
    return book;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Time to fill and save (the cells made before), and the heap the filled
// workbook holds, per size: the heap per row stays the same as the rows grow.
void BM_WriteSheet(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    const auto cells = makeCells(rows);
    for (auto _ : state) {
        const size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        auto book = fillSheet(cells);
        const size_t held = heapInUse() - before;
        book->SaveAs(dir.filePath(QStringLiteral("bench.xlsx")));
        state.SetIterationTime(secondsSince(start));
        state.counters["heap_MB"] = double(held) / (1 << 20);
        state.counters["heap_B_per_row"] = double(held) / rows;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WriteSheet)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 100,000 rows x 10 columns, the two sides alternating in one loop: each
// round the workbook layer and then openpyxl in write-only mode (each timing
// the writing of cells it made beforehand); the minimum and median of each
// side and the ratio of the medians. Both files are read back by openpyxl
// and must hold the same cells.
void BM_CompareWithOpenpyxl_100k(benchmark::State &state)
{
    const QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        state.SkipWithError("/usr/bin/python3 not found");
        return;
    }
    const int rows = 100000, rounds = 5;
    QTemporaryDir dir;
    const QString oursFile = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString theirsFile = dir.filePath(QStringLiteral("py.xlsx"));
    const auto cells = makeCells(rows);
    const auto runPython = [&](const QStringList &args, QJsonObject &report) {
        QProcess p;
        p.start(python, QStringList{QString::fromUtf8(OPENPYXL_WRITE)} + args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            return false;
        report = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        return true;
    };
    const auto minAndMedian = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::pair{v.front(), v[v.size() / 2]};
    };
    for (auto _ : state) {
        std::vector<double> ours, theirs;
        size_t held = 0;
        double theirRss = 0;
        for (int round = 0; round < rounds; ++round) {
            const size_t before = heapInUse();
            const auto s = std::chrono::steady_clock::now();
            auto book = fillSheet(cells);
            held = heapInUse() - before;
            book->SaveAs(oursFile);
            ours.push_back(secondsSince(s));
            book.reset();

            QJsonObject report;
            if (!runPython({theirsFile, QString::number(rows)}, report) ||
                report["seconds"].toDouble() <= 0) {
                state.SkipWithError("openpyxl_write.py failed (is python3-openpyxl installed?)");
                return;
            }
            theirs.push_back(report["seconds"].toDouble());
            theirRss = report["maxrss_kb"].toDouble() / 1024;
        }
        QJsonObject same;
        if (!runPython({QStringLiteral("--compare"), oursFile, theirsFile}, same)) {
            state.SkipWithError("openpyxl could not read the files back");
            return;
        }
        if (same["cells"].toInt() != rows * 10 || !same["difference"].toString().isEmpty()) {
            state.SkipWithError(("the files differ: " + same["difference"].toString().toStdString() +
                                 ", " + std::to_string(same["cells"].toInt()) + " cells")
                                    .c_str());
            return;
        }
        const auto [oursMin, oursMedian] = minAndMedian(ours);
        const auto [theirsMin, theirsMedian] = minAndMedian(theirs);
        state.counters["ours_min_ms"] = oursMin * 1000;
        state.counters["ours_median_ms"] = oursMedian * 1000;
        state.counters["openpyxl_min_ms"] = theirsMin * 1000;
        state.counters["openpyxl_median_ms"] = theirsMedian * 1000;
        state.counters["ratio"] = theirsMedian / oursMedian;
        state.counters["ours_heap_MB"] = double(held) / (1 << 20);
        state.counters["openpyxl_maxrss_MB"] = theirRss;
        std::printf("100,000 x 10 cells, %d rounds, the same cells in both files: workbook layer "
                    "min %.0f ms median %.0f ms (heap %.0f MB); openpyxl write-only min %.0f ms "
                    "median %.0f ms (peak RSS %.0f MB); ratio of medians %.1fx\n",
                    rounds, oursMin * 1000, oursMedian * 1000, double(held) / (1 << 20),
                    theirsMin * 1000, theirsMedian * 1000, theirRss, theirsMedian / oursMedian);
    }
}
BENCHMARK(BM_CompareWithOpenpyxl_100k)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
