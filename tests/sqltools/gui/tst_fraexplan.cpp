// The plan and statistics frame on a form of a connection window over the
// simulator: plan trees and what the plan table holds afterwards, the
// missing plan table and the shipped script that makes one, statistics of
// known work undone on the server, Escape during the count, the background
// session that cannot log on, copy, workbook, opening the plan's objects,
// binds and stored-program texts, and a picture.
#include "../../main/gui/objectfixture.h"
#include "../../platform/workbook/xlsxdump.h"

#include "access/dberror.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "sqltools/rexplan.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const FraexplanAlias = "XPLN10";
const char *const OldAlias = "XPLN92";
const char *const AncientAlias = "XPLN71";
constexpr int EmpRows = 300;

// A form of the editor base with the frame, as the SQL window and the view
// editor embed it.
class ExplanHost : public TvnForm
{
public:
    explicit ExplanHost(TfrmObject *connection) : TvnForm(connection)
    {
        setWindowTitle(u"EXPLAN - "_qs + connection->ServerName());
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // A page between the form and the frame: the frame finds its form
        // through its parents.
        auto *page = new QWidget(this);
        auto *inner = new QVBoxLayout(page);
        inner->setContentsMargins(0, 0, 0, 0);
        frame = new TfraExplan(page);
        inner->addWidget(frame);
        layout->addWidget(page);
        AfterConstruction();
    }
    TfraExplan *frame = nullptr;
};

// The tree as lines: two blanks per level, the node text and its
// sub-items in brackets.
QStringList treeLines(QTreeWidget *tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
        TvnTreeNode *node = TvnTreeView::Node(item);
        out << QString(level * 2, u' ') + item->text(0) + u" ["_qs +
                   (node ? node->SubItems().value(0) : QString()) + u']';
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

QList<QTreeWidgetItem *> allItems(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        out << *it;
    return out;
}

QString statValue(TfraExplan *f, int row)
{
    return f->lstStat->topLevelItem(row)->text(1);
}

qint64 statNumber(TfraExplan *f, int row)
{
    return statValue(f, row).toLongLong();
}

// The rows of a query as "a|b" texts, on the window's main session.
QStringList queryRowsOf(TfrmObject *w, const QString &sql)
{
    QStringList out;
    access::TvnOraQuery *q = w->OpenQuery(sql);
    for (; !q->Eof(); q->Next()) {
        QStringList f;
        for (int i = 0; i < q->Fields().Count(); ++i)
            f << q->Fields()[i]->AsString();
        out << f.join(u'|');
    }
    q->Close();
    return out;
}

QString planTableRows(TfrmObject *w)
{
    return queryRowsOf(w, u"SELECT STATEMENT_ID, ID, OPERATION FROM PLAN_TABLE ORDER BY 1, 2"_qs)
        .join(u';');
}

QStringList scriptLines()
{
    QFile f(QString::fromUtf8(PLAN_TABLE_SCRIPT));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n');
}

// Presses Escape in the active window as soon as the event loop runs, which
// the frame's count lets it do between rows.
void pressEscapeSoon()
{
    QTimer::singleShot(0, [] {
        if (QWidget *w = QApplication::activeWindow())
            QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape,
                                                     Qt::NoModifier));
    });
}

} // namespace

class TestFraExplan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsWithBothPartsAndElevenRows();
    void planOfAQueryWithAndWithoutAnIndex_data();
    void planOfAQueryWithAndWithoutAnIndex();
    void aSiblingAfterADeepBranchGoesBackTwoLevels();
    void aFailingStatementKeepsTheTreeAndThePlanTable();
    void missingPlanTableWarnsAndTheShippedScriptMakesOne();
    void planTableSettingCannotAddSQL();
    void serverBelow73ShowsBlankCostAndBytes();
    void updateShowsItsRowsAndIsUndone();
    void queryCountsRowsAndConsistentGets();
    void escapeStopsTheCount();
    void statementsTheRollbackCannotUndoAreNotRun();
    void backgroundSessionThatCannotConnect();
    void buttonsShowAndHideTheirParts();
    void copyText_data();
    void copyText();
    void workbookOutputReadBack();
    void doubleClickOpensTheObjectsEditor();
    void createStatementsAreNotScannedForBinds_data();
    void createStatementsAreNotScannedForBinds();
    void bindValuesReachTheMeasuredStatement();
    void aFrameOffAFormAbortsQuietly();
    void theStatementRunsWhereTheSavepointsAre();
    void picture();

private:
    TfrmObject *logon(const char *alias = FraexplanAlias, const QString &user = u"scott"_qs,
                      const QString &password = u"tiger"_qs);
    ExplanHost *host(TfrmObject *w);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    RecordedMessages *messages = nullptr;
    QTemporaryDir dir;
};

