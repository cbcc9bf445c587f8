/*
 * Builds a window that grants and revokes object privileges on the objects selected in a
 * connection window. Activate copies that window's selected objects into Objects. LoadGrants lists
 * their existing grants and enables the privilege rows their kinds allow. LoadMarks sums, for the
 * grantee picked in lstUser, how many objects hold each privilege and its grant option, sets both
 * checkboxes of each row and records them as loaded. Compile turns the difference between current
 * and loaded marks into GRANT and REVOKE statements per object, then reloads. RevokeSelected
 * revokes picked grant-list rows directly.
 */
#include "main/fgrant.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vnchklst.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// The order of these captions fixes the row indices used everywhere. GrantPrivilege reads the word
// before "(", GrantRowsForKind names rows by these indices, and SumAliases must follow the same
// order.
const char *const RowCaptions[GrantRowCount] = {
    "ALTER(定義変更権)",       "DELETE(データ削除権)", "EXECUTE(プログラム実行権)",
    "INDEX(索引作成権)",       "INSERT(データ追加権)", "READ(ディレクトリ参照権)",
    "REFERENCES(制約作成権)", "SELECT(データ問合せ権)", "UPDATE(データ更新権)",
};

// Column aliases of the sums query, in row order.
const char *const SumAliases[GrantRowCount] = {"ALT", "DEL", "EXE", "IDX", "INS",
                                               "RED", "REF", "SEL", "UPD"};

// Produces one row of 2 × GrantRowCount columns. The first half counts each row's privilege, and
// the second half counts those of them that are grantable, with the same alias plus "G". For
// example, row 7 gives "SUM(DECODE(PRIVILEGE, 'SELECT', 1, 0)) SEL" and the matching SELG.
// LoadMarks reads these columns by position and passes grantee, owner and name in the order the
// binds appear.
QString sumsQuery(bool isDBA)
{
    QStringList items;
    for (int i = 0; i < GrantRowCount; ++i)
        items << u"SUM(DECODE(PRIVILEGE, '"_qs + GrantPrivilege(i) + u"', 1, 0)) "_qs +
                     QString::fromLatin1(SumAliases[i]);
    for (int i = 0; i < GrantRowCount; ++i)
        items << u"SUM(DECODE(GRANTABLE, 'YES', DECODE(PRIVILEGE, '"_qs + GrantPrivilege(i) +
                     u"', 1, 0), 0)) "_qs + QString::fromLatin1(SumAliases[i]) + u'G';
    return u"SELECT "_qs + items.join(u", "_qs) +
           (isDBA ? u" FROM DBA_TAB_PRIVS WHERE GRANTEE = :GRANTNAME AND OWNER = :OWNER AND "
                    "TABLE_NAME = :TABNAME"_qs
                  : u" FROM ALL_TAB_PRIVS WHERE GRANTEE = :GRANTNAME AND TABLE_SCHEMA = :OWNER "
                    "AND TABLE_NAME = :TABNAME"_qs);
}

QString grantsQuery(bool isDBA)
{
    // LoadGrants reads the columns by position: grantee, privilege and grantable flag. RPAD pads
    // or cuts the privilege to 10 characters, which is why RevokePrivilege widens the shortened
    // names again.
    return isDBA ? u"SELECT GRANTEE, RPAD(PRIVILEGE, 10), GRANTABLE FROM DBA_TAB_PRIVS WHERE "
                   "OWNER = :OWNER AND TABLE_NAME = :NAME"_qs
                 : u"SELECT GRANTEE, RPAD(PRIVILEGE, 10), GRANTABLE FROM ALL_TAB_PRIVS WHERE "
                   "TABLE_SCHEMA = :OWNER AND TABLE_NAME = :NAME"_qs;
}

// The grantee as statements name it; PUBLIC is a keyword there, not a user.
QString granteeName(const QString &grantee)
{
    return grantee == u"PUBLIC"_qs ? grantee : QuoteIdentifier(grantee);
}

