// The connection component and its transaction manager against the
// simulator: logon, logoff, lost sessions, savepoints and worker threads.

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraStatement.h"
#include "errorof.h"
#include "simhost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <sstream>
#include <thread>

using namespace vn::access;

namespace
{

const char kAlias[] = "VNCONN";
using Sim = simhost::SimSuite<kAlias>;

void fixtureSql(const std::string &sql, const char *user = "SYS")
{
    Sim::execAs(user, sql);
}

// The statements, transaction calls, commits and rollbacks the server
// received since the last clear, as "kind: text".
std::vector<std::string> received()
{
    std::vector<std::string> out;
    for (const auto &[kind, text] : Sim::journal())
        if (kind == "execute" || kind == "commit" || kind == "rollback" || kind == "transstart")
            out.push_back(kind + (text.empty() ? "" : ": " + text));
    return out;
}

// The sid of the one live session of a user.
int sidOf(const std::string &user)
{
    std::istringstream in(Sim::control("session.list"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("user=" + user) != std::string::npos &&
            line.find("dropped") == std::string::npos)
            return std::stoi(line.substr(4));
    }
    ADD_FAILURE() << "no session of " << user;
    return 0;
}

std::unique_ptr<TvnOraDatabase> makeDb(const QString &user = "SCOTT",
                                       const QString &password = "tiger")
{
    return Sim::newDatabase(user, password);
}

// Rows of a table as the connection's own session sees them.
int countRows(TOCICustomDatabase &db, const QString &table)
{
    TOCIStatement st(db.Environment());
    st.Prepare("SELECT COUNT(*) FROM " + table);
    st.Describe(db.Service());
    TOCISelectItem item(&st, 1);
    item.Describe();
    TOCIVariable v(&st);
    v.SetVarType(odDefine);
    v.SetDataType(item.GetDataType());
    v.SetDataSize(item.GetDataSize());
    v.SetArrayLen(1);
    v.Position = 1;
    v.Bind();
    st.Execute(db.Service(), 1, 0, false);
    return v.GetValue(0).toInt();
}

// Rows as a fresh session sees them: only what was committed.
int committedRows(const QString &table, const QString &user = "SCOTT",
                  const QString &password = "tiger")
{
    auto db = makeDb(user, password);
    db->Open();
    return countRows(*db, table);
}

int firstCode(const EOCINativeError &e)
{
    return e.ErrorCount() ? e.GetErrors(0).ErrorCode : 0;
}

template <typename F> int oraCodeOf(F &&f)
{
    try {
        f();
    } catch (const EOCINativeError &e) {
        return firstCode(e);
    }
    return 0;
}

using vntest::errorOf;

class ConnSim : public Sim
{
protected:
    std::vector<QString> m_shown;

    void prepareSchema() override
    {
        createAccountsInEachState();
        createUser("LOSTU", "pw");
        fixtureSql("CREATE TABLE T_SP (N NUMBER)", "SCOTT");
        fixtureSql("CREATE TABLE T_LOST (N NUMBER)", "LOSTU");
        fixtureSql("CREATE TABLE T_LOAD (T NUMBER, N NUMBER)", "SCOTT");
        fixtureSql("CREATE TABLE T_DISC (N NUMBER)", "SCOTT");
    }
    void SetUp() override
    {
        Sim::SetUp();
        SetOCIExceptionHandler([this](const std::exception &e) { m_shown.push_back(e.what()); });
    }
    void TearDown() override
    {
        SetOCIExceptionHandler(nullptr);
        Sim::TearDown();
    }
};

} // namespace

