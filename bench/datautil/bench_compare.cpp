// The object comparison of two schemas of tables, each with a primary key,
// a check, an index and a comment (every 50th table differs by a column),
// against the plainest form of its dictionary work: the same object-list
// and dictionary queries through bare OCI calls on the same connection,
// prepared once and every row fetched, with nothing written or compared.
// Every size's schemas (200, 1,000, 2,000 and 4,000 tables a schema, or
// VN_BENCH_SIZES) are built before anything is timed, so that each size is
// measured beside the same open databases; then rounds visit every size in
// turn, rising one round and falling the next, each size a pair of the two
// sides, the one that goes first changing each round. A busy machine's load
// moves in minutes: one size measured minutes after another met another
// machine, so the growth is taken round by round, a size's run against the
// next size's in the same round. The comparison must find the tables it
// should equal and different, and the queries alone must have read every
// table's columns. Targets: the comparison at most 3 times the queries
// alone (each pair's ratio, wall and processor time), and both growing with
// the tables, at most 2.1 a doubling (median of the rounds, processor time).
#include "benchapp.h"
#include "benchmain.h"
#include "benchsim.h"

#include "access/odora.h"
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

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <stdlib.h>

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
                const std::string t = table(i).toStdString();
                benchsim::Control(control, exec + user + " sql=\"CREATE TABLE " + t + " (ID NUMBER(9) CONSTRAINT " + t +
                                               "_PK PRIMARY KEY, NAME VARCHAR2(" + (differs ? "40" : "30") +
                                               "), PRICE NUMBER(9,2) DEFAULT 0 CONSTRAINT " + t +
                                               "_CK CHECK (PRICE >= 0), MADE DATE)\"");
                benchsim::Control(control, exec + user + " sql=\"CREATE INDEX " + t + "_IX ON " + t + " (NAME, MADE)\"");
                benchsim::Control(control, exec + user + " sql=\"COMMENT ON TABLE " + t + " IS 'table " + t + "'\"");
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

    // The comparison's own dictionary queries for both schemas through
    // bare OCI calls on the window's connection (no query component): each
    // prepared once, its owner bound by name, every column defined as text
    // and every row fetched, 100 a call. Answers the column rows read.
    long queriesAlone()
    {
        QList<QPair<QString, QStringList>> queries;
        for (const QString &owner : {u"CMPA"_s, u"CMPB"_s}) {
            queries << qMakePair(CompareObjectQuery({45}, owner, connection->IsDBA), QStringList());
            queries << TCompareTableScripts(connection, owner).Queries();
        }
        const OCIApi &api = OCIGlobalApi();
        TvnOraDatabase *db = connection->dbsMain();
        if (!error)
            api.OCIHandleAlloc(db->Environment()->Handle, reinterpret_cast<void **>(&error), OCI_HTYPE_ERROR, 0,
                               nullptr);
        auto check = [&](sword rc, const QString &sql) {
            if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA)
                return;
            OraText text[512] = {0};
            sb4 code = 0;
            api.OCIErrorGet(error, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
            throw std::runtime_error(sql.left(80).toStdString() + ": " + reinterpret_cast<char *>(text));
        };
        long columns = 0;
        queryCpu.clear();
        for (const auto &[sql, binds] : queries) {
            const double cpu0 = benchsim::ProcessCpuMs();
            Plain &p = plain[sql];
            if (!p.stmt) {
                const QByteArray text = sql.toUtf8();
                api.OCIHandleAlloc(db->Environment()->Handle, reinterpret_cast<void **>(&p.stmt), OCI_HTYPE_STMT, 0,
                                   nullptr);
                check(api.OCIStmtPrepare(p.stmt, error, reinterpret_cast<const OraText *>(text.constData()),
                                         ub4(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                      sql);
                // The placeholders by name in the order they first appear,
                // as the query component numbers its parameters.
                static const QRegularExpression placeholder(u":([A-Za-z_][A-Za-z0-9_]*)"_s);
                for (auto m = placeholder.globalMatch(sql); m.hasNext();) {
                    const QByteArray name = m.next().captured(0).toUtf8();
                    if (!p.names.contains(name))
                        p.names << name;
                }
            }
            QList<QByteArray> values;
            for (int i = 0; i < p.names.size(); ++i) {
                values << (i < binds.size() ? binds[i] : QString()).toUtf8();
                OCIBind *bind = nullptr;
                check(api.OCIBindByName(p.stmt, &bind, error, reinterpret_cast<const OraText *>(p.names[i].constData()),
                                        sb4(p.names[i].size()), values.last().data(), sb4(values.last().size() + 1),
                                        SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                      sql);
            }
            check(api.OCIStmtExecute(db->Service()->svcHandle(), p.stmt, error, 0, 0, nullptr, nullptr, OCI_DEFAULT),
                  sql);
            ub4 count = 0;
            api.OCIAttrGet(p.stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, error);
            constexpr ub4 kRows = 100, kRoom = 4001;
            // The buffers once, as a client keeps them: the fetch writes
            // every byte that is read, and clearing megabytes each run
            // timed memory, not the queries.
            p.data.resize(size_t(count) * kRows * kRoom);
            p.lengths.resize(size_t(count) * kRows);
            p.indicators.resize(size_t(count) * kRows);
            for (ub4 c = 0; c < count; ++c) {
                OCIDefine *define = nullptr;
                const size_t at = size_t(c) * kRows;
                check(api.OCIDefineByPos(p.stmt, &define, error, c + 1, &p.data[at * kRoom], sb4(kRoom), SQLT_CHR,
                                         &p.indicators[at], &p.lengths[at], nullptr, OCI_DEFAULT),
                      sql);
            }
            const bool columnRows = sql.contains(u"ALL_COL_COMMENTS"_s);
            ub4 seen = 0;
            for (sword rc = api.OCIStmtFetch(p.stmt, error, kRows, OCI_FETCH_NEXT, OCI_DEFAULT);;
                 rc = api.OCIStmtFetch(p.stmt, error, kRows, OCI_FETCH_NEXT, OCI_DEFAULT)) {
                check(rc, sql);
                ub4 total = 0;
                api.OCIAttrGet(p.stmt, OCI_HTYPE_STMT, &total, nullptr, OCI_ATTR_ROW_COUNT, error);
                for (ub4 r = 0; r < total - seen; ++r)
                    for (ub4 c = 0; c < count; ++c) {
                        const size_t i = size_t(c) * kRows + r;
                        if (p.indicators[i] != -1)
                            sink += p.lengths[i];
                    }
                columns += columnRows ? long(total - seen) : 0;
                seen = total;
                if (rc == OCI_NO_DATA)
                    break;
            }
            queryCpu.emplace_back(sql, benchsim::ProcessCpuMs() - cpu0);
        }
        return columns;
    }

    struct Plain {
        OCIStmt *stmt = nullptr;
        QList<QByteArray> names;
        std::vector<char> data;
        std::vector<ub2> lengths;
        std::vector<sb2> indicators;
    };
    std::map<QString, Plain> plain;
    // The processor time of each query of the last run, in order.
    std::vector<std::pair<QString, double>> queryCpu;
    OCIError *error = nullptr;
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

// The sizes measured: VN_BENCH_SIZES (a comma-separated list) or 200,
// 1,000, 2,000 and 4,000 tables a schema, in rising order.
std::vector<int> sizes()
{
    std::vector<int> out;
    const QByteArray given = qgetenv("VN_BENCH_SIZES");
    for (const QByteArray &n : (given.isEmpty() ? QByteArray("200,1000,2000,4000") : given).split(','))
        if (n.trimmed().toInt() > 0)
            out.push_back(n.trimmed().toInt());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int turns()
{
    return qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 6;
}

double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void printLoad(const char *when)
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %s: %.2f, %.2f, %.2f\n", when, load[0], load[1], load[2]);
}

// What one round measured at one size: both sides' runs and the queries'
// processor time each.
struct Round {
    benchsim::RunTime queries, comparison;
    std::vector<std::pair<QString, double>> queryCpu;
};

// The growth from one size to the next over the rounds, per doubling of the
// tables: each round's run at the larger size against its run at the
// smaller, so that both met the same moment of the machine.
struct Growth {
    std::vector<double> values;
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double median() const { return benchsim::Median(values); }
};

Growth growthOf(const std::vector<Round> &small, const std::vector<Round> &large, double doublings,
                double (*take)(const Round &))
{
    Growth g;
    for (size_t i = 0; i < small.size() && i < large.size(); ++i)
        if (take(small[i]) > 0)
            g.values.push_back(std::pow(take(large[i]) / take(small[i]), 1 / doublings));
    return g;
}

constexpr double kGrowthAim = 2.1;

void BM_CompareAgainstQueriesAlone(benchmark::State &state)
{
    const std::vector<int> ns = sizes();
    // Every size's databases stand open before the first timing, so that no
    // size is measured beside fewer of them than another.
    for (int n : ns)
        schemas(n);
    std::printf("%zu sizes built, resident set %.0f MB\n", ns.size(), residentMb());
    std::map<int, std::vector<Round>> rounds;
    for (auto _ : state) {
        bool wrong = false;
        auto measure = [&](int tables, int r) {
            Schemas &s = schemas(tables);
            Round round;
            Counts compared;
            long columns = 0;
            benchsim::InTurnOrder(
                r, [&] { round.queries = benchsim::TimeRun([&] { columns = s.queriesAlone(); }); },
                [&] { round.comparison = benchsim::TimeRun([&] { compared = s.compare(); }); });
            round.queryCpu = s.queryCpu;
            if (!(compared == s.expected()) || columns != 2L * tables * kColumns) {
                std::printf("%d tables: equal %d, different %d, other %d, column rows %ld\n", tables,
                            compared.equal, compared.different, compared.other, columns);
                state.SkipWithError("the comparison or the queries alone read other than expected");
                wrong = true;
            }
            return round;
        };
        // A round untimed first: the yardstick's statements prepared, the
        // caches of both sides warm at every size.
        for (int tables : ns)
            if (!wrong)
                measure(tables, 0);
        printLoad("before the rounds");
        for (int r = 0; r < turns() && !wrong; ++r)
            for (size_t k = 0; k < ns.size() && !wrong; ++k) {
                const int tables = ns[r % 2 == 0 ? k : ns.size() - 1 - k];
                rounds[tables].push_back(measure(tables, r));
            }
        printLoad("after the rounds");
        for (int tables : ns) {
            benchsim::Pairs pairs;
            for (const Round &r : rounds[tables])
                pairs.add(r.queries, r.comparison);
            pairs.report(state,
                         "two schemas of " + std::to_string(tables) +
                             " tables (key, check, index, comment each): the comparison against its dictionary "
                             "queries alone through bare OCI",
                         "queries alone", "comparison", 3);
        }
        bool met = true;
        for (size_t k = 1; k < ns.size(); ++k) {
            const std::vector<Round> &small = rounds[ns[k - 1]], &large = rounds[ns[k]];
            const double doublings = std::log2(double(ns[k]) / ns[k - 1]);
            auto line = [&](const char *name, double (*cpu)(const Round &), double (*wall)(const Round &)) {
                const Growth c = growthOf(small, large, doublings, cpu), w = growthOf(small, large, doublings, wall);
                std::printf("    %s: processor min %.2f / median %.2f, wall min %.2f / median %.2f\n", name, c.min(),
                            c.median(), w.min(), w.median());
                met = met && !c.values.empty() && c.median() <= kGrowthAim;
            };
            std::printf("  growth from %d to %d tables (x%.1f), per doubling, each round's own:\n", ns[k - 1], ns[k],
                        double(ns[k]) / ns[k - 1]);
            line(
                "comparison", [](const Round &r) { return r.comparison.cpuMs; },
                [](const Round &r) { return r.comparison.wallMs; });
            line(
                "queries alone", [](const Round &r) { return r.queries.cpuMs; },
                [](const Round &r) { return r.queries.wallMs; });
            // The query that grows most, by the median of its rounds: a plan
            // turning to a scan past some size shows here first. Queries of
            // less than a twentieth of the whole are left out: their few
            // milliseconds are the clock's.
            QString steepest;
            double most = 0, whole = 0;
            for (size_t q = 0; !small.empty() && q < small.front().queryCpu.size(); ++q)
                whole += small.front().queryCpu[q].second;
            for (size_t q = 0; !small.empty() && q < small.front().queryCpu.size(); ++q) {
                if (small.front().queryCpu[q].second < whole / 20)
                    continue;
                std::vector<double> g;
                for (size_t i = 0; i < small.size() && i < large.size(); ++i)
                    if (q < large[i].queryCpu.size() && small[i].queryCpu[q].second > 0)
                        g.push_back(
                            std::pow(large[i].queryCpu[q].second / small[i].queryCpu[q].second, 1 / doublings));
                if (benchsim::Median(g) > most) {
                    most = benchsim::Median(g);
                    steepest = small.front().queryCpu[q].first;
                }
            }
            std::printf("    steepest query alone: processor median %.2f, %s\n", most,
                        steepest.simplified().left(90).toUtf8().constData());
        }
        if (ns.size() > 1)
            std::printf("  growth aim <= %g a doubling (processor, medians): %s\n", kGrowthAim,
                        met ? "met" : "NOT met");
        state.SetIterationTime(1e-3);
        std::fflush(stdout);
    }
}

// VN_BENCH_TURNS sets the number of rounds (6), VN_BENCH_SIZES the sizes.
BENCHMARK(BM_CompareAgainstQueriesAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_compare
