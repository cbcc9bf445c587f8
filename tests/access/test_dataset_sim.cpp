// The dataset engine against the simulator: update errors and their
// answers, allowed operations, the update-handling guard, record numbers,
// blob streams and the connection's busy counter.

#include "access/dberrors.h"
#include "empsim.h"
#include "qtprint.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

// These names are namespace-scope arrays because they are passed as template arguments to
// empsim::EmpSimTest, and a string literal cannot be a template argument.
constexpr char kDatasetAlias[] = "VNDATASET";
constexpr char kDbName[] = "DSDB";
using DataSetSim = empsim::EmpSimTest<kDatasetAlias, kDbName>;
using empsim::errorOf;

// Each case appends ID 1, which the fixture's Ann already holds, so Post fails on the server and
// the handler chooses the answer. uaSkip swallows the failure, uaAbort raises its own text, and
// uaReRaise passes on the server's ORA-00001. In all three cases nothing reaches the table and the
// busy counter returns to zero.
TEST_F(DataSetSim, UpdateErrorAnswers)
{
    struct Case {
        TOCIUpdateAction answer;
        const char *error; // part of the raised text; empty when none
        QStringList server;
    } cases[] = {
        {uaSkip, "", {"Ann", "Ben", "Cid"}},
        {uaAbort, "Operation aborted", {"Ann", "Ben", "Cid"}},
        {uaReRaise, "ORA-00001", {"Ann", "Ben", "Cid"}},
    };
    for (const Case &c : cases) {
        auto q = query("select ID, NAME from EMP order by ID");
        int calls = 0;
        // The handler also checks that it receives the dataset itself and skInsert, because
        // posting an appended record is an insert.
        q->SetOnUpdateError([&](TOCIDataSet *ds, const std::exception &, TOCISQLKind kind,
                                TOCIUpdateAction &action) {
            EXPECT_EQ(ds, q.get());
            EXPECT_EQ(kind, skInsert);
            ++calls;
            action = c.answer;
        });
        q->SetUnidirectional(false);
        q->Open();
        q->Append();
        q->FieldByName("ID")->SetAsInteger(1);
        q->FieldByName("NAME")->SetAsString("Dup");
        // errorOf gives the text of whatever the lambda raised, or an empty string when nothing
        // was raised; the skip case depends on that empty result.
        const QString err = errorOf([&] { q->Post(); });
        EXPECT_EQ(calls, 1) << c.answer;
        // A case with an empty error text requires that nothing was raised at all, not merely some
        // unmatched text.
        if (*c.error)
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.error))) << err.toStdString();
        else
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        EXPECT_EQ(serverNames(), c.server) << c.answer;
        // The counter must be back at zero even after an answer that raised, so a failed post
        // leaves no busy mark on the connection.
        EXPECT_EQ(db->BusyCount(), 0) << c.answer;
    }
}

// A retry runs the same insert a second time. The handler frees ID 1 on its only call, so the
// second attempt succeeds and the new row is listed first, where Ann was.
TEST_F(DataSetSim, UpdateErrorRetryRunsTheUpdateAgain)
{
    auto q = query("select ID, NAME from EMP order by ID");
    int calls = 0;
    q->SetOnUpdateError(
        [&](TOCIDataSet *, const std::exception &, TOCISQLKind, TOCIUpdateAction &action) {
            ++calls;
            // The first answer frees the key; the second time nothing is wrong.
            db->ExecSQL("DELETE FROM EMP WHERE ID = 1");
            action = uaRetry;
        });
    q->SetUnidirectional(false);
    q->Open();
    q->Append();
    q->FieldByName("ID")->SetAsInteger(1);
    q->FieldByName("NAME")->SetAsString("New");
    q->Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(serverNames(), (QStringList{"New", "Ben", "Cid"}));
}

