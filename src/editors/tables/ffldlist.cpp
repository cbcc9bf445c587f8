#include "editors/tables/ffldlist.h"

#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vnchoicelists.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnicons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const QString layoutKey()
{
    return SettingsKey(QStringLiteral("GUI\\FIELDLIST"));
}

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QToolButton *toolButton(QToolBar *bar, const char *name, const QString &hint, int image)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MainImage(image));
    b->setToolTip(hint);
    b->setFixedSize(24, 24);
    bar->addWidget(b);
    return b;
}

} // namespace

TFieldChoice SplitFieldChoice(const QStringList &columns, const QStringList &current)
{
    TFieldChoice c;
    for (const QString &col : columns) {
        if (current.contains(col) || current.contains(QuoteIdentifier(col)))
            c.Selected << col;
        else
            c.All << col;
    }
    if (c.All.isEmpty()) {
        c.All = c.Selected;
        c.Selected.clear();
    }
    return c;
}

TfrmFieldList::TfrmFieldList(QWidget *owner) : QDialog(owner)
{
    setObjectName(u"frmFieldList"_qs);
    setWindowTitle(u"項目一覧"_qs);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowIcon(MainImage(12));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(u"pnlTop"_qs);
    pnlTop->setFixedHeight(21);
    lblSelect = new QLabel(u"表示する項目"_qs, pnlTop);
    lblSelect->setObjectName(u"lblSelect"_qs);
    lblSelect->move(4, 3);
    lblAll = new QLabel(u"選択可能な項目"_qs, pnlTop);
    lblAll->setObjectName(u"lblAll"_qs);
    layout->addWidget(pnlTop);

    pnlSelect = new QWidget(this);
    pnlSelect->setObjectName(u"pnlSelect"_qs);
    pnlSelect->installEventFilter(this);
    lstSelect = new QListWidget(pnlSelect);
    lstSelect->setObjectName(u"lstSelect"_qs);
    lstAll = new QListWidget(pnlSelect);
    lstAll->setObjectName(u"lstAll"_qs);
    for (QListWidget *list : {lstSelect, lstAll})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ConnectChoiceLists(lstAll, lstSelect);
    tolInsDel = new QToolBar(pnlSelect);
    tolInsDel->setObjectName(u"tolInsDel"_qs);
    tolInsDel->setOrientation(Qt::Vertical);
    tolInsDel->setIconSize(QSize(16, 16));
    tolInsDel->setFixedSize(24, 96);
    tolInsDel->setContentsMargins(0, 0, 0, 0);
    tolInsDel->layout()->setContentsMargins(0, 0, 0, 0);
    tolInsDel->layout()->setSpacing(0);
    btnInsAll = toolButton(tolInsDel, "btnInsAll", u"全て追加"_qs, 31);
    btnIns = toolButton(tolInsDel, "btnIns", u"追加"_qs, 32);
    btnDel = toolButton(tolInsDel, "btnDel", u"削除"_qs, 33);
    btnDelAll = toolButton(tolInsDel, "btnDelAll", u"全て削除"_qs, 34);
    layout->addWidget(pnlSelect, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(u"pnlBottom"_qs);
    pnlBottom->setFixedHeight(28);
    auto *bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(4, 2, 4, 2);
    bottom->addStretch(1);
    btnSelect = new QPushButton(u"選択(&S)"_qs, pnlBottom);
    btnSelect->setObjectName(u"btnSelect"_qs);
    btnExit = new QPushButton(u"閉じる(&X)"_qs, pnlBottom);
    btnExit->setObjectName(u"btnExit"_qs);
    bottom->addWidget(btnSelect);
    bottom->addWidget(btnExit);
    layout->addWidget(pnlBottom);

    connect(btnIns, &QToolButton::clicked, this, &TfrmFieldList::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmFieldList::btnDelClick);
    connect(btnInsAll, &QToolButton::clicked, this, &TfrmFieldList::btnInsAllClick);
    connect(btnDelAll, &QToolButton::clicked, this, &TfrmFieldList::btnDelAllClick);
    connect(btnSelect, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnExit, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(352, 382);
}

void TfrmFieldList::SetColumns(const QStringList &columns, const QStringList &current)
{
    const TFieldChoice c = SplitFieldChoice(columns, current);
    lstSelect->clear();
    lstAll->clear();
    lstSelect->addItems(c.Selected);
    lstAll->addItems(c.All);
}

QStringList TfrmFieldList::Selected() const
{
    return texts(lstSelect);
}

QStringList TfrmFieldList::Available() const
{
    return texts(lstAll);
}

void TfrmFieldList::btnInsClick()
{
    MoveListItems(lstAll, lstSelect, false);
}

void TfrmFieldList::btnDelClick()
{
    MoveListItems(lstSelect, lstAll, false);
}

void TfrmFieldList::btnInsAllClick()
{
    MoveListItems(lstAll, lstSelect, true);
}

void TfrmFieldList::btnDelAllClick()
{
    MoveListItems(lstSelect, lstAll, true);
}

void TfrmFieldList::pnlSelectResize()
{
    const int w = pnlSelect->width(), h = pnlSelect->height();
    const int listWidth = (w - 40) / 2;
    lstSelect->setGeometry(0, 0, listWidth, h);
    lstAll->setGeometry(w - listWidth, 0, listWidth, h);
    lblAll->move(lstAll->x() + 4, 3);
    tolInsDel->move(w / 2 - 12, h / 2 - 48);
}

bool TfrmFieldList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlSelect && event->type() == QEvent::Resize)
        pnlSelectResize();
    return QDialog::eventFilter(watched, event);
}

void TfrmFieldList::RestoreLayout()
{
    TvnRegistry registry;
    if (!registry.KeyExists(layoutKey()))
        return;
    registry.OpenKey(layoutKey());
    const int state = registry.ReadIntegerDef(u"WindowState"_qs, 0);
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // A dialog minimized at its last close comes back normal.
        resize(registry.ReadIntegerDef(u"Width"_qs, width()), registry.ReadIntegerDef(u"Height"_qs, height()));
    }
    registry.CloseKey();
}

void TfrmFieldList::SaveLayout() const
{
    try {
        TvnRegistry registry;
        registry.OpenKey(layoutKey());
        const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        registry.WriteInteger(u"WindowState"_qs, state);
        if (state == 0) {
            registry.WriteInteger(u"Width"_qs, width());
            registry.WriteInteger(u"Height"_qs, height());
        }
        registry.CloseKey();
    } catch (const platform::RegistryError &e) {
        qWarning("the column chooser's layout was not saved: %s", e.what());
    }
}

void TfrmFieldList::Execute(TfrmObject *window, const QString &owner, QStringList &list,
                            const QString &table)
{
    TfrmFieldList dialog(window);
    dialog.setWindowTitle(u"項目一覧 - "_qs + owner + u'.' + table + u" @ "_qs + window->ServerName());
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    dialog.move(origin.x() + dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
    struct SaveOnExit
    {
        TfrmFieldList &d;
        ~SaveOnExit() { d.SaveLayout(); }
    } save{dialog};
    QStringList columns;
    access::TvnOraQuery *q = window->OpenQueryParams(
        u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME ORDER BY COLUMN_ID"_qs,
        {owner, table});
    for (; !q->Eof(); q->Next())
        columns << q->Fields()[0]->AsString();
    q->Close();
    dialog.SetColumns(columns, list);
    dialog.RestoreLayout();
    if (dialog.exec() == mrOk && dialog.lstSelect->count() > 0)
        list = dialog.Selected();
}

} // namespace vn
