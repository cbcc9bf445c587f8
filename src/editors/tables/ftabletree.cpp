// The table editor's tree of the table's constraints, indexes and triggers:
// built from the dictionary, and the popup that opens, creates, drops,
// enables and disables them.
#include "editors/tables/ftable.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/fmemo.h"
#include "controls/fprint.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/findex.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vntablerows.h"
#include "editors/tables/vntablescript.h"
#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "main/vnscript.h"
#include "main/vnusercmd.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

// --- The tree of constraints, indexes and triggers ---------------------------------

int TfrmTable::nodeKind(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Qt::UserRole).toInt() : 0;
}

TvnTreeNode *TfrmTable::selectedItem() const
{
    return lstConst->Selected();
}

bool TfrmTable::hasEditor(int kind)
{
    return TvnWindowFactories::Has(EditorClassForKind(kind == nodeInvisibleIndex ? nodeIndex : kind));
}

QList<QStringList> TfrmTable::treeRows(const QString &sql, const QStringList &binds)
{
    return ConnectionReader(ObjectWindow())(sql, binds);
}

void TfrmTable::BuildConstraintTree()
{
    lstConst->setUpdatesEnabled(false);
    struct Restore
    {
        TvnTreeView *tree;
        ~Restore() { tree->setUpdatesEnabled(true); }
    } restore{lstConst};
    lstConst->clear();
    auto root = [this](const QString &text, int kind) {
        TvnTreeNode *n = lstConst->AddNode(nullptr, text);
        n->setIcon(0, MainImage(kind));
        n->setData(0, Qt::UserRole, kind);
        return n;
    };
    TvnTreeNode *constraints = root(u"CONSTRAINT"_qs, nodeConstraint);
    TvnTreeNode *indexes = root(u"INDEX"_qs, nodeIndex);
    TvnTreeNode *triggers = root(u"TRIGGER"_qs, nodeTrigger);
    auto add = [](TvnTreeNode *parent, const QString &text, int kind, const QStringList &sub, bool first) {
        auto *n = new TvnTreeNode(text);
        n->SetSubItems(sub);
        n->setIcon(0, MainImage(kind));
        n->setData(0, Qt::UserRole, kind);
        if (first)
            parent->insertChild(0, n);
        else
            parent->addChild(n);
        return n;
    };
    if (IsNew() || !ObjectWindow()) {
        lstConst->expandAll();
        return;
    }
    TfrmObject *w = ObjectWindow();
    const QString owner = OwnerName();
    const QString table = ObjectName();
    PrimaryKeyColumns.clear();

    QList<TConstraintRow> rows;
    qryConst1->Close();
    qryConst1->Params().Items(0)->SetAsString(owner);
    qryConst1->Params().Items(1)->SetAsString(table);
    qryConst1->Open();
    for (; !qryConst1->Eof(); qryConst1->Next()) {
        QStringList f;
        for (int i = 0; i < 14; ++i)
            f << qryConst1->Fields()[i]->AsString();
        rows << ConstraintRowOf(f);
    }
    qryConst1->Close();
    TConstraintSource source;
    source.Owner = owner;
    source.Table = table;
    source.ServerVersion = w->ServerVersion;
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        if (grdColumn->Objects(colName, r).toInt() > 0 && grdColumn->IsChecked(colNotNull, r))
            source.Mandatory.insert(grdColumn->Cells(colName, r));
    // The columns of every constraint of the table, and those of the keys
    // its foreign keys reference, each read at once when first wanted:
    // a table with many keys costs no more queries than one with one.
    std::optional<QHash<QString, QStringList>> keyColumns;
    source.KeyColumns = [&](const QString &name, bool primary) {
        if (!keyColumns) {
            keyColumns.emplace();
            for (const QStringList &r :
                 treeRows(u"SELECT CONSTRAINT_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND "
                          "TABLE_NAME = :NAME ORDER BY CONSTRAINT_NAME, POSITION"_qs,
                          {owner, table}))
                (*keyColumns)[r.value(0)] << r.value(1);
        }
        if (primary)
            PrimaryKeyColumns = keyColumns->value(name);
        return QuotedNameList(keyColumns->value(name));
    };
    std::optional<QHash<QPair<QString, QString>, QList<QStringList>>> referenced;
    source.Referenced = [&](const QString &rOwner, const QString &rName) {
        if (!referenced) {
            referenced.emplace();
            // Two foreign keys to one key give its columns twice: the first's.
            QHash<QPair<QString, QString>, QString> by;
            for (const QStringList &r : treeRows(
                     u"SELECT A.CONSTRAINT_NAME, A.R_OWNER, A.R_CONSTRAINT_NAME, K.OWNER, K.TABLE_NAME, "
                     "K.COLUMN_NAME FROM ALL_CONSTRAINTS A, ALL_CONS_COLUMNS K WHERE A.OWNER = :OWNER AND "
                     "A.TABLE_NAME = :NAME AND A.CONSTRAINT_TYPE = 'R' AND K.OWNER = A.R_OWNER AND "
                     "K.CONSTRAINT_NAME = A.R_CONSTRAINT_NAME ORDER BY A.CONSTRAINT_NAME, K.POSITION"_qs,
                     {owner, table})) {
                const QPair<QString, QString> key{r.value(1), r.value(2)};
                if (by.value(key, r.value(0)) != r.value(0))
                    continue;
                by.insert(key, r.value(0));
                (*referenced)[key] << r.mid(3);
            }
        }
        return referenced->value({rOwner, rName});
    };
    source.OwnerPrefix = [&](const QString &targetOwner) { return QualifiedOwnerIf(targetOwner, owner); };
    TTableConstraints read = ReadTableConstraints(rows, source);
    m_constraints = read.ByName;
    m_notNullKeys = read.NotNullKeys;
    const QSet<QString> &keyNodes = read.KeyNames;
    for (const TConstraintNode &n : std::as_const(read.Nodes))
        add(constraints, n.Name, nodeConstraint, n.SubItems, n.First);

    struct Index
    {
        QString owner, name, uniqueness, type, visibility;
    };
    QList<Index> idx;
    qryConst2->Close();
    qryConst2->Params().Items(0)->SetAsString(owner);
    qryConst2->Params().Items(1)->SetAsString(table);
    qryConst2->Open();
    for (; !qryConst2->Eof(); qryConst2->Next()) {
        auto f = [this](int i) { return qryConst2->Fields()[i]->AsString(); };
        idx << Index{f(0), f(1), f(2), f(3), f(4).trimmed()};
    }
    qryConst2->Close();
    // An index-organized table's key index is the table itself: never an
    // index of its own to make again, whatever its (system) name.
    QSet<QString> tableItself;
    for (const Index &i : std::as_const(idx))
        if (i.type.trimmed() == u"IOT - TOP"_qs)
            tableItself.insert(i.name);
    for (TTableConstraint &k : m_constraints)
        if (tableItself.contains(k.IndexName) && (k.IndexOwner.isEmpty() || k.IndexOwner == owner)) {
            k.IndexName.clear();
            k.IndexOwner.clear();
        }
    // The columns of every index on the table, and the expressions of its
    // function-based ones, each read at once.
    struct IndexColumn
    {
        QString name, descend, position;
    };
    std::optional<QHash<QPair<QString, QString>, QList<IndexColumn>>> indexColumns;
    std::optional<QHash<QPair<QString, QString>, QHash<QString, QString>>> expressions;
    for (const Index &i : idx) {
        if ((i.owner == owner && keyNodes.contains(i.name)) || tableItself.contains(i.name))
            continue;
        if (!indexColumns) {
            indexColumns.emplace();
            for (const QStringList &r :
                 treeRows(u"SELECT INDEX_OWNER, INDEX_NAME, COLUMN_NAME, DESCEND, COLUMN_POSITION FROM ALL_IND_COLUMNS WHERE "
                          "TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME ORDER BY INDEX_OWNER, INDEX_NAME, "
                          "COLUMN_POSITION"_qs,
                          {owner, table}))
                (*indexColumns)[{r.value(0), r.value(1)}] << IndexColumn{r.value(2), r.value(3), r.value(4)};
        }
        const QList<IndexColumn> columns = indexColumns->value({i.owner, i.name});
        QString cols;
        if (!i.type.contains(u"FUNCTION-BASED"_qs)) {
            QStringList names;
            for (const IndexColumn &c : columns)
                names << c.name;
            cols = names.join(u", "_qs);
        } else {
            if (!expressions) {
                expressions.emplace();
                // By position: a hidden column's expression stands at its place.
                QHash<QPair<QString, QString>, QHash<QString, QString>> byPosition;
                for (const QStringList &r :
                     treeRows(u"SELECT INDEX_OWNER, INDEX_NAME, COLUMN_POSITION, COLUMN_EXPRESSION FROM "
                              "ALL_IND_EXPRESSIONS WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME"_qs,
                              {owner, table}))
                    byPosition[{r.value(0), r.value(1)}].insert(r.value(2), r.value(3));
                *expressions = byPosition;
            }
            const QHash<QString, QString> atPosition = expressions->value({i.owner, i.name});
            for (const IndexColumn &c : columns) {
                QString entry;
                if (!c.name.contains(u"SYS_NC"_qs)) {
                    entry = u'"' + c.name + u'"';
                } else if (atPosition.contains(c.position)) {
                    entry = atPosition.value(c.position);
                    if (c.descend == u"DESC"_qs)
                        entry += u" DESC"_qs;
                }
                if (!cols.isEmpty() && !cols.endsWith(u','))
                    cols += u", "_qs;
                cols += entry;
            }
        }
        const bool invisible = i.visibility == u"INVISIBLE"_qs;
        const QString state = w->ServerVersion < 110000 ? u"ENABLED"_qs : i.visibility;
        add(indexes, i.name, invisible ? nodeInvisibleIndex : nodeIndex,
            {i.uniqueness + u" INDEX"_qs, cols, state, i.owner}, false);
    }

    qryConst3->Close();
    qryConst3->Params().Items(0)->SetAsString(owner);
    qryConst3->Params().Items(1)->SetAsString(table);
    qryConst3->Open();
    for (; !qryConst3->Eof(); qryConst3->Next())
        add(triggers, qryConst3->Fields()[1]->AsString(), nodeTrigger,
            {u"TRIGGER"_qs, QString(), qryConst3->Fields()[2]->AsString(), qryConst3->Fields()[0]->AsString()},
            false);
    qryConst3->Close();
    lstConst->expandAll();
    lstConst->scrollToTop();
}

