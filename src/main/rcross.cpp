/*
 * Shows two trees for the object of the editor form the frame sits on: what the object refers to
 * and what refers to it. LoadDependencies clears both trees and plants the object as each root. It
 * then fills them by recursion, one dependency read per node through readDependencies, using the
 * owner, name and kind stored on that node. The CrossLevel setting bounds the depth, and the kind
 * buttons drop kinds through shows. The pop-up menu, double click and OpenSelected act on the tree
 * recorded in m_popupTree.
 */
#include "main/rcross.h"

#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnicons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Stands in for ALL_DEPENDENCIES for a DBA as an inline view with the same column names. It joins
// DEPENDENCY$ to OBJ$ and USER$ once for the referring object and once for the referenced one.
// DECODE names the type codes, and any other code becomes 'UNDEFINED'.
const QString SysDependencies = u"(SELECT U1.NAME OWNER, O1.NAME NAME, DECODE(O1.TYPE#, 0, 'NEXT OBJECT', 1, 'INDEX', 2, 'TABLE', 3, 'CLUSTER', 4, 'VIEW', 5, 'SYNONYM', 6, 'SEQUENCE', 7, 'PROCEDURE', 8, 'FUNCTION', 9, 'PACKAGE', 10, 'NON-EXISTENT', 11, 'PACKAGE BODY', 12, 'TRIGGER', 13, 'TYPE', 14, 'TYPE BODY', 28, 'JAVA SOURCE', 29, 'JAVA CLASS', 56, 'JAVA DATA', 'UNDEFINED') TYPE, U2.NAME REFERENCED_OWNER, O2.NAME REFERENCED_NAME, DECODE(O2.TYPE#, 0, 'NEXT OBJECT', 1, 'INDEX', 2, 'TABLE', 3, 'CLUSTER', 4, 'VIEW', 5, 'SYNONYM', 6, 'SEQUENCE', 7, 'PROCEDURE', 8, 'FUNCTION', 9, 'PACKAGE', 10, 'NON-EXISTENT', 11, 'PACKAGE BODY', 12, 'TRIGGER', 13, 'TYPE', 14, 'TYPE BODY', 28, 'JAVA SOURCE', 29, 'JAVA CLASS', 56, 'JAVA DATA', 'UNDEFINED') REFERENCED_TYPE FROM SYS.DEPENDENCY$ D, SYS.OBJ$ O1, SYS.USER$ U1, SYS.OBJ$ O2, SYS.USER$ U2 WHERE D.D_OBJ# = O1.OBJ# AND O1.OWNER# = U1.USER# AND D.P_OBJ# = O2.OBJ# AND O2.OWNER# = U2.USER#)"_qs;


// name becomes the button's object name and hint its tooltip. kind is both its icon and the vnKind
// property that shows compares.
struct KindButton
{
    const char *name;
    const char *hint;
    int kind;
};

// Each button governs its kind; the package button also package bodies
// among the referrers, the type button type bodies.
const KindButton kindButtons[] = {
    {"btnTree1Table", "テーブル", 45},     {"btnTree1Index", "インデックス", 46},
    {"btnTree1View", "ビュー", 47},        {"btnTree1Proc", "プロシージャ", 51},
    {"btnTree1Func", "ファンクション", 52}, {"btnTree1Pack", "パッケージ", 53},
    {"btnTree1Type", "タイプ", 55},         {"btnTree1Trigger", "トリガー", 57},
    {"btnTree1Seq", "シーケンス", 58},      {"btnTree1Cluster", "クラスタ", 59},
    {"btnTree1Synonym", "シノニム", 60},
};

// The node's text is owner "." name; the kind, owner and name ride along,
// for a name may hold a "." of its own.
constexpr int CrossKindRole = Qt::UserRole;
constexpr int CrossOwnerRole = Qt::UserRole + 1;
constexpr int CrossNameRole = Qt::UserRole + 2;

void setNode(QTreeWidgetItem *node, const QString &owner, const QString &name, int kind)
{
    node->setText(0, owner + u'.' + name);
    node->setIcon(0, MainImage(kind));
    node->setData(0, CrossKindRole, kind);
    node->setData(0, CrossOwnerRole, owner);
    node->setData(0, CrossNameRole, name);
}

