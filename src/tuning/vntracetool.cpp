#include "tuning/vntracetool.h"

#include "access/dberrors.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfiledlg.h"
#include "main/vnsession.h"
#include "platform/vnevents.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"
#include "tuning/ftraceexec.h"
#include "tuning/vnlistout.h"
#include "tuning/vnsessionlist.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

QString folderPrompt()
{
    return u"トレースファイル格納フォルダの選択"_qs;
}

} // namespace

TvnTraceToolForm::TvnTraceToolForm(TfrmObject *connection, const char *className,
                                   const QString &title, const QString &workbookKey)
    : TvnToolForm(connection, className, title), m_workbookKey(workbookKey)
{
}

QVBoxLayout *TvnTraceToolForm::CreateTraceFrame(const char *menuName, const QString &menuTitle,
                                                QMenu *&menu)
{
    QVBoxLayout *layout = CreateFrame(menuName, menuTitle, menu, tolCmd);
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

    // The folder command's button has a shorter caption than its menu item.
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
    tolName = AddConnectionBar(layout, tolCmd);

    menu->addAction(actStartTrace);
    menu->addAction(actEndTrace);
    menu->addSeparator();
    menu->addAction(actRefresh);
    menu->addAction(actSelectFolder);
    menu->addSeparator();

    auto guarded = [this](QAction *a, void (TvnTraceToolForm::*handler)()) {
        connect(a, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    guarded(actStartTrace, &TvnTraceToolForm::actStartTraceExecute);
    guarded(actEndTrace, &TvnTraceToolForm::actEndTraceExecute);
    guarded(actSelectFolder, &TvnTraceToolForm::actSelectFolderExecute);
    guarded(actExcel, &TvnTraceToolForm::actExcelExecute);
    guarded(actCopy, &TvnTraceToolForm::actCopyExecute);
    guarded(actExplan, &TvnTraceToolForm::actExplanExecute);
    guarded(actSQLCopy, &TvnTraceToolForm::actSQLCopyExecute);
    connect(actRefresh, &QAction::triggered, this,
            [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
    return layout;
}

void TvnTraceToolForm::CreateFromTime(QWidget *parent)
{
    lblFromDate = new QLabel(u"対象トレースファイル更新日時"_qs, parent);
    lblFromDate->setObjectName(u"lblFromDate"_qs);
    dtpFromDate = new QDateEdit(parent);
    dtpFromDate->setObjectName(u"dtpFromDate"_qs);
    dtpFromDate->setDisplayFormat(u"yyyy/MM/dd"_qs);
    dtpFromTime = new QTimeEdit(parent);
    dtpFromTime->setObjectName(u"dtpFromTime"_qs);
    dtpFromTime->setDisplayFormat(u"HH:mm:ss"_qs);
    lblFromDate2 =
        new QLabel(u"( セッションの初回トレース開始またはセッション切断時刻 )"_qs, parent);
    lblFromDate2->setObjectName(u"lblFromDate2"_qs);
    // A note to the times: it wraps rather than push the choices beside it
    // out of a narrow window.
    lblFromDate2->setWordWrap(true);
}

QToolBar *TvnTraceToolForm::CreateStatementBar(QWidget *parent, const char *name)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setOrientation(Qt::Vertical);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(actExplan);
    bar->widgetForAction(actExplan)->setObjectName(u"btnExPlan"_qs);
    bar->addAction(actSQLCopy);
    bar->widgetForAction(actSQLCopy)->setObjectName(u"btnSQLCopy"_qs);
    return bar;
}

void TvnTraceToolForm::SetStatementList(TvnListView *list, int sqlColumn)
{
    m_statements = list;
    m_sqlColumn = sqlColumn;
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { actExplanExecute(); }); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
}

void TvnTraceToolForm::Start(TfrmObject *connection)
{
    if (connection && TraceFolderOf(connection).isEmpty()) {
        SetObjectWindow(connection);
        actSelectFolderExecute();
    }
    dtpFromDate->setDate(QDate::currentDate());
    dtpFromTime->setTime(QTime(0, 0, 0));
    Bind(connection);
    UpdateActions();
}

bool TvnTraceToolForm::event(QEvent *e)
{
    // The reload message asks for the whole run, not the connection's load.
    if (e->type() == platform::WM_RELOAD) {
        Guarded([this] { Reload(this); });
        e->accept();
        return true;
    }
    return TvnToolForm::event(e);
}

QDateTime TvnTraceToolForm::FromTime() const
{
    return QDateTime(dtpFromDate->date(), dtpFromTime->time());
}

QString TvnTraceToolForm::TraceFolder() const
{
    return TraceFolderOf(ObjectWindow());
}

QString TvnTraceToolForm::RunFolder()
{
    const QString folder = WithoutTrailingSeparator(TraceFolder());
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    const std::optional<QString> chosen = PromptFolder(this, folderPrompt(), QString());
    if (!chosen || chosen->isEmpty())
        throw db::EAbort();
    return WithoutTrailingSeparator(*chosen);
}

QString TvnTraceToolForm::SelectedSQL() const
{
    const QList<QTreeWidgetItem *> rows = m_statements->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->text(m_sqlColumn);
}

void TvnTraceToolForm::actStartTraceExecute()
{
    TfrmTraceExec::Execute(ObjectWindow(), 1);
}

void TvnTraceToolForm::actEndTraceExecute()
{
    TfrmTraceExec::Execute(ObjectWindow(), 2);
}

void TvnTraceToolForm::actSelectFolderExecute()
{
    const std::optional<QString> chosen =
        PromptFolder(this, folderPrompt(), WithoutTrailingSeparator(TraceFolder()));
    if (chosen)
        StoreTraceFolder(ObjectWindow(), *chosen);
}

void TvnTraceToolForm::actExplanExecute()
{
    TfrmMain *main = TfrmMain::Instance();
    if (m_statements->selectedItems().isEmpty() || !main)
        return;
    auto *sql = qobject_cast<TfrmSQL *>(main->OpenWindow(u"TfrmSQL"_qs, ObjectWindow()));
    if (!sql)
        return;
    sql->txtSQL->setText(SelectedSQL());
    sql->btnExplan->setChecked(true);
    sql->btnExplanClick();
    sql->actExecExecute();
}

void TvnTraceToolForm::actSQLCopyExecute()
{
    if (m_statements->selectedItems().isEmpty())
        return;
    QApplication::clipboard()->setText(SelectedSQL());
}

void TvnTraceToolForm::actExcelExecute()
{
    if (m_statements->topLevelItemCount() > 0)
        ListToWorkbook(this, m_statements, m_workbookKey);
}

void TvnTraceToolForm::actCopyExecute()
{
    if (m_statements->topLevelItemCount() > 0)
        ListToClipboard(m_statements);
}

void TvnTraceToolForm::UpdateActions()
{
    const bool rows = m_statements->topLevelItemCount() > 0;
    const bool selected = !m_statements->selectedItems().isEmpty();
    for (QAction *a : {actOutput, actExcel, actCopy})
        a->setEnabled(rows);
    for (QAction *a : {actExplan, actSQLCopy})
        a->setEnabled(selected);
}

} // namespace vn
