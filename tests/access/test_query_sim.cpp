// The program's query against the simulator: opening, moving, editing and
// posting through the generated update SQL, parameters, statements without
// rows and their error-retry hook, REF CURSOR results and the forward-only
// refusal.

#include "access/dberrors.h"
#include "empsim.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

using namespace vn::access;
using namespace vn::db;

namespace
{

// As in the provider tests, these arrays are template arguments of EmpSimTest and so live at
// namespace scope.
constexpr char kQueryAlias[] = "VNQUERY";
constexpr char kQueryDbName[] = "QRYDB";
using QuerySim = empsim::EmpSimTest<kQueryAlias, kQueryDbName>;
using empsim::errorOf;

TEST_F(QuerySim, OpensNavigatesAndCountsFetchedRows)
{
    // The trailing semicolon is accepted. With a rowset of one, each Next fetches a single row, so
    // RecordCount counts the rows fetched so far: 1, 2, then 3.
    auto q = query("select ID, NAME, AMT from EMP order by ID;");
    q->FetchParams().SetRowsetSize(1);
    // These are the query's defaults: forward-only, where-all updates, no commit after an update,
    // and no trimming of strings.
    EXPECT_TRUE(q->Unidirectional());
    EXPECT_EQ(q->UpdateMode(), upWhereAll);
    EXPECT_FALSE(q->UpdateToCommit());
    EXPECT_FALSE(q->DataFormat().StrsTrim());
    q->Open();
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->Fields().Count(), 3);
    EXPECT_EQ(q->TableName(), QString("EMP"));
    QStringList seen;
    for (; !q->Eof(); q->Next()) {
        seen << q->FieldByName("NAME")->AsString();
        EXPECT_EQ(q->RecordCount(), seen.size()) << "rows fetched so far";
    }
    EXPECT_EQ(seen, (QStringList{"Ann", "Ben", "Cid"}));
    // After the loop reaches Eof, the current record is still the last one, ID 3.
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    // Once every row is fetched, the connection is no longer busy.
    EXPECT_EQ(db->BusyCount(), 0);
    q->Close();
    EXPECT_FALSE(q->Active());
}

TEST_F(QuerySim, EmptyResultIsEofAtOnce)
{
    auto q = query("select ID from EMP where ID > 100");
    q->Open();
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->RecordCount(), 0);
}

TEST_F(QuerySim, RewindingForwardOnlyQueryIsRefused)
{
    auto q = query("select ID from EMP order by ID");
    q->Open();
    // Two Next calls reach ID 3. A forward-only query then refuses Prior and First, and the record
    // stays at ID 3.
    q->Next();
    q->Next();
    EXPECT_TRUE(errorOf([&] { q->Prior(); }).contains("内部エラー($131)"));
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(errorOf([&] { q->First(); }).contains("内部エラー($131)"));
}

TEST_F(QuerySim, BidirectionalQueryMovesBothWays)
{
    auto q = query("select ID from EMP order by ID");
    q->SetUnidirectional(false);
    q->Open();
    q->Last();
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    // Last fetched every row, so RecordCount is 3.
    EXPECT_EQ(q->RecordCount(), 3);
    const TBookmark last = q->Bookmark();
    q->First();
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1);
    // The bookmark of ID 1 compares lower than the one of ID 3.
    EXPECT_LT(q->CompareBookmarks(q->Bookmark(), last), 0);
    q->GotoBookmark(last);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(q->BookmarkValid(last));
    q->Close();
    // Close makes every bookmark taken before it invalid.
    EXPECT_FALSE(q->BookmarkValid(last));
}

TEST_F(QuerySim, EditPostInsertDeleteThroughGeneratedUpdateSQL)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    q->SetUnidirectional(false);
    q->Open();
    ASSERT_TRUE(q->CanModify());
    q->Next();
    q->Edit();
    q->FieldByName("NAME")->SetAsString("Bea");
    q->Post();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Bea"));
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Bea", "Cid"}));

    q->Edit();
    q->FieldByName("NAME")->SetAsString("Zed");
    // Cancel restores the posted "Bea" and writes nothing to the server.
    q->Cancel();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Bea"));

    // The new row gets ID 4 and name Dan; AMT is left unset.
    q->Append();
    q->FieldByName("ID")->SetAsInteger(4);
    q->FieldByName("NAME")->SetAsString("Dan");
    q->Post();
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Bea", "Cid", "Dan"}));

    q->First();
    // Deleting the first record removes Ann on the server.
    q->Delete();
    EXPECT_EQ(serverNames(), (QStringList{"Bea", "Cid", "Dan"}));
    EXPECT_EQ(db->BusyCount(), 0);
}

