// One refresh of the performance monitor's system page (statement, rows
// with their class words and explanation marks, the history columns looked
// for) against the same statement fetched with a bare TvnOraQuery that
// reads every value as text, alternately in one run; checks both read the
// same statistics and prints minimum, median and their ratio.
#include "benchwindow.h"

#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "tuning/fperform.h"

#include <QElapsedTimer>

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

void BM_SystemPageRefresh(benchmark::State &state)
{
    benchsim::App("bench_perform");
    benchsim::UsePrivateProfile();
    const ControlFn fn = benchsim::LoadSimulator();
    Control(fn, "instance.create alias=PERFB profile=10.2.0.4 file=:memory:");
    Control(fn, "exec alias=PERFB user=SYS sql=\"CREATE USER systemx IDENTIFIED BY manager\"");
    Control(fn, "exec alias=PERFB user=SYS sql=\"GRANT CONNECT, DBA TO systemx\"");
    RegisterPerformanceMonitor();
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    TfrmMain main(TvnCommandLine{}, o);
    TfrmObject *w = TfrmObject::Create(&main, 0, u"manager"_qs, u"systemx"_qs, u"PERFB"_qs);
    auto *monitor = qobject_cast<TfrmPerform *>(main.OpenWindow(u"TfrmPerform"_qs, w));
    const QString sql = u"SELECT STATISTIC#, CLASS, NAME, VALUE FROM V$SYSSTAT"_qs;

    access::TvnOraQuery bare;
    bare.SetDatabaseName(w->dbsMain()->DatabaseName());
    std::vector<double> page, query;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        monitor->Reload(nullptr);
        const double a = t.nsecsElapsed() / 1e9;
        QStringList listed;
        for (int i = 0; i < monitor->lstSysStat->topLevelItemCount(); ++i)
            listed << monitor->lstSysStat->topLevelItem(i)->text(2);
        t.restart();
        bare.Close();
        bare.SetSQL(QStringList{sql});
        bare.Open();
        QStringList read;
        const int fields = bare.Fields().Count();
        for (; !bare.Eof(); bare.Next()) {
            QStringList values;
            for (int i = 0; i < fields; ++i)
                values << bare.Fields()[i]->AsString();
            read << values.value(2);
        }
        bare.Close();
        const double b = t.nsecsElapsed() / 1e9;
        if (listed != read) {
            state.SkipWithError("the page and the bare query read different statistics");
            return;
        }
        page.push_back(a);
        query.push_back(b);
        state.SetIterationTime(a);
    }
    const double mp = benchsim::Median(page), mq = benchsim::Median(query);
    const double minp = *std::min_element(page.begin(), page.end()),
                 minq = *std::min_element(query.begin(), query.end());
    state.counters["page_ms"] = mp * 1000;
    state.counters["query_ms"] = mq * 1000;
    state.counters["ratio"] = mq > 0 ? mp / mq : 0;
    std::printf("system page refresh: min %.2f ms, median %.2f ms; bare query: min %.2f ms, median %.2f ms; "
                "ratio of medians %.2f, of minimums %.2f\n",
                minp * 1000, mp * 1000, minq * 1000, mq * 1000, mq > 0 ? mp / mq : 0.0,
                minq > 0 ? minp / minq : 0.0);
    delete monitor->parentWidget();
    delete w->parentWidget();
}

} // namespace

BENCHMARK(BM_SystemPageRefresh)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
