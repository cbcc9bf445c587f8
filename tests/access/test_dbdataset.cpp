/*
 * Exercises an in-memory dataset through the dataset and data-link interfaces. The areas covered
 * are state changes, navigation, the record buffer ring shared by links, bookmarks, editing, event
 * order, master-detail links, calculated and lookup fields, searching, blob streams and
 * parameters. makeNumbers builds the usual fixture, an unopened dataset whose rows are numbered.
 * GridLink and FieldWatch are links that record the notifications they receive, so tests can check
 * what a control would see. GridLink also reads its buffered window by switching its active
 * record.
 */
#include "memdataset.h"
#include "qtprint.h"

#include "access/dblink.h"
#include "access/dbparams.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace vn::db;

namespace {

// Returns an unopened dataset with an integer ID column and a 20-wide string NAME column. For
// count 3 the rows are (1,"row1"), (2,"row2") and (3,"row3"). A count of 0 yields an empty
// dataset.
std::unique_ptr<MemDataSet> makeNumbers(int count)
{
    auto ds = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
        {"ID", ftInteger}, {"NAME", ftString, 20}});
    for (int i = 1; i <= count; ++i)
        ds->AddRow({qint64(i), QStringLiteral("row%1").arg(i)});
    return ds;
}

// Looks at the dataset's buffers the way a grid does.
class GridLink : public TDataLink
{
public:
    // Tags for each notification, in the order they arrived.
    std::vector<std::string> log;
    // Distances passed to DataSetScrolled, one entry per call.
    std::vector<int> scrolls;

    // Reads the ID of every buffered record in this link's window, top to bottom. It does this by
    // moving the link's active record. The saved active record is restored afterwards, so the
    // dataset's current record is unchanged for the caller.
    std::vector<qint64> visibleIds()
    {
        std::vector<qint64> ids;
        const int saved = ActiveRecord();
        for (int i = 0; i < RecordCount(); ++i) {
            SetActiveRecord(i);
            ids.push_back(DataSet()->FieldByName("ID")->AsInteger());
        }
        SetActiveRecord(saved);
        return ids;
    }

protected:
    void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { log.push_back("changed"); }
    void DataSetScrolled(int distance) override
    {
        log.push_back("scrolled");
        scrolls.push_back(distance);
    }
    void RecordChanged(TField *) override { log.push_back("record"); }
    // Each override appends one tag. EditingChanged records the new editing state rather than the
    // old one.
    void EditingChanged() override { log.push_back(Editing() ? "editing" : "browsing"); }
};

} // namespace

TEST(DataSetStates, TransitionsFollowTheOperations)
{
    auto ds = makeNumbers(3);
    struct Step
    {
        const char *what;
        std::function<void()> op;
        TDataSetState expected;
    };
    // Each step runs in turn on the same dataset, so every state depends on the one before.
    // Posting the insert adds a fourth row. The later Append is dropped by Delete while inserting,
    // and Close discards the open edit without posting.
    const std::vector<Step> steps = {
        {"open", [&] { ds->Open(); }, dsBrowse},
        {"edit", [&] { ds->Edit(); }, dsEdit},
        {"cancel", [&] { ds->Cancel(); }, dsBrowse},
        {"insert", [&] { ds->Insert(); }, dsInsert},
        {"post insert", [&] { ds->FieldByName("ID")->SetAsInteger(9); ds->Post(); }, dsBrowse},
        {"append", [&] { ds->Append(); }, dsInsert},
        {"delete while inserting cancels", [&] { ds->Delete(); }, dsBrowse},
        {"edit again", [&] { ds->Edit(); }, dsEdit},
        {"close drops the edit", [&] { ds->Close(); }, dsInactive},
    };
    for (const Step &s : steps) {
        s.op();
        EXPECT_EQ(ds->State(), s.expected) << s.what;
    }
    // Three original rows plus the posted ID 9.
    EXPECT_EQ(ds->RowCount(), 4);
}

