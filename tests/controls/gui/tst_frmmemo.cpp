/*
 * Drives the modal memo dialog through TfrmMemo::Execute, using whenModal so that a callback acts
 * on the dialog while it is up and then closes it. The tests check several outcomes. OK writes the
 * edited text back into the caller's string, while Cancel, Escape or the loss of the owner window
 * leave it unchanged. The dialog's size is written to and read back from the registry key it
 * shares with the comment window. ApplyEditorSettings treats memos, plain text edits, grids,
 * settings clients and other widgets each in its own way.
 */
#include "common/vnreg.h"
#include "controls/fmemo.h"
#include "controls/vnedset.h"
#include "sqltext/vnmemo.h"

#include <Qsci/qscilexersql.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QtTest>

#include "modalscript.h"

#include <functional>

using namespace vn;

namespace
{

// The dialog keeps Width, Height, Left and Top under this key; the layout test deletes the key
// first so that the write on close can be seen.
const QString commentKey = QStringLiteral("\\Software\\Ostreva\\VN11R\\GUI\\COMMENT");

// A grid with a rule of its own.
class OwnRuleGrid : public QTableWidget, public TvnEditorSettingsClient
{
public:
    // Counts calls to its own ApplyEditorSettings, so the test can see that the shared routine
    // handed the grid to it instead of setting the data font.
    int applied = 0;
    void ApplyEditorSettings(const TvnSettings &) override { ++applied; }
};

} // namespace

class TestFrmMemo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void okReplacesText();
    void cancelKeepsText();
    void layoutKeptUnderComment();
    void applyToControls();
    void windowDeletedUnderTheDialogCancels();

private:
    QTemporaryDir m_dir;
};

void TestFrmMemo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any test opens a TvnRegistry, so the registry writes below go to the temporary
    // directory.
    qputenv("VARNOLT_REGISTRY_DIR", m_dir.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
}

void TestFrmMemo::okReplacesText()
{
    // Set before Execute so the memo built inside the dialog gets tab size 4, which the callback
    // checks.
    Settings().MemoProp.TabSize = 4;
    QString text = QString::fromUtf8("社員の一覧");
    bool checked = false;
    whenModal([&](QDialog *d) {
        QCOMPARE(d->windowTitle(), QString::fromUtf8("文字列の編集"));
        auto *memo = d->findChild<TvnMemo *>("txtComment");
        QVERIFY(memo);
        QCOMPARE(memo->text(), QString::fromUtf8("社員の一覧"));
        // The caret waits at the end of the text.
        QCOMPARE(memo->caretColumn(), 5);
        QCOMPARE(memo->TabSpaceCount(), 4);
        QCOMPARE(memo->macroList(), &SharedTvnMacroList());
        // Typing "(", committing text through an input-method event and typing ")" shows that
        // composed text goes in at the caret like keys, so the result after OK is the original
        // five characters followed by the bracketed phrase.
        QTest::keyClicks(memo, "(");
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("退職者を除く"));
        QCoreApplication::sendEvent(memo, &commit);
        QTest::keyClicks(memo, ")");
        // Set only after every check has passed, because a failed QCOMPARE returns from the
        // callback early; the QVERIFY after Execute then reports it.
        checked = true;
        QTest::mouseClick(d->findChild<QPushButton *>("btnOk"), Qt::LeftButton);
    });
    // Execute takes the text by reference and returns which button closed the dialog.
    QCOMPARE(TfrmMemo::Execute(text), TfrmMemo::mrOk);
    QVERIFY(checked);
    QCOMPARE(text, QString::fromUtf8("社員の一覧(退職者を除く)"));
}

void TestFrmMemo::cancelKeepsText()
{
    QString text = "abc";
    whenModal([&](QDialog *d) {
        // The memo is changed before Cancel, so the test shows an edit being thrown away and not
        // just that nothing was typed.
        d->findChild<TvnMemo *>("txtComment")->setText("changed");
        QTest::mouseClick(d->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    });
    QCOMPARE(TfrmMemo::Execute(text), TfrmMemo::mrCancel);
    QCOMPARE(text, QString("abc"));
    // Escape is a cancel as well.
    whenModal([&](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); });
    QCOMPARE(TfrmMemo::Execute(text), TfrmMemo::mrCancel);
}

