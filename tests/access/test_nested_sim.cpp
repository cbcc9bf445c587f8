// Datasets that read another dataset's cursors, and queries that follow
// their master's current record, against the simulator.

#include "empsim.h"

#include "access/odoraNested.h"

#include <gtest/gtest.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

constexpr char kNestedAlias[] = "VNNESTED";
constexpr char kNestedDbNameText[] = "NSDB";
using empsim::errorOf;

// Every value of one field, from the current record on.
QStringList columnNested(TDataSet &ds, const char *field)
{
    QStringList out;
    for (; !ds.Eof(); ds.Next())
        out << ds.FieldByName(field)->AsString();
    return out;
}

void makeCursor(TOciParam *p)
{
    p->SetODataType(otCursor);
    p->SetOParamType(odOut);
}

// A block that opens two cursors: A over the names, B over the amounts of
// the rows above :F.
constexpr const char *kTwoCursors =
    "begin open :A for select ID, NAME from EMP order by ID; "
    "open :B for select AMT from EMP where ID > :F order by ID; end;";

class NestedSim : public empsim::EmpSimTest<kNestedAlias, kNestedDbNameText>
{
protected:
    std::unique_ptr<TvnOraQuery> twoCursors(int above)
    {
        auto q = query(kTwoCursors);
        makeCursor(q->ParamByName("A"));
        makeCursor(q->ParamByName("B"));
        q->ParamByName("F")->SetAsInteger(above);
        return q;
    }
};

TEST_F(NestedSim, CursorParameterOpensWithItsQuery)
{
    auto q = twoCursors(1);
    TOCINestedDataSet amounts;
    amounts.Name = "nstAmounts";
    amounts.SetParamDataSet(q.get());
    amounts.SetParamName("B");
    EXPECT_EQ(amounts.DatabaseName(), q->DatabaseName());
    EXPECT_EQ(q->NestedDataSetOf("B"), &amounts);

    // B is claimed, so the query's own result is A; opening it opens B.
    q->Open();
    EXPECT_EQ(columnNested(*q, "NAME"), (QStringList{"Ann", "Ben", "Cid"}));
    ASSERT_TRUE(amounts.Active());
    EXPECT_EQ(columnNested(amounts, "AMT"), (QStringList{"20", "30"}));

    // Closing the query lets go of the cursors its next run replaces.
    q->Close();
    EXPECT_FALSE(amounts.Active());
    EXPECT_FALSE(amounts.Prepared());

    // The next open shows the rows of that run, not of the earlier one.
    q->ParamByName("F")->SetAsInteger(2);
    fixtureSql("UPDATE EMP SET AMT = 33 WHERE ID = 3");
    q->Open();
    EXPECT_EQ(columnNested(amounts, "AMT"), (QStringList{"33"}));
    q->Close();
}

TEST_F(NestedSim, BlockWithOnlyClaimedCursorsRunsForItsReaders)
{
    auto q = query("begin open :B for select AMT from EMP where ID > :F order by ID; end;");
    makeCursor(q->ParamByName("B"));
    q->ParamByName("F")->SetAsInteger(0);
    TOCINestedDataSet amounts;
    amounts.Assign(*q->ParamByName("B"));
    EXPECT_EQ(amounts.ParamDataSet(), q.get());
    EXPECT_EQ(amounts.ParamName(), QString("B"));

    // Opening the reader alone runs the block first.
    amounts.Open();
    EXPECT_EQ(columnNested(amounts, "AMT"), (QStringList{"10", "20", "30"}));
    EXPECT_FALSE(q->Active()) << "a block without a result of its own is executed";

    // Executing the block again re-opens the reader over the new cursor.
    q->ParamByName("F")->SetAsInteger(2);
    EXPECT_TRUE(q->ExecSQL());
    ASSERT_TRUE(amounts.Active());
    EXPECT_EQ(columnNested(amounts, "AMT"), (QStringList{"30"}));

    // Without a reader the cursor would be the block's own result.
    amounts.SetParamDataSet(nullptr);
    EXPECT_EQ(q->NestedDataSetOf("B"), nullptr);
    q->Open();
    EXPECT_EQ(columnNested(*q, "AMT"), (QStringList{"30"}));
}

