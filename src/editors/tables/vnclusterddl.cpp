/*
 * Builds the cluster editor's statements as lists of lines, each statement ended by a "/" line.
 * The CREATE text holds the named key rows in parentheses, then the HASHKEYS or INDEX clause, the
 * optional size, the caller's storage lines and, if asked for, the cache line. The ALTER text has
 * only the size and cache that differ from the loaded values, plus the clauses the caller passes
 * in. ClusterNeedsRecreate reports the changes that an ALTER cannot make.
 */
#include "editors/tables/vnclusterddl.h"

#include "common/vnsub.h"

namespace vn
{

namespace
{

// Keys are compared position by position on their text as typed, so a reordered list or an extra
// blank in a name counts as a change.
bool sameKeys(const QList<TClusterKey> &a, const QList<TClusterKey> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Type != b[i].Type || a[i].Length != b[i].Length)
            return false;
    return true;
}

} // namespace

QString ClusterSizeClause(const TClusterValues &v)
{
    if (v.Size.trimmed().isEmpty())
        return {};
    // The array is indexed by SizeUnit 0 to 2; any other unit writes the number with no letter.
    // For example, Size " 10 " with SizeUnit 1 gives "SIZE 10K".
    static const char *const units[] = {"M", "K", ""};
    return u"SIZE "_qs + v.Size.trimmed() +
           QString::fromLatin1(v.SizeUnit >= 0 && v.SizeUnit <= 2 ? units[v.SizeUnit] : "");
}

QStringList ClusterCreateLines(const QString &name, const TClusterValues &v,
                               const QStringList &storage, bool writeCache)
{
    QStringList lines{u"CREATE CLUSTER "_qs + name, u"("_qs};
    bool any = false;
    for (const TClusterKey &k : v.Keys) {
        if (k.Name.trimmed().isEmpty())
            continue;
        // Quoted names are padded to 31 characters so the types line up; leftJustified does not
        // cut longer names.
        QString line = u"    "_qs + QuoteIdentifier(k.Name).leftJustified(31) + k.Type.trimmed();
        if (!k.Length.trimmed().isEmpty())
            line += u'(' + k.Length.trimmed() + u')';
        lines << line + u',';
        any = true;
    }
    // Only the last key line loses its comma. With no named key, "(" is followed directly by ")"
    // and nothing is chopped.
    if (any)
        lines.last().chop(1);
    lines << u")"_qs;
    if (v.Hash) {
        QString hash = u"HASHKEYS "_qs + v.HashKeys.trimmed();
        if (!v.HashIs.trimmed().isEmpty())
            hash += u" HASH IS "_qs + v.HashIs.trimmed();
        lines << hash;
    } else {
        lines << u"INDEX"_qs;
    }
    const QString size = ClusterSizeClause(v);
    if (!size.isEmpty())
        lines << size;
    lines += storage;
    if (writeCache)
        lines << (v.Cache ? u"CACHE"_qs : u"NOCACHE"_qs);
    lines << u"/"_qs;
    return lines;
}

QStringList ClusterAlterLines(const QString &owner, const QString &name, const TClusterValues &now,
                              const TClusterValues &loaded, const QStringList &clauses)
{
    QStringList l;
    const QString size = ClusterSizeClause(now);
    // A cleared size writes nothing, because the clause is empty.
    if (!size.isEmpty() && (now.Size != loaded.Size || now.SizeUnit != loaded.SizeUnit))
        l << size;
    l += clauses;
    if (now.Cache != loaded.Cache)
        l << (now.Cache ? u"CACHE"_qs : u"NOCACHE"_qs);
    // With no change at all, the result is empty rather than a bare ALTER.
    if (l.isEmpty())
        return {};
    QStringList lines{u"ALTER CLUSTER "_qs + QuoteQualified(owner, name)};
    lines += l;
    lines << u"/"_qs;
    return lines;
}

bool ClusterNeedsRecreate(const TClusterValues &now, const TClusterValues &loaded)
{
    // A hash cluster's SIZE is fixed once it is made.
    const bool hashSize = now.Hash && loaded.Hash &&
                          (now.Size != loaded.Size || now.SizeUnit != loaded.SizeUnit);
    return !sameKeys(now.Keys, loaded.Keys) || now.Hash != loaded.Hash ||
           now.HashKeys != loaded.HashKeys || now.HashIs != loaded.HashIs || hashSize;
}

QStringList ClusterDropLines(const QString &owner, const QString &name)
{
    return {u"DROP CLUSTER "_qs + QuoteQualified(owner, name), u"/"_qs};
}

QString ClusterDeleteStatement(const QString &owner, const QString &name, bool includingTables,
                               bool cascadeConstraints)
{
    QString sql = u"DROP CLUSTER "_qs + QuoteQualified(owner, name);
    if (includingTables) {
        sql += u" INCLUDING TABLES"_qs;
        if (cascadeConstraints)
            sql += u" CASCADE CONSTRAINTS"_qs;
    }
    return sql;
}

} // namespace vn
