// The materialized view editor against the simulator, opened as the object
// list opens it: a view over a join made, refreshed fast and complete after
// changes of its masters and compared with its query; schedules altered in
// place and re-creations where the server cannot alter; the loads of every
// refresh mode; the refresh of another user's view; the data page and the
// script; pictures of the window.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "editors/objects/fseq.h"
#include "editors/tables/fmview.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rstorage.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QBuffer>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

// Every logon, Exec and instance call in this test names this alias, so all sessions and the DBA
// reader share one simulated instance.
const char *const FrmmviewAlias = "QMVIEW1";

// With the rows from init, SAL > 1000 keeps CLARK 2450, KING 5000, JONES 2975 and FORD 3000, and
// drops SMITH 800, so the first build of a view over this join holds 4 rows.
const char *const Join = "SELECT E.EMPNO, E.ENAME, E.SAL, D.DNAME FROM MV_EMP E, MV_DEPT D "
                         "WHERE E.DEPTNO = D.DEPTNO AND E.SAL > 1000";


} // namespace

// Each slot runs between init, which makes fresh masters and a new DBA session, and cleanup, which
// closes the windows and drops whatever views, logs and tables the slot may have left.
class TestFrmMView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void joinMadeRefreshedFastThenComplete();
    void scheduleAlteredInPlace();
    void definitionChecks_data();
    void definitionChecks();
    void refreshModesLoad_data();
    void refreshModesLoad();
    void anotherUsersViewRefreshedByOwner();
    void dataPageAndScript();
    void screenshots();

private:
    // Each call opens a new SCOTT session window on the test instance, so a test reads the data as
    // the view's owner does.
    TfrmObject *logon() { return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmmviewAlias)); }
    TfrmMView *open(TfrmObject *w, const QString &name, int page = 0)
    {
        // The cast yields null when the editor made is not a TfrmMView, and every caller checks
        // that with QVERIFY before using it.
        return qobject_cast<TfrmMView *>(w->OpenEditor(61, u"SCOTT"_qs, name, page, false, 0));
    }
    TfrmMView *openNew(TfrmObject *w)
    {
        // Only the owner is set, so the factory builds an empty editor for a view that does not
        // exist yet; joinMadeRefreshedFastThenComplete checks its title and that IsNew holds.
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        return qobject_cast<TfrmMView *>(TvnWindowFactories::Find(u"TfrmMView"_qs)->Create(w, a));
    }
    void sql(const std::string &text, const char *user = "SCOTT")
    {
        // The statement still fails the test through the rethrow; the warning only adds which text
        // failed, since the exception may not name it.
        try {
            Exec(sim, FrmmviewAlias, user, text);
        } catch (const std::exception &x) {
            // The failing statement names itself in the report.
            qWarning("%s: %s", text.c_str(), x.what());
            throw;
        }
    }
    // The server's rows of the view and of its query agree, each way, as
    // the session of `w` reads them.
    void sameRows(TfrmObject *w, const QString &view, const QString &query)
    {
        // MINUS drops duplicates, so the two directions alone would pass a view holding a row
        // twice; the count comparison at the end catches that case, where both MINUS counts are 0
        // but the counts are 2 and 1.
        const QString count = u"SELECT COUNT(*) FROM (SELECT * FROM "_qs + view + u" MINUS "_qs +
                              query + u")"_qs;
        QCOMPARE(rowsOf(w, count), QStringList{u"0"_qs});
        QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM ("_qs + query + u" MINUS SELECT * FROM "_qs +
                                 view + u")"_qs),
                 QStringList{u"0"_qs});
        QCOMPARE(rowsOf(w, u"SELECT COUNT(*) FROM "_qs + view),
                 rowsOf(w, u"SELECT COUNT(*) FROM ("_qs + query + u")"_qs));
    }
    QStringList mview(const QString &owner, const QString &name)
    {
        // This gives one "METHOD|MODE|UPDATABLE" row, such as "FAST|DEMAND|N", or an empty list
        // when the view is absent, which definitionChecks relies on.
        return rowsOf(dba, u"SELECT REFRESH_METHOD, REFRESH_MODE, UPDATABLE FROM ALL_MVIEWS WHERE "
                           "OWNER = :O AND MVIEW_NAME = :N"_qs,
                      {owner, name});
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // This SYSTEMX session is remade in each init; it reads other schemas, such as SCOTT.EMP_DEPT,
    // and also opens SCOTT's view in anotherUsersViewRefreshedByOwner.
    TfrmObject *dba = nullptr;
};

