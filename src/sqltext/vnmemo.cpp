#include "sqltext/vnmemo.h"

#include "platform/vnevents.h"
#include "sqlscan/vnsqlscan.h"

#include <Qsci/qscilexersql.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vn
{

using textpos::Row;

// ---------------------------------------------------------------------------
// Macro list

void TvnMacroList::AddMessage(const QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        m_steps.append({0, key->key(), int(key->modifiers().toInt()), key->text()});
    } else if (event->type() == QEvent::InputMethod) {
        // A commit arrives as one event; the composition steps before it
        // change nothing in the text and are not replayed.
        const auto *im = static_cast<const QInputMethodEvent *>(event);
        if (!im->commitString().isEmpty())
            m_steps.append({1, 0, 0, im->commitString()});
    }
}

// ---------------------------------------------------------------------------
// Lexer: the SQL lexer with the reserved words as its keyword list.

namespace
{

class TvnSqlLexer : public QsciLexerSQL
{
public:
    explicit TvnSqlLexer(QObject *parent) : QsciLexerSQL(parent) {}

    const char *keywords(int set) const override
    {
        return set == 1 ? m_keywords.constData() : nullptr;
    }

    // The lexer compares lower-cased words, so the list is kept lower case.
    void setWords(const QStringList &words)
    {
        QStringList lower;
        lower.reserve(words.size());
        for (const QString &w : words) {
            const QString t = w.trimmed().toLower();
            if (!t.isEmpty() && !t.contains(u' '))
                lower.append(t);
        }
        m_keywords = lower.join(u' ').toUtf8();
    }
    const QByteArray &words() const { return m_keywords; }

private:
    QByteArray m_keywords;
};

constexpr int commentStyles[] = {QsciLexerSQL::Comment,
                                 QsciLexerSQL::CommentLine,
                                 QsciLexerSQL::CommentDoc,
                                 QsciLexerSQL::PlusComment,
                                 QsciLexerSQL::CommentLineHash,
                                 QsciLexerSQL::CommentDocKeyword,
                                 QsciLexerSQL::CommentDocKeywordError};
constexpr int constStyles[] = {QsciLexerSQL::DoubleQuotedString, QsciLexerSQL::SingleQuotedString,
                               QsciLexerSQL::QuotedIdentifier};
constexpr int lastSqlStyle = QsciLexerSQL::QuotedOperator;

// The editor's word characters: every printable ASCII character that is not
// a delimiter (characters beyond ASCII are always word characters).
QByteArray memoWordCharacters()
{
    QByteArray chars;
    for (int c = 0x21; c < 0x7F; ++c)
        if (!IsMemoDelimiter(QChar(c)))
            chars.append(char(c));
    return chars;
}

} // namespace

