// A save from the SQL window's result grid that meets a row another process
// holds (the home's sqlplus, on a database file): the window that says what
// the save waits for and which session holds the row, the program answering
// meanwhile (a timer fires, the lock monitor opens on another logon), the
// stop by the window's button and by Esc with nothing of the save left on
// the server, the transaction's earlier work kept and the edit kept in the
// grid, a delete of several rows stopped with every row still there, and
// the save going on once the holder rolls back. What the server holds is
// read by a third session.
#include "../../main/gui/lockwaitfixture.h"

#include "access/dbdataset.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "admin/flock.h"
#include "admin/vnsessions.h"
#include "controls/vncomctrls.h"
#include "controls/vndbgrid.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/fsavewait.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"
#include "sqltools/rdata.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// What a timer saw while a save waited: it runs all along, and acts once
// the wait's window shows and is ready.
struct TvnWaitWatch
{
    int ticks = 0;
    int ticksWhileShown = 0;
    bool shown = false;
    QString title, message, holder, elapsed;
    // Done once, when the window shows and `ready` says so (by default at
    // once); then the watch goes on counting.
    std::function<void(TfrmSaveWait *)> act;
    std::function<bool(TfrmSaveWait *)> ready;
    QTimer timer;

    TvnWaitWatch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            TfrmSaveWait *w = ShownSaveWait();
            if (!w)
                return;
            ++ticksWhileShown;
            if (shown || (ready && !ready(w)))
                return;
            shown = true;
            title = w->windowTitle();
            message = w->lblMessage->text();
            holder = w->lblHolder->text();
            elapsed = w->lblElapsed->text();
            if (act)
                act(w);
        });
        timer.start();
    }
};

} // namespace

class TestFraDataLockWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void aStoppedSaveLeavesNothingAndKeepsTheEdit_data();
    void aStoppedSaveLeavesNothingAndKeepsTheEdit();
    void theSaveGoesOnWhenTheHolderRollsBack();
    void aStoppedDeleteOfSelectedRowsLeavesThemAll();

private:
    QStringList column(const QString &sql) { return server.column(sql); }
    // The holder's hold on the first row, a logon of `user` and the rows
    // in an SQL window of it.
    TfrmSQL *heldAndShown(SqlPlusHolder &holder, const QString &user = u"scott"_qs,
                          const QString &password = u"tiger"_qs);
    // Types into the NAME cell of the first row and leaves it: the save.
    void typeAndLeave(TfraData *frame, const QString &text);

    LockWaitServer server;
    std::unique_ptr<TfrmMain> main;
    QStringList m_errors;
};

void TestFraDataLockWait::initTestCase()
{
    server.start("VNLOCKWAIT");
    // The holder is not named to a user who may not read the dynamic views.
    server.exec("SYS", "CREATE USER hr IDENTIFIED BY hr");
    server.exec("SYS", "GRANT CONNECT TO hr");
    server.exec("SYS", "CREATE USER systemx IDENTIFIED BY manager");
    server.exec("SYS", "GRANT CONNECT, DBA TO systemx");
    server.exec("SCOTT", "CREATE TABLE LW_ITEMS (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40))");
    server.exec("SCOTT", "GRANT SELECT, INSERT, UPDATE, DELETE ON LW_ITEMS TO hr");
    RegisterSQLWindow();
    RegisterSessionWindows();
    main = QuietMain();
    main->resize(1100, 760);
    main->show();
    TvnCustomDBGrid::ErrorHandler() = [this](const QString &text) { m_errors << text; };
}

void TestFraDataLockWait::cleanupTestCase()
{
    main.reset();
    server.third.reset();
}

void TestFraDataLockWait::init()
{
    server.exec("SCOTT", "DELETE FROM LW_ITEMS");
    for (const char *row : {"1, 'one'", "2, 'two'", "3, 'three'"})
        server.exec("SCOTT", std::string("INSERT INTO LW_ITEMS VALUES (") + row + ")");
    server.exec("SCOTT", "COMMIT");
    StartSaveCase();
    m_errors.clear();
}

void TestFraDataLockWait::cleanup()
{
    EndSaveCase(main.get());
}

