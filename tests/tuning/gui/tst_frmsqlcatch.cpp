// The SQL catch window against the simulator: a session traced through the
// trace switch dialog runs known statements and the window counts them from
// the trace files the server wrote, for all sessions or the checked ones;
// check marks across refreshes; the trace folder asked for when none is
// stored; the statement commands (plan, index adviser, copy); the list
// written to a workbook (read back by the independent reader) and to the
// clipboard on one line per row; Escape during a run and an output; and the
// statistics of the simulator's trace files read without a window.
#include "../../admin/gui/adminfixture.h"
#include "tracetoolfixture.h"
#include "../../controls/gui/modalscript.h"
#include "../../platform/workbook/xlsxdump.h"

#include "access/odoraQuery.h"
#include "main/vnfiledlg.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"
#include "tuning/findexadviser.h"
#include "tuning/fsqlcatch.h"
#include "tuning/ftraceexec.h"
#include "tuning/vntracestat.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolButton>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// Database alias of the simulator instance that every logon, simulator command and stored trace
// folder in these tests uses.
const char *const FrmsqlcatchAlias = "Q10204";

// Returns the first top-level row whose column 0, trimmed and read as a number, equals `sid`, or
// null when none does; the tests use a null result to show that a session is gone from the list.
QTreeWidgetItem *sessionRow(QTreeWidget *list, int sid)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed().toInt() == sid)
            return list->topLevelItem(i);
    return nullptr;
}

// Matches column 8, the statement text, exactly. Line breaks must therefore be given as the list
// shows them (see the CRLF text in the output test). Returns the first match or null.
QTreeWidgetItem *statementRow(QTreeWidget *list, const QString &sql)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(8) == sql)
            return list->topLevelItem(i);
    return nullptr;
}

// Each open and close of the query is one execution in the trace, so `times` is the count the
// window should report. Zero or less runs nothing.
void runQuery(TfrmObject *w, const QString &sql, int times = 1)
{
    for (int i = 0; i < times; ++i)
        w->OpenQuery(sql)->Close();
}

} // namespace

// QtTest runs `init` before each slot and `cleanup` after it, so each test starts with a fresh DBA
// logon and no open windows.
class TestFrmSQLCatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void simulatorTraceFilesCountTheKnownWork();
    void catchesTheStatementsOfATracedSession();
    void chosenSessionsAndTheirChecksAcrossRefreshes();
    void traceFolderAskedForWhenNoneIsStored();
    void statementCommands();
    void outputsPutEachRowOnOneLine();
    void escapeStopsARunAndAnOutput();
    void mainWindowActionOpensOnePerConnection();
    void listHeightKeptInTheLayout();
    void screenshot();

private:
    // Returns null when the main window does not hand back a new SQL catch window, for example
    // when one already exists for that connection and is only brought forward.
    TfrmSQLCatch *open(TfrmObject *w)
    {
        return qobject_cast<TfrmSQLCatch *>(main->OpenWindow(u"TfrmSQLCatch"_qs, w));
    }
    // Logs SCOTT on; `sid` gets the new session's SID.
    TfrmObject *scott(int *sid = nullptr)
    {
        // Snapshots the SCOTT SIDs before logging on; the SID missing from that snapshot
        // afterwards is the new session's. If none is new, `*sid` keeps its value, and if several
        // are new the last one read wins.
        const QString sql = u"SELECT SID FROM V$SESSION WHERE USERNAME = 'SCOTT'"_qs;
        const QStringList before = rowsOf(dba, sql);
        TfrmObject *w =
            TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmsqlcatchAlias));
        for (const QString &s : rowsOf(dba, sql))
            if (sid && !before.contains(s))
                *sid = s.toInt();
        return w;
    }
    // SQL trace on for the session through the window's start command and
    // the trace switch dialog.
    void traceThrough(TfrmSQLCatch *c, int sid)
    {
        bool chosen = false;
        // The handler is installed before the trigger because the modal dialog blocks inside it.
        // Dialogs of any other type are left alone. OK is clicked even when the SID was not
        // listed, and `chosen` records whether it was.
        whenModal([&](QDialog *d) {
            auto *t = qobject_cast<TfrmTraceExec *>(d);
            if (!t)
                return;
            if (QTreeWidgetItem *row = sessionRow(t->lstSession, sid)) {
                row->setSelected(true);
                chosen = true;
            }
            t->btnOk->click();
        });
        // Captures the message boxes shown from here on. After the run exactly one completion
        // message is expected.
        actiontest::Answers answers;
        c->actStartTrace->trigger();
        QVERIFY(chosen);
        QCOMPARE(answers.texts(), QStringList{u"トレースを開始しました。"_qs});
    }
    // Simulator control function filled in by `StartAdminTest`, then used for SQL, journal and
    // plan-table commands.
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
    // Folder where the server writes its trace files. It is set again in each `init` and lies
    // inside `work`, which lives for the whole test case.
    QString udump;
    QTemporaryDir work;
};

