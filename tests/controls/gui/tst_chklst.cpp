#include "controls/vnchklst.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;
using S = TvnCheckListBox;

class TestCheckListBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rightCheckChecksLeft();
    void leftUncheckClearsRight();
    void grayed();
    void disabledRightIgnoresClicks();
    void spaceTogglesLeft();
    void settersFireNoEvents();
    void snapshot();
    void indexErrors();
    void statesSurviveReparenting();
    void rightToLeftMirrorsTheBoxes();
    void itemHeightFollowsTheFont();
    void disabledBoxesDrawInactive();
    void flatChangesTheBoxes();
    void disabledLeftGraysTheText();
    void picture();

private:
    // The picture of one box (0 left, 1 right) of an item.
    QImage boxImage(int row, int side);
    // Clicks the left (0) or right (1) box of an item.
    void clickBox(int row, int side);
    QWidget *m_window = nullptr;
    TvnCheckListBox *m_list = nullptr;
    QStringList m_events;
};

void TestCheckListBox::init()
{
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_list = new TvnCheckListBox;
    layout->addWidget(m_list);
    m_list->addItems({"SELECT", "INSERT", "UPDATE"});
    m_events.clear();
    connect(m_list, &TvnCheckListBox::ClickCheckL, this, [this] { m_events << "L"; });
    connect(m_list, &TvnCheckListBox::ClickCheckR, this, [this] { m_events << "R"; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestCheckListBox::cleanup()
{
    delete m_window;
}

void TestCheckListBox::clickBox(int row, int side)
{
    const QRect r = m_list->visualRect(m_list->model()->index(row, 0));
    const int box = m_list->boxWidth();
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + side * box + box / 2, r.center().y()));
}

void TestCheckListBox::rightCheckChecksLeft()
{
    clickBox(1, 1);
    QVERIFY(m_list->GetCheckedR(1));
    QVERIFY(m_list->GetCheckedL(1));
    QCOMPARE(m_events, (QStringList{"R", "L"}));
    QVERIFY(!m_list->GetCheckedL(0));
}

void TestCheckListBox::leftUncheckClearsRight()
{
    m_list->SetCheckedL(0, true);
    m_list->SetCheckedR(0, true);
    clickBox(0, 0);
    QCOMPARE(m_list->GetStateL(0), S::cbUnchecked);
    QCOMPARE(m_list->GetStateR(0), S::cbUnchecked);
    QCOMPARE(m_events, (QStringList{"L", "R"}));
    // The text part toggles nothing.
    m_events.clear();
    const QRect r = m_list->visualRect(m_list->model()->index(0, 0));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + 3 * m_list->boxWidth(), r.center().y()));
    QVERIFY(m_events.isEmpty());
}

void TestCheckListBox::grayed()
{
    m_list->setAllowGrayed(true);
    clickBox(0, 0);
    QCOMPARE(m_list->GetStateL(0), S::cbGrayed);
    clickBox(0, 0);
    QCOMPARE(m_list->GetStateL(0), S::cbChecked);
    clickBox(0, 0);
    QCOMPARE(m_list->GetStateL(0), S::cbUnchecked);
    // A grayed right box does not check the left one.
    m_events.clear();
    clickBox(2, 1);
    QCOMPARE(m_list->GetStateR(2), S::cbGrayed);
    QCOMPARE(m_list->GetStateL(2), S::cbUnchecked);
    QCOMPARE(m_events, QStringList{"R"});
}

void TestCheckListBox::disabledRightIgnoresClicks()
{
    m_list->SetEnabledR(1, false);
    QVERIFY(!m_list->GetEnabledR(1));
    QVERIFY(m_list->GetEnabledL(1));
    clickBox(1, 1);
    QCOMPARE(m_list->GetStateR(1), S::cbUnchecked);
    QVERIFY(m_events.isEmpty());
    clickBox(1, 0);
    QVERIFY(m_list->GetCheckedL(1));
    QCOMPARE(m_events, QStringList{"L"});
}

