/*
 * Exercises the TvnMemo SQL editor and the vn::textpos helpers it builds on, with QtTest driving
 * real widgets and key, mouse, wheel and input-method events. The pure helpers for display width,
 * column-to-index mapping, code page 932 lengths, UTF-8 offsets and row splitting are checked
 * directly against tables of worked cases. Most editor tests build their own TvnMemo, often show
 * it and wait until it is exposed, because layout, wrapping and pixel queries need a window that
 * is really on screen. Results are read back through the editor's own API or through raw Scintilla
 * messages sent with SendScintilla. Macro tests share one TvnMacroSteps and TvnMacroList pair
 * through MacroMemo, and the code-assist tests place the editor in a Form that records every
 * code-assist event it receives.
 */
#include "common/vnreserve.h"
#include "platform/vnevents.h"
#include "sqltext/vnmemo.h"

#include <Qsci/qscilexersql.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using vn::TvnMemo;
using vn::textpos::Row;

namespace
{

// A form that keeps the code-assist requests it receives.
class Form : public QWidget
{
public:
    // One point per code-assist event, in arrival order, with wParam as x and lParam as y; the F6
    // tests compare these with the editor's caretPixelPos.
    QList<QPoint> requests;

protected:
    bool event(QEvent *e) override
    {
        // Only the platform's code-assist event type is taken here; every other event goes on to
        // QWidget's normal dispatch below.
        if (e->type() == vn::platform::WM_CODEASSIST) {
            // The type test above is what makes this cast to MessageEvent valid; both parameters
            // are narrowed to int to form the point.
            auto *ca = static_cast<vn::platform::MessageEvent *>(e);
            ca->accept();
            requests.append(QPoint(int(ca->wParam()), int(ca->lParam())));
            return true;
        }
        return QWidget::event(e);
    }
};

// Rows spelled with "|" instead of line breaks keep the tables readable.
QString lines(const char *s)
{
    // For example lines("ab|cd") gives "ab\ncd", so a literal '|' can never appear inside a row
    // written this way.
    return QString::fromUtf8(s).replace(u'|', u'\n');
}

// An editor that records into a macro list of its own, which may start with
// a recording.
struct MacroMemo {
    // Members are built in declaration order, so steps holds the recording before list is made
    // over it, and memo exists before the body hands it the list.
    explicit MacroMemo(vn::TvnMacroSteps recorded = {}) : steps(std::move(recorded))
    {
        memo.setMacroList(&list);
    }
    // Shows the editor; false when the window system never exposed it.
    bool show()
    {
        memo.show();
        // Callers wrap this in QVERIFY, so a window that never appears ends the test instead of
        // letting it send keys to a hidden editor.
        return QTest::qWaitForWindowExposed(&memo);
    }

    // The macro steps the list works on; macroStates seeds it with one step so it can tell whether
    // an operation emptied it.
    vn::TvnMacroSteps steps;
    // Declared after steps so it is built over an already constructed step list.
    vn::TvnMacroList list{steps};
    // Declared last, so it is destroyed first, while the list and steps it records into still
    // exist.
    TvnMemo memo;
};

// An editor filling a window of 400 by 300 that is on screen; empty when
// the window did not come.
TvnMemo *shownMemoIn(QWidget &form)
{
    // The layout reparents the editor to form, so form deletes it; callers never delete the
    // returned pointer.
    auto *layout = new QVBoxLayout(&form);
    auto *memo = new TvnMemo;
    layout->addWidget(memo);
    form.resize(400, 300);
    form.show();
    // A null result means the window was never exposed; callers check it with QVERIFY before using
    // the editor.
    return QTest::qWaitForWindowExposed(&form) ? memo : nullptr;
}

} // namespace

// Each private slot is one QtTest test function; a slot ending in _data supplies the rows run by
// the slot of the same name without that suffix.
class TestMemo : public QObject
{
    Q_OBJECT
private slots:
    void displayWidth_data();
    void displayWidth();
    void columnsAndBytes();
    void splitRows_data();
    void splitRows();
    void logicalLineCount_data();
    void logicalLineCount();
    void gotoLine();
    void ownCaretMovesResetColumn_data();
    void ownCaretMovesResetColumn();
    void wordBeforeCaret_data();
    void wordBeforeCaret();
    void doubleClickSelectsWord_data();
    void doubleClickSelectsWord();
    void typingUndoRedo();
    void undoIgnoredWhenReadOnly();
    void replaceRowsIsOneUndoStep();
    void boxSelectionCopy_data();
    void boxSelectionCopy();
    void toggleComments_data();
    void toggleComments();
    void toggleCommentsCaretOnly();
    void toggleCommentsWordWrap();
    void toggleIsOneUndoStep();
    void macroRecordReplay();
    void macroSharedBetweenEditors();
    void macroInputMethodReplaysOnce();
    void macroStates();
    void macroStateWhenEditorDies();
    void macroWithoutList();
    void f6SendsCodeAssist_data();
    void f6SendsCodeAssist();
    void f6ReachesFormInsideMdi();
    void altLettersAreNoText();
    void reservedWordsColoured();
    void wheelScrollsOneRow();
    void popupClosedOnResize();
    void selectRangeSelectsWholeRows();
    void wordWrapRows();
    void wrapRowsAreScreenRows_data();
    void wrapRowsAreScreenRows();
    void narrowWindowKeepsRows();
    void rowsFollowEdits_data();
    void rowsFollowEdits();
    void longLineShownPlain();
    void insertAtCaret();
    void searchHits();
    void nextLineOff();
    void propertySetApplied();
    void ruler();
    void selMoveOff();
    void fullWidthSpacesMarked();
    void caretDisplayColumn();
    void popupClosedByUserActions();
};

void TestMemo::displayWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("ascii") << "abc" << 3;
    QTest::newRow("half-width katakana") << QString::fromUtf8("ｱｲｳ") << 3;
    QTest::newRow("kana") << QString::fromUtf8("あいう") << 6;
    // The full-width space counts 2 columns, giving 1 + 2 + 1 = 4.
    QTest::newRow("full-width space") << QString::fromUtf8("a\u3000b") << 4;
    // The tab runs from column 0 to the stop at 8, then x adds 1, giving 9.
    QTest::newRow("tab from 0") << "\tx" << 9;
    // "abc" reaches column 3, the tab jumps to 8 and x makes 9, the same as a tab from column 0.
    QTest::newRow("tab from 3") << "abc\tx" << 9;
    // Four kana fill columns 0 to 8; a tab standing exactly on a stop moves a full width to 16,
    // and x makes 17.
    QTest::newRow("tab after kana") << QString::fromUtf8("あいうえ\tx") << 17;
    // The emoji is a surrogate pair of two UTF-16 units and counts 2 columns.
    QTest::newRow("emoji pair") << QString::fromUtf8("😀") << 2;
    QTest::newRow("empty") << "" << 0;
}

void TestMemo::displayWidth()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // Tab width 8 for every row of the table above.
    QCOMPARE(vn::textpos::displayWidth(text, 8), width);
}

void TestMemo::columnsAndBytes()
{
    // Indices a=0, あ=1, b=2, ｱ=3, tab=4, c=5; display columns a=0, あ=1..2, b=3, ｱ=4, tab=5..7,
    // c=8.
    const QString s = QString::fromUtf8("aあbｱ\tc");
    // Column 2 falls inside あ: the next character starts there.
    QCOMPARE(vn::textpos::indexAtColumn(s, 0), 0);
    QCOMPARE(vn::textpos::indexAtColumn(s, 1), 1);
    QCOMPARE(vn::textpos::indexAtColumn(s, 2), 2);
    // Column 3 is where b starts, so both column 2 (inside あ) and column 3 map to index 2.
    QCOMPARE(vn::textpos::indexAtColumn(s, 3), 2);
    QCOMPARE(vn::textpos::indexAtColumn(s, 4), 3);
    // A column past the end maps to the string's length rather than failing.
    QCOMPARE(vn::textpos::indexAtColumn(s, 100), s.size());
    // a 1 + あ 2 + b 1 + ｱ 1 = 5 columns; the tab from 5 reaches the stop at 8, so index 5 (c) sits
    // at column 8.
    QCOMPARE(vn::textpos::columnAtIndex(s, 5), 8);

    // ASCII letters take one byte each in code page 932.
    QCOMPARE(vn::textpos::cp932Length(u"abc"), 3);
    // Kana take two bytes each, so three of them give 6.
    QCOMPARE(vn::textpos::cp932Length(QString::fromUtf8("あいう")), 6);
    // Half-width katakana are single bytes in code page 932, so two of them give 2.
    QCOMPARE(vn::textpos::cp932Length(QString::fromUtf8("ｱｲ")), 2);
    // Both characters are double-byte in code page 932, giving 4.
    QCOMPARE(vn::textpos::cp932Length(QString::fromUtf8("表①")), 4);
    // Not in code page 932: counted as its one-byte substitute.
    QCOMPARE(vn::textpos::cp932Length(QString::fromUtf8("😀a")), 2);

    // UTF-8 sizes: a 1, é 2, 表 3, the emoji 4 over two UTF-16 units, b 1.
    const QString line = QString::fromUtf8("aé表😀b");
    // Cumulative byte offsets for indices 0..6: 0, 1, 1+2=3, 3+3=6, 6 again for the low surrogate,
    // 6+4=10, 10+1=11.
    const int bytes[] = {0, 1, 3, 6, 6, 10, 11};
    for (int i = 0; i <= line.size(); ++i) {
        QCOMPARE(vn::textpos::utf8Offset(line, i), bytes[i]);
        // Index 4 is the pair's second unit; utf8Offset maps it to byte 6, whose reverse is index
        // 3, so the round trip is only checked elsewhere.
        if (i != 4) // inside the surrogate pair
            QCOMPARE(vn::textpos::indexFromUtf8(line, bytes[i]), i);
    }
    // A byte inside a character maps to its start.
    QCOMPARE(vn::textpos::indexFromUtf8(line, 4), 2);
}

