// The performance monitor against the simulator: pages, find filter and
// explanations, increments after a known workload, the I/O page's grouping
// and conditions, history columns (count, newest first, by key, damaged
// files skipped with a note), deletion, workbook output read back by the
// independent reader, the other pages after the I/O page (read and saved
// whole), a page the server refuses (no file, the save not recorded), and
// the automatic save's truth table with a cancelled logoff.
#include "../../admin/gui/adminfixture.h"
#include "../../platform/workbook/xlsxdump.h"

#include "access/dberrors.h"
#include "main/vnfiledlg.h"
#include "tuning/fperform.h"
#include "tuning/vnperform.h"

#include <QButtonGroup>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// Every Exec, Control, Journal and logon in these tests addresses the simulated database under
// this alias.
const char *const FrmperformAlias = "F10204";

// Lists only plain files directly inside the history folder, sorted by name, so files sharing a
// prefix come out oldest stamp first; tests compare these exact lists.
QStringList historyFiles()
{
    return QDir(TfrmPerform::HistoryFolder()).entryList(QDir::Files, QDir::Name);
}

// Linear search over the top-level rows that returns the first row whose text in the given column
// equals the name, or null when no row matches.
QTreeWidgetItem *rowNamed(TvnListView *list, int column, const QString &name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(column) == name)
            return list->topLevelItem(i);
    return nullptr;
}

} // namespace

class TestFrmPerform : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void systemPageFindAndExplanations();
    void incrementsFollowTheWorkload();
    void segmentPageGroupingAndConditions();
    void pagesAfterTheSegmentPageStillLoadAndSave();
    void pageTheServerRefusesIsNotSaved();
    void historyColumnsByCountKeyAndDamage();
    void deletionRemovesTheCheckedFiles();
    void workbookOutputOfThePage();
    void autoSaveTruthTable_data();
    void autoSaveTruthTable();
    void cancelledAutoSaveKeepsTheConnection();
    void mainWindowActionOpensTheMonitor();
    void screenshots();

private:
    // A second call for the same connection window returns null (checked in the first test), so
    // each test opens the monitor once after cleanup has closed every window.
    TfrmPerform *open(TfrmObject *w)
    {
        return qobject_cast<TfrmPerform *>(main->OpenWindow(u"TfrmPerform"_qs, w));
    }
    // Finds an already open monitor by class name and a caption made of the fixed title and the
    // connection's key, without opening one; the truth-table test uses it to see that an automatic
    // save left the monitor open.
    TfrmPerform *monitorOf(TfrmObject *w)
    {
        return qobject_cast<TfrmPerform *>(
            main->FindChildForm("vn::TfrmPerform", u"パフォーマンス情報 - "_qs + w->ConnectionKey(), false));
    }
    // History files are named with this prefix, then a twelve-digit stamp, then ".log"; the prefix
    // depends on the statistic kind and on the DBA connection's server name.
    QString prefix(const QString &kind) const
    {
        return perform::HistoryPrefix(kind, dba->ServerName());
    }
    // Passed to StartAdminTest and then to every Exec, Control and Journal call so that they reach
    // the same simulator.
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // Replaced in init by a fresh DBA logon before every test, so no test sees another's
    // connection.
    TfrmObject *dba = nullptr;
};

// Runs once: the table and its 40 rows are shared by the increment, segment and screenshot tests,
// which update or read them from the SCOTT session.
void TestFrmPerform::initTestCase()
{
    main = StartAdminTest(sim, FrmperformAlias);
    RegisterPerformanceMonitor();
    Exec(sim, FrmperformAlias, "SCOTT", "CREATE TABLE perf_t (id NUMBER PRIMARY KEY, name VARCHAR2(20))");
    Exec(sim, FrmperformAlias, "SCOTT", "INSERT INTO perf_t SELECT level, 'row ' || level FROM dual CONNECT BY level <= 40");
}

