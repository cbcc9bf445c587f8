// Autonomous transactions: a unit with PRAGMA AUTONOMOUS_TRANSACTION (a
// procedure, a function called from PL/SQL or SQL, a package's subprogram,
// a trigger, an anonymous block) commits or rolls back apart from its
// caller, which keeps its uncommitted work and its locks; it reads what is
// committed, not its caller's changes; it ends its transaction before it
// returns (ORA-06519 otherwise) and meets its caller's locks as a deadlock.
// The other sessions are in another process or in this one (the parameter);
// a third reads the outcome.
#include "session_peer.h"
#include "sim_fixture.h"

#include <chrono>
#include <future>

using namespace vnsimtest;

namespace {

class AutonomousTest : public PeerModeTest {
protected:
    void SetUp() override
    {
        PeerModeTest::SetUp();
        exec(*a_, "CREATE TABLE events (n NUMBER, msg VARCHAR2(100))");
        exec(*a_, "CREATE SEQUENCE ev_seq");
        exec(*a_, "CREATE PROCEDURE log_it (m VARCHAR2) IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
                  "INSERT INTO events VALUES (ev_seq.NEXTVAL, m); COMMIT; END;");
        exec(*a_, "CREATE FUNCTION log_fn (m VARCHAR2) RETURN NUMBER IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
                  "INSERT INTO events VALUES (ev_seq.NEXTVAL, m); COMMIT; RETURN 1; END;");
    }
    // The log as another session reads it, oldest first.
    std::string committedLog()
    {
        auto third = otherSession();
        return third->ask("query SELECT msg FROM events ORDER BY n");
    }
};

// The unit's COMMIT publishes its own rows only; the caller's update stays
// uncommitted, its row still locked against others, and its rollback
// leaves the unit's rows in place.
TEST_P(AutonomousTest, ProcedureCommitsApartFromItsCaller)
{
    exec(*a_, "UPDATE acct SET bal = 0 WHERE id = 1");
    exec(*a_, "BEGIN log_it('one'); END;");
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT msg FROM events"), "one;");
    EXPECT_EQ(b->ask("query SELECT bal FROM acct WHERE id = 1"), "100;");
    EXPECT_EQ(b->ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), "ORA-00054");
    EXPECT_TRUE(a_->inTransaction());
    a_->rollback();
    EXPECT_EQ(committedLog(), "one;");
    EXPECT_EQ(b->ask("query SELECT bal FROM acct WHERE id = 1"), "100;");
    EXPECT_EQ(b->ask("exec SELECT id FROM acct WHERE id = 1 FOR UPDATE NOWAIT"), "ok 0");
    EXPECT_EQ(b->ask("rollback"), "ok");
}

// The unit reads the data as committed: neither its caller's changed,
// inserted or deleted rows nor its caller's rows locked are its own.
TEST_P(AutonomousTest, TheUnitReadsWhatIsCommittedNotItsCallersWork)
{
    exec(*a_, "CREATE PROCEDURE log_sum IS PRAGMA AUTONOMOUS_TRANSACTION; s NUMBER; c NUMBER; BEGIN "
              "SELECT SUM(bal), COUNT(*) INTO s, c FROM acct; INSERT INTO events VALUES (ev_seq.NEXTVAL, s || '/' || c); "
              "COMMIT; END;");
    // A trigger's unit does not see the rows of the statement that fires it.
    exec(*a_, "CREATE TRIGGER acct_sum AFTER INSERT OR UPDATE ON acct FOR EACH ROW BEGIN log_sum; END;");
    exec(*a_, "UPDATE acct SET bal = 999 WHERE id = 2");
    exec(*a_, "INSERT INTO acct VALUES (4, 400)");
    exec(*a_, "DELETE FROM acct WHERE id = 3");
    exec(*a_, "BEGIN log_sum; END;");
    EXPECT_EQ(exec(*a_, "INSERT INTO acct SELECT id + 10, bal FROM acct WHERE id <= 2"), 2u);
    EXPECT_EQ(query(*a_, "SELECT SUM(bal), COUNT(*) FROM acct"), (Rows{{"2598", "5"}}));
    a_->commit();
    exec(*a_, "BEGIN log_sum; END;");
    EXPECT_EQ(committedLog(), "600/3;600/3;600/3;600/3;600/3;2598/5;");
}

