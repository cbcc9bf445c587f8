/*
 * Shows the database recycle bin in a multi-select list and runs restore and purge statements for
 * the chosen rows. Reload fills the list from RecycleBinQuery and stores an object kind in each
 * row's first-column user data. UpdateActions enables the commands from that kind. Each command
 * asks for confirmation, walks the selected rows in list order and runs one statement per row
 * through the connection window. It then reloads, so the list shows what the server now holds.
 * Escape stops a walk between rows, and a failure still reloads before the error is passed on.
 */
#include "admin/fdustbox.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "admin/vnjobddl.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "main/fobject.h"
#include "main/vnicons.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Kind values as ObjectTypeToKind returns them for the bin's type column; rows are compared with
// these to decide which statements apply to them.
const int tableKind = 45;
const int indexKind = 46;

} // namespace

TfrmDustBox::TfrmDustBox(TfrmObject *connection) : TvnToolForm(connection, "vn::TfrmDustBox", u"ごみ箱 - "_qs)
{
    setObjectName(u"frmDustBox"_qs);
    setProperty("HelpContext", 51500);
    qryDustBox = CreateQuery(u"qryDustBox"_qs);
    QVBoxLayout *layout = CreateFrame(tolCmd);
    auto action = [this](const char *name, const QString &text, int image) {
        return CreateAction(name, text, image);
    };
    actRefresh = action("actRefresh", u"最新(&R)"_qs, 16);
    // The image list has no drawing for the restore image yet.
    actFlashBack = action("actFlashBack", u"復元(&U)"_qs, -1);
    actPurge = action("actPurge", u"削除(&D)"_qs, 41);
    actAllPurge = action("actAllPurge", u"ごみ箱を空にする(&B)"_qs, -1);
    actExit = action("actExit", u"終了(&X)"_qs, 42);
    // Empty the bin is left off the tool bar and is reached only from the context menu.
    for (QAction *a : {actRefresh, actFlashBack, actPurge, actExit}) {
        tolCmd->addAction(a);
        if (QWidget *w = tolCmd->widgetForAction(a))
            w->setMinimumWidth(78);
    }
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    popDustBox = new QMenu(this);
    popDustBox->setObjectName(u"popDustBox"_qs);
    popDustBox->addAction(actFlashBack);
    popDustBox->addAction(actPurge);
    popDustBox->addSeparator();
    popDustBox->addAction(actAllPurge);

    lstDustBox = new TvnListView(this);
    lstDustBox->setObjectName(u"lstDustBox"_qs);
    // Extended selection lets several rows be restored or purged in one run.
    lstDustBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstDustBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDustBox->setRootIsDecorated(false);
    lstDustBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // Caption, width and right alignment for each column; only the block count is right aligned.
    // The order must follow the query's columns, because Reload copies fields into the row by
    // position.
    const std::tuple<const char *, int, bool> columns[] = {
        {"オブジェクト名", 140, false}, {"所有者", 120, false},   {"現在の名前", 120, false},
        {"操作", 80, false},            {"タイプ", 100, false},   {"表領域名", 120, false},
        {"作成日", 160, false},         {"削除日", 160, false},   {"パーティション名", 120, false},
        {"復元", 60, false},            {"削除", 60, false},      {"ブロック数", 80, true}};
    for (const auto &[caption, width, right] : columns)
        lstDustBox->AddColumn(QString::fromUtf8(caption), width, right ? Qt::AlignRight : Qt::AlignLeft);
    layout->addWidget(lstDustBox, 1);

    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { Reload(actRefresh); }); });
    connect(actFlashBack, &QAction::triggered, this, [this] { Guarded([this] { actFlashBackExecute(); }); });
    connect(actPurge, &QAction::triggered, this, [this] { Guarded([this] { actPurgeExecute(); }); });
    connect(actAllPurge, &QAction::triggered, this, [this] { Guarded([this] { actAllPurgeExecute(); }); });
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });
    // Every selection change re-evaluates which commands apply.
    connect(lstDustBox, &QTreeWidget::itemSelectionChanged, this, &TfrmDustBox::UpdateActions);
    connect(lstDustBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popDustBox->popup(lstDustBox->viewport()->mapToGlobal(p)); });
    SetImageIndex(111);
    Bind(connection);
}

int TfrmDustBox::rowKind(const QTreeWidgetItem *row)
{
    // Reads the kind that Reload stored; a row without one yields 0, which matches neither
    // tableKind nor indexKind.
    return row->data(0, Qt::UserRole).toInt();
}

QList<QTreeWidgetItem *> TfrmDustBox::selectedRows() const
{
    // Walks the top-level rows in display order rather than selection order, so commands act top
    // to bottom whatever order the user clicked in.
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < lstDustBox->topLevelItemCount(); ++i)
        if (lstDustBox->topLevelItem(i)->isSelected())
            out << lstDustBox->topLevelItem(i);
    return out;
}

void TfrmDustBox::UpdateActions()
{
    const auto rows = selectedRows();
    // Only the first selected row decides. With an index above a table selected, first is
    // indexKind, so restore is off and purge is on; the purge loop still skips rows of other
    // kinds.
    const int first = rows.isEmpty() ? -1 : rowKind(rows.first());
    actFlashBack->setEnabled(first == tableKind);
    actPurge->setEnabled(first == tableKind || first == indexKind);
    // Empty the bin depends on the whole list, not on the selection.
    actAllPurge->setEnabled(lstDustBox->topLevelItemCount() > 0);
}

