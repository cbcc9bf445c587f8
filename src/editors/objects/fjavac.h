#pragma once

// The Java class and Java resource editors: a class or resource loaded from
// a server file that a directory object reaches, replaced with CREATE OR
// REPLACE, dropped. The dictionary keeps no file name: an existing object
// shows an empty one, to be typed for a new load.

#include "editors/objects/vnsmalledit_p.h"
#include "main/vnfactory.h"

class QCheckBox;

namespace vn
{

// What the two twins share: the directory and the file.
class TvnJavaFileEditor : public TvnObjectEditor
{
    Q_OBJECT
public:
    TvnStrEdit *txtFileName = nullptr;
    TvnComboBox *cmbDirectory = nullptr;
    access::TvnOraQuery *qryJava = nullptr;

    void cmbDirectoryDropDown();

protected:
    TvnJavaFileEditor(TfrmObject *objectWindow, const TvnEditorKind &kind, const QString &owner,
                      const QString &name);
    // Ends the constructor: start page 1 the source page, 0 and 2 the
    // definition, others the page the kind is designed on.
    void OpenAt(int startPage, QWidget *designed);

    void InitQueries() override;
    void ReadDefinition() override;
    bool NeedsRecreate() const override { return IsNew(); }
    void GetAlterDDL(QStringList &lines) override { GetCreateDDL(lines); }
    void CheckValues() override;

    internal::TvnDefineGrid m_grid;
};

class TfrmJavaC : public TvnJavaFileEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &JavaClassKind();
    TfrmJavaC(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage);

    QCheckBox *chkCompile = nullptr;

protected:
    void GetCreateDDL(QStringList &lines) override;
};

// Registers both Java editors; neither writes scripts.
void RegisterJavaEditors();

} // namespace vn
