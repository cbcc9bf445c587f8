// The connection window's object tree and object list, the open and
// new-object actions on them, and the factories that reach the editors.

#include "main/fobject.h"
#include "main/vnmainutil_p.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vninput.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fproject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "main/vnobjlist.h"
#include "main/vnscript.h"
#include "platform/filewriter.h"
#include "platform/vnevents.h"
#include "sqltext/vnsqlsplit.h"

#include <QAbstractItemDelegate>
#include <QBuffer>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const kObjectKey = "GUI\\OBJECT";
constexpr int kTreeWidth = 200;

// The tree's width on a first start: enough for the longest kind name at the
// depth where kinds hang (database, user, kind), so that no two kinds are
// cut to the same beginning.
int firstTreeWidth(const QTreeWidget *tree)
{
    int text = 0;
    for (TvnObjectKind kind = 0; kind < ObjectKind::Unknown; ++kind)
        text = std::max(text, tree->fontMetrics().horizontalAdvance(KindToObjectType(kind)));
    const QStyle *style = tree->style();
    const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    // The item's margins around icon and text, the frame and a vertical
    // scroll bar for a long user list.
    const int margins = 4 * style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 8;
    const int chrome = 2 * tree->frameWidth() +
                       style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    return std::max(kTreeWidth, 3 * tree->indentation() + icon + margins + text + chrome);
}

// The depth of a tree node: 0 for the root.
int nodeImage(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : 0;
}

QToolButton *toolButton(QToolBar *bar, const char *name, int image, const char *hint)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MainImage(image));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// The script output options are a service rather than a window class.
bool windowExists(const QString &className)
{
    if (className == u"TfrmScriptOption"_qs)
        return bool(TvnWindowFactories::ScriptOptions());
    return TvnWindowFactories::Has(className);
}

// Restores the list's change handler, the status panel and the cursor
// however the work ends.
struct ListWork
{
    bool &listChangeOn;
    TfrmObject *window;
    ~ListWork()
    {
        listChangeOn = true;
        window->lstObjectChange();
    }
};

} // namespace

// --- Controls --------------------------------------------------------------------

