// The result frame over the simulator: the host's row limit, click sorting,
// edits, inserts and deletes checked against what another session reads,
// failed edits that keep the typed values, read-only results, aggregates,
// the chunked LOB write back, remembered widths, and a picture.
#include "frafixture.h"

#include "controls/fmemo.h"
#include "controls/vndbgrid.h"
#include "main/vnsession.h"
#include "sqltext/vnmemo.h"

#include "../../controls/gui/modalscript.h"
#include "lobscript.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QToolButton>

using namespace vn;
using namespace fratest;

class TestFraDataSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openFollowsTheHostsRowLimit_data();
    void openFollowsTheHostsRowLimit();
    void rowLimitTakesAQueryEndingInASemicolon_data();
    void rowLimitTakesAQueryEndingInASemicolon();
    void tableEditorHidesTheRowId();
    void titleClicksSortAscendingThenDescending();
    void titleClicksFindTheQuerysOwnOrderBy_data();
    void titleClicksFindTheQuerysOwnOrderBy();
    void rowLimitWrapsAQueryEndingInASemicolon_data();
    void rowLimitWrapsAQueryEndingInASemicolon();
    void bindValuesSurviveTheSortAndTheLimit();
    void editsAndInsertsReachTheServer();
    void valuesBeforeChristAreShownAndTakenBackWhole_data();
    void valuesBeforeChristAreShownAndTakenBackWhole();
    void deleteOfTheCurrentAndOfSelectedRecords();
    void failedPostsKeepTheTypedValues_data();
    void failedPostsKeepTheTypedValues();
    void aRowChangedElsewhereIsNotCalledDeleted_data();
    void aRowChangedElsewhereIsNotCalledDeleted();
    void rowCheckFindsTheRowWhateverItsTypes_data();
    void rowCheckFindsTheRowWhateverItsTypes();
    void longTextDialogEditsTheField();
    void datePickerEditsTheField();
    void datePickerKeepsTheStoredTimeInEveryZone_data();
    void datePickerKeepsTheStoredTimeInEveryZone();
    void editsAreSavedWhateverTheSessionsNls_data();
    void editsAreSavedWhateverTheSessionsNls();
    void binaryFloatsKeepTheirFractions();
    void navigationButtonsMoveThroughTheRecords();
    void resultThatCannotBeWrittenStaysReadOnly();
    void aggregatesOfAColumn();
    void lobsAreWrittenInChunks_data();
    void lobsAreWrittenInChunks();
    void failedLobWriteLeavesTheValueAsItWas();
    void viewHostOpensLobsReadOnlyAndWritesNothing();
    void lobViewerWritesOnlyWhatTheUserChanged_data();
    void lobViewerWritesOnlyWhatTheUserChanged();
    void columnWidthsAreRememberedPerTable();
    void wideColumnsAreCutToTheSetting_data();
    void wideColumnsAreCutToTheSetting();
    void picture();

private:
    maintest::RecordedMessages *m_messages = nullptr;
    QStringList m_errors;
    TfraData::TLobEditor m_editor;
};

void TestFraDataSim::cleanupTestCase()
{
    fratest::server().stop();
}

void TestFraDataSim::initTestCase()
{
    fratest::server().start();
    TvnCustomDBGrid::ErrorHandler() = [this](const QString &text) { m_errors << text; };
    m_editor = TfraData::LobEditor();
}

void TestFraDataSim::init()
{
    fratest::server().resetDemo();
    m_errors.clear();
    m_messages = new maintest::RecordedMessages;
    Settings().Option.UpdateMode = true;
}

void TestFraDataSim::cleanup()
{
    delete m_messages;
    m_messages = nullptr;
    TfraData::LobEditor() = m_editor;
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
}

void TestFraDataSim::openFollowsTheHostsRowLimit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("rows");
    QTest::newRow("table editor, 2") << int(TDataHostKind::TableEditor) << "2" << 2;
    QTest::newRow("table editor, empty box") << int(TDataHostKind::TableEditor) << "" << 5;
    QTest::newRow("view editor, 3") << int(TDataHostKind::ViewEditor) << "3" << 3;
    QTest::newRow("materialized view editor, 1") << int(TDataHostKind::MViewEditor) << "1" << 1;
    QTest::newRow("sql window ignores a box") << int(TDataHostKind::SQLWindow) << "2" << 5;
    QTest::newRow("other host ignores a box") << int(TDataHostKind::Other) << "2" << 5;
}

void TestFraDataSim::openFollowsTheHostsRowLimit()
{
    QFETCH(int, kind);
    QFETCH(QString, limit);
    QFETCH(int, rows);
    TestHost host{TDataHostKind(kind)};
    host.record->setText(limit);
    host.open(u"SELECT ID, NAME FROM DEMO ORDER BY ID"_qs);
    TvnOraQuery &q = *host.frame->qryData;
    q.Last();
    QCOMPARE(q.RecordCount(), rows);
    QCOMPARE(q.FieldByName(u"ID"_qs)->AsString(), QString::number(rows));
    QVERIFY(host.frame->btnCopy->isEnabled());
    QVERIFY(host.frame->btnIns->isEnabled());
    q.Close();
    QVERIFY(!host.frame->btnCopy->isEnabled());
    QVERIFY(!host.frame->mnuSort->isEnabled());
}

void TestFraDataSim::rowLimitTakesAQueryEndingInASemicolon_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("semicolon") << ";";
    QTest::newRow("semicolon, blanks") << ";   ";
    QTest::newRow("semicolon, LF") << ";\n";
    QTest::newRow("semicolon, blank, CR LF twice") << "; \r\n\r\n";
    QTest::newRow("semicolon, comment, LF") << "; -- all\n";
}

void TestFraDataSim::rowLimitTakesAQueryEndingInASemicolon()
{
    QFETCH(QString, ending);
    TestHost host{TDataHostKind::TableEditor};
    host.record->setText(u"2"_qs);
    host.open(u"SELECT ID, NAME, ROWID FROM DEMO ORDER BY ID"_qs + ending, u"SCOTT.DEMO"_qs);
    TvnOraQuery &q = *host.frame->qryData;
    QVERIFY(q.Active());
    q.Last();
    QCOMPARE(q.RecordCount(), 2);
    QCOMPARE(q.FieldByName(u"ID"_qs)->AsString(), u"2"_qs);
}

void TestFraDataSim::tableEditorHidesTheRowId()
{
    TestHost host{TDataHostKind::TableEditor};
    host.open(u"SELECT \"ID\", \"NAME\", ROWID FROM \"SCOTT\".\"DEMO\""_qs, u"SCOTT.DEMO"_qs);
    TvnOraQuery &q = *host.frame->qryData;
    QCOMPARE(q.Fields().Count(), 3);
    QVERIFY(!q.Fields()[2]->Visible);
    QCOMPARE(host.frame->grdData1->FieldCount(), 2);
    TestHost view{TDataHostKind::ViewEditor};
    view.open(u"SELECT ID, NAME, ROWID FROM DEMO"_qs);
    QCOMPARE(view.frame->grdData1->FieldCount(), 3);
}