// A function with the pragma may write and commit when a query calls it,
// row by row, as the logging use has it; a DML statement calling it keeps
// its own changes to its own transaction. Without the pragma the query
// refuses the write.
TEST_P(AutonomousTest, FunctionCalledFromSqlCommitsItsOwnRows)
{
    exec(*a_, "CREATE FUNCTION plain_fn (m VARCHAR2) RETURN NUMBER IS BEGIN INSERT INTO events VALUES (0, m); "
              "RETURN 1; END;");
    EXPECT_EQ(errorOf(*a_, "SELECT plain_fn('x') FROM dual"), 14551);
    exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 1");
    EXPECT_EQ(query(*a_, "SELECT id, log_fn('read ' || id) FROM acct ORDER BY id"),
              (Rows{{"1", "1"}, {"2", "1"}, {"3", "1"}}));
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + log_fn('write ' || id) WHERE id >= 2"), 2u);
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT COUNT(*) FROM events"), "5;");
    EXPECT_EQ(b->ask("query SELECT SUM(bal) FROM acct"), "600;");
    a_->rollback();
    EXPECT_EQ(committedLog(), "read 1;read 2;read 3;write 2;write 3;");
    EXPECT_EQ(query(*a_, "SELECT SUM(bal) FROM acct"), (Rows{{"600"}}));
}

// A row trigger with the pragma logs each row the statement changes, and
// the events stays when the caller rolls back, and when the statement fails
// at a later row: the rows logged before it stand.
TEST_P(AutonomousTest, TriggerLogsSurviveTheCallersRollbackAndAFailedStatement)
{
    exec(*a_, "ALTER TABLE acct ADD CONSTRAINT acct_bal_max CHECK (bal < 1000)");
    exec(*a_, "CREATE TRIGGER acct_audit AFTER UPDATE ON acct FOR EACH ROW DECLARE PRAGMA AUTONOMOUS_TRANSACTION; "
              "BEGIN INSERT INTO events VALUES (ev_seq.NEXTVAL, :OLD.id || ':' || :OLD.bal || '>' || :NEW.bal); "
              "COMMIT; END;");
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id <= 2"), 2u);
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT msg FROM events ORDER BY n"), "1:100>101;2:200>201;");
    EXPECT_EQ(b->ask("query SELECT SUM(bal) FROM acct"), "600;");
    a_->rollback();
    // Rows 1 and 2 pass, row 3 breaks the check: the statement goes back
    // whole, what its triggers committed stays.
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = bal * 4 WHERE id IN (1, 2, 3)"), 2290);
    EXPECT_EQ(query(*a_, "SELECT SUM(bal) FROM acct"), (Rows{{"600"}}));
    EXPECT_EQ(committedLog(), "1:100>101;2:200>201;1:100>400;2:200>800;");
    a_->rollback();
    EXPECT_EQ(committedLog(), "1:100>101;2:200>201;1:100>400;2:200>800;");
}

