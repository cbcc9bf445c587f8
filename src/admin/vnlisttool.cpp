#include "admin/vnlisttool.h"

#include "access/odoraQuery.h"
#include "admin/vnadminui.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

QVBoxLayout *TvnListToolForm::CreateListFrame(const QString &menuTitle, int newImage)
{
    QVBoxLayout *layout = CreateFrame("mnuObject", menuTitle, mnuObject, tolCmd);
    actNew = CreateAction("actNew", u"新規(&N)"_qs, newImage);
    actOpen = CreateAction("actOpen", u"開く(&O)"_qs, 17);
    actScript = CreateAction("actScript", u"スクリプト出力(&S)"_qs, 18);
    actDelete = CreateAction("actDelete", u"削除(&D)"_qs, 41);
    actRefresh = CreateAction("actRefresh", u"最新(&R)"_qs, 16);
    actExit = CreateAction("actExit", u"終了(&X)"_qs, 42);
    for (QAction *a : {actNew, actOpen, actDelete, actRefresh, actExit}) {
        tolCmd->addAction(a);
        if (QWidget *w = tolCmd->widgetForAction(a))
            w->setMinimumWidth(78);
    }
    tolName = AddConnectionBar(layout, tolCmd);

    auto connectRun = [this](QAction *a, std::function<void()> work) {
        connect(a, &QAction::triggered, this, [this, work] { run(work); });
    };
    connectRun(actNew, [this] { actNewExecute(); });
    connectRun(actOpen, [this] { actOpenExecute(); });
    connectRun(actScript, [this] { actScriptExecute(); });
    connectRun(actDelete, [this] { actDeleteExecute(); });
    connectRun(actRefresh, [this] { Reload(actRefresh); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
    return layout;
}

QAction *TvnListToolForm::CreateRowAction(const char *name, const QString &text,
                                          std::function<void()> work)
{
    QAction *a = CreateAction(name, text, -1);
    connect(a, &QAction::triggered, this, [this, work] { run(work); });
    return a;
}

QTabWidget *TvnListToolForm::CreatePages(QVBoxLayout *layout, const char *name,
                                         std::initializer_list<TPage> pages)
{
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QString::fromLatin1(name));
    layout->addWidget(tabs, 1);
    for (const TPage &page : pages) {
        QWidget *tab = new QWidget;
        *page.Tab = tab;
        tab->setObjectName(QString::fromLatin1(page.Name));
        tab->setProperty("ImageIndex", page.Image);
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        tabs->addTab(tab, MainImage(page.Image), page.Caption);
    }
    QWidget *first = tabs->widget(0);
    lstObject = new TvnListView(first);
    lstObject->setObjectName(u"lstObject"_qs);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstObject->setRootIsDecorated(false);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    lstObject->installEventFilter(this);
    first->layout()->addWidget(lstObject);
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this,
            [this] { run([this] { actOpenExecute(); }); });
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { mnuObject->popup(lstObject->viewport()->mapToGlobal(p)); });
    return tabs;
}

void TvnListToolForm::ShowListOn(QTabWidget *pages)
{
    pages->currentWidget()->layout()->addWidget(lstObject);
}

void TvnListToolForm::run(const std::function<void()> &work)
{
    Guarded(work);
    UpdateActions();
}

QString TvnListToolForm::OpenName(const QTreeWidgetItem *row) const
{
    return row->text(0);
}

void TvnListToolForm::actNewExecute()
{
    if (TfrmMain *main = TfrmMain::Instance()) {
        TvnWindowArgs args;
        args.New = true;
        main->OpenWindow(EditorClass(), ObjectWindow(), args);
    }
}

void TvnListToolForm::actOpenExecute()
{
    TfrmMain *main = TfrmMain::Instance();
    ForEachSelectedRowWhile(lstObject, [&](QTreeWidgetItem *row) {
        TvnWindowArgs args;
        args.Name = OpenName(row);
        args.Page = Settings().Option.OpenMode;
        // An editor already open comes forward instead, and the run ends there.
        return main && main->OpenWindow(EditorClass(), ObjectWindow(), args);
    });
}

void TvnListToolForm::FillObjects(const QString &sql,
                                  const std::function<void(const TvnFillRow &field)> &row)
{
    TfrmMain *main = TfrmMain::Instance();
    if (main)
        main->ShowProgress(0, 0);
    struct End
    {
        TvnListToolForm *form;
        TfrmMain *main;
        ~End()
        {
            if (main)
                main->ShowObjectCount();
            form->UpdateActions();
        }
    } end{this, main};
    TvnFillOptions options;
    options.StopAtEscape = true;
    options.ShowEachRow = Settings().Option.Progress;
    FillList(lstObject, qryObject, sql, row, options);
}

bool TvnListToolForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstObject && RunListKey(event, [this] { run([this] { actOpenExecute(); }); },
                                           [this] { run([this] { actDeleteExecute(); }); }))
        return true;
    return TvnToolForm::eventFilter(watched, event);
}

} // namespace vn
