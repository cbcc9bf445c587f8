// The SQL window against the simulator through its real widgets: scripts
// cut at "/" lines, one page per query, the rows-processed box, bind
// variables in and out, errors placed in the text and the choice to go on,
// partial runs, the plan, DBMS_OUTPUT, the history, the stop of a running
// statement, the connection box, files, and pictures.
#include "sqlfixture.h"

#include "../../controls/gui/layoutcheck.h"
#include "../../controls/gui/modalscript.h"
#include "../../platform/filebytes.h"
#include "../../platform/filesizelimit.h"
#include "../../platform/savetarget.h"

#include "controls/vncomctrls.h"
#include "controls/vndbgrid.h"
#include "controls/vngrid.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "platform/vnevents.h"
#include "sqltools/fexecproc.h"
#include "sqltools/ffield.h"
#include "sqltools/fsqllog.h"
#include "sqltools/rexplan.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace vn;
using namespace sqltest;

class TestFrmSQL : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openedForTheConnection();
    void mixedScriptReachesTheServer();
    void tabsInLiteralsReachTheServer_data();
    void tabsInLiteralsReachTheServer();
    void lineBreaksInLiteralsReachTheServerAsTyped();
    void pagesAndBoxes_data();
    void pagesAndBoxes();
    void runAgainRefillsTheSamePages();
    void statementsWithoutRowsShareAFrame();
    void pagesShowBeforeTheRunEnds();
    void pagesMakeTheirGridsWhenFirstShown();
    void bindVariablesAskFirstThenBind();
    void plsqlOutValuesComeBack();
    void errorIsPlacedAndTheUserMayGoOn_data();
    void errorIsPlacedAndTheUserMayGoOn();
    void partialSelectionRunsOnlyItsLines();
    void errorInASelectionIsPlacedInTheEditor();
    void statusShowsTheTimeWhereTheUserLooks();
    void planInsteadOfResults();
    void dbmsOutputLines();
    void historyRecordsModifiedRunsOnly();
    void stopBreaksARunningStatement_data();
    void stopBreaksARunningStatement();
    void inputDuringAStatementStartsNothing();
    void closingDuringAStatementRefusesOnlyWhatItNeeds();
    void logoffNamesEveryWindowItClosedAndTheLogon();
    void userCommandOpensAndRuns();
    void twoWindowsOnOneConnection();
    void connectionBoxAndClosingConnection();
    void openSaveAndDrop();
    void openedScriptKeepsItsEncodingAndLineEnds();
    void openedFileIsSavedBackByteForByte_data();
    void openedFileIsSavedBackByteForByte();
    void fileThatCannotBeShownWholeIsRefused_data();
    void fileThatCannotBeShownWholeIsRefused();
    void saveThatFailsLeavesTheFileWhole();
    void saveKeepsTheOldFileOrWritesThroughTheLink_data();
    void saveKeepsTheOldFileOrWritesThroughTheLink();
    void mixedLineEndsMoveWithTheirLines();
    void buttonLettersPressTheButtonsNotTheEditor();
    void resultTabsFitTheirCaptions();
    void layoutIsKept();
    void pictures();
    void toolBarsWholeAtTheOpeningSize();
    void valuesReachTheUserWhole();

private:
    TfrmSQL *window(TfrmObject *connection = nullptr);
    TfrmObject *m_scott = nullptr;
    std::unique_ptr<Messages> m_messages;
    QTemporaryDir m_files;
};

void TestFrmSQL::initTestCase()
{
    sqltest::server().start();
    RegisterSQLWindow();
    sqltest::server().main->show();
}

void TestFrmSQL::cleanupTestCase()
{
    sqltest::server().stop();
}

void TestFrmSQL::init()
{
    Settings().Option.UsePartial = true;
    Settings().Option.SQLBuf = 32;
    sqltest::server().resetItems();
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
    m_messages = std::make_unique<Messages>();
}

void TestFrmSQL::cleanup()
{
    m_messages.reset();
    sqltest::server().closeAll();
    m_scott = nullptr;
}

TfrmSQL *TestFrmSQL::window(TfrmObject *connection)
{
    TfrmSQL *w = sqltest::server().open(connection ? connection : m_scott);
    if (w)
        w->parentWidget()->resize(900, 620);
    return w;
}

void TestFrmSQL::openedForTheConnection()
{
    TfrmSQL *w = window();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"SQL 実行 - SCOTT @ "_qs + QLatin1String(sqltest::kAlias));
    QCOMPARE(w->ObjectWindow(), m_scott);
    QCOMPARE(w->cmbDBName->currentText(), m_scott->ConnectionKey());
    QCOMPARE(w->HistoryPosition, -1);
    QVERIFY(w->grdParam->isHidden());
    QVERIFY(w->pagExplan->isHidden());
    QCOMPARE(pages(w), QStringList{u"結果"_qs});
    // Nothing to run in an empty editor; saving needs text too.
    QVERIFY(!w->actExec->isEnabled());
    QVERIFY(!w->actSave->isEnabled());
    QVERIFY(!w->actStop->isEnabled());
    w->txtSQL->setText(u"\r\n"_qs);
    QVERIFY(!w->actExec->isEnabled());
    QVERIFY(w->actSave->isEnabled());
    w->txtSQL->setText(u"SELECT 1 FROM DUAL"_qs);
    QVERIFY(w->actExec->isEnabled());
    // The main window's action opens another one.
    sqltest::server().main->findChild<QAction *>(u"actViewSQL"_qs)->trigger();
    int count = 0;
    for (QWidget *form : sqltest::server().main->ChildForms())
        count += qobject_cast<TfrmSQL *>(form) != nullptr;
    QCOMPARE(count, 2);
}

void TestFrmSQL::mixedScriptReachesTheServer()
{
    TfrmSQL *w = window();
    run(w, u"REM the whole road\r\n"
           "INSERT INTO SW_ITEMS VALUES (10, 'ten')\r\n"
           "/\r\n"
           "BEGIN\r\n"
           "  INSERT INTO SW_ITEMS VALUES (11, 'eleven');\r\n"
           "  UPDATE SW_ITEMS SET NAME = 'TEN' WHERE ID = 10;\r\n"
           "END;\r\n"
           "/\r\n"
           "SELECT ID, NAME FROM SW_ITEMS ORDER BY ID;\r\n"
           "/\r\n"
           "UPDATE SW_ITEMS SET NAME = UPPER(NAME) WHERE ID < 3\r\n"
           "/\r\n"
           "SELECT COUNT(*) FROM SW_ITEMS\r\n"
           "/\r\n"
           "COMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT ID || '=' || NAME FROM SW_ITEMS ORDER BY ID"_qs),
             (QStringList{u"1=ONE"_qs, u"2=TWO"_qs, u"10=TEN"_qs, u"11=eleven"_qs}));
    QCOMPARE(w->StatementCount, 6);
    QCOMPARE(w->ResultPageCount, 2);
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs}));
    QCOMPARE(rows(w->fraData),
             (QStringList{u"1|one"_qs, u"2|two"_qs, u"10|TEN"_qs, u"11|eleven"_qs}));
    QCOMPARE(rows(w->ResultFrames.at(4)), QStringList{u"4"_qs});
    QCOMPARE(w->ResultFrames.at(4)->objectName(), u"fraData4"_qs);
    // A box for each statement that is not a query; the last offers no
    // check box because nothing follows it.
    const QStringList boxes = m_messages->texts();
    QCOMPARE(boxes.size(), 4);
    QCOMPARE(boxes.at(0), sqlwindow::RowsProcessedText(1));
    QCOMPARE(boxes.at(2), sqlwindow::RowsProcessedText(2));
    QCOMPARE(m_messages->shown.at(0).checks, QStringList{u"以降の結果ダイアログを表示しない"_qs});
    QVERIFY(m_messages->shown.at(3).checks.isEmpty());
    QVERIFY(sqltest::server().main->StatusText(2).startsWith(u"処理時間："_qs));
}

void TestFrmSQL::tabsInLiteralsReachTheServer_data()
{
    // An apostrophe before the literal, in a comment or a quoted name, opens
    // no literal.
    QTest::addColumn<QString>("script");
    QTest::newRow("line comment") << u"SELECT -- the user's note\n'a\tb' X FROM DUAL"_qs;
    QTest::newRow("block comment") << u"SELECT /* don't */ 'a\tb' X FROM DUAL"_qs;
    QTest::newRow("quoted name") << u"SELECT 1 \"it's\", 'a\tb' X FROM DUAL"_qs;
}

void TestFrmSQL::tabsInLiteralsReachTheServer()
{
    QFETCH(QString, script);
    TfrmSQL *w = window();
    run(w, script);
    QVERIFY(w->fraData->qryData->Active());
    QCOMPARE(w->fraData->qryData->FieldByName(u"X"_qs)->AsString(), u"a\tb"_qs);
}

