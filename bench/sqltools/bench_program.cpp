// The real program over a million-row result, driven as a person drives it:
// the program binary on a fresh profile under a virtual X server of its own,
// one Enter logs on to the demo database, Ctrl+S opens the SQL window, the
// query is typed and run with F9, a click puts the focus in the result grid
// and Ctrl+End goes to its last row. Measured from outside, on the process:
// - its resident memory grown from before F9 to the last row shown, against
//   the bytes of the rows' text (target: at most 2.5);
// - the time from Ctrl+End to the last row shown (the moment the program's
//   processor time stops growing), and the processor time the program took
//   meanwhile, against a plain OCI fetch of the same rows in this process
//   (wall and this process's processor time): the query's ten columns
//   defined as text, fetched 100 rows a call (target: at most 2).
// The sides in pairs, the one that goes first changing each pair; each
// pair's ratio is reported, its minimum and median. Both are checked: the plain fetch reads 1,000,000 rows,
// and the program's grid, copied with Ctrl+C, shows the first and second
// rows' IDs after F9 (the fetch's, in its order) and the last row's ID (the
// fetch's last) after Ctrl+End.
// Needs Xvfb and xdotool; VN_BENCH_PROGRAM_RUNS (default 3) runs.
#include "benchapp.h"
#include "benchsim.h"

