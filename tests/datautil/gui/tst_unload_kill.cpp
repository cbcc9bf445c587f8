// A re-unload killed (SIGKILL, as kill -9) while it writes the rows, in a
// process of its own over the database file: the folder then holds no
// control file beside a cut data file. The data file of the earlier run is
// still whole, and the next unload writes a pair that loads every row.
#include "../../editors/killchild.h"
#include "loaderfixture.h"

#include "common/vnsettings.h"
#include "datautil/floader.h"
#include "main/vnfactory.h"
#include "sqltext/vnmemo.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// The child's task: "folder<TAB>fault rule".
const char *const UnloadKillChild = "VN_TEST_UNLOAD_KILL_CHILD";
const char *const UnloadKillAlias = "LKILL1108";
const int UnloadKillRows = 30000;

// Unloads SCOTT.KT into `folder` through the loader window, answering Yes.
TfrmLoader *unloadKt(TfrmMain *main, const QString &folder)
{
    TfrmObject *w =
        TfrmObject::Create(main, 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(UnloadKillAlias));
    TvnWindowArgs args;
    args.Text = u"SCOTT.KT"_qs;
    auto *l = qobject_cast<TfrmLoader *>(main->OpenWindow(u"TfrmLoader"_qs, w, args));
    if (l)
        loadertest::UnloadInto(l, folder);
    return l;
}

[[noreturn]] void runUnloadChild(const QString &task)
{
    const QStringList parts = task.split(u'\t');
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
    ControlFn sim = LoadSimulator();
    TfrmLoader::Register();
    std::unique_ptr<TfrmMain> main = QuietMain();
    main->show();
    Control(sim, "fault.add " + parts.value(1).toStdString());
    unloadKt(main.get(), parts.value(0));
    std::_Exit(0);
}

qsizetype recordsIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("|\"\r\n") : -1;
}

} // namespace

class TestUnloadKill : public QObject
{
    Q_OBJECT
public:
    TestUnloadKill() { killtest::RunChildIfAsked(UnloadKillChild, runUnloadChild); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aKillDuringTheRowsLeavesNoPairThatLoads();

private:
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QTemporaryDir dir;
};

void TestUnloadKill::initTestCase()
{
    main = loadertest::StartLoaderTest(sim, UnloadKillAlias);
    Exec(sim, UnloadKillAlias, "SCOTT", "CREATE TABLE KT (ID NUMBER(6), NAME VARCHAR2(20))");
    Exec(sim, UnloadKillAlias, "SCOTT",
         "INSERT INTO KT SELECT LEVEL, 'row ' || LEVEL FROM DUAL CONNECT BY LEVEL <= " +
             std::to_string(UnloadKillRows));
    Exec(sim, UnloadKillAlias, "SCOTT", "COMMIT");
    Settings().Option = TvnOption{};
    Settings().Option.TempDir = dir.filePath(u"temp/"_qs);
    Settings().LoadOption = TLoadOption{};
}

void TestUnloadKill::cleanupTestCase()
{
    closeAllWindows(main.get());
}

void TestUnloadKill::aKillDuringTheRowsLeavesNoPairThatLoads()
{
    const QString out = dir.filePath(u"out/"_qs);
    QDir().mkpath(out);
    const QString ctl = out + u"SCOTT.KT.CTL"_qs, dat = out + u"SCOTT.KT.DAT"_qs;
    unloadKt(main.get(), out);
    QCOMPARE(recordsIn(dat), qsizetype(UnloadKillRows));
    QVERIFY(QFile::exists(ctl));
    closeAllWindows(main.get());

    // The child unloads again and dies in the middle of the rows.
    const QString rule = u"call=fetch match=\"FROM SCOTT.KT\" kill=0 after=8"_qs;
    QVERIFY(killtest::ChildKilled(UnloadKillChild, u"tst_unload_kill"_qs, out + u'\t' + rule, 120000, rule));

    // No control file to load a cut data file with; the earlier data file
    // is as it was.
    QVERIFY2(!QFile::exists(ctl), "a control file stands beside the data file of a killed run");
    QCOMPARE(recordsIn(dat), qsizetype(UnloadKillRows));

    // The next run writes the pair again; the home's loader takes every row.
    TfrmLoader *l = unloadKt(main.get(), out);
    QVERIFY(l);
    TfrmObject *scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                           QString::fromLatin1(UnloadKillAlias));
    scott->ExecSQL(u"DELETE FROM KT"_qs);
    scott->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(loadertest::LoadWithTheHomesLoader(l, ctl).value(1), u"ロードを完了しました。"_qs);
    TfrmObject *second = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                            QString::fromLatin1(UnloadKillAlias));
    QCOMPARE(rowsOf(second, u"SELECT COUNT(*), SUM(ID) FROM SCOTT.KT"_qs),
             QStringList{QString::number(UnloadKillRows) + u'|' +
                         QString::number(qint64(UnloadKillRows) * (UnloadKillRows + 1) / 2)});
}

QTEST_MAIN(TestUnloadKill)
#include "tst_unload_kill.moc"