// Ending without COMMIT or ROLLBACK is ORA-06519 and takes the unit's work
// back; so does an error it does not handle, which reaches the caller. The
// caller's own work is untouched either way.
TEST_P(AutonomousTest, AnOpenOrFailedAutonomousTransactionIsRolledBack)
{
    exec(*a_, "CREATE PROCEDURE open_proc IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO events VALUES (0, 'open'); END;");
    exec(*a_, "CREATE FUNCTION open_fn RETURN NUMBER IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO events VALUES (0, 'open fn'); RETURN 1; END;");
    exec(*a_, "CREATE PROCEDURE failing_proc IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO events VALUES (0, 'failed'); RAISE_APPLICATION_ERROR(-20001, 'no'); END;");
    exec(*a_, "CREATE PROCEDURE read_proc IS PRAGMA AUTONOMOUS_TRANSACTION; c NUMBER; BEGIN "
              "SELECT COUNT(*) INTO c FROM acct; END;");
    struct Case {
        const char *call;
        int error;
    };
    const Case cases[] = {
        {"BEGIN open_proc; END;", 6519},
        {"DECLARE x NUMBER; BEGIN x := open_fn; END;", 6519},
        {"SELECT open_fn FROM dual", 6519},
        {"BEGIN failing_proc; END;", 20001},
        // A query alone starts no transaction.
        {"BEGIN read_proc; END;", 0},
    };
    exec(*a_, "UPDATE acct SET bal = 5 WHERE id = 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        std::string message;
        EXPECT_EQ(errorOf(*a_, c.call, &message), c.error);
        if (c.error == 6519) {
            EXPECT_EQ(message.substr(0, message.find('\n')),
                      "ORA-06519: active autonomous transaction detected and rolled back");
        }
        EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM events"), (Rows{{"0"}}));
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"5"}}));
    }
    a_->commit();
    EXPECT_EQ(committedLog(), "");
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT bal FROM acct WHERE id = 1"), "5;");
}

// The unit's UPDATE of a row its caller holds would wait for a caller that
// waits for it: ORA-00060 in the unit, which may handle it, whether a block
// or a query calls it; from a trigger the statement fails with it.
TEST_P(AutonomousTest, UpdatingARowTheCallerHoldsIsADeadlock)
{
    exec(*a_, "CREATE PROCEDURE bump (i NUMBER) IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "UPDATE acct SET bal = bal + 1 WHERE id = i; COMMIT; END;");
    exec(*a_, "CREATE PROCEDURE bump_handled (i NUMBER) IS PRAGMA AUTONOMOUS_TRANSACTION; code NUMBER; BEGIN "
              "UPDATE acct SET bal = bal + 1 WHERE id = i; COMMIT; EXCEPTION WHEN OTHERS THEN code := SQLCODE; "
              "ROLLBACK; INSERT INTO events VALUES (ev_seq.NEXTVAL, 'caught ' || code); COMMIT; END;");
    exec(*a_, "CREATE TABLE acct_log_src (id NUMBER)");
    exec(*a_, "CREATE TRIGGER src_bump AFTER INSERT ON acct_log_src FOR EACH ROW DECLARE "
              "PRAGMA AUTONOMOUS_TRANSACTION; BEGIN UPDATE acct SET bal = bal + 1 WHERE id = :NEW.id; COMMIT; END;");
    exec(*a_, "CREATE FUNCTION bump_fn (i NUMBER) RETURN NUMBER IS BEGIN bump(i); RETURN i; END;");
    exec(*a_, "UPDATE acct SET bal = 7 WHERE id = 1");
    EXPECT_EQ(errorOf(*a_, "BEGIN bump(1); END;"), 60);
    EXPECT_EQ(errorOf(*a_, "SELECT bump_fn(1) FROM dual"), 60);
    EXPECT_EQ(errorOf(*a_, "BEGIN bump_handled(1); END;"), 0);
    // A row the caller does not hold is the unit's to change.
    exec(*a_, "BEGIN bump(2); END;");
    exec(*a_, "UPDATE acct SET bal = 8 WHERE id = 3");
    EXPECT_EQ(errorOf(*a_, "INSERT INTO acct_log_src VALUES (3)"), 60);
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "7"}, {"2", "201"}, {"3", "8"}}));
    a_->rollback();
    EXPECT_EQ(committedLog(), "caught -60;");
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT id, bal FROM acct ORDER BY id"), "1,100;2,201;3,300;");
    EXPECT_EQ(b->ask("query SELECT COUNT(*) FROM acct_log_src"), "0;");
}

