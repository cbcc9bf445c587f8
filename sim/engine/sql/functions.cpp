// Oracle's operators and built-in functions as SQLite functions over the
// encodings of values.h. Every failure is reported with Oracle's record text.
#include "engine/types/values.h"
#include "engine/sql/sql.h"
#include "engine/types/interval.h"
#include "engine/types/binfloat.h"
#include "engine/sql/functions_p.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace vnsim {

namespace {

using Args = std::vector<V>;
using Fn = std::function<V(FnHost &, const Args &)>;

struct Registered {
    Fn fn;
    bool nullIn; // any NULL argument gives NULL without calling fn
};

// Code points of a UTF-8 string as byte offsets (plus the end).
std::string charSub(const std::string &s, size_t from, size_t count)
{
    auto st = charStarts(s);
    size_t n = st.size() - 1;
    if (from >= n)
        return {};
    size_t to = std::min(n, from + count);
    return s.substr(st[from], st[to] - st[from]);
}

std::string toUpper(std::string s)
{
    for (auto &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

int64_t intArg(const V &v)
{
    return toNumber(v).trunc(0).toInt64();
}

V boolV(bool b)
{
    return numberV(Decimal::fromInt(b ? 1 : 0));
}

// The longest head of s within `bytes` of its character set (AL16UTF16
// when national, else the database's UTF-8), whole characters only.
std::string headWithinBytes(std::string s, size_t bytes, bool national = false)
{
    if (national) {
        size_t n = 0, used = 0;
        for (; n < s.size(); ++n) {
            const auto c = static_cast<unsigned char>(s[n]);
            if ((c & 0xC0) == 0x80)
                continue;
            used += nationalCharBytes(c);
            if (used > bytes)
                break;
        }
        s.resize(n);
        return s;
    }
    if (s.size() <= bytes)
        return s;
    size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

// `cap` bounds the result in bytes of its character set (SQL's VARCHAR2 and
// NVARCHAR2 keep 4000): the padding stops growing there, whatever length was
// asked for.
std::string padText(const std::string &s, int64_t len, const std::string &fill, bool left, size_t cap = SIZE_MAX,
                    bool national = false)
{
    if (len <= 0 || fill.empty())
        return {};
    size_t n = charLength(s);
    if (size_t(len) <= n)
        return headWithinBytes(charSub(s, 0, size_t(len)), cap, national);
    std::string padding;
    size_t need = size_t(len) - n, fn = charLength(fill);
    // Two bytes of AL16UTF16 are at most three of UTF-8.
    const size_t grow = national && cap != SIZE_MAX ? cap / 2 * 3 : cap;
    while (need > 0 && padding.size() <= grow) {
        size_t take = std::min(need, fn);
        padding += charSub(fill, 0, take);
        need -= take;
    }
    return headWithinBytes(left ? padding + s : s + padding, cap, national);
}

// x to an integer power, exact and then rounded once, so that a negative
// power of a number whose positive one is past NUMBER's range still answers
// (10 to -126 is 1E-126), and one below the range is zero.
Decimal integerPower(const Decimal &x, int64_t n)
{
    if (x.isZero()) {
        if (n < 0)
            throw oraError(1476);
        return n == 0 ? Decimal::fromInt(1) : Decimal();
    }
    const ScaledInteger s = scaledOf(x); // x = num / 10^scale
    const unsigned long k = static_cast<unsigned long>(n < 0 ? -n : n);
    mpz_class num, den, ten = 10;
    mpz_pow_ui(num.get_mpz_t(), s.num.get_mpz_t(), k);
    const long tens = s.scale * long(k);
    mpz_pow_ui(den.get_mpz_t(), ten.get_mpz_t(), static_cast<unsigned long>(tens < 0 ? -tens : tens));
    if (tens < 0) {
        num *= den;
        den = 1;
    }
    if (n >= 0)
        return decimalOfRatio(num, den);
    // The reciprocal keeps the sign in its numerator.
    return decimalOfRatio(num < 0 ? mpz_class(-den) : den, abs(num));
}

Fn padFunction(bool left, size_t cap = SIZE_MAX, bool national = false)
{
    return [=](FnHost &h, const Args &a) {
        return textV(padText(toText(a[0], h), intArg(a[1]), a.size() > 2 ? toText(a[2], h) : " ", left, cap, national));
    };
}

// A value of a client's SQL cut at 4000 bytes of its character set.
Fn textWithin(bool national)
{
    return [=](FnHost &, const Args &a) {
        if (a[0].kind != ValueKind::Text || a[0].str.size() <= kSqlTextBytes / (national ? 2 : 1))
            return a[0];
        return textV(headWithinBytes(a[0].str, kSqlTextBytes, national));
    };
}

// CONCAT in a client's SQL: ORA-01489 past 4000 bytes of its character set,
// unless a LOB takes part.
Fn concatWithin(bool national)
{
    return [=](FnHost &h, const Args &a) {
        std::string s = toText(a[0], h) + toText(a[1], h);
        if (sqlTextBytes(s, national) > kSqlTextBytes && a[0].kind != ValueKind::Lob && a[1].kind != ValueKind::Lob)
            throw oraError(1489);
        return textV(std::move(s));
    };
}

// SUBSTR's start (from 0) and length over n units (characters or bytes)
// from its arguments; none for an empty result.
std::optional<std::pair<int64_t, int64_t>> substringRange(int64_t n, const Args &a)
{
    int64_t pos = intArg(a[1]);
    if (pos == 0)
        pos = 1;
    if (pos < 0)
        pos = n + pos + 1;
    if (pos < 1 || pos > n)
        return std::nullopt;
    const int64_t len = a.size() > 2 ? intArg(a[2]) : n;
    if (len < 1)
        return std::nullopt;
    return std::make_pair(pos - 1, std::min(len, n - pos + 1));
}

// INSTR over the units of s that start at starts (their end last): the
// unit where the occurrence a[3] of sub begins, searching from a[2]
// (backwards when negative); 0 when there is none.
V instrAt(const std::string &s, const std::string &sub, const Args &a, const std::vector<size_t> &starts)
{
    const int64_t pos = a.size() > 2 ? intArg(a[2]) : 1;
    const int64_t occ = a.size() > 3 ? intArg(a[3]) : 1;
    if (pos == 0 || occ <= 0)
        throw OraError(1428, "ORA-01428: argument '" + std::to_string(occ) + "' is out of range");
    const int64_t n = int64_t(starts.size()) - 1;
    int64_t found = 0;
    if (pos > 0) {
        for (int64_t i = pos - 1; i < n; ++i)
            if (s.compare(starts[size_t(i)], sub.size(), sub) == 0 && ++found == occ)
                return numberV(Decimal::fromInt(i + 1));
    } else {
        for (int64_t i = n + pos; i >= 0; --i)
            if (s.compare(starts[size_t(i)], sub.size(), sub) == 0 && ++found == occ)
                return numberV(Decimal::fromInt(i + 1));
    }
    return numberV(Decimal());
}

// The DATE a clock shows at a moment: its fields, without fraction or zone.
Date wallClockDate(Date d)
{
    d.nanos = 0;
    d.zoned = false;
    d.tzMinutes = 0;
    d.tzRegion.clear();
    return d;
}

// GREATEST (want 1) and LEAST (-1) compare as their first value is typed:
// after text every value is text, so '10' is less than 9; after a number,
// text is read as a number.
V greatestOrLeast(FnHost &h, const std::vector<V> &a, int want)
{
    const bool text = a[0].kind == ValueKind::Text;
    V best = a[0];
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i].isNull())
            return V();
        V v = text && a[i].kind != ValueKind::Text ? textV(toText(a[i], h)) : a[i];
        if (compareV(v, best, h) * want > 0)
            best = std::move(v);
    }
    if (a[0].kind == ValueKind::Number && best.kind == ValueKind::Text)
        return numberV(toNumber(best));
    return best;
}

std::string trimSet(const std::string &s, const std::string &set, bool leading, bool trailing)
{
    auto st = charStarts(s);
    size_t n = st.size() - 1, a = 0, b = n;
    auto inSet = [&](size_t i) {
        std::string c = s.substr(st[i], st[i + 1] - st[i]);
        return set.find(c) != std::string::npos;
    };
    if (leading)
        while (a < b && inSet(a))
            ++a;
    if (trailing)
        while (b > a && inSet(b - 1))
            --b;
    return s.substr(st[a], st[b] - st[a]);
}

bool likeMatch(const std::string &s, size_t si, const std::string &p, size_t pi, int esc)
{
    while (pi < p.size()) {
        char c = p[pi];
        if (esc >= 0 && c == char(esc)) {
            if (pi + 1 >= p.size())
                throw OraError(1424, "ORA-01424: missing or illegal character following the "
                                     "escape character");
            if (si >= s.size() || s[si] != p[pi + 1])
                return false;
            ++si;
            pi += 2;
            continue;
        }
        if (c == '%') {
            while (pi < p.size() && p[pi] == '%')
                ++pi;
            if (pi == p.size())
                return true;
            for (size_t k = si; k <= s.size(); ++k)
                if (likeMatch(s, k, p, pi, esc))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (c == '_') {
            // One character, not one byte.
            ++si;
            while (si < s.size() && (static_cast<unsigned char>(s[si]) & 0xC0) == 0x80)
                ++si;
            ++pi;
            continue;
        }
        if (s[si] != c)
            return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

} // namespace

V numericResult(const V &a, const V &b, char op)
{
    if (isInterval(a) || isInterval(b))
        return intervalArithmetic(a, b, op);
    bool ad = a.kind == ValueKind::Date || a.kind == ValueKind::Timestamp;
    bool bd = b.kind == ValueKind::Date || b.kind == ValueKind::Timestamp;
    if (op == '+' && (ad || bd)) {
        if (ad && bd)
            throw OraError(975, "ORA-00975: date + date not allowed");
        const V &d = ad ? a : b;
        const V &n = ad ? b : a;
        return dateV(addDays(d.date, toNumber(n)));
    }
    if (op == '-' && ad) {
        // Two DATEs differ by days; with a TIMESTAMP the difference is exact.
        if (bd && (a.kind == ValueKind::Timestamp || b.kind == ValueKind::Timestamp))
            return datetimeDifference(a, b);
        if (bd)
            return numberV(daysBetween(a.date, b.date));
        return dateV(addDays(a.date, -toNumber(b)));
    }
    if (ad || bd)
        throw oraError(932, {"NUMBER", "DATE"});
    if (isBinaryFloating(a) || isBinaryFloating(b))
        return binaryArithmetic(a, b, op);
    Decimal x = toNumber(a), y = toNumber(b);
    switch (op) {
    case '+':
        return numberV(x + y);
    case '-':
        return numberV(x - y);
    case '*':
        return numberV(x * y);
    default:
        return numberV(x / y);
    }
}

namespace {

} // namespace

V rawFromHex(const std::string &h)
{
    std::string s = h.size() % 2 ? "0" + h : h, out;
    for (size_t i = 0; i < s.size(); i += 2) {
        auto nib = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            throw OraError(1465, "ORA-01465: invalid hex number");
        };
        out += char(nib(s[i]) * 16 + nib(s[i + 1]));
    }
    return rawV(out);
}

namespace {

int compareChar(const V &a, const V &b, FnHost &h)
{
    if ((a.padded || b.padded) && a.kind == ValueKind::Text && b.kind == ValueKind::Text) {
        auto rt = [](std::string s) {
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s;
        };
        int c = rt(a.str).compare(rt(b.str));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return compareV(a, b, h);
}

V callStoredV(FnHost &h, const Args &a)
{
    Args rest(a.begin() + 1, a.end());
    return h.fnCallStored(a[0].str, rest);
}

// The instant d stands for, as UTC fields without a zone.
Date sysExtractUtc(const Date &d, const TimeZone &session = {})
{
    return plainOf(inZone(d, TimeZone{}, session), TimeZone{});
}

// A parsed value as WITH TIME ZONE: its own zone, else the session's.
V zonedV(const Date &d, const FnHost &h)
{
    V v = dateV(d.zoned ? d : withZone(d, h.fnTimeZone()));
    v.kind = ValueKind::Timestamp;
    return v;
}

V toCharV(FnHost &h, const Args &a)
{
    const V &v = a[0];
    if (v.isNull())
        return {};
    if (a.size() < 2 || a[1].isNull()) {
        if (a.size() >= 2)
            return {};
        return textV(toText(v, h));
    }
    // An interval has one text form; Oracle ignores the format.
    if (isInterval(v))
        return textV(intervalText(v));
    std::string fmt = toText(a[1], h);
    const SessionNls nls = a.size() > 2 && !a[2].isNull() ? nlsArgument(toText(a[2], h), h.nls) : h.nls;
    // The translator adds the fractional digits of a timestamp's type.
    const int fracDigits = a.size() > 3 && !a[3].isNull() ? int(intArg(a[3])) : -1;
    // A local value prints in the session's zone, as a TIMESTAMP.
    if (v.kind == ValueKind::Date || v.kind == ValueKind::Timestamp)
        return textV(formatDateAs(v.date.local ? plainOf(v.date, h.fnTimeZone()) : v.date, fmt,
                                  v.kind == ValueKind::Date ? DateType::Date
                                  : v.date.zoned            ? DateType::Zoned
                                                            : DateType::Timestamp,
                                  fracDigits));
    // TO_CHAR of a character value with a number format converts first.
    return textV(formatNumber(toNumber(v), fmt, nls.numeric));
}

// The state of the walks of hierarchical queries run on this thread (a
// walk runs within one call): the ids given out and, per walk, the keys of
// the row being expanded and of its ancestors. SQLite expands the rows
// depth-first, so the row at level n replaces whatever stood at n and below.
struct WalkState {
    struct Path {
        std::vector<std::string> keys;
        std::unordered_map<std::string, int> count;
        void visit(size_t level, const std::string &key)
        {
            if (level == 0)
                level = 1;
            if (keys.size() >= level && keys[level - 1] == key) {
                truncate(level);
                return;
            }
            truncate(level - 1);
            keys.push_back(key);
            ++count[key];
        }
        void truncate(size_t n)
        {
            while (keys.size() > n) {
                if (--count[keys.back()] == 0)
                    count.erase(keys.back());
                keys.pop_back();
            }
        }
        bool onPath(const std::string &key) const { return count.count(key) > 0; }
    };
    int64_t nextId = 0;
    std::unordered_map<int64_t, Path> paths;
    Path &enter(int64_t walk)
    {
        // A walk's statement is translated once and may run many times; the
        // ids never repeat, so old walks may be forgotten.
        if (paths.size() > 64 && !paths.count(walk))
            paths.clear();
        return paths[walk];
    }
};

WalkState &walkState()
{
    thread_local WalkState w;
    return w;
}

const std::vector<std::pair<const char *, std::pair<int, Registered>>> &table()
{
    using P = std::pair<const char *, std::pair<int, Registered>>;
    static const std::vector<P> t = {
        {"vn_add", {2, {[](FnHost &, const Args &a) { return numericResult(a[0], a[1], '+'); }, true}}},
        {"vn_sub", {2, {[](FnHost &, const Args &a) { return numericResult(a[0], a[1], '-'); }, true}}},
        {"vn_mul", {2, {[](FnHost &, const Args &a) { return numericResult(a[0], a[1], '*'); }, true}}},
        {"vn_div", {2, {[](FnHost &, const Args &a) { return numericResult(a[0], a[1], '/'); }, true}}},
        {"vn_neg",
         {1, {[](FnHost &, const Args &a) {
                  if (isBinaryFloating(a[0]))
                      return binaryV(-a[0].fp, a[0].kind == ValueKind::BinaryFloat);
                  return isInterval(a[0]) ? negateInterval(a[0]) : numberV(-toNumber(a[0]));
              },
              true}}},
        {"vn_to_binary_float", {-1, {[](FnHost &, const Args &a) { return toBinary(a[0], true); }, true}}},
        {"vn_to_binary_double", {-1, {[](FnHost &, const Args &a) { return toBinary(a[0], false); }, true}}},
        {"vn_to_yminterval",
         {1, {[](FnHost &h, const Args &a) { return intervalFromText(toText(a[0], h), true); }, true}}},
        {"vn_to_dsinterval",
         {1, {[](FnHost &h, const Args &a) { return intervalFromText(toText(a[0], h), false); }, true}}},
        {"vn_numtoyminterval",
         {2, {[](FnHost &h, const Args &a) { return intervalFromNumber(toNumber(a[0]), toText(a[1], h), true); },
              true}}},
        {"vn_numtodsinterval",
         {2, {[](FnHost &h, const Args &a) { return intervalFromNumber(toNumber(a[0]), toText(a[1], h), false); },
              true}}},
        // A datetime difference as DAY TO SECOND: two DATEs differ by days.
        {"vn_ds_span",
         {2, {[](FnHost &h, const Args &a) {
                  const V v = a[0].kind == ValueKind::Number ? intervalDS((a[0].num * Decimal::fromInt(86400)).round(9))
                                                             : a[0];
                  return convertForColumn(v, a[1].str, h);
              }, true}}},
        // EXTRACT from an interval; datetimes go through their format model.
        {"vn_extract",
         {2, {[](FnHost &h, const Args &a) {
                  const std::string field = toText(a[0], h);
                  if (isInterval(a[1]))
                      return numberV(extractInterval(a[1], field));
                  if (a[1].kind == ValueKind::Number)
                      throw oraError(30076);
                  const bool zoned = a[1].kind == ValueKind::Timestamp && a[1].date.zoned;
                  if (field.rfind("TIMEZONE_", 0) == 0) {
                      if (!zoned)
                          throw oraError(30076);
                      const Date &z = a[1].date;
                      if (field == "TIMEZONE_REGION")
                          return textV(z.tzRegion.empty() ? "UNKNOWN" : z.tzRegion);
                      if (field == "TIMEZONE_ABBR")
                          return textV(z.tzRegion.empty() ? "UNK" : zoneAbbreviation(z));
                      return numberV(Decimal::fromInt(field == "TIMEZONE_HOUR" ? z.tzMinutes / 60 : z.tzMinutes % 60));
                  }
                  static const std::map<std::string, std::string> formats = {
                      {"YEAR", "YYYY"}, {"MONTH", "MM"}, {"DAY", "DD"},
                      {"HOUR", "HH24"}, {"MINUTE", "MI"}, {"SECOND", "SS"}};
                  // The fields of a zoned value are taken in UTC.
                  const Date d = zoned ? sysExtractUtc(a[1].date) : toDate(a[1], h);
                  Decimal n = Decimal::parse(formatDate(d, formats.at(field)));
                  if (field == "SECOND" && a[1].kind == ValueKind::Timestamp)
                      n = n + Decimal::fromInt(d.nanos) / Decimal::fromInt(1000000000);
                  return numberV(n);
              }, true}}},
        {"vn_n", {1, {[](FnHost &, const Args &a) { return numberV(toNumber(a[0])); }, true}}},
        {"vn_concat",
         {2, {[](FnHost &h, const Args &a) { return textV(toText(a[0], h) + toText(a[1], h)); }, false}}},
        {"vn_concat_sql", {2, {concatWithin(false), false}}},
        {"vn_nconcat_sql", {2, {concatWithin(true), false}}},
        {"vn_cmp",
         {2, {[](FnHost &h, const Args &a) { return numberV(Decimal::fromInt(compareV(a[0], a[1], h))); }, true}}},
        {"vn_eq", {2, {[](FnHost &h, const Args &a) { return boolV(compareV(a[0], a[1], h) == 0); }, true}}},
        {"vn_ne", {2, {[](FnHost &h, const Args &a) { return boolV(compareV(a[0], a[1], h) != 0); }, true}}},
        {"vn_lt", {2, {[](FnHost &h, const Args &a) { return boolV(compareV(a[0], a[1], h) < 0); }, true}}},
        {"vn_le", {2, {[](FnHost &h, const Args &a) { return boolV(compareV(a[0], a[1], h) <= 0); }, true}}},
        {"vn_gt", {2, {[](FnHost &h, const Args &a) { return boolV(compareV(a[0], a[1], h) > 0); }, true}}},
        {"vn_ge", {2, {[](FnHost &h, const Args &a) { return boolV(compareV(a[0], a[1], h) >= 0); }, true}}},
        // CHAR column against a bind: blank-padded when the bind is CHAR.
        {"vn_eqc", {2, {[](FnHost &h, const Args &a) { return boolV(compareChar(a[0], a[1], h) == 0); }, true}}},
        {"vn_nec", {2, {[](FnHost &h, const Args &a) { return boolV(compareChar(a[0], a[1], h) != 0); }, true}}},
        {"vn_ltc", {2, {[](FnHost &h, const Args &a) { return boolV(compareChar(a[0], a[1], h) < 0); }, true}}},
        {"vn_lec", {2, {[](FnHost &h, const Args &a) { return boolV(compareChar(a[0], a[1], h) <= 0); }, true}}},
        {"vn_gtc", {2, {[](FnHost &h, const Args &a) { return boolV(compareChar(a[0], a[1], h) > 0); }, true}}},
        {"vn_gec", {2, {[](FnHost &h, const Args &a) { return boolV(compareChar(a[0], a[1], h) >= 0); }, true}}},
        // DECODE's comparison: NULL matches NULL.
        {"vn_deq",
         {2, {[](FnHost &h, const Args &a) {
                  if (a[0].isNull() || a[1].isNull())
                      return boolV(a[0].isNull() && a[1].isNull());
                  return boolV(compareV(a[0], a[1], h) == 0);
              }, false}}},
        {"vn_like",
         {-1, {[](FnHost &h, const Args &a) {
                   int esc = -1;
                   if (a.size() > 2) {
                       std::string e = toText(a[2], h);
                       if (e.size() != 1)
                           throw OraError(1425, "ORA-01425: escape character must be character "
                                                "string of length 1");
                       esc = static_cast<unsigned char>(e[0]);
                   }
                   return boolV(likeMatch(toText(a[0], h), 0, toText(a[1], h), 0, esc));
               }, true}}},
        {"vn_in",
         {-1, {[](FnHost &h, const Args &a) {
                   if (a[0].isNull())
                       return V();
                   bool sawNull = false;
                   for (size_t i = 1; i < a.size(); ++i) {
                       if (a[i].isNull())
                           sawNull = true;
                       else if (compareV(a[0], a[i], h) == 0)
                           return boolV(true);
                   }
                   return sawNull ? V() : boolV(false);
               }, false}}},
        {"vn_substr",
         {-1, {[](FnHost &h, const Args &a) {
                   std::string s = toText(a[0], h);
                   const auto r = substringRange(int64_t(charLength(s)), a);
                   if (!r)
                       return V();
                   return textV(charSub(s, size_t(r->first), size_t(r->second)));
               }, true}}},
        {"vn_instr",
         {-1, {[](FnHost &h, const Args &a) {
                   const std::string s = toText(a[0], h);
                   return instrAt(s, toText(a[1], h), a, charStarts(s));
               }, true}}},
        {"vn_to_clob",
         {1, {[](FnHost &h, const Args &a) {
                  if (a[0].kind == ValueKind::Lob && !a[0].binary)
                      return a[0];
                  if (a[0].kind == ValueKind::Lob)
                      throw oraError(932, {"CHAR", "BLOB"});
                  V v;
                  v.kind = ValueKind::Lob;
                  v.str = toText(a[0], h);
                  return v;
              }, true}}},
        // SUBSTRB: positions and lengths in bytes; a character cut at
        // either end leaves a blank for each of its bytes taken.
        {"vn_substrb",
         {-1, {[](FnHost &h, const Args &a) {
                   const std::string s = toText(a[0], h);
                   const auto r = substringRange(int64_t(s.size()), a);
                   if (!r)
                       return V();
                   std::string out = s.substr(size_t(r->first), size_t(r->second));
                   const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
                   for (size_t i = 0; i < out.size() && continuation(out[i]); ++i)
                       out[i] = ' ';
                   size_t lead = out.size();
                   while (lead > 0 && continuation(out[lead - 1]))
                       --lead;
                   if (lead > 0) {
                       const unsigned char c = static_cast<unsigned char>(out[lead - 1]);
                       const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                       if (out.size() - (lead - 1) < need)
                           std::fill(out.begin() + long(lead - 1), out.end(), ' ');
                   }
                   return textV(std::move(out));
               }, true}}},
        // INSTRB: the byte where the occurrence starts.
        {"vn_instrb",
         {-1, {[](FnHost &h, const Args &a) {
                   const std::string s = toText(a[0], h);
                   std::vector<size_t> bytes(s.size() + 1);
                   std::iota(bytes.begin(), bytes.end(), size_t(0));
                   return instrAt(s, toText(a[1], h), a, bytes);
               }, true}}},
        {"vn_length",
         {1, {[](FnHost &h, const Args &a) {
                  return numberV(Decimal::fromInt(int64_t(charLength(toText(a[0], h)))));
              }, true}}},
        {"vn_lengthb",
         {1, {[](FnHost &h, const Args &a) {
                  return numberV(Decimal::fromInt(int64_t(
                      a[0].kind == ValueKind::Raw ? a[0].str.size() : toText(a[0], h).size())));
              }, true}}},
        {"vn_upper", {1, {[](FnHost &h, const Args &a) { return textV(upperLetters(toText(a[0], h))); }, true}}},
        {"vn_lower", {1, {[](FnHost &h, const Args &a) { return textV(lowerLetters(toText(a[0], h))); }, true}}},
        {"vn_initcap",
         {1, {[](FnHost &h, const Args &a) { return textV(initcapLetters(toText(a[0], h))); }, true}}},
        {"vn_lpad", {-1, {padFunction(true), true}}},
        {"vn_rpad", {-1, {padFunction(false), true}}},
        // A client's SQL: the padded value is cut at 4000 bytes, of the
        // database's character set or of the national one.
        {"vn_lpad_sql", {-1, {padFunction(true, kSqlTextBytes), true}}},
        {"vn_rpad_sql", {-1, {padFunction(false, kSqlTextBytes), true}}},
        {"vn_lpad_nsql", {-1, {padFunction(true, kSqlTextBytes, true), true}}},
        {"vn_rpad_nsql", {-1, {padFunction(false, kSqlTextBytes, true), true}}},
        {"vn_text_sql", {1, {textWithin(false), true}}},
        {"vn_ntext_sql", {1, {textWithin(true), true}}},
        {"vn_ltrim",
         {-1, {[](FnHost &h, const Args &a) {
                   return textV(trimSet(toText(a[0], h), a.size() > 1 ? toText(a[1], h) : " ", true, false));
               }, true}}},
        {"vn_rtrim",
         {-1, {[](FnHost &h, const Args &a) {
                   return textV(trimSet(toText(a[0], h), a.size() > 1 ? toText(a[1], h) : " ", false, true));
               }, true}}},
        // vn_trim(mode 0 both/1 leading/2 trailing, char, value)
        {"vn_trim",
         {3, {[](FnHost &h, const Args &a) {
                  int64_t mode = intArg(a[0]);
                  std::string set = toText(a[1], h);
                  if (charLength(set) != 1)
                      throw OraError(30001, "ORA-30001: trim set should have only one character");
                  return textV(trimSet(toText(a[2], h), set, mode != 2, mode != 1));
              }, true}}},
        {"vn_replace",
         {-1, {[](FnHost &h, const Args &a) {
                   if (a[0].isNull())
                       return V();
                   std::string s = toText(a[0], h);
                   std::string from = a[1].isNull() ? "" : toText(a[1], h);
                   std::string to = a.size() > 2 && !a[2].isNull() ? toText(a[2], h) : "";
                   if (from.empty())
                       return textV(s);
                   std::string out;
                   size_t i = 0, k;
                   while ((k = s.find(from, i)) != std::string::npos) {
                       out += s.substr(i, k - i) + to;
                       i = k + from.size();
                   }
                   return textV(out + s.substr(i));
               }, false}}},
        {"vn_translate",
         {3, {[](FnHost &h, const Args &a) {
                  std::string s = toText(a[0], h), from = toText(a[1], h), to = toText(a[2], h);
                  auto fs = charStarts(from), ts = charStarts(to), ss = charStarts(s);
                  std::string out;
                  for (size_t i = 0; i + 1 < ss.size(); ++i) {
                      std::string c = s.substr(ss[i], ss[i + 1] - ss[i]);
                      size_t k = 0;
                      for (; k + 1 < fs.size(); ++k)
                          if (from.compare(fs[k], fs[k + 1] - fs[k], c) == 0)
                              break;
                      if (k + 1 == fs.size())
                          out += c;
                      else if (k + 1 < ts.size())
                          out += to.substr(ts[k], ts[k + 1] - ts[k]);
                  }
                  return textV(out);
              }, true}}},
        {"vn_to_char", {-1, {toCharV, false}}},
        // Stored functions; vn_calld for those declared DETERMINISTIC.
        {"vn_call", {-1, {[](FnHost &h, const Args &a) { return callStoredV(h, a); }, false}}},
        {"vn_calld", {-1, {[](FnHost &h, const Args &a) { return callStoredV(h, a); }, false}}},
        {"vn_fire", {-1, {[](FnHost &h, const Args &a) { return h.fnFireTrigger(a); }, false}}},
        // A read of rows that cannot be read: the error the argument holds.
        {"vn_unreadable",
         {1, {[](FnHost &h, const Args &a) -> V {
                  const std::string message = toText(a[0], h);
                  throw OraError(std::atoi(message.c_str() + 4), message);
              }, false}}},
        // Whether a condition's text names a column (not a function of the
        // same name): the columns a check constraint reads.
        {"vn_names_column",
         {2, {[](FnHost &h, const Args &a) {
                  const std::string column = toText(a[1], h);
                  std::vector<Token> t;
                  try {
                      t = lex(toText(a[0], h));
                  } catch (const OraError &) {
                      return boolV(false);
                  }
                  for (size_t k = 0; k < t.size(); ++k)
                      if ((t[k].kind == Token::Ident || t[k].kind == Token::QIdent) && t[k].text == column &&
                          !(k + 1 < t.size() && t[k + 1].kind == Token::Op && t[k + 1].text == "("))
                          return boolV(true);
                  return boolV(false);
              }, true}}},
        {"vn_to_date",
         {-1, {[](FnHost &h, const Args &a) {
                   if (a[0].kind == ValueKind::Date)
                       return a[0];
                   std::string fmt = a.size() > 1 ? toText(a[1], h) : h.fnDateFormat();
                   return dateV(parseDate(toText(a[0], h), fmt, currentDate()));
               }, true}}},
        {"vn_to_timestamp",
         {-1, {[](FnHost &h, const Args &a) {
                   std::string fmt = a.size() > 1 ? toText(a[1], h) : h.fnTimestampFormat(false);
                   V v = dateV(plainOf(parseDate(toText(a[0], h), fmt, currentDate()), h.fnTimeZone()));
                   v.kind = ValueKind::Timestamp;
                   return v;
               }, true}}},
        // Zoned values: without a zone of its own, a value takes the session's.
        {"vn_to_timestamp_tz",
         {-1, {[](FnHost &h, const Args &a) {
                   std::string fmt = a.size() > 1 ? toText(a[1], h) : h.fnTimestampFormat(true);
                   return zonedV(parseDate(toText(a[0], h), fmt, currentDate()), h);
               }, true}}},
        {"vn_from_tz",
         {2, {[](FnHost &h, const Args &a) {
                  if (a[0].kind != ValueKind::Timestamp || a[0].date.zoned || a[0].date.local)
                      throw oraError(932, {"TIMESTAMP", a[0].kind == ValueKind::Timestamp ? "TIMESTAMP WITH TIME ZONE"
                                                        : a[0].kind == ValueKind::Date  ? "DATE"
                                                                                         : "CHAR"});
                  V v = a[0];
                  v.date = withZone(v.date, parseTimeZone(toText(a[1], h)));
                  return v;
              }, true}}},
        // AT TIME ZONE: the zone's text (NULL: the session's).
        {"vn_at_zone",
         {2, {[](FnHost &h, const Args &a) {
                  if (a[0].isNull())
                      return V();
                  if (a[0].kind != ValueKind::Timestamp && a[0].kind != ValueKind::Date)
                      throw oraError(932, {"TIMESTAMP WITH TIME ZONE", a[0].kind == ValueKind::Number ? "NUMBER" : "CHAR"});
                  const TimeZone session = h.fnTimeZone();
                  const TimeZone z = a[1].isNull() ? session : parseTimeZone(toText(a[1], h));
                  V v = a[0];
                  v.kind = ValueKind::Timestamp;
                  v.date = inZone(a[0].date, z, session);
                  return v;
              }, false}}},
        {"vn_sys_extract_utc",
         {1, {[](FnHost &h, const Args &a) {
                  if (a[0].kind != ValueKind::Timestamp)
                      throw oraError(932, {"TIMESTAMP WITH TIME ZONE", a[0].kind == ValueKind::Date ? "DATE" : "CHAR"});
                  V v = a[0];
                  v.date = sysExtractUtc(a[0].date, h.fnTimeZone());
                  return v;
              }, true}}},
        {"vn_sessiontimezone",
         {0, {[](FnHost &h, const Args &) { return textV(timeZoneText(h.fnTimeZone())); }, false}}},
        {"vn_dbtimezone", {0, {[](FnHost &, const Args &) { return textV(timeZoneText(databaseTimeZone())); }, false}}},
        {"vn_current_timestamp",
         {0, {[](FnHost &h, const Args &) {
                  const TimeZone session = h.fnTimeZone();
                  V v = dateV(inZone(h.fnStatementTime(), session, session));
                  v.kind = ValueKind::Timestamp;
                  return v;
              }, false}}},
        {"vn_to_number",
         {-1, {[](FnHost &h, const Args &a) {
                   if (a[0].kind == ValueKind::Number)
                       return a[0];
                   // Converted by value, not through its text: NaN and Inf have no NUMBER.
                   if (isBinaryFloating(a[0]))
                       return numberV(toNumber(a[0]));
                   const NumericChars nc = a.size() > 2 && !a[2].isNull()
                                               ? nlsArgument(toText(a[2], h), h.nls).numeric
                                               : h.nls.numeric;
                   return numberV(parseNumber(toText(a[0], h), a.size() > 1 && !a[1].isNull() ? toText(a[1], h) : "",
                                              nc));
               }, true}}},
        {"vn_trunc",
         {-1, {[](FnHost &h, const Args &a) {
                   if (a[0].kind == ValueKind::Date || a[0].kind == ValueKind::Timestamp)
                       return dateV(truncDate(toDate(a[0], h), a.size() > 1 ? toText(a[1], h) : ""));
                   return numberV(toNumber(a[0]).trunc(a.size() > 1 ? int(intArg(a[1])) : 0));
               }, true}}},
        {"vn_round",
         {-1, {[](FnHost &h, const Args &a) {
                   if (a[0].kind == ValueKind::Date || a[0].kind == ValueKind::Timestamp)
                       return dateV(roundDate(toDate(a[0], h), a.size() > 1 ? toText(a[1], h) : ""));
                   return numberV(toNumber(a[0]).round(a.size() > 1 ? int(intArg(a[1])) : 0));
               }, true}}},
        {"vn_mod", {2, {[](FnHost &, const Args &a) { return numberV(toNumber(a[0]).mod(toNumber(a[1]))); }, true}}},
        {"vn_remainder",
         {2, {[](FnHost &, const Args &a) {
                  Decimal x = toNumber(a[0]), y = toNumber(a[1]);
                  return numberV(x - y * (x / y).round(0));
              }, true}}},
        {"vn_abs", {1, {[](FnHost &, const Args &a) { return numberV(toNumber(a[0]).abs()); }, true}}},
        {"vn_ceil", {1, {[](FnHost &, const Args &a) { return numberV(toNumber(a[0]).ceil()); }, true}}},
        {"vn_floor", {1, {[](FnHost &, const Args &a) { return numberV(toNumber(a[0]).floor()); }, true}}},
        {"vn_bitand",
         {2, {[](FnHost &, const Args &a) {
                  // Integers of the two's complement; the fractions go.
                  auto asInt = [](const Decimal &n) {
                      const Decimal d = n.trunc(0);
                      __int128 v = 0;
                      if (d.exponent() <= 19)
                          for (int i = 0; i < d.exponent(); ++i)
                              v = v * 10 + (size_t(i) < d.digits().size() ? d.digits()[size_t(i)] - '0' : 0);
                      if (d.exponent() > 19 || v > (__int128(1) << 63) - (d.isNegative() ? 0 : 1))
                          throw OraError(1428, "ORA-01428: argument '" + n.toString() + "' is out of range");
                      return int64_t(d.isNegative() ? -v : v);
                  };
                  const int64_t r = asInt(toNumber(a[0])) & asInt(toNumber(a[1]));
                  return numberV(Decimal::parse(std::to_string(r)));
              }, true}}},
        {"vn_sign",
         {1, {[](FnHost &, const Args &a) {
                  Decimal d = toNumber(a[0]);
                  return numberV(Decimal::fromInt(d.isZero() ? 0 : (d.isNegative() ? -1 : 1)));
              }, true}}},
        {"vn_power",
         {2, {[](FnHost &, const Args &a) {
                  if (isBinaryFloating(a[0]) || isBinaryFloating(a[1]))
                      return numberFunctionValue2('p', a[0], a[1]);
                  Decimal x = toNumber(a[0]), y = toNumber(a[1]);
                  if (y.isInteger() && y.abs().toInt64() <= 1000)
                      return numberV(integerPower(x, y.toInt64()));
                  return numberV(numberPower(x, y));
              }, true}}},
        {"vn_sqrt", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Sqrt, a[0]); }, true}}},
        {"vn_exp", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Exp, a[0]); }, true}}},
        {"vn_ln", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Ln, a[0]); }, true}}},
        {"vn_sin", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Sin, a[0]); }, true}}},
        {"vn_cos", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Cos, a[0]); }, true}}},
        {"vn_tan", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Tan, a[0]); }, true}}},
        {"vn_asin", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Asin, a[0]); }, true}}},
        {"vn_acos", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Acos, a[0]); }, true}}},
        {"vn_atan", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Atan, a[0]); }, true}}},
        {"vn_sinh", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Sinh, a[0]); }, true}}},
        {"vn_cosh", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Cosh, a[0]); }, true}}},
        {"vn_tanh", {1, {[](FnHost &, const Args &a) { return numberFunctionValue(NumberFunction::Tanh, a[0]); }, true}}},
        {"vn_log", {2, {[](FnHost &, const Args &a) { return numberFunctionValue2('l', a[0], a[1]); }, true}}},
        {"vn_atan2", {2, {[](FnHost &, const Args &a) { return numberFunctionValue2('a', a[0], a[1]); }, true}}},
        {"vn_greatest", {-1, {[](FnHost &h, const Args &a) { return greatestOrLeast(h, a, 1); }, true}}},
        {"vn_least", {-1, {[](FnHost &h, const Args &a) { return greatestOrLeast(h, a, -1); }, true}}},
        {"vn_add_months",
         {2, {[](FnHost &h, const Args &a) { return dateV(addMonths(toDate(a[0], h), intArg(a[1]))); }, true}}},
        {"vn_months_between",
         {2, {[](FnHost &h, const Args &a) {
                  return numberV(monthsBetween(toDate(a[0], h), toDate(a[1], h)));
              }, true}}},
        {"vn_last_day", {1, {[](FnHost &h, const Args &a) { return dateV(lastDay(toDate(a[0], h))); }, true}}},
        {"vn_next_day",
         {2, {[](FnHost &h, const Args &a) {
                  Date d = toDate(a[0], h);
                  std::string want = toUpper(toText(a[1], h)).substr(0, 3);
                  for (int i = 1; i <= 7; ++i) {
                      Date n = addDays(d, Decimal::fromInt(i));
                      if (toUpper(formatDate(n, "DY")) == want)
                          return dateV(n);
                  }
                  throw OraError(1846, "ORA-01846: not a valid day of the week");
              }, true}}},
        {"vn_sysdate",
         {0, {[](FnHost &h, const Args &) { return dateV(wallClockDate(h.fnStatementTime())); }, false}}},
        {"vn_current_date",
         {0, {[](FnHost &h, const Args &) {
                  const TimeZone session = h.fnTimeZone();
                  return dateV(wallClockDate(inZone(h.fnStatementTime(), session, session)));
              }, false}}},
        {"vn_systimestamp",
         {0, {[](FnHost &h, const Args &) {
                  V v = dateV(h.fnStatementTime());
                  v.kind = ValueKind::Timestamp;
                  return v;
              }, false}}},
        {"vn_user", {0, {[](FnHost &h, const Args &) { return textV(h.fnUser()); }, false}}},
        {"vn_uid", {0, {[](FnHost &h, const Args &) { return numberV(Decimal::fromInt(h.fnUid())); }, false}}},
        {"vn_userenv",
         {1, {[](FnHost &h, const Args &a) {
                  std::string k = toUpper(toText(a[0], h));
                  if (k == "SESSIONID")
                      return numberV(Decimal::fromInt(h.fnSid()));
                  if (k == "LANGUAGE")
                      return textV("AMERICAN_AMERICA.AL32UTF8");
                  if (k == "LANG")
                      return textV("US");
                  if (k == "TERMINAL")
                      return textV("unknown");
                  if (k == "ISDBA")
                      return textV(h.fnContext("USERENV", "ISDBA"));
                  throw OraError(2003, "ORA-02003: invalid USERENV parameter");
              }, true}}},
        {"vn_sys_context",
         {-1, {[](FnHost &h, const Args &a) {
                   return textV(h.fnContext(toUpper(toText(a[0], h)), toUpper(toText(a[1], h))));
               }, true}}},
        {"vn_chr",
         {1, {[](FnHost &, const Args &a) {
                  int64_t n = intArg(a[0]);
                  if (n < 0)
                      throw oraError(1722);
                  // AL32UTF8: the argument is the character's encoded bytes.
                  std::string s;
                  for (int64_t v = n; v > 0; v >>= 8)
                      s.insert(s.begin(), char(v & 0xFF));
                  if (s.empty())
                      s.push_back('\0');
                  return textV(s);
              }, true}}},
        {"vn_ascii",
         {1, {[](FnHost &h, const Args &a) {
                  std::string s = charSub(toText(a[0], h), 0, 1);
                  int64_t v = 0;
                  for (unsigned char c : s)
                      v = v * 256 + c;
                  return numberV(Decimal::fromInt(v));
              }, true}}},
        // UNISTR: backslash and four hex digits is a UTF-16 code unit (two
        // make a surrogate pair), two backslashes are one; anything else
        // after a backslash is ORA-30186.
        {"vn_unistr",
         {1, {[](FnHost &h, const Args &a) {
                  const std::string in = toText(a[0], h);
                  std::string out;
                  auto put = [&out](uint32_t cp) { appendUtf8(out, cp); };
                  auto unit = [&in](size_t at, uint32_t &u) {
                      if (at + 5 > in.size() || in[at] != '\\')
                          return false;
                      u = 0;
                      for (size_t i = at + 1; i < at + 5; ++i) {
                          if (!std::isxdigit(static_cast<unsigned char>(in[i])))
                              return false;
                          u = u * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(in[i]))
                                                    ? in[i] - '0'
                                                    : std::toupper(static_cast<unsigned char>(in[i])) - 'A' + 10);
                      }
                      return true;
                  };
                  for (size_t i = 0; i < in.size();) {
                      if (in[i] != '\\') {
                          out += in[i++];
                          continue;
                      }
                      if (i + 1 < in.size() && in[i + 1] == '\\') {
                          out += '\\';
                          i += 2;
                          continue;
                      }
                      uint32_t u = 0, low = 0;
                      if (!unit(i, u))
                          throw oraError(30186);
                      i += 5;
                      if (u >= 0xD800 && u < 0xDC00 && unit(i, low) && low >= 0xDC00 && low < 0xE000) {
                          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                          i += 5;
                      }
                      put(u);
                  }
                  return textV(out);
              }, true}}},
        {"vn_rawtohex",
         {1, {[](FnHost &h, const Args &a) {
                  return textV(a[0].kind == ValueKind::Raw ? hexOf(a[0].str) : hexOf(toText(a[0], h)));
              }, true}}},
        {"vn_hextoraw",
         {1, {[](FnHost &h, const Args &a) {
                  if (a[0].kind == ValueKind::Raw)
                      return a[0];
                  return rawFromHex(toText(a[0], h));
              }, true}}},
        {"vn_nullif",
         {2, {[](FnHost &h, const Args &a) {
                  if (a[0].isNull())
                      return V();
                  if (!a[1].isNull() && compareV(a[0], a[1], h) == 0)
                      return V();
                  return a[0];
              }, false}}},
        {"vn_nvl2", {3, {[](FnHost &, const Args &a) { return a[0].isNull() ? a[2] : a[1]; }, false}}},
        {"vn_rowid",
         {2, {[](FnHost &, const Args &a) {
                  return textV(makeRowid(intArg(a[0]), intArg(a[1])));
              }, true}}},
        // The internal row number a ROWID text designates (ORA-01410 if malformed).
        {"vn_rowid_row",
         {2, {[](FnHost &h, const Args &a) {
                  int64_t o, r;
                  if (!parseRowid(toText(a[0], h), o, r))
                      throw oraError(1410);
                  return numberV(Decimal::fromInt(o == intArg(a[1]) ? r : -1));
              }, true}}},
        {"vn_nextval", {1, {[](FnHost &h, const Args &a) { return numberV(h.fnNextval(toText(a[0], h))); }, true}}},
        {"vn_currval", {1, {[](FnHost &h, const Args &a) { return numberV(h.fnCurrval(toText(a[0], h))); }, true}}},
        {"vn_col",
         {2, {[](FnHost &h, const Args &a) { return convertForColumn(a[0], a[1].str, h); }, false}}},
        // vn_parthash(n, key...): the hash partition (1 .. n) of a row. Oracle
        // places rows by linear hashing: the hash modulo the next power of
        // two, folded back to the lower power when that partition does not
        // exist yet, so that adding a partition splits exactly one.
        {"vn_parthash",
         {-1, {[](FnHost &, const Args &a) {
                  uint64_t h = 1469598103934665603ull;
                  auto mix = [&h](const std::string &bytes) {
                      for (unsigned char c : bytes)
                          h = (h ^ c) * 1099511628211ull;
                      h = (h ^ 0xff) * 1099511628211ull;
                  };
                  for (size_t i = 1; i < a.size(); ++i) {
                      const V &k = a[i];
                      switch (k.kind) {
                      case ValueKind::Null: mix(""); break;
                      case ValueKind::Number: mix(encodeNumber(k.num)); break;
                      case ValueKind::Date: mix(encodeDate(k.date)); break;
                      case ValueKind::Timestamp: mix(encodeDate(k.date, true)); break;
                      default: mix(k.str); break;
                      }
                  }
                  const uint64_t n = uint64_t(std::max<int64_t>(1, toNumber(a[0]).toInt64()));
                  uint64_t pow2 = 1;
                  while (pow2 < n)
                      pow2 <<= 1;
                  uint64_t part = h % pow2;
                  if (part >= n)
                      part = h % (pow2 >> 1);
                  return numberV(Decimal::fromInt(int64_t(part) + 1));
              }, false}}},
        {"vn_bool", {1, {[](FnHost &, const Args &a) { return a[0]; }, false}}},
        // NTILE's count of buckets: a whole positive number (a fraction is cut).
        {"vn_ntile_buckets",
         {1, {[](FnHost &, const Args &a) {
                  const Decimal n = toNumber(a[0]).trunc(0);
                  if (n < Decimal::fromInt(1))
                      throw oraError(1428, {toNumber(a[0]).toString()});
                  return numberV(Decimal::fromInt(std::min<int64_t>(n.toInt64(), INT32_MAX)));
              }, true}}},
        {"vn_int",
         {1, {[](FnHost &, const Args &a) { return numberV(Decimal::fromInt(toNumber(a[0]).toInt64())); }, true}}},
        {"vn_dump_kind",
         {1, {[](FnHost &, const Args &a) { return textV(std::to_string(int(a[0].kind))); }, false}}},
        // Hierarchical queries (the walk of translate.cpp): a row's id, its
        // path text, and whether a candidate child is one of its ancestors.
        {"vn_hid", {0, {[](FnHost &, const Args &) { return numberV(Decimal::fromInt(++walkState().nextId)); }, false}}},
        {"vn_cbpath",
         {3, {[](FnHost &h, const Args &a) {
                  std::string sep = toText(a[1], h), value = toText(a[2], h);
                  if (!sep.empty() && value.find(sep) != std::string::npos)
                      throw OraError(30004, "ORA-30004: when using SYS_CONNECT_BY_PATH function, cannot have "
                                            "seperator as part of column value");
                  return textV(toText(a[0], h) + sep + value);
              }, false}}},
        {"vn_hcycle",
         {5, {[](FnHost &h, const Args &a) {
                  int64_t walk = intArg(a[0]);
                  if (walk == 0)
                      throw OraError(30009, "ORA-30009: Not enough memory for CONNECT BY operation");
                  size_t level = size_t(intArg(a[2]));
                  WalkState::Path &path = walkState().enter(walk);
                  path.visit(level, toText(a[3], h));
                  if (!path.onPath(toText(a[4], h)))
                      return numberV(Decimal::fromInt(0));
                  if (intArg(a[1]) == 0)
                      throw OraError(1436, "ORA-01436: CONNECT BY loop in user data");
                  return numberV(Decimal::fromInt(1));
              }, false}}},
    };
    return t;
}

