#include "access/odoraTypes.h"

#include "access/dbvalue.h"
#include "access/odora.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace vn::access
{

namespace
{

const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsecPerDay = 86400000;

} // namespace

ub2 OCITypeCode(TOCIVarDataType type)
{
    switch (type) {
    case otUnknown:
        return 0;
    case otSmallInt:
    case otInteger:
        return SQLT_INT;
    case otFloat:
    case otBCD:
        return SQLT_FLT;
    case otNumber:
    case otString:
    case otROWID:
        return SQLT_CHR;
    case otChar:
        return SQLT_AFC;
    case otRaw:
        return SQLT_BIN;
    case otDateTime:
        return SQLT_DAT;
    case otLong:
        return SQLT_LNG;
    case otLongRaw:
        return SQLT_LBI;
    case otCursor:
    case otNestedDataSet:
        return SQLT_RSET;
    case otCLOB:
        return SQLT_CLOB;
    case otBLOB:
        return SQLT_BLOB;
    case otCFile:
        return SQLT_CFILEE;
    case otBFile:
        return SQLT_BFILEE;
    }
    return 0;
}

int OCIDefaultSize(TOCIVarDataType type)
{
    switch (type) {
    case otUnknown:
    case otLong:
    case otLongRaw:
        return 0;
    case otSmallInt:
    case otInteger:
        return 4;
    case otFloat:
    case otBCD:
        return 8;
    case otNumber:
        return kOCINumberTextSize;
    case otString:
    case otChar:
    case otRaw:
        return 255;
    case otDateTime:
        return 7;
    case otCursor:
    case otNestedDataSet:
    case otCLOB:
    case otBLOB:
    case otCFile:
    case otBFile:
        return int(sizeof(void *));
    case otROWID:
        return 18;
    }
    return 0;
}

bool OCIIsHandleType(TOCIVarDataType type)
{
    return type == otCursor || type == otNestedDataSet || OCIIsLobType(type);
}

bool OCIIsLobType(TOCIVarDataType type)
{
    return type == otCLOB || type == otBLOB || type == otCFile || type == otBFile;
}

bool OCIIsLongType(TOCIVarDataType type)
{
    return type == otLong || type == otLongRaw;
}

bool OCIIsTextLikeType(TOCIVarDataType type)
{
    switch (type) {
    case otNumber:
    case otString:
    case otChar:
    case otRaw:
    case otLong:
    case otLongRaw:
    case otROWID:
        return true;
    default:
        return false;
    }
}

bool OCIIsDynamic(TOCIVarDataType type, int dataSize, int inrecDataSize)
{
    switch (type) {
    case otString:
    case otChar:
    case otRaw:
        return dataSize > inrecDataSize;
    case otLong:
    case otLongRaw:
        return !(dataSize != 0 && dataSize <= inrecDataSize);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------

TOCIVarDataType OCIMapDataType(const TOCIColumnInfo &c, const TOCIMappingSwitches &sw)
{
    const int size = c.dataSize;
    const int precision = c.precision;
    const int scale = c.scale; // signed: a floating number (-127) is no scaled decimal
    switch (c.dataType) {
    case 1:
    case 9:
        return (sw.EnableLongString || size <= 255) && size <= 8192 ? otString : otLong;
    case 2:
        if (sw.EnableInteger && scale == 0 && precision >= 1 && precision <= 5)
            return otSmallInt;
        if (sw.EnableInteger && scale == 0 && precision >= 1 && precision <= 10)
            return otInteger;
        // Currency holds 922337203685477.5807 at most: only columns with no
        // more than 14 digits before the point always fit. Wider ones go on
        // to the number or float mapping rather than wrap around.
        if (sw.EnableBCD && scale >= 0 && scale <= 4 && precision >= 1 &&
            precision - scale <= kCurrencyIntegerDigits)
            return otBCD;
        if (sw.EnableNumber && (precision == 0 || precision >= 15))
            return otNumber;
        return otFloat;
    case 3:
    case 29:
        return otInteger;
    case 8:
        return otLong;
    case 11:
    case 104:
        return otROWID;
    case 180:
    case 181:
    case 231:
        // the column codes of the timestamps, as some servers describe them
        return sw.EnableTimeStampString ? otString : otUnknown;
    case 187:
    case 188:
    case 232:
        return sw.EnableTimeStampString ? otString : otDateTime;
    case 12:
    case 184:
    case 185:
    case 186:
        return otDateTime;
    case 23:
        return otRaw;
    case 24:
        return otLongRaw;
    case 96:
        if (sw.EnableFixedString)
            return c.charUsed && *c.charUsed == 1 ? otString : otChar;
        return sw.EnableLongString || size <= 255 ? otString : otLong;
    case 100:
        return otFloat;
    case 101:
        return otNumber;
    case 102:
        return otCursor;
    case 112:
        return otCLOB;
    case 113:
        return otBLOB;
    case 114:
        return otBFile;
    case 115:
        return otCFile;
    case 116:
        return otNestedDataSet;
    case 189:
    case 190:
        return otString;
    default:
        return otUnknown;
    }
}

int OCIMapDataSize(TOCIVarDataType type, const TOCIColumnInfo &c)
{
    switch (type) {
    case otString:
        if (c.dataType == 189 || c.dataType == 190)
            return std::max<int>(c.dataSize, 32);
        if (OCIIsTimeStampCode(c.dataType))
            return kOCITimeStampTextSize;
        return c.dataSize;
    case otChar:
    case otRaw:
    case otLong:
    case otLongRaw:
        return c.dataSize;
    case otNumber:
        return std::max<int>(c.dispSize, kOCINumberTextSize);
    default:
        return OCIDefaultSize(type);
    }
}

int OCIClientTextSize(TOCIVarDataType type, int describedSize)
{
    switch (type) {
    case otString:
    case otLong:
        if (describedSize <= 0)
            return describedSize;
        return int(std::min<qint64>(qint64(describedSize) * kOCIClientMaxCharWidth, INT_MAX / 2));
    default:
        return describedSize;
    }
}

bool OCIIsTimeStampCode(int dataType)
{
    switch (dataType) {
    case 180:
    case 181:
    case 231:
    case 187:
    case 188:
    case 232:
        return true;
    default:
        return false;
    }
}

bool OCIIsZonedTimeStampCode(int dataType)
{
    return dataType == 181 || dataType == 188;
}

int OCIYearSignPlace(const QString &mask)
{
    // The width each element writes without fill mode; -1 for a width that
    // depends on the value, the language or the zone. Longer elements come
    // first, as the server reads them.
    struct Element {
        const char *code;
        int width;
    };
    static const Element elements[] = {
        {"SSSSS", 5}, {"SYEAR", -1}, {"MONTH", -1}, {"HH24", 2},  {"HH12", 2},  {"YYYY", 4},
        {"RRRR", 4},  {"IYYY", 4},   {"YEAR", -1},  {"A.M.", -1}, {"P.M.", -1}, {"A.D.", -1},
        {"B.C.", -1}, {"DDD", 3},    {"YYY", 3},    {"IYY", 3},   {"SCC", 3},   {"MON", -1},
        {"DAY", -1},  {"TZH", -1},   {"TZM", -1},   {"TZR", -1},  {"TZD", -1},  {"DD", 2},
        {"MM", 2},    {"YY", 2},     {"RR", 2},     {"HH", 2},    {"MI", 2},    {"SS", 2},
        {"WW", 2},    {"IW", 2},     {"CC", 2},     {"IY", 2},    {"FX", 0},    {"DY", -1},
        {"DL", -1},   {"DS", -1},    {"TS", -1},    {"RM", -1},   {"AM", -1},   {"PM", -1},
        {"AD", -1},   {"BC", -1},    {"FM", -1},    {"FF", -1},   {"TH", -1},   {"SP", -1},
        {"EE", -1},   {"J", 7},      {"D", 1},      {"Y", 1},     {"Q", 1},     {"W", 1},
        {"I", 1},     {"X", 1},      {"E", -1}};
    // Upper case character by character, so that places stay those of the mask.
    QString upper = mask;
    for (QChar &c : upper)
        c = c.toUpper();
    int place = 0;
    qsizetype i = 0;
    while (i < upper.size()) {
        if (QStringView(upper).mid(i).startsWith(u"SYYYY"))
            return place;
        if (upper[i] == u'"') {
            const qsizetype end = upper.indexOf(u'"', i + 1);
            if (end < 0)
                return -1;
            place += int(mask.mid(i + 1, end - i - 1).toUtf8().size());
            i = end + 1;
            continue;
        }
        if (!upper[i].isLetterOrNumber()) {
            const qsizetype units = upper[i].isHighSurrogate() && i + 1 < upper.size() ? 2 : 1;
            place += int(mask.mid(i, units).toUtf8().size());
            i += units;
            continue;
        }
        const Element *found = nullptr;
        for (const Element &e : elements)
            if (QStringView(upper).mid(i).startsWith(QLatin1String(e.code))) {
                found = &e;
                break;
            }
        if (!found || found->width < 0)
            return -1;
        place += found->width;
        i += qsizetype(std::strlen(found->code));
    }
    return -1;
}

bool OCIMapIsNull(const TOCIColumnInfo &c, const TOCIMappingSwitches &sw)
{
    return !(sw.EnableRequired && c.isNull == 0);
}

// ---------------------------------------------------------------------------

TCurrency TCurrency::fromDouble(double d)
{
    const std::optional<qint64> scaled = db::RoundToInteger(d * 10000.0);
    if (!scaled)
        throw EConvertError(
            QStringLiteral("%1 は通貨型の範囲外です").arg(QString::number(d, 'g', 17)));
    return TCurrency{*scaled};
}

EConvertError::EConvertError(const QString &message) : std::runtime_error(message.toStdString()) {}

QDateTime OCIMakeDateTime(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QMetaType OCIVariantType(TOCIVarDataType type)
{
    switch (type) {
    case otSmallInt:
        return QMetaType::fromType<short>();
    case otInteger:
        return QMetaType::fromType<int>();
    case otFloat:
        return QMetaType::fromType<double>();
    case otBCD:
        return QMetaType::fromType<TCurrency>();
    case otDateTime:
        return QMetaType::fromType<QDateTime>();
    case otNumber:
    case otString:
    case otChar:
    case otLong:
    case otROWID:
        return QMetaType::fromType<QString>();
    case otRaw:
    case otLongRaw:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType();
    }
}

namespace
{

QString currencyText(TCurrency c)
{
    const bool negative = c.value < 0;
    const quint64 abs = negative ? quint64(-(c.value + 1)) + 1 : quint64(c.value);
    QString text = QString::number(abs / 10000);
    quint64 frac = abs % 10000;
    if (frac) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString dateText(const QDateTime &dt)
{
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy/MM/dd"));
    return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

double textToDouble(const QString &text, bool *ok)
{
    const std::optional<double> d = db::TextToDouble(text.trimmed());
    *ok = d.has_value();
    return d.value_or(0);
}

QDateTime textToDate(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd H:mm:ss", "yyyy/MM/dd HH:mm",
                               "yyyy/MM/dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
                               "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return OCIMakeDateTime(dt.date(), dt.time());
    }
    return QDateTime();
}

[[noreturn]] void convertError(const QVariant &value, const char *what)
{
    throw EConvertError(QStringLiteral("'%1' は有効な%2ではありません")
                            .arg(value.toString(), QString::fromUtf8(what)));
}

double toDouble(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::QDateTime:
        return DateTimeToTDateTime(value.toDateTime());
    case QMetaType::QString: {
        bool ok = false;
        const double d = textToDouble(value.toString(), &ok);
        if (!ok)
            convertError(value, "浮動小数点数値");
        return d;
    }
    default:
        if (value.metaType() == QMetaType::fromType<TCurrency>())
            return value.value<TCurrency>().toDouble();
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            convertError(value, "浮動小数点数値");
        return d;
    }
}

qint64 roundedInteger(const QVariant &value, double d)
{
    const std::optional<qint64> n = db::RoundToInteger(d);
    if (!n)
        convertError(value, "整数値");
    return *n;
}

qint64 toInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            convertError(value, "整数値");
        return n;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return roundedInteger(value, value.toDouble());
    case QMetaType::QDateTime:
        return qint64(DateTimeToTDateTime(value.toDateTime()));
    default:
        if (value.metaType() == QMetaType::fromType<TCurrency>())
            return roundedInteger(value, value.value<TCurrency>().toDouble());
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
            convertError(value, "整数値");
        return n;
    }
}

QString toText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Float:
        return QString::number(double(value.toFloat()), 'g', 7);
    case QMetaType::QDateTime:
        return dateText(value.toDateTime());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        if (value.metaType() == QMetaType::fromType<TCurrency>())
            return currencyText(value.value<TCurrency>());
        return value.toString();
    }
}

} // namespace