void TestMemo::splitRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("wrap");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("rows");
    // Attribute numbers as the rows use them: 0 for a row ended by a line break, 1 for a row cut
    // by wrapping, 2 for the last row of the text.
    QTest::addColumn<QList<int>>("attrs");
    // Even empty text yields one empty row, marked as the end of the text.
    QTest::newRow("empty") << "" << 0 << 8 << QStringList{""} << QList<int>{2};
    QTest::newRow("two lines") << "ab\ncd" << 0 << 8 << QStringList{"ab", "cd"} << QList<int>{0, 2};
    // The "\r\n" is not part of the row text, and a final break yields one more empty last row.
    QTest::newRow("crlf and final break")
        << "ab\r\ncd\n"
        << 0 << 8 << QStringList{"ab", "cd", ""} << QList<int>{0, 0, 2};
    // With a limit of 4 the first line is cut into 4-column rows; "ij" ends at the line break and
    // so gets 0, not 1.
    QTest::newRow("wrapped") << "abcdefghij\nx" << 4 << 8 << QStringList{"abcd", "efgh", "ij", "x"}
                             << QList<int>{1, 1, 0, 2};
    // A row ends after its last blank that a fitting character follows.
    QTest::newRow("word goes to the next row")
        << "select a from" << 10 << 8 << QStringList{"select a ", "from"} << QList<int>{1, 2};
    // After "abc ", the row "  de" would fit but cuts "def", so the row stops after the blanks and
    // holds only "  ".
    QTest::newRow("blank run, then the word")
        << "abc   def" << 4 << 8 << QStringList{"abc ", "  ", "def"} << QList<int>{1, 1, 2};
    // No blank falls within the first 5 columns, so the word is cut hard at the limit; "kl mn"
    // then fits exactly.
    QTest::newRow("long word cut at the limit")
        << "abcdefghijkl mn" << 5 << 8 << QStringList{"abcde", "fghij", "kl mn"}
        << QList<int>{1, 1, 2};
    // The blank that ends the row at column 5 stays on it instead of moving down to start the next
    // row.
    QTest::newRow("blank at the row's end stays")
        << "abcd efgh" << 5 << 8 << QStringList{"abcd ", "efgh"} << QList<int>{1, 2};
    // あい take 4 columns; う would reach 6 > 5, so it starts the next row whole.
    QTest::newRow("kana never split")
        << QString::fromUtf8("あいう") << 5 << 8
        << QStringList{QString::fromUtf8("あい"), QString::fromUtf8("う")} << QList<int>{1, 2};
    // Each kanji takes 2 columns, so five of them fill a 10-column row exactly.
    QTest::newRow("kanji fill the row")
        << QString::fromUtf8("一二三四五六七八九十一二三") << 10 << 8
        << QStringList{QString::fromUtf8("一二三四五"), QString::fromUtf8("六七八九十"),
                       QString::fromUtf8("一二三")}
        << QList<int>{1, 1, 2};
    // Nine a's use 9 columns and 漢 would reach 11; with no blank to break at, the row ends just
    // before 漢.
    QTest::newRow("double-width character that does not fit")
        << QString(9, u'a') + QString::fromUtf8("漢b") << 10 << 8
        << QStringList{QString(9, u'a'), QString::fromUtf8("漢b")} << QList<int>{1, 2};
    // Tab stops count from the line's start, also on a wrapped row.
    QTest::newRow("tab on a wrapped row")
        << "abcdeX\tyz" << 5 << 4 << QStringList{"abcde", "X\tyz"} << QList<int>{1, 2};
    // "abcdefg" uses 7 columns and the tab fills up to the stop at 8, exactly the limit, so the
    // tab stays on the first row and x starts the next.
    QTest::newRow("tab that does not fit")
        << "abcdefg\tx" << 8 << 8 << QStringList{"abcdefg\t", "x"} << QList<int>{1, 2};
}

void TestMemo::splitRows()
{
    QFETCH(QString, text);
    QFETCH(int, wrap);
    QFETCH(int, tab);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, attrs);
    // A wrap of 0 splits rows only at line breaks.
    const auto got = vn::textpos::splitRows(text, wrap, tab);
    QStringList gotRows;
    QList<int> gotAttrs;
    for (const Row &r : got) {
        // Each Row holds a start and length into the original text rather than a copy of its
        // characters.
        gotRows << text.mid(r.start, r.length);
        gotAttrs << int(r.attr);
    }
    QCOMPARE(gotRows, rows);
    QCOMPARE(gotAttrs, attrs);
}

void TestMemo::logicalLineCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // Empty text still counts as one line.
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("two lines, no final break") << "a\nb" << 2;
    // The empty line after a final break counts, so "a\n" gives 2.
    QTest::newRow("one line with break") << "a\n" << 2;
    // A "\r\n" pair counts as one break, not two.
    QTest::newRow("crlf") << "a\r\nb\r\nc" << 3;
}

void TestMemo::logicalLineCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    TvnMemo memo;
    memo.setText(text);
    QCOMPARE(vn::GetLogicalLineCount(&memo), count);
}

