// The SQL builder's canvas through real mouse and key events: joining by
// dragging a column onto another, moving and sizing a box, selecting and
// deleting a join line, the grid and the text kept in step.
#include "controls/vngrid.h"
#include "sqltext/vnmemo.h"
#include "sqltools/vnsqlbld.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "sqlbuildtext.h"

using namespace vn;
using sqlbuildtest::flat;

namespace
{

class Dictionary : public TvnSQLBuildDictionary
{
public:
    QString UserName() const override { return u"SCOTT"_qs; }
    QList<TvnSQLBuildColumn> TableColumns(const QString &, const QString &name) override
    {
        if (name == u"EMP")
            return {{u"EMPNO"_qs, true}, {u"ENAME"_qs, false}, {u"DEPTNO"_qs, false}};
        if (name == u"DEPT")
            return {{u"DEPTNO"_qs, true}, {u"DNAME"_qs, false}};
        return {};
    }
    QStringList QueryColumns(const QString &) override { return {}; }
};


} // namespace

class TestSQLDesigner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void draggingAColumnOntoAnotherJoinsThem_data();
    void draggingAColumnOntoAnotherJoinsThem();
    void theTitleMovesTheBoxAndTheCornerSizesIt();
    void aClickedLineIsDeletedByTheDeleteKey();
    void keysMoveAndDeleteTheSelectedBox();
    void doubleClickedColumnsBecomeRowsAndCellsRegenerate();
    void typedTextGreysTheBoxesUntilReadBack();
    void aRefusedTextStaysAsTyped();
    void renamingTheAliasFollowsInTheGrid();
    void aLineToAColumnOutOfViewEndsAtTheListsEdge();

private:
    // A press on one list item, a move and a release over a point of the
    // canvas, all on the list that was pressed as the mouse grab has it.
    void dragColumn(TvnSQLBuildTable *from, int item, TvnSQLBuildTable *to, int toItem);
    QPoint itemCenter(TvnSQLBuildTable *t, int item)
    {
        return t->ColumnList()->visualItemRect(t->ColumnList()->item(item)).center();
    }

    Dictionary m_dictionary;
    QWidget *m_host = nullptr;
    TvnSQLDesigner *m_designer = nullptr;
    TvnStringGrid *m_grid = nullptr;
    TvnMemo *m_memo = nullptr;
    QStringList m_refusals;
};

void TestSQLDesigner::init()
{
    m_host = new QWidget;
    m_host->resize(700, 600);
    auto *layout = new QVBoxLayout(m_host);
    m_designer = new TvnSQLDesigner(m_host);
    m_grid = new TvnStringGrid(m_host);
    m_memo = new TvnMemo(m_host);
    layout->addWidget(m_designer, 3);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_memo, 1);
    m_designer->SetDictionary(&m_dictionary);
    m_designer->SetGrid(m_grid);
    m_designer->SetSQLText(m_memo);
    m_refusals.clear();
    m_designer->OnRefused = [this](const QString &m) { m_refusals << m; };
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
}

void TestSQLDesigner::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

void TestSQLDesigner::dragColumn(TvnSQLBuildTable *from, int item, TvnSQLBuildTable *to,
                                 int toItem)
{
    QWidget *source = from->ColumnList()->viewport();
    const QPoint start = itemCenter(from, item);
    const QPoint end = source->mapFromGlobal(
        to->ColumnList()->viewport()->mapToGlobal(itemCenter(to, toItem)));
    QTest::mousePress(source, Qt::LeftButton, {}, start);
    QTest::mouseMove(source, (start + end) / 2);
    QTest::mouseMove(source, end);
    QTest::mouseRelease(source, Qt::LeftButton, {}, end);
}

void TestSQLDesigner::draggingAColumnOntoAnotherJoinsThem_data()
{
    QTest::addColumn<int>("fromItem");
    QTest::addColumn<int>("toItem");
    QTest::addColumn<QString>("where");
    // Items: EMP "*", EMPNO, ENAME, DEPTNO; DEPT "*", DEPTNO, DNAME.
    QTest::newRow("DEPTNO onto DEPTNO") << 3 << 1 << u"WHERE a.DEPTNO = b.DEPTNO"_qs;
    QTest::newRow("ENAME onto DNAME") << 2 << 2 << u"WHERE a.ENAME = b.DNAME"_qs;
    QTest::newRow("onto the star") << 3 << 0 << QString();
    QTest::newRow("from the star") << 0 << 1 << QString();
}