void TestFraExplan::initTestCase()
{
    QTemporaryDir &folders = PrepareFolders();
    Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
    sim = LoadSimulator();
    for (const auto &[alias, profile] : {std::pair{FraexplanAlias, "10.2.0.4"},
                                         std::pair{OldAlias, "9.2.0.1"},
                                         std::pair{AncientAlias, "7.1.6"}}) {
        CreateInstance(sim, alias, profile);
        // V$SESSTAT and V$MYSTAT for the statistics.
        Exec(sim, alias, "SYS",
             alias == AncientAlias ? "GRANT SELECT ANY TABLE TO scott"
                                   : "GRANT SELECT ANY DICTIONARY TO scott");
        for (const char *sql : {
                 "CREATE TABLE DEPT (DEPTNO NUMBER(2) CONSTRAINT DEPT_PK PRIMARY KEY, DNAME "
                 "VARCHAR2(20))",
                 "CREATE TABLE EMP (EMPNO NUMBER(6) CONSTRAINT EMP_PK PRIMARY KEY, ENAME "
                 "VARCHAR2(20), SAL NUMBER(8,2), DEPTNO NUMBER(2))",
                 "INSERT INTO DEPT SELECT LEVEL * 10, 'D' || LEVEL FROM DUAL CONNECT BY LEVEL "
                 "<= 4",
                 "INSERT INTO EMP SELECT LEVEL, 'E' || LEVEL, 1000 + LEVEL, MOD(LEVEL, 4) * 10 "
                 "+ 10 FROM DUAL CONNECT BY LEVEL <= 300",
                 "CREATE SEQUENCE EMP_SEQ",
                 "COMMIT",
             })
            Exec(sim, alias, "SCOTT", sql);
    }
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
}

void TestFraExplan::init()
{
    Settings().Option = TvnOption{};
    Settings().Option.TempDir = dir.path() + u"/temp/"_qs;
    messages = new RecordedMessages;
}

void TestFraExplan::cleanup()
{
    delete messages;
    messages = nullptr;
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    main->cmbDBName->clear();
}

void TestFraExplan::cleanupTestCase()
{
    main.reset();
}

TfrmObject *TestFraExplan::logon(const char *alias, const QString &user, const QString &password)
{
    return TfrmObject::Create(main.get(), 0, password, user, QString::fromLatin1(alias));
}

ExplanHost *TestFraExplan::host(TfrmObject *w)
{
    auto *h = new ExplanHost(w);
    main->AddChildForm(h, w, w);
    h->parentWidget()->resize(820, 520);
    h->parentWidget()->show();
    QApplication::processEvents();
    return h;
}

void TestFraExplan::startsWithBothPartsAndElevenRows()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    QVERIFY(f->btnPlan->isChecked());
    QVERIFY(f->btnStat->isChecked());
    QVERIFY(f->btnExcel->isEnabled());
    QVERIFY(f->btnCopy->isEnabled());
    QCOMPARE(f->lstStat->topLevelItemCount(), 11);
    QCOMPARE(f->lstStat->topLevelItem(0)->text(0), u"recursive calls"_qs);
    QCOMPARE(f->lstStat->topLevelItem(7)->text(0), u"SQL*Net roundtrips to/from client"_qs);
    QCOMPARE(f->lstStat->topLevelItem(10)->text(0), u"Rows processed"_qs);
    QCOMPARE(f->lstStat->topLevelItem(10)->text(2), u"処理対象となった行数"_qs);
    for (int i = 0; i < 11; ++i)
        QVERIFY(statValue(f, i).isEmpty());
    QCOMPARE(f->hedPlan->count(), 4);
    QCOMPARE(f->lstPlan->headerItem()->text(3), u"BYTE"_qs);
    QCOMPARE(f->qryData->DatabaseName(), w->dbsMain()->DatabaseName());
    QCOMPARE(f->qryPlan->DatabaseName(), w->dbsMain()->DatabaseName());
    QCOMPARE(f->ObjectWindow(), w);
}

void TestFraExplan::planOfAQueryWithAndWithoutAnIndex_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("red");
    QTest::newRow("by the primary key")
        << u"SELECT ENAME FROM EMP WHERE EMPNO = 7"_qs
        << QStringList{u"SELECT STATEMENT  [OPTIMIZER_MODE = ALL_ROWS]"_qs,
                       u"  TABLE ACCESS BY INDEX ROWID [SCOTT.EMP]"_qs,
                       u"    INDEX UNIQUE SCAN [SCOTT.EMP_PK]"_qs}
        << QString();
    QTest::newRow("no index on the column")
        << u"SELECT EMPNO FROM EMP WHERE ENAME = 'E7'"_qs
        << QStringList{u"SELECT STATEMENT  [OPTIMIZER_MODE = ALL_ROWS]"_qs,
                       u"  TABLE ACCESS FULL [SCOTT.EMP]"_qs}
        << u"TABLE ACCESS FULL"_qs;
}

