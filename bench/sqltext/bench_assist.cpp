// Code assistance on a schema of 20,000 tables of 20 columns in the
// simulator: the time from F6 to the filled popup, on the first request (the
// dictionary is asked) and on a second one (the cache answers), each against
// the bare dictionary query that request needs. Two words: a prefix that
// lists every table of the schema, and a table whose columns are listed.
// Prints the figures and the ratios (targets: first at most 1.3 times the
// query, cached under a tenth of it).
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "sqltext/vnassist.h"
#include "sqltext/vnassistform.h"
#include "sqltext/vncodeassist.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace vn;
using namespace vn::access;

namespace
{

constexpr int kColumns = 20;

// VN_ASSIST_TABLES makes a smaller or larger schema (creating 20,000 tables
// takes the simulator a few minutes).
int tableCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VN_ASSIST_TABLES", &ok);
    return ok && n > 0 ? n : 20000;
}
const char *const kAlias = "VNBENCHASSIST";
const int kVersion = 100204;

using SimControlFn = int (*)(const char *, char *, size_t);

struct Bench
{
    std::unique_ptr<QApplication> app;
    SimControlFn control = nullptr;
    std::unique_ptr<TvnOraDatabase> db;
    std::unique_ptr<TvnOraQuery> query;
    std::unique_ptr<QWidget> form;
    TvnMemo *memo = nullptr;

    void send(const std::string &command)
    {
        static char reply[65536];
        if (control(command.c_str(), reply, sizeof reply) != 0)
            throw std::runtime_error(command + ": " + reply);
    }
    void exec(const char *user, const std::string &sql)
    {
        send(std::string("exec alias=") + kAlias + " user=" + user + " sql=\"" + sql + "\"");
    }

    Bench()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "bench_assist";
        static char *argv[] = {arg0, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        SetOCIOracleHome(QString::fromUtf8(SIM_HOME_DIR));
        InitOCI();
        void *h = dlopen(QFile::encodeName(OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
        control = reinterpret_cast<SimControlFn>(dlsym(h, "vnsim_control"));
        dlclose(h);
        if (!control)
            throw std::runtime_error("no simulator");
        send(std::string("instance.create alias=") + kAlias + " profile=10.2.0.4 file=:memory:");
        exec("SYS", "CREATE USER BIG IDENTIFIED BY big");
        exec("SYS", "GRANT CONNECT, RESOURCE TO BIG");
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(QStringLiteral("BENCHASSIST"));
        db->SetServerName(QLatin1String(kAlias));
        db->SetUserName(QStringLiteral("BIG"));
        db->SetPassword(QStringLiteral("big"));
        db->SilentMode = true;
        db->Open();

        // The tables are made on BIG's own session: a control command per
        // table would log on afresh each time.
        QElapsedTimer timer;
        timer.start();
        QString columns;
        for (int c = 1; c <= kColumns; ++c)
            columns += QStringLiteral("%1C%2%3")
                           .arg(c > 1 ? QStringLiteral(", ") : QString())
                           .arg(c)
                           .arg(c == 1 ? QStringLiteral(" NUMBER(10) PRIMARY KEY")
                                       : QStringLiteral(" VARCHAR2(30)"));
        const int tables = tableCount();
        TvnOraQuery ddl;
        ddl.SetDatabaseName(QStringLiteral("BENCHASSIST"));
        for (int t = 0; t < tables; ++t) {
            ddl.SetSQLText(QStringLiteral("CREATE TABLE T%1 (%2)").arg(t, 5, 10, QChar(u'0')).arg(columns));
            ddl.ExecSQL();
        }
        std::fprintf(stderr, "schema of %d tables made in %.1f s\n", tables,
                     double(timer.elapsed()) / 1000);

        query = std::make_unique<TvnOraQuery>();
        query->Name = QStringLiteral("qryAssist");
        query->SetDatabaseName(QStringLiteral("BENCHASSIST"));

        form = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(form.get());
        memo = new TvnMemo;
        layout->addWidget(memo);
        form->resize(600, 400);
        form->show();
        InstallCodeAssist(form.get(), [this] {
            return TvnCodeAssistConnection{query.get(), QStringLiteral("BIG"), kVersion, false};
        });
    }

    // F6 after the text, until the popup stands filled; then it is closed.
    // Returns the milliseconds from F6 to the filled popup.
    double f6(const QString &text, int *names = nullptr)
    {
        memo->setText(text);
        memo->SetCaretPos(0, int(text.size()));
        memo->setFocus();
        QElapsedTimer timer;
        timer.start();
        memo->requestCodeAssist();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        auto *popup = qobject_cast<TvnCodeAssist *>(memo->codeAssist());
        if (!popup || popup->topLevelItemCount() == 0)
            throw std::runtime_error("no popup for " + text.toStdString());
        if (names)
            *names = popup->filteredCount();
        memo->CloseCodeAssist();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ms;
    }

    // The bare question: the statement, its values bound, every row read.
    double bareMs(const QString &sql, const QList<TvnAssistBind> &binds, int rounds)
    {
        const TvnAssistRunner run = AssistQueryRunner(*query);
        QElapsedTimer timer;
        timer.start();
        qsizetype rows = 0;
        for (int i = 0; i < rounds; ++i)
            rows += run(sql, binds).size();
        benchmark::DoNotOptimize(rows);
        return double(timer.nsecsElapsed()) / 1e6 / rounds;
    }
};

Bench &bench()
{
    static Bench b;
    return b;
}

struct Word
{
    QString text;
    QString sql;
    QList<TvnAssistBind> binds;
};

Word word(int which)
{
    if (which == 0)
        return {QStringLiteral("SELECT * FROM T"), AssistSQL::Objects(kVersion, false),
                {{QStringLiteral("OWNER"), QStringLiteral("BIG")}}};
    // A table in the middle of the schema.
    char name[16];
    std::snprintf(name, sizeof name, "T%05d", tableCount() / 2);
    const QString table = QString::fromLatin1(name);
    return {QStringLiteral("SELECT * FROM %1.").arg(table), AssistSQL::Columns(kVersion),
            {{QStringLiteral("OWNER"), QStringLiteral("BIG")},
             {QStringLiteral("TABLENAME"), table}}};
}

const char *label(int which)
{
    return which == 0 ? "every table" : "one table's columns";
}

// Times F6 after the word in every iteration, the cache emptied first or
// not, and reports it against the bare question.
void runAssist(benchmark::State &state, bool first)
{
    Bench &b = bench();
    const int which = int(state.range(0));
    const Word w = word(which);
    const double bare = b.bareMs(w.sql, w.binds, 5);
    ClearCodeAssistCache(b.db.get());
    if (!first)
        b.f6(w.text);
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        if (first)
            ClearCodeAssistCache(b.db.get());
        const double ms = b.f6(w.text, &n);
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    const double mean = total / double(state.iterations());
    state.counters["names"] = n;
    state.counters["bare_ms"] = bare;
    state.counters["f6_ms"] = mean;
    state.counters["ratio"] = mean / bare;
    state.SetLabel(label(which));
    std::fprintf(stderr, "%s request, %s: F6 %.2f ms, bare query %.2f ms, ratio %.3f (target %s)\n",
                 first ? "first" : "cached", label(which), mean, bare, mean / bare,
                 first ? "<= 1.3" : "< 0.1");
}

void BM_AssistFirst(benchmark::State &state)
{
    runAssist(state, true);
}

void BM_AssistCached(benchmark::State &state)
{
    runAssist(state, false);
}

} // namespace

BENCHMARK(BM_AssistFirst)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_AssistCached)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(20);
