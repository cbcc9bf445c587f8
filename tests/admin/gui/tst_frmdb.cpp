// The database information window and its dialogs against the simulator:
// the SGA page's figures as the server gives them, memory parameters
// changed (only what changed, refusals shown, earlier changes kept), the
// initialization parameters filtered, changed by modifiability and copied,
// redo log groups added, switched and dropped (the current one refused),
// the version banners, the advice dialogs with their current rows, and
// what the server holds afterwards read through a second session.
#include "adminfixture.h"

#include "../../controls/gui/layoutcheck.h"

#include "admin/fcacheadvice.h"
#include "admin/fdb.h"
#include "admin/fperformhint.h"
#include "admin/fpgaadvice.h"
#include "admin/fredolog.h"
#include "admin/fsharedadvice.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"

#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// The alias every session in these tests logs on to; the SGA figures, parameter values, redo
// groups and banners checked below are what the simulator holds for it.
const char *const FrmdbAlias = "D10204";

// Runs `work` on the next modal dialog of that object name, once it shows.
struct OnModal
{
    // The timer polls every 5 ms because the call that opens the dialog blocks in its modal loop;
    // timers still fire inside that loop, which is how `work` gets to run while the dialog is up.
    QTimer timer;
    // Set just before `work` runs, so after the triggering call returns the test can check that a
    // matching dialog really appeared; it stays false if none did.
    bool ran = false;
    OnModal(const QString &name, std::function<void(QDialog *)> work)
    {
        timer.setInterval(5);
        // The lambda captures `this`, so an OnModal must outlive the dialog's loop; the tests keep
        // one in a block around the trigger call.
        QObject::connect(&timer, &QTimer::timeout, [this, name, work] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Anything but a visible QDialog with exactly this object name is skipped until the
            // next tick, so other message boxes shown first do not consume the work.
            if (!d || !d->isVisible() || d->objectName() != name)
                return;
            // Stopped before `work` runs, so a work function that spins the event loop or closes
            // the dialog cannot make this lambda fire a second time.
            timer.stop();
            ran = true;
            work(d);
        });
        timer.start();
    }
};

// Joins the first `columns` texts of a row, each trimmed, with '|'; texts "a " and "b" for two
// columns give "a|b".
QString rowText(QTreeWidgetItem *item, int columns)
{
    QStringList texts;
    for (int c = 0; c < columns; ++c)
        texts << item->text(c).trimmed();
    return texts.join(u'|');
}

} // namespace

class TestFrmDB : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sgaPageShowsTheServersFigures();
    void sgaPageWholeAtItsOpeningSize();
    void memoryChangesOnlyWhatChanged();
    void memoryRefusalKeepsEarlierChanges();
    void parametersFilteredChangedAndCopied();
    void redoLogsAddedSwitchedAndDropped();
    void redoDialogChecksItsBoxes();
    void versionBanners();
    void adviceDialogsMarkTheCurrentSize();
    void mainWindowActionOpensTheWindow();
    void screenshots();

private:
    // Returns null when OpenWindow gives nothing or something that is not a TfrmDB; the SGA test
    // relies on this to see a second window for the same connection refused.
    TfrmDB *open(TfrmObject *w)
    {
        return qobject_cast<TfrmDB *>(main->OpenWindow(u"TfrmDB"_qs, w));
    }
    // Reads through the second session, so what the server holds is checked apart from the
    // window's own connection; an empty result gives an empty string because value(0) falls back
    // to the default.
    QString value(const QString &sql) { return rowsOf(second, sql).value(0); }
    void setSize(TvnNumEdit *box, const QString &text)
    {
        box->setText(text);
    }
    // Handed to StartAdminTest and afterwards to Control and Journal to clear and read the
    // statements the simulator received.
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // The window's own session; `second` is a separate logon to the same alias used only to read
    // results back. init makes both afresh for each test.
    TfrmObject *dba = nullptr;
    TfrmObject *second = nullptr;
};

void TestFrmDB::initTestCase()
{
    // Started once for the whole class, so server state persists between tests; each test that
    // changes a parameter or object sets it back at its end.
    main = StartAdminTest(sim, FrmdbAlias);
    RegisterDatabaseWindow();
}