#include "access/odora.h"
#include "access/odoraDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vn::access;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_program
{

// The table BG of the other benchmarks, in the demo database's application
// schema, readable by every account.
const char *const kQuery =
    "SELECT ID, NAME, CITY, AMOUNT, QTY, CODE, NOTE, PRICE, RANKNO, TAG FROM SHOP.BG "
    "WHERE ID < 1000000";
const char *const kShopPassword = "bench1";
constexpr int kFetchRows = 100;
constexpr int kColumns = 10;
constexpr int kTextRoom = kOCINumberTextSize; // wide enough for every column's text

int runs()
{
    const int n = qEnvironmentVariableIntValue("VN_BENCH_PROGRAM_RUNS");
    return n > 0 ? n : 3;
}

// ---- the process seen from outside

long statusKb(qint64 pid, const char *key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

double residentBytes(qint64 pid)
{
    return double(statusKb(pid, "VmRSS")) * 1024.0;
}

// Processor time of all the process's threads, in clock ticks.
long long cpuTicks(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atoll(field.c_str());
        if (i == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// Waits until the process has used no processor time for `quietMs`; answers
// when its last work ended, in ms of `clock`, or -1 when it never went quiet.
double waitQuiet(qint64 pid, const QElapsedTimer &clock, int quietMs = 400, int timeoutMs = 120000)
{
    long long ticks = cpuTicks(pid);
    double lastBusy = double(clock.elapsed());
    const qint64 start = clock.elapsed();
    while (clock.elapsed() - start < timeoutMs) {
        QThread::msleep(5);
        const long long now = cpuTicks(pid);
        if (now < 0)
            return -1;
        if (now != ticks) {
            ticks = now;
            lastBusy = double(clock.elapsed());
        } else if (double(clock.elapsed()) - lastBusy >= quietMs) {
            return lastBusy;
        }
    }
    return -1;
}

// ---- the virtual display and the tools that act on it

struct Display {
    QProcess xvfb;
    QString name;

    bool start()
    {
        const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfbPath.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return false;
        xvfb.start(xvfbPath, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(10000))
            return false;
        for (int i = 0; i < 200 && name.isEmpty(); ++i) {
            xvfb.waitForReadyRead(100);
            name = QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed();
        }
        if (name.isEmpty())
            return false;
        name.prepend(u':');
        return true;
    }
    ~Display()
    {
        xvfb.kill();
        xvfb.waitForFinished(5000);
    }

    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.insert(QStringLiteral("DISPLAY"), name);
        return e;
    }

    QString xdotool(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    void key(const QString &keys) const { xdotool({QStringLiteral("key"), keys}); }

    // The first visible window whose name matches, waited for.
    QString window(const QString &pattern, int seconds) const
    {
        for (int i = 0; i < seconds * 10; ++i) {
            const QString id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), pattern})
                                   .section(u'\n', 0, 0);
            if (!id.isEmpty())
                return id;
            QThread::msleep(100);
        }
        return {};
    }

    // With VN_BENCH_PROGRAM_SHOTS set to a folder, the window as it was when
    // a run failed.
    void shot(const QString &window, const QString &what) const
    {
        const QString folder = qEnvironmentVariable("VN_BENCH_PROGRAM_SHOTS");
        if (folder.isEmpty())
            return;
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(X11_GRAB),
                {QStringLiteral("window"), window,
                 QStringLiteral("%1/%2-%3.png").arg(folder, what).arg(QDateTime::currentMSecsSinceEpoch())});
        p.waitForFinished(10000);
    }

    QString clipboard() const
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(QStringLiteral(X11_GRAB), {QStringLiteral("clipboard")});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

// ---- the two sides

struct Outcome {
    long rows = 0;
    double textBytes = 0;
    QString secondId; // the second row's, for the order
    QString lastId;
};

// The plain OCI fetch: the query's columns defined as text, 100 rows a call.
Outcome PlainFetch(TvnOraDatabase &db)
{
    const OCIApi &api = OCIGlobalApi();
    TOCIService *svc = db.Service();
    OCIError *err = nullptr;
    OCIStmt *st = nullptr;
    api.OCIHandleAlloc(db.Environment()->Handle, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0,
                       nullptr);
    api.OCIHandleAlloc(db.Environment()->Handle, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0,
                       nullptr);
    const std::string sql = kQuery;
    api.OCIStmtPrepare(st, err, reinterpret_cast<const OraText *>(sql.data()), ub4(sql.size()),
                       OCI_NTV_SYNTAX, OCI_DEFAULT);
    std::vector<char> data(size_t(kColumns) * kFetchRows * kTextRoom);
    std::vector<ub2> lengths(size_t(kColumns) * kFetchRows);
    std::vector<sb2> indicators(size_t(kColumns) * kFetchRows);
    for (int c = 0; c < kColumns; ++c) {
        OCIDefine *d = nullptr;
        const size_t at = size_t(c) * kFetchRows;
        api.OCIDefineByPos(st, &d, err, ub4(c + 1), &data[at * kTextRoom], kTextRoom, SQLT_CHR,
                           &indicators[at], &lengths[at], nullptr, OCI_DEFAULT);
    }
    Outcome o;
    sword rc = api.OCIStmtExecute(svc->svcHandle(), st, err, kFetchRows, 0, nullptr, nullptr, OCI_DEFAULT);
    ub4 seen = 0;
    while (rc == OCI_SUCCESS || rc == OCI_NO_DATA) {
        ub4 total = 0;
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &total, nullptr, OCI_ATTR_ROW_COUNT, err);
        const ub4 n = total - seen;
        for (ub4 r = 0; r < n; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const size_t i = size_t(c) * kFetchRows + r;
                if (indicators[i] != -1)
                    o.textBytes += lengths[i];
            }
        if (seen == 0 && n > 1)
            o.secondId = QString::fromLatin1(&data[kTextRoom], lengths[1]);
        if (n > 0)
            o.lastId = QString::fromLatin1(&data[size_t(n - 1) * kTextRoom], lengths[n - 1]);
        seen = total;
        if (rc == OCI_NO_DATA)
            break;
        rc = api.OCIStmtFetch(st, err, kFetchRows, OCI_FETCH_NEXT, OCI_DEFAULT);
    }
    o.rows = seen;
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    api.OCIHandleFree(err, OCI_HTYPE_ERROR);
    return o;
}

struct ProgramRun {
    double grownBytes = 0;
    double ms = -1;
    double cpuMs = 0; // the program's processor time over the same span
    QString firstId, secondId, lastId;
    QString failure;
};

