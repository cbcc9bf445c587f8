#include "tuning/fsqlcrud.h"

#include "access/dberrors.h"
#include "admin/vnadminui.h"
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
#include "tuning/ftraceexec.h"
#include "tuning/vncrud.h"
#include "tuning/vnlistout.h"
#include "tuning/vnsessionlist.h"
#include "tuning/vntracestat.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const kTitle = "テーブルアクセス表 - ";
constexpr int kSQLColumn = 5;

} // namespace

TfrmSQLCRUD::TfrmSQLCRUD(TfrmObject *connection)
    : TvnToolForm(connection, "vn::TfrmSQLCRUD", QString::fromUtf8(kTitle))
{
    setObjectName(u"frmSQLCRUD"_qs);
    setWindowIcon(MainImage(106));
    createControls();
    if (connection && TraceFolderOf(connection).isEmpty()) {
        SetObjectWindow(connection);
        actSelectFolderExecute();
    }
    dtpFromDate->setDate(QDate::currentDate());
    dtpFromTime->setTime(QTime(0, 0, 0));
    Bind(connection);
    UpdateActions();
}

void TfrmSQLCRUD::createControls()
{
    QVBoxLayout *layout =
        CreateFrame("mnuSQLCRUD", u"テーブルアクセス表(&O)"_qs, mnuSQLCRUD, tolCmd);
    actStartTrace = CreateAction("actStartTrace", u"開始(&S)"_qs, 114);
    actEndTrace = CreateAction("actEndTrace", u"停止(&E)"_qs, 41);
    actRefresh = CreateAction("actRefresh", u"表示(&V)"_qs, 16);
    actSelectFolder = CreateAction("actSelectFolder", u"トレースフォルダ選択"_qs, 18);
    actOutput = CreateAction("actOutput", u"出力(&P)"_qs, 36);
    actExcel = CreateAction("actExcel", u"エクセル出力"_qs, 44);
    actCopy = CreateAction("actCopy", u"クリップボード出力"_qs, 21);
    actExit = CreateAction("actExit", u"終了(&X)"_qs, 42);
    actExplan = CreateAction("actExplan", u"実行計画(&P)"_qs, 99);
    actSQLCopy = CreateAction("actSQLCopy", u"SQL文をコピー(&C)"_qs, 21);

    actSelectFolder->setIconText(u"選択(&D)"_qs);
    auto named = [this](QAction *a, const char *name) {
        tolCmd->addAction(a);
        QWidget *b = tolCmd->widgetForAction(a);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(78);
    };
    named(actStartTrace, "btnStartTrace");
    named(actEndTrace, "btnEndTrace");
    tolCmd->addSeparator();
    named(actRefresh, "btnRefresh");
    named(actSelectFolder, "btnSelectfolder");
    popOutput = new QMenu(this);
    popOutput->setObjectName(u"popOutput"_qs);
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    actOutput->setMenu(popOutput);
    named(actOutput, "btnOutput");
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    named(actExit, "btnExit");
    tolCmd->addWidget(ConnectionPanel());

    mnuSQLCRUD->addAction(actStartTrace);
    mnuSQLCRUD->addAction(actEndTrace);
    mnuSQLCRUD->addSeparator();
    mnuSQLCRUD->addAction(actRefresh);
    mnuSQLCRUD->addAction(actSelectFolder);
    mnuSQLCRUD->addSeparator();
    mnuSQLCRUD->addAction(actExcel);
    mnuSQLCRUD->addAction(actSQLCopy);

    // The choices of a run.
    auto *pnlUpper = new QWidget(this);
    pnlUpper->setObjectName(u"pnlUpper"_qs);
    auto *upper = new QHBoxLayout(pnlUpper);
    upper->setContentsMargins(4, 2, 4, 2);
    auto *timeBox = new QVBoxLayout;
    lblFromDate = new QLabel(u"対象トレースファイル更新日時"_qs, pnlUpper);
    lblFromDate->setObjectName(u"lblFromDate"_qs);
    auto *pickers = new QHBoxLayout;
    dtpFromDate = new QDateEdit(pnlUpper);
    dtpFromDate->setObjectName(u"dtpFromDate"_qs);
    dtpFromDate->setDisplayFormat(u"yyyy/MM/dd"_qs);
    dtpFromTime = new QTimeEdit(pnlUpper);
    dtpFromTime->setObjectName(u"dtpFromTime"_qs);
    dtpFromTime->setDisplayFormat(u"HH:mm:ss"_qs);
    pickers->addWidget(dtpFromDate);
    pickers->addWidget(dtpFromTime);
    lblFromDate2 =
        new QLabel(u"( セッションの初回トレース開始またはセッション切断時刻 )"_qs, pnlUpper);
    lblFromDate2->setObjectName(u"lblFromDate2"_qs);
    pickers->addWidget(lblFromDate2);
    pickers->addStretch(1);
    timeBox->addWidget(lblFromDate);
    timeBox->addLayout(pickers);
    upper->addLayout(timeBox);
    chkPerseSQL = new QCheckBox(u"固定の数値・文字列情報を無視する"_qs, pnlUpper);
    chkPerseSQL->setObjectName(u"chkPerseSQL"_qs);
    chkPerseSQL->setChecked(true);
    upper->addWidget(chkPerseSQL, 0, Qt::AlignBottom);
    upper->addStretch(1);
    layout->addWidget(pnlUpper);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"spl1"_qs);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    // The owner and the tables to look at.
    auto *pnlLeft = new QWidget(split);
    pnlLeft->setObjectName(u"pnlLeft"_qs);
    auto *left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(2, 0, 0, 2);
    lblOwner = new QLabel(u"所有者"_qs, pnlLeft);
    lblOwner->setObjectName(u"lblOwner"_qs);
    cmbOwner = new QComboBox(pnlLeft);
    cmbOwner->setObjectName(u"cmbOwner"_qs);
    lstTable = new QListWidget(pnlLeft);
    lstTable->setObjectName(u"lstTable"_qs);
    left->addWidget(lblOwner);
    left->addWidget(cmbOwner);
    left->addWidget(lstTable, 1);

    // The matrix.
    auto *pnlRight = new QWidget(split);
    pnlRight->setObjectName(u"pnlCRUD"_qs);
    auto *right = new QHBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 2, 2);
    auto *tolCRUD = new QToolBar(pnlRight);
    tolCRUD->setObjectName(u"tolCRUD"_qs);
    tolCRUD->setOrientation(Qt::Vertical);
    tolCRUD->setIconSize(QSize(16, 16));
    tolCRUD->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCRUD->addAction(actExplan);
    tolCRUD->widgetForAction(actExplan)->setObjectName(u"btnExPlan"_qs);
    tolCRUD->addAction(actSQLCopy);
    tolCRUD->widgetForAction(actSQLCopy)->setObjectName(u"btnSQLCopy"_qs);
    right->addWidget(tolCRUD);
    lstCRUD = new TvnListView(pnlRight);
    lstCRUD->setObjectName(u"lstCRUD"_qs);
    lstCRUD->setRootIsDecorated(false);
    lstCRUD->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstCRUD->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCRUD->setUniformRowHeights(true);
    lstCRUD->setWordWrap(false);
    lstCRUD->AddColumn(u"テーブル名"_qs, 140);
    for (const char *mark : {"C", "R", "U", "D"})
        lstCRUD->AddColumn(QString::fromLatin1(mark), 30, Qt::AlignHCenter);
    lstCRUD->AddColumn(u"SQL"_qs, 400);
    lstCRUD->header()->setStretchLastSection(true);
    lstCRUD->SetSortState(1);
    lstCRUD->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(lstCRUD, 1);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({160, 600});
    popCRUD = new QMenu(this);
    popCRUD->setObjectName(u"popCRUD"_qs);
    popCRUD->addAction(actExplan);
    popCRUD->addAction(actSQLCopy);

    auto guarded = [this](QAction *a, void (TfrmSQLCRUD::*handler)()) {
        connect(a, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    connect(actStartTrace, &QAction::triggered, this,
            [this] { Guarded([this] { TfrmTraceExec::Execute(ObjectWindow(), 1); }); });
    connect(actEndTrace, &QAction::triggered, this,
            [this] { Guarded([this] { TfrmTraceExec::Execute(ObjectWindow(), 2); }); });
    guarded(actSelectFolder, &TfrmSQLCRUD::actSelectFolderExecute);
    guarded(actExcel, &TfrmSQLCRUD::actExcelExecute);
    guarded(actCopy, &TfrmSQLCRUD::actCopyExecute);
    guarded(actExplan, &TfrmSQLCRUD::actExplanExecute);
    guarded(actSQLCopy, &TfrmSQLCRUD::actSQLCopyExecute);
    connect(actRefresh, &QAction::triggered, this,
            [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
    connect(cmbOwner, &QComboBox::activated, this,
            [this] { Guarded([this] { cmbOwnerSelect(); }); });
    connect(lstCRUD, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { actExplanExecute(); }); });
    connect(lstCRUD, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lstCRUD, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popCRUD->popup(lstCRUD->viewport()->mapToGlobal(p)); });
}

