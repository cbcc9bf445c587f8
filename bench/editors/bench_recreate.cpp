// Re-creating a table of 1,000,000 rows as the table editor does (the new
// table made beside the old one, the rows copied into it once under a lock
// and counted, the journal written, the old table dropped and the new one
// renamed) against the plainest way to get a table of that shape with those
// rows: one CREATE TABLE ... AS SELECT. The sides go in pairs, the one that
// goes first changing each pair; both must leave the same rows. Aim: at most 1.5 for each pair's
// ratio at the median, wall and processor time (reported as met or not).
#include "benchapp.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "editors/tables/vntableddl.h"
#include "editors/tables/vntablerecreate.h"
#include "main/fddlexec.h"

#include <QDateTime>

#include <cstdio>

using namespace vn;
using namespace vn::access;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_recreate
{

const char *const kAlias = "VNBENCHRECREATE";

// The re-creation's server: the benchmark's session.
class DatabaseServer : public TRecreateServer
{
public:
    explicit DatabaseServer(TvnOraDatabase &db) : m_db(db) {}
    void Exec(const QString &sql) override { m_db.ExecSQL(sql); }
    QList<QStringList> Rows(const QString &sql, const QStringList &binds) override
    {
        TvnOraQuery q;
        q.SetDatabaseName(m_db.DatabaseName());
        q.SetSQLText(sql);
        for (int i = 0; i < binds.size() && i < q.Params().Count(); ++i)
            q.Params().Items(i)->SetAsString(binds[i]);
        q.Open();
        QList<QStringList> out;
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.Fields().Count(); ++i)
                row << q.Fields()[i]->AsString();
            out << row;
        }
        return out;
    }

private:
    TvnOraDatabase &m_db;
};

struct Data {
    std::unique_ptr<TvnOraDatabase> db;
    // The table's columns as loaded, in their order.
    QList<TTableColumn> columns;
    // The time of each turn's row copy, the re-creation's largest part.
    std::vector<double> copyTimes;