TEST_F(NestedSim, ParameterKeyUnderBindByNumberIsItsIndex)
{
    auto q = query(kTwoCursors);
    q->SetParamBindMode(pbByNumber);
    ASSERT_EQ(q->Params().Count(), 3);
    makeCursor(q->Params().Items(0));
    makeCursor(q->Params().Items(1));
    q->Params().Items(2)->SetAsInteger(2);
    TOCINestedDataSet names;
    names.Assign(*q->Params().Items(0));
    EXPECT_EQ(names.ParamName(), QString("0"));
    // The first cursor is read by the nested dataset; the query shows B.
    q->Open();
    ASSERT_TRUE(names.Active());
    EXPECT_EQ(names.FieldByName("NAME")->AsString(), QString("Ann"));
    EXPECT_EQ(columnNested(*q, "AMT"), (QStringList{"30"}));

    // A reader that goes away closes the query; opened again, the first
    // cursor is the query's own.
    names.SetParamDataSet(nullptr);
    EXPECT_FALSE(names.Active());
    EXPECT_FALSE(q->Prepared());
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ann"));
}

TEST_F(NestedSim, NestedDataSetWithoutValidSourceIsRefused)
{
    auto q = twoCursors(0);
    // A nested-dataset field over a column that holds no cursor.
    auto plain = query("select ID, NAME from EMP order by ID");
    auto *idField = static_cast<TDataSetField *>(plain->AddField(std::make_unique<TDataSetField>()));
    idField->FieldName = "ID";
    plain->Open();
    ASSERT_EQ(idField->FieldNo, 1);
    TDataSetField orphan;

    struct Case {
        const char *name;
        std::function<void(TOCINestedDataSet &)> setUp;
    } cases[] = {
        {"no source at all", [](TOCINestedDataSet &) {}},
        {"parameter the query does not have",
         [&](TOCINestedDataSet &n) {
             n.SetParamDataSet(q.get());
             n.SetParamName("NOPE");
         }},
        {"parameter that is no cursor",
         [&](TOCINestedDataSet &n) {
             n.SetParamDataSet(q.get());
             n.SetParamName("F");
         }},
        {"master column without a cursor",
         [&](TOCINestedDataSet &n) { n.SetDataSetField(idField); }},
        {"field of no dataset", [&](TOCINestedDataSet &n) { n.SetDataSetField(&orphan); }},
    };
    for (const Case &c : cases) {
        TOCINestedDataSet n;
        n.Name = "nstBad";
        n.SetDatabaseName(QString::fromLatin1(kNestedDbNameText));
        c.setUp(n);
        EXPECT_TRUE(errorOf([&] { n.Open(); }).contains("nstBad: 内部エラー($186)")) << c.name;
        EXPECT_FALSE(n.Active()) << c.name;
        EXPECT_FALSE(n.Prepared()) << c.name;
        EXPECT_EQ(n.AttachCount(), 0) << c.name;
    }
    EXPECT_EQ(db->BusyCount(), 0);
}

TEST_F(NestedSim, ProviderParametersAreTheQuerysScalarInputs)
{
    auto q = twoCursors(1);
    TOCINestedDataSet amounts;
    amounts.SetParamDataSet(q.get());
    amounts.SetParamName("B");
    auto params = amounts.PSGetParams();
    ASSERT_EQ(params->Count(), 1) << "cursors are no provider parameters";
    EXPECT_EQ(params->Items(0).Name, QString("F"));
    EXPECT_EQ(params->Items(0).Value().toInt(), 1);

    TParams fresh;
    fresh.CreateParam(ftInteger, "F", ptInput).SetAsInteger(2);
    amounts.PSSetParams(fresh);
    amounts.Open();
    EXPECT_EQ(columnNested(amounts, "AMT"), (QStringList{"30"}));
}

