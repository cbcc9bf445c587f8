// The load test against the simulator: sixteen sessions running a workload
// whose totals are known (every insert that ran is there, checked through a
// second session), row-lock waits provoked and charted, the system
// statistics listed after the user agreed to gather them; a stop in the
// middle that breaks the running calls, rolls back each session's open work
// and is reported once the sessions are gone, also while they wait for a row
// that is let go at the stop; a window closed while its workers run; failing commands
// and a failing logon with and without "エラーを無視する"; import of a
// script and a trace file; script and workbook output; and the chart.
#include "../../admin/gui/adminfixture.h"
#include "../../platform/savetarget.h"
#include "../../platform/workbook/xlsxdump.h"

#include "access/odoraQuery.h"
#include "controls/vngrid.h"
#include "main/vnfiledlg.h"
#include "platform/workbook.h"
#include "sqltext/vnmemo.h"
#include "tuning/fdbtest.h"

#include <QButtonGroup>
#include <QChartView>
#include <QProgressBar>
#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmdbtestAlias = "L10204";

qreal maxY(const QLineSeries *s)
{
    qreal m = 0;
    for (const QPointF &p : s->points())
        m = std::max(m, p.y());
    return m;
}

} // namespace

class TestFrmDBTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sixteenSessionsKeepEveryInsert();
    void sessionsStartedApartAreAllCounted();
    void stopBreaksRunningCalls();
    void cancelRollsBackWorkWaitingOnALock();
    void closingWaitsForTheWorkers();
    void failingCommand_data();
    void failingCommand();
    void failedLogonIsTheFirstError();
    void sessionCountMustBePositive();
    void importOfScriptAndTrace();
    void importOfALongScriptInOnePass();
    void gridRowsAppendInsertDelete();
    void userWithoutDbaSeesNoLockFigures();
    void scriptOutputLeavesOutSlashRows();
    void outputsKeepTheOldFileOrWriteThroughTheLink_data();
    void outputsKeepTheOldFileOrWriteThroughTheLink();
    void mainWindowActionOpensTheWindow();

private:
    TfrmDBTest *open(TfrmObject *w)
    {
        return qobject_cast<TfrmDBTest *>(main->OpenWindow(u"TfrmDBTest"_qs, w));
    }
    // Runs the window's rows as SCOTT and waits for the end of the run.
    void runAsScott(TfrmDBTest *t, int sessions, const QStringList &rows, bool ignoreErrors = true)
    {
        t->SetCommandRows(rows);
        t->txtSesCount->setText(QString::number(sessions));
        t->spnTime->setValue(0);
        t->rdoUserID->button(1)->click();
        t->txtUserID->setText(u"scott"_qs);
        t->txtPassword->setText(u"tiger"_qs);
        t->chkError->setChecked(ignoreErrors);
        t->actExec->trigger();
    }
    static bool ended(TfrmDBTest *t)
    {
        const auto s = t->Runner()->State();
        return s == dbtest::TState::Done || s == dbtest::TState::Aborted;
    }
    static bool workersGone(TfrmDBTest *t)
    {
        for (const dbtest::TvnThread *w : t->Runner()->Workers())
            if (!w->isFinished())
                return false;
        return true;
    }
    // A figure read through a session of its own (SCOTT's, or the DBA's).
    qint64 count(const QString &sql, TfrmObject *w = nullptr)
    {
        return rowsOf(w ? w : scott, sql).value(0).toLongLong();
    }
    qint64 scottSessions()
    {
        return count(u"SELECT COUNT(*) FROM v$session WHERE username = 'SCOTT'"_qs, dba);
    }
    // SCOTT's sessions in a call.
    qint64 scottCalls()
    {
        return count(u"SELECT COUNT(*) FROM v$session WHERE username = 'SCOTT' AND status = 'ACTIVE'"_qs, dba);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr, *scott = nullptr;
    QTemporaryDir dir;
};