void TestMemo::gotoLine()
{
    TvnMemo memo;
    memo.setText("one\ntwo\nthree");
    memo.SetCaretPos(2, 3);
    memo.GotoLine(1);
    QCOMPARE(memo.caretRow(), 0);
    QCOMPARE(memo.caretColumn(), 0);
    memo.GotoLine(3);
    QCOMPARE(memo.caretRow(), 2);
    // The target row itself must exist.
    QVERIFY_THROWS_EXCEPTION(vn::EMemoRowError, memo.GotoLine(4));

    // A long text: the target row ends up with context around it.
    QString text;
    for (int i = 1; i <= 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    memo.setText(text);
    memo.resize(400, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.GotoLine(100);
    QCOMPARE(memo.caretRow(), 99);
    // Example: with 15 visible rows, min(9, 15/2 - 1) = 6, so top must be at most 93, leaving at
    // least six rows above row 99; with 30 visible rows at least nine.
    const int top = memo.topRow();
    const int visible = int(memo.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    QVERIFY(top <= 99 - qMin(9, visible / 2 - 1));
    // Together with the bound above, the target row must also be inside the window.
    QVERIFY(top + visible > 99);
}

// Up and Down keep the column the user last chose, but after the control
// itself moved the caret they start from where the caret now stands.
void TestMemo::ownCaretMovesResetColumn_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("row"); // after the next Down
    QTest::addColumn<int>("column");
    // End puts the caret at column 40; GotoLine(20) lands at row 19, column 0, so Down reaches row
    // 20 at column 0 rather than 40.
    QTest::newRow("line jump") << "goto" << 20 << 0;
    // After End on row 0, SetCaretPos(12, 3) is the new starting point, so Down reaches row 13,
    // column 3.
    QTest::newRow("caret setter") << "setcaret" << 13 << 3;
    // The toggle moves the caret from column 3 to 5, and Down keeps 5 on row 6.
    QTest::newRow("caret-only comment toggle") << "toggle" << 6 << 5;
}

void TestMemo::ownCaretMovesResetColumn()
{
    QFETCH(QString, move);
    QFETCH(int, row);
    QFETCH(int, column);
    TvnMemo memo;
    memo.resize(600, 400);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
    QString text;
    // Every row is 40 digits long, so column 40 exists on each and End gives a known column.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("0123456789012345678901234567890123456789\n");
    memo.setText(text);
    if (move == "toggle") {
        // The user walks to row 5, column 3; the toggle shifts the caret by
        // the two inserted characters.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&memo, Qt::Key_Down);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&memo, Qt::Key_Right);
        vn::ToggleLineComments(&memo);
        QCOMPARE(memo.caretRow(), 5);
        QCOMPARE(memo.caretColumn(), 5);
    } else {
        QTest::keyClick(&memo, Qt::Key_End);
        QCOMPARE(memo.caretColumn(), 40);
        if (move == "goto")
            memo.GotoLine(20);
        else
            memo.SetCaretPos(12, 3);
    }
    QTest::keyClick(&memo, Qt::Key_Down);
    QCOMPARE(memo.caretRow(), row);
    QCOMPARE(memo.caretColumn(), column);
}

void TestMemo::wordBeforeCaret_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("word");
    // Dots join the parts of a qualified name, and a trailing dot stays part of the word.
    QTest::newRow("dotted word at end") << "select SCOTT.EMP." << 17 << "SCOTT.EMP.";
    QTest::newRow("blank follows caret") << "select SCOTT.EMP. from" << 17 << "SCOTT.EMP.";
    // A dot right after a blank is returned on its own.
    QTest::newRow("blank and dot") << "select ." << 8 << ".";
    QTest::newRow("dot first") << "." << 1 << ".";
    // The quote ends the word, leaving only the dot.
    QTest::newRow("quote and dot") << "x'." << 3 << ".";
    // With a blank just before the caret the word is empty.
    QTest::newRow("word and blank") << "select " << 7 << "";
    // Only the part before the caret counts: caret 2 in "EMP" gives "EM".
    QTest::newRow("inside EMP") << "EMP" << 2 << "EM";
    QTest::newRow("inside dotted") << "SCOTT.EMP" << 8 << "SCOTT.EM";
    QTest::newRow("start of line") << "abc" << 0 << "";
    // An opening parenthesis before the dot gives an empty word here, unlike the quote case above.
    QTest::newRow("paren before dot") << "f(." << 3 << "";
    QTest::newRow("after comma") << "a," << 2 << "";
    QTest::newRow("kana word") << QString::fromUtf8("x 表名.列") << 6
                               << QString::fromUtf8("表名.列");
    QTest::newRow("slash is no delimiter") << "a/b" << 3 << "a/b";
    // The caret index spans the whole text; it is turned into a row and column below.
    QTest::newRow("second line") << "zz\nfrom dual" << 12 << "dual";
}

void TestMemo::wordBeforeCaret()
{
    QFETCH(QString, line);
    QFETCH(int, caret);
    QFETCH(QString, word);
    TvnMemo memo;
    memo.setText(line);
    int row = 0;
    int col = caret;
    const int nl = int(line.indexOf(u'\n'));
    // Example "zz\nfrom dual" with caret 12: the break is at index 2, so row 1, column 12 - 2 - 1
    // = 9, the end of "from dual".
    if (nl >= 0 && caret > nl) {
        row = 1;
        col = caret - nl - 1;
    }
    memo.SetCaretPos(row, col);
    QCOMPARE(memo.GetWordBeforeCaret(), word);
}

void TestMemo::doubleClickSelectsWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("clickColumn");
    QTest::addColumn<QString>("selected");
    // Column 14 is the m of "emp"; on a double click the dot separates words, though
    // GetWordBeforeCaret joins across it.
    QTest::newRow("after dot") << "select scott.emp from dual" << 14 << "emp";
    QTest::newRow("before dot") << "select scott.emp from dual" << 9 << "scott";
    QTest::newRow("kana") << QString::fromUtf8("表名.列名 x") << 4 << QString::fromUtf8("列名");
    // The star joins a and b into one word.
    QTest::newRow("star is a word char") << "a*b + c" << 1 << "a*b";
    // A character outside the basic plane is one character on both sides:
    // the selection ends at the word's end, not one character per pair later.
    const QString name = QString::fromUtf8("𠮷野家 x");
    // Index 0 is the first unit of 𠮷, index 2 is 野, index 3 is 家.
    QTest::newRow("pair first, on it") << name << 0 << QString::fromUtf8("𠮷野家");
    QTest::newRow("pair first, on the next") << name << 2 << QString::fromUtf8("𠮷野家");
    QTest::newRow("pair first, on the last") << name << 3 << QString::fromUtf8("𠮷野家");
    const QString emoji = QString::fromUtf8("a😀b c");
    // Index 0 is a, 1 and 2 are the emoji's pair, 3 is b.
    QTest::newRow("pair inside, before it") << emoji << 0 << QString::fromUtf8("a😀b");
    QTest::newRow("pair inside, on it") << emoji << 1 << QString::fromUtf8("a😀b");
    QTest::newRow("pair inside, after it") << emoji << 3 << QString::fromUtf8("a😀b");
    // Index 4 is the emoji between two 𠮷, each a pair: x=0, blank=1, 𠮷=2..3, emoji=4..5, 𠮷=6..7.
    QTest::newRow("two pairs, second word")
        << QString::fromUtf8("x 𠮷😀𠮷 y") << 4 << QString::fromUtf8("𠮷😀𠮷");
}

void TestMemo::doubleClickSelectsWord()
{
    QFETCH(QString, text);
    QFETCH(int, clickColumn);
    QFETCH(QString, selected);
    TvnMemo memo;
    memo.resize(500, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText(text);
    // The middle of the character at clickColumn.
    const long pos = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 0L) +
                     long(vn::textpos::utf8Offset(text, clickColumn));
    const long next = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, pos);
    // x0 and x1 bound the clicked character on screen; their midpoint plus one pixel lands inside
    // it even for double-width characters.
    const int x0 = int(memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int x1 = int(memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, next));
    // Three pixels below the line's top keeps the click inside the row.
    const int y = int(memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 3;
    // Through the window, as the window system delivers a double click.
    QWindow *window = memo.window()->windowHandle();
    QVERIFY(window);
    // The click is delivered to the top-level window, so viewport coordinates are mapped into that
    // window's coordinates.
    const QPoint at = memo.viewport()->mapTo(memo.window(), QPoint((x0 + x1) / 2 + 1, y));
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QCOMPARE(memo.selectedText(), selected);
}

void TestMemo::typingUndoRedo()
{
    TvnMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setFocus();
    QTest::keyClicks(&memo, "select 1");
    QCOMPARE(memo.text(), QString("select 1"));
    // Here WMUndo(0) undoes and WMUndo(1) redoes; all the typed letters form one step, so one call
    // clears the whole text.
    memo.WMUndo(0);
    QCOMPARE(memo.text(), QString());
    memo.WMUndo(1);
    QCOMPARE(memo.text(), QString("select 1"));
    // Typing after a caret move is a new step.
    QTest::keyClick(&memo, Qt::Key_Home);
    QTest::keyClicks(&memo, "--");
    QCOMPARE(memo.text(), QString("--select 1"));
    // Only the "--" typed after Home is undone, leaving the earlier step intact.
    memo.WMUndo(0);
    QCOMPARE(memo.text(), QString("select 1"));
}

void TestMemo::undoIgnoredWhenReadOnly()
{
    TvnMemo memo;
    memo.setText("abc");
    memo.SetCaretPos(0, 3);
    memo.insert("d");
    // While read-only, WMUndo leaves the text unchanged, and the same step is still there to undo
    // once editing is allowed again.
    memo.setReadOnly(true);
    memo.WMUndo(0);
    QCOMPARE(memo.text(), QString("abcd"));
    memo.setReadOnly(false);
    memo.WMUndo(0);
    QCOMPARE(memo.text(), QString("abc"));
}

void TestMemo::replaceRowsIsOneUndoStep()
{
    TvnMemo memo;
    memo.setText("a\nb\nc\nd");
    // Rows 1 to 2, "b\n" and "c\n", are replaced by the three new rows, and the change is one undo
    // step.
    memo.replaceRows(1, 2, "x\ny\nz\n");
    QCOMPARE(memo.text(), QString("a\nx\ny\nz\nd"));
    memo.undo();
    QCOMPARE(memo.text(), QString("a\nb\nc\nd"));
    memo.redo();
    QCOMPARE(memo.text(), QString("a\nx\ny\nz\nd"));
    // Only rows 0 to 3 exist, so a range reaching row 9 throws instead of replacing the tail.
    QVERIFY_THROWS_EXCEPTION(vn::EMemoRowError, memo.replaceRows(3, 9, ""));
}

void TestMemo::boxSelectionCopy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("box"); // anchor row, column, caret row, column
    QTest::addColumn<QStringList>("copied");
    // Columns 1 to 3 on rows 0 to 2 give two characters per row.
    QTest::newRow("ascii") << lines("abcdef|ghijkl|mnopqr") << QList<int>{0, 1, 2, 3}
                           << QStringList{"bc", "hi", "no"};
    // Row 1 holds only "a", shorter than column 2, so its part of the box copies as an empty row.
    QTest::newRow("short middle row")
        << lines("abcdef|a|mnopqr") << QList<int>{0, 2, 2, 4} << QStringList{"cd", "", "op"};
    // The corners are given bottom-to-top and right-to-left; the box spans display columns 2 to 6,
    // which on the kana row are い and う at 2 columns each, and cdef on the ASCII row.
    QTest::newRow("kana") << lines("あいうえ|abcdefgh") << QList<int>{1, 6, 0, 2}
                          << QStringList{QString::fromUtf8("いう"), "cdef"};
}

