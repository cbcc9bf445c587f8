#include "editors/objects/fsynonym.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vnsmallddl.h"
#include "main/fobject.h"

#include <QAction>

namespace vn
{

namespace
{


} // namespace

const TvnEditorKind &TfrmSynonym::SynonymKind()
{
    static const TvnEditorKind kind{"vn::TfrmSynonym", u"SYNONYM"_qs, 60, u"SYNONYM"_qs,
                                    true, false, false};
    return kind;
}

TfrmSynonym::TfrmSynonym(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, SynonymKind(), owner, name, true)
{
    createDefinition();
    setPublic(owner == PublicOwner);
}

TfrmSynonym::TfrmSynonym(TfrmObject *objectWindow, const QString &owner, const QString &name,
                         int startPage, const QString &refOwner, const QString &refName,
                         const QString &objectType)
    : TvnObjectEditor(objectWindow, SynonymKind(), owner, name, false)
{
    setProperty("HelpContext", 11500);
    createDefinition();
    setPublic(owner == PublicOwner);
    Open(startPage == pageSource ? pageSource : pageDefine);
    if (IsNew() && !refName.isEmpty()) {
        txtName->setText(refName);
        cmbTableName->setEditText(refName);
        cmbTableOwner->setEditText(refOwner);
        cmbType->setEditText(objectType);
        SetChanged(true);
        UpdateActions();
    }
}

void TfrmSynonym::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args,
                               QIODevice &out)
{
    TfrmSynonym editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmSynonym::createDefinition()
{
    qrySynonym = CreateQuery(u"qrySynonym"_qs);
    qryObj = CreateQuery(u"qryObj"_qs);
    actOpen = AddKindAction("actOpen", u"参照(&O)"_qs, u"シノニムの実態を表示します。"_qs, 60);
    connect(actOpen, &QAction::triggered, this, [this] { Guarded([this] { actOpenExecute(); }); });

    internal::TvnDefineGrid grid(tabDefine);
    chkPublic = new TvnCheckBox(u"パブリック"_qs, grid.Panel);
    chkPublic->setObjectName(u"chkPublic"_qs);
    grid.AddPlain(chkPublic);
    cmbTableOwner = internal::NewCombo(grid.Panel, "cmbTableOwner", true);
    grid.AddRow(u"スキーマ"_qs, cmbTableOwner);
    cmbType = internal::NewCombo(grid.Panel, "cmbType", false);
    grid.AddRow(u"タイプ"_qs, cmbType);
    cmbTableName = internal::NewCombo(grid.Panel, "cmbTableName", true);
    grid.AddRow(u"オブジェクト"_qs, cmbTableName, true);
    cmbDBLink = internal::NewCombo(grid.Panel, "cmbDBLink", true);
    grid.AddRow(u"ＤＢリンク"_qs, cmbDBLink, true);
    for (TvnComboBox *box : {cmbTableOwner, cmbType, cmbTableName, cmbDBLink})
        connect(box, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    connect(chkPublic, &QCheckBox::clicked, this, [this] { chkPublicClick(); });
    internal::FillOnDropDown(cmbTableOwner, [this] { cmbTableOwnerDropDown(); });
    internal::FillOnDropDown(cmbTableName, [this] { cmbTableNameDropDown(); });
    internal::FillOnDropDown(cmbDBLink, [this] { cmbDBLinkDropDown(); });
}

void TfrmSynonym::InitQueries()
{
    cmbType->clear();
    QStringList types{u"TABLE"_qs, u"VIEW"_qs, u"PROCEDURE"_qs, u"FUNCTION"_qs, u"PACKAGE"_qs};
    TfrmObject *w = ObjectWindow();
    if (w && w->ServerVersion >= 80000)
        types << u"TYPE"_qs;
    types << u"SEQUENCE"_qs << u"SYNONYM"_qs;
    cmbType->addItems(types);
    cmbType->setEditText(QString());
    const bool dba = w && w->IsDBA;
    qrySynonym->ParamCheck = true;
    qrySynonym->SetSQLText(u"SELECT TABLE_OWNER, TABLE_NAME, DB_LINK FROM "_qs +
                           (dba ? u"DBA_SYNONYMS"_qs : u"ALL_SYNONYMS"_qs) +
                           u" WHERE OWNER = :AOWNER AND SYNONYM_NAME = :ANAME"_qs);
    qryObj->ParamCheck = true;
    qryObj->SetSQLText(
        u"SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :AOWNER AND OBJECT_NAME = :ANAME"_qs);
}

void TfrmSynonym::ReadDefinition()
{
    for (TvnComboBox *box : {cmbTableOwner, cmbTableName, cmbDBLink, cmbType})
        box->setEditText(QString());
    if (IsNew())
        return;
    access::TvnOraQuery &q = OpenDefinition(*qrySynonym);
    cmbTableOwner->setEditText(q.Fields()[0]->AsString());
    cmbTableName->setEditText(q.Fields()[1]->AsString());
    cmbDBLink->setEditText(q.Fields()[2]->AsString());
    q.Close();
    // The type is the local object's of that name, also over a link.
    qryObj->Close();
    qryObj->Params().Items(0)->SetAsString(cmbTableOwner->currentText());
    qryObj->Params().Items(1)->SetAsString(cmbTableName->currentText());
    qryObj->Open();
    for (; !qryObj->Eof(); qryObj->Next()) {
        const QString type = qryObj->Fields()[0]->AsString();
        if (cmbType->findText(type) >= 0) {
            cmbType->setEditText(type);
            break;
        }
    }
    qryObj->Close();
}

QStringList TfrmSynonym::createLines(bool replace)
{
    const QString target = QualifiedOwnerIf(cmbTableOwner->currentText(), OwnerName()) +
                           QuoteIdentifier(cmbTableName->currentText().trimmed());
    const bool isPublic = chkPublic->isChecked();
    const QString name = isPublic ? QuoteIdentifier(ObjectName()) : CreateName();
    return SynonymCreateLines(isPublic, replace, name, target, cmbDBLink->currentText());
}

bool TfrmSynonym::replaces() const
{
    TfrmObject *w = ObjectWindow();
    return w && w->ServerVersion >= 90000;
}

bool TfrmSynonym::NeedsRecreate() const
{
    // Servers that replace a synonym keep it where it stands, also from the
    // source page; older ones drop it first (and the protocol makes the old
    // one again when the new fails).
    return IsNew() || ScriptMode == 1 || !replaces();
}

void TfrmSynonym::GetCreateDDL(QStringList &lines)
{
    // The source page of an existing synonym replaces it; a script creates.
    lines << createLines(!IsNew() && ScriptMode == 0 && replaces());
}

void TfrmSynonym::GetAlterDDL(QStringList &lines)
{
    lines << createLines(true);
}

QString TfrmSynonym::DropStatement() const
{
    return SynonymDropStatement(OwnerName(), ObjectName());
}

void TfrmSynonym::CheckValues()
{
    if (IsPageActive(tabDefine) && cmbTableName->IsEmpty())
        Refuse(u"オブジェクト名を入力して下さい。"_qs, cmbTableName);
}

void TfrmSynonym::KindChangedIsNew()
{
    chkPublic->setEnabled(IsNew());
    if (chkPublic->isChecked())
        cmbSchema->setEnabled(false);
}

void TfrmSynonym::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (actOpen)
        actOpen->setEnabled(actOpenUpdate());
}

bool TfrmSynonym::actOpenUpdate() const
{
    return !IsNew() && !Changed();
}

void TfrmSynonym::actOpenExecute()
{
    if (!cmbDBLink->currentText().trimmed().isEmpty()) {
        ShowMessageBox(u"データベースリンクを使用したシノニムについては、\r\n"
                       "参照オブジェクトを開くことは出来ません。"_qs,
                       MB_OK | MB_ICONWARNING);
        return;
    }
    const int kind = ObjectTypeToKind(cmbType->currentText());
    if (kind == 255)
        return;
    ObjectWindow()->OpenEditor(kind, cmbTableOwner->currentText().trimmed(),
                               cmbTableName->currentText().trimmed(), Settings().Option.OpenMode,
                               false, 0);
}

void TfrmSynonym::setPublic(bool on)
{
    const QSignalBlocker block(chkPublic);
    chkPublic->setChecked(on);
    cmbSchema->setEnabled(!on);
    if (on)
        cmbSchema->setEditText(PublicOwner);
}

void TfrmSynonym::chkPublicClick()
{
    const bool on = chkPublic->isChecked();
    setPublic(on);
    if (!on && ObjectWindow())
        cmbSchema->setEditText(ObjectWindow()->UserName());
    OnChange();
}

void TfrmSynonym::cmbTableOwnerDropDown()
{
    QStringList users;
    ObjectWindow()->GetUserList(users, true);
    internal::ReplaceItems(cmbTableOwner, users);
}

void TfrmSynonym::cmbTableNameDropDown()
{
    QStringList names;
    ObjectWindow()->GetObjectNameList(names, cmbTableOwner->currentText().trimmed(),
                                      cmbType->currentText().trimmed());
    internal::ReplaceItems(cmbTableName, names);
}

void TfrmSynonym::cmbDBLinkDropDown()
{
    QStringList links;
    ObjectWindow()->GetDBLinkList(links);
    internal::ReplaceItems(cmbDBLink, links);
}

void RegisterSynonymEditor()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmSynonym"_qs;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmSynonym(connection, args.Owner, args.Name, args.Page, args.TargetOwner,
                               args.TargetName, args.TargetType);
    };
    c.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmSynonym::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
