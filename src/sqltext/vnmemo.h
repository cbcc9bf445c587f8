#pragma once

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "sqltext/vntextpos.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QsciLexerSQL;

namespace vn
{

class TvnMemo;

// A keyboard macro: the key presses and input-method commits typed into any
// SQL editor while recording, replayed into the editor that plays it. The
// steps live in a list of the settings unit (SharedMacroList) so that one
// recording serves every window; this class adds the recording state.
class TvnMacroList
{
public:
    enum State : quint8 { Idle = 0, Recording = 1, Recorded = 2, Playing = 3 };

    explicit TvnMacroList(TvnMacroSteps &steps) : m_steps(steps) {}
    virtual ~TvnMacroList() = default;
    TvnMacroList(const TvnMacroList &) = delete;
    TvnMacroList &operator=(const TvnMacroList &) = delete;

    void Clear() { m_steps.clear(); }
    // Records a key press or an input-method event with a commit string;
    // anything else is ignored.
    virtual void AddMessage(const QEvent *event);

    qsizetype Count() const { return m_steps.size(); }
    const TvnMacroSteps &steps() const { return m_steps; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

private:
    TvnMacroSteps &m_steps;
    State m_state = Idle;
};

// The process-wide recorder over the settings unit's SharedMacroList, handed
// to every editor by ApplyEditorSettings.
TvnMacroList &SharedTvnMacroList();

// Raised when a row outside the text is addressed.
class EMemoRowError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// The SQL and PL/SQL editor of every window. Rows are the editor's display
// rows (lines, or pieces of lines when WordWrap is on); columns are character
// indexes within a row unless a name says display column.
class TvnMemo : public QsciScintilla
{
    Q_OBJECT
public:
    explicit TvnMemo(QWidget *parent = nullptr);
    ~TvnMemo() override;

    // --- rows ---
    int rowCount() const;
    QString rowText(int row) const;
    // Past the last row a row reads as end of text.
    textpos::Row::Attr rowAttr(int row) const;
    // The line break after a row as the text holds it (empty for a wrapped
    // row and for the last row).
    QString rowBreak(int row) const;
    // The document line a row belongs to; -1 outside the text.
    int rowLine(int row) const;
    // Line column at which a row starts, modulo the tab size: tabs inside a
    // wrapped row keep the stops of their line.
    int rowOrigin(int row) const;

    // --- caret ---
    int caretRow() const;
    int caretColumn() const;
    // The caret's display column within its row.
    int caretDisplayColumn() const;
    // Throws EMemoRowError for a row outside the text; the column is clamped
    // to the row.
    void SetCaretPos(int row, int column);
    // The caret in viewport pixels: X at its left edge, Y two pixels above
    // the bottom of its row (where an underline caret sits).
    QPoint caretPixelPos() const;
    // (row, column) of a viewport point, rounded to the nearest column;
    // (-1, -1) when the point is not over the text.
    QPair<int, int> posFromPoint(const QPoint &point) const;
    void scrollCaretIntoView();
    void setTopRow(int row);
    int topRow() const;

    // --- selection ---
    bool hasAnySelection() const;
    bool isBoxSelection() const;
    // Box selection between two corners given in rows and display columns
    // (beyond a row's end the box reaches into virtual space).
    void setBoxSelection(int anchorRow, int anchorColumn, int caretRow, int caretColumn);
    // Top and bottom row and the left and right display columns of the box.
    void boxSelection(int &topRow, int &bottomRow, int &leftColumn, int &rightColumn) const;
    // Start and end of a stream selection (row, column), start before end.
    void streamSelection(int &startRow, int &startColumn, int &endRow, int &endColumn) const;
    // Box (true) or stream selection for new selections by keyboard or mouse.
    void setBoxSelectionMode(bool box);
    void selectForward(int count);
    void clearSelection();
    void SelectRange(int firstRow, int lastRow);
    // Replaces the rows first..last, their line breaks included, by text as
    // one undo step.
    void replaceRows(int firstRow, int lastRow, const QString &text);
    // Puts text at the caret as typing would: it replaces the selection and
    // the caret ends after it; one undo step.
    void insertAtCaret(const QString &text);
    void BeginLinesUpdate();
    void EndLinesUpdate();

