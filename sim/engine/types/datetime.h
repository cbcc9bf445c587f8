#pragma once
// DATE arithmetic and Oracle's datetime and number format models.

#include "engine/engine.h"
#include "engine/types/number.h"

#include <string>

namespace vnsim {

int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(int64_t z, int &y, int &m, int &d);
int daysInMonth(int y, int m);

int64_t toSeconds(const Date &d); // seconds since 0001-01-01 (proleptic Gregorian)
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

// TO_CHAR(date, fmt) and TO_DATE(text, fmt). Errors: the ORA-018xx family.
std::string formatDate(const Date &d, const std::string &fmt);
// TO_CHAR of a value of that type: fractions of a second need a TIMESTAMP,
// time zone elements a zoned one (ORA-01821 otherwise).
enum class DateType { Date, Timestamp, Zoned };
std::string formatDateAs(const Date &d, const std::string &fmt, DateType type);
// A number in English words (SP), as an ordinal with `ordinal` (SPTH).
std::string spellNumber(int64_t n, bool ordinal);
Date parseDate(const std::string &text, const std::string &fmt, const Date &now);

// TO_CHAR(number, fmt) and TO_NUMBER(text, fmt).
std::string formatNumber(const Decimal &n, const std::string &fmt);
Decimal parseNumber(const std::string &text, const std::string &fmt);

// The current time (the simulated clock when set).
Date currentDate();
// SYSTIMESTAMP: the current time to the microsecond with the server's
// offset from UTC.
Date currentTimestamp();
void setClock(const std::string &when); // "" = real time
int64_t clockAdvance(int64_t seconds);

} // namespace vnsim
