// The table access matrix against the simulator: statements explained on
// its planner into marks per table (a changed table not also read, an
// insert's target created and its sources read, another owner, statements
// that cannot be explained), the plan table that cannot be used, the
// session's pending work kept; the window over the trace files a traced
// session wrote (normalised statements, the table filter, no table
// checked), its statement commands and outputs, and a picture.
#include "../../controls/gui/layoutcheck.h"
#include "../../admin/gui/adminfixture.h"
#include "tracetoolfixture.h"
#include "../../controls/gui/modalscript.h"
#include "../../platform/workbook/xlsxdump.h"

#include "main/vnfiledlg.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"
#include "tuning/fsqlcrud.h"
#include "tuning/vncrud.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QToolButton>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

const char *const FrmsqlcrudAlias = "Q10203";

const QString planTableMessage =
    u"を使用できません。\r\n添付のスクリプトを実行して PLAN_TABLE を新規作成するか、\r\n"
    "既存の PLAN_TABLE 名をオプション画面で設定してください。"_qs;

// The list's rows as "TABLE C R U D | SQL" lines, marks as "-" when empty.
QStringList matrixOf(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *r = list->topLevelItem(i);
        QStringList marks;
        for (int c = 1; c <= 4; ++c)
            marks << (r->text(c).isEmpty() ? u"-"_qs : r->text(c));
        out << r->text(0) + u' ' + marks.join(u' ') + u" | "_qs + r->text(5);
    }
    return out;
}

QString line(const TCrudRow &r)
{
    auto m = [](const QString &v) { return v.isEmpty() ? u"-"_qs : v; };
    return r.Table + u' ' + m(r.C) + u' ' + m(r.R) + u' ' + m(r.U) + u' ' + m(r.D) + u" | "_qs +
           r.SQL;
}

QStringList linesOf(const QList<TCrudRow> &rows)
{
    QStringList out;
    for (const TCrudRow &r : rows)
        out << line(r);
    return out;
}

} // namespace

class TestFrmSQLCRUD : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void marksFromThePlannersPlans();
    void planTableThatCannotBeUsed();
    void matrixOfATracedSession();
    void statementCommandsAndOutputs();
    void traceFolderAndEscape();
    void mainWindowActionOpensOnePerConnection();
    void wholeAtTheOpeningSize();
    void screenshot();

private:
    TfrmSQLCRUD *open(TfrmObject *w)
    {
        return qobject_cast<TfrmSQLCRUD *>(main->OpenWindow(u"TfrmSQLCRUD"_qs, w));
    }
    TfrmObject *scott()
    {
        return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs,
                                  QString::fromLatin1(FrmsqlcrudAlias));
    }
    // A new traced SCOTT session runs the statements.
    void traced(const QStringList &statements)
    {
        TfrmObject *s = scott();
        s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
        for (const QString &sql : statements) {
            if (sql.startsWith(u"SELECT"_qs, Qt::CaseInsensitive))
                s->OpenQuery(sql)->Close();
            else
                s->ExecSQL(sql);
        }
        s->ExecSQL(u"ROLLBACK"_qs);
        s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = FALSE"_qs);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    QString udump;
    QTemporaryDir work;
};

void TestFrmSQLCRUD::initTestCase()
{
    main = StartAdminTest(sim, FrmsqlcrudAlias);
    RegisterSQLCRUDWindow();
    RegisterSQLWindow();
    // SCOTT's own plan table: the matrix explains on the window's session.
    QVERIFY(tracetooltest::CreatePlanTable(sim, FrmsqlcrudAlias, "SCOTT"));
}

void TestFrmSQLCRUD::init()
{
    dba = LogonDba(main.get(), FrmsqlcrudAlias);
    udump = tracetooltest::UseServerTraceFolder(dba, FrmsqlcrudAlias, work);
    QVERIFY(QDir(udump).exists());
}