void TestFraExplan::planOfAQueryWithAndWithoutAnIndex()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, tree);
    QFETCH(QString, red);
    TfrmObject *w = logon();
    // Plans of the same id left from earlier work, and of another id.
    w->ExecSQL(u"EXPLAIN PLAN SET STATEMENT_ID = 'VNX' FOR SELECT * FROM DEPT"_qs);
    w->ExecSQL(u"EXPLAIN PLAN SET STATEMENT_ID = 'MINE' FOR SELECT DNAME FROM DEPT"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    const QString before = planTableRows(w);
    QVERIFY(before.contains(u"VNX|0|SELECT STATEMENT"_qs));

    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(sql + u";"_qs);
    QCOMPARE(f->StatementText(), sql);
    f->Execute();
    QCOMPARE(treeLines(f->lstPlan), tree);
    QVERIFY(messages->texts.isEmpty());
    for (QTreeWidgetItem *item : allItems(f->lstPlan)) {
        QVERIFY2(item->isExpanded() || item->childCount() == 0, qPrintable(item->text(0)));
        auto *node = TvnTreeView::Node(item);
        // COST comes as a number from 10g's plan table.
        bool number = false;
        node->SubItems().value(1).toInt(&number);
        QVERIFY2(number, qPrintable(item->text(0) + u": "_qs + node->SubItems().value(1)));
        const bool isRed = item->foreground(0).color() == QColor(Qt::red);
        QCOMPARE(isRed, !red.isEmpty() && item->text(0).contains(red));
    }
    QCOMPARE(planTableRows(w), before);
}

void TestFraExplan::aSiblingAfterADeepBranchGoesBackTwoLevels()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(u"SELECT MAX(ENAME) FROM EMP WHERE EMPNO = 1 UNION ALL SELECT MAX(DNAME) "
                    "FROM DEPT"_qs);
    f->Execute();
    QCOMPARE(treeLines(f->lstPlan),
             (QStringList{u"SELECT STATEMENT  [OPTIMIZER_MODE = ALL_ROWS]"_qs,
                          u"  UNION-ALL  []"_qs,
                          u"    SORT AGGREGATE []"_qs,
                          u"      TABLE ACCESS BY INDEX ROWID [SCOTT.EMP]"_qs,
                          u"        INDEX UNIQUE SCAN [SCOTT.EMP_PK]"_qs,
                          u"    SORT AGGREGATE []"_qs,
                          u"      TABLE ACCESS FULL [SCOTT.DEPT]"_qs}));
}

void TestFraExplan::aFailingStatementKeepsTheTreeAndThePlanTable()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(u"SELECT * FROM DEPT"_qs);
    f->Execute();
    const QStringList tree = treeLines(f->lstPlan);
    QCOMPARE(tree.size(), 2);
    w->ExecSQL(u"EXPLAIN PLAN SET STATEMENT_ID = 'VNX' FOR SELECT * FROM EMP"_qs);
    const QString before = planTableRows(w);
    f->SetStatement(u"SELECT NOSUCH FROM EMP"_qs);
    try {
        f->Execute();
        QFAIL("the error did not reach the host");
    } catch (const access::EOCINativeError &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(u"ORA-00904"_qs), e.what());
    }
    QCOMPARE(treeLines(f->lstPlan), tree);
    QCOMPARE(planTableRows(w), before);
    w->ExecSQL(u"ROLLBACK"_qs);
}

void TestFraExplan::missingPlanTableWarnsAndTheShippedScriptMakesOne()
{
    TfrmObject *w = logon(OldAlias);
    TfraExplan *f = host(w)->frame;
    f->SetStatement(u"SELECT ENAME FROM EMP WHERE EMPNO = 3"_qs);
    f->Execute();
    QCOMPARE(messages->texts,
             QStringList{u"PLAN_TABLEを使用できません。\r\n添付のスクリプトを実行して PLAN_TABLE "
                         "を新規作成するか、\r\n既存の PLAN_TABLE 名をオプション画面で設定してくだ"
                         "さい。"_qs});
    QCOMPARE(f->lstPlan->topLevelItemCount(), 0);
    // The statistics ran all the same.
    QCOMPARE(statValue(f, 10), u"1"_qs);

    const QStringList lines = scriptLines();
    QVERIFY(!lines.isEmpty());
    w->ExecScript(lines, false);
    messages->texts.clear();
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    QCOMPARE(treeLines(f->lstPlan),
             (QStringList{u"SELECT STATEMENT  [OPTIMIZER_MODE = CHOOSE]"_qs,
                          u"  TABLE ACCESS BY INDEX ROWID [SCOTT.EMP]"_qs,
                          u"    INDEX UNIQUE SCAN [SCOTT.EMP_PK]"_qs}));
    // The user's own table keeps nothing of the frame's.
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM PLAN_TABLE"_qs), QStringList{u"0"_qs});
    w->ExecSQL(u"DROP TABLE PLAN_TABLE"_qs);
}