// A row another session holds is waited for, as by any transaction: the
// unit goes on once that session commits, called from a block or fired by
// a trigger (whose statement runs again on what was committed).
TEST_P(AutonomousTest, TheUnitWaitsForAnotherSessionsRow)
{
    exec(*a_, "CREATE PROCEDURE bump (i NUMBER) IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "UPDATE acct SET bal = bal + 1 WHERE id = i; COMMIT; END;");
    // Its SELECT FOR UPDATE reads the row again once it holds it.
    exec(*a_, "CREATE PROCEDURE note_locked (i NUMBER) IS PRAGMA AUTONOMOUS_TRANSACTION; x NUMBER; BEGIN "
              "SELECT bal INTO x FROM acct WHERE id = i FOR UPDATE; "
              "INSERT INTO events VALUES (ev_seq.NEXTVAL, 'locked ' || x); COMMIT; END;");
    exec(*a_, "CREATE TABLE src (id NUMBER)");
    exec(*a_, "CREATE TRIGGER src_bump AFTER INSERT ON src FOR EACH ROW BEGIN bump(:NEW.id); END;");
    struct Case {
        const char *call;
        const char *after; // acct once the other session committed 50 to row 2
    };
    const Case cases[] = {
        {"BEGIN bump(2); END;", "1,100;2,51;3,300;"},
        {"INSERT INTO src VALUES (2)", "1,100;2,51;3,300;"},
        {"BEGIN note_locked(2); END;", "1,100;2,50;3,300;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        auto b = otherSession();
        ASSERT_EQ(b->ask("exec UPDATE acct SET bal = 50 WHERE id = 2"), "ok 1");
        exec(*a_, "UPDATE acct SET bal = 9 WHERE id = 1");
        auto waiting = std::async(std::launch::async, [&] { return errorOf(*a_, c.call); });
        ASSERT_TRUE(awaitWaiter());
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
        EXPECT_EQ(b->ask("commit"), "ok");
        ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(waiting.get(), 0);
        a_->rollback();
        EXPECT_EQ(b->ask("query SELECT id, bal FROM acct ORDER BY id"), c.after);
        EXPECT_EQ(b->ask("query SELECT COUNT(*) FROM src"), "0;");
    }
    EXPECT_EQ(committedLog(), "locked 50;");
}

// The top-level block of a call may be autonomous; a nested one may not.
// A package's subprogram may be, and shares the package's state with its
// caller.
TEST_P(AutonomousTest, BlocksAndPackageSubprograms)
{
    exec(*a_, "CREATE PACKAGE audit_pkg IS calls NUMBER := 0; PROCEDURE note (m VARCHAR2); END;");
    exec(*a_, "CREATE PACKAGE BODY audit_pkg IS PROCEDURE note (m VARCHAR2) IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "calls := calls + 1; INSERT INTO events VALUES (ev_seq.NEXTVAL, m || calls); COMMIT; END; END;");
    exec(*a_, "CREATE TABLE seen (n NUMBER)");
    exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 1");
    exec(*a_, "DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN INSERT INTO events VALUES (ev_seq.NEXTVAL, 'block'); "
              "COMMIT; END;");
    std::string message;
    EXPECT_EQ(errorOf(*a_, "BEGIN DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN NULL; END; END;", &message), 6550);
    EXPECT_NE(message.find("PLS-00710"), std::string::npos) << message;
    exec(*a_, "BEGIN audit_pkg.note('pkg'); audit_pkg.note('pkg'); END;");
    exec(*a_, "BEGIN INSERT INTO seen VALUES (audit_pkg.calls); END;");
    EXPECT_EQ(query(*a_, "SELECT n FROM seen"), (Rows{{"2"}}));
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"1"}}));
    a_->rollback();
    EXPECT_EQ(committedLog(), "block;pkg1;pkg2;");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM seen"), (Rows{{"0"}}));
    EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
}

