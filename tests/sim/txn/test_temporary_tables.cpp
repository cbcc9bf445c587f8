// Global temporary tables: each session sees only its own rows; ON COMMIT
// DELETE ROWS keeps them to the transaction's end, PRESERVE ROWS to the
// session's; keys are each session's own. Row triggers fire on the
// session's rows, constraints hold whatever triggers the table has, and DDL
// on the table keeps the rows a session holds.
#include "session_peer.h"
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class TempTableTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        a_ = scott();
        b_ = scott();
        exec(*a_, "CREATE GLOBAL TEMPORARY TABLE per_txn (id NUMBER PRIMARY KEY, v VARCHAR2(10)) "
                  "ON COMMIT DELETE ROWS");
        exec(*a_, "CREATE GLOBAL TEMPORARY TABLE per_session (id NUMBER PRIMARY KEY, v VARCHAR2(10)) "
                  "ON COMMIT PRESERVE ROWS");
    }
    std::unique_ptr<vnsim::Session> a_, b_;
};

// Writers take turns in the simulator (one write transaction per database),
// so each session writes in a transaction of its own.
TEST_F(TempTableTest, RowsAreTheSessionsOwnForTheirDuration)
{
    exec(*a_, "INSERT INTO per_txn VALUES (1, 'a')");
    exec(*a_, "INSERT INTO per_session VALUES (1, 'a')");
    EXPECT_EQ(errorOf(*a_, "INSERT INTO per_session VALUES (1, 'again')"), 1);
    EXPECT_EQ(query(*a_, "SELECT v FROM per_txn"), (Rows{{"a"}}));
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM per_txn"), (Rows{{"0"}}));
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
    a_->commit();
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_txn"), (Rows{{"0"}}));
    EXPECT_EQ(query(*a_, "SELECT v FROM per_session"), (Rows{{"a"}}));
    // The same key in another session is no conflict, and its changes stay its own.
    exec(*b_, "INSERT INTO per_session VALUES (1, 'b')");
    exec(*b_, "UPDATE per_session SET v = 'b2'");
    b_->commit();
    EXPECT_EQ(query(*a_, "SELECT v FROM per_session"), (Rows{{"a"}}));
    EXPECT_EQ(query(*b_, "SELECT v FROM per_session"), (Rows{{"b2"}}));
    // A rollback takes back the transaction's rows.
    exec(*a_, "INSERT INTO per_session VALUES (2, 'gone')");
    a_->rollback();
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_session"), (Rows{{"1"}}));
    // A new session starts empty.
    auto c = scott();
    EXPECT_EQ(query(*c, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
}

TEST_F(TempTableTest, AColumnAddedReachesTheSessionsRows)
{
    exec(*a_, "ALTER TABLE per_session ADD (w NUMBER)");
    exec(*b_, "INSERT INTO per_session (id, w) VALUES (5, 7)");
    EXPECT_EQ(query(*b_, "SELECT id, w FROM per_session"), (Rows{{"5", "7"}}));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
}

// A session that used the table before meets another session's later
// DDL on it at its next statement: a unique index made there holds in its
// copy, a column added is there, beside the rows it had.
TEST_F(TempTableTest, LaterDdlReachesASessionThatUsedTheTable)
{
    exec(*b_, "INSERT INTO per_session VALUES (1, 'x')");
    b_->commit();
    exec(*a_, "CREATE UNIQUE INDEX per_session_v ON per_session (v)");
    EXPECT_EQ(errorOf(*b_, "INSERT INTO per_session VALUES (2, 'x')"), 1);
    exec(*a_, "ALTER TABLE per_session ADD (w NUMBER)");
    exec(*b_, "INSERT INTO per_session (id, v, w) VALUES (3, 'y', 9)");
    EXPECT_EQ(query(*b_, "SELECT id, v, NVL(TO_CHAR(w), '-') FROM per_session ORDER BY id"),
              (Rows{{"1", "x", "-"}, {"3", "y", "9"}}));
}

// The session's first use of a table inside a transaction that rolls back:
// whether its copy stayed or went with the rollback, the next statements
// find it whole, its key included.
TEST_F(TempTableTest, FirstUseInARolledBackTransactionLeavesTheTableUsable)
{
    exec(*a_, "CREATE GLOBAL TEMPORARY TABLE first_use (id NUMBER PRIMARY KEY) ON COMMIT PRESERVE ROWS");
    exec(*b_, "INSERT INTO per_session VALUES (1, 'x')");
    exec(*b_, "INSERT INTO first_use VALUES (1)");
    b_->rollback();
    exec(*b_, "INSERT INTO first_use VALUES (1)");
    EXPECT_EQ(errorOf(*b_, "INSERT INTO first_use VALUES (1)"), 1);
    b_->commit();
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM first_use"), (Rows{{"1"}}));
}

// Row triggers of every kind fire on the session's own rows: a BEFORE
// trigger's :NEW becomes the row, an AFTER trigger reads :OLD and :NEW and
// its WHEN holds it back. The session used the table before the triggers
// were made, and another session made them.
TEST_F(TempTableTest, RowTriggersFireOnTheSessionsRows)
{
    exec(*b_, "INSERT INTO per_session VALUES (1, 'a')");
    b_->commit();
    exec(*a_, "CREATE TABLE gt_log (what VARCHAR2(40))");
    exec(*a_, "CREATE TRIGGER per_session_bi BEFORE INSERT OR UPDATE ON per_session FOR EACH ROW "
              "BEGIN :NEW.v := UPPER(:NEW.v); END;");
    exec(*a_, "CREATE TRIGGER per_session_ai AFTER INSERT OR UPDATE OR DELETE ON per_session FOR EACH ROW "
              "WHEN (NVL(NEW.id, OLD.id) < 100) DECLARE k VARCHAR2(1); BEGIN IF INSERTING THEN k := 'I'; "
              "ELSIF UPDATING THEN k := 'U'; ELSE k := 'D'; END IF; "
              "INSERT INTO gt_log VALUES (k || ':' || :OLD.v || '>' || :NEW.v); END;");
    exec(*b_, "INSERT INTO per_session VALUES (2, 'b')");
    exec(*b_, "INSERT INTO per_session VALUES (100, 'quiet')");
    exec(*b_, "UPDATE per_session SET v = v || 'x' WHERE id IN (1, 2)");
    exec(*b_, "DELETE FROM per_session WHERE id = 1");
    EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session ORDER BY id"), (Rows{{"2", "BX"}, {"100", "QUIET"}}));
    EXPECT_EQ(query(*b_, "SELECT what FROM gt_log ORDER BY what"),
              (Rows{{"D:AX>"}, {"I:>B"}, {"U:B>BX"}, {"U:a>AX"}}));
    b_->commit();
    // The other session's rows and its own triggers' work are its own.
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM per_session"), (Rows{{"0"}}));
    exec(*a_, "INSERT INTO per_session VALUES (7, 'c')");
    EXPECT_EQ(query(*a_, "SELECT v FROM per_session"), (Rows{{"C"}}));
    EXPECT_EQ(query(*b_, "SELECT id FROM per_session ORDER BY id"), (Rows{{"2"}, {"100"}}));
}

// NOT NULL and CHECK constraints of a temporary table hold for INSERT and
// UPDATE, named as the table's own, whether or not a BEFORE row trigger
// (which takes them out of SQLite's hands) is on it; a row the trigger
// mends passes.
TEST_F(TempTableTest, ConstraintsHoldWithAndWithoutABeforeTrigger)
{
    struct Case {
        const char *sql;
        int error;
        const char *names;
    };
    const Case cases[] = {
        {"INSERT INTO chk VALUES (2, NULL, 1)", 1400, "(\"SCOTT\".\"CHK\".\"V\")"},
        {"INSERT INTO chk VALUES (2, 'y', -1)", 2290, "(SCOTT.CHK_N_POS)"},
        {"UPDATE chk SET v = NULL WHERE id = 1", 1407, "(\"SCOTT\".\"CHK\".\"V\")"},
        {"UPDATE chk SET n = 0 WHERE id = 1", 2290, "(SCOTT.CHK_N_POS)"},
    };
    for (bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "with a BEFORE trigger" : "without triggers");
        exec(*a_, "CREATE GLOBAL TEMPORARY TABLE chk (id NUMBER PRIMARY KEY, v VARCHAR2(10) NOT NULL, "
                  "n NUMBER CONSTRAINT chk_n_pos CHECK (n > 0)) ON COMMIT PRESERVE ROWS");
        if (trigger)
            exec(*a_, "CREATE TRIGGER chk_bi BEFORE INSERT OR UPDATE ON chk FOR EACH ROW BEGIN "
                      "IF :NEW.id = 3 THEN :NEW.v := NVL(:NEW.v, 'mended'); :NEW.n := ABS(:NEW.n); END IF; END;");
        exec(*b_, "INSERT INTO chk VALUES (1, 'x', 1)");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.sql);
            std::string message;
            EXPECT_EQ(errorOf(*b_, c.sql, &message), c.error);
            EXPECT_NE(message.find(c.names), std::string::npos) << message;
        }
        if (trigger)
            EXPECT_EQ(exec(*b_, "INSERT INTO chk VALUES (3, NULL, -5)"), 1u);
        b_->commit();
        EXPECT_EQ(query(*b_, "SELECT id, v, n FROM chk ORDER BY id"),
                  (trigger ? Rows{{"1", "x", "1"}, {"3", "mended", "5"}} : Rows{{"1", "x", "1"}}));
        exec(*b_, "DELETE FROM chk");
        b_->commit();
        exec(*a_, "DROP TABLE chk PURGE");
    }
}