void TestFraDataSim::titleClicksSortAscendingThenDescending()
{
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, NAME, AMT FROM DEMO"_qs);
    TfraData *f = host.frame;
    const auto first = [&](const char *column) {
        f->qryData->First();
        return f->qryData->FieldByName(QLatin1String(column))->AsString();
    };
    clickCell(f->grdData1, 1, -1);
    QCOMPARE(f->SortColumn(), u"2"_qs);
    QVERIFY(!f->SortDescending());
    QCOMPARE(first("NAME"), u"Ann"_qs);
    clickCell(f->grdData1, 1, -1);
    QVERIFY(f->SortDescending());
    QCOMPARE(first("NAME"), u"Eve"_qs);
    clickCell(f->grdData1, 1, -1);
    QVERIFY(!f->SortDescending());
    QCOMPARE(first("NAME"), u"Ann"_qs);
    // Another title starts ascending; NULLs of AMT come last.
    clickCell(f->grdData1, 2, -1);
    QCOMPARE(f->SortColumn(), u"3"_qs);
    QVERIFY(!f->SortDescending());
    QCOMPARE(first("AMT"), u"10"_qs);
    f->qryData->Last();
    QVERIFY(f->qryData->FieldByName(u"AMT"_qs)->IsNull());
    // The same from the record-per-column grid's row titles.
    f->btnGridTypeClick();
    QVERIFY(!f->VerticalShown());
    // Descending puts Oracle's NULLs first.
    clickCell(f->grdData2, 2, -1);
    QVERIFY(f->SortDescending());
    QCOMPARE(first("AMT"), QString());
    QVERIFY(f->qryData->FieldByName(u"AMT"_qs)->IsNull());
    f->qryData->Next();
    QCOMPARE(f->qryData->FieldByName(u"AMT"_qs)->AsString(), u"50"_qs);
    // SetSQL forgets the sort; a text with its own ORDER BY keeps it.
    f->btnGridTypeClick();
    host.open(u"SELECT ID, NAME FROM DEMO ORDER BY NAME DESC"_qs);
    QVERIFY(f->SortColumn().isEmpty());
    clickCell(f->grdData1, 0, -1);
    QCOMPARE(f->SortColumn(), u"1"_qs);
    QCOMPARE(f->qryData->SQL().join(u'\n'), u"SELECT ID, NAME FROM DEMO ORDER BY NAME DESC"_qs);
    QCOMPARE(first("NAME"), u"Eve"_qs);
}

void TestFraDataSim::titleClicksFindTheQuerysOwnOrderBy_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("firstName"); // after a click on NAME's title; empty: no sort
    QTest::newRow("lower-case order by is the query's own")
        << "select id, name from demo order by id desc" << QString();
    QTest::newRow("mixed case over two lines")
        << "SELECT ID, NAME FROM DEMO\nOrder\n  By ID DESC;" << QString();
    QTest::newRow("order by of an analytic clause only")
        << "SELECT ID, NAME, ROW_NUMBER() OVER (ORDER BY ID DESC) RN FROM DEMO" << "Ann";
    QTest::newRow("order by of a sub-query only")
        << "SELECT ID, NAME FROM DEMO WHERE ID IN (SELECT ID FROM DEMO WHERE ID > 1 ORDER BY ID)"
        << "Ben";
    QTest::newRow("order by in a literal and a comment")
        << "SELECT ID, NAME, 'ORDER BY' X FROM DEMO /* order by id */ WHERE ID > 2" << "Cid";
}

void TestFraDataSim::titleClicksFindTheQuerysOwnOrderBy()
{
    QFETCH(QString, sql);
    QFETCH(QString, firstName);
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(sql);
    TfraData *f = host.frame;
    clickCell(f->grdData1, 1, -1);
    QVERIFY2(f->qryData->Active(), "the sorted query did not open");
    f->qryData->First();
    const QString first = f->qryData->FieldByName(u"NAME"_qs)->AsString();
    if (firstName.isEmpty()) {
        // The query keeps its own order: 5 (Eve) first.
        QCOMPARE(first, u"Eve"_qs);
        QVERIFY(!f->qryData->SQL().join(u'\n').contains(u"ORDER BY 2"_qs));
    } else {
        QCOMPARE(first, firstName);
        clickCell(f->grdData1, 1, -1);
        f->qryData->First();
        QCOMPARE(f->qryData->FieldByName(u"NAME"_qs)->AsString(), u"Eve"_qs);
    }
}

void TestFraDataSim::rowLimitWrapsAQueryEndingInASemicolon_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("semicolon") << "SELECT ID, NAME FROM DEMO WHERE ID <= 3;";
}

void TestFraDataSim::rowLimitWrapsAQueryEndingInASemicolon()
{
    QFETCH(QString, sql);
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.record->setText(u"2"_qs);
    host.open(sql);
    TvnOraQuery &q = *host.frame->qryData;
    QVERIFY2(q.Active(), "the limited query did not open");
    q.Last();
    QCOMPARE(q.RecordCount(), 2);
}

void TestFraDataSim::bindValuesSurviveTheSortAndTheLimit()
{
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.record->setText(u"2"_qs);
    TfraData *f = host.frame;
    f->SetSQL(u"SELECT ID, NAME FROM DEMO WHERE ID >= :LOW"_qs);
    f->PrepareQuery();
    f->qryData->ParamByName(u"LOW"_qs)->SetAsString(u"3"_qs);
    f->OpenQuery();
    f->qryData->Last();
    QCOMPARE(f->qryData->RecordCount(), 2);
    clickCell(f->grdData1, 0, -1);
    clickCell(f->grdData1, 0, -1); // descending: 5 and 4 within the limit
    f->qryData->First();
    QCOMPARE(f->qryData->FieldByName(u"ID"_qs)->AsString(), u"5"_qs);
    f->qryData->Last();
    QCOMPARE(f->qryData->RecordCount(), 2);
    QCOMPARE(f->qryData->FieldByName(u"ID"_qs)->AsString(), u"4"_qs);
}

void TestFraDataSim::editsAndInsertsReachTheServer()
{
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.open(u"SELECT ID, NAME, NOTE, AMT, ROWID FROM DEMO ORDER BY ID"_qs, u"SCOTT.DEMO"_qs);
    TfraData *f = host.frame;
    TvnDBGridV *g = f->grdData1;
    clickCell(g, 1, 1);
    QVERIFY(g->EditorMode());
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), u"Bob"_qs);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Down);
    QCOMPARE(fratest::server().column(u"SELECT NAME FROM DEMO ORDER BY ID"_qs),
             (QStringList{"Ann", "Bob", "Cid", "Dee", "Eve"}));
    // Insert from the button bar: an empty record to type into.
    f->btnIns->click();
    QCOMPARE(f->qryData->State(), db::dsInsert);
    f->qryData->FieldByName(u"ID"_qs)->SetAsString(u"6"_qs);
    f->qryData->FieldByName(u"NAME"_qs)->SetAsString(QString::fromUtf8("山田"));
    f->qryData->Post();
    QCOMPARE(fratest::server().column(u"SELECT NAME FROM DEMO WHERE ID = 6"_qs),
             QStringList{QString::fromUtf8("山田")});
    // The popup's insert follows the button.
    QCOMPARE(f->mnuIns->isEnabled(), f->btnIns->isEnabled());
}

void TestFraDataSim::valuesBeforeChristAreShownAndTakenBackWhole_data()
{
    QTest::addColumn<QString>("dateFormat"); // the setting the session's formats follow
    QTest::addColumn<int>("key");            // 1 before Christ, 2 of our era
    QTest::addColumn<int>("column");         // D, TS, TZ
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // empty: the shown text typed back
    QTest::addColumn<QString>("held");  // what a second session reads after
    const QString ymd = u"yyyy/MM/dd"_qs;
    const QString dmy = u"dd/MM/yyyy"_qs;
    QTest::newRow("date typed back") << ymd << 1 << 0 << "-0044/03/15 10:20:30" << "" << "-0044-03-15 10:20:30";
    QTest::newRow("timestamp typed back")
        << ymd << 1 << 1 << "-0044/03/15 10:20:30.123456789" << "" << "-0044-03-15 10:20:30.123456789";
    QTest::newRow("zoned timestamp typed back")
        << ymd << 1 << 2 << "-0044/03/15 10:20:30.123456789 -05:00" << ""
        << "-0044-03-15 10:20:30.123456789 -05:00";
    QTest::newRow("another bc timestamp typed")
        << ymd << 1 << 1 << "-0044/03/15 10:20:30.123456789" << "-4712/01/01 00:00:00.000000001"
        << "-4712-01-01 00:00:00.000000001";
    QTest::newRow("an ad timestamp typed over it")
        << ymd << 1 << 1 << "-0044/03/15 10:20:30.123456789" << "0044/03/15 10:20:30.123456789"
        << " 0044-03-15 10:20:30.123456789";
    // A year of our era shows without the blank the server writes for its
    // sign, wherever the year stands.
    QTest::newRow("ad timestamp typed back")
        << ymd << 2 << 1 << "2026/12/16 10:20:30.123456789" << "" << " 2026-12-16 10:20:30.123456789";
    QTest::newRow("ad zoned timestamp typed back")
        << ymd << 2 << 2 << "2026/12/16 10:20:30.123456789 +09:00" << ""
        << " 2026-12-16 10:20:30.123456789 +09:00";
    QTest::newRow("ad timestamp, year last") << dmy << 2 << 1 << "16/12/2026 10:20:30.123456789" << ""
                                             << " 2026-12-16 10:20:30.123456789";
    QTest::newRow("bc timestamp, year last") << dmy << 1 << 1 << "15/03/-0044 10:20:30.123456789" << ""
                                             << "-0044-03-15 10:20:30.123456789";
}

