// The data grids over queries on the simulator: selection and copy, edits
// through the in-place editor checked against what another session reads,
// paste of records, clearing of selected records, fetching on demand with
// cancel, the record-per-column grid over the same data, and pictures.
#include "access/dbfields.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "../../access/simcontrol.h"
#include "controls/vndbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace vn;
using namespace vn::access;

namespace
{

vn::test::SimControlFn g_control = nullptr;
const char *const kAlias = "VNDBGRID";

QString control(const QString &command)
{
    int rc = 0;
    const std::string reply = vn::test::SimControl(g_control, command.toStdString(), &rc);
    if (rc != 0)
        qWarning("%s: %s", qPrintable(command), reply.c_str());
    return QString::fromStdString(reply);
}

// The demo rows: a tab, a line break and a double quote inside values,
// NULLs in a text and a number column.
const char *const kDemoRows[] = {
    "1, 'Ann', 'plain', 10",
    "2, 'Ben', NULL, 20",
    "3, 'Cid', 'tab' || CHR(9) || 'here', NULL",
    "4, 'Dee', 'line' || CHR(13) || CHR(10) || 'break', 40",
    "5, 'Eve', 'say ' || CHR(34) || 'hi' || CHR(34), 50",
};

template <class Grid> struct View {
    std::unique_ptr<TvnOraQuery> query;
    std::unique_ptr<db::TDataSource> source;
    std::unique_ptr<Grid> grid;

    explicit View(const QString &sql, int rowset = 10)
    {
        query = std::make_unique<TvnOraQuery>();
        query->Name = QStringLiteral("qryData");
        query->SetDatabaseName(QStringLiteral("GRIDDB"));
        query->SetSQLText(sql);
        query->SetUnidirectional(false);
        query->UpdateToCommitFlag = true;
        query->FetchParams().SetRowsetSize(rowset);
        source = std::make_unique<db::TDataSource>(query.get());
        grid = std::make_unique<Grid>();
        grid->setObjectName(QStringLiteral("grdData1"));
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetDataSource(source.get());
        grid->resize(1000, 200);
        grid->show();
        query->Open();
        QApplication::processEvents();
    }
    ~View()
    {
        grid.reset();
        source.reset();
        query.reset();
    }
    // A cell of the record-per-row grid by field and visible record; the
    // other grid has them the other way round.
    QPoint cell(int field, int record) const
    {
        const bool h = std::is_same_v<Grid, TvnDBGridH>;
        const int col = h ? record + 1 : field + 1;
        const int row = h ? field + 1 : record + 1;
        return grid->GetCellRect(col, row).center();
    }
    QPoint indicator(int record) const { return cell(-1, record); }
    void click(const QPoint &at, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, at);
    }
    // Keys go where the user's would: the editor when it has the focus.
    QWidget *keyTarget() const
    {
        TDBGridInplaceEdit *e = grid->InplaceEditor();
        return e && e->isVisible() ? static_cast<QWidget *>(e) : grid.get();
    }
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(keyTarget(), Qt::Key(k), mods);
    }
    // Text beyond ASCII comes as an input method's commit, as it does from
    // a Japanese input method.
    void type(const QString &text)
    {
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(keyTarget(), text);
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(keyTarget(), &commit);
    }
    QString copy()
    {
        QGuiApplication::clipboard()->clear();
        if (TDBGridInplaceEdit *e = grid->InplaceEditor())
            e->CopyToClipboard();
        else
            grid->CopyToClipboard();
        return QGuiApplication::clipboard()->text();
    }
};

using ViewV = View<TvnDBGridV>;
using ViewH = View<TvnDBGridH>;

} // namespace

class TestDBGridSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyOfSelections_data();
    void copyOfSelections();
    void movingSideWaysSelectsTheCurrentRecordAndField();
    void ctrlClickTogglesAsEachGridSays();
    void editsReachTheServer_data();
    void editsReachTheServer();
    void insertedRecordIsPostedWhenLeft();
    void badValueIsShownAndTheRecordStaysInEdit();
    void pasteOfRecords_data();
    void pasteOfRecords();
    void pasteStopsAtAFailingRowAndKeepsTheRowsBefore_data();
    void pasteStopsAtAFailingRowAndKeepsTheRowsBefore();
    void pasteWithoutTabOrLineEndGoesIntoTheEditor();
    void clearDeletesTheSelectedRecords();
    void clearOfSelectedRecordsGoesWholeOrNotAtAll();
    void deleteKeyAsksAndDeletes();
    void readOnlyGridRefusesEditsPasteAndClear();
    void recordPerColumnShowsAndEditsTheSameData();
    void recordPerColumnIndicatorSelectsWholeRecords();
    void recordPerColumnWheelMovesBetweenFieldsOnly();
    void recordPerColumnResizeGivesEveryRecordOneWidth();
    void leavingTheGridCommitsOrCancels();
    void scrollingFetchesOnDemand();
    void movedEditorHoldsTheNewValueAllSelected_data();
    void movedEditorHoldsTheNewValueAllSelected();
    void longFetchStopsOnCancel();
    void lastRecordFetchStopsOnTheEscapeKey_data();
    void lastRecordFetchStopsOnTheEscapeKey();
    void selectAllCopiesEveryRecord();
    void titleDragMovesTheColumn_data();
    void titleDragMovesTheColumn();
    void recordPerColumnTitleDragMovesTheRow();
    void pickListChoosesTheValue_data();
    void pickListChoosesTheValue();
    void lookupListSetsTheKeyField();
    void ellipsisButtonRaisesTheEvent();
    void nestedDataSetOpensInAGridOfItsOwn();
    void inputMethodFollowsTheColumn();
    void compositionStartsTheEditor();
    void editLimitCountsBytes_data();
    void editLimitCountsBytes();
    void textTakesTheRoomOfItsColumnWhole_data();
    void textTakesTheRoomOfItsColumnWhole();
    void datesAreTakenBackAsTheGridShowsThem_data();
    void datesAreTakenBackAsTheGridShowsThem();
    void layoutWaitsWhileTheControlsAreOff();
    void drawDataCellWhileTheColumnsAreTheGrids();
    void doubleClickRaisesTheEventOnly();
    void draggingPastTheRecordsScrolls();
    void pictures();

private:
    QStringList server(const char *column);
    void exec(const QString &sql) { m_db->ExecSQL(sql); }

    std::unique_ptr<TvnOraDatabase> m_db;
    std::unique_ptr<TvnOraDatabase> m_other;
    QStringList m_errors;
};

void TestDBGridSim::initTestCase()
{
    g_control = vn::test::LoadSimControl(QString::fromUtf8(SIM_HOME_DIR));
    QVERIFY(g_control);
    control(QStringLiteral("instance.create alias=%1 profile=10.2.0.4 file=:memory:")
                .arg(QLatin1String(kAlias)));
    for (const char *sql :
         {"CREATE USER SCOTT IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO SCOTT"})
        control(QStringLiteral("exec alias=%1 user=SYS sql=\"%2\"")
                    .arg(QLatin1String(kAlias), QLatin1String(sql)));
    for (const char *name : {"GRIDDB", "GRIDOTHER"}) {
        auto db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(QLatin1String(name));
        db->SetServerName(QLatin1String(kAlias));
        db->SetUserName(QStringLiteral("SCOTT"));
        db->SetPassword(QStringLiteral("tiger"));
        db->SilentMode = true;
        db->Open();
        (m_db ? m_other : m_db) = std::move(db);
    }
    exec(QStringLiteral("CREATE TABLE DEMO (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40), "
                        "NOTE VARCHAR2(60), AMT NUMBER(10,2))"));
    exec(QStringLiteral("CREATE TABLE MANY (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(20))"));
    exec(QStringLiteral("INSERT INTO MANY VALUES (1, 'r1')"));
    for (int k = 0; k < 9; ++k) // 512 rows
        exec(QStringLiteral("INSERT INTO MANY SELECT ID + %1, 'r' || (ID + %1) FROM MANY")
                 .arg(1 << k));
    exec(QStringLiteral("CREATE TABLE DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME VARCHAR2(20))"));
    exec(QStringLiteral("CREATE TABLE STAFF (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(20), "
                        "DEPTNO NUMBER(2))"));
    for (const char *row : {"10, 'ACCOUNTING'", "20, 'RESEARCH'", "30, 'SALES'"})
        exec(QStringLiteral("INSERT INTO DEPT VALUES (%1)").arg(QLatin1String(row)));
    for (const char *row : {"1, 'Ann', 10", "2, 'Ben', 20"})
        exec(QStringLiteral("INSERT INTO STAFF VALUES (%1)").arg(QLatin1String(row)));
    // Each length semantics: national characters, characters and bytes of
    // the database character set.
    exec(QStringLiteral("CREATE TABLE ROOMS (ID NUMBER PRIMARY KEY, NV NVARCHAR2(2000), "
                        "VC VARCHAR2(10 CHAR), VB VARCHAR2(10 BYTE))"));
    exec(QStringLiteral("CREATE TABLE DAYS (ID NUMBER PRIMARY KEY, D DATE)"));
    exec(QStringLiteral("COMMIT"));
    TvnCustomDBGrid::ErrorHandler() = [this](const QString &text) { m_errors << text; };
}

