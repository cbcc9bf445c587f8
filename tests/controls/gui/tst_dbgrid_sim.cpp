// The data grids over queries on the simulator: selection and copy, edits
// through the in-place editor checked against what another session reads,
// paste of records, clearing of selected records, fetching on demand with
// cancel, the record-per-column grid over the same data, and pictures.
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "../../access/simcontrol.h"
#include "controls/vndbgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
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
    void deleteKeyAsksAndDeletes();
    void readOnlyGridRefusesEditsPasteAndClear();
    void recordPerColumnShowsAndEditsTheSameData();
    void recordPerColumnIndicatorSelectsWholeRecords();
    void recordPerColumnWheelMovesBetweenFieldsOnly();
    void recordPerColumnResizeGivesEveryRecordOneWidth();
    void leavingTheGridCommitsOrCancels();
    void scrollingFetchesOnDemand();
    void longFetchStopsOnCancel();
    void selectAllCopiesEveryRecord();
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
    g_control = vn::test::LoadSimControl(QStringLiteral(SIM_HOME_DIR));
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
                               << "Ben\t\r\nCid\t\"tab\there\"\r\nDee\t\"line\nbreak\"\r\n";
    QTest::newRow("rectangle upwards") << "click 3 4;shift 2 2"
                                       << "\"tab\there\"\t\r\n\"line\nbreak\"\t40\r\n"
                                          "\"say \"\"hi\"\"\"\t50\r\n";
    QTest::newRow("whole records by shift") << "indicator -1 1;shift -1 3"
                                            << "2\tBen\t\t20\r\n3\tCid\t\"tab\there\"\t\r\n"
                                               "4\tDee\t\"line\nbreak\"\t40\r\n";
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
    QCOMPARE(v.copy(), QStringLiteral("\"tab\there\"\r\n\"line\nbreak\"\r\n"));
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
                            "3\tCid\t\"tab\there\"\t\r\n4\tDee\t\"line\nbreak\"\t40\r\n"));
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

void TestDBGridSim::longFetchStopsOnCancel()
{
    ViewV v(QStringLiteral("select ID, NAME from MANY order by ID"), 1);
    int polls = 0;
    auto previous = TvnCustomDBGrid::CancelPoll();
    TvnCustomDBGrid::CancelPoll() = [&] {
        ++polls;
        return true;
    };
    // Each poll comes after at least 50 ms of fetching; make the fetch slow
    // enough for one by fetching a record a time through a slow filter.
    int seen = 0;
    v.query->OnFilterRecord = [&](db::TDataSet *, bool &accept) {
        accept = true;
        if (++seen % 4 == 0)
            QThread::msleep(1);
    };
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

void TestDBGridSim::selectAllCopiesEveryRecord()
{
    ViewV v{QLatin1String(kDemoSql)};
    v.click(v.cell(0, 0));
    v.grid->InplaceEditor()->selectAll();
    v.grid->SelectAll();
    QCOMPARE(v.grid->SelectedRows()->Count(), 5);
    const QString text = v.copy();
    QCOMPARE(text.count(QLatin1String("\r\n")), 5);
    QVERIFY(text.startsWith(QStringLiteral("1\tAnn\tplain\t10\r\n")));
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
        const QString path = QStringLiteral(TEST_BINARY_DIR "/tst_dbgrid_rows.png");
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
        const QString path = QStringLiteral(TEST_BINARY_DIR "/tst_dbgrid_columns.png");
        QVERIFY(v.grid->grab().save(path));
        qInfo("picture written to %s", qPrintable(path));
    }
}

QTEST_MAIN(TestDBGridSim)
#include "tst_dbgrid_sim.moc"
