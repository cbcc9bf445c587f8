// The data page in a window of its own over a real connection window: the
// conditions typed into the condition grid, the free condition, the bind
// variables, the record limit, the chosen columns and the sort order, with
// the rows the server gave back and the statements it received. Hostile
// values reach the server as bind values, never as statement text.
#include "../../../main/gui/objectfixture.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vndbgrid.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/ffldlist.h"
#include "editors/tables/rdatapage.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "platform/vnevents.h"
#include "sqltools/rdata.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const DatapageAlias = "DATAPAGE";
const QString Table = u"受注"_qs;

// Key presses carrying the text, one character each: QTest's own key clicks
// take Latin-1 only.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// A window that embeds the page as an editor does: its load reads the
// object's columns and their types, then the page shows the rows.
class PageHost : public QWidget
{
public:
    PageHost(TfrmObject *window, const TDataPageKind &kind, const QString &owner,
             const QString &name)
        : m_window(window)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TfraDataPage(kind, this);
        layout->addWidget(page);
        page->SetObject(window, owner, name);
        QObject::connect(page, &TfraDataPage::ReloadRequested, this, [this](bool revert) {
            ++requests;
            lastRevert = revert;
            showData();
        });
        resize(900, 520);
    }

    void load()
    {
        if (page->Kind().ColumnsFromDictionary) {
            page->LoadColumns();
            return;
        }
        QStringList names, types;
        access::TvnOraQuery *q = m_window->OpenQueryParams(
            u"SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE OWNER = :O AND TABLE_NAME = :T ORDER BY COLUMN_ID"_qs,
            {page->OwnerName(), page->ObjectName()});
        for (; !q->Eof(); q->Next()) {
            names << q->Fields()[0]->AsString();
            types << q->Fields()[1]->AsString();
        }
        q->Close();
        page->SetColumns(names, types);
    }
    void showData()
    {
        load();
        page->ShowData();
    }

    // The page's row of a column.
    int rowOf(const QString &column) const
    {
        for (int r = 1; r < page->grdWhere->RowCount(); ++r)
            if (page->grdWhere->Cells(0, r) == column)
                return r;
        return -1;
    }
    // Types into a cell as a user does: the in-place editor, key by key.
    void type(TvnStringGrid *grid, int col, int row, const QString &text)
    {
        grid->setFocus();
        grid->SetCurrentCell(col, row);
        grid->SetEditorMode(true);
        QLineEdit *editor = grid->InplaceEditor();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        typeText(editor, text);
    }

    // One column of the shown rows; "<null>" for NULL, nothing when the
    // frame shows no rows.
    QStringList shown(const QString &field) const
    {
        QStringList out;
        access::TvnOraQuery *q = page->fraData->qryData.get();
        if (!q->Active())
            return out;
        for (q->First(); !q->Eof(); q->Next()) {
            const db::TField *f = q->FieldByName(field);
            out << (f->IsNull() ? u"<null>"_qs : f->AsString());
        }
        return out;
    }
    QStringList fieldNames() const
    {
        QStringList out;
        access::TvnOraQuery *q = page->fraData->qryData.get();
        for (int i = 0; i < q->Fields().Count(); ++i)
            out << q->Fields()[i]->FieldName;
        return out;
    }

    TfraDataPage *page = nullptr;
    int requests = 0;
    bool lastRevert = false;

private:
    TfrmObject *m_window;
};

} // namespace

class TestDataPageSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void conditionFromTheGrid_data();
    void conditionFromTheGrid();
    void boundCellsBecomeBetween();
    void freeConditionIsRememberedPerObject();
    void conditionsAnotherCopyRememberedStay();
    void bindVariablesAskFirstThenBind();
    void recordLimit();
    void chosenColumnsAndSortOrder();
    void kindsDiffer_data();
    void kindsDiffer();
    void textColumnsAndDates();
    void namesAreNotConditions();
    void clearButtonEmptiesConditionsOnYes();
    void badConditionShowsTheServersError();
    void editsKeepTheirValuesInAnyZoneAndSessionNls();
    void screenshot();

private:
    PageHost *open(const TDataPageKind &kind = TDataPageKind::Table(), const QString &name = Table);
    // The SELECTs the server received since the last clear.
    QStringList selects();
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *window = nullptr;
    std::unique_ptr<PageHost> host;
};