// Maps a count over n objects to a checkbox state: zero or less gives unchecked, n or more gives
// checked, and anything between gives grayed. For example, SELECT held on 2 of 3 objects shows
// grayed.
int stateFromCounts(qint64 count, qint64 objects)
{
    if (count <= 0)
        return TvnCheckListBox::cbUnchecked;
    return count >= objects ? TvnCheckListBox::cbChecked : TvnCheckListBox::cbGrayed;
}

} // namespace

QString GrantPrivilege(int row)
{
    // The privilege is the caption's text before "(", so "SELECT(データ問合せ権)" gives "SELECT". The row
    // index is not checked against the array's bounds.
    return QString::fromUtf8(RowCaptions[row]).section(u'(', 0, 0).trimmed();
}

QList<int> GrantRowsForKind(int kind)
{
    // Each kind gets the row indices it can take, in RowCaptions order; a view gets DELETE,
    // INSERT, SELECT and UPDATE. Any other kind gets an empty list, which enables no row and
    // yields no statement for that object.
    switch (kind) {
    case ObjectKind::Table:
        return {0, 1, 3, 4, 6, 7, 8};
    case ObjectKind::View:
        return {1, 4, 7, 8};
    case ObjectKind::Procedure:
    case ObjectKind::Function:
    case ObjectKind::Package:
    case ObjectKind::PackageBody:
    case ObjectKind::Type:
    case ObjectKind::TypeBody:
    case ObjectKind::Library:
        return {2};
    case ObjectKind::Sequence:
        return {0, 7};
    case ObjectKind::Synonym:
        return {0, 1, 2, 3, 4, 6, 7, 8};
    case ObjectKind::MaterializedView:
        return {7};
    case ObjectKind::Directory:
        return {5};
    default:
        return {};
    }
}

QStringList GrantStatements(const QString &objectEntry, int kind,
                            const QList<TvnGrantRowState> &rows, const QString &grantee)
{
    const QString to = granteeName(grantee);
    QStringList out;
    // Only rows that this kind allows, that lie inside the given list, that are enabled and that
    // report a change yield statements.
    for (int row : GrantRowsForKind(kind)) {
        if (row >= rows.size())
            continue;
        const TvnGrantRowState &s = rows[row];
        if (!s.Enabled || !s.Changed())
            continue;
        const QString p = GrantPrivilege(row);
        const QString grant = u"GRANT "_qs + p + u" ON "_qs + objectEntry + u" TO "_qs + to;
        const QString revoke = u"REVOKE "_qs + p + u" ON "_qs + objectEntry + u" FROM "_qs + to;
        if (s.OptionOnlyRemoved()) {
            // A second GRANT cannot take an option away; only a REVOKE can.
            out << revoke << grant;
        } else if (s.Left == TvnCheckListBox::cbChecked) {
            // A checked left box grants, and adds WITH GRANT OPTION when the right box is checked
            // too. Any other left state revokes.
            out << (s.Right == TvnCheckListBox::cbChecked ? grant + u" WITH GRANT OPTION"_qs
                                                          : grant);
        } else {
            out << revoke;
        }
    }
    return out;
}

QString RevokePrivilege(const QString &listed)
{
    // The list shows privileges cut to 10 characters, so "ON COMMIT REFRESH" arrives as "ON
    // COMMIT" and "QUERY REWRITE" as "QUERY REWR". Both are restored; any other name passes
    // through trimmed.
    const QString p = listed.trimmed();
    if (p == u"ON COMMIT"_qs)
        return u"ON COMMIT REFRESH"_qs;
    if (p == u"QUERY REWR"_qs)
        return u"QUERY REWRITE"_qs;
    return p;
}

QString TfrmGrant::Object::Entry() const
{
    // Both parts are quoted. LoadGrants shows this text in the grant list's fourth column, and
    // RevokeSelected reuses it from there.
    return QuoteIdentifier(Owner) + u'.' + QuoteIdentifier(Name);
}

