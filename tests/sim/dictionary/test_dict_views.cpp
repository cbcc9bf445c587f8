// The data dictionary: rows that DDL produces, visibility of ALL_/DBA_/V$
// views by privilege, and the columns and views each release has.
#include "sim_fixture.h"

#include <map>

using namespace vnsimtest;

namespace {

class DictTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "CREATE USER other IDENTIFIED BY pw");
        inst_->exec("SYS", "GRANT CONNECT TO other");
        inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
        inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    }
    std::unique_ptr<vnsim::Session> as(const std::string &user)
    {
        return vnsim::Session::logon(inst_, user, user == "scott" ? "tiger" : "pw");
    }
};

TEST_F(DictTest, CreateTableShowsInObjectsTablesAndColumns)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10 CHAR), "
             "sal NUMBER(7,2) DEFAULT 0, hired DATE, note CHAR(3), CONSTRAINT pk_emp PRIMARY KEY (empno))");
    EXPECT_EQ(query(*s, "SELECT object_name, object_type, status FROM user_objects ORDER BY object_type"),
              (Rows{{"PK_EMP", "INDEX", "VALID"}, {"EMP", "TABLE", "VALID"}}));
    EXPECT_EQ(query(*s, "SELECT owner, table_name, tablespace_name, temporary, cache, dropped FROM all_tables "
                        "WHERE table_name = 'EMP'"),
              (Rows{{"SCOTT", "EMP", "USERS", "N", "    N", "NO"}}));
    EXPECT_EQ(query(*s, "SELECT column_name, data_type, data_length, data_precision, data_scale, nullable, "
                        "column_id, char_used, char_length FROM user_tab_columns WHERE table_name = 'EMP' "
                        "ORDER BY column_id"),
              (Rows{{"EMPNO", "NUMBER", "22", "4", "0", "N", "1", "<null>", "0"},
                    {"ENAME", "VARCHAR2", "40", "<null>", "<null>", "Y", "2", "C", "10"},
                    {"SAL", "NUMBER", "22", "7", "2", "Y", "3", "<null>", "0"},
                    {"HIRED", "DATE", "7", "<null>", "<null>", "Y", "4", "<null>", "0"},
                    {"NOTE", "CHAR", "3", "<null>", "<null>", "Y", "5", "B", "3"}}));
    EXPECT_EQ(query(*s, "SELECT data_default FROM user_tab_columns WHERE table_name = 'EMP' AND "
                        "column_name = 'SAL'"),
              (Rows{{"0"}}));
    // TIMESTAMP is the text form of the last specification change.
    auto ts = query(*s, "SELECT timestamp, TO_CHAR(created, 'YYYY-MM-DD:HH24:MI:SS') FROM user_objects "
                        "WHERE object_name = 'EMP'");
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0][0], ts[0][1]);
}

TEST_F(DictTest, ConstraintsIndexesAndTheirColumns)
{
    auto s = scott();
    exec(*s, "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, dname VARCHAR2(14))");
    exec(*s, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), deptno NUMBER(2), "
             "CONSTRAINT pk_emp PRIMARY KEY (empno), CONSTRAINT uk_emp UNIQUE (ename, deptno), "
             "CONSTRAINT fk_dept FOREIGN KEY (deptno) REFERENCES dept ON DELETE CASCADE, "
             "CONSTRAINT ck_no CHECK (empno > 0))");
    exec(*s, "CREATE INDEX emp_dept ON emp (deptno)");
    EXPECT_EQ(query(*s, "SELECT constraint_name, constraint_type, r_owner, r_constraint_name, delete_rule, "
                        "status, generated FROM user_constraints WHERE table_name = 'EMP' "
                        "ORDER BY constraint_name"),
              (Rows{{"CK_NO", "C", "<null>", "<null>", "<null>", "ENABLED", "USER NAME"},
                    {"FK_DEPT", "R", "SCOTT", "PK_DEPT", "CASCADE", "ENABLED", "USER NAME"},
                    {"PK_EMP", "P", "<null>", "<null>", "<null>", "ENABLED", "USER NAME"},
                    {"UK_EMP", "U", "<null>", "<null>", "<null>", "ENABLED", "USER NAME"}}));
    EXPECT_EQ(query(*s, "SELECT search_condition FROM user_constraints WHERE constraint_name = 'CK_NO'"),
              (Rows{{"empno > 0"}}));
    EXPECT_EQ(query(*s, "SELECT constraint_name, column_name, position FROM user_cons_columns "
                        "WHERE table_name = 'EMP' AND constraint_name <> 'CK_NO' "
                        "ORDER BY constraint_name, position"),
              (Rows{{"FK_DEPT", "DEPTNO", "1"},
                    {"PK_EMP", "EMPNO", "1"},
                    {"UK_EMP", "ENAME", "1"},
                    {"UK_EMP", "DEPTNO", "2"}}));
    EXPECT_EQ(query(*s, "SELECT index_name, uniqueness, table_owner, table_name, index_type FROM user_indexes "
                        "WHERE table_name = 'EMP' ORDER BY index_name"),
              (Rows{{"EMP_DEPT", "NONUNIQUE", "SCOTT", "EMP", "NORMAL"},
                    {"PK_EMP", "UNIQUE", "SCOTT", "EMP", "NORMAL"},
                    {"UK_EMP", "UNIQUE", "SCOTT", "EMP", "NORMAL"}}));
    EXPECT_EQ(query(*s, "SELECT index_name, column_name, column_position, descend FROM user_ind_columns "
                        "WHERE table_name = 'EMP' ORDER BY index_name, column_position"),
              (Rows{{"EMP_DEPT", "DEPTNO", "1", "ASC"},
                    {"PK_EMP", "EMPNO", "1", "ASC"},
                    {"UK_EMP", "ENAME", "1", "ASC"},
                    {"UK_EMP", "DEPTNO", "2", "ASC"}}));
    // Joins the way the program writes them.
    EXPECT_EQ(query(*s, "SELECT c.constraint_name, cc.column_name FROM all_constraints c, all_cons_columns cc "
                        "WHERE c.owner = cc.owner AND c.constraint_name = cc.constraint_name AND "
                        "c.table_name = 'EMP' AND c.constraint_type = 'P'"),
              (Rows{{"PK_EMP", "EMPNO"}}));
}