QColor TvnColorToQColor(TvnColor color, const QPalette &palette)
{
    if (color == clNone)
        return {};
    if ((color & 0xFF000000u) == 0xFF000000u) {
        switch (color & 0xFF) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
            return palette.color(QPalette::Text);
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
            return palette.color(QPalette::Button);
        case 16:
            return palette.color(QPalette::Dark);
        case 17:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return palette.color(QPalette::ButtonText);
        case 20:
            return palette.color(QPalette::Light);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QFont EditorFont(const QString &name, int pointSize)
{
    static const bool substituted = [] {
        const QStringList fixed{QStringLiteral("Noto Sans Mono CJK JP"),
                                QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                                QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")};
        for (const char *old : {"FixedSys", "ＭＳ ゴシック", "MS Gothic", "Terminal"})
            QFont::insertSubstitutions(QString::fromUtf8(old), fixed);
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(name);
    font.setPointSize(pointSize > 0 ? pointSize : 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

namespace
{

// Whether every character of a font takes whole columns: one for ASCII and
// half-width katakana, two for the double-width characters. Only then are
// the rows the component wraps on screen the rows counted in columns.
bool isGridFont(const QFont &font)
{
    const QFontMetricsF fm(font);
    const qreal cell = fm.horizontalAdvance(QStringLiteral("M"));
    if (cell <= 0)
        return false;
    const auto fits = [&](const QString &chars, int columns) {
        for (const QChar c : chars)
            if (qAbs(fm.horizontalAdvance(QString(c)) - columns * cell) > 0.01)
                return false;
        return true;
    };
    QString ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += QLatin1Char(c);
    return fits(ascii, 1) && fits(QStringLiteral("ｱﾟ"), 1) &&
           fits(QStringLiteral("漢字あアＡ、　"), 2);
}

// The font as the component builds it from a style: family and size only.
QFont styleFont(const QString &family, qreal pointSize)
{
    QFont font;
    font.setFamily(family);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

QFont gridFont(const QFont &wanted)
{
    static QHash<QString, QFont> resolved;
    const qreal size = wanted.pointSizeF() > 0 ? wanted.pointSizeF() : 10;
    // The family the wanted font resolves to; the component is handed that
    // name, since it knows nothing of style hints.
    const QString family = QFontInfo(wanted).family();
    const QString key = family + u'/' + QString::number(size);
    if (const auto it = resolved.constFind(key); it != resolved.constEnd())
        return *it;
    QStringList candidates{family};
    candidates << QStringLiteral("Noto Sans Mono CJK JP") << QStringLiteral("IPAGothic")
               << QStringLiteral("VL Gothic") << QStringLiteral("TakaoGothic")
               << QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    QFont chosen = styleFont(family, size);
    for (const QString &name : std::as_const(candidates)) {
        const QFont font = styleFont(name, size);
        if (QFontInfo(font).family() == name && isGridFont(font)) {
            chosen = font;
            break;
        }
    }
    resolved.insert(key, chosen);
    return chosen;
}

bool IsMemoDelimiter(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '(':
    case ')':
    case '%':
    case ';':
    case '.':
    case ',':
    case '+':
    case '-':
    case '<':
    case '>':
    case '{':
    case '}':
    case '[':
    case ']':
    case '"':
    case '\'':
    case '\r':
    case '\n':
    case '\t':
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Ruler

// The column gauge above the text; it follows horizontal scrolling and
// marks the caret's display column.
class TvnRuler : public QWidget
{
public:
    explicit TvnRuler(TvnMemo *memo) : QWidget(memo), m_memo(memo)
    {
        setObjectName(QStringLiteral("ruler"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    int rulerHeight() const { return fontMetrics().height() + 6; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const double charWidth = m_memo->columnWidth();
        if (charWidth <= 0)
            return;
        long left = m_memo->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT);
        for (int m = 0; m < 5; ++m)
            left += m_memo->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, long(m));
        const long xOffset = m_memo->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
        const int gauge = qMax(1, m_memo->rulerGauge());
        const int bottom = height() - 1;
        // The caret's column.
        const int caretColumn = m_memo->caretDisplayColumn();
        const int caretX = int(left - xOffset + caretColumn * charWidth);
        p.fillRect(QRect(caretX, 0, qMax(1, int(charWidth)), height()),
                   palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawLine(int(left), bottom, width(), bottom);
        const int firstColumn = int(xOffset / charWidth);
        const int lastColumn = firstColumn + int((width() - left) / charWidth) + 1;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const int x = int(std::lround(left - xOffset + c * charWidth));
            if (x < left)
                continue;
            int tick = 2;
            if (c % gauge == 0)
                tick = height() / 2;
            else if (gauge % 2 == 0 && c % (gauge / 2) == 0)
                tick = 4;
            p.drawLine(x, bottom - tick, x, bottom);
            if (c % gauge == 0 && c > 0)
                p.drawText(x + 2, fontMetrics().ascent() + 1, QString::number(c));
        }
    }

private:
    TvnMemo *m_memo;
};

// ---------------------------------------------------------------------------
// TvnMemo

TvnMemo::TvnMemo(QWidget *parent) : QsciScintilla(parent)
{
    setUtf8(true);
    setEolMode(EolUnix);
    m_lexer = new TvnSqlLexer(this);
    m_font = gridFont(font());
    setLexer(m_lexer);
    SendScintilla(SCI_SETWORDCHARS, 0UL, memoWordCharacters().constData());
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, long(SCVS_RECTANGULARSELECTION));
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 2L);
    setMarginWidth(1, 0);
    setTabWidth(m_tabSize);
    setIndentationsUseTabs(true);
    applyStyles();

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char *, int length, int linesAdded, int, int, int,
                   int, int) { textModified(position, type, length, linesAdded); });
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int) { keepAllStyled(); });
    const auto closeOnScroll = [this](int) { CloseCodeAssist(); };
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, closeOnScroll);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        caretMoved();
        followCaretSideways();
        if (m_ruler && m_ruler->isVisible())
            m_ruler->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, closeOnScroll);
}

TvnMemo::~TvnMemo()
{
    if (m_macroList) {
        if (m_macroList->state() == TvnMacroList::Recording ||
            m_macroList->state() == TvnMacroList::Playing)
            m_macroList->setState(TvnMacroList::Recorded);
    }
    if (m_popup)
        delete m_popup.data();
}

// --- rows ------------------------------------------------------------------
//
// With WordWrap off a row is a document line. With it on, every line is cut
// into rows by textpos::nextRowBreak, which is the rule the editing
// component wraps by on screen. A line is cut when one of its rows is first
// asked for, and after an edit only the rows from the edit on are cut again,
// until a row starts where an old one (moved by the edit) started: typing
// into a very long line costs the same as typing into a short one.

int TvnMemo::lineCount() const
{
    return int(SendScintilla(SCI_GETLINECOUNT));
}

long TvnMemo::lineStartPos(int line) const
{
    return SendScintilla(SCI_POSITIONFROMLINE, long(line));
}

long TvnMemo::lineEndPos(int line) const
{
    return SendScintilla(SCI_GETLINEENDPOSITION, long(line));
}

QByteArray TvnMemo::textRange(long from, long to) const
{
    if (to <= from)
        return {};
    QByteArray raw = bytes(int(from), int(to));
    raw.truncate(to - from); // QScintilla adds a terminating zero
    return raw;
}

void TvnMemo::resetRows()
{
    m_lineRows.clear();
    if (m_wordWrap)
        m_lineRows.resize(lineCount());
    m_lineFirstRow.clear();
    m_indexedLines = 0;
}

void TvnMemo::cutRows(int line, qsizetype start, int origin, LineRows &into, const LineRows *old,
                      qsizetype editEnd, qsizetype delta, int &resyncRow) const
{
    const long lineStart = lineStartPos(line);
    const qsizetype length = lineEndPos(line) - lineStart;
    const qsizetype scanBytes = textpos::maxRowScanBytes(m_wrapByte);
    QByteArray buffer;
    qsizetype bufferFrom = start;
    resyncRow = -1;
    for (;;) {
        // The bytes this row's cut may look at.
        if (bufferFrom + buffer.size() < qMin(length, start + scanBytes)) {
            bufferFrom = start;
            const qsizetype to = qMin(length, start + qMax<qsizetype>(scanBytes, 64 * 1024));
            buffer = textRange(lineStart + start, lineStart + to);
        }
        const textpos::RowBreak cut =
            textpos::nextRowBreak(buffer, start - bufferFrom, origin, m_wrapByte, m_tabSize);
        into.starts.append(start);
        into.scanned.append(bufferFrom + cut.scanned);
        into.origins.append(origin % m_tabSize);
        const qsizetype next = bufferFrom + cut.next;
        if (next >= length)
            return;
        start = next;
        origin = cut.nextOrigin % m_tabSize;
        if (old && start >= editEnd) {
            // An old row that started here (before the edit moved it) with the
            // same tab phase is followed by the same rows as before.
            const auto begin = old->starts.constBegin();
            const auto it = std::lower_bound(begin, old->starts.constEnd(), start - delta);
            if (it != old->starts.constEnd() && *it == start - delta &&
                old->origins[it - begin] == origin) {
                resyncRow = int(it - begin);
                return;
            }
        }
    }
}

const TvnMemo::LineRows &TvnMemo::lineRows(int line) const
{
    if (m_lineRows.size() != lineCount()) {
        m_lineRows.clear();
        m_lineRows.resize(lineCount());
        m_indexedLines = 0;
    }
    LineRows &rows = m_lineRows[line];
    if (!rows.valid) {
        rows = {};
        int resync = -1;
        cutRows(line, 0, 0, rows, nullptr, 0, 0, resync);
        rows.valid = true;
    }
    return rows;
}

void TvnMemo::rowsEdited(int line, qsizetype at, qsizetype inserted, qsizetype removed)
{
    LineRows &rows = m_lineRows[line];
    if (!rows.valid)
        return;
    // The first row whose cut looked at the edited bytes; the rows before it
    // stay as they are.
    const int first = int(std::lower_bound(rows.scanned.constBegin(), rows.scanned.constEnd(), at) -
                          rows.scanned.constBegin());
    if (first >= rows.starts.size()) {
        rows.valid = false;
        return;
    }
    const qsizetype delta = inserted - removed;
    LineRows fresh;
    int resync = -1;
    cutRows(line, rows.starts[first], rows.origins[first], fresh, &rows, at + inserted, delta,
            resync);
    const int oldCount = int(rows.starts.size());
    const int kept = resync < 0 ? oldCount : resync;
    for (int i = kept; i < oldCount; ++i) {
        rows.starts[i] += delta;
        rows.scanned[i] += delta;
    }
    const auto splice = [&](auto &list, const auto &with) {
        list.remove(first, kept - first);
        list.insert(first, with.size(), {});
        std::copy(with.constBegin(), with.constEnd(), list.begin() + first);
    };
    splice(rows.starts, fresh.starts);
    splice(rows.scanned, fresh.scanned);
    splice(rows.origins, fresh.origins);
}

void TvnMemo::textModified(int position, int type, int length, int linesAdded)
{
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, long(position)));
    const qsizetype at = position - lineStartPos(line);
    if (m_columnMarks.line >= 0) {
        if (linesAdded != 0 ? m_columnMarks.line >= line : m_columnMarks.line == line) {
            if (linesAdded != 0) {
                m_columnMarks.line = -1;
            } else {
                const auto keep = std::upper_bound(m_columnMarks.offsets.constBegin(),
                                                   m_columnMarks.offsets.constEnd(), at) -
                                  m_columnMarks.offsets.constBegin();
                m_columnMarks.offsets.resize(keep);
                m_columnMarks.columns.resize(keep);
            }
        }
    }
    if (m_markFullWidth && (type & SC_MOD_INSERTTEXT))
        markFullWidthSpaces(position, position + length);
    if (m_plainStyling && (type & SC_MOD_INSERTTEXT)) {
        // Styled at once: styling it later, when the component asks, would
        // make it lay the changed line out a second time.
        styleInserted(position, position + length);
        keepAllStyled();
    }
    watchLineLengths(line, type, linesAdded);
    if (!m_wordWrap)
        return;
    m_indexedLines = qMin(m_indexedLines, line + 1);
    if (m_lineRows.size() != lineCount() - linesAdded) {
        resetRows();
        return;
    }
    if (linesAdded > 0)
        m_lineRows.insert(line + 1, linesAdded, LineRows{});
    else if (linesAdded < 0)
        m_lineRows.remove(line + 1, -linesAdded);
    if (linesAdded != 0) {
        m_lineRows[line].valid = false;
        return;
    }
    const bool insert = type & SC_MOD_INSERTTEXT;
    rowsEdited(line, at, insert ? length : 0, insert ? 0 : length);
}

// --- over-long lines --------------------------------------------------------
//
// The SQL lexer colours a changed line again from its start, and the
// component measures a line in pieces that end where the colour changes, so
// that only short pieces come from its measure cache. A pasted minified
// statement of a few megabytes then costs seconds a key. While a line is
// longer than LongLineBytes the text goes without SQL colouring: it is cut
// into short pieces of alternating, identical-looking styles, inserted text
// is styled as it comes in, and the measure cache is sized to hold every
// piece.

namespace
{
// Styles of the plain pieces: the default and two unused by the SQL lexer.
constexpr int plainStyles[] = {0, 30, 31};
// Piece length in bytes; the component caches the measures of pieces
// shorter than 30 bytes, and a piece may grow by a character to end on one.
constexpr qsizetype plainPiece = 24;
} // namespace

void TvnMemo::watchLineLengths(int line, int type, int linesAdded)
{
    const auto longAt = [this](int l) {
        return SendScintilla(SCI_LINELENGTH, long(l)) > LongLineBytes;
    };
    bool check = false;
    if (!m_plainStyling) {
        if (type & SC_MOD_INSERTTEXT)
            for (int l = line; l <= line + qMax(0, linesAdded) && !check; ++l)
                check = longAt(l);
    } else if ((type & SC_MOD_DELETETEXT) || linesAdded > 0) {
        // Only a shortened or split line can end the plain text.
        check = true;
        for (int l = line; l <= line + qMax(0, linesAdded) && check; ++l)
            check = !longAt(l);
    }
    if (check && !m_lineCheckPending) {
        m_lineCheckPending = true;
        QMetaObject::invokeMethod(this, &TvnMemo::checkLineLengths, Qt::QueuedConnection);
    }
}