void TestCheckListBox::spaceTogglesLeft()
{
    m_list->setFocus();
    m_list->setCurrentRow(2);
    QTest::keyClick(m_list, Qt::Key_Space);
    QVERIFY(m_list->GetCheckedL(2));
    QCOMPARE(m_events, QStringList{"L"});
}

void TestCheckListBox::settersFireNoEvents()
{
    m_list->SetCheckedL(0, true);
    m_list->SetStateR(1, S::cbGrayed);
    m_list->SetItemData(2, 42);
    QCOMPARE(m_list->ItemData(2), 42);
    QCOMPARE(m_list->ItemData(1), 0);
    QVERIFY(m_events.isEmpty());
    // No linked change either.
    QCOMPARE(m_list->GetStateL(1), S::cbUnchecked);
}

void TestCheckListBox::snapshot()
{
    m_list->SetCheckedL(0, true);
    m_list->SaveValue();
    QVERIFY(!m_list->IsChanged());
    QVERIFY(!m_list->ItemChanged(0));
    QVERIFY(m_list->ItemChanged(-1));
    QVERIFY(m_list->ItemChanged(3));
    clickBox(1, 1);
    QVERIFY(m_list->IsChanged());
    QVERIFY(m_list->ItemChanged(1));
    QVERIFY(!m_list->ItemChanged(0));
    clickBox(1, 0); // unchecks both
    QVERIFY(!m_list->IsChanged());
    m_list->addItem("DELETE");
    QVERIFY(m_list->IsChanged());
    QVERIFY(m_list->ItemChanged(3));
    // Entering the list with AutoSave takes a new snapshot.
    m_list->setAutoSave(true);
    m_list->clearFocus();
    m_list->setFocus(Qt::TabFocusReason);
    QVERIFY(!m_list->IsChanged());
}

void TestCheckListBox::indexErrors()
{
    try {
        m_list->GetStateL(7);
        QFAIL("no error");
    } catch (const EListError &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString::fromUtf8("リストのインデックスが範囲を超えています (7)"));
    }
    QVERIFY_THROWS_EXCEPTION(EListError, m_list->SetCheckedR(-1, true));
    QVERIFY_THROWS_EXCEPTION(EListError, m_list->SetItemData(3, 1));
}

void TestCheckListBox::statesSurviveReparenting()
{
    m_list->SetStateL(0, S::cbChecked);
    m_list->SetStateR(0, S::cbGrayed);
    m_list->SetEnabledL(1, false);
    m_list->SetEnabledR(2, false);
    QWidget other;
    m_list->setParent(&other);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QCOMPARE(m_list->GetStateL(0), S::cbChecked);
    QCOMPARE(m_list->GetStateR(0), S::cbGrayed);
    QVERIFY(!m_list->GetEnabledL(1));
    QVERIFY(!m_list->GetEnabledR(2));
    m_list->setParent(m_window);
}

QImage TestCheckListBox::boxImage(int row, int side)
{
    const QRect r = m_list->visualRect(m_list->model()->index(row, 0));
    const int box = m_list->boxWidth();
    const QImage all = m_list->viewport()->grab().toImage();
    return all.copy(QRect(r.left() + side * box, r.top(), box, r.height()));
}

void TestCheckListBox::rightToLeftMirrorsTheBoxes()
{
    m_list->setLayoutDirection(Qt::RightToLeft);
    const QRect r = m_list->visualRect(m_list->model()->index(0, 0));
    const int box = m_list->boxWidth();
    // The left (grant) box is the rightmost one.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                      QPoint(r.right() - box / 2, r.center().y()));
    QCOMPARE(m_events, QStringList{"L"});
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {},
                      QPoint(r.right() - box - box / 2, r.center().y()));
    QCOMPARE(m_events, (QStringList{"L", "R"}));
    QVERIFY(m_list->GetCheckedL(0) && m_list->GetCheckedR(0));
    // Where the left box is in reading order from the left, nothing.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 2, r.center().y()));
    QCOMPARE(m_events.size(), 2);
}

