// The editor options dialog and its colour manager: loading a property set,
// the font and size fallbacks, pair and mark editing on the colour grid,
// the checks of OK, and the new settings reaching an open SQL window.
#include "../../main/gui/mainfixture.h"

#include "controls/vnedset.h"
#include "main/fobject.h"
#include "options/feditoroption.h"
#include "options/fscriptoption.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"

#include <Qsci/qscilexersql.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// Lists the installed fixed-pitch families in the order QFontDatabase gives them, leaving out
// names that begin with '@'. The tests use first() as the expected default and fallback font, and
// last() as a different family to switch to.
QStringList fixedFamilies()
{
    QStringList out;
    for (const QString &f : QFontDatabase::families())
        if (!f.startsWith(u'@') && QFontDatabase::isFixedPitch(f))
            out << f;
    return out;
}

// Returns the first family that is not fixed pitch, or an empty string when every installed family
// is fixed pitch. In that case the data function leaves out its proportional row.
QString proportionalFamily()
{
    for (const QString &f : QFontDatabase::families())
        if (!QFontDatabase::isFixedPitch(f))
            return f;
    return {};
}

// Sends only a release, with no press. The grid and the colour labels are expected to act on the
// release alone. The default point (5, 5) lies inside even a small label.
void release(QWidget *w, Qt::MouseButton button, QPoint at = {5, 5})
{
    QTest::mouseRelease(w, button, Qt::NoModifier, at);
}

// The centre of a grid cell.
QPoint cell(TColorGrid *grid, int index)
{
    // The grid is read as four columns by four rows of equal cells. For index 9 on a 160 by 160
    // grid, each cell is 40 wide, so the point is column 1, row 2: x = 40 + 20 = 60 and y = 80 +
    // 20 = 100.
    const int w = grid->width() / 4, h = grid->height() / 4;
    return {(index % 4) * w + w / 2, (index / 4) * h + h / 2};
}

} // namespace

// Every slot shares the simulator instance and the main window made once in initTestCase. init
// resets the settings before each slot, so no slot sees another's changes.
class TestEditorOption : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void loadsThePropertySet();
    void fontAndSizeFallBack_data();
    void fontAndSizeFallBack();
    void pairsTakeForegroundAndBackground();
    void marksTakeOnlyAForegroundAndNone();
    void okRefusesABadSizeAndWordsWithBlanks();
    void cancelChangesNothing();
    void okReachesAnOpenSqlWindow();
    void screenshotsOfEveryPage();

private:
    // The simulator handle from LoadSimulator. It is used to create the "EDO1" instance that
    // okReachesAnOpenSqlWindow logs on to.
    ControlFn sim = nullptr;
    // The main window is the parent of every dialog built here. It also holds the
    // actToolEditorOption action that opens the dialog through Execute.
    std::unique_ptr<TfrmMain> main;
};

// If no fixed-pitch family is installed, the whole run fails here. Every slot needs
// fixedFamilies().first(), because init makes it the editor font.
void TestEditorOption::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, "EDO1", "10.2.0.4");
    main = QuietMain();
    RegisterOptionWindows();
    RegisterSQLWindow();
    QVERIFY2(!fixedFamilies().isEmpty(), "no fixed-pitch font installed");
}

// Gives each slot the default settings with a font the dialog accepts as it is, so only
// fontAndSizeFallBack exercises the fallback.
void TestEditorOption::init()
{
    Settings() = DefaultSettings(Folders());
    Settings().MemoProp.FontName = fixedFamilies().first();
}