void TvnMemo::checkLineLengths()
{
    m_lineCheckPending = false;
    long longest = 0;
    for (int l = 0, n = lineCount(); l < n; ++l)
        longest = qMax(longest, SendScintilla(SCI_LINELENGTH, long(l)));
    if (!m_plainStyling && longest > LongLineBytes)
        enterPlainStyling(longest);
    // Back to colours only well below the limit, so that typing around it
    // does not colour the whole text again and again.
    else if (m_plainStyling && longest <= LongLineBytes * 3 / 4)
        leavePlainStyling();
}

void TvnMemo::enterPlainStyling(long longest)
{
    m_plainStyling = true;
    // QScintilla's own report of the caret's line and column counts the
    // column from the line's start at every caret move; caretMoved reports
    // it from a mark instead. The slot is private, so it is named.
    disconnect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
    m_lastCaretPos = -1;
    SendScintilla(SCI_SETLEXER, long(SCLEX_CONTAINER));
    const QByteArray family = QFontInfo(m_font).family().toLatin1();
    for (int style : plainStyles) {
        SendScintilla(SCI_STYLESETFONT, long(style), family.constData());
        SendScintilla(SCI_STYLESETSIZEFRACTIONAL, long(style),
                      std::lround(m_font.pointSizeF() * int(SC_FONT_SIZE_MULTIPLIER)));
        SendScintilla(SCI_STYLESETFORE, long(style), SendScintilla(SCI_STYLEGETFORE, 0L));
        SendScintilla(SCI_STYLESETBACK, long(style), SendScintilla(SCI_STYLEGETBACK, 0L));
    }
    // Twice the pieces of the longest line: the cache is probed in two
    // places and keeps only what fits.
    SendScintilla(SCI_SETPOSITIONCACHE, qMax(1024L, 2 * longest / long(plainPiece)));
    stylePlain(0, SendScintilla(SCI_GETLENGTH));
}

void TvnMemo::leavePlainStyling()
{
    m_plainStyling = false;
    connect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
    SendScintilla(SCI_SETPOSITIONCACHE, 1024L);
    SendScintilla(SCI_SETLEXERLANGUAGE, 0UL, m_lexer->lexer());
    // A new lexer instance knows no words and properties yet.
    setReserveWordList(m_reserveWords);
    m_lexer->refreshProperties();
    recolor();
}

void TvnMemo::stylePlain(long from, long to)
{
    const long length = SendScintilla(SCI_GETLENGTH);
    to = qMin(to, length);
    if (to <= from)
        return;
    const QByteArray raw = textRange(from, to);
    QByteArray styles(raw.size(), '\0');
    // Each piece differs from the one before it, and the last one from the
    // text after it, so that no two pieces run together.
    int before = from > 0 ? int(SendScintilla(SCI_GETSTYLEAT, from - 1)) : -1;
    const int after = to < length ? int(SendScintilla(SCI_GETSTYLEAT, to)) : -1;
    for (qsizetype i = 0; i < raw.size();) {
        qsizetype end = qMin(raw.size(), i + plainPiece);
        while (end < raw.size() && (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80)
            ++end;
        int style = plainStyles[0];
        for (int candidate : plainStyles) {
            if (candidate != before && (end < raw.size() || candidate != after)) {
                style = candidate;
                break;
            }
        }
        std::fill(styles.begin() + i, styles.begin() + end, char(style));
        before = style;
        i = end;
    }
    SendScintilla(SCI_STARTSTYLING, from, 0xFFL);
    SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()),
                  static_cast<void *>(styles.data()));
}

void TvnMemo::caretMoved()
{
    if (!m_plainStyling)
        return;
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    if (pos == m_lastCaretPos)
        return;
    m_lastCaretPos = pos;
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, pos));
    emit cursorPositionChanged(line, lineColumns(line, pos - lineStartPos(line)).chars);
}

void TvnMemo::styleInserted(long from, long to)
{
    // Inserted text comes in the default style. A change of style makes the
    // component check the whole line's layout again, so typed text stays as
    // it comes while it makes a short enough piece with its neighbours.
    if (to - from < plainPiece) {
        const long length = SendScintilla(SCI_GETLENGTH);
        const auto defaultRun = [&](long pos, long step, long limit) {
            long run = 0;
            for (; run < limit && pos >= 0 && pos < length; pos += step) {
                if (SendScintilla(SCI_GETSTYLEAT, pos) != plainStyles[0])
                    break;
                ++run;
            }
            return run;
        };
        const long room = long(plainPiece) - (to - from);
        const long before = defaultRun(from - 1, -1, room + 1);
        if (before + defaultRun(to, 1, room + 1 - before) <= room)
            return;
    }
    stylePlain(from, to);
}

void TvnMemo::keepAllStyled()
{
    // All text is styled as it comes; the rest keeps the pieces it has.
    if (m_plainStyling)
        SendScintilla(SCI_STARTSTYLING, SendScintilla(SCI_GETLENGTH), 0xFFL);
}

int TvnMemo::firstRowOfLine(int line) const
{
    if (!m_wordWrap)
        return line;
    const int lines = lineCount();
    if (m_lineFirstRow.size() != lines + 1) {
        m_lineFirstRow.resize(lines + 1);
        m_indexedLines = qMin(m_indexedLines, lines + 1);
    }
    if (m_indexedLines == 0) {
        m_lineFirstRow[0] = 0;
        m_indexedLines = 1;
    }
    line = qBound(0, line, lines);
    while (m_indexedLines <= line) {
        const int l = m_indexedLines - 1;
        m_lineFirstRow[l + 1] = m_lineFirstRow[l] + lineRows(l).count();
        ++m_indexedLines;
    }
    return m_lineFirstRow[line];
}

int TvnMemo::rowCount() const
{
    return m_wordWrap ? firstRowOfLine(lineCount()) : lineCount();
}

QPair<int, int> TvnMemo::rowLocation(int row) const
{
    if (row < 0 || row >= rowCount())
        return {-1, -1};
    if (!m_wordWrap)
        return {row, 0};
    const auto begin = m_lineFirstRow.constBegin();
    const int line = int(std::upper_bound(begin, begin + lineCount() + 1, row) - begin) - 1;
    return {line, row - m_lineFirstRow[line]};
}

long TvnMemo::rowStartPos(int line, int sub) const
{
    const long start = lineStartPos(line);
    return m_wordWrap ? start + long(lineRows(line).starts[sub]) : start;
}

long TvnMemo::rowEndPos(int line, int sub) const
{
    if (m_wordWrap && sub + 1 < lineRows(line).count())
        return lineStartPos(line) + long(lineRows(line).starts[sub + 1]);
    return lineEndPos(line);
}

QString TvnMemo::rowText(int row) const
{
    const auto [line, sub] = rowLocation(row);
    if (line < 0)
        return {};
    return QString::fromUtf8(textRange(rowStartPos(line, sub), rowEndPos(line, sub)));
}

Row::Attr TvnMemo::rowAttr(int row) const
{
    const auto [line, sub] = rowLocation(row);
    if (line < 0)
        return Row::EndOfText;
    if (m_wordWrap && sub + 1 < lineRows(line).count())
        return Row::Wrapped;
    return line + 1 < lineCount() ? Row::LineBreak : Row::EndOfText;
}

QString TvnMemo::rowBreak(int row) const
{
    if (rowAttr(row) != Row::LineBreak)
        return {};
    const int line = rowLocation(row).first;
    return QString::fromUtf8(textRange(lineEndPos(line), lineStartPos(line + 1)));
}

int TvnMemo::rowLine(int row) const
{
    return rowLocation(row).first;
}

int TvnMemo::rowOrigin(int row) const
{
    const auto [line, sub] = rowLocation(row);
    return line >= 0 && m_wordWrap ? lineRows(line).origins[sub] : 0;
}