void TestCheckListBox::itemHeightFollowsTheFont()
{
    const int before = m_list->visualRect(m_list->model()->index(0, 0)).height();
    QFont big = m_list->font();
    big.setPointSize(big.pointSize() * 3);
    m_list->setFont(big);
    QApplication::processEvents();
    const int after = m_list->visualRect(m_list->model()->index(0, 0)).height();
    QVERIFY2(after >= QFontMetrics(big).boundingRect("Wg").height(),
             qPrintable(QString("%1 -> %2").arg(before).arg(after)));
    QVERIFY(after > before);
}

void TestCheckListBox::disabledBoxesDrawInactive()
{
    for (bool flat : {true, false}) {
        m_list->setFlat(flat);
        for (int row = 0; row < 3; ++row) {
            m_list->SetCheckedL(row, true);
            m_list->SetCheckedR(row, true);
        }
        m_list->SetEnabledR(1, false);
        m_list->SetEnabledL(2, false);
        QApplication::processEvents();
        // The same checked box, enabled against disabled.
        QVERIFY2(boxImage(0, 1) != boxImage(1, 1), flat ? "flat right" : "raised right");
        QVERIFY2(boxImage(0, 0) != boxImage(2, 0), flat ? "flat left" : "raised left");
        // A disabled control shows its boxes inactive too.
        const QImage enabledBox = boxImage(0, 0);
        m_list->setEnabled(false);
        QApplication::processEvents();
        QVERIFY(boxImage(0, 0) != enabledBox);
        m_list->setEnabled(true);
        m_list->SetEnabledR(1, true);
        m_list->SetEnabledL(2, true);
    }
}

void TestCheckListBox::flatChangesTheBoxes()
{
    m_list->SetCheckedL(0, true);
    for (int side = 0; side < 2; ++side) {
        m_list->setFlat(true);
        QApplication::processEvents();
        const QImage flat = boxImage(0, side);
        m_list->setFlat(false);
        QApplication::processEvents();
        QVERIFY2(flat != boxImage(0, side), side ? "unchecked box" : "checked box");
    }
}

void TestCheckListBox::disabledLeftGraysTheText()
{
    // The text part of row 0 (enabled) and row 1 (left box disabled) hold
    // the same word, so their pictures differ only by colour.
    m_list->item(1)->setText(m_list->item(0)->text());
    m_list->SetEnabledL(1, false);
    QApplication::processEvents();
    const int box = m_list->boxWidth();
    const QImage all = m_list->viewport()->grab().toImage();
    const auto darkest = [&](int row) {
        const QRect r = m_list->visualRect(m_list->model()->index(row, 0));
        int value = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + 2 * box; x < r.left() + 2 * box + 80; ++x)
                value = std::min(value, qGray(all.pixel(x, y)));
        return value;
    };
    QVERIFY2(darkest(1) > darkest(0) + 40,
             qPrintable(QString("%1 vs %2").arg(darkest(1)).arg(darkest(0))));
}

void TestCheckListBox::picture()
{
    m_list->clear();
    m_list->addItems({"CREATE SESSION", "CREATE TABLE", QString::fromUtf8("DBA (管理者ロール)"),
                      "SELECT ANY TABLE", "UNLIMITED TABLESPACE"});
    m_list->setAllowGrayed(true);
    m_list->SetStateL(0, S::cbChecked);
    m_list->SetStateR(0, S::cbChecked);
    m_list->SetStateL(1, S::cbChecked);
    m_list->SetStateL(2, S::cbChecked);
    m_list->SetStateR(2, S::cbGrayed);
    m_list->SetEnabledR(2, false);
    m_list->SetStateL(3, S::cbChecked);
    m_list->SetEnabledL(3, false);
    m_list->SetEnabledR(3, false);
    m_list->SetEnabledL(4, false);
    for (bool flat : {true, false}) {
        m_list->setFlat(flat);
        m_window->resize(260, 140);
        QApplication::processEvents();
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) +
                             QStringLiteral("/tst_chklst_%1.png").arg(flat ? "flat" : "raised");
        QVERIFY(m_window->grab().save(path));
        qInfo("check list picture written to %s", qPrintable(path));
    }
}

QTEST_MAIN(TestCheckListBox)
#include "tst_chklst.moc"