void TestSQLDesigner::draggingAColumnOntoAnotherJoinsThem()
{
    QFETCH(int, fromItem);
    QFETCH(int, toItem);
    QFETCH(QString, where);
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    TvnSQLBuildTable *dept = m_designer->AddTable(u"DEPT"_qs);
    m_designer->GenerateSQL();
    QApplication::processEvents();
    dragColumn(emp, fromItem, dept, toItem);
    QCOMPARE(m_designer->Model().Connects().size(), size_t(where.isEmpty() ? 0 : 1));
    if (where.isEmpty())
        QVERIFY(!m_memo->text().contains(u"WHERE"_qs));
    else
        QVERIFY2(flat(m_memo->text()).contains(flat(where)), qPrintable(m_memo->text()));
    // A drop on its own box joins nothing.
    dragColumn(emp, 3, emp, 1);
    QCOMPARE(m_designer->Model().Connects().size(), size_t(where.isEmpty() ? 0 : 1));
}

void TestSQLDesigner::theTitleMovesTheBoxAndTheCornerSizesIt()
{
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    TvnSQLBuildTable *dept = m_designer->AddTable(u"DEPT"_qs);
    const QPoint before = emp->pos();
    const QPoint title = emp->mapToGlobal(emp->Title()->geometry().center());
    // The box moves under the mouse, so each point is placed from the
    // screen as the mouse sees it.
    auto at = [&](QWidget *w, QPoint global) { return w->mapFromGlobal(global); };
    QTest::mousePress(emp, Qt::LeftButton, {}, at(emp, title));
    QTest::mouseMove(emp, at(emp, title + QPoint(20, 10)));
    QTest::mouseMove(emp, at(emp, title + QPoint(60, 50)));
    QTest::mouseRelease(emp, Qt::LeftButton, {}, at(emp, title + QPoint(60, 50)));
    QCOMPARE(emp->pos(), before + QPoint(60, 50));
    QCOMPARE(m_designer->Model().Tables()[0]->Bounds.topLeft(), emp->pos());
    QCOMPARE(m_designer->SelectedTable(), emp);
    // Not past the canvas' top left corner.
    const QPoint start = emp->Title()->geometry().center();
    QTest::mousePress(emp, Qt::LeftButton, {}, start);
    QTest::mouseMove(emp, start - QPoint(500, 500));
    QTest::mouseRelease(emp, Qt::LeftButton, {}, at(emp, emp->mapToGlobal(start - QPoint(500, 500))));
    QCOMPARE(emp->pos(), QPoint(0, 0));
    // A move without a press moves nothing.
    QTest::mouseMove(dept, QPoint(5, 5));
    QTest::mouseMove(dept, QPoint(50, 50));
    QCOMPARE(dept->pos(), m_designer->Model().Tables()[1]->Bounds.topLeft());

    const QSize size = dept->size();
    const QPoint corner = dept->mapToGlobal(QPoint(dept->width() - 3, dept->height() - 3));
    QTest::mousePress(dept, Qt::LeftButton, {}, at(dept, corner));
    QTest::mouseMove(dept, at(dept, corner + QPoint(40, 70)));
    QTest::mouseRelease(dept, Qt::LeftButton, {}, at(dept, corner + QPoint(40, 70)));
    QCOMPARE(dept->size(), size + QSize(40, 70));
    // Far to the right and down, the canvas grows so it can be scrolled to.
    dept->move(1500, 1200);
    QVERIFY(m_designer->Canvas()->width() >= dept->geometry().right());
    QVERIFY(m_designer->Canvas()->height() >= dept->geometry().bottom());
}