struct DependencyRow
{
    QString owner, name;
    int kind;
};

// The rows of a dependency read for a node: owner, name and type.
QList<DependencyRow> readDependencies(TfrmObject *w, const QString &sql, const QTreeWidgetItem *node)
{
    // Binds owner, name and the node's kind as object-type text, in that order, and turns each
    // row's third column back into a kind. In both queries the first three columns are the other
    // object's owner, name and type.
    QList<DependencyRow> rows;
    access::TvnOraQuery *q = w->OpenQueryParams(
        sql, {node->data(0, CrossOwnerRole).toString(), node->data(0, CrossNameRole).toString(),
              KindToObjectType(node->data(0, CrossKindRole).toInt())});
    for (; !q->Eof(); q->Next())
        rows.push_back({q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                        ObjectTypeToKind(q->Fields()[2]->AsString())});
    q->Close();
    return rows;
}

// A borderless panel with a centred caption above the tree, which takes all spare height.
QWidget *titled(const QString &caption, QTreeWidget *tree, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *label = new QLabel(caption, panel);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    layout->addWidget(tree, 1);
    return panel;
}

} // namespace

QString DependencySource(bool isDBA)
{
    return isDBA ? SysDependencies : u"ALL_DEPENDENCIES"_qs;
}

// The UNION adds a table's indexes as its references. TABLE_OWNER and TABLE_NAME stand as the
// referring owner and name with type 'TABLE', and the index is the referenced object of type
// 'INDEX'.
QString CrossReferencesQuery(bool isDBA)
{
    // Filtered on the referring object's owner (the index rows: the table's
    // owner), so that references into other schemas are found and those of a
    // same-named object of another owner are not.
    return u"SELECT  A.REFERENCED_OWNER, A.REFERENCED_NAME, A.REFERENCED_TYPE, A.TYPE, A.NAME  "
           "FROM  (SELECT  DISTINCT OWNER, REFERENCED_OWNER, REFERENCED_NAME, REFERENCED_TYPE, "
           "TYPE, NAME FROM  "_qs +
           DependencySource(isDBA) +
           u" UNION SELECT  DISTINCT TABLE_OWNER, OWNER, INDEX_NAME, 'INDEX', 'TABLE', TABLE_NAME "
           "FROM  ALL_INDEXES) A WHERE  A.OWNER = :OWNER AND A.NAME = :NAME  AND A.TYPE = :TYPE "
           "ORDER BY A.REFERENCED_OWNER, A.REFERENCED_NAME"_qs;
}

// Index rows are not added here, so indexes appear only in the reference tree.
QString CrossReferrersQuery(bool isDBA)
{
    return u"SELECT DISTINCT OWNER, NAME, TYPE FROM "_qs + DependencySource(isDBA) +
           u" WHERE REFERENCED_OWNER = :OWNER AND REFERENCED_NAME = :TABLE_NAME AND "
           "REFERENCED_TYPE = :TYPE ORDER BY OWNER, NAME"_qs;
}