TEST_F(QuerySim, ReadOnlyOrNoWriterCannotModify)
{
    auto q = query("select ID from EMP");
    // A read-only query cannot be modified, so Edit raises.
    q->SetReadOnly(true);
    q->Open();
    EXPECT_FALSE(q->CanModify());
    EXPECT_ANY_THROW(q->Edit());
}

TEST_F(QuerySim, UpdateRecordEventDecides)
{
    auto q = query("select ID, NAME from EMP order by ID");
    std::vector<TOCISQLKind> kinds;
    TOCIUpdateAction answer = uaApplied;
    // One Post makes the event run four times, in the order skLock, skLock, skUpdate, skUnlock.
    // The answer uaApplied means the event claims each step, so the server keeps Ann.
    q->SetOnUpdateRecord([&](TDataSet *, TOCISQLKind kind, TOCIUpdateAction &action) {
        EXPECT_GT(db->BusyCount(), 0) << "the connection is busy while a change is written";
        kinds.push_back(kind);
        action = answer;
    });
    q->Open();
    q->Edit();
    q->FieldByName("NAME")->SetAsString("X");
    q->Post();
    EXPECT_EQ(kinds, (std::vector<TOCISQLKind>{skLock, skLock, skUpdate, skUnlock}));
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Ben", "Cid"})) << "the event wrote nothing";

    q->Edit();
    // uaFail makes Post raise. The record stays in edit, and the busy counter returns to zero.
    answer = uaFail;
    q->FieldByName("NAME")->SetAsString("Y");
    EXPECT_TRUE(errorOf([&] { q->Post(); }).contains("内部エラー($128)"));
    EXPECT_EQ(q->State(), dsEdit) << "a failed post leaves the edit open";
    EXPECT_EQ(db->BusyCount(), 0) << "and the busy counter down";
}

TEST_F(QuerySim, ParametersByNameAndNumber)
{
    // X 1 and Y 1 select ID 1 or ID 2, giving Ann and Ben.
    auto q = query("select NAME from EMP where ID = :X or ID = :Y + 1 order by ID");
    ASSERT_EQ(q->Params().Count(), 2);
    q->ParamByName("X")->SetAsInteger(1);
    q->ParamByName("Y")->SetAsInteger(1);
    q->Open();
    QStringList seen;
    for (; !q->Eof(); q->Next())
        seen << q->FieldByName("NAME")->AsString();
    EXPECT_EQ(seen, (QStringList{"Ann", "Ben"}));
    q->Close();

    // Bound by number, the positions follow the text, so X comes first. X 3 and Y 0 select ID 3 or
    // ID 1, and ID 1 sorts first, giving Ann.
    q->SetParamBindMode(pbByNumber);
    ASSERT_EQ(q->Params().Count(), 2);
    EXPECT_EQ(q->Params().Items(0)->Name(), QString("X"));
    q->Params().Items(0)->SetAsInteger(3);
    q->Params().Items(1)->SetAsInteger(0);
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ann"));
    q->Close();

    // Values carry over to the same names when the text changes.
    q->SetParamBindMode(pbByName);
    // The new text uses ":y" twice. The name matches Y regardless of case and forms one parameter
    // that keeps its value 2, so ID 2 or 12 gives Ben.
    q->ParamByName("Y")->SetAsInteger(2);
    q->SetSQLText("select NAME from EMP where ID = :y or ID = :y + 10");
    ASSERT_EQ(q->Params().Count(), 1) << "a repeated name is one parameter";
    EXPECT_EQ(q->ParamByName("Y")->AsInteger(), 2);
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ben"));
    // An unknown name raises an error whose text names the parameter.
    EXPECT_TRUE(errorOf([&] { q->ParamByName("NOPE"); }).contains("NOPE"));
}

