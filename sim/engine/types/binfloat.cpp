/*
 * Converts values to and from BINARY_FLOAT and BINARY_DOUBLE, both carried as a double in V::fp
 * with the kind telling which. Every binary value built here passes through binaryV, which rounds
 * a float to single precision and folds every NaN to one quiet NaN and -0 to 0, so text, the
 * stored bytes and comparisons see one form of each value. Text comes in through
 * binaryFromCanonical, which handles NaN and the infinities and hands the rest to parseDecimal's
 * syntax check. It goes out as the shortest round-trip digits (binaryCanonical) or Oracle's
 * display form (binaryText).
 */
#include "engine/types/binfloat.h"
#include "engine/types/numtext.h"
#include "engine/types/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vnsim {

namespace {

// Compares ASCII-wise, ignoring case, so "nan" and "NAN" both match "NaN"; a difference in length
// fails at once.
bool equalNoCase(const std::string &a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A decimal text read as the nearest double (the float is rounded from it
// again by binaryV, as a direct conversion would). The whole range of a
// double, beyond NUMBER's: 1.5E300 is a BINARY_DOUBLE; past the largest
// double the value is infinite. Anything but a number's text: ORA-01722.
double parseDecimal(const std::string &text)
{
    // The text's shape is checked by hand before converting: an optional sign, digits with an
    // optional fraction, then an optional exponent that must have digits. ".5" and "5." pass, "."
    // alone has no digits. No blanks are allowed here; binaryFromCanonical trims them first.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t start = i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        throw oraError(1722);
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const size_t expStart = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j == expStart)
            throw oraError(1722);
        i = j;
    }
    if (i != text.size())
        throw oraError(1722);
    // An infinity past the largest double and 0 below the smallest.
    const auto d = parseDouble(std::string_view(text).substr(start));
    if (!d)
        throw oraError(1722);
    // The sign was stepped over and the conversion reads only from start on, so the sign is put
    // back here.
    return negative ? -*d : *d;
}

} // namespace

V binaryV(double d, bool single)
{
    V v;
    v.kind = single ? ValueKind::BinaryFloat : ValueKind::BinaryDouble;
    // Any NaN, whatever its sign or payload, becomes the one quiet NaN, so encodeBinary gives a
    // single byte string for all of them.
    if (std::isnan(d))
        d = std::numeric_limits<double>::quiet_NaN();
    else if (single)
        d = double(float(d));
    // -0.0 compares equal to 0, so it is stored as +0.
    v.fp = d == 0 ? 0.0 : d;
    return v;
}

V toBinary(const V &v, bool single)
{
    switch (v.kind) {
    case ValueKind::Null:
        return V();
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        return binaryV(v.fp, single);
    case ValueKind::Number:
        return binaryV(v.num.toDouble(), single);
    case ValueKind::Text:
    case ValueKind::Lob:
        if (!v.binary) {
            // Text in the session's decimal character.
            const char decimal = callingSessionNumeric().decimal;
            if (decimal == '.')
                return binaryFromCanonical(v.str, single ? ValueKind::BinaryFloat : ValueKind::BinaryDouble);
            // With a comma as the decimal character a period is no decimal point: "1.5" fails and
            // "1,5" becomes "1.5" before parsing.
            if (v.str.find('.') != std::string::npos)
                throw oraError(1722);
            std::string s = v.str;
            std::replace(s.begin(), s.end(), decimal, '.');
            return binaryFromCanonical(s, single ? ValueKind::BinaryFloat : ValueKind::BinaryDouble);
        }
        throw oraError(932, {single ? "BINARY_FLOAT" : "BINARY_DOUBLE", "BLOB"});
    default:
        throw oraError(932, {single ? "BINARY_FLOAT" : "BINARY_DOUBLE",
                             v.kind == ValueKind::Raw ? "BINARY" : "DATE"});
    }
}

double binaryValueOf(const V &v)
{
    return isBinaryFloating(v) ? v.fp : toBinary(v, false).fp;
}

std::string binaryCanonical(const V &v)
{
    if (std::isnan(v.fp))
        return "NaN";
    if (std::isinf(v.fp))
        return v.fp < 0 ? "-Inf" : "Inf";
    char buf[64];
    // A BINARY_FLOAT is printed from its float, so 0.1f gives "0.1" rather than the longer digits
    // of its exact double.
    const auto r = v.kind == ValueKind::BinaryFloat ? std::to_chars(buf, buf + sizeof buf, float(v.fp))
                                                    : std::to_chars(buf, buf + sizeof buf, v.fp);
    std::string out(buf, size_t(r.ptr - buf));
    for (char &c : out)
        if (c == 'e')
            c = 'E';
    return out;
}

