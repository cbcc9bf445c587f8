#pragma once

// Character classes and small look-ahead helpers shared by the SQL text
// scanners of this folder.

#include <QChar>
#include <QString>
#include <QStringView>

namespace vn::sqlscan {

// The formatter's separators: TAB, LF, CR, blank, both quotes, "(", ")",
// "*", ",", "-", "/", ";", "<", "=", ">". Everything else (double-byte
// characters, ".", "+", "|", "%" included) belongs to a word.
inline bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'\t': case u'\n': case u'\r': case u' ': case u'"': case u'\'':
    case u'(': case u')': case u'*': case u',': case u'-': case u'/':
    case u';': case u'<': case u'=': case u'>':
        return true;
    default:
        return false;
    }
}

inline bool isWordChar(QChar c) { return !isSeparator(c); }

inline bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

inline bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

inline bool isWhite(QChar c) { return isBlank(c) || isLineBreak(c); }

// ASCII-only case changes: full-width letters and other scripts keep their
// form and the length never changes.
QString asciiUpper(QStringView s);
QString asciiLower(QStringView s);
bool equalsAsciiNoCase(QStringView a, QStringView b);

// Position of the first character at or after pos that is not a blank, tab
// or line break (text.size() when there is none).
qsizetype skipWhite(QStringView text, qsizetype pos);

// Whether "--" or "/*" starts at pos.
bool commentStartsAt(QStringView text, qsizetype pos);

// The next word after white space from pos, upper case: a run of word
// characters, or a single separator character ("--" and "/*" for comment
// starts); empty at the end of the text.
QString nextWordUpper(QStringView text, qsizetype pos);

// Whether only blanks and tabs stand between pos and the end of its line.
bool restOfLineBlank(QStringView text, qsizetype pos);

} // namespace vn::sqlscan
