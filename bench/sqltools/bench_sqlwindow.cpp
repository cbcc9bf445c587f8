// A script of 200 statements (inserts, updates and queries over a table of
// 3,000 rows) run through the SQL window, result dialogs hidden after the
// first, against the same statements run through the program's query alone
// (prepare, execute or open and fetch every row), the sides in turns.
// Target: at most 1.3.
// The window keeps its result pages for the next run; the second benchmark
// runs the script once in a new window each time, which makes them all
// (target: at most 1.5). Both print the minimum and the median of each side.
// The third is the memory of a million-row result in the window.
#include "benchapp.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnsettings.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncmdline.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"
#include "controls/vndbgrid.h"
#include "sqltools/rdata.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vn;
using namespace vn::access;

namespace
{

constexpr int kRows = 3000;
constexpr int kStatements = 200;
const char *const kAlias = "VNBENCHSQLWIN";

// Four kinds in turn: an insert, an update of a few rows, a query of up to
// 60 rows and an aggregate over a range.
QStringList script()
{
    QStringList statements;
    for (int k = 0; statements.size() < kStatements; ++k) {
        const int from = (k * 37) % (kRows - 60);
        statements << QStringLiteral("INSERT INTO BW (ID, NAME, AMT) VALUES (%1, 'new %1', %2)")
                          .arg(kRows + k)
                          .arg(k);
        statements << QStringLiteral("UPDATE BW SET AMT = AMT + 1 WHERE ID BETWEEN %1 AND %2")
                          .arg(from)
                          .arg(from + 4);
        statements << QStringLiteral("SELECT ID, NAME, AMT FROM BW WHERE ID BETWEEN %1 AND %2 "
                                     "ORDER BY ID")
                          .arg(from)
                          .arg(from + 59);
        statements << QStringLiteral("SELECT COUNT(*), SUM(AMT) FROM BW WHERE ID >= %1").arg(from);
    }
    return statements;
}

struct Data {
    QTemporaryDir folders;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *connection = nullptr;
    TfrmSQL *window = nullptr;
    QStringList statements;
    std::unique_ptr<ScopedMessageBoxAnswers> answers;
    int boxes = 0;
    QString lastBox;

    Data()
    {
        benchsim::BenchApp();
        const QByteArray p = folders.path().toLocal8Bit();
        qputenv("HOME", p + "/home");
        qputenv("XDG_DATA_HOME", p + "/data");
        qputenv("XDG_CONFIG_HOME", p + "/config");
        SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
        Settings().Option.TempDir = folders.path() + QStringLiteral("/temp/");
        benchsim::StartInstance(kAlias);
        TvnOraDatabase setup;
        setup.SetDatabaseName(QStringLiteral("BENCHSETUP"));
        setup.SetServerName(QString::fromLatin1(kAlias));
        setup.SetUserName(QStringLiteral("BENCH"));
        setup.SetPassword(QStringLiteral("bench1"));
        setup.SilentMode = true;
        setup.Open();
        setup.ExecSQL("CREATE TABLE BW (ID NUMBER(9) PRIMARY KEY, NAME VARCHAR2(30), AMT NUMBER(12,2))");
        for (int row = 0; row < kRows; ++row)
            setup.ExecSQL(QStringLiteral("INSERT INTO BW VALUES (%1, 'name %1', %2)")
                              .arg(row)
                              .arg(row % 97));
        setup.ExecSQL("COMMIT");
        setup.Close();

        TfrmMain::Options o;
        o.FirstPaintLogon = false;
        o.UseSettings = false;
        main = std::make_unique<TfrmMain>(TvnCommandLine{}, o);
        main->resize(1100, 760);
        main->show();
        connection = TfrmObject::Create(main.get(), 0, QStringLiteral("bench1"),
                                        QStringLiteral("BENCH"), QString::fromLatin1(kAlias));
        RegisterSQLWindow();
        window = qobject_cast<TfrmSQL *>(main->OpenWindow(QStringLiteral("TfrmSQL"), connection));
        if (!window)
            throw std::runtime_error("no SQL window");
        statements = script();
        window->txtSQL->setText(statements.join(QStringLiteral("\r\n/\r\n")));
        // The first box of the run hides the others, as the user would.
        answers = std::make_unique<ScopedMessageBoxAnswers>([this](const MessageBoxRequest &r) {
            ++boxes;
            lastBox = r.text;
            MessageBoxAnswer a{IDOK, {}};
            for (int i = 0; i < r.checkCaptions.size(); ++i)
                a.checkStates.push_back(true);
            return a;
        });
    }

