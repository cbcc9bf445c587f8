// The home's sqlplus, run as a process with its answers on standard input,
// meets an aged password as Oracle's does: ORA-28001 asks for a new password
// twice and logs on with it; ORA-28002 is printed as an error is, and the
// logon goes on.
#include "toolrun.h"

using namespace tooltest;

namespace {

class SqlPlusPassword : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        sys("CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7");
        sys("ALTER USER SCOTT PROFILE monthly");
    }
    void TearDown() override
    {
        ocitest::control("clock.real");
        ToolFixture::TearDown();
    }
    // SCOTT's password set `days` ago on the database's clock.
    void passwordSetDaysAgo(int days)
    {
        ocitest::control("clock.advance seconds=" + std::to_string(-int64_t(days) * 86400));
        sys("ALTER USER SCOTT IDENTIFIED BY tiger");
        ocitest::control("clock.real");
    }
    ToolRun sqlplus(const std::vector<std::string> &args, const std::string &input)
    {
        return run("sqlplus", args, input, dir_);
    }
};

// The output from its first "ERROR:" on, as long as `expected`.
std::string fromError(const std::string &out, const std::string &expected)
{
    const size_t at = out.find("ERROR:");
    return at == std::string::npos ? out : out.substr(at, expected.size());
}

#define EXPECT_FROM_ERROR(out, expected) EXPECT_EQ(fromError(out, expected), expected) << (out)

TEST_F(SqlPlusPassword, AnExpiredPasswordIsChangedAtLogon)
{
    sys("ALTER USER SCOTT PASSWORD EXPIRE");
    ToolRun r = sqlplus({"-S", "scott/tiger@tools"}, "lion\nlion\nshow user\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "ERROR:\nORA-28001: the password has expired\n\n\nChanging password for scott\n"
                     "New password: Retype new password: Password changed\nUSER is \"SCOTT\"\n");
    EXPECT_EQ(r.out.find("lion"), std::string::npos) << r.out;
    // The new password is the one now, from any process.
    EXPECT_EQ(sqlplus({"-S", "scott/lion@tools"}, "show user\n").out, "USER is \"SCOTT\"\n");
    EXPECT_FROM_ERROR(sqlplus({"-S", "-L", "scott/tiger@tools"}, "").out,
                      "ERROR:\nORA-01017: invalid username/password; logon denied\n");
}

TEST_F(SqlPlusPassword, TheBannerFollowsThePasswordChange)
{
    sys("ALTER USER SCOTT PASSWORD EXPIRE");
    ToolRun r = sqlplus({"scott/tiger@tools"}, "lion\nlion\nexit\n");
    EXPECT_FROM_ERROR(r.out, "ERROR:\nORA-28001: the password has expired\n\n\nChanging password for scott\n"
                             "New password: Retype new password: Password changed\n\nConnected to:\n"
                             "Oracle Database 10g");
}

TEST_F(SqlPlusPassword, PasswordsThatDoNotMatchChangeNothing)
{
    sys("ALTER USER SCOTT PASSWORD EXPIRE");
    ToolRun r = sqlplus({"-S", "-L", "scott/tiger@tools"}, "lion\nlynx\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "ERROR:\nORA-28001: the password has expired\n\n\nChanging password for scott\n"
                     "New password: Retype new password: SP2-0650: New passwords do not match\nPassword unchanged\n"
                     "SP2-0751: Unable to connect to Oracle.  Exiting SQL*Plus\n");
    // An empty one is the server's to refuse.
    r = sqlplus({"-S", "-L", "scott/tiger@tools"}, "\n\n");
    EXPECT_NE(r.out.find("ERROR:\nORA-00988: missing or invalid password(s)\n\n\nPassword unchanged\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(sqlplus({"-S", "-L", "scott/lynx@tools"}, "").code, 1);
}

TEST_F(SqlPlusPassword, ConnectChangesAnExpiredPasswordToo)
{
    sys("ALTER USER SCOTT PASSWORD EXPIRE");
    ToolRun r = sqlplus({"-S", "/nolog"}, "connect scott/tiger@tools\nlion\nlion\nshow user\n");
    EXPECT_EQ(r.out, "ERROR:\nORA-28001: the password has expired\n\n\nChanging password for scott\n"
                     "New password: Retype new password: Password changed\nUSER is \"SCOTT\"\n");
}

TEST_F(SqlPlusPassword, AGraceLogonPrintsTheWarningAndGoesOn)
{
    passwordSetDaysAgo(33);
    ToolRun r = sqlplus({"-S", "scott/tiger@tools"}, "show user\nconnect scott/tiger@tools\nshow user\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "ERROR:\nORA-28002: the password will expire within 7 days\n\n\nUSER is \"SCOTT\"\n"
                     "ERROR:\nORA-28002: the password will expire within 7 days\n\n\nUSER is \"SCOTT\"\n");
    r = sqlplus({"scott/tiger@tools"}, "exit\n");
    EXPECT_FROM_ERROR(r.out,
                      "ERROR:\nORA-28002: the password will expire within 7 days\n\n\nConnected to:\nOracle Database 10g");
}

TEST_F(SqlPlusPassword, AfterTheGraceTheLogonAsksForANewPassword)
{
    passwordSetDaysAgo(45);
    // The first logon after the lifetime starts the grace period ...
    ocitest::control("clock.advance seconds=" + std::to_string(-8 * 86400));
    {
        ocitest::Connection c;
        EXPECT_EQ(c.logon(kAlias, "SCOTT", "tiger"), OCI_SUCCESS_WITH_INFO);
    }
    ocitest::control("clock.real");
    // ... which ran out a day ago.
    ToolRun r = sqlplus({"-S", "scott/tiger@tools"}, "lion\nlion\nshow user\n");
    EXPECT_FROM_ERROR(r.out, "ERROR:\nORA-28001: the password has expired\n");
    EXPECT_NE(r.out.find("Password changed\nUSER is \"SCOTT\"\n"), std::string::npos) << r.out;
}

} // namespace
