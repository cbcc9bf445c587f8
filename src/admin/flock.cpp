#include "admin/flock.h"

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
#include "main/vnicons.h"
#include "main/vnsession.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const lockQuery =
    "SELECT A.SID, C.STATUS, C.USERNAME, C.OSUSER, C.PROGRAM, C.COMMAND, DECODE(A.TYPE, 'TM', B1.NAME, ''), "
    "DECODE(A.TYPE, 'TM', B2.NAME, ''), DECODE(A.TYPE, 'TX', '行ﾛｯｸ', 'TM', '表ﾛｯｸ', A.TYPE), DECODE(A.LMODE,  1, "
    "'NULL', 2, '行共有', 3, '行排他', 4, '共有', 5, '共有行排他', 6, '排他', ''), DECODE(A.REQUEST,1, 'NULL', 2, "
    "'行共有', 3, '行排他', 4, '共有', 5, '共有行排他', 6, '排他', ''), A.CTIME, A.BLOCK FROM V$LOCK A, SYS.OBJ$ "
    "B1, SYS.USER$ B2, V$SESSION C WHERE A.ID1 = B1.OBJ#(+) AND B1.OWNER# = B2.USER#(+) AND A.SID = C.SID";

const QString marker = u"ORA-00060: Deadlock detected. More info in file "_qs;

// Puts the object count back into the status bar when a read ends, however
// it ends.
[[noreturn]] void stopAtEscape()
{
    ShowMessageBox(u"処理を中断します。"_qs, MB_OK | MB_ICONWARNING);
    throw db::EAbort();
}

} // namespace

std::function<QString(QWidget *, const QString &, const QString &)> TfrmLock::ChooseFolder =
    [](QWidget *parent, const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    };

void ReadAlertLogDeadlocks(const QString &path, TDeadLockList &list)
{
    if (EscapePressed())
        stopAtEscape();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream in(&file);
    QString previous;
    // The first line has no line before it: its report has no date.
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.left(48) == marker) {
            QString trace = line.mid(48);
            trace.replace(u".trc."_qs, u".trc"_qs);
            list.push_back({previous, trace});
        }
        previous = line;
    }
}

TLockRowColors LockRowColors(bool ownSession, bool blocks, bool waits)
{
    TLockRowColors c;
    if (ownSession)
        c.caption = c.other = c.type = c.held = QColor(Qt::blue);
    if (blocks)
        c.type = QColor(Qt::red);
    if (waits)
        c.held = QColor(Qt::red);
    return c;
}

TfrmLock::TfrmLock(TfrmObject *connection) : TvnToolForm(connection, "vn::TfrmLock", u"ロック情報 - "_qs)
{
    setObjectName(u"frmLock"_qs);
    setProperty("HelpContext", 41100);
    qryLock = CreateQuery(u"qryLock"_qs);
    createControls();
    SetImageIndex(6);
    Bind(connection);
}

