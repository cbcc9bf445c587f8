/*
 * Tests a constraint host layered over an in-memory dataset. Record, field and default expressions
 * are compiled at Open, checked on Post, on field assignment and on new records, and dropped again
 * at Close. Failures surface as EOCIDBError messages prefixed with the dataset's Name. The later
 * tests drive the provider support object, whose statement, transaction and error-code hooks are
 * std::function members that the tests fill with lambdas. Each test builds its own dataset, so the
 * only shared state is the filter clock, which the defaults test pins and then clears.
 */
#include "memdataset.h"
#include "test_filter_support.h"

#include "access/odora.h"
#include "access/odoraConstr.h"
#include "access/odoraFilterHost.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vn::db;
using namespace vn::access;

namespace
{

using ConstrDataSet = TOCIConstraintHost<MemDataSet>;

using filtertest::dt;

// ID NAME PRICE DUE with persistent fields, so that constraints and
// defaults can be set before opening, and a calculated TOTAL.
std::unique_ptr<ConstrDataSet> makeItems()
{
    // The column list describes the stored rows; the fields added below are persistent, so
    // field-level constraints and defaults exist before Open compiles them.
    auto ds = std::make_unique<ConstrDataSet>(std::vector<MemDataSet::Column>{
        {"ID", ftInteger}, {"NAME", ftString, 20}, {"PRICE", ftFloat}, {"DUE", ftDateTime}});
    ds->Name = QStringLiteral("Items");
    // Persistent fields mirror the columns one to one, and only the string gets a size of 20 to
    // match its column.
    for (const auto &[name, type] : std::vector<std::pair<QString, TFieldType>>{
             {"ID", ftInteger}, {"NAME", ftString}, {"PRICE", ftFloat}, {"DUE", ftDateTime}}) {
        auto f = CreateFieldOfType(type, type == ftString ? 20 : 0);
        f->FieldName = name;
        ds->AddField(std::move(f));
    }
    // TOTAL has no column; it is calculated, which the calculated-default test relies on to
    // recompute it on every record.
    auto total = CreateFieldOfType(ftFloat, 0);
    total->FieldName = QStringLiteral("TOTAL");
    total->FieldKind = fkCalculated;
    ds->AddField(std::move(total));
    // Row 1 has every value, so record constraints that mention NAME = 'one' can succeed through
    // NAME.
    ds->AddRow({qint64(1), QStringLiteral("one"), 10.0, dt(2024, 1, 1)});
    // Row 2 leaves PRICE and DUE null, which gives the null cases for calculated defaults.
    ds->AddRow({qint64(2), QStringLiteral("two"), QVariant(), QVariant()});
    return ds;
}

// Runs f and returns the message of an EOCIDBError it raises; any other exception type propagates
// and fails the test.
std::string constraintErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EOCIDBError &e) {
        return e.message().toStdString();
    }
    // An empty string means f finished without a database error, which the tables below write as
    // "".
    return {};
}

} // namespace

TEST(Constraints, RecordConstraintTable)
{
    // One record constraint, the PRICE written into record 1 before Post, and the expected
    // message.
    struct C {
        const char *constraint;
        QVariant price;
        const char *error; // empty: the post goes through
    };
    // Worked cases: 50 fails BETWEEN 1 AND 9, but the OR passes because record 1's NAME is 'one';
    // with AND NAME <> 'one' it fails. 60 * 2 = 120 is not < 100, so it is refused.
    const std::vector<C> cases = {
        {"PRICE > 0", 5.0, ""},
        {"PRICE > 0", -1.0, "Items: 内部エラー($165)"},
        // a constraint that is null for the record lets the post pass
        {"PRICE > 0", QVariant(), ""},
        {"PRICE BETWEEN 1 AND 9 OR NAME = 'one'", 50.0, ""},
        {"PRICE BETWEEN 1 AND 9 AND NAME <> 'one'", 50.0, "Items: 内部エラー($165)"},
        {"PRICE * 2 < 100", 60.0, "Items: 内部エラー($165)"},
    };
    for (const C &c : cases) {
        // A fresh dataset per case, so constraints pushed earlier never pile up.
        auto ds = makeItems();
        ds->Constraints().push_back({QString::fromUtf8(c.constraint), {}, {}, false});
        ds->Open();
        // Only a record-level constraint is compiled, so the flags hold cfRecord alone.
        EXPECT_EQ(ds->CompiledConstraints().Flags(), unsigned(cfRecord));
        ds->Edit();
        ds->FieldByName("PRICE")->SetValue(c.price);
        // Post is where record constraints run; the field assignment above does not check them.
        const std::string error = constraintErrorOf([&] { ds->Post(); });
        EXPECT_EQ(error, c.error) << c.constraint;
        // A refused post leaves the record being edited.
        EXPECT_EQ(ds->State(), *c.error ? dsEdit : dsBrowse) << c.constraint;
    }
}