TfraCross::TfraCross(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"fraCross"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *kinds = new QWidget(this);
    auto *kindsLayout = new QHBoxLayout(kinds);
    kindsLayout->setContentsMargins(4, 2, 4, 2);
    kindsLayout->addWidget(new QLabel(u" 表示対象オブジェクト "_qs, kinds));
    tolKinds = new QToolBar(kinds);
    tolKinds->setObjectName(u"tolKinds"_qs);
    tolKinds->setIconSize(QSize(16, 16));
    for (const KindButton &b : kindButtons) {
        auto *button = new QToolButton(tolKinds);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setIcon(MainImage(b.kind));
        button->setCheckable(true);
        button->setChecked(true);
        button->setProperty("vnKind", b.kind);
        tolKinds->addWidget(button);
        KindButtons << button;
    }
    kindsLayout->addWidget(tolKinds, 1);
    layout->addWidget(kinds);

    auto *split = new QSplitter(Qt::Horizontal, this);
    lstTree1 = new QTreeWidget;
    lstTree1->setObjectName(u"lstTree1"_qs);
    lstTree2 = new QTreeWidget;
    lstTree2->setObjectName(u"lstTree2"_qs);
    popTree = new QMenu(this);
    popTree->setObjectName(u"popTree"_qs);
    mnuOpenObject = popTree->addAction(MainImage(17), u"オブジェクト情報を表示"_qs);
    mnuOpenObject->setObjectName(u"mnuOpenObject"_qs);
    popTree->addSeparator();
    mnuExpand = popTree->addAction(u"開く"_qs);
    mnuExpand->setObjectName(u"mnuExpand"_qs);
    mnuCollapse = popTree->addAction(u"閉じる"_qs);
    mnuCollapse->setObjectName(u"mnuCollapse"_qs);
    mnuExpandAll = popTree->addAction(u"全て開く"_qs);
    mnuExpandAll->setObjectName(u"mnuExpandAll"_qs);
    mnuCollapseAll = popTree->addAction(u"全て閉じる"_qs);
    mnuCollapseAll->setObjectName(u"mnuCollapseAll"_qs);
    connect(mnuOpenObject, &QAction::triggered, this, [this] { Guarded([this] { OpenSelected(); }); });
    connect(mnuExpand, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *node = popupTree()->currentItem())
            node->setExpanded(true);
    });
    connect(mnuCollapse, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem *node = popupTree()->currentItem())
            node->setExpanded(false);
    });
    connect(mnuExpandAll, &QAction::triggered, this, [this] { popupTree()->expandAll(); });
    connect(mnuCollapseAll, &QAction::triggered, this, [this] { popupTree()->collapseAll(); });
    for (QTreeWidget *tree : {lstTree1, lstTree2}) {
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // A double click records its tree first, so OpenSelected acts on the tree clicked, not the
        // focused one.
        connect(tree, &QTreeWidget::itemDoubleClicked, this,
                [this, tree] {
                    m_popupTree = tree;
                    Guarded([this] { OpenSelected(); });
                });
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
            // The node under the mouse is the one the commands act on.
            m_popupTree = tree;
            if (QTreeWidgetItem *node = tree->itemAt(pos))
                tree->setCurrentItem(node);
            popTree->popup(tree->viewport()->mapToGlobal(pos));
        });
        // A plain press also records the tree, so later menu commands follow the last tree
        // touched.
        connect(tree, &QTreeWidget::itemPressed, this, [this, tree] { m_popupTree = tree; });
    }
    split->addWidget(titled(u" 【 参　照 】"_qs, lstTree1, split));
    split->addWidget(titled(u" 【 被参照 】"_qs, lstTree2, split));
    layout->addWidget(split, 1);
}

// Walks up the parents to the nearest TvnForm. The result is null when there is none, and then
// loading and opening do nothing.
TvnForm *TfraCross::ownerForm() const
{
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *form = qobject_cast<TvnForm *>(p))
            return form;
    return nullptr;
}

// Finds the button governing a kind and returns its state; a kind with no button is always shown.
// Kind 54 among referrers falls to button 53. Among references no button has 54, so the loop
// returns true. Kind 56 falls to button 55 in both trees.
bool TfraCross::shows(int kind, bool referrers) const
{
    int governing = kind;
    if (kind == 54 && referrers)
        governing = 53;
    if (kind == 56)
        governing = 55;
    for (const QToolButton *b : KindButtons)
        if (b->property("vnKind").toInt() == governing)
            return b->isChecked();
    return true;
}

QTreeWidgetItem *TfraCross::addNode(QTreeWidgetItem *parent, const QString &owner,
                                    const QString &name, int kind)
{
    auto *node = new QTreeWidgetItem(parent);
    setNode(node, owner, name, kind);
    return node;
}

