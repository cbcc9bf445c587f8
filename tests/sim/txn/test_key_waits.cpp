// A key or a foreign key whose value another transaction has changed and
// not committed: the writer that meets it waits for that transaction, then
// goes on as its commit or rollback left the rows. Sessions A and B run in
// processes of their own or on threads of this one; a third session reads
// the outcome back.
#include "key_workload.h"
#include "session_peer.h"
#include "sim_fixture.h"

#include <functional>
#include <future>
#include <sstream>

using namespace vnsimtest;

namespace {

class KeyWaits : public PeerModeTest {
protected:
    // Nothing of any transaction is left behind.
    void expectNoRecords()
    {
        EXPECT_EQ(rawRows(file_, "SELECT (SELECT COUNT(*) FROM \"vn$undo\") + (SELECT COUNT(*) FROM \"vn$txnwait\")"),
                  Rows{{"0"}});
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, KeyWaits, ::testing::Values(PeerMode::Process, PeerMode::Thread), peerModeName);

// What A holds, what B then runs, how A ends, B's answer and the rows after.
struct HeldKeyCase {
    const char *holder;
    const char *writer;
    const char *end;
    bool waits;
    const char *answer;
    Rows after;
};

void runHeldKeyCase(PeerLink &a, PeerLink &b, const HeldKeyCase &c, bool &waited,
                    const std::function<bool()> &awaitWaiter)
{
    ASSERT_EQ(a.ask(std::string("exec ") + c.holder).rfind("ok", 0), 0u);
    if (c.waits) {
        b.send(std::string("exec ") + c.writer);
        waited = awaitWaiter();
        ASSERT_TRUE(waited) << "the writer did not wait";
        // The holder's end never fails.
        EXPECT_EQ(a.ask(c.end), "ok");
        EXPECT_EQ(b.answer(), c.answer);
    } else {
        EXPECT_EQ(b.ask(std::string("exec ") + c.writer), c.answer);
        EXPECT_EQ(a.ask(c.end), "ok");
    }
    EXPECT_EQ(b.ask("commit"), "ok");
}

// U: a primary key K and a unique key V, rows (1, a) and (3, c).
TEST_P(KeyWaits, KeyValueHeldByAnotherTransactionMakesTheWriterWait)
{
    const HeldKeyCase cases[] = {
        // A key taken away (deleted, updated to another value) comes back
        // with the rollback.
        {"DELETE FROM u WHERE k = 1", "INSERT INTO u VALUES (1, 'b')", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"DELETE FROM u WHERE k = 1", "INSERT INTO u VALUES (1, 'b')", "commit", true, "ok 1",
         {{"1", "b"}, {"3", "c"}}},
        {"UPDATE u SET k = 100 WHERE k = 1", "INSERT INTO u VALUES (1, 'b')", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"UPDATE u SET k = 100 WHERE k = 1", "INSERT INTO u VALUES (1, 'b')", "commit", true, "ok 1",
         {{"1", "b"}, {"3", "c"}, {"100", "a"}}},
        {"DELETE FROM u WHERE k = 1", "UPDATE u SET k = 1 WHERE k = 3", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"DELETE FROM u WHERE k = 1", "UPDATE u SET k = 1 WHERE k = 3", "commit", true, "ok 1", {{"1", "c"}}},
        {"UPDATE u SET v = 'z' WHERE k = 1", "INSERT INTO u VALUES (5, 'a')", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"UPDATE u SET v = 'z' WHERE k = 1", "INSERT INTO u VALUES (5, 'a')", "commit", true, "ok 1",
         {{"1", "z"}, {"3", "c"}, {"5", "a"}}},
        // A key given (inserted, updated to) goes with the rollback.
        {"INSERT INTO u VALUES (2, 'x')", "INSERT INTO u VALUES (2, 'b')", "rollback", true, "ok 1",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
        {"INSERT INTO u VALUES (2, 'x')", "INSERT INTO u VALUES (2, 'b')", "commit", true, "ORA-00001",
         {{"1", "a"}, {"2", "x"}, {"3", "c"}}},
        {"UPDATE u SET k = 2 WHERE k = 1", "INSERT INTO u VALUES (2, 'b')", "rollback", true, "ok 1",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
        {"UPDATE u SET k = 2 WHERE k = 1", "INSERT INTO u VALUES (2, 'b')", "commit", true, "ORA-00001",
         {{"2", "a"}, {"3", "c"}}},
        {"INSERT INTO u VALUES (2, 'x')", "UPDATE u SET k = 2 WHERE k = 3", "rollback", true, "ok 1",
         {{"1", "a"}, {"2", "c"}}},
        {"INSERT INTO u VALUES (7, 'q')", "INSERT INTO u SELECT k + 6, 'n' FROM u WHERE k = 1", "rollback", true,
         "ok 1", {{"1", "a"}, {"3", "c"}, {"7", "n"}}},
        // A row whose key stays as it was holds no key: a duplicate of it
        // fails at once.
        {"UPDATE u SET v = 'q' WHERE k = 1", "INSERT INTO u VALUES (1, 'b')", "rollback", false, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"SELECT k FROM u WHERE k = 3 FOR UPDATE", "INSERT INTO u VALUES (3, 'b')", "commit", false, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
    };
    exec(*a_, "CREATE TABLE u (k NUMBER PRIMARY KEY, v VARCHAR2(10) CONSTRAINT u_v UNIQUE)");
    auto a = otherSession(), b = otherSession();
    for (const HeldKeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.writer + " / " + c.end);
        run({"DELETE FROM u", "INSERT INTO u VALUES (1, 'a')", "INSERT INTO u VALUES (3, 'c')"});
        bool waited = true;
        runHeldKeyCase(*a, *b, c, waited, [&] { return awaitWaiter(); });
        if (!waited)
            return;
        EXPECT_EQ(readBack("SELECT k, v FROM u ORDER BY k"), c.after);
        expectNoRecords();
    }
}

// A unique index no constraint stands behind holds its keys alike.
TEST_P(KeyWaits, UniqueIndexWithoutAConstraintHoldsItsKeysAlike)
{
    const HeldKeyCase cases[] = {
        {"DELETE FROM ui WHERE k = 1", "INSERT INTO ui VALUES (1, 'b')", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"DELETE FROM ui WHERE k = 1", "INSERT INTO ui VALUES (1, 'b')", "commit", true, "ok 1",
         {{"1", "b"}, {"3", "c"}}},
        {"INSERT INTO ui VALUES (2, 'x')", "UPDATE ui SET k = 2 WHERE k = 3", "rollback", true, "ok 1",
         {{"1", "a"}, {"2", "c"}}},
        {"INSERT INTO ui VALUES (2, 'x')", "UPDATE ui SET k = 2 WHERE k = 3", "commit", true, "ORA-00001",
         {{"1", "a"}, {"2", "x"}, {"3", "c"}}},
    };
    exec(*a_, "CREATE TABLE ui (k NUMBER, v VARCHAR2(10))");
    exec(*a_, "CREATE UNIQUE INDEX ui_k ON ui (k)");
    auto a = otherSession(), b = otherSession();
    for (const HeldKeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.writer + " / " + c.end);
        run({"DELETE FROM ui", "INSERT INTO ui VALUES (1, 'a')", "INSERT INTO ui VALUES (3, 'c')"});
        bool waited = true;
        runHeldKeyCase(*a, *b, c, waited, [&] { return awaitWaiter(); });
        if (!waited)
            return;
        EXPECT_EQ(readBack("SELECT k, v FROM ui ORDER BY k"), c.after);
        expectNoRecords();
    }
}

// A unique index on an expression: its key is the expression's value.
TEST_P(KeyWaits, UniqueIndexOnAnExpressionHoldsItsValues)
{
    const HeldKeyCase cases[] = {
        {"DELETE FROM fx WHERE k = 1", "INSERT INTO fx VALUES (5, 'A')", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"DELETE FROM fx WHERE k = 1", "INSERT INTO fx VALUES (5, 'A')", "commit", true, "ok 1",
         {{"3", "c"}, {"5", "A"}}},
        {"UPDATE fx SET v = 'q' WHERE k = 1", "UPDATE fx SET v = 'A' WHERE k = 3", "rollback", true, "ORA-00001",
         {{"1", "a"}, {"3", "c"}}},
        {"INSERT INTO fx VALUES (2, 'b')", "INSERT INTO fx VALUES (5, 'B')", "rollback", true, "ok 1",
         {{"1", "a"}, {"3", "c"}, {"5", "B"}}},
        {"INSERT INTO fx VALUES (2, 'b')", "INSERT INTO fx VALUES (5, 'B')", "commit", true, "ORA-00001",
         {{"1", "a"}, {"2", "b"}, {"3", "c"}}},
        {"UPDATE fx SET k = 4 WHERE k = 1", "INSERT INTO fx VALUES (5, 'A')", "commit", false, "ORA-00001",
         {{"3", "c"}, {"4", "a"}}},
    };
    exec(*a_, "CREATE TABLE fx (k NUMBER, v VARCHAR2(10))");
    exec(*a_, "CREATE UNIQUE INDEX fx_u ON fx (UPPER(v))");
    auto a = otherSession(), b = otherSession();
    for (const HeldKeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.writer + " / " + c.end);
        run({"DELETE FROM fx", "INSERT INTO fx VALUES (1, 'a')", "INSERT INTO fx VALUES (3, 'c')"});
        bool waited = true;
        runHeldKeyCase(*a, *b, c, waited, [&] { return awaitWaiter(); });
        if (!waited)
            return;
        EXPECT_EQ(readBack("SELECT k, v FROM fx ORDER BY k"), c.after);
        expectNoRecords();
    }
}

// FP: parents 5 and 6; FC: child (3, 6). The rows after read as "p<id>"
// and "c<id>><parent>".
TEST_P(KeyWaits, ForeignKeyMeetsParentsAndChildrenAsTheOtherTransactionLeavesThem)
{
    const HeldKeyCase cases[] = {
        {"INSERT INTO fp VALUES (7)", "INSERT INTO fc VALUES (7, 7)", "rollback", true, "ORA-02291",
         {{"c3>6"}, {"p5"}, {"p6"}}},
        {"INSERT INTO fp VALUES (7)", "INSERT INTO fc VALUES (7, 7)", "commit", true, "ok 1",
         {{"c3>6"}, {"c7>7"}, {"p5"}, {"p6"}, {"p7"}}},
        {"INSERT INTO fc VALUES (1, 5)", "DELETE FROM fp WHERE id = 5", "rollback", true, "ok 1", {{"c3>6"}, {"p6"}}},
        {"INSERT INTO fc VALUES (1, 5)", "DELETE FROM fp WHERE id = 5", "commit", true, "ORA-02292",
         {{"c1>5"}, {"c3>6"}, {"p5"}, {"p6"}}},
        {"DELETE FROM fp WHERE id = 5", "INSERT INTO fc VALUES (2, 5)", "rollback", true, "ok 1",
         {{"c2>5"}, {"c3>6"}, {"p5"}, {"p6"}}},
        {"DELETE FROM fp WHERE id = 5", "INSERT INTO fc VALUES (2, 5)", "commit", true, "ORA-02291",
         {{"c3>6"}, {"p6"}}},
        {"DELETE FROM fc WHERE id = 3", "DELETE FROM fp WHERE id = 6", "rollback", true, "ORA-02292",
         {{"c3>6"}, {"p5"}, {"p6"}}},
        {"DELETE FROM fc WHERE id = 3", "DELETE FROM fp WHERE id = 6", "commit", true, "ok 1", {{"p5"}}},
        {"UPDATE fp SET id = 8 WHERE id = 5", "INSERT INTO fc VALUES (2, 8)", "rollback", true, "ORA-02291",
         {{"c3>6"}, {"p5"}, {"p6"}}},
        {"UPDATE fp SET id = 8 WHERE id = 5", "INSERT INTO fc VALUES (2, 8)", "commit", true, "ok 1",
         {{"c2>8"}, {"c3>6"}, {"p6"}, {"p8"}}},
        {"UPDATE fc SET p = 5 WHERE id = 3", "DELETE FROM fp WHERE id = 5", "rollback", true, "ok 1",
         {{"c3>6"}, {"p6"}}},
        {"UPDATE fc SET p = 5 WHERE id = 3", "DELETE FROM fp WHERE id = 5", "commit", true, "ORA-02292",
         {{"c3>5"}, {"p5"}, {"p6"}}},
        {"UPDATE fc SET p = 5 WHERE id = 3", "DELETE FROM fp WHERE id = 6", "rollback", true, "ORA-02292",
         {{"c3>6"}, {"p5"}, {"p6"}}},
        {"UPDATE fc SET p = 5 WHERE id = 3", "DELETE FROM fp WHERE id = 6", "commit", true, "ok 1",
         {{"c3>5"}, {"p5"}}},
        {"UPDATE fc SET p = 5 WHERE id = 3", "UPDATE fp SET id = 9 WHERE id = 5", "commit", true, "ORA-02292",
         {{"c3>5"}, {"p5"}, {"p6"}}},
        // A parent only locked keeps its key: the child goes in at once.
        {"SELECT id FROM fp WHERE id = 5 FOR UPDATE", "INSERT INTO fc VALUES (2, 5)", "commit", false, "ok 1",
         {{"c2>5"}, {"c3>6"}, {"p5"}, {"p6"}}},
    };
    exec(*a_, "CREATE TABLE fp (id NUMBER PRIMARY KEY)");
    exec(*a_, "CREATE TABLE fc (id NUMBER PRIMARY KEY, p NUMBER CONSTRAINT fc_p REFERENCES fp)");
    auto a = otherSession(), b = otherSession();
    for (const HeldKeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.writer + " / " + c.end);
        run({"DELETE FROM fc", "DELETE FROM fp", "INSERT INTO fp VALUES (5)", "INSERT INTO fp VALUES (6)",
             "INSERT INTO fc VALUES (3, 6)"});
        bool waited = true;
        runHeldKeyCase(*a, *b, c, waited, [&] { return awaitWaiter(); });
        if (!waited)
            return;
        EXPECT_EQ(readBack("SELECT 'p' || id FROM fp UNION ALL SELECT 'c' || id || '>' || p FROM fc ORDER BY 1"),
                  c.after);
        expectNoRecords();
    }
}

// CP: parents 5 and 6; CC (ON DELETE CASCADE): child (3, 6); CN (ON DELETE
// SET NULL): child (4, 6). The rows after read as "p<id>", "c<id>><parent>"
// and "n<id>><parent>".
TEST_P(KeyWaits, DeleteRulesActOnChildrenAsTheOtherTransactionLeavesThem)
{
    const HeldKeyCase cases[] = {
        {"INSERT INTO cc VALUES (1, 5)", "DELETE FROM cp WHERE id = 5", "rollback", true, "ok 1",
         {{"c3>6"}, {"n4>6"}, {"p6"}}},
        {"INSERT INTO cc VALUES (1, 5)", "DELETE FROM cp WHERE id = 5", "commit", true, "ok 1",
         {{"c3>6"}, {"n4>6"}, {"p6"}}},
        {"DELETE FROM cc WHERE id = 3", "DELETE FROM cp WHERE id = 6", "rollback", true, "ok 1", {{"n4>"}, {"p5"}}},
        {"DELETE FROM cc WHERE id = 3", "DELETE FROM cp WHERE id = 6", "commit", true, "ok 1", {{"n4>"}, {"p5"}}},
        {"INSERT INTO cn VALUES (1, 5)", "DELETE FROM cp WHERE id = 5", "commit", true, "ok 1",
         {{"c3>6"}, {"n1>"}, {"n4>6"}, {"p6"}}},
        {"INSERT INTO cn VALUES (1, 5)", "DELETE FROM cp WHERE id = 5", "rollback", true, "ok 1",
         {{"c3>6"}, {"n4>6"}, {"p6"}}},
        {"UPDATE cn SET p = NULL WHERE id = 4", "DELETE FROM cp WHERE id = 6", "rollback", true, "ok 1",
         {{"n4>"}, {"p5"}}},
        {"UPDATE cn SET p = NULL WHERE id = 4", "DELETE FROM cp WHERE id = 6", "commit", true, "ok 1",
         {{"n4>"}, {"p5"}}},
    };
    exec(*a_, "CREATE TABLE cp (id NUMBER PRIMARY KEY)");
    exec(*a_, "CREATE TABLE cc (id NUMBER PRIMARY KEY, p NUMBER REFERENCES cp ON DELETE CASCADE)");
    exec(*a_, "CREATE TABLE cn (id NUMBER PRIMARY KEY, p NUMBER REFERENCES cp ON DELETE SET NULL)");
    auto a = otherSession(), b = otherSession();
    for (const HeldKeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.writer + " / " + c.end);
        run({"DELETE FROM cc", "DELETE FROM cn", "DELETE FROM cp", "INSERT INTO cp VALUES (5)",
             "INSERT INTO cp VALUES (6)", "INSERT INTO cc VALUES (3, 6)", "INSERT INTO cn VALUES (4, 6)"});
        bool waited = true;
        runHeldKeyCase(*a, *b, c, waited, [&] { return awaitWaiter(); });
        if (!waited)
            return;
        EXPECT_EQ(readBack("SELECT 'p' || id FROM cp UNION ALL SELECT 'c' || id || '>' || p FROM cc UNION ALL SELECT "
                           "'n' || id || '>' || p FROM cn ORDER BY 1"),
                  c.after);
        expectNoRecords();
    }
}