// The SQL window's result, with the date and timestamp formats the logon
// gives the session: a value before Christ shows its minus sign, and the
// text shown, typed back into the cell, is the same value; another typed
// value is taken with its sign.
void TestFraDataSim::valuesBeforeChristAreShownAndTakenBackWhole()
{
    QFETCH(QString, dateFormat);
    QFETCH(int, key);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, held);
    fratest::server().exec(u"CREATE TABLE BCDAYS (K NUMBER PRIMARY KEY, D DATE, TS TIMESTAMP(9), "
                           "TZ TIMESTAMP(9) WITH TIME ZONE)"_qs);
    fratest::server().exec(
        u"INSERT INTO BCDAYS VALUES (1, TO_DATE('-0044-03-15 10:20:30', 'SYYYY-MM-DD HH24:MI:SS'), "
        "TO_TIMESTAMP('-0044-03-15 10:20:30.123456789', 'SYYYY-MM-DD HH24:MI:SS.FF9'), "
        "TO_TIMESTAMP_TZ('-0044-03-15 10:20:30.123456789 -05:00', 'SYYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM'))"_qs);
    fratest::server().exec(u"INSERT INTO BCDAYS VALUES (3, NULL, NULL, NULL)"_qs);
    fratest::server().exec(
        u"INSERT INTO BCDAYS VALUES (2, TO_DATE('2026-12-16 10:20:30', 'YYYY-MM-DD HH24:MI:SS'), "
        "TIMESTAMP '2026-12-16 10:20:30.123456789', TIMESTAMP '2026-12-16 10:20:30.123456789 +09:00')"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    for (const QString &sql : SessionTimestampFormatSQL(dateFormat, u"HH:mm:ss"_qs))
        fratest::server().exec(sql);
    auto restore = qScopeGuard([] {
        fratest::server().exec(u"ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'DD-MON-RR HH.MI.SSXFF AM'"_qs);
        fratest::server().exec(
            u"ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'DD-MON-RR HH.MI.SSXFF AM TZR'"_qs);
        fratest::server().exec(u"DROP TABLE BCDAYS"_qs);
    });
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT D, TS, TZ FROM BCDAYS ORDER BY K"_qs, u"SQL"_qs);
    TfraData *f = host.frame;
    TvnDBGridV *g = f->grdData1;
    QVERIFY(f->qryData->Active());
    QVERIFY(!f->qryData->ReadOnly());
    clickCell(g, column, key - 1);
    QVERIFY(g->EditorMode());
    QCOMPARE(TvnCustomDBGrid::CellText(f->qryData->Fields()[column]), shown);
    TDBGridInplaceEdit *e = g->InplaceEditor();
    QCOMPARE(e->text(), shown);
    e->selectAll();
    QTest::keyClicks(e, typed.isEmpty() ? shown : typed);
    QTest::keyClick(e, Qt::Key_Down);
    QCOMPARE(f->qryData->State(), db::dsBrowse);
    const char *const formats[] = {"SYYYY-MM-DD HH24:MI:SS", "SYYYY-MM-DD HH24:MI:SS.FF9",
                                   "SYYYY-MM-DD HH24:MI:SS.FF9 TZH:TZM"};
    const char *const names[] = {"D", "TS", "TZ"};
    QCOMPARE(fratest::server().column(u"SELECT TO_CHAR(%1, '%2') FROM BCDAYS WHERE K = %3"_qs.arg(
                 QLatin1String(names[column]), QLatin1String(formats[column]), QString::number(key))),
             QStringList{held});
    // Saved, the record shows the same text again.
    if (typed.isEmpty()) {
        f->qryData->Prior();
        QCOMPARE(TvnCustomDBGrid::CellText(f->qryData->Fields()[column]), shown);
    }
}

void TestFraDataSim::deleteOfTheCurrentAndOfSelectedRecords()
{
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.open(u"SELECT ID, NAME, ROWID FROM DEMO ORDER BY ID"_qs, u"SCOTT.DEMO"_qs);
    TfraData *f = host.frame;
    TvnDBGridV *g = f->grdData1;
    // Cancel deletes nothing.
    m_messages->button = IDCANCEL;
    clickCell(g, 1, 1);
    f->btnDel->click();
    QCOMPARE(m_messages->texts.last(), QString::fromUtf8("レコードを削除しますか？"));
    QCOMPARE(fratest::server().column(u"SELECT ID FROM DEMO ORDER BY ID"_qs).size(), 5);
    // Without selected records the current one goes, without a reopen.
    m_messages->button = IDOK;
    const int opens = f->qryData->OpenCount();
    f->btnDel->click();
    QCOMPARE(fratest::server().column(u"SELECT ID FROM DEMO ORDER BY ID"_qs),
             (QStringList{"1", "3", "4", "5"}));
    QCOMPARE(f->qryData->OpenCount(), opens);
    // Three selected records: exactly those, and the query opens again.
    clickCell(g, -1, 0);
    clickCell(g, -1, 2, Qt::ControlModifier);
    clickCell(g, -1, 3, Qt::ControlModifier);
    QCOMPARE(g->SelectedRows()->Count(), 3);
    f->btnDel->click();
    QCOMPARE(fratest::server().column(u"SELECT ID FROM DEMO ORDER BY ID"_qs), QStringList{"3"});
    QCOMPARE(f->qryData->OpenCount(), opens + 1);
    QCOMPARE(g->SelectedRows()->Count(), 0);
    f->qryData->Last();
    QCOMPARE(f->qryData->RecordCount(), 1);
}

void TestFraDataSim::failedPostsKeepTheTypedValues_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("code");
    QTest::newRow("unique key") << 0 << "2" << false << "ORA-00001";
    QTest::newRow("row locked by another session") << 1 << "Zed" << true << "ORA-";
}

void TestFraDataSim::failedPostsKeepTheTypedValues()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(bool, locked);
    QFETCH(QString, code);
    if (locked) {
        fratest::server().run(std::string("locks.waitlimit alias=") + fratest::kAlias + " ms=300");
        fratest::server().exec(u"UPDATE DEMO SET NOTE = 'busy' WHERE ID = 1"_qs, fratest::server().other.get());
    }
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, NAME FROM DEMO ORDER BY ID"_qs);
    TvnDBGridV *g = host.frame->grdData1;
    clickCell(g, field, 0);
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), typed);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Down);
    if (locked) {
        fratest::server().exec(u"ROLLBACK"_qs, fratest::server().other.get());
        fratest::server().run(std::string("locks.waitlimit alias=") + fratest::kAlias + " ms=10000");
    }
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(code), qPrintable(m_errors.first()));
    m_errors.clear();
    QCOMPARE(host.frame->qryData->State(), db::dsEdit);
    QCOMPARE(g->InplaceEditor()->text(), typed);
    QCOMPARE(fratest::server().column(u"SELECT NAME FROM DEMO WHERE ID = 1"_qs), QStringList{"Ann"});
    host.frame->qryData->Cancel();
}

