// The room the simulator's files take for the work they hold, and the memory
// a large statement takes, each against the plainest form of the same work,
// the two sides in turns in one process and checked to hold the same rows;
// each prints its figures per turn, then their minimum and median:
// - drop and reload: a table of VN_SPACE_LOAD_MB megabytes (20 by default)
//   dropped and loaded again (INSERT ... SELECT) VN_SPACE_CYCLES times (5),
//   in a tablespace sized to one load that may grow, by DROP TABLE (the
//   recycle bin keeps the table until the tablespace needs its space) and
//   by DROP TABLE ... PURGE, in two databases: each database file against
//   the data the table holds;
// - index space: CREATE INDEX over VN_SPACE_KEY_ROWS rows (1,000,000) of
//   20-byte keys, through the simulator and as plain SQLite's CREATE INDEX
//   of the same keys in a file of its own (WAL, as the simulator's): the
//   growth of the database and of its log against the index's own pages
//   (the first turn's apart: later turns reuse the dropped index's pages);
// - update memory: an UPDATE of every row of VN_SPACE_UPDATE_ROWS rows
//   (1,000,000), committed, and the same UPDATE in the next transaction:
//   the process's resident memory at its highest during each (the kernel's
//   high-water mark, set back before each) above what it was before it,
//   VN_SPACE_TURNS rounds (3).
// The files lie in VN_SPACE_DIR (a fresh folder under /tmp by default).
#include "benchtime.h"

#include "engine/engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

int setting(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

const std::string &folder()
{
    static const std::string dir = [] {
        const char *d = std::getenv("VN_SPACE_DIR");
        std::string f = d && *d ? d : "/tmp/vnbench-space-" + std::to_string(getpid());
        std::filesystem::create_directories(f);
        setenv("VARNOLT_SIM_DIR", f.c_str(), 1);
        return f;
    }();
    return dir;
}

double megabytes(int64_t bytes)
{
    return double(bytes) / (1 << 20);
}

int64_t sizeOf(const std::string &file)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(file, ec);
    return ec ? 0 : int64_t(n);
}

// What the log holds copied into the file, as the next writer would.
void checkpoint(const std::string &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK)
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close(db);
}

void removeDatabase(const std::string &file)
{
    std::error_code ec;
    for (const char *suffix : {"", "-wal", "-shm", ".seq", ".lck"})
        std::filesystem::remove(file + suffix, ec);
}

std::string first(vnsim::Session &s, const std::string &sql)
{
    auto st = s.prepare(sql);
    st->execute({});
    std::vector<vnsim::Value> row;
    std::string out = st->fetch(row) && !row.empty() ? row[0].text : std::string();
    while (st->fetch(row)) {
    }
    return out;
}

void run(vnsim::Session &s, const std::string &sql)
{
    s.prepare(sql)->execute({});
}

// The numbers 1 .. n as a query's column N (two CONNECT BY rows sources
// joined: one of a million rows asks for more memory than it may).
std::string numbers(int n)
{
    return "(SELECT (a.l - 1) * 1000 + b.l AS n FROM (SELECT LEVEL AS l FROM dual CONNECT BY LEVEL <= " +
           std::to_string((n + 999) / 1000) + ") a, (SELECT LEVEL AS l FROM dual CONNECT BY LEVEL <= 1000) b WHERE "
           "(a.l - 1) * 1000 + b.l <= " + std::to_string(n) + ")";
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    std::string text() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        char out[64];
        std::snprintf(out, sizeof out, "min %.2f, median %.2f", v.empty() ? 0 : v.front(),
                      v.empty() ? 0 : v[v.size() / 2]);
        return out;
    }
};

// A database of the simulator's, with a user whose tables lie in a
// tablespace of `tablespaceMb` megabytes that grows a megabyte at a time.
struct SpaceDb {
    SpaceDb(const std::string &name, int tablespaceMb) : alias(name + std::to_string(getpid()))
    {
        file = folder() + "/" + alias + ".db";
        removeDatabase(file);
        inst = vnsim::Instance::create(alias, "10.2.0.4");
        inst->exec("SYS", "CREATE TABLESPACE work DATAFILE 'work01.dbf' SIZE " + std::to_string(tablespaceMb) +
                              "M AUTOEXTEND ON NEXT 1M MAXSIZE 32000M");
        inst->exec("SYS", "CREATE USER bench IDENTIFIED BY bench DEFAULT TABLESPACE work");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE, UNLIMITED TABLESPACE TO bench");
        s = vnsim::Session::logon(inst, "bench", "bench");
    }
    ~SpaceDb()
    {
        s.reset();
        inst.reset();
        vnsim::Instance::closeAll();
        removeDatabase(file);
    }
    std::string alias, file;
    std::shared_ptr<vnsim::Instance> inst;
    std::unique_ptr<vnsim::Session> s;
};