// B waits for A's key, A then for B's: the wait that closes the cycle fails
// ORA-00060 and its transaction stays open until it rolls back.
TEST_P(KeyWaits, KeyWaitsThatFormACycleFailOneOfThem)
{
    exec(*a_, "CREATE TABLE u (k NUMBER PRIMARY KEY, v VARCHAR2(10))");
    run({"INSERT INTO u VALUES (1, 'a')", "INSERT INTO u VALUES (3, 'c')"});
    auto a = otherSession(), b = otherSession();
    ASSERT_EQ(a->ask("exec DELETE FROM u WHERE k = 1"), "ok 1");
    ASSERT_EQ(b->ask("exec DELETE FROM u WHERE k = 3"), "ok 1");
    b->send("exec INSERT INTO u VALUES (1, 'b')");
    ASSERT_TRUE(awaitWaiter());
    EXPECT_EQ(a->ask("exec INSERT INTO u VALUES (3, 'x')"), "ORA-00060");
    EXPECT_EQ(a->ask("rollback"), "ok");
    EXPECT_EQ(b->answer(), "ORA-00001");
    EXPECT_EQ(b->ask("rollback"), "ok");
    EXPECT_EQ(readBack("SELECT k, v FROM u ORDER BY k"), (Rows{{"1", "a"}, {"3", "c"}}));
    expectNoRecords();
}

