// Triggers in the catalogue: the columns each one uses (ALL_TRIGGER_COLS)
// and its status through ALTER TRIGGER, ALTER TABLE ... ALL TRIGGERS,
// recompiles, replacement and the DISABLE clause of the header.
#include "code_fixture.h"

using namespace vnsimtest;

namespace
{

class TriggerTest : public CodeTest
{
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2), comm "
                  "NUMBER(7,2), "
                  "deptno NUMBER(2))");
    }
    Rows statuses()
    {
        return query(*s_, "SELECT trigger_name, status FROM user_triggers ORDER BY trigger_name");
    }
};

TEST_F(TriggerTest, TriggerColumnsTellHowEachColumnIsUsed)
{
    ASSERT_EQ(run("CREATE TRIGGER emp_bu BEFORE UPDATE OF sal, comm ON emp\n"
                  "REFERENCING NEW AS n OLD AS o\nFOR EACH ROW WHEN (n.sal > o.sal)\n"
                  "BEGIN\n  :n.comm := :n.comm + :o.sal;\n  :n.ename := 'X';\nEND;"),
              0);
    // Columns neither listed nor used have no row; a listed one the body
    // never touches has one without usage.
    ASSERT_EQ(run("CREATE TRIGGER emp_bu2 AFTER UPDATE OF deptno ON emp\nBEGIN\n  NULL;\nEND;"), 0);
    const Rows expected{{"EMP_BU", "EMP", "ENAME", "NO", "NEW OUT"},
                        {"EMP_BU", "EMP", "SAL", "YES", "NEW IN OLD IN"},
                        {"EMP_BU", "EMP", "COMM", "YES", "NEW IN OUT"},
                        {"EMP_BU2", "EMP", "DEPTNO", "YES", "<null>"}};
    const std::string cols =
        "SELECT trigger_name, table_name, column_name, column_list, column_usage FROM ";
    const std::string order = " WHERE trigger_owner = 'SCOTT' ORDER BY trigger_name, "
                              "DECODE(column_name, 'ENAME', 1, 'SAL', 2, 'COMM', 3, 4)";
    EXPECT_EQ(query(*s_, cols + "all_trigger_cols" + order), expected);
    EXPECT_EQ(query(*s_, cols + "user_trigger_cols" + order), expected);
    EXPECT_EQ(errorOf(*s_, cols + "dba_trigger_cols"), 942);
    auto admin = dba();
    EXPECT_EQ(query(*admin, cols + "dba_trigger_cols" + order), expected);
    // Another user sees them only with the table.
    auto other = userWith("blake");
    EXPECT_TRUE(query(*other, cols + "all_trigger_cols").empty());
    exec(*s_, "GRANT SELECT ON emp TO blake");
    EXPECT_EQ(query(*other, cols + "all_trigger_cols" + order).size(), 4u);
    // A replacement without the list leaves only what its body uses; a
    // table dropped for good takes the rows with its triggers (one in the
    // recycle bin keeps them for a flashback).
    ASSERT_EQ(run("CREATE OR REPLACE TRIGGER emp_bu BEFORE INSERT ON emp FOR EACH ROW\n"
                  "BEGIN\n  :new.sal := 0;\nEND;"),
              0);
    EXPECT_EQ(query(*s_, cols + "all_trigger_cols WHERE trigger_name = 'EMP_BU'"),
              (Rows{{"EMP_BU", "EMP", "SAL", "NO", "NEW OUT"}}));
    exec(*s_, "DROP TABLE emp PURGE");
    EXPECT_TRUE(raw("SELECT * FROM \"vn$trigger_cols\"").empty());
}

