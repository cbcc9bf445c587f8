// The result frame over 1,000,000 rows x 10 columns of the simulator: from
// opening the query in the frame to its last record shown (the frame's
// "last record" button, the window painted at the start and at the end),
// against the raw statement fetching the same rows into its define buffers;
// sides in turns, both checked to hold the same values. Target: at most 1.3.
//
// Then the memory the same result costs the process: resident memory grown
// by opening it in the frame and going to its last record, against the bytes
// of the rows' text (every value as the grid shows it, UTF-8). Target: at
// most 2.5.
#include "benchapp.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "controls/vndbgrid.h"
#include "sqltools/rdata.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace vn;
using namespace vn::access;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_rdata
{

constexpr int kBlock = 100;
const char *const kAlias = "VNBENCHFRAME";

QApplication &app()
{
    return benchsim::BenchApp();
}

struct Data {
    std::unique_ptr<TvnOraDatabase> db;

    Data()
    {
        app();
        db = benchsim::OpenMillionRows(kAlias, QStringLiteral("BENCHFRAME"));
    }
};

Data &data()
{
    static auto *d = new Data;
    return *d;
}

// The plainest form of the work: the statement's defines fetched into their
// buffers, every value read from there.
long FetchStatement(Data &d, benchsim::Sink &sink)
{
    TOCIMappingSwitches sw;
    sw.EnableNumber = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    TOCIStatement st(d.db->Environment());
    st.Prepare(QString::fromLatin1(benchsim::kMillionSelect));
    const auto vars = benchsim::Defines(st, d.db->Service(), sw, kBlock);
    return benchsim::FetchAll(st, d.db->Service(), kBlock, [&](int i) { sink.takeBuffers(vars, i); });
}

// The frame's records read back after its run, outside the timing.
void ReadFrame(TfraData &frame, benchsim::Sink &sink)
{
    TvnOraQuery &q = *frame.qryData;
    const int n = q.Fields().Count();
    for (q.First(); !q.Eof(); q.Next())
        for (int c = 0; c < n; ++c)
            sink.takeValue(q.Fields()[c]->Value());
}

// The frame opened over the million rows as the SQL window opens a result
// (with its own rows a fetch, or the query's), and scrolled to its last
// record.
std::unique_ptr<TfraData> OpenToTheEnd(int rowsetSize = 0)
{
    auto frame = std::make_unique<TfraData>();
    frame->qryData->SetDatabaseName(QStringLiteral("BENCHFRAME"));
    if (rowsetSize > 0)
        frame->qryData->FetchParams().SetRowsetSize(rowsetSize);
    frame->resize(1200, 800);
    frame->show();
    frame->SetSQL(QString::fromLatin1(benchsim::kMillionSelect));
    frame->PrepareQuery();
    frame->OpenQuery();
    frame->grdData1->viewport()->repaint();
    frame->btnLast->click();
    frame->grdData1->viewport()->repaint();
    return frame;
}

void BM_OpenAndScrollToTheEnd(benchmark::State &state)
{
    Data &d = data();
    benchsim::Sink statementSink, frameSink;
    long statementRows = 0;
    int frameRecords = 0;
    std::unique_ptr<TfraData> frame;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { statementRows = FetchStatement(d, statementSink = {}); },
        [&] {
            frame = OpenToTheEnd(kBlock);
            frameRecords = frame->qryData->RecordCount();
        },
        [&] {
            ReadFrame(*frame, frameSink = {});
            frame.reset();
            if (statementRows != benchsim::kMillionRows || frameRecords != benchsim::kMillionRows)
                state.SkipWithError("wrong row count");
            if (statementSink.sum != frameSink.sum || statementSink.values != frameSink.values)
                state.SkipWithError("the frame holds other values than the statement read");
        });
    std::printf("open in the result frame and go to the last record, %d rows x 10 columns, %d per "
                "fetch, checksum %lld over %lld values: statement min %.0f / median %.0f ms, "
                "frame min %.0f / median %.0f ms, ratio min %.2f / median %.2f (target <= 1.3)\n",
                benchsim::kMillionRows, kBlock, static_cast<long long>(statementSink.sum),
                static_cast<long long>(statementSink.values), t.minA, t.medianA, t.minB, t.medianB,
                t.minRatio(), t.medianRatio());
}

void BM_ResultMemory(benchmark::State &state)
{
    data();
    std::vector<double> grown;
    double textBytes = 0;
    int records = 0;
    for (auto _ : state) {
        const double before = benchsim::ResidentBytes();
        auto frame = OpenToTheEnd();
        grown.push_back(benchsim::ResidentBytes() - before);
        records = frame->qryData->RecordCount();
        TvnOraQuery &q = *frame->qryData;
        const int n = q.Fields().Count();
        textBytes = 0;
        for (q.First(); !q.Eof(); q.Next())
            for (int c = 0; c < n; ++c)
                textBytes += double(q.Fields()[c]->AsString().toUtf8().size());
        state.SetIterationTime(1e-3);
    }
    if (records != benchsim::kMillionRows)
        state.SkipWithError("wrong row count");
    const double least = *std::min_element(grown.begin(), grown.end());
    const double median = benchsim::Median(grown);
    state.counters["ratio_min"] = least / textBytes;
    state.counters["ratio_median"] = median / textBytes;
    std::printf("resident memory grown by a %d x 10 result in the frame at its last record: min "
                "%.1f / median %.1f MB (%.0f / %.0f bytes a row) for %.1f MB of row text; ratio "
                "min %.2f / median %.2f (target <= 2.5)\n",
                records, least / 1e6, median / 1e6, least / records, median / records,
                textBytes / 1e6, least / textBytes, median / textBytes);
}

BENCHMARK(BM_ResultMemory)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenAndScrollToTheEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace bench_rdata