void TestDBGridSim::init()
{
    exec(QStringLiteral("DELETE FROM DEMO"));
    for (const char *row : kDemoRows)
        exec(QStringLiteral("INSERT INTO DEMO (ID, NAME, NOTE, AMT) VALUES (%1)")
                 .arg(QLatin1String(row)));
    exec(QStringLiteral("COMMIT"));
    m_errors.clear();
    TvnDBGridV::WholeRecordsV = false;
    TvnDBGridH::WholeRecordsH = false;
}

void TestDBGridSim::cleanup()
{
    // Errors a test expects it takes out of the list itself.
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
}

// One column of DEMO as the other session reads it, in ID order; NULL is
// "<null>".
QStringList TestDBGridSim::server(const char *column)
{
    TvnOraQuery q;
    q.SetDatabaseName(QStringLiteral("GRIDOTHER"));
    q.SetSQLText(QStringLiteral("select %1 from DEMO order by ID").arg(QLatin1String(column)));
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) {
        const db::TField *f = q.Fields()[0];
        out << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
    }
    return out;
}

const char *const kDemoSql = "select ID, NAME, NOTE, AMT from DEMO order by ID";

void TestDBGridSim::copyOfSelections_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("expected");
    // A click leaves no record selected: the plain value, even with a tab.
    QTest::newRow("cell") << "click 2 2"
                          << "tab\there";
    QTest::newRow("cell with line break") << "click 2 3"
                                          << "line\r\nbreak";
    QTest::newRow("null cell") << "click 2 1"
                               << "";
    // The indicator selects the whole record, without a line end.
    QTest::newRow("whole record") << "indicator -1 0"
                                  << "1\tAnn\tplain\t10";
    QTest::newRow("whole record with null") << "indicator -1 2"
                                            << "3\tCid\t\"tab\there\"\t";
    // A rectangle: three records, fields from the anchor to the clicked one.
    QTest::newRow("rectangle") << "click 1 1;shift 2 3"
                               << "Ben\t\r\nCid\t\"tab\there\"\r\nDee\t\"line\r\nbreak\"\r\n";
    QTest::newRow("rectangle upwards") << "click 3 4;shift 2 2"
                                       << "\"tab\there\"\t\r\n\"line\r\nbreak\"\t40\r\n"
                                          "\"say \"\"hi\"\"\"\t50\r\n";
    QTest::newRow("whole records by shift") << "indicator -1 1;shift -1 3"
                                            << "2\tBen\t\t20\r\n3\tCid\t\"tab\there\"\t\r\n"
                                               "4\tDee\t\"line\r\nbreak\"\t40\r\n";
    // Ctrl makes the records whole; they come in dataset order.
    QTest::newRow("ctrl-picked records in dataset order")
        << "indicator -1 4;ctrl 1 0"
        << "1\tAnn\tplain\t10\r\n5\tEve\t\"say \"\"hi\"\"\"\t50\r\n";
}

void TestDBGridSim::copyOfSelections()
{
    QFETCH(QString, gesture);
    QFETCH(QString, expected);
    ViewV v{QLatin1String(kDemoSql)};
    for (const QString &step : gesture.split(u';')) {
        const QStringList w = step.split(u' ');
        const int field = w[1].toInt();
        const int record = w[2].toInt();
        if (w[0] == u"indicator")
            v.click(v.indicator(record));
        else if (w[0] == u"click")
            v.click(v.cell(field, record));
        else if (w[0] == u"shift")
            v.click(field < 0 ? v.indicator(record) : v.cell(field, record), Qt::ShiftModifier);
        else if (w[0] == u"ctrl")
            v.click(v.cell(field, record), Qt::ControlModifier);
    }
    QCOMPARE(v.copy(), expected);
}

// Left and Right select the record under the cursor in the new field only;
// Up and Down leave nothing selected.
void TestDBGridSim::movingSideWaysSelectsTheCurrentRecordAndField()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 4));
    v.key(Qt::Key_Right);
    QCOMPARE(v.grid->SelectedRows()->Count(), 1);
    QCOMPARE(v.grid->ColStart(), 2);
    QCOMPARE(v.grid->ColEnd(), 2);
    QCOMPARE(v.copy(), QStringLiteral("\"say \"\"hi\"\"\""));
    v.key(Qt::Key_Up);
    QCOMPARE(v.grid->SelectedRows()->Count(), 0);
    QCOMPARE(v.copy(), QStringLiteral("line\r\nbreak"));
    // Shift+Up twice from there: a run of three records.
    v.key(Qt::Key_Up, Qt::ShiftModifier);
    v.key(Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(v.grid->SelectedRows()->Count(), 3);
    // And back down shrinks it again.
    v.key(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(v.grid->SelectedRows()->Count(), 2);
    QCOMPARE(v.copy(), QStringLiteral("\"tab\there\"\r\n\"line\r\nbreak\"\r\n"));
}

void TestDBGridSim::ctrlClickTogglesAsEachGridSays()
{
    {
        ViewV v{QLatin1String(kDemoSql)};
        v.click(v.cell(1, 0));
        v.click(v.cell(1, 2), Qt::ControlModifier);
        QCOMPARE(v.grid->SelectedRows()->Count(), 1);
        v.click(v.cell(1, 2), Qt::ControlModifier);
        QCOMPARE(v.grid->SelectedRows()->Count(), 1); // selected again, whatever before
        v.click(v.indicator(2), Qt::ControlModifier);
        QCOMPARE(v.grid->SelectedRows()->Count(), 0); // the indicator toggles
    }
    {
        ViewH v{QLatin1String(kDemoSql)};
        v.click(v.cell(1, 0));
        v.click(v.cell(1, 2), Qt::ControlModifier);
        QCOMPARE(v.grid->SelectedRows()->Count(), 0);
        v.click(v.indicator(2), Qt::ControlModifier);
        QCOMPARE(v.grid->SelectedRows()->Count(), 1);
    }
}

void TestDBGridSim::editsReachTheServer_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keys"); // typed text, then named keys after '|'
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("amounts");
    const QStringList names{"Ann", "Ben", "Cid", "Dee", "Eve"};
    const QStringList amounts{"10", "20", "<null>", "40", "50"};
    QTest::newRow("type and move down posts")
        << 1 << 1 << "Bob|down" << QStringList{"Ann", "Bob", "Cid", "Dee", "Eve"} << amounts;
    QTest::newRow("type and move up posts")
        << 1 << 1 << "Bob|up" << QStringList{"Ann", "Bob", "Cid", "Dee", "Eve"} << amounts;
    QTest::newRow("enter then another record posts")
        << 0 << 1 << "Amy|enter|down" << QStringList{"Amy", "Ben", "Cid", "Dee", "Eve"} << amounts;
    QTest::newRow("japanese text")
        << 2 << 1 << QString::fromUtf8("社員|down")
        << QStringList{"Ann", "Ben", QString::fromUtf8("社員"), "Dee", "Eve"} << amounts;
    QTest::newRow("number into a null")
        << 2 << 3 << "33.5|up" << names << QStringList{"10", "20", "33.5", "40", "50"};
    QTest::newRow("emptied number becomes null")
        << 0 << 3 << "|backspace|down" << names
        << QStringList{"<null>", "20", "<null>", "40", "50"};
    QTest::newRow("escape twice cancels") << 1 << 1 << "Bob|escape|escape|down" << names << amounts;
    QTest::newRow("typing again after a cancel posts")
        << 1 << 1 << "Bob|escape|escape|Bea|down" << QStringList{"Ann", "Bea", "Cid", "Dee", "Eve"}
        << amounts;
    QTest::newRow("two fields of one record")
        << 3 << 1 << "Dex|tab|tab|44|down" << QStringList{"Ann", "Ben", "Cid", "Dex", "Eve"}
        << QStringList{"10", "20", "<null>", "44", "50"};
}

void TestDBGridSim::editsReachTheServer()
{
    QFETCH(int, record);
    QFETCH(int, field);
    QFETCH(QString, keys);
    QFETCH(QStringList, names);
    QFETCH(QStringList, amounts);
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(field, record));
    QVERIFY(v.grid->EditorMode());
    const QStringList steps = keys.split(u'|');
    v.type(steps.front());
    for (const QString &k : steps.mid(1)) {
        if (k == u"down")
            v.key(Qt::Key_Down);
        else if (k == u"up")
            v.key(Qt::Key_Up);
        else if (k == u"enter")
            v.key(Qt::Key_Return);
        else if (k == u"tab")
            v.key(Qt::Key_Tab);
        else if (k == u"escape")
            v.key(Qt::Key_Escape);
        else if (k == u"backspace")
            v.key(Qt::Key_Backspace);
        else
            v.type(k);
    }
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(server("NAME"), names);
    QCOMPARE(server("AMT"), amounts);
}

void TestDBGridSim::insertedRecordIsPostedWhenLeft()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(0, 4));
    v.key(Qt::Key_Down); // past the last record: a new one
    QCOMPARE(v.query->State(), db::dsInsert);
    QCOMPARE(v.grid->IndicatorGlyph(v.grid->DataLink()->ActiveRecord()), 2);
    v.type(QStringLiteral("6"));
    v.key(Qt::Key_Tab);
    v.type(QStringLiteral("Fay"));
    v.key(Qt::Key_Up);
    QCOMPARE(server("NAME"), (QStringList{"Ann", "Ben", "Cid", "Dee", "Eve", "Fay"}));
    // An untouched new record goes away again.
    v.click(v.cell(0, 0));
    v.key(Qt::Key_Insert);
    QCOMPARE(v.query->State(), db::dsInsert);
    v.key(Qt::Key_Down);
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(server("ID").size(), 6);
}