TEST_F(ConnSim, LogonLogoffAndLogonAgain)
{
    auto db = makeDb();
    db->setObjectName("dbMain");
    std::vector<std::string> events;
    db->BeforeConnect = [&](QObject *) { events.push_back("before connect"); };
    db->AfterConnect = [&](QObject *) { events.push_back("after connect"); };
    db->BeforeDisconnect = [&](QObject *) { events.push_back("before disconnect"); };
    db->AfterDisconnect = [&](QObject *) { events.push_back("after disconnect"); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The updates journal starts empty on every connect and disconnect.
        db->UpdatesJournal()->Add(nullptr, TOCIBookmark{0, 0});
        db->Open();
        EXPECT_EQ(db->UpdatesJournal()->Count(), 0);
        EXPECT_TRUE(db->Connected());
        EXPECT_EQ(db->ConnectCount(), 1);
        ASSERT_NE(db->Service(), nullptr);
        EXPECT_TRUE(db->Session()->Started());
        db->ExecSQL("INSERT INTO T_DISC VALUES (1)");
        db->ExecSQL("ROLLBACK");
        db->UpdatesJournal()->Add(nullptr, TOCIBookmark{0, 0});
        db->Open(); // already open: nothing happens
        EXPECT_EQ(db->ConnectCount(), 1);
        EXPECT_EQ(db->UpdatesJournal()->Count(), 1);
        db->Close();
        EXPECT_EQ(db->UpdatesJournal()->Count(), 0);
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(db->Environment(), nullptr);
        EXPECT_EQ(db->Session(), nullptr);
        EXPECT_EQ(db->BusyCount(), 0);
    }
    EXPECT_EQ(events,
              (std::vector<std::string>{"before connect", "after connect", "before disconnect",
                                        "after disconnect", "before connect", "after connect",
                                        "before disconnect", "after disconnect"}));
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ConnSim, SilentLogonErrorsReachTheCallerUnchanged)
{
    struct Case {
        const char *name;
        QString user, password, server;
        int code;
    };
    const Case cases[] = {
        {"wrong password", "SCOTT", "lion", kAlias, 1017},
        {"locked account", "LOCKY", "pw", kAlias, 28000},
        {"expired password", "OLDPW", "pw", kAlias, 28001},
        {"unknown alias", "SCOTT", "tiger", "NO_SUCH_DB", 12154},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto db = makeDb(c.user, c.password);
        db->SetServerName(c.server);
        int logins = 0;
        db->OnLogin = [&](QObject *, QString &, QString &) { ++logins; };
        EXPECT_EQ(oraCodeOf([&] { db->Open(); }), c.code);
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(db->Environment(), nullptr);
        EXPECT_EQ(db->Server(), nullptr);
        EXPECT_EQ(logins, 0);
        EXPECT_EQ(db->BusyCount(), 0);
    }
    // Silent means no message either.
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ConnSim, PromptingRetriesAWrongPassword)
{
    auto db = makeDb("SCOTT", "");
    db->setObjectName("dbPrompt");
    db->SilentMode = false;
    std::vector<QString> tries{"lion", "tiger"};
    std::size_t next = 0;
    db->OnLogin = [&](QObject *, QString &, QString &password) { password = tries.at(next++); };
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(next, 2u);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].indexOf("ORA-01017"), -1);
    db->Close();

    // Every attempt wrong: the retries run out.
    m_shown.clear();
    int logins = 0;
    db->OnLogin = [&](QObject *, QString &, QString &password) {
        ++logins;
        password = "lion";
    };
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db->Open(); }),
              QString::fromUtf8("dbPrompt: 内部エラー($153)"));
    EXPECT_EQ(logins, 3);
    EXPECT_EQ(m_shown.size(), 3u);
    EXPECT_FALSE(db->Connected());

    // Prompting without a prompt handler is the silent abort.
    db->OnLogin = nullptr;
    EXPECT_THROW(db->Open(), vn::db::EAbort);
    EXPECT_FALSE(db->Connected());
}

TEST_F(ConnSim, WorkerThreadsNeverPrompt)
{
    int logins = 0;
    int code = -1;
    std::thread worker([&] {
        auto db = makeDb("SCOTT", "lion");
        db->SilentMode = false;
        db->OnLogin = [&](QObject *, QString &, QString &) { ++logins; };
        EXPECT_TRUE(db->IsSilent());
        code = oraCodeOf([&] { db->Open(); });
    });
    worker.join();
    EXPECT_EQ(code, 1017);
    EXPECT_EQ(logins, 0);
}

TEST_F(ConnSim, PasswordInGracePeriodConnectsWithAWarning)
{
    auto db = makeDb("SOONPW", "pw");
    std::vector<int> warnings;
    db->OnWarning = [&](QObject *, std::unique_ptr<EOCIErrorBase> &e) {
        if (auto *n = dynamic_cast<EOCINativeError *>(e.get()))
            warnings.push_back(firstCode(*n));
    };
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(warnings, std::vector<int>{28002});
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ConnSim, CredentialsAndNameAreRefusedWhileConnected)
{
    auto db = makeDb();
    db->setObjectName("dbMain");
    db->Open();
    const QString refused = QString::fromUtf8("dbMain: 内部エラー($152)");
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"name", [&] { db->SetDatabaseName("OTHER"); }},
        {"user", [&] { db->SetUserName("SYSTEM"); }},
        {"password", [&] { db->SetPassword("x"); }},
        {"server", [&] { db->SetServerName("ELSE"); }},
        {"mode", [&] { db->SetAuthentMode(amSysDba); }},
        {"init modes", [&] { db->SetInitModes(dmObject); }},
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf<EOCIDBError>(change), refused);
    }
    // Setting a value it already has is no change.
    db->SetUserName("SCOTT");
    db->SetServerName(kAlias);
    EXPECT_EQ(db->UserName(), "SCOTT");
    EXPECT_TRUE(db->Connected());
}

