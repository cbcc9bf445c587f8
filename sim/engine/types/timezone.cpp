// Time zones of TIMESTAMP WITH (LOCAL) TIME ZONE values and of sessions:
// offsets, the regions of a fixed offset, and the other regions by the
// rules of the system's time zone database (TZif files under TZDIR or
// /usr/share/zoneinfo), up to their last transition.
#include "engine/types/datetime.h"
#include "engine/types/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace vnsim {

namespace {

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

// A region's transitions as a TZif file gives them.
struct RegionRules {
    std::string name; // as the database spells it
    struct Type {
        int offset = 0; // seconds east of UTC
        std::string abbreviation;
    };
    std::vector<int64_t> times; // Unix seconds of each transition
    std::vector<uint8_t> typeAt; // the type from each transition on
    std::vector<Type> types;
    int initial = 0; // the type before the first transition

    const Type &typeAtUtc(int64_t unix) const
    {
        const auto it = std::upper_bound(times.begin(), times.end(), unix);
        return types[it == times.begin() ? initial : typeAt[size_t(it - times.begin() - 1)]];
    }
};

std::string zoneDirectory()
{
    const char *dir = std::getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

int64_t bigEndian(const std::string &b, size_t at, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    if (n == 4)
        return int32_t(uint32_t(v));
    return int64_t(v);
}

// The rules in a TZif file's bytes; none when they are not such a file.
std::shared_ptr<RegionRules> readTzif(const std::string &b, const std::string &name)
{
    if (b.size() < 44 || b.compare(0, 4, "TZif") != 0)
        return nullptr;
    const auto counts = [&](size_t at, int64_t c[6]) {
        for (int i = 0; i < 6; ++i)
            c[i] = bigEndian(b, at + 20 + size_t(i) * 4, 4);
    };
    int64_t c[6]; // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    counts(0, c);
    size_t at = 44;
    size_t timeSize = 4;
    if (b[4] >= '2') {
        // Skip the 32-bit block for the 64-bit one that follows it.
        at += size_t(c[3] * 5 + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0]);
        if (b.size() < at + 44)
            return nullptr;
        counts(at, c);
        at += 44;
        timeSize = 8;
    }
    const size_t need = size_t(c[3]) * (timeSize + 1) + size_t(c[4]) * 6 + size_t(c[5]);
    if (c[4] < 1 || b.size() < at + need)
        return nullptr;
    auto r = std::make_shared<RegionRules>();
    r->name = name;
    for (int64_t i = 0; i < c[3]; ++i)
        r->times.push_back(bigEndian(b, at + size_t(i) * timeSize, timeSize));
    at += size_t(c[3]) * timeSize;
    for (int64_t i = 0; i < c[3]; ++i)
        r->typeAt.push_back(uint8_t(b[at + size_t(i)]));
    at += size_t(c[3]);
    const size_t chars = at + size_t(c[4]) * 6;
    bool initialSet = false;
    for (int64_t i = 0; i < c[4]; ++i) {
        const size_t t = at + size_t(i) * 6;
        RegionRules::Type type;
        type.offset = int(bigEndian(b, t, 4));
        const size_t a = static_cast<unsigned char>(b[t + 5]);
        if (a < size_t(c[5]))
            type.abbreviation = b.c_str() + chars + a;
        // Before the first transition: the first standard-time type.
        if (!initialSet && b[t + 4] == 0) {
            r->initial = int(i);
            initialSet = true;
        }
        r->types.push_back(type);
    }
    for (uint8_t t : r->typeAt)
        if (t >= r->types.size())
            return nullptr;
    return r;
}

bool haveZoneDatabase()
{
    DIR *d = opendir(zoneDirectory().c_str());
    if (d)
        closedir(d);
    return d != nullptr;
}

// The region's rules (names compared without case, as Oracle does); none
// for a name the database lacks. Loaded once per name.
std::shared_ptr<const RegionRules> regionRules(const std::string &name)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const RegionRules>> cache;
    const std::string key = upperAscii(name);
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    // Each part of the name is matched against the folder's entries, so
    // that only names the database holds make a path.
    std::string path = zoneDirectory(), spelled;
    size_t start = 0;
    bool found = !name.empty();
    while (found && start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        found = false;
        if (DIR *d = part.empty() || part[0] == '.' ? nullptr : opendir(path.c_str())) {
            while (dirent *e = readdir(d))
                if (strcasecmp(e->d_name, part.c_str()) == 0 && e->d_name[0] != '.') {
                    path += "/" + std::string(e->d_name);
                    spelled += (spelled.empty() ? "" : "/") + std::string(e->d_name);
                    found = true;
                    break;
                }
            closedir(d);
        }
        start = end + 1;
    }
    std::shared_ptr<const RegionRules> rules;
    if (found) {
        // A folder reads as nothing, which is no TZif file.
        std::string bytes;
        if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                bytes.append(buf, n);
            std::fclose(f);
        }
        rules = readTzif(bytes, spelled);
    }
    cache[key] = rules;
    return rules;
}