void TestFraExplan::planTableSettingCannotAddSQL()
{
    TfrmObject *w = logon();
    w->ExecSQL(u"EXPLAIN PLAN SET STATEMENT_ID = 'KEEP' FOR SELECT * FROM DEPT"_qs);
    w->ExecSQL(u"COMMIT"_qs);
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    // Typed as if to widen the DELETE: it can only name a table.
    Settings().Option.PlanTable = u"PLAN_TABLE WHERE 1 = 1 OR STATEMENT_ID <> 'x'"_qs;
    f->SetStatement(u"SELECT * FROM DEPT"_qs);
    f->Execute();
    QCOMPARE(messages->texts.size(), 1);
    QVERIFY(messages->texts[0].startsWith(Settings().Option.PlanTable + u"を使用できません。"_qs));
    QVERIFY(planTableRows(w).contains(u"KEEP|0|"_qs));

    // A table of the user's own under another name, owner-qualified.
    w->ExecScript(scriptLines().replaceInStrings(u"CREATE TABLE PLAN_TABLE"_qs,
                                                 u"CREATE TABLE MY_PLAN"_qs),
                  false);
    Settings().Option.PlanTable = u"scott.my_plan"_qs;
    Settings().Option.PlanTableID = u"O'Brien"_qs;
    messages->texts.clear();
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    QCOMPARE(treeLines(f->lstPlan).value(1), u"  TABLE ACCESS FULL [SCOTT.DEPT]"_qs);
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM MY_PLAN"_qs), QStringList{u"0"_qs});
    w->ExecSQL(u"DROP TABLE MY_PLAN"_qs);
}

void TestFraExplan::serverBelow73ShowsBlankCostAndBytes()
{
    TfrmObject *w = logon(AncientAlias);
    QVERIFY(w->ServerVersion < 70300);
    w->ExecSQL(u"CREATE TABLE PLAN_TABLE (STATEMENT_ID VARCHAR2(30), TIMESTAMP DATE, REMARKS "
               "VARCHAR2(80), OPERATION VARCHAR2(30), OPTIONS VARCHAR2(30), OBJECT_NODE "
               "VARCHAR2(128), OBJECT_OWNER VARCHAR2(30), OBJECT_NAME VARCHAR2(30), "
               "OBJECT_INSTANCE NUMBER(38), OBJECT_TYPE VARCHAR2(30), SEARCH_COLUMNS NUMBER(38), "
               "ID NUMBER(38), PARENT_ID NUMBER(38), POSITION NUMBER(38), OTHER LONG, OPTIMIZER "
               "VARCHAR2(255))"_qs);
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(u"SELECT * FROM DEPT"_qs);
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    const QList<QTreeWidgetItem *> items = allItems(f->lstPlan);
    QVERIFY(items.size() >= 2);
    for (QTreeWidgetItem *item : items) {
        QCOMPARE(TvnTreeView::Node(item)->SubItems().value(1), u" "_qs);
        QCOMPARE(TvnTreeView::Node(item)->SubItems().value(2), u" "_qs);
    }
    w->ExecSQL(u"DROP TABLE PLAN_TABLE"_qs);
}

void TestFraExplan::updateShowsItsRowsAndIsUndone()
{
    TfrmObject *w = logon();
    // Work of the user's own, pending before the measurement, stays.
    w->ExecSQL(u"INSERT INTO DEPT VALUES (90, 'PENDING')"_qs);
    TfraExplan *f = host(w)->frame;
    f->SetStatement(u"UPDATE EMP SET SAL = SAL + 1 WHERE DEPTNO = 20"_qs);
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    const qint64 rows = EmpRows / 4;
    QCOMPARE(statNumber(f, 10), rows);
    QVERIFY2(statNumber(f, 1) >= rows, qPrintable(statValue(f, 1)));
    QVERIFY2(statNumber(f, 4) > 0, qPrintable(statValue(f, 4)));
    for (int i = 0; i < 10; ++i)
        QVERIFY2(!statValue(f, i).isEmpty() && statNumber(f, i) >= 0, qPrintable(statValue(f, i)));
    QCOMPARE(treeLines(f->lstPlan).value(0), u"UPDATE STATEMENT  [OPTIMIZER_MODE = ALL_ROWS]"_qs);
    // Undone on the server, the pending row kept.
    QCOMPARE(queryRowsOf(w, u"SELECT SUM(SAL) FROM EMP WHERE DEPTNO = 20"_qs),
             queryRowsOf(w, u"SELECT SUM(1000 + EMPNO) FROM EMP WHERE DEPTNO = 20"_qs));
    QCOMPARE(queryRowsOf(w, u"SELECT DNAME FROM DEPT WHERE DEPTNO = 90"_qs),
             QStringList{u"PENDING"_qs});
    // A MERGE is measured and undone alike.
    f->SetStatement(u"MERGE INTO DEPT D USING (SELECT 10 DEPTNO FROM DUAL) S ON (D.DEPTNO = "
                    "S.DEPTNO) WHEN MATCHED THEN UPDATE SET D.DNAME = 'MERGED'"_qs);
    f->btnPlan->setChecked(false);
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    QCOMPARE(statNumber(f, 10), qint64(1));
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM DEPT WHERE DNAME = 'MERGED'"_qs),
             QStringList{u"0"_qs});
    w->ExecSQL(u"ROLLBACK"_qs);
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM DEPT WHERE DEPTNO = 90"_qs), QStringList{u"0"_qs});
}

