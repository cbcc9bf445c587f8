// The SQL window's builder pane on the simulator: shown, it reads the
// editor's text into a design; a design built with the mouse writes the
// text that the window runs; type switches, the table picker, the join
// dialog and the grid's row buttons; a text it cannot show stays as typed.
#include "sqlfixture.h"
#include "sqlbuildtext.h"

#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "sqltools/ftablelist.h"
#include "sqltools/vnsqlbld.h"

#include <QFile>
#include <QScopeGuard>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

using namespace sqltest;
using sqlbuildtest::flat;

namespace
{

// Replaces the whole editor text by selecting everything and inserting over it at the caret, so
// the editor's own change handling runs.
void typeInto(TvnMemo *editor, const QString &text)
{
    editor->setFocus();
    editor->selectAll();
    editor->insertAtCaret(text);
}


// Row 0 holds the headers, so reading starts at row 1. The last value is the grid's empty entry
// row, which the expected lists show as {}.
QStringList gridColumn(TvnStringGrid *grid, int col)
{
    QStringList out;
    for (int r = 1; r < grid->RowCount(); ++r)
        out << grid->Cells(col, r);
    return out;
}

} // namespace

// Each test opens its SQL window through window() on a new logon; cleanup() closes every window
// and clears the captured messages.
class TestSQLBuildPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void showingThePaneReadsTheEditorsText();
    void aDesignMadeWithTheMouseRunsInTheWindow();
    void typeSwitchesKeepOrClearTheDesign();
    void insertTakesOnlyTheFirstPickedTable();
    void theJoinDialogChangesTheText();
    void rowButtonsMoveDeleteAndInsertRows();
    void loadedTextIsReadBackAndRefusedTextStaysAsItIs();
    void droppedObjectsAddOnlyTablesAndViews();
    void thePaneComesBackWithTheWindow();
    void rowButtonsNeverReplaceTextTheBuilderRefused();
    void rowButtonsReadTypedTextBackFirst_data();
    void rowButtonsReadTypedTextBackFirst();
    void prefixedLiteralsAreReadBackWhole_data();
    void prefixedLiteralsAreReadBackWhole();
    void aGeneratedTextCanBeUndone();
    void pickedAndDroppedNamesKeepTheirCase();
    void unquotedJapaneseNamesAreReadBack();
    void screenshot();

private:
    TfrmSQL *window();
    TfrmObject *m_scott = nullptr;
    // Captures the messages shown during one test, so a refusal or an error can be checked and
    // silence can be asserted.
    std::unique_ptr<Messages> m_messages;
    // Read by the table-picker stub set in initTestCase; cleared in init() so that a test only
    // gets tables it set itself.
    QStringList m_picked;
    QTemporaryDir m_files;
};

// Registers the SQL window and shows the main window first, so that later opens get a real,
// visible window.
void TestSQLBuildPane::initTestCase()
{
    sqltest::server().start();
    RegisterSQLWindow();
    sqltest::server().main->show();
    sqltest::server().exec("SCOTT", "CREATE TABLE SB_DEPT (DEPTNO NUMBER(2) PRIMARY KEY, DNAME "
                           "VARCHAR2(14))");
    sqltest::server().exec("SCOTT", "CREATE TABLE SB_EMP (EMPNO NUMBER(4) PRIMARY KEY, ENAME "
                           "VARCHAR2(10), SAL NUMBER(7,2), DEPTNO NUMBER(2))");
    for (const char *sql :
         {"INSERT INTO SB_DEPT VALUES (10, 'ACCOUNTING')", "INSERT INTO SB_DEPT VALUES (20, 'SALES')",
          "INSERT INTO SB_DEPT VALUES (30, 'EMPTY')",
          "INSERT INTO SB_EMP VALUES (7782, 'CLARK', 2450, 10)",
          "INSERT INTO SB_EMP VALUES (7839, 'KING', 5000, 10)",
          "INSERT INTO SB_EMP VALUES (7499, 'ALLEN', 1600, 20)",
          "INSERT INTO SB_EMP VALUES (7900, 'JAMES', 950, NULL)", "COMMIT",
          "CREATE VIEW SB_RICH AS SELECT ENAME, SAL FROM SB_EMP WHERE SAL > 2000",
          "CREATE SEQUENCE SB_SEQ"})
        sqltest::server().exec("SCOTT", sql);
    // Stands in for the table picker. It appends m_picked and returns false when that list is
    // empty, which acts like a cancelled picker.
    TfrmSQL::TablePicker() = [this](TfrmObject *, QStringList &tables) {
        tables << m_picked;
        return !m_picked.isEmpty();
    };
}

void TestSQLBuildPane::cleanupTestCase()
{
    sqltest::server().stop();
}