long TvnMemo::unitsForward(long from, long to, qsizetype units) const
{
    if (units <= 0 || to <= from)
        return 0;
    // A UTF-16 unit takes at most three UTF-8 bytes.
    const QByteArray raw = textRange(from, qMin(to, from + long(units) * 3));
    qsizetype i = 0;
    while (i < raw.size()) {
        const int len = textpos::utf8Length(raw, i);
        const qsizetype take = len == 4 ? 2 : 1;
        if (take > units) // a column inside a surrogate pair stays before it
            break;
        units -= take;
        i += len;
        if (units == 0)
            break;
    }
    return long(i);
}

long TvnMemo::sciPos(int row, qsizetype column) const
{
    const auto [line, sub] = rowLocation(row);
    const long from = rowStartPos(line, sub);
    return from + unitsForward(from, rowEndPos(line, sub), column);
}

int TvnMemo::rowOfPos(long pos) const
{
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, pos));
    if (!m_wordWrap)
        return line;
    const LineRows &rows = lineRows(line);
    const auto begin = rows.starts.constBegin();
    const int sub =
        int(std::upper_bound(begin, rows.starts.constEnd(), pos - lineStartPos(line)) - begin) - 1;
    return firstRowOfLine(line) + qMax(0, sub);
}

QPair<int, qsizetype> TvnMemo::rowColumnOf(long pos) const
{
    const int row = rowOfPos(pos);
    const auto [line, sub] = rowLocation(row);
    if (line < 0)
        return {qMax(0, rowCount() - 1), 0};
    return {row, QString::fromUtf8(textRange(rowStartPos(line, sub), pos)).size()};
}

// --- caret -----------------------------------------------------------------

int TvnMemo::caretRow() const
{
    return rowOfPos(SendScintilla(SCI_GETCURRENTPOS));
}

textpos::Columns TvnMemo::lineColumns(int line, qsizetype offset) const
{
    constexpr qsizetype spacing = 4096;
    ColumnMarks &marks = m_columnMarks;
    if (marks.line != line) {
        marks.line = line;
        marks.offsets = {0};
        marks.columns = {{}};
    }
    const auto last =
        std::upper_bound(marks.offsets.constBegin(), marks.offsets.constEnd(), offset) - 1;
    qsizetype from = *last;
    textpos::Columns column = marks.columns[last - marks.offsets.constBegin()];
    const long lineStart = lineStartPos(line);
    // Past the last mark new marks are laid on the way.
    while (offset - from > spacing) {
        const QByteArray chunk = textRange(lineStart + from, lineStart + from + spacing + 3);
        qsizetype end = spacing;
        while (end < chunk.size() && (static_cast<unsigned char>(chunk[end]) & 0xC0) == 0x80)
            ++end;
        column = textpos::utf8Columns(QByteArrayView(chunk).first(end), m_tabSize, column);
        from += end;
        marks.offsets.append(from);
        marks.columns.append(column);
    }
    return textpos::utf8Columns(textRange(lineStart + from, lineStart + offset), m_tabSize, column);
}

int TvnMemo::caretDisplayColumn() const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, pos));
    if (!m_wordWrap)
        return lineColumns(line, pos - lineStartPos(line)).display;
    const LineRows &rows = lineRows(line);
    const long lineStart = lineStartPos(line);
    const auto begin = rows.starts.constBegin();
    const int sub =
        qMax(0, int(std::upper_bound(begin, rows.starts.constEnd(), pos - lineStart) - begin) - 1);
    return textpos::utf8DisplayWidth(textRange(lineStart + long(rows.starts[sub]), pos), m_tabSize,
                                     rows.origins[sub]);
}

int TvnMemo::caretColumn() const
{
    return int(rowColumnOf(SendScintilla(SCI_GETCURRENTPOS)).second);
}

void TvnMemo::SetCaretPos(int row, int column)
{
    if (row < 0 || row >= rowCount())
        throw EMemoRowError(QStringLiteral("row %1 is outside the text").arg(row).toStdString());
    SendScintilla(SCI_GOTOPOS, sciPos(row, column));
    // Up and Down start from here, not from a column chosen before.
    SendScintilla(SCI_CHOOSECARETX);
}

QPoint TvnMemo::caretPixelPos() const
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long x = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, pos);
    const long y = SendScintilla(SCI_POINTYFROMPOSITION, 0UL, pos);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, pos);
    const long height = SendScintilla(SCI_TEXTHEIGHT, line);
    return QPoint(int(x), int(y + height - 2));
}

QPair<int, int> TvnMemo::posFromPoint(const QPoint &point) const
{
    const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, long(point.x()), long(point.y()));
    if (pos < 0)
        return {-1, -1};
    const auto rc = rowColumnOf(pos);
    return {rc.first, int(rc.second)};
}

void TvnMemo::scrollCaretIntoView()
{
    SendScintilla(SCI_SCROLLCARET);
}

void TvnMemo::setTopRow(int row)
{
    // Scintilla's display lines are our rows when wrapping.
    SendScintilla(SCI_SETFIRSTVISIBLELINE, long(qMax(0, row)));
}

int TvnMemo::topRow() const
{
    return int(SendScintilla(SCI_GETFIRSTVISIBLELINE));
}

// --- selection -------------------------------------------------------------

bool TvnMemo::hasAnySelection() const
{
    return SendScintilla(SCI_GETSELECTIONSTART) != SendScintilla(SCI_GETSELECTIONEND) ||
           isBoxSelection();
}

bool TvnMemo::isBoxSelection() const
{
    return SendScintilla(SCI_SELECTIONISRECTANGLE) != 0;
}

long TvnMemo::posAtColumn(int row, int displayColumn, long &virtualSpace) const
{
    const QString text = rowText(row);
    const int origin = rowOrigin(row);
    const qsizetype index = textpos::indexAtColumn(text, displayColumn, m_tabSize, origin);
    const int width = textpos::displayWidth(text, m_tabSize, origin);
    virtualSpace = displayColumn > width ? displayColumn - width : 0;
    return sciPos(row, index);
}

int TvnMemo::rowDisplayColumn(long pos, long virtualSpace) const
{
    const auto rc = rowColumnOf(pos);
    return textpos::columnAtIndex(rowText(rc.first), rc.second, m_tabSize, rowOrigin(rc.first)) +
           int(virtualSpace);
}

void TvnMemo::setBoxSelection(int anchorRow, int anchorColumn, int caretRowIndex,
                              int caretColumnIndex)
{
    const int last = rowCount() - 1;
    anchorRow = qBound(0, anchorRow, last);
    caretRowIndex = qBound(0, caretRowIndex, last);
    long anchorVirtual = 0;
    long caretVirtual = 0;
    const long anchor = posAtColumn(anchorRow, anchorColumn, anchorVirtual);
    const long caret = posAtColumn(caretRowIndex, caretColumnIndex, caretVirtual);
    SendScintilla(SCI_SETRECTANGULARSELECTIONANCHOR, anchor);
    SendScintilla(SCI_SETRECTANGULARSELECTIONCARET, caret);
    SendScintilla(SCI_SETRECTANGULARSELECTIONANCHORVIRTUALSPACE, anchorVirtual);
    SendScintilla(SCI_SETRECTANGULARSELECTIONCARETVIRTUALSPACE, caretVirtual);
}

void TvnMemo::boxSelection(int &top, int &bottom, int &left, int &right) const
{
    const long anchor = SendScintilla(SCI_GETRECTANGULARSELECTIONANCHOR);
    const long caret = SendScintilla(SCI_GETRECTANGULARSELECTIONCARET);
    const long anchorVirtual = SendScintilla(SCI_GETRECTANGULARSELECTIONANCHORVIRTUALSPACE);
    const long caretVirtual = SendScintilla(SCI_GETRECTANGULARSELECTIONCARETVIRTUALSPACE);
    const int anchorRow = rowColumnOf(anchor).first;
    const int caretRowIndex = rowColumnOf(caret).first;
    const int anchorColumn = rowDisplayColumn(anchor, anchorVirtual);
    const int caretColumnIndex = rowDisplayColumn(caret, caretVirtual);
    top = qMin(anchorRow, caretRowIndex);
    bottom = qMax(anchorRow, caretRowIndex);
    left = qMin(anchorColumn, caretColumnIndex);
    right = qMax(anchorColumn, caretColumnIndex);
}

void TvnMemo::streamSelection(int &startRow, int &startColumn, int &endRow, int &endColumn) const
{
    const auto s = rowColumnOf(SendScintilla(SCI_GETSELECTIONSTART));
    const auto e = rowColumnOf(SendScintilla(SCI_GETSELECTIONEND));
    startRow = s.first;
    startColumn = int(s.second);
    endRow = e.first;
    endColumn = int(e.second);
}

