// Catalogue DDL as the dictionary shows it: each statement with the rows it
// must produce or the error it must raise.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

struct DdlCase {
    const char *name;
    std::vector<const char *> setup; // run as SCOTT, each must succeed
    const char *statement;           // the statement under test
    int error;                       // its ORA code (0: succeeds)
    const char *check;               // a query as SCOTT after it
    Rows expected;
};

// A failing case names itself by its name.
void PrintTo(const DdlCase &c, std::ostream *os)
{
    *os << c.name;
}

class DictDdlTest : public SimTest, public ::testing::WithParamInterface<DdlCase> {};

TEST_P(DictDdlTest, StatementShowsInTheDictionary)
{
    const DdlCase &c = GetParam();
    auto s = scott();
    for (const char *sql : c.setup)
        exec(*s, sql);
    std::string message;
    EXPECT_EQ(errorOf(*s, c.statement, &message), c.error) << c.statement << ": " << message;
    if (c.check) {
        EXPECT_EQ(query(*s, c.check), c.expected) << c.check;
    }
}

const char *kEmp = "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10))";

const DdlCase kCases[] = {
    {"TableComment", {kEmp}, "COMMENT ON TABLE emp IS 'Employees'", 0,
     "SELECT table_name, table_type, comments FROM user_tab_comments", {{"EMP", "TABLE", "Employees"}}},
    {"TableCommentWithOwner", {kEmp}, "COMMENT ON TABLE scott.emp IS 'x'", 0,
     "SELECT comments FROM all_tab_comments WHERE owner = 'SCOTT' AND table_name = 'EMP'", {{"x"}}},
    {"ColumnComment", {kEmp}, "COMMENT ON COLUMN emp.ename IS 'Name'", 0,
     "SELECT column_name, comments FROM user_col_comments WHERE table_name = 'EMP' ORDER BY column_name",
     {{"EMPNO", "<null>"}, {"ENAME", "Name"}}},
    {"ColumnCommentWithOwner", {kEmp}, "COMMENT ON COLUMN scott.emp.empno IS 'No'", 0,
     "SELECT comments FROM user_col_comments WHERE column_name = 'EMPNO'", {{"No"}}},
    {"EmptyCommentClears", {kEmp, "COMMENT ON TABLE emp IS 'x'"}, "COMMENT ON TABLE emp IS ''", 0,
     "SELECT comments FROM user_tab_comments", {{"<null>"}}},
    {"CommentReplaces", {kEmp, "COMMENT ON COLUMN emp.ename IS 'a'"}, "COMMENT ON COLUMN emp.ename IS 'b'", 0,
     "SELECT COUNT(*), MAX(comments) FROM user_col_comments WHERE comments IS NOT NULL", {{"1", "b"}}},
    {"ViewComment", {kEmp, "CREATE VIEW v AS SELECT ename FROM emp"}, "COMMENT ON COLUMN v.ename IS 'n'", 0,
     "SELECT table_name, column_name, comments FROM user_col_comments WHERE table_name = 'V'",
     {{"V", "ENAME", "n"}}},
    {"CommentOnMissingTable", {}, "COMMENT ON TABLE nothere IS 'x'", 942, nullptr, {}},
    {"CommentOnMissingColumn", {kEmp}, "COMMENT ON COLUMN emp.nothere IS 'x'", 904, nullptr, {}},
    {"CommentNeedsLiteral", {kEmp}, "COMMENT ON TABLE emp IS 5", 1780, nullptr, {}},
    {"DropTakesComments", {kEmp, "COMMENT ON TABLE emp IS 'x'", "COMMENT ON COLUMN emp.ename IS 'y'"},
     "DROP TABLE emp PURGE", 0,
     "SELECT COUNT(*) FROM all_col_comments WHERE owner = 'SCOTT' AND comments IS NOT NULL", {{"0"}}},
    {"RecreatedTableHasNoOldComments",
     {kEmp, "COMMENT ON TABLE emp IS 'x'", "COMMENT ON COLUMN emp.ename IS 'y'", "DROP TABLE emp PURGE"}, kEmp, 0,
     "SELECT (SELECT comments FROM user_tab_comments), (SELECT MAX(comments) FROM user_col_comments) FROM dual",
     {{"<null>", "<null>"}}},
    {"NotNullIsAGeneratedCheck", {}, kEmp, 0,
     "SELECT constraint_type, search_condition, generated, status, validated, deferrable, deferred, "
     "SUBSTR(constraint_name, 1, 5) FROM user_constraints",
     {{"C", "\"EMPNO\" IS NOT NULL", "GENERATED NAME", "ENABLED", "VALIDATED", "NOT DEFERRABLE", "IMMEDIATE",
       "SYS_C"}}},
    {"DisabledCheckIsRecordedNotEnforced", {},
     "CREATE TABLE t (a NUMBER, CONSTRAINT ck CHECK (a > 0) DISABLE)", 0,
     "SELECT constraint_name, status, validated FROM user_constraints", {{"CK", "DISABLED", "NOT VALIDATED"}}},
    {"DisabledCheckAcceptsRows", {"CREATE TABLE t (a NUMBER, CONSTRAINT ck CHECK (a > 0) DISABLE)"},
     "INSERT INTO t VALUES (-1)", 0, "SELECT a FROM t", {{"-1"}}},
    {"DisabledKeyHasNoIndex", {}, "CREATE TABLE t (a NUMBER CONSTRAINT pk PRIMARY KEY DISABLE)", 0,
     "SELECT (SELECT status FROM user_constraints), (SELECT COUNT(*) FROM user_indexes) FROM dual",
     {{"DISABLED", "0"}}},
    {"DeferrableStates", {},
     "CREATE TABLE t (a NUMBER, CONSTRAINT u UNIQUE (a) DEFERRABLE INITIALLY DEFERRED, "
     "CONSTRAINT c CHECK (a < 9) ENABLE NOVALIDATE)",
     0, "SELECT constraint_name, deferrable, deferred, validated FROM user_constraints ORDER BY 1",
     {{"C", "NOT DEFERRABLE", "IMMEDIATE", "NOT VALIDATED"}, {"U", "DEFERRABLE", "DEFERRED", "VALIDATED"}}},
    {"ForeignKeyRules", {"CREATE TABLE d (id NUMBER PRIMARY KEY)"},
     "CREATE TABLE e (id NUMBER, d1 NUMBER REFERENCES d ON DELETE SET NULL, "
     "d2 NUMBER CONSTRAINT fk2 REFERENCES d (id))",
     0,
     "SELECT delete_rule, generated FROM user_constraints WHERE table_name = 'E' AND constraint_type = 'R' "
     "ORDER BY 1",
     {{"NO ACTION", "USER NAME"}, {"SET NULL", "GENERATED NAME"}}},
    {"StorageIsRecorded", {},
     "CREATE TABLE t (a NUMBER) PCTFREE 20 PCTUSED 50 INITRANS 3 MAXTRANS 100 TABLESPACE tools "
     "STORAGE (INITIAL 128K NEXT 1M MINEXTENTS 2 MAXEXTENTS UNLIMITED PCTINCREASE 0 FREELISTS 2 "
     "FREELIST GROUPS 1 BUFFER_POOL KEEP) NOLOGGING CACHE",
     0,
     "SELECT tablespace_name, pct_free, pct_used, ini_trans, max_trans, initial_extent, next_extent, "
     "min_extents, max_extents, pct_increase, freelists, freelist_groups, buffer_pool, logging, cache "
     "FROM user_tables",
     {{"TOOLS", "20", "50", "3", "100", "131072", "1048576", "2", "2147483645", "0", "2", "1", "KEEP", "NO",
       "    Y"}}},
    {"DefaultStorage", {}, "CREATE TABLE t (a NUMBER)", 0,
     "SELECT tablespace_name, pct_free, pct_used, ini_trans, logging, cache, buffer_pool, temporary, "
     "duration, row_movement FROM user_tables",
     {{"USERS", "10", "40", "1", "YES", "    N", "DEFAULT", "N", "<null>", "DISABLED"}}},
    {"BadPctFree", {}, "CREATE TABLE t (a NUMBER) PCTFREE 100", 2211, "SELECT COUNT(*) FROM user_tables", {{"0"}}},
    {"BadInitrans", {}, "CREATE TABLE t (a NUMBER) INITRANS 0", 2207, nullptr, {}},
    {"BadStorageOption", {}, "CREATE TABLE t (a NUMBER) STORAGE (SIZE 5)", 2143, nullptr, {}},
    {"GlobalTemporaryDeleteRows", {}, "CREATE GLOBAL TEMPORARY TABLE g (a NUMBER) ON COMMIT DELETE ROWS", 0,
     "SELECT temporary, duration, tablespace_name, pct_free FROM user_tables",
     {{"Y", "SYS$TRANSACTION", "<null>", "<null>"}}},
    {"GlobalTemporaryPreserveRows", {}, "CREATE GLOBAL TEMPORARY TABLE g (a NUMBER) ON COMMIT PRESERVE ROWS", 0,
     "SELECT t.temporary, duration, o.temporary FROM user_tables t, user_objects o WHERE "
     "o.object_name = t.table_name",
     {{"Y", "SYS$SESSION", "Y"}}},
    {"TruncateKeepsTheTable", {kEmp, "INSERT INTO emp VALUES (1, 'a')"}, "TRUNCATE TABLE emp", 0,
     "SELECT (SELECT COUNT(*) FROM emp), (SELECT COUNT(*) FROM user_tables) FROM dual", {{"0", "1"}}},
    {"DropPurgeRemovesEverything",
     {"CREATE TABLE t (a NUMBER CONSTRAINT pk PRIMARY KEY, b NUMBER NOT NULL)"}, "DROP TABLE t PURGE", 0,
     "SELECT (SELECT COUNT(*) FROM user_objects) + (SELECT COUNT(*) FROM user_constraints) + "
     "(SELECT COUNT(*) FROM user_tab_columns) + (SELECT COUNT(*) FROM user_indexes) FROM dual",
     {{"0"}}},
    {"RenameTableKeepsColumnsConstraintsAndComments",
     {"CREATE TABLE a (x NUMBER CONSTRAINT pk_a PRIMARY KEY)", "COMMENT ON TABLE a IS 'c'",
      "INSERT INTO a VALUES (1)"},
     "RENAME a TO b", 0,
     "SELECT t.table_name, c.constraint_name, m.comments, (SELECT x FROM b), i.table_name FROM user_tables t, "
     "user_constraints c, user_tab_comments m, user_indexes i WHERE c.table_name = t.table_name AND "
     "m.table_name = t.table_name AND i.index_name = 'PK_A'",
     {{"B", "PK_A", "c", "1", "B"}}},
    {"RenameView", {"CREATE TABLE a (x NUMBER)", "CREATE VIEW v AS SELECT x FROM a"}, "RENAME v TO w", 0,
     "SELECT object_name, object_type FROM user_objects ORDER BY 1", {{"A", "TABLE"}, {"W", "VIEW"}}},
    {"RenameSequenceKeepsItsValue", {"CREATE SEQUENCE s1", "SELECT s1.NEXTVAL FROM dual"}, "RENAME s1 TO s2", 0,
     "SELECT s2.NEXTVAL FROM dual", {{"2"}}},
    {"RenameWithOwner", {"CREATE TABLE a (x NUMBER)"}, "RENAME scott.a TO b", 1765, nullptr, {}},
    {"RenameMissing", {}, "RENAME nothere TO b", 4043, nullptr, {}},
    {"RenameToTakenName", {"CREATE TABLE a (x NUMBER)", "CREATE TABLE b (x NUMBER)"}, "RENAME a TO b", 955,
     "SELECT COUNT(*) FROM user_tables", {{"2"}}},
    {"DisableCheck", {"CREATE TABLE t (a NUMBER CONSTRAINT ck CHECK (a > 0))"},
     "ALTER TABLE t DISABLE CONSTRAINT ck", 0,
     "SELECT status, validated FROM user_constraints WHERE constraint_name = 'CK'", {{"DISABLED", "NOT VALIDATED"}}},
    {"DisabledCheckLetsRowsIn",
     {"CREATE TABLE t (a NUMBER CONSTRAINT ck CHECK (a > 0))", "ALTER TABLE t DISABLE CONSTRAINT ck"},
     "INSERT INTO t VALUES (-5)", 0, "SELECT a FROM t", {{"-5"}}},
    {"EnableValidateFindsViolations",
     {"CREATE TABLE t (a NUMBER CONSTRAINT ck CHECK (a > 0))", "ALTER TABLE t DISABLE CONSTRAINT ck",
      "INSERT INTO t VALUES (-5)"},
     "ALTER TABLE t ENABLE CONSTRAINT ck", 2293,
     "SELECT status FROM user_constraints WHERE constraint_name = 'CK'", {{"DISABLED"}}},
    {"EnableCheckEnforcesAgain",
     {"CREATE TABLE t (a NUMBER CONSTRAINT ck CHECK (a > 0))", "ALTER TABLE t DISABLE CONSTRAINT ck",
      "ALTER TABLE t ENABLE CONSTRAINT ck"},
     "INSERT INTO t VALUES (-5)", 2290,
     "SELECT status, validated FROM user_constraints WHERE constraint_name = 'CK'", {{"ENABLED", "VALIDATED"}}},
    {"DisablePrimaryKeyDropsItsIndex", {"CREATE TABLE t (a NUMBER CONSTRAINT pk PRIMARY KEY)"},
     "ALTER TABLE t DISABLE CONSTRAINT pk", 0,
     "SELECT (SELECT status FROM user_constraints), (SELECT COUNT(*) FROM user_indexes) FROM dual",
     {{"DISABLED", "0"}}},
    {"EnablePrimaryKeyOverDuplicates",
     {"CREATE TABLE t (a NUMBER CONSTRAINT pk PRIMARY KEY)", "ALTER TABLE t DISABLE CONSTRAINT pk",
      "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (1)"},
     "ALTER TABLE t ENABLE CONSTRAINT pk", 2437, "SELECT COUNT(*) FROM user_indexes", {{"0"}}},
    {"EnablePrimaryKeyMakesItsIndex",
     {"CREATE TABLE t (a NUMBER CONSTRAINT pk PRIMARY KEY)", "ALTER TABLE t DISABLE CONSTRAINT pk",
      "INSERT INTO t VALUES (1)"},
     "ALTER TABLE t ENABLE CONSTRAINT pk", 0, "SELECT index_name, uniqueness FROM user_indexes",
     {{"PK", "UNIQUE"}}},
    {"DisableReferencedKeyNeedsCascade",
     {"CREATE TABLE d (id NUMBER CONSTRAINT pk_d PRIMARY KEY)",
      "CREATE TABLE e (d NUMBER CONSTRAINT fk_e REFERENCES d)"},
     "ALTER TABLE d DISABLE CONSTRAINT pk_d", 2297,
     "SELECT constraint_name, status FROM user_constraints ORDER BY 1", {{"FK_E", "ENABLED"}, {"PK_D", "ENABLED"}}},
    {"DisableCascadeTakesTheForeignKeys",
     {"CREATE TABLE d (id NUMBER CONSTRAINT pk_d PRIMARY KEY)",
      "CREATE TABLE e (d NUMBER CONSTRAINT fk_e REFERENCES d)"},
     "ALTER TABLE d DISABLE CONSTRAINT pk_d CASCADE", 0,
     "SELECT constraint_name, status FROM user_constraints ORDER BY 1",
     {{"FK_E", "DISABLED"}, {"PK_D", "DISABLED"}}},
    {"EnableForeignKeyFindsOrphans",
     {"CREATE TABLE d (id NUMBER PRIMARY KEY)", "CREATE TABLE e (d NUMBER CONSTRAINT fk_e REFERENCES d)",
      "ALTER TABLE e DISABLE CONSTRAINT fk_e", "INSERT INTO e VALUES (7)"},
     "ALTER TABLE e ENABLE CONSTRAINT fk_e", 2298, nullptr, {}},
    {"AlterTableRenameKeepsComments", {kEmp, "COMMENT ON TABLE emp IS 'x'"}, "ALTER TABLE emp RENAME TO staff", 0,
     "SELECT table_name, comments FROM user_tab_comments", {{"STAFF", "x"}}},
    {"AlterTableAttributes", {"CREATE TABLE t (a NUMBER) PCTFREE 20 TABLESPACE tools"},
     "ALTER TABLE t PCTFREE 30 NOLOGGING CACHE ENABLE ROW MOVEMENT", 0,
     "SELECT tablespace_name, pct_free, logging, cache, row_movement FROM user_tables",
     {{"TOOLS", "30", "NO", "    Y", "ENABLED"}}},
    {"AlterTableBadAttribute", {"CREATE TABLE t (a NUMBER)"}, "ALTER TABLE t INITRANS 300", 2207,
     "SELECT ini_trans FROM user_tables", {{"1"}}},
    {"DropViewTakesComments",
     {"CREATE TABLE a (x NUMBER)", "CREATE VIEW v AS SELECT x FROM a", "COMMENT ON TABLE v IS 'old'",
      "DROP VIEW v"},
     "CREATE VIEW v AS SELECT x FROM a", 0, "SELECT comments FROM user_tab_comments WHERE table_name = 'V'",
     {{"<null>"}}},
    {"DisableMissingConstraint", {"CREATE TABLE t (a NUMBER)"}, "ALTER TABLE t DISABLE CONSTRAINT nope", 2431,
     nullptr, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DictDdlTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DdlCase> &i) { return std::string(i.param.name); });

