// The lock monitor against the simulator: a session waiting on another
// thread for a row another session holds shows in red (the holder's lock
// type, the waiter's held mode), the filters by session type, and a real
// deadlock between two sessions found again in the deadlock history read
// from the alert logs, with the trace file it names.
#include "adminfixture.h"

#include "access/odoraQuery.h"
#include "admin/flock.h"
#include "admin/vnsessions.h"
#include "controls/vncomctrls.h"

#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <thread>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// The one simulator alias for every session in this file: the DBA logon, the waiter thread's
// server name, and the key in the stored alert-log folder list.
const char *const FrmlockAlias = "K10204";

// A SCOTT session on a thread of its own: locks row 1 of EMP, then updates
// row 2, which waits while another session holds it. code is the ORA code
// of the second update (0: done), -1 until it ends.
struct WaitingSession
{
    // Besides -1 and 0, this holds -2 when the native error carries no error entry and -3 for any
    // other std::exception; a failure in Open or the first update lands here too.
    std::atomic<int> code{-1};
    // Set only once the first update has returned. The tests poll it before taking the highest
    // SCOTT SID as the waiter's, so they do not pick the holder's SID again.
    std::atomic<bool> holdsFirst{false};
    std::thread thread;
    explicit WaitingSession(bool commitAtEnd)
    {
        // The thread captures this, so the object must outlive it; the destructor's join keeps
        // that rule.
        thread = std::thread([this, commitAtEnd] {
            // The connection and query are made on the thread itself, so the update that blocks
            // holds up only this thread. The GUI thread keeps pumping events through qWait.
            access::TvnOraDatabase db;
            db.SetDatabaseName(u"WAITER%T"_qs);
            db.SetServerName(QString::fromLatin1(FrmlockAlias));
            db.SetUserName(u"scott"_qs);
            db.SetPassword(u"tiger"_qs);
            access::TvnOraQuery q;
            // Closing before and after each statement leaves the query closed between runs, so the
            // next SetSQLText starts afresh.
            auto run = [&q](const QString &sql) {
                q.Close();
                q.SetSQLText(sql);
                q.ExecSQL();
                q.Close();
            };
            try {
                db.Open();
                q.SetDatabaseName(u"WAITER%T"_qs);
                q.ParamCheck = false;
                run(u"UPDATE EMP SET ENAME = 'W1' WHERE EMPNO = 1"_qs);
                holdsFirst = true;
                run(u"UPDATE EMP SET ENAME = 'W2' WHERE EMPNO = 2"_qs);
                // commitAtEnd picks COMMIT for the deadlock test, where A's rows are kept, and
                // ROLLBACK for the lock test, which leaves EMP as it was.
                run(commitAtEnd ? u"COMMIT"_qs : u"ROLLBACK"_qs);
                code = 0;
            } catch (const access::EOCINativeError &e) {
                code = e.ErrorCount() ? e.GetErrors(0).ErrorCode : -2;
            } catch (const std::exception &) {
                code = -3;
            }
            // Errors on Close are swallowed so the thread always ends and the destructor's join
            // returns.
            try {
                db.Close();
            } catch (const std::exception &) {
            }
        });
    }
    // Joining before the std::thread is destroyed is needed even when a QVERIFY leaves the test
    // early: destroying a joinable thread calls std::terminate.
    ~WaitingSession()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Column 0 holds the SID padded with spaces, so it is trimmed before toInt. Column 8 is the lock
// type. Returns the first match, or nullptr.
QTreeWidgetItem *lockRow(QTreeWidget *list, qint32 sid, const QString &type)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->text(0).trimmed().toInt() == sid && item->text(8) == type)
            return item;
    }
    return nullptr;
}

} // namespace

class TestFrmLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void waitingAndBlockingLocksInRed();
    void deadlockFoundInTheHistory();
    void missingFolderAsksAndCancelKeepsTheRows();

