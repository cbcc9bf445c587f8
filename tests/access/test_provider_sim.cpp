// Constraints, default expressions and provider operations of the program's
// query against the simulator: a post refused by a record or field
// constraint and accepted after the fix, a default filling a new record,
// statements run through the provider with and without a result set, and a
// transaction started and ended through it.

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "empsim.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

// Both arrays are template arguments of EmpSimTest, so they need static storage at namespace
// scope; the QString copy is for calls that take the database name as text.
constexpr char kProviderAlias[] = "VNPROVIDER";
constexpr char kProviderDbNameText[] = "PROVDB";
const QString kProviderDbName = QString::fromLatin1(kProviderDbNameText);
using Base = empsim::EmpSimTest<kProviderAlias, kProviderDbNameText>;

// The message of the layer's own error; anything else fails the test.
template <typename F> QString ociErrorOf(F &&f)
{
    // Runs f and returns the message of an EOCIDBError. Any other exception records a test failure
    // but still returns its text, so the comparison that follows shows what arrived. When f throws
    // nothing the result is an empty QString, which none of the expected messages equal, so a
    // missing error also fails.
    try {
        f();
    } catch (const EOCIDBError &e) {
        return e.message();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "not the layer's error: " << e.what();
        return QString::fromUtf8(e.what());
    }
    return QString();
}

class ProviderSim : public Base
{
protected:
    // Each call builds a new query owned by the caller. Its name is "qryTest" because the expected
    // error texts begin with the query's name. It is bound to the fixture's database by name and
    // made bidirectional, since a forward-only query refuses First.
    std::unique_ptr<TvnOraQuery> query(const QString &sql)
    {
        auto q = std::make_unique<TvnOraQuery>();
        q->Name = "qryTest";
        q->SetDatabaseName(kProviderDbName);
        q->SetSQLText(sql);
        q->SetUnidirectional(false);
        return q;
    }
    // "ID=NAME:AMT" for every row the server holds, in ID order.
    QStringList serverRows()
    {
        // A separate query on the same database, so the list shows what reached the server rather
        // than the tested query's buffer; the fixture starts with "1=Ann:10", "2=Ben:20" and
        // "3=Cid:30".
        auto q = query("select ID, NAME, AMT from EMP order by ID");
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->FieldByName("ID")->AsString() + "=" + q->FieldByName("NAME")->AsString() +
                       ":" + q->FieldByName("AMT")->AsString();
        return out;
    }

};

TEST_F(ProviderSim, RecordConstraintRefusesPostUntilFixed)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    // An entry of Constraints is a record constraint: it is compiled at Open and checked when the
    // record is posted, not when a field is set.
    q->Constraints().push_back({QStringLiteral("AMT > 0"), QString(), QString(), false});
    // Null passes, as in a CHECK constraint of the server.
    q->Constraints().push_back({QStringLiteral("AMT < NULL"), QString(), QString(), false});
    q->Open();
    // Open compiled the entries, so the record bit is set in the flags.
    EXPECT_EQ(q->CompiledConstraints().Flags() & cfRecord, unsigned(cfRecord));
    q->Edit();
    q->FieldByName("AMT")->SetAsFloat(-5);
    // AMT -5 fails "AMT > 0", so Post raises the layer's error prefixed with the query name.
    EXPECT_EQ(ociErrorOf([&] { q->Post(); }), QString("qryTest: 内部エラー($165)"));
    EXPECT_EQ(q->State(), dsEdit) << "a refused post keeps the record in edit";
    // Nothing was written: row 1 still holds 10.
    EXPECT_EQ(serverRows().first(), QString("1=Ann:10"));
    // The same edit is fixed and posted without a new Edit, and 5 passes both entries.
    q->FieldByName("AMT")->SetAsFloat(5);
    q->Post();
    EXPECT_EQ(q->State(), dsBrowse);
    EXPECT_EQ(serverRows().first(), QString("1=Ann:5"));
}

