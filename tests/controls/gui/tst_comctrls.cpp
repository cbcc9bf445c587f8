#include "controls/vncomctrls.h"
#include "controls/vnstsbar.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QtTest>

using namespace vn;

class TestComCtrls : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void headerClicksSort_data();
    void headerClicksSort();
    void sortKeepsSelectionAndCurrent();
    void ownerComparison();
    void copyCaptions_data();
    void copyCaptions();
    void selectAllOnlyWhenMultiSelect();
    void rightAlignedTextsShownRight();
    void sortedListPicture();
    void treeSubItems();
    void treeClickSelects();
    void treeScrollSignal();
    void treePicture();
    void statusBarPanels();
    void statusBarTakesHints();

private:
    void clickHeader(int column);
    QStringList captions() const;
    TvnListView *m_list = nullptr;
};

void TestComCtrls::init()
{
    m_list = new TvnListView;
    m_list->setObjectName("lstObject");
    m_list->AddColumn(QString::fromUtf8("オブジェクト名"), 140);
    m_list->AddColumn(QString::fromUtf8("所有者"), 80);
    m_list->AddColumn(QString::fromUtf8("サイズ(KB)"), 90, Qt::AlignRight);
    m_list->AddItem("EMP", {"SCOTT", "1,200"});
    m_list->AddItem("DEPT", {"SCOTT", "900"});
    m_list->AddItem("T10", {"HR", "n/a"});
    m_list->AddItem("T9", {"HR", "12"});
    m_list->AddItem(QString::fromUtf8("社員"), {"HR"});
    m_list->resize(400, 200);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list));
}

void TestComCtrls::cleanup()
{
    delete m_list;
}

void TestComCtrls::clickHeader(int column)
{
    QHeaderView *h = m_list->header();
    const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
}

QStringList TestComCtrls::captions() const
{
    QStringList out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        out << m_list->topLevelItem(i)->text(0);
    return out;
}

void TestComCtrls::headerClicksSort_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("order");
    const QString shain = QString::fromUtf8("社員");
    // The state starts at +1, so the first click on the captions flips it.
    QTest::newRow("first column once") << QList<int>{0} << -1
                                       << QStringList{shain, "T9", "T10", "EMP", "DEPT"};
    QTest::newRow("first column twice") << QList<int>{0, 0} << 1
                                        << QStringList{"DEPT", "EMP", "T10", "T9", shain};
    // Numbers in the right-aligned column; "n/a" and an empty text count 0.
    QTest::newRow("size ascending") << QList<int>{2} << 3
                                    << QStringList{"T10", shain, "T9", "DEPT", "EMP"};
    QTest::newRow("size descending") << QList<int>{2, 2} << -3
                                     << QStringList{"EMP", "DEPT", "T9", "T10", shain};
    // Another column after a descending one sorts ascending; equal owners
    // keep their previous order.
    QTest::newRow("owner after size") << QList<int>{2, 2, 1} << 2
                                      << QStringList{"T9", "T10", shain, "EMP", "DEPT"};
}

void TestComCtrls::headerClicksSort()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, state);
    QFETCH(QStringList, order);
    QCOMPARE(m_list->SortState(), 1);
    for (int c : clicks)
        clickHeader(c);
    QCOMPARE(m_list->SortState(), state);
    QCOMPARE(captions(), order);
}

void TestComCtrls::sortKeepsSelectionAndCurrent()
{
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->topLevelItem(0)->setSelected(true); // EMP
    m_list->topLevelItem(3)->setSelected(true); // T9
    m_list->setCurrentItem(m_list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate); // DEPT
    clickHeader(2);
    QStringList selected;
    for (QTreeWidgetItem *item : m_list->selectedItems())
        selected << item->text(0);
    selected.sort();
    QCOMPARE(selected, (QStringList{"EMP", "T9"}));
    QCOMPARE(m_list->currentItem()->text(0), QString("DEPT"));
    // A state beyond the columns leaves the order alone.
    const QStringList before = captions();
    m_list->SetSortState(9);
    m_list->Sort();
    QCOMPARE(captions(), before);
}

void TestComCtrls::ownerComparison()
{
    // By caption length, whatever the column.
    QList<int> states;
    m_list->SetCompareFunction([&](const QTreeWidgetItem *a, const QTreeWidgetItem *b, int s) {
        states << s;
        return int(a->text(0).size()) - int(b->text(0).size());
    });
    clickHeader(1);
    QVERIFY(!states.isEmpty());
    QVERIFY(std::all_of(states.begin(), states.end(), [](int s) { return s == 2; }));
    const QStringList order = captions();
    for (int i = 1; i < order.size(); ++i)
        QVERIFY(order[i - 1].size() <= order[i].size());
}

