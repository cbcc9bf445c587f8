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

namespace {

// A password's age on the database's clock: each step logs on at a number
// of days after the password was set (the clock moved there), and the
// logon and the account answer as Oracle's do.
class PasswordAgeTest : public AccountLogonTest {
protected:
    static constexpr const char *kSetAt = "2030-01-01 09:00:00";
    void SetUp() override
    {
        AccountLogonTest::SetUp();
        vnsim::setClock(kSetAt);
        system_ = dba();
    }
    void TearDown() override
    {
        system_.reset();
        vnsim::setClock("");
        AccountLogonTest::TearDown();
    }
    // Moves the clock to `days` (fractions allowed) after the password was set.
    void at(double days)
    {
        vnsim::setClock(kSetAt);
        vnsim::clockAdvance(static_cast<int64_t>(days * 86400));
    }
    // The logon's error code, or its warning's text ("" when clean).
    std::string logon(const std::string &password = "tiger")
    {
        std::vector<vnsim::OraError> warnings;
        try {
            vnsim::Session::logon(inst_, "scott", password, vnsim::LogonMode::Normal, &warnings);
        } catch (const vnsim::OraError &e) {
            return e.message;
        }
        return warnings.empty() ? std::string() : warnings[0].message;
    }
    std::string account()
    {
        auto r = query(*system_,
                       "SELECT account_status, TO_CHAR(expiry_date, 'YYYY-MM-DD HH24:MI:SS') FROM dba_users "
                       "WHERE username = 'SCOTT'");
        return r[0][0] + " " + r[0][1];
    }
    void sys(const std::string &sql) { inst_->exec("SYS", sql); }
    std::unique_ptr<vnsim::Session> system_;
};

struct AgeStep {
    double days;
    const char *logon;   // the error or warning, "" for a clean logon
    const char *account; // ACCOUNT_STATUS and EXPIRY_DATE after it
};

struct AgeCase {
    const char *name;
    std::vector<const char *> setup; // as SYS, after SCOTT's password was set
    std::vector<AgeStep> steps;
};

void PrintTo(const AgeCase &c, std::ostream *os)
{
    *os << c.name;
}

class PasswordAgeCases : public PasswordAgeTest, public ::testing::WithParamInterface<AgeCase> {
};

TEST_P(PasswordAgeCases, LogonAgesThePasswordAsOracleDoes)
{
    sys("ALTER USER scott IDENTIFIED BY tiger");
    for (const char *s : GetParam().setup)
        sys(s);
    for (const AgeStep &step : GetParam().steps) {
        SCOPED_TRACE("day " + std::to_string(step.days));
        at(step.days);
        EXPECT_EQ(logon(), step.logon);
        EXPECT_EQ(account(), step.account);
    }
}

const char *const kWarn7 = "ORA-28002: the password will expire within 7 days";
const char *const kExpired = "ORA-28001: the password has expired";

INSTANTIATE_TEST_SUITE_P(
    Profiles, PasswordAgeCases,
    ::testing::Values(
        AgeCase{"LifeThenGraceThenExpired",
                {"CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7",
                 "ALTER USER scott PROFILE monthly"},
                {{29, "", "OPEN 2030-01-31 09:00:00"},
                 // The grace period starts with the first logon after the lifetime.
                 {33, kWarn7, "EXPIRED(GRACE) 2030-02-10 09:00:00"},
                 {35.5, "ORA-28002: the password will expire within 5 days", "EXPIRED(GRACE) 2030-02-10 09:00:00"},
                 {39.9, "ORA-28002: the password will expire within 1 days", "EXPIRED(GRACE) 2030-02-10 09:00:00"},
                 {40, kExpired, "EXPIRED 2030-02-10 09:00:00"},
                 {41, kExpired, "EXPIRED 2030-02-10 09:00:00"}}},
        AgeCase{"GraceStartsAtTheFirstLogonNotWhenTheLifetimeEnds",
                {"CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7",
                 "ALTER USER scott PROFILE monthly"},
                {{45, kWarn7, "EXPIRED(GRACE) 2030-02-22 09:00:00"},
                 {51, "ORA-28002: the password will expire within 1 days", "EXPIRED(GRACE) 2030-02-22 09:00:00"},
                 {52, kExpired, "EXPIRED 2030-02-22 09:00:00"}}},
        AgeCase{"FractionsOfADay",
                {"CREATE PROFILE hourly LIMIT PASSWORD_LIFE_TIME 1/24 PASSWORD_GRACE_TIME 1/24",
                 "ALTER USER scott PROFILE hourly"},
                {{0.04, "", "OPEN 2030-01-01 09:59:54"},
                 {0.05, "ORA-28002: the password will expire within 1 days", "EXPIRED(GRACE) 2030-01-01 11:11:54"},
                 {0.1, kExpired, "EXPIRED 2030-01-01 11:11:54"}}},
        AgeCase{"UnlimitedLifeNeverAges",
                {"CREATE PROFILE forever LIMIT PASSWORD_LIFE_TIME UNLIMITED PASSWORD_GRACE_TIME 7",
                 "ALTER USER scott PROFILE forever"},
                {{10000, "", "OPEN <null>"}}},
        AgeCase{"UnlimitedGraceWarnsAndNeverExpires",
                {"CREATE PROFILE warnonly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME UNLIMITED",
                 "ALTER USER scott PROFILE warnonly"},
                {{31, "ORA-28002: the password will expire within 24856 days", "EXPIRED(GRACE) 2098-02-19 12:14:07"},
                 {400, "ORA-28002: the password will expire within 24487 days", "EXPIRED(GRACE) 2098-02-19 12:14:07"}}},
        AgeCase{"AProfilesDefaultLimitIsTheDefaultProfilesAsAltered",
                {"CREATE PROFILE some LIMIT FAILED_LOGIN_ATTEMPTS 5", "ALTER USER scott PROFILE some",
                 "ALTER PROFILE DEFAULT LIMIT PASSWORD_LIFE_TIME 10 PASSWORD_GRACE_TIME 2"},
                {{9, "", "OPEN 2030-01-11 09:00:00"},
                 {11, "ORA-28002: the password will expire within 2 days", "EXPIRED(GRACE) 2030-01-14 09:00:00"},
                 {13, kExpired, "EXPIRED 2030-01-14 09:00:00"}}},
        AgeCase{"ExpiredByHandWhateverTheProfile",
                {"ALTER USER scott PASSWORD EXPIRE"},
                {{0, kExpired, "EXPIRED 2030-01-01 09:00:00"}, {5000, kExpired, "EXPIRED 2030-01-01 09:00:00"}}},
        AgeCase{"Release10DefaultProfileNeverAges", {}, {{1000, "", "OPEN <null>"}}}),
    [](const ::testing::TestParamInfo<AgeCase> &info) { return std::string(info.param.name); });

TEST_F(PasswordAgeTest, ANewPasswordOpensTheAccountAndCountsFromItsChange)
{
    sys("CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7");
    sys("ALTER USER scott PROFILE monthly");
    sys("ALTER USER scott IDENTIFIED BY tiger");
    at(41);
    EXPECT_EQ(logon(), kWarn7);
    at(48);
    EXPECT_EQ(logon(), kExpired);
    sys("ALTER USER scott IDENTIFIED BY lion");
    EXPECT_EQ(account(), "OPEN 2030-03-20 09:00:00");
    EXPECT_EQ(logon("lion"), "");
    at(77);
    EXPECT_EQ(logon("lion"), "");
    at(78);
    EXPECT_EQ(logon("lion"), kWarn7);
}

TEST_F(PasswordAgeTest, AWrongPasswordOrALockLeavesTheGraceAsItWas)
{
    sys("CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7 FAILED_LOGIN_ATTEMPTS 2");
    sys("ALTER USER scott PROFILE monthly");
    sys("ALTER USER scott IDENTIFIED BY tiger");
    at(31);
    // A wrong password starts nothing.
    EXPECT_EQ(logon("wrong"), "ORA-01017: invalid username/password; logon denied");
    EXPECT_EQ(account(), "OPEN 2030-01-31 09:00:00");
    EXPECT_EQ(logon(), kWarn7);
    EXPECT_EQ(logon("wrong"), "ORA-01017: invalid username/password; logon denied");
    EXPECT_EQ(logon("wrong"), "ORA-01017: invalid username/password; logon denied");
    EXPECT_EQ(account(), "EXPIRED(GRACE) & LOCKED(TIMED) 2030-02-08 09:00:00");
    EXPECT_EQ(logon(), "ORA-28000: the account is locked");
    sys("ALTER USER scott ACCOUNT UNLOCK");
    EXPECT_EQ(account(), "EXPIRED(GRACE) 2030-02-08 09:00:00");
    EXPECT_EQ(logon(), kWarn7);
    sys("ALTER USER scott ACCOUNT LOCK");
    EXPECT_EQ(account(), "EXPIRED(GRACE) & LOCKED 2030-02-08 09:00:00");
    sys("ALTER USER scott PASSWORD EXPIRE");
    EXPECT_EQ(account(), "EXPIRED & LOCKED 2030-02-01 09:00:00");
}

class PasswordAge11Test : public PasswordAgeTest {
protected:
    std::string profile() const override { return "11.1.0.7"; }
};

TEST_F(PasswordAge11Test, Release11DefaultProfileAgesIn180DaysWithAWeeksGrace)
{
    sys("ALTER USER scott IDENTIFIED BY tiger");
    EXPECT_EQ(account(), "OPEN 2030-06-30 09:00:00");
    at(179);
    EXPECT_EQ(logon(), "");
    at(181);
    EXPECT_EQ(logon(), kWarn7);
    at(188);
    EXPECT_EQ(logon(), kExpired);
}

// What OCIPasswordChange asks of the server: the old password, right and
// perhaps expired; a locked account and a password that cannot be written
// are refused; the new one logs on and ages from its change.
TEST_F(PasswordAgeTest, ChangingThePasswordNeedsTheOldOneAndOpensTheAccount)
{
    sys("CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7");
    sys("ALTER USER scott PROFILE monthly");
    sys("ALTER USER scott PASSWORD EXPIRE");
    at(2);
    auto changeError = [&](const std::string &old, const std::string &fresh) {
        try {
            vnsim::Session::changePassword(inst_, "scott", old, fresh);
            return 0;
        } catch (const vnsim::OraError &e) {
            return e.code;
        }
    };
    EXPECT_EQ(changeError("wrong", "lion"), 1017);
    EXPECT_EQ(changeError("tiger", ""), 988);
    EXPECT_EQ(changeError("tiger", "li\"on"), 988);
    EXPECT_EQ(logon(), kExpired);
    sys("ALTER USER scott ACCOUNT LOCK");
    EXPECT_EQ(changeError("tiger", "lion"), 28000);
    sys("ALTER USER scott ACCOUNT UNLOCK");
    EXPECT_EQ(changeError("tiger", "Lion 2"), 0);
    EXPECT_EQ(account(), "OPEN 2030-02-02 09:00:00");
    EXPECT_EQ(logon("tiger"), "ORA-01017: invalid username/password; logon denied");
    EXPECT_EQ(logon("Lion 2"), "");
    // The new one changes in turn, the name taken as a logon takes it.
    EXPECT_EQ(changeError("Lion 2", "lion"), 0);
    EXPECT_EQ(logon("lion"), "");
}

} // namespace
