// A new table's foreign keys and checks, written in its CREATE TABLE: what
// the rows may do straight after, and after the table is re-created by a
// later ALTER.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class NewTableConstraintTest : public SimTest, public ::testing::WithParamInterface<StatementCase> {
};

TEST_P(NewTableConstraintTest, HoldFromTheStart)
{
    auto s = scott();
    exec(*s, "CREATE TABLE dept (deptno NUMBER PRIMARY KEY, dname VARCHAR2(10) UNIQUE)");
    exec(*s, "INSERT INTO dept VALUES (10, 'ACCT')");
    exec(*s, "COMMIT");
    checkStatementCase(*s, GetParam());
}

const StatementCase newTableCases[] = {
    {"CheckRefuses", {"CREATE TABLE t (a NUMBER CONSTRAINT t_ck CHECK (a > 0))"}, "INSERT INTO t VALUES (0)", 2290,
     nullptr, {}},
    {"CheckAcceptsAndNullPasses",
     {"CREATE TABLE t (a NUMBER CONSTRAINT t_ck CHECK (a > 0))", "INSERT INTO t VALUES (NULL)"},
     "INSERT INTO t VALUES (3)", 0, "SELECT count(*) FROM t", {{"2"}}},
    {"CheckOverQuotedNames",
     {"CREATE TABLE \"Range\" (\"lo\" NUMBER, \"hi\" NUMBER, CHECK (\"lo\" <= \"hi\"))"},
     "INSERT INTO \"Range\" VALUES (2, 1)", 2290, nullptr, {}},
    {"ForeignKeyRefusesAnOrphan",
     {"CREATE TABLE emp (empno NUMBER PRIMARY KEY, deptno NUMBER REFERENCES dept)"},
     "INSERT INTO emp VALUES (1, 20)", 2291, nullptr, {}},
    {"ForeignKeyTakesAChildOfAParent",
     {"CREATE TABLE emp (empno NUMBER PRIMARY KEY, deptno NUMBER REFERENCES dept)"},
     "INSERT INTO emp VALUES (1, 10)", 0, "SELECT empno, deptno FROM emp", {{"1", "10"}}},
    {"ForeignKeyToUniqueColumns",
     {"CREATE TABLE emp (n NUMBER, dname VARCHAR2(10), CONSTRAINT emp_fk FOREIGN KEY (dname) REFERENCES dept "
      "(dname))"},
     "INSERT INTO emp VALUES (1, 'SALES')", 2291, nullptr, {}},
    {"ParentWithChildrenStays",
     {"CREATE TABLE emp (empno NUMBER, deptno NUMBER REFERENCES dept)", "INSERT INTO emp VALUES (1, 10)"},
     "DELETE FROM dept WHERE deptno = 10", 2292, "SELECT count(*) FROM dept", {{"1"}}},
    {"OnDeleteCascade",
     {"CREATE TABLE emp (empno NUMBER, deptno NUMBER REFERENCES dept ON DELETE CASCADE)",
      "INSERT INTO emp VALUES (1, 10)"},
     "DELETE FROM dept", 0, "SELECT count(*) FROM emp", {{"0"}}},
    {"OnDeleteSetNull",
     {"CREATE TABLE emp (empno NUMBER, deptno NUMBER REFERENCES dept ON DELETE SET NULL)",
      "INSERT INTO emp VALUES (1, 10)"},
     "DELETE FROM dept", 0, "SELECT empno, NVL(TO_CHAR(deptno), '-') FROM emp", {{"1", "-"}}},
    {"SelfReferenceToItsPrimaryKey",
     {"CREATE TABLE emps (empno NUMBER PRIMARY KEY, mgr NUMBER REFERENCES emps)", "INSERT INTO emps VALUES (1, NULL)",
      "INSERT INTO emps VALUES (2, 1)"},
     "INSERT INTO emps VALUES (3, 9)", 2291, "SELECT count(*) FROM emps", {{"2"}}},
    {"SelfReferenceToItsUniqueKey",
     {"CREATE TABLE emps (empno NUMBER, code VARCHAR2(3), boss VARCHAR2(3), CONSTRAINT emps_pk PRIMARY KEY "
      "(empno), CONSTRAINT emps_uk UNIQUE (code), CONSTRAINT emps_fk FOREIGN KEY (boss) REFERENCES emps (code))",
      "INSERT INTO emps VALUES (1, 'A', NULL)"},
     "INSERT INTO emps VALUES (2, 'B', 'Z')", 2291, nullptr, {}},
    {"DisabledForeignKeyLetsAnOrphanIn",
     {"CREATE TABLE emp (deptno NUMBER CONSTRAINT emp_fk REFERENCES dept DISABLE)"}, "INSERT INTO emp VALUES (99)",
     0, "SELECT status FROM user_constraints WHERE constraint_name = 'EMP_FK'", {{"DISABLED"}}},
    {"DisabledCheckLetsARowIn", {"CREATE TABLE t (a NUMBER CONSTRAINT t_ck CHECK (a > 0) DISABLE)"},
     "INSERT INTO t VALUES (-1)", 0, "SELECT count(*) FROM t", {{"1"}}},
    {"DeferredForeignKeyWaitsForTheCommit",
     {"CREATE TABLE emp (deptno NUMBER CONSTRAINT emp_fk REFERENCES dept DEFERRABLE INITIALLY DEFERRED)",
      "INSERT INTO emp VALUES (99)"},
     "COMMIT", 2091, "SELECT count(*) FROM emp", {{"0"}}},
    {"ParentWithoutAKeyMakesNoTable", {"CREATE TABLE nokey (id NUMBER)"},
     "CREATE TABLE emp (id NUMBER REFERENCES nokey)", 2270,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP'", {{"0"}}},
    {"ColumnCountsDiffer", {}, "CREATE TABLE emp (a NUMBER, b NUMBER, FOREIGN KEY (a, b) REFERENCES dept)", 2256,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP'", {{"0"}}},
    {"KeptWhenAColumnIsAdded",
     {"CREATE TABLE emp (n NUMBER CHECK (n < 5), deptno NUMBER REFERENCES dept)", "ALTER TABLE emp ADD (x NUMBER)",
      "INSERT INTO emp (n, deptno) VALUES (1, 10)"},
     "INSERT INTO emp (n, deptno) VALUES (1, 20)", 2291, "SELECT count(*) FROM emp", {{"1"}}},
    {"CheckKeptWhenAColumnIsAdded",
     {"CREATE TABLE emp (n NUMBER CHECK (n < 5), deptno NUMBER REFERENCES dept)", "ALTER TABLE emp ADD (x NUMBER)"},
     "INSERT INTO emp (n, deptno) VALUES (7, 10)", 2290, nullptr, {}},
    // A column of a foreign key may go without a data type: it takes the
    // type of the parent's key column, and stands where it was written.
    {"UntypedKeyColumnTakesThePrimaryKeysType",
     {"CREATE TABLE emp (id NUMBER(6) PRIMARY KEY, deptno REFERENCES dept, name VARCHAR2(5))"},
     "INSERT INTO emp VALUES (1, 20, 'x')", 2291,
     "SELECT c.column_name, c.data_type, nvl(to_char(c.data_precision), '-'), c.data_length FROM user_tab_columns c "
     "WHERE c.table_name = 'EMP' ORDER BY c.column_id",
     {{"ID", "NUMBER", "6", "22"}, {"DEPTNO", "NUMBER", "-", "22"}, {"NAME", "VARCHAR2", "-", "5"}}},
    {"UntypedNamedKeyTakesTheNamedColumnsType",
     {"CREATE TABLE emp (id NUMBER PRIMARY KEY, dn CONSTRAINT emp_dn_fk REFERENCES dept (dname))",
      "INSERT INTO emp VALUES (1, 'ACCT')"},
     "INSERT INTO emp VALUES (2, 'OPS')", 2291,
     "SELECT c.column_name, c.data_type, c.data_length, k.constraint_name FROM user_tab_columns c "
     "JOIN user_cons_columns k ON k.table_name = c.table_name AND k.column_name = c.column_name "
     "WHERE c.table_name = 'EMP' AND c.column_name = 'DN'",
     {{"DN", "VARCHAR2", "10", "EMP_DN_FK"}}},
    {"UntypedOutOfLineKeyColumn",
     {"CREATE TABLE emp (id NUMBER, d, CONSTRAINT emp_d_fk FOREIGN KEY (d) REFERENCES dept)"},
     "INSERT INTO emp VALUES (1, 10)", 0,
     "SELECT data_type FROM user_tab_columns WHERE table_name = 'EMP' AND column_name = 'D'", {{"NUMBER"}}},
    {"UntypedSelfReference",
     {"CREATE TABLE emp (id VARCHAR2(4) PRIMARY KEY, mgr REFERENCES emp)"},
     "INSERT INTO emp VALUES ('a', 'b')", 2291,
     "SELECT data_type, data_length FROM user_tab_columns WHERE table_name = 'EMP' AND column_name = 'MGR'",
     {{"VARCHAR2", "4"}}},
    {"UntypedWithoutAKeyStillRefused", {}, "CREATE TABLE emp (id NUMBER, d NOT NULL)", 2263,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP'", {{"0"}}},
    {"UntypedToAParentWithoutAKey", {"CREATE TABLE nokey (id NUMBER)"}, "CREATE TABLE emp (d REFERENCES nokey)", 2270,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP'", {{"0"}}},
    {"UntypedToAMissingParent", {}, "CREATE TABLE emp (d REFERENCES nowhere)", 942,
     "SELECT count(*) FROM user_tables WHERE table_name = 'EMP'", {{"0"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NewTableConstraintTest, ::testing::ValuesIn(newTableCases),
                         [](const ::testing::TestParamInfo<StatementCase> &info) { return info.param.name; });

} // namespace