void TestSQLBuildPane::init()
{
    m_scott = sqltest::server().logon();
    QVERIFY(m_scott);
    m_messages = std::make_unique<Messages>();
    m_picked.clear();
}

void TestSQLBuildPane::cleanup()
{
    m_messages.reset();
    sqltest::server().closeAll();
}

TfrmSQL *TestSQLBuildPane::window()
{
    TfrmSQL *w = sqltest::server().open(m_scott);
    if (w) {
        // Gives the pane and the grid a fixed room, so that the mouse coordinates used below land
        // on the canvas; processEvents lets the layout settle before any geometry is read.
        w->parentWidget()->resize(1000, 760);
        QApplication::processEvents();
    }
    return w;
}

void TestSQLBuildPane::showingThePaneReadsTheEditorsText()
{
    TfrmSQL *w = window();
    QVERIFY(w->pnlBuild->isHidden());
    // The join has (+) on d's column, which is read back as OuterSide 1.
    typeInto(w->txtSQL, u"SELECT e.ENAME, d.DNAME FROM SB_EMP e, SB_DEPT d\r\n"
                        "WHERE e.DEPTNO = d.DEPTNO(+) ORDER BY e.ENAME"_qs);
    w->btnShowDesign->click();
    QVERIFY(w->pnlBuild->isVisible());
    // ShowBuild follows the button; thePaneComesBackWithTheWindow relies on it surviving the
    // window.
    QVERIFY(w->ShowBuild);
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 2);
    QCOMPARE(w->SQLDesign->TableBoxes()[0]->Title()->text(), u"SCOTT.SB_EMP"_qs);
    QCOMPARE(w->SQLDesign->Model().Connects().size(), size_t(1));
    QCOMPARE(w->SQLDesign->Model().Connects()[0]->OuterSide, 1);
    // Column expressions keep their aliases; the trailing empty value is the entry row.
    QCOMPARE(gridColumn(w->grdColumn, 0), (QStringList{u"e.ENAME"_qs, u"d.DNAME"_qs, {}}));
    // Column 3 of row 1 holds the ascending sort read from ORDER BY e.ENAME.
    QCOMPARE(w->grdColumn->Cells(3, 1), u"昇順"_qs);
    // No message means the builder accepted the text.
    QVERIFY(m_messages->shown.isEmpty());
    // The pane sits above the editor, inside the editor's part.
    QVERIFY(w->pnlBuild->mapTo(w, QPoint(0, 0)).y() < w->txtSQL->mapTo(w, QPoint(0, 0)).y());
    w->btnShowDesign->click();
    QVERIFY(w->pnlBuild->isHidden());
    QVERIFY(!w->ShowBuild);
}

void TestSQLBuildPane::aDesignMadeWithTheMouseRunsInTheWindow()
{
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    m_picked = {u"SCOTT.SB_EMP"_qs, u"SCOTT.SB_DEPT"_qs};
    // The stub hands back both tables, and the boxes are created in the picked order.
    w->actInsTable->trigger();
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 2);
    // Lets the new boxes lay out so that item rectangles are valid before they are used.
    QApplication::processEvents();
    TvnSQLBuildTable *emp = w->SQLDesign->TableBoxes()[0];
    TvnSQLBuildTable *dept = w->SQLDesign->TableBoxes()[1];
    // DEPTNO of the employees onto DEPTNO of the departments.
    auto center = [](TvnSQLBuildTable *t, const QString &column) {
        QListWidget *l = t->ColumnList();
        return l->visualItemRect(l->findItems(column, Qt::MatchExactly).first()).center();
    };
    QWidget *source = emp->ColumnList()->viewport();
    const QPoint from = center(emp, u"DEPTNO"_qs);
    // The whole drag is sent to the source viewport, so the drop point on the department list is
    // mapped into the source's coordinates.
    const QPoint to = source->mapFromGlobal(
        dept->ColumnList()->viewport()->mapToGlobal(center(dept, u"DEPTNO"_qs)));
    QTest::mousePress(source, Qt::LeftButton, {}, from);
    QTest::mouseMove(source, to);
    QTest::mouseRelease(source, Qt::LeftButton, {}, to);
    QCOMPARE(w->SQLDesign->Model().Connects().size(), size_t(1));
    // ENAME and DNAME double-clicked into the grid, SAL with a condition.
    for (auto [box, column] : {std::pair{emp, u"ENAME"_qs}, std::pair{dept, u"DNAME"_qs}}) {
        QListWidget *l = box->ColumnList();
        // Only the double-clicked column is selected, so exactly one grid row is added for it.
        l->clearSelection();
        l->findItems(column, Qt::MatchExactly).first()->setSelected(true);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, center(box, column));
    }
    // Fills the entry row, row 3, with a.SAL, empties its column 2 cell and sets a condition in
    // column 6. This makes SAL a filter only, which is why it does not appear in the select list.
    w->grdColumn->SetEditText(0, 3, u"a.SAL"_qs);
    w->grdColumn->SetEditText(2, 3, QString());
    w->grdColumn->SetEditText(6, 3, u">= 1000"_qs);
    w->grdColumn->SetEditText(3, 1, u"降順"_qs);
    // The new design names its boxes a and b in the order they were added, not e and d.
    QCOMPARE(flat(w->txtSQL->text()),
             flat(u"SELECT a.ENAME, b.DNAME FROM SB_EMP a, SB_DEPT b WHERE a.DEPTNO = b.DEPTNO "
                  "AND a.SAL >= 1000 ORDER BY a.ENAME DESC"_qs));
    // While the text matches the design, the boxes stay enabled.
    QVERIFY(w->SQLDesign->TableBoxes()[0]->isEnabled());
    run(w, w->txtSQL->text());
    // a.SAL >= 1000 drops JAMES (950), whose NULL department the inner join already drops. ENAME
    // DESC gives KING, CLARK, ALLEN.
    QCOMPARE(rows(w->fraData),
             (QStringList{u"KING|ACCOUNTING"_qs, u"CLARK|ACCOUNTING"_qs, u"ALLEN|SALES"_qs}));

    // Edited as text, the design follows when the canvas is entered again.
    typeInto(w->txtSQL, u"SELECT a.ENAME FROM SB_EMP a WHERE a.SAL < 1000"_qs);
    // Typing makes the design stale, so the boxes are disabled until the text is read again.
    QVERIFY(!w->SQLDesign->TableBoxes()[0]->isEnabled());
    // Clicking the canvas reads the typed text back into the design.
    QTest::mouseClick(w->SQLDesign->Canvas(), Qt::LeftButton, {}, QPoint(500, 200));
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    // Row 1 is ENAME with no condition, row 2 is SAL with < 1000, and the empty value is the entry
    // row.
    QCOMPARE(gridColumn(w->grdColumn, 6), (QStringList{{}, u"< 1000"_qs, {}}));
}

