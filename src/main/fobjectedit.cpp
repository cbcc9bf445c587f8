// The object actions that change the database from the object list: copy
// and paste of objects (also between connection windows), drop, and the
// constraint switches.

#include "main/fobject.h"
#include "main/vnmainutil_p.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubui.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vninput.h"
#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/vnforms.h"
#include "main/vnobjact.h"
#include "platform/vnevents.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>

namespace vn
{

namespace
{

int selectedCount(const QTreeWidget *list)
{
    // Counted through SelectedInOrder, the same list the actions walk.
    return int(SelectedInOrder(list).size());
}

} // namespace

// --- Copy and paste -----------------------------------------------------------------

void TfrmObject::actCopyExecute()
{
    // The list is shared, which lets a paste in another window read it. It is cleared first, so a
    // copy replaces earlier content even when nothing can be copied.
    QList<TCopyObjectList> &list = CopyList();
    list.clear();
    QStringList captions;
    bool stopped = false;
    for (QTreeWidgetItem *item : SelectedInOrder(lstObject)) {
        // Taken for every selected item, including those after a refused one, so the clipboard
        // lists all selected names, one per line.
        captions << item->text(0);
        if (stopped)
            continue;
        const int kind = ItemKind(item);
        // Java classes and resources have no script to copy them by; what
        // follows them is left out too, so the list stays in list order.
        if (kind == 49 || kind == 50) {
            ShowMessageBox(KindToObjectType(kind) + u"はコピーできません"_qs, MB_OK | MB_ICONWARNING);
            stopped = true;
            continue;
        }
        // The entry records this window as its source, so a paste reads the script through this
        // connection.
        list.push_back({ItemOwner(item), item->text(0), kind, this});
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(captions.join(u"\r\n"_qs));
    CopyListChanged();
}

void TfrmObject::actPasteExecute()
{
    // Iterates over a copy, so changes to the shared list during the paste do not affect the loop.
    const QList<TCopyObjectList> entries = CopyList();
    if (entries.isEmpty())
        return;
    const QTreeWidgetItem *node = lstTree->currentItem();
    if (!node)
        return;
    // The target owner follows from the current tree node: its data, its level, its text and its
    // parent's text, together with the tree sort option and the user name.
    const QString target = PasteTargetOwner(
        node->data(0, Qt::UserRole).toInt(), NodeLevel(node), node->text(0),
        node->parent() ? node->parent()->text(0) : QString(), Settings().Option.TreeSort, UserName());
    const QString title = QString::fromLatin1(ApplicationTitle);

    for (const TCopyObjectList &entry : entries) {
        TfrmObject *source = entry.Source;
        if (!source)
            source = this;
        const bool table = entry.Kind == 45;
        QString newName = entry.Name;
        bool withIndexes = true;
        bool withData = true;
        MessageBoxChecks checks;
        if (table)
            checks = {{u"インデックスも含める"_qs, &withIndexes}, {u"テーブルデータも含める"_qs, &withData}};
        // Cancelling any prompt ends the whole paste. Later entries are not pasted and no reload
        // is posted.
        if (!InputQueryEx(title, u"新規オブジェクト名"_qs, newName, checks))
            return;

        QList<QPair<QString, QString>> renames;
        if (table && withIndexes) {
            QStringList indexes;
            // Index names are read through the source connection, sorted by name. Each is offered
            // for renaming with its old name as the default.
            access::TvnOraQuery *q = source->OpenQueryParams(
                u"SELECT INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = "
                ":TABLENAME ORDER BY INDEX_NAME"_qs,
                {entry.Owner, entry.Name});
            for (; !q->Eof(); q->Next())
                indexes << q->Fields()[0]->AsString();
            q->Close();
            for (const QString &index : indexes) {
                QString renamed = index;
                if (!InputQueryEx(title, u"新規インデックス名"_qs, renamed))
                    return;
                renames.push_back({index, renamed});
            }
        }

        // The script comes from the database the object was copied in, with
        // the copy's owner and name already in it.
        QStringList lines = source->ScriptToRun(entry.Kind, entry.Owner, entry.Name, target,
                                                newName, table && withIndexes);
        if (!renames.isEmpty())
            lines = RenamePastedIndexes(lines, target, renames);
        if (table && withData && !lines.isEmpty()) {
            // The rows are copied by the server within one database; across
            // two the statement would read a same-named table of the target.
            if (source != this && source->ServerName().compare(ServerName(), Qt::CaseInsensitive) != 0) {
                // The script still runs without the data statement, so only the structure is
                // copied.
                ShowMessageBox(u"別のデータベースのテーブルデータはコピーできません。"_qs,
                               MB_OK | MB_ICONWARNING);
            } else {
                // The script is closed with "/" before the data statement, which then gets its own
                // "/".
                if (lines.last() != u"/"_qs)
                    lines << u"/"_qs;
                lines << PasteDataStatement(target, newName, entry.Owner, entry.Name) << u"/"_qs;
            }
        }
        // An entry with an empty script is skipped.
        if (lines.isEmpty())
            continue;
        try {
            // Nothing runs unless the preview is confirmed. WaitForAll lets each copy finish
            // before the next one starts.
            if (TfrmDDLPreview::Execute(lines, target, newName)) {
                TfrmDDLExec::Execute(this, lines);
                TfrmDDLExec::WaitForAll();
            }
        } catch (const std::exception &) {
            // A failed copy (its error is in the execution window) does not
            // keep the next one from being made.
            TfrmDDLExec::WaitForAll();
        }
    }
    QWidget *active = this;
    // The reload goes to the active subwindow, which may be another connection window, and
    // otherwise to this one.
    if (m_main && m_main->mdiArea && m_main->mdiArea->activeSubWindow())
        active = m_main->mdiArea->activeSubWindow()->widget();
    QCoreApplication::postEvent(active, new QEvent(platform::WM_RELOAD));
}

// --- Drop -------------------------------------------------------------------------------

void TfrmObject::actDeleteExecute()
{
    // Drops the selected objects, with options chosen once for the whole run.
    const QList<QTreeWidgetItem *> selected = SelectedInOrder(lstObject);
    if (selected.isEmpty())
        return;
    bool hasTable = false, hasCluster = false, hasType = false;
    for (const QTreeWidgetItem *item : selected) {
        const int kind = ItemKind(item);
        hasTable = hasTable || kind == 45;
        hasCluster = hasCluster || kind == 59;
        hasType = hasType || kind == 55;
    }
    TvnOption &o = Settings().Option;
    TvnDropOptions options;
    MessageBoxChecks checks;
    // This check is bound to the saved option o.DelErr, so the choice is kept for later runs. It
    // is offered only when more than one object is selected.
    if (selected.size() > 1)
        checks.push_back({u"削除時のエラーを無視する"_qs, &o.DelErr});
    if (hasCluster)
        checks.push_back({u"INCLUDING TABLES オプション"_qs, &options.IncludingTables});
    if (hasTable || hasCluster)
        checks.push_back({u"CASCADE CONSTRAINTS オプション"_qs, &options.CascadeConstraints});
    if (hasType)
        checks.push_back({u"FORCE オプション"_qs, &options.Force});
    // PURGE is offered only for tables, and only when ServerVersion is at least 100000.
    if (hasTable && ServerVersion >= 100000)
        checks.push_back({u"PURGE オプション"_qs, &options.Purge});
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs,
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks) != IDYES)
        return;
    // One error setting for the whole run, also when only one item is left.
    const bool ignoreErrors = o.DelErr && selected.size() > 1;

