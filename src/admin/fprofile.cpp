#include "admin/fprofile.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "controls/vnstdctl.h"
#include "main/fobject.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vn
{

namespace
{

struct LimitBox
{
    const char *name;
    const char *label;
    int group;
};

const LimitBox limitBoxes[] = {
    {"cmbSessionsPerUser", "セッション数", 0},
    {"cmbCPUPerSession", "CPU時間(秒)", 1},
    {"cmbConnectTime", "接続時間(分)", 1},
    {"cmbIdleTime", "待機時間(分)", 1},
    {"cmbLogicalReadsPerSession", "読込ブロック数", 1},
    {"cmbPrivateSGA", "占有SGAサイズ(KB)", 1},
    {"cmbCompositeLimit", "総リソースコスト", 1},
    {"cmbCPUPerCall", "ＣＰＵ時間(秒)", 2},
    {"cmbLogicalReadsPerCall", "読込ブロック数", 2},
    {"cmbFailedLoginAttempts", "LOGIN失敗可能数", 3},
    {"cmbPasswordLockTime", "アカウントロック期間(日)", 3},
    {"cmbPasswordLifeTime", "使用可能期間(日)", 3},
    {"cmbPasswordReuseTime", "再使用可能期間(日)", 3},
    {"cmbPasswordReuseMax", "変更回数", 3},
    {"cmbPasswordGraceTime", "変更猶予期間(日)", 3},
    {"cmbPasswordVerifyFunction", "認証用関数", 3},
};

} // namespace

namespace
{

const QString profileExistsQuery = u"SELECT COUNT(*) FROM DBA_PROFILES WHERE PROFILE = :NAME"_qs;

} // namespace

const TvnEditorKind &TfrmProfile::EditorKind()
{
    static const TvnEditorKind kind{"vn::TfrmProfile", u"PROFILE"_qs, 67, u"PROFILE"_qs, true, false, false, false};
    return kind;
}

TfrmProfile::TfrmProfile(TfrmObject *objectWindow, const QString &name)
    : TvnAdminEditor(objectWindow, EditorKind(), name, true, profileExistsQuery, true)
{
    createDefinition();
}

TfrmProfile::TfrmProfile(TfrmObject *objectWindow, const QString &name, int startPage)
    : TvnAdminEditor(objectWindow, EditorKind(), name, false, profileExistsQuery, true)
{
    setProperty("HelpContext", 40300);
    createDefinition();
    Open(startPage);
}

void TfrmProfile::createDefinition()
{
    qryProfile = CreateQuery(u"qryProfile"_qs);
    AskCascadeOnDelete();

    auto *page = new QGridLayout(tabDefine);
    page->setContentsMargins(8, 8, 8, 8);
    const QString titles[] = {u" １ユーザーあたりの制限 "_qs, u" １セッションあたりの制限 "_qs,
                              u" １コール・プログラムあたりの制限 "_qs, u" 認証に関する制限 "_qs};
    const char *names[] = {"grpUser", "grpSession", "grpCall", "grpPassword"};
    QFormLayout *forms[4];
    QGroupBox *groups[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = new QGroupBox(titles[g], tabDefine);
        groups[g]->setObjectName(QString::fromLatin1(names[g]));
        forms[g] = new QFormLayout(groups[g]);
    }
    grpPassword = groups[3];
    forms[3]->addRow(new QLabel(u"[パスワードに関する制限]"_qs, grpPassword));
    page->addWidget(groups[0], 0, 0);
    page->addWidget(groups[2], 1, 0);
    page->addWidget(groups[1], 2, 0);
    page->addWidget(groups[3], 0, 1, 3, 1);
    page->setRowStretch(3, 1);
    page->setColumnStretch(2, 1);
    for (int i = 0; i < int(std::size(limitBoxes)); ++i) {
        const LimitBox &b = limitBoxes[i];
        auto *box = new TvnComboBox(groups[b.group]);
        box->setObjectName(QString::fromLatin1(b.name));
        box->setEditable(true);
        box->setMaxVisibleItems(20);
        box->addItems(i == ProfileVerifyFunction ? QStringList{u"NULL"_qs, u"DEFAULT"_qs}
                                          : QStringList{u"UNLIMITED"_qs, u"DEFAULT"_qs});
        box->setEditText(u"DEFAULT"_qs);
        box->setMinimumWidth(140);
        forms[b.group]->addRow(QString::fromUtf8(b.label), box);
        connect(box, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
        Limits << box;
    }
}

int TfrmProfile::serverVersion() const
{
    return ObjectWindow() ? ObjectWindow()->ServerVersion : 100000;
}

void TfrmProfile::InitQueries()
{
    qryProfile->SetSQLText(u"SELECT RESOURCE_NAME,LIMIT FROM DBA_PROFILES WHERE PROFILE = :NAME"_qs);
    grpPassword->setVisible(serverVersion() >= 80000);
}

void TfrmProfile::ReadDefinition()
{
    if (IsNew())
        return;
    OpenByName(*qryProfile);
    for (; !qryProfile->Eof(); qryProfile->Next()) {
        const int i = ProfileResources().indexOf(qryProfile->Fields()[0]->AsString());
        if (i >= 0)
            Limits[i]->setEditText(qryProfile->Fields()[1]->AsString());
    }
    qryProfile->Close();
    Limits[ProfilePrivateSga]->setEditText(PrivateSgaShown(Limits[ProfilePrivateSga]->currentText()));
    if (Limits[ProfileVerifyFunction]->currentText() == u"UNLIMITED"_qs)
        Limits[ProfileVerifyFunction]->setEditText(u"NULL"_qs);
}

TvnProfileDef TfrmProfile::Values() const
{
    TvnProfileDef p;
    p.Name = ObjectName();
    for (TvnComboBox *box : Limits)
        p.Limits << box->currentText();
    return p;
}

void TfrmProfile::SaveValues()
{
    m_loaded = Values();
}

void TfrmProfile::GetCreateDDL(QStringList &lines)
{
    ProfileCreateDDL(Values(), serverVersion(), lines);
}

void TfrmProfile::GetAlterDDL(QStringList &lines)
{
    ProfileAlterDDL(m_loaded, Values(), serverVersion(), lines);
}

void TfrmProfile::CheckValues()
{
    if (IsPageActive(tabSource))
        return;
    for (int i = 0; i < Limits.size(); ++i)
        if (!ValidProfileLimit(i, Limits[i]->currentText()))
            Refuse(u"制限値には数値、UNLIMITED または DEFAULT を入力して下さい。"_qs, Limits[i]);
    // Nothing changed: the boxes keep what was typed (no reload).
    if (!NeedsRecreate()) {
        QStringList lines;
        GetAlterDDL(lines);
        if (TrimBlanks(lines.join(u"\r\n"_qs)).isEmpty()) {
            ShowMessageBox(u"変更箇所が見つかりませんでした。"_qs, MB_OK | MB_ICONWARNING);
            throw db::EAbort();
        }
    }
}

} // namespace vn
