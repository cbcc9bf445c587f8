// The program's query against the simulator: opening, moving, editing and
// posting through the generated update SQL, parameters, statements without
// rows and their error-retry hook, REF CURSOR results and the forward-only
// refusal.

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace vn::access;
using namespace vn::db;

namespace
{

using SimControlFn = int (*)(const char *, char *, size_t);
SimControlFn g_control = nullptr;
const char *const kAlias = "VNQUERY";
const QString kDbName = QStringLiteral("QRYDB");

std::string control(const std::string &command)
{
    char reply[65536] = {};
    const int rc = g_control(command.c_str(), reply, sizeof reply);
    EXPECT_EQ(rc, 0) << command << ": " << reply;
    return reply;
}

void fixtureSql(const std::string &sql)
{
    control(std::string("exec alias=") + kAlias + " user=SCOTT sql=\"" + sql + "\"");
}

template <typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

class QuerySim : public ::testing::Test
{
protected:
    static inline bool s_tried = false;
    static inline bool s_ready = false;

    void SetUp() override
    {
        if (!s_tried) {
            s_tried = true;
            prepare();
            s_ready = !HasFailure();
        }
        ASSERT_TRUE(s_ready) << "the simulator could not be prepared";
        control("fault.clear");
        fixtureSql("DELETE FROM EMP");
        for (const char *row : {"1, 'Ann', 10", "2, 'Ben', 20", "3, 'Cid', 30"})
            fixtureSql(std::string("INSERT INTO EMP (ID, NAME, AMT) VALUES (") + row + ")");
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(kDbName);
        db->SetServerName(kAlias);
        db->SetUserName("SCOTT");
        db->SetPassword("tiger");
        db->SilentMode = true;
        db->Open();
    }
    void TearDown() override
    {
        db.reset();
        if (s_ready) {
            control("fault.clear");
            control("resources.check");
        }
    }
    static void prepare()
    {
        FinalizeOCI();
        SetOCIOracleHome(QStringLiteral(SIM_HOME_DIR));
        InitOCI();
        void *h = dlopen(QFile::encodeName(OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        g_control = reinterpret_cast<SimControlFn>(dlsym(h, "vnsim_control"));
        dlclose(h);
        ASSERT_NE(g_control, nullptr);
        control(std::string("instance.create alias=") + kAlias + " profile=10.2.0.4 file=:memory:");
        for (const char *sql : {"CREATE USER SCOTT IDENTIFIED BY tiger", "GRANT CONNECT TO SCOTT",
                                "GRANT RESOURCE TO SCOTT"})
            control(std::string("exec alias=") + kAlias + " user=SYS sql=\"" + sql + "\"");
        fixtureSql("CREATE TABLE EMP (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30), "
                   "AMT NUMBER(14,2))");
    }
    static void TearDownTestSuite()
    {
        g_control = nullptr;
        FinalizeOCI();
    }

    std::unique_ptr<TvnOraQuery> query(const QString &sql)
    {
        auto q = std::make_unique<TvnOraQuery>();
        q->Name = "qryTest";
        q->SetDatabaseName(kDbName);
        q->SetSQLText(sql);
        return q;
    }
    // One column of every row the server holds, in ID order.
    QStringList serverNames()
    {
        auto q = query("select NAME from EMP order by ID");
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->FieldByName("NAME")->AsString();
        return out;
    }

    std::unique_ptr<TvnOraDatabase> db;
};

TEST_F(QuerySim, OpensNavigatesAndCountsFetchedRows)
{
    auto q = query("select ID, NAME, AMT from EMP order by ID;");
    q->FetchParams().SetRowsetSize(1);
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
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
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
    EXPECT_EQ(q->RecordCount(), 3);
    const TBookmark last = q->Bookmark();
    q->First();
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 1);
    EXPECT_LT(q->CompareBookmarks(q->Bookmark(), last), 0);
    q->GotoBookmark(last);
    EXPECT_EQ(q->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(q->BookmarkValid(last));
    q->Close();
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
    q->Cancel();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Bea"));

    q->Append();
    q->FieldByName("ID")->SetAsInteger(4);
    q->FieldByName("NAME")->SetAsString("Dan");
    q->Post();
    EXPECT_EQ(serverNames(), (QStringList{"Ann", "Bea", "Cid", "Dan"}));

    q->First();
    q->Delete();
    EXPECT_EQ(serverNames(), (QStringList{"Bea", "Cid", "Dan"}));
    EXPECT_EQ(db->BusyCount(), 0);
}

TEST_F(QuerySim, ReadOnlyOrNoWriterCannotModify)
{
    auto q = query("select ID from EMP");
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
    answer = uaFail;
    q->FieldByName("NAME")->SetAsString("Y");
    EXPECT_TRUE(errorOf([&] { q->Post(); }).contains("内部エラー($128)"));
    EXPECT_EQ(q->State(), dsEdit) << "a failed post leaves the edit open";
    EXPECT_EQ(db->BusyCount(), 0) << "and the busy counter down";
}

TEST_F(QuerySim, ParametersByNameAndNumber)
{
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
    q->ParamByName("Y")->SetAsInteger(2);
    q->SetSQLText("select NAME from EMP where ID = :y or ID = :y + 10");
    ASSERT_EQ(q->Params().Count(), 1) << "a repeated name is one parameter";
    EXPECT_EQ(q->ParamByName("Y")->AsInteger(), 2);
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ben"));
    EXPECT_TRUE(errorOf([&] { q->ParamByName("NOPE"); }).contains("NOPE"));
}

TEST_F(QuerySim, ExecSQLRunsOtherStatements)
{
    auto q = query("update EMP set AMT = AMT + :D where ID >= :F;");
    q->ParamByName("D")->SetAsInteger(5);
    q->ParamByName("F")->SetAsInteger(2);
    EXPECT_TRUE(q->ExecSQL());
    EXPECT_EQ(q->RowsProcessed, 2);
    EXPECT_EQ(q->GetStatementType(), 2);
    EXPECT_TRUE(q->Prepared());
    EXPECT_EQ(db->BusyCount(), 0);

    auto s = query("select ID from EMP");
    EXPECT_TRUE(errorOf([&] { s->ExecSQL(); }).contains("内部エラー($173)"));
}

TEST_F(QuerySim, ExecErrorHook)
{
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
    fixtureSql("UPDATE EMP SET NAME = 'Cy' WHERE ID = 3");
    q->Open();
    seen.clear();
    for (; !q->Eof(); q->Next())
        seen << q->FieldByName("NAME")->AsString();
    EXPECT_EQ(seen, (QStringList{"Cy"}));
}

TEST_F(QuerySim, ChangingSQLClosesAndUnprepares)
{
    auto q = query("select ID from EMP");
    q->Open();
    EXPECT_TRUE(q->Prepared());
    q->SetSQLText("select NAME from EMP order by ID");
    EXPECT_FALSE(q->Active());
    EXPECT_FALSE(q->Prepared());
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME")->AsString(), QString("Ann"));
}

TEST_F(QuerySim, FailedOpenLeavesConnectionIdle)
{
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

// A query over ALL_OBJECTS of the demo database needs the simulator's
// dictionary views, which it does not serve yet.
TEST_F(QuerySim, DISABLED_DictionaryQuery) {}

} // namespace

namespace
{

// Ten rows of array DML where the fourth one hits an existing key.
TEST_F(QuerySim, ArrayDmlSkipsFailingRow)
{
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
        db->ExecSQL("DELETE FROM EMP WHERE ID >= 10");
        auto q = query("insert into EMP (ID, NAME) values (:ID, :N)");
        TOciParam *id = q->ParamByName("ID");
        TOciParam *name = q->ParamByName("N");
        id->SetODataType(otInteger);
        name->SetODataType(otString);
        name->SetODataSize(10);
        id->SetArrayLen(10);
        name->SetArrayLen(10);
        for (int i = 0; i < 10; ++i) {
            id->SetValueAt(i, i == 3 ? 1 : 10 + i);
            name->SetValueAt(i, QString("R%1").arg(i));
        }
        std::vector<int> offsets;
        q->OnExecError = [&](TOCIStatementDataSet *, int times, int offset, const std::exception &,
                             TOCIExecAction &action) {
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

} // namespace
