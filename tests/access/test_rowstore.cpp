// The row store without a server: rows inserted through work rows, states,
// bookmarks, cached updates and the journal.

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraBuff.h"
#include "access/odoraRowStore.h"
#include "errorof.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vn::access;

namespace
{

using vntest::errorOf;

// A store of two columns, ID (integer) and NAME (text of 20 bytes), with no
// statement behind it.
struct Store {
    // Column positions 1 and 2 are the numbers that SetValue and GetValue use below.
    TOCIVariable id, name;
    TOCIDeadCursor cur;
    TOCIBookmark work;
    // OnUpdateRow reads answers by the calls counter, so each entry answers one hook call in
    // order.
    std::vector<TOCIUpdateAction> answers; // per call; uaApplied when used up
    // Every hook call counts, including the immediate writes of inserts made while cached updates
    // are off.
    int calls = 0;

    explicit Store(int rowsPerBlock)
    {
        id.SetDataType(otInteger);
        id.Position = 1;
        name.SetDataType(otString);
        name.SetDataSize(20);
        name.Position = 2;
        cur.AddVariable(&id);
        cur.AddVariable(&name);
        // After the list of answers runs out, each further call is told uaApplied; the counter
        // grows on every call either way.
        cur.OnUpdateRow = [this](TOCICursor *, TOCIUpdateAction &a) {
            a = calls < int(answers.size()) ? answers[std::size_t(calls)] : uaApplied;
            ++calls;
        };
        // rowsPerBlock is the number of slots per block. The work row is allocated after Open and
        // takes the first slot, (0, 0).
        cur.Open(nullptr, nullptr, rowsPerBlock, 0, false);
        work = cur.AllocWorkRow();
    }
    // This only fills the work row; InsertRow or EditRow copies its values into the store.
    void put(int i, const QString &n)
    {
        cur.SetValue(&work, 1, i);
        cur.SetValue(&work, 2, n);
    }
    void insert(int i, const QString &n)
    {
        put(i, n);
        cur.InsertRow(&work);
    }
    void edit(const void *row, int i, const QString &n)
    {
        put(i, n);
        cur.EditRow(row, &work);
    }
    void edit(const TOCIRowRef &row, int i, const QString &n) { edit(&row.value(), i, n); }
    QString nameAt(const void *row) { return cur.GetValue(row, 2).toString(); }
    QString nameAt(const TOCIRowRef &row) { return nameAt(&row.value()); }
    int idAt(const void *row) { return cur.GetValue(row, 1).toInt(); }
    // The ids of the visible rows, first to last.
    std::vector<int> ids()
    {
        // Passing nullptr to idAt reads the cursor's current row. The walk leaves the cursor at
        // Eof, so callers must reposition before relying on the current row.
        std::vector<int> out;
        cur.First(false);
        while (!cur.Eof) {
            out.push_back(idAt(nullptr));
            cur.Move(1);
        }
        return out;
    }
    // The row of a visible id; none when no visible row has it.
    TOCIRowRef rowWithId(int i)
    {
        // The cursor is left on the found row, or at Eof when none matches.
        cur.First(false);
        while (!cur.Eof) {
            if (idAt(nullptr) == i)
                return cur.GetCurrentRow();
            cur.Move(1);
        }
        return std::nullopt;
    }
    quint8 stateOf(const TOCIRowRef &r) { return cur.RowState(&r.value()); }
};

} // namespace

