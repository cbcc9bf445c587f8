// The test-data generator against the plainest insert of the same rows: a
// million rows of ten columns drawn by the generator's rules and sent by its
// run, against the same values, drawn beforehand, sent by a bare array
// insert through the access layer in groups of the same size with COMMIT at
// the same rows. Sides in turns, each into its own table; both tables are
// checked to hold the same rows (target: the generator at most 1.5 times the
// bare insert).
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "datautil/vndatagen.h"

#include <cstdio>
#include <memory>
#include <optional>

using namespace vn;
using namespace vn::access;
using namespace Qt::Literals::StringLiterals;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_datagen
{

// VN_BENCH_ROWS makes a shorter run (a multiple of 10000) for a quick look.
const qint64 kRows = qEnvironmentVariableIsSet("VN_BENCH_ROWS")
                         ? qEnvironmentVariableIntValue("VN_BENCH_ROWS")
                         : 1000000;
constexpr int kBatch = 500;
constexpr int kInterval = 10000;
constexpr quint64 kSeed = 2026;
const char *const kAlias = "VNBENCHGEN";

const char *const kColumns =
    "(ID NUMBER(9) PRIMARY KEY, CODE VARCHAR2(10), NAME VARCHAR2(30), KANA NVARCHAR2(10), "
    "PRICE NUMBER(9,2), QTY NUMBER(5), MAIL VARCHAR2(40), TEL VARCHAR2(15), BORN DATE, "
    "NOTE VARCHAR2(20))";

TColRules rules()
{
    auto col = [](const char *name, const char *type, int length, int scale, quint8 setType) {
        TColParams c;
        c.Name = QString::fromLatin1(name);
        c.DataType = QString::fromLatin1(type);
        c.Length = length;
        c.Scale = scale;
        c.SetType = setType;
        return c;
    };
    TColRules r = {col("ID", "NUMBER", 9, 0, stSerial),
                   col("CODE", "VARCHAR2", 10, 0, stSerial),
                   col("NAME", "VARCHAR2", 30, 0, stRandomString),
                   col("KANA", "NVARCHAR2", 10, 0, stRandomString),
                   col("PRICE", "NUMBER", 9, 2, stRandomNumber),
                   col("QTY", "NUMBER", 5, 0, stRandomNumber),
                   col("MAIL", "VARCHAR2", 40, 0, stRandomString),
                   col("TEL", "VARCHAR2", 15, 0, stRandomString),
                   col("BORN", "DATE", 7, 0, stRandomDate),
                   col("NOTE", "VARCHAR2", 20, 0, stChoice)};
    r[0].NumFrom = r[0].Marume = 1;
    r[1].NumFrom = r[1].Marume = 1;
    r[1].Fill = r[1].PrefixOn = true;
    r[1].Prefix = u"C"_s;
    r[3].StrType = 3;
    r[4].NumTo = 100000;
    r[5].NumFrom = 1;
    r[5].NumTo = 500;
    r[5].NullRatio = 10;
    r[6].StrType = 5;
    r[7].StrType = 6;
    r[8].DateFrom = QDateTime(QDate(1950, 1, 1), QTime(0, 0));
    r[8].DateTo = QDateTime(QDate(2010, 1, 1), QTime(0, 0));
    r[9].Values = {u"新規"_s, u"継続"_s, QString(), u"解約"_s};
    return r;
}

// The drawn values of every row, column by column, kept compact: the texts
// of a column in one string with their ends, dates as milliseconds.
struct Drawn {
    struct Column {
        QString text;
        std::vector<qint32> ends; // -1: NULL
        std::vector<std::optional<qint64>> dates;
        bool isDate = false;
        int maxBytes = 2;
    };
    std::vector<Column> columns;
};

struct Data {
    std::unique_ptr<TvnOraDatabase> db;
    TColRules genRules = rules();
    Drawn drawn;

    Data()
    {
        benchsim::StartInstance(kAlias);
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(u"BENCHGEN"_s);
        db->SetServerName(QString::fromLatin1(kAlias));
        db->SetUserName(u"BENCH"_s);
        db->SetPassword(u"bench1"_s);
        db->SilentMode = true;
        db->Open();
        for (const char *t : {"GEN_A", "GEN_B"})
            db->ExecSQL(u"CREATE TABLE "_s + QLatin1String(t) + QLatin1String(kColumns));
        // The rows the run will draw, drawn once by the same rules and seed.
        TColRules r = rules();
        TDataGenRunner runner(*db, 100204, r, {}, kSeed);
        drawn.columns.resize(r.size());
        for (qint64 row = 0; row < kRows; ++row) {
            std::vector<TGenValue> values = runner.GenerateRow(row);
            for (std::size_t c = 0; c < values.size(); ++c) {
                Drawn::Column &col = drawn.columns[c];
                const TGenValue &v = values[c];
                col.isDate = col.isDate || v.IsDate;
                if (v.IsDate) {
                    col.dates.push_back(v.Null ? std::nullopt
                                               : std::optional(v.Date.toMSecsSinceEpoch()));
                    continue;
                }
                col.text += v.Text;
                col.ends.push_back(v.Null ? -1 : qint32(col.text.size()));
                col.maxBytes = std::max(col.maxBytes, int(v.Text.toUtf8().size()) + 1);
            }
        }
    }
};

Data &data()
{
    static Data d;
    return d;
}

qint64 runGenerator(Data &d)
{
    TColRules r = d.genRules;
    TDataGenRunner runner(*d.db, 100204, r, {}, kSeed);
    runner.Schema = u"BENCH"_s;
    runner.Table = u"GEN_A"_s;
    runner.CommitInterval = kInterval;
    runner.BatchRows = kBatch;
    return runner.RunNormal(kRows).Inserted;
}

// The plainest form: one prepared INSERT, the drawn values put into its
// array parameters a group at a time, COMMIT every kInterval rows.
qint64 runBare(Data &d)
{
    TvnOraQuery q;
    q.SetDatabaseName(u"BENCHGEN"_s);
    q.SetSQLText(BuildInsertSQL(d.genRules, {}, u"BENCH"_s, u"GEN_B"_s));
    std::vector<TOciParam *> params;
    for (std::size_t c = 0; c < d.drawn.columns.size(); ++c) {
        TOciParam *p = q.ParamByName(u"COL"_s + QString::number(c));
        const Drawn::Column &col = d.drawn.columns[c];
        p->SetODataType(col.isDate ? otDateTime : otString);
        if (!col.isDate)
            p->SetODataSize(col.maxBytes);
        params.push_back(p);
    }
    std::vector<qint32> starts(params.size(), 0);
    qint64 inserted = 0;
    for (qint64 row = 0; row < kRows; row += kBatch) {
        const int n = int(std::min<qint64>(kBatch, kRows - row));
        for (std::size_t c = 0; c < params.size(); ++c) {
            TOciParam *p = params[c];
            const Drawn::Column &col = d.drawn.columns[c];
            p->SetArrayLen(n);
            for (int i = 0; i < n; ++i) {
                const std::size_t at = std::size_t(row + i);
                if (col.isDate) {
                    if (!col.dates[at])
                        p->SetIsNulls(i, true);
                    else
                        p->SetValueAt(i, QDateTime::fromMSecsSinceEpoch(*col.dates[at], Qt::UTC));
                    continue;
                }
                const qint32 end = col.ends[at];
                if (end < 0) {
                    p->SetIsNulls(i, true);
                    continue;
                }
                p->SetValueAt(i, col.text.mid(starts[c], end - starts[c]));
                starts[c] = end;
            }
        }
        q.ExecSQL(n, 0);
        inserted += q.RowsProcessed;
        if (inserted % kInterval == 0)
            d.db->ExecSQL(u"COMMIT"_s);
    }
    d.db->ExecSQL(u"COMMIT"_s);
    return inserted;
}

QString checksum(Data &d, const char *table)
{
    TvnOraQuery q;
    q.SetDatabaseName(u"BENCHGEN"_s);
    q.SetSQLText(u"SELECT COUNT(*), SUM(ID), COUNT(DISTINCT CODE), SUM(LENGTH(NAME)), "
                 u"SUM(LENGTH(KANA)), SUM(PRICE), SUM(QTY), COUNT(QTY), SUM(LENGTH(MAIL)), "
                 u"COUNT(DISTINCT TEL), MIN(BORN), MAX(BORN), COUNT(NOTE) FROM "_s +
                 QLatin1String(table));
    q.Open();
    QStringList out;
    for (int i = 0; i < q.Fields().Count(); ++i)
        out << q.Fields()[i]->AsString();
    return out.join(u'|');
}

void BM_GeneratorAgainstBareInsert(benchmark::State &state)
{
    Data &d = data();
    qint64 ra = 0, rb = 0;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { rb = runBare(d); }, [&] { ra = runGenerator(d); },
        [&] {
            if (ra != kRows || rb != kRows)
                state.SkipWithError("wrong row count");
            const QString a = checksum(d, "GEN_A"), b = checksum(d, "GEN_B");
            if (a != b) {
                std::fprintf(stderr, "generator %s\nbare      %s\n", qPrintable(a), qPrintable(b));
                state.SkipWithError("the generator inserted other rows than the bare insert");
            }
            d.db->ExecSQL(u"TRUNCATE TABLE GEN_A"_s);
            d.db->ExecSQL(u"TRUNCATE TABLE GEN_B"_s);
        });
    std::printf("%lld rows of 10 columns, %d per round trip, COMMIT every %d: bare array insert "
                "min %.0f / median %.0f ms, generator min %.0f / median %.0f ms, ratio min %.2f "
                "/ median %.2f (target <= 1.5)\n",
                static_cast<long long>(kRows), kBatch, kInterval, t.minA, t.medianA, t.minB,
                t.medianB, t.minRatio(), t.medianRatio());
    // Logged off here, not among the exit handlers, which run after the
    // client library's per-thread state is gone.
    d.db.reset();
}

BENCHMARK(BM_GeneratorAgainstBareInsert)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

} // namespace bench_datagen
