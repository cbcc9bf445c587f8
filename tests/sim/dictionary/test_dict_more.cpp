// Dictionary views of materialized views, clusters, partitions, profiles,
// rollback segments, SYS's tables and V$PROCESS: which release has them,
// who may read them and the rows the catalogue gives them.
#include "sim_fixture.h"

#include <algorithm>

using namespace vnsimtest;

namespace {

struct Release {
    const char *profile;
    int version;
};

// A failing case names itself by its profile.
void PrintTo(const Release &c, std::ostream *os)
{
    *os << c.profile;
}

class DictMoreTest : public SimTest, public ::testing::WithParamInterface<Release> {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
        inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    }
    std::string profile() const override { return GetParam().profile; }
    std::unique_ptr<vnsim::Session> boss() { return vnsim::Session::logon(inst_, "boss", "pw"); }
};

// A statement, the first release with its view and the first with all its
// columns: ORA-00942 before the one, ORA-00904 before the other.
struct Gate {
    const char *sql;
    int view;
    int since;
    int expected(int version) const { return version < view ? 942 : version < since ? 904 : 0; }
};

const Gate kGates[] = {
    {"SELECT owner, mview_name, query, updatable, refresh_mode, refresh_method, last_refresh_date "
     "FROM all_mviews", 80100, 80100},
    {"SELECT mview_name FROM user_mviews", 80100, 80100},
    {"SELECT owner, mview_name FROM dba_mviews", 80100, 80100},
    {"SELECT mview_name, stale_since FROM all_mviews", 80100, 100000},
    {"SELECT log_owner, master, log_table, rowids, primary_key, filter_columns FROM dba_mview_logs",
     80100, 80100},
    {"SELECT master, log_table FROM user_mview_logs", 80100, 80100},
    {"SELECT owner, cluster_name, cluster_type, hashkeys, key_size, cache, pct_free, pct_used, ini_trans, "
     "max_trans, tablespace_name, initial_extent, next_extent, min_extents, max_extents, pct_increase, "
     "freelists, freelist_groups FROM all_clusters", 0, 0},
    {"SELECT cluster_name, buffer_pool FROM user_clusters", 0, 80000},
    {"SELECT owner, cluster_name FROM dba_clusters", 0, 0},
    {"SELECT owner, table_name, partitioning_type, partition_count FROM all_part_tables", 80000, 80000},
    {"SELECT table_name, subpartitioning_type FROM all_part_tables", 80000, 80100},
    {"SELECT table_owner, table_name, partition_name, high_value, partition_position, pct_free, pct_used, "
     "ini_trans, max_trans, tablespace_name, initial_extent, next_extent, min_extent, max_extent, "
     "pct_increase, freelists, freelist_groups, buffer_pool FROM all_tab_partitions", 80000, 80000},
    {"SELECT table_owner, table_name, partition_name, subpartition_name, subpartition_position, "
     "tablespace_name FROM all_tab_subpartitions", 80100, 80100},
    {"SELECT subpartition_name, high_value FROM all_tab_subpartitions", 80100, 90200},
    {"SELECT rowner, rname, next_date, interval, rollback_seg, push_deferred_rpc, refresh_after_errors, "
     "refgroup, implicit_destroy, job, broken FROM all_refresh", 0, 0},
    {"SELECT rname, purge_option FROM user_refresh", 0, 80000},
    {"SELECT rowner, rname FROM dba_refresh", 0, 0},
    {"SELECT index_owner, index_name, partition_name, high_value, partition_position, status FROM "
     "all_ind_partitions", 80000, 80000},
};

TEST_P(DictMoreTest, ViewsAndColumnsExistFromTheirRelease)
{
    auto b = boss();
    for (const Gate &g : kGates)
        EXPECT_EQ(errorOf(*b, g.sql), g.expected(GetParam().version)) << g.sql;
}

TEST_P(DictMoreTest, NothingOfTheKindMeansNoRows)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (empno NUMBER PRIMARY KEY)");
    auto b = boss();
    for (const Gate &g : kGates) {
        if (g.expected(GetParam().version) == 0) {
            EXPECT_TRUE(query(*b, g.sql).empty()) << g.sql;
        }
    }
}

