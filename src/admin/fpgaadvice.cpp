#include "admin/fpgaadvice.h"

#include "access/odoraQuery.h"
#include "admin/vnadvicegrid_p.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vn
{

using namespace internal;

TfrmPGAAdvice::TfrmPGAAdvice(TfrmObject *connection, qint64 currentTarget)
    : QDialog(connection), CurrentMB(currentTarget / 1048576)
{
    setObjectName(u"frmPGAAdvice"_qs);
    QVBoxLayout *layout = AdviceLayout(this, u"詳細情報 - PGAサイズ"_qs);
    layout->addWidget(new QLabel(u"◆キャッシュヒット率の推定"_qs, this));
    grdData = AdviceGrid(this, "grdData", {u"サイズ"_qs, u"ヒット率"_qs, u"オーバーフロー"_qs});
    layout->addWidget(grdData);
    layout->addWidget(new QLabel(u"PGAサイズを変更した際の、ヒット率推定情報が表示されます。"_qs, this));
    AddOkButton(this, layout);
    access::TvnOraQuery *q = nullptr;
    try {
        q = connection->OpenQuery(
            u"SELECT PGA_TARGET_FOR_ESTIMATE, ESTD_PGA_CACHE_HIT_PERCENTAGE, ESTD_OVERALLOC_COUNT "
            "FROM V$PGA_TARGET_ADVICE ORDER BY PGA_TARGET_FOR_ESTIMATE"_qs);
        // Targets of 2 GB and more are read whole (64 bits).
        for (; !q->Eof(); q->Next())
            AddAdviceRow(grdData, {QString::asprintf("%12lld", q->Fields()[0]->AsInteger() / 1048576),
                                   QString::asprintf("%10.4f", q->Fields()[1]->AsFloat()),
                                   QString::asprintf("%12lld", q->Fields()[2]->AsInteger())});
        q->Close();
    } catch (const std::exception &) {
        if (q)
            q->Close();
    }
    MarkCurrentRows(grdData, 0, double(CurrentMB));
}

void TfrmPGAAdvice::Execute(TfrmObject *connection, qint64 currentTarget)
{
    TfrmPGAAdvice dialog(connection, currentTarget);
    dialog.exec();
}

} // namespace vn