TEST_F(ConnSim, ServerVersionNumberFromTheBanner)
{
    struct Case {
        const char *banner;
        qint64 number;
    };
    const Case cases[] = {
        {"Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production", 902000100},
        {"Oracle Database 10g Release 10.2.0.4.0 - Production\nWith the Partitioning option",
         1002000400},
        {"Personal Oracle8 release   8.0.5.0.0 - Production", 800050000},
        {"Oracle Database 23ai Free Release 23.0.0.0.0 - Develop", 2300000000},
        {"Oracle Database without a number", 800000000},
    };
    auto db = makeDb();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.banner);
        control(std::string("profile.set alias=") + kAlias + " banner=\"" + c.banner + "\"");
        db->Open();
        EXPECT_EQ(db->GetServerVersionNo(), c.number);
        // Kept until the connection closes.
        control(std::string("profile.set alias=") + kAlias + " banner=\"Release 1.0.0.0.0\"");
        EXPECT_EQ(db->GetServerVersionNo(), c.number);
        db->Close();
    }
    control(std::string("profile.set alias=") + kAlias + " server=10.2.0.4");
}

TEST_F(ConnSim, SavepointLevelsSendTheirStatements)
{
    auto db = makeDb();
    db->Open();
    db->ExecSQL("DELETE FROM T_SP");
    db->ExecSQL("COMMIT");
    TOCITransactionManager *tm = db->InternalTransactionManager();
    int stateChanges = 0;
    tm->OnStateChanged = [&](QObject *) { ++stateChanges; };
    struct Step {
        const char *name;
        std::function<void()> act;
        std::vector<std::string> sent;
        QStringList savepoints;
        int rows; // as the session sees T_SP afterwards
    };
    auto insert = [&](int n) {
        db->ExecSQL(QStringLiteral("INSERT INTO T_SP VALUES (%1)").arg(n));
    };
    const Step steps[] = {
        {"start",
         [&] {
             db->StartTransaction();
             insert(1);
         },
         {"execute: SET TRANSACTION READ WRITE", "transstart: local 512",
          "execute: INSERT INTO T_SP VALUES (1)"},
         {},
         1},
        {"nested 0",
         [&] {
             db->StartTransaction();
             insert(2);
         },
         {"execute: SAVEPOINT VN_0", "execute: INSERT INTO T_SP VALUES (2)"},
         {"VN_0"},
         2},
        {"nested 1",
         [&] {
             db->StartTransaction();
             insert(3);
         },
         {"execute: SAVEPOINT VN_1", "execute: INSERT INTO T_SP VALUES (3)"},
         {"VN_0", "VN_1"},
         3},
        {"commit of a level sends nothing", [&] { db->Commit(); }, {}, {"VN_0"}, 3},
        {"the name is used again",
         [&] {
             db->StartTransaction();
             insert(4);
         },
         {"execute: SAVEPOINT VN_1", "execute: INSERT INTO T_SP VALUES (4)"},
         {"VN_0", "VN_1"},
         4},
        {"rollback of a level",
         [&] { db->Rollback(); },
         {"execute: ROLLBACK TO SAVEPOINT VN_1"},
         {"VN_0"},
         3},
        {"rollback of the first level",
         [&] { db->Rollback(); },
         {"execute: ROLLBACK TO SAVEPOINT VN_0"},
         {},
         1},
        {"rollback of the transaction", [&] { db->Rollback(); }, {"rollback"}, {}, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        clearJournal();
        s.act();
        EXPECT_EQ(received(), s.sent);
        EXPECT_EQ(tm->Savepoints(), s.savepoints);
        EXPECT_EQ(countRows(*db, "T_SP"), s.rows);
    }
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_EQ(stateChanges, 2);
    EXPECT_EQ(committedRows("T_SP"), 0);
}

TEST_F(ConnSim, RollbackToASavepointTheServerErased)
{
    auto db = makeDb();
    db->Open();
    db->StartTransaction();
    db->StartTransaction();
    db->StartTransaction();
    // Rolling back to the outer level by hand erases the inner savepoint.
    db->ExecSQL("ROLLBACK TO SAVEPOINT VN_0");
    EXPECT_EQ(oraCodeOf([&] { db->Rollback(); }), 1086);
    EXPECT_TRUE(db->GetInTransaction());
    db->InternalTransactionManager()->RollbackAll();
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_TRUE(db->InternalTransactionManager()->Savepoints().isEmpty());
}

TEST_F(ConnSim, DisconnectCommitsTheInternalManagersTransaction)
{
    fixtureSql("DELETE FROM T_DISC", "SCOTT");
    auto db = makeDb();
    db->Open();
    db->StartTransaction();
    db->ExecSQL("INSERT INTO T_DISC VALUES (7)");
    db->StartTransaction(); // an open level goes with the whole transaction
    db->ExecSQL("INSERT INTO T_DISC VALUES (8)");
    clearJournal();
    db->Close();
    EXPECT_EQ(received(), std::vector<std::string>{"commit"});
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_EQ(committedRows("T_DISC"), 2);
}

TEST_F(ConnSim, LostSessionLosesUncommittedWorkAndSaysSo)
{
    struct Case {
        const char *name;
        bool drop;         // the server drops the session first
        std::string fault; // a fault rule for the commit or rollback, or ""
        bool commit;       // end with a commit (else a rollback)
        int expectedCode;  // of the commit or rollback; 0 when it passes
    };
    const Case cases[] = {
        {"rollback after the session was dropped", true, "", false, 0},
        {"commit after the session was dropped", true, "", true, 3114},
        {"connection lost during the commit", false, "fault.add call=commit drop=on", true, 3113},
        {"connection lost during the rollback", false, "fault.add call=rollback drop=on", false, 0},
        // The simulated session stays alive behind an injected ORA-01012; its
        // end rolls back, as the lost session of a real server would.
        {"rollback answered not logged on", false, "fault.add call=rollback code=1012", false, 0},
        {"commit answered not logged on", false, "fault.add call=commit code=1012", true, 1012},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixtureSql("DELETE FROM T_LOST", "LOSTU");
        auto db = makeDb("LOSTU", "pw");
        std::vector<int> errors;
        db->OnError = [&](QObject *, std::unique_ptr<EOCIErrorBase> &e) {
            if (auto *n = dynamic_cast<EOCINativeError *>(e.get()))
                errors.push_back(firstCode(*n));
        };
        db->Open();
        db->StartTransaction();
        db->ExecSQL("INSERT INTO T_LOST VALUES (1)");
        control("fault.clear");
        control(std::string("session.end.commit alias=") + kAlias +
                (c.drop ? " value=on" : " value=off"));
        if (c.drop)
            control("session.drop sid=" + std::to_string(sidOf("LOSTU")));
        if (!c.fault.empty())
            control(c.fault);
        const int code = oraCodeOf([&] {
            if (c.commit)
                db->Commit();
            else
                db->Rollback();
        });
        EXPECT_EQ(code, c.expectedCode);
        EXPECT_FALSE(db->GetInTransaction());
        // The error hook saw the failure even where it counts as done.
        EXPECT_FALSE(errors.empty());
        // The connection still closes and opens again; the insert is gone.
        db->Close();
        EXPECT_FALSE(db->Connected());
        db->Open();
        EXPECT_EQ(countRows(*db, "T_LOST"), 0);
        db->Close();
    }
    control(std::string("session.end.commit alias=") + kAlias + " value=on");
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ConnSim, LostSessionAtDisconnectReportsTheUncommittedTransaction)
{
    fixtureSql("DELETE FROM T_LOST", "LOSTU");
    auto db = makeDb("LOSTU", "pw");
    db->Open();
    db->StartTransaction();
    db->ExecSQL("INSERT INTO T_LOST VALUES (1)");
    control("session.drop sid=" + std::to_string(sidOf("LOSTU")));
    EXPECT_EQ(oraCodeOf([&] { db->ExecSQL("INSERT INTO T_LOST VALUES (2)"); }), 3114);
    // Closing would commit: it cannot, says so, and still releases everything.
    EXPECT_EQ(oraCodeOf([&] { db->Close(); }), 3114);
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Environment(), nullptr);
    EXPECT_FALSE(db->GetInTransaction());
    EXPECT_EQ(db->BusyCount(), 0);
    EXPECT_EQ(committedRows("T_LOST", "LOSTU", "pw"), 0);
}

