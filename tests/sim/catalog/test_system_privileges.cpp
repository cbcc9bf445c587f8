// System privileges as each release knows them: GRANT accepts Oracle's
// names of the release (ORA-00990 for others), SYSTEM_PRIVILEGE_MAP lists
// them, and a single unknown word is a role that does not exist.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct PrivilegeCase {
    const char *name;
    int since;
};

// A privilege of each generation, the ones sample schemas grant among them.
const PrivilegeCase kPrivileges[] = {
    {"CREATE SESSION", 0},          {"UNLIMITED TABLESPACE", 0},  {"CREATE SNAPSHOT", 0},
    {"CREATE ANY DIRECTORY", 80000}, {"DROP ANY DIRECTORY", 80000}, {"CREATE TYPE", 80000},
    {"CREATE DIMENSION", 80100},    {"QUERY REWRITE", 80100},      {"GLOBAL QUERY REWRITE", 80100},
    {"CREATE MATERIALIZED VIEW", 80100}, {"ON COMMIT REFRESH", 90000}, {"SELECT ANY DICTIONARY", 90000},
    {"DEBUG CONNECT SESSION", 90000}, {"CREATE RULE SET", 90200},  {"FLASHBACK ANY TABLE", 90000},
    {"ADVISOR", 100000},            {"CREATE JOB", 100000},        {"CREATE EXTERNAL JOB", 100200},
    {"CREATE ANY EDITION", 110000},
};

class SystemPrivilegeTest : public ReleaseTest {
protected:
    std::unique_ptr<vnsim::Session> system()
    {
        inst_->exec("SYS", "ALTER USER system IDENTIFIED BY manager");
        return vnsim::Session::logon(inst_, "system", "manager");
    }
};

TEST_P(SystemPrivilegeTest, GrantAcceptsTheReleasesPrivilegesAndTheMapListsThem)
{
    const int v = releaseVersion(GetParam());
    auto sys = system();
    for (const PrivilegeCase &c : kPrivileges) {
        SCOPED_TRACE(c.name);
        const bool known = v >= c.since;
        // A release without the privilege takes a single word for a role.
        const int unknown = std::string(c.name).find(' ') == std::string::npos ? 1919 : 990;
        EXPECT_EQ(errorOf(*sys, std::string("GRANT ") + c.name + " TO scott"), known ? 0 : unknown);
        EXPECT_EQ(errorOf(*sys, std::string("REVOKE ") + c.name + " FROM scott"), known ? 0 : unknown);
        // Snapshots gave their numbers to materialized views in 8.1.
        bool listed = known && !(std::string(c.name) == "CREATE SNAPSHOT" && v >= 80100);
        EXPECT_EQ(query(*sys, std::string("SELECT COUNT(*) FROM system_privilege_map WHERE name = '") + c.name + "'"),
                  (Rows{{listed ? "1" : "0"}}));
    }
    // Numbers are unique and negative in every release.
    EXPECT_EQ(query(*sys, "SELECT COUNT(*) - COUNT(DISTINCT privilege), SUM(CASE WHEN privilege < 0 THEN 0 ELSE 1 "
                          "END) FROM system_privilege_map"),
              (Rows{{"0", "0"}}));
    // Everyone reads the map.
    EXPECT_EQ(errorOf(*scott(), "SELECT privilege, name FROM system_privilege_map"), 0);
}

TEST_P(SystemPrivilegeTest, UnknownWordIsAMissingRole)
{
    auto sys = system();
    std::string message;
    EXPECT_EQ(errorOf(*sys, "GRANT no_such_role TO scott", &message), 1919);
    EXPECT_EQ(message, "ORA-01919: role 'NO_SUCH_ROLE' does not exist");
    EXPECT_EQ(errorOf(*sys, "REVOKE no_such_role FROM scott"), 1919);
    EXPECT_EQ(errorOf(*sys, "GRANT CREATE NOTHING TO scott"), 990);
    EXPECT_EQ(errorOf(*sys, "CREATE ROLE app_role"), 0);
    EXPECT_EQ(errorOf(*sys, "GRANT app_role, CREATE VIEW TO scott"), 0);
    EXPECT_EQ(query(*sys, "SELECT granted_role FROM dba_role_privs WHERE grantee = 'SCOTT' AND granted_role = "
                          "'APP_ROLE'"),
              (Rows{{"APP_ROLE"}}));
}

TEST_P(SystemPrivilegeTest, ExecuteOnSuppliedPackagesIsGranted)
{
    const int v = releaseVersion(GetParam());
    auto sys = system();
    // DBMS_OUTPUT exists in every release, DBMS_STATS from 8.1.
    EXPECT_EQ(errorOf(*sys, "GRANT EXECUTE ON dbms_output TO scott"), 0);
    EXPECT_EQ(errorOf(*sys, "GRANT EXECUTE ON sys.dbms_stats TO scott"), v >= 80100 ? 0 : 942);
    EXPECT_EQ(errorOf(*sys, "GRANT SELECT ON dbms_output TO scott"), 2225);
    EXPECT_EQ(errorOf(*sys, "GRANT EXECUTE ON dbms_no_such_package TO scott"), 942);
    Rows granted = {{"SYS", "DBMS_OUTPUT", "EXECUTE"}};
    if (v >= 80100)
        granted.push_back({"SYS", "DBMS_STATS", "EXECUTE"});
    EXPECT_EQ(query(*sys, "SELECT owner, table_name, privilege FROM dba_tab_privs WHERE grantee = 'SCOTT' ORDER BY 2"),
              granted);
    EXPECT_EQ(errorOf(*sys, "REVOKE EXECUTE ON dbms_output FROM scott"), 0);
    EXPECT_EQ(query(*sys, "SELECT COUNT(*) FROM dba_tab_privs WHERE grantee = 'SCOTT' AND table_name = 'DBMS_OUTPUT'"),
              (Rows{{"0"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, SystemPrivilegeTest,
                         ::testing::Values("7.3.4", "8.0.6", "8.1.7", "9.0.1", "9.2.0.4", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