void TestFrmSQLCRUD::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmSQLCRUD::marksFromThePlannersPlans()
{
    TfrmObject *s = scott();
    // Pending work of the session outlives the savepoints of the run.
    s->ExecSQL(u"INSERT INTO DEPT VALUES (77, 'PENDING')"_qs);
    const QString update = u"UPDATE DEPT SET DNAME = 'X'"_qs;
    const QString del = u"DELETE FROM EMP WHERE ENAME = 'X'"_qs;
    const QString insert =
        u"INSERT INTO SCOTT.EMP (EMPNO, ENAME) SELECT DEPTNO, DNAME FROM DEPT"_qs;
    const QString select =
        u"SELECT E.ENAME, D.DNAME FROM EMP E, DEPT D WHERE E.EMPNO = D.DEPTNO"_qs;
    const QStringList statements = {
        update, u"BEGIN NULL; END;"_qs, u"SELECT * FROM NO_SUCH_TABLE"_qs, del, insert, select};
    QList<TCrudRow> rows;
    actiontest::Answers answers;
    ExplainTableAccess(s, statements, u"SCOTT"_qs, {}, rows);
    QCOMPARE(answers.texts(), QStringList{});
    const QStringList got = linesOf(rows);
    // The update reads DEPT by a full scan, the delete EMP by its index:
    // each gives its change alone.
    QCOMPARE(got.filter(update), QStringList{u"DEPT - - * - | "_qs + update});
    QCOMPARE(got.filter(del), QStringList{u"EMP - - - * | "_qs + del});
    QCOMPARE(got.filter(insert),
             (QStringList{u"EMP * - - - | "_qs + insert, u"DEPT - F - - | "_qs + insert}));
    QStringList reads = got.filter(select);
    reads.sort();
    QCOMPARE(reads.size(), 2);
    QVERIFY2(reads[0].startsWith(u"DEPT - "_qs) && reads[1].startsWith(u"EMP - "_qs),
             qPrintable(reads.join(u'\n')));
    QCOMPARE(rows.size(), 6); // nothing from the block or the missing table

    // Another owner: the insert's target still counts, nothing else.
    rows.clear();
    ExplainTableAccess(s, statements, u"HR"_qs, {}, rows);
    QCOMPARE(linesOf(rows), QStringList{u"EMP * - - - | "_qs + insert});

    // The filter keeps its tables only.
    rows.clear();
    ExplainTableAccess(s, statements, u"SCOTT"_qs, {u"dept"_qs}, rows);
    for (const TCrudRow &r : rows)
        QCOMPARE(r.Table, u"DEPT"_qs);
    QCOMPARE(rows.size(), 3);

    QCOMPARE(rowsOf(s, u"SELECT DNAME FROM DEPT WHERE DEPTNO = 77"_qs), QStringList{u"PENDING"_qs});
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM SCOTT.DEPT WHERE DEPTNO = 77"_qs),
             QStringList{u"0"_qs});
    s->ExecSQL(u"ROLLBACK"_qs);
}

void TestFrmSQLCRUD::planTableThatCannotBeUsed()
{
    TfrmObject *s = scott();
    const QString select = u"SELECT * FROM DEPT"_qs;
    // A missing table, and settings that would change the statements if
    // they were spliced in as they stand.
    for (const QString &table :
         {u"NO_PLAN_TABLE"_qs, u"PLAN_TABLE WHERE 1 = 0 --"_qs, u"PLAN_TABLE; DROP TABLE EMP"_qs}) {
        Settings().Option.PlanTable = table;
        QList<TCrudRow> rows{TCrudRow{u"KEPT"_qs, u"*"_qs, {}, {}, {}, u"earlier"_qs}};
        actiontest::Answers answers;
        bool aborted = false;
        try {
            ExplainTableAccess(s, {select, select}, u"SCOTT"_qs, {}, rows);
        } catch (const db::EAbort &) {
            aborted = true;
        }
        QVERIFY2(aborted, qPrintable(table));
        QCOMPARE(answers.texts(), QStringList{table + planTableMessage});
        QCOMPARE(rows.size(), 1);
    }
    Settings().Option.PlanTable = u"PLAN_TABLE"_qs;
    QCOMPARE(rowsOf(s, u"SELECT COUNT(*) FROM EMP"_qs).size(), 1);
}