// A value the field refuses is shown; the text stays for the user to mend.
void TestDBGridSim::badValueIsShownAndTheRecordStaysInEdit()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(3, 0));
    v.type(QStringLiteral("ten"));
    v.key(Qt::Key_Down);
    QCOMPARE(m_errors.size(), 1);
    m_errors.clear();
    QCOMPARE(v.query->State(), db::dsEdit);
    QCOMPARE(v.grid->InplaceEditor()->text(), QStringLiteral("ten"));
    v.key(Qt::Key_Escape);
    v.key(Qt::Key_Escape);
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(server("AMT"), (QStringList{"10", "20", "<null>", "40", "50"}));
}

void TestDBGridSim::pasteOfRecords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("notes");
    const QStringList ids{"1", "2", "3", "4", "5"};
    const QStringList notes{"plain", "<null>", "tab\there", "line\r\nbreak", "say \"hi\""};
    QTest::newRow("two lines") << "6\tFay\tone\t1\r\n7\tGus\ttwo\t2\r\n"
                               << ids + QStringList{"6", "7"} << notes + QStringList{"one", "two"};
    QTest::newRow("no line end, fewer values")
        << "8\tHal" << ids + QStringList{"8"} << notes + QStringList{"<null>"};
    QTest::newRow("extra values dropped")
        << "9\tIda\tx\t3\textra\tmore\r\n10\tJo\r\n"
        << ids + QStringList{"9", "10"} << notes + QStringList{"x", "<null>"};
    QTest::newRow("quoted tab and line break")
        << "11\tKim\t\"a\tb\nc\"\t1\r\n"
        << ids + QStringList{"11"} << notes + QStringList{"a\tb\nc"};
    QTest::newRow("doubled quote") << "12\tLea\t\"say \"\"yo\"\"\"\r\n"
                                   << ids + QStringList{"12"} << notes + QStringList{"say \"yo\""};
    // The copies' own text of a value: a doubled quote does not end the
    // quoting before the tab and the CR LF that follow it.
    QTest::newRow("doubled quote before a tab and a CR LF")
        << "14\tNed\t\"say \"\"yo\"\"\tand\r\nmore\"\t1\r\n"
        << ids + QStringList{"14"} << notes + QStringList{"say \"yo\"\tand\r\nmore"};
    QTest::newRow("two quotes make an empty value")
        << "13\tMo\t\"\"\t5\r\n"
        << ids + QStringList{"13"} << notes + QStringList{"<null>"};
}

void TestDBGridSim::pasteOfRecords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, notes);
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 0));
    QGuiApplication::clipboard()->setText(text);
    v.grid->InplaceEditor()->PasteFromClipboard();
    // The paste ends on a new empty record; leaving it drops it.
    QCOMPARE(v.query->State(), db::dsInsert);
    v.key(Qt::Key_Up);
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(server("ID"), ids);
    QCOMPARE(server("NOTE"), notes);
}

void TestDBGridSim::pasteStopsAtAFailingRowAndKeepsTheRowsBefore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    const QStringList ids{"1", "2", "3", "4", "5"};
    // The field refuses the value.
    QTest::newRow("bad number") << "6\tFay\r\n7\tGus\r\nx8\tHal\r\n9\tIda\r\n"
                                << ids + QStringList{"6", "7"};
    // The server refuses the record (a key that is there already).
    QTest::newRow("duplicate key") << "6\tFay\r\n2\tDup\r\n9\tIda\r\n" << ids + QStringList{"6"};
}

void TestDBGridSim::pasteStopsAtAFailingRowAndKeepsTheRowsBefore()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 0));
    QGuiApplication::clipboard()->setText(text);
    v.grid->InplaceEditor()->PasteFromClipboard();
    QCOMPARE(m_errors.size(), 1);
    m_errors.clear();
    QCOMPARE(v.query->State(), db::dsBrowse);
    QVERIFY(!v.query->ControlsDisabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(server("ID"), ids);
    // The dataset goes on as before: an edit after the failed paste posts.
    v.click(v.cell(1, 0));
    v.type(QStringLiteral("Abe"));
    v.key(Qt::Key_Down);
    QVERIFY(server("NAME").contains(QStringLiteral("Abe")));
    QCOMPARE(server("ID").size(), ids.size());
}

void TestDBGridSim::pasteWithoutTabOrLineEndGoesIntoTheEditor()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 0));
    QGuiApplication::clipboard()->setText(QStringLiteral("Zo\nZed"));
    v.grid->InplaceEditor()->PasteFromClipboard();
    QCOMPARE(v.query->State(), db::dsEdit);
    v.key(Qt::Key_Down);
    QCOMPARE(server("ID").size(), 5);
    QVERIFY(server("NAME").first().startsWith(QStringLiteral("Zo")));
}

void TestDBGridSim::clearDeletesTheSelectedRecords()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.indicator(1));
    v.click(v.indicator(3), Qt::ControlModifier);
    v.click(v.indicator(4), Qt::ControlModifier);
    QCOMPARE(v.grid->SelectedRows()->Count(), 3);
    v.grid->InplaceEditor()->ClearSelected();
    QCOMPARE(v.grid->SelectedRows()->Count(), 0);
    QCOMPARE(server("ID"), (QStringList{"1", "3"}));
    // Without selected records the editor's own text is what goes.
    v.click(v.cell(1, 0));
    v.grid->InplaceEditor()->selectAll();
    v.grid->InplaceEditor()->ClearSelected();
    QCOMPARE(v.grid->InplaceEditor()->text(), QString());
    QCOMPARE(server("ID"), (QStringList{"1", "3"}));
}

// The selected records go as one save: when one of them may not go, the
// others stay too, although each delete commits on its own.
void TestDBGridSim::clearOfSelectedRecordsGoesWholeOrNotAtAll()
{
    exec(QStringLiteral("CREATE TABLE DEMO_REF (DEMO_ID NUMBER(6) REFERENCES DEMO)"));
    exec(QStringLiteral("INSERT INTO DEMO_REF VALUES (2)"));
    exec(QStringLiteral("COMMIT"));
    auto dropRef = qScopeGuard([this] { exec(QStringLiteral("DROP TABLE DEMO_REF")); });
    ViewV v{QLatin1String(kDemoSql)};
    // Ben, whom a row refers to, goes last.
    v.click(v.indicator(1));
    v.click(v.indicator(3), Qt::ControlModifier);
    v.click(v.indicator(4), Qt::ControlModifier);
    v.grid->InplaceEditor()->ClearSelected();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"ORA-02292"_qs), qPrintable(m_errors.first()));
    m_errors.clear();
    QCOMPARE(server("ID"), (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(v.grid->SelectedRows()->Count(), 0);
    // The grid shows the rows the server holds.
    int shown = 0;
    for (v.query->First(); !v.query->Eof(); v.query->Next())
        ++shown;
    QCOMPARE(shown, 5);
}

void TestDBGridSim::deleteKeyAsksAndDeletes()
{
    ViewV v{QLatin1String(kDemoSql)};
    QStringList asked;
    bool answer = false;
    v.grid->ConfirmDelete = [&](const QString &q) {
        asked << q;
        return answer;
    };
    v.click(v.cell(1, 1));
    v.key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(asked, QStringList{QString::fromUtf8("レコードを削除しますか？")});
    QCOMPARE(server("ID").size(), 5);
    answer = true;
    v.click(v.indicator(1));
    v.click(v.indicator(2), Qt::ShiftModifier);
    v.key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(asked.last(), QString::fromUtf8("選択されたレコードをすべて削除してよいですか？"));
    QCOMPARE(server("ID"), (QStringList{"1", "4", "5"}));
}

void TestDBGridSim::readOnlyGridRefusesEditsPasteAndClear()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.grid->SetReadOnly(true);
    v.click(v.indicator(1));
    v.click(v.cell(1, 1));
    v.type(QStringLiteral("Bob"));
    QCOMPARE(v.query->State(), db::dsBrowse);
    QGuiApplication::clipboard()->setText(QStringLiteral("6\tFay\r\n"));
    v.grid->InplaceEditor()->PasteFromClipboard();
    v.click(v.indicator(0));
    v.grid->InplaceEditor()->ClearSelected();
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(server("NAME"), (QStringList{"Ann", "Ben", "Cid", "Dee", "Eve"}));
}

void TestDBGridSim::recordPerColumnShowsAndEditsTheSameData()
{
    ViewH v{QLatin1String(kDemoSql)};
    QCOMPARE(v.grid->FieldCount(), 4);
    // Down moves along the fields of one record, Right to the next record.
    v.click(v.cell(1, 0));
    v.key(Qt::Key_Down);
    QCOMPARE(v.grid->SelectedField()->FieldName, QStringLiteral("NOTE"));
    QCOMPARE(v.grid->SelectedRows()->Count(), 1);
    QCOMPARE(v.copy(), QStringLiteral("plain"));
    v.key(Qt::Key_Up);
    v.type(QStringLiteral("Ada"));
    v.key(Qt::Key_Right); // the whole text is not selected: the caret moves
    QCOMPARE(v.query->RecNo(), 1);
    v.grid->InplaceEditor()->selectAll();
    v.key(Qt::Key_Right);
    QCOMPARE(v.query->RecNo(), 2);
    QCOMPARE(server("NAME").first(), QStringLiteral("Ada"));
    // A null field edits as an empty text.
    v.click(v.cell(2, 1));
    QCOMPARE(v.grid->InplaceEditor()->text(), QString());
    // The title column fits the captions, at least 64 pixels.
    QCOMPARE(v.grid->GetColWidth(0), 64);
    v.grid->Rows()->GetItem(1)->Title()->SetCaption(QStringLiteral("A much longer caption text"));
    QVERIFY(v.grid->GetColWidth(0) > 64);
}