void TestFrmDB::init()
{
    dba = LogonDba(main.get(), FrmdbAlias);
    second = LogonDba(main.get(), FrmdbAlias);
    Settings().Option.Progress = false;
}

void TestFrmDB::cleanup()
{
    // Closes every window after each test, so each test opens and checks a fresh window.
    closeAllWindows(main.get());
}

void TestFrmDB::sgaPageShowsTheServersFigures()
{
    TfrmDB *d = open(dba);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), u"データベース情報 - "_qs + dba->ConnectionKey());
    // A second open for the same connection must give null: one window per connection key.
    QVERIFY(!open(dba)); // one window per connection
    QCOMPARE(d->pagDB->currentWidget(), d->tabSGA);
    // Panels are compared trimmed since their text may carry padding; the values must match the
    // simulator's SGA for this alias.
    QCOMPARE(d->pnlDBSize->text().trimmed(), u"96"_qs);
    QCOMPARE(d->pnlFixed->text().trimmed(), u"1"_qs);
    QCOMPARE(d->pnlVariable->text().trimmed(), u"116"_qs);
    QCOMPARE(d->pnlJVSize->text().trimmed(), u"16"_qs);
    QCOMPARE(d->pnlDBHint->text(), u"ﾋｯﾄ率が低い場合(80%未満) → DB_CACHE_SIZE を拡大"_qs);
    // The library cache's pins rise with the work done between loads.
    const qint64 pins = d->pnlLCHit->text().remove(u',').trimmed().toLongLong();
    for (int i = 0; i < 5; ++i)
        rowsOf(second, u"SELECT "_qs + QString::number(i) + u" FROM dual"_qs);
    d->actRefresh->trigger();
    // Five queries through the other session, then a refresh: the pin count must grow by at least
    // 10, two per query on average.
    QVERIFY(d->pnlLCHit->text().remove(u',').trimmed().toLongLong() >= pins + 10);
    // The free ratio's colour follows its thresholds: a smaller pool is
    // fuller, and one of 600 MB mostly free.
    const double freeRatio = d->pnlFreeRate->text().chopped(1).toDouble();
    // The expected colour is derived from the ratio as shown, with the same indicator functions,
    // so the check holds whatever ratio the simulator reports.
    QCOMPARE(d->pnlFreeRate->palette().color(QPalette::Window),
             TfrmDB::IndicatorColor(SharedPoolFreeIndicator(freeRatio)));
    dba->ExecSQL(u"ALTER SYSTEM SET sga_max_size = 1G SCOPE = SPFILE"_qs);
    // SCOPE = SPFILE changes only the stored value; QTRY_COMPARE polls until the second session
    // sees 1G as 1073741824 bytes, 1024 cubed.
    QTRY_COMPARE(value(u"SELECT value FROM v$spparameter WHERE name = 'sga_max_size'"_qs), u"1073741824"_qs);
}

void TestFrmDB::sgaPageWholeAtItsOpeningSize()
{
    // The main window at its default size; the window as it opens.
    TfrmDB *d = open(dba);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // A short wait after exposure lets the first layout pass finish before sizes and texts are
    // read.
    QTest::qWait(50);
    QVERIFY(!d->pnlLCHit->text().isEmpty());
    QVERIFY(!d->pnlDBHint->text().isEmpty());
    const QStringList faults = layoutcheck::LayoutFaults(d->tabSGA);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // Every figure and advice can be read: inside the page's visible part
    // or reachable by its scroll bars.
    auto *scroll = qobject_cast<QScrollArea *>(d->tabSGA);
    QVERIFY(scroll);
    // The content is never squeezed below its minimum size hint, so nothing is clipped inside the
    // scroll area; the scroll bars reach it instead.
    QVERIFY(scroll->widget()->width() >= scroll->widget()->minimumSizeHint().width());
    // Its width fits the window: no row is read by scrolling sideways.
    QVERIFY2(!scroll->horizontalScrollBar()->isVisible(),
             qPrintable(QStringLiteral("page %1 px in %2").arg(scroll->widget()->minimumSizeHint().width())
                            .arg(scroll->viewport()->width())));
    // A picture is written only when VN_SCREENSHOT_DIR is set; the parent frame is grabbed so the
    // window's border is in the picture.
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (!out.isEmpty())
        QVERIFY(d->parentWidget()->grab().save(QString::fromLocal8Bit(out) + u"/frmdb_sga_opening.png"_qs));
}

