#include "controls/vnchoicelists.h"

#include <QListWidget>
#include <QtTest>

using namespace vn;

class TestChoiceLists : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void moves_data();
    void moves();
    void movedItemsKeepDataAndArriveUnselected();
    void keysAndDoubleClicks_data();
    void keysAndDoubleClicks();

private:
    static QStringList texts(const QListWidget *list);
    // Fills a list with `names` and selects the rows of `selected`.
    static void fill(QListWidget *list, const QStringList &names, const QList<int> &selected);
    QWidget *m_window = nullptr;
    QListWidget *m_available = nullptr;
    QListWidget *m_chosen = nullptr;
};

void TestChoiceLists::init()
{
    m_window = new QWidget;
    m_available = new QListWidget(m_window);
    m_chosen = new QListWidget(m_window);
    for (QListWidget *list : {m_available, m_chosen})
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_chosen->move(0, 200);
    m_window->resize(300, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestChoiceLists::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

QStringList TestChoiceLists::texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void TestChoiceLists::fill(QListWidget *list, const QStringList &names, const QList<int> &selected)
{
    list->addItems(names);
    for (int row : selected)
        list->item(row)->setSelected(true);
}

void TestChoiceLists::moves_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("moved");
    const QStringList none;
    QTest::newRow("nothing selected") << QList<int>{} << false << QStringList{"A", "B", "C", "D"} << none;
    // Neighbours taken one after another: a removal must not skip the next row.
    QTest::newRow("adjacent rows") << QList<int>{1, 2} << false << QStringList{"A", "D"}
                                   << QStringList{"B", "C"};
    QTest::newRow("first and last") << QList<int>{0, 3} << false << QStringList{"B", "C"}
                                    << QStringList{"A", "D"};
    QTest::newRow("all ignores the selection") << QList<int>{2} << true << none
                                               << QStringList{"A", "B", "C", "D"};
}

void TestChoiceLists::moves()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, all);
    QFETCH(QStringList, left);
    QFETCH(QStringList, moved);
    fill(m_available, {"A", "B", "C", "D"}, selected);
    m_chosen->addItem(QStringLiteral("Z"));
    MoveListItems(m_available, m_chosen, all);
    QCOMPARE(texts(m_available), left);
    QCOMPARE(texts(m_chosen), QStringList{QStringLiteral("Z")} + moved);
}

void TestChoiceLists::movedItemsKeepDataAndArriveUnselected()
{
    fill(m_available, {"A", "B"}, {1});
    m_available->item(1)->setData(Qt::UserRole, 42);
    MoveListItems(m_available, m_chosen, false);
    QCOMPARE(m_chosen->count(), 1);
    QCOMPARE(m_chosen->item(0)->data(Qt::UserRole).toInt(), 42);
    QVERIFY(!m_chosen->item(0)->isSelected());
    QVERIFY(m_chosen->selectedItems().isEmpty());
}

void TestChoiceLists::keysAndDoubleClicks_data()
{
    QTest::addColumn<bool>("inChosen");
    QTest::addColumn<int>("key"); // 0: a double-click
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("Enter in available") << false << int(Qt::Key_Return) << QStringList{"A", "C"}
                                        << QStringList{"X", "Y", "B"};
    QTest::newRow("keypad Enter in available") << false << int(Qt::Key_Enter) << QStringList{"A", "C"}
                                               << QStringList{"X", "Y", "B"};
    QTest::newRow("double-click in available") << false << 0 << QStringList{"A", "C"}
                                               << QStringList{"X", "Y", "B"};
    QTest::newRow("Delete in chosen") << true << int(Qt::Key_Delete) << QStringList{"A", "B", "C", "Y"}
                                      << QStringList{"X"};
    QTest::newRow("double-click in chosen") << true << 0 << QStringList{"A", "B", "C", "Y"}
                                            << QStringList{"X"};
    // The keys belong to one side each.
    QTest::newRow("Delete in available") << false << int(Qt::Key_Delete) << QStringList{"A", "B", "C"}
                                         << QStringList{"X", "Y"};
    QTest::newRow("Enter in chosen") << true << int(Qt::Key_Return) << QStringList{"A", "B", "C"}
                                     << QStringList{"X", "Y"};
}

void TestChoiceLists::keysAndDoubleClicks()
{
    QFETCH(bool, inChosen);
    QFETCH(int, key);
    QFETCH(QStringList, available);
    QFETCH(QStringList, chosen);
    fill(m_available, {"A", "B", "C"}, {});
    fill(m_chosen, {"X", "Y"}, {});
    ConnectChoiceLists(m_available, m_chosen);
    QListWidget *list = inChosen ? m_chosen : m_available;
    QListWidgetItem *item = list->item(1);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->setFocus();
    if (key) {
        QTest::keyClick(list, Qt::Key(key));
    } else {
        // A real double-click starts with a click.
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(texts(m_available), available);
    QCOMPARE(texts(m_chosen), chosen);
}

QTEST_MAIN(TestChoiceLists)
#include "tst_choicelists.moc"