TEST_F(ConnSim, ExternalManagerSwitching)
{
    auto db = makeDb();
    db->setObjectName("dbMain");
    db->SetDatabaseName("CONN_A");
    db->Open();

    TOCITransactionManager other;
    other.SetDatabaseName("CONN_B");
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db->SetTransactionManager(&other); }),
              QString::fromUtf8("dbMain: 内部エラー($182)"));

    db->SetTransactionManagersSerialize(true);
    db->StartTransaction();
    auto tm = std::make_unique<TOCITransactionManager>();
    tm->SetDatabaseName("conn_a");
    tm->SetConnectAction(tcNone);
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db->SetTransactionManager(tm.get()); }),
              QString::fromUtf8("dbMain: 内部エラー($184)"));
    db->Rollback();

    int switches = 0;
    db->BeforeTMConnect = [&](QObject *) { ++switches; };
    db->SetTransactionManager(tm.get());
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(db->TransactionManager(), tm.get());
    EXPECT_FALSE(db->TransIsolationStored());
    EXPECT_TRUE(tm->HasTransaction());
    // The name cannot change under a live handle.
    EXPECT_EQ(errorOf<EOCIDBError>([&] { tm->SetDatabaseName("X"); }),
              QString::fromUtf8("内部エラー($181)"));
    db->StartTransaction();
    EXPECT_TRUE(tm->Active());
    EXPECT_FALSE(db->InternalTransactionManager()->Active());
    tm->RollbackAll();
    // Freeing it switches the connection back to its own.
    tm.reset();
    EXPECT_EQ(db->TransactionManager(), nullptr);
    db->StartTransaction();
    EXPECT_TRUE(db->InternalTransactionManager()->Active());
    db->Rollback();
    // The connection's own manager counts as none.
    db->SetTransactionManager(db->InternalTransactionManager());
    EXPECT_EQ(db->TransactionManager(), nullptr);
}