void TestFraExplan::queryCountsRowsAndConsistentGets()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnPlan->setChecked(false);
    f->SetStatement(u"SELECT * FROM EMP WHERE EMPNO <= 40"_qs);
    f->Execute();
    QCOMPARE(statNumber(f, 10), qint64(40));
    // The rows went to the client in calls of their own.
    QVERIFY2(statNumber(f, 5) > 40, qPrintable(statValue(f, 5)));
    QVERIFY2(statNumber(f, 6) > 0, qPrintable(statValue(f, 6)));
    QVERIFY2(statNumber(f, 7) >= 1, qPrintable(statValue(f, 7)));
    const qint64 small = statNumber(f, 2);
    QVERIFY2(small >= 40, qPrintable(statValue(f, 2)));
    QCOMPARE(statNumber(f, 1), qint64(0));
    f->SetStatement(u"SELECT * FROM EMP ORDER BY ENAME"_qs);
    f->Execute();
    QCOMPARE(statNumber(f, 10), qint64(EmpRows));
    QVERIFY2(statNumber(f, 2) > small, qPrintable(statValue(f, 2)));
    QCOMPARE(statNumber(f, 8), qint64(1));
    // Nothing of the counting session reaches the counters it reads.
    f->Execute();
    const qint64 again = statNumber(f, 2);
    f->Execute();
    QCOMPARE(statNumber(f, 2), again);
    QVERIFY(f->lstPlan->topLevelItemCount() == 0);
}

void TestFraExplan::escapeStopsTheCount()
{
    TfrmObject *w = logon();
    ExplanHost *h = host(w);
    TfraExplan *f = h->frame;
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main.get()));
    f->btnPlan->setChecked(false);
    f->SetStatement(u"SELECT A.EMPNO FROM EMP A, EMP B"_qs);
    pressEscapeSoon();
    f->Execute();
    const qint64 counted = statNumber(f, 10);
    QVERIFY2(counted < qint64(EmpRows) * EmpRows, qPrintable(statValue(f, 10)));
    QVERIFY(!statValue(f, 2).isEmpty());
    // The status bar shows the object count again.
    QVERIFY(!f->qryData->Active());
    // The session goes on.
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM DEPT"_qs), QStringList{u"4"_qs});
}

void TestFraExplan::statementsTheRollbackCannotUndoAreNotRun()
{
    TfrmObject *w = logon();
    w->ExecSQL(u"INSERT INTO DEPT VALUES (91, 'PENDING')"_qs);
    TfraExplan *f = host(w)->frame;
    f->btnPlan->setChecked(false);
    for (const QString &sql : {u"CREATE TABLE MADE_BY_STATS (A NUMBER)"_qs,
                               u"BEGIN INSERT INTO DEPT VALUES (92, 'X'); COMMIT; END;"_qs}) {
        messages->texts.clear();
        f->SetStatement(sql);
        f->Execute();
        QCOMPARE(messages->texts.size(), 1);
        QVERIFY(statValue(f, 10).isEmpty());
    }
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'MADE_BY_STATS'"_qs),
             QStringList{u"0"_qs});
    w->ExecSQL(u"ROLLBACK"_qs);
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM DEPT WHERE DEPTNO >= 90"_qs), QStringList{u"0"_qs});
}

void TestFraExplan::backgroundSessionThatCannotConnect()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnPlan->setChecked(false);
    f->SetStatement(u"SELECT * FROM DEPT"_qs);
    f->Execute();
    QCOMPARE(statValue(f, 10), u"4"_qs);
    const QString reads = statValue(f, 2);
    w->dbsBG()->Close();
    w->dbsBG()->SetPassword(u"wrong"_qs);
    f->SetStatement(u"UPDATE DEPT SET DNAME = 'CHANGED'"_qs);
    f->Execute();
    QCOMPARE(messages->texts, QStringList{u"統計用セッションの接続に失敗しました。"_qs});
    QCOMPARE(statValue(f, 10), u"4"_qs);
    QCOMPARE(statValue(f, 2), reads);
    QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM DEPT WHERE DNAME = 'CHANGED'"_qs),
             QStringList{u"0"_qs});
}

