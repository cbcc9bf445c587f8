/*
 * Exercises TvnStringGrid, a string grid with a title row, per-column styles (pick list, check
 * box, read-only check box, ellipsis) and an in-place editor. init builds a new shown and focused
 * 4x4 grid for each test and cleanup deletes it. In that grid column 1 is a pick list of SYSTEM,
 * SYSAUX and USERS, column 2 an editable check column and column 3 a read-only one. Tests send
 * real key, mouse, drag and input-method events. They then read cells back by (column, row), with
 * row 0 holding the titles. They cover snapshots, row and column operations, navigation by grid
 * mode, copying and rendering.
 */
#include "common/vnreg.h"
#include "controls/vnedset.h"
#include "controls/vngrid.h"

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace vn;

class TestGrid : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cellsAndFixedParts();
    void fixedRowsKeepTheirTexts();
    void snapshot();
    void clearCellsLeavesOneRow();
    void rowOperationsKeepTheCurrentRow();
    void insertColumnBecomesCurrent();
    void checkCellsToggle();
    void checkCellNotToggledBesideIt();
    void setCheckedGoesThroughTheEditStep();
    void enterByMode_data();
    void enterByMode();
    void accessArrowsLeaveTheCell();
    void typingReachesTheCellAtOnce();
    void pickListCompletes();
    void pickListDropDownAndAccept();
    void pickListDoubleClick();
    void ellipsisButton();
    void dropOnTheEditorReachesTheGrid_data();
    void dropOnTheEditorReachesTheGrid();
    void compositionStartsInTheCurrentCell();
    void copyCurrentCell();
    void enteringTheGridReportsTheCell();
    void editorSettingsSetAccessModeOnly();
    void picture();

private:
    QPoint cellCenter(int col, int row) const;
    // Owned by the test: created in init and deleted in cleanup for each test function.
    TvnStringGrid *m_grid = nullptr;
};

void TestGrid::init()
{
    m_grid = new TvnStringGrid;
    m_grid->setObjectName("grdColumn");
    // With no fixed column, column 0 is an ordinary data column and the four titles read as the
    // cells of row 0.
    m_grid->SetFixedCols(0);
    m_grid->SetColCount(4);
    // Four rows are one title row plus data rows 1 to 3, the range the tests below move within.
    m_grid->SetRowCount(4);
    m_grid->SetHeader({QString::fromUtf8("項目名"), QString::fromUtf8("型"),
                       QString::fromUtf8("必須"), QString::fromUtf8("表領域")});
    m_grid->SetColumnStyle(1, gePickList);
    m_grid->SetColumnStyle(2, geCheckBox);
    m_grid->SetColumnStyle(3, geViewCheckBox);
    // Fills items only for column 1, so every other column gets an empty list; the row argument is
    // ignored.
    m_grid->SetGetPickListItems([](int col, int, QStringList &items) {
        if (col == 1)
            items << "SYSTEM"
                  << "SYSAUX"
                  << "USERS";
    });
    m_grid->resize(480, 200);
    m_grid->show();
    // Waiting for exposure and processing events before the tests start means that key and mouse
    // events reach a laid-out, focused grid.
    QVERIFY(QTest::qWaitForWindowExposed(m_grid));
    m_grid->setFocus();
    QApplication::processEvents();
}

void TestGrid::cleanup()
{
    delete m_grid;
}

QPoint TestGrid::cellCenter(int col, int row) const
{
    // Gives the center of a cell in viewport coordinates, the space that mouse clicks on
    // viewport() use.
    return m_grid->visualRect(m_grid->indexOf(col, row)).center();
}