void TestFrmMView::initTestCase()
{
    // The folders come before the simulator, and the instance and schema before the grants. The
    // editors are registered before the main window, so every editor opened later finds its
    // factory.
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmmviewAlias, "10.2.0.4");
    CreateSchema(sim, FrmmviewAlias);
    // Both the plain statements and the editor's SCOTT session create views in SCOTT's schema.
    sql("GRANT CREATE MATERIALIZED VIEW TO scott", "SYS");
    sql("GRANT CREATE MATERIALIZED VIEW TO hr", "SYS");
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmMView::init()
{
    // These reset the options, so settings a slot changed do not carry into the next one.
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmmviewAlias));
    // mv_dept is made first because mv_emp's DEPTNO references it.
    sql("CREATE TABLE mv_dept (deptno NUMBER PRIMARY KEY, dname VARCHAR2(14))");
    sql("CREATE TABLE mv_emp (empno NUMBER PRIMARY KEY, ename VARCHAR2(10), sal NUMBER, "
        "deptno NUMBER REFERENCES mv_dept)");
    sql("INSERT INTO mv_dept VALUES (10, 'ACCOUNTING')");
    sql("INSERT INTO mv_dept VALUES (20, 'RESEARCH')");
    // SAL > 2000 keeps CLARK, KING, JONES and FORD; SAL > 2500 keeps only KING, JONES and FORD,
    // the three rows dataPageAndScript expects.
    for (const char *e : {"(7782, 'CLARK', 2450, 10)", "(7839, 'KING', 5000, 10)",
                          "(7369, 'SMITH', 800, 20)", "(7566, 'JONES', 2975, 20)",
                          "(7902, 'FORD', 3000, 20)"})
        sql(std::string("INSERT INTO mv_emp VALUES ") + e);
    sql("COMMIT");
}

void TestFrmMView::cleanup()
{
    closeAllWindows(main.get());
    // The views go first, then the logs, then mv_emp before mv_dept as the foreign key needs. Each
    // drop is tried whether or not the slot made the object.
    for (const char *c : {"DROP MATERIALIZED VIEW emp_dept", "DROP MATERIALIZED VIEW rich",
                          "DROP MATERIALIZED VIEW LOG ON mv_emp",
                          "DROP MATERIALIZED VIEW LOG ON mv_dept", "DROP TABLE mv_emp",
                          "DROP TABLE mv_dept"})
        ExecQuietly(sim, FrmmviewAlias, "SCOTT", c);
}

