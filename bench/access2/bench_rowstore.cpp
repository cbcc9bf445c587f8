// The row store against the statement-level fetch it is built on: memory per
// fetched row against the raw size of the row's values (target: at most
// 2), and the time to fetch and read every value (statement variables
// alone, then the row store keeping every row). Two table shapes: narrow
// rows of short values and wide rows of long text.
//
// Then cached updates with the connection's journal: every tenth row of
// 131,072 and of 1,048,576 rows edited, the edits applied and committed,
// then edited again and cancelled; the time of the commit and of the cancel
// should grow with the rows (target: at most 10 for 8 times the rows).
#include "benchsim.h"

#include "access/odoraBuff.h"
#include "access/odoraRowStore.h"

#include <cstdio>
#include <map>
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

// The table of the journal runs: ID and QTY, 1,048,576 rows.
constexpr int kJournalDoublings = 16;
const char *const kJournalTable = "CREATE TABLE BR_J (ID NUMBER(9), QTY NUMBER(9))";

struct Data : benchsim::Session {
    Data() : Session(kAlias)
    {
        run(kJournalTable);
        for (int row = 0; row < kSeed; ++row)
            run("INSERT INTO BR_J VALUES (" + std::to_string(row) + ", " + std::to_string(row) +
                ")");
        for (int k = 0; k < kJournalDoublings; ++k)
            run("INSERT INTO BR_J SELECT ID + " + std::to_string(kSeed << k) + ", QTY FROM BR_J");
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
                "bytes per row, ratio %.2f (target <= 2)\n",
                s.name, kRows, kBlock, perRow, rawPerRow, perRow / rawPerRow);
    std::printf("%s rows: statement fetch %.0f ms, row store fetch %.0f ms, ratio %.2f "
                "(fastest run of each)\n",
                s.name, bestStatement, bestStore, bestStore / bestStatement);
}

// Edits every tenth row of the store through a work row.
void editEveryTenth(TOCIDeadCursor &cur, const TOCIBookmark &work, int value)
{
    cur.First(false);
    for (int i = 0; !cur.Eof; ++i, cur.Move(1)) {
        if (i % 10)
            continue;
        const TOCIBookmark row = cur.Position();
        cur.CopyRow(&row, &work);
        cur.SetValue(&work, 2, value + i);
        cur.EditRow(&row, &work);
    }
}

struct JournalTimes {
    double commit = 0, cancel = 0;
    int entries = 0;
};

JournalTimes commitAndCancel(Data &d, int rows)
{
    TOCIStatement st(d.env.get());
    st.Prepare(QStringLiteral("SELECT ID, QTY FROM BR_J WHERE ID < %1").arg(rows));
    auto vars = defines(st, d, 0);
    TOCIDeadCursor cur;
    for (auto &v : vars)
        cur.AddVariable(v.get());
    cur.Open(&st, d.svc.get(), kBlock, 0, false);
    cur.FetchAll();
    TOCIUpdatesJournal journal;
    cur.OnUpdateRow = [](TOCICursor *, TOCIUpdateAction &a) { a = uaApplied; };
    cur.SetCachedUpdates(true);
    cur.SetJournal(&journal);
    const TOCIBookmark work = cur.AllocWorkRow();
    JournalTimes t;
    editEveryTenth(cur, work, 1);
    t.entries = journal.Count();
    cur.ApplyUpdates(nullptr);
    t.commit = benchsim::TimeMs([&] { cur.CommitUpdates(nullptr); });
    editEveryTenth(cur, work, 2);
    t.cancel = benchsim::TimeMs([&] { cur.CancelUpdates(nullptr); });
    if (journal.Count() != 0)
        throw std::runtime_error("journal entries left");
    cur.Close();
    return t;
}

void BM_JournalCommitAndCancel(benchmark::State &state)
{
    static std::map<int, JournalTimes> best;
    const int rows = int(state.range(0));
    Data &d = data();
    JournalTimes fastest{1e300, 1e300, 0};
    for (auto _ : state) {
        const JournalTimes t = commitAndCancel(d, rows);
        fastest.commit = std::min(fastest.commit, t.commit);
        fastest.cancel = std::min(fastest.cancel, t.cancel);
        fastest.entries = t.entries;
        state.SetIterationTime((t.commit + t.cancel) / 1000.0);
    }
    best[rows] = fastest;
    state.counters["commit_ms"] = fastest.commit;
    state.counters["cancel_ms"] = fastest.cancel;
    std::printf("%d rows, %d journal entries: commit %.1f ms, cancel %.1f ms (fastest run)\n", rows,
                fastest.entries, fastest.commit, fastest.cancel);
    if (best.size() == 2) {
        const JournalTimes &small = best.begin()->second;
        const JournalTimes &large = best.rbegin()->second;
        std::printf("growth for %dx the rows: commit %.2f, cancel %.2f (target <= 10)\n",
                    best.rbegin()->first / best.begin()->first, large.commit / small.commit,
                    large.cancel / small.cancel);
    }
}

} // namespace

BENCHMARK(BM_JournalCommitAndCancel)
    ->Arg(131072)
    ->Arg(1048576)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

BENCHMARK(BM_RowStoreAgainstStatement)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