// A wait for a key runs out at the lock-wait limit as a row's does.
TEST_P(KeyWaits, KeyWaitEndsAtTheLockWaitLimit)
{
    exec(*a_, "CREATE TABLE fp (id NUMBER PRIMARY KEY)");
    exec(*a_, "CREATE TABLE fc (id NUMBER PRIMARY KEY, p NUMBER REFERENCES fp)");
    run({"INSERT INTO fp VALUES (5)"});
    auto a = otherSession();
    inst_->setLockWait(200);
    struct Held {
        const char *holder, *key, *child;
    };
    for (const Held &h : {Held{"DELETE FROM fp WHERE id = 5", "INSERT INTO fp VALUES (5)", "INSERT INTO fc VALUES (1, 5)"},
                          Held{"INSERT INTO fp VALUES (7)", "INSERT INTO fp VALUES (7)", "INSERT INTO fc VALUES (1, 7)"}}) {
        SCOPED_TRACE(h.holder);
        ASSERT_EQ(a->ask(std::string("exec ") + h.holder), "ok 1");
        EXPECT_EQ(errorOf(*a_, h.key), 4021);
        EXPECT_EQ(errorOf(*a_, h.child), 4021);
        a_->rollback();
        EXPECT_EQ(a->ask("rollback"), "ok");
    }
    EXPECT_EQ(readBack("SELECT id FROM fp"), Rows{{"5"}});
    expectNoRecords();
}