void TestFrmMView::joinMadeRefreshedFastThenComplete()
{
    // A fast refresh of the join reads the changes from logs on both masters, so both logs exist
    // before the editor builds the view.
    sql("CREATE MATERIALIZED VIEW LOG ON mv_emp WITH ROWID");
    sql("CREATE MATERIALIZED VIEW LOG ON mv_dept WITH ROWID");
    TfrmObject *w = logon();
    TfrmMView *e = openNew(w);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"MATERIALIZED VIEW - 新規"_qs);
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabData)));
    QVERIFY(e->rdoCommit->isChecked());
    QVERIFY(!e->txtStartDate->isEnabled());
    e->txtName->setText(u"EMP_DEPT"_qs);
    // Index 1 is the fast type. The rows of refreshModesLoad show index 0 as complete and index 2
    // as force.
    e->cmbType->setCurrentIndex(1);
    // Choosing ON DEMAND unchecks ON COMMIT and enables the schedule fields, as the next two
    // checks show.
    e->rdoDemand->click();
    QVERIFY(!e->rdoCommit->isChecked());
    QVERIFY(e->txtStartDate->isEnabled());
    e->txtQuery->setText(QString::fromLatin1(Join));
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(mview(u"SCOTT"_qs, u"EMP_DEPT"_qs), QStringList{u"FAST|DEMAND|N"_qs});
    sameRows(w, u"SCOTT.EMP_DEPT"_qs, QString::fromLatin1(Join));
    QVERIFY(!e->IsNew());
    QVERIFY(e->actMVRefresh->isEnabled());

    // These changes exercise every kind of fast refresh work: ALLEN enters, JONES falls out
    // through the filter, SMITH comes in through it, FORD is deleted and ACCOUNTING is renamed.
    sql("INSERT INTO mv_emp VALUES (7499, 'ALLEN', 1600, 20)");
    sql("UPDATE mv_emp SET sal = 900 WHERE empno = 7566");
    sql("UPDATE mv_emp SET sal = 1300 WHERE empno = 7369");
    sql("DELETE FROM mv_emp WHERE empno = 7902");
    sql("UPDATE mv_dept SET dname = 'FINANCE' WHERE deptno = 10");
    sql("COMMIT");
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.EMP_DEPT"_qs), QStringList{u"4"_qs});
    {
        RecordedMessages m;
        e->actMVRefresh->trigger();
        QCOMPARE(m.texts, QStringList{u"更新しました。"_qs});
    }
    sameRows(w, u"SCOTT.EMP_DEPT"_qs, QString::fromLatin1(Join));
    QCOMPARE(rowsOf(dba, u"SELECT LAST_REFRESH_TYPE FROM ALL_MVIEWS WHERE MVIEW_NAME = 'EMP_DEPT'"_qs),
             QStringList{u"FAST"_qs});

    // Another refresh type cannot be altered: the view is made again, and
    // its new build holds a row the old view had not been refreshed with.
    sql("INSERT INTO mv_emp VALUES (7000, 'NEW', 1200, 20)");
    sql("COMMIT");
    // Index 0 is complete. OnChange marks the editor changed, and the refresh action is disabled
    // while the change waits to be compiled.
    e->cmbType->setCurrentIndex(0);
    e->OnChange();
    QVERIFY(!e->actMVRefresh->isEnabled());
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(mview(u"SCOTT"_qs, u"EMP_DEPT"_qs), QStringList{u"COMPLETE|DEMAND|N"_qs});
    QCOMPARE(rowsOf(w, u"SELECT ENAME FROM EMP_DEPT WHERE EMPNO = 7000"_qs), QStringList{u"NEW"_qs});
    QCOMPARE(e->cmbType->currentIndex(), 0);
    // This removes CLARK and KING, so the complete refresh must also drop rows from the view.
    sql("DELETE FROM mv_emp WHERE deptno = 10");
    sql("COMMIT");
    {
        RecordedMessages m;
        e->actMVRefresh->trigger();
        QCOMPARE(m.texts, QStringList{u"更新しました。"_qs});
    }
    sameRows(w, u"SCOTT.EMP_DEPT"_qs, QString::fromLatin1(Join));
    QCOMPARE(rowsOf(dba, u"SELECT LAST_REFRESH_TYPE FROM ALL_MVIEWS WHERE MVIEW_NAME = 'EMP_DEPT'"_qs),
             QStringList{u"COMPLETE"_qs});
}