TEST_F(ConnSim, EightThreadsEachWithItsOwnConnection)
{
    fixtureSql("DELETE FROM T_LOAD", "SCOTT");
    constexpr int kThreads = 8;
    constexpr int kRows = 15;
    std::atomic<int> failures{0};
    std::vector<std::string> errors(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                auto db = makeDb();
                db->SilentMode = false; // a worker thread is silent anyway
                db->SetDatabaseName("LOAD%T");
                start.arrive_and_wait();
                db->Open();
                if (FindDatabase("LOAD%T") != db.get())
                    ++failures;
                if (db->GetServerVersionNo() != 1002000400)
                    ++failures;
                db->StartTransaction();
                for (int n = 0; n < kRows; ++n) {
                    db->StartTransaction();
                    db->ExecSQL(QStringLiteral("INSERT INTO T_LOAD VALUES (%1, %2)").arg(t).arg(n));
                    db->ExecSQL(QStringLiteral("INSERT INTO T_LOAD VALUES (%1, -1)").arg(t));
                    // Keep the first insert of the level, drop the second.
                    db->Commit();
                    db->ExecSQL(
                        QStringLiteral("DELETE FROM T_LOAD WHERE T = %1 AND N = -1").arg(t));
                }
                if (countRows(*db, QStringLiteral("T_LOAD WHERE T = %1").arg(t)) != kRows)
                    ++failures;
                db->Commit();
                db->Close();
                db->Open();
                db->Close();
            } catch (const std::exception &e) {
                errors[std::size_t(t)] = e.what();
                ++failures;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(errors[std::size_t(t)], "") << "thread " << t;
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(committedRows("T_LOAD"), kThreads * kRows);
    for (const QString &name : RegisteredDatabaseNames())
        EXPECT_FALSE(name.startsWith("LOAD")) << name.toStdString();
}

TEST_F(ConnSim, StoredConnectedOpensWhenLoaded)
{
    auto db = makeDb();
    db->BeginLoading();
    db->SetConnected(true);
    EXPECT_FALSE(db->Connected());
    db->Loaded();
    EXPECT_TRUE(db->Connected());
    db->Close();

    // A prompting connection without a prompt handler stays closed while
    // loading instead of aborting the load.
    auto prompting = makeDb();
    prompting->SilentMode = false;
    prompting->BeginLoading();
    prompting->SetConnected(true);
    EXPECT_NO_THROW(prompting->Loaded());
    EXPECT_FALSE(prompting->Connected());
    EXPECT_EQ(prompting->Environment(), nullptr);

    // Stored with suDesignOnly: the account does not survive the load.
    auto design = makeDb();
    design->ConnectStringUsages = suDesignOnly;
    design->BeginLoading();
    design->Loaded();
    EXPECT_EQ(design->UserName(), "");
    EXPECT_EQ(design->Password(), "");
    EXPECT_EQ(design->ServerName(), "");
    EXPECT_FALSE(design->Connected());
}

TEST_F(ConnSim, ServiceNamesOfTheLoadedHome)
{
    // The simulator's home has no names file: an empty list, no error.
    QStringList list{"stale"};
    GetOCIServiceNames(list);
    EXPECT_TRUE(list.isEmpty());
}

namespace
{

struct ConnFakeClient : QObject, TOCIDatabaseClient {
    std::vector<int> *closed = nullptr;
    int id = 0;
    bool disconnectable = true;
    int uses = 0;
    bool clearsErrors = false;
    int errorsSeen = 0;
    bool active = true;
    bool refusesCachedUpdates = false;
    int cachedApplied = 0;
    int formatChanges = 0;
    TOCICustomDatabase *freedBy = nullptr;
    TOCIDatabase *db = nullptr;
    std::vector<bool> cachedSeen;
    bool ClientActive() const override { return active; }
    void ApplyDatabaseCachedUpdates() override
    {
        ++cachedApplied;
        cachedSeen.push_back(db && db->CachedUpdates());
        if (refusesCachedUpdates && db && db->CachedUpdates())
            throw EOCIDBError(QStringLiteral("refused"));
    }
    void DatabaseDataFormatChanged() override { ++formatChanges; }
    void DatabaseFreed(TOCICustomDatabase *db) override { freedBy = db; }
    bool detachOnDisconnect = false;
    void DisconnectFromDatabase() override
    {
        if (closed)
            closed->push_back(id);
        if (detachOnDisconnect && db)
            db->DetachClient(this);
    }
    bool Disconnectable() const override { return disconnectable; }
    int OpenExecCount() const override { return uses; }
    void DoError(std::unique_ptr<EOCIErrorBase> &e) override
    {
        ++errorsSeen;
        if (clearsErrors)
            e.reset();
    }
};

} // namespace

TEST_F(ConnSim, AttachedDataSetsCountAndKeepTheConnection)
{
    auto db = makeDb();
    std::vector<int> closed;
    ConnFakeClient a, b;
    a.id = 1;
    b.id = 2;
    a.closed = b.closed = &closed;
    db->AttachClient(&a); // opens the connection
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->ConnectCount(), 1);
    db->AttachClient(&b);
    EXPECT_EQ(db->ConnectCount(), 2);
    db->DetachClient(&b);
    EXPECT_EQ(db->ConnectCount(), 1);
    db->DetachClient(&a); // KeepConnection
    EXPECT_TRUE(db->Connected());

    db->AttachClient(&a);
    db->AttachClient(&b);
    db->Close(); // datasets go last first
    EXPECT_EQ(closed, (std::vector<int>{2, 1}));
    EXPECT_FALSE(db->Connected());
    db->DetachClient(&b);
    db->DetachClient(&a);
    EXPECT_FALSE(db->Connected());

    db->SetKeepConnection(false);
    db->AttachClient(&a);
    db->DetachClient(&a);
    EXPECT_FALSE(db->Connected());

    // A connection that cannot open does not keep the dataset.
    db->SetPassword("lion");
    EXPECT_EQ(oraCodeOf([&] { db->AttachClient(&a); }), 1017);
    EXPECT_EQ(db->ClientCount(), 0);
}