void TestFrmSQL::lineBreaksInLiteralsReachTheServerAsTyped()
{
    sqltest::server().exec("SCOTT", "CREATE TABLE SW_LB (ID NUMBER, V VARCHAR2(20))");
    auto drop = qScopeGuard([] { sqltest::server().exec("SCOTT", "DROP TABLE SW_LB"); });
    TfrmSQL *w = window();
    sqltest::server().clearJournal();
    // The editor holds LF; a "/" line inside the literal ends nothing.
    run(w, u"INSERT INTO SW_LB VALUES (1, 'a\n/\nb')\n/\n"
           "INSERT INTO SW_LB VALUES (2, 'a' || CHR(10) || 'b')\n/\nCOMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT ID FROM SW_LB WHERE V = 'a' || CHR(10) || '/' || "
                                      "CHR(10) || 'b'"_qs),
             QStringList{u"1"_qs});
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM SW_LB WHERE INSTR(V, CHR(13)) > 0"_qs),
             QStringList{u"0"_qs});
    // A query whose literal spans lines finds the row typed with LF.
    run(w, u"SELECT ID FROM SW_LB WHERE V = 'a\nb'"_qs);
    QCOMPARE(rows(w->fraData), QStringList{u"2"_qs});
    for (const QString &sql : sqltest::server().journal().filter(u"SW_LB"_qs))
        QVERIFY2(!sql.contains(u'\r'), qPrintable(sql));
}

void TestFrmSQL::pagesAndBoxes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QStringList>("firstRows");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("statements");
    QTest::newRow("two queries")
        << u"SELECT NAME FROM SW_ITEMS WHERE ID = 1\r\n/\r\nSELECT NAME FROM SW_ITEMS WHERE ID = 2"_qs
        << QStringList{u"結果"_qs, u"結果2"_qs} << QStringList{u"one"_qs} << 0 << 2;
    QTest::newRow("update then query")
        << u"UPDATE SW_ITEMS SET NAME = 'x' WHERE ID = 2\r\n/\r\nSELECT NAME FROM SW_ITEMS ORDER BY ID"_qs
        << QStringList{u"結果"_qs} << QStringList{u"one"_qs, u"x"_qs} << 1 << 2;
    QTest::newRow("slash between blanks ends")
        << u"SELECT 'a' FROM DUAL\r\n   /   \r\nSELECT 'b' FROM DUAL"_qs
        << QStringList{u"結果"_qs, u"結果2"_qs} << QStringList{u"a"_qs} << 0 << 2;
    QTest::newRow("REM only statement is skipped")
        << u"REM nothing here\r\n\r\nREMARK nor here\r\n/\r\nSELECT 'c' FROM DUAL"_qs
        << QStringList{u"結果"_qs} << QStringList{u"c"_qs} << 0 << 1;
    QTest::newRow("REM note trimmed at both ends")
        << u"REM head note\r\nSELECT 'd' FROM DUAL\r\nrem tail note"_qs << QStringList{u"結果"_qs}
        << QStringList{u"d"_qs} << 0 << 1;
    QTest::newRow("tab in a literal is data")
        << u"SELECT\tCOUNT(*) FROM DUAL WHERE 'a\tb' = 'a' || CHR(9) || 'b'"_qs
        << QStringList{u"結果"_qs} << QStringList{u"1"_qs} << 0 << 1;
}

void TestFrmSQL::pagesAndBoxes()
{
    QFETCH(QString, script);
    QFETCH(QStringList, pages);
    QFETCH(QStringList, firstRows);
    QFETCH(int, boxes);
    QFETCH(int, statements);
    TfrmSQL *w = window();
    run(w, script);
    QCOMPARE(sqltest::pages(w), pages);
    QCOMPARE(rows(w->fraData), firstRows);
    QCOMPARE(int(m_messages->shown.size()), boxes);
    QCOMPARE(w->StatementCount, statements);
    if (boxes > 0)
        QCOMPARE(m_messages->shown.first().checks,
                 QStringList{u"以降の結果ダイアログを表示しない"_qs});
    // A second run starts afresh: its own pages only.
    run(w, u"SELECT 'again' FROM DUAL"_qs);
    QCOMPARE(sqltest::pages(w), QStringList{u"結果"_qs});
    QCOMPARE(rows(w->fraData), QStringList{u"again"_qs});
    QCOMPARE(w->ResultFrames.size(), 1);
    QCOMPARE(w->findChildren<TfraData *>().size(), 1);
}

void TestFrmSQL::runAgainRefillsTheSamePages()
{
    TfrmSQL *w = window();
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    // The third page shows a join: read-only, its update button goes up.
    run(w, u"SELECT 'a' FROM DUAL\r\n/\r\nSELECT 'b' FROM DUAL\r\n/\r\n"
           "SELECT A.NAME FROM SW_ITEMS A, SW_ITEMS B WHERE A.ID = B.ID ORDER BY 1"_qs);
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs, u"結果3"_qs}));
    const QPointer<TfraData> second = w->ResultFrames.at(1);
    const QPointer<TfraData> third = w->ResultFrames.at(2);
    QVERIFY(third->qryData->ReadOnly());
    QVERIFY(!third->UpdateMode());
    third->SortByField(0);
    QVERIFY(!third->SortColumn().isEmpty());

    // While the next run's first statement runs, the last run's rows are
    // gone from the other pages.
    QStringList seenWhileRunning;
    sqltest::server().exec("SCOTT", "CREATE OR REPLACE FUNCTION SW_PEEK RETURN NUMBER IS BEGIN "
                           "DBMS_LOCK.SLEEP(0.3); RETURN 1; END;");
    QTimer timer;
    onceWhileRunning(timer, w, [&] {
        for (TfraData *f : {second.data(), third.data()})
            if (f->qryData->Active())
                seenWhileRunning << f->objectName();
    });
    run(w, u"SELECT SW_PEEK FROM DUAL\r\n/\r\nUPDATE SW_ITEMS SET NAME = 'x' WHERE ID = 9\r\n/\r\n"
           "SELECT ID, NAME FROM SW_ITEMS ORDER BY ID\r\n/\r\nROLLBACK"_qs);
    QVERIFY(!timer.isActive());
    QVERIFY2(seenWhileRunning.isEmpty(), qPrintable(seenWhileRunning.join(u',')));

    // Two pages this time: the second is the same frame with the new rows,
    // the third is gone.
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs}));
    QCOMPARE(rows(w->fraData), QStringList{u"1"_qs});
    QVERIFY(second);
    QVERIFY(!third);
    QCOMPARE(w->pagData->widget(1)->findChild<TfraData *>(), second.data());
    QCOMPARE(rows(second), (QStringList{u"1|one"_qs, u"2|two"_qs}));
    QCOMPARE(w->findChildren<TfraData *>().size(), 2);

    // A kept frame starts as a new one: editable again, no sort.
    run(w, u"SELECT 'a' FROM DUAL\r\n/\r\nSELECT 'b' FROM DUAL\r\n/\r\n"
           "SELECT ID, NAME FROM SW_ITEMS ORDER BY ID"_qs);
    TfraData *again = w->ResultFrames.at(2);
    QCOMPARE(w->ResultFrames.at(1), second.data());
    QVERIFY(again->UpdateMode());
    QVERIFY(!again->qryData->ReadOnly());
    QVERIFY(again->SortColumn().isEmpty());
    QCOMPARE(again->objectName(), u"fraData2"_qs);
    QCOMPARE(rows(again), (QStringList{u"1|one"_qs, u"2|two"_qs}));

    // A run that ends at its first statement leaves the first page only.
    m_messages->checks[u"処理を続行する"_qs] = false;
    run(w, u"SELECT NOPE FROM DUAL\r\n/\r\nSELECT 'b' FROM DUAL"_qs);
    QCOMPARE(pages(w), QStringList{u"結果"_qs});
    QCOMPARE(w->findChildren<TfraData *>().size(), 1);
    sqltest::server().exec("SCOTT", "DROP FUNCTION SW_PEEK");
}

void TestFrmSQL::statementsWithoutRowsShareAFrame()
{
    TfrmSQL *w = window();
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    run(w, u"SELECT 'a' FROM DUAL\r\n/\r\nINSERT INTO SW_ITEMS VALUES (5, 'five')\r\n/\r\n"
           "UPDATE SW_ITEMS SET NAME = 'FIVE' WHERE ID = 5\r\n/\r\n"
           "SELECT NAME FROM SW_ITEMS WHERE ID = 5\r\n/\r\nCOMMIT"_qs);
    QCOMPARE(w->StatementCount, 5);
    QCOMPARE(w->ResultFrames.size(), 5);
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs}));
    // The insert, the update and the query ran in one frame, which the query
    // kept; the commit's frame has no page and waits for the next run.
    QCOMPARE(w->ResultFrames.at(1), w->ResultFrames.at(3));
    QCOMPARE(w->ResultFrames.at(2), w->ResultFrames.at(3));
    QCOMPARE(w->ResultFrames.at(3)->objectName(), u"fraData3"_qs);
    QCOMPARE(rows(w->ResultFrames.at(3)), QStringList{u"FIVE"_qs});
    QVERIFY(w->ResultFrames.at(4) != w->ResultFrames.at(3));
    QVERIFY(!w->ResultFrames.at(4)->parent());
    QCOMPARE(w->ResultFrames.at(4)->objectName(), u"fraData4"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT NAME FROM SW_ITEMS WHERE ID = 5"_qs), QStringList{u"FIVE"_qs});
    QCOMPARE(w->findChildren<TfraData *>().size(), 2);
}

