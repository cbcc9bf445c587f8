#include "sqltext/vnmemo.h"

#include "platform/vnevents.h"

#include <Qsci/qscilexersql.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QWheelEvent>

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

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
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
        const long charWidth = m_memo->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                                     long(QsciLexerSQL::Default), "A");
        if (charWidth <= 0)
            return;
        long left = m_memo->SendScintilla(QsciScintillaBase::SCI_GETMARGINLEFT);
        for (int m = 0; m < 5; ++m)
            left += m_memo->SendScintilla(QsciScintillaBase::SCI_GETMARGINWIDTHN, long(m));
        const long xOffset = m_memo->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
        const int gauge = qMax(1, m_memo->rulerGauge());
        const int bottom = height() - 1;
        // The caret's column.
        const QString row = m_memo->rowText(m_memo->caretRow());
        const int caretColumn =
            textpos::columnAtIndex(row, m_memo->caretColumn(), m_memo->TabSpaceCount());
        const int caretX = int(left - xOffset + caretColumn * charWidth);
        p.fillRect(QRect(caretX, 0, int(charWidth), height()),
                   palette().color(QPalette::Highlight));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawLine(int(left), bottom, width(), bottom);
        const int firstColumn = int(xOffset / charWidth);
        const int lastColumn = firstColumn + int((width() - left) / charWidth) + 1;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const int x = int(left - xOffset + c * charWidth);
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
    m_font = font();
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setFixedPitch(true);
    setLexer(m_lexer);
    SendScintilla(SCI_SETWORDCHARS, 0UL, memoWordCharacters().constData());
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, long(SCVS_RECTANGULARSELECTION));
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 2L);
    setMarginWidth(1, 0);
    setTabWidth(m_tabSize);
    setIndentationsUseTabs(true);
    applyStyles();

    connect(this, &QsciScintilla::textChanged, this, [this] {
        invalidateRows();
        if (m_markFullWidth)
            markFullWidthSpaces();
    });
    const auto closeOnScroll = [this](int) { CloseCodeAssist(); };
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, closeOnScroll);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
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

void TvnMemo::invalidateRows()
{
    m_rowsDirty = true;
}

const QString &TvnMemo::fullText() const
{
    rows();
    return m_text;
}

const QList<Row> &TvnMemo::rows() const
{
    if (m_rowsDirty) {
        m_text = text();
        m_rows = textpos::splitRows(m_text, m_wordWrap ? m_wrapByte : 0, m_tabSize);
        m_lineFirstRow.clear();
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].line == m_lineFirstRow.size())
                m_lineFirstRow.append(i);
        m_rowsDirty = false;
    }
    return m_rows;
}

int TvnMemo::rowCount() const
{
    return int(rows().size());
}

QString TvnMemo::rowText(int row) const
{
    const auto &r = rows();
    if (row < 0 || row >= r.size())
        return {};
    return m_text.mid(r[row].start, r[row].length);
}

Row::Attr TvnMemo::rowAttr(int row) const
{
    const auto &r = rows();
    if (row < 0 || row >= r.size())
        return Row::EndOfText;
    return r[row].attr;
}

long TvnMemo::sciPos(int row, qsizetype column) const
{
    const auto &r = rows();
    const Row &rw = r[row];
    const qsizetype lineStart = r[m_lineFirstRow[rw.line]].start;
    const QStringView lineText = QStringView(m_text).mid(lineStart);
    const qsizetype inLine = rw.start - lineStart + qBound<qsizetype>(0, column, rw.length);
    const long lineStartPos = SendScintilla(SCI_POSITIONFROMLINE, long(rw.line));
    return lineStartPos + long(textpos::utf8Offset(lineText, inLine));
}

QPair<int, qsizetype> TvnMemo::rowColumnOf(long pos) const
{
    const auto &r = rows();
    const int line = int(SendScintilla(SCI_LINEFROMPOSITION, pos));
    if (line < 0 || line >= m_lineFirstRow.size())
        return {int(r.size()) - 1, 0};
    const long lineStartPos = SendScintilla(SCI_POSITIONFROMLINE, long(line));
    int row = m_lineFirstRow[line];
    const qsizetype lineStart = r[row].start;
    const qsizetype offset = lineStart + textpos::indexFromUtf8(QStringView(m_text).mid(lineStart),
                                                                qsizetype(pos - lineStartPos));
    while (row + 1 < r.size() && r[row + 1].line == line && r[row + 1].start <= offset)
        ++row;
    return {row, offset - r[row].start};
}

// --- caret -----------------------------------------------------------------

int TvnMemo::caretRow() const
{
    return rowColumnOf(SendScintilla(SCI_GETCURRENTPOS)).first;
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
    // Scintilla's display lines are our rows when wrapping matches WrapByte.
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
    const qsizetype index = textpos::indexAtColumn(text, displayColumn, m_tabSize);
    const int width = textpos::displayWidth(text, m_tabSize);
    virtualSpace = displayColumn > width ? displayColumn - width : 0;
    return sciPos(row, index);
}

