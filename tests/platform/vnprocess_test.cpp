#include "platform/vnprocess.h"
#include "standin/faketool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <signal.h>

using vn::platform::ConsoleProcess;
using vn::platform::FindHomeProgram;
using vn::platform::OutputLineSplitter;
using vn::platform::StartDetachedProgram;
using vn::testing::FakeToolHome;

namespace {

struct SplitCase
{
    const char *name;
    QList<QByteArray> chunks;
    QStringList lines;
    QString rest;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitterTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitterTest, LinesAndRest)
{
    const SplitCase &c = GetParam();
    OutputLineSplitter splitter;
    QStringList lines;
    for (const QByteArray &chunk : c.chunks)
        lines += splitter.feed(chunk);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(splitter.takeRest(), c.rest);
    EXPECT_EQ(splitter.takeRest(), QString());
}

const QByteArray kJapanese = QStringLiteral("表領域").toUtf8();

INSTANTIATE_TEST_SUITE_P(
    Output, SplitterTest,
    ::testing::Values(
        SplitCase{"CrLfAndUnendedLast", {"A\r\nB"}, {"A"}, "B"},
        SplitCase{"LfOnly", {"A\nB\n"}, {"A", "B"}, ""},
        SplitCase{"CrLfAcrossChunks", {"ab", "c\r", "\nd"}, {"abc"}, "d"},
        SplitCase{"NulShownAsBlank", {QByteArray("x\0y\nz\0", 6)}, {"x y"}, "z "},
        SplitCase{"EmptyLinesKept", {"\n\r\n"}, {"", ""}, ""},
        SplitCase{"CrInsideALineStays", {"a\rb\n"}, {"a\rb"}, ""},
        SplitCase{"MultiByteCharacterAcrossChunks",
                  {kJapanese.left(4), kJapanese.mid(4) + "\n"},
                  {QStringLiteral("表領域")},
                  ""},
        SplitCase{"UnendedCrDropped", {"last\r"}, {}, "last"}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

class ConsoleProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_platform";
            static char *argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    FakeToolHome home{{"exp", "tkprof"}};
};

TEST_F(ConsoleProcessTest, CapturesBothStreamsWholeWithTheExitCode)
{
    home.setScript("exp",
                   "out first\n"
                   "err oops\r\n"
                   "rawout with\\0nul\\r\\n\n"
                   "burst 20000\n"
                   "rawout \\n\n"
                   "rawerr no line end\n"
                   "rawout tail\n"
                   "exit 3\n");
    ConsoleProcess process;
    QStringList seen;
    QList<bool> fromError;
    QObject::connect(&process, &ConsoleProcess::lineReady, [&](const QString &line, bool err) {
        seen.append(line);
        fromError.append(err);
    });
    process.setProgram(home.program("exp"));
    process.setArguments({"PARFILE=x"});
    ASSERT_TRUE(process.start()) << process.errorString().toStdString();
    ASSERT_TRUE(process.waitForFinished(20000));

    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_FALSE(process.crashed());
    EXPECT_EQ(seen, process.lines());
    // Per stream, in order; nothing lost at a NUL, after a burst, or at the end.
    QStringList out, err;
    for (int i = 0; i < seen.size(); ++i)
        (fromError[i] ? err : out).append(seen[i]);
    ASSERT_EQ(out.size(), 4) << out.join('|').left(200).toStdString();
    EXPECT_EQ(out[0], "first");
    EXPECT_EQ(out[1], "with nul");
    EXPECT_EQ(out[2], QString(20000, 'x'));
    EXPECT_EQ(out[3], "tail");
    EXPECT_EQ(err, (QStringList{"oops", "no line end"}));
}

TEST_F(ConsoleProcessTest, FeedsStandardInputAndRecordsTheCall)
{
    home.setScript("exp", "stdin\n");
    ConsoleProcess process;
    process.setProgram(home.program("exp"));
    process.setArguments({"a b", "'quoted'"});
    process.setStandardInput("CONNECT x\n@script\nEXIT\n");
    ASSERT_TRUE(process.start());
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.lines(), (QStringList{"CONNECT x", "@script", "EXIT"}));
    const QList<QJsonObject> calls = home.calls("exp");
    ASSERT_EQ(calls.size(), 1);
    // The arguments arrive as given: no shell split or unquoted them.
    EXPECT_EQ(FakeToolHome::argv(calls[0]).mid(1), (QStringList{"a b", "'quoted'"}));
}

TEST_F(ConsoleProcessTest, MissingProgramIsNotStarted)
{
    ConsoleProcess process;
    process.setProgram(home.home() + "/bin/nothing-here");
    EXPECT_FALSE(process.start());
    EXPECT_FALSE(process.errorString().isEmpty());
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(process.waitForFinished(100));
}

TEST_F(ConsoleProcessTest, WaitingKeepsTheEventLoopTurning)
{
    // The child goes on only once a timer of this process has ticked three
    // times: a wait that turned no events would see it give up instead.
    QTemporaryDir dir;
    const QString go = dir.filePath("go");
    home.setScript("exp", "await " + go + "\nout done\n");
    ConsoleProcess process;
    process.setProgram(home.program("exp"));
    ASSERT_TRUE(process.start());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks != 3)
            return;
        QFile told(go);
        (void)told.open(QIODevice::WriteOnly);
    });
    timer.start(20);
    ASSERT_TRUE(process.waitForFinished(180000));
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.lines(), QStringList{"done"});
}

