/*
 * Converts between QVariant values, Qt dates and TDateTime, a double counting days from 30
 * December 1899 with the time of day as its fraction. The VarTo functions share one pattern: a
 * null value gives the type's zero, strings are trimmed and parsed, and anything that does not
 * convert throws EConvertError. Dates go through EncodeDate and EncodeTime into TDateTime and back
 * through DecodeDate and DecodeTime, reading a QDateTime's fields without any zone conversion.
 */
#include "access/dbvalue.h"

#include "access/dberrors.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace vn::db {

namespace {

constexpr qint64 kMsPerDay = 86400000;

// Julian day of the TDateTime epoch, computed once; EncodeDate subtracts it, so 31 December 1899
// encodes as 1 and 1 January 1900 as 2.
qint64 dayZeroJulian()
{
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

QString typeName(const QVariant &value)
{
    return QString::fromLatin1(value.typeName() ? value.typeName() : "null");
}

} // namespace

void DatabaseError(const QString &message, const QString &componentName)
{
    if (componentName.isEmpty())
        throw EDatabaseError(message);
    throw EDatabaseError(componentName + QStringLiteral(": ") + message);
}

// The days Oracle holds: 1 January 4712 BC (year -4712; there is no year 0)
// to 31 December 9999.
bool IsValidDate(int year, int month, int day)
{
    return year >= -4712 && year <= 9999 && year != 0 && QDate::isValid(year, month, day);
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (!IsValidDate(year, month, day))
        throw EConvertError(QStringLiteral("日付の指定が正しくありません。"));
    return double(QDate(year, month, day).toJulianDay() - dayZeroJulian());
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("時刻の指定が正しくありません。"));
    // Milliseconds into the day over milliseconds per day: 12:00:00.000 gives 0.5, 06:00 gives
    // 0.25.
    return double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    // trunc goes toward zero, so -1.25 gives day -1, 29 December 1899; DecodeTime reads the
    // absolute fraction 0.25 as 06:00, matching DateTimeFromQt, which subtracts the time on
    // negative days.
    const QDate date = QDate::fromJulianDay(dayZeroJulian() + qint64(std::trunc(value)));
    year = date.year();
    month = date.month();
    day = date.day();
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec)
{
    qint64 ms = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
    // A fraction that rounds up to a whole day still belongs to that day.
    if (ms >= kMsPerDay)
        ms = kMsPerDay - 1;
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

TDateTime DateTimeFromQt(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    const double days = EncodeDate(d.year(), d.month(), d.day());
    const double time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    return days < 0 ? days - time : days + time;
}

QDateTime DateTimeToQt(TDateTime value)
{
    int y, m, d, h, mi, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, mi, s, ms);
    // Labelled UTC so its fields are exactly the decoded ones and no local-time shift applies.
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms), Qt::UTC);
}

QDateTime WallClock(const QDateTime &value)
{
    // Relabels a non-UTC value as UTC with the same date and time fields, without converting the
    // instant.
    return value.timeSpec() == Qt::UTC ? value : QDateTime(value.date(), value.time(), Qt::UTC);
}

std::optional<qint64> RoundToInteger(double value)
{
    // 2^63 is exact as a double; every double below it fits the 64 bits.
    constexpr double limit = 9223372036854775808.0;
    // std::round sends halves away from zero (2.5 gives 3, -2.5 gives -3); -2^63 still fits, while
    // 2^63, infinities and NaN give no value.
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit)
        return std::nullopt;
    return qint64(rounded);
}

qint64 VarToInt(const QVariant &value)
{
    if (VarIsNull(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        // true converts to -1, all bits set.
        return value.toBool() ? -1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        if (const auto n = RoundToInteger(value.toDouble()))
            return *n;
        throw EConvertError(QStringLiteral("%1 は整数の範囲外です。").arg(value.toDouble()));
    case QMetaType::QString: {
        bool ok = false;
        const QString text = value.toString().trimmed();
        // Only whole decimal text converts: "12" gives 12, while "1.5" and "1e3" throw.
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        throw EConvertError(QStringLiteral("'%1' は有効な整数値ではありません。").arg(text));
    }
    default:
        break;
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("%1 型の値を整数に変換できません。").arg(typeName(value)));
    return n;
}

std::optional<double> TextToDouble(const QString &text)
{
    bool ok = false;
    // QString's own conversion is the C locale's without group separators.
    const double d = text.toDouble(&ok);
    if (ok)
        return d;
    // Falls back to the system locale with group separators refused, so "1,5" reads as 1.5 where
    // the comma is the decimal mark, and where it groups thousands "1,000" fails instead of giving
    // 1000.
    QLocale local;
    local.setNumberOptions(local.numberOptions() | QLocale::RejectGroupSeparator);
    const double l = local.toDouble(text, &ok);
    if (ok)
        return l;
    return std::nullopt;
}

double VarToFloat(const QVariant &value)
{
    if (VarIsNull(value))
        return 0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (const std::optional<double> d = TextToDouble(text))
            return *d;
        throw EConvertError(QStringLiteral("'%1' は有効な浮動小数点数ではありません。").arg(text));
    }
    // Dates become their TDateTime number; a QDate counts from its midnight.
    if (value.typeId() == QMetaType::QDateTime)
        return DateTimeFromQt(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return DateTimeFromQt(value.toDate().startOfDay());
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("%1 型の値を数値に変換できません。").arg(typeName(value)));
    return d;
}

QString VarToStr(const QVariant &value)
{
    if (VarIsNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A value at midnight shows the date alone.
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy/MM/dd"))
                                        : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::Double:
        // Up to 15 significant digits, so 0.1 prints as 0.1 rather than its full binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

TDateTime VarToDateTime(const QVariant &value)
{
    if (VarIsNull(value))
        return 0;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return DateTimeFromQt(value.toDateTime());
    case QMetaType::QDate:
        return DateTimeFromQt(value.toDate().startOfDay());
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        // Formats are tried in order and the first valid parse wins; text matching none throws,
        // numeric text included.
        for (const char *format : {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss", "yyyy/MM/dd HH:mm",
                                   "yyyy/MM/dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
                                   "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
            if (dt.isValid())
                return DateTimeFromQt(dt); // reads its fields, whatever the zone
        }
        throw EConvertError(QStringLiteral("'%1' は有効な日付ではありません。").arg(text));
    }
    default:
        // Other values go through VarToFloat, so a number is taken as days since the epoch.
        return VarToFloat(value);
    }
}

bool VarToBool(const QVariant &value)
{
    if (VarIsNull(value))
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toUpper();
        // The words match in any case after trimming; numeric text is read in the C locale only,
        // any nonzero value being true.
        if (text == QLatin1String("TRUE") || text == QLatin1String("T") || text == QLatin1String("Y"))
            return true;
        if (text == QLatin1String("FALSE") || text == QLatin1String("F") || text == QLatin1String("N"))
            return false;
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok)
            return d != 0;
        throw EConvertError(QStringLiteral("'%1' は有効な論理値ではありません。").arg(value.toString()));
    }
    return VarToFloat(value) != 0;
}

} // namespace vn::db