void TestFrmSQLCRUD::matrixOfATracedSession()
{
    traced({u"UPDATE DEPT SET DNAME = 'A' WHERE DEPTNO = 1"_qs,
            u"SELECT DNAME FROM DEPT WHERE DEPTNO = 10"_qs,
            u"select dname from dept where deptno = 20"_qs,
            u"INSERT INTO SCOTT.EMP (EMPNO, ENAME) SELECT DEPTNO + 5000, DNAME FROM DEPT"_qs});
    TfrmObject *s = scott();
    TfrmSQLCRUD *c = open(s);
    QVERIFY(c);
    QCOMPARE(c->windowTitle(), u"テーブルアクセス表 - "_qs + s->ConnectionKey());
    QVERIFY(!open(s));
    QCOMPARE(c->cmbOwner->currentText(), u"SCOTT"_qs);
    QVERIFY(c->cmbOwner->findText(u"HR"_qs) >= 0 && c->cmbOwner->findText(u"PUBLIC"_qs) < 0);
    QCOMPARE(c->lstTable->item(0)->text(), u"*"_qs);
    QCOMPARE(c->lstTable->item(0)->checkState(), Qt::Checked);
    QVERIFY(!c->lstTable->findItems(u"EMP"_qs, Qt::MatchExactly).isEmpty());
    QVERIFY(c->lstTable->findItems(u"EMP_V"_qs, Qt::MatchExactly).isEmpty());
    QCOMPARE(c->lstCRUD->topLevelItemCount(), 0);
    QVERIFY(!c->actExcel->isEnabled() && !c->actExplan->isEnabled());

    c->actRefresh->trigger();
    const QStringList rows = matrixOf(c->lstCRUD);
    QCOMPARE(rows.filter(u"UPDATE DEPT"_qs),
             QStringList{u"DEPT - - * - | UPDATE DEPT SET DNAME = '' WHERE DEPTNO = 0"_qs});
    QCOMPARE(rows.filter(u"WHERE DEPTNO = 0"_qs, Qt::CaseInsensitive).filter(u"- F - -"_qs),
             QStringList{u"DEPT - F - - | SELECT DNAME FROM DEPT WHERE DEPTNO = 0"_qs});
    const QString insert =
        u"INSERT INTO SCOTT.EMP (EMPNO, ENAME) SELECT DEPTNO + 0, DNAME FROM DEPT"_qs;
    QCOMPARE(rows.filter(insert).size(), 2);
    QVERIFY(rows.contains(u"EMP * - - - | "_qs + insert));
    // Sorted by table name.
    QStringList sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.section(u' ', 0, 0) < b.section(u' ', 0, 0);
    });
    QCOMPARE(rows, sorted);
    QVERIFY(c->actExcel->isEnabled() && c->actCopy->isEnabled());

    // Literals kept: the two queries are two statements.
    c->chkPerseSQL->setChecked(false);
    c->actRefresh->trigger();
    QCOMPARE(
        matrixOf(c->lstCRUD).filter(u"DEPT - F - - | SELECT DNAME"_qs, Qt::CaseInsensitive).size(),
        2);
    QCOMPARE(matrixOf(c->lstCRUD).filter(u"eptno = 20"_qs, Qt::CaseInsensitive).size(), 1);
    QCOMPARE(matrixOf(c->lstCRUD).filter(u"DEPTNO = 10"_qs).size(), 1);
    c->chkPerseSQL->setChecked(true);

    // Only EMP checked.
    c->lstTable->item(0)->setCheckState(Qt::Unchecked);
    c->lstTable->findItems(u"EMP"_qs, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    c->actRefresh->trigger();
    for (const QString &r : matrixOf(c->lstCRUD))
        QVERIFY2(r.startsWith(u"EMP "_qs), qPrintable(r));
    QVERIFY(c->lstCRUD->topLevelItemCount() >= 1);

    // Nothing checked: the message, and the list as it was.
    const int before = c->lstCRUD->topLevelItemCount();
    c->lstTable->findItems(u"EMP"_qs, Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    {
        actiontest::Answers answers;
        c->actRefresh->trigger();
        QCOMPARE(answers.texts(), QStringList{u"対象テーブルを選択して下さい。"_qs});
    }
    QCOMPARE(c->lstCRUD->topLevelItemCount(), before);

    // A from-time after today's traces: nothing read.
    c->lstTable->item(0)->setCheckState(Qt::Checked);
    c->dtpFromDate->setDate(QDate::currentDate().addDays(1));
    c->actRefresh->trigger();
    QCOMPARE(c->lstCRUD->topLevelItemCount(), 0);
    QVERIFY(!c->actExcel->isEnabled());

    // The owner chosen anew lists its tables.
    c->cmbOwner->setCurrentIndex(c->cmbOwner->findText(u"HR"_qs));
    c->cmbOwnerSelect();
    // SCOTT sees none of HR's tables (only a view is granted).
    QCOMPARE(c->lstTable->count(), 1);
    QCOMPARE(c->lstTable->item(0)->text(), u"*"_qs);
}

void TestFrmSQLCRUD::statementCommandsAndOutputs()
{
    traced({u"UPDATE DEPT SET DNAME = 'B,C' WHERE DEPTNO = 2"_qs});
    TfrmObject *s = scott();
    TfrmSQLCRUD *c = open(s);
    c->actRefresh->trigger();
    const QString sql = u"UPDATE DEPT SET DNAME = '' WHERE DEPTNO = 0"_qs;
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < c->lstCRUD->topLevelItemCount(); ++i)
        if (c->lstCRUD->topLevelItem(i)->text(5) == sql)
            row = c->lstCRUD->topLevelItem(i);
    QVERIFY(row);
    const int index = c->lstCRUD->indexOfTopLevelItem(row);
    c->lstCRUD->setCurrentItem(row);
    QVERIFY(c->actExplan->isEnabled() && c->actSQLCopy->isEnabled());

    actiontest::Answers done;
    QApplication::clipboard()->clear();
    c->actSQLCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), sql);

    c->actExplan->trigger();
    TfrmSQL *w = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *f = qobject_cast<TfrmSQL *>(form))
            w = f;
    QVERIFY(w);
    QCOMPARE(w->txtSQL->text(), sql);
    QVERIFY(w->btnExplan->isChecked());
    // (SCOTT may not read the session statistics the SQL window also shows.)
    done.shown.clear();

    Settings().Option.PasteColumn = 0;
    c->actCopy->trigger();
    QCOMPARE(done.texts(), QStringList{u"クリップボードに出力しました。"_qs});
    QCOMPARE(QApplication::clipboard()->text().split(u"\r\n"_qs).value(index),
             u"DEPT\t\t\t*\t\t"_qs + sql);
    done.shown.clear();

    QTemporaryDir dir;
    const QString target = dir.path() + u"/access.xlsx"_qs;
    QStringList proposed;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << r.FileName;
        return target;
    });
    c->actExcel->trigger();
    QCOMPARE(done.texts(), QStringList{u"ファイルに出力しました。"_qs});
    QVERIFY(proposed.value(0).endsWith(u"TBLACCESS.xlsx"_qs));
    const QJsonObject cells = DumpWorkbook(target)
                                  .value(u"sheets"_qs)
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(u"cells"_qs)
                                  .toObject();
    auto cell = [&](const QString &ref) {
        return cells.value(ref).toObject().value(u"v"_qs).toVariant().toString();
    };
    QCOMPARE(cell(u"A1"_qs), u"テーブル名"_qs);
    QCOMPARE(cell(u"D1"_qs), u"U"_qs);
    QCOMPARE(cell(u"F1"_qs), u"SQL"_qs);
    const QString r = QString::number(index + 2);
    QCOMPARE(cell(u"A"_qs + r), u"DEPT"_qs);
    QCOMPARE(cell(u"D"_qs + r), u"*"_qs);
    QCOMPARE(cell(u"F"_qs + r), sql);
    const int last = c->lstCRUD->topLevelItemCount() + 1;
    QVERIFY(cells.contains(u"A"_qs + QString::number(last)));
    QVERIFY(!cells.contains(u"A"_qs + QString::number(last + 1)));
}