// DROP TABLE from 10g keeps the table under a BIN$ name until it is purged
// or restored.
TEST_F(SimTest, RecycleBinDropFlashbackAndPurge)
{
    auto s = scott();
    exec(*s, "CREATE TABLE emp (id NUMBER CONSTRAINT pk_emp PRIMARY KEY, n VARCHAR2(5))");
    exec(*s, "INSERT INTO emp VALUES (1, 'a')");
    exec(*s, "COMMIT");
    exec(*s, "DROP TABLE emp");
    EXPECT_EQ(errorOf(*s, "SELECT * FROM emp"), 942);
    auto bin = query(*s, "SELECT object_name, original_name, operation, type, can_undrop, can_purge FROM "
                         "user_recyclebin ORDER BY type DESC");
    ASSERT_EQ(bin.size(), 2u);
    EXPECT_EQ(bin[0][1], "EMP");
    EXPECT_EQ((std::vector<std::string>{bin[0][2], bin[0][3], bin[0][4], bin[0][5]}),
              (std::vector<std::string>{"DROP", "TABLE", "YES", "YES"}));
    EXPECT_EQ((std::vector<std::string>{bin[1][1], bin[1][3], bin[1][4]}),
              (std::vector<std::string>{"PK_EMP", "INDEX", "NO"}));
    const std::string binTable = bin[0][0];
    ASSERT_EQ(binTable.size(), 30u);
    EXPECT_EQ(binTable.substr(0, 4), "BIN$");
    EXPECT_EQ(binTable.substr(26), "==$0");
    EXPECT_EQ(query(*s, "SELECT table_name, dropped FROM user_tables"), (Rows{{binTable, "YES"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_objects WHERE object_name LIKE 'BIN$%'"), (Rows{{"2"}}));
    // The dropped table's rows can still be read under its bin name.
    EXPECT_EQ(query(*s, "SELECT n FROM \"" + binTable + "\""), (Rows{{"a"}}));
    // The name is free again; a second EMP dropped goes into the bin too.
    exec(*s, "CREATE TABLE emp (id NUMBER CONSTRAINT pk_emp PRIMARY KEY)");
    exec(*s, "INSERT INTO emp VALUES (2)");
    EXPECT_EQ(errorOf(*s, "FLASHBACK TABLE emp TO BEFORE DROP"), 38312);
    exec(*s, "DROP TABLE emp");
    // The most recent EMP comes back first; its index keeps the BIN$ name.
    exec(*s, "FLASHBACK TABLE emp TO BEFORE DROP");
    EXPECT_EQ(query(*s, "SELECT id FROM emp"), (Rows{{"2"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_indexes WHERE table_name = 'EMP' AND index_name LIKE 'BIN$%'"),
              (Rows{{"1"}}));
    // The older one by its bin name, under a new name.
    exec(*s, "FLASHBACK TABLE \"" + binTable + "\" TO BEFORE DROP RENAME TO emp_old");
    EXPECT_EQ(query(*s, "SELECT id, n FROM emp_old"), (Rows{{"1", "a"}}));
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM user_recyclebin"), (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*s, "FLASHBACK TABLE emp TO BEFORE DROP"), 38305);
    // PURGE TABLE, PURGE RECYCLEBIN and DROP ... PURGE leave nothing behind.
    exec(*s, "DROP TABLE emp");
    exec(*s, "PURGE TABLE emp");
    exec(*s, "DROP TABLE emp_old");
    exec(*s, "PURGE RECYCLEBIN");
    EXPECT_EQ(query(*s, "SELECT (SELECT COUNT(*) FROM user_recyclebin) + (SELECT COUNT(*) FROM user_objects) "
                        "FROM dual"),
              (Rows{{"0"}}));
    EXPECT_EQ(errorOf(*s, "PURGE TABLE emp"), 38305);
    // The bin of a DBA shows everyone's dropped objects with their owners.
    exec(*s, "CREATE TABLE x (a NUMBER)");
    exec(*s, "DROP TABLE x");
    inst_->exec("SYS", "CREATE USER boss IDENTIFIED BY pw");
    inst_->exec("SYS", "GRANT CONNECT, DBA TO boss");
    auto b = vnsim::Session::logon(inst_, "boss", "pw");
    EXPECT_EQ(query(*b, "SELECT owner, original_name FROM dba_recyclebin"), (Rows{{"SCOTT", "X"}}));
    EXPECT_EQ(query(*b, "SELECT COUNT(*) FROM user_recyclebin"), (Rows{{"0"}}));
}

class DictDdl8Test : public SimTest {
protected:
    std::string profile() const override { return "9.2.0.1"; }
};

// Before 10g there is no recycle bin and DROP TABLE has no PURGE.
TEST_F(DictDdl8Test, PurgeIsAnErrorBeforeTenG)
{
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER)");
    EXPECT_EQ(errorOf(*s, "DROP TABLE t PURGE"), 933);
    EXPECT_EQ(errorOf(*s, "DROP TABLE t"), 0);
    EXPECT_EQ(errorOf(*s, "SELECT * FROM user_recyclebin"), 942);
}

} // namespace

namespace {

// ALTER TABLE moves LAST_DDL_TIME and TIMESTAMP; CREATED stays.
TEST_F(SimTest, AlterTableMovesLastDdlTime)
{
    vnsim::setClock("2024-05-01 10:00:00");
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER)");
    vnsim::clockAdvance(3600);
    exec(*s, "ALTER TABLE t ADD (b NUMBER)");
    auto r = query(*s, "SELECT TO_CHAR(created, 'HH24:MI'), TO_CHAR(last_ddl_time, 'HH24:MI'), timestamp "
                       "FROM user_objects WHERE object_name = 'T'");
    vnsim::setClock("");
    EXPECT_EQ(r, (Rows{{"10:00", "11:00", "2024-05-01:11:00:00"}}));
}

} // namespace