    SQLWaitCursor wait;
    m_listChangeOn = false;
    // Restores the change handling and runs lstObjectChange once when the method ends, including
    // on an exception.
    struct Restore
    {
        TfrmObject *w;
        ~Restore()
        {
            w->m_listChangeOn = true;
            w->lstObjectChange();
        }
    } restore{this};

    bool ended = false;
    while (!ended) {
        // Each pass reads the selection again. Deleted items are gone from the tree, and kept
        // failures are still selected.
        const QList<QTreeWidgetItem *> pass = SelectedInOrder(lstObject);
        if (pass.isEmpty())
            break;
        const int total = int(pass.size());
        for (int i = 0; i < total && !ended; ++i) {
            QTreeWidgetItem *item = pass[i];
            if (m_main)
                m_main->ShowProgress(i + 1, total);
            const TvnItemObject object = ItemObject(item);
            const TvnDropStatement drop = DropStatement(object, options, UserName());
            // Refusal ends the whole run. Objects already dropped stay dropped, and the completion
            // message is still shown.
            if (drop.Refused) {
                ShowMessageBox(u"他ユーザー所有のデータベースリンクは変更できません。"_qs,
                               MB_OK | MB_ICONWARNING);
                ended = true;
                break;
            }
            // An item whose drop statement is empty is removed from the list without running
            // anything.
            bool gone = true;
            if (!drop.Sql.isEmpty()) {
                try {
                    ExecSQL(drop.Sql);
                } catch (const db::EAbort &) {
                    throw;
                } catch (const std::exception &e) {
                    const QString message = QString::fromUtf8(e.what());
                    // An error that IsToleratedDropError accepts counts as a drop when
                    // objectListed no longer finds the object. Any other error is thrown, unless
                    // errors are being ignored.
                    if (!IsToleratedDropError(message) || objectListed(object, ItemType(item))) {
                        if (selectedCount(lstObject) <= 1 || !ignoreErrors)
                            throw;
                        // The item stays in the list and selected, ready for the next pass.
                        gone = false;
                    }
                }
            }
            if (gone)
                delete item;
            if (EscapePressed())
                ended = true;
        }
        // Another pass only while the last one got somewhere: an object that
        // others depended on may go once they are gone.
        const int left = selectedCount(lstObject);
        // For example, with 5 selected, a pass that drops 3 leaves 2 (fewer than 5), so another
        // pass runs. If that pass drops none, 2 is not below 2, and the loop stops.
        if (left == 0 || left >= total)
            break;
    }
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
}

