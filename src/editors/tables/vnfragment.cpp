#include "editors/tables/vnfragment.h"

#include "common/vnsub.h"

#include <cmath>

namespace vn
{

QString FragmentationAnalyze(const QString &owner, const QString &index,
                             const QString &subpartition, const QString &partition)
{
    const QString head =
        u"ANALYZE INDEX "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(index);
    if (!partition.isEmpty())
        return head + u" PARTITION ("_qs + QuoteIdentifier(partition) + u") VALIDATE STRUCTURE"_qs;
    if (!subpartition.isEmpty())
        return head + u" SUBPARTITION ("_qs + QuoteIdentifier(subpartition) +
               u") VALIDATE STRUCTURE"_qs;
    return head + u" VALIDATE STRUCTURE"_qs;
}

QString FragmentationQuery(bool partOrSub)
{
    QString sql = u"SELECT  A.DEL_LF_ROWS, A.LF_ROWS FROM INDEX_STATS a, ALL_INDEXES b WHERE "
                  "B.INDEX_NAME = A.NAME AND B.OWNER = :OWNER AND B.INDEX_NAME = :NAME"_qs;
    if (partOrSub)
        sql += u" AND A.PARTITION_NAME = :PARTNAME"_qs;
    return sql;
}

double FragmentationFraction(const QString &delLfRows, const QString &lfRows)
{
    bool delOk = false, lfOk = false;
    const double deleted = delLfRows.trimmed().toDouble(&delOk);
    const qint64 leaves = lfRows.trimmed().toLongLong(&lfOk);
    if (!delOk || !lfOk || leaves == 0)
        return 0;
    return deleted / static_cast<double>(leaves);
}

QString FragmentationHint(double fraction)
{
    return u"断片化の割合: "_qs + QString::number(std::lround(fraction * 100)) + u'%';
}

TRebuildScope RebuildScope(int storageType, int subpartitionRows)
{
    if (storageType == 0)
        return TRebuildScope::Index;
    if (storageType >= 1 && storageType <= 3)
        return TRebuildScope::Partitions;
    if (storageType >= 4 && storageType <= 9)
        return TRebuildScope::Subpartitions;
    if (storageType == 10)
        return subpartitionRows < 3 ? TRebuildScope::Partitions : TRebuildScope::Subpartitions;
    return TRebuildScope::Unknown;
}

QStringList RebuildStatements(const QString &owner, const QString &index, TRebuildScope scope,
                              const QStringList &names, bool online)
{
    const QString head =
        u"ALTER INDEX "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(index);
    const QString o = online ? u" ONLINE"_qs : QString();
    QStringList out;
    switch (scope) {
    case TRebuildScope::Index:
        out << head + u" REBUILD "_qs + o;
        break;
    case TRebuildScope::Partitions:
    case TRebuildScope::Subpartitions: {
        const QString what = scope == TRebuildScope::Partitions ? u" REBUILD PARTITION "_qs
                                                                : u" REBUILD SUBPARTITION "_qs;
        for (const QString &n : names)
            if (!n.isEmpty())
                out << head + what + QuoteIdentifier(n) + o;
        break;
    }
    case TRebuildScope::Unknown:
        break;
    }
    return out;
}

} // namespace vn
