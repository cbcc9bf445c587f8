#include "access/odoraFunc.h"

#include "access/dbdataset.h"
#include "access/dberrors.h"
#include "access/odoraFilter.h"
#include "access/odoraFilterValue.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <mutex>
#include <vector>

namespace vn::access
{

using namespace vn::db;
namespace fv = vn::access::filter;

namespace
{

// ---- argument helpers ---------------------------------------------------------

QString str(const QVariant &v)
{
    return VarToStr(v);
}

double num(const QVariant &v)
{
    const double d = VarToFloat(v);
    if (!std::isfinite(d))
        throw EConvertError(QStringLiteral("浮動小数点演算の結果が無効です。"));
    return d;
}

// An integer argument, held to a range in which position and count
// arithmetic cannot overflow.
qint64 intArg(const QVariant &v)
{
    constexpr qint64 limit = qint64(1) << 48;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return std::clamp(v.toLongLong(), -limit, limit);
    const double d = std::nearbyint(num(v));
    return qint64(std::clamp(d, -double(limit), double(limit)));
}

QVariant numberResult(double d)
{
    if (!std::isfinite(d))
        throw EConvertError(QStringLiteral("浮動小数点演算の結果が無効です。"));
    return d;
}

QVariant integerResult(double d)
{
    if (!std::isfinite(d))
        throw EConvertError(QStringLiteral("浮動小数点演算の結果が無効です。"));
    if (std::fabs(d) < 9.0e18)
        return qint64(d);
    return d;
}

// "Empty gives null".
QVariant text(QString s)
{
    if (s.isEmpty())
        return {};
    return fv::TextValue(std::move(s));
}

void checkLength(qint64 n)
{
    if (n > fv::kMaxTextLength)
        throw EConvertError(QStringLiteral("文字列が長すぎます。"));
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

QDateTime dateOf(const QVariant &v)
{
    return fv::DateValue(fv::ToDate(v)).toDateTime();
}

QVariant dateResult(const QDate &date, const QTime &time)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw EConvertError(QStringLiteral("日付の範囲を超えています。"));
    return QVariant(QDateTime(date, time, Qt::UTC));
}

// ---- formats ------------------------------------------------------------------

// Number formats: 0 a digit, # an optional digit, "." the decimal point, ","
// thousands grouping, quoted text literal, anything else literal.
QString formatFloat(const QString &format, double value)
{
    QString prefix, suffix;
    int minInt = 0, decimals = 0, minDecimals = 0;
    bool grouping = false, inNumber = false, afterPoint = false, done = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(c, i + 1);
            const QString lit = format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            (inNumber ? suffix : prefix) += lit;
            if (inNumber)
                done = true;
            i = end < 0 ? format.size() : end;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#');
        if (!done &&
            (placeholder || (inNumber && (c == QLatin1Char('.') || c == QLatin1Char(','))) ||
             (!inNumber && c == QLatin1Char('.')))) {
            inNumber = true;
            if (c == QLatin1Char('.'))
                afterPoint = true;
            else if (c == QLatin1Char(','))
                grouping = true;
            else if (afterPoint) {
                ++decimals;
                if (c == QLatin1Char('0'))
                    minDecimals = decimals;
            } else if (c == QLatin1Char('0')) {
                ++minInt;
            }
            continue;
        }
        if (inNumber)
            done = true;
        (inNumber ? suffix : prefix) += c;
    }
    if (!inNumber)
        return prefix;
    QString digits = QString::number(std::fabs(value), 'f', std::min(decimals, 15));
    QString intPart = digits, frac;
    if (const qsizetype dot = digits.indexOf(QLatin1Char('.')); dot >= 0) {
        intPart = digits.left(dot);
        frac = digits.mid(dot + 1);
    }
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPart == QLatin1String("0") && minInt == 0)
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (grouping)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    QString number = intPart;
    if (!frac.isEmpty())
        number += QLatin1Char('.') + frac;
    const bool negative = value < 0 && std::any_of(number.cbegin(), number.cend(), [](QChar c) {
                              return c >= QLatin1Char('1') && c <= QLatin1Char('9');
                          });
    return prefix + (negative ? QStringLiteral("-") : QString()) + number + suffix;
}

