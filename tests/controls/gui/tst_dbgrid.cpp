// The data grids' own model over an in-memory dataset: the record
// selection and its cache, the field map, column widths, edit texts,
// indicator glyphs and the keys that end at the data's edges.
#include "../../access/memdataset.h"
#include "access/dblink.h"
#include "controls/vndbgrid.h"

#include <QScrollBar>
#include <QtTest>

#include <memory>

using namespace vn;

namespace
{

struct Fixture {
    std::unique_ptr<MemDataSet> ds;
    std::unique_ptr<db::TDataSource> source;
    std::unique_ptr<TvnDBGridV> grid;

    explicit Fixture(std::vector<MemDataSet::Column> columns, int rows = 5)
    {
        ds = std::make_unique<MemDataSet>(columns);
        for (int r = 0; r < rows; ++r) {
            std::vector<QVariant> values;
            for (size_t c = 0; c < columns.size(); ++c)
                values.push_back(columns[c].type == db::ftString
                                     ? QVariant(QStringLiteral("v%1").arg(r))
                                     : QVariant(qint64(r)));
            ds->AddRow(values);
        }
        source = std::make_unique<db::TDataSource>(ds.get());
        grid = std::make_unique<TvnDBGridV>();
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetDataSource(source.get());
        grid->resize(400, 200);
        ds->Open();
    }
    ~Fixture()
    {
        grid.reset();
        source.reset();
        ds.reset();
    }
};

std::vector<MemDataSet::Column> TwoColumns()
{
    return {{QStringLiteral("ID"), db::ftInteger}, {QStringLiteral("NAME"), db::ftString, 20}};
}

} // namespace

class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void selectingTwiceKeepsOneEntry();
    void theSameBookmarkIsAnsweredFromTheCache();
    void closedDataSetRefusesTheSelection();
    void threeHundredFieldsAreMapped();
    void customizedColumnToleratesAMissingField();
    void defaultWidthFollowsDisplayWidthAndCaption();
    void dateTimeWidthFollowsTheShortFormats();
    void blobEditTextIsHexadecimal();
    void indicatorGlyphsFollowState();
    void wholeRecordsIsSharedByEveryRecordPerRowGrid();
    void wheelAtTheLastRecordAppends();
    void enterAtTheLastColumnCommitsAndStays();
    void titleAndCellClicksReachTheHost();
    void cellsOutsideTheGridHaveNoRectangle();
    void scrollBarsAppearWhenAShownGridOpens();
};

void TestDBGrid::selectingTwiceKeepsOneEntry()
{
    Fixture f(TwoColumns());
    TBookmarkList *list = f.grid->SelectedRows();
    f.ds->MoveBy(2);
    list->SetCurrentRowSelected(true);
    list->SetCurrentRowSelected(true);
    QCOMPARE(list->Count(), 1);
    f.ds->First();
    list->SetCurrentRowSelected(true);
    // Kept in dataset order whatever the order of picking.
    QCOMPARE(MemDataSet::IdOf(list->Items(0)), f.ds->RowAt(0).id);
    QCOMPARE(MemDataSet::IdOf(list->Items(1)), f.ds->RowAt(2).id);
    f.ds->Next();
    list->SetCurrentRowSelected(false); // not selected: nothing changes
    QCOMPARE(list->Count(), 2);
}

void TestDBGrid::theSameBookmarkIsAnsweredFromTheCache()
{
    Fixture f(TwoColumns());
    TBookmarkList *list = f.grid->SelectedRows();
    for (int i = 0; i < 5; i += 2) {
        f.ds->First();
        f.ds->MoveBy(i);
        list->SetCurrentRowSelected(true);
    }
    const db::TBookmark a = MemDataSet::MakeBookmark(f.ds->RowAt(0).id);
    const db::TBookmark b = MemDataSet::MakeBookmark(f.ds->RowAt(4).id);
    int index = -1;
    const int before = list->SearchCount();
    QVERIFY(list->Find(a, index));
    QVERIFY(list->Find(a, index));
    QCOMPARE(list->SearchCount(), before + 1);
    QVERIFY(list->Find(b, index));
    QCOMPARE(index, 2);
    QVERIFY(list->Find(a, index));
    QCOMPARE(list->SearchCount(), before + 3);
    // A change of the list empties the cache.
    f.ds->First();
    f.ds->Next();
    list->SetCurrentRowSelected(true);
    QVERIFY(list->Find(a, index));
    QCOMPARE(list->SearchCount(), before + 5);
    // Not found: the insertion point.
    QVERIFY(!list->Find(MemDataSet::MakeBookmark(f.ds->RowAt(3).id), index));
    QCOMPARE(index, 3);
}

void TestDBGrid::closedDataSetRefusesTheSelection()
{
    Fixture f(TwoColumns());
    f.ds->Close();
    try {
        f.grid->SelectedRows()->SetCurrentRowSelected(true);
        QFAIL("no error");
    } catch (const EInvalidGridOperation &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString::fromUtf8("データセットは閉じているため, この操作は実行できません"));
    }
}