void TestDataPageSim::initTestCase()
{
    QTemporaryDir &folders = PrepareFolders();
    Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
    sim = LoadSimulator();
    CreateInstance(sim, DatapageAlias, "10.2.0.4");
    Exec(sim, DatapageAlias, "SCOTT",
         "CREATE TABLE \\\"受注\\\" (ID NUMBER(4) PRIMARY KEY, NAME VARCHAR2(40), "
         "\\\"note\\\" VARCHAR2(40), \\\"金額\\\" NUMBER(6))");
    for (const char *values : {"1, 'Ann', 'plain', 10", "2, 'O''Neil', 'x -- y', 20",
                               "3, '山田', 'a;b', 30", "4, 'x'' OR ''1''=''1', NULL, 40"})
        Exec(sim, DatapageAlias, "SCOTT", std::string("INSERT INTO \\\"受注\\\" VALUES (") + values + ")");
    Exec(sim, DatapageAlias, "SCOTT", "COMMIT");
    main = QuietMain();
    main->resize(900, 600);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    window =
        TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(DatapageAlias));
    QVERIFY(window);
}

void TestDataPageSim::init()
{
    Settings().Option.WhereAutoQuote = true;
    Settings().Option.ShowWhereGrid = true;
    Settings().Option.CLOB_TO_CHAR = false;
}

void TestDataPageSim::cleanup()
{
    host.reset();
}

void TestDataPageSim::cleanupTestCase()
{
    host.reset();
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    main.reset();
}

PageHost *TestDataPageSim::open(const TDataPageKind &kind, const QString &name)
{
    host = std::make_unique<PageHost>(window, kind, u"SCOTT"_qs, name);
    host->show();
    if (!QTest::qWaitForWindowExposed(host.get()))
        return nullptr;
    host->showData();
    Control(sim, std::string("journal.clear alias=") + DatapageAlias);
    return host.get();
}

QStringList TestDataPageSim::selects()
{
    QStringList out;
    for (const QString &s : Statements(sim, DatapageAlias))
        if (s.startsWith(u"SELECT"_qs) && s.contains(Table))
            out << s;
    return out;
}

void TestDataPageSim::conditionFromTheGrid_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("cellAfter");

    QTest::newRow("plain") << u"NAME"_qs << 1 << u"Ann"_qs << QStringList{u"1"_qs} << u"'Ann'"_qs;
    QTest::newRow("typed as a literal")
        << u"NAME"_qs << 1 << u"'Ann'"_qs << QStringList{u"1"_qs} << u"'Ann'"_qs;
    QTest::newRow("inner quote") << u"NAME"_qs << 1 << u"O'Neil"_qs << QStringList{u"2"_qs}
                                 << u"'O''Neil'"_qs;
    QTest::newRow("or-always-true") << u"NAME"_qs << 1 << u"x' OR '1'='1"_qs << QStringList{u"4"_qs}
                                    << u"'x'' OR ''1''=''1'"_qs;
    QTest::newRow("comment, lower-case column")
        << u"note"_qs << 1 << u"x -- y"_qs << QStringList{u"2"_qs} << u"'x -- y'"_qs;
    QTest::newRow("semicolon in like")
        << u"note"_qs << 5 << u"%;%"_qs << QStringList{u"3"_qs} << u"'%;%'"_qs;
    QTest::newRow("japanese value")
        << u"NAME"_qs << 1 << u"山田"_qs << QStringList{u"3"_qs} << u"'山田'"_qs;
    QTest::newRow("japanese column, not equal")
        << u"金額"_qs << 2 << u"20"_qs << QStringList{u"1"_qs, u"3"_qs, u"4"_qs} << u"20"_qs;
    QTest::newRow("number not a statement")
        << u"ID"_qs << 1 << u"1 OR 1=1"_qs << QStringList{} << u"1 OR 1=1"_qs;
}