TEST_F(ConnSim, MaxCursorsClosesTheLeastUsedDisconnectableDataSet)
{
    auto db = makeDb();
    db->MaxCursors = 10;
    std::vector<int> closed;
    std::vector<std::unique_ptr<ConnFakeClient>> clients;
    for (int i = 0; i < 10; ++i) {
        auto c = std::make_unique<ConnFakeClient>();
        c->id = i;
        c->uses = 100 - (i * 7) % 10; // distinct counts; id 7 is used least
        c->closed = &closed;
        db->AttachClient(c.get());
        clients.push_back(std::move(c));
    }
    EXPECT_TRUE(closed.empty());
    ConnFakeClient extra;
    extra.id = 99;
    extra.closed = &closed;
    db->AttachClient(&extra);
    EXPECT_EQ(closed, std::vector<int>{7});
    EXPECT_EQ(db->ClientCount(), 11);
    for (auto &c : clients)
        db->DetachClient(c.get());
    db->DetachClient(&extra);
}

TEST_F(ConnSim, ErrorsGoToTheDataSetThenToOnError)
{
    auto db = makeDb();
    ConnFakeClient ds;
    int onError = 0;
    db->OnError = [&](QObject *sender, std::unique_ptr<EOCIErrorBase> &) {
        EXPECT_EQ(sender, &ds);
        ++onError;
    };
    db->BeginBusy();
    db->BeginBusy();
    std::unique_ptr<EOCIErrorBase> e = std::make_unique<EOCIDBError>(QStringLiteral("x"));
    db->DoError(&ds, e);
    EXPECT_EQ(db->BusyCount(), 0);
    EXPECT_EQ(ds.errorsSeen, 1);
    EXPECT_EQ(onError, 1);
    ds.clearsErrors = true;
    db->DoError(&ds, e);
    EXPECT_EQ(ds.errorsSeen, 2);
    EXPECT_EQ(onError, 1);
    EXPECT_EQ(e, nullptr);
    // Errors of the server reach OnError with the connection as sender.
    db->OnError = [&](QObject *sender, std::unique_ptr<EOCIErrorBase> &) {
        EXPECT_EQ(sender, db.get());
        ++onError;
    };
    db->Open();
    EXPECT_EQ(oraCodeOf([&] { db->ExecSQL("SELECT * FROM NO_SUCH_TABLE"); }), 942);
    EXPECT_EQ(onError, 2);
}