// Date formats: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss zzz, with
// "mm" after an hour meaning minutes; quoted text literal.
QString formatDateTime(const QString &format, const QDateTime &dt)
{
    const QLocale locale;
    QString out;
    bool lastWasHour = false;
    const QString f = format;
    auto count = [&](qsizetype i, QChar c) {
        qsizetype n = 0;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
        return n;
    };
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i].toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = f.indexOf(f[i], i + 1);
            out += f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? f.size() : end + 1;
            continue;
        }
        const qsizetype n = count(i, c);
        const QDate d = dt.date();
        const QTime t = dt.time();
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (c == QLatin1Char('y')) {
            out += n <= 2 ? two(d.year() % 100)
                          : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        } else if (c == QLatin1Char('m') && lastWasHour && n <= 2) {
            out += n == 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (c == QLatin1Char('m')) {
            out += n == 1   ? QString::number(d.month())
                   : n == 2 ? two(d.month())
                   : n == 3 ? locale.monthName(d.month(), QLocale::ShortFormat)
                            : locale.monthName(d.month(), QLocale::LongFormat);
        } else if (c == QLatin1Char('d')) {
            out += n == 1   ? QString::number(d.day())
                   : n == 2 ? two(d.day())
                   : n == 3 ? locale.dayName(d.dayOfWeek(), QLocale::ShortFormat)
                            : locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
        } else if (c == QLatin1Char('h')) {
            out += n >= 2 ? two(t.hour()) : QString::number(t.hour());
        } else if (c == QLatin1Char('n')) {
            out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (c == QLatin1Char('s')) {
            out += n >= 2 ? two(t.second()) : QString::number(t.second());
        } else if (c == QLatin1Char('z')) {
            out += n >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'))
                          : QString::number(t.msec());
        } else {
            out += f.mid(i, n);
        }
        if (c != QLatin1Char(' ') && c != QLatin1Char(':'))
            lastWasHour = c == QLatin1Char('h');
        i += n;
    }
    return out;
}

// Reads a date whose day, month and year come in the order of `format`
// (its first d, m and y), separated by anything that is not a digit, with
// an optional time after them. The format is local to the call.
TDateTime parseDate(const QString &value, const QString &format)
{
    QString order;
    for (const QChar ch : format.toLower())
        if ((ch == QLatin1Char('d') || ch == QLatin1Char('m') || ch == QLatin1Char('y')) &&
            !order.contains(ch))
            order += ch;
    if (order.size() != 3)
        order = QStringLiteral("ymd");
    std::vector<int> parts;
    qsizetype i = 0;
    while (i < value.size()) {
        if (!value[i].isDigit() || value[i].unicode() > 127) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < value.size() && value[j].unicode() < 128 && value[j].isDigit())
            ++j;
        if (j - i > 9 || parts.size() >= 7)
            throw EConvertError(QStringLiteral("'%1' は有効な日付ではありません。").arg(value));
        parts.push_back(value.mid(i, j - i).toInt());
        i = j;
    }
    if (parts.size() < 3)
        throw EConvertError(QStringLiteral("'%1' は有効な日付ではありません。").arg(value));
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        const int p = parts[size_t(k)];
        if (order[k] == QLatin1Char('y'))
            y = p;
        else if (order[k] == QLatin1Char('m'))
            m = p;
        else
            d = p;
    }
    const qsizetype yearPos = order.indexOf(QLatin1Char('y'));
    int yearDigits = 0;
    {
        // Two-digit years read as 1950..2049.
        int seen = 0;
        for (qsizetype k = 0; k < value.size();) {
            if (value[k].unicode() < 128 && value[k].isDigit()) {
                qsizetype e = k;
                while (e < value.size() && value[e].unicode() < 128 && value[e].isDigit())
                    ++e;
                if (seen == yearPos)
                    yearDigits = int(e - k);
                ++seen;
                k = e;
            } else {
                ++k;
            }
        }
    }
    if (yearDigits <= 2)
        y += y < 50 ? 2000 : 1900;
    const TDateTime date = EncodeDate(y, m, d);
    const int h = parts.size() > 3 ? parts[3] : 0;
    const int n = parts.size() > 4 ? parts[4] : 0;
    const int s = parts.size() > 5 ? parts[5] : 0;
    const TDateTime time = EncodeTime(h, n, s, 0);
    return date < 0 ? date - time : date + time;
}

