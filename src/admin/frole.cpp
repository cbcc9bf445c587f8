#include "admin/frole.h"

#include "access/odoraQuery.h"
#include "admin/radmingrant.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "controls/vnstdctl.h"
#include "main/fobject.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

void AdminUpperCase(TvnForm *form, QLineEdit *edit);

namespace
{

const QString roleExistsQuery = u"SELECT COUNT(*) FROM DBA_ROLES WHERE ROLE = :NAME"_qs;

} // namespace

const TvnEditorKind &TfrmRole::EditorKind()
{
    static const TvnEditorKind kind{"vn::TfrmRole", u"ROLE"_qs, 68, u"ROLE"_qs, true, false, false, false};
    return kind;
}

TfrmRole::TfrmRole(TfrmObject *objectWindow, const QString &name)
    : TvnAdminEditor(objectWindow, EditorKind(), name, true, roleExistsQuery, true)
{
    createDefinition();
}

TfrmRole::TfrmRole(TfrmObject *objectWindow, const QString &name, int startPage)
    : TvnAdminEditor(objectWindow, EditorKind(), name, false, roleExistsQuery, true)
{
    setProperty("HelpContext", 40400);
    createDefinition();
    Open(startPage);
}

void TfrmRole::createDefinition()
{
    qryUser = CreateQuery(u"qryUser"_qs);
    auto *page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(4, 4, 4, 4);
    auto *grid = new QGridLayout;
    page->addLayout(grid);
    auto *auth = new QHBoxLayout;
    rdoPassNo = new QRadioButton(u"無し"_qs, tabDefine);
    rdoPassNo->setObjectName(u"rdoPassNo"_qs);
    rdoPassNo->setChecked(true);
    rdoPassYes = new QRadioButton(u"パスワード認証"_qs, tabDefine);
    rdoPassYes->setObjectName(u"rdoPassYes"_qs);
    rdoExternally = new QRadioButton(u"外部認証"_qs, tabDefine);
    rdoExternally->setObjectName(u"rdoExternally"_qs);
    rdoGlobally = new QRadioButton(u"グローバル認証"_qs, tabDefine);
    rdoGlobally->setObjectName(u"rdoGlobally"_qs);
    for (QRadioButton *b : {rdoPassNo, rdoPassYes, rdoExternally, rdoGlobally}) {
        auth->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this] { rdoPassClick(); });
    }
    auth->addStretch();
    grid->addWidget(new QLabel(u"認証方法"_qs, tabDefine), 0, 0);
    grid->addLayout(auth, 0, 1);
    int row = 1;
    for (auto [box, name, label] : {std::tuple{&txtPassword1, "txtPassword1", u"パスワード"_qs},
                                    std::tuple{&txtPassword2, "txtPassword2", u"(確認入力)"_qs}}) {
        auto *e = new TvnStrEdit(tabDefine);
        e->setObjectName(QString::fromLatin1(name));
        e->setEchoMode(QLineEdit::Password);
        e->setEnabled(false);
        AdminUpperCase(this, e);
        auto *l = new QLabel(label, tabDefine);
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1);
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
        *box = e;
    }
    grid->setColumnStretch(2, 1);
    fraGrants = new TfraAdminGrants(this, tabDefine);
    page->addWidget(fraGrants, 1);
    connect(fraGrants, &TfraAdminGrants::changed, this, &TvnObjectEditor::OnChange);
}

void TfrmRole::InitQueries()
{
    qryUser->SetSQLText(u"SELECT PASSWORD_REQUIRED from DBA_ROLES WHERE ROLE = :NAME"_qs);
    rdoGlobally->setVisible(!ObjectWindow() || ObjectWindow()->ServerVersion >= 80000);
    fraGrants->InitLists();
}