void TestSQLBuildPane::typeSwitchesKeepOrClearTheDesign()
{
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    m_picked = {u"SCOTT.SB_DEPT"_qs};
    w->actInsTable->trigger();
    QString asked;
    // Records the name it is offered and answers V_DEPT, so the next prompt can be checked for
    // starting from the last name given.
    TfrmSQL::ViewNameInput() = [&](QWidget *, QString &name) {
        asked = name;
        name = u"V_DEPT"_qs;
        return true;
    };
    w->mnuSQLCreate->trigger();
    QCOMPARE(w->SQLDesign->SQLType(), int(sbCreateView));
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    // flat drops the spacing, so the prefix check does not depend on how the generator lays out
    // the text.
    QVERIFY2(flat(w->txtSQL->text()).startsWith(u"CREATEVIEWV_DEPTASSELECT"_qs),
             qPrintable(w->txtSQL->text()));
    w->mnuSQLSelect->trigger();
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    // Going back to SELECT keeps the table. With no columns chosen, the text has an empty select
    // list.
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT FROM SB_DEPT a"_qs));
    // The name asked again starts from the last one.
    w->mnuSQLCreate->trigger();
    QCOMPARE(asked, u"V_DEPT"_qs);
    // Switching to UPDATE clears the design and the editor, and changes the column 1 header.
    w->mnuSQLUpdate->trigger();
    QCOMPARE(w->SQLDesign->SQLType(), int(sbUpdate));
    QVERIFY(w->SQLDesign->TableBoxes().isEmpty());
    QVERIFY(w->txtSQL->text().isEmpty());
    QCOMPARE(w->grdColumn->Cells(1, 0), u"値"_qs);
    // Sorting and grouping mean nothing to an UPDATE: not edited.
    auto editable = [w](int col) {
        return bool(w->grdColumn->item(0, col)->flags() & Qt::ItemIsEditable);
    };
    // Column, value and condition stay editable for UPDATE; the sort and grouping columns 3 to 5
    // do not.
    QVERIFY(editable(0) && editable(1) && editable(6));
    QVERIFY(!editable(3) && !editable(4) && !editable(5));
    // The kind menu, when opened, shows the current kind checked.
    w->popSQLType->popup(QPoint(0, 0));
    QVERIFY(w->mnuSQLUpdate->isChecked());
    w->popSQLType->hide();
    // A cancelled name prompt leaves the kind unchanged.
    TfrmSQL::ViewNameInput() = [](QWidget *, QString &) { return false; };
    w->mnuSQLCreate->trigger();
    QCOMPARE(w->SQLDesign->SQLType(), int(sbUpdate));
}