void TestFrmMView::scheduleAlteredInPlace()
{
    // The view is made with START WITH and NEXT, so the editor loads a schedule to alter.
    sql("CREATE MATERIALIZED VIEW rich REFRESH COMPLETE ON DEMAND START WITH SYSDATE + 1 NEXT "
        "SYSDATE + 2 AS SELECT empno, sal FROM mv_emp WHERE sal > 2000");
    // A row the view has not been refreshed with: a re-creation would hold it.
    sql("INSERT INTO mv_emp VALUES (7000, 'NEW', 9000, 20)");
    sql("COMMIT");
    // A count of 0 for EMPNO 7000 shows the view was altered and not rebuilt, because a rebuild
    // would hold this SAL 9000 row.
    const QString newRow = u"SELECT COUNT(*) FROM SCOTT.RICH WHERE EMPNO = 7000"_qs;
    const QStringList absent{u"0"_qs};
    TfrmObject *w = logon();
    TfrmMView *e = open(w, u"RICH"_qs);
    QVERIFY(e);
    QVERIFY(e->rdoDemand->isChecked());
    QCOMPARE(e->txtNextDate->text(), u"SYSDATE + 2"_qs);
    QVERIFY(!e->txtStartDate->text().isEmpty());
    // The loaded start is a date as the access layer shows it.
    e->txtStartDate->setText(u"SYSDATE + 1/24"_qs);
    e->txtNextDate->setText(u"SYSDATE + 7"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    // The interval stored on the server shows that the new NEXT expression reached it.
    QCOMPARE(rowsOf(dba, u"SELECT INTERVAL FROM ALL_REFRESH_CHILDREN WHERE OWNER = 'SCOTT' AND "
                         "NAME = 'RICH'"_qs),
             QStringList{u"SYSDATE + 7"_qs});
    QCOMPARE(rowsOf(dba, newRow), absent);
    QCOMPARE(e->txtNextDate->text(), u"SYSDATE + 7"_qs);

    // The mode goes to ON COMMIT in place; the schedule is then off.
    e->rdoCommit->click();
    // With ON COMMIT chosen there is no schedule, so the next date field is disabled.
    QVERIFY(!e->txtNextDate->isEnabled());
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(mview(u"SCOTT"_qs, u"RICH"_qs), QStringList{u"COMPLETE|COMMIT|N"_qs});
    QCOMPARE(rowsOf(dba, newRow), absent);
    // The refresh action is disabled for an ON COMMIT view, as in the "complete on commit" row of
    // refreshModesLoad.
    QVERIFY(!e->actMVRefresh->isEnabled());
}

// Each row must be rejected by the editor itself with one message, and nothing is created on the
// server.
void TestFrmMView::definitionChecks_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");
    QTest::newRow("next without start")
        << QString() << u"SYSDATE + 1"_qs << u"SELECT * FROM MV_EMP"_qs
        << u"開始日時が指定されていません。"_qs;
    // A query of only spaces and line breaks counts as missing.
    QTest::newRow("blank query") << QString() << QString() << u"  \n "_qs
                                 << u"問合せを入力して下さい。"_qs;
}

void TestFrmMView::definitionChecks()
{
    QFETCH(QString, start);
    QFETCH(QString, next);
    QFETCH(QString, query);
    QFETCH(QString, message);
    TfrmObject *w = logon();
    TfrmMView *e = openNew(w);
    QVERIFY(e);
    e->txtName->setText(u"RICH"_qs);
    e->rdoDemand->click();
    e->txtStartDate->setText(start);
    e->txtNextDate->setText(next);
    e->txtQuery->setText(query);
    QCOMPARE(CompileEditor(e), QStringList{message});
    // After the rejection the editor is still new and the view does not exist.
    QVERIFY(e->IsNew());
    QCOMPARE(mview(u"SCOTT"_qs, u"RICH"_qs), QStringList{});
}