TEST_P(DictMoreTest, DbaFamilyRefusedToPlainUser)
{
    auto s = scott();
    int v = GetParam().version;
    EXPECT_EQ(errorOf(*s, "SELECT cluster_name FROM dba_clusters"), 942);
    EXPECT_EQ(errorOf(*s, "SELECT cluster_name FROM all_clusters"), 0);
    EXPECT_EQ(errorOf(*s, "SELECT master FROM dba_mview_logs"), 942);
    EXPECT_EQ(errorOf(*s, "SELECT master FROM user_mview_logs"), v >= 80100 ? 0 : 942);
    EXPECT_EQ(errorOf(*s, "SELECT table_name FROM dba_tab_partitions"), 942);
    EXPECT_EQ(errorOf(*s, "SELECT rname FROM dba_refresh"), 942);
    EXPECT_EQ(errorOf(*s, "SELECT rname FROM all_refresh"), 0);
}

TEST_P(DictMoreTest, DefaultProfileHasTheReleasesResources)
{
    auto b = boss();
    int v = GetParam().version;
    auto kernel = query(*b, "SELECT resource_name, limit FROM dba_profiles WHERE profile = 'DEFAULT' AND "
                            "resource_name IN ('SESSIONS_PER_USER', 'PRIVATE_SGA', 'COMPOSITE_LIMIT') "
                            "ORDER BY resource_name");
    EXPECT_EQ(kernel, (Rows{{"COMPOSITE_LIMIT", "UNLIMITED"}, {"PRIVATE_SGA", "UNLIMITED"},
                            {"SESSIONS_PER_USER", "UNLIMITED"}}));
    EXPECT_EQ(query(*b, "SELECT count(*) FROM dba_profiles"), (Rows{{v >= 80000 ? "16" : "9"}}));
    if (v >= 80000) {
        EXPECT_EQ(query(*b, "SELECT resource_type, count(*) FROM dba_profiles GROUP BY resource_type "
                            "ORDER BY 1"),
                  (Rows{{"KERNEL", "9"}, {"PASSWORD", "7"}}));
        EXPECT_EQ(query(*b, "SELECT limit FROM dba_profiles WHERE resource_name = 'FAILED_LOGIN_ATTEMPTS'"),
                  (Rows{{v >= 100000 ? "10" : "UNLIMITED"}}));
    } else {
        EXPECT_EQ(errorOf(*b, "SELECT resource_type FROM dba_profiles"), 904);
    }
    // The profile named in DBA_USERS is one DBA_PROFILES lists.
    EXPECT_EQ(query(*b, "SELECT DISTINCT u.profile FROM dba_users u, dba_profiles p WHERE p.profile = u.profile"),
              (Rows{{"DEFAULT"}}));
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SELECT profile FROM dba_profiles"), 942);
}

TEST_P(DictMoreTest, RollbackSegmentsIncludeSystem)
{
    auto b = boss();
    EXPECT_EQ(query(*b, "SELECT segment_name, owner, tablespace_name, segment_id, status FROM dba_rollback_segs "
                        "WHERE segment_id = 0"),
              (Rows{{"SYSTEM", "SYS", "SYSTEM", "0", "ONLINE"}}));
    auto all = query(*b, "SELECT segment_name, owner, status, initial_extent, next_extent, min_extents, "
                         "max_extents, pct_increase FROM dba_rollback_segs WHERE segment_id > 0");
    ASSERT_FALSE(all.empty());
    for (const auto &r : all) {
        EXPECT_EQ(r[1], "PUBLIC") << r[0];
        EXPECT_EQ(r[2], "ONLINE") << r[0];
    }
    // Every segment's tablespace is one the instance has.
    EXPECT_EQ(query(*b, "SELECT count(*) FROM dba_rollback_segs r WHERE NOT EXISTS (SELECT 1 FROM "
                        "dba_tablespaces t WHERE t.tablespace_name = r.tablespace_name)"),
              (Rows{{"0"}}));
    auto s = scott();
    EXPECT_EQ(errorOf(*s, "SELECT segment_name FROM dba_rollback_segs"), 942);
    EXPECT_EQ(errorOf(*s, "SELECT segment_name FROM user_rollback_segs"), 942);
}

