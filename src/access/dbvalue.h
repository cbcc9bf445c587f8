#pragma once

#include <QDateTime>
#include <QVariant>

#include <optional>

namespace vn::db {

// Days since 30 December 1899 plus the fraction of the day. Before that day
// the integer part is negative and the fraction is still the time of day
// taken as a positive amount (-1.25 is 29 December 1899 06:00).
using TDateTime = double;

// The date of day 0.
inline constexpr int kDateDelta = 693594; // days from 0001-01-01 to 1899-12-30

TDateTime EncodeDate(int year, int month, int day);               // EConvertError when invalid
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // EConvertError when invalid
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);
bool IsValidDate(int year, int month, int day);

// Dates carry no time zone: a QDateTime's own date and time fields are taken
// as they are, and QDateTime values made here are in UTC so that no
// daylight-saving rule can move or drop an hour.
TDateTime DateTimeFromQt(const QDateTime &value);
QDateTime DateTimeToQt(TDateTime value);
// The same wall-clock date and time as a UTC value.
QDateTime WallClock(const QDateTime &value);

// Currency: a 64-bit integer scaled by 10000.
using Currency = qint64;

// A fraction as a whole number, halves away from zero as the server rounds a
// number stored into an integer column. Every integer conversion of the
// program rounds here, so that one value never gives two integers. Nothing
// for a value that is not finite or lies outside the 64-bit range.
std::optional<qint64> RoundToInteger(double value);

// A number's text in the C form the program writes, else with the decimal
// separator of the user's locale; group separators are refused in both, so
// that "1.234" never reads as a thousand nor "0,125" as 125. Nothing for a
// text that is no number.
std::optional<double> TextToDouble(const QString &text);

// Conversions of a value to the types the fields ask for. They raise
// EConvertError for a value that does not convert (a text that is no number).
qint64 VarToInt(const QVariant &value);
double VarToFloat(const QVariant &value);
QString VarToStr(const QVariant &value);
TDateTime VarToDateTime(const QVariant &value);
bool VarToBool(const QVariant &value);

// Null test for values: an invalid QVariant and a null one both mean NULL.
inline bool VarIsNull(const QVariant &value) { return !value.isValid() || value.isNull(); }

} // namespace vn::db