void TestDataPageSim::conditionFromTheGrid()
{
    QFETCH(QString, column);
    QFETCH(int, cell);
    QFETCH(QString, typed);
    QFETCH(QStringList, ids);
    QFETCH(QString, cellAfter);
    PageHost *h = open();
    QVERIFY(h);
    QCOMPARE(h->shown(u"ID"_qs).size(), 4);
    const int row = h->rowOf(column);
    QVERIFY(row > 0);
    h->type(h->page->grdWhere, cell, row, typed);
    RecordedMessages messages;
    h->page->btnExec->click();
    QVERIFY(h->lastRevert);
    if (ids.isEmpty()) {
        // A number column compared with a text that is no number: the
        // server refuses the value, it does not run it.
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts.first().contains(u"ORA-01722"_qs),
                 qPrintable(messages.texts.first()));
    } else {
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(u'\n')));
    }
    QCOMPARE(h->shown(u"ID"_qs), ids);
    QCOMPARE(h->page->grdWhere->Cells(cell, row), cellAfter);
    const QStringList sent = selects();
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent.first().contains(u":VNW1"_qs), qPrintable(sent.first()));
    QVERIFY2(!sent.first().contains(typed), qPrintable(sent.first()));
}

void TestDataPageSim::boundCellsBecomeBetween()
{
    PageHost *h = open();
    QVERIFY(h);
    const int row = h->rowOf(u"金額"_qs);
    h->type(h->page->grdWhere, 3, row, u"15"_qs);
    h->type(h->page->grdWhere, 4, row, u"30"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"2"_qs, u"3"_qs}));
    QVERIFY(selects().first().contains(u"\"金額\" BETWEEN :VNW1 AND :VNW2"_qs));
    // The frame's re-read (after it wrote a LOB) opens the same statement
    // with the same values, without a load of the page.
    platform::sendMessage(h->page, platform::WM_RELOAD);
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"2"_qs, u"3"_qs}));
    QCOMPARE(selects().size(), 2);
    QCOMPARE(h->requests, 1);
}

void TestDataPageSim::freeConditionIsRememberedPerObject()
{
    PageHost *h = open();
    QVERIFY(h);
    h->page->cmbWhere->setFocus();
    typeText(h->page->cmbWhere->lineEdit(), u"\"金額\" >= 30"_qs);
    QTest::keyClick(h->page->cmbWhere->lineEdit(), Qt::Key_Return);
    QCOMPARE(h->requests, 1);
    QVERIFY(!h->lastRevert);
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"3"_qs, u"4"_qs}));
    QCOMPARE(h->page->cmbWhere->itemText(0), u"\"金額\" >= 30"_qs);
    // The same condition again, in another case, is listed once, on top.
    h->page->cmbWhere->setEditText(u"id = 1"_qs);
    h->page->btnExec->click();
    h->page->cmbWhere->setEditText(u"\"金額\" >= 30"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->page->cmbWhere->count(), 2);
    QCOMPARE(h->page->cmbWhere->itemText(1), u"id = 1"_qs);

    // The next window on the same object offers them; another object not.
    PageHost again(window, TDataPageKind::Table(), u"SCOTT"_qs, Table);
    QCOMPARE(again.page->cmbWhere->count(), 2);
    QCOMPARE(again.page->cmbWhere->itemText(0), u"\"金額\" >= 30"_qs);
    QVERIFY(again.page->cmbWhere->currentText().isEmpty());
    PageHost other(window, TDataPageKind::Table(), u"SCOTT"_qs, u"OTHER"_qs);
    QCOMPARE(other.page->cmbWhere->count(), 0);
}