V binaryFromCanonical(const std::string &text, ValueKind kind)
{
    const bool single = kind == ValueKind::BinaryFloat;
    const std::string t = trimSpace(text);
    if (t.empty())
        return V();
    if (equalNoCase(t, "NaN"))
        return binaryV(std::numeric_limits<double>::quiet_NaN(), single);
    if (equalNoCase(t, "Inf") || equalNoCase(t, "+Inf"))
        return binaryV(std::numeric_limits<double>::infinity(), single);
    if (equalNoCase(t, "-Inf"))
        return binaryV(-std::numeric_limits<double>::infinity(), single);
    return binaryV(parseDecimal(t), single);
}

std::string binaryText(const V &v)
{
    if (std::isnan(v.fp))
        return "Nan";
    if (std::isinf(v.fp))
        return v.fp < 0 ? "-Inf" : "Inf";
    if (v.fp == 0)
        return "0";
    // The shortest digits that read back as the value, in scientific form
    // with a three-digit exponent.
    char buf[64];
    const auto r = v.kind == ValueKind::BinaryFloat
                       ? std::to_chars(buf, buf + sizeof buf, float(v.fp), std::chars_format::scientific)
                       : std::to_chars(buf, buf + sizeof buf, v.fp, std::chars_format::scientific);
    const std::string s(buf, size_t(r.ptr - buf));
    const size_t e = s.find('e');
    // Worked: 100 gives "1e+02", so mantissa "1" becomes "1.0" and the exponent prints as "E+002",
    // giving "1.0E+002".
    std::string mantissa = s.substr(0, e);
    if (mantissa.find('.') == std::string::npos)
        mantissa += ".0";
    const int exponent = std::atoi(s.c_str() + e + 1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + tail;
}

std::string encodeBinary(const V &v)
{
    uint64_t bits = 0;
    const double d = std::isnan(v.fp) ? std::numeric_limits<double>::quiet_NaN() : v.fp == 0 ? 0.0 : v.fp;
    std::memcpy(&bits, &d, sizeof bits);
    // Negative values sort reversed; positive ones above them.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    std::string s(1, v.kind == ValueKind::BinaryFloat ? 'F' : 'G');
    for (int i = 7; i >= 0; --i)
        s += char((bits >> (8 * i)) & 0xFF);
    return s;
}

V decodeBinary(unsigned char tag, const std::string &body)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < 8 && i < body.size(); ++i)
        bits = (bits << 8) | static_cast<unsigned char>(body[i]);
    // Undoes encodeBinary: a set top bit marks a value that was positive, so only that bit is
    // cleared; otherwise every bit was flipped.
    bits = (bits >> 63) ? bits & ~(uint64_t(1) << 63) : ~bits;
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return binaryV(d, tag == 'F');
}

namespace {
// BINARY_DOUBLE when either side is one, else BINARY_FLOAT.
bool singleOf(const V &a, const V &b)
{
    return a.kind != ValueKind::BinaryDouble && b.kind != ValueKind::BinaryDouble;
}
} // namespace

int compareBinary(const V &a, const V &b)
{
    const bool single = singleOf(a, b);
    const double x = toBinary(a, single).fp, y = toBinary(b, single).fp;
    // NaN against NaN is 0 and NaN against any number favours NaN, so NaN sorts last and equals
    // itself.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) == std::isnan(y) ? 0 : std::isnan(x) ? 1 : -1;
    return x < y ? -1 : x > y ? 1 : 0;
}

V binaryArithmetic(const V &a, const V &b, char op)
{
    const bool single = singleOf(a, b);
    // Both operands are converted to the common kind first, so a NUMBER added to a BINARY_FLOAT is
    // rounded to single precision before the sum.
    const double x = toBinary(a, single).fp, y = toBinary(b, single).fp;
    switch (op) {
    case '+':
        return binaryV(x + y, single);
    case '-':
        return binaryV(x - y, single);
    case '*':
        return binaryV(x * y, single);
    // Any operator but + - * divides; a zero divisor gives an infinity or NaN by IEEE rules rather
    // than an error.
    default:
        return binaryV(x / y, single);
    }
}

} // namespace vnsim