QVariant OCIVarAsType(const QVariant &value, TOCIVarDataType type)
{
    if (OCIIsEmpty(value) || OCIIsNull(value))
        return value;
    const QMetaType target = OCIVariantType(type);
    if (!target.isValid() || value.metaType() == target)
        return value;
    switch (type) {
    case otSmallInt: {
        const qint64 n = toInteger(value);
        if (n < -32768 || n > 32767)
            throw EConvertError(QStringLiteral("%1 は範囲外です").arg(n));
        return QVariant::fromValue(short(n));
    }
    case otInteger: {
        const qint64 n = toInteger(value);
        if (n < INT_MIN || n > INT_MAX)
            throw EConvertError(QStringLiteral("%1 は範囲外です").arg(n));
        return QVariant::fromValue(int(n));
    }
    case otFloat:
        return QVariant::fromValue(toDouble(value));
    case otBCD:
        if (value.metaType().id() == QMetaType::QString) {
            // Through the decimal text itself, so that 12.3456 stays exact.
            bool ok = false;
            const double d = textToDouble(value.toString(), &ok);
            if (!ok)
                convertError(value, "浮動小数点数値");
            return QVariant::fromValue(TCurrency::fromDouble(d));
        }
        return QVariant::fromValue(TCurrency::fromDouble(toDouble(value)));
    case otDateTime: {
        if (value.metaType().id() == QMetaType::QDate)
            return OCIMakeDateTime(value.toDate());
        if (value.metaType().id() == QMetaType::QString) {
            const QDateTime dt = textToDate(value.toString());
            if (!dt.isValid())
                convertError(value, "日付および時刻");
            return dt;
        }
        return TDateTimeToDateTime(toDouble(value));
    }
    case otRaw:
    case otLongRaw:
        if (value.metaType().id() == QMetaType::QString)
            return value.toString().toUtf8();
        return toText(value).toUtf8();
    default:
        return toText(value);
    }
}