void TestFrmSQLCatch::initTestCase()
{
    // Starts the simulator and the main window once for all tests. The grant and the registrations
    // below must come before any window is opened.
    main = StartAdminTest(sim, FrmsqlcatchAlias);
    Exec(sim, FrmsqlcatchAlias, "SYS", "GRANT SYSDBA TO systemx");
    // Registers the windows by name so that `OpenWindow` and the plan and adviser commands can
    // create them.
    RegisterSQLCatchWindow();
    RegisterSQLWindow();
    RegisterIndexAdviser();
    // The plan table of the window's user, for the plan and the adviser.
    QVERIFY(tracetooltest::CreatePlanTable(sim, FrmsqlcatchAlias, "SYSTEMX"));
}

void TestFrmSQLCatch::init()
{
    // A fresh DBA logon per test. The trace folder is pointed at the server's folder so that files
    // written by traced sessions are found by the window.
    dba = LogonDba(main.get(), FrmsqlcatchAlias);
    udump = tracetooltest::UseServerTraceFolder(dba, FrmsqlcatchAlias, work);
    QVERIFY(QDir(udump).exists());
}

void TestFrmSQLCatch::cleanup()
{
    // Without this, the next test's `open` would find the old window for the same connection and
    // return null.
    closeAllWindows(main.get());
}

void TestFrmSQLCatch::simulatorTraceFilesCountTheKnownWork()
{
    // The trace file name is built from SID and serial#, so the serial of the new session is read
    // before tracing starts.
    int sSid = 0;
    TfrmObject *s = scott(&sSid);
    const QString serial =
        rowsOf(dba, u"SELECT SERIAL# FROM V$SESSION WHERE SID = :1"_qs, {QString::number(sSid)})
            .value(0);
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
    const QString three = u"SELECT ENAME FROM EMP WHERE EMPNO = 301"_qs;
    const QString once = u"SELECT DNAME FROM DEPT WHERE DNAME = '総務301'"_qs;
    runQuery(s, three, 3);
    runQuery(s, once);
    s->ExecSQL(u"INSERT INTO EMP VALUES (301, 'A301')"_qs);
    // Tracing is switched off before the fourth run of `three`, so the file must still count
    // exactly 3 runs.
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = FALSE"_qs);
    runQuery(s, three); // not traced any more
    const QString file = dba->GetTraceFileName(QString::number(sSid), serial);
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));

    const QString sid = QString::number(sSid);
    // With merging on, all runs of a statement fold into one item. With merging off there may be
    // several items, one per block, but their counts still add up to 3.
    for (const bool merge : {true, false}) {
        TTraceList list;
        // From-time midnight today admits everything written by this test.
        ReadTraceStatistics(file, list, merge, QDateTime(QDate::currentDate(), QTime(0, 0)));
        qint64 threeRuns = 0, threeItems = 0;
        for (int i = 0; i < list.Count(); ++i) {
            const TTraceItem &item = list.Item(i);
            QCOMPARE(item.SID, sid);
            if (item.SQLText == three) {
                threeRuns += item.ExecCount;
                ++threeItems;
            }
        }
        QCOMPARE(threeRuns, 3);
        QVERIFY(merge ? threeItems == 1 : threeItems >= 1);
        if (merge) {
            // Only in merged mode is `IndexOf` expected to find the single item for the statement.
            // The insert reports one execution and one row processed.
            const TTraceItem &dept = list.Item(list.IndexOf(once));
            QCOMPARE(dept.ExecCount, 1);
            const int insert = list.IndexOf(u"INSERT INTO EMP VALUES (301, 'A301')"_qs);
            QVERIFY(insert >= 0);
            QCOMPARE(list.Item(insert).ExecCount, 1);
            QCOMPARE(list.Item(insert).Rows, 1);
        }
    }
    // A from-time after the file's first stamp closes the gate on it.
    TTraceList later;
    // From-time one hour ahead is later than every stamp in the file, so nothing is read.
    ReadTraceStatistics(file, later, true, QDateTime::currentDateTime().addSecs(3600));
    QCOMPARE(later.Count(), 0);
}

