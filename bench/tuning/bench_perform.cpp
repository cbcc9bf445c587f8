// One refresh of the performance monitor's system page (statement, rows
// with their class words and explanation marks, the history columns looked
// for) against the same statement fetched with a bare TvnOraQuery that
// reads every value as text, alternately in one run; checks both read the
// same statistics and prints minimum, median and their ratio.
#include "access/odoraQuery.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "tuning/fperform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vn;

namespace
{

using ControlFn = int (*)(const char *, char *, size_t);

void control(ControlFn fn, const std::string &cmd)
{
    char reply[4096] = {};
    if (fn(cmd.c_str(), reply, sizeof reply) != 0)
        throw std::runtime_error(cmd + ": " + reply);
}

ControlFn loadSimulator()
{
    access::SetOCIOracleHome(QString::fromUtf8(SIM_HOME_DIR));
    access::InitOCI();
    void *h = dlopen(QFile::encodeName(access::OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        throw std::runtime_error("simulator library not loaded");
    auto fn = reinterpret_cast<ControlFn>(dlsym(h, "vnsim_control"));
    dlclose(h);
    return fn;
}

// Created once and never destroyed: the benchmark library's own exit runs
// after static destructors would have torn the application down.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_perform";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *application = new QApplication(argc, argv);
    return *application;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_SystemPageRefresh(benchmark::State &state)
{
    app();
    static QTemporaryDir dir;
    const QByteArray p = dir.path().toLocal8Bit();
    qputenv("VARNOLT_REGISTRY_DIR", p + "/registry");
    qputenv("XDG_DATA_HOME", p + "/data");
    qputenv("XDG_CONFIG_HOME", p + "/config");
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    const ControlFn fn = loadSimulator();
    control(fn, "instance.create alias=PERFB profile=10.2.0.4 file=:memory:");
    control(fn, "exec alias=PERFB user=SYS sql=\"CREATE USER systemx IDENTIFIED BY manager\"");
    control(fn, "exec alias=PERFB user=SYS sql=\"GRANT CONNECT, DBA TO systemx\"");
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
    const double mp = median(page), mq = median(query);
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
