// A save from the table editor's data page that meets a row another process
// holds (the home's sqlplus, on a database file): the wait names the table,
// the row and the holder; the program answers meanwhile (a timer fires)
// while the editor itself takes no input and does not close; the stop by
// Esc or by the wait's button leaves nothing on the server and the edit in
// the grid, and the edit kept saves once the row is free. A LOB written
// back through the value dialog waits and stops the same way, its value
// left whole. What the server holds is read by a third session.
#include "../../../main/gui/lockwaitfixture.h"
#include "tablegui.h"

#include "access/dbdataset.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "controls/vndbgrid.h"
#include "editors/tables/ftable.h"
#include "editors/tables/rdatapage.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/fsavewait.h"
#include "main/vnforms.h"
#include "sqltools/rdata.h"

#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

class TestDataPageLockWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void aStoppedSaveLeavesNothingAndTheEditorWaits_data();
    void aStoppedSaveLeavesNothingAndTheEditorWaits();
    void aStoppedLobWriteLeavesTheValueWhole();

private:
    QStringList column(const QString &sql) { return server.column(sql); }
    TfrmTable *openOnData(const QString &table);

    LockWaitServer server;
    std::unique_ptr<TfrmMain> main;
    QStringList m_errors;
    TfraData::TLobEditor m_lobEditor;
};

void TestDataPageLockWait::initTestCase()
{
    server.start("VNPAGEWAIT");
    server.exec("SCOTT", "CREATE TABLE PW_ITEMS (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40), NOTE CLOB)");
    tabletest::registerTableEditors();
    main = QuietMain();
    main->resize(1000, 700);
    main->show();
    TvnCustomDBGrid::ErrorHandler() = [this](const QString &text) { m_errors << text; };
    m_lobEditor = TfraData::LobEditor();
}

void TestDataPageLockWait::cleanupTestCase()
{
    main.reset();
    server.third.reset();
}

void TestDataPageLockWait::init()
{
    server.exec("SCOTT", "DELETE FROM PW_ITEMS");
    for (const char *row : {"1, 'one', 'first note'", "2, 'two', 'second note'"})
        server.exec("SCOTT", std::string("INSERT INTO PW_ITEMS VALUES (") + row + ")");
    server.exec("SCOTT", "COMMIT");
    tabletest::quietDdlOptions();
    // The frame keeps its column widths there.
    Settings().Option.TempDir = PrepareFolders().path() + u"/temp/"_qs;
    StartSaveCase();
    m_errors.clear();
}

void TestDataPageLockWait::cleanup()
{
    EndSaveCase(main.get());
    TfraData::LobEditor() = m_lobEditor;
}

TfrmTable *TestDataPageLockWait::openOnData(const QString &table)
{
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromStdString(server.alias));
    if (!w)
        return nullptr;
    auto *e = qobject_cast<TfrmTable *>(w->OpenEditor(45, u"SCOTT"_qs, table, TvnObjectEditor::pageData, false, 0));
    if (e)
        e->parentWidget()->resize(900, 560);
    return e;
}

void TestDataPageLockWait::aStoppedSaveLeavesNothingAndTheEditorWaits_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("stopped by Esc in the grid") << true;
    QTest::newRow("stopped by the wait's button") << false;
}

