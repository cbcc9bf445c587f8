// The load test without a window: script and trace import, script output,
// the text a worker sends, the system statistics shown, and the run's state
// machine driven tick by tick on an injected clock with workers that only
// count.
#include "tuning/vndbtest.h"
#include "tuning/vndbtestrun.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>

using namespace vn::dbtest;

namespace
{

std::string s(const QString &q)
{
    return q.toStdString();
}

std::vector<std::string> v(const QStringList &l)
{
    std::vector<std::string> out;
    for (const QString &x : l)
        out.push_back(s(x));
    return out;
}

struct ScriptCase
{
    const char *name;
    const char *text;
    std::vector<std::string> commands;
};

void PrintTo(const ScriptCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadScriptTest : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(ReadScriptTest, CommandsInFileOrder)
{
    EXPECT_EQ(v(ReadScript(QString::fromUtf8(GetParam().text))), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ReadScriptTest,
    ::testing::Values(
        ScriptCase{"TwoStatementsLastWithoutSlash", "SELECT 1 FROM DUAL\n/\nINSERT INTO t\nVALUES (1)\n",
                   {"SELECT 1 FROM DUAL", "INSERT INTO t\r\nVALUES (1)"}},
        ScriptCase{"CrLfAndIndentedSlash", "UPDATE t SET a = 1\r\n  /  \r\nCOMMIT\r\n/\r\n",
                   {"UPDATE t SET a = 1", "COMMIT"}},
        // A blank collection is not a command: it runs on into the next.
        ScriptCase{"BlankCollectionRunsOn", "\n/\nSELECT 2 FROM DUAL\n/\n", {"\r\nSELECT 2 FROM DUAL"}},
        ScriptCase{"SemicolonStays", "BEGIN NULL; END;\n/\n", {"BEGIN NULL; END;"}},
        ScriptCase{"BlankRestIsNoCommand", "SELECT 1 FROM DUAL\n/\n   \n", {"SELECT 1 FROM DUAL"}},
        ScriptCase{"Empty", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadTrace, CursorsBetweenTheMarkers)
{
    const char *trace = "*** SESSION ID:(12.345) 2024-05-01 10:00:00.000\n"
                        "=====================\n"
                        "PARSING IN CURSOR #1 len=18 dep=0 uid=5 oct=3 lid=5 tim=1 hv=1 ad='a'\n"
                        "SELECT * FROM emp\n"
                        "END OF STMT\n"
                        "PARSE #1:c=0,e=1,p=0,cr=0,cu=0,mis=1,r=0,dep=0,og=1,tim=1\n"
                        // Not preceded by the marker line: no command.
                        "PARSING IN CURSOR #5 len=8 dep=0\n"
                        "SELECT 0 FROM DUAL\n"
                        "END OF STMT\n"
                        "=====================\n"
                        "PARSING IN CURSOR #12 len=30 dep=0\n"
                        "UPDATE emp\n"
                        "SET sal = 1\n"
                        "END OF STMT\n"
                        "======================\n" // twenty-two: no marker
                        "PARSING IN CURSOR #2 len=8 dep=0\n"
                        "SELECT 9 FROM DUAL\n"
                        "END OF STMT\n"
                        "=====================\n"
                        "PARSING IN CURSOR #3 len=30 dep=0\n"
                        "DELETE FROM emp WHERE ename = '鈴木'\n"
                        "END OF STMT\n";
    EXPECT_EQ(v(ReadTrace(QString::fromUtf8(trace))),
              (std::vector<std::string>{"SELECT * FROM emp", "UPDATE emp\r\nSET sal = 1",
                                        "DELETE FROM emp WHERE ename = '鈴木'"}));
}

TEST(WriteScript, RowsWithoutSemicolonEachFollowedBySlash)
{
    EXPECT_EQ(s(WriteScript({u"SELECT 1 FROM DUAL;"_qs, u"/"_qs, u"  "_qs, u" COMMIT "_qs, u";"_qs})),
              "SELECT 1 FROM DUAL\r\n/\r\nCOMMIT\r\n/\r\n");
    // What the script output writes, the import reads back.
    const QStringList rows{u"SELECT 1 FROM DUAL"_qs, u"INSERT INTO t\r\nVALUES (1)"_qs};
    EXPECT_EQ(ReadScript(WriteScript(rows)), rows);
}

TEST(CommandText, FinalSlashLineGoes)
{
    EXPECT_EQ(s(CommandText(u"SELECT 1 FROM DUAL\r\n/\r\n"_qs)), "SELECT 1 FROM DUAL\r\n");
    EXPECT_EQ(s(CommandText(u"SELECT 1 FROM DUAL;"_qs)), "SELECT 1 FROM DUAL;");
    EXPECT_EQ(s(CommandText(u"SELECT 4/2 FROM DUAL"_qs)), "SELECT 4/2 FROM DUAL");
}

TEST(SystemStats, ListedNamesAndTheirValues)
{
    EXPECT_FALSE(SystemStatExplanation(u"CPUSPEED"_qs).isEmpty());
    EXPECT_TRUE(SystemStatExplanation(u"MBRC"_qs).isEmpty());
    EXPECT_TRUE(SystemStatExplanation(u"cpuspeed"_qs).isEmpty());
    const struct
    {
        const char *name, *pval1, *pval2, *shown;
    } cases[] = {
        {"CPUSPEEDNW", "484.974958263773", "", "485"},
        {"CPUSPEEDNW", "484.5", "", "484"}, // halves to even
        {"CPUSPEEDNW", "485.5", "", "486"},
        {"CPUSPEED", "1012.5", "", "1012.5"},
        {"MAXTHR", "", "COMPLETED", "COMPLETED"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(SystemStatValue(QString::fromUtf8(c.name), QString::fromUtf8(c.pval1),
                                    QString::fromUtf8(c.pval2))),
                  c.shown)
            << c.name << " " << c.pval1;
}

// ---------------------------------------------------------------------------
// The state machine

// A run on a clock the test moves; workers are only counted.
struct Harness
{
    TDBTestRunner runner;
    qint64 clock = 1000;
    qint64 lockWaits = 0;
    std::vector<int> started;
    int failStarts = 0; // the next starts that fail
    int failLogons = 0; // the next workers started that cannot log on
    std::vector<bool> loggedOn; // per worker started
    size_t ended = 0;
    std::vector<std::tuple<qint64, int, qint64>> points;
    QStringList errors;
    int completed = 0;

    explicit Harness(int n, int interval, bool ignoreErrors = true)
    {
        runner.RealTimers = false;
        runner.Clock = [this] { return clock; };
        runner.ReadLockWaits = [this] { return lockWaits; };
        runner.StartWorker = [this](int index) {
            if (failStarts > 0) {
                --failStarts;
                return false;
            }
            started.push_back(index);
            // The worker logs on unless told otherwise.
            loggedOn.push_back(failLogons-- <= 0);
            if (loggedOn.back())
                ++runner.Run()->Connected;
            return true;
        };
        QObject::connect(&runner, &TDBTestRunner::PointAdded,
                         [this](qint64 x, int f, qint64 l) { points.emplace_back(x, f, l); });
        QObject::connect(&runner, &TDBTestRunner::ErrorToShow, [this](const QString &t) { errors << t; });
        QObject::connect(&runner, &TDBTestRunner::Completed, [this] { ++completed; });
        TRunSettings settings;
        settings.Sessions = n;
        settings.IntervalSeconds = interval;
        settings.IgnoreErrors = ignoreErrors;
        settings.Commands = {{1, u"SELECT 1 FROM DUAL"_qs}};
        runner.Start(settings);
    }
    QString log() { return runner.LogLines(true).join(u'|'); }
    // The next worker started ends, as a real one does: its own count first.
    void finish()
    {
        if (ended < loggedOn.size() && loggedOn[ended++])
            ++runner.Run()->ConnectedEnded;
        runner.WorkerFinished(0);
    }
};

const char *stateName(TState s)
{
    switch (s) {
    case TState::Idle:
        return "Idle";
    case TState::Creating:
        return "Creating";
    case TState::Running:
        return "Running";
    case TState::Stopping:
        return "Stopping";
    case TState::Done:
        return "Done";
    case TState::Aborted:
        return "Aborted";
    }
    return "?";
}

struct Step
{
    const char *what; // "session", "stat", "finish", "cancel"
    qint64 at;        // clock, ms after the run began
    const char *state;
    int started;
    int shown;      // "接続セッション数" in the log
    qint64 elapsed; // seconds in the log
};

struct StepCase
{
    const char *name;
    int n, interval;
    std::vector<Step> steps;
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunSteps : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(RunSteps, StateCountsAndLog)
{
    const StepCase &c = GetParam();
    Harness h(c.n, c.interval);
    const qint64 begin = h.clock;
    EXPECT_EQ(s(h.log()), "セッション作成中…");
    int finished = 0;
    for (const Step &step : c.steps) {
        h.clock = begin + step.at;
        const std::string what = step.what;
        if (what == "session")
            h.runner.SessionTick();
        else if (what == "stat")
            h.runner.StatTick();
        else if (what == "finish")
            h.finish(), ++finished;
        else if (what == "cancel")
            h.runner.Cancel();
        SCOPED_TRACE(std::string(step.what) + " at " + std::to_string(step.at));
        EXPECT_STREQ(stateName(h.runner.State()), step.state);
        EXPECT_EQ(h.runner.StartedCount(), step.started);
        if (step.shown >= 0) {
            const QString log = h.log();
            EXPECT_TRUE(log.contains(u"接続セッション数 : "_qs + QString::number(step.shown))) << s(log);
            EXPECT_TRUE(log.contains(u"うち処理完了数 : "_qs + QString::number(finished)))
                << s(log);
            EXPECT_TRUE(log.contains(u"経過時間         : "_qs + QString::number(step.elapsed) + u"秒"_qs))
                << s(log);
        }
    }
}

// Three sessions a second apart, the last unable to log on: the log counts
// the two that connected and, of them, those done; the chart counts every
// worker that ended.
TEST(Run, LogCountsTheSessionsThatConnected)
{
    Harness h(3, 1);
    h.runner.SessionTick();
    h.clock += 1000;
    h.runner.SessionTick();
    h.failLogons = 1;
    h.clock += 1000;
    h.runner.SessionTick();
    h.finish();
    h.finish();
    h.clock += 1000;
    h.runner.StatTick();
    EXPECT_TRUE(h.log().contains(u"接続セッション数 : 2|  うち処理完了数 : 2"_qs)) << s(h.log());
    h.finish();
    h.runner.StatTick();
    EXPECT_EQ(h.runner.State(), TState::Done);
    EXPECT_TRUE(h.log().contains(u"接続セッション数 : 2|  うち処理完了数 : 2"_qs)) << s(h.log());
    EXPECT_EQ(h.runner.FinishedCount(), 3);
    EXPECT_EQ(std::get<1>(h.points.back()), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, RunSteps,
    ::testing::Values(
        // Three sessions two seconds apart: the clock starts with the first.
        StepCase{"ThreeEveryTwoSeconds",
                 3,
                 2,
                 {{"session", 2000, "Running", 1, 1, 0},
                  {"stat", 3000, "Running", 1, 1, 1},
                  {"stat", 4000, "Running", 1, 1, 2},
                  {"session", 4000, "Running", 2, 2, 2},
                  {"session", 6000, "Running", 3, 3, 4},
                  {"session", 8000, "Running", 3, 3, 6},
                  {"finish", 8100, "Running", 3, 3, 6},
                  {"finish", 8200, "Running", 3, 3, 6},
                  {"finish", 8300, "Running", 3, 3, 6},
                  {"stat", 9000, "Done", 3, 3, 7},
                  // Done: the clock stands.
                  {"stat", 15000, "Done", 3, 3, 7}}},
        // An interval of 0: every tick starts one; the clock starts with the last.
        StepCase{"AllAtOnce",
                 3,
                 0,
                 {{"session", 1, "Creating", 1, -1, 0},
                  {"session", 2, "Creating", 2, -1, 0},
                  {"session", 3, "Running", 3, 3, 0},
                  {"stat", 1003, "Running", 3, 3, 1},
                  // A cancel stops when the last worker has ended, the clock
                  // standing at the cancel.
                  {"cancel", 1500, "Stopping", 3, 3, 1},
                  {"finish", 1600, "Stopping", 3, 3, 1},
                  {"finish", 2700, "Stopping", 3, 3, 1},
                  {"finish", 3800, "Aborted", 3, 3, 1},
                  {"stat", 9000, "Aborted", 3, 3, 1}}},
        // Cancelled before the first progress tick: the clock ran from the
        // last start to the cancel.
        StepCase{"CancelBeforeTheFirstTick",
                 2,
                 0,
                 {{"session", 1, "Creating", 1, -1, 0},
                  // The window shows no log line before the first tick.
                  {"session", 2, "Running", 2, -1, 0},
                  {"cancel", 14500, "Stopping", 2, 2, 14},
                  {"finish", 14600, "Stopping", 2, 2, 14},
                  {"finish", 14700, "Aborted", 2, 2, 14}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Run, ChartPointsStartAtZeroAndLockFigureIsTheGrowth)
{
    Harness h(2, 0);
    // A second run: the lock base is read when it starts.
    TRunSettings settings;
    settings.Sessions = 2;
    settings.Commands = {{1, u"SELECT 1 FROM DUAL"_qs}};
    h.points.clear();
    h.lockWaits = 700;
    h.runner.Start(settings);
    ASSERT_EQ(h.points.size(), 1u);
    EXPECT_EQ(h.points[0], std::make_tuple(qint64(0), 0, qint64(0)));
    h.runner.SessionTick();
    h.runner.SessionTick();
    h.lockWaits = 700 + 2500;
    h.clock += 1000;
    h.runner.StatTick();
    EXPECT_EQ(h.runner.LockFigure(), 2500);
    EXPECT_TRUE(h.log().contains(u"ロック待ち時間 : 2500ミリ秒"_qs));
    EXPECT_FALSE(h.runner.LogLines(false).join(u'|').contains(u"ロック"_qs));
    h.runner.WorkerFinished(0);
    h.clock += 1000;
    h.runner.StatTick();
    // The point carries the figure read at the tick before, in seconds.
    EXPECT_EQ(h.points.back(), std::make_tuple(qint64(2), 1, qint64(2)));
    EXPECT_EQ(h.runner.ProgressPercent(), 50);
    h.runner.WorkerFinished(1);
    h.clock += 1000;
    h.runner.StatTick();
    EXPECT_EQ(h.runner.State(), TState::Done);
    EXPECT_EQ(h.completed, 1);
    EXPECT_TRUE(h.log().startsWith(u"負荷テストが完了しました。"_qs));
    EXPECT_EQ(h.points.size(), 4u);
}

TEST(Run, WorkerStartsAreRetriedAFewTimesThenCountAsFailed)
{
    Harness h(2, 0, /*ignoreErrors=*/false);
    h.failStarts = TDBTestRunner::StartAttempts - 1;
    for (int i = 0; i < TDBTestRunner::StartAttempts - 1; ++i)
        h.runner.SessionTick();
    EXPECT_EQ(h.runner.StartedCount(), 0);
    h.runner.SessionTick(); // the last attempt succeeds
    EXPECT_EQ(h.started, std::vector<int>{0});
    h.failStarts = TDBTestRunner::StartAttempts;
    for (int i = 0; i < TDBTestRunner::StartAttempts; ++i)
        h.runner.SessionTick();
    // The second worker never ran: finished, and the run's first error,
    // shown and the run cancelled as errors are.
    EXPECT_EQ(h.runner.StartedCount(), 2);
    EXPECT_EQ(h.runner.FinishedCount(), 1);
    ASSERT_EQ(h.errors.size(), 1);
    EXPECT_EQ(s(h.errors[0]), "セッション2を開始できませんでした。");
    EXPECT_FALSE(h.runner.SessionTimerOn());
    EXPECT_FALSE(h.runner.StatTimerOn());
    // The first worker still runs: the run stops when it has ended.
    EXPECT_EQ(h.runner.State(), TState::Stopping);
    EXPECT_TRUE(h.runner.Busy());
    EXPECT_FALSE(h.runner.Active());
    h.runner.WorkerFinished(0);
    EXPECT_EQ(h.runner.State(), TState::Aborted);
    EXPECT_FALSE(h.runner.Busy());
}

TEST(Run, OnlyTheFirstErrorIsKept)
{
    TRunShared run;
    EXPECT_TRUE(run.RecordError(u"コマンドNO:2\r\nORA-00942"_qs));
    EXPECT_FALSE(run.RecordError(u"コマンドNO:3\r\nORA-00904"_qs));
    EXPECT_EQ(s(run.FirstError()), "コマンドNO:2\r\nORA-00942");
}

} // namespace

// Many "/" lines between blank ones: the blank collection that runs on is
// not joined again at each "/". Quadratic reading of this script takes
// minutes, a linear one a fraction of a second.
TEST(ReadScriptScale, ManySlashLinesBetweenBlankOnesInOnePass)
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += u" \n/\n"_qs;
    text += u"SELECT 1 FROM DUAL\n/\n"_qs;
    QElapsedTimer timer;
    timer.start();
    const QStringList commands = ReadScript(text);
    const qint64 ms = timer.elapsed();
    ASSERT_EQ(commands.size(), 1);
    // The blank lines before it are still the command's, as always.
    EXPECT_TRUE(commands[0].endsWith(u" \r\n \r\nSELECT 1 FROM DUAL"_qs));
    EXPECT_EQ(commands[0].count(u"\r\n"_qs), 100000);
    EXPECT_LT(ms, 20000);
}