TEST_F(QuerySim, ExecSQLRunsOtherStatements)
{
    // D 5 and F 2 add 5 to the rows with IDs 2 and 3, so two rows are processed. The statement
    // type is 2 here and 1 for the select in a later test.
    auto q = query("update EMP set AMT = AMT + :D where ID >= :F;");
    q->ParamByName("D")->SetAsInteger(5);
    q->ParamByName("F")->SetAsInteger(2);
    EXPECT_TRUE(q->ExecSQL());
    EXPECT_EQ(q->RowsProcessed, 2);
    EXPECT_EQ(q->GetStatementType(), 2);
    EXPECT_TRUE(q->Prepared());
    EXPECT_EQ(db->BusyCount(), 0);

    auto s = query("select ID from EMP");
    // ExecSQL refuses a statement that returns rows.
    EXPECT_TRUE(errorOf([&] { s->ExecSQL(); }).contains("内部エラー($173)"));
}

TEST_F(QuerySim, ExecErrorHook)
{
    // Each case gives the handler's answer, a piece of the expected error text, and the row count
    // expected when no error is raised (-1 means it is not checked).
    struct Case {
        TOCIExecAction answer;
        const char *error; // a part of the raised text; empty for success
        int rows;
    } cases[] = {
        {eaSkip, "", 0},
        {eaApplied, "", 1},
        {eaFail, "内部エラー($158)", -1},
        {eaAbort, "Operation aborted", -1},
        {eaReRaise, "ORA-00001", -1},
    };
    for (const Case &c : cases) {
        // ID 1 already exists, so every case hits ORA-00001 and calls the handler once. The
        // handler is first offered eaReRaise: eaSkip reports 0 rows, eaApplied reports 1, and the
        // rest raise.
        auto q = query("insert into EMP (ID, NAME) values (:ID, 'dup')");
        q->ParamByName("ID")->SetAsInteger(1);
        int calls = 0;
        q->OnExecError = [&](TOCIStatementDataSet *sender, int, int, const std::exception &,
                             TOCIExecAction &action) {
            EXPECT_EQ(sender, q.get());
            EXPECT_EQ(action, eaReRaise);
            ++calls;
            action = c.answer;
        };
        // The EXPECT_TRUE inside the lambda is only reached when ExecSQL does not throw.
        const QString err = errorOf([&] { EXPECT_TRUE(q->ExecSQL()); });
        EXPECT_EQ(calls, 1) << c.answer;
        if (*c.error)
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.error)))
                << c.answer << ": " << err.toStdString();
        else
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        if (c.rows >= 0) {
            EXPECT_EQ(q->RowsProcessed, c.rows) << c.answer;
        }
        EXPECT_EQ(db->BusyCount(), 0);
    }

    // Retry after the handler removed the cause.
    auto q = query("insert into EMP (ID, NAME) values (1, 'new')");
    int calls = 0;
    q->OnExecError = [&](TOCIStatementDataSet *, int, int, const std::exception &,
                         TOCIExecAction &action) {
        ++calls;
        db->ExecSQL("DELETE FROM EMP WHERE ID = 1");
        action = eaRetry;
    };
    EXPECT_TRUE(q->ExecSQL());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(serverNames(), (QStringList{"new", "Ben", "Cid"}));

    // Without a handler the error goes on unchanged.
    auto r = query("insert into EMP (ID) values (2)");
    EXPECT_TRUE(errorOf([&] { r->ExecSQL(); }).contains("ORA-00001"));
}

TEST_F(QuerySim, RefCursorBlockOpensAsResult)
{
    // The text has two parameters. Declaring C as an output cursor makes Open use the cursor it
    // returns as the result; F 2 gives Ben and Cid.
    auto q = query("begin open :C for select ID, NAME from EMP where ID >= :F order by ID; end;");
    ASSERT_EQ(q->Params().Count(), 2);
    q->ParamByName("C")->SetODataType(otCursor);
    q->ParamByName("C")->SetOParamType(odOut);
    q->ParamByName("F")->SetAsInteger(2);
    q->Open();
    QStringList seen;
    for (; !q->Eof(); q->Next())
        seen << q->FieldByName("NAME")->AsString();
    EXPECT_EQ(seen, (QStringList{"Ben", "Cid"}));
    q->Close();

    // The open runs the block again: its rows are those of that run.
    q->ParamByName("F")->SetAsInteger(3);
    // The name is changed while the query is closed; reopening with F 3 shows "Cy".
    fixtureSql("UPDATE EMP SET NAME = 'Cy' WHERE ID = 3");
    q->Open();
    seen.clear();
    for (; !q->Eof(); q->Next())
        seen << q->FieldByName("NAME")->AsString();
    EXPECT_EQ(seen, (QStringList{"Cy"}));
}

