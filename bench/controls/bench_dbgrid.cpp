// The record-per-row data grid over 1,000,000 rows x 10 columns of the
// simulator:
// (a) from opening to the first painted screen, against a QTableView over a
//     plain QAbstractTableModel that holds the rows it fetched from the raw
//     statement (the first block, more on demand);
// (b) page by page to the end (a page move of the grid per step, the window
//     painted every 64 pages), against the raw statement fetching the same
//     rows;
// and the heap the grid adds on top of the row store after (b), per row.
// Targets: (a) at most 1.2, (b) at most 1.3, under 16 bytes a row.
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "controls/vndbgrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

using namespace vn;
using namespace vn::access;

namespace
{

constexpr int kBlock = 100;
const char *const kAlias = "VNBENCHGRID";
const QSize kScreen(1200, 800);

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_controls";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the simulator's session outlives the benchmarks.
    static auto *a = new QApplication(argc, argv);
    return *a;
}

struct Data {
    std::unique_ptr<TvnOraDatabase> db;

    Data()
    {
        app();
        db = benchsim::OpenMillionRows(kAlias, QStringLiteral("BENCHGRID"));
    }
};

Data &data()
{
    static auto *d = new Data;
    return *d;
}

TOCIMappingSwitches Switches()
{
    TOCIMappingSwitches sw;
    sw.EnableNumber = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    return sw;
}

// The plain model: the rows fetched so far, ten values each, and the
// statement to fetch more from.
class PlainModel : public QAbstractTableModel
{
public:
    explicit PlainModel(Data &d) : m_st(d.db->Environment()), m_svc(d.db->Service())
    {
        m_st.Prepare(QString::fromLatin1(benchsim::kMillionSelect));
        m_vars = benchsim::Defines(m_st, m_svc, Switches(), kBlock);
        m_st.Execute(m_svc, kBlock, 0, false);
        take();
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 10; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_rows[size_t(index.row())][size_t(index.column())];
    }
    bool canFetchMore(const QModelIndex &) const override { return !m_end; }
    void fetchMore(const QModelIndex &) override
    {
        m_st.Fetch(kBlock);
        take();
    }

private:
    void take()
    {
        const int n = m_st.RowsProcessed;
        if (n > 0) {
            beginInsertRows({}, int(m_rows.size()), int(m_rows.size()) + n - 1);
            for (int i = 0; i < n; ++i) {
                std::array<QVariant, 10> row;
                for (size_t c = 0; c < 10; ++c)
                    row[c] = m_vars[c]->IsNullAt(i) ? QVariant() : m_vars[c]->GetValue(i, vfRecord);
                m_rows.push_back(std::move(row));
            }
            endInsertRows();
        }
        m_end = m_st.EndOfData;
    }

    TOCIStatement m_st;
    TOCIService *m_svc;
    benchsim::Variables m_vars;
    std::vector<std::array<QVariant, 10>> m_rows;
    bool m_end = false;
};

struct GridView {
    TvnOraQuery query;
    db::TDataSource source;
    std::unique_ptr<TvnDBGridV> grid = std::make_unique<TvnDBGridV>();

    GridView()
    {
        query.SetDatabaseName(QStringLiteral("BENCHGRID"));
        query.FetchParams().SetRowsetSize(kBlock);
        query.SetSQLText(QString::fromLatin1(benchsim::kMillionSelect));
        query.SetUnidirectional(false);
        source.SetDataSet(&query);
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetDataSource(&source);
        grid->resize(kScreen);
        grid->show();
        QApplication::processEvents();
    }
    ~GridView() { grid.reset(); }
};

void BM_OpenToFirstPaint(benchmark::State &state)
{
    Data &d = data();
    std::unique_ptr<GridView> g;
    std::unique_ptr<QTableView> view;
    std::unique_ptr<PlainModel> model;
    const auto [bestGrid, bestView] = benchsim::FastestInTurns(
        state,
        [&] {
            g = std::make_unique<GridView>();
            g->query.Open();
            g->grid->viewport()->repaint();
        },
        [&] {
            view = std::make_unique<QTableView>();
            view->resize(kScreen);
            view->show();
            QApplication::processEvents();
            model = std::make_unique<PlainModel>(d);
            view->setModel(model.get());
            view->viewport()->repaint();
        },
        [&] {
            if (g->query.RecordCount() < 1 || model->rowCount({}) < 1)
                state.SkipWithError("nothing shown");
            g.reset();
            view.reset();
            model.reset();
        });
    state.counters["time_ratio"] = bestGrid / bestView;
    std::printf("open to first paint, %d rows x 10 columns: grid %.2f ms, QTableView %.2f ms, "
                "ratio %.2f (target <= 1.2; fastest run of each)\n",
                benchsim::kMillionRows, bestGrid, bestView, bestGrid / bestView);
}