void TestGrid::cellsAndFixedParts()
{
    QCOMPARE(m_grid->ColCount(), 4);
    QCOMPARE(m_grid->RowCount(), 4);
    QCOMPARE(m_grid->GetHeader().value(2), QString::fromUtf8("必須"));
    m_grid->SetCells(0, 1, "EMPNO");
    m_grid->SetObjects(0, 1, 7);
    QCOMPARE(m_grid->Cells(0, 1), QString("EMPNO"));
    QCOMPARE(m_grid->Objects(0, 1).toInt(), 7);
    QCOMPARE(m_grid->Rows(1), (QStringList{"EMPNO", "", "", ""}));
    // Outside the grid a cell reads empty and cannot be written.
    QCOMPARE(m_grid->Cells(9, 9), QString());
    // On a 4x4 grid, column 4 and row 4 are each one past the last index, so both writes throw.
    QVERIFY_THROWS_EXCEPTION(EGridError, m_grid->SetCells(4, 1, "x"));
    QVERIFY_THROWS_EXCEPTION(EGridError, m_grid->SetCells(0, 4, "x"));
    // With a fixed column its texts are cells of column 0, the corner too.
    m_grid->SetFixedCols(1);
    QCOMPARE(m_grid->ColCount(), 4);
    QCOMPARE(m_grid->Cells(0, 1), QString("EMPNO"));
    QCOMPARE(m_grid->Cells(0, 0), QString::fromUtf8("項目名"));
    m_grid->SetCells(0, 2, "2");
    // Cell (0,2) under a fixed column is the vertical header text of row 2, which sits at header
    // index 1 because row 0 is the title row.
    QCOMPARE(m_grid->verticalHeaderItem(1)->text(), QString("2"));
    // A style beyond the grid is ignored; a column beyond reads as plain.
    m_grid->SetColumnStyle(12, geCheckBox);
    QCOMPARE(m_grid->ColumnStyle(12), geSimple);
}

void TestGrid::fixedRowsKeepTheirTexts()
{
    m_grid->SetCells(0, 1, "A");
    // With no fixed row the horizontal header is hidden, yet row 0 still reads the titles; going
    // back to one fixed row keeps the titles and the data row unchanged.
    m_grid->SetFixedRows(0);
    QCOMPARE(m_grid->RowCount(), 4);
    QCOMPARE(m_grid->Cells(0, 0), QString::fromUtf8("項目名"));
    QCOMPARE(m_grid->Cells(0, 1), QString("A"));
    QVERIFY(!m_grid->horizontalHeader()->isVisible());
    m_grid->SetFixedRows(1);
    QCOMPARE(m_grid->Cells(0, 0), QString::fromUtf8("項目名"));
    QCOMPARE(m_grid->Cells(0, 1), QString("A"));
}

void TestGrid::snapshot()
{
    // No snapshot yet: rows exist, so the grid counts as changed.
    QVERIFY(m_grid->IsChanged());
    m_grid->SetCells(0, 1, "EMPNO");
    m_grid->SetCells(1, 1, "NUMBER");
    // SaveOriginal records every cell, titles included, as the baseline that IsChanged,
    // CellChanged and GetOriginal compare against.
    m_grid->SaveOriginal();
    QVERIFY(!m_grid->IsChanged());
    QCOMPARE(m_grid->GetOriginal(0, 1), QString("EMPNO"));
    QCOMPARE(m_grid->GetOriginal(0, 0), QString::fromUtf8("項目名"));
    QVERIFY(!m_grid->CellChanged(0, 1));
    // An inserted row changes the grid even while empty.
    m_grid->InsertRow(2);
    QVERIFY(m_grid->IsChanged());
    // A cell in a row added after the snapshot compares with an empty text.
    QVERIFY(!m_grid->CellChanged(0, 4));
    m_grid->SetCells(0, 4, "X");
    QVERIFY(m_grid->CellChanged(0, 4));
    // Row 2 now holds the old row 2's (empty) content at row 3.
    m_grid->SaveOriginal();
    QVERIFY(!m_grid->IsChanged());
    m_grid->SetCells(1, 1, "VARCHAR2");
    QVERIFY(m_grid->IsChanged());
    QVERIFY(m_grid->CellChanged(1, 1));
    // GetOriginal still reads NUMBER because the second snapshot was taken before the edit.
    QCOMPARE(m_grid->GetOriginal(1, 1), QString("NUMBER"));
    // Writing the original text back makes the grid unchanged again, so the comparison is by
    // content and not by a dirty flag.
    m_grid->SetCells(1, 1, "NUMBER");
    QVERIFY(!m_grid->IsChanged());
    // Deleting a row changes the row count against the snapshot.
    m_grid->DeleteRow(3);
    QVERIFY(m_grid->IsChanged());
    // A snapshot of fewer rows releases the surplus.
    m_grid->SaveOriginal();
    QCOMPARE(m_grid->GetOriginal(0, 4), QString());
    QVERIFY(m_grid->IsCellEmpty(2, 1));
    // Spaces and tabs alone still count as empty.
    m_grid->SetCells(2, 1, QString::fromUtf8(" \t "));
    QVERIFY(m_grid->IsCellEmpty(2, 1));
    m_grid->SetCells(2, 1, QString::fromUtf8("　")); // a full-width blank is text
    QVERIFY(!m_grid->IsCellEmpty(2, 1));
}

