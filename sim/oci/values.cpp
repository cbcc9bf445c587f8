#include "oci/values.h"

#include "engine/types/binfloat.h"
#include "engine/types/datetime.h"
#include "engine/types/number.h"
#include "engine/types/values.h"

#include <algorithm>
#include <charconv>

#include <cmath>
#include <cstring>

namespace vnsim::oci {

namespace {

template <class T> T load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(void *p, T v) { std::memcpy(p, &v, sizeof v); }

char *elem(const Slot &s, ub4 i)
{
    if (!s.valuep)
        return nullptr;
    ub4 skip = s.valueSkip ? s.valueSkip : static_cast<ub4>(std::max<sb4>(s.valueSz, 0));
    return static_cast<char *>(s.valuep) + static_cast<size_t>(skip) * i;
}

void setInd(const Slot &s, ub4 i, sb2 v)
{
    if (s.indp)
        store<sb2>(static_cast<char *>(s.indp) + static_cast<size_t>(s.indSkip) * i, v);
}
void setLen(const Slot &s, ub4 i, size_t n)
{
    if (s.lenp)
        store<ub2>(reinterpret_cast<char *>(s.lenp) + static_cast<size_t>(s.lenSkip) * i,
                   static_cast<ub2>(std::min<size_t>(n, 65535)));
}
void setRcode(const Slot &s, ub4 i, ub2 v)
{
    if (s.rcodep)
        store<ub2>(reinterpret_cast<char *>(s.rcodep) + static_cast<size_t>(s.rcodeSkip) * i, v);
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

Decimal numberOf(const Value &v)
{
    switch (v.kind) {
    case ValueKind::Number:
    case ValueKind::Text:
        return Decimal::parse(v.text);
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble:
        return toNumber(fromValue(v));
    default:
        throw oraError(932, {"NUMBER", v.kind == ValueKind::Date ? "DATE" : "BINARY"});
    }
}

Value numberValue(const Decimal &d) { return Value::number(d.toString()); }

// A NUMBER's nearest double. Its text is decimal already: read as it stands
// it gives the double the Decimal would, without parsing it twice.
double doubleOfNumber(const Value &v)
{
    if (v.kind == ValueKind::Number) {
        double d = 0;
        const char *end = v.text.data() + v.text.size();
        const auto r = std::from_chars(v.text.data(), end, d);
        if (r.ec == std::errc() && r.ptr == end)
            return d;
    }
    return numberOf(v).toDouble();
}

// Whether a BINARY_FLOAT/DOUBLE buffer holds a float; ORA-01460 when its
// size is not that of its type.
bool binaryIsSingle(const Slot &s)
{
    const bool single = s.dty == SQLT_BFLOAT || s.dty == SQLT_IBFLOAT;
    if (s.valueSz != (single ? 4 : 8))
        throw oraError(1460);
    return single;
}

// A NUMBER's canonical text that is a plain integer of at most 18 digits.
bool plainInteger(const std::string &t, int64_t &out)
{
    size_t n = t.size();
    if (n == 0 || n > 19)
        return false;
    auto r = std::from_chars(t.data(), t.data() + n, out);
    return r.ec == std::errc() && r.ptr == t.data() + n && (t[0] == '-' ? n <= 19 : n <= 18);
}

// The shortest text that reads back as the same double, as a NUMBER.
Decimal decimalOfDouble(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return Decimal::parse(std::string(buf, static_cast<size_t>(r.ptr - buf)));
}

} // namespace

bool convertsText(const std::shared_ptr<Conn> &conn)
{
    return conn && conn->clientCharset != kAL32UTF8 && conn->clientCharset != OCI_UTF8_ID;
}

namespace {

std::string nlsDateFormat(const std::shared_ptr<Conn> &conn)
{
    return conn && conn->session ? conn->session->nlsDateFormat() : std::string("DD-MON-RR");
}

// A datetime's fields as the client sees them: a WITH LOCAL TIME ZONE value
// in the session's time zone.
Date clientFields(const Date &d, const std::shared_ptr<Conn> &conn)
{
    return d.local ? plainOf(d, conn && conn->session ? conn->session->timeZone() : localTimeZone()) : d;
}

// A datetime format whose bare FF elements (outside quoted text) show
// `digits` digits; with none, FF and the radix character before it go.
std::string withFractionDigits(const std::string &fmt, int digits)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c == '"')
            quoted = !quoted;
        const bool ff = !quoted && (c == 'F' || c == 'f') && i + 1 < fmt.size() &&
                        (fmt[i + 1] == 'F' || fmt[i + 1] == 'f') &&
                        (i + 2 >= fmt.size() || fmt[i + 2] < '0' || fmt[i + 2] > '9');
        if (!ff) {
            out.push_back(c);
            continue;
        }
        ++i;
        if (digits > 0) {
            out += "FF" + std::to_string(std::min(digits, 9));
        } else if (!out.empty() && (out.back() == 'X' || out.back() == 'x' || out.back() == '.')) {
            out.pop_back();
        }
    }
    return out;
}

} // namespace

