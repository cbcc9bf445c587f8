// A new process's first logon against the schema's size: the home's sqlplus
// started on a database of VN_LOGON_SMALL tables (50 by default) and on one
// of VN_LOGON_LARGE (650), each with an index, logging on and running one
// query, the two started in turns (VN_LOGON_TURNS pairs, 15 by default,
// after one untimed pair that also warms the files). Each pair's ratio, the
// large database's over the small one's, in wall time and in the child's
// processor time (its rusage): aimed at 1.3 or less. Beside it, the floor:
// SQLite alone opening each file and reading its schema once, in this
// process, in turns alike. Both databases must answer the query.
// VN_LOGON_HOME names another home whose sqlplus to start (another build's,
// to compare).

#include "benchtime.h"

#include "plainoci.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_logon
{

using plainoci::control;

using plainoci::envSetting;

// A database file `alias`.db in dir with SCOTT and `tables` tables.
void makeDatabase(const std::string &dir, const std::string &alias, int tables)
{
    control("instance.create alias=" + alias + " profile=10.2.0.4 file=" + dir + "/" + alias + ".db seed=standard");
    control("exec alias=" + alias + " user=SYS sql=\"CREATE USER SCOTT IDENTIFIED BY tiger\"");
    control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO SCOTT\"");
    for (int i = 0; i < tables; ++i) {
        const std::string t = "T" + std::to_string(i);
        control("exec alias=" + alias + " user=SCOTT sql=\"CREATE TABLE " + t +
                " (id NUMBER PRIMARY KEY, name VARCHAR2(30), amount NUMBER(10,2), born DATE)\"");
        control("exec alias=" + alias + " user=SCOTT sql=\"CREATE INDEX " + t + "_ix ON " + t + " (name)\"");
    }
}

std::string home()
{
    const char *other = std::getenv("VN_LOGON_HOME");
    return other && *other ? other : VN_SIM_HOME;
}

// sqlplus -S scott/tiger@alias @logon in dir: its wall and processor time,
// and what it printed.
benchsim::RunTime runSqlPlus(const std::string &dir, const std::string &alias, std::string &printed)
{
    const std::string out = dir + "/" + alias + ".out";
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(o, 2);
        const std::string program = home() + "/bin/sqlplus", account = "scott/tiger@" + alias;
        execl(program.c_str(), program.c_str(), "-S", account.c_str(), "@logon", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    benchsim::RunTime r;
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::ifstream in(out);
    printed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        printed += "\n(exit " + std::to_string(status) + ")";
    return r;
}

// SQLite alone: the file opened, its schema read by one statement, closed.
void openWithSqlite(const std::string &file, int &objects)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    objects = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_FirstLogonBySchemaSize(benchmark::State &state)
{
    const int small = envSetting("VN_LOGON_SMALL", 50), large = envSetting("VN_LOGON_LARGE", 650);
    const int turns = envSetting("VN_LOGON_TURNS", 15);
    const std::string dir = std::filesystem::temp_directory_path().string() + "/vnbench-logon-" +
                            std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
    setenv("ORACLE_HOME", home().c_str(), 1);
    makeDatabase(dir, "logsmall", small);
    makeDatabase(dir, "loglarge", large);
    control("instance.drop");
    std::ofstream(dir + "/logon.sql") << "SELECT COUNT(*) FROM user_tables;\nexit\n";
    const std::string wantSmall = std::to_string(small), wantLarge = std::to_string(large);
    bool answered = true;
    for (auto _ : state) {
        benchsim::Pairs logons, floor;
        int objectsSmall = 0, objectsLarge = 0;
        for (int turn = -1; turn < turns; ++turn) {
            std::string a, b;
            benchsim::RunTime rs, rl, fs, fl;
            benchsim::InTurnOrder(
                turn + 1, [&] { rs = runSqlPlus(dir, "logsmall", a); }, [&] { rl = runSqlPlus(dir, "loglarge", b); });
            benchsim::InTurnOrder(
                turn + 1,
                [&] { fs = benchsim::TimeRun([&] { openWithSqlite(dir + "/logsmall.db", objectsSmall); }); },
                [&] { fl = benchsim::TimeRun([&] { openWithSqlite(dir + "/loglarge.db", objectsLarge); }); });
            answered = answered && a.find(wantSmall) != std::string::npos && b.find(wantLarge) != std::string::npos &&
                       a.find("(exit") == std::string::npos && b.find("(exit") == std::string::npos;
            if (!answered)
                std::printf("sqlplus printed:\n%s\n%s\n", a.c_str(), b.c_str());
            if (turn >= 0) {
                logons.add(rs, rl);
                floor.add(fs, fl);
            }
        }
        const std::string sizes = std::to_string(small) + " against " + std::to_string(large) + " tables";
        logons.report(state, "a new sqlplus process: logon and one query, " + sizes, "small", "large", 1.3);
        floor.report(state,
                     "  SQLite alone opening each file and reading its schema (" + std::to_string(objectsSmall) +
                         " against " + std::to_string(objectsLarge) + " schema objects)",
                     "small", "large", 0);
        state.SetIterationTime(1e-3);
    }
    if (!answered)
        state.SkipWithError("a logon did not answer the query");
    std::filesystem::remove_all(dir);
}

} // namespace bench_logon

BENCHMARK(bench_logon::BM_FirstLogonBySchemaSize)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