TEST_F(ConsoleProcessTest, CancelAndTimeLimitEndTheWait)
{
    home.setScript("exp", "sleep 600000\n");
    ConsoleProcess process;
    process.setProgram(home.program("exp"));
    ASSERT_TRUE(process.start());
    EXPECT_FALSE(process.waitForFinished(100));
    EXPECT_TRUE(process.isRunning());

    // The time limit would leave the child running: a wait that ends with
    // the child gone was ended by the cancel.
    QTimer::singleShot(50, &process, &ConsoleProcess::cancel);
    EXPECT_FALSE(process.waitForFinished(120000));
    EXPECT_TRUE(process.wasCancelled());
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.exitCode(), -1);
}

TEST_F(ConsoleProcessTest, OwnerDeletedDuringTheWait)
{
    home.setScript("exp", "sleep 30000\n");
    auto *process = new ConsoleProcess;
    process->setProgram(home.program("exp"));
    ASSERT_TRUE(process->start());
    QTimer::singleShot(50, process, [process] { delete process; });
    EXPECT_FALSE(process->waitForFinished(20000));
}

TEST_F(ConsoleProcessTest, DetachedStartDoesNotWait)
{
    QTemporaryDir dir;
    const QString go = dir.filePath("go"), marker = dir.filePath("marker");
    // The child goes on only once told to: a start that waited for it would
    // come back after the child had given up, without the marker.
    home.setScript("exp", "await " + go + "\nwrite " + marker + " done\n");
    qint64 pid = 0;
    ASSERT_TRUE(StartDetachedProgram(home.program("exp"), {"PARFILE=x"}, QString(), &pid));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid_t(pid), 0), 0); // still running
    EXPECT_FALSE(QFile::exists(marker));
    QFile told(go);
    ASSERT_TRUE(told.open(QIODevice::WriteOnly));
    told.close();
    // The child's own word that it went on; a child that never does leaves
    // the test to the runner's limit.
    auto markerText = [&marker] {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    };
    while (markerText() != "done")
        QThread::msleep(20);

    EXPECT_FALSE(StartDetachedProgram(home.home() + "/bin/nothing-here", {}));
}

TEST_F(ConsoleProcessTest, FindHomeProgramTakesTheFirstExecutableCandidate)
{
    QTemporaryDir other;
    const QString existing = other.filePath("mytool");
    QFile(existing).open(QIODevice::WriteOnly);
    QFile plain(home.home() + "/bin/tkprof80");
    plain.open(QIODevice::WriteOnly); // not executable: skipped
    plain.close();

    struct Case
    {
        QString current;
        QString oracleHome;
        QStringList names;
        QString expected;
    };
    const QList<Case> cases = {
        {existing, home.home(), {"exp"}, existing},
        {"", home.home(), {"missing", "exp"}, home.program("exp")},
        {"/no/such/exp", home.home(), {"exp", "tkprof"}, home.program("exp")},
        {"typed", home.home(), {"tkprof80", "none"}, "typed"},
        {"typed", "", {"exp"}, "typed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindHomeProgram(c.current, c.oracleHome, c.names), c.expected)
            << c.current.toStdString() << " " << c.names.join(',').toStdString();
}

} // namespace