TEST(RowStore, MillionRowsKeepStatesAndBookmarksThroughInsertsAndDeletes)
{
    constexpr int kRows = 1000000;
    // With 100 slots per block, one million rows plus the work row need 1,000,001 slots, which is
    // 10,001 blocks.
    Store s(100);
    for (int i = 1; i <= kRows; ++i)
        s.insert(i, QStringLiteral("n%1").arg(i));
    ASSERT_EQ(s.cur.GetRowCount(), kRows);
    EXPECT_EQ(s.cur.BlockCount(), kRows / 100 + 1); // the work row opened the first block

    // Bookmarks taken now, of rows spread over the whole store.
    struct Mark {
        TOCIBookmark bm;
        int id;
    };
    std::vector<Mark> marks;
    s.cur.First(false);
    int seen = 0;
    while (!s.cur.Eof) {
        ++seen;
        const int id = s.idAt(nullptr);
        ASSERT_EQ(id, seen);
        ASSERT_EQ(s.cur.GetRowState(), rsUnchanged);
        // Ids 1, 9974, 19947 and so on are marked, which gives about a hundred bookmarks spread
        // over every part of the store.
        if (id % 9973 == 1)
            marks.push_back({s.cur.Position(), id});
        s.cur.Move(1);
    }
    ASSERT_EQ(seen, kRows);

    // Delete every 7th marked row and every row whose id ends in 00.
    int deleted = 0;
    std::vector<TOCIBookmark> gone;
    // Marks 0, 7, 14 and so on are deleted. Cached updates are off, so each delete is final and
    // frees its slot at once.
    for (std::size_t k = 0; k < marks.size(); k += 7) {
        s.cur.DeleteRow(&marks[k].bm);
        gone.push_back(marks[k].bm);
        ++deleted;
    }
    s.cur.First(false);
    while (!s.cur.Eof) {
        if (s.idAt(nullptr) % 100 == 0) {
            // DeleteRow takes a bookmark pointer, so the current position is copied first; the
            // walk then goes on with Move(1) from the deleted row.
            const TOCIBookmark bm = s.cur.Position();
            s.cur.DeleteRow(&bm);
            ++deleted;
        }
        s.cur.Move(1);
    }
    for (int i = 0; i < 1000; ++i)
        s.insert(kRows + 1 + i, QStringLiteral("new%1").arg(i));

    EXPECT_EQ(s.cur.GetRowCount(), kRows - deleted + 1000);
    // InsertedCount keeps every row ever inserted here, with no cached mode in play, and is not
    // lowered by the deletes.
    EXPECT_EQ(s.cur.InsertedCount(), kRows + 1000);
    EXPECT_EQ(s.cur.DeletedCount(), deleted);
    EXPECT_FALSE(s.cur.UpdatesPending());

    // The surviving marks still name their rows; the deleted ones are free.
    for (std::size_t k = 0; k < marks.size(); ++k) {
        // RowAt builds a handle from block and row, so the slot's state can be read without moving
        // the cursor.
        const TOCIBookmark h = s.cur.RowAt(marks[k].bm.Block, marks[k].bm.Row);
        if (k % 7 == 0) {
            EXPECT_EQ(s.cur.RowState(&h), rsFree);
            continue;
        }
        EXPECT_EQ(s.cur.RowState(&h), rsUnchanged);
        EXPECT_EQ(s.idAt(&marks[k].bm), marks[k].id);
        EXPECT_EQ(s.nameAt(&marks[k].bm), QStringLiteral("n%1").arg(marks[k].id));
        s.cur.GotoBookmark(&marks[k].bm);
        EXPECT_EQ(s.cur.Position().Block, marks[k].bm.Block);
        EXPECT_EQ(s.cur.Position().Row, marks[k].bm.Row);
    }

    // A full walk sees every live row once, in slot order.
    std::int64_t sum = 0;
    int count = 0;
    // Block -1 sorts below every real bookmark, so the first comparison passes.
    TOCIBookmark last{-1, 0};
    s.cur.First(false);
    while (!s.cur.Eof) {
        const TOCIBookmark bm = s.cur.Position();
        ASSERT_LT(s.cur.CompareBookmarks(&last, &bm), 0);
        last = bm;
        sum += s.idAt(nullptr);
        ++count;
        s.cur.Move(1);
    }
    EXPECT_EQ(count, kRows - deleted + 1000);
    // The sum starts from 1..1,001,000 and subtracts every multiple of 100. It then subtracts each
    // deleted mark whose id is not already a multiple of 100, so no id is taken off twice.
    std::int64_t expected = std::int64_t(kRows + 1000) * (kRows + 1001) / 2;
    for (int i = 100; i <= kRows; i += 100)
        expected -= i;
    for (std::size_t k = 0; k < marks.size(); k += 7)
        if (marks[k].id % 100 != 0)
            expected -= marks[k].id;
    EXPECT_EQ(sum, expected);
}

TEST(RowStore, EmptyStoreIsAtEofAndCountsNothing)
{
    Store s(10);
    // In an empty store Eof and Bof are both set, the record number is 0 and the state is rsFree.
    s.cur.First(false);
    EXPECT_TRUE(s.cur.Eof);
    EXPECT_TRUE(s.cur.Bof);
    EXPECT_EQ(s.cur.GetRowCount(), 0);
    EXPECT_EQ(s.cur.GetRecNo(), 0);
    EXPECT_EQ(s.cur.GetRowState(), rsFree);
}