void TvnMemo::setBoxSelectionMode(bool box)
{
    SendScintilla(SCI_SETSELECTIONMODE, box ? long(SC_SEL_RECTANGLE) : long(SC_SEL_STREAM));
}

void TvnMemo::selectForward(int count)
{
    // Characters are counted through the text: a line break (CR LF too) or a
    // character outside the basic plane is one. None takes more than four
    // bytes.
    const long from = SendScintilla(SCI_GETCURRENTPOS);
    const long length = SendScintilla(SCI_GETLENGTH);
    const QByteArray raw = textRange(from, qMin(length, from + 4L * qMax(0, count)));
    qsizetype i = 0;
    for (int left = count; left > 0 && i < raw.size(); --left) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            i += 2;
        else
            i += textpos::utf8Length(raw, i);
    }
    SendScintilla(SCI_SETSEL, from, from + long(i));
    SendScintilla(SCI_CHOOSECARETX);
}

void TvnMemo::clearSelection()
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    SendScintilla(SCI_SETEMPTYSELECTION, pos);
}

void TvnMemo::SelectRange(int firstRow, int lastRow)
{
    clearSelection();
    const int count = rowCount();
    firstRow = qBound(0, firstRow, count - 1);
    lastRow = qBound(firstRow, lastRow, count - 1);
    const long from = sciPos(firstRow, 0);
    const long to = lastRow + 1 < count ? sciPos(lastRow + 1, 0) : SendScintilla(SCI_GETLENGTH);
    SendScintilla(SCI_SETSEL, from, to);
    SendScintilla(SCI_CHOOSECARETX);
}

void TvnMemo::replaceRows(int firstRow, int lastRow, const QString &text)
{
    const int count = rowCount();
    if (firstRow < 0 || lastRow >= count || firstRow > lastRow)
        throw EMemoRowError("row range is outside the text");
    const long from = sciPos(firstRow, 0);
    const long to = lastRow + 1 < count ? sciPos(lastRow + 1, 0) : SendScintilla(SCI_GETLENGTH);
    const QByteArray utf8 = text.toUtf8();
    beginUndoAction();
    SendScintilla(SCI_SETTARGETRANGE, from, to);
    SendScintilla(SCI_REPLACETARGET, long(utf8.size()), utf8.constData());
    endUndoAction();
}

void TvnMemo::insertAtCaret(const QString &text)
{
    beginUndoAction();
    if (isBoxSelection() || hasSelectedText())
        removeSelectedText();
    const QByteArray utf8 = text.toUtf8();
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    SendScintilla(SCI_INSERTTEXT, pos, utf8.constData());
    SendScintilla(SCI_GOTOPOS, pos + long(utf8.size()));
    SendScintilla(SCI_CHOOSECARETX);
    endUndoAction();
}

void TvnMemo::replaceAroundCaret(int before, int after, const QString &text)
{
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    const long from = SendScintilla(SCI_POSITIONRELATIVECODEUNITS, pos, -long(qMax(0, before)));
    long to = SendScintilla(SCI_POSITIONRELATIVECODEUNITS, pos, long(qMax(0, after)));
    if (to < pos) // fewer units after the caret than asked for: up to the end
        to = SendScintilla(SCI_GETLENGTH);
    const QByteArray utf8 = text.toUtf8();
    beginUndoAction();
    SendScintilla(SCI_SETTARGETRANGE, qMin(from, pos), to);
    SendScintilla(SCI_REPLACETARGET, long(utf8.size()), utf8.constData());
    SendScintilla(SCI_GOTOPOS, qMin(from, pos) + long(utf8.size()));
    SendScintilla(SCI_CHOOSECARETX);
    endUndoAction();
}

void TvnMemo::BeginLinesUpdate()
{
    if (m_updateDepth++ == 0) {
        setUpdatesEnabled(false);
        beginUndoAction();
    }
}

void TvnMemo::EndLinesUpdate()
{
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        endUndoAction();
        setUpdatesEnabled(true);
    }
}

// --- settings --------------------------------------------------------------

void TvnMemo::setWordWrap(bool on)
{
    m_wordWrap = on;
    // Breaks at blanks: the component's character wrap looks one character
    // ahead and cannot keep rows of exactly WrapByte columns.
    setWrapMode(on ? WrapWhitespace : WrapNone);
    updateWrapMargin();
    resetRows();
}

void TvnMemo::setWrapByte(int columns)
{
    m_wrapByte = qMax(1, columns);
    updateWrapMargin();
    resetRows();
}

void TvnMemo::setTabSpaceCount(int columns)
{
    m_tabSize = qMax(1, columns);
    setTabWidth(m_tabSize);
    m_columnMarks.line = -1;
    resetRows();
}

void TvnMemo::setReserveWordList(const QStringList &words)
{
    m_reserveWords = words;
    auto *lexer = static_cast<TvnSqlLexer *>(m_lexer);
    lexer->setWords(words);
    SendScintilla(SCI_SETKEYWORDS, 0UL, lexer->words().constData());
    recolor();
}

QsciLexerSQL *TvnMemo::sqlLexer() const
{
    return m_lexer;
}

void TvnMemo::setTextColors(const QColor &foreground, const QColor &background)
{
    m_fg = foreground;
    m_bg = background;
    applyStyles();
}

void TvnMemo::setCommentColors(const QColor &foreground, const QColor &background)
{
    m_commentFg = foreground;
    m_commentBg = background;
    applyStyles();
}

void TvnMemo::setConstColors(const QColor &foreground, const QColor &background)
{
    m_constFg = foreground;
    m_constBg = background;
    applyStyles();
}

void TvnMemo::setReserveColors(const QColor &foreground, const QColor &background)
{
    m_reserveFg = foreground;
    m_reserveBg = background;
    applyStyles();
}

void TvnMemo::setEditorFont(const QFont &font)
{
    m_font = gridFont(font);
    applyStyles();
    updateWrapMargin();
}

void TvnMemo::applyStyles()
{
    const QColor fg = m_fg.isValid() ? m_fg : palette().color(QPalette::Text);
    const QColor bg = m_bg.isValid() ? m_bg : palette().color(QPalette::Base);
    m_lexer->setDefaultFont(m_font);
    m_lexer->setDefaultColor(fg);
    m_lexer->setDefaultPaper(bg);
    for (int style = 0; style <= lastSqlStyle; ++style) {
        m_lexer->setFont(m_font, style);
        m_lexer->setColor(fg, style);
        m_lexer->setPaper(bg, style);
    }
    for (int style : commentStyles) {
        m_lexer->setColor(m_commentFg.isValid() ? m_commentFg : fg, style);
        m_lexer->setPaper(m_commentBg.isValid() ? m_commentBg : bg, style);
    }
    for (int style : constStyles) {
        m_lexer->setColor(m_constFg.isValid() ? m_constFg : fg, style);
        m_lexer->setPaper(m_constBg.isValid() ? m_constBg : bg, style);
    }
    m_lexer->setColor(m_reserveFg.isValid() ? m_reserveFg : fg, QsciLexerSQL::Keyword);
    m_lexer->setPaper(m_reserveBg.isValid() ? m_reserveBg : bg, QsciLexerSQL::Keyword);
    setCaretForegroundColor(fg);
    setMarginsFont(m_font);
}

void TvnMemo::setRuler(bool visible, int gaugeRange)
{
    m_rulerGauge = qMax(1, gaugeRange);
    if (visible && !m_ruler)
        m_ruler = new TvnRuler(this);
    if (m_ruler)
        m_ruler->setVisible(visible);
    layoutRuler();
}

bool TvnMemo::rulerVisible() const
{
    return m_ruler && !m_ruler->isHidden();
}

void TvnMemo::layoutRuler()
{
    const bool shown = rulerVisible();
    const int h = shown ? static_cast<TvnRuler *>(m_ruler)->rulerHeight() : 0;
    setViewportMargins(0, h, 0, 0);
    if (shown) {
        const QRect cr = contentsRect();
        m_ruler->setGeometry(cr.left(), cr.top(), cr.width(), h);
        m_ruler->update();
    }
}

double TvnMemo::columnWidth() const
{
    // Measured over many characters: a single one rounds its fraction away.
    const QByteArray hundred(100, 'A');
    return SendScintilla(SCI_TEXTWIDTH, long(QsciLexerSQL::Default), hundred.constData()) / 100.0;
}