void TestDataPageLockWait::aStoppedSaveLeavesNothingAndTheEditorWaits()
{
    QFETCH(bool, escape);
    SqlPlusHolder holder(server.account());
    QVERIFY(holder.Started());
    const QString holderSid = holder.Sid();
    QVERIFY(!holder.run(u"UPDATE PW_ITEMS SET NAME = 'held' WHERE ID = 2;"_qs).contains(u"ORA-"_qs));
    TfrmTable *e = openOnData(u"PW_ITEMS"_qs);
    QVERIFY(e);
    TfraData *f = e->fraDataPage->fraData;
    QVERIFY(f->qryData->Active());
    TvnDBGridV *g = f->grdData1;

    struct Seen
    {
        int ticks = 0;
        bool shown = false;
        QString message, holder;
        int opensBefore = -1, opensAfterClick = -1;
        bool closed = true;
    } seen;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        TfrmSaveWait *wait = ShownSaveWait();
        if (!wait)
            return;
        ++seen.ticks;
        // The holder is read from the dictionary once the server shows the
        // wait.
        if (seen.shown || !wait->lblHolder->text().contains(u"SID"_qs))
            return;
        seen.shown = true;
        seen.message = wait->lblMessage->text();
        seen.holder = wait->lblHolder->text();
        // The editor takes no input and does not close while its save waits.
        seen.opensBefore = f->qryData->OpenCount();
        QTest::mouseClick(e->fraDataPage->btnExec, Qt::LeftButton);
        seen.opensAfterClick = f->qryData->OpenCount();
        seen.closed = e->parentWidget()->close();
        if (escape)
            QTest::keyClick(g->InplaceEditor(), Qt::Key_Escape);
        else
            wait->btnStop->click();
    });
    watch.start();
    g->setFocus();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->GetCellRect(2, 2).center());
    QVERIFY(g->EditorMode());
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), u"Zed"_qs);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Up);
    watch.stop();

    QVERIFY(seen.shown);
    QVERIFY2(seen.ticks >= 1, "no timer fired while the save waited");
    QCOMPARE(seen.message, u"表 SCOTT.PW_ITEMS の行（ID=2, NAME=two）を保存しています。"_qs);
    QVERIFY2(seen.holder.contains(u"（SID "_qs + holderSid + u", SERIAL# "_qs), qPrintable(seen.holder));
    QCOMPARE(seen.opensAfterClick, seen.opensBefore);
    QVERIFY(!seen.closed);
    QVERIFY(e->isVisible());

    QCOMPARE(m_errors, QStringList{u"保存を中断しました。この保存の変更はサーバーに書き込まれていません。"_qs});
    m_errors.clear();
    QCOMPARE(f->qryData->State(), db::dsEdit);
    QCOMPARE(f->qryData->FieldByName(u"NAME"_qs)->AsString(), u"Zed"_qs);
    QCOMPARE(column(u"SELECT NAME FROM PW_ITEMS ORDER BY ID"_qs), (QStringList{"one", "two"}));
    QCOMPARE(holder.run(u"ROLLBACK;"_qs), u"Rollback complete."_qs);
    f->qryData->Post();
    QCOMPARE(column(u"SELECT NAME FROM PW_ITEMS ORDER BY ID"_qs), (QStringList{"one", "Zed"}));
}

void TestDataPageLockWait::aStoppedLobWriteLeavesTheValueWhole()
{
    SqlPlusHolder holder(server.account());
    QVERIFY(holder.Started());
    QVERIFY(!holder.run(u"UPDATE PW_ITEMS SET NAME = 'held' WHERE ID = 1;"_qs).contains(u"ORA-"_qs));
    TfrmTable *e = openOnData(u"PW_ITEMS"_qs);
    QVERIFY(e);
    TfraData *f = e->fraDataPage->fraData;
    QVERIFY(f->qryData->Active());
    TfraData::LobEditor() = [](db::TDataSet *, db::TField *, QByteArray &value, bool readOnly) {
        if (readOnly)
            return false;
        value = QByteArray("a new note ").repeated(3000);
        return true;
    };
    bool shown = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (TfrmSaveWait *wait = ShownSaveWait(); wait && !shown) {
            shown = true;
            wait->btnStop->click();
        }
    });
    RecordedMessages answers;
    watch.start();
    // The note of the held row.
    QVERIFY(f->qryData->Locate(u"ID"_qs, 1, {}));
    f->grdData1->SetSelectedIndex(f->qryData->FieldByName(u"NOTE"_qs)->Index());
    Guarded([f] { f->grdData1EditButtonClick(); });
    watch.stop();

    QVERIFY(shown);
    QCOMPARE(answers.texts, QStringList{u"保存を中断しました。この保存の変更はサーバーに書き込まれていません。"_qs});
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(column(u"SELECT TO_CHAR(NOTE) FROM PW_ITEMS ORDER BY ID"_qs), (QStringList{"first note", "second note"}));
    QCOMPARE(holder.run(u"ROLLBACK;"_qs), u"Rollback complete."_qs);
    QCOMPARE(column(u"SELECT TO_CHAR(NOTE) FROM PW_ITEMS ORDER BY ID"_qs), (QStringList{"first note", "second note"}));
}

QTEST_MAIN(TestDataPageLockWait)
#include "tst_datapage_lockwait.moc"