void TestFrmSQL::pagesShowBeforeTheRunEnds()
{
    TfrmSQL *w = window();
    const QString two = u"SELECT 'a' FROM DUAL\r\n/\r\nSELECT 'b' FROM DUAL\r\n/\r\n"_qs;
    // While a later statement runs.
    QStringList seen;
    QTimer timer;
    onceWhileRunning(timer, w, [&] { seen = pages(w); }, 2);
    run(w, two + u"BEGIN DBMS_LOCK.SLEEP(0.3); END;"_qs);
    QVERIFY(!timer.isActive());
    QCOMPARE(seen, (QStringList{u"結果"_qs, u"結果2"_qs}));

    // When a box asks about a failed statement, in a new window.
    TfrmSQL *other = window();
    QVERIFY(other != w);
    m_messages->onShow = [&] { seen = pages(other); };
    m_messages->checks[u"処理を続行する"_qs] = false;
    run(other, two + u"SELECT NOPE FROM DUAL"_qs);
    QCOMPARE(seen, (QStringList{u"結果"_qs, u"結果2"_qs}));
    QCOMPARE(rows(other->ResultFrames.at(1)), QStringList{u"b"_qs});
    m_messages->onShow = nullptr;
}

namespace
{
// What a frame's visible grid shows: its rows, fields joined by tabs.
QStringList gridRows(TfraData *frame)
{
    TvnCustomDBGrid *g = frame->VisibleGrid();
    g->SelectAll();
    const QStringList out = g->SelectionText().split(u"\r\n"_qs, Qt::SkipEmptyParts);
    g->SelectedRows()->Clear();
    return out;
}

// The same rows as the second session reads them.
QStringList itemsFrom(int id)
{
    return sqltest::server().column(
        u"SELECT ID || CHR(9) || NAME FROM SW_ITEMS WHERE ID >= %1 ORDER BY ID"_qs.arg(id));
}

bool madeWidgets(TfraData *frame)
{
    return frame->HasWidgets() && frame->findChild<TvnCustomDBGrid *>() &&
           frame->findChild<QToolButton *>(u"btnUpdate"_qs);
}

// Files dropped on a widget as a real drag drops them: the drop goes to the
// widget that took the drag's entry. True when both were taken.
bool dropFiles(QWidget *target, const QStringList &files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}
} // namespace

void TestFrmSQL::pagesMakeTheirGridsWhenFirstShown()
{
    for (int id = 3; id <= 9; ++id)
        sqltest::server().exec("SCOTT", "INSERT INTO SW_ITEMS VALUES (" + std::to_string(id) + ", 'n" +
                                   std::to_string(id) + "')");
    sqltest::server().exec("SCOTT", "COMMIT");
    const auto restore = qScopeGuard(
        [before = Settings().Option.DataColWidthV] { Settings().Option.DataColWidthV = before; });
    Settings().Option.DataColWidthV = 3;
    TfrmSQL *w = window();
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    // Six queries, a join (read-only) third, and a statement without rows
    // whose frame goes on to the next query.
    QString script;
    for (int id = 1; id <= 6; ++id) {
        if (id == 3)
            script += u"SELECT A.ID, A.NAME FROM SW_ITEMS A, SW_ITEMS B WHERE A.ID = B.ID "
                      "AND A.ID >= 3 ORDER BY 1\r\n/\r\n"_qs;
        else
            script += u"SELECT ID, NAME FROM SW_ITEMS WHERE ID >= %1 ORDER BY ID\r\n/\r\n"_qs.arg(id);
        if (id == 4)
            script += u"UPDATE SW_ITEMS SET NAME = NAME WHERE ID = 0\r\n/\r\n"_qs;
    }
    run(w, script + u"ROLLBACK"_qs);
    QCOMPARE(w->ResultPageCount, 6);
    QCOMPARE(w->pagData->currentIndex(), 0);
    QVERIFY(madeWidgets(w->fraData));
    QCOMPARE(gridRows(w->fraData), itemsFrom(1));
    QList<QPointer<TfraData>> frames;
    for (int page = 1; page < 6; ++page) {
        auto *frame = w->pagData->widget(page)->findChild<TfraData *>();
        QVERIFY(frame);
        frames << frame;
        // Rows fetched, widgets not made.
        QVERIFY2(!frame->HasWidgets(), qPrintable(frame->objectName()));
        QVERIFY(!frame->findChild<QWidget *>());
        QCOMPARE(rows(frame).size(), itemsFrom(page + 1).size());
    }

    // Shown, a page makes its widgets: the grid binds the rows, the columns
    // keep the width limit and a read-only result's update button is up.
    w->pagData->setCurrentIndex(2);
    QApplication::processEvents();
    QVERIFY(madeWidgets(frames.at(1)));
    QVERIFY(frames.at(1)->grdData1->isVisible());
    // The frame fills its page, and follows it when the window changes size.
    QWidget *page = w->pagData->widget(2);
    QVERIFY(!page->rect().isEmpty());
    QCOMPARE(frames.at(1)->geometry(), page->rect());
    w->parentWidget()->resize(w->parentWidget()->size() + QSize(80, 60));
    QApplication::processEvents();
    QCOMPARE(frames.at(1)->geometry(), page->rect());
    QVERIFY(!frames.at(1)->btnUpdate->isChecked());
    QCOMPARE(gridRows(frames.at(1)), itemsFrom(3));
    const int limit = QFontMetrics(frames.at(1)->grdData1->font()).horizontalAdvance(u"AAA"_qs);
    QCOMPARE(frames.at(1)->grdData1->Columns()->GetItem(1)->GetWidth(), limit);
    w->pagData->setCurrentIndex(3);
    QVERIFY(madeWidgets(frames.at(2)));
    QVERIFY(frames.at(2)->btnUpdate->isChecked());
    QCOMPARE(gridRows(frames.at(2)), itemsFrom(4));
    for (int i : {0, 3, 4})
        QVERIFY2(!frames.at(i)->HasWidgets(), qPrintable(frames.at(i)->objectName()));
    // Asked for its grid, a frame makes it without being shown.
    QCOMPARE(gridRows(frames.at(4)), itemsFrom(6));
    QVERIFY(!frames.at(4)->isVisible());

    // Run again on changed rows in the other grid type: every page shows
    // the new rows, in the new type when its widgets are made afterwards.
    sqltest::server().exec("SCOTT", "UPDATE SW_ITEMS SET NAME = UPPER(NAME)");
    sqltest::server().exec("SCOTT", "COMMIT");
    w->fraData->btnGridTypeClick();
    run(w, script + u"ROLLBACK"_qs);
    QCOMPARE(w->ResultPageCount, 6);
    for (int page = 1; page < 6; ++page)
        QCOMPARE(w->pagData->widget(page)->findChild<TfraData *>(), frames.at(page - 1).data());
    QVERIFY(!frames.at(3)->HasWidgets());
    w->pagData->setCurrentIndex(4);
    QVERIFY(madeWidgets(frames.at(3)));
    QVERIFY(frames.at(3)->grdData2->isVisible());
    QVERIFY(!frames.at(3)->grdData1->isVisible());
    for (int page : {1, 3, 4, 5}) {
        w->pagData->setCurrentIndex(page);
        QCOMPARE(gridRows(frames.at(page - 1)), itemsFrom(page + 1));
    }

    // A shorter run frees the pages it does not fill, made or not, and the
    // window closes with its frames.
    run(w, u"SELECT ID, NAME FROM SW_ITEMS WHERE ID >= 8 ORDER BY ID\r\n/\r\n"
           "SELECT ID, NAME FROM SW_ITEMS WHERE ID >= 9"_qs);
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs}));
    QCOMPARE(w->findChildren<TfraData *>().size(), 2);
    for (int i = 1; i < 5; ++i)
        QVERIFY(!frames.at(i));
    w->pagData->setCurrentIndex(1);
    QCOMPARE(gridRows(frames.at(0)), itemsFrom(9));
    QPointer<TfrmSQL> alive(w);
    w->CloseForm();
    for (int i = 0; alive && i < 100; ++i)
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
}

void TestFrmSQL::bindVariablesAskFirstThenBind()
{
    TfrmSQL *w = window();
    sqltest::server().clearJournal();
    run(w, u"SELECT NAME FROM SW_ITEMS WHERE ID = :ID"_qs);
    QVERIFY(w->grdParam->isVisible());
    QCOMPARE(w->grdParam->RowCount(), 2);
    QCOMPARE(w->grdParam->Cells(0, 0), u"バインド変数名"_qs);
    QCOMPARE(w->grdParam->Cells(1, 0), u"値"_qs);
    QCOMPARE(w->grdParam->Cells(0, 1), u"ID"_qs);
    QCOMPARE(sqltest::server().main->StatusText(2), u"バインド変数値を入力して下さい。"_qs);
    QVERIFY(sqltest::server().journal().filter(u"SW_ITEMS"_qs).isEmpty());
    QVERIFY(m_messages->shown.isEmpty());
    QCOMPARE(w->StatementCount, 1);

    w->grdParam->SetCells(1, 1, u"2"_qs);
    run(w, w->txtSQL->text());
    QCOMPARE(rows(w->fraData), QStringList{u"two"_qs});
    // The values stay for the next run ...
    run(w, w->txtSQL->text());
    QCOMPARE(rows(w->fraData), QStringList{u"two"_qs});
    // ... but a renamed variable asks again with an empty value.
    run(w, u"SELECT NAME FROM SW_ITEMS WHERE ID = :KEY"_qs);
    QCOMPARE(w->grdParam->Cells(0, 1), u"KEY"_qs);
    QCOMPARE(w->grdParam->Cells(1, 1), QString());
    QCOMPARE(sqltest::server().main->StatusText(2), u"バインド変数値を入力して下さい。"_qs);
    // A text without variables hides the grid.
    run(w, u"SELECT 1 FROM DUAL"_qs);
    QVERIFY(w->grdParam->isHidden());
}

