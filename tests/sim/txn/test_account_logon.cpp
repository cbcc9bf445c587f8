// What an account's state does at logon: locked and expired accounts are
// refused with their own codes, and FAILED_LOGIN_ATTEMPTS wrong passwords in
// a row lock the account until it is unlocked.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class AccountLogonTest : public SimTest {
protected:
    int logonError(const std::string &user, const std::string &password)
    {
        try {
            vnsim::Session::logon(inst_, user, password);
            return 0;
        } catch (const vnsim::OraError &e) {
            return e.code;
        }
    }
    std::string status(const std::string &user)
    {
        auto d = dba();
        return query(*d, "SELECT account_status FROM dba_users WHERE username = :1", {txt(user)})[0][0];
    }
};

TEST_F(AccountLogonTest, LockedAndExpiredAccountsAreRefused)
{
    struct Case {
        const char *alter;
        int error;
    };
    // Each step acts on the state the one before left.
    const Case cases[] = {{"ACCOUNT LOCK", 28000},           {"ACCOUNT UNLOCK", 0},
                          {"PASSWORD EXPIRE", 28001},        {"ACCOUNT LOCK", 28000},
                          {"ACCOUNT UNLOCK", 28001},         {"IDENTIFIED BY tiger", 0},
                          {"PASSWORD EXPIRE ACCOUNT LOCK", 28000}, {"ACCOUNT UNLOCK IDENTIFIED BY tiger", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alter);
        inst_->exec("SYS", std::string("ALTER USER scott ") + c.alter);
        EXPECT_EQ(logonError("scott", "tiger"), c.error);
    }
}

TEST_F(AccountLogonTest, FailedLogonsLockTheAccountAtTheProfileLimit)
{
    inst_->exec("SYS", "CREATE PROFILE strict LIMIT FAILED_LOGIN_ATTEMPTS 3");
    inst_->exec("SYS", "ALTER USER scott PROFILE strict");
    EXPECT_EQ(logonError("scott", "wrong"), 1017);
    EXPECT_EQ(logonError("scott", "wrong"), 1017);
    // A good logon starts the count again.
    EXPECT_EQ(logonError("scott", "tiger"), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(logonError("scott", "wrong"), 1017);
    EXPECT_EQ(status("SCOTT"), "OPEN");
    EXPECT_EQ(logonError("scott", "wrong"), 1017);
    EXPECT_EQ(status("SCOTT"), "LOCKED(TIMED)");
    // Now even the right password is refused, until the DBA unlocks.
    EXPECT_EQ(logonError("scott", "tiger"), 28000);
    inst_->exec("SYS", "ALTER USER scott ACCOUNT UNLOCK");
    EXPECT_EQ(status("SCOTT"), "OPEN");
    EXPECT_EQ(logonError("scott", "tiger"), 0);
}

TEST_F(AccountLogonTest, UnlimitedFailedLogonsNeverLock)
{
    inst_->exec("SYS", "CREATE PROFILE lenient LIMIT FAILED_LOGIN_ATTEMPTS UNLIMITED");
    inst_->exec("SYS", "ALTER USER scott PROFILE lenient");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(logonError("scott", "wrong"), 1017);
    EXPECT_EQ(logonError("scott", "tiger"), 0);
}

TEST_F(AccountLogonTest, DefaultProfileLocksAfterTenFromRelease10)
{
    for (int i = 0; i < 9; ++i)
        logonError("scott", "wrong");
    EXPECT_EQ(status("SCOTT"), "OPEN");
    logonError("scott", "wrong");
    EXPECT_EQ(status("SCOTT"), "LOCKED(TIMED)");
}

class AccountLogon92Test : public AccountLogonTest {
protected:
    std::string profile() const override { return "9.2.0.4"; }
};

TEST_F(AccountLogon92Test, DefaultProfileNeverLocksBeforeRelease10)
{
    for (int i = 0; i < 12; ++i)
        logonError("scott", "wrong");
    EXPECT_EQ(status("SCOTT"), "OPEN");
    EXPECT_EQ(logonError("scott", "tiger"), 0);
}

} // namespace
