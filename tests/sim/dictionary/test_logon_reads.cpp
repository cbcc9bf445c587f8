// What the logon and connection window read of a new session, on each
// release it supports, for a DBA and for a plain user; and the database
// links ALL_OBJECTS lists.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class LogonReadsTest : public SimTest, public ::testing::WithParamInterface<const char *> {
protected:
    std::string profile() const override { return GetParam(); }
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "CREATE USER dba1 IDENTIFIED BY pw");
        inst_->exec("SYS", "GRANT CONNECT, DBA TO dba1");
    }
    std::string release() const { return vnsim::profileFor(GetParam()).release; }
};

TEST_P(LogonReadsTest, VersionRolesSessionAndTraceFileReads)
{
    auto dba = vnsim::Session::logon(inst_, "dba1", "pw");
    auto user = scott();
    const std::string v = release();
    // The product version rows, for either account.
    for (auto *s : {dba.get(), user.get()}) {
        Rows versions = query(*s, "SELECT version FROM product_component_version WHERE product LIKE 'Oracle%' OR "
                                  "product LIKE 'Personal Oracle%'");
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0][0], v);
        EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM v$version WHERE banner LIKE 'Oracle%" + v + "%'"), (Rows{{"1"}}));
    }
    // The DBA role, counted as the window counts it.
    EXPECT_EQ(query(*dba, "SELECT COUNT(*) FROM user_role_privs WHERE granted_role = 'DBA'"), (Rows{{"1"}}));
    EXPECT_EQ(query(*user, "SELECT COUNT(*) FROM user_role_privs WHERE granted_role = 'DBA'"), (Rows{{"0"}}));
    // The session's SID and its server process for the trace-file name: a
    // DBA reads them, a plain user has no access to the V$ views.
    Rows sid = query(*dba, "SELECT sid FROM v$mystat WHERE ROWNUM = 1");
    ASSERT_EQ(sid.size(), 1u);
    EXPECT_EQ(sid[0][0], std::to_string(dba->sid()));
    Rows spid = query(*dba, "SELECT p.spid FROM v$process p, v$session s WHERE p.addr = s.paddr AND s.sid = " +
                                sid[0][0]);
    ASSERT_EQ(spid.size(), 1u);
    EXPECT_FALSE(spid[0][0].empty());
    EXPECT_EQ(query(*dba, "SELECT COUNT(*) FROM v$parameter WHERE name = 'user_dump_dest' AND value IS NOT NULL"),
              (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*user, "SELECT sid FROM v$mystat WHERE ROWNUM = 1"), 942);
    EXPECT_EQ(errorOf(*user, "SELECT spid FROM v$process"), 942);
    // The date format the window sets, and the name lists it fills.
    for (const char *fmt : {"YYYY/MM/DD HH24:MI:SS", "YYYY-MM-DD", "DD-MON-RR"}) {
        exec(*user, std::string("ALTER SESSION SET NLS_DATE_FORMAT = '") + fmt + "'");
        EXPECT_EQ(query(*user, "SELECT value FROM nls_session_parameters WHERE parameter = 'NLS_DATE_FORMAT'"),
                  (Rows{{fmt}}));
    }
    EXPECT_EQ(query(*user, "SELECT TO_CHAR(DATE '2024-03-05') FROM dual"), (Rows{{"05-MAR-24"}}));
    EXPECT_EQ(errorOf(*user, "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-ZZ'"), 1821);
    EXPECT_EQ(query(*user, "SELECT username FROM all_users WHERE username IN ('DBA1', 'SCOTT') ORDER BY 1"),
              (Rows{{"DBA1"}, {"SCOTT"}}));
}

TEST_P(LogonReadsTest, AllObjectsListsTheLinksAUserCanUse)
{
    inst_->exec("SYS", "GRANT CREATE DATABASE LINK TO scott");
    inst_->exec("SCOTT", "CREATE DATABASE LINK mine CONNECT TO a IDENTIFIED BY b USING 'x'");
    inst_->exec("DBA1", "CREATE DATABASE LINK theirs CONNECT TO a IDENTIFIED BY b USING 'x'");
    inst_->exec("SYS", "CREATE PUBLIC DATABASE LINK everyone USING 'x'");
    auto user = scott();
    EXPECT_EQ(query(*user, "SELECT owner, object_name FROM all_objects WHERE object_type = 'DATABASE LINK' ORDER BY 1, 2"),
              (Rows{{"PUBLIC", "EVERYONE"}, {"SCOTT", "MINE"}}));
    EXPECT_EQ(query(*user, "SELECT object_name FROM user_objects WHERE object_type = 'DATABASE LINK'"), (Rows{{"MINE"}}));
    auto dba = vnsim::Session::logon(inst_, "dba1", "pw");
    EXPECT_EQ(query(*dba, "SELECT owner, object_name FROM dba_objects WHERE object_type = 'DATABASE LINK' ORDER BY 1, 2"),
              (Rows{{"DBA1", "THEIRS"}, {"PUBLIC", "EVERYONE"}, {"SCOTT", "MINE"}}));
}

INSTANTIATE_TEST_SUITE_P(Releases, LogonReadsTest, ::testing::Values("8.1.7", "9.2.0.1", "10.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