    Data()
    {
        benchsim::BenchApp();
        db = benchsim::OpenMillionRows(kAlias, QStringLiteral("BENCHRECREATE"));
        db->ExecSQL(QStringLiteral("DELETE FROM BG WHERE ID >= %1").arg(benchsim::kMillionRows));
        db->ExecSQL(QStringLiteral("COMMIT"));
        TvnOraQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE FROM "
                                    "USER_TAB_COLUMNS WHERE TABLE_NAME = 'BG' ORDER BY COLUMN_ID"));
        q.Open();
        for (int pos = 1; !q.Eof(); q.Next(), ++pos) {
            TTableColumn c;
            c.Name = q.Fields()[0]->AsString();
            c.Type = q.Fields()[1]->AsString();
            const QString precision = q.Fields()[3]->AsString(), scale = q.Fields()[4]->AsString();
            c.Size = c.Type == u"NUMBER"_qs ? (scale.isEmpty() || scale == u"0"_qs ? precision
                                                                                  : precision + u',' + scale)
                                            : q.Fields()[2]->AsString();
            c.LoadPos = pos;
            columns << c;
        }
    }

    qint64 count(const QString &table)
    {
        TvnOraQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SetSQLText(u"SELECT COUNT(*) FROM "_qs + table);
        q.Open();
        return q.Fields()[0]->AsString().toLongLong();
    }
    QString digest(const QString &table)
    {
        TvnOraQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SetSQLText(u"SELECT COUNT(*), SUM(ID), SUM(AMOUNT), MAX(NOTE), MIN(NAME) FROM "_qs + table);
        q.Open();
        QStringList f;
        for (int i = 0; i < q.Fields().Count(); ++i)
            f << q.Fields()[i]->AsString();
        return f.join(u'|');
    }
    void run(const QStringList &lines)
    {
        QStringList rest = lines;
        while (!rest.isEmpty()) {
            const QStringList s = TfrmDDLExec::TakeStatement(rest);
            if (!s.isEmpty())
                db->ExecSQL(s.join(u'\n'));
        }
    }

    // The grid with its first two columns swapped, as the editor moves them.
    QList<TTableColumn> swapped() const
    {
        QList<TTableColumn> c = columns;
        c.swapItemsAt(0, 1);
        return c;
    }

    // The editor's re-creation of BG in the new column order.
    void recreate()
    {
        DatabaseServer server(*db);
        TTableDefinition t;
        t.Owner = u"BENCH"_qs;
        t.Name = u"BG"_qs;
        t.OwnerPrefix = u"BENCH."_qs;
        t.ServerVersion = 100200;
        t.Columns = swapped();
        TRecreateJob job;
        job.Server = u"VNBENCHRECREATE"_qs;
        job.Owner = t.Owner;
        job.Name = t.Name;
        job.NewName = RecreateNewTableName(t.Name, QDateTime::currentDateTime(), [&](const QString &n) {
            return !RecreateTableId(server, t.Owner, n).isEmpty();
        });
        job.CopyRows = true;
        job.Purge = true;
        job.ServerVersion = 100200;
        TRecreateBuildInput in;
        in.Table = t;
        in.NewName = job.NewName;
        int temp = 0;
        in.NextTemp = [&temp] { return RecreateTempName(QDateTime::currentDateTime(), ++temp); };
        const TRecreateBuild build = TableRecreateBuild(in);
        job.Renames = build.Renames;
        if (!WriteRecreateJournal(job))
            throw std::runtime_error("journal not written");
        run(build.Create);
        job.NewId = RecreateTableId(server, t.Owner, job.NewName);
        QList<QPair<QString, int>> dictionary;
        for (const TTableColumn &c : columns)
            dictionary << qMakePair(c.Name, c.LoadPos);
        const TColumnCopy copy = TableCopyColumns(dictionary, t.Columns);
        copyTimes.push_back(benchsim::TimeMs([&] {
            db->ExecSQL(u"LOCK TABLE BENCH.BG IN EXCLUSIVE MODE"_qs);
            db->ExecSQL(RecreateCopyStatement(t.Owner, t.Name, job.NewName, copy));
        }));
        job.Rows = count(u"BENCH.BG"_qs);
        if (count(u"BENCH."_qs + job.NewName) != job.Rows)
            throw std::runtime_error("copy count differs");
        db->ExecSQL(u"COMMIT"_qs);
        run(build.OwnKeys + build.Constraints);
        job.Ready = true;
        if (!WriteRecreateJournal(job))
            throw std::runtime_error("journal not written");
        if (FinishRecreate(server, job) != TRecreateOutcome::Done)
            throw std::runtime_error("swap not done");
        // The next turn starts from the new order.
        columns = swapped();
        for (int i = 0; i < columns.size(); ++i)
            columns[i].LoadPos = i + 1;
    }

    // The same rows in the given order by one statement.
    void copy(const QList<TTableColumn> &order)
    {
        QStringList names;
        for (const TTableColumn &c : order)
            names << c.Name;
        db->ExecSQL(u"CREATE TABLE BG_COPY AS SELECT "_qs + names.join(u", "_qs) + u" FROM BG"_qs);
    }
};

void BM_RecreateMillionRows(benchmark::State &state)
{
    static auto *d = new Data;
    const int turns = qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 4;
    for (auto _ : state) {
        // Both sides make the table of the same new column order; the side
        // that goes first changes each pair. Only the making is timed: the
        // digests and the copy's drop are not.
        benchsim::Pairs pairs;
        for (int i = 0; i < turns; ++i) {
            QString copied, recreated;
            benchsim::RunTime copyTime, recreateTime;
            const QList<TTableColumn> order = d->swapped();
            auto copyOnce = [&] {
                copyTime = benchsim::TimeRun([&] { d->copy(order); });
                copied = d->digest(u"BG_COPY"_qs);
                d->db->ExecSQL(QStringLiteral("DROP TABLE BG_COPY PURGE"));
            };
            auto recreateOnce = [&] {
                recreateTime = benchsim::TimeRun([&] { d->recreate(); });
                recreated = d->digest(u"BG"_qs);
            };
            benchsim::InTurnOrder(i, recreateOnce, copyOnce);
            if (copied != recreated || !recreated.startsWith(QString::number(benchsim::kMillionRows) + u'|')) {
                std::printf("copy %s, re-created %s\n", qPrintable(copied), qPrintable(recreated));
                state.SkipWithError("the re-created table and the copy hold different rows");
            }
            pairs.add(copyTime, recreateTime);
        }
        pairs.report(state,
                     "re-creating " + std::to_string(benchsim::kMillionRows) +
                         " rows as the editor does against one CREATE TABLE AS SELECT",
                     "CREATE TABLE AS SELECT", "re-creation", 1.5);
        std::printf("  of the re-creation, the one INSERT ... SELECT: %.0f ms (median)\n", benchsim::Median(d->copyTimes));
        state.SetIterationTime(1e-3);
    }
}

BENCHMARK(BM_RecreateMillionRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_recreate
