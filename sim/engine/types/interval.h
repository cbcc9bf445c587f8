#pragma once
// INTERVAL YEAR TO MONTH and INTERVAL DAY TO SECOND: a count of months, or
// of seconds with up to nine decimals, with the precisions that decide how
// many digits their text shows.

#include "engine/types/values.h"

#include <string>

namespace vnsim {

// What functions and arithmetic answer: the widest precisions.
constexpr int kIntervalWidest = 9;

inline bool isInterval(const V &v)
{
    return v.kind == ValueKind::IntervalYM || v.kind == ValueKind::IntervalDS;
}

// ORA-01873 when the leading field needs more than `lead` digits.
V intervalYM(const Decimal &months, int lead = kIntervalWidest);
V intervalDS(const Decimal &seconds, int lead = kIntervalWidest, int frac = kIntervalWidest);

// '+01-02', '-04 05:12:10.222000': the leading field with at least `lead`
// digits, seconds with `frac` decimals.
std::string intervalText(const V &v);
// The text form back into a value, its precisions read from its digits.
V intervalFromCanonical(const std::string &text, ValueKind kind);

enum class IntervalField { Year, Month, Day, Hour, Minute, Second };
struct IntervalQualifier {
    IntervalField first = IntervalField::Day, last = IntervalField::Second;
    int lead = 2; // digits of the leading field
    int frac = 6; // decimals of the seconds
    bool yearToMonth() const { return first <= IntervalField::Month; }
};

// INTERVAL 'text' qualifier. ORA-01867 when the text does not have the
// qualifier's fields, ORA-01873 when the leading field has more digits than
// its precision, ORA-01843, 01850, 01851, 01852 for a trailing field out of
// range.
V intervalLiteral(const std::string &text, const IntervalQualifier &q);

// TO_YMINTERVAL, TO_DSINTERVAL and the implicit conversion of text: the SQL
// form ('[+|-]years-months', '[+|-]days hh:mi:ss[.ff]') or an ISO 8601
// duration ('P1Y2M', 'P4DT5H12M10.222S'); ORA-01867 otherwise.
V intervalFromText(const std::string &text, bool yearToMonth);

// NUMTOYMINTERVAL (YEAR, MONTH) and NUMTODSINTERVAL (DAY, HOUR, MINUTE,
// SECOND); the unit in any case, blanks around it ignored.
V intervalFromNumber(const Decimal &n, const std::string &unit, bool yearToMonth);

// A value of a column (or CAST) of INTERVAL YEAR(lead) TO MONTH or
// INTERVAL DAY(lead) TO SECOND(frac): seconds rounded to frac decimals,
// ORA-01873 when it does not fit, ORA-00932 for what is no interval.
V intervalForColumn(const V &v, bool yearToMonth, int lead, int frac, const FnHost &host);

// Oracle's name of the value's type, as ORA-00932 names it.
std::string typeNameOf(const V &v);

// Datetime arithmetic: a DATE or TIMESTAMP plus or minus an interval keeps
// its type (ORA-01839 when a month's arithmetic lands on a day it lacks);
// the difference of two datetimes of which one is a TIMESTAMP is a DAY TO
// SECOND interval.
V addInterval(const V &datetime, const V &interval, bool subtract);
V datetimeDifference(const V &a, const V &b);
// +, -, *, / with an interval operand: ORA-30081 for what Oracle refuses.
V intervalArithmetic(const V &a, const V &b, char op);
V negateInterval(const V &v);

// EXTRACT(field FROM interval): ORA-30076 for a field the interval lacks.
Decimal extractInterval(const V &v, const std::string &field);

// The stored form: a tag, the value's sort key, then the two precisions,
// so that the bytes order as the values do.
std::string encodeInterval(const V &v);
V decodeInterval(unsigned char tag, const std::string &body);
inline bool isIntervalTag(unsigned char tag) { return tag == 'I' || tag == 'J'; }

// 'INTERVAL YEAR(2) TO MONTH', 'INTERVAL DAY(2) TO SECOND(6)'.
std::string intervalTypeText(bool yearToMonth, int lead, int frac);

} // namespace vnsim
