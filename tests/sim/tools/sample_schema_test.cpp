// An install script in the sample schemas' manner run whole by the home's
// sqlplus in a process of its own: parameters, a spool file named through
// the concatenation dot, a CONNECT ... AS SYSDBA; ended by a semicolon,
// nested scripts, constraints added later and a circular key loaded with one
// side disabled, a statistics run over a partitioned table. What the server
// holds afterwards is read through a session of this process.
#include "toolrun.h"

using namespace tooltest;

namespace {

class SampleSchemaTest : public ToolFixture {};

struct HeldCase {
    const char *what;
    const char *query; // answers one number
    int expected;
};

const HeldCase kHeld[] = {
    {"regions", "SELECT COUNT(*) FROM regions", 2},
    {"countries in an index-organized table",
     "SELECT COUNT(*) FROM countries c JOIN user_tables t ON t.table_name = 'COUNTRIES' AND t.iot_type = 'IOT'", 3},
    {"a row given over lines ending in a hyphen",
     "SELECT COUNT(*) FROM countries WHERE country_id = 'JP' AND country_name = 'Japan' AND region_id = 20", 1},
    {"departments", "SELECT COUNT(*) FROM departments", 2},
    {"employees", "SELECT COUNT(*) FROM employees", 2},
    {"job history", "SELECT COUNT(*) FROM job_history", 1},
    {"a hire date in the script's own format",
     "SELECT COUNT(*) FROM employees WHERE hire_date = DATE '2013-06-17' AND employee_id = 100", 1},
    {"the key disabled for the load is enabled again",
     "SELECT COUNT(*) FROM user_constraints WHERE constraint_name = 'DEPT_MGR_FK' AND status = 'ENABLED' "
     "AND validated = 'VALIDATED'",
     1},
    {"keys added after their tables",
     "SELECT COUNT(*) FROM user_constraints WHERE constraint_type IN ('P', 'R')", 10},
    {"the sequence", "SELECT COUNT(*) FROM user_sequences WHERE sequence_name = 'DEPARTMENTS_SEQ' AND "
                     "last_number = 280 AND increment_by = 10", 1},
    {"the read-only view",
     "SELECT COUNT(*) FROM user_constraints WHERE table_name = 'EMP_DETAILS_VIEW' AND constraint_type = 'O'", 1},
    {"the disabled trigger",
     "SELECT COUNT(*) FROM user_triggers WHERE trigger_name = 'SECURE_EMPLOYEES' AND status = 'DISABLED'", 1},
    {"valid code", "SELECT COUNT(*) FROM user_objects WHERE object_type IN ('PROCEDURE', 'TRIGGER') AND "
                   "status = 'VALID'", 4},
    {"a comment over three lines",
     "SELECT COUNT(*) FROM user_col_comments WHERE table_name = 'JOB_HISTORY' AND column_name = 'START_DATE' "
     "AND comments LIKE '%' || CHR(10) || 'Must be less%' || CHR(10) || 'constraint jhist_date_interval)'",
     1},
    {"the grant made as SYSDBA",
     "SELECT COUNT(*) FROM user_tab_privs WHERE table_name = 'DBMS_STATS' AND grantor = 'SYS' AND "
     "privilege = 'EXECUTE'",
     1},
    {"table statistics", "SELECT COUNT(*) FROM user_tables WHERE num_rows IS NOT NULL", 6},
    {"partition statistics",
     "SELECT COUNT(*) FROM user_tab_partitions WHERE table_name = 'SALES' AND "
     "((partition_name = 'SALES_2012' AND num_rows = 1) OR (partition_name = 'SALES_2013' AND num_rows = 2))",
     2},
};

TEST_F(SampleSchemaTest, InstallScriptBuildsTheSchemaWhole)
{
    sys("CREATE USER admx IDENTIFIED BY admx");
    sys("GRANT CONNECT, DBA TO admx");
    sys("CREATE USER opr IDENTIFIED BY opr");
    sys("GRANT CREATE SESSION, SYSDBA TO opr");
    const std::string main = std::string(TEST_DATA_DIR) + "/samples/schema_main";
    auto install = [&] {
        return run("sqlplus",
                   {"-S", "admx/admx@tools", "@" + main, "staffpw", "users", "temp", "opr/opr", dir_ + "/", "tools"},
                   "", dir_);
    };
    auto errors = [](const std::string &out) {
        size_t n = 0;
        for (size_t at = out.find("ERROR"); at != std::string::npos; at = out.find("ERROR", at + 1))
            ++n;
        return n;
    };
    auto checkHeld = [&] {
        ocitest::Connection c;
        ASSERT_EQ(c.logon(kAlias, "STAFF", "staffpw"), OCI_SUCCESS) << ocitest::records(c.err);
        for (const HeldCase &h : kHeld)
            EXPECT_EQ(c.scalar(h.query), h.expected) << h.what;
    };
    ToolRun r = install();
    EXPECT_EQ(r.code, 0) << r.out;
    // A fresh database has no user to drop; nothing else fails.
    EXPECT_NE(r.out.find("ORA-01918: user 'STAFF' does not exist"), std::string::npos) << r.out;
    EXPECT_EQ(errors(r.out), 1u) << r.out;
    EXPECT_EQ(r.out.find("SP2-"), std::string::npos) << r.out;
    checkHeld();

    // The spool file the concatenation dot named holds the run.
    const std::string log = readFile(dir_ + "/staff_v3.log");
    EXPECT_NE(log.find("Table created."), std::string::npos) << log;
    EXPECT_NE(log.find("PL/SQL procedure successfully completed."), std::string::npos) << log;

    // Run again, the script drops the schema it made, index-organized table
    // and all, and builds it anew.
    r = install();
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("User dropped."), std::string::npos) << r.out;
    EXPECT_EQ(errors(r.out), 0u) << r.out;
    checkHeld();
}

} // namespace
