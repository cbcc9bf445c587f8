#include "access/odoraFilterValue.h"

#include "access/dberrors.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vn::access::filter
{

using vn::db::EConvertError;

namespace
{

bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

int sign(double d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

double checked(double d)
{
    if (!std::isfinite(d))
        throw EConvertError(QStringLiteral("浮動小数点演算の結果が無効です。"));
    return d;
}

QVariant numberValue(double d)
{
    return QVariant(checked(d));
}

} // namespace

bool IsNullOrEmpty(const QVariant &v)
{
    if (IsNull(v))
        return true;
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

bool IsText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool IsDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

bool IsNumber(const QVariant &v)
{
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
           v.typeId() == QMetaType::ULongLong;
}

QVariant DateValue(TDateTime value)
{
    static const double lowest = vn::db::EncodeDate(1, 1, 1);
    static const double highest = vn::db::EncodeDate(9999, 12, 31) + 1;
    if (!std::isfinite(value) || value <= lowest - 1 || value >= highest)
        throw EConvertError(QStringLiteral("日付の範囲を超えています。"));
    return QVariant(vn::db::DateTimeToQt(value));
}

TDateTime ToDate(const QVariant &v)
{
    return checked(vn::db::VarToDateTime(v));
}

QVariant TextValue(QString text)
{
    if (text.size() > kMaxTextLength)
        throw EConvertError(QStringLiteral("文字列が長すぎます。"));
    return QVariant(std::move(text));
}

std::optional<int> Compare(const QVariant &a, const QVariant &b)
{
    if (IsNull(a) || IsNull(b))
        return std::nullopt;
    if (IsText(a) && IsText(b)) {
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (IsDate(a) || IsDate(b))
        return sign(ToDate(a) - ToDate(b));
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray) {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    if (IsNumber(a) || IsNumber(b)) {
        if (isInteger(a) && isInteger(b) && a.typeId() != QMetaType::Bool &&
            b.typeId() != QMetaType::Bool) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = vn::db::VarToFloat(a), y = vn::db::VarToFloat(b);
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return sign(x - y);
    }
    const int c = vn::db::VarToStr(a).compare(vn::db::VarToStr(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualNullSafe(const QVariant &a, const QVariant &b)
{
    if (IsNull(a) || IsNull(b))
        return IsNull(a) && IsNull(b);
    const std::optional<int> c = Compare(a, b);
    return c && *c == 0;
}

QVariant Add(const QVariant &a, const QVariant &b)
{
    if (IsNull(a) || IsNull(b))
        return {};
    if (IsText(a) && IsText(b))
        return TextValue(a.toString() + b.toString());
    if (IsDate(a) && !IsDate(b))
        return DateValue(ToDate(a) + vn::db::VarToFloat(b));
    if (IsDate(b) && !IsDate(a))
        return DateValue(ToDate(b) + vn::db::VarToFloat(a));
    if (isInteger(a) && isInteger(b)) {
        qint64 r;
        if (!__builtin_add_overflow(a.toLongLong(), b.toLongLong(), &r))
            return QVariant(r);
    }
    return numberValue(vn::db::VarToFloat(a) + vn::db::VarToFloat(b));
}

QVariant Subtract(const QVariant &a, const QVariant &b)
{
    if (IsNull(a) || IsNull(b))
        return {};
    if (IsDate(a) && IsDate(b))
        return numberValue(ToDate(a) - ToDate(b));
    if (IsDate(a))
        return IsText(b) ? numberValue(ToDate(a) - ToDate(b))
                         : DateValue(ToDate(a) - vn::db::VarToFloat(b));
    if (IsDate(b) && IsText(a))
        return numberValue(ToDate(a) - ToDate(b));
    if (isInteger(a) && isInteger(b)) {
        qint64 r;
        if (!__builtin_sub_overflow(a.toLongLong(), b.toLongLong(), &r))
            return QVariant(r);
    }
    return numberValue(vn::db::VarToFloat(a) - vn::db::VarToFloat(b));
}

QVariant Multiply(const QVariant &a, const QVariant &b)
{
    if (IsNull(a) || IsNull(b))
        return {};
    if (isInteger(a) && isInteger(b)) {
        qint64 r;
        if (!__builtin_mul_overflow(a.toLongLong(), b.toLongLong(), &r))
            return QVariant(r);
    }
    return numberValue(vn::db::VarToFloat(a) * vn::db::VarToFloat(b));
}

QVariant Divide(const QVariant &a, const QVariant &b)
{
    if (IsNull(a) || IsNull(b))
        return {};
    const double divisor = vn::db::VarToFloat(b);
    const double dividend = vn::db::VarToFloat(a);
    if (divisor == 0)
        throw EConvertError(QStringLiteral("0 で除算しました。"));
    return numberValue(dividend / divisor);
}

bool StrLike(const QString &value, const QString &mask, bool ignoreCase, QChar escape)
{
    if (mask == QLatin1String("%"))
        return true;
    if (mask.isEmpty())
        return false;
    const QString v = ignoreCase ? value.toUpper() : value;
    const QString m = ignoreCase ? mask.toUpper() : mask;
    const QChar esc = ignoreCase ? escape.toUpper() : escape;

    // The mask as tokens: a run wildcard, a one-character wildcard or one
    // literal character (an escape at the very end stands for itself).
    enum Kind { Any, One, Lit };
    struct Token {
        Kind kind;
        QChar c;
    };
    std::vector<Token> tokens;
    tokens.reserve(size_t(m.size()));
    for (qsizetype k = 0; k < m.size(); ++k) {
        const QChar c = m[k];
        if (c == esc && k + 1 < m.size())
            tokens.push_back({Lit, m[++k]});
        else if (c == QLatin1Char('%'))
            tokens.push_back({Any, c});
        else if (c == QLatin1Char('_'))
            tokens.push_back({One, c});
        else
            tokens.push_back({Lit, c});
    }
    const size_t n = size_t(v.size()), t = tokens.size();
    size_t i = 0, j = 0, mark = 0;
    std::optional<size_t> star;
    while (i < n) {
        if (j < t && (tokens[j].kind == One || (tokens[j].kind == Lit && tokens[j].c == v[i]))) {
            ++i;
            ++j;
        } else if (j < t && tokens[j].kind == Any) {
            star = j++;
            mark = i;
        } else if (star) {
            j = *star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < t && tokens[j].kind == Any)
        ++j;
    return j == t;
}

QString AsciiUpper(const QString &text)
{
    QString r = text;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

} // namespace vn::access::filter
