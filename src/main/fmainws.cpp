// The workspace list: the user's favourite objects of every connection,
// registered by dragging them from an object list, listed while their
// connection is open, opened, run, renamed and removed from here.

#include "main/fmain.h"
#include "main/vnmainutil_p.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vninput.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"

#include <QAction>
#include <QActionGroup>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>

namespace vn
{

namespace
{

TvnWorkSpace entryOf(const QTreeWidgetItem *item)
{
    TvnWorkSpace w;
    w.ObjectType = item->data(0, Qt::UserRole).toInt();
    w.Title = item->text(0);
    w.ObjectName = item->text(1);
    w.Schema = item->text(2);
    w.Connect = item->text(3);
    return w;
}

// Takes the list's drag and drop and keys to the main window's handlers.
class WorkSpaceEvents : public QObject
{
public:
    WorkSpaceEvents(TfrmMain *main, TvnListView *list) : QObject(list), m_main(main), m_list(list)
    {
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *d = static_cast<QDropEvent *>(e);
            if (m_main->lstWorkSpaceDragOver(d->source())) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            if (m_main->lstWorkSpaceDragOver(d->source())) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
                QObject *source = d->source();
                Guarded([&] { m_main->lstWorkSpaceDragDrop(source); });
            }
            return true;
        }
        case QEvent::KeyPress: {
            if (m_list->IsEditing())
                return false;
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([&] { m_main->lstWorkSpaceDblClick(); });
                return true;
            }
            if (key == Qt::Key_Delete) {
                Guarded([&] { m_main->mnuWorkSpaceDeleteClick(); });
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    TfrmMain *m_main;
    TvnListView *m_list;
};

} // namespace

void TfrmMain::setupWorkSpace()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->setDragEnabled(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *events = new WorkSpaceEvents(this, list);
    list->viewport()->installEventFilter(events);
    list->installEventFilter(events);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { lstWorkSpaceDblClick(); }); });
    connect(list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 0)
            Guarded([&] { lstWorkSpaceEdited(item); });
    });

    popWorkSpace = new QMenu(this);
    popWorkSpace->setObjectName(u"popWorkSpace"_qs);
    auto item = [this](QMenu *menu, const char *name, const char *caption, auto handler) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
        return a;
    };
    item(popWorkSpace, "mnuWorkSpaceOpenDefine", "定義情報を開く(&O)",
         &TfrmMain::mnuWorkSpaceOpenDefineClick);
    item(popWorkSpace, "mnuWorkSpaceOpenSource", "ソースを開く(&S)",
         &TfrmMain::mnuWorkSpaceOpenSourceClick);
    item(popWorkSpace, "mnuWorkSpaceOpenData", "データを開く(&T)",
         &TfrmMain::mnuWorkSpaceOpenDataClick);
    item(popWorkSpace, "mnuWorkSpaceOpenDataTop", "データを開く(件数指定)(&M)",
         &TfrmMain::mnuWorkSpaceOpenDataTopClick);
    item(popWorkSpace, "mnuWorkSpaceExec", "実行(&E)", &TfrmMain::mnuWorkSpaceExecClick);
    item(popWorkSpace, "mnuWorkSpaceRename", "名前の変更(&R)", &TfrmMain::mnuWorkSpaceRenameClick);
    popWorkSpace->addSeparator();
    item(popWorkSpace, "mnuWorkSpaceDelete", "ワークスペースからオブジェクトを削除する(&D)",
         &TfrmMain::mnuWorkSpaceDeleteClick)
        ->setIcon(MainImage(41));
    popWorkSpace->addSeparator();
    QMenu *align = popWorkSpace->addMenu(u"表示位置(&A)"_qs);
    align->setObjectName(u"mnuWorkSpaceAlign"_qs);
    auto *sides = new QActionGroup(align);
    const std::pair<const char *, const char *> sideItems[] = {{"mnuWorkSpaceTop", "上(&T)"},
                                                               {"mnuWorkSpaceBottom", "下(&B)"},
                                                               {"mnuWorkSpaceLeft", "左(&L)"},
                                                               {"mnuWorkSpaceRight", "右(&R)"}};
    int side = 1;
    for (const auto &[name, caption] : sideItems) {
        QAction *a = align->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setData(side);
        sides->addAction(a);
        connect(a, &QAction::triggered, this, [this, side] { mnuWorkSpaceSideClick(side); });
        ++side;
    }
    QAction *icon = item(popWorkSpace, "mnuWorkSpaceIcon", "アイコン表示(&V)",
                         &TfrmMain::mnuWorkSpaceIconClick);
    QAction *details = item(popWorkSpace, "mnuWorkSpaceList", "リスト表示(&L)",
                            &TfrmMain::mnuWorkSpaceListClick);
    icon->setCheckable(true);
    details->setCheckable(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) {
        popWorkSpacePopup();
        popWorkSpace->exec(list->viewport()->mapToGlobal(pos));
    });    // Icons until the stored layout says otherwise.
    mnuWorkSpaceIconClick();
}