void TestFrmDBTest::initTestCase()
{
    main = StartAdminTest(sim, FrmdbtestAlias);
    RegisterLoadTestWindow();
    Exec(sim, FrmdbtestAlias, "SYS", "GRANT EXECUTE ON DBMS_LOCK TO scott");
    Exec(sim, FrmdbtestAlias, "SCOTT", "CREATE TABLE lt_rows (n NUMBER)");
    Exec(sim, FrmdbtestAlias, "SCOTT", "CREATE TABLE lt_hot (id NUMBER PRIMARY KEY, n NUMBER)");
    Exec(sim, FrmdbtestAlias, "SCOTT", "INSERT INTO lt_hot VALUES (1, 0)");
}

void TestFrmDBTest::init()
{
    dba = LogonDba(main.get(), FrmdbtestAlias);
    scott = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmdbtestAlias));
    Exec(sim, FrmdbtestAlias, "SCOTT", "DELETE FROM lt_rows");
    Exec(sim, FrmdbtestAlias, "SCOTT", "UPDATE lt_hot SET n = 0");
    Settings().Option.ExcelDir = dir.path() + u"/"_qs;
}

void TestFrmDBTest::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmDBTest::sixteenSessionsKeepEveryInsert()
{
    TfrmDBTest *t = open(dba);
    QVERIFY(t);
    QVERIFY(!t->pnlStat->isHidden());
    actiontest::Answers answers;
    // Each session holds the hot row while it sleeps: the others wait for it.
    runAsScott(t, 16,
               {u"INSERT INTO lt_rows VALUES (1)"_qs, u"INSERT INTO lt_rows VALUES (2)"_qs,
                u"SELECT COUNT(*) FROM lt_rows\r\n/\r\n"_qs, u"UPDATE lt_hot SET n = n + 1 WHERE id = 1"_qs,
                u"BEGIN DBMS_LOCK.SLEEP(0.1); END;"_qs, u"   "_qs, u"COMMIT"_qs});
    QVERIFY(t->pnlExec->isVisible());
    QVERIFY(!t->actExec->isEnabled());
    QVERIFY(t->btnCancel->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(ended(t), 60000);
    QCOMPARE(t->Runner()->State(), dbtest::TState::Done);
    QVERIFY2(t->Runner()->FirstError().isEmpty(), qPrintable(t->Runner()->FirstError()));
    // The gathering was asked for before it started.
    QVERIFY(answers.texts().join(u'|').contains(u"システム統計を収集しますか"_qs));

    // Every command ran in every session, and every insert is there.
    QCOMPARE(t->Runner()->Run()->Succeeded.load(), qint64(16 * 6));
    QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows"_qs), qint64(32));
    QCOMPARE(count(u"SELECT n FROM lt_hot WHERE id = 1"_qs), qint64(16));

    // From the sixth running worker on, logons went through this thread.
    const auto &workers = t->Runner()->Workers();
    QCOMPARE(int(workers.size()), 16);
    QVERIFY(!workers.front()->OpenedOnUiThread());
    QVERIFY(std::any_of(workers.begin(), workers.end(), [](auto *w) { return w->OpenedOnUiThread(); }));
    QVERIFY(workersGone(t));

    // The chart: from (0, 0) to all sixteen; the lock waits in seconds.
    const QList<QPointF> done = t->Series1->points();
    QVERIFY(done.size() >= 2);
    QCOMPARE(done.front(), QPointF(0, 0));
    QCOMPARE(done.back().y(), 16.0);
    QVERIFY2(maxY(t->Series2) >= 1, "no lock wait charted");
    QVERIFY(t->Runner()->LockFigure() >= 1000);
    const QString log = t->txtLog->text();
    QVERIFY(log.startsWith(u"負荷テストが完了しました。"_qs));
    QVERIFY(log.contains(u"接続セッション数 : 16"_qs));
    QVERIFY(log.contains(u"  うち処理完了数 : 16"_qs));
    QVERIFY(log.contains(u"ミリ秒"_qs));
    QCOMPARE(t->pgsProc->value(), 100);

    // The statistics gathered during the run, only the explained ones.
    QVERIFY(t->lstStat->topLevelItemCount() >= 1);
    for (int i = 0; i < t->lstStat->topLevelItemCount(); ++i)
        QVERIFY(!t->lstStat->topLevelItem(i)->text(2).isEmpty());
    QVERIFY(!t->lstStat->findItems(u"CPUSPEED"_qs, Qt::MatchExactly).isEmpty());
    QVERIFY(rowsOf(dba, u"SELECT PVAL2 FROM SYS.AUX_STATS$ WHERE PNAME = 'STATUS'"_qs).contains(u"COMPLETED"_qs));

    // The workbook: one row per chart point after the header, then the list.
    QVERIFY(t->mnuOutputExcel->isEnabled());
    const QString target = dir.path() + u"/out/DBTEST.xlsx"_qs;
    {
        ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) -> std::optional<QString> { return target; });
        t->mnuOutputExcel->trigger();
    }
    const QJsonObject cells =
        DumpWorkbook(target).value(u"sheets"_qs).toArray().at(0).toObject().value(u"cells"_qs).toObject();
    auto text = [&](const QString &ref) { return cells.value(ref).toObject().value(u"v"_qs).toVariant().toString(); };
    QCOMPARE(text(u"A1"_qs), u"時間"_qs);
    QCOMPARE(text(u"C1"_qs), u"ロック発生"_qs);
    QCOMPARE(text(u"A2"_qs), u"0"_qs);
    QCOMPARE(text(u"B2"_qs), u"0"_qs);
    const int last = int(done.size()) + 1;
    QCOMPARE(text(u"B"_qs + QString::number(last)), u"16"_qs);
    QVERIFY(!cells.contains(u"A"_qs + QString::number(last + 1)));
    QCOMPARE(text(u"A"_qs + QString::number(last + 2)), u"統計情報"_qs);
    QCOMPARE(Settings().Option.ExcelDir, dir.path() + u"/out/"_qs);

    // The chart as the user sees it.
    t->pagDBTest->setCurrentWidget(t->tabResult);
    t->parentWidget()->resize(900, 620);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(100);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmdbtest_chart.png"_qs;
    QVERIFY(t->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

// Three sessions a second apart, the last done before the progress tick
// that sees it: the summary counts the three that logged on and the three
// that finished, as the rows they left say. The run's clock and ticks are
// driven by the test; the sessions are real.
void TestFrmDBTest::sessionsStartedApartAreAllCounted()
{
    TfrmDBTest *t = open(scott);
    QVERIFY(t);
    t->SetCommandRows({u"INSERT INTO lt_rows VALUES (7)"_qs, u"COMMIT"_qs});
    t->txtSesCount->setText(u"3"_qs);
    t->spnTime->setValue(1);
    t->rdoUserID->button(0)->click();
    dbtest::TDBTestRunner *r = t->Runner();
    r->RealTimers = false;
    qint64 now = 50000;
    r->Clock = [&now] { return now; };
    t->actExec->trigger();
    for (int i = 0; i < 3; ++i) {
        now += 1000;
        r->SessionTick();
        now += 1;
        r->StatTick();
    }
    QTRY_COMPARE_WITH_TIMEOUT(r->FinishedCount(), 3, 60000);
    r->StatTick();
    QCOMPARE(r->State(), dbtest::TState::Done);
    QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows WHERE n = 7"_qs), qint64(3));
    const QString log = t->txtLog->text();
    QVERIFY2(log.contains(u"経過時間         : 2秒"_qs), qPrintable(log));
    QVERIFY2(log.contains(u"接続セッション数 : 3"_qs) && log.contains(u"うち処理完了数 : 3"_qs),
             qPrintable(log));
}

void TestFrmDBTest::stopBreaksRunningCalls()
{
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    answers.questionButton = IDNO; // no statistics gathering
    // The sleeps outlast any wait of the test: the counts below tell a
    // broken sleep from one that ran out.
    runAsScott(t, 4,
               {u"INSERT INTO lt_rows VALUES (1)"_qs, u"BEGIN DBMS_LOCK.SLEEP(120); END;"_qs,
                u"INSERT INTO lt_rows VALUES (2)"_qs, u"COMMIT"_qs});
    QVERIFY(t->pnlStat->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(t->Runner()->StatTimerOn(), 10000);
    // Every session has run its first insert and is in its sleep.
    QTRY_VERIFY_WITH_TIMEOUT(t->Runner()->Run()->Succeeded == 4, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(scottCalls(), qint64(4), 10000);
    // What the server holds at the moment the window says it stopped.
    qint64 sessionsAtStop = -1;
    connect(t->Runner(), &dbtest::TDBTestRunner::ProgressChanged, t, [&] {
        if (t->Runner()->State() == dbtest::TState::Aborted && sessionsAtStop < 0)
            sessionsAtStop = scottSessions();
    });
    t->btnCancel->click();
    // Until the workers have rolled back and logged off the run is stopping:
    // neither a new run nor a second cancel.
    QCOMPARE(t->Runner()->State(), dbtest::TState::Stopping);
    QVERIFY(t->txtLog->text().startsWith(u"負荷テストを中止しています..."_qs));
    QVERIFY(!t->actExec->isEnabled());
    QVERIFY(!t->btnCancel->isEnabled());
    const QString picture = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmdbtest_stopping.png"_qs;
    QVERIFY(t->grab().save(picture));
    qInfo("picture written to %s", qPrintable(picture));
    QTRY_COMPARE_WITH_TIMEOUT(t->Runner()->State(), dbtest::TState::Aborted, 60000);
    QCOMPARE(sessionsAtStop, qint64(1));
    QVERIFY(t->txtLog->text().startsWith(u"負荷テストを中断しました。"_qs));
    QVERIFY(t->actExec->isEnabled());
    QVERIFY(!t->mnuOutputExcel->isEnabled());
    // The sleeps were broken, not waited out; nothing after them ran.
    QTRY_VERIFY_WITH_TIMEOUT(workersGone(t), 60000);
    const auto &run = *t->Runner()->Run();
    QCOMPARE(run.Failed.load(), qint64(4));
    QCOMPARE(run.Succeeded.load(), qint64(4));
    QVERIFY2(run.FirstError().contains(u"ORA-01013"_qs), qPrintable(run.FirstError()));
    // The inserts the sessions had made were rolled back, not committed by
    // their logoff.
    QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows"_qs), qint64(0));
    QCOMPARE(scottSessions(), qint64(1));
}

void TestFrmDBTest::cancelRollsBackWorkWaitingOnALock()
{
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    answers.questionButton = IDNO;
    TfrmObject *holder = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmdbtestAlias));
    holder->ExecSQL(u"UPDATE lt_hot SET n = 100 WHERE id = 1"_qs);
    runAsScott(t, 4,
               {u"INSERT INTO lt_rows VALUES (1)"_qs, u"UPDATE lt_hot SET n = n + 1 WHERE id = 1"_qs,
                u"ROLLBACK"_qs});
    // Every session has inserted and waits for the held row.
    QTRY_VERIFY_WITH_TIMEOUT(t->Runner()->Run() && t->Runner()->Run()->Succeeded == 4, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        count(u"SELECT COUNT(*) FROM v$session WHERE username = 'SCOTT' AND lockwait IS NOT NULL"_qs, dba), qint64(4),
        10000);
    t->btnCancel->click();
    // The row is let go at once: an update the break has not reached yet
    // gets it and finishes.
    holder->ExecSQL(u"ROLLBACK"_qs);
    QTRY_COMPARE_WITH_TIMEOUT(t->Runner()->State(), dbtest::TState::Aborted, 10000);
    // Read through another session: the workers committed nothing.
    QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows"_qs), qint64(0));
    QCOMPARE(count(u"SELECT n FROM lt_hot WHERE id = 1"_qs), qint64(0));
    QCOMPARE(scottSessions(), qint64(2));
    QVERIFY(t->txtLog->text().startsWith(u"負荷テストを中断しました。"_qs));
    QVERIFY(!t->txtLog->text().contains(u"経過時間         : -"_qs));
}

void TestFrmDBTest::closingWaitsForTheWorkers()
{
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    runAsScott(t, 3, {u"INSERT INTO lt_rows VALUES (1)"_qs, u"BEGIN DBMS_LOCK.SLEEP(120); END;"_qs});
    QTRY_VERIFY_WITH_TIMEOUT(t->Runner()->StatTimerOn(), 10000);
    // Every session has run its insert and is in its sleep.
    QTRY_VERIFY_WITH_TIMEOUT(t->Runner()->Run()->Succeeded == 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(scottCalls(), qint64(3), 10000);
    const std::shared_ptr<dbtest::TRunShared> run = t->Runner()->Run();
    QPointer<TfrmDBTest> guard(t);
    t->CloseForm();
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 60000);
    // The sleeps were broken, not waited out.
    QCOMPARE(run->Succeeded.load(), qint64(3));
    QCOMPARE(run->Failed.load(), qint64(3));
    // Nothing was left running: the sessions are gone, their open work rolled
    // back, and the gathering stopped.
    QCOMPARE(scottSessions(), qint64(1));
    QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows"_qs), qint64(0));
    QVERIFY(rowsOf(dba, u"SELECT PVAL2 FROM SYS.AUX_STATS$ WHERE PNAME = 'STATUS'"_qs).contains(u"COMPLETED"_qs));
}

void TestFrmDBTest::failingCommand_data()
{
    QTest::addColumn<bool>("ignore");
    QTest::newRow("shown and cancelled") << false;
    QTest::newRow("ignored") << true;
}

void TestFrmDBTest::failingCommand()
{
    QFETCH(bool, ignore);
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    answers.questionButton = IDNO;
    runAsScott(t, 3,
               {u"INSERT INTO lt_rows VALUES (1)"_qs, u"SELECT * FROM no_such_table"_qs,
                u"INSERT INTO lt_rows VALUES (2);"_qs, u"COMMIT"_qs},
               ignore);
    QTRY_VERIFY_WITH_TIMEOUT(ended(t), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(workersGone(t), 10000);
    QStringList errors;
    for (const QString &m : answers.texts())
        if (m.startsWith(u"コマンドNO:"_qs))
            errors << m;
    // Only the first failing command of the run is recorded.
    QVERIFY(t->Runner()->FirstError().startsWith(u"コマンドNO:2\r\n"_qs));
    QVERIFY(t->Runner()->FirstError().contains(u"ORA-00942"_qs));
    if (ignore) {
        QCOMPARE(t->Runner()->State(), dbtest::TState::Done);
        QVERIFY(errors.isEmpty());
        // The others ran on; the ";" of the third is sent and fails.
        QCOMPARE(t->Runner()->Run()->Failed.load(), qint64(6));
        QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows"_qs), qint64(3));
    } else {
        QCOMPARE(t->Runner()->State(), dbtest::TState::Aborted);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], t->Runner()->FirstError());
        QVERIFY(t->txtLog->text().startsWith(u"負荷テストを中断しました。"_qs));
    }
}

