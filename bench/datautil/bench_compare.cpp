// The object comparison of two schemas of tables with a primary key each
// (every 50th table differs by a column) against the plainest form of its
// dictionary work: the same object-list and dictionary queries, prepared
// once and every row fetched,
// with nothing written or compared. Sides in turns, at 200 and at 2,000
// tables a schema; the comparison must find the tables it should equal and
// different, and the queries alone must have read every table's columns.
// Targets: the comparison at most 3 times the queries alone, and its time
// growing from 200 to 2,000 tables as the tables do (ten times, linear).
// Prints the minimum and the median of each side and the growth.
#include "benchapp.h"
#include "benchmain.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraParams.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "datautil/fcomp.h"
#include "datautil/vncompare.h"
#include "datautil/vncomptable.h"
#include "editors/objects/fseq.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <map>
#include <memory>

using namespace vn;
using namespace vn::access;
using namespace Qt::Literals::StringLiterals;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_compare
{

constexpr int kEvery = 50;
constexpr int kColumns = 4;

QString table(int i)
{
    return u"T%1"_s.arg(i, 4, 10, QLatin1Char('0'));
}

struct Counts {
    int equal = 0, different = 0, other = 0;
    bool operator==(const Counts &) const = default;
};

// The folders, the main window and the editors, once for every size.
struct Program {
    QTemporaryDir folders;
    std::unique_ptr<TfrmMain> main;

    Program()
    {
        benchsim::BenchApp();
        const QByteArray p = folders.path().toLocal8Bit();
        qputenv("HOME", p + "/home");
        qputenv("XDG_DATA_HOME", p + "/data");
        qputenv("XDG_CONFIG_HOME", p + "/config");
        SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
        Settings().Option.TempDir = folders.path() + u"/temp/"_s;
        benchsim::LoadSimulator();
        main = benchsim::OpenMainWindow();
        Settings().ScriptOption = TScriptOption{};
        RegisterObjectEditors();
    }
};

Program &program()
{
    static auto *p = new Program;
    return *p;
}

// Two schemas of `tables` tables on an instance of their own.
struct Schemas {
    int tables;
    std::string alias;
    TfrmObject *connection = nullptr;
    TfrmComp *form = nullptr;

    explicit Schemas(int n) : tables(n), alias("VNBENCHCOMP" + std::to_string(n))
    {
        Program &p = program();
        benchsim::ControlFn control = benchsim::StartInstance(alias.c_str());
        const std::string exec = "exec alias=" + alias + " user=";
        // The comparison lists other schemas' objects: a DBA does.
        benchsim::Control(control, exec + "SYS sql=\"GRANT DBA TO BENCH\"");
        for (const char *user : {"CMPA", "CMPB"}) {
            benchsim::Control(control, exec + "SYS sql=\"CREATE USER " + user + " IDENTIFIED BY pw\"");
            benchsim::Control(control, exec + "SYS sql=\"GRANT CONNECT, RESOURCE TO " + user + "\"");
            for (int i = 0; i < tables; ++i) {
                const bool differs = user[3] == 'B' && i % kEvery == 0;
                benchsim::Control(control, exec + user + " sql=\"CREATE TABLE " + table(i).toStdString() +
                                               " (ID NUMBER(9) CONSTRAINT " + table(i).toStdString() +
                                               "_PK PRIMARY KEY, NAME VARCHAR2(" +
                                               (differs ? "40" : "30") +
                                               "), PRICE NUMBER(9,2) DEFAULT 0, MADE DATE)\"");
            }
        }
        connection =
            TfrmObject::Create(p.main.get(), 0, u"bench1"_s, u"BENCH"_s, QString::fromStdString(alias));
        form = new TfrmComp(connection);
        form->cmbSchema1->setEditText(u"CMPA"_s);
        form->cmbSchema2->setEditText(u"CMPB"_s);
        for (QToolButton *b : form->KindButtons)
            b->setChecked(b->objectName() == u"btnTable"_s);
    }

    Counts expected() const
    {
        const int different = (tables + kEvery - 1) / kEvery;
        return {tables - different, different, 0};
    }

    Counts compare()
    {
        ScopedMessageBoxAnswers quiet([](const MessageBoxRequest &) { return MessageBoxAnswer{IDOK, {}}; });
        form->Compare();
        Counts n;
        for (int i = 0; i < form->lstComp->topLevelItemCount(); ++i) {
            const QString result = form->lstComp->topLevelItem(i)->text(3);
            if (result == u"内容一致"_s)
                ++n.equal;
            else if (result == u"内容不一致"_s)
                ++n.different;
            else
                ++n.other;
        }
        return n;
    }

    // The comparison's own dictionary queries for both schemas, prepared
    // once, every row fetched: the object lists, and the tables' rows read
    // over each owner. Answers the column rows read.
    long queriesAlone()
    {
        QList<QPair<QString, QStringList>> queries;
        for (const QString &owner : {u"CMPA"_s, u"CMPB"_s}) {
            queries << qMakePair(CompareObjectQuery({45}, owner, connection->IsDBA), QStringList());
            queries << TCompareTableScripts(connection, owner).Queries();
        }
        long columns = 0;
        for (const auto &[sql, binds] : queries) {
            std::unique_ptr<TvnOraQuery> &q = prepared[sql];
            if (!q) {
                q = std::make_unique<TvnOraQuery>();
                q->SetDatabaseName(connection->dbsMain()->DatabaseName());
                q->ParamCheck = true;
                q->SetSQLText(sql);
            }
            q->Close();
            for (int i = 0; i < q->Params().Count() && i < binds.size(); ++i)
                q->Params().Items(i)->SetAsString(binds[i]);
            q->Open();
            const bool columnRows = sql.contains(u"ALL_COL_COMMENTS"_s);
            for (; !q->Eof(); q->Next()) {
                for (int i = 0; i < q->Fields().Count(); ++i)
                    sink += q->Fields()[i]->AsString().size();
                columns += columnRows;
            }
            q->Close();
        }
        return columns;
    }

    std::map<QString, std::unique_ptr<TvnOraQuery>> prepared;
    qint64 sink = 0;
};

Schemas &schemas(int tables)
{
    static std::map<int, std::unique_ptr<Schemas>> all;
    std::unique_ptr<Schemas> &s = all[tables];
    if (!s)
        s = std::make_unique<Schemas>(tables);
    return *s;
}

// The comparison's fastest run of each size, for the growth.
std::map<int, benchsim::TurnTimes> &results()
{
    static std::map<int, benchsim::TurnTimes> r;
    return r;
}

void BM_CompareAgainstQueriesAlone(benchmark::State &state)
{
    const int tables = int(state.range(0));
    Schemas &s = schemas(tables);
    Counts compared;
    long columns = 0;
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { columns = s.queriesAlone(); }, [&] { compared = s.compare(); },
        [&] {
            if (!(compared == s.expected()) || columns != 2L * tables * kColumns) {
                std::printf("equal %d, different %d, other %d, column rows %ld\n", compared.equal,
                            compared.different, compared.other, columns);
                state.SkipWithError("the comparison or the queries alone read other than expected");
            }
        });
    results()[tables] = t;
    std::printf("two schemas of %d tables: queries alone %.0f / %.0f ms, comparison %.0f / %.0f ms "
                "(min / median), ratio %.2f / %.2f (target <= 3)\n",
                tables, t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
    const auto small = results().find(200), large = results().find(2000);
    if (small != results().end() && large != results().end() && small->second.minB > 0 &&
        small->second.minA > 0) {
        const double growth = large->second.minB / small->second.minB;
        const double queries = large->second.minA / small->second.minA;
        std::printf("growth from 200 to 2000 tables: comparison x%.1f (min), x%.1f (median), queries alone "
                    "x%.1f (linear: x10)\n",
                    growth, large->second.medianB / small->second.medianB, queries);
        state.counters["growth"] = growth;
    }
    std::fflush(stdout);
}


// VN_BENCH_TURNS sets the number of turns (4).
BENCHMARK(BM_CompareAgainstQueriesAlone)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 4);

} // namespace bench_compare
