// The program's query against the statement-level fetch it is built on:
// the time to open and fetch 1,000,000 rows and read every value, through
// TvnOraQuery (fields over the row store) and through the raw statement's
// define buffers, sides in turns, both checked to read the same values
// (target: the query at most 1.3 times the statement).
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"

#include <cstdio>
#include <memory>

using namespace vn::access;
using benchsim::Sink;

namespace
{

constexpr int kSeed = 16;
constexpr int kDoublings = 16; // 1,048,576 rows in the table
constexpr int kRows = 1000000;
constexpr int kBlock = 100;
const char *const kAlias = "VNBENCHQRY";
const char *const kSelect = "SELECT ID, NAME, AMOUNT FROM BQ WHERE ID < 1000000";

struct Data {
    std::unique_ptr<TvnOraDatabase> db;

    Data()
    {
        benchsim::StartInstance(kAlias);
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

// The plainest form of the work: the statement's defines fetched into their
// buffers, every value read from there.
long fetchStatement(Data &d, Sink &sink)
{
    TOCICustomDatabase &db = *d.db;
    TOCIStatement st(db.Environment());
    st.Prepare(QString::fromLatin1(kSelect));
    TOCIMappingSwitches sw;
    sw.EnableNumber = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    const auto vars = benchsim::Defines(st, db.Service(), sw, kBlock);
    return benchsim::FetchAll(st, db.Service(), kBlock, [&](int i) { sink.takeBuffers(vars, i); });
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
            sink.takeValue(q.Fields()[c]->Value());
        ++rows;
    }
    q.Close();
    return rows;
}

void BM_QueryAgainstStatement(benchmark::State &state)
{
    Data &d = data();
    Sink a, b;
    long ra = 0, rb = 0;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { ra = fetchStatement(d, a = {}); }, [&] { rb = fetchQuery(b = {}); },
        [&] {
            if (ra != kRows || rb != kRows)
                state.SkipWithError("wrong row count");
            if (a.sum != b.sum || a.values != b.values)
                state.SkipWithError("the query read other values than the statement");
        });
    std::printf("%d rows, %d per fetch, checksum %lld over %lld values: statement min %.0f / "
                "median %.0f ms, TvnOraQuery min %.0f / median %.0f ms, ratio min %.2f / median "
                "%.2f (target <= 1.3)\n",
                kRows, kBlock, static_cast<long long>(a.sum), static_cast<long long>(a.values),
                t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
}

} // namespace

BENCHMARK(BM_QueryAgainstStatement)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
