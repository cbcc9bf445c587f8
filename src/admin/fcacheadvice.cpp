/*
 * Shows a modal dialog about the buffer cache, filled entirely in the constructor. The constructor
 * first reads V$SYSSTAT to show logical reads, physical reads without direct reads, and the hit
 * ratio. ShowAdviceState then ticks a disabled checkbox from the db_cache_advice parameter.
 * Finally the constructor fills a grid from V$DB_CACHE_ADVICE ordered by cache size. Execute
 * creates the dialog on the stack and runs it.
 */
#include "admin/fcacheadvice.h"

#include "access/odoraQuery.h"
#include "admin/vnadvicegrid_p.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"

#include <QFormLayout>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vn
{

using namespace internal;

TfrmCacheAdvice::TfrmCacheAdvice(TfrmObject *connection, qint64 currentSize)
    : QDialog(connection), m_connection(connection)
{
    Q_UNUSED(currentSize);
    setObjectName(u"frmCacheAdvice"_qs);
    QVBoxLayout *layout = AdviceLayout(this, u"詳細情報 - バッファキャッシュサイズ"_qs);
    layout->addWidget(new QLabel(u"◆現在のキャッシュヒット率"_qs, this));
    auto *panels = new QFormLayout;
    // Builds a sunken, right-aligned figure label. An optional note goes beside it in its own row
    // layout.
    auto panel = [this, panels](const char *name, const QString &caption, const QString &note = {}) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(140);
        if (note.isEmpty()) {
            panels->addRow(caption, l);
        } else {
            auto *row = new QHBoxLayout;
            row->addWidget(l);
            row->addWidget(new QLabel(note, this));
            row->addStretch();
            panels->addRow(caption, row);
        }
        return l;
    };
    pnlLogicalReads2 = panel("pnlLogicalReads2", u"アクセス要求数"_qs);
    pnlPhysicalReads2 = panel("pnlPhysicalReads2", u"ディスク読込数"_qs, u"※ダイレクト読込を除く"_qs);
    pnlHitRate2 = panel("pnlHitRate2", u"キャッシュヒット率"_qs);
    layout->addLayout(panels);
    layout->addWidget(new QLabel(u"ヒット率が低い場合は、バッファサイズが足りていない可能性があります。"_qs, this));
    chkCacheAdvice = new TvnCheckBox(u"推定計算 "_qs, this);
    chkCacheAdvice->setObjectName(u"chkCacheAdvice"_qs);
    // The box is disabled and only reflects the server setting, which ShowAdviceState reads.
    chkCacheAdvice->setEnabled(false);
    layout->addWidget(chkCacheAdvice);
    layout->addWidget(new QLabel(u"◆物理読込の推定"_qs, this));
    grdData = AdviceGrid(this, "grdData",
                         {u"キャッシュサイズ"_qs, u"バッファサイズ"_qs, u"物理読込"_qs, u"物理読込係数"_qs});
    layout->addWidget(grdData);
    layout->addWidget(new QLabel(u"バッファキャッシュサイズを変更した際の、物理読込推定情報が表示されます。"_qs, this));
    layout->addWidget(new QLabel(u"サイズ変更時にどれだけ効果があるかは、読込係数で判断します。"_qs, this));
    AddOkButton(this, layout);

    qint64 logical = 0, physical = 0;
    access::TvnOraQuery *q = connection->OpenQuery(
        u"SELECT NAME, VALUE FROM V$SYSSTAT WHERE NAME IN ('session logical reads','physical reads',"
        "'physical reads direct','physical reads direct (lob)')"_qs);
    // Physical reads are taken as "physical reads" minus both direct-read counters. For example,
    // 1000 − 200 − 50 gives 750.
    for (; !q->Eof(); q->Next()) {
        const QString name = q->Fields()[0]->AsString();
        const qint64 value = q->Fields()[1]->AsInteger();
        if (name == u"session logical reads"_qs)
            logical = value;
        else if (name == u"physical reads"_qs)
            physical += value;
        else
            physical -= value;
    }
    q->Close();
    pnlLogicalReads2->setText(QString::asprintf("%10lld", logical));
    pnlPhysicalReads2->setText(QString::asprintf("%10lld", physical));
    // Without a read there is no ratio to show.
    pnlHitRate2->setText(logical > 0 ? QString::asprintf("%3f", (1 - double(physical) / double(logical)) * 100) +
                                           u" %"_qs
                                     : QString());
    // Any exception from the advice part is caught, so the dialog still opens with the statistics
    // and a partly filled or empty grid.
    try {
        ShowAdviceState();
        q = connection->OpenQuery(
            u"SELECT SIZE_FOR_ESTIMATE, BUFFERS_FOR_ESTIMATE, ESTD_PHYSICAL_READS, ESTD_PHYSICAL_READ_FACTOR "
            "FROM V$DB_CACHE_ADVICE ORDER BY SIZE_FOR_ESTIMATE"_qs);
        for (; !q->Eof(); q->Next())
            AddAdviceRow(grdData, {QString::asprintf("%12lld", q->Fields()[0]->AsInteger()),
                                   QString::asprintf("%12lld", q->Fields()[1]->AsInteger()),
                                   QString::asprintf("%12lld", q->Fields()[2]->AsInteger()),
                                   QString::asprintf("%10.4f", q->Fields()[3]->AsFloat())});
        q->Close();
    } catch (const std::exception &) {
        q->Close();
    }
    MarkCurrentRows(grdData, 3, 1);
}

void TfrmCacheAdvice::ShowAdviceState()
{
    // The blocker stops the state changes below from emitting the checkbox's signals.
    SQLWaitCursor wait;
    const QSignalBlocker block(chkCacheAdvice);
    // Starts unchecked, so a missing parameter row shows the box as off.
    chkCacheAdvice->setChecked(false);
    access::TvnOraQuery *q = m_connection->OpenQuery(u"SELECT VALUE FROM V$PARAMETER WHERE NAME = 'db_cache_advice'"_qs);
    // Only the exact value "ON" ticks the box.
    if (!q->Eof())
        chkCacheAdvice->setChecked(q->Fields()[0]->AsString() == u"ON"_qs);
    q->Close();
}

// The dialog lives on the stack and exec() blocks until it closes.
void TfrmCacheAdvice::Execute(TfrmObject *connection, qint64 currentSize)
{
    TfrmCacheAdvice dialog(connection, currentSize);
    dialog.exec();
}

} // namespace vn