TEST(DataSetStates, StateOrderIsTheDeclaredOne)
{
    // Range checks elsewhere rely on this order.
    EXPECT_LT(dsEdit, dsNewValue);
    // Compares the enum values directly, so reordering the declaration fails here.
    EXPECT_LT(dsInsert, dsSetKey);
    EXPECT_LT(dsSetKey, dsCalcFields);
    EXPECT_LT(dsNewValue, dsOldValue);
    EXPECT_LT(dsInternalCalc, dsOpening);
}

TEST(DataSetStates, RefusalsRaise)
{
    auto ds = makeNumbers(2);
    // Navigation on a closed dataset is refused.
    EXPECT_THROW(ds->First(), EDatabaseError);
    ds->Open();
    EXPECT_THROW(ds->Post(), EDatabaseError);
    // Assigning a field outside an edit or insert is refused rather than silently ignored.
    EXPECT_THROW(ds->FieldByName("ID")->SetAsInteger(1), EDatabaseError);
    // An unknown name raises instead of returning null.
    EXPECT_THROW(ds->FieldByName("NOPE"), EDatabaseError);
    ds->Close();
    // Set while closed and picked up by the following Open.
    ds->readOnly = true;
    ds->Open();
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_THROW(ds->Append(), EDatabaseError);
    // The refused Edit and Append leave the dataset browsing.
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(DataSetStates, EditOnEmptyInserts)
{
    auto ds = makeNumbers(0);
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    // With no record to edit, Edit falls into insert mode.
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
    ds->FieldByName("ID")->SetAsInteger(1);
    ds->Post();
    EXPECT_EQ(ds->RowCount(), 1);
    EXPECT_FALSE(ds->IsEmpty());
    // Deleting from an unopened dataset raises even though it has nothing to delete.
    EXPECT_THROW(makeNumbers(0)->Delete(), EDatabaseError);
}

TEST(DataSetNavigation, ForwardAndBackward)
{
    auto ds = makeNumbers(5);
    ds->Open();
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    std::vector<qint64> seen;
    // Eof turns true only after a Next that finds no further record, so all five rows are read
    // before the loop stops.
    while (!ds->Eof()) {
        seen.push_back(ds->FieldByName("ID")->AsInteger());
        ds->Next();
    }
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5); // Eof stays on the last record
    // Unlike walking with Next, Last sets Eof straight away.
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    seen.clear();
    while (!ds->Bof()) {
        seen.push_back(ds->FieldByName("ID")->AsInteger());
        ds->Prior();
    }
    EXPECT_EQ(seen, (std::vector<qint64>{5, 4, 3, 2, 1}));
    ds->First();
    // MoveBy returns the distance actually moved. From record 1, +3 reaches record 4. From there
    // +10 can move only 1, to record 5, and sets Eof. From 5, −10 moves −4 back to record 1 and
    // sets Bof.
    EXPECT_EQ(ds->MoveBy(3), 3);
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->MoveBy(10), 1);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->MoveBy(-10), -4);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "row1");
}

TEST(DataSetBuffers, RingFollowsAGridOfFourRows)
{
    auto ds = makeNumbers(10);
    TDataSource source(ds.get());
    GridLink grid;
    // The link asks for four buffers before it is attached. The dataset's buffer count follows the
    // largest request among its links.
    grid.SetBufferCount(4);
    grid.SetDataSource(&source);
    ds->Open();
    EXPECT_EQ(ds->BufferCount(), 4);
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(grid.ActiveRecord(), 0);

    // From record 1, five Next calls reach ID 6. The window scrolls just enough to keep the
    // current record in view, so it shows 3..6 with the current record at the bottom, at index 3.
    for (int i = 0; i < 5; ++i)
        ds->Next();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6);
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{3, 4, 5, 6}));
    EXPECT_EQ(grid.ActiveRecord(), 3);

    // 6→5→4→3 moves the active record up inside the window. The fourth Prior, to 2, scrolls the
    // window up one row to 2..5, with the current record at the top.
    for (int i = 0; i < 4; ++i)
        ds->Prior();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{2, 3, 4, 5}));
    EXPECT_EQ(grid.ActiveRecord(), 0);

    ds->Last();
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{7, 8, 9, 10}));
    EXPECT_EQ(grid.ActiveRecord(), 3);

    // A second, taller link grows the ring for both.
    GridLink tall;
    // A six-buffer link raises the shared count to six. The new link sees the six records ending
    // at the current one, while the four-row grid still sees its last four.
    tall.SetBufferCount(6);
    tall.SetDataSource(&source);
    EXPECT_EQ(ds->BufferCount(), 6);
    EXPECT_EQ(tall.visibleIds(), (std::vector<qint64>{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{7, 8, 9, 10}));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);

    // And shrinking back keeps the current record in view.
    tall.SetDataSource(nullptr);
    EXPECT_EQ(ds->BufferCount(), 4);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{7, 8, 9, 10}));
}