void TestFrmSQLCatch::catchesTheStatementsOfATracedSession()
{
    TfrmSQLCatch *c = open(dba);
    QVERIFY(c);
    // The caption ends with the connection key, and a second open for the same connection yields
    // no new window.
    QCOMPARE(c->windowTitle(), u"SQLキャッチ - "_qs + dba->ConnectionKey());
    QVERIFY(!open(dba)); // brought forward instead
    // The from-time defaults to midnight today, the same gate the statistics test reads with.
    QCOMPARE(c->dtpFromDate->date(), QDate::currentDate());
    QCOMPARE(c->dtpFromTime->time(), QTime(0, 0));
    QCOMPARE(c->lstTrace->topLevelItemCount(), 0); // no run before the user asks
    QVERIFY(!c->actExcel->isEnabled() && !c->actExplan->isEnabled());

    int sSid = 0;
    TfrmObject *s = scott(&sSid);
    c->actRefresh->trigger();
    QVERIFY(sessionRow(c->lstSession, sSid));
    // The DBA's own session is marked in blue in column 1, while the traced session gets an icon
    // after the run (checked below).
    QCOMPARE(sessionRow(c->lstSession, dba->OwnSID)->foreground(1).color(), QColor(Qt::blue));
    traceThrough(c, sSid);
    const QString three = u"SELECT ENAME FROM EMP WHERE EMPNO = 302"_qs;
    const QString once = u"SELECT DNAME FROM DEPT WHERE DNAME = '営業302'"_qs;
    runQuery(s, three, 3);
    runQuery(s, once);

    c->actRefresh->trigger();
    // Row for three runs: column 0 is the SID and column 1 the count. Column 2 must hold a decimal
    // point and column 4 must end in ".0", for example "0.0".
    QTreeWidgetItem *row = statementRow(c->lstTrace, three);
    QVERIFY(row);
    QCOMPARE(row->text(0), QString::number(sSid));
    QCOMPARE(row->text(1), u"3"_qs);
    QVERIFY(row->text(2).contains(u'.') && row->text(4).endsWith(u".0"_qs));
    QCOMPARE(statementRow(c->lstTrace, once)->text(1), u"1"_qs);
    QVERIFY(!sessionRow(c->lstSession, sSid)->icon(0).isNull());
    QVERIFY(sessionRow(c->lstSession, dba->OwnSID)->icon(0).isNull());
    QVERIFY(c->actExcel->isEnabled() && c->actCopy->isEnabled());

    // Merge off: one row per block of the statement.
    c->chkSummary->setChecked(false);
    c->actRefresh->trigger();
    int rows = 0;
    qint64 runs = 0;
    for (int i = 0; i < c->lstTrace->topLevelItemCount(); ++i)
        if (c->lstTrace->topLevelItem(i)->text(8) == three) {
            ++rows;
            runs += c->lstTrace->topLevelItem(i)->text(1).toLongLong();
        }
    QVERIFY(rows >= 1);
    QCOMPARE(runs, 3);

    // A from-time after today's traces leaves their files unopened.
    c->chkSummary->setChecked(true);
    // Tomorrow's date puts the gate after all of today's trace files, so the list empties.
    c->dtpFromDate->setDate(QDate::currentDate().addDays(1));
    c->actRefresh->trigger();
    QCOMPARE(c->lstTrace->topLevelItemCount(), 0);

    // The column hints follow the mouse pointer.
    c->dtpFromDate->setDate(QDate::currentDate());
    c->actRefresh->trigger();
    // A point 10 px into column 1 (the count column), 5 px down the viewport. The synthetic move
    // must set the list's tooltip and status tip to that column's hints.
    const QPoint at(c->lstTrace->header()->sectionSize(0) + 10, 5);
    QMouseEvent move(QEvent::MouseMove, at, c->lstTrace->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c->lstTrace->viewport(), &move);
    QCOMPARE(c->lstTrace->toolTip(), u"実行回数"_qs);
    QCOMPARE(c->lstTrace->statusTip(), u"SQL を実行した回数を表示します。"_qs);
}

