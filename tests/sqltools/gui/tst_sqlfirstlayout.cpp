// The SQL window on a first start, without a saved layout: the result area
// takes at least a third of the window, so that a query's rows can be read
// without moving the splitter; a height the user chose wins over it. The
// window opens at its saved size, as much of it as the work area holds.
#include "sqlfixture.h"

#include "common/vnreg.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>

using namespace vn;
using namespace sqltest;

class TestSQLFirstLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        sqltest::server().start();
        RegisterSQLWindow();
        sqltest::server().main->resize(1400, 1000);
        sqltest::server().main->show();
        QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    }
    void cleanupTestCase() { sqltest::server().stop(); }
    void init()
    {
        SettingsRegistry().deleteKey(SettingsKey(u"GUI\\EXECSQL"_qs));
        m_scott = sqltest::server().logon();
        QVERIFY(m_scott);
    }
    void cleanup() { sqltest::server().closeAll(); }

    void resultAreaTakesAThirdAtLeast()
    {
        TfrmSQL *w = sqltest::server().open(m_scott);
        QVERIFY(w);
        QApplication::processEvents();
        const int results = w->pnlResult->height();
        const int editor = w->pnlSQL->height();
        QVERIFY2(3 * results >= w->height(),
                 qPrintable(u"results %1 of %2"_qs.arg(results).arg(w->height())));
        QVERIFY2(editor >= results / 2, qPrintable(QString::number(editor)));
    }

    void chosenHeightWins()
    {
        TfrmSQL *w = sqltest::server().open(m_scott);
        QVERIFY(w);
        QApplication::processEvents();
        w->splSQL->setSizes({90, w->splSQL->height() - 90});
        QApplication::processEvents();
        const int editor = w->pnlSQL->height();
        QVERIFY(w->parentWidget()->close());
        QApplication::processEvents();
        TfrmSQL *again = sqltest::server().open(m_scott);
        QVERIFY(again);
        QApplication::processEvents();
        QCOMPARE(again->pnlSQL->height(), editor);
    }

    void savedSizeComesBackWithinTheArea_data()
    {
        QTest::addColumn<QSize>("saved");
        QTest::addColumn<bool>("fits");
        QTest::newRow("smaller than the area") << QSize(900, 640) << true;
        QTest::newRow("larger than the area") << QSize(3000, 2500) << false;
    }
    void savedSizeComesBackWithinTheArea()
    {
        QFETCH(QSize, saved);
        QFETCH(bool, fits);
        TvnRegistry &reg = SettingsRegistry();
        reg.OpenKey(SettingsKey(u"GUI\\EXECSQL"_qs));
        reg.WriteInteger(u"Width"_qs, saved.width());
        reg.WriteInteger(u"Height"_qs, saved.height());
        reg.CloseKey();
        TfrmSQL *w = sqltest::server().open(m_scott);
        QVERIFY(w);
        QApplication::processEvents();
        const QRect area = sqltest::server().main->mdiArea->viewport()->rect();
        const QRect frame = w->parentWidget()->geometry();
        QVERIFY2(area.contains(frame), qPrintable(u"%1,%2 %3x%4"_qs.arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())));
        if (fits)
            QCOMPARE(w->size(), saved);
        else
            QCOMPARE(frame.size(), area.size());
    }

private:
    TfrmObject *m_scott = nullptr;
};

QTEST_MAIN(TestSQLFirstLayout)
#include "tst_sqlfirstlayout.moc"