std::string lobContent(const LobRef &ref, const std::shared_ptr<Conn> &conn)
{
    if (ref.row == 0 && ref.kind != LobKind::BFile)
        return ref.temporary.content();
    if (!conn || !conn->session)
        throw oraError(1012);
    uint64_t n = conn->session->lobLength(ref);
    if (n == 0)
        return {};
    return conn->session->lobRead(ref, 1, n);
}

namespace {

// The decimal character a number's text reaches the client with: the
// session's, once any session here changed its numeric characters.
char clientDecimal(const Value &v, const std::shared_ptr<Conn> &conn)
{
    if (!numericCharsChanged.load(std::memory_order_relaxed) || !conn || !conn->session)
        return '.';
    if (v.kind != ValueKind::Number && v.kind != ValueKind::BinaryFloat &&
        v.kind != ValueKind::BinaryDouble)
        return '.';
    return conn->session->nlsDecimalCharacter();
}

std::string withDecimal(std::string text, char decimal)
{
    if (decimal != '.')
        std::replace(text.begin(), text.end(), '.', decimal);
    return text;
}

} // namespace

std::string valueText(const Value &v, const std::shared_ptr<Conn> &conn, int fsPrecision)
{
    switch (v.kind) {
    case ValueKind::Null: return {};
    case ValueKind::Number: return withDecimal(v.text, clientDecimal(v, conn));
    case ValueKind::Text:
    case ValueKind::IntervalYM:
    case ValueKind::IntervalDS: return v.text;
    case ValueKind::Raw: return hex(v.text);
    case ValueKind::Date:
        return formatDate(v.date, nlsDateFormat(conn));
    case ValueKind::Timestamp: {
        // NLS_TIMESTAMP_FORMAT (NLS_TIMESTAMP_TZ_FORMAT for a zoned value);
        // FF without digits shows the column's fractional precision.
        const bool zoned = v.date.zoned;
        std::string fmt = conn && conn->session
                              ? conn->session->nlsTimestampFormat(zoned)
                              : std::string(zoned ? "DD-MON-RR HH.MI.SSXFF AM TZR"
                                                  : "DD-MON-RR HH.MI.SSXFF AM");
        if (fsPrecision >= 0)
            fmt = withFractionDigits(fmt, fsPrecision);
        return formatDateAs(clientFields(v.date, conn), fmt,
                            zoned ? DateType::Zoned : DateType::Timestamp);
    }
    case ValueKind::Lob: return lobContent(v.lob, conn);
    case ValueKind::Cursor: throw oraError(932, {"CHAR", "CURSOR"});
    case ValueKind::Table: throw oraError(932, {"CHAR", "TABLE"});
    case ValueKind::BinaryFloat:
    case ValueKind::BinaryDouble: return withDecimal(binaryText(fromValue(v)), clientDecimal(v, conn));
    }
    return {};
}