void TfrmLock::createControls()
{
    QVBoxLayout *layout = CreateFrame("mnuLock", u"ロック情報(&O)"_qs, mnuLock, tolCmd);
    btnRollback = tolCmd->addAction(MainImage(16), u"最新(&R)"_qs);
    btnRollback->setObjectName(u"btnRollback"_qs);
    btnExit = tolCmd->addAction(MainImage(42), u"終了(&X)"_qs);
    btnExit->setObjectName(u"btnExit"_qs);
    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(u"tolOption"_qs);
    tolOption->setIconSize(QSize(16, 16));
    auto option = [this](QToolButton *&button, const char *name, const QString &hint, int image) {
        button = AddCheckButton(tolOption, name, hint, image);
    };
    option(btnUser, "btnUser", u"ユーザーセッションを表示"_qs, 3);
    option(btnBG, "btnBG", u"バックグラウンドセッションを表示"_qs, 5);
    tolOption->addSeparator();
    option(btnDeadLock, "btnDeadLock", u"デッドロック履歴を表示"_qs, 114);
    btnUser->setChecked(true);
    tolCmd->addSeparator();
    tolCmd->addWidget(tolOption);
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());

    actTraceView = new QAction(u"トレース表示(&V)"_qs, this);
    actTraceView->setObjectName(u"actTraceView"_qs);
    actSelectFolder = new QAction(u"アラートログフォルダ選択(&Z)"_qs, this);
    actSelectFolder->setObjectName(u"actSelectFolder"_qs);
    mnuLock->addAction(actTraceView);
    mnuLock->addSeparator();
    mnuLock->addAction(actSelectFolder);
    actTraceView->setEnabled(false);

    splLock = new QSplitter(Qt::Vertical, this);
    splLock->setObjectName(u"splLock"_qs);
    splLock->setChildrenCollapsible(false);
    layout->addWidget(splLock, 1);
    pnlLock = new QWidget(splLock);
    pnlLock->setObjectName(u"pnlLock"_qs);
    auto *lockLayout = new QVBoxLayout(pnlLock);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    lstLock = new TvnListView(pnlLock);
    lstLock->setObjectName(u"lstLock"_qs);
    lstLock->setRootIsDecorated(false);
    lstLock->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstLock->setTextElideMode(Qt::ElideRight);
    lockLayout->addWidget(lstLock);
    const std::tuple<const char *, int, bool> columns[] = {
        {"ｾｯｼｮﾝID", 70, false},     {"状態", 70, false},      {"ユーザー", 85, false},
        {"OSユーザー", 110, false},   {"実行プログラム", 120, false}, {"実行コマンド", 110, false},
        {"オブジェクト名", 140, false}, {"所有者", 87, false},     {"タイプ", 66, false},
        {"保持ﾛｯｸ", 72, false},      {"要求ﾛｯｸ", 69, false},    {"経過時間", 90, true}};
    for (const auto &[caption, width, right] : columns)
        lstLock->AddColumn(QString::fromUtf8(caption), width, right ? Qt::AlignRight : Qt::AlignLeft);

    pnlDeadLock = new QWidget(splLock);
    pnlDeadLock->setObjectName(u"pnlDeadLock"_qs);
    auto *deadLayout = new QVBoxLayout(pnlDeadLock);
    deadLayout->setContentsMargins(0, 0, 0, 0);
    lstDeadLock = new TvnListView(pnlDeadLock);
    lstDeadLock->setObjectName(u"lstDeadLock"_qs);
    lstDeadLock->setRootIsDecorated(false);
    lstDeadLock->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDeadLock->setMinimumHeight(30);
    lstDeadLock->AddColumn(u"デッドロック発生日時"_qs, 200);
    lstDeadLock->AddColumn(u"トレースファイル"_qs, 800);
    lstDeadLock->SetSortState(0);
    lstDeadLock->setContextMenuPolicy(Qt::CustomContextMenu);
    deadLayout->addWidget(lstDeadLock);
    pnlDeadLock->hide();
    popDeadLock = new QMenu(this);
    popDeadLock->setObjectName(u"popDeadLock"_qs);
    popDeadLock->addAction(actTraceView);

    connect(btnRollback, &QAction::triggered, this, [this] { Guarded([this] { Reload(btnRollback); }); });
    connect(btnExit, &QAction::triggered, this, [this] { CloseForm(); });
    for (QToolButton *b : {btnUser, btnBG})
        connect(b, &QToolButton::clicked, this, [this, b] { Guarded([this, b] { btnUserClick(b); }); });
    connect(btnDeadLock, &QToolButton::clicked, this, [this] { Guarded([this] { btnDeadLockClick(); }); });
    connect(actSelectFolder, &QAction::triggered, this, [this] { Guarded([this] { actSelectFolderExecute(); }); });
    connect(actTraceView, &QAction::triggered, this, [this] { Guarded([this] { actTraceViewExecute(); }); });
    connect(lstDeadLock, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { actTraceViewExecute(); }); });
    // Enabled with a history row chosen, and only where the viewer exists.
    connect(lstDeadLock, &QTreeWidget::itemSelectionChanged, this, [this] {
        actTraceView->setEnabled(!lstDeadLock->selectedItems().isEmpty() &&
                                 TvnWindowFactories::Has(u"TfrmTrace"_qs));
    });
    connect(lstDeadLock, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popDeadLock->popup(lstDeadLock->viewport()->mapToGlobal(p)); });
}