void TestComCtrls::copyCaptions_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("two in list order") << QList<int>{3, 0} << false << QString("EMP\r\nT9");
    QTest::newRow("one, no line end") << QList<int>{1} << false << QString("DEPT");
    QTest::newRow("none leaves the clipboard") << QList<int>{} << false << QString("before");
    QTest::newRow("not while editing") << QList<int>{0} << true << QString("before");
}

void TestComCtrls::copyCaptions()
{
    QFETCH(QList<int>, rows);
    QFETCH(bool, editing);
    QFETCH(QString, clipboard);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QApplication::clipboard()->setText("before");
    for (int r : rows)
        m_list->topLevelItem(r)->setSelected(true);
    if (editing) {
        m_list->topLevelItem(0)->setFlags(m_list->topLevelItem(0)->flags() | Qt::ItemIsEditable);
        m_list->editItem(m_list->topLevelItem(0), 0);
        QVERIFY(m_list->IsEditing());
    }
    m_list->Copy();
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    if (!editing) {
        // Ctrl+C is the same command, not the view's copy of one cell.
        QApplication::clipboard()->setText("before");
        m_list->setFocus();
        QTest::keyClick(m_list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }
}

void TestComCtrls::selectAllOnlyWhenMultiSelect()
{
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->SetSel(0, -1);
    QCOMPARE(m_list->selectedItems().size(), 0);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->SetSel(5, 7); // whatever the arguments
    QCOMPARE(m_list->selectedItems().size(), 5);
    QVERIFY(m_list->updatesEnabled());
}

void TestComCtrls::rightAlignedTextsShownRight()
{
    QCOMPARE(m_list->ColumnAlignment(2), Qt::AlignRight);
    QCOMPARE(m_list->ColumnAlignment(0), Qt::AlignLeft);
    // The short number sits at the right edge of its column: its ink ends
    // near the column's right edge, far from its left edge.
    const QRect cell = m_list->visualItemRect(m_list->topLevelItem(3));
    const int left = m_list->header()->sectionViewportPosition(2);
    const int right = left + m_list->header()->sectionSize(2);
    const QImage image = m_list->viewport()->grab().toImage();
    const QColor bg = image.pixelColor(right - 2, cell.top() + 1);
    int minX = right, maxX = left;
    for (int x = left; x < right; ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (image.pixelColor(x, y) != bg) {
                minX = qMin(minX, x);
                maxX = qMax(maxX, x);
            }
    QVERIFY2(maxX > right - 15, qPrintable(QString("ink ends at %1 of %2").arg(maxX).arg(right)));
    QVERIFY(minX > left + 40);
}

void TestComCtrls::sortedListPicture()
{
    m_list->AddItem("SALGRADE", {"SCOTT", "3,000,000"});
    m_list->AddItem(QString::fromUtf8("部署マスタ"), {QString::fromUtf8("人事"), "64"});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    clickHeader(2);
    clickHeader(2);
    m_list->topLevelItem(1)->setSelected(true);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_comctrls_sorted_list.png");
    QVERIFY(m_list->grab().save(path));
    qInfo("sorted list picture written to %s", qPrintable(path));
    QCOMPARE(m_list->topLevelItem(0)->text(0), QString("SALGRADE"));
}

void TestComCtrls::treeSubItems()
{
    TvnTreeView tree;
    tree.SetHeaderSections({{QString::fromUtf8("名前"), 120},
                            {QString::fromUtf8("タイプ"), 80},
                            {QString::fromUtf8("サイズ"), 60, Qt::AlignRight}});
    TvnTreeNode *root = tree.AddNode(nullptr, "GROUP 1", {"ONLINE"});
    TvnTreeNode *member = tree.AddNode(root, "/u01/redo01.log", {"FILE", "51200", "owner"});
    QCOMPARE(tree.columnCount(), 3);
    QCOMPARE(tree.SectionAlignment(2), Qt::AlignRight);
    QCOMPARE(member->text(1), QString("FILE"));
    QCOMPARE(member->text(2), QString("51200"));
    // The fourth text has no column but is kept.
    QCOMPARE(member->SubItems().size(), 3);
    QCOMPARE(root->text(2), QString());
    // Any change reaches the view.
    QSignalSpy changed(tree.model(), &QAbstractItemModel::dataChanged);
    member->SetSubItem(1, "1024");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(member->text(2), QString("1024"));
    member->SetSubItem(5, "x");
    QCOMPARE(member->SubItems(), (QStringList{"FILE", "1024", "owner", "", "", "x"}));
    member->setText(1, "DIR");
    QCOMPARE(member->SubItems().first(), QString("DIR"));
    QCOMPARE(TvnTreeView::Node(root), root);
    QCOMPARE(TvnTreeView::Node(new QTreeWidgetItem(&tree)), nullptr);
}

void TestComCtrls::treeClickSelects()
{
    TvnTreeView tree;
    tree.SetHeaderSections({{"A", 100}, {"B", 100}});
    TvnTreeNode *a = tree.AddNode(nullptr, "a");
    TvnTreeNode *b = tree.AddNode(nullptr, "b");
    tree.resize(240, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QPoint onB = tree.visualItemRect(b).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, onB);
    QCOMPARE(tree.Selected(), b);
    // Below the last node: nothing selected.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(20, tree.viewport()->height() - 5));
    QCOMPARE(tree.Selected(), nullptr);
    // A right click selects only when asked to.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(a).center());
    QCOMPARE(tree.Selected(), nullptr);
    tree.SetRightClickSelect(true);
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(a).center());
    QCOMPARE(tree.Selected(), a);
}

void TestComCtrls::treeScrollSignal()
{
    TvnTreeView tree;
    for (int i = 0; i < 100; ++i)
        tree.AddNode(nullptr, QString::number(i));
    tree.resize(200, 100);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy scrolled(&tree, &TvnTreeView::Scroll);
    tree.verticalScrollBar()->setValue(10);
    QVERIFY(scrolled.size() >= 1);
}

void TestComCtrls::treePicture()
{
    TvnTreeView tree;
    tree.SetHeaderSections({{QString::fromUtf8("グループ／ファイル名"), 200},
                            {QString::fromUtf8("サイズ(KB)"), 110, Qt::AlignRight},
                            {QString::fromUtf8("状態"), 90}});
    int owned = 0;
    tree.SetCustomDrawSubItem([&](QPainter *p, const QRect &r, TvnTreeNode *node,
                                  QStyle::State, int subItem, bool &defaultDraw) {
        if (subItem == 1 && node->SubItems().value(1) == "INVALID") {
            p->fillRect(r.adjusted(2, 2, -2, -2), QColor(255, 200, 200));
            p->drawText(r.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        QString::fromUtf8("無効"));
            defaultDraw = false;
            ++owned;
        }
    });
    TvnTreeNode *g1 = tree.AddNode(nullptr, "GROUP 1", {"", "CURRENT"});
    tree.AddNode(g1, "/u01/oradata/ORCL/redo01a.log", {"51,200.0", "ONLINE"});
    tree.AddNode(g1, QString::fromUtf8("/u02/データ/とても長い名前のファイル_redo01b.log"),
                 {"51,200.0", "INVALID"});
    TvnTreeNode *g2 = tree.AddNode(nullptr, "GROUP 2", {"", "INACTIVE"});
    tree.AddNode(g2, "/u01/oradata/ORCL/redo02a.log", {"102,400.0", "ONLINE"});
    tree.expandAll();
    tree.resize(420, 160);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.setCurrentItem(g1->child(0));
    const QImage image = tree.grab().toImage();
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_comctrls_tree.png");
    QVERIFY(image.save(path));
    QVERIFY(owned > 0);
    // The owner's colour is on the picture.
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixelColor(x, y) == QColor(255, 200, 200);
    QVERIFY(found);
}

void TestComCtrls::statusBarPanels()
{
    TvnStatusBar bar;
    QCOMPARE(bar.AddPanel(100, Qt::AlignRight), 0);
    QCOMPARE(bar.AddPanel(20, Qt::AlignHCenter), 1);
    QCOMPARE(bar.AddPanel(-1), 2);
    QCOMPARE(bar.PanelCount(), 3);
    bar.SetPanelText(0, QString::fromUtf8("12 オブジェクト"));
    bar.SetPanelText(2, "ready");
    bar.SetPanelText(7, "ignored");
    QCOMPARE(bar.PanelText(0), QString::fromUtf8("12 オブジェクト"));
    QCOMPARE(bar.PanelText(7), QString());
    QCOMPARE(bar.Panel(0)->width(), 100);
    QCOMPARE(bar.Panel(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(bar.Panel(1)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

void TestComCtrls::statusBarTakesHints()
{
    QMainWindow window;
    auto *bar = new TvnStatusBar;
    window.setStatusBar(bar);
    bar->AddPanel(-1);
    auto *button = new QPushButton("x");
    window.setCentralWidget(button);
    QSignalSpy hints(bar, &TvnStatusBar::HintShown);
    // Hovering an action sends its tip up from the menu or tool bar.
    QStatusTipEvent tip(QString::fromUtf8("オブジェクトを開く"));
    QCoreApplication::sendEvent(button, &tip);
    QCOMPARE(bar->currentMessage(), QString());
    QCOMPARE(hints.size(), 1);
    QCOMPARE(hints[0][0].toString(), QString::fromUtf8("オブジェクトを開く"));
    // Without the bar the window would have shown it.
    QMainWindow plain;
    plain.setStatusBar(new QStatusBar);
    auto *other = new QPushButton("y");
    plain.setCentralWidget(other);
    QCoreApplication::sendEvent(other, &tip);
    QCOMPARE(plain.statusBar()->currentMessage(), QString::fromUtf8("オブジェクトを開く"));
}

QTEST_MAIN(TestComCtrls)
#include "tst_comctrls.moc"