TEST_F(DataSetSim, OperationsOutsideAllowedAreRefused)
{
    auto q = query("select ID, NAME from EMP order by ID");
    // The mask keeps every kind except delete and insert, so edits are still allowed. This checks
    // that one refused kind does not block the others.
    q->AllowedOperations = skAllKinds & ~SQLKindBit(skDelete) & ~SQLKindBit(skInsert);
    q->SetUnidirectional(false);
    q->Open();
    EXPECT_TRUE(errorOf([&] { q->Delete(); }).contains("内部エラー($168)"));
    EXPECT_TRUE(errorOf([&] { q->Append(); }).contains("内部エラー($168)"));
    // After the refusals the dataset stays in browse on its first record; a refused Append does
    // not leave a half-made insert behind.
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1);
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Ada");
    q->Post();
    EXPECT_EQ(serverNames(), (QStringList{"Ada", "Ben", "Cid"}));
}

// While a record is being edited, neither the update object nor the update-record handler may be
// swapped; both raise $185. After Cancel the swap is accepted.
TEST_F(DataSetSim, UpdateHandlingCannotChangeWhileEditing)
{
    auto q = query("select ID, NAME from EMP order by ID");
    q->Open();
    q->Edit();
    TOCIUpdateSQL other;
    EXPECT_TRUE(errorOf([&] { q->SetUpdateObject(&other); }).contains("内部エラー($185)"));
    EXPECT_TRUE(errorOf([&] { q->SetOnUpdateRecord({}); }).contains("内部エラー($185)"));
    q->Cancel();
    q->SetUpdateObject(&other);
    EXPECT_EQ(q->GetUpdateObject(), &other);
    // Passing nullptr does not leave the dataset with no update object; it falls back to the
    // query's own update SQL.
    q->SetUpdateObject(nullptr);
    EXPECT_EQ(q->GetUpdateObject(), &q->OwnUpdateSQL());
}

TEST_F(DataSetSim, RecordNumbersAndSetRecNo)
{
    auto q = query("select ID from EMP order by ID");
    q->SetUnidirectional(false);
    q->Open();
    // Record numbers start at 1, and SetRecNo(3) lands on ID 3 because the rows are ordered by ID.
    EXPECT_EQ(q->RecNo(), 1);
    q->SetRecNo(3);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(q->RecNo(), 3);
    q->SetRecNo(2);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);
    q->SetRecNo(10); // beyond the rows, all fetched: no error
    EXPECT_EQ(q->RecordCount(), 3);
}

TEST_F(DataSetSim, RecordCountModes)
{
    auto q = query("select ID from EMP order by ID");
    // With one row per block, counting has to fetch the rows that are still unread. Even so, the
    // position must stay on the first record.
    q->FetchParams().SetRowsetSize(1);
    q->SetUnidirectional(false);
    int before = 0, after = 0;
    q->BeforeRecordCount = [&](TDataSet *) { ++before; };
    q->AfterRecordCount = [&](TDataSet *) { ++after; };
    q->Open();
    // In this mode every RecordCount call counts again, and each count fires the before and after
    // events once.
    q->RecordCountMode = cmExactAllways;
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1) << "counting keeps the position";
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    // Filtered: the rows are walked, only the visible ones count.
    q->SetFilterText("ID <> 2");
    q->SetFiltered(true);
    EXPECT_EQ(q->RecordCount(), 2);
}

TEST_F(DataSetSim, ExactCountOnOpenUsesCountQuery)
{
    // The query is forward-only by default, so the count goes through a separate count query. With
    // F = 2 it counts IDs 2 and 3, giving 2, while the descending order shows ID 3 first.
    auto q = query("select ID from EMP where ID >= :F order by ID desc");
    q->ParamByName("F")->SetAsInteger(2);
    q->RecordCountMode = cmExactOnOpen;
    q->Open(); // forward only: a walk would be refused, the count query is not
    EXPECT_EQ(q->ExactRecordCount(), 2);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    // ID 9 also satisfies ID >= 2. The on-open count stays at 2; switching to cmExactAllways
    // recounts and gives 3.
    db->ExecSQL("INSERT INTO EMP (ID) VALUES (9)");
    EXPECT_EQ(q->RecordCount(), 2) << "counted once, on open";
    q->RecordCountMode = cmExactAllways;
    EXPECT_EQ(q->RecordCount(), 3);
    q->Close();
    // After Close the exact count is reset to -1.
    EXPECT_EQ(q->ExactRecordCount(), -1);
}