void TestFrmSQL::plsqlOutValuesComeBack()
{
    TfrmSQL *w = window();
    const QString block = u"BEGIN\r\n  :X := 5;\r\n  :S := RPAD('x', 300, 'x');\r\n"
                          "  INSERT INTO SW_ITEMS VALUES (:ID, 'bound');\r\nEND;"_qs;
    run(w, block);
    QCOMPARE(w->grdParam->RowCount(), 4);
    w->grdParam->SetCells(1, 3, u"77"_qs);
    run(w, block);
    QVERIFY2(m_messages->shown.size() == 1, qPrintable(m_messages->texts().join(u'\n')));
    QCOMPARE(w->grdParam->Cells(1, 1), u"5"_qs);
    // Longer than the value given: the block's answer must still fit.
    QCOMPARE(w->grdParam->Cells(1, 2), QString(300, u'x'));
    QCOMPARE(w->grdParam->Cells(1, 3), u"77"_qs);
    run(w, u"COMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT NAME FROM SW_ITEMS WHERE ID = 77"_qs),
             QStringList{u"bound"_qs});
}

void TestFrmSQL::errorIsPlacedAndTheUserMayGoOn_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<QStringList>("held");
    QTest::newRow("stop") << false << QStringList{u"1"_qs, u"2"_qs};
    QTest::newRow("go on") << true << QStringList{u"1"_qs, u"2"_qs, u"20"_qs, u"30"_qs};
}

void TestFrmSQL::errorIsPlacedAndTheUserMayGoOn()
{
    QFETCH(bool, goOn);
    QFETCH(QStringList, held);
    TfrmSQL *w = window();
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    m_messages->checks[u"処理を続行する"_qs] = goOn;
    run(w, u"INSERT INTO SW_ITEMS VALUES (20, 'a')\r\n"
           "/\r\n"
           "SELECT ID\r\n"
           "  FROM SW_ITEMS, NO_SUCH_TABLE\r\n"
           "/\r\n"
           "INSERT INTO SW_ITEMS VALUES (30, 'c')\r\n"
           "/\r\n"
           "COMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT ID FROM SW_ITEMS ORDER BY ID"_qs), held);
    const Messages::Shown *error = nullptr;
    for (const Messages::Shown &s : m_messages->shown)
        if (s.text.contains(u"ORA-00942"_qs))
            error = &s;
    QVERIFY(error);
    QCOMPARE(error->flags & 0xF0, unsigned(MB_ICONWARNING));
    QCOMPARE(error->checks, QStringList{u"処理を続行する"_qs});
    // The first box hid the later ones.
    QCOMPARE(m_messages->shown.size(), 2);
    int lineFrom, indexFrom, lineTo, indexTo;
    w->txtSQL->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    QCOMPARE(lineFrom, 3);
    QCOMPARE(w->txtSQL->selectedText(), u"NO_SUCH_TABLE"_qs);
    QCOMPARE(w->StatementCount, goOn ? 4 : 2);
    if (!goOn) {
        // The transaction is the user's: the first insert waits uncommitted.
        run(w, u"ROLLBACK"_qs);
    }
}

void TestFrmSQL::partialSelectionRunsOnlyItsLines()
{
    TfrmSQL *w = window();
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << u"INSERT INTO SW_ITEMS VALUES (%1, 'p%1')"_qs.arg(100 + i);
    lines[3] = u"INSERT INTO SW_ITEMS VALUES (103,"_qs;
    lines[4] = u"  'p103')"_qs;
    w->txtSQL->setText(lines.join(u"\r\n"_qs));
    w->txtSQL->setSelection(3, 0, 4, lines[4].size());
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    w->actExecExecute();
    w->txtSQL->setSelection(0, 0, 0, 0);
    run(w, u"COMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT NAME FROM SW_ITEMS WHERE ID >= 100"_qs),
             QStringList{u"p103"_qs});
    // With partial runs off the whole text runs (and fails on the first
    // line that is not a statement on its own).
    Settings().Option.UsePartial = false;
    w->txtSQL->setText(u"SELECT 'all' FROM DUAL\r\n/\r\nSELECT 'sel' FROM DUAL"_qs);
    w->txtSQL->setSelection(2, 0, 2, 22);
    w->actExecExecute();
    QCOMPARE(rows(w->fraData), QStringList{u"all"_qs});
}

void TestFrmSQL::errorInASelectionIsPlacedInTheEditor()
{
    TfrmSQL *w = window();
    w->txtSQL->setText(u"SELECT 1 FROM DUAL\r\n"
                       "/\r\n"
                       "SELECT 2 FROM DUAL\r\n"
                       "/\r\n"
                       "SELECT ID\r\n"
                       "  FROM MISSING_ONE\r\n"
                       "/\r\n"
                       "SELECT 3 FROM DUAL"_qs);
    w->txtSQL->setSelection(4, 0, 5, 19);
    w->actExecExecute();
    QCOMPARE(m_messages->shown.size(), 1);
    QVERIFY(m_messages->shown.first().text.contains(u"ORA-00942"_qs));
    // The selection's last statement: nothing follows it to go on with.
    QVERIFY(m_messages->shown.first().checks.isEmpty());
    int lineFrom, indexFrom, lineTo, indexTo;
    w->txtSQL->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    QCOMPARE(lineFrom, 5);
    QCOMPARE(w->txtSQL->selectedText(), u"MISSING_ONE"_qs);
}

void TestFrmSQL::statusShowsTheTimeWhereTheUserLooks()
{
    TfrmSQL *w = window();
    QStringList atBox;
    m_messages->onShow = [&] { atBox << sqltest::server().main->StatusText(2); };
    sqltest::server().main->SetStatusText(2, QString());
    const QString script = u"UPDATE SW_ITEMS SET NAME = NAME WHERE ID = 0\r\n/\r\n"
                           "SELECT NAME FROM SW_ITEMS WHERE ID = 1\r\n/\r\n"
                           "SELECT NAME FROM SW_ITEMS WHERE ID = :ID"_qs;
    run(w, script);
    // The box after a statement comes with that statement's time ...
    QCOMPARE(atBox.size(), 1);
    QVERIFY2(atBox.first().startsWith(u"処理時間："_qs), qPrintable(atBox.first()));
    // ... and a statement that stops for its bind values says so, not the
    // time of the one before it.
    QCOMPARE(sqltest::server().main->StatusText(2), u"バインド変数値を入力して下さい。"_qs);
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    run(w, QString(script).replace(u":ID"_qs, u"2"_qs));
    QVERIFY2(sqltest::server().main->StatusText(2).startsWith(u"処理時間："_qs),
             qPrintable(sqltest::server().main->StatusText(2)));
    QCOMPARE(rows(w->ResultFrames.at(2)), QStringList{u"two"_qs});
    // A failed plan's box too.
    w->btnExplan->click();
    atBox.clear();
    sqltest::server().main->SetStatusText(2, QString());
    run(w, u"SELECT NOSUCH FROM SW_ITEMS"_qs);
    QCOMPARE(atBox.size(), 1);
    QVERIFY2(atBox.first().startsWith(u"処理時間："_qs), qPrintable(atBox.first()));
}

void TestFrmSQL::planInsteadOfResults()
{
    TfrmSQL *w = window();
    w->btnExplan->click();
    QVERIFY(w->pagExplan->isVisible());
    QVERIFY(w->pagData->isHidden());
    sqltest::server().clearJournal();
    run(w, u"SELECT NAME FROM SW_ITEMS WHERE NAME = 'one'\r\n/\r\nDELETE FROM SW_ITEMS"_qs);
    QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
    QCOMPARE(w->fraExplan->StatementText().trimmed(),
             u"SELECT NAME FROM SW_ITEMS WHERE NAME = 'one'"_qs);
    QStringList plan;
    for (QTreeWidgetItemIterator it(w->fraExplan->lstPlan); *it; ++it)
        plan << (*it)->text(0);
    QVERIFY2(plan.size() >= 2, qPrintable(plan.join(u'\n')));
    QVERIFY2(plan.first().startsWith(u"SELECT STATEMENT"_qs), qPrintable(plan.join(u'\n')));
    QVERIFY(sqltest::server().main->StatusText(2).startsWith(u"処理時間："_qs));
    // Only the first statement was explained; the DELETE never ran.
    QCOMPARE(sqltest::server().column(u"SELECT COUNT(*) FROM SW_ITEMS"_qs), QStringList{u"2"_qs});
    QVERIFY(sqltest::server().journal().filter(u"DELETE FROM SW_ITEMS"_qs).isEmpty());
    // A missing table is placed in the text and shown with the error icon.
    run(w, u"SELECT *\r\n  FROM NOT_THERE"_qs);
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown.first().flags & 0xF0, unsigned(MB_ICONERROR));
    QCOMPARE(w->txtSQL->selectedText(), u"NOT_THERE"_qs);
    w->btnExplan->click();
    QVERIFY(w->pagData->isVisible());
    QVERIFY(w->pagExplan->isHidden());
}

