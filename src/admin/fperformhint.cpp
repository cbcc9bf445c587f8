#include "admin/fperformhint.h"

#include "admin/vnadvicegrid_p.h"
#include "controls/vncomctrls.h"

#include <QVBoxLayout>

namespace vn
{

TfrmPerformHint::TfrmPerformHint(QWidget *owner, const QList<Entry> &entries) : QDialog(owner)
{
    setObjectName(u"frmPerformHint"_qs);
    QVBoxLayout *layout = internal::AdviceLayout(this, u"詳細情報 - SGAサイズ"_qs);
    lstValues = new TvnTreeView(this);
    lstValues->setObjectName(u"lstValues"_qs);
    lstValues->SetHeaderSections({{u"名前"_qs, 240}, {u"値"_qs, 200, Qt::AlignRight}});
    layout->addWidget(lstValues);
    internal::AddOkButton(this, layout);
    TvnTreeNode *group = nullptr;
    for (const Entry &e : entries) {
        if (!e.Child || !group)
            group = lstValues->AddNode(nullptr, e.Name, {e.Value});
        else
            lstValues->AddNode(group, e.Name, {e.Value});
    }
    lstValues->expandAll();
    if (lstValues->topLevelItemCount() > 0)
        lstValues->scrollToItem(lstValues->topLevelItem(0), QAbstractItemView::PositionAtTop);
}

void TfrmPerformHint::Execute(QWidget *owner, const QList<Entry> &entries)
{
    TfrmPerformHint dialog(owner, entries);
    dialog.exec();
}

} // namespace vn