TEST_F(ProviderSim, FieldConstraintRefusesValue)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    q->Open();
    // The field constraint is set after Open had already compiled the constraints, so Compile must
    // run again or the constraint would never be checked.
    q->FieldByName("NAME")->CustomConstraint = QStringLiteral("NAME <> 'X'");
    q->CompiledConstraints().Compile();
    q->Edit();
    // A field constraint is checked when the value is set, so the SetAsString call itself raises,
    // before any Post.
    EXPECT_EQ(ociErrorOf([&] { q->FieldByName("NAME")->SetAsString("X"); }),
              QString("qryTest: 内部エラー($166)"));
    q->FieldByName("NAME")->SetAsString("Y");
    q->Post();
    EXPECT_EQ(serverRows().first(), QString("1=Y:10"));
}

TEST_F(ProviderSim, CustomConstraintThatDoesNotParseStopsOpen)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    // "AMT >" does not parse, so compiling it during Open fails.
    q->Constraints().push_back({QStringLiteral("AMT >"), QString(), QString(), false});
    EXPECT_EQ(ociErrorOf([&] { q->Open(); }), QString("qryTest: 内部エラー($162)"));
    EXPECT_FALSE(q->Active());
    // The failed Open leaves the connection not busy.
    EXPECT_EQ(db->BusyCount(), 0);
}

TEST_F(ProviderSim, DefaultExpressionFillsNewRecord)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    q->Open();
    // Like the field constraint, defaults given after Open need another Compile; "6 * 7" is
    // evaluated as 42 when the new record is made.
    q->FieldByName("AMT")->DefaultExpression = QStringLiteral("6 * 7");
    q->FieldByName("NAME")->DefaultExpression = QStringLiteral("'New'");
    q->CompiledConstraints().Compile();
    q->Append();
    EXPECT_EQ(q->FieldByName("AMT")->AsFloat(), 42.0);
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("New"));
    // ID has no default and must be set before posting.
    q->FieldByName("ID")->SetAsInteger(4);
    q->Post();
    EXPECT_EQ(serverRows().last(), QString("4=New:42"));
    // Editing an existing record leaves its values alone.
    q->First();
    q->Edit();
    // Row 1 keeps its AMT of 10; the default of 42 is not applied on Edit.
    EXPECT_EQ(q->FieldByName("AMT")->AsFloat(), 10.0);
    q->Cancel();
}

TEST_F(ProviderSim, ExecuteStatementWithAndWithoutResultSet)
{
    auto q = query("select ID from EMP");
    TParams params;
    // MINID is 2 and serves both statements below.
    params.CreateParam(ftInteger, "MINID", ptInput).SetValue(qint64(2));
    std::unique_ptr<TOCIQuery> rows;
    // A statement that returns rows gives -1 and hands the caller a query that is already open on
    // the same database; ID >= 2 yields Ben and Cid.
    EXPECT_EQ(q->PSExecuteStatement("select NAME from EMP where ID >= :MINID order by ID", params,
                                    &rows),
              -1);
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->Active());
    EXPECT_EQ(rows->DatabaseName(), kProviderDbName);
    QStringList names;
    for (; !rows->Eof(); rows->Next())
        names << rows->FieldByName("NAME")->AsString();
    EXPECT_EQ(names, (QStringList{"Ben", "Cid"}));
    rows.reset();

    // Without a result set the row count comes back: IDs 2 and 3 give 2.
    EXPECT_EQ(q->PSExecuteStatement("update EMP set AMT = 0 where ID >= :MINID", params), 2);
    EXPECT_EQ(serverRows(), (QStringList{"1=Ann:10", "2=Ben:0", "3=Cid:0"}));
    // The tested query was never opened, so no attachment remains after the statement.
    EXPECT_EQ(q->AttachCount(), 0) << "the statement lets the connection go";
    // A server error goes to the caller and the connection is let go all the same.
    EXPECT_THROW(q->PSExecuteStatement("update NOSUCH set A = 1", TParams()), std::exception);
    EXPECT_EQ(q->AttachCount(), 0);
}

