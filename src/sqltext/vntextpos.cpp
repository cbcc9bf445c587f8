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

// Decodes the UTF-8 character at i; returns its length in bytes. A malformed
// or cut-off sequence counts as one byte of its own.
int decodeUtf8(QByteArrayView s, qsizetype i, char32_t &cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 1;
    if (b >= 0xF0 && b < 0xF8)
        len = 4;
    else if (b >= 0xE0)
        len = 3;
    else if (b >= 0xC0)
        len = 2;
    if (b < 0x80 || len == 1 || i + len > s.size()) {
        cp = b;
        return 1;
    }
    char32_t v = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            cp = b;
            return 1;
        }
        v = (v << 6) | (c & 0x3F);
    }
    cp = v;
    return len;
}

int tabStep(int tabSize)
{
    return tabSize < 1 ? 1 : tabSize;
}

// Width of cp when it starts at line column `column`.
int widthAt(char32_t cp, int column, int tabSize)
{
    if (cp == U'\t') {
        const int step = tabStep(tabSize);
        return step - column % step;
    }
    return charWidth(cp);
}

bool isBlankPoint(char32_t cp)
{
    return cp == U' ' || cp == U'\t';
}

} // namespace

int charWidth(char32_t cp)
{
    return Cp932Width(cp);
}

int utf8Length(QByteArrayView text, qsizetype at)
{
    char32_t cp = 0;
    return decodeUtf8(text, at, cp);
}

int displayWidth(QStringView text, int tabSize, int origin)
{
    int column = origin;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        column += widthAt(cp, column, tabSize);
    }
    return column - origin;
}

int utf8DisplayWidth(QByteArrayView text, int tabSize, int origin)
{
    return utf8Columns(text, tabSize, {origin, 0}).display - origin;
}

Columns utf8Columns(QByteArrayView text, int tabSize, Columns origin)
{
    Columns at = origin;
    for (qsizetype i = 0; i < text.size();) {
        char32_t cp = 0;
        i += decodeUtf8(text, i, cp);
        at.display += widthAt(cp, at.display, tabSize);
        at.chars += cp == U'\t' ? widthAt(cp, at.chars, tabSize) : 1;
    }
    return at;
}

qsizetype indexAtColumn(QStringView text, int column, int tabSize, int origin)
{
    int at = origin;
    qsizetype i = 0;
    while (i < text.size() && at - origin < column) {
        const char32_t cp = nextCodePoint(text, i);
        at += widthAt(cp, at, tabSize);
    }
    return i;
}

int columnAtIndex(QStringView text, qsizetype index, int tabSize, int origin)
{
    int column = origin;
    for (qsizetype i = 0; i < text.size() && i < index;) {
        const char32_t cp = nextCodePoint(text, i);
        column += widthAt(cp, column, tabSize);
    }
    return column - origin;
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

RowBreak nextRowBreak(QByteArrayView line, qsizetype start, int origin, int wrapColumn, int tabSize)
{
    RowBreak cut;
    const qsizetype size = line.size();
    int width = 0;
    int column = origin;
    qsizetype good = start; // after the last blank that a fitting character follows
    int goodColumn = origin;
    bool afterBlank = false;
    for (qsizetype i = start; i < size;) {
        char32_t cp = 0;
        const int len = decodeUtf8(line, i, cp);
        const int w = widthAt(cp, column, tabSize);
        if (i > start) {
            if (width + w > wrapColumn) {
                cut.scanned = i;
                cut.next = good > start ? good : i;
                cut.nextOrigin = good > start ? goodColumn : column;
                return cut;
            }
            if (afterBlank && !isBlankPoint(cp)) {
                good = i;
                goodColumn = column;
            }
        }
        width += w;
        column += w;
        afterBlank = isBlankPoint(cp);
        i += len;
    }
    cut.next = size;
    cut.scanned = size;
    cut.nextOrigin = column;
    return cut;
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
        qsizetype rowStart = lineStart;
        if (wrapColumn > 0) {
            const QByteArray utf8 = text.mid(lineStart, lineEnd - lineStart).toUtf8();
            qsizetype byte = 0;
            int origin = 0;
            for (;;) {
                const RowBreak cut = nextRowBreak(utf8, byte, origin, wrapColumn, tabSize);
                if (cut.next >= utf8.size())
                    break;
                const qsizetype next =
                    rowStart +
                    indexFromUtf8(text.mid(rowStart, lineEnd - rowStart), cut.next - byte);
                rows.append({rowStart, next - rowStart, 0, line, Row::Wrapped});
                rowStart = next;
                byte = cut.next;
                origin = cut.nextOrigin;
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