// A string column can be read through a blob stream, while the numeric ID column is refused with
// the read-only LOB message.
TEST_F(DataSetSim, BlobStreamsByColumnType)
{
    auto q = query("select ID, NAME from EMP order by ID");
    q->Open();
    auto s = q->CreateBlobStream(q->FieldByName("NAME"), bmRead);
    ASSERT_TRUE(s);
    s->open(QIODevice::ReadOnly);
    EXPECT_EQ(s->readAll(), QByteArray("Ann"));
    EXPECT_TRUE(errorOf([&] {
                    q->CreateBlobStream(q->FieldByName("ID"), bmRead);
                }).contains("LOB項目は読込み専用です。"));
}

TEST_F(DataSetSim, RefreshReturnsToTheRecordByRowId)
{
    // Selecting ROWID makes it the key, and Refresh uses that key to find the same row again and
    // show its new name.
    auto q = query("select ROWID, ID, NAME from EMP order by ID");
    q->SetUnidirectional(false);
    q->Open();
    EXPECT_EQ(q->KeyFields(), QString("ROWID"));
    q->Next();
    db->ExecSQL("UPDATE EMP SET NAME = 'Bob' WHERE ID = 2");
    q->Refresh();
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Bob"));

    auto k = query("select ID, NAME from EMP order by ID");
    k->SetUnidirectional(false);
    k->Open();
    // When there is no key, Refresh cannot find the row again and settles on the first record,
    // here ID 1 rather than the last record.
    EXPECT_TRUE(k->KeyFields().isEmpty());
    k->Last();
    k->Refresh();
    EXPECT_EQ(k->FieldByName("ID")->AsInteger(), 1) << "no key: the first record";
}

