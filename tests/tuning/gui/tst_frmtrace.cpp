// The trace viewer: the arguments that reach TKPROF for each choice of its
// options (seen by the stand-in tool), the output with its NUL bytes shown
// as blanks, the wait for an output file that comes late, Escape during that
// wait, a tool that fails told at once with its words, the refusals for a
// missing file or tool, the options and the trace
// folder kept in the settings; and on the simulator, a session traced from
// the session monitor, its file opened from there and formatted by the
// home's TKPROF, also with a plan account that cannot log on.
#include "../../admin/gui/adminfixture.h"
#include "standin/faketool.h"

#include "admin/fsession.h"
#include "admin/flock.h"
#include "admin/vnsessions.h"
#include "common/vnsettings.h"
#include "controls/vnstdctl.h"
#include "main/vnfactory.h"
#include "main/vnsession.h"
#include "sqltext/vnmemo.h"
#include "tuning/ftrace.h"
#include "tuning/vntkprof.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QListWidget>
#include <QSet>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace vn;
using namespace maintest;
using namespace admintest;
using vn::testing::FakeToolHome;

namespace
{

const char *const FrmtraceAlias = "K10204";
// In a file, so that TKPROF, a process of its own, reaches it for plans.
const char *const FileAlias = "KF10204";

const char *const TraceText = "/u01/udump/k10204_ora_77.trc\n"
                              "*** SESSION ID:(12.345) 2024-05-01 10:00:00.000\n"
                              "=====================\n"
                              "PARSING IN CURSOR #1 len=22 dep=0 uid=5 oct=3 lid=5 tim=1 hv=1 ad='a'\n"
                              "SELECT '日本' FROM DUAL\n"
                              "END OF STMT\n";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestFrmTrace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void argumentsReachTheTool_data();
    void argumentsReachTheTool();
    void outputWithNulBytesIsShownWithBlanks();
    void lateOutputIsWaitedFor();
    void escapeStopsTheWaitQuietly();
    void waitKeepsTheProgramAliveInTheBackground();
    void missingFileAndToolAreRefused();
    void failingToolIsReported();
    void optionsAndTraceFolderAreKept();
    void savedSortLineOutsideTheListStays();
    void sessionTracedAndFormattedOnTheSimulator();
    void deadlockHistoryOpensItsTraceFile();
    void planTakenThroughTheCurrentAccount();
    void wrongPlanPasswordStillGivesTheReport();
    void sortKeysLineUpInTheLists();
    void screenshot();

private:
    TfrmTrace *openFile(TfrmObject *w, const QString &path)
    {
        TvnWindowArgs args;
        args.Kind = 1;
        args.Text = path;
        return qobject_cast<TfrmTrace *>(main->OpenWindow(u"TfrmTrace"_qs, w, args));
    }
    // The window on the sample trace with TKPROF on and the stand-in as tool.
    TfrmTrace *prepared(TfrmObject *w)
    {
        TfrmTrace *t = openFile(w, trace);
        if (!t)
            return nullptr;
        t->chkTKPROF->setChecked(true);
        t->txtTracePgm->setText(tools->program(u"tkprof"_qs));
        return t;
    }
    // A session of the file instance traced while it made `table` and ran
    // `select` once, and the viewer of its trace file with the home's
    // TKPROF on.
    TfrmTrace *tracedOnTheFileInstance(const QString &table, const QString &select)
    {
        TfrmObject *w =
            TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FileAlias));
        const QString udump =
            rowsOf(w, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'user_dump_dest'"_qs).value(0);
        Settings().TrcOption.Path = {QString::fromLatin1(FileAlias) + u"="_qs + udump + u"/"_qs};
        const QString sid = QString::number(w->OwnSID);
        const QString serial = rowsOf(w, u"SELECT SERIAL# FROM V$SESSION WHERE SID = :SID"_qs, {sid}).value(0);
        w->ExecSQL(u"CREATE TABLE "_qs + table + u" (A NUMBER)"_qs);
        w->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
        w->OpenQuery(select)->Close();
        w->ExecSQL(u"ALTER SESSION SET SQL_TRACE = FALSE"_qs);
        TvnWindowArgs args;
        args.Name = sid;
        args.Owner = serial;
        auto *t = qobject_cast<TfrmTrace *>(main->OpenWindow(u"TfrmTrace"_qs, w, args));
        if (!t)
            return nullptr;
        t->chkTKPROF->setChecked(true);
        t->txtTracePgm->setText(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/tkprof"_qs);
        return t;
    }
    QString output() const
    {
        return QDir(Settings().Option.TempDir).filePath(u"k10204_ora_77.prf"_qs);
    }
    // Runs `act` once, from `timer`, when the window waits for the report
    // the tool did not write, as the status line says.
    void onceWaitingForTheReport(QTimer &timer, std::function<void()> act)
    {
        main->SetStatusText(2, QString());
        connect(&timer, &QTimer::timeout, main.get(), [this, &timer, act = std::move(act)] {
            if (!main->StatusText(2).contains(u"[ESC]"_qs))
                return;
            timer.stop();
            act();
        });
        timer.start(20);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    std::unique_ptr<FakeToolHome> tools;
    QTemporaryDir folder;
    QString trace;
};

void TestFrmTrace::initTestCase()
{
    main = StartAdminTest(sim, FrmtraceAlias);
    RegisterSessionWindows();
    TfrmTrace::Register();
    Exec(sim, FrmtraceAlias, "SYS", "GRANT SYSDBA TO systemx");
    Control(sim, std::string("instance.create alias=") + FileAlias + " profile=10.2.0.4");
    for (const char *sql : {"CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx"})
        Exec(sim, FileAlias, "SYS", sql);
    tools = std::make_unique<FakeToolHome>(QStringList{u"tkprof"_qs});
    QDir(folder.path()).mkpath(u"trace dir"_qs);
    trace = folder.filePath(u"trace dir/k10204_ora_77.trc"_qs);
    writeFile(trace, TraceText);
}

void TestFrmTrace::init()
{
    dba = LogonDba(main.get(), FrmtraceAlias);
    Settings().TrcOption = TTrcOption{};
    Settings().Option.TempDir = folder.filePath(u"temp/"_qs);
    QFile::remove(tools->home() + u"/tkprof.record"_qs);
    QFile::remove(output());
}

void TestFrmTrace::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmTrace::argumentsReachTheTool_data()
{
    QTest::addColumn<int>("mode");       // 0 normal, 1 SYSDBA logon
    QTest::addColumn<bool>("plan");
    QTest::addColumn<QString>("user");   // empty: the current user
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("print");
    QTest::addColumn<QStringList>("keys"); // chosen in this order
    QTest::addColumn<QStringList>("tail"); // expected after the two files
    QTest::newRow("sort keys without blanks, in the list's order")
        << 0 << false << QString() << QString() << QString() << QStringList{u"PRSCU"_qs, u"EXECU"_qs}
        << QStringList{u"Aggregate=yes"_qs, u"sys=no"_qs, u"sort=EXECU,PRSCU"_qs};
    QTest::newRow("no plan: no explain and no table")
        << 0 << false << QString() << u"SCOTT.PLAN_TABLE"_qs << u"5"_qs << QStringList{u"FCHROW"_qs}
        << QStringList{u"print=5"_qs, u"Aggregate=yes"_qs, u"sys=no"_qs, u"sort=FCHROW"_qs};
    QTest::newRow("print 0 passes none") << 0 << false << QString() << QString() << u"0"_qs << QStringList()
                                         << QStringList{u"Aggregate=yes"_qs, u"sys=no"_qs};
    QTest::newRow("current user as SYSDBA, plan table")
        << 1 << true << QString() << u"SCOTT.PLAN_TABLE"_qs << QString() << QStringList()
        << QStringList{u"explain='systemx/manager@K10204 AS SYSDBA'"_qs, u"table=SCOTT.PLAN_TABLE"_qs,
                       u"Aggregate=yes"_qs, u"sys=no"_qs};
    QTest::newRow("chosen user trimmed, lower-case plan table quoted")
        << 0 << true << u" hr "_qs << u"HR.my_plan"_qs << QString() << QStringList()
        << QStringList{u"explain='hr/o''k@K10204'"_qs, u"table=HR.\"my_plan\""_qs, u"Aggregate=yes"_qs,
                       u"sys=no"_qs};
}

void TestFrmTrace::argumentsReachTheTool()
{
    QFETCH(int, mode);
    QFETCH(bool, plan);
    QFETCH(QString, user);
    QFETCH(QString, table);
    QFETCH(QString, print);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, tail);
    TfrmObject *w = mode == 1 ? TfrmObject::Create(main.get(), 1, u"manager"_qs, u"systemx"_qs,
                                                   QString::fromLatin1(FrmtraceAlias))
                              : dba;
    tools->setScript(u"tkprof"_qs, u"writearg 2 report\n"_qs);
    TfrmTrace *t = prepared(w);
    QVERIFY(t);
    t->chkPlan->setChecked(plan);
    if (!user.isEmpty()) {
        t->rdoSelectUser->setChecked(true);
        t->txtUserID->setText(user);
        t->txtPass->setText(u"o'k "_qs);
    }
    // The table box takes what is typed in upper case; set directly, the
    // lower-case name shows the quoting.
    t->txtPlanTable->setText(table);
    t->txtPrint->setText(print);
    for (const QString &key : keys)
        for (int i = 0; i < t->lstAll->count(); ++i)
            if (TkprofSortKey(t->lstAll->item(i)->text()) == key)
                t->lstAll->item(i)->setSelected(true);
    t->btnIns->click();
    RecordedMessages messages;
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QCOMPARE(messages.texts, QStringList());
    const QList<QJsonObject> calls = tools->calls(u"tkprof"_qs);
    QCOMPARE(calls.size(), 1);
    const QStringList argv = FakeToolHome::argv(calls[0]);
    QCOMPARE(argv.mid(1, 2), (QStringList{trace, output()}));
    QCOMPARE(argv.mid(3), tail);
    QCOMPARE(t->txtTKPROF->text(), u"report"_qs);
}

