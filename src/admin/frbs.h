#pragma once

// The rollback segment editor: public or private, its tablespace, the
// storage of its extents with the optimal size, and its online state;
// creates, alters, re-creates, shrinks, drops and scripts one segment.

#include "admin/vnstorageedit.h"
#include "admin/vnrbsddl.h"

class QAction;

namespace vn
{

class TvnCheckBox;
class TvnComboBox;
class TvnNumEdit;

class TfrmRBS : public TvnStorageEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &EditorKind();

    // Script mode: built without a window to write the CREATE text.
    TfrmRBS(TfrmObject *objectWindow, const QString &name);

    TfrmRBS(TfrmObject *objectWindow, const QString &name, int startPage);

    TvnRbsDef Values() const;

    void Compile(QObject *sender) override;
    void actShrinkExecute();
    void cmbTBSDropDown();

    TvnCheckBox *chkPublic = nullptr, *chkOnline = nullptr;
    TvnComboBox *cmbTBS = nullptr;
    TvnNumEdit *txtInit = nullptr, *txtNext = nullptr, *txtMin = nullptr, *txtMax = nullptr,
               *txtOptimal = nullptr;
    TvnComboBox *cmbInit = nullptr, *cmbNext = nullptr, *cmbOptimal = nullptr;
    QAction *actShrink = nullptr;
    access::TvnOraQuery *qryRBS = nullptr;

protected:
    void InitQueries() override;
    void ReadDefinition() override;
    void SaveValues() override;
    bool NeedsRecreate() const override;
    void GetCreateDDL(QStringList &lines) override;
    void GetAlterDDL(QStringList &lines) override;
    void GetDropDDL(QStringList &lines) override;
    void UpdateActions() override;

private:
    void createDefinition();

    TvnRbsDef m_loaded;
};

} // namespace vn
