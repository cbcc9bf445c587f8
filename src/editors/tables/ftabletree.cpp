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
#include <QRegularExpression>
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

QString TfrmTable::constraintColumns(const QString &owner, const QString &table, const QString &name,
                                     bool keepPlain)
{
    access::TvnOraQuery *q = ObjectWindow()->OpenQueryParams(
        u"SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME AND "
        "CONSTRAINT_NAME = :CONST ORDER BY POSITION"_qs,
        {owner, table, name});
    QStringList cols;
    for (; !q->Eof(); q->Next()) {
        const QString c = q->Fields()[0]->AsString();
        cols << QuoteIdentifier(c);
        if (keepPlain)
            PrimaryKeyColumns << c;
    }
    q->Close();
    return cols.join(u", "_qs);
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

    struct Row
    {
        QString name, type, condition, rOwner, rName, deleteRule, status, generated, deferrable, deferred,
            validated, rely, indexOwner, indexName;
    };
    QList<Row> rows;
    qryConst1->Close();
    qryConst1->Params().Items(0)->SetAsString(owner);
    qryConst1->Params().Items(1)->SetAsString(table);
    qryConst1->Open();
    for (; !qryConst1->Eof(); qryConst1->Next()) {
        auto f = [this](int i) { return qryConst1->Fields()[i]->AsString().trimmed(); };
        rows << Row{f(0), f(1), qryConst1->Fields()[2]->AsString(), f(3), f(4), f(5), f(6), f(7), f(8), f(9),
                    f(10), f(11), f(12), f(13)};
    }
    qryConst1->Close();
    m_constraints.clear();
    m_notNullKeys.clear();
    // The grid's mandatory columns, by name: a NOT NULL constraint is the
    // condition '"COLUMN" IS NOT NULL' on one of them.
    QSet<QString> mandatory;
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        if (grdColumn->Objects(colName, r).toInt() > 0 && grdColumn->IsChecked(colNotNull, r))
            mandatory.insert(grdColumn->Cells(colName, r));
    static const QRegularExpression notNull(u"^\"((?:[^\"]|\"\")+)\" IS NOT NULL$"_qs);
    QSet<QString> keyNodes;
    for (const Row &r : rows) {
        TTableConstraint k;
        k.Name = r.name;
        k.Disabled = r.status == u"DISABLED"_qs;
        k.Validated = r.validated;
        k.Deferrable = r.deferrable == u"DEFERRABLE"_qs;
        k.InitiallyDeferred = r.deferred == u"DEFERRED"_qs;
        k.Rely = r.rely == u"RELY"_qs;
        k.Generated = r.generated.startsWith(u"GENERATED"_qs);
        if (r.type == u"C"_qs) {
            const QRegularExpressionMatch m = notNull.match(r.condition.trimmed());
            QString column = m.hasMatch() ? m.captured(1) : QString();
            column.replace(u"\"\""_qs, u"\""_qs);
            if (m.hasMatch() && mandatory.contains(column) && !m_notNullKeys.contains(column)) {
                k.Type = u"NOT NULL"_qs;
                m_notNullKeys.insert(column, k);
            }
            const bool shown = w->ServerVersion < 80000
                                   ? !r.condition.contains(u"NOT NULL"_qs)
                                   : !r.condition.contains(u"IS NOT NULL"_qs) || r.generated.contains(u"USER"_qs);
            if (!shown)
                continue;
            if (k.Type.isEmpty()) {
                k.Type = u"CHECK"_qs;
                k.Parameter = u"("_qs + r.condition + u")"_qs;
                m_constraints.insert(k.Name, k);
            }
            add(constraints, r.name, nodeConstraint,
                {u"CHECK"_qs, u"("_qs + r.condition + u")"_qs, r.status, QString()}, false);
        } else if (r.type == u"P"_qs || r.type == u"U"_qs) {
            const bool primary = r.type == u"P"_qs;
            if (primary)
                PrimaryKeyColumns.clear();
            const QString cols = constraintColumns(owner, table, r.name, primary);
            k.Type = primary ? u"PRIMARY KEY"_qs : u"UNIQUE"_qs;
            k.Parameter = k.KeyColumns = u"("_qs + cols + u")"_qs;
            // A key on an index of another name uses one made apart.
            if (!r.indexName.isEmpty() && r.indexName != r.name) {
                k.IndexOwner = r.indexOwner.isEmpty() ? owner : r.indexOwner;
                k.IndexName = r.indexName;
            }
            m_constraints.insert(k.Name, k);
            add(constraints, r.name, nodeConstraint, {k.Type, k.Parameter, r.status, QString()}, primary);
            keyNodes.insert(r.name);
        } else if (r.type == u"R"_qs) {
            k.KeyColumns = u"("_qs + constraintColumns(owner, table, r.name, false) + u")"_qs;
            access::TvnOraQuery *q = w->OpenQueryParams(
                u"SELECT OWNER, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND "
                "CONSTRAINT_NAME = :NAME ORDER BY POSITION"_qs,
                {r.rOwner, r.rName});
            QStringList targetCols;
            bool first = true;
            for (; !q->Eof(); q->Next()) {
                if (first) {
                    k.RefTarget = QualifiedOwnerIf(q->Fields()[0]->AsString(), owner) +
                                  QuoteIdentifier(q->Fields()[1]->AsString());
                    k.SelfReference = q->Fields()[0]->AsString() == owner && q->Fields()[1]->AsString() == table;
                    first = false;
                }
                const QString c = q->Fields()[2]->AsString();
                if (!c.isEmpty())
                    targetCols << QuoteIdentifier(c);
            }
            q->Close();
            if (!targetCols.isEmpty())
                k.RefTail = u" ("_qs + targetCols.join(u", "_qs) + u')';
            if (r.deleteRule == u"CASCADE"_qs)
                k.RefTail += u" ON DELETE CASCADE"_qs;
            else if (r.deleteRule == u"SET NULL"_qs)
                k.RefTail += u" ON DELETE SET NULL"_qs;
            k.Type = u"FOREIGN KEY"_qs;
            k.Parameter = k.KeyColumns + u" REFERENCES "_qs + k.RefTarget + k.RefTail;
            m_constraints.insert(k.Name, k);
            add(constraints, r.name, nodeConstraint, {k.Type, k.Parameter, r.status, owner}, false);
        }
    }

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
    for (const Index &i : idx) {
        if (i.owner == owner && keyNodes.contains(i.name))
            continue;
        QString cols;
        access::TvnOraQuery *q = w->OpenQueryParams(
            u"SELECT COLUMN_NAME FROM ALL_IND_COLUMNS WHERE INDEX_OWNER = :OWNER AND INDEX_NAME = :NAME "
            "ORDER BY COLUMN_POSITION"_qs,
            {i.owner, i.name});
        QStringList names;
        for (; !q->Eof(); q->Next())
            names << q->Fields()[0]->AsString();
        q->Close();
        if (!i.type.contains(u"FUNCTION-BASED"_qs)) {
            cols = names.join(u", "_qs);
        } else {
            for (const QString &c : names) {
                QString entry;
                if (!c.contains(u"SYS_NC"_qs)) {
                    entry = u'"' + c + u'"';
                } else {
                    qryIdxExp->Close();
                    qryIdxExp->Params().Items(0)->SetAsString(i.owner);
                    qryIdxExp->Params().Items(1)->SetAsString(i.name);
                    qryIdxExp->Params().Items(2)->SetAsString(c);
                    qryIdxExp->Open();
                    if (!qryIdxExp->Eof()) {
                        entry = qryIdxExp->Fields()[0]->AsString();
                        if (qryIdxExp->Fields()[1]->AsString() == u"DESC"_qs)
                            entry += u" DESC"_qs;
                    }
                    qryIdxExp->Close();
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