void TestFrmSQLCRUD::traceFolderAndEscape()
{
    traced({u"SELECT ENAME FROM EMP WHERE EMPNO = 330"_qs});
    Settings().TrcOption.Path.clear();
    QList<TvnSaveDialogRequest> asked;
    std::optional<QString> answer;
    ScopedSaveDialogAnswers folders([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        asked << r;
        return answer;
    });
    actiontest::Answers answers;
    TfrmSQLCRUD *c = open(scott());
    QVERIFY(c);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].Folder);
    QCOMPARE(asked[0].Title, u"トレースファイル格納フォルダの選択"_qs);
    QVERIFY(Settings().TrcOption.Path.isEmpty());
    // Cancelled at the refresh: nothing said, nothing cleared.
    c->lstCRUD->AddItem(u"T"_qs, {u"*"_qs});
    c->actRefresh->trigger();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(c->lstCRUD->topLevelItemCount(), 1);
    QVERIFY(answers.texts().isEmpty());
    // The folder command stores the choice for the server.
    answer = udump;
    c->actSelectFolder->trigger();
    QCOMPARE(Settings().TrcOption.Path,
             QStringList{QString::fromLatin1(FrmsqlcrudAlias) + u"="_qs + udump + u"/"_qs});
    c->actRefresh->trigger();
    QCOMPARE(asked.size(), 3);
    QVERIFY(
        matrixOf(c->lstCRUD).contains(u"EMP - * - - | SELECT ENAME FROM EMP WHERE EMPNO = 0"_qs));

    // Escape during a run: the message, and the run ends quietly.
    c->activateWindow();
    QCoreApplication::processEvents();
    answers.shown.clear();
    if (QWidget *w = QApplication::activeWindow())
        QApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    c->actRefresh->trigger();
    QCOMPARE(answers.texts(), QStringList{u"処理を中断します。"_qs});
    QCOMPARE(c->lstCRUD->topLevelItemCount(), 0);
}