TEST_F(DictTest, ViewsSequencesSynonymsAndViewColumns)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER(5), b VARCHAR2(20))");
    exec(*s, "CREATE VIEW v AS SELECT a, b FROM t WHERE a > 1");
    exec(*s, "CREATE SEQUENCE sq START WITH 5 INCREMENT BY 5");
    exec(*s, "CREATE SYNONYM syn FOR t");
    EXPECT_EQ(query(*s, "SELECT view_name, text, text_length FROM user_views"),
              (Rows{{"V", "SELECT a, b FROM t WHERE a > 1", "30"}}));
    EXPECT_EQ(query(*s, "SELECT column_name, data_type, column_id FROM user_tab_columns WHERE table_name = 'V' "
                        "ORDER BY column_id"),
              (Rows{{"A", "NUMBER", "1"}, {"B", "VARCHAR2", "2"}}));
    EXPECT_EQ(query(*s, "SELECT table_name, table_type, comments FROM user_tab_comments ORDER BY table_name"),
              (Rows{{"T", "TABLE", "<null>"}, {"V", "VIEW", "<null>"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_col_comments WHERE table_name IN ('T', 'V')"), (Rows{{"4"}}));
    EXPECT_EQ(query(*s, "SELECT sequence_name, min_value, max_value, increment_by, cycle_flag, order_flag, "
                        "last_number FROM user_sequences"),
              (Rows{{"SQ", "1", "999999999999999999999999999", "5", "N", "N", "5"}}));
    query(*s, "SELECT sq.NEXTVAL FROM dual");
    EXPECT_EQ(query(*s, "SELECT last_number FROM user_sequences"), (Rows{{"105"}}));
    EXPECT_EQ(query(*s, "SELECT owner, synonym_name, table_owner, table_name, db_link FROM all_synonyms "
                        "WHERE synonym_name IN ('SYN', 'DUAL') ORDER BY 1"),
              (Rows{{"PUBLIC", "DUAL", "SYS", "DUAL", "<null>"},
                    {"PUBLIC", "SYN", "SYS", "USER_SYNONYMS", "<null>"},
                    {"SCOTT", "SYN", "SCOTT", "T", "<null>"}}));
}

// ALL_ shows one's own objects, granted ones, and everything to holders of
// ANY privileges; DBA_ needs the DBA role (or the catalogue role).
TEST_F(DictTest, AllAndDbaVisibilityFollowPrivileges)
{
    auto s = scott();
    exec(*s, "CREATE TABLE mine (a NUMBER)");
    exec(*s, "CREATE TABLE shared (a NUMBER)");
    exec(*s, "GRANT SELECT ON shared TO other");
    auto o = as("other");
    const std::string q = "SELECT table_name FROM all_tables WHERE owner = 'SCOTT' ORDER BY 1";
    EXPECT_EQ(query(*o, q), (Rows{{"SHARED"}}));
    EXPECT_EQ(query(*o, "SELECT object_name FROM all_objects WHERE owner = 'SCOTT' ORDER BY 1"), (Rows{{"SHARED"}}));
    EXPECT_EQ(query(*o, "SELECT column_name FROM all_tab_columns WHERE owner = 'SCOTT'"), (Rows{{"A"}}));
    // From 10g everyone may use SYS's plan table.
    EXPECT_EQ(query(*o, "SELECT grantor, grantee, table_schema, table_name, privilege FROM all_tab_privs "
                        "ORDER BY table_name, privilege"),
              (Rows{{"SYS", "PUBLIC", "SYS", "DUAL", "SELECT"},
                    {"SYS", "PUBLIC", "SYS", "PLAN_TABLE$", "DELETE"},
                    {"SYS", "PUBLIC", "SYS", "PLAN_TABLE$", "INSERT"},
                    {"SYS", "PUBLIC", "SYS", "PLAN_TABLE$", "SELECT"},
                    {"SYS", "PUBLIC", "SYS", "PLAN_TABLE$", "UPDATE"},
                    {"SCOTT", "OTHER", "SCOTT", "SHARED", "SELECT"}}));
    EXPECT_EQ(query(*s, "SELECT grantee, owner, table_name, grantor FROM user_tab_privs"),
              (Rows{{"OTHER", "SCOTT", "SHARED", "SCOTT"}}));
    EXPECT_EQ(query(*o, "SELECT COUNT(*) FROM user_tables"), (Rows{{"0"}}));
    auto b = as("boss");
    EXPECT_EQ(query(*b, q), (Rows{{"MINE"}, {"SHARED"}}));
    EXPECT_EQ(query(*b, "SELECT table_name FROM dba_tables WHERE owner = 'SCOTT' ORDER BY 1"),
              (Rows{{"MINE"}, {"SHARED"}}));

    struct Case {
        const char *sql;
        int plain, dba; // expected codes for OTHER and BOSS
    } cases[] = {
        {"SELECT COUNT(*) FROM dba_objects", 942, 0},
        {"SELECT COUNT(*) FROM sys.dba_users", 942, 0},
        {"SELECT COUNT(*) FROM dba_roles", 942, 0},
        {"SELECT COUNT(*) FROM dba_sys_privs", 942, 0},
        {"SELECT COUNT(*) FROM v$session", 942, 0},
        {"SELECT COUNT(*) FROM v$parameter", 942, 0},
        {"SELECT COUNT(*) FROM v$mystat", 942, 0},
        {"SELECT COUNT(*) FROM all_objects", 0, 0},
        {"SELECT COUNT(*) FROM user_role_privs", 0, 0},
        {"SELECT COUNT(*) FROM nls_session_parameters", 0, 0},
        {"SELECT password FROM all_users", 904, 904},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(errorOf(*o, c.sql), c.plain) << c.sql;
        EXPECT_EQ(errorOf(*b, c.sql), c.dba) << c.sql;
    }
    // The catalogue role opens DBA_ and V$ views without the DBA role.
    inst_->exec("SYS", "GRANT select_catalog_role TO other");
    auto o2 = as("other");
    EXPECT_EQ(errorOf(*o2, "SELECT COUNT(*) FROM dba_objects"), 0);
    EXPECT_EQ(errorOf(*o2, "SELECT COUNT(*) FROM v$session"), 0);
    // ... but not other schemas' rows of ALL_ views.
    EXPECT_EQ(query(*o2, q), (Rows{{"SHARED"}}));
}

// A datetime column's scale is the digits of its fraction of a second, in
// a table and in a view over it; a DATE has none.
TEST_F(DictTest, TimestampColumnsShowTheirFractionDigitsAsScale)
{
    auto s = scott();
    exec(*s, "CREATE TABLE tsc (a TIMESTAMP, b TIMESTAMP(3), c TIMESTAMP(0) WITH TIME ZONE, "
             "d TIMESTAMP(9) WITH LOCAL TIME ZONE, e DATE)");
    exec(*s, "CREATE VIEW tscv AS SELECT b, c FROM tsc");
    EXPECT_EQ(query(*s, "SELECT table_name, column_name, data_type, data_length, data_precision, data_scale "
                        "FROM user_tab_columns WHERE table_name LIKE 'TSC%' ORDER BY table_name, column_id"),
              (Rows{{"TSC", "A", "TIMESTAMP(6)", "11", "<null>", "6"},
                    {"TSC", "B", "TIMESTAMP(3)", "11", "<null>", "3"},
                    {"TSC", "C", "TIMESTAMP(0) WITH TIME ZONE", "13", "<null>", "0"},
                    {"TSC", "D", "TIMESTAMP(9) WITH LOCAL TIME ZONE", "11", "<null>", "9"},
                    {"TSC", "E", "DATE", "7", "<null>", "<null>"},
                    {"TSCV", "B", "TIMESTAMP(3)", "11", "<null>", "3"},
                    {"TSCV", "C", "TIMESTAMP(0) WITH TIME ZONE", "13", "<null>", "0"}}));
}

TEST_F(DictTest, LongColumnsDescribeAsLong)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER DEFAULT 1, CONSTRAINT c CHECK (a < 5))");
    exec(*s, "CREATE VIEW v AS SELECT a FROM t");
    struct Case {
        const char *view, *column;
    } cases[] = {{"user_views", "TEXT"},
                 {"user_tab_columns", "DATA_DEFAULT"},
                 {"user_constraints", "SEARCH_CONDITION"},
                 {"all_ind_expressions", "COLUMN_EXPRESSION"}};
    for (const Case &c : cases) {
        auto st = s->prepare(std::string("SELECT ") + c.column + " FROM " + c.view);
        auto cols = st->describe();
        ASSERT_EQ(cols.size(), 1u) << c.view;
        EXPECT_EQ(cols[0].type, vnsim::type::Long) << c.view;
    }
}

// Sessions, the instance and parameters as the V$ views show them.
TEST_F(DictTest, DynamicViews)
{
    auto b = as("boss");
    auto s = scott();
    auto sid = query(*b, "SELECT sid FROM v$mystat WHERE ROWNUM = 1");
    ASSERT_EQ(sid.size(), 1u);
    EXPECT_EQ(query(*b, "SELECT username, status, type FROM v$session WHERE sid = " + sid[0][0]),
              (Rows{{"BOSS", "ACTIVE", "USER"}}));
    EXPECT_EQ(query(*b, "SELECT username, status FROM v$session WHERE username = 'SCOTT'"),
              (Rows{{"SCOTT", "INACTIVE"}}));
    EXPECT_EQ(query(*b, "SELECT sid FROM v$mystat WHERE ROWNUM = 1"),
              query(*b, "SELECT SYS_CONTEXT('USERENV', 'SID') FROM dual"));
    EXPECT_GE(std::stoi(query(*b, "SELECT COUNT(*) FROM v$session WHERE type = 'BACKGROUND'")[0][0]), 5);
    s.reset();
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM v$session WHERE username = 'SCOTT'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM v$statname WHERE name IN ('parse count (total)', 'execute count', "
                        "'user commits', 'session logical reads', 'consistent gets', 'db block gets')"),
              (Rows{{"6"}}));
    EXPECT_EQ(query(*b, "SELECT version, status FROM v$instance"), (Rows{{"10.2.0.4.0", "OPEN"}}));
    // The instance started when this process opened it: within the last day.
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM v$instance WHERE startup_time <= SYSDATE AND startup_time > SYSDATE - 1"),
              (Rows{{"1"}}));
    EXPECT_EQ(query(*b, "SELECT log_mode, open_mode FROM v$database"), (Rows{{"NOARCHIVELOG", "READ WRITE"}}));
    EXPECT_EQ(query(*b, "SELECT type, value FROM v$parameter WHERE name = 'os_authent_prefix'"),
              (Rows{{"2", "ops$"}}));
    EXPECT_EQ(query(*b, "SELECT name, type FROM v$parameter WHERE name IN ('sql_trace', 'db_cache_size') "
                        "ORDER BY name"),
              (Rows{{"db_cache_size", "6"}, {"sql_trace", "1"}}));
    exec(*b, "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY/MM/DD'");
    EXPECT_EQ(query(*b, "SELECT value FROM nls_session_parameters WHERE parameter = 'NLS_DATE_FORMAT'"),
              (Rows{{"YYYY/MM/DD"}}));
    EXPECT_EQ(query(*b, "SELECT value FROM v$nls_parameters WHERE parameter = 'NLS_CHARACTERSET'"),
              (Rows{{"AL32UTF8"}}));
}

