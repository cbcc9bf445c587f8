/*
 * Lists the connection's sessions and reads server trace files to show per-statement statistics
 * (count, CPU, elapsed time, block reads, rows) since a chosen time. Reload refreshes the session
 * list first and, only when a sender is given, rebuilds the statement list from either every trace
 * file in the run folder or only the checked sessions' files. Session check marks are kept by
 * column-0 caption in m_checked, so they survive mode switches and refreshes. Mouse moves over the
 * statement list show a hint for the column under the pointer. The selected statement can be sent
 * to the index adviser.
 */
#include "tuning/fsqlcatch.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "admin/vnsessions.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "main/vnsession.h"
#include "platform/vnevents.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"
#include "tuning/findexadviser.h"
#include "tuning/ftraceexec.h"
#include "tuning/vnlistout.h"
#include "tuning/vnsessionlist.h"
#include "tuning/vntracestat.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Used both as the caption prefix of the window and as the title it is registered under.
const char *const kSqlCatchTitle = "SQLキャッチ - ";
// Holds each session row's trace file path, set in ShowStatistics and compared against the files
// that were read to mark their rows.
constexpr int kTracePathRole = Qt::UserRole + 1;

// Each entry is "caption|explanation", in the same order as the columns of lstTrace: SID, seven
// figures, then SQL. TraceColumnHint picks an entry by column position.
const char *const kColumnHints[] = {
    "SID|SQLを発行したセッションのIDを表示します。複数のセッションから実行されたSQLは、* "
    "が表示されます。",
    "実行回数|SQL を実行した回数を表示します。",
    "CPU時間(秒)|SQLの解析、実行、フェッチに費やした CPU時間の平均を秒数で表示します。",
    "経過時間(秒)|SQLの解析、実行、フェッチに費やした 経過時間の平均を秒数で表示します。",
    "物理読込数|物理読込みを行ったデータブロック総の平均を表示します。",
    "一貫モード読込数|一貫モードで取り出されたバッファ数の平均を表示します。",
    "現行モード読込数|現行モードで取り出されたバッファ数の平均を表示します。",
    "行数|SQLによって処理されたデータ行数の平均を表示します。",
    "SQL文|SQL文を表示します。",
};

// A number as the server should get it; a text that is not one counts as 0.
QString numberText(const QString &text)
{
    // toLongLong yields 0 when parsing fails, so " 42 " gives "42" and "abc" gives "0".
    return QString::number(text.trimmed().toLongLong());
}

} // namespace

// Adds up the widths until the running right edge reaches x; a point exactly on an edge belongs to
// the column on its left. Example widths 40, 70, 70 with x = 100: the right edges are 40 and then
// 110, so the second hint is returned. A point past every column, or past the ninth one, gets an
// empty hint.
QString TraceColumnHint(int x, const QList<int> &widths)
{
    int right = 0;
    for (int i = 0; i < widths.size() && i < int(std::size(kColumnHints)); ++i) {
        right += widths[i];
        if (x <= right)
            return QString::fromUtf8(kColumnHints[i]);
    }
    return {};
}

TfrmSQLCatch::TfrmSQLCatch(TfrmObject *connection)
    : TvnTraceToolForm(connection, "vn::TfrmSQLCatch", QString::fromUtf8(kSqlCatchTitle), u"SQLCATCH"_qs)
{
    setObjectName(u"frmSQLCatch"_qs);
    setWindowIcon(MainImage(105));
    // The session query has to exist before Start runs, and Start comes last so that every control
    // already exists when it does.
    qrySession = CreateQuery(u"qrySession"_qs);
    createControls();
    Start(connection);
}