TEST(Constraints, ImportedConstraintsAreOptionalAndMaySkipParseErrors)
{
    auto ds = makeItems();
    // The trailing true lets this imported expression, which does not parse, be skipped instead of
    // stopping Open.
    ds->Constraints().push_back({{}, QStringLiteral("PRICE >"), {}, true});
    ds->Constraints().push_back({{}, QStringLiteral("ID < 100"), {}, false});
    ASSERT_NO_THROW(ds->Open());
    // Only ID < 100 survives compilation.
    EXPECT_EQ(ds->CompiledConstraints().Count(), 1);
    ds->Edit();
    ds->FieldByName("ID")->SetAsInteger(500);
    // 500 breaks the imported constraint, so the Post is refused with the record-level message.
    EXPECT_EQ(constraintErrorOf([&] { ds->Post(); }), "Items: 内部エラー($165)");
    ds->Cancel();
    ds->Close();
    // Closing discards the compiled constraints, so the next Open compiles them again.
    EXPECT_EQ(ds->CompiledConstraints().Count(), 0);

    // A custom constraint that does not parse stops the open.
    auto bad = makeItems();
    // The skip flag does not help a custom constraint: its parse error aborts Open with $162 and
    // leaves the dataset closed.
    bad->Constraints().push_back({QStringLiteral("PRICE >"), {}, {}, true});
    EXPECT_EQ(constraintErrorOf([&] { bad->Open(); }), "Items: 内部エラー($162)");
    EXPECT_FALSE(bad->Active());
    // So does an imported one that is not from the dictionary.
    auto bad2 = makeItems();
    // A well-formed imported expression naming an unknown field also aborts Open, even with the
    // flag false.
    bad2->Constraints().push_back({{}, QStringLiteral("NOSUCH = 1"), {}, false});
    EXPECT_EQ(constraintErrorOf([&] { bad2->Open(); }), "Items: 内部エラー($162)");
}

TEST(Constraints, FieldConstraintsCheckTheNewValueThenTheFieldsOwnValidator)
{
    auto ds = makeItems();
    TField *name = ds->FieldByName("NAME");
    // "toolong" has 7 characters, so LENGTH(NAME) < 6 rejects it just as 'bad' is rejected by the
    // first term.
    name->CustomConstraint = QStringLiteral("NAME <> 'bad' AND LENGTH(NAME) < 6");
    std::vector<QString> validated;
    // The user's validator records every value it sees, to show when it runs and that it is
    // restored after Close.
    name->OnValidate = [&](TField *f) { validated.push_back(f->AsString()); };
    ds->Open();
    // A field's CustomConstraint compiles as a field-level check, so the flags hold cfField alone.
    EXPECT_EQ(ds->CompiledConstraints().Flags(), unsigned(cfField));
    ds->Edit();
    // The constraint is checked on assignment, before the value is stored.
    EXPECT_EQ(constraintErrorOf([&] { name->SetAsString(QStringLiteral("bad")); }),
              "Items: 内部エラー($166)");
    // The refused value never reached the record, so NAME still reads the stored 'one'.
    EXPECT_EQ(name->AsString(), QStringLiteral("one"));
    // The field's own validator runs only after its constraint passes, so it has not been called
    // yet.
    EXPECT_TRUE(validated.empty());
    EXPECT_EQ(constraintErrorOf([&] { name->SetAsString(QStringLiteral("toolong")); }),
              "Items: 内部エラー($166)");
    // A passing value reaches the validator exactly once.
    name->SetAsString(QStringLiteral("good"));
    EXPECT_EQ(validated, std::vector<QString>{QStringLiteral("good")});
    ds->Post();
    ds->Close();
    // Closing gives the field its own validator back.
    ASSERT_TRUE(static_cast<bool>(name->OnValidate));
    // Calling the restored handler directly adds a second entry, which shows it is the user's
    // lambda again.
    name->OnValidate(name);
    EXPECT_EQ(validated.size(), 2u);

    auto parse = makeItems();
    // An unparsable imported field constraint aborts Open with $163.
    parse->FieldByName("PRICE")->ImportedConstraint = QStringLiteral("PRICE >");
    EXPECT_EQ(constraintErrorOf([&] { parse->Open(); }), "Items: 内部エラー($163)");
    // The failed Open leaves no validator installed on other fields.
    EXPECT_FALSE(static_cast<bool>(parse->FieldByName("ID")->OnValidate));
}