TEST_F(ProviderSim, TransactionStartedAndEndedThroughProvider)
{
    auto q = query("select ID from EMP");
    // The table name comes from the query's text, and the quote character is the double quote.
    EXPECT_EQ(q->PSGetTableName(), QString("EMP"));
    EXPECT_EQ(q->PSGetQuoteChar(), QString("\""));
    EXPECT_FALSE(q->PSInTransaction());
    // Starting the transaction through the query also puts the database in a transaction.
    q->PSStartTransaction();
    EXPECT_TRUE(q->PSInTransaction());
    EXPECT_TRUE(db->GetInTransaction());
    EXPECT_EQ(q->PSExecuteStatement("delete from EMP where ID = 1", TParams()), 1);
    // false rolls back, so the deleted row 1 is still there and the three rows remain.
    q->PSEndTransaction(false);
    EXPECT_FALSE(q->PSInTransaction());
    EXPECT_EQ(q->AttachCount(), 0);
    EXPECT_EQ(serverRows().size(), 3) << "rolled back";

    q->PSStartTransaction();
    EXPECT_EQ(q->PSExecuteStatement("delete from EMP where ID = 1", TParams()), 1);
    // true commits, so row 1 stays deleted.
    q->PSEndTransaction(true);
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_EQ(serverRows(), (QStringList{"2=Ben:20", "3=Cid:30"})) << "committed";
}

TEST_F(ProviderSim, ProviderUpdateThroughTheUpdateSQL)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    // Outside an apply the record has no new values: each parameter takes
    // the field's old value ("OLD_" in any case).
    q->OwnUpdateSQL().SetSQL(skUpdate,
                             {"update EMP set AMT = AMT + 1 where ID = :old_ID and NAME = :NAME"});
    q->OwnUpdateSQL().SetSQL(skDelete, {"delete from EMP where ID = :OLD_ID"});
    q->Open();
    // The attach count of the open query is kept, so the checks below can show that the statements
    // return to it.
    const int attached = q->AttachCount();
    // With the old values ID 1 and NAME Ann, the update raises AMT from 10 to 11 and reports
    // success.
    EXPECT_TRUE(q->PSUpdateRecord(ukModify, q.get()));
    EXPECT_EQ(serverRows().first(), QString("1=Ann:11"));
    // The delete uses OLD_ID 1, so only rows 2 and 3 remain.
    EXPECT_TRUE(q->PSUpdateRecord(ukDelete, q.get()));
    EXPECT_EQ(serverRows(), (QStringList{"2=Ben:20", "3=Cid:30"}));
    // The row is gone now, as if another user had deleted it.
    EXPECT_EQ(ociErrorOf([&] { q->PSUpdateRecord(ukDelete, q.get()); }),
              QString("qryTest: 対象レコードが他のユーザーにより削除されています。"));
    EXPECT_EQ(q->AttachCount(), attached) << "the statements let the connection go";
}

TEST_F(ProviderSim, ProviderUpdateAsksTheUpdateRecordEventFirst)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    std::vector<TOCISQLKind> kinds;
    // PSUpdateRecord hands the event the dataset it was given. ukModify arrives as skUpdate,
    // ukInsert as skInsert and ukDelete as skDelete. Only uaApplied makes PSUpdateRecord return
    // true; uaSkip makes it return false.
    q->SetOnUpdateRecord([&](TDataSet *delta, TOCISQLKind kind, TOCIUpdateAction &action) {
        EXPECT_EQ(delta, q.get());
        kinds.push_back(kind);
        action = kind == skDelete ? uaApplied : uaSkip;
    });
    q->Open();
    EXPECT_FALSE(q->PSUpdateRecord(ukModify, q.get()));
    EXPECT_FALSE(q->PSUpdateRecord(ukInsert, q.get()));
    EXPECT_TRUE(q->PSUpdateRecord(ukDelete, q.get()));
    EXPECT_EQ(kinds, (std::vector<TOCISQLKind>{skUpdate, skInsert, skDelete}));
    // No update SQL ran, so all three rows are still there.
    EXPECT_EQ(serverRows().size(), 3) << "the event did the work, not the update SQL";
}