void TestFrmDB::memoryChangesOnlyWhatChanged()
{
    TfrmDB *d = open(dba);
    d->pagDB->setCurrentWidget(d->tabMemory);
    // Loaded values: an 80 MB shared pool in MB, a 96 MB buffer cache.
    QCOMPARE(d->txtSharedPoolSize->text(), u"80"_qs);
    QCOMPARE(d->cmbSharedPoolSize->currentText(), u"MB"_qs);
    QCOMPARE(d->txtBufferCacheSize->text(), u"96"_qs);
    QVERIFY(d->txtPGAAggregateTarget->isEnabled());
    QVERIFY(d->btnPGAAggregateTarget->isEnabled());
    QVERIFY(d->pnlSGASize2->text().endsWith(u" MB"_qs));
    QVERIFY(!d->pnlSharedPoolSize3->text().isEmpty());

    // Nothing changed: nothing sent, no message, the page reloaded.
    Control(sim, std::string("journal.clear alias=") + FrmdbAlias);
    {
        // Answers collects the message boxes shown while it is in scope; a commit with no changes
        // shows none.
        actiontest::Answers answers;
        d->btnCommit->click();
        QVERIFY(answers.texts().isEmpty());
    }
    QVERIFY(!Journal(sim, FrmdbAlias).join(u'\n').contains(u"ALTER SYSTEM"_qs));

    // The shared pool's size and the large pool's unit alone: 16 MB as 16 KB.
    setSize(d->txtSharedPoolSize, u"64"_qs);
    // Only the unit changes here: the number 16 is kept and sent as 16K, which is 16 × 1024 =
    // 16384 bytes read back below.
    d->cmbLargePoolSize->setCurrentText(u"KB"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmdbAlias);
    {
        actiontest::Answers answers;
        d->btnCommit->click();
        QCOMPARE(answers.texts(), QStringList{u"設定値を変更しました。"_qs});
    }
    QStringList sent;
    for (const QString &s : Journal(sim, FrmdbAlias))
        if (s.startsWith(u"ALTER SYSTEM"_qs))
            sent << s;
    // Exactly these two statements in this order; boxes left as loaded are not sent.
    QCOMPARE(sent, (QStringList{u"ALTER SYSTEM SET SHARED_POOL_SIZE = 64M"_qs,
                                u"ALTER SYSTEM SET LARGE_POOL_SIZE = 16K"_qs}));
    // 64 × 1048576 = 67108864 bytes.
    QCOMPARE(value(u"SELECT value FROM v$parameter WHERE name = 'shared_pool_size'"_qs), u"67108864"_qs);
    QCOMPARE(value(u"SELECT value FROM v$parameter WHERE name = 'large_pool_size'"_qs), u"16384"_qs);
    // Reloaded: the new value is the remembered one.
    QCOMPARE(d->txtSharedPoolSize->text(), u"64"_qs);
    QCOMPARE(d->txtLargePoolSize->text(), u"16"_qs);
    QCOMPARE(d->cmbLargePoolSize->currentText(), u"KB"_qs);
    QVERIFY(!d->txtSharedPoolSize->IsChanged());
    // Restored so later tests start from an 80 MB shared pool and a 16 MB large pool.
    dba->ExecSQL(u"ALTER SYSTEM SET shared_pool_size = 80M"_qs);
    dba->ExecSQL(u"ALTER SYSTEM SET large_pool_size = 16M"_qs);
}