void TestFrmSQLCatch::chosenSessionsAndTheirChecksAcrossRefreshes()
{
    int aSid = 0, bSid = 0;
    TfrmObject *a = scott(&aSid);
    TfrmObject *b = scott(&bSid);
    TfrmSQLCatch *c = open(dba);
    traceThrough(c, aSid);
    traceThrough(c, bSid);
    const QString ofA = u"SELECT ENAME FROM EMP WHERE EMPNO = 303"_qs;
    const QString ofB = u"SELECT ENAME FROM EMP WHERE EMPNO = 304"_qs;
    const QString both = u"SELECT DEPTNO FROM DEPT WHERE DEPTNO = 303"_qs;
    // A runs `ofA` once, B runs `ofB` twice, and each runs `both` once. In all-sessions mode
    // `both` is one row with SID "*" and count 1 + 1 = 2.
    runQuery(a, ofA);
    runQuery(b, ofB, 2);
    runQuery(a, both);
    runQuery(b, both);

    // All sessions: both sessions' statements, the shared one with "*".
    c->actRefresh->trigger();
    QVERIFY(statementRow(c->lstTrace, ofA) && statementRow(c->lstTrace, ofB));
    QCOMPARE(statementRow(c->lstTrace, both)->text(0), u"*"_qs);
    QCOMPARE(statementRow(c->lstTrace, both)->text(1), u"2"_qs);

    // Chosen sessions: boxes appear; only the checked session counts.
    c->rdoTraceMode->button(1)->click();
    QTreeWidgetItem *rowA = sessionRow(c->lstSession, aSid);
    QCOMPARE(rowA->data(0, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    rowA->setCheckState(0, Qt::Checked);
    c->actRefresh->trigger();
    QVERIFY(statementRow(c->lstTrace, ofA));
    QVERIFY(!statementRow(c->lstTrace, ofB));
    QCOMPARE(statementRow(c->lstTrace, both)->text(0), QString::number(aSid));
    QCOMPARE(statementRow(c->lstTrace, both)->text(1), u"1"_qs);
    // The check survived the refresh; the others stay unchecked.
    QCOMPARE(sessionRow(c->lstSession, aSid)->checkState(0), Qt::Checked);
    QCOMPARE(sessionRow(c->lstSession, bSid)->checkState(0), Qt::Unchecked);

    // Hidden and shown again, the boxes keep their checks.
    c->rdoTraceMode->button(0)->click();
    QVERIFY(!sessionRow(c->lstSession, aSid)->data(0, Qt::CheckStateRole).isValid());
    c->rdoTraceMode->button(1)->click();
    QCOMPARE(sessionRow(c->lstSession, aSid)->checkState(0), Qt::Checked);

    // The background button runs the whole refresh: the session files are
    // named anew and the statistics read again.
    Control(sim, std::string("journal.clear alias=") + FrmsqlcatchAlias);
    c->lstTrace->clear();
    c->btnBG->click();
    QVERIFY(!Journal(sim, FrmsqlcatchAlias).filter(u"V$PROCESS"_qs).isEmpty());
    QVERIFY(statementRow(c->lstTrace, ofA));
    QCOMPARE(sessionRow(c->lstSession, aSid)->checkState(0), Qt::Checked);
    // Both buttons up is refused: the clicked one goes down again.
    c->btnBG->click();
    c->btnUser->click();
    QVERIFY(c->btnUser->isChecked());

    // A session gone drops its check.
    const int gone = bSid;
    sessionRow(c->lstSession, gone)->setCheckState(0, Qt::Checked);
    delete b->parentWidget();
    c->actRefresh->trigger();
    QVERIFY(!sessionRow(c->lstSession, gone));
    QVERIFY(!statementRow(c->lstTrace, ofB));
}

void TestFrmSQLCatch::traceFolderAskedForWhenNoneIsStored()
{
    // With no stored folder, the window asks through the folder dialog. The hook records each
    // request and returns `answer`, where empty means cancelled.
    Settings().TrcOption.Path.clear();
    QList<TvnSaveDialogRequest> asked;
    std::optional<QString> answer;
    ScopedSaveDialogAnswers folders([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        asked << r;
        return answer;
    });
    actiontest::Answers answers;
    TfrmSQLCatch *c = open(dba);
    QVERIFY(c);
    // Opening the window asks once. That answer is cancelled, and nothing is stored.
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked[0].Folder);
    QCOMPARE(asked[0].Title, u"トレースファイル格納フォルダの選択"_qs);
    QVERIFY(Settings().TrcOption.Path.isEmpty());
    // A placeholder row proves that a cancelled refresh leaves the list as it was and shows no
    // message.
    c->lstTrace->AddItem(u"1"_qs, {u"1"_qs});
    // Cancelled at the refresh: nothing said, nothing cleared.
    c->actRefresh->trigger();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(c->lstTrace->topLevelItemCount(), 1);
    QVERIFY(answers.texts().isEmpty());
    // A folder chosen there serves this run only.
    TfrmObject *s = scott();
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
    runQuery(s, u"SELECT ENAME FROM EMP WHERE EMPNO = 305"_qs);
    // The dialog now answers with the server folder. The refresh finds the traced statement, but
    // the path is still not stored.
    answer = udump;
    c->actRefresh->trigger();
    QVERIFY(statementRow(c->lstTrace, u"SELECT ENAME FROM EMP WHERE EMPNO = 305"_qs));
    QVERIFY(Settings().TrcOption.Path.isEmpty());
    // The folder command stores it.
    c->actSelectFolder->trigger();
    QCOMPARE(Settings().TrcOption.Path,
             QStringList{QString::fromLatin1(FrmsqlcatchAlias) + u"="_qs + udump + u"/"_qs});
    QCOMPARE(c->TraceFolder(), udump + u"/"_qs);
    const int before = int(asked.size());
    c->actRefresh->trigger();
    QCOMPARE(int(asked.size()), before);
}

void TestFrmSQLCatch::statementCommands()
{
    TfrmObject *s = scott();
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
    const QString sql = u"SELECT ENAME FROM SCOTT.EMP WHERE ENAME = 'X306'"_qs;
    runQuery(s, sql);
    TfrmSQLCatch *c = open(dba);
    c->actRefresh->trigger();
    QTreeWidgetItem *row = statementRow(c->lstTrace, sql);
    QVERIFY(row);
    // The copy and plan commands follow the current row, not merely the presence of rows.
    QVERIFY(!c->actSQLCopy->isEnabled());
    c->lstTrace->setCurrentItem(row);
    QVERIFY(c->actSQLCopy->isEnabled() && c->actExplan->isEnabled());

    QApplication::clipboard()->clear();
    c->actSQLCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), sql);

    actiontest::Answers answers;
    // Clearing the journal ties the EXPLAIN PLAN found below to this command. No message box may
    // appear, and the plan window is found among the main window's child forms.
    Control(sim, std::string("journal.clear alias=") + FrmsqlcatchAlias);
    c->actExplan->trigger();
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join(u'|')));
    TfrmSQL *plan = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *f = qobject_cast<TfrmSQL *>(form))
            plan = f;
    QVERIFY(plan);
    QCOMPARE(plan->txtSQL->text(), sql);
    // The plan window opens with the caught text and its plan button down.
    QVERIFY(plan->btnExplan->isChecked());
    QVERIFY(!Journal(sim, FrmsqlcatchAlias).filter(u"EXPLAIN PLAN"_qs).isEmpty());

    c->actIndexAdviser->trigger();
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join(u'|')));
    TfrmIndexAdviser *adviser = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *f = qobject_cast<TfrmIndexAdviser *>(form))
            adviser = f;
    QVERIFY(adviser);
    QCOMPARE(adviser->txtSQL->text(), sql);
    // The analysis ran: the table of the statement is listed with its indexes.
    QVERIFY(adviser->lstIndex->topLevelItemCount() > 0);
}