// A key the session's rows break is named as the table's own constraint.
TEST_F(TempTableTest, AKeyViolationNamesTheTablesConstraint)
{
    exec(*a_, "CREATE GLOBAL TEMPORARY TABLE keyed (id NUMBER CONSTRAINT keyed_pk PRIMARY KEY, "
              "code VARCHAR2(5) NOT NULL UNIQUE) ON COMMIT DELETE ROWS");
    const std::string unique =
        query(*a_, "SELECT constraint_name FROM user_constraints WHERE table_name = 'KEYED' AND constraint_type = "
                   "'U'")[0][0];
    for (bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "with a BEFORE trigger" : "without triggers");
        if (trigger)
            exec(*a_, "CREATE TRIGGER keyed_bi BEFORE INSERT ON keyed FOR EACH ROW BEGIN NULL; END;");
        exec(*b_, "INSERT INTO keyed VALUES (1, 'a')");
        std::string message;
        EXPECT_EQ(errorOf(*b_, "INSERT INTO keyed VALUES (1, 'b')", &message), 1);
        EXPECT_EQ(message, "ORA-00001: unique constraint (SCOTT.KEYED_PK) violated");
        exec(*b_, "INSERT INTO keyed VALUES (2, 'b')");
        EXPECT_EQ(errorOf(*b_, "UPDATE keyed SET code = 'a' WHERE id = 2", &message), 1);
        EXPECT_EQ(message, "ORA-00001: unique constraint (SCOTT." + unique + ") violated");
        b_->commit();
        EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM keyed"), (Rows{{"0"}}));
    }
}