void TestMemo::boxSelectionCopy()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, box);
    QFETCH(QStringList, copied);
    TvnMemo memo;
    memo.setEditorFont(QFont("Noto Sans Mono CJK JP", 10));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText(text);
    memo.setBoxSelection(box[0], box[1], box[2], box[3]);
    QVERIFY(memo.isBoxSelection());
    int top, bottom, left, right;
    memo.boxSelection(top, bottom, left, right);
    // boxSelection reports the corners sorted, whichever way round they were set.
    QCOMPARE(top, qMin(box[0], box[2]));
    QCOMPARE(bottom, qMax(box[0], box[2]));
    QCOMPARE(left, qMin(box[1], box[3]));
    QCOMPARE(right, qMax(box[1], box[3]));
    // Clearing first keeps text left from an earlier copy from passing the comparison.
    QApplication::clipboard()->clear();
    memo.copy();
    QString got = QApplication::clipboard()->text();
    // Line endings are normalised and one trailing break dropped, so split compares only the
    // copied rows.
    got.replace("\r\n", "\n");
    if (got.endsWith(u'\n'))
        got.chop(1);
    QCOMPARE(got.split(u'\n'), copied);
}

void TestMemo::toggleComments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mode"); // stream or box
    QTest::addColumn<QList<int>>("sel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("add before leading blanks")
        << lines("  a|  --b|c") << "stream" << QList<int>{0, 0, 2, 1} << lines("--  a|--  --b|--c");
    QTest::newRow("remove keeps leading blanks")
        << lines("  --a|--b|\t--c") << "stream" << QList<int>{0, 0, 2, 3} << lines("  a|b|\tc");
    QTest::newRow("remove only the first marker")
        << lines("----a|--b") << "stream" << QList<int>{0, 1, 1, 1} << lines("--a|b");
    QTest::newRow("selection ending at row start leaves that row")
        << lines("a|b|c") << "stream" << QList<int>{0, 0, 2, 0} << lines("--a|--b|c");
    QTest::newRow("selection ending at start of its own row")
        << lines("a|b") << "stream" << QList<int>{0, 1, 0, 1} << lines("--a|b");
    QTest::newRow("empty row among commented rows is added")
        << lines("--a||--b") << "stream" << QList<int>{0, 0, 2, 2} << lines("----a|--|----b");
    QTest::newRow("box inserts at its left column")
        << lines("abcdef|abc") << "box" << QList<int>{0, 3, 1, 5} << lines("abc--def|abc");
    QTest::newRow("box removes again")
        << lines("abc--def|abc") << "box" << QList<int>{0, 3, 1, 5} << lines("abcdef|abc");
    QTest::newRow("box on kana") << lines("あいう|abcdef") << "box" << QList<int>{0, 2, 1, 4}
                                 << lines("あ--いう|ab--cdef");
    QTest::newRow("box with blanks before marker")
        << lines("ab  --x|cd  --y") << "box" << QList<int>{0, 2, 1, 3} << lines("ab  x|cd  y");
    QTest::newRow("crlf kept") << QString("a\r\nb\r\nc") << "stream" << QList<int>{0, 0, 1, 1}
                               << QString("--a\r\n--b\r\nc");
}

void TestMemo::toggleComments()
{
    QFETCH(QString, text);
    QFETCH(QString, mode);
    QFETCH(QList<int>, sel);
    QFETCH(QString, expected);
    TvnMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText(text);
    if (mode == "box") {
        memo.setBoxSelection(sel[0], sel[1], sel[2], sel[3]);
    } else {
        memo.SetCaretPos(sel[0], sel[1]);
        // Row and column are turned into Scintilla positions by setting the caret and reading its
        // position back, once for each end of the selection.
        const long anchor = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        memo.SetCaretPos(sel[2], sel[3]);
        const long caret = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        memo.SendScintilla(QsciScintillaBase::SCI_SETSEL, anchor, caret);
    }
    vn::ToggleLineComments(&memo);
    QCOMPARE(memo.text(), expected);
    // The selection stays on the same rows.
    if (mode == "box") {
        QVERIFY(memo.isBoxSelection());
        int top, bottom, left, right;
        memo.boxSelection(top, bottom, left, right);
        QCOMPARE(top, qMin(sel[0], sel[2]));
        QCOMPARE(bottom, qMax(sel[0], sel[2]));
    } else {
        int sr, sc, er, ec;
        memo.streamSelection(sr, sc, er, ec);
        // For a stream selection only its starting row is checked.
        QCOMPARE(sr, sel[0]);
    }
}

void TestMemo::toggleCommentsCaretOnly()
{
    TvnMemo memo;
    memo.setText("select 1\nfrom dual");
    // With no selection only the caret's row is toggled.
    memo.SetCaretPos(1, 5);
    vn::ToggleLineComments(&memo);
    QCOMPARE(memo.text(), QString("select 1\n--from dual"));
    QVERIFY(!memo.hasSelectedText());
    QCOMPARE(memo.caretRow(), 1);
    // The caret moves by the two inserted characters, staying on the same character, "f".
    QCOMPARE(memo.caretColumn(), 7);
    vn::ToggleLineComments(&memo);
    QCOMPARE(memo.text(), QString("select 1\nfrom dual"));
    // Removing the marker moves the caret back to column 5.
    QCOMPARE(memo.caretColumn(), 5);
}

void TestMemo::toggleCommentsWordWrap()
{
    TvnMemo memo;
    memo.setTabSpaceCount(4);
    memo.setWrapByte(12);
    memo.setWordWrap(true);
    // Row 0-1 are one wrapped line; "abcdef" fits (6 + 4 < 12); "abcdefgh"
    // does not (8 + 4 is not below 12).
    memo.setText("0123456789abcdef\nabcdef\nabcdefgh");
    // The 16-character first line spans two 12-column rows, so three lines give four rows.
    QCOMPARE(memo.rowCount(), 4);
    QCOMPARE(memo.rowAttr(0), Row::Wrapped);
    // SelectRange takes screen rows, so rows 0 and 1 are both parts of the first line.
    memo.SelectRange(0, 3);
    vn::ToggleLineComments(&memo);
    QCOMPARE(memo.text(), QString("0123456789abcdef\n--abcdef\nabcdefgh"));
}

void TestMemo::toggleIsOneUndoStep()
{
    TvnMemo memo;
    memo.setText("a\nb\nc");
    memo.SelectRange(0, 2);
    vn::ToggleLineComments(&memo);
    QCOMPARE(memo.text(), QString("--a\n--b\n--c"));
    // The markers added on all three rows come back out with one undo, and go in again with one
    // redo.
    memo.WMUndo(0);
    QCOMPARE(memo.text(), QString("a\nb\nc"));
    memo.WMUndo(1);
    QCOMPARE(memo.text(), QString("--a\n--b\n--c"));
}

void TestMemo::macroRecordReplay()
{
    MacroMemo m;
    QVERIFY(m.show());
    m.memo.setFocus();
    m.memo.StartMacroRecording();
    QCOMPARE(m.list.state(), vn::TvnMacroList::Recording);
    QTest::keyClicks(&m.memo, "ab");
    QTest::keyClick(&m.memo, Qt::Key_Home);
    QTest::keyClicks(&m.memo, "--");
    QTest::keyClick(&m.memo, Qt::Key_End);
    QTest::keyClick(&m.memo, Qt::Key_Return);
    m.memo.StopMacroRecording();
    QCOMPARE(m.list.state(), vn::TvnMacroList::Recorded);
    QCOMPARE(m.memo.text(), QString("--ab\n"));
    // Seven steps: a, b, Home, the two dashes, End and Return, one per key.
    QCOMPARE(m.list.Count(), 7);
    m.memo.PlayMacro();
    // The caret is at the start of the new line, so replay types ab there, goes Home, adds "--",
    // goes End and breaks the line again.
    QCOMPARE(m.memo.text(), QString("--ab\n--ab\n"));
    QCOMPARE(m.list.state(), vn::TvnMacroList::Recorded);
    // Keys typed while not recording are not added.
    QTest::keyClicks(&m.memo, "x");
    // After StopMacroRecording the list is Recorded, and typing adds no steps.
    QCOMPARE(m.list.Count(), 7);
}

void TestMemo::macroSharedBetweenEditors()
{
    vn::TvnMacroSteps steps;
    vn::TvnMacroList list(steps);
    QWidget w;
    auto *layout = new QVBoxLayout(&w);
    auto *a = new TvnMemo;
    auto *b = new TvnMemo;
    layout->addWidget(a);
    layout->addWidget(b);
    a->setMacroList(&list);
    b->setMacroList(&list);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Recording is started on a and stopped on b; the state lives in the shared list, not in
    // either editor.
    a->StartMacroRecording();
    QTest::keyClicks(a, "xy");
    b->StopMacroRecording();
    b->PlayMacro();
    // b replays the steps typed into a, and a keeps its own typing, so each holds "xy".
    QCOMPARE(b->text(), QString("xy"));
    QCOMPARE(a->text(), QString("xy"));
}