QString TfrmGrant::Object::StatementObject() const
{
    // A directory is named by the DIRECTORY keyword and its name, with no owner.
    return Kind == ObjectKind::Directory ? u"DIRECTORY "_qs + QuoteIdentifier(Name) : Entry();
}

TfrmGrant::TfrmGrant(TfrmObject *connection) : TvnForm(connection)
{
    // The "user @ server" key serves both as the caption's tail and as the task button's caption.
    const QString key = connection->UserName() + u" @ "_qs + connection->ServerName();
    const QString caption = u"権限付与 - "_qs + key;
    BringForwardIfOpen("vn::TfrmGrant", caption, connection);
    setObjectName(u"frmGrant"_qs);
    setWindowTitle(caption);
    resize(680, 460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    actExec = new QAction(MainImage(28), u"実行(&E)"_qs, this);
    actExec->setObjectName(u"actExec"_qs);
    actExit = new QAction(MainImage(42), u"終了(&X)"_qs, this);
    actExit->setObjectName(u"actExit"_qs);
    tolGrant = new QToolBar(this);
    tolGrant->setObjectName(u"tolGrant"_qs);
    tolGrant->setIconSize(QSize(16, 16));
    tolGrant->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolGrant->addAction(actExec);
    tolGrant->addAction(actExit);
    layout->addWidget(tolGrant);

    auto *split = new QSplitter(Qt::Vertical, this);
    auto *top = new QSplitter(Qt::Horizontal, split);
    lstUser = new TvnListView(top);
    lstUser->setObjectName(u"lstUser"_qs);
    lstUser->AddColumn(u"名前"_qs, 160);
    lstUser->AddColumn(u"タイプ"_qs, 60);
    lstUser->setSelectionMode(QAbstractItemView::SingleSelection);
    chkGrant = new TvnCheckListBox(top);
    chkGrant->setObjectName(u"chkGrant"_qs);
    // Grayed is needed because a privilege held by only some of several objects shows grayed.
    chkGrant->setAllowGrayed(true);
    for (const char *c : RowCaptions)
        chkGrant->addItem(QString::fromUtf8(c));
    top->addWidget(lstUser);
    top->addWidget(chkGrant);
    top->setStretchFactor(0, 1);
    top->setStretchFactor(1, 1);
    lstGrant = new TvnListView(split);
    lstGrant->setObjectName(u"lstGrant"_qs);
    lstGrant->AddColumn(u"権限付与先"_qs, 140);
    lstGrant->AddColumn(u"権限名"_qs, 120);
    lstGrant->AddColumn(u"GRANT"_qs, 124);
    lstGrant->AddColumn(u"オブジェクト名"_qs, 200);
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
    popGrant = new QMenu(this);
    mnuRevoke = popGrant->addAction(u"権限の取消(&R)"_qs);
    mnuRevoke->setObjectName(u"mnuRevoke"_qs);
    split->addWidget(top);
    split->addWidget(lstGrant);
    layout->addWidget(split, 1);

    connect(actExec, &QAction::triggered, this, [this] { Guarded([this] { Compile(actExec); }); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    // Picking a grantee enables execution only when a name is selected, and reloads that grantee's
    // marks.
    connect(lstUser, &QTreeWidget::itemSelectionChanged, this, [this] {
        actExec->setEnabled(!SelectedGrantee().isEmpty());
        Guarded([this] { LoadMarks(); });
    });
    connect(lstUser, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([this] { openGrantee(); }); });
    // Any click on either box marks the window changed; LoadMarks clears the mark again.
    connect(chkGrant, &TvnCheckListBox::ClickCheckL, this, [this] { SetChanged(true); });
    connect(chkGrant, &TvnCheckListBox::ClickCheckR, this, [this] { SetChanged(true); });
    connect(lstGrant, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popGrant->popup(lstGrant->viewport()->mapToGlobal(pos)); });
    connect(mnuRevoke, &QAction::triggered, this, [this] { Guarded([this] { RevokeSelected(); }); });
    // Each time this window becomes the active subwindow, Activate reads the connection window's
    // current selection again and reloads.
    if (TfrmMain *main = TfrmMain::Instance())
        connect(main->mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sw) {
            if (sw && sw->widget() == this)
                Guarded([this] { Activate(); });
        });

    CreateTaskButton();
    SetTaskCaption(key);
    SetImageIndex(91);
    // Stays disabled until a grantee is selected.
    actExec->setEnabled(false);
    fillGrantees();
    AfterConstruction();
    Activate();
}

