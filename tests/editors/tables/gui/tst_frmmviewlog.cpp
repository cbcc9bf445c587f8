// The materialized view log editor against the simulator, opened as the
// object list opens it: a log made on a table, its rows after inserts,
// updates and deletes of the master, a change of what it records and of
// its table re-creating it, the input checks, the delete, and pictures.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "controls/vndbgrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fmviewlog.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const FrmmviewlogAlias = "QMVLOG1";


} // namespace

class TestFrmMViewlog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void madeThenShowsWhatTheMasterDid();
    void keyAndTableChangesRecreate();
    void keyAddedWhereTheLogStands();
    void pendingChangesAskedForBeforeTheDrop_data();
    void pendingChangesAskedForBeforeTheDrop();
    void sourceThatAddsAltersTheLog();
    void logNotMovedOntoAnotherLog();
    void checks_data();
    void checks();
    void deleted();
    void screenshots();

private:
    TfrmObject *logon() { return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmmviewlogAlias)); }
    TfrmMViewlog *open(TfrmObject *w, const QString &table, int page = 0)
    {
        return qobject_cast<TfrmMViewlog *>(w->OpenEditor(62, u"SCOTT"_qs, table, page, false, 0));
    }
    TfrmMViewlog *openNew(TfrmObject *w)
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        return qobject_cast<TfrmMViewlog *>(TvnWindowFactories::Find(u"TfrmMViewlog"_qs)->Create(w, a));
    }
    void sql(const std::string &text) { Exec(sim, FrmmviewlogAlias, "SCOTT", text); }
    QStringList logOf(const QString &table)
    {
        return rowsOf(dba, u"SELECT LOG_TABLE, ROWIDS, PRIMARY_KEY FROM DBA_MVIEW_LOGS WHERE "
                           "LOG_OWNER = 'SCOTT' AND MASTER = :M"_qs,
                      {table});
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmMViewlog::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmmviewlogAlias, "10.2.0.4");
    CreateSchema(sim, FrmmviewlogAlias);
    Exec(sim, FrmmviewlogAlias, "SYS", "GRANT CREATE MATERIALIZED VIEW TO scott");
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmMViewlog::init()
{
    Settings().Option = TvnOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmmviewlogAlias));
    sql("CREATE TABLE ml_dept (deptno NUMBER PRIMARY KEY, dname VARCHAR2(14))");
    sql("CREATE TABLE ml_emp (empno NUMBER PRIMARY KEY, ename VARCHAR2(10), sal NUMBER)");
    for (const char *e : {"(1, 'CLARK', 2450)", "(2, 'KING', 5000)", "(3, 'SMITH', 800)"})
        sql(std::string("INSERT INTO ml_emp VALUES ") + e);
    sql("COMMIT");
}

void TestFrmMViewlog::pendingChangesAskedForBeforeTheDrop_data()
{
    QTest::addColumn<int>("answer");
    // Whether the log was dropped, and the view's rows read by a second
    // session right after the change.
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QStringList>("viewed");
    QTest::newRow("refreshed first") << IDYES << true << QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs};
    QTest::newRow("dropped without") << IDNO << true << QStringList{u"1"_qs, u"2"_qs, u"3"_qs};
    QTest::newRow("stopped") << IDCANCEL << false << QStringList{u"1"_qs, u"2"_qs, u"3"_qs};
}

