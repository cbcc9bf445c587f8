// Tool bars side by side that wrap into rows: where the rows break, and that
// every bar of a band lies whole inside it, with every button shown, at any
// width the band's window gives it.
#include "controls/vntoolrows.h"

#include "layoutcheck.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;

class TestToolRows : public QObject
{
    Q_OBJECT
private slots:
    void rowStarts_data();
    void rowStarts();
    void barsStayInsideTheBand_data();
    void barsStayInsideTheBand();
};

void TestToolRows::rowStarts_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("room");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("no bars") << QList<int>{} << 100 << QList<int>{};
    QTest::newRow("all fit") << QList<int>{30, 30, 40} << 100 << QList<int>{};
    QTest::newRow("one over") << QList<int>{30, 30, 41} << 100 << QList<int>{2};
    QTest::newRow("one a row") << QList<int>{60, 60, 60} << 100 << QList<int>{1, 2};
    QTest::newRow("two and two") << QList<int>{50, 50, 50, 50} << 100 << QList<int>{2};
    QTest::newRow("wider than the room alone") << QList<int>{150, 20, 20} << 100 << QList<int>{1};
    QTest::newRow("wide one after a row") << QList<int>{20, 150, 20} << 100 << QList<int>{1, 2};
}

void TestToolRows::rowStarts()
{
    QFETCH(QList<int>, widths);
    QFETCH(int, room);
    QFETCH(QList<int>, starts);
    QCOMPARE(ToolBarRowStarts(widths, room), starts);
}

void TestToolRows::barsStayInsideTheBand_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::newRow("one row") << 900 << 1;
    QTest::newRow("two rows") << 500 << 2;
    QTest::newRow("a row each") << 200 << 3;
}

void TestToolRows::barsStayInsideTheBand()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    // A window as the tool windows build theirs: the band over a part
    // that takes the rest of the height.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *band = new TvnToolBarRows(&window);
    layout->addWidget(band);
    layout->addWidget(new QPlainTextEdit(&window), 1);
    QList<QToolBar *> bars;
    for (const char *name : {"tolA", "tolB", "tolC"}) {
        auto *bar = new QToolBar(band);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (int i = 0; i < 3; ++i)
            bar->addAction(QStringLiteral("ボタン %1").arg(i));
        band->AddBar(bar);
        bars << bar;
    }
    window.resize(width, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The bars are of one size, under 200 pixels and over 150.
    QVERIFY(bars[0]->sizeHint().width() < 200 && bars[0]->sizeHint().width() * 2 > 300);

    const QStringList hidden = layoutcheck::OverflowingToolBars(&window);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u' ')));
    QSet<int> tops;
    for (QToolBar *bar : bars) {
        QVERIFY2(band->rect().contains(bar->geometry()), qPrintable(bar->objectName()));
        tops << bar->y();
    }
    QCOMPARE(tops.size(), rows);
    QCOMPARE(band->height(), rows * bars[0]->sizeHint().height());
    // The last bar of the last row reaches the band's right edge.
    QCOMPARE(bars.last()->geometry().right(), band->rect().right());
}

QTEST_MAIN(TestToolRows)
#include "tst_toolrows.moc"
