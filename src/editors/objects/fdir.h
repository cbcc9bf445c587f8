#pragma once

// The directory editor: a directory object (owned by SYS, no schema) and
// its operating-system path; created, replaced with CREATE OR REPLACE,
// dropped, scripted; its READ and WRITE grants on the privilege page.

#include "editors/objects/vnsmalledit_p.h"
#include "main/vnfactory.h"

namespace vn
{

class TfrmDir : public internal::TvnFileTextEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &DirKind();

    // The start page is not used: the window always opens on its definition.
    TfrmDir(TfrmObject *objectWindow, const QString &name, int startPage);
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    TvnStrEdit *txtDir = nullptr;

protected:
    QString DefinitionSQL() const override;
    QString EmptyTextMessage() const override;
    void GetCreateDDL(QStringList &lines) override;

private:
    TfrmDir(TfrmObject *objectWindow, const QString &name);
};

void RegisterDirEditor();

} // namespace vn