void TestFrmDBTest::failedLogonIsTheFirstError()
{
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    answers.questionButton = IDNO;
    t->SetCommandRows({u"SELECT 1 FROM DUAL"_qs});
    t->txtSesCount->setText(u"2"_qs);
    t->rdoUserID->button(1)->click();
    t->txtUserID->setText(u"scott"_qs);
    t->txtPassword->setText(u"wrong"_qs);
    t->chkError->setChecked(false);
    t->actExec->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(ended(t), 30000);
    QCOMPARE(t->Runner()->State(), dbtest::TState::Aborted);
    QVERIFY(t->Runner()->FirstError().contains(u"ORA-01017"_qs));
    QVERIFY(answers.texts().contains(t->Runner()->FirstError()));
    // The typed user and the password went to the settings record.
    QCOMPARE(Settings().DBTestOption.UserId, u"scott"_qs);
    QCOMPARE(Settings().DBTestOption.Session, 2);
    QCOMPARE(Settings().DBTestOption.Error, false);
}

void TestFrmDBTest::sessionCountMustBePositive()
{
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    t->SetCommandRows({u"SELECT 1 FROM DUAL"_qs});
    t->pagDBTest->setCurrentWidget(t->tabResult);
    t->txtSesCount->setText(u"0"_qs);
    t->actExec->trigger();
    QCOMPARE(answers.texts(), QStringList{u"接続数は0以上の整数で入力してください。"_qs});
    QCOMPARE(t->Runner()->State(), dbtest::TState::Idle);
    QCOMPARE(t->pagDBTest->currentWidget(), t->tabSetting);
    QVERIFY(t->pnlExec->isHidden());
}

