#include "editors/objects/vnseqddl.h"

#include <QRegularExpression>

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

int SeqCompareNumbers(const QString &aIn, const QString &bIn)
{
    auto parts = [](const QString &t, bool &negative) {
        QString digits = t.trimmed();
        negative = digits.startsWith(u'-');
        if (negative || digits.startsWith(u'+'))
            digits.remove(0, 1);
        while (digits.size() > 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);
        if (digits == u"0"_qs)
            negative = false;
        return digits;
    };
    bool na = false, nb = false;
    const QString a = parts(aIn, na), b = parts(bIn, nb);
    if (na != nb)
        return na ? -1 : 1;
    int magnitude = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : QString::compare(a, b);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return na ? -magnitude : magnitude;
}

TSeqRestart SeqRestartValue(const TSeqValues &v)
{
    const bool ascending = SeqIncrement(v.Inc) >= 0;
    const QString &end = ascending ? v.Max : v.Min;
    const QString &begin = ascending ? v.Min : v.Max;
    const int past = SeqCompareNumbers(v.LastNo, end);
    if (blank(end) || (ascending ? past <= 0 : past >= 0))
        return {v.LastNo, false};
    if (v.Cycle)
        return {begin, false};
    return {end, true};
}

QStringList SeqRestoreLines(const QString &name, const TSeqValues &v)
{
    TSeqValues at = v;
    const TSeqRestart restart = SeqRestartValue(v);
    at.LastNo = restart.Start;
    QStringList lines = SeqCreateLines(name, at);
    if (restart.DrawOne)
        lines << u"DECLARE"_qs << u"  N NUMBER;"_qs << u"BEGIN"_qs
              << u"  SELECT "_qs + name + u".NEXTVAL INTO N FROM DUAL;"_qs << u"END;"_qs << u"/"_qs;
    return lines;
}

std::optional<TSeqValues> SeqParseCreate(const QStringList &lines, const QStringList &names)
{
    QString text = lines.join(u'\n').trimmed();
    while (text.endsWith(u'/') || text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    static const QRegularExpression head(u"^CREATE\\s+SEQUENCE\\s+(\\S+)\\s*"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch() || !names.contains(m.captured(1)))
        return std::nullopt;
    static const QRegularExpression space(u"\\s+"_qs);
    const QStringList words = text.mid(m.capturedEnd(0)).split(space, Qt::SkipEmptyParts);
    static const QRegularExpression number(u"^[-+]?\\d+$"_qs);
    TSeqValues v{QString(), u"1"_qs, QString(), u"1"_qs, u"20"_qs, true, true, false, false};
    for (int i = 0; i < words.size(); ++i) {
        const QString w = words[i].toUpper();
        auto value = [&](int at) -> std::optional<QString> {
            if (at < words.size() && number.match(words[at]).hasMatch())
                return words[at];
            return std::nullopt;
        };
        std::optional<QString> n;
        if ((w == u"INCREMENT"_qs || w == u"START"_qs) && i + 1 < words.size() &&
            words[i + 1].toUpper() == (w == u"START"_qs ? u"WITH"_qs : u"BY"_qs) && (n = value(i + 2))) {
            (w == u"START"_qs ? v.LastNo : v.Inc) = *n;
            i += 2;
        } else if ((w == u"MAXVALUE"_qs || w == u"MINVALUE"_qs || w == u"CACHE"_qs) && (n = value(i + 1))) {
            if (w == u"MAXVALUE"_qs) {
                v.Max = *n;
                v.NoMax = false;
            } else if (w == u"MINVALUE"_qs) {
                v.Min = *n;
                v.NoMin = false;
            } else {
                v.Cache = *n;
            }
            ++i;
        } else if (w == u"NOMAXVALUE"_qs) {
            v.NoMax = true;
        } else if (w == u"NOMINVALUE"_qs) {
            v.NoMin = true;
        } else if (w == u"NOCACHE"_qs) {
            v.Cache.clear();
        } else if (w == u"CYCLE"_qs || w == u"NOCYCLE"_qs) {
            v.Cycle = w == u"CYCLE"_qs;
        } else if (w == u"ORDER"_qs || w == u"NOORDER"_qs) {
            v.Order = w == u"ORDER"_qs;
        } else {
            return std::nullopt;
        }
    }
    return v;
}

} // namespace vn
