/*
 * Edits a refresh group: its next date, interval, rollback segment, two flags and its member
 * materialized views, read from ALL_REFRESH and ALL_REFRESH_CHILDREN. The definition page pairs a
 * member list with a list of the remaining visible snapshots. Buttons, double clicks and the Enter
 * and Delete keys move entries between the two lists and mark the editor changed. SaveValues
 * copies the form into m_loaded, and an existing group edited on the definition page is altered
 * from that copy and the current Values(). A new group, script mode 1 or the source page takes the
 * create path instead, and Compile raises m_compiling so the created lines end with a COMMIT.
 */
#include "editors/objects/frefresh.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "editors/tables/rkeyedit_p.h"
#include "main/fobject.h"
#include "main/vnicons.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Gives the texts in display order; lstChild sorts itself, so members come out alphabetically.
QStringList itemsOf(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

const TvnEditorKind &TfrmRefresh::RefreshKind()
{
    static const TvnEditorKind kind{"vn::TfrmRefresh", u"REFRESH GROUP"_qs, 63, u"REFRESH"_qs,
                                    true, false, false};
    return kind;
}

// Used only by CreateScript: it passes true where the window constructor passes false, and it
// opens no page.
TfrmRefresh::TfrmRefresh(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, RefreshKind(), owner, name, true)
{
    createDefinition();
}

TfrmRefresh::TfrmRefresh(TfrmObject *objectWindow, const QString &owner, const QString &name,
                         int startPage)
    : TvnObjectEditor(objectWindow, RefreshKind(), owner, name, false)
{
    setProperty("HelpContext", 11800);
    createDefinition();
    // Only an explicit request for the source page opens it; every other start page opens the
    // definition.
    Open(startPage == pageSource ? pageSource : pageDefine);
}

void TfrmRefresh::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args,
                               QIODevice &out)
{
    TfrmRefresh editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmRefresh::createDefinition()
{
    // One query reads the group's row, one reads its members, and one reads every snapshot the
    // user can see.
    qryRefresh = CreateQuery(u"qryRefresh"_qs);
    qryChild = CreateQuery(u"qryChild"_qs);
    qrySnap = CreateQuery(u"qrySnap"_qs);
    mnuObject->setTitle(u"REFRESH GROUP(&O)"_qs);
    actUpdate = new QAction(MainImage(63), u"更新(&U)"_qs, this);
    actUpdate->setObjectName(u"actUpdate"_qs);
    SetHint(actUpdate, u"リフレッシュグループ中のスナップショットを更新します。"_qs);
    addAction(actUpdate);
    // After "作成(&C)" in the tool bar and the menu.
    const QList<QAction *> tools = tolCmd->actions();
    // value(1) yields nullptr when the bar holds fewer than two actions, and insertAction then
    // appends, so the button still appears.
    tolCmd->insertAction(tools.value(1), actUpdate);
    mnuObject->insertAction(mnuObject->actions().value(1), actUpdate);
    connect(actUpdate, &QAction::triggered, this, [this] { Guarded([this] { actUpdateExecute(); }); });

    auto *page = new QVBoxLayout(tabDefine);
    pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(u"pnlDefine"_qs);
    page->addWidget(pnlDefine, 1);
    auto *define = new QVBoxLayout(pnlDefine);
    define->setContentsMargins(4, 4, 4, 4);

    grpRefresh = new QGroupBox(u"更新方法"_qs, pnlDefine);
    grpRefresh->setObjectName(u"grpRefresh"_qs);
    auto *refresh = new QGridLayout(grpRefresh);
    auto edit = [this](const char *name) {
        auto *e = new TvnStrEdit(grpRefresh);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
        return e;
    };
    txtStartDate = edit("txtStartDate");
    txtNextDate = edit("txtNextDate");
    refresh->addWidget(new QLabel(u"開始日時"_qs, grpRefresh), 0, 0);
    refresh->addWidget(txtStartDate, 0, 1);
    refresh->addWidget(new QLabel(u"次回日時"_qs, grpRefresh), 1, 0);
    refresh->addWidget(txtNextDate, 1, 1);
    chk1 = new TvnCheckBox(u"更新前にマスタ側へ変更を反映させる"_qs, grpRefresh);
    chk1->setObjectName(u"chk1"_qs);
    // A new group starts with the first option checked; ReadDefinition overwrites it for an
    // existing group.
    chk1->setChecked(true);
    chk2 = new TvnCheckBox(u"更新時にコンフリクトを無視する"_qs, grpRefresh);
    chk2->setObjectName(u"chk2"_qs);
    refresh->addWidget(chk1, 2, 1);
    refresh->addWidget(chk2, 3, 1);
    for (TvnCheckBox *c : {chk1, chk2})
        connect(c, &QCheckBox::clicked, this, &TvnObjectEditor::OnChange);
    define->addWidget(grpRefresh);

    grp = new QGroupBox(u"ロールバックセグメント情報"_qs, pnlDefine);
    grp->setObjectName(u"grp"_qs);
    auto *rbs = new QHBoxLayout(grp);
    cmbRBS = new TvnComboBox(grp);
    cmbRBS->setObjectName(u"cmbRBS"_qs);
    cmbRBS->setEditable(true);
    cmbRBS->setCharCase(TvnComboBox::ecUpperCase);
    cmbRBS->setMinimumWidth(200);
    // The filter sees mouse presses on the combo, so the segment list is loaded on first use
    // rather than at construction.
    cmbRBS->installEventFilter(this);
    if (cmbRBS->lineEdit())
        cmbRBS->lineEdit()->installEventFilter(this);
    connect(cmbRBS, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    rbs->addWidget(new QLabel(u"領域名"_qs, grp));
    rbs->addWidget(cmbRBS);
    rbs->addStretch();
    define->addWidget(grp);

    auto *lists = new QGridLayout;
    auto list = [this](const char *name) {
        auto *l = new TvnListBox(pnlDefine);
        l->setObjectName(QString::fromLatin1(name));
        // Several entries can move in one click, and sorting keeps each list alphabetical after
        // moves.
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSortingEnabled(true);
        // The filter turns Enter on the available list and Delete on the member list into moves.
        l->installEventFilter(this);
        return l;
    };
    lstChild = list("lstChild");
    lstSnap = list("lstSnap");
    auto *tolInsDel = new QToolBar(pnlDefine);
    tolInsDel->setObjectName(u"tolInsDel"_qs);
    tolInsDel->setOrientation(Qt::Vertical);
    tolInsDel->setIconSize(QSize(16, 16));
    auto tool = [tolInsDel](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(tolInsDel);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(MainImage(image));
        b->setToolTip(hint);
        tolInsDel->addWidget(b);
        return b;
    };
    btnInsAll = tool("btnInsAll", u"全て追加"_qs, 31);
    btnIns = tool("btnIns", u"追加"_qs, 32);
    btnDel = tool("btnDel", u"削除"_qs, 33);
    btnDelAll = tool("btnDelAll", u"全て削除"_qs, 34);
    lists->addWidget(new QLabel(u"従属マテリアライズドビュー"_qs, pnlDefine), 0, 0);
    lists->addWidget(new QLabel(u"利用可能マテリアライズドビュー"_qs, pnlDefine), 0, 2);
    lists->addWidget(lstChild, 1, 0);
    lists->addWidget(tolInsDel, 1, 1, Qt::AlignVCenter);
    lists->addWidget(lstSnap, 1, 2);
    define->addLayout(lists, 1);

    connect(btnInsAll, &QToolButton::clicked, this, [this] { Guarded([this] { btnInsAllClick(); }); });
    connect(btnIns, &QToolButton::clicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(btnDel, &QToolButton::clicked, this, [this] { Guarded([this] { btnDelClick(); }); });
    connect(btnDelAll, &QToolButton::clicked, this, [this] { Guarded([this] { btnDelAllClick(); }); });
    connect(lstSnap, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(lstChild, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnDelClick(); }); });
}

QString TfrmRefresh::quotedName() const
{
    // Gives the group as owner.name with each part quoted where needed, for the change lines.
    return QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName());
}