TEST_F(TriggerTest, StatusFollowsEachStatement)
{
    ASSERT_EQ(run("CREATE TRIGGER t1 BEFORE INSERT ON emp FOR EACH ROW\nBEGIN\n  NULL;\nEND;"), 0);
    ASSERT_EQ(run("CREATE TRIGGER t2 AFTER DELETE ON emp\nBEGIN\n  NULL;\nEND;"), 0);
    struct Step {
        const char *sql;
        int error;
        Rows after;
    };
    const Step steps[] = {
        {"ALTER TRIGGER t1 DISABLE", 0, {{"T1", "DISABLED"}, {"T2", "ENABLED"}}},
        // A recompile keeps the status, also one that finds errors.
        {"ALTER TRIGGER t1 COMPILE", 0, {{"T1", "DISABLED"}, {"T2", "ENABLED"}}},
        {"ALTER TABLE emp ENABLE ALL TRIGGERS", 0, {{"T1", "ENABLED"}, {"T2", "ENABLED"}}},
        {"ALTER TABLE emp DISABLE ALL TRIGGERS", 0, {{"T1", "DISABLED"}, {"T2", "DISABLED"}}},
        {"ALTER TRIGGER t2 ENABLE", 0, {{"T1", "DISABLED"}, {"T2", "ENABLED"}}},
        // A replacement is a new trigger: enabled unless it says otherwise.
        {"CREATE OR REPLACE TRIGGER t1 BEFORE INSERT ON emp FOR EACH ROW\nBEGIN\n  NULL;\nEND;",
         0,
         {{"T1", "ENABLED"}, {"T2", "ENABLED"}}},
        {"ALTER TRIGGER nosuch DISABLE", 4080, {{"T1", "ENABLED"}, {"T2", "ENABLED"}}},
        {"ALTER TABLE nosuch DISABLE ALL TRIGGERS", 942, {{"T1", "ENABLED"}, {"T2", "ENABLED"}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(run(s.sql), s.error);
        EXPECT_EQ(statuses(), s.after);
    }
    exec(*s_, "ALTER TRIGGER t2 DISABLE");
    exec(*s_, "ALTER TABLE emp ADD (bonus NUMBER)"); // the trigger goes INVALID
    ASSERT_EQ(status("T2", "TRIGGER"), "INVALID");
    EXPECT_EQ(run("ALTER TRIGGER t2 COMPILE"), 0);
    EXPECT_EQ(status("T2", "TRIGGER"), "VALID");
    EXPECT_EQ(statuses(), (Rows{{"T1", "ENABLED"}, {"T2", "DISABLED"}}));
}

// The header's ENABLE / DISABLE came with 11.1; a 10.2 server reads the
// word as the start of the body and reports it.
class TriggerClause11Test : public TriggerTest
{
protected:
    std::string profile() const override { return "11.1.0.6"; }
};

TEST_F(TriggerClause11Test, DisableClauseCreatesADisabledTrigger)
{
    ASSERT_EQ(run("CREATE TRIGGER t1 BEFORE UPDATE ON emp FOR EACH ROW DISABLE WHEN (new.sal > 0)\n"
                  "BEGIN\n  NULL;\nEND;"),
              0);
    ASSERT_EQ(run("CREATE TRIGGER t2 AFTER INSERT ON emp ENABLE\nBEGIN\n  NULL;\nEND;"), 0);
    EXPECT_EQ(statuses(), (Rows{{"T1", "DISABLED"}, {"T2", "ENABLED"}}));
    EXPECT_EQ(
        query(*s_, "SELECT when_clause, trigger_body FROM user_triggers WHERE trigger_name = 'T1'"),
        (Rows{{"new.sal > 0", "BEGIN\n  NULL;\nEND;"}}));
    EXPECT_EQ(run("CREATE OR REPLACE TRIGGER t2 AFTER INSERT ON emp DISABLE\nBEGIN\n  NULL;\nEND;"),
              0);
    EXPECT_EQ(statuses(), (Rows{{"T1", "DISABLED"}, {"T2", "DISABLED"}}));
}

TEST_F(TriggerTest, DisableClauseIsNoWordOfTenG)
{
    EXPECT_EQ(run("CREATE TRIGGER t1 AFTER INSERT ON emp DISABLE\nBEGIN\n  NULL;\nEND;"), 24344);
    EXPECT_EQ(status("T1", "TRIGGER"), "INVALID");
}

} // namespace

namespace
{

// Triggers firing on DML: row triggers see :NEW and :OLD (under their
// REFERENCING names), a BEFORE trigger's assignments make the row, WHEN
// and UPDATE OF choose the rows and statements, a disabled trigger fires
// not, and statement triggers fire once per statement.
class FiringTest : public CodeTest
{
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE emp (empno NUMBER(4), ename VARCHAR2(10), sal NUMBER(7,2), comm "
                  "NUMBER(7,2))");
        exec(*s_, "CREATE TABLE audit_log (what VARCHAR2(60))");
        exec(*s_, "INSERT INTO emp VALUES (1, 'SMITH', 800, NULL)");
        exec(*s_, "INSERT INTO emp VALUES (2, 'ALLEN', 1600, 300)");
    }
    void create(const std::string &sql)
    {
        std::string msg;
        ASSERT_EQ(errorOf(*s_, sql, &msg), 0) << msg;
    }
    Rows log() { return query(*s_, "SELECT what FROM audit_log ORDER BY what"); }
};

TEST_F(FiringTest, RowTriggersSeeAndSetTheRow)
{
    create("CREATE TRIGGER emp_biu BEFORE INSERT OR UPDATE OF sal ON emp\n"
           "REFERENCING NEW AS n OLD AS o\nFOR EACH ROW WHEN (n.sal > 1000)\n"
           "BEGIN\n  :n.comm := NVL(:o.sal, 0) + 1;\n  :n.ename := LOWER(:n.ename);\nEND;");
    create("CREATE TRIGGER emp_ad AFTER DELETE ON emp FOR EACH ROW\n"
           "BEGIN\n  INSERT INTO audit_log VALUES ('deleted ' || :old.ename);\nEND;");
    struct Step {
        const char *dml;
        uint64_t rows;
        Rows emp; // empno, ename, sal, comm
    };
    const Step steps[] = {
        // WHEN false: the row stays as sent.
        {"INSERT INTO emp VALUES (3, 'WARD', 500, NULL)",
         1,
         {{"1", "SMITH", "800", "<null>"},
          {"2", "ALLEN", "1600", "300"},
          {"3", "WARD", "500", "<null>"}}},
        {"INSERT INTO emp VALUES (4, 'JONES', 2975, NULL)",
         1,
         {{"1", "SMITH", "800", "<null>"},
          {"2", "ALLEN", "1600", "300"},
          {"3", "WARD", "500", "<null>"},
          {"4", "jones", "2975", "1"}}},
        // UPDATE OF sal: a statement that sets other columns fires nothing.
        {"UPDATE emp SET ename = 'KING' WHERE empno = 2",
         1,
         {{"1", "SMITH", "800", "<null>"},
          {"2", "KING", "1600", "300"},
          {"3", "WARD", "500", "<null>"},
          {"4", "jones", "2975", "1"}}},
        // Each updated row on its own: SMITH's new salary passes WHEN, WARD's not.
        {"UPDATE emp SET sal = sal * 2 WHERE empno IN (1, 3)",
         2,
         {{"1", "smith", "1600", "801"},
          {"2", "KING", "1600", "300"},
          {"3", "WARD", "1000", "<null>"},
          {"4", "jones", "2975", "1"}}},
        {"DELETE FROM emp WHERE empno > 2",
         2,
         {{"1", "smith", "1600", "801"}, {"2", "KING", "1600", "300"}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.dml);
        EXPECT_EQ(exec(*s_, s.dml), s.rows);
        EXPECT_EQ(query(*s_, "SELECT empno, ename, sal, comm FROM emp ORDER BY empno"), s.emp);
    }
    EXPECT_EQ(log(), (Rows{{"deleted WARD"}, {"deleted jones"}}));
    // Disabled, it fires no more; enabled again, it does.
    exec(*s_, "ALTER TRIGGER emp_ad DISABLE");
    exec(*s_, "DELETE FROM emp WHERE empno = 2");
    exec(*s_, "ALTER TABLE emp ENABLE ALL TRIGGERS");
    exec(*s_, "DELETE FROM emp WHERE empno = 1");
    EXPECT_EQ(log(), (Rows{{"deleted WARD"}, {"deleted jones"}, {"deleted smith"}}));
}

// A BEFORE row trigger may fill the NOT NULL columns a statement leaves
// empty; what no trigger fills is refused with Oracle's errors, also after
// the triggers have gone, and the catalogue still says NOT NULL.
TEST_F(FiringTest, BeforeTriggersFillNotNullColumns)
{
    exec(*s_, "CREATE TABLE item (order_id NUMBER NOT NULL, line_id NUMBER(3) NOT NULL, code VARCHAR2(5) NOT NULL, "
              "made_by VARCHAR2(30) NOT NULL, note VARCHAR2(10))");
    create("CREATE TRIGGER item_line BEFORE INSERT ON item FOR EACH ROW\nDECLARE\n  n NUMBER;\nBEGIN\n"
           "  SELECT NVL(MAX(line_id), 0) + 1 INTO n FROM item WHERE order_id = :new.order_id;\n"
           "  :new.line_id := n;\nEND;");
    create("CREATE TRIGGER item_who BEFORE INSERT OR UPDATE ON item FOR EACH ROW\nBEGIN\n"
           "  IF :new.made_by IS NULL THEN\n    :new.made_by := USER;\n  END IF;\nEND;");
    struct Step {
        const char *dml;
        int error;
        Rows rows; // order_id, line_id, code, made_by
    };
    const Step steps[] = {
        {"INSERT INTO item (order_id, code) VALUES (7, 'A')", 0, {{"7", "1", "A", "SCOTT"}}},
        {"INSERT INTO item (order_id, code, made_by) VALUES (7, 'B', 'ME')",
         0,
         {{"7", "1", "A", "SCOTT"}, {"7", "2", "B", "ME"}}},
        // Nobody fills CODE.
        {"INSERT INTO item (order_id) VALUES (7)", 1400, {}},
        {"UPDATE item SET made_by = NULL WHERE code = 'B'", 0, {{"7", "1", "A", "SCOTT"}, {"7", "2", "B", "SCOTT"}}},
        {"UPDATE item SET code = NULL", 1407, {}},
        {"UPDATE item SET note = 'n' WHERE code = 'A'", 0, {}},
    };
    Rows before;
    for (const Step &st : steps) {
        SCOPED_TRACE(st.dml);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, st.dml, &msg), st.error) << msg;
        if (st.error) {
            EXPECT_NE(msg.find("\"SCOTT\".\"ITEM\".\"CODE\""), std::string::npos) << msg;
        }
        const Rows now = query(*s_, "SELECT order_id, line_id, code, made_by FROM item ORDER BY line_id");
        EXPECT_EQ(now, st.rows.empty() ? before : st.rows);
        before = now;
    }
    EXPECT_EQ(query(*s_, "SELECT column_name, nullable FROM user_tab_columns WHERE table_name = 'ITEM' ORDER BY "
                         "column_id"),
              (Rows{{"ORDER_ID", "N"}, {"LINE_ID", "N"}, {"CODE", "N"}, {"MADE_BY", "N"}, {"NOTE", "Y"}}));
    // Without its triggers the table still refuses what they filled.
    exec(*s_, "DROP TRIGGER item_line");
    exec(*s_, "DROP TRIGGER item_who");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO item (order_id, code) VALUES (8, 'C')"), 1400);
    EXPECT_EQ(exec(*s_, "INSERT INTO item VALUES (8, 1, 'C', 'X', NULL)"), 1u);
}

