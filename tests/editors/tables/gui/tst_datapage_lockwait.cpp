// A save from the table editor's data page that meets a row another process
// holds (the home's sqlplus, on a database file): the wait names the table,
// the row and the holder; the program answers meanwhile (a timer fires)
// while the editor itself takes no input and does not close; the stop by
// Esc or by the wait's button leaves nothing on the server and the edit in
// the grid, and the edit kept saves once the row is free. A LOB written
// back through the value dialog waits and stops the same way, its value
// left whole. What the server holds is read by a third session.
#include "../../../main/gui/mainfixture.h"
#include "../../../main/gui/sqlplusholder.h"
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

namespace
{

const char *const PageWaitAlias = "VNPAGEWAIT";

TfrmSaveWait *shownSaveWait()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<TfrmSaveWait *>(top); w && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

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
    void exec(const std::string &user, const std::string &sql);
    QStringList column(const QString &sql);
    TfrmTable *openOnData(const QString &table);

    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<access::TvnOraDatabase> third;
    QStringList m_errors;
    TfraData::TLobEditor m_lobEditor;
};

void TestDataPageLockWait::exec(const std::string &user, const std::string &sql)
{
    Control(sim, "exec alias=" + std::string(PageWaitAlias) + " user=" + user + " sql=\"" + sql + "\"");
}

void TestDataPageLockWait::initTestCase()
{
    const QString folder = PrepareFolders().path() + u"/sim"_qs;
    QDir().mkpath(folder);
    sim = LoadSimulator();
    // A file, which the home's sqlplus opens too.
    Control(sim, std::string("instance.create alias=") + PageWaitAlias +
                     " profile=10.2.0.4 file=" + (folder + u"/vnpagewait.db"_qs).toStdString());
    exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
    exec("SYS", "GRANT CONNECT, RESOURCE, SELECT ANY DICTIONARY TO scott");
    exec("SCOTT", "CREATE TABLE PW_ITEMS (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40), NOTE CLOB)");
    tabletest::registerTableEditors();
    main = QuietMain();
    main->resize(1000, 700);
    main->show();
    third = std::make_unique<access::TvnOraDatabase>();
    third->SetDatabaseName(u"PAGEWAITTHIRD"_qs);
    third->SetServerName(QLatin1String(PageWaitAlias));
    third->SetUserName(u"SCOTT"_qs);
    third->SetPassword(u"tiger"_qs);
    third->SilentMode = true;
    third->Open();
    TvnCustomDBGrid::ErrorHandler() = [this](const QString &text) { m_errors << text; };
    m_lobEditor = TfraData::LobEditor();
}

void TestDataPageLockWait::cleanupTestCase()
{
    main.reset();
    third.reset();
}

void TestDataPageLockWait::init()
{
    exec("SCOTT", "DELETE FROM PW_ITEMS");
    for (const char *row : {"1, 'one', 'first note'", "2, 'two', 'second note'"})
        exec("SCOTT", std::string("INSERT INTO PW_ITEMS VALUES (") + row + ")");
    exec("SCOTT", "COMMIT");
    tabletest::quietDdlOptions();
    // The frame keeps its column widths there.
    Settings().Option.TempDir = PrepareFolders().path() + u"/temp/"_qs;
    Settings().Option.UpdateMode = true;
    Settings().Option.UpdateToCommit = true;
    TvnSaveWait::ShowAfterMsec() = 0;
    m_errors.clear();
}

void TestDataPageLockWait::cleanup()
{
    RecordedMessages quiet;
    quiet.button = IDNO;
    for (QWidget *form : main->ChildForms())
        if (auto *f = qobject_cast<TvnForm *>(form))
            f->SetChanged(false);
    for (QWidget *form : main->ChildForms())
        if (!qobject_cast<TfrmObject *>(form))
            delete form->parentWidget();
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    main->cmbDBName->clear();
    TvnSaveWait::ShowAfterMsec() = 400;
    TfraData::LobEditor() = m_lobEditor;
}

QStringList TestDataPageLockWait::column(const QString &sql)
{
    access::TvnOraQuery q;
    q.SetDatabaseName(third->DatabaseName());
    q.SetSQLText(sql);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.Fields()[0]->AsString();
    return out;
}

TfrmTable *TestDataPageLockWait::openOnData(const QString &table)
{
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QLatin1String(PageWaitAlias));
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
    SqlPlusHolder holder(u"scott/tiger@"_qs + QLatin1String(PageWaitAlias));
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
        TfrmSaveWait *wait = shownSaveWait();
        if (!wait)
            return;
        ++seen.ticks;
        if (seen.shown)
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
    SqlPlusHolder holder(u"scott/tiger@"_qs + QLatin1String(PageWaitAlias));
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
        if (TfrmSaveWait *wait = shownSaveWait(); wait && !shown) {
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