TEST_P(DictMoreTest, SysTablesDescribeTheCatalogue)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (empno NUMBER PRIMARY KEY, sal NUMBER)");
    exec(*s, "CREATE VIEW rich AS SELECT empno FROM emp WHERE sal > 1000");
    exec(*s, "CREATE SEQUENCE emp_seq");
    auto b = boss();
    EXPECT_EQ(query(*b, "SELECT o.name, o.type#, o.status FROM sys.obj$ o, sys.user$ u WHERE o.owner# = u.user# "
                        "AND u.name = 'SCOTT' AND o.type# <> 1 ORDER BY o.type#, o.name"),
              (Rows{{"EMP", "2", "1"}, {"RICH", "4", "1"}, {"EMP_SEQ", "6", "1"}}));
    // OBJ# is the object's id everywhere.
    EXPECT_EQ(query(*b, "SELECT count(*) FROM sys.obj$ o, dba_objects d WHERE d.object_id = o.obj# AND "
                        "d.object_name = o.name AND d.owner = 'SCOTT'"),
              (Rows{{"4"}})); // the table, its key's index, the view and the sequence
    EXPECT_EQ(query(*b, "SELECT type# FROM sys.user$ WHERE name IN ('SCOTT', 'DBA') ORDER BY name"),
              (Rows{{"0"}, {"1"}}));
    // DEPENDENCY$ carries the same facts as DBA_DEPENDENCIES, by number.
    EXPECT_EQ(query(*b, "SELECT p.name, p.type# FROM sys.dependency$ d, sys.obj$ o, sys.obj$ p WHERE "
                        "d.d_obj# = o.obj# AND d.p_obj# = p.obj# AND o.name = 'RICH'"),
              (Rows{{"EMP", "2"}}));
    EXPECT_EQ(query(*b, "SELECT count(*) FROM sys.dependency$"),
              query(*b, "SELECT count(*) FROM dba_dependencies d WHERE EXISTS (SELECT 1 FROM dba_objects p "
                        "WHERE p.owner = d.referenced_owner AND p.object_name = d.referenced_name AND "
                        "p.object_type = d.referenced_type)"));
    exec(*s, "DROP VIEW rich");
    EXPECT_EQ(query(*b, "SELECT count(*) FROM sys.obj$ WHERE name = 'RICH'"), (Rows{{"0"}}));
}

// The dependency tree read through SYS's tables, decoded by number, gives
// the same rows as DBA_DEPENDENCIES.
TEST_P(DictMoreTest, DependencyTreeThroughSysTablesMatchesTheView)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (empno NUMBER PRIMARY KEY, sal NUMBER)");
    exec(*s, "CREATE VIEW rich AS SELECT empno FROM emp WHERE sal > 1000");
    exec(*s, "CREATE PROCEDURE raise_all IS BEGIN UPDATE emp SET sal = sal + 1; END;");
    exec(*s, "CREATE PACKAGE pay IS PROCEDURE run; END;");
    exec(*s, "CREATE PACKAGE BODY pay IS PROCEDURE run IS BEGIN raise_all; END; END;");
    exec(*s, "CREATE SYNONYM staff FOR emp");
    const std::string decode = "DECODE(%.TYPE#, 0, 'NEXT OBJECT', 1, 'INDEX', 2, 'TABLE', 3, 'CLUSTER', 4, 'VIEW', "
                               "5, 'SYNONYM', 6, 'SEQUENCE', 7, 'PROCEDURE', 8, 'FUNCTION', 9, 'PACKAGE', 10, "
                               "'NON-EXISTENT', 11, 'PACKAGE BODY', 12, 'TRIGGER', 13, 'TYPE', 14, 'TYPE BODY', 28, "
                               "'JAVA SOURCE', 29, 'JAVA CLASS', 56, 'JAVA DATA', 'UNDEFINED')";
    auto typeOf = [&](const std::string &alias) {
        std::string d = decode;
        d.replace(d.find('%'), 1, alias);
        return d;
    };
    const std::string derived = "(SELECT U1.NAME OWNER, O1.NAME NAME, " + typeOf("O1") +
                                " TYPE, U2.NAME REFERENCED_OWNER, O2.NAME REFERENCED_NAME, " + typeOf("O2") +
                                " REFERENCED_TYPE FROM SYS.DEPENDENCY$ D, SYS.OBJ$ O1, SYS.USER$ U1, SYS.OBJ$ O2, "
                                "SYS.USER$ U2 WHERE D.D_OBJ# = O1.OBJ# AND O1.OWNER# = U1.USER# AND D.P_OBJ# = "
                                "O2.OBJ# AND O2.OWNER# = U2.USER#)";
    const std::string cols = "SELECT name, type, referenced_owner, referenced_name, referenced_type FROM ";
    auto b = boss();
    auto viaSys = query(*b, cols + derived + " WHERE owner = 'SCOTT' ORDER BY 1, 2, 3, 4, 5");
    auto viaView = query(*b, cols + "dba_dependencies WHERE owner = 'SCOTT' AND referenced_owner = 'SCOTT' "
                                    "ORDER BY 1, 2, 3, 4, 5");
    EXPECT_EQ(viaSys, viaView);
    EXPECT_NE(std::find(viaSys.begin(), viaSys.end(),
                        std::vector<std::string>{"PAY", "PACKAGE BODY", "SCOTT", "PAY", "PACKAGE"}),
              viaSys.end());
    EXPECT_NE(std::find(viaSys.begin(), viaSys.end(),
                        std::vector<std::string>{"STAFF", "SYNONYM", "SCOTT", "EMP", "TABLE"}),
              viaSys.end());
    EXPECT_NE(std::find(viaSys.begin(), viaSys.end(),
                        std::vector<std::string>{"RICH", "VIEW", "SCOTT", "EMP", "TABLE"}),
              viaSys.end());
}

