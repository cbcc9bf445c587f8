#pragma once

// Character classes, small look-ahead helpers and the one reading of where
// SQL text holds literals, quoted names and comments, shared by every place
// that must leave those alone.

#include <QChar>
#include <QList>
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

// A character of an unquoted name: ASCII letters and digits, "_", "#", "$"
// and every character beyond ASCII.
inline bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'#' || u == u'$' || u >= 0x80;
}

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

// --- Literals, quoted names and comments -------------------------------------

enum class TPieceKind { Code, Literal, QuotedName, LineComment, BlockComment };

// A stretch [start, end) of the text. A literal includes its N, Q or NQ
// prefix and its quotes; a line comment ends before its line break.
struct TPiece
{
    TPieceKind kind = TPieceKind::Code;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The text cut as the server reads it: string literals ('it''s', N'..',
// q'[..]', nq'{..}', q'!..!'), quoted names, "--" and "/* */" comments, and
// the code between them. The pieces cover the text in order; one left open
// at the end runs to the end.
QList<TPiece> Pieces(QStringView text);

// The closing delimiter of a q-quote opened by open: ] } ) > for [ { ( <,
// else the character itself.
QChar qQuoteCloser(QChar open);

// The position of a literal piece's q-quote delimiter (the "[" of q'[..]'),
// -1 when the literal is no q-quote.
qsizetype qQuoteDelimiterAt(QStringView text, const TPiece &literal);

// Where the quoted text whose opening quote is at pos ends, past its closing
// quote; text.size() when it stays open. A q-quote's body starts after the
// delimiter that follows the quote at pos.
qsizetype quotedEnd(QStringView text, qsizetype pos, bool qQuote);

// The text with every literal, quoted name and comment made blanks, the
// length and every other character kept: what is left is the code to
// search for words and parentheses.
QString CodeOnly(QStringView text);

// Where the statement's own ORDER BY starts (the "O"): outside literals,
// quoted names, comments and parentheses (sub-queries, analytic clauses), in
// any case, also ORDER SIBLINGS BY; -1 when it has none.
qsizetype OwnOrderByAt(QStringView text);

// The text without a final ";" of its own (only white space and comments
// after it) and without trailing white space; a ";" in a literal, quoted
// name or comment stays.
QString WithoutFinalSemicolon(QStringView text);

// Whether the text ends inside a line comment (anything written after it on
// the same line would be comment too).
bool EndsInLineComment(QStringView text);

} // namespace vn::sqlscan