// Timestamps fetched as the session writes them: the blank a signed year
// leaves for our era is dropped wherever the year stands, a year before
// Christ keeps its minus and one of our era its four digits; a mask the
// place cannot be told in keeps the text as the server wrote it. The text
// read is taken back as the same value.
TEST_F(DataSetSim, TimestampTextsDropTheBlankOfASignedYear)
{
    db->ExecSQL("CREATE TABLE STAMPS (K NUMBER PRIMARY KEY, TS TIMESTAMP(9), "
                "TZ TIMESTAMP(9) WITH TIME ZONE, TL TIMESTAMP(9) WITH LOCAL TIME ZONE)");
    db->ExecSQL("CREATE TABLE STAMPS_COPY AS SELECT K, TS, TZ FROM STAMPS WHERE 1 = 0");
    // The destructor drops both tables whenever the test body ends, so they do not outlive this
    // test.
    struct Drop {
        TOCICustomDatabase *db;
        ~Drop()
        {
            db->ExecSQL("DROP TABLE STAMPS");
            db->ExecSQL("DROP TABLE STAMPS_COPY");
        }
    } drop{db.get()};
    // With the session zone at +09:00, the local-time-zone column reads back the wall time exactly
    // as it was inserted.
    db->ExecSQL("ALTER SESSION SET TIME_ZONE = '+09:00'");
    db->ExecSQL("INSERT INTO STAMPS VALUES (1, TIMESTAMP '2026-12-16 10:20:30.123456789', "
                "TIMESTAMP '2026-12-16 10:20:30.123456789 +09:00', TIMESTAMP '2026-12-16 10:20:30.123456789')");
    // Row 2 holds the year -44 through the signed SYYYY mask; row 3 holds year 44 of our era. This
    // lets one mask show both signs.
    db->ExecSQL("INSERT INTO STAMPS VALUES (2, TO_TIMESTAMP('-0044-03-15 10:20:30.5', 'SYYYY-MM-DD HH24:MI:SS.FF'), "
                "TO_TIMESTAMP_TZ('-0044-03-15 10:20:30.5 -05:00', 'SYYYY-MM-DD HH24:MI:SS.FF TZH:TZM'), NULL)");
    db->ExecSQL("INSERT INTO STAMPS VALUES (3, TIMESTAMP '0044-03-15 00:00:00', NULL, NULL)");
    db->ExecSQL("COMMIT");
    // For example, row 2 under the unsigned YYYY mask reads 0044 with no minus. The NULL cells
    // read as empty texts.
    const struct {
        const char *timeStamp; // NLS_TIMESTAMP_FORMAT; the zoned one adds " TZR"
        QStringList ts, tz, tl;
    } cases[] = {
        {"SYYYY/MM/DD HH24:MI:SSXFF9",
         {"2026/12/16 10:20:30.123456789", "-0044/03/15 10:20:30.500000000", "0044/03/15 00:00:00.000000000"},
         {"2026/12/16 10:20:30.123456789 +09:00", "-0044/03/15 10:20:30.500000000 -05:00", ""},
         {"2026/12/16 10:20:30.123456789", "", ""}},
        {"DD.MM.SYYYY HH24:MI:SSXFF3",
         {"16.12.2026 10:20:30.123", "15.03.-0044 10:20:30.500", "15.03.0044 00:00:00.000"},
         {"16.12.2026 10:20:30.123 +09:00", "15.03.-0044 10:20:30.500 -05:00", ""},
         {"16.12.2026 10:20:30.123", "", ""}},
        {"YYYY-MM-DD HH24:MI:SSXFF3",
         {"2026-12-16 10:20:30.123", "0044-03-15 10:20:30.500", "0044-03-15 00:00:00.000"},
         {"2026-12-16 10:20:30.123 +09:00", "0044-03-15 10:20:30.500 -05:00", ""},
         {"2026-12-16 10:20:30.123", "", ""}},
        {"DD-MON-SYYYY HH24:MI:SSXFF3",
         {"16-DEC- 2026 10:20:30.123", "15-MAR--0044 10:20:30.500", "15-MAR- 0044 00:00:00.000"},
         {"16-DEC- 2026 10:20:30.123 +09:00", "15-MAR--0044 10:20:30.500 -05:00", ""},
         {"16-DEC- 2026 10:20:30.123", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeStamp);
        const QString mask = QString::fromLatin1(c.timeStamp);
        db->ExecSQL("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = '" + mask + "'");
        // The zoned mask is the plain mask followed by TZR, so the zoned texts match the plain
        // ones plus their zone.
        db->ExecSQL("ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = '" + mask + " TZR'");
        auto q = query("select K, TS, TZ, TL from STAMPS order by K");
        // The timestamp-string option makes AsString follow the session's format, which is why
        // each case's texts change with the mask.
        q->DataFormat().SetEnableTimeStampString(true);
        q->Open();
        QStringList ts, tz, tl;
        for (; !q->Eof(); q->Next()) {
            ts << q->FieldByName("TS")->AsString();
            tz << q->FieldByName("TZ")->AsString();
            tl << q->FieldByName("TL")->AsString();
        }
        EXPECT_EQ(ts, c.ts);
        EXPECT_EQ(tz, c.tz);
        EXPECT_EQ(tl, c.tl);
    }
    // The texts read, written into a copy, are the values they were read from.
    db->ExecSQL("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'DD.MM.SYYYY HH24:MI:SSXFF'");
    db->ExecSQL("ALTER SESSION SET NLS_TIMESTAMP_TZ_FORMAT = 'DD.MM.SYYYY HH24:MI:SSXFF TZR'");
    auto from = query("select K, TS, TZ from STAMPS order by K");
    from->DataFormat().SetEnableTimeStampString(true);
    from->Open();
    auto to = query("select K, TS, TZ from STAMPS_COPY");
    to->DataFormat().SetEnableTimeStampString(true);
    // The copy is made scrollable before the Append loop writes each row read from the source.
    to->SetUnidirectional(false);
    to->Open();
    for (; !from->Eof(); from->Next()) {
        to->Append();
        for (const char *name : {"K", "TS", "TZ"})
            to->FieldByName(name)->SetAsString(from->FieldByName(name)->AsString());
        to->Post();
    }
    db->ExecSQL("COMMIT");
    // TO_CHAR with a fixed signed mask compares the stored values themselves, independent of
    // whatever session format was last set.
    const QString held = "select TO_CHAR(TS, 'SYYYY-MM-DD HH24:MI:SS.FF9') || '|' || "
                         "TO_CHAR(TZ, 'SYYYY-MM-DD HH24:MI:SS.FF9 TZR') AS V from %1 order by K";
    const QStringList original = columnValues(held.arg("STAMPS"), "V");
    EXPECT_EQ(columnValues(held.arg("STAMPS_COPY"), "V"), original);
    // Row 2 is checked directly because matching rows alone would not show that the year before
    // Christ was stored.
    EXPECT_EQ(original.value(1), QString("-0044-03-15 10:20:30.500000000|-0044-03-15 10:20:30.500000000 -05:00"));
}

TEST_F(DataSetSim, FiltersAndLocate)
{
    auto q = query("select ID, NAME from EMP order by ID");
    q->SetUnidirectional(false);
    // The filter is set before Open, so the first walk already skips ID 1.
    q->SetFilterText("ID > 1");
    q->SetFiltered(true);
    q->Open();
    QStringList seen;
    for (; !q->Eof(); q->Next())
        seen << q->FieldByName("NAME")->AsString();
    EXPECT_EQ(seen, (QStringList{"Ben", "Cid"}));
    q->SetFiltered(false);
    q->First();
    // loCaseInsensitive lets "cid" match Cid; option 0 asks for an exact match.
    EXPECT_TRUE(q->Locate("NAME", "cid", loCaseInsensitive));
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    EXPECT_FALSE(q->Locate("NAME", "Nobody", 0));
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3) << "a failed search stays put";
    // Lookup returns NAME for ID 2 without moving the cursor away from ID 3.
    EXPECT_EQ(q->Lookup("ID", 2, "NAME").toString(), QString("Ben"));
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3) << "a lookup does not move";
}

