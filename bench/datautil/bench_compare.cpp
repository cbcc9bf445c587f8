// The object comparison of two schemas of 2,000 tables each (every 50th
// table differs by a column) against the plainest form of the same work: the
// same WriteObjectScript calls for the same tables, with the same script
// options, and their texts compared byte for byte, with no object lists, no
// pairing and no result list. Sides in turns; both must find the same equal
// and differing tables. Target: the comparison at most 1.3 times the bare
// scripts. Prints the minimum and the median of each side.
#include "benchapp.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "datautil/fcomp.h"
#include "editors/objects/fseq.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncmdline.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <memory>

using namespace vn;
using namespace vn::access;
using namespace Qt::Literals::StringLiterals;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_compare
{

// VN_BENCH_TABLES makes a shorter run for a quick look.
const int kTables = qEnvironmentVariableIsSet("VN_BENCH_TABLES") ? qEnvironmentVariableIntValue("VN_BENCH_TABLES")
                                                                   : 2000;
constexpr int kEvery = 50;
const char *const kAlias = "VNBENCHCOMP";

QString table(int i)
{
    return u"T%1"_s.arg(i, 4, 10, QLatin1Char('0'));
}

struct Counts {
    int equal = 0, different = 0, other = 0;
    bool operator==(const Counts &) const = default;
};

struct Data {
    QTemporaryDir folders;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *connection = nullptr;
    TfrmComp *form = nullptr;

    Data()
    {
        benchsim::BenchApp();
        const QByteArray p = folders.path().toLocal8Bit();
        qputenv("HOME", p + "/home");
        qputenv("XDG_DATA_HOME", p + "/data");
        qputenv("XDG_CONFIG_HOME", p + "/config");
        SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
        Settings().Option.TempDir = folders.path() + u"/temp/"_s;
        benchsim::ControlFn control = benchsim::StartInstance(kAlias);
        const std::string exec = std::string("exec alias=") + kAlias + " user=";
        // The comparison lists other schemas' objects: a DBA does.
        benchsim::Control(control, exec + "SYS sql=\"GRANT DBA TO BENCH\"");
        for (const char *user : {"CMPA", "CMPB"}) {
            benchsim::Control(control, exec + "SYS sql=\"CREATE USER " + user + " IDENTIFIED BY pw\"");
            benchsim::Control(control, exec + "SYS sql=\"GRANT CONNECT, RESOURCE TO " + user + "\"");
            for (int i = 0; i < kTables; ++i) {
                const bool differs = user[3] == 'B' && i % kEvery == 0;
                benchsim::Control(control, exec + user + " sql=\"CREATE TABLE " + table(i).toStdString() +
                                               " (ID NUMBER(9) NOT NULL, NAME VARCHAR2(" +
                                               (differs ? "40" : "30") +
                                               "), PRICE NUMBER(9,2) DEFAULT 0, MADE DATE)\"");
            }
        }
        TfrmMain::Options o;
        o.FirstPaintLogon = false;
        o.UseSettings = false;
        main = std::make_unique<TfrmMain>(TvnCommandLine{}, o);
        main->resize(1100, 760);
        main->show();
        connection = TfrmObject::Create(main.get(), 0, u"bench1"_s, u"BENCH"_s, QString::fromLatin1(kAlias));
        Settings().ScriptOption = TScriptOption{};
        RegisterObjectEditors();
        form = new TfrmComp(connection);
        form->cmbSchema1->setEditText(u"CMPA"_s);
        form->cmbSchema2->setEditText(u"CMPB"_s);
        for (QToolButton *b : form->KindButtons)
            b->setChecked(b->objectName() == u"btnTable"_s);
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

    // The same scripts with the options the comparison sets for two
    // schemas, written and compared, nothing else.
    Counts scriptsAlone()
    {
        TScriptOption &so = Settings().ScriptOption;
        const TScriptOption saved = so;
        so.Schema = 3;
        so.Index = false;
        so.Insert = false;
        Counts n;
        for (int i = kTables - 1; i >= 0; --i) {
            QBuffer a, b;
            a.open(QIODevice::WriteOnly);
            b.open(QIODevice::WriteOnly);
            connection->WriteObjectScript(45, u"CMPB"_s, table(i), b);
            connection->WriteObjectScript(45, u"CMPA"_s, table(i), a);
            if (a.data().isEmpty() || b.data().isEmpty())
                ++n.other;
            else if (a.data() == b.data())
                ++n.equal;
            else
                ++n.different;
        }
        so = saved;
        return n;
    }
};

Data &data()
{
    static auto *d = new Data;
    return *d;
}

void BM_CompareAgainstScriptsAlone(benchmark::State &state)
{
    Data &d = data();
    Counts bare, compared;
    const Counts expected{kTables - (kTables + kEvery - 1) / kEvery, (kTables + kEvery - 1) / kEvery, 0};
    const benchsim::TurnTimes t = benchsim::InTurns(
        state, [&] { bare = d.scriptsAlone(); }, [&] { compared = d.compare(); },
        [&] {
            if (!(bare == expected) || !(compared == expected)) {
                std::printf("equal %d / %d, different %d / %d, other %d / %d\n", bare.equal, compared.equal,
                            bare.different, compared.different, bare.other, compared.other);
                state.SkipWithError("the comparison and the scripts alone found different results");
            }
        });
    std::printf("two schemas of %d tables: scripts alone %.0f / %.0f ms, comparison %.0f / %.0f ms "
                "(min / median), ratio %.2f / %.2f (target <= 1.3)\n",
                kTables, t.minA, t.medianA, t.minB, t.medianB, t.minRatio(), t.medianRatio());
}


// VN_BENCH_TURNS sets the number of turns (4).
BENCHMARK(BM_CompareAgainstScriptsAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 4);

} // namespace bench_compare