void TfrmTable::popConstPopup()
{
    for (QAction *a : {mnuConstOpen, mnuConstDelete, mnuConstNew, mnuConstEnable, mnuConstDisable})
        a->setEnabled(false);
    mnuConstNew->setIcon(QIcon());
    TvnTreeNode *node = selectedItem();
    if (IsNew() || !node)
        return;
    const int kind = nodeKind(node);
    if (node->parent()) {
        const QString state = node->SubItems().value(subState);
        mnuConstOpen->setEnabled(hasEditor(kind));
        mnuConstDelete->setEnabled(true);
        if (kind == nodeIndex || kind == nodeInvisibleIndex) {
            if (ObjectWindow() && ObjectWindow()->ServerVersion >= 110000) {
                mnuConstEnable->setEnabled(state != u"VISIBLE"_qs);
                mnuConstDisable->setEnabled(state != u"INVISIBLE"_qs);
            }
        } else {
            mnuConstEnable->setEnabled(state != u"ENABLED"_qs);
            mnuConstDisable->setEnabled(state != u"DISABLED"_qs);
        }
    }
    mnuConstNew->setEnabled(hasEditor(kind));
    mnuConstNew->setIcon(MainImage(kind == nodeInvisibleIndex ? nodeIndex : kind));
}

void TfrmTable::openEditor(int kind, const QString &owner, const QString &name, bool isNew)
{
    TfrmObject *w = ObjectWindow();
    if (!w || !w->MainForm() || !hasEditor(kind))
        return;
    const int editorKind = kind == nodeInvisibleIndex ? nodeIndex : kind;
    TvnWindowArgs args =
        EditorArgs(editorKind, owner, name, isNew || editorKind == nodeConstraint ? 0 : Settings().Option.OpenMode, 0);
    args.New = isNew;
    if (isNew)
        args.TableName = ObjectName();
    w->MainForm()->OpenWindow(EditorClassForKind(editorKind), w, args);
}