TEST(RowStore, RefusalsTable)
{
    // Four slots per block make {0, 4} one past the last row and {5, 0} past the single block.
    // Valid column positions are 1 and 2.
    Store s(4);
    s.insert(1, "a");
    TOCIVariable extra;
    extra.SetDataType(otInteger);
    extra.Position = 3;
    const TOCIBookmark outside{5, 0};
    const TOCIBookmark badRow{0, 4};
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {"column added while open", [&] { s.cur.AddVariable(&extra); }, "内部エラー($122)"},
        {"column position 0", [&] { s.cur.GetVars(0); }, "内部エラー($124)"},
        {"column position past the count", [&] { s.cur.GetVars(3); }, "内部エラー($124)"},
        {"record number 0", [&] { s.cur.SetRecNo(0); }, "内部エラー($125)"},
        {"record number past the rows", [&] { s.cur.SetRecNo(99); }, "内部エラー($125)"},
        {"edit of a work row", [&] { s.cur.EditRow(&s.work, &s.work); }, "内部エラー($126)"},
        {"delete of a work row", [&] { s.cur.DeleteRow(&s.work); }, "内部エラー($126)"},
        {"bookmark past the blocks", [&] { s.cur.GotoBookmark(&outside); }, "内部エラー($127)"},
        {"bookmark past the rows", [&] { s.cur.GotoBookmark(&badRow); }, "内部エラー($127)"},
        {"insert without an update hook",
         [&] {
             // The hook is put back before the error is rethrown, so the counts checked after the
             // table still see a working store.
             auto hook = std::move(s.cur.OnUpdateRow);
             s.cur.OnUpdateRow = nullptr;
             try {
                 s.cur.InsertRow(&s.work);
             } catch (...) {
                 s.cur.OnUpdateRow = std::move(hook);
                 throw;
             }
         },
         "内部エラー($130)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf<EOCIDBError>(c.call), QString::fromUtf8(c.message));
    }
    // None of the refused calls changed the store: one row is still there.
    EXPECT_EQ(s.cur.GetRowCount(), 1);
    EXPECT_EQ(s.cur.InsertedCount(), 1);
}

TEST(RowStore, ChangeDuringApplyIsRefused)
{
    Store s(4);
    s.insert(1, "a");
    s.cur.SetCachedUpdates(true);
    s.edit(s.rowWithId(1), 1, "b");
    QString inside;
    // A change made from inside the update hook while ApplyUpdates runs is refused. The error is
    // captured here instead of being thrown out of the hook.
    s.cur.OnUpdateRow = [&](TOCICursor *, TOCIUpdateAction &a) {
        inside = errorOf<EOCIDBError>([&] { s.cur.InsertRow(&s.work); });
        a = uaApplied;
    };
    s.cur.ApplyUpdates(nullptr);
    EXPECT_EQ(inside, "内部エラー($129)");
}

