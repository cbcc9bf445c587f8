// The row store against the statement-level fetch it is built on: memory per
// fetched row against the raw size of the row's values (target: at most
// 1.5), and the time to fetch and read every value (statement variables
// alone, then the row store keeping every row). Two table shapes: narrow
// rows of short values and wide rows of long text.
#include "access/odora.h"
#include "access/odoraRowStore.h"
#include "access/odoraStatement.h"
#include "access/odoraWrapper.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vn::access;

namespace
{

constexpr int kSeed = 16;
constexpr int kDoublings = 14;
constexpr int kRows = kSeed << kDoublings; // 262,144
constexpr int kBlock = 100;
const char *const kAlias = "VNBENCHROWS";

struct Shape {
    const char *name;
    const char *table;
    const char *create;
    const char *select;
    // The value of column c (1-based) of a row, as SQL text.
    std::string (*value)(int row, int c);
    int columns;
};

std::string narrowValue(int row, int c)
{
    switch (c) {
    case 1:
        return std::to_string(row);
    case 2:
        return "'name " + std::to_string(row) + "'";
    case 3:
        return std::to_string(row / 4) + ".25";
    case 4:
        return "TO_DATE('2024-01-" + std::to_string(1 + row % 28) + "', 'YYYY-MM-DD')";
    default:
        return "'" + std::string(6, char('a' + row % 26)) + "'";
    }
}

std::string wideValue(int row, int c)
{
    if (c == 1)
        return std::to_string(row);
    return "'" + std::string(std::size_t(180 + row % 20), char('a' + (row + c) % 26)) + "'";
}

const Shape kShapes[] = {
    {"narrow", "BR_N",
     "CREATE TABLE BR_N (ID NUMBER(9), NAME VARCHAR2(20), AMOUNT NUMBER(12,2), D DATE, "
     "CODE CHAR(6))",
     "SELECT ID, NAME, AMOUNT, D, CODE FROM BR_N", narrowValue, 5},
    {"wide", "BR_W", "CREATE TABLE BR_W (ID NUMBER(9), A VARCHAR2(200), B VARCHAR2(200))",
     "SELECT ID, A, B FROM BR_W", wideValue, 3},
};

using SimControlFn = int (*)(const char *, char *, size_t);

struct Data {
    std::unique_ptr<TOCIEnvironment> env;
    std::unique_ptr<TOCIService> svc;
    std::unique_ptr<TOCIServer> srv;
    std::unique_ptr<TOCISession> ses;
    SimControlFn control = nullptr;

    void ctl(const std::string &cmd)
    {
        char reply[4096] = {};
        if (control(cmd.c_str(), reply, sizeof reply) != 0)
            throw std::runtime_error(cmd + ": " + reply);
    }
    void run(const std::string &sql)
    {
        TOCIStatement st(env.get());
        st.Prepare(QString::fromStdString(sql));
        st.Execute(svc.get(), 1, 0, false);
    }