TEST_F(QuerySim, DetailFollowsTheMastersRecord)
{
    auto master = query("select ID from EMP order by ID");
    master->SetUnidirectional(false);
    // The detail's :ID takes the master's current ID, so each move of the master reopens the
    // detail on the matching name: Ann, Ben, then Cid.
    TDataSource source(master.get());
    auto detail = query("select NAME from EMP where ID = :ID");
    detail->SetDataSource(&source);
    master->Open();
    detail->Open();
    EXPECT_EQ(detail->FieldByName("NAME")->AsString(), QString("Ann"));
    master->Next();
    EXPECT_EQ(detail->FieldByName("NAME")->AsString(), QString("Ben"));
    master->Last();
    EXPECT_EQ(detail->FieldByName("NAME")->AsString(), QString("Cid"));

    TDataSource back(detail.get());
    // Linking the master back to its detail would form a cycle, so SetDataSource raises.
    EXPECT_TRUE(errorOf([&] {
                    master->SetDataSource(&back);
                }).contains("データ間の循環参照は許されません"));
    detail->Close();
}

TEST_F(QuerySim, ChangingSQLClosesAndUnprepares)
{
    auto q = query("select ID from EMP");
    q->Open();
    EXPECT_TRUE(q->Prepared());
    // Changing the text closes the query and drops its preparation; the next Open prepares the new
    // text.
    q->SetSQLText("select NAME from EMP order by ID");
    EXPECT_FALSE(q->Active());
    EXPECT_FALSE(q->Prepared());
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ann"));
}

// A query set up in code before its connection is named, the way a window
// sets up its queries: a preparation asked for waits for Loaded, the text is
// scanned once under the bind mode given last, and parameter values given
// meanwhile reach the parameters of that scan.
TEST_F(QuerySim, LoadingDefersThePreparationAndTheScanToLoaded)
{
    TvnOraQuery q;
    q.BeginLoading();
    q.SetPrepared(true);
    q.SetDatabaseName("NOSUCHDB");
    q.SetSQLText("select NAME from EMP where ID = :X or ID = :Y order by ID");
    q.SetParamBindMode(pbByNumber);
    // The bind mode is set twice, and only the last one, by name, governs the scan done at Loaded.
    q.SetParamBindMode(pbByName);
    TOciParams given;
    // The values are given in the order Y then X. After the scan the parameters follow the text's
    // order, X then Y, and take their values by name.
    for (const auto &[name, value] : {std::pair{"Y", 3}, std::pair{"X", 1}}) {
        TOciParam *p = given.Add();
        p->SetName(QString::fromLatin1(name));
        p->SetAsInteger(value);
    }
    q.SetParams(given);
    EXPECT_FALSE(q.Prepared());
    EXPECT_TRUE(q.PreparedWanted);
    EXPECT_TRUE(q.ProcessedSQL().isEmpty()) << "nothing is scanned while loading";
    // The real database is named before Loaded, so the deferred preparation can succeed.
    q.SetDatabaseName(dbName());
    q.Loaded();
    EXPECT_FALSE(q.Loading());
    EXPECT_TRUE(q.Prepared());
    EXPECT_EQ(q.GetStatementType(), 1);
    ASSERT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.Params().Items(0)->Name(), QString("X")) << "in the order of the text";
    EXPECT_EQ(q.ParamByName("X")->AsInteger(), 1);
    EXPECT_EQ(q.ParamByName("Y")->AsInteger(), 3);
    q.Open();
    QStringList seen;
    for (; !q.Eof(); q.Next())
        seen << q.FieldByName("NAME")->AsString();
    // X 1 and Y 3 give Ann and Cid.
    EXPECT_EQ(seen, (QStringList{"Ann", "Cid"}));
    q.Close();

    // A new text while loading replaces the scanned one, prepared or not.
    q.BeginLoading();
    q.SetSQLText("select ID from EMP where ID > :LOW");
    // Turning preparation off while loading leaves the query unprepared, but the new text is still
    // scanned, with one parameter and table EMP.
    q.SetPrepared(false);
    q.Loaded();
    EXPECT_FALSE(q.Prepared());
    EXPECT_EQ(q.ProcessedSQL(), QString("select ID from EMP where ID > :LOW"));
    ASSERT_EQ(q.Params().Count(), 1);
    EXPECT_EQ(q.TableName(), QString("EMP"));
}

