// Catalogue DDL as the dictionary shows it: each statement with the rows it
// must produce or the error it must raise.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

// One parameter of DictDdlTest. The setup statements run first, then the statement under test,
// whose ORA code must match `error`. After that, `check` (if given) must return `expected`. Rows
// hold each column as text, with "<null>" standing for NULL.
struct DdlCase {
    const char *name;
    std::vector<const char *> setup; // run as SCOTT, each must succeed
    const char *statement;           // the statement under test
    int error;                       // its ORA code (0: succeeds)
    const char *check;               // a query as SCOTT after it
    Rows expected;
};

// Each entry of kCases becomes its own test, so every case starts on a fresh fixture with no
// tables left from another.
class DictDdlTest : public SimTest, public ::testing::WithParamInterface<DdlCase> {};

TEST_P(DictDdlTest, StatementShowsInTheDictionary)
{
    // GetParam hands back the DdlCase for this instance, by reference into kCases.
    const DdlCase &c = GetParam();
    // Setup and check both go through this one SCOTT session, so the check sees whatever the
    // statement created, changed or dropped.
    auto s = scott();
    for (const char *sql : c.setup)
        exec(*s, sql);
    std::string message;
    // The code is compared even when 0 is expected. An unexpected failure then reports its
    // message, and a case that should fail but succeeds reports 0.
    EXPECT_EQ(errorOf(*s, c.statement, &message), c.error) << c.statement << ": " << message;
    // A null check means only the error code matters. BadPctFree does give a check despite its
    // error, to show that the refused CREATE leaves no table (COUNT(*) is 0).
    if (c.check) {
        EXPECT_EQ(query(*s, c.check), c.expected) << c.check;
    }
}

// The NOT NULL on empno is what yields the generated SYS_C check in NotNullIsAGeneratedCheck.
// RecreatedTableHasNoOldComments runs this same text as its statement, after a drop, to show that
// comments do not return with the name.
const char *kEmp = "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10))";

// Expected values are the dictionary's text as the session returns it. For example, INITIAL 128K
// shows as 131072 (128 × 1024), NEXT 1M as 1048576, and MAXEXTENTS UNLIMITED as 2147483645. CACHE
// comes back padded to five characters, "    Y" or "    N".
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
};

// The lambda names each test after its case. Google Test needs those names unique and made only of
// letters, digits and underscores, so a new case must follow that rule.
INSTANTIATE_TEST_SUITE_P(Cases, DictDdlTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DdlCase> &i) { return std::string(i.param.name); });

// A separate fixture, since the version is chosen per fixture through profile() and cannot vary
// within DictDdlTest's cases.
class DictDdl8Test : public SimTest {
protected:
    std::string profile() const override { return "9.2.0.1"; }
};

// Before 10g there is no recycle bin and DROP TABLE has no PURGE.
TEST_F(DictDdl8Test, PurgeIsAnErrorBeforeTenG)
{
    // A session under the older profile, created after the override, so scott() picks it up.
    auto s = scott();
    exec(*s, "CREATE TABLE t (a NUMBER)");
    // PURGE is refused as a syntax error, 933. The table must still be there afterwards, or the
    // plain DROP that follows would fail.
    EXPECT_EQ(errorOf(*s, "DROP TABLE t PURGE"), 933);
    // The same table dropped without PURGE succeeds, which shows that only the keyword was
    // rejected.
    EXPECT_EQ(errorOf(*s, "DROP TABLE t"), 0);
    // The recycle bin view does not exist under this profile, so selecting from it gives 942, as
    // any missing table does.
    EXPECT_EQ(errorOf(*s, "SELECT * FROM user_recyclebin"), 942);
}

} // namespace