void TestDataPageSim::conditionsAnotherCopyRememberedStay()
{
    const QString file = TableMemoryFileName(Settings().Option.TempDir, u"SCOTT"_qs, Table);
    QFile::remove(file);
    PageHost *h = open();
    QVERIFY(h);
    QCOMPARE(h->page->cmbWhere->count(), 0);
    {
        // Another copy of the program, an earlier version too, remembers a
        // line of its own and keeps a column's width in the same file.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(u"WHERE/00"_qs, u"id = 4"_qs);
        other.setValue(u"WidthV_ID"_qs, 77);
    }
    h->page->cmbWhere->setEditText(u"id = 3"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"3"_qs}));
    const QStringList both{u"id = 3"_qs, u"id = 4"_qs};
    QStringList stored;
    LoadWhereHistory(Settings().Option.TempDir, u"SCOTT"_qs, Table, stored);
    QCOMPARE(stored, both);
    QStringList shown;
    for (int i = 0; i < h->page->cmbWhere->count(); ++i)
        shown << h->page->cmbWhere->itemText(i);
    QCOMPARE(shown, both);
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"WidthV_ID"_qs).toInt(), 77);
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestDataPageSim::bindVariablesAskFirstThenBind()
{
    PageHost *h = open();
    QVERIFY(h);
    h->type(h->page->grdWhere, 1, h->rowOf(u"ID"_qs), u":X"_qs);
    main->SetStatusText(2, QString());
    h->page->btnExec->click();
    QVERIFY(h->page->grdParam->isVisible());
    QCOMPARE(h->page->grdParam->RowCount(), 2);
    QCOMPARE(h->page->grdParam->Cells(0, 1), u"X"_qs);
    QCOMPARE(main->StatusText(2), u"バインド変数値を入力して下さい。"_qs);
    QVERIFY(h->shown(u"ID"_qs).isEmpty());
    QVERIFY(selects().isEmpty());

    h->type(h->page->grdParam, 1, 1, u"3"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"3"_qs}));
    QVERIFY(selects().first().contains(u"ID = :X"_qs));

    // Without a bind variable left the grid goes away.
    h->type(h->page->grdWhere, 1, h->rowOf(u"ID"_qs), u"2"_qs);
    h->page->btnExec->click();
    QVERIFY(!h->page->grdParam->isVisible());
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"2"_qs}));
}

void TestDataPageSim::recordLimit()
{
    PageHost *h = open();
    QVERIFY(h);
    {
        RecordedMessages messages;
        for (const QString &refused : {u"0"_qs, u"000"_qs}) {
            h->page->txtRecordEdit->setText(refused);
            h->page->btnExec->click();
        }
        QCOMPARE(messages.texts, QStringList(2, u"表示件数には1以上の整数を入力して下さい。"_qs));
        QVERIFY(selects().isEmpty());
        // The frame keeps what it showed.
        QCOMPARE(h->shown(u"ID"_qs).size(), 4);
    }
    h->page->txtRecordEdit->setText(u"2"_qs);
    QTest::keyClick(h->page->txtRecordEdit, Qt::Key_Return);
    QCOMPARE(h->shown(u"ID"_qs).size(), 2);
    // The limit wraps the statement; its bound values go with it.
    h->type(h->page->grdWhere, 3, h->rowOf(u"ID"_qs), u"3"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs), (QStringList{u"3"_qs, u"4"_qs}));
    h->page->txtRecordEdit->setText(u"1"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs).size(), 1);
    QVERIFY(h->shown(u"ID"_qs).first().toInt() >= 3);
    h->type(h->page->grdWhere, 3, h->rowOf(u"ID"_qs), QString());
    h->page->txtRecordEdit->clear();
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs).size(), 4);

    // The open-editor service's limit.
    PageHost limited(window, TDataPageKind::Table(), u"SCOTT"_qs, Table);
    limited.page->SetRecordLimit(3);
    QCOMPARE(limited.page->txtRecordEdit->text(), u"3"_qs);
    limited.showData();
    QCOMPARE(limited.shown(u"ID"_qs).size(), 3);
}

