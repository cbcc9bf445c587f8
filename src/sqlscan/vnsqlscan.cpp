/*
 * Scans SQL text lexically without parsing it. Pieces splits the text into consecutive code,
 * comment, literal and quoted-name pieces; CodeOnly blanks all but code while keeping every
 * position, so OwnOrderByAt can count parentheses and find an outer ORDER BY there and report a
 * position valid in the original. WithoutFinalSemicolon and EndsInLineComment inspect the last
 * pieces to trim or judge a statement's end. Case handling touches ASCII letters only.
 */
#include "sqlscan/vnsqlscan.h"

namespace vn::sqlscan {

QString asciiUpper(QStringView s)
{
    QString r(s.size(), Qt::Uninitialized);
    QChar *d = r.data();
    for (qsizetype k = 0; k < s.size(); ++k) {
        const char16_t u = s[k].unicode();
        d[k] = (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : s[k];
    }
    return r;
}

QString asciiLower(QStringView s)
{
    QString r(s.size(), Qt::Uninitialized);
    QChar *d = r.data();
    for (qsizetype k = 0; k < s.size(); ++k) {
        const char16_t u = s[k].unicode();
        d[k] = (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : s[k];
    }
    return r;
}

bool equalsAsciiNoCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k) {
        char16_t x = a[k].unicode(), y = b[k].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

qsizetype skipWhite(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isWhite(text[pos]))
        ++pos;
    return pos;
}

bool commentStartsAt(QStringView text, qsizetype pos)
{
    if (pos + 1 >= text.size())
        return false;
    return (text[pos] == u'-' && text[pos + 1] == u'-')
        || (text[pos] == u'/' && text[pos + 1] == u'*');
}

QString nextWordUpper(QStringView text, qsizetype pos)
{
    pos = skipWhite(text, pos);
    if (pos >= text.size())
        return {};
    if (commentStartsAt(text, pos))
        return text.mid(pos, 2).toString();
    if (isSeparator(text[pos]))
        return QString(text[pos]);
    qsizetype end = pos;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    return asciiUpper(text.mid(pos, end - pos));
}

bool restOfLineBlank(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos >= text.size() || isLineBreak(text[pos]);
}

namespace
{

bool isQ(QChar c) { return c == u'q' || c == u'Q'; }
bool isN(QChar c) { return c == u'n' || c == u'N'; }

// Where a literal with a prefix (N, Q, NQ) that starts at i ends; -1 when no
// such literal starts there.
qsizetype prefixedLiteralEnd(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    // A letter right after a name character is inside a word, e.g. the q in "seq'", so no literal
    // starts there.
    if (i > 0 && isNameChar(s[i - 1]))
        return -1;
    qsizetype q = i;
    if (isN(s[i]) && i + 1 < n && isQ(s[i + 1]))
        ++q;
    // A q-quote needs a non-white delimiter after its quote, e.g. q'[it's]' or nq'!a!'; N'abc' is
    // an ordinary literal with a prefix.
    if (isQ(s[q]) && q + 2 < n && s[q + 1] == u'\'' && !isWhite(s[q + 2]))
        return quotedEnd(s, q + 1, true);
    if (isN(s[i]) && i + 1 < n && s[i + 1] == u'\'')
        return quotedEnd(s, i + 1, false);
    return -1;
}

} // namespace

QChar qQuoteCloser(QChar open)
{
    switch (open.unicode()) {
    case u'[': return u']';
    case u'{': return u'}';
    case u'(': return u')';
    case u'<': return u'>';
    default: return open;
    }
}

qsizetype qQuoteDelimiterAt(QStringView text, const TPiece &literal)
{
    qsizetype q = literal.start;
    if (q < literal.end && isN(text[q]))
        ++q;
    if (q + 2 < literal.end && isQ(text[q]) && text[q + 1] == u'\'')
        return q + 2;
    return -1;
}

// Returns the position just past the closing quote, or the length when it never closes; for a
// q-quote, pos is the quote and the end is the first closer followed by a quote.
qsizetype quotedEnd(QStringView s, qsizetype pos, bool qQuote)
{
    const qsizetype n = s.size();
    if (qQuote) {
        if (pos + 1 >= n)
            return n;
        const QChar close = qQuoteCloser(s[pos + 1]);
        for (qsizetype p = pos + 2; p + 1 < n; ++p)
            if (s[p] == close && s[p + 1] == u'\'')
                return p + 2;
        return n;
    }
    const QChar quote = s[pos];
    for (qsizetype p = pos + 1; p < n; ++p) {
        if (s[p] != quote)
            continue;
        // Inside a literal a doubled quote is one quote; a quoted name
        // cannot hold one.
        if (quote == u'\'' && p + 1 < n && s[p + 1] == u'\'') {
            ++p;
            continue;
        }
        return p + 1;
    }
    return n;
}

// The pieces cover the text in order with no gap or overlap; add fills any gap before a special
// piece with a Code piece.
QList<TPiece> Pieces(QStringView s)
{
    QList<TPiece> out;
    const qsizetype n = s.size();
    qsizetype code = 0;
    const auto add = [&](TPieceKind kind, qsizetype start, qsizetype end) {
        if (start > code)
            out.append({TPieceKind::Code, code, start});
        out.append({kind, start, end});
        code = end;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        qsizetype e = -1;
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            e = i;
            // The line break stays outside, in the next Code piece.
            while (e < n && !isLineBreak(s[e]))
                ++e;
            add(TPieceKind::LineComment, i, e);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            e = s.indexOf(u"*/", i + 2);
            e = e < 0 ? n : e + 2;
            add(TPieceKind::BlockComment, i, e);
        } else if (c == u'"') {
            e = quotedEnd(s, i, false);
            add(TPieceKind::QuotedName, i, e);
        } else if (c == u'\'') {
            e = quotedEnd(s, i, false);
            add(TPieceKind::Literal, i, e);
        } else if (isN(c) || isQ(c)) {
            e = prefixedLiteralEnd(s, i);
            if (e >= 0)
                add(TPieceKind::Literal, i, e);
        }
        // With no piece here, move one character; an N or Q inside a word is then rejected by
        // prefixedLiteralEnd.
        i = e >= 0 ? e : i + 1;
    }
    if (code < n)
        out.append({TPieceKind::Code, code, n});
    return out;
}

// Same length as the input: comments become spaces and a literal or quoted name keeps only its
// opening quote, e.g. "a 'x;' b" becomes "a '    b".
QString CodeOnly(QStringView text)
{
    QString out = text.toString();
    for (const TPiece &p : Pieces(text)) {
        if (p.kind == TPieceKind::Code)
            continue;
        for (qsizetype k = p.start; k < p.end; ++k)
            out[k] = u' ';
        // A literal or a quoted name still stands for something.
        if (p.kind == TPieceKind::Literal)
            out[p.start] = u'\'';
        else if (p.kind == TPieceKind::QuotedName)
            out[p.start] = u'"';
    }
    return out;
}

// Returns where the first ORDER BY or ORDER SIBLINGS BY at depth 0 starts, or -1; in "SELECT *
// FROM (SELECT a FROM t ORDER BY a) ORDER BY 1" it is the second ORDER.
qsizetype OwnOrderByAt(QStringView text)
{
    const QString code = CodeOnly(text);
    const qsizetype n = code.size();
    // The words at the outer level, with where each starts.
    QList<QPair<QString, qsizetype>> words;
    int depth = 0;
    // Each non-white punctuation character at depth 0 is a word of its own, so "ORDER , BY" does
    // not match; a surplus ')' leaves the depth at 0.
    for (qsizetype i = 0; i < n;) {
        const QChar c = code[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            depth = qMax(0, depth - 1);
        } else if (isNameChar(c)) {
            qsizetype e = i;
            while (e < n && isNameChar(code[e]))
                ++e;
            if (depth == 0)
                words.append({asciiUpper(QStringView(code).mid(i, e - i)), i});
            i = e;
            continue;
        } else if (!isWhite(c) && depth == 0) {
            words.append({QString(c), i});
        }
        ++i;
    }
    for (qsizetype k = 0; k + 1 < words.size(); ++k) {
        if (words[k].first != u"ORDER")
            continue;
        const qsizetype by = words[k + 1].first == u"SIBLINGS" ? k + 2 : k + 1;
        if (by < words.size() && words[by].first == u"BY")
            return words[k].second;
    }
    return -1;
}

// Walking back past comments, the last Code piece holding more than white space loses a final ';',
// e.g. "SELECT 1; -- x" gives "SELECT 1 -- x"; a literal or quoted name last ends the search.
QString WithoutFinalSemicolon(QStringView text)
{
    QString out = text.toString();
    const QList<TPiece> pieces = Pieces(text);
    for (qsizetype k = pieces.size() - 1; k >= 0; --k) {
        const TPiece &p = pieces[k];
        if (p.kind == TPieceKind::LineComment || p.kind == TPieceKind::BlockComment)
            continue;
        if (p.kind != TPieceKind::Code)
            break;
        qsizetype e = p.end;
        while (e > p.start && isWhite(text[e - 1]))
            --e;
        if (e == p.start)
            continue;
        if (text[e - 1] == u';')
            out.remove(e - 1, 1);
        break;
    }
    // White space at the end, unless a literal or a quoted name left open
    // holds it.
    const bool open = !pieces.isEmpty() && (pieces.last().kind == TPieceKind::Literal
                                            || pieces.last().kind == TPieceKind::QuotedName);
    // When the last piece is a literal or quoted name, trailing white space can only lie inside
    // it, unclosed, so it is kept.
    if (!open) {
        qsizetype e = out.size();
        while (e > 0 && isWhite(out[e - 1]))
            --e;
        out.truncate(e);
    }
    return out;
}

// True only when a line comment runs to the very end, so text appended directly would fall inside
// the comment.
bool EndsInLineComment(QStringView text)
{
    const QList<TPiece> pieces = Pieces(text);
    return !pieces.isEmpty() && pieces.last().kind == TPieceKind::LineComment
        && pieces.last().end == text.size();
}

} // namespace vn::sqlscan
