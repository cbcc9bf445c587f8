/*
 * Lists every job in DBA_JOBS and creates, opens, removes or runs jobs, or sets the broken flag of
 * the selected one. Reload makes a padded job number the first column, and that text is what the
 * open, delete and job calls pass on. Selection changes and the context menu keep the row commands
 * enabled only while a row is selected. Each job command asks for confirmation and runs one
 * JobCall statement per selected row through the connection window; run and broken then reload the
 * list.
 */
#include "admin/fjoblist.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "admin/vnjobddl.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnicons.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Columns follow the order of the list's headers: JOB becomes the first column and the other eight
// become the sub items.
const char *const jobQuery =
    "SELECT JOB,WHAT,SCHEMA_USER,LAST_DATE,NEXT_DATE,TOTAL_TIME,INTERVAL,FAILURES,BROKEN FROM DBA_JOBS";

} // namespace

TfrmJobList::TfrmJobList(TfrmObject *connection)
    : TvnToolForm(connection, "vn::TfrmJobList", u"ジョブ情報 - "_qs)
{
    setObjectName(u"frmJobList"_qs);
    qryJob = CreateQuery(u"qryJob"_qs);
    QVBoxLayout *layout = CreateFrame(tolCmd);
    auto action = [this](const char *name, const QString &text, int image) {
        return CreateAction(name, text, image);
    };
    mnuNew = action("mnuNew", u"新規作成(&N)"_qs, 97);
    mnuOpen = action("mnuOpen", u"開く(&O)"_qs, 17);
    mnuDel = action("mnuDel", u"削除(&D)"_qs, 41);
    mnuRun = action("mnuRun", u"即時実行(&R)"_qs, 28);
    // Run and both broken commands are reached only from the context menu.
    mnuBroken = action("mnuBroken", u"BROKEN状態にする"_qs, -1);
    mnuUnBroken = action("mnuUnBroken", u"BROKEN状態の解除"_qs, -1);
    btnRollback = action("btnRollback", u"最新(&R)"_qs, 16);
    btnExit = action("btnExit", u"終了(&X)"_qs, 42);
    // The tool bar's buttons carry their own captions.
    auto button = [&](QAction *a, const char *name, const QString &text) {
        tolCmd->addAction(a);
        // Each button widget gets its own object name and a shorter caption than its action; for
        // example, the new command reads 新規作成 in the menu but 新規 on its button.
        if (QWidget *w = tolCmd->widgetForAction(a)) {
            w->setObjectName(QString::fromLatin1(name));
            w->setMinimumWidth(78);
            if (auto *b = qobject_cast<QToolButton *>(w))
                b->setText(text);
        }
    };
    button(mnuNew, "btnNew", u"新規(&N)"_qs);
    button(mnuOpen, "btnOpen", u"開く(&O)"_qs);
    button(mnuDel, "btnDel", u"削除(&D)"_qs);
    button(btnRollback, "btnRollbackButton", u"最新(&R)"_qs);
    button(btnExit, "btnExitButton", u"終了(&X)"_qs);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    popObject = new QMenu(this);
    popObject->setObjectName(u"popObject"_qs);
    for (QAction *a : {mnuNew, mnuOpen, mnuDel, mnuRun})
        popObject->addAction(a);
    popObject->addSeparator();
    popObject->addAction(mnuBroken);
    popObject->addAction(mnuUnBroken);

    lstJob = new TvnListView(this);
    lstJob->setObjectName(u"lstJob"_qs);
    // Single selection, so the per-row helpers act on at most one job.
    lstJob->setSelectionMode(QAbstractItemView::SingleSelection);
    lstJob->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstJob->setRootIsDecorated(false);
    lstJob->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses on the list go through eventFilter.
    lstJob->installEventFilter(this);
    const std::tuple<const char *, int, bool> columns[] = {
        {"JOBID", 70, true},          {"実行コマンド", 200, false}, {"スキーマ", 90, false},
        {"最終実行日", 150, true},    {"次回実行日", 150, true},    {"実行時間計", 85, true},
        {"間隔", 80, false},          {"失敗回数", 80, true},       {"BROKEN", 60, false}};
    for (const auto &[caption, width, right] : columns)
        lstJob->AddColumn(QString::fromUtf8(caption), width, right ? Qt::AlignRight : Qt::AlignLeft);
    layout->addWidget(lstJob, 1);

    connect(mnuNew, &QAction::triggered, this, [this] { Guarded([this] { mnuNewClick(); }); });
    connect(mnuOpen, &QAction::triggered, this, [this] { Guarded([this] { mnuOpenClick(); }); });
    connect(mnuDel, &QAction::triggered, this, [this] { Guarded([this] { mnuDelClick(); }); });
    connect(mnuRun, &QAction::triggered, this, [this] {
        Guarded([this] { runForSelected(u"ジョブを即時実行しますか？"_qs, u"RUN"_qs, QString()); });
    });
    connect(mnuBroken, &QAction::triggered, this, [this] {
        Guarded([this] { runForSelected(u"ジョブをBROKEN状態にしますか？"_qs, u"BROKEN"_qs, u", TRUE"_qs); });
    });
    connect(mnuUnBroken, &QAction::triggered, this, [this] {
        Guarded(
            [this] { runForSelected(u"ジョブのBROKEN状態を解除しますか？"_qs, u"BROKEN"_qs, u", FALSE"_qs); });
    });
    connect(btnRollback, &QAction::triggered, this, [this] { Guarded([this] { Reload(btnRollback); }); });
    connect(btnExit, &QAction::triggered, this, [this] { CloseForm(); });
    // A double click opens the job, like the open command.
    connect(lstJob, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { mnuOpenClick(); }); });
    connect(lstJob, &QTreeWidget::itemSelectionChanged, this, &TfrmJobList::popObjectPopup);
    connect(lstJob, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // Enabling is refreshed before the menu shows, so it matches the current selection.
        popObjectPopup();
        popObject->popup(lstJob->viewport()->mapToGlobal(p));
    });
    SetImageIndex(97);
    Bind(connection);
}