// One run of the program, from its start to its end.
ProgramRun RunProgram(const Display &display, const QString &simDir)
{
    ProgramRun run;
    QTemporaryDir profile;
    const QString home = profile.path();
    QProcessEnvironment env = display.env();
    for (const char *sub : {"home", "config", "data", "registry"})
        QDir().mkpath(home + u'/' + QLatin1String(sub));
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("VARNOLT_REGISTRY_DIR"), home + QStringLiteral("/registry"));
    env.insert(QStringLiteral("VARNOLT_SIM_DIR"), simDir);
    env.insert(QStringLiteral("ORACLE_HOME"), QString::fromUtf8(SIM_HOME_DIR));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(QStringLiteral(VARNOLT_PROGRAM), {});
    struct End {
        QProcess &p;
        ~End()
        {
            p.kill();
            p.waitForFinished(10000);
        }
    } end{program};
    if (!program.waitForStarted(10000)) {
        run.failure = QStringLiteral("the program did not start");
        return run;
    }
    const qint64 pid = program.processId();
    QElapsedTimer clock;
    clock.start();

    const QString logon = display.window(QStringLiteral("ログオン"), 60);
    if (logon.isEmpty()) {
        run.failure = QStringLiteral("no logon dialog");
        return run;
    }
    // An Enter that comes before the dialog takes keys is lost: it is
    // pressed again until the dialog has gone.
    for (int attempt = 0; attempt < 20 && !display.window(QStringLiteral("ログオン"), 1).isEmpty();
         ++attempt) {
        display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), logon});
        display.xdotool({QStringLiteral("key"), QStringLiteral("--window"), logon, QStringLiteral("Return")});
        waitQuiet(pid, clock, 300);
    }
    const QString main = display.window(QStringLiteral("^Varnolt for Oracle"), 60);
    if (main.isEmpty()) {
        run.failure = QStringLiteral("no main window after the logon");
        return run;
    }
    waitQuiet(pid, clock);
    display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
    display.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), main, QStringLiteral("1200"),
                     QStringLiteral("760")});
    display.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), main, QStringLiteral("0"),
                     QStringLiteral("0")});
    display.key(QStringLiteral("ctrl+s"));
    waitQuiet(pid, clock);
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("2"),
                     QString::fromLatin1(kQuery)});
    waitQuiet(pid, clock);
    const double before = residentBytes(pid);
    display.key(QStringLiteral("F9"));
    waitQuiet(pid, clock);
    // The connection window above, the SQL window below; its result grid
    // sits at the bottom of the work area (as the end-to-end test finds it),
    // its column titles at 550 and its first row below them: the click goes
    // to a cell, for a click on a title sorts the result by that column and
    // runs the query again.
    // Under load a key can reach the program before its menu or its window
    // has the focus: each try closes what is open, takes the main window's
    // focus and lays the windows out again before it clicks.
    QString copied;
    for (int attempt = 0; attempt < 20 && run.firstId.isEmpty(); ++attempt) {
        if (attempt > 0) {
            display.key(QStringLiteral("Escape"));
            display.key(QStringLiteral("Escape"));
            waitQuiet(pid, clock, 200);
        }
        display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        display.key(QStringLiteral("alt+w"));
        waitQuiet(pid, clock, 300);
        display.key(QStringLiteral("h"));
        waitQuiet(pid, clock);
        display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("600"),
                         QStringLiteral("565"), QStringLiteral("click"), QStringLiteral("1")});
        waitQuiet(pid, clock, 200);
        // The first column of the first row.
        display.key(QStringLiteral("ctrl+Left"));
        display.key(QStringLiteral("ctrl+Home"));
        waitQuiet(pid, clock, 200);
        display.key(QStringLiteral("ctrl+c"));
        waitQuiet(pid, clock, 200);
        copied = display.clipboard();
        if (copied == QStringLiteral("0"))
            run.firstId = copied;
    }
    if (run.firstId.isEmpty()) {
        display.shot(main, QStringLiteral("no-focus"));
        run.failure = QStringLiteral("the result grid did not take the focus (copied \"%1\")")
                          .arg(copied.left(80));
        return run;
    }
    display.key(QStringLiteral("Down"));
    waitQuiet(pid, clock, 200);
    display.key(QStringLiteral("ctrl+c"));
    waitQuiet(pid, clock, 200);
    run.secondId = display.clipboard();
    // Under load a key can be lost on its way to the grid: a Ctrl+End that
    // left the cursor on the second row is pressed again, and only the
    // press that moved it is measured.
    for (int attempt = 0; attempt < 5; ++attempt) {
        waitQuiet(pid, clock);
        const long long ticks0 = cpuTicks(pid);
        const double start = double(clock.elapsed());
        display.key(QStringLiteral("ctrl+End"));
        const double done = waitQuiet(pid, clock);
        if (done < 0) {
            run.failure = QStringLiteral("the program did not come to rest after Ctrl+End");
            return run;
        }
        run.ms = done - start;
        // Every tick the program took from the key on: it has been quiet
        // since `done`, so none of them is after it.
        run.cpuMs = double(cpuTicks(pid) - ticks0) * 1000.0 / double(sysconf(_SC_CLK_TCK));
        run.grownBytes = residentBytes(pid) - before;
        display.key(QStringLiteral("ctrl+c"));
        waitQuiet(pid, clock, 200);
        run.lastId = display.clipboard();
        if (run.lastId != run.secondId)
            break;
    }
    return run;
}

