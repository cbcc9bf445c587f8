#include "editors/objects/vnseqddl.h"

namespace vn
{

namespace
{

bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

} // namespace

qint64 SeqIncrement(const QString &inc)
{
    bool ok = false;
    const qint64 n = inc.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

bool SeqNoMaxValue(const QString &inc, const QString &max)
{
    const qint64 n = SeqIncrement(inc);
    return (n > 0 && max.size() > 26) || (n < 0 && max == u"-1"_qs);
}

bool SeqNoMinValue(const QString &inc, const QString &min)
{
    const qint64 n = SeqIncrement(inc);
    return (n > 0 && min == u"1"_qs) || (n < 0 && min.size() > 26);
}

QStringList SeqCreateLines(const QString &name, const TSeqValues &v)
{
    QStringList lines{u"CREATE SEQUENCE "_qs + name};
    if (!blank(v.Inc))
        lines << u"INCREMENT BY "_qs + v.Inc;
    if (!blank(v.LastNo))
        lines << u"START WITH "_qs + v.LastNo;
    if (v.NoMax)
        lines << u"NOMAXVALUE"_qs;
    else if (!blank(v.Max))
        lines << u"MAXVALUE "_qs + v.Max;
    if (v.NoMin)
        lines << u"NOMINVALUE"_qs;
    else if (!blank(v.Min))
        lines << u"MINVALUE "_qs + v.Min;
    lines << (v.Cycle ? u"CYCLE "_qs : u"NOCYCLE "_qs);
    lines << (blank(v.Cache) ? u"NOCACHE"_qs : u"CACHE "_qs + v.Cache);
    lines << (v.Order ? u"ORDER "_qs : u"NOORDER "_qs);
    lines << u"/"_qs;
    return lines;
}

QStringList SeqAlterLines(const QString &name, const TSeqValues &now, const TSeqValues &loaded)
{
    QStringList clauses;
    if (now.Inc != loaded.Inc && !blank(now.Inc))
        clauses << u"INCREMENT BY "_qs + now.Inc;
    if (now.NoMax) {
        if (now.NoMax != loaded.NoMax)
            clauses << u"NOMAXVALUE"_qs;
    } else if (now.Max != loaded.Max && !blank(now.Max)) {
        clauses << u"MAXVALUE "_qs + now.Max;
    }
    if (now.NoMin) {
        if (now.NoMin != loaded.NoMin)
            clauses << u"NOMINVALUE"_qs;
    } else if (now.Min != loaded.Min && !blank(now.Min)) {
        clauses << u"MINVALUE "_qs + now.Min;
    }
    if (now.Cycle != loaded.Cycle)
        clauses << (now.Cycle ? u"CYCLE "_qs : u"NOCYCLE "_qs);
    if (now.Cache != loaded.Cache)
        clauses << (blank(now.Cache) ? u"NOCACHE"_qs : u"CACHE "_qs + now.Cache);
    if (now.Order != loaded.Order)
        clauses << (now.Order ? u"ORDER "_qs : u"NOORDER "_qs);
    if (clauses.isEmpty())
        return {};
    return QStringList{u"ALTER SEQUENCE "_qs + name} + clauses + QStringList{u"/"_qs};
}

} // namespace vn
