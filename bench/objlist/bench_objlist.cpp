// The all-kinds object list of a schema of 20,000 objects: the connection
// window filling its list (statement, rows turned into items, duplicate
// links dropped, sorted) against the same statement fetched with a bare
// TvnOraQuery that reads every value as text, alternately in one run; prints
// the medians and their ratio.
#include "benchwindow.h"

#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace vn;

namespace
{

using benchsim::Control;
using benchsim::ControlFn;

constexpr int kObjects = 20000;

// SCOTT with 20,000 objects: tables, sequences and synonyms, kept in a file
// under the build folder so that later runs skip building it.
void prepareSchema(ControlFn fn)
{
    const std::string file = std::string(VN_BUILD_DIR) + "/bench_objlist_20k.db";
    const bool exists = QFile::exists(QString::fromStdString(file));
    Control(fn, "instance.create alias=OBJ20K profile=10.2.0.4 file=" + file);
    if (exists)
        return;
    auto exec = [&](const std::string &user, const std::string &sql) {
        Control(fn, "exec alias=OBJ20K user=" + user + " sql=\"" + sql + "\"");
    };
    exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
    exec("SYS", "GRANT CONNECT, RESOURCE, CREATE SYNONYM TO scott");
    std::fprintf(stderr, "building a schema of %d objects once...\n", kObjects);
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0: exec("SCOTT", "CREATE TABLE T" + n + " (A NUMBER)"); break;
        case 1:
        case 2: exec("SCOTT", "CREATE SEQUENCE Q" + n); break;
        default: exec("SCOTT", "CREATE SYNONYM S" + n + " FOR T" + std::to_string(i - 3)); break;
        }
    }
}

void BM_EveryKindList(benchmark::State &state)
{
    benchsim::App("bench_objlist");
    benchsim::UsePrivateProfile();
    const ControlFn fn = benchsim::LoadSimulator();
    prepareSchema(fn);
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    TfrmMain main(TvnCommandLine{}, o);
    TfrmObject *w = TfrmObject::Create(&main, 0, u"tiger"_qs, u"scott"_qs, u"OBJ20K"_qs);
    QTreeWidgetItem *scott = nullptr;
    for (int i = 0; i < w->lstTree->topLevelItem(0)->childCount(); ++i)
        if (w->lstTree->topLevelItem(0)->child(i)->text(0) == u"SCOTT"_qs)
            scott = w->lstTree->topLevelItem(0)->child(i);
    w->lstTree->setCurrentItem(scott);
    // One fill first: the statement the bare side runs is the list's own.
    w->RefreshList(false);
    const QStringList sql = w->qryObject()->SQL();
    const int rows = w->lstObject->topLevelItemCount();

    access::TvnOraQuery bare;
    bare.SetDatabaseName(w->dbsMain()->DatabaseName());
    std::vector<double> list, query;
    qint64 sink = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w->RefreshList(false);
        const double a = t.nsecsElapsed() / 1e9;
        if (w->lstObject->topLevelItemCount() != rows) {
            state.SkipWithError("the list changed between runs");
            return;
        }
        t.restart();
        bare.Close();
        bare.SetSQL(sql);
        bare.Open();
        const int fields = bare.Fields().Count();
        for (; !bare.Eof(); bare.Next())
            for (int i = 0; i < fields; ++i)
                sink += bare.Fields()[i]->AsString().size();
        bare.Close();
        const double b = t.nsecsElapsed() / 1e9;
        list.push_back(a);
        query.push_back(b);
        state.SetIterationTime(a);
    }
    benchmark::DoNotOptimize(sink);
    const double ml = benchsim::Median(list), mq = benchsim::Median(query);
    state.counters["rows"] = rows;
    state.counters["list_ms"] = ml * 1000;
    state.counters["query_ms"] = mq * 1000;
    state.counters["ratio"] = mq > 0 ? ml / mq : 0;
    std::printf("all-kinds list of %d rows: filled in %.1f ms, bare query %.1f ms, ratio %.2f\n",
                rows, ml * 1000, mq * 1000, mq > 0 ? ml / mq : 0.0);
    delete w->parentWidget();
}

} // namespace

BENCHMARK(BM_EveryKindList)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