void TfrmSQLCatch::createControls()
{
    QVBoxLayout *layout = CreateTraceFrame("mnuSQLCatch", u"SQLキャッチ(&O)"_qs, mnuSQLCatch);
    actIndexAdviser = CreateAction("actIndexAdviser", u"インデックスアドバイザ(&I)"_qs, -1);
    mnuSQLCatch->addAction(actSQLCopy);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(false);
    layout->addWidget(spl1, 1);

    // The sessions with the choices of a run.
    pnlSession = new QWidget(spl1);
    pnlSession->setObjectName(u"pnlSession"_qs);
    pnlSession->setMinimumHeight(30);
    auto *upper = new QVBoxLayout(pnlSession);
    upper->setContentsMargins(2, 2, 2, 0);
    auto *choices = new QHBoxLayout;
    auto *grpMode = new QGroupBox(u" 表示対象 "_qs, pnlSession);
    grpMode->setObjectName(u"grpTraceMode"_qs);
    auto *modeLayout = new QVBoxLayout(grpMode);
    modeLayout->setContentsMargins(6, 2, 6, 2);
    rdoTraceMode = new QButtonGroup(this);
    rdoTraceMode->setObjectName(u"rdoTraceMode"_qs);
    const QString modes[] = {u"全セッション"_qs,
                             u"指定セッション ( アクティブなセッションのみ指定可能 )"_qs};
    // Button id 0 means all sessions and id 1 means chosen sessions; chosenSessions tests for id
    // 1.
    for (int i = 0; i < 2; ++i) {
        auto *r = new QRadioButton(modes[i], grpMode);
        r->setObjectName(QStringLiteral("rdoTraceMode%1").arg(i));
        rdoTraceMode->addButton(r, i);
        modeLayout->addWidget(r);
    }
    rdoTraceMode->button(0)->setChecked(true);
    choices->addWidget(grpMode);
    auto *timeBox = new QVBoxLayout;
    // Creates the date and time pickers and their labels, so it has to run before they are added
    // to the layout below.
    CreateFromTime(pnlSession);
    auto *pickers = new QHBoxLayout;
    pickers->addWidget(dtpFromDate);
    pickers->addWidget(dtpFromTime);
    pickers->addStretch(1);
    timeBox->addWidget(lblFromDate);
    timeBox->addLayout(pickers);
    timeBox->addWidget(lblFromDate2);
    choices->addLayout(timeBox);
    chkSummary = new QCheckBox(u"同一SQLの結果をまとめる"_qs, pnlSession);
    chkSummary->setObjectName(u"chkSummary"_qs);
    chkSummary->setChecked(true);
    choices->addWidget(chkSummary, 0, Qt::AlignBottom);
    choices->addStretch(1);
    upper->addLayout(choices);
    auto *sessions = new QHBoxLayout;
    auto *tolSession = new QToolBar(pnlSession);
    tolSession->setObjectName(u"tolSession"_qs);
    tolSession->setOrientation(Qt::Vertical);
    tolSession->setIconSize(QSize(16, 16));
    btnUser = AddCheckButton(tolSession, "btnUser", u"ユーザーセッションを表示."_qs, 3);
    btnBG = AddCheckButton(tolSession, "btnBG", u"バックグラウンドセッションを表示"_qs, 5);
    // btnUserClick keeps at least one of these two buttons checked.
    btnUser->setChecked(true);
    sessions->addWidget(tolSession);
    lstSession = new TvnListView(pnlSession);
    lstSession->setObjectName(u"lstSession"_qs);
    lstSession->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AddSessionColumns(lstSession);
    sessions->addWidget(lstSession, 1);
    upper->addLayout(sessions, 1);

    // The statements.
    auto *lower = new QWidget(spl1);
    lower->setObjectName(u"pnlTrace"_qs);
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(2, 0, 2, 2);
    lowerLayout->addWidget(CreateStatementBar(lower, "tolTrace"));
    lstTrace = new TvnListView(lower);
    lstTrace->setObjectName(u"lstTrace"_qs);
    lstTrace->setRootIsDecorated(false);
    lstTrace->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstTrace->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTrace->setTextElideMode(Qt::ElideRight);
    lstTrace->setUniformRowHeights(true);
    lstTrace->setWordWrap(false);
    lstTrace->AddColumn(u"SID"_qs, 40);
    // These figure columns are right-aligned. Their order has to match kColumnHints and the rows
    // that TraceResultRow produces.
    for (const char *caption : {"COUNT", "CPU", "ELAPSED", "DISK", "QUERY", "CURRENT", "ROWS"})
        lstTrace->AddColumn(QString::fromLatin1(caption), 70, Qt::AlignRight);
    lstTrace->AddColumn(u"SQL"_qs, 400);
    lstTrace->header()->setStretchLastSection(true);
    lstTrace->SetSortState(0);
    // Mouse tracking lets moves without a pressed button reach the viewport filter, which updates
    // the column hint.
    lstTrace->setMouseTracking(true);
    lstTrace->viewport()->installEventFilter(this);
    lstTrace->setContextMenuPolicy(Qt::CustomContextMenu);
    SetStatementList(lstTrace, 8);
    lowerLayout->addWidget(lstTrace, 1);
    // The session panel keeps its height; the statements take what the
    // window gains or loses.
    spl1->setStretchFactor(0, 0);
    spl1->setStretchFactor(1, 1);
    popTrace = new QMenu(this);
    popTrace->setObjectName(u"popTrace"_qs);
    popTrace->addAction(actExplan);
    popTrace->addAction(actSQLCopy);
    popTrace->addAction(actIndexAdviser);

    connect(actIndexAdviser, &QAction::triggered, this,
            [this] { Guarded([this] { actIndexAdviserExecute(); }); });
    for (QToolButton *b : {btnUser, btnBG})
        connect(b, &QToolButton::clicked, this,
                [this, b] { Guarded([this, b] { btnUserClick(b); }); });
    connect(rdoTraceMode, &QButtonGroup::idClicked, this, [this] { rdoTraceModeClick(); });
    connect(lstTrace, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popTrace->popup(lstTrace->viewport()->mapToGlobal(p)); });
}

