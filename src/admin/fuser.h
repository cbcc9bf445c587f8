#pragma once

// The user editor: how a user logs on (password, operating system or
// global), tablespaces, profile, lock and expiry, quotas, and the roles and
// privileges granted to it; creates, alters, drops and scripts users.

#include "admin/vnadminddl.h"
#include "admin/vnadminedit.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace vn
{

class TfraAdminGrants;
class TvnStringGrid;

class TfrmUser : public TvnAdminEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    // Script mode: built without a window to write the CREATE text.
    TfrmUser(TfrmObject *objectWindow, const QString &name);

    // An interactive editor; an empty name makes a new user.
    TfrmUser(TfrmObject *objectWindow, const QString &name, int startPage);
    // Writes the user's CREATE text; nothing when it cannot be read.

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
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    // Cut short between its statements, a change of the definition page
    // is put back whole as loaded, but for a password.
    QStringList RepairLines() override;
    QString RepairNote() const override;
    // The user's id: one dropped and made again is another user.
    QString IdentityQuery() const override;
    // What the definition page's change and its undoing are worked out
    // from: the account, quotas, roles and system privileges.
    QList<TvnStatePart> StateParts() const override;
    void CheckValues() override;

private:
    void createDefinition();
    void readQuotas(qlonglong userId);
    void fillList(TvnComboBox *box, const QStringList &items);

    TvnUserDef m_loaded;
    // Whether the change being compiled may take the password, and the
    // verifier that gives it back (RepairLines).
    bool m_takesPassword = false;
    QString m_verifier;
};

} // namespace vn