long FetchStatement(Data &d, benchsim::Sink &sink)
{
    TOCIStatement st(d.db->Environment());
    st.Prepare(QString::fromLatin1(benchsim::kMillionSelect));
    const auto vars = benchsim::Defines(st, d.db->Service(), Switches(), kBlock);
    return benchsim::FetchAll(st, d.db->Service(), kBlock, [&](int i) { sink.takeRow(vars, i); });
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// state.range(0): pages between two paints of the window; 0 paints only
// the first and the last page.
void BM_PageByPageToTheEnd(benchmark::State &state)
{
    const int paintEvery = int(state.range(0));
    Data &d = data();
    benchsim::Sink sink;
    long statementRows = 0;
    int gridRecords = 0;
    double perRow = 0;
    const auto [bestStatement, bestGrid] = benchsim::FastestInTurns(
        state, [&] { statementRows = FetchStatement(d, sink = {}); },
        [&] {
            GridView g;
            g.query.Open();
            g.grid->viewport()->repaint();
            int pages = 0;
            while (!g.query.Eof()) {
                g.grid->HandleKey(Qt::Key_PageDown, Qt::NoModifier);
                if (paintEvery > 0 && ++pages % paintEvery == 0)
                    g.grid->viewport()->repaint();
            }
            g.grid->viewport()->repaint();
            gridRecords = g.query.RecordCount();
            // What the grid holds beyond the row store: the heap that goes
            // with the grid while the query stays open at its end.
            const size_t withGrid = HeapInUse();
            g.grid.reset();
            perRow = (double(withGrid) - double(HeapInUse())) / benchsim::kMillionRows;
        },
        [&] {
            if (statementRows != benchsim::kMillionRows || gridRecords != benchsim::kMillionRows)
                state.SkipWithError("wrong row count");
        });
    state.counters["time_ratio"] = bestGrid / bestStatement;
    state.counters["grid_bytes_per_row"] = perRow;
    std::printf("page by page to the end, %d rows x 10 columns, %d per fetch, painted every %d "
                "pages: statement %.0f ms, grid %.0f ms, ratio %.2f (target <= 1.3; fastest run "
                "of each)\n",
                benchsim::kMillionRows, kBlock, paintEvery, bestStatement, bestGrid, bestGrid / bestStatement);
    std::printf("heap of the grid on top of the row store: %.2f bytes a row (target < 16)\n",
                perRow);
}

// The grid's own share of (b): the same page moves made by a bare data link
// over the same query (the dataset's record window and its row store, no
// grid), against the grid. The difference per page is what the grid adds.
void BM_PageByPageDataSetOnly(benchmark::State &state)
{
    data();
    int page = 0;
    {
        GridView g;
        g.query.Open();
        page = g.grid->VisibleRecordCount();
    }
    int linkRecords = 0;
    int gridRecords = 0;
    int pages = 0;
    const auto [bestLink, bestGrid] = benchsim::FastestInTurns(
        state,
        [&] {
            TvnOraQuery query;
            query.SetDatabaseName(QStringLiteral("BENCHGRID"));
            query.FetchParams().SetRowsetSize(kBlock);
            query.SetSQLText(QString::fromLatin1(benchsim::kMillionSelect));
            query.SetUnidirectional(false);
            db::TDataSource source(&query);
            db::TDataLink link;
            link.SetDataSource(&source);
            link.SetBufferCount(page);
            query.Open();
            pages = 0;
            while (!query.Eof()) {
                link.MoveBy(page);
                ++pages;
            }
            linkRecords = query.RecordCount();
            link.SetDataSource(nullptr);
        },
        [&] {
            GridView g;
            g.query.Open();
            g.grid->viewport()->repaint();
            while (!g.query.Eof())
                g.grid->HandleKey(Qt::Key_PageDown, Qt::NoModifier);
            g.grid->viewport()->repaint();
            gridRecords = g.query.RecordCount();
        },
        [&] {
            if (linkRecords != benchsim::kMillionRows || gridRecords != benchsim::kMillionRows)
                state.SkipWithError("wrong row count");
        });
    state.counters["time_ratio"] = bestGrid / bestLink;
    state.counters["grid_us_per_page"] = (bestGrid - bestLink) * 1000.0 / std::max(1, pages);
    std::printf("page by page to the end, %d pages of %d records: data link alone %.0f ms, "
                "grid %.0f ms, ratio %.2f, the grid's own %.1f us a page (fastest run of "
                "each)\n",
                pages, page, bestLink, bestGrid, bestGrid / bestLink,
                (bestGrid - bestLink) * 1000.0 / std::max(1, pages));
}

} // namespace

BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PageByPageToTheEnd)
    ->Arg(1)
    ->Arg(64)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_PageByPageDataSetOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