// ---- routines -----------------------------------------------------------------

using Args = QVariantList;
using Expr = TOCIExpression;

#define ROUTINE(name) void name(const Args &a, const Expr &e, QVariant &r)
#define UNUSED_E (void)e

ROUTINE(fUpper)
{
    UNUSED_E;
    r = text(str(a[0]).toUpper());
}
ROUTINE(fLower)
{
    UNUSED_E;
    r = text(str(a[0]).toLower());
}

ROUTINE(fSubstr)
{
    UNUSED_E;
    const QString s = str(a[0]);
    const qint64 n = s.size();
    qint64 p = intArg(a[1]);
    if (p < 0)
        p = n + 1 + p;
    if (p == 0)
        p = 1;
    if (p < 1 || p > n) {
        r = QVariant();
        return;
    }
    if (a.size() > 2) {
        const qint64 len = intArg(a[2]);
        if (len < 1) {
            r = QVariant();
            return;
        }
        r = text(s.mid(p - 1, std::min(len, n)));
    } else {
        r = text(s.mid(p - 1));
    }
}

template <bool left, bool right> void fTrimOf(const Args &a, const Expr &, QVariant &r)
{
    const QString s = str(a[0]);
    const QString set = a.size() > 1 ? str(a[1]) : QStringLiteral(" ");
    qsizetype from = 0, to = s.size();
    if (left)
        while (from < to && set.contains(s[from]))
            ++from;
    if (right)
        while (to > from && set.contains(s[to - 1]))
            --to;
    r = text(s.mid(from, to - from));
}

constexpr TOCIFuncProc fTrim = fTrimOf<true, true>;
constexpr TOCIFuncProc fTrimLeft = fTrimOf<true, false>;
constexpr TOCIFuncProc fTrimRight = fTrimOf<false, true>;

// Routines that are one function of their first argument: a part of a date and
// time, a number of a number, or an integer of a number (the rounding ones).
template <auto part> void fPartOf(const Args &a, const Expr &, QVariant &r)
{
    r = qint64(part(dateOf(a[0])));
}
template <auto fn> void fNumberOf(const Args &a, const Expr &, QVariant &r)
{
    r = numberResult(fn(num(a[0])));
}
template <auto fn> void fIntegerOf(const Args &a, const Expr &, QVariant &r)
{
    r = integerResult(fn(num(a[0])));
}

constexpr TOCIFuncProc fYear = fPartOf<[](const QDateTime &d) { return d.date().year(); }>;
constexpr TOCIFuncProc fMonth = fPartOf<[](const QDateTime &d) { return d.date().month(); }>;
constexpr TOCIFuncProc fDay = fPartOf<[](const QDateTime &d) { return d.date().day(); }>;
constexpr TOCIFuncProc fHour = fPartOf<[](const QDateTime &d) { return d.time().hour(); }>;
constexpr TOCIFuncProc fMinute = fPartOf<[](const QDateTime &d) { return d.time().minute(); }>;
constexpr TOCIFuncProc fSecond = fPartOf<[](const QDateTime &d) { return d.time().second(); }>;

constexpr TOCIFuncProc fAbs = fNumberOf<[](double x) { return std::fabs(x); }>;
constexpr TOCIFuncProc fCeil = fIntegerOf<[](double x) { return std::ceil(x); }>;
constexpr TOCIFuncProc fFloor = fIntegerOf<[](double x) { return std::floor(x); }>;
constexpr TOCIFuncProc fCos = fNumberOf<[](double x) { return std::cos(x); }>;
constexpr TOCIFuncProc fCosh = fNumberOf<[](double x) { return std::cosh(x); }>;
constexpr TOCIFuncProc fExp = fNumberOf<[](double x) { return std::exp(x); }>;
constexpr TOCIFuncProc fLn = fNumberOf<[](double x) { return std::log(x); }>;
constexpr TOCIFuncProc fSin = fNumberOf<[](double x) { return std::sin(x); }>;
constexpr TOCIFuncProc fSinh = fNumberOf<[](double x) { return std::sinh(x); }>;
constexpr TOCIFuncProc fSqrt = fNumberOf<[](double x) { return std::sqrt(x); }>;
constexpr TOCIFuncProc fTan = fNumberOf<[](double x) { return std::tan(x); }>;
constexpr TOCIFuncProc fTanh = fNumberOf<[](double x) { return std::tanh(x); }>;
ROUTINE(fNow)
{
    UNUSED_E;
    (void)a;
    r = fv::DateValue(OCIFilterNow());
}
ROUTINE(fDate)
{
    UNUSED_E;
    r = fv::DateValue(std::trunc(fv::ToDate(a[0])));
}
ROUTINE(fTime)
{
    UNUSED_E;
    const TDateTime t = fv::ToDate(a[0]);
    r = std::fabs(t - std::trunc(t));
}

