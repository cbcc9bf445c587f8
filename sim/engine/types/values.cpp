#include "engine/types/values.h"
#include "engine/types/interval.h"
#include "engine/types/binfloat.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace vnsim {

std::string encodeNumber(const Decimal &d)
{
    return "N" + d.sortKey();
}

void encodeInteger(int64_t v, std::string &out)
{
    unsigned char bytes[kSmallNumberBytes];
    out.assign(reinterpret_cast<const char *>(bytes), encodeSmallNumber(SmallNumber{v, 0}, bytes));
}

size_t encodeSmallNumber(const SmallNumber &v, unsigned char *out)
{
    // encodeNumber's form, without a Decimal: the digits without trailing
    // zeros after the exponent, as the sort key has them.
    out[0] = 'N';
    if (v.m == 0) {
        out[1] = 0x02;
        return 2;
    }
    const bool neg = v.m < 0;
    const uint64_t m = neg ? uint64_t(0) - uint64_t(v.m) : uint64_t(v.m);
    char digits[24];
    char *end = std::to_chars(digits, digits + sizeof digits, m).ptr;
    const unsigned e = unsigned(int(end - digits) + v.e + 0x8000);
    while (end[-1] == '0')
        --end;
    const unsigned key = neg ? 0xFFFF - e : e;
    size_t n = 1;
    out[n++] = neg ? 0x01 : 0x03;
    out[n++] = static_cast<unsigned char>(key >> 8);
    out[n++] = static_cast<unsigned char>(key & 0xFF);
    for (const char *d = digits; d != end; ++d)
        out[n++] = static_cast<unsigned char>(neg ? 0xFF - (unsigned char)*d : (unsigned char)*d);
    if (neg)
        out[n++] = 0xFF;
    return n;
}

namespace {
// Decimal's exponents (value = 0.digits * 10^exp): from 1E-130 up to but not
// including 1E126.
constexpr int kSmallMaxExponent = 126;
constexpr int kSmallMinExponent = -129;
constexpr int kSmallMaxDigits = 18;

int decimalDigits(uint64_t m)
{
    int n = 1;
    while (m >= 10) {
        m /= 10;
        ++n;
    }
    return n;
}

bool scaledUp(int64_t m, int by, int64_t &out)
{
    static constexpr auto kPowers = [] {
        std::array<int64_t, kSmallMaxDigits + 1> p{};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    if (by < 0 || by > kSmallMaxDigits)
        return false;
    return !__builtin_mul_overflow(m, kPowers[size_t(by)], &out);
}

// r as Decimal would hold it: zero has no exponent; none beyond the range,
// where Decimal raises ORA-01426 or gives zero.
std::optional<SmallNumber> withinRange(SmallNumber r)
{
    if (r.m == 0)
        return SmallNumber{};
    const int exp = decimalDigits(r.m < 0 ? uint64_t(0) - uint64_t(r.m) : uint64_t(r.m)) + r.e;
    if (exp > kSmallMaxExponent || exp < kSmallMinExponent)
        return std::nullopt;
    return r;
}
} // namespace

std::optional<SmallNumber> smallNumberOf(const unsigned char *p, size_t n)
{
    if (n == 2 && p[0] == 'N' && p[1] == 0x02)
        return SmallNumber{};
    if (n < 5 || p[0] != 'N' || (p[1] != 0x01 && p[1] != 0x03))
        return std::nullopt;
    const bool neg = p[1] == 0x01;
    const unsigned key = (unsigned(p[2]) << 8) | p[3];
    const int exp = int(neg ? 0xFFFF - key : key) - 0x8000;
    const unsigned char *d = p + 4;
    size_t len = n - 4;
    if (neg && d[--len] != 0xFF)
        return std::nullopt;
    if (len == 0 || len > size_t(kSmallMaxDigits) || exp > kSmallMaxExponent || exp < kSmallMinExponent)
        return std::nullopt;
    int64_t m = 0;
    for (size_t i = 0; i < len; ++i) {
        const unsigned c = neg ? 0xFFu - d[i] : d[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        m = m * 10 + int(c - '0');
    }
    // No leading or trailing zero digit: anything else is not a key
    // encodeNumber wrote, and the general path answers it.
    const unsigned first = neg ? 0xFFu - d[0] : d[0], last = neg ? 0xFFu - d[len - 1] : d[len - 1];
    if (first == '0' || last == '0')
        return std::nullopt;
    return SmallNumber{neg ? -m : m, exp - int(len)};
}

std::optional<SmallNumber> smallArithmetic(SmallNumber a, SmallNumber b, char op)
{
    SmallNumber r;
    switch (op) {
    case '-':
        if (__builtin_sub_overflow(int64_t(0), b.m, &b.m))
            return std::nullopt;
        [[fallthrough]];
    case '+': {
        if (a.m == 0)
            a.e = b.e;
        if (b.m == 0)
            b.e = a.e;
        // Both at the smaller exponent: the other mantissa gains zeros.
        r.e = std::min(a.e, b.e);
        int64_t x = 0, y = 0;
        if (!scaledUp(a.m, a.e - r.e, x) || !scaledUp(b.m, b.e - r.e, y) || __builtin_add_overflow(x, y, &r.m))
            return std::nullopt;
        break;
    }
    case '*':
        if (__builtin_mul_overflow(a.m, b.m, &r.m))
            return std::nullopt;
        r.e = a.e + b.e;
        break;
    case '/': {
        if (b.m == 0)
            return std::nullopt; // ORA-01476 is the general path's
        // The dividend gains zeros until the quotient comes out exact (1/4 is
        // 100/4 * 10^-2); a quotient that never does (1/3) is Decimal's.
        bool exact = false;
        for (int k = 0; k <= kSmallMaxDigits && !exact; ++k) {
            int64_t x = 0;
            if (!scaledUp(a.m, k, x))
                break;
            if (b.m == -1 && x == INT64_MIN)
                break;
            if (x % b.m == 0) {
                r.m = x / b.m;
                r.e = a.e - k - b.e;
                exact = true;
            }
        }
        if (!exact)
            return std::nullopt;
        break;
    }
    default:
        return std::nullopt;
    }
    return withinRange(r);
}

std::optional<SmallNumber> smallNumberOfText(std::string_view text)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    SmallNumber r;
    int digits = 0, fraction = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        any = true;
        fraction += point;
        if (r.m == 0 && c == '0')
            continue; // a leading zero
        if (++digits > kSmallMaxDigits)
            return std::nullopt;
        r.m = r.m * 10 + (c - '0');
    }
    if (!any)
        return std::nullopt;
    if (text[0] == '-')
        r.m = -r.m;
    r.e = -fraction;
    return withinRange(r);
}

