#include "admin/fuser.h"

#include "access/odoraQuery.h"
#include "admin/radmingrant.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "main/fobject.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const QString unlimitedTablespace = u"UNLIMITED TABLESPACE"_qs;

} // namespace

namespace
{

const QString userExistsQuery = u"SELECT COUNT(*) FROM DBA_USERS WHERE USERNAME = :NAME"_qs;

} // namespace

const TvnEditorKind &TfrmUser::EditorKind()
{
    static const TvnEditorKind kind{"vn::TfrmUser", u"USER"_qs, 3, u"USER"_qs, true, false, false, false};
    return kind;
}

TfrmUser::TfrmUser(TfrmObject *objectWindow, const QString &name)
    : TvnAdminEditor(objectWindow, EditorKind(), name, true, userExistsQuery, true)
{
    createDefinition();
}

TfrmUser::TfrmUser(TfrmObject *objectWindow, const QString &name, int startPage)
    : TvnAdminEditor(objectWindow, EditorKind(), name, false, userExistsQuery, true)
{
    setProperty("HelpContext", 40200);
    createDefinition();
    Open(startPage);
}

// Typed in upper case unless the setting keeps the case as typed.
void AdminUpperCase(TvnForm *form, QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, form, [form, edit](const QString &text) {
        if (form->UserLowerName || text == text.toUpper())
            return;
        const int pos = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(pos);
    });
}

void TfrmUser::createDefinition()
{
    qryUser = CreateQuery(u"qryUser"_qs);
    qryQuota = CreateQuery(u"qryQuota"_qs);
    AskCascadeOnDelete();

    auto *page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    page->addLayout(top);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    top->addLayout(grid);

    auto *lblAuth = new QLabel(u"認証方法"_qs, tabDefine);
    rdoPassYes = new QRadioButton(u"パスワード認証"_qs, tabDefine);
    rdoPassYes->setObjectName(u"rdoPassYes"_qs);
    rdoPassYes->setChecked(true);
    rdoExternally = new QRadioButton(u"OS認証"_qs, tabDefine);
    rdoExternally->setObjectName(u"rdoExternally"_qs);
    rdoGlobally = new QRadioButton(u"グローバル認証"_qs, tabDefine);
    rdoGlobally->setObjectName(u"rdoGlobally"_qs);
    auto *auth = new QHBoxLayout;
    for (QRadioButton *b : {rdoPassYes, rdoExternally, rdoGlobally}) {
        auth->addWidget(b);
        connect(b, &QRadioButton::clicked, this, [this] { rdoPassClick(); });
    }
    auth->addStretch();
    int row = 0;
    grid->addWidget(lblAuth, row, 0);
    grid->addLayout(auth, row++, 1);

    auto edit = [&](const char *name, const QString &label, QLabel **labelOut, bool password) {
        auto *e = new TvnStrEdit(tabDefine);
        e->setObjectName(QString::fromLatin1(name));
        if (password)
            e->setEchoMode(QLineEdit::Password);
        AdminUpperCase(this, e);
        auto *l = new QLabel(label, tabDefine);
        l->setBuddy(e);
        if (labelOut)
            *labelOut = l;
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1);
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
        return e;
    };
    txtPassword1 = edit("txtPassword1", u"パスワード"_qs, &lblPassword1, true);
    txtPassword2 = edit("txtPassword2", u"(確認入力)"_qs, &lblPassword2, true);
    txtExternalName = edit("txtExternalName", u"外部名"_qs, &lblExternalName, false);
    lblExternalName->hide();
    txtExternalName->hide();

    auto combo = [&](const char *name, const QString &label) {
        auto *c = new TvnComboBox(tabDefine);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setCharCase(UserLowerName ? TvnComboBox::ecNormal : TvnComboBox::ecUpperCase);
        c->setMaxVisibleItems(20);
        auto *l = new QLabel(label, tabDefine);
        l->setBuddy(c);
        grid->addWidget(l, row, 0);
        grid->addWidget(c, row++, 1);
        connect(c, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
        return c;
    };
    cmbDefault = combo("cmbDefault", u"デフォルト表領域"_qs);
    cmbTemporary = combo("cmbTemporary", u"テンポラリ表領域"_qs);
    cmbProfile = combo("cmbProfile", u"プロファイル"_qs);

    chkLock = new QCheckBox(u"アカウントをロックする"_qs, tabDefine);
    chkLock->setObjectName(u"chkLock"_qs);
    chkPass = new QCheckBox(u"パスワードを期限切れにする"_qs, tabDefine);
    chkPass->setObjectName(u"chkPass"_qs);
    grid->addWidget(chkLock, row++, 1);
    grid->addWidget(chkPass, row++, 1);
    for (QCheckBox *c : {chkLock, chkPass})
        connect(c, &QCheckBox::toggled, this, &TvnObjectEditor::OnChange);

    grdTBS = new TvnStringGrid(tabDefine);
    grdTBS->setObjectName(u"grdTBS"_qs);
    grdTBS->SetColCount(3);
    grdTBS->SetFixedRows(1);
    grdTBS->SetFixedCols(0);
    grdTBS->SetHeader({u"表領域名"_qs, u"サイズ(KB)"_qs, u"使用量(KB)"_qs});
    grdTBS->SetColWidths(0, 123);
    grdTBS->SetColWidths(1, 81);
    grdTBS->SetColWidths(2, 80);
    grdTBS->SetGridMode(geAccess);
    grdTBS->SetColumnStyle(1, gePickList);
    grdTBS->SetGetPickListItems([](int, int, QStringList &items) { items = {u"UNLIMITED"_qs}; });
    grdTBS->setMinimumWidth(300);
    top->addWidget(grdTBS, 1);
    connect(grdTBS, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // Only the quota column may be edited, and only while quotas count.
        const bool editable = column == 1 && row >= 0 && QuotaEditable;
        grdTBS->SetEditorMode(false);
        grdTBS->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers
                                         : QAbstractItemView::NoEditTriggers);
    });
    connect(grdTBS, &TvnStringGrid::EditTextSet, this, [this] {
        if (grdTBS->IsChanged())
            OnChange();
    });

    fraGrants = new TfraAdminGrants(this, tabDefine);
    page->addWidget(fraGrants, 1);
    connect(fraGrants, &TfraAdminGrants::changed, this, &TvnObjectEditor::OnChange);
}

