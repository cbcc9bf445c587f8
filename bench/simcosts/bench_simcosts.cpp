// What the simulator's transactions cost beside SQLite doing the same work
// in its plainest form, the two sides taken in turns in one process, each
// pair's results checked equal, minimum and median reported:
// - CursorOpenWhileCommitting: another process keeps a query open after its
//   first row (as a result grid does) while this one commits one-row
//   UPDATEs, VN_COSTS_COMMITS of them (10,000 by default); the database
//   folder's size before, while the query is open after the commits, and
//   after it closed and ten more commits ran. SQLite alone: a second
//   connection stands on the first row of its query meanwhile. Aim: the
//   folder while the query is open grows with what the commits changed no
//   more than SQLite's does, and is back near its start after the close.
// - CommitWithSerializableSnapshot: UPDATE of n rows and its COMMIT while
//   another process holds a serializable snapshot, against the same with
//   no snapshot open, for n = 2,500, 10,000 and 40,000 (VN_COSTS_SC_TOP
//   caps n); the COMMIT's time. Aim: linear in the rows, within a few times
//   the commit alone.
// - UpdateOfManyRows: UPDATE of every row of a table of VN_COSTS_ROWS rows
//   (1,000,000 by default) and its COMMIT, on a database file, against
//   SQLite's UPDATE of the same rows in one transaction; processor time and
//   the process's peak memory during the simulator's side (its high-water
//   mark reset before it), also at a quarter of the rows. Aim: processor
//   time at most 5 times SQLite's, peak memory at most 256 MB and not
//   growing with the rows.
// - TemporaryClobLength: a temporary CLOB built of VN_COSTS_LOB_PIECES
//   (32,768 by default) WRITEAPPENDs of 32,767 characters, its
//   DBMS_LOB.GETLENGTH, against a string grown the same way; the length must
//   be the characters written.
#include "benchtime.h"

#include "engine/engine.h"
#include "peer_pipe.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>