// A statement kept open and run again reads the views as they are then, also
// those whose rows the instance keeps outside its tables (sequences,
// sessions), as a monitor that refreshes by running its statement again does.
TEST_F(DictTest, AStatementRunAgainReadsTheViewsAsTheyAreThen)
{
    auto b = as("boss");
    auto s = scott();
    exec(*s, "CREATE SEQUENCE sq NOCACHE");
    auto rerun = [](vnsim::Statement &st) {
        st.execute({});
        std::vector<vnsim::Value> row;
        Rows out;
        while (st.fetch(row))
            out.push_back({show(row[0])});
        return out;
    };
    auto last = s->prepare("SELECT last_number FROM user_sequences WHERE sequence_name = 'SQ'");
    auto viaView = s->prepare("SELECT n FROM (SELECT last_number n FROM all_sequences "
                              "WHERE sequence_owner = 'SCOTT' AND sequence_name = 'SQ')");
    auto sessions = b->prepare("SELECT COUNT(*) FROM v$session WHERE username = 'SCOTT'");
    EXPECT_EQ(rerun(*last), (Rows{{"1"}}));
    EXPECT_EQ(rerun(*sessions), (Rows{{"1"}}));
    query(*s, "SELECT sq.NEXTVAL FROM dual");
    query(*s, "SELECT sq.NEXTVAL FROM dual");
    EXPECT_EQ(rerun(*last), (Rows{{"3"}}));
    EXPECT_EQ(rerun(*viaView), (Rows{{"3"}}));
    auto other = scott();
    EXPECT_EQ(rerun(*sessions), (Rows{{"2"}}));
    other.reset();
    EXPECT_EQ(rerun(*sessions), (Rows{{"1"}}));
}