void TestDBGridSim::recordPerColumnIndicatorSelectsWholeRecords()
{
    ViewH v{QLatin1String(kDemoSql)};
    v.click(v.indicator(0));
    v.click(v.indicator(3), Qt::ShiftModifier);
    QCOMPARE(v.grid->SelectedRows()->Count(), 4);
    QCOMPARE(v.copy(),
             QStringLiteral("1\tAnn\tplain\t10\r\n2\tBen\t\t20\r\n"
                            "3\tCid\t\"tab\there\"\t\r\n4\tDee\t\"line\r\nbreak\"\t40\r\n"));
    // The flag is the record-per-column grids' own.
    QVERIFY(TvnDBGridH::WholeRecordsH);
    QVERIFY(!TvnDBGridV::WholeRecordsV);
}

void TestDBGridSim::recordPerColumnWheelMovesBetweenFieldsOnly()
{
    ViewH v{QLatin1String(kDemoSql)};
    v.click(v.cell(0, 1));
    const int recNo = v.query->RecNo();
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(v.cell(0, 1), v.grid->viewport()->mapToGlobal(v.cell(0, 1)), {},
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.grid->viewport(), &wheel);
    }
    QCOMPARE(v.grid->SelectedIndex(), 2);
    QCOMPARE(v.query->RecNo(), recNo);
}

void TestDBGridSim::recordPerColumnResizeGivesEveryRecordOneWidth()
{
    ViewH v{QLatin1String(kDemoSql)};
    const int title = v.grid->GetColWidth(0);
    const int width = v.grid->DefaultColWidth();
    // The border between the second and third record, in the indicator row.
    const QPoint border(title + 2 * width, v.grid->GetCellRect(1, 0).center().y());
    QTest::mousePress(v.grid->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(v.grid->viewport(), border + QPoint(30, 0));
    QTest::mouseRelease(v.grid->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
    QCOMPARE(v.grid->DefaultColWidth(), width + 15);
    QCOMPARE(v.grid->GetColWidth(1), width + 15);
    QCOMPARE(v.grid->GetColWidth(4), width + 15);
    QCOMPARE(v.grid->GetColWidth(0), title);
}

void TestDBGridSim::leavingTheGridCommitsOrCancels()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 0));
    v.key(Qt::Key_Insert);
    QCOMPARE(v.query->State(), db::dsInsert);
    v.grid->exitActiveControl();
    QCOMPARE(v.query->State(), db::dsBrowse);
    v.click(v.cell(1, 0));
    v.type(QStringLiteral("Ari"));
    v.grid->exitActiveControl();
    QCOMPARE(v.query->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ari"));
    QCOMPARE(v.query->State(), db::dsEdit);
    v.query->Post();
    QCOMPARE(server("NAME").first(), QStringLiteral("Ari"));
}

void TestDBGridSim::scrollingFetchesOnDemand()
{
    ViewV v(QStringLiteral("select ID, NAME from MANY order by ID"), 10);
    const int shown = v.grid->VisibleRecordCount();
    QVERIFY(v.query->RecordCount() < 50);
    v.click(v.cell(0, 0));
    v.key(Qt::Key_PageDown);
    v.key(Qt::Key_PageDown);
    QCOMPARE(v.query->RecNo(), 1 + 2 * shown);
    QVERIFY(v.query->RecordCount() < 100);
    // The scroll bar follows the fetched records.
    QScrollBar *bar = v.grid->verticalScrollBar();
    QCOMPARE(bar->value(), v.query->RecNo());
    QCOMPARE(bar->maximum(), v.query->RecordCount());
    // The painted rows are those of the window around the current record.
    QCOMPARE(v.grid->DataLink()->RecordCount(), shown);
    v.key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(v.query->RecNo(), 512);
    QCOMPARE(v.query->RecordCount(), 512);
    QCOMPARE(v.copy(), QStringLiteral("512"));
}

void TestDBGridSim::movedEditorHoldsTheNewValueAllSelected_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("field");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("pages"); // page moves among the keys
    QTest::addColumn<QString>("expected"); // %1: the record number reached
    const QString many = QStringLiteral("select ID, NAME from MANY order by ID");
    QTest::newRow("down") << many << 1 << QList<int>{Qt::Key_Down} << 0 << "r%1";
    QTest::newRow("two pages down") << many << 1
                                    << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 2
                                    << "r%1";
    QTest::newRow("page down and up") << many << 1 << QList<int>{Qt::Key_PageDown, Qt::Key_Up}
                                      << 1 << "r%1";
    QTest::newRow("next field") << many << 0 << QList<int>{Qt::Key_Down, Qt::Key_Right} << 0
                                << "r%1";
    // The text stays as it was, the selection must still be made.
    QTest::newRow("same value") << QStringLiteral("select ID, 'same' S from MANY order by ID")
                                << 1 << QList<int>{Qt::Key_Down} << 0 << "same";
    QTest::newRow("to a null") << QString::fromLatin1(kDemoSql) << 2
                               << QList<int>{Qt::Key_Down} << 0 << "";
}

// Typing after a move replaces the new cell's value as a whole.
void TestDBGridSim::movedEditorHoldsTheNewValueAllSelected()
{
    QFETCH(QString, sql);
    QFETCH(int, field);
    QFETCH(QList<int>, keys);
    QFETCH(int, pages);
    QFETCH(QString, expected);
    ViewV v(sql, 10);
    v.click(v.cell(field, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    QVERIFY(e && e->isVisible());
    e->deselect();
    e->setCursorPosition(0);
    int downs = 0;
    for (const int k : keys) {
        v.key(k);
        downs += k == Qt::Key_Down ? 1 : k == Qt::Key_Up ? -1 : 0;
    }
    const int recNo = 1 + downs + pages * v.grid->VisibleRecordCount();
    QCOMPARE(v.query->RecNo(), recNo);
    if (expected.contains(u'%'))
        expected = expected.arg(recNo);
    QCOMPARE(e->text(), expected);
    QCOMPARE(e->selectedText(), expected);
    QCOMPARE(e->cursorPosition(), expected.size());
}

void TestDBGridSim::longFetchStopsOnCancel()
{
    ViewV v(QStringLiteral("select ID, NAME from MANY order by ID"), 1);
    int polls = 0;
    auto previous = TvnCustomDBGrid::CancelPoll();
    TvnCustomDBGrid::CancelPoll() = [&] {
        ++polls;
        return true;
    };
    // The first poll comes after the first step of records, fetched a
    // record a time through a filter.
    v.query->OnFilterRecord = [](db::TDataSet *, bool &accept) { accept = true; };
    v.query->SetFiltered(true);
    v.click(v.cell(0, 0));
    v.key(Qt::Key_End, Qt::ControlModifier);
    TvnCustomDBGrid::CancelPoll() = previous;
    QCOMPARE(polls, 1);
    QVERIFY2(v.query->RecNo() < 512 || v.query->RecNo() == -1,
             qPrintable(QString::number(v.query->RecNo())));
    QVERIFY(!v.query->Eof());
    QVERIFY(!v.query->ControlsDisabled());
    // Without cancel the same key reaches the end.
    v.key(Qt::Key_End, Qt::ControlModifier);
    QVERIFY(v.query->Eof());
    QCOMPARE(v.query->FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("512"));
}

void TestDBGridSim::lastRecordFetchStopsOnTheEscapeKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("atStep");
    QTest::addColumn<bool>("stops");
    // The window system hands a key to the window, which passes it to its
    // focus widget; a key sent to the widget itself skips the first.
    QTest::newRow("no key") << "" << 0 << false;
    QTest::newRow("Escape through the window at the first step") << "window Escape" << 1 << true;
    QTest::newRow("Escape through the window at the fourth step") << "window Escape" << 4 << true;
    QTest::newRow("Escape to the focused widget") << "widget Escape" << 2 << true;
    QTest::newRow("another key is held back") << "window A" << 2 << false;
}

// Ctrl+End in a large result fetches with the window alive: it says how far
// it is, and an Escape the user presses while it runs stops it where it is;
// the grid then holds the records fetched and goes on taking keys.
void TestDBGridSim::lastRecordFetchStopsOnTheEscapeKey()
{
    QFETCH(QString, key);
    QFETCH(int, atStep);
    QFETCH(bool, stops);
    const int total = 200000;
    ViewV v(QStringLiteral("select LEVEL N, 'row ' || LEVEL S from DUAL connect by LEVEL <= %1")
                .arg(total),
            100);
    v.grid->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v.grid.get()));
    v.click(v.cell(0, 0));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // Each step's report is followed by the poll: a key pressed there comes
    // from the event loop the poll runs, as the user's does.
    QList<int> fetching;
    int stoppedAt = -1, doneAt = -1;
    v.grid->OnFetchProgress = [&](TvnCustomDBGrid::TFetchStage stage, int records) {
        switch (stage) {
        case TvnCustomDBGrid::TFetchStage::Fetching:
            fetching << records;
            if (fetching.size() == atStep && !key.isEmpty())
                QTimer::singleShot(0, [&] {
                    const QStringList how = key.split(u' ');
                    const Qt::Key k = how[1] == u"Escape" ? Qt::Key_Escape : Qt::Key_A;
                    if (how[0] == u"window")
                        QTest::keyClick(focus->window()->windowHandle(), k);
                    else
                        QTest::keyClick(QApplication::focusWidget(), k);
                });
            break;
        case TvnCustomDBGrid::TFetchStage::Stopped:
            stoppedAt = records;
            break;
        case TvnCustomDBGrid::TFetchStage::Done:
            doneAt = records;
            break;
        }
    };
    int painted = 0;
    struct PaintCount : QObject {
        int &count;
        explicit PaintCount(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints(painted);
    v.grid->viewport()->installEventFilter(&paints);
    v.key(Qt::Key_End, Qt::ControlModifier);
    v.grid->viewport()->removeEventFilter(&paints);

    QVERIFY(fetching.size() >= std::max(atStep, 1));
    for (qsizetype i = 1; i < fetching.size(); ++i)
        QVERIFY(fetching[i] > fetching[i - 1]);
    // The window painted between the steps.
    QVERIFY(painted >= 1);
    const int held = v.query->RecNo();
    if (stops) {
        QCOMPARE(fetching.size(), atStep);
        QCOMPARE(stoppedAt, fetching.last());
        QCOMPARE(doneAt, -1);
        QCOMPARE(held, stoppedAt);
        QVERIFY(held < total);
        QVERIFY(!v.query->Eof());
        QCOMPARE(v.query->FieldByName(QStringLiteral("N"))->AsString(), QString::number(held));
    } else {
        QCOMPARE(stoppedAt, -1);
        QCOMPARE(doneAt, total);
        QCOMPARE(held, total);
    }
    // The key went nowhere else: the cell was not edited.
    QVERIFY(!v.query->Modified());
    QCOMPARE(v.query->State(), db::dsBrowse);
    // The grid takes keys again.
    v.key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(v.query->RecNo(), 1);
    v.key(Qt::Key_Down);
    QCOMPARE(v.query->FieldByName(QStringLiteral("N"))->AsString(), QStringLiteral("2"));
}

void TestDBGridSim::selectAllCopiesEveryRecord()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(0, 0));
    v.grid->InplaceEditor()->selectAll();
    v.grid->SelectAll();
    QCOMPARE(v.grid->SelectedRows()->Count(), 5);
    const QString text = v.copy();
    // Five records' ends and the CR LF Dee's note holds.
    QCOMPARE(text.count(QLatin1String("\r\n")), 6);
    QVERIFY(text.startsWith(QStringLiteral("1\tAnn\tplain\t10\r\n")));
}

