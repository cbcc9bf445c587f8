#pragma once

// The synonym editor: private and public synonyms, the object they stand
// for (owner, type, name, database link), created, replaced, dropped,
// scripted, and followed to the editor of that object.

#include "editors/objects/vnsmalledit_p.h"
#include "main/vnfactory.h"

namespace vn
{

class TfrmSynonym : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &SynonymKind();

    // An interactive editor; the referenced owner, name and type pre-fill a
    // new synonym (the synonym command) and make it ready to create.
    TfrmSynonym(TfrmObject *objectWindow, const QString &owner, const QString &name,
                int startPage, const QString &refOwner = {}, const QString &refName = {},
                const QString &objectType = {});
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    void actOpenExecute();
    bool actOpenUpdate() const;
    void chkPublicClick();
    void cmbTableOwnerDropDown();
    void cmbTableNameDropDown();
    void cmbDBLinkDropDown();
    void UpdateActions() override;

    TvnCheckBox *chkPublic = nullptr;
    TvnComboBox *cmbTableOwner = nullptr;
    TvnComboBox *cmbType = nullptr;
    TvnComboBox *cmbTableName = nullptr;
    TvnComboBox *cmbDBLink = nullptr;
    QAction *actOpen = nullptr;
    access::TvnOraQuery *qrySynonym = nullptr;
    access::TvnOraQuery *qryObj = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    QString DropStatement() const override;
    void CheckValues() override;
    void KindChangedIsNew() override;

private:
    // The server replaces a synonym where it stands (9.0 on).
    bool replaces() const;
    TfrmSynonym(TfrmObject *objectWindow, const QString &owner, const QString &name);
    void createDefinition();
    void setPublic(bool on);
    QStringList createLines(bool replace);
};

void RegisterSynonymEditor();

} // namespace vn
