// What ALTER USER and DROP SEQUENCE leave in the dictionary: a user set
// back to the DEFAULT profile shows DEFAULT, DEFAULT ROLE decides
// DBA_ROLE_PRIVS.DEFAULT_ROLE (ALL, NONE, a list, ALL EXCEPT a list; a
// role not granted refused with ORA-01955), and a dropped sequence's grants
// go with it.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class UserDefaultsTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        dba_ = dba();
    }
    std::unique_ptr<vnsim::Session> dba_;
};

TEST_F(UserDefaultsTest, ProfileSetBackToDefaultShowsDefault)
{
    exec(*dba_, "CREATE PROFILE ud_prof LIMIT SESSIONS_PER_USER 3");
    exec(*dba_, "CREATE USER ud_user IDENTIFIED BY p PROFILE ud_prof");
    EXPECT_EQ(query(*dba_, "SELECT profile FROM dba_users WHERE username = 'UD_USER'"), (Rows{{"UD_PROF"}}));
    exec(*dba_, "ALTER USER ud_user PROFILE DEFAULT");
    EXPECT_EQ(query(*dba_, "SELECT profile FROM dba_users WHERE username = 'UD_USER'"), (Rows{{"DEFAULT"}}));
    // A user altered without a PROFILE clause keeps the one it has.
    exec(*dba_, "ALTER USER ud_user PROFILE ud_prof");
    exec(*dba_, "ALTER USER ud_user ACCOUNT LOCK");
    EXPECT_EQ(query(*dba_, "SELECT profile FROM dba_users WHERE username = 'UD_USER'"), (Rows{{"UD_PROF"}}));
}

TEST_F(UserDefaultsTest, DefaultRoleDecidesWhichRolesAreDefault)
{
    exec(*dba_, "CREATE USER ud_roles IDENTIFIED BY p");
    for (const char *r : {"UD_R1", "UD_R2", "UD_R3"}) {
        exec(*dba_, std::string("CREATE ROLE ") + r);
        exec(*dba_, std::string("GRANT ") + r + " TO ud_roles");
    }
    const std::string shown =
        "SELECT granted_role, default_role FROM dba_role_privs WHERE grantee = 'UD_ROLES' ORDER BY 1";
    struct Case {
        const char *clause;
        Rows expected;
    };
    const Case cases[] = {
        {"NONE", {{"UD_R1", "NO"}, {"UD_R2", "NO"}, {"UD_R3", "NO"}}},
        {"UD_R1, UD_R3", {{"UD_R1", "YES"}, {"UD_R2", "NO"}, {"UD_R3", "YES"}}},
        {"ALL EXCEPT UD_R2", {{"UD_R1", "YES"}, {"UD_R2", "NO"}, {"UD_R3", "YES"}}},
        {"ALL", {{"UD_R1", "YES"}, {"UD_R2", "YES"}, {"UD_R3", "YES"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clause);
        std::string dbgMessage;
        ASSERT_EQ(errorOf(*dba_, std::string("ALTER USER ud_roles DEFAULT ROLE ") + c.clause, &dbgMessage), 0) << dbgMessage;
        EXPECT_EQ(query(*dba_, shown), c.expected);
    }
    // A role granted later is a default role under ALL EXCEPT, not under a
    // list.
    exec(*dba_, "ALTER USER ud_roles DEFAULT ROLE UD_R1");
    exec(*dba_, "CREATE ROLE ud_r4");
    exec(*dba_, "GRANT ud_r4 TO ud_roles");
    EXPECT_EQ(query(*dba_, "SELECT default_role FROM dba_role_privs WHERE grantee = 'UD_ROLES' AND "
                           "granted_role = 'UD_R4'"),
              (Rows{{"NO"}}));
    // A role the user does not hold is refused, and nothing changes.
    exec(*dba_, "CREATE ROLE ud_other");
    EXPECT_EQ(errorOf(*dba_, "ALTER USER ud_roles DEFAULT ROLE ud_other"), 1955);
    EXPECT_EQ(query(*dba_, "SELECT default_role FROM dba_role_privs WHERE grantee = 'UD_ROLES' AND "
                           "granted_role = 'UD_R1'"),
              (Rows{{"YES"}}));
}

TEST_F(UserDefaultsTest, DroppedSequenceTakesItsGrantsAlong)
{
    exec(*dba_, "CREATE USER ud_g IDENTIFIED BY p");
    auto scott = this->scott();
    exec(*scott, "CREATE SEQUENCE ud_seq");
    exec(*scott, "GRANT SELECT ON ud_seq TO PUBLIC");
    exec(*scott, "GRANT ALTER ON ud_seq TO ud_g");
    const std::string grants =
        "SELECT grantee, privilege FROM dba_tab_privs WHERE owner = 'SCOTT' AND table_name = 'UD_SEQ' ORDER BY 1";
    EXPECT_EQ(query(*dba_, grants).size(), 2u);
    exec(*scott, "DROP SEQUENCE ud_seq");
    EXPECT_EQ(query(*dba_, grants), Rows{});
    // Made again, it has only what it is given again, once.
    exec(*scott, "CREATE SEQUENCE ud_seq");
    exec(*scott, "GRANT SELECT ON ud_seq TO PUBLIC");
    EXPECT_EQ(query(*dba_, grants), (Rows{{"PUBLIC", "SELECT"}}));
}

} // namespace