void TfrmObject::createControls()
{
    const TvnOption &o = Settings().Option;

    pnlTree = new QWidget;
    pnlTree->setObjectName(u"pnlTree"_qs);
    pnlTree->setMinimumWidth(30);
    pnlTool = new QToolBar(pnlTree);
    pnlTool->setObjectName(u"pnlTool"_qs);
    pnlTool->setIconSize(QSize(16, 16));
    btnTree1 = toolButton(pnlTool, "btnTree1", 75, "ユーザー→オブジェクト順に表示");
    btnTree2 = toolButton(pnlTool, "btnTree2", 76, "オブジェクト→ユーザー順に表示");
    for (QToolButton *b : {btnTree1, btnTree2}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        connect(b, &QToolButton::clicked, this, [this] { Guarded([this] { btnTreeClick(); }); });
    }
    (o.TreeSort == 1 ? btnTree2 : btnTree1)->setChecked(true);
    pnlTool->addSeparator();
    btnLevel0 = toolButton(pnlTool, "btnLevel0", 94, "データベース選択時にオブジェクト一覧を表示する");
    btnLevel1 = toolButton(pnlTool, "btnLevel1", 95, "ユーザー選択時に従属オブジェクトを表示する");
    btnLevel0->setCheckable(true);
    btnLevel1->setCheckable(true);
    btnLevel0->setChecked(o.ShowLevel0);
    btnLevel1->setChecked(o.ShowLevel1);
    connect(btnLevel0, &QToolButton::clicked, this, [this] { btnLevel0Click(); });
    connect(btnLevel1, &QToolButton::clicked, this, [this] { btnLevel1Click(); });
    // The user box gets a row of its own: beside the buttons a narrow tree
    // panel would push it into the tool bar's overflow.
    cmbTree = new QComboBox(pnlTree);
    cmbTree->setObjectName(u"cmbTree"_qs);
    cmbTree->addItems({u"すべてのユーザー"_qs, u"ログインユーザー"_qs, u"設定"_qs});
    connect(cmbTree, &QComboBox::activated, this, [this] { Guarded([this] { cmbTreeChange(); }); });

    lstTree = new QTreeWidget(pnlTree);
    lstTree->setObjectName(u"lstTree"_qs);
    lstTree->setHeaderHidden(true);
    lstTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeTimer = new QTimer(this);
    m_treeTimer->setSingleShot(true);
    m_treeTimer->setInterval(50);
    connect(m_treeTimer, &QTimer::timeout, this, [this] { Guarded([this] { lstTreeChange(); }); });
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] {
        if (m_treeChangeOn)
            m_treeTimer->start();
    });
    connect(lstTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        popTreePopup();
        popTree->exec(lstTree->viewport()->mapToGlobal(pos));
    });
    auto *treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(pnlTool);
    treeLayout->addWidget(cmbTree);
    treeLayout->addWidget(lstTree, 1);

    auto *right = new QWidget;
    pnlFind = new QWidget(right);
    pnlFind->setObjectName(u"pnlFind"_qs);
    auto *findBar = new QToolBar(pnlFind);
    findBar->setIconSize(QSize(16, 16));
    btnWhere = toolButton(findBar, "btnWhere", 23, "オブジェクト名検索");
    connect(btnWhere, &QToolButton::clicked, this, [this] { Guarded([this] { btnWhereClick(); }); });
    cmbFind = new TvnComboBox(pnlFind);
    cmbFind->setObjectName(u"cmbFind"_qs);
    cmbFind->setEditable(true);
    cmbFind->setMaxVisibleItems(20);
    cmbFind->setInsertPolicy(QComboBox::NoInsert);
    cmbFind->setCharCase(o.UserLowerName ? TvnComboBox::ecNormal : TvnComboBox::ecUpperCase);
    cmbFind->setMinimumContentsLength(20);
    // The search button before the box is all that names it on the screen.
    cmbFind->setAccessibleName(btnWhere->toolTip());
    cmbFind->installEventFilter(this);
    cmbFind->lineEdit()->installEventFilter(this);
    btnGrep = new QToolButton(pnlFind);
    btnGrep->setObjectName(u"btnGrep"_qs);
    btnGrep->setIcon(MainImage(24));
    btnGrep->setToolTip(u"全文検索"_qs);
    btnGrep->setAutoRaise(true);
    connect(btnGrep, &QToolButton::clicked, this, [this] { Guarded([this] { actGrepExecute(); }); });
    auto *findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->setSpacing(2);
    findLayout->addWidget(findBar);
    findLayout->addWidget(cmbFind, 1);
    findLayout->addWidget(btnGrep);
    pnlFind->setVisible(o.Find);

    lstObject = new TvnListView(right);
    lstObject->setObjectName(u"lstObject"_qs);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstObject->setDragEnabled(true);
    lstObject->setDragDropMode(QAbstractItemView::DragOnly);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    lstObject->setIconSize(QSize(16, 16));
    lstObject->installEventFilter(this);
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_listChangeOn)
            lstObjectChange();
    });
    connect(lstObject, &QTreeWidget::itemClicked, this, [this] { mnuObjectClick(); });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded([this] { actOpenExecute(); }); });
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        mnuObjectClick();
        mnuObject->exec(lstObject->viewport()->mapToGlobal(pos));
    });
    connect(lstObject, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (item != m_editItem || column != 0)
            return;
        m_editItem = nullptr;
        const QString old = m_editOldName;
        Guarded([&] { lstObjectEdited(item, old, item->text(0)); });
    });
    connect(lstObject->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // A cancelled edit leaves the caption as it was.
        if (m_editItem) {
            m_editItem->setFlags(m_editItem->flags() & ~Qt::ItemIsEditable);
            m_editItem = nullptr;
        }
    });
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    rightLayout->addWidget(pnlFind);
    rightLayout->addWidget(lstObject, 1);

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(u"spl1"_qs);
    spl1->setChildrenCollapsible(false);
    spl1->addWidget(pnlTree);
    spl1->addWidget(right);
    spl1->setStretchFactor(1, 1);
    spl1->setSizes({firstTreeWidth(lstTree), 500});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spl1);
    resize(720, 420);
}