void TfraCross::LoadDependencies(const QString &owner, const QString &name)
{
    TvnForm *form = ownerForm();
    if (!form || !form->ObjectWindow())
        return;
    SQLWaitCursor wait;
    // The root's kind is the form's image index, and that is what the first read binds as its
    // type.
    const int kind = form->ImageIndex();
    // Resume re-enables updates however the method leaves, including when a query throws midway.
    lstTree1->setUpdatesEnabled(false);
    lstTree2->setUpdatesEnabled(false);
    struct Resume
    {
        QTreeWidget *a, *b;
        ~Resume()
        {
            a->setUpdatesEnabled(true);
            b->setUpdatesEnabled(true);
        }
    } resume{lstTree1, lstTree2};
    lstTree1->clear();
    lstTree2->clear();
    auto root = [&](QTreeWidget *tree) {
        auto *node = new QTreeWidgetItem(tree);
        setNode(node, owner, name, kind);
        return node;
    };
    QTreeWidgetItem *references = root(lstTree1);
    QTreeWidgetItem *referrers = root(lstTree2);
    // References are filled first; if that read fails, the referrer tree keeps only its root.
    addReferences(form, references, 0);
    references->setExpanded(true);
    addReferrers(form, referrers, 0);
    referrers->setExpanded(true);
}

void TfraCross::addReferences(TvnForm *form, QTreeWidgetItem *node, int depth)
{
    TfrmObject *w = form->ObjectWindow();
    const int level = Settings().Option.CrossLevel;
    const QString text = node->text(0);
    const int nodeKind = node->data(0, CrossKindRole).toInt();
    const QList<DependencyRow> rows = readDependencies(w, CrossReferencesQuery(w->IsDBA), node);
    for (const DependencyRow &r : rows) {
        if (!shows(r.kind, false))
            continue;
        // A package body's reference to its own package header.
        if (r.kind == 53 && nodeKind == 54 && text == r.owner + u'.' + r.name)
            continue;
        QTreeWidgetItem *child = addNode(node, r.owner, r.name, r.kind);
        // A referenced package gets a child of kind 54 when ALL_OBJECTS has a body of that owner
        // and name, and the body counts as two levels. With CrossLevel 3, a package at depth 0 has
        // its own references read at depth 1. The body's references are read at depth 2 and not
        // followed, since 3 < 3 fails.
        if (r.kind == 53) {
            access::TvnOraQuery *b = w->OpenQueryParams(
                u"SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = "
                ":NAME AND OBJECT_TYPE = 'PACKAGE BODY'"_qs,
                {r.owner, r.name});
            const bool hasBody = !b->Eof();
            b->Close();
            if (hasBody) {
                QTreeWidgetItem *body = addNode(child, r.owner, r.name, 54);
                if (depth + 2 < level)
                    addReferences(form, body, depth + 2);
                body->setExpanded(true);
            }
        }
        // With CrossLevel 2, rows under the root (depth 0) are followed because 1 < 2. Their rows
        // at depth 1 are added but not followed, because 2 < 2 fails.
        if (depth + 1 < level)
            addReferences(form, child, depth + 1);
        child->setExpanded(true);
    }
}

// Each row that passes shows becomes a child, with no self-reference check and no body lookup.
void TfraCross::addReferrers(TvnForm *form, QTreeWidgetItem *node, int depth)
{
    TfrmObject *w = form->ObjectWindow();
    const int level = Settings().Option.CrossLevel;
    const QList<DependencyRow> rows = readDependencies(w, CrossReferrersQuery(w->IsDBA), node);
    for (const DependencyRow &r : rows) {
        if (!shows(r.kind, true))
            continue;
        QTreeWidgetItem *child = addNode(node, r.owner, r.name, r.kind);
        if (depth + 1 <= level)
            addReferrers(form, child, depth + 1);
        child->setExpanded(true);
    }
}

// m_popupTree is never cleared, so focus decides only before the first click, press or pop-up.
QTreeWidget *TfraCross::popupTree() const
{
    if (m_popupTree)
        return m_popupTree;
    return lstTree2->hasFocus() ? lstTree2 : lstTree1;
}

// Opens through the stored kind, owner and name with the OpenMode setting. It does nothing without
// a current node or an owning form with an object window.
void TfraCross::OpenSelected()
{
    QTreeWidget *tree = popupTree();
    QTreeWidgetItem *node = tree->currentItem();
    TvnForm *form = ownerForm();
    if (!node || !form || !form->ObjectWindow())
        return;
    form->ObjectWindow()->OpenEditor(node->data(0, CrossKindRole).toInt(),
                                     node->data(0, CrossOwnerRole).toString(),
                                     node->data(0, CrossNameRole).toString(), Settings().Option.OpenMode,
                                     false, 0);
}

} // namespace vn