TEST_F(FiringTest, StatementTriggersFireOncePerStatement)
{
    create("CREATE TRIGGER emp_bs BEFORE UPDATE OR DELETE ON emp\nBEGIN\n"
           "  IF UPDATING THEN\n    INSERT INTO audit_log VALUES ('before update');\n"
           "  ELSE\n    INSERT INTO audit_log VALUES ('before delete');\n  END IF;\nEND;");
    create("CREATE TRIGGER emp_as AFTER UPDATE ON emp\nBEGIN\n  INSERT INTO audit_log VALUES "
           "('after update');\nEND;");
    EXPECT_EQ(exec(*s_, "UPDATE emp SET sal = sal + 1"), 2u);
    EXPECT_EQ(exec(*s_, "UPDATE emp SET sal = 0 WHERE empno = 99"), 0u); // no row, still fired
    EXPECT_EQ(exec(*s_, "DELETE FROM emp WHERE empno = 99"), 0u);
    EXPECT_EQ(log(), (Rows{{"after update"},
                           {"after update"},
                           {"before delete"},
                           {"before update"},
                           {"before update"}}));
}

// An error in a trigger fails the statement with the trigger named, and
// the statement changes nothing; the transaction before it stays.
TEST_F(FiringTest, AFailingTriggerUndoesItsStatement)
{
    create("CREATE TRIGGER emp_guard BEFORE DELETE ON emp FOR EACH ROW\nBEGIN\n"
           "  INSERT INTO audit_log VALUES ('tried ' || :old.empno);\n"
           "  IF :old.sal > 1000 THEN\n    RAISE_APPLICATION_ERROR(-20001, 'too well paid');\n  "
           "END IF;\nEND;");
    exec(*s_, "INSERT INTO audit_log VALUES ('kept')");
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "DELETE FROM emp", &msg), 20001);
    EXPECT_NE(msg.find("ORA-20001: too well paid"), std::string::npos) << msg;
    EXPECT_NE(msg.find("ORA-04088: error during execution of trigger 'SCOTT.EMP_GUARD'"),
              std::string::npos)
        << msg;
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp"), (Rows{{"2"}}));
    EXPECT_EQ(log(), (Rows{{"kept"}}));
}