void DropAndReload(benchmark::State &state)
{
    const int loadMb = setting("VN_SPACE_LOAD_MB", 20), cycles = setting("VN_SPACE_CYCLES", 5);
    const int rows = loadMb * 5000; // rows of some 200 bytes
    Figures binRatio, purgeRatio;
    for (auto _ : state) {
        SpaceDb bin("spacebin", loadMb + 1), purge("spacepurge", loadMb + 1);
        std::printf("cycle  live MB  DROP: file MB  DROP PURGE: file MB\n");
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            std::string sums[2];
            int side = 0;
            for (SpaceDb *db : {&bin, &purge}) {
                if (cycle > 1)
                    run(*db->s, db == &bin ? "DROP TABLE t" : "DROP TABLE t PURGE");
                run(*db->s, "CREATE TABLE t (id NUMBER, pad VARCHAR2(200))");
                run(*db->s, "INSERT INTO t SELECT n, RPAD(TO_CHAR(n), 190, 'x') FROM " + numbers(rows));
                db->s->commit();
                sums[side++] = first(*db->s, "SELECT COUNT(*) || '/' || SUM(id) FROM t");
                checkpoint(db->file);
            }
            if (sums[0] != sums[1])
                state.SkipWithError("the two databases hold different rows");
            const double live = double(rows) * 200 / (1 << 20);
            const double a = megabytes(sizeOf(bin.file)), b = megabytes(sizeOf(purge.file));
            std::printf("%5d  %7.1f  %13.1f  %19.1f\n", cycle, live, a, b);
            binRatio.add(a / live);
            purgeRatio.add(b / live);
        }
    }
    std::printf("file against live data, DROP:       %s\n", binRatio.text().c_str());
    std::printf("file against live data, DROP PURGE: %s\n", purgeRatio.text().c_str());
}

// The bytes of the pages SQLite counts in use (all but the free list).
int64_t usedBytes(const std::string &file)
{
    sqlite3 *db = nullptr;
    int64_t pages = 0, free = 0, size = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto one = [&](const char *sql) {
            sqlite3_stmt *st = nullptr;
            int64_t v = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                v = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            return v;
        };
        pages = one("PRAGMA page_count");
        free = one("PRAGMA freelist_count");
        size = one("PRAGMA page_size");
    }
    sqlite3_close(db);
    return (pages - free) * size;
}