bool TfrmSQLCatch::eventFilter(QObject *watched, QEvent *event)
{
    // Widths are gathered in display order, so the hint follows what is on screen at the pointer's
    // x.
    if (lstTrace && watched == lstTrace->viewport() && event->type() == QEvent::MouseMove) {
        QList<int> widths;
        for (int i = 0; i < lstTrace->columnCount(); ++i)
            widths << lstTrace->header()->sectionSize(lstTrace->header()->logicalIndex(i));
        SetHint(lstTrace, TraceColumnHint(
                              static_cast<QMouseEvent *>(event)->position().toPoint().x(), widths));
    }
    return TvnTraceToolForm::eventFilter(watched, event);
}

void TfrmSQLCatch::LoadWindowSettings()
{
    TvnTraceToolForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\SQLCATCH"_qs));
    // The height is kept at least 30. Example: a 600-pixel window with no stored value gives 300
    // for the sessions and 300 for the statements.
    const int listHeight = std::max(30, reg.ReadIntegerDef(u"ListHeight"_qs, height() / 2));
    reg.CloseKey();
    spl1->setSizes({listHeight, std::max(30, height() - listHeight)});
}

void TfrmSQLCatch::SaveWindowSettings()
{
    TvnTraceToolForm::SaveWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\SQLCATCH"_qs));
    // Stores the session panel's current height, which LoadWindowSettings reads back.
    reg.WriteInteger(u"ListHeight"_qs, pnlSession->height());
    reg.CloseKey();
}

void TfrmSQLCatch::Reload(QObject *sender)
{
    if (!ObjectWindow())
        return;
    SQLWaitCursor wait;
    // The commands follow the list also when a run stops early.
    struct Update {
        TfrmSQLCatch *form;
        ~Update() { form->UpdateActions(); }
    } update{this};
    RefreshSessions();
    // Reload(nullptr) only refreshes sessions. A button click passes the button, so toggling
    // session kinds also re-reads the statistics.
    if (sender)
        ShowStatistics();
}

bool TfrmSQLCatch::chosenSessions() const
{
    return rdoTraceMode->checkedId() == 1;
}

