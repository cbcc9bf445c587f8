#pragma once

// The role editor: how the role is enabled (not at all, by password,
// externally or globally) and the roles and privileges granted to it;
// creates, alters, drops and scripts roles.

#include "admin/vnadminddl.h"
#include "editors/objects/vnobjedit.h"
#include "main/vnfactory.h"

class QRadioButton;

namespace vn
{

class TfraAdminGrants;

class TfrmRole : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    TfrmRole(TfrmObject *objectWindow, const QString &name, int startPage);
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    TvnRoleDef Values() const;
    TvnRoleDef LoadedValues() const { return m_loaded; }
    void rdoPassClick();

    QRadioButton *rdoPassNo = nullptr;
    QRadioButton *rdoPassYes = nullptr;
    QRadioButton *rdoExternally = nullptr;
    QRadioButton *rdoGlobally = nullptr;
    TvnStrEdit *txtPassword1 = nullptr;
    TvnStrEdit *txtPassword2 = nullptr;
    TfraAdminGrants *fraGrants = nullptr;
    access::TvnOraQuery *qryUser = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    QString DropStatement() const override;
    void CheckValues() override;
    bool ObjectExists(const QString &owner, const QString &name) override;

private:
    TfrmRole(TfrmObject *objectWindow, const QString &name);
    void createDefinition();

    TvnRoleDef m_loaded;
};

} // namespace vn