TEST(DataSetBuffers, ScrollDistancesReachTheLink)
{
    auto ds = makeNumbers(6);
    TDataSource source(ds.get());
    GridLink grid;
    // A three-row window over six records.
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    ds->Open();
    grid.scrolls.clear();
    // Records 1→2 and 2→3 stay inside the window 1..3, so the distance is 0. The third step, to
    // record 4, pushes the window down by one.
    ds->Next(); // inside the window
    ds->Next();
    ds->Next(); // window moves one down
    EXPECT_EQ(grid.scrolls, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(grid.visibleIds(), (std::vector<qint64>{2, 3, 4}));
}

TEST(DataSetBookmarks, SurviveInsertsAndDeletes)
{
    auto ds = makeNumbers(8);
    ds->Open();
    // Four steps from record 1 land on ID 5.
    ds->MoveBy(4);
    const TBookmark five = ds->Bookmark();
    ASSERT_FALSE(five.isEmpty());
    EXPECT_TRUE(ds->BookmarkValid(five));

    ds->First();
    ds->Next();
    // Insert places the new row in front of the current record, ID 2.
    ds->Insert(); // before record 2
    ds->FieldByName("ID")->SetAsInteger(100);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 100);
    EXPECT_EQ(ds->RecNo(), 2);
    const TBookmark inserted = ds->Bookmark();

    // Deleting the last row, ID 8, leaves the cursor on the new last row, ID 7.
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 7);

    // The bookmark still finds ID 5. Its record number is now 6 because of the inserted row: 1,
    // 100, 2, 3, 4, 5.
    ds->GotoBookmark(five);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(ds->RecNo(), 6);
    ds->GotoBookmark(inserted);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 100);

    EXPECT_LT(ds->CompareBookmarks(MemDataSet::MakeBookmark(1), MemDataSet::MakeBookmark(2)), 0);
    // Empty bookmarks compare equal to each other and sort before any non-empty one.
    EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
    EXPECT_LT(ds->CompareBookmarks({}, five), 0);
    EXPECT_GT(ds->CompareBookmarks(five, {}), 0);
    EXPECT_FALSE(ds->BookmarkValid({}));
}

TEST(DataSetEditing, FailedPostKeepsTheEdit)
{
    auto ds = makeNumbers(3);
    ds->Open();
    ds->Next();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("changed");
    EXPECT_TRUE(ds->Modified());
    // Makes the next Post raise once. The following Post succeeds.
    ds->failNextPost = true;
    EXPECT_THROW(ds->Post(), EDatabaseError);
    // After the failed Post the edit stays open, and the stored row, index 1 (ID 2), keeps its old
    // NAME in column 1.
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "changed");
    EXPECT_EQ(ds->RowAt(1).values[1].toString(), "row2");
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RowAt(1).values[1].toString(), "changed");
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "changed");
}

TEST(DataSetEditing, CancelRestoresTheRecord)
{
    auto ds = makeNumbers(3);
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("scratch");
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "row1");
    ds->Next();
    // Cancelling an insert drops the new row and returns to the record that was current, ID 2.
    ds->Insert();
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(ds->RowCount(), 3);
}