// Who reads SYS's tables: the DBA role, SYSDBA, SELECT ANY DICTIONARY from
// 9.0 (SELECT ANY TABLE before it); never SELECT_CATALOG_ROLE alone.
TEST_P(DictMoreTest, SysTablesNeedTheDictionaryPrivilege)
{
    int v = GetParam().version;
    inst_->exec("SYS", "CREATE USER cat IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT, SELECT_CATALOG_ROLE TO cat");
    inst_->exec("SYS", "CREATE USER anyt IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT, SELECT ANY TABLE TO anyt");
    auto s = scott();
    auto cat = vnsim::Session::logon(inst_, "cat", "pw");
    auto anyt = vnsim::Session::logon(inst_, "anyt", "pw");
    auto b = boss();
    for (const char *t : {"sys.obj$", "sys.user$", "sys.dependency$"}) {
        std::string sql = std::string("SELECT count(*) FROM ") + t;
        EXPECT_EQ(errorOf(*s, sql), 942) << t;
        EXPECT_EQ(errorOf(*cat, sql), 942) << t;
        EXPECT_EQ(errorOf(*anyt, sql), v >= 90000 ? 942 : 0) << t;
        EXPECT_EQ(errorOf(*b, sql), 0) << t;
    }
    EXPECT_EQ(errorOf(*cat, "SELECT count(*) FROM dba_objects"), 0);
    if (v >= 90000) {
        inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO anyt");
        auto again = vnsim::Session::logon(inst_, "anyt", "pw");
        EXPECT_EQ(errorOf(*again, "SELECT count(*) FROM sys.obj$"), 0);
    }
}

// The session's own server process (its trace file's number) through the
// PADDR join; one process per session plus PSEUDO, no address twice.
TEST_P(DictMoreTest, ProcessOfEverySession)
{
    auto s = scott();
    auto b = boss();
    auto mine = query(*b, "SELECT p.spid, p.pid, p.background FROM v$process p, v$session s WHERE p.addr = s.paddr "
                          "AND s.sid = (SELECT sid FROM v$mystat WHERE rownum = 1)");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_FALSE(mine[0][0].empty());
    EXPECT_EQ(mine[0][0].find_first_not_of("0123456789"), std::string::npos) << mine[0][0];
    EXPECT_EQ(mine[0][2], "<null>");
    auto counts = query(*b, "SELECT (SELECT count(*) FROM v$process), (SELECT count(DISTINCT addr) FROM v$process), "
                            "(SELECT count(*) FROM v$session) + 1, (SELECT count(DISTINCT paddr) FROM v$session) + 1 "
                            "FROM dual");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0][0], counts[0][1]);
    EXPECT_EQ(counts[0][0], counts[0][2]);
    EXPECT_EQ(counts[0][0], counts[0][3]);
    // Every session's process is there.
    EXPECT_EQ(query(*b, "SELECT count(*) FROM v$session s WHERE NOT EXISTS (SELECT 1 FROM v$process p WHERE "
                        "p.addr = s.paddr)"),
              (Rows{{"0"}}));
    EXPECT_EQ(query(*b, "SELECT program FROM v$process WHERE pid = 1"), (Rows{{"PSEUDO"}}));
    // No SID is both a background process and a user session.
    EXPECT_EQ(query(*b, "SELECT count(*) - count(DISTINCT sid) FROM v$session"), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*b, "SELECT pga_used_mem FROM v$process"), GetParam().version >= 90000 ? 0 : 904);
    EXPECT_EQ(errorOf(*s, "SELECT spid FROM v$process"), 942);
    inst_->exec("SYS", "GRANT SELECT ON sys.v_$process TO scott");
    auto again = scott();
    EXPECT_EQ(errorOf(*again, "SELECT spid FROM v$process"), 0);
}

