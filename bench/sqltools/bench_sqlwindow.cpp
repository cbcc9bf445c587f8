// A script of 200 statements (inserts, updates and queries over a table of
// 3,000 rows) run through the SQL window, result dialogs hidden after the
// first, against the same statements run through the program's query alone,
// the sides in turns. Both do the same server work: the query alone prepares
// and executes each statement and opens each query, which fetches the rows
// its first rowset holds, as a result page that nobody looks at does. After
// each side, outside the timing, its work is checked against a reference
// pass made once: the table's state before the rollback, the rows each
// query fetched on open, and every row of every result page (count and a
// checksum of the values). Target: at most 1.3.
// The window keeps its result pages for the next run; the second benchmark
// runs the script once in a new window each time, which makes them all
// (target: at most 1.5). Both print the minimum and the median of each side.
// The third runs the query alone blocking against the non-blocking mode the
// window runs its statements in: the part of the window's figure that is the
// mode's, not the window's.
// The fourth is the memory of a million-row result in the window.
// The whole benchmark runs on one processor (see OneProcessor).
#include "benchapp.h"
#include "benchmain.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnsettings.h"
#include "main/fmain.h"
#include "main/fobject.h"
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

#ifdef __linux__
#include <sched.h>
#endif
#include <functional>
#include <memory>
#include <vector>

using namespace vn;
using namespace vn::access;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_sqlwindow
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

// What a statement left: for a query its rows fetched on open, the rows in
// all and a checksum of their values; for another statement the rows it
// processed.
struct Outcome {
    int onOpen = -1;
    int rows = 0;
    size_t checksum = 0;
    bool operator==(const Outcome &) const = default;
};

// Reads every row of an open query from its first; the rows and the
// checksum of their values as the fields give them.
Outcome readAll(TvnOraQuery &q)
{
    Outcome o;
    const int n = q.Fields().Count();
    for (q.First(); !q.Eof(); q.Next()) {
        ++o.rows;
        for (int c = 0; c < n; ++c)
            o.checksum = qHashMulti(o.checksum, q.Fields()[c]->AsString());
    }
    return o;
}

// Both sides on one processor, and every thread made later with them. The
// query alone runs on the calling thread and the window's statements on the
// simulator's worker threads: left to the scheduler, which processors the
// two land on moved either side by half between processes on a quiet
// machine, more than the ratio measured. VN_BENCH_ANY_PROCESSOR=1 leaves it.
void OneProcessor()
{
#ifdef __linux__
    if (qEnvironmentVariableIntValue("VN_BENCH_ANY_PROCESSOR") == 1)
        return;
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0)
        std::printf("the benchmark runs on processor %d only\n", cpu);