// The history folder is removed so each test starts with no saved files, and LastAutoSave is set
// to 0, the value the truth table also uses for "never saved".
void TestFrmPerform::init()
{
    QDir(TfrmPerform::HistoryFolder()).removeRecursively();
    dba = LogonDba(main.get(), FrmperformAlias);
    Settings().LastAutoSave = 0;
}

// Closing every window here is what lets the next test's open() return a new monitor instead of
// null.
void TestFrmPerform::cleanup()
{
    closeAllWindows(main.get());
}

void TestFrmPerform::systemPageFindAndExplanations()
{
    TfrmPerform *p = open(dba);
    QVERIFY(p);
    // Only one monitor per connection: asking again returns null rather than a second window.
    QVERIFY(!open(dba));
    QCOMPARE(p->PageIndex(), 0);
    QVERIFY(p->pagStat->isTabVisible(2) && p->pagStat->isTabVisible(3));
    QVERIFY(p->lstSysStat->topLevelItemCount() > 20);
    // Column 2 holds the statistic name and column 1 its class, padded with a trailing space.
    QTreeWidgetItem *commits = rowNamed(p->lstSysStat, 2, u"user commits"_qs);
    QVERIFY(commits);
    QCOMPARE(commits->text(1), u"USER "_qs);
    QCOMPARE(rowNamed(p->lstSysStat, 2, u"db block gets"_qs)->text(1), u"CACHE "_qs);
    QCOMPARE(rowNamed(p->lstSysStat, 2, u"redo size"_qs)->text(1), u"REDO "_qs);

    QTreeWidgetItem *gets = rowNamed(p->lstSysStat, 2, u"consistent gets"_qs);
    // An icon marks the rows that have an explanation; the tooltip follows the current row and is
    // empty for a row without one.
    QVERIFY(!gets->icon(0).isNull());
    QVERIFY(commits->icon(0).isNull());
    p->lstSysStat->setCurrentItem(gets);
    QCOMPARE(p->lstSysStat->toolTip(), perform::ExplanationOf(u"consistent gets"_qs));
    p->lstSysStat->setCurrentItem(commits);
    QVERIFY(p->lstSysStat->toolTip().isEmpty());

    // Return applies the find text; every remaining row contains "READS" once upper-cased, so the
    // match ignores case.
    typeInto(p->txtFind, u"reads"_qs);
    QTest::keyClick(p->txtFind, Qt::Key_Return);
    QVERIFY(p->lstSysStat->topLevelItemCount() >= 4);
    for (int i = 0; i < p->lstSysStat->topLevelItemCount(); ++i)
        QVERIFY(p->lstSysStat->topLevelItem(i)->text(2).toUpper().contains(u"READS"_qs));

    // The SGA page: the shared pool's free memory is explained, a row
    // without a pool never is.
    p->pagStat->setCurrentWidget(p->tabSGASTAT);
    // The find box stays visible on the SGA page; clearing it and pressing Find lists every SGA
    // row again, so both rows below can be found.
    QVERIFY(p->txtFind->isVisible());
    p->txtFind->clear();
    p->btnFind->click();
    QTreeWidgetItem *freeShared = nullptr, *fixed = nullptr;
    for (int i = 0; i < p->lstSGAStat->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = p->lstSGAStat->topLevelItem(i);
        if (r->text(0) == u"shared pool"_qs && r->text(1) == u"free memory"_qs)
            freeShared = r;
        // A row whose pool column is empty must have no explanation icon, even though its name is
        // filled in.
        if (r->text(0).isEmpty() && r->text(1) == u"fixed_sga"_qs)
            fixed = r;
    }
    QVERIFY(freeShared && fixed);
    QVERIFY(!freeShared->icon(0).isNull());
    QVERIFY(fixed->icon(0).isNull());
}