// Drags a title (of a column, or of a row across) from one field to another.
template <class V> void dragTitle(V &v, int from, int to)
{
    const bool h = std::is_same_v<decltype(v.grid.get()), TvnDBGridH *>;
    const auto title = [&](int field) {
        return h ? v.grid->GetCellRect(0, field + 1).center() : v.grid->GetCellRect(field + 1, 0).center();
    };
    QTest::mousePress(v.grid->viewport(), Qt::LeftButton, {}, title(from));
    // Through a point in between, as a hand moves.
    QMouseEvent move(QEvent::MouseMove, (title(from) + title(to)) / 2,
                     v.grid->viewport()->mapToGlobal((title(from) + title(to)) / 2), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.grid->viewport(), &move);
    QMouseEvent there(QEvent::MouseMove, title(to), v.grid->viewport()->mapToGlobal(title(to)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.grid->viewport(), &there);
    QTest::mouseRelease(v.grid->viewport(), Qt::LeftButton, {}, title(to));
}

QStringList fieldNames(const TvnCustomDBGrid *grid)
{
    QStringList out;
    for (int i = 0; i < grid->FieldCount(); ++i)
        out << (grid->GetField(i) ? grid->GetField(i)->FieldName : QStringLiteral("-"));
    return out;
}

void TestDBGridSim::titleDragMovesTheColumn_data()
{
    QTest::addColumn<bool>("customized");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("copied");
    // The grid's own columns carry their fields along: the copy follows.
    QTest::newRow("own column to the right")
        << false << 0 << 2 << QStringList{"NAME", "NOTE", "ID", "AMT"} << "Ann\tplain\t1\t10";
    QTest::newRow("own column to the left")
        << false << 3 << 1 << QStringList{"ID", "AMT", "NAME", "NOTE"} << "1\t10\tAnn\tplain";
    // Columns of one's own move alone; the dataset keeps its order.
    QTest::newRow("stored column")
        << true << 0 << 2 << QStringList{"NAME", "NOTE", "ID", "AMT"} << "1\tAnn\tplain\t10";
}

void TestDBGridSim::titleDragMovesTheColumn()
{
    QFETCH(bool, customized);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, shown);
    QFETCH(QString, copied);
    ViewV v{QLatin1String(kDemoSql)};
    if (customized)
        v.grid->Columns()->SetCustomized(true);
    v.grid->Columns()->GetItem(1)->SetWidth(77);
    QList<QPair<int, int>> moves;
    int titleClicks = 0;
    v.grid->OnColumnMoved = [&](int a, int b) { moves << qMakePair(a, b); };
    v.grid->OnTitleClick = [&](TDBGridItem *) { ++titleClicks; };
    v.click(v.cell(1, 0)); // NAME is the current column
    dragTitle(v, from, to);
    QCOMPARE(moves, (QList<QPair<int, int>>{{from, to}}));
    QCOMPARE(titleClicks, 0);
    QCOMPARE(fieldNames(v.grid.get()), shown);
    QCOMPARE(v.grid->SelectedField()->FieldName, QStringLiteral("NAME"));
    // The moved column keeps its width; the cell shows what it did before.
    const int nameAt = int(shown.indexOf(QStringLiteral("NAME")));
    QCOMPARE(v.grid->Columns()->GetItem(nameAt)->GetWidth(), 77);
    QCOMPARE(v.grid->InplaceEditor()->text(), QStringLiteral("Ann"));
    v.click(v.indicator(0));
    QCOMPARE(v.copy(), copied);
    // A click on a title without a drag is a title click, not a move.
    QTest::mouseClick(v.grid->viewport(), Qt::LeftButton, {}, v.grid->GetCellRect(2, 0).center());
    QCOMPARE(titleClicks, 1);
    QCOMPARE(moves.size(), 1);
}

void TestDBGridSim::recordPerColumnTitleDragMovesTheRow()
{
    ViewH v{QLatin1String(kDemoSql)};
    QList<QPair<int, int>> moves;
    v.grid->OnRowMoved = [&](int a, int b) { moves << qMakePair(a, b); };
    dragTitle(v, 2, 0);
    QCOMPARE(moves, (QList<QPair<int, int>>{{2, 0}}));
    QCOMPARE(fieldNames(v.grid.get()), (QStringList{"NOTE", "ID", "NAME", "AMT"}));
}

void TestDBGridSim::pickListChoosesTheValue_data()
{
    QTest::addColumn<QString>("keys"); // how the list opens and closes
    QTest::addColumn<QString>("note");
    QTest::newRow("f4, down twice, enter") << "f4 down down enter"
                                            << "beta";
    QTest::newRow("alt+down, down, alt+up") << "altdown down altup"
                                             << "alpha";
    QTest::newRow("escape keeps the value") << "f4 down escape"
                                             << "plain";
    QTest::newRow("button then click") << "button click2"
                                        << "gamma";
}

void TestDBGridSim::pickListChoosesTheValue()
{
    QFETCH(QString, keys);
    QFETCH(QString, note);
    ViewV v{QLatin1String(kDemoSql)};
    v.grid->Columns()->GetItem(2)->PickList = QStringList{"alpha", "beta", "gamma"};
    v.click(v.cell(2, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    QCOMPARE(e->EditStyle(), esPickList);
    auto *button = e->findChild<QAction *>(QStringLiteral("EditButton"));
    QVERIFY(button && button->isVisible());
    for (const QString &k : keys.split(u' ')) {
        QListWidget *list = e->ActiveList();
        if (k == u"f4")
            QTest::keyClick(e, Qt::Key_F4);
        else if (k == u"altdown")
            QTest::keyClick(e, Qt::Key_Down, Qt::AltModifier);
        else if (k == u"altup")
            QTest::keyClick(e, Qt::Key_Up, Qt::AltModifier);
        else if (k == u"button")
            button->trigger();
        else if (k == u"down")
            QTest::keyClick(list, Qt::Key_Down);
        else if (k == u"enter")
            QTest::keyClick(list, Qt::Key_Return);
        else if (k == u"escape")
            QTest::keyClick(list, Qt::Key_Escape);
        else if (k == u"click2")
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(2)).center());
        if (k == u"f4" || k == u"altdown" || k == u"button") {
            QVERIFY(e->ListVisible());
            QCOMPARE(e->ActiveList(), e->PickListBox());
            QCOMPARE(e->ActiveList()->count(), 3);
        }
    }
    QVERIFY(!e->ListVisible());
    v.key(Qt::Key_Down);
    QCOMPARE(server("NOTE").first(), note);
    // A read-only column has no list.
    v.grid->Columns()->GetItem(2)->SetReadOnly(true);
    v.click(v.cell(2, 1));
    QCOMPARE(e->EditStyle(), esSimple);
    QVERIFY(!button->isVisible());
}