void TestGrid::clearCellsLeavesOneRow()
{
    m_grid->SetCells(0, 2, "x");
    m_grid->SetObjects(0, 1, 3);
    m_grid->SetCurrentCell(2, 3);
    // ClearCells leaves the title row and one empty data row, drops the objects, keeps the titles,
    // moves the current cell to (0,1) and leaves updates enabled.
    m_grid->ClearCells();
    QCOMPARE(m_grid->RowCount(), 2);
    QCOMPARE(m_grid->Rows(1), (QStringList{"", "", "", ""}));
    QVERIFY(!m_grid->Objects(0, 1).isValid());
    QCOMPARE(m_grid->GetHeader().value(0), QString::fromUtf8("項目名"));
    QCOMPARE(m_grid->Col(), 0);
    QCOMPARE(m_grid->Row(), 1);
    QVERIFY(m_grid->updatesEnabled());
}

void TestGrid::rowOperationsKeepTheCurrentRow()
{
    // Rows 1 to 3 get r1, r2 and r3 so that later moves can be traced by content.
    for (int r = 1; r < 4; ++r)
        m_grid->SetCells(0, r, QString("r%1").arg(r));
    // The object on row 2 must travel with its row through the insert.
    m_grid->SetObjects(0, 2, 20);
    m_grid->SetCurrentCell(1, 2);
    // Inserting above moves the current row with its content.
    m_grid->InsertRow(1);
    QCOMPARE(m_grid->RowCount(), 5);
    QCOMPARE(m_grid->Cells(0, 1), QString());
    QVERIFY(!m_grid->Objects(0, 1).isValid());
    // Inserting at 1 shifts the current row 2 to 3; the new row 1 is empty and has no object.
    QCOMPARE(m_grid->Row(), 3);
    QCOMPARE(m_grid->Cells(0, 3), QString("r2"));
    QCOMPARE(m_grid->Objects(0, 3).toInt(), 20);
    // Appending at the end.
    m_grid->InsertRow(5);
    QCOMPARE(m_grid->RowCount(), 6);
    QCOMPARE(m_grid->Row(), 3);
    // Moving the current row takes the current row along.
    m_grid->MoveRow(3, 5);
    QCOMPARE(m_grid->Row(), 5);
    // Moving row 3 (r2) to 5 shifts rows 4 and 5 up by one, so r3 moves from 4 to 3.
    QCOMPARE(m_grid->Cells(0, 5), QString("r2"));
    QCOMPARE(m_grid->Cells(0, 3), QString("r3"));
    // Deleting the current row keeps the index while rows remain below it.
    m_grid->SetCurrentCell(0, 2);
    // Row 2 held r1; once it is deleted, r3 moves up from 3 to 2 and the current row stays 2.
    m_grid->DeleteRow(2);
    QCOMPARE(m_grid->Row(), 2);
    QCOMPARE(m_grid->Cells(0, 2), QString("r3"));
    // The last row: the current row moves up.
    m_grid->SetCurrentCell(0, m_grid->RowCount() - 1);
    m_grid->DeleteRow(m_grid->RowCount() - 1);
    QCOMPARE(m_grid->Row(), m_grid->RowCount() - 1);
    // Row 0 is the title row and cannot be deleted, and a move target past the last row throws.
    QVERIFY_THROWS_EXCEPTION(EGridError, m_grid->DeleteRow(0));
    QVERIFY_THROWS_EXCEPTION(EGridError, m_grid->MoveRow(1, 40));
}

void TestGrid::insertColumnBecomesCurrent()
{
    m_grid->SetCells(1, 1, "NUMBER");
    m_grid->SetCurrentCell(0, 2);
    // Inserting at column 1 makes the new empty column current, keeps row 2 and pushes NUMBER to
    // column 2.
    m_grid->InsertColumn(1);
    QCOMPARE(m_grid->ColCount(), 5);
    QCOMPARE(m_grid->Col(), 1);
    QCOMPARE(m_grid->Row(), 2);
    QCOMPARE(m_grid->Cells(1, 1), QString());
    QCOMPARE(m_grid->Cells(2, 1), QString("NUMBER"));
    // The styles move with their columns.
    QCOMPARE(m_grid->ColumnStyle(1), geSimple);
    QCOMPARE(m_grid->ColumnStyle(2), gePickList);
    QCOMPARE(m_grid->ColumnStyle(3), geCheckBox);
}