// Savepoints belong to their transaction: the caller's rollback to one
// taken before the call leaves the unit's commit, and the unit's own
// savepoints work inside it, in a block and inside a trigger alike.
TEST_P(AutonomousTest, SavepointsAreEachTransactionsOwn)
{
    exec(*a_, "CREATE PROCEDURE partial IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO events VALUES (ev_seq.NEXTVAL, 'kept'); SAVEPOINT s; "
              "INSERT INTO events VALUES (ev_seq.NEXTVAL, 'undone'); ROLLBACK TO s; COMMIT; END;");
    exec(*a_, "CREATE TABLE src (id NUMBER)");
    exec(*a_, "CREATE TRIGGER src_partial AFTER INSERT ON src FOR EACH ROW BEGIN partial; END;");
    exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 1");
    a_->prepare("SAVEPOINT before_call")->execute({});
    exec(*a_, "UPDATE acct SET bal = 2 WHERE id = 2");
    exec(*a_, "BEGIN partial; END;");
    a_->prepare("ROLLBACK TO SAVEPOINT before_call")->execute({});
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "1"}, {"2", "200"}, {"3", "300"}}));
    exec(*a_, "INSERT INTO src VALUES (1)");
    a_->rollback();
    EXPECT_EQ(committedLog(), "kept;kept;");
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM src"), (Rows{{"0"}}));
    EXPECT_EQ(query(*a_, "SELECT id, bal FROM acct ORDER BY id"), (Rows{{"1", "100"}, {"2", "200"}, {"3", "300"}}));
}

// An ON COMMIT DELETE ROWS table the caller's transaction holds rows of is
// out of the unit's reach (ORA-14450); one it does not is the unit's own,
// emptied by its commit.
TEST_P(AutonomousTest, TheCallersTransactionalTemporaryRowsAreOutOfReach)
{
    exec(*a_, "CREATE GLOBAL TEMPORARY TABLE scratch (v NUMBER) ON COMMIT DELETE ROWS");
    exec(*a_, "CREATE PROCEDURE use_scratch IS PRAGMA AUTONOMOUS_TRANSACTION; c NUMBER; BEGIN "
              "INSERT INTO scratch VALUES (1); SELECT COUNT(*) INTO c FROM scratch; "
              "INSERT INTO events VALUES (ev_seq.NEXTVAL, 'scratch ' || c); COMMIT; END;");
    exec(*a_, "CREATE FUNCTION scratch_fn RETURN NUMBER IS BEGIN use_scratch; RETURN 1; END;");
    exec(*a_, "BEGIN use_scratch; END;");
    exec(*a_, "INSERT INTO scratch VALUES (2)");
    EXPECT_EQ(errorOf(*a_, "BEGIN use_scratch; END;"), 14450);
    EXPECT_EQ(query(*a_, "SELECT v FROM scratch"), (Rows{{"2"}}));
    // Called from a query the unit works on another connection, which
    // holds none of the session's temporary rows: it says so.
    EXPECT_EQ(errorOf(*a_, "SELECT scratch_fn FROM dual"), 3001);
    a_->commit();
    // From a trigger, inside a statement that then fails: its commit
    // emptied the table, and the failure brings back no row of it.
    exec(*a_, "ALTER TABLE acct ADD CONSTRAINT acct_bal_max CHECK (bal < 1000)");
    exec(*a_, "CREATE TRIGGER acct_scratch AFTER UPDATE ON acct FOR EACH ROW BEGIN use_scratch; END;");
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = bal * 4"), 2290);
    EXPECT_EQ(query(*a_, "SELECT COUNT(*) FROM scratch"), (Rows{{"0"}}));
    EXPECT_EQ(committedLog(), "scratch 1;scratch 1;scratch 1;");
}