#endif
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
    // The reference pass: per statement, and the table's state before its
    // rollback.
    std::vector<Outcome> reference;
    QString referenceState;
    // What the query alone's last run fetched on open (queries) or
    // processed (others), per statement.
    std::vector<int> counted;

    Data()
    {
        OneProcessor();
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

        main = benchsim::OpenMainWindow();
        connection = TfrmObject::Create(main.get(), 0, QStringLiteral("bench1"),
                                        QStringLiteral("BENCH"), QString::fromLatin1(kAlias));
        RegisterSQLWindow();
        window = qobject_cast<TfrmSQL *>(main->OpenWindow(QStringLiteral("TfrmSQL"), connection));
        if (!window)
            throw std::runtime_error("no SQL window");
        statements = script();
        window->txtSQL->setText(statements.join(QStringLiteral("\r\n/\r\n")));
        // Shown and painted before the first run, as the user sees it: else
        // the first timed run paints the main window at its first yield.
        QCoreApplication::processEvents();
        // The first box of the run hides the others, as the user would.
        answers = std::make_unique<ScopedMessageBoxAnswers>([this](const MessageBoxRequest &r) {
            ++boxes;
            lastBox = r.text;
            MessageBoxAnswer a{IDOK, {}};
            for (int i = 0; i < r.checkCaptions.size(); ++i)
                a.checkStates.push_back(true);
            return a;
        });
        makeReference();
    }

    TvnOraDatabase &db() { return *connection->dbsMain(); }

    void makeReference()
    {
        TvnOraQuery q;
        q.SetUnidirectional(false);
        q.SetDatabaseName(db().DatabaseName());
        for (const QString &sql : std::as_const(statements)) {
            q.Close();
            q.SetSQLText(sql);
            q.Prepare();
            Outcome o;
            if (q.GetStatementType() == 1) {
                q.Open();
                o = readAll(q);
                q.Close();
                q.Open();
                o.onOpen = q.RecordCount();
            } else {
                q.ExecSQL();
                o.rows = q.RowsProcessed;
            }
            reference.push_back(o);
        }
        q.Close();
        referenceState = tableState();
        db().ExecSQL("ROLLBACK");
    }

    // The table as the statements left it.
    QString tableState()
    {
        TvnOraQuery q;
        q.SetDatabaseName(db().DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT COUNT(*), SUM(ID), SUM(AMT) FROM BW"));
        q.Open();
        QStringList values;
        for (int c = 0; c < q.Fields().Count(); ++c)
            values << q.Fields()[c]->AsString();
        return values.join(u' ');
    }

    // The statements alone on the window's own session, in the mode asked.
    void runQueries(bool nonBlocking = false)
    {
        counted.clear();
        if (nonBlocking)
            db().SetNonBlockingMode(true);
        TvnOraQuery q;
        q.SetDatabaseName(db().DatabaseName());
        for (const QString &sql : std::as_const(statements)) {
            q.Close();
            q.SetSQLText(sql);
            q.Prepare();
            if (q.GetStatementType() == 1) {
                q.Open();
                counted.push_back(q.RecordCount());
            } else {
                q.ExecSQL();
                counted.push_back(q.RowsProcessed);
            }
        }
        q.Close();
        if (nonBlocking)
            db().SetNonBlockingMode(false);
    }

    // The empty text when the query alone's last run did the reference's
    // work, else what differs.
    QString checkQueries()
    {
        if (counted.size() != reference.size())
            return QStringLiteral("%1 statements run").arg(counted.size());
        for (size_t i = 0; i < counted.size(); ++i) {
            const Outcome &r = reference[i];
            const int want = r.onOpen >= 0 ? r.onOpen : r.rows;
            if (counted[i] != want)
                return QStringLiteral("statement %1: %2 rows, not %3")
                    .arg(i + 1)
                    .arg(counted[i])
                    .arg(want);
        }
        return checkState();
    }

    // The same for a window's run: every row of every result page.
    QString checkWindow(TfrmSQL *w, int statementCount)
    {
        if (statementCount != kStatements || boxes != 1)
            return QStringLiteral("%1 statements, %2 boxes (the last: %3)")
                .arg(statementCount)
                .arg(boxes)
                .arg(lastBox);
        std::vector<const Outcome *> queries;
        for (const Outcome &r : reference)
            if (r.onOpen >= 0)
                queries.push_back(&r);
        if (w->ResultPageCount != int(queries.size()))
            return QStringLiteral("%1 result pages").arg(w->ResultPageCount);
        for (int page = 0; page < w->ResultPageCount; ++page) {
            TfraData *frame = page == 0 ? w->fraData
                                        : w->pagData->widget(page)->findChild<TfraData *>(
                                              QString(), Qt::FindDirectChildrenOnly);
            if (!frame || !frame->qryData->Active())
                return QStringLiteral("result page %1 holds no rows").arg(page + 1);
            const Outcome got = readAll(*frame->qryData);
            if (got.rows != queries[page]->rows || got.checksum != queries[page]->checksum)
                return QStringLiteral("result page %1: %2 rows, not %3, or other values")
                    .arg(page + 1)
                    .arg(got.rows)
                    .arg(queries[page]->rows);
        }
        return checkState();
    }

    QString checkState()
    {
        const QString state = tableState();
        return state == referenceState
                   ? QString()
                   : QStringLiteral("table left as %1, not %2").arg(state, referenceState);
    }

    int runIn(TfrmSQL *w)
    {
        boxes = 0;
        w->actExecExecute();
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

    // One side timed, then checked and rolled back outside the timing; the
    // first difference found goes to `error`.
    double side(const std::function<void()> &run, const std::function<QString()> &check,
                QString &error)
    {
        const double ms = benchsim::TimeMs(run);
        const QString wrong = check();
        if (error.isEmpty())
            error = wrong;
        db().ExecSQL("ROLLBACK");
        return ms;
    }
};

// The two sides of a script benchmark in turns, the one that goes first
// changing each iteration; `windowFor` gives the window of an iteration and
// `done` lets it go after both sides.
struct ScriptTurns {
    std::vector<double> query, window;
    QString error;

    void turn(Data &d, TfrmSQL *w, bool queryFirst)
    {
        int statementCount = 0;
        const auto runQuery = [&] {
            return d.side([&] { d.runQueries(); }, [&] { return d.checkQueries(); }, error);
        };
        const auto runWindow = [&] {
            return d.side([&] { statementCount = d.runIn(w); },
                          [&] { return d.checkWindow(w, statementCount); }, error);
        };
        double tq = 0, tw = 0;
        if (queryFirst) {
            tq = runQuery();
            tw = runWindow();
        } else {
            tw = runWindow();
            tq = runQuery();
        }
        query.push_back(tq);
        window.push_back(tw);
    }

    void report(benchmark::State &state, const char *what, const char *target)
    {
        if (!error.isEmpty()) {
            std::printf("%s\n", qPrintable(error));
            state.SkipWithError("the sides did not do the same work");
        }
        const benchsim::TurnTimes t = benchsim::Summarise(state, query, window);
        std::printf("%s: query alone %.0f / %.0f ms, SQL window %.0f / %.0f ms (min / median), "
                    "ratio %.2f / %.2f (target <= %s)\n",
                    what, t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio(),
                    target);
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
    ScriptTurns turns;
    bool queryFirst = true;
    for (auto _ : state) {
        turns.turn(d, d.window, queryFirst);
        queryFirst = !queryFirst;
        state.SetIterationTime((turns.query.back() + turns.window.back()) / 1000.0);
    }
    const QString what = QStringLiteral("a script of %1 statements (inserts, updates, queries over "
                                        "%2 rows)")
                             .arg(kStatements)
                             .arg(kRows);
    turns.report(state, qPrintable(what), "1.3");
}

void BM_ScriptInANewWindow(benchmark::State &state)
{
    Data &d = data();
    ScriptTurns turns;
    bool queryFirst = true;
    for (auto _ : state) {
        // The window is made outside the timing, its first run inside it.
        TfrmSQL *w = d.openWindow();
        turns.turn(d, w, queryFirst);
        queryFirst = !queryFirst;
        Data::closeWindow(w);
        state.SetIterationTime((turns.query.back() + turns.window.back()) / 1000.0);
    }
    turns.report(state, "the same script once in a new SQL window", "1.5");
}

// The query alone blocking (A) against the same in the non-blocking mode
// the window runs its statements in (B), both checked as above.
void BM_ScriptQueryNonBlocking(benchmark::State &state)
{
    Data &d = data();
    QString error;
    const auto run = [&](bool nonBlocking) {
        d.side([&] { d.runQueries(nonBlocking); }, [&] { return d.checkQueries(); }, error);
    };
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { run(false); }, [&] { run(true); }, [] {});
    if (!error.isEmpty()) {
        std::printf("%s\n", qPrintable(error));
        state.SkipWithError("the runs did not do the same work");
    }
    std::printf("the same script through the query alone: blocking %.0f / %.0f ms, non-blocking "
                "%.0f / %.0f ms (min / median), ratio %.2f / %.2f\n",
                t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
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

BENCHMARK(BM_ResultMemoryInTheWindow)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ScriptThroughTheWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ScriptInANewWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ScriptQueryNonBlocking)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace bench_sqlwindow