void TestGrid::checkCellsToggle()
{
    // Counts EditTextSet emissions: the two keyboard toggles below each emit once, while SetCells
    // emits none.
    QSignalSpy set(m_grid, &TvnStringGrid::EditTextSet);
    // "2" marks the grayed state, which IsChecked reports as unchecked.
    m_grid->SetCells(2, 1, "2");
    QVERIFY(!m_grid->IsChecked(2, 1));
    m_grid->SetCurrentCell(2, 1);
    // Check cells toggle from the grid itself, without opening the editor.
    QVERIFY(!m_grid->EditorMode());
    // A letter on a grayed cell checks it, the next one empties it.
    QTest::keyClick(m_grid, Qt::Key_A);
    QCOMPARE(m_grid->Cells(2, 1), QString("1"));
    QVERIFY(m_grid->IsChecked(2, 1));
    // From checked the next key empties the cell: grayed goes to "1", and "1" goes to empty.
    QTest::keyClick(m_grid, Qt::Key_Space);
    QCOMPARE(m_grid->Cells(2, 1), QString());
    QCOMPARE(set.size(), 2);
    // A click on the cell toggles it.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCenter(2, 2));
    QCOMPARE(m_grid->Cells(2, 2), QString("1"));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCenter(2, 2));
    QCOMPARE(m_grid->Cells(2, 2), QString());
    // The read-only check column never toggles.
    m_grid->SetCells(3, 1, "1");
    QVERIFY(m_grid->IsChecked(3, 1));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCenter(3, 1));
    QTest::keyClick(m_grid, Qt::Key_X);
    QCOMPARE(m_grid->Cells(3, 1), QString("1"));
    QVERIFY(!m_grid->EditorMode());
    // A text column is not a check column, whatever it holds.
    m_grid->SetCells(0, 1, "1");
    QVERIFY(!m_grid->IsChecked(0, 1));
}

void TestGrid::checkCellNotToggledBesideIt()
{
    m_grid->SetCurrentCell(2, 3);
    // Below the last row and on the titles the current cell stays and so
    // does its box.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {},
                      QPoint(cellCenter(2, 3).x(), m_grid->viewport()->height() - 3));
    QCOMPARE(m_grid->Cells(2, 3), QString());
    QHeaderView *h = m_grid->horizontalHeader();
    // A click on the title of column 2 must neither toggle cell (2,3) nor change the current row.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(2) + 5, h->height() / 2));
    QCOMPARE(m_grid->Cells(2, 3), QString());
    QCOMPARE(m_grid->Row(), 3);
}

void TestGrid::setCheckedGoesThroughTheEditStep()
{
    QStringList steps;
    // The before step also records the cell text, to show that BeforeSetEditText fires while the
    // cell still holds its old value.
    connect(m_grid, &TvnStringGrid::BeforeSetEditText, this, [&](int c, int r, const QString &v) {
        steps << QString("before %1,%2=%3 cell=%4").arg(c).arg(r).arg(v, m_grid->Cells(c, r));
    });
    connect(m_grid, &TvnStringGrid::EditTextSet, this, [&](int c, int r, const QString &v) {
        steps << QString("set %1,%2=%3").arg(c).arg(r).arg(v);
    });
    m_grid->SetChecked(2, 1, true);
    m_grid->SetChecked(2, 1, false);
    m_grid->SetChecked(0, 1, true); // not a check column: nothing
    QCOMPARE(steps,
             (QStringList{"before 2,1=1 cell=", "set 2,1=1", "before 2,1= cell=1", "set 2,1="}));
    QCOMPARE(m_grid->Cells(0, 1), QString());
}

void TestGrid::enterByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("startCol");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("endCol");
    QTest::addColumn<int>("endRow");
    // Each row gives the grid mode, the start cell, whether Shift is held, and the cell expected
    // after Enter.
    QTest::newRow("access next column") << int(geAccess) << 0 << 1 << false << 1 << 1;
    // In access mode Enter on the last column, 3, stays there instead of wrapping to the next row.
    QTest::newRow("access stays on last column") << int(geAccess) << 3 << 2 << false << 3 << 2;
    QTest::newRow("excel down") << int(geExcel) << 0 << 1 << false << 0 << 2;
    // Row 3 is the last row, so Excel mode does not move below it.
    QTest::newRow("excel not below last") << int(geExcel) << 0 << 3 << false << 0 << 3;
    QTest::newRow("excel shift up") << int(geExcel) << 0 << 2 << true << 0 << 1;
    QTest::newRow("excel shift not above row 1") << int(geExcel) << 0 << 1 << true << 0 << 1;
    // Enter on pick-list column 1 stays put even in Excel mode.
    QTest::newRow("excel pick column stays") << int(geExcel) << 1 << 1 << false << 1 << 1;
    QTest::newRow("normal stays") << int(geNormal) << 0 << 1 << false << 0 << 1;
}

