// The row store against the statement-level fetch it is built on: memory per
// fetched row against the raw size of the row's values (target: at most
// 1.5), and the time to fetch and read every value (statement variables
// alone, then the row store keeping every row). Two table shapes: narrow
// rows of short values and wide rows of long text.
#include "benchsim.h"

#include "access/odoraRowStore.h"

#include <cstdio>
#include <string>

using namespace vn::access;
using benchsim::Sink;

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

struct Data : benchsim::Session {
    Data() : Session(kAlias)
    {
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
};

Data &data()
{
    static Data d;
    return d;
}

// The described columns as define variables, integer mapping and fixed
// strings on, as the program's queries have them; `arrayLen` as for Defines.
benchsim::Variables defines(TOCIStatement &st, Data &d, int arrayLen)
{
    TOCIMappingSwitches sw;
    sw.EnableInteger = true;
    sw.EnableFixedString = true;
    sw.EnableLongString = true;
    return benchsim::Defines(st, d.svc.get(), sw, arrayLen);
}

long fetchStatement(const Shape &s, Data &d, Sink &sink)
{
    TOCIStatement st(d.env.get());
    st.Prepare(QString::fromLatin1(s.select));
    const auto vars = defines(st, d, kBlock);
    return benchsim::FetchAll(st, d.svc.get(), kBlock, [&](int i) { sink.takeRow(vars, i); });
}

// Fetches every row into a store and reads every value through it; returns
// the bytes of the store's blocks.
long fetchStore(const Shape &s, Data &d, Sink &sink, std::size_t &bytes)
{
    TOCIStatement st(d.env.get());
    st.Prepare(QString::fromLatin1(s.select));
    auto vars = defines(st, d, 0);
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

void BM_RowStoreAgainstStatement(benchmark::State &state)
{
    const Shape &s = kShapes[state.range(0)];
    Data &d = data();
    std::size_t bytes = 0;
    Sink a, b;
    long ra = 0, rb = 0;
    const auto [bestStatement, bestStore] = benchsim::FastestInTurns(
        state, [&] { ra = fetchStatement(s, d, a = {}); },
        [&] { rb = fetchStore(s, d, b = {}, bytes); },
        [&] {
            if (ra != kRows || rb != kRows)
                state.SkipWithError("wrong row count");
            if (a.sum != b.sum)
                state.SkipWithError("the store read other values than the statement");
        });
    const qint64 rawBytes = b.rawBytes;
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