// A change the log holds that its view has not taken is named before the
// log is dropped, and refreshed into the view first when the user says
// so; a log made anew then needs the view's complete refresh, which brings
// what a drop without it lost.
void TestFrmMViewlog::pendingChangesAskedForBeforeTheDrop()
{
    QFETCH(int, answer);
    QFETCH(bool, dropped);
    QFETCH(QStringList, viewed);
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp WITH PRIMARY KEY, ROWID, SEQUENCE (sal) INCLUDING NEW VALUES");
    sql("CREATE MATERIALIZED VIEW ml_mv REFRESH FAST AS SELECT empno, sal FROM ml_emp");
    sql("INSERT INTO ml_emp VALUES (4, 'JONES', 2975)");
    sql("COMMIT");
    TfrmMViewlog *e = open(logon(), u"ML_EMP"_qs);
    QVERIFY(e);
    // ROWID no longer recorded: only a new log can.
    e->cmbKey->setCurrentIndex(0);
    e->OnChange();
    Control(sim, std::string("journal.clear alias=") + FrmmviewlogAlias);
    const QStringList told = CompileEditor(e, answer);
    QVERIFY2(told.size() == 1 && told[0].contains(u"まだリフレッシュに使われていない変更が 1 行あります"_qs) &&
                 told[0].contains(u"SCOTT.ML_MV"_qs),
             qPrintable(told.join(u'\n')));
    QCOMPARE(!Statements(sim, FrmmviewlogAlias).filter(u"DROP MATERIALIZED VIEW LOG"_qs).isEmpty(), dropped);
    QCOMPARE(rowsOf(dba, u"SELECT TO_CHAR(EMPNO) FROM SCOTT.ML_MV ORDER BY EMPNO"_qs), viewed);
    QCOMPARE(logOf(u"ML_EMP"_qs), QStringList{dropped ? u"MLOG$_ML_EMP|NO|YES"_qs : u"MLOG$_ML_EMP|YES|YES"_qs});
    if (!dropped) {
        QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_ML_EMP"_qs), QStringList{u"1"_qs});
        e->SetChanged(false);
        return;
    }
    // The new log is younger than the view's last refresh.
    try {
        dba->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.ML_MV', 'F'); END;"_qs);
        QFAIL("a fast refresh from the new log ran");
    } catch (const std::exception &x) {
        QVERIFY2(QString::fromUtf8(x.what()).contains(u"ORA-12034"_qs), x.what());
    }
    dba->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.ML_MV', 'C'); END;"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT TO_CHAR(EMPNO) FROM SCOTT.ML_MV ORDER BY EMPNO"_qs),
             (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}));
}

// A source text that only records more changes the log by ALTER: its
// waiting change and its view's place are kept, and nothing is asked.
void TestFrmMViewlog::sourceThatAddsAltersTheLog()
{
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp WITH PRIMARY KEY");
    sql("CREATE MATERIALIZED VIEW ml_mv REFRESH FAST AS SELECT empno, sal FROM ml_emp");
    sql("INSERT INTO ml_emp VALUES (4, 'JONES', 2975)");
    sql("COMMIT");
    TfrmMViewlog *e = open(logon(), u"ML_EMP"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QString text = e->txtSource->text();
    QVERIFY2(text.contains(u"WITH PRIMARY KEY\n"_qs), qPrintable(text));
    e->txtSource->setText(text.replace(u"WITH PRIMARY KEY\n"_qs,
                                       u"WITH PRIMARY KEY, ROWID, SEQUENCE (SAL)\nINCLUDING NEW VALUES\n"_qs));
    Control(sim, std::string("journal.clear alias=") + FrmmviewlogAlias);
    QCOMPARE(CompileEditor(e), QStringList{});
    QVERIFY(Statements(sim, FrmmviewlogAlias).filter(u"DROP"_qs).isEmpty());
    QCOMPARE(rowsOf(dba, u"SELECT ROWIDS || PRIMARY_KEY || SEQUENCE || FILTER_COLUMNS || INCLUDE_NEW_VALUES FROM "
                         "DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'ML_EMP'"_qs),
             QStringList{u"YESYESYESYESYES"_qs});
    dba->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH('SCOTT.ML_MV', 'F'); END;"_qs);
    QCOMPARE(rowsOf(dba, u"SELECT TO_CHAR(EMPNO) FROM SCOTT.ML_MV ORDER BY EMPNO"_qs),
             (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs}));
}

void TestFrmMViewlog::cleanup()
{
    closeAllWindows(main.get());
    for (const char *c : {"DROP MATERIALIZED VIEW ml_mv", "DROP MATERIALIZED VIEW LOG ON ml_emp", "DROP TABLE ml_emp",
                          "DROP TABLE ml_dept"})
        ExecQuietly(sim, FrmmviewlogAlias, "SCOTT", c);
}