void TestMemo::macroInputMethodReplaysOnce()
{
    MacroMemo m;
    QVERIFY(m.show());
    m.memo.StartMacroRecording();
    QInputMethodEvent preedit(QString::fromUtf8("にほん"), {});
    // Pre-edit text alone records no step.
    QCoreApplication::sendEvent(&m.memo, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QCoreApplication::sendEvent(&m.memo, &commit);
    m.memo.StopMacroRecording();
    QCOMPARE(m.memo.text(), QString::fromUtf8("日本"));
    // Only the committed text is recorded, as one step, so replay inserts 日本 once and not the
    // pre-edit kana too.
    QCOMPARE(m.list.Count(), 1);
    m.memo.PlayMacro();
    QCOMPARE(m.memo.text(), QString::fromUtf8("日本日本"));
}

void TestMemo::macroStates()
{
    // One row per transition: the operation, the state set beforehand, the state expected after,
    // and whether the step list must end up empty.
    struct Step {
        const char *op;
        vn::TvnMacroList::State from;
        vn::TvnMacroList::State to;
        bool cleared;
    };
    using S = vn::TvnMacroList;
    const Step table[] = {
        {"start", S::Idle, S::Recording, true},
        {"start", S::Recorded, S::Recording, true},
        {"start", S::Recording, S::Recording, false},
        {"start", S::Playing, S::Playing, false},
        {"stop", S::Recording, S::Recorded, false},
        {"stop", S::Idle, S::Idle, false},
        {"cancel", S::Recording, S::Idle, true},
        {"cancel", S::Recorded, S::Recorded, false},
        {"stopplay", S::Playing, S::Recorded, false},
        {"stopplay", S::Recording, S::Recording, false},
        {"play", S::Idle, S::Idle, false},
    };
    for (const Step &s : table) {
        // Each row starts from a fresh editor holding one recorded step, so a count of 0
        // afterwards shows the operation cleared it.
        MacroMemo m({{0, Qt::Key_A, 0, "a"}});
        m.list.setState(s.from);
        const QByteArray op = s.op;
        if (op == "start")
            m.memo.StartMacroRecording();
        else if (op == "stop")
            m.memo.StopMacroRecording();
        else if (op == "cancel")
            m.memo.CancelMacroRecording();
        else if (op == "stopplay")
            m.memo.StopMacroPlaying();
        else
            m.memo.PlayMacro();
        QVERIFY2(m.list.state() == s.to, s.op);
        QVERIFY2((m.list.Count() == 0) == s.cleared, s.op);
        // No row types anything into the editor, including play from Idle and start during
        // Playing.
        QVERIFY2(m.memo.text().isEmpty(), s.op);
    }
    // Playing an empty recording does nothing.
    MacroMemo m;
    m.list.setState(S::Recorded);
    m.memo.PlayMacro();
    QCOMPARE(m.list.state(), S::Recorded);
}

void TestMemo::macroStateWhenEditorDies()
{
    vn::TvnMacroSteps steps;
    vn::TvnMacroList list(steps);
    auto *memo = new TvnMemo;
    memo->setMacroList(&list);
    memo->StartMacroRecording();
    // Destroying the editor while it records leaves the list Recorded, not stuck in Recording.
    delete memo;
    QCOMPARE(list.state(), vn::TvnMacroList::Recorded);
}

void TestMemo::macroWithoutList()
{
    TvnMemo memo;
    // No list was set, so start, stop and play must neither fail nor replay anything: the text
    // stays the one typed "a".
    memo.StartMacroRecording();
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QTest::keyClicks(&memo, "a");
    memo.StopMacroRecording();
    memo.PlayMacro();
    QCOMPARE(memo.text(), QString("a"));
}

void TestMemo::f6SendsCodeAssist_data()
{
    // Each row sends F6 with one modifier, or none, so every variant must produce a request.
    QTest::addColumn<int>("modifiers");
    QTest::newRow("plain") << int(Qt::NoModifier);
    QTest::newRow("shift") << int(Qt::ShiftModifier);
    QTest::newRow("ctrl") << int(Qt::ControlModifier);
    QTest::newRow("alt") << int(Qt::AltModifier);
}

void TestMemo::altLettersAreNoText()
{
    // The letter goes on to the window, where a button or a menu may take it.
    struct Window : QWidget
    {
        QString seen;
        // Collects the text of each key that reaches the window after the editor passes it on.
        void keyPressEvent(QKeyEvent *e) override { seen += e->text(); }
    } form;
    TvnMemo *memo = shownMemoIn(form);
    QVERIFY(memo);
    memo->setText("select 1 from dual");
    memo->SetCaretPos(0, 18);
    // Alt with N, P, S, L and 1 goes to the window, which records "npsl1", and nothing is
    // inserted.
    for (Qt::Key k : {Qt::Key_N, Qt::Key_P, Qt::Key_S, Qt::Key_L, Qt::Key_1})
        QTest::keyClick(memo, k, Qt::AltModifier);
    QCOMPARE(memo->text(), QString("select 1 from dual"));
    QCOMPARE(form.seen, QString("npsl1"));
    // Typed without Alt, and Alt with keys that type nothing, stay the editor's.
    QTest::keyClick(memo, Qt::Key_X);
    QCOMPARE(memo->text(), QString("select 1 from dualx"));
    // Alt+Shift+Left types nothing, so the window's record stays "npsl1".
    QTest::keyClick(memo, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(form.seen, QString("npsl1"));
}

void TestMemo::f6SendsCodeAssist()
{
    QFETCH(int, modifiers);
    Form form;
    TvnMemo *memo = shownMemoIn(form);
    QVERIFY(memo);
    memo->setText("select *\nfrom scott.emp");
    memo->SetCaretPos(1, 0);
    // The first request is sent with the caret at row 1, column 0, the second at column 10.
    QTest::keyClick(memo, Qt::Key_F6, Qt::KeyboardModifiers::fromInt(modifiers));
    memo->SetCaretPos(1, 10);
    QTest::keyClick(memo, Qt::Key_F6, Qt::KeyboardModifiers::fromInt(modifiers));
    QCOMPARE(form.requests.size(), 2);
    // The request carries the caret's pixel position at the moment F6 is pressed.
    QCOMPARE(form.requests[1], memo->caretPixelPos());
    // Same row, ten columns to the right.
    QCOMPARE(form.requests[0].y(), form.requests[1].y());
    QVERIFY(form.requests[1].x() > form.requests[0].x());
    // The second row lies below the first.
    memo->SetCaretPos(0, 0);
    QVERIFY(memo->caretPixelPos().y() < form.requests[0].y());
    // F6 inserts no text.
    QCOMPARE(memo->text(), QString("select *\nfrom scott.emp"));
}

void TestMemo::f6ReachesFormInsideMdi()
{
    QMdiArea area;
    auto *form = new Form;
    auto *layout = new QVBoxLayout(form);
    auto *memo = new TvnMemo;
    layout->addWidget(memo);
    area.addSubWindow(form)->show();
    area.resize(500, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The editor's owner form is the Form inside the sub-window, not the MDI area or the
    // sub-window frame.
    QCOMPARE(memo->ownerForm(), static_cast<QWidget *>(form));
    QTest::keyClick(memo, Qt::Key_F6);
    // F6 reaches that form even though it sits inside an MDI area.
    QCOMPARE(form->requests.size(), 1);
}

void TestMemo::reservedWordsColoured()
{
    TvnMemo memo;
    memo.setReserveWordList({"SELECT", "FROM", "SYSDATE"});
    memo.setText("select x from dual -- sysdate\n'from'");
    // Colouring from 0 to -1 styles the whole document now, so styles can be read without waiting
    // for a paint.
    memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    // Converts row and column to a position through the caret, then reads the style there.
    const auto styleAt = [&](int row, int col) {
        memo.SetCaretPos(row, col);
        const long pos = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        return int(memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    };
    // Offsets in "select x from dual -- sysdate": select 0, x 7, from 9, dual 14, the comment's
    // sysdate 22.
    QCOMPARE(styleAt(0, 0), int(QsciLexerSQL::Keyword));
    QCOMPARE(styleAt(0, 9), int(QsciLexerSQL::Keyword));
    QVERIFY(styleAt(0, 7) != int(QsciLexerSQL::Keyword));
    QVERIFY(styleAt(0, 14) != int(QsciLexerSQL::Keyword));
    // sysdate is in the list but sits inside a comment, so it takes the comment style.
    QCOMPARE(styleAt(0, 22), int(QsciLexerSQL::CommentLine));
    // 'from' inside quotes is a string, not a keyword.
    QCOMPARE(styleAt(1, 1), int(QsciLexerSQL::SingleQuotedString));

    memo.setReserveColors(QColor(Qt::blue), QColor());
    memo.setCommentColors(QColor(0, 128, 0), QColor());
    QCOMPARE(memo.sqlLexer()->color(QsciLexerSQL::Keyword), QColor(Qt::blue));
    QCOMPARE(memo.sqlLexer()->color(QsciLexerSQL::CommentLine), QColor(0, 128, 0));
    // "dual" is not in the list: it keeps the text colour.
    QCOMPARE(memo.sqlLexer()->color(QsciLexerSQL::Identifier),
             memo.sqlLexer()->color(QsciLexerSQL::Default));
    // A new list takes effect at once.
    memo.setReserveWordList({"DUAL"});
    // A new list replaces the old one, so dual becomes a keyword and select no longer is.
    QCOMPARE(styleAt(0, 15), int(QsciLexerSQL::Keyword));
    QVERIFY(styleAt(0, 0) != int(QsciLexerSQL::Keyword));
}

void TestMemo::wheelScrollsOneRow()
{
    TvnMemo memo;
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    memo.setText(text);
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QCOMPARE(memo.topRow(), 0);
    const QPoint at(20, 20);
    // An angle delta of -120 is one wheel notch toward the user, which scrolls down one row.
    QWheelEvent down(at, memo.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memo.viewport(), &down);
    QCOMPARE(memo.topRow(), 1);
    QCoreApplication::sendEvent(memo.viewport(), &down);
    QCOMPARE(memo.topRow(), 2);
    // Half notches add up.
    QWheelEvent half(at, memo.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memo.viewport(), &half);
    QCOMPARE(memo.topRow(), 2);
    QCoreApplication::sendEvent(memo.viewport(), &half);
    QCOMPARE(memo.topRow(), 1);
}

void TestMemo::popupClosedOnResize()
{
    TvnMemo memo;
    memo.resize(300, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QCOMPARE(memo.popupWidth(), 256);
    QCOMPARE(memo.popupHeight(), 150);
    QCOMPARE(memo.popupColumnWidth(0), 125);
    QCOMPARE(memo.popupColumnWidth(1), 90);
    QPointer<QWidget> popup = new QWidget(&memo);
    popup->resize(222, 111);
    // The popup widget is now the open code-assist list.
    memo.setCodeAssist(popup);
    // Resizing closes the popup and remembers its 222 by 111 size as the popup size.
    memo.resize(320, 220);
    QVERIFY(!memo.codeAssist());
    QCOMPARE(memo.popupWidth(), 222);
    QCOMPARE(memo.popupHeight(), 111);
    // The popup is destroyed, possibly only after the event loop runs, so this waits until the
    // QPointer turns null.
    QTRY_VERIFY(popup.isNull());
    // Closing without a popup does nothing.
    memo.CloseCodeAssist();
    QCOMPARE(memo.popupWidth(), 222);
}

void TestMemo::selectRangeSelectsWholeRows()
{
    TvnMemo memo;
    memo.setText(QString::fromUtf8("aa\nあい\ncc\ndd"));
    // Whole rows 1 to 2, each with its line break.
    memo.SelectRange(1, 2);
    QCOMPARE(memo.selectedText(), QString::fromUtf8("あい\ncc\n"));
    // The last row has no break, so only its text is selected.
    memo.SelectRange(3, 3);
    QCOMPARE(memo.selectedText(), QString("dd"));
    memo.SetCaretPos(1, 1);
    // From row 1, column 1, three characters are い, the break and c.
    memo.selectForward(3);
    QCOMPARE(memo.selectedText(), QString::fromUtf8("い\nc"));
}

void TestMemo::wordWrapRows()
{
    TvnMemo memo;
    memo.setWrapByte(4);
    memo.setWordWrap(true);
    memo.setText("abcdefgh\nxy");
    // The 8-character first line spans two 4-column rows, plus one row for "xy".
    QCOMPARE(memo.rowCount(), 3);
    QCOMPARE(memo.rowText(1), QString("efgh"));
    QCOMPARE(memo.rowAttr(0), Row::Wrapped);
    QCOMPARE(memo.rowAttr(1), Row::LineBreak);
    QCOMPARE(memo.rowAttr(2), Row::EndOfText);
    // Asking for a row past the last gives EndOfText.
    QCOMPARE(memo.rowAttr(3), Row::EndOfText);
    memo.SetCaretPos(1, 2);
    QCOMPARE(memo.caretRow(), 1);
    QCOMPARE(memo.caretColumn(), 2);
    // With wrapping on this counts 3 for two lines, the same as the screen rows.
    QCOMPARE(vn::GetLogicalLineCount(&memo), 3);
    memo.setWordWrap(false);
    // Without wrapping each line is one row again.
    QCOMPARE(memo.rowCount(), 2);
}

// With WordWrap on, the rows the control counts are the rows QScintilla lays
// out on screen, whatever font the editor is given.
void TestMemo::wrapRowsAreScreenRows_data()
{
    QTest::addColumn<QString>("font"); // empty: the editor settings
    QTest::addColumn<int>("wrapByte");
    QTest::addColumn<QString>("text");
    // The first few strings stress one thing each (double-width text, a mix, tab stops, a long SQL
    // line, blank runs); all joins them with a line that starts with a kanji, a tab and a blank.
    const QString kanji = QString::fromUtf8("漢字仮名交じり文の列").repeated(3);
    const QString mixed = QString(19, u'a') + QString::fromUtf8("漢") + QString(30, u'b') +
                          QString::fromUtf8("全角") + QString(7, u'c');
    const QString tabs = QStringLiteral("a\tbb\tccc\tdddd\teeeee\tffffff\tg\t\thhhhhhhhhhh\ti");
    const QString sql = QStringLiteral("select empno, ename, job, mgr, hiredate, sal, comm, "
                                       "deptno from emp where deptno = 10 order by ename");
    const QString blanks =
        QString(20, u'x') + QStringLiteral("   ") + QString(25, u'y') + QStringLiteral(" z");
    const QString all = QString(45, u'a') + u'\n' + kanji + u'\n' + mixed + u'\n' + tabs + u'\n' +
                        sql + u'\n' + blanks + u'\n' + QString::fromUtf8("表\t名 ") + kanji;
    // Two fonts times two limits times four texts give sixteen rows.
    for (const char *font : {"", "DejaVu Sans"}) {
        for (int wrap : {20, 33}) {
            const QString name =
                QStringLiteral("%1, WrapByte %2")
                    .arg(*font ? QString::fromUtf8(font) : QStringLiteral("editor font"))
                    .arg(wrap);
            QTest::addRow("%s, ascii", qPrintable(name)) << font << wrap << QString(45, u'a');
            QTest::addRow("%s, kanji", qPrintable(name)) << font << wrap << kanji;
            QTest::addRow("%s, tabs", qPrintable(name)) << font << wrap << tabs;
            QTest::addRow("%s, all cases", qPrintable(name)) << font << wrap << all;
        }
    }
}

void TestMemo::wrapRowsAreScreenRows()
{
    QFETCH(QString, font);
    QFETCH(int, wrapByte);
    QFETCH(QString, text);
    TvnMemo memo;
    if (font.isEmpty()) {
        vn::TvnMemoProp prop;
        // Default properties give the editor's usual font.
        memo.AssignProp(prop);
    } else {
        memo.setEditorFont(QFont(font, 10));
    }
    memo.setWrapByte(wrapByte);
    memo.setWordWrap(true);
    memo.resize(800, 800);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText(text);
    // Painting and processing events let Scintilla lay out the wrapped lines before they are
    // queried.
    memo.viewport()->repaint();
    QCoreApplication::processEvents();

    // Rows per line as counted, against the display lines of each line.
    const int lines = int(memo.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    QList<int> counted;
    QList<int> shown;
    int rowsBefore = 0;
    // Every row not marked Wrapped ends a line; row + 1 - rowsBefore is the number of rows that
    // line took, for example Wrapped, Wrapped, LineBreak give 3.
    for (int row = 0; row < memo.rowCount(); ++row) {
        if (memo.rowAttr(row) == Row::Wrapped)
            continue;
        counted << row + 1 - rowsBefore;
        rowsBefore = row + 1;
    }
    for (int line = 0; line < lines; ++line)
        shown << int(memo.SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, long(line)));
    QCOMPARE(counted, shown);

    // Each counted row begins a display line at the left edge.
    const long left = memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L);
    const long top = memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, 0L);
    const long height = memo.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0L);
    for (int row = 0; row < memo.rowCount(); ++row) {
        memo.SetCaretPos(row, 0);
        const long pos = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const long x = memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos);
        const long y = memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos);
        // Row n must start at the left edge, n line heights below the first row.
        QVERIFY2(x == left && y == top + row * height,
                 qPrintable(QStringLiteral("row %1 \"%2\" shown at (%3, %4)")
                                .arg(row)
                                .arg(memo.rowText(row))
                                .arg(x)
                                .arg((y - top) / height)));
    }
}