void TestFraDataSim::aRowChangedElsewhereIsNotCalledDeleted_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<QString>("table"); // as the query and the other session name it
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("kept");
    const QString changed = u"UPDATE %1 SET NAME = 'Other' WHERE ID = 1"_qs;
    const QString deleted = u"DELETE FROM %1 WHERE ID = 1"_qs;
    const QString byRowId = u"SELECT ID, NAME, ROWID FROM %1 ORDER BY ID"_qs;
    const QString plain = u"SELECT ID, NAME FROM %1 ORDER BY ID"_qs;
    const QString isChanged = u"対象レコードが他のユーザーにより更新されています。"_qs;
    const QString isDeleted = u"対象レコードが他のユーザーにより削除されています。"_qs;
    const int editor = int(TDataHostKind::TableEditor), window = int(TDataHostKind::SQLWindow);
    QTest::newRow("changed, row found by its ROWID")
        << editor << u"DEMO"_qs << byRowId << changed << isChanged << QStringList{u"Other"_qs};
    QTest::newRow("deleted, row gone by its ROWID")
        << editor << u"DEMO"_qs << byRowId << deleted << isDeleted << QStringList();
    QTest::newRow("changed, row found by the primary key")
        << window << u"DEMO"_qs << plain << changed << isChanged << QStringList{u"Other"_qs};
    QTest::newRow("deleted, row gone by the primary key")
        << window << u"DEMO"_qs << plain << deleted << isDeleted << QStringList();
    QTest::newRow("changed, owner and lower case")
        << window << u"scott.demo"_qs << plain << changed << isChanged << QStringList{u"Other"_qs};
    QTest::newRow("changed, a quoted name's primary key")
        << window << u"\"Demo Keys\""_qs << plain << changed << isChanged << QStringList{u"Other"_qs};
    QTest::newRow("changed, no key to look for")
        << window << u"DEMO_LOOSE"_qs << plain << changed
        << u"対象レコードが他のユーザーにより更新または削除されています。"_qs << QStringList{u"Other"_qs};
}

void TestFraDataSim::aRowChangedElsewhereIsNotCalledDeleted()
{
    QFETCH(int, host);
    QFETCH(QString, table);
    QFETCH(QString, select);
    QFETCH(QString, other);
    QFETCH(QString, message);
    QFETCH(QStringList, kept);
    // Copies of DEMO's rows: one with a quoted name and its own key, one
    // with no key at all.
    for (const QString &copy : {u"\"Demo Keys\" (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40))"_qs,
                                u"DEMO_LOOSE (ID NUMBER(6), NAME VARCHAR2(40))"_qs}) {
        const QString name = copy.left(copy.indexOf(u" ("_qs));
        try {
            fratest::server().exec(u"CREATE TABLE "_qs + copy);
        } catch (const std::exception &) {
            fratest::server().exec(u"DELETE FROM "_qs + name);
        }
        fratest::server().exec(u"INSERT INTO "_qs + name + u" SELECT ID, NAME FROM DEMO"_qs);
        fratest::server().exec(u"COMMIT"_qs);
    }
    TestHost h{TDataHostKind(host)};
    h.show();
    h.open(select.arg(table), u"SCOTT.DEMO"_qs);
    fratest::server().exec(other.arg(table), fratest::server().other.get());
    fratest::server().exec(u"COMMIT"_qs, fratest::server().other.get());
    TvnDBGridV *g = h.frame->grdData1;
    clickCell(g, 1, 0);
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), u"Mine"_qs);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Down);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().endsWith(message), qPrintable(m_errors.first()));
    m_errors.clear();
    // What the other session wrote stands.
    QCOMPARE(fratest::server().column(u"SELECT NAME FROM %1 WHERE ID = 1"_qs.arg(table)), kept);
    h.frame->qryData->Cancel();
}

void TestFraDataSim::rowCheckFindsTheRowWhateverItsTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    const auto row = [](const char *name, const char *type, const char *value) {
        QTest::newRow(name) << QString::fromUtf8(type) << QString::fromUtf8(value);
    };
    row("DATE", "DATE", "TO_DATE('2024-05-06 07:08:09', 'YYYY-MM-DD HH24:MI:SS')");
    row("TIMESTAMP, whole second", "TIMESTAMP", "TIMESTAMP '2024-05-06 07:08:09'");
    row("TIMESTAMP, fraction", "TIMESTAMP(6)", "TIMESTAMP '2024-05-06 07:08:09.123456'");
    row("TIMESTAMP, fraction above a half", "TIMESTAMP(6)", "TIMESTAMP '2024-05-06 23:59:59.987654'");
    row("TIMESTAMP(9)", "TIMESTAMP(9)", "TIMESTAMP '2024-05-06 07:08:09.123456789'");
    row("INTERVAL YEAR TO MONTH", "INTERVAL YEAR(3) TO MONTH", "INTERVAL '103-7' YEAR(3) TO MONTH");
    row("INTERVAL DAY TO SECOND", "INTERVAL DAY(2) TO SECOND(6)",
        "INTERVAL '4 05:06:07.891234' DAY TO SECOND");
    row("TIMESTAMP WITH TIME ZONE", "TIMESTAMP(6) WITH TIME ZONE",
        "TIMESTAMP '2024-05-06 07:08:09.123456 +09:00'");
    row("TIMESTAMP WITH TIME ZONE, not the session's", "TIMESTAMP(6) WITH TIME ZONE",
        "TIMESTAMP '2024-05-06 23:59:59.987654 -05:30'");
    row("TIMESTAMP WITH LOCAL TIME ZONE", "TIMESTAMP(6) WITH LOCAL TIME ZONE",
        "TIMESTAMP '2024-05-06 07:08:09.123456 +09:00'");
    row("TIMESTAMP WITH LOCAL TIME ZONE, from another zone", "TIMESTAMP(6) WITH LOCAL TIME ZONE",
        "TIMESTAMP '2024-05-06 23:59:59.987654 -05:30'");
    row("BINARY_FLOAT", "BINARY_FLOAT", "0.1f");
    row("BINARY_DOUBLE", "BINARY_DOUBLE", "0.1d");
    row("RAW", "RAW(16)", "HEXTORAW('00FF10')");
    row("CHAR(300)", "CHAR(300)", "'abc'");
    row("CHAR(2000)", "CHAR(2000)", "'x y'");
    row("NUMBER, 38 digits", "NUMBER", "12345678901234567890123456789012345678");
    row("NUMBER, 30 decimals", "NUMBER", "0.123456789012345678901234567891");
    row("NUMBER(20,8)", "NUMBER(20,8)", "123456789012.12345678");
    row("NUMBER(10,2)", "NUMBER(10,2)", "0.1");
    row("FLOAT", "FLOAT", "1.1");
}

void TestFraDataSim::rowCheckFindsTheRowWhateverItsTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    try {
        fratest::server().exec(u"DROP TABLE RC"_qs);
    } catch (const std::exception &) {
    }
    fratest::server().exec(u"CREATE TABLE RC (ID NUMBER(6), NAME VARCHAR2(20), V %1)"_qs.arg(type));
    fratest::server().exec(u"INSERT INTO RC VALUES (1, 'old', %1)"_qs.arg(value));
    fratest::server().exec(u"INSERT INTO RC VALUES (2, 'other', %1)"_qs.arg(value));
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, NAME, V FROM RC ORDER BY ID"_qs);
    TvnDBGridV *g = host.frame->grdData1;
    clickCell(g, 1, 0);
    QVERIFY(g->EditorMode());
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), u"new"_qs);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Down);
    // Posted: the row was found, its value left exactly as it was.
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(fratest::server().column(u"SELECT NAME FROM RC ORDER BY ID"_qs),
             (QStringList{u"new"_qs, u"other"_qs}));
    QCOMPARE(fratest::server().column(u"SELECT COUNT(*) FROM RC WHERE V = %1"_qs.arg(value)),
             QStringList{u"2"_qs});
    // Deleting the current row (the second, after Down) checks it the same way.
    m_messages->button = IDOK;
    host.frame->btnDel->click();
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(fratest::server().column(u"SELECT ID FROM RC"_qs), QStringList{u"1"_qs});
}