void TestSQLDesigner::aClickedLineIsDeletedByTheDeleteKey()
{
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    TvnSQLBuildTable *dept = m_designer->AddTable(u"DEPT"_qs);
    dept->move(300, 60);
    m_designer->Model().AddConnect(emp->Box(), u"DEPTNO"_qs, dept->Box(), u"DEPTNO"_qs);
    m_designer->ModelChanged();
    QVERIFY(m_memo->text().contains(u"WHERE"_qs));
    const QList<QPoint> pts = m_designer->ConnectPoints(*m_designer->Model().Connects()[0]);
    QCOMPARE(pts.size(), 4);
    // Beside the line nothing is hit; on its middle segment the join is.
    const QPoint mid = (pts[1] + pts[2]) / 2;
    QTest::mouseClick(m_designer->Canvas(), Qt::LeftButton, {}, mid + QPoint(0, 40));
    QCOMPARE(m_designer->SelectedConnect(), nullptr);
    QTest::mouseClick(m_designer->Canvas(), Qt::LeftButton, {}, mid);
    QCOMPARE(m_designer->SelectedConnect(), m_designer->Model().Connects()[0].get());
    // A double-click asks the host for the join dialog.
    TvnSQLBuildConnect *asked = nullptr;
    m_designer->OnConnectDblClick = [&](TvnSQLBuildConnect *c) { asked = c; };
    QTest::mouseDClick(m_designer->Canvas(), Qt::LeftButton, {}, pts[0] + QPoint(8, 0));
    QCOMPARE(asked, m_designer->Model().Connects()[0].get());
    QTest::keyClick(m_designer, Qt::Key_Delete);
    QVERIFY(m_designer->Model().Connects().empty());
    QCOMPARE(m_designer->TableBoxes().size(), 2);
    QVERIFY(!m_memo->text().contains(u"WHERE"_qs));
}

void TestSQLDesigner::keysMoveAndDeleteTheSelectedBox()
{
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    TvnSQLBuildTable *dept = m_designer->AddTable(u"DEPT"_qs);
    m_designer->Model().AddConnect(emp->Box(), u"DEPTNO"_qs, dept->Box(), u"DEPTNO"_qs);
    m_designer->Model().AddColumnRows(dept->Box(), {u"DNAME"_qs});
    m_designer->Model().AddColumnRows(emp->Box(), {u"ENAME"_qs});
    m_designer->ModelChanged();
    QTest::mouseClick(dept, Qt::LeftButton, {}, dept->Title()->geometry().center());
    QCOMPARE(m_designer->SelectedTable(), dept);
    const QPoint at = dept->pos();
    QTest::keyClick(m_designer, Qt::Key_Right);
    QTest::keyClick(m_designer, Qt::Key_Down);
    QCOMPARE(dept->pos(), at + QPoint(8, 8));
    QTest::keyClick(m_designer, Qt::Key_Delete);
    QCOMPARE(m_designer->TableBoxes(), QList<TvnSQLBuildTable *>{emp});
    QVERIFY(m_designer->Model().Connects().empty());
    QCOMPARE(m_grid->RowCount(), 3);
    QCOMPARE(m_grid->Cells(0, 1), u"a.ENAME"_qs);
    QCOMPARE(flat(m_memo->text()), flat(u"SELECT a.ENAME FROM EMP a"_qs));
}

void TestSQLDesigner::doubleClickedColumnsBecomeRowsAndCellsRegenerate()
{
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    TListBoxEx *list = emp->ColumnList();
    list->item(1)->setSelected(true);
    list->item(2)->setSelected(true);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                       itemCenter(emp, 2));
    QCOMPARE(m_grid->RowCount(), 4);
    QCOMPARE(m_grid->Cells(0, 1), u"a.EMPNO"_qs);
    QCOMPARE(m_grid->Cells(0, 2), u"a.ENAME"_qs);
    QVERIFY(m_grid->IsChecked(2, 1));
    QCOMPARE(flat(m_memo->text()), flat(u"SELECT a.EMPNO, a.ENAME FROM EMP a"_qs));
    // A typed cell regenerates; typing into the entry row checks "display"
    // and opens a new entry row.
    m_grid->SetEditText(6, 1, u"> 7000"_qs);
    m_grid->SetEditText(0, 3, u"a.DEPTNO"_qs);
    QCOMPARE(m_grid->RowCount(), 5);
    QVERIFY(m_grid->IsChecked(2, 3));
    QCOMPARE(flat(m_memo->text()), flat(u"SELECT a.EMPNO, a.ENAME, a.DEPTNO FROM EMP a WHERE a.EMPNO > 7000"_qs));
    // Emptying a sort direction empties its priority.
    m_grid->SetEditText(3, 2, u"降順"_qs);
    QCOMPARE(m_grid->Cells(4, 2), u"1"_qs);
    m_grid->SetEditText(3, 2, QString());
    QCOMPARE(m_grid->Cells(4, 2), QString());
    QVERIFY(!m_memo->text().contains(u"ORDER"_qs));
}