void TestFrmSQLCRUD::mainWindowActionOpensOnePerConnection()
{
    auto count = [&] {
        int n = 0;
        for (QWidget *form : main->ChildForms())
            n += qobject_cast<TfrmSQLCRUD *>(form) ? 1 : 0;
        return n;
    };
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actViewSQLCRUD"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    act->trigger();
    QCOMPARE(count(), 1);
    act->trigger();
    QCOMPARE(count(), 1);
}

void TestFrmSQLCRUD::wholeAtTheOpeningSize()
{
    // The main window at its default size, the window as it opens.
    main->resize(1000, 700);
    TfrmSQLCRUD *c = open(scott());
    QVERIFY(c);
    const QStringList faults = layoutcheck::OpeningFaults(
        c, main.get(), QString::fromUtf8(TEST_BINARY_DIR) + u"/sqlcrud_opening.png"_qs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Nothing of the window lies beyond the work area that shows it.
    auto *sw = c->parentWidget();
    QVERIFY2(sw->parentWidget()->rect().contains(sw->geometry()),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(sw->width()).arg(sw->height())
                            .arg(sw->parentWidget()->width()).arg(sw->parentWidget()->height())));
}

void TestFrmSQLCRUD::screenshot()
{
    traced({u"UPDATE DEPT SET DNAME = '東京支社' WHERE DEPTNO = 3"_qs,
            u"SELECT ENAME FROM EMP WHERE EMPNO = 320"_qs,
            u"INSERT INTO EMP (EMPNO, ENAME) SELECT DEPTNO, DNAME FROM DEPT"_qs});
    main->resize(1200, 800);
    TfrmSQLCRUD *c = open(scott());
    c->actRefresh->trigger();
    c->parentWidget()->resize(1100, 600);
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/sqlcrud.png"_qs;
    QVERIFY(c->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

QTEST_MAIN(TestFrmSQLCRUD)
#include "tst_frmsqlcrud.moc"
