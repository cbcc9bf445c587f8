#pragma once

// The profile editor: the kernel limits per user, session and call and the
// password limits (servers from 8.0), each a number, UNLIMITED or DEFAULT;
// creates, alters, drops and scripts profiles.

#include "admin/vnadminddl.h"
#include "editors/objects/vnobjedit.h"
#include "main/vnfactory.h"

class QGroupBox;

namespace vn
{

class TfrmProfile : public TvnObjectEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    TfrmProfile(TfrmObject *objectWindow, const QString &name, int startPage);
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    TvnProfileDef Values() const;

    // The sixteen boxes in ProfileResources' order ("cmbSessionsPerUser" ...).
    QList<TvnComboBox *> Limits;
    QGroupBox *grpPassword = nullptr;
    access::TvnOraQuery *qryProfile = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void CheckValues() override;
    bool ObjectExists(const QString &owner, const QString &name) override;

private:
    TfrmProfile(TfrmObject *objectWindow, const QString &name);
    void createDefinition();
    int serverVersion() const;

    TvnProfileDef m_loaded;
};

} // namespace vn