void TfrmGrant::fillGrantees()
{
    TfrmObject *w = ObjectWindow();
    QStringList users, roles;
    w->GetUserList(users, true);
    w->GetRoleList(roles);
    lstUser->clear();
    for (const QString &u : users) {
        QTreeWidgetItem *item = lstUser->AddItem(u, {u"USER"_qs});
        // The logged-on user gets its own image. The kind stored under UserRole is what
        // openGrantee reads to choose an editor.
        const int image = u == w->UserName() ? ObjectKind::LogonUser : ObjectKind::User;
        item->setIcon(0, MainImage(image));
        item->setData(0, Qt::UserRole, image);
    }
    for (const QString &r : roles) {
        QTreeWidgetItem *item = lstUser->AddItem(r, {u"ROLE"_qs});
        item->setIcon(0, MainImage(ObjectKind::Role));
        item->setData(0, Qt::UserRole, int(ObjectKind::Role));
    }
}

QString TfrmGrant::SelectedGrantee() const
{
    const QList<QTreeWidgetItem *> items = lstUser->selectedItems();
    // With single selection, the first selected item is the only one. With none, the result is
    // empty, which callers treat as "no grantee".
    return items.isEmpty() ? QString() : items.first()->text(0);
}

void TfrmGrant::Activate()
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    Objects.clear();
    // Only selected top-level items are taken, each with its owner, name, kind and type name.
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
        if (item->isSelected())
            Objects.push_back({TfrmObject::ItemOwner(item), item->text(0),
                               TfrmObject::ItemKind(item), TfrmObject::ItemType(item)});
    }
    LoadGrants();
}

void TfrmGrant::LoadGrants()
{
    TfrmObject *w = ObjectWindow();
    SQLWaitCursor wait;
    lstGrant->clear();
    // Every row starts unchecked and disabled. A row becomes enabled once any object's kind allows
    // it, so with mixed kinds a row may apply to only some objects, and GrantStatements skips the
    // others.
    for (int i = 0; i < GrantRowCount; ++i) {
        chkGrant->SetStateL(i, TvnCheckListBox::cbUnchecked);
        chkGrant->SetStateR(i, TvnCheckListBox::cbUnchecked);
        chkGrant->SetEnabledL(i, false);
        chkGrant->SetEnabledR(i, false);
    }
    for (const Object &o : Objects) {
        access::TvnOraQuery *q = w->OpenQueryParams(grantsQuery(w->IsDBA), {o.Owner, o.Name});
        for (; !q->Eof(); q->Next()) {
            QTreeWidgetItem *item = lstGrant->AddItem(
                q->Fields()[0]->AsString(),
                {q->Fields()[1]->AsString(), q->Fields()[2]->AsString(), o.Entry()});
            // The type name is kept so RevokeSelected can recognise a directory.
            item->setData(0, Qt::UserRole, o.TypeName);
        }
        q->Close();
        for (int row : GrantRowsForKind(o.Kind))
            chkGrant->SetEnabledL(row, true);
    }
    // The grant-option column is enabled exactly where the privilege column is.
    for (int i = 0; i < GrantRowCount; ++i)
        chkGrant->SetEnabledR(i, chkGrant->GetEnabledL(i));
    lstGrant->sortItems(0, Qt::AscendingOrder);
    LoadMarks();
}