// The same queries on two releases: what the older one lacks fails as the
// real server fails.
class DictOldTest : public DictTest {
protected:
    std::string profile() const override { return "8.1.7"; }
};

struct ReleaseCase {
    const char *sql;
    int at817, at1020;
};

const ReleaseCase kReleaseCases[] = {
    {"SELECT table_name, dropped FROM user_tables", 904, 0},
    {"SELECT table_name, compression FROM user_tables", 904, 0},
    {"SELECT table_name, temporary, duration, row_movement FROM user_tables", 0, 0},
    {"SELECT column_name, char_used, char_length FROM user_tab_columns", 904, 0},
    {"SELECT column_name, hidden_column FROM user_tab_cols", 942, 0},
    {"SELECT column_name, virtual_column FROM user_tab_cols", 942, 904},
    {"SELECT index_name, visibility FROM user_indexes", 904, 904},
    {"SELECT i.index_name, index_type, descend FROM user_indexes i, user_ind_columns c "
     "WHERE i.index_name = c.index_name", 0, 0},
    {"SELECT object_name FROM user_recyclebin", 942, 0},
    {"SELECT constraint_name, generated, deferrable, validated FROM user_constraints", 0, 0},
    {"SELECT constraint_name, index_name FROM user_constraints", 904, 0},
    {"SELECT directory_name FROM all_directories", 0, 0},
};