void TestSQLBuildPane::insertTakesOnlyTheFirstPickedTable()
{
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    // The kind is switched to INSERT before any table is added; an INSERT design takes a single
    // table.
    w->mnuSQLInsert->trigger();
    m_picked = {u"SCOTT.SB_DEPT"_qs, u"SCOTT.SB_EMP"_qs};
    // Only the first picked table is added, and adding tables is then disabled.
    w->actInsTable->trigger();
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    QVERIFY(!w->actInsTable->isEnabled());
    // In INSERT mode column 0 of a row is the target column and column 1 its value.
    w->grdColumn->SetEditText(0, 1, u"DEPTNO"_qs);
    w->grdColumn->SetEditText(1, 1, u"40"_qs);
    w->grdColumn->SetEditText(0, 2, u"DNAME"_qs);
    w->grdColumn->SetEditText(1, 2, u"'OPERATIONS'"_qs);
    QCOMPARE(flat(w->txtSQL->text()),
             flat(u"INSERT INTO SB_DEPT (DEPTNO, DNAME) VALUES(40, 'OPERATIONS')"_qs));
    // The "/" line separates the two statements, so the window runs the INSERT and then commits.
    run(w, w->txtSQL->text() + u"\r\n/\r\nCOMMIT"_qs);
    QCOMPARE(sqltest::server().column(u"SELECT DNAME FROM SB_DEPT WHERE DEPTNO = 40"_qs),
             QStringList{u"OPERATIONS"_qs});
    // The schema is shared by every test, so the inserted row is removed again.
    sqltest::server().exec("SCOTT", "DELETE FROM SB_DEPT WHERE DEPTNO = 40");
    sqltest::server().exec("SCOTT", "COMMIT");
}

void TestSQLBuildPane::theJoinDialogChangesTheText()
{
    TfrmSQL *w = window();
    typeInto(w->txtSQL, u"SELECT e.ENAME FROM SB_EMP e, SB_DEPT d WHERE e.DEPTNO = d.DEPTNO"_qs);
    w->btnShowDesign->click();
    TvnSQLBuildConnect *seen = nullptr;
    // Stands in for the join dialog. It records which join was opened and switches the outer side
    // to the first table.
    TfrmSQL::JoinDialog() = [&](TfrmSQL *, TvnSQLBuildConnect *join) {
        seen = join;
        join->OuterSide = 2;
        return true;
    };
    TvnSQLBuildTable *d = w->SQLDesign->TableBoxes()[1];
    // Moves the department box away, so the join line has a middle segment that a double-click can
    // hit.
    d->move(320, 40);
    QApplication::processEvents();
    const QList<QPoint> pts = w->SQLDesign->ConnectPoints(*w->SQLDesign->Model().Connects()[0]);
    // The midpoint of points 1 and 2 lies on the line's middle segment.
    QTest::mouseDClick(w->SQLDesign->Canvas(), Qt::LeftButton, {}, (pts[1] + pts[2]) / 2);
    QCOMPARE(seen, w->SQLDesign->Model().Connects()[0].get());
    // OuterSide 2 puts (+) on the first table's column, the reverse of OuterSide 1.
    QVERIFY2(flat(w->txtSQL->text()).contains(u"E.DEPTNO(+)=D.DEPTNO"_qs),
             qPrintable(w->txtSQL->text()));
    // The real dialog's Delete takes the join away.
    TfrmSQL::JoinDialog() = [](TfrmSQL *window, TvnSQLBuildConnect *join) {
        window->SQLDesign->Model().DeleteConnect(join);
        return true;
    };
    QTest::mouseDClick(w->SQLDesign->Canvas(), Qt::LeftButton, {}, (pts[1] + pts[2]) / 2);
    QVERIFY(w->SQLDesign->Model().Connects().empty());
    QVERIFY(!flat(w->txtSQL->text()).contains(u"WHERE"_qs));
}