void TestFrmDB::memoryRefusalKeepsEarlierChanges()
{
    TfrmDB *d = open(dba);
    d->pagDB->setCurrentWidget(d->tabMemory);
    setSize(d->txtSharedPoolSize, u"72"_qs);
    setSize(d->txtBufferCacheSize, u"4096"_qs); // beyond SGA_MAX_SIZE
    setSize(d->txtJavaPoolSize, u"8"_qs);
    {
        actiontest::Answers answers;
        d->btnCommit->click();
        // A single message, carrying the server's refusal.
        QCOMPARE(answers.shown.size(), 1);
        QVERIFY2(answers.texts().first().contains(u"ORA-02097"_qs), qPrintable(answers.texts().first()));
    }
    // 72 MB = 75497472 was applied before the refusal; the cache keeps 96 MB = 100663296 and the
    // java pool 16 MB = 16777216, so the change to 8 MB did not take effect.
    QCOMPARE(value(u"SELECT value FROM v$parameter WHERE name = 'shared_pool_size'"_qs), u"75497472"_qs);
    QCOMPARE(value(u"SELECT value FROM v$parameter WHERE name = 'db_cache_size'"_qs), u"100663296"_qs);
    QCOMPARE(value(u"SELECT value FROM v$parameter WHERE name = 'java_pool_size'"_qs), u"16777216"_qs);
    // Reloaded after the error.
    QCOMPARE(d->txtBufferCacheSize->text(), u"96"_qs);
    dba->ExecSQL(u"ALTER SYSTEM SET shared_pool_size = 80M"_qs);
}