// A row trigger's DML into a table with a BEFORE row trigger of its own:
// the inner trigger mends the row and the outer statement goes on.
TEST_F(FiringTest, TriggerDmlIntoATableWithABeforeTrigger)
{
    create("CREATE TRIGGER audit_bi BEFORE INSERT ON audit_log FOR EACH ROW\n"
           "BEGIN\n  :NEW.what := UPPER(:NEW.what);\nEND;");
    create("CREATE TRIGGER emp_aiu AFTER INSERT OR UPDATE ON emp FOR EACH ROW\n"
           "BEGIN\n  INSERT INTO audit_log VALUES ('saw ' || :NEW.ename);\nEND;");
    EXPECT_EQ(exec(*s_, "INSERT INTO emp (empno, ename, sal) VALUES (3, 'WARD', 1250)"), 1u);
    EXPECT_EQ(exec(*s_, "UPDATE emp SET sal = sal + 1"), 3u);
    EXPECT_EQ(log(), (Rows{{"SAW ALLEN"}, {"SAW SMITH"}, {"SAW WARD"}, {"SAW WARD"}}));
    EXPECT_EQ(query(*s_, "SELECT SUM(sal) FROM emp"), (Rows{{"3653"}}));
}

// With row locks, a rollback puts the rows back through an undo of its
// own: that is no DML of the user's and fires nothing.
TEST_F(FiringTest, RollbackWithRowLocksFiresNothing)
{
    inst_->setRowLocking(true);
    auto s = scott();
    create("CREATE TRIGGER emp_ad AFTER INSERT OR DELETE ON emp FOR EACH ROW\nBEGIN\n"
           "  INSERT INTO audit_log VALUES ('changed');\nEND;");
    s->commit();
    EXPECT_EQ(exec(*s, "DELETE FROM emp"), 2u);
    EXPECT_EQ(exec(*s, "INSERT INTO emp (empno) VALUES (3)"), 1u);
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM audit_log"), (Rows{{"3"}}));
    s->rollback();
    EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM audit_log"), (Rows{{"0"}}));
    EXPECT_EQ(query(*s, "SELECT empno FROM emp ORDER BY empno"), (Rows{{"1"}, {"2"}}));
}