TEST_F(ProviderSim, FilterErrorGoesToTheLayersExceptionHandler)
{
    QStringList shown;
    // The handler collects each message. It is cleared before the checks, so later code gets the
    // default handling again.
    SetOCIExceptionHandler([&](const std::exception &e) { shown << QString::fromUtf8(e.what()); });
    auto q = query("select ID, NAME from EMP order by ID");
    q->Open();
    TOCIFilter *f = q->Filters().Add();
    // A name such as Ann is not a number, so evaluating the filter fails. The handler sees one
    // message, and no record passes the filter.
    f->SetText(QStringLiteral("TO_NUMBER(NAME) > 0"));
    f->SetActive(true);
    q->First();
    SetOCIExceptionHandler({});
    EXPECT_TRUE(q->Eof()) << "a failed filter refuses every record";
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(ProviderSim, QueryParametersAndTextThroughTheProvider)
{
    auto q = query("select NAME from EMP where ID = :ID");
    q->ParamByName("ID")->SetAsInteger(1);
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ann"));

    // PSGetParams returns a new TParams, owned by the caller, that holds each parameter's name and
    // current value.
    const std::unique_ptr<TParams> seen = q->PSGetParams();
    ASSERT_EQ(seen->Count(), 1);
    EXPECT_EQ(seen->Items(0).Name, QString("ID"));
    EXPECT_EQ(seen->Items(0).AsInteger(), 1);

    TParams none;
    // An empty set leaves the query open.
    q->PSSetParams(none);
    EXPECT_TRUE(q->Active()) << "no parameters change nothing";
    TParams next;
    next.CreateParam(ftInteger, "ID", ptInput).SetValue(qint64(3));
    // A new value closes the query, so the next Open uses ID 3.
    q->PSSetParams(next);
    EXPECT_FALSE(q->Active());
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Cid"));
    q->Close();

    // An empty text leaves the SQL unchanged.
    q->PSSetCommandText(QString());
    EXPECT_EQ(q->SQL().join(" "), QString("select NAME from EMP where ID = :ID"));
    // A non-empty text replaces the SQL; the ID parameter of the new text is set after the
    // replacement.
    q->PSSetCommandText("delete from EMP where ID = :ID");
    q->ParamByName("ID")->SetAsInteger(2);
    // PSExecute runs the delete, which touches one row, so RowsProcessed is 1.
    EXPECT_TRUE(q->PSExecute());
    EXPECT_EQ(q->RowsProcessed, 1);
    EXPECT_EQ(serverRows(), (QStringList{"1=Ann:10", "3=Cid:30"}));
}

TEST_F(ProviderSim, EndWithoutStartKeepsTheOpenQuerysConnection)
{
    auto q = query("select ID from EMP");
    q->Open();
    const int attached = q->AttachCount();
    ASSERT_GT(attached, 0);
    EXPECT_EQ(q->PSExecuteStatement("delete from EMP where ID = 3", TParams()), 1);
    // Ending a transaction that was never started rolls back the connection's work (the delete of
    // row 3) but keeps the open query attached and active.
    q->PSEndTransaction(false);
    EXPECT_EQ(q->AttachCount(), attached);
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(serverRows().size(), 3) << "the connection's work was rolled back";
}

TEST_F(ProviderSim, UpdateExceptionCarriesTheOracleCode)
{
    auto q = query("select ID from EMP");
    try {
        q->PSExecuteStatement("update NOSUCH set A = 1", TParams());
        FAIL() << "the statement should fail";
    } catch (const EOCINativeError &e) {
        // The native error is wrapped: ErrorCode is the number of "ORA-00942", which is 942, and a
        // null previous error gives PreviousError 0.
        const EUpdateError first = q->PSGetUpdateException(e, std::current_exception(), nullptr);
        EXPECT_EQ(first.ErrorCode, 942);
        EXPECT_EQ(first.PreviousError, 0);
        EXPECT_TRUE(first.message().contains("ORA-00942")) << first.message().toStdString();
        // Passing the first wrapper as the previous error copies its code, 942, into
        // PreviousError.
        const EUpdateError second =
            q->PSGetUpdateException(e, std::current_exception(), &first);
        EXPECT_EQ(second.PreviousError, 942);
    }
}

TEST_F(ProviderSim, ResetReadsTheServerAgain)
{
    auto q = query("select ID from EMP order by ID");
    q->Open();
    // Row 1 is deleted behind the query's back. PSReset reads again, so the first record is ID 2,
    // and the controls are enabled afterwards.
    fixtureSql("DELETE FROM EMP WHERE ID = 1");
    q->PSReset();
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 2);
    EXPECT_FALSE(q->ControlsDisabled());
}