long TvnMemo::textLeft() const
{
    long left = SendScintilla(SCI_GETMARGINLEFT);
    for (int m = 0; m < 5; ++m)
        left += SendScintilla(SCI_GETMARGINWIDTHN, long(m));
    return left;
}

void TvnMemo::updateWrapMargin()
{
    // Scintilla wraps at the text area's right edge; the right margin puts
    // that edge half a column past WrapByte columns, where a row that would
    // pass WrapByte always breaks and one that does not never does. In a
    // window narrower than that the margin goes negative: the rows stay as
    // counted and the view follows the caret sideways.
    if (!m_wordWrap) {
        SendScintilla(SCI_SETMARGINRIGHT, 0UL, 0L);
        SendScintilla(SCI_SETXOFFSET, 0L);
        return;
    }
    const long wrapWidth = std::lround(columnWidth() * (m_wrapByte + 0.5));
    SendScintilla(SCI_SETMARGINRIGHT, 0UL, viewport()->width() - textLeft() - wrapWidth);
    followCaretSideways();
}

void TvnMemo::followCaretSideways()
{
    if (!m_wordWrap || m_followingCaret)
        return;
    const long hidden = -SendScintilla(SCI_GETMARGINRIGHT);
    long offset = SendScintilla(SCI_GETXOFFSET);
    const long x = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, SendScintilla(SCI_GETCURRENTPOS));
    const long left = textLeft();
    const long right = viewport()->width() - long(std::ceil(columnWidth()));
    if (x < left)
        offset -= left - x;
    else if (x > right)
        offset += x - right;
    offset = qBound(0L, offset, qMax(0L, hidden));
    if (offset != SendScintilla(SCI_GETXOFFSET)) {
        m_followingCaret = true;
        SendScintilla(SCI_SETXOFFSET, offset);
        m_followingCaret = false;
    }
}

namespace
{
constexpr int fullWidthSpaceIndicator = 8;
constexpr int searchIndicator = 9;
} // namespace

void TvnMemo::markSearchHit(int row, int column, int length)
{
    if (row < 0 || row >= rowCount() || length <= 0)
        return;
    const long from = sciPos(row, column);
    // Counted through the text: a hit may cross a line end.
    const long bytes = unitsForward(from, SendScintilla(SCI_GETLENGTH), length);
    SendScintilla(SCI_SETINDICATORCURRENT, long(searchIndicator));
    SendScintilla(SCI_INDICATORFILLRANGE, from, bytes);
}

void TvnMemo::clearSearchHits()
{
    SendScintilla(SCI_SETINDICATORCURRENT, long(searchIndicator));
    SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
}

int TvnMemo::searchHitLength() const
{
    const QString all = text();
    int n = 0;
    long bytes = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (SendScintilla(SCI_INDICATORVALUEAT, long(searchIndicator), bytes))
            ++n;
        const char16_t c = all[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < all.size()) {
            ++i;
            bytes += 4;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return n;
}

void TvnMemo::markFullWidthSpaces(long from, long to)
{
    const long length = SendScintilla(SCI_GETLENGTH);
    if (to < 0 || to > length)
        to = length;
    SendScintilla(SCI_SETINDICATORCURRENT, long(fullWidthSpaceIndicator));
    SendScintilla(SCI_INDICATORCLEARRANGE, from, to - from);
    if (!m_markFullWidth || to <= from)
        return;
    // U+3000 in UTF-8.
    static const QByteArray space("\xE3\x80\x80");
    QByteArray range = bytes(int(from), int(to));
    range.truncate(to - from); // QScintilla adds a terminating zero
    for (qsizetype at = range.indexOf(space); at >= 0; at = range.indexOf(space, at + 3))
        SendScintilla(SCI_INDICATORFILLRANGE, from + long(at), 3L);
}

void TvnMemo::AssignProp(const TvnMemoProp &prop)
{
    const QPalette pal = palette();
    const auto color = [&](TvnColor c) { return TvnColorToQColor(c, pal); };
    m_font = gridFont(EditorFont(prop.FontName, prop.FontSize));
    m_fg = color(prop.FontColor);
    m_bg = color(prop.Color);
    m_commentFg = color(prop.CommentColor);
    m_commentBg = color(prop.CommentBkColor);
    m_constFg = color(prop.ConstColor);
    m_constBg = color(prop.ConstBkColor);
    m_reserveFg = color(prop.ReserveColor);
    m_reserveBg = color(prop.ReserveBkColor);
    applyStyles();

    setAutoIndent(prop.AutoIndent);
    setBackspaceUnindents(prop.BackSpaceUnIndent);
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS,
                  long(SCVS_RECTANGULARSELECTION | (prop.FreeCaret ? SCVS_USERACCESSIBLE : 0)));
    setTabIndents(prop.TabIndent);
    setIndentationsUseTabs(!prop.SoftTab);
    setTabSpaceCount(prop.TabSize);

    // Line-number bar: five digits with the bar's margins, button-face ground.
    if (prop.ShowRecNo) {
        setMarginType(0, NumberMargin);
        const QFontMetrics fm(m_font);
        setMarginWidth(0, fm.horizontalAdvance(QString(qMax(1, prop.LineNumberDigits), u'9')) +
                              prop.LineNumberLeftMargin + prop.LineNumberRightMargin + 4);
        const QColor bar = color(prop.LineNumberColor);
        if (bar.isValid())
            setMarginsBackgroundColor(bar);
        setMarginsForegroundColor(m_fg.isValid() ? m_fg : pal.color(QPalette::Text));
    } else {
        setMarginWidth(0, 0);
    }
    setMarginWidth(1, prop.ImageBarVisible ? 16 : 0);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, long(prop.LeftMargin));

    // Marks.
    // Line ends and the end of the text are painted over the text (see
    // paintMarks): Scintilla's own line-end blobs are too loud.
    setEolVisibility(false);
    m_lineEndMark = color(prop.CRColor);
    m_endOfTextMark = color(prop.EOFColor);
    viewport()->update();
    const bool tabs = TvnMemoProp::MarkVisible(prop.TABColor);
    const bool spaces = TvnMemoProp::MarkVisible(prop.SemiSpaceColor);
    setWhitespaceVisibility(tabs || spaces ? WsVisible : WsInvisible);
    // Scintilla marks tabs and spaces together; dots of size 0 leave the
    // spaces unmarked when only tabs are wanted.
    SendScintilla(SCI_SETWHITESPACESIZE, spaces ? 2L : 0L);
    const QColor ws = color(tabs ? prop.TABColor : prop.SemiSpaceColor);
    if (ws.isValid())
        setWhitespaceForegroundColor(ws);
    m_markFullWidth = TvnMemoProp::MarkVisible(prop.SpaceColor);
    SendScintilla(SCI_INDICSETSTYLE, long(fullWidthSpaceIndicator), long(INDIC_BOX));
    if (m_markFullWidth)
        SendScintilla(SCI_INDICSETFORE, long(fullWidthSpaceIndicator), color(prop.SpaceColor));
    markFullWidthSpaces(0, -1);
    const bool caretLine = TvnMemoProp::MarkVisible(prop.ULColor);
    SendScintilla(SCI_SETCARETLINEVISIBLE, caretLine ? 1L : 0L);
    if (caretLine) {
        SendScintilla(SCI_SETCARETLINEFRAME, 1L);
        SendScintilla(SCI_SETCARETLINEBACK, color(prop.ULColor));
    }

    m_nextLine = prop.NextLine;
    m_selMove = prop.SelMove;
    setRuler(prop.ShowRuler, prop.RulerSize);
    // Search hits: the background colour fills the hit; a hit colour alone
    // frames it.
    const QColor hitBack = color(prop.SearchBkColor);
    const QColor hitFore = color(prop.SearchColor);
    SendScintilla(SCI_INDICSETSTYLE, long(searchIndicator), long(INDIC_STRAIGHTBOX));
    SendScintilla(SCI_INDICSETUNDER, long(searchIndicator), 1L);
    SendScintilla(SCI_INDICSETFORE, long(searchIndicator),
                  hitBack.isValid()   ? hitBack
                  : hitFore.isValid() ? hitFore
                                      : QColor(Qt::gray));
    SendScintilla(SCI_INDICSETALPHA, long(searchIndicator), hitBack.isValid() ? 255L : 0L);
    SendScintilla(SCI_INDICSETOUTLINEALPHA, long(searchIndicator), 255L);

    setReserveWordList(prop.ReserveWordList);
    updateWrapMargin();
}