    Data()
    {
        SetOCIOracleHome(QStringLiteral(SIM_HOME_DIR));
        InitOCI();
        void *h = dlopen(QFile::encodeName(OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            throw std::runtime_error("simulator library not loaded");
        control = reinterpret_cast<SimControlFn>(dlsym(h, "SimControl"));
        dlclose(h);
        if (!control)
            throw std::runtime_error("no SimControl");
        ctl(std::string("instance.create alias=") + kAlias + " profile=10.2.0.4 file=:memory:");
        ctl(std::string("exec alias=") + kAlias +
            " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
        ctl(std::string("exec alias=") + kAlias +
            " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
        env = std::make_unique<TOCIEnvironment>(imThreaded | imObject, nullptr, nullptr);
        svc = std::make_unique<TOCIService>(env.get());
        svc->SetNonBlocking(false);
        srv = std::make_unique<TOCIServer>(svc.get());
        ses = std::make_unique<TOCISession>(svc.get());
        srv->Attach(QString::fromLatin1(kAlias));
        ses->Start(QStringLiteral("BENCH"), QStringLiteral("bench1"), amDefault);
        for (const Shape &s : kShapes) {
            run(s.create);
            // A few distinct rows, then doubled by the server.
            for (int row = 0; row < kSeed; ++row) {
                std::string v;
                for (int c = 1; c <= s.columns; ++c)
                    v += (c > 1 ? ", " : "") + s.value(row, c);
                run(std::string("INSERT INTO ") + s.table + " VALUES (" + v + ")");
            }
            const std::string cols =
                std::string(s.select).substr(7, std::string(s.select).find(" FROM") - 7);
            for (int k = 0; k < kDoublings; ++k) {
                const std::string shifted =
                    "ID + " + std::to_string(kSeed << k) + cols.substr(cols.find(','));
                run(std::string("INSERT INTO ") + s.table + " SELECT " + shifted + " FROM " +
                    s.table);
            }
        }
        run("COMMIT");
    }
    ~Data()
    {
        ses.reset();
        srv.reset();
        svc.reset();
        env.reset();
    }
};

Data &data()
{
    static Data d;
    return d;
}

struct Sink {
    qint64 sum = 0;
    qint64 rawBytes = 0;
    void take(const void *p, int length)
    {
        if (length > 0)
            sum += static_cast<const unsigned char *>(p)[length - 1] + length;
        rawBytes += length;
    }
};

// The described columns as define variables, integer mapping and fixed
// strings on, as the program's queries have them.
std::vector<std::unique_ptr<TOCIVariable>> defines(TOCIStatement &st, Data &d)
{
    st.Describe(d.svc.get());
    std::vector<std::unique_ptr<TOCIVariable>> vars;
    TOCIMappingSwitches sw;
    sw.EnableInteger = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    const int n = int(st.ParamCount());
    for (int c = 0; c < n; ++c) {
        TOCISelectItem item(&st, c + 1);
        item.Switches = sw;
        item.Describe();
        auto v = std::make_unique<TOCIVariable>(&st);
        v->SetVarType(odDefine);
        v->SetDataType(item.GetDataType());
        v->SetDataSize(item.GetDataSize());
        v->Position = c + 1;
        vars.push_back(std::move(v));
    }
    return vars;
}

long fetchStatement(const Shape &s, Data &d, Sink &sink)
{
    TOCIStatement st(d.env.get());
    st.Prepare(QString::fromLatin1(s.select));
    auto vars = defines(st, d);
    for (auto &v : vars) {
        v->SetArrayLen(kBlock);
        v->Bind();
    }
    long rows = 0;
    st.Execute(d.svc.get(), kBlock, 0, false);
    for (;;) {
        for (int i = 0; i < st.RowsProcessed; ++i)
            for (auto &v : vars) {
                const void *p = nullptr;
                int length = 0;
                if (v->GetDataAddress(i, p, length))
                    sink.take(p, length);
            }
        rows += st.RowsProcessed;
        if (st.EndOfData)
            break;
        st.Fetch(kBlock);
    }
    return rows;
}

// Fetches every row into a store and reads every value through it; returns
// the bytes of the store's blocks.
long fetchStore(const Shape &s, Data &d, Sink &sink, std::size_t &bytes)
{
    TOCIStatement st(d.env.get());
    st.Prepare(QString::fromLatin1(s.select));
    auto vars = defines(st, d);
    long rows = 0;
    {
        TOCIDeadCursor cur;
        for (auto &v : vars)
            cur.AddVariable(v.get());
        cur.Open(&st, d.svc.get(), kBlock, 0, false);
        cur.First(false);
        while (!cur.Eof) {
            for (int c = 1; c <= int(vars.size()); ++c) {
                const void *p = nullptr;
                int length = 0;
                if (cur.GetDataAddress(nullptr, c, length, p))
                    sink.take(p, length);
            }
            ++rows;
            cur.Move(1);
        }
        bytes = cur.MemoryUsed();
        cur.Close();
    }
    return rows;
}

template <class F> double timeMs(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RowStoreAgainstStatement(benchmark::State &state)
{
    const Shape &s = kShapes[state.range(0)];
    Data &d = data();
    double bestStatement = 0, bestStore = 0;
    std::size_t bytes = 0;
    qint64 rawBytes = 0;
    for (auto _ : state) {
        Sink a, b;
        long ra = 0, rb = 0;
        const double ts = timeMs([&] { ra = fetchStatement(s, d, a); });
        const double tr = timeMs([&] { rb = fetchStore(s, d, b, bytes); });
        if (ra != kRows || rb != kRows)
            state.SkipWithError("wrong row count");
        if (a.sum != b.sum)
            state.SkipWithError("the store read other values than the statement");
        rawBytes = b.rawBytes;
        bestStatement = bestStatement == 0 ? ts : std::min(bestStatement, ts);
        bestStore = bestStore == 0 ? tr : std::min(bestStore, tr);
        state.SetIterationTime((ts + tr) / 1000.0);
    }
    const double perRow = double(bytes) / kRows;
    const double rawPerRow = double(rawBytes) / kRows;
    state.counters["store_bytes_per_row"] = perRow;
    state.counters["raw_bytes_per_row"] = rawPerRow;
    state.counters["memory_ratio"] = perRow / rawPerRow;
    state.counters["time_ratio"] = bestStore / bestStatement;
    std::printf("%s rows (%d rows, %d per block): store %.1f bytes per row, raw values %.1f "
                "bytes per row, ratio %.2f (target <= 1.5)\n",
                s.name, kRows, kBlock, perRow, rawPerRow, perRow / rawPerRow);
    std::printf("%s rows: statement fetch %.0f ms, row store fetch %.0f ms, ratio %.2f "
                "(fastest run of each)\n",
                s.name, bestStatement, bestStore, bestStore / bestStatement);
}

} // namespace

BENCHMARK(BM_RowStoreAgainstStatement)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