// The offset in minutes of zone z at a UTC instant (seconds, Unix epoch).
int offsetAtUtc(const TimeZone &z, int64_t utc)
{
    if (z.region.empty())
        return z.minutes;
    const auto rules = regionRules(z.region);
    return rules ? rules->typeAtUtc(utc).offset / 60 : z.minutes;
}

// The offsets zone z can have at a local time, the earlier instant first:
// one, two in an overlap (the clocks put back), none in a gap (put forward).
// Each offset in force a day either side that maps back to the local time.
std::vector<int> offsetsAtLocal(const TimeZone &z, int64_t local)
{
    std::vector<int> out;
    for (int64_t around : {local - 86400, local, local + 86400}) {
        const int offset = offsetAtUtc(z, around);
        if (offsetAtUtc(z, local - int64_t(offset) * 60) == offset &&
            std::find(out.begin(), out.end(), offset) == out.end())
            out.push_back(offset);
    }
    std::sort(out.begin(), out.end(), std::greater<int>());
    return out;
}

// The offset of zone z for a local time. In an overlap the daylight
// abbreviation given (TZD: 'EDT') chooses, else the standard time: the
// later of the two. A time in a gap does not exist (ORA-01878).
int offsetAtLocal(const TimeZone &z, int64_t local, const std::string &abbreviation = {})
{
    const std::vector<int> offsets = offsetsAtLocal(z, local);
    if (offsets.empty())
        throw oraError(1878);
    if (offsets.size() > 1 && !abbreviation.empty())
        if (const auto rules = regionRules(z.region))
            for (int offset : offsets)
                if (strcasecmp(rules->typeAtUtc(local - int64_t(offset) * 60).abbreviation.c_str(),
                               abbreviation.c_str()) == 0)
                    return offset;
    return offsets.back();
}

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
    const std::string text = trimBlanks(textIn);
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
    if (const auto rules = regionRules(text))
        return TimeZone{0, rules->name};
    // Without a time zone database (or a name it lacks) a region name under
    // one of its areas is one Oracle knows.
    const std::string area = key.substr(0, key.find('/'));
    if (key.find('/') != std::string::npos && !haveZoneDatabase())
        for (const char *a : kAreas)
            if (area == a) {
                OraError e = oraError(3001);
                e.detail = "time zone region " + text + " (no time zone database)";
                throw e;
            }
    throw oraError(1882);
}

