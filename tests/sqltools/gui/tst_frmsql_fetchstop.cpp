// A large result in the SQL window fetched to its last row, by the frame's
// last-row button and by Ctrl+End in its grid: the status bar says how far
// the fetch is while it runs, an Escape pressed meanwhile stops it where it
// is and the status bar then says how many rows the grid holds.
#include "sqlfixture.h"

#include "controls/vndbgrid.h"
#include "sqltools/rdata.h"

#include <QTimer>
#include <QToolButton>

using namespace vn;
using namespace sqltest;

class TestFrmSQLFetchStop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fetchToTheLastRowStopsOnEscape_data();
    void fetchToTheLastRowStopsOnEscape();
};

void TestFrmSQLFetchStop::initTestCase()
{
    sqltest::server().start();
    RegisterSQLWindow();
    sqltest::server().main->show();
    QApplication::setActiveWindow(sqltest::server().main.get());
    QVERIFY(QTest::qWaitForWindowActive(sqltest::server().main.get()));
}

void TestFrmSQLFetchStop::cleanupTestCase()
{
    sqltest::server().stop();
}

void TestFrmSQLFetchStop::fetchToTheLastRowStopsOnEscape_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<int>("escapeAtStep");
    QTest::newRow("last-row button, Escape") << true << 3;
    QTest::newRow("Ctrl+End, Escape") << false << 2;
    QTest::newRow("last-row button to the end") << true << 0;
    QTest::newRow("Ctrl+End to the end") << false << 0;
}

void TestFrmSQLFetchStop::fetchToTheLastRowStopsOnEscape()
{
    QFETCH(bool, button);
    QFETCH(int, escapeAtStep);
    const int total = 200000;
    TfrmObject *scott = sqltest::server().logon();
    QVERIFY(scott);
    const auto closeAll = qScopeGuard([] { sqltest::server().closeAll(); });
    Messages messages;
    TfrmSQL *w = sqltest::server().open(scott);
    QVERIFY(w);
    w->parentWidget()->resize(900, 620);
    run(w, u"SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= %1"_qs.arg(total));
    QCOMPARE(w->ResultFrames.size(), 1);
    TfraData *frame = w->ResultFrames.first();
    QTRY_VERIFY(frame->isVisible());
    TvnDBGridV *grid = frame->grdData1;
    QVERIFY(frame->qryData->Active());
    TfrmMain *main = sqltest::server().main.get();

    // The frame's report runs first; the status bar is read after it, and
    // an Escape pressed there comes through the window system's path into
    // the poll that follows the report.
    QStringList during;
    const auto shown = grid->OnFetchProgress;
    grid->OnFetchProgress = [&](TvnCustomDBGrid::TFetchStage stage, int records) {
        shown(stage, records);
        if (stage != TvnCustomDBGrid::TFetchStage::Fetching)
            return;
        during << main->StatusText(2);
        if (during.size() == escapeAtStep)
            QTimer::singleShot(0, main, [main] { QTest::keyClick(main->windowHandle(), Qt::Key_Escape); });
    };
    if (button) {
        QVERIFY(frame->btnLast->isVisible());
        QTest::mouseClick(frame->btnLast, Qt::LeftButton);
    } else {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetCellRect(1, 1).center());
        QTest::keyClick(main->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    }
    grid->OnFetchProgress = shown;

    QVERIFY(!during.isEmpty());
    for (const QString &text : std::as_const(during))
        QVERIFY2(text.contains(u"件処理中..."_qs) && text.contains(u"[ESC]キーを押すと処理を中断"_qs),
                 qPrintable(text));
    const int held = frame->qryData->RecNo();
    if (escapeAtStep > 0) {
        QCOMPARE(during.size(), escapeAtStep);
        QVERIFY(held < total);
        QVERIFY(!frame->qryData->Eof());
        QCOMPARE(main->StatusText(2), u"%1件まで取得して中断しました。"_qs.arg(held));
    } else {
        QCOMPARE(held, total);
        QCOMPARE(main->StatusText(2), u"%1件を取得しました。"_qs.arg(total));
    }
    QCOMPARE(frame->qryData->FieldByName(u"N"_qs)->AsString(), QString::number(held));
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(u'\n')));
    // The window goes on: the same text runs again.
    run(w, u"SELECT LEVEL N FROM DUAL CONNECT BY LEVEL <= 3"_qs);
    QCOMPARE(rows(w->ResultFrames.first()), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
}

QTEST_MAIN(TestFrmSQLFetchStop)
#include "tst_frmsql_fetchstop.moc"