private:
    TfrmLock *open(TfrmObject *w)
    {
        return qobject_cast<TfrmLock *>(main->OpenWindow(u"TfrmLock"_qs, w));
    }
    // The tests treat the highest SID of a user as the session opened most recently; newest=false
    // gives the lowest instead.
    qint32 sidOf(const char *user, bool newest = true)
    {
        return rowsOf(dba, QString::fromLatin1(newest ? "SELECT MAX(SID) FROM V$SESSION WHERE USERNAME = :U"
                                                      : "SELECT MIN(SID) FROM V$SESSION WHERE USERNAME = :U"),
                      {QString::fromLatin1(user)})
            .value(0)
            .toInt();
    }
    // Until V$SESSION shows the session waiting for a lock (bounded).
    bool awaitWait(qint32 sid)
    {
        // At most 400 polls of 10 ms each. qWait keeps the event loop running while V$SESSION is
        // asked again.
        for (int i = 0; i < 400; ++i) {
            if (rowsOf(dba, u"SELECT COUNT(*) FROM V$SESSION WHERE SID = :S AND LOCKWAIT IS NOT NULL"_qs,
                       {QString::number(sid)}) == QStringList{u"1"_qs})
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

// EMP rows 1 and 2 are the rows the holder and the waiter contend for in both lock tests.
void TestFrmLock::initTestCase()
{
    main = StartAdminTest(sim, FrmlockAlias);
    RegisterSessionWindows();
    Exec(sim, FrmlockAlias, "SCOTT", "INSERT INTO EMP VALUES (1, 'KING')");
    Exec(sim, FrmlockAlias, "SCOTT", "INSERT INTO EMP VALUES (2, 'BLAKE')");
}

void TestFrmLock::init()
{
    dba = LogonDba(main.get(), FrmlockAlias);
    // Cleared before each test, so a folder stored by the deadlock test cannot stop the
    // missing-folder test from seeing the chooser.
    Settings().AlertPathList.clear();
}

void TestFrmLock::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmLock::waitingAndBlockingLocksInRed()
{
    // The holder takes row 2 first, so the waiter's second update blocks on it while the waiter
    // already holds row 1.
    TfrmObject *holder = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmlockAlias));
    holder->ExecSQL(u"UPDATE EMP SET ENAME = 'H' WHERE EMPNO = 2"_qs);
    const qint32 holderSid = sidOf("SCOTT");
    WaitingSession waiter(false);
    qint32 waiterSid = 0;
    // Waits until the waiter holds row 1 and a SCOTT SID other than the holder's has appeared.
    for (int i = 0; i < 400 && !waiterSid; ++i) {
        QTest::qWait(10);
        if (waiter.holdsFirst && sidOf("SCOTT") != holderSid)
            waiterSid = sidOf("SCOTT");
    }
    QVERIFY(waiterSid);
    QVERIFY(awaitWait(waiterSid));
    TfrmLock *l = open(dba);
    QVERIFY(l);
    QCOMPARE(l->windowTitle(), u"ロック情報 - "_qs + dba->ConnectionKey());
    QTreeWidgetItem *held = lockRow(l->lstLock, holderSid, u"表ﾛｯｸ"_qs);
    QVERIFY(held);
    QCOMPARE(held->text(6), u"EMP"_qs);
    QCOMPARE(held->text(7), u"SCOTT"_qs);
    QCOMPARE(held->text(9), u"行排他"_qs);
    QCOMPARE(held->text(5), u"UPDATE"_qs);
    // The holder's transaction blocks the waiter: its type is red.
    QTreeWidgetItem *blocking = nullptr;
    QTreeWidgetItem *waiting = nullptr;
    for (int i = 0; i < l->lstLock->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = l->lstLock->topLevelItem(i);
        if (item->text(8) != u"行ﾛｯｸ"_qs)
            continue;
        if (item->text(0).trimmed().toInt() == holderSid)
            blocking = item;
        if (item->text(0).trimmed().toInt() == waiterSid && !item->text(10).isEmpty())
            waiting = item;
    }
    QVERIFY(blocking && waiting);
    QCOMPARE(blocking->data(0, Qt::UserRole).toString().trimmed(), u"1"_qs);
    // The blocker is red only in its type column (8) and the waiter only in its held-mode column
    // (9). The other column has no brush, which shows the colour is set per column.
    QCOMPARE(blocking->foreground(8).color(), QColor(Qt::red));
    QCOMPARE(blocking->foreground(9).style(), Qt::NoBrush);
    QCOMPARE(waiting->text(10), u"排他"_qs);
    QCOMPARE(waiting->foreground(9).color(), QColor(Qt::red));
    QCOMPARE(waiting->foreground(8).style(), Qt::NoBrush);
    // Background sessions hold no locks here.
    l->btnBG->click();
    // With these toggles no user session's locks are listed, and background sessions hold none, so
    // the count is 0. The next btnUser click shows the user rows again for the picture.
    l->btnUser->click();
    QCOMPARE(l->lstLock->topLevelItemCount(), 0);
    l->btnUser->click();

    // In an MDI frame the parent is resized; a form without a parent is resized itself.
    QWidget *frame = l->parentWidget() ? l->parentWidget() : l;
    frame->resize(1100, 360);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_frmlock.png"_qs;
    QVERIFY(l->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));

    // Releasing row 2 lets the waiter's update finish and its ROLLBACK run, so the join returns
    // and the code is 0.
    holder->ExecSQL(u"ROLLBACK"_qs);
    waiter.thread.join();
    QCOMPARE(waiter.code.load(), 0);
}