TEST(DataSetEditing, ScrollingPostsAPendingEdit)
{
    auto ds = makeNumbers(3);
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("kept");
    // Moving off an edited record posts it implicitly before scrolling.
    ds->Next();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RowAt(0).values[1].toString(), "kept");
}

TEST(DataSetEditing, RequiredAndReadOnlyFields)
{
    // The fourth column member marks ID as required.
    MemDataSet ds({{"ID", ftInteger, 0, true}, {"NAME", ftString, 10}});
    ds.AddRow({qint64(1), QStringLiteral("a")});
    ds.Open();
    // A read-only field refuses assignment even while the dataset is in edit state.
    ds.FieldByName("NAME")->ReadOnly = true;
    ds.Edit();
    EXPECT_THROW(ds.FieldByName("NAME")->SetAsString("x"), EDatabaseError);
    ds.Cancel();
    ds.Append();
    try {
        // The appended record leaves the required ID null, so Post must raise. The message names
        // the field in quotes, and the insert stays open.
        ds.Post();
        FAIL() << "a required field left empty must refuse the post";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'ID'"))) << e.what();
    }
    EXPECT_EQ(ds.State(), dsInsert);
}

TEST(DataSetEditing, ValidationSeesTheNewValueAndCanRefuse)
{
    auto ds = makeNumbers(2);
    ds->Open();
    QVariant seen;
    TField *name = ds->FieldByName("NAME");
    // The validator runs with the new value already visible through the field. Throwing from it
    // rejects the assignment and keeps the previous value.
    name->OnValidate = [&](TField *f) {
        seen = f->Value();
        if (f->AsString() == "bad")
            throw EDatabaseError(QStringLiteral("refused"));
    };
    int changes = 0;
    // OnChange fires only for accepted assignments, so the refused "bad" is not counted.
    name->OnChange = [&](TField *) { ++changes; };
    ds->Edit();
    name->SetAsString("good");
    EXPECT_EQ(seen.toString(), "good");
    EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(name->AsString(), "good");
    EXPECT_EQ(changes, 1);
}