// --- The list ----------------------------------------------------------------------------

void TfrmMain::RefreshWorkSpace(TfrmObject *leaveOut)
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    QStringList keys;
    for (TfrmObject *form : ConnectionWindows())
        if (form != leaveOut)
            keys << form->UserName() + u" @ "_qs + form->ServerName();
    LoadWorkSpace();
    const QSignalBlocker block(list);
    list->setUpdatesEnabled(false);
    list->clear();
    for (const TvnWorkSpace &w : WorkSpaceList()) {
        if (!keys.contains(w.Connect))
            continue;
        QTreeWidgetItem *item = list->AddItem(w.Title, {w.ObjectName, w.Schema, w.Connect});
        item->setData(0, Qt::UserRole, w.ObjectType);
        item->setIcon(0, MainImage(w.ObjectType));
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    }
    list->SetSortState(1);
    list->Sort();
    list->setUpdatesEnabled(true);
}

bool TfrmMain::lstWorkSpaceDragOver(QObject *source) const
{
    if (!source)
        return false;
    for (TfrmObject *form : ConnectionWindows())
        if (source == form->lstObject)
            return true;
    return false;
}

void TfrmMain::lstWorkSpaceDragDrop(QObject *source)
{
    TfrmObject *from = nullptr;
    for (TfrmObject *form : ConnectionWindows())
        if (source == form->lstObject)
            from = form;
    if (!from)
        return;
    // A drop adds as the connection window's own command does.
    from->actAddWorkSpaceExecute();
}

void TfrmMain::openWorkSpaceItems(int page, bool askCount)
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    for (QTreeWidgetItem *item : SelectedInOrder(list)) {
        const TvnWorkSpace w = entryOf(item);
        TfrmObject *form = FindConnectionWindow(w.Connect);
        if (!form)
            continue;
        int rowLimit = 0;
        if (askCount) {
            QString value = QString::number(Settings().Option.DefTopRecord);
            bool makeDefault = false;
            if (!InputQueryEx(QString::fromLatin1(ApplicationTitle), u"レコード件数"_qs, value,
                              {{u"既定値にする"_qs, &makeDefault}}, true))
                return;
            rowLimit = value.trimmed().isEmpty() ? 0 : value.trimmed().toInt();
            if (makeDefault && rowLimit > 0)
                Settings().Option.DefTopRecord = rowLimit;
        }
        form->OpenEditor(w.ObjectType, w.Schema, w.ObjectName, page, true, rowLimit);
    }
}

void TfrmMain::lstWorkSpaceDblClick()
{
    openWorkSpaceItems(Settings().Option.OpenMode, false);
}

void TfrmMain::mnuWorkSpaceOpenDefineClick()
{
    openWorkSpaceItems(0, false);
}

void TfrmMain::mnuWorkSpaceOpenSourceClick()
{
    openWorkSpaceItems(1, false);
}

void TfrmMain::mnuWorkSpaceOpenDataClick()
{
    openWorkSpaceItems(2, false);
}

void TfrmMain::mnuWorkSpaceOpenDataTopClick()
{
    openWorkSpaceItems(2, true);
}

void TfrmMain::mnuWorkSpaceExecClick()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    for (QTreeWidgetItem *item : SelectedInOrder(list)) {
        const TvnWorkSpace w = entryOf(item);
        TfrmObject *form = FindConnectionWindow(w.Connect);
        if (!form)
            continue;
        TvnWindowArgs args;
        args.Owner = w.Schema;
        args.Name = w.ObjectName;
        args.Kind = w.ObjectType;
        OpenWindow(u"TfrmExecProc"_qs, form, args);
    }
}

