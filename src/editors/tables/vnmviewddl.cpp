#include "editors/tables/vnmviewddl.h"

#include "common/vnsub.h"

namespace vn
{

QString MViewStartWith(const TMViewValues &v, const QString &dateFormat, const QString &timeFormat)
{
    const QString start = v.StartDate.trimmed();
    if (!v.OnDemand || start.isEmpty())
        return {};
    if (start.toUpper().contains(u"SYSDATE"_qs))
        return u"START WITH "_qs + v.StartDate + u' ';
    return u"START WITH "_qs + ToDateExpression(start, dateFormat, timeFormat) + u' ';
}

namespace
{

QString modeClause(const TMViewValues &v)
{
    return QString(v.OnCommit ? u" ON COMMIT"_qs : QString()) +
           (v.OnDemand ? u" ON DEMAND"_qs : QString());
}

} // namespace

QStringList MViewCreateLines(const QString &name, const QStringList &storage, const TMViewValues &v,
                             const QString &dateFormat, const QString &timeFormat)
{
    static const char *const types[] = {"COMPLETE", "FAST", "FORCE"};
    QStringList lines{u"CREATE MATERIALIZED VIEW "_qs + name};
    lines += storage;
    lines << u"REFRESH "_qs +
                 (v.Type >= 0 && v.Type <= 2 ? QString::fromLatin1(types[v.Type]) : QString()) +
                 modeClause(v);
    QString schedule = MViewStartWith(v, dateFormat, timeFormat);
    if (v.OnDemand && !v.NextDate.trimmed().isEmpty())
        schedule += u"NEXT "_qs + v.NextDate.trimmed();
    if (!schedule.trimmed().isEmpty())
        lines << schedule;
    if (v.Updatable)
        lines << u"FOR UPDATE"_qs;
    lines << u"AS"_qs;
    lines += v.Query.split(u'\n');
    lines << u"/"_qs;
    return lines;
}

QStringList MViewAlterLines(const QString &name, const QStringList &clauses, const TMViewValues &v,
                            const QString &dateFormat, const QString &timeFormat, int version,
                            TCompressChange compress)
{
    QStringList l = clauses;
    const QString mode = modeClause(v);
    if (!mode.isEmpty())
        l << u"REFRESH "_qs + mode;
    QString schedule = MViewStartWith(v, dateFormat, timeFormat);
    if (!schedule.isEmpty()) {
        const QString next = v.NextDate.trimmed();
        schedule += next.isEmpty() ? u"NEXT NULL"_qs : u"NEXT "_qs + next;
        l << schedule;
    }
    QStringList lines;
    if (l.isEmpty())
        return lines;
    const QString head = u"ALTER MATERIALIZED VIEW "_qs + name;
    const bool moves = version > 9020002;
    if (moves && compress == TCompressChange::Off)
        lines << head << u"MOVE NOCOMPRESS"_qs << u"/"_qs;
    lines << head;
    lines += l;
    lines << u"/"_qs;
    if (moves && compress == TCompressChange::On)
        lines << head << u"MOVE COMPRESS"_qs << u"/"_qs;
    return lines;
}

bool MViewNeedsRecreate(const TMViewValues &now, const TMViewValues &loaded)
{
    return now.Type != loaded.Type || now.Updatable != loaded.Updatable ||
           now.Query != loaded.Query;
}

QStringList MViewDropLines(const QString &owner, const QString &name)
{
    return {u"DROP MATERIALIZED VIEW "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name),
            u"/"_qs};
}

QString MViewRefreshCall(const QString &owner, const QString &name)
{
    return u"BEGIN DBMS_MVIEW.REFRESH("_qs +
           QuoteSQLString(QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name)) + u"); END;"_qs;
}

QStringList MViewGroupLines(const QString &owner, const QString &name, const TMViewGroup &group)
{
    const QString groupName = QuoteSQLString(QuoteIdentifier(group.Owner) + u'.' + QuoteIdentifier(group.Name));
    const QString view = QuoteSQLString(QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name));
    auto flag = [](bool b) { return b ? u"TRUE"_qs : u"FALSE"_qs; };
    const TRefreshValues &v = group.Values;
    return {u"DECLARE"_qs,
            u"  N NUMBER;"_qs,
            u"BEGIN"_qs,
            u"  SELECT COUNT(*) INTO N FROM ALL_REFRESH WHERE ROWNER = "_qs + QuoteSQLString(group.Owner) +
                u" AND RNAME = "_qs + QuoteSQLString(group.Name) + u';',
            u"  IF N = 0 THEN"_qs,
            u"    SYS.DBMS_REFRESH.MAKE(name => "_qs + groupName + u", list => "_qs + view + u',',
            u"      next_date => "_qs + (v.NextDate.isEmpty() ? u"NULL"_qs : v.NextDate) + u", interval => "_qs +
                QuoteSQLString(v.Interval.isEmpty() ? u"null"_qs : v.Interval) + u',',
            u"      implicit_destroy => "_qs + flag(group.ImplicitDestroy) + u", lax => TRUE, rollback_seg => "_qs +
                (v.RollbackSeg.isEmpty() ? u"NULL"_qs : QuoteSQLString(v.RollbackSeg)) + u',',
            u"      push_deferred_rpc => "_qs + flag(v.PushDeferredRpc) + u", refresh_after_errors => "_qs +
                flag(v.RefreshAfterErrors) + u");"_qs,
            u"  ELSE"_qs,
            u"    SYS.DBMS_REFRESH.ADD(name => "_qs + groupName + u", list => "_qs + view + u", lax => TRUE);"_qs,
            u"  END IF;"_qs,
            u"END;"_qs,
            u"/"_qs};
}

void ContainerRowToStorage(const QStringList &row, int first, TStorageValues &v)
{
    auto f = [&row, first](int i) { return row.value(first + i).trimmed(); };
    TSegmentAttrs &a = v.Attrs;
    a.PctFree = f(0);
    a.PctUsed = f(1);
    a.TrnInit = f(2);
    a.TrnMax = f(3);
    a.Tablespace = f(4);
    SetSizeWithUnit(f(5), a.Init, a.InitUnit);
    SetSizeWithUnit(f(6), a.Next, a.NextUnit);
    a.Min = f(7);
    a.Max = f(8);
    a.PctInc = f(9);
    v.Logging = f(10) == u"YES"_qs;
    v.Cache = f(11) == u"Y"_qs;
    v.Compress = f(12) == u"ENABLED"_qs;
}

} // namespace vn
