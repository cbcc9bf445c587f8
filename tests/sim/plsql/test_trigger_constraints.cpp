// Oracle checks a row's constraints after its BEFORE row triggers: a
// trigger may fill or mend what the statement gave, and what it sets is
// checked as if the statement had given it. For INSERT, UPDATE and array
// DML, and for every kind of constraint.
#include "code_fixture.h"

#include "engine/plsql/triggers.h"

#include <cstring>

using namespace vnsimtest;

namespace {

class TriggerConstraintTest : public CodeTest
{
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        exec(*s_, "CREATE TABLE dept (deptno NUMBER CONSTRAINT dept_pk PRIMARY KEY)");
        exec(*s_, "INSERT INTO dept VALUES (10)");
        exec(*s_, "CREATE SEQUENCE tt_seq");
        exec(*s_, "CREATE TABLE tt (id NUMBER CONSTRAINT tt_pk PRIMARY KEY, code VARCHAR2(5) CONSTRAINT tt_code "
                  "UNIQUE, qty NUMBER CONSTRAINT tt_qty CHECK (qty > 0), deptno NUMBER CONSTRAINT tt_dept REFERENCES "
                  "dept, note VARCHAR2(10) NOT NULL)");
        // The row's NOTE tells the trigger what to do to it.
        create("CREATE TRIGGER tt_biu BEFORE INSERT OR UPDATE ON tt FOR EACH ROW\nBEGIN\n"
               "  IF :NEW.id IS NULL THEN\n    SELECT tt_seq.NEXTVAL INTO :NEW.id FROM dual;\n  END IF;\n"
               "  IF :NEW.note IS NULL THEN :NEW.note := 'filled'; END IF;\n"
               "  IF :NEW.note = 'fixqty' THEN :NEW.qty := 1; END IF;\n"
               "  IF :NEW.note = 'badqty' THEN :NEW.qty := -1; END IF;\n"
               "  IF :NEW.note = 'fixdept' THEN :NEW.deptno := 10; END IF;\n"
               "  IF :NEW.note = 'baddept' THEN :NEW.deptno := 99; END IF;\n"
               "  IF :NEW.note = 'dupcode' THEN :NEW.code := 'A'; END IF;\n"
               "  IF :NEW.note = 'dupid' THEN :NEW.id := 1; END IF;\n"
               "  IF :NEW.note = 'nullnote' THEN :NEW.note := NULL; END IF;\nEND;");
    }
    void create(const std::string &sql)
    {
        std::string msg;
        ASSERT_EQ(errorOf(*s_, sql, &msg), 0) << msg;
    }
    Rows rows() { return query(*s_, "SELECT id, code, qty, deptno, note FROM tt ORDER BY id"); }
};

struct Step {
    const char *dml;
    int error;
    const char *named; // what the error message names
};

TEST_F(TriggerConstraintTest, ConstraintsHoldForTheRowTheBeforeTriggerLeaves)
{
    const Step steps[] = {
        // The trigger fills the primary key (by SELECT INTO) and the NOT NULL column.
        {"INSERT INTO tt (code, qty, deptno) VALUES ('A', 5, 10)", 0, ""},
        // It mends a check and a foreign key the statement broke.
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('B', -5, 10, 'fixqty')", 0, ""},
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('C', 5, 99, 'fixdept')", 0, ""},
        // What it breaks is refused with Oracle's errors, naming the constraint.
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('D', 5, 10, 'badqty')", 2290, "SCOTT.TT_QTY"},
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('E', 5, 10, 'baddept')", 2291, "SCOTT.TT_DEPT"},
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('F', 5, 10, 'dupcode')", 1, "SCOTT.TT_CODE"},
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('G', 5, 10, 'dupid')", 1, "SCOTT.TT_PK"},
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('H', 5, 10, 'nullnote')", 1400, "\"SCOTT\".\"TT\".\"NOTE\""},
        // What the statement itself breaks and the trigger leaves is refused too.
        {"INSERT INTO tt (code, qty, deptno, note) VALUES ('I', -1, 10, 'x')", 2290, "SCOTT.TT_QTY"},
        {"INSERT INTO tt (id, code, qty, deptno, note) VALUES (1, 'J', 1, 10, 'x')", 1, "SCOTT.TT_PK"},
        // UPDATE: the same, with UPDATE's own error for a mandatory column.
        {"UPDATE tt SET qty = -3, note = 'fixqty' WHERE code = 'A'", 0, ""},
        {"UPDATE tt SET deptno = 99, note = 'fixdept' WHERE code = 'A'", 0, ""},
        {"UPDATE tt SET id = NULL, note = 'renum' WHERE code = 'C'", 0, ""},
        {"UPDATE tt SET note = 'badqty' WHERE code = 'A'", 2290, "SCOTT.TT_QTY"},
        {"UPDATE tt SET note = 'baddept' WHERE code = 'A'", 2291, "SCOTT.TT_DEPT"},
        {"UPDATE tt SET note = 'dupcode' WHERE code = 'B'", 1, "SCOTT.TT_CODE"},
        {"UPDATE tt SET note = 'nullnote' WHERE code = 'B'", 1407, "\"SCOTT\".\"TT\".\"NOTE\""},
        {"UPDATE tt SET qty = 0, note = 'plain' WHERE code = 'B'", 2290, "SCOTT.TT_QTY"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.dml);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, st.dml, &msg), st.error) << msg;
        if (st.error) {
            EXPECT_NE(msg.find(st.named), std::string::npos) << msg;
        }
    }
    // Failed statements left no rows, but the sequence numbers they took
    // are gone, as in Oracle: C's new key is the tenth.
    EXPECT_EQ(rows(),
              (Rows{{"1", "A", "1", "10", "fixdept"}, {"2", "B", "1", "10", "fixqty"}, {"10", "C", "5", "10", "renum"}}));
}