void TestFrmMView::refreshModesLoad_data()
{
    QTest::addColumn<QString>("create");
    // This is cmbType's expected index. A NEVER REFRESH view loads as index 0.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<bool>("demand");
    QTest::addColumn<bool>("updatable");
    QTest::addColumn<bool>("refreshable");
    // In these rows only the ON DEMAND views enable the refresh action, and the start date's
    // enabled state follows the ON DEMAND button.
    QTest::newRow("force on demand")
        << u"CREATE MATERIALIZED VIEW rich REFRESH FORCE ON DEMAND AS SELECT empno FROM mv_emp"_qs
        << 2 << false << true << false << true;
    QTest::newRow("complete on commit")
        << u"CREATE MATERIALIZED VIEW rich REFRESH COMPLETE ON COMMIT AS SELECT empno FROM mv_emp"_qs
        << 0 << true << false << false << false;
    QTest::newRow("fast for update")
        << u"CREATE MATERIALIZED VIEW rich REFRESH FAST ON DEMAND FOR UPDATE AS SELECT empno, sal "
           "FROM mv_emp"_qs
        << 1 << false << true << true << true;
    // Neither on commit nor on demand: both buttons stay unchecked.
    QTest::newRow("never refresh")
        << u"CREATE MATERIALIZED VIEW rich NEVER REFRESH AS SELECT empno FROM mv_emp"_qs << 0
        << false << false << false << false;
}

void TestFrmMView::refreshModesLoad()
{
    QFETCH(QString, create);
    QFETCH(int, type);
    QFETCH(bool, commit);
    QFETCH(bool, demand);
    QFETCH(bool, updatable);
    QFETCH(bool, refreshable);
    // Every row makes the log, so the FAST FOR UPDATE row can be created.
    sql("CREATE MATERIALIZED VIEW LOG ON mv_emp");
    sql(create.toStdString());
    TfrmObject *w = logon();
    TfrmMView *e = open(w, u"RICH"_qs);
    QVERIFY(e);
    QCOMPARE(e->cmbType->currentIndex(), type);
    QCOMPARE(e->rdoCommit->isChecked(), commit);
    QCOMPARE(e->rdoDemand->isChecked(), demand);
    QCOMPARE(e->chkUpdate->isChecked(), updatable);
    QCOMPARE(e->txtStartDate->isEnabled(), demand);
    QCOMPARE(e->actMVRefresh->isEnabled(), refreshable);
    // Loading an existing view must not mark the editor changed.
    QVERIFY(!e->Changed());
    QVERIFY(e->txtQuery->text().contains(u"mv_emp"_qs, Qt::CaseInsensitive));
    // The source page writes the clauses the load found.
    e->pagObject->setCurrentWidget(e->tabSource);
    const QString source = e->txtSource->text();
    QVERIFY2(source.startsWith(u"CREATE MATERIALIZED VIEW SCOTT.RICH\n"_qs), qPrintable(source));
    QCOMPARE(source.contains(u"FOR UPDATE"_qs), updatable);
    // " ON " is written only when a mode was loaded; the NEVER REFRESH row has neither mode.
    QCOMPARE(source.contains(u" ON "_qs), commit || demand);
}

void TestFrmMView::anotherUsersViewRefreshedByOwner()
{
    // SCOTT and the DBA both own a view RICH; the DBA refreshes SCOTT's.
    sql("CREATE MATERIALIZED VIEW rich REFRESH COMPLETE ON DEMAND AS SELECT empno, sal FROM "
        "mv_emp");
    sql("CREATE TABLE own_emp (empno NUMBER, sal NUMBER)", "SYSTEMX");
    sql("CREATE MATERIALIZED VIEW rich REFRESH COMPLETE ON DEMAND AS SELECT empno, sal FROM "
        "own_emp",
        "SYSTEMX");
    sql("INSERT INTO mv_emp VALUES (7000, 'NEW', 100, 10)");
    sql("COMMIT");
    sql("INSERT INTO own_emp VALUES (1, 1)", "SYSTEMX");
    sql("COMMIT", "SYSTEMX");
    // The DBA opens SCOTT's view, so the refresh must name SCOTT as owner; without the owner it
    // would reach SYSTEMX.RICH.
    TfrmMView *e = qobject_cast<TfrmMView *>(dba->OpenEditor(61, u"SCOTT"_qs, u"RICH"_qs, 0, false, 0));
    QVERIFY(e);
    {
        RecordedMessages m;
        e->actMVRefresh->trigger();
        QCOMPARE(m.texts, QStringList{u"更新しました。"_qs});
    }
    // SCOTT.RICH holds 6 rows: the 5 from init plus 7000. SYSTEMX.RICH stays at 0 because its one
    // row came after its build and it was not refreshed.
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RICH"_qs), QStringList{u"6"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SYSTEMX.RICH"_qs), QStringList{u"0"_qs});
    // cleanup only drops SCOTT's objects, so the DBA's view and table go here.
    sql("DROP MATERIALIZED VIEW rich", "SYSTEMX");
    sql("DROP TABLE own_emp", "SYSTEMX");
}