void TfrmObject::createActions()
{
    auto make = [this](const QString &name, const QString &caption, int image) {
        auto *a = new QAction(caption, this);
        a->setObjectName(name);
        if (image >= 0)
            a->setIcon(MainImage(image));
        return a;
    };
    auto guarded = [this](QAction *a, void (TfrmObject::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    mnuObject = new QMenu(u"オブジェクトリスト(&O)"_qs, this);
    mnuObject->setObjectName(u"mnuObject"_qs);
    QAction *open = make(u"actOpen"_qs, u"開く(&O)"_qs, 17);
    QAction *define = make(u"actOpenDefine"_qs, u"定義情報を開く"_qs, 17);
    QAction *source = make(u"actOpenSource"_qs, u"ソースを開く"_qs, -1);
    QAction *data = make(u"actOpenData"_qs, u"データを開く"_qs, -1);
    QAction *top = make(u"actOpenDataTop"_qs, u"データを開く(件数指定)"_qs, -1);
    guarded(open, &TfrmObject::actOpenExecute);
    guarded(define, &TfrmObject::actOpenDefineExecute);
    guarded(source, &TfrmObject::actOpenSourceExecute);
    guarded(data, &TfrmObject::actOpenDataExecute);
    guarded(top, &TfrmObject::actOpenDataTopExecute);
    mnuObject->addActions({open, define, source, data, top});
    mnuObject->addSeparator();

    QAction *newOne = make(u"actNew"_qs, u"新規作成(&N)"_qs, -1);
    connect(newOne, &QAction::triggered, this,
            [this] { Guarded([this] { actNewExecute(SelectedNodeKind()); }); });
    mnuObject->addAction(newOne);
    mnuNew = mnuObject->addMenu(u"新規作成(&N)"_qs);
    mnuNew->setObjectName(u"mnuNew"_qs);
    for (const TvnNewAction &n : NewObjectActions()) {
        QAction *a = make(n.Name, n.Caption, n.Kind);
        connect(a, &QAction::triggered, this,
                [this, kind = n.Kind] { Guarded([&] { actNewExecute(kind); }); });
        mnuNew->addAction(a);
    }

    popTree = new QMenu(this);
    popTree->setObjectName(u"popTree"_qs);
    popTree->addAction(newOne);
    popTree->addMenu(mnuNew);
    createObjectActions();
}

QAction *TfrmObject::objectAction(const char *name) const
{
    return findChild<QAction *>(QString::fromLatin1(name));
}

// --- Item facts ---------------------------------------------------------------------

int TfrmObject::ItemKind(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

QString TfrmObject::ItemOwner(const QTreeWidgetItem *item)
{
    return item ? item->text(1) : QString();
}

QString TfrmObject::ItemType(const QTreeWidgetItem *item)
{
    return item ? item->text(2) : QString();
}

QString TfrmObject::ItemName(const QTreeWidgetItem *item)
{
    if (!item)
        return {};
    const QVariant name = item->data(0, NameRole);
    return name.isValid() ? name.toString() : item->text(0);
}

TvnItemObject TfrmObject::ItemObject(const QTreeWidgetItem *item)
{
    TvnItemObject o;
    o.Kind = ItemKind(item);
    o.Owner = ItemOwner(item);
    o.Name = ItemName(item);
    if (item) {
        o.Partition = item->data(0, PartitionRole).toString();
        if (o.Kind == 66)
            o.Table = item->text(4);
    }
    return o;
}

int TfrmObject::SelectedNodeKind() const
{
    const QTreeWidgetItem *node = lstTree->currentItem();
    if (!node)
        return 0;
    const int level = NodeLevel(node);
    if (Settings().Option.TreeSort == 0)
        return level == 2 ? nodeImage(node) : 0;
    // Tree by kind: the kind node itself or the kind above a user.
    if (level == 1)
        return nodeImage(node);
    if (level == 2)
        return nodeImage(node->parent());
    return 0;
}

// --- The tree -----------------------------------------------------------------------

void TfrmObject::BuildTree()
{
    const TvnOption &o = Settings().Option;
    TvnTreeInput in;
    in.Server = ServerName();
    GetUserList(in.Users, false);
    in.LoginUser = UserName();
    in.OpenUser = m_openUser;
    in.TreeSort = o.TreeSort;
    in.UserDisplayMode = UserDisplayMode;
    in.Filter = StoredSchemaFilter(ServerName());
    in.UserFirst = o.UserFirst;
    in.Kinds = TreeKinds(o, ServerVersion);
    in.ShowSynonyms = o.TypeSynonym;
    in.ShowDBLinks = o.TypeDBLink;
    const TvnTreeNodeDef root = BuildTreeNodes(in);

    cmbTree->setCurrentIndex(UserDisplayMode);
    btnLevel1->setToolTip(o.TreeSort == 0 ? u"ユーザー選択時にオブジェクト一覧を表示する"_qs
                                          : u"オブジェクトタイプ選択時にオブジェクト一覧を表示する"_qs);
    // A rebuild never refills the list: its change handler is off while the
    // selection is set.
    m_treeChangeOn = false;
    m_treeTimer->stop();
    lstTree->setUpdatesEnabled(false);
    struct Restore
    {
        TfrmObject *w;
        ~Restore()
        {
            w->lstTree->setUpdatesEnabled(true);
            w->m_treeChangeOn = true;
        }
    } restore{this};
    lstTree->clear();
    QTreeWidgetItem *selected = nullptr;
    std::function<QTreeWidgetItem *(const TvnTreeNodeDef &, QTreeWidgetItem *)> add =
        [&](const TvnTreeNodeDef &def, QTreeWidgetItem *parent) {
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(lstTree);
            item->setText(0, def.Text);
            item->setIcon(0, MainImage(def.Image));
            item->setData(0, Qt::UserRole, def.Image);
            for (const TvnTreeNodeDef &child : def.Children)
                add(child, item);
            if (def.Selected)
                selected = item;
            return item;
        };
    QTreeWidgetItem *top = add(root, nullptr);
    top->setExpanded(true);
    if (selected) {
        lstTree->setCurrentItem(selected);
        selected->setExpanded(true);
        if (selected != top)
            lstTree->scrollToItem(selected, QAbstractItemView::PositionAtTop);
    }
}

void TfrmObject::lstTreeChange()
{
    RefreshList(false);
}

void TfrmObject::btnTreeClick()
{
    Settings().Option.TreeSort = btnTree2->isChecked() ? 1 : 0;
    BuildTree();
}

void TfrmObject::btnLevel0Click()
{
    Settings().Option.ShowLevel0 = btnLevel0->isChecked();
}

void TfrmObject::btnLevel1Click()
{
    Settings().Option.ShowLevel1 = btnLevel1->isChecked();
}

void TfrmObject::cmbTreeChange()
{
    const int index = cmbTree->currentIndex();
    if (index == 2 && !TfrmProject::Execute(this)) {
        cmbTree->setCurrentIndex(UserDisplayMode);
        lstTree->setFocus();
        return;
    }
    UserDisplayMode = index;
    BuildTree();
    lstTree->setFocus();
}

void TfrmObject::popTreePopup()
{
    mnuObjectClick();
    TvnObjectMenuContext c;
    c.NodeImage = nodeImage(lstTree->currentItem());
    c.HasWindow = windowExists;
    for (const TvnControlState &s : TreePopupStates(c))
        if (QAction *a = findChild<QAction *>(s.Name)) {
            a->setEnabled(s.Enabled);
            a->setVisible(s.Visible);
        }
}

// --- The list -----------------------------------------------------------------------

void TfrmObject::saveColumnWidths()
{
    if (lstObject->columnCount() == 0 || ColumnKeyPrefix.isEmpty())
        return;
    TvnRegistry &reg = SettingsRegistry();
    const QString key = SettingsKey(QString::fromLatin1(kObjectKey));
    platform::Registry::Transaction t(reg);
    reg.createKey(key);
    for (int i = 0; i < lstObject->columnCount(); ++i)
        reg.writeInteger(key, ColumnKeyPrefix + QString::number(i), lstObject->columnWidth(i));
    t.commit();
}

void TfrmObject::RefreshList(bool ignoreFind)
{
    SQLWaitCursor wait;
    try {
        saveColumnWidths();
    } catch (const std::exception &e) {
        qWarning("could not keep the list's column widths: %s", e.what());
    }
    m_listChangeOn = false;
    m_qryObject->Close();
    m_qryObject->SetSQL({});
    m_editItem = nullptr;
    lstObject->clear();
    lstObject->setColumnCount(0);
    ColumnKeyPrefix.clear();
    m_listChangeOn = true;
    lstObjectChange();

    const QTreeWidgetItem *node = lstTree->currentItem();
    if (!node)
        return;
    const TvnOption &o = Settings().Option;
    const int level = NodeLevel(node);
    const TvnListTarget target =
        ListTargetOf(level, node->text(0), node->parent() ? node->parent()->text(0) : QString(),
                     o.TreeSort, o.ShowLevel0, o.ShowLevel1, UserDisplayMode, UserName());
    if (!target.Show)
        return;
    const QStringList filter = StoredSchemaFilter(ServerName());

    QString pattern = u"%"_qs;
    const QString findText = cmbFind->currentText();
    if (o.Find && !ignoreFind && !findText.isEmpty()) {
        pattern = NamePattern(findText, o.FindAuto);
        const auto remember = [&findText](QStringList &history) {
            history.removeAll(findText);
            history.prepend(findText);
        };
        QStringList history;
        for (int i = 0; i < cmbFind->count(); ++i)
            history << cmbFind->itemText(i);
        try {
            // The words as the file holds them now: another copy of the
            // program may have kept some meanwhile.
            history = ChangeWhereHistory(u"%"_qs, u"%"_qs, remember);
        } catch (const std::exception &e) {
            qWarning("could not keep the find history: %s", e.what());
            remember(history);
            history = history.mid(0, 20);
        }
        cmbFind->clear();
        cmbFind->addItems(history);
        cmbFind->setCurrentIndex(0);
        cmbFind->lineEdit()->selectAll();
    }

    TvnObjectQueryInput in;
    in.Kind = target.Kind;
    in.OwnerClause = OwnerClause(target.Owner, UserDisplayMode, filter);
    in.Pattern = pattern;
    in.ServerVersion = ServerVersion;
    in.IsDBA = IsDBA;
    in.TreeData = o.TreeData;
    const TvnObjectQuery query = ObjectListQuery(in);

    ColumnKeyPrefix = query.Columns.Prefix;
    TvnRegistry &reg = SettingsRegistry();
    const QString key = SettingsKey(QString::fromLatin1(kObjectKey));
    try {
        reg.createKey(key);
    } catch (const std::exception &e) {
        qWarning("could not create %s: %s", qPrintable(key), e.what());
    }
    reg.OpenKey(key);
    for (int i = 0; i < query.Columns.Captions.size(); ++i) {
        const int width =
            reg.ReadIntegerDef(ColumnKeyPrefix + QString::number(i), query.Columns.Widths.value(i, 100));
        lstObject->AddColumn(query.Columns.Captions[i], width,
                             query.Columns.RightAligned.contains(i) ? Qt::AlignRight : Qt::AlignLeft);
    }
    reg.CloseKey();
    m_qryObject->SetSQL(query.Lines);
    fillObjects(target.Kind == u"%"_qs, query.NameFields);
}

void TfrmObject::fillObjects(bool everyKind, bool nameFields)
{
    m_listChangeOn = false;
    ListWork work{m_listChangeOn, this};
    if (m_main)
        m_main->ShowProgress(0, 0);
    const bool progress = Settings().Option.Progress;
    if (!progress)
        lstObject->setUpdatesEnabled(false);
    struct Finish
    {
        TfrmObject *w;
        ~Finish()
        {
            w->lstObject->setUpdatesEnabled(true);
            try {
                w->m_qryObject->Close();
            } catch (const std::exception &e) {
                qWarning("closing the object query: %s", e.what());
            }
        }
    } finish{this};

    access::TvnOraQuery *q = m_qryObject.get();
    q->Open();
    const int fields = q->Fields().Count();
    const int shown = nameFields ? fields - 2 : fields;
    QHash<QString, QIcon> icons;
    QHash<QString, int> kinds;
    QSet<QString> links;
    QList<QTreeWidgetItem *> pending;
    QElapsedTimer tick;
    tick.start();
    auto flush = [&] {
        lstObject->addTopLevelItems(pending);
        pending.clear();
    };
    for (; !q->Eof(); q->Next()) {
        const QString type = q->Fields()[0]->AsString();
        auto *item = new QTreeWidgetItem;
        item->setText(0, q->Fields()[1]->AsString());
        for (int i = 2; i < shown; ++i)
            item->setText(i - 1, q->Fields()[i]->AsString());
        if (nameFields) {
            item->setData(0, NameRole, q->Fields()[shown]->AsString());
            item->setData(0, PartitionRole, q->Fields()[shown + 1]->AsString());
        }
        // Every-kind lists read links twice: from ALL_OBJECTS and from the
        // link view; one row each is enough.
        if (everyKind && type == u"DATABASE LINK"_qs) {
            const QString key = item->text(1) + u'\n' + item->text(0);
            if (links.contains(key)) {
                delete item;
                continue;
            }
            links.insert(key);
        }
        auto k = kinds.constFind(type);
        if (k == kinds.constEnd()) {
            k = kinds.insert(type, ObjectTypeToKind(type));
            icons.insert(type, MainImage(*k));
        }
        item->setData(0, Qt::UserRole, *k);
        item->setIcon(0, icons.value(type));
        pending << item;
        if (tick.elapsed() >= 100) {
            flush();
            if (EscapePressed())
                break;
            if (progress)
                lstObject->viewport()->repaint();
            tick.restart();
        }
    }
    flush();
    lstObject->Sort();
}

void TfrmObject::btnWhereClick()
{
    RefreshList(false);
}

void TfrmObject::cmbFindEnter()
{
    // The usual editing keys work in the box: the list's copy and paste give
    // their shortcuts up meanwhile.
    for (const char *name : {"actCopy", "actPaste"})
        if (QAction *a = objectAction(name))
            a->setShortcut({});
}

void TfrmObject::lstObjectEnter()
{
    QAction *copy = objectAction("actCopy");
    QAction *paste = objectAction("actPaste");
    if (!copy || !paste || !copy->shortcut().isEmpty() || !paste->shortcut().isEmpty())
        return;
    // The keys show in the menu; the main window's copy and paste, which own
    // them, run these two while the list has the focus.
    for (QAction *a : {copy, paste})
        a->setShortcutContext(Qt::WidgetShortcut);
    copy->setShortcut(QKeySequence::Copy);
    paste->setShortcut(QKeySequence::Paste);
    if (TfrmMain *main = m_main)
        for (const char *name : {"actEditCopy", "actEditPaste"})
            if (auto *a = main->findChild<QAction *>(QString::fromLatin1(name)))
                (name[7] == 'C' ? copy : paste)->setShortcut(a->shortcut());
}

void TfrmObject::lstObjectChange()
{
    // The actions that act on the selection follow it, also when it is made
    // by the keyboard.
    mnuObjectClick();
    if (m_main)
        m_main->ShowObjectCount();
}

bool TfrmObject::lstObjectEditing(QTreeWidgetItem *item) const
{
    return item && CanRenameInPlace(ItemKind(item), ItemOwner(item), UserName());
}

void TfrmObject::lstObjectStartEdit()
{
    QTreeWidgetItem *item = lstObject->currentItem();
    if (!item || !item->isSelected() || !lstObjectEditing(item))
        return;
    m_editOldName = item->text(0);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_editItem = item;
    lstObject->editItem(item, 0);
}

bool TfrmObject::lstObjectEdited(QTreeWidgetItem *item, const QString &oldName, QString newName)
{
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (!Settings().Option.UserLowerName)
        newName = AsciiUpper(newName);
    QSignalBlocker block(lstObject);
    item->setText(0, newName);
    if (newName == oldName)
        return true;
    try {
        ExecSQL(RenameStatement(oldName, newName));
    } catch (...) {
        item->setText(0, oldName);
        throw;
    }
    if (item->data(0, NameRole).isValid())
        item->setData(0, NameRole, newName);
    return true;
}

void TfrmObject::mnuObjectClick()
{
    TvnObjectMenuContext c;
    c.NewKind = SelectedNodeKind();
    c.NodeImage = nodeImage(lstTree->currentItem());
    c.Version = ServerVersion;
    const QList<QTreeWidgetItem *> selected = lstObject->selectedItems();
    c.SelectedCount = int(selected.size());
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
        if (lstObject->topLevelItem(i)->isSelected()) {
            c.FirstSelectedKind = ItemKind(lstObject->topLevelItem(i));
            break;
        }
    c.CopyListEmpty = CopyList().isEmpty();
    c.HasEditor = [](int kind) { return TvnWindowFactories::Has(EditorClassForKind(kind)); };
    c.HasWindow = windowExists;
    for (const TvnControlState &s : ObjectMenuStates(c)) {
        if (s.Name == u"mnuNew"_qs) {
            mnuNew->menuAction()->setVisible(s.Visible);
        } else if (QAction *a = findChild<QAction *>(s.Name)) {
            a->setEnabled(s.Enabled);
            a->setVisible(s.Visible);
        }
    }
    if (QAction *a = objectAction("actNew"))
        a->setIcon(MainImage(c.NewKind));
}

bool TfrmObject::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lstObject) {
        if (e->type() == QEvent::FocusIn)
            lstObjectEnter();
        if (e->type() == QEvent::KeyPress && !m_editItem) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_F2) {
                lstObjectStartEdit();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([this] { actOpenExecute(); });
                return true;
            }
            if (key == Qt::Key_Delete) {
                if (QAction *a = objectAction("actDelete"); a && a->isEnabled())
                    a->trigger();
                return true;
            }
        }
    } else if (watched == cmbFind || (cmbFind && watched == cmbFind->lineEdit())) {
        if (e->type() == QEvent::FocusIn)
            cmbFindEnter();
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded([this] { btnWhereClick(); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TfrmObject::event(QEvent *e)
{
    if (e->type() == platform::WM_RELOAD) {
        Guarded([this] { RefreshList(false); });
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

// --- Layout -------------------------------------------------------------------------

void TfrmObject::LoadWindowState()
{
    TvnRegistry &reg = SettingsRegistry();
    const QString key = SettingsKey(QString::fromLatin1(kObjectKey));
    try {
        reg.createKey(key);
    } catch (const std::exception &e) {
        qWarning("could not create %s: %s", qPrintable(key), e.what());
    }
    reg.OpenKey(key);
    QWidget *frame = parentWidget() ? parentWidget() : this;
    int state = 0;
    if (m_main && m_main->ChildForms().size() == 1)
        state = reg.ReadIntegerDef(u"WindowState"_qs, 0);
    if (state == 2) {
        frame->showMaximized();
    } else if (const int height = reg.ReadIntegerDef(u"Height"_qs, 0); height > 0 || !m_main) {
        frame->resize(reg.ReadIntegerDef(u"Width"_qs, frame->width()),
                      height > 0 ? height : frame->height());
    } else {
        // Without a saved size the window takes the work area's whole height
        // at its top, so that the tree and the list show all they can.
        const QRect area = m_main->WorkArea();
        frame->setGeometry(0, 0, std::min(reg.ReadIntegerDef(u"Width"_qs, frame->width()),
                                          area.width()),
                           area.height());
    }
    // Before the window is first laid out the panel has no width of its
    // own yet: a first logon starts with the tree at its designed width.
    const int tree = std::max(reg.ReadIntegerDef(u"TreeWidth"_qs, firstTreeWidth(lstTree)),
                              pnlTree->minimumWidth());
    const int total = spl1->width();
    spl1->setSizes({tree, std::max(1, total - tree)});
    reg.CloseKey();
}

void TfrmObject::SaveWindowState()
{
    saveColumnWidths();
    TvnRegistry &reg = SettingsRegistry();
    const QString key = SettingsKey(QString::fromLatin1(kObjectKey));
    platform::Registry::Transaction t(reg);
    reg.createKey(key);
    reg.OpenKey(key);
    QWidget *frame = parentWidget() ? parentWidget() : this;
    const int state = frame->isMaximized() ? 2 : (frame->isMinimized() ? 1 : 0);
    reg.WriteInteger(u"WindowState"_qs, state);
    if (state == 0) {
        reg.WriteInteger(u"Width"_qs, frame->width());
        reg.WriteInteger(u"Height"_qs, frame->height());
    }
    // A window never laid out on screen has no width worth keeping.
    if (spl1->isVisible())
        reg.WriteInteger(u"TreeWidth"_qs, spl1->sizes().value(0));
    reg.CloseKey();
    t.commit();
}

// --- Per-item frame and the open actions -----------------------------------------------

void TfrmObject::ForSelectedItems(const std::function<void(QTreeWidgetItem *)> &work)
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
        if (lstObject->topLevelItem(i)->isSelected())
            items << lstObject->topLevelItem(i);
    if (items.isEmpty())
        return;
    SQLWaitCursor wait;
    m_listChangeOn = false;
    ListWork restore{m_listChangeOn, this};
    const int total = int(items.size());
    for (int i = 0; i < total; ++i) {
        if (m_main)
            m_main->ShowProgress(i + 1, total);
        work(items[i]);
        items[i]->setSelected(false);
        if (EscapePressed())
            break;
    }
}

void TfrmObject::openSelected(int page, int rowLimit)
{
    ForSelectedItems([&](QTreeWidgetItem *item) {
        OpenEditor(ItemKind(item), ItemOwner(item), ItemName(item), page, false, rowLimit);
    });
}

void TfrmObject::actOpenExecute()
{
    openSelected(Settings().Option.OpenMode, 0);
}

void TfrmObject::actOpenDefineExecute()
{
    openSelected(0, 0);
}

void TfrmObject::actOpenSourceExecute()
{
    openSelected(1, 0);
}

void TfrmObject::actOpenDataExecute()
{
    openSelected(2, 0);
}

void TfrmObject::actOpenDataTopExecute()
{
    QAction *a = objectAction("actOpenDataTop");
    TvnOption &o = Settings().Option;
    QString value = QString::number(o.DefTopRecord);
    bool asDefault = false;
    if (!InputQueryEx(a ? a->text() : QString(), u"レコード件数"_qs, value,
                      {{u"既定値にする"_qs, &asDefault}}, true))
        return;
    const int rows = TrimBlanks(value).isEmpty() ? 0 : TrimBlanks(value).toInt();
    if (asDefault && rows > 0)
        o.DefTopRecord = rows;
    openSelected(2, rows);
}

void TfrmObject::actNewExecute(int kind)
{
    OpenEditor(kind, UserName(), QString(), 0, false, 0);
}

// --- Factories -----------------------------------------------------------------------

QWidget *TfrmObject::OpenEditor(int kind, const QString &owner, const QString &name, int page,
                                bool follow, int rowLimit)
{
    // An in-place edit of the list ends before the editor opens.
    if (m_main && m_main->cmbDBName)
        m_main->cmbDBName->setFocus();
    const QString cls = EditorClassForKind(kind);
    if (cls.isEmpty() || !m_main)
        return nullptr;
    try {
        QWidget *form = m_main->OpenWindow(cls, this, EditorArgs(kind, owner, name, page, rowLimit));
        if (form && kind == 60 && follow)
            if (auto *open = form->findChild<QAction *>(u"actOpen"_qs))
                open->trigger();
        return form;
    } catch (...) {
        // Whatever kept the editor from opening means nothing opened.
        return nullptr;
    }
}

bool TfrmObject::WriteObjectScript(int kind, const QString &owner, const QString &name,
                                   QIODevice &out, const QString &targetOwner,
                                   const QString &targetName)
{
    if (!KindHasScript(kind))
        return true;
    const TvnWindowClass *cls = TvnWindowFactories::Find(EditorClassForKind(kind));
    if (!cls || !cls->WriteScript)
        return false;
    TvnWindowArgs args = EditorArgs(kind, owner, name, 0, 0);
    // Every writer names the copy itself: rewriting its text afterwards
    // would lose what stands between CREATE and the name.
    args.TargetOwner = targetOwner;
    args.TargetName = targetName;
    args.IncludeIndexes = kind == 45 && Settings().ScriptOption.Index;
    const qint64 before = out.pos();
    try {
        cls->WriteScript(this, args, out);
    } catch (const platform::FileWriteError &) {
        // A file that cannot be written ends the output, said as it is.
        throw;
    } catch (...) {
        // A definition that cannot be loaded writes nothing.
        return false;
    }
    return out.pos() > before;
}

QStringList TfrmObject::ScriptToRun(int kind, const QString &owner, const QString &name,
                                    const QString &targetOwner, const QString &targetName,
                                    bool withIndexes)
{
    TScriptOption &so = Settings().ScriptOption;
    struct Restore
    {
        TScriptOption saved;
        ~Restore() { Settings().ScriptOption = saved; }
    } restore{so};
    so.Insert = false;
    so.Schema = 0;
    so.Index = withIndexes;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteObjectScript(kind, owner, name, buffer, targetOwner, targetName);
    // A name or literal holding line breaks (and a "/" line among them)
    // stays whole in its line, never a statement of its own.
    QStringList lines = SplitCodeLines(QString::fromUtf8(buffer.data()));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TfrmObject::WriteGrantScript(const QString &owner, const QString &name, QIODevice &out)
{
    SQLWaitCursor wait;
    QList<TvnGrantRow> rows;
    access::TvnOraQuery *q = OpenQueryParams(GrantScriptQuery(IsDBA), {owner, name});
    for (; !q->Eof(); q->Next())
        rows.push_back({q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                        q->Fields()[2]->AsString(), q->Fields()[3]->AsString()});
    q->Close();
    WriteScriptLines(out, GrantScriptLines(rows, owner, Settings().ScriptOption.Schema, UserName()));
}

void TfrmObject::SaveSourceBefore(const QString &owner, const QString &name, int kind)
{
    saveSource(false, owner, name, kind);
}

void TfrmObject::SaveSourceAfter(const QString &owner, const QString &name, int kind)
{
    saveSource(true, owner, name, kind);
}

void TfrmObject::saveSource(bool after, const QString &owner, const QString &name, int kind)
{
    const TvnOption &o = Settings().Option;
    if (!(after ? o.SaveAfterSource : o.SaveBeforeSource))
        return;
    const QString root = after ? o.SaveAfterSrcDir : o.SaveBeforeSrcDir;
    const QString type = KindToObjectType(kind);
    const QString folder = PathUnder(root, {owner, type});
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("cannot create the folder " + folder).toStdString());

    QString base = name;
    const QString table = ScriptNameTableFor(Settings().ScriptOption.NameTable, ServerName());
    if (!table.isEmpty()) {
        if (const std::optional<QString> quoted = QuotedScriptNameTable(table)) {
            access::TvnOraQuery *q = OpenQueryParams(ScriptNameQuery(*quoted), {owner, name, type});
            if (!q->Eof())
                base = q->Fields()[0]->AsString();
            q->Close();
        } else {
            qWarning("the script name table \"%s\" is not a table name; not used", qPrintable(table));
        }
    }
    const QString proposed =
        BackupFileName(folder, CleanPathComponent(base), after ? o.SaveAfterSrcRenum : o.SaveBeforeSrcRenum);
    QString file = PathUnder(root, {owner, type, QFileInfo(proposed).fileName()});
    if (after ? o.SaveAfterSrcDialog : o.SaveBeforeSrcDialog) {
        TvnSaveDialogRequest r;
        r.Title = after ? u"変更後ソースの保存"_qs : u"変更前ソースの保存"_qs;
        r.FileName = file;
        r.Filter = TfrmMain::SQLFileFilter();
        const std::optional<QString> chosen = PromptSaveFileName(m_main, r);
        if (!chosen)
            return;
        file = *chosen;
    }
    platform::FileWriter out(file);
    if (after ? o.SaveAfterSrcHead : o.SaveBeforeSrcHead) {
        const QString stamp =
            QDateTime::currentDateTime().toString(o.DateFormat + u' ' + o.TimeFormat);
        WriteScriptLines(out.Device(), {u"-- "_qs + stamp + (after ? u" 変更後ソース"_qs : u" 変更前ソース"_qs)});
    }
    WriteObjectScript(kind, owner, name, out.Device());
    out.Commit();
}

} // namespace vn
