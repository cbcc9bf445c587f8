/*
 * Declares the Java resource editor, which reuses the shared directory-and-file form and adds its
 * kind, its CREATE lines and an early grant page.
 */
#pragma once

#include "editors/objects/fjavac.h"

namespace vn
{

class TfrmJavaR : public TvnJavaFileEditor
{
    Q_OBJECT
public:
    static const TvnEditorKind &JavaResourceKind();
    TfrmJavaR(TfrmObject *objectWindow, const QString &owner, const QString &name, int startPage);

protected:
    void GetCreateDDL(QStringList &lines) override;
    void KindChangedIsNew() override;
};

} // namespace vn