void TestFraDataSim::longTextDialogEditsTheField()
{
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, NOTE FROM DEMO ORDER BY ID"_qs);
    TfraData *f = host.frame;
    clickCell(f->grdData1, 1, 3);
    QString shown;
    whenModal([&](QDialog *d) {
        auto *memo = qobject_cast<TfrmMemo *>(d);
        QVERIFY(memo);
        shown = memo->txtComment->text();
        memo->txtComment->setText(QString::fromUtf8("二行の\r\n備考"));
        memo->btnOk->click();
    });
    f->grdData1EditButtonClick();
    QCOMPARE(shown, u"line\r\nbreak"_qs);
    QCOMPARE(f->qryData->State(), db::dsEdit);
    f->qryData->Post();
    QCOMPARE(fratest::server().column(u"SELECT NOTE FROM DEMO WHERE ID = 4"_qs),
             QStringList{QString::fromUtf8("二行の\r\n備考")});
    // Cancel leaves the record as it was.
    whenModal([](QDialog *d) { d->reject(); });
    f->grdData1EditButtonClick();
    QCOMPARE(f->qryData->State(), db::dsBrowse);
}

void TestFraDataSim::datePickerEditsTheField()
{
    fratest::server().exec(u"CREATE TABLE DAYS (ID NUMBER(6) PRIMARY KEY, D DATE)"_qs);
    fratest::server().exec(u"INSERT INTO DAYS VALUES (1, TO_DATE('2024-05-06', 'YYYY-MM-DD'))"_qs);
    fratest::server().exec(u"INSERT INTO DAYS VALUES (2, NULL)"_qs);
    fratest::server().exec(
        u"INSERT INTO DAYS VALUES (3, TO_DATE('-0044-03-15 10:20:30', 'SYYYY-MM-DD HH24:MI:SS'))"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, D FROM DAYS ORDER BY ID"_qs);
    TfraData *f = host.frame;
    // No frame pays for a picker before its first date edit.
    QVERIFY(!f->findChild<QDateTimeEdit *>());

    clickCell(f->grdData1, 1, 0);
    f->grdData1EditButtonClick();
    QDateTimeEdit *picker = f->findChild<QDateTimeEdit *>(u"dtpInputDate"_qs);
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->date(), QDate(2024, 5, 6));
    picker->setDate(QDate(2025, 1, 31));
    QCOMPARE(f->qryData->State(), db::dsEdit);
    f->dtpInputDateCloseUp();
    QVERIFY(!picker->isVisible());
    f->qryData->Post();
    QCOMPARE(fratest::server().column(u"SELECT TO_CHAR(D, 'YYYY-MM-DD') FROM DAYS WHERE ID = 1"_qs),
             QStringList{u"2025-01-31"_qs});

    // An empty date starts at today; the same picker serves again.
    clickCell(f->grdData1, 1, 1);
    f->grdData1EditButtonClick();
    QCOMPARE(f->findChildren<QDateTimeEdit *>().size(), 1);
    QCOMPARE(picker->date(), QDate::currentDate());
    QCOMPARE(f->qryData->State(), db::dsBrowse);
    f->dtpInputDateCloseUp();

    // A date before Christ the picker cannot show: it stays closed, the value
    // as it was, for the cell to be typed.
    clickCell(f->grdData1, 1, 2);
    f->grdData1EditButtonClick();
    QVERIFY(!picker->isVisible());
    QCOMPARE(f->qryData->State(), db::dsBrowse);
    QCOMPARE(fratest::server().column(u"SELECT TO_CHAR(D, 'SYYYY-MM-DD HH24:MI:SS') FROM DAYS WHERE ID = 3"_qs),
             QStringList{u"-0044-03-15 10:20:30"_qs});
    fratest::server().exec(u"DROP TABLE DAYS"_qs);
}

void TestFraDataSim::datePickerKeepsTheStoredTimeInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("stored");
    QTest::addColumn<QDate>("picked");
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("Tokyo, noon") << QByteArray("Asia/Tokyo") << at(2024, 5, 6, 12, 0, 0)
                                 << QDate(2024, 5, 10);
    QTest::newRow("New York, midnight")
        << QByteArray("America/New_York") << at(2024, 5, 6, 0, 0, 0) << QDate(2024, 5, 10);
    // Days on which the local clock skips or repeats the stored time.
    QTest::newRow("New York, onto the spring gap")
        << QByteArray("America/New_York") << at(2024, 3, 9, 2, 30, 0) << QDate(2024, 3, 10);
    QTest::newRow("Lord Howe, onto its half-hour gap")
        << QByteArray("Australia/Lord_Howe") << at(2024, 10, 5, 2, 15, 0) << QDate(2024, 10, 6);
    QTest::newRow("Lord Howe, off its repeated half hour")
        << QByteArray("Australia/Lord_Howe") << at(2024, 4, 7, 1, 45, 30) << QDate(2024, 4, 3);
    QTest::newRow("UTC, into the next year")
        << QByteArray("UTC") << at(2024, 12, 31, 23, 59, 59) << QDate(2025, 1, 1);
}

void TestFraDataSim::datePickerKeepsTheStoredTimeInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, stored);
    QFETCH(QDate, picked);
    const maintest::ZoneScope inZone(zone);
    fratest::server().exec(u"CREATE TABLE WHEN1 (ID NUMBER(6) PRIMARY KEY, D DATE)"_qs);
    const auto drop = qScopeGuard([] { fratest::server().exec(u"DROP TABLE WHEN1"_qs); });
    const QString format = u"yyyy-MM-dd HH:mm:ss"_qs;
    fratest::server().exec(
        u"INSERT INTO WHEN1 VALUES (1, TO_DATE('%1', 'YYYY-MM-DD HH24:MI:SS'))"_qs.arg(
            stored.toString(format)));
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, D FROM WHEN1"_qs);
    TfraData *f = host.frame;
    clickCell(f->grdData1, 1, 0);
    const QString cellText = f->qryData->FieldByName(u"D"_qs)->AsString();
    f->grdData1EditButtonClick();
    QDateTimeEdit *picker = f->findChild<QDateTimeEdit *>(u"dtpInputDate"_qs);
    QVERIFY(picker && picker->isVisible());
    // It opens on the stored day and time, shown as the cell shows them.
    QCOMPARE(picker->date(), stored.date());
    QCOMPARE(picker->time(), stored.time());
    QCOMPARE(picker->text(), cellText);
    // The day is picked in the calendar it opened, by the arrow keys and
    // Enter; the time stays.
    QCalendarWidget *calendar = picker->calendarWidget();
    QVERIFY(calendar->isVisible());
    auto *days = calendar->findChild<QAbstractItemView *>();
    QVERIFY(days);
    const qint64 steps = stored.date().daysTo(picked);
    for (qint64 i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(days, steps > 0 ? Qt::Key_Right : Qt::Key_Left);
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(picker->date(), picked);
    QCOMPARE(picker->time(), stored.time());
    f->dtpInputDateCloseUp();
    f->qryData->Post();
    QCOMPARE(fratest::server().column(u"SELECT TO_CHAR(D, 'YYYY-MM-DD HH24:MI:SS') FROM WHEN1"_qs),
             QStringList{QDateTime(picked, stored.time(), Qt::UTC).toString(format)});
}