void TestFrmDBTest::importOfScriptAndTrace()
{
    TfrmDBTest *t = open(dba);
    t->SetCommandRows({u"COMMIT"_qs});
    t->grdCommand->SetCurrentCell(1, 1);
    const QString script = dir.path() + u"/two.sql"_qs, trace = dir.path() + u"/orcl_ora_1.trc"_qs;
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("SELECT 1 FROM DUAL\r\n/\r\nINSERT INTO lt_rows\r\nVALUES (1)\r\n");
    s.close();
    QFile f(trace);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("=====================\nPARSING IN CURSOR #1 len=9 dep=0\nSELECT 'あ' FROM DUAL\nEND OF STMT\n"
            "EXEC #1:c=0,e=1\n=====================\nPARSING IN CURSOR #2 len=9 dep=0\nUPDATE t\nSET a = 1\n"
            "END OF STMT\n=====================\nPARSING IN CURSOR #3 len=9 dep=0\nDELETE FROM t\nEND OF STMT\n");
    f.close();
    QString file = script;
    TfrmDBTest::OpenFileProvider() = [&file](const QString &filter) {
        return filter.contains(u"*.TRC"_qs) ? file : QString();
    };
    t->btnTrace->trigger();
    QCOMPARE(t->CommandRows(),
             (QStringList{u"SELECT 1 FROM DUAL"_qs, u"INSERT INTO lt_rows\r\nVALUES (1)"_qs, u"COMMIT"_qs}));
    QCOMPARE(t->grdCommand->Cells(0, 3), u"3"_qs);
    QCOMPARE(t->grdCommand->Cells(0, 4), QString()); // the append row carries no number
    file = trace;
    t->grdCommand->SetCurrentCell(1, 4);
    t->btnTrace->trigger();
    QCOMPARE(t->CommandRows().mid(3),
             (QStringList{u"SELECT 'あ' FROM DUAL"_qs, u"UPDATE t\r\nSET a = 1"_qs, u"DELETE FROM t"_qs}));
    // A file that cannot be read imports nothing.
    file = dir.path() + u"/missing.sql"_qs;
    t->btnTrace->trigger();
    QCOMPARE(t->CommandRows().size(), 6);
    TfrmDBTest::OpenFileProvider() = nullptr;
}