std::string encodeOraNumber(const Decimal &d)
{
    if (d.isZero())
        return std::string(1, static_cast<char>(0x80));
    std::string digits = d.digits();
    int exp = d.exponent();
    if (exp % 2 != 0) {
        digits.insert(digits.begin(), '0');
        ++exp;
    }
    if (digits.size() % 2)
        digits.push_back('0');
    std::vector<int> pairs;
    for (size_t i = 0; i < digits.size() && pairs.size() < 20; i += 2)
        pairs.push_back((digits[i] - '0') * 10 + (digits[i + 1] - '0'));
    while (!pairs.empty() && pairs.back() == 0)
        pairs.pop_back();
    int e100 = exp / 2 - 1;
    std::string out;
    if (!d.isNegative()) {
        out.push_back(static_cast<char>(193 + e100));
        for (int p : pairs)
            out.push_back(static_cast<char>(p + 1));
    } else {
        out.push_back(static_cast<char>(62 - e100));
        for (int p : pairs)
            out.push_back(static_cast<char>(101 - p));
        if (pairs.size() < 20)
            out.push_back(static_cast<char>(102));
    }
    return out;
}

std::optional<Decimal> decodeOraNumber(const unsigned char *p, size_t n)
{
    if (n == 0)
        return std::nullopt;
    if (p[0] == 0x80)
        return Decimal{};
    bool neg = p[0] < 0x80;
    int e100 = neg ? 62 - p[0] : p[0] - 193;
    std::string digits;
    for (size_t i = 1; i < n; ++i) {
        int b = p[i];
        if (neg && b == 102)
            break;
        int digit = neg ? 101 - b : b - 1;
        if (digit < 0 || digit > 99)
            return std::nullopt;
        digits.push_back(static_cast<char>('0' + digit / 10));
        digits.push_back(static_cast<char>('0' + digit % 10));
    }
    if (digits.empty())
        return std::nullopt;
    return Decimal::tryParse((neg ? "-." : ".") + digits + "E" + std::to_string((e100 + 1) * 2));
}

bool supportedType(ub2 dty)
{
    switch (dty) {
    case SQLT_CHR: case SQLT_NUM: case SQLT_INT: case SQLT_FLT: case SQLT_STR: case SQLT_VNU:
    case SQLT_LNG: case SQLT_DAT: case SQLT_BIN: case SQLT_LBI: case SQLT_UIN: case SQLT_AFC:
    case SQLT_CLOB: case SQLT_BLOB: case SQLT_BFILEE: case SQLT_CFILEE: case SQLT_RSET:
    case SQLT_BFLOAT: case SQLT_BDOUBLE: case SQLT_IBFLOAT: case SQLT_IBDOUBLE:
        return true;
    default:
        return false;
    }
}

