// The load test's own cost: sixteen sessions running a fixed command list
// through the load test's runner (its session timer, workers, queued
// reports and logons through this thread from the sixth running worker on)
// against the same list run by sixteen bare threads, each with a connection
// and a query of its own. Sides in turns; after each, the rows both
// inserted are counted through another session and must be all of them.
#include "benchsim.h"

#include "access/odoraQuery.h"
#include "tuning/vndbtestrun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{

using namespace vn;

const char *const Alias = "DBTESTB";
const int Sessions = 16;
const int Inserts = 40;

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_dbtest";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    return *application;
}

QList<dbtest::TCommand> commands()
{
    QList<dbtest::TCommand> list;
    for (int i = 0; i < Inserts; ++i)
        list << dbtest::TCommand{i + 1, QStringLiteral("INSERT INTO LT VALUES (%1)").arg(i)};
    list << dbtest::TCommand{Inserts + 1, QStringLiteral("SELECT COUNT(*) FROM LT")};
    list << dbtest::TCommand{Inserts + 2, QStringLiteral("COMMIT")};
    return list;
}

// The plainest form of the same work: a thread per session, each opening
// its connection and running the commands in order.
void bareThreads(const QList<dbtest::TCommand> &list, std::atomic<int> &failures)
{
    std::vector<std::thread> threads;
    for (int s = 0; s < Sessions; ++s)
        threads.emplace_back([&list, &failures, s] {
            try {
                access::TvnOraDatabase db;
                db.SetDatabaseName(QStringLiteral("BARE%1").arg(s));
                db.SetServerName(QString::fromLatin1(Alias));
                db.SetUserName(QStringLiteral("BENCH"));
                db.SetPassword(QStringLiteral("bench1"));
                db.LoginPrompt = false;
                db.SilentMode = true;
                db.Open();
                access::TOCIQuery q;
                q.ParamCheck = false;
                q.SetDatabaseName(db.DatabaseName());
                for (const dbtest::TCommand &c : list) {
                    q.Close();
                    q.SetSQLText(c.Text);
                    q.Prepare();
                    if (q.GetStatementType() == 1)
                        q.Open();
                    else
                        q.ExecSQL();
                }
                q.Close();
                db.Close();
            } catch (...) {
                ++failures;
            }
        });
    for (std::thread &t : threads)
        t.join();
}

void runnerSessions(const QList<dbtest::TCommand> &list, std::atomic<int> &failures)
{
    dbtest::TDBTestRunner runner;
    dbtest::TRunSettings settings;
    settings.Sessions = Sessions;
    settings.IntervalSeconds = 0;
    settings.Commands = list;
    settings.Logon.Server = QString::fromLatin1(Alias);
    settings.Logon.User = QStringLiteral("BENCH");
    settings.Logon.Password = QStringLiteral("bench1");
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (runner.FinishedCount() >= Sessions)
            loop.quit();
    });
    poll.start(1);
    runner.Start(settings);
    loop.exec();
    failures += int(runner.Run()->Failed.load()) + (runner.FirstError().isEmpty() ? 0 : 1);
    runner.Cancel();
}

void BM_SixteenSessions(benchmark::State &state)
{
    app();
    const benchsim::ControlFn fn = benchsim::StartInstance(Alias);
    benchsim::Control(fn, std::string("exec alias=") + Alias + " user=BENCH sql=\"CREATE TABLE LT (N NUMBER)\"");
    access::TvnOraDatabase check;
    check.SetDatabaseName(QStringLiteral("CHECK"));
    check.SetServerName(QString::fromLatin1(Alias));
    check.SetUserName(QStringLiteral("BENCH"));
    check.SetPassword(QStringLiteral("bench1"));
    check.SilentMode = true;
    check.Open();
    access::TOCIQuery count;
    count.SetDatabaseName(check.DatabaseName());
    auto rows = [&] {
        count.Close();
        count.SetSQLText(QStringLiteral("SELECT COUNT(*) FROM LT"));
        count.Open();
        const qint64 n = count.Fields()[0]->AsInteger();
        count.Close();
        check.ExecSQL(QStringLiteral("DELETE FROM LT"));
        check.Commit();
        return n;
    };
    const QList<dbtest::TCommand> list = commands();
    std::atomic<int> failures{0};
    qint64 bareRows = -1, runnerRows = -1;
    bool same = true;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state,
        [&] {
            bareThreads(list, failures);
            bareRows = rows();
        },
        [&] {
            runnerSessions(list, failures);
            runnerRows = rows();
        },
        [&] { same = same && bareRows == runnerRows && bareRows == qint64(Sessions) * Inserts; });
    if (!same || failures > 0) {
        state.SkipWithError("the two sides did not insert every row alike");
        return;
    }
    std::printf("%d sessions x %d commands: bare threads min %.1f ms, median %.1f ms; load test runner "
                "min %.1f ms, median %.1f ms; ratio of minimums %.2f, of medians %.2f\n",
                Sessions, int(list.size()), t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
    check.Close();
}

} // namespace

BENCHMARK(BM_SixteenSessions)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