void TestDBGrid::threeHundredFieldsAreMapped()
{
    std::vector<MemDataSet::Column> columns;
    for (int i = 0; i < 300; ++i)
        columns.push_back({QStringLiteral("F%1").arg(i), db::ftInteger});
    Fixture f(columns, 2);
    QCOMPARE(f.grid->FieldCount(), 300);
    QCOMPARE(f.grid->GetField(299)->FieldName, QStringLiteral("F299"));
    QCOMPARE(f.grid->Columns()->Count(), 300);
}

void TestDBGrid::customizedColumnToleratesAMissingField()
{
    Fixture f(TwoColumns());
    f.grid->Columns()->Add()->SetFieldName(QStringLiteral("NAME"));
    f.grid->Columns()->Add()->SetFieldName(QStringLiteral("GONE"));
    QCOMPARE(f.grid->FieldCount(), 2);
    QCOMPARE(f.grid->GetField(0)->FieldName, QStringLiteral("NAME"));
    QCOMPARE(f.grid->GetField(1), nullptr);
    QCOMPARE(f.grid->Columns()->GetItem(1)->Title()->GetCaption(), QStringLiteral("GONE"));
}

void TestDBGrid::defaultWidthFollowsDisplayWidthAndCaption()
{
    Fixture f(TwoColumns());
    db::TField *name = f.ds->FieldByName(QStringLiteral("NAME"));
    name->DisplayWidth = 10;
    name->DisplayLabel = QStringLiteral("N");
    TColumn *col = f.grid->Columns()->GetItem(1);
    const QFontMetrics fm(col->Font());
    QCOMPARE(col->GetWidth(), 10 * fm.horizontalAdvance(QLatin1Char('0')) + 4);
    const QString caption = QStringLiteral("A caption much wider than ten digits");
    name->DisplayLabel = caption;
    QCOMPARE(col->GetWidth(), QFontMetrics(f.grid->TitleFont()).horizontalAdvance(caption) + 4);
    // The caption measured once must be measured again in another title font.
    QFont big = f.grid->TitleFont();
    big.setPointSize(big.pointSize() * 3);
    f.grid->SetTitleFont(big);
    const int wide = QFontMetrics(big).horizontalAdvance(caption) + 4;
    QVERIFY(wide > QFontMetrics(col->Font()).horizontalAdvance(caption) + 4);
    QCOMPARE(col->GetWidth(), wide);
    col->SetWidth(33);
    QCOMPARE(col->GetWidth(), 33);
}

void TestDBGrid::dateTimeWidthFollowsTheShortFormats()
{
    Fixture f({{QStringLiteral("A"), db::ftDateTime}, {QStringLiteral("B"), db::ftDateTime}}, 1);
    f.ds->Close();
    f.ds->Open();
    f.ds->FieldByName(QStringLiteral("A"))->DisplayWidth = 18;
    f.ds->FieldByName(QStringLiteral("B"))->DisplayWidth = 12;
    f.grid->LayoutChanged();
    QCOMPARE(f.ds->FieldByName(QStringLiteral("A"))->DisplayWidth, 19);
    QCOMPARE(f.ds->FieldByName(QStringLiteral("B"))->DisplayWidth, 12);
}

void TestDBGrid::blobEditTextIsHexadecimal()
{
    Fixture f({{QStringLiteral("B"), db::ftBlob}}, 0);
    f.ds->Close();
    f.ds->AddRow({QByteArray("\x01\xAB", 2)});
    f.ds->AddRow({QByteArray(150, '\x7F')});
    f.ds->AddRow({QVariant()});
    f.ds->Open();
    QCOMPARE(f.grid->GetEditText(), QStringLiteral("01AB"));
    f.ds->Next();
    QCOMPARE(f.grid->GetEditText(), QStringLiteral("7F").repeated(100));
    f.ds->Next();
    QCOMPARE(f.grid->GetEditText(), QString());
    // Not a text: the cell may not be edited.
    QVERIFY(!f.grid->CanEditModify());
}

void TestDBGrid::indicatorGlyphsFollowState()
{
    Fixture f(TwoColumns());
    TGridDataLink *link = f.grid->DataLink();
    QCOMPARE(f.grid->IndicatorGlyph(link->ActiveRecord()), 0);
    QCOMPARE(f.grid->IndicatorGlyph(link->ActiveRecord() + 1), -1);
    f.grid->SelectedRows()->SetCurrentRowSelected(true);
    QCOMPARE(f.grid->IndicatorGlyph(link->ActiveRecord()), 4);
    f.ds->Next();
    QCOMPARE(f.grid->IndicatorGlyph(link->ActiveRecord() - 1), 3);
    f.ds->Edit();
    QCOMPARE(f.grid->IndicatorGlyph(link->ActiveRecord()), 1);
    f.ds->Cancel();
    f.ds->Insert();
    QCOMPARE(f.grid->IndicatorGlyph(link->ActiveRecord()), 2);
    f.ds->Cancel();
}