// A window narrower than WrapByte columns keeps the rows as counted and
// follows the caret sideways.
void TestMemo::narrowWindowKeepsRows()
{
    vn::TvnMemoProp prop;
    TvnMemo memo;
    memo.AssignProp(prop);
    memo.setWrapByte(60);
    memo.setWordWrap(true);
    memo.resize(260, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // The window is narrower than 60 columns, so wrapping at the window width would give more rows
    // than the editor counts.
    QVERIFY(memo.viewport()->width() < 60 * memo.columnWidth());
    memo.setText(QString(130, u'a'));
    memo.viewport()->repaint();
    QCoreApplication::processEvents();
    // 130 characters with a limit of 60 give 60 + 60 + 10, three rows, and Scintilla shows the
    // same three.
    QCOMPARE(memo.rowCount(), 3);
    QCOMPARE(memo.SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0L), 3L);
    const auto caretX = [&] {
        memo.viewport()->repaint();
        QCoreApplication::processEvents();
        return memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL,
                                  memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    };
    const long left = memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L);
    // Column 59, at the right end of row 0, must be scrolled into view horizontally.
    memo.SetCaretPos(0, 59);
    long x = caretX();
    QVERIFY2(x >= left && x < memo.viewport()->width(), qPrintable(QString::number(x)));
    // Back at the start of row 1 the view must scroll back so the caret is inside the window
    // again.
    memo.SetCaretPos(1, 0);
    x = caretX();
    QVERIFY2(x >= left && x < memo.viewport()->width(), qPrintable(QString::number(x)));
}