// A row trigger may not change the table it fires for: the statement fails
// and leaves the rows as they were.
TEST_F(FiringTest, RowTriggerOnItsOwnTableMeetsAMutatingTable)
{
    create("CREATE TRIGGER emp_au AFTER UPDATE ON emp FOR EACH ROW\nBEGIN\n"
           "  UPDATE emp SET comm = 0 WHERE empno = :new.empno;\nEND;");
    std::string msg;
    EXPECT_EQ(errorOf(*s_, "UPDATE emp SET sal = 1", &msg), 4091);
    EXPECT_NE(msg.find("ORA-04091: table SCOTT.EMP is mutating, trigger/function may not see it"),
              std::string::npos)
        << msg;
    EXPECT_EQ(query(*s_, "SELECT sal, comm FROM emp ORDER BY empno"),
              (Rows{{"800", "<null>"}, {"1600", "300"}}));
    // A statement trigger may, but one that fires itself again runs out of
    // recursive levels.
    create("CREATE OR REPLACE TRIGGER emp_au AFTER UPDATE ON emp\nBEGIN\n  UPDATE emp SET comm = "
           "0;\nEND;");
    EXPECT_EQ(errorOf(*s_, "UPDATE emp SET sal = 1"), 36);
    EXPECT_EQ(query(*s_, "SELECT sal, comm FROM emp ORDER BY empno"),
              (Rows{{"800", "<null>"}, {"1600", "300"}}));
    create("CREATE OR REPLACE TRIGGER emp_au AFTER UPDATE OF sal ON emp\nBEGIN\n  UPDATE emp SET "
           "comm = 0;\nEND;");
    EXPECT_EQ(exec(*s_, "UPDATE emp SET sal = 1"), 2u);
    EXPECT_EQ(query(*s_, "SELECT sal, comm FROM emp ORDER BY empno"),
              (Rows{{"1", "0"}, {"1", "0"}}));
}

// A row trigger may not read its own table either, directly, through a view
// or through a function it calls, while an UPDATE, a DELETE or a multi-row
// INSERT changes it; an INSERT of one row by VALUES leaves it readable, and
// statement triggers read it freely.
TEST_F(FiringTest, RowTriggerReadingItsOwnTable)
{
    create("CREATE VIEW emp_v AS SELECT empno FROM emp");
    create("CREATE FUNCTION emp_count RETURN NUMBER IS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp; "
           "RETURN n; END;");
    struct Case {
        const char *trigger; // timing, events and level
        const char *read;    // how the body reads emp
        const char *dml;
        int error;
    } const cases[] = {
        {"AFTER UPDATE ON emp FOR EACH ROW", "SELECT COUNT(*) INTO n FROM emp;", "UPDATE emp SET sal = 1", 4091},
        {"BEFORE DELETE ON emp FOR EACH ROW", "SELECT COUNT(*) INTO n FROM emp_v;", "DELETE FROM emp WHERE empno = 1",
         4091},
        {"AFTER UPDATE ON emp FOR EACH ROW", "n := emp_count;", "UPDATE emp SET sal = 1", 4091},
        {"BEFORE INSERT ON emp FOR EACH ROW", "SELECT COUNT(*) INTO n FROM emp;",
         "INSERT INTO emp (empno) SELECT 3 FROM dual", 4091},
        {"BEFORE INSERT ON emp FOR EACH ROW", "SELECT COUNT(*) INTO n FROM emp;", "INSERT INTO emp (empno) VALUES (3)",
         0},
        {"AFTER UPDATE ON emp", "SELECT COUNT(*) INTO n FROM emp;", "UPDATE emp SET sal = 1", 0},
    };
    for (const Case &c : cases) {
        create(std::string("CREATE OR REPLACE TRIGGER emp_read ") + c.trigger + "\nDECLARE n NUMBER;\nBEGIN\n  " +
               c.read + "\n  INSERT INTO audit_log VALUES ('read ' || n);\nEND;");
        std::string msg;
        EXPECT_EQ(errorOf(*s_, c.dml, &msg), c.error) << c.trigger << " / " << c.read << ": " << msg;
        if (c.error)
            EXPECT_EQ(msg.substr(0, msg.find('\n')), "ORA-04091: table SCOTT.EMP is mutating, trigger/function may "
                                                      "not see it")
                << c.read;
        EXPECT_EQ(log().empty(), c.error != 0) << c.read;
        s_->rollback();
    }
}

// A column added to the table makes its trigger invalid; the next DML
// compiles it again and it fires. One that cannot compile fails the DML.
TEST_F(FiringTest, InvalidTriggersCompileBeforeTheyFire)
{
    create("CREATE TRIGGER emp_ai AFTER INSERT ON emp FOR EACH ROW\nBEGIN\n"
           "  INSERT INTO audit_log VALUES ('new ' || :new.ename);\nEND;");
    exec(*s_, "ALTER TABLE emp ADD (deptno NUMBER(2))");
    ASSERT_EQ(status("EMP_AI", "TRIGGER"), "INVALID");
    exec(*s_, "INSERT INTO emp (empno, ename) VALUES (5, 'BLAKE')");
    EXPECT_EQ(status("EMP_AI", "TRIGGER"), "VALID");
    EXPECT_EQ(log(), (Rows{{"new BLAKE"}}));
    EXPECT_EQ(run("CREATE OR REPLACE TRIGGER emp_ai AFTER INSERT ON emp FOR EACH ROW\nBEGIN\n"
                  "  INSERT INTO no_such_table VALUES (1);\nEND;"),
              24344);
    EXPECT_EQ(errorOf(*s_, "INSERT INTO emp (empno) VALUES (6)"), 4098);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM emp WHERE empno = 6"), (Rows{{"0"}}));
}