TEST(DataSetEvents, OrderOfNotifications)
{
    auto ds = makeNumbers(2);
    std::vector<std::string> log;
    // Builds a handler that appends a fixed tag to log. The log is captured by reference so every
    // case appends to the same vector.
    auto rec = [&](const char *name) { return [&log, name](TDataSet *) { log.push_back(name); }; };
    ds->BeforeOpen = rec("BeforeOpen");
    ds->AfterOpen = rec("AfterOpen");
    ds->BeforeClose = rec("BeforeClose");
    ds->AfterClose = rec("AfterClose");
    ds->BeforeInsert = rec("BeforeInsert");
    ds->AfterInsert = rec("AfterInsert");
    ds->BeforeEdit = rec("BeforeEdit");
    ds->AfterEdit = rec("AfterEdit");
    ds->BeforePost = rec("BeforePost");
    ds->AfterPost = rec("AfterPost");
    ds->BeforeCancel = rec("BeforeCancel");
    ds->AfterCancel = rec("AfterCancel");
    ds->BeforeDelete = rec("BeforeDelete");
    ds->AfterDelete = rec("AfterDelete");
    ds->BeforeScroll = rec("BeforeScroll");
    ds->AfterScroll = rec("AfterScroll");
    ds->OnNewRecord = rec("OnNewRecord");

    struct Case
    {
        const char *what;
        std::function<void()> op;
        std::vector<std::string> expected;
    };
    // Opening ends with AfterScroll because a record becomes current. Edit, Cancel, Post and Close
    // raise no scroll events. Insert wraps OnNewRecord between the scroll pair, and Delete wraps
    // AfterDelete in the same way.
    const std::vector<Case> cases = {
        {"open", [&] { ds->Open(); }, {"BeforeOpen", "AfterOpen", "AfterScroll"}},
        {"next", [&] { ds->Next(); }, {"BeforeScroll", "AfterScroll"}},
        {"edit", [&] { ds->Edit(); }, {"BeforeEdit", "AfterEdit"}},
        {"cancel", [&] { ds->Cancel(); }, {"BeforeCancel", "AfterCancel"}},
        {"insert", [&] { ds->Insert(); },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        {"post", [&] { ds->FieldByName("ID")->SetAsInteger(5); ds->Post(); }, {"BeforePost", "AfterPost"}},
        {"delete", [&] { ds->Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"close", [&] { ds->Close(); }, {"BeforeClose", "AfterClose"}},
    };
    for (const Case &c : cases) {
        log.clear();
        c.op();
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST(DataSetEvents, DisabledControlsHearOneChangeAtTheEnd)
{
    auto ds = makeNumbers(5);
    TDataSource source(ds.get());
    GridLink grid;
    grid.SetDataSource(&source);
    ds->Open();
    grid.log.clear();
    // DisableControls nests: two calls need two EnableControls before links hear anything again.
    ds->DisableControls();
    ds->DisableControls();
    ds->Next();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("x");
    ds->Post();
    ds->EnableControls();
    EXPECT_TRUE(grid.log.empty());
    ds->EnableControls();
    // All the work done while disabled is reported as a single DataSetChanged.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"changed"}));
    EXPECT_FALSE(ds->ControlsDisabled());

    // A state change while disabled is reported as one state change.
    grid.log.clear();
    ds->DisableControls();
    ds->Edit();
    ds->EnableControls();
    // An edit started while disabled yields an editing notice followed by one change notice.
    EXPECT_EQ(grid.log, (std::vector<std::string>{"editing", "changed"}));
}

TEST(DataSetLinks, CircularMasterDetailIsRefused)
{
    auto a = makeNumbers(1);
    auto b = makeNumbers(1);

    // A dataset whose master is given by a detail link.
    class Detail : public MemDataSet
    {
    public:
        Detail() : MemDataSet({{"ID", ftInteger}}), link(this) {}
        // Routes the dataset's master through the detail link, so a cycle can be detected by
        // following masters.
        TDataSource *DataSource() const override { return link.DataSource(); }
        TDetailDataLink link;
    };
    Detail d1, d2;
    TDataSource s1(&d1), s2(&d2);
    d2.link.SetDataSource(&s1); // d2 follows d1
    try {
        d1.link.SetDataSource(&s2); // d1 would follow d2
        FAIL() << "a cycle of masters must be refused";
    } catch (const EDatabaseError &e) {
        // The message is compared character for character.
        EXPECT_EQ(e.message(), QStringLiteral("データ間の循環参照は許されません"));
    }
    // Following itself is also a cycle. After both refusals d1 still has no master.
    EXPECT_THROW(d1.link.SetDataSource(&s1), EDatabaseError);
    EXPECT_EQ(d1.link.DataSource(), nullptr);
}

TEST(DataSetLinks, DetailFollowsTheMasterRecord)
{
    auto master = makeNumbers(3);
    TDataSource source(master.get());
    MemDataSet detail({{"ID", ftInteger}});
    TDetailDataLink link(&detail);
    std::vector<qint64> followed;
    // Records the master's ID each time the detail link reports a master change. The checks cover
    // the first record, the record reached by Next and the last record, so extra calls do not
    // break the test.
    link.OnMasterChange = [&] { followed.push_back(master->FieldByName("ID")->AsInteger()); };
    link.SetDataSource(&source);
    master->Open();
    master->Next();
    master->Edit();
    master->FieldByName("NAME")->SetAsString("no move"); // a field edit is no new record
    master->Cancel();
    master->Last();
    ASSERT_GE(followed.size(), 3u);
    EXPECT_EQ(followed.front(), 1);
    EXPECT_EQ(followed.back(), 3);
    EXPECT_NE(std::find(followed.begin(), followed.end(), 2), followed.end());
}

TEST(DataSetFields, CalculatedAndLookupFields)
{
    MemDataSet depts({{"DEPTNO", ftInteger}, {"DNAME", ftString, 20}});
    depts.AddRow({qint64(10), QStringLiteral("ACCOUNTING")});
    depts.AddRow({qint64(20), QStringLiteral("RESEARCH")});
    depts.Open();

    MemDataSet emps({{"ENAME", ftString, 20}, {"DEPTNO", ftInteger}, {"SAL", ftFloat}});
    emps.AddRow({QStringLiteral("KING"), qint64(10), 5000.0});
    emps.AddRow({QStringLiteral("SMITH"), qint64(20), 800.0});
    emps.AddRow({QStringLiteral("NOBODY"), qint64(99), 1.0});

    // Persistent fields: data fields first, then a calculated and a lookup one.
    for (auto [name, type] : {std::pair{"ENAME", ftString}, {"DEPTNO", ftInteger}, {"SAL", ftFloat}}) {
        // Adding persistent fields replaces automatically created ones. The data fields therefore
        // need names matching the columns.
        auto f = CreateFieldOfType(type, 20);
        f->FieldName = name;
        emps.AddField(std::move(f));
    }
    auto annual = std::make_unique<TFloatField>();
    annual->FieldName = "ANNUAL";
    annual->FieldKind = fkCalculated;
    emps.AddField(std::move(annual));
    auto dname = std::make_unique<TStringField>(20);
    dname->FieldName = "DNAME";
    dname->FieldKind = fkLookup;
    // Maps each employee's DEPTNO to the matching DEPTNO in depts and shows that row's DNAME.
    // DEPTNO 99 has no match and gives null.
    dname->LookupDataSet = &depts;
    dname->KeyFields = "DEPTNO";
    dname->LookupKeyFields = "DEPTNO";
    dname->LookupResultField = "DNAME";
    emps.AddField(std::move(dname));
    // Fills the calculated field from SAL. KING's 5000 gives 60000.
    emps.OnCalcFields = [](TDataSet *d) {
        d->FieldByName("ANNUAL")->SetAsFloat(d->FieldByName("SAL")->AsFloat() * 12);
    };
    emps.Open();
    EXPECT_DOUBLE_EQ(emps.FieldByName("ANNUAL")->AsFloat(), 60000);
    EXPECT_EQ(emps.FieldByName("DNAME")->AsString(), "ACCOUNTING");
    emps.Next();
    EXPECT_EQ(emps.FieldByName("DNAME")->AsString(), "RESEARCH");
    emps.Next();
    EXPECT_TRUE(emps.FieldByName("DNAME")->IsNull());
    // Editing a field the calculation reads recalculates it.
    emps.First();
    emps.Edit();
    // Changing SAL during the edit recomputes ANNUAL at once: 100 × 12 = 1200.
    emps.FieldByName("SAL")->SetAsFloat(100);
    EXPECT_DOUBLE_EQ(emps.FieldByName("ANNUAL")->AsFloat(), 1200);
    // Calculated fields refuse direct assignment.
    EXPECT_THROW(emps.FieldByName("ANNUAL")->SetAsFloat(1), EDatabaseError);
    emps.Cancel();
    // After the lookups for DEPTNO 20 and 99, depts still sits on its first row.
    EXPECT_EQ(depts.FieldByName("DEPTNO")->AsInteger(), 10); // the lookup did not move it
}

TEST(DataSetSearch, LocateAndLookup)
{
    auto ds = makeNumbers(6);
    ds->Open();
    ds->MoveBy(2);
    // The search starts from the current record, 3. Case-insensitive matching finds "row5" at ID
    // 5.
    EXPECT_TRUE(ds->Locate("NAME", QStringLiteral("ROW5"), loCaseInsensitive));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    // With options 0 the case must match, so "ROW5" misses.
    EXPECT_FALSE(ds->Locate("NAME", QStringLiteral("ROW5"), 0));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5); // a miss does not move
    // A partial key matches a prefix. The first match is ID 1, so the search covers all records
    // and not only those after the current one.
    EXPECT_TRUE(ds->Locate("NAME", QStringLiteral("row"), loPartialKey));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    // Several fields are joined with ';' and take a list of values. The string "3" matches the
    // integer ID 3.
    EXPECT_TRUE(ds->Locate("ID;NAME", QVariantList{QStringLiteral("3"), QStringLiteral("row3")}, 0));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(ds->Locate("ID;NAME", QVariantList{3, QStringLiteral("row4")}, 0));
    // Two field names with a single non-list value raise.
    EXPECT_THROW(ds->Locate("ID;NAME", 3, 0), EDatabaseError);

    ds->Last();
    EXPECT_EQ(ds->Lookup("ID", 2, "NAME").toString(), "row2");
    // A miss returns an invalid QVariant.
    EXPECT_FALSE(ds->Lookup("ID", 42, "NAME").isValid());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6); // lookup never moves
}

TEST(DataSetSearch, FilterAndFindRecord)
{
    auto ds = makeNumbers(6);
    // Accepts only even IDs.
    ds->OnFilterRecord = [](TDataSet *d, bool &accept) {
        accept = d->FieldByName("ID")->AsInteger() % 2 == 0;
    };
    ds->Open();
    // Not filtered: FindFirst/FindNext use the same condition.
    EXPECT_TRUE(ds->FindFirst());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_TRUE(ds->FindNext());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_TRUE(ds->FindLast());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6);
    EXPECT_FALSE(ds->FindNext());
    EXPECT_FALSE(ds->Found());

    // Once filtered, ordinary navigation skips odd IDs.
    ds->SetFiltered(true);
    std::vector<qint64> seen;
    for (ds->First(); !ds->Eof(); ds->Next())
        seen.push_back(ds->FieldByName("ID")->AsInteger());
    EXPECT_EQ(seen, (std::vector<qint64>{2, 4, 6}));
    // An edit that makes the record fail the filter moves off it.
    ds->First();
    ds->Edit();
    // Posting ID 3 makes the record fail the filter, so the cursor ends on a record that passes.
    ds->FieldByName("ID")->SetAsInteger(3);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger() % 2, 0);
}