void TestSQLBuildPane::rowButtonsMoveDeleteAndInsertRows()
{
    TfrmSQL *w = window();
    typeInto(w->txtSQL, u"SELECT ENAME, SAL, DEPTNO FROM SB_EMP"_qs);
    w->btnShowDesign->click();
    QCOMPARE(gridColumn(w->grdColumn, 0),
             (QStringList{u"ENAME"_qs, u"SAL"_qs, u"DEPTNO"_qs, {}}));
    // Selects row 1 (ENAME); the move buttons act on the current row.
    w->grdColumn->SetCurrentCell(0, 1);
    w->btnDownColumn->click();
    QCOMPARE(gridColumn(w->grdColumn, 0),
             (QStringList{u"SAL"_qs, u"ENAME"_qs, u"DEPTNO"_qs, {}}));
    // The current row follows the moved row.
    QCOMPARE(w->grdColumn->Row(), 2);
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT SAL, ENAME, DEPTNO FROM SB_EMP"_qs));
    // Not below the last data row.
    w->grdColumn->SetCurrentCell(0, 3);
    w->btnDownColumn->click();
    QCOMPARE(w->grdColumn->Cells(0, 3), u"DEPTNO"_qs);
    w->btnUpColumn->click();
    QCOMPARE(gridColumn(w->grdColumn, 0),
             (QStringList{u"SAL"_qs, u"DEPTNO"_qs, u"ENAME"_qs, {}}));
    // Called directly rather than through the button; it deletes the current row 2, DEPTNO.
    w->btnDelColumnClick();
    QCOMPARE(gridColumn(w->grdColumn, 0), (QStringList{u"SAL"_qs, u"ENAME"_qs, {}}));
    w->btnInsColumn->click();
    // Header, SAL, ENAME, the new blank row and the entry row make 5. The blank row adds nothing
    // to the text.
    QCOMPARE(w->grdColumn->RowCount(), 5);
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT SAL, ENAME FROM SB_EMP"_qs));
    // On the entry row the delete button empties its cells and keeps it.
    const int last = w->grdColumn->RowCount() - 1;
    w->grdColumn->SetCells(6, last, u"= 1"_qs);
    w->grdColumn->SetCurrentCell(6, last);
    w->btnDelColumn->click();
    QCOMPARE(w->grdColumn->RowCount(), last + 1);
    QCOMPARE(w->grdColumn->Cells(6, last), QString());
}

void TestSQLBuildPane::loadedTextIsReadBackAndRefusedTextStaysAsItIs()
{
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    const QString file = m_files.filePath(u"q.sql"_qs);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SELECT DNAME FROM SB_DEPT WHERE DEPTNO = 10\n");
    }
    // With the pane shown, a loaded file is read into the design; the WHERE column appears as its
    // own grid row.
    w->LoadFiles({file});
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    QCOMPARE(gridColumn(w->grdColumn, 0), (QStringList{u"DNAME"_qs, u"DEPTNO"_qs, {}}));

    const QString union_ = u"SELECT DNAME FROM SB_DEPT\r\nUNION\r\nSELECT ENAME FROM SB_EMP"_qs;
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(union_.toUtf8());
    }
    w->LoadFiles({file});
    // A UNION cannot be shown; the builder says so exactly once and keeps the loaded text byte for
    // byte.
    QCOMPARE(m_messages->texts(), QStringList{SQLBuildRefusal()});
    QCOMPARE(w->txtSQL->text(), union_);
    QVERIFY(w->SQLDesign->TableBoxes().isEmpty());
    // Entering the canvas does not ask again for the same text.
    QTest::mouseClick(w->SQLDesign->Canvas(), Qt::LeftButton, {}, QPoint(300, 100));
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(w->txtSQL->text(), union_);
}

void TestSQLBuildPane::droppedObjectsAddOnlyTablesAndViews()
{
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    QTreeWidget *list = m_scott->lstObject;
    // Only the connection's object list is accepted as a drag source; any other widget, or none,
    // is refused.
    QVERIFY(w->SQLDesignDragOver(list));
    QVERIFY(!w->SQLDesignDragOver(w->txtSQL));
    QVERIFY(!w->SQLDesignDragOver(nullptr));
    list->clear();
    for (auto [name, kind] : {std::pair{"SB_RICH", ObjectKind::View},
                              std::pair{"SB_SEQ", ObjectKind::Sequence},
                              std::pair{"SB_DEPT", ObjectKind::Table}}) {
        // Each item's kind is stored under UserRole; the drop decides by this kind, not by the
        // name.
        auto *item = new QTreeWidgetItem(list, {QString::fromLatin1(name), u"SCOTT"_qs});
        item->setData(0, Qt::UserRole, kind);
    }
    // Only the view and the sequence are selected, so the table is not part of the drop at all.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    w->SQLDesignDragDrop(list);
    // The sequence is skipped, which leaves one box for the view.
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    QCOMPARE(w->SQLDesign->TableBoxes()[0]->Title()->text(), u"SCOTT.SB_RICH"_qs);
    // A view's columns come from the server the same way as a table's.
    QCOMPARE(w->SQLDesign->Model().Tables()[0]->Columns.size(), 3); // "*", ENAME, SAL
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT FROM SB_RICH a"_qs));
}

void TestSQLBuildPane::thePaneComesBackWithTheWindow()
{
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    // The pane's shown state is kept when the window closes, so the next window opens with it.
    w->CloseForm();
    QApplication::processEvents();
    TfrmSQL *again = window();
    QVERIFY(again->ShowBuild);
    QVERIFY(again->btnShowDesign->isChecked());
    QVERIFY(again->pnlBuild->isVisible());
    again->btnShowDesign->click();
    again->CloseForm();
    QApplication::processEvents();
    // Hiding the pane before closing is remembered too.
    QVERIFY(!window()->pnlBuild->isVisible());
}

