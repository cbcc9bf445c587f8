// The column conversion of INSERT and UPDATE: a value made to fit the
// type, size, precision and scale of the column it goes into, as Oracle
// converts and checks it (vn_col); and which values already fit as they are.
#include "engine/types/values.h"
#include "engine/sql/sql.h"
#include "engine/types/interval.h"
#include "engine/types/binfloat.h"
#include "engine/sql/functions_p.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vnsim {

namespace {
template <class T> T specNumber(std::string_view f)
{
    T v{};
    const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
    if (r.ec != std::errc())
        throw std::invalid_argument("column type");
    return v;
}

} // namespace

// "type|size|precision|scale|charUsed|name"; none for a shorter text.
std::optional<ColumnSpec> parseColumnSpec(std::string_view spec)
{
    std::string_view f[6];
    for (int i = 0; i < 5; ++i) {
        const size_t k = spec.find('|');
        if (k == std::string_view::npos)
            return std::nullopt;
        f[i] = spec.substr(0, k);
        spec.remove_prefix(k + 1);
    }
    f[5] = spec;
    ColumnSpec c;
    c.type = specNumber<int>(f[0]);
    c.size = specNumber<int64_t>(f[1]);
    c.prec = specNumber<int>(f[2]);
    c.scale = specNumber<int>(f[3]);
    c.charUsed = f[4] == "1";
    c.name = f[5].substr(0, f[5].find('|'));
    return c;
}

namespace {
// Whether an encoded NUMBER (its sort key after the tag) needs no rounding
// and no precision check for NUMBER(p, s): its digits after the point are at
// most s and those before it at most p - s. The digits of a sort key carry no
// trailing zeros; bytes that are not a sort key answer false.
bool numberFits(const unsigned char *k, int64_t bytes, int prec, int scale)
{
    if (bytes == 1 && k[0] == 0x02)
        return true; // zero
    const bool neg = k[0] == 0x01;
    if (bytes < 4 || (!neg && k[0] != 0x03) || (neg && k[bytes - 1] != 0xFF))
        return false;
    const unsigned key = (unsigned(k[1]) << 8) | k[2];
    const int exp = int(neg ? 0xFFFF - key : key) - 0x8000;
    const int64_t digits = bytes - 3 - (neg ? 1 : 0);
    if (digits <= 0 || digits - exp > scale)
        return false;
    return prec == 0 || exp <= prec - scale;
}
} // namespace

bool storedAsIs(const ColumnSpec &c, int sqliteType, const void *data, int64_t bytes)
{
    const auto *b = static_cast<const unsigned char *>(data);
    if (c.type == type::Number && sqliteType == SQLITE_BLOB && bytes > 1 && b[0] == 'N') {
        if (c.scale == -127)
            return c.prec == 0; // FLOAT(b) rounds to its binary precision
        return numberFits(b + 1, bytes - 1, c.prec, c.scale);
    }
    // A DATE is a tag and fourteen digits whatever its source (a '-' first
    // for a year BC).
    if (c.type == type::Date && sqliteType == SQLITE_BLOB && b[0] == 'D' &&
        (bytes == 15 || (bytes == 16 && b[1] == '-')))
        return true;
    if (c.type != type::Varchar2 || sqliteType != SQLITE_TEXT || bytes == 0)
        return false;
    int64_t length = bytes;
    if (c.charUsed) {
        const auto *t = static_cast<const unsigned char *>(data);
        length = 0;
        for (int64_t i = 0; i < bytes; ++i)
            length += (t[i] & 0xC0) != 0x80;
    }
    return length <= c.size;
}

