#include "access/odoraWrapper.h"
#include "fakeapi.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vn::access;
using namespace fakeapi;

namespace
{

class WrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { g_fake = &fake; }
    void TearDown() override { g_fake = nullptr; }
    FakeClient fake;
    OCIApi api = fakeApi();
};

enum class Hook { None, Keep, Replace, Clear };

} // namespace

TEST_F(WrapperTest, CheckStatusTable)
{
    fake.records = {{942, "ORA-00942: table or view does not exist\n"},
                    {6512, "ORA-06512: at line 1\n"},
                    {6550, "ORA-06550: line 1, column 7:\n"}};
    struct Case {
        sword status;
        Hook hook;
        const char *raised; // class name, or nullptr for no raise
        QString message;
    };
    const QString first = QStringLiteral("\r\nORA-00942: table or view does not exist\n");
    const Case cases[] = {
        {OCI_SUCCESS, Hook::None, nullptr, {}},
        {7, Hook::None, nullptr, {}},
        {OCI_SUCCESS_WITH_INFO, Hook::None, nullptr, {}},
        {OCI_SUCCESS_WITH_INFO, Hook::Replace, nullptr, {}},
        {OCI_NEED_DATA, Hook::None, "EOCISystemError", "OCI_NEED_DATA"},
        {OCI_NO_DATA, Hook::None, "EOCISystemError", "OCI_NO_DATA"},
        {OCI_NO_DATA, Hook::Keep, "EOCISystemError", "OCI_NO_DATA"},
        {OCI_ERROR, Hook::None, "EOCINativeError", first},
        {OCI_ERROR, Hook::Keep, "EOCINativeError", first},
        {OCI_ERROR, Hook::Replace, "EOCIDBError", "replaced"},
        {OCI_ERROR, Hook::Clear, nullptr, {}},
        {OCI_INVALID_HANDLE, Hook::None, "EOCISystemError", "OCI_INVALID_HANDLE"},
        {OCI_INVALID_HANDLE, Hook::Clear, nullptr, {}},
        {OCI_STILL_EXECUTING, Hook::None, "EOCISystemError", "OCI_STILL_EXECUTING"},
        {OCI_CONTINUE, Hook::None, "EOCISystemError", "OCI_CONTINUE"},
        {OCI_CONTINUE, Hook::Replace, "EOCIDBError", "replaced"},
        {-5, Hook::None, "EOCISystemError", "OCI status -5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " hook " + std::to_string(int(c.hook)));
        QObject sender;
        int errorHookCalls = 0;
        QObject *seenSender = nullptr;
        TOCIErrorEvent hook;
        if (c.hook != Hook::None) {
            hook = [&](QObject *s, std::unique_ptr<EOCIErrorBase> &e) {
                ++errorHookCalls;
                seenSender = s;
                if (c.hook == Hook::Replace)
                    e = std::make_unique<EOCIDBError>("replaced");
                else if (c.hook == Hook::Clear)
                    e.reset();
            };
        }
        TOCIEnvironment env(api, imThreaded, nullptr, hook);
        const char *raised = nullptr;
        QString message;
        sword systemStatus = 0;
        try {
            env.Error()->Check(&sender, c.status);
        } catch (const EOCINativeError &e) {
            raised = "EOCINativeError";
            message = e.message();
            EXPECT_EQ(e.ErrorCount(), 3);
            EXPECT_EQ(e.GetErrors(0).ErrorCode, 942);
            EXPECT_EQ(e.GetErrors(2).Level, 3);
            EXPECT_EQ(e.GetErrors(1).Message, "ORA-06512: at line 1\n");
        } catch (const EOCISystemError &e) {
            raised = "EOCISystemError";
            message = e.message();
            systemStatus = e.Status;
        } catch (const EOCIDBError &e) {
            raised = "EOCIDBError";
            message = e.message();
        }
        if (c.raised) {
            ASSERT_NE(raised, nullptr);
            EXPECT_STREQ(raised, c.raised);
            EXPECT_EQ(message, c.message);
            if (std::string(c.raised) == "EOCISystemError" && c.hook == Hook::None) {
                EXPECT_EQ(systemStatus, c.status);
            }
        } else {
            EXPECT_EQ(raised, nullptr);
        }
        const bool isError = c.status < 0 || c.status == OCI_NEED_DATA || c.status == OCI_NO_DATA;
        if (c.hook != Hook::None && isError) {
            EXPECT_EQ(errorHookCalls, 1);
            EXPECT_EQ(seenSender, &sender);
        } else {
            EXPECT_EQ(errorHookCalls, 0);
        }
    }
}

TEST_F(WrapperTest, SuccessWithInfoGoesToTheWarningHookAndIsKept)
{
    fake.records = {{28002, "ORA-28002: the password will expire within 7 days\n"}};
    int calls = 0;
    QString seen;
    QObject hookObject;
    QObject *seenSender = nullptr;
    TOCIEnvironment env(api, imThreaded, nullptr, nullptr);
    env.Error()->setWarningHook(
        [&](QObject *sender, std::unique_ptr<EOCIErrorBase> &e) {
            ++calls;
            seen = e->message();
            seenSender = sender;
            e.reset(); // freeing what it got must not touch the kept warning
        },
        &hookObject);
    EXPECT_NO_THROW(env.Error()->Check(nullptr, OCI_SUCCESS_WITH_INFO));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenSender, &hookObject);
    EXPECT_EQ(seen, "OCI_SUCCESS_WITH_INFO\r\nORA-28002: the password will expire within 7 days\n");
    ASSERT_NE(env.Error()->Warning(), nullptr);
    EXPECT_EQ(env.Error()->Warning()->GetErrors(0).ErrorCode, 28002);
    env.Error()->ClearWarning();
    EXPECT_EQ(env.Error()->Warning(), nullptr);
}

