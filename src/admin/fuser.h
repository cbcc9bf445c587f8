#pragma once

// The user editor: how a user logs on (password, operating system or
// global), tablespaces, profile, lock and expiry, quotas, and the roles and
// privileges granted to it; creates, alters, drops and scripts users.

#include "admin/vnadminddl.h"
#include "editors/objects/vnobjedit.h"
#include "main/vnfactory.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace vn
{

class TfraAdminGrants;
class TvnStringGrid;

class TfrmUser : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    // An interactive editor; an empty name makes a new user.
    TfrmUser(TfrmObject *objectWindow, const QString &name, int startPage);
    // Writes the user's CREATE text; nothing when it cannot be read.
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    TvnUserDef Values() const;
    TvnUserDef LoadedValues() const { return m_loaded; }
    bool QuotaEditable = false;

    void rdoPassClick();

    QRadioButton *rdoPassYes = nullptr;
    QRadioButton *rdoExternally = nullptr;
    QRadioButton *rdoGlobally = nullptr;
    QLabel *lblPassword1 = nullptr;
    QLabel *lblPassword2 = nullptr;
    TvnStrEdit *txtPassword1 = nullptr;
    TvnStrEdit *txtPassword2 = nullptr;
    QLabel *lblExternalName = nullptr;
    TvnStrEdit *txtExternalName = nullptr;
    TvnComboBox *cmbDefault = nullptr;
    TvnComboBox *cmbTemporary = nullptr;
    TvnComboBox *cmbProfile = nullptr;
    QCheckBox *chkLock = nullptr;
    QCheckBox *chkPass = nullptr;
    TvnStringGrid *grdTBS = nullptr;
    TfraAdminGrants *fraGrants = nullptr;
    access::TvnOraQuery *qryUser = nullptr;
    access::TvnOraQuery *qryQuota = nullptr;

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
    TfrmUser(TfrmObject *objectWindow, const QString &name);
    void createDefinition();
    void readQuotas(qlonglong userId);
    void fillList(TvnComboBox *box, const QStringList &items);

    TvnUserDef m_loaded;
};

} // namespace vn