struct Data {
    QTemporaryDir folder;
    QString simDir;
    std::unique_ptr<TvnOraDatabase> shop;

    Data()
    {
        benchsim::BenchApp();
        simDir = folder.path() + QStringLiteral("/sim");
        QDir().mkpath(simDir);
        qputenv("VARNOLT_SIM_DIR", simDir.toLocal8Bit());
        qputenv("VARNOLT_SIM_SHOP_PASSWORD", kShopPassword);
        benchsim::LoadSimulator();
        shop = std::make_unique<TvnOraDatabase>();
        shop->SetDatabaseName(QStringLiteral("BENCHPROGRAM"));
        shop->SetServerName(QStringLiteral("demo"));
        shop->SetUserName(QStringLiteral("SHOP"));
        shop->SetPassword(QString::fromLatin1(kShopPassword));
        shop->SilentMode = true;
        shop->Open();
        benchsim::FillWideTable(*shop, benchsim::kMillionSeed, benchsim::kMillionDoublings);
        shop->ExecSQL("GRANT SELECT ON BG TO PUBLIC");
    }
};

void BM_ResultInTheProgram(benchmark::State &state)
{
    static auto *d = new Data;
    Display display;
    if (!display.start()) {
        state.SkipWithError("Xvfb or xdotool is missing");
        return;
    }
    std::vector<double> grown;
    benchsim::Pairs pairs;
    Outcome plain;
    QString error;
    bool programFirst = false;
    for (auto _ : state) {
        for (int i = 0; i < runs(); ++i) {
            ProgramRun r;
            benchsim::RunTime fetched;
            const auto fetch = [&] { fetched = benchsim::TimeRun([&] { plain = PlainFetch(*d->shop); }); };
            const auto drive = [&] { r = RunProgram(display, d->simDir); };
            if (programFirst) {
                drive();
                fetch();
            } else {
                fetch();
                drive();
            }
            programFirst = !programFirst;
            if (!r.failure.isEmpty() && error.isEmpty())
                error = r.failure;
            if (plain.rows != benchsim::kMillionRows && error.isEmpty())
                error = QStringLiteral("the plain fetch read %1 rows").arg(plain.rows);
            if (r.failure.isEmpty() && r.secondId != plain.secondId && error.isEmpty())
                error = QStringLiteral("the program's second row shows \"%1\", the fetch's \"%2\": "
                                       "the grid is not in the query's order")
                            .arg(r.secondId, plain.secondId);
            if (r.failure.isEmpty() && r.lastId != plain.lastId && error.isEmpty())
                error = QStringLiteral("the program's last row shows \"%1\", the fetch's last row \"%2\"")
                            .arg(r.lastId, plain.lastId);
            if (r.failure.isEmpty()) {
                pairs.add(fetched, benchsim::RunTime{r.ms, r.cpuMs});
                grown.push_back(r.grownBytes);
            }
        }
        state.SetIterationTime(1e-3);
    }
    if (!error.isEmpty()) {
        std::printf("%s\n", qPrintable(error));
        state.SkipWithError("the sides did not read the same rows");
    }
    if (pairs.size() == 0)
        return;
    pairs.report(state,
                 "the program, " + std::to_string(plain.rows) + " rows x 10 columns, Ctrl+End to the last row, "
                 "against a plain OCI fetch of the same rows, " + std::to_string(kFetchRows) + " a call",
                 "plain OCI fetch", "the program", 2);
    const double least = *std::min_element(grown.begin(), grown.end());
    const double median = benchsim::Median(grown);
    state.counters["memory_ratio_min"] = least / plain.textBytes;
    state.counters["memory_ratio_median"] = median / plain.textBytes;
    std::printf("the program's resident memory grown from before F9 to the last row: min %.1f / "
                "median %.1f MB; ratio to the text min %.2f / median %.2f (target <= 2.5)\n",
                least / 1e6, median / 1e6, least / plain.textBytes, median / plain.textBytes);
}

BENCHMARK(BM_ResultInTheProgram)->UseManualTime()->Iterations(1);

} // namespace bench_program