void TfrmDustBox::Reload(QObject *)
{
    // Without a usable connection window nothing is queried and the list is left as it was.
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    setWindowTitle(CaptionFor(Title(), w));
    SetTaskCaption(w->ConnectionKey());
    // The commands follow the list however the fill ends.
    const auto update = qScopeGuard([this] { UpdateActions(); });
    const QString self = w->UserName();
    // A DBA session gets the query over every user's bin; others get their own bin.
    FillList(lstDustBox, qryDustBox, RecycleBinQuery(w->IsDBA), [&](const TvnFillRow &field) {
        QStringList sub;
        for (int i = 1; i < field.Count(); ++i)
            sub << field(i);
        // sub[0] is the owner column. When the query leaves it empty, the connected user's name is
        // put there, so the statements built from column 1 get an owner.
        if (sub[0].isEmpty())
            sub[0] = self;
        QTreeWidgetItem *item = lstDustBox->AddItem(field(0), sub);
        // sub[3] is the type column; its kind sets both the stored tag and the icon.
        const int kind = int(ObjectTypeToKind(sub[3]));
        item->setData(0, Qt::UserRole, kind);
        item->setIcon(0, MainImage(kind));
    });
}

void TfrmDustBox::actFlashBackExecute()
{
    // The default button is No, so pressing Enter alone does not restore anything.
    if (ShowMessageBox(u"オブジェクトを復元しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    try {
        for (QTreeWidgetItem *row : selectedRows()) {
            if (EscapePressed())
                break;
            // Keeps the row being processed in view while a long selection runs; rows other than
            // tables get no statement.
            lstDustBox->scrollToItem(row);
            // By its bin name: of two dropped versions the chosen one comes back.
            if (rowKind(row) == tableKind)
                ObjectWindow()->ExecSQL(FlashbackTableStatement(row->text(1), row->text(2)));
        }
    } catch (...) {
        // What came back before the failure leaves the list.
        Reload(nullptr);
        throw;
    }
    // Also reached when Escape stops the loop early, so the success message then covers only the
    // rows handled before it.
    Reload(nullptr);
    ShowMessageBox(u"オブジェクトが復元されました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmDustBox::actPurgeExecute()
{
    if (ShowMessageBox(u"オブジェクトをごみ箱から削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    try {
        for (QTreeWidgetItem *row : selectedRows()) {
            if (EscapePressed())
                break;
            lstDustBox->scrollToItem(row);
            // Indexes go through the same statement builder, with its first argument false.
            const int kind = rowKind(row);
            if (kind == tableKind || kind == indexKind)
                ObjectWindow()->ExecSQL(PurgeStatement(kind == tableKind, row->text(1), row->text(2)));
        }
    } catch (...) {
        // What was purged before the failure leaves the list.
        Reload(nullptr);
        throw;
    }
    // Also reached after an Escape break, like the restore command.
    Reload(nullptr);
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmDustBox::actAllPurgeExecute()
{
    if (ShowMessageBox(u"ごみ箱にあるオブジェクトをすべて削除します。よろしいですか？"_qs,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    TfrmObject *w = ObjectWindow();
    // The count before purging is kept so the report can say how many rows went.
    const int listed = lstDustBox->topLevelItemCount();
    if (!w->IsDBA) {
        // A non-DBA list shows only the user's own bin, so this one statement empties all of it.
        w->ExecSQL(u"PURGE RECYCLEBIN"_qs);
        Reload(nullptr);
    } else {
        // PURGE RECYCLEBIN empties the own bin only, and a DBA's list shows
        // every user's: each table goes by its bin name with what belongs to
        // it, then the indexes still listed.
        for (const int kind : {tableKind, indexKind}) {
            // Owner and bin-name pairs are copied out for this kind only. The index pass reads the
            // list as rebuilt by the table pass's Reload, so indexes already gone with their
            // tables are not sent again.
            QList<QPair<QString, QString>> entries;
            for (int i = 0; i < lstDustBox->topLevelItemCount(); ++i) {
                const QTreeWidgetItem *row = lstDustBox->topLevelItem(i);
                if (rowKind(row) == kind)
                    entries << qMakePair(row->text(1), row->text(2));
            }
            for (const auto &[owner, bin] : entries) {
                // Escape ends the pass for the current kind; the next kind's pass still starts and
                // checks again.
                if (EscapePressed())
                    break;
                // A failing statement on one entry does not stop the rest, but an EAbort is
                // rethrown and ends the whole run.
                try {
                    w->ExecSQL(PurgeStatement(kind == tableKind, owner, bin));
                } catch (const db::EAbort &) {
                    throw;
                } catch (const std::exception &) {
                    // Counted below among what stays.
                }
            }
            Reload(nullptr);
        }
    }
    // Success is judged by what the reloaded list still shows. Example: 10 listed and 3 left
    // reports 7 deleted and 3 that could not be; max stops the first number going negative if the
    // bin grew in the meantime.
    const int left = lstDustBox->topLevelItemCount();
    if (left == 0)
        ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(QString::number(std::max(0, listed - left)) + u" 個のオブジェクトを削除しました。\n"_qs +
                           QString::number(left) + u" 個のオブジェクトは削除できませんでした。"_qs,
                       MB_OK | MB_ICONWARNING);
}

} // namespace vn