ROUTINE(fAggregate)
{
    UNUSED_E;
    (void)a;
    (void)r;
    throw EDatabaseError(QStringLiteral("集合式はフィルター式中には許されません"));
}

ROUTINE(fLog)
{
    UNUSED_E;
    r = numberResult(std::log(num(a[1])) / std::log(num(a[0])));
}

ROUTINE(fMod)
{
    UNUSED_E;
    const qint64 divisor = intArg(a[1]);
    if (divisor == 0) {
        r = a[0];
        return;
    }
    r = qint64(intArg(a[0]) % divisor);
}

ROUTINE(fPower)
{
    UNUSED_E;
    r = numberResult(std::pow(num(a[0]), num(a[1])));
}

double scaled(const Args &a, double (*round)(double))
{
    const double x = num(a[0]);
    if (a.size() < 2)
        return round(x);
    const int digits = int(std::clamp<qint64>(intArg(a[1]), -15, 15));
    const double f = std::pow(10.0, digits);
    const double y = round(x * f) / f;
    return std::isfinite(y) ? y : x;
}

// Halves go to the even neighbour.
double roundHalfEven(double x)
{
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double y = std::nearbyint(x);
    std::fesetround(saved);
    return y;
}

ROUTINE(fRound)
{
    UNUSED_E;
    r = numberResult(scaled(a, roundHalfEven));
}
ROUTINE(fTrunc)
{
    UNUSED_E;
    r = numberResult(scaled(a, [](double x) { return std::trunc(x); }));
}
ROUTINE(fSign)
{
    UNUSED_E;
    const double x = num(a[0]);
    r = qint64(x > 0 ? 1 : (x < 0 ? -1 : 0));
}
ROUTINE(fRowNum)
{
    (void)a;
    r = qint64(e.DataSet() ? e.DataSet()->RecNo() : -1);
}

ROUTINE(fChr)
{
    UNUSED_E;
    const qint64 code = intArg(a[0]);
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        throw EConvertError(QStringLiteral("%1 は文字コードではありません。").arg(code));
    const char32_t c = char32_t(code);
    r = QString::fromUcs4(&c, 1);
}

ROUTINE(fConcat)
{
    UNUSED_E;
    if (fv::IsNullOrEmpty(a[0]))
        r = a[1];
    else if (fv::IsNullOrEmpty(a[1]))
        r = a[0];
    else
        r = fv::Add(a[0], a[1]);
}

ROUTINE(fInitCap)
{
    UNUSED_E;
    QString s = str(a[0]);
    bool start = true;
    for (QChar &c : s) {
        const bool letter = isAsciiLetter(c);
        if (letter && start && c >= QLatin1Char('a'))
            c = QChar(c.unicode() - 32);
        start = !letter;
    }
    r = text(s);
}

template <bool left> void fPadOf(const Args &a, const Expr &, QVariant &r)
{
    const QString s = str(a[0]);
    const qint64 n = intArg(a[1]);
    const QString fill = a.size() > 2 ? str(a[2]) : QStringLiteral(" ");
    if (s.size() >= n) {
        r = text(s);
        return;
    }
    checkLength(n);
    QString padding;
    padding.reserve(qsizetype(n) - s.size());
    while (padding.size() < n - s.size())
        padding += fill;
    padding.truncate(qsizetype(n) - s.size());
    r = text(left ? padding + s : s + padding);
}

constexpr TOCIFuncProc fLPad = fPadOf<true>;
constexpr TOCIFuncProc fRPad = fPadOf<false>;