int TvnMemo::rowDisplayColumn(long pos, long virtualSpace) const
{
    const auto rc = rowColumnOf(pos);
    return textpos::columnAtIndex(rowText(rc.first), rc.second, m_tabSize) + int(virtualSpace);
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
    const auto rc = rowColumnOf(SendScintilla(SCI_GETCURRENTPOS));
    const Row &r = rows()[rc.first];
    // Characters are counted through the text; line breaks count as one.
    qsizetype offset = r.start + rc.second;
    const long from = SendScintilla(SCI_GETCURRENTPOS);
    qsizetype left = count;
    while (left > 0 && offset < m_text.size()) {
        if (m_text[offset] == u'\r' && offset + 1 < m_text.size() && m_text[offset + 1] == u'\n')
            ++offset;
        else if (m_text[offset].isHighSurrogate() && offset + 1 < m_text.size())
            ++offset;
        ++offset;
        --left;
    }
    const long to =
        from + long(m_text.mid(r.start + rc.second, offset - r.start - rc.second).toUtf8().size());
    SendScintilla(SCI_SETSEL, from, to);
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
    setWrapMode(on ? WrapCharacter : WrapNone);
    updateWrapMargin();
    invalidateRows();
}

void TvnMemo::setWrapByte(int columns)
{
    m_wrapByte = qMax(1, columns);
    updateWrapMargin();
    invalidateRows();
}

void TvnMemo::setTabSpaceCount(int columns)
{
    m_tabSize = qMax(1, columns);
    setTabWidth(m_tabSize);
    invalidateRows();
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
    m_font = font;
    m_font.setFixedPitch(true);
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

void TvnMemo::updateWrapMargin()
{
    // Scintilla wraps at the window's edge; a blank right margin narrows the
    // text area to WrapByte half-width columns so that its rows match ours.
    if (!m_wordWrap) {
        SendScintilla(SCI_SETMARGINRIGHT, 0UL, 0L);
        return;
    }
    const long charWidth = SendScintilla(SCI_TEXTWIDTH, long(QsciLexerSQL::Default), "A");
    long textArea = 0;
    for (int m = 0; m < 5; ++m)
        textArea += SendScintilla(SCI_GETMARGINWIDTHN, long(m));
    textArea += SendScintilla(SCI_GETMARGINLEFT);
    const long wanted = charWidth * m_wrapByte + 1;
    const long margin = viewport()->width() - textArea - wanted;
    SendScintilla(SCI_SETMARGINRIGHT, 0UL, qMax(0L, margin));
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
    const auto &r = rows()[row];
    const qsizetype start = r.start + qBound(qsizetype(0), qsizetype(column), r.length);
    const long bytes = long(m_text.mid(start, length).toUtf8().size());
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
    const QString &all = fullText();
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

void TvnMemo::markFullWidthSpaces()
{
    const QString &all = fullText();
    SendScintilla(SCI_SETINDICATORCURRENT, long(fullWidthSpaceIndicator));
    SendScintilla(SCI_INDICATORCLEARRANGE, 0L, SendScintilla(SCI_GETLENGTH));
    if (!m_markFullWidth || !all.contains(QChar(0x3000)))
        return;
    long bytes = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char16_t c = all[i].unicode();
        if (c == 0x3000)
            SendScintilla(SCI_INDICATORFILLRANGE, bytes, 3L);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : QChar::isSurrogate(c) ? 2 : 3;
    }
}

void TvnMemo::AssignProp(const TvnMemoProp &prop)
{
    const QPalette pal = palette();
    const auto color = [&](TvnColor c) { return TvnColorToQColor(c, pal); };
    m_font = EditorFont(prop.FontName, prop.FontSize);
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
    markFullWidthSpaces();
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
    int n = 0;
    for (int i = s; i < line.size() && !IsMemoDelimiter(line[i]); ++i)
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
        if (isBlank(before) || before == u'"' || before == u'\'' || before == u'.')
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

void TvnMemo::requestCodeAssist()
{
    QWidget *form = ownerForm();
    if (!form)
        return;
    const QPoint p = caretPixelPos();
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
    while (i < s.size() && isBlank(s[i]))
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
        if (box)
            item.at = textpos::indexAtColumn(item.text, boxLeft, tab);
        if (box && item.at >= item.text.size())
            item.fixed = true;
        if (wrap) {
            if (editor->rowAttr(row) == Row::Wrapped || editor->rowAttr(row - 1) == Row::Wrapped)
                item.fixed = true;
            if (box) {
                QString with = item.text;
                with.insert(item.at, QStringLiteral("--"));
                if (textpos::displayWidth(with, tab) >= wrapByte)
                    item.fixed = true;
            } else if (textpos::displayWidth(item.text, tab) + tab >= wrapByte) {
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
        const Row &r = editor->rows()[row];
        // Each row keeps its own line break; wrapped rows have none.
        joined += editor->fullText().mid(r.start + r.length, r.breakLength);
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
