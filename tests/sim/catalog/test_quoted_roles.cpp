// Roles whose names need double quotes (mixed case, blanks) are granted and
// revoked by their quoted names, alone or beside system privileges; a
// quoted word is always a role's name, never a privilege.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class QuotedRoleTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        dba_ = dba();
        exec(*dba_, "CREATE USER holder IDENTIFIED BY h");
        exec(*dba_, "CREATE ROLE \"Mixed Role\"");
    }
    Rows held()
    {
        return query(*dba_, "SELECT granted_role, admin_option FROM dba_role_privs WHERE grantee = 'HOLDER' "
                            "ORDER BY granted_role");
    }
    std::unique_ptr<vnsim::Session> dba_;
};

TEST_F(QuotedRoleTest, GrantedAndRevokedByItsQuotedName)
{
    exec(*dba_, "GRANT \"Mixed Role\" TO holder WITH ADMIN OPTION");
    EXPECT_EQ(held(), (Rows{{"Mixed Role", "YES"}}));
    exec(*dba_, "REVOKE \"Mixed Role\" FROM holder");
    EXPECT_EQ(held(), Rows{});
}

TEST_F(QuotedRoleTest, BesideSystemPrivilegesInOneGrant)
{
    exec(*dba_, "GRANT CREATE SESSION, \"Mixed Role\", CREATE VIEW TO holder");
    EXPECT_EQ(held(), (Rows{{"Mixed Role", "NO"}}));
    EXPECT_EQ(query(*dba_, "SELECT privilege FROM dba_sys_privs WHERE grantee = 'HOLDER' ORDER BY privilege"),
              (Rows{{"CREATE SESSION"}, {"CREATE VIEW"}}));
}

TEST_F(QuotedRoleTest, QuotedWordIsNoPrivilege)
{
    EXPECT_EQ(errorOf(*dba_, "GRANT \"CREATE SESSION\" TO holder"), 1919);
    EXPECT_EQ(errorOf(*dba_, "GRANT \"MIXED ROLE\" TO holder"), 1919);
    EXPECT_EQ(held(), Rows{});
}

} // namespace