void TestFraExplan::buttonsShowAndHideTheirParts()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    QVERIFY(f->lstStat->isVisible());
    QVERIFY(f->pnlPlan->isVisible());
    QTest::mouseClick(f->btnPlan, Qt::LeftButton);
    QVERIFY(!f->pnlPlan->isVisible());
    QVERIFY(!f->btnExcel->isEnabled());
    QVERIFY(!f->btnCopy->isEnabled());
    QTest::mouseClick(f->btnStat, Qt::LeftButton);
    QVERIFY(!f->lstStat->isVisible());
    // Neither measurement runs now.
    f->SetStatement(u"UPDATE DEPT SET DNAME = 'X'"_qs);
    f->Execute();
    QVERIFY(statValue(f, 10).isEmpty());
    QCOMPARE(f->lstPlan->topLevelItemCount(), 0);
    QTest::mouseClick(f->btnPlan, Qt::LeftButton);
    QTest::mouseClick(f->btnStat, Qt::LeftButton);
    QVERIFY(f->pnlPlan->isVisible());
    QVERIFY(f->lstStat->isVisible());
    QVERIFY(f->btnCopy->isEnabled());
}

void TestFraExplan::copyText_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("checkComma");
    QTest::addColumn<QString>("separator");
    QTest::newRow("no question, stored tab") << false << 0 << 0 << false << u"\t"_qs;
    QTest::newRow("no question, stored comma") << false << 1 << 0 << false << u","_qs;
    QTest::newRow("asked, comma chosen") << true << 0 << IDYES << true << u","_qs;
    QTest::newRow("asked, tab chosen") << true << 1 << IDYES << false << u"\t"_qs;
    QTest::newRow("asked, declined") << true << 1 << IDNO << true << QString();
}

void TestFraExplan::copyText()
{
    QFETCH(bool, dialog);
    QFETCH(int, stored);
    QFETCH(int, answer);
    QFETCH(bool, checkComma);
    QFETCH(QString, separator);
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(u"SELECT ENAME FROM EMP WHERE EMPNO = 7"_qs);
    f->Execute();
    delete messages;
    messages = nullptr;
    Settings().Option.PasteDialog = dialog;
    Settings().Option.PasteColumn = stored;
    QApplication::clipboard()->setText(u"before"_qs);
    QStringList asked;
    QList<bool> shownCheck;
    ScopedMessageBoxAnswers script([&](const MessageBoxRequest &r) {
        asked << r.text;
        if (!r.checkStates.empty())
            shownCheck << r.checkStates[0];
        MessageBoxAnswer a{r.checkCaptions.isEmpty() ? IDOK : answer, {}};
        if (!r.checkCaptions.isEmpty())
            a.checkStates = {checkComma};
        return a;
    });
    QTest::mouseClick(f->btnCopy, Qt::LeftButton);
    if (separator.isEmpty()) {
        QCOMPARE(asked, QStringList{u"結果をクリップボードにコピーしますか？"_qs});
        QCOMPARE(QApplication::clipboard()->text(), u"before"_qs);
        QCOMPARE(Settings().Option.PasteColumn, stored);
        return;
    }
    QStringList expectedAsked;
    if (dialog) {
        expectedAsked << u"結果をクリップボードにコピーしますか？"_qs;
        QCOMPARE(shownCheck, QList<bool>{stored == 1});
    }
    expectedAsked << u"クリップボードに出力しました。"_qs;
    QCOMPARE(asked, expectedAsked);
    QCOMPARE(Settings().Option.PasteColumn, separator == u"," ? 1 : 0);
    const QStringList costs = [&] {
        QStringList out;
        for (QTreeWidgetItem *item : allItems(f->lstPlan))
            out << TvnTreeView::Node(item)->SubItems().value(1) + separator +
                       TvnTreeView::Node(item)->SubItems().value(2);
        return out;
    }();
    const QString s = separator;
    QCOMPARE(QApplication::clipboard()->text(),
             u"SELECT STATEMENT "_qs + s + u"OPTIMIZER_MODE = ALL_ROWS"_qs + s + costs[0] +
                 u"\r\n"_qs + QString::fromUtf8("  ┗TABLE ACCESS BY INDEX ROWID") + s +
                 u"SCOTT.EMP"_qs + s + costs[1] + u"\r\n"_qs +
                 QString::fromUtf8("    ┗INDEX UNIQUE SCAN") + s + u"SCOTT.EMP_PK"_qs + s +
                 costs[2] + u"\r\n"_qs);
}