std::string encodeDate(const Date &d, bool timestamp)
{
    const bool zoned = timestamp && d.zoned;
    const Date &f = zoned ? fromSeconds(toSeconds(d) - int64_t(d.tzMinutes) * 60) : d;
    char buf[40];
    // A year BC is '-' and its distance from 10000: it sorts before every
    // year AD, and earlier years before later ones.
    if (f.year < 0)
        std::snprintf(buf, sizeof buf, "-%04d%02d%02d%02d%02d%02d", 10000 + f.year, f.month, f.day,
                      f.hour, f.minute, f.second);
    else
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour,
                      f.minute, f.second);
    const char tag = !timestamp ? 'D' : zoned ? 'Z' : d.local ? 'U' : 'T';
    std::string s = tag + std::string(buf);
    if (timestamp) {
        std::snprintf(buf, sizeof buf, "%09d", d.nanos);
        s += buf;
        if (zoned)
            s += timeZoneText(zoneOf(d));
    }
    return s;
}

std::string encodeRaw(const std::string &bytes)
{
    return "R" + bytes;
}

std::string encodeLob(const std::string &content, bool binary)
{
    return (binary ? "M" : "L") + content;
}

V numberV(const Decimal &d)
{
    V v;
    v.kind = ValueKind::Number;
    v.num = d;
    return v;
}

namespace {

// Text or bytes as a value; none at all is NULL ('' is NULL in Oracle, and
// no RAW is empty).
V stringV(ValueKind kind, std::string s)
{
    V v;
    if (s.empty())
        return v;
    v.kind = kind;
    v.str = std::move(s);
    return v;
}

} // namespace

V textV(std::string s)
{
    return stringV(ValueKind::Text, std::move(s));
}

V rawV(std::string bytes)
{
    return stringV(ValueKind::Raw, std::move(bytes));
}

void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

V dateV(const Date &d)
{
    V v;
    v.kind = ValueKind::Date;
    v.date = d;
    return v;
}