namespace bench_simcosts
{

int setting(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string folderOf(const char *name)
{
    const std::string dir = std::string(VN_BUILD_DIR) + "/bench_simcosts_data/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Every file of the folder, in megabytes.
double folderMb(const std::string &dir)
{
    uintmax_t total = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file(ec))
            total += e.file_size(ec);
    return double(total) / (1024.0 * 1024.0);
}

// The process's peak resident memory since the last reset, in megabytes.
double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The other process: the tests' peer, one command line in, one answer out.
class Peer : public vnsimtest::PeerPipe {
public:
    Peer(const std::string &dir, const std::string &alias)
        : PeerPipe(VN_SIM_PEER, {dir, alias, "bench", "bench"})
    {
        if (answer() != "ready")
            throw std::runtime_error("the other process did not start");
    }
};

// A database file of its own in `dir`, with the user BENCH.
struct SimDb {
    SimDb(const std::string &dir, const std::string &alias) : dir(dir), alias(alias)
    {
        setenv("VARNOLT_SIM_DIR", dir.c_str(), 1);
        inst = vnsim::Instance::create(alias, "10.2.0.4");
        inst->exec("SYS", "CREATE USER bench IDENTIFIED BY bench");
        inst->exec("SYS", "GRANT CONNECT, RESOURCE, UNLIMITED TABLESPACE TO bench");
        session = vnsim::Session::logon(inst, "bench", "bench");
    }
    ~SimDb()
    {
        session.reset();
        inst.reset();
        vnsim::Instance::closeAll();
    }
    uint64_t exec(const std::string &sql) { return session->prepare(sql)->execute({}); }
    std::string first(const std::string &sql)
    {
        auto st = session->prepare(sql);
        st->execute({});
        std::vector<vnsim::Value> row;
        return st->fetch(row) && !row.empty() ? row[0].text : std::string("<none>");
    }
    std::string dir, alias;
    std::shared_ptr<vnsim::Instance> inst;
    std::unique_ptr<vnsim::Session> session;
};

// A plain SQLite database file in `dir`, in WAL as the simulator's.
struct PlainDb {
    explicit PlainDb(const std::string &file)
    {
        sqlite3_open(file.c_str(), &db);
        run("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    }
    ~PlainDb() { sqlite3_close(db); }
    void run(const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string e = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(e);
        }
    }
    std::string first(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::string out = "<none>";
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    sqlite3 *db = nullptr;
};

std::string rowsCte(int rows)
{
    return "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < " + std::to_string(rows) + ") ";
}

// ---- CursorOpenWhileCommitting

struct FolderSizes {
    double start = 0, open = 0, closed = 0;
};

void printSizes(const char *side, const std::vector<FolderSizes> &runs)
{
    std::vector<double> open, closed, start;
    for (const FolderSizes &r : runs) {
        start.push_back(r.start);
        open.push_back(r.open);
        closed.push_back(r.closed);
    }
    auto minOf = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); };
    std::printf("  %s: at the start min %.1f / median %.1f MB; the query open after the commits min %.1f / median "
                "%.1f MB; after its close min %.1f / median %.1f MB\n",
                side, minOf(start), benchsim::Median(start), minOf(open), benchsim::Median(open), minOf(closed),
                benchsim::Median(closed));
}

void CursorOpenWhileCommitting(benchmark::State &state)
{
    const int commits = setting("VN_COSTS_COMMITS", 10000);
    const int rows = setting("VN_COSTS_CURSOR_ROWS", 20000);
    const int turns = setting("VN_COSTS_TURNS", 3);
    const std::string filler(60, 'f');
    std::vector<FolderSizes> sim, plain;
    bool same = true;
    for (auto _ : state) {
        for (int turn = 0; turn < turns; ++turn) {
            std::string simSum, plainSum;
            auto simSide = [&] {
                const std::string dir = folderOf("cursor_sim");
                FolderSizes sizes;
                SimDb db(dir, "cursorsim");
                db.exec("CREATE TABLE t (id NUMBER PRIMARY KEY, v NUMBER, s VARCHAR2(100))");
                db.exec("INSERT INTO t SELECT LEVEL, 0, '" + filler + "' FROM dual CONNECT BY LEVEL <= " +
                        std::to_string(rows));
                db.session->commit();
                Peer peer(dir, "cursorsim");
                if (peer.ask("open SELECT id, v, s FROM bench.t") != "1,0," + filler)
                    state.SkipWithError("the other process's query did not open");
                sizes.start = folderMb(dir);
                auto up = db.session->prepare("UPDATE t SET v = v + 1 WHERE id = :i");
                for (int i = 0; i < commits; ++i) {
                    vnsim::Value id = vnsim::Value::number(std::to_string(i % rows + 1));
                    up->execute({&id});
                    db.session->commit();
                }
                sizes.open = folderMb(dir);
                peer.ask("close");
                for (int i = 0; i < 10; ++i) {
                    vnsim::Value id = vnsim::Value::number(std::to_string(i + 1));
                    up->execute({&id});
                    db.session->commit();
                }
                sizes.closed = folderMb(dir);
                simSum = db.first("SELECT SUM(v) FROM t");
                sim.push_back(sizes);
            };
            auto plainSide = [&] {
                const std::string dir = folderOf("cursor_plain");
                FolderSizes sizes;
                PlainDb db(dir + "/plain.db"), reader(dir + "/plain.db");
                db.run("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, s TEXT)");
                db.run("BEGIN; " + rowsCte(rows) + "INSERT INTO t SELECT x, 0, '" + filler + "' FROM r; COMMIT");
                sqlite3_stmt *cursor = nullptr;
                sqlite3_prepare_v2(reader.db, "SELECT id, v, s FROM t", -1, &cursor, nullptr);
                sqlite3_step(cursor);
                sizes.start = folderMb(dir);
                sqlite3_stmt *up = nullptr;
                sqlite3_prepare_v2(db.db, "UPDATE t SET v = v + 1 WHERE id = ?1", -1, &up, nullptr);
                auto commitOne = [&](int id) {
                    sqlite3_bind_int(up, 1, id);
                    sqlite3_step(up);
                    sqlite3_reset(up);
                };
                for (int i = 0; i < commits; ++i)
                    commitOne(i % rows + 1);
                sizes.open = folderMb(dir);
                sqlite3_finalize(cursor);
                for (int i = 0; i < 10; ++i)
                    commitOne(i + 1);
                sqlite3_finalize(up);
                sizes.closed = folderMb(dir);
                plainSum = db.first("SELECT SUM(v) FROM t");
                plain.push_back(sizes);
            };
            benchsim::InTurnOrder(turn, simSide, plainSide);
            same = same && simSum == plainSum && simSum == std::to_string(commits + 10);
        }
    }
    if (!same)
        state.SkipWithError("the two sides' sums differ");
    std::printf("The database folder while another process's query stands on its first row, %d one-row commits, a "
                "table of %d rows (%d turns):\n",
                commits, rows, turns);
    printSizes("simulator", sim);
    printSizes("SQLite alone", plain);
    std::vector<double> simGrowth, plainGrowth;
    for (size_t i = 0; i < sim.size() && i < plain.size(); ++i) {
        simGrowth.push_back(sim[i].open - sim[i].start);
        plainGrowth.push_back(plain[i].open - plain[i].start);
    }
    std::printf("  growth while open: simulator median %.1f MB, SQLite alone median %.1f MB (aim: simulator <= "
                "SQLite: %s)\n",
                benchsim::Median(simGrowth), benchsim::Median(plainGrowth),
                benchsim::Median(simGrowth) <= benchsim::Median(plainGrowth) ? "met" : "NOT met");
    std::fflush(stdout);
    state.counters["sim_open_mb"] = sim.empty() ? 0 : benchsim::Median(simGrowth);
    state.counters["plain_open_mb"] = plain.empty() ? 0 : benchsim::Median(plainGrowth);
    state.SetIterationTime(1e-3);
}

// ---- CommitWithSerializableSnapshot

void CommitWithSerializableSnapshot(benchmark::State &state)
{
    const int top = setting("VN_COSTS_SC_TOP", 40000);
    const int turns = setting("VN_COSTS_TURNS", 3);
    const std::string dir = folderOf("serializable");
    SimDb db(dir, "sc");
    db.exec("CREATE TABLE sc (id NUMBER PRIMARY KEY, v NUMBER)");
    db.exec("INSERT INTO sc SELECT LEVEL, 0 FROM dual CONNECT BY LEVEL <= " + std::to_string(top));
    db.session->commit();
    Peer peer(dir, "sc");
    for (auto _ : state) {
        bool right = true;
        int64_t total = 0;
        std::vector<double> alone, kept;
        for (int rows = 2500; rows <= top; rows *= 4) {
            benchsim::Pairs pairs;
            for (int turn = 0; turn < turns; ++turn) {
                benchsim::RunTime ra, rb;
                auto commitOf = [&](benchsim::RunTime &r) {
                    db.exec("UPDATE sc SET v = v + 1 WHERE id <= " + std::to_string(rows));
                    r = benchsim::TimeRun([&] { db.session->commit(); });
                    total += rows;
                };
                benchsim::InTurnOrder(
                    turn, [&] { commitOf(ra); },
                    [&] {
                        peer.ask("exec SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
                        const std::string before = peer.ask("query SELECT SUM(v) FROM sc");
                        commitOf(rb);
                        right = right && peer.ask("query SELECT SUM(v) FROM sc") == before;
                        peer.ask("commit");
                    });
                right = right && db.first("SELECT SUM(v) FROM sc") == std::to_string(total);
                pairs.add(ra, rb);
            }
            pairs.report(state,
                         "COMMIT of an UPDATE of " + std::to_string(rows) +
                             " rows, alone against with another process's serializable snapshot open",
                         "alone", "snapshot open", 0);
            alone.push_back(benchsim::Median(pairs.side(pairs.a, &benchsim::RunTime::wallMs)));
            kept.push_back(benchsim::Median(pairs.side(pairs.b, &benchsim::RunTime::wallMs)));
        }
        for (size_t i = 1; i < kept.size(); ++i)
            std::printf("  four times the rows (%zu): the commit with the snapshot open took %.2f times as long "
                        "(linear: about 4), alone %.2f times\n",
                        i, kept[i - 1] > 0 ? kept[i] / kept[i - 1] : 0, alone[i - 1] > 0 ? alone[i] / alone[i - 1] : 0);
        if (!right)
            state.SkipWithError("a sum read is not what was committed, or the snapshot moved");
        std::fflush(stdout);
        state.SetIterationTime(1e-3);
    }
}

// ---- UpdateOfManyRows

struct UpdateRun {
    benchsim::RunTime time;
    double peak = 0;
};

void UpdateOfManyRows(benchmark::State &state)
{
    const int rows = setting("VN_COSTS_ROWS", 1000000);
    const int turns = setting("VN_COSTS_TURNS", 3);
    const std::string dir = folderOf("update");
    SimDb sim(dir, "upd");
    const std::string filler = "text of the row";
    auto load = [&](int n) {
        sim.exec("DROP TABLE big");
        sim.exec("CREATE TABLE big (id NUMBER PRIMARY KEY, n NUMBER, s VARCHAR2(30))");
        // A hundred thousand rows a statement: CONNECT BY holds its rows.
        for (int from = 0; from < n; from += 100000)
            sim.exec("INSERT INTO big SELECT LEVEL + " + std::to_string(from) + ", LEVEL + " + std::to_string(from) +
                     ", '" + filler + "' FROM dual CONNECT BY LEVEL <= " + std::to_string(std::min(100000, n - from)));
        sim.session->commit();
    };
    sim.exec("CREATE TABLE big (id NUMBER)");
    PlainDb plain(dir + "/plain.db");
    plain.run("CREATE TABLE big (id INTEGER PRIMARY KEY, n INTEGER, s TEXT)");
    plain.run("BEGIN; " + rowsCte(rows) + "INSERT INTO big SELECT x, x, '" + filler + "' FROM r; COMMIT");
    auto simUpdate = [&] {
        UpdateRun r;
        resetPeak();
        r.time = benchsim::TimeRun([&] {
            sim.exec("UPDATE big SET n = n + 1");
            sim.session->commit();
        });
        r.peak = peakMb();
        return r;
    };
    for (auto _ : state) {
        // The peak at a quarter of the rows first: memory that grows with
        // the rows shows against the whole.
        load(rows / 4);
        const UpdateRun quarter = simUpdate();
        load(rows);
        benchsim::Pairs pairs;
        std::vector<double> peaks;
        bool same = true;
        for (int turn = 0; turn < turns; ++turn) {
            UpdateRun s;
            benchsim::RunTime p;
            benchsim::InTurnOrder(
                turn, [&] { p = benchsim::TimeRun([&] { plain.run("BEGIN; UPDATE big SET n = n + 1; COMMIT"); }); },
                [&] { s = simUpdate(); });
            pairs.add(p, s.time);
            peaks.push_back(s.peak);
            same = same && sim.first("SELECT SUM(n) FROM big") == plain.first("SELECT SUM(n) FROM big");
        }
        if (!same)
            state.SkipWithError("the two sides' sums differ");
        pairs.report(state, "UPDATE of every row of " + std::to_string(rows) + " and COMMIT", "SQLite alone",
                     "simulator", 0);
        const double cpu = pairs.cpuRatioMedian();
        std::printf("  processor time ratio median %.2f (aim <= 5: %s)\n", cpu, cpu <= 5 ? "met" : "NOT met");
        std::printf("  simulator's peak memory: min %.0f / median %.0f MB at %d rows, %.0f MB at %d rows (aim <= "
                    "256 MB and flat: %s)\n",
                    benchsim::Pairs::minOf(peaks), benchsim::Median(peaks), rows, quarter.peak, rows / 4,
                    benchsim::Median(peaks) <= 256 && benchsim::Median(peaks) <= quarter.peak * 1.25 + 16 ? "met"
                                                                                                        : "NOT met");
        std::fflush(stdout);
        state.counters["peak_mb"] = benchsim::Median(peaks);
        state.counters["quarter_peak_mb"] = quarter.peak;
        state.SetIterationTime(1e-3);
    }
}

// ---- TemporaryClobLength

void TemporaryClobLength(benchmark::State &state)
{
    const int pieces = setting("VN_COSTS_LOB_PIECES", 32768);
    const int turns = setting("VN_COSTS_LOB_TURNS", 1);
    const std::string dir = folderOf("lob");
    SimDb sim(dir, "lob");
    const int64_t expected = int64_t(pieces) * 32767;
    const std::string block = "DECLARE c CLOB; buf VARCHAR2(32767) := RPAD('x', 32767, 'x'); BEGIN "
                              "DBMS_LOB.CREATETEMPORARY(c, TRUE); FOR i IN 1 .. " +
                              std::to_string(pieces) +
                              " LOOP DBMS_LOB.WRITEAPPEND(c, 32767, buf); END LOOP; :n := DBMS_LOB.GETLENGTH(c); "
                              "DBMS_LOB.FREETEMPORARY(c); END;";
    for (auto _ : state) {
        benchsim::Pairs pairs;
        std::vector<double> peaks;
        bool right = true;
        for (int turn = 0; turn < turns; ++turn) {
            benchsim::RunTime s, p;
            std::string got;
            size_t plainLength = 0;
            benchsim::InTurnOrder(
                turn,
                [&] {
                    p = benchsim::TimeRun([&] {
                        std::string c;
                        const std::string buf(32767, 'x');
                        for (int i = 0; i < pieces; ++i)
                            c += buf;
                        plainLength = c.size();
                    });
                },
                [&] {
                    resetPeak();
                    s = benchsim::TimeRun([&] {
                        vnsim::Value n;
                        sim.session->prepare(block)->execute({&n});
                        got = n.isNull() ? "<null>" : n.text;
                    });
                    peaks.push_back(peakMb());
                });
            right = right && got == std::to_string(expected) && plainLength == size_t(expected);
            if (got != std::to_string(expected))
                std::printf("  the simulator's length: %s\n", got.c_str());
            pairs.add(p, s);
        }
        if (!right)
            state.SkipWithError("DBMS_LOB.GETLENGTH did not give the characters written");
        pairs.report(state,
                     "a temporary CLOB of " + std::to_string(pieces) + " WRITEAPPENDs of 32,767 characters and its "
                     "length",
                     "a string grown alike", "simulator", 0);
        std::printf("  length %lld %s; the simulator's peak memory median %.0f MB (%.2f bytes a character)\n",
                    static_cast<long long>(expected), right ? "right" : "WRONG", benchsim::Median(peaks),
                    benchsim::Median(peaks) * 1024 * 1024 / double(expected));
        std::fflush(stdout);
        state.SetIterationTime(1e-3);
    }
}

} // namespace bench_simcosts

BENCHMARK(bench_simcosts::CursorOpenWhileCommitting)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bench_simcosts::CommitWithSerializableSnapshot)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bench_simcosts::UpdateOfManyRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bench_simcosts::TemporaryClobLength)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