// --- commands --------------------------------------------------------------

void TvnMemo::WMUndo(qintptr wParam)
{
    if (isReadOnly())
        return;
    if (wParam == 1)
        redo();
    else
        undo();
}

bool TvnMemo::SelectWordAt(const QPoint &point)
{
    const auto rc = posFromPoint(point);
    const int row = rc.first;
    const int c = rc.second;
    if (row < 0)
        return false;
    const QString line = rowText(row);
    if (line.isEmpty() || c < 1 || c > line.size())
        return false;
    if (IsMemoDelimiter(line[c - 1]))
        return false;
    int s = c - 1;
    while (s > 0 && !IsMemoDelimiter(line[s - 1]))
        --s;
    // The selection counts characters, so a surrogate pair is one here too.
    int n = 0;
    for (int i = s; i < line.size() && !IsMemoDelimiter(line[i]); ++i)
        if (!line[i].isLowSurrogate())
            ++n;
    SetCaretPos(row, s);
    selectForward(n);
    return true;
}

QString TvnMemo::GetWordBeforeCaret() const
{
    int line = 0;
    int index = 0;
    const long pos = SendScintilla(SCI_GETCURRENTPOS);
    line = int(SendScintilla(SCI_LINEFROMPOSITION, pos));
    const QString text = this->text(line);
    QString lineText = text;
    while (lineText.endsWith(u'\n') || lineText.endsWith(u'\r'))
        lineText.chop(1);
    index = int(textpos::indexFromUtf8(
        lineText, qsizetype(pos - SendScintilla(SCI_POSITIONFROMLINE, long(line)))));
    if (index == 0 || lineText.isEmpty())
        return {};
    const int p = index - 1;
    const auto runStart = [&](int from) {
        int s = from;
        while (s > 0 && (lineText[s - 1] == u'.' || !IsMemoDelimiter(lineText[s - 1])))
            --s;
        return s;
    };
    if (lineText[p] == u'.') {
        if (p == 0)
            return QStringLiteral(".");
        const QChar before = lineText[p - 1];
        if (sqlscan::isBlank(before) || before == u'"' || before == u'\'' || before == u'.')
            return QStringLiteral(".");
        if (IsMemoDelimiter(before))
            return {};
        const int s = runStart(p);
        return lineText.mid(s, index - s);
    }
    if (IsMemoDelimiter(lineText[p]))
        return {};
    const int s = runStart(p);
    return lineText.mid(s, index - s);
}

void TvnMemo::GotoLine(int line)
{
    setFocus();
    // Show about ten rows of context around the target: visit a row below
    // and one above it first; rows that do not exist are simply skipped.
    for (int context : {10, -10}) {
        try {
            SetCaretPos(line - 1 + context, 0);
            scrollCaretIntoView();
        } catch (const EMemoRowError &) {
        }
    }
    SetCaretPos(line - 1, 0);
    scrollCaretIntoView();
}

// --- macros ----------------------------------------------------------------

void TvnMemo::StartMacroRecording()
{
    if (!m_macroList)
        return;
    const auto st = m_macroList->state();
    if (st == TvnMacroList::Idle || st == TvnMacroList::Recorded) {
        m_macroList->Clear();
        m_macroList->setState(TvnMacroList::Recording);
    }
}

void TvnMemo::StopMacroRecording()
{
    if (m_macroList && m_macroList->state() == TvnMacroList::Recording)
        m_macroList->setState(TvnMacroList::Recorded);
}

void TvnMemo::CancelMacroRecording()
{
    if (m_macroList && m_macroList->state() == TvnMacroList::Recording) {
        m_macroList->setState(TvnMacroList::Idle);
        m_macroList->Clear();
    }
}

void TvnMemo::PlayMacro()
{
    if (!m_macroList || m_macroList->state() != TvnMacroList::Recorded || m_macroList->Count() == 0)
        return;
    TvnMacroList *list = m_macroList;
    list->setState(TvnMacroList::Playing);
    // The records are copied: a replayed key may reach a command that
    // starts a new recording and clears the list.
    const TvnMacroSteps records = list->steps();
    QPointer<TvnMemo> self(this);
    try {
        for (const auto &r : records) {
            if (r.Kind == 1) {
                QInputMethodEvent im;
                im.setCommitString(r.Text);
                QCoreApplication::sendEvent(this, &im);
            } else {
                const auto mods = Qt::KeyboardModifiers::fromInt(r.Modifiers);
                QKeyEvent key(QEvent::KeyPress, r.Key, mods, r.Text);
                QCoreApplication::sendEvent(this, &key);
                QKeyEvent release(QEvent::KeyRelease, r.Key, mods, r.Text);
                if (self)
                    QCoreApplication::sendEvent(this, &release);
            }
            if (!self || list->state() != TvnMacroList::Playing)
                break;
        }
    } catch (...) {
        list->setState(TvnMacroList::Recorded);
        throw;
    }
    list->setState(TvnMacroList::Recorded);
}

void TvnMemo::StopMacroPlaying()
{
    if (m_macroList && m_macroList->state() == TvnMacroList::Playing)
        m_macroList->setState(TvnMacroList::Recorded);
}

// --- code assistance -------------------------------------------------------

QWidget *TvnMemo::ownerForm() const
{
    if (m_ownerForm)
        return m_ownerForm;
    QWidget *w = const_cast<TvnMemo *>(this);
    while (QWidget *parent = w->parentWidget()) {
        if (qobject_cast<QMdiSubWindow *>(parent))
            return w;
        w = parent;
    }
    return w == this ? nullptr : w;
}

namespace
{
// The message carries only the caret's position; the form learns which of
// its editors asked from here.
TvnMemo *g_codeAssistRequester = nullptr;
} // namespace

TvnMemo *TvnMemo::codeAssistRequester()
{
    return g_codeAssistRequester;
}

void TvnMemo::requestCodeAssist()
{
    QWidget *form = ownerForm();
    if (!form)
        return;
    const QPoint p = caretPixelPos();
    TvnMemo *outer = g_codeAssistRequester;
    g_codeAssistRequester = this;
    const auto restore = qScopeGuard([outer] { g_codeAssistRequester = outer; });
    platform::sendMessage(form, platform::WM_CODEASSIST, p.x(), p.y());
}

void TvnMemo::setCodeAssist(QWidget *popup)
{
    if (m_popup && m_popup != popup)
        CloseCodeAssist();
    m_popup = popup;
}

void TvnMemo::CloseCodeAssist()
{
    if (!m_popup)
        return;
    QWidget *popup = m_popup;
    m_popup = nullptr;
    m_popupWidth = popup->width();
    m_popupHeight = popup->height();
    QHeaderView *header = nullptr;
    if (auto *tree = qobject_cast<QTreeView *>(popup))
        header = tree->header();
    else if (auto *table = qobject_cast<QTableView *>(popup))
        header = table->horizontalHeader();
    else if (auto *tree2 = popup->findChild<QTreeView *>())
        header = tree2->header();
    if (header) {
        for (int i = 0; i < 2 && i < header->count(); ++i)
            m_popupColumns[i] = header->sectionSize(i);
    }
    popup->setEnabled(false);
    popup->hide();
    popup->deleteLater();
    setFocus();
}

// --- events ----------------------------------------------------------------

bool TvnMemo::event(QEvent *event)
{
    if (m_macroList && m_macroList->state() == TvnMacroList::Recording &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod))
        m_macroList->AddMessage(event);
    return QsciScintilla::event(event);
}

void TvnMemo::keyPressEvent(QKeyEvent *event)
{
    // Alt and a key is a command, a button's or a menu's letter: never text.
    // It goes on to the window; Alt with keys that type nothing (the
    // selection's arrows) stays the editor's.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    if (held == Qt::AltModifier && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_F6) {
        try {
            requestCodeAssist();
        } catch (const std::exception &e) {
            qWarning("code assistance failed: %s", e.what());
        }
        event->accept();
        return;
    }
    if (!m_nextLine && event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier &&
        !hasSelectedText()) {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        const long line = SendScintilla(SCI_LINEFROMPOSITION, pos);
        if (pos == SendScintilla(SCI_GETLINEENDPOSITION, line)) {
            event->accept();
            return;
        }
    }
    QsciScintilla::keyPressEvent(event);
}

