/*
 * Calendar arithmetic, format models and the database clock for DATE and TIMESTAMP values. A date
 * is reduced to a signed count of seconds from 1970-01-01 through daysFromCivil and rebuilt
 * through civilFromDays; toSeconds and fromSeconds move BC years to astronomical numbering and
 * back, so year 0 never comes out. formatDateAs and parseDate both walk the element list that
 * tokenizeFormat makes from a model, while truncDate and roundDate take a single model name and
 * clear fields from the finest upward. The clock is process-wide state under one mutex, following
 * the system clock or frozen at a set local time.
 */
#include "engine/types/datetime.h"
#include "engine/types/text.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace vnsim {

// Days from 1970-01-01 in the proleptic Gregorian calendar, counting each year from March so the
// leap day falls last, in 400-year eras of 146097 days. Worked: 1970-01-01 gives y 1969, era 4,
// yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, with floor division for days before 1970; day 0 comes back as
// 1970-01-01.
void civilFromDays(int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

namespace {

// Oracle counts years BC down from -1 (1 BC) with no year 0; the calendar
// arithmetic below counts them astronomically (1 BC is year 0).
int astronomicalYear(int y) { return y < 0 ? y + 1 : y; }
// The inverse of astronomicalYear: year 0 becomes -1 (1 BC).
int yearOfAstronomical(int y) { return y <= 0 ? y - 1 : y; }

} // namespace

// Year 0 is never valid; -4712 is the earliest year allowed.
bool dateYearInRange(int y) { return y >= -4712 && y <= 9999 && y != 0; }

int daysInMonth(int y, int m)
{
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The leap rule is applied to the astronomical year, so -1 (1 BC, year 0) and -5 (year -4) are
    // leap years.
    const int a = astronomicalYear(y);
    if (m == 2 && ((a % 4 == 0 && a % 100 != 0) || a % 400 == 0))
        return 29;
    return n[(m - 1) % 12];
}

bool validDate(const Date &d)
{
    // Every field is checked except nanos and the zone.
    return dateYearInRange(d.year) && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysInMonth(d.year, d.month) && d.hour >= 0 && d.hour < 24 &&
           d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}

int64_t toSeconds(const Date &d)
{
    // Seconds from 1970-01-01 00:00:00, negative before it; nanos and the zone are left out.
    return daysFromCivil(astronomicalYear(d.year), d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 +
           d.second;
}

Date fromSeconds(int64_t s)
{
    // Floor division keeps the remainder non-negative: s = -1 gives day -1 and 86399 seconds,
    // 1969-12-31 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    int64_t rem = s - days * 86400;
    Date d;
    civilFromDays(days, d.year, d.month, d.day);
    d.year = yearOfAstronomical(d.year);
    d.hour = int(rem / 3600);
    d.minute = int(rem / 60 % 60);
    d.second = int(rem % 60);
    return d;
}

Date addDays(const Date &d, const Decimal &days)
{
    // A fractional day is rounded to the nearest second before adding: 0.5 adds 43200 seconds, 1/3
    // adds 28800.
    Decimal secs = (days * Decimal::fromInt(86400)).round(0);
    Date r = fromSeconds(toSeconds(d) + secs.toInt64());
    // Only the year is checked; a result past 9999 or before -4712 is ORA-01841.
    if (!dateYearInRange(r.year))
        throw oraError(1841);
    return r;
}

Decimal daysBetween(const Date &a, const Date &b)
{
    // Fractional days, exact to the second: 36 hours apart gives 1.5.
    return Decimal::fromInt(toSeconds(a) - toSeconds(b)) / Decimal::fromInt(86400);
}

Date addMonths(const Date &d, int64_t months)
{
    // Months are counted from astronomical year 0, so one month back from January of 1 AD gives
    // total 11, year 0, which becomes December of 1 BC (-1).
    int64_t total = int64_t(astronomicalYear(d.year)) * 12 + (d.month - 1) + months;
    Date r = d;
    // Floor division keeps the month in 1..12 when the total is negative.
    const int64_t year = total >= 0 ? total / 12 : -((-total + 11) / 12);
    r.year = yearOfAstronomical(int(year));
    r.month = int(total - year * 12) + 1;
    if (!dateYearInRange(r.year))
        throw oraError(1841);
    // Worked: 31 January plus one month gives the last day of February; 28 February 2023 is its
    // month's last day, so plus one month gives 31 March.
    int last = daysInMonth(r.year, r.month);
    // The last day of a month maps to the last day of the result month.
    if (d.day == daysInMonth(d.year, d.month) || d.day > last)
        r.day = last;
    return r;
}

Decimal monthsBetween(const Date &a, const Date &b)
{
    // Whole months come from year and month alone; day and time add a fraction only when the days
    // differ and are not both month ends.
    int64_t months = (int64_t(a.year) * 12 + a.month) - (int64_t(b.year) * 12 + b.month);
    bool bothLast =
        a.day == daysInMonth(a.year, a.month) && b.day == daysInMonth(b.year, b.month);
    if (a.day == b.day || bothLast)
        return Decimal::fromInt(months);
    int64_t sa = ((a.day * 24 + a.hour) * 60 + a.minute) * 60 + a.second;
    int64_t sb = ((b.day * 24 + b.hour) * 60 + b.minute) * 60 + b.second;
    // The fraction takes every month as 31 days: 20 February against 15 January is 1 + 5/31.
    return Decimal::fromInt(months) + Decimal::fromInt(sa - sb) / Decimal::fromInt(31 * 86400);
}

Date lastDay(const Date &d)
{
    Date r = d;
    // Only the day moves; the time of day is kept.
    r.day = daysInMonth(d.year, d.month);
    return r;
}

int compareDates(const Date &a, const Date &b)
{
    // The zone offset plays no part: two zoned values compare by their wall-clock fields.
    int64_t x = toSeconds(a), y = toSeconds(b);
    if (x != y)
        return x < y ? -1 : 1;
    return a.nanos < b.nanos ? -1 : (a.nanos > b.nanos ? 1 : 0);
}

namespace {

// Upper-case names; MON and DY take their first three letters.
const char *kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                         "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY",
                       "SATURDAY"};

int dayOfWeek(const Date &d) // 0 = Sunday
{
    int64_t z = daysFromCivil(d.year, d.month, d.day);
    // Day 0, 1970-01-01, was a Thursday: (0 + 11) % 7 = 4 with Sunday as 0; the 11 also lifts a
    // negative remainder above zero.
    return int(((z % 7) + 11) % 7);
}

int dayOfYear(const Date &d)
{
    return int(daysFromCivil(d.year, d.month, d.day) - daysFromCivil(d.year, 1, 1)) + 1;
}

struct Elem {
    std::string code; // upper-case element or "" for literal
    std::string literal;
    int caseMode = 0; // 0 upper, 1 capitalised, 2 lower
};

std::vector<Elem> tokenizeFormat(const std::string &fmt)
{
    // Longer codes first where one starts another.
    static const char *codes[] = {
        "SSSSS", "SYYYY", "SYEAR", "YYYY", "RRRR", "MONTH", "HH24", "HH12", "A.M.", "P.M.",
        "A.D.",  "B.C.",  "IYYY",  "SPTH", "THSP", "YEAR", "FF1",  "FF2",  "FF3",  "FF4",
        "FF5",   "FF6",   "FF7",   "FF8",  "FF9",  "YYY",  "MON",  "DAY",  "DDD",  "IYY",
        "TZR",   "TZH",   "TZM",   "TZD",  "SCC",  "FF",   "YY",   "RR",   "MM",   "DD",
        "DY",    "DL",    "DS",    "TS",   "HH",   "MI",   "SS",   "AM",   "PM",   "AD",
        "BC",    "FM",    "FX",    "WW",   "IW",   "IY",   "CC",   "RM",   "SP",   "TH",
        "Y",     "D",     "J",     "Q",    "W",    "I",    "X"};
    // Walks the model once: a quoted run becomes one literal, else the first code of the list that
    // matches ignoring case, else one non-alphanumeric character as a literal. The list's order
    // lets the longest code win, so MONTH is not read as MON followed by TH, nor HH24 as HH.
    std::vector<Elem> out;
    size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c == '"') {
            size_t j = fmt.find('"', i + 1);
            if (j == std::string::npos)
                throw oraError(1861);
            out.push_back({"", fmt.substr(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        bool matched = false;
        for (const char *code : codes) {
            size_t n = strlen(code);
            if (i + n <= fmt.size() && upperAscii(fmt.substr(i, n)) == code) {
                Elem e;
                e.code = code;
                bool u0 = isupper((unsigned char)fmt[i]);
                bool u1 = n > 1 && isupper((unsigned char)fmt[i + 1]);
                // The case of the code's first two letters sets how words print: "MONTH" upper
                // (0), "Month" capitalised (1), "month" lower (2); an upper-case one-letter code,
                // or a second character that is no letter, counts as upper.
                e.caseMode = u0 ? (n > 1 && !u1 && isalpha((unsigned char)fmt[i + 1]) ? 1 : 0) : 2;
                out.push_back(e);
                i += n;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // A letter or digit that starts no code is an unknown element.
        if (isalnum((unsigned char)c))
            throw OraError(1821, "ORA-01821: date format not recognized");
        out.push_back({"", std::string(1, c)});
        ++i;
    }
    return out;
}

std::string applyCase(const std::string &word, int mode)
{
    std::string s = word;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only lowers, so the word must come in upper case; mode 1 keeps its first character as it
        // is.
        if (mode == 2 || (mode == 1 && i > 0))
            s[i] = char(tolower((unsigned char)s[i]));
    }
    return s;
}

std::string pad(int64_t v, int width)
{
    char buf[32];
    // Zero-padded to the width but never cut: pad(12345, 3) gives "12345".
    std::snprintf(buf, sizeof buf, "%0*lld", width, (long long)v);
    return buf;
}

} // namespace

namespace {

const char *kOnes[] = {"ZERO",    "ONE",     "TWO",       "THREE",    "FOUR",
                       "FIVE",    "SIX",     "SEVEN",     "EIGHT",    "NINE",
                       "TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                       "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
const char *kTens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};

std::string below1000(int64_t n)
{
    std::string s;
    // Worked: 342 gives "THREE HUNDRED", then 42 gives "FORTY" and "-TWO": "THREE HUNDRED
    // FORTY-TWO"; 0 alone gives "ZERO".
    if (n >= 100) {
        s = std::string(kOnes[n / 100]) + " HUNDRED";
        n %= 100;
        if (n == 0)
            return s;
        s += " ";
    }
    if (n < 20)
        return s + kOnes[n];
    s += kTens[n / 10];
    if (n % 10)
        s += std::string("-") + kOnes[n % 10];
    return s;
}

// The ordinal of the last word of a spelled number ("TWENTY-ONE" → "TWENTY-FIRST").
std::string ordinalWords(const std::string &words)
{
    static const std::vector<std::pair<std::string, std::string>> irregular = {
        {"ONE", "FIRST"},   {"TWO", "SECOND"},  {"THREE", "THIRD"}, {"FIVE", "FIFTH"},
        {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"}, {"TWELVE", "TWELFTH"}};
    // Only the word after the last blank or hyphen changes: "TWENTY" ends in Y and becomes
    // "TWENTIETH", "ONE HUNDRED" becomes "ONE HUNDREDTH".
    size_t cut = words.find_last_of(" -");
    std::string head = cut == std::string::npos ? "" : words.substr(0, cut + 1);
    std::string last = cut == std::string::npos ? words : words.substr(cut + 1);
    for (const auto &[w, o] : irregular)
        if (last == w)
            return head + o;
    if (last.back() == 'Y')
        return head + last.substr(0, last.size() - 1) + "IETH";
    return head + last + "TH";
}

std::string ordinalSuffix(int64_t n)
{
    int64_t a = n < 0 ? -n : n;
    // 11, 12 and 13, and 111 or 212 likewise, take TH before the last digit is looked at; 21 gives
    // ST, 102 ND.
    if (a % 100 >= 11 && a % 100 <= 13)
        return "TH";
    switch (a % 10) {
    case 1: return "ST";
    case 2: return "ND";
    case 3: return "RD";
    default: return "TH";
    }
}

// Spelled text in the element's case: every word capitalised for mode 1.
std::string spelledCase(const std::string &words, int mode)
{
    std::string s = words;
    for (size_t i = 0; i < s.size(); ++i) {
        // A word starts after a blank or hyphen, so mode 1 gives "Twenty-Four".
        bool start = i == 0 || s[i - 1] == ' ' || s[i - 1] == '-';
        if (mode == 2 || (mode == 1 && !start))
            s[i] = char(tolower((unsigned char)s[i]));
    }
    return s;
}

// YEAR: the year spoken as two halves ("TWENTY TWENTY-FOUR"), a whole
// thousand or hundred as such.
std::string spellYear(int y)
{
    // Worked: 2024 gives "TWENTY TWENTY-FOUR", 1900 "NINETEEN HUNDRED", 2000 "TWO THOUSAND", 2005
    // "TWO THOUSAND FIVE" and 1905 "NINETEEN FIVE".
    int c = y / 100, r = y % 100;
    if (r == 0)
        return c % 10 == 0 ? spellNumber(y, false) : below1000(c) + " HUNDRED";
    if (c % 10 == 0 && r < 10)
        return spellNumber(y, false);
    return (c ? below1000(c) + " " : std::string()) + below1000(r);
}

// ISO 8601 week and year: the week holding the year's first Thursday is 1.
void isoWeek(const Date &d, int &year, int &week)
{
    int64_t z = daysFromCivil(d.year, d.month, d.day);
    // Day 0 is a Thursday: (0 + 10) % 7 + 1 = 4. The Thursday of the same Monday-to-Sunday week
    // decides both the ISO year and, counted from that year's January 1, the week number.
    int wd = int(((z % 7) + 10) % 7) + 1; // Monday = 1
    int64_t thursday = z + (4 - wd);
    int y, m, dd;
    civilFromDays(thursday, y, m, dd);
    year = y;
    week = int((thursday - daysFromCivil(y, 1, 1)) / 7) + 1;
}

std::string romanMonth(int m)
{
    static const char *r[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
    return r[m - 1];
}

} // namespace

std::string spellNumber(int64_t n, bool ordinal)
{
    std::string s;
    int64_t a = n < 0 ? -n : n;
    // Each scale the number reaches adds its hundreds and its name: 1234567 gives "ONE MILLION TWO
    // HUNDRED THIRTY-FOUR THOUSAND FIVE HUNDRED SIXTY-SEVEN".
    static const std::pair<int64_t, const char *> scales[] = {
        {1000000000000LL, "TRILLION"}, {1000000000, "BILLION"}, {1000000, "MILLION"}, {1000, "THOUSAND"}};
    for (const auto &[v, w] : scales)
        if (a >= v) {
            s += (s.empty() ? "" : " ") + below1000(a / v) + " " + w;
            a %= v;
        }
    // The part below a thousand is left out when it is 0, unless nothing came before, so 0 is
    // "ZERO" and 2000 "TWO THOUSAND".
    if (a > 0 || s.empty())
        s += (s.empty() ? "" : " ") + below1000(a);
    if (n < 0)
        s = "MINUS " + s;
    // An ordinal changes only the last word: "MINUS TWO" becomes "MINUS SECOND".
    return ordinal ? ordinalWords(s) : s;
}

std::string formatDate(const Date &d, const std::string &fmt)
{
    // A value without a zone formats as a TIMESTAMP, so FF elements are allowed but TZ ones are
    // not.
    return formatDateAs(d, fmt, d.zoned ? DateType::Zoned : DateType::Timestamp);
}

std::string formatDateAs(const Date &d, const std::string &fmtIn, DateType type, int fracDigits)
{
    // DL, DS and TS stand for the territory's long and short date and its
    // time (AMERICA).
    std::vector<Elem> elems;
    for (const Elem &e : tokenizeFormat(fmtIn)) {
        // The expansions are tokenised like any model; DL's two fm elements turn fill mode on and
        // off again around it.
        const char *expand = e.code == "DL"   ? "fmDay, Month dd, yyyyfm"
                             : e.code == "DS" ? "MM/DD/RRRR"
                             : e.code == "TS" ? "HH:MI:SS AM"
                                              : nullptr;
        if (!expand) {
            elems.push_back(e);
            continue;
        }
        for (const Elem &x : tokenizeFormat(expand))
            elems.push_back(x);
    }
    // FM toggles, so a second FM brings the padding back for what follows.
    bool fm = false;
    std::string out;
    const int absYear = d.year < 0 ? -d.year : d.year;
    // The S of a signed year stands where a minus would: a blank for a year
    // of our era keeps the columns of both eras aligned, unless fill mode
    // drops the padding.
    const auto yearSign = [&]() -> std::string { return d.year < 0 ? "-" : fm ? "" : " "; };
    for (size_t k = 0; k < elems.size(); ++k) {
        const Elem &e = elems[k];
        const std::string &c = e.code;
        // A number with its suffix: TH (ordinal), SP (spelled), SPTH / THSP.
        auto num = [&](int64_t v, int w) {
            std::string suffix;
            int suffixCase = 0;
            if (k + 1 < elems.size()) {
                const std::string &n = elems[k + 1].code;
                // The suffix element is used up here by moving k past it, so the TH branch at the
                // end sees only a suffix that no number element took. THSP is read as SPTH.
                if (n == "TH" || n == "SP" || n == "SPTH" || n == "THSP") {
                    suffix = n == "THSP" ? "SPTH" : n;
                    suffixCase = elems[k + 1].caseMode;
                    ++k;
                }
            }
            if (suffix == "SP" || suffix == "SPTH") {
                std::string words = c == "YEAR" ? spellYear(int(v)) : spellNumber(v, suffix == "SPTH");
                // Spelled words take the number element's case, not the suffix's.
                out += spelledCase(words, e.caseMode);
                return;
            }
            // Fill mode drops the zero padding: day 5 as DD is "05", as fmDD "5".
            out += fm ? std::to_string(v) : pad(v, w);
            // TH is upper only when its own element is upper: DDTH gives "13TH", DDth and DDTh
            // give "13th".
            if (suffix == "TH")
                out += applyCase(ordinalSuffix(v), suffixCase == 0 ? 0 : 2);
        };
        if (c.empty())
            out += e.literal;
        else if (c == "FM")
            fm = !fm;
        else if (c == "FX")
            continue;
        else if (c == "YYYY" || c == "RRRR" || c == "SYYYY") {
            if (c == "SYYYY")
                out += yearSign();
            // The year digits print without a sign; SYYYY, SYEAR and SCC put a minus before a BC
            // year.
            num(absYear, 4);
        } else if (c == "YYY")
            num(absYear % 1000, 3);
        else if (c == "YY" || c == "RR")
            num(absYear % 100, 2);
        else if (c == "Y")
            num(absYear % 10, 1);
        else if (c == "YEAR" || c == "SYEAR") {
            if (c == "SYEAR")
                out += yearSign();
            out += spelledCase(spellYear(absYear), e.caseMode);
        } else if (c == "IYYY" || c == "IYY" || c == "IY" || c == "I" || c == "IW") {
            int iy, iw;
            isoWeek(d, iy, iw);
            if (c == "IW")
                num(iw, 2);
            else
                num(c == "IYYY" ? iy : iy % (c == "IYY" ? 1000 : c == "IY" ? 100 : 10), int(c.size() == 4 ? 4 : c.size()));
        } else if (c == "CC" || c == "SCC") {
            if (c == "SCC")
                out += yearSign();
            // The century of the year: 2000 is 20, 2001 is 21.
            num((absYear + 99) / 100, 2);
        } else if (c == "MM")
            num(d.month, 2);
        else if (c == "RM") {
            std::string r = romanMonth(d.month);
            if (!fm)
                r.resize(4, ' ');
            // Roman numerals stay upper unless the element is all lower case.
            out += e.caseMode == 2 ? applyCase(r, 2) : r;
        } else if (c == "MON")
            out += applyCase(std::string(kMonths[d.month - 1]).substr(0, 3), e.caseMode);
        else if (c == "MONTH") {
            std::string m = applyCase(kMonths[d.month - 1], e.caseMode);
            // Padded to nine, the length of SEPTEMBER and WEDNESDAY, so columns line up.
            if (!fm)
                m.resize(9, ' ');
            out += m;
        } else if (c == "DD")
            num(d.day, 2);
        else if (c == "DDD")
            num(dayOfYear(d), 3);
        else if (c == "D")
            num(dayOfWeek(d) + 1, 1);
        else if (c == "DY")
            out += applyCase(std::string(kDays[dayOfWeek(d)]).substr(0, 3), e.caseMode);
        else if (c == "DAY") {
            std::string m = applyCase(kDays[dayOfWeek(d)], e.caseMode);
            if (!fm)
                m.resize(9, ' ');
            out += m;
        } else if (c == "HH24")
            num(d.hour, 2);
        else if (c == "HH" || c == "HH12")
            num(d.hour % 12 == 0 ? 12 : d.hour % 12, 2);
        else if (c == "MI")
            num(d.minute, 2);
        else if (c == "SS")
            num(d.second, 2);
        else if (c == "SSSSS")
            num(d.hour * 3600 + d.minute * 60 + d.second, 5);
        else if (c == "AM" || c == "PM")
            out += applyCase(d.hour < 12 ? "AM" : "PM", e.caseMode);
        else if (c == "A.M." || c == "P.M.")
            out += applyCase(d.hour < 12 ? "A.M." : "P.M.", e.caseMode);
        else if (c == "AD" || c == "BC")
            out += applyCase(d.year < 0 ? "BC" : "AD", e.caseMode);
        else if (c == "A.D." || c == "B.C.")
            out += applyCase(d.year < 0 ? "B.C." : "A.D.", e.caseMode);
        else if (c == "J")
            num(daysFromCivil(astronomicalYear(d.year), d.month, d.day) + 2440588, 7);
        else if (c == "Q")
            num((d.month - 1) / 3 + 1, 1);
        else if (c == "WW")
            num((dayOfYear(d) - 1) / 7 + 1, 2);
        else if (c == "W")
            num((d.day - 1) / 7 + 1, 1);
        else if (c == "X")
            out += ".";
        else if (c.rfind("FF", 0) == 0) {
            if (type == DateType::Date)
                throw OraError(1821, "ORA-01821: date format not recognized");
            // FFn gives n digits; FF gives the type's precision when the caller passes one, else
            // nine.
            int digits = c.size() == 3 ? c[2] - '0' : fracDigits >= 0 ? fracDigits : 9;
            // FF alone shows the precision of the value's type; unknown, six
            // digits as the clock has them, unless the value holds more.
            if (c.size() == 2 && fracDigits < 0 && d.nanos % 1000 == 0)
                digits = 6;
            // The digits are cut, not rounded: 123456789 nanoseconds as FF3 is "123".
            out += pad(d.nanos, 9).substr(0, size_t(digits));
        } else if (c == "TZH" || c == "TZM" || c == "TZR" || c == "TZD") {
            if (type != DateType::Zoned)
                throw OraError(1821, "ORA-01821: date format not recognized");
            // TZH carries the sign and TZM never does: -330 minutes prints as "-05" and "30".
            int m = d.tzMinutes < 0 ? -d.tzMinutes : d.tzMinutes;
            std::string sign = d.tzMinutes < 0 ? "-" : "+";
            if (c == "TZH")
                out += sign + pad(m / 60, 2);
            else if (c == "TZM")
                out += pad(m % 60, 2);
            else if (c == "TZR")
                out += timeZoneText(zoneOf(d));
            else
                out += zoneAbbreviation(d);
        } else if (c == "TH" || c == "SP" || c == "SPTH" || c == "THSP") {
            // A suffix without a number before it.
            throw OraError(1821, "ORA-01821: date format not recognized");
        }
    }
    return out;
}

Date parseDate(const std::string &text, const std::string &fmt, const Date &now)
{
    // Fields the model leaves out keep these defaults: now's year and month, and the first day.
    Date d;
    d.year = now.year;
    d.month = now.month;
    d.day = 1;
    bool pm = false, hasAmPm = false, bc = false;
    // Time zone elements: TZH and TZM build an offset, TZR names a zone.
    bool hasZone = false;
    int tzSign = 1, tzHours = 0, tzMinutes = 0;
    std::string tzRegion, tzAbbreviation;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    // FX asks for the text exactly as the model has it: no element stands
    // in for another while it is on, and a number has its element's width
    // unless FM lets its leading zeros go.
    bool exact = false, fill = false;
    // At most maxDigits digits are taken, so a run of digits longer than the element stops at the
    // element's width and the rest goes to the next element.
    auto readNum = [&](int maxDigits, bool allowSign = false) -> int64_t {
        skipBlanks();
        bool neg = false;
        if (allowSign && i < text.size() && (text[i] == '-' || text[i] == '+')) {
            neg = text[i] == '-';
            ++i;
        }
        size_t start = i;
        int64_t v = 0;
        while (i < text.size() && int(i - start) < maxDigits && isdigit((unsigned char)text[i]))
            v = v * 10 + (text[i++] - '0');
        if (i == start)
            throw oraError(1858);
        // Under FX without FM, "7" for DD fails with ORA-01862 while "07" passes.
        if (exact && !fill && int(i - start) != maxDigits)
            throw oraError(1862);
        return neg ? -v : v;
    };
    auto readWord = [&]() {
        skipBlanks();
        size_t start = i;
        while (i < text.size() && (isalpha((unsigned char)text[i]) || text[i] == '.'))
            ++i;
        return upperAscii(text.substr(start, i - start));
    };
    // AM or PM, AD or BC, with or without dots: true for the second.
    auto readIndicator = [&](const char *first, const char *second) {
        const auto dotted = [](const char *x) { return std::string{x[0], '.', x[1], '.'}; };
        const std::string w = readWord();
        // Bare and dotted spellings both match either element: AD in the model accepts "B.C." in
        // the text.
        if (w == second || w == dotted(second))
            return true;
        if (w == first || w == dotted(first))
            return false;
        // The pair being read chooses which error is raised.
        if (first[0] == 'A' && first[1] == 'M')
            throw OraError(1855, "ORA-01855: AM/A.M. or PM/P.M. required");
        throw OraError(1856, "ORA-01856: BC/B.C. or AD/A.D. required");
    };
    // The digits that stand together from i on.
    auto digitRun = [&] {
        size_t j = i;
        while (j < text.size() && text[j] == ' ')
            ++j;
        size_t n = 0;
        while (j + n < text.size() && isdigit((unsigned char)text[j + n]))
            ++n;
        return n;
    };
    // A two-digit year element also takes a year of three or four digits
    // standing alone ("13-07-1987" under DD-MM-YY); digits that run on into
    // the next element ("870713" under YYMMDD) are read two at a time.
    auto yearDigits = [&] { return exact ? 2 : (digitRun() == 3 || digitRun() == 4 ? 4 : 2); };
    auto readMonthName = [&] {
        std::string w = readWord();
        int found = 0;
        for (int m = 0; m < 12; ++m) {
            std::string full = kMonths[m];
            // Full name or its first three letters: "JUL" and "JULY" both give 7.
            if (w == full || w == full.substr(0, 3))
                found = m + 1;
        }
        if (!found)
            throw oraError(1843);
        d.month = found;
    };
    // Elements are read in the model's order, so DDD counts from the year read before it, and a
    // later year element overwrites an earlier one.
    for (const Elem &e : tokenizeFormat(fmt)) {
        const std::string &c = e.code;
        if (c.empty()) {
            // Punctuation matches loosely, as Oracle does; a literal must match.
            if (e.literal.size() == 1 && !isalnum((unsigned char)e.literal[0])) {
                // A punctuation mark in the model skips at most one non-alphanumeric character of
                // the text, and nothing when a letter or digit stands there: "2024/07/13" matches
                // YYYY-MM-DD.
                if (i < text.size() && !isalnum((unsigned char)text[i]))
                    ++i;
                continue;
            }
            if (upperAscii(text.substr(i, e.literal.size())) != upperAscii(e.literal))
                throw oraError(1861);
            i += e.literal.size();
            continue;
        }
        // Text that ends early leaves the remaining elements at their defaults: "2024" under
        // YYYY-MM-DD gives now's month and day 1.
        if (i >= text.size())
            break;
        if (c == "FX") {
            exact = !exact;
            continue;
        }
        if (c == "FM") {
            fill = !fill;
            continue;
        }
        if (c == "TH")
            continue;
        if (c == "X") {
            if (text[i] == '.')
                ++i;
            continue;
        }
        if (c == "YYYY" || c == "SYYYY" || c == "RRRR") {
            size_t start = i;
            int64_t y = readNum(4, c == "SYYYY");
            // RRRR with one or two digits takes the current century with no window: "87" in 2024
            // is 2087.
            if (c == "RRRR" && i - start <= 2)
                y = (now.year / 100) * 100 + y;
            d.year = int(y);
        } else if (c == "YYY")
            d.year = int(now.year / 1000 * 1000 + readNum(3));
        else if (c == "YY") {
            size_t start = i;
            int64_t y = readNum(yearDigits());
            // Three or four digits are the whole year; two take the current century: "87" in 2024
            // gives 2087.
            d.year = int(i - start > 2 ? y : now.year / 100 * 100 + y);
        }
        else if (c == "Y")
            d.year = int(now.year / 10 * 10 + readNum(1));
        else if (c == "RR") {
            size_t start = i;
            int64_t y = readNum(yearDigits());
            if (i - start <= 2) {
                // The RR window: with now in 2024 (cur 24), "87" moves back to 1987 and "13" stays
                // 2013; with now in 2075, "13" moves on to 2113.
                int cur = now.year % 100, century = now.year / 100 * 100;
                if (y < 50 && cur >= 50)
                    century += 100;
                else if (y >= 50 && cur < 50)
                    century -= 100;
                y += century;
            }
            d.year = int(y);
        } else if (c == "MM") {
            // A month's name stands for its number ("13-JUL-87" under
            // DD-MM-RR), as MON and MONTH stand for each other.
            skipBlanks();
            // Under FX a month name for MM finds no digit and fails in readNum.
            if (!exact && i < text.size() && isalpha((unsigned char)text[i])) {
                readMonthName();
                continue;
            }
            d.month = int(readNum(2));
            if (d.month < 1 || d.month > 12)
                throw oraError(1843);
        } else if (c == "MON" || c == "MONTH") {
            readMonthName();
        } else if (c == "DD") {
            d.day = int(readNum(2));
            // Only 1..31 here; the day is checked against its month once the whole text is read
            // (ORA-01839).
            if (d.day < 1 || d.day > 31)
                throw oraError(1847);
        } else if (c == "DDD") {
            int64_t n = readNum(3);
            // Day of year counted from January 1 of the year read so far: 32 gives February 1.
            Date j = fromSeconds(daysFromCivil(d.year, 1, 1) * 86400 + (n - 1) * 86400);
            d.month = j.month;
            d.day = j.day;
        } else if (c == "DY" || c == "DAY") {
            // The weekday is read and ignored; it is not checked against the date.
            readWord();
        } else if (c == "D") {
            readNum(1);
        } else if (c == "HH24") {
            d.hour = int(readNum(2));
            if (d.hour > 23)
                throw oraError(1850);
        } else if (c == "HH" || c == "HH12") {
            d.hour = int(readNum(2));
            if (d.hour < 1 || d.hour > 12)
                throw OraError(1849, "ORA-01849: hour must be between 1 and 12");
            // HH 12 becomes 0, and PM adds 12, after the loop, once an AM or PM element may have
            // been read.
            hasAmPm = true;
        } else if (c == "MI") {
            d.minute = int(readNum(2));
            if (d.minute > 59)
                throw oraError(1851);
        } else if (c == "SS") {
            d.second = int(readNum(2));
            if (d.second > 59)
                throw oraError(1852);
        } else if (c == "SSSSS") {
            int64_t s = readNum(5);
            d.hour = int(s / 3600);
            d.minute = int(s / 60 % 60);
            d.second = int(s % 60);
        } else if (c == "AD" || c == "BC" || c == "A.D." || c == "B.C.") {
            if (readIndicator("AD", "BC"))
                bc = true;
        } else if (c == "AM" || c == "PM" || c == "A.M." || c == "P.M.") {
            if (readIndicator("AM", "PM"))
                pm = true;
        } else if (c == "J") {
            int64_t j = readNum(7);
            // Julian day numbers put 1970-01-01 at 2440588, as the J of formatDateAs does.
            civilFromDays(j - 2440588, d.year, d.month, d.day);
            d.year = yearOfAstronomical(d.year);
        } else if (c == "TZH") {
            skipBlanks();
            // The sign is taken apart from the hours so "-00" with TZM 30 still gives -30 minutes:
            // readNum alone would return 0.
            tzSign = i < text.size() && text[i] == '-' ? -1 : 1;
            tzHours = int(readNum(2, true));
            tzHours = tzHours < 0 ? -tzHours : tzHours;
            hasZone = true;
        } else if (c == "TZM") {
            tzMinutes = int(readNum(2));
            if (tzMinutes > 59)
                throw oraError(1875);
            hasZone = true;
        } else if (c == "TZR") {
            skipBlanks();
            size_t start = i;
            while (i < text.size() && text[i] != ' ')
                ++i;
            // A region name runs to the next blank.
            tzRegion = text.substr(start, i - start);
            hasZone = true;
        } else if (c == "TZD") {
            // Chooses between the two offsets of a time its region passes twice.
            tzAbbreviation = readWord();
        } else if (c.rfind("FF", 0) == 0) {
            size_t start = i;
            // A fraction's digits are as many as it has, FX or not.
            const bool wasExact = std::exchange(exact, false);
            int64_t f = readNum(9);
            exact = wasExact;
            int n = int(i - start);
            // Scaled to nanoseconds by the digits read: "5" gives 500000000, "123456" gives
            // 123456000.
            for (; n < 9; ++n)
                f *= 10;
            d.nanos = int(f);
        } else {
            // Other elements (CC, Q, WW and the like) take up to two digits, which are dropped.
            readNum(2);
        }
    }
    skipBlanks();
    if (i < text.size())
        throw oraError(1830);
    if (hasAmPm) {
        // Worked: 12 AM becomes 0, 12 PM stays 12, 1 PM becomes 13.
        if (pm && d.hour < 12)
            d.hour += 12;
        else if (!pm && d.hour == 12)
            d.hour = 0;
    }
    // BC negates a positive year; a year read as negative through SYYYY stays as it is.
    if (bc && d.year > 0)
        d.year = -d.year;
    if (!dateYearInRange(d.year))
        throw oraError(1841);
    if (d.day > daysInMonth(d.year, d.month))
        throw oraError(1839);
    if (hasZone) {
        TimeZone z;
        if (!tzRegion.empty()) {
            z = parseTimeZone(tzRegion);
        } else {
            // Offsets run from -12:00 to +14:00; the hour alone is checked first, then the total
            // in minutes.
            if (tzHours > 14 || (tzSign < 0 && tzHours > 12))
                throw oraError(1874);
            z.minutes = tzSign * (tzHours * 60 + tzMinutes);
            if (z.minutes < -12 * 60 || z.minutes > 14 * 60)
                throw oraError(1874);
        }
        d = withZone(d, z, tzAbbreviation);
    }
    return d;
}

namespace {

bool isYearModel(const std::string &f)
{
    return f == "YYYY" || f == "YYY" || f == "YY" || f == "Y" || f == "YEAR" || f == "SYEAR" || f == "RR" ||
           f == "RRRR" || f == "SYYYY";
}

bool isIsoYearModel(const std::string &f)
{
    return f == "IYYY" || f == "IYY" || f == "IY" || f == "I";
}

bool isWeekModel(const std::string &f)
{
    return f == "DAY" || f == "DY" || f == "D" || f == "IW" || f == "W" || f == "WW";
}

Date daysLater(const Date &d, int64_t days)
{
    return fromSeconds(toSeconds(d) + days * 86400);
}

// Monday of the ISO year's first week: the week of its January 4th.
Date isoYearStart(int year)
{
    Date jan4;
    jan4.year = year;
    jan4.month = 1;
    jan4.day = 4;
    // January 4 always lies in ISO week 1, so its Monday starts the ISO year; (dayOfWeek + 6) % 7
    // counts the days back to Monday, Sunday giving 6.
    return daysLater(jan4, -int64_t((dayOfWeek(jan4) + 6) % 7));
}

} // namespace

Date truncDate(const Date &d, const std::string &fmtIn)
{
    // No model means DD; the model is upper-cased, so "mm" works as MM.
    std::string f = upperAscii(fmtIn.empty() ? "DD" : fmtIn);
    Date r = d;
    r.nanos = 0;
    if (f == "MI") {
        r.second = 0;
        return r;
    }
    // Each step clears one more field before the coarser models are tested, so every later test
    // sees the time already zeroed.
    r.second = r.minute = 0;
    if (f == "HH" || f == "HH24" || f == "HH12")
        return r;
    r.hour = 0;
    if (f == "DD" || f == "DDD" || f == "J")
        return r;
    // Weeks start on Sunday (DAY), on Monday (IW), or on the weekday the
    // month (W) or the year (WW) began on.
    if (f == "DAY" || f == "DY" || f == "D")
        return daysLater(r, -int64_t(dayOfWeek(r)));
    if (f == "IW")
        return daysLater(r, -int64_t((dayOfWeek(r) + 6) % 7));
    // Worked: day 10 goes back (10 - 1) % 7 = 2 days, to day 8.
    if (f == "W")
        return daysLater(r, -int64_t((r.day - 1) % 7));
    if (f == "WW") {
        Date jan1 = r;
        jan1.month = jan1.day = 1;
        // Worked: January 10 is 9 days after January 1, 9 % 7 = 2, so it truncates to January 8.
        return daysLater(r, -((toSeconds(r) - toSeconds(jan1)) / 86400 % 7));
    }
    if (isIsoYearModel(f)) {
        int year = 0, week = 0;
        isoWeek(r, year, week);
        return isoYearStart(year);
    }
    // Every model coarser than a week starts on day 1 of a month.
    r.day = 1;
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM")
        return r;
    if (f == "Q") {
        // Quarters start in January, April, July and October: month 8 gives 7.
        r.month = (r.month - 1) / 3 * 3 + 1;
        return r;
    }
    if (isYearModel(f)) {
        r.month = 1;
        return r;
    }
    if (f == "CC" || f == "SCC") {
        r.month = 1;
        // Centuries start in a year 1: 2000 truncates to 1901, 2001 to 2001.
        r.year = (r.year - 1) / 100 * 100 + 1;
        return r;
    }
    throw OraError(1898, "ORA-01898: too many precision specifiers");
}

Date roundDate(const Date &d, const std::string &fmtIn)
{
    std::string f = upperAscii(fmtIn.empty() ? "DD" : fmtIn);
    Date t = truncDate(d, f);
    // From the 16th on, a date rounds up to the first day of the next month.
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM")
        return d.day >= 16 ? addMonths(t, 1) : t;
    // A quarter rounds up from the 16th day of its second month.
    if (f == "Q") {
        const int inQuarter = (d.month - 1) % 3;
        return inQuarter == 2 || (inQuarter == 1 && d.day >= 16) ? addMonths(t, 3) : t;
    }
    // July on rounds up to January 1 of the next year.
    if (isYearModel(f))
        return d.month >= 7 ? addMonths(t, 12) : t;
    if (isIsoYearModel(f)) {
        int year = 0, week = 0;
        isoWeek(d, year, week);
        // Only a date in the second half of a year whose ISO year is that same year rounds to the
        // next ISO year; otherwise the truncated start stands.
        return d.month >= 7 && d.year == year ? isoYearStart(year + 1) : t;
    }
    // A century rounds up from its year 51.
    if (f == "CC" || f == "SCC")
        return (d.year - 1) % 100 >= 50 ? addMonths(t, 1200) : t;
    if (isWeekModel(f)) {
        // Half a week on, the next week's start; a week cut short by the
        // month's or the year's end gives way to the next month's or year's.
        Date next = daysLater(t, 7);
        // For DAY, DY, D and IW the boundary is made but only W and WW compare against it.
        Date boundary = t;
        boundary.day = 1;
        if (f == "W")
            boundary = addMonths(boundary, 1);
        else if (f == "WW") {
            boundary.month = 1;
            boundary = addMonths(boundary, 12);
        }
        if ((f == "W" || f == "WW") && toSeconds(boundary) < toSeconds(next))
            next = boundary;
        // Half a week is 302400 seconds: three and a half days after the week's start or later
        // rounds up.
        return toSeconds(d) - toSeconds(t) >= int64_t(7) * 86400 / 2 ? next : t;
    }
    // Noon or later rounds up to the next day.
    if (f == "DD" || f == "DDD" || f == "J")
        return d.hour >= 12 ? daysLater(t, 1) : t;
    // 30 minutes or more rounds up to the next hour.
    if (f == "HH" || f == "HH24" || f == "HH12")
        return d.minute >= 30 ? fromSeconds(toSeconds(t) + 3600) : t;
    if (f == "MI")
        return d.second >= 30 ? fromSeconds(toSeconds(t) + 60) : t;
    return t;
}

std::string numberText(const Decimal &n, NumericChars nc)
{
    std::string s = n.toString();
    // The period of NUMBER's text becomes the session's decimal character.
    if (nc.decimal != '.')
        std::replace(s.begin(), s.end(), '.', nc.decimal);
    return s;
}

Decimal numberFromText(const std::string &text, NumericChars nc)
{
    if (nc.decimal == '.')
        return Decimal::parse(text);
    // Under a decimal character other than the period, a period is no decimal point: "1.5" fails
    // and "1,5" reads as 1.5.
    if (text.find('.') != std::string::npos)
        throw oraError(1722);
    std::string s = text;
    std::replace(s.begin(), s.end(), nc.decimal, '.');
    return Decimal::parse(s);
}

namespace {
// Guards clockFrozen and clockSeconds; while frozen, every reading returns clockSeconds, a
// wall-clock time in the database zone counted as toSeconds counts it.
std::mutex clockMutex;
bool clockFrozen = false;
int64_t clockSeconds = 0;

// The database clock's reading: its fields in the database's zone, with
// that zone's offset then, to the microsecond.
Date clockReading()
{
    const TimeZone zone = databaseTimeZone();
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        if (clockFrozen) {
            Date d = fromSeconds(clockSeconds);
            d.zoned = true;
            // clockSeconds holds local time, so the offset takes two steps: the offset at the
            // local seconds read as an instant estimates the instant, and the offset at that
            // instant is the one kept.
            d.tzMinutes = offsetAtInstant(zone, clockSeconds - int64_t(offsetAtInstant(zone, clockSeconds)) * 60);
            return d;
        }
    }
    // The seconds and their fraction from one reading of the clock: two
    // readings may fall on either side of a second's end.
    const int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Floor division, so the fraction stays non-negative for an instant before 1970.
    const int64_t unix = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    const int offset = offsetAtInstant(zone, unix);
    // The local fields are the instant moved by the zone's offset in minutes.
    Date d = fromSeconds(unix + int64_t(offset) * 60);
    d.nanos = int(micros - unix * 1000000) * 1000;
    d.zoned = true;
    d.tzMinutes = offset;
    return d;
}
} // namespace

Date currentDate()
{
    Date d = clockReading();
    // A DATE: no fraction and no zone.
    d.nanos = 0;
    d.zoned = false;
    d.tzMinutes = 0;
    return d;
}

std::string catalogNow()
{
    return formatDate(currentDate(), "YYYY-MM-DD HH24:MI:SS");
}

Date currentTimestamp()
{
    return clockReading();
}

void setClock(const std::string &when)
{
    if (when.empty()) {
        std::lock_guard<std::mutex> lock(clockMutex);
        clockFrozen = false;
        return;
    }
    // The text is parsed before the lock is taken: currentDate reads the clock under the same
    // mutex, which is not recursive.
    Date d = parseDate(when, "YYYY-MM-DD HH24:MI:SS", currentDate());
    std::lock_guard<std::mutex> lock(clockMutex);
    clockFrozen = true;
    clockSeconds = toSeconds(d);
}

int64_t clockAdvance(int64_t seconds)
{
    // Read before locking, as in setClock; a running clock is first frozen at now and then moved,
    // so repeated calls add up.
    Date now = currentDate();
    std::lock_guard<std::mutex> lock(clockMutex);
    if (!clockFrozen) {
        clockFrozen = true;
        clockSeconds = toSeconds(now);
    }
    clockSeconds += seconds;
    // Returns the new frozen local seconds; a negative argument moves the clock back.
    return clockSeconds;
}

} // namespace vnsim