// A serializable caller keeps its snapshot through the unit, whose own
// transaction reads at the session's level: under SET TRANSACTION it reads
// what is committed, so the other session's change is no conflict of its;
// the caller still reads its start afterwards and refuses the row the unit
// committed since.
TEST_P(AutonomousTest, SerializableCallerKeepsItsSnapshotThroughTheUnit)
{
    exec(*a_, "CREATE PROCEDURE bump (i NUMBER) IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "UPDATE acct SET bal = bal + 10 WHERE id = i; COMMIT; END;");
    struct Case {
        const char *begin, *end;
    };
    const Case cases[] = {
        {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", nullptr},
        {"ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE", "ALTER SESSION SET ISOLATION_LEVEL = READ COMMITTED"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.begin);
        const std::string was = std::to_string(100 + 60 * round);
        exec(*a_, c.begin);
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{was}}));
        auto b = otherSession();
        ASSERT_EQ(b->ask("exec UPDATE acct SET bal = bal + 50 WHERE id = 1"), "ok 1");
        ASSERT_EQ(b->ask("commit"), "ok");
        EXPECT_EQ(errorOf(*a_, "BEGIN bump(1); END;"), 0);
        EXPECT_EQ(query(*a_, "SELECT bal FROM acct WHERE id = 1"), (Rows{{was}}));
        EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2"), 1u);
        EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = 0 WHERE id = 1"), 8177);
        a_->rollback();
        if (c.end)
            exec(*a_, c.end);
        EXPECT_EQ(b->ask("query SELECT id, bal FROM acct ORDER BY id"),
                  "1," + std::to_string(160 + 60 * round) + ";2,200;3,300;");
        ++round;
    }
    // Serializable sessions' units inside a write (a trigger) and beside a
    // query's read (a function it calls) take their own snapshots there.
    exec(*a_, "CREATE TRIGGER acct_note AFTER UPDATE ON acct FOR EACH ROW BEGIN log_it('row ' || :NEW.id); END;");
    exec(*a_, "ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE");
    std::string message;
    EXPECT_EQ(errorOf(*a_, "UPDATE acct SET bal = bal + 1 WHERE id = 2", &message), 0) << message;
    EXPECT_EQ(query(*a_, "SELECT log_fn('query') FROM acct WHERE id = 3"), (Rows{{"1"}}));
    a_->commit();
    exec(*a_, "ALTER SESSION SET ISOLATION_LEVEL = READ COMMITTED");
    EXPECT_EQ(committedLog(), "row 2;query;");
    EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 2"), (Rows{{"201"}}));
}

// The caller's deferred constraints and its SET CONSTRAINTS stay its own
// through the unit's commit: they are checked at the caller's commit, not
// at the unit's, nor forgotten by it; the unit's deferred key is checked at
// its own commit.
TEST_P(AutonomousTest, DeferredConstraintsStayWithTheirTransaction)
{
    exec(*a_, "CREATE TABLE dk (k NUMBER CONSTRAINT dk_pk PRIMARY KEY DEFERRABLE INITIALLY DEFERRED)");
    exec(*a_, "CREATE TABLE ik (k NUMBER CONSTRAINT ik_pk PRIMARY KEY DEFERRABLE INITIALLY IMMEDIATE)");
    exec(*a_, "CREATE PROCEDURE dup_dk IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO dk VALUES (5); INSERT INTO dk VALUES (5); COMMIT; END;");
    auto b = otherSession();
    exec(*a_, "INSERT INTO dk VALUES (1)");
    exec(*a_, "INSERT INTO dk VALUES (1)");
    exec(*a_, "BEGIN log_it('deferred'); END;");
    EXPECT_EQ(errorOf(*a_, "COMMIT"), 2091);
    EXPECT_EQ(b->ask("query SELECT COUNT(*) FROM dk"), "0;");

    exec(*a_, "SET CONSTRAINTS ALL DEFERRED");
    exec(*a_, "INSERT INTO ik VALUES (1)");
    exec(*a_, "BEGIN log_it('set'); END;");
    EXPECT_EQ(errorOf(*a_, "INSERT INTO ik VALUES (1)"), 0);
    EXPECT_EQ(errorOf(*a_, "COMMIT"), 2091);
    EXPECT_EQ(b->ask("query SELECT COUNT(*) FROM ik"), "0;");

    exec(*a_, "INSERT INTO dk VALUES (2)");
    EXPECT_EQ(errorOf(*a_, "BEGIN dup_dk; END;"), 2091);
    a_->commit();
    EXPECT_EQ(b->ask("query SELECT k FROM dk"), "2;");
    EXPECT_EQ(committedLog(), "deferred;set;");
}