void TestSQLBuildPane::rowButtonsNeverReplaceTextTheBuilderRefused()
{
    TfrmSQL *w = window();
    // The design is refused as soon as the pane is shown, with one message.
    const QString union_ = u"SELECT DNAME FROM SB_DEPT\nUNION\nSELECT ENAME FROM SB_EMP"_qs;
    typeInto(w->txtSQL, union_);
    w->btnShowDesign->click();
    QCOMPARE(m_messages->texts(), QStringList{SQLBuildRefusal()});
    // None of the four row buttons may replace the refused text with a generated one.
    for (QToolButton *b : {w->btnInsColumn, w->btnDelColumn, w->btnDownColumn, w->btnUpColumn}) {
        w->grdColumn->SetCurrentCell(0, 1);
        b->click();
        QCOMPARE(w->txtSQL->text(), union_);
    }
    // A table added from the picker or a cell typed does not replace it either.
    m_picked = {u"SCOTT.SB_DEPT"_qs};
    w->actInsTable->trigger();
    QVERIFY(w->SQLDesign->TableBoxes().isEmpty());
    w->grdColumn->SetEditText(0, 1, u"X"_qs);
    QCOMPARE(w->txtSQL->text(), union_);
    // Each refused try says why.
    QVERIFY(m_messages->texts().size() >= 5);
    QCOMPARE(m_messages->texts().filter(SQLBuildRefusal()).size(), m_messages->texts().size());
    // An emptied editor is designed again.
    typeInto(w->txtSQL, QString());
    w->actInsTable->trigger();
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT FROM SB_DEPT a"_qs));
}

void TestSQLBuildPane::rowButtonsReadTypedTextBackFirst_data()
{
    QTest::addColumn<QString>("button");
    // Each row holds the objectName of the row button the test looks up.
    QTest::newRow("insert") << u"btnInsColumn"_qs;
    QTest::newRow("delete") << u"btnDelColumn"_qs;
    QTest::newRow("down") << u"btnDownColumn"_qs;
}

void TestSQLBuildPane::rowButtonsReadTypedTextBackFirst()
{
    // A design, then a statement typed over it by hand: a row button works
    // on the typed statement's design, never brings the old one back.
    QFETCH(QString, button);
    TfrmSQL *w = window();
    typeInto(w->txtSQL, u"SELECT ENAME, SAL FROM SB_EMP"_qs);
    w->btnShowDesign->click();
    // The pane is already shown, so this text stays unread until a row button forces it to be
    // read.
    typeInto(w->txtSQL, u"SELECT DNAME, DEPTNO FROM SB_DEPT"_qs);
    w->grdColumn->SetCurrentCell(0, 1);
    w->findChild<QToolButton *>(button)->click();
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    QCOMPARE(w->SQLDesign->TableBoxes()[0]->Title()->text(), u"SCOTT.SB_DEPT"_qs);
    // Row 1 is DNAME, so delete leaves DEPTNO and down swaps the two. Insert only adds a blank
    // row, so the text stays as typed.
    const QString expected = button == u"btnDelColumn" ? u"SELECT DEPTNO FROM SB_DEPT"_qs
        : button == u"btnDownColumn"                   ? u"SELECT DEPTNO, DNAME FROM SB_DEPT"_qs
                                                       : u"SELECT DNAME, DEPTNO FROM SB_DEPT"_qs;
    QCOMPARE(flat(w->txtSQL->text()), flat(expected));
    QVERIFY(m_messages->shown.isEmpty());
}

void TestSQLBuildPane::prefixedLiteralsAreReadBackWhole_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QStringList>("rows");
    // The value contains an apostrophe and the words FROM and WHERE, so reading the literal whole
    // cannot cut the statement there. No name equals it, so all four rows come back.
    QTest::newRow("q-quote") << u"q'[it's KING FROM SB_DEPT WHERE x]'"_qs
                             << QStringList{u"ALLEN"_qs, u"CLARK"_qs, u"JAMES"_qs, u"KING"_qs};
    // The value is KING, so ENAME <> it drops KING.
    QTest::newRow("q-quote, other delimiter") << u"Q'!KING!'"_qs
                                              << QStringList{u"ALLEN"_qs, u"CLARK"_qs, u"JAMES"_qs};
    QTest::newRow("national") << u"N'日本'"_qs
                              << QStringList{u"ALLEN"_qs, u"CLARK"_qs, u"JAMES"_qs, u"KING"_qs};
    QTest::newRow("national q-quote") << u"nq'{KING}'"_qs
                                      << QStringList{u"ALLEN"_qs, u"CLARK"_qs, u"JAMES"_qs};
}

