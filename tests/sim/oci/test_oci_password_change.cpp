// OCIPasswordChange as a client uses it: after ORA-28001 it changes the
// password and, with OCI_AUTH, begins the session the service context holds
// with the new one; with a session begun it only changes the password; the
// old password must be right. A logon in the grace period succeeds with
// the warning on the error handle.
#include "ocitest.h"

using namespace ocitest;

namespace {

class OciPasswordChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        alias_ = freshInstance("OCIPW");
        sys("CREATE PROFILE monthly LIMIT PASSWORD_LIFE_TIME 30 PASSWORD_GRACE_TIME 7");
        sys(std::string("ALTER USER ") + kUser + " PROFILE monthly");
    }
    void TearDown() override { control("clock.real"); }
    void sys(const std::string &sql) { control("exec alias=" + alias_ + " user=SYS sql=\"" + sql + "\""); }
    sword change(Connection &c, const std::string &old, const std::string &fresh, ub4 mode)
    {
        const std::string user = kUser;
        return OCIPasswordChange(c.svc, c.err, reinterpret_cast<const OraText *>(user.data()), ub4(user.size()),
                                 reinterpret_cast<const OraText *>(old.data()), ub4(old.size()),
                                 reinterpret_cast<const OraText *>(fresh.data()), ub4(fresh.size()), mode);
    }
    // A logon's status and the records it left ("" when none).
    std::string logon(const std::string &password)
    {
        Connection c;
        const sword rc = c.logon(alias_, kUser, password);
        return std::to_string(rc) + (rc == OCI_SUCCESS ? "" : " " + records(c.err));
    }
    std::string alias_;
};

TEST_F(OciPasswordChange, AnExpiredPasswordIsChangedAndTheSessionBegunWithTheNewOne)
{
    sys(std::string("ALTER USER ") + kUser + " PASSWORD EXPIRE");
    Connection c;
    ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 28001);
    // The session handle the failed begin was given goes on the service
    // context; the change begins it.
    ASSERT_EQ(OCIAttrSet(c.svc, OCI_HTYPE_SVCCTX, c.ses, 0, OCI_ATTR_SESSION, c.err), OCI_SUCCESS);
    EXPECT_EQ(change(c, "wrong", "newpw1", OCI_AUTH), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1017);
    ASSERT_EQ(change(c, kPassword, "newpw1", OCI_AUTH), OCI_SUCCESS) << records(c.err);
    c.loggedOn = true;
    OCIHandleAlloc(c.env, reinterpret_cast<void **>(&c.trans), OCI_HTYPE_TRANS, 0, nullptr);
    EXPECT_EQ(c.text("SELECT USER FROM DUAL"), kUser);
    EXPECT_EQ(logon(kPassword), "-1 ORA-01017: invalid username/password; logon denied\n");
    EXPECT_EQ(logon("newpw1"), "0");
}

TEST_F(OciPasswordChange, WithoutAuthOnlyThePasswordChanges)
{
    sys(std::string("ALTER USER ") + kUser + " PASSWORD EXPIRE");
    Connection c;
    ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_ERROR);
    ASSERT_EQ(OCIAttrSet(c.svc, OCI_HTYPE_SVCCTX, c.ses, 0, OCI_ATTR_SESSION, c.err), OCI_SUCCESS);
    ASSERT_EQ(change(c, kPassword, "newpw2", OCI_DEFAULT), OCI_SUCCESS) << records(c.err);
    // No session was left begun on the handle.
    EXPECT_EQ(c.exec("SELECT * FROM DUAL"), OCI_ERROR);
    EXPECT_EQ(logon("newpw2"), "0");
}

TEST_F(OciPasswordChange, ASessionBegunChangesItsPasswordAndGoesOn)
{
    Connection c;
    ASSERT_EQ(c.logon(alias_, kUser, kPassword), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(change(c, "wrong", "newpw3", OCI_AUTH), OCI_ERROR);
    EXPECT_EQ(firstCode(c.err), 1017);
    ASSERT_EQ(change(c, kPassword, "newpw3", OCI_AUTH), OCI_SUCCESS) << records(c.err);
    EXPECT_EQ(c.text("SELECT USER FROM DUAL"), kUser);
    EXPECT_EQ(logon("newpw3"), "0");
}

TEST_F(OciPasswordChange, GraceLogonWarnsThenExpires)
{
    control("clock.set time=\"2030-01-01 09:00:00\"");
    sys(std::string("ALTER USER ") + kUser + " IDENTIFIED BY " + kPassword);
    control("clock.set time=\"2030-02-03 09:00:00\"");
    EXPECT_EQ(logon(kPassword), "1 ORA-28002: the password will expire within 7 days\n");
    control("clock.set time=\"2030-02-10 09:00:00\"");
    EXPECT_EQ(logon(kPassword), "-1 ORA-28001: the password has expired\n");
}

} // namespace