void TestFraDataSim::editsAreSavedWhateverTheSessionsNls_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("decimal comma") << "NLS_NUMERIC_CHARACTERS = ',.'";
    QTest::newRow("other characters") << "NLS_NUMERIC_CHARACTERS = '/ '";
    QTest::newRow("day first, no century") << "NLS_DATE_FORMAT = 'DD.MM.RR'";
}

void TestFraDataSim::editsAreSavedWhateverTheSessionsNls()
{
    QFETCH(QString, setting);
    // The user changed the session in the SQL window; the grid's own
    // statements run on that session, which gets its settings back after.
    const QString parameter = setting.section(u' ', 0, 0);
    TvnOraQuery current;
    current.SetDatabaseName(kMain);
    current.SetSQLText(u"SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER = :P"_qs);
    current.ParamByName(u"P"_qs)->SetAsString(parameter);
    current.Open();
    const QString before = current.Fields()[0]->AsString();
    current.Close();
    fratest::server().exec(
        u"CREATE TABLE NLS1 (ID NUMBER PRIMARY KEY, N NUMBER, P NUMBER(8,3), S VARCHAR2(20), "
        "D DATE, T TIMESTAMP(3))"_qs);
    const auto drop = qScopeGuard([&] {
        fratest::server().exec(u"ALTER SESSION SET %1 = '%2'"_qs.arg(parameter, before));
        fratest::server().exec(u"DROP TABLE NLS1"_qs);
    });
    fratest::server().exec(u"INSERT INTO NLS1 VALUES (1.5, 2.25, 0.125, 'a', "
                           "TO_DATE('2024-05-06 12:00:00', 'YYYY-MM-DD HH24:MI:SS'), "
                           "TIMESTAMP '2024-05-06 12:00:00.125')"_qs);
    fratest::server().exec(u"INSERT INTO NLS1 VALUES (2.5, -0.5, 3, 'b', NULL, NULL)"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    fratest::server().exec(u"ALTER SESSION SET "_qs + setting);
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, N, P, S, D, T FROM NLS1 ORDER BY ID"_qs);
    TfraData *f = host.frame;
    TvnDBGridV *g = f->grdData1;
    const auto typeInto = [&](int field, int record, const QString &text) {
        clickCell(g, field, record);
        QVERIFY(g->EditorMode());
        g->InplaceEditor()->selectAll();
        QTest::keyClicks(g->InplaceEditor(), text);
    };
    const auto held = [] {
        return fratest::server().column(
            u"SELECT ID || ' ' || N || ' ' || P || ' ' || S || ' ' || "
            "TO_CHAR(D, 'YYYY-MM-DD HH24:MI:SS') || TO_CHAR(T, ' HH24:MI:SS.FF3') FROM NLS1 "
            "ORDER BY ID"_qs);
    };
    // A text cell of a row that holds fractions, then the numbers themselves.
    typeInto(3, 0, u"x"_qs);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Down);
    QCOMPARE(held(),
             (QStringList{"1.5 2.25 .125 x 2024-05-06 12:00:00 12:00:00.125", "2.5 -.5 3 b "}));
    typeInto(1, 1, u"0.75"_qs);
    typeInto(2, 1, u"1.5"_qs);
    QTest::keyClick(g->InplaceEditor(), Qt::Key_Up);
    QCOMPARE(held(),
             (QStringList{"1.5 2.25 .125 x 2024-05-06 12:00:00 12:00:00.125", "2.5 .75 1.5 b "}));
    // A new row, then a delete that finds its row by every value.
    f->btnIns->click();
    f->qryData->FieldByName(u"ID"_qs)->SetAsString(u"3.25"_qs);
    f->qryData->FieldByName(u"N"_qs)->SetAsString(u"-12.5e-3"_qs);
    f->qryData->FieldByName(u"P"_qs)->SetAsString(u"0.001"_qs);
    f->qryData->Post();
    QCOMPARE(held().value(2), u"3.25 -.0125 .001  "_qs);
    f->qryData->First();
    f->qryData->Delete();
    QCOMPARE(held(), (QStringList{"2.5 .75 1.5 b ", "3.25 -.0125 .001  "}));
}

void TestFraDataSim::binaryFloatsKeepTheirFractions()
{
    fratest::server().exec(
        u"CREATE TABLE BIN1 (ID NUMBER(6) PRIMARY KEY, BD BINARY_DOUBLE, BF BINARY_FLOAT)"_qs);
    const auto drop = qScopeGuard([] { fratest::server().exec(u"DROP TABLE BIN1"_qs); });
    fratest::server().exec(u"INSERT INTO BIN1 VALUES (1, 2.5, 0.5)"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.open(u"SELECT ID, BD, BF, ROWID FROM BIN1"_qs, u"SCOTT.BIN1"_qs);
    TvnDBGridV *g = host.frame->grdData1;
    for (const auto &[field, text] : {std::pair{1, u"0.125"_qs}, std::pair{2, u"1.5"_qs}}) {
        clickCell(g, field, 0);
        QVERIFY(g->EditorMode());
        g->InplaceEditor()->selectAll();
        QTest::keyClicks(g->InplaceEditor(), text);
    }
    host.frame->qryData->Post();
    QCOMPARE(fratest::server().column(
                 u"SELECT TO_CHAR(BD, 'FM0.000') || ' ' || TO_CHAR(BF, 'FM0.000') FROM BIN1"_qs),
             QStringList{u"0.125 1.500"_qs});
}

void TestFraDataSim::navigationButtonsMoveThroughTheRecords()
{
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID FROM DEMO ORDER BY ID"_qs);
    TfraData *f = host.frame;
    auto previous = TvnCustomDBGrid::CancelPoll();
    TvnCustomDBGrid::CancelPoll() = [] { return false; };
    f->btnLast->click();
    TvnCustomDBGrid::CancelPoll() = previous;
    QCOMPARE(f->qryData->FieldByName(u"ID"_qs)->AsString(), u"5"_qs);
    f->btnFirst->click();
    QCOMPARE(f->qryData->FieldByName(u"ID"_qs)->AsString(), u"1"_qs);
    f->btnNext->click();
    f->btnNext->click();
    f->btnPrev->click();
    QCOMPARE(f->qryData->FieldByName(u"ID"_qs)->AsString(), u"2"_qs);
}

void TestFraDataSim::resultThatCannotBeWrittenStaysReadOnly()
{
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    TfraData *f = host.frame;
    QVERIFY(f->btnUpdate->isChecked()); // the UpdateMode setting
    host.open(u"SELECT NAME, COUNT(*) FROM DEMO GROUP BY NAME"_qs);
    QVERIFY(f->qryData->ReadOnly());
    QVERIFY(!f->btnIns->isEnabled());
    QVERIFY(!f->mnuDel->isEnabled());
    f->btnUpdate->click(); // up: read-only as asked
    QVERIFY(m_messages->texts.isEmpty());
    f->btnUpdate->click(); // down again: refused
    QCOMPARE(m_messages->texts, QStringList{QString::fromUtf8("この結果セットには書き込み出来ません。")});
    QVERIFY(!f->btnUpdate->isChecked());
    // An updatable result turns editable with the button.
    host.open(u"SELECT ID, NAME FROM DEMO"_qs);
    QVERIFY(f->qryData->ReadOnly());
    f->btnUpdate->click();
    QVERIFY(!f->qryData->ReadOnly());
    QVERIFY(f->btnIns->isEnabled());
    QVERIFY(f->grdData1->Options() & dgEditing);
}

void TestFraDataSim::aggregatesOfAColumn()
{
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, NOTE, AMT FROM DEMO;"_qs);
    TfraData *f = host.frame;
    f->PopupColumn = 2;
    f->mnuSum->trigger();
    f->mnuMax->trigger();
    f->PopupColumn = 1;
    f->mnuCount->trigger();
    QCOMPARE(m_messages->texts,
             (QStringList{QString::fromUtf8("\"AMT\"列の合計 = 120"),
                          QString::fromUtf8("\"AMT\"列の最大 = 50"),
                          QString::fromUtf8("\"NOTE\"列の件数 = 4")}));
    m_messages->texts.clear();
    host.open(u"SELECT ID, AMT FROM DEMO WHERE ID > 100"_qs);
    f->PopupColumn = 1;
    f->mnuAverage->trigger();
    QCOMPARE(m_messages->texts, QStringList{QString::fromUtf8("レコードがありません")});
    m_messages->texts.clear();
    // A text the server refuses inside the aggregate.
    host.open(u"SELECT ID, NAME FROM DEMO"_qs);
    f->SetSQL(u"SELECT ID, NAME FROM DEMO WHERE"_qs);
    f->PopupColumn = 1;
    f->mnuMin->trigger();
    QCOMPARE(m_messages->texts, QStringList{QString::fromUtf8("集計情報を求めることができません。")});
}

void TestFraDataSim::lobsAreWrittenInChunks_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("runs");
    QByteArray blob(70000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7 + i / 256);
    QByteArray clob;
    const QByteArray line = QString::fromUtf8("日本語のテキスト、abc 123\r\n").toUtf8();
    while (clob.size() + line.size() <= 25000)
        clob += line;
    clob += QByteArray(25000 - clob.size(), 'x');
    QTest::newRow("70000-byte BLOB") << "B" << blob << 3;
    QTest::newRow("25000-byte CLOB with Japanese text") << "C" << clob << 3;
    QTest::newRow("empty BLOB") << "B" << QByteArray() << 0;
}