// In all-sessions mode the boxes are hidden, so the remembered set stands in for them.
QSet<QString> TfrmSQLCatch::checkedCaptions() const
{
    if (!chosenSessions())
        return m_checked;
    QSet<QString> out;
    for (int i = 0; i < lstSession->topLevelItemCount(); ++i)
        if (lstSession->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << lstSession->topLevelItem(i)->text(0);
    return out;
}

void TfrmSQLCatch::setChecks(const QSet<QString> &captions)
{
    for (int i = 0; i < lstSession->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lstSession->topLevelItem(i);
        // Clearing the check-state data removes the box entirely, rather than just showing it
        // unchecked.
        if (chosenSessions())
            row->setCheckState(0, captions.contains(row->text(0)) ? Qt::Checked : Qt::Unchecked);
        else
            row->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void TfrmSQLCatch::rdoTraceModeClick()
{
    // Hidden boxes keep their checks for when they show again.
    if (!chosenSessions()) {
        QSet<QString> shown;
        for (int i = 0; i < lstSession->topLevelItemCount(); ++i)
            if (lstSession->topLevelItem(i)->checkState(0) == Qt::Checked)
                shown << lstSession->topLevelItem(i)->text(0);
        m_checked = shown;
    }
    setChecks(m_checked);
}

void TfrmSQLCatch::RefreshSessions()
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    // Taken before FillSessionList replaces the rows.
    const QSet<QString> remembered = checkedCaptions();
    const QString sql = SessionListSQL(btnUser->isChecked(), btnBG->isChecked());
    // On failure only a warning is shown; the check restore below still runs on whatever rows are
    // present.
    if (!FillSessionList(lstSession, qrySession, sql, w->OwnSID))
        ShowMessageBox(u"権限が不足している為、セッション情報を表示する事が出来ません。"_qs,
                       MB_OK | MB_ICONWARNING);
    // The checks stay with the sessions that are still there.
    QSet<QString> still;
    // Sessions that are gone drop out. Example: remembered {12, 40} with only 12 still listed
    // leaves {12}.
    for (int i = 0; i < lstSession->topLevelItemCount(); ++i)
        if (remembered.contains(lstSession->topLevelItem(i)->text(0)))
            still << lstSession->topLevelItem(i)->text(0);
    m_checked = still;
    setChecks(still);
    lstSession->Sort();
}

void TfrmSQLCatch::ShowStatistics()
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    const QString folder = RunFolder();
    for (int i = 0; i < lstSession->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lstSession->topLevelItem(i);
        // Builds the path from columns 0 and 6; numberText turns a non-numeric cell into "0".
        row->setData(0, kTracePathRole,
                     w->GetTraceFileName(numberText(row->text(0)), numberText(row->text(6))));
    }

    SQLWaitCursor wait;
    StatusBarBack back;
    if (back.main)
        back.main->ShowProgress(0, 0);
    // Updates stay off while the list is filled, and End turns them back on even if the run is
    // stopped early.
    lstTrace->setUpdatesEnabled(false);
    struct End {
        TvnListView *list;
        ~End() { list->setUpdatesEnabled(true); }
    } end{lstTrace};
    lstTrace->clear();

    TTraceList list;
    const QDateTime from = FromTime();
    const bool merge = chkSummary->isChecked();
    auto mark = [](QTreeWidgetItem *row) { row->setIcon(0, MainImage(104)); };
    if (!chosenSessions()) {
        // Every trace file since the chosen time is read, including files that match no listed
        // session; the matching row, if any, gets the mark.
        for (const QString &path : TraceFilesSince(folder, from)) {
            // Statistics accumulate in list across all files. When merge is on, identical SQL is
            // combined into one entry.
            ReadTraceStatistics(path, list, merge, from, StopTraceRunAtEscape);
            for (int i = 0; i < lstSession->topLevelItemCount(); ++i)
                if (lstSession->topLevelItem(i)->data(0, kTracePathRole).toString() == path) {
                    mark(lstSession->topLevelItem(i));
                    break;
                }
        }
    } else {
        for (int i = 0; i < lstSession->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = lstSession->topLevelItem(i);
            const QString path = row->data(0, kTracePathRole).toString();
            // Only checked rows whose file qualifies since the chosen time are read.
            if (row->checkState(0) != Qt::Checked || !TraceFileSince(path, from))
                continue;
            ReadTraceStatistics(path, list, merge, from, StopTraceRunAtEscape);
            mark(row);
        }
    }
    for (int i = 0; i < list.Count(); ++i) {
        // Checked once per row, so Escape can also stop a long fill.
        StopTraceRunAtEscape();
        const QStringList row = TraceResultRow(list.Item(i));
        // The first field fills the SID column and the rest fill the remaining columns.
        lstTrace->AddItem(row.first(), row.mid(1));
    }
}

void TfrmSQLCatch::btnUserClick(QToolButton *clicked)
{
    // If both kinds are now off, the one just clicked is checked again, so some sessions always
    // stay shown.
    if (!btnUser->isChecked() && !btnBG->isChecked())
        clicked->setChecked(true);
    Reload(clicked);
}

void TfrmSQLCatch::actIndexAdviserExecute()
{
    const QList<QTreeWidgetItem *> rows = lstTrace->selectedItems();
    TfrmMain *main = TfrmMain::Instance();
    // Nothing happens when no statement is selected or there is no main window.
    if (rows.isEmpty() || !main)
        return;
    TvnWindowArgs args;
    args.Text = SelectedSQL();
    auto *adviser = qobject_cast<TfrmIndexAdviser *>(
        main->OpenWindow(u"TfrmIndexAdviser"_qs, ObjectWindow(), args));
    // OpenWindow may return a window of another type or none; qobject_cast then gives null.
    if (!adviser)
        return;
    // The adviser gets the text and starts analysing it at once.
    adviser->txtSQL->setText(args.Text);
    adviser->actExecExecute();
}

void TfrmSQLCatch::UpdateActions()
{
    TvnTraceToolForm::UpdateActions();
    // Enabled only while a statement is selected; Reload refreshes this through its Update guard.
    actIndexAdviser->setEnabled(!lstTrace->selectedItems().isEmpty());
}

void RegisterSQLCatchWindow()
{
    // Registered under the class name that actIndexAdviserExecute-style OpenWindow calls use, with
    // the shared title.
    RegisterToolWindow<TfrmSQLCatch>(u"TfrmSQLCatch"_qs, QString::fromUtf8(kSqlCatchTitle));
}

} // namespace vn
