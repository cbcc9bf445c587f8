#include "admin/fsharedadvice.h"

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

TfrmSharedAdvice::TfrmSharedAdvice(TfrmObject *connection, qint64 currentSize) : QDialog(connection)
{
    Q_UNUSED(currentSize);
    setObjectName(u"frmSharedAdvice"_qs);
    QVBoxLayout *layout = AdviceLayout(this, u"詳細情報 - 共有プールサイズ"_qs);
    layout->addWidget(new QLabel(u"◆現在のキャッシュヒット率"_qs, this));
    grdHits = AdviceGrid(this, "grdHits", {u"名前空間"_qs, u"要求数"_qs, u"ヒット数"_qs, u"ヒット率"_qs, u"リロード"_qs});
    grdHits->setColumnWidth(0, 140);
    layout->addWidget(grdHits);
    layout->addWidget(new QLabel(u"ヒット率が低い場合は、プールサイズが足りていない可能性があります。"_qs, this));
    layout->addWidget(new QLabel(u"◆節約時間の推定"_qs, this));
    grdData = AdviceGrid(this, "grdData", {u"サイズ"_qs, u"サイズ係数"_qs, u"節約時間"_qs, u"時間係数"_qs});
    layout->addWidget(grdData);
    layout->addWidget(new QLabel(u"プールサイズを変更した際の、節約時間推定情報が表示されます。"_qs, this));
    layout->addWidget(new QLabel(u"サイズ変更時にどれだけ効果があるかは、時間係数で判断します。"_qs, this));
    AddOkButton(this, layout);

    access::TvnOraQuery *q = connection->OpenQuery(
        u"SELECT NAMESPACE, SUM(PINS), SUM(PINHITS), SUM(RELOADS) FROM V$LIBRARYCACHE GROUP BY NAMESPACE"_qs);
    for (; !q->Eof(); q->Next()) {
        const qint64 pins = q->Fields()[1]->AsInteger(), hits = q->Fields()[2]->AsInteger();
        AddAdviceRow(grdHits, {q->Fields()[0]->AsString(), QString::asprintf("%12lld", pins),
                               QString::asprintf("%12lld", hits),
                               pins > 0 ? QString::asprintf("%10.4f", double(hits) / double(pins) * 100) : QString(),
                               QString::asprintf("%12lld", q->Fields()[3]->AsInteger())});
    }
    q->Close();
    try {
        // Servers before the advice views show an empty grid.
        q = connection->OpenQuery(
            u"SELECT SHARED_POOL_SIZE_FOR_ESTIMATE, SHARED_POOL_SIZE_FACTOR, ESTD_LC_TIME_SAVED, "
            "ESTD_LC_TIME_SAVED_FACTOR FROM V$SHARED_POOL_ADVICE ORDER BY SHARED_POOL_SIZE_FOR_ESTIMATE"_qs);
        for (; !q->Eof(); q->Next())
            AddAdviceRow(grdData, {QString::asprintf("%12lld", q->Fields()[0]->AsInteger()),
                                   QString::asprintf("%10.4f", q->Fields()[1]->AsFloat()),
                                   QString::asprintf("%12lld", q->Fields()[2]->AsInteger()),
                                   QString::asprintf("%10.4f", q->Fields()[3]->AsFloat())});
        q->Close();
    } catch (const std::exception &) {
        q->Close();
    }
    MarkCurrentRows(grdData, 1, 1);
}

void TfrmSharedAdvice::Execute(TfrmObject *connection, qint64 currentSize)
{
    TfrmSharedAdvice dialog(connection, currentSize);
    dialog.exec();
}

} // namespace vn