void TfrmUser::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    const bool v8 = !w || w->ServerVersion >= 80000;
    qryUser->SetSQLText(
        u"SELECT USER_ID, DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, PROFILE, PASSWORD, "_qs +
        (w ? w->SelectByVersion(80000, u"EXTERNAL_NAME, ACCOUNT_STATUS "_qs,
                                u"' ' EXTERNAL_NAME, ' ' ACCOUNT_STATUS "_qs)
           : u"EXTERNAL_NAME, ACCOUNT_STATUS "_qs) +
        u"FROM DBA_USERS WHERE USERNAME = :NAME"_qs);
    qryQuota->SetSQLText(
        u"SELECT TS.NAME, DECODE(Q.MAXBLOCKS, -1, -1, Q.MAXBLOCKS * TS.BLOCKSIZE / 1024), "
        "Q.BLOCKS * TS.BLOCKSIZE / 1024 FROM SYS.TS$ TS, SYS.TSQ$ Q WHERE TS.ONLINE$ != 3 AND "
        "TS.TS# = Q.TS#(+) AND :USERID = Q.USER#(+) ORDER BY TS.NAME"_qs);
    rdoGlobally->setVisible(v8);
    chkLock->setVisible(v8);
    chkPass->setVisible(v8);
    fraGrants->InitLists();
    if (w && ScriptMode == 0) {
        QStringList tablespaces, profiles;
        w->GetTablespaceList(tablespaces);
        w->GetProfileList(profiles);
        fillList(cmbDefault, tablespaces);
        fillList(cmbTemporary, tablespaces);
        fillList(cmbProfile, profiles);
    }
}