// Loaded goes quiet when the preparation is called off and raises any other
// failure; either way the query leaves loading behind it.
TEST_F(QuerySim, LoadedSwallowsOnlyTheSilentAbort)
{
    {
        auto q = query("select ID from EMP");
        // BeforePrepare raises EAbort. Loaded ends quietly and leaves the query unprepared.
        q->BeforePrepare = [](TOCIDataSet *) { throw EAbort(); };
        q->BeginLoading();
        q->Prepare();
        EXPECT_EQ(errorOf([&] { q->Loaded(); }), QString());
        EXPECT_FALSE(q->Prepared());
        EXPECT_FALSE(q->Loading());
    }
    {
        auto q = query("select ID from EMP");
        q->BeginLoading();
        // An unknown database makes Loaded raise. Loading still ends, and the query opens once the
        // real name is back.
        q->SetDatabaseName("NOSUCHDB");
        q->Prepare();
        EXPECT_TRUE(errorOf([&] { q->Loaded(); }).contains("内部エラー($154)"));
        EXPECT_FALSE(q->Prepared());
        EXPECT_FALSE(q->Loading());
        q->SetDatabaseName(dbName());
        q->Open();
        EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1);
    }
}

TEST_F(QuerySim, FailedOpenLeavesConnectionIdle)
{
    // An unknown column fails the Open. The query is left inactive, unprepared, detached and not
    // busy.
    auto q = query("select NOPE from EMP");
    EXPECT_TRUE(errorOf([&] { q->Open(); }).contains("ORA-00904"));
    EXPECT_FALSE(q->Active());
    EXPECT_FALSE(q->Prepared());
    EXPECT_EQ(q->AttachCount(), 0);
    EXPECT_EQ(db->BusyCount(), 0);

    auto u = query("select ID from EMP");
    u->SetDatabaseName("NOSUCHDB");
    EXPECT_TRUE(errorOf([&] { u->Open(); }).contains("内部エラー($154)"));
}

// The demo database, created in a fresh folder, read through the dictionary
// the way the object list reads it.
TEST_F(QuerySim, DictionaryQueryOverTheDemoDatabase)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The two environment variables are set before the demo database opens and removed at the end
    // of the test.
    qputenv("VARNOLT_SIM_DIR", QFile::encodeName(folder.path()));
    qputenv("VARNOLT_SIM_SHOP_PASSWORD", "shop_pw");
    TvnOraDatabase demo;
    demo.SetDatabaseName(QStringLiteral("DEMODB"));
    demo.SetServerName(QStringLiteral("demo"));
    demo.SetUserName(QStringLiteral("SHOP"));
    demo.SetPassword(QStringLiteral("shop_pw"));
    demo.SilentMode = true;
    demo.Open();

    auto q = std::make_unique<TvnOraQuery>();
    q->Name = "qryObjects";
    q->SetDatabaseName(QStringLiteral("DEMODB"));
    q->SetSQLText("SELECT OBJECT_TYPE, COUNT(*) CNT FROM ALL_OBJECTS WHERE OWNER = :OWNER "
                  "GROUP BY OBJECT_TYPE ORDER BY OBJECT_TYPE");
    q->ParamByName("OWNER")->SetAsString(QStringLiteral("SHOP"));
    q->Open();
    QMap<QString, int> counts;
    for (; !q->Eof(); q->Next())
        counts[q->FieldByName("OBJECT_TYPE")->AsString()] = int(q->FieldByName("CNT")->AsInteger());
    // The counts per object type of the demo schema; sequences are only checked for a minimum.
    EXPECT_EQ(counts.value("TABLE"), 13);
    EXPECT_EQ(counts.value("VIEW"), 3);
    EXPECT_GE(counts.value("SEQUENCE"), 3);
    EXPECT_EQ(counts.value("PACKAGE"), 1);
    EXPECT_EQ(counts.value("PACKAGE BODY"), 1);
    EXPECT_EQ(counts.value("TRIGGER"), 1);
    q->Close();

    q->SetSQLText("SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OWNER = 'SHOP' "
                  "AND STATUS = 'INVALID' ORDER BY OBJECT_NAME");
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("OBJECT_NAME")->AsString(), QStringLiteral("ARCHIVE_ORDERS"));
    q->Close();
    qunsetenv("VARNOLT_SIM_DIR");
    qunsetenv("VARNOLT_SIM_SHOP_PASSWORD");
}

} // namespace