TfrmSQL *TestFraDataLockWait::heldAndShown(SqlPlusHolder &holder, const QString &user, const QString &password)
{
    if (!holder.Started() || holder.run(u"UPDATE LW_ITEMS SET NAME = 'held' WHERE ID = 1;"_qs).contains(u"ORA-"_qs))
        return nullptr;
    TfrmObject *mine = TfrmObject::Create(main.get(), 0, password, user, QString::fromStdString(server.alias));
    auto *w = qobject_cast<TfrmSQL *>(main->OpenWindow(u"TfrmSQL"_qs, mine));
    if (!w)
        return nullptr;
    w->parentWidget()->resize(900, 600);
    // Work of the transaction before the save, not yet committed.
    mine->ExecSQL(u"UPDATE SCOTT.LW_ITEMS SET NAME = 'earlier' WHERE ID = 3"_qs);
    w->txtSQL->setText(u"SELECT ID, NAME FROM SCOTT.LW_ITEMS ORDER BY ID"_qs);
    w->actExecExecute();
    QApplication::processEvents();
    return w->fraData->qryData->Active() ? w : nullptr;
}

void TestFraDataLockWait::typeAndLeave(TfraData *frame, const QString &text)
{
    TvnDBGridV *g = frame->grdData1;
    g->setFocus();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->GetCellRect(2, 1).center());
    if (!g->EditorMode())
        return;
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), text);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Down);
}

void TestFraDataLockWait::aStoppedSaveLeavesNothingAndKeepsTheEdit_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("holderNamed");
    QTest::newRow("stopped by its button, the holder named") << u"scott"_qs << u"tiger"_qs << false << true;
    QTest::newRow("stopped by Esc in the grid, the holder named") << u"scott"_qs << u"tiger"_qs << true << true;
    // The dynamic views are not this user's to read: the window says less.
    QTest::newRow("stopped by its button, the views kept from the user")
        << u"hr"_qs << u"hr"_qs << false << false;
}

void TestFraDataLockWait::aStoppedSaveLeavesNothingAndKeepsTheEdit()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, escape);
    QFETCH(bool, holderNamed);
    SqlPlusHolder holder(server.account());
    const QString holderSid = holder.Sid();
    QVERIFY(!holderSid.isEmpty());
    TfrmObject *dba =
        TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromStdString(server.alias));
    QVERIFY(dba);
    TfrmSQL *w = heldAndShown(holder, user, password);
    QVERIFY(w);

    TvnWaitWatch watch;
    // The holder is read from the dictionary once the server shows the wait.
    if (holderNamed)
        watch.ready = [](TfrmSaveWait *wait) { return wait->lblHolder->text().contains(u"SID"_qs); };
    QStringList lockRows;
    QString picture;
    watch.act = [&](TfrmSaveWait *wait) {
        // Another logon's lock monitor opens and lists the row's holder.
        if (auto *locks = qobject_cast<TfrmLock *>(main->OpenWindow(u"TfrmLock"_qs, dba))) {
            for (int i = 0; i < locks->lstLock->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = locks->lstLock->topLevelItem(i);
                lockRows << item->text(0).trimmed() + u'|' + item->text(6);
            }
        }
        // A picture of each kind of window: with and without the holder.
        picture = QString::fromUtf8(TEST_BINARY_DIR) +
                  (holderNamed ? u"/tst_fradata_lockwait_holder.png"_qs : u"/tst_fradata_lockwait.png"_qs);
        if (!wait->grab().save(picture))
            picture.clear();
        if (escape)
            QTest::keyClick(w->fraData->grdData1->InplaceEditor(), Qt::Key_Escape);
        else
            wait->btnStop->click();
    };
    typeAndLeave(w->fraData, u"Zed"_qs);
    watch.timer.stop();

    QVERIFY(watch.shown);
    QVERIFY2(watch.ticksWhileShown >= 1, "no timer fired while the save waited");
    QCOMPARE(watch.title, u"保存を待っています"_qs);
    QCOMPARE(watch.message, u"表 SCOTT.LW_ITEMS の行（ID=1, NAME=one）を保存しています。"_qs);
    if (holderNamed)
        QVERIFY2(watch.holder.startsWith(u"この行は他のセッション（SID "_qs + holderSid + u", SERIAL# "_qs) &&
                     watch.holder.contains(u": SCOTT"_qs),
                 qPrintable(watch.holder));
    else
        QVERIFY2(watch.holder.startsWith(u"他のセッションがこの行をロックしていると"_qs), qPrintable(watch.holder));
    QVERIFY2(lockRows.contains(holderSid + u"|LW_ITEMS"_qs), qPrintable(lockRows.join(u", "_qs)));
    QVERIFY(!picture.isEmpty());
    qInfo("the wait written to %s", qPrintable(picture));

    // Stopped: said so, the edit still in the grid, nothing of it on the
    // server, the earlier work still the transaction's.
    QCOMPARE(m_errors, QStringList{u"保存を中断しました。この保存の変更はサーバーに書き込まれていません。"_qs});
    m_errors.clear();
    TfraData *f = w->fraData;
    QCOMPARE(f->qryData->State(), db::dsEdit);
    QCOMPARE(f->qryData->FieldByName(u"NAME"_qs)->AsString(), u"Zed"_qs);
    QCOMPARE(column(u"SELECT NAME FROM LW_ITEMS ORDER BY ID"_qs), (QStringList{"one", "two", "three"}));
    QCOMPARE(holder.run(u"ROLLBACK;"_qs), u"Rollback complete."_qs);
    QCOMPARE(column(u"SELECT NAME FROM LW_ITEMS ORDER BY ID"_qs), (QStringList{"one", "two", "three"}));
    access::TvnOraQuery own;
    own.SetDatabaseName(w->ObjectWindow()->dbsMain()->DatabaseName());
    own.SetSQLText(u"SELECT NAME FROM SCOTT.LW_ITEMS WHERE ID = 3"_qs);
    own.Open();
    QCOMPARE(own.Fields()[0]->AsString(), u"earlier"_qs);
    own.Close();
    // The edit kept saves once the row is free, with the earlier work.
    f->qryData->Post();
    QCOMPARE(column(u"SELECT NAME FROM LW_ITEMS ORDER BY ID"_qs), (QStringList{"Zed", "two", "earlier"}));
}