void TestFrmSQL::dbmsOutputLines()
{
    TfrmSQL *w = window();
    const int outputTab = w->pagData->indexOf(w->tabOutput);
    QVERIFY(!w->pagData->isTabVisible(outputTab));
    const QString block = u"BEGIN\r\n  DBMS_OUTPUT.PUT_LINE('hello');\r\n"
                          "  DBMS_OUTPUT.PUT_LINE('世界');\r\nEND;"_qs;
    // Off: the lines are neither asked for nor shown.
    run(w, block);
    QVERIFY(w->txtOutput->toPlainText().isEmpty());
    w->btnOutput->click();
    QVERIFY(w->pagData->isTabVisible(outputTab));
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    run(w, block + u"\r\n/\r\nBEGIN DBMS_OUTPUT.PUT_LINE('second'); END;"_qs);
    QCOMPARE(w->txtOutput->toPlainText(), u"hello\n世界\nsecond"_qs);
    // Output and no query: the output page comes forward.
    QCOMPARE(w->pagData->currentWidget(), w->tabOutput);
    // With a query the result stays in front; each run starts empty.
    run(w, u"BEGIN DBMS_OUTPUT.PUT_LINE('third'); END;\r\n/\r\nSELECT 1 FROM DUAL"_qs);
    QCOMPARE(w->txtOutput->toPlainText(), u"third"_qs);
    QCOMPARE(w->pagData->currentWidget(), w->tabData);
    w->btnOutput->click();
    QVERIFY(!w->pagData->isTabVisible(outputTab));
}

void TestFrmSQL::historyRecordsModifiedRunsOnly()
{
    // The history starts empty, on the disk as in this copy.
    QFile::remove(Settings().Option.TempDir + QString::fromLatin1(SQLHistoryIndexName));
    SQLHistoryList().clear();
    TfrmSQL *w = window();
    run(w, u"SELECT 'first' FROM DUAL"_qs);
    QCOMPARE(SQLHistoryList().size(), 1);
    QCOMPARE(w->HistoryPosition, 0);
    QVERIFY(!w->txtSQL->isModified());
    // Unchanged: nothing new.
    run(w, w->txtSQL->text());
    QCOMPARE(SQLHistoryList().size(), 1);
    run(w, u"SELECT 'second' FROM DUAL"_qs);
    QCOMPARE(SQLHistoryList().size(), 2);
    w->actPrev->trigger();
    QCOMPARE(w->HistoryPosition, 1);
    QCOMPARE(w->txtSQL->text().trimmed(), u"SELECT 'first' FROM DUAL"_qs);
    w->actNext->trigger();
    QCOMPARE(w->HistoryPosition, 0);
    QCOMPARE(w->txtSQL->text().trimmed(), u"SELECT 'second' FROM DUAL"_qs);
    // The history off: a modified text is not kept.
    Settings().Option.SQLBuf = 0;
    run(w, u"SELECT 'third' FROM DUAL"_qs);
    QCOMPARE(SQLHistoryList().size(), 2);
    QVERIFY(!w->txtSQL->isModified());
}

void TestFrmSQL::stopBreaksARunningStatement_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("stop action") << false;
    QTest::newRow("Escape") << true;
}

void TestFrmSQL::stopBreaksARunningStatement()
{
    QFETCH(bool, escape);
    TfrmSQL *w = window();
    QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    run(w, u"INSERT INTO SW_ITEMS VALUES (40, 'before')"_qs);
    QString statusWhileRunning;
    bool stopEnabled = false;
    QTimer timer;
    onceWhileRunning(timer, w, [&] {
        statusWhileRunning = sqltest::server().main->StatusText(2);
        stopEnabled = w->actStop->isEnabled() && w->btnStop->isEnabled();
        if (escape)
            QTest::keyClick(w->txtSQL, Qt::Key_Escape);
        else
            QTest::mouseClick(w->btnStop, Qt::LeftButton);
    });
    // The sleep outlasts any wait of the test: ORA-01013 below says it was
    // broken rather than waited out.
    run(w, u"BEGIN\r\n  DBMS_LOCK.SLEEP(600);\r\nEND;"_qs);
    QVERIFY(stopEnabled);
    QVERIFY2(statusWhileRunning.contains(u"実行中"_qs), qPrintable(statusWhileRunning));
    QCOMPARE(m_messages->shown.size(), 2);
    QVERIFY2(m_messages->shown.last().text.contains(u"ORA-01013"_qs),
             qPrintable(m_messages->shown.last().text));
    QCOMPARE(m_messages->shown.last().flags & 0xF0, unsigned(MB_ICONWARNING));
    QVERIFY(!w->actStop->isEnabled());
    QVERIFY(!m_scott->dbsMain()->NonBlockingMode());
    // The session goes on, its transaction kept.
    run(w, u"SELECT NAME FROM SW_ITEMS WHERE ID = 40"_qs);
    QCOMPARE(rows(w->fraData), QStringList{u"before"_qs});
    run(w, u"ROLLBACK"_qs);
}

void TestFrmSQL::inputDuringAStatementStartsNothing()
{
    TfrmSQL *w = window();
    TfrmObject *other = sqltest::server().logon(u"systemx"_qs, u"manager"_qs);
    sqltest::server().main->cmbDBName->setCurrentIndex(sqltest::server().main->cmbDBName->findText(m_scott->ConnectionKey()));
    QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    int yields = 0;
    bool tried = false;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!w->StatementRunning())
            return;
        if (!tried) {
            tried = true;
            // A second run by key and by button, closing the window, a
            // connection change and typing: none may get through.
            QTest::keyClick(w->txtSQL, Qt::Key_F9);
            QTest::mouseClick(w->btnExec, Qt::LeftButton);
            QTest::keyClick(w->txtSQL, Qt::Key_A);
            w->parentWidget()->close();
            QTest::mouseClick(w->btnExit, Qt::LeftButton);
            QTest::mouseClick(w->cmbDBName, Qt::LeftButton);
            QTest::keyClick(w->cmbDBName, Qt::Key_Down);
            return;
        }
        if (++yields < 3)
            return;
        timer.stop();
        QTest::mouseClick(w->btnStop, Qt::LeftButton);
    });
    timer.start();
    sqltest::server().clearJournal();
    run(w, u"BEGIN DBMS_LOCK.SLEEP(30); END;"_qs);
    QVERIFY(tried);
    QCOMPARE(sqltest::server().journal().filter(u"DBMS_LOCK"_qs).size(), 1);
    QCOMPARE(w->txtSQL->text(), u"BEGIN DBMS_LOCK.SLEEP(30); END;"_qs);
    QCOMPARE(w->ObjectWindow(), m_scott);
    QCOMPARE(w->cmbDBName->currentText(), m_scott->ConnectionKey());
    QVERIFY(sqltest::server().main->ChildForms().contains(w));
    QCOMPARE(m_messages->shown.size(), 1);
    QVERIFY(m_messages->shown.first().text.contains(u"ORA-01013"_qs));
    // Outside a statement the window closes as usual.
    QVERIFY(w->parentWidget()->close());
    Q_UNUSED(other);
}

void TestFrmSQL::closingDuringAStatementRefusesOnlyWhatItNeeds()
{
    // Another logon of the same user, with an SQL window of its own.
    TfrmObject *second = sqltest::server().logon();
    QVERIFY(second);
    TfrmSQL *idle = window(second);
    QVERIFY(idle);
    QPointer<TfrmObject> secondAlive(second);
    QPointer<TfrmSQL> idleAlive(idle);
    TfrmSQL *w = window();
    QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    bool ownRefused = false, connectionRefused = false, mainRefused = false;
    QString status;
    QTimer timer;
    onceWhileRunning(timer, w, [&] {
        // The other logon and its window go; this window, its connection
        // and the main window stay, and the status line says why.
        second->parentWidget()->close();
        ownRefused = !w->parentWidget()->close();
        connectionRefused = !m_scott->parentWidget()->close();
        mainRefused = !sqltest::server().main->close();
        status = sqltest::server().main->StatusText(2);
        QTest::mouseClick(w->btnStop, Qt::LeftButton);
    });
    sqltest::server().clearJournal();
    run(w, u"BEGIN DBMS_LOCK.SLEEP(30); END;"_qs);
    QApplication::processEvents();
    QVERIFY(ownRefused);
    QVERIFY(connectionRefused);
    QVERIFY(mainRefused);
    QVERIFY2(status.contains(u"閉じることは出来ません"_qs), qPrintable(status));
    QVERIFY(!secondAlive || !sqltest::server().main->ConnectionWindows().contains(second));
    QVERIFY(!idleAlive || !sqltest::server().main->ChildForms().contains(idle));
    QVERIFY(sqltest::server().main->ChildForms().contains(w));
    QVERIFY(sqltest::server().main->ConnectionWindows().contains(m_scott));
    QCOMPARE(sqltest::server().journal().filter(u"DBMS_LOCK"_qs).size(), 1);
    // The statement was stopped on the server and the session goes on.
    QVERIFY(m_messages->texts().join(u'\n').contains(u"ORA-01013"_qs));
    run(w, u"SELECT 'after' FROM DUAL"_qs);
    QCOMPARE(rows(w->fraData), QStringList{u"after"_qs});
}