void TestDataPageSim::chosenColumnsAndSortOrder()
{
    PageHost *h = open();
    QVERIFY(h);
    whenModal([](QDialog *d) {
        auto *dialog = qobject_cast<TfrmFieldList *>(d);
        QVERIFY(dialog);
        dialog->btnDelAll->click();
        for (int i = 0; i < dialog->lstAll->count(); ++i) {
            const QString t = dialog->lstAll->item(i)->text();
            dialog->lstAll->item(i)->setSelected(t == u"NAME"_qs || t == u"金額"_qs);
        }
        dialog->btnIns->click();
        dialog->btnSelect->click();
    });
    h->type(h->page->grdWhere, 6, h->rowOf(u"金額"_qs), u"1 desc"_qs);
    h->page->btnField->click();
    QCOMPARE(h->page->ChosenColumns, (QStringList{u"NAME"_qs, u"金額"_qs}));
    QCOMPARE(h->fieldNames(), (QStringList{u"NAME"_qs, u"金額"_qs, u"ROWID"_qs}));
    QCOMPARE(h->shown(u"金額"_qs), (QStringList{u"40"_qs, u"30"_qs, u"20"_qs, u"10"_qs}));
    QCOMPARE(h->page->grdWhere->Cells(6, h->rowOf(u"金額"_qs)), u"1 DESC"_qs);
    // The ROWID the table editor reads is not a column the user sees.
    QVERIFY(!h->page->fraData->qryData->FieldByName(u"ROWID"_qs)->Visible);

    // A chosen column dropped from the table leaves the choice; none left
    // gives all columns again.
    Exec(sim, DatapageAlias, "SCOTT", "CREATE TABLE T2 (A NUMBER, B NUMBER)");
    PageHost t2(window, TDataPageKind::View(), u"SCOTT"_qs, u"T2"_qs);
    t2.showData();
    t2.page->ChosenColumns = {u"B"_qs};
    t2.showData();
    QCOMPARE(t2.fieldNames(), (QStringList{u"B"_qs}));
    Exec(sim, DatapageAlias, "SCOTT", "ALTER TABLE T2 DROP COLUMN B");
    t2.showData();
    QCOMPARE(t2.page->ChosenColumns, (QStringList{u"A"_qs}));
    QCOMPARE(t2.fieldNames(), (QStringList{u"A"_qs}));
    Exec(sim, DatapageAlias, "SCOTT", "DROP TABLE T2");
}

void TestDataPageSim::kindsDiffer_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rowId");
    QTest::addColumn<QString>("cellAfter");
    QTest::newRow("table") << 0 << true << u"'Ann'"_qs;
    QTest::newRow("view") << 1 << false << u"'Ann'"_qs;
    QTest::newRow("materialized view") << 2 << false << u"Ann"_qs;
}

void TestDataPageSim::kindsDiffer()
{
    QFETCH(int, kind);
    QFETCH(bool, rowId);
    QFETCH(QString, cellAfter);
    const TDataPageKind kinds[] = {TDataPageKind::Table(), TDataPageKind::View(),
                                   TDataPageKind::MView()};
    PageHost *h = open(kinds[kind]);
    QVERIFY(h);
    QCOMPARE(h->page->grdWhere->RowCount(), 5);
    QCOMPARE(h->fieldNames().contains(u"ROWID"_qs), rowId);
    h->type(h->page->grdWhere, 1, h->rowOf(u"NAME"_qs), u"Ann"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->page->grdWhere->Cells(1, h->rowOf(u"NAME"_qs)), cellAfter);
    QCOMPARE(h->shown(u"ID"_qs), QStringList{u"1"_qs});
}

void TestDataPageSim::textColumnsAndDates()
{
    Exec(sim, DatapageAlias, "SCOTT", "CREATE TABLE EV (ID NUMBER, AT TIMESTAMP(6), D DATE, MEMO CLOB)");
    Exec(sim, DatapageAlias, "SCOTT",
         "INSERT INTO EV VALUES (1, TIMESTAMP '2024-01-02 03:04:05', DATE '2024-01-02', 'long "
         "text')");
    Exec(sim, DatapageAlias, "SCOTT",
         "INSERT INTO EV VALUES (2, TIMESTAMP '2024-02-03 00:00:00', DATE '2024-02-03', 'other')");
    Exec(sim, DatapageAlias, "SCOTT",
         "INSERT INTO EV VALUES (3, TO_TIMESTAMP('-0044-03-15 10:20:30.5', 'SYYYY-MM-DD HH24:MI:SS.FF'), "
         "NULL, 'bc')");
    Exec(sim, DatapageAlias, "SCOTT", "COMMIT");
    Settings().Option.CLOB_TO_CHAR = true;
    PageHost *h = open(TDataPageKind::Table(), u"EV"_qs);
    QVERIFY(h);
    // The timestamp and the CLOB come as text under their own names.
    QCOMPARE(h->fieldNames(), (QStringList{u"ID"_qs, u"AT"_qs, u"D"_qs, u"MEMO"_qs, u"ROWID"_qs}));
    QCOMPARE(h->shown(u"MEMO"_qs), (QStringList{u"long text"_qs, u"other"_qs, u"bc"_qs}));
    // in the options' date and time format the logon gave the session, to
    // the column's fraction; a year of our era without the blank the server
    // writes where a year before Christ has its sign
    QCOMPARE(h->shown(u"AT"_qs), (QStringList{u"2024/01/02 03:04:05.000000"_qs, u"2024/02/03 00:00:00.000000"_qs,
                                              u"-0044/03/15 10:20:30.500000"_qs}));

    // A date typed as the session writes dates is quoted on load, bound as
    // text and compared as the session reads dates.
    access::TvnOraQuery *q = window->OpenQuery(u"SELECT TO_CHAR(D) FROM EV WHERE ID = 2"_qs);
    const QString day = q->Fields()[0]->AsString();
    q->Close();
    h->type(h->page->grdWhere, 1, h->rowOf(u"D"_qs), day);
    h->page->btnExec->click();
    QCOMPARE(h->page->grdWhere->Cells(1, h->rowOf(u"D"_qs)), QuoteSQLString(day));
    QCOMPARE(h->shown(u"ID"_qs), QStringList{u"2"_qs});
    host.reset();
    Exec(sim, DatapageAlias, "SCOTT", "DROP TABLE EV");
}