// An array INSERT of this process meets a key the other transaction gave
// or took away: the call waits at that row, then goes on or stops there.
TEST_P(KeyWaits, ArrayInsertWaitsAtTheRowWhoseKeyIsHeld)
{
    struct ArrayCase {
        const char *holder, *end;
        uint32_t done;  // iterations that went in
        Rows after;     // count and greatest id
    };
    const ArrayCase cases[] = {
        {"INSERT INTO u VALUES (60, 'x')", "rollback", 120, {{"121", "121"}}},
        {"INSERT INTO u VALUES (60, 'x')", "commit", 58, {{"60", "60"}}},
        {"DELETE FROM u WHERE k = 1", "rollback", 0, {{"1", "1"}}},
        {"DELETE FROM u WHERE k = 1", "commit", 120, {{"120", "120"}}},
    };
    exec(*a_, "CREATE TABLE u (k NUMBER PRIMARY KEY, v VARCHAR2(10))");
    auto a = otherSession();
    for (const ArrayCase &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.end);
        run({"DELETE FROM u", "INSERT INTO u VALUES (1, 'a')"});
        ASSERT_EQ(a->ask(std::string("exec ") + c.holder), "ok 1");
        // From 2 up, or from 1 when the holder took 1 away.
        const int64_t first = std::string(c.holder).rfind("DELETE", 0) == 0 ? 1 : 2;
        auto st = a_->prepare("INSERT INTO u (k, v) VALUES (:1, 'n')");
        vnsim::ArrayProgress progress;
        auto call = std::async(std::launch::async, [&] {
            int code = 0;
            a_->beginArray();
            try {
                st->executeArray(0, 120, [&](uint32_t it, std::vector<vnsim::BindCell> &cells) {
                    cells.resize(1);
                    cells[0].kind = vnsim::BindCell::Kind::Integer;
                    cells[0].integer = first + it;
                }, progress);
            } catch (const vnsim::OraError &e) {
                code = e.code;
            }
            a_->endArray();
            return code;
        });
        ASSERT_TRUE(awaitWaiter());
        EXPECT_EQ(a->ask(c.end), "ok");
        EXPECT_EQ(call.get(), c.done == 120 ? 0 : 1);
        EXPECT_EQ(progress.done, c.done);
        a_->commit();
        EXPECT_EQ(readBack("SELECT COUNT(*), MAX(k) FROM u"), c.after);
        expectNoRecords();
    }
}