void TestFrmPerform::incrementsFollowTheWorkload()
{
    TfrmPerform *p = open(dba);
    {
        // Answers records each message box text and answers it; a save by hand asks first, then
        // confirms.
        actiontest::Answers answers;
        p->actSave->trigger();
        QCOMPARE(answers.texts(), (QStringList{u"現在のパフォーマンス情報を保存しますか？\n( 抽出条件を無視し、全データを退避します )"_qs,
                                               u"保存が完了しました。"_qs}));
    }
    // Only the page that was loaded, the system page, is written: one file with the SYSSTAT
    // prefix, and the manual save also moves LastAutoSave off 0.
    QCOMPARE(historyFiles().size(), 1);
    QVERIFY(perform::IsHistoryFile(historyFiles().first(), prefix(u"SYSSTAT"_qs)));
    QVERIFY(Settings().LastAutoSave > 0);
    // 25 rows changed by another session.
    Exec(sim, FrmperformAlias, "SCOTT", "UPDATE perf_t SET name = 'x' WHERE id <= 25");
    p->chkInc->setChecked(true);
    p->actRefresh->trigger();
    // With increments on, a fifth column appears for the saved file, headed by its stamp as
    // yy/MM/dd hh:mm.
    QCOMPARE(p->lstSysStat->columnCount(), 5);
    QVERIFY(QRegularExpression(u"^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d$"_qs)
                .match(p->lstSysStat->headerItem()->text(4))
                .hasMatch());
    QTreeWidgetItem *changes = rowNamed(p->lstSysStat, 2, u"db block changes"_qs);
    // Column 3 shows the current figure less the saved one: 25 updated rows give 25 block changes.
    QCOMPARE(changes->text(3), u"25"_qs);
    // The raw values: the saved one is the older figure.
    p->chkInc->setChecked(false);
    p->actRefresh->trigger();
    changes = rowNamed(p->lstSysStat, 2, u"db block changes"_qs);
    // With increments off, both raw figures are shown, and current (column 3) minus saved (column
    // 4) gives the same 25.
    QCOMPARE(changes->text(3).toLongLong() - changes->text(4).toLongLong(), 25);
}

void TestFrmPerform::segmentPageGroupingAndConditions()
{
    // Reading the table before the monitor opens gives its segment logical reads to report.
    rowsOf(dba, u"SELECT count(*) FROM scott.perf_t WHERE name LIKE 'row%'"_qs);
    TfrmPerform *p = open(dba);
    p->pagStat->setCurrentWidget(p->tabSegStat);
    // Per statistic: one row each, names only.
    QCOMPARE(p->lstSegStat->topLevelItemCount(), 11);
    QVERIFY(p->lstSegStat->topLevelItem(0)->text(0).isEmpty());
    // Grouping button 2 lists object, type, statistic and value per segment; the schema box and
    // the object-name LIKE pattern restrict the rows to SCOTT.PERF_T.
    p->rdoGrouping->button(2)->click();
    p->cmbSchema->setEditText(u"SCOTT"_qs);
    p->cmbObjectName->setEditText(u"PERF%"_qs);
    p->actRefresh->trigger();
    QVERIFY(p->lstSegStat->topLevelItemCount() > 0);
    QTreeWidgetItem *reads = nullptr;
    for (int i = 0; i < p->lstSegStat->topLevelItemCount(); ++i) {
        QCOMPARE(p->lstSegStat->topLevelItem(i)->text(0), u"SCOTT.PERF_T"_qs);
        if (p->lstSegStat->topLevelItem(i)->text(3) == u"logical reads"_qs)
            reads = p->lstSegStat->topLevelItem(i);
    }
    QVERIFY(reads);
    // The logical reads must at least match the 40 rows read above, and the segment's type is
    // shown as TABLE.
    QVERIFY(reads->text(4).toLongLong() >= 40);
    QCOMPARE(reads->text(1), u"TABLE"_qs);
    // The same statement again with another schema bound.
    p->cmbSchema->setEditText(u"NOBODY"_qs);
    p->actRefresh->trigger();
    QCOMPARE(p->lstSegStat->topLevelItemCount(), 0);
    // Nothing checked: no statement, no row.
    for (int i = 0; i < p->chkShowColumn->count(); ++i)
        p->chkShowColumn->item(i)->setCheckState(Qt::Unchecked);
    // The journal is cleared here so the check below sees only what this refresh prepared: with no
    // column checked, no segment statement is sent at all.
    Control(sim, std::string("journal.clear alias=") + FrmperformAlias);
    p->actRefresh->trigger();
    QCOMPARE(p->lstSegStat->topLevelItemCount(), 0);
    QVERIFY(!Journal(sim, FrmperformAlias, "prepare").join(u'\n').contains(u"V$SEGMENT_STATISTICS"_qs));
}