void IndexSpace(benchmark::State &state)
{
    const int rows = setting("VN_SPACE_KEY_ROWS", 1000000);
    const std::string keys = "SELECT LPAD(TO_CHAR(MOD(n * 7919, 1000003)), 20, '0') FROM " + numbers(rows);
    SpaceDb sim("spaceindex", 64);
    run(*sim.s, "CREATE TABLE k (key VARCHAR2(20))");
    run(*sim.s, "INSERT INTO k " + keys);
    sim.s->commit();
    // The plainest form: the same keys in a SQLite table of their own.
    const std::string plainFile = folder() + "/plainindex" + std::to_string(getpid()) + ".db";
    removeDatabase(plainFile);
    sqlite3 *plain = nullptr;
    sqlite3_open(plainFile.c_str(), &plain);
    sqlite3_exec(plain, "PRAGMA journal_mode=WAL; PRAGMA journal_size_limit=4194304; CREATE TABLE k (key TEXT)",
                 nullptr, nullptr, nullptr);
    {
        auto st = sim.s->prepare("SELECT key FROM k");
        st->execute({});
        sqlite3_exec(plain, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *put = nullptr;
        sqlite3_prepare_v2(plain, "INSERT INTO k VALUES (?1)", -1, &put, nullptr);
        std::vector<vnsim::Value> row;
        while (st->fetch(row)) {
            sqlite3_bind_text(put, 1, row[0].text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(put);
            sqlite3_reset(put);
        }
        sqlite3_finalize(put);
        sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
    }
    std::printf("keys: %d rows of 20 bytes (%.1f MB)\n", rows, double(rows) * 20 / (1 << 20));
    std::printf("turn  index MB  simulator: file + log MB  plain SQLite: file + log MB\n");
    Figures simRatio, plainRatio;
    int turn = 0;
    // Each side's growth of file and log over its CREATE INDEX, and the
    // index's own pages.
    auto measure = [&](const std::string &file, const std::function<void()> &create, const std::function<void()> &drop,
                       double &grown, double &index) {
        checkpoint(file);
        const int64_t before = sizeOf(file), used = usedBytes(file);
        create();
        const int64_t log = sizeOf(file + "-wal");
        checkpoint(file);
        grown = megabytes(sizeOf(file) - before + log);
        index = megabytes(usedBytes(file) - used);
        drop();
    };
    for (auto _ : state) {
        double simGrown = 0, simIndex = 0, plainGrown = 0, plainIndex = 0;
        measure(
            sim.file, [&] { run(*sim.s, "CREATE INDEX k_key ON k (key)"); }, [&] { run(*sim.s, "DROP INDEX k_key"); },
            simGrown, simIndex);
        measure(
            plainFile, [&] { sqlite3_exec(plain, "CREATE INDEX k_key ON k (key)", nullptr, nullptr, nullptr); },
            [&] { sqlite3_exec(plain, "DROP INDEX k_key", nullptr, nullptr, nullptr); }, plainGrown, plainIndex);
        std::printf("%4d  %8.1f  %24.1f  %27.1f\n", ++turn, simIndex, simGrown, plainGrown);
        simRatio.add(simGrown / simIndex);
        plainRatio.add(plainGrown / plainIndex);
        if (first(*sim.s, "SELECT COUNT(*) FROM k") != std::to_string(rows))
            state.SkipWithError("the simulator's table lost rows");
    }
    sqlite3_close(plain);
    removeDatabase(plainFile);
    std::printf("file and log growth against the index, simulator:    %s\n", simRatio.text().c_str());
    std::printf("file and log growth against the index, plain SQLite: %s\n", plainRatio.text().c_str());
    // Later turns build into the pages the dropped index left free, so only
    // the log grows: the first turn is the build into a file without room.
    if (!simRatio.values.empty())
        std::printf("first build, simulator %.2f, plain SQLite %.2f\n", simRatio.values.front(),
                    plainRatio.values.front());
}

// The process's resident memory now and at its highest since the mark was
// last set back (kilobytes).
int64_t statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::string(field).size());
    return 0;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void UpdateMemory(benchmark::State &state)
{
    const int rows = setting("VN_SPACE_UPDATE_ROWS", 1000000), turns = setting("VN_SPACE_TURNS", 3);
    SpaceDb db("spaceupdate", 64);
    // The peak above the resident memory before the statement and its
    // commit (megabytes).
    auto peakOf = [&] {
        malloc_trim(0);
        const int64_t before = statusKb("VmRSS:");
        resetPeak();
        run(*db.s, "UPDATE u SET n = n + 1");
        db.s->commit();
        return double(statusKb("VmHWM:") - before) / 1024;
    };
    Figures firstPeak, secondPeak;
    std::printf("round  first UPDATE: peak MB  second UPDATE: peak MB\n");
    for (auto _ : state) {
        for (int round = 1; round <= turns; ++round) {
            // A table of its own each round: the first UPDATE is its first.
            if (round > 1)
                run(*db.s, "DROP TABLE u PURGE");
            run(*db.s, "CREATE TABLE u (id NUMBER PRIMARY KEY, n NUMBER, s VARCHAR2(30))");
            run(*db.s, "INSERT INTO u SELECT n, 0, 'row ' || n FROM " + numbers(rows));
            db.s->commit();
            const double a = peakOf(), b = peakOf();
            std::printf("%5d  %21.1f  %22.1f\n", round, a, b);
            firstPeak.add(a);
            secondPeak.add(b);
            if (first(*db.s, "SELECT SUM(n) FROM u") != std::to_string(int64_t(rows) * 2))
                state.SkipWithError("the updates did not both take");
        }
    }
    std::printf("peak memory, first UPDATE:  %s\n", firstPeak.text().c_str());
    std::printf("peak memory, second UPDATE: %s\n", secondPeak.text().c_str());
}

} // namespace

BENCHMARK(DropAndReload)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexSpace)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