// ---------------------------------------------------------------------------
// The query's master link

struct MasterDetail {
    std::unique_ptr<TvnOraQuery> master, detail;
    std::unique_ptr<TDataSource> source;
};

// A suite of its own needs an instance of its own: the fixture's state is
// per instance.
constexpr char kLinkAlias[] = "VNQLINK";
constexpr char kLinkDbNameText[] = "QLDB";

class QueryLinkSim : public empsim::EmpSimTest<kLinkAlias, kLinkDbNameText>
{
protected:
    MasterDetail link(const QString &detailSql)
    {
        MasterDetail m;
        m.master = query("select ID from EMP order by ID");
        m.master->SetUnidirectional(false);
        m.source = std::make_unique<TDataSource>(m.master.get());
        m.detail = query(detailSql);
        m.detail->SetDataSource(m.source.get());
        return m;
    }
};

TEST_F(QueryLinkSim, DetailIsReopenedOnlyWhileItIsOpen)
{
    MasterDetail m = link("select ID, NAME from EMP where ID = :ID");
    int opens = 0;
    m.detail->AfterOpen = [&](TDataSet *) { ++opens; };
    m.master->Open();
    m.master->Next();
    EXPECT_EQ(opens, 0) << "a closed detail stays closed";
    m.detail->Open();
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Ben"));
    m.master->Next();
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Cid"));
    EXPECT_EQ(opens, 2);

    // Closing the master leaves the detail on the values it had.
    m.master->Close();
    EXPECT_TRUE(m.detail->Active());
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Cid"));
}

TEST_F(QueryLinkSim, EditOfMasterFieldDoesNotMoveTheDetail)
{
    MasterDetail m = link("select NAME from EMP where ID = :ID");
    m.master->SetOnUpdateRecord([](TDataSet *, TOCISQLKind, TOCIUpdateAction &a) {
        a = uaApplied;
    });
    m.master->Open();
    m.detail->Open();
    m.master->Edit();
    m.master->FieldByName("ID")->SetAsInteger(3);
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Ann"));
    m.master->Post();
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Cid"))
        << "the posted record is a changed record";
}

TEST_F(QueryLinkSim, MasterMovePostsThePendingDetailEdit)
{
    MasterDetail m = link("select ID, NAME from EMP where ID = :ID");
    m.detail->SetUnidirectional(false);
    m.master->Open();
    m.detail->Open();
    m.detail->Edit();
    m.detail->FieldByName("NAME")->SetAsString("Anna");
    m.master->Next();
    EXPECT_EQ(m.detail->State(), dsBrowse);
    EXPECT_EQ(serverNames(), (QStringList{"Anna", "Ben", "Cid"}));
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Ben"));
}

TEST_F(QueryLinkSim, OwnValuesAndLinkFields)
{
    MasterDetail m = link("select ID, NAME from EMP where ID = :ID or NAME = :WHO");
    m.master->Open();
    QList<TField *> masterFields, detailFields;
    m.detail->GetDetailLinkFields(masterFields, detailFields);
    ASSERT_EQ(masterFields.size(), 1);
    EXPECT_EQ(masterFields[0], m.master->FieldByName("ID"));
    ASSERT_EQ(detailFields.size(), 0) << "the detail is closed: it has no fields yet";

    // A value set on the detail's own parameter stays; ID follows the master.
    m.detail->ParamByName("WHO")->SetAsString("Cid");
    m.detail->Open();
    m.detail->GetDetailLinkFields(masterFields, detailFields);
    ASSERT_EQ(detailFields.size(), 1);
    EXPECT_EQ(detailFields[0], m.detail->FieldByName("ID"));
    EXPECT_EQ(columnNested(*m.detail, "NAME"), (QStringList{"Ann", "Cid"}));
    m.master->Next();
    EXPECT_EQ(m.detail->FieldByName("NAME")->AsString(), QString("Ben"));
}

} // namespace