V decodeBlob(const unsigned char *p, int n)
{
    V v;
    if (n <= 0)
        return v;
    std::string body(reinterpret_cast<const char *>(p) + 1, size_t(n - 1));
    switch (p[0]) {
    case 'N':
        v.kind = ValueKind::Number;
        v.num = Decimal::fromSortKey(body);
        break;
    case 'D':
    case 'T':
    case 'Z':
    case 'U': {
        v.kind = p[0] == 'D' ? ValueKind::Date : ValueKind::Timestamp;
        const bool bc = !body.empty() && body[0] == '-';
        if (bc)
            body.erase(0, 1);
        auto num = [&](size_t at, size_t len) { return std::stoi(body.substr(at, len)); };
        v.date.year = bc ? num(0, 4) - 10000 : num(0, 4);
        v.date.month = num(4, 2);
        v.date.day = num(6, 2);
        v.date.hour = num(8, 2);
        v.date.minute = num(10, 2);
        v.date.second = num(12, 2);
        if (p[0] != 'D' && body.size() >= 23)
            v.date.nanos = num(14, 9);
        if (p[0] == 'Z') {
            const int nanos = v.date.nanos;
            v.date = inZone(v.date, parseTimeZone(body.substr(23)), TimeZone{});
            v.date.nanos = nanos;
        } else if (p[0] == 'U') {
            v.date.local = true;
        }
        break;
    }
    case 'R':
        v.kind = ValueKind::Raw;
        v.str = std::move(body);
        break;
    case 'C':
        v.kind = ValueKind::Text;
        v.padded = true;
        v.str = std::move(body);
        if (v.str.empty())
            v.kind = ValueKind::Null;
        break;
    case 'I':
    case 'J':
        v = decodeInterval(p[0], body);
        break;
    case 'F':
    case 'G':
        v = decodeBinary(p[0], body);
        break;
    case 'L':
    case 'M':
        v.kind = ValueKind::Lob;
        v.binary = p[0] == 'M';
        v.str = std::move(body);
        break;
    default:
        v.kind = ValueKind::Raw;
        v.str = std::string(reinterpret_cast<const char *>(p), size_t(n));
    }
    return v;
}

V fromSqlite(sqlite3_value *sv)
{
    V v;
    switch (sqlite3_value_type(sv)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        v.kind = ValueKind::Number;
        v.num = Decimal::fromInt(sqlite3_value_int64(sv));
        break;
    case SQLITE_FLOAT:
        v.kind = ValueKind::Number;
        v.num = Decimal::fromDouble(sqlite3_value_double(sv));
        break;
    case SQLITE_TEXT: {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(sv));
        int n = sqlite3_value_bytes(sv);
        if (n > 0) {
            v.kind = ValueKind::Text;
            v.str.assign(t, size_t(n));
        }
        break;
    }
    case SQLITE_BLOB:
        v = decodeBlob(static_cast<const unsigned char *>(sqlite3_value_blob(sv)),
                       sqlite3_value_bytes(sv));
        break;
    }
    return v;
}

V columnV(sqlite3_stmt *st, int col)
{
    return fromSqlite(sqlite3_column_value(st, col));
}

namespace {

// Decimal::toString of a stored number straight from its sort key, for the
// forms a fetch meets all the time (up to 40 digits printed); false sends
// the rest through Decimal.
bool keyText(const unsigned char *k, size_t n, std::string &out)
{
    if (n == 1 && k[0] == 0x02) {
        out.assign(1, '0');
        return true;
    }
    if (n < 4 || (k[0] != 0x03 && k[0] != 0x01))
        return false;
    const bool neg = k[0] == 0x01;
    unsigned e = (unsigned(k[1]) << 8) | k[2];
    int exp = neg ? int(0xFFFF - e) - 0x8000 : int(e) - 0x8000;
    const unsigned char *d = k + 3;
    size_t len = n - 3;
    if (neg) {
        if (d[len - 1] != 0xFF)
            return false;
        --len;
    }
    if (len == 0)
        return false;
    int ilen = int(len);
    int printed = exp <= 0 ? ilen - exp : exp >= ilen ? exp : ilen;
    if (printed > 40 || exp < -40)
        return false;
    out.clear();
    if (neg) {
        out.push_back('-');
        for (size_t i = 0; i < len; ++i)
            out.push_back(char(0xFF - d[i]));
    } else {
        out.append(reinterpret_cast<const char *>(d), len);
    }
    const size_t first = neg ? 1 : 0;
    if (exp <= 0)
        out.insert(first, std::string(size_t(-exp), '0').insert(0, 1, '.'));
    else if (exp < ilen)
        out.insert(first + size_t(exp), 1, '.');
    else
        out.append(size_t(exp - ilen), '0');
    return true;
}

} // namespace