// A renamed table takes its triggers along, whoever owns them: like any
// dependant they are compiled again, and bound to the table they were made
// on, whose new name the dictionary gives, while their text stays as
// written. They fire on the new name, compile on demand, and go when the
// table goes.
TEST_F(FiringTest, TriggersFollowTheirRenamedTable)
{
    // Blake's trigger reads a table of his own: it compiles as Blake, also
    // when Scott's DML compiles it.
    auto blake = userWith("blake", "CREATE SESSION, CREATE TRIGGER, CREATE ANY TRIGGER, CREATE TABLE, "
                                   "UNLIMITED TABLESPACE");
    exec(*s_, "GRANT INSERT ON audit_log TO blake");
    exec(*blake, "CREATE TABLE tags (t VARCHAR2(10))");
    exec(*blake, "INSERT INTO tags VALUES ('blake')");
    blake->commit();
    struct Case {
        const char *rename, *table; // the table's new name as the dictionary holds it
        const char *drop;
    };
    const Case cases[] = {
        {"ALTER TABLE b RENAME TO b2", "B2", "DROP TABLE b2 PURGE"},
        {"RENAME b TO b2", "B2", "DROP TABLE b2"},
        {"ALTER TABLE b RENAME TO \"Bx\"", "Bx", "DROP TABLE \"Bx\" PURGE"},
    };
    const std::string onTable = "SELECT owner, trigger_name, table_owner, table_name, status FROM all_triggers WHERE "
                                "trigger_name LIKE 'B\\_%' ESCAPE '\\' ORDER BY owner, trigger_name";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rename);
        exec(*s_, "DELETE FROM audit_log");
        exec(*s_, "CREATE TABLE b (n NUMBER, s VARCHAR2(10))");
        create("CREATE TRIGGER b_bi BEFORE INSERT ON b FOR EACH ROW\nBEGIN\n  :NEW.s := 'x';\nEND;");
        create("CREATE TRIGGER b_ai AFTER INSERT ON b FOR EACH ROW\nBEGIN\n"
               "  INSERT INTO audit_log VALUES ('row ' || :new.n || :new.s);\nEND;");
        create("CREATE TRIGGER b_as AFTER INSERT ON b\nBEGIN\n  INSERT INTO audit_log VALUES ('statement');\nEND;");
        ASSERT_EQ(errorOf(*blake, "CREATE TRIGGER b_bk AFTER INSERT ON scott.b FOR EACH ROW\nBEGIN\n"
                                  "  INSERT INTO scott.audit_log SELECT t || ' ' || :new.n FROM tags;\nEND;"),
                  0);
        exec(*s_, c.rename);
        const std::string table = std::string("scott.\"") + c.table + "\"";
        // Dependants of the renamed table, they compile again when next
        // they fire, and do; the columns they use are the renamed table's.
        EXPECT_EQ(status("B_BI", "TRIGGER"), "INVALID");
        const std::string cols = "SELECT table_name, column_name, column_usage FROM user_trigger_cols WHERE "
                                 "trigger_name = 'B_BI'";
        EXPECT_EQ(query(*s_, cols), (Rows{{c.table, "S", "NEW OUT"}}));
        EXPECT_EQ(exec(*s_, "INSERT INTO " + table + " (n) VALUES (1)"), 1u);
        EXPECT_EQ(query(*s_, "SELECT n, s FROM " + table), (Rows{{"1", "x"}}));
        EXPECT_EQ(log(), (Rows{{"blake 1"}, {"row 1x"}, {"statement"}}));
        const Rows renamed{{"BLAKE", "B_BK", "SCOTT", c.table, "ENABLED"},
                           {"SCOTT", "B_AI", "SCOTT", c.table, "ENABLED"},
                           {"SCOTT", "B_AS", "SCOTT", c.table, "ENABLED"},
                           {"SCOTT", "B_BI", "SCOTT", c.table, "ENABLED"}};
        EXPECT_EQ(query(*dba(), onTable), renamed);
        for (const char *t : {"B_BI", "B_AI", "B_AS"})
            EXPECT_EQ(status(t, "TRIGGER"), "VALID") << t;
        // The text is as it was written; what it depends on is the table.
        EXPECT_EQ(query(*s_, "SELECT text FROM user_source WHERE name = 'B_BI' AND line = 1"),
                  (Rows{{"TRIGGER b_bi BEFORE INSERT ON b FOR EACH ROW\n"}}));
        EXPECT_EQ(query(*s_, "SELECT referenced_owner, referenced_name, referenced_type FROM user_dependencies "
                             "WHERE name = 'B_BI'"),
                  (Rows{{"SCOTT", c.table, "TABLE"}}));
        // Compiled on demand, they keep the table and go on firing.
        EXPECT_EQ(run("ALTER TRIGGER b_bi COMPILE"), 0);
        EXPECT_EQ(run("ALTER TRIGGER b_as COMPILE"), 0);
        EXPECT_EQ(errorOf(*blake, "ALTER TRIGGER b_bk COMPILE"), 0);
        EXPECT_EQ(query(*dba(), onTable), renamed);
        EXPECT_EQ(query(*s_, cols), (Rows{{c.table, "S", "NEW OUT"}}));
        EXPECT_EQ(exec(*s_, "INSERT INTO " + table + " (n) VALUES (2)"), 1u);
        EXPECT_EQ(query(*s_, "SELECT n, s FROM " + table + " ORDER BY n"), (Rows{{"1", "x"}, {"2", "x"}}));
        EXPECT_EQ(log(), (Rows{{"blake 1"}, {"blake 2"}, {"row 1x"}, {"row 2x"}, {"statement"}, {"statement"}}));
        // The table dropped takes every trigger on it, Blake's too.
        exec(*s_, c.drop);
        EXPECT_EQ(query(*dba(), onTable), Rows{});
        EXPECT_EQ(query(*s_, "SELECT count(*) FROM user_objects WHERE object_name LIKE 'B\\_%' ESCAPE '\\'"),
                  (Rows{{"0"}}));
    }
}

} // namespace