void TestFrmTrace::outputWithNulBytesIsShownWithBlanks()
{
    tools->setScript(u"tkprof"_qs, u"out TKPROF: Release\nwritearg 2 a\\0b\\0\\0c\\n\n"_qs);
    TfrmTrace *t = prepared(dba);
    QVERIFY(t);
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QCOMPARE(t->txtTKPROF->text(), u"a b  c\n"_qs);
    // The file itself was cleaned in place; the tool's own output is not shown.
    QFile file(output());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a b  c\n"));
}

void TestFrmTrace::lateOutputIsWaitedFor()
{
    // An old report must not pass for the new one while the tool works.
    writeFile(output(), "stale");
    tools->setScript(u"tkprof"_qs, u"later 1300 2 fresh report\n"_qs);
    TfrmTrace *t = prepared(dba);
    QVERIFY(t);
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    // Only the child the tool left behind writes this, after the tool ended.
    QCOMPARE(t->txtTKPROF->text(), u"fresh report"_qs);
}

void TestFrmTrace::escapeStopsTheWaitQuietly()
{
    tools->setScript(u"tkprof"_qs, u"exit 0\n"_qs);
    TfrmTrace *t = prepared(dba);
    QVERIFY(t);
    RecordedMessages messages;
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    // The key comes once the window waits for the report.
    QTimer press;
    onceWaitingForTheReport(press, [this] {
        QApplication::postEvent(main.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    // Should Escape go unheard, the report comes after all and is shown.
    QTimer late;
    late.setSingleShot(true);
    connect(&late, &QTimer::timeout, main.get(), [this] { writeFile(output(), "late"); });
    late.start(60000);
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QVERIFY(!press.isActive());
    QVERIFY(late.isActive());
    QCOMPARE(messages.texts, QStringList());
    QCOMPARE(t->txtTKPROF->text(), QString());
    // The stopped run shows nothing, and no file has been made for it.
    QVERIFY(!QFile::exists(output()));
    QCOMPARE(tools->calls(u"tkprof"_qs).size(), 1);
}

void TestFrmTrace::waitKeepsTheProgramAliveInTheBackground()
{
    // The tool writes no report: a timer of this program writes it once the
    // window waits, so that the report comes only if the wait turns the
    // event loop. Should it not, a thread of its own ends the wait later
    // with another text.
    tools->setScript(u"tkprof"_qs, u"exit 0\n"_qs);
    TfrmTrace *t = prepared(dba);
    QVERIFY(t);
    // Another program in front: no window of ours is active.
    QApplication::setActiveWindow(nullptr);
    QTimer write;
    onceWaitingForTheReport(write, [this] { writeFile(output(), "report"); });
    std::mutex lateLock;
    std::condition_variable lateWake;
    bool waitEnded = false;
    std::thread late([&] {
        std::unique_lock lock(lateLock);
        if (!lateWake.wait_for(lock, std::chrono::seconds(60), [&] { return waitEnded; }))
            writeFile(output(), "late");
    });
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    {
        std::lock_guard lock(lateLock);
        waitEnded = true;
    }
    lateWake.notify_all();
    late.join();
    QCOMPARE(t->txtTKPROF->text(), u"report"_qs);
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
}

void TestFrmTrace::missingFileAndToolAreRefused()
{
    TfrmTrace *t = prepared(dba);
    QVERIFY(t);
    RecordedMessages messages;
    t->txtTracePgm->setText(folder.filePath(u"no-tkprof"_qs));
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QCOMPARE(messages.texts,
             QStringList{u"整形ツール(TKPROF)が見つかりません。\r\nファイル名を入力して下さい。"_qs});
    QCOMPARE(t->pagTrace->currentWidget(), t->tabOption);

    messages.texts.clear();
    t->txtTraceFile->setText(folder.filePath(u"gone.trc"_qs));
    t->pagTrace->setCurrentWidget(t->tabLog);
    QCOMPARE(messages.texts,
             QStringList{u"指定したトレースファイルが見つかりません。\r\nトレースファイル名を入力して下さい。"_qs});
    messages.texts.clear();
    t->txtTraceFile->clear();
    t->btnRollback->trigger();
    QCOMPARE(messages.texts, QStringList{u"トレースファイル名を入力して下さい。"_qs});
    QCOMPARE(tools->calls(u"tkprof"_qs).size(), 0);
}

void TestFrmTrace::failingToolIsReported()
{
    tools->setScript(u"tkprof"_qs, u"out TKPROF: Release 10.2\nout\n"
                                   "out error connecting to database using: scott/secret@K10204\n"
                                   "out ORA-01017: invalid username/password; logon denied\nexit 1\n"_qs);
    TfrmTrace *t = prepared(dba);
    QVERIFY(t);
    t->rdoSelectUser->setChecked(true);
    t->txtUserID->setText(u"scott"_qs);
    t->txtPass->setText(u"secret"_qs);
    RecordedMessages messages;
    // Should the window wait for a file that never comes, Escape ends it
    // quietly and the failure goes untold.
    QTimer escape;
    escape.setSingleShot(true);
    connect(&escape, &QTimer::timeout, main.get(), [this] {
        QApplication::postEvent(main.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    escape.start(60000);
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QVERIFY(escape.isActive());
    QCOMPARE(messages.texts,
             QStringList{u"整形ツール(TKPROF)の実行に失敗しました。(終了コード 1)\r\n\r\n"
                         "error connecting to database using: scott/********@K10204\r\n"
                         "ORA-01017: invalid username/password; logon denied"_qs});
    QCOMPARE(t->txtTKPROF->text(), QString());

    // A tool that cannot be started is told too.
    messages.texts.clear();
    QFile plain(folder.filePath(u"not-a-program"_qs));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    t->txtTracePgm->setText(plain.fileName());
    t->pagTrace->setCurrentWidget(t->tabLog);
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"整形ツール(TKPROF)を起動できませんでした。\r\n"_qs),
             qPrintable(messages.texts[0]));
}

void TestFrmTrace::optionsAndTraceFolderAreKept()
{
    Settings().TrcOption.Path = {u"OTHER=/x/"_qs, QString::fromLatin1(FrmtraceAlias).toLower() + u"=/old/"_qs};
    TfrmTrace *t = openFile(dba, trace);
    QVERIFY(t);
    // The file opened on the raw page.
    QCOMPARE(t->pagTrace->currentWidget(), t->tabLog);
    QVERIFY(t->txtLog->text().contains(u"SELECT '日本' FROM DUAL"_qs));
    QVERIFY(!t->pagTrace->isTabVisible(t->pagTrace->indexOf(t->tabTKPROF)));
    QVERIFY(!t->lstAll->isEnabled());
    t->chkTKPROF->setChecked(true);
    QVERIFY(t->pagTrace->isTabVisible(t->pagTrace->indexOf(t->tabTKPROF)));
    QVERIFY(t->rdoCurrentUser->isChecked());
    QVERIFY(!t->txtUserID->isEnabled());
    t->rdoSelectUser->setChecked(true);
    QVERIFY(t->txtUserID->isEnabled());
    t->txtUserID->setText(u"hr"_qs);
    t->txtPass->setText(u"secret"_qs);
    t->pagTrace->setCurrentWidget(t->tabOption);
    // Viewing a file of another folder makes that folder the server's.
    const QString stored = TraceFolderFor(Settings().TrcOption.Path, dba->ServerName());
    QCOMPARE(stored, folder.filePath(u"trace dir/"_qs));
    QCOMPARE(Settings().TrcOption.Path.filter(u"=/old/"_qs), QStringList());
    QVERIFY(Settings().TrcOption.Path.contains(u"OTHER=/x/"_qs));
    QCOMPARE(Settings().TrcOption.PlanUser, u"hr"_qs);
    QCOMPARE(Settings().TrcOption.PlanPass, u"secret"_qs);
    QVERIFY(Settings().TrcOption.TKPROF);
    // An empty name stores no folder and forgets none.
    RecordedMessages messages;
    t->txtTraceFile->clear();
    t->pagTrace->setCurrentWidget(t->tabLog);
    QCOMPARE(TraceFolderFor(Settings().TrcOption.Path, dba->ServerName()), stored);
    // Choosing the current user again empties the account boxes.
    t->rdoCurrentUser->click();
    QCOMPARE(t->txtUserID->text(), QString());
    QCOMPARE(t->txtPass->text(), QString());
}

void TestFrmTrace::savedSortLineOutsideTheListStays()
{
    const QString known = TkprofSortItems().at(12);
    const QString foreign = QString(40, u' ') + u"OLDKEY"_qs;
    Settings().TrcOption.Sort = foreign + u"\n"_qs + known;
    TfrmTrace *t = openFile(dba, trace);
    QVERIFY(t);
    QCOMPARE(t->lstSelect->count(), 2);
    QCOMPARE(t->lstAll->count(), 22);
    QVERIFY(t->lstAll->findItems(known, Qt::MatchExactly).isEmpty());
    // Moved back, an item goes to the end of the available keys.
    t->chkTKPROF->setChecked(true);
    t->lstSelect->findItems(known, Qt::MatchExactly).first()->setSelected(true);
    QTest::keyClick(t->lstSelect, Qt::Key_Delete);
    QCOMPARE(t->lstAll->item(22)->text(), known);
    QCOMPARE(t->lstSelect->count(), 1);
}

void TestFrmTrace::sessionTracedAndFormattedOnTheSimulator()
{
    TfrmObject *other = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmtraceAlias));
    const qint32 otherSid =
        rowsOf(dba, u"SELECT MAX(SID) FROM V$SESSION WHERE USERNAME = 'SCOTT'"_qs).value(0).toInt();
    const QString udump = rowsOf(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'user_dump_dest'"_qs).value(0);
    Settings().TrcOption.Path = {QString::fromLatin1(FrmtraceAlias) + u"="_qs + udump + u"/"_qs};
    auto *s = qobject_cast<TfrmSession *>(main->OpenWindow(u"TfrmSession"_qs, dba));
    QVERIFY(s);
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < s->lstSession->topLevelItemCount(); ++i)
        if (s->lstSession->topLevelItem(i)->text(0).trimmed().toInt() == otherSid)
            row = s->lstSession->topLevelItem(i);
    QVERIFY(row);
    QVERIFY(!s->actTraceView->isEnabled());
    row->setSelected(true);
    QVERIFY(s->actTraceView->isEnabled());
    const QString serial = row->text(7).trimmed();
    RecordedMessages messages;
    s->actTraceOn->trigger();
    other->OpenQuery(u"SELECT EMPNO FROM EMP WHERE EMPNO > 0"_qs)->Close();
    other->OpenQuery(u"SELECT EMPNO FROM EMP WHERE EMPNO > 0"_qs)->Close();
    s->actTraceOff->trigger();

    s->actTraceView->trigger();
    auto traces = main->findChildren<TfrmTrace *>();
    QCOMPARE(traces.size(), 1);
    TfrmTrace *t = traces.first();
    QCOMPARE(t->windowTitle(),
             u"トレース - "_qs + QString::number(otherSid) + u"."_qs + serial + u" @ "_qs + dba->ServerName());
    QCOMPARE(t->txtTraceFile->text(), dba->GetTraceFileName(QString::number(otherSid), serial));
    QCOMPARE(t->pagTrace->currentWidget(), t->tabLog);
    QVERIFY(t->txtLog->text().contains(u"SELECT EMPNO FROM EMP WHERE EMPNO > 0"_qs));
    // A second request for the same session brings the first window forward.
    s->actTraceView->trigger();
    QCOMPARE(main->findChildren<TfrmTrace *>().size(), 1);

    t->chkTKPROF->setChecked(true);
    t->chkPlan->setChecked(false);
    t->txtTracePgm->setText(QString::fromUtf8(SIM_HOME_DIR) + u"/bin/tkprof"_qs);
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    const QString report = t->txtTKPROF->text();
    QVERIFY2(report.contains(u"SELECT EMPNO FROM EMP WHERE EMPNO > 0"_qs), qPrintable(report));
    QVERIFY2(report.contains(u"OVERALL TOTALS"_qs), qPrintable(report));
    QCOMPARE(messages.texts, (QStringList{u"トレースを開始しました。"_qs, u"トレースを終了しました。"_qs}));
}

void TestFrmTrace::deadlockHistoryOpensItsTraceFile()
{
    QTemporaryDir alerts;
    writeFile(alerts.filePath(u"alert_k.log"_qs),
              "Wed May 01 10:00:00 2024\nORA-00060: Deadlock detected. More info in file " + trace.toUtf8() +
                  ".\n");
    Settings().AlertPathList = {QString::fromLatin1(FrmtraceAlias) + u"="_qs + alerts.path() + u"/"_qs};
    auto *lock = qobject_cast<TfrmLock *>(main->OpenWindow(u"TfrmLock"_qs, dba));
    QVERIFY(lock);
    lock->btnDeadLock->click();
    QCOMPARE(lock->lstDeadLock->topLevelItemCount(), 1);
    QVERIFY(!lock->actTraceView->isEnabled());
    lock->lstDeadLock->topLevelItem(0)->setSelected(true);
    QVERIFY(lock->actTraceView->isEnabled());
    lock->actTraceView->trigger();
    const auto traces = main->findChildren<TfrmTrace *>();
    QCOMPARE(traces.size(), 1);
    QCOMPARE(traces.first()->windowTitle(), u"トレース - "_qs + trace);
    QCOMPARE(traces.first()->txtTraceFile->text(), trace);
    QVERIFY(traces.first()->txtLog->text().contains(u"SESSION ID:(12.345)"_qs));
}

void TestFrmTrace::planTakenThroughTheCurrentAccount()
{
    TfrmTrace *t = tracedOnTheFileInstance(u"PLANNED"_qs, u"SELECT A FROM PLANNED WHERE A > 0"_qs);
    QVERIFY(t);
    RecordedMessages messages;
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    QCOMPARE(messages.texts, QStringList());
    const QString report = t->txtTKPROF->text();
    QVERIFY2(report.contains(u"SELECT A FROM PLANNED WHERE A > 0"_qs), qPrintable(report));
    QVERIFY2(report.contains(u"Execution Plan"_qs), qPrintable(report));
}

void TestFrmTrace::wrongPlanPasswordStillGivesTheReport()
{
    TfrmTrace *t = tracedOnTheFileInstance(u"PLANNED2"_qs, u"SELECT A FROM PLANNED2 WHERE A > 1"_qs);
    QVERIFY(t);
    t->chkPlan->setChecked(true);
    t->rdoSelectUser->setChecked(true);
    t->txtUserID->setText(u"systemx"_qs);
    t->txtPass->setText(u"wrongpass"_qs);
    RecordedMessages messages;
    QTimer::singleShot(8000, main.get(), [this] {
        QApplication::postEvent(main.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    t->pagTrace->setCurrentWidget(t->tabTKPROF);
    // The report without plans, and the tool's words about the logon.
    const QString report = t->txtTKPROF->text();
    QVERIFY2(report.contains(u"SELECT A FROM PLANNED2 WHERE A > 1"_qs), qPrintable(report));
    QVERIFY2(report.contains(u"OVERALL TOTALS"_qs), qPrintable(report));
    QVERIFY(!report.contains(u"Execution Plan"_qs));
    QCOMPARE(messages.texts.size(), 1);
    const QString said = messages.texts.value(0);
    QVERIFY2(said.startsWith(u"整形ツール(TKPROF)のメッセージ:\r\n\r\nerror connecting to database using: systemx"_qs),
             qPrintable(said));
    QVERIFY2(said.contains(u"ORA-01017"_qs), qPrintable(said));
    QVERIFY2(said.endsWith(u"EXPLAIN PLAN option disabled."_qs), qPrintable(said));
    QVERIFY(!said.contains(u"wrongpass"_qs));
}

void TestFrmTrace::sortKeysLineUpInTheLists()
{
    Settings().TrcOption.Sort = TkprofSortItems().at(3);
    TfrmTrace *t = openFile(dba, trace);
    QVERIFY(t);
    // Every key starts at the same place in both lists, Japanese, half-width
    // katakana and ASCII captions alike.
    QSet<int> starts;
    for (QListWidget *list : {t->lstSelect, t->lstAll}) {
        const QFontMetrics fm(list->font());
        for (int i = 0; i < list->count(); ++i) {
            const QString text = list->item(i)->text();
            const QString key = TkprofSortKey(text);
            QVERIFY2(!key.isEmpty(), qPrintable(text));
            starts << fm.horizontalAdvance(text.left(text.lastIndexOf(key)));
        }
    }
    QCOMPARE(t->lstSelect->count() + t->lstAll->count(), int(TkprofSortItems().size()));
    QCOMPARE(starts.size(), 1);
}

void TestFrmTrace::screenshot()
{
    Settings().TrcOption.Sort = TkprofSortItems().at(5);
    Settings().TrcOption.TKPROF = true;
    TfrmTrace *t = openFile(dba, trace);
    QVERIFY(t);
    t->parentWidget()->resize(860, 600);
    t->pagTrace->setCurrentWidget(t->tabOption);
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmtrace.png"_qs;
    QVERIFY(t->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmTrace)
#include "tst_frmtrace.moc"
