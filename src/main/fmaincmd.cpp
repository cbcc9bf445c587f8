// The main window's user-command and report menus: built from the
// documents in the data folder, copied into every connection window, and
// run on the current connection.

#include "main/fmain.h"

#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnusercmd.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTreeWidget>

namespace vn
{

namespace
{

// Generated items stand in front of the separator; the separator and what
// follows it are fixed.
void clearGenerated(QMenu *menu, const QString &separator)
{
    for (QAction *a : menu->actions()) {
        if (a->objectName() == separator)
            break;
        menu->removeAction(a);
        delete a;
    }
}

QAction *generatedItem(QMenu *menu, const QString &separator, const QString &name)
{
    // The caption is the file name: an "&" in it is shown, not taken as an
    // accelerator, and the name itself is kept to find the file again.
    QString caption = name;
    caption.replace(u'&', u"&&"_qs);
    auto *a = new QAction(caption, menu);
    a->setProperty("vnName", name);
    QAction *before = nullptr;
    for (QAction *x : menu->actions())
        if (x->objectName() == separator)
            before = x;
    menu->insertAction(before, a);
    return a;
}

} // namespace

void TfrmMain::createCommandMenus(QMenu *tool)
{
    mnuCommandMenu = tool->addMenu(u"ユーザー定義コマンド"_qs);
    mnuCommandMenu->setObjectName(u"mnuCommandMenu"_qs);
    mnuCommandMenu->addSeparator()->setObjectName(u"mnuTB1"_qs);
    mnuCommandMenu->addAction(action("actToolCommandSetup"));
    mnuReportMenu = tool->addMenu(u"レポート出力"_qs);
    mnuReportMenu->setObjectName(u"mnuReportMenu"_qs);
    mnuReportMenu->addSeparator()->setObjectName(u"mnuTB2"_qs);
    mnuReportMenu->addAction(action("actToolReportSetup"));
    connect(mnuReportMenu, &QMenu::aboutToShow, this, &TfrmMain::actToolReportSetupUpdate);
}

void TfrmMain::LoadUserCommands()
{
    clearGenerated(mnuCommandMenu, u"mnuTB1"_qs);
    for (const TvnCommandEntry &e : ListUserCommands(DataDir() + u"USERCMD/"_qs)) {
        QAction *a = generatedItem(mnuCommandMenu, u"mnuTB1"_qs, e.Name);
        a->setShortcut(ShortCutFromStored(e.ShortCut));
        a->setData(e.Seq);
        connect(a, &QAction::triggered, this, [this, a] { mnuUserCommandClick(a); });
    }
    const QList<TfrmObject *> windows = ConnectionWindows();
    for (qsizetype i = windows.size() - 1; i >= 0; --i)
        windows[i]->BuildCommandMenu();
}

void TfrmMain::LoadReportMenu()
{
    clearGenerated(mnuReportMenu, u"mnuTB2"_qs);
    for (const TvnReportEntry &e : ListReports(DataDir() + u"xlsdef/"_qs)) {
        QAction *a = generatedItem(mnuReportMenu, u"mnuTB2"_qs, e.Name);
        a->setData(e.Tag);
        connect(a, &QAction::triggered, this, [this, a] { mnuReportClick(a); });
    }
    const QList<TfrmObject *> windows = ConnectionWindows();
    for (qsizetype i = windows.size() - 1; i >= 0; --i)
        windows[i]->BuildReportMenu();
}

void TfrmMain::mnuUserCommandClick(QAction *item)
{
    if (cmbDBName->currentIndex() < 0)
        return;
    try {
        if (TfrmObject *current = GetCurrentDB())
            current->ExecUserCommand(item);
    } catch (...) {
        // The main window's copy reports nothing of its own.
    }
}

void TfrmMain::mnuReportClick(QAction *item)
{
    if (cmbDBName->currentIndex() < 0)
        return;
    try {
        if (TfrmObject *current = GetCurrentDB())
            current->OutputReport(item);
    } catch (...) {
    }
}

void TfrmMain::actToolReportSetupUpdate()
{
    TfrmObject *current = GetCurrentDB();
    const bool on = current && current->lstObject && !current->lstObject->selectedItems().isEmpty();
    for (QAction *a : mnuReportMenu->actions()) {
        if (a->objectName() == u"mnuTB2"_qs)
            break;
        a->setEnabled(on);
    }
}

} // namespace vn