// A script of many thousands of commands goes into the grid in one pass:
// the rows below move once, not once per command (row by row this took a
// minute).
void TestFrmDBTest::importOfALongScriptInOnePass()
{
    TfrmDBTest *t = open(dba);
    t->SetCommandRows({u"COMMIT"_qs});
    t->grdCommand->SetCurrentCell(1, 1);
    constexpr int kCommands = 40000;
    const QString script = dir.path() + u"/long.sql"_qs;
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    for (int i = 1; i <= kCommands; ++i)
        s.write("SELECT " + QByteArray::number(i) + " FROM DUAL\n/\n");
    s.close();
    TfrmDBTest::OpenFileProvider() = [&script](const QString &) { return script; };
    QSignalSpy inserted(t->grdCommand->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(t->grdCommand->model(), &QAbstractItemModel::rowsRemoved);
    t->btnTrace->trigger();
    TfrmDBTest::OpenFileProvider() = nullptr;
    // The grid grew once by the whole count.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0].at(2).toInt() - inserted[0].at(1).toInt() + 1, kCommands);
    QCOMPARE(removed.count(), 0);
    const QStringList rows = t->CommandRows();
    QCOMPARE(rows.size(), kCommands + 1);
    QCOMPARE(rows.first(), u"SELECT 1 FROM DUAL"_qs);
    QCOMPARE(rows[kCommands - 1], u"SELECT 40000 FROM DUAL"_qs);
    QCOMPARE(rows.last(), u"COMMIT"_qs);
    // The current row follows its text; the rows are numbered.
    QCOMPARE(t->grdCommand->Row(), kCommands + 1);
    QCOMPARE(t->grdCommand->Cells(0, kCommands + 1), QString::number(kCommands + 1));
}

void TestFrmDBTest::gridRowsAppendInsertDelete()
{
    TfrmDBTest *t = open(dba);
    QCOMPARE(t->grdCommand->RowCount(), 2); // the titles and the append row
    QVERIFY(!t->actExec->isEnabled());
    // Typing into the append row makes it a command and opens another.
    t->grdCommand->SetEditText(1, 1, u"SELECT 1 FROM DUAL"_qs);
    t->grdCommand->SetEditText(1, 2, u"COMMIT"_qs);
    QCOMPARE(t->CommandRows(), (QStringList{u"SELECT 1 FROM DUAL"_qs, u"COMMIT"_qs}));
    QCOMPARE(t->grdCommand->Cells(0, 2), u"2"_qs);
    QCOMPARE(t->grdCommand->Cells(0, 3), QString());
    QVERIFY(t->actExec->isEnabled());
    // A row goes in before the current one; the current row follows its text.
    t->grdCommand->SetCurrentCell(1, 2);
    t->btnInsert->trigger();
    QCOMPARE(t->CommandRows(), (QStringList{u"SELECT 1 FROM DUAL"_qs, QString(), u"COMMIT"_qs}));
    QCOMPARE(t->grdCommand->Cells(0, 3), u"3"_qs);
    t->grdCommand->SetCurrentCell(1, 2);
    t->btnDelete->trigger();
    QCOMPARE(t->CommandRows(), (QStringList{u"SELECT 1 FROM DUAL"_qs, u"COMMIT"_qs}));
    // Deleting the append row only empties it.
    t->grdCommand->SetCurrentCell(1, 3);
    t->grdCommand->SetCells(1, 3, u"x"_qs);
    t->btnDelete->trigger();
    QCOMPARE(t->grdCommand->RowCount(), 4);
    QCOMPARE(t->grdCommand->Cells(1, 3), QString());
}

void TestFrmDBTest::userWithoutDbaSeesNoLockFigures()
{
    TfrmDBTest *t = open(scott);
    QVERIFY(t->pnlStat->isHidden());
    QVERIFY(!t->Series2->isVisible());
    actiontest::Answers answers;
    t->SetCommandRows({u"INSERT INTO lt_rows VALUES (5)"_qs});
    t->txtSesCount->setText(u"2"_qs);
    t->spnTime->setValue(0);
    t->rdoUserID->button(0)->click();
    t->actExec->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(t->Runner()->State() == dbtest::TState::Done, 30000);
    // Not asked to gather; no lock line.
    QVERIFY(answers.texts().isEmpty());
    QVERIFY(!t->txtLog->text().contains(u"ロック"_qs));
    QCOMPARE(count(u"SELECT COUNT(*) FROM lt_rows WHERE n = 5"_qs), qint64(2));
    const QString target = dir.path() + u"/plain.xlsx"_qs;
    {
        ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) -> std::optional<QString> { return target; });
        t->mnuOutputExcel->trigger();
    }
    const QJsonObject cells =
        DumpWorkbook(target).value(u"sheets"_qs).toArray().at(0).toObject().value(u"cells"_qs).toObject();
    QVERIFY(cells.contains(u"B1"_qs));
    QVERIFY(!cells.contains(u"C1"_qs));
}