// Left to right, never searching inside text already inserted, so a
// replacement that contains the search text ends.
ROUTINE(fReplace)
{
    UNUSED_E;
    if (fv::IsNullOrEmpty(a[0])) {
        r = QVariant();
        return;
    }
    const QString s = str(a[0]);
    if (a.size() < 2 || fv::IsNullOrEmpty(a[1])) {
        r = text(s);
        return;
    }
    const QString from = str(a[1]);
    const QString to = a.size() > 2 && !fv::IsNull(a[2]) ? str(a[2]) : QString();
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype hit = s.indexOf(from, pos);
        if (hit < 0)
            break;
        out += QStringView(s).mid(pos, hit - pos);
        out += to;
        checkLength(out.size());
        pos = hit + from.size();
    }
    out += QStringView(s).mid(pos);
    r = text(out);
}

ROUTINE(fSoundex)
{
    UNUSED_E;
    static const char codes[] = "01230120022455012623010202"; // A..Z
    const QString s = str(a[0]);
    QString out;
    char previous = 0;
    for (const QChar ch : s) {
        if (!isAsciiLetter(ch))
            continue;
        const char upper = char(ch.toLatin1() & ~0x20);
        const char code = codes[upper - 'A'];
        if (out.isEmpty()) {
            out += QLatin1Char(upper);
        } else if (code != '0' && code != previous) {
            out += QLatin1Char(code);
        }
        previous = code;
        if (out.size() == 4)
            break;
    }
    if (out.isEmpty()) {
        r = QVariant();
        return;
    }
    while (out.size() < 4)
        out += QLatin1Char('0');
    r = out;
}

ROUTINE(fTranslate)
{
    UNUSED_E;
    const QString s = str(a[0]), from = str(a[1]), to = str(a[2]);
    QString out;
    for (const QChar c : s) {
        const qsizetype k = from.indexOf(c);
        if (k < 0)
            out += c;
        else if (k < to.size())
            out += to[k];
    }
    r = text(out);
}

ROUTINE(fAscii)
{
    UNUSED_E;
    const QString s = str(a[0]);
    r = qint64(s.isEmpty() ? 0 : s.toUcs4().value(0));
}

// The 1-based place of the nth occurrence of sub in s, searching forwards from
// start, or backwards from length + 1 + start when start is negative (each
// occurrence then ends before the previous one begins); 0 when there is none.
qint64 instrPosition(const QString &s, const QString &sub, qint64 start, qint64 nth)
{
    const qint64 n = s.size(), m = sub.size();
    if (start == 0 || nth > n)
        return 0;
    const bool forward = start > 0;
    qint64 at = forward ? start - 1 : n + start; // 0-based
    for (qint64 k = 1;; ++k) {
        if (forward ? at > n : at < 0)
            return 0;
        const qsizetype hit =
            forward ? s.indexOf(sub, qsizetype(at)) : s.lastIndexOf(sub, qsizetype(at));
        if (hit < 0)
            return 0;
        if (k == nth)
            return hit + 1;
        at = forward ? hit + m : hit - m;
    }
}

ROUTINE(fInstr)
{
    UNUSED_E;
    const QString s = str(a[0]), sub = str(a[1]);
    const qint64 start = a.size() > 2 ? intArg(a[2]) : 1;
    const qint64 nth = a.size() > 3 ? intArg(a[3]) : 1;
    if (nth < 1)
        r = QVariant();
    else
        r = instrPosition(s, sub, start, nth);
}

ROUTINE(fLength)
{
    UNUSED_E;
    r = qint64(str(a[0]).size());
}

// The day is kept, or brought back to the month's last day when the new
// month is shorter; the time of day is dropped.
ROUTINE(fAddMonths)
{
    UNUSED_E;
    const QDate d = dateOf(a[0]).date();
    const qint64 count = qint64(d.year()) * 12 + d.month() - 1 + intArg(a[1]);
    const qint64 year = count >= 0 ? count / 12 : -((-count + 11) / 12);
    const int month = int(count - year * 12) + 1;
    if (year < 1 || year > 9999)
        throw EConvertError(QStringLiteral("日付の範囲を超えています。"));
    const int day = std::min(d.day(), QDate(int(year), month, 1).daysInMonth());
    r = dateResult(QDate(int(year), month, day), QTime(0, 0));
}