// A check renamed (as a re-created table's checks are after its swap) holds
// under its new name on a table with a BEFORE row trigger.
TEST_F(TriggerConstraintTest, ARenamedCheckStillHolds)
{
    exec(*s_, "ALTER TABLE tt RENAME CONSTRAINT tt_qty TO tt_qty_positive");
    for (const char *dml : {"INSERT INTO tt (code, qty, deptno, note) VALUES ('A', -1, 10, 'x')",
                            "INSERT INTO tt (code, qty, deptno, note) VALUES ('B', 5, 10, 'badqty')"}) {
        SCOPED_TRACE(dml);
        std::string msg;
        EXPECT_EQ(errorOf(*s_, dml, &msg), 2290) << msg;
        EXPECT_NE(msg.find("SCOTT.TT_QTY_POSITIVE"), std::string::npos) << msg;
    }
    EXPECT_EQ(rows(), Rows{});
}

// A check renamed before its table has a trigger holds under its new name,
// without a trigger and after one is made.
TEST_F(TriggerConstraintTest, ACheckRenamedBeforeATriggerStillHolds)
{
    exec(*s_, "CREATE TABLE rn (qty NUMBER CONSTRAINT rn_tmp CHECK (qty > 0))");
    exec(*s_, "ALTER TABLE rn RENAME CONSTRAINT rn_tmp TO rn_qty");
    for (bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "with a trigger" : "without a trigger");
        if (trigger)
            create("CREATE TRIGGER rn_bi BEFORE INSERT ON rn FOR EACH ROW\nBEGIN\n  NULL;\nEND;");
        std::string msg;
        EXPECT_EQ(errorOf(*s_, "INSERT INTO rn VALUES (-1)", &msg), 2290) << msg;
        EXPECT_NE(msg.find("SCOTT.RN_QTY"), std::string::npos) << msg;
        EXPECT_EQ(errorOf(*s_, "UPDATE rn SET qty = -1", &msg), 0) << msg;
        EXPECT_EQ(errorOf(*s_, "INSERT INTO rn VALUES (1)", &msg), 0) << msg;
        EXPECT_EQ(errorOf(*s_, "UPDATE rn SET qty = -2", &msg), 2290) << msg;
        EXPECT_EQ(errorOf(*s_, "DELETE FROM rn", &msg), 0) << msg;
    }
}

