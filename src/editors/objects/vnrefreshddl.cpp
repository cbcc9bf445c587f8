/*
 * Builds the PL/SQL text that drives SYS.DBMS_REFRESH for a refresh group: a MAKE block for a new
 * group, a CHANGE block for an existing one, and DESTROY and REFRESH calls. The list-returning
 * functions give script lines that end in a "/" line. The single-string blocks commit inside
 * themselves.
 */
#include "editors/objects/vnrefreshddl.h"

#include "common/vnsub.h"

namespace vn
{

namespace
{

QString boolText(bool b)
{
    return b ? u"TRUE"_qs : u"FALSE"_qs;
}

// Gives "NULL" when text is empty, otherwise the literal the caller built. So RollbackSeg ""
// becomes NULL rather than an empty quoted string, while NextDate passes unquoted as a date
// expression.
QString orNull(const QString &literal, const QString &text)
{
    return text.isEmpty() ? u"NULL"_qs : literal;
}

// Quotes owner and name as identifiers, then quotes the whole qualified name as one string
// literal, since DBMS_REFRESH takes the group name as a string.
QString groupLiteral(const QString &owner, const QString &name)
{
    return QuoteSQLString(QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name));
}

} // namespace

// All members go into one comma-separated string literal. The FALSE, TRUE and 0 arguments are the
// same for every group.
QStringList RefreshMakeLines(const QString &name, const TRefreshValues &v)
{
    return {u"BEGIN"_qs,
            u"  SYS.DBMS_REFRESH.MAKE("_qs,
            u"    "_qs + QuoteSQLString(name) + u',',
            u"    "_qs + QuoteSQLString(v.Members.join(u", "_qs)) + u',',
            u"    "_qs + orNull(v.NextDate, v.NextDate) + u',',
            u"    "_qs + QuoteSQLString(v.Interval) + u',',
            u"    FALSE,"_qs,
            u"    TRUE,"_qs,
            u"    0,"_qs,
            u"    "_qs + orNull(QuoteSQLString(v.RollbackSeg), v.RollbackSeg) + u',',
            u"    "_qs + boolText(v.PushDeferredRpc) + u',',
            u"    "_qs + boolText(v.RefreshAfterErrors),
            u"  );"_qs,
            u"END;"_qs,
            u"/"_qs};
}

QStringList RefreshChangeLines(const QString &name, const TRefreshValues &loaded,
                               const TRefreshValues &now)
{
    const QString group = QuoteSQLString(name);
    QStringList lines{
        u"BEGIN"_qs, u"  SYS.DBMS_REFRESH.CHANGE("_qs, u"    name => "_qs + group + u',',
        u"    next_date => "_qs + orNull(now.NextDate, now.NextDate) + u',',
        // An emptied interval says so: NULL would keep the old one.
        u"    interval => "_qs +
            QuoteSQLString(now.Interval.isEmpty() ? u"null"_qs : now.Interval) + u',',
        u"    rollback_seg => "_qs + orNull(QuoteSQLString(now.RollbackSeg), now.RollbackSeg) +
            u',',
        u"    push_deferred_rpc => "_qs + boolText(now.PushDeferredRpc) + u',',
        u"    refresh_after_errors => "_qs + boolText(now.RefreshAfterErrors), u"  );"_qs};
    // Exact, case-sensitive comparison that keeps list order. For example, loaded [A.X, A.Y] and
    // now [A.Y, A.Z] gives ADD 'A.Z' and SUBTRACT 'A.X'.
    QStringList added, removed;
    for (const QString &m : now.Members)
        if (!loaded.Members.contains(m))
            added << m;
    for (const QString &m : loaded.Members)
        if (!now.Members.contains(m))
            removed << m;
    // An empty list emits no call, so a change with no member difference runs CHANGE alone.
    if (!added.isEmpty())
        lines << u"  SYS.DBMS_REFRESH.ADD("_qs + group + u", "_qs +
                     QuoteSQLString(added.join(u", "_qs)) + u");"_qs;
    if (!removed.isEmpty())
        lines << u"  SYS.DBMS_REFRESH.SUBTRACT("_qs + group + u", "_qs +
                     QuoteSQLString(removed.join(u", "_qs)) + u");"_qs;
    lines << u"END;"_qs << u"/"_qs << u"COMMIT"_qs << u"/"_qs;
    return lines;
}

QStringList RefreshDestroyLines(const QString &owner, const QString &name)
{
    return {u"BEGIN SYS.DBMS_REFRESH.DESTROY("_qs + groupLiteral(owner, name) + u");END;"_qs,
            u"/"_qs};
}

// Same DESTROY call as RefreshDestroyLines, but as one block that commits before END.
QString RefreshDeleteBlock(const QString &owner, const QString &name)
{
    return u"BEGIN SYS.DBMS_REFRESH.DESTROY("_qs + groupLiteral(owner, name) + u");COMMIT;END;"_qs;
}

QString RefreshRefreshBlock(const QString &owner, const QString &name)
{
    return u"BEGIN SYS.DBMS_REFRESH.REFRESH("_qs + groupLiteral(owner, name) + u");COMMIT;END;"_qs;
}

} // namespace vn
