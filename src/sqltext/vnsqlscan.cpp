/*
 * ASCII-only case mapping and comparison, and small look-ahead scanners that read a text from a
 * position and give back a position, a flag or the next word, without changing the text.
 */
#include "sqltext/vnsqlscan.h"

namespace vn::sqlscan {

QString asciiUpper(QStringView s)
{
    // The result always has the input's length; only a–z change, so "café" becomes "CAFé".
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
    // Only ASCII letters are folded, so views of different lengths never match.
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
    // Two characters are needed, so a pos at the last character or beyond gives false.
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
    // A separator is a word of one character: "  (a)" gives "(".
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
    // The end of the text counts as a line end, like CR or LF.
    return pos >= text.size() || isLineBreak(text[pos]);
}

} // namespace vn::sqlscan
