// Times the program from process start to its logon dialog shown, and a
// minimal Qt Widgets program linking the same libraries, as whole processes
// started alternately, and prints the ratio of their median times.
#include <QByteArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace
{

// One run as a whole process; seconds, or a negative value when it failed.
double runOnce(const char *program)
{
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char *argv[] = {const_cast<char *>(program), nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    std::vector<double> program, minimal;
    runOnce(PROBE_PROGRAM); // the first start writes the profile
    for (auto _ : state) {
        const double a = runOnce(PROBE_PROGRAM);
        const double b = runOnce(MINIMAL_PROGRAM);
        if (a < 0 || b < 0) {
            state.SkipWithError("a probe did not end normally");
            return;
        }
        program.push_back(a);
        minimal.push_back(b);
        state.SetIterationTime(a);
    }
    const double mp = median(program), mm = median(minimal);
    state.counters["program_ms"] = mp * 1000;
    state.counters["minimal_ms"] = mm * 1000;
    state.counters["ratio"] = mp / mm;
    std::printf("start-up to logon dialog: program %.1f ms, minimal Qt program %.1f ms, ratio %.2f\n",
                mp * 1000, mm * 1000, mp / mm);
}
BENCHMARK(BM_StartupToLogonDialog)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