// Sessions of both processes (or of this one) keep meeting each other's
// keys: none fails but as Oracle would, every rollback succeeds, and no key
// is doubled or left without its parent.
TEST_P(KeyWaits, KeysMetByManySessionsNeverDoubleNorOrphan)
{
    createKeyTables(*a_);
    constexpr int kRounds = 150;
    KeyStats stats;
    if (GetParam() == PeerMode::Process) {
        Peer peer(dir_, alias_);
        peer.send("keys 2 " + std::to_string(kRounds) + " 10");
        runKeyWorkload(inst_, "scott", "tiger", 2, kRounds, stats);
        // "done <committed> <failures>[ <first failure>]"
        const std::string answer = peer.answer();
        std::istringstream words(answer);
        std::string done;
        int64_t committed = 0, failures = -1;
        words >> done >> committed >> failures;
        EXPECT_EQ(done, "done") << answer;
        EXPECT_EQ(failures, 0) << answer;
    } else {
        runKeyWorkload(inst_, "scott", "tiger", 4, kRounds, stats);
    }
    EXPECT_EQ(stats.failures.load(), 0) << stats.firstFailure;
    EXPECT_GT(stats.committed.load(), 0);
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM (SELECT id FROM kp GROUP BY id HAVING COUNT(*) > 1)"), Rows{{"0"}});
    EXPECT_EQ(readBack("SELECT COUNT(*) FROM kc WHERE p NOT IN (SELECT id FROM kp)"), Rows{{"0"}});
    expectNoRecords();
}

