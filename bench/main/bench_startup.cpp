// Times the program from process start to its logon dialog shown, against a
// minimal Qt Widgets program (Qt Widgets alone) that shows one small dialog,
// as whole processes started in pairs, the one that goes first changing each
// pair. Each pair's ratio of wall time and of processor time (the child's
// user and system time) is reported, its minimum and median; the aim is at
// most 2 at the median. Both must end as their probe ends them: once their
// dialog has been shown.
#include "benchtime.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace
{

// One run as a whole process: its wall and processor time, or a negative
// wall time when it did not end normally.
benchsim::RunTime runOnce(const char *program)
{
    benchsim::RunTime r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char *argv[] = {const_cast<char *>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        r.wallMs = -1;
        return r;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.wallMs = -1;
    return r;
}

// A fresh profile for the program: settings, data and simulator folders of
// its own, and the simulator as the client library.
QTemporaryDir &freshProfile()
{
    static QTemporaryDir dir;
    const QByteArray p = dir.path().toLocal8Bit();
    qputenv("HOME", p);
    qputenv("XDG_CONFIG_HOME", p + "/config");
    qputenv("XDG_DATA_HOME", p + "/data");
    qputenv("VARNOLT_REGISTRY_DIR", p + "/registry");
    qputenv("VARNOLT_SIM_DIR", p + "/sim");
    qputenv("ORACLE_HOME", SIM_HOME_DIR);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return dir;
}

void BM_StartupToLogonDialog(benchmark::State &state)
{
    freshProfile();
    // The first start writes the profile; the first of each warms the disk
    // cache for both alike.
    runOnce(PROBE_PROGRAM);
    runOnce(MINIMAL_PROGRAM);
    const int turns = qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 15;
    for (auto _ : state) {
        bool ended = true;
        benchsim::Pairs pairs;
        for (int i = 0; i < turns; ++i) {
            benchsim::RunTime program, minimal;
            benchsim::InTurnOrder(
                i, [&] { program = runOnce(PROBE_PROGRAM); }, [&] { minimal = runOnce(MINIMAL_PROGRAM); });
            ended = ended && program.wallMs >= 0 && minimal.wallMs >= 0;
            pairs.add(minimal, program);
        }
        if (!ended) {
            state.SkipWithError("a probe did not end normally");
            return;
        }
        pairs.report(state, "start-up to the logon dialog against a minimal Qt Widgets program",
                     "minimal Qt Widgets program", "the program", 2);
        state.SetIterationTime(1e-3);
    }
}
BENCHMARK(BM_StartupToLogonDialog)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