std::string zoneAbbreviation(const Date &d)
{
    if (d.tzRegion.empty())
        return {};
    const auto rules = regionRules(d.tzRegion);
    if (!rules)
        return d.tzRegion.substr(d.tzRegion.find('/') + 1);
    return rules->typeAtUtc(toSeconds(d) - int64_t(d.tzMinutes) * 60).abbreviation;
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
    const std::string want = sdtz ? upperAscii(trimBlanks(sdtz)) : std::string("OS_TZ");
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

int offsetAtInstant(const TimeZone &z, int64_t unixSeconds)
{
    return offsetAtUtc(z, unixSeconds);
}

TimeZone processTimeZone()
{
    std::string name;
    if (const char *tz = std::getenv("TZ")) {
        name = tz[0] == ':' ? tz + 1 : tz;
    } else {
        char link[4096];
        const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
        name = std::string(link, size_t(std::max<ssize_t>(n, 0)));
    }
    if (const size_t folder = name.find("zoneinfo/"); folder != std::string::npos)
        name = name.substr(folder + 9);
    const TimeZone local = localTimeZone();
    if (name.empty())
        return local;
    try {
        // A region whose rules answer the system's own offset now: a POSIX
        // rule ('JST-9') or a name the zone database lacks is taken as the
        // offset it gives.
        TimeZone z = parseTimeZone(name);
        if (offsetAtUtc(z, std::time(nullptr)) == local.minutes)
            return z;
    } catch (const OraError &) {
    }
    return local;
}

namespace {
std::mutex processZoneMutex;
std::optional<TimeZone> processDatabaseZone;
thread_local const TimeZone *threadDatabaseZone = nullptr;
} // namespace

TimeZone databaseTimeZone()
{
    if (threadDatabaseZone)
        return *threadDatabaseZone;
    {
        std::lock_guard<std::mutex> lock(processZoneMutex);
        if (processDatabaseZone)
            return *processDatabaseZone;
    }
    return processTimeZone();
}

void setProcessDatabaseZone(const TimeZone &z)
{
    std::lock_guard<std::mutex> lock(processZoneMutex);
    processDatabaseZone = z;
}

DatabaseZoneScope::DatabaseZoneScope(const TimeZone *zone) : saved_(threadDatabaseZone)
{
    if (zone)
        threadDatabaseZone = zone;
}

DatabaseZoneScope::~DatabaseZoneScope()
{
    threadDatabaseZone = saved_;
}

int64_t utcSeconds(const Date &d, const TimeZone &session)
{
    if (d.local)
        return toSeconds(d);
    const int64_t fields = toSeconds(d);
    return fields - int64_t(d.zoned ? d.tzMinutes : offsetAtLocal(session, fields)) * 60;
}

Date timestampLiteral(const std::string &text)
{
    const size_t dateEnd = text.find(' ', text.find_first_not_of(' '));
    const size_t timeStart = dateEnd == std::string::npos ? dateEnd : text.find_first_not_of(' ', dateEnd);
    const size_t timeEnd =
        timeStart == std::string::npos ? timeStart : text.find_first_not_of("0123456789:.", timeStart);
    Date d = parseDate(text.substr(0, timeEnd), "YYYY-MM-DD HH24:MI:SS.FF", currentDate());
    const std::string zone = timeEnd == std::string::npos ? std::string() : trimBlanks(text.substr(timeEnd));
    if (zone.empty())
        return d;
    const size_t blank = zone.find(' ');
    return withZone(d, parseTimeZone(zone.substr(0, blank)),
                    blank == std::string::npos ? std::string() : trimBlanks(zone.substr(blank)));
}

Date inZone(const Date &d, const TimeZone &z, const TimeZone &session)
{
    const int64_t utc = utcSeconds(d, session);
    const int offset = offsetAtUtc(z, utc);
    Date r = fromSeconds(utc + int64_t(offset) * 60);
    r.nanos = d.nanos;
    r.zoned = true;
    r.tzMinutes = offset;
    r.tzRegion = z.region;
    return r;
}

Date withZone(const Date &d, const TimeZone &z, const std::string &abbreviation)
{
    Date r = d;
    r.local = false;
    r.zoned = true;
    r.tzMinutes = offsetAtLocal(z, toSeconds(d), abbreviation);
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
        Date r = fromSeconds(toSeconds(d) + int64_t(offsetAtUtc(session, toSeconds(d))) * 60);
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