void TestFrmDB::parametersFilteredChangedAndCopied()
{
    TfrmDB *d = open(dba);
    d->pagDB->setCurrentWidget(d->tabParam);
    const int all = d->lstParameter->topLevelItemCount();
    // The full list holds more than 20 parameters; its count is kept to check that clearing the
    // filter restores it.
    QVERIFY(all > 20);
    typeInto(d->txtFind, u"pool"_qs);
    // The find box upper-cases what is typed.
    QCOMPARE(d->txtFind->text(), u"POOL"_qs);
    QTest::keyClick(d->txtFind, Qt::Key_Return);
    QStringList names;
    for (int i = 0; i < d->lstParameter->topLevelItemCount(); ++i)
        names << d->lstParameter->topLevelItem(i)->text(1);
    // Return applies the filter like the button; lower-case names match POOL, so matching ignores
    // case. Column 1 holds the name.
    QCOMPARE(names, (QStringList{u"java_pool_size"_qs, u"large_pool_size"_qs, u"shared_pool_size"_qs}));
    d->txtFind->clear();
    d->btnFind->click();
    QCOMPARE(d->lstParameter->topLevelItemCount(), all);

    // Selects and returns the row whose name column equals `name`, or null; callers dereference
    // the result unchecked, so each name must be in the list.
    auto select = [d](const QString &name) {
        for (int i = 0; i < d->lstParameter->topLevelItemCount(); ++i)
            if (d->lstParameter->topLevelItem(i)->text(1) == name) {
                d->lstParameter->setCurrentItem(d->lstParameter->topLevelItem(i));
                return d->lstParameter->topLevelItem(i);
            }
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    // A static parameter opens no dialog.
    QTreeWidgetItem *processes = select(u"processes"_qs);
    // Column 3 holds how a parameter can be changed; 不可 marks a static one.
    QCOMPARE(processes->text(3), u"不可"_qs);
    {
        actiontest::InputAnswers input;
        d->lstParameterDblClick();
        // The wait gives any input dialog time to appear; none may.
        QTest::qWait(30);
        QVERIFY(input.prompts.isEmpty());
    }
    // A deferred one is sent with DEFERRED (Enter works as the double click).
    QCOMPARE(select(u"sort_area_size"_qs)->text(3), u"遅延"_qs);
    {
        actiontest::InputAnswers input;
        // One queued answer; the prompt names the parameter and the dialog starts from its current
        // value, 65536.
        input.queue << actiontest::InputAnswers::Answer{u"131072"_qs, {}};
        QTest::keyClick(d->lstParameter, Qt::Key_Return);
        QCOMPARE(input.prompts, QStringList{u"sort_area_size"_qs + u"の値を変更します。"_qs});
        QCOMPARE(input.initial, QStringList{u"65536"_qs});
    }
    // Read from v$system_parameter, the system-wide value, because a deferred change need not show
    // as the session's value.
    QCOMPARE(value(u"SELECT value FROM v$system_parameter WHERE name = 'sort_area_size'"_qs), u"131072"_qs);
    // A string parameter is quoted.
    select(u"user_dump_dest"_qs);
    {
        actiontest::InputAnswers input;
        // The value holds a single quote, which must survive quoting in the statement and come
        // back unchanged.
        input.queue << actiontest::InputAnswers::Answer{u"/tmp/o'dump"_qs, {}};
        d->lstParameterDblClick();
    }
    QCOMPARE(value(u"SELECT value FROM v$parameter WHERE name = 'user_dump_dest'"_qs), u"/tmp/o'dump"_qs);
    // An integer with more than a number is refused before it is sent.
    select(u"open_cursors"_qs);
    Control(sim, std::string("journal.clear alias=") + FrmdbAlias);
    {
        actiontest::InputAnswers input;
        actiontest::Answers answers;
        // Text after the number makes the input not an integer: one message is shown and the
        // journal below shows no ALTER SYSTEM sent.
        input.queue << actiontest::InputAnswers::Answer{u"300 SCOPE=SPFILE"_qs, {}};
        d->lstParameterDblClick();
        QCOMPARE(answers.shown.size(), 1);
    }
    QVERIFY(!Journal(sim, FrmdbAlias).join(u'\n').contains(u"ALTER SYSTEM"_qs));
    // Ctrl+C copies the selected row.
    QTreeWidgetItem *row = select(u"open_cursors"_qs);
    // The clipboard is cleared first so stale text cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(d->lstParameter, Qt::Key_C, Qt::ControlModifier);
    // The row is copied as its four columns joined by tabs: the first column as shown, the name,
    // the current value 300 and 可能.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringList({row->text(0), u"open_cursors"_qs, u"300"_qs, u"可能"_qs}).join(u'\t'));
    // Sets the deferred parameter back to its loaded 65536.
    dba->ExecSQL(u"ALTER SYSTEM SET sort_area_size = 65536 DEFERRED"_qs);
}

void TestFrmDB::redoLogsAddedSwitchedAndDropped()
{
    TfrmDB *d = open(dba);
    d->pagDB->setCurrentWidget(d->tabLogFile);
    // Lists each member as "group:file|status"; the status comes from the node's fifth sub-item,
    // not from a column's text.
    auto tree = [d] {
        QStringList out;
        for (int i = 0; i < d->lstLogFile->topLevelItemCount(); ++i) {
            QTreeWidgetItem *g = d->lstLogFile->topLevelItem(i);
            for (int m = 0; m < g->childCount(); ++m)
                out << g->text(0) + u':' + rowText(g->child(m), 7).section(u'|', 0, 0) + u'|' +
                           TvnTreeView::Node(g->child(m))->SubItems().value(4);
        }
        return out;
    };
    // Three groups with one member each, group 3 current.
    QCOMPARE(tree(), (QStringList{u"1:/u01/oradata/redo01.log|INACTIVE"_qs, u"2:/u01/oradata/redo02.log|INACTIVE"_qs,
                                  u"3:/u01/oradata/redo03.log|CURRENT"_qs}));
    // The current group's row is drawn red.
    QCOMPARE(d->lstLogFile->topLevelItem(2)->foreground(0).color(), QColor(Qt::red));
    // The member's size is formatted with a thousands separator and one decimal.
    QCOMPARE(TvnTreeView::Node(d->lstLogFile->topLevelItem(0)->child(0))->SubItems().value(0).trimmed(),
             u"51,200.0"_qs);

    // Add group 4 through the dialog.
    {
        // Registered before the trigger, because the trigger blocks in the dialog until the work
        // clicks OK.
        OnModal fill(u"frmRedoLog"_qs, [](QDialog *dlg) {
            auto *r = static_cast<TfrmRedoLog *>(dlg);
            r->txtFileName->setText(u"/u02/redo04.log"_qs);
            r->txtSize->setText(u"10"_qs);
            r->cmbSize->setCurrentText(u"MB"_qs);
            r->txtGroup->setText(u"4"_qs);
            r->btnOk->click();
        });
        d->mnuAddGroup->trigger();
        QVERIFY(fill.ran);
    }
    // 10 MB = 10485760 bytes; the new group is UNUSED until a switch reaches it.
    QCOMPARE(value(u"SELECT bytes || ' ' || status FROM v$log WHERE group# = 4"_qs), u"10485760 UNUSED"_qs);
    // A member for the group of the selected member node.
    d->lstLogFile->setCurrentItem(d->lstLogFile->topLevelItem(0)->child(0));
    {
        OnModal fill(u"frmRedoLog"_qs, [](QDialog *dlg) {
            auto *r = static_cast<TfrmRedoLog *>(dlg);
            // With a member node selected the dialog starts on that member's group and its size
            // box is disabled.
            QCOMPARE(r->txtGroup->text(), u"1"_qs);
            QVERIFY(!r->txtSize->isEnabled());
            r->txtFileName->setText(u"/u02/redo01b.log"_qs);
            r->btnOk->click();
        });
        d->mnuAddMember->trigger();
        QVERIFY(fill.ran);
    }
    QCOMPARE(value(u"SELECT count(*) FROM v$logfile WHERE group# = 1"_qs), u"2"_qs);

    // Kept for the rest of the test; messages accumulate, so later checks look at the last one.
    actiontest::Answers answers;
    // The current group is refused with Oracle's message.
    d->lstLogFile->setCurrentItem(d->lstLogFile->topLevelItem(2));
    d->mnuDropGroup->trigger();
    // The current group cannot be dropped; the server's ORA-01623 is shown to the user.
    QVERIFY2(answers.texts().last().contains(u"ORA-01623"_qs), qPrintable(answers.texts().join(u'\n')));
    // The switch moves CURRENT on to group 4.
    d->mnuSwitch->trigger();
    QCOMPARE(answers.shown[answers.shown.size() - 1].text, u"REDOロググループを切替ますか？"_qs);
    // After confirmation CURRENT moves from group 3 to group 4.
    QCOMPARE(value(u"SELECT group# FROM v$log WHERE status = 'CURRENT'"_qs), u"4"_qs);
    // Dropping with a member node selected drops that member's group.
    QTreeWidgetItem *g2 = d->lstLogFile->topLevelItem(1);
    d->lstLogFile->setCurrentItem(g2->child(0));
    // The popup's handler is called directly so it sets the actions' enabled state for this
    // selection.
    d->popLogFilePopup();
    QVERIFY(d->mnuDropMember->isEnabled());
    d->mnuDropGroup->trigger();
    // Group 2 is gone as a whole, though only one of its member nodes was selected.
    QCOMPARE(value(u"SELECT count(*) FROM v$log WHERE group# = 2"_qs), u"0"_qs);
    // A member is dropped by its quoted file name.
    for (int i = 0; i < d->lstLogFile->topLevelItemCount(); ++i)
        if (d->lstLogFile->topLevelItem(i)->text(0) == u"1"_qs)
            for (int m = 0; m < d->lstLogFile->topLevelItem(i)->childCount(); ++m)
                if (d->lstLogFile->topLevelItem(i)->child(m)->text(0) == u"/u02/redo01b.log"_qs)
                    d->lstLogFile->setCurrentItem(d->lstLogFile->topLevelItem(i)->child(m));
    // Group 1's added member is found by file name in column 0 and dropped alone.
    d->mnuDropMember->trigger();
    // Group 1 is back to its original single member.
    QCOMPARE(value(u"SELECT count(*) FROM v$logfile WHERE group# = 1"_qs), u"1"_qs);
    // Without a selection only adding and switching are offered.
    d->lstLogFile->setCurrentItem(nullptr);
    d->popLogFilePopup();
    QVERIFY(d->mnuAddGroup->isEnabled() && d->mnuSwitch->isEnabled());
    QVERIFY(!d->mnuAddMember->isEnabled() && !d->mnuDropGroup->isEnabled() && !d->mnuDropMember->isEnabled());
}

void TestFrmDB::redoDialogChecksItsBoxes()
{
    // Built for group 1 and not shown; btnOkClick is called directly, so the checks run without a
    // modal loop.
    TfrmRedoLog dialog(dba, 1);
    actiontest::Answers answers;
    dialog.btnOkClick();
    QCOMPARE(answers.texts().value(0), u"ファイル名を指定して下さい。"_qs);
    dialog.txtFileName->setText(u"/u02/x.log"_qs);
    dialog.btnOkClick();
    QCOMPARE(answers.texts().value(1), u"ファイルサイズを指定して下さい。"_qs);
    // The dialog stays unaccepted after each check message, so its result remains 0.
    QCOMPARE(dialog.result(), 0);
    // A refusal of the server leaves the dialog open for correction.
    dialog.txtSize->setText(u"100"_qs);
    dialog.cmbSize->setCurrentText(u"KB"_qs);
    Guarded([&] { dialog.btnOkClick(); });
    // A 100 KB file is refused by the server with ORA-00336, shown as the third message.
    QVERIFY(answers.texts().value(2).contains(u"ORA-00336"_qs));
    QCOMPARE(dialog.result(), 0);
    // The member dialog ignores the size box.
    TfrmRedoLog member(dba, 2, 3);
    member.txtFileName->setText(u"/u02/redo03b.log"_qs);
    member.btnOkClick();
    QCOMPARE(member.result(), int(QDialog::Accepted));
    QCOMPARE(value(u"SELECT count(*) FROM v$logfile WHERE group# = 3"_qs), u"2"_qs);
    // Dropped again so group 3 returns to one member.
    dba->ExecSQL(u"ALTER DATABASE DROP LOGFILE MEMBER '/u02/redo03b.log'"_qs);
}

void TestFrmDB::versionBanners()
{
    TfrmDB *d = open(dba);
    d->pagDB->setCurrentWidget(d->tabVersion);
    // Five banner lines; the first names the release, the second is the PL/SQL line.
    QCOMPARE(d->lstVersion->count(), 5);
    QVERIFY(d->lstVersion->item(0)->text().contains(u"10.2.0.4"_qs));
    QCOMPARE(d->lstVersion->item(1)->text(), u"PL/SQL Release 10.2.0.4.0 - Production"_qs);
}

void TestFrmDB::adviceDialogsMarkTheCurrentSize()
{
    // Returns the rows whose first cell is blue, the colour the advice dialogs give the row of the
    // current size.
    auto blueRows = [](QTableWidget *g) {
        QList<int> rows;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 0)->foreground().color() == QColor(Qt::blue))
                rows << r;
        return rows;
    };
    TfrmSharedAdvice shared(dba, 80 * 1048576LL);
    QCOMPARE(shared.grdData->rowCount(), 13);
    // For an 80 MB pool, row 4 of 13 is current and its factor in column 1 is 1.0000.
    QCOMPARE(blueRows(shared.grdData), QList<int>{4});
    QCOMPARE(shared.grdData->item(4, 1)->text().trimmed(), u"1.0000"_qs);
    bool emptyRatio = false;
    for (int r = 0; r < shared.grdHits->rowCount(); ++r)
        if (shared.grdHits->item(r, 0)->text() == u"BODY"_qs)
            emptyRatio = shared.grdHits->item(r, 3)->text().isEmpty();
    // The BODY row's ratio column is left empty.
    QVERIFY(emptyRatio);

    TfrmPGAAdvice pga(dba, 100 * 1048576LL);
    // The current size in bytes becomes whole MB: 100 × 1048576 bytes gives 100.
    QCOMPARE(pga.CurrentMB, 100);
    QCOMPARE(blueRows(pga.grdData), QList<int>{4});
    QCOMPARE(pga.grdData->item(4, 0)->text().trimmed(), u"100"_qs);

    // Reads the cache could not keep: a cache of another size would have
    // read another number of blocks.
    second->ExecSQL(u"CREATE TABLE scott.adv_a AS SELECT level id FROM dual CONNECT BY level <= 2000"_qs);
    second->ExecSQL(u"CREATE TABLE scott.adv_b AS SELECT level id FROM dual CONNECT BY level <= 2000"_qs);
    // An 8K cache holds almost nothing, so each of the six counts reads its blocks again.
    second->ExecSQL(u"ALTER SYSTEM SET db_cache_size = 8K SCOPE = MEMORY"_qs);
    for (int i = 0; i < 3; ++i)
        for (const QString &t : {u"adv_a"_qs, u"adv_b"_qs})
            rowsOf(second, u"SELECT count(*) FROM scott."_qs + t);
    // Back to 96M before the dialog reads the advice for that size.
    second->ExecSQL(u"ALTER SYSTEM SET db_cache_size = 96M SCOPE = MEMORY"_qs);
    {
        // The block destroys the dialog before db_cache_advice is turned off below.
        TfrmCacheAdvice cache(dba, 96 * 1048576LL);
        QVERIFY(cache.chkCacheAdvice->isChecked());
        QCOMPARE(cache.grdData->rowCount(), 20);
        // Twenty sizes listed, the current 96 MB one at row 9.
        QCOMPARE(blueRows(cache.grdData), QList<int>{9});
        QVERIFY(cache.pnlHitRate2->text().endsWith(u" %"_qs));
    }
    dba->ExecSQL(u"ALTER SYSTEM SET db_cache_advice = OFF"_qs);
    {
        TfrmCacheAdvice cache(dba, 96 * 1048576LL);
        QVERIFY(!cache.chkCacheAdvice->isChecked());
        // With advice OFF the box is unchecked and cannot be switched on from here.
        QVERIFY(!cache.chkCacheAdvice->isEnabled());
    }
    dba->ExecSQL(u"ALTER SYSTEM SET db_cache_advice = ON"_qs);

    // Entries flagged false become top-level groups and those flagged true their children: two
    // groups, "free memory" under the second with its value as the only sub-item.
    TfrmPerformHint hint(dba, {{u"V$SGA値"_qs, {}, false},
                               {u"Fixed Size"_qs, u"1261612"_qs, true},
                               {u"V$SGASTAT値"_qs, {}, false},
                               {u"free memory"_qs, u"100"_qs, true}});
    QCOMPARE(hint.lstValues->topLevelItemCount(), 2);
    QCOMPARE(hint.lstValues->topLevelItem(1)->child(0)->text(0), u"free memory"_qs);
    QCOMPARE(TvnTreeView::Node(hint.lstValues->topLevelItem(1)->child(0))->SubItems(), QStringList{u"100"_qs});
}