void TestFrmPerform::pagesAfterTheSegmentPageStillLoadAndSave()
{
    TfrmPerform *p = open(dba);
    p->pagStat->setCurrentWidget(p->tabSegStat);
    QCOMPARE(p->lstSegStat->topLevelItemCount(), 11);
    QStringList shown;
    // Any message box shown while the pages load is recorded and answered with the default; the
    // test expects none.
    ScopedMessageBoxAnswers boxes([&](const MessageBoxRequest &r) {
        shown << r.text;
        return MessageBoxAnswer{};
    });
    // Clearing the journal means the view names found below were read by these page switches
    // alone.
    Control(sim, std::string("journal.clear alias=") + FrmperformAlias);
    // Each page after it reads its view from the server.
    p->pagStat->setCurrentWidget(p->tabSysStat);
    QVERIFY(p->lstSysStat->topLevelItemCount() > 20);
    p->pagStat->setCurrentWidget(p->tabSGASTAT);
    QVERIFY(p->lstSGAStat->topLevelItemCount() > 3);
    p->pagStat->setCurrentWidget(p->tabPGAStat);
    QVERIFY(p->lstPGAStat->topLevelItemCount() > 3);
    const QString sent = Journal(sim, FrmperformAlias, "prepare").join(u'\n');
    for (const char *view : {"V$SYSSTAT", "V$SGASTAT", "V$PGASTAT"})
        QVERIFY2(sent.contains(QLatin1String(view)), view);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));

    // The automatic save from the I/O page: four files, each with every row.
    p->pagStat->setCurrentWidget(p->tabSegStat);
    // Mode 0 with the dialog off makes the automatic save run without asking, started while the
    // I/O page is current.
    TvnSettings &s = Settings();
    s.Option.PerformMode = 0;
    s.Option.PerformDialog = false;
    TfrmPerform::AutoSaveStatistics(dba);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
    const QStringList files = historyFiles();
    // Every page is saved, four files, each with more than three lines, so no page is cut short by
    // the one shown.
    QCOMPARE(files.size(), 4);
    for (const QString &f : files) {
        const auto lines = perform::ReadHistoryFile(TfrmPerform::HistoryFolder() + f);
        QVERIFY(lines);
        QVERIFY2(lines->size() > 3, qPrintable(f));
    }
    // Options go back to their defaults so later tests are not affected by this mode and dialog.
    s.Option = TvnOption{};
}