void readColumn(sqlite3_stmt *st, int col, Value &out)
{
    // One call into the connection; the value's own accessors need no lock.
    readStoredValue(sqlite3_column_value(st, col), out);
}

void readStoredValue(sqlite3_value *sv, Value &out)
{
    if (out.kind == ValueKind::Lob || out.kind == ValueKind::Cursor ||
        out.kind == ValueKind::Date || out.kind == ValueKind::Timestamp)
        out = Value();
    out.blankPadded = false;
    switch (sqlite3_value_type(sv)) {
    case SQLITE_NULL:
        out.kind = ValueKind::Null;
        out.text.clear();
        return;
    case SQLITE_TEXT: {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(sv));
        int n = sqlite3_value_bytes(sv);
        out.kind = n > 0 ? ValueKind::Text : ValueKind::Null;
        out.text.assign(t, size_t(n > 0 ? n : 0));
        return;
    }
    case SQLITE_BLOB: {
        auto *p = static_cast<const unsigned char *>(sqlite3_value_blob(sv));
        int n = sqlite3_value_bytes(sv);
        if (n > 1 && p[0] == 'N' && keyText(p + 1, size_t(n - 1), out.text)) {
            out.kind = ValueKind::Number;
            return;
        }
        break;
    }
    default:
        break;
    }
    out = toValue(fromSqlite(sv));
}

namespace {
// The blob of a value stored encoded (numbers, dates, RAW, LOBs); none for
// text, which SQLite keeps as text, nor for what is stored as NULL.
std::optional<std::string> encodedBlob(const V &v)
{
    switch (v.kind) {
    case ValueKind::Number:
        return encodeNumber(v.num);
    case ValueKind::Date:
        return encodeDate(v.date);
    case ValueKind::Timestamp:
        return encodeDate(v.date, true);
    case ValueKind::Raw:
        return encodeRaw(v.str);
    case ValueKind::Lob:
        return encodeLob(v.str, v.binary);
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        return encodeInterval(v);
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        return encodeBinary(v);
    default:
        return std::nullopt;
    }
}
} // namespace

V asStored(const V &v)
{
    if (v.kind == ValueKind::Text)
        return textV(v.str);
    const auto b = v.kind == ValueKind::Raw && v.str.empty() ? std::nullopt : encodedBlob(v);
    return b ? decodeBlob(reinterpret_cast<const unsigned char *>(b->data()), int(b->size())) : V();
}

