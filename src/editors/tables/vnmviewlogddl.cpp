#include "editors/tables/vnmviewlogddl.h"

#include "common/vnsub.h"

namespace vn
{

namespace
{

} // namespace

int MViewLogKeyItem(const QString &rowids, const QString &primaryKey)
{
    const bool r = rowids.trimmed() == u"YES"_qs, p = primaryKey.trimmed() == u"YES"_qs;
    const bool rNo = rowids.trimmed() == u"NO"_qs, pNo = primaryKey.trimmed() == u"NO"_qs;
    if (rNo && p)
        return 0;
    if (r && pNo)
        return 1;
    if (r && p)
        return 2;
    return -1;
}

namespace
{

// The WITH items of a log's sequence and filter columns, and its new values
// line, as far as `version` knows them.
QStringList mviewLogWithExtras(const TMViewLogShape &log, int version)
{
    QStringList with;
    if (log.Sequence && version >= 90000)
        with << u"SEQUENCE"_qs;
    if (!log.Filter.isEmpty() && version >= 80000) {
        QStringList names;
        for (const QString &c : log.Filter)
            names << QuoteIdentifier(c);
        with << u'(' + names.join(u", "_qs) + u')';
    }
    return with;
}

} // namespace

QStringList MViewLogCreateLines(const QString &name, const QStringList &storage, int keyItem,
                                int version, const TMViewLogShape *kept)
{
    static const char *const keys[] = {"PRIMARY KEY", "ROWID", "PRIMARY KEY, ROWID"};
    QStringList lines{u"CREATE MATERIALIZED VIEW LOG ON "_qs + name};
    lines += storage;
    QStringList with;
    if (version >= 80000 && keyItem >= 0 && keyItem <= 2)
        with << QString::fromLatin1(keys[keyItem]);
    if (kept)
        with += mviewLogWithExtras(*kept, version);
    if (!with.isEmpty())
        lines << u"WITH "_qs + with.join(u", "_qs);
    if (kept && kept->NewValues && version >= 90000)
        lines << u"INCLUDING NEW VALUES"_qs;
    lines << u"/"_qs;
    return lines;
}

QStringList MViewLogAlterLines(const QString &owner, const QString &table,
                               const QStringList &clauses)
{
    if (clauses.isEmpty())
        return {};
    QStringList lines{u"ALTER MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table)};
    lines += clauses;
    lines << u"/"_qs;
    return lines;
}

QStringList MViewLogDropLines(const QString &owner, const QString &table)
{
    return {u"DROP MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table), u"/"_qs};
}

QStringList MViewLogRecreateLines(const QString &owner, const QString &table, const TMViewLogShape &log,
                                  int version)
{
    QStringList lines{u"CREATE MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table)};
    QStringList with;
    if (version >= 80000) {
        if (log.PrimaryKey)
            with << u"PRIMARY KEY"_qs;
        if (log.Rowid)
            with << u"ROWID"_qs;
    }
    with += mviewLogWithExtras(log, version);
    if (!with.isEmpty())
        lines << u"  WITH "_qs + with.join(u", "_qs);
    if (log.NewValues && version >= 90000)
        lines << u"  INCLUDING NEW VALUES"_qs;
    lines << u"/"_qs;
    return lines;
}

QString MViewLogContentsQuery(const QString &owner, const QString &table, const QString &logTable)
{
    return u"SELECT B.*, A.DMLTYPE$$, A.SNAPTIME$$, A.M_ROW$$ FROM "_qs +
           QuoteQualified(owner, logTable) + u" A, "_qs + QuoteQualified(owner, table) +
           u" B WHERE A.M_ROW$$ = B.ROWID(+)"_qs;
}

QString MViewLogOnlyQuery(const QString &owner, const QString &logTable)
{
    return u"SELECT * FROM "_qs + QuoteQualified(owner, logTable);
}

} // namespace vn
