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

const char *const kSqlCrudTitle = "テーブルアクセス表 - ";
constexpr int kSQLColumn = 5;

} // namespace

TfrmSQLCRUD::TfrmSQLCRUD(TfrmObject *connection)
    : TvnTraceToolForm(connection, "vn::TfrmSQLCRUD", QString::fromUtf8(kSqlCrudTitle), u"TBLACCESS"_qs)
{
    setObjectName(u"frmSQLCRUD"_qs);
    setWindowIcon(MainImage(106));
    createControls();
    Start(connection);
}

void TfrmSQLCRUD::createControls()
{
    QVBoxLayout *layout =
        CreateTraceFrame("mnuSQLCRUD", u"テーブルアクセス表(&O)"_qs, mnuSQLCRUD);
    mnuSQLCRUD->addAction(actExcel);
    mnuSQLCRUD->addAction(actSQLCopy);

    // The choices of a run.
    auto *pnlUpper = new QWidget(this);
    pnlUpper->setObjectName(u"pnlUpper"_qs);
    auto *upper = new QHBoxLayout(pnlUpper);
    upper->setContentsMargins(4, 2, 4, 2);
    auto *timeBox = new QVBoxLayout;
    CreateFromTime(pnlUpper);
    auto *pickers = new QHBoxLayout;
    pickers->addWidget(dtpFromDate);
    pickers->addWidget(dtpFromTime);
    pickers->addStretch(1);
    timeBox->addWidget(lblFromDate);
    timeBox->addLayout(pickers);
    timeBox->addWidget(lblFromDate2);
    upper->addLayout(timeBox, 1);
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
    right->addWidget(CreateStatementBar(pnlRight, "tolCRUD"));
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
    SetStatementList(lstCRUD, kSQLColumn);
    right->addWidget(lstCRUD, 1);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({160, 600});
    popCRUD = new QMenu(this);
    popCRUD->setObjectName(u"popCRUD"_qs);
    popCRUD->addAction(actExplan);
    popCRUD->addAction(actSQLCopy);

    connect(cmbOwner, &QComboBox::activated, this,
            [this] { Guarded([this] { cmbOwnerSelect(); }); });
    connect(lstCRUD, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popCRUD->popup(lstCRUD->viewport()->mapToGlobal(p)); });
}

void TfrmSQLCRUD::Reload(QObject *sender)
{
    TfrmObject *w = ObjectWindowOrMessage();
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
    const QString folder = RunFolder();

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

void RegisterSQLCRUDWindow()
{
    RegisterToolWindow<TfrmSQLCRUD>(u"TfrmSQLCRUD"_qs, QString::fromUtf8(kSqlCrudTitle));
}

} // namespace vn