TEST(Constraints, DefaultsFillNewRecords)
{
    // The clock is pinned so that FIRST DAY OF NEXT MONTH resolves to a fixed date.
    SetOCIFilterClock([] { return DateTimeFromQt(QDateTime(QDate(2024, 1, 31), QTime(13, 45))); });
    auto ds = makeItems();
    ds->FieldByName("NAME")->DefaultExpression = QStringLiteral("'new'");
    ds->FieldByName("PRICE")->DefaultExpression = QStringLiteral("10 * 2");
    ds->FieldByName("DUE")->DefaultExpression = QStringLiteral("FIRST DAY OF NEXT MONTH");
    // A NULL default is allowed and leaves the field null on new records.
    ds->FieldByName("ID")->DefaultExpression = QStringLiteral("NULL");
    ds->Open();
    // Only defaults were set, so the flags hold cfDefault alone.
    EXPECT_EQ(ds->CompiledConstraints().Flags(), unsigned(cfDefault));
    ds->Append();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QStringLiteral("new"));
    EXPECT_EQ(ds->FieldByName("PRICE")->AsFloat(), 20.0);
    EXPECT_EQ(ds->FieldByName("DUE")->Value().toDateTime(), dt(2024, 2, 1).toDateTime());
    EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
    ds->Cancel();
    // The pinned clock is cleared so later tests do not see it.
    SetOCIFilterClock({});

    struct D {
        const char *field, *expression, *error;
    };
    // Each default is rejected at Open with $164: a parse error, a string for a float, a
    // comparison for a date, and an unknown field.
    for (const D &d : std::vector<D>{{"PRICE", "'abc' +", "Items: 内部エラー($164)"},
                                     {"PRICE", "'abc'", "Items: 内部エラー($164)"},
                                     {"DUE", "ID = 1", "Items: 内部エラー($164)"},
                                     {"NAME", "NOSUCH", "Items: 内部エラー($164)"}}) {
        auto bad = makeItems();
        bad->FieldByName(QString::fromLatin1(d.field))->DefaultExpression =
            QString::fromUtf8(d.expression);
        EXPECT_EQ(constraintErrorOf([&] { bad->Open(); }), d.error) << d.expression;
    }

    // A default that fails while evaluating.
    auto failing = makeItems();
    // TO_NUMBER('x') compiles, since its types fit, but fails only when evaluated.
    failing->FieldByName("PRICE")->DefaultExpression = QStringLiteral("TO_NUMBER('x')");
    failing->Open();
    // Evaluating the default happens in Insert, which raises $167.
    EXPECT_EQ(constraintErrorOf([&] { failing->Insert(); }), "Items: 内部エラー($167)");
    // The failed Insert leaves no half-built record: the dataset stays in browse.
    EXPECT_EQ(failing->State(), dsBrowse);
}

TEST(Constraints, DefaultOfACalculatedFieldIsRecomputedEveryTime)
{
    auto ds = makeItems();
    // On a calculated field the default acts as the calculation, evaluated whenever the record is
    // shown.
    ds->FieldByName("TOTAL")->DefaultExpression = QStringLiteral("PRICE * 2 + ID");
    ds->Open();
    // Record 1: 10 * 2 + 1 = 21.
    EXPECT_EQ(ds->FieldByName("TOTAL")->AsFloat(), 21.0);
    ds->Next();
    // Record 2 has a null PRICE, so the whole expression is null.
    EXPECT_TRUE(ds->FieldByName("TOTAL")->IsNull());
    ds->Edit();
    ds->FieldByName("PRICE")->SetAsFloat(4);
    // The edit buffer recomputes at once: 4 * 2 + 2 = 10.
    EXPECT_EQ(ds->FieldByName("TOTAL")->AsFloat(), 10.0);
    ds->Post();
    ds->First();
    // Returning to record 1 recomputes from its own values, giving 21 again.
    EXPECT_EQ(ds->FieldByName("TOTAL")->AsFloat(), 21.0);
}