void TestDBGridSim::lookupListSetsTheKeyField()
{
    TvnOraQuery depts;
    depts.SetDatabaseName(QStringLiteral("GRIDDB"));
    depts.SetSQLText(QStringLiteral("select DEPTNO, DNAME from DEPT order by DEPTNO"));
    depts.SetUnidirectional(false);
    depts.Open();
    TvnOraQuery staff;
    staff.SetDatabaseName(QStringLiteral("GRIDDB"));
    staff.SetSQLText(QStringLiteral("select ID, NAME, DEPTNO from STAFF order by ID"));
    staff.SetUnidirectional(false);
    staff.UpdateToCommitFlag = true;
    for (const auto &[name, type] : {std::pair{"ID", db::ftFloat}, {"NAME", db::ftString},
                                     {"DEPTNO", db::ftFloat}}) {
        auto f = db::CreateFieldOfType(type, type == db::ftString ? 20 : 0);
        f->FieldName = QLatin1String(name);
        staff.AddField(std::move(f));
    }
    auto dname = db::CreateFieldOfType(db::ftString, 20);
    dname->FieldName = QStringLiteral("DNAME");
    dname->FieldKind = db::fkLookup;
    dname->LookupDataSet = &depts;
    dname->KeyFields = QStringLiteral("DEPTNO");
    dname->LookupKeyFields = QStringLiteral("DEPTNO");
    dname->LookupResultField = QStringLiteral("DNAME");
    staff.AddField(std::move(dname));
    db::TDataSource source(&staff);
    TvnDBGridV grid;
    grid.SetDataSource(&source);
    grid.resize(600, 150);
    grid.show();
    staff.Open();
    QApplication::processEvents();
    QCOMPARE(fieldNames(&grid), (QStringList{"ID", "NAME", "DEPTNO", "DNAME"}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetCellRect(4, 2).center());
    TDBGridInplaceEdit *e = grid.InplaceEditor();
    QCOMPARE(grid.SelectedField()->FieldName, QStringLiteral("DNAME"));
    QCOMPARE(e->EditStyle(), esPickList);
    QVERIFY(e->UseLookupList);
    QVERIFY(e->isReadOnly()); // chosen, never typed
    QCOMPARE(e->text(), QStringLiteral("RESEARCH"));
    QTest::keyClick(e, Qt::Key_F4);
    QListWidget *list = e->LookupListBox();
    QVERIFY(e->ListVisible());
    QCOMPARE(e->ActiveList(), list);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentRow(), 1); // the record's own department
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(staff.FieldByName(QStringLiteral("DEPTNO"))->AsInteger(), 30);
    QCOMPARE(e->text(), QStringLiteral("SALES"));
    QCOMPARE(depts.RecNo(), 1); // the lookup dataset stays where it was
    QTest::keyClick(e, Qt::Key_Up);
    TvnOraQuery check;
    check.SetDatabaseName(QStringLiteral("GRIDOTHER"));
    check.SetSQLText(QStringLiteral("select DEPTNO from STAFF order by ID"));
    check.Open();
    check.Next();
    QCOMPARE(check.Fields()[0]->AsInteger(), 30);
    // A key field that may not change leaves the lookup a plain read-only cell.
    staff.FieldByName(QStringLiteral("DEPTNO"))->ReadOnly = true;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetCellRect(4, 1).center());
    QCOMPARE(e->EditStyle(), esSimple);
    QVERIFY(!grid.CanEditModify());
    exec(QStringLiteral("UPDATE STAFF SET DEPTNO = 20 WHERE ID = 2"));
    exec(QStringLiteral("COMMIT"));
}

void TestDBGridSim::ellipsisButtonRaisesTheEvent()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.grid->Columns()->GetItem(1)->SetButtonStyle(cbsEllipsis);
    int clicks = 0;
    v.grid->OnEditButtonClick = [&] { ++clicks; };
    v.click(v.cell(1, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    QCOMPARE(e->EditStyle(), esEllipsis);
    auto *button = e->findChild<QAction *>(QStringLiteral("EditButton"));
    QVERIFY(button->isVisible());
    button->trigger();
    QCOMPARE(clicks, 1);
    QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(clicks, 2);
    // The next column has no button; cbsNone takes the button away.
    v.key(Qt::Key_Tab);
    QVERIFY(!button->isVisible());
    v.grid->Columns()->GetItem(1)->SetButtonStyle(cbsNone);
    v.click(v.cell(1, 1));
    QCOMPARE(e->EditStyle(), esSimple);
}

void TestDBGridSim::nestedDataSetOpensInAGridOfItsOwn()
{
    ViewV v{QStringLiteral("select d.ID, CURSOR(select e.NAME from DEMO e where e.ID <= d.ID "
                           "order by e.ID) NAMES from DEMO d order by d.ID")};
    QCOMPARE(v.grid->GetField(1)->DataType(), db::ftDataSet);
    v.click(v.cell(1, 2));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    QCOMPARE(e->EditStyle(), esEllipsis);
    e->findChild<QAction *>(QStringLiteral("EditButton"))->trigger();
    auto popups = v.grid->findChildren<QWidget *>(QStringLiteral("NestedDataSet"));
    QCOMPARE(popups.size(), 1);
    auto *nested = popups.first()->findChild<TvnDBGridV *>();
    QVERIFY(nested);
    QVERIFY(popups.first()->isVisible());
    QCOMPARE(fieldNames(nested), QStringList{"NAME"});
    db::TDataSet *rows = nested->DataLink()->DataSet();
    QStringList names;
    for (rows->First(); !rows->Eof(); rows->Next())
        names << rows->Fields()[0]->AsString();
    QCOMPARE(names, (QStringList{"Ann", "Ben", "Cid"}));
    // The same field again brings up the same window.
    v.grid->EditButtonClick();
    QCOMPARE(v.grid->findChildren<QWidget *>(QStringLiteral("NestedDataSet")).size(), 1);
    // Closing the master takes the window with it.
    v.query->Close();
    QCOMPARE(v.grid->findChildren<QWidget *>(QStringLiteral("NestedDataSet")).size(), 0);
}

void TestDBGridSim::inputMethodFollowsTheColumn()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.grid->ImeMode = imHira;
    v.grid->Columns()->GetItem(1)->SetImeMode(imDisable);
    v.grid->Columns()->GetItem(2)->SetImeMode(imAlpha);
    QLineEdit other;
    other.show();
    v.grid->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v.grid.get()));
    v.click(v.cell(1, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    QVERIFY(e->hasFocus());
    const auto mode = [&](QWidget *w) {
        if (!w->testAttribute(Qt::WA_InputMethodEnabled))
            return QStringLiteral("off");
        return w->inputMethodHints() & Qt::ImhPreferLatin ? QStringLiteral("latin")
                                                          : QStringLiteral("on");
    };
    QCOMPARE(mode(e), QStringLiteral("off"));
    v.key(Qt::Key_Tab);
    QCOMPARE(mode(e), QStringLiteral("latin"));
    QCOMPARE(mode(v.grid.get()), QStringLiteral("latin"));
    v.key(Qt::Key_Tab); // AMT has none of its own: the grid's
    QCOMPARE(mode(e), QStringLiteral("on"));
    v.key(Qt::Key_Backtab);
    v.key(Qt::Key_Backtab);
    QCOMPARE(mode(e), QStringLiteral("off"));
    // Leaving the grid gives the next control the input method as it was.
    other.activateWindow();
    other.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(other.hasFocus());
    QCOMPARE(mode(e), QStringLiteral("on"));
    QCOMPARE(mode(v.grid.get()), QStringLiteral("on"));
    // Coming back takes the column's again.
    v.grid->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v.grid.get()));
    QTRY_VERIFY(e->hasFocus());
    QCOMPARE(mode(e), QStringLiteral("off"));
}

void TestDBGridSim::compositionStartsTheEditor()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.grid->SetOptions(v.grid->Options() & ~dgAlwaysShowEditor);
    v.click(v.cell(1, 1));
    QVERIFY(!v.grid->EditorMode());
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("花子"));
    QApplication::sendEvent(v.grid.get(), &commit);
    QVERIFY(v.grid->EditorMode());
    QCOMPARE(v.grid->InplaceEditor()->text(), QString::fromUtf8("花子"));
    v.key(Qt::Key_Down);
    QCOMPARE(server("NAME")[1], QString::fromUtf8("花子"));
}

void TestDBGridSim::editLimitCountsBytes_data()
{
    QTest::addColumn<QString>("typed"); // each character typed on its own
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("refused"); // characters refused, each said so
    const QString x40(40, u'x');
    QTest::newRow("ascii stops at the size") << x40 + "yz" << x40 << 2;
    const QString kanji = QString::fromUtf8("社");
    // Three bytes each: thirteen fit in forty, the fourteenth does not.
    QTest::newRow("japanese counts bytes") << kanji.repeated(14) << kanji.repeated(13) << 1;
    QTest::newRow("mixed") << QString(38, u'a') + kanji + "b" << QString(38, u'a') + "b" << 1;
}

