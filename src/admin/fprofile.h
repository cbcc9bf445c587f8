#pragma once

// The profile editor: the kernel limits per user, session and call and the
// password limits (servers from 8.0), each a number, UNLIMITED or DEFAULT;
// creates, alters, drops and scripts profiles.

#include "admin/vnadminddl.h"
#include "admin/vnadminedit.h"

class QGroupBox;

namespace vn
{

class TfrmProfile : public TvnAdminEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    // Script mode: built without a window to write the CREATE text.
    TfrmProfile(TfrmObject *objectWindow, const QString &name);

    TfrmProfile(TfrmObject *objectWindow, const QString &name, int startPage);

    TvnProfileDef Values() const;

    // The sixteen boxes in ProfileResources' order ("cmbSessionsPerUser" ...).
    QList<TvnComboBox *> Limits;
    QGroupBox *grpPassword = nullptr;
    access::TvnOraQuery *qryProfile = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void CheckValues() override;

private:
    void createDefinition();
    int serverVersion() const;

    TvnProfileDef m_loaded;
};

} // namespace vn