void TestGrid::enterByMode()
{
    QFETCH(int, mode);
    QFETCH(int, startCol);
    QFETCH(int, startRow);
    QFETCH(bool, shift);
    QFETCH(int, endCol);
    QFETCH(int, endRow);
    m_grid->SetGridMode(TvnGridEditorMode(mode));
    m_grid->SetCurrentCell(startCol, startRow);
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    // Enter on the grid, and Enter inside an open editor.
    for (bool inEditor : {false, true}) {
        m_grid->SetCurrentCell(startCol, startRow);
        // Check columns 2 and 3 open no editor, so for them Enter goes to the grid on both passes.
        if (inEditor && startCol != 2 && startCol != 3) {
            m_grid->SetEditorMode(true);
            QVERIFY(m_grid->InplaceEditor());
            QTest::keyClick(m_grid->InplaceEditor(), Qt::Key_Return, mods);
        } else {
            QTest::keyClick(m_grid, Qt::Key_Return, mods);
        }
        QCOMPARE(m_grid->Col(), endCol);
        QCOMPARE(m_grid->Row(), endRow);
        // The editor stays shown in the access mode; the Excel mode closes
        // it in a plain column.
        if (mode == geAccess && endCol != 2 && endCol != 3)
            QVERIFY(m_grid->EditorMode());
        if (mode == geExcel && startCol == 0)
            QVERIFY(!m_grid->EditorMode());
        // Closing the editor after each pass lets the second pass start from the grid with the
        // editor shut.
        m_grid->SetEditorMode(false);
    }
}

void TestGrid::accessArrowsLeaveTheCell()
{
    m_grid->SetGridMode(geAccess);
    m_grid->SetCurrentCell(0, 1);
    // In access mode, making a cell current opens its editor at once.
    QVERIFY(m_grid->EditorMode());
    TvnInplaceEditor *editor = m_grid->InplaceEditor();
    QTest::keyClicks(editor, "ENAME");
    // The caret at the end, nothing selected: Right stays in the text.
    QTest::keyClick(editor, Qt::Key_Right);
    QCOMPARE(m_grid->Col(), 0);
    editor->selectAll();
    // With all the text selected, Right leaves the cell; the typed text is already in the cell,
    // and the editor follows to column 1.
    QTest::keyClick(editor, Qt::Key_Right);
    QCOMPARE(m_grid->Col(), 1);
    QCOMPARE(m_grid->Cells(0, 1), QString("ENAME"));
    QVERIFY(m_grid->EditorMode());
    QCOMPARE(m_grid->InplaceEditor()->Col(), 1);
    // Down moves to the next row with the editor.
    QTest::keyClick(m_grid->InplaceEditor(), Qt::Key_Down);
    QCOMPARE(m_grid->Row(), 2);
    QVERIFY(m_grid->EditorMode());
}

void TestGrid::typingReachesTheCellAtOnce()
{
    QStringList seen;
    connect(m_grid, &TvnStringGrid::EditTextSet, this,
            [&](int, int, const QString &v) { seen << v; });
    // In ShowEditor's arguments the column comes first and the row third; the second argument is
    // not checked here.
    QSignalSpy shown(m_grid, &TvnStringGrid::ShowEditor);
    m_grid->SetCurrentCell(0, 2);
    QTest::keyClick(m_grid, Qt::Key_F2);
    QVERIFY(m_grid->EditorMode());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0][0].toInt(), 0);
    QCOMPARE(shown[0][2].toInt(), 2);
    QTest::keyClicks(m_grid->InplaceEditor(), "ID");
    // Each key updates the cell straight away, so EditTextSet fires once per character with the
    // growing text.
    QCOMPARE(seen, (QStringList{"I", "ID"}));
    QCOMPARE(m_grid->Cells(0, 2), QString("ID"));
    // Escape ends the edit outside the access mode, keeping the text.
    QTest::keyClick(m_grid->InplaceEditor(), Qt::Key_Escape);
    QVERIFY(!m_grid->EditorMode());
    QCOMPARE(m_grid->Cells(0, 2), QString("ID"));
}