void TestFrmSQL::logoffNamesEveryWindowItClosedAndTheLogon()
{
    RegisterExecProcWindow();
    RegisterFieldWindow();
    sqltest::server().exec("SCOTT", "CREATE OR REPLACE PROCEDURE SW_NOP AS BEGIN NULL; END;");
    TfrmObject *second = sqltest::server().logon();
    QVERIFY(second);
    QVERIFY(second->OwnSID > 0 && second->OwnSID != m_scott->OwnSID);
    QStringList captions;
    captions << window(second)->windowTitle();
    TvnWindowArgs a;
    a.Owner = u"SCOTT"_qs;
    a.Name = u"SW_NOP"_qs;
    a.Kind = ObjectKind::Procedure;
    QWidget *proc = sqltest::server().main->OpenWindow(u"TfrmExecProc"_qs, second, a);
    QVERIFY(proc);
    captions << proc->windowTitle();
    TfrmField *viewer = TfrmField::Open(second, QString(), u"SW_ITEMS"_qs);
    QVERIFY(viewer);
    captions << viewer->windowTitle();
    // The first logon's window stays and is not named.
    TfrmSQL *kept = window();
    const qint32 sid = second->OwnSID;
    m_messages->shown.clear();
    second->parentWidget()->close();
    QApplication::processEvents();
    const QStringList texts = m_messages->texts();
    QCOMPARE(texts.size(), 1);
    const QString text = texts.first();
    QVERIFY2(text.startsWith(u"データベース "_qs + m_scott->ConnectionKey() + u"（SID "_qs +
                             QString::number(sid) + u"）"_qs),
             qPrintable(text));
    const QStringList listed = text.section(u"\n\n"_qs, 1).split(u'\n');
    for (const QString &caption : std::as_const(captions))
        QVERIFY2(listed.contains(caption), qPrintable(caption + u" not in\n"_qs + text));
    QCOMPARE(listed.size(), captions.size());
    QVERIFY(sqltest::server().main->ChildForms().contains(kept));
}

void TestFrmSQL::userCommandOpensAndRuns()
{
    const QString dir = DataDir() + u"USERCMD/"_qs;
    QDir().mkpath(dir);
    QFile f(dir + u"items.cmd"_qs);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(u"<VNDOC VNDOC-VERSION=\"2\"><USERCMD SEQ=\"0\" SHORTCUT=\"0\" DIALOG=\"0\" "
            "SQLWINDOW=\"1\" ERROR=\"0\"><SQL>SELECT NAME FROM SW_ITEMS ORDER BY ID</SQL>"
            "</USERCMD></VNDOC>"_qs.toUtf8());
    f.close();
    sqltest::server().main->LoadUserCommands();
    QAction *item = nullptr;
    for (QAction *a : m_scott->mnuCommand->actions())
        if (a->text().remove(u'&') == u"items"_qs)
            item = a;
    QVERIFY(item);
    m_scott->ExecUserCommand(item);
    TfrmSQL *w = nullptr;
    for (QWidget *form : sqltest::server().main->ChildForms())
        if (auto *s = qobject_cast<TfrmSQL *>(form))
            w = s;
    QVERIFY(w);
    QCOMPARE(w->txtSQL->text(), u"SELECT NAME FROM SW_ITEMS ORDER BY ID"_qs);
    QCOMPARE(rows(w->fraData), (QStringList{u"one"_qs, u"two"_qs}));
    QFile::remove(dir + u"items.cmd"_qs);
}

void TestFrmSQL::twoWindowsOnOneConnection()
{
    TfrmSQL *a = window();
    TfrmSQL *b = window();
    QVERIFY(a && b && a != b);
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    run(a, u"INSERT INTO SW_ITEMS VALUES (50, 'shared')"_qs);
    // One session: the other window sees the uncommitted row.
    run(b, u"SELECT NAME FROM SW_ITEMS WHERE ID = 50"_qs);
    QCOMPARE(rows(b->fraData), QStringList{u"shared"_qs});
    QVERIFY(rows(a->fraData).isEmpty());
    run(b, u"COMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT NAME FROM SW_ITEMS WHERE ID = 50"_qs),
             QStringList{u"shared"_qs});
    // Closing one leaves the other working.
    QVERIFY(a->parentWidget()->close());
    QApplication::processEvents();
    run(b, u"SELECT COUNT(*) FROM SW_ITEMS"_qs);
    QCOMPARE(rows(b->fraData), QStringList{u"3"_qs});
}

void TestFrmSQL::connectionBoxAndClosingConnection()
{
    TfrmSQL *w = window(m_scott);
    QCOMPARE(w->cmbDBName->count(), 1);
    // A connection opens: the box lists it, the choice stays.
    TfrmObject *systemx = sqltest::server().logon(u"systemx"_qs, u"manager"_qs);
    QCOMPARE(w->cmbDBName->count(), 2);
    QCOMPARE(w->cmbDBName->currentText(), m_scott->ConnectionKey());
    QCOMPARE(w->ObjectWindow(), m_scott);
    // Pages and a frame without rows that the next run takes over.
    run(w, u"SELECT USER FROM DUAL\r\n/\r\nSELECT USER FROM DUAL\r\n/\r\nCOMMIT"_qs);
    QCOMPARE(rows(w->ResultFrames.at(1)), QStringList{u"SCOTT"_qs});
    // The first frame's last statement had no rows: still prepared.
    run(w, u"UPDATE SW_ITEMS SET NAME = NAME WHERE ID = 1"_qs);
    m_messages->shown.clear();
    // The other connection chosen in the box.
    const int i = w->cmbDBName->findText(systemx->ConnectionKey());
    QVERIFY(i >= 0);
    w->cmbDBName->setCurrentIndex(i);
    emit w->cmbDBName->activated(i);
    QCOMPARE(w->ObjectWindow(), systemx);
    QVERIFY2(m_messages->shown.isEmpty(), qPrintable(m_messages->texts().join(u'|')));
    QCOMPARE(w->windowTitle(), u"SQL 実行 - SYSTEMX @ "_qs + QLatin1String(sqltest::kAlias));
    QCOMPARE(w->TaskButton->text(),
             TvnForm::TaskCaptionOf(u"SYSTEMX @ "_qs + QLatin1String(sqltest::kAlias)));
    run(w, u"SELECT USER FROM DUAL\r\n/\r\nSELECT USER FROM DUAL\r\n/\r\nSELECT USER FROM DUAL"_qs);
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs, u"結果3"_qs}));
    for (TfraData *frame : std::as_const(w->ResultFrames))
        QCOMPARE(rows(frame), QStringList{u"SYSTEMX"_qs});
    // Closing another connection leaves the window; closing its own closes it.
    QPointer<TfrmSQL> alive(w);
    m_scott->parentWidget()->close();
    QApplication::processEvents();
    QVERIFY(alive);
    QCOMPARE(w->cmbDBName->count(), 1);
    QCOMPARE(w->cmbDBName->currentText(), systemx->ConnectionKey());
    systemx->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QVERIFY(!alive);
}

void TestFrmSQL::openSaveAndDrop()
{
    const QString b = m_files.filePath(u"b.sql"_qs), a = m_files.filePath(u"A.sql"_qs);
    for (const auto &[name, text] : {std::pair{b, u"SELECT 'b' FROM DUAL\r\n"_qs},
                                     std::pair{a, u"SELECT 'a' FROM DUAL\r\n/\r\n"_qs}}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    TfrmSQL *w = window();
    QString filter;
    TfrmSQL::OpenFilesDialog() = [&](QWidget *, const QString &f) {
        filter = f;
        return QStringList{b, a};
    };
    w->txtSQL->setText(u"old text"_qs);
    w->actOpen->trigger();
    QCOMPARE(filter, u"SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"_qs);
    QVERIFY(w->txtSQL->text().startsWith(u"SELECT 'a' FROM DUAL\r\n/\r\nSELECT 'b' FROM DUAL"_qs));
    QVERIFY(!w->txtSQL->isUndoAvailable());
    QCOMPARE(w->txtSQL->caretRow(), 0);
    run(w, w->txtSQL->text());
    QCOMPARE(pages(w), (QStringList{u"結果"_qs, u"結果2"_qs}));

    // Save: the lines as they stand, and the confirmation.
    const QString out = m_files.filePath(u"Script.sql"_qs);
    QString proposed;
    {
        ScopedSaveDialogAnswers answers([&](const TvnSaveDialogRequest &r) {
            proposed = r.FileName;
            return std::optional<QString>(out);
        });
        w->txtSQL->setText(u"SELECT 1\r\nFROM DUAL"_qs);
        w->actSave->trigger();
    }
    QCOMPARE(proposed, u"Script.sql"_qs);
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), u"SELECT 1\r\nFROM DUAL\r\n"_qs);
    QCOMPARE(m_messages->texts().last(), u"ファイルに出力しました。"_qs);

    // Files dropped on the editor replace its text in name order.
    QVERIFY(dropFiles(w->txtSQL->viewport(), {b, a}));
    QVERIFY(w->txtSQL->text().startsWith(u"SELECT 'a' FROM DUAL"_qs));
    QVERIFY(w->txtSQL->text().contains(u"SELECT 'b' FROM DUAL"_qs));
    // An unreadable file is reported and leaves the text.
    TfrmSQL::OpenFilesDialog() = [&](QWidget *, const QString &) {
        return QStringList{m_files.filePath(u"missing.sql"_qs)};
    };
    const QString before = w->txtSQL->text();
    w->actOpen->trigger();
    QCOMPARE(w->txtSQL->text(), before);
    QVERIFY(m_messages->texts().last().contains(u"missing.sql"_qs));
}