void TestFrmMViewlog::madeThenShowsWhatTheMasterDid()
{
    TfrmObject *w = logon();
    TfrmMViewlog *e = openNew(w);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"MATERIALIZED VIEW LOG - 新規"_qs);
    QVERIFY(!e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabLog)));
    QCOMPARE(e->cmbTableOwner->currentText(), u"SCOTT"_qs);
    QCOMPARE(e->cmbKey->currentIndex(), 0);
    e->cmbTableName->setEditText(u"ML_EMP"_qs);
    e->cmbKey->setCurrentIndex(2);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(logOf(u"ML_EMP"_qs), QStringList{u"MLOG$_ML_EMP|YES|YES"_qs});
    QCOMPARE(e->windowTitle(), u"MATERIALIZED VIEW LOG - SCOTT.ML_EMP @ "_qs + w->ServerName());
    QVERIFY(!e->IsNew());
    QCOMPARE(e->LogTable(), u"MLOG$_ML_EMP"_qs);
    QCOMPARE(e->cmbKey->currentIndex(), 2);

    // A fast view reads the log, so the log keeps what it recorded.
    sql("CREATE MATERIALIZED VIEW ml_mv REFRESH FAST AS SELECT empno, sal FROM ml_emp");
    sql("INSERT INTO ml_emp VALUES (4, 'JONES', 2975)");
    sql("UPDATE ml_emp SET sal = 900 WHERE empno = 3");
    sql("DELETE FROM ml_emp WHERE empno = 2");
    sql("COMMIT");
    e->pagObject->setCurrentWidget(e->tabLog);
    QVERIFY(!e->actDelete->isEnabled());
    access::TvnOraQuery *q = e->qryLog;
    QVERIFY(q->Active());
    QStringList seen;
    for (q->First(); !q->Eof(); q->Next())
        seen << q->FieldByName(u"DMLTYPE$$"_qs)->AsString() + u':' +
                    q->FieldByName(u"ENAME"_qs)->AsString();
    seen.sort();
    // The deleted row has no master row left to show beside its log row.
    QCOMPARE(seen, (QStringList{u"D:"_qs, u"I:JONES"_qs, u"U:SMITH"_qs}));
    QCOMPARE(e->grdLog->GetDataSource()->DataSet(), static_cast<db::TDataSet *>(q));
}

void TestFrmMViewlog::keyAndTableChangesRecreate()
{
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp WITH ROWID");
    TfrmObject *w = logon();
    TfrmMViewlog *e = open(w, u"ML_EMP"_qs);
    QVERIFY(e);
    QCOMPARE(e->cmbKey->currentIndex(), 1);
    QCOMPARE(e->cmbTableName->currentText(), u"ML_EMP"_qs);
    e->cmbKey->setCurrentIndex(0);
    e->OnChange();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(logOf(u"ML_EMP"_qs), QStringList{u"MLOG$_ML_EMP|NO|YES"_qs});

    // Another table: the loaded table's log goes, the new one's comes.
    e->cmbTableName->setEditText(u"ML_DEPT"_qs);
    e->OnChange();
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(logOf(u"ML_EMP"_qs), QStringList{});
    QCOMPARE(logOf(u"ML_DEPT"_qs), QStringList{u"MLOG$_ML_DEPT|NO|YES"_qs});
    QCOMPARE(e->windowTitle(), u"MATERIALIZED VIEW LOG - SCOTT.ML_DEPT @ "_qs + w->ServerName());
    QCOMPARE(e->LogTable(), u"MLOG$_ML_DEPT"_qs);
    QVERIFY(!e->Changed());
}

// Recording ROWID beside the key is ALTER ... ADD: the log table, the rows
// it holds for the fast view and its options stay.
void TestFrmMViewlog::keyAddedWhereTheLogStands()
{
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp WITH PRIMARY KEY, (sal) INCLUDING NEW VALUES");
    sql("CREATE MATERIALIZED VIEW ml_mv REFRESH FAST AS SELECT empno, sal FROM ml_emp");
    sql("UPDATE ml_emp SET sal = 900 WHERE empno = 3");
    sql("COMMIT");
    const QString id = u"SELECT OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME = 'MLOG$_ML_EMP'"_qs;
    const QStringList before = rowsOf(dba, id);
    TfrmMViewlog *e = open(logon(), u"ML_EMP"_qs);
    QVERIFY(e);
    e->cmbKey->setCurrentIndex(2);
    e->OnChange();
    Control(sim, std::string("journal.clear alias=") + FrmmviewlogAlias);
    QCOMPARE(CompileEditor(e), QStringList{});
    const QStringList ran = Statements(sim, FrmmviewlogAlias);
    QVERIFY2(ran.contains(u"ALTER MATERIALIZED VIEW LOG ON SCOTT.ML_EMP\nADD ROWID"_qs), qPrintable(ran.join(u";"_qs)));
    QVERIFY2(ran.filter(u"DROP MATERIALIZED"_qs).isEmpty(), qPrintable(ran.join(u";"_qs)));
    QCOMPARE(rowsOf(dba, u"SELECT ROWIDS, PRIMARY_KEY, FILTER_COLUMNS, INCLUDE_NEW_VALUES FROM DBA_MVIEW_LOGS "
                         "WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'ML_EMP'"_qs),
             QStringList{u"YES|YES|YES|YES"_qs});
    QCOMPARE(rowsOf(dba, id), before);
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_ML_EMP"_qs), QStringList{u"1"_qs});
    QCOMPARE(e->cmbKey->currentIndex(), 2);
    QVERIFY(!e->Changed());
    QVERIFY_THROWS_NO_EXCEPTION(sql("BEGIN DBMS_MVIEW.REFRESH('ML_MV', 'F'); END;"));
    QCOMPARE(rowsOf(dba, u"SELECT SAL FROM SCOTT.ML_MV WHERE EMPNO = 3"_qs), QStringList{u"900"_qs});
}