TEST_F(ConnSim, CachedUpdatesAndFormatChangesReachTheDataSets)
{
    auto db = makeDb();
    ConnFakeClient a, b, idle;
    a.db = b.db = idle.db = db.get();
    idle.active = false;
    for (ConnFakeClient *c : {&a, &b, &idle})
        db->AttachClient(c);
    db->SetCachedUpdates(true);
    EXPECT_EQ(a.cachedSeen, std::vector<bool>{true});
    EXPECT_EQ(b.cachedSeen, std::vector<bool>{true});
    EXPECT_EQ(idle.cachedApplied, 0);
    db->SetCachedUpdates(false);
    // A dataset that cannot switch on switches the connection off again.
    b.refusesCachedUpdates = true;
    EXPECT_EQ(errorOf<EOCIDBError>([&] { db->SetCachedUpdates(true); }), "refused");
    EXPECT_FALSE(db->CachedUpdates());
    EXPECT_EQ(a.cachedSeen.back(), false);

    db->DefaultDataFormat()->SetEnableNumber(true);
    db->DefaultDataFormat()->SetStrsTrim(false); // not a mapping switch
    EXPECT_EQ(a.formatChanges, 1);
    EXPECT_EQ(idle.formatChanges, 1);

    db.reset();
    EXPECT_NE(a.freedBy, nullptr);
    EXPECT_NE(idle.freedBy, nullptr);
}

TEST_F(ConnSim, PasswordWarningRaisedAsAnErrorFailsTheLogon)
{
    auto db = makeDb();
    control("fault.add call=logon code=28002");
    EXPECT_EQ(oraCodeOf([&] { db->Open(); }), 28002);
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Environment(), nullptr);
}

TEST_F(ConnSim, ExpiredPasswordWithoutAChangeHandlerAborts)
{
    auto db = makeDb("OLDPW", "pw");
    db->SilentMode = false;
    int logins = 0;
    db->OnLogin = [&](QObject *, QString &, QString &) { ++logins; };
    EXPECT_THROW(db->Open(), vn::db::EAbort);
    EXPECT_EQ(logins, 1);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_NE(m_shown[0].indexOf("ORA-28001"), -1);
    EXPECT_FALSE(db->Connected());
}

// The password a silent connection is given to change to goes in with the
// next logon (OCIPasswordChange), once, and only when the old one is right;
// an open connection changes its own with the old one.
TEST_F(ConnSim, AnExpiredPasswordIsChangedOnTheWayIn)
{
    createUser("AGEDPW", "old");
    fixtureSql("ALTER USER AGEDPW PASSWORD EXPIRE");
    auto db = makeDb("AGEDPW", "old");
    auto open = [&] { db->Open(); };
    EXPECT_EQ(oraCodeOf(open), 28001);
    db->SetPassword("wrong");
    db->SetNewPassword("new1");
    EXPECT_EQ(oraCodeOf(open), 1017);
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Password(), "wrong");
    // The new password went with the attempt that failed.
    db->SetPassword("old");
    EXPECT_EQ(oraCodeOf(open), 28001);
    db->SetNewPassword("new1");
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->Password(), "new1");
    EXPECT_EQ(countRows(*db, "DUAL"), 1);
    EXPECT_EQ(oraCodeOf([&] { db->ChangePassword("wrong", "new2"); }), 1017);
    EXPECT_EQ(db->Password(), "new1");
    db->ChangePassword("new1", "new2");
    EXPECT_EQ(db->Password(), "new2");
    EXPECT_EQ(countRows(*db, "DUAL"), 1);
    db->Close();
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(oraCodeOf([] { makeDb("AGEDPW", "new1")->Open(); }), 1017);
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ConnSim, DistributedModeNamesTheServer)
{
    auto db = makeDb();
    db->SetDatabaseName("DIST");
    db->SetInitModes(dmDistributed | dmThreaded);
    db->Open();
    EXPECT_TRUE(db->Connected());
    db->ExecSQL("COMMIT");
}