TEST_F(WrapperTest, BrokenErrorHandleStopsTheRecordLoop)
{
    fake.records = {{1, "ORA-00001: unique constraint (SCOTT.PK_EMP) violated\n"},
                    {2, "second\n"},
                    {3, "third\n"}};
    fake.brokenAtRecord = 2;
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    try {
        env.Error()->Check(nullptr, OCI_ERROR);
        FAIL();
    } catch (const EOCINativeError &e) {
        EXPECT_EQ(e.ErrorCount(), 1);
        EXPECT_EQ(e.GetErrors(0).ObjName, "SCOTT.PK_EMP");
        EXPECT_EQ(e.GetErrors(0).ErrorCode, 1);
    }
    EXPECT_EQ(fake.errorGetCalls, 2);
}

TEST(TOCIErrorMessage, ObjNameTable)
{
    struct Case {
        QString message, objName;
    };
    const Case cases[] = {
        {"ORA-00001: unique constraint (SCOTT.PK_EMP) violated\n", "SCOTT.PK_EMP"},
        {"ORA-00942: table or view does not exist\n", ""},
        {"ORA-02291: integrity constraint (A.FK) violated - parent key not found", "A.FK"},
        {"closing ) before (opening)", ""},
        {"no opening SCOTT.X) here", "no opening SCOTT.X"},
        {"first line\n(second.line)", ""},
        {"first line\r(second.line)", ""},
        {"ORA-1 (A.B)\r\nORA-2 (C.D)", "A.B"},
        {"(a)(b)", "a"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(TOCIErrorMessage(1, c.message, 1).ObjName, c.objName);
    }
}

TEST_F(WrapperTest, EnvironmentModesFollowTheClientVersion)
{
    {
        TOCIEnvironment env(api, imThreaded | imObject | imEvents | imShared, nullptr, nullptr);
        EXPECT_EQ(fake.envCreateCalls, 1);
        EXPECT_EQ(fake.initializeCalls, 0);
        EXPECT_EQ(fake.envMode, ub4(OCI_THREADED | OCI_OBJECT | OCI_EVENTS | OCI_SHARED));
    }
    {
        TOCIEnvironment env(api, 0, nullptr, nullptr);
        EXPECT_EQ(fake.envMode, ub4(OCI_THREADED | OCI_OBJECT));
    }
    const OCIApi old = fakeApi(800060000);
    {
        TOCIEnvironment env(old, imEvents | imShared, nullptr, nullptr);
        EXPECT_EQ(fake.envCreateCalls, 2);
        EXPECT_EQ(fake.initializeCalls, 1);
        EXPECT_EQ(fake.envInitCalls, 1);
        EXPECT_EQ(fake.envMode, ub4(OCI_THREADED | OCI_OBJECT));
    }
    EXPECT_EQ(fake.liveHandles, 0);
}

TEST_F(WrapperTest, FailedEnvironmentCreationReachesTheErrorHook)
{
    fake.envStatus = OCI_ERROR;
    fake.records = {{1019, "ORA-01019: unable to allocate memory in the user side\n"}};
    int calls = 0;
    EXPECT_THROW(TOCIEnvironment(api, 0, nullptr,
                                 [&](QObject *, std::unique_ptr<EOCIErrorBase> &) { ++calls; }),
                 EOCINativeError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fake.liveHandles, 0);
}

TEST_F(WrapperTest, SessionCredentialsAndModes)
{
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    struct Case {
        QString user, password;
        TOCIAuthMode mode;
        ub4 credentials, flags;
        bool setsNames;
    };
    const Case cases[] = {
        {"scott", "tiger", amDefault, OCI_CRED_RDBMS, OCI_DEFAULT, true},
        {"sys", "pw", amSysDba, OCI_CRED_RDBMS, OCI_SYSDBA, true},
        {"op", "", amSysOper, OCI_CRED_RDBMS, OCI_SYSOPER, true},
        {"", "", amSysDba, OCI_CRED_EXT, OCI_SYSDBA, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        fake.attrSets.clear();
        TOCISession ses(&svc);
        ses.Start(c.user, c.password, c.mode);
        EXPECT_TRUE(ses.Started());
        EXPECT_EQ(fake.lastCredentials, c.credentials);
        EXPECT_EQ(fake.lastSessionMode, c.flags);
        std::vector<std::pair<ub4, std::string>> expected;
        if (c.setsNames) {
            expected.emplace_back(OCI_ATTR_USERNAME, c.user.toStdString());
            expected.emplace_back(OCI_ATTR_PASSWORD, c.password.toStdString());
        }
        expected.emplace_back(OCI_ATTR_SESSION, std::string());
        EXPECT_EQ(fake.attrSets, expected);
    }
}

TEST_F(WrapperTest, FailedSessionBeginLeavesItNotStarted)
{
    fake.records = {{1017, "ORA-01017: invalid username/password; logon denied\n"}};
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCISession ses(&svc);
    fake.callStatus = OCI_ERROR;
    try {
        ses.Start("scott", "wrong", amDefault);
        FAIL();
    } catch (const EOCINativeError &e) {
        EXPECT_EQ(e.GetErrors(0).ErrorCode, 1017);
    }
    EXPECT_FALSE(ses.Started());
}

TEST_F(WrapperTest, DestructorsSwallowDetachAndSessionEndFailures)
{
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    {
        TOCIServer srv(&svc);
        srv.Attach("ORCL");
        EXPECT_TRUE(srv.Attached());
        TOCISession ses(&svc);
        ses.Start("scott", "tiger", amDefault);
        fake.callStatus = OCI_ERROR;
    }
    fake.callStatus = OCI_SUCCESS;
    EXPECT_EQ(fake.liveHandles, 2); // error handle and service context
}

TEST_F(WrapperTest, FailingServerVersionGivesAnEmptyText)
{
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCIServer srv(&svc);
    EXPECT_EQ(srv.GetServerVersion(), QString());
}

TEST_F(WrapperTest, TransactionCallsAndFlags)
{
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCITransaction trans(&svc);
    EXPECT_EQ(fake.svcTrans, trans.Handle);
    trans.SelectInService();
    EXPECT_EQ(fake.transSets, 1); // already selected: not set again

    trans.StartLocal(tmSerializable);
    EXPECT_EQ(fake.lastTimeout, 0u);
    EXPECT_EQ(fake.lastTransFlags, ub4(OCI_TRANS_SERIALIZABLE));
    trans.StartLocal(tmDiscrete);
    EXPECT_EQ(fake.lastTransFlags, ub4(OCI_TRANS_READWRITE));
    trans.StartGlobal(tmReadOnly, 60, true, omTightly);
    EXPECT_EQ(fake.lastTimeout, 60u);
    EXPECT_EQ(fake.lastTransFlags, ub4(OCI_TRANS_NEW | OCI_TRANS_TIGHT | OCI_TRANS_READONLY));
    trans.StartGlobal(tmDefault, 5, false, omLoosely);
    EXPECT_EQ(fake.lastTransFlags, ub4(OCI_TRANS_RESUME | OCI_TRANS_LOOSE));
    trans.CommitTwoPhase();
    EXPECT_EQ(fake.lastTransFlags, ub4(OCI_TRANS_TWOPHASE));
    trans.Commit();
    EXPECT_EQ(fake.lastTransFlags, 0u);
}

TEST_F(WrapperTest, PrepareOfAReadOnlyBranchIsSilent)
{
    int warnings = 0;
    TOCIEnvironment env(
        api, 0, [&](QObject *, std::unique_ptr<EOCIErrorBase> &) { ++warnings; }, nullptr);
    TOCIService svc(&env);
    TOCITransaction trans(&svc);
    fake.callStatus = OCI_SUCCESS_WITH_INFO;
    EXPECT_NO_THROW(trans.Prepare());
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(env.Error()->Warning(), nullptr);
    // The same status on a commit is a warning.
    EXPECT_NO_THROW(trans.Commit());
    EXPECT_EQ(warnings, 1);
    fake.callStatus = OCI_ERROR;
    EXPECT_THROW(trans.Prepare(), EOCINativeError);
}

TEST_F(WrapperTest, MissingEntryPointFailsInOrder)
{
    api.OCITransRollback = nullptr;
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCITransaction trans(&svc);
    try {
        trans.Rollback();
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "内部エラー($116)");
    }
}

TEST(TOCIXid, Table)
{
    TOCIXid xid;
    int changes = 0;
    xid.OnChanged = [&] { ++changes; };
    EXPECT_TRUE(xid.GetIsNull());

    xid.SetGTRID("global-1");
    EXPECT_TRUE(xid.GetIsNull()); // only one part: still the null id
    EXPECT_EQ(xid.GTRID(), "global-1");
    xid.SetBQUAL("branch");
    EXPECT_FALSE(xid.GetIsNull());
    EXPECT_EQ(xid.xid().formatID, TOCIXid::FormatId);
    EXPECT_EQ(xid.xid().gtrid_length, 8);
    EXPECT_EQ(xid.xid().bqual_length, 6);
    EXPECT_EQ(QByteArray(xid.xid().data, 14), "global-1branch");
    EXPECT_EQ(changes, 2);

    try {
        xid.SetGTRID(QByteArray(65, 'g'));
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "内部エラー($117)");
    }
    try {
        xid.SetBQUAL(QByteArray(65, 'b'));
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "内部エラー($118)");
    }
    try {
        xid.SetName(QString(65, QLatin1Char('n')));
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "内部エラー($119)");
    }
    EXPECT_EQ(xid.GTRID(), "global-1");
    EXPECT_EQ(xid.BQUAL(), "branch");
    EXPECT_TRUE(xid.Name().isEmpty());
    EXPECT_EQ(changes, 2);

    xid.SetGTRID(QByteArray(64, 'g'));
    xid.SetName(QString(64, QLatin1Char('n')));
    TOCIXid copy;
    copy.Assign(xid);
    EXPECT_EQ(copy.GTRID(), xid.GTRID());
    EXPECT_EQ(copy.BQUAL(), "branch");
    EXPECT_EQ(copy.Name(), xid.Name());

    xid.Clear();
    EXPECT_TRUE(xid.GetIsNull());
    EXPECT_TRUE(xid.GTRID().isEmpty());
    EXPECT_TRUE(xid.Name().isEmpty());
}

TEST_F(WrapperTest, XidGoesToTheTransactionInTheNativeLayout)
{
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCITransaction trans(&svc);
    TOCIXid xid;
    fake.attrSets.clear();
    xid.SetToTransaction(&trans); // the null id sets nothing
    EXPECT_TRUE(fake.attrSets.empty());

    xid.SetGTRIDBQUAL("g1", "b22");
    xid.SetName("branch name");
    xid.SetToTransaction(&trans);
    ASSERT_EQ(fake.attrSets.size(), 2u);
    EXPECT_EQ(fake.attrSets[0].first, ub4(OCI_ATTR_XID));
    ASSERT_EQ(fake.attrSets[0].second.size(), sizeof(XID));
    XID sent;
    std::memcpy(&sent, fake.attrSets[0].second.data(), sizeof sent);
    EXPECT_EQ(sent.formatID, 123456);
    EXPECT_EQ(sent.gtrid_length, 2);
    EXPECT_EQ(sent.bqual_length, 3);
    EXPECT_EQ(std::string(sent.data, 5), "g1b22");
    EXPECT_EQ(fake.attrSets[1],
              std::make_pair(ub4(OCI_ATTR_TRANS_NAME), std::string("branch name")));
}