TEST(Constraints, FiltersAndConstraintsWorkTogether)
{
    // The constraint host wraps the filter host, so both features act on the same in-memory
    // dataset.
    TOCIConstraintHost<TOCIFilterHost<MemDataSet>> ds(
        std::vector<MemDataSet::Column>{{"ID", ftInteger}, {"PRICE", ftFloat}});
    ds.Name = QStringLiteral("Both");
    ds.AddRow({qint64(1), 1.0});
    ds.AddRow({qint64(2), 20.0});
    ds.Constraints().push_back({QStringLiteral("PRICE < 100"), {}, {}, false});
    ds.Open();
    ds.SetFilterText(QStringLiteral("PRICE > 5"));
    ds.SetFiltered(true);
    // The filter PRICE > 5 hides record 1, so record 2 is current.
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    ds.Edit();
    ds.FieldByName("PRICE")->SetAsFloat(500);
    // The constraint still runs on a filtered dataset, and the message takes this dataset's Name.
    EXPECT_EQ(constraintErrorOf([&] { ds.Post(); }), "Both: 内部エラー($165)");
    ds.Cancel();
}

TEST(Provider, ParameterNamesOfAStatement)
{
    // Worked parse: ':X' is inside quotes, :C and :E are in comments, and := is an assignment, so
    // none of them count. :B repeats :b without regard to case and is dropped, while :"d e" keeps
    // its quoted name with the space.
    EXPECT_EQ(OCIParseSQLParams(QStringLiteral(
                  "UPDATE T SET A = ':X', B = :b -- :C\n WHERE ID = :OLD_ID AND x := 1 "
                  "/* :E */ AND C = :\"d e\" AND D = :B")),
              (QStringList{QStringLiteral("b"), QStringLiteral("OLD_ID"), QStringLiteral("d e")}));
}

TEST(Provider, UpdateRecordFillsParametersAndReportsDeletedRows)
{
    MemDataSet delta(std::vector<MemDataSet::Column>{{"ID", ftInteger}, {"NAME", ftString, 20}});
    delta.Name = QStringLiteral("Delta");
    delta.AddRow({qint64(7), QStringLiteral("seven")});
    delta.Open();

    MemDataSet owner(std::vector<MemDataSet::Column>{{"ID", ftInteger}});
    owner.Name = QStringLiteral("Items");
    // The provider reports the owner's Name in its errors, as the deleted-row message below shows.
    TOCIProviderSupport provider(&owner);
    EXPECT_EQ(provider.PSGetQuoteChar(), QStringLiteral("\""));
    EXPECT_TRUE(provider.PSIsSQLBased());
    EXPECT_TRUE(provider.PSIsSQLSupported());
    // Without an update statement nothing is applied.
    EXPECT_FALSE(provider.PSUpdateRecord(ukModify, &delta));

    // The hook saves what it was given and returns the row count set in rows, so the test can pick
    // the result.
    QString ranSql;
    TParams ranParams;
    int rows = 1;
    provider.ExecuteStatement = [&](const QString &sql, const TParams &params) {
        ranSql = sql;
        ranParams = params;
        return rows;
    };
    // The :old_ID parameter takes the record's ID; it is found below as OLD_ID with its integer
    // type kept.
    provider.UpdateSQL[ukModify] = QStringLiteral("UPDATE T SET NAME = :NAME WHERE ID = :old_ID");
    EXPECT_TRUE(provider.PSUpdateRecord(ukModify, &delta));
    EXPECT_EQ(ranSql, provider.UpdateSQL[ukModify]);
    ASSERT_EQ(ranParams.Count(), 2);
    EXPECT_EQ(ranParams.ParamByName(QStringLiteral("NAME")).AsString(), QStringLiteral("seven"));
    EXPECT_EQ(ranParams.ParamByName(QStringLiteral("OLD_ID")).AsInteger(), 7);
    EXPECT_EQ(ranParams.ParamByName(QStringLiteral("OLD_ID")).DataType, ftInteger);

    // Zero affected rows are reported as a deleted row instead of a silent success.
    rows = 0;
    EXPECT_EQ(constraintErrorOf([&] { provider.PSUpdateRecord(ukModify, &delta); }),
              "Items: 対象レコードが他のユーザーにより削除されています。");

    // The event decides when it is there.
    provider.OnUpdateRecord = [](TDataSet *, TUpdateKind kind, TOCIUpdateAction &action) {
        // Once OnUpdateRecord is set, its action decides the result: uaApplied yields true and
        // uaSkip yields false.
        action = kind == ukDelete ? uaApplied : uaSkip;
    };
    EXPECT_TRUE(provider.PSUpdateRecord(ukDelete, &delta));
    EXPECT_FALSE(provider.PSUpdateRecord(ukInsert, &delta));
}