void TfrmGrant::LoadMarks()
{
    const QString grantee = SelectedGrantee();
    if (grantee.isEmpty())
        return;
    TfrmObject *w = ObjectWindow();
    SQLWaitCursor wait;
    // Counts add up across objects. For example, SELECT granted on two of three objects gives
    // granted[7] = 2 and a grayed row. A NULL sum adds nothing.
    QList<qint64> granted(GrantRowCount, 0), grantable(GrantRowCount, 0);
    for (const Object &o : Objects) {
        access::TvnOraQuery *q = w->OpenQueryParams(sumsQuery(w->IsDBA), {grantee, o.Owner, o.Name});
        if (!q->Eof())
            for (int i = 0; i < GrantRowCount; ++i) {
                if (!q->Fields()[i]->IsNull())
                    granted[i] += q->Fields()[i]->AsString().toLongLong();
                if (!q->Fields()[GrantRowCount + i]->IsNull())
                    grantable[i] += q->Fields()[GrantRowCount + i]->AsString().toLongLong();
            }
        q->Close();
    }
    const qint64 n = Objects.size();
    // The loaded states are kept for rowStates, which compares the current marks against them.
    m_loadedL.clear();
    m_loadedR.clear();
    for (int i = 0; i < GrantRowCount; ++i) {
        const int l = stateFromCounts(granted[i], n);
        const int r = stateFromCounts(grantable[i], n);
        chkGrant->SetStateL(i, TvnCheckListBox::TCheckBoxState(l));
        chkGrant->SetStateR(i, TvnCheckListBox::TCheckBoxState(r));
        m_loadedL << l;
        m_loadedR << r;
    }
    chkGrant->SaveValue();
    SetChanged(false);
}

QList<TvnGrantRowState> TfrmGrant::rowStates() const
{
    QList<TvnGrantRowState> rows;
    for (int i = 0; i < GrantRowCount; ++i) {
        TvnGrantRowState s;
        s.Left = chkGrant->GetStateL(i);
        s.Right = chkGrant->GetStateR(i);
        // value(i) yields 0 for a row whose marks were never loaded.
        s.LoadedLeft = m_loadedL.value(i);
        s.LoadedRight = m_loadedR.value(i);
        s.Enabled = chkGrant->GetEnabledL(i);
        rows << s;
    }
    return rows;
}

