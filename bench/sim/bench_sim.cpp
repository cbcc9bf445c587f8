// The simulator's write and read paths against SQLite doing the same work in
// its plainest form, the two sides taken in turns in one process:
// - array insert of the rows (10 columns, 5,000 rows a call) through OCI into
//   a database on disk, committed, against SQLite inserting them in one
//   transaction with one prepared statement; with the bytes each side wrote
//   to the disk (/proc/self/io) against its database file's growth;
// - array fetch of the rows through OCI against sqlite3_step with typed
//   column reads.
// The side that goes first changes each turn; each pair's ratio is reported
// (minimum and median), wall and processor time. Both sides' rows are read
// back and compared by count and checksum.
// VN_BENCH_ROWS (default 1,000,000) and VN_BENCH_RUNS (default 3) make a
// quick run smaller.
#include "benchtime.h"

#include "plainoci.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

namespace
{

using plainoci::control;
using plainoci::Oci;

constexpr ub4 kBlock = 1000; // rows a fetch call
constexpr ub4 kBatch = 5000; // rows an insert call
constexpr int kCols = 10;
constexpr int kWidth = 20;

int envInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
const int kRows = envInt("VN_BENCH_ROWS", 1000000);
const int kRuns = envInt("VN_BENCH_RUNS", 3);

// The values, made once: odd columns numbers, even columns text.
struct Rows {
    std::vector<std::vector<int>> nums = std::vector<std::vector<int>>(5);
    std::vector<std::vector<char>> texts = std::vector<std::vector<char>>(5);
    std::vector<std::vector<ub2>> lens = std::vector<std::vector<ub2>>(5);
    Rows()
    {
        for (int k = 0; k < 5; ++k) {
            nums[k].resize(size_t(kRows));
            texts[k].resize(size_t(kRows) * kWidth);
            lens[k].resize(size_t(kRows));
            for (int r = 0; r < kRows; ++r) {
                nums[k][size_t(r)] = r * (2 * k + 1);
                const std::string t = "r" + std::to_string(r) + "c" + std::to_string(2 * k + 1);
                std::memcpy(&texts[k][size_t(r) * kWidth], t.data(), t.size());
                lens[k][size_t(r)] = ub2(t.size());
            }
        }
    }
};
const Rows &rows()
{
    static Rows r;
    return r;
}

// Order-free checksum of rows: each row's values hashed, the hashes summed.
struct Checksum {
    uint64_t sum = 0;
    long count = 0;
    uint64_t h = 1469598103934665603ull;
    void num(long v) { mix(&v, sizeof v); }
    void text(const void *p, size_t n) { mix(p, n); }
    void mix(const void *p, size_t n)
    {
        auto *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    }
    void endRow()
    {
        sum += h;
        h = 1469598103934665603ull;
        ++count;
    }
    bool operator==(const Checksum &o) const { return sum == o.sum && count == o.count; }
};

const char *const kCreate = "CREATE TABLE BT (C1 NUMBER, C2 VARCHAR2(20), C3 NUMBER, "
                            "C4 VARCHAR2(20), C5 NUMBER, C6 VARCHAR2(20), C7 NUMBER, "
                            "C8 VARCHAR2(20), C9 NUMBER, C10 VARCHAR2(20))";
const char *const kSelect = "SELECT C1, C2, C3, C4, C5, C6, C7, C8, C9, C10 FROM BT";

// Bytes this process has sent to the disk so far.
long long writtenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long v = 0;
    while (io >> key >> v)
        if (key == "write_bytes:")
            return v;
    return 0;
}

long long fileSize(const std::string &path)
{
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(n);
}

void removeDb(const std::string &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal", ".seq", ".lck"})
        std::filesystem::remove(file + suffix);
}

// ---- fetch: both sides deliver every value into the same row buffers

struct RowBuffers {
    std::vector<int> nums = std::vector<int>(kBlock * 5);
    std::vector<char> texts = std::vector<char>(kBlock * 5 * kWidth);
    std::vector<ub2> lens = std::vector<ub2>(kBlock * 5);
    std::vector<sb2> inds = std::vector<sb2>(kBlock * kCols);

    // Rows [0, n) of the block into the checksum (outside the timing).
    void sum(Checksum &c, ub4 n) const
    {
        for (ub4 r = 0; r < n; ++r) {
            for (ub4 k = 0; k < 5; ++k) {
                c.num(nums[k * kBlock + r]);
                c.text(&texts[(k * kBlock + r) * kWidth], lens[k * kBlock + r]);
            }
            c.endRow();
        }
    }
};