void TestFrmDBTest::scriptOutputLeavesOutSlashRows()
{
    TfrmDBTest *t = open(dba);
    actiontest::Answers answers;
    t->SetCommandRows({u"SELECT 1 FROM DUAL;"_qs, u"/"_qs, u""_qs, u"COMMIT"_qs});
    QVERIFY(t->mnuOutputScript->isEnabled());
    QString proposed;
    const QString target = dir.path() + u"/script.sql"_qs;
    {
        ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
            proposed = r.FileName;
            return target;
        });
        t->mnuOutputScript->trigger();
    }
    QVERIFY(proposed.endsWith(u"DBTEST.sql"_qs));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("SELECT 1 FROM DUAL\r\n/\r\nCOMMIT\r\n/\r\n"));
    QCOMPARE(answers.texts(), QStringList{u"スクリプトに出力しました。"_qs});
    // Clearing asks first; No keeps the rows.
    answers.questionButton = IDNO;
    t->btnClear->trigger();
    QCOMPARE(t->CommandRows().size(), 4);
    answers.questionButton = IDYES;
    t->btnClear->trigger();
    QVERIFY(t->CommandRows().isEmpty());
    QVERIFY(!t->actExec->isEnabled());
}

void TestFrmDBTest::outputsKeepTheOldFileOrWriteThroughTheLink_data()
{
    using vn::test::SaveTarget;
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<SaveTarget>("target");
    for (const bool workbook : {false, true}) {
        const char *what = workbook ? "workbook" : "script";
        for (const auto &[name, target] : vn::test::saveTargets())
            QTest::addRow("%s, %s", what, name) << workbook << target;
    }
}