void TestFraExplan::workbookOutputReadBack()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(u"SELECT ENAME FROM EMP WHERE EMPNO = 7"_qs);
    f->Execute();
    const QString out = dir.path() + u"/book/"_qs;
    Settings().Option.ExcelDir = out;
    QStringList proposed;
    ScopedSaveDialogAnswers answers([&](const TvnSaveDialogRequest &r) {
        proposed << r.FileName;
        return std::optional<QString>(r.FileName);
    });
    QTest::mouseClick(f->btnExcel, Qt::LeftButton);
    QTest::mouseClick(f->btnExcel, Qt::LeftButton);
    QCOMPARE(proposed, (QStringList{out + u"EXECUTEPLAN.xlsx"_qs, out + u"EXECUTEPLAN01.xlsx"_qs}));
    QCOMPARE(messages->texts,
             (QStringList{u"ファイルに出力しました。"_qs, u"ファイルに出力しました。"_qs}));
    QCOMPARE(Settings().Option.ExcelDir, out);

    const QJsonObject book = DumpWorkbook(proposed[1]);
    const QJsonObject sheet = book.value(u"sheets"_qs).toArray().at(0).toObject();
    const QJsonObject cells = sheet.value(u"cells"_qs).toObject();
    auto text = [&](const char *ref) {
        return cells.value(QLatin1String(ref)).toObject().value(u"v"_qs).toVariant().toString();
    };
    QCOMPARE(text("A1"), u"操作"_qs);
    QCOMPARE(text("B1"), u"オブジェクト"_qs);
    QCOMPARE(text("C1"), u"COST"_qs);
    QCOMPARE(text("D1"), u"BYTE"_qs);
    QCOMPARE(text("A2"), u"SELECT STATEMENT "_qs);
    QCOMPARE(text("B2"), u"OPTIMIZER_MODE = ALL_ROWS"_qs);
    QCOMPARE(text("A3"), QString::fromUtf8("  ┗TABLE ACCESS BY INDEX ROWID"));
    QCOMPARE(text("A4"), QString::fromUtf8("    ┗INDEX UNIQUE SCAN"));
    QCOMPARE(text("B4"), u"SCOTT.EMP_PK"_qs);
    QCOMPARE(cells.value(u"C3"_qs).toObject().value(u"t"_qs).toString(), u"n"_qs);
    QCOMPARE(text("C3"), TvnTreeView::Node(allItems(f->lstPlan)[1])->SubItems().value(1));
    QVERIFY(!cells.contains(u"A5"_qs));
    const QJsonObject widths = sheet.value(u"widths"_qs).toObject();
    QVERIFY(widths.value(u"A"_qs).toDouble() >= 50);
    QVERIFY(widths.value(u"B"_qs).toDouble() >= 50);

    // Cancel writes nothing.
    ScopedSaveDialogAnswers cancel([](const TvnSaveDialogRequest &) {
        return std::optional<QString>();
    });
    messages->texts.clear();
    QTest::mouseClick(f->btnExcel, Qt::LeftButton);
    QVERIFY(messages->texts.isEmpty());
    QVERIFY(!QFile::exists(out + u"EXECUTEPLAN02.xlsx"_qs));
}

void TestFraExplan::doubleClickOpensTheObjectsEditor()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->btnStat->setChecked(false);
    f->SetStatement(u"SELECT D.DNAME, E.ENAME FROM EMP E, DEPT D WHERE E.DEPTNO = D.DEPTNO AND "
                    "E.EMPNO = 7"_qs);
    f->Execute();
    Settings().Option.OpenMode = 2;
    auto doubleClick = [&](QTreeWidgetItem *item) {
        f->lstPlan->setCurrentItem(item);
        emit f->lstPlan->itemDoubleClicked(item, 0);
    };
    auto find = [&](const QString &object) -> QTreeWidgetItem * {
        for (QTreeWidgetItem *item : allItems(f->lstPlan))
            if (TvnTreeView::Node(item)->SubItems().value(0) == object)
                return item;
        return nullptr;
    };
    QTreeWidgetItem *table = find(u"SCOTT.DEPT"_qs);
    QTreeWidgetItem *index = find(u"SCOTT.EMP_PK"_qs);
    QVERIFY2(table && index, qPrintable(treeLines(f->lstPlan).join(u'\n')));
    {
        // No editor for the kinds: nothing opens, nothing is said.
        const int before = int(main->ChildForms().size());
        doubleClick(table);
        QCOMPARE(int(main->ChildForms().size()), before);
        QVERIFY(messages->texts.isEmpty());
    }
    RecordingFactory factory({u"TfrmTable"_qs, u"TfrmIndex"_qs});
    doubleClick(table);
    doubleClick(index);
    doubleClick(f->lstPlan->topLevelItem(0)); // "OPTIMIZER_MODE = ..." names nothing
    for (QTreeWidgetItem *item : allItems(f->lstPlan))
        if (TvnTreeView::Node(item)->SubItems().value(0).isEmpty())
            doubleClick(item); // join steps
    QStringList opened;
    for (const auto &call : factory.Opened)
        opened << call.ClassName + u' ' + call.Args.Owner + u'.' + call.Args.Name;
    QVERIFY2(opened == (QStringList{u"TfrmTable SCOTT.DEPT"_qs, u"TfrmIndex SCOTT.EMP_PK"_qs}),
             qPrintable(opened.join(u", "_qs)));
    QCOMPARE(factory.Opened[0].Args.Kind, 45);
    QCOMPARE(factory.Opened[0].Args.Page, 2);
    QCOMPARE(factory.Opened[0].Connection, w);
    QVERIFY(messages->texts.isEmpty());
}

