#pragma once

// The library editor: the operating-system file of an external procedure
// library; created, replaced with CREATE OR REPLACE, dropped, scripted.

#include "editors/objects/vnsmalledit_p.h"
#include "main/vnfactory.h"

namespace vn
{

class TfrmLibrary : public internal::TvnFileTextEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &LibraryKind();

    TfrmLibrary(TfrmObject *objectWindow, const QString &owner, const QString &name,
                int startPage);
    static void CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out);

    TvnStrEdit *txtFileName = nullptr;

protected:
    QString DefinitionSQL() const override;
    QString EmptyTextMessage() const override;
    void GetCreateDDL(QStringList &lines) override;
    void KindChangedIsNew() override;

private:
    TfrmLibrary(TfrmObject *objectWindow, const QString &owner, const QString &name);
};

void RegisterLibraryEditor();

} // namespace vn