void TestSQLBuildPane::prefixedLiteralsAreReadBackWhole()
{
    // A typed statement read back and written again on a design change runs
    // with its literal as typed.
    QFETCH(QString, literal);
    QFETCH(QStringList, rows);
    TfrmSQL *w = window();
    typeInto(w->txtSQL, u"SELECT ENAME FROM SB_EMP WHERE ENAME <> "_qs + literal);
    w->btnShowDesign->click();
    QVERIFY(m_messages->shown.isEmpty());
    // Setting a sort forces the text to be written again from the design.
    w->grdColumn->SetEditText(3, 1, u"昇順"_qs);
    // The formatter writes the prefix upper case; the literal stays whole.
    QVERIFY2(w->txtSQL->text().contains(u"<> "_qs + literal, Qt::CaseInsensitive),
             qPrintable(w->txtSQL->text()));
    // From the first quote on, the literal must appear exactly as typed, whatever case its prefix
    // is written in.
    QVERIFY2(w->txtSQL->text().contains(literal.mid(literal.indexOf(u'\''))),
             qPrintable(w->txtSQL->text()));
    QVERIFY2(w->txtSQL->text().contains(u"ORDER BY"_qs), qPrintable(w->txtSQL->text()));
    run(w, w->txtSQL->text());
    // The server read the literal's value: the rows it leaves out say so.
    QVERIFY(m_messages->shown.isEmpty());
    // The added ORDER BY sorts the names ascending, and a literal whose value is KING leaves KING
    // out.
    QCOMPARE(sqltest::rows(w->fraData), rows);
}

void TestSQLBuildPane::aGeneratedTextCanBeUndone()
{
    TfrmSQL *w = window();
    const QString typed = u"SELECT DNAME, DEPTNO FROM SB_DEPT"_qs;
    typeInto(w->txtSQL, typed);
    w->btnShowDesign->click();
    w->grdColumn->SetCurrentCell(0, 1);
    w->btnDelColumn->click();
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT DEPTNO FROM SB_DEPT"_qs));
    // The generated text is a single undo step on top of the typed text.
    w->txtSQL->undo();
    QCOMPARE(w->txtSQL->text(), typed);
    // A switch of kind empties the editor; undo brings the text back too.
    typeInto(w->txtSQL, typed);
    // Switching the kind empties the editor, but undo can still bring the typed text back.
    w->mnuSQLDelete->trigger();
    QVERIFY(w->txtSQL->text().isEmpty());
    w->txtSQL->undo();
    QCOMPARE(w->txtSQL->text(), typed);
}

void TestSQLBuildPane::pickedAndDroppedNamesKeepTheirCase()
{
    // pick_me and PICK_ME are different tables; their rows (1 against 2 and 3) show which one a
    // query read.
    sqltest::server().exec("SCOTT", "CREATE TABLE \\\"pick_me\\\" (A NUMBER)");
    sqltest::server().exec("SCOTT", "CREATE TABLE PICK_ME (A NUMBER)");
    sqltest::server().exec("SCOTT", "CREATE TABLE \\\"MixTab\\\" (\\\"Id\\\" NUMBER, NAME VARCHAR2(9))");
    sqltest::server().exec("SCOTT", "CREATE TABLE \\\"Order Items\\\" (QTY NUMBER)");
    sqltest::server().exec("SCOTT", "INSERT INTO \\\"pick_me\\\" VALUES (1)");
    sqltest::server().exec("SCOTT", "INSERT INTO PICK_ME VALUES (2)");
    sqltest::server().exec("SCOTT", "INSERT INTO PICK_ME VALUES (3)");
    sqltest::server().exec("SCOTT", "COMMIT");
    // The tables are dropped when the test leaves, even if a check fails part way.
    const auto dropTables = qScopeGuard([] {
        for (const char *t : {"\\\"pick_me\\\"", "PICK_ME", "\\\"MixTab\\\"", "\\\"Order Items\\\""})
            sqltest::server().exec("SCOTT", std::string("DROP TABLE ") + t);
    });
    TfrmSQL *w = window();
    w->btnShowDesign->click();
    // The real picker, with pick_me chosen.
    const auto keepPicker = qScopeGuard([this] {
        TfrmSQL::TablePicker() = [this](TfrmObject *, QStringList &tables) {
            tables << m_picked;
            return !m_picked.isEmpty();
        };
    });
    TfrmSQL::TablePicker() = [](TfrmObject *connection, QStringList &tables) {
        return TfrmTableList::Execute(connection, tables);
    };
    // Polls every 10 ms until the real picker becomes the active modal widget, then stops so it
    // acts only once.
    QTimer pick;
    pick.setInterval(10);
    connect(&pick, &QTimer::timeout, this, [&pick] {
        auto *picker = qobject_cast<TfrmTableList *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        pick.stop();
        const QList<QListWidgetItem *> found = picker->lstTable->findItems(u"pick_me"_qs, Qt::MatchExactly);
        if (!found.isEmpty())
            found.first()->setSelected(true);
        // Clicks OK even when pick_me is missing; the checks below then fail instead of the test
        // hanging.
        picker->btnOk->click();
    });
    pick.start();
    w->actInsTable->trigger();
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
    QCOMPARE(w->SQLDesign->TableBoxes()[0]->Title()->text(), u"SCOTT.pick_me"_qs);
    QCOMPARE(w->SQLDesign->TableBoxes()[0]->ColumnList()->count(), 2); // "*" and A
    w->SQLDesign->TableBoxes()[0]->ColumnList()->item(1)->setSelected(true);
    QTest::mouseDClick(w->SQLDesign->TableBoxes()[0]->ColumnList()->viewport(), Qt::LeftButton, {},
                       w->SQLDesign->TableBoxes()[0]->ColumnList()->visualItemRect(
                           w->SQLDesign->TableBoxes()[0]->ColumnList()->item(1)).center());
    run(w, w->txtSQL->text());
    // A single row with value 1 proves that the quoted lower-case table was queried, not PICK_ME.
    QCOMPARE(rows(w->fraData), QStringList{u"1"_qs});

    // Dropped from the object list: a mixed-case name and one with a blank.
    w->mnuSQLUpdate->trigger();
    w->mnuSQLSelect->trigger();
    QTreeWidget *list = m_scott->lstObject;
    list->clear();
    for (const char *name : {"MixTab", "Order Items"}) {
        auto *item = new QTreeWidgetItem(list, {QString::fromUtf8(name), u"SCOTT"_qs});
        item->setData(0, Qt::UserRole, ObjectKind::Table);
        item->setSelected(true);
    }
    w->SQLDesignDragDrop(list);
    QCOMPARE(w->SQLDesign->TableBoxes().size(), 2);
    QCOMPARE(w->SQLDesign->Model().Tables()[0]->Columns.size(), 3); // "*", Id, NAME
    QCOMPARE(w->SQLDesign->Model().Tables()[1]->Columns.size(), 2); // "*", QTY
    // Names that are mixed-case or contain a blank are quoted in the text; the list's owner
    // matches the logon and is not written.
    QCOMPARE(flat(w->txtSQL->text()), flat(u"SELECT FROM \"MixTab\" a, \"Order Items\" b"_qs));
}