void TestDBGrid::wholeRecordsIsSharedByEveryRecordPerRowGrid()
{
    Fixture a(TwoColumns());
    Fixture b(TwoColumns());
    TvnDBGridV::WholeRecordsV = false;
    a.grid->HandleKey(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    a.grid->HandleKey(Qt::Key_Left, Qt::ControlModifier);
    QVERIFY(b.grid->WholeRecords());
    a.grid->HandleKey(Qt::Key_Right, Qt::NoModifier);
    QVERIFY(!b.grid->WholeRecords());
}

void TestDBGrid::wheelAtTheLastRecordAppends()
{
    Fixture f(TwoColumns(), 2);
    f.grid->show();
    f.ds->Last();
    QWheelEvent wheel(QPointF(50, 30), QPointF(50, 30), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.grid->viewport(), &wheel);
    QCOMPARE(f.ds->State(), db::dsInsert);
    f.ds->Cancel();
    f.grid->SetReadOnly(true);
    f.ds->Last();
    QApplication::sendEvent(f.grid->viewport(), &wheel);
    QCOMPARE(f.ds->State(), db::dsBrowse);
}

void TestDBGrid::enterAtTheLastColumnCommitsAndStays()
{
    Fixture f(TwoColumns());
    f.grid->show();
    f.grid->SetSelectedIndex(1);
    QVERIFY(f.grid->CanEditModify());
    f.grid->SetEditText(QStringLiteral("changed"));
    f.grid->HandleKey(Qt::Key_Return, Qt::NoModifier);
    QCOMPARE(f.grid->SelectedIndex(), 1);
    QCOMPARE(f.ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("changed"));
    QCOMPARE(f.ds->State(), db::dsEdit);
    f.ds->Post();
    QCOMPARE(f.ds->RowAt(0).values[1].toString(), QStringLiteral("changed"));
}

// The host sorts on a title click and follows cell clicks.
void TestDBGrid::titleAndCellClicksReachTheHost()
{
    Fixture f(TwoColumns());
    f.grid->show();
    QStringList clicks;
    f.grid->OnTitleClick = [&](TDBGridItem *item) { clicks << "title " + item->FieldName(); };
    f.grid->OnCellClick = [&](TDBGridItem *item) { clicks << "cell " + item->FieldName(); };
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {},
                      f.grid->GetCellRect(2, 0).center());
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {},
                      f.grid->GetCellRect(1, 2).center());
    QCOMPARE(clicks, (QStringList{"title NAME", "cell ID"}));
    QCOMPARE(f.ds->RecNo(), 2);
}

// Cells past the last field or before the first row are no cells: asking
// for them answers an empty rectangle, whatever the grid's direction.
void TestDBGrid::cellsOutsideTheGridHaveNoRectangle()
{
    Fixture f(TwoColumns());
    f.grid->show();
    // Indicator, ID, NAME: columns 0 to 2.
    QVERIFY(f.grid->GetCellRect(2, 1).isValid());
    for (const QPoint &cell : {QPoint(3, 1), QPoint(40, 0), QPoint(-1, 1), QPoint(1, -1)})
        QVERIFY2(!f.grid->GetCellRect(cell.x(), cell.y()).isValid(),
                 qPrintable(u"%1,%2"_qs.arg(cell.x()).arg(cell.y())));
    TvnDBGridH h;
    h.SetDataSource(f.source.get());
    h.resize(400, 200);
    h.show();
    QVERIFY(h.GetCellRect(1, 2).isValid());
    QVERIFY(!h.GetCellRect(1, 3).isValid());
    QVERIFY(!h.GetCellRect(1, 30).isValid());
    h.SetDataSource(nullptr);
}

void TestDBGrid::scrollBarsAppearWhenAShownGridOpens()
{
    // A grid already on screen whose data opens later (a dialog filling its
    // list after a run) is not resized again, so only the bars' own range
    // changes can tell the scroll area to show them.
    std::vector<MemDataSet::Column> columns;
    for (int i = 0; i < 30; ++i)
        columns.push_back({QStringLiteral("COLUMN_%1").arg(i), db::ftInteger});
    MemDataSet ds(columns);
    for (int r = 0; r < 60; ++r)
        ds.AddRow(std::vector<QVariant>(columns.size(), QVariant(qint64(r))));
    db::TDataSource source(&ds);
    TvnDBGridV grid;
    grid.SetDataSource(&source);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(!grid.horizontalScrollBar()->isVisible());
    ds.Open();
    QTRY_VERIFY(grid.horizontalScrollBar()->isVisible());
    QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
    QTRY_VERIFY(grid.verticalScrollBar()->isVisible());
    ds.Close();
    QTRY_VERIFY(!grid.horizontalScrollBar()->isVisible());
    grid.SetDataSource(nullptr);
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