TEST_F(DictTest, ColumnsAndViewsOfRelease10_2)
{
    auto s = scott();
    for (const ReleaseCase &c : kReleaseCases)
        EXPECT_EQ(errorOf(*s, c.sql), c.at1020) << c.sql;
}

TEST_F(DictOldTest, ColumnsAndViewsOfRelease8_1_7)
{
    auto s = scott();
    for (const ReleaseCase &c : kReleaseCases)
        EXPECT_EQ(errorOf(*s, c.sql), c.at817) << c.sql;
    // Before 9.0 SELECT ANY TABLE reaches the DBA_ views.
    inst_->exec("SYS", "GRANT SELECT ANY TABLE TO other");
    EXPECT_EQ(errorOf(*as("other"), "SELECT COUNT(*) FROM dba_tables"), 0);
}

TEST_F(DictTest, SelectAnyDictionaryFromNine)
{
    inst_->exec("SYS", "GRANT SELECT ANY TABLE TO other");
    EXPECT_EQ(errorOf(*as("other"), "SELECT COUNT(*) FROM dba_tables"), 942);
    inst_->exec("SYS", "GRANT SELECT ANY DICTIONARY TO other");
    EXPECT_EQ(errorOf(*as("other"), "SELECT COUNT(*) FROM dba_tables"), 0);
    EXPECT_EQ(errorOf(*as("other"), "SELECT COUNT(*) FROM v$session"), 0);
}