TEST_F(ConnSim, DataSetsThatDetachWhileTheConnectionCloses)
{
    auto db = makeDb();
    std::vector<int> closed;
    ConnFakeClient a, b, c;
    int id = 0;
    for (ConnFakeClient *x : {&a, &b, &c}) {
        x->id = ++id;
        x->db = db.get();
        x->closed = &closed;
        x->detachOnDisconnect = true;
        db->AttachClient(x);
    }
    EXPECT_EQ(db->ConnectCount(), 3);
    db->Close();
    EXPECT_EQ(closed, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(db->ClientCount(), 0);
    EXPECT_FALSE(db->Connected());
    db->Open();
    EXPECT_EQ(db->ConnectCount(), 1);
}

TEST_F(ConnSim, GlobalTransactionOfAnAttachedManager)
{
    fixtureSql("DELETE FROM T_DISC", "SCOTT");
    auto db = makeDb();
    db->SetDatabaseName("GLOBAL");
    db->Open();
    TOCITransactionManager tm;
    tm.SetDatabaseName("GLOBAL");
    TOCIXid xid;
    xid.SetGTRIDBQUAL("G1", "B1");
    tm.SetXID(xid);
    tm.SetConnectAction(tcNone);
    tm.SetDisConnectAction(tdRollback);
    db->SetTransactionManager(&tm);
    std::vector<int> states;
    tm.OnStateChanged = [&](QObject *) { states.push_back(tm.State()); };
    clearJournal();
    tm.StartTransaction();
    db->ExecSQL("INSERT INTO T_DISC VALUES (1)");
    tm.SuspendTransaction();
    tm.ResumeTransaction();
    tm.PrepareTransaction();
    tm.CommitTwoPhase();
    EXPECT_EQ(states, (std::vector<int>{tsActive, tsSuspended, tsActive, tsPrepared, tsInactive}));
    const auto sent = received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().rfind("transstart: global", 0), 0u) << sent.front();
    EXPECT_EQ(committedRows("T_DISC"), 1);
}

TEST_F(ConnSim, DiscreteAndRollbackSegmentStartsSendTheirStatements)
{
    struct Case {
        const char *name;
        std::function<void(TOCITransactionManager &)> setup;
        std::string sent;
    };
    const Case cases[] = {
        {"discrete", [](TOCITransactionManager &tm) { tm.SetTransIsolation(tmDiscrete); },
         "execute: begin    dbms_transaction.begin_discrete_transaction; exception when "
         "dbms_transaction.DISCRETE_TRANSACTION_FAILED then    dbms_transaction.read_write; "
         "end;"},
        {"rollback segment", [](TOCITransactionManager &tm) { tm.SetRollbackSegment("RBS_1"); },
         "execute: set transaction use rollback segment RBS_1"},
        {"segment name that is not a plain name",
         [](TOCITransactionManager &tm) { tm.SetRollbackSegment("RBS 1; DROP TABLE T_SP"); },
         "execute: set transaction use rollback segment \"RBS 1; DROP TABLE T_SP\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto db = makeDb();
        db->Open();
        TOCITransactionManager *tm = db->InternalTransactionManager();
        c.setup(*tm);
        clearJournal();
        try {
            db->StartTransaction();
        } catch (const EOCINativeError &) {
            // The server may not know the statement; what was sent counts.
        }
        const auto sent = received();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().substr(0, c.sent.size()), c.sent);
        db->InternalTransactionManager()->SetTransIsolation(tmReadWrite);
        db->InternalTransactionManager()->SetRollbackSegment("");
        if (db->GetInTransaction())
            db->Rollback();
    }
}

TEST_F(ConnSim, SmartConnectResumesAGlobalTransactionInUseWithItsWork)
{
    fixtureSql("DELETE FROM T_DISC", "SCOTT");
    TOCIXid xid;
    xid.SetGTRIDBQUAL("G2", "B2");

    auto first = makeDb();
    first->SetDatabaseName("FIRST");
    first->Open();
    TOCITransactionManager a;
    a.SetDatabaseName("FIRST");
    a.SetXID(xid);
    a.SetConnectAction(tcNone);
    first->SetTransactionManager(&a);
    a.StartTransaction();
    first->ExecSQL("INSERT INTO T_DISC VALUES (5)");
    a.SuspendTransaction();

    // The second session finds the id in use and resumes the branch.
    auto second = makeDb();
    second->SetDatabaseName("SECOND");
    second->Open();
    TOCITransactionManager b;
    b.SetDatabaseName("SECOND");
    b.SetXID(xid);
    std::vector<int> errors;
    second->OnError = [&](QObject *, std::unique_ptr<EOCIErrorBase> &e) {
        if (auto *n = dynamic_cast<EOCINativeError *>(e.get()))
            errors.push_back(firstCode(*n));
    };
    clearJournal();
    second->SetTransactionManager(&b);
    EXPECT_TRUE(b.Active());
    EXPECT_EQ(errors, std::vector<int>{24757});
    const auto sent = received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back(), "transstart: global " + std::to_string(OCI_TRANS_RESUME | 0x200));
    clearJournal();
    b.CommitAll();
    EXPECT_EQ(received(), std::vector<std::string>{"commit"});
    EXPECT_FALSE(b.Active());
    // The branch carried the first session's row; seen before that session
    // ends, so its own end cannot have committed it.
    EXPECT_EQ(committedRows("T_DISC"), 1);
}
