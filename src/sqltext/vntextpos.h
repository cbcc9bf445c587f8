#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

// Positions in editor text. In memory the text is a QString and the editor
// control counts columns in characters (UTF-16 units, a surrogate pair kept
// together); the places that think in the older measures go through here:
// display columns (1 for ASCII and half-width katakana, 2 for every other
// character, tabs expanded), code page 932 bytes, and the UTF-8 byte offsets
// that QScintilla uses inside a line.
namespace vn::textpos
{

// Display width of one character (by code point).
int charWidth(char32_t cp);

// Tabs advance to the next multiple of tabSize (tabSize < 1 counts as 1),
// counted from the start of the line. `origin` is the line column at which
// the text begins (0 for a whole line; a wrapped row starts further on), so
// that a tab inside a row takes the width it takes on screen.

// Display width of a text.
int displayWidth(QStringView text, int tabSize = 8, int origin = 0);

// The character index at which display column `column` (counted from the
// text's start) starts: the first index whose preceding text is at least
// `column` columns wide; text.size() when the text is narrower. A column
// inside a double-width character maps to the character after it.
qsizetype indexAtColumn(QStringView text, int column, int tabSize = 8, int origin = 0);

// Display column (counted from the text's start) at which character index
// `index` starts.
int columnAtIndex(QStringView text, qsizetype index, int tabSize = 8, int origin = 0);

// The same display width for UTF-8 text, as the editing component holds it.
int utf8DisplayWidth(QByteArrayView text, int tabSize = 8, int origin = 0);

// A column counted two ways: in display columns, and in characters (each
// one column, tabs expanded) as the editing component counts them.
struct Columns {
    int display = 0;
    int chars = 0;
};

// Both columns after UTF-8 text that starts at `origin`.
Columns utf8Columns(QByteArrayView text, int tabSize, Columns origin);

// Bytes of the UTF-8 character at byte `at` (1 for a malformed byte).
int utf8Length(QByteArrayView text, qsizetype at);

// Length in code page 932 bytes. A character that code page 932 cannot hold
// counts as the one-byte substitute it would become.
qsizetype cp932Length(QStringView text);

// UTF-8 byte offset of character index `index` within `line`, and back
// (a byte offset inside a character maps to that character's start).
qsizetype utf8Offset(QStringView line, qsizetype index);
qsizetype indexFromUtf8(QStringView line, qsizetype byteOffset);

// Where a line is cut into display rows when it is wider than `wrapColumn`
// display columns. A row ends before the first character that would take it
// past wrapColumn; when the row holds a blank (space or tab) followed by a
// character that still fits, it ends after the last such blank instead. A
// row always keeps its first character. The editing component lays wrapped
// lines out by exactly this rule (on a font whose characters take one or two
// columns), so the rows counted here are the rows on screen.
struct RowBreak {
    qsizetype next = 0;    // byte where the next row starts; the line's size after the last row
    qsizetype scanned = 0; // the cut depended on the bytes up to and including this one
    int nextOrigin = 0;    // line column at which the next row starts
};

// Upper bound of the bytes a cut looks at past the row's start.
constexpr qsizetype maxRowScanBytes(int wrapColumn)
{
    return (qsizetype(wrapColumn < 1 ? 1 : wrapColumn) + 2) * 4;
}

// The row of the UTF-8 line `line` that starts at byte `start` and line
// column `origin`. `line` either ends where the line ends or holds at least
// maxRowScanBytes(wrapColumn) bytes past `start`.
RowBreak nextRowBreak(QByteArrayView line, qsizetype start, int origin, int wrapColumn,
                      int tabSize);

// One display row of a text: a line, or with wrapping a piece of one.
struct Row {
    enum Attr { LineBreak = 0, Wrapped = 1, EndOfText = 2 };
    qsizetype start = 0;       // character offset of the row in the whole text
    qsizetype length = 0;      // characters of the row, without its line break
    qsizetype breakLength = 0; // characters of the line break after it (0, 1 or 2)
    int line = 0;              // document line the row belongs to
    Attr attr = EndOfText;
};

// Cuts a text into rows. Line breaks are CR LF, LF or CR. With wrapColumn > 0
// lines are cut as nextRowBreak describes. The last row is EndOfText, also
// when it is empty after a final line break. An empty text is one empty row.
QList<Row> splitRows(QStringView text, int wrapColumn = 0, int tabSize = 8);

} // namespace vn::textpos
