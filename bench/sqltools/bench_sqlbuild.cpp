// The SQL builder reading a chain join of 200 tables back into a design and
// writing it again, against the same work on a chain of 50 tables, the
// sides in turns: the time must grow with the number of tables, not with
// its square (target: at most 4.5 for four times the tables). Both designs
// are checked to hold every table and join, and to write the statement they
// were read from.
//
// Then the 200-table round trip against the plainest form of reading the
// same text: the clause splitter alone, checked to find the same tables.
#include "benchtime.h"

#include "sqltext/vnsqlparse.h"
#include "sqltools/vnsqlbldmodel.h"

#include <cstdio>

using namespace vn;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_sqlbuild
{

// Every table has the same three columns; no server is involved, so the
// builder's own work is what is timed.
class ChainDictionary : public TvnSQLBuildDictionary
{
public:
    QString UserName() const override { return QStringLiteral("SCOTT"); }
    QList<TvnSQLBuildColumn> TableColumns(const QString &, const QString &) override
    {
        return {{QStringLiteral("ID"), true},
                {QStringLiteral("NEXT_ID"), false},
                {QStringLiteral("NAME"), false}};
    }
    QStringList QueryColumns(const QString &) override { return {}; }
};

QString chainJoin(int tables)
{
    QStringList items, from, where;
    for (int i = 1; i <= tables; ++i) {
        const QString t = QStringLiteral("t%1").arg(i);
        items << t + QStringLiteral(".NAME N%1").arg(i);
        from << QStringLiteral("CHAIN_%1 %2").arg(i).arg(t);
        if (i > 1)
            where << QStringLiteral("t%1.NEXT_ID = %2.ID").arg(i - 1).arg(t);
    }
    where << QStringLiteral("t1.NAME LIKE 'A%'");
    return QStringLiteral("SELECT\n  ") + items.join(QStringLiteral(",\n  "))
        + QStringLiteral("\nFROM\n  ") + from.join(QStringLiteral(",\n  "))
        + QStringLiteral("\nWHERE\n  ") + where.join(QStringLiteral(" AND\n  "))
        + QStringLiteral("\nORDER BY N1");
}

struct RoundTrip
{
    QString text;
    int tables;
    ChainDictionary dictionary;
    QString written;
    int boxes = 0, joins = 0;

    RoundTrip(int n) : text(chainJoin(n)), tables(n) {}
    void operator()()
    {
        TvnSQLBuildModel model;
        model.SetDictionary(&dictionary);
        model.ParseSQL(text);
        written = model.GenerateSQL();
        boxes = int(model.Tables().size());
        joins = int(model.Connects().size());
    }
    bool ok() const
    {
        return boxes == tables && joins == tables - 1
            && SameStatement(text, written, dictionary.UserName());
    }
};

void report(const char *what, const benchsim::TurnTimes &t)
{
    std::printf("%s: A min %.2f ms median %.2f ms, B min %.2f ms median %.2f ms, "
                "ratio min %.2f median %.2f\n",
                what, t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
}

void BM_GrowthFrom50To200Tables(benchmark::State &state)
{
    RoundTrip small(50), large(200);
    const benchsim::TurnTimes t = benchsim::InTurns(state, small, large, [&] {
        if (!small.ok() || !large.ok())
            state.SkipWithError("a design lost a table or a join, or wrote another statement");
    });
    report("50 tables (A) against 200 tables (B)", t);
}

void BM_RoundTripAgainstTheSplitterAlone(benchmark::State &state)
{
    RoundTrip builder(200);
    int splitTables = 0;
    auto split = [&] {
        TvnParseList items, tables, orderBy;
        QStringList where, groupBy, having;
        QString view;
        ParseSQL(builder.text, items, tables, orderBy, where, groupBy, having,
                 QStringLiteral("x"), view);
        splitTables = tables.Count();
    };
    const benchsim::TurnTimes t = benchsim::InTurns(state, split, builder, [&] {
        if (!builder.ok() || splitTables != builder.boxes)
            state.SkipWithError("the two sides read different tables");
    });
    report("splitter alone (A) against builder round trip (B), 200 tables", t);
}

BENCHMARK(BM_GrowthFrom50To200Tables)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_RoundTripAgainstTheSplitterAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

} // namespace bench_sqlbuild