TEST_F(DictTest, UsersRolesAndPrivileges)
{
    auto b = as("boss");
    EXPECT_EQ(query(*b, "SELECT grantee, granted_role, admin_option FROM dba_role_privs WHERE grantee = 'SCOTT' "
                        "ORDER BY 2"),
              (Rows{{"SCOTT", "CONNECT", "NO"}, {"SCOTT", "RESOURCE", "NO"}}));
    EXPECT_EQ(query(*b, "SELECT privilege FROM dba_sys_privs WHERE grantee = 'CONNECT' AND privilege = "
                        "'CREATE SESSION'"),
              (Rows{{"CREATE SESSION"}}));
    EXPECT_EQ(query(*b, "SELECT role, password_required FROM dba_roles WHERE role IN ('CONNECT', 'DBA') "
                        "ORDER BY 1"),
              (Rows{{"CONNECT", "NO"}, {"DBA", "NO"}}));
    EXPECT_EQ(query(*b, "SELECT username, account_status, default_tablespace, profile FROM dba_users WHERE "
                        "username = 'SCOTT'"),
              (Rows{{"SCOTT", "OPEN", "USERS", "DEFAULT"}}));
    auto s = scott();
    // RESOURCE granted to him brought UNLIMITED TABLESPACE.
    EXPECT_EQ(query(*s, "SELECT username, privilege FROM user_sys_privs"),
              (Rows{{"SCOTT", "UNLIMITED TABLESPACE"}}));
    inst_->exec("SYS", "GRANT CREATE VIEW TO scott");
    EXPECT_EQ(query(*s, "SELECT username, privilege, admin_option FROM user_sys_privs ORDER BY 2"),
              (Rows{{"SCOTT", "CREATE VIEW", "NO"}, {"SCOTT", "UNLIMITED TABLESPACE", "NO"}}));
}

} // namespace

namespace {

// Tablespaces, files and segments as recorded: a new table takes a segment
// of its initial extent from its tablespace's free space.
TEST_F(DictTest, StorageViewsAgree)
{
    auto b = as("boss");
    EXPECT_EQ(query(*b, "SELECT tablespace_name, contents, extent_management, segment_space_management, "
                        "block_size FROM dba_tablespaces WHERE tablespace_name IN ('SYSTEM', 'TEMP', 'SYSAUX', "
                        "'UNDOTBS1') ORDER BY 1"),
              (Rows{{"SYSAUX", "PERMANENT", "LOCAL", "AUTO", "8192"},
                    {"SYSTEM", "PERMANENT", "LOCAL", "MANUAL", "8192"},
                    {"TEMP", "TEMPORARY", "LOCAL", "MANUAL", "8192"},
                    {"UNDOTBS1", "UNDO", "LOCAL", "MANUAL", "8192"}}));
    EXPECT_EQ(query(*b, "SELECT file_name, bytes, blocks, autoextensible, maxblocks FROM dba_data_files "
                        "WHERE tablespace_name = 'USERS'"),
              (Rows{{"/u01/oradata/orcl/users01.dbf", "104857600", "12800", "YES", "4194302"}}));
    EXPECT_EQ(query(*b, "SELECT tablespace_name FROM dba_temp_files"), (Rows{{"TEMP"}}));
    auto freeBefore = query(*b, "SELECT bytes FROM dba_free_space WHERE tablespace_name = 'TOOLS'");
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER CONSTRAINT pk_t PRIMARY KEY) TABLESPACE tools STORAGE (INITIAL 1M)");
    EXPECT_EQ(query(*s, "SELECT segment_name, segment_type, tablespace_name, bytes, blocks, extents FROM "
                        "user_segments ORDER BY 1"),
              (Rows{{"PK_T", "INDEX", "USERS", "65536", "8", "1"}, {"T", "TABLE", "TOOLS", "1048576", "128", "1"}}));
    auto freeAfter = query(*b, "SELECT bytes FROM dba_free_space WHERE tablespace_name = 'TOOLS'");
    ASSERT_EQ(freeBefore.size(), 1u);
    ASSERT_EQ(freeAfter.size(), 1u);
    EXPECT_EQ(std::stoll(freeBefore[0][0]) - std::stoll(freeAfter[0][0]), 1048576);
    EXPECT_EQ(query(*b, "SELECT owner FROM dba_segments WHERE segment_name = 'T'"), (Rows{{"SCOTT"}}));
    EXPECT_EQ(errorOf(*s, "SELECT * FROM dba_segments"), 942);
}

