#include "editors/objects/fdblink.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vnsmallddl.h"
#include "main/fobject.h"

#include <QAction>

namespace vn
{

namespace
{

const QString currentUser = u"CURRENT_USER"_qs;
// What the password box shows for a loaded link: the server never gives
// the password back.
const QString loadedPassword = QString(10, u' ');

} // namespace

const TvnEditorKind &TfrmDBLink::DBLinkKind()
{
    static const TvnEditorKind kind{"vn::TfrmDBLink", u"DATABASE LINK"_qs, 64, u"DBLINK"_qs,
                                    true, false, false};
    return kind;
}

TfrmDBLink::TfrmDBLink(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, DBLinkKind(), owner, name, true)
{
    createDefinition();
    setPublic(owner == PublicOwner);
}

TfrmDBLink::TfrmDBLink(TfrmObject *objectWindow, const QString &owner, const QString &name,
                       int startPage)
    : TvnObjectEditor(objectWindow, DBLinkKind(), owner, name, false)
{
    setProperty("HelpContext", 11900);
    createDefinition();
    setPublic(owner == PublicOwner);
    Open(startPage == pageSource ? pageSource : pageDefine);
}

void TfrmDBLink::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmDBLink editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmDBLink::createDefinition()
{
    qryDBLink = CreateQuery(u"qryDBLink"_qs);
    actOpen = AddKindAction("actOpen", u"接続(&O)"_qs,
                            u"データベースリンクの接続チェックを行います。"_qs, 64);
    connect(actOpen, &QAction::triggered, this, [this] { Guarded([this] { actOpenExecute(); }); });
    // The delete action refuses another user's link before it asks.
    disconnect(actDelete, &QAction::triggered, this, nullptr);
    connect(actDelete, &QAction::triggered, this, [this] { Guarded([this] { actDeleteChecked(); }); });

    internal::TvnDefineGrid grid(tabDefine);
    chkPublic = new TvnCheckBox(u"パブリック"_qs, grid.Panel);
    chkPublic->setObjectName(u"chkPublic"_qs);
    grid.AddPlain(chkPublic);
    cmbUser = internal::NewCombo(grid.Panel, "cmbUser", true);
    grid.AddRow(u"ユーザーＩＤ"_qs, cmbUser);
    // The password keeps its case whatever the name setting: 11g passwords
    // are case-sensitive.
    txtPassword = internal::NewEdit(grid.Panel, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(u"lineedit-password-character: 42;"_qs); // "*"
    grid.AddRow(u"パスワード"_qs, txtPassword);
    txtUsing = internal::NewEdit(grid.Panel, "txtUsing");
    grid.AddRow(u"データベース"_qs, txtUsing, true);
    connect(cmbUser, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    for (TvnStrEdit *e : {txtPassword, txtUsing})
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    connect(chkPublic, &QCheckBox::clicked, this, [this] { chkPublicClick(); });
    internal::FillOnDropDown(cmbUser, [this] { cmbUserDropDown(); });
}

void TfrmDBLink::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    qryDBLink->ParamCheck = true;
    qryDBLink->SetSQLText(u"SELECT USERNAME, HOST FROM "_qs +
                          (w && w->IsDBA ? u"DBA_DB_LINKS"_qs : u"ALL_DB_LINKS"_qs) +
                          u" WHERE OWNER = :OWNER AND DB_LINK = :NAME"_qs);
}

void TfrmDBLink::ReadDefinition()
{
    if (IsNew())
        return;
    access::TvnOraQuery &q = OpenDefinition(*qryDBLink);
    m_loadedUser = q.Fields()[0]->AsString();
    m_loadedHost = q.Fields()[1]->AsString();
    q.Close();
    cmbUser->setEditText(m_loadedUser);
    txtPassword->setText(loadedPassword);
    txtUsing->setText(m_loadedHost);
}

bool TfrmDBLink::ObjectExists(const QString &owner, const QString &name)
{
    return !storedName(owner, name).isEmpty();
}

QString TfrmDBLink::storedName(const QString &owner, const QString &name)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return {};
    // A name without a domain ends up with the server's.
    access::TvnOraQuery *q = w->OpenQueryParams(
        u"SELECT DB_LINK FROM "_qs + (w->IsDBA ? u"DBA_DB_LINKS"_qs : u"ALL_DB_LINKS"_qs) +
            u" WHERE OWNER = :OWNER"_qs,
        {owner});
    QString stored;
    for (; !q->Eof() && stored != name; q->Next()) {
        const QString link = q->Fields()[0]->AsString();
        if (link == name || (stored.isEmpty() && !name.contains(u'.') && link.startsWith(name + u'.')))
            stored = link;
    }
    q->Close();
    return stored;
}

void TfrmDBLink::GetCreateDDL(QStringList &lines)
{
    lines << DBLinkCreateLines(chkPublic->isChecked(), CreateBareName(), cmbUser->currentText(),
                               txtPassword->text(), txtUsing->text());
}

QString TfrmDBLink::DropStatement() const
{
    return DBLinkDropStatement(OwnerName() == PublicOwner, ObjectName());
}

bool TfrmDBLink::mayChange() const
{
    const QString owner = OwnerName();
    return owner == PublicOwner || (ObjectWindow() && owner == ObjectWindow()->UserName());
}

void TfrmDBLink::Compile(QObject *sender)
{
    Q_UNUSED(sender);
    // A failed check warns and returns; the edits stay marked as changed.
    ExitActiveControl();
    if (!mayChange()) {
        ShowMessageBox(u"他ユーザー所有のデータベースリンクは変更できません。"_qs,
                       MB_OK | MB_ICONWARNING);
        return;
    }
    if (txtName->IsEmpty()) {
        ShowMessageBox(u"名前を入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtName->setFocus();
        return;
    }
    CheckLoadedState();
    const QString user = TrimBlanks(cmbUser->currentText());
    if (!user.isEmpty() && user != currentUser && txtPassword->IsEmpty() &&
        !IsPageActive(tabSource)) {
        ShowMessageBox(u"パスワードを入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        txtPassword->setFocus();
        return;
    }
    if (IsPageActive(tabSource) && DBLinkSourceLacksPassword(SourceLines())) {
        ShowMessageBox(u"パスワード（IDENTIFIED BY句）を入力してください。"_qs,
                       MB_OK | MB_ICONWARNING);
        SetIsNew(false);
        LoadDefinition();
        return;
    }
    QStringList created;
    if (IsPageActive(tabSource))
        created = SourceLines();
    else
        GetCreateDDL(created);
    if (TrimBlanks(created.join(u"\r\n"_qs)).isEmpty()) {
        ShowMessageBox(u"変更箇所が見つかりませんでした。"_qs, MB_OK | MB_ICONWARNING);
        return;
    }
    // A link cannot be altered: it is dropped and made again. The server
    // never gives its password back, so the old link can be made again
    // after a failed CREATE only with the password the new text carries;
    // without one the link is not dropped.
    QStringList lines;
    TvnRecoveryPlan plan;
    QStringList &restore = plan.Restore;
    if (!IsNew()) {
        plan.IdentityQuery = IdentityQuery();
        plan.DropNew << DropStatement() << u"/"_qs;
        const QString password = DBLinkPasswordOf(created);
        const bool connects = !m_loadedUser.isEmpty() && m_loadedUser != currentUser;
        if (connects && password.isEmpty()) {
            ShowMessageBox(u"パスワード（IDENTIFIED BY句）を入力してください。"_qs,
                           MB_OK | MB_ICONWARNING);
            return;
        }
        GetDropDDL(lines);
        restore = connects ? DBLinkRestoreLines(OwnerName() == PublicOwner, ObjectName(),
                                                m_loadedUser, password, m_loadedHost)
                           : DBLinkCreateLines(OwnerName() == PublicOwner, ObjectName(),
                                               m_loadedUser, QString(), m_loadedHost);
        // Made again for another user than the new text's, the link gets a
        // password given for that other user: said with the restore.
        const QString user = DBLinkUserOf(created);
        if (connects && user != m_loadedUser)
            plan.RemadeNote =
                u"データベースリンク %1 は変更前の接続先ユーザー %2 で作り直しましたが、サーバーは元のパスワードを返さない"
                "ため、IDENTIFIED BY には変更の文%3と同じパスワードを使っています。%2 のパスワードと違う場合は、"
                "リンクを開いてパスワードを入れ直して下さい。"_qs.arg(QuoteIdentifier(ObjectName()), QuoteIdentifier(m_loadedUser),
                                                        user.isEmpty() ? QString()
                                                                       : u"（接続先ユーザー "_qs + QuoteIdentifier(user) + u'）');
    }
    lines << created;
    // The run reloads the window afterwards: the edits are what the server
    // now holds, unless the run stops before its end.
    SetChanged(false);
    bool ran = false;
    try {
        ran = ExecuteStatements(lines, OwnerName(), ObjectName(), plan);
    } catch (...) {
        SetChanged(true);
        throw;
    }
    if (!ran) {
        SetChanged(true);
        return;
    }
    const QString owner = chkPublic->isChecked() ? PublicOwner : ObjectWindow()->UserName();
    if (!ObjectName().contains(u'.')) {
        QString domain;
        try {
            access::TvnOraQuery *q = ObjectWindow()->OpenQuery(
                u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'db_domain'"_qs);
            if (!q->Eof())
                domain = q->Fields()[0]->AsString();
            q->Close();
        } catch (const std::exception &) {
            // Without the parameter, the name the server stored tells
            // whether it added a domain: only then is the window's name
            // no longer the link's.
            if (storedName(owner, ObjectName()) != ObjectName()) {
                ShowMessageBox(u"ドメイン名が追加された為、一度終了します。"_qs, MB_OK | MB_ICONINFORMATION);
                SetChanged(false);
                CloseForm();
                return;
            }
        }
        const QSignalBlocker block(txtName);
        txtName->setText(DBLinkNameWithDomain(ObjectName(), domain));
    }
    cmbSchema->setEditText(owner);
    SetIsNew(false);
    LoadDefinition();
}

void TfrmDBLink::actDeleteChecked()
{
    if (!IsNew() && !mayChange()) {
        ShowMessageBox(u"他ユーザー所有のデータベースリンクは変更できません。"_qs,
                       MB_OK | MB_ICONWARNING);
        return;
    }
    actDeleteExecute();
}

void TfrmDBLink::actOpenExecute()
{
    try {
        access::TvnOraQuery *q =
            ObjectWindow()->OpenQuery(u"SELECT COUNT(*) FROM DUAL@"_qs + QuoteIdentifier(ObjectName()));
        q->Close();
    } catch (const db::EAbort &) {
        throw;
    } catch (const std::exception &e) {
        ShowMessageBox(u"下記エラーにより接続できません。\r\n\r\n"_qs +
                           TrimBlanks(QString::fromUtf8(e.what())),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(u"接続可能です。"_qs, MB_OK | MB_ICONINFORMATION);
}

bool TfrmDBLink::actOpenUpdate() const
{
    return !IsNew() && !Changed();
}

void TfrmDBLink::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (actOpen)
        actOpen->setEnabled(actOpenUpdate());
}

QString TfrmDBLink::IdentityQuery() const
{
    // A link made again differs in when it was made (and in what it names).
    return u"SELECT TO_CHAR(CREATED, 'YYYYMMDDHH24MISS') || ' ' || USERNAME || ' ' || HOST FROM ALL_DB_LINKS "
           "WHERE OWNER = :1 AND DB_LINK = :2"_qs;
}

void TfrmDBLink::KindChangedIsNew()
{
    chkPublic->setEnabled(IsNew());
    if (chkPublic->isChecked())
        cmbSchema->setEnabled(false);
}

void TfrmDBLink::setPublic(bool on)
{
    const QSignalBlocker block(chkPublic);
    chkPublic->setChecked(on);
    cmbSchema->setEnabled(!on);
    if (on)
        cmbSchema->setEditText(PublicOwner);
}

void TfrmDBLink::chkPublicClick()
{
    const bool on = chkPublic->isChecked();
    setPublic(on);
    if (!on && ObjectWindow())
        cmbSchema->setEditText(ObjectWindow()->UserName());
    OnChange();
}

void TfrmDBLink::cmbUserDropDown()
{
    QStringList users;
    ObjectWindow()->GetUserList(users, false);
    users << currentUser;
    internal::ReplaceItems(cmbUser, users);
}

void RegisterDBLinkEditor()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmDBLink"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmDBLink(connection, args.Owner, args.Name, args.Page);
    };
    c.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmDBLink::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