void toSqlite(sqlite3_context *ctx, const V &v)
{
    // The 64-bit forms: a value beyond SQLite's largest fails the statement
    // (SQLITE_TOOBIG) rather than wrap its length round.
    if (v.kind == ValueKind::Text && !v.str.empty()) {
        sqlite3_result_text64(ctx, v.str.data(), sqlite3_uint64(v.str.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    // An empty string or RAW is Oracle's NULL.
    auto b = v.str.empty() && (v.kind == ValueKind::Text || v.kind == ValueKind::Raw)
                 ? std::nullopt
                 : encodedBlob(v);
    if (!b)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_blob64(ctx, b->data(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
}

Value toValue(const V &v)
{
    Value out;
    out.kind = v.kind;
    switch (v.kind) {
    case ValueKind::Number:
        out.text = v.num.toString();
        break;
    case ValueKind::Text:
    case ValueKind::Raw:
        out.text = v.str;
        break;
    case ValueKind::Date:
    case ValueKind::Timestamp:
        out.date = v.date;
        break;
    case ValueKind::Lob:
        // A LOB value without its row (computed): a temporary LOB.
        out.lob.kind = v.binary ? LobKind::Blob : LobKind::Clob;
        out.lob.row = 0;
        out.lob.temporary.assign(v.str, v.binary);
        break;
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        out.text = intervalText(v);
        break;
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        out.text = binaryCanonical(v);
        break;
    default:
        break;
    }
    return out;
}

V fromValue(const Value &in)
{
    V v;
    switch (in.kind) {
    case ValueKind::Number:
        return numberV(Decimal::parse(in.text));
    case ValueKind::Text:
        return textV(in.text);
    case ValueKind::Raw:
        if (!in.text.empty()) {
            v.kind = ValueKind::Raw;
            v.str = in.text;
        }
        return v;
    case ValueKind::Date:
    case ValueKind::Timestamp:
        v.kind = in.kind;
        v.date = in.date;
        return v;
    case ValueKind::Lob:
        v.kind = ValueKind::Lob;
        v.binary = in.lob.kind == LobKind::Blob || in.lob.kind == LobKind::BFile;
        v.str = in.lob.temporary.content();
        return v;
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        return intervalFromCanonical(in.text, in.kind);
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        return binaryFromCanonical(in.text, in.kind);
    default:
        return v;
    }
}

namespace {
// A value SQLite refuses for its size (beyond its largest string or blob)
// fails the statement whole, rather than go in as NULL.
void boundWhole(int rc)
{
    if (rc == SQLITE_TOOBIG)
        throw oraError(22925);
}

void bindTextWhole(sqlite3_stmt *st, int index, const std::string &text)
{
    boundWhole(sqlite3_bind_text64(st, index, text.data(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8));
}

void bindBlobWhole(sqlite3_stmt *st, int index, const std::string &bytes)
{
    boundWhole(sqlite3_bind_blob64(st, index, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
}
} // namespace

void bindValue(sqlite3_stmt *st, int index, const Value &in)
{
    // Text goes to SQLite as it stands ('' is NULL, as textV makes it).
    if (in.kind == ValueKind::Text && !in.blankPadded) {
        if (in.text.empty())
            sqlite3_bind_null(st, index);
        else
            bindTextWhole(st, index, in.text);
        return;
    }
    if (in.kind == ValueKind::Null) {
        sqlite3_bind_null(st, index);
        return;
    }
    if (in.kind == ValueKind::Number) {
        if (const auto small = smallNumberOfText(in.text)) {
            unsigned char bytes[kSmallNumberBytes];
            sqlite3_bind_blob(st, index, bytes, int(encodeSmallNumber(*small, bytes)), SQLITE_TRANSIENT);
            return;
        }
        const std::string b = encodeNumber(Decimal::parse(in.text));
        sqlite3_bind_blob(st, index, b.data(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    V v = fromValue(in);
    if (v.kind == ValueKind::Text && !in.blankPadded) {
        bindTextWhole(st, index, v.str);
        return;
    }
    // A CHAR bind travels marked as blank-padded text, to compare as CHAR does.
    auto b = v.kind == ValueKind::Text ? std::optional<std::string>("C" + v.str) : encodedBlob(v);
    if (!b)
        sqlite3_bind_null(st, index);
    else
        bindBlobWhole(st, index, *b);
}

std::string blobLiteral(const std::string &bytes)
{
    static const char *hex = "0123456789ABCDEF";
    std::string s = "X'";
    for (unsigned char c : bytes) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s + "'";
}

std::atomic<bool> numericCharsChanged{false};

namespace {
thread_local NumericChars callingNumeric;
} // namespace

NumericChars callingSessionNumeric()
{
    return callingNumeric;
}

NumericChars setCallingSessionNumeric(NumericChars nc)
{
    return std::exchange(callingNumeric, nc);
}

Decimal toNumber(const V &v)
{
    switch (v.kind) {
    case ValueKind::Number:
        return v.num;
    case ValueKind::Text:
        return numberFromText(v.str, callingNumeric);
    case ValueKind::Lob:
        if (!v.binary)
            return numberFromText(v.str, callingNumeric);
        throw oraError(932, {"NUMBER", "BLOB"});
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        throw oraError(932, {"NUMBER", typeNameOf(v)});
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        // NaN and the infinities have no NUMBER.
        if (!std::isfinite(v.fp))
            throw oraError(1426);
        return Decimal::parse(binaryCanonical(v));
    default:
        throw oraError(932, {"NUMBER", v.kind == ValueKind::Raw ? "BINARY" : "DATE"});
    }
}

std::string toText(const V &v, const FnHost &host)
{
    static const char *hex = "0123456789ABCDEF";
    switch (v.kind) {
    case ValueKind::Number:
        return numberText(v.num, host.nls.numeric);
    case ValueKind::Text:
        return v.str;
    case ValueKind::Date:
        return formatDate(v.date, host.fnDateFormat());
    case ValueKind::Timestamp:
        if (v.date.zoned)
            return formatDate(v.date, host.fnTimestampFormat(true));
        return formatDateAs(plainOf(v.date, host.fnTimeZone()), host.fnTimestampFormat(false),
                            DateType::Timestamp);
    case ValueKind::Lob:
        if (!v.binary)
            return v.str;
        [[fallthrough]];
    case ValueKind::Raw: {
        std::string s;
        for (unsigned char c : v.str) {
            s += hex[c >> 4];
            s += hex[c & 15];
        }
        return s;
    }
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        return intervalText(v);
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble: {
        std::string s = binaryText(v);
        if (host.nls.numeric.decimal != '.')
            std::replace(s.begin(), s.end(), '.', host.nls.numeric.decimal);
        return s;
    }
    default:
        return {};
    }
}

Date toDate(const V &v, const FnHost &host)
{
    switch (v.kind) {
    case ValueKind::Date:
    case ValueKind::Timestamp:
        return plainOf(v.date, host.fnTimeZone());
    case ValueKind::Text:
    case ValueKind::Lob:
        return parseDate(v.str, host.fnDateFormat(), currentDate());
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS:
        throw oraError(932, {"DATE", typeNameOf(v)});
    default:
        throw oraError(932, {"DATE", "NUMBER"});
    }
}

int compareV(const V &a, const V &b, const FnHost &host)
{
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    if (isInterval(a) || isInterval(b)) {
        // Text converts to the interval's kind; nothing else compares.
        const V &iv = isInterval(a) ? a : b;
        const bool ym = iv.kind == ValueKind::IntervalYM;
        const auto as = [&](const V &v) {
            return v.kind == ValueKind::Text ? intervalFromText(v.str, ym) : v;
        };
        const V x = as(a), y = as(b);
        if (x.kind != y.kind)
            throw oraError(932, {typeNameOf(iv), typeNameOf(&iv == &a ? b : a)});
        return x.num.compare(y.num);
    }
    bool aDate = a.kind == ValueKind::Date || a.kind == ValueKind::Timestamp;
    bool bDate = b.kind == ValueKind::Date || b.kind == ValueKind::Timestamp;
    if (isBinaryFloating(a) || isBinaryFloating(b)) {
        if (aDate || bDate)
            throw oraError(932, {"DATE", typeNameOf(isBinaryFloating(a) ? a : b)});
        return compareBinary(a, b);
    }
    if (a.kind == ValueKind::Number || b.kind == ValueKind::Number) {
        if (aDate || bDate)
            throw oraError(932, {"DATE", "NUMBER"});
        return toNumber(a).compare(toNumber(b));
    }
    if (aDate || bDate) {
        // Text meeting a timestamp reads by the session's timestamp format
        // (the zoned one for a zoned value), as the session writes them.
        const auto readAs = [&](const V &text, const V &other) -> V {
            const bool isText = text.kind == ValueKind::Text || (text.kind == ValueKind::Lob && !text.binary);
            if (!isText || other.kind != ValueKind::Timestamp)
                return text;
            V r;
            r.kind = ValueKind::Timestamp;
            r.date = parseDate(text.str, host.fnTimestampFormat(other.date.zoned), currentDate());
            if (other.date.zoned && !r.date.zoned)
                r.date = withZone(r.date, host.fnTimeZone());
            return r;
        };
        if (a.kind == ValueKind::Timestamp || b.kind == ValueKind::Timestamp) {
            const V ra = readAs(a, b), rb = readAs(b, a);
            if (ra.kind != a.kind || rb.kind != b.kind)
                return compareV(ra, rb, host);
        }
        // A zoned value meets another by the instants: the plain one taken
        // in the session's zone.
        const auto zoned = [](const V &v) { return v.kind == ValueKind::Timestamp && (v.date.zoned || v.date.local); };
        if (zoned(a) || zoned(b)) {
            const TimeZone session = host.fnTimeZone();
            const auto instant = [&](const V &v) {
                return v.kind == ValueKind::Timestamp || v.kind == ValueKind::Date ? v.date : toDate(v, host);
            };
            const Date x = instant(a), y = instant(b);
            const int64_t sx = utcSeconds(x, session), sy = utcSeconds(y, session);
            if (sx != sy)
                return sx < sy ? -1 : 1;
            return x.nanos < y.nanos ? -1 : (x.nanos > y.nanos ? 1 : 0);
        }
        return compareDates(toDate(a, host), toDate(b, host));
    }
    if (a.kind == ValueKind::Raw && b.kind == ValueKind::Raw)
        return sign(a.str.compare(b.str));
    return sign(toText(a, host).compare(toText(b, host)));
}

namespace {
const char kRowidAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void put(std::string &s, int64_t v, int width)
{
    for (int i = width - 1; i >= 0; --i)
        s += kRowidAlphabet[(v >> (6 * i)) & 63];
}

bool get(const std::string &s, size_t at, int width, int64_t &out)
{
    out = 0;
    for (int i = 0; i < width; ++i) {
        const char *p = strchr(kRowidAlphabet, s[at + i]);
        if (!p || !*p)
            return false;
        out = (out << 6) | (p - kRowidAlphabet);
    }
    return true;
}
} // namespace

// OOOOOO FFF BBBBBB RRR: data object, relative file 4, block and row slot
// derived from the internal row number (which never changes for a row).
std::string makeRowid(int64_t objectId, int64_t row)
{
    std::string s;
    put(s, objectId, 6);
    put(s, 4, 3);
    put(s, (row >> 10) + 8, 6);
    put(s, row & 1023, 3);
    return s;
}

bool parseRowid(const std::string &text, int64_t &objectId, int64_t &row)
{
    if (text.size() != 18)
        return false;
    int64_t file, block, slot;
    if (!get(text, 0, 6, objectId) || !get(text, 6, 3, file) || !get(text, 9, 6, block) ||
        !get(text, 15, 3, slot))
        return false;
    if (block < 8 || slot > 1023)
        return false;
    row = ((block - 8) << 10) | slot;
    return true;
}

} // namespace vnsim

namespace vnsim {

Value Value::table(std::map<int64_t, Value> elements)
{
    Value v;
    v.kind = ValueKind::Table;
    v.elements = std::make_shared<std::map<int64_t, Value>>(std::move(elements));
    return v;
}

const std::map<int64_t, Value> &Value::tableElements() const
{
    static const std::map<int64_t, Value> none;
    return elements ? *elements : none;
}

std::map<int64_t, Value> &Value::tableForWrite()
{
    if (!elements)
        elements = std::make_shared<std::map<int64_t, Value>>();
    else if (elements.use_count() > 1)
        elements = std::make_shared<std::map<int64_t, Value>>(*elements);
    return *elements;
}

Value Value::number(std::string canonical)
{
    Value v;
    v.kind = ValueKind::Number;
    v.text = Decimal::parse(canonical).toString();
    return v;
}

Value Value::fromText(std::string s)
{
    Value v;
    if (!s.empty()) {
        v.kind = ValueKind::Text;
        v.text = std::move(s);
    }
    return v;
}

Value Value::raw(std::string bytes)
{
    Value v;
    if (!bytes.empty()) {
        v.kind = ValueKind::Raw;
        v.text = std::move(bytes);
    }
    return v;
}

Value Value::fromDate(const Date &d)
{
    Value v;
    v.kind = ValueKind::Date;
    v.date = d;
    return v;
}

namespace {

// Names of Oracle's languages and territories whose month and day names,
// formats and sorts this server does not model.
bool realNlsName(const std::string &param, const std::string &v)
{
    static const std::set<std::string> languages = {
        "ARABIC", "BRAZILIAN PORTUGUESE", "BULGARIAN", "CANADIAN FRENCH", "CATALAN", "CROATIAN", "CZECH", "DANISH",
        "DUTCH", "EGYPTIAN", "ESTONIAN", "FINNISH", "FRENCH", "GERMAN", "GERMAN DIN", "GREEK", "HEBREW", "HUNGARIAN",
        "ICELANDIC", "INDONESIAN", "ITALIAN", "JAPANESE", "KOREAN", "LATIN AMERICAN SPANISH", "LATVIAN", "LITHUANIAN",
        "MEXICAN SPANISH", "NORWEGIAN", "POLISH", "PORTUGUESE", "ROMANIAN", "RUSSIAN", "SIMPLIFIED CHINESE", "SLOVAK",
        "SLOVENIAN", "SPANISH", "SWEDISH", "THAI", "TRADITIONAL CHINESE", "TURKISH", "UKRAINIAN", "VIETNAMESE"};
    static const std::set<std::string> territories = {
        "AUSTRALIA", "AUSTRIA", "BELGIUM", "BRAZIL", "CANADA", "CHINA", "CZECH REPUBLIC", "DENMARK", "EGYPT",
        "FINLAND", "FRANCE", "GERMANY", "GREECE", "HONG KONG", "HUNGARY", "INDIA", "INDONESIA", "IRELAND", "ISRAEL",
        "ITALY", "JAPAN", "KOREA", "MEXICO", "NETHERLANDS", "NEW ZEALAND", "NORWAY", "POLAND", "PORTUGAL", "RUSSIA",
        "SINGAPORE", "SPAIN", "SWEDEN", "SWITZERLAND", "TAIWAN", "THAILAND", "TURKEY", "UNITED KINGDOM", "VIETNAM"};
    static const std::set<std::string> sorts = {
        "ARABIC", "CZECH", "DANISH", "DUTCH", "FRENCH", "GENERIC_M", "GERMAN", "GERMAN_DIN", "GREEK", "HUNGARIAN",
        "ITALIAN", "JAPANESE", "JAPANESE_M", "KOREAN_M", "NORWEGIAN", "POLISH", "PUNCTUATION", "RUSSIAN",
        "SCHINESE_PINYIN_M", "SCHINESE_RADICAL_M", "SCHINESE_STROKE_M", "SPANISH", "SWEDISH", "TCHINESE_RADICAL_M",
        "TCHINESE_STROKE_M", "WEST_EUROPEAN", "XGERMAN", "XSPANISH", "XWEST_EUROPEAN"};
    if (param == "NLS_TERRITORY")
        return territories.count(v) > 0;
    if (param == "NLS_SORT") {
        std::string base = v;
        for (const char *suffix : {"_CI", "_AI"})
            if (base.size() > 3 && base.compare(base.size() - 3, 3, suffix) == 0)
                base.resize(base.size() - 3);
        return base == "BINARY" || sorts.count(base) > 0;
    }
    return languages.count(v) > 0;
}

} // namespace

void checkNlsValue(const std::string &param, const std::string &value, int unknownCode)
{
    const bool modelled = param == "NLS_TERRITORY" ? value == "AMERICA"
                          : param == "NLS_SORT"    ? value == "BINARY"
                          // With a BINARY sort every comparison is binary.
                          : param == "NLS_COMP" ? value == "BINARY" || value == "ANSI" || value == "LINGUISTIC"
                                                : value == "AMERICAN" || value == "ENGLISH";
    if (modelled)
        return;
    if (param != "NLS_COMP" && realNlsName(param, value))
        throw oraError(3001);
    throw oraError(unknownCode);
}

NumericChars numericCharsOf(const std::string &value, int unknownCode)
{
    auto bad = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '<' || c == '>'; };
    if (value.size() != 2 || value[0] == value[1] || bad(value[0]) || bad(value[1]) ||
        (static_cast<unsigned char>(value[0]) & 0x80) || (static_cast<unsigned char>(value[1]) & 0x80))
        throw oraError(unknownCode);
    return {value[0], value[1]};
}

SessionNls nlsArgument(const std::string &text, const SessionNls &session)
{
    SessionNls out = session;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string key;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
            key += char(std::toupper(static_cast<unsigned char>(text[i++])));
        skipBlanks();
        if (key.empty() || i >= text.size() || text[i] != '=')
            throw oraError(12702);
        ++i;
        skipBlanks();
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            const size_t close = text.find('\'', i + 1);
            if (close == std::string::npos)
                throw oraError(12702);
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
                value += char(std::toupper(static_cast<unsigned char>(text[i++])));
        }
        if (key != "NLS_NUMERIC_CHARACTERS")
            for (char &c : value)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        if (key == "NLS_NUMERIC_CHARACTERS") {
            out.numeric = numericCharsOf(value, 12702);
        } else if (key == "NLS_DATE_LANGUAGE" || key == "NLS_LANGUAGE") {
            checkNlsValue("NLS_DATE_LANGUAGE", value, 12702);
            out.dateLanguage = value;
        } else if (key == "NLS_CURRENCY" || key == "NLS_ISO_CURRENCY" || key == "NLS_DUAL_CURRENCY" ||
                 key == "NLS_CALENDAR")
            throw oraError(3001);
        else
            throw oraError(12702);
        skipBlanks();
    }
    return out;
}

} // namespace vnsim