void TestDBGridSim::editLimitCountsBytes()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, refused);
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    QCOMPARE(v.grid->EditRoom().unit, TTextRoom::Bytes);
    QCOMPARE(v.grid->EditRoom().Limit, 40);
    for (const QChar c : typed)
        v.type(QString(c));
    QCOMPARE(e->text(), kept);
    QCOMPARE(m_errors.size(), refused);
    QVERIFY2(m_errors.first().contains(QString::fromUtf8("40 バイト")), qPrintable(m_errors.first()));
    m_errors.clear();
    v.key(Qt::Key_Down);
    QCOMPARE(server("NAME").first(), kept);
    // A number column has no limit.
    v.click(v.cell(3, 0));
    v.type(QString(45, u'1'));
    QCOMPARE(e->text().size(), 45);
    v.key(Qt::Key_Escape);
    v.key(Qt::Key_Escape);
}

void TestDBGridSim::textTakesTheRoomOfItsColumnWhole_data()
{
    QTest::addColumn<int>("field"); // of ID, NV, VC, VB
    QTest::addColumn<QString>("how"); // typed, pasted, or pasted as a record
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty when the text fits
    const QString kanji = QString::fromUtf8("漢");
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    QTest::newRow("nvarchar2 takes 2000 kanji typed") << 1 << "typed" << kanji.repeated(2000) << "";
    QTest::newRow("nvarchar2 takes 2000 kanji pasted") << 1 << "pasted" << kanji.repeated(2000) << "";
    QTest::newRow("nvarchar2 refuses 2001 typed")
        << 1 << "typed" << kanji.repeated(2001) << QString::fromUtf8("2000 文字までです。2001 文字の");
    QTest::newRow("nvarchar2 refuses a paste of 2001 whole")
        << 1 << "pasted" << kanji.repeated(2001) << QString::fromUtf8("2000 文字までです。2001 文字の");
    QTest::newRow("char semantics take ten characters") << 2 << "typed" << kanji.repeated(10) << "";
    QTest::newRow("a character beyond the bmp is one") << 2 << "pasted" << face.repeated(10) << "";
    QTest::newRow("char semantics refuse eleven")
        << 2 << "typed" << kanji.repeated(11) << QString::fromUtf8("10 文字までです。11 文字");
    QTest::newRow("byte semantics take three kanji") << 3 << "typed" << kanji.repeated(3) << "";
    QTest::newRow("byte semantics refuse four kanji")
        << 3 << "pasted" << kanji.repeated(4) << QString::fromUtf8("10 バイトまでです。12 バイト");
    QTest::newRow("a pasted record is refused too")
        << 1 << "record" << kanji.repeated(2001) << QString::fromUtf8("2000 文字までです。2001 文字");
}

// What the editor takes is measured as the column counts: characters for
// NVARCHAR2 and character semantics, bytes of the database character set
// for byte semantics. A text that fits is saved whole; one that does not is
// refused whole and said so, and the cell keeps what it held.
void TestDBGridSim::textTakesTheRoomOfItsColumnWhole()
{
    QFETCH(int, field);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    exec(QStringLiteral("DELETE FROM ROOMS"));
    exec(QStringLiteral("INSERT INTO ROOMS VALUES (1, 'old', 'old', 'old')"));
    exec(QStringLiteral("INSERT INTO ROOMS VALUES (3, 'next', 'next', 'next')"));
    exec(QStringLiteral("COMMIT"));
    const char *const columns[] = {"ID", "NV", "VC", "VB"};
    const auto held = [&] {
        TvnOraQuery q;
        q.SetDatabaseName(QStringLiteral("GRIDOTHER"));
        q.SetSQLText(QStringLiteral("select %1 from ROOMS where ID < 3 order by ID")
                         .arg(QLatin1String(columns[field])));
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.Fields()[0]->AsString();
        return out;
    };
    ViewV v{QStringLiteral("select ID, NV, VC, VB from ROOMS order by ID")};
    v.click(v.cell(field, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    e->selectAll();
    if (how == u"typed") {
        v.type(text);
    } else if (how == u"pasted") {
        QGuiApplication::clipboard()->setText(text);
        v.key(Qt::Key_V, Qt::ControlModifier);
    } else {
        QGuiApplication::clipboard()->setText(QStringLiteral("2\t") + text + QStringLiteral("\r\n"));
        e->PasteFromClipboard();
    }
    if (refusal.isEmpty()) {
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QCOMPARE(e->text(), text);
        v.key(Qt::Key_Down);
        QCOMPARE(v.query->State(), db::dsBrowse);
        QCOMPARE(held(), QStringList{text});
        return;
    }
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(refusal), qPrintable(m_errors.first()));
    QVERIFY2(m_errors.first().contains(QLatin1String(columns[field])), qPrintable(m_errors.first()));
    m_errors.clear();
    if (how != u"record")
        QCOMPARE(e->text(), QStringLiteral("old"));
    v.key(Qt::Key_Escape);
    v.key(Qt::Key_Escape);
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(held(), QStringList{QStringLiteral("old")});
}

void TestDBGridSim::datesAreTakenBackAsTheGridShowsThem_data()
{
    QTest::addColumn<QString>("held"); // SYYYY-MM-DD HH24:MI:SS
    QTest::addColumn<QString>("typed"); // empty: the text the grid shows
    QTest::addColumn<QString>("saved"); // empty: refused, the value stays
    QTest::newRow("bc date and time shown and typed back")
        << "-0044-03-15 10:20:30" << "" << "-0044-03-15 10:20:30";
    QTest::newRow("first day oracle knows shown and typed back")
        << "-4712-01-01 00:00:00" << "" << "-4712-01-01 00:00:00";
    QTest::newRow("last day before christ typed")
        << "2024-05-06 00:00:00" << "-0001/12/31 23:59:59" << "-0001-12-31 23:59:59";
    QTest::newRow("ad date typed over a bc one")
        << "-0044-03-15 10:20:30" << "0044/03/15 10:20:30" << "0044-03-15 10:20:30";
    QTest::newRow("before the first day refused") << "2024-05-06 00:00:00" << "-4713/12/31" << "";
}

// A date before Christ is shown with its minus sign, and the text the grid
// shows, typed back, is the same value; the server's first day is the first
// the grid takes.
void TestDBGridSim::datesAreTakenBackAsTheGridShowsThem()
{
    QFETCH(QString, held);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    exec(QStringLiteral("DELETE FROM DAYS"));
    exec(QStringLiteral("INSERT INTO DAYS VALUES (1, TO_DATE('%1', 'SYYYY-MM-DD HH24:MI:SS'))").arg(held));
    exec(QStringLiteral("INSERT INTO DAYS VALUES (2, NULL)"));
    exec(QStringLiteral("COMMIT"));
    const auto server = [] {
        TvnOraQuery q;
        q.SetDatabaseName(QStringLiteral("GRIDOTHER"));
        // the year leads: the blank of a year of our era is its only leading one
        q.SetSQLText(QStringLiteral("select LTRIM(TO_CHAR(D, 'SYYYY-MM-DD HH24:MI:SS')) from DAYS where ID = 1"));
        q.Open();
        return q.Fields()[0]->AsString();
    };
    ViewV v{QStringLiteral("select ID, D from DAYS order by ID")};
    v.click(v.cell(1, 0));
    TDBGridInplaceEdit *e = v.grid->InplaceEditor();
    const QString shown = e->text();
    if (held.startsWith(u'-')) {
        // the year keeps its sign, the time shows when there is one
        QString expected = held;
        expected.replace(u'-', u'/');
        expected[0] = u'-';
        if (expected.endsWith(u" 00:00:00"_qs))
            expected.chop(9);
        QCOMPARE(shown, expected);
    }
    e->selectAll();
    v.type(typed.isEmpty() ? shown : typed);
    v.key(Qt::Key_Down);
    if (saved.isEmpty()) {
        QCOMPARE(m_errors.size(), 1);
        m_errors.clear();
        v.key(Qt::Key_Escape);
        v.key(Qt::Key_Escape);
        QCOMPARE(server(), held);
        return;
    }
    QCOMPARE(v.query->State(), db::dsBrowse);
    QCOMPARE(server(), saved);
}

void TestDBGridSim::layoutWaitsWhileTheControlsAreOff()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(1, 2));
    v.query->DisableControls();
    v.query->Close();
    // The fields are gone: the grid has let go of them and waits.
    QVERIFY(v.grid->LayoutPending());
    for (int i = 0; i < v.grid->Columns()->Count(); ++i)
        QCOMPARE(v.grid->Columns()->GetItem(i)->Field(), nullptr);
    QVERIFY(!v.grid->grab().isNull());
    v.query->SetSQLText(QStringLiteral("select NAME, ID from DEMO order by ID"));
    v.query->Open();
    // A layout lock holds the waiting layout back again.
    v.grid->BeginLayout();
    QCoreApplication::sendPostedEvents(v.grid.get());
    QVERIFY(v.grid->LayoutPending());
    v.grid->EndLayout();
    QVERIFY(!v.grid->LayoutPending());
    v.query->EnableControls();
    QCoreApplication::sendPostedEvents(v.grid.get());
    QCOMPARE(fieldNames(v.grid.get()), (QStringList{"NAME", "ID"}));
    v.click(v.indicator(1));
    QCOMPARE(v.copy(), QStringLiteral("Ben\t2"));
    // Without the controls off the layout runs at once.
    v.query->Close();
    QVERIFY(!v.grid->LayoutPending());
}