void TestGrid::pickListCompletes()
{
    m_grid->SetCurrentCell(1, 1);
    m_grid->SetEditorMode(true);
    TvnInplaceEditor *editor = m_grid->InplaceEditor();
    QVERIFY(editor);
    // S completes to SYSTEM, the first entry that starts with it, and selects the untyped tail,
    // which leaves the caret after the one typed character.
    QTest::keyClick(editor, Qt::Key_S);
    QCOMPARE(editor->text(), QString("SYSTEM"));
    QCOMPARE(editor->selectedText(), QString("YSTEM"));
    QCOMPARE(editor->cursorPosition(), 1);
    QCOMPARE(m_grid->Cells(1, 1), QString("SYSTEM"));
    // The typed prefix is the text before the selection plus the key.
    QTest::keyClick(editor, Qt::Key_Y);
    QCOMPARE(editor->text(), QString("SYSTEM"));
    QCOMPARE(editor->selectedText(), QString("STEM"));
    // With SYSA typed, the match becomes SYSAUX and UX is left selected.
    QTest::keyClick(editor, Qt::Key_S);
    QTest::keyClick(editor, Qt::Key_A);
    QCOMPARE(editor->text(), QString("SYSAUX"));
    QCOMPARE(editor->selectedText(), QString("UX"));
    // No entry starts with "SYSAq": the key is typed as it is.
    QTest::keyClick(editor, Qt::Key_Q);
    QCOMPARE(editor->text(), QString("SYSAq"));
}

void TestGrid::pickListDropDownAndAccept()
{
    QSignalSpy selected(m_grid, &TvnStringGrid::SelectListItems);
    m_grid->SetCurrentCell(1, 2);
    m_grid->SetEditorMode(true);
    TvnInplaceEditor *editor = m_grid->InplaceEditor();
    // Outside access mode Down opens the list, which holds the three entries of column 1.
    QTest::keyClick(editor, Qt::Key_Down);
    QVERIFY(editor->ListVisible());
    QCOMPARE(editor->ListBox()->count(), 3);
    editor->ListBox()->setCurrentRow(2);
    // Return in the list puts entry 2, USERS, into the cell and emits SelectListItems once with
    // column 1, row 2 and list index 2.
    QTest::keyClick(editor->ListBox(), Qt::Key_Return);
    QVERIFY(!editor->ListVisible());
    QCOMPARE(m_grid->Cells(1, 2), QString("USERS"));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0][0].toInt(), 1);
    QCOMPARE(selected[0][1].toInt(), 2);
    QCOMPARE(selected[0][2].toInt(), 2);
    // Escape closes without a choice.
    editor->DropDown();
    editor->ListBox()->setCurrentRow(0);
    QTest::keyClick(editor->ListBox(), Qt::Key_Escape);
    QCOMPARE(m_grid->Cells(1, 2), QString("USERS"));
    QCOMPARE(selected.size(), 1);
    // In the access mode Down moves on unless Alt is held.
    m_grid->SetGridMode(geAccess);
    m_grid->SetCurrentCell(1, 1);
    editor = m_grid->InplaceEditor();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(editor->ListVisible());
    editor->CloseUp(false);
    QTest::keyClick(editor, Qt::Key_Down);
    QCOMPARE(m_grid->Row(), 2);
}

void TestGrid::pickListDoubleClick()
{
    m_grid->SetCells(1, 1, "SYSAUX");
    m_grid->SetCurrentCell(1, 1);
    m_grid->SetEditorMode(true);
    TvnInplaceEditor *editor = m_grid->InplaceEditor();
    // A double click steps to the entry after the current text: SYSAUX becomes USERS, and USERS
    // wraps round to SYSTEM.
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(5, editor->height() / 2));
    QCOMPARE(editor->text(), QString("USERS"));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(5, editor->height() / 2));
    QCOMPARE(editor->text(), QString("SYSTEM"));
    // A list of one entry: a double click changes nothing.
    m_grid->SetGetPickListItems([](int, int, QStringList &items) { items << "ONLY"; });
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(5, editor->height() / 2));
    QCOMPARE(editor->text(), QString("SYSTEM"));
}