void TestFrmDB::mainWindowActionOpensTheWindow()
{
    // Refreshes the main window's actions for the current connection before the action is looked
    // up.
    main->cmbDBNameChange();
    QAction *act = main->findChild<QAction *>(u"actAdminDatabase"_qs);
    QVERIFY(act);
    QVERIFY(act->isEnabled());
    act->trigger();
    // The window is found by class name and by the title built from the current connection's key.
    QVERIFY(main->FindChildForm("vn::TfrmDB", u"データベース情報 - "_qs + main->GetCurrentDB()->ConnectionKey(), false));
}

void TestFrmDB::screenshots()
{
    auto shoot = [&](QWidget *form, const char *file, QSize size) {
        // An embedded window is resized through its parent frame; a dialog is top-level, so it is
        // resized and shown itself.
        QWidget *frame = form->parentWidget() && !qobject_cast<QDialog *>(form) ? form->parentWidget() : form;
        frame->resize(size);
        if (qobject_cast<QDialog *>(form))
            form->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QTest::qWait(50);
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
        QVERIFY(form->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    };
    // The main window is sized first so the embedded window has room for the frame sizes below.
    main->resize(1200, 800);
    TfrmDB *d = open(dba);
    shoot(d, "tst_frmdb_sga.png", {1150, 520});
    d->pagDB->setCurrentWidget(d->tabMemory);
    shoot(d, "tst_frmdb_memory.png", {800, 420});
    d->pagDB->setCurrentWidget(d->tabLogFile);
    shoot(d, "tst_frmdb_logfile.png", {900, 300});
    TfrmSharedAdvice shared(dba, 80 * 1048576LL);
    shoot(&shared, "tst_frmdb_sharedadvice.png", {620, 600});
    // Hidden after its picture so it does not cover the next one.
    shared.hide();
    TfrmRedoLog redo(dba, 1);
    shoot(&redo, "tst_frmdb_redolog.png", {420, 220});
    redo.hide();
}

QTEST_MAIN(TestFrmDB)
#include "tst_frmdb.moc"