// Quotas as DBA_TS_QUOTAS and USER_TS_QUOTAS give them: UNLIMITED as -1 in
// bytes and blocks, the user's space in the tablespace beside it, no row for
// a quota set back to 0 nor for the UNLIMITED TABLESPACE privilege.
TEST_F(DictTest, TablespaceQuotasShowLimitsAndUse)
{
    inst_->exec("SYS", "CREATE USER quser IDENTIFIED BY pw QUOTA UNLIMITED ON users QUOTA 1M ON tools");
    inst_->exec("SYS", "GRANT CREATE SESSION, CREATE TABLE TO quser");
    inst_->exec("SYS", "CREATE USER freeuser IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CREATE SESSION, CREATE TABLE, UNLIMITED TABLESPACE TO freeuser");
    auto q = as("quser");
    exec(*q, "CREATE TABLE big (a NUMBER) TABLESPACE users STORAGE (INITIAL 256K)");
    exec(*q, "CREATE TABLE small (a NUMBER) TABLESPACE tools");
    auto f = as("freeuser");
    exec(*f, "CREATE TABLE t (a NUMBER) TABLESPACE users");
    auto b = as("boss");
    const std::string dba = "SELECT tablespace_name, bytes, max_bytes, blocks, max_blocks, dropped FROM "
                            "dba_ts_quotas WHERE username = 'QUSER' ORDER BY 1";
    EXPECT_EQ(query(*b, dba), (Rows{{"TOOLS", "65536", "1048576", "8", "128", "NO"},
                                    {"USERS", "262144", "-1", "32", "-1", "NO"}}));
    EXPECT_EQ(query(*q, "SELECT tablespace_name, bytes, max_bytes, blocks, max_blocks FROM user_ts_quotas "
                        "ORDER BY 1"),
              (Rows{{"TOOLS", "65536", "1048576", "8", "128"}, {"USERS", "262144", "-1", "32", "-1"}}));
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM dba_ts_quotas WHERE username = 'FREEUSER'"), (Rows{{"0"}}));
    EXPECT_EQ(query(*f, "SELECT COUNT(*) FROM user_ts_quotas"), (Rows{{"0"}}));

    // A quota changed to UNLIMITED, and one taken back with 0.
    inst_->exec("SYS", "ALTER USER quser QUOTA UNLIMITED ON tools QUOTA 0 ON users");
    EXPECT_EQ(query(*b, dba), (Rows{{"TOOLS", "65536", "-1", "8", "-1", "NO"}}));
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM sys.tsq$ q, sys.user$ u WHERE u.user# = q.user# AND "
                        "u.name = 'QUSER' AND q.maxblocks = -1"),
              (Rows{{"1"}}));
}

TEST_F(DictOldTest, StorageViewsOfAnOlderRelease)
{
    auto s = scott();
    EXPECT_EQ(query(*s, "SELECT tablespace_name FROM user_tablespaces ORDER BY 1"),
              (Rows{{"SYSTEM"}, {"TEMP"}, {"TOOLS"}, {"USERS"}}));
    EXPECT_EQ(errorOf(*s, "SELECT block_size FROM user_tablespaces"), 904);
    EXPECT_EQ(errorOf(*s, "SELECT extent_management, allocation_type FROM user_tablespaces"), 0);
}

} // namespace

namespace {

// LONG columns are read, never compared: Oracle refuses them in conditions.
TEST_F(DictTest, LongColumnsRefuseComparisons)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER)");
    exec(*s, "CREATE VIEW v AS SELECT a FROM t");
    struct Case {
        const char *sql;
        int code;
    } cases[] = {
        {"SELECT view_name FROM user_views WHERE text LIKE '%a%'", 932},
        {"SELECT view_name FROM user_views WHERE text = 'x'", 932},
        {"SELECT view_name FROM user_views WHERE text IN ('x')", 932},
        {"SELECT view_name FROM user_views WHERE NOT text LIKE 'x'", 932},
        {"SELECT view_name FROM user_views WHERE text IS NOT NULL", 0},
        {"SELECT text FROM user_views WHERE view_name = 'V'", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(*s, c.sql), c.code) << c.sql;
}

} // namespace

namespace {

TEST_F(DictTest, IndexOrderAndStorage)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER, b VARCHAR2(10))");
    exec(*s, "CREATE INDEX t_ab ON t (a DESC, b ASC) TABLESPACE tools PCTFREE 5 STORAGE (INITIAL 64K) NOLOGGING");
    // A descending key is kept as a hidden column, as function-based keys are.
    EXPECT_EQ(query(*s, "SELECT column_name, column_position, descend FROM user_ind_columns ORDER BY 2"),
              (Rows{{"SYS_NC00003$", "1", "DESC"}, {"B", "2", "ASC"}}));
    EXPECT_EQ(query(*s, "SELECT tablespace_name, pct_free, initial_extent, logging, uniqueness FROM user_indexes"),
              (Rows{{"TOOLS", "5", "65536", "NO", "NONUNIQUE"}}));
    EXPECT_EQ(errorOf(*s, "CREATE INDEX t_b ON t (b) PCTFREE 120"), 2211);
}

