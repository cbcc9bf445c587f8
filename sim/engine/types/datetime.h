#pragma once
// DATE arithmetic and Oracle's datetime and number format models.

#include "engine/engine.h"
#include "engine/types/number.h"

#include <string>

namespace vnsim {

int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(int64_t z, int &y, int &m, int &d);
int daysInMonth(int y, int m);

int64_t toSeconds(const Date &d); // d's fields as seconds since 1970-01-01 (proleptic Gregorian)
Date fromSeconds(int64_t s);
Date addDays(const Date &d, const Decimal &days); // rounds to whole seconds
Decimal daysBetween(const Date &a, const Date &b); // a - b in days
Date addMonths(const Date &d, int64_t months);
Decimal monthsBetween(const Date &a, const Date &b);
Date lastDay(const Date &d);
Date truncDate(const Date &d, const std::string &fmt); // "DD" default
Date roundDate(const Date &d, const std::string &fmt);
int compareDates(const Date &a, const Date &b);
bool validDate(const Date &d);
// Oracle's years: 4712 BC (-4712) to 9999, without a year 0.
bool dateYearInRange(int year);

// TO_CHAR(date, fmt) and TO_DATE(text, fmt). Errors: the ORA-018xx family.
std::string formatDate(const Date &d, const std::string &fmt);
// TO_CHAR of a value of that type: fractions of a second need a TIMESTAMP,
// time zone elements a zoned one (ORA-01821 otherwise).
enum class DateType { Date, Timestamp, Zoned };
// fracDigits: the fractional second precision of the value's type, which FF
// alone shows (-1 when unknown: six digits, or nine when they hold more).
std::string formatDateAs(const Date &d, const std::string &fmt, DateType type, int fracDigits = -1);
// A number in English words (SP), as an ordinal with `ordinal` (SPTH).
std::string spellNumber(int64_t n, bool ordinal);
Date parseDate(const std::string &text, const std::string &fmt, const Date &now);

// Time zones. A zone is an offset ('+09:00', '-5:30') or a region ('UTC',
// 'Asia/Tokyo', any case) of the system's time zone database; ORA-01874 /
// 01875 for an offset out of range, ORA-01882 for an unknown region
// (ORA-03001 for a known area's region without a database), ORA-01857 for
// anything else.
TimeZone parseTimeZone(const std::string &text);
// TZD: the abbreviation of a zoned value's region at its instant ('JST',
// 'EDT'); empty for an offset.
std::string zoneAbbreviation(const Date &d);
std::string timeZoneText(const TimeZone &z); // '+09:00' or the region's name
TimeZone zoneOf(const Date &d);             // a zoned value's own zone
// The operating system's offset from UTC now.
TimeZone localTimeZone();
// This process's own zone: the region TZ names (or /etc/localtime when TZ
// is unset), else its offset now.
TimeZone processTimeZone();
// A new session's zone: ORA_SDTZ ('OS_TZ', 'DB_TZ' or a zone), else the
// operating system's, as the client sends it at logon.
TimeZone clientTimeZone();
// The offset in minutes of zone z at an instant (seconds since 1970 UTC).
int offsetAtInstant(const TimeZone &z, int64_t unixSeconds);

// The database's time zone (DBTIMEZONE): its one clock, which SYSDATE,
// SYSTIMESTAMP and every time the server stamps read, whatever the zone of
// the process its session runs in. It is kept with the database. A thread
// at work for a database reads that database's zone (DatabaseZoneScope);
// any other thread the zone of the database this process opened last, or
// before any, the process's own.
TimeZone databaseTimeZone();
void setProcessDatabaseZone(const TimeZone &z);
class DatabaseZoneScope {
public:
    explicit DatabaseZoneScope(const TimeZone *zone);
    ~DatabaseZoneScope();
    DatabaseZoneScope(const DatabaseZoneScope &) = delete;
    DatabaseZoneScope &operator=(const DatabaseZoneScope &) = delete;

private:
    const TimeZone *saved_;
};
// Seconds since 1970-01-01 UTC of the instant d stands for (its nanos
// apart): a zoned value by its zone, a local one as it is, a plain one taken
// in the session's zone (as withZone takes it).
int64_t utcSeconds(const Date &d, const TimeZone &session);
// The text of a TIMESTAMP literal: 'YYYY-MM-DD HH24:MI:SS[.FF]', then an
// offset or a region (and its daylight abbreviation) for a zoned value.
Date timestampLiteral(const std::string &text);
// The instant d stands for as a value zoned in z (AT TIME ZONE).
Date inZone(const Date &d, const TimeZone &z, const TimeZone &session);
// d's own fields with the zone z attached (FROM_TZ, a plain value stored
// in a WITH TIME ZONE column). A time the region's clocks skip is
// ORA-01878; one they pass twice is standard time unless `abbreviation`
// (TZD: 'EDT', 'EST') names the other.
Date withZone(const Date &d, const TimeZone &z, const std::string &abbreviation = {});
// The instant d stands for as a WITH LOCAL TIME ZONE value.
Date asLocal(const Date &d, const TimeZone &session);
// The fields a value shows without a zone: a zoned value's own, a local
// one's in the session's zone (CAST to TIMESTAMP or DATE, the client's view
// of a WITH LOCAL TIME ZONE value).
Date plainOf(const Date &d, const TimeZone &session);

// TO_CHAR(number, fmt) and TO_NUMBER(text, fmt).
// NLS_NUMERIC_CHARACTERS: the decimal character and group separator that D
// and G stand for, and that a number's text has without a model.
struct NumericChars {
    char decimal = '.';
    char group = ',';
};
std::string formatNumber(const Decimal &n, const std::string &fmt, NumericChars nc = {});
Decimal parseNumber(const std::string &text, const std::string &fmt, NumericChars nc = {});
// A number's text without a model, with nc's decimal character; and back
// (ORA-01722 for a '.' when the decimal character is another).
std::string numberText(const Decimal &n, NumericChars nc);
Decimal numberFromText(const std::string &text, NumericChars nc);

// The current time on the database's clock (the simulated clock when set).
Date currentDate();
// The current time as the catalogue keeps times: 'YYYY-MM-DD HH24:MI:SS'.
std::string catalogNow();
// SYSTIMESTAMP: the current time to the microsecond with the database
// clock's offset from UTC.
Date currentTimestamp();
// Freezes the clock at a time of the database's clock ("" = real time).
void setClock(const std::string &when);
int64_t clockAdvance(int64_t seconds);

} // namespace vnsim
