#pragma once

// The one application object of the SQL tools' benchmarks, which run in one
// process: offscreen, with a settings store of the run's own.

#include <QApplication>
#include <QTemporaryDir>

#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace benchsim
{

inline QApplication &BenchApp()
{
    static int argc = 1;
    static char name[] = "bench_sqltools";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir dir;
    qputenv("VARNOLT_REGISTRY_DIR", dir.path().toLocal8Bit());
    // Never destroyed: the simulator's sessions outlive the benchmarks.
    static auto *a = new QApplication(argc, argv);
    return *a;
}

// The process's resident bytes, freed heap given back to the system first so
// that the figure holds what is in use.
inline double ResidentBytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

} // namespace benchsim