void TfrmRole::ReadDefinition()
{
    if (IsNew())
        return;
    OpenByName(*qryUser);
    txtPassword1->setText(LoadedPassword);
    txtPassword2->setText(LoadedPassword);
    const QString required = qryUser->Fields()[0]->AsString();
    qryUser->Close();
    (required == u"YES"_qs        ? rdoPassYes
     : required == u"EXTERNAL"_qs ? rdoExternally
     : required == u"GLOBAL"_qs   ? rdoGlobally
                                  : rdoPassNo)
        ->setChecked(true);
    rdoPassClick();
    fraGrants->Load(ObjectName(), false);
}

TvnRoleDef TfrmRole::Values() const
{
    TvnRoleDef r;
    r.Name = ObjectName();
    r.Auth = rdoPassYes->isChecked()      ? TvnAuth::Password
             : rdoExternally->isChecked() ? TvnAuth::External
             : rdoGlobally->isChecked()   ? TvnAuth::Global
                                          : TvnAuth::None;
    r.Password = txtPassword1->text();
    r.Roles = fraGrants->Roles();
    r.Privileges = fraGrants->Privileges();
    return r;
}

void TfrmRole::SaveValues()
{
    fraGrants->SaveValues();
    m_loaded = Values();
}

void TfrmRole::GetCreateDDL(QStringList &lines)
{
    RoleCreateDDL(Values(), lines);
}

void TfrmRole::GetAlterDDL(QStringList &lines)
{
    RoleAlterDDL(m_loaded, Values(), lines);
}

void TfrmRole::CheckValues()
{
    if (IsPageActive(tabSource) || !rdoPassYes->isChecked())
        return;
    // As the user editor: a password left as loaded is kept (no ALTER ROLE
    // sets it); one is needed when the role takes a password now.
    const bool needed = IsNew() || m_loaded.Auth != TvnAuth::Password;
    const bool edited1 = txtPassword1->text() != m_loaded.Password;
    const bool edited2 = txtPassword2->text() != LoadedPassword || edited1;
    if ((needed || edited1) && txtPassword1->text().trimmed().isEmpty())
        Refuse(u"パスワードを入力して下さい。"_qs, txtPassword1);
    if ((needed || edited2) && txtPassword2->text().trimmed().isEmpty())
        Refuse(u"パスワードを入力して下さい。"_qs, txtPassword2);
    if ((needed || edited1 || edited2) && txtPassword1->text() != txtPassword2->text())
        Refuse(u"パスワードが一致しません。"_qs, txtPassword2);
    if (!ValidPassword(txtPassword1->text()))
        Refuse(u"パスワードに二重引用符（\"）は使用できません。"_qs, txtPassword1);
}

void TfrmRole::rdoPassClick()
{
    txtPassword1->setEnabled(rdoPassYes->isChecked());
    txtPassword2->setEnabled(rdoPassYes->isChecked());
    OnChange();
}

QStringList TfrmRole::RepairLines()
{
    const TvnRoleDef now = Values();
    // As the user editor: the old password from its verifier, read now.
    m_takesPassword = IsPageActive(tabSource) ? RoleSourceTakesPassword(m_loaded, SourceStatements())
                                              : RoleChangesPassword(m_loaded, now);
    m_verifier = m_takesPassword ? PasswordVerifier() : QString();
    if (IsPageActive(tabSource))
        return UndoOfSource([&](const QStringList &source, QStringList &lines) {
            RoleSourceUndoDDL(m_loaded, m_verifier, source, lines);
        });
    return UndoOfChange([&](QStringList &lines) { RoleAlterDDL(m_loaded, now, lines); },
                        [&](QStringList &lines) { RoleUndoDDL(m_loaded, now, m_verifier, lines); });
}

QString TfrmRole::RepairNote() const
{
    return m_takesPassword && m_verifier.isEmpty() ? PasswordUndoNote() : QString();
}

QList<TvnObjectEditor::TvnStatePart> TfrmRole::StateParts() const
{
    return QList<TvnStatePart>{{u"認証"_qs, u"SELECT PASSWORD_REQUIRED FROM DBA_ROLES WHERE ROLE = :2"_qs}} +
           GrantStateParts();
}

} // namespace vn
