// The object comparison of two schemas of tables, each with a primary key,
// a check, an index and a comment (every 50th table differs by a column),
// against the plainest form of its dictionary work: the same object-list
// and dictionary queries through bare OCI calls on the same connection,
// prepared once and every row fetched, with nothing written or compared.
// Sides in pairs, the one that goes first changing each pair, at 200, 1,000,
// 2,000 and 4,000 tables a schema; the comparison must find the tables it should
// equal and different, and the queries alone must have read every table's
// columns. Targets: the comparison at most 3 times the queries alone (each
// pair's ratio, wall and processor time), and both growing with the tables
// (linear). Prints each side's minimum and median and the growth.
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

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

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
        for (const auto &[sql, binds] : queries) {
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
            p.data.assign(size_t(count) * kRows * kRoom, 0);
            p.lengths.assign(size_t(count) * kRows, 0);
            p.indicators.assign(size_t(count) * kRows, 0);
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

// Each size's pairs, for the growth.
std::map<int, benchsim::Pairs> &results()
{
    static std::map<int, benchsim::Pairs> r;
    return r;
}

int turns()
{
    return qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 4;
}

void BM_CompareAgainstQueriesAlone(benchmark::State &state)
{
    const int tables = int(state.range(0));
    Schemas &s = schemas(tables);
    for (auto _ : state) {
        Counts compared;
        long columns = 0;
        const benchsim::Pairs pairs = benchsim::TimePairs(
            turns(), [&] { columns = s.queriesAlone(); }, [&] { compared = s.compare(); },
            [&] {
                if (!(compared == s.expected()) || columns != 2L * tables * kColumns) {
                    std::printf("equal %d, different %d, other %d, column rows %ld\n", compared.equal,
                                compared.different, compared.other, columns);
                    state.SkipWithError("the comparison or the queries alone read other than expected");
                }
            });
        results()[tables] = pairs;
        pairs.report(state,
                     "two schemas of " + std::to_string(tables) +
                         " tables (key, check, index, comment each): the comparison against its dictionary "
                         "queries alone through bare OCI",
                     "queries alone", "comparison", 3);
        // Growth between the sizes measured so far: linear is the tables'.
        int previous = 0;
        for (const auto &[n, p] : results()) {
            if (previous > 0) {
                const benchsim::Pairs &q = results()[previous];
                auto median = [](const benchsim::Pairs &x, bool b) {
                    return benchsim::Median(x.side(b ? x.b : x.a, &benchsim::RunTime::cpuMs));
                };
                std::printf("growth from %d to %d tables (x%.1f): comparison x%.2f, queries alone x%.2f "
                            "(processor time, medians)\n",
                            previous, n, double(n) / previous, median(p, true) / median(q, true),
                            median(p, false) / median(q, false));
            }
            previous = n;
        }
        state.SetIterationTime(1e-3);
        std::fflush(stdout);
    }
}

// VN_BENCH_TURNS sets the number of pairs (4).
BENCHMARK(BM_CompareAgainstQueriesAlone)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace bench_compare