void TvnMemo::mousePressEvent(QMouseEvent *event)
{
    CloseCodeAssist();
    if (!m_selMove && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        hasSelectedText()) {
        // A press inside the selection would start dragging it; without
        // SelMove it starts a new selection instead.
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, long(event->position().x()),
                                       long(event->position().y()));
        if (pos >= SendScintilla(SCI_GETSELECTIONSTART) && pos < SendScintilla(SCI_GETSELECTIONEND))
            SendScintilla(SCI_SETEMPTYSELECTION, pos);
    }
    QsciScintilla::mousePressEvent(event);
}

void TvnMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        CloseCodeAssist();
    QsciScintilla::mouseReleaseEvent(event);
}

void TvnMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QsciScintilla::mouseDoubleClickEvent(event);
        return;
    }
    // QScintilla's double-click handling selects by its own word rules; the
    // editor's delimiters decide here. The caret goes to the click first.
    const long pos = SendScintilla(SCI_POSITIONFROMPOINT, long(event->position().x()),
                                   long(event->position().y()));
    SendScintilla(SCI_GOTOPOS, pos);
    SelectWordAt(event->position().toPoint());
    event->accept();
}

void TvnMemo::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() != Qt::NoModifier || event->angleDelta().y() == 0) {
        QsciScintilla::wheelEvent(event);
        return;
    }
    // One row per wheel notch; high-resolution wheels add up to a notch.
    m_wheelRest += event->angleDelta().y();
    while (m_wheelRest >= 120) {
        SendScintilla(SCI_LINESCROLL, 0UL, -1L);
        m_wheelRest -= 120;
    }
    while (m_wheelRest <= -120) {
        SendScintilla(SCI_LINESCROLL, 0UL, 1L);
        m_wheelRest += 120;
    }
    event->accept();
}

void TvnMemo::resizeEvent(QResizeEvent *event)
{
    CloseCodeAssist();
    QsciScintilla::resizeEvent(event);
    layoutRuler();
    updateWrapMargin();
}

void TvnMemo::focusOutEvent(QFocusEvent *event)
{
    QWidget *now = QApplication::focusWidget();
    if (m_popup && !(now && (now == m_popup || m_popup->isAncestorOf(now))))
        CloseCodeAssist();
    QsciScintilla::focusOutEvent(event);
}

void TvnMemo::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_popupMenu) {
        QsciScintilla::contextMenuEvent(event);
        return;
    }
    m_popupMenu->popup(event->globalPos());
    event->accept();
}

bool TvnMemo::viewportEvent(QEvent *event)
{
    const bool result = QsciScintilla::viewportEvent(event);
    if (event->type() == QEvent::Paint && (m_lineEndMark.isValid() || m_endOfTextMark.isValid()))
        paintMarks();
    return result;
}

void TvnMemo::paintMarks()
{
    QPainter painter(viewport());
    painter.setFont(m_font);
    const QFontMetrics fm(m_font);
    const long first = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long onScreen = SendScintilla(SCI_LINESONSCREEN) + 1;
    const long lineCount = SendScintilla(SCI_GETLINECOUNT);
    const long textLeft = [this] {
        long w = 0;
        for (int m = 0; m < 5; ++m)
            w += SendScintilla(SCI_GETMARGINWIDTHN, long(m));
        return w;
    }();
    painter.setClipRect(QRect(int(textLeft), 0, viewport()->width(), viewport()->height()));
    for (long visible = first; visible < first + onScreen; ++visible) {
        const long line = SendScintilla(SCI_DOCLINEFROMVISIBLE, visible);
        if (line >= lineCount)
            break;
        // Only the last display line of a wrapped line carries its end.
        if (visible + 1 < first + onScreen &&
            SendScintilla(SCI_DOCLINEFROMVISIBLE, visible + 1) == line)
            continue;
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
        const int x = int(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, end));
        const int y = int(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, end));
        const int h = int(SendScintilla(SCI_TEXTHEIGHT, line));
        const bool last = line == lineCount - 1;
        const QRect cell(x + 1, y, fm.horizontalAdvance(u'W'), h);
        if (!last && m_lineEndMark.isValid()) {
            painter.setPen(m_lineEndMark);
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2193"));
        } else if (last && m_endOfTextMark.isValid()) {
            painter.setPen(m_endOfTextMark);
            painter.drawText(cell.adjusted(0, 0, fm.horizontalAdvance(QStringLiteral("[EOF]")), 0),
                             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("[EOF]"));
        }
    }
}

// ---------------------------------------------------------------------------
// Commands of the main window on the active editor

int GetLogicalLineCount(TvnMemo *editor)
{
    const int count = editor->rowCount();
    if (count == 0)
        return 1;
    return count + (editor->rowAttr(count - 1) != Row::EndOfText ? 1 : 0);
}

namespace
{

qsizetype leadingBlanks(QStringView s, qsizetype from = 0)
{
    qsizetype i = from;
    while (i < s.size() && sqlscan::isBlank(s[i]))
        ++i;
    return i;
}

} // namespace

void ToggleLineComments(TvnMemo *editor)
{
    const int count = editor->rowCount();
    const bool box = editor->isBoxSelection();
    const bool wrap = editor->WordWrap();
    const int tab = editor->TabSpaceCount();
    const int wrapByte = editor->WrapByte();
    int first = 0;
    int last = 0;
    int boxLeft = 0;
    int boxRight = 0;
    bool emptySelection = false;
    int anchorRow = 0;
    if (box) {
        editor->boxSelection(first, last, boxLeft, boxRight);
        last = qMin(last, count - 1);
    } else if (editor->hasAnySelection()) {
        int sc = 0;
        int ec = 0;
        editor->streamSelection(first, sc, last, ec);
        if (ec == 0 && last > first)
            --last;
    } else {
        first = last = editor->caretRow();
        emptySelection = true;
    }
    anchorRow = first;
    const int caretColumn = editor->caretColumn();

    struct Item {
        QString text;
        qsizetype at = 0;   // where "--" goes or is looked for
        bool fixed = false; // left as it is
    };
    QList<Item> items;
    for (int row = first; row <= last; ++row) {
        Item item;
        item.text = editor->rowText(row);
        const int origin = editor->rowOrigin(row);
        if (box)
            item.at = textpos::indexAtColumn(item.text, boxLeft, tab, origin);
        if (box && item.at >= item.text.size())
            item.fixed = true;
        if (wrap) {
            if (editor->rowAttr(row) == Row::Wrapped || editor->rowAttr(row - 1) == Row::Wrapped)
                item.fixed = true;
            if (box) {
                QString with = item.text;
                with.insert(item.at, QStringLiteral("--"));
                if (textpos::displayWidth(with, tab, origin) >= wrapByte)
                    item.fixed = true;
            } else if (textpos::displayWidth(item.text, tab, origin) + tab >= wrapByte) {
                item.fixed = true;
            }
        }
        items.append(item);
    }

    // Rows that cannot change do not vote: otherwise a box reaching past a
    // short row could never be uncommented again.
    bool anyVoter = false;
    bool remove = true;
    for (const Item &item : items) {
        if (item.fixed)
            continue;
        anyVoter = true;
        const qsizetype p = leadingBlanks(item.text, item.at);
        if (QStringView(item.text).mid(p, 2) != u"--") {
            remove = false;
            break;
        }
    }
    if (!anyVoter)
        return;

    QString joined;
    for (int i = 0; i < items.size(); ++i) {
        Item &item = items[i];
        if (!item.fixed) {
            if (remove) {
                const qsizetype p = item.text.indexOf(QStringLiteral("--"), item.at);
                if (p >= 0)
                    item.text.remove(p, 2);
            } else {
                item.text.insert(item.at, QStringLiteral("--"));
            }
        }
        joined += item.text;
        const int row = first + i;
        // Each row keeps its own line break; wrapped rows have none.
        joined += editor->rowBreak(row);
    }
    editor->replaceRows(first, last, joined);

    if (box) {
        editor->setBoxSelection(first, boxLeft, last, boxRight);
    } else if (emptySelection && first == last) {
        // The caret stays beside the same character.
        int column = caretColumn;
        if (!items[0].fixed && column >= items[0].at)
            column = remove ? qMax(int(items[0].at), column - 2) : column + 2;
        editor->SetCaretPos(first, column);
        editor->clearSelection();
    } else {
        editor->SelectRange(anchorRow, last);
    }
}

} // namespace vn