// DDL that makes the table again, with rows and without, keeps every check
// holding after the BEFORE trigger, a check added by it included, and makes
// the table so that it need not be rewritten in SQLite's schema afterwards.
TEST_F(TriggerConstraintTest, ChecksHoldThroughTheTableMadeAgain)
{
    exec(*s_, "INSERT INTO tt (code, qty, deptno) VALUES ('A', 5, 10)");
    exec(*s_, "COMMIT");
    const uint64_t rewrites = vnsim::rowCheckSchemaRewrites();
    int n = 0;
    auto holds = [&](bool extraChecked) {
        const std::string code = "'K" + std::to_string(++n) + "'";
        const Step dml[] = {
            {"INSERT INTO tt (code, qty, deptno, note) VALUES (CODE, 5, 10, 'badqty')", 2290, "SCOTT.TT_QTY"},
            {"INSERT INTO tt (code, qty, deptno, note) VALUES (CODE, 5, 10, 'nullnote')", 1400,
             "\"SCOTT\".\"TT\".\"NOTE\""},
            {"INSERT INTO tt (code, qty, deptno, note) VALUES (CODE, -1, 10, 'fixqty')", 0, ""},
            {"UPDATE tt SET note = 'badqty' WHERE code = 'A'", 2290, "SCOTT.TT_QTY"},
        };
        for (const Step &st : dml) {
            std::string sql = st.dml;
            if (sql.find("CODE") != std::string::npos)
                sql.replace(sql.find("CODE"), 4, code);
            SCOPED_TRACE(sql);
            std::string msg;
            EXPECT_EQ(errorOf(*s_, sql, &msg), st.error) << msg;
            if (st.error) {
                EXPECT_NE(msg.find(st.named), std::string::npos) << msg;
            }
        }
        EXPECT_EQ(query(*s_, "SELECT note, qty FROM tt WHERE code = " + code), (Rows{{"fixqty", "1"}}));
        std::string msg;
        EXPECT_EQ(errorOf(*s_, "UPDATE tt SET extra = 500 WHERE code = 'A'", &msg), extraChecked ? 2290 : 0) << msg;
        exec(*s_, "ROLLBACK");
    };
    const std::pair<const char *, bool> steps[] = {
        {"ALTER TABLE tt ADD (extra NUMBER)", false},
        {"ALTER TABLE tt ADD CONSTRAINT tt_extra CHECK (extra < 100)", true},
        {"ALTER TABLE tt MODIFY (code VARCHAR2(8))", true},
        {"DELETE FROM tt", true},
        {"ALTER TABLE tt ADD (more NUMBER)", true},
    };
    for (const auto &[step, extraChecked] : steps) {
        SCOPED_TRACE(step);
        exec(*s_, step);
        exec(*s_, "COMMIT");
        if (std::string(step) == "DELETE FROM tt")
            continue;
        if (query(*s_, "SELECT COUNT(*) FROM tt WHERE code = 'A'") == Rows{{"0"}})
            exec(*s_, "INSERT INTO tt (code, qty, deptno) VALUES ('A', 5, 10)");
        exec(*s_, "COMMIT");
        holds(extraChecked);
        EXPECT_EQ(vnsim::rowCheckSchemaRewrites(), rewrites);
    }
}

// Whatever takes a transaction back (ROLLBACK, ROLLBACK TO a savepoint, a
// statement failing after its first rows, the session killed) puts the
// rows back as they were, though an image on the way back is the row
// before the BEFORE trigger filled its mandatory columns, and no trigger
// fires for putting them back.
TEST_F(TriggerConstraintTest, EveryRollbackPutsTheRowsBackWithoutFiring)
{
    exec(*s_, "CREATE TABLE tt_log (what VARCHAR2(10))");
    create("CREATE TRIGGER tt_aiud AFTER INSERT OR UPDATE OR DELETE ON tt FOR EACH ROW\nBEGIN\n"
           "  IF INSERTING THEN INSERT INTO tt_log VALUES ('ins');\n"
           "  ELSIF UPDATING THEN INSERT INTO tt_log VALUES ('upd');\n"
           "  ELSE INSERT INTO tt_log VALUES ('del');\n  END IF;\nEND;");
    exec(*s_, "INSERT INTO tt (code, qty, deptno) VALUES ('A', 5, 10)");
    exec(*s_, "INSERT INTO tt (code, qty, deptno) VALUES ('B', 6, 10)");
    exec(*s_, "COMMIT");
    const Rows kept = rows();
    const Rows logged = query(*s_, "SELECT what FROM tt_log ORDER BY what");
    auto dba = this->dba();
    const char *ways[] = {"ROLLBACK", "ROLLBACK TO s", "statement", "KILL"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        auto s = scott();
        if (way == "ROLLBACK TO s")
            exec(*s, "SAVEPOINT s");
        exec(*s, "INSERT INTO tt (code, qty, deptno) VALUES ('C', 7, 10)");
        exec(*s, "INSERT INTO tt (code, qty, deptno, note) VALUES ('D', -1, 10, 'fixqty')");
        exec(*s, "UPDATE tt SET id = NULL, qty = -2, note = 'fixqty' WHERE code = 'A'");
        exec(*s, "DELETE FROM tt WHERE code = 'B'");
        if (way == "KILL") {
            exec(*dba, "ALTER SYSTEM KILL SESSION '" + std::to_string(s->sid()) + "," +
                           std::to_string(s->serial()) + "'");
        } else if (way == "statement") {
            // Its first row is written and filled before the second fails.
            std::string msg;
            EXPECT_EQ(errorOf(*s, "INSERT INTO tt (code, qty, deptno, note) SELECT 'E', 1, 10, NULL FROM dual "
                                  "UNION ALL SELECT 'F', 1, 10, 'badqty' FROM dual",
                              &msg),
                      2290)
                << msg;
            EXPECT_EQ(query(*s, "SELECT COUNT(*) FROM tt WHERE code IN ('E', 'F')"), (Rows{{"0"}}));
            exec(*s, "ROLLBACK");
        } else {
            exec(*s, way);
            exec(*s, "COMMIT");
        }
        EXPECT_EQ(rows(), kept);
        EXPECT_EQ(query(*s_, "SELECT what FROM tt_log ORDER BY what"), logged);
    }
}