// The edit and the delete stay in the cache until ApplyUpdates, and CommitUpdates clears the
// pending flag. A later CancelUpdates restores the applied value, Amy, rather than the server's
// original value.
TEST_F(DataSetSim, CachedUpdatesWaitForApply)
{
    auto q = query("select ID, NAME from EMP order by ID");
    q->SetUnidirectional(false);
    q->SetCachedUpdates(true);
    q->Open();
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Amy");
    q->Post();
    EXPECT_EQ(q->UpdateStatus(), usModified);
    q->Last();
    q->Delete();
    EXPECT_TRUE(q->GetUpdatesPending());
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"})) << "nothing written yet";
    q->ApplyUpdates();
    q->CommitUpdates();
    EXPECT_FALSE(q->GetUpdatesPending());
    EXPECT_EQ(serverNames(), (QStringList{"Amy", "Ben"}));

    q->First();
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Zoe");
    q->Post();
    q->CancelUpdates();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Amy"));
    EXPECT_FALSE(q->GetUpdatesPending());
}

// The manager is taken over only when the statement executes, and the database's current manager
// changes along with it.
TEST_F(DataSetSim, TransactionManagerTakesOverOnExecution)
{
    TOCITransactionManager tm;
    auto q = query("update EMP set AMT = 1 where ID = 1");
    q->SetTransactionManager(&tm);
    EXPECT_NE(db->CurrentTransactionManager(), &tm);
    q->ExecSQL();
    EXPECT_EQ(tm.DatabaseName(), dbName());
    EXPECT_EQ(db->CurrentTransactionManager(), &tm);
    q->Prepare();
    q->SetTransactionManager(nullptr);
    EXPECT_FALSE(q->Prepared()) << "changing the manager releases the statement";
    // The database's manager is reset so that it no longer points at tm, a local object, after
    // this test returns.
    db->SetTransactionManager(nullptr);
}

// A closed dataset treats any bookmark as invalid and reports two empty bookmarks as equal.
TEST_F(DataSetSim, InactiveBookmarksAreInvalid)
{
    auto q = query("select ID from EMP");
    EXPECT_FALSE(q->BookmarkValid(QByteArray(8, 0)));
    EXPECT_EQ(q->CompareBookmarks({}, {}), 0);
}

} // namespace