void TfrmMain::mnuWorkSpaceRenameClick()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    QTreeWidgetItem *item = list->currentItem();
    if (!item || !item->isSelected()) {
        const QList<QTreeWidgetItem *> selected = SelectedInOrder(list);
        item = selected.isEmpty() ? nullptr : selected.first();
    }
    if (!item)
        return;
    item->setData(0, Qt::UserRole + 1, item->text(0));
    list->editItem(item, 0);
}

void TfrmMain::lstWorkSpaceEdited(QTreeWidgetItem *item)
{
    const QVariant before = item->data(0, Qt::UserRole + 1);
    if (!before.isValid() || before.toString() == item->text(0))
        return;
    {
        const QSignalBlocker block(lstWorkSpace);
        item->setData(0, Qt::UserRole + 1, item->text(0));
    }
    const TvnWorkSpace w = entryOf(item);
    ChangeWorkSpace([&w](QList<TvnWorkSpace> &list) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TvnWorkSpace &e) { return e.SameObject(w); });
        if (it != list.end())
            it->Title = w.Title;
    });
}

void TfrmMain::mnuWorkSpaceDeleteClick()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    const QList<QTreeWidgetItem *> selected = SelectedInOrder(list);
    if (selected.isEmpty())
        return;
    QList<TvnWorkSpace> gone;
    for (QTreeWidgetItem *item : selected)
        gone << entryOf(item);
    // One entry per item: an object listed twice keeps its other entry.
    ChangeWorkSpace([&gone](QList<TvnWorkSpace> &list) {
        for (const TvnWorkSpace &w : gone) {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const TvnWorkSpace &e) { return e.SameObject(w); });
            if (it != list.end())
                list.erase(it);
        }
    });
    RefreshWorkSpace();
}

void TfrmMain::popWorkSpacePopup()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    const QList<QTreeWidgetItem *> selected = SelectedInOrder(list);
    const bool any = !selected.isEmpty();
    const int kind = any ? selected.first()->data(0, Qt::UserRole).toInt() : 0;
    auto set = [this](const char *name, bool on) {
        popWorkSpace->findChild<QAction *>(QString::fromLatin1(name))->setEnabled(on);
    };
    set("mnuWorkSpaceOpenDefine", any);
    set("mnuWorkSpaceOpenSource", any);
    set("mnuWorkSpaceOpenData", kind == 45 || kind == 47 || kind == 61);
    set("mnuWorkSpaceOpenDataTop", true);
    set("mnuWorkSpaceExec", kind >= 51 && kind <= 54);
    set("mnuWorkSpaceRename", any);
    set("mnuWorkSpaceDelete", any);
    auto *align = popWorkSpace->findChild<QMenu *>(u"mnuWorkSpaceAlign"_qs);
    align->menuAction()->setEnabled(list->isVisible());
    for (QAction *a : align->actions())
        a->setChecked(a->data().toInt() == WorkSpaceAlign());
    const int style = list->property("vnViewStyle").toInt();
    popWorkSpace->findChild<QAction *>(u"mnuWorkSpaceIcon"_qs)->setChecked(style == 0);
    popWorkSpace->findChild<QAction *>(u"mnuWorkSpaceList"_qs)->setChecked(style == 3);
}

void TfrmMain::mnuWorkSpaceSideClick(int align)
{
    if (lstWorkSpace->isHidden())
        return;
    PlaceWorkSpace(align);
    if (!ChildForms().isEmpty())
        RefreshWorkSpace();
}

void TfrmMain::mnuWorkSpaceIconClick()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    list->setProperty("vnViewStyle", 0);
    // Icons with their titles only: the other columns and the header go.
    list->setHeaderHidden(true);
    for (int c = 1; c < list->columnCount(); ++c)
        list->setColumnHidden(c, true);
}

void TfrmMain::mnuWorkSpaceListClick()
{
    auto *list = static_cast<TvnListView *>(lstWorkSpace);
    list->setProperty("vnViewStyle", 3);
    list->setHeaderHidden(false);
    for (int c = 1; c < list->columnCount(); ++c)
        list->setColumnHidden(c, false);
}

} // namespace vn
