// Time zones of TIMESTAMP WITH (LOCAL) TIME ZONE values and of sessions.
// Offsets and the regions of a fixed offset are modelled; the rules of the
// other regions (daylight saving time) are not.
#include "engine/types/datetime.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vnsim {

namespace {

std::string upperAscii(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The regions whose offset never changes, by their upper-case names.
struct FixedRegion {
    const char *key, *name;
};
const FixedRegion kFixedRegions[] = {
    {"UTC", "UTC"}, {"GMT", "GMT"}, {"ETC/UTC", "Etc/UTC"}, {"ETC/GMT", "Etc/GMT"}};

// The areas of the time zone database: a name under one of them is a region
// Oracle knows, whose rules the simulator lacks.
const char *const kAreas[] = {"AFRICA", "AMERICA", "ANTARCTICA", "ARCTIC",  "ASIA",   "ATLANTIC",
                              "AUSTRALIA", "BRAZIL", "CANADA",   "CHILE",  "EUROPE", "INDIAN",
                              "MEXICO", "PACIFIC",  "US"};

TimeZone parseOffset(const std::string &text)
{
    size_t i = 0;
    int sign = 1;
    if (text[i] == '+' || text[i] == '-')
        sign = text[i++] == '-' ? -1 : 1;
    const auto digits = [&](int most) {
        const size_t start = i;
        int v = 0;
        while (i < text.size() && int(i - start) < most && std::isdigit(static_cast<unsigned char>(text[i])))
            v = v * 10 + (text[i++] - '0');
        if (i == start)
            throw oraError(1857);
        return v;
    };
    const int hours = digits(2);
    int minutes = 0;
    if (i < text.size()) {
        if (text[i] != ':')
            throw oraError(1857);
        ++i;
        minutes = digits(2);
    }
    if (i != text.size())
        throw oraError(1857);
    if (minutes > 59)
        throw oraError(1875);
    const int total = sign * (hours * 60 + minutes);
    if (total < -12 * 60 || total > 14 * 60)
        throw oraError(1874);
    return TimeZone{total, {}};
}

} // namespace

TimeZone parseTimeZone(const std::string &textIn)
{
    const std::string text = trimmed(textIn);
    if (text.empty())
        throw oraError(1857);
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first == '+' || first == '-' || std::isdigit(first))
        return parseOffset(text);
    const std::string key = upperAscii(text);
    for (const FixedRegion &r : kFixedRegions)
        if (key == r.key)
            return TimeZone{0, r.name};
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+')
            throw oraError(1857);
    const std::string area = key.substr(0, key.find('/'));
    if (key.find('/') != std::string::npos)
        for (const char *a : kAreas)
            if (area == a) {
                OraError e = oraError(3001);
                e.detail = "time zone region " + text + " (only offsets and UTC are modelled)";
                throw e;
            }
    throw oraError(1882);
}

std::string timeZoneText(const TimeZone &z)
{
    if (!z.region.empty())
        return z.region;
    const int m = z.minutes < 0 ? -z.minutes : z.minutes;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", z.minutes < 0 ? '-' : '+', m / 60, m % 60);
    return buf;
}

TimeZone zoneOf(const Date &d)
{
    return TimeZone{d.tzMinutes, d.tzRegion};
}

TimeZone localTimeZone()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return TimeZone{int(tm.tm_gmtoff / 60), {}};
}

TimeZone clientTimeZone()
{
    const char *sdtz = std::getenv("ORA_SDTZ");
    const std::string want = sdtz ? upperAscii(trimmed(sdtz)) : std::string("OS_TZ");
    if (want == "DB_TZ")
        return databaseTimeZone();
    if (want != "OS_TZ") {
        try {
            return parseTimeZone(sdtz);
        } catch (const OraError &) {
            // A zone the simulator cannot take: the system's, as for OS_TZ.
        }
    }
    return localTimeZone();
}

TimeZone databaseTimeZone()
{
    return TimeZone{0, {}};
}

int64_t utcSeconds(const Date &d, const TimeZone &session)
{
    if (d.local)
        return toSeconds(d);
    return toSeconds(d) - int64_t(d.zoned ? d.tzMinutes : session.minutes) * 60;
}

Date timestampLiteral(const std::string &text)
{
    const size_t dateEnd = text.find(' ', text.find_first_not_of(' '));
    const size_t timeStart = dateEnd == std::string::npos ? dateEnd : text.find_first_not_of(' ', dateEnd);
    const size_t timeEnd =
        timeStart == std::string::npos ? timeStart : text.find_first_not_of("0123456789:.", timeStart);
    Date d = parseDate(text.substr(0, timeEnd), "YYYY-MM-DD HH24:MI:SS.FF", currentDate());
    const std::string zone = timeEnd == std::string::npos ? std::string() : trimmed(text.substr(timeEnd));
    if (zone.empty())
        return d;
    return withZone(d, parseTimeZone(zone.substr(0, zone.find(' '))));
}

Date inZone(const Date &d, const TimeZone &z, const TimeZone &session)
{
    Date r = fromSeconds(utcSeconds(d, session) + int64_t(z.minutes) * 60);
    r.nanos = d.nanos;
    r.zoned = true;
    r.tzMinutes = z.minutes;
    r.tzRegion = z.region;
    return r;
}

Date withZone(const Date &d, const TimeZone &z)
{
    Date r = d;
    r.local = false;
    r.zoned = true;
    r.tzMinutes = z.minutes;
    r.tzRegion = z.region;
    return r;
}

Date asLocal(const Date &d, const TimeZone &session)
{
    Date r = fromSeconds(utcSeconds(d, session));
    r.nanos = d.nanos;
    r.local = true;
    return r;
}

Date plainOf(const Date &d, const TimeZone &session)
{
    if (d.local) {
        Date r = fromSeconds(toSeconds(d) + int64_t(session.minutes) * 60);
        r.nanos = d.nanos;
        return r;
    }
    Date r = d;
    r.zoned = false;
    r.tzMinutes = 0;
    r.tzRegion.clear();
    return r;
}

} // namespace vnsim