void TestDBGridSim::drawDataCellWhileTheColumnsAreTheGrids()
{
    ViewV v{QLatin1String(kDemoSql)};
    QStringList cells;
    QSet<QString> columnCells;
    const QRect first = v.grid->GetCellRect(2, 1);
    v.grid->OnDrawDataCell = [&](QPainter &p, const QRect &r, db::TField *f, bool) {
        cells << QStringLiteral("%1:%2").arg(f->FieldName, f->AsString());
        if (r == first)
            p.fillRect(r, Qt::red);
    };
    v.grid->OnDrawColumnCell = [&](QPainter &, const QRect &r, int field, TDBGridItem *, bool) {
        columnCells << QStringLiteral("%1@%2").arg(field).arg(r.top());
    };
    const QImage image = v.grid->viewport()->grab().toImage();
    QCOMPARE(cells.size(), 4 * 5);
    QVERIFY(cells.contains(QStringLiteral("NAME:Eve")));
    QVERIFY(cells.contains(QStringLiteral("AMT:40")));
    // The host paints the whole cell, up to its edges.
    QCOMPARE(image.pixelColor(first.right() - 1, first.center().y()), QColor(Qt::red));
    QCOMPARE(image.pixelColor(first.left() + 1, first.center().y()), QColor(Qt::red));
    // Columns of one's own: only the column event.
    v.grid->Columns()->SetCustomized(true);
    cells.clear();
    columnCells.clear();
    v.grid->viewport()->grab();
    QCOMPARE(cells.size(), 0);
    QCOMPARE(columnCells.size(), 4 * 5);
}

void TestDBGridSim::doubleClickRaisesTheEventOnly()
{
    ViewV v{QLatin1String(kDemoSql)};
    int doubles = 0;
    v.grid->OnDblClick = [&] { ++doubles; };
    v.click(v.indicator(1));
    QCOMPARE(v.grid->SelectedRows()->Count(), 1);
    // The double click itself neither moves nor selects: its first press
    // has done that already.
    QTest::mouseDClick(v.grid->viewport(), Qt::LeftButton, {}, v.indicator(3));
    QCOMPARE(doubles, 1);
    QCOMPARE(v.query->RecNo(), 2);
    QCOMPARE(v.grid->SelectedRows()->Count(), 1);
    // In the editor too.
    QTest::mouseDClick(v.grid->InplaceEditor(), Qt::LeftButton, {},
                       v.grid->InplaceEditor()->rect().center());
    QCOMPARE(doubles, 2);
}

void TestDBGridSim::draggingPastTheRecordsScrolls()
{
    ViewV v(QStringLiteral("select ID, NAME from MANY order by ID"), 10);
    const int shown = v.grid->VisibleRecordCount();
    v.click(v.cell(0, 2));
    const auto drag = [&](const QPoint &at) {
        QMouseEvent move(QEvent::MouseMove, at, v.grid->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v.grid->viewport(), &move);
    };
    QTest::mousePress(v.grid->viewport(), Qt::LeftButton, {}, v.cell(0, 2));
    drag(QPoint(v.cell(0, 2).x(), v.grid->viewport()->height() + 10));
    // The record just below the window, at once, and more while held.
    QCOMPARE(v.query->RecNo(), shown + 1);
    QTRY_VERIFY(v.query->RecNo() > shown + 2);
    // Back inside the records the scrolling stops.
    drag(v.cell(0, 1));
    const int stopped = v.query->RecNo();
    const int top = stopped - v.grid->DataLink()->ActiveRecord();
    QCoreApplication::processEvents();
    QCOMPARE(v.query->RecNo(), stopped);
    drag(QPoint(v.cell(0, 2).x(), 2)); // over the titles: upwards
    QCOMPARE(v.query->RecNo(), top - 1);
    QTest::mouseRelease(v.grid->viewport(), Qt::LeftButton, {}, QPoint(v.cell(0, 2).x(), 2));
    const int released = v.query->RecNo();
    QCoreApplication::processEvents();
    QCOMPARE(v.query->RecNo(), released);
}

void TestDBGridSim::pictures()
{
    exec(QString::fromUtf8("INSERT INTO DEMO VALUES (6, '山田 太郎', '東京都千代田区', 1234.5)"));
    exec(QString::fromUtf8("INSERT INTO DEMO VALUES (7, 'ｶﾀｶﾅ ﾃｽﾄ', NULL, NULL)"));
    exec(QStringLiteral("COMMIT"));
    {
        ViewV v{QLatin1String(kDemoSql)};
        v.grid->resize(560, 230);
        const int widths[] = {50, 130, 200, 90};
        for (int i = 0; i < 4; ++i)
            v.grid->Columns()->GetItem(i)->SetWidth(widths[i]);
        v.click(v.cell(1, 1));
        v.click(v.cell(2, 5), Qt::ShiftModifier);
        QApplication::processEvents();
        const QString path =
            QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_dbgrid_rows.png");
        QVERIFY(v.grid->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
        QCOMPARE(v.grid->SelectedRows()->Count(), 5);
        // Only the selected records are highlighted, and only in the range.
        const QImage image = v.grid->viewport()->grab().toImage();
        const auto colour = [&](int field, int record) {
            const QRect r = v.grid->GetCellRect(field + 1, record + 1);
            return image.pixelColor(r.right() - 3, r.top() + 2);
        };
        const QColor highlight = v.grid->palette().color(QPalette::Highlight);
        QCOMPARE(colour(1, 2), highlight);
        QCOMPARE(colour(2, 3), highlight);
        QVERIFY(colour(2, 0) != highlight);
        QVERIFY(colour(2, 6) != highlight);
        QVERIFY(colour(3, 2) != highlight);
        QVERIFY(colour(0, 2) != highlight);
    }
    {
        ViewH v{QLatin1String(kDemoSql)};
        v.grid->resize(700, 150);
        v.grid->SetDefaultColWidth(130);
        v.click(v.cell(1, 0));
        v.click(v.indicator(0));
        v.click(v.indicator(2), Qt::ShiftModifier);
        QApplication::processEvents();
        const QString path =
            QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_dbgrid_columns.png");
        QVERIFY(v.grid->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    }
    {
        // Dates before Christ with their sign, national text to its column's
        // end, the editor open on a date.
        exec(QStringLiteral("DELETE FROM ROOMS"));
        exec(QString::fromUtf8("INSERT INTO ROOMS VALUES (1, RPAD(N'漢', 2000, N'字'), '全角１０文字ちょうど', 'ab')"));
        exec(QStringLiteral("DELETE FROM DAYS"));
        exec(QStringLiteral("INSERT INTO DAYS VALUES (1, TO_DATE('-0044-03-15 10:20:30', "
                            "'SYYYY-MM-DD HH24:MI:SS'))"));
        exec(QStringLiteral("INSERT INTO DAYS VALUES (2, TO_DATE('-4712-01-01', 'SYYYY-MM-DD'))"));
        exec(QStringLiteral("COMMIT"));
        ViewV v{QStringLiteral("select R.ID, D.D, R.NV, R.VC from ROOMS R, DAYS D order by D.ID")};
        v.grid->resize(620, 120);
        const int widths[] = {40, 170, 220, 150};
        for (int i = 0; i < 4; ++i)
            v.grid->Columns()->GetItem(i)->SetWidth(widths[i]);
        v.click(v.cell(1, 0));
        QApplication::processEvents();
        QCOMPARE(v.grid->InplaceEditor()->text(), QStringLiteral("-0044/03/15 10:20:30"));
        const QString path =
            QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_dbgrid_values.png");
        QVERIFY(v.grid->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    }
    {
        // A pick list open under its cell, drawn where the user sees it.
        ViewV v{QLatin1String(kDemoSql)};
        v.grid->resize(560, 230);
        const int widths[] = {50, 130, 200, 90};
        for (int i = 0; i < 4; ++i)
            v.grid->Columns()->GetItem(i)->SetWidth(widths[i]);
        v.grid->Columns()->GetItem(2)->PickList =
            QStringList{QString::fromUtf8("東京都千代田区"), QString::fromUtf8("大阪府大阪市"),
                        QStringLiteral("plain"), QStringLiteral("Sapporo")};
        v.grid->Columns()->GetItem(1)->SetButtonStyle(cbsEllipsis);
        v.click(v.cell(2, 0));
        TDBGridInplaceEdit *e = v.grid->InplaceEditor();
        e->DropDown();
        QVERIFY(e->ListVisible());
        QApplication::processEvents();
        QPixmap shot = v.grid->grab();
        {
            QPainter p(&shot);
            QListWidget *list = e->ActiveList();
            p.drawPixmap(v.grid->mapFromGlobal(list->geometry().topLeft()), list->grab());
        }
        const QString path =
            QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_dbgrid_picklist.png");
        QVERIFY(shot.save(path));
        qInfo("picture written to %s", qPrintable(path));
        e->CloseUp(false);
    }
}

QTEST_MAIN(TestDBGridSim)
#include "tst_dbgrid_sim.moc"