void TestFrmLock::deadlockFoundInTheHistory()
{
    // B takes row 2; A then takes row 1 and waits on row 2.
    TfrmObject *b = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmlockAlias));
    b->ExecSQL(u"UPDATE EMP SET ENAME = 'B' WHERE EMPNO = 2"_qs);
    const qint32 bSid = sidOf("SCOTT");
    WaitingSession a(true);
    qint32 aSid = 0;
    for (int i = 0; i < 400 && !aSid; ++i) {
        QTest::qWait(10);
        if (a.holdsFirst && sidOf("SCOTT") != bSid)
            aSid = sidOf("SCOTT");
    }
    QVERIFY(aSid);
    QVERIFY(awaitWait(aSid));
    // B now wants A's row: the cycle closes and B gets ORA-00060.
    int code = 0;
    try {
        b->ExecSQL(u"UPDATE EMP SET ENAME = 'B' WHERE EMPNO = 1"_qs);
    } catch (const access::EOCINativeError &e) {
        code = e.GetErrors(0).ErrorCode;
    }
    QCOMPARE(code, 60);
    // B's rollback frees row 2, so A's update goes through and A commits.
    b->ExecSQL(u"ROLLBACK"_qs);
    a.thread.join();
    QCOMPARE(a.code.load(), 0);

    // The dump folder from the simulator's parameters is where the alert log with the deadlock is
    // read from.
    const QString bdump = rowsOf(dba, u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'background_dump_dest'"_qs).value(0);
    // The folder is stored with its trailing separator however it was given.
    Settings().AlertPathList = {QString::fromLatin1(FrmlockAlias) + u"="_qs + bdump};
    TfrmLock *l = open(dba);
    l->btnDeadLock->click();
    QVERIFY(l->pnlDeadLock->isVisible());
    QCOMPARE(Settings().AlertPathList, QStringList{QString::fromLatin1(FrmlockAlias) + u"="_qs + bdump + u"/"_qs});
    QVERIFY(l->lstDeadLock->topLevelItemCount() >= 1);
    // The last row is taken as this deadlock. The expected trace name is built from B's SID plus
    // 20000, since B is the session that got ORA-00060.
    QTreeWidgetItem *last = l->lstDeadLock->topLevelItem(l->lstDeadLock->topLevelItemCount() - 1);
    const QString trace = last->text(1);
    QVERIFY2(trace.endsWith(u"_ora_"_qs + QString::number(20000 + bSid) + u".trc"_qs), qPrintable(trace));
    QVERIFY(!last->text(0).isEmpty());
    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString graph = QString::fromUtf8(file.readAll());
    QVERIFY(graph.contains(u"Deadlock graph:"_qs));
    QVERIFY(graph.contains(u"UPDATE EMP SET ENAME = 'B' WHERE EMPNO = 1"_qs));
    // The history is read again with every refresh while it shows.
    const int rows = l->lstDeadLock->topLevelItemCount();
    // btnRollback acts as the refresh. With no new deadlock in between, reading the history again
    // gives the same count.
    l->btnRollback->trigger();
    QCOMPARE(l->lstDeadLock->topLevelItemCount(), rows);
    // A second click on the toggle hides the history panel.
    l->btnDeadLock->click();
    QVERIFY(!l->pnlDeadLock->isVisible());
}

void TestFrmLock::missingFolderAsksAndCancelKeepsTheRows()
{
    QTemporaryDir logs;
    QFile f(logs.filePath(u"alert_x.log"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A single alert-log entry: a timestamp line followed by an ORA-00060 line that names a trace
    // file. This is the one row the list should show.
    f.write("Mon Dec 14 10:00:00 2026\nORA-00060: Deadlock detected. More info in file /t/x_ora_1.trc.\n");
    f.close();
    QStringList asked;
    QString answer = logs.path() + u"/"_qs;
    // ChooseFolder is a static hook. It is saved so that later tests get the real chooser back.
    const auto saved = TfrmLock::ChooseFolder;
    TfrmLock::ChooseFolder = [&](QWidget *, const QString &title, const QString &) {
        asked << title;
        return answer;
    };
    TfrmLock *l = open(dba);
    l->btnDeadLock->click();
    QCOMPARE(asked, QStringList{u"アラートログファイル格納フォルダの選択"_qs});
    QCOMPARE(l->lstDeadLock->topLevelItemCount(), 1);
    QCOMPARE(l->lstDeadLock->topLevelItem(0)->text(1), u"/t/x_ora_1.trc"_qs);
    // A stored folder that is gone asks again; cancelling keeps the rows.
    Settings().AlertPathList = {QString::fromLatin1(FrmlockAlias) + u"=/no/such/folder/"_qs};
    answer.clear();
    l->btnRollback->trigger();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(l->lstDeadLock->topLevelItemCount(), 1);
    TfrmLock::ChooseFolder = saved;
}

QTEST_MAIN(TestFrmLock)
#include "tst_frmlock.moc"