// Runs the fetch, handing each full block to `block`; answers the row count.
template <class F> long fetchSqlite(sqlite3 *db, RowBuffers &b, F &&block)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    long n = 0;
    ub4 r = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col = 0; col < kCols; ++col) {
            ub4 k = static_cast<ub4>(col / 2);
            if (col % 2 == 0) {
                b.nums[k * kBlock + r] = sqlite3_column_int(st, col);
            } else {
                const unsigned char *t = sqlite3_column_text(st, col);
                int len = sqlite3_column_bytes(st, col);
                std::memcpy(&b.texts[(k * kBlock + r) * kWidth], t, static_cast<size_t>(len));
                b.lens[k * kBlock + r] = static_cast<ub2>(len);
            }
        }
        ++n;
        if (++r == kBlock) {
            block(r);
            r = 0;
        }
    }
    if (r)
        block(r);
    sqlite3_finalize(st);
    return n;
}

template <class F> long fetchOci(Oci &oci, RowBuffers &b, F &&block)
{
    OCIStmt *st = oci.prepare(kSelect);
    for (ub4 col = 0; col < kCols; ++col) {
        OCIDefine *d = nullptr;
        ub4 k = col / 2;
        if (col % 2 == 0)
            OCIDefineByPos(st, &d, oci.err, col + 1, &b.nums[k * kBlock], 4, SQLT_INT,
                           &b.inds[col * kBlock], nullptr, nullptr, 0);
        else
            OCIDefineByPos(st, &d, oci.err, col + 1, &b.texts[k * kBlock * kWidth], kWidth,
                           SQLT_CHR, &b.inds[col * kBlock], &b.lens[k * kBlock], nullptr, 0);
    }
    sword rc = OCIStmtExecute(oci.svc, st, oci.err, kBlock, 0, nullptr, nullptr, 0);
    ub4 seen = 0;
    for (;;) {
        oci.check(rc, "fetch");
        ub4 total = 0;
        OCIAttrGet(st, OCI_HTYPE_STMT, &total, nullptr, OCI_ATTR_ROW_COUNT, oci.err);
        if (total > seen)
            block(total - seen);
        seen = total;
        if (rc != OCI_SUCCESS)
            break;
        rc = OCIStmtFetch(st, oci.err, kBlock, OCI_FETCH_NEXT, 0);
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    return seen;
}

// ---- insert

void insertSqlite(sqlite3 *db)
{
    const Rows &v = rows();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO BT VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    for (size_t r = 0; r < size_t(kRows); ++r) {
        for (int k = 0; k < 5; ++k) {
            sqlite3_bind_int(ins, 2 * k + 1, v.nums[size_t(k)][r]);
            sqlite3_bind_text(ins, 2 * k + 2, &v.texts[size_t(k)][r * kWidth], v.lens[size_t(k)][r],
                              SQLITE_STATIC);
        }
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void insertOci(Oci &oci)
{
    const Rows &v = rows();
    OCIStmt *st = oci.prepare("INSERT INTO BT VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10)");
    for (int start = 0; start < kRows; start += int(kBatch)) {
        const ub4 n = ub4(std::min(kRows - start, int(kBatch)));
        for (ub4 col = 0; col < kCols; ++col) {
            OCIBind *b = nullptr;
            const size_t k = col / 2;
            if (col % 2 == 0)
                OCIBindByPos(st, &b, oci.err, col + 1, const_cast<int *>(&v.nums[k][size_t(start)]),
                             4, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
            else
                OCIBindByPos(st, &b, oci.err, col + 1,
                             const_cast<char *>(&v.texts[k][size_t(start) * kWidth]), kWidth,
                             SQLT_CHR, nullptr, const_cast<ub2 *>(&v.lens[k][size_t(start)]),
                             nullptr, 0, nullptr, 0);
        }
        oci.check(OCIStmtExecute(oci.svc, st, oci.err, n, 0, nullptr, nullptr, 0), "insert");
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    oci.check(OCITransCommit(oci.svc, oci.err, 0), "commit");
}

struct Side {
    std::vector<benchsim::RunTime> runs; // wall and the process's processor time
    std::vector<double> ms;
    template <class F> void time(F &&f)
    {
        runs.push_back(benchsim::TimeRun(std::forward<F>(f)));
        ms.push_back(runs.back().wallMs);
    }
    std::vector<double> written, grown; // bytes
};

double minOf(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}
double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string folder()
{
    const std::string dir = std::string(VN_BUILD_DIR) + "/bench_sim_data";
    std::filesystem::create_directories(dir);
    return dir;
}

// The two sides' times, their ratio and its aim, printed and kept as counters.
// The two sides' times, each pair's ratio and its aim, printed and kept as
// counters; the sides ran in turns, pair i of each side together.
void reportTimes(benchmark::State &state, const std::string &title, const Side &sim, const char *liteName,
                 const Side &lite, double aim)
{
    benchsim::Pairs pairs;
    for (size_t i = 0; i < sim.runs.size() && i < lite.runs.size(); ++i)
        pairs.add(lite.runs[i], sim.runs[i]);
    pairs.report(state, title, liteName, "simulator through OCI", aim);
}

void BM_ArrayInsert(benchmark::State &state)
{
    rows();
    const std::string dir = folder();
    Side sim, lite;
    Checksum simSum, liteSum;
    int run = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i, ++run) {
            // The sides take turns at going first.
            auto simulator = [&] {
                // The simulator: a database on disk, its user and table made
                // before the clock starts.
                const std::string alias = "BINS" + std::to_string(run), file = dir + "/bins.db";
                removeDb(file);
                control("instance.create alias=" + alias + " profile=10.2.0.4 file=" + file +
                        " seed=standard");
                control("exec alias=" + alias +
                        " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
                control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
                Oci oci;
                oci.logon(alias);
                oci.run(kCreate);
                long long size0 = fileSize(file) + fileSize(file + "-wal"), io0 = writtenBytes();
                sim.time([&] { insertOci(oci); });
                Checksum c;
                RowBuffers b;
                fetchOci(oci, b, [&](ub4 n) { b.sum(c, n); });
                oci.logoff();
                control("instance.drop");
                sim.written.push_back(double(writtenBytes() - io0));
                sim.grown.push_back(double(fileSize(file) + fileSize(file + "-wal") - size0));
                simSum = c;
                removeDb(file);
            };
            auto plain = [&] {
                // SQLite: the same rows in one transaction, one prepared statement.
                const std::string plainFile = dir + "/plain.db";
                removeDb(plainFile);
                sqlite3 *db = nullptr;
                sqlite3_open(plainFile.c_str(), &db);
                sqlite3_exec(db, "CREATE TABLE BT (C1, C2, C3, C4, C5, C6, C7, C8, C9, C10)", nullptr,
                             nullptr, nullptr);
                const long long size0 = fileSize(plainFile);
                const long long io0 = writtenBytes();
                lite.time([&] { insertSqlite(db); });
                Checksum l;
                RowBuffers lb;
                fetchSqlite(db, lb, [&](ub4 n) { lb.sum(l, n); });
                sqlite3_close(db);
                lite.written.push_back(double(writtenBytes() - io0));
                lite.grown.push_back(double(fileSize(plainFile) - size0));
                liteSum = l;
                removeDb(plainFile);
            };
            benchsim::InTurnOrder(run, simulator, plain);
            if (!(simSum == liteSum) || simSum.count != kRows)
                state.SkipWithError("the two sides hold different rows");
        }
        state.SetIterationTime((minOf(sim.ms) + minOf(lite.ms)) / 1000.0);
    }
    reportTimes(state,
                "Array insert of " + std::to_string(kRows) + " rows x 10 columns, " + std::to_string(kBatch) +
                    " a call, committed",
                sim, "SQLite, one transaction, prepared", lite, 3);
    std::printf("  simulator wrote %.1f MB (median) for %.1f MB of database growth: ratio min "
                "%.2f, median %.2f "
                "(aim <= 3)\n"
                "  SQLite wrote %.1f MB (median) for %.1f MB of database growth\n",
                medianOf(sim.written) / 1e6, medianOf(sim.grown) / 1e6,
                minOf(sim.written) / medianOf(sim.grown),
                medianOf(sim.written) / medianOf(sim.grown), medianOf(lite.written) / 1e6,
                medianOf(lite.grown) / 1e6);
    state.counters["written_per_growth"] = medianOf(sim.written) / medianOf(sim.grown);
}

void BM_ArrayFetch(benchmark::State &state)
{
    // Both databases hold the same rows, the simulator's loaded through OCI.
    control("instance.create alias=BFETCH profile=10.2.0.4 file=:memory: seed=standard");
    control("exec alias=BFETCH user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
    control("exec alias=BFETCH user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
    Oci oci;
    oci.logon("BFETCH");
    oci.run(kCreate);
    insertOci(oci);
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE BT (C1, C2, C3, C4, C5, C6, C7, C8, C9, C10)", nullptr, nullptr,
                 nullptr);
    insertSqlite(db);

    Side sim, lite;
    RowBuffers b;
    bool same = true;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            // The sides take turns at going first.
            long n = 0, m = 0;
            auto simulator = [&] { sim.time([&] { n = fetchOci(oci, b, [](ub4) {}); }); };
            auto plain = [&] { lite.time([&] { m = fetchSqlite(db, b, [](ub4) {}); }); };
            benchsim::InTurnOrder(i, simulator, plain);
            same = same && n == kRows && m == kRows;
        }
        // The values, outside the timing: each side's rows summed.
        Checksum c, l;
        fetchOci(oci, b, [&](ub4 n) { b.sum(c, n); });
        fetchSqlite(db, b, [&](ub4 n) { b.sum(l, n); });
        if (!same || !(c == l) || c.count != kRows)
            state.SkipWithError("the two sides fetched different rows");
        state.SetIterationTime((minOf(sim.ms) + minOf(lite.ms)) / 1000.0);
    }
    reportTimes(state, "Array fetch of " + std::to_string(kRows) + " rows x 10 columns, " + std::to_string(kBlock) + " a call",
                sim, "SQLite, sqlite3_step and typed column reads", lite, 1.6);
    sqlite3_close(db);
    oci.logoff();
    control("instance.drop");
}

} // namespace

BENCHMARK(BM_ArrayInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ArrayFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