    // --- settings the editor's own behaviour depends on ---
    bool WordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    int WrapByte() const { return m_wrapByte; }
    void setWrapByte(int columns);
    int TabSpaceCount() const { return m_tabSize; }
    void setTabSpaceCount(int columns);
    const QStringList &ReserveWordList() const { return m_reserveWords; }
    void setReserveWordList(const QStringList &words);
    // Text classes; an invalid colour means "none" (the plain text's colour).
    void setTextColors(const QColor &foreground, const QColor &background);
    void setCommentColors(const QColor &foreground, const QColor &background);
    void setConstColors(const QColor &foreground, const QColor &background);
    void setReserveColors(const QColor &foreground, const QColor &background);
    void setEditorFont(const QFont &font);
    QsciLexerSQL *sqlLexer() const;
    // The advance of one half-width column in pixels (fractional).
    double columnWidth() const;
    // Whether the text is shown without SQL colouring because a line is too
    // long to be coloured at every key.
    bool plainStyling() const { return m_plainStyling; }
    // Takes over the whole editor property set (font, colours, marks, caret
    // and tab behaviour, line numbers, reserved words).
    void AssignProp(const TvnMemoProp &prop);
    // The ruler above the text: a gauge of display columns, numbered every
    // `gaugeRange` columns, with the caret's column marked.
    void setRuler(bool visible, int gaugeRange);
    bool rulerVisible() const;
    int rulerGauge() const { return m_rulerGauge; }
    // Search hits are marked in the search colours of the property set.
    void markSearchHit(int row, int column, int length);
    void clearSearchHits();
    // Number of characters marked as search hits (for tests and status).
    int searchHitLength() const;
    // Whether a selection can be dragged to another place.
    bool selMove() const { return m_selMove; }
    void setSelMove(bool on) { m_selMove = on; }
    // Whether Right at the end of a line goes on to the next line.
    bool nextLine() const { return m_nextLine; }
    void setNextLine(bool on) { m_nextLine = on; }
    // The context menu shown on a right click instead of QScintilla's own
    // (none: QScintilla's).
    void setPopupMenu(QMenu *menu) { m_popupMenu = menu; }
    QMenu *popupMenu() const { return m_popupMenu; }

    // --- commands ---
    // The edit command's undo: wParam 1 redoes, anything else undoes.
    void WMUndo(qintptr wParam);
    virtual bool SelectWordAt(const QPoint &point);
    QString GetWordBeforeCaret() const;
    void GotoLine(int line);

    // --- keyboard macros (nothing happens without a macro list) ---
    TvnMacroList *macroList() const { return m_macroList; }
    void setMacroList(TvnMacroList *list) { m_macroList = list; }
    virtual void StartMacroRecording();
    virtual void StopMacroRecording();
    virtual void CancelMacroRecording();
    virtual void PlayMacro();
    virtual void StopMacroPlaying();