void TestFraExplan::createStatementsAreNotScannedForBinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("params");
    QTest::newRow("query") << u"SELECT * FROM EMP WHERE EMPNO = :ID AND ENAME = :NAME"_qs
                           << QStringList{u"ID"_qs, u"NAME"_qs};
    QTest::newRow("stored program") << u"create or replace procedure p (a number) is x number; "
                                       "begin x := :a; end;"_qs
                                    << QStringList{};
    QTest::newRow("upper case after a line break")
        << u"\nCREATE TRIGGER T BEFORE INSERT ON EMP FOR EACH ROW BEGIN :NEW.SAL := 0; END;"_qs
        << QStringList{};
    QTest::newRow("create further in") << u"SELECT 'CREATE' FROM DUAL WHERE 1 = :ONE"_qs
                                       << QStringList{u"ONE"_qs};
}

void TestFraExplan::createStatementsAreNotScannedForBinds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, params);
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->SetStatement(u"SELECT :OLD FROM DUAL"_qs);
    f->SetStatement(text);
    QStringList names;
    for (int i = 0; i < f->qryData->Params().Count(); ++i)
        names << f->qryData->Params().Items(i)->Name();
    QCOMPARE(names, params);
}

void TestFraExplan::bindValuesReachTheMeasuredStatement()
{
    TfrmObject *w = logon();
    TfraExplan *f = host(w)->frame;
    f->SetStatement(u"SELECT ENAME FROM EMP WHERE DEPTNO = :D"_qs);
    f->qryData->ParamByName(u"D"_qs)->SetAsString(u"30"_qs);
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    QCOMPARE(statNumber(f, 10), qint64(EmpRows / 4));
    QCOMPARE(treeLines(f->lstPlan).value(1), u"  TABLE ACCESS FULL [SCOTT.EMP]"_qs);
}

void TestFraExplan::aFrameOffAFormAbortsQuietly()
{
    QWidget plain;
    TfraExplan f(&plain);
    QVERIFY(f.qryData->DatabaseName().isEmpty());
    f.SetStatement(u"SELECT * FROM DUAL"_qs);
    QVERIFY_THROWS_EXCEPTION(db::EAbort, f.ObjectWindow());
    QVERIFY_THROWS_EXCEPTION(db::EAbort, f.Execute());

    // The host points the queries at another connection.
    TfrmObject *w = logon();
    f.SetDatabaseName(w->dbsMain()->DatabaseName());
    QCOMPARE(f.qryData->DatabaseName(), w->dbsMain()->DatabaseName());
    QCOMPARE(f.qryPlan->DatabaseName(), w->dbsMain()->DatabaseName());
}

void TestFraExplan::theStatementRunsWhereTheSavepointsAre()
{
    TfrmObject *first = logon();
    TfrmObject *second = logon();
    ExplanHost *h = host(first);
    TfraExplan *f = h->frame;
    f->btnPlan->setChecked(false);
    // Pointed at another session than its form's: the measurement still
    // runs beside its savepoint, so the change is undone.
    f->SetDatabaseName(second->dbsMain()->DatabaseName());
    f->SetStatement(u"UPDATE DEPT SET DNAME = 'MOVED'"_qs);
    f->Execute();
    QCOMPARE(statValue(f, 10), u"4"_qs);
    for (TfrmObject *w : {first, second})
        QCOMPARE(queryRowsOf(w, u"SELECT COUNT(*) FROM DEPT WHERE DNAME = 'MOVED'"_qs),
                 QStringList{u"0"_qs});
    // The form moved: the frame follows it.
    h->SetObjectWindow(second);
    f->Execute();
    QCOMPARE(f->qryData->DatabaseName(), second->dbsMain()->DatabaseName());
    QCOMPARE(queryRowsOf(second, u"SELECT COUNT(*) FROM DEPT WHERE DNAME = 'MOVED'"_qs),
             QStringList{u"0"_qs});
}

void TestFraExplan::picture()
{
    TfrmObject *w = logon();
    ExplanHost *h = host(w);
    TfraExplan *f = h->frame;
    h->parentWidget()->resize(900, 560);
    f->SetStatement(u"SELECT D.DNAME, COUNT(*) FROM EMP E, DEPT D WHERE E.DEPTNO = D.DEPTNO "
                    "AND E.ENAME LIKE 'E1%' GROUP BY D.DNAME ORDER BY 2 DESC"_qs);
    f->Execute();
    QVERIFY2(messages->texts.isEmpty(), qPrintable(messages->texts.join(u'\n')));
    f->lstPlan->setCurrentItem(allItems(f->lstPlan).value(2));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_fraexplan.png");
    QVERIFY(h->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFraExplan)
#include "tst_fraexplan.moc"