namespace
{

// DML on a view with INSTEAD OF triggers: nothing is written through the
// view; each row the statement names goes to the trigger, with :OLD as the
// view shows the row and :NEW as the statement makes it.
class InsteadOfTest : public FiringTest
{
protected:
    void SetUp() override
    {
        FiringTest::SetUp();
        create("CREATE VIEW emp_log AS SELECT e.empno, e.ename, e.sal, a.what FROM emp e, audit_log a "
               "WHERE a.what = 'x' || e.empno");
        exec(*s_, "INSERT INTO audit_log VALUES ('x1')");
        exec(*s_, "INSERT INTO audit_log VALUES ('x2')");
        create("CREATE TRIGGER emp_log_ii INSTEAD OF INSERT ON emp_log FOR EACH ROW\nBEGIN\n"
               "  INSERT INTO emp (empno, ename, sal) VALUES (:new.empno, UPPER(:new.ename), :new.sal);\n"
               "  INSERT INTO audit_log VALUES ('x' || :new.empno);\nEND;");
        create("CREATE TRIGGER emp_log_iu INSTEAD OF UPDATE ON emp_log\nREFERENCING OLD AS o NEW AS n\n"
               "BEGIN\n  UPDATE emp SET ename = :n.ename, sal = :n.sal WHERE empno = :o.empno;\nEND;");
        create("CREATE TRIGGER emp_log_id INSTEAD OF DELETE ON emp_log\nBEGIN\n"
               "  DELETE FROM emp WHERE empno = :old.empno;\n"
               "  DELETE FROM audit_log WHERE what = :old.what;\nEND;");
    }
    Rows emp() { return query(*s_, "SELECT empno, ename, sal FROM emp ORDER BY empno"); }
};

TEST_F(InsteadOfTest, EachRowGoesToTheTrigger)
{
    struct Step {
        const char *dml;
        std::vector<vnsim::Value> binds;
        uint64_t rows;
        Rows emp; // empno, ename, sal
    };
    const Step steps[] = {
        {"INSERT INTO emp_log VALUES (3, 'ward', 1250, NULL)",
         {},
         1,
         {{"1", "SMITH", "800"}, {"2", "ALLEN", "1600"}, {"3", "WARD", "1250"}}},
        // Columns in another order, one left out, and binds.
        {"INSERT INTO emp_log (ename, empno) VALUES (:n, :e)",
         {txt("king"), num("4")},
         1,
         {{"1", "SMITH", "800"}, {"2", "ALLEN", "1600"}, {"3", "WARD", "1250"}, {"4", "KING", "<null>"}}},
        {"INSERT INTO scott.emp_log SELECT empno + 10, ename, sal, NULL FROM emp WHERE empno < 3",
         {},
         2,
         {{"1", "SMITH", "800"},
          {"2", "ALLEN", "1600"},
          {"3", "WARD", "1250"},
          {"4", "KING", "<null>"},
          {"11", "SMITH", "800"},
          {"12", "ALLEN", "1600"}}},
        // An UPDATE's :NEW keeps what it does not set; the alias and the
        // old value in the expression.
        {"UPDATE emp_log l SET l.sal = l.sal * 2 WHERE l.empno IN (1, 3)",
         {},
         2,
         {{"1", "SMITH", "1600"},
          {"2", "ALLEN", "1600"},
          {"3", "WARD", "2500"},
          {"4", "KING", "<null>"},
          {"11", "SMITH", "800"},
          {"12", "ALLEN", "1600"}}},
        {"UPDATE emp_log SET sal = :s, ename = 'X' WHERE empno = :e", {num("1"), num("99")}, 0, {}},
        {"DELETE FROM emp_log WHERE sal >= 1600 AND empno > :e",
         {num("1")},
         3,
         {{"1", "SMITH", "1600"}, {"4", "KING", "<null>"}, {"11", "SMITH", "800"}}},
    };
    Rows before;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.dml);
        EXPECT_EQ(exec(*s_, s.dml, s.binds), s.rows);
        const Rows now = emp();
        EXPECT_EQ(now, s.emp.empty() ? before : s.emp);
        before = now;
    }
    // The view shows what the triggers left: the deleted rows took their
    // log lines with them.
    EXPECT_EQ(query(*s_, "SELECT empno, what FROM emp_log ORDER BY empno"),
              (Rows{{"1", "x1"}, {"4", "x4"}, {"11", "x11"}}));
}