// The statement's RETURNING reports the row as the triggers left it.
TEST_F(TriggerConstraintTest, ReturningGivesWhatTheBeforeTriggerSet)
{
    vnsim::Value id, note;
    auto st = s_->prepare("INSERT INTO tt (code, qty, deptno) VALUES ('A', 5, 10) RETURNING id, note INTO :i, :n");
    st->execute({&id, &note});
    EXPECT_EQ(show(id), "1");
    EXPECT_EQ(show(note), "filled");
    auto up = s_->prepare("UPDATE tt SET qty = -1, note = 'fixqty' WHERE id = 1 RETURNING qty INTO :q");
    vnsim::Value qty;
    up->execute({&qty});
    EXPECT_EQ(show(qty), "1");
}

// An array INSERT checks each row after its triggers and stops at the
// first row they leave broken, keeping the rows before it.
TEST_F(TriggerConstraintTest, ArrayInsertChecksEachRowAfterItsTriggers)
{
    struct Row {
        const char *code;
        int64_t qty;
        const char *note;
    };
    const Row rows[] = {{"A", 5, nullptr}, {"B", -5, "fixqty"}, {"C", 5, "badqty"}, {"D", 5, nullptr}};
    auto st = s_->prepare("INSERT INTO tt (code, qty, deptno, note) VALUES (:1, :2, 10, :3)");
    vnsim::ArrayProgress progress;
    s_->beginArray();
    int error = 0;
    try {
        st->executeArray(0, 4, [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
            cells.resize(3);
            cells[0].kind = vnsim::BindCell::Kind::Text;
            cells[0].text = rows[it].code;
            cells[0].size = 1;
            cells[1].kind = vnsim::BindCell::Kind::Integer;
            cells[1].integer = rows[it].qty;
            if (rows[it].note) {
                cells[2].kind = vnsim::BindCell::Kind::Text;
                cells[2].text = rows[it].note;
                cells[2].size = std::strlen(rows[it].note);
            } else {
                cells[2].kind = vnsim::BindCell::Kind::Null;
            }
        }, progress);
    } catch (const vnsim::OraError &e) {
        error = e.code;
    }
    s_->endArray();
    EXPECT_EQ(error, 2290);
    EXPECT_EQ(progress.done, 2u);
    EXPECT_EQ(query(*s_, "SELECT code, qty, note FROM tt ORDER BY code"),
              (Rows{{"A", "5", "filled"}, {"B", "1", "fixqty"}}));
}

// The common numbering of rows: a key the trigger takes from a sequence.
TEST_F(CodeTest, BeforeInsertTriggerNumbersThePrimaryKey)
{
    exec(*s_, "CREATE TABLE items (id NUMBER PRIMARY KEY, v VARCHAR2(10))");
    exec(*s_, "CREATE SEQUENCE items_seq");
    ASSERT_EQ(run("CREATE TRIGGER items_bi BEFORE INSERT ON items FOR EACH ROW\nBEGIN\n"
                  "  SELECT items_seq.NEXTVAL INTO :NEW.id FROM dual;\nEND;"),
              0);
    EXPECT_EQ(exec(*s_, "INSERT INTO items (v) VALUES ('a')"), 1u);
    EXPECT_EQ(exec(*s_, "INSERT INTO items (v) SELECT 'b' FROM dual UNION ALL SELECT 'c' FROM dual"), 2u);
    EXPECT_EQ(query(*s_, "SELECT id, v FROM items ORDER BY id"), (Rows{{"1", "a"}, {"2", "b"}, {"3", "c"}}));
    // Without the trigger the key is the statement's to give.
    exec(*s_, "DROP TRIGGER items_bi");
    EXPECT_EQ(errorOf(*s_, "INSERT INTO items (v) VALUES ('d')"), 1400);
}

} // namespace
