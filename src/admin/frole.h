#pragma once

// The role editor: how the role is enabled (not at all, by password,
// externally or globally) and the roles and privileges granted to it;
// creates, alters, drops and scripts roles.

#include "admin/vnadminddl.h"
#include "admin/vnadminedit.h"

class QRadioButton;

namespace vn
{

class TfraAdminGrants;

class TfrmRole : public TvnAdminEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    // Script mode: built without a window to write the CREATE text.
    TfrmRole(TfrmObject *objectWindow, const QString &name);

    TfrmRole(TfrmObject *objectWindow, const QString &name, int startPage);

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
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    // Cut short between its statements, a change of the definition page
    // is put back whole as loaded, but for a password.
    QStringList RepairLines() override;
    QString RepairNote() const override;
    // What the change and its undoing are worked out from: how the role is
    // enabled and what it holds.
    QList<TvnStatePart> StateParts() const override;
    void CheckValues() override;

private:
    void createDefinition();

    TvnRoleDef m_loaded;
    bool m_takesPassword = false;
    QString m_verifier;
};

} // namespace vn