// V$MYSTAT counts the session's own calls, apart from other sessions'. A
// read counts itself too, so the test compares the step between two reads
// with nothing between them and the step over one more call.
TEST_F(DictTest, SessionStatisticsCount)
{
    auto b = as("boss");
    auto read = [&] {
        std::map<std::string, int64_t> v;
        for (auto &r : query(*b, "SELECT n.name, m.value FROM v$mystat m, v$statname n WHERE m.statistic# = "
                                 "n.statistic# AND n.name IN ('parse count (total)', 'execute count', "
                                 "'user commits')"))
            v[r[0]] = std::stoll(r[1]);
        return v;
    };
    auto a0 = read(), a1 = read();
    query(*b, "SELECT 1 FROM dual");
    b->commit();
    auto s = scott(); // another session's calls count for it alone
    query(*s, "SELECT 1 FROM dual");
    s->commit();
    auto a2 = read();
    for (const char *name : {"parse count (total)", "execute count", "user commits"})
        EXPECT_EQ((a2[name] - a1[name]) - (a1[name] - a0[name]), 1) << name;
}

} // namespace

namespace {

TEST_F(DictTest, DatabaseLinksAndDirectories)
{
    auto s = scott();
    inst_->exec("SYS", "GRANT CREATE DATABASE LINK TO scott");
    exec(*s, "CREATE DATABASE LINK remote CONNECT TO hr IDENTIFIED BY secret USING 'orcl2'");
    EXPECT_EQ(errorOf(*s, "CREATE DATABASE LINK remote USING 'x'"), 2011);
    auto b = as("boss");
    exec(*b, "CREATE PUBLIC DATABASE LINK pub.world USING 'orcl3'");
    EXPECT_EQ(query(*s, "SELECT owner, db_link, username, host FROM all_db_links ORDER BY 1"),
              (Rows{{"PUBLIC", "PUB.WORLD", "<null>", "orcl3"}, {"SCOTT", "REMOTE", "HR", "orcl2"}}));
    EXPECT_EQ(query(*s, "SELECT object_type FROM user_objects WHERE object_name = 'REMOTE'"),
              (Rows{{"DATABASE LINK"}}));
    EXPECT_EQ(errorOf(*s, "CREATE PUBLIC DATABASE LINK p2 USING 'x'"), 1031);
    exec(*s, "DROP DATABASE LINK remote");
    EXPECT_EQ(errorOf(*s, "DROP DATABASE LINK remote"), 2024);

    EXPECT_EQ(errorOf(*s, "CREATE DIRECTORY d AS '/tmp'"), 1031);
    exec(*b, "CREATE DIRECTORY data_dir AS '/srv/data'");
    EXPECT_EQ(errorOf(*b, "CREATE DIRECTORY data_dir AS '/x'"), 955);
    exec(*b, "CREATE OR REPLACE DIRECTORY data_dir AS '/srv/data2'");
    EXPECT_EQ(query(*b, "SELECT owner, directory_name, directory_path FROM dba_directories"),
              (Rows{{"SYS", "DATA_DIR", "/srv/data2"}}));
    // Others see a directory once they hold a privilege on it.
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM all_directories"), (Rows{{"0"}}));
    inst_->exec("SYS", "GRANT READ ON DIRECTORY data_dir TO scott");
    EXPECT_EQ(query(*s, "SELECT directory_name FROM all_directories"), (Rows{{"DATA_DIR"}}));
    exec(*b, "DROP DIRECTORY data_dir");
    EXPECT_EQ(errorOf(*b, "DROP DIRECTORY data_dir"), 4043);
}

TEST_F(DictTest, CatalogueRolesAreSeeded)
{
    auto b = as("boss");
    EXPECT_EQ(query(*b, "SELECT role FROM dba_roles WHERE role IN ('SELECT_CATALOG_ROLE', 'EXP_FULL_DATABASE', "
                        "'IMP_FULL_DATABASE', 'CONNECT', 'RESOURCE', 'DBA') ORDER BY 1"),
              (Rows{{"CONNECT"}, {"DBA"}, {"EXP_FULL_DATABASE"}, {"IMP_FULL_DATABASE"}, {"RESOURCE"},
                    {"SELECT_CATALOG_ROLE"}}));
}

} // namespace

namespace {

// A grant on SYS.V_$X opens V$X (its public synonym) to one user.
TEST_F(DictTest, GrantOnTheUnderlyingViewOpensAVDollarView)
{
    auto o = as("other");
    EXPECT_EQ(errorOf(*o, "SELECT COUNT(*) FROM v$session"), 942);
    inst_->exec("SYS", "GRANT SELECT ON sys.v_$session TO other");
    auto o2 = as("other");
    EXPECT_EQ(errorOf(*o2, "SELECT COUNT(*) FROM v$session"), 0);
    EXPECT_EQ(errorOf(*o2, "SELECT COUNT(*) FROM sys.v_$session"), 0);
    EXPECT_EQ(errorOf(*o2, "SELECT COUNT(*) FROM v$parameter"), 942);
}

} // namespace
