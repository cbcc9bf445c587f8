#include "admin/vnstorageedit.h"

#include "controls/vnstdctl.h"
#include "main/fobject.h"

namespace vn
{

int TvnStorageEditor::ServerVersion() const
{
    return ObjectWindow() ? ObjectWindow()->ServerVersion : 100000;
}

TvnNumEdit *TvnStorageEditor::NumberBox(const char *name, int maxWidth)
{
    auto *e = new TvnNumEdit(tabDefine);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(maxWidth);
    connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    return e;
}

TvnComboBox *TvnStorageEditor::UnitBox(const char *name)
{
    auto *c = new TvnComboBox(tabDefine);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems({u"MB"_qs, u"KB"_qs, u"B"_qs});
    c->setCurrentIndex(-1);
    connect(c, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    return c;
}

TvnTbsSize TvnStorageEditor::SizeOf(const TvnNumEdit *number, const TvnComboBox *unit)
{
    return {number->text(), unit->currentIndex() < 0 ? QString() : unit->currentText()};
}

} // namespace vn