bool TfrmSQLCRUD::event(QEvent *e)
{
    if (e->type() == platform::WM_RELOAD) {
        Guarded([this] { Reload(this); });
        e->accept();
        return true;
    }
    return TvnToolForm::event(e);
}

void TfrmSQLCRUD::Reload(QObject *sender)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    struct Update {
        TfrmSQLCRUD *form;
        ~Update() { form->UpdateActions(); }
    } update{this};
    if (sender) {
        ShowTableAccess();
        return;
    }
    SQLWaitCursor wait;
    QStringList users;
    w->GetUserList(users, false);
    for (QString &u : users)
        u = u.toUpper();
    users.sort();
    cmbOwner->clear();
    cmbOwner->addItems(users);
    cmbOwner->setCurrentIndex(cmbOwner->findText(w->UserName().toUpper()));
    cmbOwnerSelect();
}

void TfrmSQLCRUD::cmbOwnerSelect()
{
    TfrmObject *w = ObjectWindow();
    lstTable->clear();
    if (!w)
        return;
    QStringList tables;
    if (!cmbOwner->currentText().isEmpty())
        w->GetObjectNameList(tables, cmbOwner->currentText(), u"TABLE"_qs);
    tables.prepend(u"*"_qs);
    for (const QString &t : std::as_const(tables)) {
        auto *item = new QListWidgetItem(t, lstTable);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lstTable->item(0)->setCheckState(Qt::Checked);
}

QStringList TfrmSQLCRUD::tableFilter() const
{
    QStringList out;
    for (int i = 0; i < lstTable->count(); ++i) {
        const QListWidgetItem *item = lstTable->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        if (item->text() == u"*")
            return {};
        out << item->text();
    }
    return out;
}

QDateTime TfrmSQLCRUD::FromTime() const
{
    return QDateTime(dtpFromDate->date(), dtpFromTime->time());
}

QString TfrmSQLCRUD::TraceFolder() const
{
    return TraceFolderOf(ObjectWindow());
}

void TfrmSQLCRUD::ShowTableAccess()
{
    TfrmObject *w = ObjectWindow();
    bool anyChecked = false;
    for (int i = 0; i < lstTable->count() && !anyChecked; ++i)
        anyChecked = lstTable->item(i)->checkState() == Qt::Checked;
    if (!anyChecked) {
        ShowMessageBox(u"対象テーブルを選択して下さい。"_qs, MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    SQLWaitCursor wait;
    QString folder = WithoutTrailingSeparator(TraceFolder());
    if (folder.isEmpty() || !QDir(folder).exists()) {
        const std::optional<QString> chosen =
            PromptFolder(this, u"トレースファイル格納フォルダの選択"_qs, QString());
        if (!chosen || chosen->isEmpty())
            throw db::EAbort();
        folder = WithoutTrailingSeparator(*chosen);
    }

    StatusBarBack back;
    if (back.main)
        back.main->ShowProgress(0, 0);
    // The rows found before a stop stay, sorted.
    lstCRUD->setUpdatesEnabled(false);
    struct End {
        TvnListView *list;
        ~End()
        {
            list->Sort();
            list->setUpdatesEnabled(true);
        }
    } end{lstCRUD};
    lstCRUD->clear();

    const QDateTime from = FromTime();
    TStatementList statements;
    for (const QString &path : TraceFilesSince(folder, from))
        ReadTraceStatements(path, statements, chkPerseSQL->isChecked(), from, StopTraceRunAtEscape);

    QList<TCrudRow> rows;
    auto show = [this](const QList<TCrudRow> &found) {
        for (const TCrudRow &r : found)
            lstCRUD->AddItem(r.Table, {r.C, r.R, r.U, r.D, r.SQL});
    };
    try {
        ExplainTableAccess(w, statements.Texts(), cmbOwner->currentText(), tableFilter(), rows,
                           StopTraceRunAtEscape);
    } catch (...) {
        show(rows);
        throw;
    }
    show(rows);
}

void TfrmSQLCRUD::actSelectFolderExecute()
{
    const std::optional<QString> chosen = PromptFolder(
        this, u"トレースファイル格納フォルダの選択"_qs, WithoutTrailingSeparator(TraceFolder()));
    if (chosen)
        StoreTraceFolder(ObjectWindow(), *chosen);
}

QString TfrmSQLCRUD::selectedSQL() const
{
    const QList<QTreeWidgetItem *> rows = lstCRUD->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->text(kSQLColumn);
}

void TfrmSQLCRUD::actExplanExecute()
{
    TfrmMain *main = TfrmMain::Instance();
    if (lstCRUD->selectedItems().isEmpty() || !main)
        return;
    auto *sql = qobject_cast<TfrmSQL *>(main->OpenWindow(u"TfrmSQL"_qs, ObjectWindow()));
    if (!sql)
        return;
    sql->txtSQL->setText(selectedSQL());
    sql->btnExplan->setChecked(true);
    sql->btnExplanClick();
    sql->actExecExecute();
}

void TfrmSQLCRUD::actSQLCopyExecute()
{
    if (lstCRUD->selectedItems().isEmpty())
        return;
    QApplication::clipboard()->setText(selectedSQL());
}

void TfrmSQLCRUD::actExcelExecute()
{
    if (lstCRUD->topLevelItemCount() > 0)
        ListToWorkbook(this, lstCRUD, u"TBLACCESS"_qs);
}

void TfrmSQLCRUD::actCopyExecute()
{
    if (lstCRUD->topLevelItemCount() > 0)
        ListToClipboard(lstCRUD);
}

void TfrmSQLCRUD::UpdateActions()
{
    const bool rows = lstCRUD->topLevelItemCount() > 0;
    const bool selected = !lstCRUD->selectedItems().isEmpty();
    for (QAction *a : {actOutput, actExcel, actCopy})
        a->setEnabled(rows);
    for (QAction *a : {actExplan, actSQLCopy})
        a->setEnabled(selected);
}

void RegisterSQLCRUDWindow()
{
    TvnWindowClass cls;
    cls.ClassName = u"TfrmSQLCRUD"_qs;
    cls.Title = QString::fromUtf8(kTitle);
    cls.Rule = TvnWindowRule::OnePerConnection;
    cls.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmSQLCRUD(connection);
    };
    TvnWindowFactories::Register(cls);
}

} // namespace vn
