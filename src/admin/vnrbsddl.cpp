#include "admin/vnrbsddl.h"

#include "common/vnsub.h"

namespace vn
{

QString RbsQuery()
{
    return u"SELECT R.OWNER, R.TABLESPACE_NAME, R.INITIAL_EXTENT, R.NEXT_EXTENT, R.PCT_INCREASE, "
           "R.MIN_EXTENTS, R.MAX_EXTENTS, R.STATUS, NVL(V.OPTSIZE, 0) FROM DBA_ROLLBACK_SEGS R, "
           "V$ROLLSTAT V WHERE R.SEGMENT_NAME = :NAME AND R.SEGMENT_ID = V.USN(+)"_qs;
}

namespace
{

bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

QString statementName(const QString &name)
{
    return u"ALTER ROLLBACK SEGMENT "_qs + QuoteIdentifier(name);
}

} // namespace

void RbsCreateDDL(const TvnRbsDef &def, const QString &name, const TvnRbsScript &script,
                  QStringList &lines)
{
    lines << (def.Public ? u"CREATE PUBLIC ROLLBACK SEGMENT "_qs : u"CREATE ROLLBACK SEGMENT "_qs) +
                 QuoteIdentifier(name);
    if ((!script.ScriptMode || script.Tablespace) && filled(def.Tablespace))
        lines << u"TABLESPACE "_qs + QuoteIdentifier(def.Tablespace.trimmed());
    if (!script.ScriptMode || script.Storage) {
        QString clauses;
        if (!def.Init.IsEmpty())
            clauses += u"INITIAL "_qs + def.Init.Text();
        if (!def.Next.IsEmpty())
            clauses += u" NEXT "_qs + def.Next.Text();
        if (filled(def.Min))
            clauses += u" MINEXTENTS "_qs + def.Min;
        if (filled(def.Max))
            clauses += u" MAXEXTENTS "_qs + def.Max;
        if (def.Optimal.Number.trimmed().toDouble() > 0)
            clauses += u" OPTIMAL "_qs + def.Optimal.Text();
        if (!clauses.isEmpty())
            lines << u"STORAGE("_qs + clauses + u')';
    }
    lines << u"/"_qs;
    if (def.Online)
        lines << statementName(name) + u" ONLINE"_qs << u"/"_qs;
}

void RbsAlterDDL(const TvnRbsDef &loaded, const TvnRbsDef &now, const QString &name,
                 QStringList &lines)
{
    QString clauses;
    if (now.Init != loaded.Init && !now.Init.IsEmpty())
        clauses += u"INITIAL "_qs + now.Init.Text();
    if (now.Next != loaded.Next && !now.Next.IsEmpty())
        clauses += u" NEXT "_qs + now.Next.Text();
    if (now.Min != loaded.Min && filled(now.Min))
        clauses += u" MINEXTENTS "_qs + now.Min;
    if (now.Max != loaded.Max && filled(now.Max))
        clauses += u" MAXEXTENTS "_qs + now.Max;
    // A unit changed alone changes the size as well; an empty box has none.
    if (now.Optimal.Number != loaded.Optimal.Number ||
        (!now.Optimal.IsEmpty() && now.Optimal.Unit != loaded.Optimal.Unit))
        clauses += now.Optimal.IsEmpty() ? u" OPTIMAL NULL"_qs : u" OPTIMAL "_qs + now.Optimal.Text();
    if (!clauses.isEmpty())
        lines << statementName(name) << u"STORAGE("_qs + clauses + u')' << u"/"_qs;
    if (now.Online != loaded.Online)
        lines << statementName(name) + (now.Online ? u" ONLINE"_qs : u" OFFLINE"_qs) << u"/"_qs;
}

void RbsDropDDL(const QString &name, QStringList &lines)
{
    lines << statementName(name) + u" OFFLINE"_qs << u"/"_qs
          << u"DROP ROLLBACK SEGMENT "_qs + QuoteIdentifier(name) << u"/"_qs;
}

bool RbsNeedsRecreate(const TvnRbsDef &loaded, const TvnRbsDef &now)
{
    return loaded.Public != now.Public || loaded.Tablespace != now.Tablespace ||
           loaded.Init != now.Init || loaded.Min != now.Min;
}

} // namespace vn