namespace {
// The bytes element i of a slot holds: its length, never past the element.
size_t elementLength(const Slot &s, ub4 i)
{
    const size_t cap = static_cast<size_t>(std::max<sb4>(s.valueSz, 0));
    const size_t len = s.lenp ? load<ub2>(reinterpret_cast<char *>(s.lenp) + static_cast<size_t>(s.lenSkip) * i)
                              : cap;
    return std::min(len, cap);
}

// Element i of an input slot when it is NULL, text or an integer, read
// without a Value; false for the other types.
bool readPlain(const Slot &s, ub4 i, BindCell &c)
{
    c.kind = BindCell::Kind::Null;
    if (s.indp) {
        sb2 ind = load<sb2>(static_cast<char *>(s.indp) + static_cast<size_t>(s.indSkip) * i);
        if (ind < 0)
            return true;
    }
    if (s.dty == SQLT_RSET)
        return true;
    const char *p = elem(s, i);
    if (!p)
        return true;
    const size_t len = elementLength(s, i);
    switch (s.dty) {
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
    case SQLT_STR:
        c.kind = BindCell::Kind::Text;
        c.text = p;
        c.size = s.dty == SQLT_STR ? strnlen(p, static_cast<size_t>(s.valueSz)) : len;
        return true;
    case SQLT_INT:
    case SQLT_UIN: {
        int64_t v = 0;
        bool sign = s.dty == SQLT_INT;
        // Each branch widens on its own: a conditional over int32_t and
        // uint32_t would turn -10 into 4294967286.
        switch (s.valueSz) {
        case 1: v = sign ? int64_t{load<int8_t>(p)} : int64_t{load<uint8_t>(p)}; break;
        case 2: v = sign ? int64_t{load<int16_t>(p)} : int64_t{load<uint16_t>(p)}; break;
        case 4: v = sign ? int64_t{load<int32_t>(p)} : int64_t{load<uint32_t>(p)}; break;
        case 8: v = sign ? load<int64_t>(p) : static_cast<int64_t>(load<uint64_t>(p)); break;
        default: throw oraError(1460);
        }
        c.kind = BindCell::Kind::Integer;
        c.integer = v;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

void readCell(const Slot &s, ub4 i, const std::shared_ptr<Conn> &conn, BindCell &c)
{
    if (!readPlain(s, i, c)) {
        c.kind = BindCell::Kind::Value;
        c.value = readElement(s, i, conn);
    } else if (c.kind == BindCell::Kind::Text && convertsText(conn)) {
        c.kind = BindCell::Kind::Value;
        c.value = Value::fromText(
            fromClientText(std::string_view(c.text, c.size), conn->clientCharset));
    }
}

uint64_t wireBytes(const BindCell &c)
{
    switch (c.kind) {
    case BindCell::Kind::Null: return 0;
    case BindCell::Kind::Integer: {
        char digits[24];
        return uint64_t(std::to_chars(digits, digits + sizeof digits, c.integer).ptr - digits);
    }
    case BindCell::Kind::Text: return c.size;
    default: return wireBytes(c.value);
    }
}

Value readElement(const Slot &s, ub4 i, const std::shared_ptr<Conn> &conn)
{
    BindCell c;
    if (readPlain(s, i, c)) {
        switch (c.kind) {
        case BindCell::Kind::Text:
            if (convertsText(conn))
                return Value::fromText(
                    fromClientText(std::string_view(c.text, c.size), conn->clientCharset));
            return Value::fromText(std::string(c.text, c.size));
        case BindCell::Kind::Integer: {
            // An integer's digits are its canonical text already.
            Value n;
            n.kind = ValueKind::Number;
            n.text = std::to_string(c.integer);
            return n;
        }
        default:
            return Value::null();
        }
    }
    const char *p = elem(s, i);
    const size_t len = elementLength(s, i);
    switch (s.dty) {
    case SQLT_FLT: {
        double v = s.valueSz == 4 ? load<float>(p) : s.valueSz == 8 ? load<double>(p) : NAN;
        if (s.valueSz != 4 && s.valueSz != 8)
            throw oraError(1460);
        // Beyond NUMBER's range a double stays one: a BINARY_DOUBLE column
        // takes it, a NUMBER refuses it there (ORA-01426).
        if (!std::isfinite(v) || std::fabs(v) >= 1e126)
            return toValue(binaryV(v, false));
        return numberValue(decimalOfDouble(v));
    }
    case SQLT_BFLOAT:
    case SQLT_IBFLOAT:
    case SQLT_BDOUBLE:
    case SQLT_IBDOUBLE: {
        const bool single = binaryIsSingle(s);
        return toValue(binaryV(single ? double(load<float>(p)) : load<double>(p), single));
    }
    case SQLT_NUM:
    case SQLT_VNU: {
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        size_t n = s.dty == SQLT_VNU ? u[0] : len;
        if (s.dty == SQLT_VNU)
            ++u;
        if (n == 0 && s.dty == SQLT_VNU)
            return Value::null();
        auto d = decodeOraNumber(u, std::min<size_t>(n, 21));
        if (!d)
            throw oraError(1722);
        return numberValue(*d);
    }
    case SQLT_DAT: {
        auto d = decodeDat(reinterpret_cast<const unsigned char *>(p));
        if (!d)
            throw oraError(1841);
        return Value::fromDate(*d);
    }
    case SQLT_BIN:
    case SQLT_LBI:
        if (len == 0)
            return Value::null();
        return Value::raw(std::string(p, len));
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE:
    case SQLT_CFILEE: {
        void *loc = load<void *>(p);
        auto *l = static_cast<LobLoc *>(lookup(loc, 0));
        if (!l || (l->type != OCI_DTYPE_LOB && l->type != OCI_DTYPE_FILE))
            throw oraError(22275);
        Value v;
        // An uninitialised locator is NULL of its own kind: a temporary LOB
        // made in it (DBMS_LOB.CREATETEMPORARY) is a BLOB for a BLOB's.
        if (!l->init) {
            v.lob.kind = s.dty == SQLT_BLOB ? LobKind::Blob : s.dty == SQLT_CLOB ? LobKind::Clob : LobKind::BFile;
            return v;
        }
        v.kind = ValueKind::Lob;
        v.lob = l->ref;
        return v;
    }
    default:
        throw oraError(3001);
    }
}

std::string pieceBytes(ub2 dty, const Value &v, const std::shared_ptr<Conn> &conn)
{
    if (v.isNull())
        return {};
    if ((dty == SQLT_BIN || dty == SQLT_LBI) && (v.kind == ValueKind::Raw || v.kind == ValueKind::Text))
        return v.text;
    if ((dty == SQLT_BIN || dty == SQLT_LBI) && v.kind == ValueKind::Lob)
        return lobContent(v.lob, conn);
    if (convertsText(conn))
        return toClientText(valueText(v, conn), conn->clientCharset);
    return valueText(v, conn);
}

Value pieceValue(ub2 dty, const std::string &bytes)
{
    if (dty == SQLT_BIN || dty == SQLT_LBI)
        return bytes.empty() ? Value::null() : Value::raw(bytes);
    return Value::fromText(bytes);
}

void openCursorInto(Stmt *target, std::shared_ptr<Cursor> cur, const std::shared_ptr<Conn> &conn);

void writeElement(const Slot &s, ub4 i, const Value &v, const std::shared_ptr<Conn> &conn,
                  bool &truncated, int fsPrecision)
{
    char *p = elem(s, i);
    if (v.isNull()) {
        if (!s.indp && s.dty != SQLT_CLOB && s.dty != SQLT_BLOB && s.dty != SQLT_BFILEE &&
            s.dty != SQLT_CFILEE)
            throw oraError(1405);
        setInd(s, i, -1);
        setRcode(s, i, 1405);
        setLen(s, i, 0);
        if (p && (s.dty == SQLT_CLOB || s.dty == SQLT_BLOB || s.dty == SQLT_BFILEE ||
                  s.dty == SQLT_CFILEE)) {
            if (auto *l = static_cast<LobLoc *>(lookup(load<void *>(p), 0))) {
                l->init = false;
                l->ref = LobRef{};
            }
        }
        return;
    }
    if (!p)
        throw oraError(1009);
    const size_t cap = static_cast<size_t>(std::max<sb4>(s.valueSz, 0));
    auto fitText = [&](std::string_view text, bool pad, bool nul, bool bytes) {
        size_t room = nul ? (cap > 0 ? cap - 1 : 0) : cap;
        size_t n = text.size();
        bool cut = n > room;
        if (cut)
            n = bytes ? room : utf8Fit(text, room);
        std::memcpy(p, text.data(), n);
        size_t len = n;
        if (pad && n < cap) {
            std::memset(p + n, ' ', cap - n);
            len = cap;
        }
        if (nul && cap > 0)
            p[n] = 0;
        setLen(s, i, len);
        if (cut) {
            truncated = true;
            setInd(s, i, static_cast<sb2>(std::min<size_t>(text.size(), 32767)));
            setRcode(s, i, 1406);
        } else {
            setInd(s, i, 0);
            setRcode(s, i, 0);
        }
    };
    // texts, numbers and intervals are handed out without a copy
    const bool direct = v.kind == ValueKind::Text ||
                        (v.kind == ValueKind::Number && clientDecimal(v, conn) == '.') ||
                        v.kind == ValueKind::IntervalYM || v.kind == ValueKind::IntervalDS;
    // A value already in the client's bytes is copied once, straight into
    // the define: a fetch hands out millions of them.
    auto asIs = [&] { return direct && (!convertsText(conn) || clientTextAsIs(v.text, conn->clientCharset)); };
    // the text in the client's character set
    auto clientForm = [&]() -> std::string {
        std::string text = direct ? v.text : valueText(v, conn, fsPrecision);
        return convertsText(conn) ? toClientText(text, conn->clientCharset) : text;
    };
    switch (s.dty) {
    case SQLT_CHR:
    case SQLT_LNG:
        if (asIs())
            fitText(v.text, false, false, false);
        else
            fitText(clientForm(), false, false, false);
        return;
    case SQLT_AFC:
        if (asIs())
            fitText(v.text, true, false, false);
        else
            fitText(clientForm(), true, false, false);
        return;
    case SQLT_STR:
        if (asIs())
            fitText(v.text, false, true, false);
        else
            fitText(clientForm(), false, true, false);
        return;
    case SQLT_BIN:
    case SQLT_LBI:
        fitText(pieceBytes(s.dty, v, conn), false, false, true);
        return;
    case SQLT_INT:
    case SQLT_UIN: {
        int64_t quick = 0;
        if (v.kind == ValueKind::Number && s.valueSz == 4 && s.dty == SQLT_INT &&
            plainInteger(v.text, quick) && quick >= INT32_MIN && quick <= INT32_MAX) {
            store<int32_t>(p, static_cast<int32_t>(quick));
            break;
        }
        Decimal d = numberOf(v).round(0);
        bool sign = s.dty == SQLT_INT;
        auto fits = [&](int64_t lo, int64_t hi) {
            return !(d < Decimal::fromInt(lo)) && !(Decimal::fromInt(hi) < d);
        };
        bool ok = false;
        switch (s.valueSz) {
        case 1: ok = sign ? fits(INT8_MIN, INT8_MAX) : fits(0, UINT8_MAX); break;
        case 2: ok = sign ? fits(INT16_MIN, INT16_MAX) : fits(0, UINT16_MAX); break;
        case 4: ok = sign ? fits(INT32_MIN, INT32_MAX) : fits(0, UINT32_MAX); break;
        case 8: ok = sign ? fits(INT64_MIN, INT64_MAX) : fits(0, INT64_MAX); break;
        default: throw oraError(1460);
        }
        if (!ok)
            throw oraError(1455);
        int64_t x = d.toInt64();
        switch (s.valueSz) {
        case 1: store<int8_t>(p, static_cast<int8_t>(x)); break;
        case 2: store<int16_t>(p, static_cast<int16_t>(x)); break;
        case 4: store<int32_t>(p, static_cast<int32_t>(x)); break;
        default: store<int64_t>(p, x); break;
        }
        break;
    }
    case SQLT_BFLOAT:
    case SQLT_IBFLOAT:
    case SQLT_BDOUBLE:
    case SQLT_IBDOUBLE: {
        const bool single = binaryIsSingle(s);
        const double d = toBinary(fromValue(v), single).fp;
        if (single)
            store<float>(p, static_cast<float>(d));
        else
            store<double>(p, d);
        break;
    }
    case SQLT_FLT: {
        // A floating value goes as it is, NaN and the infinities too.
        double d = v.kind == ValueKind::BinaryFloat || v.kind == ValueKind::BinaryDouble
                       ? fromValue(v).fp
                       : doubleOfNumber(v);
        if (s.valueSz == 4)
            store<float>(p, static_cast<float>(d));
        else if (s.valueSz == 8)
            store<double>(p, d);
        else
            throw oraError(1460);
        break;
    }
    case SQLT_NUM:
    case SQLT_VNU: {
        std::string b = encodeOraNumber(numberOf(v));
        size_t need = b.size() + (s.dty == SQLT_VNU ? 1 : 0);
        if (cap < need)
            throw oraError(1460);
        if (s.dty == SQLT_VNU) {
            p[0] = static_cast<char>(b.size());
            std::memcpy(p + 1, b.data(), b.size());
        } else {
            std::memcpy(p, b.data(), b.size());
        }
        setLen(s, i, need);
        setInd(s, i, 0);
        setRcode(s, i, 0);
        return;
    }
    case SQLT_DAT: {
        Date t;
        if (v.kind == ValueKind::Date || v.kind == ValueKind::Timestamp)
            t = clientFields(v.date, conn);
        else if (v.kind == ValueKind::Text)
            t = parseDate(v.text, nlsDateFormat(conn), currentDate());
        else
            throw oraError(932, {"DATE", "NUMBER"});
        unsigned char b[7];
        encodeDat(t, b);
        std::memcpy(p, b, 7);
        setLen(s, i, 7);
        break;
    }
    case SQLT_CLOB:
    case SQLT_BLOB:
    case SQLT_BFILEE:
    case SQLT_CFILEE: {
        auto *l = static_cast<LobLoc *>(lookup(load<void *>(p), 0));
        if (!l || (l->type != OCI_DTYPE_LOB && l->type != OCI_DTYPE_FILE))
            throw oraError(22275);
        l->init = true;
        l->open = false;
        l->reading = false;
        l->writing = false;
        if (v.kind == ValueKind::Lob) {
            l->ref = v.lob;
        } else {
            l->ref = LobRef{};
            l->ref.kind = s.dty == SQLT_BLOB ? LobKind::Blob : LobKind::Clob;
            l->ref.temporary.assign(pieceBytes(s.dty == SQLT_BLOB ? SQLT_BIN : SQLT_CHR, v, conn), s.dty == SQLT_BLOB);
        }
        setLen(s, i, sizeof(void *));
        break;
    }
    case SQLT_RSET: {
        if (v.kind != ValueKind::Cursor || !v.cursor)
            throw oraError(932, {"CURSOR", "CHAR"});
        auto *t = as<Stmt>(load<void *>(p), OCI_HTYPE_STMT);
        if (!t)
            throw oraError(1001);
        openCursorInto(t, v.cursor, conn);
        setLen(s, i, sizeof(void *));
        break;
    }
    default: throw oraError(3001);
    }
    setInd(s, i, 0);
    setRcode(s, i, 0);
}

void LentLobs::lend(const Slot &s, ub4 i, const Value &v)
{
    if ((s.dty != SQLT_CLOB && s.dty != SQLT_BLOB) || v.kind != ValueKind::Lob || v.lob.row != 0)
        return;
    auto *l = static_cast<LobLoc *>(lookup(load<void *>(elem(s, i)), 0));
    if (!l || l->type != OCI_DTYPE_LOB || l->ref.row != 0 || !(l->ref.temporary == v.lob.temporary))
        return;
    loans_.push_back({l, l->ref.temporary.lend()});
    l->ref.temporary = TempLob();
}

void LentLobs::giveBack()
{
    // Newest first: a locator bound twice lent its LOB to the first.
    for (auto loan = loans_.rbegin(); loan != loans_.rend(); ++loan)
        loan->loc->ref.temporary = loan->lent.back();
    loans_.clear();
}

bool sameValue(const Value &a, const Value &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ValueKind::Null: return true;
    case ValueKind::Date:
    case ValueKind::Timestamp:
        return a.date.year == b.date.year && a.date.month == b.date.month &&
               a.date.day == b.date.day && a.date.hour == b.date.hour &&
               a.date.minute == b.date.minute && a.date.second == b.date.second &&
               a.date.nanos == b.date.nanos && a.date.zoned == b.date.zoned &&
               a.date.tzMinutes == b.date.tzMinutes && a.date.tzRegion == b.date.tzRegion &&
               a.date.local == b.date.local;
    case ValueKind::Lob:
        return a.lob.table == b.lob.table && a.lob.column == b.lob.column &&
               a.lob.row == b.lob.row && a.lob.temporary == b.lob.temporary;
    case ValueKind::Cursor: return a.cursor == b.cursor;
    case ValueKind::Table: {
        const auto &x = a.tableElements(), &y = b.tableElements();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second))
                return false;
        return true;
    }
    default: return a.text == b.text;
    }
}

uint64_t wireBytes(const Value &v)
{
    switch (v.kind) {
    case ValueKind::Null: return 0;
    case ValueKind::Date: return 7;
    case ValueKind::Timestamp: return v.date.zoned ? 13 : 11;
    // A locator.
    case ValueKind::Lob: return 86;
    case ValueKind::Cursor: return 4;
    case ValueKind::Table: {
        uint64_t n = 0;
        for (const auto &[index, element] : v.tableElements())
            n += wireBytes(element);
        return n;
    }
    default: return v.text.size();
    }
}

uint64_t wireBytes(const std::vector<Value> &values)
{
    uint64_t n = 0;
    for (const Value &v : values)
        n += wireBytes(v);
    return n;
}

} // namespace vnsim::oci
