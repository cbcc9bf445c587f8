// The code-assist popup over an editor, without a server: the keys a user
// types while it is open, what the filter and the list show, and what the
// editor holds after accepting or closing.
#include "sqltext/vncodeassist.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using vn::TvnAssistCandidate;
using vn::TvnCodeAssist;
using vn::TvnMemo;

class TestCodeAssist : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keyTable_data();
    void keyTable();
    void lazyFilling();
    void imagesStayWithTheirCandidates();
    void doubleClickAccepts();
    void placementUnderTheCaret();
    void placementNearTheRightEdge();
    void resizingIsRememberedByTheEditor();
    void inputMethodCommitsNarrowTheList();
    void inputMethodAcceptsJapaneseName();
    void fullWidthLettersMatchInEitherCase();
};

namespace
{

// An image per index in a colour of its own, so that a test can tell which
// image an item shows.
QColor imageColour(int index)
{
    return QColor::fromHsv((index * 47) % 360, 255, 255);
}

QIcon colouredImage(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(imageColour(index));
    return QIcon(pixmap);
}

QRgb iconColour(const QTreeWidgetItem *item)
{
    const QIcon icon = item->icon(0);
    return icon.isNull() ? 0 : icon.pixmap(16, 16).toImage().pixel(8, 8);
}

const QList<TvnAssistCandidate> &names()
{
    static const QList<TvnAssistCandidate> list{
        {QStringLiteral("EMP"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("EMPLOYEES"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("EMP_V"), QStringLiteral("VIEW"), 47},
        {QStringLiteral("EMAIL_PKG"), QStringLiteral("PACKAGE"), 53},
        {QStringLiteral("DEPT"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("END"), QStringLiteral("KEYWORD"), 10},
    };
    return list;
}

// A form with an editor whose text holds "^" where the caret stands.
struct Fixture {
    QWidget form;
    TvnMemo *memo = new TvnMemo;
    QPointer<TvnCodeAssist> popup;

    explicit Fixture(const QString &text, int formWidth = 500)
    {
        auto *layout = new QVBoxLayout(&form);
        layout->setContentsMargins(10, 40, 10, 10);
        layout->addWidget(memo);
        setText(text);
        form.resize(formWidth, 320);
        form.show();
        if (!QTest::qWaitForWindowActive(&form))
            qWarning("form not active");
        memo->setFocus();
    }
    void setText(const QString &text)
    {
        const qsizetype caret = text.indexOf(u'^');
        QString plain = text;
        plain.remove(u'^');
        memo->setText(plain);
        const QString before = text.left(caret);
        const int row = int(before.count(u'\n'));
        const int column = int(before.size() - (before.lastIndexOf(u'\n') + 1));
        memo->SetCaretPos(row, column);
    }
    // The text with "^" at the caret.
    QString text() const
    {
        QString plain = memo->text();
        const int row = memo->caretRow();
        qsizetype at = 0;
        for (int r = 0; r < row; ++r)
            at = plain.indexOf(u'\n', at) + 1;
        plain.insert(at + memo->caretColumn(), u'^');
        return plain;
    }
    TvnCodeAssist *open(const QList<TvnAssistCandidate> &candidates, const QString &filter)
    {
        const QPoint caret = memo->caretPixelPos();
        popup = new TvnCodeAssist(memo, &form, caret.x(), caret.y());
        popup->setColumns(QStringLiteral("オブジェクト名"), memo->popupColumnWidth(0),
                          QStringLiteral("タイプ"), memo->popupColumnWidth(1));
        popup->setCandidates(candidates);
        popup->SetFilter(filter);
        popup->ApplyFilter();
        popup->show();
        return popup;
    }
    QStringList visible() const
    {
        QStringList captions;
        for (int i = 0; popup && i < popup->topLevelItemCount(); ++i)
            captions.append(popup->topLevelItem(i)->text(0));
        return captions;
    }
};

// Types a key script into the widget: plain characters as typed, and
// <Name> for a key: Left, Right, Up, Down, Home, End, PgDn, BS, Del, Esc,
// Enter, Tab, C-Space, C-V, C-X.
void type(QWidget *widget, const QString &script)
{
    static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> keys{
        {QStringLiteral("Left"), {Qt::Key_Left, {}}},
        {QStringLiteral("Right"), {Qt::Key_Right, {}}},
        {QStringLiteral("Up"), {Qt::Key_Up, {}}},
        {QStringLiteral("Down"), {Qt::Key_Down, {}}},
        {QStringLiteral("Home"), {Qt::Key_Home, {}}},
        {QStringLiteral("End"), {Qt::Key_End, {}}},
        {QStringLiteral("PgDn"), {Qt::Key_PageDown, {}}},
        {QStringLiteral("BS"), {Qt::Key_Backspace, {}}},
        {QStringLiteral("Del"), {Qt::Key_Delete, {}}},
        {QStringLiteral("Esc"), {Qt::Key_Escape, {}}},
        {QStringLiteral("Enter"), {Qt::Key_Return, {}}},
        {QStringLiteral("Tab"), {Qt::Key_Tab, {}}},
        {QStringLiteral("C-Space"), {Qt::Key_Space, Qt::ControlModifier}},
        {QStringLiteral("C-V"), {Qt::Key_V, Qt::ControlModifier}},
        {QStringLiteral("C-X"), {Qt::Key_X, Qt::ControlModifier}},
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script[i] == u'<') {
            const qsizetype end = script.indexOf(u'>', i);
            const QString name = script.mid(i + 1, end - i - 1);
            QVERIFY2(keys.contains(name), qPrintable(name));
            const auto key = keys.value(name);
            QTest::keyClick(widget, key.first, key.second);
            i = end;
        } else {
            QTest::keyClicks(widget, QString(script[i]));
        }
    }
}

} // namespace

void TestCodeAssist::initTestCase()
{
    vn::SetCodeAssistImages(colouredImage);
}

void TestCodeAssist::keyTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("filterAfter");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("open");

    const QString em4 = QStringLiteral("EMP,EMPLOYEES,EMP_V,EMAIL_PKG");
    QTest::newRow("two letters narrow, any case") << "SELECT * FROM em^" << "EM" << "pl"
        << "EMpl" << "EMPLOYEES" << "SELECT * FROM empl^" << true;
    QTest::newRow("Backspace widens") << "FROM EMP^" << "EMP" << "<BS>" << "EM" << em4
        << "FROM EM^" << true;
    QTest::newRow("Delete inside the word") << "EMP^" << "EMP" << "<Left><Del>" << "EM" << em4
        << "EM^" << true;
    QTest::newRow("Enter accepts, types nothing") << "FROM EM^" << "EM" << "<Enter>" << ""
        << "" << "FROM EMP^" << false;
    QTest::newRow("comma accepts, typed after") << "FROM EM^" << "EM" << "<Down>," << "" << ""
        << "FROM EMPLOYEES,^" << false;
    QTest::newRow("Tab accepts, typed after") << "EM^" << "EM" << "<Tab>" << "" << ""
        << "EMP\t^" << false;
    QTest::newRow("blank accepts") << "EM^" << "EM" << " " << "" << "" << "EMP ^" << false;
    QTest::newRow("percent accepts") << "EM^" << "EM" << "%" << "" << "" << "EMP%^" << false;
    QTest::newRow("dot accepts") << "EM^" << "EM" << "<Down><Down>." << "" << ""
        << "EMP_V.^" << false;
    QTest::newRow("semicolon accepts") << "EM^" << "EM" << ";" << "" << "" << "EMP;^" << false;
    QTest::newRow("Up moves back") << "EM^" << "EM" << "<Down><Down><Up><Enter>" << "" << ""
        << "EMPLOYEES^" << false;
    QTest::newRow("caret moved left, whole word replaced") << "x EMPL^ y" << "EMPL"
        << "<Left><Left><Enter>" << "" << "" << "x EMPLOYEES^ y" << false;
    QTest::newRow("Backspace at the word's start") << "a,EM^" << "EM" << "<Left><Left><BS>"
        << "" << "" << "a^EM" << false;
    QTest::newRow("Left at the word's start") << "x EM^" << "EM" << "<Left><Left><Left>" << ""
        << "" << "x^ EM" << false;
    QTest::newRow("Right at the word's end") << "EM^ x" << "EM" << "<Right>" << "" << ""
        << "EM ^x" << false;
    QTest::newRow("Esc closes, text kept") << "FROM EM^" << "EM" << "<Esc>" << "" << ""
        << "FROM EM^" << false;
    QTest::newRow("Ctrl+Space does nothing") << "EM^" << "EM" << "<C-Space>" << "EM" << em4
        << "EM^" << true;
    QTest::newRow("no match: nothing inserted, comma typed") << "EM^" << "EM" << "xz," << ""
        << "" << "EMxz,^" << false;
    QTest::newRow("Home stays in the list") << "EMP^ x" << "EMP" << "<Down><Home><Enter>" << ""
        << "" << "EMP^ x" << false;
    QTest::newRow("End stays in the list") << "EMP^ x" << "EMP" << "<End><Enter>" << "" << ""
        << "EMP_V^ x" << false;
    QTest::newRow("empty filter lists all") << "SELECT ^" << "" << "d" << "d" << "DEPT"
        << "SELECT d^" << true;
}

void TestCodeAssist::keyTable()
{
    QFETCH(QString, text);
    QFETCH(QString, filter);
    QFETCH(QString, keys);
    QFETCH(QString, filterAfter);
    QFETCH(QString, visible);
    QFETCH(QString, textAfter);
    QFETCH(bool, open);

    Fixture f(text);
    f.open(names(), filter);
    type(f.memo, keys);
    QCOMPARE(f.text(), textAfter);
    QCOMPARE(bool(f.memo->codeAssist()), open);
    if (open) {
        QCOMPARE(f.popup->filterText(), filterAfter);
        QCOMPARE(f.visible().join(u','), visible);
        // The filter's caret mirrors the editor's inside the word.
        QCOMPARE(f.popup->filterCaret(), int(filterAfter.size()));
        type(f.memo, QStringLiteral("<Esc>"));
        QCOMPARE(f.text(), textAfter);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.popup); // a closed popup is freed
}

void TestCodeAssist::lazyFilling()
{
    QList<TvnAssistCandidate> many;
    for (int i = 0; i < 250; ++i)
        many.append({QStringLiteral("T%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("TABLE"),
                     45});
    Fixture f(QStringLiteral("SELECT * FROM ^"));
    TvnCodeAssist *popup = f.open(many, QString());
    QCOMPARE(popup->filteredCount(), 250);
    QCOMPARE(popup->topLevelItemCount(), TvnCodeAssist::VisibleLimit);
    QCOMPARE(popup->currentItem()->text(0), QStringLiteral("T000"));

    type(f.memo, QStringLiteral("<Down>"));
    QCOMPARE(popup->topLevelItemCount(), 101);
    QCOMPARE(popup->currentItem()->text(0), QStringLiteral("T001"));
    type(f.memo, QStringLiteral("<PgDn>"));
    QCOMPARE(popup->topLevelItemCount(), 109);
    popup->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(popup->topLevelItemCount(), 115);
    QWheelEvent wheel(QPointF(20, 20), popup->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(popup->viewport(), &wheel);
    QCOMPARE(popup->topLevelItemCount(), 123);
    type(f.memo, QStringLiteral("<End>"));
    QCOMPARE(popup->topLevelItemCount(), 250);
    QCOMPARE(popup->currentItem()->text(0), QStringLiteral("T249"));

    // A new filter starts again from the first hundred of its matches, and
    // the list holds only matching names in their order.
    type(f.memo, QStringLiteral("T1"));
    QCOMPARE(popup->filteredCount(), 100);
    QCOMPARE(popup->topLevelItemCount(), 100);
    QCOMPARE(popup->topLevelItem(0)->text(0), QStringLiteral("T100"));
    QCOMPARE(popup->topLevelItem(99)->text(0), QStringLiteral("T199"));
    type(f.memo, QStringLiteral("<BS><BS>"));
    QCOMPARE(popup->topLevelItemCount(), 100);
    type(f.memo, QStringLiteral("<Down><Down><Down><Enter>"));
    QCOMPARE(f.text(), QStringLiteral("SELECT * FROM T003^"));
}

void TestCodeAssist::imagesStayWithTheirCandidates()
{
    QList<TvnAssistCandidate> list{
        {QStringLiteral("ACCOUNTS"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("BONUS"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("EMP"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("DEPT"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("ENQUEUE"), QStringLiteral("PROCEDURE"), 51},
        {QStringLiteral("ELSE"), QStringLiteral("KEYWORD"), 10},
        {QStringLiteral("EXIT"), QStringLiteral("KEYWORD"), -1},
    };
    for (int i = 0; i < 150; ++i)
        list.append({QStringLiteral("EV%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("VIEW"),
                     47});
    Fixture f(QStringLiteral("^"));
    TvnCodeAssist *popup = f.open(list, QStringLiteral("E"));
    // The fifth candidate is the second item now.
    QCOMPARE(popup->topLevelItem(1)->text(0), QStringLiteral("ENQUEUE"));
    QCOMPARE(iconColour(popup->topLevelItem(0)), imageColour(45).rgb());
    QCOMPARE(iconColour(popup->topLevelItem(1)), imageColour(51).rgb());
    QCOMPARE(iconColour(popup->topLevelItem(2)), imageColour(10).rgb());
    QVERIFY(popup->topLevelItem(3)->icon(0).isNull());
    QCOMPARE(popup->topLevelItem(3)->text(1), QStringLiteral("KEYWORD"));
    type(f.memo, QStringLiteral("<End>"));
    QCOMPARE(popup->topLevelItemCount(), 154);
    QCOMPARE(popup->topLevelItem(153)->text(0), QStringLiteral("EV149"));
    QCOMPARE(iconColour(popup->topLevelItem(153)), imageColour(47).rgb());
    QCOMPARE(popup->topLevelItem(153)->text(1), QStringLiteral("VIEW"));
}

void TestCodeAssist::doubleClickAccepts()
{
    Fixture f(QStringLiteral("FROM EM^"));
    TvnCodeAssist *popup = f.open(names(), QStringLiteral("EM"));
    const QRect rect = popup->visualItemRect(popup->topLevelItem(2));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(popup->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.text(), QStringLiteral("FROM EMP_V^"));
    QVERIFY(!f.memo->codeAssist());
}

void TestCodeAssist::placementUnderTheCaret()
{
    Fixture f(QStringLiteral("SELECT *\n  FROM EM^"));
    const QPoint caret = f.memo->caretPixelPos();
    TvnCodeAssist *popup = f.open(names(), QStringLiteral("EM"));
    const QPoint at = f.memo->viewport()->mapTo(&f.form, caret);
    QCOMPARE(popup->parentWidget(), &f.form);
    QCOMPARE(popup->x(), at.x());
    // Just under the caret's row: the row's text stays readable.
    QVERIFY(popup->y() > at.y());
    QVERIFY(popup->y() <= at.y() + 6);
    QCOMPARE(popup->size(), QSize(f.memo->popupWidth(), f.memo->popupHeight()));
    QCOMPARE(popup->size(), QSize(256, 150));
    // The caret's row is not covered.
    const QRect caretRow(at.x(), at.y() - 4, 4, 4);
    QVERIFY(!popup->geometry().intersects(caretRow));
}

void TestCodeAssist::placementNearTheRightEdge()
{
    // A long row puts the caret near the editor's right edge.
    Fixture f(QStringLiteral("SELECT AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA, EM^"), 480);
    const QPoint caret = f.memo->caretPixelPos();
    const QPoint at = f.memo->viewport()->mapTo(&f.form, caret);
    const int editorRight = f.memo->mapTo(&f.form, QPoint(f.memo->width(), 0)).x();
    QVERIFY2(at.x() + 256 > editorRight - 30, "the caret must stand near the right edge");
    TvnCodeAssist *popup = f.open(names(), QStringLiteral("EM"));
    QCOMPARE(popup->geometry().right() + 1, editorRight - 30);
    QCOMPARE(popup->height(), 150);
    QVERIFY(popup->width() <= f.memo->width());
    QVERIFY(popup->x() >= 0);
}

void TestCodeAssist::resizingIsRememberedByTheEditor()
{
    Fixture f(QStringLiteral("EM^"));
    TvnCodeAssist *popup = f.open(names(), QStringLiteral("EM"));
    const QSize before = popup->size();
    // Drag the bottom-right corner of the frame by (60, 40) ...
    const QPoint corner(popup->width() - 1, popup->height() - 1);
    QTest::mousePress(popup, Qt::LeftButton, {}, corner);
    QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(60, 40)),
                     popup->mapToGlobal(QPointF(corner + QPoint(60, 40))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &move);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, corner + QPoint(60, 40));
    QCOMPARE(popup->size(), before + QSize(60, 40));
    // ... and far below the smallest size.
    const QPoint corner2(popup->width() - 1, popup->height() - 1);
    QTest::mousePress(popup, Qt::LeftButton, {}, corner2);
    QMouseEvent shrink(QEvent::MouseMove, QPointF(corner2 - QPoint(500, 500)),
                       popup->mapToGlobal(QPointF(corner2 - QPoint(500, 500))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &shrink);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, corner2 - QPoint(500, 500));
    QCOMPARE(popup->size(), QSize(TvnCodeAssist::MinWidth, TvnCodeAssist::MinHeight));
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(popup->width() - 1, 50));
    QMouseEvent widen(QEvent::MouseMove, QPointF(popup->width() + 99, 50),
                      popup->mapToGlobal(QPointF(popup->width() + 99, 50)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &widen);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(popup->width() + 99, 50));
    QCOMPARE(popup->size(), QSize(TvnCodeAssist::MinWidth + 100, TvnCodeAssist::MinHeight));
    popup->header()->resizeSection(0, 140);

    type(f.memo, QStringLiteral("<Esc>"));
    QCOMPARE(f.memo->popupWidth(), TvnCodeAssist::MinWidth + 100);
    QCOMPARE(f.memo->popupHeight(), TvnCodeAssist::MinHeight);
    QCOMPARE(f.memo->popupColumnWidth(0), 140);
    // The next popup opens at the remembered size and column width.
    TvnCodeAssist *next = f.open(names(), QStringLiteral("EM"));
    QCOMPARE(next->size(), QSize(TvnCodeAssist::MinWidth + 100, TvnCodeAssist::MinHeight));
    QCOMPARE(next->header()->sectionSize(0), 140);
}

void TestCodeAssist::inputMethodCommitsNarrowTheList()
{
    const QList<TvnAssistCandidate> japanese{
        {QStringLiteral("社員"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("部署"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("社員番号"), QStringLiteral("NUMBER(6)"), 46},
        {QStringLiteral("ｼｬｲﾝ"), QStringLiteral("VIEW"), 47},
    };
    Fixture f(QStringLiteral("SELECT * FROM ^"));
    TvnCodeAssist *popup = f.open(japanese, QString());
    QCOMPARE(f.visible().size(), 4);

    // Text still being composed changes nothing ...
    QInputMethodEvent compose(QStringLiteral("しゃいん"), {});
    QCoreApplication::sendEvent(f.memo, &compose);
    QCOMPARE(popup->filterText(), QString());
    QCOMPARE(f.visible().size(), 4);
    // ... the committed text goes into the editor and the filter alike.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("社員"));
    QCoreApplication::sendEvent(f.memo, &commit);
    QCOMPARE(popup->filterText(), QStringLiteral("社員"));
    QCOMPARE(f.visible(), QStringList({QStringLiteral("社員"), QStringLiteral("社員番号")}));
    QCOMPARE(f.text(), QStringLiteral("SELECT * FROM 社員^"));
    QVERIFY(f.memo->codeAssist());
    // A half-width name compares as typed.
    type(f.memo, QStringLiteral("<BS><BS>"));
    QCOMPARE(f.visible().size(), 4);
    QInputMethodEvent kana;
    kana.setCommitString(QStringLiteral("ｼｬ"));
    QCoreApplication::sendEvent(f.memo, &kana);
    QCOMPARE(f.visible(), QStringList({QStringLiteral("ｼｬｲﾝ")}));
}

void TestCodeAssist::inputMethodAcceptsJapaneseName()
{
    const QList<TvnAssistCandidate> japanese{
        {QStringLiteral("社員"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("社員番号"), QStringLiteral("NUMBER(6)"), 46},
    };
    Fixture f(QStringLiteral("SELECT 社^ FROM 社員"));
    f.open(japanese, QStringLiteral("社"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("員番"));
    QCoreApplication::sendEvent(f.memo, &commit);
    QCOMPARE(f.visible(), QStringList({QStringLiteral("社員番号")}));
    type(f.memo, QStringLiteral(","));
    QCOMPARE(f.text(), QStringLiteral("SELECT 社員番号,^ FROM 社員"));
}

void TestCodeAssist::fullWidthLettersMatchInEitherCase()
{
    const QList<TvnAssistCandidate> names{
        {QStringLiteral("ＥＭＰ表"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("EMP"), QStringLiteral("TABLE"), 45},
        {QStringLiteral("ｅｍａｉｌ"), QStringLiteral("VIEW"), 47},
    };
    Fixture f(QStringLiteral("SELECT * FROM ^"));
    f.open(names, QString());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ｅｍ"));
    QCoreApplication::sendEvent(f.memo, &commit);
    QCOMPARE(f.visible(), QStringList({QStringLiteral("ＥＭＰ表"), QStringLiteral("ｅｍａｉｌ")}));
    type(f.memo, QStringLiteral("<Enter>"));
    QCOMPARE(f.text(), QStringLiteral("SELECT * FROM ＥＭＰ表^"));
}

QTEST_MAIN(TestCodeAssist)
#include "tst_codeassist.moc"