// A table holds one log: moving a log onto a table that has one is refused
// before the moved log is dropped, and both stay as they were.
void TestFrmMViewlog::logNotMovedOntoAnotherLog()
{
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp WITH PRIMARY KEY");
    sql("CREATE MATERIALIZED VIEW LOG ON ml_dept WITH ROWID");
    sql("UPDATE ml_emp SET sal = 900 WHERE empno = 3");
    sql("COMMIT");
    const QString ids = u"SELECT OBJECT_NAME || ' ' || OBJECT_ID FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND "
                        "OBJECT_NAME LIKE 'MLOG$%' ORDER BY 1"_qs;
    const QStringList before = rowsOf(dba, ids);
    QCOMPARE(before.size(), 2);
    TfrmMViewlog *e = open(logon(), u"ML_EMP"_qs);
    QVERIFY(e);
    e->cmbTableName->setEditText(u"ML_DEPT"_qs);
    e->OnChange();
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.join(u'\n').contains(u"ML_DEPT"_qs), qPrintable(shown.join(u'\n')));
    QCOMPARE(rowsOf(dba, ids), before);
    QCOMPARE(logOf(u"ML_EMP"_qs), QStringList{u"MLOG$_ML_EMP|NO|YES"_qs});
    QCOMPARE(logOf(u"ML_DEPT"_qs), QStringList{u"MLOG$_ML_DEPT|YES|NO"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.MLOG$_ML_EMP"_qs), QStringList{u"1"_qs});
    QVERIFY(e->Changed());
}

void TestFrmMViewlog::checks_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    QTest::newRow("no owner") << QString() << u"ML_EMP"_qs << u"スキーマ名を入力して下さい。"_qs;
    QTest::newRow("no table") << u"SCOTT"_qs << u" "_qs << u"テーブル名を入力して下さい。"_qs;
    // The server's refusal reaches the execution log; nothing is made.
    QTest::newRow("no such table") << u"SCOTT"_qs << u"ML_NONE"_qs << u"ORA-00942"_qs;
}

void TestFrmMViewlog::checks()
{
    QFETCH(QString, owner);
    QFETCH(QString, table);
    QFETCH(QString, message);
    TfrmObject *w = logon();
    TfrmMViewlog *e = openNew(w);
    QVERIFY(e);
    e->cmbTableOwner->setEditText(owner);
    e->cmbTableName->setEditText(table);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.join(u'\n').contains(message), qPrintable(shown.join(u'\n')));
    QVERIFY(e->IsNew());
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT'"_qs),
             QStringList{u"0"_qs});
}

void TestFrmMViewlog::deleted()
{
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp");
    TfrmObject *w = logon();
    QPointer<TfrmMViewlog> e = open(w, u"ML_EMP"_qs);
    QVERIFY(e);
    actiontest::Answers answers;
    e->actDelete->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクトを削除しますか？"_qs,
                                           u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(logOf(u"ML_EMP"_qs), QStringList{});
    QTRY_VERIFY(!e);
}

void TestFrmMViewlog::screenshots()
{
    sql("CREATE MATERIALIZED VIEW LOG ON ml_emp WITH PRIMARY KEY, ROWID");
    sql("CREATE MATERIALIZED VIEW ml_mv REFRESH FAST AS SELECT empno, sal FROM ml_emp");
    sql("UPDATE ml_emp SET ename = '佐藤' WHERE empno = 1");
    sql("INSERT INTO ml_emp VALUES (4, '鈴木', 2975)");
    // A deleted master row: its columns come back null beside its log row.
    sql("DELETE FROM ml_emp WHERE empno = 3");
    sql("COMMIT");
    TfrmObject *w = logon();
    TfrmMViewlog *e = open(w, u"ML_EMP"_qs);
    QVERIFY(e);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmmviewlog_define.png"));
    e->pagObject->setCurrentWidget(e->tabLog);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmmviewlog_log.png"));
}

QTEST_MAIN(TestFrmMViewlog)
#include "tst_frmmviewlog.moc"