    // The statements alone on the window's own session.
    int runQueries()
    {
        int rows = 0;
        TvnOraQuery q;
        q.SetDatabaseName(connection->dbsMain()->DatabaseName());
        for (const QString &sql : std::as_const(statements)) {
            q.Close();
            q.SetSQLText(sql);
            q.Prepare();
            if (q.GetStatementType() == 1) {
                q.Open();
                for (; !q.Eof(); q.Next())
                    ++rows;
            } else {
                q.ExecSQL();
            }
        }
        q.Close();
        connection->dbsMain()->ExecSQL("ROLLBACK");
        return rows;
    }

    int runWindow() { return runIn(window); }

    int runIn(TfrmSQL *w)
    {
        boxes = 0;
        w->actExecExecute();
        connection->dbsMain()->ExecSQL("ROLLBACK");
        return w->StatementCount;
    }

    TfrmSQL *openWindow()
    {
        auto *w = qobject_cast<TfrmSQL *>(main->OpenWindow(QStringLiteral("TfrmSQL"), connection));
        if (!w)
            throw std::runtime_error("no SQL window");
        w->txtSQL->setText(window->txtSQL->text());
        return w;
    }

    static void closeWindow(TfrmSQL *w)
    {
        QPointer<TfrmSQL> gone = w;
        w->CloseForm();
        for (int i = 0; gone && i < 100; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

Data &data()
{
    static auto *d = new Data;
    return *d;
}

void BM_ScriptThroughTheWindow(benchmark::State &state)
{
    Data &d = data();
    int queryRows = 0, windowStatements = 0;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { queryRows = d.runQueries(); }, [&] { windowStatements = d.runWindow(); },
        [&] {
            if (queryRows == 0 || windowStatements != kStatements || d.boxes != 1 ||
                d.window->ResultPageCount != kStatements / 2) {
                std::printf("query rows %d, statements %d, boxes %d (the last: %s), result "
                            "pages %d\n",
                            queryRows, windowStatements, d.boxes, qPrintable(d.lastBox),
                            d.window->ResultPageCount);
                state.SkipWithError("the script did not run as a whole");
            }
        });
    std::printf("a script of %d statements (inserts, updates, queries over %d rows): query alone "
                "%.0f / %.0f ms, SQL window %.0f / %.0f ms (min / median), ratio %.2f / %.2f "
                "(target <= 1.3)\n",
                kStatements, kRows, t.minA, t.medianA, t.minB, t.medianB, t.minRatio(),
                t.medianRatio());
}

void BM_ScriptInANewWindow(benchmark::State &state)
{
    Data &d = data();
    int queryRows = 0, windowStatements = 0, pages = 0;
    std::vector<double> query, window;
    bool queryFirst = true;
    for (auto _ : state) {
        // The window is made outside the timing, its first run inside it.
        TfrmSQL *w = d.openWindow();
        const auto runWindow = [&] { windowStatements = d.runIn(w); };
        const auto runQueries = [&] { queryRows = d.runQueries(); };
        double tq = 0, tw = 0;
        if (queryFirst) {
            tq = benchsim::TimeMs(runQueries);
            tw = benchsim::TimeMs(runWindow);
        } else {
            tw = benchsim::TimeMs(runWindow);
            tq = benchsim::TimeMs(runQueries);
        }
        queryFirst = !queryFirst;
        pages = w->ResultPageCount;
        Data::closeWindow(w);
        if (queryRows == 0 || windowStatements != kStatements || d.boxes != 1 ||
            pages != kStatements / 2)
            state.SkipWithError("the script did not run as a whole");
        query.push_back(tq);
        window.push_back(tw);
        state.SetIterationTime((tq + tw) / 1000.0);
    }
    const double minQ = *std::min_element(query.begin(), query.end());
    const double minW = *std::min_element(window.begin(), window.end());
    const double medQ = benchsim::Median(query), medW = benchsim::Median(window);
    state.counters["ratio_min"] = minW / minQ;
    state.counters["ratio_median"] = medW / medQ;
    std::printf("the same script once in a new SQL window: query alone %.0f / %.0f ms, SQL window "
                "%.0f / %.0f ms (min / median), ratio %.2f / %.2f (target <= 1.5)\n",
                minQ, medQ, minW, medW, minW / minQ, medW / medQ);
}

// A million-row result as the user makes it: the query run from the editor,
// then Ctrl+End in its grid. Resident memory grown against the bytes of the
// rows' text (every value as the grid shows it, UTF-8). Target: at most 2.5.
void BM_ResultMemoryInTheWindow(benchmark::State &state)
{
    Data &d = data();
    static bool filled = false;
    if (!filled) {
        benchsim::FillWideTable(*d.connection->dbsMain(), benchsim::kMillionSeed,
                                benchsim::kMillionDoublings);
        filled = true;
    }
    std::vector<double> grown;
    double textBytes = 0;
    int records = 0;
    for (auto _ : state) {
        TfrmSQL *w = d.openWindow();
        w->txtSQL->setText(QString::fromLatin1(benchsim::kMillionSelect));
        QCoreApplication::processEvents();
        const double before = benchsim::ResidentBytes();
        w->actExecExecute();
        TfraData *frame = nullptr;
        for (TfraData *f : w->findChildren<TfraData *>())
            if (f->qryData->Active())
                frame = f;
        QWidget *grid = frame ? frame->grdData1 : nullptr;
        if (!grid) {
            std::printf("no result: %s\n", qPrintable(d.lastBox));
            state.SkipWithError("no result grid");
            break;
        }
        grid->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(grid, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(grid, &release);
        grid->repaint();
        QCoreApplication::processEvents();
        grown.push_back(benchsim::ResidentBytes() - before);
        TvnOraQuery &q = *frame->qryData;
        records = q.RecordCount();
        if (textBytes == 0) {
            const int n = q.Fields().Count();
            for (q.First(); !q.Eof(); q.Next())
                for (int c = 0; c < n; ++c)
                    textBytes += double(q.Fields()[c]->AsString().toUtf8().size());
        }
        Data::closeWindow(w);
        state.SetIterationTime(1e-3);
    }
    if (records != benchsim::kMillionRows)
        state.SkipWithError("wrong row count");
    if (grown.empty())
        return;
    const double least = *std::min_element(grown.begin(), grown.end());
    const double median = benchsim::Median(grown);
    state.counters["ratio_min"] = least / textBytes;
    state.counters["ratio_median"] = median / textBytes;
    std::printf("resident memory grown by a %d x 10 result in the SQL window after Ctrl+End: min "
                "%.1f / median %.1f MB (%.0f / %.0f bytes a row) for %.1f MB of row text; ratio "
                "min %.2f / median %.2f (target <= 2.5)\n",
                records, least / 1e6, median / 1e6, least / records, median / records,
                textBytes / 1e6, least / textBytes, median / textBytes);
}

} // namespace

BENCHMARK(BM_ResultMemoryInTheWindow)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ScriptThroughTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ScriptInANewWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