TEST(DataSetFields, BlobStreamWritesBack)
{
    MemDataSet ds({{"DATA", ftBlob}, {"TEXT", ftMemo}});
    ds.AddRow({QByteArray("abc"), QStringLiteral("日本語")});
    ds.Open();
    {
        auto in = ds.CreateBlobStream(ds.FieldByName("DATA"), bmRead);
        EXPECT_EQ(in->readAll(), QByteArray("abc"));
        // A write stream needs edit or insert state.
        EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("DATA"), bmWrite), EDatabaseError);
    }
    ds.Edit();
    {
        // A write-mode stream replaces the whole value and is committed on close.
        auto out = ds.CreateBlobStream(ds.FieldByName("DATA"), bmWrite);
        out->write("\x01\x02\x03", 3);
        out->close();
    }
    {
        // A read-write stream starts with the current text as UTF-8 bytes, so seeking to the end
        // appends.
        auto out = ds.CreateBlobStream(ds.FieldByName("TEXT"), bmReadWrite);
        out->seek(out->size());
        out->write(QStringLiteral("です").toUtf8());
    } // committed by destruction
    ds.Post();
    EXPECT_EQ(ds.FieldByName("DATA")->AsBytes(), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(ds.FieldByName("TEXT")->AsString(), QStringLiteral("日本語です"));
}