namespace {

// A TIMESTAMP(digits) keeps its fraction of a second to that many digits,
// rounded; a carry moves the second on.
Date roundedFraction(Date d, int digits)
{
    if (digits < 0 || digits >= 9)
        return d;
    int64_t unit = 1;
    for (int i = digits; i < 9; ++i)
        unit *= 10;
    int64_t nanos = (int64_t(d.nanos) + unit / 2) / unit * unit;
    if (nanos >= 1000000000) {
        Date next = fromSeconds(toSeconds(d) + 1);
        next.zoned = d.zoned;
        next.tzMinutes = d.tzMinutes;
        next.tzRegion = d.tzRegion;
        next.local = d.local;
        d = next;
        nanos -= 1000000000;
    }
    d.nanos = int(nanos);
    return d;
}

V convertForColumn(const V &v, const ColumnSpec &spec, const FnHost &host)
{
    const int type = spec.type;
    const int64_t size = spec.size;
    const int prec = spec.prec, scale = spec.scale;
    const bool charUsed = spec.charUsed;
    auto tooLarge = [&](int64_t actual) {
        if (host.fnVersion() < 100000)
            return oraError(1401);
        return oraError(12899, {std::string(spec.name), std::to_string(actual), std::to_string(size)});
    };
    switch (type) {
    case type::Number: {
        Decimal d = toNumber(v);
        if (scale != -127)
            d = d.round(scale);
        if (prec > 0 && !d.isZero()) {
            int s = scale == -127 ? 0 : scale;
            // Digits allowed before the point: precision - scale.
            if (scale != -127 && d.exponent() > prec - s)
                throw oraError(1438);
            if (scale == -127 && int(d.digits().size()) > 0 && prec < 38) {
                // FLOAT(b): binary precision; keep ceil(b * 0.30103) digits.
                int digits = int(std::ceil(prec * 0.30103));
                d = d.round(digits - d.exponent());
            }
        }
        return numberV(d);
    }
    case type::Clob: {
        V r;
        r.kind = ValueKind::Lob;
        r.str = v.kind == ValueKind::Lob ? v.str : toText(v, host);
        return r;
    }
    case type::Blob: {
        V r;
        r.kind = ValueKind::Lob;
        r.binary = true;
        if (v.kind == ValueKind::Lob || v.kind == ValueKind::Raw)
            r.str = v.str;
        else
            r.str = rawFromHex(toText(v, host)).str;
        return r;
    }
    case type::Varchar2:
    case type::Char:
    case type::Long: {
        std::string s = toText(v, host);
        if (type == type::Long)
            return textV(s);
        int64_t actual = charUsed ? int64_t(charLength(s)) : int64_t(s.size());
        if (actual > size && spec.name == "CAST") {
            // CAST to a shorter type keeps what fits, whole characters.
            auto starts = charStarts(s);
            size_t keep = 0;
            for (size_t i = 1; i < starts.size(); ++i) {
                if (charUsed ? int64_t(i) > size : int64_t(starts[i]) > size)
                    break;
                keep = starts[i];
            }
            s.resize(keep);
            actual = charUsed ? int64_t(charLength(s)) : int64_t(s.size());
        }
        if (actual > size)
            throw tooLarge(actual);
        if (type == type::Char && actual < size)
            s += std::string(size_t(size - actual), ' ');
        return textV(s);
    }
    case type::Date:
        return dateV(toDate(v, host));
    case type::Timestamp: {
        V r;
        r.kind = ValueKind::Timestamp;
        // Text reads by NLS_TIMESTAMP_FORMAT, as the session writes timestamps.
        if (v.kind == ValueKind::Text || (v.kind == ValueKind::Lob && !v.binary))
            r.date = parseDate(v.str, host.fnTimestampFormat(false), currentDate());
        else
            r.date = toDate(v, host);
        r.date = roundedFraction(r.date, scale);
        return r;
    }
    case type::TimestampTz:
    case type::TimestampLtz: {
        const TimeZone session = host.fnTimeZone();
        V r;
        r.kind = ValueKind::Timestamp;
        if (v.kind == ValueKind::Date || v.kind == ValueKind::Timestamp)
            r.date = v.date;
        else
            r.date = parseDate(toText(v, host), host.fnTimestampFormat(true), currentDate());
        if (type == type::TimestampLtz)
            r.date = asLocal(r.date, session);
        else if (r.date.local)
            r.date = inZone(r.date, session, session);
        else if (!r.date.zoned)
            r.date = withZone(r.date, session);
        r.date = roundedFraction(r.date, scale);
        return r;
    }
    case type::IntervalYM:
    case type::IntervalDS:
        return intervalForColumn(v, type == type::IntervalYM, prec, scale, host);
    case type::BinaryFloat:
    case type::BinaryDouble:
        return toBinary(v, type == type::BinaryFloat);
    case type::Raw:
    case type::LongRaw: {
        V r = v.kind == ValueKind::Raw ? v : rawFromHex(toText(v, host));
        if (v.kind == ValueKind::Lob)
            r.kind = ValueKind::Raw;
        if (type == type::Raw && int64_t(r.str.size()) > size)
            throw tooLarge(int64_t(r.str.size()));
        return r;
    }
    default:
        return v;
    }
}
} // namespace

V convertForColumn(const V &v, const std::string &spec, const FnHost &host)
{
    const std::optional<ColumnSpec> c = parseColumnSpec(spec);
    if (!c || v.isNull())
        return v.isNull() ? V() : v;
    return convertForColumn(v, *c, host);
}

} // namespace vnsim