// DDL on the table while a session holds rows in it keeps them: committed
// ones (ON COMMIT PRESERVE ROWS) and those of its open transaction, which a
// rollback still takes back.
TEST_F(TempTableTest, TriggerDdlKeepsTheSessionsRows)
{
    exec(*a_, "CREATE TABLE gt_log (what VARCHAR2(40))");
    exec(*b_, "INSERT INTO per_session VALUES (1, 'kept')");
    b_->commit();
    exec(*b_, "INSERT INTO per_session VALUES (2, 'open')");
    const char *ddl[] = {
        "CREATE TRIGGER per_session_t BEFORE INSERT ON per_session FOR EACH ROW BEGIN :NEW.v := :NEW.v || '1'; END;",
        "CREATE OR REPLACE TRIGGER per_session_t BEFORE INSERT ON per_session FOR EACH ROW "
        "BEGIN :NEW.v := :NEW.v || '2'; END;",
        "ALTER TRIGGER per_session_t DISABLE",
        "ALTER TRIGGER per_session_t ENABLE",
        "ALTER TABLE per_session ADD (w NUMBER)",
        "DROP TRIGGER per_session_t",
    };
    for (const char *d : ddl) {
        SCOPED_TRACE(d);
        exec(*a_, d);
        EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session WHERE id < 3 ORDER BY id"),
                  (Rows{{"1", "kept"}, {"2", "open"}}));
    }
    b_->rollback();
    EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session ORDER BY id"), (Rows{{"1", "kept"}}));
    // The replaced trigger's text fired while it stood; the session's own
    // trigger DDL commits and keeps its rows as well.
    exec(*b_, "CREATE TRIGGER per_session_own BEFORE INSERT ON per_session FOR EACH ROW "
              "BEGIN :NEW.v := 'own'; END;");
    exec(*b_, "INSERT INTO per_session (id, v) VALUES (5, 'x')");
    EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session ORDER BY id"), (Rows{{"1", "kept"}, {"5", "own"}}));
}