void TestFrmSQL::openedScriptKeepsItsEncodingAndLineEnds()
{
    // A script in code page 932 with LF line ends, dropped on the editor,
    // reads as Japanese and goes back byte for byte.
    const QByteArray script("SELECT '\x8E\xD0\x88\xF5' FROM DUAL\n/\n");
    const QString file = m_files.filePath(u"sjis.sql"_qs);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script);
    }
    TfrmSQL *w = window();
    QVERIFY(dropFiles(w->txtSQL->viewport(), {file}));
    QVERIFY(w->txtSQL->text().startsWith(u"SELECT '社員' FROM DUAL"_qs));
    const QString out = m_files.filePath(u"sjis-saved.sql"_qs);
    {
        ScopedSaveDialogAnswers answers(
            [&](const TvnSaveDialogRequest &) { return std::optional<QString>(out); });
        w->actSave->trigger();
    }
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), script);

    // A file beyond the bound is refused with a message and leaves the text.
    const QString big = m_files.filePath(u"big.sql"_qs);
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.resize(sqlwindow::MaxScriptFileSize + 1));
    }
    const QString before = w->txtSQL->text();
    TfrmSQL::OpenFilesDialog() = [&](QWidget *, const QString &) { return QStringList{big}; };
    w->actOpen->trigger();
    QCOMPARE(w->txtSQL->text(), before);
    QVERIFY(m_messages->texts().last().contains(u"big.sql"_qs));
}

namespace
{

// The file chosen in the open dialog, then opened.
void openThroughTheDialog(TfrmSQL *w, const QString &file)
{
    TfrmSQL::OpenFilesDialog() = [file](QWidget *, const QString &) { return QStringList{file}; };
    w->actOpen->trigger();
}

QByteArray textFileFixture(const char *name)
{
    return vn::test::readAll(QString::fromUtf8(TEST_DATA_DIR) + u"/textfiles/"_qs +
                             QLatin1String(name));
}

} // namespace

void TestFrmSQL::openedFileIsSavedBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Saved as "Unicode" by a Windows editor: UTF-16, little end first,
    // with its mark and CR LF.
    QTest::newRow("utf16le") << textFileFixture("unicode-le.sql") << u"-- 社員の一覧（部署 10）"_qs;
    QTest::newRow("utf16be") << textFileFixture("unicode-be.sql") << u"SELECT '𠮷野家' AS 店名 FROM DUAL"_qs;
    // CR alone, as an old Mac editor ends lines; and ends of every kind in
    // one file, each line keeping its own.
    QTest::newRow("cr only") << QByteArray("SELECT 1\rFROM DUAL\r/\r") << u"SELECT 1\r\nFROM DUAL"_qs;
    QTest::newRow("mixed") << QByteArray("SELECT 1\r\nFROM DUAL\n/\rSELECT 2 FROM DUAL\r\r\n/\n")
                           << u"SELECT 1\r\nFROM DUAL\n/\r"_qs;
}

void TestFrmSQL::openedFileIsSavedBackByteForByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QVERIFY(!bytes.isEmpty());
    const QString file = m_files.filePath(u"unicode.sql"_qs);
    QVERIFY(vn::test::writeAll(file, bytes));
    TfrmSQL *w = window();
    openThroughTheDialog(w, file);
    QVERIFY2(w->txtSQL->text().startsWith(shown), qPrintable(w->txtSQL->text()));
    // Saved over itself, as the overwrite question's はい does.
    {
        ScopedSaveDialogAnswers answers(
            [&](const TvnSaveDialogRequest &) { return std::optional<QString>(file); });
        w->actSave->trigger();
    }
    QCOMPARE(m_messages->texts().last(), u"ファイルに出力しました。"_qs);
    QCOMPARE(vn::test::readAll(file), bytes);
    // Dropped, the same.
    QVERIFY(vn::test::writeAll(file, bytes));
    w->txtSQL->setText(u"other"_qs);
    QVERIFY(dropFiles(w->txtSQL->viewport(), {file}));
    QVERIFY(w->txtSQL->text().startsWith(shown));
}

void TestFrmSQL::fileThatCannotBeShownWholeIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("binary") << textFileFixture("binary.dat") << u"NUL 文字"_qs;
    QTest::newRow("utf16 cut") << textFileFixture("unicode-le.sql").chopped(1) << u"UTF-16"_qs;
}

void TestFrmSQL::fileThatCannotBeShownWholeIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QVERIFY(!bytes.isEmpty());
    const QString file = m_files.filePath(u"refused.sql"_qs);
    QVERIFY(vn::test::writeAll(file, bytes));
    TfrmSQL *w = window();
    w->txtSQL->setText(u"SELECT 1 FROM DUAL"_qs);
    openThroughTheDialog(w, file);
    // Told why, and nothing of the file shown.
    QCOMPARE(w->txtSQL->text(), u"SELECT 1 FROM DUAL"_qs);
    const QString message = m_messages->texts().last();
    QVERIFY2(message.contains(file) && message.contains(reason), qPrintable(message));
    QVERIFY(dropFiles(w->txtSQL->viewport(), {file}));
    QCOMPARE(w->txtSQL->text(), u"SELECT 1 FROM DUAL"_qs);
    QCOMPARE(vn::test::readAll(file), bytes);
}

void TestFrmSQL::saveThatFailsLeavesTheFileWhole()
{
    const QString file = m_files.filePath(u"kept.sql"_qs);
    const QByteArray old = QByteArray("SELECT 'old' FROM DUAL\r\n").repeated(100);
    QVERIFY(vn::test::writeAll(file, old));
    TfrmSQL *w = window();
    w->txtSQL->setText(QString(u"SELECT 'new' FROM DUAL\r\n"_qs).repeated(600));
    {
        // The disk fills up half-way through the new text.
        vn::test::FileSizeLimit full(8192);
        QVERIFY(full.set());
        ScopedSaveDialogAnswers answers(
            [&](const TvnSaveDialogRequest &) { return std::optional<QString>(file); });
        w->actSave->trigger();
    }
    const QString message = m_messages->texts().last();
    QVERIFY2(message.contains(file) && message.contains(u"書き込めません"_qs), qPrintable(message));
    // Why, as the system says it.
    QVERIFY2(message.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
    QCOMPARE(vn::test::readAll(file), old);
}

void TestFrmSQL::saveKeepsTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<vn::test::SaveTarget>("target");
    QTest::newRow("read-only") << vn::test::SaveTarget::ReadOnly;
    QTest::newRow("link") << vn::test::SaveTarget::Link;
}

void TestFrmSQL::saveKeepsTheOldFileOrWritesThroughTheLink()
{
    QFETCH(vn::test::SaveTarget, target);
    const vn::test::SaveTargetFile file(target, m_files.path(), u"target.sql"_qs, "SELECT 'old' FROM DUAL\r\n");
    QVERIFY(file.made());
    TfrmSQL *w = window();
    w->txtSQL->setText(u"SELECT 'new' FROM DUAL\r\n"_qs);
    const qsizetype before = m_messages->texts().size();
    {
        ScopedSaveDialogAnswers answers(
            [&](const TvnSaveDialogRequest &) { return std::optional<QString>(file.path()); });
        w->actSave->trigger();
    }
    // A read-only file is refused by its mode, also where the superuser
    // could write it.
    const QString problem = file.problemAfter(m_messages->texts().mid(before), u"ファイルに出力しました。"_qs);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (file.refused())
        return;
    QCOMPARE(file.bytes(), QByteArray("SELECT 'new' FROM DUAL\r\n"));
}

void TestFrmSQL::mixedLineEndsMoveWithTheirLines()
{
    const QString file = m_files.filePath(u"mixed.sql"_qs);
    QVERIFY(vn::test::writeAll(file, "SELECT 1\r\nFROM DUAL\n/\r"));
    TfrmSQL *w = window();
    openThroughTheDialog(w, file);
    // A line put in before the others, and the first one changed.
    w->txtSQL->insertAt(u"-- added\r\n"_qs, 0, 0);
    w->txtSQL->insertAt(u" + 1"_qs, 1, 8);
    {
        ScopedSaveDialogAnswers answers(
            [&](const TvnSaveDialogRequest &) { return std::optional<QString>(file); });
        w->actSave->trigger();
    }
    QCOMPARE(m_messages->texts().last(), u"ファイルに出力しました。"_qs);
    QCOMPARE(vn::test::readAll(file), QByteArray("-- added\r\nSELECT 1 + 1\r\nFROM DUAL\n/\r"));
}