TEST(Provider, TransactionsAndReset)
{
    MemDataSet ds(std::vector<MemDataSet::Column>{{"ID", ftInteger}});
    ds.AddRow({qint64(1)});
    TOCIProviderSupport provider(&ds);
    // With no InTransaction hook set, the provider reports no transaction.
    EXPECT_FALSE(provider.PSInTransaction());
    // A hook that throws is also read as not in a transaction; PSInTransaction does not let the
    // exception out.
    provider.InTransaction = []() -> bool {
        throw vn::db::EDatabaseError(QStringLiteral("no connection"));
    };
    EXPECT_FALSE(provider.PSInTransaction());
    std::vector<std::string> calls;
    provider.InTransaction = [] { return true; };
    provider.StartTransaction = [&] { calls.push_back("start"); };
    provider.EndTransaction = [&](bool commit) { calls.push_back(commit ? "commit" : "rollback"); };
    EXPECT_TRUE(provider.PSInTransaction());
    provider.PSStartTransaction();
    provider.PSEndTransaction(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "rollback"}));

    int opens = 0;
    ds.AfterOpen = [&](TDataSet *) { ++opens; };
    // PSReset does nothing while the dataset is closed, so AfterOpen does not fire.
    provider.PSReset(); // closed: nothing to do
    EXPECT_EQ(opens, 0);
    ds.Open();
    provider.PSReset();
    // One open from Open and one from the reset, which reopens the dataset.
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(ds.Active());
    // The reset does not leave controls disabled.
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(Provider, UpdateExceptionsCarryTheServerCode)
{
    MemDataSet ds(std::vector<MemDataSet::Column>{{"ID", ftInteger}});
    TOCIProviderSupport provider(&ds);
    provider.OracleErrorCode = [](const std::exception &e) -> std::optional<int> {
        // Worked case: "ORA-00001: ..." gives mid(4, 5) = "00001", which toInt turns into 1.
        if (QString::fromUtf8(e.what()).startsWith(QLatin1String("ORA-")))
            return QString::fromUtf8(e.what()).mid(4, 5).toInt();
        return std::nullopt;
    };
    const vn::db::EDatabaseError server(QStringLiteral("ORA-00001: unique constraint violated"));
    const EUpdateError first =
        provider.PSGetUpdateException(server, std::make_exception_ptr(server), nullptr);
    EXPECT_EQ(first.message(), server.message());
    EXPECT_TRUE(first.Context.isEmpty());
    // The server code comes from the OracleErrorCode hook.
    EXPECT_EQ(first.ErrorCode, 1);
    EXPECT_EQ(first.PreviousError, 0);
    ASSERT_TRUE(first.OriginalException);
    EXPECT_THROW(std::rethrow_exception(first.OriginalException), vn::db::EDatabaseError);

    const vn::db::EDatabaseError local(QStringLiteral("local check"));
    // The first error is passed in as the previous one.
    const EUpdateError second =
        provider.PSGetUpdateException(local, std::make_exception_ptr(local), &first);
    EXPECT_EQ(second.ErrorCode, 0);
    // The message has no ORA- prefix, so the code is 0, and the previous error's code 1 is carried
    // over.
    EXPECT_EQ(second.PreviousError, 1);
    EXPECT_EQ(second.message(), QStringLiteral("local check"));
}