void TestDataPageSim::namesAreNotConditions()
{
    PageHost *h = open();
    QVERIFY(h);
    TvnStringGrid *grid = h->page->grdWhere;
    grid->setFocus();
    grid->SetCurrentCell(1, 1);
    QTest::keyClick(grid->InplaceEditor() ? static_cast<QWidget *>(grid->InplaceEditor()) : grid,
                    Qt::Key_Left);
    QCOMPARE(grid->Col(), 0);
    typeText(grid->InplaceEditor() ? static_cast<QWidget *>(grid->InplaceEditor()) : grid, u"X"_qs);
    QVERIFY(!grid->EditorMode());
    QCOMPARE(grid->Cells(0, 1), u"ID"_qs);
    grid->SetCurrentCell(2, 1);
    grid->SetEditorMode(true);
    QVERIFY(grid->EditorMode());
}

void TestDataPageSim::clearButtonEmptiesConditionsOnYes()
{
    PageHost *h = open();
    QVERIFY(h);
    const int row = h->rowOf(u"NAME"_qs);
    h->type(h->page->grdWhere, 1, row, u"Ann"_qs);
    h->type(h->page->grdWhere, 6, row, u"1"_qs);
    h->page->grdWhere->SetEditorMode(false);
    h->page->cmbWhere->setEditText(u"ID > 0"_qs);
    RecordedMessages messages;
    messages.button = IDNO;
    h->page->btnGrdWhereClear->click();
    QCOMPARE(messages.texts, QStringList{u"抽出条件・ソート順をクリアしますか？"_qs});
    QCOMPARE(h->page->grdWhere->Cells(1, row), u"Ann"_qs);
    messages.button = IDYES;
    h->page->btnGrdWhereClear->click();
    QVERIFY(h->page->grdWhere->Cells(1, row).isEmpty());
    QVERIFY(h->page->grdWhere->Cells(6, row).isEmpty());
    QCOMPARE(h->page->grdWhere->Cells(0, row), u"NAME"_qs);
    QCOMPARE(h->page->cmbWhere->currentText(), u"ID > 0"_qs);
}

void TestDataPageSim::badConditionShowsTheServersError()
{
    PageHost *h = open();
    QVERIFY(h);
    h->page->cmbWhere->setEditText(u"NOSUCH = 1"_qs);
    RecordedMessages messages;
    h->page->btnExec->click();
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.first().contains(u"ORA-00904"_qs), qPrintable(messages.texts.first()));
    QVERIFY(h->shown(u"ID"_qs).isEmpty());
}