// The rows and the caret's display column are kept up to date edit by edit;
// after any edit they are what cutting the whole text again gives.
void TestMemo::rowsFollowEdits_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("word wrap") << true;
    QTest::newRow("no wrap") << false;
}

void TestMemo::rowsFollowEdits()
{
    QFETCH(bool, wrap);
    TvnMemo memo;
    memo.setTabSpaceCount(4);
    memo.setWrapByte(12);
    memo.setWordWrap(wrap);
    QString start;
    // Forty copies make a first line long enough to wrap many times at 12 columns.
    for (int i = 0; i < 40; ++i)
        start += QString::fromUtf8("ab cd\t漢字 efghij ");
    start += QStringLiteral("\nsecond line\n\nx");
    memo.setText(start);
    const QStringList pieces{"a",
                             " ",
                             "\t",
                             QString::fromUtf8("漢"),
                             "xyz ",
                             "\n",
                             "long" + QString(30, u'w'),
                             QString::fromUtf8("𠮷"),
                             "  "};
    // A fixed seed makes every run repeat the same 300 edits.
    QRandomGenerator random(40);
    for (int step = 0; step < 300; ++step) {
        const long length = memo.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        // POSITIONAFTER then POSITIONBEFORE moves the random position to the start of a character,
        // so no edit splits a multi-byte character.
        long at = long(random.bounded(int(length) + 1));
        at = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE,
                                memo.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, at));
        // About one edit in three deletes 1 to 5 bytes, the end also moved to a character start;
        // the rest insert a piece.
        if (random.bounded(3) == 0 && at < length) {
            const long end = qMin(length, at + long(random.bounded(1, 6)));
            memo.SendScintilla(
                QsciScintillaBase::SCI_SETSEL, at,
                memo.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE,
                                   memo.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, end)));
            memo.removeSelectedText();
        } else {
            const QByteArray piece = pieces[random.bounded(int(pieces.size()))].toUtf8();
            // Pieces cover letters, blanks, a tab, kanji, a break, a long word and a surrogate
            // pair.
            memo.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, at, piece.constData());
        }
        // The caret somewhere; its display column as the ruler shows it.
        const long caret = memo.SendScintilla(
            QsciScintillaBase::SCI_POSITIONBEFORE,
            memo.SendScintilla(
                QsciScintillaBase::SCI_POSITIONAFTER,
                long(random.bounded(int(memo.SendScintilla(QsciScintillaBase::SCI_GETLENGTH)) +
                                    1))));
        memo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);

        const QString text = memo.text();
        // The reference rows are cut from the whole current text with the same limit and tab width
        // the editor uses.
        const auto rows = vn::textpos::splitRows(text, wrap ? 12 : 0, 4);
        QCOMPARE(memo.rowCount(), int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(memo.rowText(r), text.mid(rows[r].start, rows[r].length));
            QCOMPARE(int(memo.rowAttr(r)), int(rows[r].attr));
        }
        const int row = memo.caretRow();
        const auto &cr = rows[row];
        int first = row;
        // Steps back over Wrapped rows to the first row of the caret's line.
        while (first > 0 && rows[first - 1].attr == Row::Wrapped)
            --first;
        const qsizetype lineStart = rows[first].start;
        const QString beforeRow = text.mid(lineStart, cr.start - lineStart);
        const QString inRow = text.mid(cr.start, memo.caretColumn());
        // The width of the line before the caret's row is the origin, so tab stops count from the
        // line's start as in splitRows.
        const int rowOrigin = vn::textpos::displayWidth(beforeRow, 4);
        // The expected value is the width of the row's characters before the caret, measured from
        // that origin.
        QCOMPARE(memo.caretDisplayColumn(), vn::textpos::displayWidth(inRow, 4, rowOrigin));
    }
}

// A pasted minified statement too long to colour at every key is shown
// plain, in short pieces the component measures once; colours come back
// when the long line goes.
void TestMemo::longLineShownPlain()
{
    vn::TvnMemoProp prop;
    vn::AddReservedWords(prop.ReserveWordList);
    TvnMemo memo;
    memo.AssignProp(prop);
    memo.resize(600, 300);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QString shortText = QStringLiteral("select 1 from dual\n");
    const QString statement = QString::fromUtf8("select a.col1,'値'\tfrom t where x=1;");
    QString longLine;
    // The statement repeats until the line exceeds 40 KiB of UTF-8.
    while (longLine.toUtf8().size() <= 40 * 1024)
        longLine += statement;
    memo.setText(shortText + longLine);
    // The switch to plain styling may only happen once the event loop runs, so the check repeats
    // until it holds.
    QTRY_VERIFY(memo.plainStyling());
    // In plain mode the editor styles text itself through the container lexer instead of the SQL
    // lexer.
    QCOMPARE(memo.SendScintilla(QsciScintillaBase::SCI_GETLEXER),
             long(QsciScintillaBase::SCLEX_CONTAINER));
    memo.viewport()->repaint();
    QCoreApplication::processEvents();

    // Pieces shorter than 30 bytes, none running into the next.
    const auto longestRun = [&](long from, long to) {
        long run = 0;
        long longest = 0;
        for (long p = from; p < to; ++p) {
            const bool same =
                p > from && memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, p) ==
                                memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, p - 1);
            run = same ? run + 1 : 1;
            longest = qMax(longest, run);
        }
        return longest;
    };
    const long lineStart = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1L);
    const long lineEnd = memo.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 1L);
    // The range starts at 0, so the short first line is checked too.
    QVERIFY(longestRun(0, lineEnd) < 30);
    // Typed text: styled in pieces of its own, in the middle and at the end.
    memo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, lineStart + 1000);
    QTest::keyClicks(&memo, "abcdefghijklmnopqrstuvwxyz0123456789");
    memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(&memo, "abcdefghijklmnopqrstuvwxyz0123456789");
    memo.viewport()->repaint();
    QCoreApplication::processEvents();
    QVERIFY(longestRun(lineStart, memo.SendScintilla(QsciScintillaBase::SCI_GETLENGTH)) < 30);
    QVERIFY(memo.plainStyling());

    // The caret's line and column are still reported, once a move, in the
    // component's own count (characters, tabs expanded).
    const auto caretColumn = [&] {
        return int(memo.SendScintilla(QsciScintillaBase::SCI_GETCOLUMN,
                                      memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
    };
    QSignalSpy moved(&memo, &QsciScintilla::cursorPositionChanged);
    for (int key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_End}) {
        moved.clear();
        QTest::keyClick(&memo, Qt::Key(key));
        memo.viewport()->repaint(); // the component reports moves as it paints
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0][0].toInt(), 1);
        QCOMPARE(moved[0][1].toInt(), caretColumn());
    }

    // Shortening the line below the limit brings the SQL colours back.
    memo.SendScintilla(QsciScintillaBase::SCI_SETSEL, lineStart + 100,
                       memo.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    memo.removeSelectedText();
    QTRY_VERIFY(!memo.plainStyling());
    memo.viewport()->repaint();
    QCoreApplication::processEvents();
    // Both lines start with select, which is coloured as a keyword again.
    QCOMPARE(memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0L),
             long(QsciLexerSQL::Keyword));
    QCOMPARE(memo.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, lineStart),
             long(QsciLexerSQL::Keyword));
    moved.clear();
    QTest::keyClick(&memo, Qt::Key_Left);
    memo.viewport()->repaint();
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0][1].toInt(), caretColumn());
}

void TestMemo::insertAtCaret()
{
    TvnMemo memo;
    memo.setText(QString::fromUtf8("select  from dual"));
    memo.SetCaretPos(0, 7);
    // The caret sits between the two blanks; inserting three characters moves it from column 7 to
    // 10.
    memo.insertAtCaret(QString::fromUtf8("社員名"));
    QCOMPARE(memo.text(), QString::fromUtf8("select 社員名 from dual"));
    QCOMPARE(memo.caretColumn(), 10);
    // A selection is replaced; one undo brings it back.
    memo.SetCaretPos(0, 7);
    // Selects 社員名, which the insertion then replaces.
    memo.selectForward(3);
    memo.insertAtCaret("*");
    QCOMPARE(memo.text(), QString("select * from dual"));
    // Caret after the "*", at 7 + 1 = 8.
    QCOMPARE(memo.caretColumn(), 8);
    memo.undo();
    QCOMPARE(memo.text(), QString::fromUtf8("select 社員名 from dual"));
}