void TestEditorOption::loadsThePropertySet()
{
    TvnMemoProp prop = Settings().MemoProp;
    prop.FreeCaret = true;
    prop.NextLine = false;
    prop.TabSize = 4;
    prop.ShowRuler = false;
    prop.RulerSize = 8;
    prop.FontSize = 12;
    TfrmEditorOption dialog(main.get(), prop, {u"ALPHA"_qs, u"BETA"_qs});
    QVERIFY(dialog.chkFreeCaret->isChecked());
    QVERIFY(!dialog.chkNextLine->isChecked());
    QCOMPARE(dialog.spnTabSize->value(), 4);
    QVERIFY(!dialog.chkRulerVisible->isChecked());
    QCOMPARE(dialog.grpRulerRange->checkedId(), 1);
    QCOMPARE(dialog.txtFontSize->text(), u"12"_qs);
    QCOMPARE(dialog.lstFontSize->currentItem()->text(), u"12"_qs);
    QCOMPARE(dialog.txtReserve->toPlainText(), u"ALPHA\nBETA"_qs);
    QCOMPARE(dialog.lstColors->count(), 10);
    // Only fixed-pitch families are offered.
    for (int i = 0; i < dialog.lstFontName->count(); ++i)
        QVERIFY(QFontDatabase::isFixedPitch(dialog.lstFontName->item(i)->text()));
    // Every change shows in the sample at once.
    dialog.spnTabSize->setValue(6);
    QCOMPARE(dialog.txtSample->TabSpaceCount(), 6);
    dialog.grpRulerRange->button(0)->click();
    QCOMPARE(dialog.Prop().RulerSize, 10);
    dialog.chkRulerVisible->setChecked(true);
    QVERIFY(dialog.txtSample->rulerVisible());
    QCOMPARE(dialog.txtSample->rulerGauge(), 10);
}

// Sizes 7 and 51 both come back as 8, while 50 is kept. A family that is not fixed pitch, or is
// not installed, comes back as the first fixed family, and its size is kept.
void TestEditorOption::fontAndSizeFallBack_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("shownFont");
    QTest::addColumn<int>("shownSize");
    const QString first = fixedFamilies().first();
    QTest::newRow("fixed font, size 7") << first << 7 << first << 8;
    QTest::newRow("size 51") << first << 51 << first << 8;
    QTest::newRow("size 50 kept") << first << 50 << first << 50;
    if (!proportionalFamily().isEmpty())
        QTest::newRow("proportional font") << proportionalFamily() << 10 << first << 10;
    QTest::newRow("font not installed") << u"No Such Font 123"_qs << 10 << first << 10;
}

// Checks both the list selection and Prop(). This shows the dialog writes the fallback into its
// property set, not only into what it displays.
void TestEditorOption::fontAndSizeFallBack()
{
    QFETCH(QString, font);
    QFETCH(int, size);
    QFETCH(QString, shownFont);
    QFETCH(int, shownSize);
    TvnMemoProp prop = Settings().MemoProp;
    prop.FontName = font;
    prop.FontSize = size;
    TfrmEditorOption dialog(main.get(), prop, {});
    QCOMPARE(dialog.lstFontName->currentItem()->text(), shownFont);
    QCOMPARE(dialog.Prop().FontName, shownFont);
    QCOMPARE(dialog.lstFontSize->currentItem()->text(), QString::number(shownSize));
    QCOMPARE(dialog.Prop().FontSize, shownSize);
}