void TfrmLock::Reload(QObject *)
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    setWindowTitle(CaptionFor(Title(), w));
    SetTaskCaption(w->ConnectionKey());
    const QString sql = QString::fromUtf8(lockQuery) +
                        SessionTypeCondition(btnUser->isChecked(), btnBG->isChecked(), u" AND "_qs, u"C."_qs);
    FillList(lstLock, qryLock, sql, [&](const TvnFillRow &field) {
        const QString sid = field(0);
        QStringList sub;
        for (int i = 1; i <= 12; ++i)
            sub << (i == 5 ? CommandName(field(i)) : field(i));
        QTreeWidgetItem *item = lstLock->AddItem(QString::asprintf("%8d", sid.trimmed().toInt()), sub);
        // BLOCK stays with the row after the shown columns.
        item->setData(0, Qt::UserRole, field(12));
        const TLockRowColors c =
            LockRowColors(sid.trimmed().toInt() == w->OwnSID, field(12).trimmed() == u"1"_qs, !field(10).isEmpty());
        auto brush = [](const QColor &color) { return color.isValid() ? QBrush(color) : QBrush(); };
        for (int col = 0; col < lstLock->columnCount(); ++col)
            item->setForeground(col, brush(col == 0   ? c.caption
                                           : col == 8 ? c.type
                                           : col == 9 ? c.held
                                                      : c.other));
    });
    if (pnlDeadLock->isVisible() || btnDeadLock->isChecked())
        ShowDeadLockData();
}

void TfrmLock::btnUserClick(QToolButton *clicked)
{
    if (!btnUser->isChecked() && !btnBG->isChecked())
        clicked->setChecked(true);
    Reload(clicked);
}

void TfrmLock::btnDeadLockClick()
{
    pnlDeadLock->setVisible(btnDeadLock->isChecked());
    if (btnDeadLock->isChecked())
        ShowDeadLockData();
}

QString TfrmLock::AlertFolder() const
{
    const TfrmObject *w = ObjectWindow();
    return w ? TraceFolderFor(Settings().AlertPathList, w->ServerName()) : QString();
}

void TfrmLock::storeAlertFolder(const QString &folder)
{
    const TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    SetFolderFor(Settings().AlertPathList, w->ServerName(), WithoutTrailingSeparator(folder) + u"/"_qs);
}

void TfrmLock::actSelectFolderExecute()
{
    QString start = WithoutTrailingSeparator(AlertFolder());
    if (!start.isEmpty() && !QDir(start).exists())
        start.clear();
    const QString chosen = ChooseFolder(this, u"アラートログファイル格納フォルダの選択"_qs, start);
    if (!chosen.isEmpty())
        storeAlertFolder(chosen);
}

void TfrmLock::actTraceViewExecute()
{
    const auto rows = lstDeadLock->selectedItems();
    TfrmMain *main = TfrmMain::Instance();
    if (rows.isEmpty() || !main || !actTraceView->isEnabled())
        return;
    TvnWindowArgs args;
    args.Kind = 1;
    args.Text = rows.first()->text(1);
    main->OpenWindow(u"TfrmTrace"_qs, ObjectWindow(), args);
}

void TfrmLock::ShowDeadLockData()
{
    TDeadLockList list;
    QString folder = WithoutTrailingSeparator(AlertFolder());
    if (folder.isEmpty() || !QDir(folder).exists()) {
        const QString chosen = ChooseFolder(this, u"アラートログファイル格納フォルダの選択"_qs, QString());
        if (chosen.isEmpty())
            throw db::EAbort();
        folder = WithoutTrailingSeparator(chosen);
    }
    storeAlertFolder(folder);
    StatusBarBack back;
    if (back.main)
        back.main->ShowProgress(0, 0);
    lstDeadLock->setUpdatesEnabled(false);
    struct End
    {
        TvnListView *list;
        ~End() { list->setUpdatesEnabled(true); }
    } end{lstDeadLock};
    lstDeadLock->clear();
    const QDir dir(folder);
    for (const QString &name : dir.entryList({u"*.log"_qs}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        ReadAlertLogDeadlocks(dir.filePath(name), list);
    for (const TDeadLockItem &item : list) {
        if (EscapePressed())
            stopAtEscape();
        lstDeadLock->AddItem(item.DateLine, {item.TraceFile});
    }
}

} // namespace vn
