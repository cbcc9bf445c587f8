#include "editors/tables/vnindexddl.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

namespace vn
{

int IndexTypeOfRow(const QString &tableType, const QString &indexType)
{
    if (tableType == u"CLUSTER"_qs)
        return itCluster;
    if (indexType.contains(u"FUNCTION-BASED"_qs) || indexType.contains(u"DOMAIN"_qs))
        return itFunction;
    return itTable;
}

QString IndexExpressionLine(const QString &columnName, const QString &expression,
                            const QString &descend)
{
    if (!columnName.contains(u"SYS_NC"_qs))
        return u'"' + columnName + u'"';
    if (expression.isEmpty())
        return {};
    return expression + (descend == u"DESC"_qs ? u" DESC"_qs : QString());
}

QString IndexExpressionList(const QString &expressions)
{
    QString out;
    for (const QString &line : expressions.split(u'\n')) {
        const QString e = TrimBlanks(line);
        if (e.isEmpty())
            continue;
        if (!out.isEmpty() && !out.endsWith(u','))
            out += u", "_qs;
        out += e;
    }
    return out;
}

QStringList IndexCreateLines(const QString &name, const QString &table, const TIndexValues &v,
                             const QStringList &storage, bool visibility)
{
    const bool cluster = v.Type == itCluster;
    QString head = u"CREATE "_qs;
    if (v.Unique && !cluster)
        head += u"UNIQUE "_qs;
    if (v.Bitmap && !cluster)
        head += u"BITMAP "_qs;
    QStringList lines{head + u"INDEX "_qs + name};
    const QString reverse = v.Reverse ? u" REVERSE"_qs : QString();
    if (cluster) {
        lines << u"ON CLUSTER "_qs + table;
    } else if (v.Type == itFunction) {
        lines << u"ON "_qs + table;
        lines << u'(' + IndexExpressionList(v.Expressions) + u')' + reverse;
    } else {
        QStringList cols;
        for (const QString &c : v.Columns)
            cols << QuoteIdentifier(c);
        lines << u"ON "_qs + table;
        lines << u'(' + cols.join(u", "_qs) + u')' + reverse;
    }
    if (!v.IndexType.isEmpty()) {
        lines << u"INDEXTYPE IS "_qs + v.IndexType +
                     (v.Parameters.isEmpty() ? QString() : u" PARAMETERS ("_qs + QuoteSQLString(v.Parameters) + u')');
    } else {
        lines << storage;
    }
    if (visibility)
        lines << (v.Visible ? u"VISIBLE"_qs : u"INVISIBLE"_qs);
    lines << u"/"_qs;
    return lines;
}

QStringList IndexAlterLines(const QString &name, const QStringList &clauses, bool visibility,
                            bool visible)
{
    // The server takes the visibility only as a statement of its own.
    QStringList lines;
    const QString head = u"ALTER INDEX "_qs + name;
    if (!clauses.isEmpty())
        lines << head << clauses << u"/"_qs;
    if (visibility)
        lines << head << (visible ? u"VISIBLE"_qs : u"INVISIBLE"_qs) << u"/"_qs;
    return lines;
}

void IndexRowToStorage(const QStringList &row, int first, TStorageValues &v)
{
    auto f = [&row, first](int i) { return row.value(first + i).trimmed(); };
    TSegmentAttrs &a = v.Attrs;
    a.PctFree = f(0);
    a.TrnInit = f(1);
    a.TrnMax = f(2);
    a.Tablespace = f(3);
    SetSizeWithUnit(f(4), a.Init, a.InitUnit);
    SetSizeWithUnit(f(5), a.Next, a.NextUnit);
    a.Min = f(6);
    a.Max = f(7);
    a.PctInc = f(8);
    a.List = f(9);
    a.ListG = f(10);
    a.BufPool = BufferPoolItem(f(11));
    v.Logging = f(12) == u"YES"_qs;
    v.OnCommitSession = f(13) == u"SYS$SESSION"_qs;
    v.OnCommitTransaction = !v.OnCommitSession;
    v.KeyCompress = IndexKeyCompression(f(14), f(15));
}

QString IndexKeyCompression(const QString &compression, const QString &prefixLength)
{
    if (compression.trimmed() != u"ENABLED"_qs)
        return {};
    const QString n = prefixLength.trimmed();
    return n.isEmpty() || n == u"0"_qs ? u"COMPRESS"_qs : u"COMPRESS "_qs + n;
}

} // namespace vn
