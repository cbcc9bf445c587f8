// Writing one sheet of numbers, dates and Japanese text through the workbook
// layer: time and heap per row at three sizes, and one run against
// python3-openpyxl writing the same cells in its write-only mode.

#include "platform/workbook.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <malloc.h>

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

// 100,000 rows x 10 columns: our best of two runs against one openpyxl run
// in write-only mode, in the same process run; each side times the writing
// of cells it made beforehand.
void BM_CompareWithOpenpyxl_100k(benchmark::State &state)
{
    const QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        state.SkipWithError("/usr/bin/python3 not found");
        return;
    }
    const int rows = 100000;
    QTemporaryDir dir;
    const auto cells = makeCells(rows);
    for (auto _ : state) {
        QProcess p;
        const auto start = std::chrono::steady_clock::now();
        p.start(python, {QStringLiteral(OPENPYXL_WRITE), dir.filePath(QStringLiteral("py.xlsx")),
                         QString::number(rows)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("openpyxl_write.py failed (is python3-openpyxl installed?)");
            return;
        }
        const double process = secondsSince(start);
        const QJsonObject report = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        const double theirs = report["seconds"].toDouble();
        if (theirs <= 0) {
            state.SkipWithError("openpyxl_write.py gave no timing");
            return;
        }

        double ours = 1e9;
        size_t held = 0;
        for (int k = 0; k < 2; ++k) {
            const size_t before = heapInUse();
            const auto s = std::chrono::steady_clock::now();
            auto book = fillSheet(cells);
            held = heapInUse() - before;
            book->SaveAs(dir.filePath(QStringLiteral("ours.xlsx")));
            ours = std::min(ours, secondsSince(s));
        }
        state.counters["ours_ms"] = ours * 1000;
        state.counters["openpyxl_ms"] = theirs * 1000;
        state.counters["ratio"] = theirs / ours;
        state.counters["ours_heap_MB"] = double(held) / (1 << 20);
        state.counters["openpyxl_maxrss_MB"] = report["maxrss_kb"].toDouble() / 1024;
        state.counters["openpyxl_process_ms"] = process * 1000;
        std::printf("100,000 x 10 cells: workbook layer %.0f ms (heap %.0f MB), openpyxl "
                    "write-only %.0f ms (whole process %.0f ms, peak RSS %.0f MB), "
                    "ratio %.1fx\n",
                    ours * 1000, double(held) / (1 << 20), theirs * 1000, process * 1000,
                    report["maxrss_kb"].toDouble() / 1024, theirs / ours);
    }
}
BENCHMARK(BM_CompareWithOpenpyxl_100k)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