void TestFrmDBTest::outputsKeepTheOldFileOrWriteThroughTheLink()
{
    QFETCH(bool, workbook);
    QFETCH(vn::test::SaveTarget, target);
    // Without the DBA's figures: nothing to gather, no question at the end.
    TfrmDBTest *t = open(scott);
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << u"INSERT INTO lt_rows VALUES (%1)"_qs.arg(i);
    if (workbook) {
        // A chart to write: a short run.
        actiontest::Answers run;
        runAsScott(t, 1, {u"SELECT 1 FROM DUAL"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(ended(t), 30000);
    }
    t->SetCommandRows(rows);
    QAction *output = workbook ? t->mnuOutputExcel : t->mnuOutputScript;
    QVERIFY(output->isEnabled());
    const vn::test::SaveTargetFile file(target, dir.path(), workbook ? u"kept.xlsx"_qs : u"kept.sql"_qs,
                                        "-- the user's own file\r\n");
    QVERIFY(file.made());
    actiontest::Answers answers;
    {
        ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &) -> std::optional<QString> { return file.path(); });
        std::optional<vn::test::FileSizeLimit> full;
        file.fill(full, 1024);
        output->trigger();
    }
    const QString problem = file.problemAfter(answers.texts(), workbook ? u"ファイルに出力しました。"_qs : u"スクリプトに出力しました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    if (workbook) {
        QCOMPARE(platform::Workbook::Open(file.target())->ActiveSheet()->Value(1, 1).toString(), u"時間"_qs);
    } else {
        const QByteArray bytes = file.bytes();
        QVERIFY(bytes.startsWith("INSERT INTO lt_rows VALUES (0)\r\n/\r\n"));
        QCOMPARE(bytes.count("INSERT INTO lt_rows"), 200);
    }
}

void TestFrmDBTest::mainWindowActionOpensTheWindow()
{
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actToolDBTest"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    act->trigger();
    QVERIFY(main->FindChildForm("vn::TfrmDBTest", u"DB負荷テスト - "_qs + main->GetCurrentDB()->ConnectionKey(),
                                false));
    act->trigger();
    int windows = 0;
    for (QWidget *form : main->ChildForms())
        windows += qobject_cast<TfrmDBTest *>(form) ? 1 : 0;
    QCOMPARE(windows, 1);
}

QTEST_MAIN(TestFrmDBTest)
#include "tst_frmdbtest.moc"