void TfrmRefresh::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    // From server version 70200 on, the three real columns are read; on older servers, constants
    // hold field positions 2 to 4. An older server therefore shows a blank segment and both boxes
    // unchecked, since neither ' ' nor 0 trims to Y.
    qryRefresh->SetSQLText(
        u"SELECT NEXT_DATE, INTERVAL, "_qs +
        (w ? w->SelectByVersion(70200, u"ROLLBACK_SEG, PUSH_DEFERRED_RPC,REFRESH_AFTER_ERRORS "_qs,
                                u"' ' ROLLBACK_SEG, 0 PUSH_DEFERRED_RPC, 0 REFRESH_AFTER_ERRORS "_qs)
           : QString()) +
        u"FROM ALL_REFRESH WHERE ROWNER = :OWNER AND RNAME = :NAME"_qs);
    // Both member queries trim the owner the same way, so a member and its snapshot entry produce
    // the same quoted text.
    qryChild->SetSQLText(u"SELECT RTRIM(OWNER), NAME FROM ALL_REFRESH_CHILDREN WHERE "
                         "ROWNER = :OWNER AND RNAME= :NAME"_qs);
    qrySnap->SetSQLText(u"SELECT RTRIM(OWNER), NAME FROM ALL_SNAPSHOTS"_qs);
}