TEST(RowStore, EditTwiceKeepsOneOldCopyAndCancelRestoresTheFirstValues)
{
    Store s(4);
    for (int i = 1; i <= 3; ++i)
        s.insert(i, QStringLiteral("v%1").arg(i));
    s.cur.SetCachedUpdates(true);
    const TOCIRowRef r = s.rowWithId(2);
    ASSERT_TRUE(r);
    const TOCIBookmark bm = *r;
    // In cached mode the first edit moves the old values into a linked copy in state rsOldValues;
    // the bookmark keeps naming the new version.
    s.edit(&bm, 2, "first");
    const TOCIRowRef copy = s.cur.RowLink(&bm);
    ASSERT_TRUE(copy);
    EXPECT_EQ(s.stateOf(r), rsModified);
    EXPECT_EQ(s.stateOf(copy), rsOldValues);
    EXPECT_EQ(s.nameAt(copy), "v2");
    s.edit(&bm, 2, "second");
    // A second edit reuses the same copy, so the old version still holds the values from before
    // the first edit.
    EXPECT_EQ(s.cur.RowLink(&bm), copy);
    EXPECT_EQ(s.nameAt(s.cur.GetNewVersion(&bm)), "second");
    EXPECT_EQ(s.nameAt(s.cur.GetOldVersion(&bm)), "v2");
    EXPECT_EQ(s.cur.GetNewVersion(&*copy), r);
    EXPECT_TRUE(s.cur.UpdatesPending());
    EXPECT_EQ(s.calls, 3); // the three inserts only: cached edits wait

    // Cancel puts the old values back into the original slot and frees the copy.
    s.cur.CancelUpdates(nullptr);
    // The row is back in its own slot: a bookmark taken before still names it.
    EXPECT_EQ(s.cur.RowState(&bm), rsUnchanged);
    EXPECT_EQ(s.nameAt(&bm), "v2");
    EXPECT_EQ(s.stateOf(copy), rsFree);
    EXPECT_EQ(s.ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(s.cur.UpdatesPending());
}

TEST(RowStore, ApplyAndCommitMakeChangesFinal)
{
    Store s(4);
    for (int i = 1; i <= 5; ++i)
        s.insert(i, QStringLiteral("v%1").arg(i));
    s.cur.SetCachedUpdates(true);
    s.edit(s.rowWithId(2), 20, "edited");
    const TOCIBookmark four = s.rowWithId(4).value();
    s.cur.DeleteRow(&four);
    s.insert(6, "added");
    const TOCIRowRef edited = s.rowWithId(20);
    ASSERT_TRUE(edited);
    const TOCIRowRef copy = s.cur.RowLink(&*edited);
    // Row count 5 is the five inserts, minus the cached delete, plus the cached insert.
    // InsertedCount counts the sixth row even before it is written.
    EXPECT_EQ(s.cur.GetRowCount(), 5);
    EXPECT_EQ(s.cur.InsertedCount(), 6);
    EXPECT_EQ(s.cur.DeletedCount(), 1);

    s.calls = 0;
    s.cur.ApplyUpdates(nullptr);
    // One hook call is made per pending change: the edit, the delete and the insert.
    EXPECT_EQ(s.calls, 3);
    EXPECT_FALSE(s.cur.UpdatesPending());
    EXPECT_EQ(s.stateOf(edited), rsModifyApplied);
    EXPECT_EQ(s.stateOf(s.rowWithId(6)), rsInsertApplied);
    // Commit turns the applied states into rsUnchanged and frees the old copy, which also removes
    // the link.
    s.cur.CommitUpdates(nullptr);
    EXPECT_EQ(s.stateOf(edited), rsUnchanged);
    EXPECT_EQ(s.cur.RowLink(&*edited), std::nullopt);
    EXPECT_EQ(s.stateOf(copy), rsFree);
    EXPECT_EQ(s.stateOf(s.rowWithId(6)), rsUnchanged);
    EXPECT_EQ(s.ids(), (std::vector<int>{1, 20, 3, 5, 6}));
    EXPECT_EQ(s.cur.GetRowCount(), 5);
}

TEST(RowStore, DeletingAnUnwrittenInsertFreesItsSlot)
{
    Store s(4);
    s.insert(1, "a");
    s.cur.SetCachedUpdates(true);
    s.insert(2, "b");
    const TOCIRowRef r = s.rowWithId(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(s.cur.InsertedCount(), 2);
    // This insert was never written, so deleting it needs no hook call and takes it out of
    // InsertedCount.
    s.cur.DeleteRow(&*r);
    EXPECT_EQ(s.stateOf(r), rsFree);
    EXPECT_EQ(s.cur.InsertedCount(), 1);
    EXPECT_EQ(s.ids(), std::vector<int>{1});
}

TEST(RowStore, ApplyAnswersTable)
{
    struct Case {
        const char *what;
        std::vector<TOCIUpdateAction> answers;
        const char *message; // empty: no error
        bool aborted;
        bool pending;
        std::vector<int> ids; // after the apply
    };
    // The two pending changes are applied in order: first the edit of 2 to 20, then the insert of
    // 3.
    const Case cases[] = {
        {"all applied", {}, "", false, false, {1, 20, 3}},
        {"one skipped", {uaSkip, uaApplied}, "", false, true, {1, 20, 3}},
        {"retried until applied", {uaRetry, uaRetry, uaApplied}, "", false, false, {1, 20, 3}},
        // The row written before the failure stays written; the rest goes.
        {"failure cancels what is unwritten",
         {uaApplied, uaFail},
         "内部エラー($128)",
         false,
         false,
         {1, 20}},
        {"abort cancels silently", {uaAbort}, "", true, false, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Store s(4);
        s.insert(1, "a");
        s.insert(2, "b");
        s.cur.SetCachedUpdates(true);
        s.edit(s.rowWithId(2), 20, "x");
        s.insert(3, "c");
        s.calls = 0;
        s.answers = c.answers;
        bool aborted = false;
        QString message;
        try {
            s.cur.ApplyUpdates(nullptr);
        } catch (const EOCIDBError &e) {
            message = e.message();
        } catch (const vn::db::EAbort &) {
            aborted = true;
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message));
        EXPECT_EQ(aborted, c.aborted);
        EXPECT_EQ(s.cur.UpdatesPending(), c.pending);
        EXPECT_EQ(s.ids(), c.ids);
    }
}

TEST(RowStore, UpdateErrorsGoToTheErrorHookOrOnToTheCaller)
{
    Store s(4);
    s.insert(1, "a");
    s.cur.SetCachedUpdates(true);
    s.edit(s.rowWithId(1), 10, "x");
    int failures = 0;
    // An exception from OnUpdateRow goes to OnUpdateRowError. uaRetry calls the row hook again, so
    // two failures and then a success give two entries in seen.
    s.cur.OnUpdateRow = [&](TOCICursor *, TOCIUpdateAction &a) {
        if (failures++ < 2)
            throw std::runtime_error("ORA-00001");
        a = uaApplied;
    };
    std::vector<std::string> seen;
    s.cur.OnUpdateRowError = [&](TOCICursor *, const std::exception &e, TOCIUpdateAction &a) {
        seen.push_back(e.what());
        a = uaRetry;
    };
    s.cur.ApplyUpdates(nullptr);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(s.stateOf(s.rowWithId(10)), rsModifyApplied);

    s.cur.CommitUpdates(nullptr);
    s.edit(s.rowWithId(10), 11, "y");
    s.cur.OnUpdateRow = [](TOCICursor *, TOCIUpdateAction &) { throw std::runtime_error("boom"); };
    s.cur.OnUpdateRowError = [](TOCICursor *, const std::exception &, TOCIUpdateAction &a) {
        // uaReRaise passes the original exception on to the caller, and the change stays pending
        // and rsModified.
        a = uaReRaise;
    };
    EXPECT_THROW(s.cur.ApplyUpdates(nullptr), std::runtime_error);
    EXPECT_TRUE(s.cur.UpdatesPending());
    EXPECT_EQ(s.stateOf(s.rowWithId(11)), rsModified);
}

TEST(RowStore, CachedUpdatesRefusedForLobColumnsAndSwitchingOffCancels)
{
    {
        TOCIVariable lob;
        lob.SetDataType(otCLOB);
        lob.Position = 1;
        TOCIDeadCursor cur;
        cur.AddVariable(&lob);
        cur.Open(nullptr, nullptr, 4, 0, false);
        // A CLOB column makes the store refuse cached updates, and the setting stays off.
        EXPECT_EQ(errorOf<EOCIDBError>([&] { cur.SetCachedUpdates(true); }), "内部エラー($123)");
        EXPECT_FALSE(cur.CachedUpdates());
    }
    Store s(4);
    s.insert(1, "a");
    s.cur.SetCachedUpdates(true);
    s.edit(s.rowWithId(1), 2, "b");
    // Switching cached updates off with a change pending cancels it: the row's id goes back from 2
    // to 1.
    s.cur.SetCachedUpdates(false);
    EXPECT_FALSE(s.cur.UpdatesPending());
    EXPECT_EQ(s.ids(), std::vector<int>{1});
}

TEST(RowStore, RecordNumbersAndBookmarkOrder)
{
    // With 3 slots per block and the work row at (0, 0), ids 1 and 2 sit at (0, 1) and (0, 2), and
    // id 3 starts block 1.
    Store s(3);
    for (int i = 1; i <= 7; ++i)
        s.insert(i, "x");
    // The work row took slot (0, 0): rows fill the slots after it.
    s.cur.SetRecNo(5);
    EXPECT_EQ(s.cur.GetRecNo(), 5);
    EXPECT_EQ(s.idAt(nullptr), 4);
    // Bookmarks compare by block first, so (0, 2) comes before (1, 0).
    const TOCIBookmark a{0, 2}, b{1, 0}, c{1, 0};
    EXPECT_EQ(s.cur.CompareBookmarks(&a, &b), -1);
    EXPECT_EQ(s.cur.CompareBookmarks(&b, &a), 1);
    EXPECT_EQ(s.cur.CompareBookmarks(&b, &c), 0);
    s.cur.Last(false);
    EXPECT_EQ(s.idAt(nullptr), 7);
    s.cur.Move(1);
    EXPECT_TRUE(s.cur.Eof);
    // After a move past the last row the record number stays 7. Eof counts as one position after
    // id 7, so Move(-3) from there lands on id 5.
    EXPECT_EQ(s.cur.GetRecNo(), 7);
    s.cur.Move(-3);
    EXPECT_EQ(s.idAt(nullptr), 5);
}

// The filter hook decides which rows moves and applies see; cancel and
// commit settle every row whatever it says.
TEST(RowStore, FilterHookHidesRowsFromMovesAndAppliesButNotFromCancel)
{
    Store s(4);
    for (int i = 1; i <= 6; ++i)
        s.insert(i, "x");
    s.cur.SetCachedUpdates(true);
    s.edit(s.rowWithId(3), 30, "y");
    s.edit(s.rowWithId(5), 51, "z");
    // The filter sees the cursor passed to it and reads that cursor's current row. Only even ids
    // are accepted, so the row edited to 30 is visible and the row edited to 51 is hidden.
    s.cur.OnFilterRow = [&](TOCICursor *c, bool &accept) {
        const TOCIBookmark row = static_cast<TOCIDeadCursor *>(c)->GetCurrentRow().value();
        accept = s.cur.GetValue(&row, 1).toInt() % 2 == 0;
    };
    EXPECT_EQ(s.ids(), (std::vector<int>{2, 30, 4, 6}));
    s.calls = 0;
    s.cur.ApplyUpdates(nullptr);
    EXPECT_EQ(s.calls, 1) << "only the row the filter lets through is written";
    // Cancel also restores the hidden row from 51 to 5. The row applied as 30 is not rolled back
    // and stays rsModifyApplied.
    s.cur.CancelUpdates(nullptr);
    s.cur.OnFilterRow = nullptr;
    EXPECT_EQ(s.ids(), (std::vector<int>{1, 2, 30, 4, 5, 6}));
    EXPECT_EQ(s.stateOf(s.rowWithId(30)), rsModifyApplied);
    EXPECT_EQ(s.stateOf(s.rowWithId(5)), rsUnchanged);
}

TEST(RowStore, JournalRecordsTwoStoresChangingOnTwoThreads)
{
    constexpr int kPerThread = 5000;
    // Both stores share one journal and change it at the same time from two threads.
    TOCIUpdatesJournal journal;
    Store a(50), b(50);
    for (Store *s : {&a, &b}) {
        s->cur.SetCachedUpdates(true);
        s->cur.SetJournal(&journal);
    }
    auto work = [&](Store &s, int base) {
        std::vector<TOCIBookmark> rows;
        for (int i = 0; i < kPerThread; ++i) {
            s.insert(base + i, "j");
            // Position right after InsertRow names the row just inserted; the edits below rely on
            // that.
            rows.push_back(s.cur.Position());
        }
        // Every second row is changed again: one more entry each.
        for (int i = 0; i < kPerThread; i += 2)
            s.edit(&rows[std::size_t(i)], base + i, "k");
    };
    std::thread ta(work, std::ref(a), 0);
    std::thread tb(work, std::ref(b), 100000);
    ta.join();
    tb.join();
    const auto entries = journal.Entries();
    // Each store adds 5000 inserts and 2500 edits, so there are 7500 entries per store and 15000
    // in all.
    ASSERT_EQ(entries.size(), std::size_t(3 * kPerThread));
    // Sequence numbers are unique and in the order of the list.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].Sequence, quint32(i));
    int ofA = 0;
    for (const auto &e : entries)
        ofA += e.Cursor == &a.cur;
    EXPECT_EQ(ofA, kPerThread * 3 / 2);

    // Cancelling on one thread while the other commits leaves no entry of
    // either behind.
    std::thread ca([&] { a.cur.CancelUpdates(nullptr); });
    std::thread cb([&] {
        b.cur.ApplyUpdates(nullptr);
        b.cur.CommitUpdates(nullptr);
    });
    ca.join();
    cb.join();
    // Cancel in one store and commit in the other both remove that store's entries from the shared
    // journal.
    EXPECT_EQ(journal.Count(), 0);
    EXPECT_EQ(a.cur.GetRowCount(), 0);
    EXPECT_EQ(b.cur.GetRowCount(), kPerThread);
    // The store is still in cached mode after the commit, so a new insert adds one entry, and
    // Close removes it again.
    b.insert(7, "k");
    EXPECT_EQ(journal.Count(), 1);
    b.cur.Close();
    EXPECT_EQ(journal.Count(), 0);
}
