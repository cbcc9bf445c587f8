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

private:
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

QTEST_MAIN(TestCheckListBox)
#include "tst_chklst.moc"
