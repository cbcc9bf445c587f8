#include "admin/vnstorageedit.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "controls/vnstdctl.h"
#include "main/fddlexec.h"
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

void TvnStorageEditor::CompileKeepingOnline(QObject *sender, bool loadedOnline,
                                            const QString &statusQuery, const QString &alterOnline,
                                            const QString &told)
{
    const bool recreating = !IsNew() && NeedsRecreate() && loadedOnline;
    try {
        TvnAdminEditor::Compile(sender);
    } catch (...) {
        if (recreating)
            keepOnline(statusQuery, alterOnline, told);
        throw;
    }
    if (recreating && TfrmDDLExec::FailedCount() > 0)
        keepOnline(statusQuery, alterOnline, told);
}

void TvnStorageEditor::keepOnline(const QString &statusQuery, const QString &alterOnline,
                                  const QString &told)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return;
    try {
        access::TvnOraQuery *q = w->OpenQueryParams(statusQuery, {ObjectName()});
        const bool offline = !q->Eof() && q->Fields()[0]->AsString() == u"OFFLINE"_qs;
        q->Close();
        if (!offline)
            return;
        w->ExecSQL(alterOnline);
    } catch (const db::EAbort &) {
        throw;
    } catch (const std::exception &) {
        // The compile's own error is the one to show.
        return;
    }
    if (!told.isEmpty())
        ShowMessageBox(told, MB_OK | MB_ICONWARNING);
    if (!Changed())
        LoadDefinition();
}

} // namespace vn