// Row 1 of the colour list is shown in mode 0, where the left button sets the foreground and the
// right button the background. Index 16 lies past the sixteen cells and goes with no colour, which
// lblBG shows. Colours are written blue-green-red, so red is 0x0000FF and yellow is 0x00FFFF.
void TestEditorOption::pairsTakeForegroundAndBackground()
{
    TfrmEditorOption dialog(main.get(), Settings().MemoProp, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.pagEditor->setCurrentIndex(1);
    dialog.lstColors->setCurrentRow(1); // コメント: green on none
    TColorGrid *grid = dialog.grdColors;
    QCOMPARE(dialog.colorManager->Mode(), 0);
    QCOMPARE(grid->ForegroundIndex, 2);
    QCOMPARE(grid->BackgroundIndex, 16);
    QVERIFY(dialog.lblBG->isVisible());
    QVERIFY(!dialog.lblFG->isVisible());
    release(grid, Qt::LeftButton, cell(grid, 9));   // red
    release(grid, Qt::RightButton, cell(grid, 11)); // yellow
    QCOMPARE(dialog.Prop().CommentColor, TvnColor(0x0000FF));
    QCOMPARE(dialog.Prop().CommentBkColor, TvnColor(0x00FFFF));
    QVERIFY(!dialog.lblBG->isVisible());
    // The comment bracket follows the comment colours.
    QCOMPARE(dialog.Prop().Brackets.first().Color, TvnColor(0x0000FF));
    // A right-button release on the panel resets the background to clNone. The grid index goes
    // back to 16 and the "none" label shows again.
    release(dialog.pnlColors, Qt::RightButton);
    QCOMPARE(dialog.Prop().CommentBkColor, clNone);
    QCOMPARE(grid->BackgroundIndex, 16);
    QVERIFY(dialog.lblBG->isVisible());
    // The style boxes stay hidden and change nothing.
    QVERIFY(!dialog.grpStyle->isVisible());
}

// The EOF mark, row 4, is shown in mode 1. Here there is no background and bold is disabled, so a
// right-button release on the grid leaves the colour as it was. Teal sits at index 6 and silver at
// index 7. A left-button release on lblFG sets clNone, which is index 16.
void TestEditorOption::marksTakeOnlyAForegroundAndNone()
{
    TvnMemoProp prop = Settings().MemoProp;
    prop.EOFColor = clTeal;
    TfrmEditorOption dialog(main.get(), prop, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.pagEditor->setCurrentIndex(1);
    dialog.lstColors->setCurrentRow(4); // EOF記号
    TColorGrid *grid = dialog.grdColors;
    QCOMPARE(dialog.colorManager->Mode(), 1);
    QCOMPARE(grid->ForegroundIndex, 6);
    QVERIFY(!grid->BackgroundEnabled);
    QVERIFY(!dialog.lblBG->isVisible());
    QVERIFY(!dialog.chkBold->isEnabled());
    release(grid, Qt::RightButton, cell(grid, 0));
    QCOMPARE(dialog.Prop().EOFColor, clTeal);
    release(grid, Qt::LeftButton, cell(grid, 7)); // silver sits before gray
    QCOMPARE(dialog.Prop().EOFColor, clSilver);
    release(dialog.lblFG, Qt::LeftButton);
    QCOMPARE(dialog.Prop().EOFColor, clNone);
    QVERIFY(dialog.lblFG->isVisible());
    QCOMPARE(grid->ForegroundIndex, 16);
    // Back to a pair: the background is offered again.
    dialog.lstColors->setCurrentRow(0);
    QVERIFY(grid->BackgroundEnabled);
    QVERIFY(dialog.chkBold->isEnabled());
}

// OK checks the size before the reserved words. Each refusal returns false and switches to the
// page of the bad box: page 1 for the size, page 2 for the words. The messages are recorded in
// that order.
void TestEditorOption::okRefusesABadSizeAndWordsWithBlanks()
{
    TfrmEditorOption dialog(main.get(), Settings().MemoProp, {u"SELECT"_qs});
    dialog.show();
    RecordedMessages messages;
    dialog.txtFontSize->setText(u"0"_qs);
    QVERIFY(!dialog.btnOkClick());
    QCOMPARE(dialog.pagEditor->currentIndex(), 1);
    dialog.txtFontSize->setText(u"11"_qs);
    dialog.txtReserve->setPlainText(u"SELECT\n  GROUP BY \nFROM"_qs);
    QVERIFY(!dialog.btnOkClick());
    QCOMPARE(dialog.pagEditor->currentIndex(), 2);
    QCOMPARE(messages.texts,
             (QStringList{u"サイズは1以上の整数で入力して下さい。"_qs,
                          u"予約語に空白が含まれているため登録できません。(GROUP BY)"_qs}));
    // When accepted, each word is trimmed. The box keeps a single blank line where several were,
    // while the list holds only the words that are not empty.
    dialog.txtReserve->setPlainText(u"\n SELECT\n\n\nFROM "_qs);
    QVERIFY(dialog.btnOkClick());
    QCOMPARE(dialog.txtReserve->toPlainText(), u"SELECT\n\nFROM"_qs);
    QCOMPARE(dialog.Prop().ReserveWordList, (QStringList{u"SELECT"_qs, u"FROM"_qs}));
    QCOMPARE(dialog.Prop().FontSize, 11);
}

// whenModal runs its callback once the modal dialog is up. Rejecting makes Execute return false
// and leaves both the settings and the reserved word list unchanged. Given a null property set,
// Execute also returns false.
void TestEditorOption::cancelChangesNothing()
{
    const TvnMemoProp before = Settings().MemoProp;
    const QStringList words = ReservedWordList();
    whenModal([](QDialog *d) {
        auto *dialog = qobject_cast<TfrmEditorOption *>(d);
        dialog->spnTabSize->setValue(3);
        dialog->txtReserve->setPlainText(u"ONLY"_qs);
        d->reject();
    });
    QVERIFY(!TfrmEditorOption::Execute(&Settings().MemoProp));
    QCOMPARE(Settings().MemoProp.TabSize, before.TabSize);
    QCOMPARE(ReservedWordList(), words);
    QVERIFY(!TfrmEditorOption::Execute(nullptr));
}

// The dialog is opened through the menu action so that accepting it reaches the open SQL window.
// The emitted itemClicked stands in for a user clicking the family, because setting the current
// item alone is not what the test relies on.
void TestEditorOption::okReachesAnOpenSqlWindow()
{
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, u"EDO1"_qs);
    QVERIFY(w);
    QWidget *form = main->OpenWindow(u"TfrmSQL"_qs, w);
    auto *sql = qobject_cast<TfrmSQL *>(form);
    QVERIFY(sql);
    TvnMemo *memo = sql->txtSQL;
    QVERIFY(memo->TabSpaceCount() != 3);
    const QString family = fixedFamilies().last();
    whenModal([&](QDialog *d) {
        auto *dialog = qobject_cast<TfrmEditorOption *>(d);
        dialog->spnTabSize->setValue(3);
        dialog->lstFontName->setCurrentItem(
            dialog->lstFontName->findItems(family, Qt::MatchExactly).first());
        emit dialog->lstFontName->itemClicked(dialog->lstFontName->currentItem());
        dialog->txtFontSize->setText(u"17"_qs);
        dialog->txtReserve->setPlainText(u"FROBNICATE\nSELECT"_qs);
        dialog->btnOkClick();
    });
    main->findChild<QAction *>(u"actToolEditorOption"_qs)->trigger();
    QCOMPARE(Settings().MemoProp.TabSize, 3);
    QCOMPARE(Settings().MemoProp.FontSize, 17);
    QCOMPARE(ReservedWordList(), (QStringList{u"FROBNICATE"_qs, u"SELECT"_qs}));
    QCOMPARE(memo->TabSpaceCount(), 3);
    QCOMPARE(memo->ReserveWordList(), (QStringList{u"FROBNICATE"_qs, u"SELECT"_qs}));
    // The editor keeps to fonts that fill whole columns, so the family it
    // shows may be a substitute; the size is its own.
    QCOMPARE(Settings().MemoProp.FontName, family);
    QCOMPARE(memo->sqlLexer()->font(0).pointSize(), 17);
    // And survives a restart.
    SaveSettings();
    Settings() = TvnSettings{};
    LoadSettings();
    QCOMPARE(Settings().MemoProp.TabSize, 3);
    QCOMPARE(Settings().MemoProp.FontName, family);
    QVERIFY(ReservedWordList().contains(u"FROBNICATE"_qs));
    // The object window lives inside a parent widget, and deleting that parent closes it.
    delete w->parentWidget();
}

// Skipped unless VN_SCREENSHOT_DIR is set. Each page is shown, given 50 ms to paint, and saved as
// editoroption-<index>.png.
void TestEditorOption::screenshotsOfEveryPage()
{
    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (out.isEmpty())
        QSKIP("VN_SCREENSHOT_DIR names the folder for the page pictures");
    TfrmEditorOption dialog(main.get(), Settings().MemoProp, ReservedWordList());
    dialog.show();
    for (int i = 0; i < dialog.pagEditor->count(); ++i) {
        dialog.pagEditor->setCurrentIndex(i);
        QTest::qWait(50);
        QVERIFY(dialog.grab().save(QString::fromLocal8Bit(out) + u"/editoroption-"_qs +
                                   QString::number(i) + u".png"_qs));
    }
}

QTEST_MAIN(TestEditorOption)
#include "tst_editoroption.moc"