// ---------------------------------------------------------------------------

QDateTime OraDateToDateTime(const ub1 *b)
{
    if (b[0] == 0)
        return QDateTime();
    const int year = (int(b[0]) - 100) * 100 + (int(b[1]) - 100);
    const QDate date(year, b[2], b[3]);
    const QTime time(int(b[4]) - 1, int(b[5]) - 1, int(b[6]) - 1);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return OCIMakeDateTime(date, time);
}

OraDate DateTimeToOraDate(const QDateTime &value)
{
    OraDate out{};
    if (!value.isValid())
        return out;
    const QDate d = value.date();
    const QTime t = value.time();
    const int year = d.year();
    out[0] = ub1(100 + year / 100);
    out[1] = ub1(100 + year % 100);
    out[2] = ub1(d.month());
    out[3] = ub1(d.day());
    out[4] = ub1(t.hour() + 1);
    out[5] = ub1(t.minute() + 1);
    out[6] = ub1(t.second() + 1);
    return out;
}

double DateTimeToTDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0.0;
    const double days = double(kDayZero.daysTo(value.date()));
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(kMsecPerDay);
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime TDateTimeToDateTime(double value)
{
    if (!std::isfinite(value))
        return QDateTime();
    const double days = std::trunc(value);
    qint64 msec = std::llround(std::fabs(value - days) * double(kMsecPerDay));
    qint64 whole = qint64(days);
    if (msec >= kMsecPerDay) {
        // A fraction rounding up to a whole day belongs to the next day away
        // from zero.
        msec -= kMsecPerDay;
        whole += value < 0 ? -1 : 1;
    }
    return OCIMakeDateTime(kDayZero.addDays(whole), QTime::fromMSecsSinceStartOfDay(int(msec)));
}