TEST(Params, ByNameAndAssignment)
{
    TParams params;
    params.CreateParam(ftInteger, "DEPTNO", ptInput).SetValue(10);
    params.CreateParam(ftUnknown, "NAME", ptInputOutput);
    // Parameter names are matched without regard to case.
    EXPECT_EQ(params.ParamByName("deptno").AsInteger(), 10);
    EXPECT_TRUE(params.ParamByName("NAME").IsNull());
    // A parameter created without a value is null and not bound.
    EXPECT_FALSE(params.ParamByName("NAME").Bound);
    try {
        params.ParamByName("MISSING");
        FAIL();
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("パラメータ 'MISSING' が見つかりません"));
    }
    params.ParamByName("NAME").SetValue(QStringLiteral("x"));
    // Assigning a string to an untyped parameter gives it the string type.
    EXPECT_EQ(params.ParamByName("NAME").DataType, ftString);
    TParams other;
    other.CreateParam(ftUnknown, "name", ptInput);
    // Values are copied across by name, again ignoring case.
    other.AssignValues(params);
    EXPECT_EQ(other.Items(0).AsString(), "x");
    TParams copy(params);
    EXPECT_TRUE(copy.IsEqual(params));
    // The copy is independent: changing it makes the two differ.
    copy.ParamByName("DEPTNO").SetValue(20);
    EXPECT_FALSE(copy.IsEqual(params));
}

