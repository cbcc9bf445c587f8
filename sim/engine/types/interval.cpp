#include "engine/types/interval.h"
#include "engine/types/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vnsim {

namespace {

const Decimal kDay = Decimal::fromInt(86400);

Decimal pow10(int n)
{
    return Decimal::parse("1" + std::string(size_t(n), '0'));
}

// The value of the leading field: whole years or whole days.
Decimal leadingField(const V &v)
{
    return (v.num.abs() / (v.kind == ValueKind::IntervalYM ? Decimal::fromInt(12) : kDay)).trunc(0);
}

void checkLead(const V &v)
{
    if (!(leadingField(v) < pow10(v.lead)))
        throw oraError(1873);
}

std::string padded(const Decimal &n, int width)
{
    std::string s = n.toString();
    if (int(s.size()) < width)
        s.insert(0, size_t(width - int(s.size())), '0');
    return s;
}

// A cursor over the text of an interval: digits, separators, a sign.
struct Scan {
    const std::string &s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    bool accept(char c)
    {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    void blanks()
    {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    // One or more digits, else ORA-01867.
    std::string digits()
    {
        size_t from = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        if (i == from)
            throw oraError(1867);
        return s.substr(from, i - from);
    }
    // Blanks may close the text; anything else is no interval.
    void finish()
    {
        blanks();
        if (!atEnd())
            throw oraError(1867);
    }
    Decimal month()
    {
        Decimal m = Decimal::parse(digits());
        if (!(m < Decimal::fromInt(12)))
            throw oraError(1843);
        return m;
    }
    bool negative()
    {
        if (accept('-'))
            return true;
        accept('+');
        return false;
    }
};

const Decimal &unitSeconds(IntervalField f)
{
    static const Decimal day = kDay, hour = Decimal::fromInt(3600), minute = Decimal::fromInt(60),
                         second = Decimal::fromInt(1);
    switch (f) {
    case IntervalField::Day: return day;
    case IntervalField::Hour: return hour;
    case IntervalField::Minute: return minute;
    default: return second;
    }
}

// The ISO 8601 duration after its 'P': the designators in order, each
// after its number; only seconds take a fraction.
V isoDuration(Scan &sc, bool negative, bool yearToMonth)
{
    Decimal months, seconds;
    const std::string dateUnits = "YMD", timeUnits = "HMS";
    size_t next = 0;
    bool time = false, any = false;
    while (!sc.atEnd()) {
        if (!time && sc.accept('T')) {
            // A time part has at least one element.
            if (sc.atEnd())
                throw oraError(1867);
            time = true;
            next = 0;
            continue;
        }
        std::string n = sc.digits();
        if (time && sc.accept('.'))
            n += "." + sc.digits();
        if (sc.atEnd())
            throw oraError(1867);
        const std::string &units = time ? timeUnits : dateUnits;
        size_t at = units.find(sc.s[sc.i++], next);
        if (at == std::string::npos || (n.find('.') != std::string::npos && !(time && at == 2)))
            throw oraError(1867);
        next = at + 1;
        any = true;
        Decimal v = Decimal::parse(n);
        if (!time && at == 0)
            months = months + v * Decimal::fromInt(12);
        else if (!time && at == 1)
            months = months + v;
        else if (!time)
            seconds = seconds + v * kDay;
        else
            seconds = seconds + v * Decimal::fromInt(at == 0 ? 3600 : at == 1 ? 60 : 1);
    }
    if (!any)
        throw oraError(1867);
    if (yearToMonth)
        return intervalYM(negative ? -months : months);
    return intervalDS(negative ? -seconds.round(9) : seconds.round(9));
}

// The value of the trailing fields after the leading one, checked against
// their ranges.
void trailing(Scan &sc, IntervalField from, IntervalField to, int frac, Decimal &seconds)
{
    for (int f = int(from) + 1; f <= int(to); ++f) {
        const auto field = IntervalField(f);
        if (!sc.accept(field == IntervalField::Hour ? ' ' : ':'))
            throw oraError(1867);
        if (field == IntervalField::Hour)
            sc.blanks();
        Decimal v = Decimal::parse(sc.digits());
        if (field == IntervalField::Second && sc.accept('.'))
            v = (v + Decimal::parse("." + sc.digits()));
        const int limit = field == IntervalField::Hour ? 24 : 60;
        if (!(v.trunc(0) < Decimal::fromInt(limit)))
            throw oraError(field == IntervalField::Hour ? 1850 : field == IntervalField::Minute ? 1851 : 1852);
        seconds = seconds + v * unitSeconds(field);
    }
    seconds = seconds.round(frac);
}

} // namespace

V intervalYM(const Decimal &months, int lead)
{
    V v;
    v.kind = ValueKind::IntervalYM;
    v.num = months.trunc(0);
    v.lead = int8_t(lead);
    checkLead(v);
    return v;
}

V intervalDS(const Decimal &seconds, int lead, int frac)
{
    V v;
    v.kind = ValueKind::IntervalDS;
    v.num = seconds.round(frac);
    v.lead = int8_t(lead);
    v.frac = int8_t(frac);
    checkLead(v);
    return v;
}

std::string intervalText(const V &v)
{
    const int lead = std::max<int>(v.lead, 1);
    std::string s = v.num.isNegative() ? "-" : "+";
    if (v.kind == ValueKind::IntervalYM) {
        Decimal m = v.num.abs();
        return s + padded((m / Decimal::fromInt(12)).trunc(0), lead) + "-" +
               padded(m.mod(Decimal::fromInt(12)), 2);
    }
    Decimal secs = v.num.abs().round(v.frac);
    const Decimal whole = secs.trunc(0);
    int64_t rest = whole.mod(kDay).toInt64();
    s += padded((whole / kDay).trunc(0), lead) + " ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    s += buf;
    if (v.frac > 0) {
        // The decimals as digits: the fraction scaled to an integer.
        s += "." + padded((secs - whole) * pow10(v.frac), v.frac);
    }
    return s;
}

V intervalFromCanonical(const std::string &text, ValueKind kind)
{
    const bool ym = kind == ValueKind::IntervalYM;
    V v = intervalFromText(text, ym);
    // The digits written are the precisions the value had.
    size_t a = text.find_first_of("0123456789");
    size_t b = text.find_first_of(ym ? "-" : " ", a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos)
        return v;
    v.lead = int8_t(std::min<size_t>(b - a, kIntervalWidest));
    if (!ym) {
        size_t dot = text.find('.');
        v.frac = int8_t(dot == std::string::npos ? 0 : std::min<size_t>(text.size() - dot - 1, kIntervalWidest));
    }
    return v;
}

V intervalLiteral(const std::string &text, const IntervalQualifier &q)
{
    Scan sc{text};
    sc.blanks();
    const bool negative = sc.negative();
    Decimal lead = Decimal::parse(sc.digits());
    if (!(lead < pow10(q.lead)))
        throw oraError(1873);
    V v;
    if (q.yearToMonth()) {
        Decimal months = q.first == IntervalField::Year ? lead * Decimal::fromInt(12) : lead;
        if (q.first == IntervalField::Year && q.last == IntervalField::Month) {
            if (!sc.accept('-'))
                throw oraError(1867);
            months = months + sc.month();
        }
        v.kind = ValueKind::IntervalYM;
        v.num = months;
        v.lead = int8_t(q.first == IntervalField::Year ? q.lead : 2);
    } else {
        if (q.first == IntervalField::Second && sc.accept('.'))
            lead = lead + Decimal::parse("." + sc.digits());
        v.num = lead * unitSeconds(q.first);
        trailing(sc, q.first, q.last, q.frac, v.num);
        v.kind = ValueKind::IntervalDS;
        v.lead = int8_t(q.first == IntervalField::Day ? q.lead : 2);
        v.frac = int8_t(q.frac);
    }
    sc.finish();
    if (negative)
        v.num = -v.num;
    return v;
}

V intervalFromText(const std::string &text, bool yearToMonth)
{
    const std::string s = trimBlanks(text);
    Scan sc{s};
    const bool negative = sc.negative();
    if (sc.accept('P'))
        return isoDuration(sc, negative, yearToMonth);
    sc.blanks();
    Decimal lead = Decimal::parse(sc.digits());
    if (yearToMonth) {
        sc.blanks();
        if (!sc.accept('-'))
            throw oraError(1867);
        sc.blanks();
        Decimal months = lead * Decimal::fromInt(12) + sc.month();
        sc.finish();
        return intervalYM(negative ? -months : months);
    }
    Decimal seconds = lead * kDay;
    trailing(sc, IntervalField::Day, IntervalField::Second, kIntervalWidest, seconds);
    sc.finish();
    return intervalDS(negative ? -seconds : seconds);
}

V intervalFromNumber(const Decimal &n, const std::string &unitText, bool yearToMonth)
{
    const std::string unit = upperAscii(trimBlanks(unitText));
    if (yearToMonth) {
        if (unit == "YEAR")
            return intervalYM(n * Decimal::fromInt(12));
        if (unit == "MONTH")
            return intervalYM(n);
    } else {
        static const std::pair<const char *, IntervalField> units[] = {
            {"DAY", IntervalField::Day}, {"HOUR", IntervalField::Hour},
            {"MINUTE", IntervalField::Minute}, {"SECOND", IntervalField::Second}};
        for (const auto &[name, field] : units)
            if (unit == name)
                return intervalDS(n * unitSeconds(field));
    }
    throw oraError(1760);
}

std::string typeNameOf(const V &v)
{
    switch (v.kind) {
    case ValueKind::Number: return "NUMBER";
    case ValueKind::Date: return "DATE";
    case ValueKind::Timestamp: return "TIMESTAMP";
    case ValueKind::Raw: return "BINARY";
    case ValueKind::Lob: return v.binary ? "BLOB" : "CLOB";
    case ValueKind::IntervalYM: return "INTERVAL YEAR TO MONTH";
    case ValueKind::IntervalDS: return "INTERVAL DAY TO SECOND";
    case ValueKind::BinaryFloat: return "BINARY_FLOAT";
    case ValueKind::BinaryDouble: return "BINARY_DOUBLE";
    default: return "CHAR";
    }
}

V intervalForColumn(const V &v, bool yearToMonth, int lead, int frac, const FnHost &host)
{
    const ValueKind kind = yearToMonth ? ValueKind::IntervalYM : ValueKind::IntervalDS;
    V in = v;
    if (v.kind == ValueKind::Text || (v.kind == ValueKind::Lob && !v.binary))
        in = intervalFromText(toText(v, host), yearToMonth);
    if (in.kind != kind) {
        V want;
        want.kind = kind;
        throw oraError(932, {typeNameOf(want), typeNameOf(v)});
    }
    return yearToMonth ? intervalYM(in.num, lead) : intervalDS(in.num, lead, frac);
}

V addInterval(const V &datetime, const V &interval, bool subtract)
{
    if (datetime.date.zoned) {
        // Done on the value's UTC instant, the result shown in the value's
        // own zone: a region's offset is the one in force at the new instant
        // (a day on from noon before the clocks go forward is 13:00 after).
        V utc = datetime;
        utc.date = plainOf(inZone(datetime.date, TimeZone{}, TimeZone{}), TimeZone{});
        V r = addInterval(utc, interval, subtract);
        r.date = inZone(r.date, zoneOf(datetime.date), TimeZone{});
        return r;
    }
    const Decimal delta = subtract ? -interval.num : interval.num;
    V r = datetime;
    if (interval.kind == ValueKind::IntervalYM) {
        const Date &d = datetime.date;
        int64_t total = int64_t(d.year) * 12 + (d.month - 1) + delta.toInt64();
        r.date.year = int(total / 12);
        r.date.month = int(total % 12) + 1;
        if (total < 12 || r.date.year > 9999)
            throw oraError(1841);
        // Unlike ADD_MONTHS, a day the month lacks is an error.
        if (d.day > daysInMonth(r.date.year, r.date.month))
            throw oraError(1839);
        return r;
    }
    Decimal at = Decimal::fromInt(toSeconds(datetime.date)) +
                 Decimal::fromInt(datetime.date.nanos) / pow10(9) + delta;
    // A DATE keeps whole seconds.
    if (datetime.kind == ValueKind::Date)
        at = at.floor();
    const Decimal whole = at.floor();
    Date d = fromSeconds(whole.toInt64());
    if (d.year < 1 || d.year > 9999)
        throw oraError(1841);
    d.nanos = int(((at - whole) * pow10(9)).round(0).toInt64());
    // A WITH LOCAL TIME ZONE value's fields are its UTC instant already.
    d.local = datetime.date.local;
    r.date = d;
    return r;
}

V datetimeDifference(const V &a, const V &b)
{
    // Zoned values compare in UTC.
    auto instant = [](const Date &d) {
        return Decimal::fromInt(toSeconds(d) - (d.zoned ? int64_t(d.tzMinutes) * 60 : 0)) +
               Decimal::fromInt(d.nanos) / pow10(9);
    };
    return intervalDS(instant(a.date) - instant(b.date));
}

V intervalArithmetic(const V &a, const V &b, char op)
{
    const bool ai = isInterval(a), bi = isInterval(b);
    const auto datetime = [](const V &v) {
        return v.kind == ValueKind::Date || v.kind == ValueKind::Timestamp;
    };
    if (ai && bi) {
        if (a.kind != b.kind || (op != '+' && op != '-'))
            throw oraError(30081);
        const Decimal n = op == '+' ? a.num + b.num : a.num - b.num;
        return a.kind == ValueKind::IntervalYM ? intervalYM(n) : intervalDS(n);
    }
    if (op == '+' || op == '-') {
        if (bi && datetime(a))
            return addInterval(a, b, op == '-');
        if (ai && datetime(b) && op == '+')
            return addInterval(b, a, false);
        throw oraError(30081);
    }
    const V &iv = ai ? a : b;
    const V &other = ai ? b : a;
    if (op == '/' && !ai)
        throw oraError(30081);
    if (datetime(other) || other.kind == ValueKind::Raw)
        throw oraError(30081);
    const Decimal n = toNumber(other);
    const Decimal r = op == '*' ? iv.num * n : iv.num / n;
    return iv.kind == ValueKind::IntervalYM ? intervalYM(r) : intervalDS(r.round(9));
}

V negateInterval(const V &v)
{
    V r = v;
    r.num = -v.num;
    return r;
}

Decimal extractInterval(const V &v, const std::string &field)
{
    const Decimal &n = v.num;
    if (v.kind == ValueKind::IntervalYM) {
        if (field == "YEAR")
            return (n / Decimal::fromInt(12)).trunc(0);
        if (field == "MONTH")
            return n.mod(Decimal::fromInt(12));
        throw oraError(30076);
    }
    if (field == "DAY")
        return (n / kDay).trunc(0);
    if (field == "HOUR")
        return (n.mod(kDay) / Decimal::fromInt(3600)).trunc(0);
    if (field == "MINUTE")
        return (n.mod(Decimal::fromInt(3600)) / Decimal::fromInt(60)).trunc(0);
    if (field == "SECOND")
        return n.mod(Decimal::fromInt(60));
    throw oraError(30076);
}

std::string encodeInterval(const V &v)
{
    std::string s(1, v.kind == ValueKind::IntervalYM ? 'I' : 'J');
    s += v.num.sortKey();
    // Below every digit of the key, so equal values sort together.
    s += char(v.lead);
    s += char(v.frac);
    return s;
}

V decodeInterval(unsigned char tag, const std::string &body)
{
    V v;
    if (body.size() < 3)
        return v;
    v.kind = tag == 'I' ? ValueKind::IntervalYM : ValueKind::IntervalDS;
    v.num = Decimal::fromSortKey(body.substr(0, body.size() - 2));
    v.lead = int8_t(body[body.size() - 2]);
    v.frac = int8_t(body[body.size() - 1]);
    return v;
}

std::string intervalTypeText(bool yearToMonth, int lead, int frac)
{
    if (yearToMonth)
        return "INTERVAL YEAR(" + std::to_string(lead) + ") TO MONTH";
    return "INTERVAL DAY(" + std::to_string(lead) + ") TO SECOND(" + std::to_string(frac) + ")";
}

} // namespace vnsim