void TestGrid::ellipsisButton()
{
    m_grid->SetColumnStyle(0, geEllipsis);
    QSignalSpy clicked(m_grid, &TvnStringGrid::EditButtonClick);
    m_grid->SetCurrentCell(0, 1);
    m_grid->SetEditorMode(true);
    TvnInplaceEditor *editor = m_grid->InplaceEditor();
    // The button is a QAction named EditButton on the editor; triggering it emits EditButtonClick
    // once.
    auto *button = editor->findChild<QAction *>("EditButton");
    QVERIFY(button);
    button->trigger();
    QCOMPARE(clicked.size(), 1);
    // A plain column has no button.
    m_grid->SetColumnStyle(0, geSimple);
    // After the editor is closed and reopened under the plain style, it has no button.
    m_grid->SetEditorMode(false);
    m_grid->SetEditorMode(true);
    QVERIFY(!m_grid->InplaceEditor()->findChild<QAction *>("EditButton"));
}

namespace
{
// Records the drag events the grid's cells receive, accepting them.
class DropWatcher : public QObject
{
public:
    // Each drag event type with its position in viewport coordinates, in the order the events
    // arrived.
    QList<QPair<QEvent::Type, QPoint>> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Events other than drag enter, move and drop pass through unfiltered.
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        seen.append({type, drop->position().toPoint()});
        // Accepting here is what makes the drop sent to the editor report itself as accepted.
        drop->acceptProposedAction();
        return true;
    }
};
} // namespace

void TestGrid::dropOnTheEditorReachesTheGrid_data()
{
    QTest::addColumn<bool>("gridTakesDrops");
    QTest::newRow("grid takes drops") << true;
    QTest::newRow("grid refuses drops") << false;
}

void TestGrid::dropOnTheEditorReachesTheGrid()
{
    QFETCH(bool, gridTakesDrops);
    // Both cases run: when the grid refuses drops nothing reaches the viewport and the drop stays
    // unaccepted.
    m_grid->setAcceptDrops(gridTakesDrops);
    DropWatcher watcher;
    // Filtering the grid's viewport catches the events that the editor passes on to the cells.
    m_grid->viewport()->installEventFilter(&watcher);
    m_grid->SetCells(0, 2, "ORIGINAL");
    m_grid->SetCurrentCell(0, 2);
    m_grid->SetEditorMode(true);
    TvnInplaceEditor *editor = m_grid->InplaceEditor();
    QVERIFY(editor);

    QMimeData data;
    data.setText("EMP");
    const QPoint at(5, editor->height() / 2);
    // The events go straight to the editor, with positions in the editor's own coordinates.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(editor, &drop);

    // The editor's own text never takes the dragged text.
    QCOMPARE(editor->text(), QString("ORIGINAL"));
    if (!gridTakesDrops) {
        QVERIFY(watcher.seen.isEmpty());
        QVERIFY(!drop.isAccepted());
        return;
    }
    // Only DragEnter and Drop were sent, so exactly those two arrive, in that order.
    QCOMPARE(watcher.seen.size(), 2);
    QCOMPARE(watcher.seen[0].first, QEvent::DragEnter);
    QCOMPARE(watcher.seen[1].first, QEvent::Drop);
    QVERIFY(drop.isAccepted());
    // At the same place on screen: over the edited cell of the grid.
    const QPoint onCells = watcher.seen[1].second;
    // The passed-on position is the editor point mapped through global coordinates into the
    // viewport, and it falls on the edited cell (0,2).
    QCOMPARE(onCells, m_grid->viewport()->mapFromGlobal(editor->mapToGlobal(at)));
    QCOMPARE(m_grid->indexAt(onCells), m_grid->indexOf(0, 2));
}

void TestGrid::compositionStartsInTheCurrentCell()
{
    // The first data cell and the cell in the last column and last row.
    for (const auto &[col, row] : {std::pair{0, 1}, std::pair{3, 3}}) {
        m_grid->SetCurrentCell(col, row);
        const QRect cursor = m_grid->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect cell = m_grid->visualRect(m_grid->indexOf(col, row));
        // The query answers in the grid's own coordinates.
        QCOMPARE(cursor.topLeft(),
                 m_grid->viewport()->mapTo(m_grid, cell.topLeft()) + QPoint(2, 2));
        // The cursor must have a height and must end above the cell's bottom edge.
        QVERIFY(cursor.height() > 0 &&
                cursor.bottom() < m_grid->viewport()->mapTo(m_grid, cell.bottomLeft()).y());
    }
}

void TestGrid::copyCurrentCell()
{
    m_grid->SetCells(0, 2, QString::fromUtf8("社員番号"));
    m_grid->SetCurrentCell(0, 2);
    // A known clipboard value shows whether the copy replaced it.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8("社員番号"));
    // While a cell is edited the grid leaves copying to the editor.
    QApplication::clipboard()->setText("before");
    m_grid->SetEditorMode(true);
    m_grid->Copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));
}