void TestDataPageSim::editsKeepTheirValuesInAnyZoneAndSessionNls()
{
    // A user far from UTC whose session reads numbers with a decimal comma.
    const ZoneScope inZone("America/New_York");
    Exec(sim, DatapageAlias, "SCOTT",
         "CREATE TABLE VALS (ID NUMBER PRIMARY KEY, N NUMBER, D DATE)");
    Exec(sim, DatapageAlias, "SCOTT",
         "INSERT INTO VALS VALUES (1.5, 2.25, TO_DATE('2024-05-06 00:00:00', 'YYYY-MM-DD "
         "HH24:MI:SS'))");
    Exec(sim, DatapageAlias, "SCOTT", "COMMIT");
    window->ExecSQL(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'"_qs);
    const TvnOption options = Settings().Option;
    const auto restore = qScopeGuard([&] {
        host.reset();
        Settings().Option = options;
        try {
            window->ExecSQL(u"ROLLBACK"_qs);
            window->ExecSQL(u"ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'"_qs);
        } catch (const std::exception &) {
        }
        ExecQuietly(sim, DatapageAlias, "SCOTT", "DROP TABLE VALS");
    });
    Settings().Option.UpdateMode = true;
    Settings().Option.UpdateToCommit = true;
    PageHost *h = open(TDataPageKind::Table(), u"VALS"_qs);
    QVERIFY(h);
    TfraData *f = h->page->fraData;
    TvnDBGridV *g = f->grdData1;
    const auto click = [&](int field) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->GetCellRect(field + 1, 1).center());
    };
    // The date picker opens on the stored midnight, not on the day before.
    click(2);
    f->grdData1EditButtonClick();
    auto *picker = f->findChild<QDateTimeEdit *>(u"dtpInputDate"_qs);
    QVERIFY(picker && picker->isVisible());
    QCOMPARE(picker->dateTime().date(), QDate(2024, 5, 6));
    QCOMPARE(picker->dateTime().time(), QTime(0, 0));
    picker->setDate(QDate(2024, 5, 10));
    f->dtpInputDateCloseUp();
    // A number typed as the program writes numbers.
    click(1);
    QVERIFY(g->EditorMode());
    g->InplaceEditor()->selectAll();
    QTest::keyClicks(g->InplaceEditor(), u"0.125"_qs);
    f->qryData->Post();
    // As another session reads it.
    access::TvnOraDatabase other;
    other.SetDatabaseName(u"DATAPAGEOTHER"_qs);
    other.SetServerName(QString::fromLatin1(DatapageAlias));
    other.SetUserName(u"SCOTT"_qs);
    other.SetPassword(u"tiger"_qs);
    other.SilentMode = true;
    other.Open();
    access::TvnOraQuery q;
    q.SetDatabaseName(other.DatabaseName());
    q.SetSQLText(
        u"SELECT ID || ' ' || N || ' ' || TO_CHAR(D, 'YYYY-MM-DD HH24:MI:SS') FROM VALS"_qs);
    q.Open();
    QCOMPARE(q.Fields()[0]->AsString(), u"1.5 .125 2024-05-10 00:00:00"_qs);
    q.Close();
}

void TestDataPageSim::screenshot()
{
    PageHost *h = open();
    QVERIFY(h);
    h->type(h->page->grdWhere, 1, h->rowOf(u"NAME"_qs), u"山田"_qs);
    h->type(h->page->grdWhere, 6, h->rowOf(u"金額"_qs), u"desc"_qs);
    h->type(h->page->grdWhere, 3, h->rowOf(u"ID"_qs), u":MINID"_qs);
    h->page->cmbWhere->setEditText(u"\"note\" IS NOT NULL"_qs);
    h->page->btnExec->click();
    h->type(h->page->grdParam, 1, 1, u"2"_qs);
    h->page->btnExec->click();
    QCOMPARE(h->shown(u"ID"_qs), QStringList{u"3"_qs});
    QCOMPARE(h->page->grdWhere->GetHeader().value(0), u"項目名"_qs);
    QCOMPARE(h->page->grdWhere->horizontalHeaderItem(0)->text(), u"項目名"_qs);
    QTest::qWait(50);
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_datapage.png"_qs;
    QVERIFY(h->grab().save(path));
    qInfo("picture written to %s", qPrintable(path));

    // Folded: one line, the buttons side by side.
    h->page->btnWhere->click();
    QApplication::processEvents();
    QCOMPARE(h->page->pnlWhere->height(), 24);
    QVERIFY(!h->page->grdWhere->isVisible());
    QVERIFY(!h->page->btnGrdWhereClear->isVisible());
    QVERIFY(h->page->btnWhere->isVisible());
    QVERIFY(h->page->fraData->y() < 40);
    const QString folded = QString::fromUtf8(TEST_BINARY_DIR) + u"/tst_datapage_folded.png"_qs;
    QVERIFY(h->grab().save(folded));
}

QTEST_MAIN(TestDataPageSim)
#include "tst_datapage_sim.moc"