// The first use of the table after DDL on it, or the session's first use,
// may come from a trigger of another table, inside that statement: the rows
// stay and the table's triggers fire (the statement runs again once the
// copy is in step, which SQLite cannot do while it runs).
TEST_F(TempTableTest, FirstUseAfterDdlFromInsideAStatement)
{
    exec(*a_, "CREATE TABLE src (id NUMBER)");
    exec(*a_, "CREATE TRIGGER src_ai AFTER INSERT ON src FOR EACH ROW BEGIN "
              "INSERT INTO per_session VALUES (:NEW.id, 'new'); END;");
    exec(*b_, "INSERT INTO per_session VALUES (1, 'kept')");
    b_->commit();
    exec(*a_, "CREATE TRIGGER per_session_bi BEFORE INSERT ON per_session FOR EACH ROW "
              "BEGIN :NEW.v := UPPER(:NEW.v); END;");
    EXPECT_EQ(exec(*b_, "INSERT INTO src VALUES (2)"), 1u);
    EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session ORDER BY id"), (Rows{{"1", "kept"}, {"2", "NEW"}}));
    EXPECT_EQ(exec(*b_, "INSERT INTO src VALUES (3)"), 1u);
    b_->rollback();
    EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session ORDER BY id"), (Rows{{"1", "kept"}}));
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM src"), (Rows{{"0"}}));
    // A session's very first use from inside a statement.
    auto c = scott();
    EXPECT_EQ(exec(*c, "INSERT INTO src VALUES (4)"), 1u);
    EXPECT_EQ(query(*c, "SELECT id, v FROM per_session"), (Rows{{"4", "NEW"}}));
}

// A constraint or unique index another session adds that this session's
// rows break (Oracle refuses such DDL while a session has rows) leaves the
// session's copy as it was: its rows stay hers to read and delete. A new
// session's copy has the new definition.
TEST_F(TempTableTest, DdlTheSessionsRowsBreakLeavesThemInPlace)
{
    exec(*b_, "INSERT INTO per_session VALUES (1, 'long')");
    exec(*b_, "INSERT INTO per_session VALUES (2, 'long')");
    b_->commit();
    for (const char *ddl : {"ALTER TABLE per_session ADD CONSTRAINT per_session_short CHECK (LENGTH(v) < 3)",
                            "CREATE UNIQUE INDEX per_session_v ON per_session (v)"}) {
        SCOPED_TRACE(ddl);
        exec(*a_, ddl);
        EXPECT_EQ(query(*b_, "SELECT id, v FROM per_session ORDER BY id"), (Rows{{"1", "long"}, {"2", "long"}}));
    }
    EXPECT_EQ(exec(*b_, "DELETE FROM per_session WHERE id = 2"), 1u);
    b_->commit();
    EXPECT_EQ(query(*b_, "SELECT id FROM per_session"), (Rows{{"1"}}));
    auto c = scott();
    EXPECT_EQ(errorOf(*c, "INSERT INTO per_session VALUES (1, 'long')"), 2290);
    exec(*c, "INSERT INTO per_session VALUES (1, 'ab')");
    EXPECT_EQ(errorOf(*c, "INSERT INTO per_session VALUES (2, 'ab')"), 1);
}