void TestSQLBuildPane::unquotedJapaneseNamesAreReadBack()
{
    sqltest::server().exec("SCOTT", "CREATE TABLE 社員 (社員番号 NUMBER, 氏名 VARCHAR2(20))");
    const auto dropTable = qScopeGuard([] { sqltest::server().exec("SCOTT", "DROP TABLE 社員"); });
    TfrmSQL *w = window();
    for (const QString &text : {u"SELECT 氏名 FROM 社員 WHERE 社員番号 = 2"_qs,
                                u"SELECT \"氏名\" FROM \"社員\" WHERE \"社員番号\" = 2"_qs}) {
        typeInto(w->txtSQL, text);
        // The first text opens the pane; after that a canvas click reads the text again.
        if (!w->ShowBuild)
            w->btnShowDesign->click();
        else
            QTest::mouseClick(w->SQLDesign->Canvas(), Qt::LeftButton, {}, QPoint(300, 100));
        QVERIFY2(m_messages->shown.isEmpty(), qPrintable(text));
        QCOMPARE(w->SQLDesign->TableBoxes().size(), 1);
        QCOMPARE(w->SQLDesign->Model().Tables()[0]->TableName, u"社員"_qs);
        // Reading back must leave the text untouched, whether or not the names are quoted.
        QCOMPARE(w->txtSQL->text(), text);
    }
}

void TestSQLBuildPane::screenshot()
{
    TfrmSQL *w = window();
    typeInto(w->txtSQL, u"SELECT e.ENAME, d.DNAME, SUM(e.SAL) 給与合計\r\n"
                        "FROM SB_EMP e, SB_DEPT d\r\nWHERE e.DEPTNO = d.DEPTNO(+)\r\n"
                        "GROUP BY e.ENAME, d.DNAME ORDER BY e.ENAME"_qs);
    w->btnShowDesign->click();
    // Places the department box apart from the employee box and selects the first table before the
    // window image is saved.
    w->SQLDesign->TableBoxes()[1]->move(260, 30);
    w->SQLDesign->SetSelectedTable(w->SQLDesign->TableBoxes()[0]);
    QApplication::processEvents();
    // Saves the image in the test's build directory; the test fails if the file cannot be written.
    QVERIFY(w->parentWidget()->grab().save(QString::fromUtf8(TEST_BINARY_DIR)
                                           + u"/tst_sqlbuildpane.png"_qs));
}

QTEST_MAIN(TestSQLBuildPane)
#include "tst_sqlbuildpane.moc"
