#pragma once

// Value rules of the client-side expression language: what counts as null,
// how two values compare, and the arithmetic of the operators. Values are
// QVariants in the field storage forms (QString, qint64, double, QDateTime,
// bool); an invalid QVariant is Null.

#include "access/dbvalue.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace vn::access::filter
{

using vn::db::TDateTime;

// The longest text that an expression may build; a longer result is an
// error instead of an unbounded allocation.
inline constexpr qsizetype kMaxTextLength = 1000000;

// Null in the sense of comparisons: an invalid or null QVariant.
inline bool IsNull(const QVariant &v)
{
    return vn::db::VarIsNull(v);
}
// Null in the sense of the function library and IS NULL on a computed
// value: null, or an empty string.
bool IsNullOrEmpty(const QVariant &v);

bool IsText(const QVariant &v);
bool IsDate(const QVariant &v);
bool IsNumber(const QVariant &v); // integers, floats and Booleans

QVariant DateValue(TDateTime value);
TDateTime ToDate(const QVariant &v); // EConvertError for a text that is no date
QVariant TextValue(QString text);    // raises beyond kMaxTextLength

// Ordered comparison: <0, 0 or >0; nullopt when either side is null (an
// ordered comparison with null is never true). Texts compare ordinally;
// a text against a number or a date is converted to the other side's kind
// (EConvertError when it does not convert).
std::optional<int> Compare(const QVariant &a, const QVariant &b);
// Equality of DECODE: two nulls are equal, null and a value are not.
bool EqualNullSafe(const QVariant &a, const QVariant &b);

// Arithmetic. Null in gives null out. "+" joins two texts; date + number is
// a date, date - date a number of days. Division by zero raises.
QVariant Add(const QVariant &a, const QVariant &b);
QVariant Subtract(const QVariant &a, const QVariant &b);
QVariant Multiply(const QVariant &a, const QVariant &b);
QVariant Divide(const QVariant &a, const QVariant &b);

// LIKE: '%' any run, '_' one character, `escape` makes the next mask
// character literal. Iterative, so no mask can make it slow or deep.
bool StrLike(const QString &value, const QString &mask, bool ignoreCase, QChar escape);

// ASCII upper-casing: the case rules the expression language's keywords and
// names follow.
QString AsciiUpper(const QString &text);

} // namespace vn::access::filter