void TestFrmPerform::pageTheServerRefusesIsNotSaved()
{
    TfrmPerform *p = open(dba);
    TvnSettings &s = Settings();
    s.Option.PerformMode = 0;
    s.Option.PerformDialog = true;
    // The last save is set 40 days back; finding the same value afterwards proves the save was not
    // recorded as done.
    const double last = perform::ToDays(QDateTime::currentDateTime()) - 40;
    s.LastAutoSave = last;
    // Every execute whose text matches V$SGASTAT fails with the given code, on each attempt, until
    // fault.clear.
    Control(sim, "fault.add call=execute match=V$SGASTAT code=1031 count=always");
    QStringList shown;
    {
        ScopedMessageBoxAnswers boxes([&](const MessageBoxRequest &r) {
            shown << r.text;
            MessageBoxAnswer a;
            // Questions (more than one button) are answered Yes, so both the manual and automatic
            // saves go ahead; plain notices get OK.
            a.button = r.buttons.size() > 1 ? IDYES : IDOK;
            return a;
        });
        // By hand: the refusal is shown and no file is written.
        p->pagStat->setCurrentWidget(p->tabSGASTAT);
        shown.clear();
        p->actSave->trigger();
        // The first box is the save question; the second reports the refusal and the third says
        // the SGA page was not saved, with no fourth.
        QCOMPARE(shown.value(1), u"権限が不足している為、情報を表示する事が出来ません。"_qs);
        QCOMPARE(shown.value(2), u"SGA統計の情報を読み込めなかった為、保存しませんでした。"_qs);
        QCOMPARE(shown.size(), 3);
        QVERIFY(historyFiles().isEmpty());
        QCOMPARE(s.LastAutoSave, last);
        // Automatically: the system page is saved, the SGA page is not, and
        // the save is not recorded as done nor reported as such.
        shown.clear();
        TfrmPerform::AutoSaveStatistics(dba);
    }
    Control(sim, "fault.clear");
    // After the refusal only the system page's file exists, the stamp of the last save is
    // unchanged, and no "saved" notice was shown.
    QCOMPARE(historyFiles().size(), 1);
    QVERIFY(perform::IsHistoryFile(historyFiles().first(), prefix(u"SYSSTAT"_qs)));
    QCOMPARE(s.LastAutoSave, last);
    QVERIFY(!shown.contains(u"保存しました。"_qs));
    // The monitor's history count box reads 10 once the automatic save is done.
    QCOMPARE(p->txtLogCount->text(), u"10"_qs);
    s.Option = TvnOption{};
}