// A function a query calls reads what is committed, not the rows its
// caller changed, and meets the key its caller gave as the caller's lock:
// a deadlock.
TEST_P(AutonomousTest, FunctionAQueryCallsMeetsTheCallersWorkAsAnothers)
{
    exec(*a_, "CREATE FUNCTION sum_fn RETURN NUMBER IS PRAGMA AUTONOMOUS_TRANSACTION; s NUMBER; BEGIN "
              "SELECT SUM(bal) INTO s FROM acct; COMMIT; RETURN s; END;");
    exec(*a_, "CREATE FUNCTION add_fn (i NUMBER) RETURN NUMBER IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO acct VALUES (i, 0); COMMIT; RETURN i; END;");
    exec(*a_, "UPDATE acct SET bal = 999 WHERE id = 2");
    exec(*a_, "INSERT INTO acct VALUES (7, 700)");
    EXPECT_EQ(query(*a_, "SELECT sum_fn FROM dual"), (Rows{{"600"}}));
    EXPECT_EQ(query(*a_, "SELECT sum_fn FROM acct WHERE id = 1"), (Rows{{"600"}}));
    EXPECT_EQ(errorOf(*a_, "SELECT add_fn(7) FROM dual"), 60);
    EXPECT_EQ(query(*a_, "SELECT add_fn(8) FROM dual"), (Rows{{"8"}}));
    a_->rollback();
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT id, bal FROM acct ORDER BY id"), "1,100;2,200;3,300;8,0;");
}

// The checks of keys the engine holds read the connection the statement
// writes on: a session whose first checks ran inside a unit a query called
// still finds its own statement's duplicate afterwards.
TEST_P(AutonomousTest, KeyChecksFollowTheConnectionTheyCheck)
{
    exec(*a_, "CREATE TABLE ik (k NUMBER CONSTRAINT ik_pk PRIMARY KEY DEFERRABLE INITIALLY IMMEDIATE)");
    exec(*a_, "CREATE FUNCTION ik_fn (i NUMBER) RETURN NUMBER IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO ik VALUES (i); COMMIT; RETURN i; END;");
    auto s = vnsim::Session::logon(inst_, "scott", "tiger");
    EXPECT_EQ(query(*s, "SELECT ik_fn(1) FROM dual"), (Rows{{"1"}}));
    EXPECT_EQ(errorOf(*s, "SELECT ik_fn(1) FROM dual"), 1);
    EXPECT_EQ(errorOf(*s, "INSERT INTO ik SELECT 5 FROM dual UNION ALL SELECT 5 FROM dual"), 1);
    s->commit();
    s->end();
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT k FROM ik ORDER BY k"), "1;");
}

// Keys are checked when the statement ends, also when a row trigger's
// autonomous unit writes and commits in the middle of it.
TEST_P(AutonomousTest, KeysMovedPastEachOtherUnderATriggersUnit)
{
    exec(*a_, "CREATE TRIGGER acct_moves AFTER UPDATE ON acct FOR EACH ROW BEGIN "
              "log_it(:OLD.id || '>' || :NEW.id); END;");
    EXPECT_EQ(exec(*a_, "UPDATE acct SET id = id + 1"), 3u);
    a_->commit();
    auto b = otherSession();
    EXPECT_EQ(b->ask("query SELECT id FROM acct ORDER BY id"), "2;3;4;");
    EXPECT_EQ(b->ask("query SELECT COUNT(*) FROM events"), "3;");
}