void TestFrmSQLCatch::outputsPutEachRowOnOneLine()
{
    TfrmObject *s = scott();
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
    // The statement is sent with LF but listed with CRLF (`text`). Both outputs flatten it to one
    // line, with the break turned into a space (`flat`).
    const QString sql = u"SELECT EMPNO,\nENAME FROM EMP WHERE EMPNO = 307"_qs;
    runQuery(s, sql, 2);
    TfrmSQLCatch *c = open(dba);
    c->actRefresh->trigger();
    const QString text = u"SELECT EMPNO,\r\nENAME FROM EMP WHERE EMPNO = 307"_qs;
    QTreeWidgetItem *row = statementRow(c->lstTrace, text);
    QVERIFY(row);
    const int index = c->lstTrace->indexOfTopLevelItem(row);
    const QString flat = u"SELECT EMPNO, ENAME FROM EMP WHERE EMPNO = 307"_qs;
    // Columns 0–7 are the figures. The SQL text of column 8 is appended separately because its
    // quoting depends on the separator.
    auto figures = [&](QChar sep) {
        QStringList f;
        for (int i = 0; i < 8; ++i)
            f << row->text(i);
        return f.join(sep);
    };
    // Clipboard lines are split on CRLF, and the number of CRLFs equals the row count. So each row
    // ends with CRLF, and line `index` is row `index`, with no header line before it.
    auto lineOf = [&](int i) {
        return QApplication::clipboard()->text().split(u"\r\n"_qs).value(i);
    };

    TvnOption &o = Settings().Option;
    // PasteColumn 0 gives tab-separated fields with the SQL unquoted. 1 gives commas with the SQL
    // in double quotes.
    o.PasteColumn = 0;
    actiontest::Answers done;
    c->actCopy->trigger();
    QCOMPARE(done.texts(), QStringList{u"クリップボードに出力しました。"_qs});
    QCOMPARE(lineOf(index), figures(u'\t') + u'\t' + flat);
    QCOMPARE(QApplication::clipboard()->text().count(u"\r\n"_qs), c->lstTrace->topLevelItemCount());
    o.PasteColumn = 1;
    c->actCopy->trigger();
    QCOMPARE(lineOf(index), figures(u',') + u",\""_qs + flat + u'"');
    // Asked first: the box's answer chooses the separator and is kept.
    o.PasteDialog = true;
    o.PasteColumn = 1;
    {
        actiontest::Answers answers;
        answers.checks[u"カンマ区切りにする(非チェック時はタブ区切り)"_qs] = false;
        c->actCopy->trigger();
        QCOMPARE(answers.texts().value(0), u"結果をクリップボードにコピーしますか？"_qs);
    }
    QCOMPARE(o.PasteColumn, 0);
    QCOMPARE(lineOf(index), figures(u'\t') + u'\t' + flat);
    o.PasteDialog = false;
    // Forgets the messages so far, so the next check sees only the workbook's completion message.
    done.shown.clear();

    QTemporaryDir dir;
    // The "out" subfolder does not exist in the fresh temp dir. The cells read back below show
    // that the file was still written there.
    const QString target = dir.path() + u"/out/catch.xlsx"_qs;
    QStringList proposed;
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << r.FileName;
        return target;
    });
    c->actExcel->trigger();
    QCOMPARE(done.texts(), QStringList{u"ファイルに出力しました。"_qs});
    QVERIFY(proposed.value(0).endsWith(u"SQLCATCH.xlsx"_qs));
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
    QCOMPARE(cell(u"A1"_qs), u"SID"_qs);
    QCOMPARE(cell(u"B1"_qs), u"COUNT"_qs);
    QCOMPARE(cell(u"I1"_qs), u"SQL"_qs);
    // Row 1 holds the headers, so list row `index` is sheet row `index + 2`; e.g. the first row,
    // index 0, is sheet row 2. The last data row is count + 1, and nothing follows it.
    const QString r = QString::number(index + 2);
    QCOMPARE(cell(u"A"_qs + r), row->text(0));
    QCOMPARE(cell(u"B"_qs + r), u"2"_qs);
    QCOMPARE(cell(u"I"_qs + r), flat);
    const int last = c->lstTrace->topLevelItemCount() + 1;
    QVERIFY(cells.contains(u"A"_qs + QString::number(last)));
    QVERIFY(!cells.contains(u"A"_qs + QString::number(last + 1)));
}

