// The program's query against the statement-level fetch it is built on:
// the time to open and fetch 1,000,000 rows and read every value, through
// TvnOraQuery (fields over the row store) and through the raw statement's
// define variables (target: the query at most 1.3 times the statement).
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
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
constexpr int kDoublings = 16; // 1,048,576 rows in the table
constexpr int kRows = 1000000;
constexpr int kBlock = 100;
const char *const kAlias = "VNBENCHQRY";
const char *const kSelect = "SELECT ID, NAME, AMOUNT FROM BQ WHERE ID < 1000000";

using SimControlFn = int (*)(const char *, char *, size_t);

struct Data {
    std::unique_ptr<TvnOraDatabase> db;
    SimControlFn control = nullptr;

    void ctl(const std::string &cmd)
    {
        char reply[4096] = {};
        if (control(cmd.c_str(), reply, sizeof reply) != 0)
            throw std::runtime_error(cmd + ": " + reply);
    }

    Data()
    {
        SetOCIOracleHome(QStringLiteral(SIM_HOME_DIR));
        InitOCI();
        void *h = dlopen(QFile::encodeName(OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!h)
            throw std::runtime_error("simulator library not loaded");
        control = reinterpret_cast<SimControlFn>(dlsym(h, "vnsim_control"));
        dlclose(h);
        if (!control)
            throw std::runtime_error("no vnsim_control");
        ctl(std::string("instance.create alias=") + kAlias + " profile=10.2.0.4 file=:memory:");
        ctl(std::string("exec alias=") + kAlias +
            " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
        ctl(std::string("exec alias=") + kAlias +
            " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(QStringLiteral("BENCHQRY"));
        db->SetServerName(QString::fromLatin1(kAlias));
        db->SetUserName(QStringLiteral("BENCH"));
        db->SetPassword(QStringLiteral("bench1"));
        db->SilentMode = true;
        db->Open();
        db->ExecSQL("CREATE TABLE BQ (ID NUMBER(9), NAME VARCHAR2(20), AMOUNT NUMBER(12,2))");
        for (int row = 0; row < kSeed; ++row)
            db->ExecSQL(QStringLiteral("INSERT INTO BQ VALUES (%1, 'name %1', %2.25)")
                            .arg(row)
                            .arg(row / 4));
        for (int k = 0; k < kDoublings; ++k)
            db->ExecSQL(QStringLiteral("INSERT INTO BQ SELECT ID + %1, NAME, AMOUNT FROM BQ")
                            .arg(kSeed << k));
        db->ExecSQL("COMMIT");
    }
};

Data &data()
{
    static Data d;
    return d;
}

struct Sink {
    qint64 sum = 0;
    void take(const QVariant &v) { sum += v.toString().size() + (v.isNull() ? 0 : 1); }
};

long fetchStatement(Data &d, Sink &sink)
{
    TOCICustomDatabase &db = *d.db;
    TOCIStatement st(db.Environment());
    st.Prepare(QString::fromLatin1(kSelect));
    st.Describe(db.Service());
    TOCIMappingSwitches sw;
    sw.EnableNumber = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    std::vector<std::unique_ptr<TOCIVariable>> vars;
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
        v->SetArrayLen(kBlock);
        v->Bind();
        vars.push_back(std::move(v));
    }
    long rows = 0;
    st.Execute(db.Service(), kBlock, 0, false);
    for (;;) {
        for (int i = 0; i < st.RowsProcessed; ++i)
            for (auto &v : vars)
                sink.take(v->IsNullAt(i) ? QVariant() : v->GetValue(i, vfRecord));
        rows += st.RowsProcessed;
        if (st.EndOfData)
            break;
        st.Fetch(kBlock);
    }
    return rows;
}

long fetchQuery(Sink &sink)
{
    TvnOraQuery q;
    q.SetDatabaseName(QStringLiteral("BENCHQRY"));
    q.FetchParams().SetRowsetSize(kBlock);
    q.SetSQLText(QString::fromLatin1(kSelect));
    q.Open();
    long rows = 0;
    const int n = q.Fields().Count();
    for (; !q.Eof(); q.Next()) {
        for (int c = 0; c < n; ++c)
            sink.take(q.Fields()[c]->Value());
        ++rows;
    }
    q.Close();
    return rows;
}

template <class F> double timeMs(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_QueryAgainstStatement(benchmark::State &state)
{
    Data &d = data();
    double bestStatement = 0, bestQuery = 0;
    for (auto _ : state) {
        Sink a, b;
        long ra = 0, rb = 0;
        const double ts = timeMs([&] { ra = fetchStatement(d, a); });
        const double tq = timeMs([&] { rb = fetchQuery(b); });
        if (ra != kRows || rb != kRows)
            state.SkipWithError("wrong row count");
        if (a.sum != b.sum)
            state.SkipWithError("the query read other values than the statement");
        bestStatement = bestStatement == 0 ? ts : std::min(bestStatement, ts);
        bestQuery = bestQuery == 0 ? tq : std::min(bestQuery, tq);
        state.SetIterationTime((ts + tq) / 1000.0);
    }
    state.counters["time_ratio"] = bestQuery / bestStatement;
    std::printf("%d rows, %d per fetch: statement %.0f ms, TvnOraQuery %.0f ms, ratio %.2f "
                "(target <= 1.3; fastest run of each)\n",
                kRows, kBlock, bestStatement, bestQuery, bestQuery / bestStatement);
}

} // namespace

BENCHMARK(BM_QueryAgainstStatement)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