// A key another session's unit gave is that unit's transaction's: a third
// session's insert of it waits while the unit itself waits for a row, and
// fails once the unit commits.
TEST_P(AutonomousTest, AKeyAnotherSessionsUnitGaveIsWaitedFor)
{
    exec(*a_, "CREATE PROCEDURE give_key IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
              "INSERT INTO acct VALUES (9, 0); UPDATE acct SET bal = bal + 1 WHERE id = 1; COMMIT; END;");
    auto waiters = [&](int n) {
        for (int i = 0; i < 4000; ++i) {
            if (std::atoi(rawRows(file_, "SELECT COUNT(*) FROM \"vn$txnwait\"")[0][0].c_str()) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    exec(*a_, "UPDATE acct SET bal = 5 WHERE id = 1");
    auto b = otherSession();
    b->send("exec BEGIN give_key; END;");
    ASSERT_TRUE(waiters(1));
    auto c = otherSession();
    c->send("exec INSERT INTO acct VALUES (9, 9)");
    ASSERT_TRUE(waiters(2));
    a_->commit();
    EXPECT_EQ(b->answer().rfind("ok", 0), 0u);
    EXPECT_EQ(c->answer(), "ORA-00001");
    EXPECT_EQ(c->ask("rollback"), "ok");
    EXPECT_EQ(readBack("SELECT id, bal FROM acct ORDER BY id"),
              (Rows{{"1", "6"}, {"2", "200"}, {"3", "300"}, {"9", "0"}}));
}

// What a trigger's unit commits inside its caller's write is kept for the
// snapshots open then: another session's serializable transaction reads
// the row as it began and refuses to change it.
TEST_P(AutonomousTest, ATriggersUnitsCommitIsNewerThanOpenSnapshots)
{
    exec(*a_, "CREATE TABLE tally (n NUMBER)");
    exec(*a_, "INSERT INTO tally VALUES (0)");
    a_->commit();
    exec(*a_, "CREATE TRIGGER acct_tally AFTER UPDATE ON acct FOR EACH ROW DECLARE PRAGMA AUTONOMOUS_TRANSACTION; "
              "BEGIN UPDATE tally SET n = n + 1; COMMIT; END;");
    auto b = otherSession();
    ASSERT_EQ(b->ask("exec SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"), "ok 0");
    EXPECT_EQ(b->ask("query SELECT n FROM tally"), "0;");
    EXPECT_EQ(exec(*a_, "UPDATE acct SET bal = 1 WHERE id = 1"), 1u);
    EXPECT_EQ(b->ask("query SELECT n FROM tally"), "0;");
    EXPECT_EQ(b->ask("exec UPDATE tally SET n = 5"), "ORA-08177");
    EXPECT_EQ(b->ask("rollback"), "ok");
    a_->rollback();
    EXPECT_EQ(readBack("SELECT n FROM tally"), (Rows{{"1"}}));
    EXPECT_EQ(readBack("SELECT bal FROM acct WHERE id = 1"), (Rows{{"100"}}));
}

// With serialised writers a session's transaction is one SQLite
// transaction: a unit runs as a transaction of its own only where the
// caller has none open, and says so where it has.
TEST_F(SimTest, SerialisedWritersRunAnAutonomousUnitOnlyWithoutAnOpenTransaction)
{
    inst_->setRowLocking(false);
    auto s = scott();
    exec(*s, "CREATE TABLE events (msg VARCHAR2(20))");
    exec(*s, "CREATE PROCEDURE note (m VARCHAR2) IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN "
             "INSERT INTO events VALUES (m); COMMIT; END;");
    exec(*s, "CREATE PROCEDURE open_note IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN INSERT INTO events VALUES ('open'); "
             "END;");
    exec(*s, "BEGIN note('alone'); END;");
    EXPECT_EQ(errorOf(*s, "BEGIN open_note; END;"), 6519);
    EXPECT_FALSE(s->inTransaction());
    exec(*s, "INSERT INTO events VALUES ('mine')");
    EXPECT_EQ(errorOf(*s, "BEGIN note('beside'); END;"), 3001);
    s->rollback();
    auto t = scott();
    EXPECT_EQ(query(*t, "SELECT msg FROM events"), (Rows{{"alone"}}));
}

INSTANTIATE_TEST_SUITE_P(Sessions, AutonomousTest, ::testing::Values(PeerMode::Thread, PeerMode::Process),
                         peerModeName);

} // namespace