void TestFrmSQLCatch::escapeStopsARunAndAnOutput()
{
    TfrmObject *s = scott();
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
    // Six distinct statements give at least six rows, enough for Escape to cut a copy or a run
    // short.
    for (int i = 0; i < 6; ++i)
        runQuery(s, u"SELECT ENAME FROM EMP WHERE EMPNO = "_qs + QString::number(310 + i));
    TfrmSQLCatch *c = open(dba);
    // Escape is posted to the active window, so this window must be active, and pending events are
    // flushed before the full copy is taken.
    c->activateWindow();
    c->actRefresh->trigger();
    const int rows = c->lstTrace->topLevelItemCount();
    QVERIFY(rows >= 6);
    QCoreApplication::processEvents();
    {
        actiontest::Answers answers;
        c->actCopy->trigger();
    }
    const QString full = QApplication::clipboard()->text();
    QCOMPARE(int(full.count(u"\r\n"_qs)), rows);

    // Pressed before the clipboard lines are made: the lines done so far
    // (none), and still the completion.
    auto pressEscape = [] {
        if (QWidget *w = QApplication::activeWindow())
            QApplication::postEvent(
                w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    {
        actiontest::Answers answers;
        pressEscape();
        c->actCopy->trigger();
        QCOMPARE(answers.texts(), QStringList{u"クリップボードに出力しました。"_qs});
    }
    // The cut copy must be a strict prefix of the full one, and the completion message is still
    // shown.
    const QString part = QApplication::clipboard()->text();
    QVERIFY(part.size() < full.size());
    QVERIFY(full.startsWith(part));

    // Pressed during a run: the message, and the run ends quietly.
    {
        actiontest::Answers answers;
        pressEscape();
        c->actRefresh->trigger();
        QCOMPARE(answers.texts(), QStringList{u"処理を中断します。"_qs});
    }
    // The stopped run leaves fewer rows, and the copy command's state matches whether any rows
    // remain.
    QVERIFY(c->lstTrace->topLevelItemCount() < rows);
    // The output commands follow what the stopped run left.
    QCOMPARE(c->actCopy->isEnabled(), c->lstTrace->topLevelItemCount() > 0);
}

void TestFrmSQLCatch::mainWindowActionOpensOnePerConnection()
{
    auto count = [&] {
        int n = 0;
        for (QWidget *form : main->ChildForms())
            n += qobject_cast<TfrmSQLCatch *>(form) ? 1 : 0;
        return n;
    };
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actViewSQLCatch"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    // Triggering the main window's action twice still leaves one SQL catch window for the
    // connection.
    act->trigger();
    QCOMPARE(count(), 1);
    act->trigger();
    QCOMPARE(count(), 1);
    // Stopping the trace goes through the trace switch dialog too.
    TfrmSQLCatch *first = nullptr;
    for (QWidget *form : main->ChildForms())
        if (auto *f = qobject_cast<TfrmSQLCatch *>(form))
            first = f;
    bool shown = false;
    // The stop command shows the same dialog with its OK button relabelled for stopping. Cancel
    // closes it without stopping.
    whenModal([&](QDialog *d) {
        if (auto *t = qobject_cast<TfrmTraceExec *>(d)) {
            shown = true;
            QCOMPARE(t->btnOk->text(), u"停止(&E)"_qs);
            t->btnCancel->click();
        }
    });
    first->actEndTrace->trigger();
    QVERIFY(shown);
    // Another connection gets its own; SCOTT may not read the sessions.
    TfrmObject *s = scott();
    actiontest::Answers answers;
    // A SCOTT connection gets a second window. Because SCOTT lacks the right to read sessions, a
    // message is shown and the session list stays empty.
    TfrmSQLCatch *c = open(s);
    QVERIFY(c);
    QCOMPARE(count(), 2);
    QCOMPARE(answers.texts(),
             QStringList{u"権限が不足している為、セッション情報を表示する事が出来ません。"_qs});
    QCOMPARE(c->lstSession->topLevelItemCount(), 0);
}

void TestFrmSQLCatch::listHeightKeptInTheLayout()
{
    TfrmSQLCatch *c = open(dba);
    // Fixed parent size and splitter sizes. The waits let the layout settle before the panel
    // height is read and after closing.
    c->parentWidget()->resize(900, 600);
    c->spl1->setSizes({120, 400});
    QTest::qWait(10);
    const int kept = c->pnlSession->height();
    c->actExit->trigger();
    QTest::qWait(10);
    c = open(dba);
    QVERIFY(c);
    c->parentWidget()->resize(900, 600);
    QTest::qWait(10);
    // Reopened at the same size, the first splitter pane returns to the height kept when the
    // window closed.
    QCOMPARE(c->spl1->sizes().value(0), kept);
}

void TestFrmSQLCatch::screenshot()
{
    TfrmObject *s = scott();
    s->ExecSQL(u"ALTER SESSION SET SQL_TRACE = TRUE"_qs);
    // A repeated and a single statement, so that the picture shows rows with different counts.
    runQuery(s, u"SELECT ENAME FROM EMP WHERE EMPNO = 320"_qs, 4);
    runQuery(s, u"SELECT DNAME FROM DEPT WHERE DNAME = '東京支社'"_qs);
    main->resize(1200, 800);
    TfrmSQLCatch *c = open(dba);
    c->actRefresh->trigger();
    c->parentWidget()->resize(1100, 640);
    // Waits until the main window is shown and painted before grabbing the catch window into the
    // build folder.
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/sqlcatch.png"_qs;
    QVERIFY(c->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
}

// Creates the application object and runs the slots above in order.
QTEST_MAIN(TestFrmSQLCatch)
#include "tst_frmsqlcatch.moc"
