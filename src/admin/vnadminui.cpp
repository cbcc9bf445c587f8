#include "admin/vnadminui.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubui.h"
#include "main/fmain.h"
#include "main/vnicons.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace vn
{

QToolBar *AddCommandBar(QWidget *form, QVBoxLayout *layout)
{
    auto *bar = new QToolBar(form);
    bar->setObjectName(u"tolCmd"_qs);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    layout->addWidget(bar);
    return bar;
}

QVBoxLayout *CreateFormFrame(QWidget *form, QToolBar *&tolCmd)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = AddCommandBar(form, layout);
    return layout;
}

QMenu *AddFormMenu(QWidget *form, QVBoxLayout *layout, const char *menuName, const QString &menuTitle)
{
    auto *menuBar = new QMenuBar(form);
    QMenu *menu = menuBar->addMenu(menuTitle);
    if (menuName)
        menu->setObjectName(QString::fromLatin1(menuName));
    layout->setMenuBar(menuBar);
    return menu;
}

QAction *AddFormAction(QWidget *form, const char *name, const QString &text, int image)
{
    auto *a = new QAction(image >= 0 ? MainImage(image) : QIcon(), text, form);
    a->setObjectName(QString::fromLatin1(name));
    form->addAction(a);
    return a;
}

StatusBarBack::StatusBarBack() : main(TfrmMain::Instance()) {}

StatusBarBack::~StatusBarBack()
{
    if (main)
        main->ShowObjectCount();
}

bool RunListKey(const QEvent *event, const std::function<void()> &open,
                const std::function<void()> &drop)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        open();
        return true;
    case Qt::Key_Delete:
        drop();
        return true;
    default:
        return false;
    }
}

QList<QTreeWidgetItem *> SelectedRows(const QTreeWidget *list)
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            out << list->topLevelItem(i);
    return out;
}

void ForEachSelectedRow(QTreeWidget *list, const std::function<void(QTreeWidgetItem *)> &work)
{
    ForEachSelectedRowWhile(list, [&work](QTreeWidgetItem *row) {
        work(row);
        return true;
    });
}

void ForEachSelectedRowWhile(QTreeWidget *list, const std::function<bool(QTreeWidgetItem *)> &work)
{
    TfrmMain *main = TfrmMain::Instance();
    StatusBarBack end;
    const auto rows = SelectedRows(list);
    int count = 0;
    for (QTreeWidgetItem *row : rows) {
        if (EscapePressed())
            break;
        list->scrollToItem(row);
        if (main)
            main->ShowProgress(++count, int(rows.size()));
        if (!work(row))
            break;
        row->setSelected(false);
    }
}

void DropSelectedRows(QTreeWidget *list, bool ignoreErrors, const std::function<void(QTreeWidgetItem *)> &drop)
{
    TfrmMain *main = TfrmMain::Instance();
    StatusBarBack end;
    int total = int(SelectedRows(list).size());
    bool stopped = false;
    while (!stopped) {
        int count = 0;
        const auto rows = SelectedRows(list);
        for (QTreeWidgetItem *row : rows) {
            if (EscapePressed()) {
                stopped = true;
                break;
            }
            list->scrollToItem(row);
            if (main)
                main->ShowProgress(++count, total);
            try {
                drop(row);
                delete row;
            } catch (const std::exception &) {
                if (SelectedRows(list).size() == 1 || !ignoreErrors)
                    throw;
            }
        }
        const int left = int(SelectedRows(list).size());
        // Another pass over the failed rows while a pass changes their number.
        if (stopped || left == 0 || left == total)
            break;
        total = left;
    }
}

bool ConfirmDropSelectedRows(QTreeWidget *list, const QString &question, unsigned icon,
                             MessageBoxChecks checks, const QString &done,
                             const std::function<void(QTreeWidgetItem *)> &drop)
{
    if (SelectedRows(list).isEmpty())
        return false;
    bool &ignoreErrors = Settings().Option.DelErr;
    checks.insert(checks.begin(), {u"削除時のエラーを無視する"_qs, &ignoreErrors});
    if (ShowCheckMessageBox(question, MB_YESNO | icon | MB_DEFBUTTON2, checks) != IDYES)
        return false;
    DropSelectedRows(list, ignoreErrors, drop);
    ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
    return true;
}

} // namespace vn