void TestFrmMemo::layoutKeptUnderComment()
{
    TvnRegistry registry;
    registry.deleteKey(commentKey);
    QString text;
    whenModal([&](QDialog *d) {
        // The dialog is resized and then accepted, so the size must be stored when it closes; the
        // reads after Execute expect exactly 480 and 310.
        d->resize(480, 310);
        d->accept();
    });
    TfrmMemo::Execute(text);
    QVERIFY(registry.keyExists(commentKey));
    registry.OpenKey(commentKey);
    QCOMPARE(registry.ReadIntegerDef("Width", 0), 480);
    QCOMPARE(registry.ReadIntegerDef("Height", 0), 310);

    // The stored layout is used the next time (it is the comment window's too).
    registry.WriteInteger("Width", 530);
    registry.WriteInteger("Height", 333);
    registry.WriteInteger("Left", 40);
    registry.WriteInteger("Top", 50);
    registry.CloseKey();
    QSize seen;
    // seen is captured while the dialog is still up, before reject, so it holds the size taken
    // from the stored 530 and 333.
    whenModal([&](QDialog *d) {
        seen = d->size();
        d->reject();
    });
    TfrmMemo::Execute(text);
    QCOMPARE(seen, QSize(530, 333));
}

void TestFrmMemo::applyToControls()
{
    // Settings() returns a reference to a shared object, so these values stay in place for later
    // tests in this binary.
    TvnSettings &s = Settings();
    s.MemoProp.FontName = "FixedSys";
    s.MemoProp.FontSize = 13;
    s.MemoProp.TabSize = 3;
    s.MemoProp.ReserveWordList = QStringList{"SELECT", "FROM"};
    s.Option.DataFontName = QString::fromUtf8("ＭＳ ゴシック");
    s.Option.DataFontSize = 11;
    QMenu menu;
    // Registers the menu that each TvnMemo gets as its popup menu; it is reset to nullptr at the
    // end because menu is destroyed when the test returns.
    SetEditorPopupMenu(&menu);

    TvnMemo memo;
    ApplyEditorSettings(&memo);
    QCOMPARE(memo.TabSpaceCount(), 3);
    QCOMPARE(memo.ReserveWordList(), (QStringList{"SELECT", "FROM"}));
    QCOMPARE(memo.popupMenu(), &menu);
    QCOMPARE(memo.macroList(), &SharedTvnMacroList());
    // The memo font size also reaches the SQL lexer's keyword style, not only the widget font.
    QCOMPARE(memo.sqlLexer()->font(QsciLexerSQL::Keyword).pointSize(), 13);

    QPlainTextEdit plain;
    ApplyEditorSettings(&plain);
    QCOMPARE(plain.font().family(), QString("FixedSys"));
    QCOMPARE(plain.font().pointSize(), 13);
    // The old name resolves to an installed fixed-pitch font.
    const QString resolved = QFontInfo(plain.font()).family();
    QVERIFY2(resolved.contains("Mono") || resolved.contains("Gothic"), qPrintable(resolved));

    // With DataColWidthH set to 20, the width is the advance of twenty "A" characters in the given
    // metrics.
    s.Option.DataColWidthH = 20;
    const QFontMetrics fm(QFont("DejaVu Sans Mono", 12));
    QCOMPARE(DataColumnWidthH(fm, s.Option), fm.horizontalAdvance("AAAAAAAAAAAAAAAAAAAA"));

    // A plain grid gets the data font and size, not the memo font.
    QTableWidget grid;
    ApplyEditorSettings(&grid);
    QCOMPARE(grid.font().family(), QString::fromUtf8("ＭＳ ゴシック"));
    QCOMPARE(grid.font().pointSize(), 11);

    // A TvnEditorSettingsClient gets exactly one call to its own ApplyEditorSettings and keeps its
    // font.
    OwnRuleGrid own;
    const QFont before = own.font();
    ApplyEditorSettings(&own);
    QCOMPARE(own.applied, 1);
    QCOMPARE(own.font(), before);

    // Other widgets keep their font, and a null pointer must be accepted without a crash.
    QLineEdit other;
    const QFont otherBefore = other.font();
    ApplyEditorSettings(&other);
    QCOMPARE(other.font(), otherBefore);
    ApplyEditorSettings(nullptr);
    SetEditorPopupMenu(nullptr);
}

QTEST_MAIN(TestFrmMemo)
// The window the dialog belongs to deleted while it is up takes the dialog
// with it: a cancel, the caller's text as it was.
void TestFrmMemo::windowDeletedUnderTheDialogCancels()
{
    OwnerUnderTheDialog under;
    QVERIFY(QTest::qWaitForWindowActive(under.owner));
    QString text = "abc";
    QCOMPARE(TfrmMemo::Execute(text), TfrmMemo::mrCancel);
    QVERIFY(under.owned);
    QVERIFY(!under.watch);
    QCOMPARE(text, QString("abc"));
}

#include "tst_frmmemo.moc"