// ON COMMIT DELETE ROWS empties the table at commit with row triggers on
// it, and the emptying fires none of them.
TEST_F(TempTableTest, DeleteRowsEmptiesAtCommitWithoutFiring)
{
    exec(*a_, "CREATE TABLE gt_log (what VARCHAR2(40))");
    exec(*a_, "CREATE TRIGGER per_txn_ad AFTER INSERT OR DELETE ON per_txn FOR EACH ROW BEGIN "
              "IF INSERTING THEN INSERT INTO gt_log VALUES ('I' || :NEW.id); ELSE INSERT INTO gt_log VALUES ('D' || "
              ":OLD.id); END IF; END;");
    exec(*b_, "INSERT INTO per_txn VALUES (1, 'a')");
    exec(*b_, "INSERT INTO per_txn VALUES (2, 'b')");
    b_->commit();
    EXPECT_EQ(query(*b_, "SELECT COUNT(*) FROM per_txn"), (Rows{{"0"}}));
    EXPECT_EQ(query(*a_, "SELECT what FROM gt_log ORDER BY what"), (Rows{{"I1"}, {"I2"}}));
}

class TempTableSessionsTest : public PeerModeTest {};

// Another session (of this process or another) fills the table through a
// trigger that logs to a real table: this session never sees its rows, a
// third one reads the log it committed.
TEST_P(TempTableSessionsTest, AnotherSessionsRowsAndTriggersAreItsOwn)
{
    exec(*a_, "CREATE GLOBAL TEMPORARY TABLE gt (id NUMBER PRIMARY KEY, v VARCHAR2(10) NOT NULL) "
              "ON COMMIT PRESERVE ROWS");
    exec(*a_, "CREATE TABLE gt_log (id NUMBER, v VARCHAR2(10))");
    exec(*a_, "CREATE TRIGGER gt_bi BEFORE INSERT ON gt FOR EACH ROW BEGIN :NEW.v := NVL(:NEW.v, 'filled'); END;");
    exec(*a_, "CREATE TRIGGER gt_ai AFTER INSERT ON gt FOR EACH ROW BEGIN INSERT INTO gt_log VALUES (:NEW.id, "
              ":NEW.v); END;");
    auto other = this->otherSession();
    EXPECT_EQ(other->ask("exec INSERT INTO gt (id) VALUES (1)"), "ok 1");
    EXPECT_EQ(other->ask("exec INSERT INTO gt VALUES (1, 'again')"), "ORA-00001");
    EXPECT_EQ(other->ask("query SELECT id, v FROM gt"), "1,filled;");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM gt"), (Rows{{"0"}}));
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM gt_log"), (Rows{{"0"}}));
    EXPECT_EQ(other->ask("commit"), "ok");
    exec(*a_, "INSERT INTO gt VALUES (1, 'mine')");
    a_->commit();
    auto third = this->otherSession();
    EXPECT_EQ(third->ask("query SELECT id, v FROM gt_log ORDER BY v"), "1,filled;1,mine;");
    EXPECT_EQ(third->ask("query SELECT COUNT(*) FROM gt"), "0;");
    EXPECT_EQ(other->ask("query SELECT id, v FROM gt"), "1,filled;");
    EXPECT_EQ(query(*a_, "SELECT id, v FROM gt"), (Rows{{"1", "mine"}}));
}

INSTANTIATE_TEST_SUITE_P(Sessions, TempTableSessionsTest, ::testing::Values(PeerMode::Thread, PeerMode::Process),
                         peerModeName);

} // namespace