void TfrmTable::mnuConstOpenClick()
{
    TvnTreeNode *node = selectedItem();
    if (IsNew() || !node || !node->parent())
        return;
    const int kind = nodeKind(node);
    const QString owner = kind == nodeConstraint ? OwnerName() : node->SubItems().value(subOwner);
    openEditor(kind, owner, node->text(0), false);
}

void TfrmTable::mnuConstNewClick()
{
    TvnTreeNode *node = selectedItem();
    if (IsNew() || !node)
        return;
    openEditor(nodeKind(node), OwnerName(), QString(), true);
}

void TfrmTable::runTreeStatement(const QString &question, unsigned defaultButton, const QString &sql,
                                 const QString &done)
{
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | defaultButton) != IDYES)
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(sql);
    }
    if (!done.isEmpty())
        ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
    BuildConstraintTree();
    rereadTreeState();
}

void TfrmTable::mnuConstDeleteClick()
{
    TvnTreeNode *node = selectedItem();
    if (IsNew() || !node || !node->parent())
        return;
    const QString name = QuoteIdentifier(node->text(0));
    const QString owner = QuoteIdentifier(node->SubItems().value(subOwner));
    switch (nodeKind(node)) {
    case nodeIndex:
    case nodeInvisibleIndex:
        runTreeStatement(u"インデックスを削除しますか？"_qs, MB_DEFBUTTON2, u"DROP INDEX "_qs + owner + u'.' + name,
                         u"インデックスが削除されました。"_qs);
        break;
    case nodeTrigger:
        runTreeStatement(u"トリガーを削除しますか？"_qs, MB_DEFBUTTON2, u"DROP TRIGGER "_qs + owner + u'.' + name,
                         u"トリガーが削除されました。"_qs);
        break;
    default:
        runTreeStatement(u"制約を削除しますか？"_qs, MB_DEFBUTTON2,
                         u"ALTER TABLE "_qs + quotedName() + u" DROP CONSTRAINT "_qs + name,
                         u"制約が削除されました。"_qs);
        break;
    }
}