// Conditions and the functions of row numbers answer SQLite integers.
bool isConditionFunction(const std::string &name)
{
    static const std::set<std::string> conditions = {
        "vn_eq", "vn_ne", "vn_lt", "vn_le", "vn_gt", "vn_ge", "vn_deq", "vn_like", "vn_in",
        "vn_eqc", "vn_nec", "vn_ltc", "vn_lec", "vn_gtc", "vn_gec",
        "vn_rowid_row", "vn_int", "vn_ntile_buckets", "vn_hid", "vn_hcycle", "vn_parthash", "vn_names_column"};
    return conditions.count(name) > 0;
}

struct Bound {
    const Registered *reg;
    FnHost *host;
    bool asInt;   // conditions answer SQLite integers (1, 0, NULL)
    char op = 0;  // the arithmetic operators: + - * /
};

} // namespace

// A function's failure as SQLite reports it: Oracle's record, or an
// internal error for anything else.
void failedCall(sqlite3_context *ctx, const std::exception &e)
{
    if (const auto *ora = dynamic_cast<const OraError *>(&e)) {
        sqlite3_result_error(ctx, ora->message.c_str(), int(ora->message.size()));
        return;
    }
    std::string m = "ORA-00600: internal error code, arguments: [" + std::string(e.what()) + "]";
    sqlite3_result_error(ctx, m.c_str(), int(m.size()));
}