void TfrmRefresh::ReadDefinition()
{
    if (!IsNew()) {
        access::TvnOraQuery &q = OpenDefinition(*qryRefresh);
        auto text = [&q](int i) { return q.Fields()[i]->AsString(); };
        // A blank NEXT_DATE leaves the start box empty rather than converting an empty date.
        const QString next = text(0).trimmed();
        const TvnOption &o = Settings().Option;
        // The date as the program shows it, given back as Oracle reads it.
        txtStartDate->setText(next.isEmpty() ? QString()
                                             : ToDateExpression(next, o.DateFormat, o.TimeFormat));
        // INTERVAL, field 1, fills the box labelled next date; Values() returns it as Interval.
        txtNextDate->setText(text(1));
        cmbRBS->setEditText(text(2).trimmed());
        // A flag column checks its box only when it trims to Y.
        chk1->setChecked(text(3).trimmed() == u"Y"_qs);
        chk2->setChecked(text(4).trimmed() == u"Y"_qs);
        q.Close();
    }
    lstSnap->setUpdatesEnabled(false);
    lstChild->setUpdatesEnabled(false);
    // Resume turns painting back on when the function leaves, even if a query throws.
    struct Resume
    {
        QWidget *a, *b;
        ~Resume()
        {
            a->setUpdatesEnabled(true);
            b->setUpdatesEnabled(true);
        }
    } resume{lstSnap, lstChild};
    lstSnap->clear();
    lstChild->clear();
    // A member is listed as the package reads it back: owner and name
    // quoted where they need it.
    auto memberOf = [](access::TvnOraQuery &q) {
        return QuoteIdentifier(q.Fields()[0]->AsString()) + u'.' +
               QuoteIdentifier(q.Fields()[1]->AsString());
    };
    // Every visible snapshot goes into the available list first; the member loop then takes each
    // member back out.
    access::TvnOraQuery &s = internal::OpenWith(*qrySnap, {});
    for (; !s.Eof(); s.Next())
        lstSnap->addItem(memberOf(s));
    s.Close();
    if (!IsNew()) {
        access::TvnOraQuery &c = internal::OpenWith(*qryChild, {OwnerName(), ObjectName()});
        for (; !c.Eof(); c.Next()) {
            const QString member = memberOf(c);
            lstChild->addItem(member);
            // The match is exact on the quoted text, so a member removes only its own entry; a
            // member not among the snapshots is still listed as a member.
            for (QListWidgetItem *it : lstSnap->findItems(member, Qt::MatchExactly))
                delete it;
        }
        c.Close();
    }
}

void TfrmRefresh::SaveValues()
{
    // The form's current values become the baseline that GetAlterDDL passes with the new values.
    m_loaded = Values();
}

TRefreshValues TfrmRefresh::Values() const
{
    TRefreshValues v;
    // NextDate comes from the start box and Interval from the next box, mirroring how
    // ReadDefinition filled them.
    v.NextDate = txtStartDate->text().trimmed();
    v.Interval = txtNextDate->text();
    v.RollbackSeg = cmbRBS->currentText().trimmed();
    v.PushDeferredRpc = chk1->isChecked();
    v.RefreshAfterErrors = chk2->isChecked();
    v.Members = itemsOf(lstChild);
    return v;
}

bool TfrmRefresh::NeedsRecreate() const
{
    // An existing group is changed in place from the definition page; only
    // a MAKE typed on the source page replaces it.
    return IsNew() || ScriptMode == 1 || IsPageActive(tabSource);
}

void TfrmRefresh::GetCreateDDL(QStringList &lines)
{
    lines << RefreshMakeLines(CreateName(), Values());
    // The COMMIT follows the create lines only during Compile, so scripts written outside it carry
    // none.
    if (m_compiling)
        lines << u"COMMIT"_qs << u"/"_qs;
}

void TfrmRefresh::GetAlterDDL(QStringList &lines)
{
    // Change lines are built from the loaded copy and the current values together, on the quoted
    // group name.
    lines << RefreshChangeLines(quotedName(), m_loaded, Values());
}