    // --- code assistance ---
    // The form that receives the code-assist request; by default the widget
    // below the MDI sub-window or the top-level window that holds the editor.
    void setOwnerForm(QWidget *form) { m_ownerForm = form; }
    QWidget *ownerForm() const;
    // Sends the code-assist request ($8003) with the caret position.
    void requestCodeAssist();
    // The open code-assist popup; the editor closes it on focus loss, click,
    // resize, scrolling and right-button release.
    void setCodeAssist(QWidget *popup);
    QWidget *codeAssist() const { return m_popup; }
    void CloseCodeAssist();
    int popupWidth() const { return m_popupWidth; }
    int popupHeight() const { return m_popupHeight; }
    int popupColumnWidth(int column) const { return m_popupColumns[column & 1]; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Rows of one document line with WordWrap on, each given by where it
    // starts (byte offset in the line), how far its cut looked and the tab
    // phase at its start.
    struct LineRows {
        QList<qsizetype> starts;
        QList<qsizetype> scanned;
        QList<int> origins;
        bool valid = false;
        int count() const { return qMax(1, int(starts.size())); }
    };
    // Columns of the caret's line at a few byte offsets, so that the caret's
    // column on a very long line is found from a mark near it.
    struct ColumnMarks {
        int line = -1;
        QList<qsizetype> offsets;
        QList<textpos::Columns> columns;
    };

    int lineCount() const;
    long lineStartPos(int line) const;
    long lineEndPos(int line) const;
    QByteArray textRange(long from, long to) const;
    const LineRows &lineRows(int line) const;
    void cutRows(int line, qsizetype start, int origin, LineRows &into, const LineRows *old,
                 qsizetype editEnd, qsizetype delta, int &resyncRow) const;
    void rowsEdited(int line, qsizetype at, qsizetype inserted, qsizetype removed);
    void textModified(int position, int type, int length, int linesAdded);
    // A line longer than this turns the SQL colouring off (see
    // enterPlainStyling).
    static constexpr long LongLineBytes = 32 * 1024;
    void watchLineLengths(int line, int type, int linesAdded);
    void checkLineLengths();
    void enterPlainStyling(long longest);
    void leavePlainStyling();
    void stylePlain(long from, long to);
    void styleInserted(long from, long to);
    void keepAllStyled();
    void resetRows();
    int firstRowOfLine(int line) const;
    // (line, row within the line) of a row; line -1 outside the text.
    QPair<int, int> rowLocation(int row) const;
    long rowStartPos(int line, int sub) const;
    long rowEndPos(int line, int sub) const;
    int rowOfPos(long pos) const;
    // Bytes from `from` (before `to`) that hold `units` UTF-16 units.
    long unitsForward(long from, long to, qsizetype units) const;
    textpos::Columns lineColumns(int line, qsizetype offset) const;
    void caretMoved();
    void followCaretSideways();
    // Left edge of the text in viewport pixels when not scrolled sideways.
    long textLeft() const;
    long sciPos(int row, qsizetype column) const;
    QPair<int, qsizetype> rowColumnOf(long pos) const;
    long posAtColumn(int row, int displayColumn, long &virtualSpace) const;
    int rowDisplayColumn(long pos, long virtualSpace) const;
    // Marks the full-width spaces in a byte range (to < 0: the end).
    void markFullWidthSpaces(long from, long to);
    void paintMarks();
    void layoutRuler();
    friend class TvnRuler;
    void updateWrapMargin();
    void applyStyles();

    TvnMacroList *m_macroList = nullptr;
    QPointer<QWidget> m_popup;
    int m_popupWidth = 256;
    int m_popupHeight = 150;
    int m_popupColumns[2] = {125, 90};
    QPointer<QWidget> m_ownerForm;
    QPointer<QMenu> m_popupMenu;
    QWidget *m_ruler = nullptr;
    int m_rulerGauge = 10;

    bool m_wordWrap = false;
    int m_wrapByte = 80;
    int m_tabSize = 8;
    QStringList m_reserveWords;
    QsciLexerSQL *m_lexer = nullptr;
    QFont m_font;
    QColor m_fg, m_bg, m_commentFg, m_commentBg, m_constFg, m_constBg, m_reserveFg, m_reserveBg;
    int m_updateDepth = 0;
    bool m_markFullWidth = false;
    bool m_nextLine = true;
    bool m_selMove = true;
    QColor m_lineEndMark; // invalid: not shown
    QColor m_endOfTextMark;
    int m_wheelRest = 0;

    mutable QList<LineRows> m_lineRows; // per line, with WordWrap on
    mutable QList<int> m_lineFirstRow;  // first row of each line, then the row count
    mutable int m_indexedLines = 0;     // leading entries of m_lineFirstRow up to date
    mutable ColumnMarks m_columnMarks;
    bool m_followingCaret = false;
    bool m_plainStyling = false;
    bool m_lineCheckPending = false;
    long m_lastCaretPos = -1;
};

// The main window's comment command on the active editor: toggles "--" line
// comments on the selected rows (or the caret's row) as one undo step.
void ToggleLineComments(TvnMemo *editor);
// The number of rows the line jump can reach.
int GetLogicalLineCount(TvnMemo *editor);

// A colour number of the settings as a colour of this desktop: system
// colours come from the palette; clNone gives an invalid colour.
QColor TvnColorToQColor(TvnColor color, const QPalette &palette);
// A font of the settings. The old fixed-pitch names ("FixedSys",
// "ＭＳ ゴシック") are mapped to an installed Japanese fixed-pitch font.
QFont EditorFont(const QString &name, int pointSize);

// The font the editor shows text in for a wanted font: the wanted one when
// all its characters take whole columns (double-width ones two), else an
// installed font of the same size that does, so that rows keep WrapByte
// columns and the ruler's columns match the text.
QFont gridFont(const QFont &wanted);

// Word delimiters of the editor's word selection and code assistance.
bool IsMemoDelimiter(QChar c);

} // namespace vn