void TestMemo::searchHits()
{
    TvnMemo memo;
    memo.AssignProp(vn::TvnMemoProp());
    memo.setText(QString::fromUtf8("select 社員名\nfrom emp"));
    // searchHitLength is the total marked length: 3 after this hit and 3 + 3 = 6 after the next.
    memo.markSearchHit(0, 7, 3);
    QCOMPARE(memo.searchHitLength(), 3);
    memo.markSearchHit(1, 5, 3);
    QCOMPARE(memo.searchHitLength(), 6);
    memo.clearSearchHits();
    QCOMPARE(memo.searchHitLength(), 0);
    // A row that does not exist marks nothing.
    memo.markSearchHit(7, 0, 3); // no such row
    QCOMPARE(memo.searchHitLength(), 0);
}

void TestMemo::nextLineOff()
{
    TvnMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText("ab\ncd");
    memo.SetCaretPos(0, 2);
    // By default Right at the end of a row goes on to the next row.
    QTest::keyClick(&memo, Qt::Key_Right);
    QCOMPARE(memo.caretRow(), 1);
    vn::TvnMemoProp prop;
    prop.NextLine = false;
    memo.AssignProp(prop);
    memo.SetCaretPos(0, 2);
    QTest::keyClick(&memo, Qt::Key_Right);
    // With NextLine off the caret stays at the end of row 0.
    QCOMPARE(memo.caretRow(), 0);
    QCOMPARE(memo.caretColumn(), 2);
    memo.SetCaretPos(0, 1);
    QTest::keyClick(&memo, Qt::Key_Right);
    // Inside a row Right still moves one column.
    QCOMPARE(memo.caretColumn(), 2);
}

void TestMemo::propertySetApplied()
{
    vn::TvnMemoProp prop;
    prop.TabSize = 4;
    prop.SoftTab = true;
    prop.AutoIndent = true;
    prop.ShowRecNo = false;
    prop.ReserveColor = 0x000000FF; // red in the settings' BGR order
    prop.CommentColor = 0x00FF0000; // blue
    // ConstColor none gives strings the default text colour, as checked below.
    prop.ConstColor = vn::clNone;
    prop.Color = 0x00FFFFFF;
    prop.ReserveWordList = QStringList{"SELECT"};
    TvnMemo memo;
    memo.AssignProp(prop);
    QCOMPARE(memo.TabSpaceCount(), 4);
    QCOMPARE(memo.tabWidth(), 4);
    QVERIFY(!memo.indentationsUseTabs());
    QVERIFY(memo.autoIndent());
    // ShowRecNo off leaves margin 0 with no width.
    QCOMPARE(memo.marginWidth(0), 0);
    // The 0x000000FF setting becomes red because the low byte is red in BGR order.
    QCOMPARE(memo.sqlLexer()->color(QsciLexerSQL::Keyword), QColor(255, 0, 0));
    QCOMPARE(memo.sqlLexer()->color(QsciLexerSQL::CommentLine), QColor(0, 0, 255));
    QCOMPARE(memo.sqlLexer()->color(QsciLexerSQL::SingleQuotedString),
             memo.sqlLexer()->color(QsciLexerSQL::Default));
    QCOMPARE(memo.sqlLexer()->paper(QsciLexerSQL::Default), QColor(255, 255, 255));
    QCOMPARE(memo.ReserveWordList(), QStringList{"SELECT"});
    prop.ShowRecNo = true;
    memo.AssignProp(prop);
    QVERIFY(memo.marginWidth(0) > 0);

    // System colours come from the palette; none is no colour.
    const QPalette pal = memo.palette();
    QCOMPARE(vn::TvnColorToQColor(vn::clWindow, pal), pal.color(QPalette::Base));
    QCOMPARE(vn::TvnColorToQColor(vn::clBtnFace, pal), pal.color(QPalette::Button));
    QVERIFY(!vn::TvnColorToQColor(vn::clNone, pal).isValid());
    // Low byte 0x99 becomes red and high byte 0x33 blue.
    QCOMPARE(vn::TvnColorToQColor(0x00336699, pal), QColor(0x99, 0x66, 0x33));
}

void TestMemo::ruler()
{
    TvnMemo memo;
    memo.resize(400, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const int plainTop = memo.viewport()->geometry().top();
    vn::TvnMemoProp prop; // the ruler is on by default
    prop.RulerSize = 5;
    memo.AssignProp(prop);
    QVERIFY(memo.rulerVisible());
    QCOMPARE(memo.rulerGauge(), 5);
    auto *ruler = memo.findChild<QWidget *>("ruler");
    QVERIFY(ruler && ruler->isVisible());
    // The text starts below the ruler.
    QCOMPARE(memo.viewport()->geometry().top(), ruler->geometry().bottom() + 1);
    QVERIFY(memo.viewport()->geometry().top() > plainTop);
    prop.ShowRuler = false;
    memo.AssignProp(prop);
    QVERIFY(!memo.rulerVisible());
    // Hiding the ruler gives its space back to the text.
    QCOMPARE(memo.viewport()->geometry().top(), plainTop);
}

void TestMemo::selMoveOff()
{
    TvnMemo memo;
    memo.resize(400, 200);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.setText("select * from dual");
    // Selects row 0, presses three bytes into it, and reports whether the selection survived the
    // press.
    const auto pressInsideSelection = [&] {
        memo.SelectRange(0, 0);
        const long pos = memo.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 0L) + 3;
        const QPoint p(
            int(memo.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)),
            int(memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 3);
        QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, p);
        const bool kept = memo.hasSelectedText();
        QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, p);
        return kept;
    };
    // By default a press inside the selection may start dragging it.
    QVERIFY(pressInsideSelection());
    vn::TvnMemoProp prop;
    prop.SelMove = false;
    memo.AssignProp(prop);
    // With SelMove off the same press drops the selection.
    QVERIFY(!pressInsideSelection());
}

void TestMemo::fullWidthSpacesMarked()
{
    TvnMemo memo;
    memo.AssignProp(vn::TvnMemoProp()); // full-width spaces are marked by default
    memo.setText(QString::fromUtf8("a\u3000b\nc"));
    // Walks the text one UTF-16 unit at a time, keeping the matching byte position, and lists the
    // indices where the queried indicator is set.
    const auto marked = [&] {
        QList<int> at;
        const QString text = memo.text();
        long bytes = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (memo.SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8L, bytes))
                at << i;
            bytes += text.mid(i, 1).toUtf8().size();
        }
        return at;
    };
    // Only the full-width space at index 1 is marked.
    QCOMPARE(marked(), QList<int>{1});
    // Typed and inserted spaces are marked as they come.
    memo.SetCaretPos(1, 1);
    memo.insertAtCaret(QString::fromUtf8("\u3000x\u3000"));
    QCOMPARE(marked(), (QList<int>{1, 5, 7}));
    vn::TvnMemoProp prop;
    prop.SpaceColor = vn::clNone;
    memo.AssignProp(prop);
    // SpaceColor none removes every mark.
    QCOMPARE(marked(), QList<int>{});
}

void TestMemo::caretDisplayColumn()
{
    TvnMemo memo;
    memo.setText(QString::fromUtf8("x\nあ\tｱb"));
    memo.SetCaretPos(1, 3);
    // Row 1 is "あ\tｱb": あ takes 2, the tab runs to 8, ｱ adds 1, so column 3 is display column 9.
    QCOMPARE(memo.caretDisplayColumn(), 9);
    memo.SetCaretPos(1, 1);
    // After あ alone the display column is 2.
    QCOMPARE(memo.caretDisplayColumn(), 2);
    memo.setWrapByte(4);
    memo.setWordWrap(true);
    memo.setText("abcdefg");
    // "abcdefg" wraps into "abcd" and "efg"; column 2 on row 1 is display column 2, counted from
    // that row's start.
    memo.SetCaretPos(1, 2);
    QCOMPARE(memo.caretDisplayColumn(), 2);
}

void TestMemo::popupClosedByUserActions()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *memo = new TvnMemo;
    auto *other = new QLineEdit;
    layout->addWidget(memo);
    layout->addWidget(other);
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    memo->setText(text);
    form.resize(300, 200);
    form.show();
    // Waiting for the window to become active lets the focus changes below take effect.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    const auto open = [&] {
        auto *popup = new QLineEdit(&form); // stands in for the code-assist list
        memo->setCodeAssist(popup);
        return popup;
    };
    // Focus moving into the popup keeps it.
    memo->setFocus();
    QLineEdit *popup = open();
    popup->setFocus();
    // Focus moving into the popup leaves it open.
    QCOMPARE(memo->codeAssist(), popup);
    // Focus moving elsewhere closes it.
    memo->setFocus();
    other->setFocus();
    QVERIFY(!memo->codeAssist());
    // A click into the text closes it.
    open();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
    QVERIFY(!memo->codeAssist());
    // Scrolling with the scroll bar closes it.
    open();
    // A scroll-bar step closes the popup.
    memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QVERIFY(!memo->codeAssist());
    // A right-button release closes it.
    open();
    QTest::mouseRelease(memo->viewport(), Qt::RightButton, {}, QPoint(30, 10));
    QVERIFY(!memo->codeAssist());
    // Closing gives the focus back to the editor.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(memo));
}

// QTEST_MAIN creates the application object the widget tests need and runs every slot of TestMemo.
QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