TEST_F(ProviderSim, PersistentFieldsGetTheirConstraintsAndDefaultsOnOpen)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID");
    for (const auto &[name, type] : std::vector<std::pair<QString, TFieldType>>{
             {"ID", ftFloat}, {"NAME", ftString}, {"AMT", ftFloat}}) {
        // The persistent fields are made before Open. ID is a float field, and the string field
        // gets size 30.
        auto f = CreateFieldOfType(type, type == ftString ? 30 : 0);
        f->FieldName = name;
        q->AddField(std::move(f));
    }
    // A calculated field with a default expression is computed for each record: AMT 10 gives 20
    // and AMT 20 gives 40.
    auto bonus = CreateFieldOfType(ftFloat, 0);
    bonus->FieldName = QStringLiteral("BONUS");
    bonus->FieldKind = fkCalculated;
    bonus->DefaultExpression = QStringLiteral("AMT * 2");
    q->AddField(std::move(bonus));
    q->FieldByName("AMT")->DefaultExpression = QStringLiteral("7");
    q->FieldByName("NAME")->CustomConstraint = QStringLiteral("NAME <> 'X'");
    q->Open();
    // The defaults and the field constraint set before Open are compiled by it. No Constraints
    // entry exists, so the record bit stays clear.
    EXPECT_EQ(q->CompiledConstraints().Flags(), unsigned(cfField | cfDefault));
    // The calculated default follows every record it is computed for.
    EXPECT_EQ(q->FieldByName("BONUS")->AsFloat(), 20.0);
    q->Next();
    EXPECT_EQ(q->FieldByName("BONUS")->AsFloat(), 40.0);

    q->Append();
    EXPECT_EQ(q->FieldByName("AMT")->AsFloat(), 7.0);
    // The float 4 is written to the server and read back as "4".
    q->FieldByName("ID")->SetAsFloat(4);
    EXPECT_EQ(ociErrorOf([&] { q->FieldByName("NAME")->SetAsString("X"); }),
              QString("qryTest: 内部エラー($166)"));
    q->FieldByName("NAME")->SetAsString("Dee");
    q->Post();
    EXPECT_EQ(serverRows().last(), QString("4=Dee:7"));
    q->Close();
    // Close drops the compiled constraints: the flags and the count both become zero.
    EXPECT_EQ(q->CompiledConstraints().Flags(), 0u);
    EXPECT_EQ(q->CompiledConstraints().Count(), 0);
}

TEST_F(ProviderSim, InTransactionIsFalseWithoutConnection)
{
    // The database name matches no database, so the query reports no transaction.
    TvnOraQuery q;
    q.SetDatabaseName(QStringLiteral("NOSUCHDB"));
    EXPECT_FALSE(q.PSInTransaction());
}

} // namespace