void TfrmRefresh::GetDropDDL(QStringList &lines)
{
    lines << RefreshDestroyLines(OwnerName(), ObjectName());
}

QString TfrmRefresh::DropStatement() const
{
    return RefreshDeleteBlock(OwnerName(), ObjectName());
}

void TfrmRefresh::Compile(QObject *sender)
{
    // The Reset guard clears m_compiling however the base Compile ends, even by exception, so
    // create lines built later outside Compile get no COMMIT.
    m_compiling = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_compiling};
    TvnObjectEditor::Compile(sender);
}

bool TfrmRefresh::ObjectExists(const QString &owner, const QString &name)
{
    // Looks up the group in ALL_REFRESH by the owner and name given, not by this editor's own.
    return AnyRow(u"SELECT COUNT(*) FROM ALL_REFRESH WHERE ROWNER = :OWNER AND RNAME = :NAME"_qs,
                  {owner, name});
}

void TfrmRefresh::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (actUpdate)
        actUpdate->setEnabled(actUpdateUpdate());
}

bool TfrmRefresh::actUpdateUpdate() const
{
    // Refreshing acts on the group the server holds, so it is offered only for an existing group
    // with no unsaved edits.
    return !IsNew() && !Changed();
}

void TfrmRefresh::actUpdateExecute()
{
    // The condition is checked again because the action may fire before UpdateActions has disabled
    // it.
    if (!actUpdateUpdate())
        return;
    {
        // The wait cursor lasts only for the call and is gone before the message box appears.
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(RefreshRefreshBlock(OwnerName(), ObjectName()));
    }
    ShowMessageBox(u"最新の情報に更新しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmRefresh::move(TvnListBox *from, TvnListBox *to, bool all)
{
    from->setUpdatesEnabled(false);
    to->setUpdatesEnabled(false);
    int moved = 0;
    // Walking backwards keeps the indexes still to be visited valid as items are deleted. Example:
    // with four items and 1 and 3 selected, 3 moves first, then 1, and sorting reorders the target
    // list.
    for (int i = from->count() - 1; i >= 0; --i) {
        QListWidgetItem *it = from->item(i);
        if (!all && !it->isSelected())
            continue;
        to->addItem(it->text());
        delete it;
        ++moved;
    }
    from->setUpdatesEnabled(true);
    to->setUpdatesEnabled(true);
    // A click with nothing selected moves nothing and leaves the editor unchanged.
    if (moved > 0)
        OnChange();
}

void TfrmRefresh::btnInsAllClick()
{
    move(lstSnap, lstChild, true);
}

void TfrmRefresh::btnInsClick()
{
    move(lstSnap, lstChild, false);
}

void TfrmRefresh::btnDelClick()
{
    move(lstChild, lstSnap, false);
}

void TfrmRefresh::btnDelAllClick()
{
    move(lstChild, lstSnap, true);
}

void TfrmRefresh::cmbRBSDropDown()
{
    if (!ObjectWindow())
        return;
    QStringList segments;
    ObjectWindow()->GetRollbackSegmentList(segments);
    segments.sort();
    const QString text = cmbRBS->currentText();
    // The blocker keeps the refill from firing changed, so opening the list does not mark the
    // editor changed; the typed text is put back after the clear.
    const QSignalBlocker block(cmbRBS);
    cmbRBS->clear();
    cmbRBS->addItems(segments);
    cmbRBS->setEditText(text);
}

bool TfrmRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == lstSnap && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Guarded([this] { btnInsClick(); });
            // Returning true consumes the key so the list does not also handle it.
            return true;
        }
        if (watched == lstChild && key == Qt::Key_Delete) {
            Guarded([this] { btnDelClick(); });
            return true;
        }
    }
    // The segments load on a press only while the combo is empty, so once it is filled they are
    // not fetched again.
    if (event->type() == QEvent::MouseButtonPress && watched == cmbRBS && cmbRBS->count() == 0)
        Guarded([this] { cmbRBSDropDown(); });
    return TvnObjectEditor::eventFilter(watched, event);
}

void RegisterRefreshEditor()
{
    TvnWindowClass refresh;
    refresh.ClassName = u"TfrmRefresh"_qs;
    refresh.OwnedByConnection = true;
    refresh.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmRefresh(connection, args.Owner, args.Name, args.Page);
    };
    refresh.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmRefresh::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(refresh);
}

} // namespace vn
