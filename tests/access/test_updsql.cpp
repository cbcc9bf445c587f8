// Generated update SQL: the exact statement texts, placeholders, parameter
// templates, quoting and the refusals, without a server.

#include "access/dberrors.h"
#include "access/odoraUpdateSQL.h"
#include "errorof.h"
#include "test_updsql_dataset.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

using Lines = QStringList;

// ID is the only key column; the other columns take the default flags pfInUpdate and pfInWhere.
// NOTE is a CLOB, which the expected texts keep out of SET and WHERE but put into inserts,
// pessimistic locks and refresh.
std::vector<UpdDataSet::Col> empColumns()
{
    return {
        {"ID", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey},
        {"NAME", ftString, otString, 30},
        {"AMT", ftFloat, otFloat},
        {"HIRED", ftDateTime, otDateTime},
        {"NOTE", ftMemo, otCLOB},
    };
}

// Each fixture holds one row (1, "Ann", 10.5, null, null) in the default table T; the null old
// HIRED is what produces IS NULL in the upWhereAll case.
struct Fixture {
    UpdDataSet ds{empColumns()};
    TOCIUpdateSQL upd;
    Fixture()
    {
        ds.AddRow({qint64(1), QString("Ann"), 10.5, QVariant(), QVariant()});
        // Open runs the dataset's AfterOpen handler, which gives the fields their provider flags
        // and variable types.
        ds.Open();
        upd.SetDataSet(&ds);
    }
};

using vntest::errorOf;

} // namespace

// Settings of a fresh update object with no dataset attached.
TEST(UpdateSQL, DefaultsAreOptimisticDeferredKeyOnlyWithReturning)
{
    TOCIUpdateSQL upd;
    EXPECT_EQ(upd.LockMode(), lmOptimistic);
    EXPECT_EQ(upd.LockPoint(), lpDeferred);
    EXPECT_EQ(upd.RefreshMode, rmReturning);
    EXPECT_EQ(upd.UpdateMode(), upWhereKeyOnly);
    EXPECT_TRUE(upd.UpdateChangedFields);
    EXPECT_EQ(upd.AutoBuildKinds, skAllKinds);
    EXPECT_EQ(upd.UserSQLKinds(), 0u);
    EXPECT_EQ(SQLKindName(skRefresh), "Refresh");
}