namespace {

void dispatch(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *b = static_cast<Bound *>(sqlite3_user_data(ctx));
    try {
        Args args;
        args.reserve(size_t(argc));
        for (int i = 0; i < argc; ++i) {
            args.push_back(fromSqlite(argv[i]));
            if (b->reg->nullIn && args.back().isNull()) {
                sqlite3_result_null(ctx);
                return;
            }
        }
        const CallingSession calling(*b->host);
        V r = b->reg->fn(*b->host, args);
        if (b->asInt && r.kind == ValueKind::Number)
            sqlite3_result_int64(ctx, r.num.toInt64());
        else
            toSqlite(ctx, r);
    } catch (const std::exception &e) {
        failedCall(ctx, e);
    }
}

} // namespace

bool smallOperand(sqlite3_value *v, SmallNumber &out)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER) {
        const int64_t i = sqlite3_value_int64(v);
        if (i <= -1000000000000000000 || i >= 1000000000000000000)
            return false;
        out = SmallNumber{i, 0};
        return true;
    }
    if (type != SQLITE_BLOB)
        return false;
    const auto small = smallNumberOf(static_cast<const unsigned char *>(sqlite3_value_blob(v)),
                                     size_t(sqlite3_value_bytes(v)));
    if (small)
        out = *small;
    return small.has_value();
}