void TfrmUser::fillList(TvnComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

void TfrmUser::ReadDefinition()
{
    qlonglong userId = -1;
    if (!IsNew()) {
        OpenByName(*qryUser);
        auto text = [this](int i) { return qryUser->Fields()[i]->AsString(); };
        txtPassword1->setText(LoadedPassword);
        txtPassword2->setText(LoadedPassword);
        bool ok = false;
        userId = text(0).toLongLong(&ok);
        if (!ok)
            userId = -1;
        cmbDefault->setEditText(text(1));
        cmbTemporary->setEditText(text(2));
        cmbProfile->setEditText(text(3));
        const QString password = text(4);
        (password == u"EXTERNAL"_qs ? rdoExternally
         : password == u"GLOBAL"_qs ? rdoGlobally
                                    : rdoPassYes)
            ->setChecked(true);
        rdoPassClick();
        txtExternalName->setText(text(5));
        const QString status = text(6);
        chkLock->setChecked(status.contains(u"LOCKED"_qs));
        chkPass->setChecked(status.contains(u"EXPIRED"_qs));
        // An expired password cannot be made valid again here.
        chkPass->setEnabled(!chkPass->isChecked());
        qryUser->Close();
        fraGrants->Load(ObjectName(), true);
    }
    readQuotas(userId);
}

void TfrmUser::readQuotas(qlonglong userId)
{
    qryQuota->Close();
    qryQuota->Params().Items(0)->SetAsInteger(int(userId));
    qryQuota->Open();
    int row = 1;
    grdTBS->SetRowCount(2);
    grdTBS->SetRows(1, {QString(), QString(), QString()});
    for (; !qryQuota->Eof(); qryQuota->Next(), ++row) {
        grdTBS->SetRowCount(std::max(2, row + 1));
        QString quota = qryQuota->Fields()[1]->AsString().trimmed();
        bool number = false;
        const double value = quota.toDouble(&number);
        quota = !number ? QString() : value == -1 ? u"UNLIMITED"_qs : quota;
        QString used = qryQuota->Fields()[2]->AsString().trimmed();
        grdTBS->SetRows(row, {qryQuota->Fields()[0]->AsString(), quota == u"0"_qs ? QString() : quota,
                              used == u"0"_qs ? QString() : used});
    }
    qryQuota->Close();
    if (fraGrants->Holds(unlimitedTablespace)) {
        QuotaEditable = false;
        for (int r = 1; r < grdTBS->RowCount(); ++r)
            grdTBS->SetCells(1, r, u"UNLIMITED"_qs);
    } else {
        QuotaEditable = !grdTBS->Cells(0, 1).isEmpty();
    }
}

TvnUserDef TfrmUser::Values() const
{
    TvnUserDef u;
    u.Name = ObjectName();
    u.Auth = rdoExternally->isChecked() ? TvnAuth::External
             : rdoGlobally->isChecked() ? TvnAuth::Global
                                        : TvnAuth::Password;
    u.Password = txtPassword1->text();
    u.ExternalName = txtExternalName->text();
    u.DefaultTablespace = cmbDefault->currentText();
    u.TemporaryTablespace = cmbTemporary->currentText();
    u.Profile = cmbProfile->currentText();
    u.Lock = chkLock->isChecked();
    u.Expire = chkPass->isChecked();
    for (int r = 1; r < grdTBS->RowCount(); ++r)
        if (!grdTBS->Cells(0, r).isEmpty())
            u.Quotas.push_back({grdTBS->Cells(0, r), grdTBS->Cells(1, r)});
    u.QuotaEditable = QuotaEditable;
    u.Roles = fraGrants->Roles();
    u.Privileges = fraGrants->Privileges();
    return u;
}

void TfrmUser::SaveValues()
{
    fraGrants->SaveValues();
    grdTBS->SaveOriginal();
    m_loaded = Values();
}

void TfrmUser::GetCreateDDL(QStringList &lines)
{
    UserCreateDDL(Values(), lines);
}

void TfrmUser::GetAlterDDL(QStringList &lines)
{
    UserAlterDDL(m_loaded, Values(), lines);
}

void TfrmUser::CheckValues()
{
    // The source page changes the user by ALTER: an IDENTIFIED BY left
    // blank keeps the password it has.
    if (IsPageActive(tabSource))
        return;
    if (rdoPassYes->isChecked()) {
        const bool edited1 = txtPassword1->text() != m_loaded.Password;
        const bool edited2 = txtPassword2->text() != LoadedPassword || edited1;
        if ((IsNew() || edited1) && txtPassword1->text().trimmed().isEmpty())
            Refuse(u"パスワードを入力して下さい。"_qs, txtPassword1);
        if ((IsNew() || edited2) && txtPassword2->text().trimmed().isEmpty())
            Refuse(u"パスワードを入力して下さい。"_qs, txtPassword2);
        if ((IsNew() || edited1 || edited2) && txtPassword1->text() != txtPassword2->text())
            Refuse(u"パスワードが一致しません。"_qs, txtPassword2);
        if (!ValidPassword(txtPassword1->text()))
            Refuse(u"パスワードに二重引用符（\"）は使用できません。"_qs, txtPassword1);
    }
    if (rdoGlobally->isChecked() && txtExternalName->IsEmpty())
        Refuse(u"外部名を入力して下さい。"_qs, txtExternalName);
    for (int r = 1; r < grdTBS->RowCount(); ++r)
        if (!ValidQuota(grdTBS->Cells(1, r))) {
            grdTBS->SetCurrentCell(1, r);
            Refuse(u"割当て制限には数値（KB）または UNLIMITED を入力して下さい。"_qs, grdTBS);
        }
    if (rdoExternally->isChecked()) {
        auto *q = ObjectWindow()->OpenQuery(
            u"SELECT VALUE FROM V$SYSTEM_PARAMETER WHERE NAME = 'os_authent_prefix'"_qs);
        QString prefix;
        if (!q->Eof() && !q->Fields()[0]->IsNull())
            prefix = q->Fields()[0]->AsString();
        q->Close();
        if (ObjectWindow()->ServerVersion < 110000)
            prefix = prefix.toUpper();
        if (!prefix.isEmpty() && !ObjectName().startsWith(prefix) &&
            ShowMessageBox(u"名前の先頭に\""_qs + prefix + u"\"がありません。このまま作成しますか？"_qs,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            if (IsNew())
                txtName->setFocus();
            throw db::EAbort();
        }
    }
}

void TfrmUser::rdoPassClick()
{
    const bool password = rdoPassYes->isChecked();
    const bool global = rdoGlobally->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{txtPassword1, txtPassword2}) {
        w->setEnabled(password);
        w->setVisible(!global);
    }
    lblPassword1->setVisible(!global);
    lblPassword2->setVisible(!global);
    lblExternalName->setVisible(global);
    txtExternalName->setVisible(global);
    OnChange();
}

QStringList TfrmUser::RepairLines()
{
    const TvnUserDef now = Values();
    // The old password comes back from the verifier the server holds now,
    // read before the change takes it; the password itself is kept nowhere.
    m_takesPassword = IsPageActive(tabSource) ? UserSourceTakesPassword(m_loaded, SourceStatements())
                                              : UserChangesPassword(m_loaded, now);
    m_verifier = m_takesPassword ? PasswordVerifier() : QString();
    if (IsPageActive(tabSource))
        return UndoOfSource([&](const QStringList &source, QStringList &lines) {
            UserSourceUndoDDL(m_loaded, m_verifier, source, lines);
        });
    return UndoOfChange([&](QStringList &lines) { UserAlterDDL(m_loaded, now, lines); },
                        [&](QStringList &lines) { UserUndoDDL(m_loaded, now, m_verifier, lines); });
}

QString TfrmUser::RepairNote() const
{
    return m_takesPassword && m_verifier.isEmpty() ? PasswordUndoNote() : QString();
}

QString TfrmUser::IdentityQuery() const
{
    return u"SELECT TO_CHAR(USER_ID) FROM DBA_USERS WHERE USERNAME = :2"_qs;
}

QList<TvnObjectEditor::TvnStatePart> TfrmUser::StateParts() const
{
    // Account states came with 8.0.
    const bool v8 = !ObjectWindow() || ObjectWindow()->ServerVersion >= 80000;
    return QList<TvnStatePart>{{u"アカウント"_qs, u"SELECT DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, PROFILE, PASSWORD"_qs +
                                                  (v8 ? u", ACCOUNT_STATUS"_qs : QString()) +
                                                  u" FROM DBA_USERS WHERE USERNAME = :2"_qs},
                               {u"割当て制限"_qs, u"SELECT TABLESPACE_NAME, TO_CHAR(MAX_BYTES) FROM DBA_TS_QUOTAS "
                                              "WHERE USERNAME = :2 ORDER BY 1"_qs}} +
           GrantStateParts();
}

} // namespace vn