// The database's character set and NLS settings, which every user reads
// in every release, agree with DATABASE_PROPERTIES where that view exists.
TEST_P(DictMoreTest, NlsDatabaseParametersReadableByEveryUser)
{
    auto s = scott();
    EXPECT_EQ(query(*s, "SELECT value FROM nls_database_parameters WHERE parameter = 'NLS_CHARACTERSET'"),
              (Rows{{"AL32UTF8"}}));
    EXPECT_EQ(query(*s, "SELECT count(*) FROM nls_database_parameters WHERE parameter = 'NLS_RDBMS_VERSION' "
                        "AND value IS NOT NULL"),
              (Rows{{"1"}}));
    if (GetParam().version >= 90000) {
        auto b = boss();
        EXPECT_EQ(query(*b, "SELECT count(*) FROM nls_database_parameters n, database_properties p WHERE "
                            "p.property_name = n.parameter AND p.property_value <> n.value"),
                  (Rows{{"0"}}));
    }
}

// User types as the data-type lists read them: PREDEFINED 'NO', in the
// order they were created, visible to others through their privileges.
TEST_P(DictMoreTest, UserTypesInCreationOrder)
{
    int v = GetParam().version;
    auto s = scott();
    if (v < 80000) {
        EXPECT_EQ(errorOf(*s, "SELECT owner, type_name FROM all_types"), 942);
        return;
    }
    exec(*s, "CREATE TYPE zz_point AS OBJECT (x NUMBER, y NUMBER)");
    exec(*s, "CREATE TYPE aa_points AS TABLE OF zz_point");
    EXPECT_EQ(query(*s, "SELECT owner, type_name, typecode FROM all_types WHERE predefined = 'NO'"),
              (Rows{{"SCOTT", "ZZ_POINT", "OBJECT"}, {"SCOTT", "AA_POINTS", "COLLECTION"}}));
    EXPECT_EQ(query(*s, "SELECT type_name FROM user_types ORDER BY type_name"),
              (Rows{{"AA_POINTS"}, {"ZZ_POINT"}}));
    inst_->exec("SYS", "CREATE USER other IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT TO other");
    auto o = vnsim::Session::logon(inst_, "other", "pw");
    EXPECT_TRUE(query(*o, "SELECT type_name FROM all_types WHERE owner = 'SCOTT'").empty());
    auto b = boss();
    EXPECT_EQ(query(*b, "SELECT type_name FROM all_types WHERE owner = 'SCOTT'"),
              (Rows{{"ZZ_POINT"}, {"AA_POINTS"}}));
    EXPECT_EQ(errorOf(*s, "SELECT final FROM all_types"), v >= 90000 ? 0 : 904);
}

const Release kReleases[] = {
    {"7.3.4.0.0", 70304}, {"8.0.6.0.0", 80006}, {"8.1.7.4.0", 80107}, {"9.2.0.1.0", 90200},
    {"10.2.0.4.0", 100200}};

INSTANTIATE_TEST_SUITE_P(Releases, DictMoreTest, ::testing::ValuesIn(kReleases),
                         [](const ::testing::TestParamInfo<Release> &i) { return "V" + std::to_string(i.param.version); });

} // namespace