namespace
{

// Ten rows of array DML where the fourth one hits an existing key.
TEST_F(QuerySim, ArrayDmlSkipsFailingRow)
{
    // In each case ten rows are inserted in one call, and the fourth row, offset 3, reuses the
    // existing ID 1.
    struct Case {
        TOCIExecAction answer;
        bool ok;
        int rows;
        QStringList ids; // rows of the batch the server holds afterwards
    } cases[] = {
        {eaSkip, true, 9, {"10", "11", "12", "14", "15", "16", "17", "18", "19"}},
        {eaApplied, true, 10, {"10", "11", "12", "14", "15", "16", "17", "18", "19"}},
    };
    for (const Case &c : cases) {
        // Rows from 10 up are cleared first, so each case starts from the same state.
        db->ExecSQL("DELETE FROM EMP WHERE ID >= 10");
        auto q = query("insert into EMP (ID, NAME) values (:ID, :N)");
        TOciParam *id = q->ParamByName("ID");
        TOciParam *name = q->ParamByName("N");
        id->SetODataType(otInteger);
        name->SetODataType(otString);
        name->SetODataSize(10);
        // Each parameter holds ten values; the name values are at most 10 characters long.
        id->SetArrayLen(10);
        name->SetArrayLen(10);
        for (int i = 0; i < 10; ++i) {
            id->SetValueAt(i, i == 3 ? 1 : 10 + i);
            name->SetValueAt(i, QString("R%1").arg(i));
        }
        std::vector<int> offsets;
        q->OnExecError = [&](TOCIStatementDataSet *, int times, int offset, const std::exception &,
                             TOCIExecAction &action) {
            // The handler sees the batch size of 10 and the failing offset 3, once. eaSkip counts
            // 9 rows and eaApplied counts 10, while the server holds the same nine rows either
            // way.
            EXPECT_EQ(times, 10);
            offsets.push_back(offset);
            action = c.answer;
        };
        EXPECT_EQ(q->ExecSQL(10, 0), c.ok);
        EXPECT_EQ(offsets, std::vector<int>{3}) << c.answer;
        EXPECT_EQ(q->RowsProcessed, c.rows) << c.answer;
        auto check = query("select ID from EMP where ID >= 10 order by ID");
        check->Open();
        QStringList ids;
        for (; !check->Eof(); check->Next())
            ids << check->FieldByName("ID")->AsString();
        EXPECT_EQ(ids, c.ids) << c.answer;
    }
}

// The user may set another decimal character in any SQL window: the server
// then writes numbers with it, and the program still reads every one whole.
TEST_F(QuerySim, NumbersReadWholeWhateverTheSessionsDecimalCharacter)
{
    // Each case pairs an expression with the text read back. -0.0015 reads as "-.0015", without a
    // leading zero.
    const struct {
        const char *expression;
        const char *text;
    } cases[] = {
        {"1.5", "1.5"},
        {"-0.0015", "-.0015"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
        {"1.5E-100", "1.5E-100"},
        {"42", "42"},
    };
    // Each string sets the session's decimal character as its first character, and every number is
    // still read with ".".
    for (const char *chars : {".,", ",.", ";:"}) {
        auto nls = query(QString("alter session set NLS_NUMERIC_CHARACTERS = '%1'").arg(chars));
        nls->ExecSQL();
        for (const auto &c : cases) {
            auto q = query(QString("select %1 N from DUAL").arg(c.expression));
            q->Open();
            EXPECT_EQ(q->FieldByName("N")->AsString(), QString(c.text)) << chars << " " << c.expression;
        }
        // Output numbers of size 64 also come back as "2.25" and "7" under each setting.
        auto out = query("begin :R := 2.25; :I := 7; end;");
        out->ParamByName("R")->SetODataType(otNumber);
        out->ParamByName("R")->SetODataSize(64);
        out->ParamByName("R")->SetOParamType(odOut);
        out->ParamByName("I")->SetODataType(otNumber);
        out->ParamByName("I")->SetODataSize(64);
        out->ParamByName("I")->SetOParamType(odOut);
        out->ExecSQL();
        EXPECT_EQ(out->ParamByName("R")->AsString(), QString("2.25")) << chars;
        EXPECT_EQ(out->ParamByName("R")->AsFloat(), 2.25) << chars;
        EXPECT_EQ(out->ParamByName("I")->AsString(), QString("7")) << chars;
    }
    // The server's own conversions keep the session's character.
    auto shown = query("select TO_CHAR(1.5) T from DUAL");
    shown->Open();
    EXPECT_EQ(shown->FieldByName("T")->AsString(), QString("1;5"));
}

} // namespace