ROUTINE(fMonthsBetween)
{
    UNUSED_E;
    const QDate x = dateOf(a[0]).date(), y = dateOf(a[1]).date();
    r = double(qint64(x.year()) * 372 + x.month() * 31 + x.day() - qint64(y.year()) * 372 -
               y.month() * 31 - y.day()) /
        31.0;
}

ROUTINE(fLastDay)
{
    UNUSED_E;
    const QDateTime dt = dateOf(a[0]);
    const QDate d = dt.date();
    r = dateResult(QDate(d.year(), d.month(), d.daysInMonth()), dt.time());
}

ROUTINE(fFirstDay)
{
    UNUSED_E;
    const QDateTime dt = dateOf(a[0]);
    r = dateResult(QDate(dt.date().year(), dt.date().month(), 1), dt.time());
}

ROUTINE(fNextDay)
{
    UNUSED_E;
    const QDateTime dt = dateOf(a[0]);
    const QString name = str(a[1]);
    const QLocale locale;
    for (int i = 1; i <= 7; ++i) {
        const QDate d = dt.date().addDays(i);
        if (locale.dayName(d.dayOfWeek(), QLocale::LongFormat)
                .startsWith(name, Qt::CaseInsensitive)) {
            r = dateResult(d, dt.time());
            return;
        }
    }
    r = QVariant();
}

ROUTINE(fToChar)
{
    UNUSED_E;
    if (a.size() < 2) {
        r = fv::TextValue(str(a[0]));
        return;
    }
    const QString format = str(a[1]);
    if (fv::IsNumber(a[0]) && a[0].typeId() != QMetaType::Bool)
        r = fv::TextValue(formatFloat(format, num(a[0])));
    else if (fv::IsDate(a[0]))
        r = fv::TextValue(formatDateTime(format, dateOf(a[0])));
    else
        r = fv::TextValue(str(a[0]));
}

ROUTINE(fToDate)
{
    UNUSED_E;
    if (a.size() < 2)
        r = fv::DateValue(fv::ToDate(a[0]));
    else
        r = fv::DateValue(parseDate(str(a[0]), str(a[1])));
}

ROUTINE(fToNumber)
{
    UNUSED_E;
    r = numberResult(num(a[0]));
}

ROUTINE(fDecode)
{
    UNUSED_E;
    const qsizetype n = a.size();
    for (qsizetype i = 1; i + 1 < n; i += 2)
        if (fv::EqualNullSafe(a[0], a[i])) {
            r = a[i + 1];
            return;
        }
    r = n % 2 == 0 ? a[n - 1] : a[0];
}

ROUTINE(fIif)
{
    UNUSED_E;
    if (fv::IsNullOrEmpty(a[0])) {
        r = QVariant();
        return;
    }
    r = VarToBool(a[0]) ? a[1] : a[2];
}

ROUTINE(fNvl)
{
    UNUSED_E;
    r = fv::IsNullOrEmpty(a[0]) ? a[1] : a[0];
}

template <int sign> void fExtremeOf(const Args &a, const Expr &, QVariant &r)
{
    r = a[0];
    for (qsizetype i = 1; i < a.size(); ++i) {
        const std::optional<int> c = fv::Compare(a[i], r);
        if (c && *c * sign > 0)
            r = a[i];
    }
}

constexpr TOCIFuncProc fGreatest = fExtremeOf<1>;
constexpr TOCIFuncProc fLeast = fExtremeOf<-1>;

#undef ROUTINE
#undef UNUSED_E

// ---- table --------------------------------------------------------------------

struct Entry {
    QString name;
    TOCIFuncDesc desc;
};

struct Table {
    std::vector<Entry> entries; // sorted by name
};

