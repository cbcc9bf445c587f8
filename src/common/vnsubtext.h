#pragma once

// Small text helpers shared by every window: upper-casing and trimming by the
// program's own rules, code page 932 byte and column counting, search helpers,
// variant conversions with defaults and the size text of a column type.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace vn
{

// Upper-cases a-z only; every other character (full-width letters, accented
// letters) stays as typed and the length never changes.
QString AsciiUpper(const QString &text);

// Removes every character <= U+0020 (blanks and control characters) at both
// ends; the full-width blank U+3000 stays.
QString TrimControls(const QString &text);

// Removes blanks, tabs, CR and LF at both ends, and no other character.
QString TrimBlanks(const QString &text);

// --- Code page 932 -----------------------------------------------------------

// The text in code page 932. Characters the code page cannot hold become "?",
// as the system's own conversion writes them.
QByteArray ToCp932(const QString &text);
// Strict conversion: false when a character has no code page 932 form.
bool TryToCp932(const QString &text, QByteArray &out);
// Reads code page 932 bytes; false (and an empty text) on a malformed sequence.
bool TryFromCp932(const QByteArray &bytes, QString &out);
// Reads a file's text from an older installation: UTF-8 when the bytes are
// valid UTF-8, else code page 932.
QString TextFromLegacyBytes(const QByteArray &bytes);

// Length of the text in code page 932 bytes (1 for a character it cannot hold).
int Cp932ByteLength(const QString &text);
// Display columns of one character: 1 for ASCII and half-width katakana, 2
// otherwise.
int Cp932Width(char32_t ch);
// Display columns of a text (surrogate pairs count as one character).
int Cp932Width(const QString &text);

// --- Search ------------------------------------------------------------------

// Characters from position from to position to inclusive, counted from 1.
QString CopyRange(const QString &text, int from, int to);
// 1-based position of the first occurrence of sub at or after start; 0 when
// there is none or start lies beyond the text.
int PosFrom(const QString &sub, const QString &text, int start);
// True when text equals one element exactly (case-sensitive).
bool StrInArray(const QString &text, const QStringList &items);
// With exact as StrInArray; without, true when a non-empty element occurs in
// the text.
bool StrMatchesAny(const QString &text, const QStringList &items, bool exact);
// Two upper-case hexadecimal digits per byte.
QString StrToHex(const QByteArray &bytes);
// The same over the text's code page 932 bytes.
QString StrToHex(const QString &text);

// One value of tabular text (clipboard copies, fields separated by
// `separator`, records ended by CR LF): as it is, or in double quotes with
// inner quotes doubled when it holds the separator, a tab, a double quote, a
// CR or a LF, or begins or ends with a blank, which a loader would take for
// padding. Line breaks stay as stored (CR LF, LF, CR).
QString QuoteTabularValue(const QString &value, QChar separator = u'\t');

// --- Variants ----------------------------------------------------------------

double VarToFloatDef(const QVariant &value, double def);
// A fraction rounds as every integer conversion of the access layer does
// (halves away from zero); a text must be a whole number.
qint32 VarToIntDef(const QVariant &value, qint32 def);
QDateTime VarToDateTimeDef(const QVariant &value, const QDateTime &def);

// --- Lists and DDL -----------------------------------------------------------

// When nullLine is on, deletes every line of length 0 (lines of blanks stay).
void RemoveEmptyLines(QStringList &lines, bool nullLine);
// The same, reading the script option NullLine through the installed settings.
void RemoveEmptyLines(QStringList &lines);

// The size part of a column's type ("10,2", "20 CHAR", "16"); the numeric
// arguments are texts as the dictionary gives them (empty when null).
QString FormatColumnSize(const QString &dataType, const QString &dataLength,
                         const QString &precision, const QString &scale, const QString &charLength,
                         const QString &charUsed);

// A byte count shown in its largest exact unit.
struct SizeWithUnit {
    bool empty = true; // blank input: clear the edit, select no unit
    qint64 number = 0;
    QString unit; // "MB", "KB" or "B"
};
SizeWithUnit SplitSizeWithUnit(const QString &byteCount);

// --- Secrets in statement texts ----------------------------------------------

// The text with every password it carries replaced by asterisks: after
// IDENTIFIED BY (quoted, given as VALUES or bare) with the old one after
// REPLACE, and in a line CONN[ECT] user/password. What the program shows,
// logs or keeps of a statement the user typed.
QString WithoutPasswords(const QString &text);

// --- Server errors ------------------------------------------------------------

// Whether a server error's text says that the session is gone: killed, the
// connection dropped or cut, not logged on, ended by a limit or by the
// instance's shut-down. Nothing run on that session can work any more.
bool IsSessionGone(const QString &error);

} // namespace vn
