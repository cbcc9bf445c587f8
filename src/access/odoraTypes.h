#pragma once

// The value base of the access layer: its data types and directions, the OCI
// external type and element size of each, and the values as QVariant (a
// currency type of its own, dates without a time zone, a distinct null).

#include "platform/ocidecl.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace vn::access
{

enum TOCIVarDataType {
    otUnknown,
    otSmallInt,
    otInteger,
    otFloat,
    otBCD,
    otNumber,
    otString,
    otChar,
    otRaw,
    otDateTime,
    otLong,
    otLongRaw,
    otCursor,
    otNestedDataSet,
    otCLOB,
    otBLOB,
    otCFile,
    otBFile,
    otROWID,
};

enum TOCIVarType { odUnknown, odIn, odOut, odInOut, odRet, odDefine };

// The OCI external type a layer type is bound or defined as (0 for none).
ub2 OCITypeCode(TOCIVarDataType type);
// The default element size in bytes; handle types hold one pointer.
int OCIDefaultSize(TOCIVarDataType type);
// Elements holding an OCI handle or descriptor.
bool OCIIsHandleType(TOCIVarDataType type);
bool OCIIsLobType(TOCIVarDataType type);
bool OCIIsLongType(TOCIVarDataType type);
// Value types whose bytes are text or raw bytes.
bool OCIIsTextLikeType(TOCIVarDataType type);
// Whether values of this type move in pieces instead of inside the element.
bool OCIIsDynamic(TOCIVarDataType type, int dataSize, int inrecDataSize);

inline constexpr int OCIDefaultInrecDataSize = 65535;
inline constexpr int OCILongStringSize = 4000;

// ---------------------------------------------------------------------------
// Select-list columns

// What the server describes of one select-list column, each attribute at its
// own OCI width.
struct TOCIColumnInfo {
    ub2 dataType = 0;  // OCI_ATTR_DATA_TYPE
    ub2 dataSize = 0;  // OCI_ATTR_DATA_SIZE
    ub2 dispSize = 0;  // OCI_ATTR_DISP_SIZE
    sb2 precision = 0; // OCI_ATTR_PRECISION
    sb1 scale = 0;     // OCI_ATTR_SCALE (-127 for floating numbers)
    ub1 isNull = 1;    // OCI_ATTR_IS_NULL
    // OCI_ATTR_CHAR_USED; empty when it could not be read.
    std::optional<ub1> charUsed;
    // OCI_ATTR_CHAR_SIZE, the length in characters; empty as above.
    std::optional<ub2> charSize;
    // OCI_ATTR_CHARSET_FORM, SQLCS_NCHAR for the national character set;
    // empty as above.
    std::optional<ub1> charsetForm;
};

// The data-format switches that steer the mapping.
struct TOCIMappingSwitches {
    bool EnableInteger = false;
    bool EnableBCD = false;
    bool EnableNumber = false;
    bool EnableLongString = false;
    bool EnableFixedString = false;
    bool EnableRequired = false;
    bool EnableTimeStampString = false;
};

// Digits before the point that a currency amount holds whatever they are.
inline constexpr int kCurrencyIntegerDigits = 14;

// The longest text of a NUMBER as the server converts it: fixed notation up
// to 64 characters (sign, point and 40 digits with the zeros between),
// scientific notation beyond (at most 47).
inline constexpr int kOCINumberTextSize = 64;

// Bytes the client's character set may take for one character of the
// server's: AL32UTF8, which the layer asks for, takes up to four. Oracle's
// client documentation sizes a character define as the described size times
// this, so that text a server in another set describes in its own bytes
// (Shift_JIS, a single-byte set), or describes short, arrives whole.
inline constexpr int kOCIClientMaxCharWidth = 4;
// The buffer a define or bind of a character column of that described size
// needs here (text-like types without a fixed blank padding); other types
// keep their size.
int OCIClientTextSize(TOCIVarDataType type, int describedSize);

// Room for a timestamp's text in the session's format: the longest format
// the server takes, with a zone region's name.
inline constexpr int kOCITimeStampTextSize = 255;

TOCIVarDataType OCIMapDataType(const TOCIColumnInfo &column, const TOCIMappingSwitches &sw);
// The element size for the mapped type. Numbers as text get at least
// kOCINumberTextSize bytes and intervals at least 32, so that their text is
// never cut.
int OCIMapDataSize(TOCIVarDataType type, const TOCIColumnInfo &column);
// Nullable unless EnableRequired and the column is NOT NULL.
bool OCIMapIsNull(const TOCIColumnInfo &column, const TOCIMappingSwitches &sw);
// Whether a described data type code is a TIMESTAMP, WITH TIME ZONE or WITH
// LOCAL TIME ZONE (by its column code or its external code).
bool OCIIsTimeStampCode(int dataType);
// Whether such a code is WITH TIME ZONE, whose text the session writes by
// NLS_TIMESTAMP_TZ_FORMAT (the others by NLS_TIMESTAMP_FORMAT).
bool OCIIsZonedTimeStampCode(int dataType);
// Where (in bytes of UTF-8) the text a datetime mask writes holds the sign
// of its signed year (SYYYY), which is a blank for a year of our era; -1
// when the mask has no such year, or an element of varying width before it
// (a name of a month or day, fill mode, a fraction).
int OCIYearSignPlace(const QString &mask);

// ---------------------------------------------------------------------------
// Values

// A fixed-point amount: the value times 10000, as BCD fields hold it.
struct TCurrency {
    qint64 value = 0;

    // EConvertError for an amount outside the 64-bit range (beyond about
    // 922337203685477.58 either way), or one that is not finite.
    static TCurrency fromDouble(double d);
    double toDouble() const { return double(value) / 10000.0; }
    friend bool operator==(const TCurrency &a, const TCurrency &b) { return a.value == b.value; }
    friend bool operator<(const TCurrency &a, const TCurrency &b) { return a.value < b.value; }
};

// A conversion of a value to another type failed (a text that is no number,
// say).
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Dates of the layer carry the server's wall-clock fields; they are kept in
// UTC so that no local daylight-saving rule moves or drops them.
QDateTime OCIMakeDateTime(const QDate &date, const QTime &time = QTime(0, 0));

// The Variant type that holds values of a layer type (invalid for none):
// short, int, double, TCurrency, QDateTime or QString.
QMetaType OCIVariantType(TOCIVarDataType type);
// Converts a value to the Variant type of a layer type; EConvertError when
// that cannot be done. Empty and null stay as they are.
QVariant OCIVarAsType(const QVariant &value, TOCIVarDataType type);

// ---------------------------------------------------------------------------
// Oracle DATE (7 bytes: century + 100, year of century + 100, month, day,
// hour + 1, minute + 1, second + 1)

using OraDate = std::array<ub1, 7>;

// An invalid QDateTime for a zero first byte or fields that make no date.
QDateTime OraDateToDateTime(const ub1 *bytes);
// Fractions of a second are dropped: the type holds whole seconds.
OraDate DateTimeToOraDate(const QDateTime &value);

// ---------------------------------------------------------------------------
// Oracle NUMBER (SQLT_NUM: an exponent byte and up to 20 base-100 digits)

// The bytes of the NUMBER a decimal text in the C form stands for ("12.5",
// "-.5", "1.0E-7", blanks around): the program's own statements bind
// numbers so, since the server reads a number's text by the session's
// NLS_NUMERIC_CHARACTERS. Nothing for a text that is no such number, or one
// a NUMBER cannot hold exactly (more than 40 significant digits, out of its
// range): such a value goes as text for the server to judge.
std::optional<QByteArray> OCINumberBytes(QStringView text);
// The longest such value: the exponent byte and 20 digits.
inline constexpr int kOCINumberSize = 21;

// A number's text as the server writes it without a model, carrying the
// session's decimal character (NLS_NUMERIC_CHARACTERS, which any SQL window
// may change), given the point the program reads numbers with. Only a real
// number holds a decimal character, between its digits and before its
// exponent ("1,5", "-,5", "1,0E-007"): an integer, an exponent alone
// ("1E+126") and the special values (BINARY_DOUBLE's "Nan", "Inf" and
// "-Inf", NUMBER's infinities "~" and "-~") are left as they are, and so is
// any text that is no number's. The offset of the character changed, or -1.
std::ptrdiff_t PointNumberText(char *text, std::size_t length);

// The day-count form of dates (days since 30 December 1899 plus the fraction
// of the day; before that day the fraction is the time of day subtracted).
double DateTimeToTDateTime(const QDateTime &value);
QDateTime TDateTimeToDateTime(double value);
// The 7-byte form straight to the day-count form (0 for a zero first byte).
double OraDateToTDateTime(const ub1 *bytes);

} // namespace vn::access

Q_DECLARE_METATYPE(vn::access::TCurrency)