void TestFrmPerform::historyColumnsByCountKeyAndDamage()
{
    QDir().mkpath(TfrmPerform::HistoryFolder());
    const QString pre = prefix(u"PGASTAT"_qs);
    // Builds a full PGASTAT history path for a twelve-digit stamp; the stamps sort by name in date
    // order.
    auto file = [&](const char *stamp) { return TfrmPerform::HistoryFolder() + pre + QLatin1String(stamp) + u".log"_qs; };
    // Five saves; the newest but one lacks most statistics; the newest is damaged.
    for (const char *stamp : {"202601010000", "202602010000", "202603010000"})
        perform::WriteHistoryFile(file(stamp), {{u"aggregate PGA target parameter"_qs, u"1"_qs}});
    // The April file lacks the target statistic and has a name the page does not list, which must
    // not add a row.
    perform::WriteHistoryFile(file("202604010000"), {{u"global memory bound"_qs, u"777"_qs},
                                                      {u"no such statistic"_qs, u"5"_qs}});
    {
        QFile damaged(file("202605010000"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // Ten bytes that are not in history format make this newest file unreadable.
        damaged.write(QByteArray("\x89PNG\r\n\x1a\n\0\0", 10));
    }
    TfrmPerform *p = open(dba);
    // A count of 3 gives three history columns after the three fixed ones, hence six columns.
    p->txtLogCount->setText(u"3"_qs);
    p->pagStat->setCurrentWidget(p->tabPGAStat);
    // The three newest that can be read, newest first; the damaged one is
    // left out with a note.
    QCOMPARE(p->lstPGAStat->columnCount(), 6);
    // The May file cannot be read, so the columns are April, March and February, newest first, and
    // the note names the skipped file.
    QCOMPARE(p->lstPGAStat->headerItem()->text(3), u"26/04/01 00:00"_qs);
    QCOMPARE(p->lstPGAStat->headerItem()->text(4), u"26/03/01 00:00"_qs);
    QCOMPARE(p->lstPGAStat->headerItem()->text(5), u"26/02/01 00:00"_qs);
    QVERIFY(p->lblNote->isVisibleTo(p));
    QVERIFY(p->lblNote->text().contains(pre + u"202605010000.log"_qs));
    QTreeWidgetItem *bound = rowNamed(p->lstPGAStat, 1, u"global memory bound"_qs);
    QTreeWidgetItem *target = rowNamed(p->lstPGAStat, 1, u"aggregate PGA target parameter"_qs);
    QCOMPARE(bound->text(3), u"777"_qs);
    // A statistic absent from a file shows an empty cell in that file's column, not zero.
    QVERIFY(target->text(3).isEmpty());
    QCOMPARE(target->text(4), u"1"_qs);
    // Increments: a statistic missing from the newest file shows its whole value.
    p->chkInc->setChecked(true);
    p->actRefresh->trigger();
    target = rowNamed(p->lstPGAStat, 1, u"aggregate PGA target parameter"_qs);
    // Worked through: current 104857600 less April's missing value gives the whole value; April's
    // missing value against March's 1 gives -1; March minus February gives 0; the oldest shown
    // column keeps its raw 1.
    QCOMPARE(target->text(2), u"104857600"_qs);
    QCOMPARE(target->text(3), u"-1"_qs);
    QCOMPARE(target->text(4), u"0"_qs);
    QCOMPARE(target->text(5), u"1"_qs);
    // Fewer wanted: fewer columns; none wanted, no file read and no note.
    p->txtLogCount->setText(u"1"_qs);
    p->actRefresh->trigger();
    // One wanted file gives four columns; zero gives just the three fixed ones, reads no file, and
    // so hides the note.
    QCOMPARE(p->lstPGAStat->columnCount(), 4);
    p->txtLogCount->setText(u"0"_qs);
    p->actRefresh->trigger();
    QCOMPARE(p->lstPGAStat->columnCount(), 3);
    QVERIFY(!p->lblNote->isVisibleTo(p));
}

void TestFrmPerform::deletionRemovesTheCheckedFiles()
{
    TfrmPerform *p = open(dba);
    p->pagStat->setCurrentWidget(p->tabSGASTAT);
    QDir().mkpath(TfrmPerform::HistoryFolder());
    const QString pre = prefix(u"SGASTAT"_qs);
    // Three SGA files and one system file are written; only files with the current page's prefix
    // may be offered for deletion.
    for (const char *stamp : {"202601010000", "202602010000", "202603010000"})
        perform::WriteHistoryFile(TfrmPerform::HistoryFolder() + pre + QLatin1String(stamp) + u".log"_qs, {});
    perform::WriteHistoryFile(TfrmPerform::HistoryFolder() + prefix(u"SYSSTAT"_qs) + u"202601010000.log"_qs, {});
    QStringList shown;
    // actDelete blocks in a modal dialog, so a timer polls every 5 ms for that dialog, stops once
    // found, then reads the list, ticks the first and third entries and deletes.
    QTimer timer;
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TfrmStatList *>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer.stop();
        for (int i = 0; i < d->lstLog->count(); ++i)
            shown << d->lstLog->item(i)->text();
        d->lstLog->item(0)->setCheckState(Qt::Checked);
        d->lstLog->item(2)->setCheckState(Qt::Checked);
        d->btnDelete->click();
    });
    timer.start();
    p->actDelete->trigger();
    // The list shows the SGA files' stamps, oldest first, formatted like the column headers; the
    // system file is not offered.
    QCOMPARE(shown, (QStringList{u"26/01/01 00:00"_qs, u"26/02/01 00:00"_qs, u"26/03/01 00:00"_qs}));
    // January and March are gone; February and the system file remain.
    QCOMPARE(historyFiles(), (QStringList{pre + u"202602010000.log"_qs, prefix(u"SYSSTAT"_qs) + u"202601010000.log"_qs}));
    // The page reloads with the one remaining file as a history column: three fixed plus one.
    QCOMPARE(p->lstSGAStat->columnCount(), 4);
}