// A process killed while it holds a key or a parent row: its transaction is
// gone as if rolled back, and the writer that waited on it goes on as the
// rollback left the rows. A process killed while it waits leaves the holder
// free to end as it likes. A third session reads the outcome.
TEST_F(TwoProcessTest, KilledHolderOrWaiterEndsAsARollback)
{
    struct Case {
        const char *holder;
        const char *writer;
        int error; // what the waiting writer gets once the holder died
        Rows keys;
        Rows children;
    } cases[] = {
        {"DELETE FROM kk WHERE k = 1", "INSERT INTO kk VALUES (1)", 1, {{"1"}, {"3"}}, {}},
        {"INSERT INTO kk VALUES (2)", "INSERT INTO kk VALUES (2)", 0, {{"1"}, {"2"}, {"3"}}, {}},
        {"INSERT INTO kk VALUES (7)", "INSERT INTO kc VALUES (7)", 2291, {{"1"}, {"3"}}, {}},
        {"DELETE FROM kk WHERE k = 3", "INSERT INTO kc VALUES (3)", 0, {{"1"}, {"3"}}, {{"3"}}},
    };
    exec(*a_, "CREATE TABLE kk (k NUMBER PRIMARY KEY)");
    exec(*a_, "CREATE TABLE kc (p NUMBER REFERENCES kk)");
    auto readBack = [&](const std::string &sql) {
        auto third = vnsim::Session::logon(inst_, "scott", "tiger");
        Rows out = query(*third, sql);
        third->end();
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " / " + c.writer);
        for (const char *sql : {"DELETE FROM kc", "DELETE FROM kk", "INSERT INTO kk VALUES (1)",
                                "INSERT INTO kk VALUES (3)"})
            exec(*a_, sql);
        a_->commit();
        Peer holder(dir_, alias_);
        ASSERT_EQ(holder.ask(std::string("exec ") + c.holder), "ok 1");
        auto writer = std::async(std::launch::async, [&] { return errorOf(*a_, c.writer); });
        ASSERT_TRUE(awaitWaiter()) << "the writer did not wait";
        holder.kill9();
        EXPECT_EQ(writer.get(), c.error);
        a_->commit();
        EXPECT_EQ(readBack("SELECT k FROM kk ORDER BY k"), c.keys);
        EXPECT_EQ(readBack("SELECT p FROM kc"), c.children);
    }
    // The waiter killed: the holder's work stands or goes as it decides.
    exec(*a_, "DELETE FROM kk WHERE k = 1");
    {
        Peer waiter(dir_, alias_);
        waiter.send("exec INSERT INTO kk VALUES (1)");
        ASSERT_TRUE(awaitWaiter()) << "the writer did not wait";
        waiter.kill9();
    }
    a_->rollback();
    EXPECT_EQ(readBack("SELECT k FROM kk ORDER BY k"), (Rows{{"1"}, {"3"}}));
    EXPECT_EQ(exec(*a_, "INSERT INTO kk VALUES (5)"), 1u);
    a_->commit();
    EXPECT_EQ(readBack("SELECT k FROM kk ORDER BY k"), (Rows{{"1"}, {"3"}, {"5"}}));
}

} // namespace