double OraDateToTDateTime(const ub1 *bytes)
{
    return DateTimeToTDateTime(OraDateToDateTime(bytes));
}

// ---------------------------------------------------------------------------

std::ptrdiff_t PointNumberText(char *text, std::size_t length)
{
    const auto digit = [&](std::size_t k) { return k < length && text[k] >= '0' && text[k] <= '9'; };
    std::size_t k = 0;
    if (k < length && (text[k] == '-' || text[k] == '+'))
        ++k;
    while (digit(k))
        ++k;
    // The decimal character is never a digit nor a sign, and a digit always
    // follows it; an E is taken for the exponent's, whatever follows it.
    const std::size_t decimal = k;
    if (decimal >= length || text[decimal] == '-' || text[decimal] == '+' ||
        text[decimal] == 'E' || !digit(decimal + 1))
        return -1;
    k = decimal + 1;
    while (digit(k))
        ++k;
    if (k < length && text[k] == 'E') {
        ++k;
        if (k < length && (text[k] == '-' || text[k] == '+'))
            ++k;
        if (!digit(k))
            return -1;
        while (digit(k))
            ++k;
    }
    if (k != length)
        return -1;
    text[decimal] = '.';
    return std::ptrdiff_t(decimal);
}

std::optional<QByteArray> OCINumberBytes(QStringView text)
{
    qsizetype i = 0, n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    while (n > i && text[n - 1] == u' ')
        --n;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // The digits without the point, and the place of the point among them.
    QByteArray digits;
    qsizetype point = -1;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            digits += char(c);
        else if (c == u'.' && point < 0)
            point = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (point < 0)
        point = digits.size();
    qint64 exponent = 0;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool minus = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            minus = text[i++] == u'-';
        if (i == n)
            return std::nullopt;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
            if ((exponent = exponent * 10 + (text[i].unicode() - u'0')) > 100000)
                return std::nullopt;
        if (minus)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    qsizetype first = 0;
    while (first < digits.size() && digits[first] == '0')
        ++first;
    if (first == digits.size())
        return QByteArray(1, char(0x80));
    qsizetype last = digits.size();
    while (digits[last - 1] == '0')
        --last;
    // The decimal power of the first significant digit, then the base-100
    // power of the pair it falls in: an even power starts its pair as its
    // second digit.
    const qint64 power = qint64(point) - qint64(first) - 1 + exponent;
    const qint64 pairPower = power >= 0 ? power / 2 : -((1 - power) / 2);
    QByteArray significant = digits.mid(first, last - first);
    if (power - 2 * pairPower == 0)
        significant.prepend('0');
    if (significant.size() % 2)
        significant.append('0');
    const qsizetype pairs = significant.size() / 2;
    if (pairs > 20 || pairPower < -65 || pairPower > 62)
        return std::nullopt;
    QByteArray bytes;
    bytes += char(negative ? 62 - pairPower : 193 + pairPower);
    for (qsizetype p = 0; p < pairs; ++p) {
        const int pair = (significant[2 * p] - '0') * 10 + (significant[2 * p + 1] - '0');
        bytes += char(negative ? 101 - pair : pair + 1);
    }
    // A negative number shorter than the longest ends in 102, as the server
    // writes it (so that the bytes compare as the numbers do).
    if (negative && pairs < 20)
        bytes += char(102);
    return bytes;
}

} // namespace vn::access