const Table &table()
{
    static const Table t = [] {
        Table t;
        t.entries.reserve(100);
        // scope, scope argument, result type, type argument, min, max, routine, null in
        auto add = [&](std::initializer_list<const char *> names, quint8 scope, int scopeArg,
                       TFieldType type, int typeArg, int minArgs, int maxArgs, TOCIFuncProc proc,
                       bool nullIn = true) {
            for (const char *name : names)
                t.entries.push_back(
                    {QString::fromLatin1(name),
                     {scope, scopeArg, type, typeArg, minArgs, maxArgs, proc, nullIn}});
        };
        const int any = kOCIFuncNoLimit;
        // Most calls take the scope of their first argument.
        add({"UPPER"}, esFromArg, 0, ftUnknown, 0, 1, 1, fUpper);
        add({"LOWER"}, esFromArg, 0, ftUnknown, 0, 1, 1, fLower);
        add({"SUBSTRING", "SUBSTR"}, esFromArg, 0, ftUnknown, 0, 2, 3, fSubstr);
        add({"TRIM"}, esFromArg, 0, ftUnknown, 0, 1, 2, fTrim);
        add({"TRIMLEFT", "LTRIM"}, esFromArg, 0, ftUnknown, 0, 1, 2, fTrimLeft);
        add({"TRIMRIGHT", "RTRIM"}, esFromArg, 0, ftUnknown, 0, 1, 2, fTrimRight);
        add({"YEAR"}, esFromArg, 0, ftSmallint, -1, 1, 1, fYear);
        add({"MONTH"}, esFromArg, 0, ftSmallint, -1, 1, 1, fMonth);
        add({"DAY"}, esFromArg, 0, ftSmallint, -1, 1, 1, fDay);
        add({"HOUR"}, esFromArg, 0, ftSmallint, -1, 1, 1, fHour);
        add({"MINUTE"}, esFromArg, 0, ftSmallint, -1, 1, 1, fMinute);
        add({"SECOND"}, esFromArg, 0, ftSmallint, -1, 1, 1, fSecond);
        add({"GETDATE", "SYSDATE", "TODAY"}, esConstant, -1, ftDateTime, -1, 0, 0, fNow);
        add({"DATE"}, esFromArg, 0, ftDateTime, -1, 1, 1, fDate);
        add({"TIME"}, esFromArg, 0, ftDateTime, -1, 1, 1, fTime);
        add({"SUM", "AVG"}, esAggregate, -1, ftFloat, -1, 1, 1, fAggregate, false);
        add({"MIN", "MAX"}, esAggregate, -1, ftUnknown, 0, 1, 1, fAggregate, false);
        add({"COUNT"}, esAggregate, -1, ftInteger, -1, 0, 0, fAggregate, false);
        add({"ABS"}, esFromArg, 0, ftFloat, -1, 1, 1, fAbs);
        add({"CEIL"}, esFromArg, 0, ftInteger, -1, 1, 1, fCeil);
        add({"FLOOR"}, esFromArg, 0, ftInteger, -1, 1, 1, fFloor);
        add({"COS"}, esFromArg, 0, ftFloat, -1, 1, 1, fCos);
        add({"COSH"}, esFromArg, 0, ftFloat, -1, 1, 1, fCosh);
        add({"EXP"}, esFromArg, 0, ftFloat, -1, 1, 1, fExp);
        add({"LN"}, esFromArg, 0, ftFloat, -1, 1, 1, fLn);
        add({"SIN"}, esFromArg, 0, ftFloat, -1, 1, 1, fSin);
        add({"SINH"}, esFromArg, 0, ftFloat, -1, 1, 1, fSinh);
        add({"SQRT"}, esFromArg, 0, ftFloat, -1, 1, 1, fSqrt);
        add({"TAN"}, esFromArg, 0, ftFloat, -1, 1, 1, fTan);
        add({"TANH"}, esFromArg, 0, ftFloat, -1, 1, 1, fTanh);
        add({"LOG"}, esFromArg, 0, ftFloat, -1, 2, 2, fLog);
        add({"MOD"}, esFromArg, 0, ftInteger, -1, 2, 2, fMod);
        add({"POWER"}, esFromArg, 0, ftFloat, -1, 2, 2, fPower);
        add({"ROUND"}, esFromArg, 0, ftFloat, -1, 1, 2, fRound);
        add({"SIGN"}, esFromArg, 0, ftInteger, -1, 1, 1, fSign);
        add({"TRUNC"}, esFromArg, 0, ftFloat, -1, 1, 2, fTrunc);
        add({"ROWNUM"}, esRecord, -1, ftInteger, -1, 0, 0, fRowNum);
        add({"CHR"}, esFromArg, 0, ftString, -1, 1, 1, fChr);
        add({"CONCAT"}, esFromArg, 0, ftUnknown, 0, 2, 2, fConcat, false);
        add({"INITCAP"}, esFromArg, 0, ftUnknown, 0, 1, 1, fInitCap);
        add({"LPAD"}, esFromArg, 0, ftUnknown, 0, 2, 3, fLPad);
        add({"RPAD"}, esFromArg, 0, ftUnknown, 0, 2, 3, fRPad);
        add({"REPLACE"}, esFromArg, 0, ftUnknown, 0, 2, 3, fReplace, false);
        add({"SOUNDEX"}, esFromArg, 0, ftString, -1, 1, 1, fSoundex);
        add({"TRANSLATE"}, esFromArg, 0, ftUnknown, 0, 3, 3, fTranslate);
        add({"ASCII"}, esFromArg, 0, ftInteger, -1, 1, 1, fAscii);
        add({"INSTR"}, esFromArg, 0, ftInteger, -1, 2, 4, fInstr);
        add({"LENGTH"}, esFromArg, 0, ftInteger, -1, 1, 1, fLength);
        add({"ADD_MONTHS"}, esFromArg, 0, ftDateTime, -1, 2, 2, fAddMonths);
        add({"MONTHS_BETWEEN"}, esFromArg, 0, ftFloat, -1, 2, 2, fMonthsBetween);
        add({"LAST_DAY"}, esFromArg, 0, ftDateTime, -1, 1, 1, fLastDay);
        add({"FIRST_DAY"}, esFromArg, 0, ftDateTime, -1, 1, 1, fFirstDay);
        add({"NEXT_DAY"}, esFromArg, 0, ftDateTime, -1, 2, 2, fNextDay);
        add({"TO_CHAR"}, esFromArg, 0, ftString, -1, 1, 2, fToChar);
        add({"TO_DATE"}, esFromArg, 0, ftDateTime, -1, 1, 2, fToDate);
        add({"TO_NUMBER"}, esFromArg, 0, ftFloat, -1, 1, 2, fToNumber);
        add({"DECODE"}, esFromArg, 2, ftUnknown, 2, 3, any, fDecode, false);
        add({"IIF", "IF"}, esFromArg, 1, ftUnknown, 1, 3, 3, fIif, false);
        add({"NVL"}, esFromArg, 0, ftUnknown, 0, 2, 2, fNvl, false);
        add({"GREATEST"}, esFromArg, 0, ftUnknown, 0, 1, any, fGreatest);
        add({"LEAST"}, esFromArg, 0, ftUnknown, 0, 1, any, fLeast);
        std::sort(t.entries.begin(), t.entries.end(),
                  [](const Entry &x, const Entry &y) { return x.name < y.name; });
        for (size_t i = 1; i < t.entries.size(); ++i)
            if (t.entries[i].name == t.entries[i - 1].name)
                qFatal("duplicate filter function %s", qPrintable(t.entries[i].name));
        return t;
    }();
    return t;
}

std::mutex &clockMutex()
{
    static std::mutex m;
    return m;
}

std::function<TDateTime()> &clock()
{
    static std::function<TDateTime()> c;
    return c;
}

} // namespace

void InitOCIFilterFunctions()
{
    (void)table();
}

int OCIFindFilterFunction(const QString &name)
{
    const auto &entries = table().entries;
    const QString key = fv::AsciiUpper(name);
    const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const Entry &e, const QString &k) { return e.name < k; });
    if (it == entries.end() || it->name != key)
        return -1;
    return int(it - entries.begin());
}

const TOCIFuncDesc &OCIFilterFunction(int index)
{
    return table().entries.at(size_t(index)).desc;
}

QString OCIFilterFunctionName(int index)
{
    return table().entries.at(size_t(index)).name;
}

int OCIFilterFunctionCount()
{
    return int(table().entries.size());
}

void SetOCIFilterClock(std::function<TDateTime()> now)
{
    std::lock_guard<std::mutex> lock(clockMutex());
    clock() = std::move(now);
}

TDateTime OCIFilterNow()
{
    std::function<TDateTime()> c;
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        c = clock();
    }
    return c ? c() : DateTimeFromQt(QDateTime::currentDateTime());
}

} // namespace vn::access