void TestFrmPerform::workbookOutputOfThePage()
{
    QTemporaryDir dir;
    TfrmPerform *p = open(dba);
    p->pagStat->setCurrentWidget(p->tabPGAStat);
    QStringList proposed;
    const QString target = dir.path() + u"/out/pga.xlsx"_qs;
    // The save dialog is answered with a path in a subfolder that does not exist yet, and the
    // proposed name is recorded.
    ScopedSaveDialogAnswers save([&](const TvnSaveDialogRequest &r) -> std::optional<QString> {
        proposed << r.FileName;
        return target;
    });
    actiontest::Answers answers;
    p->actExcel->trigger();
    QCOMPARE(answers.texts(), QStringList{u"ファイルに出力しました。"_qs});
    QVERIFY(proposed.value(0).endsWith(u"PGASTAT.xlsx"_qs));
    // The workbook is read back by the separate reader as JSON; the first sheet's cells are keyed
    // by reference such as A1.
    const QJsonObject cells = DumpWorkbook(target).value(u"sheets"_qs).toArray().at(0).toObject().value(u"cells"_qs).toObject();
    auto text = [&](const QString &ref) { return cells.value(ref).toObject().value(u"v"_qs).toVariant().toString(); };
    QCOMPARE(text(u"A1"_qs), u"項目名"_qs);
    QCOMPARE(text(u"B1"_qs), u"現在値"_qs);
    QCOMPARE(text(u"A2"_qs), p->lstPGAStat->topLevelItem(0)->text(1));
    QCOMPARE(text(u"B2"_qs), p->lstPGAStat->topLevelItem(0)->text(2));
    // With an empty history folder there is no history column, so nothing is written to C1.
    QVERIFY(!cells.contains(u"C1"_qs));
    const int rows = p->lstPGAStat->topLevelItemCount();
    // One header line plus one line per list row: the last filled row is rows + 1.
    QVERIFY(cells.contains(u"A"_qs + QString::number(rows + 1)));
    QVERIFY(!cells.contains(u"A"_qs + QString::number(rows + 2)));
}

void TestFrmPerform::autoSaveTruthTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dbaUser");
    QTest::addColumn<double>("lastDaysAgo"); // -1: never saved
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("aborted");
    // The expected questions: the first argument is 1 when the days have passed and 0 for a first
    // save, and 30 matches the PerformDay the test sets.
    const QString elapsed = perform::AutoSaveQuestion(1, 30), enabled = perform::AutoSaveQuestion(0, 30);
    // Mode 1 turns automatic saving off; a non-DBA connection and a save 10 days ago, within 30,
    // also save nothing and ask nothing.
    QTest::newRow("off") << 1 << true << -1.0 << true << int(IDYES) << QString() << false << false;
    QTest::newRow("not a DBA") << 0 << false << -1.0 << true << int(IDYES) << QString() << false << false;
    QTest::newRow("within the days") << 0 << true << 10.0 << true << int(IDYES) << QString() << false << false;
    QTest::newRow("first save, yes") << 0 << true << -1.0 << true << int(IDYES) << enabled << true << false;
    QTest::newRow("days passed, yes") << 0 << true << 31.0 << true << int(IDYES) << elapsed << true << false;
    QTest::newRow("days passed, no") << 0 << true << 31.0 << true << int(IDNO) << elapsed << false << false;
    // Cancel aborts the save with db::EAbort; without the dialog the answer is never used and the
    // save still happens.
    QTest::newRow("days passed, cancel") << 0 << true << 31.0 << true << int(IDCANCEL) << elapsed << false << true;
    QTest::newRow("no dialog") << 0 << true << 31.0 << false << int(IDCANCEL) << QString() << true << false;
}