void TestGrid::enteringTheGridReportsTheCell()
{
    // Somewhere else in the same window to come from.
    QLineEdit other(m_grid);
    other.setGeometry(0, 0, 1, 1);
    other.show();
    other.setFocus();
    QApplication::processEvents();
    m_grid->SetCurrentCell(1, 2);
    // The spies are made after SetCurrentCell, so only what the grid reports on gaining focus is
    // counted.
    QSignalSpy selected(m_grid, &TvnStringGrid::SelectCell);
    QSignalSpy shown(m_grid, &TvnStringGrid::ShowEditor);
    m_grid->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0][0].toInt(), 1);
    QCOMPARE(selected[0][1].toInt(), 2);
    // In the access mode the editor comes with the focus.
    m_grid->SetGridMode(geAccess);
    other.setFocus();
    QApplication::processEvents();
    m_grid->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QVERIFY(m_grid->EditorMode());
    // Only that ShowEditor fired is checked, not how many times.
    QVERIFY(shown.size() >= 1);
}

void TestGrid::editorSettingsSetAccessModeOnly()
{
    const QFont before = m_grid->font();
    // A data font size unlike the grid's own shows that ApplyEditorSettings leaves this grid's
    // font alone and only switches it to access mode.
    Settings().Option.DataFontSize = before.pointSize() + 7;
    ApplyEditorSettings(m_grid);
    QCOMPARE(m_grid->GridMode(), geAccess);
    QCOMPARE(m_grid->font(), before);
}

void TestGrid::picture()
{
    m_grid->SetColCount(5);
    m_grid->SetHeader({QString::fromUtf8("項目名"), QString::fromUtf8("型"),
                       QString::fromUtf8("必須"), QString::fromUtf8("参照"),
                       QString::fromUtf8("コメント")});
    m_grid->SetRowCount(6);
    // Column 2 runs checked, unchecked, grayed, checked and unchecked down rows 1 to 5; column 3
    // holds the read-only checks.
    const QStringList rows[] = {
        {"EMPNO", "NUMBER", "1", "1", QString::fromUtf8("社員番号")},
        {"ENAME", "VARCHAR2", "", "2", QString::fromUtf8("氏名（カナ）")},
        {"HIREDATE", "DATE", "2", "", QString::fromUtf8("入社日")},
        {"SAL", "NUMBER", "1", "", QString::fromUtf8("給与")},
        {"DEPTNO", "NUMBER", "", "1", QString::fromUtf8("部署")},
    };
    for (int r = 0; r < 5; ++r)
        m_grid->SetRows(r + 1, rows[r]);
    m_grid->SetColWidths(0, 96);
    m_grid->SetColWidths(1, 110);
    m_grid->SetColWidths(4, 140);
    m_grid->resize(520, 190);
    QList<QImage> looks;
    // One picture per check-box style is saved next to the test binary so it can be looked at, and
    // the crop of cell (2,1) is kept to compare the two styles.
    for (bool flat : {false, true}) {
        m_grid->SetFlatCheckBox(flat);
        m_grid->SetCurrentCell(1, 2);
        m_grid->SetEditorMode(true);
        QApplication::processEvents();
        const QString path =
            (QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_grid_%1.png"))
                .arg(flat ? "flat" : "raised");
        QVERIFY(m_grid->grab().save(path));
        qInfo("grid picture written to %s", qPrintable(path));
        looks << m_grid->viewport()->grab().toImage().copy(
            m_grid->visualRect(m_grid->indexOf(2, 1)));
    }
    // Flat and raised boxes must render differently.
    QVERIFY(looks[0] != looks[1]);
    // Checked, grayed and unchecked cells look different.
    const QImage image = m_grid->viewport()->grab().toImage();
    const auto cell = [&](int col, int row) {
        // Trimming 2 pixels on each side keeps grid lines and frames out of the comparison.
        return image.copy(m_grid->visualRect(m_grid->indexOf(col, row)).adjusted(2, 2, -2, -2));
    };
    // Cells (2,1) and (2,4) both hold "1" and must match, while (2,2) is empty and (2,3) is
    // grayed.
    QVERIFY(cell(2, 1) != cell(2, 2));
    QVERIFY(cell(2, 1) != cell(2, 3));
    QVERIFY(cell(2, 3) != cell(2, 2));
    QCOMPARE(cell(2, 1), cell(2, 4));
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
