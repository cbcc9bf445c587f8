#pragma once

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

// Display width of a text, tabs expanded to the next multiple of tabSize
// (counted from the start of the text); tabSize < 1 counts a tab as 1.
int displayWidth(QStringView text, int tabSize = 8);

// The character index at which display column `column` starts: the first
// index whose preceding text is at least `column` columns wide; text.size()
// when the text is narrower. A column inside a double-width character maps
// to the character after it.
qsizetype indexAtColumn(QStringView text, int column, int tabSize = 8);

// Display column at which character index `index` starts.
int columnAtIndex(QStringView text, qsizetype index, int tabSize = 8);

// Length in code page 932 bytes. A character that code page 932 cannot hold
// counts as the one-byte substitute it would become.
qsizetype cp932Length(QStringView text);

// UTF-8 byte offset of character index `index` within `line`, and back
// (a byte offset inside a character maps to that character's start).
qsizetype utf8Offset(QStringView line, qsizetype index);
qsizetype indexFromUtf8(QStringView line, qsizetype byteOffset);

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
// a line is cut before the character that would make its row wider than
// wrapColumn display columns (a row holds at least one character; tabs are
// expanded from the row's start). The last row is EndOfText, also when it
// is empty after a final line break. An empty text is one empty row.
QList<Row> splitRows(QStringView text, int wrapColumn = 0, int tabSize = 8);

} // namespace vn::textpos
