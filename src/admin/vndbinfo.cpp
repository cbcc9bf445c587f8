#include "admin/vndbinfo.h"

#include "common/vnsub.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vn
{

double MissRatioPercent(double part, double whole)
{
    return whole == 0 ? 0 : (1 - part / whole) * 100;
}

double ShareRatioPercent(double part, double whole)
{
    return whole == 0 ? 0 : part / whole * 100;
}

namespace
{

// Higher is better: normal from `normal` on, yellow from `yellow` on.
TvnIndicator atLeast(double value, double normal, double yellow)
{
    return value >= normal ? TvnIndicator::Normal : value >= yellow ? TvnIndicator::Yellow : TvnIndicator::Red;
}

// Lower is better: normal up to `normal`, yellow up to `yellow`.
TvnIndicator atMost(double value, double normal, double yellow)
{
    return value <= normal ? TvnIndicator::Normal : value <= yellow ? TvnIndicator::Yellow : TvnIndicator::Red;
}

} // namespace

TvnIndicator LibraryCacheIndicator(double hitRatio)
{
    return atLeast(hitRatio, 99.2, 99);
}

TvnIndicator DictionaryCacheIndicator(double hitRatio)
{
    return atLeast(hitRatio, 90, 85);
}

TvnIndicator SharedPoolFreeIndicator(double freeRatio)
{
    return atMost(freeRatio, 15, 30);
}

TvnIndicator BufferCacheIndicator(double hitRatio)
{
    return atLeast(hitRatio, 90, 80);
}

TvnIndicator RedoRetriesIndicator(double retries)
{
    return atMost(retries, 0, 100);
}

QString FormatCount(double value)
{
    QLocale c(QLocale::C);
    c.setNumberOptions({});
    return c.toString(std::round(value), 'f', 0).rightJustified(12);
}

QString FormatMegabytes(double bytes)
{
    return FormatCount(bytes / 1048576);
}

QString FormatRatio(double ratio)
{
    return QString::asprintf("%3.2f", ratio) + u'%';
}

QString FormatMegabytesPrecise(double bytes)
{
    return QString::asprintf("%10f", bytes / 1048576) + u" MB"_qs;
}

QString SizeSuffix(const QString &unit)
{
    return unit == u"MB"_qs ? u"M"_qs : unit == u"KB"_qs ? u"K"_qs : QString();
}

qint64 SizeInBytes(qint64 size, const QString &unit)
{
    return size * (unit == u"MB"_qs ? 1048576 : unit == u"KB"_qs ? 1024 : 1);
}

QString ModifiabilityText(const QString &issysModifiable)
{
    if (issysModifiable == u"IMMEDIATE"_qs)
        return u"可能"_qs;
    if (issysModifiable == u"DEFERRED"_qs)
        return u"遅延"_qs;
    if (issysModifiable == u"FALSE"_qs)
        return u"不可"_qs;
    return issysModifiable;
}

QString ParameterChangeStatement(const QString &name, const QString &value, const QString &type,
                                 const QString &modifiability)
{
    QString text = value;
    if (type == u"2"_qs) {
        text = QuoteSQLString(value);
    } else {
        // Anything else would reach the statement as SQL of its own.
        static const QRegularExpression boolean(u"^(?i)(TRUE|FALSE)$"_qs);
        static const QRegularExpression integer(u"^[0-9]+$"_qs);
        static const QRegularExpression size(u"^[0-9]+[KkMmGg]?$"_qs);
        const QString v = value.trimmed();
        const QRegularExpression &rule = type == u"1"_qs ? boolean : type == u"3"_qs ? integer : size;
        if (!rule.match(v).hasMatch())
            return {};
        text = v;
    }
    QString sql = u"ALTER SYSTEM SET "_qs + name + u'=' + text;
    if (modifiability == u"遅延"_qs)
        sql += u" DEFERRED"_qs;
    return sql;
}

QString AddLogGroupStatement(const QString &thread, const QString &group, const QString &file,
                             const QString &size, const QString &unit, bool reuse)
{
    QString sql = u"ALTER DATABASE ADD LOGFILE"_qs;
    if (!thread.trimmed().isEmpty())
        sql += u" THREAD "_qs + thread.trimmed();
    if (!group.trimmed().isEmpty())
        sql += u" GROUP "_qs + group.trimmed();
    sql += u' ' + QuoteSQLString(file) + u" SIZE "_qs + size.trimmed() + SizeSuffix(unit);
    if (reuse)
        sql += u" REUSE"_qs;
    return sql;
}

QString AddLogMemberStatement(const QString &file, const QString &group)
{
    return u"ALTER DATABASE ADD LOGFILE MEMBER "_qs + QuoteSQLString(file) + u" TO GROUP "_qs + group.trimmed();
}

} // namespace vn