void TestFraDataLockWait::theSaveGoesOnWhenTheHolderRollsBack()
{
    SqlPlusHolder holder(server.account());
    TfrmSQL *w = heldAndShown(holder);
    QVERIFY(w);

    TvnWaitWatch watch;
    watch.act = [&](TfrmSaveWait *) { holder.send(u"ROLLBACK;"_qs); };
    typeAndLeave(w->fraData, u"Zed"_qs);
    watch.timer.stop();

    QVERIFY(watch.shown);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(w->fraData->qryData->State(), db::dsBrowse);
    // The wait's window went with the save.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmSaveWait *>(top));
    // Saved with the transaction's earlier work.
    QCOMPARE(column(u"SELECT NAME FROM LW_ITEMS ORDER BY ID"_qs), (QStringList{"Zed", "two", "earlier"}));
}

void TestFraDataLockWait::aStoppedDeleteOfSelectedRowsLeavesThemAll()
{
    SqlPlusHolder holder(server.account());
    // The first row is deleted last: the others go before the wait.
    TfrmSQL *w = heldAndShown(holder);
    QVERIFY(w);
    TfraData *f = w->fraData;
    TvnDBGridV *g = f->grdData1;
    for (int row = 0; row < 3; ++row)
        QTest::mouseClick(g->viewport(), Qt::LeftButton, row ? Qt::ControlModifier : Qt::KeyboardModifiers{},
                          g->GetCellRect(0, row + 1).center());
    QCOMPARE(g->SelectedRows()->Count(), 3);

    RecordedMessages answers;
    answers.button = IDOK;
    TvnWaitWatch watch;
    watch.act = [](TfrmSaveWait *wait) { wait->btnStop->click(); };
    f->btnDel->click();
    watch.timer.stop();

    QVERIFY(watch.shown);
    QVERIFY(answers.texts.contains(u"保存を中断しました。この保存の変更はサーバーに書き込まれていません。"_qs));
    QCOMPARE(column(u"SELECT ID FROM LW_ITEMS ORDER BY ID"_qs), (QStringList{"1", "2", "3"}));
    QCOMPARE(holder.run(u"ROLLBACK;"_qs), u"Rollback complete."_qs);
    QCOMPARE(column(u"SELECT ID FROM LW_ITEMS ORDER BY ID"_qs), (QStringList{"1", "2", "3"}));
    // The transaction's earlier work stays.
    w->ObjectWindow()->ExecSQL(u"COMMIT"_qs);
    QCOMPARE(column(u"SELECT NAME FROM LW_ITEMS WHERE ID = 3"_qs), QStringList{"earlier"});
    // The frame shows what the server holds.
    f->qryData->Last();
    QCOMPARE(f->qryData->RecordCount(), 3);
}

QTEST_MAIN(TestFraDataLockWait)
#include "tst_fradata_lockwait.moc"