TEST(UpdateSQL, UpdateTextFollowsTheWhereStrategy)
{
    struct Case {
        const char *name;
        TUpdateMode mode;
        bool changedOnly;
        Lines expected;
    };
    // Only NAME changes (Ann to Bob), so with changed-only SET it is the single assignment; with
    // changed-only off, SET lists every pfInUpdate column except the CLOB, and WHERE still follows
    // the mode.
    const Case cases[] = {
        {"key only",
         upWhereKeyOnly,
         true,
         {"UPDATE T", "SET \"NAME\" = :\"NEW_NAME\"", "WHERE \"ID\" = :\"OLD_ID\""}},
        {"changed",
         upWhereChanged,
         true,
         {"UPDATE T", "SET \"NAME\" = :\"NEW_NAME\"",
          "WHERE \"ID\" = :\"OLD_ID\" AND \"NAME\" = :\"OLD_NAME\""}},
        // The null old HIRED is matched with IS NULL; the CLOB never takes part.
        {"all",
         upWhereAll,
         true,
         {"UPDATE T", "SET \"NAME\" = :\"NEW_NAME\"",
          "WHERE \"ID\" = :\"OLD_ID\" AND \"NAME\" = :\"OLD_NAME\" AND \"AMT\" = :\"OLD_AMT\" "
          "AND \"HIRED\" IS NULL"}},
        {"every updatable field",
         upWhereKeyOnly,
         false,
         {"UPDATE T",
          "SET \"ID\" = :\"NEW_ID\", \"NAME\" = :\"NEW_NAME\", \"AMT\" = :\"NEW_AMT\", "
          "\"HIRED\" = :\"NEW_HIRED\"",
          "WHERE \"ID\" = :\"OLD_ID\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case keeps mode settings and edit state from carrying over.
        Fixture f;
        f.upd.SetUpdateMode(c.mode);
        f.upd.UpdateChangedFields = c.changedOnly;
        f.ds.Edit();
        f.ds.FieldByName("NAME")->SetAsString("Bob");
        EXPECT_EQ(f.upd.GetSQL(skUpdate), c.expected);
        // Templates: old values go in, new values go in.
        TOciParam *oldId = f.upd.Templates(skUpdate).FindParam("OLD_ID");
        ASSERT_NE(oldId, nullptr);
        EXPECT_EQ(oldId->OParamType(), odIn);
        EXPECT_TRUE(oldId->IsCaseSensitive());
        EXPECT_EQ(oldId->ODataType(), otInteger);
        // HIRED's null old value is written as IS NULL, so no OLD_HIRED placeholder or template
        // exists even in upWhereAll.
        EXPECT_EQ(f.upd.Templates(skUpdate).FindParam("OLD_HIRED"), nullptr);
        // Cancel ends the edit before the fixture is destroyed.
        f.ds.Cancel();
    }
}

// AMT is a float column, yet its old-value template in the WHERE clause has string type.
TEST(UpdateSQL, FloatingOldValueInWhereTravelsAsText)
{
    Fixture f;
    f.upd.SetUpdateMode(upWhereAll);
    f.ds.Edit();
    f.ds.FieldByName("NAME")->SetAsString("Bob");
    f.upd.GetSQL(skUpdate);
    EXPECT_EQ(f.upd.Templates(skUpdate).FindParam("OLD_AMT")->ODataType(), otString);
}

TEST(UpdateSQL, OtherKindsTexts)
{
    struct Case {
        const char *name;
        TOCISQLKind kind;
        TOCILockMode lock;
        Lines expected;
    };
    // The optimistic lock select leaves out the CLOB, while the pessimistic one includes it and
    // adds FOR UPDATE NOWAIT; refresh is a BEGIN/END block selecting INTO NEW_ placeholders, and
    // unlock yields an empty list.
    const Case cases[] = {
        {"delete", skDelete, lmOptimistic, {"DELETE FROM T", "WHERE \"ID\" = :\"OLD_ID\""}},
        {"optimistic lock",
         skLock,
         lmOptimistic,
         {"SELECT \"ID\", \"NAME\", \"AMT\", \"HIRED\" FROM T", "WHERE \"ID\" = :\"OLD_ID\""}},
        {"pessimistic lock",
         skLock,
         lmPessimistic,
         {"SELECT \"ID\", \"NAME\", \"AMT\", \"HIRED\", \"NOTE\" FROM T",
          "WHERE \"ID\" = :\"OLD_ID\"", "FOR UPDATE NOWAIT"}},
        {"refresh",
         skRefresh,
         lmOptimistic,
         {"BEGIN",
          "SELECT \"ID\", \"NAME\", \"AMT\", \"HIRED\", \"NOTE\" INTO :\"NEW_ID\", "
          ":\"NEW_NAME\", :\"NEW_AMT\", :\"NEW_HIRED\", :\"NEW_NOTE\"",
          "FROM T", "WHERE \"ID\" = :\"OLD_ID\"", ";", "END;"}},
        {"unlock has no generator", skUnlock, lmPessimistic, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.upd.SetLockMode(c.lock);
        EXPECT_EQ(f.upd.GetSQL(c.kind), c.expected);
    }
    Fixture f;
    f.upd.GetSQL(skRefresh);
    // Refresh writes back through its NEW_ placeholders, so they are in/out templates.
    EXPECT_EQ(f.upd.Templates(skRefresh).FindParam("NEW_NOTE")->OParamType(), odInOut);
    // The lowercase lookup still finds the OLD_ID template, showing FindParam matches names
    // regardless of case.
    EXPECT_EQ(f.upd.Templates(skRefresh).FindParam("old_id")->OParamType(), odIn);
}

TEST(UpdateSQL, InsertTakesNonNullFieldsAndEmptyLobs)
{
    // Append leaves AMT and HIRED null, so they are left out of the column list.
    Fixture f;
    f.ds.Append();
    f.ds.FieldByName("ID")->SetAsInteger(2);
    f.ds.FieldByName("NAME")->SetAsString("Cy");
    // The CLOB is named even though it is null, with an EMPTY_CLOB() literal in place of a
    // placeholder.
    EXPECT_EQ(f.upd.GetSQL(skInsert), (Lines{"INSERT INTO T", "(\"ID\", \"NAME\", \"NOTE\")",
                                             "VALUES (:\"NEW_ID\", :\"NEW_NAME\", EMPTY_CLOB())"}));
    f.ds.Cancel();
}

TEST(UpdateSQL, InsertWithEveryFieldNullWritesNullIntoFirstOptionalColumn)
{
    // ID is required, and every field is null after Append; NAME, as the first column that is not
    // required, is listed with a NULL literal and CODE is left out.
    UpdDataSet ds({{"ID", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey, true},
                   {"NAME", ftString, otString, 30},
                   {"CODE", ftString, otString, 5}});
    ds.Open();
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    ds.Append();
    EXPECT_EQ(upd.GetSQL(skInsert), (Lines{"INSERT INTO T", "(\"NAME\")", "VALUES (NULL)"}));
    ds.Cancel();
}

TEST(UpdateSQL, InsertWithNothingToNameIsRefused)
{
    // With only a required column and every field null, no column can be named and generation
    // throws.
    UpdDataSet ds({{"ID", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey, true}});
    ds.Open();
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    ds.Append();
    EXPECT_EQ(errorOf([&] { upd.GetSQL(skInsert); }), "内部エラー($201)");
    ds.Cancel();
}

TEST(UpdateSQL, UpdateWithoutChangeSendsNothing)
{
    Fixture f;
    f.ds.Edit();
    // Setting NAME to its current value "Ann" is no change, so the update text is empty.
    f.ds.FieldByName("NAME")->SetAsString("Ann");
    EXPECT_TRUE(f.upd.GetSQL(skUpdate).isEmpty());
    f.ds.Cancel();
}

TEST(UpdateSQL, KeyOnlyWithoutKeyIsRefused)
{
    // No column has pfInKey, and the default key-only mode needs one, so delete generation throws
    // with the object name as prefix.
    UpdDataSet ds({{"NAME", ftString, otString, 30}});
    ds.AddRow({QString("x")});
    ds.Open();
    TOCIUpdateSQL upd;
    upd.setObjectName("upd");
    upd.SetDataSet(&ds);
    EXPECT_EQ(errorOf([&] { upd.GetSQL(skDelete); }), "upd: 内部エラー($174)");
    // Nothing half-made stays behind.
    EXPECT_TRUE(upd.GetSQL(skUnlock).isEmpty());
}

TEST(UpdateSQL, RowIdKeyFindsTheRowByItsOldRowIdAlone)
{
    // The 18-character ROWID value fits the column size of 18.
    UpdDataSet ds(
        {{"ROWID", ftString, otROWID, 18, pfInWhere | pfInKey}, {"NAME", ftString, otString, 30}});
    ds.AddRow({QString("AAAAAAAAAAAAAAAAAB"), QString("x")});
    ds.Open();
    TOCIUpdateSQL upd;
    upd.SetDataSet(&ds);
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("y");
    // With a ROWID key the WHERE clause holds only OLD_ROWID.
    EXPECT_EQ(upd.GetSQL(skUpdate), (Lines{"UPDATE T", "SET \"NAME\" = :\"NEW_NAME\"",
                                           "WHERE \"ROWID\" = :\"OLD_ROWID\""}));
    ds.Cancel();
}

// The table is the text the user's own query names, valid SQL as written;
// only the generated column names go through the quoting rule.
TEST(UpdateSQL, TableGoesInAsWrittenAndColumnsThroughTheQuotingRule)
{
    struct Case {
        QString table;
        QString origin;
        QString expectedTable;
        QString expectedColumn;
    };
    // Each table text comes back unchanged; an origin is wrapped in double quotes and an embedded
    // quote is doubled, so A"B becomes "A""B".
    const Case cases[] = {
        {"scott.emp", "My Col", "scott.emp", "\"My Col\""},
        {"SCOTT.\"My Table\"", "A\"B", "SCOTT.\"My Table\"", "\"A\"\"B\""},
        {"EMP; DROP TABLE X", "X", "EMP; DROP TABLE X", "\"X\""},
        {"\"A.B\".C", "c", "\"A.B\".C", "\"c\""},
        {"EMP@LOOPBACK", "K", "EMP@LOOPBACK", "\"K\""},
        {"scott.emp@remote", "K", "scott.emp@remote", "\"K\""},
        {"\"Emp\"@remote.world", "K", "\"Emp\"@remote.world", "\"K\""},
        {"社員_t", "社員番号", "社員_t", "\"社員番号\""},
        {"(select K from T where K > 0)", "K", "(select K from T where K > 0)", "\"K\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        UpdDataSet ds({{"K", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey}});
        ds.AddRow({qint64(1)});
        ds.table = c.table;
        ds.Open();
        // Origin is set after Open because the AfterOpen handler overwrites it with the column
        // name.
        ds.FieldByName("K")->Origin = c.origin;
        TOCIUpdateSQL upd;
        upd.SetDataSet(&ds);
        EXPECT_EQ(upd.GetSQL(skDelete), (Lines{"DELETE FROM " + c.expectedTable,
                                               "WHERE " + c.expectedColumn + " = :\"OLD_K\""}));
    }
    // An injected quoter is the one used.
    UpdDataSet ds({{"K", ftInteger, otInteger, 0, pfInUpdate | pfInWhere | pfInKey}});
    ds.AddRow({qint64(1)});
    ds.Open();
    TOCIUpdateSQL upd;
    // The quoter also wraps placeholder names, giving :[OLD_K].
    upd.QuoteIdentifier = [](const QString &n, bool) { return "[" + n + "]"; };
    upd.SetDataSet(&ds);
    // The name given to the update object replaces the dataset's T.
    upd.SetTableName("EMP");
    EXPECT_EQ(upd.GetSQL(skDelete), (Lines{"DELETE FROM EMP", "WHERE [K] = :[OLD_K]"}));
    // A table given to the update object goes in as given too.
    upd.SetTableName("scott.emp@remote");
    EXPECT_EQ(upd.GetSQL(skDelete).first(), "DELETE FROM scott.emp@remote");
}

TEST(UpdateSQL, LongNamesAreCutToThirtyWithTheFieldIndex)
{
    const QString name27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1";
    ASSERT_EQ(name27.size(), 27);
    std::vector<UpdDataSet::Col> cols;
    // Columns C0 to C10 take indexes 0 to 10, so the 27-character column lands at index 11.
    for (int i = 0; i < 11; ++i)
        cols.push_back(
            {QString("C%1").arg(i), ftInteger, otInteger, 0,
             TProviderFlags(i == 0 ? pfInUpdate | pfInWhere | pfInKey : pfInUpdate | pfInWhere)});
    cols.push_back({name27, ftString, otString, 10});
    UpdDataSet ds(cols);
    ds.Open();
    TField *longField = ds.FieldByName(name27);
    ASSERT_EQ(longField->Index(), 11);
    const QString oldName = TOCIUpdateSQL::PlaceholderName("OLD_", longField);
    // OLD_ plus 27 characters is 31, over 30; the suffix _$11 takes 4, leaving 30 − 4 − 4 = 22
    // characters of the name, ABCDEFGHIJKLMNOPQRSTUV.
    EXPECT_EQ(oldName, "OLD_ABCDEFGHIJKLMNOPQRSTUV_$11");
    EXPECT_EQ(oldName.size(), 30);
    // Names that fit stay whole with no index suffix.
    EXPECT_EQ(TOCIUpdateSQL::PlaceholderName("OLD_", ds.FieldByName("C3")), "OLD_C3");
}

TEST(UpdateSQL, GivenTextIsKeptAndNeverRegenerated)
{
    Fixture f;
    const Lines mine{"UPDATE T SET NAME = :NEW_NAME WHERE ID = :OLD_ID AND :VN_SAVE = 1"};
    // SetSQL from outside generation marks the kind as user text.
    f.upd.SetSQL(skUpdate, mine);
    EXPECT_EQ(f.upd.UserSQLKinds(), SQLKindBit(skUpdate));
    // A mode change, Invalidate and Disconnect all leave the user text in place.
    f.upd.SetUpdateMode(upWhereAll);
    f.upd.Invalidate(skUpdate);
    f.upd.Disconnect();
    EXPECT_EQ(f.upd.GetSQL(skUpdate), mine);
    // Other kinds are still generated.
    EXPECT_EQ(f.upd.GetSQL(skDelete).size(), 2);
}

TEST(UpdateSQL, GenerateHandlerMayWriteTheText)
{
    Fixture f;
    int calls = 0;
    // The handler is called before generating; clearing useDefault skips the built-in generator,
    // and text written with SetSQL during that call becomes the result.
    f.upd.OnSQLGenerate = [&](TOCIUpdateSQL *sender, TOCISQLKind kind, bool &useDefault) {
        ++calls;
        if (kind == skDelete) {
            sender->SetSQL(kind, {"DELETE FROM T WHERE ID = :OLD_ID"});
            useDefault = false;
        }
    };
    EXPECT_EQ(f.upd.GetSQL(skDelete), Lines{"DELETE FROM T WHERE ID = :OLD_ID"});
    // Written while generating, so it stays a generated kind.
    EXPECT_EQ(f.upd.UserSQLKinds(), 0u);
    // This handler clears useDefault without writing text, so lock generation throws, and it does
    // not count, leaving calls at the single delete.
    f.upd.OnSQLGenerate = [](TOCIUpdateSQL *, TOCISQLKind, bool &useDefault) {
        useDefault = false;
    };
    EXPECT_EQ(errorOf([&] { f.upd.GetSQL(skLock); }), "内部エラー($201)");
    EXPECT_EQ(calls, 1);
}

TEST(UpdateSQL, CanApplyFollowsLockModeAndPoint)
{
    struct Case {
        TOCILockMode mode;
        TOCILockPoint point;
        TOCISQLKind kind;
        quint8 options;
        bool expected;
    };
    // Optimistic locking applies only at lpImmediate with aoRecord, pessimistic locking at
    // lpImmediate with aoRecord or at lpDeferred without it, lmNone never locks or unlocks, and
    // updates apply in these settings.
    const Case cases[] = {
        // The defaults never run a lock.
        {lmOptimistic, lpDeferred, skLock, aoRecord, false},
        {lmOptimistic, lpDeferred, skLock, 0, false},
        {lmOptimistic, lpImmediate, skLock, aoRecord, true},
        {lmOptimistic, lpImmediate, skLock, 0, false},
        {lmPessimistic, lpImmediate, skLock, aoRecord, true},
        {lmPessimistic, lpDeferred, skLock, aoRecord, false},
        {lmPessimistic, lpDeferred, skLock, 0, true},
        {lmNone, lpImmediate, skLock, aoRecord, false},
        {lmNone, lpDeferred, skUnlock, aoRecord, false},
        {lmOptimistic, lpDeferred, skUnlock, aoRecord, true},
        {lmOptimistic, lpDeferred, skUpdate, 0, true},
    };
    TvnOraDatabase db;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.point) + " kind " +
                     std::to_string(c.kind) + " options " + std::to_string(c.options));
        Fixture f;
        f.ds.database = &db;
        f.upd.SetLockMode(c.mode);
        f.upd.SetLockPoint(c.point);
        // Apply stores the options first; an unconnected database makes
        // ApplyKind fail, which the cases that can apply show.
        bool applied = false;
        try {
            applied = f.upd.Apply(c.kind, c.options);
        } catch (const std::exception &) {
            applied = true;
        }
        EXPECT_EQ(applied, c.expected);
    }
    // Without a connection or a SELECT nothing applies.
    Fixture f;
    // The fixture dataset has no database yet.
    EXPECT_FALSE(f.upd.CanApply(skUpdate));
    f.ds.database = &db;
    f.ds.isSelect = false;
    // With a database but a non-SELECT dataset, CanApply stays false until update text is given
    // with SetSQL.
    EXPECT_FALSE(f.upd.CanApply(skUpdate));
    f.upd.SetSQL(skUpdate, {"UPDATE T SET NAME = :NEW_NAME WHERE ID = :OLD_ID"});
    EXPECT_TRUE(f.upd.CanApply(skUpdate));
}

TEST(UpdateSQL, SettingsCannotChangeWhileEditing)
{
    Fixture f;
    f.upd.setObjectName("upd");
    f.ds.Edit();
    // While the dataset is in edit, each setter throws and the old value stays.
    EXPECT_EQ(errorOf([&] { f.upd.SetLockMode(lmPessimistic); }), "upd: 内部エラー($185)");
    EXPECT_EQ(errorOf([&] { f.upd.SetUpdateMode(upWhereAll); }), "upd: 内部エラー($185)");
    EXPECT_EQ(errorOf([&] { f.upd.SetTableName("X"); }), "upd: 内部エラー($185)");
    EXPECT_EQ(f.upd.LockMode(), lmOptimistic);
    f.ds.Cancel();
    // After Cancel the same change is accepted.
    f.upd.SetLockMode(lmPessimistic);
    EXPECT_EQ(f.upd.LockMode(), lmPessimistic);
}

TEST(UpdateSQL, TableNameChangeRegenerates)
{
    Fixture f;
    EXPECT_EQ(f.upd.GetSQL(skDelete).first(), "DELETE FROM T");
    // Changing the table name discards the generated text, so the next GetSQL builds it again with
    // the new table.
    f.upd.SetTableName("SCOTT.EMP");
    EXPECT_EQ(f.upd.GetSQL(skDelete).first(), "DELETE FROM SCOTT.EMP");
}