void TfrmJobList::popObjectPopup()
{
    // New stays enabled at all times, since it needs no row.
    const bool selected = !lstJob->selectedItems().isEmpty();
    for (QAction *a : {mnuOpen, mnuDel, mnuRun, mnuBroken, mnuUnBroken})
        a->setEnabled(selected);
}

QList<QTreeWidgetItem *> TfrmJobList::selectedRows() const
{
    return SelectedRows(lstJob);
}

void TfrmJobList::Reload(QObject *)
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    setWindowTitle(CaptionFor(Title(), w));
    SetTaskCaption(w->ConnectionKey());
    // The commands follow the list however the fill ends.
    const auto update = qScopeGuard([this] { popObjectPopup(); });
    FillList(lstJob, qryJob, QString::fromLatin1(jobQuery), [this](const TvnFillRow &field) {
        QStringList sub;
        for (int i = 1; i < field.Count(); ++i)
            sub << field(i);
        // Padded, so that text order is number order.
        const QString caption = QString::number(field(0).toLongLong()).rightJustified(8, u' ');
        // Example: jobs 7 and 12 become "       7" and "      12", so the text sort puts 7 first;
        // text that is not a number converts to 0. This padded text is what TfrmJob later receives
        // as its number.
        lstJob->AddItem(caption, sub)->setIcon(0, MainImage(97));
    });
}

void TfrmJobList::mnuNewClick()
{
    if (TfrmMain *main = TfrmMain::Instance()) {
        TvnWindowArgs args;
        // Only the New flag is set; no name is passed.
        args.New = true;
        main->OpenWindow(u"TfrmJob"_qs, ObjectWindow(), args);
    }
}

void TfrmJobList::mnuOpenClick()
{
    TfrmMain *main = TfrmMain::Instance();
    ForEachSelectedRow(lstJob, [&](QTreeWidgetItem *row) {
        TvnWindowArgs args;
        // The padded caption is passed as the job's name.
        args.Name = row->text(0);
        // Without a main window the rows are still walked, but nothing opens.
        if (main)
            main->OpenWindow(u"TfrmJob"_qs, ObjectWindow(), args);
    });
}

void TfrmJobList::mnuDelClick()
{
    ConfirmDropSelectedRows(lstJob, u"ジョブを削除しますか？"_qs, MB_ICONQUESTION, {},
                            u"ジョブが削除されました。"_qs, [&](QTreeWidgetItem *row) {
                                ObjectWindow()->ExecSQL(JobCall(u"REMOVE"_qs, row->text(0)));
                            });
}

void TfrmJobList::runForSelected(const QString &question, const QString &call, const QString &rest)
{
    // With nothing selected, no question is asked.
    if (selectedRows().isEmpty())
        return;
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    ForEachSelectedRow(lstJob, [&](QTreeWidgetItem *row) {
        // rest is appended to the call's arguments: empty for RUN, and ", TRUE" or ", FALSE" for
        // BROKEN.
        ObjectWindow()->ExecSQL(JobCall(call, row->text(0), rest));
    });
    // Reloaded so the broken column and dates show the job's new state.
    Reload(nullptr);
}

bool TfrmJobList::eventFilter(QObject *watched, QEvent *event)
{
    // RunListKey gets the open and delete handlers; when it reports the key as handled, the event
    // is consumed and goes no further.
    if (watched == lstJob && RunListKey(event, [this] { Guarded([this] { mnuOpenClick(); }); },
                                        [this] { Guarded([this] { mnuDelClick(); }); }))
        return true;
    return TvnToolForm::eventFilter(watched, event);
}

} // namespace vn
