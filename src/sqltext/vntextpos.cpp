#include "sqltext/vntextpos.h"

#include "common/vnsubtext.h"

#include <QByteArray>

namespace vn::textpos
{

namespace
{

// Reads the code point at i and advances i past it (a surrogate pair is one).
char32_t nextCodePoint(QStringView text, qsizetype &i)
{
    const QChar c = text[i++];
    if (c.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i++]);
    return c.unicode();
}

int advance(char32_t cp, int column, int tabSize)
{
    if (cp == U'\t') {
        const int step = tabSize < 1 ? 1 : tabSize;
        return (column / step + 1) * step;
    }
    return column + charWidth(cp);
}

} // namespace

int charWidth(char32_t cp)
{
    return Cp932Width(cp);
}

int displayWidth(QStringView text, int tabSize)
{
    int column = 0;
    for (qsizetype i = 0; i < text.size();)
        column = advance(nextCodePoint(text, i), column, tabSize);
    return column;
}

qsizetype indexAtColumn(QStringView text, int column, int tabSize)
{
    int at = 0;
    qsizetype i = 0;
    while (i < text.size() && at < column)
        at = advance(nextCodePoint(text, i), at, tabSize);
    return i;
}

int columnAtIndex(QStringView text, qsizetype index, int tabSize)
{
    int column = 0;
    for (qsizetype i = 0; i < text.size() && i < index;)
        column = advance(nextCodePoint(text, i), column, tabSize);
    return column;
}

qsizetype cp932Length(QStringView text)
{
    return Cp932ByteLength(text.toString());
}

qsizetype utf8Offset(QStringView line, qsizetype index)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < line.size();) {
        const char32_t cp = nextCodePoint(line, i);
        if (i > index) // an index inside a surrogate pair stays before it
            break;
        bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    return bytes;
}

qsizetype indexFromUtf8(QStringView line, qsizetype byteOffset)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        qsizetype next = i;
        const char32_t cp = nextCodePoint(line, next);
        const qsizetype len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + len > byteOffset)
            break;
        bytes += len;
        i = next;
    }
    return i;
}

QList<Row> splitRows(QStringView text, int wrapColumn, int tabSize)
{
    QList<Row> rows;
    qsizetype lineStart = 0;
    int line = 0;
    for (;;) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        qsizetype breakLength = 0;
        if (lineEnd < text.size()) {
            breakLength =
                (text[lineEnd] == u'\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == u'\n')
                    ? 2
                    : 1;
        }
        // Wrapped pieces of the line.
        qsizetype rowStart = lineStart;
        if (wrapColumn > 0) {
            int column = 0;
            for (qsizetype i = lineStart; i < lineEnd;) {
                qsizetype next = i;
                const int after = advance(nextCodePoint(text, next), column, tabSize);
                if (after > wrapColumn && i > rowStart) {
                    rows.append({rowStart, i - rowStart, 0, line, Row::Wrapped});
                    rowStart = i;
                    column = 0;
                    continue; // measure the same character again from the new row
                }
                column = after;
                i = next;
            }
        }
        const bool last = breakLength == 0;
        rows.append({rowStart, lineEnd - rowStart, breakLength, line,
                     last ? Row::EndOfText : Row::LineBreak});
        if (last)
            break;
        lineStart = lineEnd + breakLength;
        ++line;
    }
    return rows;
}

} // namespace vn::textpos