void TfrmTable::mnuConstEnableClick()
{
    switchTreeItem(true);
}

void TfrmTable::mnuConstDisableClick()
{
    switchTreeItem(false);
}

void TfrmTable::switchTreeItem(bool enable)
{
    popConstPopup();
    TvnTreeNode *node = selectedItem();
    if (!(enable ? mnuConstEnable : mnuConstDisable)->isEnabled() || !node)
        return;
    const QString name = QuoteIdentifier(node->text(0));
    const QString owner = QuoteIdentifier(node->SubItems().value(subOwner));
    const QString state = enable ? u"有効"_qs : u"無効"_qs;
    switch (nodeKind(node)) {
    case nodeIndex:
    case nodeInvisibleIndex:
        runTreeStatement(u"インデックスを"_qs + state + u"にしますか？"_qs, 0,
                         u"ALTER INDEX "_qs + owner + u'.' + name + (enable ? u" VISIBLE"_qs : u" INVISIBLE"_qs), {});
        break;
    case nodeTrigger:
        runTreeStatement(u"トリガーを"_qs + state + u"にしますか？"_qs, 0,
                         u"ALTER TRIGGER "_qs + owner + u'.' + name + (enable ? u" ENABLE"_qs : u" DISABLE"_qs), {});
        break;
    default:
        runTreeStatement(u"制約を"_qs + state + u"にしますか？"_qs, 0,
                         u"ALTER TABLE "_qs + quotedName() + (enable ? u" ENABLE"_qs : u" DISABLE"_qs) +
                             u" CONSTRAINT "_qs + name,
                         {});
        break;
    }
}

} // namespace vn