// True when the kind's existence query returns a count above zero. Kinds with no query count as
// not listed.
bool TfrmObject::objectListed(const TvnItemObject &object, const QString &type)
{
    const std::optional<QString> sql = ObjectExistsQuery(object.Kind);
    if (!sql)
        return false;
    access::TvnOraQuery *q =
        OpenQueryParams(*sql, {object.Owner, object.Name, object.Partition, type});
    // The first column is read as a count, and text that is not a number counts as 0.
    const bool found = !q->Eof() && q->Fields()[0]->AsString().toLongLong() > 0;
    q->Close();
    return found;
}

// --- Constraint switches ----------------------------------------------------------------

void TfrmObject::actConstEnableExecute()
{
    switchConstraints(true);
}

void TfrmObject::actConstDisableExecute()
{
    switchConstraints(false);
}

// Enables or disables the selected constraints. Only items of kind 66 are handled; others are
// passed over.
void TfrmObject::switchConstraints(bool enable)
{
    const int count = selectedCount(lstObject);
    if (count == 0)
        return;
    bool ignoreErrors = false;
    bool option = false;
    MessageBoxChecks checks;
    if (count > 1)
        checks.push_back({u"エラーを無視する"_qs, &ignoreErrors});
    // The same check means NOVALIDATE when enabling and CASCADE when disabling.
    checks.push_back({enable ? u"NOVALIDATE オプション"_qs : u"CASCADE オプション"_qs, &option});
    if (ShowCheckMessageBox(enable ? u"制約を有効にしますか？"_qs : u"制約を無効にしますか？"_qs,
                            MB_YESNO | MB_ICONQUESTION, checks) != IDYES)
        return;
    ForSelectedItems([&](QTreeWidgetItem *item) {
        if (ItemKind(item) != 66)
            return;
        const QString owner = ItemOwner(item);
        // Column 4 holds the constraint's table; the status is written back into column 5.
        const QString table = item->text(4);
        const QString name = item->text(0);
        try {
            ExecSQL(enable ? ConstraintEnableStatement(owner, table, name, option)
                           : ConstraintDisableStatement(owner, table, name, option));
        } catch (const db::EAbort &) {
            throw;
        } catch (const std::exception &) {
            // An ignored error returns before the status query, so that row keeps its old status.
            if (count > 1 && ignoreErrors)
                return;
            throw;
        }
        access::TvnOraQuery *q = OpenQueryParams(
            u"SELECT STATUS FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND TABLE_NAME = :TNAME AND "
            "CONSTRAINT_NAME = :CNAME"_qs,
            {owner, table, name});
        // Left empty if the constraint is no longer found.
        item->setText(5, q->Eof() ? QString() : q->Fields()[0]->AsString());
        q->Close();
    });
    ShowMessageBox(enable ? u"制約を有効にしました。"_qs : u"制約を無効にしました。"_qs,
                   MB_OK | MB_ICONINFORMATION);
}

} // namespace vn