TEST_F(InsteadOfTest, AFailingRowUndoesTheWholeStatementOnly)
{
    create("CREATE OR REPLACE TRIGGER emp_log_iu INSTEAD OF UPDATE ON emp_log\nBEGIN\n"
           "  UPDATE emp SET sal = :new.sal WHERE empno = :old.empno;\n"
           "  IF :new.sal > 2000 THEN\n    RAISE_APPLICATION_ERROR(-20002, 'too much');\n  END IF;\nEND;");
    exec(*s_, "INSERT INTO audit_log VALUES ('kept')");
    std::string msg;
    // SMITH's row passes, ALLEN's fails: neither stays.
    EXPECT_EQ(errorOf(*s_, "UPDATE emp_log SET sal = sal + 1000", &msg), 20002);
    EXPECT_NE(msg.find("ORA-04088: error during execution of trigger 'SCOTT.EMP_LOG_IU'"), std::string::npos)
        << msg;
    EXPECT_EQ(emp(), (Rows{{"1", "SMITH", "800"}, {"2", "ALLEN", "1600"}}));
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM audit_log WHERE what = 'kept'"), (Rows{{"1"}}));
}

// With row locks, what the triggers wrote is the transaction's: another
// session waits for it, and a rollback takes it all back.
TEST_F(InsteadOfTest, RowLocksAndRollback)
{
    inst_->setRowLocking(true);
    auto s = scott();
    s_->commit();
    EXPECT_EQ(exec(*s, "UPDATE emp_log SET sal = 5 WHERE empno = 1"), 1u);
    EXPECT_EQ(exec(*s, "INSERT INTO emp_log (empno, ename) VALUES (8, 'c')"), 1u);
    EXPECT_EQ(query(*s, "SELECT empno, sal FROM emp ORDER BY empno"),
              (Rows{{"1", "5"}, {"2", "1600"}, {"8", "<null>"}}));
    auto other = scott();
    EXPECT_EQ(errorOf(*other, "SELECT empno FROM emp WHERE empno = 1 FOR UPDATE NOWAIT"), 54);
    s->rollback();
    EXPECT_EQ(query(*other, "SELECT empno, sal FROM emp ORDER BY empno"), (Rows{{"1", "800"}, {"2", "1600"}}));
}

TEST_F(InsteadOfTest, StatementsTheTriggersCannotTake)
{
    struct Case {
        const char *dml;
        int error;
    };
    const Case cases[] = {
        {"DELETE FROM emp_log WHERE empno = 1 RETURNING ename INTO v", 22816},
        {"INSERT INTO emp_log (empno, nosuch) VALUES (5, 1)", 904},
        {"UPDATE emp_log SET nosuch = 1", 904},
        {"INSERT INTO emp_log VALUES (5, 'A', 1, NULL, 9)", 913},
        {"INSERT INTO emp_log (empno, ename) SELECT empno FROM emp", 947},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dml);
        EXPECT_EQ(errorOf(*s_, c.dml), c.error);
    }
    EXPECT_EQ(emp(), (Rows{{"1", "SMITH", "800"}, {"2", "ALLEN", "1600"}}));
    // A disabled trigger takes nothing: the view's own DML is refused.
    exec(*s_, "ALTER TRIGGER emp_log_id DISABLE");
    EXPECT_NE(errorOf(*s_, "DELETE FROM emp_log"), 0);
    EXPECT_EQ(emp(), (Rows{{"1", "SMITH", "800"}, {"2", "ALLEN", "1600"}}));
    // Another user needs the privilege on the view, not on the tables.
    auto other = userWith("blake");
    EXPECT_NE(errorOf(*other, "INSERT INTO scott.emp_log (empno) VALUES (7)"), 0);
    exec(*s_, "GRANT INSERT ON emp_log TO blake");
    EXPECT_EQ(exec(*other, "INSERT INTO scott.emp_log (empno, ename) VALUES (7, 'b')"), 1u);
    other->commit();
    EXPECT_EQ(query(*s_, "SELECT ename FROM emp WHERE empno = 7"), (Rows{{"B"}}));
}

} // namespace