void TestFrmSQL::buttonLettersPressTheButtonsNotTheEditor()
{
    // The history starts empty, on the disk as in this copy.
    QFile::remove(Settings().Option.TempDir + QString::fromLatin1(SQLHistoryIndexName));
    SQLHistoryList().clear();
    TfrmSQL *w = window();
    run(w, u"SELECT 'first' FROM DUAL"_qs);
    run(w, u"SELECT 'second' FROM DUAL"_qs);
    QWidget *main = sqltest::server().main.get();
    // The keys as the user presses them, into the main window's active
    // window (where its menu bar's letters act too).
    const auto focusOn = [main](QWidget *widget) {
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main))
            return false;
        widget->setFocus();
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == widget || widget->isAncestorOf(focus));
    };
    QVERIFY(focusOn(w->txtSQL));
    const auto alt = [&](Qt::Key key) { QTest::keyClick(w->txtSQL, key, Qt::AltModifier); };
    const auto text = [&] { return w->txtSQL->text().trimmed(); };

    // 前(P) and 次(N) walk the history.
    alt(Qt::Key_P);
    QCOMPARE(text(), u"SELECT 'first' FROM DUAL"_qs);
    alt(Qt::Key_N);
    QCOMPARE(text(), u"SELECT 'second' FROM DUAL"_qs);
    // 保存(S) asks where to save.
    int saves = 0;
    {
        ScopedSaveDialogAnswers answers([&](const TvnSaveDialogRequest &) {
            ++saves;
            return std::optional<QString>();
        });
        alt(Qt::Key_S);
    }
    QCOMPARE(saves, 1);
    // 履歴(L) lists the history.
    QString listed;
    whenModal([&](QDialog *d) { listed = d->objectName(); });
    alt(Qt::Key_L);
    QCOMPARE(listed, u"frmSQLLog"_qs);
    // 実行(E) runs, before the main window's 編集(&E) menu.
    QVERIFY(focusOn(w->txtSQL));
    w->txtSQL->setText(u"SELECT 'third' FROM DUAL"_qs);
    w->txtSQL->setModified(true);
    alt(Qt::Key_E);
    QCOMPARE(SQLHistoryList().size(), 3);
    QVERIFY(!QApplication::activePopupWidget());
    // A letter no button carries types nothing either.
    alt(Qt::Key_Z);
    QCOMPARE(text(), u"SELECT 'third' FROM DUAL"_qs);
    QCOMPARE(m_messages->texts().filter(u"ORA-"_qs), QStringList());

    // The same from the result grid.
    TvnCustomDBGrid *grid = nullptr;
    for (TvnCustomDBGrid *g : w->findChildren<TvnCustomDBGrid *>())
        if (g->isVisible())
            grid = g;
    QVERIFY(grid);
    QVERIFY(focusOn(grid));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(text(), u"SELECT 'second' FROM DUAL"_qs);
}

void TestFrmSQL::resultTabsFitTheirCaptions()
{
    // The page bar measures each caption once; a new font measures again.
    TfrmSQL *w = window();
    QStringList script;
    for (int i = 1; i <= 12; ++i)
        script << u"SELECT %1 FROM DUAL"_qs.arg(i);
    run(w, script.join(u"\r\n/\r\n"_qs));
    QCOMPARE(pages(w).size(), 12);
    QCOMPARE(pages(w).last(), u"結果12"_qs);
    QTabBar *bar = w->pagData->tabBar();
    const auto tooNarrow = [bar] {
        QStringList narrow;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) &&
                bar->tabRect(i).width() <= bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                narrow << bar->tabText(i);
        return narrow.join(u", "_qs);
    };
    QCOMPARE(tooNarrow(), QString());
    const int first = bar->tabRect(0).width(), last = bar->tabRect(11).width();
    QFont larger = bar->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    bar->setFont(larger);
    QVERIFY(bar->tabRect(0).width() > first);
    QVERIFY(bar->tabRect(11).width() > last);
    QCOMPARE(tooNarrow(), QString());
}

void TestFrmSQL::layoutIsKept()
{
    TfrmSQL *w = window();
    w->btnOutput->click();
    w->splSQL->setSizes({150, 400});
    QApplication::processEvents();
    const int sqlHeight = w->pnlSQL->height();
    QVERIFY(w->parentWidget()->close());
    QApplication::processEvents();
    TfrmSQL *again = window();
    QVERIFY(again->btnOutput->isChecked());
    QVERIFY(again->pagData->isTabVisible(again->pagData->indexOf(again->tabOutput)));
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\EXECSQL"_qs));
    QCOMPARE(reg.ReadIntegerDef(u"SQLHeight"_qs, -1), sqlHeight);
    QVERIFY(reg.ReadBoolDef(u"ShowOutput"_qs, false));
    QVERIFY(!reg.ReadBoolDef(u"ShowBuild"_qs, true));
    reg.CloseKey();
    again->btnOutput->click();
    QVERIFY(again->parentWidget()->close());
}

void TestFrmSQL::pictures()
{
    TfrmSQL *w = window();
    sqltest::server().main->resize(1200, 900);
    w->parentWidget()->showMaximized();
    w->splSQL->setSizes({120, 400});
    m_messages->checks[u"以降の結果ダイアログを表示しない"_qs] = true;
    run(w, u"SELECT ID, NAME, '日本語の列' AS 備考 FROM SW_ITEMS ORDER BY ID\r\n/\r\n"
           "SELECT COUNT(*) AS 件数 FROM SW_ITEMS"_qs);
    QVERIFY(QTest::qWaitForWindowExposed(sqltest::server().main.get()));
    QApplication::processEvents();
    const QString results =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmsql_results.png");
    QVERIFY(sqltest::server().main->grab().save(results));
    qInfo("picture written to %s", qPrintable(results));
    w->pagData->setCurrentIndex(1);
    QApplication::processEvents();
    const QString second =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmsql_second.png");
    QVERIFY(sqltest::server().main->grab().save(second));
    qInfo("picture written to %s", qPrintable(second));
    w->btnExplan->click();
    run(w, u"SELECT I.NAME FROM SW_ITEMS I, SW_ITEMS J WHERE I.ID = J.ID AND I.NAME = 'one'"_qs);
    QApplication::processEvents();
    const QString plan =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmsql_plan.png");
    QVERIFY(sqltest::server().main->grab().save(plan));
    qInfo("picture written to %s", qPrintable(plan));
}

void TestFrmSQL::toolBarsWholeAtTheOpeningSize()
{
    // The main window at its default size, the SQL window as it opens.
    const QSize kept = sqltest::server().main->size();
    sqltest::server().main->resize(1000, 700);
    TfrmSQL *w = sqltest::server().open(m_scott);
    QVERIFY(w);
    const QStringList faults = layoutcheck::OpeningFaults(
        w, sqltest::server().main.get(), QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_frmsql_opening.png"));
    sqltest::server().main->resize(kept);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Timestamps reach the grid and the clipboard whole (the fraction to the
// column's precision, the zone of a zoned value) in the options' date and
// time format, which the logon gives the session; a number's text of 41
// characters is shown, not refused. Each value is compared with what a
// second session reads of it.
void TestFrmSQL::valuesReachTheUserWhole()
{
    sqltest::Server &srv = sqltest::server();
    srv.exec("SCOTT", "CREATE TABLE SW_EV (ID NUMBER, TS TIMESTAMP(6), TZ TIMESTAMP(1) WITH TIME "
                      "ZONE)");
    srv.exec("SCOTT", "INSERT INTO SW_EV VALUES (1, TIMESTAMP '2024-02-29 13:14:15.123456', "
                      "TIMESTAMP '2024-02-29 13:14:15.5 +09:30')");
    srv.exec("SCOTT", "INSERT INTO SW_EV VALUES (2, TIMESTAMP '1999-12-31 23:59:59.000001', "
                      "TIMESTAMP '2000-01-01 00:00:00 -05:00')");
    srv.exec("SCOTT", "COMMIT");
    auto dropTable = qScopeGuard([&] { srv.exec("SCOTT", "DROP TABLE SW_EV"); });
    TvnOption &o = Settings().Option;
    const QString dateFormat = o.DateFormat, timeFormat = o.TimeFormat;
    const int pasteTitle = o.PasteTitle;
    auto restore = qScopeGuard([&] {
        o.DateFormat = dateFormat;
        o.TimeFormat = timeFormat;
        o.PasteTitle = quint8(pasteTitle);
    });
    o.DateFormat = u"yyyy/MM/dd"_qs;
    o.TimeFormat = u"HH:mm:ss"_qs;
    o.PasteTitle = 2;
    TfrmObject *connection = srv.logon();
    QVERIFY(connection);
    TfrmSQL *w = window(connection);
    QVERIFY(w);
    run(w, u"SELECT ID, TS, TZ, TO_CHAR(1/30) AS N FROM SW_EV ORDER BY ID"_qs);
    QCOMPARE(w->ResultFrames.size(), 1);
    TfraData *frame = w->ResultFrames.at(0);
    QVERIFY(frame->qryData->Active());

    // What the server holds, read by a second session in a format of its own.
    QString lines;
    for (const QString &row :
         srv.rowsOf(u"SELECT ID, TO_CHAR(TS, 'YYYY/MM/DD HH24:MI:SS.FF6'), "
                    "TO_CHAR(TZ, 'YYYY/MM/DD HH24:MI:SS.FF1 TZH:TZM'), "
                    "'.0333333333333333333333333333333333333333' FROM SW_EV ORDER BY ID"_qs))
        lines += QString(row).replace(u'|', u'\t') + u"\r\n"_qs;
    QCOMPARE(lines, u"1\t2024/02/29 13:14:15.123456\t2024/02/29 13:14:15.5 +09:30\t"
                    ".0333333333333333333333333333333333333333\r\n"
                    "2\t1999/12/31 23:59:59.000001\t2000/01/01 00:00:00.0 -05:00\t"
                    ".0333333333333333333333333333333333333333\r\n"_qs);
    // The grid shows them so (its own copy of every cell) ...
    TvnCustomDBGrid *grid = frame->grdData1;
    grid->SelectAll();
    grid->CopyToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
    // ... and the result's copy to the clipboard writes them so.
    QGuiApplication::clipboard()->setText(u"untouched"_qs);
    frame->btnCopy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), lines);
}

QTEST_MAIN(TestFrmSQL)
#include "tst_frmsql.moc"