void TestSQLDesigner::typedTextGreysTheBoxesUntilReadBack()
{
    m_designer->AddTable(u"EMP"_qs);
    m_designer->GenerateSQL();
    QVERIFY(m_designer->TableBoxes()[0]->isEnabled());
    m_memo->setFocus();
    m_memo->selectAll();
    m_memo->insertAtCaret(u"SELECT e.ENAME, d.DNAME FROM EMP e, DEPT d "
                          "WHERE e.DEPTNO = d.DEPTNO(+)"_qs);
    QVERIFY(!m_designer->TableBoxes()[0]->isEnabled());
    QTest::mouseClick(m_designer->Canvas(), Qt::LeftButton, {}, QPoint(600, 300));
    QApplication::processEvents();
    QVERIFY(m_refusals.isEmpty());
    QCOMPARE(m_designer->TableBoxes().size(), 2);
    QVERIFY(m_designer->TableBoxes()[0]->isEnabled());
    QCOMPARE(m_designer->Model().Connects()[0]->OuterSide, 1);
    QCOMPARE(m_grid->Cells(0, 2), u"d.DNAME"_qs);
    QCOMPARE(m_designer->TableBoxes()[1]->AliasEdit()->text(), u"d"_qs);
}

void TestSQLDesigner::aRefusedTextStaysAsTyped()
{
    m_designer->AddTable(u"EMP"_qs);
    m_designer->GenerateSQL();
    const QString text = u"SELECT ENAME FROM EMP UNION SELECT DNAME FROM DEPT"_qs;
    m_memo->selectAll();
    m_memo->insertAtCaret(text);
    m_designer->ParseSQL();
    QCOMPARE(m_refusals, QStringList{SQLBuildRefusal()});
    QCOMPARE(m_memo->text(), text);
    QVERIFY(m_designer->TableBoxes().isEmpty());
    // Not read again until it changes.
    m_designer->ParseSQL();
    QCOMPARE(m_refusals.size(), 1);
}

void TestSQLDesigner::renamingTheAliasFollowsInTheGrid()
{
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    m_designer->Model().AddColumnRows(emp->Box(), {u"ENAME"_qs});
    m_designer->ModelChanged();
    QLineEdit *alias = emp->AliasEdit();
    alias->setFocus();
    QApplication::processEvents();
    alias->selectAll();
    QTest::keyClicks(alias, u"emp"_qs);
    QCOMPARE(m_grid->Cells(0, 1), u"emp.ENAME"_qs);
    QCOMPARE(flat(m_memo->text()), flat(u"SELECT emp.ENAME FROM EMP emp"_qs));
}

void TestSQLDesigner::aLineToAColumnOutOfViewEndsAtTheListsEdge()
{
    TvnSQLBuildTable *emp = m_designer->AddTable(u"EMP"_qs);
    TvnSQLBuildTable *dept = m_designer->AddTable(u"DEPT"_qs);
    m_designer->Model().AddConnect(emp->Box(), u"DEPTNO"_qs, dept->Box(), u"DEPTNO"_qs);
    QApplication::processEvents();
    QWidget *vp = emp->ColumnList()->viewport();
    const int top = vp->mapTo(m_designer->Canvas(), QPoint(0, 0)).y();
    const int inView = m_designer->ConnectPoints(*m_designer->Model().Connects()[0])[0].y();
    QVERIFY(inView > top && inView < top + vp->height());
    // Shrunk so that DEPTNO (the last item) is below the list's visible part.
    const int item = emp->ColumnList()->visualItemRect(emp->ColumnList()->item(0)).height();
    emp->resize(emp->width(), emp->height() - (vp->height() - 2 * item));
    QApplication::processEvents();
    QVERIFY(emp->ColumnList()->visualItemRect(emp->ColumnList()->item(3)).top() >= vp->height());
    const QPoint end = m_designer->ConnectPoints(*m_designer->Model().Connects()[0])[0];
    QCOMPARE(end.y(), top + vp->height());
    QCOMPARE(end.x(), emp->geometry().right() + 1);
}

QTEST_MAIN(TestSQLDesigner)
#include "tst_sqldesigner.moc"