void TestFrmPerform::autoSaveTruthTable()
{
    QFETCH(int, mode);
    QFETCH(bool, dbaUser);
    QFETCH(double, lastDaysAgo);
    QFETCH(bool, dialog);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, saved);
    QFETCH(bool, aborted);
    TvnSettings &s = Settings();
    s.Option.PerformMode = quint8(mode);
    s.Option.PerformDay = 30;
    s.Option.PerformDialog = dialog;
    const double now = perform::ToDays(QDateTime::currentDateTime());
    // A negative "days ago" maps to 0, the stored value for never saved.
    s.LastAutoSave = lastDaysAgo < 0 ? 0 : now - lastDaysAgo;
    // The non-DBA case logs on as scott on the same alias instead of using the DBA window.
    TfrmObject *w = dbaUser ? dba : TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmperformAlias));
    QStringList asked;
    bool abort = false;
    {
        ScopedMessageBoxAnswers scope([&](const MessageBoxRequest &r) {
            asked << r.text;
            MessageBoxAnswer a;
            // Only questions, boxes with more than one button, get the row's answer; notices get
            // OK.
            a.button = r.buttons.size() > 1 ? answer : IDOK;
            return a;
        });
        // A Cancel reaches the test as db::EAbort, which is caught so the row can check that it
        // was raised.
        try {
            TfrmPerform::AutoSaveStatistics(w);
        } catch (const db::EAbort &) {
            abort = true;
        }
    }
    QCOMPARE(abort, aborted);
    QCOMPARE(asked.value(0), question);
    if (saved) {
        // Every page, the monitor left open, the time of the last save kept.
        QCOMPARE(historyFiles().size(), 4);
        QVERIFY(monitorOf(w));
        QCOMPARE(monitorOf(w)->txtLogCount->text(), u"10"_qs);
        // After a save, LastAutoSave is at least the time taken before the call, and the "saved"
        // notice follows only when the dialog is on.
        QVERIFY(s.LastAutoSave >= now);
        QCOMPARE(asked.value(1), dialog ? u"保存しました。"_qs : QString());
    } else {
        QVERIFY(historyFiles().isEmpty());
        // When nothing is saved, at most the question was shown, never a notice.
        QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
    }
    s.Option = TvnOption{};
}

void TestFrmPerform::cancelledAutoSaveKeepsTheConnection()
{
    TvnSettings &s = Settings();
    // Mode 0 with LastAutoSave 0 makes the logoff start a first automatic save, whose question
    // uses 30 days with the default options.
    s.Option.PerformMode = 0;
    s.LastAutoSave = 0;
    main->cmbDBNameChange();
    const int before = int(main->ConnectionWindows().size());
    {
        actiontest::Answers answers;
        // Cancel to the save question must stop the logoff as well.
        answers.questionButton = IDCANCEL;
        main->findChild<QAction *>(u"actDBLogoff"_qs)->trigger();
        QCOMPARE(answers.texts().value(0), perform::AutoSaveQuestion(0, 30));
    }
    // The connection windows are unchanged and no history file was written.
    QCOMPARE(int(main->ConnectionWindows().size()), before);
    QVERIFY(historyFiles().isEmpty());
    s.Option = TvnOption{};
}

void TestFrmPerform::mainWindowActionOpensTheMonitor()
{
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actAdminPerform"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    act->trigger();
    TfrmPerform *p = monitorOf(main->GetCurrentDB());
    QVERIFY(p);
    // A second request brings the same window forward.
    act->trigger();
    // Triggering the action again must not add a monitor: exactly one child form is a TfrmPerform.
    int monitors = 0;
    for (QWidget *form : main->ChildForms())
        monitors += qobject_cast<TfrmPerform *>(form) ? 1 : 0;
    QCOMPARE(monitors, 1);
}

void TestFrmPerform::screenshots()
{
    // Resizes the form's parent window, waits for the main window to be shown and a further 50 ms,
    // then grabs only the form into the test binary folder.
    auto shoot = [&](QWidget *form, const char *file, QSize size) {
        form->parentWidget()->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(form->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    main->resize(1200, 800);
    TfrmPerform *p = open(dba);
    {
        actiontest::Answers answers;
        // Saving first gives the increment view a history file to compare against; Answers takes
        // any boxes this raises.
        p->SaveExecute(true);
    }
    // Ten updated rows make the increment column show nonzero changes in the picture.
    Exec(sim, FrmperformAlias, "SCOTT", "UPDATE perf_t SET name = 'y' WHERE id <= 10");
    p->chkInc->setChecked(true);
    p->actRefresh->trigger();
    shoot(p, "tst_frmperform_system.png", {1000, 480});
    p->pagStat->setCurrentWidget(p->tabSegStat);
    shoot(p, "tst_frmperform_segments.png", {1100, 480});
}

QTEST_MAIN(TestFrmPerform)
#include "tst_frmperform.moc"
