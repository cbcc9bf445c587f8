// The result frame over 1,000,000 rows x 10 columns of the simulator: from
// opening the query in the frame to its last record shown (the frame's
// "last record" button, the window painted at the start and at the end),
// against the raw statement fetching the same rows. Target: at most 1.3.
#include "benchapp.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "controls/vndbgrid.h"
#include "sqltools/rdata.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <memory>

using namespace vn;
using namespace vn::access;

namespace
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

long FetchStatement(Data &d, benchsim::Sink &sink)
{
    TOCIMappingSwitches sw;
    sw.EnableNumber = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    TOCIStatement st(d.db->Environment());
    st.Prepare(QString::fromLatin1(benchsim::kMillionSelect));
    const auto vars = benchsim::Defines(st, d.db->Service(), sw, kBlock);
    return benchsim::FetchAll(st, d.db->Service(), kBlock, [&](int i) { sink.takeRow(vars, i); });
}

void BM_OpenAndScrollToTheEnd(benchmark::State &state)
{
    Data &d = data();
    benchsim::Sink sink;
    long statementRows = 0;
    int frameRecords = 0;
    const auto [bestStatement, bestFrame] = benchsim::FastestInTurns(
        state, [&] { statementRows = FetchStatement(d, sink = {}); },
        [&] {
            TfraData frame;
            frame.qryData->SetDatabaseName(QStringLiteral("BENCHFRAME"));
            frame.qryData->FetchParams().SetRowsetSize(kBlock);
            frame.resize(1200, 800);
            frame.show();
            frame.SetSQL(QString::fromLatin1(benchsim::kMillionSelect));
            frame.PrepareQuery();
            frame.OpenQuery();
            frame.grdData1->viewport()->repaint();
            frame.btnLast->click();
            frame.grdData1->viewport()->repaint();
            frameRecords = frame.qryData->RecordCount();
        },
        [&] {
            if (statementRows != benchsim::kMillionRows || frameRecords != benchsim::kMillionRows)
                state.SkipWithError("wrong row count");
        });
    state.counters["time_ratio"] = bestFrame / bestStatement;
    std::printf("open in the result frame and go to the last record, %d rows x 10 columns, %d per "
                "fetch: statement %.0f ms, frame %.0f ms, ratio %.2f (target <= 1.3; fastest run "
                "of each)\n",
                benchsim::kMillionRows, kBlock, bestStatement, bestFrame, bestFrame / bestStatement);
}

} // namespace

BENCHMARK(BM_OpenAndScrollToTheEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