void TestFraDataSim::lobsAreWrittenInChunks()
{
    QFETCH(QString, column);
    QFETCH(QByteArray, value);
    QFETCH(int, runs);
    fratest::server().exec(u"DELETE FROM DOCS"_qs);
    fratest::server().exec(u"INSERT INTO DOCS VALUES (1, HEXTORAW('00'), 'old')"_qs);
    fratest::server().exec(u"INSERT INTO DOCS VALUES (2, NULL, NULL)"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.open(u"SELECT ID, B, C, ROWID FROM DOCS ORDER BY ID"_qs, u"SCOTT.DOCS"_qs);
    TfraData *f = host.frame;
    bool asked = false, readOnly = true;
    TfraData::LobEditor() = [&](db::TDataSet *, db::TField *, QByteArray &v, bool ro) {
        asked = true;
        readOnly = ro;
        v = value;
        return true;
    };
    fratest::server().clearJournal();
    clickCell(f->grdData1, column == u"B" ? 1 : 2, 1);
    f->grdData1EditButtonClick();
    QVERIFY(asked);
    QVERIFY(!readOnly);
    const QStringList sent = fratest::server().journal();
    QCOMPARE(sent.filter(u"DBMS_LOB.WRITEAPPEND"_qs).size(), runs);
    QCOMPARE(sent.filter(u"EMPTY_"_qs).size(), 1);
    QCOMPARE(host.executed, QStringList{u"COMMIT"_qs});
    QCOMPARE(host.reloads, 1);
    QCOMPARE(fratest::server().lob(column, 2), value);
    // The other row is untouched.
    QCOMPARE(fratest::server().lob(u"C"_qs, 1), QByteArray("old"));
}

void TestFraDataSim::failedLobWriteLeavesTheValueAsItWas()
{
    fratest::server().exec(u"DELETE FROM DOCS"_qs);
    fratest::server().exec(u"INSERT INTO DOCS VALUES (1, NULL, 'before')"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.open(u"SELECT ID, C, ROWID FROM DOCS"_qs, u"SCOTT.DOCS"_qs);
    TfraData *f = host.frame;
    TfraData::LobEditor() = [&](db::TDataSet *, db::TField *, QByteArray &v, bool) {
        v = QByteArray(25000, 'n');
        return true;
    };
    // The second chunk fails at the server.
    fratest::server().run("fault.add call=execute match=WRITEAPPEND after=1 code=1691 count=1");
    clickCell(f->grdData1, 1, 0);
    bool failed = false;
    try {
        f->grdData1EditButtonClick();
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what()).contains(u"ORA-01691"_qs);
    }
    fratest::server().run("fault.clear");
    QVERIFY(failed);
    QVERIFY(host.executed.isEmpty());
    // Whatever commits next on the connection keeps the old value.
    fratest::server().exec(u"COMMIT"_qs);
    QCOMPARE(fratest::server().lob(u"C"_qs, 1), QByteArray("before"));
}

void TestFraDataSim::viewHostOpensLobsReadOnlyAndWritesNothing()
{
    fratest::server().exec(u"DELETE FROM DOCS"_qs);
    fratest::server().exec(u"INSERT INTO DOCS VALUES (1, NULL, 'text')"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::ViewEditor};
    host.show();
    host.open(u"SELECT ID, C FROM DOCS"_qs, u"SCOTT.DOCS"_qs);
    TfraData *f = host.frame;
    QVERIFY(f->qryData->FieldByName(u"C"_qs)->ReadOnly);
    bool readOnly = false;
    TfraData::LobEditor() = [&](db::TDataSet *, db::TField *, QByteArray &v, bool ro) {
        readOnly = ro;
        v = "changed";
        return true;
    };
    fratest::server().clearJournal();
    clickCell(f->grdData1, 1, 0);
    f->grdData1EditButtonClick();
    QVERIFY(readOnly);
    QVERIFY(fratest::server().journal().filter(u"DOCS"_qs).isEmpty());
    QVERIFY(host.executed.isEmpty());
    QCOMPARE(fratest::server().lob(u"C"_qs, 1), QByteArray("text"));
}

namespace
{
QByteArray zipBytes()
{
    // One stored entry "a.txt" holding "hi", and a comment to 210 bytes: NUL
    // bytes from the fifth byte on.
    QByteArray zip = QByteArray::fromHex(
        "504b030414000000000000002150ac2a93d8020000000200000005000000612e747874"
        "6869504b0102140314000000000000002150ac2a93d802000000020000000500000000"
        "00000000000000800100000000612e747874504b0506000000000100010033000000"
        "250000005b00");
    zip.append(QByteArray(210 - zip.size(), 'x'));
    return zip;
}

QByteArray pdfBytes()
{
    // Its second line marks it binary; the stream holds a compressed body.
    static const char pdf[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Length 14 /Filter "
                              "/FlateDecode >>\nstream\n\x78\x9C\x0B\xC9\xC8\x2C\x56\x00\x02"
                              "\x00\x15\x8B\x03\xA5\nendstream\nendobj\n%%EOF\n";
    return QByteArray(pdf, sizeof pdf - 1);
}
} // namespace

void TestFraDataSim::lobViewerWritesOnlyWhatTheUserChanged_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("page");
    // What typing Ctrl+End, "!", Enter, "z" and OK leaves; empty: no edit.
    QTest::addColumn<QByteArray>("edited");
    QTest::newRow("ZIP in a BLOB") << "B" << zipBytes() << "tabBinary" << QByteArray();
    QTest::newRow("PDF in a BLOB") << "B" << pdfBytes() << "tabBinary" << QByteArray();
    QTest::newRow("text in a BLOB, LF") << "B" << QByteArray("one\ntwo\n") << "tabText"
                                        << QByteArray("one\ntwo\n!\nz");
    QTest::newRow("CLOB abc") << "C" << QByteArray("abc") << "tabText" << QByteArray("abc!\nz");
    QTest::newRow("CLOB with LF") << "C" << QByteArray("a\nb\n") << "tabText"
                                  << QByteArray("a\nb\n!\nz");
    QTest::newRow("CLOB with CR LF") << "C" << QByteArray("a\r\nb\r\n") << "tabText"
                                     << QByteArray("a\r\nb\r\n!\r\nz");
    QTest::newRow("CLOB without a final line end") << "C" << QByteArray("a\r\nb") << "tabText"
                                                   << QByteArray("a\r\nb!\r\nz");
    QTest::newRow("Japanese CLOB") << "C" << QString::fromUtf8("日本語\n全角　空白").toUtf8()
                                   << "tabText"
                                   << QString::fromUtf8("日本語\n全角　空白!\nz").toUtf8();
    QTest::newRow("CLOB with emoji") << "C" << QString::fromUtf8("😀 a\n寿司🍣").toUtf8()
                                     << "tabText"
                                     << QString::fromUtf8("😀 a\n寿司🍣!\nz").toUtf8();
}

void TestFraDataSim::lobViewerWritesOnlyWhatTheUserChanged()
{
    QFETCH(QString, column);
    QFETCH(QByteArray, value);
    QFETCH(QString, page);
    QFETCH(QByteArray, edited);
    // The other session inserts the key this DELETE takes away: committed,
    // or that insert would wait for this session's transaction.
    fratest::server().exec(u"DELETE FROM DOCS"_qs);
    fratest::server().exec(u"COMMIT"_qs);
    {
        TvnOraQuery q;
        q.SetDatabaseName(fratest::kOther);
        if (column == u"B") {
            q.SetSQLText(u"INSERT INTO DOCS (ID, B) VALUES (1, HEXTORAW(:h))"_qs);
            q.ParamByName(u"h"_qs)->SetAsString(QString::fromLatin1(value.toHex()));
        } else {
            q.SetSQLText(u"INSERT INTO DOCS (ID, C) VALUES (1, :t)"_qs);
            q.ParamByName(u"t"_qs)->SetAsString(QString::fromUtf8(value));
        }
        q.ExecSQL();
        fratest::server().exec(u"COMMIT"_qs, fratest::server().other.get());
    }
    QCOMPARE(fratest::server().lob(column, 1), value);
    TestHost host{TDataHostKind::TableEditor};
    host.show();
    host.open(u"SELECT ID, B, C, ROWID FROM DOCS ORDER BY ID"_qs, u"SCOTT.DOCS"_qs);
    TfraData *f = host.frame;
    const int field = column == u"B" ? 1 : 2;

    // OK without an edit: nothing is sent, nothing committed.
    fratest::server().clearJournal();
    QString shown;
    whenLobShown([&](TfrmLob *lob) {
        shown = lob->pagData->currentWidget()->objectName();
        lob->btnOk->click();
    });
    clickCell(f->grdData1, field, 0);
    f->grdData1EditButtonClick();
    QCOMPARE(shown, page);
    QCOMPARE(fratest::server().journal().filter(u"DOCS"_qs), QStringList());
    QCOMPARE(host.executed, QStringList());
    QCOMPARE(fratest::server().lob(column, 1), value);
    if (edited.isEmpty())
        return;

    // An edit writes exactly the text shown, lines ending as they were read.
    whenLobShown([](TfrmLob *lob) {
        lob->txtData->setFocus();
        QTest::keyClick(lob->txtData, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(lob->txtData, u"!"_qs);
        QTest::keyClick(lob->txtData, Qt::Key_Return);
        QTest::keyClicks(lob->txtData, u"z"_qs);
        lob->btnOk->click();
    });
    clickCell(f->grdData1, field, 0);
    f->grdData1EditButtonClick();
    QCOMPARE(host.executed, QStringList{u"COMMIT"_qs});
    QCOMPARE(fratest::server().lob(column, 1), edited);
}

void TestFraDataSim::wideColumnsAreCutToTheSetting_data()
{
    QTest::addColumn<int>("chars");
    QTest::addColumn<bool>("noteCut");
    // NOTE is VARCHAR2(60), ID NUMBER(6): never cut.
    QTest::newRow("30 letters") << 30 << true;
    QTest::newRow("5 letters") << 5 << true;
    QTest::newRow("200 letters") << 200 << false;
}

void TestFraDataSim::wideColumnsAreCutToTheSetting()
{
    QFETCH(int, chars);
    QFETCH(bool, noteCut);
    const int before = Settings().Option.DataColWidthV;
    Settings().Option.DataColWidthV = chars;
    TestHost host{TDataHostKind::SQLWindow};
    host.show();
    host.open(u"SELECT ID, NOTE FROM DEMO ORDER BY ID"_qs);
    TDBGridColumns *cols = host.frame->grdData1->Columns();
    const int limit =
        QFontMetrics(host.frame->grdData1->font()).horizontalAdvance(QString(chars, u'A'));
    TColumn *id = cols->GetItem(0);
    TColumn *note = cols->GetItem(1);
    QCOMPARE(note->GetWidth(), noteCut ? limit : note->DefaultWidth());
    QCOMPARE(id->GetWidth(), std::min(id->DefaultWidth(), limit));
    // The grid shows what its columns say.
    QCOMPARE(host.frame->grdData1->GetCellRect(2, 1).width(), note->GetWidth());
    Settings().Option.DataColWidthV = before;
}

void TestFraDataSim::columnWidthsAreRememberedPerTable()
{
    const QString sql = u"SELECT ID, NAME, ROWID FROM DEMO"_qs;
    {
        TestHost host{TDataHostKind::TableEditor};
        host.show();
        host.open(sql, u"SCOTT.DEMO"_qs);
        host.frame->grdData1->Columns()->GetItem(1)->SetWidth(123);
        host.frame->grdData2->SetDefaultColWidth(77);
        // Another copy of the program remembers a condition of the table
        // meanwhile, in the same file.
        QSettings(Settings().Option.TempDir + u"SCOTT.DEMO.ini"_qs, QSettings::IniFormat)
            .setValue(u"WHERE/00"_qs, u"ID = 1"_qs);
        host.frame->qryData->Close();
    }
    const QString file = Settings().Option.TempDir + u"SCOTT.DEMO.ini"_qs;
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"COLWIDTH_V/NAME"_qs).toInt(), 123);
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"WHERE/00"_qs).toString(), u"ID = 1"_qs);
    // Written by the checked writer, as the user's own file.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    {
        TestHost host{TDataHostKind::TableEditor};
        host.show();
        host.open(sql, u"SCOTT.DEMO"_qs);
        QCOMPARE(host.frame->grdData1->Columns()->GetItem(1)->GetWidth(), 123);
        QCOMPARE(host.frame->grdData2->DefaultColWidth(), 77);
    }
    // Another host kind neither reads nor writes the file.
    {
        TestHost host{TDataHostKind::ViewEditor};
        host.show();
        host.open(sql, u"SCOTT.DEMO"_qs);
        QVERIFY(host.frame->grdData1->Columns()->GetItem(1)->GetWidth() != 123);
    }
}

void TestFraDataSim::picture()
{
    fratest::server().exec(QString::fromUtf8("INSERT INTO DEMO VALUES (6, '山田 太郎', '東京都千代田区', .5)"));
    fratest::server().exec(u"COMMIT"_qs);
    TestHost host{TDataHostKind::TableEditor};
    host.resize(760, 300);
    host.show();
    host.record->setText(u"100"_qs);
    host.open(u"SELECT ID, NAME, NOTE, AMT, ROWID FROM DEMO ORDER BY ID"_qs, u"SCOTT.DEMO"_qs);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    clickCell(host.frame->grdData1, 1, 1);
    QApplication::processEvents();
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_fradata_rows.png");
    QVERIFY(host.grab().save(path));
    qInfo("picture written to %s", qPrintable(path));
    host.frame->btnGridTypeClick();
    QApplication::processEvents();
    const QString columns =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_fradata_columns.png");
    QVERIFY(host.grab().save(columns));
}

QTEST_MAIN(TestFraDataSim)
#include "tst_fradata_sim.moc"