namespace {

// Notes which fields go away and which layouts change.
class FieldWatch : public TDataLink
{
public:
    // Names of removed fields, in the order reported.
    QStringList removed;
    // Number of LayoutChanged notifications.
    int layouts = 0;

protected:
    void FieldRemoved(TField *field) override { removed << field->FieldName; }
    void LayoutChanged() override { ++layouts; }
};

} // namespace

TEST(DataSetFields, MovingAFieldKeepsItsValuesAndChangesTheLayout)
{
    auto ds = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
        {"ID", ftInteger}, {"NAME", ftString, 20}, {"AMT", ftInteger}});
    ds->AddRow({qint64(1), QStringLiteral("one"), qint64(10)});
    TDataSource source(ds.get());
    FieldWatch watch;
    watch.SetDataSource(&source);
    ds->Open();
    // Moving AMT to the front reorders the fields. Each field keeps its own value, and the move
    // raises one layout change.
    ds->FieldByName("AMT")->SetIndex(0);
    EXPECT_EQ(watch.layouts, 1);
    QStringList order;
    for (int i = 0; i < ds->Fields().Count(); ++i)
        order << ds->Fields()[i]->FieldName;
    EXPECT_EQ(order, (QStringList{"AMT", "ID", "NAME"}));
    EXPECT_EQ(ds->Fields()[0]->AsInteger(), 10);
    EXPECT_EQ(ds->Fields()[2]->AsString(), "one");
    // Beyond the end is the last place; the same place changes nothing.
    ds->FieldByName("AMT")->SetIndex(99);
    EXPECT_EQ(ds->Fields()[2]->FieldName, "AMT");
    // AMT is already at 2, so this call raises no further layout change.
    ds->FieldByName("AMT")->SetIndex(2);
    EXPECT_EQ(watch.layouts, 2);
}

TEST(DataSetFields, LinksHearOfFieldsGoingAlsoWithControlsDisabled)
{
    auto ds = makeNumbers(2);
    TDataSource source(ds.get());
    FieldWatch watch;
    watch.SetDataSource(&source);
    ds->Open();
    ds->DisableControls();
    // Closing destroys automatically created fields. Links are told of each removal even while
    // controls are disabled.
    ds->Close();
    EXPECT_EQ(watch.removed, (QStringList{"ID", "NAME"}));
    ds->EnableControls();
    // Persistent fields stay with the closed dataset.
    auto kept = makeNumbers(1);
    for (const char *name : {"ID", "NAME"}) {
        // The first letter picks the type: ID becomes an integer field, NAME a string field.
        auto f = CreateFieldOfType(name[0] == 'I' ? ftInteger : ftString, 20);
        f->FieldName = name;
        kept->AddField(std::move(f));
    }
    TDataSource keptSource(kept.get());
    FieldWatch keptWatch;
    keptWatch.SetDataSource(&keptSource);
    // Fields added with AddField outlive Close, so no removals are reported.
    kept->Open();
    kept->Close();
    EXPECT_TRUE(keptWatch.removed.isEmpty());
}