void TfrmGrant::Compile(QObject *)
{
    // Three confirmations come in order: a grantee must be selected, the user must agree, and
    // agreement again when an enabled row only drops the grant option. Each refusal throws EAbort.
    ExitActiveControl();
    const QString grantee = SelectedGrantee();
    if (grantee.isEmpty()) {
        ShowMessageBox(u"ユーザーを選択して下さい。"_qs, MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    if (ShowMessageBox(u"権限を付与しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        throw db::EAbort();
    const QList<TvnGrantRowState> rows = rowStates();
    bool optionOnly = false;
    for (const TvnGrantRowState &s : rows)
        optionOnly = optionOnly || (s.Enabled && s.OptionOnlyRemoved());
    // Taking the option away revokes the privilege for a moment, and with it
    // whatever the grantee passed on: the user must agree to that.
    if (optionOnly &&
        ShowMessageBox(u"GRANT オプションのみを外すため、権限を一度取り消してから GRANT "
                       "オプションなしで付与し直します。\nこの権限によって他のユーザーに付与"
                       "された権限も取り消されます。よろしいですか？"_qs,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        throw db::EAbort();
    TfrmObject *w = ObjectWindow();
    try {
        // Progress is shown per object. Escape stops between objects; the objects already handled
        // keep their changes, and the code goes on to the reload and message below.
        for (int i = 0; i < Objects.size(); ++i) {
            if (TfrmMain *m = TfrmMain::Instance())
                m->ShowProgress(i + 1, int(Objects.size()));
            if (EscapePressed())
                break;
            const Object &o = Objects[i];
            for (const QString &sql : GrantStatements(o.StatementObject(), o.Kind, rows, grantee)) {
                try {
                    w->ExecSQL(sql);
                } catch (const std::exception &e) {
                    // Revoking what another user granted: nothing of ours to take.
                    if (!QString::fromUtf8(e.what()).contains(u"ORA-01927"_qs))
                        throw;
                }
            }
        }
    } catch (...) {
        // Part of the marks may have been applied: show what the server holds.
        if (TfrmMain *m = TfrmMain::Instance())
            m->ShowObjectCount();
        // A failing reload is ignored, so the exception that is rethrown is the one from
        // executing.
        try {
            LoadGrants();
        } catch (...) {
        }
        throw;
    }
    if (TfrmMain *m = TfrmMain::Instance())
        m->ShowObjectCount();
    LoadGrants();
    ShowMessageBox(u"権限を付与しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmGrant::RevokeSelected()
{
    QList<QTreeWidgetItem *> selected;
    // Selected rows are collected first, because the loop below deletes items as it goes.
    for (int i = 0; i < lstGrant->topLevelItemCount(); ++i)
        if (lstGrant->topLevelItem(i)->isSelected())
            selected << lstGrant->topLevelItem(i);
    if (selected.isEmpty())
        return;
    bool cascade = false, force = false;
    if (ShowCheckMessageBox(u"オブジェクト権限を取り消しますか？"_qs, MB_YESNO | MB_ICONQUESTION,
                            {{u"CASCADE CONSTRAINTS オプション"_qs, &cascade},
                             {u"FORCE オプション"_qs, &force}}) != IDYES)
        return;
    TfrmObject *w = ObjectWindow();
    for (QTreeWidgetItem *item : selected) {
        const QString entry = item->text(3);
        // For a directory the owner part of the entry is dropped: "A"."D" becomes DIRECTORY "D",
        // taking everything after the first dot.
        const QString object =
            item->data(0, Qt::UserRole).toString() == u"DIRECTORY"_qs
                ? u"DIRECTORY "_qs + entry.section(u'.', 1)
                : entry;
        QString sql = u"REVOKE "_qs + RevokePrivilege(item->text(1)) + u" ON "_qs + object +
                      u" FROM "_qs + granteeName(item->text(0));
        if (cascade)
            sql += u" CASCADE CONSTRAINTS"_qs;
        if (force)
            sql += u" FORCE"_qs;
        // Each revoke runs on its own, and a row is deleted only after its statement succeeded. A
        // failure propagates with that row and the rest of the list still in place.
        w->ExecSQL(sql);
        delete item;
    }
    ShowMessageBox(u"権限を取り消しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmGrant::openGrantee()
{
    QTreeWidgetItem *item = lstUser->currentItem();
    TfrmMain *main = TfrmMain::Instance();
    if (!item || !main)
        return;
    // A role opens the role editor; the logged-on user and any other user both open the user
    // editor with the User kind.
    const int kind = item->data(0, Qt::UserRole).toInt();
    const QString cls = kind == ObjectKind::Role ? u"TfrmRole"_qs : u"TfrmUser"_qs;
    main->OpenWindow(cls, ObjectWindow(),
                     EditorArgs(kind == ObjectKind::Role ? kind : int(ObjectKind::User), QString(),
                                item->text(0), Settings().Option.OpenMode, 0));
}

void TfrmGrant::keyPressEvent(QKeyEvent *event)
{
    // Delete in the grant list acts like the revoke menu item.
    if (event->key() == Qt::Key_Delete && lstGrant->hasFocus()) {
        Guarded([this] { RevokeSelected(); });
        return;
    }
    TvnForm::keyPressEvent(event);
}

void RegisterGrantWindow()
{
    // Registers the window under its class name, so that it is created with its connection and
    // owned by it.
    TvnWindowClass c;
    c.ClassName = u"TfrmGrant"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmGrant(connection);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