void TestFrmMView::dataPageAndScript()
{
    sql("CREATE MATERIALIZED VIEW rich REFRESH FORCE ON DEMAND START WITH SYSDATE + 1 NEXT "
        "SYSDATE + 1 AS SELECT empno, sal FROM mv_emp WHERE sal > 2500");
    TfrmObject *w = logon();
    TfrmMView *e = open(w, u"RICH"_qs, TvnObjectEditor::pageData);
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabData));
    QVERIFY(!e->actDelete->isEnabled());
    access::TvnOraQuery *q = e->fraDataPage->fraData->qryData.get();
    QVERIFY(q->Active());
    QStringList shown;
    // The whole result is walked and then sorted, since the order of the data page's rows is not
    // fixed.
    for (q->First(); !q->Eof(); q->Next())
        shown << q->FieldByName(u"EMPNO"_qs)->AsString();
    shown.sort();
    // SAL > 2500 keeps KING 5000, JONES 2975 and FORD 3000; CLARK 2450 is left out.
    QCOMPARE(shown, (QStringList{u"7566"_qs, u"7839"_qs, u"7902"_qs}));

    // The script makes a copy under another name that holds the same rows.
    TvnWindowArgs a;
    a.Owner = u"SCOTT"_qs;
    a.Name = u"RICH"_qs;
    a.TargetOwner = u"SCOTT"_qs;
    a.TargetName = u"RICH2"_qs;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TvnWindowFactories::Find(u"TfrmMView"_qs)->WriteScript(w, a, out);
    const QString text = QString::fromUtf8(out.data());
    QVERIFY2(text.contains(u"REFRESH FORCE ON DEMAND"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"NEXT SYSDATE + 1"_qs), qPrintable(text));
    // The script ends each statement with CRLF and "/"; the text before the first one is the
    // CREATE for RICH2, which the SCOTT session runs.
    QString statement = text.section(u"\r\n/"_qs, 0, 0);
    w->ExecSQL(statement);
    // The copy's 3 rows match RICH's 3 rows.
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.RICH2"_qs), QStringList{u"3"_qs});
    // RICH2 is not in cleanup's list, so it is dropped here.
    sql("DROP MATERIALIZED VIEW rich2");
}

void TestFrmMView::screenshots()
{
    // A scheduled FORCE view fills the date fields and the data page before the three pages are
    // shot.
    sql("CREATE MATERIALIZED VIEW rich REFRESH FORCE ON DEMAND START WITH SYSDATE + 1 NEXT "
        "SYSDATE + 1 AS SELECT empno, ename, sal FROM mv_emp WHERE sal > 2500");
    TfrmObject *w = logon();
    TfrmMView *e = open(w, u"RICH"_qs);
    QVERIFY(e);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmmview_define.png"));
    e->pagObject->setCurrentWidget(e->tabData);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmmview_data.png"));
    e->pagObject->setCurrentWidget(e->tabStorage);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmmview_storage.png"));
}

QTEST_MAIN(TestFrmMView)
#include "tst_frmmview.moc"