void resultSmallNumber(sqlite3_context *ctx, const SmallNumber &v)
{
    unsigned char bytes[kSmallNumberBytes];
    sqlite3_result_blob(ctx, bytes, int(encodeSmallNumber(v, bytes)), SQLITE_TRANSIENT);
}

namespace {

// vn_add, vn_sub, vn_mul and vn_div: numbers of few digits in 64 bits, the
// bytes written as Decimal's would be; everything else (more digits,
// dates, intervals, binary floats, text, an inexact quotient, an error to
// raise) as the operator's registered function answers it.
void arithmetic(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const auto *b = static_cast<const Bound *>(sqlite3_user_data(ctx));
    SmallNumber x, y;
    if (argc == 2 && smallOperand(argv[0], x)) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        if (smallOperand(argv[1], y)) {
            if (const auto r = smallArithmetic(x, y, b->op)) {
                resultSmallNumber(ctx, *r);
                return;
            }
        }
    }
    dispatch(ctx, argc, argv);
}

void destroyBound(void *p)
{
    delete static_cast<Bound *>(p);
}



void columnValue(sqlite3_context *ctx, int argc, sqlite3_value **argv);

} // namespace

std::string hexOf(const std::string &bytes)
{
    static const char *hex = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

struct BuiltinFunction {
    const std::function<V(FnHost &, const std::vector<V> &)> *fn = nullptr;
    bool nullIn = false; // any NULL argument gives NULL without a call
    bool asInt = false;
};

const BuiltinFunction *builtinFunction(const std::string &sqlName)
{
    static const std::unordered_map<std::string, BuiltinFunction> all = [] {
        std::unordered_map<std::string, BuiltinFunction> m;
        for (const auto &entry : table())
            m[entry.first] = BuiltinFunction{&entry.second.second.fn, entry.second.second.nullIn,
                                             isConditionFunction(entry.first)};
        return m;
    }();
    const auto it = all.find(sqlName);
    return it == all.end() ? nullptr : &it->second;
}

V callBuiltin(const BuiltinFunction &f, FnHost &host, const std::vector<V> &args)
{
    if (f.nullIn)
        for (const V &a : args)
            if (a.isNull())
                return {};
    const CallingSession calling(host);
    V r = (*f.fn)(host, args);
    if (f.asInt && r.kind == ValueKind::Number)
        return numberV(Decimal::fromInt(r.num.toInt64()));
    return r;
}

void registerFunctions(sqlite3 *db, FnHost *host)
{
    for (const auto &entry : table()) {
        const bool asInt = isConditionFunction(entry.first);
        static const std::vector<std::pair<std::string, char>> operators = {
            {"vn_add", '+'}, {"vn_sub", '-'}, {"vn_mul", '*'}, {"vn_div", '/'}};
        const auto op = std::find_if(operators.begin(), operators.end(),
                                     [&](const auto &o) { return o.first == entry.first; });
        auto *b = new Bound{&entry.second.second, host, asInt, op == operators.end() ? char(0) : op->second};
        static const std::vector<std::string> volatileFns = {
            "vn_sysdate", "vn_systimestamp", "vn_current_timestamp", "vn_current_date", "vn_sessiontimezone",
            "vn_at_zone", "vn_to_timestamp_tz", "vn_nextval", "vn_currval", "vn_user", "vn_uid",
            "vn_userenv", "vn_sys_context", "vn_to_date", "vn_to_char", "vn_col", "vn_call",
            "vn_hid", "vn_hcycle", "vn_fire"};
        int flags = SQLITE_UTF8;
        // Check constraints need deterministic functions; those that read the
        // clock or session state (NLS date format) are not.
        if (std::find(volatileFns.begin(), volatileFns.end(), entry.first) == volatileFns.end())
            flags |= SQLITE_DETERMINISTIC;
        const bool column = std::strcmp(entry.first, "vn_col") == 0;
        sqlite3_create_function_v2(db, entry.first, entry.second.first, flags, b,
                                   column ? columnValue : b->op ? arithmetic : dispatch, nullptr, nullptr,
                                   destroyBound);
        // Function-based indexes need deterministic functions: the conversions
        // they may use get a twin the index expression names.
        static const std::vector<std::string> indexable = {"vn_to_char", "vn_to_date", "vn_col"};
        if (std::find(indexable.begin(), indexable.end(), entry.first) != indexable.end())
            sqlite3_create_function_v2(db, (std::string(entry.first) + "_i").c_str(), entry.second.first,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                       new Bound{&entry.second.second, host, asInt},
                                       column ? columnValue : dispatch, nullptr, nullptr, destroyBound);
    }
    registerSumFunctions(db);
    registerStatistics(db);
    registerKeep(db);
    registerPercentiles(db);
    registerSingleRow(db);
    registerRangeFrames(db, host);
    registerFoldFunctions(db, host);
    registerUtlRaw(db, host);
}


namespace {
// vn_col for every row a DML writes: a value that already fits its column
// (a number for a NUMBER without precision, text within a VARCHAR2's
// length) is passed on as it is, without a conversion.
// The column types vn_col has read, by where the statement keeps the text:
// the text is a constant of its statement, read once for all the rows it
// writes rather than at every row (SQLite's auxiliary data lasts one run of
// a statement, and an array DML runs it once a row).
struct SpecCache {
    struct Entry {
        const void *at = nullptr;
        std::string text;
        std::optional<ColumnSpec> spec;
    };
    std::array<Entry, 32> entries;
    size_t next = 0;

    const std::optional<ColumnSpec> &find(sqlite3_value *v)
    {
        const auto *at = sqlite3_value_text(v);
        const std::string_view text(reinterpret_cast<const char *>(at), size_t(sqlite3_value_bytes(v)));
        for (const Entry &e : entries)
            if (e.at == at && e.text == text)
                return e.spec;
        Entry &e = entries[next++ % entries.size()];
        e.at = at;
        e.text = text;
        try {
            e.spec = parseColumnSpec(e.text);
        } catch (const std::exception &) {
            e.spec.reset(); // the conversion reports it
        }
        if (e.spec)
            e.spec->name = {}; // the text is the cache's, not the caller's
        return e.spec;
    }
};

void columnValue(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    static thread_local SpecCache cache;
    const std::optional<ColumnSpec> *spec = nullptr;
    if (argc == 2 && sqlite3_value_type(argv[1]) == SQLITE_TEXT)
        spec = &cache.find(argv[1]);
    if (spec && *spec) {
        sqlite3_value *in = argv[0];
        const ColumnSpec &c = **spec;
        const int kind = sqlite3_value_type(in);
        if (kind == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const void *data = kind == SQLITE_TEXT   ? static_cast<const void *>(sqlite3_value_text(in))
                           : kind == SQLITE_BLOB ? sqlite3_value_blob(in)
                                                 : nullptr;
        if (storedAsIs(c, kind, data, sqlite3_value_bytes(in))) {
            sqlite3_result_value(ctx, in);
            return;
        }
    }
    dispatch(ctx, argc, argv);
}
} // namespace

} // namespace vnsim
